// The jobs the document starts for its views: the conversion, copies and
// moves into a chosen folder, the viewer's pictures and slide shows, and the
// print program's jobs. The views ask for them by command; the files come
// from the thumbnails (the selected or all listed ones) or the folder tree
// below the current folder.
#include "document/doc.h"

#include "common/browser_state.h"
#include "common/file_filter.h"
#include "common/utilities.h"
#include "dialogs/convert_dialog.h"
#include "dialogs/settings_dialogs.h"
#include "dialogs/target_folder.h"
#include "document/listing_thread.h"
#include "links/slideshow_file.h"
#include "res/resource.h"

#include "mfc/app.h"
#include "win/shell_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace kme {

HWND CKMExplorerDoc::jobWindow() const
{
    return m_thumbs ? m_thumbs->PaneWindow() : nullptr;
}

CWnd* CKMExplorerDoc::dialogOwner() const
{
    if (CWnd* main = AfxGetMainWnd()) return main;
    return CWnd::FromHandle(jobWindow());
}

void CKMExplorerDoc::OpenInViewer(const std::string& path, bool newViewer)
{
    if (newViewer) m_viewerA.Drop();
    if (m_viewerA.Connect()) m_viewerA.OpenPicture(path);
}

void CKMExplorerDoc::SlideShowFromFile()
{
    // The show the ".ini" file of the command line describes.
    std::error_code ec;
    const std::string path = std::filesystem::absolute(State().fileArgument, ec).string();
    const std::optional<SlideShowOrder> order = ReadSlideShowFile(path);
    if (!order) return;
    if (order->files.empty()) {
        AfxMessageBox(IDS_NOTHING_TO_SHOW, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (m_viewerB.Connect()) m_viewerB.StartSlideShow(*order);
}

void CKMExplorerDoc::ViewInOwnViewer(const std::string& path)
{
    // The person asked to see the file: the viewer opens it (its /C switch
    // would open its conversion dialog on it instead).
    StartSuiteProgram("kviewer", {path});
}

void CKMExplorerDoc::ScanIntoFolder()
{
    if (!m_currentPath.empty()) StartSuiteProgram("kviewer", {"/S:" + m_currentPath});
}

void CKMExplorerDoc::ClosePrint()
{
    m_print.Close();
}

BOOL CKMExplorerDoc::PrintJobOpen() const
{
    return m_print.Connected();
}

void CKMExplorerDoc::CancelPrintJob()
{
    m_print.CancelJob();
}

void CKMExplorerDoc::CloseJobs()
{
    m_viewerA.Close();
    m_viewerB.Close();
    m_print.Close();
}

namespace {

// The files of a folder the filter lets through, in name order.
std::vector<std::string> filteredFiles(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_directory(kind)) continue;
        const std::string path = it->path().string();
        const int code = MediaGetFormat(path.c_str());
        if (code != 0 && FileTypeListed(code)) files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

void CKMExplorerDoc::FollowSlideShow()
{
    if (!m_viewerB.Connected()) return;
    CWaitCursor wait;
    // The viewer moves on to its next folder with every question: folders
    // without a picture the filter lets through are passed by.
    for (int guard = 0; guard < 100000; ++guard) {
        const std::string folder = m_viewerB.SlideShowPath();
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
        const std::vector<std::string> files = filteredFiles(folder);
        if (files.empty()) continue;
        m_viewerB.SendFolderPictures(files);
        return;
    }
}

void CKMExplorerDoc::SlideShow()
{
    BrowserSettings& s = Settings();
    {
        CSlideShowDlg dlg(&s.slideShowTime, &s.slideShowCycle, &s.slideShowFileName, &s.slideShowFiles,
                          &s.slideShowManual, AfxGetMainWnd());
        if (dlg.DoModal() != IDOK) return;
    }
    if (CThreadAdresar::IsReading()) {
        AfxMessageBox(IDS_STILL_READING, MB_OK | MB_ICONINFORMATION);
        return;
    }
    SlideShowOrder order;
    order.manual = s.slideShowManual != 0;
    order.seconds = s.slideShowTime;
    order.cycle = s.slideShowCycle != 0;
    order.showName = s.slideShowFileName != 0;
    order.wholeFolder = s.slideShowFiles == 1;
    // The show's choice (0 all, 1 the folders, 2 the selected) as the print's.
    order.files = collectFiles(s.slideShowFiles == 1 ? 2 : s.slideShowFiles == 2 ? 0 : 1);
    if (order.files.empty()) {
        AfxMessageBox(IDS_NOTHING_TO_SHOW, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (m_viewerB.Connect()) m_viewerB.StartSlideShow(order);
}

std::vector<std::string> CKMExplorerDoc::collectFiles(int choice) const
{
    std::vector<std::string> files;
    if (choice == 2) {
        CWaitCursor wait;
        if (!m_currentPath.empty()) files = FolderAndSubfolders(m_currentPath);
        return files;
    }
    return m_thumbs ? m_thumbs->ListedFiles(choice != 1) : files;
}

void CKMExplorerDoc::Print()
{
    if (m_print.Connected() || m_printPolling) {
        AfxMessageBox(IDS_PRINT_OPEN, MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (CThreadAdresar::IsReading()) {
        AfxMessageBox(IDS_STILL_READING, MB_OK | MB_ICONINFORMATION);
        return;
    }
    PrintChoice choice;
    if (!m_print.Connect()) return;
    CWnd* main = AfxGetMainWnd();
    const HWND grid = jobWindow();
    if (!m_print.ShowPrintDialog(main ? main->m_hWnd : nullptr)) {
        ::PostMessageA(grid, WM_COMMAND, ID_PRINT_CLOSE, 0);
        return;
    }
    // While the print program's dialog is open the browser goes on serving
    // its own messages, asking again on a timer.
    constexpr UINT_PTR kPollTimer = 0x5052;
    short status = m_print.PrintData(&choice);
    if (status == kPrintDialogOpen) {
        m_printPolling = true;
        const UINT_PTR timer = ::SetTimer(grid, kPollTimer, 200, nullptr);
        MSG msg;
        while (status == kPrintDialogOpen && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && msg.hwnd == grid && msg.wParam == kPollTimer) {
                status = m_print.PrintData(&choice);
                continue;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        if (msg.message == WM_QUIT) ::PostQuitMessage(int(msg.wParam));
        if (::IsWindow(grid) && timer) ::KillTimer(grid, kPollTimer);
        m_printPolling = false;
        if (!::IsWindow(grid)) return;
    }
    if (status != kPrintDialogAccepted) {
        ::PostMessageA(grid, WM_COMMAND, ID_PRINT_CLOSE, 0);
        return;
    }
    const std::vector<std::string> files = collectFiles(choice.fileChoice);
    if (files.empty()) {
        AfxMessageBox(IDS_NOTHING_TO_SHOW, MB_OK | MB_ICONINFORMATION);
        ::PostMessageA(grid, WM_COMMAND, ID_PRINT_CLOSE, 0);
        return;
    }
    // The connection stays while the print program works: its end-of-job
    // broadcast closes it.
    if (!m_print.Print(choice, files)) ::PostMessageA(grid, WM_COMMAND, ID_PRINT_CLOSE, 0);
}

void CKMExplorerDoc::FollowPrint()
{
    if (!m_print.Connected()) return;
    CWaitCursor wait;
    // Folders without a picture the filter lets through are passed by: the
    // print program moves on with every question.
    for (int guard = 0; guard < 100000; ++guard) {
        const std::string folder = m_print.PrintPath();
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
        const std::vector<std::string> files = filteredFiles(folder);
        if (files.empty()) continue;
        m_print.SendFolderPictures(files);
        return;
    }
}

void CKMExplorerDoc::CopyMoveSelected(bool move)
{
    const std::vector<std::string> selected = m_thumbs ? m_thumbs->ListedFiles(true) : std::vector<std::string>();
    std::string names;
    for (const std::string& path : selected) {
        names += path;
        names += '\0';
    }
    const int count = int(selected.size());
    if (count == 0) {
        ::MessageBeep(0);
        return;
    }
    names += '\0';
    CString caption, format;
    caption.LoadString(move ? IDS_TARGET_MOVE : IDS_TARGET_COPY);
    const UINT countText = count == 1   ? (move ? IDS_TARGET_MOVE_ONE : IDS_TARGET_COPY_ONE)
                           : count <= 4 ? (move ? IDS_TARGET_MOVE_FEW : IDS_TARGET_COPY_FEW)
                                        : (move ? IDS_TARGET_MOVE_MANY : IDS_TARGET_COPY_MANY);
    format.LoadString(countText);
    char text[300] = {};
    std::snprintf(text, sizeof text, format, count);
    char folder[264] = {};
    CTargetFolderDlg dlg(dialogOwner(), caption, text, folder);
    if (dlg.DoModal() != IDOK || !folder[0]) return;
    std::string to = folder;
    if (to.back() != '/') to += '/';
    to += '\0';
    to += '\0';
    SHFILEOPSTRUCTA op{};
    op.hwnd = jobWindow();
    op.wFunc = move ? FO_MOVE : FO_COPY;
    op.pFrom = names.c_str();
    op.pTo = to.c_str();
    op.fFlags = FOF_ALLOWUNDO;
    ::SHFileOperationA(&op);
}

void CKMExplorerDoc::ConvertSelected()
{
    std::string names;
    if (m_thumbs)
        for (const std::string& path : m_thumbs->ListedFiles(true)) {
            names += path;
            names += '\0';
        }
    if (names.empty()) {
        ::MessageBeep(0);
        return;
    }
    names += '\0';
    CConvertDlg dlg(dialogOwner(), names.c_str());
    dlg.DoModal();
}

} // namespace kme
