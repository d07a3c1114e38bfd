// The document object through its interfaces: identity, the model's
// creation, the page operations and their refusals, statistics, the views
// manager's nesting of hold-offs, and the teardown with an open tracking
// block. The views' list and the undo history are fakes installed through
// the same seams the real ones use.
#include "doc_links.h"
#include "kmf/document/doc_page.h"
#include "docobject/doc_unknown.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/library.h"
#include "null_interfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives one document object per test through its document and views interfaces and checks what
// comes back and what reaches the fakes. The fakes' callbacks capture nothing, so what they share
// with the tests lives at file scope: the views to walk, the paint server's reference count and
// the log of teardown events. The fixture installs the callbacks before it creates the document
// and removes them after the last release, because letting a model go still calls into them.
std::vector<std::string> g_log;

// Records the commands and redraws it is sent. Release only counts down and never deletes, so a
// test can keep views on the stack and check at the end that refs is back at 0.
class FakeView final : public KmfNullView {
public:
    explicit FakeView(int page) : m_page(page) {}
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
    STDMETHODIMP Command(int code, void*) override
    {
        commands.push_back(code);
        return S_OK;
    }
    STDMETHODIMP GetCurrentPage(int* page) override
    {
        *page = m_page;
        return S_OK;
    }
    STDMETHODIMP DrawDocument(const RECT* rect) override
    {
        // A null rectangle is kept as four -1s, so such a call still leaves an entry and can be
        // told from one that named an area.
        drawn.push_back(rect ? *rect : RECT{-1, -1, -1, -1});
        return S_OK;
    }
    std::vector<int> commands;
    std::vector<RECT> drawn;
    int refs = 0;

private:
    int m_page;
};

std::vector<FakeView*> g_views;
int g_serverRefs = 0;
// An opaque handle: the address of g_views is merely a convenient non-null value. The callbacks
// ignore it and nothing here looks inside it.
CPaintServer* const kServer = reinterpret_cast<CPaintServer*>(&g_views);

KMFDOCNEIGHBOURS FakeNeighbours()
{
    KMFDOCNEIGHBOURS n{};
    n.cbSize = sizeof n;
    n.PaintServerCreate = [](CKWDoc*) {
        // Sets the count rather than raising it, so a new model starts from 1 whatever an earlier
        // test left behind.
        g_serverRefs = 1;
        return kServer;
    };
    n.PaintServerAddRef = [](CPaintServer*) { ++g_serverRefs; };
    n.PaintServerRelease = [](CPaintServer*) { --g_serverRefs; };
    // A position is a one-based index dressed as a pointer, which keeps null free to mean the end.
    // With two views the walk goes 1, 2, and then 3 exceeds the size and gives null.
    n.PaintServerFirstView = [](CPaintServer*) -> void* {
        return g_views.empty() ? nullptr : reinterpret_cast<void*>(1);
    };
    n.PaintServerNextView = [](CPaintServer*, void* at) -> void* {
        const size_t next = reinterpret_cast<size_t>(at) + 1;
        return next <= g_views.size() ? reinterpret_cast<void*>(next) : nullptr;
    };
    n.PaintServerViewAt = [](CPaintServer*, void* at) -> IMorView* {
        FakeView* view = g_views[reinterpret_cast<size_t>(at) - 1];
        // The caller receives a reference of its own and has to release it; the views' final refs
        // checks rely on this balance.
        view->AddRef();
        return view;
    };
    return n;
}

// An undo manager that only says when its history is closed.
class FakeUndo final : public IMorUndoManager {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The object is static, so reaching 0 destroys nothing; the log entry marks when the
        // document let go of it.
        if (--refs == 0) g_log.push_back("undo released");
        return static_cast<ULONG>(refs);
    }
    STDMETHODIMP Undo() override { return E_NOTIMPL; }
    STDMETHODIMP Redo() override { return E_NOTIMPL; }
    STDMETHODIMP Revert(int) override { return E_NOTIMPL; }
    STDMETHODIMP GetUndoName(char**) override { return E_NOTIMPL; }
    STDMETHODIMP GetRedoName(char**) override { return E_NOTIMPL; }
    STDMETHODIMP Flush(int) override { return E_NOTIMPL; }
    STDMETHODIMP StartTracking(const char*) override { return E_NOTIMPL; }
    STDMETHODIMP StopTracking() override { return E_NOTIMPL; }
    // Always reports an open tracking block, so the teardown test closes a document in the middle
    // of one.
    STDMETHODIMP_(int) IsTracking() override { return 1; }
    STDMETHODIMP AddRecord(IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP DisableTracking() override { return E_NOTIMPL; }
    STDMETHODIMP EnableTracking() override { return E_NOTIMPL; }
    STDMETHODIMP SetLimit(unsigned) override { return E_NOTIMPL; }
    int refs = 0;
};
FakeUndo g_undo;

class DocumentObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        g_views.clear();
        const KMFDOCNEIGHBOURS n = FakeNeighbours();
        kmf::InstallDocNeighbours(&n);
        // Create's pointer carries no counted reference: the two queries below take the only ones,
        // so made is never released.
        IUnknown* made = CDocUnknown::Create();
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc)), S_OK);
        ASSERT_EQ(doc->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views)), S_OK);
    }
    void TearDown() override
    {
        // Views goes first so that the document's release is the last one; its answer of 0 exposes
        // any reference a test leaked.
        if (views) views->Release();
        if (doc) {
            EXPECT_EQ(doc->Release(), 0u);
        }
        kmf::InstallDocNeighbours(nullptr);
        kmf::InstallDocLinks(nullptr);
    }
    IMorDocument* doc = nullptr;
    IMorDocumentViews* views = nullptr;
};

TEST_F(DocumentObjectTest, IdentityAndTheInterfacesItAnswers)
{
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    ASSERT_EQ(doc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(views->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
    // COM identity: asking for IUnknown must give the same pointer whichever interface is asked.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Release(), 3u); // doc, views, b
    b->Release();
    for (const IID* refused : {&IID_IMorVirtualLayers, &IID_IMorUndoManager, &IID_IMorStyleTable}) {
        // Starts non-null, so the null check below proves that the refusal itself cleared it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(doc->QueryInterface(*refused, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
}

TEST_F(DocumentObjectTest, OperationsBeforeTheModelAnswerUnexpected)
{
    // The count is not an HRESULT, so a missing model shows as -1 here and as E_UNEXPECTED in the
    // calls below.
    EXPECT_EQ(doc->GetPageCount(), -1);
    EXPECT_EQ(doc->AddPage(0), E_UNEXPECTED);
    EXPECT_EQ(doc->SetModified(TRUE), E_UNEXPECTED);
    RECT r;
    EXPECT_EQ(doc->GetPageRect(&r), E_UNEXPECTED);
    EXPECT_EQ(views->RedrawAll(), E_UNEXPECTED);
    EXPECT_EQ(views->CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr), E_UNEXPECTED);
}

// The model behind any interface of the document object, with no
// reference taken or left; nothing for other objects.
TEST_F(DocumentObjectTest, TheModelBehindAnyOfItsInterfacesWithoutAReference)
{
    EXPECT_EQ(KmfGetKWDocFromIUnknownNR(doc), nullptr) << "no model yet";
    ASSERT_EQ(doc->CreateModel(1, TRUE, FALSE, nullptr, nullptr), S_OK);
    CKWDoc* model = CDocUnknown::From(doc)->Model();
    ASSERT_NE(model, nullptr);
    // AddRef's answer is the way to read the count: with doc and views holding one each it gives
    // 3. The same number after the lookups shows that they kept no reference.
    const ULONG before = doc->AddRef();
    doc->Release();
    EXPECT_EQ(KmfGetKWDocFromIUnknownNR(doc), model);
    EXPECT_EQ(KmfGetKWDocFromIUnknownNR(views), model);
    EXPECT_EQ(doc->AddRef(), before);
    doc->Release();
    FakeView foreign(1);
    EXPECT_EQ(KmfGetKWDocFromIUnknownNR(&foreign), nullptr);
    EXPECT_EQ(KmfGetKWDocFromIUnknownNR(nullptr), nullptr);
}

TEST_F(DocumentObjectTest, StandardModelAndPageRefusals)
{
    ASSERT_EQ(doc->CreateModel(1, TRUE, TRUE, nullptr, nullptr), S_OK);
    EXPECT_EQ(doc->CreateModel(1, TRUE, TRUE, nullptr, nullptr), E_UNEXPECTED);
    EXPECT_EQ(doc->GetPageCount(), 1);
    RECT page{};
    ASSERT_EQ(doc->GetPageRect(&page), S_OK);
    EXPECT_EQ(page.left, 2016320);
    EXPECT_EQ(page.top, 1351500);
    EXPECT_EQ(page.right, 2226320);
    EXPECT_EQ(page.bottom, 1648500);
    CKWDoc* model = CDocUnknown::From(doc)->Model();
    // Page 0 exists beside the single page that GetPageCount reports, and has a base layer of its
    // own.
    for (int index : {0, 1}) {
        CStdServer* layers = PageOf(model->GetPage(index))->GetLayerServer();
        ASSERT_EQ(KDBEGetCount(layers), 1u) << index;
        CDocLayer* base = LayerOf(KDBEGetFirstNode(layers));
        EXPECT_TRUE(base->GetName() == "@#!BASE_LAYER");
        EXPECT_EQ(base->GetFlags(), DOCLAYER_VISIBLE | DOCLAYER_PRINTABLE);
    }

    struct Case {
        int index;
        // E_FAIL is for pages that exist but must stay, page 0 and the last remaining page;
        // E_INVALIDARG is for indexes that name no page.
        HRESULT result;
    } refusals[] = {{0, E_FAIL}, {1, E_FAIL}, {2, E_INVALIDARG}, {-1, E_INVALIDARG}};
    for (const Case& c : refusals) EXPECT_EQ(doc->DeletePage(c.index), c.result) << c.index;
    tagMORDETACHEDPAGE* block = reinterpret_cast<tagMORDETACHEDPAGE*>(1);
    EXPECT_EQ(doc->DetachPage(1, &block), E_FAIL);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(doc->GetPageCount(), 1);

    tagMORDOCSTATISTICS stats{};
    stats.cbSize = 56;
    // A marker: a refused size must leave the caller's block untouched, so 77 has to survive the
    // first call.
    stats.nPages = 77;
    EXPECT_EQ(doc->GetStatistics(&stats), E_INVALIDARG);
    EXPECT_EQ(stats.nPages, 77u);
    stats.cbSize = kDocStatisticsSize;
    ASSERT_EQ(doc->GetStatistics(&stats), S_OK);
    EXPECT_EQ(stats.nPages, 1u);
    // One, although pages 0 and 1 each hold a base layer: page 0 is left out here just as it is in
    // nPages.
    EXPECT_EQ(stats.nLayers, 1u);
    EXPECT_EQ(stats.nTypeSlots, 11u);
    for (DWORD n : stats.nObjects) EXPECT_EQ(n, 0u);
}

TEST_F(DocumentObjectTest, DetachRestoreAndDeleteOfPages)
{
    ASSERT_EQ(doc->CreateModel(2, TRUE, FALSE, nullptr, nullptr), S_OK);
    CKWDoc* model = CDocUnknown::From(doc)->Model();
    CStdNode* second = model->GetPage(2);
    tagMORDETACHEDPAGE* block = nullptr;
    ASSERT_EQ(doc->DetachPage(2, &block), S_OK);
    EXPECT_EQ(doc->GetPageCount(), 1);
    EXPECT_EQ(doc->RestorePage(block), S_OK);
    // The same node and not a copy, so pointers to the page stay good across detach and restore.
    EXPECT_EQ(model->GetPage(2), second);
    // The new page lands ahead of second and pushes it from 2 to 3; deleting page 2 then brings it
    // back to 2.
    EXPECT_EQ(doc->AddPage(1), S_OK);
    EXPECT_EQ(doc->GetPageCount(), 3);
    EXPECT_EQ(doc->DeletePage(2), S_OK);
    EXPECT_EQ(model->GetPage(2), second);
    EXPECT_EQ(doc->FreeDetachedPage(nullptr), E_INVALIDARG);

    tagMORPAGERECORD record{};
    record.head.cbSize = sizeof record;
    record.head.dwKind = DOCREC_PAGE;
    record.head.nRecordId = -1;
    record.zoom.dwFlags = ZOOMSTATE_VALID;
    record.zoom.rcView = RECT{1, 2, 3, 4};
    int index = 5;
    // Index -1 puts the new page in front of page 0, so 0 replaces the 5 in index and the count
    // goes from 2 to 3.
    ASSERT_EQ(doc->InsertPageFromRecord(-1, &index, &record.head), S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(PageOf(model->GetPage(0))->GetZoomState().rcView.bottom, 4);
    record.head.cbSize = 40; // shorter than a page record
    EXPECT_EQ(doc->InsertPageFromRecord(1, nullptr, &record.head), E_INVALIDARG);
    EXPECT_EQ(doc->GetPageCount(), 3);
}

TEST_F(DocumentObjectTest, HoldOffsNestAndNeverGoBelowZero)
{
    ASSERT_EQ(doc->CreateModel(1, FALSE, FALSE, nullptr, nullptr), S_OK);
    FakeView first(1), second(2);
    g_views = {&first, &second};
    // The depth runs 1, 2, 1, 0, and only the steps from 0 to 1 and from 1 to 0 reach the views.
    for (int code : {VIEWCMD_HANDS_OFF, VIEWCMD_HANDS_OFF, VIEWCMD_RESTORE, VIEWCMD_RESTORE})
        views->CommandAllViews(nullptr, code, nullptr);
    EXPECT_EQ(first.commands, (std::vector<int>{VIEWCMD_HANDS_OFF, VIEWCMD_RESTORE}));
    first.commands.clear();
    second.commands.clear();
    // An unpaired restore must not swallow the next hold-off.
    views->CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr);
    // The depth stayed at 0 after the stray restore, so this call makes it 1 and is sent. Had it
    // dropped to -1, this would only bring it to 0 and the views would hear nothing.
    views->CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr);
    // The first argument names the view to leave out, so only first gets this command.
    views->CommandAllViews(&second, VIEWCMD_TEXT_AS_CURVES, nullptr);
    views->CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr);
    EXPECT_EQ(first.commands, (std::vector<int>{VIEWCMD_HANDS_OFF, VIEWCMD_TEXT_AS_CURVES, VIEWCMD_RESTORE}));
    EXPECT_EQ(second.commands, (std::vector<int>{VIEWCMD_HANDS_OFF, VIEWCMD_RESTORE}));

    // Right and bottom lie before left and top; the view must receive it put in order, as 0,0 -
    // 100,100. Only second shows page 2, so first draws nothing.
    const RECT reversed{100, 100, 0, 0};
    EXPECT_EQ(views->RedrawRect(2, &reversed, 0), S_OK);
    EXPECT_TRUE(first.drawn.empty());
    ASSERT_EQ(second.drawn.size(), 1u);
    EXPECT_EQ(second.drawn[0].left, 0);
    EXPECT_EQ(second.drawn[0].right, 100);
    EXPECT_EQ(second.drawn[0].bottom, 100);

    void* position = nullptr;
    IMorView* view = nullptr;
    ASSERT_EQ(views->GetFirstView(&position, &view), S_OK);
    view->Release();
    ASSERT_EQ(views->GetNextView(&position, &view), S_OK);
    view->Release();
    // The end of the walk is S_FALSE, with both the position and the view set to null.
    EXPECT_EQ(views->GetNextView(&position, &view), S_FALSE);
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(first.refs, 0);
    EXPECT_EQ(second.refs, 0);
    // The views are locals of this test and are gone by the time TearDown releases the document,
    // so the list must not still point at them.
    g_views.clear();
}

