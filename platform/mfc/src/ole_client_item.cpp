// The container's item of an embedded object: its storage on global memory,
// its creation, verbs and drawing, and the site and frame it gives the
// object for activation in place.
#include "mfc/gdiobj.h"
#include "mfc/mdi.h"
#include "mfc/oledoc.h"
#include "win/com_object.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/ole.h"
#include "win/ole_embed.h"

#include <algorithm>
#include <string>

// Keeps an embedded OLE object in a container document and carries it through creation, drawing,
// in-place activation and saving. COleClientItem holds the object and a compound storage on global
// memory; the object calls back through KvClientSite and, while active in place, through
// KvInPlaceFrame. DoVerb starts an activation, during which the site's callbacks move m_nItemState
// from loaded to active and back. Serialize writes the bytes of the storage and rebuilds the
// object from them. The item deletes the site and the frame hook itself, after the object has been
// released.
IMPLEMENT_DYNAMIC(COleClientItem, CDocItem)

namespace {

// Characters outside ASCII become a question mark, one for each byte.
std::u16string wide(const char* s)
{
    std::u16string out;
    for (const char* p = s ? s : ""; *p; ++p) out += char16_t(static_cast<unsigned char>(*p) < 0x80 ? *p : '?');
    return out;
}

// The reverse of wide: a unit of 0x80 or above becomes a question mark, so a surrogate pair gives
// two.
std::string narrow(LPCOLESTR s)
{
    std::string out;
    for (; s && *s; ++s) out += *s < 0x80 ? char(*s) : '?';
    return out;
}

// Climbs from the window's parent frame to the outermost one, so a view in a multiple-document
// child yields the main frame; null when there is no frame.
CFrameWnd* topFrameOf(CWnd* wnd)
{
    CFrameWnd* top = wnd ? wnd->GetParentFrame() : nullptr;
    while (top)
        if (CFrameWnd* up = top->GetParentFrame())
            top = up;
        else
            break;
    return top;
}

CMultiDocTemplate* multiTemplateOf(CDocument* doc)
{
    return doc ? DYNAMIC_DOWNCAST(CMultiDocTemplate, doc->GetDocTemplate()) : nullptr;
}

// The top-level popups of a menu bar between its separators: groups 0, 1, 2
// of whoever owns the menu (the container's 0, 2, 4, the object's 1, 3, 5).
std::vector<std::vector<int>> groupsOf(HMENU menu)
{
    std::vector<std::vector<int>> groups(3);
    size_t g = 0;
    const int n = menu ? ::GetMenuItemCount(menu) : 0;
    for (int i = 0; i < n; ++i) {
        if (::GetSubMenu(menu, i))
            groups[g].push_back(i);
        else if (g + 1 < groups.size())
            ++g; // a separator is a group gap
    }
    return groups;
}

} // namespace

namespace kvfx {

// Inserts the popups of source's groups into shared at the places the widths
// give, the owner's groups being first (0) or second (1) of each pair; gives
// the popups inserted.
std::vector<HMENU> mergeMenuGroups(HMENU shared, HMENU source, OLEMENUGROUPWIDTHS& widths, int owner)
{
    std::vector<HMENU> inserted;
    const auto groups = groupsOf(source);
    for (int k = 0; k < 3; ++k) {
        const int group = 2 * k + owner;
        int at = 0;
        // A group starts behind all popups of the groups before it, both owners' included. If the
        // container put one popup in each of its groups, the widths are 1, 0, 1, 0, 1, 0. The
        // object's first group then goes in at 1, its second at 3 and its third at 5, since its
        // own widths are filled in along the way.
        for (int g = 0; g < group; ++g) at += std::max(0, int(widths.width[g]));
        int count = 0;
        for (int pos : groups[size_t(k)]) {
            char text[256] = {};
            ::GetMenuStringA(source, UINT(pos), text, sizeof text, MF_BYPOSITION);
            // The popup is shared, not copied: it still belongs to source. It has to leave the
            // shared menu before that is destroyed, because DestroyMenu takes submenus with it.
            HMENU sub = ::GetSubMenu(source, pos);
            if (::InsertMenuA(shared, UINT(at + count), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                              text)) {
                inserted.push_back(sub);
                // A failed insertion is not counted, so the following popups stay adjacent and the
                // width matches what is in the menu.
                ++count;
            }
        }
        widths.width[group] = count;
    }
    return inserted;
}

// Takes the popups out of shared without destroying them.
void unmergeMenuGroups(HMENU shared, const std::vector<HMENU>& popups)
{
    // Runs backwards so that a removal does not shift the positions still to be visited.
    for (int i = ::GetMenuItemCount(shared) - 1; i >= 0; --i)
        if (std::find(popups.begin(), popups.end(), ::GetSubMenu(shared, i)) != popups.end())
            ::RemoveMenu(shared, UINT(i), MF_BYPOSITION);
}

} // namespace kvfx

