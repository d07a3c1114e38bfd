// The filter view (see filter_view.h).
#include "views/filter_view.h"

#include "common/browser_state.h"
#include "common/focus_mark.h"
#include "document/doc.h"
#include "views/filter_dialog.h"
#include "common/media_file.h"
#include "res/resource.h"
#include "common/small_windows.h"
#include "views/thumbnails.h"
#include "common/utilities.h"

#include "gifanim/app_shell.h"
#include "kbl32c.h"
#include "mfc/app.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <strings.h>

namespace kme {

namespace {

// Keeps the table of readable formats that decides which files are listed, and can show the
// current file as a picture in the same space. On creation the view builds the table from the
// media formats and the stored checks, gives it to the check list and publishes it. Commands that
// change what is listed alter the entries or a setting and then go through relist, which publishes
// again and has the document list anew. The entries hold the state and the boxes display it,
// because the boxes are thrown away while the all-files line shows. Both child windows stay alive;
// relayout shrinks the unwanted one to nothing.
constexpr const char* kFiltersSection = "Settings\\Filters";
constexpr UINT kTypeListId = 1, kPreviewId = 666;
constexpr COLORREF kPreviewBackground = RGB(255, 255, 192);

// The table the listing thread asks, published by the view.
CKFilterView* g_filterView = nullptr;

// Gives the label of a format line, its extension in capitals without the dot: ".jpg" becomes
// "JPG". An unknown code gives an empty string, so the line is still added and line numbers keep
// matching entry numbers.
std::string lineText(int code)
{
    MediaFormatRecord r{};
    if (!MediaGetFormatRecord(code, &r)) return {};
    // The terminator is forced into the last byte, so the string built below ends inside the array
    // even if the record filled it completely.
    r.ext[sizeof r.ext - 1] = 0;
    std::string text = r.ext[0] == '.' ? r.ext + 1 : r.ext;
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The full format name, which is also the key its check is stored under; empty when the code has
// no record, and the caller must then skip it.
std::string formatName(int code)
{
    MediaFormatRecord r{};
    if (!MediaGetFormatRecord(code, &r)) return {};
    r.name[sizeof r.name - 1] = 0;
    return r.name;
}

// The command is posted, not sent, so the mouse handler that calls this finishes before the pane
// switches. Without a main window the command is dropped.
void postToMain(UINT id)
{
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) ::PostMessageA(main->m_hWnd, WM_COMMAND, id, 0);
}

// The pane's menu: the preview or the type list, whichever is not shown,
// is the default.
void trackFilterMenu(HWND from, POINT screen)
{
    TrackContextMenu(IDR_MENU_FILTER, TopLevelOf(from), screen, Settings().filterImageWnd ? 42095 : 42096);
}

// Shift+F10 and a posted context-menu message open the menu at the window's
// corner; true when the message was one of them.
bool keyboardFilterMenu(HWND window, const MSG* msg)
{
    // F10 normally arrives as WM_SYSKEYDOWN, so both key messages are tested. The high bit of
    // GetKeyState tells that Shift is down.
    const bool shiftF10 = (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && msg->wParam == VK_F10 &&
                          (::GetKeyState(VK_SHIFT) & 0x8000);
    if (!shiftF10 && msg->message != WM_CONTEXTMENU) return false;
    trackFilterMenu(window, KeyboardMenuPoint(window));
    return true;
}

} // namespace

// The id range 42019 to 42022 is not in the order of the groups, hence a switch and no arithmetic.
// The 0 for other ids is what OnGroup tests to leave early.
uint8_t FilterGroupOfCommand(UINT id)
{
    switch (id) {
    case 42020: return kGroupBitmap;
    case 42022: return kGroupVector;
    case 42019: return kGroupMotion;
    case 42021: return kGroupSound;
    default: return 0;
    }
}

// ---- the type list ----------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFilterCheckListBox, CCheckListBox)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_PAINT()
END_MESSAGE_MAP()

void CFilterCheckListBox::addLines()
{
    // Lines are rebuilt from the entries in table order, so line i stands for entry i. The other
    // methods index both with the same number and depend on this.
    ResetContent();
    for (int i = 0; i < m_count; ++i) {
        const int line = AddString(lineText(m_entries[i].code).c_str());
        SetCheck(line, m_entries[i].checked ? 1 : 0);
        Enable(line, m_editable);
    }
}

// Takes a copy of at most kFilterMax entries; a negative count becomes 0. The all-files mode is
// switched off here, so a caller that wants it must call SetAllFilesMode afterwards, as OnCreate
// does.
void CFilterCheckListBox::SetEntries(const FilterEntry* table, int count, BOOL editable)
{
    m_count = std::clamp(count, 0, kFilterMax);
    m_editable = editable ? 1 : 0;
    std::copy(table, table + m_count, m_entries);
    m_allShown = FALSE;
    addLines();
}

// Swaps between the format lines and one fixed line for all files. The entries are not touched, so
// leaving the mode brings the earlier checks back through addLines. Checks changed in the boxes
// must be synced before entering it, since the lines are deleted.
void CFilterCheckListBox::SetAllFilesMode(BOOL mode)
{
    // Reduced to TRUE or FALSE first, so that a setting of, say, 5 compares equal to a stored TRUE
    // and does not rebuild the lines.
    mode = mode ? TRUE : FALSE;
    if (mode == m_allShown) return;
    m_allShown = mode;
    if (!mode) {
        addLines();
        return;
    }
    ResetContent();
    CString text;
    if (!text.LoadString(IDS_FILTER_ALL_FILES)) text = "All files";
    const int line = AddString(text);
    SetCheck(line, 1);
    // The single line belongs to no entry, so it is disabled and its check cannot be changed.
    Enable(line, FALSE);
}

const FilterEntry* CFilterCheckListBox::SyncFromBox()
{
    if (!m_allShown)
        for (int i = 0; i < m_count && i < GetCount(); ++i) m_entries[i].checked = GetCheck(i) == 1 ? 1 : 0;
    return m_entries;
}

// Checks are matched by position, not by code, so the table must have the same order as the
// entries. Entries beyond the shorter of the two keep their checks.
void CFilterCheckListBox::TakeChecks(const FilterEntry* table, int count)
{
    for (int i = 0; i < m_count && i < count; ++i) m_entries[i].checked = table[i].checked;
    ApplyChecks();
}

void CFilterCheckListBox::ApplyChecks()
{
    if (m_allShown) return;
    for (int i = 0; i < m_count && i < GetCount(); ++i) SetCheck(i, m_entries[i].checked ? 1 : 0);
}

// The entries are written first and the boxes follow, so the change also holds while the all-files
// line shows and ApplyChecks does nothing.
void CFilterCheckListBox::SetAll(BOOL state)
{
    for (int i = 0; i < m_count; ++i) m_entries[i].checked = state ? 1 : 0;
    ApplyChecks();
}

void CFilterCheckListBox::SetGroup(uint8_t group, BOOL state)
{
    for (int i = 0; i < m_count; ++i)
        if (m_entries[i].group == group) m_entries[i].checked = state ? 1 : 0;
    ApplyChecks();
}

// With checks 1, 0, 1 in a group the second entry ends the loop with 0; with 1, 1, 1 the result is
// 1. A group without entries gives 0, which is what the any flag is for.
int CFilterCheckListBox::GroupState(uint8_t group) const
{
    bool any = false;
    for (int i = 0; i < m_count; ++i)
        if (m_entries[i].group == group) {
            if (m_entries[i].checked != 1) return 0;
            any = true;
        }
    return any ? 1 : 0;
}

// The base still gets the click, and since the switch is only posted, it happens after the base
// has dealt with the press.
void CFilterCheckListBox::OnLButtonDown(UINT flags, CPoint point)
{
    // In the pane a click switches to the preview (the lines are not for checking there).
    if (!m_editable) postToMain(Settings().filterImageWnd ? 42096 : 42095);
    CCheckListBox::OnLButtonDown(flags, point);
}

BOOL CFilterCheckListBox::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) InvalidateFocusMark(m_hWnd);
    return CCheckListBox::OnWndMsg(message, wParam, lParam, pResult);
}

