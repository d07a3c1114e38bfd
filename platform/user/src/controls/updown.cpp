// Up-down control (msctls_updown32): two arrow buttons that step a position
// within a range (100 to 0 until set, as Win32 has it), UDN_DELTAPOS before
// each step and WM_VSCROLL / WM_HSCROLL after it, a buddy window that shows
// the position (UDS_SETBUDDYINT), sits beside it (UDS_ALIGNRIGHT/LEFT) and
// lends it its arrow keys (UDS_ARROWKEYS); acceleration and base 16.
//
// A held arrow repeats through the control's own timer 1: a first delay,
// then ticks that reach the window procedure (where a subclass sees them)
// and step while the arrow is held and the pointer is over it.
#include "control.h"
#include "control_procs.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QPointer>
#include <QToolButton>

#include <cstdio>
#include <map>

namespace kvuser {

namespace {

// Turns mouse, key and timer messages into single steps of one integer and reports them to the
// parent. The steps meet in stepBy: it reads the buddy's text, lets the parent veto or alter the
// delta, keeps the result in range, writes the buddy and sends the scroll message. A mouse hold
// runs through press, repeat and release, which share pressed, held and the timer; key presses
// step without them. The buddy's keys arrive by another route, a replaced window procedure that
// looks its control up in a map shared by all up-down controls.
class UpDownControl;

// The buddies whose arrow keys step an up-down control.
std::map<HWND, std::pair<WNDPROC, HWND>>& buddyHooks()
{
    // Keyed by buddy: the window procedure it had before, then the up-down control's window.
    // buddyProc needs the first to pass messages on and the second to find the control.
    static std::map<HWND, std::pair<WNDPROC, HWND>> m;
    return m;
}

LRESULT CALLBACK buddyProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

class UpDownControl : public Control {
public:
    using Control::Control;
    ~UpDownControl() override { unhookBuddy(); }

    int low = 100, high = 0, pos = 0;
    HWND buddy = nullptr;
    int base = 10;
    // Pairs of seconds held and step: 1 at first, 5 from two seconds on, 20 from five.
    std::vector<UDACCEL> accels{{0, 1}, {2, 5}, {5, 20}};
    QElapsedTimer held;
    // The arrow held with the mouse: +1 towards the maximum, -1, 0 none.
    int pressed = 0;
    QPointer<QToolButton> arrows[2]; // towards the maximum, towards the minimum

    static constexpr UINT_PTR kRepeatTimer = 1;
    static constexpr UINT kFirstDelay = 500; // ms before the first repeat
    static constexpr UINT kRepeatDelay = 100;

    bool horizontal() const { return (style() & UDS_HORZ) != 0; }

    QWidget* makeWidget() override
    {
        auto* box = new QWidget;
        // Right to left puts the arrow added first, the one towards the maximum, on the right,
        // which is the half arrowAt reads as +1.
        auto* lay = new QBoxLayout(horizontal() ? QBoxLayout::RightToLeft : QBoxLayout::TopToBottom, box);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        auto arrow = [&](Qt::ArrowType a, int dir) {
            auto* b = new QToolButton(box);
            b->setArrowType(a);
            b->setFocusPolicy(Qt::NoFocus);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            arrows[dir > 0 ? 0 : 1] = b;
            // The mouse's presses are the window's messages; a click that
            // comes another way (an assistive tool's press) steps once.
            QObject::connect(b, &QToolButton::clicked, b, [this, dir] {
                if (pressed) return;
                stepBy(dir, false);
                sendScroll(SB_ENDSCROLL);
            });
            lay->addWidget(b);
        };
        // Up (or right) moves towards the maximum.
        arrow(horizontal() ? Qt::RightArrow : Qt::UpArrow, +1);
        arrow(horizontal() ? Qt::LeftArrow : Qt::DownArrow, -1);
        return box;
    }

    bool paintTransparent() const override { return true; }

    int lo() const { return std::min(low, high); }
    int hi() const { return std::max(low, high); }