namespace {

// The document windows (multiple-document children) with an object active in
// place: the object hears when its window stops or starts being the active one.
struct DocWindowHook {
    HWND window;
    WNDPROC previous;
    COleClientItem* item;
};
std::vector<DocWindowHook> g_docWindows;

LRESULT CALLBACK docWindowProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto it =
        std::find_if(g_docWindows.begin(), g_docWindows.end(), [&](const auto& d) { return d.window == h; });
    if (it == g_docWindows.end()) return ::DefWindowProcA(h, message, wParam, lParam);
    // The entry is copied because the call below can add or remove hooks, which would leave the
    // iterator dangling.
    const DocWindowHook hook = *it;
    // WM_NCDESTROY is the last message a window gets, so its entry goes now; the copy still leads
    // to the previous procedure.
    if (message == WM_NCDESTROY) g_docWindows.erase(it);
    const LRESULT r = ::CallWindowProcA(hook.previous, h, message, wParam, lParam);
    if (message == WM_MDIACTIVATE)
        if (IOleInPlaceActiveObject* active = hook.item->GetInPlaceActiveObject())
            active->OnDocWindowActivate(reinterpret_cast<HWND>(lParam) == h);
    return r;
}

void hookDocWindow(COleClientItem* item, CFrameWnd* docFrame)
{
    // A single-document frame has no separate document window to watch.
    if (!DYNAMIC_DOWNCAST(CMDIChildWnd, docFrame)) return;
    const HWND h = docFrame->m_hWnd;
    // A window is hooked once. A second hook would record docWindowProc as its own previous
    // procedure, and calling that could recurse without end.
    if (std::any_of(g_docWindows.begin(), g_docWindows.end(), [&](const auto& d) { return d.window == h; })) return;
    const auto previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(h, GWLP_WNDPROC));
    // The entry must exist before the procedure is set, since docWindowProc finds the previous
    // procedure through it.
    g_docWindows.push_back({h, previous, item});
    ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&docWindowProc));
}

void unhookDocWindow(COleClientItem* item)
{
    for (auto it = g_docWindows.begin(); it != g_docWindows.end();)
        if (it->item == item) {
            // Only our own procedure comes out; one set over it stays.
            if (::IsWindow(it->window) &&
                ::GetWindowLongPtrA(it->window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&docWindowProc))
                ::SetWindowLongPtrA(it->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->previous));
            it = g_docWindows.erase(it);
        } else {
            ++it;
        }
}

} // namespace

// ---- the frame the object merges into ---------------------------------------------------------------------------