// Besides answering the base, this remembers the square in a mutable member, because the method is
// const and the double click needs the position for its hit test.
CRect CFilterCheckListBox::OnGetCheckPosition(CRect rectItem) const
{
    m_checkBox = CCheckListBox::OnGetCheckPosition(rectItem);
    return m_checkBox;
}

void CFilterCheckListBox::OnLButtonDblClk(UINT, CPoint point)
{
    if (m_editable) {
        // The press before the double click has already changed a box under
        // the pointer; a second change there would undo it.
        const LRESULT hit = SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
        // OnGetCheckPosition is called only to set m_checkBox to the square of the line under the
        // pointer; otherwise it could still hold that of another line. A nonzero high word in hit
        // means the point lies outside the list.
        CRect item;
        if (!HIWORD(hit) && SendMessage(LB_GETITEMRECT, LOWORD(hit), reinterpret_cast<LPARAM>(&item)) != LB_ERR)
            OnGetCheckPosition(item);
        // On the square the double click ends here. Beside it, on the text, the selected line's
        // check is flipped.
        if (m_checkBox.PtInRect(point)) return;
        const int line = GetCurSel();
        if (line >= 0) SetCheck(line, GetCheck(line) == 1 ? 0 : 1);
    }
    Default();
}

void CFilterCheckListBox::OnPaint()
{
    // The list paints itself first. The message to the parent is posted, so the parent handles it
    // after this paint is over.
    Default();
    // The dialog's group marks follow the lines' checks.
    if (m_editable)
        if (HWND parent = ::GetParent(m_hWnd)) ::PostMessageA(parent, kMsgFilterLinesPainted, 0, 0);
}

