// Pictures through the core library (every vector format but metafiles),
// the core library's loading and freeing, and preview bitmaps.
#include "core_bridge.h"
#include "internal.h"

#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/records/device.h"
#include "kmf/records/metafile_record.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/user.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace kvl {
namespace {

// Turns a drawing file into a core library document and lets callers draw that document, fetch it
// as a metafile, release it or shrink it to a preview bitmap. KVLInitLibraries must have loaded
// the core first, since CoreImport gives up without it. The IUnknown that CoreImport hands out is
// what CoreDraw, CoreMetafile and CoreRelease later take. The module handle, the use count and the
// replaceable bridge sit behind one lock, while work on documents runs outside it, under a
// CoreImpersonation guard.
HRESULT DefaultGetClassObject(HMODULE core, REFCLSID clsid, REFIID iid, void** out)
{
    auto get = kvGetProc<HRESULT (*)(REFCLSID, REFIID, void**)>(core, "DllGetClassObject");
    if (!get) return E_FAIL;
    return get(clsid, iid, out);
}

// ImportFile(0, path, 0, 0, 0): the document's own insertion of a file,
// without a view, inside one undo step; S_FALSE for an empty drawing.
HRESULT DefaultImportFile(IMorDataTransfer* transfer, const char* path)
{
    return transfer->InsertFile(nullptr, path, nullptr, 0);
}

// GetPageExtent(page, flags, 0, 0, extent): the exact bounds of the page's
// objects; S_FALSE leaves an empty page empty.
HRESULT DefaultPageExtent(IMorDocument* document, int page, int flags, RECT* extent)
{
    return document->GetPageObjectsBounds(page, static_cast<DWORD>(flags), nullptr, nullptr, extent);
}

constexpr KvlCoreBridge kDefaults{sizeof(KvlCoreBridge), DefaultGetClassObject, DefaultImportFile, DefaultPageExtent};

// Guards the four variables below. It is not recursive, so code that holds it must use g_core and
// g_bridge directly: calling CoreModule() or Bridge() there would lock it twice.
std::mutex g_coreLock;
KvlCoreBridge g_bridge = kDefaults;
HMODULE g_core = nullptr;
bool g_coreOurs = false; // this library's load started the core
int g_users = 0;

// Hands out a copy, so the lock is free again before any bridge function runs, and a bridge
// installed meanwhile cannot change the copy in use.
KvlCoreBridge Bridge()
{
    std::lock_guard lock(g_coreLock);
    return g_bridge;
}

// Every call into the core runs as if from its main thread.
class CoreImpersonation {
public:
    CoreImpersonation() : core_(CoreModule())
    {
        // A core without this export leaves token_ null, and the guard then does nothing.
        if (auto impersonate = kvGetProc<void* (*)()>(core_, "KmfImpersonateMainThread")) token_ = impersonate();
    }
    ~CoreImpersonation()
    {
        if (!token_) return;
        if (auto revert = kvGetProc<int (*)(void*)>(core_, "KmfRevertImpersonation")) revert(token_);
    }
    // A copy would revert the same token a second time.
    CoreImpersonation(const CoreImpersonation&) = delete;
    CoreImpersonation& operator=(const CoreImpersonation&) = delete;

private:
    HMODULE core_;
    void* token_ = nullptr;
};

template <class T>
void SafeRelease(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

// The page extent of a picture's document, the document with a reference.
IMorDocument* DocumentOf(IUnknown* data, RECT* extent)
{
    IMorDocument* document = nullptr;
    // QueryInterface adds the reference that the caller of DocumentOf has to release.
    if (FAILED(data->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document)
        return nullptr;
    *extent = RECT{};
    // The result is not looked at: extent was zeroed above, so a page that leaves it untouched
    // counts as 0 x 0.
    Bridge().pageExtent(document, 1, 0, extent);
    return document;
}

} // namespace

// The handle carries no load reference of its own. It stays good while a KVLInitLibraries call is
// still unmatched by KVLFreeLibraries.
HMODULE CoreModule()
{
    std::lock_guard lock(g_coreLock);
    return g_core;
}

void FreeCoreAtDetach()
{
    std::lock_guard lock(g_coreLock);
    if (g_core) FreeLibrary(g_core);
    g_core = nullptr;
}

// Walks from class factory to notification service to document to its data transfer, dropping each
// object once the next is held. Gives 0 with a reference in *data for CoreRelease, 2 when the core
// is not loaded or a step fails, and 8 when there was nothing to import.
int CoreImport(const char* path, IUnknown** data)
{
    *data = nullptr;
    const HMODULE core = CoreModule();
    if (!core) return 2;
    // Declared ahead of the interface pointers, so the impersonation lasts through every Release
    // below.
    CoreImpersonation guard;
    const KvlCoreBridge bridge = Bridge();
    IClassFactory* factory = nullptr;
    if (FAILED(bridge.getClassObject(core, CLSID_CNotificationService, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory))) ||
        !factory)
        return 2;
    IUnknown* object = nullptr;
    // Success is judged by the pointer, here and in the next steps, which is why each one starts
    // as null.
    factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object));
    SafeRelease(factory);
    if (!object) return 2;
    IMorNotificationService* service = nullptr;
    object->QueryInterface(IID_IMorNotificationService, reinterpret_cast<void**>(&service));
    SafeRelease(object);
    if (!service) return 2;
    IUnknown* document = nullptr;
    service->CreateDocument(&document, 0, 0);
    SafeRelease(service);
    if (!document) return 2;
    IMorDataTransfer* transfer = nullptr;
    document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer));
    // The transfer interface holds its own reference, so the document outlives this release.
    SafeRelease(document);
    if (!transfer) return 2;
    const HRESULT imported = bridge.importFile(transfer, path);
    // A damaged picture's part before the damage previews as it came in.
    if (imported != S_OK && imported != KMF_S_METAFILE_DAMAGED) {
        SafeRelease(transfer);
        // A negative result becomes 2; a positive one, such as S_FALSE (1) for an empty drawing,
        // becomes 8.
        return imported < 0 ? 2 : 8;
    }
    *data = transfer;
    return 0;
}

