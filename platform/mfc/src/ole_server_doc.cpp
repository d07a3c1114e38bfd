// The server document: the object a container holds (its interfaces), its
// data in the container's storage, its verbs, and its activation in place
// with the menus merged into the container's frame and the bars in it.
#include "ole_part.h"

#include "mfc/gdiobj.h"
#include "mfc/mdi.h"
#include "mfc/oledata.h"
#include "mfc/olesvr.h"
#include "win/gdi.h"
#include "win/guid.h"
#include "win/ole_embed.h"
#include "win/registry.h"

#include <algorithm>
#include <cstdlib>

// Presents a document to an OLE container as an embedded object. Small parts, one for each group
// of interfaces, turn the container's calls into calls on COleServerDoc and share its reference
// count. Data travel through one stream in the container's storage, and drawing and sizes go to
// the embedded item. ActivateInPlace acquires the site, the frame, the bars and the merged menu in
// that order, and DeactivateInPlace gives back whatever of these exists, which also makes it the
// way out of a half-finished activation. Closing and the last release both end in OnCloseDocument,
// which decides whether the document is deleted.
IMPLEMENT_DYNAMIC(COleServerDoc, COleDocument)

namespace kvfx {
// The popups returned here must be kept until unmergeMenuGroups, which needs them to take the
// server's menus out again.
std::vector<HMENU> mergeMenuGroups(HMENU shared, HMENU source, OLEMENUGROUPWIDTHS& widths, int owner);
void unmergeMenuGroups(HMENU shared, const std::vector<HMENU>& popups);
} // namespace kvfx

namespace {

// Load and Save must use the same name; changing it would make objects already stored unreadable.
const WCHAR kContents[] = u"Contents";

CMultiDocTemplate* serverTemplateOf(CDocument* doc)
{
    // Null when the document has no template or one of another class; the callers treat that as
    // being unable to activate.
    return DYNAMIC_DOWNCAST(CMultiDocTemplate, doc->GetDocTemplate());
}

// The object's status bits: the class's MiscStatus row when it has one.
DWORD miscStatusOf(REFCLSID clsid)
{
    const std::string key = "CLSID\\" + kvGuidToString(clsid) + "\\MiscStatus";
    // Room for a decimal number. A missing row, or one too long for the buffer, makes the query
    // fail and gives a status of 0.
    char text[32] = {};
    LONG size = sizeof text;
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), text, &size) != ERROR_SUCCESS) return 0;
    return DWORD(std::strtoul(text, nullptr, 10));
}

} // namespace

// ---- the object's interfaces ---------------------------------------------------------------------------------------

namespace {

// Keeps the document under its own type next to TargetPart's plain command target. No reference is
// counted, since the parts are deleted by the document and cannot outlive it.
class ServerPart {
protected:
    explicit ServerPart(COleServerDoc* doc) : m_doc(doc) {}
    COleServerDoc* m_doc;
};

// The main object interface: site, verbs, extents, notifications and closing.
struct OleObjectPart final : kvfx::TargetPart<IOleObject>, ServerPart {
    explicit OleObjectPart(COleServerDoc* doc) : TargetPart(doc), ServerPart(doc) {}

