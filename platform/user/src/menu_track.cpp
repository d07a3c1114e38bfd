// Menus on the screen: QMenu popups and the QMenuBar of a window built from
// menu objects, WM_INITMENU / WM_INITMENUPOPUP before a popup shows (so
// that handlers can rebuild it), WM_MENUSELECT while the user moves, the
// chosen command as WM_COMMAND or WM_SYSCOMMAND; TrackPopupMenuEx; and a
// popup of our own that shows the columns of MF_MENUBREAK items.
#include "gdi_bridge.h"
#include "menu_bar_buttons.h"
#include "menu_internal.h"
#include "menu_keys.h"
#include "menus.h"
#include "nonclient.h"
#include "user_state.h"

#include "win/errors.h"

#include <QActionGroup>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include <functional>

namespace kvuser {

namespace {

// Shows menu objects through Qt and tells the owner window what happens in them. fillMenuBar
// builds a lasting bar whose popups are filled when they open, while trackMenu runs one popup
// modally, a QMenu or, when the menu has column breaks, a ColumnPopup. Both hand their popups a
// shared MenuSession with the owner, the notification switch and the callback for a chosen
// command: the bar's callback posts the command at once, trackMenu's only records it until the
// loop has ended. Opening messages are sent before the items are read, so a handler's changes
// appear in the popup.
QString qtext(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// Builds the high word of WM_MENUSELECT. A checked and grayed item under the mouse gives MF_HILITE
// 0x80, MF_CHECKED 0x8, MF_GRAYED 0x1 and MF_MOUSESELECT 0x8000, together 0x8089, which still fits
// the WORD the callers cast to.
UINT selectFlags(const MenuItem& it, bool system, bool mouse)
{
    UINT f = MF_HILITE | (it.state & (MF_CHECKED | MF_GRAYED | MF_DISABLED)) |
             (it.type & (MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR));
    if (it.sub) f |= MF_POPUP;
    if (system) f |= MF_SYSMENU;
    if (mouse) f |= MF_MOUSESELECT;
    return f;
}

// Looks at the menu's own items and not into its submenus; trackMenu picks the popup class by the
// answer for the root menu.
bool hasBreaks(const std::vector<MenuItem>& items)
{
    for (auto& it : items)
        if (it.type & (MF_MENUBREAK | MF_MENUBARBREAK)) return true;
    return false;
}

// How a shown menu talks back: to whom, whether notifications go out, and
// what happens to a chosen command.
struct MenuSession {
    // Tested with IsWindow before each notification, since a handler of an earlier message may
    // have destroyed the window.
    HWND owner = nullptr;
    bool notify = true;
    bool rightButton = true;
    // Gets the command's id and whether it came from a system menu, which decides between
    // WM_SYSCOMMAND and WM_COMMAND.
    std::function<void(UINT id, bool system)> choose;
};
using SessionPtr = std::shared_ptr<MenuSession>;

void sendSelect(const SessionPtr& s, HMENU menu, const MenuItem& it, int index, bool system)
{
    if (!s->notify || !IsWindow(s->owner)) return;
    // An item with a submenu is reported by its position, a command by its id: a submenu at index
    // 2 sends 2 whatever its id is.
    UINT item = it.sub ? static_cast<UINT>(index) : it.id;
    SendMessageA(s->owner, WM_MENUSELECT,
                 MAKEWPARAM(static_cast<WORD>(item), static_cast<WORD>(selectFlags(it, system, true))),
                 reinterpret_cast<LPARAM>(menu));
}

void sendInitPopup(const SessionPtr& s, HMENU menu, int index, bool system)
{
    if (!s->notify || !IsWindow(s->owner)) return;
    // SendMessageA returns only when the handler is done, so a caller that reads the menu's items
    // after this sees them as the handler left them.
    SendMessageA(s->owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                 MAKELPARAM(static_cast<WORD>(index), system ? 1 : 0));
}

void sendUninitPopup(const SessionPtr& s, HMENU menu, bool system)
{
    if (!s->notify || !IsWindow(s->owner)) return;
    SendMessageA(s->owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, system ? MF_SYSMENU : 0));
}

// Keeps the right button from choosing an item when the caller did not ask for it.
class RightButtonFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Only the release is swallowed, as that is what triggers an item; presses and moves still
        // reach the menu.
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
            return true;
        return false;
    }
};

// Declared ahead because attachSubmenu and populate refer to each other.
void populate(QMenu* qm, HMENU hm, const SessionPtr& s);

