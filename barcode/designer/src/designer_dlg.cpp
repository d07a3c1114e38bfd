// The designer's main dialog: construction, initialisation, the command
// table, keys, closing and clean-up; the status bar, menu prompts, help and
// the small commands; the layout and the splitter.
#include "barcode/designer/designer_dlg.h"

#include "barcode/bc_common.h"
#include "barcode/bc_preview_control.h"
#include "barcode/designer_code/settings_sheets.h"
#include "barcode/ui/kbarcode_ids.h"

#include "win/gdi.h"
#include "win/module.h"

#include "kmf/runtime/library.h"
#include "win/htmlhelp.h"
#include "win/shell.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// These command ids are also string ids: OnMenuSelect loads the prompt under the id of the
// highlighted entry. Commands not listed here show the ready text, so a new entry needs both a
// place in this table and a string.
const UINT kPromptCommands[] = {ID_D_EXIT,     ID_D_PREFERENCES, ID_D_CODE_SETTINGS, ID_D_HELP,
                                ID_D_EXPORT,   ID_D_COPY,        ID_D_PRINT,         ID_D_BATCH_EXPORT,
                                ID_D_FILE_NEW, ID_D_FILE_OPEN,   ID_D_FILE_SAVE,     ID_D_FILE_SAVE_AS};

// Pixels kept free at the right of the preview frame, the list and the preview.
constexpr int kRightMargin = 10;
// Pixels kept free below the tree and the list, which leaves room for the status bar.
constexpr int kBottomReserve = 28;
constexpr int kStatusPane1Width = 120;

} // namespace

// Buttons and menu entries of the same command share one handler, so a check placed there covers
// both. The recent file range spans four ids, matching the limit of four in AddRecentMenuEntries;
// change the two together.
BEGIN_MESSAGE_MAP(CDesignerDlg, CBarCodeDialogBase)
ON_CBN_SELCHANGE(IDC_D_CODE_TYPE, OnCodeTypeSelChange)
ON_EN_CHANGE(IDC_D_NAME, OnNameUpdate)
ON_BN_CLICKED(IDC_D_NEW, OnFileNewCmd)
ON_COMMAND(ID_D_FILE_NEW, OnFileNewCmd)
ON_BN_CLICKED(IDC_D_OPEN, OnFileOpenCmd)
ON_COMMAND(ID_D_FILE_OPEN, OnFileOpenCmd)
ON_BN_CLICKED(IDC_D_SAVE, OnFileSaveCmd)
ON_COMMAND(ID_D_FILE_SAVE, OnFileSaveCmd)
ON_COMMAND(ID_D_FILE_SAVE_AS, OnFileSaveAsCmd)
ON_COMMAND_RANGE(ID_D_RECENT_FIRST, ID_D_RECENT_FIRST + 3, OnRecentFileCmd)
ON_BN_CLICKED(IDC_D_ADD, OnAddCode)
ON_BN_CLICKED(IDC_D_STORE, OnUpdateCode)
ON_COMMAND(ID_D_STORE_CODE, OnUpdateCode)
ON_BN_CLICKED(IDC_D_EDIT, OnEditCode)
ON_COMMAND(ID_D_EDIT_CODE, OnEditCode)
ON_BN_CLICKED(IDC_D_DELETE, OnDeleteCodes)
ON_COMMAND(ID_D_DELETE_CODES, OnDeleteCodes)
ON_BN_CLICKED(IDC_D_SETTINGS, OnCodeSettings)
ON_COMMAND(ID_D_CODE_SETTINGS, OnCodeSettings)
ON_BN_CLICKED(IDC_D_COPY, OnCopy)
ON_COMMAND(ID_D_COPY, OnCopy)
ON_BN_CLICKED(IDC_D_EXPORT, OnExport)
ON_COMMAND(ID_D_EXPORT, OnExport)
ON_BN_CLICKED(IDC_D_PRINT, OnPrint)
ON_COMMAND(ID_D_PRINT, OnPrint)
ON_COMMAND(ID_D_BATCH_EXPORT, OnBatchExport)
ON_COMMAND(ID_D_PREFERENCES, OnPreferences)
ON_COMMAND(ID_D_HELP, OnHelpCmd)
ON_COMMAND(ID_D_ABOUT, OnAbout)
ON_COMMAND(ID_D_WEB_PAGE, OnWebPage)
ON_COMMAND(ID_D_EXIT, OnExit)
ON_NOTIFY(LVN_COLUMNCLICK, IDC_D_LIST, OnListColumnClickNotify)
ON_NOTIFY(NM_CLICK, IDC_D_LIST, OnListClickNotify)
ON_NOTIFY(NM_DBLCLK, IDC_D_LIST, OnListDblClickNotify)
ON_WM_CREATE()
ON_WM_SHOWWINDOW()
ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
ON_WM_SETCURSOR()
ON_WM_SIZE()
ON_MESSAGE(WM_GETMINMAXINFO, OnGetMinMaxInfo)
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_DROPFILES()
ON_MESSAGE(WM_MENUSELECT, OnMenuSelect)
ON_WM_INITMENUPOPUP()
ON_MESSAGE(WM_HELP, OnHelpInfo)
END_MESSAGE_MAP()

