// The draw context through KmfCreateDrawContext: creation and queries, the
// drawing-state stack, paths, the painter choice (watched through the shape
// painter's seam), draw modes, style packs and blends.
#include <gtest/gtest.h>

#include "draw_fixture.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/internal/render/held_rop.h"
#include "kmf/internal/render/lent_outlines.h"

#include <functional>

namespace {

using draw_test::Fixture;
using draw_test::PaintCall;
using draw_test::Recorder;
using draw_test::Target;

using DrawContext = Fixture;

// A context made with no device record, DC or clip must still answer its queries: it supplies a
// device record of its own, and a getter with nothing to give returns S_FALSE and clears its out
// value.
TEST_F(DrawContext, WithoutDeviceTypeQualityFourAndNoColourTransform)
{
    IMorDrawContext* dc = nullptr;
    ASSERT_EQ(KmfCreateDrawContext(&dc, 0, nullptr, mapper, &doc, nullptr, nullptr, 0, 0, 0), S_OK);
    tagDEVICETYPE* device = nullptr;
    ASSERT_EQ(dc->GetDeviceType(&device), S_OK);
    EXPECT_EQ(device->dwType, DEVTYPE_PATHS);
    EXPECT_EQ(device->dwReserved, 1u);
    EXPECT_EQ(device->dwQuality, 4u);
    EXPECT_EQ(device->dwReserved2, 0u);
    // The out pointer starts as a bogus non-null value, and the clip below as 1, 2, 3, 4, so the
    // checks prove that the getter wrote its empty answer rather than left the argument alone.
    IMorColorTransform* colors = reinterpret_cast<IMorColorTransform*>(1);
    EXPECT_EQ(dc->GetColorTransform(&colors), S_FALSE);
    EXPECT_EQ(colors, nullptr);
    RECT clip{1, 2, 3, 4};
    EXPECT_EQ(dc->GetClipRect(&clip), S_FALSE);
    EXPECT_TRUE(clip.left == 0 && clip.top == 0 && clip.right == 0 && clip.bottom == 0);
    EXPECT_EQ(dc->SaveRestoreState(TRUE), S_OK);
    EXPECT_EQ(dc->SaveRestoreState(FALSE), S_OK);
    EXPECT_EQ(dc->SaveRestoreState(FALSE), E_FAIL); // more pops than pushes
    IMorMapper* m = nullptr;
    EXPECT_EQ(dc->GetMapper(&m), S_OK);
    EXPECT_EQ(m, mapper);
    // The getter hands out a reference, so the test must release it. The same goes for the style
    // table below.
    m->Release();
    IMorStyleTable* styles = nullptr;
    EXPECT_EQ(dc->GetStyleTable(&styles), S_OK);
    EXPECT_EQ(styles, table);
    styles->Release();
    void* other = nullptr;
    EXPECT_EQ(dc->QueryInterface(IID_IMorMapper, &other), E_NOINTERFACE);
    EXPECT_EQ(dc->Reserved37(), E_NOTIMPL);
    EXPECT_EQ(dc->Reserved38(nullptr), E_NOTIMPL);
    EXPECT_EQ(dc->EndDraw(), S_OK);
    // The document's count starts at 1 for the fixture, so anything above that is a hold of the
    // context's. The last Release has to bring it back to exactly 1.
    EXPECT_GT(doc.refs, 1u);
    EXPECT_EQ(dc->Release(), 0u);
    EXPECT_EQ(doc.refs, 1u); // the document is given back
    EXPECT_EQ(KmfCreateDrawContext(nullptr, 0, nullptr, mapper, &doc, nullptr, nullptr, 0, 0, 0), E_INVALIDARG);
}

// The context works on a copy of the caller's device record and derives its depth flags from the
// images it is given, both at creation and at each SetTarget.
TEST_F(DrawContext, DeviceTypeCopyClipAndImageFlags)
{
    Target deep(8, 8, 24), flat(8, 8, 1);
    // The last field packs two values: 0x20004 is method 2 in the high word and hairline width 4
    // in the low word, the layout the painter tests build with (method << 16) | 4.
    tagDEVICETYPE device{0x401, 1, 5, 0x20004};
    RECT clip{1000, 2000, 3000, 4000};
    IMorDrawContext* dc = nullptr;
    ASSERT_EQ(KmfCreateDrawContext(&dc, 0x7, deep.dc, mapper, &doc, &clip, &device, deep.image, flat.image, 0), S_OK);
    tagDEVICETYPE* own = nullptr;
    dc->GetDeviceType(&own);
    EXPECT_NE(own, &device);
    // The copy gains the bit 0x800: 0x401 | 0x800 = 0xC01. It may only be set in the copy, which
    // the next check confirms.
    EXPECT_EQ(own->dwType, 0xC01u);
    EXPECT_EQ(device.dwType, 0x401u); // the caller's record stays
    IMorColorTransform* colors = nullptr;
    EXPECT_EQ(dc->GetColorTransform(&colors), S_OK);
    ASSERT_NE(colors, nullptr);
    int mode = 0;
    colors->GetMode(&mode);
    EXPECT_EQ(mode, 1);
    colors->Release();
    RECT got{};
    EXPECT_EQ(dc->GetClipRect(&got), S_OK);
    EXPECT_EQ(got.left, 1000);
    EXPECT_EQ(got.bottom, 4000);
    DWORD flags = 0;
    dc->GetFlags(&flags);
    // The caller's 0x7 stays and the 24-bit target adds its bit. The 1-bit second image adds none,
    // so only a 24-bit second image is marked.
    EXPECT_EQ(flags, 0x7u | DCFLAG_TARGET_24BIT);
    dc->SetTarget(flat.dc, flat.image, deep.image, 0);
    dc->GetFlags(&flags);
    // With the images swapped the depth bits are worked out afresh: the target's 24-bit flag goes,
    // the 1-bit one comes, and the second image now counts as 24-bit. The caller's 0x7 must
    // survive this.
    EXPECT_EQ(flags, 0x7u | DCFLAG_TARGET_1BIT | DCFLAG_SECOND_24BIT);
    dc->AddFlags(0x100);
    dc->RemoveFlags(0x7);
    dc->GetFlags(&flags);
    // 0x7 leaves and 0x100 joins, while the depth bits stay, because AddFlags and RemoveFlags
    // touch only the bits they are given.
    EXPECT_EQ(flags, 0x100u | DCFLAG_TARGET_1BIT | DCFLAG_SECOND_24BIT);
    HDC gotDC = nullptr;
    int image = 0, second = 0;
    // Starts at 1 so that the 0 expected below can only come from GetTarget, which returns the
    // last argument of SetTarget.
    DWORD reserved = 1;
    EXPECT_EQ(dc->GetTarget(&gotDC, &image, &second, &reserved), S_OK);
    EXPECT_EQ(gotDC, flat.dc);
    EXPECT_EQ(image, flat.image);
    EXPECT_EQ(second, deep.image);
    EXPECT_EQ(reserved, 0u);
    dc->Release();
}

// A push must keep styles, target and flags together. The test changes all three after the push
// and expects one pop to bring all three back.
TEST_F(DrawContext, StateStackKeepsTheDrawingState)
{
    Target a(4, 4, 24), b(4, 4, 1);
    IMorDrawContext* dc = Make(&a, 4, 0);
    LONG old = 0;
    // The second argument picks the slot: 1 is the pen, 2 the fill, and 3 a slot that starts at
    // -1. The ids are only stored and read back here, since nothing is painted.
    EXPECT_EQ(dc->SetStyle(7, 1, &old), S_OK);
    EXPECT_EQ(old, 0); // pen default
    EXPECT_EQ(dc->SetStyle(8, 2, &old), S_OK);
    EXPECT_EQ(old, 1); // fill default
    EXPECT_EQ(dc->SetStyle(9, 3, &old), S_OK);
    EXPECT_EQ(old, -1);
    // A slot number outside the known ones is refused, even with a valid out pointer.
    EXPECT_EQ(dc->SetStyle(9, 5, &old), E_INVALIDARG);
    EXPECT_EQ(dc->SaveRestoreState(TRUE), S_OK);
    dc->SetStyle(70, 1, nullptr);
    dc->SetTarget(b.dc, b.image, 0, 3);
    dc->SetFlags(0x55);
    EXPECT_EQ(dc->SaveRestoreState(FALSE), S_OK);
    // SetStyle returns the id it replaces, so setting another pen is the way to read the current
    // one. It must be the 7 from before the push, not 70.
    dc->SetStyle(0, 1, &old);
    EXPECT_EQ(old, 7);
    DWORD flags = 0, reserved = 9;
    HDC got = nullptr;
    dc->GetFlags(&flags);
    dc->GetTarget(&got, nullptr, nullptr, &reserved);
    // Make passed no flags, so the restored word holds only the depth bit of the 24-bit target.
    // Both the 0x55 and anything derived from the 1-bit target are gone.
    EXPECT_EQ(flags, DCFLAG_TARGET_24BIT);
    EXPECT_EQ(got, a.dc);
    EXPECT_EQ(reserved, 0u);
    dc->Release();
}

// Walks the path through its states: calls outside an open path fail, an ended path becomes the
// current outline list, and that list can be taken out, removed, set again and aborted.
TEST_F(DrawContext, PathsAndOutlineLists)
{
    IMorDrawContext* dc = Make(nullptr, 4, 0);
    tagMEGAPPLINE* square = Rect(1, 1, 5, 5);
    // No path is open yet, so these calls must fail without opening one. The codes differ: EndPath
    // and AddMegaline give E_UNEXPECTED, ClearPath gives E_INVALIDARG.
    EXPECT_EQ(dc->EndPath(), E_UNEXPECTED);
    EXPECT_EQ(dc->ClearPath(), E_INVALIDARG);
    EXPECT_EQ(dc->AddMegaline(square), E_UNEXPECTED);
    EXPECT_EQ(dc->GetOutlines(nullptr), E_INVALIDARG);
    ASSERT_EQ(dc->BeginPath(), S_OK);
    EXPECT_EQ(dc->EndPath(), S_OK);
    IUnknown* list = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(dc->GetOutlines(&list), S_FALSE); // an empty path leaves none
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(dc->FillOutlines(), S_FALSE);
    dc->BeginPath();
    EXPECT_EQ(dc->AddMegaline(square), S_OK);
    EXPECT_EQ(dc->ClearPath(), S_OK);
    // ClearPath empties the path but leaves it open, so an outline can be added without another
    // BeginPath. The count of 1 further down proves that the first square was dropped.
    EXPECT_EQ(dc->AddMegaline(square), S_OK);
    dc->EndPath();
    ASSERT_EQ(dc->GetOutlines(&list), S_OK);
    ASSERT_NE(list, nullptr);
    // Setting null removes the context's current list. The reference taken just above keeps the
    // list alive, so it can be set again two lines on.
    EXPECT_EQ(dc->SetOutlines(nullptr), S_OK);
    EXPECT_EQ(dc->FillOutlines(), S_FALSE);
    EXPECT_EQ(dc->SetOutlines(list), S_OK);
    // The test gives up its pointer here, yet the context still returns a list with one outline
    // afterwards, so a list that is set must be held by the context itself.
    EXPECT_EQ(dc->ReleaseObject(list), S_OK);
    ASSERT_EQ(dc->GetOutlines(&list), S_OK);
    // GetOutlines returns a plain IUnknown. The downcast is right only because the object behind
    // it is an outline list.
    auto* outlines = static_cast<IMorOutlineList*>(list);
    int count = 0;
    outlines->GetCount(&count);
    EXPECT_EQ(count, 1);
    list->Release();
    // AbortPath also works after EndPath: it drops the finished list, not just a path still being
    // built.
    EXPECT_EQ(dc->AbortPath(), S_OK);
    EXPECT_EQ(dc->GetOutlines(&list), S_FALSE);
    IUnknown* builder = nullptr;
    EXPECT_EQ(dc->CreatePathBuilder(&builder), S_OK);
    ASSERT_NE(builder, nullptr);
    builder->Release();
    // AddMegaline leaves the outline with the caller, who has to free it.
    Delete(square);
    dc->Release();
}

// Each path starts empty, however many came before it, and a list handed out
// keeps its outlines while the context goes on with new paths.
TEST_F(DrawContext, EveryPathStartsEmptyAndHandedOutListsStayIntact)
{
    IMorDrawContext* dc = Make(nullptr, 4, 0);
    tagMEGAPPLINE* square = Rect(1, 1, 5, 5);
    const auto countOf = [](IUnknown* list) {
        // Starting at -1 keeps a GetCount that wrote nothing from passing for an empty list.
        int count = -1;
        static_cast<IMorOutlineList*>(list)->GetCount(&count);
        return count;
    };
    IUnknown* list = nullptr;
    // If the context reused its list without emptying it, the count would be 2 in the second round
    // and 3 in the third.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(dc->BeginPath(), S_OK);
        ASSERT_EQ(dc->AddMegaline(square), S_OK);
        ASSERT_EQ(dc->EndPath(), S_OK);
        ASSERT_EQ(dc->GetOutlines(&list), S_OK);
        EXPECT_EQ(countOf(list), 1);
        list->Release();
        EXPECT_EQ(dc->AbortPath(), S_OK);
    }
    dc->BeginPath();
    dc->AddMegaline(square);
    dc->AddMegaline(square);
    dc->EndPath();
    IUnknown* held = nullptr;
    ASSERT_EQ(dc->GetOutlines(&held), S_OK);
    EXPECT_EQ(dc->AbortPath(), S_OK);
    dc->BeginPath();
    dc->AddMegaline(square);
    dc->EndPath();
    ASSERT_EQ(dc->GetOutlines(&list), S_OK);
    // The held list is still alive, so equal pointers would mean the new path was written into the
    // list already handed out.
    EXPECT_NE(list, held);
    EXPECT_EQ(countOf(list), 1);
    EXPECT_EQ(countOf(held), 2);
    list->Release();
    // A list set from outside is the caller's: a later path is a list of its own.
    EXPECT_EQ(dc->SetOutlines(held), S_OK);
    EXPECT_EQ(dc->AbortPath(), S_OK);
    dc->BeginPath();
    // An empty path is the sharpest case: had BeginPath cleared the list set from outside, the
    // held count would now be 0 instead of 2.
    dc->EndPath();
    EXPECT_EQ(countOf(held), 2);
    held->Release();
    Delete(square);
    dc->Release();
}