// A submenu QMenu that asks for WM_INITMENUPOPUP and rebuilds before it shows.
void attachSubmenu(QMenu* sub, HMENU hsub, int index, bool system, const SessionPtr& s)
{
    sub->setProperty("kvHmenu", static_cast<qulonglong>(reinterpret_cast<ULONG_PTR>(hsub)));
    // Each level is filled only when it is about to show, so building a menu never descends into
    // its submenus, and a menu is read afresh at each opening. With sub as the context object the
    // connection ends with the submenu.
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, hsub, index, system, s] {
        sendInitPopup(s, hsub, index, system);
        populate(sub, hsub, s);
    });
    QObject::connect(sub, &QMenu::aboutToHide, sub, [hsub, system, s] { sendUninitPopup(s, hsub, system); });
    if (!s->rightButton) sub->installEventFilter(new RightButtonFilter(sub));
    followKeysOf(sub);
}

void populate(QMenu* qm, HMENU hm, const SessionPtr& s)
{
    bool system = false;
    std::vector<MenuItem> items = menuItemsOf(hm, &system);
    // QMenu::clear removes the actions but does not delete the submenus, which are children of qm;
    // without this loop each reopening would leave another set of them behind.
    for (QMenu* old : qm->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    qm->clear();
    // The handler connected at the end is tied to one set of items. Left in place, it would run
    // beside the new one and send WM_MENUSELECT twice, once from the old items.
    QObject::disconnect(qm, SIGNAL(hovered(QAction*)), nullptr, nullptr);
    qm->setProperty("kvHmenu", static_cast<qulonglong>(reinterpret_cast<ULONG_PTR>(hm)));
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& it = items[i];
        QAction* a = nullptr;
        if (it.type & MF_SEPARATOR) {
            a = qm->addSeparator();
        } else if (it.sub) {
            auto* sub = new QMenu(qtext(it.text), qm);
            attachSubmenu(sub, it.sub, static_cast<int>(i), system, s);
            a = qm->addMenu(sub);
        } else {
            a = qm->addAction(qtext(it.text));
            // Only commands carry data; the triggered handlers ignore an action without it.
            a->setData(QVariant::fromValue<uint>(it.id));
        }
        // The item's position in the menu, by which the hovered handler finds it again.
        a->setProperty("kvIndex", static_cast<int>(i));
        a->setEnabled(!(it.state & (MF_GRAYED | MF_DISABLED)));
        if (!(it.type & MF_SEPARATOR) && (it.state & MF_CHECKED)) {
            a->setCheckable(true);
            a->setChecked(true);
            if (it.type & MFT_RADIOCHECK) {
                // A group holding this one action makes Qt draw a radio mark instead of a check
                // mark. Its parent is the action, so it goes when the action does.
                auto* g = new QActionGroup(a);
                g->setExclusive(true);
                g->addAction(a);
            }
        }
        if (it.state & MFS_DEFAULT) {
            QFont f = a->font();
            f.setBold(true);
            a->setFont(f);
        }
        // The item's own bitmap wins; otherwise the check state picks one of the pair, so a
        // checked item without a bitmap shows it.checked. If that is null too, the action gets no
        // icon.
        HBITMAP bmp = it.bitmap ? it.bitmap : ((it.state & MF_CHECKED) ? it.checked : it.unchecked);
        if (bmp) {
            QImage img = imageOfBitmap(bmp);
            if (!img.isNull()) a->setIcon(QIcon(QPixmap::fromImage(img)));
            if ((it.type & MF_BITMAP) && it.text.empty()) a->setText(QString());
        }
    }
    // The lambda keeps its own copy of the items, so kvIndex still matches the actions on screen
    // when the menu object is edited while shown.
    QObject::connect(qm, &QMenu::hovered, qm, [hm, system, s, items](QAction* a) {
        int i = a->property("kvIndex").toInt();
        if (i >= 0 && static_cast<size_t>(i) < items.size())
            sendSelect(s, hm, items[static_cast<size_t>(i)], i, system);
    });
}

// ---- the popup of our own for menus in columns ------------------------------------------------------

class ColumnPopup : public QWidget {
public:
    // The root is a local of trackMenu, while deeper levels are made with new by openChild and
    // have no Qt parent. Each level must therefore be released by the one above it or by its own
    // key handling, and closing must not delete the widget by itself.
    ColumnPopup(HMENU hm, SessionPtr session, ColumnPopup* parentPopup)
        : QWidget(nullptr, Qt::Popup), hm_(hm), s_(std::move(session)), parent_(parentPopup)
    {
        followKeysOf(this);
        setObjectName(QStringLiteral("kvColumnMenu"));
        setAttribute(Qt::WA_DeleteOnClose, false);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        rebuild();
    }
    ~ColumnPopup() override { closeChild(); }