// ---- the preview ------------------------------------------------------------------------------------------

CFilterImageWnd::~CFilterImageWnd()
{
    // The window owns one image at a time: Follow frees the old one before loading the next, and
    // the last one is freed here.
    KBLDeleteImage(m_image);
}

// Compares the current file with the one shown and loads a new picture only when the path differs,
// so most timer ticks cost little. With no current file the last picture stays.
void CFilterImageWnd::Follow()
{
    std::string path;
    {
        // The path is copied under the lock and the lock ends with this block, so the slow loading
        // below does not hold up other users of the thumbnails.
        std::lock_guard lock(ThumbSection());
        auto* node = static_cast<ThumbNode*>(Shared().current.load());
        if (!node) return;
        path = node->path;
    }
    // Upper and lower case count as the same, so a path differing only in case does not cause a
    // reload.
    if (::strcasecmp(path.c_str(), m_path.c_str()) == 0) return;
    m_path = path;
    KBLDeleteImage(m_image);
    m_image = 0;
    CRect r;
    GetClientRect(&r);
    if (!m_path.empty() && r.Width() > 0 && r.Height() > 0) {
        m_image = KBLLoadImagePreviewOffset(nullptr, m_path.c_str(), -1, r.Width(), r.Height(), nullptr);
        // Not a picture: a drawing is played into the pane's size.
        if (m_image <= 0) m_image = MediaDrawVectorImage(m_path.c_str(), r.Width(), r.Height());
    }
    Invalidate(FALSE);
}

// Draws the picture centred with at least a pixel of margin and fills only the area around it,
// which avoids flicker. In a 200 by 100 client the limit is 198 by 98; if the fitted size is 98 by
// 98, x is 51 and y is 1.
void CFilterImageWnd::paint(HDC dc)
{
    CRect client;
    GetClientRect(&client);
    if (!m_image) {
        FillSolid(dc, client, kPreviewBackground);
        return;
    }
    int w = std::max(client.Width() - 2, 1), h = std::max(client.Height() - 2, 1);
    KBLNewSizeCalculateProp(KBLWidth(m_image), KBLHeight(m_image), &w, &h);
    const int x = (client.Width() - w) / 2, y = (client.Height() - h) / 2;
    // The bands reach one pixel under the picture and one past the client edge. For that 98 by 98
    // picture the left band covers columns 0 to 51, and the picture, drawn afterwards, takes
    // column 51 back.
    const RECT bands[4] = {{0, 0, client.right + 1, y + 1},
                           {0, y + h, client.right + 1, client.bottom + 1},
                           {0, y, x + 1, y + h + 1},
                           {x + w, y, client.right + 1, y + h + 1}};
    for (const RECT& b : bands) FillSolid(dc, b, kPreviewBackground);
    KBLSet256PaletteToDC(dc, 0);
    const RECT fitted{x, y, x + w, y + h};
    KBLStretchBlt(dc, fitted, m_image, fitted, 2, SRCCOPY, 1);
}

