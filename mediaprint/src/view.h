// The print view: the preview of the layout page being composed, the 333 ms
// timer that paces the job, and the print command that runs the dialog and
// attaches the chosen printer to the document.
#pragma once

#include "mfc/doc.h"
#include "mfc/printinfo.h"

namespace kmeprint {

class CKMEPrintDoc;

class CKMEPrintView : public CView {
    DECLARE_DYNCREATE(CKMEPrintView)
public:
    CKMEPrintView();
    CKMEPrintDoc* GetDocument() const;
    void OnDraw(HDC hdc) override;
    BOOL OnPreparePrinting(CPrintInfo* info) override;

    // The next OnDraw keeps the background (set by the composition).
    BOOL m_partialRedraw = FALSE;
    // The save dialog's answer of a print to a file; tests set it.
    static CString (*s_askPrintFile)(CWnd* owner);

    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg BOOL OnEraseBkgnd(HDC dc);
    afx_msg void OnFilePrint();
    afx_msg void OnEndPrintJob();

protected:
    DECLARE_MESSAGE_MAP()
};

} // namespace kmeprint