struct KvInPlaceFrame final
    : KvUncounted<KvInPlaceFrame,
                  KvIids<IOleInPlaceFrame, IID_IOleInPlaceFrame, IID_IOleInPlaceUIWindow, IID_IOleWindow>> {
    KvInPlaceFrame(COleClientItem* item, CFrameWnd* frame) : m_item(item), m_frame(frame) {}

    STDMETHODIMP GetWindow(HWND* window) override
    {
        if (!window) return E_POINTER;
        *window = m_frame->m_hWnd;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    STDMETHODIMP GetBorder(RECT* border) override
    {
        if (!border) return E_POINTER;
        m_frame->GetClientRect(border);
        return S_OK;
    }
    // The object's bars dock in the frame through its bar layout, not in
    // border space.
    STDMETHODIMP RequestBorderSpace(const RECT*) override { return S_OK; }
    STDMETHODIMP SetBorderSpace(const RECT*) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override
    {
        // The new reference is taken before the old one is dropped, so passing the same object
        // again cannot destroy it.
        if (object) object->AddRef();
        if (m_item->m_lpActiveObject) m_item->m_lpActiveObject->Release();
        m_item->m_lpActiveObject = object;
        return S_OK;
    }
    STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override
    {
        if (!shared || !widths) return E_INVALIDARG;
        CMultiDocTemplate* t = multiTemplateOf(m_item->GetDocument());
        // The container's popups take groups 0, 2 and 4. Without a template or an in-place menu
        // the three widths become 0. The popups are remembered for RemoveMenus.
        m_popups = kvfx::mergeMenuGroups(shared, t ? t->m_hMenuInPlace : nullptr, *widths, 0);
        return S_OK;
    }
    STDMETHODIMP SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) override
    {
        auto* mdi = DYNAMIC_DOWNCAST(CMDIFrameWnd, m_frame);
        // A shared menu is installed together with its descriptor, by which OLE routes commands to
        // the container or the object. A null one removes the descriptor and brings back the
        // frame's own menu.
        if (shared) {
            if (mdi)
                mdi->MDISetMenu(shared, mdi->GetWindowMenuPopup(shared));
            else
                ::SetMenu(m_frame->m_hWnd, shared);
            return ::OleSetMenuDescriptor(descriptor, m_frame->m_hWnd, activeObject, this, m_item->m_lpActiveObject);
        }
        ::OleSetMenuDescriptor(nullptr, m_frame->m_hWnd, nullptr, nullptr, nullptr);
        restoreMenu();
        return S_OK;
    }
    STDMETHODIMP RemoveMenus(HMENU shared) override
    {
        if (!shared) return E_INVALIDARG;
        // The container's popups come out here and stay alive, so the object can destroy the
        // shared menu afterwards.
        kvfx::unmergeMenuGroups(shared, m_popups);
        m_popups.clear();
        return S_OK;
    }
    STDMETHODIMP SetStatusText(LPCOLESTR text) override
    {
        m_frame->SetMessageText(narrow(text).c_str());
        return S_OK;
    }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(MSG* msg, WORD) override
    {
        CMultiDocTemplate* t = multiTemplateOf(m_item->GetDocument());
        // The template's in-place table comes first and the frame's own table is the fallback.
        // S_FALSE tells the object that the key was not used.
        HACCEL accel = t && t->m_hAccelInPlace ? t->m_hAccelInPlace : m_frame->m_hAccelTable;
        return msg && accel && ::TranslateAcceleratorA(m_frame->m_hWnd, accel, msg) ? S_OK : S_FALSE;
    }

    // The frame's own menu bar (a multiple-document frame's follows its active child).
    void restoreMenu()
    {
        if (auto* mdi = DYNAMIC_DOWNCAST(CMDIFrameWnd, m_frame))
            mdi->OnUpdateFrameMenu(nullptr);
        else
            ::SetMenu(m_frame->m_hWnd, m_frame->m_hMenuDefault);
    }

    COleClientItem* m_item;
    CFrameWnd* m_frame;
    std::vector<HMENU> m_popups;
};

// ---- the site ------------------------------------------------------------------------------------------------------

