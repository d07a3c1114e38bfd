// Progress bar (msctls_progress32) over QProgressBar: range (16 and 32
// bits), position, delta, step, and the bar and background colours.
#include "control.h"
#include "control_procs.h"
#include "window_state.h"

#include "../gdi_bridge.h"

#include <QProgressBar>

namespace kvuser {

namespace {

// Keeps range, position and step as plain numbers and copies them to a QProgressBar. The PBM_
// messages change the numbers, then show() passes them on; answers come from the numbers, not from
// the widget, so messages work even while there is no widget.
class ProgressControl : public Control {
public:
    using Control::Control;

    int low = 0, high = 100, pos = 0, step = 10;

    QProgressBar* bar() const { return qobject_cast<QProgressBar*>(widget()); }

    QWidget* makeWidget() override
    {
        auto* b = new QProgressBar;
        b->setTextVisible(false);
        b->setOrientation((style() & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
        // The new bar is passed in, because bar() can find it only after makeWidget has returned
        // it.
        show(b);
        return b;
    }

    void show(QProgressBar* b = nullptr)
    {
        if (!b) b = bar();
        if (!b) return;
        // A range given backwards shrinks to its low end: 50 to 20 becomes 50 to 50. This also
        // keeps the bounds in the order std::clamp requires.
        b->setRange(low, std::max(low, high));
        b->setValue(std::clamp(pos, low, std::max(low, high)));
    }

    bool paintTransparent() const override { return true; }

    // Returns the position before the change, as PBM_SETPOS and PBM_DELTAPOS report it. The range
    // messages call it with the current position to pull that into the new range: 80 becomes 50
    // when the range turns into 0 to 50.
    int setPos(int p)
    {
        int old = pos;
        pos = std::clamp(p, low, std::max(low, high));
        show();
        return old;
    }

    void setColor(QPalette::ColorRole role, COLORREF c)
    {
        if (QProgressBar* b = bar()) {
            QPalette pal = b->palette();
            // CLR_DEFAULT takes the colour from a fresh bar, since this bar's own palette may
            // already be changed.
            pal.setColor(role, c == CLR_DEFAULT ? QProgressBar().palette().color(role) : qcolorOf(c));
            b->setPalette(pal);
        }
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case PBM_SETRANGE: {
            // The old range is packed into one value, low end in the low word, and must be read
            // before the fields change.
            LRESULT old = MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high));
            low = static_cast<int>(LOWORD(lp));
            high = static_cast<int>(HIWORD(lp));
            setPos(pos);
            return old;
        }
        case PBM_SETRANGE32: {
            LRESULT old = MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high));
            low = static_cast<int>(wp);
            high = static_cast<int>(lp);
            setPos(pos);
            return old;
        }
        case PBM_GETRANGE: {
            if (auto* r = reinterpret_cast<PBRANGE*>(lp)) *r = {low, high};
            return wp ? low : high;
        }
        case PBM_SETPOS: return setPos(static_cast<int>(wp));
        case PBM_GETPOS: return pos;
        case PBM_DELTAPOS: return setPos(pos + static_cast<int>(wp));
        case PBM_SETSTEP: {
            int old = step;
            step = static_cast<int>(wp);
            return old;
        }
        case PBM_STEPIT: {
            // Past the end it starts again from the beginning.
            int old = pos;
            int next = pos + step;
            // Carries the excess over: with 0 to 100 and a step of 10, 95 goes to 5; with a step
            // of -10, 5 goes to 95. The max with 1 avoids a division by zero when the range is
            // empty.
            if (next > high) next = low + (next - high) % std::max(1, high - low);
            if (next < low) next = high - (low - next) % std::max(1, high - low);
            pos = next;
            show();
            return old;
        }
        case PBM_SETBARCOLOR: setColor(QPalette::Highlight, static_cast<COLORREF>(lp)); return CLR_DEFAULT;
        case PBM_SETBKCOLOR: setColor(QPalette::Base, static_cast<COLORREF>(lp)); return CLR_DEFAULT;
        default: return handleDefault(msg, wp, lp);
        }
    }
};

} // namespace

LRESULT CALLBACK progressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<ProgressControl>(h, msg, wp, lp);
}

} // namespace kvuser
