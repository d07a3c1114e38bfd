// The viewer's main frame and zoom box (see frame.h).
#include "frame.h"

#include "file_types.h"

#include "app.h"
#include "doc.h"
#include "libraries.h"
#include "view.h"
#include "viewer_state.h"

#include "mfc/gdiobj.h"
#include "res/resource.h"
#include "scan/twain_session.h"
#include "win/module.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kpv {

// ---- zoom box --------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CZoomComboBox, CComboBox)

BOOL CZoomComboBox::PreCreateWindow(CREATESTRUCTA& cs)
{
    // Replaces the whole style, so the one given to Create has no effect.
    cs.style = LONG(kZoomBoxStyle);
    return CComboBox::PreCreateWindow(cs);
}

// Each query that finds the list closed is also reported to the main window as a close-up
// notification, which CMainFrame::OnCommand turns into ID_ZOOM_BOX_CLOSED. It is posted so that
// the query returns first.
LRESULT CZoomComboBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CComboBox::DefWindowProc(message, wParam, lParam);
    if (message == CB_GETDROPPEDSTATE && result == 0) {
        if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_COMMAND, MAKEWPARAM(ID_ZOOM_BOX, CBN_CLOSEUP), reinterpret_cast<LPARAM>(m_hWnd));
    }
    return result;
}

// With the list closed the wheel belongs to the picture: it goes to the frame, which hands it to
// the active view. With the list dropped down the combo box keeps it for scrolling.
BOOL CZoomComboBox::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_MOUSEWHEEL) {
        const BOOL dropped = BOOL(SendMessage(CB_GETDROPPEDSTATE));
        CWnd* main = AfxGetMainWnd();
        if (!dropped && main && main->m_hWnd) {
            main->PostMessage(WM_MOUSEWHEEL, MAKEWPARAM(LOWORD(wParam), HIWORD(wParam)), lParam);
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CComboBox::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- plug-in host ------------------------------------------------------------------------------------------

namespace {

// Started by OnHandOver and answered in OnWndMsg, which then exits. It must differ from 666, which
// the folder watch uses in the same WM_TIMER case.
constexpr UINT_PTR kExitTimer = 0x4B48;
// Pane 0 is the message pane, which the progress display covers. The sizes of the other two follow
// their text in sizePane.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_PICTURE, ID_INDICATOR_POSITION};

// Looks at the popup's own items, not into submenus. A failed count is -1, so the loop does not
// run and the answer is false.
bool menuHasCommand(HMENU menu, UINT id)
{
    const int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i)
        if (::GetMenuItemID(menu, i) == id) return true;
    return false;
}

} // namespace

// ---- frame ---------------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_HELP, OnHelpRequest)
ON_COMMAND(ID_ZOOM_BOX, OnZoomBoxSync)
ON_COMMAND(ID_ZOOM_BOX_CLOSED, OnZoomBoxClosed)
ON_COMMAND(ID_FOCUS_ZOOM_BOX, OnFocusZoomBox)
ON_COMMAND(ID_APPLY_TOPMOST, OnApplyTopMost)
ON_COMMAND(ID_VIEW_MAINBAR, OnViewMainBar)
ON_UPDATE_COMMAND_UI(ID_VIEW_MAINBAR, OnUpdateViewMainBar)
ON_COMMAND(ID_VIEW_EFFECTS, OnViewEffects)
ON_UPDATE_COMMAND_UI(ID_VIEW_EFFECTS, OnUpdateViewEffects)
ON_COMMAND(ID_HIDE_EFFECTS, OnHideEffects)
ON_COMMAND(ID_SHOW_EFFECTS, OnShowEffects)
ON_COMMAND(ID_HAND_OVER, OnHandOver)
ON_UPDATE_COMMAND_UI(ID_HAND_OVER, OnUpdateAlways)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_PICTURE, OnUpdatePicturePane)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_POSITION, OnUpdatePositionPane)
ON_COMMAND(ID_SCAN, OnScan)
ON_UPDATE_COMMAND_UI(ID_SCAN, OnUpdateAlways)
ON_MESSAGE(KV_SCAN_VIEWER_IMAGE_MESSAGE, OnScanImage)
ON_COMMAND(ID_PREFERENCES, OnPreferences)
ON_UPDATE_COMMAND_UI(ID_PREFERENCES, OnUpdateAlways)
ON_COMMAND(ID_PLUGINS_SETUP, OnPreferences)
ON_UPDATE_COMMAND_UI(ID_PLUGINS_SETUP, OnUpdateAlways)
ON_COMMAND(ID_FOLDER_NEXT, OnFolderNext)
ON_COMMAND(ID_FOLDER_PREVIOUS, OnFolderPrevious)
ON_COMMAND(ID_FOLDER_FIRST, OnFolderFirst)
ON_COMMAND(ID_FOLDER_LAST, OnFolderLast)
ON_COMMAND(ID_FOLDER_DELETE, OnFolderDelete)
ON_UPDATE_COMMAND_UI_RANGE(ID_FOLDER_DELETE, ID_FOLDER_NEXT, OnUpdateFolderCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_FOLDER_FIRST, ID_FOLDER_LAST, OnUpdateFolderCommand)
ON_MESSAGE(WM_KPV_PROGRESS_START, OnProgressStart)
ON_MESSAGE(WM_KPV_PROGRESS_STEP, OnProgressStep)
ON_MESSAGE(WM_KPV_PROGRESS_END, OnProgressEnd)
END_MESSAGE_MAP()

