// The notification service: the hub of the core notifications, the document
// factory and the front of the filter manager and the reserved names.
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/records/import_job.h"

#include "kmf/runtime/ds_list.h"
#include "notification_service.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/runtime/library.h"
#include "kmf/internal/runtime/service_objects.h"
#include "win/com.h"
#include "win/com_object.h"
#include "win/sync.h"

#include <cstring>
#include <new>

namespace {

// One listener on the heap. The callback list stores its address as a plain integer value, so the
// list node and this record are separate allocations and must be freed separately.
struct Callback {
    LONG_PTR user;
    KmfNotifyProc function;
};

// The library's own services: documents through the class-object table,
// undo and palettes of the document model (neighbour services).
HRESULT CreateLibraryDocument(IMorDocument** out)
{
    return KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                             reinterpret_cast<void**>(out));
}
HRESULT UndoDisable(IUnknown* document)
{
    return kmf::Neighbours().KmfUndoDisableTracking(document);
}
HRESULT UndoEnable(IUnknown* document)
{
    return kmf::Neighbours().KmfUndoEnableTracking(document);
}
void DefaultPalette(IUnknown* document)
{
    kmf::Neighbours().KmfDocCreateDefaultPalette(document);
}
BOOL EmptyDocumentFile(const char* path)
{
    return IsEmptyDocumentFile(path);
}

// The values fill NotifyEnv by position, so their order must follow its members. Only function
// addresses are stored here: the wrappers call Neighbours() when they run, so building this table
// needs no neighbour service.
const kmf::NotifyEnv kLibraryEnv{&CreateLibraryDocument, &UndoDisable, &UndoEnable, &DefaultPalette,
                                 &EmptyDocumentFile};

// The filter tests of operation 8, by kind.
BOOL Kind2(DWORD a, DWORD)
{
    // The bit tested does not follow from the kind number: this one reads bit 2 of the first value
    // (4 passes, 8 does not), Kind3 reads bit 10, and Kind5 and Kind8 read the second value
    // instead.
    return (a >> 2) & 1;
}
BOOL Kind3(DWORD a, DWORD)
{
    return (a >> 10) & 1;
}
BOOL Kind4(DWORD a, DWORD)
{
    return (a >> 3) & 1;
}
BOOL Kind5(DWORD, DWORD b)
{
    return (b >> 1) & 1;
}
BOOL Kind6(DWORD a, DWORD)
{
    return a & 1;
}
BOOL Kind7(DWORD a, DWORD)
{
    return (a >> 8) & 1;
}
BOOL Kind8(DWORD, DWORD b)
{
    return b & 1;
}

enum class Route { Neither, Document, Views, DocumentThenViews, ViewsThenDocument };

// The order within the two combined routes matters: 402 reaches the document before its views,
// while 405 and 433 reach the views first. A code not listed here goes to neither, though the
// other registered callbacks still receive it.
Route RouteOf(int code)
{
    switch (code) {
    case 402: return Route::DocumentThenViews;
    case 405:
    case 433: return Route::ViewsThenDocument;
    case 406:
    case 408:
    case 438:
    case 435:
    case 437:
    case 439:
    case 440: return Route::Views;
    case 420:
    case 427:
    case 434:
    case 424:
    case 425: return Route::Document;
    default: return Route::Neither;
    }
}

// The built-in first callback: document notifications go to the document
// and its views.
void DocumentRouter(LONG_PTR, IUnknown* document, int code, void* data)
{
    if (!document) return;
    const Route route = RouteOf(code);
    if (route == Route::Neither) return;
    IMorDocument* doc = nullptr;
    IMorDocumentViews* views = nullptr;
    // The results of both queries go unchecked because the pointers start null and the lambdas
    // below skip a null target. The references gained are held until both calls are over, so a
    // handler that drops its own reference cannot destroy the document between them.
    document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc));
    document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views));
    auto toDocument = [&] {
        if (doc) doc->OnNotify(code, data);
    };
    auto toViews = [&] {
        if (views) views->Notify(code, data);
    };
    switch (route) {
    case Route::Document: toDocument(); break;
    case Route::Views: toViews(); break;
    case Route::DocumentThenViews:
        toDocument();
        toViews();
        break;
    case Route::ViewsThenDocument:
        toViews();
        toDocument();
        break;
    case Route::Neither: break;
    }
    if (doc) doc->Release();
    if (views) views->Release();
}

