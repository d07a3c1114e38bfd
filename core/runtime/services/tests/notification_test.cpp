/*
 * Checks the notification service: its callback list, the routing of codes to a document and its
 * views, and the creation and opening of documents. The service reaches its document through kEnv,
 * whose functions hand out the FakeDocument that g_doc points to. The fakes and the callbacks
 * write to one shared log, so a single comparison checks who was called and in which order.
 * Failures are set in the fake's fields before a call, and its counters then show whether
 * references, import jobs and undo switches were all balanced.
 */
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer_adapter.h"
#include "kmf/records/import_job.h"

#include "notification_service.h"
#include "null_interfaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by the document, its views and the callbacks; tests clear it before each part they
// compare.
std::vector<std::string> g_log;

// A document with views, data exchange and layers whose steps can fail.
class FakeDocument;

// The document's view manager, a separate object so that its notifications
// can be told from the document's.
struct FakeViews final : KmfNullDocumentViews {
    explicit FakeViews(FakeDocument* owner) : owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Counted on the owner, so a view manager reference that is not given back shows up in the
    // document's refs.
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP SetRedrawQuality(int) override { return S_OK; }
    STDMETHODIMP Notify(int code, void*) override
    {
        g_log.push_back("views " + std::to_string(code));
        return S_OK;
    }
    FakeDocument* owner;
};

// Stands for the document and for its data transfer and layers at once, with one reference count
// for all. The fail fields choose the result of a step, the other fields record what the service
// passed.
class FakeDocument final : public KmfNullDocument, public KmfDataTransferAdapter, public KmfNullVirtualLayers {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        *out = nullptr;
        if (riid == IID_IUnknown || riid == IID_IMorDocument)
            *out = static_cast<IMorDocument*>(this);
        else if (riid == IID_IMorDocumentViews)
            *out = &views;
        else if (riid == IID_IMorDataTransfer)
            *out = static_cast<IMorDataTransfer*>(this);
        else
            return E_NOINTERFACE;
        ++refs;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    // Never deletes: the object belongs to the test, which reads the counters after the last
    // release.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }

    STDMETHODIMP CreateModel(ULONG pages, BOOL baseLayer, BOOL margins, const CLSID* unit, const SIZE* size) override
    {
        // Recorded before the result is returned, so a failing call is seen too. Unit and size are
        // kept as plain numbers and never followed, which lets tests pass values such as 7 and 8
        // for the pointers.
        init = {static_cast<int>(pages), baseLayer, margins, static_cast<int>(reinterpret_cast<LONG_PTR>(unit)),
                static_cast<int>(reinterpret_cast<LONG_PTR>(size))};
        return failInit;
    }
    STDMETHODIMP Activate() override { return S_OK; }
    STDMETHODIMP Deactivate() override { return S_OK; }
    STDMETHODIMP GetUIManager(IMorUIManager**) override { return E_NOTIMPL; }
    STDMETHODIMP GetSelection(IMorSelection**) override { return E_NOTIMPL; }
    STDMETHODIMP GetVirtualLayers(IMorVirtualLayers** out) override
    {
        *out = nullptr;
        if (FAILED(failLayers)) return failLayers;
        *out = this;
        ++refs;
        return S_OK;
    }
    STDMETHODIMP OnNotify(int code, void*) override
    {
        g_log.push_back("document " + std::to_string(code));
        return S_OK;
    }

    STDMETHODIMP OpenImportFile(const void*, const char* path, IUnknown*, tagMorImportJob* job, DWORD flags) override
    {
        openedPath = path;
        openFlags = flags;
        // A failed open starts no job, so the service has nothing to close.
        if (FAILED(failOpen)) return failOpen;
        job->stateWord = stateWord;
        ++openJobs;
        return S_OK;
    }
    STDMETHODIMP RunImport(tagMorImportJob* job, IUnknown* receiver, IMorView* view, const int* codes,
                           const LONG_PTR* values, int count) override
    {
        EXPECT_EQ(receiver, nullptr);
        EXPECT_EQ(count, 0);
        // Taken from the job, not from the fake's own field, to show what the service changed
        // between opening and running.
        runState = job->stateWord;
        runArgs = {static_cast<int>(reinterpret_cast<LONG_PTR>(view)),
                   static_cast<int>(reinterpret_cast<LONG_PTR>(codes)),
                   static_cast<int>(reinterpret_cast<LONG_PTR>(values))};
        // Running ends the job even when it fails. A CloseImport after that would take openJobs to
        // -1, and a job neither run nor closed would leave it at 1.
        --openJobs;
        return failRun;
    }
    STDMETHODIMP CloseImport(tagMorImportJob*) override
    {
        --openJobs;
        return S_OK;
    }