CMainFrame* TheFrame()
{
    // Null when there is no main window yet or when it is of another class.
    return DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
}

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame()
{
    // The watch thread posts to this window and uses the frame's stop event, so it is ended before
    // the frame goes away. After a normal OnClose it has already stopped and this does nothing.
    StartFolderWatch(std::string());
    KPIFreeHost(m_plugInHost);
    delete m_pSession;
    destroyProgress();
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    // Cleared after the base class has set up the style. Without this flag MFC puts the
    // application name before the document name in the title.
    cs.style &= ~LONG(FWS_PREFIXTITLE);
    return TRUE;
}

// Builds the bars in the order they depend on each other: the main bar before the zoom box that is
// its child, all bars before docking, and the saved layout last. Returning -1 makes the window
// creation fail.
int CMainFrame::OnCreate(LPCREATESTRUCTA cs)
{
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    ViewerState& s = State();

    char resources[MAX_PATH] = {};
    ::GetModuleFileNameA(AfxGetResourceHandle(), resources, sizeof resources);
    const char* dot = std::strrchr(resources, '.');
    // A resource module with this extension, in either case, uses other toolbar positions. They
    // must be set before the SetButtonInfo calls below use them.
    if (dot && strcasecmp(dot, ".CZ") == 0) {
        m_zoomIndex = 13;
        m_separatorIndex = 10;
    }

    if (s.serverMode) {
        RECT& n = s.normalRect;
        FitRectToScreen(&n.left, &n.top, &n.right, &n.bottom);
        ::SetWindowPos(m_hWnd, nullptr, n.left, n.top, n.right - n.left, n.bottom - n.top,
                       SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
        // The offset comes after the window has been placed, so it moves only the stored rectangle
        // and not this window.
        OffsetRectForCascade(&n.left, &n.top, &n.right, &n.bottom);
        SaveAppWindowPlacement();
    }

    const DWORD barStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
    if (!m_mainBar.CreateBar(this, barStyle, kMainToolbarId) || !m_mainBar.LoadToolBar(IDR_MAINFRAME)) return -1;
    m_mainBar.SetBarStyle(m_mainBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    m_mainBar.SetButtonInfo(m_separatorIndex, ID_SEPARATOR, TBBS_SEPARATOR, 2);
    m_mainBar.SetWindowText(LoadText(IDS_TOOLBAR_CAPTION));
    m_mainBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);

    if (!m_effectsBar.CreateBar(this, barStyle, kEffectsToolbarId) || !m_effectsBar.LoadToolBar(IDR_EFFECTS)) return -1;
    m_effectsBar.SetBarStyle(m_effectsBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    m_effectsBar.SetWindowText(LoadText(IDS_EFFECTS_CAPTION));
    // The bridge stays loaded once found, as the enhancement dialog needs it.
    if (!::LoadLibraryA(ModulePath("VtiBridge.dll").c_str())) {
        // Without the bridge the button and the item before it are removed. The higher index goes
        // first so the other stays valid: for a button at 7, item 7 is deleted and then item 6.
        const int i = m_effectsBar.CommandToIndex(ID_ENHANCE);
        if (i >= 0) {
            m_effectsBar.DeleteButton(i);
            if (i > 0) m_effectsBar.DeleteButton(i - 1);
        }
    }
    m_effectsBar.EnableDocking(CBRS_ALIGN_ANY);

    if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP, AFX_IDW_STATUS_BAR) ||
        !m_statusBar.SetIndicators(kIndicators, 3))
        return -1;

    EnableDocking(CBRS_ALIGN_ANY);
    // The main bar is docked first because the effects bar is placed relative to it.
    DockControlBar(&m_mainBar, AFX_IDW_DOCKBAR_TOP);
    DockBarBeside(&m_effectsBar, &m_mainBar);

    // Starts outside the toolbar's visible area, as its real place is known only once the button
    // slot has been widened.
    if (!m_zoomBox.Create(WS_CHILD, CRect(-70, -200, 0, 0), &m_mainBar, ID_ZOOM_BOX)) return -1;
    m_zoomBox.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    // Turns the button into a separator 70 pixels wide, a gap for the box to fill. The item
    // rectangle must be read after this, or it would have the old width.
    m_mainBar.SetButtonInfo(m_zoomIndex, ID_ZOOM_BOX, TBBS_SEPARATOR, 70);
    CRect place;
    m_mainBar.GetItemRect(m_zoomIndex, &place);
    // For a combo box the height includes the dropped-down list, so 200 leaves room for the
    // entries rather than making the closed box taller.
    place.bottom = place.top + 200;
    m_zoomBox.MoveWindow(place);
    // The order must match kItems in OnZoomBoxSync, which selects entries by index.
    for (UINT id : {IDS_ZOOM_FIT, IDS_ZOOM_25, IDS_ZOOM_50, IDS_ZOOM_100, IDS_ZOOM_200, IDS_ZOOM_400, IDS_ZOOM_800})
        m_zoomBox.AddString(LoadText(id));
    OnZoomBoxSync();

    // OnClose writes the 2 along with the layout. With any other value the docking done above
    // stands.
    if (LoadAppRegInt("Settings", "Toolbars_ver", 0, 0, 0) == 2) LoadBarState("ToolBars");

    // Never shown: it is created without WS_VISIBLE and serves as the sorted store of file names
    // for the folder steps.
    m_folderList.Create(LBS_SORT | WS_CHILD, CRect(0, 0, 10, 10), this, 1);
    m_folderList.ResetContent();
    DragAcceptFiles();

    // Items of the system menu arrive as WM_SYSCOMMAND, so this one is handled in OnWndMsg and not
    // through the message map.
    if (HMENU system = ::GetSystemMenu(m_hWnd, FALSE)) {
        ::AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuA(system, MF_STRING, ID_TOPMOST, LoadText(IDS_TOPMOST));
    }
    // Posted, so that it runs after the creation has finished.
    PostMessage(WM_COMMAND, ID_APPLY_TOPMOST);
    ServeRegisteredMessages();
    CKPVDoc* doc = TheDocument();
    if (doc && doc->m_picture && s.pictureKind == 1) PostMessage(WM_COMMAND, ID_SHOW_EFFECTS);
    return 0;
}

