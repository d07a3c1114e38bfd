// The mapper object: matrices chosen by the flags, lengths, snapping, the
// saved-state stack, clones and the tree of linked children.
#include <gtest/gtest.h>

#include "kmf/guids.h"
#include "kmf/render/mapper.h"
#include "kmf/internal/render/mapper_object.h"

using kmf::render::CMapperObject;

namespace {

// A mapper starts with one reference that belongs to whoever created it. This deleter returns that
// reference, and the object destroys itself once no others remain.
struct Released {
    void operator()(IMorMapper* m) const
    {
        if (m) m->Release();
    }
};
using MapperPtr = std::unique_ptr<IMorMapper, Released>;

// factor 0.5, client origin (10, 20), view origin (100, 200), step 10, origin (3, 4).
MapperPtr MakeMapper(BOOL readOnly = FALSE)
{
    // The origins differ between x and y, so a mix-up of the axes or of the two origins changes
    // the results.
    return MapperPtr(new CMapperObject(0.5, POINT{10, 20}, POINT{100, 200}, 10, POINT{3, 4}, readOnly));
}

TEST(MapperObject, QueryInterfaceAnswersTheSharedIdAndUnknown)
{
    MapperPtr m = MakeMapper();
    // Both interfaces share one identifier, so a query for either gets the same answer.
    EXPECT_TRUE(IID_IMorMapper == IID_IMorSelection);
    void* out = nullptr;
    ASSERT_EQ(m->QueryInterface(IID_IMorMapper, &out), S_OK);
    EXPECT_EQ(out, m.get());
    // A successful query adds a reference, which is returned here; the smart pointer still holds
    // its own.
    m->Release();
    ASSERT_EQ(m->QueryInterface(IID_IUnknown, &out), S_OK);
    m->Release();
    EXPECT_EQ(m->QueryInterface(IID_IMorView, &out), E_NOINTERFACE);
    // A refused query must also clear the output, which still held the pointer from the query
    // before.
    EXPECT_EQ(out, nullptr);
}

TEST(MapperObject, FlagsChooseTheMatrix)
{
    MapperPtr m = MakeMapper();
    // The view origin is subtracted before scaling and the client origin added after it. For y,
    // 0.5 * (400 - 200) + 20 = 120. Lengths skip both steps, so 300 becomes 150.
    struct Case {
        DWORD flags;
        POINT in, out;
    } cases[] = {
        {0, {300, 400}, {110, 120}},                               // 0.5 (x - 100) + 10
        {MAPF_INVERSE, {110, 120}, {300, 400}},                    // back
        {MAPF_LENGTHS, {300, 400}, {150, 200}},                    // no origins
        {MAPF_LENGTHS | MAPF_INVERSE, {150, 200}, {300, 400}},     // lengths back
        {MAPF_LENGTHS | MAPF_INVERSE | 8, {150, 200}, {300, 400}}, // grow is for rectangles only
    };
    for (const Case& c : cases) {
        POINT p = c.in;
        // Source and destination are the same array, so the mapper has to read both coordinates of
        // a point before it writes either.
        ASSERT_EQ(m->MapPoints(&p, &p, 1, nullptr, nullptr, c.flags), S_OK);
        EXPECT_EQ(p.x, c.out.x) << c.flags;
        EXPECT_EQ(p.y, c.out.y) << c.flags;
        tagFPOINT f;
        ASSERT_EQ(m->MapPointsF(&c.in, &f, 1, nullptr, nullptr, c.flags), S_OK);
        EXPECT_FLOAT_EQ(f.x, static_cast<float>(c.out.x));
    }
    // Null arrays with a count of 1 are refused.
    EXPECT_EQ(m->MapPoints(nullptr, nullptr, 1, nullptr, nullptr, 0), E_INVALIDARG);
}

TEST(MapperObject, PreAndPostWrapTheSelectedMatrix)
{
    MapperPtr m = MakeMapper();
    // pre: shift by (100, 0) in database units; post: shift by (0, 7) pixels.
    const tagTRANSFORMMATRIX2D pre{1, 0, 0, 1, 100, 0}, post{1, 0, 0, 1, 0, 7};
    const POINT in{300, 400};
    POINT out;
    // For x, (300 + 100 - 100) * 0.5 + 10 = 160: the pre shift is scaled like the point. For y,
    // 120 + 7 = 127: the post shift is added in pixels and is not scaled. Swapping the two
    // matrices would change both results.
    ASSERT_EQ(m->MapPoints(&in, &out, 1, &pre, &post, 0), S_OK);
    EXPECT_EQ(out.x, 160);
    EXPECT_EQ(out.y, 127);
}

TEST(MapperObject, RectanglesGrowOnlyForInverseWithGrow)
{
    MapperPtr m = MakeMapper();
    const RECT pixels{10, 20, 60, 70};
    RECT r;
    // The inverse takes 10..60 to 100..200 and 20..70 to 200..300. Growth then moves the sides
    // outward by one database unit, to 99, 199, 201 and 301.
    ASSERT_EQ(m->MapRects(&pixels, &r, 1, nullptr, nullptr, MAPF_INVERSE | MAPF_GROW), S_OK);
    EXPECT_EQ(r.left, 99);
    EXPECT_EQ(r.top, 199);
    EXPECT_EQ(r.right, 201);
    EXPECT_EQ(r.bottom, 301);
    ASSERT_EQ(m->MapRects(&pixels, &r, 1, nullptr, nullptr, MAPF_INVERSE), S_OK);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 200);
    ASSERT_EQ(m->MapRects(&pixels, &r, 1, nullptr, nullptr, MAPF_GROW), S_OK); // forward: no growth
    // 0.5 * (10 - 100) + 10 = -35 exactly, with no unit taken off.
    EXPECT_EQ(r.left, -35);
    tagFRECT f;
    ASSERT_EQ(m->MapRectsF(&pixels, &f, 1, nullptr, nullptr, MAPF_INVERSE | MAPF_GROW), S_OK);
    EXPECT_FLOAT_EQ(f.left, 99.0f);
    EXPECT_FLOAT_EQ(f.bottom, 301.0f);
}

