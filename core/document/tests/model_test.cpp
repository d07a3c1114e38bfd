// The document model without its document object: pages and their master
// layers, the object walk with its filters over group brackets, hit test,
// page bounds, the modified state and the margin guidelines.
#include "kmf/document/doc_page.h"
#include "kmf/document/guideline.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/runtime/kdbe.h"
#include "object_holder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A node object of a given type with a frame; it hits inside its frame.
class TestNode final : public CAbsObject {
public:
    TestNode(int type, RECT frame, std::string name) : m_type(type), m_frame(frame), m_name(std::move(name)) {}
    int GetType() override { return m_type; }
    // The frame's four edges count as inside, so a frame from 50 to 200 is hit at both 50 and 200.
    // The code 7 is written on a hit alone, so a caller that finds it knows the answer came from
    // this method.
    BOOL HitTest(const POINT* p, int, DWORD, int* where) override
    {
        const bool hit = p->x >= m_frame.left && p->x <= m_frame.right && p->y >= m_frame.top && p->y <= m_frame.bottom;
        if (hit && where) *where = 7;
        return hit ? TRUE : FALSE;
    }
    void GetBounds(IMorStyleTable*, RECT* rect, DWORD mode) override
    {
        // A group end has the frame {0, 0, 0, 0}; uniting it would pull left and top to 0, so it
        // leaves the rectangle as it was.
        if (m_type == OBJTYPE_GROUP_END) return;
        // A rectangle of four zeros counts as empty even when uniting, so the first object
        // replaces it: {0, 0, 0, 0} with {300, 300, 400, 400} gives the latter and not {0, 0, 400,
        // 400}.
        const bool zero = !rect->left && !rect->top && !rect->right && !rect->bottom;
        if (!(mode & BOUNDS_UNITE) || zero) {
            *rect = m_frame;
            return;
        }
        rect->left = std::min(rect->left, m_frame.left);
        rect->top = std::min(rect->top, m_frame.top);
        rect->right = std::max(rect->right, m_frame.right);
        rect->bottom = std::max(rect->bottom, m_frame.bottom);
    }
    BOOL NeedsRasterOutput(RECT*, IMorStyleTable*) override { return FALSE; }
    // The object's own address serves as a non-null mark of selection, which WALK_SELECTED_ONLY
    // looks for.
    void Select(bool on) { m_pSelection = on ? this : nullptr; }
    const std::string& Name() const { return m_name; }

private:
    int m_type;
    RECT m_frame;
    std::string m_name;
};

CStdNode* AddLayer(CKWDoc& doc, CStdNode* page, const char* name, DWORD flags)
{
    CDocLayer* layer = new CDocLayer;
    EXPECT_TRUE(layer->Init());
    layer->SetName(CKString(name));
    layer->SetFlags(flags);
    CStdNode* node = KDBECreateNode(layer, 0);
    CStdServer* layers = PageOf(page)->GetLayerServer();
    // Attaching behind the last layer makes call order the stacking order: a layer added later
    // lies above the earlier ones, and the walk comes to it first.
    layers->Attach(node, layers->GetLast());
    (void)doc;
    return node;
}

// The pointer returned is borrowed from the document; a test that wants the object after its
// removal must take a reference itself. Later calls stack higher, and the node comes back through
// the optional last argument.
TestNode* Add(CKWDoc& doc, CStdNode* layer, int type, RECT frame, const char* name, CStdNode** node = nullptr)
{
    auto* object = new TestNode(type, frame, name);
    CStdNode* made = doc.AddObject(nullptr, layer, object, nullptr, 0);
    EXPECT_NE(made, nullptr);
    if (node) *node = made;
    return object;
}

// The cast holds because the tests put no objects but TestNode into their documents. Returning 0
// lets the walk go on, and context must point to a vector of strings.
int Collect(CKWDoc*, CAbsObject* object, DWORD, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(static_cast<TestNode*>(object)->Name());
    return 0;
}

std::vector<std::string> Walk(CKWDoc& doc, CStdNode* page, DWORD flags)
{
    std::vector<std::string> seen;
    // S_FALSE is the result of a walk that ran to its end without the callback stopping it.
    EXPECT_EQ(doc.WalkObjects(page, flags, &Collect, &seen, nullptr, nullptr), S_FALSE);
    return seen;
}

