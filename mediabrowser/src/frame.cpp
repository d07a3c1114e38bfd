// The browser's main frame (see frame.h).
#include "frame.h"

#include "app.h"
#include "common/browser_state.h"
#include "dialogs/dialogs.h"
#include "document/doc.h"
#include "views/file_table.h"
#include "views/file_view.h"
#include "common/favourites.h"
#include "document/folder_listing.h"
#include "views/filter_view.h"
#include "views/folder_tree.h"
#include "document/listing_thread.h"
#include "common/media_file.h"
#include "res/resource.h"
#include "dialogs/settings_dialogs.h"
#include "common/utilities.h"

#include "thumbcache/thumb_cache.h"
#include "mfc/app.h"
#include "mfc/gdiobj.h"
#include "win/mapi.h"
#include "win/module.h"
#include "win/profile.h"
#include "win/shell.h"
#include "win/sync.h"

#include <algorithm>
#include <unistd.h>
#include <climits>
#include <cstdlib>

namespace kme {

namespace {

// The browser's main window: it builds the toolbar and the nested splitters, passes commands to
// the pane or window that carries them out, and shows progress and counters in the status bar.
// OnCreateClient makes the panes and OnCreate then the bars, after which a sent message ties the
// document to them. Commands pass through OnCmdMsg before the message map, and the frame's private
// messages through OnWndMsg. In server mode the tree and the file view belong to a separate
// in-place frame, so code that needs the tree asks TreeView and copes with null. Closing takes two
// steps: OnClose stores the layout, and FinishClose or FinishEndSession ends the window.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_FOLDERS, ID_INDICATOR_FILES, ID_INDICATOR_SELECTED,
                            ID_INDICATOR_SIZE};

// Empty when the string cannot be loaded; ProgressLabel has its own format for that case.
CString loadText(UINT id)
{
    CString s;
    if (!s.LoadString(id)) s.Empty();
    return s;
}

// The width of a text in the font the window answers to WM_GETFONT.
SIZE textExtent(HWND window, const CString& text)
{
    HDC dc = ::GetDC(nullptr);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageA(window, WM_GETFONT, 0, 0));
    // A window that was given no font answers null, and the text is then measured in the default
    // GUI font.
    if (!font) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size{};
    ::GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return size;
}

} // namespace

// The cast is checked at run time: null when there is no main window or it is of another class.
CMainFrame* TheFrame()
{
    return DYNAMIC_DOWNCAST(CMainFrame, AfxGetMainWnd());
}

// Commands that OnCmdMsg answers itself do not get as far as this map; the others reach it through
// the base class.
IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_MESSAGE(WM_HELP, OnHelpRequest)
ON_COMMAND(ID_HISTORY_BACK, OnHistoryBack)
ON_COMMAND(ID_HISTORY_FORWARD, OnHistoryForward)
ON_COMMAND_RANGE(ID_HISTORY_BACK_FIRST, ID_HISTORY_FORWARD_LAST, OnHistoryStep)
ON_UPDATE_COMMAND_UI(ID_HISTORY_BACK, OnUpdateHistoryBack)
ON_UPDATE_COMMAND_UI(ID_HISTORY_FORWARD, OnUpdateHistoryForward)
ON_COMMAND(ID_TREE_PARENT, OnTreeParent)
ON_COMMAND(ID_TREE_REFRESH, OnTreeRefresh)
ON_UPDATE_COMMAND_UI(ID_TREE_REFRESH, OnUpdateAlways)
ON_COMMAND(ID_FOCUS_TREE, OnFocusTree)
ON_COMMAND(ID_INPLACE_TREE_FOCUS, OnInPlaceTreeFocus)
ON_COMMAND(ID_ADDRESS_DROP, OnAddressDrop)
ON_COMMAND_RANGE(ID_SIZE_FIRST, ID_SIZE_LAST, OnSize)
ON_UPDATE_COMMAND_UI_RANGE(ID_SIZE_FIRST, ID_SIZE_LAST, OnUpdateSize)
ON_COMMAND(ID_FAVOURITES, OnFavourites)
ON_COMMAND(ID_SETTINGS_SHEET, OnSettingsSheet)
ON_COMMAND(ID_AUTO_VIEW, OnAutoView)
ON_UPDATE_COMMAND_UI(ID_AUTO_VIEW, OnUpdateAutoView)
ON_COMMAND_RANGE(ID_AUTO_SOUND_PLAY, ID_AUTO_VIDEO_PLAY, OnAutoPlay)
ON_UPDATE_COMMAND_UI_RANGE(ID_AUTO_SOUND_PLAY, ID_AUTO_VIDEO_PLAY, OnUpdateAutoPlay)
ON_COMMAND_RANGE(ID_START_VIEWER, ID_START_ANIMATOR, OnStartProgram)
ON_UPDATE_COMMAND_UI(ID_START_VIEWER, OnUpdateAlways)
ON_COMMAND(ID_FOLDER_LISTING, OnFolderListing)
ON_UPDATE_COMMAND_UI(ID_FOLDER_LISTING, OnUpdateFolderListing)
ON_COMMAND(kCmdOpenCurrent, OnOpenCurrent)
ON_UPDATE_COMMAND_UI(kCmdOpenCurrent, OnUpdateOpenCurrent)
ON_COMMAND(kCmdProperties, OnCurrentProperties)
ON_UPDATE_COMMAND_UI(kCmdProperties, OnUpdateOpenCurrent)
ON_UPDATE_COMMAND_UI(ID_FAVOURITES, OnUpdateAlways)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_FOLDERS, OnUpdateFolders)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_FILES, OnUpdateFiles)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_SELECTED, OnUpdateSelected)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_SIZE, OnUpdateSelectedSize)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame()
{
    EndProgress();
    MediaCacheStop();
    // The in-place frame was built with a pointer to this frame, so it is told before that pointer
    // goes stale.
    if (m_inPlaceFrame) m_inPlaceFrame->DetachMain();
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    // Cleared after the base call, so that a style set there goes too. Without this style the
    // framework puts the application's name before the document's in the caption.
    cs.style &= ~LONG(FWS_PREFIXTITLE);
    return TRUE;
}

// In server mode the cell at the upper left holds another view, so the in-place frame is asked
// first. Null while the left splitter has no window; callers must check.
CKAdresarView* CMainFrame::TreeView() const
{
    if (m_inPlaceFrame) return m_inPlaceFrame->TreeView();
    return DYNAMIC_DOWNCAST(CKAdresarView, m_leftSplitter.m_hWnd ? m_leftSplitter.GetPane(0, 0) : nullptr);
}

CKMExplorerDoc* CMainFrame::Document() const
{
    return TheDocument();
}

