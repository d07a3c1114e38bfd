// Transformations and copies: a matrix on the selection, perspective and
// cleared transformations, and copies made through the document's data
// transfer, duplicated, stepped and spread along a curve.
#include "testbed.h"

#include "kmf/geometry/matrix2d.h"
#include "kmf/interfaces/transform.h"
#include "kmf/records/object_kinds.h"
#include "kmf/internal/geometry/transform_path.h"
#include "style_test_util.h"

#include <vector>

namespace seltest {
namespace {

// The casts drop fractions, so Move(10.7, 0) shifts by 10. The inverse matrix is required by the
// call and thrown away.
tagTRANSFORMMATRIX2D Move(double dx, double dy)
{
    tagTRANSFORMMATRIX2D there{}, back{};
    mtMakeOffsetMatrix(&there, &back, static_cast<LONG>(dx), static_cast<LONG>(dy));
    return there;
}

// Steps of one fixed move each, as a caller hands them in.
class Steps final : public IMorTransformPath {
public:
    Steps(int count, double dx, double dy) : m_count(count), m_dx(dx), m_dy(dy) {}
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so the counts are dummies and Release must not delete
    // it.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Hands out a new transform per call, always the same single move and not a running total; the
    // caller adds them up. After m_count calls it answers S_FALSE with a null pointer until Reset.
    STDMETHODIMP Next(IMorTransform** out) override
    {
        *out = nullptr;
        if (m_done == m_count) return S_FALSE;
        ++m_done;
        IMorTransform* t = nullptr;
        if (FAILED(mtCreateTransform(&t, nullptr)) || !t) return E_FAIL;
        t->Translate(m_dx, m_dy);
        *out = t;
        return S_OK;
    }
    STDMETHODIMP Reset() override
    {
        m_done = 0;
        return S_OK;
    }
    // Gives the total number of steps, not how many are left.
    STDMETHODIMP GetCount(int* count) override
    {
        *count = m_count;
        return S_OK;
    }

private:
    int m_count, m_done = 0;
    double m_dx, m_dy;
};

// Positions of the nodes of a type in a layer, in list order.
std::vector<int> OfType(SelectionTest& t, int type, int page = 1, int layer = 0)
{
    // Counts every node in the list, members inside brackets included. It goes through the
    // fixture's public helpers because At and Count are protected.
    std::vector<int> out;
    for (int i = 0; i < t.CountOf(page, layer); ++i)
        if (t.AtOf(page, layer, i).pObject->GetType() == type) out.push_back(i);
    return out;
}

// Uses the bare bench rather than the scene, so each test's first object is node 0 of the base
// layer and positions can be written as plain numbers.
class Transforms : public SelectionTest {
protected:
    // An object's record with its style ids left out, and the records of
    // the styles they name: equal for a copy, whose styles are its own.
    std::string Portable(CAbsObject* node)
    {
        Record r = DataOf(node);
        const tagMORTRANSPORTHEADER* h = r.head();
        std::string out;
        for (DWORD i = 0; i < h->nRefs; ++i) {
            // A reference into the local copy of the record, so the write below blanks the id
            // there and not in the document.
            LONG& id = r.at<LONG>(h->dwRefIds + 4 * i);
            if (id >= 0) {
                IMorStyle* style = style_test::Style(styles, id);
                EXPECT_NE(style, nullptr);
                if (style) {
                    out += style_test::PackOf(style).str();
                    style->Release();
                }
            }
            // Two objects whose styles have different ids but equal contents now give the same
            // text, since the contents were appended to out.
            id = -1;
        }
        // The size is passed because the record holds zero bytes, which would otherwise end the
        // string early.
        return std::string(reinterpret_cast<const char*>(r.data()), r.size) + out;
    }
};

// With nothing selected the commands answer S_FALSE. A null matrix or corner gives E_INVALIDARG,
// tested while an object is selected so that the empty case cannot hide it.
TEST_F(Transforms, TransformChecksItsMatrixAndTheSelection)
{
    const tagTRANSFORMMATRIX2D m = Move(10, 0);
    EXPECT_EQ(sel->Transform(&m), S_FALSE);
    tagOBJECTDATA a = Rect(0, 0, 100, 100);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    EXPECT_EQ(sel->Transform(nullptr), E_INVALIDARG);
    const POINT p{0, 0};
    EXPECT_EQ(sel->Perspective(&p, &p, &p, nullptr, &p, &p, &p, &p), E_INVALIDARG);
    sel->ClearAll();
    // All eight corners are the same point, which describes no usable frame, yet the empty
    // selection decides the answer.
    EXPECT_EQ(sel->Perspective(&p, &p, &p, &p, &p, &p, &p, &p), S_FALSE);
    EXPECT_EQ(sel->ClearTransformations(), S_FALSE);
    EXPECT_EQ(sel->ApplyParameters(0, 0, 0, 0, 0), S_FALSE);
    EXPECT_EQ(sel->Duplicate(nullptr), S_FALSE);
    Steps none(1, 0, 0);
    EXPECT_EQ(sel->MultipleCopy(&none), S_FALSE);
    EXPECT_EQ(sel->MultipleCopyOnCurve(3, 0, 0), S_FALSE);
}

// Only the group's start is selected, but both members must move with it, while the unselected
// rectangle stays.
TEST_F(Transforms, TransformMovesTheTopLevelObjectsAndTheGroupsMembers)
{
    tagOBJECTDATA a = Rect(0, 0, 100, 100);
    tagOBJECTDATA m1, m2;
    tagOBJECTDATA group = Bracket(OBJREC_GROUP, [&] {
        m1 = Rect(200, 0, 300, 100);
        m2 = Rect(400, 0, 500, 100);
    });
    tagOBJECTDATA other = Rect(600, 0, 700, 100);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    const tagTRANSFORMMATRIX2D m = Move(15, 25);
    // ExpectUndoable ends with a redo, so the bounds read below are those of the redone document.
    // The values in info, change and selected were taken right after the command itself.
    ExpectUndoable([&] { return sel->Transform(&m); });
    EXPECT_EQ(Edges(BoundsOf(a)), "15,25,115,125");
    EXPECT_EQ(Edges(BoundsOf(m1)), "215,25,315,125");
    EXPECT_EQ(Edges(BoundsOf(m2)), "415,25,515,125");
    EXPECT_EQ(Edges(BoundsOf(other)), "600,0,700,100");
    // The union of all that moved: left and top come from a, the right edge 515 from m2.
    EXPECT_EQ(Edges(info.rcBounds), "15,25,515,125");
    EXPECT_EQ(change, SELCHANGE_TRANSFORM);
}

TEST_F(Transforms, PerspectiveAndClearingAreEachOneStep)
{
    tagOBJECTDATA a = Rect(0, 0, 100, 100);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    const POINT s0{0, 0}, s1{100, 0}, s2{100, 100}, s3{0, 100};
    // The square becomes a trapezoid, 200 wide along y = 0 and 100 wide along y = 100.
    const POINT d0{0, 0}, d1{200, 0}, d2{150, 100}, d3{50, 100};
    ExpectUndoable([&] { return sel->Perspective(&s0, &s1, &s2, &s3, &d0, &d1, &d2, &d3); });
    EXPECT_EQ(change, SELCHANGE_PERSPECTIVE);
    EXPECT_NE(Edges(BoundsOf(a)), "0,0,100,100");
    // The distorted frame goes back to a rectangle of its reference aspect.
    Reselect({a});
    ExpectUndoable([&] { return sel->ClearTransformations(); });
    EXPECT_EQ(change, SELCHANGE_CLEAR_TRANSFORMS);
    // Only the proportion is checked. The source was 100 by 100, so width and height must be equal
    // again, whatever the size.
    const RECT r = BoundsOf(a);
    EXPECT_EQ(r.right - r.left, r.bottom - r.top);
}

TEST_F(Transforms, DuplicateWithoutAMatrixPutsTheCopiesOnTop)
{
    tagOBJECTDATA a = Rect(0, 0, 100, 100);
    tagOBJECTDATA b = Curve({Box(200, 0, 300, 100)});
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    ExpectUndoable([&] { return sel->Duplicate(nullptr); });
    ASSERT_EQ(Count(1, 0), 4);
    EXPECT_EQ(IndexOf(a), 0);
    EXPECT_EQ(IndexOf(b), 1);
    // Copies have styles of their own, so the raw records may differ in their ids; Portable
    // compares what the styles contain.
    EXPECT_EQ(Portable(At(1, 0, 2).pObject), Portable(a.pObject));
    EXPECT_EQ(Portable(At(1, 0, 3).pObject), Portable(b.pObject));
    EXPECT_EQ(selected, "0.2 0.3");
    EXPECT_EQ(change, SELCHANGE_DUPLICATE);
}

TEST_F(Transforms, DuplicateWithAMoveLeavesTheSourcesInPlace)
{
    tagOBJECTDATA a = Rect(0, 0, 100, 100);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    const tagTRANSFORMMATRIX2D m = Move(50, 70);
    ExpectUndoable([&] { return sel->Duplicate(&m); });
    ASSERT_EQ(Count(1, 0), 2);
    EXPECT_EQ(Edges(BoundsOf(a)), "0,0,100,100");
    // The source's edges 0,0,100,100 plus the move of 50 and 70.
    EXPECT_EQ(Edges(BoundsOf(At(1, 0, 1))), "50,70,150,170");
    EXPECT_EQ(selected, "0.1");
}

// The source takes nodes 0 to 3 (start, two members, end), so the copy is 4 to 7. Its links must
// name the new start at 4; a link still pointing to node 0 would tie the copy to the source.
TEST_F(Transforms, ACopiedGroupStaysAGroup)
{
    tagOBJECTDATA m1, m2;
    tagOBJECTDATA group = Bracket(OBJREC_GROUP, [&] {
        m1 = Rect(0, 0, 100, 100);
        m2 = Curve({Box(200, 0, 300, 100)});
    });
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    ExpectUndoable([&] { return sel->Duplicate(nullptr); });
    ASSERT_EQ(Count(1, 0), 8);
    tagOBJECTDATA start = At(1, 0, 4);
    EXPECT_EQ(start.pObject->GetType(), OBJTYPE_GROUP);
    EXPECT_EQ(At(1, 0, 5).pObject->GetGroupLink(), start.pObjectNode);
    EXPECT_EQ(At(1, 0, 6).pObject->GetGroupLink(), start.pObjectNode);
    tagOBJECTDATA end = At(1, 0, 7);
    EXPECT_EQ(end.pObject->GetType(), OBJTYPE_GROUP_END);
    EXPECT_EQ(end.pObject->GetGroupLink(), start.pObjectNode);
    EXPECT_EQ(start.pObject->GetGroupEnd(), end.pObjectNode);
    EXPECT_EQ(Portable(At(1, 0, 5).pObject), Portable(m1.pObject));
    EXPECT_EQ(Portable(At(1, 0, 6).pObject), Portable(m2.pObject));
    EXPECT_EQ(info.nTop, 1);
    EXPECT_EQ(info.nGroups, 1);
    // The start, both members and the end each count, although only one object is at the top
    // level.
    EXPECT_EQ(info.nCount, 4);
}

TEST_F(Transforms, CopiesGoToTheLayerOfTheirSource)
{
    const int upper = AddLayer("upper");
    tagOBJECTDATA a = Rect(0, 0, 100, 100);
    tagOBJECTDATA b = Rect(0, 0, 100, 100, 1, upper);
    tagOBJECTDATA c = Rect(300, 0, 400, 100, 1, upper);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    ASSERT_EQ(sel->AddObject(&b), S_OK);
    ASSERT_EQ(sel->AddObject(&c), S_OK);
    ExpectUndoable([&] { return sel->Duplicate(nullptr); });
    EXPECT_EQ(Count(1, 0), 2);
    EXPECT_EQ(Count(1, upper), 4);
    // The base layer had one node, so its copy is at 1. The upper layer had two, so its copies are
    // at 2 and 3, in the order of their sources.
    EXPECT_EQ(selected, "0.1 " + std::to_string(upper) + ".2 " + std::to_string(upper) + ".3");
}

// Each step is the same move of 10, so copies at 10, 20 and 30 show that the command applies a
// step on top of the previous ones.
TEST_F(Transforms, ThreeStepsOfTenGiveCopiesAtTenTwentyAndThirty)
{
    tagOBJECTDATA a = Rect(0, 0, 100, 100);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    Steps steps(3, 10, 0);
    ExpectUndoable([&] { return sel->MultipleCopy(&steps); });
    ASSERT_EQ(Count(1, 0), 4);
    EXPECT_EQ(Edges(BoundsOf(a)), "0,0,100,100");
    EXPECT_EQ(Edges(BoundsOf(At(1, 0, 1))), "10,0,110,100");
    EXPECT_EQ(Edges(BoundsOf(At(1, 0, 2))), "20,0,120,100");
    EXPECT_EQ(Edges(BoundsOf(At(1, 0, 3))), "30,0,130,100");
    // The last step's copies are the selection.
    EXPECT_EQ(selected, "0.3");
    EXPECT_EQ(change, SELCHANGE_MULTIPLE_COPY);
}

// The line is node 0 and the rectangle node 1, so four copies follow at 2 to 5 and the layer ends
// up with five rectangles.
TEST_F(Transforms, CopiesOnACurveNeverCopyTheCurve)
{
    tagOBJECTDATA path = Add(LineRecord({0, 0}, {1000, 0}));
    tagOBJECTDATA a = Rect(-50, -50, 50, 50);
    ASSERT_EQ(sel->AddObject(&path), S_OK);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    const Record line = DataOf(path.pObject);
    ExpectUndoable([&] { return sel->MultipleCopyOnCurve(4, 0, 0); });
    EXPECT_EQ(OfType(*this, OBJTYPE_CURVE), std::vector<int>{0});
    // Compares the raw record, style ids included, because the line itself must stay untouched.
    EXPECT_EQ(DataOf(path.pObject).words, line.words);
    EXPECT_EQ(OfType(*this, OBJTYPE_RECTANGLE).size(), 5u);
    EXPECT_FALSE(path.pObject->GetSelection());
    for (void* at = sel->GetFirst(); at; at = sel->GetNext(at, FALSE)) {
        tagOBJECTDATA item{};
        ASSERT_EQ(sel->GetItemData(at, &item), S_OK);
        EXPECT_NE(item.pObjectNode, path.pObjectNode);
        EXPECT_EQ(item.pObject->GetType(), OBJTYPE_RECTANGLE);
    }
    // The copies walk along the line.
    LONG last = BoundsOf(a).left;
    // Starts at 2 to skip the line and the source. Equal positions are allowed between neighbours,
    // and the check after the loop makes sure the last copy did move. The top stays at -50 because
    // the line runs along y = 0 and the rectangle is centred on it.
    for (int i = 2; i < Count(1, 0); ++i) {
        const RECT r = BoundsOf(At(1, 0, i));
        EXPECT_GE(r.left, last);
        EXPECT_EQ(r.top, -50);
        last = r.left;
    }
    EXPECT_GT(last, BoundsOf(a).left);
}

// The group takes the place the line had in the test above, but its record holds no curve. The
// command must answer S_FALSE, whose value is 1, and the equal dumps show that no copy was left
// behind.
TEST_F(Transforms, CopiesOnAnObjectWithoutCurveDataAnswerOne)
{
    tagOBJECTDATA group = Bracket(OBJREC_GROUP, [&] { Rect(0, 0, 10, 10); });
    tagOBJECTDATA a = Rect(0, 0, 100, 100);
    ASSERT_EQ(sel->AddObject(&group), S_OK);
    ASSERT_EQ(sel->AddObject(&a), S_OK);
    const std::string before = Dump();
    EXPECT_EQ(sel->MultipleCopyOnCurve(3, 0, 0), S_FALSE);
    EXPECT_EQ(Dump(), before);
}

} // namespace
} // namespace seltest