CDesignerDlg::CDesignerDlg(CWnd* parent) : CBarCodeDialogBase(IDD_DESIGNER, parent)
{
    // No window exists yet, so the helpers get just the dialog object here. Work on controls waits
    // for OnInitDialog.
    m_code = std::make_unique<CDesignerCode>(*this);
    m_list.SetOwner(this);
    m_tree.SetOwner(this);
}

CDesignerDlg::~CDesignerDlg() = default;

int CDesignerDlg::OnCreate(LPCREATESTRUCTA lpcs)
{
    // -1 makes the window creation fail, so it is passed on before a status bar is built on a
    // failed window.
    if (CWnd::OnCreate(lpcs) == -1) return -1;
    CreateStatusBar();
    return 0;
}

void CDesignerDlg::CreateStatusBar()
{
    // The dialog object meets its window at initialisation, after WM_CREATE.
    if (m_statusBar.m_hWnd) return;
    if (m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) {
        // Both panes are plain separators without a command id, because their text is written by
        // SetStatusPane: messages in pane 0, the code count in pane 1.
        const UINT indicators[2] = {ID_SEPARATOR, ID_SEPARATOR};
        m_statusBar.SetIndicators(indicators, 2);
    }
}

BOOL CDesignerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (CWinApp* app = AfxGetApp()) {
        // The application object keeps a bare pointer to this text, so the string must outlive the
        // dialog. The assignment is separate from the declaration so that a second dialog loads
        // the title again.
        static std::string title;
        title = ResString(IDS_D_TITLE);
        app->m_pszAppName = title.c_str();
    }
    ::HtmlHelpA(nullptr, nullptr, HH_INITIALIZE, reinterpret_cast<DWORD_PTR>(&m_helpCookie));
    SetTemplateId(IDD_DESIGNER);

    m_icon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_KBARCODE));
    if (m_icon) {
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
    }
    m_accelerators = ::LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_DESIGNER_ACCEL));

    CreateStatusBar();
    if (m_statusBar.m_hWnd) {
        m_statusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH, 0);
        m_statusBar.SetPaneInfo(1, 0, SBPS_NORMAL, kStatusPane1Width);
        // In query mode RepositionBars moves nothing and returns the client area the bars would
        // leave free. The difference in height is what the status bar takes.
        RECT before{}, after{};
        GetClientRect(&before);
        RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0, 1 /* query */, &after);
        RECT w{};
        GetWindowRect(&w);
        // The window grows by the bar's height so that the template's controls keep their space: a
        // client height of 500 with 478 left gives 22 more pixels. The second RepositionBars call
        // then places the bar for real.
        const int extra = (before.bottom - before.top) - (after.bottom - after.top);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + (extra > 0 ? extra : 0),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
        RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
    }

    if (HWND place = Ctl(IDC_D_PANEL_PLACE)) {
        // The panel's corner is taken from the placeholder control, 8 pixels to the left and 12
        // up: a placeholder at (100, 80) gives (92, 68).
        RECT r = ChildRect(place);
        m_panelPos = {r.left - 8, r.top - 12};
    }
    m_code->SetFocusFlag(true);

    const struct {
        int control;
        UINT bitmap;
    } pictures[11] = {{IDC_D_EXPORT, IDB_EXPORT},     {IDC_D_PRINT, IDB_PRINT},  {IDC_D_COPY, IDB_COPY},
                      {IDC_D_SETTINGS, IDB_SETTINGS}, {IDC_D_ADD, IDB_ADD},      {IDC_D_STORE, IDB_STORE},
                      {IDC_D_OPEN, IDB_OPEN},         {IDC_D_NEW, IDB_NEW},      {IDC_D_SAVE, IDB_SAVE},
                      {IDC_D_EDIT, IDB_EDIT},         {IDC_D_DELETE, IDB_DELETE}};
    // The bound must match the table above, and m_buttons needs a slot for each row. A control
    // absent from the template is skipped, and images are created only for a button that was
    // subclassed.
    for (int i = 0; i < 11; ++i)
        if (Ctl(pictures[i].control) && m_buttons[i].SubclassDlgItem(pictures[i].control, this))
            m_buttons[i].CreateImages(pictures[i].bitmap);

    HWND combo = Ctl(IDC_D_CODE_TYPE);
    // The name strings have consecutive ids, so type 3 loads IDS_TYPE_NAME_FIRST + 3. The type is
    // also stored as item data, which is what the transfer methods read. The bound of 20 belongs
    // with the range check on CodeFamily further down.
    for (INT type = 0; type < 20; ++type) {
        const std::string name = ResString(IDS_TYPE_NAME_FIRST + type);
        const LRESULT at = ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        ::SendMessageA(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(type));
    }
    ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    m_code->ApplyCodeType();

    m_tree.SubclassDlgItem(IDC_D_TREE, this);
    if (HBITMAP bmp = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDB_TREE))) {
        // White becomes the transparent colour through the mask. The image list copies the bitmap,
        // which is why the bitmap can be deleted straight afterwards.
        m_treeImages.Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 1);
        m_treeImages.Add(bmp, RGB(255, 255, 255));
        ::DeleteObject(bmp);
        m_tree.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(m_treeImages.m_hImageList));
    }
    // The list has to be attached to its window before its header can be reached.
    m_list.SubclassDlgItem(IDC_D_LIST, this);
    m_list.AttachHeader();
    // The style is passed both as mask and as value, so the other extended styles keep their
    // state.
    m_list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);

    m_document.Reset();
    // The window may not become narrower than the right edge of this button plus 20 pixels: an
    // edge at 620 gives a minimum of 640. OnGetMinMaxInfo hands the value to the system.
    if (HWND store = Ctl(IDC_D_STORE)) m_minTrack.x = ChildRect(store).right + 20;

    // These defaults must come before LoadSettings, otherwise they would overwrite what it reads.
    m_settings.Text.clear(), m_settings.Addon.clear(), m_settings.ISSN.clear(), m_settings.ISBN.clear();
    m_settings.TextAbove.clear();
    m_settings.CodeFamily = 0;
    m_settings.currentItem = DesignerStartItem();

    m_settings.LoadSettings();
    // The stored number is used as a combo position and as an offset to string ids, so values such
    // as -1 or 20 fall back to type 0.
    if (m_settings.CodeFamily < 0 || m_settings.CodeFamily >= 20) m_settings.CodeFamily = 0;
    m_sortColumn = 0;

    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    // Keeps the window hidden while the saved geometry is applied. The maximised or minimised
    // state follows at the end, once the contents are ready.
    wp.showCmd = SW_HIDE;
    wp.rcNormalPosition = {m_settings.left, m_settings.top, m_settings.right, m_settings.bottom};
    // A saved rectangle is used only when it is more than 100 pixels in both directions. Empty or
    // tiny values leave the size from the template.
    if (wp.rcNormalPosition.right - wp.rcNormalPosition.left > 100 &&
        wp.rcNormalPosition.bottom - wp.rcNormalPosition.top > 100)
        ::SetWindowPlacement(m_hWnd, &wp);

    // Fills the controls from the loaded settings. It must run after the range check, since it
    // selects the combo entry by CodeFamily.
    ShowCodeFields();
    UpdateTitle();
    bool opened = false;
    // A failed load has already shown its message in OpenDocument, and the dialog goes on to the
    // fresh document below.
    if (!m_startPath.empty()) {
        opened = OpenDocument(m_startPath);
        m_code->RefreshCodePreview();
        if (opened) m_tree.SelectItem(m_tree.Next(nullptr, TVGN_FIRSTVISIBLE));
    }
    if (!opened) {
        // A start file that cannot be read leaves a fresh document.
        HTREEITEM first = m_tree.InsertGroup(ResString(IDS_D_CONTENT), nullptr);
        m_tree.SelectItem(first);
    }
    SetStatusPane(0, 57721);
    // Needs the selection made above, because -1 asks for the count of the selected node's group.
    ShowGroupCount(-1);
    DragAcceptFiles(TRUE);
    // Loading the settings and building the first group run through the same code as edits, so the
    // flag is cleared once they are done.
    SetModifiedFlag(FALSE);
    // 1 and 2 are the values DestroyWindow writes for maximised and minimised; other values leave
    // the window in its normal state.
    if (m_settings.WndState == 1)
        ShowWindow(SW_SHOWMAXIMIZED);
    else if (m_settings.WndState == 2)
        ShowWindow(SW_SHOWMINIMIZED);
    return TRUE;
}

