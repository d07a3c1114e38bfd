// Status bar (msctls_statusbar32): parts with texts (tabs centre and right
// align), borders, icons and owner drawing, the simple mode, a size grip; it
// keeps itself at the bottom of its parent's client area.
#include "control.h"
#include "control_procs.h"
#include "icons.h"
#include "defproc.h"

#include "../gdi_bridge.h"
#include "win/user_qt.h"

#include <QPainter>
#include <QSizeGrip>
#include <qdrawutil.h>

namespace kvuser {

namespace {

// Keeps a status bar's state and draws it into a Qt widget. Messages reach the control's handler,
// which changes the parts or the simple part and asks for a repaint; the widget's paint event then
// calls back into the control, which works out the rectangles afresh from the client size.
// Painting, SB_GETRECT and the accessible name choose between the list of parts and the single
// simple part by the same flag, so they agree on what is shown. The part list holds at least one
// entry at all times, which lets the window text be stored in part 0 without a check.
struct Part {
    int right = -1;
    std::string text;
    UINT flags = 0;
    LPARAM data = 0; // owner-drawn parts: the value of SB_SETTEXT
    HICON icon = nullptr;
    std::string tip;
};

class StatusControl;

// The control holds the state; this widget passes painting back to it through a plain pointer it
// does not own. The grip is a Qt child, so it is deleted with the widget, and it stays null
// without SBARS_SIZEGRIP.
class StatusWidget : public QWidget {
public:
    explicit StatusWidget(StatusControl* c) : control(c) {}
    StatusControl* control;
    QSizeGrip* grip = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override
    {
        if (grip)
            grip->setGeometry(width() - grip->sizeHint().width(), height() - grip->sizeHint().height(),
                              grip->sizeHint().width(), grip->sizeHint().height());
    }
};

class StatusControl : public Control {
public:
    using Control::Control;

    std::vector<Part> parts{Part{}};
    Part simplePart;
    bool simple = false;
    int minHeight = 0;

    QWidget* makeWidget() override
    {
        auto* w = new StatusWidget(this);
        if (style() & SBARS_SIZEGRIP) w->grip = new QSizeGrip(w);
        return w;
    }
    bool paintTransparent() const override { return true; }

    // Text height plus 8 pixels, unless SB_SETMINHEIGHT asked for more: a font 13 pixels high
    // gives 21, and a minimum of 30 gives 30.
    int height() const
    {
        QFontMetrics fm(qfontOf(drawFont()));
        return std::max(minHeight, fm.height() + 8);
    }

    // The rectangles of the parts in the client area.
    std::vector<QRect> rects() const
    {
        RECT cr{};
        GetClientRect(hwnd, &cr);
        std::vector<QRect> out;
        int left = 0;
        // Both branches give a temporary copy, which the const reference keeps alive to the end of
        // the method. Writing to it would not change the control's parts.
        const auto& ps = simple ? std::vector<Part>{simplePart} : parts;
        for (size_t i = 0; i < ps.size(); ++i) {
            // A negative right edge means up to the end of the bar, and the simple part takes the
            // whole width. In a client area 300 wide, edges 100, 200, -1 give widths 100, 98 and
            // 98 starting at 0, 102 and 202, since each part starts 2 pixels after the last edge.
            // Edges that run backwards give width 0.
            int right = ps[i].right < 0 || simple ? cr.right : std::min<int>(ps[i].right, cr.right);
            out.push_back(QRect(left, 2, std::max(0, right - left), std::max(0, static_cast<int>(cr.bottom) - 2)));
            left = right + 2;
        }
        return out;
    }