    STDMETHODIMP SetClientSite(IOleClientSite* site) override
    {
        KV_PART_PROLOGUE();
        m_doc->OnSetClientSite(site);
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override
    {
        if (!site) return E_POINTER;
        *site = m_doc->GetClientSite();
        // The reference added here belongs to the caller, as for every interface pointer handed
        // out by COM.
        if (*site) (*site)->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD saveOption) override
    {
        KV_PART_PROLOGUE();
        // The order matters: in-place editing ends first, then the container may save the object
        // through PersistPart, then the open window goes, and the sinks hear of the close last.
        // The document itself stays until its references are released.
        m_doc->DeactivateInPlace(false);
        if (saveOption == OLECLOSE_SAVEIFDIRTY && m_doc->IsModified() && m_doc->GetClientSite())
            m_doc->GetClientSite()->SaveObject();
        m_doc->OnShowDocument(FALSE);
        m_doc->NotifyClosed();
        return S_OK;
    }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override
    {
        // The out pointer is cleared even though the call is not supported, so the caller does not
        // read a stale value.
        if (data) *data = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP DoVerb(LONG verb, MSG*, IOleClientSite* site, LONG, HWND, LPCRECT) override
    {
        KV_PART_PROLOGUE();
        // A site passed with the verb is adopted only when none is set, because activation in
        // place needs one.
        if (site && !m_doc->GetClientSite()) m_doc->OnSetClientSite(site);
        COleServerItem* item = m_doc->GetEmbeddedItem();
        if (!item) return E_OUTOFMEMORY;
        // The standard verbs are negative and OLEIVERB_DISCARDUNDOSTATE, -6, is the lowest known
        // here. A verb of -7 is refused, while -1 to -5 go on to the item.
        if (verb < OLEIVERB_DISCARDUNDOSTATE) return E_NOTIMPL;
        // No undo state is kept after deactivation, so there is nothing to discard.
        if (verb == OLEIVERB_DISCARDUNDOSTATE) return S_OK;
        item->OnDoVerb(verb);
        // OnDoVerb's outcome is judged by the document's state: if a verb asked for activation and
        // no in-place frame exists, the container is told so.
        if ((verb == OLEIVERB_INPLACEACTIVATE || verb == OLEIVERB_UIACTIVATE) && !m_doc->IsInPlaceActive())
            return OLE_E_NOT_INPLACEACTIVE;
        // Verbs of its own the object lacks run as the primary one.
        return verb > OLEIVERB_PRIMARY ? OLEOBJ_S_INVALIDVERB : S_OK;
    }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override
    {
        if (!clsid) return E_POINTER;
        *clsid = m_doc->m_clsid;
        return S_OK;
    }
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override
    {
        KV_PART_PROLOGUE();
        COleServerItem* item = m_doc->GetEmbeddedItem();
        if (!size || !item) return E_INVALIDARG;
        // The size is passed on in the units the container used; a refusal by the item becomes
        // E_FAIL.
        return item->OnSetExtent(aspect, CSize(size->cx, size->cy)) ? S_OK : E_FAIL;
    }
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override
    {
        KV_PART_PROLOGUE();
        COleServerItem* item = m_doc->GetEmbeddedItem();
        if (!size || !item) return E_INVALIDARG;
        // The item works on a local copy, so the caller's size is left untouched when it fails.
        CSize s(size->cx, size->cy);
        if (!item->OnGetExtent(aspect, s)) return E_FAIL;
        *size = s;
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override
    {
        if (!sink || !connection) return E_INVALIDARG;
        m_doc->Advise(sink, connection);
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD connection) override
    {
        auto& sinks = m_doc->m_sinks;
        // A connection is the sink's slot plus one, so 0 is never valid. Unadvise(2) clears slot
        // 1, and a second Unadvise(2) is refused because the slot is empty.
        if (connection == 0 || connection > sinks.size() || !sinks[connection - 1]) return E_INVALIDARG;
        IAdviseSink* sink = sinks[connection - 1];
        // The slot is emptied but not erased: with sinks 1, 2 and 3, erasing the second would make
        // connection 3 point past the end. It is cleared before Release, so a call coming back
        // from the sink finds it gone.
        sinks[connection - 1] = nullptr;
        sink->Release();
        return S_OK;
    }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override
    {
        if (!status) return E_POINTER;
        *status = miscStatusOf(m_doc->m_clsid);
        return S_OK;
    }
};

// Loads and saves the document through the container's storage. The storage is used only during
// each call and not kept, which is why SaveCompleted and HandsOffStorage have nothing to do.
struct PersistPart final : kvfx::TargetPart<IPersistStorage>, ServerPart {
    explicit PersistPart(COleServerDoc* doc) : TargetPart(doc), ServerPart(doc) {}

    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_POINTER;
        *clsid = m_doc->m_clsid;
        return S_OK;
    }
    STDMETHODIMP IsDirty() override { return m_doc->IsModified() ? S_OK : S_FALSE; }
    STDMETHODIMP InitNew(IStorage* storage) override
    {
        KV_PART_PROLOGUE();
        if (!storage) return E_INVALIDARG;
        // A new object starts from the document's present state; only its being embedded is
        // recorded.
        m_doc->m_bEmbedded = TRUE;
        return S_OK;
    }
    STDMETHODIMP Load(IStorage* storage) override
    {
        KV_PART_PROLOGUE();
        if (!storage) return E_INVALIDARG;
        m_doc->m_bEmbedded = TRUE;
        IStream* stream = nullptr;
        HRESULT hr = storage->OpenStream(kContents, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
        if (FAILED(hr)) return hr;
        std::vector<BYTE> bytes;
        BYTE chunk[4096];
        ULONG got = 0;
        // Reads until a call succeeds with no bytes. A stream of 5000 bytes comes as 4096, then
        // 904, then 0; a failing read ends the loop too and is told apart by hr below.
        while (SUCCEEDED(hr = stream->Read(chunk, sizeof chunk, &got)) && got)
            bytes.insert(bytes.end(), chunk, chunk + got);
        stream->Release();
        if (FAILED(hr)) return hr;
        // The file is given the vector's own memory, so bytes must not change or go away while the
        // archive reads.
        CMemFile file(bytes.data(), UINT(bytes.size()));
        {
            CArchive ar(&file, CArchive::load);
            m_doc->Serialize(ar);
        }
        // Cleared after Serialize, since loading may itself mark the document as changed.
        m_doc->SetModifiedFlag(FALSE);
        return S_OK;
    }
    STDMETHODIMP Save(IStorage* storage, BOOL) override
    {
        KV_PART_PROLOGUE();
        if (!storage) return E_INVALIDARG;
        // The document is written to memory first, so the stored stream is replaced only once
        // serialization has finished.
        CMemFile file;
        {
            // The inner block matters: the archive's destructor flushes its buffer into the file,
            // and reading file.Data() any earlier could miss the end of the data.
            CArchive ar(&file, CArchive::store);
            m_doc->Serialize(ar);
        }
        IStream* stream = nullptr;
        HRESULT hr =
            storage->CreateStream(kContents, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
        if (FAILED(hr)) return hr;
        ULONG written = 0;
        const auto& data = file.Data();
        // An empty document leaves an empty stream; written then stays 0 and matches the size
        // below.
        hr = data.empty() ? S_OK : stream->Write(data.data(), ULONG(data.size()), &written);
        stream->Release();
        // A stream may report success and still take fewer bytes, which counts as a failed save
        // here.
        if (SUCCEEDED(hr) && written != data.size()) hr = STG_E_WRITEFAULT;
        // The document stays modified after any failure, so the container can try the save again.
        if (SUCCEEDED(hr)) {
            m_doc->SetModifiedFlag(FALSE);
            m_doc->NotifySaved();
        }
        return hr;
    }
    STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }
};

struct ViewPart final : kvfx::TargetPart<IViewObject>, ServerPart {
    explicit ViewPart(COleServerDoc* doc) : TargetPart(doc), ServerPart(doc) {}

    // Draws the item into the container's device context by mapping its extent onto bounds. With
    // an extent of 2000 by 1000 and bounds of (100,50)-(300,150), the item's point (1000,500)
    // lands at (200,100). The mapping mode is set before the extents because they take effect only
    // in a scalable mode.
    STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC hdc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override
    {
        KV_PART_PROLOGUE();
        COleServerItem* item = m_doc->GetEmbeddedItem();
        if (!hdc || !bounds || !item) return E_INVALIDARG;
        CSize size;
        // The item's stored extent replaces an answer that is missing, zero or negative, as a
        // window extent of zero cannot be mapped.
        if (!item->OnGetExtent(aspect, size) || size.cx <= 0 || size.cy <= 0) size = item->m_sizeExtent;
        // The item draws in its extent's units; they are mapped onto bounds.
        const int saved = ::SaveDC(hdc);
        ::SetMapMode(hdc, MM_ANISOTROPIC);
        ::SetWindowOrgEx(hdc, 0, 0, nullptr);
        ::SetWindowExtEx(hdc, size.cx, size.cy, nullptr);
        ::SetViewportOrgEx(hdc, bounds->left, bounds->top, nullptr);
        ::SetViewportExtEx(hdc, bounds->right - bounds->left, bounds->bottom - bounds->top, nullptr);
        CDC dc;
        dc.Attach(hdc);
        const BOOL drawn = item->OnDraw(&dc, size);
        // The device context belongs to the container; without Detach the destructor of dc would
        // delete it.
        dc.Detach();
        ::RestoreDC(hdc, saved);
        return drawn ? S_OK : VIEW_E_DRAW;
    }
};

// Lets the container end the activation, fully or for the user interface only, and move the
// object.
struct InPlaceObjectPart final : kvfx::TargetPart<IOleInPlaceObject>, ServerPart {
    explicit InPlaceObjectPart(COleServerDoc* doc) : TargetPart(doc), ServerPart(doc) {}

    STDMETHODIMP GetWindow(HWND* window) override
    {
        // There is a window only while the object is active in place; otherwise the caller gets
        // null and E_FAIL.
        if (!window) return E_POINTER;
        *window = m_doc->GetInPlaceFrame() ? m_doc->GetInPlaceFrame()->m_hWnd : nullptr;
        return *window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    STDMETHODIMP InPlaceDeactivate() override
    {
        KV_PART_PROLOGUE();
        m_doc->DeactivateInPlace(false);
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override
    {
        KV_PART_PROLOGUE();
        // The value true takes away just the menus and bars; the frame and the site stay until
        // InPlaceDeactivate.
        m_doc->DeactivateInPlace(true);
        return S_OK;
    }
    STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT clip) override
    {
        KV_PART_PROLOGUE();
        if (!pos) return E_INVALIDARG;
        // Without a clip rectangle the object's own place is used for both.
        m_doc->OnSetItemRects(pos, clip ? clip : pos);
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
};

// The part given to the container's frame by SetActiveObject, through which the frame reaches the
// object being edited.
struct ActiveObjectPart final : kvfx::TargetPart<IOleInPlaceActiveObject>, ServerPart {
    explicit ActiveObjectPart(COleServerDoc* doc) : TargetPart(doc), ServerPart(doc) {}

    STDMETHODIMP GetWindow(HWND* window) override
    {
        if (!window) return E_POINTER;
        *window = m_doc->GetInPlaceFrame() ? m_doc->GetInPlaceFrame()->m_hWnd : nullptr;
        return *window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(MSG* msg) override
    {
        KV_PART_PROLOGUE();
        COleIPFrameWnd* frame = m_doc->GetInPlaceFrame();
        if (!msg || !frame || !frame->m_hAccelTable) return S_FALSE;
        // S_OK tells the container that the key has been used up; S_FALSE lets it go on with its
        // own handling.
        return ::TranslateAcceleratorA(frame->m_hWnd, frame->m_hAccelTable, msg) ? S_OK : S_FALSE;
    }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL activate) override
    {
        KV_PART_PROLOGUE();
        m_doc->OnDocWindowActivate(activate);
        return S_OK;
    }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
};

} // namespace

// Holds all the interface parts of one document as a single allocation. Each part counts its
// references on the document, so holding any one interface keeps all of them alive.
struct KvServerObject {
    explicit KvServerObject(COleServerDoc* doc) : object(doc), persist(doc), view(doc), inPlace(doc), active(doc) {}
    OleObjectPart object;
    PersistPart persist;
    ViewPart view;
    InPlaceObjectPart inPlace;
    ActiveObjectPart active;
};

// ---- the document ---------------------------------------------------------------------------------------------------

COleServerDoc::COleServerDoc() : m_pModuleState(AfxGetModuleState()), m_pObject(new KvServerObject(this)) {}

COleServerDoc::~COleServerDoc()
{
    // Comes first, as it still needs the site, the menus and the parts released below. From a
    // destructor, virtual calls reach this class's versions and not those of a derived document.
    DeactivateInPlace(false);
    for (IAdviseSink* sink : m_sinks)
        if (sink) sink->Release();
    m_sinks.clear();
    // Drops the reference held on the container's site.
    OnSetClientSite(nullptr);
    // The items go before the parts their containers may still reach.
    while (!GetItems().empty()) delete GetItems().back();
    delete m_pObject;
}

// Maps an interface identifier to a part, without adding a reference here. IUnknown is always
// answered by the same part, because COM compares those pointers to tell whether two interfaces
// belong to one object.
IUnknown* COleServerDoc::GetInterface(REFIID iid)
{
    if (iid == IID_IUnknown || iid == IID_IOleObject) return &m_pObject->object;
    if (iid == IID_IPersistStorage || iid == IID_IPersist) return &m_pObject->persist;
    if (iid == IID_IViewObject) return &m_pObject->view;
    // IOleWindow is a base of both in-place interfaces; the in-place object answers for it.
    if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow) return &m_pObject->inPlace;
    if (iid == IID_IOleInPlaceActiveObject) return &m_pObject->active;
    return COleDocument::GetInterface(iid);
}

void COleServerDoc::Advise(IAdviseSink* sink, DWORD* connection)
{
    // This reference is given back by Unadvise or by the destructor. Slots are only ever appended,
    // so a number is not reused during the document's life.
    sink->AddRef();
    m_sinks.push_back(sink);
    *connection = DWORD(m_sinks.size());
}

void COleServerDoc::OnSetClientSite(IOleClientSite* pSite)
{
    // The new site is referenced before the old one is released, so passing the same site again
    // cannot destroy it in between. A null site just clears the member and leaves m_bEmbedded as
    // it was.
    if (pSite) pSite->AddRef();
    if (m_lpClientSite) m_lpClientSite->Release();
    m_lpClientSite = pSite;
    if (pSite) m_bEmbedded = TRUE;
}

COleServerItem* COleServerDoc::GetEmbeddedItem()
{
    // The item is asked for once and then remembered; a null answer is not, so the next call asks
    // again.
    if (!m_pEmbeddedItem) m_pEmbeddedItem = OnGetEmbeddedItem();
    return m_pEmbeddedItem;
}

void COleServerDoc::UpdateAllItems(COleServerItem* pSender, LPARAM lHint, CObject* pHint, DWORD nDrawAspect)
{
    // The loop runs over a copy, so items added by an OnUpdate do not disturb it. A null pSender
    // means that no item is left out.
    for (CDocItem* item : std::vector<CDocItem*>(GetItems()))
        if (auto* server = DYNAMIC_DOWNCAST(COleServerItem, item); server && server != pSender)
            server->OnUpdate(pSender, lHint, pHint, nDrawAspect);
}

void COleServerDoc::NotifyChanged()
{
    // A sink may call Advise from inside its callback, which can move the vector's storage; the
    // copy keeps the loop valid. Slots emptied by Unadvise are skipped.
    for (IAdviseSink* sink : std::vector<IAdviseSink*>(m_sinks))
        if (sink) {
            sink->OnViewChange(DVASPECT_CONTENT, -1);
            sink->OnDataChange(nullptr, nullptr);
        }
}

void COleServerDoc::NotifySaved()
{
    // Called after a complete write only, so a sink hears of no save that failed.
    for (IAdviseSink* sink : std::vector<IAdviseSink*>(m_sinks))
        if (sink) sink->OnSave();
}

void COleServerDoc::NotifyClosed()
{
    for (IAdviseSink* sink : std::vector<IAdviseSink*>(m_sinks))
        if (sink) sink->OnClose();
}

void COleServerDoc::Serialize(CArchive& ar)
{
    COleDocument::Serialize(ar);
}

IUnknown* COleServerDoc::GetDocObjectServer(IUnknown*)
{
    return nullptr;
}

void COleServerDoc::OnShowDocument(BOOL bShow)
{
    if (!bShow) {
        // The open window and in-place editing are both ended by hiding, whichever of them exists.
        if (IsInPlaceActive()) DeactivateInPlace(false);
        if (m_pOpenFrame && ::IsWindow(m_pOpenFrame->m_hWnd)) {
            m_pOpenFrame->DestroyWindow();
            // Pairs with the OnShowWindow(TRUE) below, and is sent only if there was a window to
            // destroy.
            if (m_lpClientSite) m_lpClientSite->OnShowWindow(FALSE);
        }
        m_pOpenFrame = nullptr;
        return;
    }
    // One open frame is enough for a document; a second request brings it to the front.
    if (m_pOpenFrame) {
        m_pOpenFrame->ActivateFrame();
        return;
    }
    CDocTemplate* t = GetDocTemplate();
    if (!t) return;
    m_pOpenFrame = t->CreateNewFrame(this, nullptr);
    if (!m_pOpenFrame) return;
    t->InitialUpdateFrame(m_pOpenFrame, this, TRUE);
    // The container learns that the object is open in its own window, so it can show it as such.
    if (m_lpClientSite) m_lpClientSite->OnShowWindow(TRUE);
}

namespace kvfx {

// The bars OnCreateControlBars put into the container's frame: those it
// holds now and did not hold before. They dock through the frame's bar API.
void adoptContainerBars(COleIPFrameWnd* ipFrame, CFrameWnd* container, const std::vector<CControlBar*>& before)
{
    // Comparing with the earlier list leaves the container's own bars alone: if it held A and B
    // before and holds A, B and C now, only C is adopted and later destroyed.
    for (CControlBar* bar : std::vector<CControlBar*>(container->GetControlBars()))
        if (std::find(before.begin(), before.end(), bar) == before.end()) ipFrame->AddContainerBar(bar);
    container->RecalcLayout();
}

} // namespace kvfx

// Takes the object from loaded to fully active. Up to OnInPlaceActivate a failure only releases
// the site; after it, failures go through DeactivateInPlace so that the container gets the
// matching notification.
BOOL COleServerDoc::ActivateInPlace()
{
    if (m_pInPlaceFrame) return TRUE;
    CMultiDocTemplate* t = serverTemplateOf(this);
    // A template without an in-place frame class marks a document that can be opened only in a
    // window of its own.
    if (!m_lpClientSite || !t || !t->m_pOleFrameClass) return FALSE;
    if (FAILED(m_lpClientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&m_lpInPlaceSite))))
        return FALSE;
    IOleInPlaceSite* site = m_lpInPlaceSite;
    HWND parent = nullptr;
    // CanInPlaceActivate says no with S_FALSE, which is a success code, so the result is compared
    // with S_OK and not tested with FAILED.
    if (site->CanInPlaceActivate() != S_OK || FAILED(site->GetWindow(&parent)) || !parent) {
        site->Release();
        m_lpInPlaceSite = nullptr;
        return FALSE;
    }
    site->OnInPlaceActivate();
    IOleInPlaceUIWindow* docWindow = nullptr;
    RECT pos{}, clip{};
    OLEINPLACEFRAMEINFO info{sizeof info, FALSE, nullptr, nullptr, 0};
    CFrameWnd* container = nullptr;
    if (SUCCEEDED(site->GetWindowContext(&m_lpFrame, &docWindow, &pos, &clip, &info)) && m_lpFrame) {
        HWND frameWindow = nullptr;
        m_lpFrame->GetWindow(&frameWindow);
        // Only a frame with a permanent CWnd here can take the server's bars. For a container in
        // another process this gives null, and the activation goes on without them.
        container = DYNAMIC_DOWNCAST(CFrameWnd, CWnd::FromHandlePermanent(frameWindow));
    }
    if (docWindow) docWindow->Release();
    m_pInPlaceFrame = CreateInPlaceFrame(CWnd::FromHandle(parent));
    if (!m_pInPlaceFrame) {
        // Tells the site that activation has ended and releases both the site and the container's
        // frame.
        DeactivateInPlace(false);
        return FALSE;
    }
    m_pInPlaceFrame->m_pMainFrame = container;
    m_pInPlaceFrame->m_hAccelContainer = info.haccel;
    if (container) {
        // Taken before OnCreateControlBars, as it is the only record of which bars the container
        // already had.
        const std::vector<CControlBar*> before = container->GetControlBars();
        const BOOL made = m_pInPlaceFrame->OnCreateControlBars(container, nullptr);
        // Adoption comes before the check of made, so bars created ahead of a failure are on the
        // list and get released with the frame.
        kvfx::adoptContainerBars(m_pInPlaceFrame, container, before);
        if (!made) {
            DeactivateInPlace(false);
            return FALSE;
        }
    }
    // The bars took room from the view: the place is asked again.
    site->GetWindowContext(&m_lpFrame, &docWindow, &pos, &clip, &info);
    if (m_lpFrame) m_lpFrame->Release(); // the second context's reference; the first is kept
    if (docWindow) docWindow->Release();
    // The frame was created with no size and hidden; it is placed before it is shown.
    m_pInPlaceFrame->RepositionFrame(&pos, &clip);
    m_pInPlaceFrame->ShowWindow(SW_SHOW);

    // The user interface: the merged menu bar and the bars shown.
    site->OnUIActivate();
    if (m_lpFrame) {
        // The steps build on each other: the container puts its popups into the empty bar and
        // fills in the widths, the server's popups are merged by those widths, and the descriptor
        // is made from the finished bar.
        m_hSharedMenu = ::CreateMenu();
        m_menuWidths = OLEMENUGROUPWIDTHS{};
        m_lpFrame->InsertMenus(m_hSharedMenu, &m_menuWidths);
        m_serverPopups = kvfx::mergeMenuGroups(m_hSharedMenu, t->m_hMenuInPlaceServer, m_menuWidths, 1);
        m_hOleMenu = ::OleCreateMenuDescriptor(m_hSharedMenu, &m_menuWidths);
        m_lpFrame->SetActiveObject(&m_pObject->active, nullptr);
        m_lpFrame->SetMenu(m_hSharedMenu, m_hOleMenu, m_pInPlaceFrame->m_hWnd);
    }
    // From here on DeactivateInPlace has a user interface to take down; before this it skips that
    // part.
    m_bUIActive = TRUE;
    if (container) OnShowControlBars(container, TRUE);
    if (CView* view = m_pInPlaceFrame->GetActiveView()) {
        view->SetFocus();
        // The frame was made without showing: its view learns here that it
        // is the active one, as a frame's first showing tells it.
        view->OnActivateView(TRUE, view, view);
    }
    return TRUE;
}

// Takes down what ActivateInPlace built, in reverse: user interface, frame, container frame, site.
// It accepts any partly built state and does nothing when called again.
void COleServerDoc::DeactivateInPlace(bool uiOnly)
{
    // With neither a frame nor a site, no activation was begun or it has already ended.
    if (!m_pInPlaceFrame && !m_lpInPlaceSite) return;
    if (m_bUIActive) {
        // Cleared before the calls to the container, which may call UIDeactivate or
        // InPlaceDeactivate in return and must not start this block again.
        m_bUIActive = FALSE;
        CFrameWnd* container = m_pInPlaceFrame ? m_pInPlaceFrame->m_pMainFrame : nullptr;
        if (container) OnShowControlBars(container, FALSE);
        if (m_lpFrame) {
            // The container's frame lets go of the merged menu first; only then are the server's
            // popups taken out, and after them the container's.
            m_lpFrame->SetActiveObject(nullptr, nullptr);
            m_lpFrame->SetMenu(nullptr, nullptr, nullptr);
            if (m_hSharedMenu) {
                kvfx::unmergeMenuGroups(m_hSharedMenu, m_serverPopups);
                m_lpFrame->RemoveMenus(m_hSharedMenu);
            }
        }
        if (m_hSharedMenu) {
            // Only the bar itself goes: its popups belong to the two menus they came from.
            while (::GetMenuItemCount(m_hSharedMenu) > 0) ::RemoveMenu(m_hSharedMenu, 0, MF_BYPOSITION);
            ::DestroyMenu(m_hSharedMenu);
        }
        m_hSharedMenu = nullptr;
        m_serverPopups.clear();
        if (m_hOleMenu) ::OleDestroyMenuDescriptor(m_hOleMenu);
        m_hOleMenu = nullptr;
        OnDeactivateUI(FALSE);
        if (m_lpInPlaceSite) m_lpInPlaceSite->OnUIDeactivate(FALSE);
    }
    // The frame, the site and the container's frame interface are kept, so the object stays active
    // in place without its menus and bars.
    if (uiOnly) return;
    OnDeactivate();
    if (m_pInPlaceFrame) {
        COleIPFrameWnd* frame = m_pInPlaceFrame;
        // The member is cleared before the window is destroyed, so calls made during the
        // destruction no longer see an in-place frame.
        m_pInPlaceFrame = nullptr;
        DestroyInPlaceFrame(frame);
    }
    if (m_lpFrame) m_lpFrame->Release();
    m_lpFrame = nullptr;
    if (IOleInPlaceSite* site = m_lpInPlaceSite) {
        // The local pointer keeps the reference for the two calls below, while a nested
        // DeactivateInPlace already finds no site and returns at once.
        m_lpInPlaceSite = nullptr;
        site->OnInPlaceDeactivate();
        site->Release();
    }
}

COleIPFrameWnd* COleServerDoc::CreateInPlaceFrame(CWnd* pParentWnd)
{
    CMultiDocTemplate* t = serverTemplateOf(this);
    if (!t || !t->m_pOleFrameClass || !pParentWnd) return nullptr;
    CObject* o = t->m_pOleFrameClass->CreateObject();
    auto* frame = DYNAMIC_DOWNCAST(COleIPFrameWnd, o);
    // The runtime class may create something that is no in-place frame; it is then deleted here,
    // as nothing else knows of it.
    if (!frame) {
        delete o;
        return nullptr;
    }
    // Needed before CreateEx, since the frame chooses its module state from this document for the
    // messages of its own creation.
    frame->m_pServerDoc = this;
    frame->m_hAccelTable = t->m_hAccelInPlaceServer;
    CCreateContext context;
    // A template without a separate in-place view class uses its ordinary view.
    context.m_pNewViewClass = t->m_pOleViewClass ? t->m_pOleViewClass : t->m_pViewClass;
    context.m_pCurrentDoc = this;
    context.m_pNewDocTemplate = t;
    context.m_pCurrentFrame = frame;
    // A failed creation has deleted the frame (PostNcDestroy).
    if (!frame->CreateEx(0, nullptr, "", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, pParentWnd->m_hWnd,
                         nullptr, &context))
        return nullptr;
    // FALSE leaves the frame hidden, as its place is not known until the bars have been made.
    frame->InitialUpdateFrame(this, FALSE);
    return frame;
}

void COleServerDoc::DestroyInPlaceFrame(COleIPFrameWnd* pFrameWnd)
{
    if (!pFrameWnd) return;
    // The bars leave the container while the frame is still whole; the same call in OnDestroy then
    // finds an empty list.
    pFrameWnd->ReleaseContainerBars();
    pFrameWnd->DestroyWindow();
}

void COleServerDoc::OnShowControlBars(CFrameWnd* pFrameWnd, BOOL bShow)
{
    // Both pointers may be null: without an in-place frame there are no bars to change, and
    // without a container frame nothing to lay out.
    if (m_pInPlaceFrame) m_pInPlaceFrame->ShowContainerBars(bShow);
    if (pFrameWnd) pFrameWnd->RecalcLayout();
}

// Called by DeactivateInPlace while the in-place frame and the site still exist.
void COleServerDoc::OnDeactivate() {}

// Called by DeactivateInPlace once the shared menu is gone, before the site hears of it.
void COleServerDoc::OnDeactivateUI(BOOL) {}

void COleServerDoc::OnSetItemRects(LPCRECT lpPosRect, LPCRECT lpClipRect)
{
    if (m_pInPlaceFrame) m_pInPlaceFrame->RepositionFrame(lpPosRect, lpClipRect);
}

// The container's document window of the object stopped or started being the
// active one: the merged menu and the bars go and come back with it.
void COleServerDoc::OnDocWindowActivate(BOOL bActivate)
{
    if (!m_pInPlaceFrame || !m_bUIActive) return;
    CFrameWnd* container = m_pInPlaceFrame->m_pMainFrame;
    if (bActivate) {
        // The menu and its descriptor are still there from the activation and only have to be set
        // again.
        if (m_lpFrame && m_hSharedMenu) {
            m_lpFrame->SetActiveObject(&m_pObject->active, nullptr);
            m_lpFrame->SetMenu(m_hSharedMenu, m_hOleMenu, m_pInPlaceFrame->m_hWnd);
        }
        OnShowControlBars(container, TRUE);
        return;
    }
    OnShowControlBars(container, FALSE);
    // Unlike DeactivateInPlace this destroys nothing, so switching back needs no new merge.
    if (m_lpFrame) m_lpFrame->SetMenu(nullptr, nullptr, nullptr);
}

void COleServerDoc::RequestPositionChange(LPCRECT lpPosRect)
{
    // Only passes the wish on. The container may alter the rectangle, and the frame moves when
    // SetObjectRects comes back.
    if (m_lpInPlaceSite && lpPosRect) m_lpInPlaceSite->OnPosRectChange(lpPosRect);
}

// Closing keeps the object while a container holds it; the framework's own
// reference (a document nobody's class object made) goes with the close.
void COleServerDoc::OnCloseDocument()
{
    // The steps below can lead back here, for instance when the frame is destroyed; the outer call
    // finishes the work.
    if (m_bInClose) return;
    m_bInClose = TRUE;
    // This extra reference keeps the count above zero while the container lets go of its own
    // during the close.
    ++m_dwRef;
    DeactivateInPlace(false);
    OnShowDocument(FALSE);
    NotifyClosed();
    const BOOL autoDelete = m_bAutoDelete;
    // Switched off so the base class closes the views without deleting the document, whose members
    // are still needed below.
    m_bAutoDelete = FALSE;
    COleDocument::OnCloseDocument();
    m_bAutoDelete = autoDelete;
    OnSetClientSite(nullptr);
    // The framework's reference is given up on the first close only, and not for a document made
    // by a class object, which never had one.
    const bool ownReference = !m_bClosed && !m_bFactoryMade;
    m_bClosed = TRUE;
    m_bInClose = FALSE;
    // Starting from a count of 1, the steps go 2, 1, 0 and the document is deleted. If a container
    // holds one more, they go 3, 2, 1 and it lives on until OnFinalRelease.
    LONG left = --m_dwRef;
    if (ownReference) left = --m_dwRef;
    // The count can fall below zero when the last external release led here, hence the test for
    // zero or less. Nothing may touch a member after the delete.
    if (left <= 0 && m_bAutoDelete) delete this;
}

void COleServerDoc::OnFinalRelease()
{
    // OnCloseDocument is still at work further up the stack and decides about the deletion itself.
    if (m_bInClose) return;
    // Already closed, and kept only for the container that has just let go.
    if (m_bClosed) {
        if (m_bAutoDelete) delete this;
        return;
    }
    // The last container let go of a document still open: it closes now.
    OnCloseDocument();
}