    STDMETHODIMP GetActiveLayer(int*) override { return E_NOTIMPL; }
    STDMETHODIMP LayerParams(BOOL, int, const int*, LONG_PTR*, int) override { return E_NOTIMPL; }
    STDMETHODIMP SetActiveLayer(int layer) override
    {
        activeLayer = layer;
        return failSetLayer;
    }

    FakeViews views{this};
    int refs = 0;
    int undoOff = 0;
    int palettes = 0;
    std::vector<int> init;
    HRESULT failInit = S_OK;
    HRESULT failOpen = S_OK;
    HRESULT failRun = S_OK;
    HRESULT failLayers = S_OK;
    HRESULT failSetLayer = S_OK;
    DWORD stateWord = 0;
    DWORD runState = 0;
    std::vector<int> runArgs;
    std::string openedPath;
    DWORD openFlags = 0;
    int openJobs = 0;
    // Starts at a number that is no expected layer, so that a call with layer 0 can be told from
    // no call.
    int activeLayer = -5;
};

ULONG FakeViews::AddRef()
{
    return owner->AddRef();
}
ULONG FakeViews::Release()
{
    return owner->Release();
}

// The document that CreateDoc hands out next. A test may point it at its own document but must set
// it back before that one goes out of scope.
FakeDocument* g_doc = nullptr;
HRESULT g_createResult = S_OK;
bool g_emptyFile = false;

HRESULT CreateDoc(IMorDocument** out)
{
    if (FAILED(g_createResult)) return g_createResult;
    // The new reference belongs to the service, which passes it on to the caller or releases it on
    // failure.
    g_doc->AddRef();
    *out = g_doc;
    return S_OK;
}
HRESULT UndoOff(IUnknown*)
{
    // Goes up here and down in UndoOn, so any value but 0 at the end means that the two calls were
    // not paired.
    ++g_doc->undoOff;
    return S_OK;
}
HRESULT UndoOn(IUnknown*)
{
    --g_doc->undoOff;
    return S_OK;
}
void Palette(IUnknown*)
{
    ++g_doc->palettes;
}
BOOL EmptyFile(const char*)
{
    return g_emptyFile;
}
// Has static lifetime and so outlives the services made from it.
const kmf::NotifyEnv kEnv{&CreateDoc, &UndoOff, &UndoOn, &Palette, &EmptyFile};

class NotificationTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        g_doc = &doc;
        g_createResult = S_OK;
        g_emptyFile = false;
        IUnknown* object = kmf::NewNotificationService(&kEnv);
        ASSERT_EQ(object->QueryInterface(IID_IMorNotificationService, reinterpret_cast<void**>(&service)), S_OK);
    }
    void TearDown() override
    {
        // An answer of 0 means that this was the last reference; a test that queries another
        // interface has to release it first.
        EXPECT_EQ(service->Release(), 0u);
        EXPECT_EQ(doc.refs, 0);
        EXPECT_EQ(doc.undoOff, 0);
        EXPECT_EQ(doc.openJobs, 0);
    }
    FakeDocument doc;
    IMorNotificationService* service = nullptr;
};

// Names a callback in the log and can tell it to remove itself and one other callback from inside
// a dispatch.
struct Recorder {
    std::string name;
    IMorNotificationService* service = nullptr;
    void* self = nullptr;
    void* other = nullptr;
};

void Record(LONG_PTR user, IUnknown* document, int code, void*)
{
    Recorder* r = reinterpret_cast<Recorder*>(user);
    g_log.push_back(r->name + " " + std::to_string(code) + (document ? " doc" : ""));
    // The fields are cleared after use, so a node is removed only once even if the callback runs
    // again.
    if (r->self) {
        r->service->RemoveCallback(r->self);
        r->self = nullptr;
    }
    if (r->other) {
        r->service->RemoveCallback(r->other);
        r->other = nullptr;
    }
}

