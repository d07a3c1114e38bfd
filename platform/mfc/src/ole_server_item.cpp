// Server items: what a server document shows of itself, its extent, and the
// verbs a container runs on it.
#include "mfc/olesvr.h"

// Passes traffic both ways between a container and the server document an item belongs to. Verbs
// from the container end in showing, hiding or activating the document, and change, save and close
// notices go back through the document's Notify methods. Each path looks the document up again and
// does nothing when there is none, so an item may exist without a document.
IMPLEMENT_DYNAMIC(COleServerItem, CDocItem)
IMPLEMENT_DYNAMIC(CDocObjectServerItem, COleServerItem)

COleServerItem::COleServerItem(COleServerDoc* pServerDoc, BOOL bAutoDelete) : m_bAutoDelete(bAutoDelete)
{
    if (pServerDoc) pServerDoc->AddItem(this);
}

COleServerItem::~COleServerItem()
{
    // Clears the document's pointer to this item, which would otherwise dangle.
    if (COleServerDoc* doc = GetDocument(); doc && doc->m_pEmbeddedItem == this) doc->m_pEmbeddedItem = nullptr;
}

void COleServerItem::NotifyClient(OLE_NOTIFICATION nCode, DWORD)
{
    COleServerDoc* doc = GetDocument();
    if (!doc) return;
    switch (nCode) {
    case OLE_CHANGED: doc->NotifyChanged(); break;
    case OLE_SAVED: doc->NotifySaved(); break;
    case OLE_CLOSED: doc->NotifyClosed(); break;
    default: break;
    }
}

void COleServerItem::OnUpdate(COleServerItem*, LPARAM, CObject*, DWORD nDrawAspect)
{
    NotifyChanged(nDrawAspect);
}

BOOL COleServerItem::OnSetExtent(DWORD nDrawAspect, const CSize& size)
{
    // An empty or negative size is refused and the previous extent stays.
    if (nDrawAspect != DVASPECT_CONTENT || size.cx <= 0 || size.cy <= 0) return FALSE;
    m_sizeExtent = size;
    return TRUE;
}

BOOL COleServerItem::OnGetExtent(DWORD nDrawAspect, CSize& rSize)
{
    if (nDrawAspect != DVASPECT_CONTENT) return FALSE;
    rSize = m_sizeExtent;
    return TRUE;
}

void COleServerItem::OnDoVerb(LONG iVerb)
{
    switch (iVerb) {
    case OLEIVERB_OPEN: OnOpen(); break;
    case OLEIVERB_HIDE: OnHide(); break;
    // The primary verb, the show verb and unknown verbs all land here.
    default: OnShow(); break;
    }
}

void COleServerItem::OnShow()
{
    COleServerDoc* doc = GetDocument();
    if (doc && !doc->ActivateInPlace()) doc->OnShowDocument(TRUE);
}

void COleServerItem::OnOpen()
{
    if (COleServerDoc* doc = GetDocument()) {
        // Unlike OnShow, opening does not try in-place activation; an active in-place session is
        // hidden before the document is shown.
        if (doc->IsInPlaceActive()) doc->OnShowDocument(FALSE);
        doc->OnShowDocument(TRUE);
    }
}

void COleServerItem::OnHide()
{
    if (COleServerDoc* doc = GetDocument()) doc->OnShowDocument(FALSE);
}

CDocObjectServerItem::CDocObjectServerItem(COleServerDoc* pServerDoc, BOOL bAutoDelete)
    : COleServerItem(pServerDoc, bAutoDelete)
{}

void CDocObjectServerItem::OnDoVerb(LONG iVerb)
{
    COleServerItem::OnDoVerb(iVerb);
}

void CDocObjectServerItem::OnHide()
{
    COleServerItem::OnHide();
}