    // Sets position and size together from the parent's client area, so it has to run again when
    // the font, the minimum height or the size changes. A parent 300 high and a bar 21 high put
    // the top at 279. With either of the two excluded styles the bar keeps the geometry the
    // program gave it.
    void reposition()
    {
        DWORD s = style();
        if (s & (CCS_NOPARENTALIGN | CCS_NORESIZE)) return;
        HWND p = parent();
        if (!p) return;
        RECT pr{};
        GetClientRect(p, &pr);
        int h = height();
        // CCS_BOTTOM contains the bit of CCS_TOP, so the field is masked and compared whole. A bar
        // with neither style goes to the bottom.
        bool top = (s & CCS_BOTTOM) == CCS_TOP;
        SetWindowPos(hwnd, nullptr, 0, top ? 0 : pr.bottom - h, pr.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // SB_SIMPLEID is tested before the range, since it names the simple part and not a place in
    // the list. The pointer goes stale when SB_SETPARTS resizes the list, so use it within one
    // message.
    Part* part(int i)
    {
        if (i == SB_SIMPLEID) return &simplePart;
        if (i < 0 || static_cast<size_t>(i) >= parts.size()) return nullptr;
        return &parts[static_cast<size_t>(i)];
    }

    // The texts shown, as the bar's accessible name: a screen reader (or a
    // test over the accessibility bus) reads what the painted parts say.
    void announce()
    {
        std::string shown;
        for (const Part& p : simple ? std::vector<Part>{simplePart} : parts) {
            // Owner-drawn parts hold a program value and no text, so they add nothing; empty parts
            // are skipped too, which avoids stray gaps between the joined texts.
            if (p.text.empty() || (p.flags & SBT_OWNERDRAW)) continue;
            if (!shown.empty()) shown += "  ";
            shown += p.text;
        }
        // The window's own widget and the painted one inside it.
        for (QWidget* w : {kvWidgetOfWindow(hwnd), widget()})
            if (w) w->setAccessibleName(QString::fromStdString(shown));
    }

    void paint(QPainter& p, QWidget* w)
    {
        p.fillRect(w->rect(), sysColor(COLOR_3DFACE));
        auto rs = rects();
        const auto& ps = simple ? std::vector<Part>{simplePart} : parts;
        for (size_t i = 0; i < ps.size() && i < rs.size(); ++i) {
            QRect r = rs[i];
            const Part& pt = ps[i];
            // Drawn here, not by the style: some styles draw no frame for status items.
            if (!(pt.flags & SBT_NOBORDERS)) qDrawShadePanel(&p, r, w->palette(), !(pt.flags & SBT_POPOUT), 1);
            QRect inner = r.adjusted(2, 1, -2, -1);
            if (pt.flags & SBT_OWNERDRAW) {
                // A narrow part can leave an inner rectangle of no size, and a QImage of no size
                // cannot be painted on, so at least one pixel is made.
                QImage img(inner.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
                img.fill(sysColor(COLOR_3DFACE));
                // QRect's right and bottom are the last pixels inside, while a RECT ends one past
                // them, hence the added 1.
                RECT rc{inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1};
                ownerDraw(0, static_cast<UINT>(i), ODA_DRAWENTIRE, 0, rc, static_cast<ULONG_PTR>(pt.data), img);
                p.drawImage(inner.topLeft(), img);
                continue;
            }
            if (pt.icon) {
                QImage icon = iconImage(pt.icon);
                if (!icon.isNull()) {
                    QImage small = icon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                    p.drawImage(inner.left(), inner.top() + (inner.height() - small.height()) / 2, small);
                    // Moves the text's left edge past the icon: one scaled to 16 pixels shifts it
                    // by 18. Centred text is then centred in what remains.
                    inner.setLeft(inner.left() + small.width() + 2);
                }
            }
            // A tab centres what follows it, a second tab right-aligns it.
            QStringList pieces = qstr(pt.text).split(QLatin1Char('\t'));
            Qt::Alignment al[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
            p.setPen(sysColor(COLOR_BTNTEXT));
            p.setFont(w->font());
            // "a\tb\tc" draws a at the left, b in the centre and c at the right, all in the same
            // rectangle; "\t\tc" draws just the right one. Pieces after the third are dropped.
            for (int k = 0; k < pieces.size() && k < 3; ++k)
                if (!pieces[k].isEmpty())
                    p.drawText(inner, static_cast<int>(al[k] | Qt::AlignVCenter | Qt::TextSingleLine), pieces[k]);
        }
    }

    // The window text, from creation on, is part 0's.
    void onText() override
    {
        // Part 0 exists even before SB_SETPARTS, because the list starts with one part and a count
        // of 0 is refused.
        parts[0].text = text();
        if (widget()) widget()->update();
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        // The text messages pack two values into wParam: the low byte is the part and the high
        // byte the drawing flags. 0x0102 means part 2 with SBT_NOBORDERS. Messages that carry a
        // full index read wp themselves.
        int i = static_cast<int>(LOBYTE(wp));
        switch (msg) {
        case WM_CREATE: reposition(); return 0;
        case WM_SIZE: reposition(); return 0;
        case SB_SETPARTS: {
            auto* rights = reinterpret_cast<const int*>(lp);
            if (!rights || wp == 0 || wp > 256) return FALSE;
            // Parts that remain keep their text, icon and tip; new ones start empty, and those
            // past the new count are lost.
            parts.resize(wp);
            for (size_t k = 0; k < wp; ++k) parts[k].right = rights[k];
            if (widget()) widget()->update();
            return TRUE;
        }
        case SB_GETPARTS: {
            auto* out = reinterpret_cast<int*>(lp);
            // Copies no more edges than the caller has room for, yet returns the full count, so a
            // call with a null pointer can ask for the number first.
            for (size_t k = 0; out && k < parts.size() && k < wp; ++k) out[k] = parts[k].right;
            return static_cast<LRESULT>(parts.size());
        }
        case SB_SETTEXTA: {
            Part* pt = part(i);
            if (!pt) return FALSE;
            pt->flags = static_cast<UINT>(wp) & 0xFF00u;
            // An owner-drawn part keeps lParam as an opaque value, handed back when drawing and by
            // SB_GETTEXTA. It must not be read as a string, so the text is cleared.
            if (pt->flags & SBT_OWNERDRAW) {
                pt->data = lp;
                pt->text.clear();
            } else {
                pt->text = lp ? reinterpret_cast<const char*>(lp) : "";
            }
            announce();
            if (widget()) widget()->update();
            return TRUE;
        }
        case SB_GETTEXTA:
        case SB_GETTEXTLENGTHA: {
            Part* pt = part(i);
            if (!pt) return 0;
            if (pt->flags & SBT_OWNERDRAW) return static_cast<LRESULT>(pt->data);
            // The message carries no buffer size: the caller needs room for the length given by
            // SB_GETTEXTLENGTHA plus the terminating zero.
            if (msg == SB_GETTEXTA && lp)
                std::memcpy(reinterpret_cast<char*>(lp), pt->text.c_str(), pt->text.size() + 1);
            return MAKELONG(static_cast<WORD>(pt->text.size()), static_cast<WORD>(pt->flags));
        }
        case SB_GETRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            auto rs = rects();
            size_t k = simple ? 0 : static_cast<size_t>(wp);
            if (!rc || k >= rs.size()) return FALSE;
            *rc = {rs[k].left(), rs[k].top(), rs[k].right() + 1, rs[k].bottom() + 1};
            return TRUE;
        }
        case SB_GETBORDERS: {
            if (auto* b = reinterpret_cast<int*>(lp)) {
                // These match what rects() uses: parts start at x 0 and y 2, with 2 pixels between
                // them. Change both together.
                b[0] = 0;
                b[1] = 2;
                b[2] = 2;
            }
            return TRUE;
        }
        case SB_SETMINHEIGHT:
            minHeight = static_cast<int>(wp);
            reposition();
            return 0;
        case SB_SIMPLE:
            // Setting the mode it already has sends no notification. On a real change the flag is
            // set first, so a parent that asks SB_ISSIMPLE from the notification gets the new
            // mode.
            if (simple != (wp != 0)) {
                simple = wp != 0;
                notifyCode(SBN_SIMPLEMODECHANGE);
                announce();
                if (widget()) widget()->update();
            }
            return 0;
        case SB_ISSIMPLE: return simple;
        case SB_SETICON: {
            // The icon messages name the simple part by -1, which part() would reject, so it is
            // turned into SB_SIMPLEID.
            Part* pt = part(static_cast<int>(wp) == -1 ? SB_SIMPLEID : static_cast<int>(wp));
            if (!pt) return FALSE;
            pt->icon = reinterpret_cast<HICON>(lp);
            if (widget()) widget()->update();
            return TRUE;
        }
        case SB_GETICON: {
            Part* pt = part(static_cast<int>(wp) == -1 ? SB_SIMPLEID : static_cast<int>(wp));
            return pt ? reinterpret_cast<LRESULT>(pt->icon) : 0;
        }
        case SB_SETTIPTEXTA:
            if (Part* pt = part(static_cast<int>(wp))) pt->tip = lp ? reinterpret_cast<const char*>(lp) : "";
            return 0;
        case SB_GETTIPTEXTA: {
            Part* pt = part(LOWORD(wp));
            if (pt && lp) copyText(pt->tip, reinterpret_cast<char*>(lp), HIWORD(wp));
            return 0;
        }
        case SB_SETBKCOLOR: return static_cast<LRESULT>(CLR_DEFAULT);
        case WM_LBUTTONUP: {
            LRESULT r = handleDefault(msg, wp, lp);
            notifyCode(NM_CLICK);
            return r;
        }
        case WM_LBUTTONDBLCLK: {
            LRESULT r = handleDefault(msg, wp, lp);
            notifyCode(NM_DBLCLK);
            return r;
        }
        case WM_RBUTTONUP: notifyCode(NM_RCLICK); return handleDefault(msg, wp, lp);
        case WM_SETFONT: {
            LRESULT r = handleDefault(msg, wp, lp);
            // The new font has to be in place first, because the height is measured from it.
            reposition();
            return r;
        }
        default: return handleDefault(msg, wp, lp);
        }
    }
};

void StatusWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    control->paint(p, this);
}

} // namespace

LRESULT CALLBACK statusBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<StatusControl>(h, msg, wp, lp);
}

} // namespace kvuser