// Lays a child control over the place of a toolbar button. A height of 0 keeps the height of the
// toolbar item; the address box passes 250, because the height of a drop-down combo box includes
// its list.
void CMainFrame::placeOnToolBar(CWnd& control, UINT id, int width, int height)
{
    const int index = m_toolBar.CommandToIndex(id);
    // A toolbar without this id leaves the control unplaced, and it is not shown here.
    if (index < 0) return;
    // As a separator the button takes no clicks and can have a free width. The width has to be set
    // before GetItemRect, so that the rectangle and the items after it already allow for it.
    m_toolBar.SetButtonInfo(index, id, TBBS_SEPARATOR, width);
    CRect r;
    m_toolBar.GetItemRect(index, &r);
    r.right = r.left + width;
    if (height > 0) r.bottom = r.top + height;
    ::SetWindowPos(control.m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    control.ShowWindow(SW_SHOW);
}

// An answer of -1 makes the creation of the window fail. The base call comes first because it runs
// OnCreateClient: the splitters and their panes exist before the bars are made.
int CMainFrame::OnCreate(LPCREATESTRUCTA cs)
{
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    if (!m_toolBar.CreateBar(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR) ||
        !m_toolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    m_toolBar.SetBarStyle(m_toolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    m_toolBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);

    m_addressBox = std::make_unique<CShellComboBox>();
    if (!m_addressBox->Create(WS_CHILD, CRect(0, 0, 190, 250), &m_toolBar, ID_ADDRESS_BOX)) return -1;
    m_addressBox->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    placeOnToolBar(*m_addressBox, ID_ADDRESS_BOX, 190, 250);

    // One row for each drop-down button: the member that will own it, its resources, its command
    // and the function that fills its menu. Two fillers hold this frame's pointer, which is sound
    // because the frame owns the buttons.
    struct Button {
        std::unique_ptr<CKDropDownButton>* slot;
        UINT icon, menu, id;
        CKDropDownButton::MenuFiller filler;
    } buttons[] = {
        {&m_back, IDI_BACK, IDR_MENU_BACK, ID_HISTORY_BACK, [this](HMENU m) { FillBackMenu(m); }},
        {&m_forward, IDI_FORWARD, IDR_MENU_FORWARD, ID_HISTORY_FORWARD, [this](HMENU m) { FillForwardMenu(m); }},
        {&m_favourites, IDI_FAVOURITES, IDR_MENU_FAVOURITES, ID_FAVOURITES,
         [](HMENU m) { CKAdresarView::BuildFavouritesMenu(m); }},
    };
    for (Button& b : buttons) {
        *b.slot = std::make_unique<CKDropDownButton>(b.icon, IDI_MENU_ARROW, b.menu, b.filler);
        if (!(*b.slot)->CreateButton(&m_toolBar, b.id, CRect(0, 0, 35, 22))) return -1;
        placeOnToolBar(**b.slot, b.id, 35, 0);
    }

    m_slider = std::make_unique<CSliderCtrl>();
    if (!m_slider->Create(WS_CHILD | TBS_AUTOTICKS | TBS_TOP, CRect(0, 0, 50, 22), &m_toolBar, ID_SIZE_SLIDER))
        return -1;
    // The positions 0 to 4 are values of previewSize as they stand; OnSize sets the slider from
    // the same number.
    m_slider->SetRange(0, 4);
    m_slider->SetPos(Settings().previewSize);
    placeOnToolBar(*m_slider, ID_SIZE_SLIDER, 50, 22);

    // The count 5 must follow the length of kIndicators.
    if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_statusBar.SetIndicators(kIndicators, 5))
        return -1;
    // The frame must allow docking before a bar can be docked in it.
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_toolBar);
    // The thumbnail cache of the media layer opens with the file view.
    MediaCacheStart(m_hWnd);
    // Sent, so the document is wired before creation goes on. The startup message is posted
    // instead and waits for the message loop; until it clears m_startingUp, WM_SIZE leaves the
    // rows of the left splitter alone.
    SendMessage(kMsgWireDocument);
    PostMessage(kMsgStartupDone);
    return 0;
}