    HMENU menu() const { return hm_; }
    int selected() const { return selected_; }
    const std::vector<MenuItem>& items() const { return items_; }
    // The root ends the session when hidden: chosen, dismissed or clicked outside.
    std::function<void()> onHidden;

    // Takes a new snapshot of the menu. items_ and rects_ are indexed together, so the layout has
    // to follow at once.
    void rebuild()
    {
        items_ = menuItemsOf(hm_, &system_);
        layoutItems();
    }

    void popupAt(QPoint global)
    {
        // Shifts the popup to stay on the screen that holds the point. With an available area from
        // 0 to 1919 and a popup 200 wide at x 1800, 2000 exceeds 1919 and x becomes 1719. The max
        // keeps the left or top edge visible when the popup is larger than the area; a point on no
        // screen is used as it is.
        QSize sz = size();
        if (QScreen* scr = QGuiApplication::screenAt(global)) {
            QRect avail = scr->availableGeometry();
            if (global.x() + sz.width() > avail.right())
                global.setX(std::max(avail.left(), avail.right() - sz.width()));
            if (global.y() + sz.height() > avail.bottom())
                global.setY(std::max(avail.top(), avail.bottom() - sz.height()));
        }
        move(global);
        show();
        setFocus(Qt::PopupFocusReason);
    }

    // Chooses the item at index (a command ends the whole popup).
    void activate(int index)
    {
        // Enter with nothing selected arrives here as -1 and does nothing.
        if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
        const MenuItem& it = items_[static_cast<size_t>(index)];
        if ((it.type & MF_SEPARATOR) || (it.state & (MF_GRAYED | MF_DISABLED))) return;
        if (it.sub) {
            openChild(index);
            if (child_) child_->selectFirst();
            return;
        }
        ColumnPopup* root = this;
        while (root->parent_) root = root->parent_;
        // The choice goes out before the popups close, because hiding the root is what ends
        // trackMenu's loop.
        if (s_->choose) s_->choose(it.id, system_);
        root->closeAll();
    }