// Callers built to the interface's first id, which the font service carries
// too, keep working: no object answers both services.
class CNotificationService final
    : public KvComObject<CNotificationService,
                         KvIids<IMorNotificationService, IID_IMorNotificationService, IID_IMorFontService>> {
public:
    explicit CNotificationService(const kmf::NotifyEnv& env) : m_env(env)
    {
        // The list must exist before the router is added. If it cannot be made, AddCallback
        // returns E_OUTOFMEMORY, the constructor carries on, and Notify later does nothing.
        m_callbacks = dsDListCreate();
        AddCallback(&DocumentRouter, 0, nullptr);
    }
    ~CNotificationService()
    {
        if (m_callbacks) {
            // Takes the head off until the list is empty. dsDListRemove hands back the value
            // stored in the node, which is the record to delete.
            while (dsDListNode* node = m_callbacks->head)
                delete reinterpret_cast<Callback*>(dsDListRemove(m_callbacks, node));
            dsDListDelete(m_callbacks);
        }
        FreeReservedNameTexts();
    }

    STDMETHODIMP RegisterFilter(void* a, void* b) override { return kmf::Neighbours().filterMgrRegister(a, b); }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP DescribeFilter(int dialogKind, unsigned kindMask, unsigned required, char* buffer,
                                unsigned* size) override
    {
        return kmf::Neighbours().filterMgrDescribe(dialogKind, kindMask, required, buffer, size);
    }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP LookupFilter(void* a, void* b) override { return kmf::Neighbours().filterMgrLookup(a, b); }
    STDMETHODIMP EnumerateFilters(int kind, tagMorFilterSource* source, void* clsids, void* objects) override
    {
        static const KmfFilterTest tests[] = {&Kind2, &Kind3, &Kind4, &Kind5, &Kind6, &Kind7, &Kind8};
        // Kind 2 picks tests[0] and kind 8 picks tests[6]. A kind outside 2 to 8 is not refused
        // here: the filter manager is called with a null test.
        const KmfFilterTest test = kind >= 2 && kind <= 8 ? tests[kind - 2] : nullptr;
        return kmf::Neighbours().filterMgrEnumerate(test, source, clsids, objects);
    }
    STDMETHODIMP CreateDocument(IUnknown** out, LONG_PTR a, LONG_PTR b) override;
    STDMETHODIMP OpenDocument(DWORD flags, const char* path, IUnknown** out, LONG_PTR b, LONG_PTR c, LONG_PTR d,
                              LONG_PTR options, LONG_PTR e) override;
    // Stores a new record in the list and hands out its node, the handle RemoveCallback expects. A
    // caller that passes no outNode gets no means of removing the callback. A missing list is
    // reported as E_OUTOFMEMORY, like a failed allocation.
    STDMETHODIMP AddCallback(KmfNotifyProc function, LONG_PTR userValue, void** outNode) override
    {
        if (!function) return E_INVALIDARG;
        Callback* record = new (std::nothrow) Callback{userValue, function};
        dsDListNode* node =
            record && m_callbacks ? dsDListAdd(m_callbacks, nullptr, 0, reinterpret_cast<ULONG_PTR>(record)) : nullptr;
        if (!node) {
            delete record;
            return E_OUTOFMEMORY;
        }
        if (outNode) *outNode = node;
        return S_OK;
    }
    STDMETHODIMP RemoveCallback(void* node) override
    {
        if (!node || !m_callbacks) return E_INVALIDARG;
        dsDListNode* n = static_cast<dsDListNode*>(node);
        // The record's address is read while the node still holds it, before the node is blinded
        // or removed. The record is deleted in either case, so a node may be given to this method
        // only once.
        Callback* record = reinterpret_cast<Callback*>(dsDListData(n));
        // While a Notify is walking the list, the node must stay linked, or the walk could not
        // step on from it. It is only blinded then, and the outermost Notify takes it out.
        if (m_depth > 0) {
            dsDListBlind(n);
            m_removalPending = 1;
        } else {
            dsDListRemove(m_callbacks, n);
        }
        delete record;
        return S_OK;
    }
    STDMETHODIMP Notify(IUnknown* document, int code, void* data) override
    {
        if (!m_callbacks) return S_OK;
        // Counts nested calls, since a callback may itself call Notify. With two levels running,
        // the inner one ends at depth 1 and leaves blinded nodes alone; the outer one reaches 0
        // and clears them, when no walk can be standing on a node.
        ++m_depth;
        ULONG_PTR value = 0;
        for (dsDListNode* node = dsDListFirst(m_callbacks, &value); node; node = dsDListNext(node, &value)) {
            const Callback* record = reinterpret_cast<const Callback*>(value);
            record->function(record->user, document, code, data);
        }
        if (--m_depth == 0 && m_removalPending) {
            dsDListConsolidateBlindness(m_callbacks);
            m_removalPending = 0;
        }
        return S_OK;
    }
    STDMETHODIMP GetReservedName(const char* name, const char** outText) override
    {
        // The leading :: selects the free function; without it this method would call itself.
        return ::GetReservedName(name, outText);
    }

private:
    // A new document initialised as given, with one reference; on failure
    // the half-made document is released (its destructor takes it out of
    // the library's document list).
    HRESULT MakeDocument(IMorDocument** out, int flag, LONG_PTR a, LONG_PTR b)
    {
        *out = nullptr;
        IMorDocument* document = nullptr;
        HRESULT hr = m_env.createDocument(&document);
        if (FAILED(hr)) return hr;
        // A factory that reports success but gives no object is turned into a failure, so callers
        // may use the document whenever the result is a success.
        if (!document) return E_FAIL;
        // The same flag fills three parameters: CreateDocument passes 1 and OpenDocument passes 0.
        // The integers a and b carry pointers to a CLSID and a SIZE, and are 0 when a file is
        // opened.
        hr = document->CreateModel(static_cast<ULONG>(flag), flag, flag, reinterpret_cast<const CLSID*>(a),
                                   reinterpret_cast<const SIZE*>(b));
        if (FAILED(hr)) {
            document->Release();
            return hr;
        }
        *out = document;
        return S_OK;
    }

    dsDList* m_callbacks;
    // Number of Notify calls now running; above 0, nodes may not be unlinked.
    int m_depth = 0;
    // Set when a blinded node is waiting for the outermost Notify to end.
    int m_removalPending = 0;
    kmf::NotifyEnv m_env;
};

