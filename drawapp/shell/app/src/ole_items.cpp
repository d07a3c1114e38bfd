// The drawing's OLE items (see ole_items.h).
#include "ole_items.h"

#include "exe_doc.h"

#include "win/ole.h"

// Connects OLE embedding to the drawing from both sides. For an object inside the drawing, a
// change repaints the views, and activation is refused or first closes another object active in
// the same view. For a drawing inside another document, the server item passes storage on to the
// drawing itself.
IMPLEMENT_DYNCREATE(CMorCntrItem, COleClientItem)

CMorCntrItem::CMorCntrItem(COleDocument* pContainer) : COleClientItem(pContainer) {}

void CMorCntrItem::Serialize(CArchive& ar)
{
    COleClientItem::Serialize(ar);
}

void CMorCntrItem::OnChange(OLE_NOTIFICATION nCode, DWORD dwParam)
{
    COleClientItem::OnChange(nCode, dwParam);
    if (COleDocument* doc = GetDocument()) doc->UpdateAllViews(nullptr, 0, nullptr);
}

void CMorCntrItem::OnGetItemPosition(CRect&) {}

void CMorCntrItem::OnDeactivateUI(BOOL bUndoable)
{
    COleClientItem::OnDeactivateUI(bUndoable);
    DWORD status = 0;
    // A null object or a failed status query leaves nothing to hide.
    if (m_lpObject && SUCCEEDED(m_lpObject->GetMiscStatus(GetDrawAspect(), &status)) && (status & OLEMISC_INSIDEOUT))
        DoVerb(OLEIVERB_HIDE, nullptr);
}

BOOL CMorCntrItem::CanActivate()
{
    if (auto* doc = dynamic_cast<COleServerDoc*>(GetDocument()); doc && doc->IsInPlaceActive()) return FALSE;
    return COleClientItem::CanActivate();
}

void CMorCntrItem::OnActivate()
{
    // The other object closes before the base class activates this one; the comparison with this
    // keeps a repeated activation from closing the item itself.
    if (COleDocument* doc = GetDocument())
        if (COleClientItem* other = doc->GetInPlaceActiveItem(m_pView); other && other != this)
            other->Close(OLECLOSE_SAVEIFDIRTY);
    COleClientItem::OnActivate();
}

void CMorCntrItem::OnDeactivate() {}

BOOL CMorCntrItem::OnChangeItemPosition(const CRect& rectPos)
{
    return COleClientItem::OnChangeItemPosition(rectPos) ? TRUE : FALSE;
}

IMPLEMENT_DYNAMIC(CMorSrvrItem, CDocObjectServerItem)

CMorSrvrItem::CMorSrvrItem(CExeDoc* pDoc) : CDocObjectServerItem(pDoc, TRUE), m_pDrawing(pDoc) {}

// Storing and loading both take this one call; a linked or non-blank item leaves the archive
// untouched.
void CMorSrvrItem::Serialize(CArchive& ar)
{
    // IsBlank: this item is the one its document embeds (not a link).
    if (m_pDrawing && !IsLinkedItem() && IsBlank()) m_pDrawing->Serialize(ar);
}

BOOL CMorSrvrItem::OnDraw(CDC*, CSize&)
{
    return FALSE;
}

BOOL CMorSrvrItem::OnGetExtent(DWORD nDrawAspect, CSize& rSize)
{
    if (nDrawAspect == DVASPECT_CONTENT) return TRUE;
    return CDocObjectServerItem::OnGetExtent(nDrawAspect, rSize);
}