    void selectFirst()
    {
        // Skips separators but not disabled items: those can be highlighted, and activate then
        // refuses them.
        for (size_t i = 0; i < items_.size(); ++i)
            if (!(items_[i].type & MF_SEPARATOR)) {
                select(static_cast<int>(i), false);
                return;
            }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOption frame;
        frame.initFrom(this);
        style()->drawPrimitive(QStyle::PE_PanelMenu, &frame, &p, this);
        style()->drawPrimitive(QStyle::PE_FrameMenu, &frame, &p, this);
        for (size_t i = 0; i < items_.size(); ++i) {
            QStyleOptionMenuItem opt = optionFor(static_cast<int>(i));
            style()->drawControl(QStyle::CE_MenuItem, &opt, &p, this);
            // The line runs in the middle of the 4 pixel gap that layoutItems leaves between
            // columns; MF_MENUBREAK alone gets the gap without a line.
            if (items_[i].type & MF_MENUBARBREAK) {
                QRect r = rects_[i];
                p.setPen(palette().color(QPalette::Mid));
                p.drawLine(r.left() - 2, margin_, r.left() - 2, height() - margin_ - 1);
            }
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        int i = itemAt(e->position().toPoint());
        // Acts only when the item under the mouse changes, so WM_MENUSELECT is not repeated for
        // each movement. Over a margin or gap the last selection stays.
        if (i >= 0 && i != selected_) {
            select(i, true);
            if (items_[static_cast<size_t>(i)].sub) openChild(i);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::RightButton && !s_->rightButton) return;
        if (!rect().contains(e->position().toPoint())) {
            closeAll();
            return;
        }
        int i = itemAt(e->position().toPoint());
        // An item with a submenu needs no click, as moving onto it has already opened the child.
        if (i >= 0 && !items_[static_cast<size_t>(i)].sub) activate(i);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // A popup window also receives presses made outside it, in its own coordinates, so a point
        // outside rect() means the user clicked elsewhere.
        if (!rect().contains(e->position().toPoint())) {
            ColumnPopup* root = this;
            while (root->parent_) root = root->parent_;
            root->closeAll();
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        switch (e->key()) {
        case Qt::Key_Escape:
            // Escape in a child closes just that level. The parent's child_ is cleared first so
            // that it keeps no pointer to a widget about to be deleted.
            if (parent_) {
                ColumnPopup* p = parent_;
                hide();
                p->child_ = nullptr;
                p->setFocus(Qt::PopupFocusReason);
                deleteLater();
            } else {
                closeAll();
            }
            return;
        case Qt::Key_Down: step(+1); return;
        case Qt::Key_Up: step(-1); return;
        case Qt::Key_Right: stepColumn(+1); return;
        case Qt::Key_Left: stepColumn(-1); return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: activate(selected_); return;
        default: break;
        }
        QString t = e->text();
        if (!t.isEmpty() && t[0].isPrint()) {
            QChar want = t[0].toLower();
            for (size_t i = 0; i < items_.size(); ++i) {
                QString text = qtext(items_[i].text);
                // Only the first ampersand counts: in "E&xit" it is at 1, so x or X matches. The
                // first item that fits is selected and activated at once, which opens it if it has
                // a submenu.
                int amp = text.indexOf(QLatin1Char('&'));
                if (amp >= 0 && amp + 1 < text.size() && text[amp + 1].toLower() == want) {
                    select(static_cast<int>(i), false);
                    activate(static_cast<int>(i));
                    return;
                }
            }
        }
    }
    void hideEvent(QHideEvent*) override
    {
        if (!parent_ && onHidden) {
            // The callback is taken out before it runs, so a second hide of the same root cannot
            // end the session again. Children never call it, since closing a submenu does not end
            // the menu.
            auto f = onHidden;
            onHidden = nullptr;
            f();
        }
    }

private:
    QStyleOptionMenuItem optionFor(int i) const
    {
        const MenuItem& it = items_[static_cast<size_t>(i)];
        QStyleOptionMenuItem opt;
        opt.initFrom(this);
        opt.rect = rects_[static_cast<size_t>(i)];
        opt.menuRect = rect();
        opt.text = qtext(it.text);
        opt.maxIconWidth = 0;
        opt.font = font();
        // The widest shortcut text, the part after a tab, sets one shared width for all items,
        // which lines the shortcuts up.
        opt.reservedShortcutWidth = tabWidth_;
        if (it.type & MF_SEPARATOR)
            opt.menuItemType = QStyleOptionMenuItem::Separator;
        else if (it.sub)
            opt.menuItemType = QStyleOptionMenuItem::SubMenu;
        else
            opt.menuItemType = QStyleOptionMenuItem::Normal;
        // A radio item keeps its Exclusive type even when unchecked; only the checked flag below
        // decides whether the mark is drawn.
        opt.checkType = (it.type & MFT_RADIOCHECK) ? QStyleOptionMenuItem::Exclusive
                        : (it.state & MF_CHECKED)  ? QStyleOptionMenuItem::NonExclusive
                                                   : QStyleOptionMenuItem::NotCheckable;
        opt.checked = (it.state & MF_CHECKED) != 0;
        opt.state = QStyle::State_None;
        if (!(it.state & (MF_GRAYED | MF_DISABLED))) opt.state |= QStyle::State_Enabled;
        if (i == selected_ && !(it.type & MF_SEPARATOR)) opt.state |= QStyle::State_Selected;
        if (it.state & MFS_DEFAULT) opt.font.setBold(true);
        return opt;
    }

    // Gives each item a rectangle, stacking them downwards until a break, and then sizes the popup
    // to hold all columns. Painting, hit testing and moving by keys all rely on these rectangles.
    void layoutItems()
    {
        rects_.assign(items_.size(), QRect());
        margin_ = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this) +
                  style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this);
        QFontMetrics fm(font());
        tabWidth_ = 0;
        for (auto& it : items_) {
            QString t = qtext(it.text);
            int tab = t.indexOf(QLatin1Char('\t'));
            if (tab >= 0) tabWidth_ = std::max(tabWidth_, fm.horizontalAdvance(t.mid(tab + 1)));
        }
        // Column by column: a break starts a new one.
        int x = margin_, y = margin_, columnWidth = 0, bottom = margin_;
        size_t columnStart = 0;
        // Ends the column holding items columnStart up to but not including end. Its items all get
        // the widest one's width, so highlight and mouse area span the column, and x moves on past
        // a gap of 4.
        auto closeColumn = [&](size_t end) {
            for (size_t k = columnStart; k < end; ++k) rects_[k].setWidth(columnWidth);
            x += columnWidth + 4;
            columnWidth = 0;
            y = margin_;
            columnStart = end;
        };
        for (size_t i = 0; i < items_.size(); ++i) {
            // A break on the first item is ignored, as it would close an empty column.
            if (i > 0 && (items_[i].type & (MF_MENUBREAK | MF_MENUBARBREAK))) closeColumn(i);
            QStyleOptionMenuItem opt;
            opt.initFrom(this);
            const MenuItem& it = items_[i];
            opt.text = qtext(it.text);
            opt.reservedShortcutWidth = tabWidth_;
            opt.menuItemType = (it.type & MF_SEPARATOR) ? QStyleOptionMenuItem::Separator
                               : it.sub                 ? QStyleOptionMenuItem::SubMenu
                                                        : QStyleOptionMenuItem::Normal;
            // Each item is measured as checkable, so its size does not depend on whether it is
            // checked now.
            opt.checkType = QStyleOptionMenuItem::NonExclusive;
            QString visible = opt.text;
            visible.remove(QLatin1Char('&'));
            // Measures the label only, without ampersands and without the part after the tab; the
            // room for shortcuts is added to columnWidth below.
            QSize content((it.type & MF_SEPARATOR) ? 0 : fm.horizontalAdvance(visible.section(QLatin1Char('\t'), 0, 0)),
                          (it.type & MF_SEPARATOR) ? 1 : fm.height());
            QSize sz = style()->sizeFromContents(QStyle::CT_MenuItem, &opt, content, this);
            rects_[i] = QRect(x, y, sz.width(), sz.height());
            columnWidth = std::max(columnWidth, sz.width() + tabWidth_);
            y += sz.height();
            bottom = std::max(bottom, y);
        }
        // The last column has no break after it and is closed here, or its items would keep uneven
        // widths and x would not count it.
        closeColumn(items_.size());
        // Takes back the gap after the last column. With margin 3 and columns of 100 and 80, x
        // runs 3, 107, 191, and 191 - 4 + 3 = 190, which is 3 + 100 + 4 + 80 + 3. The minimum of
        // 40 by 20 gives an empty menu a visible size.
        resize(std::max(40, x - 4 + margin_), std::max(20, bottom + margin_));
        update();
    }