void CDesignerDlg::OnShowWindow(BOOL bShow, UINT nStatus)
{
    if (m_code->FocusFlag() && Panel() && Panel()->m_hWnd) Panel()->FocusData();
    // The message arrives before the window counts as visible, so the first showing gets past this
    // test and is laid out. A window already on screen is not laid out again.
    if (bShow && IsWindowVisible()) return;
    CWnd::OnShowWindow(bShow, nStatus);
    LayoutOnShow();
}

LRESULT CDesignerDlg::OnKickIdle(WPARAM, LPARAM)
{
    // Lets the controls update their enabled state while the dialog is idle. FALSE leaves controls
    // without an update handler alone.
    UpdateDialogControls(this, FALSE);
    return 0;
}

BOOL CDesignerDlg::OnSetCursor(HWND hWnd, UINT nHitTest, UINT message)
{
    // TRUE ends the handling of the message; otherwise the default handling would put the normal
    // cursor back at the next mouse move.
    if (m_busy) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_APPSTARTING));
        return TRUE;
    }
    return CWnd::OnSetCursor(hWnd, nHitTest, message);
}

BOOL CDesignerDlg::PreTranslateMessage(MSG* pMsg)
{
    // Shortcuts go first, so a key in the accelerator table is not used up by the dialog's own key
    // handling.
    if (m_accelerators && ::TranslateAcceleratorA(m_hWnd, m_accelerators, pMsg)) return TRUE;
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        // The tree's child window is the label editor. It must get Escape to drop its edit, so the
        // key is passed on. Elsewhere Escape is swallowed, which keeps it from closing the dialog.
        if (m_tree.m_hWnd && ::IsChild(m_tree.m_hWnd, pMsg->hwnd)) return FALSE;
        return TRUE;
    }
    // FALSE without the base call sends Enter to the focused control as a plain key, so it does
    // not press the dialog's default button.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) return FALSE;
    return CDialog::PreTranslateMessage(pMsg);
}

