// Outline lists, styled outline lists and the path builder, through the
// library's exports.
#include <gtest/gtest.h>

#include <vector>

#include "kmf/geometry/mega_ppline.h"
#include "kmf/render/outline_list.h"
#include "style_test_util.h"

namespace {

using style_test::Create;
using style_test::SolidPen;
using style_test::Uses;

// A one-line open outline of the given points.
tagMEGAPPLINE* Outline(std::vector<POINT> pts)
{
    // Everything is allocated with new, because a list that accepts the outline keeps it. The
    // tests free one themselves, through Delete, only when Add refused it or a builder detached
    // it.
    auto* m = new tagMEGAPPLINE{new tagMEGAPLINE[1], 1};
    const int n = static_cast<int>(pts.size());
    m->lpLines[0] = {new POINT[n], new INT[n], n, 0};
    for (int i = 0; i < n; ++i) {
        m->lpLines[0].lpPoints[i] = pts[i];
        // A point's type tells what leaves it, so the last point carries the end mark: three
        // points give MPT_LINE, MPT_LINE, MPT_END.
        m->lpLines[0].lpTypes[i] = i + 1 < n ? MPT_LINE : MPT_END;
    }
    return m;
}

// Holds one reference and gives it up at the end of the scope. Copying a Ref adds no reference, so
// each one is used in place.
template <class T>
struct Ref {
    T* p = nullptr;
    ~Ref()
    {
        if (p) p->Release();
    }
    // Releases what it holds: the call it is passed to fills it anew.
    T** out()
    {
        if (p) p->Release();
        // Cleared before the call, so that a call which fails without writing leaves nothing for
        // the destructor to release a second time.
        p = nullptr;
        return &p;
    }
    T* operator->() const { return p; }
};

std::vector<int> TypesOf(const tagMEGAPLINE& l)
{
    return std::vector<int>(l.lpTypes, l.lpTypes + l.nPoints);
}

TEST(OutlineList, AddWalkCloneAndBounds)
{
    Ref<IMorOutlineList> list;
    ASSERT_EQ(outlineListCreate(list.out()), S_OK);
    // Starts as a non-null value, so the check below proves that GetFirst on an empty list writes
    // null.
    void* pos = reinterpret_cast<void*>(1);
    EXPECT_EQ(list->GetFirst(&pos), S_FALSE);
    EXPECT_EQ(pos, nullptr);
    int empty = 0;
    list->IsEmpty(&empty);
    EXPECT_EQ(empty, 1);
    // Filled with ones, so that zeros afterwards can only come from GetBounds. A null table with
    // id -1 measures the bare points, without a pen.
    RECT r{1, 1, 1, 1};
    list->GetBounds(nullptr, -1, &r);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);

    list->Add(Outline({{0, 0}, {100, 50}}));
    list->Add(Outline({{-20, 10}, {30, 200}}));
    int count = 0;
    list->GetCount(&count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(list->GetBounds(nullptr, -1, &r), S_OK);
    // The bounds are the union of both outlines: x runs over 0, 100, -20 and 30, y over 0, 50, 10
    // and 200.
    EXPECT_EQ(r.left, -20);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 200);

    const tagTRANSFORMMATRIX2D twice{2, 0, 0, 2, 0, 0};
    Ref<IMorOutlineList> copy;
    ASSERT_EQ(list->Clone(copy.out(), &twice), S_OK);
    ASSERT_EQ(copy->GetFirst(&pos), S_OK);
    tagMEGAPPLINE* first = nullptr;
    EXPECT_EQ(copy->GetNext(&pos, &first), S_OK);
    // The matrix doubles both axes, so the end at x = 100 moves to 200, and the second outline's
    // start at -20 to -40. The outlines walked here still belong to the copy and are not freed.
    EXPECT_EQ(first->lpLines[0].lpPoints[1].x, 200);
    tagMEGAPPLINE* second = nullptr;
    EXPECT_EQ(copy->GetNext(&pos, &second), S_OK);
    EXPECT_EQ(second->lpLines[0].lpPoints[0].x, -40);
    // Starts non-null, to show that a walk past the last outline also clears the output pointer.
    tagMEGAPPLINE* end = first;
    EXPECT_EQ(copy->GetNext(&pos, &end), S_FALSE);
    EXPECT_EQ(end, nullptr);
    list->Clear();
    list->GetCount(&count);
    EXPECT_EQ(count, 0);
    copy->GetCount(&count);
    EXPECT_EQ(count, 2); // deep copies
}

class StyledList : public style_test::TableTest {};

