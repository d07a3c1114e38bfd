// The print view (see view.h).
#include "view.h"

#include "dialog.h"
#include "doc.h"
#include "print_file.h"
#include "print_state.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "mfc/filedlg.h"
#include "win/user.h"

namespace kmeprint {

namespace {

// Shows the layout page being composed and turns the print command into a printer DC for the
// document. OnCreate starts a timer whose ticks drive the document's StepCheck, and OnDraw asks
// the document's template for its view interface to paint the current page. OnFilePrint runs the
// dialog that OnPreparePrinting builds, falls back on a save dialog when printing to a file gave
// no DC, and hands the DC to the document, which gives it up in OnEndPrintJob. The section and key
// below link the folder saved after one print to the next proposal.
constexpr const char* kPrintFileSection = "Dlgs\\Print";
constexpr const char* kPrintFileFolder = "PrintFileFolder";

// The program's name for the file, in the folder a sheet was last printed into.
std::string proposedPrintFile()
{
    return PrintFileProposal(kgs::LoadAppRegString(kPrintFileSection, kPrintFileFolder, ""), LoadText(IDS_PDF_NAME));
}

CString askPrintFileByDialog(CWnd* owner)
{
    const std::string proposal = proposedPrintFile();
    CFileDialog dialog(FALSE, LoadText(IDS_PDF_EXTENSION).c_str(), proposal.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LoadText(IDS_PDF_FILTER).c_str(), owner);
    const std::string title = LoadText(IDS_PDF_TITLE);
    // The dialog structure keeps just the pointer, so title has to live until DoModal returns.
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (dialog.DoModal() != IDOK) return CString();
    return dialog.GetPathName();
}

} // namespace

CString (*CKMEPrintView::s_askPrintFile)(CWnd* owner) = askPrintFileByDialog;

IMPLEMENT_DYNCREATE(CKMEPrintView, CView)

BEGIN_MESSAGE_MAP(CKMEPrintView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_ERASEBKGND()
ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
ON_COMMAND(ID_END_PRINT_JOB, OnEndPrintJob)
END_MESSAGE_MAP()

CKMEPrintView::CKMEPrintView() = default;

CKMEPrintDoc* CKMEPrintView::GetDocument() const
{
    return DYNAMIC_DOWNCAST(CKMEPrintDoc, m_pDocument);
}

int CKMEPrintView::OnCreate(LPCREATESTRUCTA cs)
{
    if (CView::OnCreate(cs) == -1) return -1;
    // The window handle's value serves as the timer id, and OnDestroy must pass the same value to
    // stop it.
    SetTimer(reinterpret_cast<UINT_PTR>(m_hWnd), 333);
    return 0;
}

void CKMEPrintView::OnDestroy()
{
    KillTimer(reinterpret_cast<UINT_PTR>(m_hWnd));
    CView::OnDestroy();
}

void CKMEPrintView::OnTimer(UINT_PTR)
{
    if (CKMEPrintDoc* doc = GetDocument()) doc->StepCheck();
}

BOOL CKMEPrintView::OnEraseBkgnd(HDC)
{
    // TRUE reports the background as done, which leaves the fill to OnDraw, where m_partialRedraw
    // can suppress it.
    return TRUE;
}

void CKMEPrintView::OnDraw(HDC)
{
    // Drawn on the window itself, whatever DC the caller has.
    HDC dc = ::GetDC(m_hWnd);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    if (!m_partialRedraw) {
        HBRUSH brush = ::CreateSolidBrush(0xC0FFFF);
        const RECT fill{client.left, client.top, client.right + 1, client.bottom + 1};
        ::FillRect(dc, &fill, brush);
        ::DeleteObject(brush);
    }
    CKMEPrintDoc* doc = GetDocument();
    if (doc && doc->m_template && doc->m_composer) {
        ITemplateView* view = nullptr;
        // The reference gained here is given back by Release below, after the context has been
        // released.
        doc->m_template->QueryInterface(IID_ITemplateView, reinterpret_cast<void**>(&view));
        if (view) {
            HTCONTEXT context = nullptr;
            view->GetContext(&context, 1);
            const INT page = doc->m_composer->state.layout;
            double box[4] = {};
            if (view->GetPageBox(context, page, box) >= 0) {
                // Template units are hundredths of a millimetre, so this adds 3 mm left and above
                // and 4 mm right and below. A page of 21000 by 29700 gives the box -300, -300,
                // 21400, 30100, which leaves a rim around the paper.
                box[0] -= 3 * 100, box[1] -= 3 * 100, box[2] += 4 * 100, box[3] += 4 * 100;
                static const INT drawSettings[5] = {0x30004, 1, 1, 1, 4};
                view->DrawPage(dc, 0, &client, page, context, box, drawSettings, 12);
            }
            // The flag holds for one draw, and a draw that reaches no template view leaves it set.
            m_partialRedraw = FALSE;
            view->ReleaseContext(context);
            view->Release();
        }
    }
    ::ReleaseDC(m_hWnd, dc);
    ::ValidateRect(m_hWnd, nullptr);
}

BOOL CKMEPrintView::OnPreparePrinting(CPrintInfo* info)
{
    PrintAppState& s = AppState();
    CWnd* owner = AfxGetMainWnd();
    if (s.printDialogParent && ::IsWindow(s.printDialogParent))
        owner = CWnd::FromHandle(s.printDialogParent);
    else
        s.printDialogParent = nullptr;
    // The print info owns its dialog, so the default one is freed before the program's own takes
    // its place.
    delete info->m_pPD;
    auto* dialog = new CDlgPrint(owner, PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_RETURNDC);
    dialog->m_pd.Flags |= PD_ENABLEPRINTTEMPLATE;
    dialog->m_pd.hInstance = AfxGetResourceHandle();
    dialog->m_pd.lpPrintTemplateName = MAKEINTRESOURCEA(IDD_PRINT_DIALOG);
    // The print dialog's own question for a PDF file proposes the program's name.
    dialog->m_printFileProposal = CString(proposedPrintFile().c_str());
    info->m_pPD = dialog;
    info->SetMinPage(1);
    info->SetMaxPage(65535);
    return DoPreparePrinting(info);
}

void CKMEPrintView::OnFilePrint()
{
    CKMEPrintDoc* doc = GetDocument();
    if (!doc) return;
    CPrintInfo info;
    if (!OnPreparePrinting(&info)) {
        doc->m_printStatus = 2;
        return;
    }
    // The document takes the DC over.
    HDC dc = info.m_pPD->m_pd.hDC;
    // Cleared so that the dialog no longer holds a DC that now belongs to the document.
    info.m_pPD->m_pd.hDC = nullptr;
    std::string printedInto = info.m_pPD->PrintToFile() ? info.m_pPD->GetDeviceName().str() : std::string();
    if (!dc && info.m_pPD->PrintToFile()) {
        // Printing to a file the dialog left unnamed: the file is asked for
        // here and the job printed into it as PDF.
        const CString path = s_askPrintFile ? s_askPrintFile(this) : CString();
        if (!path.IsEmpty()) dc = kvGdiCreatePdfPrinterDC(path, nullptr);
        printedInto = path.str();
    }
    if (!dc) {
        doc->m_printStatus = 2;
        return;
    }
    // Reached only with a DC, so a cancelled print leaves the remembered folder as it was.
    if (const std::string folder = PrintFileFolder(printedInto); !folder.empty())
        kgs::SaveAppRegString(kPrintFileSection, kPrintFileFolder, folder.c_str());
    doc->AttachPrinterDC(dc);
    doc->m_printStatus = 1;
}

void CKMEPrintView::OnEndPrintJob()
{
    if (CKMEPrintDoc* doc = GetDocument()) doc->DetachPrinterDC();
}

} // namespace kmeprint