// True lets the caller go on: the document was unmodified, the user chose No, or Yes led to a
// successful save. Cancel, or a save that failed or was itself cancelled, gives false.
bool CDesignerDlg::AskSaveBeforeClose()
{
    if (!IsModified()) return true;
    const std::string text = ResString(IDS_D_SAVE_BEFORE_CLOSING), caption = ResString(IDS_D_TITLE);
    const int answer = ::MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), MB_ICONWARNING | MB_YESNOCANCEL);
    if (answer == IDCANCEL) return false;
    // Close only after a successful save: a cancelled or failed save keeps the work.
    if (answer == IDYES) return OnFileSave();
    return true;
}

void CDesignerDlg::OnCancel()
{
    if (Refuse()) return;
    // Differs from OnExit only in the result code that DoModal returns. EndDialog is reached only
    // with the work saved or given up by the user.
    if (AskSaveBeforeClose()) EndDialog(IDCANCEL);
}

void CDesignerDlg::OnExit()
{
    if (Refuse()) return;
    if (AskSaveBeforeClose()) EndDialog(ID_D_EXIT);
}

BOOL CDesignerDlg::DestroyWindow()
{
    // The cookie from HH_INITIALIZE is given back once. Setting it to 0 keeps a second call from
    // releasing it again.
    if (m_helpCookie) ::HtmlHelpA(nullptr, nullptr, HH_UNINITIALIZE, m_helpCookie);
    m_helpCookie = 0;
    if (m_hWnd) {
        // The settings take the editor, the geometry and the splitter as they are now.
        UpdateCodeFields(TRUE);
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        if (::GetWindowPlacement(m_hWnd, &wp)) {
            // rcNormalPosition is the restored rectangle even while the window is maximised or
            // minimised, so the next start has a usable size to return to.
            m_settings.left = wp.rcNormalPosition.left;
            m_settings.top = wp.rcNormalPosition.top;
            m_settings.right = wp.rcNormalPosition.right;
            m_settings.bottom = wp.rcNormalPosition.bottom;
            m_settings.WndState = wp.showCmd == SW_SHOWMAXIMIZED ? 1 : wp.showCmd == SW_SHOWMINIMIZED ? 2 : 0;
        }
        // The left edge of the list is the splitter position, and LayoutOnShow applies it at the
        // next start.
        if (m_list.m_hWnd) m_settings.ListCtrlX = ChildRect(m_list.m_hWnd).left;
        m_settings.SaveSettings();
    }
    // The tree and list records are freed while their windows still exist, because they are
    // reached through the nodes and rows. The base call at the end destroys those windows, so it
    // must stay last.
    if (m_tree.m_hWnd) m_tree.FreeAllNodes(nullptr);
    if (m_list.m_hWnd) m_list.ClearRows();
    m_code->DestroyPanel();
    m_document.Items().clear();
    return CDialog::DestroyWindow();
}

// ---- status bar, prompts, help ------------------------------------------------------------------

BOOL CDesignerDlg::SetStatusPane(int pane, const std::string& text)
{
    if (!m_statusBar.m_hWnd) return FALSE;
    const BOOL r = m_statusBar.SetPaneText(pane, text.c_str(), TRUE);
    // Paints at once. A load or save that follows would otherwise keep the text from appearing
    // until it had finished.
    m_statusBar.UpdateWindow();
    return r;
}

BOOL CDesignerDlg::SetStatusPane(int pane, UINT stringId)
{
    return SetStatusPane(pane, ResString(stringId));
}

void CDesignerDlg::ShowGroupCount(HTREEITEM node)
{
    // A code node stands for the group it lies in, and a null node shows a count of 0.
    ShowGroupCount(node ? m_tree.GetGroupCount(m_tree.GroupOf(node)) : 0);
}