struct KvClientSite final
    : KvUncounted<KvClientSite, KvIids<IOleClientSite, IID_IOleClientSite>,
                  KvIids<IOleInPlaceSite, IID_IOleInPlaceSite, IID_IOleWindow>, KvIids<IAdviseSink, IID_IAdviseSink>> {
    // Remembers the module state at creation. The object may call from another module's code, so
    // callbacks that run the item's code switch to this state first and find the right application
    // and resources.
    explicit KvClientSite(COleClientItem* item) : m_item(item), m_state(AfxGetModuleState()) {}

    // IOleClientSite
    STDMETHODIMP SaveObject() override
    {
        AFX_MANAGE_STATE(m_state);
        return m_item->SaveToStorage();
    }
    STDMETHODIMP ShowObject() override
    {
        AFX_MANAGE_STATE(m_state);
        m_item->OnShowItem();
        return S_OK;
    }
    STDMETHODIMP OnShowWindow(BOOL show) override
    {
        AFX_MANAGE_STATE(m_state);
        // While the item is active in place, its state belongs to the activation callbacks and the
        // open or loaded state is not written over it.
        if (!m_item->IsInPlaceActive())
            m_item->m_nItemState = show ? COleClientItem::openState : COleClientItem::loadedState;
        m_item->OnChange(OLE_CHANGED_STATE, DWORD(m_item->m_nItemState));
        return S_OK;
    }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override
    {
        if (!window) return E_POINTER;
        *window = m_item->m_pView ? m_item->m_pView->m_hWnd : nullptr;
        // There is a window to give only while the item has a view, which DoVerb sets before it
        // calls the object.
        return *window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    STDMETHODIMP CanInPlaceActivate() override
    {
        AFX_MANAGE_STATE(m_state);
        // S_FALSE refuses activation in place; an object usually opens in a window of its own
        // instead.
        return m_item->m_pView && m_item->CanActivate() ? S_OK : S_FALSE;
    }
    STDMETHODIMP OnInPlaceActivate() override
    {
        AFX_MANAGE_STATE(m_state);
        // The virtual first: it still sees the item as not active.
        m_item->OnActivate();
        m_item->m_nItemState = COleClientItem::activeState;
        // This reference is held until OnInPlaceDeactivate and serves Deactivate, DeactivateUI and
        // SetItemRects.
        if (m_item->m_lpObject)
            m_item->m_lpObject->QueryInterface(IID_IOleInPlaceObject,
                                               reinterpret_cast<void**>(&m_item->m_lpInPlaceObject));
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override
    {
        AFX_MANAGE_STATE(m_state);
        m_item->m_nItemState = COleClientItem::activeUIState;
        m_item->OnActivateUI();
        return S_OK;
    }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, RECT* posRect, RECT* clipRect,
                                  LPOLEINPLACEFRAMEINFO info) override
    {
        AFX_MANAGE_STATE(m_state);
        if (!frame || !doc || !posRect || !clipRect) return E_POINTER;
        *frame = nullptr;
        *doc = nullptr;
        CFrameWnd* top = m_item->GetDocFrame(m_item->m_pView);
        if (!top) return E_FAIL;
        // The hook is kept across activations and replaced when the item now sits under a
        // different top frame, because it stores the frame's pointer.
        if (!m_item->m_pFrameHook || m_item->m_pFrameHook->m_frame != top) {
            delete m_item->m_pFrameHook;
            m_item->m_pFrameHook = new KvInPlaceFrame(m_item, top);
        }
        *frame = m_item->m_pFrameHook;
        hookDocWindow(m_item, m_item->m_pView->GetParentFrame());
        CRect pos = m_item->m_rectPos;
        // The virtual gets the stored rectangle and may change it; the result is stored, so later
        // calls start from it.
        m_item->OnGetItemPosition(pos);
        m_item->m_rectPos = pos;
        *posRect = pos;
        // The object is clipped to the client area of the view.
        m_item->m_pView->GetClientRect(clipRect);
        if (info) {
            CMultiDocTemplate* t = multiTemplateOf(m_item->GetDocument());
            info->fMDIApp = DYNAMIC_DOWNCAST(CMDIFrameWnd, top) != nullptr;
            info->hwndFrame = top->m_hWnd;
            info->haccel = t ? t->m_hAccelInPlace : nullptr;
            // With a null destination CopyAcceleratorTable copies nothing and returns the number
            // of entries.
            info->cAccelEntries = info->haccel ? UINT(::CopyAcceleratorTableA(info->haccel, nullptr, 0)) : 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return S_OK; }
    STDMETHODIMP OnUIDeactivate(BOOL undoable) override
    {
        AFX_MANAGE_STATE(m_state);
        // Leaving the user interface keeps the object active in place; a state already changed by
        // something else is left alone.
        if (m_item->m_nItemState == COleClientItem::activeUIState) m_item->m_nItemState = COleClientItem::activeState;
        // The object took its menus and bars away: the frame's own again.
        if (KvInPlaceFrame* f = m_item->m_pFrameHook) {
            ::OleSetMenuDescriptor(nullptr, f->m_frame->m_hWnd, nullptr, nullptr, nullptr);
            // The frame gets its menu and layout back before OnDeactivateUI, so an override sees
            // the restored frame.
            f->restoreMenu();
            f->m_frame->RecalcLayout();
        }
        m_item->OnDeactivateUI(undoable);
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivate() override
    {
        AFX_MANAGE_STATE(m_state);
        // The state changes first and the interface pointers are cleared next, so that
        // OnDeactivate already finds the item inactive.
        m_item->m_nItemState = COleClientItem::loadedState;
        unhookDocWindow(m_item);
        if (m_item->m_lpInPlaceObject) m_item->m_lpInPlaceObject->Release();
        m_item->m_lpInPlaceObject = nullptr;
        if (m_item->m_lpActiveObject) m_item->m_lpActiveObject->Release();
        m_item->m_lpActiveObject = nullptr;
        m_item->m_hWndServer = nullptr;
        m_item->OnDeactivate();
        // The view is forgotten last, so an override of OnDeactivate can still use it.
        m_item->m_pView = nullptr;
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override
    {
        AFX_MANAGE_STATE(m_state);
        m_item->Deactivate();
        return S_OK;
    }
    STDMETHODIMP OnPosRectChange(LPCRECT posRect) override
    {
        AFX_MANAGE_STATE(m_state);
        if (!posRect) return E_INVALIDARG;
        // The object merely asks for a new place; OnChangeItemPosition decides and its default
        // grants it through SetItemRects.
        return m_item->OnChangeItemPosition(CRect(*posRect)) ? S_OK : E_FAIL;
    }

    // IAdviseSink
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override
    {
        AFX_MANAGE_STATE(m_state);
        m_item->OnChange(OLE_CHANGED, DVASPECT_CONTENT);
    }
    STDMETHODIMP_(void) OnViewChange(DWORD aspect, LONG) override
    {
        AFX_MANAGE_STATE(m_state);
        m_item->OnChange(OLE_CHANGED, aspect);
    }
    STDMETHODIMP_(void) OnSave() override
    {
        AFX_MANAGE_STATE(m_state);
        m_item->OnChange(OLE_SAVED, 0);
    }
    STDMETHODIMP_(void) OnClose() override
    {
        AFX_MANAGE_STATE(m_state);
        // A closed object is still held and can run again, hence loaded and not empty.
        if (!m_item->IsInPlaceActive() && m_item->m_lpObject) m_item->m_nItemState = COleClientItem::loadedState;
        m_item->OnChange(OLE_CLOSED, 0);
    }

    COleClientItem* m_item;
    AFX_MODULE_STATE* m_state;
};

// ---- the item --------------------------------------------------------------------------------------------------------

COleClientItem::COleClientItem(COleDocument* pContainerDoc) : m_pSite(new KvClientSite(this))
{
    if (pContainerDoc) pContainerDoc->AddItem(this);
}

COleClientItem::~COleClientItem()
{
    // The object goes first, since closing it can call back into the site and the frame hook
    // deleted below. Virtual calls made from here reach this class's versions, not those of a
    // derived class, whose part is already gone.
    Release(OLECLOSE_NOSAVE);
    unhookDocWindow(this);
    delete m_pFrameHook;
    delete m_pSite;
}

BOOL COleClientItem::NewStorage()
{
    // A null handle makes OLE allocate the memory, and TRUE lets the last release of the lock
    // bytes free it.
    if (FAILED(::CreateILockBytesOnHGlobal(nullptr, TRUE, &m_lpLockBytes))) return FALSE;
    if (FAILED(::StgCreateDocfileOnILockBytes(m_lpLockBytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                              &m_lpStorage))) {
        // On failure the item is left without lock bytes, so a later attempt starts from nothing.
        m_lpLockBytes->Release();
        m_lpLockBytes = nullptr;
        return FALSE;
    }
    return TRUE;
}

// The common end of creating, loading and converting. A failure clears the item completely;
// success connects the notifications, names the host and marks the item loaded.
BOOL COleClientItem::FinishCreate(HRESULT hr)
{
    if (FAILED(hr) || !m_lpObject) {
        Release(OLECLOSE_NOSAVE);
        return FALSE;
    }
    // The connection number is kept because Unadvise needs it when the object is let go.
    m_lpObject->Advise(static_cast<IAdviseSink*>(m_pSite), &m_dwConnection);
    CWinApp* app = AfxGetApp();
    const std::u16string appName = wide(app && app->m_pszAppName ? app->m_pszAppName : "");
    const std::u16string docName = wide(GetDocument() ? GetDocument()->GetTitle().str().c_str() : "");
    m_lpObject->SetHostNames(reinterpret_cast<LPCOLESTR>(appName.c_str()),
                             reinterpret_cast<LPCOLESTR>(docName.c_str()));
    m_nItemState = loadedState;
    return TRUE;
}

BOOL COleClientItem::CreateNewItem(REFCLSID clsid, DWORD render, CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    // An item can be used again: whatever it held is closed without saving before the new object
    // is made.
    Release(OLECLOSE_NOSAVE);
    if (!NewStorage()) return FALSE;
    FORMATETC f{cfFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
    const HRESULT hr =
        ::OleCreate(clsid, IID_IOleObject, render, lpFormatEtc ? lpFormatEtc : (cfFormat ? &f : nullptr),
                    static_cast<IOleClientSite*>(m_pSite), m_lpStorage, reinterpret_cast<void**>(&m_lpObject));
    return FinishCreate(hr);
}

BOOL COleClientItem::CreateFromData(IDataObject* pDataObject, DWORD render, CLIPFORMAT cfFormat,
                                    LPFORMATETC lpFormatEtc)
{
    Release(OLECLOSE_NOSAVE);
    // The former object is already gone at this point, so null data leaves the item empty.
    if (!pDataObject || !NewStorage()) return FALSE;
    FORMATETC f{cfFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_NULL};
    const HRESULT hr =
        ::OleCreateFromData(pDataObject, IID_IOleObject, render, lpFormatEtc ? lpFormatEtc : (cfFormat ? &f : nullptr),
                            static_cast<IOleClientSite*>(m_pSite), m_lpStorage, reinterpret_cast<void**>(&m_lpObject));
    return FinishCreate(hr);
}

BOOL COleClientItem::CreateFromClipboard(DWORD render, CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    IDataObject* data = nullptr;
    // When the clipboard cannot be read, the call ends before CreateFromData and the item keeps
    // its present object.
    if (FAILED(::OleGetClipboard(&data)) || !data) return FALSE;
    const BOOL ok = CreateFromData(data, render, cfFormat, lpFormatEtc);
    data->Release();
    return ok;
}

BOOL COleClientItem::CanPaste()
{
    // Registering a name that is already known returns its existing number, so this can be called
    // repeatedly.
    return ::IsClipboardFormatAvailable(::RegisterClipboardFormatA(CFSTR_EMBEDDEDOBJECT)) ||
           ::IsClipboardFormatAvailable(::RegisterClipboardFormatA(CFSTR_EMBEDSOURCE));
}

BOOL COleClientItem::CanPasteLink()
{
    return ::IsClipboardFormatAvailable(::RegisterClipboardFormatA(CFSTR_LINKSOURCE));
}

CLSID COleClientItem::GetClassID() const
{
    // Without an object the result is the all-zero class id.
    CLSID clsid{};
    if (m_lpObject) m_lpObject->GetUserClassID(&clsid);
    return clsid;
}

BOOL COleClientItem::GetExtent(LPSIZE lpSize, DWORD nDrawAspect)
{
    if (!m_lpObject || !lpSize) return FALSE;
    // The size is in HIMETRIC, hundredths of a millimetre, as OLE measures extents, not in pixels.
    SIZEL size{};
    if (FAILED(m_lpObject->GetExtent(nDrawAspect, &size))) return FALSE;
    *lpSize = size;
    return TRUE;
}

BOOL COleClientItem::SetExtent(const CSize& size, DWORD nDrawAspect)
{
    if (!m_lpObject) return FALSE;
    SIZEL s{size.cx, size.cy};
    return SUCCEEDED(m_lpObject->SetExtent(nDrawAspect, &s));
}

BOOL COleClientItem::Draw(CDC* pDC, LPCRECT lpBounds, DWORD nDrawAspect)
{
    if (!m_lpObject || !pDC || !lpBounds) return FALSE;
    IViewObject* view = nullptr;
    // An object without IViewObject cannot draw itself, and the call gives FALSE.
    if (FAILED(m_lpObject->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)))) return FALSE;
    const RECTL bounds{lpBounds->left, lpBounds->top, lpBounds->right, lpBounds->bottom};
    // The index -1 stands for the whole object, and the object scales its picture to the bounds.
    const HRESULT hr = view->Draw(nDrawAspect, -1, nullptr, nullptr, nullptr, pDC->m_hDC, &bounds, nullptr, nullptr, 0);
    view->Release();
    return SUCCEEDED(hr);
}

BOOL COleClientItem::DoVerb(LONG nVerb, CView* pView, LPMSG lpMsg)
{
    if (!m_lpObject) return FALSE;
    // Must be set before the verb runs: the site's CanInPlaceActivate, GetWindow and
    // GetWindowContext are called during it and read m_pView. An item already active keeps its
    // view.
    if (pView && !IsInPlaceActive()) m_pView = pView;
    CRect pos = m_rectPos;
    OnGetItemPosition(pos);
    m_rectPos = pos;
    HWND parent = m_pView ? m_pView->m_hWnd : nullptr;
    const HRESULT hr = m_lpObject->DoVerb(nVerb, lpMsg, static_cast<IOleClientSite*>(m_pSite), -1, parent, &pos);
    // A verb that did not activate in place, such as one that opened a separate window, leaves no
    // view behind.
    if (!IsInPlaceActive()) m_pView = nullptr;
    if (IsInPlaceActive() && m_lpInPlaceObject) m_lpInPlaceObject->GetWindow(&m_hWndServer);
    // The two excluded codes are success codes by their sign, yet they mean that the verb asked
    // for was not carried out.
    return SUCCEEDED(hr) && hr != OLEOBJ_S_INVALIDVERB && hr != OLEOBJ_S_CANNOT_DOVERB_NOW;
}

void COleClientItem::DeactivateUI()
{
    if (m_nItemState == activeUIState && m_lpInPlaceObject) m_lpInPlaceObject->UIDeactivate();
}

void COleClientItem::Deactivate()
{
    if (!IsInPlaceActive() || !m_lpInPlaceObject) return;
    IOleInPlaceObject* ip = m_lpInPlaceObject;
    // During InPlaceDeactivate the site's OnInPlaceDeactivate releases the item's reference and
    // clears the member, so a reference of our own keeps the object alive until the call returns.
    ip->AddRef();
    ip->InPlaceDeactivate();
    ip->Release();
}

void COleClientItem::Close(DWORD dwCloseOption)
{
    if (!m_lpObject) return;
    // The object leaves the view first, and the save comes before the close, while the object can
    // still write its data. It stays held afterwards and can run again.
    Deactivate();
    if (dwCloseOption == OLECLOSE_SAVEIFDIRTY) SaveToStorage();
    m_lpObject->Close(dwCloseOption);
    if (m_nItemState != emptyState) m_nItemState = loadedState;
}

BOOL COleClientItem::SetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect)
{
    if (!IsInPlaceActive() || !m_lpInPlaceObject) return FALSE;
    // Without a position the stored one is offered to OnGetItemPosition for adjustment; a given
    // one is taken as it is. Either way the result becomes the stored position.
    CRect pos = lpPosRect ? CRect(*lpPosRect) : m_rectPos;
    if (!lpPosRect) OnGetItemPosition(pos);
    m_rectPos = pos;
    CRect clip;
    if (lpClipRect)
        clip = *lpClipRect;
    else if (m_pView)
        m_pView->GetClientRect(&clip);
    return SUCCEEDED(m_lpInPlaceObject->SetObjectRects(&pos, &clip));
}

HRESULT COleClientItem::SaveToStorage()
{
    if (!m_lpObject || !m_lpStorage) return E_UNEXPECTED;
    IPersistStorage* persist = nullptr;
    HRESULT hr = m_lpObject->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist));
    if (FAILED(hr)) return hr;
    // TRUE says that the object is saved into the storage it was loaded from.
    hr = ::OleSave(persist, m_lpStorage, TRUE);
    // Commit makes the changes reach the lock bytes, from whose memory Serialize reads.
    if (SUCCEEDED(hr)) hr = m_lpStorage->Commit(STGC_DEFAULT);
    // After a save an object may not write to its storage until SaveCompleted, so this is called
    // after a failed save too.
    persist->SaveCompleted(nullptr);
    persist->Release();
    return hr;
}