TEST(MapperObject, CornerFlagMapsOnlyTheFirstRectangleToItsBounds)
{
    MapperPtr m = MakeMapper();
    // A quarter turn before the mapping: the bounds of the four corners.
    const tagTRANSFORMMATRIX2D turn{0, 1, -1, 0, 0, 0};
    const RECT src[2] = {{100, 200, 300, 600}, {1, 1, 2, 2}};
    // The second rectangle is filled with -7 as a marker, so a write to it would show.
    RECT dst[2] = {{}, {-7, -7, -7, -7}};
    ASSERT_EQ(m->MapRects(src, dst, 2, &turn, nullptr, MAPF_CORNERS), S_OK);
    // Turned corners span x -600..-200, y 100..300.
    EXPECT_EQ(dst[0].left, 0.5 * (-600 - 100) + 10);
    // The turn sends (x, y) to (-y, x), which swaps the roles of the sides: the right edge comes
    // from the source's top, 200, and is -140 after the mapping.
    EXPECT_EQ(dst[0].right, 0.5 * (-200 - 100) + 10);
    EXPECT_EQ(dst[0].top, 0.5 * (100 - 200) + 20);
    EXPECT_EQ(dst[0].bottom, 0.5 * (300 - 200) + 20);
    EXPECT_EQ(dst[1].left, -7); // untouched, whatever the count
}