    // Separators are found as well, so callers or activate must deal with them; margins and the
    // gaps between columns give -1.
    int itemAt(QPoint p) const
    {
        for (size_t i = 0; i < rects_.size(); ++i)
            if (rects_[i].contains(p)) return static_cast<int>(i);
        return -1;
    }

    void select(int i, bool mouse)
    {
        selected_ = i;
        update();
        if (i >= 0 && s_->notify && IsWindow(s_->owner)) {
            const MenuItem& it = items_[static_cast<size_t>(i)];
            UINT item = it.sub ? static_cast<UINT>(i) : it.id;
            SendMessageA(s_->owner, WM_MENUSELECT,
                         MAKEWPARAM(static_cast<WORD>(item), static_cast<WORD>(selectFlags(it, system_, mouse))),
                         reinterpret_cast<LPARAM>(hm_));
        }
        // An open child stays only while the selection is on the item that owns it, so coming back
        // to that item does not close and reopen it.
        if (child_ && (i < 0 || items_[static_cast<size_t>(i)].sub != child_->menu())) closeChild();
    }

    void step(int d)
    {
        if (items_.empty()) return;
        int n = static_cast<int>(items_.size());
        int i = selected_;
        for (int k = 0; k < n; ++k) {
            // Adding n keeps the operand from going negative and wraps at both ends: of 4 items, 3
            // goes down to (3 + 1 + 4) % 4 = 0 and 0 goes up to (0 - 1 + 4) % 4 = 3. At most n
            // tries are made, so a menu of separators alone ends the loop with nothing selected.
            i = (i + d + n) % n;
            if (!(items_[static_cast<size_t>(i)].type & MF_SEPARATOR)) {
                select(i, false);
                return;
            }
        }
    }