HRESULT CNotificationService::CreateDocument(IUnknown** out, LONG_PTR a, LONG_PTR b)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    IMorDocument* document = nullptr;
    const HRESULT hr = MakeDocument(&document, 1, a, b);
    if (FAILED(hr)) return hr;
    m_env.defaultPalette(document);
    *out = document;
    return S_OK;
}

// Opens a file by importing it into a fresh document: the model is made, undo tracking is switched
// off, the import runs, layer 0 is made active, and the default palette is added before tracking
// resumes. The document is stored in *out only once all checked steps have succeeded.
HRESULT CNotificationService::OpenDocument(DWORD flags, const char* path, IUnknown** out, LONG_PTR b, LONG_PTR c,
                                           LONG_PTR d, LONG_PTR options, LONG_PTR e)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // An empty file has nothing to import, so it yields a plain new document, with b and c as its
    // class id and size; on the import path these two are not used. A null path skips this test.
    if (path && m_env.isEmptyDocumentFile(path)) return CreateDocument(out, b, c);

    IMorDocument* document = nullptr;
    HRESULT hr = MakeDocument(&document, 0, 0, 0);
    if (FAILED(hr)) return hr;
    m_env.undoDisable(document);
    // Every failure below gives the document up again: a document that is
    // not handed out must not stay in the library's document list.
    auto fail = [&](HRESULT result) {
        // Tracking is restored before the release, because that release may destroy the document.
        m_env.undoEnable(document);
        document->Release();
        return result;
    };

    IMorDataTransfer* transfer = nullptr;
    hr = document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer));
    if (FAILED(hr) || !transfer) return fail(FAILED(hr) ? hr : E_NOINTERFACE);
    tagMorImportJob job;
    std::memset(&job, 0, sizeof job);
    // The flags travel by value in a pointer parameter: they are a number cast to fit, not an
    // address to read.
    hr = transfer->OpenImportFile(reinterpret_cast<const void*>(static_cast<ULONG_PTR>(flags)), path, nullptr, &job,
                                  IMPORT_OPEN_AS_DOCUMENT);
    if (FAILED(hr)) {
        transfer->Release();
        return fail(hr);
    }
    if (job.stateWord & IMPORT_STATE_KEEP_POSITION) {
        // RunImport is not reached on this path, so the opened job is closed here, while the
        // transfer interface is still held.
        transfer->CloseImport(&job);
        transfer->Release();
        return fail(E_FAIL);
    }
    job.stateWord |= IMPORT_STATE_NO_PLACEMENT;
    job.layer = -1;
    job.page = 1;
    job.multiPage = 1;
    job.value = 0;
    job.filterValues[0] = 1;
    // The three values are the run's view, codes and values; the service
    // is told no count, so the codes set no parameter.
    hr = transfer->RunImport(&job, nullptr, reinterpret_cast<IMorView*>(d), reinterpret_cast<const int*>(options),
                             reinterpret_cast<const LONG_PTR*>(e), 0);
    // Released before the result is tested, so success and failure share one release.
    transfer->Release();
    if (FAILED(hr)) return fail(hr);

    IMorVirtualLayers* layers = nullptr;
    hr = document->GetVirtualLayers(&layers);
    // As with the transfer interface, success without a pointer counts as a failure. If layer 0
    // cannot be made active, the whole open fails, although the import itself has succeeded.
    if (SUCCEEDED(hr) && !layers) hr = E_NOINTERFACE;
    if (SUCCEEDED(hr)) {
        hr = layers->SetActiveLayer(0);
        layers->Release();
    }
    if (FAILED(hr)) return fail(hr);

    // The palette is added while undo tracking is still off, so tracking starts with the finished
    // document.
    m_env.defaultPalette(document);
    *out = document;
    m_env.undoEnable(document);
    return S_OK;
}

} // namespace

namespace kmf {

IUnknown* NewNotificationService(const NotifyEnv* env)
{
    // The constructor copies the table, so the caller's env need not outlive this call. When
    // memory runs out the result is null, which callers must check.
    return static_cast<IMorNotificationService*>(new (std::nothrow) CNotificationService(env ? *env : kLibraryEnv));
}

IUnknown* NewNotificationService()
{
    return NewNotificationService(nullptr);
}

} // namespace kmf
