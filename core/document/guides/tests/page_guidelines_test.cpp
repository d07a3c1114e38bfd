// The page guidelines on a real document: the cursor sees only unbounded
// guidelines, deletion through the cursor keeps it walking, changes send
// their tool events with the page and node and mark the document modified.
#include "doc_links.h"
#include "kmf/document/doc_page.h"
#include "real_documents.h"
#include "kmf/document/guideline.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/interfaces/page_guidelines.h"
#include "null_interfaces.h"
#include "object_host.h"
#include "kmf/internal/document/link_installers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Drives the page guidelines through their interface and compares what the cursor returns, what
// the page's list holds and which events arrive. SetUp installs the neighbour parts and the
// guideline links before it makes the document, then asks the document for its guidelines. The
// host stores every event in g_sent and the modified callback counts in g_modified; both are
// cleared at the end of SetUp, so a test sees only its own changes. TearDown releases in the
// opposite order and takes the installed tables out again.
struct Sent {
    int code;
    tagMORGUIDEEVENT record;
};
std::vector<Sent> g_sent;
// The callback captures nothing and the host is a global object, so both record into globals.
int g_modified = 0;

class RecordingHost final : public KmfNullToolHost {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // Success needs no AddRef here, because the counts below are fixed.
        if (iid == IID_IUnknown || iid == IID_IMorToolHost) {
            *out = static_cast<IMorToolHost*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The host is static, so its count never moves and Release never reports zero.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SendEvent(IUnknown*, int event, void* data) override
    {
        // The record is copied because the sender's lies on its stack and is gone after the call.
        // An event without data leaves it all zero.
        Sent sent{event, {}};
        if (data) sent.record = *static_cast<const tagMORGUIDEEVENT*>(data);
        g_sent.push_back(sent);
        return S_OK;
    }
};
RecordingHost g_host;

class PageGuidelinesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Only the two entries this document needs are filled; the rest stay null.
        KMFDOCNEIGHBOURS parts{};
        parts.cbSize = sizeof parts;
        parts.CreateToolHostPart = [](IUnknown*, IUnknown** inner) -> HRESULT {
            *inner = &g_host;
            return S_OK;
        };
        parts.ReleaseToolHostTools = [](IUnknown*) {};
        kmf::InstallDocNeighbours(&parts);
        // The events reach the host on the calling thread.
        test_docs::InstallDirectToolSend();
        kmf::guides::InstallGuideLinks();

        doc = test_docs::NewDocument(2, TRUE);
        ASSERT_NE(doc, nullptr);
        IUnknown* unknown = nullptr;
        ASSERT_EQ(doc->GetPageGuidelines(&unknown), S_OK);
        ASSERT_EQ(unknown->QueryInterface(IID_IMorPageGuidelines, reinterpret_cast<void**>(&guides)), S_OK);
        unknown->Release();
        model = test_docs::ModelOf(doc);
        // Only calls that set the mark are counted, not those that clear it.
        doc->SetModifiedCallback([](int modified, int) { g_modified += modified ? 1 : 0; }, 0);
        // Drops whatever making the document sent or marked.
        g_sent.clear();
        g_modified = 0;
    }
    void TearDown() override
    {
        // The guidelines hold the document without a reference, so they go first. The null tests
        // cover a SetUp that stopped at a failed assertion.
        if (guides) guides->Release();
        if (doc) {
            // Zero proves that nothing still holds the document, the guidelines included.
            EXPECT_EQ(doc->Release(), 0u);
        }
        kmf::InstallDocLinks(nullptr);
        kmf::InstallDocNeighbours(nullptr);
        KmfInstallNeighbourServices(nullptr);
    }
    // Goes to the list directly, past the interface, so that tests can also see the bounded lines
    // the cursor hides.
    CGuidelineList* List(int page) { return PageOf(model->GetPage(page))->GetGuidelines(); }
    // What Next gives from the start, as (horizontal, position) pairs.
    std::vector<std::pair<int, int>> Listed(tagMORGUIDECURSOR* cursor)
    {
        std::vector<std::pair<int, int>> out;
        EXPECT_EQ(guides->Reset(cursor), S_OK);
        // The walk leaves the cursor at its end; a caller that goes on with Next must Reset first.
        int h = -1, p = -1;
        while (guides->Next(cursor, nullptr, &h, &p) == S_OK) out.emplace_back(h, p);
        return out;
    }

    IMorDocument* doc = nullptr;
    IMorPageGuidelines* guides = nullptr;
    CKWDoc* model = nullptr;
};

