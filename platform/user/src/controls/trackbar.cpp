// Trackbar (msctls_trackbar32) over QSlider: range, position, line and page
// sizes, ticks; the user's moves reach the parent as WM_HSCROLL / WM_VSCROLL
// with the TB_ codes, programmatic ones do not.
#include "control.h"
#include "control_procs.h"

#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QStyleOptionSlider>

#include <algorithm>

namespace kvuser {

namespace {

// Keeps its range and position in a QSlider and translates between trackbar messages and Qt
// signals. handle() answers the TBM_ messages through get() and quietly(), which raises quiet so
// that the signal handlers ignore changes made by the program. For a user's move, actionTriggered
// leaves a code in pendingCode and the valueChanged that follows sends it to the parent through
// send(). Keys skip that path: handle() sets the value quietly and sends the code itself. moved
// remembers that a TB_ENDTRACK is still owed, which the next button or key release pays.
class TrackControl : public Control {
public:
    using Control::Control;

    // A depth rather than a flag, so that nested quietly() calls stay silent until the outermost
    // one ends.
    int quiet = 0;
    // The TB_ code waiting for its value change; -1 when there is nothing to report.
    int pendingCode = -1;
    bool moved = false; // an action since the last button or key release
    int selStart = 0, selEnd = 0;
    HWND buddies[2] = {};

    QSlider* slider() const { return qobject_cast<QSlider*>(widget()); }

    QWidget* makeWidget() override
    {
        DWORD s = style();
        auto* sl = new QSlider((s & TBS_VERT) ? Qt::Vertical : Qt::Horizontal);
        // Win32's vertical trackbar has its minimum at the top.
        if (s & TBS_VERT) sl->setInvertedAppearance(true);
        // Toggles what the line above chose: a vertical reversed slider is inverted twice and has
        // its minimum at the bottom.
        if (s & TBS_REVERSED) sl->setInvertedAppearance(!sl->invertedAppearance());
        // Set explicitly because Qt's own defaults differ: 0 to 99 with a page step of 10.
        sl->setRange(0, 100);
        sl->setPageStep(20);
        sl->setSingleStep(1);
        // TBS_BOTTOM and TBS_RIGHT are zero and cannot be tested for, so they are what remains in
        // the last branch.
        if (s & TBS_NOTICKS)
            sl->setTickPosition(QSlider::NoTicks);
        else if (s & TBS_BOTH)
            sl->setTickPosition(QSlider::TicksBothSides);
        else if (s & TBS_TOP)
            sl->setTickPosition((s & TBS_VERT) ? QSlider::TicksLeft : QSlider::TicksAbove);
        else
            sl->setTickPosition((s & TBS_VERT) ? QSlider::TicksRight : QSlider::TicksBelow);
        sl->setTickInterval(1);
        // Qt emits this before valueChanged, so the code is ready when the value arrives. An
        // action at the end of the range changes no value: nothing is sent, and the next action
        // overwrites the code.
        QObject::connect(sl, &QAbstractSlider::actionTriggered, sl, [this](int a) {
            if (quiet) return;
            switch (a) {
            case QAbstractSlider::SliderSingleStepAdd: pendingCode = TB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: pendingCode = TB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: pendingCode = TB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: pendingCode = TB_PAGEUP; break;
            case QAbstractSlider::SliderToMinimum: pendingCode = TB_TOP; break;
            case QAbstractSlider::SliderToMaximum: pendingCode = TB_BOTTOM; break;
            case QAbstractSlider::SliderMove: pendingCode = TB_THUMBTRACK; break;
            default: pendingCode = -1; break;
            }
        });
        QObject::connect(sl, &QAbstractSlider::valueChanged, sl, [this](int v) {
            if (quiet || pendingCode < 0) return;
            int code = pendingCode;
            // Cleared before send(), since the parent runs its handler inside that call and must
            // not find a code that has already been used.
            pendingCode = -1;
            moved = true;
            // Only thumb codes carry a position; for the others the parent asks with TBM_GETPOS.
            send(code, code == TB_THUMBTRACK ? v : 0);
        });
        QObject::connect(sl, &QAbstractSlider::sliderReleased, sl, [this] {
            if (quiet) return;
            QSlider* s2 = slider();
            // The final position goes out before the end of the drag. Clearing moved afterwards
            // keeps the button release in handle() from sending a second TB_ENDTRACK.
            send(TB_THUMBPOSITION, s2 ? s2->value() : 0);
            send(TB_ENDTRACK, 0);
            moved = false;
        });
        return sl;
    }