// The painter over target depth, quality, ROP2 and method: the plain
// painter paints into the target DC, the anti-aliased one into its mask's
// memory DC, an unknown method paints nothing.
TEST_F(DrawContext, PainterChoiceOverDepthQualityRopAndMethod)
{
    enum class Way { Plain, Antialiased, Nothing };
    const int depths[] = {24, 1, 8};
    const DWORD qualities[] = {5, 6};
    const int rops[] = {R2_COPYPEN, R2_XORPEN};
    const DWORD methods[] = {0, 1, 2, 3};
    const LONG fill = SolidFill(RGB(255, 0, 0));
    const LONG pen = SolidPen(200, RGB(0, 0, 255));
    // The loops make 3 * 2 * 2 * 4 = 48 cases. Only 8 of them reach the choice by method: 2 paint
    // plain, 2 anti-aliased and 4 nothing. The other 40 are plain.
    for (int depth : depths)
        for (DWORD quality : qualities)
            for (int rop : rops)
                for (DWORD method : methods) {
                    SCOPED_TRACE(testing::Message()
                                 << depth << " bits, quality " << quality << ", rop " << rop << ", method " << method);
                    // A new recorder for each case empties the shared call list, so the counts
                    // below belong to this case alone.
                    Recorder recorder;
                    Target target(20, 20, depth);
                    IMorDrawContext* dc = Make(&target, quality, (method << 16) | 4);
                    dc->SetStyle(fill, 2, nullptr);
                    dc->SetStyle(pen, 1, nullptr);
                    SetPath(dc, {Rect(2, 2, 12, 12)});
                    dc->SetROP2(rop, nullptr);
                    // The call succeeds in the cases that paint nothing too, so only the recorded
                    // calls tell the outcomes apart.
                    EXPECT_EQ(dc->FillAndStrokeOutlines(), S_OK);
                    Way want = Way::Plain;
                    // Anti-aliasing needs a 24-bit or 1-bit target, quality 6 and R2_COPYPEN. If
                    // one of them is missing the method is ignored: 8 bits with method 3 still
                    // paints plain.
                    if (depth != 8 && quality == 6 && rop == R2_COPYPEN)
                        want = method == 1 ? Way::Plain : method == 2 ? Way::Antialiased : Way::Nothing;
                    const auto& calls = Recorder::Calls();
                    switch (want) {
                    case Way::Nothing: EXPECT_TRUE(calls.empty()); break;
                    case Way::Plain:
                        ASSERT_EQ(calls.size(), 1u);
                        EXPECT_EQ(calls[0].dc, target.dc);
                        EXPECT_TRUE(calls[0].fill && calls[0].pen);
                        // This is the width in the pen pack, not the pen style's 200: the plain
                        // painter gets 0, the anti-aliased one the 4 from the device record's low
                        // word.
                        EXPECT_EQ(calls[0].hairline, 0);
                        break;
                    case Way::Antialiased:
                        // 24 bits: the fill's coverage, then the pen's over a
                        // black fill; 1 bit: both at once. Pens at hairline 4.
                        ASSERT_EQ(calls.size(), depth == 24 ? 2u : 1u);
                        for (const PaintCall& c : calls) EXPECT_NE(c.dc, target.dc);
                        if (depth == 24) {
                            EXPECT_TRUE(calls[0].fill && !calls[0].pen);
                            EXPECT_TRUE(calls[1].fill && calls[1].pen);
                            EXPECT_EQ(calls[1].hairline, 4);
                        } else {
                            EXPECT_TRUE(calls[0].fill && calls[0].pen);
                            EXPECT_EQ(calls[0].hairline, 4);
                        }
                        break;
                    }
                    dc->Release();
                }
}

