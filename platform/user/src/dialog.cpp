// Dialogs from templates: creation in dialog units of the template's font,
// the dialog class and its default procedure, modal dialogs (a nested event
// loop with the owner disabled), EndDialog, MapDialogRect and the item calls.
#include "dialog_internal.h"
#include "hooks.h"
#include "user_state.h"

#include "controls/control_procs.h"
#include "win/resource_readers.h"
#include "win/errors.h"
#include "win/gdi.h"
#include "win/resource.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace kvuser {

namespace {

// Turns dialog templates into windows and runs them, modeless or modal. The creation calls read a
// template from a resource or from memory and hand it to createFromTemplate, which builds the
// dialog, its controls and its table entry; runModal adds the disabled owner and the message loop.
// The entry, found by window handle, links the rest: EndDialog marks it ended, the loop watches
// for that mark, MapDialogRect reads its base units, and dialogEnded removes it and frees the
// font. The mutex guards the table itself, not the fields of an entry.
std::mutex g_dialogsMx;
std::map<HWND, std::shared_ptr<DialogInfo>> g_dialogs;

// The modal dialogs of the GUI thread, innermost last.
std::vector<HWND> g_modal;

const char* const kBaseText = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Templates name the six standard controls by number. Another number becomes "#" and its decimal
// value, the string form of an atom, so 0x0100 gives "#256".
std::string classOfItem(const readers::NameOrId& c)
{
    if (!c.isId) return c.text;
    switch (c.id) {
    case 0x0080: return "Button";
    case 0x0081: return "Edit";
    case 0x0082: return "Static";
    case 0x0083: return "ListBox";
    case 0x0084: return "ScrollBar";
    case 0x0085: return "ComboBox";
    default: return "#" + std::to_string(c.id);
    }
}

// The product is taken in 64 bits so that it cannot overflow. mul(7, 6, 4) is 42, plus 2, divided
// by 4, which gives 11 for 10.5; mul(-7, 6, 4) gives -11. The rounding needs a positive den.
int mul(int v, int num, int den)
{
    long long r = static_cast<long long>(v) * num;
    // Rounded half away from zero, as MulDiv does.
    return static_cast<int>((r >= 0 ? r + den / 2 : r - den / 2) / den);
}

} // namespace

// Returns null when the template names no font; otherwise the caller owns the new font and has to
// delete it.
HFONT templateFont(const readers::DialogTemplate& t)
{
    if (!t.hasFont) return nullptr;
    LOGFONTA lf{};
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    // A negative height asks for the character height without the internal leading. 8 points at 96
    // dpi is 10.67 pixels, so -11.
    lf.lfHeight = -mul(t.pointSize ? t.pointSize : 8, dpi, 72);
    lf.lfWeight = t.weight ? t.weight : FW_NORMAL;
    lf.lfItalic = t.italic ? 1 : 0;
    lf.lfCharSet = t.charset ? t.charset : DEFAULT_CHARSET;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", t.face.c_str());
    return CreateFontIndirectA(&lf);
}

// The font is made only to be measured and is deleted again. The stock font used in its place is
// not ours to delete.
void templateBaseUnits(const readers::DialogTemplate& t, int* x, int* y)
{
    HFONT font = templateFont(t);
    dialogBaseUnits(font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), x, y);
    if (font) DeleteObject(font);
}

