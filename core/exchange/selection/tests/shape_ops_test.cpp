// Shape operations: curves made from objects, combined and split, the
// records handed out, and weld, trim and intersect measured against an
// independent polygon clipper on the same polygons.
#include "testbed.h"

#include "kmf/document/undo.h"
#include "kmf/records/object_kinds.h"
#include "style_test_util.h"

#include <cmath>
#include <cstdint>
#include <random>

#ifdef KMF_HAVE_CLIPPER
#include <polyclipping/clipper.hpp>
#endif

namespace seltest {
namespace {

// The style id of a kind in the node's record, -2 when it names none.
LONG StyleOf(CAbsObject* node, DWORD kind)
{
    // A record keeps its style references as two parallel arrays of nRefs entries, slots and ids,
    // found through byte offsets from the record's start. Entry i of one belongs to entry i of the
    // other, and the first slot holding the kind decides. A reference that is present can itself
    // hold -1, so -2 stays distinct for a kind with no entry.
    Record r = DataOf(node);
    const tagMORTRANSPORTHEADER* h = r.head();
    for (DWORD i = 0; i < h->nRefs; ++i)
        if (r.at<DWORD>(h->dwRefSlots + 4 * i) == kind) return r.at<LONG>(h->dwRefIds + 4 * i);
    return -2;
}

// A line without the closing point its record repeats.
Polygon Open(Polygon p)
{
    // Only one repeated point is dropped. The size check keeps a lone point, which always equals
    // itself, from being removed.
    if (p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
    return p;
}

// Shoelace sum over each edge from the previous point to the current one, positive for
// counter-clockwise lines with y pointing up. For the square (0,0), (10,0), (10,10), (0,10) the
// terms are 0, 0, 100 and 100, so twice is 200 and the area 100.
double SignedArea(const Polygon& p)
{
    double twice = 0;
    // For an empty polygon size() - 1 wraps around, but the loop body is then never entered. The
    // casts to double come before the products, because coordinates near 270000, as the random
    // tests can give, would overflow a 32-bit LONG when multiplied.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        twice += static_cast<double>(p[j].x) * p[i].y - static_cast<double>(p[i].x) * p[j].y;
    return twice / 2;
}

// 1 inside, 0 outside, -1 on the outline.
int Inside(const Polygon& poly, POINT q)
{
    // Counts the edges that a ray from q towards larger x crosses; each crossing flips the answer,
    // so an odd number means inside.
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const POINT a = poly[j], b = poly[i];
        // Zero means q lies on the endless line through a and b. The box test after it narrows
        // that to the edge itself.
        const int64_t cross =
            static_cast<int64_t>(b.x - a.x) * (q.y - a.y) - static_cast<int64_t>(b.y - a.y) * (q.x - a.x);
        if (cross == 0 && std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y &&
            q.y <= std::max(a.y, b.y))
            return -1;
        // A point level with q counts as not above it, so a ray through a shared vertex is not
        // counted twice where the outline passes from one side to the other. Level edges never get
        // in here, which also keeps the division below from dividing by zero.
        if ((a.y > q.y) != (b.y > q.y)) {
            const double x = a.x + static_cast<double>(q.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (q.x < x) in = !in;
        }
    }
    return in ? 1 : 0;
}

// Area and outer contours of lines filled even-odd, the lines not crossing
// each other: a line is a hole when an odd number of others hold it.
struct Measure {
    double area = 0;
    int outers = 0;
};

// Each line adds its area at even depth and subtracts it at odd depth. A square of side 100
// holding one of side 50 gives 10000 - 2500 = 7500 and one outer; a third square inside the hole
// would be at depth 2 and count as an outer again.
Measure EvenOdd(const std::vector<Polygon>& raw)
{
    std::vector<Polygon> lines;
    for (const Polygon& p : raw)
        if (p.size() >= 3) lines.push_back(Open(p));
    Measure m;
    for (size_t i = 0; i < lines.size(); ++i) {
        int depth = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            if (k == i) continue;
            // A vertex off the other's outline decides.
            for (const POINT& q : lines[i]) {
                const int at = Inside(lines[k], q);
                // A vertex on the other's outline says nothing about which side the line is on, so
                // the next one is tried. If every vertex lies on the outline, the depth stays as
                // it was.
                if (at < 0) continue;
                depth += at;
                // Since the lines do not cross, one decided vertex speaks for the whole line.
                break;
            }
        }
        // The sign is dropped because depth alone tells holes from outers here, whatever direction
        // the kernel gives its lines.
        const double a = std::fabs(SignedArea(lines[i]));
        if (depth % 2 == 0) {
            m.area += a;
            ++m.outers;
        } else {
            m.area -= a;
        }
    }
    return m;
}

using ShapeOps = SelectionTest;

// The weld tools open their own undo step around the operation.
HRESULT Operate(IMorDocument* doc, IMorSelection* sel, int operation, BOOL keep,
                tagMORTRANSPORTHEADER** packs = nullptr, int count = 0)
{
    // The operation indexes this table unchecked, so only 0 to 2 may be passed. The test for
    // refused operations therefore calls ShapeOperation directly.
    static const UINT names[3] = {2277, 2271, 2253};
    KmfUndoStartTracking(doc, reinterpret_cast<char*>(static_cast<uintptr_t>(names[operation])));
    const HRESULT hr = sel->ShapeOperation(operation, keep, packs, count);
    // Tracking is stopped whatever hr says, so a refused operation does not leave the undo step
    // open.
    KmfUndoStopTracking(doc);
    return hr;
}

TEST_F(ShapeOps, CombiningTwoLinesWithOneGivesThreeLinesAboveTheFirst)
{
    const LONG pen2 = style_test::Create(styles, CLSID_CPenStyle, style_test::SolidPen(5, RGB(9, 9, 9)));
    ASSERT_NE(pen2, -1);
    tagOBJECTDATA x = Rect(0, 0, 10, 10);
    tagOBJECTDATA a = Curve({Box(0, 0, 100, 100), Box(200, 0, 300, 100)});
    tagOBJECTDATA y = Rect(0, 0, 10, 10);
    tagOBJECTDATA b = Add(WithStyles(CurveRecord({Box(400, 0, 500, 100)}), pen2, fill));
    // The lines are read before combining, since both source objects are gone afterwards. The
    // expected order is the two lines of a, then the one of b.
    std::vector<Polygon> lines = CurveLines(a.pObject);
    const std::vector<Polygon> third = CurveLines(b.pObject);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(third.size(), 1u);
    lines.push_back(third[0]);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    ExpectUndoable([&] { return sel->Combine(); });
    // The layer was x, a, y, b. Two sources go and one curve comes, which leaves x, the new curve
    // in the place of a, and y.
    ASSERT_EQ(Count(1, 0), 3);
    EXPECT_EQ(IndexOf(x), 0);
    EXPECT_EQ(IndexOf(y), 2);
    tagOBJECTDATA made = At(1, 0, 1);
    EXPECT_EQ(made.pObject->GetType(), OBJTYPE_CURVE);
    const std::vector<Polygon> got = CurveLines(made.pObject);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(got[i].size(), lines[i].size()) << i;
        for (size_t k = 0; k < got[i].size(); ++k) {
            EXPECT_EQ(got[i][k].x, lines[i][k].x);
            EXPECT_EQ(got[i][k].y, lines[i][k].y);
        }
    }
    // The sources differ in their pen, so this shows that the styles come from a, the lower one,
    // and not from b.
    EXPECT_EQ(StyleOf(made.pObject, STYLEKIND_PEN), pen);
    EXPECT_EQ(StyleOf(made.pObject, STYLEKIND_FILL), fill);
    EXPECT_EQ(selected, "0.1");
    EXPECT_EQ(change, SELCHANGE_COMBINE);
    styles->ReleaseStyle(pen2);
}

TEST_F(ShapeOps, CombineOnNothingAnswersOne)
{
    // S_FALSE is a success code, so a test with SUCCEEDED could not tell it from S_OK. That is why
    // the exact value is compared.
    EXPECT_EQ(sel->Combine(), S_FALSE);
    EXPECT_EQ(sel->Uncombine(), S_FALSE);
    EXPECT_EQ(sel->ConvertToCurves(), S_FALSE);
}

TEST_F(ShapeOps, UncombiningThreeLinesGivesThreeCurvesBelowTheSourcesPlace)
{
    tagOBJECTDATA x = Rect(0, 0, 10, 10);
    tagOBJECTDATA c = Curve({Box(0, 0, 100, 100), Box(200, 0, 300, 100), Box(400, 0, 500, 100)});
    tagOBJECTDATA y = Rect(0, 0, 10, 10);
    const std::vector<Polygon> lines = CurveLines(c.pObject);
    ASSERT_EQ(lines.size(), 3u);
    ASSERT_EQ(sel->AddObject(&c), S_OK);
    ExpectUndoable([&] { return sel->Uncombine(); });
    // The source at index 1 is replaced by three curves at 1 to 3, which pushes y from index 2 to
    // 4.
    ASSERT_EQ(Count(1, 0), 5);
    EXPECT_EQ(IndexOf(x), 0);
    EXPECT_EQ(IndexOf(y), 4);
    for (int i = 0; i < 3; ++i) {
        tagOBJECTDATA piece = At(1, 0, 1 + i);
        EXPECT_EQ(piece.pObject->GetType(), OBJTYPE_CURVE);
        const std::vector<Polygon> got = CurveLines(piece.pObject);
        ASSERT_EQ(got.size(), 1u);
        ASSERT_EQ(got[0].size(), lines[static_cast<size_t>(i)].size());
        // The boxes cover separate x ranges, 0 to 100, 200 to 300 and 400 to 500, so the x of the
        // first point is enough to show which line a piece came from.
        EXPECT_EQ(got[0][0].x, lines[static_cast<size_t>(i)][0].x);
        EXPECT_EQ(StyleOf(piece.pObject, STYLEKIND_PEN), pen);
        EXPECT_EQ(StyleOf(piece.pObject, STYLEKIND_FILL), fill);
    }
    EXPECT_EQ(selected, "0.1 0.2 0.3");
    EXPECT_EQ(change, SELCHANGE_UNCOMBINE);
}

TEST_F(ShapeOps, UncombiningOneLineLeavesItAsItIs)
{
    tagOBJECTDATA c = Curve({Box(0, 0, 100, 100)});
    tagOBJECTDATA r = Rect(0, 0, 10, 10);
    ASSERT_EQ(sel->AddObject(&c), S_OK);
    ASSERT_EQ(sel->AddObject(&r), S_OK);
    const std::string before = Dump();
    // Neither object can be split, yet the answer is S_OK: S_FALSE is kept for an empty selection.
    // Both objects stay selected.
    EXPECT_EQ(sel->Uncombine(), S_OK);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Selected(), "0.0 0.1");
}

