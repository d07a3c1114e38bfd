// Tab control (SysTabControl32): a QTabBar over a framed display area; items
// with texts, images and data; TCN_SELCHANGING (which may refuse) and
// TCN_SELCHANGE for the user's changes only; item rectangles, hit tests and
// TCM_ADJUSTRECT between the window and its display area.
#include "control.h"
#include "control_procs.h"
#include "image_lists.h"
#include "defproc.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace kvuser {

namespace {

// Shows a tab control through a QTabBar inside a framed widget. The control's own item list and
// current index are the authority: a message that changes them calls show(), which copies them
// into the bar with Qt's signals blocked. Clicks, arrow keys and TCM_SETCURFOCUS go through
// userSelect(), which asks the parent first and reports the change afterwards, while TCM_SETCURSEL
// changes the index without a notification. Rectangles given out are in window coordinates, so
// positions from the bar are shifted by where it sits.
class TabControl;

// Lays the bar along one edge and paints the display area's frame in the rest. The bar is its Qt
// child and goes with it; the control is a plain pointer back.
class TabArea : public QWidget {
public:
    explicit TabArea(TabControl* c);
    TabControl* control;
    QTabBar* bar;

    bool bottom = false;  // TCS_BOTTOM: the tabs below the display area
    bool buttons = false; // TCS_BUTTONS: no frame around the display area

    // The bar takes the full width and the height it asks for: in an area 200 high with a hint of
    // 24 it sits at y 0, or at y 176 with the tabs below. Run it after a resize and after a change
    // of texts or icons, which can change the hint.
    void placeBar()
    {
        int h = bar->sizeHint().height();
        bar->setGeometry(0, bottom ? height() - h : 0, width(), h);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (buttons) return;
        QPainter p(this);
        QStyleOptionTabWidgetFrame opt;
        opt.initFrom(this);
        int h = bar->height();
        // The frame reaches 2 pixels under the bar so that the tabs join it. With a height of 200
        // and a bar of 24, it is 178 high and starts at 22, or at 0 with the tabs below.
        opt.rect = bottom ? QRect(0, 0, width(), height() - h + 2) : QRect(0, h - 2, width(), height() - h + 2);
        opt.shape = bar->shape();
        opt.tabBarSize = bar->size();
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &p, this);
    }
    void resizeEvent(QResizeEvent*) override { placeBar(); }
};

struct TabItem {
    std::string text;
    int image = -1;
    LPARAM lParam = 0;
    DWORD state = 0;
};

class TabControl : public Control {
public:
    using Control::Control;

    std::vector<TabItem> items;
    // Index into the items, or -1 for no current tab; inserting and deleting must shift it so that
    // it stays on the same tab.
    int cur = -1;
    int focus = -1;
    int quiet = 0;
    HIMAGELIST images = nullptr;

    TabArea* area() const { return dynamic_cast<TabArea*>(widget()); }
    QTabBar* bar() const { return area() ? area()->bar : nullptr; }

    QWidget* makeWidget() override
    {
        auto* a = new TabArea(this);
        // The styles are copied into the widget once, here, so a later style change does not move
        // the bar or bring the frame back.
        a->bottom = (style() & TCS_BOTTOM) != 0;
        a->buttons = (style() & TCS_BUTTONS) != 0;
        if (a->bottom) a->bar->setShape(QTabBar::RoundedSouth);
        return a;
    }
    bool paintTransparent() const override { return true; }
    UINT dlgCode(const MSG*) override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

    bool valid(int i) const { return i >= 0 && static_cast<size_t>(i) < items.size(); }