TEST_F(StyledList, ArrowHeadsOfThePenWidenTheBounds)
{
    // The arrow style has to exist first, since the headed pen refers to it by its id.
    const LONG arrow = Create(table, CLSID_CArrowStyle, style_test::Arrow(0));
    ASSERT_NE(arrow, -1);
    const LONG plain = Create(table, CLSID_CPenStyle, SolidPen(100, 0));
    const LONG headed = Create(table, CLSID_CPenStyle, SolidPen(100, 0, -1, arrow));
    ASSERT_NE(headed, -1);
    RECT bounds[2]{};
    for (int i = 0; i < 2; ++i) {
        // Both lists live for one pass only, so the plain pen and the headed pen are measured
        // independently.
        Ref<IMorStyledOutlineList> styled;
        ASSERT_EQ(outlineSetCreate(styled.out(), table), S_OK);
        const LONG ids[1] = {i ? headed : plain};
        const int kinds[1] = {OUTLINESTYLE_PEN};
        ASSERT_EQ(styled->Add(Outline({{0, 0}, {5000, 0}}), 1, ids, kinds), S_OK);
        ASSERT_EQ(styled->GetBounds(&bounds[i]), S_OK);
        // The plain outline list takes the same pen from the table.
        Ref<IMorOutlineList> list;
        ASSERT_EQ(outlineListCreate(list.out()), S_OK);
        ASSERT_EQ(list->Add(Outline({{0, 0}, {5000, 0}})), S_OK);
        RECT r{};
        ASSERT_EQ(list->GetBounds(table, ids[0], &r), S_OK);
        // The line lies on y = 0, so the bottom edge is exactly how far the stroke reaches
        // sideways.
        EXPECT_EQ(r.bottom, bounds[i].bottom);
    }
    // The head reaches 10 widths across the line; the pen alone one width.
    EXPECT_LE(bounds[0].bottom, 500);
    // At width 100, ten widths make 1000, well clear of the 500 allowed to the plain pen.
    EXPECT_GE(bounds[1].bottom, 1000);
}

TEST_F(StyledList, IdsAreReferencedAndReleasedOnce)
{
    const LONG pen = Create(table, CLSID_CPenStyle, SolidPen(100, 0));
    const LONG fill = Create(table, CLSID_CFillStyle, style_test::SolidFill(0));
    ASSERT_NE(pen, -1);
    ASSERT_NE(fill, -1);
    // Counts are compared with this baseline, so the test doesn't depend on how many uses creation
    // itself leaves.
    const LONG penUses = Uses(table, pen), fillUses = Uses(table, fill);
    {
        // The inner scope releases the lists before the final counts are read.
        Ref<IMorStyledOutlineList> list;
        ASSERT_EQ(outlineSetCreate(list.out(), table), S_OK);
        // The two arrays run in parallel: each id is filed under the kind at the same index.
        const LONG ids[2] = {pen, fill};
        const int kinds[2] = {OUTLINESTYLE_PEN, OUTLINESTYLE_FILL};
        ASSERT_EQ(list->Add(Outline({{0, 0}, {1000, 0}}), 2, ids, kinds), S_OK);
        EXPECT_EQ(Uses(table, pen), penUses + 1);
        // Refused kinds add nothing.
        const int reserved[1] = {3}, unknown[1] = {7};
        // One outline serves both refused calls, since a refusal leaves it with the caller, who
        // then deletes it.
        tagMEGAPPLINE* spare = Outline({{0, 0}, {1, 1}});
        EXPECT_EQ(list->Add(spare, 1, ids, reserved), E_UNEXPECTED);
        EXPECT_EQ(list->Add(spare, 1, ids, unknown), E_INVALIDARG);
        Delete(spare);
        int count = 0;
        list->GetCount(&count);
        EXPECT_EQ(count, 1);

        void* pos = nullptr;
        ASSERT_EQ(list->GetFirst(&pos), S_OK);
        LONG id = 0;
        EXPECT_EQ(list->GetStyle(pos, OUTLINESTYLE_FILL, &id), S_OK);
        EXPECT_EQ(id, fill);
        // A valid kind that has no style is no error: the call succeeds and yields -1.
        EXPECT_EQ(list->GetStyle(pos, OUTLINESTYLE_5, &id), S_OK);
        EXPECT_EQ(id, -1);
        EXPECT_EQ(list->GetStyle(pos, 4, &id), E_UNEXPECTED);
        EXPECT_EQ(list->GetStyle(pos, 0, &id), E_INVALIDARG);
        EXPECT_EQ(list->GetStyle(nullptr, OUTLINESTYLE_PEN, &id), S_FALSE);
        EXPECT_EQ(id, -1);

        // The pen widens the bounds by its width.
        RECT r{};
        ASSERT_EQ(list->GetBounds(&r), S_OK);
        EXPECT_LT(r.left, 0);
        EXPECT_GT(r.right, 1000);

        // A copy released after its source still releases each id once.
        Ref<IMorStyledOutlineList> copy;
        ASSERT_EQ(list->Clone(copy.out(), nullptr), S_OK);
        EXPECT_EQ(Uses(table, pen), penUses + 2);
        list->Release();
        // The reference was given up by hand, so the pointer must be cleared or the destructor
        // would release it again.
        list.p = nullptr;
        EXPECT_EQ(Uses(table, pen), penUses + 1);
        void* cpos = nullptr;
        copy->GetFirst(&cpos);
        // Only the copy still holds the fill, so replacing it with -1 brings the count back to the
        // baseline.
        EXPECT_EQ(copy->SetStyle(cpos, OUTLINESTYLE_FILL, -1), S_OK);
        EXPECT_EQ(Uses(table, fill), fillUses);
        EXPECT_EQ(copy->SetStyle(cpos, OUTLINESTYLE_5, fill), S_OK);
        EXPECT_EQ(Uses(table, fill), fillUses + 1);
    }
    EXPECT_EQ(Uses(table, pen), penUses);
    EXPECT_EQ(Uses(table, fill), fillUses);
}

