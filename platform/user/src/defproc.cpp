// The default window procedure.
#include "atoms.h"
#include "caption.h"
#include "defproc.h"
#include "help_key.h"
#include "menus.h"
#include "nonclient.h"
#include "paint.h"
#include "qt_widget.h"
#include "thread_queue.h"
#include "user_state.h"
#include "window_state.h"

#include "win/gdi.h"

#include <QByteArray>
#include <QPainter>
#include <QString>

#include <cstring>

namespace kvuser {

// Gives the standard answer to messages a window procedure does not handle itself. DefWindowProcA
// sends each message to a helper or answers it in place, and 0 is the answer to those it does not
// list. Many answers are further messages, so one key can pass through several steps: Alt+F4 posts
// WM_SYSCOMMAND, which sends WM_CLOSE, which destroys the window. Window state is read under
// st().mx, and the helpers release it before they send messages or paint, because those can come
// back here.
int copyText(const std::string& text, char* buf, size_t max)
{
    if (!buf || max == 0) return 0;
    // One byte is kept for the terminator. With the three bytes of "aé" and max 3, n starts at 2,
    // which points at the second byte of "é", so it steps back to 1 and only "a" is copied.
    size_t n = std::min(text.size(), max - 1);
    // Never cut a UTF-8 sequence in two.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
    return static_cast<int>(n);
}

} // namespace kvuser

using namespace kvuser;

// Copies the handle out under the lock so that callers can send to the parent without holding it.
// An unknown window gives null, just like one without a parent.
static HWND parentOf(HWND h)
{
    std::lock_guard lk(st().mx);
    auto w = findLocked(h);
    return w ? w->parent : nullptr;
}

static LRESULT defTextMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
        // The name can be a number in place of a pointer, and such a value must not be read as a
        // string.
        if (cs && cs->lpszName && !isIntAtom(cs->lpszName)) {
            std::lock_guard lk(st().mx);
            if (auto w = findLocked(h)) w->text = cs->lpszName;
        }
        return TRUE;
    }
    case WM_SETTEXT: {
        {
            std::lock_guard lk(st().mx);
            auto w = findLocked(h);
            if (!w) return FALSE;
            w->text = lp ? reinterpret_cast<const char*>(lp) : "";
        }
        widgetSync(h);
        if (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) redrawCaption(h);
        return TRUE;
    }
    case WM_GETTEXT: {
        std::string t;
        {
            std::lock_guard lk(st().mx);
            auto w = findLocked(h);
            if (!w) return 0;
            t = w->text;
        }
        // wp is the buffer size with the terminator counted; the result leaves the terminator out.
        return copyText(t, reinterpret_cast<char*>(lp), wp);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        // Counted in UTF-8 bytes, not characters, so "é" gives 2. A caller adds one for the
        // terminator when it sizes a buffer.
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    default: return 0;
    }
}

// The layer's own non-client parts, into the window's non-client image when
// the window has drawn there (otherwise its widget paints them itself).
static LRESULT defNcPaint(HWND h)
{
    // This second reference keeps the image alive while it is painted without the lock, even if
    // the window drops its own meanwhile.
    std::shared_ptr<QImage> image;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || !w->ncSurface) return 0;
        QSize size(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
        if (w->ncSurface->size() != size) {
            w->ncSurface.reset(); // drawn again at its new size by the next window DC
        } else {
            image = w->ncSurface;
        }
    }
    if (image) {
        QPainter p(image.get());
        paintNonClient(h, p, image->rect());
    }
    widgetRepaint(h, QRect());
    return 0;
}