// Copies the window's placement into the viewer state, from where it can be saved. If the
// placement cannot be read the state keeps its old values.
void CMainFrame::StorePlacement()
{
    ViewerState& s = State();
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (!::GetWindowPlacement(m_hWnd, &wp)) return;
    s.showState = int(wp.showCmd);
    s.minPosition = wp.ptMinPosition;
    s.maxPosition = wp.ptMaxPosition;
    // A window in its normal state gives its actual screen rectangle. Minimised or maximised, that
    // rectangle would be the wrong one to restore, so the remembered normal position is taken.
    if (wp.showCmd == SW_SHOWNORMAL) {
        GetWindowRect(&s.normalRect);
    } else {
        s.normalRect = wp.rcNormalPosition;
    }
}

void CMainFrame::OnClose()
{
    // Hidden before the layout is saved, so the bar is not stored as visible. OnCreate asks for it
    // again when a suitable picture is open.
    ShowControlBar(&m_effectsBar, FALSE, TRUE);
    SaveAppRegInt("Settings", "Toolbars_ver", 2);
    SaveBarState("ToolBars");
    // With a client connected the window is emptied and hidden but not destroyed. The slide show
    // data is cleared before the new document is requested, and the base class is not called
    // because it would close the frame.
    if (State().clientConnected) {
        if (CKPVDoc* doc = TheDocument()) {
            doc->m_slides.folders.clear();
            doc->m_slides.hasFolderList = FALSE;
            doc->m_slides.running = FALSE;
        }
        SendMessage(WM_COMMAND, ID_FILE_NEW);
        ShowWindow(SW_HIDE);
        return;
    }
    StorePlacement();
    StartFolderWatch(std::string());
    CFrameWnd::OnClose();
}