TEST_F(PageGuidelinesTest, OpenPageTakesAbsoluteIndexesAndRefusesOthers)
{
    // A document made with 2 opens the three indexes 0, 1 and 2; 3 is the first one past the end.
    const struct {
        int page;
        HRESULT expected;
    } cases[] = {{0, S_OK}, {1, S_OK}, {2, S_OK}, {3, E_INVALIDARG}, {-1, E_INVALIDARG}, {1000, E_INVALIDARG}};
    for (const auto& c : cases) {
        // A non-null start value shows that a refused OpenPage clears the output itself.
        tagMORGUIDECURSOR* cursor = reinterpret_cast<tagMORGUIDECURSOR*>(1);
        EXPECT_EQ(guides->OpenPage(c.page, &cursor), c.expected) << c.page;
        if (c.expected == S_OK) {
            ASSERT_NE(cursor, nullptr);
            EXPECT_EQ(guides->ClosePage(cursor), S_OK);
        } else {
            EXPECT_EQ(cursor, nullptr) << c.page;
        }
    }
    EXPECT_EQ(guides->OpenPage(1, nullptr), E_INVALIDARG);
}

TEST_F(PageGuidelinesTest, MarginLinesAreNeitherListedNorFound)
{
    // Page 0 starts with at least four lines and its first one is bounded, which the rest of this
    // test builds on.
    ASSERT_GE(List(0)->GetCount(), 4u);
    CStdNode* margin = List(0)->GetFirst();
    ASSERT_TRUE(List(0)->GuidelineOf(margin)->IsBounded());
    tagMORGUIDELINE first{};
    List(0)->GuidelineOf(margin)->GetParams(&first);

    tagMORGUIDECURSOR* cursor = nullptr;
    ASSERT_EQ(guides->OpenPage(0, &cursor), S_OK);
    // Only margin lines: nothing to give, outputs untouched.
    CStdNode* node = reinterpret_cast<CStdNode*>(7);
    int h = 5, p = 5;
    EXPECT_EQ(guides->Next(cursor, &node, &h, &p), S_FALSE);
    EXPECT_EQ(node, reinterpret_cast<CStdNode*>(7));
    EXPECT_EQ(h, 5);
    POINT onMargin{first.nPosition, first.nPosition};
    // Even a huge range finds nothing. Unlike Next, Find clears the node, so the 7 left from above
    // becomes null.
    EXPECT_EQ(guides->Find(cursor, &onMargin, 1000000, &node), S_FALSE);
    EXPECT_EQ(node, nullptr);

    CStdNode* added = nullptr;
    ASSERT_EQ(guides->Add(cursor, 0, 1234, &added), S_OK);
    // Needed because the S_FALSE above left the cursor at the end, and Add does not move it.
    EXPECT_EQ(guides->Reset(cursor), S_OK);
    EXPECT_EQ(guides->Next(cursor, &node, &h, &p), S_OK);
    EXPECT_EQ(node, added);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(p, 1234);
    // All outputs may be null, and the one unbounded line has already been given.
    EXPECT_EQ(guides->Next(cursor, nullptr, nullptr, nullptr), S_FALSE);
    // On the margin line and 66 from the new one: the new one.
    POINT near{1300, first.nPosition};
    EXPECT_EQ(guides->Find(cursor, &near, 100, &node), S_OK);
    EXPECT_EQ(node, added);
    // Out of range of the added one: nothing, the margin line still unseen.
    POINT far{1234 + 501, 0};
    // The point is 501 away with a range of 500, so it misses by one.
    EXPECT_EQ(guides->Find(cursor, &far, 500, &node), S_FALSE);
    EXPECT_EQ(guides->ClosePage(cursor), S_OK);
}

TEST_F(PageGuidelinesTest, AddAndDeleteSendTheSameRecordAndMarkModifiedEachTime)
{
    tagMORGUIDECURSOR* cursor = nullptr;
    ASSERT_EQ(guides->OpenPage(2, &cursor), S_OK);
    CStdNode* node = nullptr;
    ASSERT_EQ(guides->Add(cursor, 1, 500, &node), S_OK);
    ASSERT_NE(node, nullptr);
    // Page 2 began empty, and the new line went to the opened page only.
    EXPECT_EQ(List(2)->GetCount(), 1u);
    EXPECT_EQ(List(1)->GetCount(), 0u);
    ASSERT_EQ(guides->Delete(cursor, node), S_OK);
    EXPECT_EQ(List(2)->GetCount(), 0u);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].code, GUIDEEVENT_ADDED);
    EXPECT_EQ(g_sent[1].code, GUIDEEVENT_DELETED);
    for (const Sent& s : g_sent) {
        EXPECT_EQ(s.record.cbSize, sizeof(tagMORGUIDEEVENT));
        EXPECT_EQ(s.record.nPage, 2);
        // After the deletion this pointer may only be compared, not followed.
        EXPECT_EQ(s.record.pNode, node);
    }
    EXPECT_EQ(g_modified, 2);
    EXPECT_EQ(guides->ClosePage(cursor), S_OK);
}

