// Documents that keep items: their list, the in-place active and selected
// items, the items in the document's archive, and the enabling of the
// container's commands from the clipboard's formats and the items.
#include "mfc/oledlgs.h"
#include "mfc/oledoc.h"
#include "win/ole_embed.h"

#include <algorithm>
#include <cstring>

// Keeps a document's list of items and owns the items on it. AddItem and RemoveItem hold m_items
// and the m_pDocument of an item in step, and deleting an item takes it off the list through its
// destructor. Client items are written and rebuilt by Serialize, closed by OnCloseDocument and
// deleted by DeleteContents. The update handlers enable menu commands from the clipboard, from the
// listed items or from the one item selected in the document's view.
IMPLEMENT_DYNAMIC(CDocItem, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDocument, CDocument)

BOOL CView::IsSelected(const CObject*) const
{
    // With this default no item counts as selected, so the convert and verb commands stay disabled
    // until a view class overrides it.
    return FALSE;
}

CDocItem::~CDocItem()
{
    // Keeps m_items free of deleted pointers. The deleting loops of COleDocument depend on it.
    if (m_pDocument) m_pDocument->RemoveItem(this);
}

void CDocItem::Serialize(CArchive&) {}

CDocument* CDocItem::GetDocument() const
{
    return m_pDocument;
}

BEGIN_MESSAGE_MAP(COleDocument, CDocument)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePasteMenu)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE_LINK, OnUpdatePasteLinkMenu)
ON_UPDATE_COMMAND_UI(ID_OLE_EDIT_LINKS, OnUpdateEditLinksMenu)
ON_UPDATE_COMMAND_UI(ID_OLE_EDIT_CONVERT, OnUpdateEditConvertMenu)
ON_COMMAND(ID_OLE_EDIT_CONVERT, OnEditConvert)
ON_UPDATE_COMMAND_UI(ID_OLE_VERB_FIRST, OnUpdateObjectVerbMenu)
END_MESSAGE_MAP()

COleDocument::COleDocument() = default;

// The loop ends because each delete shrinks m_items through ~CDocItem.
COleDocument::~COleDocument()
{
    // Items that outlive the contents (a server's items) go with the document.
    while (!m_items.empty()) delete m_items.back();
}

void COleDocument::AddItem(CDocItem* pItem)
{
    // Null and repeated items are ignored. A second entry would outlive the item, since RemoveItem
    // erases only one.
    if (!pItem || std::find(m_items.begin(), m_items.end(), pItem) != m_items.end()) return;
    // An item is on one document's list at a time, so it leaves the old one first.
    if (pItem->m_pDocument && pItem->m_pDocument != this) pItem->m_pDocument->RemoveItem(pItem);
    m_items.push_back(pItem);
    pItem->m_pDocument = this;
}

// Only unlinks the item and does not delete it, so the caller becomes responsible for it.
void COleDocument::RemoveItem(CDocItem* pItem)
{
    const auto it = std::find(m_items.begin(), m_items.end(), pItem);
    if (it == m_items.end()) return;
    m_items.erase(it);
    pItem->m_pDocument = nullptr;
}

// A null pWnd accepts an active item in whichever view it is; otherwise its view must be pWnd.
COleClientItem* COleDocument::GetInPlaceActiveItem(CWnd* pWnd)
{
    for (CDocItem* item : m_items)
        if (auto* client = DYNAMIC_DOWNCAST(COleClientItem, item))
            if (client->IsInPlaceActive() && (!pWnd || client->GetActiveView() == pWnd)) return client;
    return nullptr;
}

// The commands built on this act on exactly one item, so the scan goes on after the first hit to
// rule out a second. A null view gives no item.
COleClientItem* COleDocument::GetPrimarySelectedItem(CView* pView)
{
    if (!pView) return nullptr;
    COleClientItem* found = nullptr;
    for (CDocItem* item : m_items)
        if (auto* client = DYNAMIC_DOWNCAST(COleClientItem, item); client && pView->IsSelected(client)) {
            if (found) return nullptr; // more than one is no primary one
            found = client;
        }
    return found;
}

// Loops over a copy of the list, because each delete erases from m_items and would invalidate the
// iterators.
void COleDocument::DeleteContents()
{
    // The container's items go with the contents; a server's own items stay.
    for (CDocItem* item : std::vector<CDocItem*>(m_items))
        if (DYNAMIC_DOWNCAST(COleClientItem, item)) delete item;
    CDocument::DeleteContents();
}

// Items are closed while the document is still whole, before the base class takes it down. The
// copy of the list guards against changes made during Close.
void COleDocument::OnCloseDocument()
{
    for (CDocItem* item : std::vector<CDocItem*>(m_items))
        if (auto* client = DYNAMIC_DOWNCAST(COleClientItem, item)) client->Close(OLECLOSE_NOSAVE);
    CDocument::OnCloseDocument();
}

// Only the update query is redirected to the first verb. A chosen verb arrives with its own ID, so
// it can still be told from the others.
BOOL COleDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // Every object verb entry is enabled as the first one.
    if (nCode == CN_UPDATE_COMMAND_UI && nID > ID_OLE_VERB_FIRST && nID <= ID_OLE_VERB_LAST)
        return CDocument::OnCmdMsg(ID_OLE_VERB_FIRST, nCode, pExtra, pHandlerInfo) ||
               CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