// A renderer's walk holds the raster operation it read, which the painter
// choice needs: every way the context lets a caller change it is seen at
// the next paint (anti-aliased at R2_COPYPEN, plain otherwise).
TEST_F(DrawContext, AHeldRasterOperationFollowsEveryChangeTheContextSees)
{
    Target first(20, 20, 24), second(20, 20, 24);
    IMorDrawContext* dc = Make(&first, 6, (2u << 16) | 4);
    dc->SetStyle(SolidFill(RGB(255, 0, 0)), 2, nullptr);
    // Paints one fill and tells the painter by the DC: the plain one uses a target's own DC, the
    // anti-aliased one a mask DC that is neither target. Each call sets a new path and recorder,
    // so it can also run inside a step.
    const auto paintsAntialiased = [&] {
        Recorder recorder;
        SetPath(dc, {Rect(2, 2, 12, 12)});
        EXPECT_EQ(dc->FillOutlines(), S_OK);
        const auto& calls = Recorder::Calls();
        EXPECT_EQ(calls.size(), 1u);
        return !calls.empty() && calls[0].dc != first.dc && calls[0].dc != second.dc;
    };
    // The steps build on each other. Each one starts with the target and raster operation the one
    // before left behind, so their order matters.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool antialiased;
    };
    const Step steps[] = {
        {"held at the start", [] {}, true},
        {"the context's own SetROP2", [&] { dc->SetROP2(R2_XORPEN, nullptr); }, false},
        {"back through the context", [&] { dc->SetROP2(R2_COPYPEN, nullptr); }, true},
        {"the device context handed out and changed",
         [&] {
             // The operation is changed through GDI behind the context's back. The context can
             // only notice because it handed the DC out, after which a held value may no longer be
             // relied on.
             HDC target = nullptr;
             dc->GetTarget(&target, nullptr, nullptr, nullptr);
             ::SetROP2(target, R2_NOTXORPEN);
         },
         false},
        {"another target at R2_COPYPEN", [&] { dc->SetTarget(second.dc, second.image, 0, 0); }, true},
        {"the first target again, still at R2_NOTXORPEN", [&] { dc->SetTarget(first.dc, first.image, 0, 0); }, false},
        {"a state put back over a target painted meanwhile",
         [&] {
             // The first target is at R2_NOTXORPEN and the second at R2_COPYPEN. Painting on the
             // second makes the context read R2_COPYPEN, and if the pop kept that value, the first
             // target would wrongly be painted anti-aliased.
             dc->SaveRestoreState(TRUE);
             dc->SetTarget(second.dc, second.image, 0, 0);
             EXPECT_TRUE(paintsAntialiased());
             dc->SaveRestoreState(FALSE);
         },
         false},
    };
    // From here the context may keep the operation it has read instead of asking the DC at each
    // paint. The call is paired with the FALSE one after the loop.
    KmfDrawContextHoldRop(dc, TRUE);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(paintsAntialiased(), step.antialiased);
    }
    // Let go, a change nobody told the context of is seen at once.
    KmfDrawContextHoldRop(dc, FALSE);
    ::SetROP2(first.dc, R2_XORPEN);
    EXPECT_FALSE(paintsAntialiased());
    ::SetROP2(first.dc, R2_COPYPEN);
    // Only a direct GDI call lies between the plain paint and this anti-aliased one, so the
    // context must have read the DC again.
    EXPECT_TRUE(paintsAntialiased());
    dc->Release();
}