    void send(int code, int pos)
    {
        HWND p = parent();
        if (!p) return;
        UINT msg = (style() & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        // The position travels in 16 bits, so 70000 arrives as 4464. The window handle in lParam
        // tells the parent that a control is speaking and not its own scroll bar, which passes
        // null.
        SendMessageA(p, msg, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)),
                     reinterpret_cast<LPARAM>(hwnd));
    }

    bool paintTransparent() const override { return true; }
    UINT dlgCode(const MSG*) override { return DLGC_WANTARROWS; }

    int get(int which) const
    {
        QSlider* s = slider();
        if (!s) return 0;
        switch (which) {
        case 0: return s->value();
        case 1: return s->minimum();
        case 2: return s->maximum();
        case 3: return s->pageStep();
        case 4: return s->singleStep();
        default: return 0;
        }
    }

    // Runs f on the slider with reports switched off. Without a slider f is not called at all, so
    // the setters then do nothing.
    template <class F>
    void quietly(F f)
    {
        QSlider* s = slider();
        if (!s) return;
        ++quiet;
        f(s);
        --quiet;
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case TBM_GETPOS: return get(0);
        case TBM_GETRANGEMIN: return get(1);
        case TBM_GETRANGEMAX: return get(2);
        case TBM_SETPOS: quietly([&](QSlider* s) { s->setValue(static_cast<int>(lp)); }); return 0;
        case TBM_SETRANGE:
            // The words are signed: a low word of 0xFFF6 is -10. A narrower range can move the
            // value too, which is why this runs quietly.
            quietly([&](QSlider* s) { s->setRange(static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))); });
            return 0;
        case TBM_SETRANGEMIN: quietly([&](QSlider* s) { s->setMinimum(static_cast<int>(lp)); }); return 0;
        case TBM_SETRANGEMAX: quietly([&](QSlider* s) { s->setMaximum(static_cast<int>(lp)); }); return 0;
        case TBM_SETPAGESIZE: {
            // Read before the change, because the message returns the previous size.
            int old = get(3);
            quietly([&](QSlider* s) { s->setPageStep(static_cast<int>(lp)); });
            return old;
        }
        case TBM_GETPAGESIZE: return get(3);
        case TBM_SETLINESIZE: {
            int old = get(4);
            quietly([&](QSlider* s) { s->setSingleStep(static_cast<int>(lp)); });
            return old;
        }
        case TBM_GETLINESIZE: return get(4);
        case TBM_SETTICFREQ:
            // A frequency of 0 becomes 1, as Qt takes an interval of 0 as leave to choose its own.
            quietly([&](QSlider* s) { s->setTickInterval(std::max<int>(1, static_cast<int>(wp))); });
            return 0;
        case TBM_CLEARTICS:
        case TBM_SETTIC: return TRUE;
        case TBM_GETNUMTICS: {
            QSlider* s = slider();
            if (!s || (style() & TBS_NOTICKS)) return 0;
            // Counts the tick at the minimum too: 0 to 100 with an interval of 10 gives 100 / 10 +
            // 1 = 11.
            return (s->maximum() - s->minimum()) / std::max(1, s->tickInterval()) + 1;
        }
        case TBM_SETSEL:
            selStart = static_cast<short>(LOWORD(lp));
            selEnd = static_cast<short>(HIWORD(lp));
            return 0;
        case TBM_SETSELSTART: selStart = static_cast<int>(lp); return 0;
        case TBM_SETSELEND: selEnd = static_cast<int>(lp); return 0;
        case TBM_GETSELSTART: return selStart;
        case TBM_GETSELEND: return selEnd;
        case TBM_CLEARSEL: selStart = selEnd = 0; return 0;
        case TBM_GETTHUMBRECT:
        case TBM_GETCHANNELRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            QSlider* s = slider();
            if (!rc) return 0;
            *rc = {};
            if (!s) return 0;
            // Filled by hand because QSlider's initStyleOption() is protected; the style needs the
            // range, position and direction to place the handle.
            QStyleOptionSlider opt;
            opt.initFrom(s);
            opt.orientation = s->orientation();
            opt.minimum = s->minimum();
            opt.maximum = s->maximum();
            opt.sliderPosition = s->sliderPosition();
            opt.sliderValue = s->value();
            // Follows Qt's own rule: a vertical slider is upside down when not inverted, a
            // horizontal one when inverted. The usual vertical trackbar is inverted, so this is
            // false and its minimum is at the top.
            opt.upsideDown = s->invertedAppearance() != (s->orientation() == Qt::Vertical);
            opt.tickPosition = static_cast<QSlider::TickPosition>(s->tickPosition());
            // QRect's right and bottom are inclusive while RECT's are exclusive, hence the + 1
            // below: left 0 and width 10 give right() 9 and a RECT right of 10.
            QRect r = s->style()->subControlRect(
                QStyle::CC_Slider, &opt, msg == TBM_GETTHUMBRECT ? QStyle::SC_SliderHandle : QStyle::SC_SliderGroove,
                s);
            *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            return 0;
        }
        case TBM_SETBUDDY: {
            // A nonzero wParam picks slot 0, here and in TBM_GETBUDDY; the handle replaced is
            // returned.
            HWND old = buddies[wp ? 0 : 1];
            buddies[wp ? 0 : 1] = reinterpret_cast<HWND>(lp);
            return reinterpret_cast<LRESULT>(old);
        }
        case TBM_GETBUDDY: return reinterpret_cast<LRESULT>(buddies[wp ? 0 : 1]);
        case WM_KEYDOWN: {
            // The keys are the control's: up and left go towards the minimum
            // in either orientation, and Page Up too (Qt's slider differs).
            int code = -1;
            switch (wp) {
            case VK_LEFT:
            case VK_UP: code = TB_LINEUP; break;
            case VK_RIGHT:
            case VK_DOWN: code = TB_LINEDOWN; break;
            case VK_PRIOR: code = TB_PAGEUP; break;
            case VK_NEXT: code = TB_PAGEDOWN; break;
            case VK_HOME: code = TB_TOP; break;
            case VK_END: code = TB_BOTTOM; break;
            default: return handleDefault(msg, wp, lp);
            }
            discard(msg, wp, lp);
            // Quiet, so that valueChanged does not report the move as well; the single report is
            // the send() below.
            quietly([&](QSlider* sl) {
                int v = sl->value();
                switch (code) {
                case TB_LINEUP: v -= sl->singleStep(); break;
                case TB_LINEDOWN: v += sl->singleStep(); break;
                case TB_PAGEUP: v -= sl->pageStep(); break;
                case TB_PAGEDOWN: v += sl->pageStep(); break;
                case TB_TOP: v = sl->minimum(); break;
                default: v = sl->maximum(); break;
                }
                // Stops at the ends: 95 plus a page of 20 is 115, which becomes 100 in the default
                // range.
                sl->setValue(std::clamp(v, sl->minimum(), sl->maximum()));
            });
            moved = true;
            // Sent after the value is set, so a parent that asks for TBM_GETPOS gets the new one.
            // It goes out even when the value was already at its limit.
            send(code, 0);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_KEYUP: {
            // Comes first so that Qt can end a thumb drag, whose sliderReleased handler clears
            // moved.
            LRESULT r = handleDefault(msg, wp, lp);
            // The end of a line or page move (a thumb drag ended through its release).
            if (moved) {
                // Cleared before sending, so one run of repeated key presses ends with one
                // TB_ENDTRACK.
                moved = false;
                send(TB_ENDTRACK, 0);
            }
            return r;
        }
        default: return handleDefault(msg, wp, lp);
        }
    }
};

} // namespace

LRESULT CALLBACK trackBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<TrackControl>(h, msg, wp, lp);
}

} // namespace kvuser
