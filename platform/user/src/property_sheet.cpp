// Property sheets: a dialog with a tab control, OK, Cancel, Apply and Help,
// whose pages are child dialogs created when first shown. The PSN_
// notifications go only to pages that were created: PSN_SETACTIVE and
// PSN_KILLACTIVE as pages change, PSN_APPLY to every created page on OK or
// Apply, PSN_QUERYCANCEL and PSN_RESET on Cancel. Modal (a nested loop) or
// modeless (PSH_MODELESS, also as a child of another window).
#include "dialog_internal.h"
#include "user_state.h"

#include "win/commctrl.h"
#include "win/errors.h"
#include "win/gdi.h"
#include "win/resource.h"
#include "win/thread.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>

// The object behind an HPROPSHEETPAGE. CreatePropertySheetPageA allocates it and
// DestroyPropertySheetPage deletes it; a sheet holds only pointers to it.
struct KvPropSheetPage {
    std::vector<BYTE> raw; // the caller's PROPSHEETPAGEA, dwSize bytes: WM_INITDIALOG gets a pointer to it
    HWND hwnd = nullptr;
    // Set on the first attempt, whether or not it succeeds: created with a null hwnd means the
    // page could not be made and is not tried again.
    bool created = false;
    PROPSHEETPAGEA* psp() { return reinterpret_cast<PROPSHEETPAGEA*>(raw.data()); }
};