// Each draw call hands the painter only the packs it needs, once per outline. The flags then
// decide whether packs are used at all or the call fails.
TEST_F(DrawContext, DrawModesAndStylePacks)
{
    const LONG fill = SolidFill(RGB(255, 0, 0));
    const LONG pen = SolidPen(100, RGB(0, 0, 255));
    Recorder recorder;
    Target target(20, 20, 24);
    IMorDrawContext* dc = Make(&target, 4, 0);
    dc->SetStyle(fill, 2, nullptr);
    dc->SetStyle(pen, 1, nullptr);
    SetPath(dc, {Rect(2, 2, 12, 12), Rect(3, 3, 5, 5)});
    struct Case {
        // A pointer to member lets one loop run the three draw calls, each with the packs it
        // should produce.
        HRESULT (IMorDrawContext::*op)();
        bool fill, pen;
    } cases[] = {{&IMorDrawContext::FillOutlines, true, false},
                 {&IMorDrawContext::StrokeOutlines, false, true},
                 {&IMorDrawContext::FillAndStrokeOutlines, true, true}};
    for (const Case& c : cases) {
        Recorder::Calls().clear();
        EXPECT_EQ((dc->*c.op)(), S_OK);
        ASSERT_EQ(Recorder::Calls().size(), 2u); // one call per outline
        EXPECT_EQ(Recorder::Calls()[0].fill, c.fill);
        EXPECT_EQ(Recorder::Calls()[0].pen, c.pen);
        // The recorder writes -1 when there is no fill pack, so StrokeOutlines must show -1 and
        // the other two FILL_SOLID.
        EXPECT_EQ(Recorder::Calls()[0].fillType, c.fill ? FILL_SOLID : -1);
    }
    // No style (-1) gives no pack.
    dc->SetStyle(-1, 2, nullptr);
    Recorder::Calls().clear();
    dc->FillAndStrokeOutlines();
    // The pen is still set, so both outlines are painted, only without a fill.
    ASSERT_EQ(Recorder::Calls().size(), 2u);
    EXPECT_FALSE(Recorder::Calls()[0].fill);
    // Hairline mode: the bare lines without packs; other modes fail.
    dc->SetFlags(DCFLAG_HAIRLINE | DCFLAG_TARGET_24BIT);
    Recorder::Calls().clear();
    EXPECT_EQ(dc->FillAndStrokeOutlines(), S_OK);
    ASSERT_EQ(Recorder::Calls().size(), 2u);
    EXPECT_FALSE(Recorder::Calls()[0].fill || Recorder::Calls()[0].pen);
    // A mode the context doesn't handle has to fail before the painter is reached, so the call
    // list stays empty.
    dc->SetFlags(2);
    Recorder::Calls().clear();
    EXPECT_EQ(dc->FillOutlines(), E_FAIL);
    EXPECT_TRUE(Recorder::Calls().empty());
    dc->Release();
}