// 0 means there was no picture data. The result is 1 even when the data offers no document and
// nothing is drawn.
int CoreDraw(IUnknown* data, HDC dc, const RECT& target)
{
    if (!data) return 0;
    CoreImpersonation guard;
    RECT extent;
    if (IMorDocument* document = DocumentOf(data, &extent)) {
        tagDEVICETYPE device{1, 1, 6, 0x20004};
        RECT destination = target;
        document->RenderToDC(dc, nullptr, &destination, 1, &extent, nullptr, nullptr, &device, 0, 0, nullptr, 0, 0);
        document->Release();
    }
    return 1;
}

int CoreMetafile(IUnknown* data, METAFILEPICT* mfp)
{
    if (!data) return 0;
    CoreImpersonation guard;
    RECT extent;
    IMorDocument* document = DocumentOf(data, &extent);
    if (!document) return 1;
    // All four fields must be -1. One differing field makes this a request to render, which uses
    // *mfp as the caller filled it.
    if (mfp->mm == -1 && mfp->xExt == -1 && mfp->yExt == -1 && mfp->hMF == reinterpret_cast<HMETAFILE>(-1)) {
        // A size question: the longer side becomes 32000.
        const long w = std::labs(static_cast<long>(extent.right) - extent.left);
        const long h = std::labs(static_cast<long>(extent.bottom) - extent.top);
        mfp->hMF = nullptr;
        mfp->mm = MM_ANISOTROPIC;
        if (w == 0 || h == 0) {
            // An empty page has no proportion to scale.
            mfp->xExt = mfp->yExt = 0;
        } else {
            // The smaller factor keeps both sides within 32000: 2000 x 1000 gives min(16, 32) =
            // 16, hence 32000 x 16000. The zero test above keeps the divisions valid.
            const double scale = std::min(32000.0 / w, 32000.0 / h);
            mfp->xExt = static_cast<LONG>(w * scale);
            mfp->yExt = static_cast<LONG>(h * scale);
        }
    } else {
        tagDEVICETYPE device{1, 1, 4, 0};
        document->RenderToMetafile(mfp, 1, &extent, nullptr, nullptr, &device, 0, 0, 0, 0);
    }
    document->Release();
    return 1;
}

// The last Release may run the core's own clean-up, so it needs the guard as much as drawing does.
void CoreRelease(IUnknown* data)
{
    if (!data) return;
    CoreImpersonation guard;
    data->Release();
}

} // namespace kvl

void kvlSetCoreBridge(const KvlCoreBridge* bridge)
{
    std::lock_guard lock(kvl::g_coreLock);
    kvl::g_bridge = kvl::kDefaults;
    if (!bridge) return;
    if (bridge->getClassObject) kvl::g_bridge.getClassObject = bridge->getClassObject;
    if (bridge->importFile) kvl::g_bridge.importFile = bridge->importFile;
    if (bridge->pageExtent) kvl::g_bridge.pageExtent = bridge->pageExtent;
}

using namespace kvl;

KVL_API int WINAPI KVLInitLibraries()
{
    std::lock_guard lock(g_coreLock);
    if (!g_core) {
        // A core that the program already runs is only borrowed: its user
        // shuts it down, not this library.
        g_coreOurs = GetModuleHandleA("KMF40.dll") == nullptr;
        // The module check has to come before this load, after which the core would be found in
        // any case. If the load fails, g_core stays null and the next call tries again, though the
        // use is counted either way.
        g_core = LoadLibraryA("KMF40.dll");
    }
    return ++g_users;
}

