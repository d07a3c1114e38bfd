// The viewer's automation object KPV.Document: the document's methods that
// other programs call (over the session bus, or in this process).
#include "doc.h"

#include "frame.h"
#include "res/resource.h"
#include "viewer_state.h"

#include "mfc/name_list.h"
#include "win/user.h"

#include <vector>

namespace kpv {

// Lets another program drive the document: open a file, show the window, run slide shows, connect
// and disconnect. The calls set fields of the document or the shared state and leave the rest to
// commands for the main window; posted ones run after the call has returned, sent ones before. In
// a folder show, DoSlideShow stores the folders, GetSlideShowActualPath hands them out one by one,
// and DoSlideShowActualPath supplies a picture list without losing the folders.
BEGIN_DISPATCH_MAP(CKPVDoc, CDocument)
DISP_FUNCTION(CKPVDoc, "FileOpen", FileOpen, VT_I2, VTS_LPCSTR)
DISP_FUNCTION(CKPVDoc, "ShowWindowApp", ShowWindowApp, VT_EMPTY, VTS_I2)
DISP_FUNCTION(CKPVDoc, "ShowWindowWholeClient", ShowWindowWholeClient, VT_EMPTY, VTS_NONE)
DISP_FUNCTION(CKPVDoc, "DoSlideShowActualPath", DoSlideShowActualPath, VT_I2, VTS_VARIANT)
DISP_FUNCTION(CKPVDoc, "GetSlideShowActualPath", GetSlideShowActualPath, VT_BSTR, VTS_NONE)
DISP_FUNCTION(CKPVDoc, "DoSlideShow", DoSlideShow, VT_I2, VTS_BOOL VTS_I4 VTS_BOOL VTS_BOOL VTS_VARIANT VTS_BOOL)
DISP_FUNCTION(CKPVDoc, "OLEConnect", OLEConnect, VT_EMPTY, VTS_BOOL VTS_BOOL)
END_DISPATCH_MAP()

namespace {

void postToMain(UINT command)
{
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, command);
}

void sendToMain(UINT command)
{
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, command);
}

} // namespace

short CKPVDoc::FileOpen(LPCSTR path)
{
    // Cleared first, so that replacing the old picture raises no question about saving it while
    // another program is waiting.
    SetModifiedFlag(FALSE);
    // The command carries no path, so OnOpenFileToOpen reads it from here; a null path is stored
    // as empty, which opens nothing.
    m_fileToOpen = path ? path : "";
    postToMain(ID_OPEN_FILE_TO_OPEN);
    return 1;
}

void CKPVDoc::ShowWindowApp(short showCommand)
{
    State().lastShowCommand = showCommand;
    if (showCommand == SW_HIDE) {
        SetModifiedFlag(FALSE);
        sendToMain(ID_FILE_NEW);
    }
    if (CView* view = GetViews().empty() ? nullptr : GetViews().front()) {
        if (CFrameWnd* frame = view->GetParentFrame()) {
            frame->ActivateFrame(showCommand);
            if (CFrameWnd* parent = frame->GetParentFrame()) parent->ActivateFrame(showCommand);
        }
    }
    // Topmost and straight back again raises the window above the others without keeping it there.
    if (showCommand == SW_SHOW) {
        if (CWnd* main = AfxGetMainWnd()) {
            ::SetWindowPos(main->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            ::SetWindowPos(main->m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
    }
}

void CKPVDoc::ShowWindowWholeClient()
{
    State().fullScreen = TRUE;
    postToMain(ID_STRETCH_SCREEN);
}

short CKPVDoc::DoSlideShowActualPath(const VARIANT& list)
{
    const SlideShowState& s = m_slides;
    // Keeps the folder list and its repetition: a folder slide show goes on.
    const BOOL folders = s.hasFolderList;
    // DoSlideShow stops a running show first, and s refers to the same m_slides, so the folder
    // fields are copied out before the call and put back after it.
    const std::vector<std::string> kept = s.folders;
    const size_t next = s.nextFolder;
    const BOOL folderRepeat = s.folderRepeat, shownInCycle = s.shownInCycle;
    DoSlideShow(s.noLimit, s.delaySeconds, FALSE, s.showNames, list, FALSE);
    m_slides.hasFolderList = folders;
    m_slides.folders = kept;
    m_slides.nextFolder = next;
    m_slides.folderRepeat = folderRepeat;
    m_slides.shownInCycle = shownInCycle;
    return 0;
}

short CKPVDoc::DoSlideShow(BOOL noLimit, LONG delay, BOOL repeat, BOOL showNames, const VARIANT& list, BOOL folderMode)
{
    State().externalSlideShow = TRUE;
    if (m_slides.running) StopSlideShow(FALSE);
    SlideShowState& s = m_slides;
    SetModifiedFlag(FALSE);
    s.running = FALSE;
    s.folderMode = folderMode;
    s.count = 0;
    s.noLimit = noLimit;
    // Without a limit the delay becomes 23:59:59. Otherwise the caller's number goes whole into
    // the seconds: 90 stays 90 seconds and is not split into minutes.
    if (noLimit) {
        s.delaySeconds = 59, s.delayMinutes = 59, s.delayHours = 23;
    } else {
        s.delaySeconds = delay, s.delayMinutes = 0, s.delayHours = 0;
    }
    s.repeat = repeat;
    s.showNames = showNames;
    s.nextName = 0;
    dropPreparedSlide();
    s.slideName.clear();
    s.currentFolder.clear();
    std::vector<std::string> names = NamesFromArray(list, IDS_NOT_A_NAME_LIST);
    if (folderMode) {
        s.folders = std::move(names);
        s.hasFolderList = TRUE;
        s.nextFolder = 0;
        s.folderRepeat = repeat;
        s.shownInCycle = FALSE;
    } else {
        s.pictures = std::move(names);
    }
    postToMain(ID_SLIDE_SHOW_START);
    return 1;
}

BSTR CKPVDoc::GetSlideShowActualPath()
{
    SlideShowState& s = m_slides;
    std::string answer;
    // With folders A and B the calls answer A, B and then an empty string. If the show repeats and
    // a picture was shown, that empty answer also sets the list back to A; otherwise it ends the
    // show.
    if (s.hasFolderList && s.nextFolder < s.folders.size()) {
        answer = s.folders[s.nextFolder++];
    } else if (s.folderRepeat && s.shownInCycle && s.hasFolderList) {
        // A cycle in which no picture was shown is never repeated.
        s.nextFolder = 0;
        s.shownInCycle = FALSE;
        BroadcastSlideShowFolder();
    } else {
        s.folders.clear();
        s.hasFolderList = FALSE;
        StopSlideShow(FALSE);
    }
    s.currentFolder = answer;
    UpdateViewWindows();
    return kvBstrFromUtf8(answer.c_str());
}

void CKPVDoc::OLEConnect(BOOL connect, BOOL exitOnDisconnect)
{
    if (connect) {
        SetModifiedFlag(FALSE);
        sendToMain(ID_FILE_NEW);
    }
    State().clientConnected = connect;
    // Posted, so that the caller gets its answer before the program ends.
    if (!connect && exitOnDisconnect) postToMain(ID_APP_EXIT);
}

void CKPVDoc::OnFinalRelease()
{
    // The document stays with its frame; the viewer started for the object ends.
    State().clientConnected = FALSE;
    postToMain(ID_APP_EXIT);
}

} // namespace kpv