// The real shape painter behind the context: a solid fill lands in the
// target image where the mapper puts it.
TEST_F(DrawContext, PlainPainterFillsTheTarget)
{
    // No recorder is made here, so the installed painter is the real one and pixels can be
    // checked.
    Target target(30, 20, 24);
    target.Fill(255, 255, 255);
    IMorDrawContext* dc = Make(&target, 4, 0);
    dc->SetStyle(SolidFill(RGB(200, 10, 20)), 2, nullptr);
    SetPath(dc, {Rect(4, 4, 16, 12)});
    EXPECT_EQ(dc->FillOutlines(), S_OK);
    // At returns blue, green, red, so RGB(200, 10, 20) reads as 20, 10, 200. The point lies inside
    // the rectangle from 4, 4 to 16, 12; the next two lie to its right and below it.
    EXPECT_EQ(target.At(8, 8), (std::vector<int>{20, 10, 200}));
    EXPECT_EQ(target.At(20, 8), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(target.At(8, 15), (std::vector<int>{255, 255, 255}));
    dc->Release();
}

// A blend first checks its arguments, then paints the start shape, the end shape and steps between
// them whose colour is mixed from both fills.
TEST_F(DrawContext, DrawBlendChecksAndPaintsItsSteps)
{
    Target target(60, 20, 24);
    target.Fill(255, 255, 255);
    IMorDrawContext* dc = Make(&target, 4, 0);
    tagMEGAPPLINE* start = Rect(2, 5, 8, 11);
    tagMEGAPPLINE* end = Rect(50, 5, 56, 11);
    // The null between the two outlines is accepted: a blend takes three shape entries, and
    // passing a count of 2 is refused below.
    const tagMEGAPPLINE* shapes[3] = {start, nullptr, end};
    const LONG pens[2] = {-1, -1};
    const LONG fills[2] = {SolidFill(RGB(255, 0, 0)), SolidFill(RGB(0, 0, 255))};
    // Each of these five calls spoils a single argument: no shapes, two shapes, no pens, no fills,
    // one style pair. A failure thus points to the check that is gone.
    EXPECT_EQ(dc->DrawBlend(nullptr, 3, pens, fills, 2, nullptr, -1, 0.0f, 3), E_INVALIDARG);
    EXPECT_EQ(dc->DrawBlend(shapes, 2, pens, fills, 2, nullptr, -1, 0.0f, 3), E_INVALIDARG);
    EXPECT_EQ(dc->DrawBlend(shapes, 3, nullptr, fills, 2, nullptr, -1, 0.0f, 3), E_INVALIDARG);
    EXPECT_EQ(dc->DrawBlend(shapes, 3, pens, nullptr, 2, nullptr, -1, 0.0f, 3), E_INVALIDARG);
    EXPECT_EQ(dc->DrawBlend(shapes, 3, pens, fills, 1, nullptr, -1, 0.0f, 3), E_INVALIDARG);
    dc->SetFlags(DCFLAG_HAIRLINE);
    EXPECT_EQ(dc->DrawBlend(shapes, 3, pens, fills, 2, nullptr, -1, 0.0f, 3), S_FALSE);
    // The start shape would cover this pixel, so white shows that the hairline context painted
    // nothing.
    EXPECT_EQ(target.At(5, 8), (std::vector<int>{255, 255, 255}));
    dc->SetFlags(0);
    EXPECT_EQ(dc->DrawBlend(shapes, 3, pens, fills, 2, nullptr, -1, 0.0f, 3), S_OK);
    // The ends in their colours, a step between them in a colour between.
    EXPECT_EQ(target.At(5, 8), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(target.At(53, 8), (std::vector<int>{255, 0, 0}));
    // x = 29 is halfway between the shapes' middles: (5 + 53) / 2. Red and blue must both be
    // present there, and green stays 0 because neither fill has any.
    const std::vector<int> middle = target.At(29, 8);
    EXPECT_GT(middle[0], 0);
    EXPECT_GT(middle[2], 0);
    EXPECT_EQ(middle[1], 0);
    Delete(start);
    Delete(end);
    dc->Release();
}

// The marks' pass: a hairline context paints outline after outline in its
// blue pen with no fill; whoever reaches the target through the context, and
// the caller once the context is gone, finds the caller's pen and brush.
TEST_F(DrawContext, HairlineOutlinesPaintBlueAndGiveTheCallersObjectsBack)
{
    Target target(40, 20, 24);
    target.Fill(255, 255, 255);
    HPEN own = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    // SelectObject returns the object it replaces. Both are kept so that the test can take its own
    // pen out of the DC before deleting it.
    const HGDIOBJ firstPen = SelectObject(target.dc, own);
    const HGDIOBJ firstBrush = SelectObject(target.dc, GetStockObject(GRAY_BRUSH));
    const auto callersObjects = [&] {
        EXPECT_EQ(GetCurrentObject(target.dc, OBJ_PEN), own);
        EXPECT_EQ(GetCurrentObject(target.dc, OBJ_BRUSH), GetStockObject(GRAY_BRUSH));
    };
    IMorDrawContext* dc = nullptr;
    ASSERT_EQ(KmfCreateDrawContext(&dc, DCFLAG_HAIRLINE, target.dc, mapper, &doc, nullptr, nullptr, 0, 0, 0), S_OK);
    // In blue, green, red order, so 255, 0, 0 is blue here, not red.
    const std::vector<int> blue{255, 0, 0}, white{255, 255, 255};
    // Two rounds on one context show that the second outline still gets the blue pen. For the
    // first, the points are 2, 7 on the left edge, 7, 2 on the top edge and 7, 7 inside.
    for (const auto& [left, right] : {std::pair{2, 12}, std::pair{20, 30}}) {
        SetPath(dc, {Rect(left, 2, right, 12)});
        EXPECT_EQ(dc->StrokeOutlines(), S_OK);
        dc->EndDraw();
        EXPECT_EQ(target.At(left, 7), blue);
        EXPECT_EQ(target.At(left + 5, 2), blue);
        EXPECT_EQ(target.At(left + 5, 7), white); // the null brush
    }
    HDC got = nullptr;
    dc->GetTarget(&got, nullptr, nullptr, nullptr);
    EXPECT_EQ(got, target.dc);
    callersObjects();
    // Painting again after the DC was handed out means the context must select its blue pen anew,
    // and its Release must then put the caller's objects back once more.
    SetPath(dc, {Rect(2, 14, 30, 18)});
    EXPECT_EQ(dc->StrokeOutlines(), S_OK);
    EXPECT_EQ(target.At(10, 14), blue);
    dc->Release();
    callersObjects();
    SelectObject(target.dc, firstBrush);
    SelectObject(target.dc, firstPen);
    // GDI won't delete a pen that is still selected into a DC, so the old pen goes back first. The
    // type of 0 after it confirms that the handle is really gone.
    EXPECT_TRUE(DeleteObject(own));
    EXPECT_EQ(GetObjectType(own), 0u);
}

// An outline lent to the path paints as a copied one; a path list that
// outlives its lender (handed out, or left behind when the object's drawing
// ends) holds a copy of its own.
TEST_F(DrawContext, ALentOutlinePaintsAsACopyAndAListThatOutlivesItsLenderCopiesIt)
{
    Target lent(40, 20, 24), copied(40, 20, 24);
    lent.Fill(255, 255, 255);
    copied.Fill(255, 255, 255);
    tagMEGAPPLINE* square = Rect(2, 2, 12, 12);
    tagMEGAPPLINE* wide = Rect(15, 4, 35, 16);
    // Paints the same two outlines on a context of its own, lent or copied, so that the two images
    // may differ only by the way the outline came in.
    const auto paint = [&](Target& target, bool lend) {
        IMorDrawContext* dc = nullptr;
        ASSERT_EQ(KmfCreateDrawContext(&dc, DCFLAG_HAIRLINE, target.dc, mapper, &doc, nullptr, nullptr, 0, 0, 0), S_OK);
        for (tagMEGAPPLINE* outline : {square, wide}) {
            dc->BeginPath();
            EXPECT_EQ(lend ? KmfLendOutline(dc, outline) : dc->AddMegaline(outline), S_OK);
            dc->EndPath();
            EXPECT_EQ(dc->StrokeOutlines(), S_OK);
            // The list is dropped before the drawing ends, so in this part no lent outline
            // outlives its lender.
            dc->AbortPath();
            dc->EndDraw();
        }
        dc->Release();
    };
    paint(lent, true);
    paint(copied, false);
    // Two blank images would also be equal. The square's edge is about 4 * 10 = 40 pixels, so a
    // count above 40 can't come from the square alone.
    int blue = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            EXPECT_EQ(lent.At(x, y), copied.At(x, y)) << x << ", " << y;
            blue += lent.At(x, y) == std::vector<int>{255, 0, 0};
        }
    EXPECT_GT(blue, 40) << "both outlines drawn";

    const auto boundsOf = [](IUnknown* list) {
        RECT r{};
        static_cast<IMorOutlineList*>(list)->GetBounds(nullptr, -1, &r);
        return r;
    };
    IMorDrawContext* dc = Make(nullptr, 4, 0);
    dc->BeginPath();
    ASSERT_EQ(KmfLendOutline(dc, square), S_OK);
    dc->EndPath();
    IUnknown* handed = nullptr;
    ASSERT_EQ(dc->GetOutlines(&handed), S_OK);
    // The bounds are taken from the list's own points, so a point moved in the lender's outline
    // would show up in them.
    const RECT before = boundsOf(handed);
    dc->AbortPath();
    // The lender's outline changes and goes: the handed-out list keeps its copy.
    square->lpLines[0].lpPoints[0].x += 5000;
    // The point was moved first so that a list still sharing it would report other bounds. Once
    // the outline is freed, such a list would point at released memory.
    Delete(square);
    const RECT after = boundsOf(handed);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.bottom, before.bottom);
    handed->Release();

    dc->BeginPath();
    ASSERT_EQ(KmfLendOutline(dc, wide), S_OK);
    dc->EndPath();
    dc->EndDraw(); // the object's drawing ends with the path still current
    wide->lpLines[0].lpPoints[1].x += 5000;
    Delete(wide);
    // EndDraw leaves the path current, so the context can still hand out the list, which by now
    // must not refer to the freed outline.
    ASSERT_EQ(dc->GetOutlines(&handed), S_OK);
    int count = 0;
    static_cast<IMorOutlineList*>(handed)->GetCount(&count);
    EXPECT_EQ(count, 1);
    const RECT kept = boundsOf(handed);
    // The shape is 20 pixels wide, 2000 document units at 100 a pixel. Had the list followed the
    // lender, its top right point would be 5000 further out and the width 7000.
    EXPECT_LT(kept.right - kept.left, 5000) << "the copy made when the drawing ended";
    handed->Release();
    dc->Release();
}

} // namespace