// Without ordinary pages the master still answers as number 0 and as the last page, while the
// first page is null. Numbers on either side of the valid range give null.
TEST(DocumentModel, PageQueriesOfAModelWithOnlyTheMasterPage)
{
    CKWDoc* doc = new CKWDoc(nullptr, 0, 0);
    EXPECT_EQ(doc->GetPageCount(), 0);
    EXPECT_EQ(doc->GetFirstPage(), nullptr);
    EXPECT_EQ(doc->GetLastPage(), doc->GetMasterPage());
    EXPECT_EQ(doc->GetPage(0), doc->GetMasterPage());
    EXPECT_EQ(doc->GetPage(1), nullptr);
    EXPECT_EQ(doc->GetPage(-1), nullptr);
    doc->Release();
}

// The master is number 0 and the pages count from 1. Stepping is not symmetric: the master's next
// page is page 1, but page 1 has no previous page, so a backward loop ends before the master.
TEST(DocumentModel, PageNeighboursAndNumbers)
{
    CKWDoc* doc = new CKWDoc(nullptr, 3, 0);
    CStdNode* master = doc->GetMasterPage();
    CStdNode* first = doc->GetPage(1);
    CStdNode* last = doc->GetPage(3);
    EXPECT_EQ(doc->GetPageCount(), 3);
    EXPECT_EQ(doc->GetPrevPage(first), nullptr);
    EXPECT_EQ(doc->GetPrevPage(master), nullptr);
    EXPECT_EQ(doc->GetNextPage(master), first);
    EXPECT_EQ(doc->GetNextPage(last), nullptr);
    EXPECT_EQ(doc->GetPrevPage(last), doc->GetPage(2));
    EXPECT_EQ(doc->GetPageNum(last), 3);
    EXPECT_EQ(doc->GetPageNum(nullptr), -1);
    doc->Release();
}

