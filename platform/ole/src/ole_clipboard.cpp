// The OLE clipboard over the window layer's: a hidden owner window promises
// every format of the data object set here and renders one when the
// clipboard asks for it (WM_RENDERFORMAT), all of them when the owner goes
// (WM_RENDERALLFORMATS) or the clipboard is flushed; it lets the object go
// when another owner takes the clipboard over (WM_DESTROYCLIPBOARD).
#include "ole_internal.h"

#include "win/errors.h"
#include "win/ole.h"
#include "win/user.h"

#include <mutex>

namespace kvole {

namespace {

constexpr char kOwnerClass[] = "KvOleClipboardOwner";
// Media that Render can turn into a clipboard handle. A format offering none of them is never
// promised, and the same mask narrows what GetData is later asked for.
constexpr DWORD kCarried = TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_MFPICT | TYMED_ENHMF | TYMED_GDI;

// Process-wide state under mx. The object and its promises are stored together at the end of
// OleSetClipboard and cleared together by TakeData, so a promise refers to the object held at that
// moment.
struct OleClipboard {
    std::mutex mx;
    HWND owner = nullptr;
    IDataObject* data = nullptr; // the object set here, one reference
    std::vector<FORMATETC> promised;
};

OleClipboard& Clip()
{
    static OleClipboard clip;
    return clip;
}

// The reference is added while the lock is held; otherwise a TakeData on another thread could lead
// to the last release before the caller reaches GetData. The caller releases it.
IDataObject* CurrentData(FORMATETC* format, CLIPFORMAT wanted)
{
    OleClipboard& c = Clip();
    std::lock_guard hold(c.mx);
    if (!c.data) return nullptr;
    for (const FORMATETC& f : c.promised)
        if (f.cfFormat == wanted) {
            *format = f;
            c.data->AddRef();
            return c.data;
        }
    return nullptr;
}

// A clipboard handle of the format made from the object set here.
HANDLE Render(CLIPFORMAT wanted)
{
    FORMATETC format{};
    IDataObject* data = CurrentData(&format, wanted);
    if (!data) return nullptr;
    format.tymed &= kCarried;
    STGMEDIUM medium{};
    HANDLE handle = nullptr;
    if (SUCCEEDED(data->GetData(&format, &medium))) {
        // HandleOfMedium returns a copy, so the medium can be released at once and the handle
        // belongs to the caller.
        handle = HandleOfMedium(wanted, medium);
        ReleaseStgMedium(&medium);
    }
    data->Release();
    return handle;
}

// Needs the clipboard open. SetClipboardData takes the handle over only when it succeeds, so a
// refused one is freed here. A format that renders to nothing is passed over.
void RenderInto(CLIPFORMAT format)
{
    if (HANDLE handle = Render(format))
        if (!SetClipboardData(format, handle)) FreeHandle(format, handle);
}

// Returns a copy because the loops over it call RenderInto, which locks mx again through
// CurrentData; walking the list itself under the lock would deadlock.
std::vector<FORMATETC> Promised()
{
    std::lock_guard hold(Clip().mx);
    return Clip().promised;
}

// Takes the object and its promises out of the state; the caller releases it.
IDataObject* TakeData()
{
    OleClipboard& c = Clip();
    std::lock_guard hold(c.mx);
    IDataObject* data = c.data;
    c.data = nullptr;
    c.promised.clear();
    return data;
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Whoever asked for the format has the clipboard open already, so it is neither opened nor
    // closed here.
    case WM_RENDERFORMAT: RenderInto(static_cast<CLIPFORMAT>(wParam)); return 0;
    case WM_RENDERALLFORMATS: {
        const bool opened = OpenClipboard(window) != FALSE;
        for (const FORMATETC& f : Promised()) RenderInto(f.cfFormat);
        if (opened) CloseClipboard();
        return 0;
    }
    case WM_DESTROYCLIPBOARD:
        // Finds nothing when OleSetClipboard or OleFlushClipboard has taken the object already,
        // which keeps the release to one.
        if (IDataObject* data = TakeData()) data->Release();
        return 0;
    case WM_DESTROY: {
        std::lock_guard hold(Clip().mx);
        if (Clip().owner == window) Clip().owner = nullptr;
        return 0;
    }
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

HWND Owner()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &OwnerProc;
        wc.lpszClassName = kOwnerClass;
        RegisterClassA(&wc);
    });
    {
        std::lock_guard hold(Clip().mx);
        if (Clip().owner && IsWindow(Clip().owner)) return Clip().owner;
    }
    HWND made = CreateWindowExA(0, kOwnerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    std::lock_guard hold(Clip().mx);
    if (Clip().owner && IsWindow(Clip().owner)) {
        if (made) DestroyWindow(made);
        return Clip().owner;
    }
    Clip().owner = made;
    return made;
}

// COM identity: two interface pointers may differ and still be one object, so only their IUnknown
// pointers are compared. Null equals nothing, not even null.
bool SameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b) return false;
    IUnknown* ia = nullptr;
    IUnknown* ib = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib));
    const bool same = ia && ia == ib;
    if (ia) ia->Release();
    if (ib) ib->Release();
    return same;
}