TEST_F(ShapeOps, ARectangleBecomesACurveInItsPlaceWithItsStyles)
{
    tagOBJECTDATA below = Rect(0, 0, 10, 10);
    tagOBJECTDATA r = Rect(100, 200, 300, 400);
    tagOBJECTDATA above = Rect(0, 0, 10, 10);
    ASSERT_EQ(sel->AddObject(&r), S_OK);
    ExpectUndoable([&] { return sel->ConvertToCurves(); });
    ASSERT_EQ(Count(1, 0), 3);
    EXPECT_EQ(IndexOf(below), 0);
    EXPECT_EQ(IndexOf(above), 2);
    tagOBJECTDATA curve = At(1, 0, 1);
    EXPECT_EQ(curve.pObject->GetType(), OBJTYPE_CURVE);
    // The area is compared rather than the points, so the test does not depend on which corner the
    // curve starts at or on its direction.
    const Measure m = EvenOdd(CurveLines(curve.pObject));
    EXPECT_DOUBLE_EQ(m.area, 200.0 * 200.0);
    EXPECT_EQ(StyleOf(curve.pObject, STYLEKIND_FILL), fill);
    EXPECT_EQ(StyleOf(curve.pObject, STYLEKIND_PEN), pen);
    EXPECT_EQ(selected, "0.1");
    EXPECT_EQ(change, SELCHANGE_TO_CURVES);
}

