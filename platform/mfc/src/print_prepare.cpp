// The print information and a view's preparation of a job.
#include "mfc/doc.h"
#include "mfc/printinfo.h"
#include "mfc/app.h"
#include "mfc/printdlg.h"
#include "win/gdi.h"
#include "win/memory.h"

#include <cstring>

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

namespace {

HGLOBAL copyBlock(HGLOBAL from)
{
    const SIZE_T size = from ? ::GlobalSize(from) : 0;
    if (!size) return nullptr;
    HGLOBAL to = ::GlobalAlloc(GHND, size);
    void* dst = to ? ::GlobalLock(to) : nullptr;
    const void* src = ::GlobalLock(from);
    if (dst && src) std::memcpy(dst, src, size);
    if (src) ::GlobalUnlock(from);
    if (dst) ::GlobalUnlock(to);
    return to;
}

// The block replaced by a copy of another (the owner frees what it held).
void replaceBlock(HGLOBAL& block, HGLOBAL with)
{
    HGLOBAL copy = copyBlock(with);
    if (block) ::GlobalFree(block);
    block = copy;
}

} // namespace

INT_PTR CWinApp::DoPrintDialog(CPrintDialog* pPD)
{
    if (!pPD) return IDCANCEL;
    // The dialog owns its blocks: it gets copies of the application's.
    if (m_hDevNames) {
        replaceBlock(pPD->m_pd.hDevMode, m_hDevMode);
        replaceBlock(pPD->m_pd.hDevNames, m_hDevNames);
    }
    const INT_PTR r = pPD->DoModal();
    if (r == IDOK && pPD->m_pd.hDevNames) {
        replaceBlock(m_hDevMode, pPD->m_pd.hDevMode);
        replaceBlock(m_hDevNames, pPD->m_pd.hDevNames);
    }
    return r;
}

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLGA* pPrintDlg)
{
    if (!pPrintDlg || !m_hDevNames) return FALSE;
    replaceBlock(pPrintDlg->hDevMode, m_hDevMode);
    replaceBlock(pPrintDlg->hDevNames, m_hDevNames);
    return TRUE;
}

void CWinApp::OnFilePrintSetup()
{
    CPrintDialog setup(TRUE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_NOSELECTION | PD_KVSETUPDIALOG);
    DoPrintDialog(&setup);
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
    CWinApp* app = AfxGetApp();
    if (pInfo->m_bDirect || pInfo->m_bPreview) {
        if (!pd.m_pd.hDC) {
            // The printer chosen last (the dialog's, else the application's),
            // else the print system's default.
            if (pd.GetDeviceName().IsEmpty() && !(app && app->GetPrinterDeviceDefaults(&pd.m_pd)) && !pd.GetDefaults())
                return FALSE;
            if (!pd.m_pd.hDC && !pd.CreatePrinterDC()) return FALSE;
        }
    } else if ((app ? app->DoPrintDialog(&pd) : pd.DoModal()) != IDOK) {
        return FALSE;
    }
    // A prepared job always has its DC: a dialog asked for none makes one now.
    return pd.m_pd.hDC || pd.CreatePrinterDC();
}