    void sendScroll(int code)
    {
        HWND p = parent();
        if (!p) return;
        SendMessageA(p, horizontal() ? WM_HSCROLL : WM_VSCROLL,
                     MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
    }

    // The arrow under a client point: +1 towards the maximum, -1 the other.
    int arrowAt(POINT p) const
    {
        RECT c{};
        GetClientRect(hwnd, &c);
        // The right and bottom edges are outside. In a vertical control 21 high the middle is 10,
        // so y 9 is the upper arrow (+1) and y 10 the lower (-1).
        if (p.x < c.left || p.x >= c.right || p.y < c.top || p.y >= c.bottom) return 0;
        if (horizontal()) return p.x >= (c.left + c.right) / 2 ? 1 : -1;
        return p.y < (c.top + c.bottom) / 2 ? 1 : -1;
    }

    int arrowUnderPointer() const
    {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        return arrowAt(p);
    }

    void showPressed(bool over)
    {
        for (int i = 0; i < 2; ++i)
            if (arrows[i]) arrows[i]->setDown(over && pressed == (i == 0 ? 1 : -1));
    }

    void press(POINT p)
    {
        const int dir = arrowAt(p);
        if (!dir) return;
        // Set before anything that sends messages, as release and the mouse handlers look at
        // pressed to know whether a hold is on.
        pressed = dir;
        held.start();
        SetCapture(hwnd);
        showPressed(true);
        stepBy(dir, true);
        // The messages stepBy sends can end the hold on the way; a timer started after that would
        // have no hold to serve.
        if (pressed) SetTimer(hwnd, kRepeatTimer, kFirstDelay, nullptr);
    }

    // The end of a hold: by the release, or by losing the capture.
    void release(bool endScroll)
    {
        if (!pressed) return;
        // Cleared first: ReleaseCapture can bring WM_CAPTURECHANGED back into this method, and the
        // second call must return at once rather than send SB_ENDSCROLL twice.
        pressed = 0;
        held.invalidate();
        KillTimer(hwnd, kRepeatTimer);
        showPressed(false);
        if (GetCapture() == hwnd) ReleaseCapture();
        if (endScroll) sendScroll(SB_ENDSCROLL);
    }

    void repeat()
    {
        if (!pressed) {
            KillTimer(hwnd, kRepeatTimer);
            return;
        }
        // The same timer id replaces the 500 ms first delay with 100 ms. It is set before the
        // step, since stepBy may end the hold and release must then find the timer to kill.
        SetTimer(hwnd, kRepeatTimer, kRepeatDelay, nullptr);
        const bool over = arrowUnderPointer() == pressed;
        showPressed(over);
        if (over) stepBy(pressed, true);
    }

    int increment()
    {
        // Acceleration: the step of the last entry whose time has passed while held.
        if (!held.isValid()) return accels.empty() ? 1 : static_cast<int>(accels.front().nInc);
        // Whole seconds: with the default table 1900 ms counts as 1 and steps by 1, 2500 ms as 2
        // and steps by 5. The loop takes the last match in list order, so entries are expected by
        // rising time.
        qint64 secs = held.elapsed() / 1000;
        int inc = accels.empty() ? 1 : static_cast<int>(accels.front().nInc);
        for (auto& a : accels)
            if (secs >= a.nSec) inc = static_cast<int>(a.nInc);
        return std::max(1, inc);
    }

    // One step towards the maximum (dir +1) or the minimum (-1).
    void stepBy(int dir, bool mouse)
    {
        int delta = dir * (mouse ? increment() : (accels.empty() ? 1 : static_cast<int>(accels.front().nInc)));
        // With the initial range, low 100 and high 0, the up arrow gives -1 and so moves towards
        // high.
        if (high < low) delta = -delta; // the range runs downwards
        // The user may have typed into the buddy since the last step, so the step starts from its
        // text; text that is no number leaves pos as it was.
        readBuddy();
        NMUPDOWN nm{};
        nm.iPos = pos;
        nm.iDelta = delta;
        if (notify(nm.hdr, UDN_DELTAPOS)) return;
        int next = pos + nm.iDelta;
        // Wrapping lands on the other bound whatever the overshoot: in 0 to 100, 98 plus 5 gives
        // 0, not 3. Without it the result is 100.
        if (next > hi()) next = (style() & UDS_WRAP) ? lo() : hi();
        if (next < lo()) next = (style() & UDS_WRAP) ? hi() : lo();
        if (next == pos && !(style() & UDS_WRAP)) return;
        pos = next;
        writeBuddy();
        sendScroll(SB_THUMBPOSITION);
    }

    std::string format(int v) const
    {
        char buf[32];
        if (base == 16) {
            std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(v) & 0xFFFFu);
            return buf;
        }
        std::snprintf(buf, sizeof buf, "%d", v);
        std::string s = buf;
        if (style() & UDS_NOTHOUSANDS) return s;
        // Thousands separated by commas, as the classic control writes them.
        size_t start = (s[0] == '-') ? 1 : 0;
        std::string out = s.substr(0, start);
        for (size_t i = start; i < s.size(); ++i) {
            // A comma goes in when a multiple of three digits is left: 1234567 gives 1,234,567 and
            // -1234 gives -1,234, as i > start keeps one from following the sign.
            if (i > start && (s.size() - i) % 3 == 0) out += ',';
            out += s[i];
        }
        return out;
    }