KVL_API int WINAPI KVLFreeLibraries()
{
    std::lock_guard lock(g_coreLock);
    // After two KVLInitLibraries calls, the first call here sees 2 and returns the remaining 1.
    // The second sees 1, frees the core and returns FreeLibrary's result instead of a count.
    const int before = g_users--;
    if (g_core && before == 1) {
        // KmfDone lives in the core, so it must run before FreeLibrary unmaps the code.
        if (g_coreOurs)
            if (auto done = kvGetProc<int (*)(DWORD)>(g_core, "KmfDone")) done(0);
        const BOOL freed = FreeLibrary(g_core);
        g_core = nullptr;
        g_coreOurs = false;
        return freed;
    }
    return g_users;
}

namespace {

int RoundHalfUp(float v)
{
    return static_cast<int>(std::lround(v));
}

// The preview a plain native drawing's header points at, or 0.
short PlainPreviewImage(const char* path)
{
    uint8_t header[92];
    if (!ReadNativeHeader(path, header)) return 0;
    const uint32_t offset = header[36] | header[37] << 8 | header[38] << 16 | static_cast<uint32_t>(header[39]) << 24;
    // Zero means no picture is stored, and anything above 0x7FFFFFFF would turn negative in the
    // LONG cast below.
    if (offset == 0 || offset > 0x7FFFFFFFu) return 0;
    KBLLockBreakLoad(TRUE);
    const short image = KBLLoadImageOffset(nullptr, path, static_cast<LONG>(offset), nullptr);
    KBLLockBreakLoad(FALSE);
    return image;
}

// A native drawing's stored preview scaled into width x height, or 0: from
// the "preview.bmp" stream of a storage, else from a plain file's header.
short StoredPreview(const char* path, int width, int height)
{
    const short image = IsStorageFile(path) ? StoragePreviewImage(path) : PlainPreviewImage(path);
    if (!image) return 0;
    const int w = KBLWidth(image), h = KBLHeight(image);
    // The larger ratio makes both sides fit: 400 x 200 into 100 x 100 gives s = 4 and a 100 x 50
    // result.
    const float s = std::max(static_cast<float>(w) / width, static_cast<float>(h) / height);
    const int tw = RoundHalfUp(w / s), th = RoundHalfUp(h / s);
    // Refuses to enlarge: a 50 x 50 preview for 100 x 100 gives s = 0.5 and a target of 100, more
    // than is stored. A side that rounds to 0 is refused too. The caller then draws the picture
    // itself.
    if (w < tw || h < th || tw < 1 || th < 1) {
        KBLDeleteImage(image);
        return 0;
    }
    const short sized = KBLNewSizeImage(image, tw, th, nullptr);
    KBLDeleteImage(image);
    return sized;
}

} // namespace

KVL_API short WINAPI KVLLoadImagePreviewOffset(const char* path, int offset, int width, int height, int flag)
{
    // Sizes count as 16-bit values: 65636 becomes 100, while 40000 turns negative and is rejected
    // below.
    width = static_cast<int16_t>(width);
    height = static_cast<int16_t>(height);
    if (!path || width < 1 || height < 1) return 0;
    EnsureStarted();
    // If the flag cannot be taken the call fails at once. Once it is taken, the Release object
    // gives it back on every return path.
    if (!PreviewFlag().Take()) return 0;
    struct Release {
        ~Release() { PreviewFlag().Release(); }
    } release;
    const short code = KVLGetFormatFileExt(path);
    if (code == 0) return 0;
    short image = 0;
    if (code == KVL_FORMAT_KMF || code == KVL_FORMAT_KMF2) image = StoredPreview(path, width, height);
    if (image) return image;

    const short picture = KVLLoadImageOffset(path, offset, flag);
    if (!picture) return 0;
    image = KBLCreateImage(width, height, 24);
    HBITMAP bitmap = image ? KBLGetBitmap(image) : nullptr;
    if (bitmap) {
        const int pw = KVLWidth(picture), ph = KVLHeight(picture);
        int sw = width, sh = height;
        if (pw > 0 && ph > 0) {
            // A 200 x 100 picture in a 64 x 64 image gives s = 3.125, so it is drawn 64 x 32 with
            // top at 16. A picture without a positive size fills the whole image.
            const float s = std::max(static_cast<float>(pw) / width, static_cast<float>(ph) / height);
            sw = RoundHalfUp(pw / s);
            sh = RoundHalfUp(ph / s);
        }
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, bitmap);
        // Rectangle outlines with the pen and fills with the brush, so both must be white to leave
        // no border.
        HGDIOBJ oldBrush = SelectObject(memory, GetStockObject(WHITE_BRUSH));
        HGDIOBJ oldPen = SelectObject(memory, GetStockObject(WHITE_PEN));
        Rectangle(memory, 0, 0, width, height);
        const int left = (width - sw) / 2, top = (height - sh) / 2;
        KVLStretchDraw(memory, left, top, left + sw, top + sh, picture);
        // The old objects go back before DeleteDC, so the bitmap of the returned image is no
        // longer selected into any device context.
        SelectObject(memory, oldPen);
        SelectObject(memory, oldBrush);
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
    KVLDeleteImage(picture);
    return image;
}
