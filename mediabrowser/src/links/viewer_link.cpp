// The viewer connection (see viewer_link.h).
#include "links/viewer_link.h"

#include "dialogs/dialogs.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "mfc/app.h"
#include "mfc/name_list.h"
#include "win/bus.h"
#include "win/bus_messages.h"
#include "win/handle.h"
#include "win/module.h"
#include "win/process.h"
#include "win/user_remote.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace kme {

namespace {

// Drives the viewer program for single pictures and slide shows, by automation calls or, once
// m_fallback is set, by registered messages to its window. Connect has to come first, since
// OpenPicture and StartSlideShow return FALSE without a driver. When an automation call goes
// unanswered, both release the connection. SlideShowPath and SendFolderPictures serve a show that
// moves through folders, and FolderAndSubfolders builds a folder list without needing a
// connection.
constexpr const char* kViewerProgId = "KPV.Document";
constexpr const char* kViewerTitle = "Kavren Viewer";
const ObjectProgram kViewer{kViewerProgId, IDS_VIEWER_NOT_REGISTERED, IDS_VIEWER_NOT_STARTED, "kviewer",
                            "KavrenViewerOA"};

} // namespace

CKViewerConnection::CKViewerConnection() : ObjectConnection(kViewer) {}

CKViewerConnection::~CKViewerConnection()
{
    Close();
}

void CKViewerConnection::ResetRunForTesting()
{
    ResetObjectFallbackWarning();
}

BOOL CKViewerConnection::Connect()
{
    return connect(kViewerTitle);
}

BOOL CKViewerConnection::OpenPicture(const std::string& path)
{
    if (!m_driver) return FALSE;
    if (!m_fallback) {
        short opened = 0;
        const bool answered = GuardedCall([&] {
            m_driver->ShowWindowApp(SW_SHOW);
            opened = m_driver->FileOpen(path.c_str());
        });
        // A viewer that went away (closed by the user) is let go: the next
        // picture starts a new one.
        if (!answered) release();
        return answered && opened != 0;
    }
    if (!reachable()) return FALSE;
    ::SendMessageA(m_window, message("ShowWindowApp"), SW_SHOW, 0);
    // The block must outlive the SendMessageA call below, because KvOAData holds only a pointer to
    // it.
    const std::vector<BYTE> block = KvOAMakeString(path);
    KvOAData data;
    data.data = block.data();
    data.size = UINT(block.size());
    return ::SendMessageA(m_window, message("FileOpen"), 0, reinterpret_cast<LPARAM>(&data)) != 0;
}

BOOL CKViewerConnection::StartSlideShow(const SlideShowOrder& order)
{
    if (!m_driver) return FALSE;
    const std::vector<BYTE> names = KvOAMakeNameList(order.files);
    if (!m_fallback) {
        VARIANT list;
        // Set up before the guard, so that clearing the list is valid even when the guarded calls
        // stop early.
        VariantInit(&list);
        short started = 0;
        const bool answered = GuardedCall([&] {
            NameListToVariant(reinterpret_cast<const char*>(names.data()), names.size(), &list);
            m_driver->ShowWindowApp(SW_SHOW);
            // The window is shown and enlarged before the show starts; the message route below
            // keeps the same order.
            m_driver->ShowWindowWholeClient();
            started = m_driver->DoSlideShow(order.manual, order.seconds, order.cycle, order.showName, list,
                                            order.wholeFolder);
        });
        VariantClear(&list);
        // Only a call that was not answered lets the viewer go. A viewer that answers 0 refused
        // the show but stays connected.
        if (!answered) release();
        return answered && started != 0;
    }
    if (!reachable()) return FALSE;
    ::SendMessageA(m_window, message("ShowWindowApp"), SW_SHOW, 0);
    ::SendMessageA(m_window, message("ShowWindowWholeClient"), 0, 0);
    // The block names the settings differently: manual becomes noLimit, seconds becomes delay and
    // cycle becomes repeat.
    KvOASlideShowBlock block;
    block.noLimit = order.manual;
    block.delay = order.seconds;
    block.repeat = order.cycle;
    block.showNames = order.showName;
    block.folderMode = order.wholeFolder;
    block.names = order.files;
    const std::vector<BYTE> bytes = KvOAMakeSlideShowBlock(block);
    KvOAData data;
    data.data = bytes.data();
    data.size = UINT(bytes.size());
    return ::SendMessageA(m_window, message("DoSlideShow"), 0, reinterpret_cast<LPARAM>(&data)) != 0;
}

std::string CKViewerConnection::SlideShowPath()
{
    return askPath("GetSlideShowActualPath", &filedlg::CViewerDriver::GetSlideShowActualPath);
}

BOOL CKViewerConnection::SendFolderPictures(const std::vector<std::string>& files)
{
    return sendNameList(files, "DoSlideShowActualPath", &filedlg::CViewerDriver::DoSlideShowActualPath);
}

std::vector<std::string> FolderAndSubfolders(const std::string& folder)
{
    namespace fs = std::filesystem;
    // The folder itself is listed even if it cannot be read.
    std::vector<std::string> out{folder};
    // Depth first: each folder's sub-folders in name order, each followed
    // by its own.
    std::function<void(const fs::path&)> walk = [&](const fs::path& dir) {
        // The sub-folders are collected and sorted before the descent, so the directory iterator
        // is closed by then and deep trees do not keep one open per level.
        std::vector<fs::path> subs;
        std::error_code ec;
        // The error_code forms do not throw: an unreadable folder yields no sub-folders, and an
        // error midway keeps those already found.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            // Kept apart from ec, so an entry whose type cannot be read is skipped without ending
            // the loop.
            std::error_code kind;
            if (it->is_directory(kind) && !it->is_symlink(kind)) subs.push_back(it->path());
        }
        std::sort(subs.begin(), subs.end());
        for (const fs::path& sub : subs) {
            // With sub-folders b and a, and x inside a, the order is a, a/x, b.
            out.push_back(sub.string());
            walk(sub);
        }
    };
    walk(fs::path(folder));
    return out;
}

} // namespace kme
