// The drawing's OLE items: the container item for an object embedded in a
// drawing, and the server item that stands for a drawing embedded elsewhere.
#pragma once

#include "mfc/oledoc.h"
#include "mfc/olesvr.h"

class CExeDoc;

class CMorCntrItem : public COleClientItem {
    DECLARE_DYNCREATE(CMorCntrItem)
public:
    explicit CMorCntrItem(COleDocument* pContainer = nullptr);

    void Serialize(CArchive& ar) override;
    // A changed object repaints every view of its drawing.
    void OnChange(OLE_NOTIFICATION nCode, DWORD dwParam) override;
    // The place stays as the caller gave it.
    void OnGetItemPosition(CRect& rPosition) override;
    // An inside-out object is hidden once its user interface goes.
    void OnDeactivateUI(BOOL bUndoable) override;
    // Not while the drawing is itself edited in place in another program.
    BOOL CanActivate() override;
    // One object active in place per view.
    void OnActivate() override;
    void OnDeactivate() override;
    BOOL OnChangeItemPosition(const CRect& rectPos) override;

    int m_nReserved = 0;
};

class CMorSrvrItem : public CDocObjectServerItem {
    DECLARE_DYNAMIC(CMorSrvrItem)
public:
    explicit CMorSrvrItem(CExeDoc* pDoc);
    CExeDoc* GetDrawing() const { return m_pDrawing; }

    // The embedded drawing is stored as the document stores itself.
    void Serialize(CArchive& ar) override;
    BOOL OnDraw(CDC* pDC, CSize& rSize) override;
    BOOL OnGetExtent(DWORD nDrawAspect, CSize& rSize) override;

private:
    CExeDoc* m_pDrawing;
};