// The service answers its own id and the first id of its interface, which the
// font service shares; nothing else.
TEST_F(NotificationTest, AnswersBothIdsOfItsInterface)
{
    void* first = nullptr;
    ASSERT_EQ(service->QueryInterface(IID_IMorFontService, &first), S_OK);
    EXPECT_EQ(first, static_cast<void*>(service));
    // Gives back the extra reference, without which TearDown would not see 0.
    static_cast<IUnknown*>(first)->Release();
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(service->QueryInterface(IID_IMorCache, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST_F(NotificationTest, CallbacksRemovedDuringDispatch)
{
    Recorder a{"a", service}, b{"b", service}, c{"c", service};
    void* na = nullptr;
    void* nb = nullptr;
    void* nc = nullptr;
    ASSERT_EQ(service->AddCallback(&Record, reinterpret_cast<LONG_PTR>(&a), &na), S_OK);
    ASSERT_EQ(service->AddCallback(&Record, reinterpret_cast<LONG_PTR>(&b), &nb), S_OK);
    ASSERT_EQ(service->AddCallback(&Record, reinterpret_cast<LONG_PTR>(&c), &nc), S_OK);
    a.self = na;  // a removes itself
    a.other = nc; // and c, which has not been called yet
    service->Notify(nullptr, 500, nullptr);
    // Callbacks run in the order they were added. Removing a from inside its own call must not
    // lose b, and c must not be called although it was in the list when the dispatch began.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a 500", "b 500"}));
    g_log.clear();
    service->Notify(nullptr, 501, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"b 501"}));
    EXPECT_EQ(service->RemoveCallback(nb), S_OK);
    EXPECT_EQ(service->RemoveCallback(nullptr), E_INVALIDARG);
    EXPECT_EQ(service->AddCallback(nullptr, 0, nullptr), E_INVALIDARG);
    // A callback added during a dispatch, after the node being called, is
    // reached by that dispatch.
    g_log.clear();
    // With b removed as well, nobody is left to call.
    service->Notify(nullptr, 502, nullptr);
    EXPECT_TRUE(g_log.empty());
}

struct Adder {
    IMorNotificationService* service;
    Recorder late{"late"};
    bool added = false;
};

void AddLate(LONG_PTR user, IUnknown*, int code, void*)
{
    Adder* a = reinterpret_cast<Adder*>(user);
    g_log.push_back("adder " + std::to_string(code));
    // Adds only once; otherwise each further dispatch would put another callback on the list.
    if (!a->added) {
        a->added = true;
        a->service->AddCallback(&Record, reinterpret_cast<LONG_PTR>(&a->late), nullptr);
    }
}

TEST_F(NotificationTest, CallbackAddedDuringDispatchIsReached)
{
    Adder adder{service};
    ASSERT_EQ(service->AddCallback(&AddLate, reinterpret_cast<LONG_PTR>(&adder), nullptr), S_OK);
    service->Notify(static_cast<IMorDocument*>(&doc), 450, nullptr);
    // Code 450 reaches the callbacks although the router passes it to neither the document nor the
    // views.
    EXPECT_EQ(g_log, (std::vector<std::string>{"adder 450", "late 450 doc"}));
}

TEST_F(NotificationTest, RoutingOrderPerCode)
{
    struct Case {
        int code;
        std::vector<std::string> log;
    };
    // Most codes go to one receiver. For 402 the document comes before its views, for 405 and 433
    // after them, and the last three reach nobody. Comparing whole logs also catches an extra or
    // swapped call.
    const Case cases[] = {
        {402, {"document 402", "views 402"}},
        {405, {"views 405", "document 405"}},
        {433, {"views 433", "document 433"}},
        {406, {"views 406"}},
        {408, {"views 408"}},
        {438, {"views 438"}},
        {435, {"views 435"}},
        {437, {"views 437"}},
        {439, {"views 439"}},
        {440, {"views 440"}},
        {420, {"document 420"}},
        {427, {"document 427"}},
        {434, {"document 434"}},
        {424, {"document 424"}},
        {425, {"document 425"}},
        {401, {}},
        {436, {}},
        {599, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_log.clear();
        service->Notify(static_cast<IMorDocument*>(&doc), c.code, nullptr);
        EXPECT_EQ(g_log, c.log);
    }
    g_log.clear();
    service->Notify(nullptr, 402, nullptr); // no document: the router does nothing
    EXPECT_TRUE(g_log.empty());
}

TEST_F(NotificationTest, CreateDocument)
{
    // A non-null start value, so that the test sees the service write the result.
    IUnknown* out = reinterpret_cast<IUnknown*>(1);
    ASSERT_EQ(service->CreateDocument(&out, 7, 8), S_OK);
    EXPECT_EQ(out, static_cast<IMorDocument*>(&doc));
    EXPECT_EQ(doc.refs, 1);
    // One page with base layer and margins; 7 and 8 arrive unchanged as unit and size.
    EXPECT_EQ(doc.init, (std::vector<int>{1, 1, 1, 7, 8}));
    EXPECT_EQ(doc.palettes, 1);
    out->Release();
    EXPECT_EQ(service->CreateDocument(nullptr, 0, 0), E_INVALIDARG);
    // Creation works here and CreateModel fails, so the service already holds a document that it
    // has to release.
    doc.failInit = E_OUTOFMEMORY;
    EXPECT_EQ(service->CreateDocument(&out, 0, 0), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(doc.refs, 0); // the half-made document is released
    g_createResult = REGDB_E_CLASSNOTREG;
    EXPECT_EQ(service->CreateDocument(&out, 0, 0), REGDB_E_CLASSNOTREG);
}

TEST_F(NotificationTest, OpenDocumentSucceeds)
{
    IUnknown* out = nullptr;
    // The numbers differ so that each argument can be recognised where it arrives.
    ASSERT_EQ(service->OpenDocument(0, "/tmp/a.kmf", &out, 1, 2, 3, 4, 5), S_OK);
    EXPECT_EQ(out, static_cast<IMorDocument*>(&doc));
    // No pages, layer or margins are made and the arguments 1 and 2 are not used, since the import
    // supplies the content.
    EXPECT_EQ(doc.init, (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(doc.openedPath, "/tmp/a.kmf");
    EXPECT_EQ(doc.openFlags, 1u);
    // The fake opened the job with state 0, so this flag was set by the service before the run.
    EXPECT_EQ(doc.runState, IMPORT_STATE_NO_PLACEMENT);
    EXPECT_EQ(doc.runArgs, (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(doc.activeLayer, 0);
    EXPECT_EQ(doc.palettes, 1);
    EXPECT_EQ(doc.refs, 1);
    out->Release();
}

TEST_F(NotificationTest, EmptyNativeFileOpensAsNewDocument)
{
    g_emptyFile = true;
    IUnknown* out = nullptr;
    ASSERT_EQ(service->OpenDocument(0, "/tmp/empty.kmf", &out, 11, 12, 3, 4, 5), S_OK);
    // The file is not imported at all: the model is made as in CreateDocument, and here the fourth
    // and fifth arguments do arrive as unit and size.
    EXPECT_EQ(doc.init, (std::vector<int>{1, 1, 1, 11, 12}));
    EXPECT_TRUE(doc.openedPath.empty());
    out->Release();
}

TEST_F(NotificationTest, OpenDocumentFailuresReleaseTheDocument)
{
    // Each case stops the opening at one step. field names the result to change in the fake; it is
    // null where the step itself succeeds and the state of the opened job makes the service
    // refuse.
    struct Case {
        const char* name;
        HRESULT FakeDocument::*field;
        HRESULT value;
        DWORD state;
        HRESULT expected;
    } cases[] = {
        {"init", &FakeDocument::failInit, E_OUTOFMEMORY, 0, E_OUTOFMEMORY},
        {"load", &FakeDocument::failOpen, STG_E_FILENOTFOUND, 0, STG_E_FILENOTFOUND},
        {"keep position", nullptr, S_OK, IMPORT_STATE_KEEP_POSITION, E_FAIL},
        {"insert", &FakeDocument::failRun, E_ABORT, 0, E_ABORT},
        {"layers", &FakeDocument::failLayers, E_NOINTERFACE, 0, E_NOINTERFACE},
        {"active layer", &FakeDocument::failSetLayer, E_INVALIDARG, 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so counts and failures from one cannot leak into the next.
        FakeDocument fresh;
        g_doc = &fresh;
        if (c.field) fresh.*c.field = c.value;
        fresh.stateWord = c.state;
        IUnknown* out = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(service->OpenDocument(0, "/tmp/b.kmf", &out, 0, 0, 0, 0, 0), c.expected);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(fresh.refs, 0);
        EXPECT_EQ(fresh.undoOff, 0); // tracking switched on again
        // In the "keep position" case this holds only if the service calls CloseImport, because
        // the job is opened but never run.
        EXPECT_EQ(fresh.openJobs, 0);
        // A document that failed to open must not have been given a palette.
        EXPECT_EQ(fresh.palettes, 0);
    }
    // The last fresh document is gone, so the pointer would dangle without this.
    g_doc = &doc;
    EXPECT_EQ(service->OpenDocument(0, "x", nullptr, 0, 0, 0, 0, 0), E_INVALIDARG);
}

TEST_F(NotificationTest, UnimplementedOperations)
{
    EXPECT_EQ(service->Reserved4(), E_NOTIMPL);
    EXPECT_EQ(service->Reserved6(), E_NOTIMPL);
}

} // namespace
