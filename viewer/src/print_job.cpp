// The view's print job: the printer is chosen, the layout dialog places the
// picture on the page, and the page gets one stretched copy of the picture.
// A job the printer or the file refuses is said so and discarded.
#include "view.h"

#include "app.h"

#include "app_services.h"
#include "doc.h"
#include "print_file.h"
#include "print_layout.h"
#include "res/resource.h"
#include "viewer_state.h"

#include "kbl32c.h"
#include "mfc/filedlg.h"
#include "mfc/printinfo.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/printer.h"

#include <cstring>
#include <string>

namespace kpv {

namespace {

// Takes a print command through to a finished page. OnFilePrint prepares the printer, settles the
// output file when printing to one, lets the layout dialog place the picture and hands the
// rectangle to printPage, which runs the one-page job. The last layout is kept in the
// application's settings. The printer picked in Print Setup is kept by the application as two
// global memory blocks, copied into each later print dialog.
struct PrintSettings {
    // position is 0 above or 1 below, alignment 0 left, 1 centre or 2 right, matching the order of
    // the dialog's lists. The rectangle is in preview pixels, not printer units.
    int proportion, description, position, alignment, x1, y1, x2, y2;
};

// A rectangle of zeros is a valid start: the preview's SetImage then places the picture itself.
PrintSettings loadPrintSettings()
{
    const char* s = "Dlgs\\PrintSituation";
    return PrintSettings{LoadAppRegInt(s, "proportion", 1, 0, 1), LoadAppRegInt(s, "description", 1, 0, 1),
                         LoadAppRegInt(s, "position", 1, 0, 1),   LoadAppRegInt(s, "alignment", 1, 0, 2),
                         LoadAppRegInt(s, "x1", 0, 0, 1000000),   LoadAppRegInt(s, "y1", 0, 0, 1000000),
                         LoadAppRegInt(s, "x2", 0, 0, 1000000),   LoadAppRegInt(s, "y2", 0, 0, 1000000)};
}

void savePrintSettings(const PrintSettings& p)
{
    const char* s = "Dlgs\\PrintSituation";
    SaveAppRegInt(s, "proportion", p.proportion);
    SaveAppRegInt(s, "description", p.description);
    SaveAppRegInt(s, "position", p.position);
    SaveAppRegInt(s, "alignment", p.alignment);
    SaveAppRegInt(s, "x1", p.x1);
    SaveAppRegInt(s, "y1", p.y1);
    SaveAppRegInt(s, "x2", p.x2);
    SaveAppRegInt(s, "y2", p.y2);
}

// One page with the picture in the rectangle; false, with the job
// discarded, when the printer or the file refuses a step.
bool printPage(HDC dc, const RECT& at, short picture, const std::string& title, const std::string& file)
{
    DOCINFOA info{};
    info.cbSize = 20;
    info.lpszDocName = title.c_str();
    // With a null output name the job goes to the device the context was made for.
    info.lpszOutput = file.empty() ? nullptr : file.c_str();
    if (::StartDocA(dc, &info) <= 0) return false;
    // The chain stops at the first step refused, and the job is then aborted rather than ended. A
    // StartDocA that fails has no job to abort, hence the plain return before this.
    const bool ok = ::StartPage(dc) > 0 && KBLStretchBlt(dc, at, picture, at, 2, SRCCOPY, 1) && ::EndPage(dc) > 0;
    if (!ok) {
        ::AbortDoc(dc);
        return false;
    }
    return ::EndDoc(dc) > 0;
}

// Makes a separate block, so that each holder frees its own. A null or empty block gives null.
HGLOBAL copyBlock(HGLOBAL block)
{
    const SIZE_T size = block ? ::GlobalSize(block) : 0;
    if (!size) return nullptr;
    HGLOBAL copy = ::GlobalAlloc(GMEM_MOVEABLE, size);
    const void* from = ::GlobalLock(block);
    void* to = copy ? ::GlobalLock(copy) : nullptr;
    if (from && to) std::memcpy(to, from, size);
    if (to) ::GlobalUnlock(copy);
    if (from) ::GlobalUnlock(block);
    // A copy that could not be locked was never filled, so it is freed instead of returned.
    if (copy && !to) {
        ::GlobalFree(copy);
        return nullptr;
    }
    return copy;
}

} // namespace

void CKPVApp::OnFilePrintSetup()
{
    CPrintDialog setup(TRUE);
    HandPrinterTo(setup.m_pd);
    if (setup.DoModal() != IDOK) return;
    // The old blocks are freed only after OK, so cancelling keeps the printer chosen before.
    if (m_printerNames) ::GlobalFree(m_printerNames);
    if (m_printerMode) ::GlobalFree(m_printerMode);
    m_printerNames = copyBlock(setup.m_pd.hDevNames);
    m_printerMode = copyBlock(setup.m_pd.hDevMode);
}

void CKPVApp::HandPrinterTo(PRINTDLGA& pd) const
{
    // With no printer remembered, the dialog keeps its own blocks. Otherwise they are freed and
    // replaced by copies, so that the dialog and the application never own the same handle.
    if (!m_printerNames) return;
    if (pd.hDevNames) ::GlobalFree(pd.hDevNames);
    if (pd.hDevMode) ::GlobalFree(pd.hDevMode);
    pd.hDevNames = copyBlock(m_printerNames);
    pd.hDevMode = copyBlock(m_printerMode);
}

BOOL CKPVView::OnPreparePrinting(CPrintInfo* info)
{
    // The printer of the last Print Setup, offered again.
    if (auto* app = dynamic_cast<CKPVApp*>(AfxGetApp())) app->HandPrinterTo(info->m_pPD->m_pd);
    info->SetMinPage(1);
    info->SetMaxPage(0xFFFF);
    info->SetMaxPage(1);
    return DoPreparePrinting(info);
}

// Both print commands end in OnFilePrint, which tells them apart by m_printCommand alone, so it
// must be set before the call.
void CKPVView::OnFilePrintCommand()
{
    m_printCommand = ID_FILE_PRINT_PICTURE;
    OnFilePrint();
}

void CKPVView::OnFilePrintDirect()
{
    m_printCommand = ID_FILE_PRINT_DIRECT;
    OnFilePrint();
}

void CKPVView::OnUpdateFilePrint(CCmdUI* ui)
{
    CKPVDoc* doc = GetDocument();
    ui->Enable(doc && doc->m_picture);
}

void CKPVView::OnFilePrint()
{
    CKPVDoc* doc = GetDocument();
    if (!doc || !doc->m_picture) return;
    CPrintInfo info;
    // The direct command takes the device named in the viewer's state when there is one. m_bDirect
    // asks the framework's preparation to pass over the print dialog.
    if (m_printCommand == ID_FILE_PRINT_DIRECT) {
        const ViewerState& s = State();
        if (!s.printToDevice.empty()) {
            HDC dc = ::CreateDCA(s.printToDriver.c_str(), s.printToDevice.c_str(), s.printToPort.c_str(), nullptr);
            if (!dc) {
                ShowMessage(MB_OK, IDS_PRINT_FAILED);
                return;
            }
            info.m_pPD->m_pd.hDC = dc;
        }
        info.m_bDirect = TRUE;
    }
    if (!OnPreparePrinting(&info)) return;
    std::string file;
    if (info.m_pPD->m_pd.Flags & PD_PRINTTOFILE)
        file = NamedOutputFile(info.m_pPD->GetDriverName().str(), info.m_pPD->GetDeviceName().str());
    // The file is asked for only when the destination did not already name one; cancelling here
    // drops the print.
    if ((info.m_pPD->m_pd.Flags & PD_PRINTTOFILE) && file.empty()) {
        const CString ext = LoadText(IDS_PRINT_FILE_EXT), name = LoadText(IDS_PRINT_FILE_NAME);
        const CString filter = LoadText(IDS_PRINT_FILE_FILTER), caption = LoadText(IDS_PRINT_FILE_CAPTION);
        CFileDialog ask(FALSE, ext, name, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, this);
        ask.m_ofn.lpstrTitle = caption;
        if (ask.DoModal() != IDOK) return;
        file = ask.GetPathName().str();
    }
    HDC dc = info.m_pPD->m_pd.hDC;
    // The new context is stored in info as well, so that code given info sees the same one as dc.
    if (!dc && !file.empty()) info.m_pPD->m_pd.hDC = dc = kvGdiCreatePdfPrinterDC(file.c_str(), nullptr);
    if (!dc) return;
    OnBeginPrinting(dc, &info);
    // The preview control cannot be created until its window class is registered, so this comes
    // before the dialog.
    if (RegisterPrintPreviewClass()) {
        const int resolutionX = ::GetDeviceCaps(dc, LOGPIXELSX), resolutionY = ::GetDeviceCaps(dc, LOGPIXELSY);
        const RECT paper{0, 0, ::GetDeviceCaps(dc, PHYSICALWIDTH), ::GetDeviceCaps(dc, PHYSICALHEIGHT)};
        const int ox = ::GetDeviceCaps(dc, PHYSICALOFFSETX), oy = ::GetDeviceCaps(dc, PHYSICALOFFSETY);
        // HORZRES and VERTRES give a size without a place, so the offsets move it onto the sheet:
        // offset 100 and width 4760 give 100 to 4860.
        const RECT printable{ox, oy, ox + ::GetDeviceCaps(dc, HORZRES), oy + ::GetDeviceCaps(dc, VERTRES)};
        PrintSettings p = loadPrintSettings();
        // A one-bit printer previews the picture as it will come out.
        const bool mono = ::GetDeviceCaps(dc, BITSPIXEL) * ::GetDeviceCaps(dc, PLANES) == 1;
        const short copy = mono ? KBLColorConvert(doc->m_picture, 8, 0, 1, 1, 0, nullptr) : 0;
        // The one-bit copy serves the preview alone; printPage gets the document's picture. If the
        // conversion fails, the preview shows that picture too.
        const short shown = copy > 0 ? copy : doc->m_picture;
        CPrintSituationDlg dlg(this, shown, resolutionX, resolutionY, paper, printable, &p.proportion, &p.description,
                               &p.position, &p.alignment, &p.x1, &p.y1, &p.x2, &p.y2);
        const INT_PTR result = dlg.DoModal();
        // The copy must outlive DoModal, because the preview draws from it while the dialog is
        // open.
        if (copy > 0) KBLDeleteImage(copy);
        if (result != IDCANCEL) savePrintSettings(p);
        if (result == IDOK) {
            CWaitCursor wait;
            RECT at{};
            int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            // The values are printer pixels counted from the corner of the printable area, not of
            // the paper.
            dlg.GetPrintRect(&x1, &y1, &x2, &y2);
            at = RECT{x1, y1, x2, y2};
            CString title;
            if (CWnd* main = AfxGetMainWnd()) main->GetWindowText(title);
            if (!printPage(dc, at, doc->m_picture, title.str(), file)) ShowMessage(MB_OK, IDS_PRINT_FAILED);
        } else if (result != IDCANCEL) {
            // The dialog's printer button leads here. The command is posted, not called, so that
            // this job passes OnEndPrinting before the print starts afresh with the choice of
            // printer; the layout saved above is then loaded again.
            PostMessage(WM_COMMAND, ID_FILE_PRINT_PICTURE);
        }
    }
    OnEndPrinting(dc, &info);
}

} // namespace kpv