// Windows may send the close-up before the box has taken over the new selection. Posting a second
// command lets OnZoomBoxClosed read the text afterwards.
BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == ID_ZOOM_BOX && HIWORD(wParam) == CBN_CLOSEUP) {
        PostMessage(WM_COMMAND, ID_ZOOM_BOX_CLOSED);
        return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

// MFC writes its message texts to the bar returned here. Null during progress keeps them from
// drawing over the label and the progress bar.
CWnd* CMainFrame::GetMessageBar()
{
    return m_progressShown ? nullptr : CFrameWnd::GetMessageBar();
}

BOOL CMainFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT answer = 0;
    // Registered window messages start at 0xC000. They are offered to OnViewerMessage first, and
    // those it declines take the normal route.
    if (message >= 0xC000 && OnViewerMessage(message, wParam, lParam, &answer)) {
        if (pResult) *pResult = answer;
        return TRUE;
    }
    switch (message) {
    case WM_SYSCOMMAND:
        if (wParam == ID_TOPMOST) {
            // A stored value other than 0 and 1 turns off too.
            State().topMost = State().topMost ? 0 : 1;
            PostMessage(WM_COMMAND, ID_APPLY_TOPMOST);
        }
        break;
    // Reported as handled even without an active view, so the base class does not get it. The zoom
    // box forwards its wheel messages here too.
    case WM_MOUSEWHEEL:
        if (CView* view = GetActiveView()) view->PostMessage(message, wParam, lParam);
        if (pResult) *pResult = 1;
        return TRUE;
    // The process may be ended once this message has been answered, without OnClose running, so
    // the placement and settings are saved now.
    case WM_ENDSESSION:
        StorePlacement();
        SaveViewerSettings();
        break;
    case WM_GETMINMAXINFO:
        // Windows normally limits a window to about the size of the screen. Full screen doubles
        // this, so a 1920 by 1080 display allows 3840 by 2160 and the frame's borders can lie
        // outside it.
        if (State().fullScreen) {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            HDC dc = ::GetDC(m_hWnd);
            info->ptMaxTrackSize.x = 2 * ::GetDeviceCaps(dc, HORZRES);
            info->ptMaxTrackSize.y = 2 * ::GetDeviceCaps(dc, VERTRES);
            ::ReleaseDC(m_hWnd, dc);
        }
        break;
    case WM_QUERYNEWPALETTE:
        // True-colour surfaces have no palette to realise.
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_TIMER:
        // Posted by the folder watch thread, not by a timer, so there is nothing to kill.
        if (wParam == 666) {
            OnFolderChanged();
            if (pResult) *pResult = 0;
            return TRUE;
        }
        if (wParam == kExitTimer) {
            // Timers repeat, so it is stopped before the exit is posted; otherwise another exit
            // could follow a second later.
            KillTimer(kExitTimer);
            PostMessage(WM_COMMAND, ID_APP_EXIT);
            if (pResult) *pResult = 0;
            return TRUE;
        }
        break;
    case WM_SETMESSAGESTRING: {
        const BOOL handled = CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
        // Paints the new text at once, so it is visible even if a long operation follows. The bar
        // may not exist yet when the first message arrives.
        if (m_statusBar.m_hWnd) m_statusBar.UpdateWindow();
        return handled;
    }
    default: break;
    }
    return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- menus ------------------------------------------------------------------------------------------------------

void CMainFrame::OnInitMenuPopup(HMENU popup, UINT index, BOOL sysMenu)
{
    // The flag ends the check once the bridge has loaded or the popup with the enhance command has
    // lost its first two items. It also prevents a second opening from deleting two more. Until
    // then the load is tried again for each popup.
    if (!m_vtiChecked) {
        if (::LoadLibraryA(ModulePath("VtiBridge.dll").c_str())) {
            m_vtiChecked = TRUE;
        } else if (menuHasCommand(popup, ID_ENHANCE)) {
            ::DeleteMenu(popup, 0, MF_BYPOSITION);
            ::DeleteMenu(popup, 0, MF_BYPOSITION);
            m_vtiChecked = TRUE;
        }
    }
    // The filter popup is recognised by its ID_CONVERT_VECTOR item. If another popup opens first
    // after a reset, m_pluginReset stays set until the right one comes.
    if (m_pluginReset) m_filterMenuBuilt = FALSE;
    if (!m_filterMenuBuilt && !sysMenu && menuHasCommand(popup, ID_CONVERT_VECTOR)) {
        m_filterMenuBuilt = TRUE;
        if (m_pluginReset) {
            // Removes items from the end up to the last separator, which stays. With Convert,
            // separator, A, B the loop deletes B, then A, and stops at the separator.
            for (int n = ::GetMenuItemCount(popup); n > 0; n = ::GetMenuItemCount(popup)) {
                MENUITEMINFOA mi{};
                mi.cbSize = sizeof mi;
                mi.fMask = MIIM_FTYPE;
                if (::GetMenuItemInfoA(popup, UINT(n - 1), TRUE, &mi) && (mi.fType & MFT_SEPARATOR)) break;
                ::DeleteMenu(popup, UINT(n - 1), MF_BYPOSITION);
            }
            m_pluginReset = FALSE;
        }
        // The host reads the plug-in list of the user data folder (a missing
        // list means the filters the suite ships).
        UINT count = 0;
        char list[4096] = {};
        if (!m_plugInHost && KPICreateHost(&m_plugInHost) != KPI_OK) m_plugInHost = nullptr;
        // The steps run in this order and the first failure skips the rest. An empty count is
        // treated like a failure.
        if (m_plugInHost && GetPlugInListPath(list, sizeof list) && list[0] &&
            KPILoadList(m_plugInHost, list) == KPI_OK && KPICountFilters(m_plugInHost, &count) >= 0 && count > 0) {
            KPIAppendMenu(m_plugInHost, popup, ID_PLUGIN_FIRST, ID_PLUGIN_LAST);
        } else {
            // Without usable filters the host is dropped and a single item leads to the
            // preferences through ID_PLUGINS_SETUP.
            KPIFreeHost(m_plugInHost);
            m_plugInHost = nullptr;
            ::AppendMenuA(popup, MF_STRING, ID_PLUGINS_SETUP, LoadText(IDS_NO_PLUGINS));
        }
    }
    // Called last because MFC updates the state of the popup's items here, which then includes
    // those just added.
    CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
}

// ---- zoom box ---------------------------------------------------------------------------------------------------

void CMainFrame::OnZoomBoxSync()
{
    if (!m_zoomBox.m_hWnd) return;
    // The index here is the entry's index in the box, and 0 stands for fit: a zoom of 200 selects
    // entry 4. A zoom not in the table is written as text, so 150 shows "150%".
    static const int kItems[] = {0, 25, 50, 100, 200, 400, 800};
    const int zoom = State().zoom;
    for (int i = 0; i < 7; ++i)
        if (kItems[i] == zoom) {
            m_zoomBox.SetCurSel(i);
            return;
        }
    CString text;
    text.Format("%d%%", zoom);
    m_zoomBox.SetWindowText(text);
}

void CMainFrame::OnZoomBoxClosed()
{
    ::SetFocus(m_hWnd);
    // Holds eight characters and the terminator; longer text is cut.
    char text[9] = {};
    ::GetWindowTextA(m_zoomBox.m_hWnd, text, sizeof text);
    const size_t n = std::strlen(text);
    if (n && text[n - 1] == '%') text[n - 1] = 0;
    // "150%" becomes 150. Text that does not start with a number gives 0, the same value the fit
    // entry has in OnZoomBoxSync.
    State().requestedZoom = std::atoi(text);
    PostMessage(WM_COMMAND, ID_APPLY_REQUESTED_ZOOM);
}

void CMainFrame::OnFocusZoomBox()
{
    m_zoomBox.SetFocus();
}

// Changes only the stacking order, so size, position and activation stay as they are. It is run at
// startup and after each toggle from the system menu.
void CMainFrame::OnApplyTopMost()
{
    ::SetWindowPos(m_hWnd, State().topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- toolbars ---------------------------------------------------------------------------------------------------

void CMainFrame::OnViewMainBar()
{
    ShowControlBar(&m_mainBar, !m_mainBar.IsVisible(), FALSE);
}

void CMainFrame::OnUpdateViewMainBar(CCmdUI* ui)
{
    ui->SetCheck(m_mainBar.IsVisible() ? 1 : 0);
}

void CMainFrame::OnViewEffects()
{
    ShowControlBar(&m_effectsBar, !m_effectsBar.IsVisible(), FALSE);
    // Keeps the user's own choice, read after the bar has changed. OnHideEffects leaves it alone,
    // so OnShowEffects brings the bar back only if the user had it showing.
    State().effectsLastShow = m_effectsBar.IsVisible() ? 1 : 0;
}

void CMainFrame::OnUpdateViewEffects(CCmdUI* ui)
{
    CKPVDoc* doc = TheDocument();
    ui->SetCheck(m_effectsBar.IsVisible() ? 1 : 0);
    // The same condition decides in OnCreate whether the bar is requested: an open picture whose
    // kind is 1.
    ui->Enable(doc && doc->m_picture && State().pictureKind == 1);
}

void CMainFrame::OnHideEffects()
{
    ShowControlBar(&m_effectsBar, FALSE, TRUE);
}

void CMainFrame::OnShowEffects()
{
    if (State().effectsLastShow) ShowControlBar(&m_effectsBar, TRUE, TRUE);
}

// ---- hand-over --------------------------------------------------------------------------------------------------

void CMainFrame::OnHandOver()
{
    // With a client connected nothing is started and the viewer just exits.
    if (State().clientConnected) {
        PostMessage(WM_COMMAND, ID_APP_EXIT);
        return;
    }
    CKPVDoc* doc = TheDocument();
    const std::string program = State().programFolder + "kmexplorer";
    const std::string path = doc ? doc->GetPathName().str() : std::string();
    // A result of 2 keeps the viewer open. Otherwise it exits a second later through kExitTimer,
    // with an empty path handed over if no document has a name.
    if (StartProgram({program, path, ":F"}) == 2) return;
    SetTimer(kExitTimer, 1000);
}

void CMainFrame::OnPreferences()
{
    CSetupPropertySheet sheet(this, 1);
    // Cancelling the sheet, or closing it without a plug-in change, keeps the loaded host and its
    // menu.
    if (sheet.DoModal() == IDOK && sheet.m_plugInsChanged) ResetPlugIns();
}

// Frees the host now but leaves the menu alone. The old entries stay until the filter popup is
// next opened, where OnInitMenuPopup removes them and creates a new host.
void CMainFrame::ResetPlugIns()
{
    m_pluginReset = TRUE;
    KPIFreeHost(m_plugInHost);
    m_plugInHost = nullptr;
}

void CMainFrame::OnUpdateAlways(CCmdUI* ui)
{
    ui->Enable(TRUE);
}

// ---- status panes -----------------------------------------------------------------------------------------------

void CMainFrame::sizePane(UINT id, const CString& text, int minimum)
{
    const int index = m_statusBar.CommandToIndex(id);
    if (index < 0) return;
    HDC dc = ::GetDC(m_statusBar.m_hWnd);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(m_statusBar.SendMessage(WM_GETFONT));
    // The text must be measured in the font the bar draws with, and the old font goes back before
    // the context is released.
    HGDIOBJ old = ::SelectObject(dc, font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_statusBar.m_hWnd, dc);
    UINT nid = 0, style = 0;
    int width = 0;
    // Fetches the id and style so they can be passed back unchanged with the new width.
    m_statusBar.GetPaneInfo(index, nid, style, width);
    // The pane's frame takes a few pixels of its width.
    const int textWidth = int(size.cx) + 14;
    const int wanted = textWidth > minimum ? textWidth : minimum;
    // The pane updates call this repeatedly, so an unchanged width must not lay the bar out again.
    if (width != wanted) m_statusBar.SetPaneInfo(index, nid, style, wanted);
}

void CMainFrame::OnUpdatePicturePane(CCmdUI* ui)
{
    CKPVDoc* doc = TheDocument();
    // A blank, not an empty string, is shown when there is no picture information.
    CString text = " ";
    if (doc && doc->m_picture && doc->m_info.dataBytes > 0)
        text.Format(LoadText(IDS_PICTURE_INFO), doc->m_info.width, doc->m_info.height, doc->m_info.bitsPerPixel);
    sizePane(ID_INDICATOR_PICTURE, text, 75);
    ui->SetText(text);
    ui->Enable(TRUE);
}

void CMainFrame::OnUpdatePositionPane(CCmdUI* ui)
{
    CKPVDoc* doc = TheDocument();
    CString text = " ";
    if (doc) {
        const RECT& r = doc->m_selection;
        // Only a selection empty in both directions is shown as a point. A rectangle is given as
        // corner and size: left 10, top 20, right 110, bottom 70 shows 10, 20, 100, 50.
        if (r.left == r.right && r.top == r.bottom)
            text.Format(LoadText(IDS_SELECTION_POINT), int(r.left), int(r.top));
        else
            text.Format(LoadText(IDS_SELECTION_RECT), int(r.left), int(r.top), int(r.right - r.left),
                        int(r.bottom - r.top));
    }
    sizePane(ID_INDICATOR_POSITION, text, 95);
    ui->SetText(text);
    ui->Enable(TRUE);
}

// ---- progress display -------------------------------------------------------------------------------------------

CString CMainFrame::ProgressLabel() const
{
    CString text;
    if (m_progressLabel) {
        char buffer[128] = {};
        ::GetWindowTextA(m_progressLabel, buffer, sizeof buffer);
        text = buffer;
    }
    return text;
}

int CMainFrame::ProgressPosition() const
{
    // -1 means no progress bar exists, which sets it apart from a bar still at 0.
    return m_progressBar ? int(::SendMessageA(m_progressBar, PBM_GETPOS, 0, 0)) : -1;
}

// Puts a label and a progress bar over the message pane. wParam is the string id of the label's
// format and lParam the number of steps. A start while progress is already shown is ignored, so
// the running display keeps its counts.
LRESULT CMainFrame::OnProgressStart(WPARAM wParam, LPARAM lParam)
{
    if (m_progressShown || !m_statusBar.m_hWnd) return 0;
    m_statusBar.SetPaneText(0, " ");
    m_progressShown = TRUE;
    // At least 1, because showProgressValue divides by it.
    m_progressTotal = lParam > 0 ? int(lParam) : 1;
    m_progressValue = 0;
    m_progressFormat = UINT(wParam);
    m_progressTicks = 0;
    // The shared step applies only if the progress is aimed at this window; otherwise every tick
    // counts. OnProgressStep divides by it, so it must not be 0.
    m_progressStep = Progress().target == m_hWnd ? Progress().step : 1;

    CString text;
    text.Format(LoadText(m_progressFormat), 0);
    HDC dc = ::GetDC(m_statusBar.m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, State().dialogFont ? State().dialogFont : ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_statusBar.m_hWnd, dc);
    CRect bar;
    m_statusBar.GetClientRect(&bar);
    CRect pane;
    m_statusBar.GetItemRect(m_statusBar.CommandToIndex(ID_INDICATOR_PICTURE), &pane);
    // Centres the text and moves it one pixel down: a bar 24 high from top 0 and text 14 high give
    // 6.
    const int labelTop = bar.top + (bar.Height() - size.cy) / 2 + 1;
    m_progressLabel = ::CreateWindowExA(0, "Static", text, WS_CHILD | WS_VISIBLE, 5, labelTop, size.cx + 10,
                                        bar.bottom - labelTop, m_statusBar.m_hWnd, nullptr, nullptr, nullptr);
    // The bar is 200 pixels wide unless the picture pane is in the way. With a label of 80 it
    // spans 97 to 297, but a pane starting at 250 ends it at 247.
    int right = size.cx + 217;
    if (pane.left - 3 < right) right = pane.left - 3;
    m_progressBar = ::CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, size.cx + 17, bar.top + 4,
                                      right - (size.cx + 17), bar.Height() - 6, m_statusBar.m_hWnd,
                                      reinterpret_cast<HMENU>(UINT_PTR(IDC_PROGRESS_BAR)), nullptr, nullptr);
    if (m_progressLabel)
        ::SendMessageA(m_progressLabel, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)),
                       FALSE);
    if (m_progressBar) {
        ::SendMessageA(m_progressBar, PBM_SETRANGE32, 0, m_progressTotal);
        ::SendMessageA(m_progressBar, PBM_SETPOS, 0, 0);
    }
    // Painted directly, since the work being reported may keep the message loop from running.
    for (HWND h : {m_progressLabel, m_progressBar})
        if (h) {
            ::ShowWindow(h, SW_SHOW);
            ::InvalidateRect(h, nullptr, TRUE);
            ::UpdateWindow(h);
        }
    return 0;
}