INT CDesignerDlg::ShowGroupCount(INT count)
{
    INT n = count;
    // A negative count asks for the group of the selected node, or 0 without a selection. The
    // return value is 0 in either case and is not the count.
    if (n < 0) {
        n = 0;
        if (HTREEITEM sel = m_tree.m_hWnd ? m_tree.GetSelectedItem() : nullptr)
            n = m_tree.GetGroupCount(m_tree.GroupOf(sel));
    }
    char buf[300];
    std::snprintf(buf, sizeof buf, "%s: %d", ResString(IDS_D_CODES).c_str(), n);
    SetStatusPane(1, buf);
    return 0;
}

void CDesignerDlg::PumpMessages()
{
    MSG msg;
    // Handles what is queued for the thread's windows and returns when the queue is empty.
    // Handlers can therefore run in the middle of the caller's work. Messages are dispatched
    // directly, so accelerators and the key rules of PreTranslateMessage do not apply here.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

BOOL CDesignerDlg::ShowDesignerHelp(LPARAM)
{
    CWaitCursor wait;
    CWnd* main = AfxGetMainWnd();
    HWND target = main ? main->m_hWnd : ::GetActiveWindow();
    // Ends a menu or a mouse capture first, so that the help window does not open while one of
    // them still holds the input.
    if (target) {
        ::PostMessageA(target, WM_KICKIDLE, 0, 0);
        ::SendMessageA(target, WM_CANCELMODE, 0, 0);
    }
    if (HWND capture = ::GetCapture()) ::SendMessageA(capture, WM_CANCELMODE, 0, 0);
    char program[4096] = {};
    ::GetModuleFileNameA(nullptr, program, sizeof program);
    // The help file lies beside the program and has its name: "app.exe" gives "app.chm", or
    // "appDEU.chm" if the language extension is "DEU".
    std::filesystem::path p(program);
    std::string file = (p.parent_path() / p.stem()).string();
    if (const char* ext = KmfGetResourceLngExt()) file += ext;
    file += ".chm";
    ::HtmlHelpA(::GetDesktopWindow(), file.c_str(), HH_DISPLAY_TOC, 0);
    return TRUE;
}

LRESULT CDesignerDlg::OnHelpInfo(WPARAM, LPARAM lParam)
{
    ShowDesignerHelp(lParam);
    return TRUE;
}

LRESULT CDesignerDlg::OnMenuSelect(WPARAM wParam, LPARAM lParam)
{
    const UINT item = LOWORD(wParam);
    const UINT flags = HIWORD(wParam);
    HMENU menu = reinterpret_cast<HMENU>(lParam);
    std::string prompt = ResString(IDS_D_READY);
    // For a popup the low word is a position in the menu, not a command id, so it must not be
    // compared with the table.
    if (!(flags & MF_POPUP))
        for (UINT id : kPromptCommands)
            if (id == item) {
                prompt = ResString(id);
                // Only the part before the line break is the prompt: "Open a document\nOpen" shows
                // "Open a document".
                const size_t cut = prompt.find('\n');
                if (cut != std::string::npos) prompt.resize(cut);
            }
    SetStatusPane(0, prompt);
    // Position 0 of the menu bar is the File menu. The system menu is excluded because it can
    // report the same position.
    if ((flags & MF_POPUP) && !(flags & MF_SYSMENU) && item == 0 && menu) {
        if (HMENU file = ::GetSubMenu(menu, 0)) AddRecentMenuEntries(file);
    }
    return 0;
}

void CDesignerDlg::AddRecentMenuEntries(HMENU file)
{
    const auto& entries = m_settings.recentFiles.Entries();
    for (size_t k = 0; k < entries.size() && k < 4; ++k) {
        const std::filesystem::path p(entries[k]);
        std::string shown = p.filename().string();
        // Longer names are cut to 17 characters plus three dots, which makes 20 again; a name of
        // exactly 20 stays whole.
        if (shown.size() > 20) shown = shown.substr(0, 17) + "...";
        if (shown.empty()) continue;
        // The id carries the list index, from which OnRecentFile finds the entry again. A skipped
        // entry therefore does not shift the ids of those after it.
        const UINT id = UINT(ID_D_RECENT_FIRST + k);
        // -1 means the id is not in the menu yet. Existing entries are changed in place, so
        // opening the menu repeatedly adds no duplicates. New ones go in from position 5.
        if (::GetMenuState(file, id, MF_BYCOMMAND) != UINT(-1)) {
            ::ModifyMenuA(file, id, MF_BYCOMMAND | MF_STRING, id, shown.c_str());
            ::EnableMenuItem(file, id, MF_BYCOMMAND | MF_ENABLED);
        } else {
            ::InsertMenuA(file, UINT(5 + k), MF_BYPOSITION | MF_STRING, id, shown.c_str());
        }
    }
}

void CDesignerDlg::OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu)
{
    // The File menu's recent documents, filled each time it opens: the
    // highlight of its title (WM_MENUSELECT) is not sent for every opening.
    if (!bSysMenu && nIndex == 0 && ::GetMenuState(hPopup, ID_D_FILE_NEW, MF_BYCOMMAND) != UINT(-1))
        AddRecentMenuEntries(hPopup);
    // Position 2 is the popup holding the batch export, which is enabled only while a group is
    // selected in the tree.
    if (!bSysMenu && nIndex == 2) {
        const HTREEITEM sel = m_tree.m_hWnd ? m_tree.GetSelectedItem() : nullptr;
        ::EnableMenuItem(hPopup, ID_D_BATCH_EXPORT, MF_BYCOMMAND | (m_tree.IsGroup(sel) ? MF_ENABLED : MF_GRAYED));
    }
}