// Makes one row of two columns, each holding a splitter with two rows: tree above filter on the
// left, file table above file view on the right. An answer of FALSE stops the creation of the
// frame.
BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTA, CCreateContext* context)
{
    const BrowserSettings& s = Settings();
    if (!m_mainSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
    // A stored width below 0 counts as 0.
    m_mainSplitter.SetColumnInfo(0, std::max(0, s.vertikalSplitter), 0);
    // A splitter inside another must carry the window id of the cell it fills; the outer one finds
    // its panes by that id.
    if (!m_leftSplitter.CreateStatic(&m_mainSplitter, 2, 1, WS_CHILD | WS_VISIBLE | WS_BORDER,
                                     UINT(m_mainSplitter.IdFromRowCol(0, 0))) ||
        !m_rightSplitter.CreateStatic(&m_mainSplitter, 2, 1, WS_CHILD | WS_VISIBLE | WS_BORDER,
                                      UINT(m_mainSplitter.IdFromRowCol(0, 1))))
        return FALSE;
    // In server mode the tree and the file view live in the in-place frame;
    // their cells here hold empty views.
    const BOOL server = State().serverMode;
    CRuntimeClass* treeClass = server ? RUNTIME_CLASS(CKViewerView) : RUNTIME_CLASS(CKAdresarView);
    if (!m_leftSplitter.CreateView(0, 0, treeClass, CSize(0, s.horizontalLeftSplitter), context) ||
        !m_leftSplitter.CreateView(1, 0, RUNTIME_CLASS(CKFilterView), CSize(0, 200), context) ||
        !m_rightSplitter.CreateView(0, 0, RUNTIME_CLASS(CKFileTableView), CSize(0, s.horizontalRightSplitter),
                                    context) ||
        !m_rightSplitter.CreateView(1, 0, server ? RUNTIME_CLASS(CKViewerView) : RUNTIME_CLASS(CKFileView), CSize(0, 0),
                                    context))
        return FALSE;
    if (server) {
        // The client's window id is not a window of this process; the
        // in-place frame starts without an owner.
        TakeOleOwnerWindow();
        auto* inPlace = new CKMainOleFrame(this);
        if (!inPlace->CreateFrame(nullptr)) {
            delete inPlace; // no window, so nothing deleted it
            return FALSE;
        }
        // From here on TreeView answers with the in-place frame's tree.
        m_inPlaceFrame = inPlace;
        if (!inPlace->CreatePanes(context)) {
            inPlace->DestroyWindow();
            return FALSE;
        }
    }
    // SetRowInfo just stores the heights; the RecalcLayout calls below move the panes, the outer
    // splitter first because it sets the room for the inner ones.
    m_leftSplitter.SetRowInfo(0, s.horizontalLeftSplitter, 0);
    m_rightSplitter.SetRowInfo(0, s.horizontalRightSplitter, 0);
    // In server mode the tree belongs to the other frame and cannot be the active view of this
    // one.
    if (CKAdresarView* tree = TreeView(); tree && !server) SetActiveView(tree, FALSE);
    m_mainSplitter.RecalcLayout();
    m_leftSplitter.RecalcLayout();
    m_rightSplitter.RecalcLayout();
    return TRUE;
}

// Gets commands and enabling queries before the base class offers them to the active view.
// CN_UPDATE_COMMAND_UI asks for an item's state, CN_COMMAND runs it, and TRUE ends the search. A
// pHandlerInfo that is not null means the caller just wants to know whether a handler exists, so
// the branches that act here must run nothing then. If the wanted pane or window is missing, the
// command falls through to the base class.
BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The document's own commands, whichever pane is active.
    if ((nID == kCmdSelectRequested || nID == kCmdStartWatcher || nID == kCmdThumbnails) && TheDocument())
        if (TheDocument()->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // The filter's commands reach its pane whichever pane is active.
    if ((nID == ID_FILTER_DIALOG || nID == 42017 || nID == 42018 || (nID >= 42019 && nID <= 42022) || nID == 42095 ||
         nID == 42096 || nID == 42132) &&
        CKFilterView::Current())
        if (CKFilterView::Current()->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // The current file opened by the desktop's program for its type.
    if (nID == kCmdOpenUnknown) {
        // Stays empty without a current entry or when that entry is a folder; the query then greys
        // the command, and openWithDesktop does nothing with an empty path.
        std::string path;
        if (auto* n = static_cast<ThumbNode*>(Shared().current.load()); n && n->kind != kKindFolder) path = n->path;
        if (nCode == CN_UPDATE_COMMAND_UI) {
            // FindExecutable answers with a value above 32 on success and an error code up to 32
            // otherwise, so a file type without a program greys the command.
            char program[MAX_PATH] = {};
            static_cast<CCmdUI*>(pExtra)->Enable(!State().serverMode && !path.empty() &&
                                                 INT_PTR(::FindExecutableA(path.c_str(), nullptr, program)) > 32);
            return TRUE;
        }
        if (nCode == CN_COMMAND) {
            if (!pHandlerInfo) openWithDesktop(path);
            return TRUE;
        }
    }
    // The current file in a viewer started for it: pictures and drawings.
    if (nID == ID_VIEWER_COMMAND_LINE)
        if (HWND thumbs = TheDocument() ? TheDocument()->ThumbWindow() : nullptr) {
            if (nCode == CN_UPDATE_COMMAND_UI) {
                auto* n = static_cast<ThumbNode*>(Shared().current.load());
                static_cast<CCmdUI*>(pExtra)->Enable(n && (n->kind == kKindBitmap || n->kind == kKindVector));
            }
            if (nCode == CN_COMMAND && !pHandlerInfo) ::PostMessageA(thumbs, WM_COMMAND, nID, 0);
            if (nCode == CN_UPDATE_COMMAND_UI || nCode == CN_COMMAND) return TRUE;
        }
    // The slide show asks its own settings, and scanning goes to the
    // viewer, from either pane.
    if (nID == ID_SLIDE_SHOW || nID == ID_SCAN_INTO_FOLDER || nID == ID_FILE_PRINT || nID == ID_PRINT_JOB)
        if (HWND thumbs = TheDocument() ? TheDocument()->ThumbWindow() : nullptr) {
            if (nCode == CN_UPDATE_COMMAND_UI) static_cast<CCmdUI*>(pExtra)->Enable(TRUE);
            if (nCode == CN_COMMAND && !pHandlerInfo) ::PostMessageA(thumbs, WM_COMMAND, nID, 0);
            if (nCode == CN_UPDATE_COMMAND_UI || nCode == CN_COMMAND) return TRUE;
        }
    // The selected files by mail: offered while simple mail is installed.
    if (nID == ID_SEND_MAIL) {
        // Mail counts as installed when the MAPI value in the profile's MAIL section is not 0 and
        // the mail module's file can be read. Both are looked at anew for each query, along with
        // the selection.
        if (nCode == CN_UPDATE_COMMAND_UI) {
            static_cast<CCmdUI*>(pExtra)->Enable(!selectedFiles().empty() && ::GetProfileIntA("MAIL", "MAPI", 0) != 0 &&
                                                 ::access(kvShellMapiModulePath().c_str(), R_OK) == 0);
            return TRUE;
        }
        if (nCode == CN_COMMAND) {
            if (!pHandlerInfo) sendMail();
            return TRUE;
        }
    }
    // The folder tree's commands: favourites, a new folder, a second window.
    if (nID == ID_TREE_CONTEXT || nID == ID_TREE_NEW_FOLDER || nID == ID_NEW_WINDOW ||
        (nID >= kFirstFavouriteCommand && nID < kFavouriteCommandEnd) ||
        (nID >= kFirstRemoveFavouriteCommand && nID < kRemoveFavouriteCommandEnd))
        if (CKAdresarView* tree = TreeView()) {
            if (nCode == CN_UPDATE_COMMAND_UI) {
                // Of these commands, New Folder alone depends on the mode: it is greyed in server
                // mode.
                static_cast<CCmdUI*>(pExtra)->Enable(nID != ID_TREE_NEW_FOLDER || !State().serverMode);
                return TRUE;
            }
            if (nCode == CN_COMMAND) {
                if (pHandlerInfo) return TRUE;
                // The id carries the favourite's index: kFirstFavouriteCommand + 2 goes to index
                // 2, the third favourite. The ids for removing work the same way in their own
                // range.
                if (nID >= kFirstFavouriteCommand && nID < kFavouriteCommandEnd)
                    tree->GoToFavourite(int(nID - kFirstFavouriteCommand));
                else if (nID >= kFirstRemoveFavouriteCommand && nID < kRemoveFavouriteCommandEnd)
                    RemoveFavourite(int(nID - kFirstRemoveFavouriteCommand));
                else if (nID == ID_NEW_WINDOW)
                    openSecondWindow();
                else
                    tree->SendMessage(WM_COMMAND, nID);
                return TRUE;
            }
        }
    // Delete in the folder tree while it is the active view: its folder goes.
    if ((nID == ID_DELETE || nID == ID_DELETE_FOR_GOOD) && !State().serverMode)
        if (CKAdresarView* tree = TreeView(); tree && GetActiveView() == tree) {
            if (nCode == CN_UPDATE_COMMAND_UI) {
                static_cast<CCmdUI*>(pExtra)->Enable(tree->CanDeleteItem());
                return TRUE;
            }
            if (nCode == CN_COMMAND) {
                // Asked again here, because the selection can have changed since the menu item was
                // enabled. Posted, so that command routing is over before the tree starts on the
                // folder.
                if (!pHandlerInfo && tree->CanDeleteItem()) tree->PostMessage(WM_COMMAND, nID);
                return TRUE;
            }
        }
    // Rename while the file table has the focus: the current file's row.
    if (nID == 42011)
        if (CKFileTableView* table = TheDocument() ? TheDocument()->TableView() : nullptr;
            table && table->m_hWnd && (::GetFocus() == table->m_hWnd || ::IsChild(table->m_hWnd, ::GetFocus()))) {
            // The focus may also be in a child of the table's window. With the focus elsewhere the
            // command goes on to the base class.
            if (nCode == CN_UPDATE_COMMAND_UI) {
                static_cast<CCmdUI*>(pExtra)->Enable(Shared().current.load() != nullptr);
                return TRUE;
            }
            if (nCode == CN_COMMAND) {
                if (!pHandlerInfo) table->PostMessage(WM_COMMAND, 42011);
                return TRUE;
            }
        }
    // The thumbnail window's commands on the current entry or the selection
    // (delete, copy the picture, make the thumbnail again, select all or
    // invert), whichever of the file panes is active (the table's context
    // menu offers them too).
    if (nID == 42029 || nID == 42030 || nID == 42129 || nID == 42127 || nID == ID_CONVERT || nID == 42060 ||
        nID == 42061 || nID == kCmdCopyPicture || nID == kCmdReloadThumb || nID == kCmdSelectAll ||
        nID == kCmdInvertSelection)
        if (HWND thumbs = TheDocument() ? TheDocument()->ThumbWindow() : nullptr) {
            if (nCode == CN_UPDATE_COMMAND_UI) {
                // A current entry is the one condition here, also for the commands that work on
                // the selection.
                static_cast<CCmdUI*>(pExtra)->Enable(Shared().current.load() != nullptr);
                return TRUE;
            }
            if (nCode == CN_COMMAND) {
                if (!pHandlerInfo) ::PostMessageA(thumbs, WM_COMMAND, nID, 0);
                return TRUE;
            }
        }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Sees posted messages before they are dispatched. The two refresh messages are acted on but not
// used up: they still travel on to their window.
BOOL CMainFrame::PreTranslateMessage(MSG* msg)
{
    const UINT* messages = RegisteredMessages();
    // A refresh that carries this frame's own handle in wParam is passed over; one with another
    // value asks for the thumbnail cache to be reopened.
    if (msg->message == messages[kMsgCacheRefresh] && msg->wParam != WPARAM(m_hWnd)) ThumbCacheRequestReopen();
    if (msg->message == messages[kMsgFolderRefresh])
        if (CKAdresarView* tree = TreeView()) tree->Refresh(FALSE);
    if (movePaneFocus(*msg)) return TRUE;
    return CFrameWnd::PreTranslateMessage(msg);
}

// Gives the wheel to the pane under the pointer, whichever has the focus. The first visible match
// in the list gets the message, and a turn outside the four panes is dropped.
void CMainFrame::routeWheel(WPARAM wParam, LPARAM lParam)
{
    // The halves are signed 16-bit screen coordinates. On a monitor to the left of the main one, a
    // low word of 0xFF38 means x = -200; without the cast it would be 65336 and match no pane.
    const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    CWnd* panes[] = {m_rightSplitter.m_hWnd ? m_rightSplitter.GetPane(0, 0) : nullptr,
                     m_rightSplitter.m_hWnd ? m_rightSplitter.GetPane(1, 0) : nullptr, TreeView(),
                     m_leftSplitter.m_hWnd ? m_leftSplitter.GetPane(1, 0) : nullptr};
    for (CWnd* pane : panes) {
        if (!pane || !pane->m_hWnd) continue;
        CRect r;
        pane->GetWindowRect(&r);
        if (r.PtInRect(p)) {
            pane->PostMessage(WM_MOUSEWHEEL, wParam, lParam);
            return;
        }
    }
}

// Answers the frame's private and registered messages before the framework's map sees them. TRUE
// means the message is done, while a break in the switch hands it on to the base class. pResult
// may be null, hence the test before each answer.
BOOL CMainFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The favourites submenu is made anew each time it opens (its first
    // entry is the placeholder or a favourite); the framework then enables.
    if (message == WM_INITMENUPOPUP && !HIWORD(lParam)) {
        // HIWORD(lParam) is set for the window menu, which is left alone. A popup has no id of its
        // own, so the favourites submenu is recognised by the id of its first entry.
        const HMENU popup = reinterpret_cast<HMENU>(wParam);
        const UINT first = popup ? ::GetMenuItemID(popup, 0) : 0;
        if (first == ID_FAVOURITES_PLACE || (first >= kFirstFavouriteCommand && first < kFavouriteCommandEnd))
            CKAdresarView::BuildFavouritesMenu(popup);
    }
    // Registered window messages get their numbers from 0xC000 up at run time, so they cannot be
    // cases of the switch below.
    if (message >= 0xC000) {
        LRESULT answer = 0;
        if (OnServerMessage(message, wParam, lParam, &answer)) {
            if (pResult) *pResult = answer;
            return TRUE;
        }
    }
    // The viewer's slide show of a folder and its sub-folders wants the
    // pictures of its next folder.
    if (message == RegisteredMessages()[kMsgSlideShowFolderBroadcast]) {
        if (!State().serverMode)
            if (HWND thumbs = TheDocument() ? TheDocument()->ThumbWindow() : nullptr)
                ::PostMessageA(thumbs, kMsgSlideShowFolder, 0, 0);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    // The print program's job wants the pictures of its next folder, or has
    // ended (its connection is closed).
    if (message == RegisteredMessages()[kMsgPrintShowFolderBroadcast]) {
        if (!State().serverMode)
            if (HWND thumbs = TheDocument() ? TheDocument()->ThumbWindow() : nullptr)
                ::PostMessageA(thumbs, kMsgPrintShowFolder, 0, 0);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    // Unlike the two broadcasts above, the end of a job is passed on in server mode too.
    if (message == RegisteredMessages()[kMsgPrintEndJobBroadcast]) {
        if (HWND thumbs = TheDocument() ? TheDocument()->ThumbWindow() : nullptr)
            ::PostMessageA(thumbs, WM_COMMAND, ID_PRINT_CLOSE, 0);
        if (pResult) *pResult = 1;
        return TRUE;
    }
    switch (message) {
    // Ties the document to this frame, the address box and the tree. OnCreate sends this once the
    // address box exists, which is why it is used unchecked. A tree the document already has is
    // kept, and WireTree comes last, when the links are set.
    case kMsgWireDocument:
        if (CKMExplorerDoc* doc = TheDocument()) {
            doc->SetMainFrame(this);
            doc->SetAddressBox(m_addressBox.get());
            m_addressBox->SetDocument(doc);
            if (!doc->TreeView()) doc->SetTreeView(TreeView());
            doc->WireTree();
        }
        if (pResult) *pResult = 0;
        return TRUE;
    case kMsgStartupDone:
        m_startingUp = FALSE;
        if (pResult) *pResult = 0;
        return TRUE;
    // lParam points to the sender's vector, so this message has to be sent, not posted: the
    // entries are read before the call returns.
    case kMsgAddEntries:
        if (CKMExplorerDoc* doc = TheDocument())
            for (PendingEntry& e : *reinterpret_cast<std::vector<PendingEntry>*>(lParam)) doc->InsertEntry(e);
        if (pResult) *pResult = 0;
        return TRUE;
    // The wanted name is cleared even if no table was there to select it, so it applies to one
    // listing and does not linger for the next.
    case kMsgListingDone:
        if (!State().fileToSelect.empty())
            if (CKMExplorerDoc* doc = TheDocument())
                if (CKFileTableView* table = doc->TableView()) table->SelectByName(State().fileToSelect.c_str());
        State().fileToSelect.clear();
        if (pResult) *pResult = 0;
        return TRUE;
    // wParam tells two ways of ending apart: kListEndSession saves the settings first, and other
    // values end as a normal close.
    case kMsgFinishClose:
        if (wParam == kListEndSession)
            FinishEndSession();
        else
            FinishClose();
        if (pResult) *pResult = 0;
        return TRUE;
    // A new start replaces a running bar. EndProgress must come first, because BeginProgress
    // returns at once while a bar exists.
    case kgs::kProgressStartMessage: {
        EndProgress();
        const UINT label = UINT(wParam);
        // The number of steps between two redraws: loading moves the bar at 50, 100, 150 and so
        // on, while a label not named here redraws at each step.
        m_stepDivisor = label == IDS_PROGRESS_LOAD      ? 50
                        : label == IDS_PROGRESS_THUMBS  ? 3
                        : label == IDS_PROGRESS_LISTING ? 2
                                                        : 1;
        m_stepCounter = 0;
        BeginProgress(loadText(label), int(lParam));
        if (pResult) *pResult = 0;
        return TRUE;
    }
    case kgs::kProgressStepMessage:
        // A step that arrives with no bar up is ignored and answered with 0; a counted step
        // answers 1.
        if (!m_progressBar) {
            if (pResult) *pResult = 0;
            return TRUE;
        }
        {
            // A step that carries its position (the listing reports every
            // hundredth file or so, not each) moves the counter there; one
            // without moves it by one. Shown at every multiple of the divisor
            // passed; steps past the total show the total: never more than 100 %.
            const int before = m_stepCounter;
            // With divisor 50, a plain step from 49 to 50 is shown, since 50 / 50 is 1 and 49 / 50
            // is 0. A step carrying 230 at counter 100 jumps to 230 and is shown, as 4 differs
            // from 2. A position behind the counter still moves it on by one, so the bar does not
            // run backwards. The cap at INT_MAX keeps a large wParam from turning negative in the
            // cast.
            m_stepCounter = wParam > 0 ? std::max(before + 1, int(std::min<WPARAM>(wParam, INT_MAX))) : before + 1;
            if (m_stepCounter / m_stepDivisor != before / m_stepDivisor || m_stepCounter >= m_progressTotal)
                SetProgress(std::min(m_stepCounter, m_progressTotal));
        }
        if (pResult) *pResult = 1;
        return TRUE;
    case kgs::kProgressEndMessage:
        EndProgress();
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_IDLEUPDATECMDUI: {
        // The drop-down buttons stand on separators of the toolbar: their
        // state comes from the history here.
        CKMExplorerDoc* doc = TheDocument();
        const BOOL back = doc && doc->CanGoBack(), forward = doc && doc->CanGoForward();
        // EnableWindow is called just on a change, so that idle passes do not keep repainting the
        // button. The casts to bool make two different non-zero values compare as equal.
        if (m_back && m_back->m_hWnd && bool(m_back->IsWindowEnabled()) != bool(back)) m_back->EnableWindow(back);
        if (m_forward && m_forward->m_hWnd && bool(m_forward->IsWindowEnabled()) != bool(forward))
            m_forward->EnableWindow(forward);
        break;
    }
    case WM_MOUSEWHEEL:
        routeWheel(wParam, lParam);
        if (pResult) *pResult = 0;
        return TRUE;
    case WM_SIZE: {
        // When the height changes, the lower left pane keeps its height and the upper one takes
        // the difference. Both sizes must be read before the base call, which resizes the
        // splitter. At height 600 with an upper row of 350 the lower part is 250; at 700 the upper
        // row becomes 450.
        const bool keep = !m_startingUp && !State().serverMode && m_leftSplitter.m_hWnd;
        if (keep) {
            CRect r;
            m_leftSplitter.GetWindowRect(&r);
            int row0 = 0, minimum = 0;
            m_leftSplitter.GetRowInfo(0, row0, minimum);
            m_leftHeight = r.Height();
            m_leftLower = r.Height() - row0;
        }
        const BOOL handled = CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
        if (keep) {
            CRect r;
            m_leftSplitter.GetWindowRect(&r);
            if (r.Height() != m_leftHeight) {
                // A lower part of 0 or less counts as 5. The upper row gets at least 10: a new
                // height of 200 with a lower part of 250 gives 10 and not -50.
                const int lower = m_leftLower <= 0 ? 5 : m_leftLower;
                m_leftSplitter.SetRowInfo(0, std::max(10, r.Height() - lower), 10);
                m_leftSplitter.RecalcLayout();
            }
        }
        return handled;
    }
    default: break;
    }
    return CFrameWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// The caption is composed from the document's title, so the title is set first and the caption
// updated after it.
void CMainFrame::ShowAddress(const std::string& title)
{
    if (CKMExplorerDoc* doc = TheDocument()) doc->SetTitle(title.c_str());
    OnUpdateFrameTitle(TRUE);
}

// ---- progress ----------------------------------------------------------------------------------------------

void CMainFrame::BeginProgress(const CString& format, int total)
{
    if (m_progressBar) return;
    // Blanks the message pane, since the label and the bar are laid over it.
    SetMessageText(" ");
    m_progressFormat = format;
    // Kept from being 0, because ProgressLabel divides by it.
    m_progressTotal = total ? total : 1;
    m_progressPos = 0;
    CRect client;
    m_statusBar.GetClientRect(&client);
    // ProgressLabel reads the format, the total and the position, so those must be set before this
    // call. The text is measured at 0 %, and its rectangle, from 5 to the text's width + 15,
    // leaves 10 pixels to spare for longer numbers.
    const CString label = ProgressLabel();
    const SIZE text = textExtent(m_statusBar.m_hWnd, label);
    const CRect labelRect(5, client.top + (client.Height() - text.cy) / 2 + 1, text.cx + 15, client.bottom);
    CRect pane1;
    m_statusBar.GetItemRect(1, &pane1);
    // The bar is up to 200 pixels wide but stops 3 pixels short of the first counter pane. With a
    // label 80 wide and that pane at 250, it runs from 97 to 247, the smaller of 297 and 247.
    const int right = std::min<int>(text.cx + 217, pane1.left - 3);
    const CRect barRect(text.cx + 17, client.top + 4, right, client.bottom - 2);
    m_progressLabel = std::make_unique<CStatic>();
    m_progressBar = std::make_unique<CProgressCtrl>();
    m_progressLabel->Create(label, WS_CHILD, labelRect, &m_statusBar, 0xFFFF);
    m_progressLabel->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    m_progressBar->Create(WS_CHILD, barRect, &m_statusBar, 1000);
    m_progressBar->SetRange32(0, m_progressTotal);
    m_progressBar->SetPos(0);
    // Both windows are made hidden and shown once font, range and position are set, so no
    // half-made state appears.
    m_progressLabel->ShowWindow(SW_SHOW);
    m_progressBar->ShowWindow(SW_SHOW);
    m_statusBar.Invalidate();
    // Paints at once instead of waiting for the message loop.
    m_statusBar.UpdateWindow();
}

// The format must have one integer place for the percentage. The product is taken in 64 bits:
// 30,000,000 of 40,000,000 gives 75, although 3,000,000,000 on the way there does not fit an int.
CString CMainFrame::ProgressLabel() const
{
    CString text;
    text.Format(m_progressFormat.IsEmpty() ? "%d %%" : m_progressFormat.str().c_str(),
                int(int64_t(m_progressPos) * 100 / m_progressTotal));
    return text;
}

// Expects a value between 0 and the total; the step message cuts its counter down to the total
// before calling.
void CMainFrame::SetProgress(int value)
{
    SetMessageText(" ");
    if (!m_progressBar) return;
    // An unchanged value just lets pending painting through, without touching the bar or its
    // label.
    if (value == m_progressPos) {
        UpdateWindow();
        return;
    }
    m_progressPos = value;
    m_progressBar->SetPos(value);
    m_progressLabel->SetWindowText(ProgressLabel());
    m_statusBar.UpdateWindow();
}

// May be called without a running bar and does nothing then, so the destructor and a new start can
// call it freely. The handles are tested because the child windows may already have gone with the
// status bar.
void CMainFrame::EndProgress()
{
    if (m_progressBar) {
        if (m_progressLabel && m_progressLabel->m_hWnd) m_progressLabel->DestroyWindow();
        if (m_progressBar->m_hWnd) m_progressBar->DestroyWindow();
        m_progressBar.reset();
        m_progressLabel.reset();
        // Brings back the idle text that the blank message replaced, as long as the frame still
        // has its window.
        if (m_hWnd) SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    }
}

// ---- history -----------------------------------------------------------------------------------------------

void CMainFrame::fillHistoryMenu(HMENU menu, int direction)
{
    CKMExplorerDoc* doc = TheDocument();
    if (!menu || !doc) return;
    FolderList& h = doc->History();
    const int current = doc->HistoryIndex();
    int filled = 0;
    // Direction 1 walks to higher indexes for Back, -1 to lower ones for Forward. With five
    // entries and the current one at 1, Back lists 2, 3 and 4 and Forward lists 0. The walk stops
    // after nine entries, and menu entries left over are deleted below it. A negative current
    // index fills nothing.
    for (int i = current + direction; current >= 0 && i >= 0 && size_t(i) < h.size() && filled < 9;
         i += direction, ++filled) {
        // ModifyMenu replaces text and id together, so the id already at this place is read and
        // put back. The position in the menu thus keeps its step command.
        const UINT id = ::GetMenuItemID(menu, filled);
        ::ModifyMenuA(menu, UINT(filled), MF_BYPOSITION | MF_STRING, id, h[size_t(i)].m_path.c_str());
    }
    while (::GetMenuItemCount(menu) > filled) ::DeleteMenu(menu, UINT(filled), MF_BYPOSITION);
}

void CMainFrame::FillBackMenu(HMENU menu)
{
    fillHistoryMenu(menu, 1);
}

void CMainFrame::FillForwardMenu(HMENU menu)
{
    fillHistoryMenu(menu, -1);
}

// n counts steps away from the current entry. GoForward makes the same call with the sign turned.
void CMainFrame::GoBack(int n)
{
    if (CKMExplorerDoc* doc = TheDocument()) doc->GoHistory(n);
}

void CMainFrame::GoForward(int n)
{
    if (CKMExplorerDoc* doc = TheDocument()) doc->GoHistory(-n);
}

void CMainFrame::OnHistoryBack()
{
    GoBack(1);
}

void CMainFrame::OnHistoryForward()
{
    GoForward(1);
}

// The forward ids lie above the back ids, so one comparison tells them apart. The first id of a
// range means one step: ID_HISTORY_BACK_FIRST + 2 goes back three.
void CMainFrame::OnHistoryStep(UINT id)
{
    if (id >= ID_HISTORY_FORWARD_FIRST)
        GoForward(int(id - ID_HISTORY_FORWARD_FIRST + 1));
    else
        GoBack(int(id - ID_HISTORY_BACK_FIRST + 1));
}

void CMainFrame::OnUpdateHistoryBack(CCmdUI* ui)
{
    CKMExplorerDoc* doc = TheDocument();
    ui->Enable(doc && doc->CanGoBack());
}

void CMainFrame::OnUpdateHistoryForward(CCmdUI* ui)
{
    CKMExplorerDoc* doc = TheDocument();
    ui->Enable(doc && doc->CanGoForward());
}

// ---- tree and view commands ------------------------------------------------------------------------------------

void CMainFrame::OnTreeParent()
{
    if (CKAdresarView* tree = TreeView()) tree->GoToParent();
}

void CMainFrame::OnTreeRefresh()
{
    if (CKAdresarView* tree = TreeView()) tree->Refresh(TRUE);
}

void CMainFrame::OnFocusTree()
{
    if (CKAdresarView* tree = TreeView()) {
        SetActiveView(tree);
        tree->SetFocus();
    }
}

// Here the active view is set on the in-place frame, which owns the tree. If the tree is active
// already, the focus is left where it is.
void CMainFrame::OnInPlaceTreeFocus()
{
    CKAdresarView* tree = m_inPlaceFrame ? m_inPlaceFrame->TreeView() : nullptr;
    if (!tree || m_inPlaceFrame->GetActiveView() == tree) return;
    m_inPlaceFrame->SetActiveView(tree);
    tree->SetFocus();
}

void CMainFrame::OnAddressDrop()
{
    if (State().serverMode || !m_addressBox) return;
    m_addressBox->SetFocus();
    m_addressBox->SendMessage(CB_SHOWDROPDOWN, TRUE);
}

// The distance from the first id is the size: ID_SIZE_FIRST + 3 gives 3. Setting, slider and
// thumbnails are changed together so that they agree.
void CMainFrame::OnSize(UINT id)
{
    Settings().previewSize = int(id - ID_SIZE_FIRST);
    if (m_slider) m_slider->SetPos(Settings().previewSize);
    if (CKMExplorerDoc* doc = TheDocument())
        if (CKThumbnailWnd* thumbs = doc->Thumbnails()) thumbs->SetPreviewSize(Settings().previewSize);
}

void CMainFrame::OnUpdateSize(CCmdUI* ui)
{
    ui->SetRadio(ui->m_nID == UINT(ID_SIZE_FIRST + Settings().previewSize));
}

void CMainFrame::openWithDesktop(const std::string& path)
{
    if (State().serverMode || path.empty()) return;
    // An animated GIF is the GIF animator's, which this suite does not have:
    // nothing opens, as for a missing program.
    FileInfoRecord info{};
    // A file whose information cannot be read, or that has one image, goes on to the desktop's
    // program.
    if (KBLGetInfoFile(path.c_str(), &info) && info.code == 20 && info.imageCount > 1) return;
    // The file's folder becomes the program's working directory: "/a/b.txt" gives "/a". With no
    // slash, or a file directly under the root, the folder is empty and null is passed.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    ::ShellExecuteA(m_hWnd, "open", path.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(), SW_SHOW);
}

void CMainFrame::OnFolderListing()
{
    CKMExplorerDoc* doc = TheDocument();
    CKThumbnailWnd* grid = doc ? doc->Thumbnails() : nullptr;
    if (!grid) return;
    std::vector<ListingEntry> entries;
    {
        // The paths and names are copied under the list's lock, which is let go before the listing
        // is written and opened, so the slow part does not hold up others that need the list.
        std::lock_guard lock(ThumbSection());
        for (ThumbNode* n = grid->First(); n; n = n->next)
            entries.push_back(ListingEntry{n->path, n->name, n->kind == kKindFolder});
    }
    const std::string listing = WriteFolderListing(entries);
    if (!listing.empty()) ::ShellExecuteA(m_hWnd, "open", listing.c_str(), nullptr, nullptr, SW_SHOW);
}

void CMainFrame::OnUpdateFolderListing(CCmdUI* ui)
{
    CKMExplorerDoc* doc = TheDocument();
    ui->Enable(doc && doc->Thumbnails() && doc->Thumbnails()->First() != nullptr);
}

void CMainFrame::OnSettingsSheet()
{
    // The sheet applies its own changes; its answer is not needed.
    CDlgSetupSheet sheet(State().serverMode && m_inPlaceFrame ? static_cast<CWnd*>(m_inPlaceFrame) : this);
    sheet.DoModal();
}

void CMainFrame::OnAutoView()
{
    Settings().autoView = !Settings().autoView;
}

void CMainFrame::OnUpdateAutoView(CCmdUI* ui)
{
    ui->SetCheck(Settings().autoView ? 1 : 0);
}

// Switches one of the two settings over. Switching off is silent; switching on may bring up a
// warning, which informs but does not undo the change.
void CMainFrame::OnAutoPlay(UINT id)
{
    const bool video = id == ID_AUTO_VIDEO_PLAY;
    int& setting = video ? Settings().autoVideoPlay : Settings().autoSoundPlay;
    if (setting) {
        setting = 0;
        return;
    }
    // On, whatever the answer to the warning.
    setting = 1;
    const char* section = video ? "Dlgs\\WarningVideoPlay" : "Dlgs\\WarningSoundPlay";
    // A stored 0 suppresses the warning, whatever the key's name suggests. The dialog is given the
    // address of flag, and the value found there afterwards is stored for the next time.
    if (kgs::LoadAppRegInt(section, "NoWarn", 1, 0, 1) == 0) return;
    CString text;
    text.LoadString(video ? IDS_WARN_VIDEO_PLAY : IDS_WARN_SOUND_PLAY);
    int flag = 1;
    CWarningDlg dlg(this, text, &flag);
    dlg.DoModal();
    kgs::SaveAppRegInt(section, "NoWarn", flag);
}

void CMainFrame::OnUpdateAutoPlay(CCmdUI* ui)
{
    ui->SetCheck((ui->m_nID == ID_AUTO_VIDEO_PLAY ? Settings().autoVideoPlay : Settings().autoSoundPlay) ? 1 : 0);
}

void CMainFrame::OnStartProgram(UINT id)
{
    // Whether it starts is not looked at: a missing program is not reported
    // (the suite installs no GIF animator of its own).
    if (id == ID_START_VIEWER)
        StartSuiteProgram("kviewer", {});
    else
        StartGifAnimator();
}

// Answers with path and name of each selected file, copied under the list's lock so that the
// caller can use them after the lock is gone. Bit 2 of state marks a selected entry; folders are
// left out even when selected. Empty without a thumbnail window.
std::vector<std::pair<std::string, std::string>> CMainFrame::selectedFiles() const
{
    std::vector<std::pair<std::string, std::string>> files;
    CKMExplorerDoc* doc = TheDocument();
    CKThumbnailWnd* thumbs = doc ? doc->Thumbnails() : nullptr;
    if (!thumbs) return files;
    std::lock_guard lock(ThumbSection());
    for (ThumbNode* n = thumbs->First(); n; n = n->next)
        if (n->kind != kKindFolder && (n->state & 2)) files.emplace_back(n->path, n->name);
    return files;
}

// Loads the mail module for this one call, hands it the selected files and frees it again on each
// way out after loading. The user writes the message itself in the mail program's dialog.
void CMainFrame::sendMail()
{
    CWaitCursor wait;
    HMODULE module = ::LoadLibraryA(kvShellMapiModulePath().c_str());
    if (!module) {
        AfxMessageBox(IDS_MAIL_FAILED, MB_OK);
        return;
    }
    const auto send = kvProcAs<LPMAPISENDMAIL>(::GetProcAddress(module, "MAPISendMail"));
    if (!send) {
        AfxMessageBox(IDS_MAIL_NO_ENTRY, MB_OK);
        ::FreeLibrary(module);
        return;
    }
    // Looked up again, because the selection can have changed since the command was enabled.
    std::vector<std::pair<std::string, std::string>> files = selectedFiles();
    if (files.empty()) {
        AfxMessageBox(IDS_NO_FILE_SELECTED, MB_OK);
        ::FreeLibrary(module);
        return;
    }
    std::vector<MapiFileDesc> records(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        // In simple MAPI this value says that the attachment has no particular place in the
        // message text.
        records[i].nPosition = 0xFFFFFFFFu;
        // The records hold bare pointers into the strings of files, so that vector must stay alive
        // and unchanged until send returns.
        records[i].lpszPathName = files[i].first.data();
        records[i].lpszFileName = files[i].second.data();
    }
    // Zeroed, so subject, text and recipients are absent and just the attachments are handed over.
    MapiMessage message{};
    message.nFileCount = ULONG(records.size());
    message.lpFiles = records.data();
    // Modal while the mail program takes the message.
    EnableWindow(FALSE);
    const ULONG result = send(0, ULONG_PTR(m_hWnd), &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    // Enabled before it is made active again, since a disabled window cannot take the user's
    // input.
    EnableWindow(TRUE);
    ::SetActiveWindow(m_hWnd);
    ::FreeLibrary(module);
    // A message the user cancelled, or a failed login, brings no further box.
    if (result != SUCCESS_SUCCESS && result != MAPI_E_USER_ABORT && result != MAPI_E_LOGIN_FAILURE)
        AfxMessageBox(IDS_MAIL_FAILED, MB_OK);
}

void CMainFrame::openSecondWindow()
{
    // Another browser of the module folder on the current folder, by argv.
    CKMExplorerDoc* doc = TheDocument();
    // The shared current folder comes first and the document's path stands in when that is empty.
    // If both are empty, nothing is started.
    const std::string folder = !CurrentFolder().empty() ? CurrentFolder() : doc ? doc->CurrentPath() : std::string();
    if (State().serverMode || folder.empty()) return;
    StartSuiteProgram("kmexplorer", {folder});
}

void CMainFrame::OnFavourites()
{
    if (!m_favourites) return;
    CRect button;
    m_favourites->GetWindowRect(&button);
    CKAdresarView::ShowFavouritesMenu(m_hWnd, button);
}

// The current entry's commands are the thumbnail window's, whichever pane asked.
void CMainFrame::postToThumbnails(UINT command)
{
    if (CKMExplorerDoc* doc = TheDocument())
        if (HWND thumbs = doc->ThumbWindow()) ::PostMessageA(thumbs, WM_COMMAND, command, 0);
}

void CMainFrame::OnOpenCurrent()
{
    postToThumbnails(kCmdOpenCurrent);
}

void CMainFrame::OnCurrentProperties()
{
    postToThumbnails(kCmdProperties);
}

void CMainFrame::OnUpdateOpenCurrent(CCmdUI* ui)
{
    ui->Enable(Shared().current.load() != nullptr);
}

void CMainFrame::OnUpdateAlways(CCmdUI* ui)
{
    ui->Enable(TRUE);
}

// ---- status counters -----------------------------------------------------------------------------------------------

void CMainFrame::setPaneText(UINT id, const CString& text, int minimum)
{
    const int index = m_statusBar.CommandToIndex(id);
    // An id without a pane is passed over.
    if (index < 0) return;
    UINT paneId = 0, style = 0;
    int width = 0;
    m_statusBar.GetPaneInfo(index, paneId, style, width);
    // Measured in the status bar's own font, with room for the pane's borders.
    const int wanted = std::max<int>(minimum, textExtent(m_statusBar.m_hWnd, text).cx + 8);
    // The pane grows and shrinks with its text, down to the minimum: with a minimum of 40, a text
    // 60 wide gives 68 and one 20 wide gives 40. The layout is touched just when the width
    // changes.
    if (wanted != width) m_statusBar.SetPaneInfo(index, paneId, style, wanted);
    m_statusBar.SetPaneText(index, text);
}

// Called again and again while the program is idle, so the last number shown is kept and the text
// rebuilt just when it differs. Files and selection work alike with their own slots of
// m_lastShown. Enable is called even without a change, because the framework hides the text of a
// disabled pane.
void CMainFrame::OnUpdateFolders(CCmdUI* ui)
{
    const int folders = Shared().recognisedCount.load();
    if (folders != m_lastShown[0]) {
        m_lastShown[0] = folders;
        CString text;
        text.Format(loadText(IDS_STATUS_FOLDERS), folders);
        setPaneText(ID_INDICATOR_FOLDERS, text, 40);
    }
    ui->Enable(TRUE);
}

void CMainFrame::OnUpdateFiles(CCmdUI* ui)
{
    const int files = Shared().fileCount.load();
    if (files != m_lastShown[1]) {
        m_lastShown[1] = files;
        CString text;
        text.Format(loadText(IDS_STATUS_FILES), files);
        setPaneText(ID_INDICATOR_FILES, text, 40);
    }
    ui->Enable(TRUE);
}

void CMainFrame::OnUpdateSelected(CCmdUI* ui)
{
    const int selected = Shared().selectedCount.load();
    if (selected != m_lastShown[2]) {
        m_lastShown[2] = selected;
        CString text;
        text.Format(loadText(IDS_STATUS_SELECTED), selected);
        setPaneText(ID_INDICATOR_SELECTED, text, 40);
    }
    ui->Enable(TRUE);
}

void CMainFrame::OnUpdateSelectedSize(CCmdUI* ui)
{
    // No last value is kept here: the text is made anew in each pass, and setPaneText leaves the
    // pane's width alone while it still fits.
    setPaneText(ID_INDICATOR_SIZE, FormatSizeText(Shared().selectedBytes.load()).c_str(), 50);
    ui->Enable(TRUE);
}

// ---- closing ----------------------------------------------------------------------------------------------------

void CMainFrame::storePlacement()
{
    BrowserSettings& s = Settings();
    WINDOWPLACEMENT wp{};
    // GetWindowPlacement requires the length to be filled in beforehand.
    wp.length = sizeof wp;
    if (::GetWindowPlacement(m_hWnd, &wp)) {
        s.showState = int(wp.showCmd);
        s.minPosition = wp.ptMinPosition;
        s.maxPosition = wp.ptMaxPosition;
        // A window in its normal state is read in screen coordinates. A minimised or maximised one
        // has to give its restored rectangle instead, which Windows states in workspace
        // coordinates; the two can differ where a taskbar sits at the top or left.
        if (wp.showCmd == SW_SHOWNORMAL)
            GetWindowRect(&s.normalRect);
        else
            s.normalRect = wp.rcNormalPosition;
    }
    int size = 0, minimum = 0;
    // OnCreateClient lays out the panes from these three sizes, so they are read while the
    // splitters still exist.
    m_mainSplitter.GetColumnInfo(0, size, minimum);
    s.vertikalSplitter = size;
    m_leftSplitter.GetRowInfo(0, size, minimum);
    s.horizontalLeftSplitter = size;
    m_rightSplitter.GetRowInfo(0, size, minimum);
    s.horizontalRightSplitter = size;
}

// Does not close the window itself while there is a tree. The tree is sent kListClose, and the
// window goes when kMsgFinishClose leads to FinishClose. Without a tree there is nothing to wait
// for, and FinishClose runs directly.
void CMainFrame::OnClose()
{
    // A print job still held by the print program: closing cancels it, if
    // the user agrees.
    CKMExplorerDoc* doc = TheDocument();
    if (CKThumbnailWnd* thumbs = doc ? doc->Thumbnails() : nullptr; thumbs && thumbs->PrintJobOpen()) {
        // An answer other than yes keeps the browser open, with the job untouched and nothing
        // stored yet.
        if (AfxMessageBox(IDS_PRINT_RUNNING, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        CWaitCursor wait;
        thumbs->CancelPrintJob();
        ::Sleep(1000);
    }
    storePlacement();
    if (CKAdresarView* tree = TreeView())
        tree->SendMessage(kMsgListFolder, kListClose, 0);
    else
        FinishClose();
}

// In server mode the process ends right here. _Exit runs no static destructors or exit handlers,
// so ExitInstance is called by hand first, and nothing that follows would run.
void CMainFrame::FinishClose()
{
    if (State().serverMode) {
        AfxGetApp()->ExitInstance();
        std::_Exit(0);
    }
    CFrameWnd::OnClose();
}

// Saves the settings before the base class closes the window. Unlike FinishClose, it does not end
// the process itself in server mode.
void CMainFrame::FinishEndSession()
{
    SaveSettings();
    CFrameWnd::OnClose();
}

} // namespace kme