BOOL CFilterImageWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    switch (message) {
    // The window handle serves as timer id, and WM_TIMER checks for it, so a timer with another id
    // goes on to the base.
    case WM_CREATE: SetTimer(reinterpret_cast<UINT_PTR>(m_hWnd), 1000); break;
    case WM_DESTROY: KillTimer(reinterpret_cast<UINT_PTR>(m_hWnd)); break;
    case WM_TIMER:
        if (wParam == reinterpret_cast<WPARAM>(m_hWnd)) {
            Follow();
            return TRUE;
        }
        break;
    // Reported as erased, since paint covers the whole client area itself.
    case WM_ERASEBKGND: *pResult = 1; return TRUE;
    case WM_SIZE:
        // The picture is centred in the whole pane: all of it is drawn again,
        // not only the part a wider splitter uncovered.
        Invalidate(FALSE);
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        paint(dc);
        ::EndPaint(m_hWnd, &ps);
        return TRUE;
    }
    // Picks the command for the other display: 42096 while the preview shows, else 42095.
    case WM_LBUTTONDOWN: postToMain(42095 + (Settings().filterImageWnd ? 1 : 0)); break;
    // The casts to short keep the sign: on a screen left of the main one x can be -100, which
    // arrives in the word as 65436.
    case WM_CONTEXTMENU: trackFilterMenu(m_hWnd, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))}); return TRUE;
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- the view -----------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CKFilterView, CView)

BEGIN_MESSAGE_MAP(CKFilterView, CView)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
ON_COMMAND(42017, OnChosenTypes)
ON_COMMAND(42018, OnAllFiles)
ON_COMMAND_RANGE(42019, 42022, OnGroup)
ON_COMMAND(42095, OnShowPreview)
ON_COMMAND(42096, OnShowTypes)
ON_COMMAND(42132, OnShowFolders)
ON_COMMAND(ID_FILTER_DIALOG, OnFilterDialog)
ON_UPDATE_COMMAND_UI(42017, OnUpdateChosenTypes)
ON_UPDATE_COMMAND_UI(42018, OnUpdateAllFiles)
ON_UPDATE_COMMAND_UI_RANGE(42019, 42022, OnUpdateGroup)
ON_UPDATE_COMMAND_UI(42095, OnUpdateShowPreview)
ON_UPDATE_COMMAND_UI(42096, OnUpdateShowTypes)
ON_UPDATE_COMMAND_UI(42132, OnUpdateShowFolders)
END_MESSAGE_MAP()

CKFilterView::CKFilterView() = default;

CKFilterView::~CKFilterView()
{
    // Cleared only if it still points here, so the end of an older view does not remove a newer
    // one. OnDestroy does the same earlier, when the window goes but the object may still exist.
    if (g_filterView == this) g_filterView = nullptr;
}

BOOL CKFilterView::IsTypeEnabled(int code)
{
    return FileTypeListed(code);
}

CKFilterView* CKFilterView::Current()
{
    return g_filterView;
}

// Hands over the entries, not the boxes, so a changed box has to be synced before this runs.
void CKFilterView::publish()
{
    PublishFileFilter(m_list.Entries(), m_list.Count());
}

void CKFilterView::relist()
{
    publish();
    if (CKMExplorerDoc* doc = TheDocument()) doc->ListAgain();
}

void CKFilterView::OnDraw(HDC) {}

// The shown child fills the pane, so erasing underneath it would only flicker.
BOOL CKFilterView::OnEraseBkgnd(HDC)
{
    return TRUE;
}

BOOL CKFilterView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) InvalidateFocusMark(m_hWnd);
    return CView::OnWndMsg(message, wParam, lParam, pResult);
}

