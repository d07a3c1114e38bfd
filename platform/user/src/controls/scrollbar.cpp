// SCROLLBAR: a scroll bar control over QScrollBar. Its parent hears of the
// user's actions as WM_HSCROLL / WM_VSCROLL with the control in lParam; the
// bar shows the position the program sets.
#include "control.h"
#include "control_procs.h"
#include "nonclient.h"
#include "user_state.h"
#include "window_state.h"

#include <QScrollBar>
#include <QSizeGrip>

namespace kvuser {

namespace {

// Keeps the scroll state in the window's SB_CTL information and mirrors it in a QScrollBar.
// Setting messages store the new values and then call sync(), which applies them to the widget;
// reading messages ask the store and never the widget. The order matters, as sync() passes on only
// the window handle and so relies on what is already stored.
class ScrollBarControl : public Control {
public:
    using Control::Control;

    QScrollBar* bar() const { return qobject_cast<QScrollBar*>(widget()); }

    QWidget* makeWidget() override
    {
        DWORD s = style();
        // A size box gets a grip instead of a bar. The cast in bar() then yields null, and sync()
        // does nothing.
        if (s & (SBS_SIZEBOX | SBS_SIZEGRIP)) return new QSizeGrip(nullptr);
        auto* b = new QScrollBar((s & SBS_VERT) ? Qt::Vertical : Qt::Horizontal);
        bindControlScrollBar(b, hwnd);
        // Applied at once, so that a new widget starts from the state kept for the window.
        applyControlScrollBar(b, hwnd);
        return b;
    }

    // Asks the dialog to leave the arrow keys to this control instead of moving the focus with
    // them.
    UINT dlgCode(const MSG*) override { return DLGC_WANTARROWS; }
    bool paintTransparent() const override { return true; }

    void sync()
    {
        if (QScrollBar* b = bar()) applyControlScrollBar(b, hwnd);
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case SBM_SETPOS: {
            SCROLLINFO old{sizeof old, SIF_POS, 0, 0, 0, 0, 0};
            // The reply is the previous position, so it is loaded before the new one is stored.
            loadScrollInfo(hwnd, SB_CTL, &old);
            SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, static_cast<int>(wp), 0};
            storeScrollInfo(hwnd, SB_CTL, &si, nullptr);
            sync();
            return old.nPos;
        }
        case SBM_GETPOS: {
            SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
            loadScrollInfo(hwnd, SB_CTL, &si);
            return si.nPos;
        }
        case SBM_SETRANGE:
        // Both messages take the same path, as sync() follows in either case. Only SIF_RANGE is
        // set, so the zeros for page and position are not taken as values, and the reply is the
        // position from before the change.
        case SBM_SETRANGEREDRAW: {
            SCROLLINFO old{sizeof old, SIF_POS, 0, 0, 0, 0, 0};
            loadScrollInfo(hwnd, SB_CTL, &old);
            SCROLLINFO si{sizeof si, SIF_RANGE, static_cast<int>(wp), static_cast<int>(lp), 0, 0, 0};
            storeScrollInfo(hwnd, SB_CTL, &si, nullptr);
            sync();
            return old.nPos;
        }
        case SBM_GETRANGE: {
            SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
            loadScrollInfo(hwnd, SB_CTL, &si);
            // Either pointer may be null if the caller wants only one end.
            if (wp) *reinterpret_cast<int*>(wp) = si.nMin;
            if (lp) *reinterpret_cast<int*>(lp) = si.nMax;
            return 0;
        }
        case SBM_SETSCROLLINFO: {
            auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
            if (!si) return 0;
            int pos = storeScrollInfo(hwnd, SB_CTL, si, nullptr);
            sync();
            return pos;
        }
        case SBM_GETSCROLLINFO: {
            auto* si = reinterpret_cast<SCROLLINFO*>(lp);
            return si ? loadScrollInfo(hwnd, SB_CTL, si) : FALSE;
        }
        case SBM_ENABLE_ARROWS: {
            {
                // findLocked needs the lock held. The inner block releases it before sync(), which
                // so runs without it, and a window that is no longer found is passed over.
                std::lock_guard lk(st().mx);
                if (auto w = findLocked(hwnd)) w->bars[0].disabledArrows = static_cast<UINT>(wp);
            }
            sync();
            return TRUE;
        }
        case WM_ENABLE: sync(); return 0;
        default: return handleDefault(msg, wp, lp);
        }
    }
};

} // namespace

LRESULT CALLBACK scrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<ScrollBarControl>(h, msg, wp, lp);
}

} // namespace kvuser