    // Takes pos from the buddy's text, and returns false only when that text is no whole number,
    // leaving pos alone. Without a live buddy or UDS_SETBUDDYINT there is nothing to read and pos
    // counts as good.
    bool readBuddy()
    {
        if (!buddy || !(style() & UDS_SETBUDDYINT) || !IsWindow(buddy)) return true;
        char buf[64];
        GetWindowTextA(buddy, buf, sizeof buf);
        std::string t;
        // Undoes the commas of format, so 1,234 reads as 1234; strtol in base 16 takes the 0x
        // prefix itself.
        for (char* c = buf; *c; ++c)
            if (*c != ',' && *c != ' ') t.push_back(*c);
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, base == 16 ? 16 : 10);
        if (t.empty() || (end && *end)) return false;
        pos = std::clamp(static_cast<int>(v), lo(), hi());
        return true;
    }

    void writeBuddy()
    {
        if (buddy && (style() & UDS_SETBUDDYINT) && IsWindow(buddy)) SetWindowTextA(buddy, format(pos).c_str());
    }

    void unhookBuddy()
    {
        auto it = buddyHooks().find(buddy);
        if (it != buddyHooks().end() && it->second.second == hwnd) {
            if (IsWindow(buddy)) SetWindowLongPtrA(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.first));
            buddyHooks().erase(it);
        }
    }