    // Right first tries to enter a submenu and Left in a child first returns to the parent; only
    // otherwise do they move between columns of this popup.
    void stepColumn(int d)
    {
        if (selected_ < 0) {
            if (d > 0 && parent_ == nullptr) selectFirst();
            return;
        }
        const MenuItem& cur = items_[static_cast<size_t>(selected_)];
        if (d > 0 && cur.sub) {
            activate(selected_);
            return;
        }
        if (d < 0 && parent_) {
            ColumnPopup* p = parent_;
            hide();
            p->child_ = nullptr;
            p->setFocus(Qt::PopupFocusReason);
            deleteLater();
            return;
        }
        // The item at the same height in the next or previous column.
        QRect r = rects_[static_cast<size_t>(selected_)];
        int best = -1, bestDy = 1 << 30;
        for (size_t i = 0; i < rects_.size(); ++i) {
            if (items_[i].type & MF_SEPARATOR) continue;
            bool side = d > 0 ? rects_[i].left() > r.left() : rects_[i].left() < r.left();
            if (!side) continue;
            int dx = std::abs(rects_[i].left() - r.left());
            int dy = std::abs(rects_[i].top() - r.top());
            // The weight of 1000 puts the horizontal distance first and lets height decide within
            // a column. An item 104 to the side and 40 lower scores 104040 and beats one 208 away
            // at the same height with 208000. bestDy holds this whole score.
            int score = dx * 1000 + dy;
            if (score < bestDy) {
                bestDy = score;
                best = static_cast<int>(i);
            }
        }
        if (best >= 0) select(best, false);
    }

    void openChild(int i)
    {
        const MenuItem& it = items_[static_cast<size_t>(i)];
        // Hovering or pressing Right on the item whose child is already open must not rebuild it.
        if (child_ && child_->menu() == it.sub) return;
        closeChild();
        if (!it.sub || (it.state & (MF_GRAYED | MF_DISABLED))) return;
        // Sent before the child is made, because its constructor reads the items and would
        // otherwise miss what the handler changes.
        if (s_->notify && IsWindow(s_->owner)) sendInitPopup(s_, it.sub, i, system_);
        child_ = new ColumnPopup(it.sub, s_, this);
        QRect r = rects_[static_cast<size_t>(i)];
        child_->popupAt(mapToGlobal(QPoint(r.right(), r.top())));
    }

    void closeChild()
    {
        if (!child_) return;
        ColumnPopup* c = child_;
        // Cleared before the message goes out, so a handler that leads back here finds no child
        // and cannot close it twice.
        child_ = nullptr;
        if (s_->notify && IsWindow(s_->owner)) sendUninitPopup(s_, c->menu(), system_);
        c->hide();
        // Deletion waits for the event loop, as one of the child's own event handlers may still be
        // on the stack. Its destructor then closes any level below it.
        c->deleteLater();
    }

    void closeAll()
    {
        closeChild();
        hide();
    }

    HMENU hm_;
    SessionPtr s_;
    // Not owned, and null for the root, which is how the code recognises it. child_ is the level
    // opened from here and is this popup's to release.
    ColumnPopup* parent_;
    ColumnPopup* child_ = nullptr;
    std::vector<MenuItem> items_;
    std::vector<QRect> rects_;
    bool system_ = false;
    // -1 while nothing is selected.
    int selected_ = -1;
    int margin_ = 0;
    int tabWidth_ = 0;
};

// Moves the requested point to the popup's top left corner. With x 500 and a width of 120,
// TPM_RIGHTALIGN gives 380 and TPM_CENTERALIGN 440; without a flag the point is already that
// corner.
QPoint aligned(QPoint at, QSize sz, UINT flags)
{
    if (flags & TPM_RIGHTALIGN)
        at.rx() -= sz.width();
    else if (flags & TPM_CENTERALIGN)
        at.rx() -= sz.width() / 2;
    if (flags & TPM_BOTTOMALIGN)
        at.ry() -= sz.height();
    else if (flags & TPM_VCENTERALIGN)
        at.ry() -= sz.height() / 2;
    return at;
}

// How many trackMenu calls are running, nested ones included. It needs no lock, as trackMenu
// touches it only after its check for the GUI thread.
int g_trackDepth = 0;

} // namespace

void updateMenuBar(QMenuBar* bar, const std::vector<MenuItem>& items)
{
    // Actions and items are paired by position alone, which works because fillMenuBar adds one
    // action for each item, a hidden one for a corner button. If the counts differ, the surplus is
    // left untouched.
    const QList<QAction*> actions = bar->actions();
    for (qsizetype i = 0; i < actions.size() && static_cast<size_t>(i) < items.size(); ++i) {
        const MenuItem& it = items[static_cast<size_t>(i)];
        if (it.type & MF_SEPARATOR) continue;
        const QString text = qtext(it.text);
        if (actions[i]->text() != text) actions[i]->setText(text);
        actions[i]->setEnabled(!(it.state & (MF_GRAYED | MF_DISABLED)));
    }
}

bool menuBarBusy(QMenuBar* bar)
{
    // Covers the time when the opening handlers run and the popup is not visible yet, which the
    // loop below would miss.
    if (bar->property("kvOpening").toBool()) return true;
    for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->isVisible()) return true;
    return false;
}