static LRESULT defEraseBackground(HWND h, WPARAM wp)
{
    HBRUSH brush = nullptr;
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (w && w->cls) brush = w->cls->background;
    }
    // Zero tells the sender that the background was not erased.
    if (!brush) return 0;
    auto v = reinterpret_cast<ULONG_PTR>(brush);
    // A class background may be a system colour index plus one instead of a brush. COLOR_WINDOW +
    // 1 is 6, which becomes the brush of colour 5; the added one keeps colour 0 apart from "no
    // brush".
    if (v <= COLOR_MENUBAR + 1) brush = GetSysColorBrush(static_cast<int>(v) - 1);
    HDC dc = reinterpret_cast<HDC>(wp);
    QRegion region;
    if (paintRegionOfDc(dc, &region)) {
        // Only the update region: what the rest of the image holds stays.
        for (const QRect& r : region) {
            // QRect's right and bottom are the last pixels inside, while a RECT's lie one past
            // them. A rectangle at 10 that is 5 wide has right() 14 and needs 15 here.
            RECT rc{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            FillRect(dc, &rc, brush);
        }
    } else {
        RECT rc{};
        GetClientRect(h, &rc);
        FillRect(dc, &rc, brush);
    }
    return 1;
}

static LRESULT defSetCursor(HWND h, WPARAM wp, LPARAM lp)
{
    // The parent gets the first say and can override the child's cursor by answering non-zero. A
    // parent that also ends up here asks its own parent first, so the question climbs to the top.
    if (HWND p = parentOf(h))
        if (SendMessageA(p, WM_SETCURSOR, wp, lp)) return TRUE;
    if (LOWORD(lp) == HTCLIENT) {
        HCURSOR c = reinterpret_cast<HCURSOR>(GetClassLongPtrA(h, GCLP_HCURSOR));
        if (c) {
            SetCursor(c);
            return TRUE;
        }
        return FALSE;
    }
    // Outside the client area: the arrow, or the sizing arrows on a frame's edges.
    if (LOWORD(lp) != HTNOWHERE && static_cast<short>(LOWORD(lp)) != HTERROR) {
        // Hit codes are signed: HTERROR is -2 and arrives as 0xFFFE in the low word, hence the
        // cast to short.
        SetCursor(cursorOfHit(static_cast<short>(LOWORD(lp))));
        return TRUE;
    }
    return FALSE;
}

static LRESULT defNcHitTest(HWND h, LPARAM lp)
{
    RECT wr{}, cr{};
    if (!GetWindowRect(h, &wr)) return HTNOWHERE;
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    GetClientRect(h, &cr);
    POINT org{0, 0};
    ClientToScreen(h, &org);
    // The client rectangle starts at 0,0, so it is moved to the screen, where the point and the
    // window rectangle already are.
    OffsetRect(&cr, org.x, org.y);
    if (PtInRect(&cr, pt)) return HTCLIENT;
    if (!PtInRect(&wr, pt)) return HTNOWHERE;
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    if (style & WS_CHILD)
        if (LRESULT hit = childCaptionHitTest(h, POINT{pt.x - wr.left, pt.y - wr.top}); hit != HTNOWHERE) return hit;
    // The scroll bars are the strips right of and below the client area. The corner where the two
    // meet passes neither test and falls through to HTBORDER.
    if ((style & WS_VSCROLL) && pt.x >= cr.right && pt.y >= cr.top && pt.y < cr.bottom) return HTVSCROLL;
    if ((style & WS_HSCROLL) && pt.y >= cr.bottom && pt.x >= cr.left && pt.x < cr.right) return HTHSCROLL;
    if (pt.y < cr.top && pt.x >= cr.left && pt.x < cr.right && GetMenu(h) && !(style & WS_CHILD)) return HTMENU;
    return HTBORDER;
}

static LRESULT defNcCalcSize(HWND h, WPARAM wp, LPARAM lp)
{
    // With wp set, lp points to NCCALCSIZE_PARAMS, whose first rectangle is the new window
    // rectangle; otherwise lp is a plain RECT. Either way it is shrunk in place to the client
    // area.
    RECT* r = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
    if (!r) return 0;
    RECT in = defaultNcInsets(h);
    r->left += in.left;
    r->top += in.top;
    r->right -= in.right;
    r->bottom -= in.bottom;
    // A window smaller than its frame gets an empty client area, not an inverted one. Left 0 and
    // right 4 with insets of 3 give 3 and 1, and right is then raised to 3.
    if (r->right < r->left) r->right = r->left;
    if (r->bottom < r->top) r->bottom = r->top;
    return 0;
}

