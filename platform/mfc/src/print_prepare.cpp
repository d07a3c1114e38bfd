// The print information and a view's preparation of a job.
#include "mfc/doc.h"
#include "mfc/printinfo.h"
#include "win/gdi.h"

CPrintInfo::CPrintInfo() : m_pPD(new CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION))
{
    SetMinPage(1);
    SetMaxPage(0xFFFF);
}

CPrintInfo::~CPrintInfo()
{
    if (m_pPD && m_pPD->m_pd.hDC) ::DeleteDC(m_pPD->m_pd.hDC);
    delete m_pPD;
}

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo)
{
    return DoPreparePrinting(pInfo);
}

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo || !pInfo->m_pPD) return FALSE;
    CPrintDialog& pd = *pInfo->m_pPD;
    // The dialog offers the whole document first.
    pd.m_pd.nFromPage = static_cast<WORD>(pInfo->GetMinPage());
    pd.m_pd.nToPage = static_cast<WORD>(pInfo->GetMaxPage());
    if (pInfo->m_bDirect || pInfo->m_bPreview) {
        if (!pd.m_pd.hDC) {
            // The printer chosen last, else the print system's default.
            if (pd.GetDeviceName().IsEmpty() && !pd.GetDefaults()) return FALSE;
            if (!pd.m_pd.hDC && !pd.CreatePrinterDC()) return FALSE;
        }
    } else if (pd.DoModal() != IDOK) {
        return FALSE;
    }
    // A prepared job always has its DC: a dialog asked for none makes one now.
    return pd.m_pd.hDC || pd.CreatePrinterDC();
}