namespace kvuser {

namespace {

// Each page handle between its creation and its destruction. Callers look a handle up here before
// following it, because the lookup compares only the pointer and never reads through it.
std::set<HPROPSHEETPAGE>& livePages()
{
    static std::set<HPROPSHEETPAGE> s;
    return s;
}

// The state of one open sheet. PropertySheetA allocates it and passes it to sheetInit as the
// dialog's creation parameter. A modal sheet's state is deleted by PropertySheetA after its loop,
// a modeless one's by sheetDestroy.
struct Sheet {
    DWORD flags = 0;
    HWND parent = nullptr;
    HINSTANCE inst = nullptr;
    std::string caption;
    PFNPROPSHEETCALLBACK callback = nullptr;
    // In tab order: an index here is also the index of the tab, so inserting or removing a page
    // must change both.
    std::vector<HPROPSHEETPAGE> pages;
    int start = 0;
    // Index of the page being shown, -1 while there is none.
    int cur = -1;
    HWND hwnd = nullptr;
    HWND tab = nullptr;
    // Windows of the pages that reported PSM_CHANGED. As a set it counts a page once however often
    // it reports; Apply is enabled while it is not empty.
    std::set<HWND> changed;
    // Stays true after the first successful apply, so that a later Cancel still reports that
    // something was saved.
    bool applied = false;
    bool closed = false;
    // Non-zero once a page asked for a restart or reboot; it then replaces the plain 1 as the
    // sheet's result.
    INT_PTR restart = 0;
    // Where pages are placed, in the sheet's client coordinates. sheetInit must fill it before the
    // first page is created.
    RECT display{};
};

// Never destroyed: a modeless sheet still open when the process ends stays
// reachable rather than outliving its table in the exit's static teardown.
std::map<HWND, Sheet*>& sheets()
{
    static auto* m = new std::map<HWND, Sheet*>;
    return *m;
}

// Null before sheetInit has registered the window and after sheetDestroy has removed it, so
// message handlers have to allow for null.
Sheet* sheetOf(HWND h)
{
    auto it = sheets().find(h);
    return it == sheets().end() ? nullptr : it->second;
}

// Takes the Win32 convention of a pointer that is either a string or a resource id in its low
// word. Null gives an empty string, and so does a string resource that fails to load.
std::string textOrResource(HINSTANCE inst, LPCSTR p)
{
    if (!p) return {};
    if (!IS_INTRESOURCE(p)) return p;
    char buf[512];
    int n = LoadStringA(inst, static_cast<UINT>(reinterpret_cast<UINT_PTR>(p)), buf, sizeof buf);
    return std::string(buf, static_cast<size_t>(std::max(0, n)));
}

// Reads the template afresh on each call, from the caller's memory or from the module's resources,
// so the result is a copy that createPage can restyle. Empty when it cannot be read.
std::optional<readers::DialogTemplate> pageTemplate(HPROPSHEETPAGE page)
{
    PROPSHEETPAGEA* p = page->psp();
    if (p->dwFlags & PSP_DLGINDIRECT) return templateFromMemory(p->pResource);
    return templateFromResource(p->hInstance, p->pszTemplate);
}

// Sends synchronously, so the PSHNOTIFY may live on the stack. A page without a live window yields
// 0, which callers take as agreement, so a page that was never created cannot block a change or a
// close.
LRESULT notifyPage(Sheet& s, HWND page, UINT code, LPARAM lParam = 0)
{
    if (!page || !IsWindow(page)) return 0;
    PSHNOTIFY n{};
    n.hdr.hwndFrom = s.hwnd;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    return SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

HWND pageWindow(Sheet& s, int i)
{
    if (i < 0 || static_cast<size_t>(i) >= s.pages.size()) return nullptr;
    return s.pages[static_cast<size_t>(i)]->hwnd;
}

// The index must be in range; showPage checks it. Calling it again for an existing page does
// nothing and returns true.
bool createPage(Sheet& s, int i)
{
    HPROPSHEETPAGE page = s.pages[static_cast<size_t>(i)];
    if (page->created) return page->hwnd != nullptr;
    // Set before the callback and the window creation, which run the page's own code: a nested
    // call for the same page then returns false instead of creating a second window.
    page->created = true;
    PROPSHEETPAGEA* p = page->psp();
    if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback && !p->pfnCallback(nullptr, PSPCB_CREATE, p)) return false;
    auto t = pageTemplate(page);
    if (!t) return false;
    // Page templates are often written as popups with a caption. The frame styles go so that the
    // page sits inside the sheet as a plain child, and WS_VISIBLE goes so that it stays hidden
    // until showPage has its consent.
    t->style =
        (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE | WS_DISABLED)) |
        WS_CHILD | DS_CONTROL;
    // Lets Tab navigation in the sheet descend into the page's controls.
    t->exStyle |= WS_EX_CONTROLPARENT;
    // The creation parameter is the page's own copy of its record, not the structure the caller
    // passed in.
    HWND h = createFromTemplate(p->hInstance, *t, s.hwnd, p->pfnDlgProc, reinterpret_cast<LPARAM>(p), false);
    page->hwnd = h;
    if (!h) return false;
    // On top of its siblings, since the page and the tab control are both children of the sheet
    // and occupy the same area.
    SetWindowPos(h, HWND_TOP, s.display.left, s.display.top, s.display.right - s.display.left,
                 s.display.bottom - s.display.top, SWP_NOACTIVATE);
    return true;
}

// Shows page i: created first if need be, PSN_SETACTIVE (non-zero: refused).
bool showPage(Sheet& s, int i)
{
    if (i < 0 || static_cast<size_t>(i) >= s.pages.size()) return false;
    if (!createPage(s, i)) return false;
    HWND h = pageWindow(s, i);
    // Asked while the page is still hidden. On refusal s.cur and the tab selection are untouched,
    // so the caller can go back to the old page.
    if (notifyPage(s, h, PSN_SETACTIVE) != 0) return false;
    s.cur = i;
    // TCM_SETCURSEL sends no TCN_SELCHANGING or TCN_SELCHANGE, so this does not come back through
    // sheetTabNotify.
    SendMessageA(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(i), 0);
    ShowWindow(h, SW_SHOW);
    HWND first = GetNextDlgTabItem(h, nullptr, FALSE);
    if (first && IsWindowVisible(s.hwnd)) dialogSetFocus(s.hwnd, first);
    return true;
}

// Leaves the current page: PSN_KILLACTIVE may keep it.
bool leavePage(Sheet& s)
{
    HWND h = pageWindow(s, s.cur);
    if (!h) return true;
    if (notifyPage(s, h, PSN_KILLACTIVE) != 0) return false;
    ShowWindow(h, SW_HIDE);
    return true;
}

// Changes page from code or keyboard, where the tab control sends no notifications of its own.
// Returns true only if page i ends up current; asking for the current page succeeds without
// notifying it.
bool setPage(Sheet& s, int i)
{
    if (i == s.cur) return true;
    if (i < 0 || static_cast<size_t>(i) >= s.pages.size()) return false;
    if (!leavePage(s)) {
        // Puts the selection back on the page that refused to go.
        SendMessageA(s.tab, TCM_SETCURSEL, static_cast<WPARAM>(s.cur), 0);
        return false;
    }
    int old = s.cur;
    if (!showPage(s, i)) {
        // The old page has already been left and hidden, so it is shown again and receives another
        // PSN_SETACTIVE.
        if (old >= 0) showPage(s, old);
        return false;
    }
    return true;
}

// ---- the keyboard's page changes ----

// The sheet a window belongs to: the sheet itself or one of its descendants.
Sheet* sheetAround(HWND h)
{
    // Starts at the window itself and stops at the first match, so with one sheet inside another
    // the innermost gets the key.
    for (; h; h = GetParent(h))
        if (Sheet* s = sheetOf(h)) return s;
    return nullptr;
}

// Ctrl+Tab and Ctrl+PgDn go to the next page, Ctrl+Shift+Tab and Ctrl+PgUp to
// the previous one, round the ends; Left and Right on the focused tabs go
// to the neighbouring page and leave the focus on the tabs. The page being
// left may refuse, as with the mouse.
bool sheetKey(const MSG& m)
{
    if (m.message != WM_KEYDOWN) return false;
    Sheet* s = sheetAround(m.hwnd);
    if (!s || s->pages.empty() || s->closed) return false;
    const int n = static_cast<int>(s->pages.size());
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0, shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (ctrl && (m.wParam == VK_TAB || m.wParam == VK_NEXT || m.wParam == VK_PRIOR)) {
        const int step = m.wParam == VK_PRIOR || (m.wParam == VK_TAB && shift) ? -1 : 1;
        // Adding n before the second remainder keeps the index positive. With 3 pages, forward
        // from 2 gives 3 % 3 = 0, and back from 0 gives (-1 + 3) % 3 = 2. With no current page it
        // counts from page 0.
        setPage(*s, ((std::max(s->cur, 0) + step) % n + n) % n);
        // The key is consumed even if the page refused to be left; otherwise the dialog manager
        // would go on to treat it as ordinary navigation.
        return true;
    }
    if (!ctrl && m.hwnd == s->tab && (m.wParam == VK_LEFT || m.wParam == VK_RIGHT)) {
        const int next = s->cur + (m.wParam == VK_LEFT ? -1 : 1);
        // Unlike the Ctrl keys, the arrows stop at the first and last tab.
        if (next >= 0 && next < n) setPage(*s, next);
        // showPage may have moved the focus to the new page's first control; the next arrow key
        // needs it on the tabs again.
        dialogSetFocus(s->hwnd, s->tab);
        return true;
    }
    return false;
}

// The keys reach the sheet through the dialog manager's message filter,
// modal and modeless alike (PSM_ISDIALOGMESSAGE), before the page's own
// Tab and arrow handling.
HHOOK& keyHook()
{
    static HHOOK h = nullptr;
    return h;
}

// Returning 1 tells the dialog manager that the message is dealt with. Other filter codes, such as
// those of menus, and keys the sheet does not use go on to the next hook.
LRESULT CALLBACK sheetKeyFilter(int code, WPARAM wp, LPARAM lp)
{
    auto* m = reinterpret_cast<MSG*>(lp);
    if (code == MSGF_DIALOGBOX && m && sheetKey(*m)) return 1;
    return CallNextHookEx(keyHook(), code, wp, lp);
}

// One hook serves all open sheets, so only the first one installs it.
void watchKeys()
{
    if (!keyHook()) keyHook() = SetWindowsHookExA(WH_MSGFILTER, sheetKeyFilter, nullptr, GetCurrentThreadId());
}

// The closing sheet must already be out of sheets(), or the map is not empty and the hook stays.
void unwatchKeysIfLast()
{
    if (sheets().empty() && keyHook()) {
        UnhookWindowsHookEx(keyHook());
        keyHook() = nullptr;
    }
}

void updateApply(Sheet& s)
{
    // A sheet opened with PSH_NOAPPLYNOW has no such button.
    if (HWND apply = GetDlgItem(s.hwnd, KV_PSH_APPLY_ID)) EnableWindow(apply, !s.changed.empty());
}

// OK (close) or Apply: PSN_KILLACTIVE to the current page, then PSN_APPLY to every created one.
bool apply(Sheet& s, bool close)
{
    HWND cur = pageWindow(s, s.cur);
    if (cur && notifyPage(s, cur, PSN_KILLACTIVE) != 0) return false;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        HWND h = s.pages[i]->hwnd;
        if (!h) continue;
        // lParam tells the page whether the sheet is about to close (OK) or stays open (Apply).
        LRESULT r = notifyPage(s, h, PSN_APPLY, close ? TRUE : FALSE);
        // The first refusal ends the round: pages before it have already applied, those after it
        // are not asked, and the changed set is kept. Only PSNRET_INVALID also brings the refusing
        // page to the front.
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            if (r == PSNRET_INVALID) setPage(s, static_cast<int>(i));
            return false;
        }
    }
    s.applied = true;
    s.changed.clear();
    updateApply(s);
    return true;
}