    // Makes the number of tabs match by adding or removing at the end, then rewrites each text and
    // icon, so the caller need not say what changed. Without a widget it does nothing and the
    // items simply keep the state.
    void show()
    {
        QTabBar* b = bar();
        if (!b) return;
        ++quiet;
        // Setting the index would otherwise make the bar emit its change signals, though the
        // change comes from the control itself.
        QSignalBlocker block(b);
        while (b->count() > static_cast<int>(items.size())) b->removeTab(b->count() - 1);
        while (b->count() < static_cast<int>(items.size())) b->addTab(QString());
        for (size_t i = 0; i < items.size(); ++i) {
            b->setTabText(static_cast<int>(i), qstr(items[i].text));
            QImage img = images ? imageListImage(images, items[i].image) : QImage();
            b->setTabIcon(static_cast<int>(i), img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
        }
        if (valid(cur)) b->setCurrentIndex(cur);
        --quiet;
        if (area()) {
            area()->placeBar();
            area()->update();
        }
    }

    int barHeight() const
    {
        if (QTabBar* b = bar()) return b->sizeHint().height();
        return 22;
    }

    // The user picks a tab: TCN_SELCHANGING may refuse it.
    void userSelect(int i)
    {
        // A click beside the tabs arrives as -1 and ends here, as does picking the tab that is
        // already current, so neither notifies.
        if (!valid(i) || i == cur) return;
        // A nonzero answer refuses the change and leaves the old tab current. While the parent
        // handles this, TCM_GETCURSEL still gives the old index; by TCN_SELCHANGE it gives the new
        // one.
        if (notifyCode(TCN_SELCHANGING)) return;
        cur = focus = i;
        show();
        notifyCode(TCN_SELCHANGE);
    }

    QRect tabRect(int i) const
    {
        QTabBar* b = bar();
        if (!b || !valid(i)) return {};
        return b->tabRect(i).translated(b->pos());
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case TCM_INSERTITEMA: {
            auto* in = reinterpret_cast<const TCITEMA*>(lp);
            if (!in) return -1;
            // An index past the end appends and a negative one inserts in front; the index really
            // used is returned.
            int at = std::clamp(i, 0, static_cast<int>(items.size()));
            TabItem it;
            if ((in->mask & TCIF_TEXT) && in->pszText) it.text = in->pszText;
            if (in->mask & TCIF_IMAGE) it.image = in->iImage;
            if (in->mask & TCIF_PARAM) it.lParam = in->lParam;
            if (in->mask & TCIF_STATE) it.state = in->dwState & in->dwStateMask;
            items.insert(items.begin() + at, it);
            // A tab inserted at or before the current one pushes it along: current 1 and an insert
            // at 0 give 2.
            if (cur >= at && cur >= 0) ++cur;
            if (cur < 0) cur = 0; // the first tab is the current one
            show();
            return at;
        }
        case TCM_DELETEITEM:
            if (!valid(i)) return FALSE;
            items.erase(items.begin() + i);
            // Deleting the current tab leaves none current, and no notification is sent. Deleting
            // one before it moves the index down: current 3 and a delete of 1 give 2.
            if (cur == i) cur = -1;
            if (cur > i) --cur;
            show();
            return TRUE;
        case TCM_DELETEALLITEMS:
            items.clear();
            cur = focus = -1;
            show();
            return TRUE;
        case TCM_GETITEMCOUNT: return static_cast<LRESULT>(items.size());
        case TCM_GETITEMA: {
            auto* out = reinterpret_cast<TCITEMA*>(lp);
            if (!out || !valid(i)) return FALSE;
            const TabItem& it = items[static_cast<size_t>(i)];
            if ((out->mask & TCIF_TEXT) && out->pszText && out->cchTextMax > 0)
                copyText(it.text, out->pszText, static_cast<size_t>(out->cchTextMax));
            if (out->mask & TCIF_IMAGE) out->iImage = it.image;
            if (out->mask & TCIF_PARAM) out->lParam = it.lParam;
            if (out->mask & TCIF_STATE) out->dwState = it.state & out->dwStateMask;
            return TRUE;
        }
        case TCM_SETITEMA: {
            auto* in = reinterpret_cast<const TCITEMA*>(lp);
            if (!in || !valid(i)) return FALSE;
            TabItem& it = items[static_cast<size_t>(i)];
            if ((in->mask & TCIF_TEXT) && in->pszText) it.text = in->pszText;
            if (in->mask & TCIF_IMAGE) it.image = in->iImage;
            if (in->mask & TCIF_PARAM) it.lParam = in->lParam;
            // Bits outside the mask survive: state 1 with mask 2 and new bits 2 becomes 3.
            if (in->mask & TCIF_STATE) it.state = (it.state & ~in->dwStateMask) | (in->dwState & in->dwStateMask);
            show();
            return TRUE;
        }
        case TCM_GETCURSEL: return cur;
        case TCM_SETCURSEL: {
            // -1 stands for a bad index, and is also the answer when no tab was current before.
            if (!valid(i)) return -1;
            int old = cur;
            cur = focus = i;
            show();
            return old;
        }
        case TCM_GETCURFOCUS: return focus;
        case TCM_SETCURFOCUS:
            if (valid(i)) {
                focus = i;
                // Unlike TCM_SETCURSEL this acts as the user's choice: the parent is notified and
                // may refuse.
                if (i != cur) userSelect(i);
            }
            return 0;
        case TCM_GETITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            QRect r = tabRect(i);
            if (!rc || r.isNull()) return FALSE;
            *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            return TRUE;
        }
        case TCM_HITTEST: {
            auto* ht = reinterpret_cast<TCHITTESTINFO*>(lp);
            if (!ht) return -1;
            for (size_t k = 0; k < items.size(); ++k)
                if (tabRect(static_cast<int>(k)).contains(QPoint(ht->pt.x, ht->pt.y))) {
                    ht->flags = TCHT_ONITEM;
                    return static_cast<LRESULT>(k);
                }
            ht->flags = TCHT_NOWHERE;
            return -1;
        }
        case TCM_ADJUSTRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (!rc) return 0;
            // The tabs take a strip at the top, or at the bottom with TCS_BOTTOM.
            int strip = barHeight() + 2, m = 4;
            bool below = (style() & TCS_BOTTOM) != 0;
            int dTop = below ? m : strip, dBottom = below ? strip : m;
            int sign = wp ? -1 : 1; // TRUE: the window rectangle that has this display area
            rc->left += sign * m;
            rc->right -= sign * m;
            rc->top += sign * dTop;
            rc->bottom -= sign * dBottom;
            return 0;
        }
        case TCM_SETIMAGELIST: {
            HIMAGELIST old = images;
            images = reinterpret_cast<HIMAGELIST>(lp);
            show();
            return reinterpret_cast<LRESULT>(old);
        }
        case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images);
        case TCM_GETROWCOUNT: return 1;
        case TCM_SETITEMSIZE: return MAKELONG(80, barHeight());
        case TCM_SETPADDING:
        case TCM_SETITEMEXTRA: return TRUE;
        case TCM_SETMINTABWIDTH: return 0;
        case WM_LBUTTONDOWN: {
            if (QTabBar* b = bar(); b && keptTarget(msg, wp, lp) == b) {
                discard(msg, wp, lp);
                // The message has window coordinates and tabAt() wants the bar's own, which differ
                // when the bar is at the bottom.
                int at = b->tabAt(QPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)) - b->pos());
                if (!(style() & TCS_FOCUSNEVER)) SetFocus(hwnd);
                userSelect(at);
                return 0;
            }
            return handleDefault(msg, wp, lp);
        }
        case WM_LBUTTONUP:
            if (QTabBar* b = bar(); b && keptTarget(msg, wp, lp) == b) {
                discard(msg, wp, lp);
                notifyCode(NM_CLICK);
                return 0;
            }
            return handleDefault(msg, wp, lp);
        case WM_RBUTTONUP: notifyCode(NM_RCLICK); return handleDefault(msg, wp, lp);
        case WM_KEYDOWN: {
            discard(msg, wp, lp);
            NMTCKEYDOWN kd{};
            kd.wVKey = static_cast<WORD>(wp);
            // The parent hears of the key before the arrows act, so the step starts from whatever
            // tab its handler left current. The arrows stop at the ends and do not wrap.
            notify(kd.hdr, TCN_KEYDOWN);
            if (wp == VK_LEFT && cur > 0) userSelect(cur - 1);
            if (wp == VK_RIGHT && valid(cur + 1)) userSelect(cur + 1);
            return 0;
        }
        default: return handleDefault(msg, wp, lp);
        }
    }
};

TabArea::TabArea(TabControl* c) : control(c), bar(new QTabBar(this))
{
    // The area paints its own frame, so the bar's base line is turned off. The bar takes no Qt
    // focus, since the control's window handles the arrow keys.
    bar->setDrawBase(false);
    bar->setExpanding(false);
    bar->setFocusPolicy(Qt::NoFocus);
}

} // namespace

LRESULT CALLBACK tabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<TabControl>(h, msg, wp, lp);
}

} // namespace kvuser