void CMainFrame::showProgressValue(int value)
{
    // Skipping an unchanged value avoids repainting the label for nothing.
    if (!m_progressShown || value == m_progressValue) return;
    m_progressValue = value;
    if (m_progressBar) ::SendMessageA(m_progressBar, PBM_SETPOS, WPARAM(value), 0);
    if (m_progressLabel) {
        CString text;
        // The product is formed in 64 bits, as 30,000,000 times 100 would not fit an int.
        text.Format(LoadText(m_progressFormat), int(static_cast<long long>(value) * 100 / m_progressTotal));
        ::SetWindowTextA(m_progressLabel, text);
        ::UpdateWindow(m_progressLabel);
    }
}

// Redraws only at every m_progressStep ticks and at the end. With a total of 10 and a step of 4 it
// shows 4, 8 and, through the second branch, 10.
LRESULT CMainFrame::OnProgressStep(WPARAM, LPARAM)
{
    ++m_progressTicks;
    if (m_progressTicks % m_progressStep == 0)
        showProgressValue(m_progressTicks);
    else if (m_progressTicks == m_progressTotal)
        showProgressValue(m_progressTotal);
    return 0;
}

// Clearing the handles makes a second call harmless. Resetting m_progressShown lets GetMessageBar
// return the status bar again and allows the next start.
void CMainFrame::destroyProgress()
{
    if (m_progressLabel) ::DestroyWindow(m_progressLabel);
    if (m_progressBar) ::DestroyWindow(m_progressBar);
    m_progressLabel = m_progressBar = nullptr;
    m_progressShown = FALSE;
}

// Replaces only the idle message, and only while a damaged picture is open; the text then names
// the file without its folder. Other ids keep their usual strings.
void CMainFrame::GetMessageString(UINT id, CString& message) const
{
    const CKPVDoc* doc = TheDocument();
    if (id != AFX_IDS_IDLEMESSAGE || !doc || !doc->m_picture || !doc->m_damaged) {
        CFrameWnd::GetMessageString(id, message);
        return;
    }
    const std::string path = doc->GetPathName().str();
    const size_t slash = path.find_last_of('/');
    message.Format(LoadText(IDS_PICTURE_DAMAGED), (slash == std::string::npos ? path : path.substr(slash + 1)).c_str());
}

LRESULT CMainFrame::OnProgressEnd(WPARAM, LPARAM)
{
    // Must come before the message is sent: while progress is shown GetMessageBar returns null and
    // the idle text would not reach the pane.
    destroyProgress();
    SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    return 0;
}

} // namespace kpv