// Ends the loop of a modal sheet. A modeless one is only marked closed: its window remains until
// the owner sees PSM_GETCURRENTPAGEHWND return null and destroys it.
void finish(Sheet& s, INT_PTR result)
{
    s.closed = true;
    if (dialogInfo(s.hwnd) && !(s.flags & PSH_MODELESS)) EndDialog(s.hwnd, result);
}

void cancel(Sheet& s)
{
    HWND cur = pageWindow(s, s.cur);
    // Only the current page can veto the cancel; afterwards each page with a window gets
    // PSN_RESET.
    if (cur && notifyPage(s, cur, PSN_QUERYCANCEL) != 0) return;
    for (auto* p : s.pages)
        if (p->hwnd) notifyPage(s, p->hwnd, PSN_RESET);
    // Apply followed by Cancel returns 1, since changes were saved; Cancel alone returns 0.
    finish(s, s.applied ? 1 : 0);
}

// The common path for the real buttons (sheetCommand) and for PSM_PRESSBUTTON. OK closes the sheet
// only if the pages accepted the apply.
void pressButton(Sheet& s, int button)
{
    switch (button) {
    case PSBTN_OK:
        if (apply(s, true)) finish(s, s.restart ? s.restart : 1);
        break;
    case PSBTN_APPLYNOW: apply(s, false); break;
    case PSBTN_CANCEL: cancel(s); break;
    case PSBTN_HELP: notifyPage(s, pageWindow(s, s.cur), PSN_HELP); break;
    default: break;
    }
}

int indexOfPage(const Sheet& s, HPROPSHEETPAGE p)
{
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i] == p) return static_cast<int>(i);
    return -1;
}