TEST_F(DocumentObjectTest, TeardownClosesTheHistoryBeforeTheModelGoes)
{
    KMFDOCLINKS links{};
    links.cbSize = sizeof links;
    links.CreateUndoManager = [](IMorDocument*, IMorUndoManager** out) {
        g_undo.AddRef();
        *out = &g_undo;
        return S_OK;
    };
    links.UndoCloseHistory = [](IMorUndoManager*) {
        // The server's count stands in for the model's life: it is above 0 as long as the model
        // holds its reference.
        g_log.push_back(g_serverRefs > 0 ? "history closed, model alive" : "history closed late");
    };
    kmf::InstallDocLinks(&links);
    IUnknown* made = CDocUnknown::Create();
    // Create gave no reference, so this one holds the object across the query. The count goes 1,
    // 2, 1, and other is left as the only owner.
    made->AddRef();
    IMorDocument* other = nullptr;
    ASSERT_EQ(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&other)), S_OK);
    made->Release();
    ASSERT_EQ(other->CreateModel(1, FALSE, FALSE, nullptr, nullptr), S_OK);
    EXPECT_EQ(KmfDocGetFirst(), made);
    EXPECT_EQ(other->Release(), 0u);
    EXPECT_EQ(g_log, (std::vector<std::string>{"history closed, model alive", "undo released"}));
    EXPECT_EQ(g_serverRefs, 0);
    // Compares addresses only: the object is gone by now and must have left the head of the
    // document list.
    EXPECT_NE(KmfDocGetFirst(), made);
}

} // namespace