// Name and flags of the master's layers are copied in order. The tag 42 comes out as -1, the
// rectangle is left behind, and the four guidelines stay with the master.
TEST(DocumentModel, ANewPageCopiesTheMasterLayersOnly)
{
    CKWDoc* doc = new CKWDoc(nullptr, 0, 1);
    CStdNode* master = doc->GetMasterPage();
    CStdNode* a = AddLayer(*doc, master, "A", DOCLAYER_VISIBLE | DOCLAYER_LOCKED);
    AddLayer(*doc, master, "B", DOCLAYER_PRINTABLE);
    LayerOf(a)->SetTag(42);
    Add(*doc, a, OBJTYPE_RECTANGLE, RECT{0, 0, 10, 10}, "r");

    CStdNode* page = doc->AddPage(nullptr, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(doc->GetPageNum(page), 1);
    CStdServer* layers = PageOf(page)->GetLayerServer();
    ASSERT_EQ(KDBEGetCount(layers), 2u);
    CDocLayer* first = LayerOf(KDBEGetFirstNode(layers));
    CDocLayer* second = LayerOf(KDBEGetLastNode(layers));
    EXPECT_TRUE(first->GetName() == "A");
    EXPECT_EQ(first->GetFlags(), DOCLAYER_VISIBLE | DOCLAYER_LOCKED);
    EXPECT_EQ(first->GetTag(), -1);
    EXPECT_EQ(KDBEGetCount(first->GetObjectServer()), 0u);
    EXPECT_TRUE(second->GetName() == "B");
    EXPECT_EQ(second->GetFlags(), DOCLAYER_PRINTABLE);
    EXPECT_EQ(KDBEGetCount(PageOf(page)->GetGuidelines()), 0u);
    EXPECT_EQ(KDBEGetCount(PageOf(master)->GetGuidelines()), 4u);

    // With after set and no reference the page goes in front of the master.
    CStdNode* head = doc->AddPage(nullptr, 1);
    // Numbers follow position: the page put in front takes 0 and pushes the master to 1.
    EXPECT_EQ(doc->GetPageNum(head), 0);
    EXPECT_EQ(doc->GetPageNum(master), 1);
    doc->Release();
}

TEST(DocumentModel, MarginGuidelinesRunFiveMillimetresInsideThePage)
{
    CKWDoc* doc = new CKWDoc(nullptr, 1, 1);
    const RECT page = doc->GetPageRect();
    CGuidelineList* guides = PageOf(doc->GetMasterPage())->GetGuidelines();
    // The expected guidelines run round the page in one direction: top from l to r, right from t
    // to b, bottom from r to l, left from b to t. The last two therefore have their start beyond
    // their end, and a comparison that sorted the ends would miss a change of direction.
    const LONG l = page.left + 5000, t = page.top + 5000, r = page.right - 5000, b = page.bottom - 5000;
    const tagMORGUIDELINE expected[4] = {
        {GUIDELINE_HORIZONTAL | GUIDELINE_BOUNDED, t, l, r},
        {GUIDELINE_BOUNDED, r, t, b},
        {GUIDELINE_HORIZONTAL | GUIDELINE_BOUNDED, b, r, l},
        {GUIDELINE_BOUNDED, l, b, t},
    };
    int i = 0;
    for (CStdNode* node = KDBEGetFirstNode(guides); node; node = KDBEGetNextNode(node), ++i) {
        // This stops the test before a fifth guideline would read past the array; the count after
        // the loop catches too few.
        ASSERT_LT(i, 4);
        tagMORGUIDELINE got{};
        guides->GuidelineOf(node)->GetParams(&got);
        EXPECT_EQ(got.dwFlags, expected[i].dwFlags) << i;
        EXPECT_EQ(got.nPosition, expected[i].nPosition) << i;
        EXPECT_EQ(got.nStart, expected[i].nStart) << i;
        EXPECT_EQ(got.nEnd, expected[i].nEnd) << i;
    }
    EXPECT_EQ(i, 4);
    EXPECT_EQ(KDBEGetCount(PageOf(doc->GetPage(1))->GetGuidelines()), 0u);
    doc->Release();
}

// [rectangle, group start, ellipse, group end], bottom first, and a nested
// group on a second layer: [start1, start2, curve, end2, star, end1].
class WalkTest : public testing::Test {
protected:
    void SetUp() override
    {
        doc = new CKWDoc(nullptr, 1, 0);
        page = doc->GetPage(1);
        layer = AddLayer(*doc, page, "L0", DOCLAYER_VISIBLE | DOCLAYER_PRINTABLE);
        rect = Add(*doc, layer, OBJTYPE_RECTANGLE, RECT{0, 0, 100, 100}, "rect");
        CStdNode* start = nullptr;
        CStdNode* end = nullptr;
        Add(*doc, layer, OBJTYPE_GROUP, RECT{50, 50, 200, 200}, "group", &start);
        ellipse = Add(*doc, layer, OBJTYPE_ELLIPSE, RECT{50, 50, 200, 200}, "ellipse");
        Add(*doc, layer, OBJTYPE_GROUP_END, RECT{0, 0, 0, 0}, "end", &end);
        // A group is a flat run of objects between two brackets, so its structure lies in links:
        // the start knows its end, the members know their start, and the end's link back is set by
        // a call of its own.
        kmf::doc::NodeObject(start)->SetGroupEnd(end);
        kmf::doc::SetGroupMemberParents(start, start);
        kmf::doc::NodeObject(end)->SetGroupLink(start);

        upper = AddLayer(*doc, page, "L1", DOCLAYER_VISIBLE | DOCLAYER_PRINTABLE);
        CStdNode *s1, *s2, *e1, *e2, *curve;
        Add(*doc, upper, OBJTYPE_GROUP, RECT{300, 300, 400, 400}, "outer", &s1);
        Add(*doc, upper, OBJTYPE_GROUP, RECT{300, 300, 350, 350}, "inner", &s2);
        Add(*doc, upper, OBJTYPE_CURVE, RECT{300, 300, 350, 350}, "curve", &curve);
        Add(*doc, upper, OBJTYPE_GROUP_END, RECT{}, "end2", &e2);
        star = Add(*doc, upper, OBJTYPE_STAR, RECT{360, 360, 400, 400}, "star");
        Add(*doc, upper, OBJTYPE_GROUP_END, RECT{}, "end1", &e1);
        kmf::doc::NodeObject(s1)->SetGroupEnd(e1);
        kmf::doc::NodeObject(s2)->SetGroupEnd(e2);
        // The outer group is linked before the inner one. Afterwards the curve must point to the
        // inner start, and the inner start to the outer.
        kmf::doc::SetGroupMemberParents(s1, s1);
        kmf::doc::SetGroupMemberParents(s2, s2);
        kmf::doc::NodeObject(e1)->SetGroupLink(s1);
        kmf::doc::NodeObject(e2)->SetGroupLink(s2);
        outer = s1;
        inner = s2;
        curveNode = curve;
    }
    void TearDown() override { doc->Release(); }

    CKWDoc* doc = nullptr;
    CStdNode* page = nullptr;
    CStdNode* layer = nullptr;
    CStdNode* upper = nullptr;
    CStdNode* outer = nullptr;
    CStdNode* inner = nullptr;
    CStdNode* curveNode = nullptr;
    TestNode* rect = nullptr;
    TestNode* ellipse = nullptr;
    TestNode* star = nullptr;
};

// The walk runs from top to bottom, the last layer and the last object first. With the top-level
// bit a group shows as its start alone; without it the starts are left out and the members and
// ends appear.
TEST_F(WalkTest, OrderAndFilterBits)
{
    struct Case {
        DWORD flags;
        std::vector<std::string> seen;
    } cases[] = {
        {WALK_TOP_LEVEL, {"outer", "group", "rect"}},
        {0, {"end1", "star", "end2", "curve", "end", "ellipse", "rect"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Walk(*doc, page, c.flags), c.seen) << c.flags;

    rect->SetState(ABSOBJ_LOCKED);
    EXPECT_EQ(Walk(*doc, page, WALK_TOP_LEVEL | WALK_SKIP_LOCKED), (std::vector<std::string>{"outer", "group"}));
    // The lock is taken off again, because the later cases expect the rectangle in their results.
    rect->SetState(0);
    ellipse->Select(true);
    star->Select(true);
    EXPECT_EQ(Walk(*doc, page, WALK_SELECTED_ONLY), (std::vector<std::string>{"star", "ellipse"}));
    // SetFlags replaces the whole set, so the upper layer loses its printable bit along with
    // gaining the lock. That is why the last walk, which skips non-printing layers, leaves out
    // "outer".
    LayerOf(upper)->SetFlags(DOCLAYER_VISIBLE | DOCLAYER_LOCKED);
    EXPECT_EQ(Walk(*doc, page, WALK_TOP_LEVEL | WALK_SKIP_LOCKED_LAYERS), (std::vector<std::string>{"group", "rect"}));
    // This layer is now printable but hidden: the walk without hidden layers drops it, and the
    // walk without non-printing layers still reports it.
    LayerOf(layer)->SetFlags(DOCLAYER_PRINTABLE);
    EXPECT_EQ(Walk(*doc, page, WALK_TOP_LEVEL | WALK_SKIP_HIDDEN_LAYERS), (std::vector<std::string>{"outer"}));
    EXPECT_EQ(Walk(*doc, page, WALK_TOP_LEVEL | WALK_SKIP_NONPRINTING), (std::vector<std::string>{"group", "rect"}));
}

TEST_F(WalkTest, GroupLinksAndMemberWalkOfNestedGroups)
{
    EXPECT_EQ(kmf::doc::GetParentGroupNode(curveNode), inner);
    EXPECT_EQ(kmf::doc::GetTopGroupNode(curveNode), outer);
    EXPECT_FALSE(kmf::doc::IsInTopLevelGroup(curveNode));
    EXPECT_TRUE(kmf::doc::IsInTopLevelGroup(inner));
    std::vector<std::string> members;
    // Stepping from member to member passes over a nested group's contents: the result is the
    // inner start and the star, without the curve or the end brackets.
    for (CStdNode* n = kmf::doc::GetFirstGroupMember(outer); n; n = kmf::doc::GetNextGroupMember(n))
        members.push_back(static_cast<TestNode*>(kmf::doc::NodeObject(n))->Name());
    EXPECT_EQ(members, (std::vector<std::string>{"inner", "star"}));
    EXPECT_EQ(doc->CountTopLevelObjects(1), 3);
}

// Clearing reaches the direct members alone. The curve keeps its link to the inner group, which
// stays whole, and the outer end still points to its start.
TEST_F(WalkTest, ClearingAGroupsLinksLeavesTheNestedMembersAndTheEndLinked)
{
    CStdNode* end = kmf::doc::NodeObject(outer)->GetGroupEnd();
    kmf::doc::ClearGroupMemberParents(outer);
    EXPECT_EQ(kmf::doc::NodeObject(inner)->GetGroupLink(), nullptr);
    EXPECT_EQ(star->GetGroupLink(), nullptr);
    EXPECT_EQ(kmf::doc::NodeObject(curveNode)->GetGroupLink(), inner);
    EXPECT_EQ(kmf::doc::NodeObject(end)->GetGroupLink(), outer);
}

TEST_F(WalkTest, ContinuingRefusalsAndNothingFound)
{
    CStdNode* l = layer;
    CStdNode* o = curveNode;
    // Collect gets a null context here and would write through it, so these refusals have to come
    // before the first callback.
    EXPECT_EQ(doc->WalkObjects(page, WALK_CONTINUE | WALK_MASTER_FIRST, &Collect, nullptr, &l, &o), E_INVALIDARG);
    CStdNode* none = nullptr;
    EXPECT_EQ(doc->WalkObjects(page, WALK_CONTINUE, &Collect, nullptr, &l, &none), E_INVALIDARG);
    EXPECT_EQ(doc->WalkObjects(nullptr, 0, &Collect, nullptr, nullptr, nullptr), E_INVALIDARG);
    std::vector<std::string> seen;
    // The layer must be the one that holds the object to continue from. The walk resumes below the
    // curve, passes the two group starts, goes on with the lower layer and at the end sets both
    // positions to null.
    l = upper;
    o = curveNode;
    EXPECT_EQ(doc->WalkObjects(page, WALK_CONTINUE, &Collect, &seen, &l, &o), S_FALSE);
    // Group starts are passed over without the top-level bit.
    EXPECT_EQ(seen, (std::vector<std::string>{"end", "ellipse", "rect"}));
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(o, nullptr);
}

TEST_F(WalkTest, HitTestFindsTheTopmostAndPageBoundsUniteTopLevelObjects)
{
    CStdNode* hitLayer = nullptr;
    int code = 0;
    // The point (60, 60) lies in the frames of the rectangle, the group start and the ellipse. The
    // answer is the topmost member and not the bracket of its group.
    const POINT inBoth{60, 60};
    CStdNode* hit = doc->HitTest(&inBoth, page, 0, &hitLayer, &code, 1, nullptr);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(kmf::doc::NodeObject(hit), ellipse);
    EXPECT_EQ(hitLayer, layer);
    EXPECT_EQ(code, 7);
    const POINT outside{1000, 1000};
    EXPECT_EQ(doc->HitTest(&outside, page, 0, &hitLayer, &code, 1, nullptr), nullptr);
    EXPECT_EQ(hitLayer, nullptr);

    // The frames 0 to 100, 50 to 200 and 300 to 400 unite to 0 to 400 on both axes. The three
    // results agree because TestNode::GetBounds looks at no mode bit but the uniting one.
    RECT b1{1, 1, 1, 1}, b2{}, b3{};
    EXPECT_EQ(doc->GetPageObjectsBounds(page, 0, &b2, &b1, &b3), 1);
    for (const RECT& r : {b1, b2, b3}) {
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, 400);
        EXPECT_EQ(r.bottom, 400);
    }
    RECT empty{5, 5, 5, 5};
    EXPECT_EQ(doc->GetPageObjectsBounds(doc->GetMasterPage(), 0, &empty, nullptr, nullptr), 0);
    // The four fields joined by OR give 0 only if each is 0, so the fives must have been
    // overwritten although the page holds no objects.
    EXPECT_EQ(empty.left | empty.top | empty.right | empty.bottom, 0);
    EXPECT_EQ(doc->GetPageObjectsBounds(doc->GetMasterPage(), 0, nullptr, nullptr, nullptr), 0);
}

TEST(DocumentModel, ModifiedStateAndCallback)
{
    CKWDoc* doc = new CKWDoc(nullptr, 1, 0);
    // The callback is a plain function pointer, so the lambda cannot capture and the list has to
    // be static; clearing it keeps a repeated run apart from the last.
    static std::vector<std::pair<int, int>> calls;
    calls.clear();
    doc->SetModifiedCallback([](int modified, int context) { calls.emplace_back(modified, context); }, 9);
    EXPECT_EQ(doc->IsDirty(1), 1);
    EXPECT_EQ(doc->IsDirty(0), 0);
    doc->SetDirty(1);
    doc->SetDirty(1);
    doc->SetDirty(0);
    EXPECT_EQ(doc->IsDirty(1), 0);
    // The callback comes once for each SetDirty, also when the state stays the same, and carries
    // the 9 it was installed with.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 9}, {1, 9}, {0, 9}}));
    doc->Release();
}

TEST(DocumentModel, RemoveObjectHandsBackItsReference)
{
    CKWDoc* doc = new CKWDoc(nullptr, 1, 0);
    CStdNode* layer = AddLayer(*doc, doc->GetPage(1), "L", DOCLAYER_VISIBLE);
    CStdNode* node = nullptr;
    TestNode* object = Add(*doc, layer, OBJTYPE_RECTANGLE, RECT{0, 0, 1, 1}, "r", &node);
    // With this reference the object has two holders, the document and the test. RemoveObject
    // passes the document's on to the caller, so releasing it must leave 1.
    object->AddRef();
    CObjBase* back = doc->RemoveObject(node, nullptr, nullptr);
    EXPECT_EQ(back, object);
    EXPECT_EQ(KDBEGetCount(LayerOf(layer)->GetObjectServer()), 0u);
    EXPECT_EQ(back->Release(), 1u); // ours is left
    object->Release();
    doc->Release();
}

} // namespace
