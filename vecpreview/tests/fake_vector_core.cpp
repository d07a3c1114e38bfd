/*
 * Plays the core behind the library's bridge and records what it is asked. The class object leads
 * to a factory, the factory to a notification service, and that service creates the pictures which
 * draw or make metafiles. The bridge functions and the pictures share one global log, holding both
 * the scripted answers and the observations, so a test sets an answer before the call it should
 * steer. The log has no lock and serves one thread at a time. A bridge has to be installed before
 * the library needs the core, and removed once the library has let go of it.
 */
#include "fake_vector_core.h"

#include "core_bridge.h"
#include "null_interfaces.h"

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer_adapter.h"
#include "kmf/interfaces/notification.h"
#include "win/com_object.h"
#include "win/gdi.h"
#include "win/metafile.h"

#include <cstring>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace kvl_fake_core {
namespace {

Log g_log;

using NullTransfer = KmfDataTransferAdapter;

// One object answers both the data transfer and the document interface, and the null bases supply
// the methods not overridden here. Construction and destruction keep the live count, by which the
// tests notice a reference that was not released.
class Picture final : public KvComObject<Picture, KvIids<NullTransfer, IID_IMorDataTransfer>,
                                         KvIids<KmfNullDocument, IID_IMorDocument>> {
public:
    Picture() { ++g_log.pictures; }
    ~Picture() override { --g_log.pictures; }

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override
    {
        // The flag is read on each call, so a test can withdraw the document interface from a
        // picture that already exists.
        if (riid == IID_IMorDocument && g_log.noDocumentInterface) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return KvComObject::QueryInterface(riid, out);
    }

    STDMETHODIMP RenderToDC(HDC dc, void* reserved, const RECT* destination, int page, const RECT* source,
                            const RECT* reference, HRGN clip, tagDEVICETYPE* deviceType, DWORD flags, DWORD options,
                            const tagCOLORDATALITE* background, DWORD reserved2, BOOL progress) override
    {
        ++g_log.draws;
        // Both rectangles are read without a check, so the caller must pass them; the device
        // record must be at least as long as the log's four DWORDs.
        g_log.lastTarget = *destination;
        g_log.lastSource = *source;
        g_log.lastPage = page;
        std::memcpy(g_log.lastDeviceType, deviceType, sizeof g_log.lastDeviceType);
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        // PatBlt takes a width and a height, not a far corner: the target 10, 20, 110, 70 becomes
        // 100 x 50 from 10, 20.
        PatBlt(dc, destination->left, destination->top, destination->right - destination->left,
               destination->bottom - destination->top, PATCOPY);
        // The device context belongs to the caller, so its brush is put back.
        SelectObject(dc, old);
        return S_OK;
    }

    STDMETHODIMP RenderToMetafile(METAFILEPICT* out, int page, const RECT* source, const RECT* reference, HRGN clip,
                                  tagDEVICETYPE* deviceType, DWORD flags, DWORD options, DWORD reserved,
                                  BOOL progress) override
    {
        ++g_log.metafiles;
        g_log.lastSource = *source;
        g_log.lastPage = page;
        std::memcpy(g_log.lastDeviceType, deviceType, sizeof g_log.lastDeviceType);
        // Document units are micrometres; the extents hundredths of a millimetre.
        const int w = (source->right - source->left) / 10, h = (source->bottom - source->top) / 10;
        // A null name records in memory. Window and extents use the same numbers, so a page of
        // 20000 x 10000 gives a window of 2000 x 1000 and a picture of 20 x 10 mm.
        HDC dc = CreateMetaFileA(nullptr);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, w, h, nullptr);
        Rectangle(dc, 0, 0, w, h);
        out->mm = MM_ANISOTROPIC;
        out->xExt = w;
        out->yExt = h;
        // The metafile passes to the caller, who has to delete it. If closing fails, hMF is null
        // and the call reports E_FAIL, with the mode and extents already filled in.
        out->hMF = CloseMetaFile(dc);
        return out->hMF ? S_OK : E_FAIL;
    }
};

class Service final : public KvComObject<Service, KvIids<IMorNotificationService, IID_IMorNotificationService>> {
public:
    STDMETHODIMP RegisterFilter(void*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP DescribeFilter(int, unsigned, unsigned, char*, unsigned*) override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP LookupFilter(void*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumerateFilters(int, tagMorFilterSource*, void*, void*) override { return E_NOTIMPL; }
    STDMETHODIMP CreateDocument(IUnknown** out, LONG_PTR a, LONG_PTR b) override
    {
        if (!out) return E_INVALIDARG;
        return KvQueryNewObject(new Picture, IID_IUnknown, reinterpret_cast<void**>(out));
    }
    STDMETHODIMP OpenDocument(DWORD, const char*, IUnknown**, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR, LONG_PTR) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP AddCallback(KmfNotifyProc, LONG_PTR, void**) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveCallback(void*) override { return E_NOTIMPL; }
    STDMETHODIMP Notify(IUnknown*, int, void*) override { return E_NOTIMPL; }
    STDMETHODIMP GetReservedName(const char*, const char**) override { return E_NOTIMPL; }
};

class Factory final : public KvComObject<Factory, KvIids<IClassFactory, IID_IClassFactory>> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        // A COM factory that does not support aggregation must refuse an outer object.
        if (outer) return CLASS_E_NOAGGREGATION;
        return KvQueryNewObject(new Service, riid, out);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

HRESULT GetClassObject(HMODULE, REFCLSID clsid, REFIID iid, void** out)
{
    *out = nullptr;
    // Out is already null at this point, so a refusal never leaves the caller with a stale
    // pointer.
    if (g_log.noClassObject || clsid != CLSID_CNotificationService) return CLASS_E_CLASSNOTAVAILABLE;
    return KvQueryNewObject(new Factory, iid, out);
}

HRESULT ImportFile(IMorDataTransfer*, const char* path)
{
    ++g_log.imports;
    // A std::string cannot be built from a null pointer, so a null path is logged as empty. Count
    // and path are noted before the answer, and refused imports are therefore counted too.
    g_log.lastPath = path ? path : "";
    return g_log.importAnswer;
}

HRESULT PageExtent(IMorDocument*, int page, int flags, RECT* extent)
{
    // The fake document has a single page, numbered from 1; for another number the extent is left
    // untouched.
    if (page != 1) return E_INVALIDARG;
    *extent = g_log.extent;
    return S_OK;
}

} // namespace

void Install()
{
    const KvlCoreBridge bridge{sizeof(KvlCoreBridge), GetClassObject, ImportFile, PageExtent};
    kvlSetCoreBridge(&bridge);
}

void InstallClassObjectOnly()
{
    // The null entries stand for the import and the page extent, which the library then handles
    // itself.
    const KvlCoreBridge bridge{sizeof(KvlCoreBridge), GetClassObject, nullptr, nullptr};
    kvlSetCoreBridge(&bridge);
}

void Uninstall()
{
    kvlSetCoreBridge(nullptr);
}

// The reference is to the live log, so tests use it both to script answers and to read counts.
Log& GetLog()
{
    return g_log;
}

void ResetLog()
{
    // Pictures still alive will lower the count when they go. Were it reset to 0 with one alive,
    // its release would leave -1 and spoil later checks.
    const int live = g_log.pictures;
    g_log = Log{};
    g_log.pictures = live;
}

} // namespace kvl_fake_core