// Lets go from the top down: the object, which may hold the storage, then the storage, then the
// lock bytes under it. Members are cleared on the way, so a second call does nothing more.
void COleClientItem::Release(DWORD dwCloseOption)
{
    if (m_lpObject) {
        Close(dwCloseOption);
        // The notifications end after Close, so OnClose can still arrive during it.
        if (m_dwConnection) m_lpObject->Unadvise(m_dwConnection);
        m_dwConnection = 0;
        // From here on the object has no pointer to the site, even if someone else keeps the
        // object alive.
        m_lpObject->SetClientSite(nullptr);
        m_lpObject->Release();
        m_lpObject = nullptr;
    }
    if (m_lpStorage) m_lpStorage->Release();
    m_lpStorage = nullptr;
    if (m_lpLockBytes) m_lpLockBytes->Release();
    m_lpLockBytes = nullptr;
    m_nItemState = emptyState;
}

// Saved by the old class, loaded by the new from the same storage.
BOOL COleClientItem::ConvertTo(REFCLSID clsidNew)
{
    // An object active in place must be deactivated by the caller first.
    if (!m_lpObject || !m_lpStorage || IsInPlaceActive()) return FALSE;
    const CLSID old = GetClassID();
    if (old == clsidNew) return TRUE;
    if (FAILED(SaveToStorage())) return FALSE;
    // The storage stays; the old object lets it go.
    IOleObject* previous = m_lpObject;
    // The data was saved just above, so the old object closes without saving again.
    previous->Close(OLECLOSE_NOSAVE);
    if (m_dwConnection) previous->Unadvise(m_dwConnection);
    m_dwConnection = 0;
    previous->SetClientSite(nullptr);
    previous->Release();
    m_lpObject = nullptr;
    // Set after the close, because the OnClose callback may have put the state back to loaded.
    m_nItemState = emptyState;
    auto load = [this](REFCLSID clsid) {
        // OleLoad takes the class from the storage, so the new class id has to be written there
        // before loading.
        if (FAILED(::WriteClassStg(m_lpStorage, clsid)) || FAILED(m_lpStorage->Commit(STGC_DEFAULT))) return false;
        IOleObject* object = nullptr;
        if (FAILED(::OleLoad(m_lpStorage, IID_IOleObject, static_cast<IOleClientSite*>(m_pSite),
                             reinterpret_cast<void**>(&object))) ||
            !object)
            return false;
        // The member is set after a successful load; a failed attempt leaves it null for the next
        // one.
        m_lpObject = object;
        return true;
    };
    if (load(clsidNew)) return FinishCreate(S_OK);
    // The new class cannot take it: the object comes back as it was.
    if (load(old)) FinishCreate(S_OK);
    // FALSE is returned even when the old object came back. If that load failed too, the item has
    // its storage but no object.
    return FALSE;
}