void fillMenuBar(QMenuBar* bar, HWND owner, HMENU hm)
{
    for (QMenu* old : bar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    bar->clear();
    // Done before the test for a null menu, so a bar that loses its menu loses its corner buttons
    // too.
    clearMenuBarButtons(bar);
    if (!hm) return;
    auto s = std::make_shared<MenuSession>();
    s->owner = owner;
    s->choose = [owner](UINT id, bool system) {
        // Posted, not sent, so the command runs from the message queue and not inside the signal
        // of a popup that is still closing.
        PostMessageA(owner, system ? WM_SYSCOMMAND : WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    };
    std::vector<MenuItem> items = menuItemsOf(hm);
    // The menu loop of the bar: WM_INITMENU when it opens, WM_EXITMENULOOP when it closes.
    auto active = std::make_shared<bool>(false);
    // maybeLeave looks at the bar from a timer, by which time the bar may have been deleted; the
    // pointer is then null.
    QPointer<QMenuBar> guard(bar);
    auto enter = [owner, hm, active] {
        // The flag is shared by all popups of the bar, so moving from one title to the next stays
        // within one menu loop and sends WM_INITMENU once.
        if (*active) return;
        *active = true;
        SendMessageA(owner, WM_ENTERMENULOOP, FALSE, 0);
        SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(hm), 0);
    };
    auto maybeLeave = [owner, active, guard] {
        // Put off to the next turn of the event loop: when the user moves to another title, one
        // popup hides before the next shows, and a test made right away would take that for the
        // end of the menu.
        QTimer::singleShot(0, [owner, active, guard] {
            if (!*active) return;
            if (guard && guard->activeAction() && guard->activeAction()->menu() &&
                guard->activeAction()->menu()->isVisible())
                return;
            *active = false;
            if (!IsWindow(owner)) return;
            // A flags word of 0xFFFF with a null menu is the standard sign that the menu has
            // closed.
            SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
            SendMessageA(owner, WM_EXITMENULOOP, FALSE, 0);
            // Changes made while it was open show now.
            widgetSyncNonClient(owner);
        });
    };
    std::vector<MenuItem> buttons;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& it = items[i];
        QAction* a;
        if (it.type & MF_SEPARATOR) {
            a = bar->addSeparator();
        } else if (isMenuBarButton(it)) {
            // In the corner; a hidden action keeps the bar's actions in step with the items.
            buttons.push_back(it);
            a = bar->addAction(QString());
            a->setVisible(false);
        } else if (it.sub) {
            auto* sub = new QMenu(qtext(it.text), bar);
            followKeysOf(sub);
            sub->setProperty("kvHmenu", static_cast<qulonglong>(reinterpret_cast<ULONG_PTR>(it.sub)));
            HMENU hsub = it.sub;
            int index = static_cast<int>(i);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, hsub, index, s, enter, guard] {
                // The handlers of WM_INITMENU and WM_INITMENUPOPUP may change
                // the menus; the bar is not rebuilt under the opening popup.
                if (guard) guard->setProperty("kvOpening", true);
                // The order matters: the loop messages, then WM_INITMENUPOPUP, and only then
                // populate, which reads the menu as the handlers left it.
                enter();
                sendInitPopup(s, hsub, index, false);
                populate(sub, hsub, s);
                if (guard) guard->setProperty("kvOpening", false);
            });
            QObject::connect(sub, &QMenu::aboutToHide, sub, [hsub, s, maybeLeave] {
                sendUninitPopup(s, hsub, false);
                maybeLeave();
            });
            QObject::connect(sub, &QMenu::triggered, sub, [s](QAction* act) {
                if (act->menu() || !act->data().isValid()) return;
                if (s->choose) s->choose(act->data().toUInt(), false);
            });
            a = bar->addMenu(sub);
        } else {
            a = bar->addAction(qtext(it.text));
            UINT id = it.id;
            // A title without a submenu chooses its command directly and sends no menu loop
            // messages.
            QObject::connect(a, &QAction::triggered, bar, [s, id] {
                if (s->choose) s->choose(id, false);
            });
        }
        a->setEnabled(!(it.state & (MF_GRAYED | MF_DISABLED)));
    }
    // The corner buttons use the same session, so their commands reach the owner just as those of
    // the popups do. With no buttons collected, the corner stays empty.
    setMenuBarButtons(bar, buttons, [s](UINT id) {
        if (s->choose) s->choose(id, false);
    });
}