int indexOfWindow(const Sheet& s, HWND h)
{
    for (size_t i = 0; i < s.pages.size(); ++i)
        if (s.pages[i]->hwnd == h) return static_cast<int>(i);
    return -1;
}

// Without PSP_USETITLE the label is the caption of the page's dialog template, and it is empty if
// that cannot be read. The page's window is not needed, so tabs exist before their pages do.
void addTab(Sheet& s, int at, HPROPSHEETPAGE page)
{
    PROPSHEETPAGEA* p = page->psp();
    std::string title;
    if (p->dwFlags & PSP_USETITLE) {
        title = textOrResource(p->hInstance, p->pszTitle);
    } else if (auto t = pageTemplate(page)) {
        title = t->title;
    }
    TCITEMA ti{};
    ti.mask = TCIF_TEXT;
    ti.pszText = title.data();
    SendMessageA(s.tab, TCM_INSERTITEMA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&ti));
}

// Registers the sheet first, because the handlers find it through sheetOf. The tabs and the
// display area follow, and a page is shown last, since createPage places it in that area.
INT_PTR sheetInit(HWND h, LPARAM lp)
{
    auto* s = reinterpret_cast<Sheet*>(lp);
    s->hwnd = h;
    sheets()[h] = s;
    watchKeys();
    s->tab = GetDlgItem(h, KV_PSH_TAB_ID);
    for (size_t i = 0; i < s->pages.size(); ++i) addTab(*s, static_cast<int>(i), s->pages[i]);
    RECT tr{};
    GetWindowRect(s->tab, &tr);
    POINT tl{tr.left, tr.top};
    ScreenToClient(h, &tl);
    // The tab control's rectangle moved to client coordinates with its size unchanged;
    // TCM_ADJUSTRECT with FALSE then shrinks it to the part inside the tabs and borders.
    RECT area{tl.x, tl.y, tl.x + (tr.right - tr.left), tl.y + (tr.bottom - tr.top)};
    SendMessageA(s->tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    s->display = area;
    updateApply(*s);
    // Start page 9 of 3 becomes 2, and a sheet without pages gets 0. If the chosen page cannot be
    // shown, the loop below tries them all from the first.
    int start = std::clamp(s->start, 0, std::max(0, static_cast<int>(s->pages.size()) - 1));
    if (!s->pages.empty() && !showPage(*s, start)) {
        for (size_t i = 0; i < s->pages.size(); ++i)
            if (showPage(*s, static_cast<int>(i))) break;
    }
    // Initialised: the start page is there.
    if (s->callback && (s->flags & PSH_USECALLBACK)) s->callback(h, PSCB_INITIALIZED, 0);
    return FALSE; // the focus went to the page
}

// A change of tab by the user comes in two steps: TCN_SELCHANGING asks the old page, then
// TCN_SELCHANGE shows the new one. Notifications from other controls are ignored.
INT_PTR sheetTabNotify(HWND h, LPARAM lp)
{
    Sheet* s = sheetOf(h);
    auto* nm = reinterpret_cast<NMHDR*>(lp);
    if (!s || !nm || nm->hwndFrom != s->tab) return FALSE;
    if (nm->code == TCN_SELCHANGING) {
        // The page may refuse to be left.
        bool ok = leavePage(*s);
        if (ok) {
            HWND curWnd = pageWindow(*s, s->cur);
            if (curWnd) ShowWindow(curWnd, SW_SHOW); // shown until the new page takes over
        }
        // TRUE in DWLP_MSGRESULT stops the tab control from changing. The return value only says
        // that the message was handled, as for the PSM_ replies below.
        SetWindowLongPtrA(h, DWLP_MSGRESULT, ok ? FALSE : TRUE);
        return TRUE;
    }
    if (nm->code == TCN_SELCHANGE) {
        // The control has already moved its selection, while s->cur still names the old page.
        int next = static_cast<int>(SendMessageA(s->tab, TCM_GETCURSEL, 0, 0));
        int old = s->cur;
        if (HWND ow = pageWindow(*s, old)) ShowWindow(ow, SW_HIDE);
        // If the new page refuses, showing the old one also moves the tab selection back.
        if (!showPage(*s, next) && old >= 0) showPage(*s, old);
        return TRUE;
    }
    return FALSE;
}

INT_PTR sheetCommand(HWND h, WPARAM wp)
{
    Sheet* s = sheetOf(h);
    if (!s) return FALSE;
    switch (LOWORD(wp)) {
    case IDOK: pressButton(*s, PSBTN_OK); return TRUE;
    case IDCANCEL: pressButton(*s, PSBTN_CANCEL); return TRUE;
    case KV_PSH_APPLY_ID: pressButton(*s, PSBTN_APPLYNOW); return TRUE;
    case IDHELP: pressButton(*s, PSBTN_HELP); return TRUE;
    default: return FALSE;
    }
}

INT_PTR sheetPageMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Sheet* s = sheetOf(h);
    switch (msg) {
    case PSM_SETCURSEL: {
        if (!s) return FALSE;
        // A page handle in lParam takes precedence over the index in wParam.
        int i = lp ? indexOfPage(*s, reinterpret_cast<HPROPSHEETPAGE>(lp)) : static_cast<int>(wp);
        SetWindowLongPtrA(h, DWLP_MSGRESULT, setPage(*s, i));
        return TRUE;
    }
    case PSM_SETCURSELID: {
        if (!s) return FALSE;
        // Compares the template field as a number: equal resource ids match, but a template named
        // by a string matches only through the same pointer.
        for (size_t i = 0; i < s->pages.size(); ++i)
            if (reinterpret_cast<LPARAM>(s->pages[i]->psp()->pszTemplate) == lp) {
                SetWindowLongPtrA(h, DWLP_MSGRESULT, setPage(*s, static_cast<int>(i)));
                return TRUE;
            }
        return TRUE;
    }
    case PSM_ADDPAGE:
    case PSM_INSERTPAGE: {
        auto page = reinterpret_cast<HPROPSHEETPAGE>(lp);
        // Only a live handle may join. From then on the sheet owns the page and destroys it along
        // with its own.
        if (!s || !livePages().count(page)) return TRUE;
        int at = msg == PSM_ADDPAGE ? static_cast<int>(s->pages.size())
                                    : std::clamp(static_cast<int>(wp), 0, static_cast<int>(s->pages.size()));
        s->pages.insert(s->pages.begin() + at, page);
        addTab(*s, at, page);
        // Keeps the same page current: inserting at 0 while page 1 is shown makes it page 2;
        // inserting at 2 leaves it at 1.
        if (s->cur >= at) ++s->cur;
        if (s->cur < 0) showPage(*s, at);
        SetWindowLongPtrA(h, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    case PSM_REMOVEPAGE: {
        if (!s) return TRUE;
        int i = lp ? indexOfPage(*s, reinterpret_cast<HPROPSHEETPAGE>(lp)) : static_cast<int>(wp);
        if (i < 0 || static_cast<size_t>(i) >= s->pages.size()) return TRUE;
        HPROPSHEETPAGE page = s->pages[static_cast<size_t>(i)];
        if (i == s->cur) {
            s->cur = -1;
            // The neighbour is chosen by the indices from before the removal. Removing page 0 of 3
            // shows page 1, which the decrement below turns into 0; removing page 2 shows page 1,
            // which stays 1.
            if (s->pages.size() > 1) showPage(*s, i == 0 ? 1 : i - 1);
        }
        if (page->hwnd) {
            // Otherwise the handle of a destroyed window would keep Apply enabled.
            s->changed.erase(page->hwnd);
            DestroyWindow(page->hwnd);
        }
        s->pages.erase(s->pages.begin() + i);
        SendMessageA(s->tab, TCM_DELETEITEM, static_cast<WPARAM>(i), 0);
        if (s->cur > i) --s->cur;
        SendMessageA(s->tab, TCM_SETCURSEL, static_cast<WPARAM>(std::max(0, s->cur)), 0);
        // Deletes the page object, so it comes after the page has left s->pages.
        DestroyPropertySheetPage(page);
        updateApply(*s);
        return TRUE;
    }
    default: return 0;
    }
}

INT_PTR sheetStateMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Sheet* s = sheetOf(h);
    switch (msg) {
    case PSM_CHANGED:
        if (s) {
            s->changed.insert(reinterpret_cast<HWND>(wp));
            updateApply(*s);
        }
        return TRUE;
    case PSM_UNCHANGED:
        if (s) {
            s->changed.erase(reinterpret_cast<HWND>(wp));
            updateApply(*s);
        }
        return TRUE;
    case PSM_CANCELTOCLOSE:
        if (HWND ok = GetDlgItem(h, IDOK)) EnableWindow(ok, FALSE);
        SetDlgItemTextA(h, IDCANCEL, "Close");
        return TRUE;
    case PSM_RESTARTWINDOWS:
        if (s) s->restart = ID_PSRESTARTWINDOWS;
        return TRUE;
    case PSM_REBOOTSYSTEM:
        if (s) s->restart = ID_PSREBOOTSYSTEM;
        return TRUE;
    case PSM_QUERYSIBLINGS: {
        // Stays 0, and is returned as such, when no page answers.
        if (!s) return TRUE;
        // Every created page, until one answers.
        LRESULT r = 0;
        for (auto* p : s->pages)
            if (p->hwnd && (r = SendMessageA(p->hwnd, PSM_QUERYSIBLINGS, wp, lp)) != 0) break;
        SetWindowLongPtrA(h, DWLP_MSGRESULT, r);
        return TRUE;
    }
    case PSM_APPLY:
        if (s) SetWindowLongPtrA(h, DWLP_MSGRESULT, apply(*s, false));
        return TRUE;
    case PSM_SETTITLEA: {
        if (!s) return TRUE;
        std::string t = textOrResource(s->inst, reinterpret_cast<LPCSTR>(lp));
        if (wp & PSH_PROPTITLE) t = "Properties for " + t;
        SetWindowTextA(h, t.c_str());
        return TRUE;
    }
    case PSM_PRESSBUTTON:
        if (s) pressButton(*s, static_cast<int>(wp));
        return TRUE;
    default: return 0;
    }
}

INT_PTR sheetQueryMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Sheet* s = sheetOf(h);
    switch (msg) {
    case PSM_GETTABCONTROL:
        SetWindowLongPtrA(h, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(s ? s->tab : nullptr));
        return TRUE;
    case PSM_GETCURRENTPAGEHWND:
        // Null once OK or Cancel has closed the sheet (what a modeless sheet's owner waits for).
        SetWindowLongPtrA(h, DWLP_MSGRESULT,
                          reinterpret_cast<LONG_PTR>(s && !s->closed ? pageWindow(*s, s->cur) : nullptr));
        return TRUE;
    case PSM_ISDIALOGMESSAGE: {
        auto* m = reinterpret_cast<MSG*>(lp);
        SetWindowLongPtrA(h, DWLP_MSGRESULT, m ? IsDialogMessageA(h, m) : FALSE);
        return TRUE;
    }
    case PSM_HWNDTOINDEX:
        SetWindowLongPtrA(h, DWLP_MSGRESULT, s ? indexOfWindow(*s, reinterpret_cast<HWND>(wp)) : -1);
        return TRUE;
    case PSM_INDEXTOHWND:
        SetWindowLongPtrA(h, DWLP_MSGRESULT,
                          reinterpret_cast<LONG_PTR>(s ? pageWindow(*s, static_cast<int>(wp)) : nullptr));
        return TRUE;
    case PSM_PAGETOINDEX:
        SetWindowLongPtrA(h, DWLP_MSGRESULT, s ? indexOfPage(*s, reinterpret_cast<HPROPSHEETPAGE>(lp)) : -1);
        return TRUE;
    case PSM_INDEXTOPAGE:
        // wParam is unsigned, so the upper bound is the only check needed.
        SetWindowLongPtrA(h, DWLP_MSGRESULT,
                          reinterpret_cast<LONG_PTR>(s && wp < s->pages.size() ? s->pages[wp] : nullptr));
        return TRUE;
    // -1 while the sheet is open; after that 1 if anything was applied, otherwise 0.
    case PSM_GETRESULT: SetWindowLongPtrA(h, DWLP_MSGRESULT, s && s->closed ? (s->applied ? 1 : 0) : -1); return TRUE;
    default: return 0;
    }
}