TEST(MapperObject, MapLengthsTable)
{
    MapperPtr m = MakeMapper();
    // Exact halves round away from zero: 3 gives 1.5 and then 2, and -1 gives -0.5 and then -1.
    // Without the length flag the values are positions on one axis, or on both in turn. With the
    // alternate flag, the axis flag decides which comes first, so {200, 100} is y and then x and
    // gives {20, 10}.
    struct Case {
        DWORD flags;
        LONG in[4];
        LONG out[4];
    } cases[] = {
        {MAPF_LENGTHS, {3, -3, 1, -1}, {2, -2, 1, -1}}, // half away from zero
        {MAPF_LENGTHS | MAPF_INVERSE, {3, -3, 0, 1}, {6, -6, 0, 2}},
        {0, {100, 300, 102, 0}, {10, 110, 11, -40}},                // x positions
        {MAPF_AXIS_Y, {200, 400, 0, 0}, {20, 120, -80, -80}},       // y positions
        {MAPF_ALTERNATE, {100, 200, 300, 400}, {10, 20, 110, 120}}, // x, y, x, y
        {MAPF_ALTERNATE | MAPF_AXIS_Y, {200, 100, 400, 300}, {20, 10, 120, 110}},
        {MAPF_INVERSE | MAPF_ALTERNATE, {10, 20, 110, 120}, {100, 200, 300, 400}},
    };
    for (const Case& c : cases) {
        LONG out[4];
        ASSERT_EQ(m->MapLengths(c.in, out, 4, c.flags), S_OK);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << "flags " << c.flags << " i " << i;
    }
    LONG v = 0;
    EXPECT_EQ(m->MapLengths(nullptr, &v, 1, 0), E_INVALIDARG);
    float f[2];
    const LONG in[2] = {3, 101};
    ASSERT_EQ(m->MapLengthsF(in, f, 2, MAPF_LENGTHS), S_OK);
    // The float form keeps the fraction that the integer form rounds to 2.
    EXPECT_FLOAT_EQ(f[0], 1.5f);
    ASSERT_EQ(m->MapLengthsF(in + 1, f, 1, 0), S_OK);
    EXPECT_FLOAT_EQ(f[0], 10.5f);
    // The float form has no inverse and refuses the flag.
    EXPECT_EQ(m->MapLengthsF(in, f, 2, MAPF_INVERSE), E_INVALIDARG);
}

TEST(MapperObject, MapLengthsSeesShiftedOriginsButNotMatrices)
{
    MapperPtr m = MakeMapper();
    const tagTRANSFORMMATRIX2D post{1, 0, 0, 1, 1000, 0};
    const POINT view{100, 0};
    // The view shift of 100 is added to the view origin of 100, giving 200. MapLengths works from
    // the origins and the factor, so it sees this shift but not the 1000 of the post matrix.
    ASSERT_EQ(m->ApplyMatrix(nullptr, &post, &view, nullptr, 1.0f), S_OK);
    const LONG x = 300;
    LONG out;
    ASSERT_EQ(m->MapLengths(&x, &out, 1, 0), S_OK);
    EXPECT_EQ(out, 60); // 0.5 (300 - 200) + 10, no 1000
}

// The next multiple of the step strictly beyond the point, either side of
// the origin.
TEST(MapperObject, SnapToStepTakesTheNextStepBeyond)
{
    MapperPtr m(new CMapperObject(1, POINT{}, POINT{}, 10, POINT{0, 0}, FALSE));
    // A point already on a step moves on to the next: -20 becomes -10 and 10 becomes 20. Negative
    // values go toward larger numbers too, so -14 becomes -10.
    struct Case {
        LONG in, out;
    } cases[] = {{-14, -10}, {14, 20}, {-20, -10}, {0, 10}, {-1, 0}, {9, 10}, {10, 20}};
    for (const Case& c : cases) {
        const POINT in{c.in, c.in};
        POINT out{}, delta{};
        ASSERT_EQ(m->SnapToStep(&in, &out, &delta, TRUE, TRUE), S_OK);
        EXPECT_EQ(out.x, c.out) << c.in;
        EXPECT_EQ(out.y, c.out) << c.in;
        // The delta is the result less the input, for example 4 for -14.
        EXPECT_EQ(delta.x, c.out - c.in);
    }
    MapperPtr shifted = MakeMapper(); // origin (3, 4)
    const POINT in{-14, 5};
    POINT out{99, 99};
    // Steps are counted from the origin, so in x they lie at -17, -7, 3 and so on, and the next
    // beyond -14 is -7. The y flag is off, so that output keeps its 99. The delta pointer may be
    // null.
    ASSERT_EQ(shifted->SnapToStep(&in, &out, nullptr, TRUE, FALSE), S_OK);
    EXPECT_EQ(out.x, -7);
    EXPECT_EQ(out.y, 99);
    EXPECT_EQ(shifted->SnapToStep(&in, &out, nullptr, FALSE, FALSE), S_FALSE);
    // A step of zero means no snapping, reported as S_FALSE and not as an error.
    MapperPtr noStep(new CMapperObject(1, POINT{}, POINT{}, 0, POINT{}, FALSE));
    EXPECT_EQ(noStep->SnapToStep(&in, &out, nullptr, TRUE, TRUE), S_FALSE);
}