BOOL trackMenu(HMENU hm, UINT flags, int x, int y, HWND owner, const RECT*, bool system)
{
    if (!menuValid(hm)) {
        setError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!IsWindow(owner)) {
        setError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A QMenu or QWidget needs a full QApplication, so a program with only a core or gui
    // application object fails here instead of reaching the widgets.
    if (!onGuiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        setError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    if (g_trackDepth > 0 && !(flags & TPM_RECURSE)) {
        setError(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    bool sysMenu = system;
    {
        // The lock is held for this lookup only. It is a plain mutex, and the handlers called
        // below may use menu functions that take it.
        std::lock_guard lk(menus().mx);
        if (auto m = findMenuLocked(hm)) sysMenu = sysMenu || m->system;
    }
    auto s = std::make_shared<MenuSession>();
    s->owner = owner;
    s->notify = !(flags & TPM_NONOTIFY);
    s->rightButton = (flags & TPM_RIGHTBUTTON) != 0;
    UINT chosen = 0;
    bool chosenSys = false;
    // Only records the choice: it may have to be the return value, and otherwise the command
    // should follow the messages that end the loop.
    s->choose = [&chosen, &chosenSys](UINT id, bool sys) {
        chosen = id;
        chosenSys = sys;
    };
    // Sent before hasBreaks and populate read the items, so a handler may fill the menu or even
    // give it columns. TPM_NONOTIFY leaves all of this out.
    if (s->notify) {
        SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(hm), 0);
        sendInitPopup(s, hm, 0, sysMenu);
    }
    ++g_trackDepth;
    if (hasBreaks(menuItemsOf(hm))) {
        ColumnPopup popup(hm, s, nullptr);
        QEventLoop loop;
        popup.onHidden = [&loop] { loop.quit(); };
        popup.popupAt(aligned(QPoint(x, y), popup.size(), flags));
        // If the popup is already hidden again, its quit came before the loop began, and exec
        // would then wait with nothing left to end it.
        if (popup.isVisible()) loop.exec();
        // Cut off before the locals go, as the callback refers to loop, which is destroyed before
        // popup.
        popup.onHidden = nullptr;
    } else {
        QMenu qm;
        qm.setObjectName(QStringLiteral("kvPopupMenu"));
        if (!s->rightButton) qm.installEventFilter(new RightButtonFilter(&qm));
        followKeysOf(&qm);
        populate(&qm, hm, s);
        QObject::connect(&qm, &QMenu::triggered, &qm, [s](QAction* act) {
            if (act->menu() || !act->data().isValid()) return;
            bool sys = false;
            // An action's parent is the QMenu that created it, so its kvHmenu names the menu the
            // command sits in, which may be a submenu with a system flag of its own.
            HMENU from =
                reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(act->parent()->property("kvHmenu").toULongLong()));
            menuItemsOf(from, &sys);
            if (s->choose) s->choose(act->data().toUInt(), sys);
        });
        QObject::connect(&qm, &QMenu::aboutToHide, &qm, [s, hm, sysMenu] { sendUninitPopup(s, hm, sysMenu); });
        // The menu has not been shown and has no final size yet, so the alignment works from its
        // size hint.
        QPoint at = aligned(QPoint(x, y), qm.sizeHint(), flags);
        qm.exec(at);
        // Commands from any level of a tracked system menu count as system commands, even if the
        // submenu itself is not marked so. An id of 0 means that nothing was chosen.
        chosenSys = chosenSys || (chosen && sysMenu);
    }
    --g_trackDepth;
    // The owner is tested again, since it may have been destroyed while the menu was open.
    if (s->notify && IsWindow(owner)) {
        SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    }
    // The id goes back to the caller and no command is posted; 0 says the menu was dismissed.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen && IsWindow(owner))
        PostMessageA(owner, chosenSys ? WM_SYSCOMMAND : WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    BOOL WINAPI TrackPopupMenuEx(HMENU hm, UINT flags, int x, int y, HWND owner, LPTPMPARAMS tpm)
    {
        return trackMenu(hm, flags, x, y, owner, tpm ? &tpm->rcExclude : nullptr, false);
    }

    BOOL WINAPI TrackPopupMenu(HMENU hm, UINT flags, int x, int y, int, HWND owner, const RECT* rc)
    {
        return trackMenu(hm, flags, x, y, owner, rc, false);
    }

    BOOL WINAPI EndMenu()
    {
        if (!onGuiThread()) return FALSE;
        // Closes the active popup only. When that is the root of a tracked menu, hiding it is what
        // lets trackMenu return.
        if (QWidget* p = QApplication::activePopupWidget()) {
            p->close();
            return TRUE;
        }
        return FALSE;
    }
}