// Builds the dialog hidden, then its controls, and shows it only after WM_INITDIALOG. The messages
// sent on the way run foreign code that may destroy the dialog, hence the repeated IsWindow
// checks. Null means that the dialog or a needed control could not be made, or that the dialog is
// already gone.
HWND createFromTemplate(HINSTANCE inst, const readers::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                        bool modal)
{
    DWORD style = t.style;
    DWORD ex = t.exStyle;
    if (style & DS_CONTROL) {
        // Such a dialog sits as a page inside another one: it loses its own caption, and
        // WS_EX_CONTROLPARENT lets the Tab key reach its controls.
        style &= ~(WS_CAPTION | WS_SYSMENU);
        ex |= WS_EX_CONTROLPARENT;
    }
    if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
    // Without WS_CHILD the parent handle counts as the owner, which is what a modal dialog needs.
    if (modal) style &= ~WS_CHILD;

    // The font, and the dialog units it gives.
    auto info = std::make_shared<DialogInfo>();
    info->modal = modal;
    HFONT font = templateFont(t);
    // Only a font made here is recorded for deletion; the stock font serves for measuring and is
    // not stored.
    info->ownFont = font != nullptr;
    info->font = font;
    dialogBaseUnits(font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), &info->baseX, &info->baseY);
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height. With a base of 6 by 13, a control of 50 by 14 units becomes 75 by 23 pixels.
    auto toX = [&](int dlu) { return mul(dlu, info->baseX, 4); };
    auto toY = [&](int dlu) { return mul(dlu, info->baseY, 8); };

    // Stays null for a child dialog, because CreateWindowEx takes a child's menu argument as its
    // control id.
    HMENU menu = nullptr;
    if (!t.menu.empty() && !(style & WS_CHILD))
        menu = LoadMenuA(inst, t.menu.isId ? MAKEINTRESOURCEA(t.menu.id) : t.menu.text.c_str());
    RECT rc{0, 0, toX(t.cx), toY(t.cy)};
    // The template gives the size of the client area, so the frame and menu are added around it.
    AdjustWindowRectEx(&rc, style, menu != nullptr, ex);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    int x = toX(t.x), y = toY(t.y);
    HWND owner = parent;
    if (!(style & WS_CHILD)) {
        // Centred over the owner's top-level window if the owner is visible, else on the screen:
        // an area 1000 wide and a dialog of 300 give x = 350. Without a centring style the
        // template's position counts from the owner's client area, unless DS_ABSALIGN makes it a
        // screen position.
        if (style & DS_CENTER) {
            RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            if (owner && IsWindowVisible(owner)) GetWindowRect(GetAncestor(owner, GA_ROOT), &area);
            x = area.left + (area.right - area.left - w) / 2;
            y = area.top + (area.bottom - area.top - h) / 2;
        } else if (style & DS_CENTERMOUSE) {
            POINT c{};
            GetCursorPos(&c);
            x = c.x - w / 2;
            y = c.y - h / 2;
        } else if (!(style & DS_ABSALIGN) && owner) {
            POINT o{0, 0};
            ClientToScreen(owner, &o);
            x += o.x;
            y += o.y;
        }
    }
    std::string cls = t.cls.empty() ? std::string("#32770") : classOfItem(t.cls);
    LPCSTR clsName = t.cls.isId && t.cls.id >= 0x100 ? MAKEINTATOM(t.cls.id) : cls.c_str();
    if (t.cls.empty()) clsName = "#32770";
    // WS_VISIBLE is held back so that the dialog does not appear before its controls exist.
    HWND dlg = CreateWindowExA(ex, clsName, t.title.c_str(), style & ~WS_VISIBLE, x, y, w, h, parent, menu, inst,
                               reinterpret_cast<LPVOID>(param));
    if (!dlg) {
        // The entry is not in the table yet, so dialogEnded could not free the font, and no window
        // has taken over the menu.
        if (font && info->ownFont) DeleteObject(font);
        if (menu) DestroyMenu(menu);
        return nullptr;
    }
    {
        std::lock_guard lk(g_dialogsMx);
        g_dialogs[dlg] = info;
    }
    // Stored only once the window exists, so DefDlgProcA has no procedure to call for the messages
    // of the creation itself.
    SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (font) SendMessageA(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    for (const auto& item : t.items) {
        std::string itemCls = classOfItem(item.cls);
        std::string text = item.text.isId ? "#" + std::to_string(item.text.id) : item.text.text;
        std::vector<BYTE> data;
        if (!item.creationData.empty()) {
            // The creation data as CreateWindowEx passes it: its size first.
            WORD n = static_cast<WORD>(item.creationData.size());
            data.resize(2 + item.creationData.size());
            std::memcpy(data.data(), &n, 2);
            std::memcpy(data.data() + 2, item.creationData.data(), item.creationData.size());
        }
        HWND c = CreateWindowExA(item.exStyle | WS_EX_NOPARENTNOTIFY, itemCls.c_str(), text.c_str(),
                                 item.style | WS_CHILD, toX(item.x), toY(item.y), toX(item.cx), toY(item.cy), dlg,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), inst,
                                 data.empty() ? nullptr : data.data());
        if (!IsWindow(dlg)) return nullptr;
        if (!c) {
            // DS_NOFAILCREATE accepts a dialog with controls missing; without it one failed
            // control gives up the whole dialog.
            if (t.style & DS_NOFAILCREATE) continue;
            DestroyWindow(dlg);
            return nullptr;
        }
        if (font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // The first control that calls itself a default push button sets the default id; later
        // ones are not asked.
        if (!info->defIdSet && (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
            info->defId = static_cast<int>(item.id);
            info->defIdSet = true;
        }
    }
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // TRUE from WM_INITDIALOG gives the focus to the first tab stop; FALSE
    // means the dialog procedure set it itself.
    LRESULT setFocus = SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dlg)) return nullptr;
    if (setFocus && first && !(style & WS_CHILD)) dialogSetFocus(dlg, first);
    // A child dialog takes the focus only if its parent can be seen.
    if (setFocus && first && (style & WS_CHILD) && IsWindowVisible(parent)) dialogSetFocus(dlg, first);
    DialogInfo* di = dialogInfo(dlg);
    // The procedure may have called EndDialog during WM_INITDIALOG, and a dialog already ended
    // must not flash up.
    if ((t.style & WS_VISIBLE) && !(di && di->ended)) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
    }
    return dlg;
}