void CDesignerDlg::OnAbout()
{
    CDialog about(IDD_ABOUT, nullptr);
    about.DoModal();
}

void CDesignerDlg::OnWebPage()
{
    SetStatusPane(0, 57722);
    const std::string address = ResString(IDS_D_WEB_ADDRESS);
    // The shell opens it with the desktop's opener, an argument vector, no shell.
    const auto r =
        reinterpret_cast<INT_PTR>(::ShellExecuteA(m_hWnd, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecute reports success with a value above 32. An empty address counts as a failure
    // too, whatever the call returned.
    if (address.empty() || r <= 32) {
        ::MessageBeep(MB_ICONWARNING);
        const std::string text = ResString(IDS_D_WEB_PAGE_FAILED), caption = ResString(IDS_D_TITLE);
        ::MessageBoxA(m_hWnd, text.c_str(), caption.c_str(), MB_ICONWARNING | MB_OK);
    }
    SetStatusPane(0, 57721);
}

// ---- commands reaching the code commands ---------------------------------------------------------

void CDesignerDlg::OnCodeTypeSelChange()
{
    m_code->OnCodeTypeSelChange();
}

void CDesignerDlg::OnNameUpdate()
{
    // The flag is set while UpdateItemData and DoDataExchange write the edit, so their changes are
    // not treated as typing.
    if (m_settingName) return;
    m_settings.Name = WindowText(Ctl(IDC_D_NAME));
    m_code->RefreshCodePreview();
}

void CDesignerDlg::OnCodeDataChanged()
{
    m_code->RefreshCodePreview();
    m_code->UpdateInfoLine(m_settings.CodeFamily);
}

void CDesignerDlg::OnAddCode()
{
    // Refuse guards the commands that change the document, the list or the editor, here and in the
    // handlers below.
    if (!Refuse()) m_code->AddCode();
}
void CDesignerDlg::OnUpdateCode()
{
    if (!Refuse()) m_code->UpdateCode();
}
void CDesignerDlg::OnEditCode()
{
    if (!Refuse()) m_code->EditCode();
}
void CDesignerDlg::OnDeleteCodes()
{
    if (!Refuse()) m_code->DeleteCodes();
}
void CDesignerDlg::OnCodeSettings()
{
    if (!Refuse()) m_code->EditCodeSettings();
}
void CDesignerDlg::OnCopy()
{
    m_code->CopyCodeToClipboard();
}
void CDesignerDlg::OnExport()
{
    m_code->ExportCodeToFile();
}
void CDesignerDlg::OnPrint()
{
    m_code->PrintCode();
}
void CDesignerDlg::OnBatchExport()
{
    if (!Refuse()) m_code->BatchExport();
}
void CDesignerDlg::OnPreferences()
{
    const std::string caption = ResString(IDS_D_PREFERENCES);
    CPreferencesPS sheet(caption.c_str(), this);
    // The callback keeps a pointer to this dialog, which is valid because the sheet is modal and
    // ends before this method does.
    sheet.SetHelp([this](HWND) { ShowDesignerHelp(0); });
    sheet.AddPages();
    // The sheet works on a record of its own, so leaving it with Cancel changes nothing in the
    // settings.
    sheet.LoadSettings(PreferencesFromSettings(m_settings));
    if (sheet.DoModal() == IDOK) {
        PreferencesRecord record;
        sheet.StoreSettings(&record);
        PreferencesToSettings(record, &m_settings);
        // Derived from the resolution on each OK: true for each value except 2400.
        m_settings.bOptimizeForDPI = m_settings.iDPI != 2400;
        const INT type = m_settings.CodeFamily;
        // Types 6 to 14 get their font set again after the preferences are taken over, and before
        // the refresh, so the preview is drawn with it.
        if (type >= 6 && type <= 14) m_code->ForceOcrbFont();
        m_code->UpdateInfoLine(type);
        m_code->RefreshCodePreview();
        m_code->UpdateInfoLine(type);
    }
    SetStatusPane(0, 57721);
}

// ---- layout and splitter ------------------------------------------------------------------------

RECT CDesignerDlg::ChildRect(HWND h) const
{
    RECT r{};
    // A missing control gives an empty rectangle at the origin, so callers can go on without a
    // test of their own.
    if (!h) return r;
    ::GetWindowRect(h, &r);
    POINT tl{r.left, r.top}, br{r.right, r.bottom};
    ::ScreenToClient(m_hWnd, &tl);
    ::ScreenToClient(m_hWnd, &br);
    return {tl.x, tl.y, br.x, br.y};
}

void CDesignerDlg::MoveControl(int id, int x, int y, int cx, int cy)
{
    // Missing controls are passed over and negative sizes become 0, so the layout may compute a
    // width of -5 in a very small window without further checks.
    if (HWND h = Ctl(id))
        ::SetWindowPos(h, nullptr, x, y, cx > 0 ? cx : 0, cy > 0 ? cy : 0, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDesignerDlg::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    LayoutControls(cx, cy);
}

void CDesignerDlg::LayoutControls(int cx, int cy)
{
    // A hidden window is laid out only when LayoutOnShow has set m_layout. Size messages that
    // arrive during start-up are ignored here.
    if (!m_hWnd || (!IsWindowVisible() && !m_layout)) return;
    CreateStatusBar();
    if (m_statusBar.m_hWnd) {
        // Placed here, not by the bar layout, which passes over bars of a
        // window that is not shown yet.
        m_statusBar.SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH, 0);
        // The bar keeps its height and is moved to the lower edge over the full width.
        const RECT bar = ChildRect(m_statusBar.m_hWnd);
        const int h = bar.bottom - bar.top;
        ::SetWindowPos(m_statusBar.m_hWnd, nullptr, 0, cy - h, cx, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT r = ChildRect(Ctl(IDC_D_RULE));
    MoveControl(IDC_D_RULE, r.left, r.top, cx - r.left - 3, r.bottom - r.top);
    r = ChildRect(Ctl(IDC_D_PREVIEW_FRAME));
    MoveControl(IDC_D_PREVIEW_FRAME, r.left, r.top, cx - r.left - kRightMargin, r.bottom - r.top);
    r = ChildRect(m_tree.m_hWnd);
    // The tree keeps its position and width; just the height follows the window. With cy 600 and a
    // top of 100 it becomes 472 high and ends at 572.
    MoveControl(IDC_D_TREE, r.left, r.top, r.right - r.left, cy - r.top - kBottomReserve);
    r = ChildRect(m_list.m_hWnd);
    // The left edge stays, so the splitter position survives a resize and the list takes up the
    // change in width.
    MoveControl(IDC_D_LIST, r.left, r.top, cx - r.left - kRightMargin, cy - r.top - kBottomReserve);
    r = ChildRect(Ctl(IDC_D_PREVIEW));
    if (CBarCodePreview* preview = PreviewOfWindow(Ctl(IDC_D_PREVIEW))) {
        const int w = cx - r.left - kRightMargin;
        if (w > 0) preview->Resize(w, 0);
    }
    m_code->RefreshCodePreview();
}

LRESULT CDesignerDlg::OnGetMinMaxInfo(WPARAM, LPARAM lParam)
{
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    if (info) info->ptMinTrackSize = m_minTrack;
    return 0;
}

void CDesignerDlg::LayoutOnShow()
{
    // Lets LayoutControls work although the window is not visible yet; it is reset at the end of
    // this method.
    m_layout = 1;
    RECT client{};
    GetClientRect(&client);
    LayoutControls(client.right, client.bottom);
    const INT x = m_settings.ListCtrlX;
    RECT list = ChildRect(m_list.m_hWnd);
    RECT tree = ChildRect(m_tree.m_hWnd);
    // The saved position is used only if it leaves the tree some width and lies left of the list's
    // right edge. A stored 0 keeps the template's split.
    if (x > tree.left + 2 && x < list.right) {
        MoveControl(IDC_D_LIST, x, list.top, list.right - x, list.bottom - list.top);
        // Two pixels stay free as the splitter: with the tree at 10 and x at 200, the tree is 188
        // wide and ends at 198.
        MoveControl(IDC_D_TREE, tree.left, tree.top, x - tree.left - 2, tree.bottom - tree.top);
    }
    m_layout = 0;
}

bool CDesignerDlg::InSplitter(POINT p) const
{
    const RECT tree = ChildRect(m_tree.m_hWnd), list = ChildRect(m_list.m_hWnd);
    // The grip is the gap between tree and list plus the list's first pixel column: with edges at
    // 198 and 200 it takes x from 198 to 200, within the tree's height.
    return p.x >= tree.right && p.x < list.left + 1 && p.y >= tree.top && p.y < tree.bottom;
}

void CDesignerDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (InSplitter(point)) {
        // The capture taken below keeps mouse moves coming while the pointer is over the tree, the
        // list or outside the window.
        m_splitter = 1;
        ::SetCapture(m_hWnd);
        ::SetCursor(::LoadCursorA(nullptr, IDC_SIZEWE));
    }
    CWnd::OnLButtonDown(nFlags, point);
}

void CDesignerDlg::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_splitter) {
        ::SetCursor(::LoadCursorA(nullptr, InSplitter(point) ? IDC_SIZEWE : IDC_ARROW));
    } else {
        const RECT tree = ChildRect(m_tree.m_hWnd), list = ChildRect(m_list.m_hWnd);
        // Leaving the tree's height ends the drag and keeps the split reached so far. The capture
        // is given back when the button is released.
        if (point.y < tree.top || point.y >= tree.bottom) {
            ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
            m_splitter = 0;
        } else {
            // The new tree width, one pixel short of the pointer. With the tree at 10 and the
            // pointer at 200 the tree is 189 wide and ends at 199, and the list starts at 201,
            // which keeps the gap of two pixels.
            const int a = point.x - tree.left - 1;
            // Beyond the tree's left or the list's right edge nothing moves, but the drag goes on
            // when the pointer comes back.
            if (a >= 0 && point.x < list.right) {
                MoveControl(IDC_D_TREE, tree.left, tree.top, a, tree.bottom - tree.top);
                MoveControl(IDC_D_LIST, point.x + 1, list.top, list.right - point.x - 1, list.bottom - list.top);
            }
        }
    }
    CWnd::OnMouseMove(nFlags, point);
}

void CDesignerDlg::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Runs for each release of the button, dragging or not, and leaves no drag or capture behind.
    m_splitter = 0;
    ::ReleaseCapture();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    CWnd::OnLButtonUp(nFlags, point);
}