    HWND setBuddy(HWND b)
    {
        HWND old = buddy;
        // Before the new hook: with the same buddy set again, buddyProc would otherwise be
        // recorded as its own predecessor and call itself without end.
        unhookBuddy();
        buddy = b;
        if (!b) return old;
        DWORD s = style();
        if (s & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
            // Beside the buddy, which gives up the up-down's width: the
            // standard arrows' width (a scroll bar's), whatever rectangle the
            // up-down was created with, as narrow fields need their room.
            RECT br{};
            GetWindowRect(b, &br);
            HWND p = GetParent(b);
            POINT tl{br.left, br.top};
            if (p) ScreenToClient(p, &tl);
            const int bw = br.right - br.left, bh = br.bottom - br.top;
            int w = GetSystemMetrics(SM_CXVSCROLL);
            // With an arrow width of 17 a buddy 100 wide shrinks to 83; one only 12 wide is split
            // 6 and 6.
            if (w >= bw) w = bw / 2;
            int x = (s & UDS_ALIGNRIGHT) ? tl.x + bw - w : tl.x;
            SetWindowPos(b, nullptr, (s & UDS_ALIGNRIGHT) ? tl.x : tl.x + w, tl.y, bw - w, bh,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            SetWindowPos(hwnd, nullptr, x, tl.y, w, bh, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        if (s & UDS_ARROWKEYS) {
            auto old2 =
                reinterpret_cast<WNDPROC>(SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(buddyProc)));
            buddyHooks()[b] = {old2, hwnd};
        }
        writeBuddy();
        return old;
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case WM_CREATE:
            if (style() & UDS_AUTOBUDDY) {
                HWND prev = GetWindow(hwnd, GW_HWNDPREV);
                if (prev) setBuddy(prev);
            }
            return 0;
        case UDM_SETRANGE:
            // The low word is the upper end: MAKELPARAM(100, 0) means 0 to 100. Both words are
            // signed, from -32768 to 32767.
            high = static_cast<short>(LOWORD(lp));
            low = static_cast<short>(HIWORD(lp));
            pos = std::clamp(pos, lo(), hi());
            return 0;
        case UDM_GETRANGE: return MAKELONG(static_cast<WORD>(high), static_cast<WORD>(low));
        case UDM_SETRANGE32:
            low = static_cast<int>(wp);
            high = static_cast<int>(lp);
            pos = std::clamp(pos, lo(), hi());
            return 0;
        case UDM_GETRANGE32:
            if (wp) *reinterpret_cast<int*>(wp) = low;
            if (lp) *reinterpret_cast<int*>(lp) = high;
            return 0;
        case UDM_SETPOS:
        case UDM_SETPOS32: {
            int old = pos;
            pos =
                std::clamp(msg == UDM_SETPOS ? static_cast<int>(static_cast<short>(LOWORD(lp))) : static_cast<int>(lp),
                           lo(), hi());
            writeBuddy();
            return old;
        }
        case UDM_GETPOS: {
            bool ok = readBuddy();
            // A high word of 1 tells that the buddy's text was no number; the position is then the
            // last good one.
            return MAKELONG(static_cast<WORD>(pos), ok ? 0 : 1);
        }
        case UDM_GETPOS32: {
            bool ok = readBuddy();
            if (lp) *reinterpret_cast<BOOL*>(lp) = ok ? FALSE : TRUE;
            return pos;
        }
        case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(setBuddy(reinterpret_cast<HWND>(wp)));
        case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(buddy);
        case UDM_SETACCEL: {
            auto* a = reinterpret_cast<const UDACCEL*>(lp);
            if (!a || wp == 0) return FALSE;
            accels.assign(a, a + wp);
            return TRUE;
        }
        case UDM_GETACCEL: {
            auto* a = reinterpret_cast<UDACCEL*>(lp);
            // Copies no more than the caller has room for but returns the whole count: with three
            // entries and room for two, two are copied and 3 is returned.
            size_t n = std::min<size_t>(wp, accels.size());
            for (size_t i = 0; a && i < n; ++i) a[i] = accels[i];
            return static_cast<LRESULT>(accels.size());
        }
        case UDM_SETBASE: {
            if (wp != 10 && wp != 16) return 0;
            int old = base;
            base = static_cast<int>(wp);
            writeBuddy();
            return old;
        }
        case UDM_GETBASE: return base;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            discard(msg, wp, lp);
            press(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            return 0;
        case WM_MOUSEMOVE:
            discard(msg, wp, lp);
            if (pressed) showPressed(arrowAt(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}) == pressed);
            return 0;
        case WM_LBUTTONUP:
            discard(msg, wp, lp);
            release(true);
            return 0;
        case WM_CAPTURECHANGED:
            // lp is the window that gains the capture; when that is this one the hold goes on.
            if (reinterpret_cast<HWND>(lp) != hwnd) release(true);
            return 0;
        case WM_TIMER:
            if (wp == kRepeatTimer) {
                repeat();
                return 0;
            }
            return handleDefault(msg, wp, lp);
        case WM_DESTROY: release(false); return handleDefault(msg, wp, lp);
        case WM_KEYDOWN:
            if ((style() & UDS_ARROWKEYS) && (wp == VK_UP || wp == VK_DOWN || wp == VK_LEFT || wp == VK_RIGHT)) {
                discard(msg, wp, lp);
                stepBy((wp == VK_UP || wp == VK_RIGHT) ? 1 : -1, false);
                return 0;
            }
            return handleDefault(msg, wp, lp);
        default: return handleDefault(msg, wp, lp);
        }
    }
};

LRESULT CALLBACK buddyProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    auto it = buddyHooks().find(h);
    if (it == buddyHooks().end()) return DefWindowProcA(h, msg, wp, lp);
    WNDPROC old = it->second.first;
    HWND updown = it->second.second;
    if (msg == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN)) {
        if (auto* c = dynamic_cast<UpDownControl*>(controlOf(updown))) {
            // The buddy does not see the key, so its own handling of the arrow does not run as
            // well.
            c->stepBy(wp == VK_UP ? 1 : -1, false);
            c->sendScroll(SB_ENDSCROLL);
            return 0;
        }
    }
    // Keeps a dialog from taking the arrows to move between its controls before they reach the
    // buddy.
    if (msg == WM_GETDLGCODE) return CallWindowProcA(old, h, msg, wp, lp) | DLGC_WANTARROWS;
    if (msg == WM_NCDESTROY) {
        // The old procedure needs the message too and runs first; the erase goes by window, as the
        // iterator may no longer be valid by then.
        LRESULT r = CallWindowProcA(old, h, msg, wp, lp);
        buddyHooks().erase(h);
        return r;
    }
    return CallWindowProcA(old, h, msg, wp, lp);
}

} // namespace

LRESULT CALLBACK upDownProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<UpDownControl>(h, msg, wp, lp);
}

} // namespace kvuser