TEST_F(ShapeOps, PacksAreCheckedCurveRecordsHoldingTheirStyles)
{
    tagMORTRANSPORTHEADER** packs = nullptr;
    // Starts at a value that cannot be a real count, so that the 0 checked below must have been
    // written by the call.
    int count = -1;
    EXPECT_EQ(sel->GetDataPacks(nullptr, &count, OBJREC_OUTLINE, FALSE), E_INVALIDARG);
    EXPECT_EQ(sel->GetDataPacks(&packs, nullptr, OBJREC_OUTLINE, FALSE), E_INVALIDARG);
    EXPECT_EQ(sel->GetDataPacks(&packs, &count, OBJREC_OUTLINE, FALSE), S_FALSE);
    EXPECT_EQ(packs, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sel->FreeDataPacks(nullptr, 0), S_FALSE);

    tagOBJECTDATA a = Curve({Box(0, 0, 100, 100)});
    tagOBJECTDATA b = Curve({Box(0, 0, 50, 50), Box(60, 60, 70, 70)});
    // b is selected before a but was created after it. The packs must still come as a with one
    // line, then b with two.
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    const LONG penUses = style_test::Uses(styles, pen);
    ASSERT_EQ(sel->GetDataPacks(&packs, &count, OBJREC_OUTLINE, FALSE), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(Info().dwChange, SELCHANGE_PACKS_OUT);
    // Each pack holds its own use of the pen, one per object, and keeps it until FreeDataPacks
    // gives it back.
    EXPECT_EQ(style_test::Uses(styles, pen), penUses + 2);
    // Document order, and the record's layout.
    const size_t lines[2] = {1, 2};
    for (int i = 0; i < 2; ++i) {
        const tagMORTRANSPORTHEADER* h = packs[i];
        EXPECT_EQ(h->dwKind, static_cast<DWORD>(OBJREC_OUTLINE));
        // The curve's four references (fill, pen, shadow, transparency).
        ASSERT_EQ(h->nRefs, 4u);
        // The packed lines start right after the 68 bytes of the header.
        const auto* pack = reinterpret_cast<const tagMEGAPACK*>(reinterpret_cast<const BYTE*>(h) + 68);
        // The order is header, pack, ids, slots, with four bytes for each id and slot. With four
        // references and a pack of 200 bytes, the ids start at 268, the slots at 284, and the
        // record ends at 300.
        EXPECT_EQ(h->cbSize, 68 + pack->cbSize + 8 * h->nRefs);
        EXPECT_EQ(h->dwRefIds, 68 + pack->cbSize);
        EXPECT_EQ(h->dwRefSlots, 68 + pack->cbSize + 4 * h->nRefs);
        // The pack is validated before it is opened. The limit passed is all that follows the
        // header, so it also covers the ids and slots behind the pack.
        ASSERT_TRUE(mpplMegaPackValidateBlock(pack, h->cbSize - 68));
        tagMEGAPPLINE view{};
        ASSERT_TRUE(mpplMegaPackOpenMPPL(const_cast<tagMEGAPACK*>(pack), &view));
        EXPECT_EQ(static_cast<size_t>(view.nLines), lines[i]);
        mpplMegaPackCloseMPPL(&view);
    }
    EXPECT_EQ(sel->FreeDataPacks(packs, count), S_OK);
    EXPECT_EQ(Info().dwChange, SELCHANGE_PACKS_BACK);
    EXPECT_EQ(style_test::Uses(styles, pen), penUses);
}

TEST_F(ShapeOps, OperationsOutsideTheirRangeAreRefused)
{
    tagOBJECTDATA a = Curve({Box(0, 0, 100, 100)});
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    const std::string before = Dump();
    EXPECT_EQ(sel->ShapeOperation(3, FALSE, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(sel->ShapeOperation(-1, FALSE, nullptr, 0), E_INVALIDARG);
    // Trim is a valid operation, but without packs it has nothing to cut with, so it is refused as
    // an argument error and not answered with S_FALSE.
    EXPECT_EQ(sel->ShapeOperation(SHAPEOP_TRIM, FALSE, nullptr, 0), E_INVALIDARG);
    // Weld and intersect need two shapes: one alone stays as it is.
    EXPECT_EQ(sel->ShapeOperation(SHAPEOP_WELD, FALSE, nullptr, 0), S_FALSE);
    EXPECT_EQ(sel->ShapeOperation(SHAPEOP_INTERSECT, FALSE, nullptr, 0), S_FALSE);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Selected(), "0.0");
    sel->ClearAll();
    EXPECT_EQ(sel->ShapeOperation(SHAPEOP_WELD, FALSE, nullptr, 0), S_FALSE);
}

TEST_F(ShapeOps, TrimmingWithKeepLeavesTheSourcesAndSelectsThePieces)
{
    // Far larger than the 25 units within which the kernel drops a vertex.
    tagOBJECTDATA a = Curve({Box(0, 0, 10000, 10000)});
    tagOBJECTDATA b = Curve({Box(5000, 0, 15000, 10000)});
    tagOBJECTDATA cutter = Curve({Box(2500, 2500, 7500, 7500)});
    ASSERT_EQ(sel->AddObject(&cutter), S_OK);
    tagMORTRANSPORTHEADER** packs = nullptr;
    int count = 0;
    // The packs must be taken while the cutter is the only object selected. Clearing the selection
    // afterwards keeps the cutter from being trimmed as a source itself.
    ASSERT_EQ(sel->GetDataPacks(&packs, &count, OBJREC_OUTLINE, FALSE), S_OK);
    sel->ClearAll();
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    const Record ra = DataOf(a.pObject), rb = DataOf(b.pObject);
    ExpectUndoable([&] { return Operate(doc, sel, SHAPEOP_TRIM, TRUE, packs, count); });
    EXPECT_EQ(sel->FreeDataPacks(packs, count), S_OK);
    // Three objects stay and two pieces are added above them, one for each source, in the order of
    // the sources.
    ASSERT_EQ(Count(1, 0), 5);
    EXPECT_EQ(IndexOf(a), 0);
    EXPECT_EQ(IndexOf(b), 1);
    EXPECT_EQ(IndexOf(cutter), 2);
    EXPECT_EQ(DataOf(a.pObject).words, ra.words);
    EXPECT_EQ(DataOf(b.pObject).words, rb.words);
    EXPECT_EQ(selected, "0.3 0.4");
    // The first piece has a hole, the second lost a corner.
    const Measure first = EvenOdd(CurveLines(At(1, 0, 3).pObject));
    const Measure second = EvenOdd(CurveLines(At(1, 0, 4).pObject));
    // The cutter lies wholly inside a and takes 5000 * 5000 = 2.5e7 out of it. The hole lowers the
    // area but is not counted as an outer.
    EXPECT_DOUBLE_EQ(first.area, 1e8 - 2.5e7);
    EXPECT_EQ(first.outers, 1);
    // The cutter meets b only for x from 5000 to 7500 and y from 2500 to 7500, which is 2500 *
    // 5000 = 1.25e7.
    EXPECT_DOUBLE_EQ(second.area, 1e8 - 1.25e7);
    EXPECT_EQ(second.outers, 1);
}

TEST_F(ShapeOps, WeldTakesTheFirstObjectsStylesAndGoesToTheLayersEnd)
{
    const LONG pen2 = style_test::Create(styles, CLSID_CPenStyle, style_test::SolidPen(5, RGB(9, 9, 9)));
    tagOBJECTDATA a = Curve({Box(0, 0, 10000, 10000)});
    tagOBJECTDATA other = Rect(0, 0, 10, 10);
    tagOBJECTDATA b = Add(WithStyles(CurveRecord({Box(5000, 5000, 15000, 15000)}), pen2, fill));
    tagOBJECTDATA top = Rect(0, 0, 10, 10);
    // Selected last, first in the document.
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ExpectUndoable([&] { return Operate(doc, sel, SHAPEOP_WELD, FALSE); });
    // The layer was a, other, b, top. The sources go, other and top move down to 0 and 1, and the
    // weld lands at 2 and not in the place of a.
    ASSERT_EQ(Count(1, 0), 3);
    EXPECT_EQ(IndexOf(other), 0);
    EXPECT_EQ(IndexOf(top), 1);
    tagOBJECTDATA made = At(1, 0, 2);
    EXPECT_EQ(StyleOf(made.pObject, STYLEKIND_PEN), pen);
    EXPECT_EQ(StyleOf(made.pObject, STYLEKIND_FILL), fill);
    // The answer is -1 and not -2: the weld's record carries a reference for this kind, but no
    // style in it.
    EXPECT_EQ(StyleOf(made.pObject, STYLEKIND_SHADOW), -1);
    EXPECT_EQ(StyleOf(made.pObject, STYLEKIND_TRANSPARENCY), -1);
    const Measure m = EvenOdd(CurveLines(made.pObject));
    // Each square has 1e8, and the shared 5000 * 5000 corner must be counted once only.
    EXPECT_DOUBLE_EQ(m.area, 2e8 - 2.5e7);
    EXPECT_EQ(m.outers, 1);
    EXPECT_EQ(selected, "0.2");
    styles->ReleaseStyle(pen2);
}

// An empty result makes nothing; the sources still go unless kept, and
// the undo step brings them back.
TEST_F(ShapeOps, AnEmptyIntersectionDeletesTheSourcesAndMakesNothing)
{
    tagOBJECTDATA keep = Rect(0, 0, 10, 10);
    tagOBJECTDATA a = Curve({Box(0, 0, 100, 100)});
    tagOBJECTDATA b = Curve({Box(500, 0, 600, 100)});
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    ExpectUndoable([&] { return Operate(doc, sel, SHAPEOP_INTERSECT, FALSE); });
    ASSERT_EQ(Count(1, 0), 1);
    EXPECT_EQ(IndexOf(keep), 0);
    EXPECT_EQ(Info().nCount, 0);
    // The operation is still in effect after ExpectUndoable, so this undo is what brings the two
    // sources back beside the kept rectangle.
    ASSERT_EQ(undo->Undo(), S_OK);
    ASSERT_EQ(Count(1, 0), 3);
}

TEST_F(ShapeOps, AnEmptyIntersectionWithKeepChangesNoObject)
{
    tagOBJECTDATA a = Curve({Box(0, 0, 100, 100)});
    tagOBJECTDATA b = Curve({Box(500, 0, 600, 100)});
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    const std::string before = Dump();
    // An empty result counts as done and gives S_OK, unlike too few shapes, which give S_FALSE.
    // The sources stay in the document but are no longer selected.
    EXPECT_EQ(Operate(doc, sel, SHAPEOP_INTERSECT, TRUE), S_OK);
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(Info().nCount, 0);
}

TEST_F(ShapeOps, AWeldOfShapesWithoutAreaDeletesThemAndMakesNothing)
{
    // Closed lines that enclose nothing.
    tagOBJECTDATA a = Curve({{{0, 0}, {100, 0}, {200, 0}}});
    tagOBJECTDATA b = Curve({{{0, 50}, {100, 50}, {200, 50}}});
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    ExpectUndoable([&] { return Operate(doc, sel, SHAPEOP_WELD, FALSE); });
    EXPECT_EQ(Count(1, 0), 0);
    EXPECT_EQ(Info().nCount, 0);
}

#ifdef KMF_HAVE_CLIPPER

ClipperLib::Path PathOf(const Polygon& p)
{
    ClipperLib::Path out;
    // Clipper closes a path by itself, so the repeated closing point is left out.
    for (const POINT& q : Open(p)) out.emplace_back(q.x, q.y);
    return out;
}

Measure MeasurePaths(const ClipperLib::Paths& paths)
{
    Measure m;
    for (const ClipperLib::Path& p : paths) {
        // Clipper's area is signed, and in its results holes run opposite to outers. Plain adding
        // therefore subtracts the holes, and Orientation is true for the outers alone.
        m.area += ClipperLib::Area(p);
        if (ClipperLib::Orientation(p)) ++m.outers;
    }
    return m;
}

// Non-zero filling keeps overlapping paths of one direction filled as a single region; even-odd
// would cut their overlaps out. The blobs all run the same way round, so their windings add up and
// do not cancel.
ClipperLib::Paths Clip(const ClipperLib::Paths& subject, const ClipperLib::Paths& clip, ClipperLib::ClipType type)
{
    ClipperLib::Clipper c;
    c.AddPaths(subject, ClipperLib::ptSubject, true);
    if (!clip.empty()) c.AddPaths(clip, ClipperLib::ptClip, true);
    ClipperLib::Paths out;
    EXPECT_TRUE(c.Execute(type, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero));
    return out;
}

// A star-shaped polygon of random radii around a centre, counter-clockwise.
Polygon Blob(std::mt19937& rng, LONG cx, LONG cy, LONG r)
{
    std::uniform_int_distribution<int> points(12, 60);
    std::uniform_real_distribution<double> wobble(0.6, 1.0);
    const int n = points(rng);
    Polygon p;
    for (int i = 0; i < n; ++i) {
        // The angle only grows and each vertex sits on its own ray from the centre, so the outline
        // does not cross itself. Even with 60 points and the smallest radius used, 25000,
        // neighbours are over 1500 units apart, far above the distance at which the kernel drops a
        // vertex.
        const double a = 2 * M_PI * i / n;
        const double rr = r * wobble(rng);
        p.push_back(POINT{cx + static_cast<LONG>(std::lround(rr * std::cos(a))),
                          cy + static_cast<LONG>(std::lround(rr * std::sin(a)))});
    }
    return p;
}

void ExpectAlike(const Measure& kernel, const Measure& oracle)
{
    // An empty oracle result would make the tolerance below zero and the comparison hollow. A
    // failure here leaves only this helper, not the calling test.
    ASSERT_GT(oracle.area, 0.0);
    EXPECT_NEAR(kernel.area, oracle.area, oracle.area * 0.001);
    EXPECT_EQ(kernel.outers, oracle.outers);
}

class Oracle : public SelectionTest, public ::testing::WithParamInterface<int> {
protected:
    // Random overlapping curves on the base layer, selected; their polygons.
    std::vector<Polygon> Scatter(std::mt19937& rng, int n, LONG spread, LONG radius)
    {
        std::uniform_int_distribution<LONG> at(0, spread);
        std::vector<Polygon> polygons;
        for (int i = 0; i < n; ++i) {
            // The offset of 100000 keeps every coordinate positive, as no radius here is above
            // 60000. The same polygon goes to the document and to the returned list, so index i
            // means the same shape in both.
            polygons.push_back(Blob(rng, 100000 + at(rng), 100000 + at(rng), radius));
            tagOBJECTDATA o = Curve({polygons.back()});
            // ASSERT_EQ needs a function returning void, so a failure here is recorded and the
            // loop goes on.
            EXPECT_EQ(sel->AddObject(&o), S_OK);
        }
        return polygons;
    }
};

TEST_P(Oracle, WeldMatchesTheUnion)
{
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    // The parameter is both the seed and the source of the count, which runs from 3 to 7 polygons.
    const std::vector<Polygon> polygons = Scatter(rng, 3 + GetParam() % 5, 120000, 50000);
    ClipperLib::Paths all;
    for (const Polygon& p : polygons) all.push_back(PathOf(p));
    ExpectUndoable([&] { return Operate(doc, sel, SHAPEOP_WELD, FALSE); });
    // The weld gives one object even if some blobs lie apart; their outlines are then separate
    // outers within the same curve.
    ASSERT_EQ(Count(1, 0), 1);
    ExpectAlike(EvenOdd(CurveLines(At(1, 0, 0).pObject)), MeasurePaths(Clip(all, {}, ClipperLib::ctUnion)));
}

TEST_P(Oracle, IntersectMatchesTheIntersection)
{
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    // Close together, so that all of them share a part.
    const std::vector<Polygon> polygons = Scatter(rng, 2 + GetParam() % 4, 20000, 60000);
    // The common part is narrowed one polygon at a time. Passing all the others as one clip set
    // would unite them first and give the part shared with any of them, not with all.
    ClipperLib::Paths common{PathOf(polygons[0])};
    for (size_t i = 1; i < polygons.size(); ++i)
        common = Clip(common, {PathOf(polygons[i])}, ClipperLib::ctIntersection);
    ExpectUndoable([&] { return Operate(doc, sel, SHAPEOP_INTERSECT, FALSE); });
    ASSERT_EQ(Count(1, 0), 1);
    ExpectAlike(EvenOdd(CurveLines(At(1, 0, 0).pObject)), MeasurePaths(common));
}

TEST_P(Oracle, TrimMatchesTheDifferencePerSource)
{
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    // The cutters first, smaller than the sources.
    const std::vector<Polygon> cutters = Scatter(rng, 1 + GetParam() % 3, 120000, 25000);
    tagMORTRANSPORTHEADER** packs = nullptr;
    int count = 0;
    // Taken while only the cutters are selected, before the sources are scattered and selected in
    // their turn.
    ASSERT_EQ(sel->GetDataPacks(&packs, &count, OBJREC_OUTLINE, FALSE), S_OK);
    sel->ClearAll();
    const std::vector<Polygon> sources = Scatter(rng, 2 + GetParam() % 4, 120000, 50000);
    ClipperLib::Paths cutting;
    for (const Polygon& p : cutters) cutting.push_back(PathOf(p));
    ExpectUndoable([&] { return Operate(doc, sel, SHAPEOP_TRIM, FALSE, packs, count); });
    sel->FreeDataPacks(packs, count);
    // The cutters were created first and are not touched, so they keep the lowest indexes and the
    // trimmed sources follow from here on.
    const int base = static_cast<int>(cutters.size());
    ASSERT_EQ(Count(1, 0), base + static_cast<int>(sources.size()));
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(i);
        // Each source is cut by all cutters together and compared by itself, so a result in the
        // wrong order or cut by too few packs shows up under its own index.
        ExpectAlike(EvenOdd(CurveLines(At(1, 0, base + static_cast<int>(i)).pObject)),
                    MeasurePaths(Clip({PathOf(sources[i])}, cutting, ClipperLib::ctDifference)));
    }
}

// The end of the range is excluded, so each test runs with the parameters 1 to 12.
INSTANTIATE_TEST_SUITE_P(Random, Oracle, ::testing::Range(1, 13));

#endif // KMF_HAVE_CLIPPER

} // namespace
} // namespace seltest