std::optional<readers::DialogTemplate> templateFromResource(HINSTANCE inst, LPCSTR name)
{
    HRSRC r = FindResourceA(inst, name, RT_DIALOG);
    if (!r) return std::nullopt;
    HGLOBAL g = LoadResource(inst, r);
    if (!g) return std::nullopt;
    auto t = readers::readDialogTemplate(LockResource(g), SizeofResource(inst, r));
    if (!t) setError(ERROR_INVALID_DATA);
    return t;
}

std::optional<readers::DialogTemplate> templateFromMemory(const DLGTEMPLATE* t)
{
    if (!t) {
        setError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    // A template the caller built: read as trusted, its end being its last item's.
    auto r = readers::readDialogTemplate(t, 1u << 24);
    if (!r) setError(ERROR_INVALID_DATA);
    return r;
}

// Returns the value given to EndDialog, or -1 if the dialog could not be created. If EndDialog was
// already called during WM_INITDIALOG, the dialog is not shown here and the loop body does not
// run, but the result is still returned.
INT_PTR runModal(HINSTANCE inst, const readers::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param)
{
    // The caller may pass a control as owner; disabling its top-level window blocks input to all
    // of that window.
    if (owner) owner = GetAncestor(owner, GA_ROOT);
    HWND dlg = createFromTemplate(inst, t, owner, proc, param, true);
    if (!dlg) return -1;
    DialogInfo* info = dialogInfo(dlg);
    if (!info) return -1;
    // An owner that someone else has disabled is not recorded, so closing this dialog does not
    // enable it by mistake.
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        info->disabledOwner = owner;
    }
    if (!info->ended) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        UpdateWindow(dlg);
    }
    // Qt's nested loop is used on the GUI thread with an application running; elsewhere messages
    // are fetched and dispatched by hand.
    bool gui = onGuiThread() && QCoreApplication::instance();
    g_modal.push_back(dlg);
    if (gui) {
        QEventLoop loop;
        info->quitLoop = [&loop] { loop.quit(); };
        while (!info->ended && IsWindow(dlg)) {
            // A pending WM_QUIT ends the dialog; the message stays for the application's loop.
            MSG peek{};
            if (PeekMessageA(&peek, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), WM_QUIT, WM_QUIT,
                             PM_NOREMOVE | PM_NOYIELD))
                break;
            loop.exec();
        }
        info = dialogInfo(dlg);
        // The callback holds a reference to the local loop, which ends with this block, so it must
        // not stay in the entry.
        if (info) info->quitLoop = nullptr;
    } else {
        MSG m{};
        while (info && !info->ended && IsWindow(dlg)) {
            BOOL r = GetMessageA(&m, nullptr, 0, 0);
            if (r <= 0) {
                // GetMessage has already removed the WM_QUIT, so it is posted again with its exit
                // code for the outer loop.
                if (r == 0) PostQuitMessage(static_cast<int>(m.wParam));
                break;
            }
            if (!IsDialogMessageA(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            // Dispatching may have destroyed the dialog and its entry, so the pointer is fetched
            // afresh; null ends the loop.
            info = dialogInfo(dlg);
        }
    }
    g_modal.erase(std::remove(g_modal.begin(), g_modal.end(), dlg), g_modal.end());
    info = dialogInfo(dlg);
    INT_PTR result = info ? info->result : 0;
    // Covers a loop left without EndDialog, for example by WM_QUIT. The owner is enabled before
    // the dialog is destroyed, as a disabled window could not take the activation.
    if (info && info->disabledOwner) {
        EnableWindow(info->disabledOwner, TRUE);
        info->disabledOwner = nullptr;
    }
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    return result;
}

// The pointer does not keep the entry alive. It is valid until dialogEnded removes the entry, so
// do not hold it across calls that may destroy the dialog.
DialogInfo* dialogInfo(HWND h)
{
    std::lock_guard lk(g_dialogsMx);
    auto it = g_dialogs.find(h);
    return it == g_dialogs.end() ? nullptr : it->second.get();
}

// The width is the average of the 52 letters, rounded: a text 338 wide gives 338 / 26 = 13, plus
// 1, halved to 7, for an average of 6.5. Both units are at least 1.
void dialogBaseUnits(HFONT font, int* x, int* y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    SIZE sz{};
    GetTextMetricsA(dc, &tm);
    GetTextExtentPoint32A(dc, kBaseText, 52, &sz);
    // A font still selected into a DC cannot be deleted, and callers may delete theirs right after
    // this.
    SelectObject(dc, old);
    DeleteDC(dc);
    *x = std::max(1, static_cast<int>((sz.cx / 26 + 1) / 2));
    *y = std::max(1, static_cast<int>(tm.tmHeight));
}

bool modalDialogActive()
{
    return !g_modal.empty();
}

// True means the message has been used up and must not be dispatched. Only the innermost modal
// dialog is considered, and messages without a window pass through.
bool modalDialogFilter(MSG* m)
{
    if (g_modal.empty() || !m->hwnd) return false;
    HWND dlg = g_modal.back();
    if (!IsWindow(dlg)) return false;
    if (m->hwnd != dlg && !IsChild(dlg, m->hwnd)) {
        // A modeless dialog (one opened from this dialog, or open beside it)
        // keeps its keys while the loop runs, as the application's own loop
        // gives them to it.
        HWND root = GetAncestor(m->hwnd, GA_ROOT);
        if (!root || root == dlg || !IsWindowEnabled(root)) return false;
        const DialogInfo* info = dialogInfo(root);
        if (!info || info->modal) return false;
        return IsDialogMessageA(root, m) != FALSE;
    }
    // The message filter hook comes before the dialog's own keys and can swallow the message.
    if (callHooks(WH_MSGFILTER, MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(m))) return true;
    return IsDialogMessageA(dlg, m) != FALSE;
}

// The entry leaves the table under the lock, and the cleanup runs without it, since enabling a
// window can lead back to dialogInfo and the mutex is not recursive. Quitting the loop lets
// runModal notice a dialog destroyed without EndDialog.
void dialogEnded(HWND h)
{
    std::shared_ptr<DialogInfo> info;
    {
        std::lock_guard lk(g_dialogsMx);
        auto it = g_dialogs.find(h);
        if (it == g_dialogs.end()) return;
        info = it->second;
        g_dialogs.erase(it);
    }
    if (info->ownFont && info->font) DeleteObject(info->font);
    if (info->disabledOwner) EnableWindow(info->disabledOwner, TRUE);
    if (info->quitLoop) info->quitLoop();
}

LRESULT CALLBACK dialogClassProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return DefDlgProcA(h, msg, wp, lp);
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    HWND WINAPI CreateDialogIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc,
                                           LPARAM param)
    {
        auto t = templateFromMemory(tmpl);
        if (!t) return nullptr;
        return createFromTemplate(inst, *t, parent, proc, param, false);
    }

    HWND WINAPI CreateDialogParamA(HINSTANCE inst, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param)
    {
        auto t = templateFromResource(inst, name);
        if (!t) return nullptr;
        return createFromTemplate(inst, *t, parent, proc, param, false);
    }

    INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE inst, LPCDLGTEMPLATEA tmpl, HWND owner, DLGPROC proc, LPARAM param)
    {
        auto t = templateFromMemory(tmpl);
        if (!t) return -1;
        return runModal(inst, *t, owner, proc, param);
    }

    INT_PTR WINAPI DialogBoxParamA(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
    {
        auto t = templateFromResource(inst, name);
        if (!t) return -1;
        return runModal(inst, *t, owner, proc, param);
    }

    BOOL WINAPI EndDialog(HWND h, INT_PTR result)
    {
        DialogInfo* info = dialogInfo(h);
        if (!info) {
            setError(IsWindow(h) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Only marks the end: runModal destroys a modal dialog after its loop, while a modeless
        // one stays until its creator destroys it.
        info->ended = true;
        info->result = result;
        if (info->modal) {
            // The owner comes back before the dialog goes, so that it takes the activation.
            if (info->disabledOwner) {
                EnableWindow(info->disabledOwner, TRUE);
                info->disabledOwner = nullptr;
            }
            SetWindowPos(h, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (info->quitLoop) info->quitLoop();
        }
        return TRUE;
    }

    LRESULT WINAPI DefDlgProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(h, DWLP_DLGPROC));
        if (proc) {
            // Cleared first, so that a procedure which returns TRUE without setting a result
            // answers 0 and not a value left from an earlier message.
            SetWindowLongPtrA(h, DWLP_MSGRESULT, 0);
            INT_PTR r = proc(h, msg, wp, lp);
            if (!IsWindow(h)) return r;
            // For these messages the procedure's return value is itself the answer, such as the
            // brush for WM_CTLCOLORSTATIC. For the others it only says "handled", and the answer
            // is in DWLP_MSGRESULT.
            bool direct = msg == WM_INITDIALOG || msg == WM_COMPAREITEM || msg == WM_VKEYTOITEM ||
                          msg == WM_CHARTOITEM || msg == WM_QUERYDRAGICON ||
                          (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC);
            if (r) return direct ? r : GetWindowLongPtrA(h, DWLP_MSGRESULT);
        }
        return defDialogHandling(h, msg, wp, lp);
    }

    BOOL WINAPI MapDialogRect(HWND h, LPRECT rc)
    {
        DialogInfo* info = dialogInfo(h);
        if (!info || !rc) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Scaled just as createFromTemplate scales controls, so the result lines up with them. The
        // edges are rounded one by one, not the width and height.
        rc->left = mul(rc->left, info->baseX, 4);
        rc->right = mul(rc->right, info->baseX, 4);
        rc->top = mul(rc->top, info->baseY, 8);
        rc->bottom = mul(rc->bottom, info->baseY, 8);
        return TRUE;
    }

    LONG WINAPI GetDialogBaseUnits()
    {
        // Measured once, on the first call. The low word is the width and the high word the
        // height.
        static const LONG units = [] {
            int x = 0, y = 0;
            dialogBaseUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), &x, &y);
            return static_cast<LONG>(MAKELONG(x, y));
        }();
        return units;
    }

    LRESULT WINAPI SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp)
    {
        HWND c = GetDlgItem(dlg, id);
        return c ? SendMessageA(c, msg, wp, lp) : 0;
    }

    BOOL WINAPI SetDlgItemTextA(HWND dlg, int id, LPCSTR text)
    {
        HWND c = GetDlgItem(dlg, id);
        return c ? SetWindowTextA(c, text) : FALSE;
    }

    UINT WINAPI GetDlgItemTextA(HWND dlg, int id, LPSTR buf, int max)
    {
        // Emptied first, so that a missing control leaves an empty string and not old contents.
        if (buf && max > 0) buf[0] = 0;
        HWND c = GetDlgItem(dlg, id);
        if (!c || !buf || max <= 0) return 0;
        return static_cast<UINT>(GetWindowTextA(c, buf, max));
    }

    BOOL WINAPI SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned)
    {
        char buf[16];
        if (isSigned)
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
        else
            std::snprintf(buf, sizeof buf, "%u", value);
        return SetDlgItemTextA(dlg, id, buf);
    }

    UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned)
    {
        // Stays FALSE until the whole text has been accepted, which lets a caller tell a real 0
        // from a failure.
        if (ok) *ok = FALSE;
        char buf[64];
        if (!GetDlgItemTextA(dlg, id, buf, sizeof buf) && !GetDlgItem(dlg, id)) return 0;
        // Leading and trailing blanks are allowed; anything else, or a value out of range, fails.
        const char* p = buf;
        while (*p == ' ' || *p == '\t') ++p;
        bool neg = false;
        if (isSigned && (*p == '-' || *p == '+')) neg = *p++ == '-';
        if (*p < '0' || *p > '9') return 0;
        unsigned long long v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<unsigned>(*p++ - '0');
            // Tested after each digit, so v never gets near the 64-bit limit however long the text
            // is.
            if (v > 0xFFFFFFFFull) return 0;
        }
        while (*p == ' ' || *p == '\t') ++p;
        if (*p) return 0;
        if (isSigned) {
            long long s = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
            // "-2147483648" passes and "2147483648" fails here, though the latter is accepted when
            // unsigned.
            if (s < INT32_MIN || s > INT32_MAX) return 0;
            if (ok) *ok = TRUE;
            return static_cast<UINT>(static_cast<int>(s));
        }
        if (ok) *ok = TRUE;
        return static_cast<UINT>(v);
    }

    BOOL WINAPI CheckDlgButton(HWND dlg, int id, UINT check)
    {
        HWND c = GetDlgItem(dlg, id);
        if (!c) return FALSE;
        SendMessageA(c, BM_SETCHECK, check, 0);
        return TRUE;
    }

    UINT WINAPI IsDlgButtonChecked(HWND dlg, int id)
    {
        HWND c = GetDlgItem(dlg, id);
        return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
    }

    BOOL WINAPI CheckRadioButton(HWND dlg, int first, int last, int check)
    {
        if (first > last) std::swap(first, last);
        bool any = false;
        // Walks the children in place of the ids, so gaps in the range do no harm. If check lies
        // outside the range, the buttons in it are all cleared.
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            int id = GetDlgCtrlID(c);
            if (id < first || id > last) continue;
            any = true;
            SendMessageA(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        return any;
    }
}

KV_EXTERN_C BOOL WINAPI kvExecuteDlgInit(HWND hDlg, HINSTANCE hInstance, LPCSTR lpName)
{
    HRSRC r = FindResourceA(hInstance, lpName, RT_DLGINIT);
    // A dialog without this resource has nothing to fill in, which counts as success.
    if (!r) return TRUE;
    HGLOBAL g = LoadResource(hInstance, r);
    auto entries = kvuser::readers::readDlgInit(g ? LockResource(g) : nullptr, SizeofResource(hInstance, r));
    if (!entries) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    for (const auto& e : *entries) {
        HWND item = GetDlgItem(hDlg, e.control);
        // Stops at the first missing control; strings added before it stay.
        if (!item) return FALSE;
        // Only strings for list and combo boxes are applied; entries with other messages are
        // passed over.
        if (e.message == LB_ADDSTRING || e.message == CB_ADDSTRING)
            SendMessageA(item, e.message, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
    }
    return TRUE;
}