TEST(MapperObject, SaveRestoreStateIsAStack)
{
    MapperPtr m = MakeMapper();
    // Restoring with nothing saved is an error.
    EXPECT_EQ(m->SaveRestoreState(FALSE), E_FAIL);
    // Maps one x position through the current matrix, which serves below as a fingerprint of the
    // state.
    auto xOf = [&](LONG x) {
        POINT p{x, 0};
        m->MapPoints(&p, &p, 1, nullptr, nullptr, 0);
        return p.x;
    };
    const LONG first = xOf(300);
    ASSERT_EQ(m->SaveRestoreState(TRUE), S_OK);
    const POINT shift{50, 0};
    const tagTRANSFORMMATRIX2D post{1, 0, 0, 1, 5, 0};
    ASSERT_EQ(m->ApplyMatrix(nullptr, &post, &shift, nullptr, 2.0f), S_OK);
    const LONG second = xOf(300);
    EXPECT_NE(second, first);
    // A second save on top of the changed state; the next restore must return to this one and not
    // to the first.
    ASSERT_EQ(m->SaveRestoreState(TRUE), S_OK);
    ASSERT_EQ(m->ApplyMatrix(nullptr, &post, nullptr, nullptr, 1.0f), S_OK);
    EXPECT_NE(xOf(300), second);
    ASSERT_EQ(m->SaveRestoreState(FALSE), S_OK);
    EXPECT_EQ(xOf(300), second);
    ASSERT_EQ(m->SaveRestoreState(FALSE), S_OK);
    EXPECT_EQ(xOf(300), first);
    LONG len = 100, out;
    m->MapLengths(&len, &out, 1, MAPF_LENGTHS);
    EXPECT_EQ(out, 50); // the factor came back too
    // Two saves were matched by two restores, so the stack is empty again.
    EXPECT_EQ(m->SaveRestoreState(FALSE), E_FAIL);
}

TEST(MapperObject, ApplyMatrixFactorScalesLengthsOnly)
{
    MapperPtr m = MakeMapper();
    ASSERT_EQ(m->ApplyMatrix(nullptr, nullptr, nullptr, nullptr, 1.0f), S_OK);
    POINT p{300, 400};
    m->MapPoints(&p, &p, 1, nullptr, nullptr, 0);
    EXPECT_EQ(p.x, 110); // factor 1 changes nothing
    // The stored factor becomes 0.5 * 4 = 2, so a length of 100 maps to 200, and its inverse takes
    // 200 back to 100.
    ASSERT_EQ(m->ApplyMatrix(nullptr, nullptr, nullptr, nullptr, 4.0f), S_OK);
    POINT l{100, 10};
    m->MapPoints(&l, &l, 1, nullptr, nullptr, MAPF_LENGTHS);
    EXPECT_EQ(l.x, 200);
    POINT back{200, 20};
    m->MapPoints(&back, &back, 1, nullptr, nullptr, MAPF_LENGTHS | MAPF_INVERSE);
    EXPECT_EQ(back.x, 100);
    POINT pos{300, 400};
    m->MapPoints(&pos, &pos, 1, nullptr, nullptr, 0);
    EXPECT_EQ(pos.x, 110); // the position matrix is not rebuilt
    LONG len = 100, out;
    m->MapLengths(&len, &out, 1, MAPF_LENGTHS);
    // MapLengths and the length mode of MapPoints must agree on the new factor, though the two are
    // separate calls.
    EXPECT_EQ(out, 200); // but the stored factor is
}

TEST(MapperObject, ReadOnlyRefusesChanges)
{
    MapperPtr m = MakeMapper(TRUE);
    EXPECT_EQ(m->ApplyMatrix(nullptr, nullptr, nullptr, nullptr, 2.0f), E_UNEXPECTED);
    EXPECT_EQ(m->SaveRestoreState(TRUE), E_UNEXPECTED);
    // The error is E_UNEXPECTED and not the E_FAIL of an empty stack, so the read-only state is
    // judged before the stack.
    EXPECT_EQ(m->SaveRestoreState(FALSE), E_UNEXPECTED);
    IMorMapper* clone = nullptr;
    ASSERT_EQ(m->Clone(&clone, TRUE), S_OK);
    EXPECT_EQ(clone->SaveRestoreState(TRUE), S_OK); // clones are writable
    clone->Release();
}

