// The dialog manager: keyboard navigation of IsDialogMessageA (Tab over
// WS_TABSTOP, arrows inside WS_GROUP groups, Enter and Escape, mnemonics,
// WM_GETDLGCODE), the tab and group order (through WS_EX_CONTROLPARENT
// children), the default button and the default handling of dialogs.
#include "dialog_internal.h"
#include "hooks.h"

#include "radio_group.h"
#include "win/errors.h"
#include "win/gdi.h"

#include <cctype>

namespace kvuser {

namespace {

DWORD styleOf(HWND h)
{
    return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
}

// Only the window's own style bits are read, so a control with WS_VISIBLE set inside a hidden
// parent still counts as usable here; collect() keeps such controls out by not entering hidden
// containers.
bool usable(HWND h)
{
    DWORD s = styleOf(h);
    return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

bool controlParent(HWND h)
{
    return (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0;
}

// The controls of a dialog in tab order: z-order, descending into children
// with WS_EX_CONTROLPARENT (their own place is taken by their controls).
void collect(HWND parent, std::vector<HWND>& out, int depth = 0)
{
    // Bounds the recursion: containers nested deeper than this add nothing to the list.
    if (depth > 16) return;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // A hidden container is listed as one entry instead of being opened. usable() then rejects
        // that entry, and its children, whose own WS_VISIBLE may be set, are not reached.
        if (controlParent(c) && (styleOf(c) & WS_VISIBLE)) {
            collect(c, out, depth + 1);
            continue;
        }
        out.push_back(c);
    }
}

// With a message the control can answer for that one key (DLGC_WANTMESSAGE); with null it gives
// its general codes, and wParam is 0.
UINT dlgCodeOf(HWND h, const MSG* m)
{
    return static_cast<UINT>(SendMessageA(h, WM_GETDLGCODE, m ? m->wParam : 0, reinterpret_cast<LPARAM>(m)));
}

bool isPushButton(HWND h)
{
    return (dlgCodeOf(h, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// The character after the first single & of a text, lower case (0 for none).
int mnemonicOf(const std::string& t)
{
    // The bound leaves out a trailing &, which has no character after it. In "A && B &Cut" the
    // pair is skipped as a literal ampersand and the result is 'c'.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '&') continue;
        if (t[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::tolower(static_cast<unsigned char>(t[i + 1]));
    }
    return 0;
}

std::string textOf(HWND h)
{
    // Text past 511 bytes is cut off, so a mnemonic that far along is not found.
    char buf[512];
    int n = GetWindowTextA(h, buf, sizeof buf);
    return std::string(buf, static_cast<size_t>(std::max(0, n)));
}

// Whether the menu bar of the dialog's window has a title of mnemonic ch:
// Alt and that letter are the menu bar's, before any control's.
bool menuBarMnemonic(HWND dlg, int ch)
{
    // The menu bar belongs to the top-level window, while dlg may be a child of it.
    HMENU bar = GetMenu(GetAncestor(dlg, GA_ROOT));
    if (!bar) return false;
    ch = std::tolower(ch & 0xFF);
    const int n = GetMenuItemCount(bar);
    for (int i = 0; i < n; ++i) {
        char buf[256];
        const int len = GetMenuStringA(bar, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
        if (len > 0 && mnemonicOf(std::string(buf, static_cast<size_t>(len))) == ch) return true;
    }
    return false;
}

// Mnemonic ch: a static gives the focus to the control after it, a button is pressed.
bool mnemonic(HWND dlg, int ch)
{
    ch = std::tolower(ch & 0xFF);
    std::vector<HWND> all;
    collect(dlg, all);
    HWND focus = GetFocus();
    // The search begins after the focused control and wraps, so pressing the same letter again
    // moves through controls that share it. With five controls and the focus on index 3, the order
    // is 4, 0, 1, 2, 3. A focus outside the list starts the search at 0.
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == focus) start = i + 1;
    for (size_t k = 0; k < all.size(); ++k) {
        HWND c = all[(start + k) % all.size()];
        if (!usable(c)) continue;
        UINT code = dlgCodeOf(c, nullptr);
        // Other controls are passed over, since an & in the text of an edit is content and no
        // mnemonic.
        if (!(code & (DLGC_STATIC | DLGC_BUTTON))) continue;
        std::string text = textOf(c);
        if (mnemonicOf(text) != ch) continue;
        // A static with SS_NOPREFIX shows its & literally. Controls that also report DLGC_BUTTON
        // are exempt because style bits mean something different in each window class.
        if ((code & DLGC_STATIC) && (styleOf(c) & SS_NOPREFIX) && !(code & DLGC_BUTTON)) continue;
        if (code & DLGC_STATIC) {
            // A label or a group box: the next control that takes the focus.
            size_t at = (start + k) % all.size();
            // Starts at 1 to leave out the label itself, and wraps past the end of the list. When
            // nothing can take the focus it stays where it is, but the key still counts as
            // consumed.
            for (size_t j = 1; j < all.size(); ++j) {
                HWND n = all[(at + j) % all.size()];
                if (usable(n) && (styleOf(n) & WS_TABSTOP) && !(dlgCodeOf(n, nullptr) & DLGC_STATIC)) {
                    dialogSetFocus(dlg, n);
                    break;
                }
            }
            return true;
        }
        // The focus moves first, so lastFocus and the default-button look are already up to date
        // when the click's handler runs.
        dialogSetFocus(dlg, c);
        SendMessageA(c, BM_CLICK, 0, 0);
        return true;
    }
    return false;
}

// Changes only the look, never defId. With defId IDOK, focusing Cancel gives Cancel the default
// style and takes it from OK; focusing an edit afterwards gives it back to OK.
void defaultButtonLook(HWND dlg, HWND focus)
{
    DialogInfo* info = dialogInfo(dlg);
    if (!info) return;
    HWND def = info->defIdSet ? GetDlgItem(dlg, info->defId) : nullptr;
    HWND want = (focus && isPushButton(focus)) ? focus : def;
    std::vector<HWND> all;
    collect(dlg, all);
    for (HWND c : all) {
        UINT code = dlgCodeOf(c, nullptr);
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        // With want null, no button qualifies, so a button that still has the default look loses
        // it.
        bool shouldBeDefault = c == want;
        bool isDefault = (code & DLGC_DEFPUSHBUTTON) != 0;
        // Only buttons whose look is wrong get the message, which spares the others a redraw.
        if (shouldBeDefault != isDefault)
            SendMessageA(c, BM_SETSTYLE, shouldBeDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

} // namespace

// Works on the direct siblings in z-order, not on collect()'s list, and keeps hidden and disabled
// ones, so callers must filter. With WS_GROUP on siblings 0 and 3 of five, the group of sibling 2
// is 0 to 2 and that of sibling 4 is 3 to 4.
std::vector<HWND> radioGroupOf(HWND ctl)
{
    HWND parent = GetParent(ctl);
    std::vector<HWND> sib;
    if (!parent) return {ctl};
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) sib.push_back(c);
    size_t at = 0;
    for (size_t i = 0; i < sib.size(); ++i)
        if (sib[i] == ctl) at = i;
    // A control that has WS_GROUP itself starts its own group; without any such sibling before it,
    // the group reaches back to the first child.
    size_t first = at;
    while (first > 0 && !(styleOf(sib[first]) & WS_GROUP)) --first;
    std::vector<HWND> group;
    for (size_t i = first; i < sib.size(); ++i) {
        // The first member is exempt because it normally carries the WS_GROUP that opened this
        // group.
        if (i > first && (styleOf(sib[i]) & WS_GROUP)) break;
        group.push_back(sib[i]);
    }
    return group;
}

void dialogSetFocus(HWND dlg, HWND ctl)
{
    if (!ctl) return;
    // Selects the whole text (0 to -1), so typing replaces it.
    if (dlgCodeOf(ctl, nullptr) & DLGC_HASSETSEL) SendMessageA(ctl, EM_SETSEL, 0, -1);
    SetFocus(ctl);
    // WM_ACTIVATE and WM_SETFOCUS in defDialogHandling() return the focus to this control. A dlg
    // without a record only gets the focus change, as defaultButtonLook() does nothing for it
    // either.
    if (DialogInfo* info = dialogInfo(dlg)) info->lastFocus = ctl;
    defaultButtonLook(dlg, ctl);
}

bool dialogFocusPast(HWND h)
{
    // The climb that follows stops at the first window that is not a child, because GetParent() of
    // a popup gives its owner, which is not a dialog containing h.
    if (!(styleOf(h) & WS_CHILD)) return false;
    HWND dlg = GetParent(h);
    while (dlg && !dialogInfo(dlg)) dlg = (styleOf(dlg) & WS_CHILD) ? GetParent(dlg) : nullptr;
    if (!dlg) return false;
    // Climbs out of nested WS_EX_CONTROLPARENT panels, so the next tab stop may lie in the outer
    // dialog, outside the panel that holds h.
    HWND top = dlg;
    while ((styleOf(top) & WS_CHILD) && controlParent(top) && GetParent(top)) top = GetParent(top);
    HWND next = GetNextDlgTabItem(top, h, FALSE);
    // GetNextDlgTabItem() hands back h itself when it finds no other stop. A window inside h is no
    // use either, as h is about to be disabled.
    if (!next || next == h || IsChild(h, next) || !IsWindowEnabled(next)) return false;
    // top may be a plain window without a record; dlg is known to have one, so lastFocus is kept
    // there instead.
    dialogSetFocus(dialogInfo(top) ? top : dlg, next);
    // Handlers run during the focus change can move the focus elsewhere, so the outcome is
    // checked, not assumed.
    return GetFocus() == next;
}

// What DefDlgProcA does when the dialog procedure did not handle a message.
LRESULT defDialogHandling(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    DialogInfo* info = dialogInfo(h);
    switch (msg) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wp);
        // The dialog procedure gets the chance to choose the background brush; the system face
        // colour is used when it returns none.
        auto brush = reinterpret_cast<HBRUSH>(SendMessageA(h, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(h)));
        if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
        RECT rc{};
        GetClientRect(h, &rc);
        FillRect(dc, &rc, brush);
        return 1;
    }
    case WM_GETFONT: return info ? reinterpret_cast<LRESULT>(info->font) : 0;
    case WM_SETFONT:
        if (info) info->font = reinterpret_cast<HFONT>(wp);
        return 0;
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(h, IDCANCEL);
        // Closing acts as a press on Cancel: a disabled Cancel button blocks it, while a dialog
        // without one still gets IDCANCEL. The command is posted, so it is handled after WM_CLOSE
        // has returned.
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_ACTIVATE:
        // While losing activation, the focus is remembered only if it lies inside this dialog, so
        // a foreign window never ends up in lastFocus.
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (info && f && IsChild(h, f)) info->lastFocus = f;
        } else if (info) {
            // The remembered control may have been destroyed in the meantime; the first tab stop
            // then takes its place.
            HWND f =
                info->lastFocus && IsWindow(info->lastFocus) ? info->lastFocus : GetNextDlgTabItem(h, nullptr, FALSE);
            if (f) dialogSetFocus(h, f);
        }
        return 0;
    case WM_SETFOCUS: {
        HWND f = info && info->lastFocus && IsWindow(info->lastFocus) ? info->lastFocus
                                                                      : GetNextDlgTabItem(h, nullptr, FALSE);
        if (f) dialogSetFocus(h, f);
        return 0;
    }
    case WM_NEXTDLGCTL: {
        HWND to;
        // The low word of lp says what wp is: a control handle when nonzero, otherwise the
        // direction, where nonzero means backwards.
        if (LOWORD(lp))
            to = reinterpret_cast<HWND>(wp);
        else
            to = GetNextDlgTabItem(h, GetFocus(), wp != 0);
        if (to) dialogSetFocus(h, to);
        return 0;
    }
    case DM_GETDEFID:
        // The id is in the low word and the DC_HASDEFID mark in the high word. A result of 0 makes
        // IsDialogMessageA fall back to IDOK.
        if (info && info->defIdSet) return MAKELONG(static_cast<WORD>(info->defId), DC_HASDEFID);
        return 0;
    case DM_SETDEFID:
        if (info) {
            info->defId = static_cast<int>(wp);
            info->defIdSet = true;
            // The new default shows at once, unless a push button has the focus, which then keeps
            // the default look.
            defaultButtonLook(h, GetFocus());
        }
        return TRUE;
    case DM_REPOSITION: return 0;
    case WM_CTLCOLORDLG: return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    case WM_NCDESTROY: {
        // The record goes here, so info must not be used after this call.
        dialogEnded(h);
        return DefWindowProcA(h, msg, wp, lp);
    }
    case WM_SHOWWINDOW:
        // Gives a first focus only when no window of the thread has it, so showing a dialog does
        // not pull the focus away from another window.
        if (wp && info && !GetFocus()) {
            HWND f = GetNextDlgTabItem(h, nullptr, FALSE);
            if (f) dialogSetFocus(h, f);
        }
        return DefWindowProcA(h, msg, wp, lp);
    default: return DefWindowProcA(h, msg, wp, lp);
    }
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    HWND WINAPI GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous)
    {
        std::vector<HWND> all;
        collect(dlg, all);
        if (all.empty()) return nullptr;
        auto n = static_cast<long>(all.size());
        long at = -1;
        for (long i = 0; i < n; ++i)
            if (all[static_cast<size_t>(i)] == ctl) at = i;
        // Chosen so that the first step lands on an end of the list when ctl is null or not in it.
        // With n = 4, going forward starts at 3 and tries 0 first; going back starts at 0 and
        // tries 3 first.
        if (at < 0) at = previous ? 0 : n - 1;
        for (long k = 1; k <= n; ++k) {
            // Adding n * 2 keeps the left operand positive: at = 0, k = 4, n = 4 gives 4 % 4 = 0.
            // The last step, k = n, comes back to the starting control.
            long i = previous ? (at - k + n * 2) % n : (at + k) % n;
            HWND c = all[static_cast<size_t>(i)];
            if (usable(c) && (styleOf(c) & WS_TABSTOP)) return c;
        }
        return ctl;
    }

    HWND WINAPI GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous)
    {
        if (!ctl) return GetNextDlgTabItem(dlg, nullptr, previous);
        std::vector<HWND> group = radioGroupOf(ctl);
        auto n = static_cast<long>(group.size());
        long at = 0;
        for (long i = 0; i < n; ++i)
            if (group[static_cast<size_t>(i)] == ctl) at = i;
        for (long k = 1; k <= n; ++k) {
            long i = previous ? (at - k + n * 2) % n : (at + k) % n;
            HWND c = group[static_cast<size_t>(i)];
            // Unlike the tab order, WS_TABSTOP is not required, since the members of a radio group
            // often lack it.
            if (usable(c)) return c;
        }
        return ctl;
    }

    BOOL WINAPI IsDialogMessageA(HWND dlg, LPMSG m)
    {
        if (!dlg || !m || !m->hwnd) return FALSE;
        if (m->hwnd != dlg && !IsChild(dlg, m->hwnd)) return FALSE;
        // Hooks see the message before any navigation; one that claims it ends the handling here.
        if (callHooks(WH_MSGFILTER, MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(m))) return TRUE;
        // The keys of a nested panel are the outer dialog's to navigate.
        HWND top = dlg;
        while ((styleOf(top) & WS_CHILD) && controlParent(top) && GetParent(top)) top = GetParent(top);
        UINT msg = m->message;
        if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_SYSCHAR) {
            // The real message goes along, so the control can claim this single key and leave the
            // others to the dialog.
            UINT code = dlgCodeOf(m->hwnd, m);
            if (msg == WM_KEYDOWN && !(code & DLGC_WANTMESSAGE)) {
                switch (m->wParam) {
                case VK_TAB:
                    // The break only leaves the switch, so the key goes on to the normal dispatch
                    // at the end and reaches the control.
                    if (code & DLGC_WANTTAB) break;
                    SendMessageA(top, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
                    return TRUE;
                case VK_LEFT:
                case VK_UP:
                case VK_RIGHT:
                case VK_DOWN: {
                    if (code & DLGC_WANTARROWS) break;
                    BOOL prev = m->wParam == VK_LEFT || m->wParam == VK_UP;
                    HWND next = GetNextDlgGroupItem(top, m->hwnd, prev);
                    if (next && next != m->hwnd) {
                        dialogSetFocus(top, next);
                        // Moving onto an automatic radio button checks it.
                        UINT nc = dlgCodeOf(next, nullptr);
                        // Only the automatic kind is clicked; a plain BS_RADIOBUTTON just gets the
                        // focus, and checking it is up to the program.
                        if ((nc & DLGC_RADIOBUTTON) && (styleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                            SendMessageA(next, BM_CLICK, 0, 0);
                    }
                    return TRUE;
                }
                case VK_ESCAPE:
                case VK_CANCEL:
                    // Sent even when the dialog has no Cancel button; lParam is then null.
                    SendMessageA(top, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(top, IDCANCEL)));
                    return TRUE;
                case VK_RETURN:
                case VK_EXECUTE: {
                    HWND f = GetFocus();
                    // A focused default button reports to its direct parent, which may be a nested
                    // panel and not top. Since the default look follows the focus, Enter presses
                    // the focused push button ahead of the one named by DM_SETDEFID.
                    if (f && f == m->hwnd && (code & DLGC_DEFPUSHBUTTON)) {
                        SendMessageA(GetParent(f), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(f), BN_CLICKED),
                                     reinterpret_cast<LPARAM>(f));
                        return TRUE;
                    }
                    LRESULT def = SendMessageA(top, DM_GETDEFID, 0, 0);
                    if (HIWORD(def) == DC_HASDEFID) {
                        HWND d = GetDlgItem(top, LOWORD(def));
                        // A disabled default button makes Enter do nothing, though the key is
                        // still consumed. An id with no control behind it is sent all the same.
                        if (!d || IsWindowEnabled(d))
                            SendMessageA(top, WM_COMMAND, MAKEWPARAM(LOWORD(def), BN_CLICKED),
                                         reinterpret_cast<LPARAM>(d));
                    } else {
                        SendMessageA(top, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                     reinterpret_cast<LPARAM>(GetDlgItem(top, IDOK)));
                    }
                    return TRUE;
                }
                default: break;
                }
            }
            // Without Alt, a letter is a mnemonic only where the focused control takes no
            // characters: "y" on a button can press "&Yes", but in an edit it is typed.
            if (msg == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) &&
                !(m->wParam == '\t' && (code & DLGC_WANTTAB))) {
                if (mnemonic(top, static_cast<int>(m->wParam))) return TRUE;
            }
            // A letter the menu bar claims goes on to the dispatch below, where the menu can act
            // on it.
            if (msg == WM_SYSCHAR && !menuBarMnemonic(top, static_cast<int>(m->wParam)) &&
                mnemonic(top, static_cast<int>(m->wParam)))
                return TRUE;
        }
        // What navigation did not take is translated and dispatched here, and the result is TRUE,
        // so the caller must not dispatch the message again.
        TranslateMessage(m);
        DispatchMessageA(m);
        return TRUE;
    }
}