// The item's storage as a length and its bytes.
void COleClientItem::Serialize(CArchive& ar)
{
    constexpr DWORD kMaxBytes = 256u << 20;
    if (ar.IsStoring()) {
        DWORD size = 0;
        HGLOBAL block = nullptr;
        if (SUCCEEDED(SaveToStorage()) && SUCCEEDED(::GetHGlobalFromILockBytes(m_lpLockBytes, &block)))
            size = DWORD(std::min<SIZE_T>(::GlobalSize(block), kMaxBytes));
        const void* bytes = size ? ::GlobalLock(block) : nullptr;
        // A failed save or lock is stored as length 0, which loads again as an empty item and
        // keeps the archive readable behind it.
        if (!bytes) size = 0;
        ar.Write(&size, sizeof size);
        if (size) ar.Write(bytes, size);
        if (bytes) ::GlobalUnlock(block);
        return;
    }
    Release(OLECLOSE_NOSAVE);
    DWORD size = 0;
    // A short read, a zero length or one above 268435456 bytes ends here with the item empty,
    // before memory is allocated.
    if (ar.Read(&size, sizeof size) != sizeof size || size == 0 || size > kMaxBytes) return;
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    void* to = block ? ::GlobalLock(block) : nullptr;
    const bool read = to && ar.Read(to, size) == size;
    if (to) ::GlobalUnlock(block);
    // With TRUE the lock bytes take over the block once they are created. Until then it is ours
    // and must be freed here; afterwards Release frees it through them.
    if (!read || FAILED(::CreateILockBytesOnHGlobal(block, TRUE, &m_lpLockBytes))) {
        if (block) ::GlobalFree(block);
        return;
    }
    if (FAILED(::StgOpenStorageOnILockBytes(m_lpLockBytes, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                            &m_lpStorage))) {
        Release(OLECLOSE_NOSAVE);
        return;
    }
    // If the object cannot be loaded, FinishCreate also releases the storage just opened.
    FinishCreate(::OleLoad(m_lpStorage, IID_IOleObject, static_cast<IOleClientSite*>(m_pSite),
                           reinterpret_cast<void**>(&m_lpObject)));
}

