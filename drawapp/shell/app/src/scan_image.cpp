// Scan Image: a scan session owned by the view for one command, and the
// images it posts handed to the place-bitmap tool (see bitmap_commands.h).
#include "bitmap_commands.h"
#include "exe_doc.h"
#include "exe_view.h"

#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "scan/twain_session.h"
#include "win/memory.h"
#include "win/user.h"

namespace kdraw {

namespace {

constexpr UINT kStrScanInitError = 1958, kStrScannerError = 1959;
constexpr int kPlaceBitmapItem = 134;

ScanImageDialog& scanDialogSlot()
{
    static ScanImageDialog dialog;
    return dialog;
}

void scannerError(CWnd* owner)
{
    CString text, caption;
    text.LoadString(kStrScanInitError);
    caption.LoadString(kStrScannerError);
    ::MessageBoxA(owner ? owner->GetSafeHwnd() : nullptr, text.str().c_str(), caption.str().c_str(), MB_ICONERROR);
}

} // namespace

void SetScanImageDialog(ScanImageDialog dialog)
{
    scanDialogSlot() = std::move(dialog);
}

bool HasScanImageDialog()
{
    return bool(scanDialogSlot());
}

const ScanImageDialog& CurrentScanImageDialog()
{
    return scanDialogSlot();
}

} // namespace kdraw

void CExeView::OnUpdateScanImage(CCmdUI* ui)
{
    ui->Enable(kdraw::HasScanImageDialog());
}

void CExeView::OnScanImage()
{
    // The menu closes and what it covered is drawn again first: loading the
    // scanner library and its devices takes seconds.
    PostMessage(kdraw::kScanStartMessage);
}

LRESULT CExeView::OnScanStart(WPARAM, LPARAM)
{
    if (m_pScanSession) return 0; // one scan at a time
    // 1.-3. A session for this command, its source manager open.
    if (CWnd* main = AfxGetMainWnd()) main->UpdateWindow();
    UpdateWindow();
    HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    if (!m_pScanSession) {
        m_pScanSession = new CTwainSession(kdraw::kScanImageMessage);
        if (m_pScanSession->IsTwainAvailable()) {
            m_pScanSession->SetParentWnd(this);
            if (!m_pScanSession->OpenSourceManager()) ::MessageBeep(0);
        }
    }
    ::SetCursor(previous);
    // 4.-6.
    if (m_pScanSession->GetState() != 3) {
        kdraw::scannerError(this);
    } else {
        int showUI = 1;
        const kdraw::ScanImageDialog& dialog = kdraw::scanDialogSlot();
        if (dialog && dialog(this, m_pScanSession, &showUI) == IDOK) {
            previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
            UpdateWindow();
            m_pScanSession->SetShowUI(showUI);
            const BOOL acquired = m_pScanSession->Acquire(this);
            ::SetCursor(previous);
            if (!acquired) kdraw::scannerError(this);
        }
    }
    // 7. Every ending unloads the source manager and drops the session.
    m_pScanSession->CloseSourceManager();
    m_pScanSession->UnloadSourceManager();
    delete m_pScanSession;
    m_pScanSession = nullptr;
    UpdateWindow();
    return 0;
}

LRESULT CExeView::OnScanImageMessage(WPARAM, LPARAM lParam)
{
    // Only an image the running session posted, once; a forged message
    // names memory that is not ours to free.
    auto image = reinterpret_cast<HGLOBAL>(lParam);
    if (!image || !m_pScanSession || !m_pScanSession->ClaimImage(image)) return 1;
    HCURSOR previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    const short picture = CTwainSession::IsWholePackedDib(image) ? KBLCreateImageFromGlobal(image) : 0;
    ::GlobalFree(image);
    ::SetCursor(previous);
    CExeDoc* doc = GetDocument();
    if (!picture) return 1;
    int row = -1;
    if (!doc || !doc->m_pUIManager || FAILED(doc->m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row)) ||
        row < 0) {
        KBLDeleteImage(picture);
        return 1;
    }
    doc->m_pUIManager->ExecuteItem(row, kdraw::kPlaceBitmapItem, LONG_PTR(picture), 0);
    doc->m_pUIManager->InvokeItem(row, kdraw::kPlaceBitmapItem);
    return 1;
}

BOOL CExeView::PreTranslateMessage(MSG* pMsg)
{
    if (m_pScanSession && m_pScanSession->ProcessEvent(pMsg)) return TRUE;
    return CView::PreTranslateMessage(pMsg);
}
