// What a view's printing knows of the job: the print dialog (made with the
// information and deleted with it, its DC too), the pages and the state of
// the job. No preview is built: m_bPreview only asks for the default printer
// without a dialog, as m_bDirect does.
#pragma once

#include "mfc/printdlg.h"

struct KV_MFC_API CPrintInfo {
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT nMinPage) { m_pPD->m_pd.nMinPage = static_cast<WORD>(nMinPage); }
    void SetMaxPage(UINT nMaxPage) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(nMaxPage); }
    UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
    UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
    UINT GetFromPage() const { return m_pPD->m_pd.nFromPage; }
    UINT GetToPage() const { return m_pPD->m_pd.nToPage; }
    UINT GetOffsetPage() const { return m_nOffsetPage; }

    // The dialog DoPreparePrinting runs; a view may put its own in its place
    // (deleting this one), which the information then owns.
    CPrintDialog* m_pPD;
    BOOL m_bDocObject = FALSE;
    DWORD m_dwFlags = 0;
    UINT m_nOffsetPage = 0;
    BOOL m_bDirect = FALSE;
    BOOL m_bPreview = FALSE;
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 0;
    CString m_strPageDesc;
    LPVOID m_lpUserData = nullptr;
    CRect m_rectDraw;
    int m_nJobNumber = 0;
};