// The clipboard's formats now, each with the medium it travels in.
std::vector<FORMATETC> ClipboardFormats()
{
    std::vector<FORMATETC> formats;
    // A clipboard that cannot be opened gives an empty list, so OleGetClipboard then hands out an
    // object without formats rather than an error.
    if (!OpenClipboard(nullptr)) return formats;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) {
        const auto format = static_cast<CLIPFORMAT>(f);
        formats.push_back(FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TymedOfFormat(format)});
    }
    CloseClipboard();
    return formats;
}

// What GetClipboardData returns stays the clipboard's, so it is duplicated before closing. The
// caller frees the copy.
HANDLE ClipboardCopy(CLIPFORMAT format)
{
    if (!OpenClipboard(nullptr)) return nullptr;
    HANDLE held = GetClipboardData(format);
    HANDLE copy = held ? OleDuplicateData(held, format, 0) : nullptr;
    CloseClipboard();
    return copy;
}

} // namespace

} // namespace kvole

using namespace kvole;

KV_EXTERN_C
{
    HRESULT WINAPI OleSetClipboard(IDataObject * data)
    {
        HWND owner = Owner();
        if (!owner) return E_OUTOFMEMORY;
        if (!data) {
            // Taken before EmptyClipboard, whose WM_DESTROYCLIPBOARD would otherwise release the
            // object in OwnerProc too.
            IDataObject* old = TakeData();
            if (!old) return S_OK;
            // If another owner has taken over, its contents are left alone and only the reference
            // is dropped.
            if (GetClipboardOwner() == owner && OpenClipboard(owner)) {
                EmptyClipboard();
                CloseClipboard();
            }
            old->Release();
            return S_OK;
        }
        std::vector<FORMATETC> formats = FormatsOf(data);
        if (!OpenClipboard(owner)) return CLIPBRD_E_CANT_OPEN;
        // The object set before goes with what the clipboard held.
        IDataObject* old = TakeData();
        // Emptying also makes the window given to OpenClipboard the owner, and so the receiver of
        // the render messages.
        if (!EmptyClipboard()) {
            CloseClipboard();
            if (old) old->Release();
            return CLIPBRD_E_CANT_EMPTY;
        }
        std::vector<FORMATETC> promised;
        for (FORMATETC& f : formats) {
            // For example, a format offered only as TYMED_ISTORAGE is skipped, while
            // TYMED_ISTORAGE | TYMED_HGLOBAL is promised and later rendered from the HGLOBAL
            // alone.
            if (!(f.tymed & kCarried)) continue;
            // A promise is answered with no handle and no error.
            SetLastError(ERROR_SUCCESS);
            if (!SetClipboardData(f.cfFormat, nullptr) && GetLastError() != ERROR_SUCCESS) {
                // Emptied again so that no promises stay behind without an object to answer them.
                // The new object has not been referenced yet.
                EmptyClipboard();
                CloseClipboard();
                if (old) old->Release();
                return CLIPBRD_E_CANT_SET;
            }
            promised.push_back(f);
        }
        // Stored before CloseClipboard: once it is closed, anyone may ask for a promised format,
        // and CurrentData must find the object by then.
        data->AddRef();
        {
            std::lock_guard hold(Clip().mx);
            Clip().data = data;
            Clip().promised = std::move(promised);
        }
        CloseClipboard();
        if (old) old->Release();
        return S_OK;
    }

    HRESULT WINAPI OleGetClipboard(IDataObject * *out)
    {
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        HandleSource source;
        // The list of formats is fixed now, but the data are fetched at each GetData, from
        // whatever the clipboard holds then.
        source.formats = ClipboardFormats();
        source.fetch = &ClipboardCopy;
        return CreateHandleDataObject(std::move(source), out);
    }

    HRESULT WINAPI OleFlushClipboard()
    {
        HWND owner;
        {
            std::lock_guard hold(Clip().mx);
            if (!Clip().data) return S_OK;
            owner = Clip().owner;
        }
        if (!owner || !OpenClipboard(owner)) return CLIPBRD_E_CANT_OPEN;
        // Rendered without emptying first, so each handle replaces its promise in place. The
        // object is taken out only afterwards, since Render needs it.
        for (const FORMATETC& f : Promised()) RenderInto(f.cfFormat);
        IDataObject* data = TakeData();
        CloseClipboard();
        if (data) data->Release();
        return S_OK;
    }

    HRESULT WINAPI OleIsCurrentClipboard(IDataObject * data)
    {
        if (!data) return S_FALSE;
        IDataObject* current = nullptr;
        {
            std::lock_guard hold(Clip().mx);
            current = Clip().data;
            // The added reference keeps the object alive while SameObject calls its QueryInterface
            // outside the lock.
            if (current) current->AddRef();
        }
        const bool same = SameObject(current, data);
        if (current) current->Release();
        return same ? S_OK : S_FALSE;
    }
}