int CKFilterView::OnCreate(LPCREATESTRUCTA cs)
{
    if (CView::OnCreate(cs) == -1) return -1;
    CRect r;
    GetClientRect(&r);
    r.right += 100;
    r.bottom += 100;
    if (!m_list.Create(0x50200371, r, this, kTypeListId)) return -1;
    g_filterView = this;
    m_list.SetCheckStyle(BS_AUTOCHECKBOX);
    m_list.SendMessage(LB_SETCOLUMNWIDTH, 45);
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);

    // Formats that report group 0 are skipped and the rest packed together, so count can be
    // smaller than n, and entry numbers are not enumeration numbers.
    FilterEntry table[kFilterMax] = {};
    const int n = std::min(MediaCountImportFormats(15), kFilterMax);
    const bool server = State().serverMode;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        MediaFormatRecord record{};
        const int group = MediaEnumImportFormat(15, i, &record);
        if (!group) continue;
        record.name[sizeof record.name - 1] = 0;
        FilterEntry& e = table[count++];
        e.code = record.code;
        e.group = uint8_t(group);
        // In server mode each format starts checked and the stored values are not read; OnDestroy
        // for its part does not write them then, which keeps the stored choice intact.
        e.checked = server ? 1 : uint8_t(kgs::LoadAppRegInt(kFiltersSection, record.name, 1, 0, 0) & 0xFF);
    }
    // The order counts: SetEntries resets the all-files mode, the setting is applied after it, and
    // the finished entries are published last.
    m_list.SetEntries(table, count, FALSE);
    m_list.SetAllFilesMode(Settings().filterAllFiles);
    publish();

    m_preview.CreateEx(0, AfxWndClassName(), "FilterImageWnd", WS_CHILD | WS_VISIBLE, r, this, kPreviewId);
    return 0;
}

// Gives the whole client area to the child chosen by the setting and size 0 to the other. The
// handles are tested because a size message can come before the children exist.
void CKFilterView::relayout()
{
    CRect r;
    GetClientRect(&r);
    const bool preview = Settings().filterImageWnd != 0;
    if (m_list.m_hWnd) {
        m_list.MoveWindow(0, 0, preview ? 0 : r.Width(), preview ? 0 : r.Height());
        // Columns are 45 pixels wide, as set in OnCreate. A pane of 45 pixels or less loses the
        // multicolumn style, and one of 46 or more has it.
        const LONG style = ::GetWindowLongA(m_list.m_hWnd, GWL_STYLE);
        ::SetWindowLongA(m_list.m_hWnd, GWL_STYLE,
                         r.Width() < 46 ? style & ~LONG(LBS_MULTICOLUMN) : style | LONG(LBS_MULTICOLUMN));
    }
    if (m_preview.m_hWnd) m_preview.MoveWindow(0, 0, preview ? r.Width() : 0, preview ? r.Height() : 0);
}

void CKFilterView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    relayout();
}

void CKFilterView::OnDestroy()
{
    CView::OnDestroy();
    if (g_filterView == this) g_filterView = nullptr;
    if (State().serverMode) return;
    for (int i = 0; i < m_list.Count(); ++i) {
        const FilterEntry& e = m_list.Entries()[i];
        const std::string name = formatName(e.code);
        if (!name.empty()) kgs::SaveAppRegInt(kFiltersSection, name.c_str(), e.checked ? 1 : 0);
    }
}

// Sees keys and menu messages before the pane's windows do. Enter, Space and Escape only post a
// command and then still go on to the base, while menu messages end here.
BOOL CKFilterView::PreTranslateMessage(MSG* msg)
{
    if (msg->hwnd == m_list.m_hWnd || msg->hwnd == m_preview.m_hWnd || msg->hwnd == m_hWnd) {
        // A menu message with a real position opens the menu there. It must be caught before
        // keyboardFilterMenu, which takes any WM_CONTEXTMENU and puts the menu at the corner; an
        // lParam of -1 means the keyboard.
        if (msg->message == WM_CONTEXTMENU && msg->hwnd == m_list.m_hWnd && msg->lParam != LPARAM(-1)) {
            trackFilterMenu(m_list.m_hWnd, POINT{short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))});
            return TRUE;
        }
        const HWND shown = Settings().filterImageWnd ? m_preview.m_hWnd : m_list.m_hWnd;
        if (keyboardFilterMenu(shown, msg)) return TRUE;
        if (msg->message == WM_KEYDOWN) {
            if (msg->wParam == VK_RETURN || msg->wParam == VK_SPACE) PostMessage(WM_COMMAND, ID_FILTER_DIALOG);
            if (msg->wParam == VK_ESCAPE && !State().serverMode) postToMain(ID_ESCAPE);
        }
    }
    return CView::PreTranslateMessage(msg);
}