// ---- the list's notifications --------------------------------------------------------------------

void CDesignerDlg::OnListColumnClickNotify(NMHDR* hdr, LRESULT* result)
{
    OnListColumnClick(reinterpret_cast<NMLISTVIEW*>(hdr)->iSubItem);
    *result = 0;
}

void CDesignerDlg::OnListClickNotify(NMHDR*, LRESULT* result)
{
    OnListClick();
    *result = 0;
}

void CDesignerDlg::OnListDblClickNotify(NMHDR* hdr, LRESULT* result)
{
    // A double click on the empty part of the list has iItem -1 and so counts as no row hit.
    OnListDblClick(reinterpret_cast<NMITEMACTIVATE*>(hdr)->iItem >= 0);
    *result = 0;
}

void CDesignerDlg::OnListColumnClick(int column)
{
    if (column >= 0) {
        // A second click on the same column turns the order round; another column takes over the
        // current direction. After descending on column 0, a click on column 2 sorts that one
        // descending as well.
        if (column == m_sortColumn) m_sortAscending = !m_sortAscending;
        m_list.SortCodeList(column, m_sortAscending);
        m_sortColumn = column;
        m_list.SetSortArrow(column, m_sortAscending);
    }
    SetStatusPane(0, 57721);
}

void CDesignerDlg::DoDataExchange(CDataExchange* pDX)
{
    HWND edit = Ctl(IDC_D_NAME);
    if (!edit) return;
    // Saving reads the edit into the name. In the other direction the edit is written only if its
    // text differs, so an unchanged name does not lose its cursor position.
    if (pDX->m_bSaveAndValidate) {
        m_settings.Name = WindowText(edit);
    } else if (WindowText(edit) != m_settings.Name) {
        // Writing the edit raises its change notification; the name is already set.
        m_settingName = true;
        ::SetWindowTextA(edit, m_settings.Name.c_str());
        m_settingName = false;
    }
}

void CDesignerDlg::OnListClick()
{
    // Editing and storing need exactly one selected row, deleting at least one. The buttons follow
    // the selection only when this runs, so code that changes the selection itself has to call it.
    const int n = m_list.SelectedCount();
    ::EnableWindow(Ctl(IDC_D_EDIT), n == 1);
    ::EnableWindow(Ctl(IDC_D_DELETE), n >= 1);
    ::EnableWindow(Ctl(IDC_D_STORE), n == 1);
    SetStatusPane(0, 57721);
}

void CDesignerDlg::OnListDblClick(bool rowHit)
{
    // Opens the code only while a group is selected in the tree, and goes through OnEditCode so
    // that the Refuse check applies here too.
    if (rowHit && m_tree.IsGroup(m_tree.GetSelectedItem())) OnEditCode();
}

void RunDesigner(const char* file)
{
    // The preview's window class has to exist before DoModal creates the dialog's controls.
    RegisterPreviewClass();
    CDesignerDlg dlg(nullptr);
    // Must be set before DoModal, since OnInitDialog runs inside it and opens the start file
    // there. A null file leads to an untitled document.
    if (file) dlg.SetDocumentPath(file);
    dlg.DoModal();
}