// Page windows go first, while sheetOf still finds the sheet for any message they send. A modeless
// sheet has no caller waiting, so its pages and state are freed here; for a modal one
// PropertySheetA still reads the state after its loop.
INT_PTR sheetDestroy(HWND h)
{
    Sheet* s = sheetOf(h);
    if (s) {
        for (auto* p : s->pages)
            if (p->hwnd && IsWindow(p->hwnd)) DestroyWindow(p->hwnd);
        sheets().erase(h);
        unwatchKeysIfLast();
        if (s->flags & PSH_MODELESS) {
            for (auto* p : s->pages) DestroyPropertySheetPage(p);
            delete s;
        }
    }
    return FALSE;
}

INT_PTR CALLBACK sheetProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: return sheetInit(h, lp);
    case WM_NOTIFY: return sheetTabNotify(h, lp);
    case WM_COMMAND: return sheetCommand(h, wp);
    case PSM_SETCURSEL:
    case PSM_SETCURSELID:
    case PSM_ADDPAGE:
    case PSM_INSERTPAGE:
    case PSM_REMOVEPAGE: return sheetPageMessage(h, msg, wp, lp);
    case PSM_CHANGED:
    case PSM_UNCHANGED:
    case PSM_CANCELTOCLOSE:
    case PSM_RESTARTWINDOWS:
    case PSM_REBOOTSYSTEM:
    case PSM_QUERYSIBLINGS:
    case PSM_APPLY:
    case PSM_SETTITLEA:
    case PSM_PRESSBUTTON: return sheetStateMessage(h, msg, wp, lp);
    case PSM_GETTABCONTROL:
    case PSM_GETCURRENTPAGEHWND:
    case PSM_ISDIALOGMESSAGE:
    case PSM_HWNDTOINDEX:
    case PSM_INDEXTOHWND:
    case PSM_PAGETOINDEX:
    case PSM_INDEXTOPAGE:
    case PSM_GETRESULT: return sheetQueryMessage(h, msg, wp, lp);
    case WM_DESTROY: return sheetDestroy(h);
    default: return FALSE;
    }
}

