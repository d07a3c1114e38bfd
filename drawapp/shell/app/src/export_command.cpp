// File > Export: the page the active view shows, or its selected objects,
// written by the core's export filter that the chosen name's extension
// picks. The export dialog offers the formats; an empty page shows a
// message and no dialog.
#include "exe_doc.h"

#include "exe_view.h"
#include "main_frame.h"

#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/runtime/file_dialogs.h"
#include "win/user.h"

#include <cstring>

namespace {

constexpr UINT kStrNothingToExport = 1966, kStrExportTitle = 1964;
constexpr DWORD kExportDialogFlags = 0x59;
constexpr char kExportKey[] = "OpenSaveDlgs\\FileExport";
constexpr int kExportOption = 104;

} // namespace

void CExeDoc::OnExport()
{
    if (!m_pCoreDoc) return;
    void* p = nullptr;
    if (FAILED(m_pCoreDoc->QueryInterface(IID_IMorDocument, &p)) || !p) return;
    auto* core = static_cast<IMorDocument*>(p);
    IMorSelection* selection = nullptr;
    core->GetSelection(&selection);
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    auto* view = frame ? dynamic_cast<CExeView*>(frame->TrackedView()) : nullptr;
    const int page = view ? view->GetCurrentPage() : 1;
    RECT bounds{};
    const HRESULT hr = core->GetPageObjectsBounds(page, 4, nullptr, nullptr, &bounds);
    auto release = [&] {
        if (selection) selection->Release();
        core->Release();
    };
    if (FAILED(hr) || (bounds.left == 0 && bounds.top == 0 && bounds.right == 0 && bounds.bottom == 0)) {
        AfxMessageBox(kStrNothingToExport, MB_ICONERROR);
        release();
        return;
    }
    char fileName[260] = "Export1";
    DWORD options = 0;
    HWND owner = frame ? frame->m_hWnd : nullptr;
    if (FileDlgDoSaveDialog(kExportDialogFlags, kExportKey, owner, MAKEINTRESOURCEA(kStrExportTitle), nullptr, nullptr,
                            fileName, &options) != 1) {
        release();
        return;
    }
    if (SUCCEEDED(m_pCoreDoc->QueryInterface(IID_IMorDataTransfer, &p)) && p) {
        auto* transfer = static_cast<IMorDataTransfer*>(p);
        const int codes[1] = {kExportOption};
        const LONG_PTR values[1] = {1};
        transfer->Export(fileName, page, (options & 1) ? TRUE : FALSE, owner, codes, values, 1);
        transfer->Release();
    }
    release();
}
