// File > Export: the page the active view shows, or its selected objects,
// written through the core's export filter of the chosen name's extension.
#include "exe_doc.h"
#include "exe_view.h"
#include "main_frame.h"

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/records/file_dialogs.h"
#include "kmf/runtime/file_dialogs.h"
#include "mfc/app.h"

#include <cstdio>

namespace {

constexpr UINT kNothingToExport = 1966, kExportTitle = 1964;
constexpr DWORD kExportDialogFlags = 0x59; // selected objects only, and the display options
constexpr int kCompressOption = 104;

} // namespace

// Checks that the page has something to export before the dialog opens, so an empty page never
// asks for a name. Both core interfaces obtained at the start are held until the end, so each
// later exit has to call `release` first.
void CExeDoc::OnFileExport()
{
    if (!m_pCoreDoc) return;
    IMorDocument* document = nullptr;
    if (FAILED(m_pCoreDoc->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))) || !document) return;
    IMorSelection* selection = nullptr;
    document->GetSelection(&selection);
    auto release = [&] {
        if (selection) selection->Release();
        document->Release();
    };
    CMainFrame* frame = TheMainFrame();
    auto* view = frame ? dynamic_cast<CExeView*>(frame->TrackedView()) : nullptr;
    // Without a tracked drawing view the export falls back to page 1.
    const int page = view ? view->GetCurrentPage() : 1;
    RECT bounds{0, 0, 0, 0};
    const HRESULT hr = document->GetPageObjectsBounds(page, 4, nullptr, nullptr, &bounds);
    // An all-zero rectangle counts as an empty page, as does a failed call. All four sides must be
    // zero: bounds of 0, 0, 500, 300 touch the origin and still go on to the dialog.
    if (FAILED(hr) || (bounds.left == 0 && bounds.top == 0 && bounds.right == 0 && bounds.bottom == 0)) {
        CString text;
        text.LoadString(kNothingToExport);
        AfxMessageBox(text, MB_ICONERROR);
        release();
        return;
    }
    // Goes in as the proposed name and is then handed to Export as the target. The dialog call is
    // given no buffer size.
    char fileName[260];
    std::snprintf(fileName, sizeof fileName, "%s", "Export1");
    CString title;
    title.LoadString(kExportTitle);
    CWnd* main = AfxGetMainWnd();
    DWORD options = 0;
    if (FileDlgDoSaveDialog(kExportDialogFlags, "OpenSaveDlgs\\FileExport", main ? main->m_hWnd : nullptr, title,
                            nullptr, nullptr, fileName, &options) != 1) {
        release();
        return;
    }
    IMorDataTransfer* transfer = nullptr;
    if (SUCCEEDED(m_pCoreDoc->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) && transfer) {
        // Parallel arrays: each code takes the value at the same index, and the last argument of
        // Export is their shared length, here 1.
        const int codes[] = {kCompressOption};
        const LONG_PTR values[] = {1};
        // The core reports its own failures.
        transfer->Export(fileName, page, (options & FILEDLG_RESULT_SELECTED) ? TRUE : FALSE,
                         main ? main->m_hWnd : nullptr, codes, values, 1);
        transfer->Release();
    }
    release();
}