TEST_F(PageGuidelinesTest, DeletingTheNodeAboutToBeReturnedMovesTheCursorOn)
{
    tagMORGUIDECURSOR* cursor = nullptr;
    ASSERT_EQ(guides->OpenPage(1, &cursor), S_OK);
    CStdNode* nodes[3] = {};
    // Gives vertical 100, horizontal 200 and vertical 300, in list order.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(guides->Add(cursor, i % 2, 100 * (i + 1), &nodes[i]), S_OK);
    ASSERT_EQ(guides->Reset(cursor), S_OK);
    CStdNode* got = nullptr;
    ASSERT_EQ(guides->Next(cursor, &got, nullptr, nullptr), S_OK);
    EXPECT_EQ(got, nodes[0]);
    // The cursor already stands on nodes[1], so Delete has to move it to nodes[2].
    ASSERT_EQ(guides->Delete(cursor, nodes[1]), S_OK);
    ASSERT_EQ(guides->Next(cursor, &got, nullptr, nullptr), S_OK);
    EXPECT_EQ(got, nodes[2]);
    EXPECT_EQ(guides->Next(cursor, &got, nullptr, nullptr), S_FALSE);

    // The page setup's "delete all": delete what Next gives until it ends.
    ASSERT_EQ(guides->Reset(cursor), S_OK);
    while (guides->Next(cursor, &got, nullptr, nullptr) == S_OK) ASSERT_EQ(guides->Delete(cursor, got), S_OK);
    // Next had stepped past each node before returning it, so no deletion hit the cursor's place.
    EXPECT_EQ(List(1)->GetCount(), 0u);
    EXPECT_EQ(guides->ClosePage(cursor), S_OK);
}

TEST_F(PageGuidelinesTest, SetChangesFlagAndPositionAndClearsTheEndsOfABoundedLine)
{
    tagMORGUIDECURSOR* cursor = nullptr;
    ASSERT_EQ(guides->OpenPage(0, &cursor), S_OK);
    // Next never gives this line, but Set accepts it, since it checks only the owner.
    CStdNode* margin = List(0)->GetFirst();
    const bool wasHorizontal = List(0)->GuidelineOf(margin)->IsHorizontal();
    // Turning the direction round makes sure that the flag really changes.
    ASSERT_EQ(guides->Set(cursor, margin, wasHorizontal ? 0 : 1, 777), S_OK);
    tagMORGUIDELINE after{};
    List(0)->GuidelineOf(margin)->GetParams(&after);
    // An exact comparison: the bounded bit is kept and no other bit is left over.
    EXPECT_EQ(after.dwFlags, GUIDELINE_BOUNDED | (wasHorizontal ? 0u : GUIDELINE_HORIZONTAL));
    EXPECT_EQ(after.nPosition, 777);
    EXPECT_EQ(after.nStart, -1);
    EXPECT_EQ(after.nEnd, -1);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].code, GUIDEEVENT_CHANGING);
    EXPECT_EQ(g_sent[1].code, GUIDEEVENT_CHANGED);
    EXPECT_EQ(g_sent[1].record.pNode, margin);
    // Two events but one mark, as Set marks the document once at its end.
    EXPECT_EQ(g_modified, 1);

    CStdNode* line = nullptr;
    ASSERT_EQ(guides->Add(cursor, 0, 10, &line), S_OK);
    // Negative positions are taken as they are.
    ASSERT_EQ(guides->Set(cursor, line, 1, -20), S_OK);
    int h = -1, p = 0;
    ASSERT_EQ(guides->Get(cursor, line, &h, &p), S_OK);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(p, -20);
    EXPECT_FALSE(List(0)->GuidelineOf(line)->IsBounded());
    // The margin line changed above is still bounded, so only the added line is listed.
    EXPECT_EQ(Listed(cursor), (std::vector<std::pair<int, int>>{{1, -20}}));

    // A node of another page is not this cursor's: refused, nothing sent.
    tagMORGUIDECURSOR* other = nullptr;
    ASSERT_EQ(guides->OpenPage(1, &other), S_OK);
    // Removes the events of the earlier changes, so that the empty check covers just the two
    // refused calls.
    g_sent.clear();
    EXPECT_EQ(guides->Set(other, line, 0, 1), E_INVALIDARG);
    EXPECT_EQ(guides->Delete(other, line), E_INVALIDARG);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(guides->ClosePage(other), S_OK);
    EXPECT_EQ(guides->ClosePage(cursor), S_OK);
}

} // namespace