TEST(PathBuilder, FiguresAndTypes)
{
    Ref<IMorPathBuilder> b;
    ASSERT_EQ(pathBuilderCreate(b.out()), S_OK);
    int count = -1;
    EXPECT_EQ(b->EndFigure(TRUE), S_FALSE);
    EXPECT_EQ(b->EndPath(), S_FALSE);
    // LineTo on a fresh builder starts at (0, 0).
    b->LineTo(10, 0);
    // Counting is refused while a path is still open; it works once EndPath has run.
    EXPECT_EQ(b->GetCount(&count), E_UNEXPECTED);
    b->BezierTo(20, 0, 30, 10, 30, 20);
    b->EndFigure(TRUE);
    const POINT curve[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    ASSERT_EQ(b->PolyBezier(curve, 4), S_OK);
    ASSERT_EQ(b->EndPath(), S_OK);
    ASSERT_EQ(b->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    tagMEGAPPLINE* out[1] = {};
    ASSERT_EQ(b->Detach(out, 1), S_OK);
    ASSERT_NE(out[0], nullptr);
    ASSERT_EQ(out[0]->nLines, 2);
    const tagMEGAPLINE& a = out[0]->lpLines[0];
    EXPECT_EQ(a.bClosed, 1);
    EXPECT_EQ(a.lpPoints[0].x, 0);
    // Five points: the line leaves (0, 0), the curve leaves (10, 0) as type 2, its two handles are
    // 3 and 4, and 100 ends it. Closing sets only the flag and adds no point.
    EXPECT_EQ(TypesOf(a), (std::vector<int>{1, 2, 3, 4, 100}));
    EXPECT_EQ(TypesOf(out[0]->lpLines[1]), (std::vector<int>{2, 3, 4, 100}));
    EXPECT_EQ(out[0]->lpLines[1].bClosed, 0);
    Delete(out[0]);
}

TEST(PathBuilder, RefusedCountsEndThePendingFigure)
{
    Ref<IMorPathBuilder> b;
    ASSERT_EQ(pathBuilderCreate(b.out()), S_OK);
    const POINT pts[6] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    b->MoveTo(7, 7);
    b->LineTo(8, 8);
    // PolyBezier takes a start plus three points per curve, so 4 fits, but 3, 5 and 6 don't.
    EXPECT_EQ(b->PolyBezier(pts, 5), E_INVALIDARG);
    EXPECT_EQ(b->PolyBezier(pts, 6), E_INVALIDARG);
    EXPECT_EQ(b->PolyBezier(pts, 3), E_INVALIDARG);
    EXPECT_EQ(b->Polyline(pts, 1), E_INVALIDARG);
    EXPECT_EQ(b->PolyBezierTo(pts, 4), E_INVALIDARG);
    b->EndPath();
    int count = 0;
    ASSERT_EQ(b->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    Ref<IMorOutlineList> list;
    ASSERT_EQ(b->CreateOutlineList(list.out()), S_OK);
    void* pos = nullptr;
    list->GetFirst(&pos);
    tagMEGAPPLINE* m = nullptr;
    list->GetNext(&pos, &m);
    // (7,7)-(8,8), then the (0,0) that PolyBezierTo's own MoveTo started.
    ASSERT_EQ(m->nLines, 2);
    EXPECT_EQ(TypesOf(m->lpLines[0]), (std::vector<int>{1, 100}));
    EXPECT_EQ(m->lpLines[1].nPoints, 1);
    // The first call emptied the builder, so nothing is left to hand over. Passing the Ref again
    // also releases the list that owns m, so m must not be read after this.
    EXPECT_EQ(b->CreateOutlineList(list.out()), S_FALSE);
}

TEST(PathBuilder, DetachKeepsTheFirstAndFreesTheRest)
{
    Ref<IMorPathBuilder> b;
    ASSERT_EQ(pathBuilderCreate(b.out()), S_OK);
    const POINT line[2] = {{0, 0}, {5, 5}};
    for (int i = 0; i < 3; ++i) {
        b->Polyline(line, 2);
        b->EndPath();
    }
    int count = 0;
    b->GetCount(&count);
    EXPECT_EQ(count, 3);
    // One slot for three outlines: the caller owns and deletes the first, and the builder is empty
    // afterwards.
    tagMEGAPPLINE* out[1] = {};
    ASSERT_EQ(b->Detach(out, 1), S_OK);
    ASSERT_NE(out[0], nullptr);
    b->GetCount(&count);
    EXPECT_EQ(count, 0);
    Delete(out[0]);
    EXPECT_EQ(b->Clear(), S_FALSE);
}

} // namespace