// The sheet's own template, in dialog units of its font: the tab control
// around the largest page and the buttons beneath.
std::vector<unsigned char> sheetTemplate(const Sheet& s, int pageCx, int pageCy)
{
    // A DLGTEMPLATEEX built byte by byte in little-endian order, so field order and widths must
    // follow that layout exactly.
    std::vector<unsigned char> b;
    auto w16 = [&](unsigned v) {
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    };
    auto w32 = [&](unsigned v) {
        w16(v & 0xFFFF);
        w16(v >> 16);
    };
    auto text = [&](const std::string& t) {
        QString q = QString::fromUtf8(t.c_str());
        for (QChar c : q) w16(c.unicode());
        w16(0);
    };
    // Each item of a dialog template starts on a 4-byte boundary, counted from the start of the
    // template.
    auto align = [&] {
        while (b.size() % 4) b.push_back(0);
    };
    const int margin = 4, bw = 50, bh = 14, gap = 4;
    // The page area plus room for the control's borders and the row of tabs.
    int tabCx = pageCx + 8, tabCy = pageCy + 20;
    std::vector<std::pair<int, std::string>> buttons{{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    if (!(s.flags & PSH_NOAPPLYNOW)) buttons.emplace_back(KV_PSH_APPLY_ID, "&Apply");
    if (s.flags & PSH_HASHELP) buttons.emplace_back(IDHELP, "Help");
    int n = static_cast<int>(buttons.size());
    // Wide enough for the tabs or the button row, whichever needs more. For a page of 212 by 188
    // with four buttons: tabs 220 + 8 = 228, buttons 200 + 12 + 8 = 220, so 228; the height is 4 +
    // 208 + 4 + 14 + 4 = 234.
    int cx = std::max(tabCx + 2 * margin, n * bw + (n - 1) * gap + 2 * margin);
    int cy = margin + tabCy + gap + bh + margin;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT | DS_CENTER;
    // Version 1 and the signature 0xFFFF mark the extended form of the template.
    w16(1);
    w16(0xFFFF);
    w32(0);
    w32(WS_EX_CONTROLPARENT);
    w32(style);
    // The number of items that follow, the tab control and the buttons; it has to match the item
    // calls below.
    w16(static_cast<unsigned>(1 + n));
    w16(0);
    w16(0);
    w16(static_cast<unsigned>(cx));
    w16(static_cast<unsigned>(cy));
    w16(0);
    w16(0);
    text(s.caption);
    // Point size, weight, italic, character set and face name are present only because the style
    // has DS_SETFONT.
    w16(8);
    w16(400);
    b.push_back(0);
    b.push_back(1);
    text("MS Shell Dlg");
    auto item = [&](DWORD st, int x, int y, int icx, int icy, unsigned id, const std::string& cls,
                    const std::string& t) {
        align();
        w32(0);
        w32(0);
        w32(st);
        w16(static_cast<unsigned>(x));
        w16(static_cast<unsigned>(y));
        w16(static_cast<unsigned>(icx));
        w16(static_cast<unsigned>(icy));
        w32(id);
        if (cls == "Button") {
            // 0xFFFF announces a class given by atom instead of by name; 0x80 is the button class.
            w16(0xFFFF);
            w16(0x80);
        } else {
            text(cls);
        }
        text(t);
        w16(0);
    };
    item(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, margin, margin, cx - 2 * margin, tabCy, KV_PSH_TAB_ID,
         WC_TABCONTROLA, "");
    // The row is aligned right. With cx 228 and three buttons it starts at 228 - 4 - 158 = 66, and
    // the last button ends at 224, one margin from the edge.
    int x = cx - margin - (n * bw + (n - 1) * gap);
    for (auto& [id, label] : buttons) {
        DWORD st = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == IDOK ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        item(st, x, margin + tabCy + gap, bw, bh, static_cast<unsigned>(id), "Button", label);
        x += bw + gap;
    }
    return b;
}

} // namespace

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    HPROPSHEETPAGE WINAPI CreatePropertySheetPageA(LPCPROPSHEETPAGEA psp)
    {
        if (!psp || psp->dwSize < sizeof(PROPSHEETPAGEA) || psp->dwSize > 65536) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        auto* page = new KvPropSheetPage;
        // Copies dwSize bytes, so data the caller appended to the structure comes along. Strings
        // and templates it points to are not copied and must stay valid as long as the page is
        // used.
        page->raw.assign(reinterpret_cast<const BYTE*>(psp), reinterpret_cast<const BYTE*>(psp) + psp->dwSize);
        livePages().insert(page);
        if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback) psp->pfnCallback(nullptr, PSPCB_ADDREF, page->psp());
        return page;
    }

    BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE page)
    {
        // Checks and unregisters in one step. As the handle is gone before any callback runs, a
        // nested destroy of the same page fails instead of deleting it twice.
        if (!livePages().erase(page)) {
            setError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        PROPSHEETPAGEA* p = page->psp();
        if (page->hwnd && IsWindow(page->hwnd)) DestroyWindow(page->hwnd);
        // Called after the page's window is gone and before the record is freed, so the callback
        // can still read it.
        if ((p->dwFlags & PSP_USECALLBACK) && p->pfnCallback) p->pfnCallback(nullptr, PSPCB_RELEASE, p);
        delete page;
        return TRUE;
    }

    INT_PTR WINAPI PropertySheetA(LPCPROPSHEETHEADERA h)
    {
        if (!h || h->dwSize < sizeof(PROPSHEETHEADERA)) {
            setError(ERROR_INVALID_PARAMETER);
            return -1;
        }
        auto* s = new Sheet;
        s->flags = h->dwFlags;
        s->parent = h->hwndParent;
        s->inst = h->hInstance;
        s->caption = textOrResource(h->hInstance, h->pszCaption);
        if (h->dwFlags & PSH_PROPTITLE) s->caption = "Properties for " + s->caption;
        s->callback = h->pfnCallback;
        // Pages made here from records. If the sheet cannot be opened only these are destroyed;
        // handles the caller passed in remain the caller's.
        std::vector<HPROPSHEETPAGE> made;
        for (UINT i = 0; i < h->nPages; ++i) {
            if (h->dwFlags & PSH_PROPSHEETPAGE) {
                // Each page record has its own size.
                auto* base = reinterpret_cast<const BYTE*>(h->ppsp);
                size_t off = 0;
                // Walks the records from the start: after two of 100 and 120 bytes, the third
                // begins at 220.
                for (UINT k = 0; k < i; ++k) off += reinterpret_cast<const PROPSHEETPAGEA*>(base + off)->dwSize;
                HPROPSHEETPAGE p = CreatePropertySheetPageA(reinterpret_cast<const PROPSHEETPAGEA*>(base + off));
                if (!p) continue;
                made.push_back(p);
                s->pages.push_back(p);
            } else if (livePages().count(h->phpage[i])) {
                s->pages.push_back(h->phpage[i]);
            }
        }
        s->start = static_cast<int>(h->nStartPage);
        if ((h->dwFlags & PSH_USEPSTARTPAGE) && h->pStartPage) {
            // Compares titles found the same way as addTab finds its labels. Without a match
            // nStartPage stands.
            std::string want = textOrResource(h->hInstance, h->pStartPage);
            for (size_t i = 0; i < s->pages.size(); ++i) {
                PROPSHEETPAGEA* p = s->pages[i]->psp();
                std::string title = (p->dwFlags & PSP_USETITLE)
                                        ? textOrResource(p->hInstance, p->pszTitle)
                                        : (pageTemplate(s->pages[i]) ? pageTemplate(s->pages[i])->title : "");
                if (title == want) s->start = static_cast<int>(i);
            }
        }
        // The page area: the largest page template, measured in the units
        // of its own font and given in those of the sheet's.
        std::vector<unsigned char> tmpl = sheetTemplate(*s, 212, 188);
        if (auto sheetT = readers::readDialogTemplate(tmpl.data(), tmpl.size())) {
            int sx = 0, sy = 0;
            templateBaseUnits(*sheetT, &sx, &sy);
            int cx = 212, cy = 188;
            for (auto* p : s->pages)
                if (auto t = pageTemplate(p)) {
                    int px = 0, py = 0;
                    templateBaseUnits(*t, &px, &py);
                    // Scales by the ratio of the two fonts' base units and rounds up so that no
                    // page is cut off: 250 units at 7 in a sheet at 6 give (1750 + 5) / 6 = 292.
                    cx = std::max(cx, (t->cx * px + sx - 1) / sx);
                    cy = std::max(cy, (t->cy * py + sy - 1) / sy);
                }
            tmpl = sheetTemplate(*s, cx, cy);
        }
        if ((h->dwFlags & PSH_USECALLBACK) && h->pfnCallback)
            h->pfnCallback(nullptr, PSCB_PRECREATE, reinterpret_cast<LPARAM>(tmpl.data()));
        // Parsed only after the callback, which receives the raw bytes and may edit them in place,
        // for instance to turn the sheet into a child window.
        auto t = readers::readDialogTemplate(tmpl.data(), tmpl.size());
        if (!t) {
            for (auto* p : made) DestroyPropertySheetPage(p);
            delete s;
            setError(ERROR_INVALID_DATA);
            return -1;
        }
        if (h->dwFlags & PSH_MODELESS) {
            // WS_CHILD cannot be combined with WS_POPUP, and a sheet embedded in another window
            // needs neither caption nor centring.
            if (t->style & WS_CHILD) t->style &= ~(WS_POPUP | WS_CAPTION | DS_CENTER);
            HWND sheet =
                createFromTemplate(h->hInstance, *t, h->hwndParent, sheetProc, reinterpret_cast<LPARAM>(s), false);
            if (!sheet) {
                for (auto* p : made) DestroyPropertySheetPage(p);
                delete s;
                return -1;
            }
            ShowWindow(sheet, SW_SHOW);
            return reinterpret_cast<INT_PTR>(sheet);
        }
        INT_PTR r = runModal(h->hInstance, *t, h->hwndParent, sheetProc, reinterpret_cast<LPARAM>(s));
        // Taken from the sheet's state, with r used only to detect failure: a restart request
        // counts once something was applied, even if the sheet was then closed by Cancel.
        INT_PTR result = r < 0 ? -1 : (s->applied ? (s->restart ? s->restart : 1) : 0);
        // Goes through the sheet's own list, so it covers pages added while it was open and the
        // handles passed in by the caller, but not removed pages. The lookup skips a page that has
        // already been destroyed.
        for (auto* p : s->pages)
            if (livePages().count(p)) DestroyPropertySheetPage(p);
        delete s;
        return result;
    }
}