TEST(MapperObject, LinkedClonesFollowTheParent)
{
    // Raw pointers are used because the order of the releases is part of the test: the grandchild
    // goes first, then the root before its linked child.
    auto* root = new CMapperObject();
    IMorMapper *linked = nullptr, *alone = nullptr;
    ASSERT_EQ(root->Clone(&linked, FALSE), S_OK);
    ASSERT_EQ(root->Clone(&alone, TRUE), S_OK);
    EXPECT_EQ(root->Clone(nullptr, TRUE), E_INVALIDARG);
    IMorMapper* grandchild = nullptr;
    // Cloned from the linked child and not from the root, so a change to the root has to travel
    // down two levels to reach it.
    ASSERT_EQ(linked->Clone(&grandchild, FALSE), S_OK);
    root->SetParameters(2.0, POINT{1, 1}, POINT{10, 10}, 5);
    root->SetOrigin(POINT{7, 8});
    auto xOf = [](IMorMapper* m) {
        POINT p{20, 0};
        m->MapPoints(&p, &p, 1, nullptr, nullptr, 0);
        return p.x;
    };
    // 2 * (20 - 10) + 1 = 21. The separate clone keeps the default mapping, in which 20 stays 20.
    EXPECT_EQ(xOf(linked), 21);
    EXPECT_EQ(xOf(grandchild), 21);
    EXPECT_EQ(xOf(alone), 20);
    POINT o;
    grandchild->GetOrigin(&o);
    EXPECT_EQ(o.x, 7);
    alone->GetOrigin(&o);
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(static_cast<CMapperObject*>(linked)->Step(), 5);
    // A released child leaves its parent's list.
    grandchild->Release();
    // This change is handed on to the linked children, so a released grandchild still on the list
    // would be touched after its end.
    static_cast<CMapperObject*>(linked)->SetParameters(1, POINT{}, POINT{}, 1);
    // The parent dies first: its children must not reach back.
    root->Release();
    // The dying root must clear this pointer; otherwise the child's own release below would try to
    // leave the list of a destroyed parent.
    EXPECT_EQ(static_cast<CMapperObject*>(linked)->Parent(), nullptr);
    linked->Release();
    alone->Release();
}

TEST(MapperObject, MegalinesMapAndFree)
{
    MapperPtr m = MakeMapper();
    POINT pts[2] = {{100, 200}, {300, 400}};
    INT types[2] = {MPT_LINE, MPT_END};
    // The line points at the local arrays, so the in-place mapping at the end writes straight into
    // pts.
    tagMEGAPLINE line{pts, types, 2, 0};
    tagMEGAPPLINE mppl{&line, 1};
    tagMEGAPPLINE* copy = nullptr;
    ASSERT_EQ(m->MapMegaline(&mppl, &copy, nullptr, nullptr, 0), S_OK);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->lpLines[0].lpPoints[1].x, 110);
    // The mapped copy has its own points, and the source is unchanged.
    EXPECT_EQ(pts[1].x, 300);
    tagFMEGAPPLINE* outline = nullptr;
    ASSERT_EQ(m->MapOutline(&mppl, &outline, nullptr, nullptr, 0), S_OK);
    EXPECT_FLOAT_EQ(outline->lpLines[0].lpPoints[0].x, 10.0f);
    // The inverse undoes the forward mapping in the same storage: 10 returns to 100.
    ASSERT_EQ(m->MapOutlineInPlace(outline, nullptr, nullptr, MAPF_INVERSE), S_OK);
    EXPECT_FLOAT_EQ(outline->lpLines[0].lpPoints[0].x, 100.0f);
    // The copies are allocated by the mapper, and the caller must give them back through its
    // matching free calls.
    EXPECT_EQ(m->FreeMegaline(copy), S_OK);
    EXPECT_EQ(m->FreeOutline(outline), S_OK);
    ASSERT_EQ(m->MapMegalineInPlace(&mppl, nullptr, nullptr, 0), S_OK);
    // 0.5 * (200 - 200) + 20 = 20, written over the caller's own point.
    EXPECT_EQ(pts[0].y, 20);
    EXPECT_EQ(m->MapMegaline(&mppl, nullptr, nullptr, nullptr, 0), E_INVALIDARG);
}

} // namespace