// ---- the defaults of the virtuals --------------------------------------------------------------------------------

void COleClientItem::OnChange(OLE_NOTIFICATION nCode, DWORD)
{
    // New content or a save by the object changes what the document stores. A mere change of state
    // or a close does not mark it modified.
    if ((nCode == OLE_CHANGED || nCode == OLE_SAVED) && GetDocument()) GetDocument()->SetModifiedFlag();
}

void COleClientItem::OnGetItemPosition(CRect& rPosition)
{
    // A place nobody chose: the object's extent at 96 pixels an inch.
    if (rPosition.IsRectEmpty()) {
        SIZE size{};
        // Without an extent a square of 5000 HIMETRIC is used: 5000 * 96 / 2540 gives 188 pixels,
        // so the rectangle is 10, 10, 198, 198.
        if (!GetExtent(&size)) size = SIZE{5000, 5000};
        rPosition = CRect(10, 10, 10 + int(size.cx * 96L / 2540), 10 + int(size.cy * 96L / 2540));
    }
}

void COleClientItem::OnDeactivateUI(BOOL) {}

BOOL COleClientItem::CanActivate()
{
    // An object shown as an icon is not activated in place, nor is one whose top frame is
    // minimized.
    if (m_nDrawAspect == DVASPECT_ICON) return FALSE;
    CFrameWnd* top = topFrameOf(m_pView);
    return !top || !::IsIconic(top->m_hWnd);
}

void COleClientItem::OnActivate() {}

void COleClientItem::OnActivateUI() {}

void COleClientItem::OnDeactivate() {}

BOOL COleClientItem::OnChangeItemPosition(const CRect& rectPos)
{
    // Accepts the object's wish as it stands; the null clip lets SetItemRects use the view's
    // client area.
    return SetItemRects(&rectPos, nullptr);
}

void COleClientItem::OnShowItem() {}

// Names the frame that receives the object's menus. Null for a view without a frame makes
// GetWindowContext fail.
CFrameWnd* COleClientItem::GetDocFrame(CView* pView)
{
    return topFrameOf(pView);
}