namespace {

// Bounds for numbers read from an archive, checked before they are used: a count of 4097 ends
// loading before an item is made.
constexpr DWORD kMaxItems = 4096;
constexpr UINT kMaxClassName = 256;

// Writes the four bytes as they lie in memory, so the archive has the machine's byte order, which
// readDword expects as well.
void writeDword(CArchive& ar, DWORD v)
{
    ar.Write(&v, sizeof v);
}

bool readDword(CArchive& ar, DWORD& v)
{
    return ar.Read(&v, sizeof v) == sizeof v;
}

} // namespace

// The client items: their count, then for each its class name and its own data.
void COleDocument::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The count comes before the items in the archive, so the client items are gathered first.
        // Other items are left out of both.
        std::vector<COleClientItem*> clients;
        for (CDocItem* item : m_items)
            if (auto* c = DYNAMIC_DOWNCAST(COleClientItem, item)) clients.push_back(c);
        writeDword(ar, DWORD(clients.size()));
        for (COleClientItem* c : clients) {
            const char* name = c->GetRuntimeClass()->m_lpszClassName;
            // The length excludes the terminator: a name of 8 letters is stored as the DWORD 8 and
            // 8 bytes, followed by the item's own data.
            writeDword(ar, DWORD(std::strlen(name)));
            ar.Write(name, UINT(std::strlen(name)));
            c->Serialize(ar);
        }
        return;
    }
    DWORD count = 0;
    // A record that fails a check ends loading there, and items read before it stay in the
    // document.
    if (!readDword(ar, count) || count > kMaxItems) return;
    for (DWORD i = 0; i < count; ++i) {
        DWORD length = 0;
        if (!readDword(ar, length) || length == 0 || length > kMaxClassName) return;
        std::string name(length, '\0');
        if (ar.Read(name.data(), length) != length) return;
        CRuntimeClass* cls = CRuntimeClass::FromName(name.c_str());
        // Only client items are made from a document's data.
        if (!cls || !cls->IsDerivedFrom(RUNTIME_CLASS(COleClientItem))) return;
        CObject* o = cls->CreateObject();
        // If CreateObject gave null, the cast gives null too, and deleting null does nothing.
        auto* item = DYNAMIC_DOWNCAST(COleClientItem, o);
        if (!item) {
            delete o;
            return;
        }
        // Listed before it reads its data, so GetDocument already works in its Serialize and the
        // delete below takes it off the list again.
        AddItem(item);
        item->Serialize(ar);
        if (item->GetItemState() == COleClientItem::emptyState) {
            delete item; // damaged: what follows cannot be trusted either
            return;
        }
    }
}

void COleDocument::OnUpdatePasteMenu(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(COleClientItem::CanPaste());
}

void COleDocument::OnUpdatePasteLinkMenu(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(COleClientItem::CanPasteLink());
}

void COleDocument::OnUpdateEditLinksMenu(CCmdUI* pCmdUI)
{
    // Only links have a Links dialog; items of this framework are embedded.
    BOOL linked = FALSE;
    // One link is enough to enable the command. Items without an object cannot be asked and are
    // passed over.
    for (CDocItem* item : m_items)
        if (auto* c = DYNAMIC_DOWNCAST(COleClientItem, item); c && c->m_lpObject) {
            DWORD status = 0;
            if (SUCCEEDED(c->m_lpObject->GetMiscStatus(DVASPECT_CONTENT, &status)) && (status & OLEMISC_ISLINKOBJECT))
                linked = TRUE;
        }
    pCmdUI->Enable(linked);
}

namespace {
// Prefers the view that is active in its own frame, but only if this document is the active one.
// Otherwise the first view serves, and a document without views gives null, which
// GetPrimarySelectedItem accepts.
CView* activeViewOf(CDocument* doc)
{
    CWnd* main = AfxGetMainWnd();
    auto* frame = main ? DYNAMIC_DOWNCAST(CFrameWnd, main) : nullptr;
    CView* view = nullptr;
    if (frame) {
        // A multiple-document frame's active child has the view.
        CDocument* active = frame->GetActiveDocument();
        if (active == doc)
            for (CView* v : doc->GetViews())
                if (v->GetParentFrame() && v->GetParentFrame()->GetActiveView() == v) view = v;
    }
    if (!view && !doc->GetViews().empty()) view = doc->GetViews().front();
    return view;
}
} // namespace

void COleDocument::OnUpdateObjectVerbMenu(CCmdUI* pCmdUI)
{
    COleClientItem* item = GetPrimarySelectedItem(activeViewOf(this));
    pCmdUI->Enable(item && item->m_lpObject);
}

void COleDocument::OnUpdateEditConvertMenu(CCmdUI* pCmdUI)
{
    COleClientItem* item = GetPrimarySelectedItem(activeViewOf(this));
    pCmdUI->Enable(item && item->m_lpObject && !item->IsInPlaceActive());
}

void COleDocument::OnEditConvert()
{
    COleClientItem* item = GetPrimarySelectedItem(activeViewOf(this));
    // Repeats the test of the update handler, because a command can arrive without its menu entry
    // having been updated.
    if (!item || !item->m_lpObject || item->IsInPlaceActive()) return;
    COleConvertDialog dlg(item);
    // Cancelling or choosing no conversion returns here, so the document is not marked as
    // modified.
    if (dlg.DoModal() != IDOK || dlg.GetSelectionType() == COleConvertDialog::noConversion) return;
    if (!dlg.DoConvert(item)) {
        AfxMessageBox("The object could not be converted.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    SetModifiedFlag();
    UpdateAllViews(nullptr);
}