void CKFilterView::OnChosenTypes()
{
    if (!Settings().filterAllFiles) return;
    Settings().filterAllFiles = 0;
    m_list.SetAllFilesMode(FALSE);
    relist();
}

void CKFilterView::OnAllFiles()
{
    if (Settings().filterAllFiles) return;
    // The boxes are read now because SetAllFilesMode deletes the format lines next.
    m_list.SyncFromBox();
    Settings().filterAllFiles = 1;
    m_list.SetAllFilesMode(TRUE);
    relist();
}

// Switches a whole group: one with checks 1, 0, 1 becomes fully checked, and only a fully checked
// one is cleared. Nothing happens while all files are listed.
void CKFilterView::OnGroup(UINT id)
{
    const uint8_t group = FilterGroupOfCommand(id);
    if (!group || Settings().filterAllFiles) return;
    m_list.SyncFromBox();
    m_list.SetGroup(group, m_list.GroupState(group) ? FALSE : TRUE);
    relist();
}

void CKFilterView::OnShowPreview()
{
    if (Settings().filterImageWnd) return;
    Settings().filterImageWnd = 1;
    CRect r;
    GetClientRect(&r);
    // The size has not changed; posting it again makes OnSize call relayout, which reads the new
    // setting.
    PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.Width(), r.Height()));
}

void CKFilterView::OnShowTypes()
{
    if (!Settings().filterImageWnd) return;
    Settings().filterImageWnd = 0;
    CRect r;
    GetClientRect(&r);
    PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.Width(), r.Height()));
}

void CKFilterView::OnShowFolders()
{
    Settings().showFolder = Settings().showFolder ? 0 : 1;
    relist();
}

// The dialog works on a copy of the entries, so leaving it other than by OK keeps the list's
// checks. In server mode the document's steered window, if there is one, becomes the owner.
void CKFilterView::OnFilterDialog()
{
    std::vector<FilterEntry> table(m_list.SyncFromBox(), m_list.SyncFromBox() + m_list.Count());
    CWnd* owner = this;
    if (State().serverMode)
        if (CWnd* steered = TheDocument() ? TheDocument()->SteeredWindow() : nullptr) owner = steered;
    CKFilterDlg dlg(owner, table.data(), int(table.size()));
    if (dlg.DoModal() != IDOK) return;
    // The checks are taken first, so that if the next line leaves the all-files mode, the rebuilt
    // lines already show them. The setting is read after the dialog has closed.
    m_list.TakeChecks(table.data(), int(table.size()));
    m_list.SetAllFilesMode(Settings().filterAllFiles);
    relist();
}

void CKFilterView::OnUpdateChosenTypes(CCmdUI* ui)
{
    ui->SetRadio(!Settings().filterAllFiles);
}

void CKFilterView::OnUpdateAllFiles(CCmdUI* ui)
{
    ui->SetRadio(Settings().filterAllFiles != 0);
}

void CKFilterView::OnUpdateGroup(CCmdUI* ui)
{
    ui->Enable(!Settings().filterAllFiles);
    ui->SetCheck(m_list.GroupState(FilterGroupOfCommand(ui->m_nID)));
}

void CKFilterView::OnUpdateShowPreview(CCmdUI* ui)
{
    ui->SetRadio(Settings().filterImageWnd != 0);
}

void CKFilterView::OnUpdateShowTypes(CCmdUI* ui)
{
    ui->SetRadio(!Settings().filterImageWnd);
}

void CKFilterView::OnUpdateShowFolders(CCmdUI* ui)
{
    ui->SetCheck(Settings().showFolder != 0);
}

} // namespace kme
