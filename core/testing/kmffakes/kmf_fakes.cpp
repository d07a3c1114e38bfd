// The stand-in classes of KmfFakes.dll. They keep to what the library's
// start-up, object creation and global services rely on: reference counts
// that start at 0, documents that enter themselves into the library's
// document list and hold a module lock, a tool host that records events.
#include "kmf_fakes.h"

#include "null_interfaces.h"

#include "kmf/interfaces/cache.h"
#include "kmf/records/glyphs.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/initialize.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/runtime/library.h"
#include "kmf/interfaces/units.h"
#include "win/com.h"
#include "win/com_object.h"
#include "win/sync.h"
#include "win/thread.h"

#include <initializer_list>
#include <new>
#include <vector>

namespace {

// The one record through which tests steer these classes and see what they did. It starts all
// zero, and KmfFakesGetState hands out its address, so a test's writes take effect at the next
// call that reads them.
KmfFakeState g_fake{};

// The live count shared by every class here.
struct Counted {
    // As a base class this ties the count to the object's whole life: a leaked reference leaves
    // liveObjects above zero and keeps DllCanUnloadNow answering S_FALSE. The interlocked calls
    // keep the count right when objects come and go on several threads.
    Counted() { InterlockedIncrement(&g_fake.liveObjects); }
    ~Counted() { InterlockedDecrement(&g_fake.liveObjects); }
};

// A second interface of the font service, built as a member of it. Identity and lifetime are the
// owner's, so QueryInterface, AddRef and Release go straight to it, and a caller sees one COM
// object. It holds no reference to the owner: being part of it, such a reference would keep the
// owner alive for good.
class Initializer final : public IMorInitialize {
public:
    explicit Initializer(IUnknown* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return owner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }
    HRESULT STDMETHODCALLTYPE Initialize() override
    {
        ++g_fake.initializeCalls;
        return S_OK;
    }

private:
    IUnknown* owner_;
};

// Does just enough for the library's start-up: it counts its making, is initialised through its
// member part, and creates and keeps the providers it is told to add. The font queries refuse with
// E_NOTIMPL or report no fonts.
class FontService final : public KvComObject<FontService, KvIids<IMorFontService, IID_IMorFontService>>, Counted {
public:
    FontService() : init_(this) { ++g_fake.fontServicesMade; }
    ~FontService()
    {
        // Gives back the reference that AddProvider kept for each provider; without this they
        // would stay in the live count.
        for (IUnknown* provider : providers_) provider->Release();
    }
    IUnknown* QueryExtra(REFIID iid) { return iid == IID_IMorInitialize ? &init_ : nullptr; }
    HRESULT STDMETHODCALLTYPE AddProvider(REFCLSID provider) override
    {
        // Counted before the object is made, so an attempt that fails is counted too.
        ++g_fake.providersAdded;
        IUnknown* object = nullptr;
        const HRESULT hr =
            KmfCreateInstance(provider, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
        if (FAILED(hr)) return hr;
        // The reference from KmfCreateInstance passes to the list and is not released here.
        providers_.push_back(object);
        return S_OK;
    }
    // The start-up asks only for AddProvider.
    HRESULT STDMETHODCALLTYPE RemoveProvider(REFCLSID) override { return E_NOTIMPL; }
    int STDMETHODCALLTYPE GetFontCount() override { return 0; }
    HRESULT STDMETHODCALLTYPE GetFontName(int, const char**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFont(const char*, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsSymbolFont(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFontTypeBitmap(int, HBITMAP*) override { return E_NOTIMPL; }
    int STDMETHODCALLTYPE GetStyleCount(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStyleInfo(int, int, char*, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateFontStyle(int, IMorStyleTable*, const char*, int, float, BYTE, LONG, LONG*,
                                              IMorStyle**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Reserved(int, IMorStyleTable*, const char*, int, float, BYTE, LONG, LONG*,
                                       IMorStyle**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetLogFont(int, IMorStyleTable*, int, float, BYTE, LONG, LOGFONTA*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddSink(IMorFontServiceSink*, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveSink(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Rebuild(REFCLSID) override { return E_NOTIMPL; }

private:
    Initializer init_;
    std::vector<IUnknown*> providers_;
};

// An object with no behaviour of its own, for classes where only creation and identity matter. It
// can answer one further interface id, given at construction, but returns its IUnknown for it, so
// only the three IUnknown methods may be called through that pointer.
class Plain final : public KvComObject<Plain, KvIids<IUnknown>>, Counted {
public:
    explicit Plain(REFIID extra) : extra_(extra) {}
    // GUID_NULL stands for no further interface. Without the first test, a request for GUID_NULL
    // itself would match such an object.
    IUnknown* QueryExtra(REFIID iid) { return extra_ != GUID_NULL && iid == extra_ ? this : nullptr; }

private:
    IID extra_;
};

// Only Init has an effect, a count that shows whether the library set its unit collection up. The
// lookups and the evaluation refuse.
class UnitCollection final : public KvComObject<UnitCollection, KvIids<IMorUnitCollection, IID_IMorUnitCollection>>,
                             Counted {
public:
    HRESULT STDMETHODCALLTYPE Init() override
    {
        ++g_fake.unitInits;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindUnit(const CLSID*, IMorUnit** unit) override
    {
        if (unit) *unit = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentUnit(CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCurrentUnit(const CLSID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFirstUnit(void**, CLSID*, IMorUnit**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNextUnit(void**, CLSID*, IMorUnit**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Evaluate(const char*, IMorUnit*, double*, const char* const*, const double*,
                                       unsigned) override
    {
        return E_NOTIMPL;
    }
};

// A cache that holds nothing: locking is refused, so callers must take their path for uncached
// glyphs, while the housekeeping calls succeed so that clearing or unlocking does not look like an
// error.
class GlyphCache final : public KvComObject<GlyphCache, KvIids<IMorCache, IID_IMorCache>>, Counted {
public:
    HRESULT STDMETHODCALLTYPE SetEnabled(int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Clear() override { return S_OK; }
    // No clients are kept, so there is none to remove; S_FALSE says so without counting as a
    // failure.
    HRESULT STDMETHODCALLTYPE RemoveClient(IMorCacheClient*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetGlyphInfo(WCHAR, IMorCacheClient*, int*, int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockGlyph(WCHAR, IMorCacheClient*, tagMEGAPPLINE** outline, DWORD* handle) override
    {
        if (outline) *outline = nullptr;
        // The handle is set even though the call fails, so a caller that keeps it holds the mark
        // for an uncached glyph and not a stray value.
        if (handle) *handle = CACHE_UNCACHED_GLYPH;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockGlyph(IMorCacheClient*, DWORD, tagMEGAPPLINE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockMetrics(IMorCacheClient*, TEXTMETRICA**, tagKERNINGDATA**, OUTLINETEXTMETRICA**,
                                          void** handle) override
    {
        if (handle) *handle = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockMetrics(IMorCacheClient*, void*) override { return S_OK; }
};

// Answers IID_IUnknown only.
class Selection final : public KvComObject<Selection, KvIids<KmfNullSelection>>, Counted {
public:
    HRESULT STDMETHODCALLTYPE GetInfo(tagMORSELECTIONINFO** info) override
    {
        if (info) *info = nullptr;
        // S_FALSE passes SUCCEEDED, so a caller has to test the pointer, which is null, before
        // reading the selection's info.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Control(int code) override
    {
        // Other codes are accepted but leave no trace.
        if (code == SELCTRL_BEGIN_BATCH) ++g_fake.selectionMode3;
        return S_OK;
    }
};

class Document;

// The document's view interface, a member that borrows the document's identity and lifetime as
// Initializer does the font service's. It remembers only the last redraw quality; the other calls
// overridden here just succeed.
class DocumentViews final : public KmfNullDocumentViews {
public:
    explicit DocumentViews(IUnknown* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return owner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }
    HRESULT STDMETHODCALLTYPE CommandAllViews(IMorView*, int, void*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetRedrawQuality(int quality) override
    {
        g_fake.lastRedrawQuality = quality;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RedrawRect(int, const RECT*, LONG_PTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Notify(int, void*) override { return S_OK; }

private:
    IUnknown* owner_;
};

// Another part of the document that shares its identity. Its use to tests is the event log: which
// document's host was called, with which event, and on which thread.
class ToolHost final : public KmfNullToolHost {
public:
    explicit ToolHost(IUnknown* owner) : owner_(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return owner_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }
    HRESULT STDMETHODCALLTYPE SendEvent(IUnknown*, int event, void*) override
    {
        // Once the log is full, later events are dropped and eventCount stays at
        // kKmfFakeMaxEvents, so a count equal to that limit may stand for more. The sender
        // argument is not recorded; owner_ is, without a reference, so after the document's death
        // the pointer is good only for comparing.
        if (g_fake.eventCount < kKmfFakeMaxEvents)
            g_fake.events[g_fake.eventCount++] = KmfFakeEvent{owner_, event, GetCurrentThreadId()};
        return S_OK;
    }

private:
    IUnknown* owner_;
};

// Ties library state to the object's life: from construction to destruction it is in the document
// list and holds one module lock. Activate and Deactivate pass it on to the library's own
// active-document functions, always as the same IMorDocument pointer it was listed under.
class Document final : public KvComObject<Document, KvIids<KmfNullDocument, IID_IMorDocument>>, Counted {
public:
    // The two parts only store the address of the document, so handing them this before
    // construction is finished does no harm.
    Document() : views_(this), host_(this)
    {
        ++g_fake.documentsCreated;
        AddDocument(static_cast<IMorDocument*>(this));
        LockModule(TRUE);
    }
    ~Document()
    {
        // Drops only the document's own reference. A caller who still holds the selection keeps it
        // alive beyond the document.
        if (selection_) selection_->Release();
        // Must name the same pointer that AddDocument was given, and runs before the module lock
        // is let go, so the lock still holds while the list changes.
        RemoveDocument(static_cast<IMorDocument*>(this));
        LockModule(FALSE);
        ++g_fake.documentsDestroyed;
    }
    IUnknown* QueryExtra(REFIID iid)
    {
        // The member parts are returned as they stand, with no reference taken here. Null means
        // that the document does not serve the interface this way.
        if (iid == IID_IMorDocumentViews) return &views_;
        if (iid == IID_IMorToolHost) return &host_;
        return nullptr;
    }
    HRESULT STDMETHODCALLTYPE CreateModel(ULONG, BOOL, BOOL, const CLSID*, const SIZE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Activate() override { return SetActiveDocument(static_cast<IMorDocument*>(this)); }
    HRESULT STDMETHODCALLTYPE Deactivate() override { return DeactivateDocument(static_cast<IMorDocument*>(this)); }
    HRESULT STDMETHODCALLTYPE GetUIManager(IMorUIManager** out) override
    {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSelection(IMorSelection** out) override
    {
        if (!out) return E_POINTER;
        // The selection is made on first request and then shared. Counts start at 0, so the first
        // call leaves it at 2, one for the document and one for the caller, and a second call
        // makes it 3.
        if (!selection_) {
            selection_ = new (std::nothrow) Selection;
            if (!selection_) return E_OUTOFMEMORY;
            selection_->AddRef();
        }
        selection_->AddRef();
        *out = selection_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVirtualLayers(IMorVirtualLayers** out) override
    {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnNotify(int, void*) override { return S_OK; }

private:
    DocumentViews views_;
    ToolHost host_;
    Selection* selection_ = nullptr;
};

// Most calls refuse. The ones that do real work are CreateDocument, which makes a document through
// the library, and GetReservedName, which passes on to it.
class NotificationService final
    : public KvComObject<NotificationService, KvIids<IMorNotificationService, IID_IMorNotificationService>>,
      Counted {
public:
    HRESULT STDMETHODCALLTYPE RegisterFilter(void*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DescribeFilter(int, unsigned, unsigned, char*, unsigned*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LookupFilter(void*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumerateFilters(int, tagMorFilterSource*, void*, void*) override { return E_NOTIMPL; }
    // The two integers carry pointers, to a CLSID and to a SIZE, and are cast back for
    // CreateModel. Creation goes through KmfCreateInstance and not through new, so an override of
    // the document class and the failDocuments switch both apply.
    HRESULT STDMETHODCALLTYPE CreateDocument(IUnknown** out, LONG_PTR a, LONG_PTR b) override
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        IMorDocument* document = nullptr;
        HRESULT hr = KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                       reinterpret_cast<void**>(&document));
        if (FAILED(hr)) return hr;
        hr = document->CreateModel(1, TRUE, TRUE, reinterpret_cast<const CLSID*>(a), reinterpret_cast<const SIZE*>(b));
        if (SUCCEEDED(hr)) hr = document->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
        // Runs on both paths. After success the caller's reference from QueryInterface remains: 1
        // from creation, 2 after the query, 1 now. If CreateModel failed, this was the only
        // reference taken here, and *out is still null.
        document->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE OpenDocument(DWORD, const char*, IUnknown** out, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR,
                                           LONG_PTR) override
    {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddCallback(KmfNotifyProc, LONG_PTR, void** node) override
    {
        if (node) *node = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RemoveCallback(void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Notify(IUnknown*, int, void*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetReservedName(const char* name, const char** text) override
    {
        // The leading :: picks the library's function; without it the method would call itself
        // without end.
        return ::GetReservedName(name, text);
    }
};

// Makes the object behind a class id. Null covers an unknown class, a failed allocation and a
// document refused by failDocuments, and the caller cannot tell them apart.
IUnknown* NewObject(REFCLSID clsid)
{
    if (clsid == CLSID_CFontService) return static_cast<IMorFontService*>(new (std::nothrow) FontService);
    if (clsid == CLSID_CSystemFontProvider) return new (std::nothrow) Plain(GUID_NULL);
    if (clsid == CLSID_CUnitCollection) return new (std::nothrow) UnitCollection;
    if (clsid == CLSID_CGlyphCache) return new (std::nothrow) GlyphCache;
    if (clsid == CLSID_CNotificationService) return new (std::nothrow) NotificationService;
    if (clsid == CLSID_CDocUnknown)
        return g_fake.failDocuments ? nullptr : static_cast<IMorDocument*>(new (std::nothrow) Document);
    // Both classes yield the same probe object, so a test can ask either for IID_IKmfFakeProbe and
    // know that it came from here.
    if (clsid == CLSID_KmfFakeProbe || clsid == CLSID_MorVersion) return new (std::nothrow) Plain(IID_IKmfFakeProbe);
    return nullptr;
}

// This list has to match the branches of NewObject. A class missing here is refused before a
// factory is made; one listed only here would get a factory that has nothing to create. It ignores
// failDocuments, so the class object for documents stays available while making one fails.
bool Serves(REFCLSID clsid)
{
    for (const CLSID* served :
         {&CLSID_CFontService, &CLSID_CSystemFontProvider, &CLSID_CUnitCollection, &CLSID_CGlyphCache,
          &CLSID_CNotificationService, &CLSID_CDocUnknown, &CLSID_KmfFakeProbe, &CLSID_MorVersion})
        if (*served == clsid) return true;
    return false;
}

// Handed to KvClassFactory as a template argument. Each TRUE needs a matching FALSE, or the DLL
// keeps refusing to unload.
void LockServerCount(BOOL lock)
{
    if (lock)
        InterlockedIncrement(&g_fake.serverLocks);
    else
        InterlockedDecrement(&g_fake.serverLocks);
}

// One class object serves one class id, and a new one is made for each request. It records what
// creation was asked for and leaves the rest to the base class, which gets its object from
// NewInstance.
class Factory final : public KvClassFactory<Factory, &LockServerCount>, Counted {
public:
    explicit Factory(REFCLSID clsid) : clsid_(clsid) {}
    // Every call with an out pointer is recorded, refused ones included.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (out) {
            ++g_fake.createCalls;
            // Kept without a reference, to be compared and not called.
            g_fake.lastOuter = outer;
            g_fake.lastIid = iid;
        }
        return KvClassFactory::CreateInstance(outer, iid, out);
    }
    IUnknown* NewInstance() { return NewObject(clsid_); }

private:
    // A copy, since REFCLSID is a reference and the factory may outlive the caller's variable.
    CLSID clsid_;
};

} // namespace

KV_EXTERN_C KV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    // Lent factories come first, so a test can replace even a class served here. The first entry
    // with the class id and a factory wins; one with a null factory is passed over, and the search
    // goes on to the built-in classes. The second bound keeps the loop inside the array if
    // lentCount is larger.
    for (int i = 0; i < g_fake.lentCount && i < kKmfFakeMaxLent; ++i)
        if (g_fake.lent[i].clsid == clsid && g_fake.lent[i].factory)
            return g_fake.lent[i].factory->QueryInterface(iid, out);
    if (!Serves(clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    return KvQueryNewObject(new (std::nothrow) Factory(clsid), iid, out);
}

KV_EXTERN_C KV_EXPORT HRESULT DllCanUnloadNow()
{
    // Unloading needs no live object, no server lock and no refusal set by the test. Factories are
    // counted as objects too, so holding a class object is enough to keep the DLL loaded.
    return g_fake.liveObjects == 0 && g_fake.serverLocks == 0 && !g_fake.refuseUnload ? S_OK : S_FALSE;
}

KV_EXTERN_C KV_EXPORT KmfFakeState* KmfFakesGetState()
{
    // The address is that of a static in this DLL, so it is valid only while the DLL stays loaded.
    return &g_fake;
}