static LRESULT defWindowPosChanged(HWND h, LPARAM lp)
{
    auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
    if (!pos) return 0;
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    RECT cr{};
    GetClientRect(h, &cr);
    // WM_SIZE and WM_MOVE are sent from here, so a window procedure that keeps WM_WINDOWPOSCHANGED
    // to itself does not get them by this path.
    if (!(pos->flags & SWP_NOSIZE)) {
        WPARAM kind = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        LPARAM size =
            kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(static_cast<WORD>(cr.right), static_cast<WORD>(cr.bottom));
        SendMessageA(h, WM_SIZE, kind, size);
    }
    if (!(pos->flags & SWP_NOMOVE)) {
        // The client area's place in the parent's client area (on the screen for top-levels).
        POINT o{0, 0};
        ClientToScreen(h, &o);
        if (HWND p = parentOf(h)) ScreenToClient(p, &o);
        // The casts keep the low 16 bits, so a negative place survives: -5 is packed as 0xFFFB,
        // and GET_X_LPARAM reads it back as -5.
        SendMessageA(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y)));
    }
    return 0;
}

static LRESULT defSysKeyMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_SYSCOMMAND:
        if (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_MDICHILD) {
            // A child of an MDI client: the client keeps which one is maximised.
            HWND client = GetParent(h);
            // The low four bits of wp are not part of the command, so they are masked off before
            // comparing: 0xF002 still matches SC_SIZE, 0xF000. Commands not taken here, such as
            // SC_CLOSE, go on to the common switch below.
            switch (wp & 0xFFF0) {
            case SC_MAXIMIZE: SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(h), 0); return 0;
            case SC_RESTORE: SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(h), 0); return 0;
            case SC_NEXTWINDOW: SendMessageA(client, WM_MDINEXT, reinterpret_cast<WPARAM>(h), 0); return 0;
            case SC_PREVWINDOW: SendMessageA(client, WM_MDINEXT, reinterpret_cast<WPARAM>(h), 1); return 0;
            case SC_MINIMIZE:
                ShowWindow(h, SW_MINIMIZE);
                SendMessageA(client, WM_MDIREFRESHMENU, 0, 0);
                return 0;
            default: break;
            }
        }
        switch (wp & 0xFFF0) {
        case SC_CLOSE: SendMessageA(h, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(h, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(h, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(h, SW_RESTORE); break;
        case SC_MOVE:
        case SC_SIZE:
            if (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) runMoveSizeLoop(h, wp, lp);
            break;
        case SC_KEYMENU: defSysKeyMenu(h, static_cast<WPARAM>(lp)); break;
        default: break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 is set while Alt is held. The command goes to the root window, as a focused child
        // must not be closed alone, and it is posted so that this key message finishes first.
        if (wp == VK_F4 && (lp & (1L << 29))) PostMessageA(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        // An lParam of -1 marks a context menu asked for from the keyboard, with no pointer
        // position.
        if (wp == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000))
            SendMessageA(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), -1);
        return 0;
    case WM_SYSKEYUP:
        // Alt alone, or F10: the menu bar takes the keyboard. Alt released
        // after Alt and a letter has done its work.
        if (wp == VK_MENU && currentQueue()->lastKeyDown != VK_MENU) return 0;
        // A child has no menu bar, so it passes the command to its root window. The lParam of 0
        // names no letter, unlike the WM_SYSCHAR case below.
        if ((wp == VK_MENU || wp == VK_F10) && !(GetWindowLongA(h, GWL_STYLE) & WS_CHILD))
            SendMessageA(h, WM_SYSCOMMAND, SC_KEYMENU, 0);
        else if (wp == VK_MENU || wp == VK_F10)
            SendMessageA(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSCHAR:
        // Alt and a letter opens the menu of that mnemonic; Alt and space the system menu.
        if (lp & (1L << 29)) SendMessageA(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wp));
        return 0;
    default: return 0;
    }
}

static LRESULT defCtlColor(UINT msg, WPARAM wp)
{
    HDC dc = reinterpret_cast<HDC>(wp);
    // Edit fields and list boxes get the window colour and the other controls the dialog face. The
    // text background set in the DC matches the returned brush, so no differently coloured box
    // shows behind the text.
    bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
}

KV_EXTERN_C
{
    LRESULT WINAPI DefWindowProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case WM_NCCREATE:
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: return defTextMessage(h, msg, wp, lp);
        // A window that wants to ask before closing has to handle WM_CLOSE and not pass it on.
        case WM_CLOSE: DestroyWindow(h); return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The empty pair marks the update region as painted. Without it the window would stay
            // invalid and WM_PAINT would keep coming.
            if (BeginPaint(h, &ps)) EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return defEraseBackground(h, wp);
        case WM_NCPAINT: return defNcPaint(h);
        case WM_SETCURSOR: return defSetCursor(h, wp, lp);
        case WM_RBUTTONUP: {
            // The context menu follows the right button's release.
            POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ClientToScreen(h, &pt);
            SendMessageA(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), MAKELPARAM(pt.x, pt.y));
            return 0;
        }
        case WM_KEYUP:
            if (wp == VK_APPS) SendMessageA(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), -1);
            return 0;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
        case WM_CONTEXTMENU:
            // Climbs from parent to parent until one handles it. The position in lp is in screen
            // coordinates, so it can be passed on unchanged.
            if (HWND p = parentOf(h)) return SendMessageA(p, msg, wp, lp);
            return 0;
        case WM_KEYF1: return sendHelpRequest(h);
        case WM_HELP: return passHelpRequest(h, lp);
        case WM_NCACTIVATE:
            // A top-level window's frame is the window manager's; a child's caption changes colour.
            if (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) setCaptionActive(h, wp != 0);
            return TRUE;
        case WM_NCLBUTTONDOWN:
            if (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) return captionButtonDown(h, wp, lp);
            return 0;
        case WM_NCLBUTTONDBLCLK:
            if (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) return captionDoubleClick(h, wp);
            return 0;
        case WM_MOUSEACTIVATE:
            if (HWND p = parentOf(h)) {
                // A non-zero answer from the parent decides; otherwise the window is activated and
                // the click is kept.
                LRESULT r = SendMessageA(p, msg, wp, lp);
                if (r) return r;
            }
            return MA_ACTIVATE;
        case WM_NCHITTEST: return defNcHitTest(h, lp);
        case WM_NCCALCSIZE: return defNcCalcSize(h, wp, lp);
        case WM_WINDOWPOSCHANGED: return defWindowPosChanged(h, lp);
        case WM_ACTIVATE:
            // A non-zero high word means the window is minimised, and then the focus is left
            // alone. Focus already on the window or one of its children stays where it is.
            if (LOWORD(wp) != WA_INACTIVE && !HIWORD(wp)) {
                HWND f = GetFocus();
                if (!f || (f != h && !IsChild(h, f))) SetFocus(h);
            }
            return 0;
        case WM_SYSCOMMAND:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR: return defSysKeyMessage(h, msg, wp, lp);
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC: return defCtlColor(msg, wp);
        case WM_IME_CHAR: {
            // An ANSI window hears the character as the UTF-8 bytes of its code page.
            const auto c = static_cast<char32_t>(wp);
            const QByteArray bytes = QString::fromUcs4(&c, 1).toUtf8();
            // "é" is sent as two messages, 0xC3 and 0xA9. The cast to BYTE stops bytes above 0x7F
            // from being sign-extended in wParam.
            for (char b : bytes) SendMessageA(h, WM_CHAR, static_cast<BYTE>(b), lp);
            return 0;
        }
        case WM_INPUTLANGCHANGE: {
            // Every child hears the new input language too.
            for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                SendMessageA(c, WM_INPUTLANGCHANGE, wp, lp);
            return TRUE;
        }
        case WM_QUERYENDSESSION:
        case WM_QUERYOPEN: return TRUE;
        default: return 0;
        }
    }
}
