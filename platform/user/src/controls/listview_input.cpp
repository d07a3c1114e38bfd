// A list view's clicks and keys, and the editing of item labels.

#include "listview_control.h"
#include "label_edit.h"

#include <QTimer>

#include <algorithm>

namespace kvuser {

// Turns mouse, key and character input into selection changes and notifications, and runs the
// editing of labels. A press is remembered in pressed, pressAt, clickPending and editPending; a
// later move turns it into a drag, or the release completes it as a click that may start an edit
// after a delay. While a label is edited, editor and editing are set, and the callback given to
// beginLabelEdit clears them. A notification's handler may change the list or destroy the window,
// so several rows and handles are checked again after one.
HWND ListViewControl::beginEdit(int row)
{
    if (!valid(row)) return nullptr;
    // There is one editor at a time, so an open edit is ended before another starts.
    if (editor) endLabelEdit(editor, false);
    ensureVisible(row);
    std::string text = textOf(row, 0);
    // pszText is not const, so the handler gets a writable, zero-terminated copy, which must live
    // until notify returns.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    NMLVDISPINFOA di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    di.item.iItem = row;
    di.item.lParam = items[static_cast<size_t>(row)].lParam;
    di.item.state = items[static_cast<size_t>(row)].state;
    di.item.pszText = buf.data();
    di.item.cchTextMax = static_cast<int>(buf.size());
    if (notify(di.hdr, LVN_BEGINLABELEDITA)) return nullptr;
    // A nonzero reply above refuses the edit. The row is tested again because the handler may have
    // removed items.
    if (!valid(row)) return nullptr;
    QRect r = itemRect(row, LVIR_LABEL);
    // The editor is at least 60 pixels wide: a label from 20 to 49 would end at 50, but the right
    // edge becomes 80.
    RECT rc{r.left(), r.top(), std::max(r.right() + 1, r.left() + 60), r.bottom() + 1};
    editing = row;
    editor = beginLabelEdit(hwnd, rc, text, drawFont(), [this](bool cancelled, const std::string& t) {
        // The row is read from the member and both members are cleared before the notification, so
        // its handler finds no edit open.
        int at = editing;
        editing = -1;
        editor = nullptr;
        if (!valid(at)) return;
        std::vector<char> b(t.begin(), t.end());
        b.push_back(0);
        NMLVDISPINFOA end{};
        end.item.mask = LVIF_TEXT | LVIF_PARAM;
        end.item.iItem = at;
        end.item.lParam = items[static_cast<size_t>(at)].lParam;
        // A cancelled edit is still reported, with null text to tell it from an accepted one.
        end.item.pszText = cancelled ? nullptr : b.data();
        end.item.cchTextMax = static_cast<int>(b.size());
        LRESULT keep = notify(end.hdr, LVN_ENDLABELEDITA);
        // The new text is stored only if the edit was not cancelled, the handler returned nonzero,
        // the row still exists and its text is not supplied by callback.
        if (!cancelled && keep && valid(at) && !items[static_cast<size_t>(at)].callback[0]) {
            items[static_cast<size_t>(at)].texts[0] = t;
            if (model) model->rowChanged(at);
        }
        if (IsWindow(hwnd)) SetFocus(hwnd);
    });
    return editor;
}

LRESULT ListViewControl::editLabel(WPARAM wp)
{
    int i = static_cast<int>(wp);
    // A negative index opens nothing and ends the current edit, if there is one.
    if (i < 0) {
        if (editor) endLabelEdit(editor, true);
        return 0;
    }
    return reinterpret_cast<LRESULT>(beginEdit(i));
}

bool ListViewControl::onViewport(UINT msg, WPARAM wp, LPARAM lp) const
{
    QAbstractItemView* v = view();
    QObject* t = keptTarget(msg, wp, lp);
    // A message without a kept target counts as meant for the viewport.
    return !t || (v && t == v->viewport());
}

NMITEMACTIVATE ListViewControl::activation(int row, int sub, QPoint at) const
{
    NMITEMACTIVATE ia{};
    ia.iItem = row;
    ia.iSubItem = sub;
    ia.ptAction = {at.x(), at.y()};
    // For a point beside the items row is -1, and lParam keeps the zero it was initialised with.
    if (valid(row)) ia.lParam = items[static_cast<size_t>(row)].lParam;
    if (GetKeyState(VK_SHIFT) & 0x8000) ia.uKeyFlags |= 0x0004;   // LVKF_SHIFT
    if (GetKeyState(VK_CONTROL) & 0x8000) ia.uKeyFlags |= 0x0002; // LVKF_CONTROL
    return ia;
}

LRESULT ListViewControl::mouse(UINT msg, WPARAM wp, LPARAM lp)
{
    // Input aimed at another widget of the view goes to the default handling and must not touch
    // the selection.
    if (!onViewport(msg, wp, lp)) return handleDefault(msg, wp, lp);
    discard(msg, wp, lp);
    QPoint at(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    UINT flags = 0;
    int sub = 0;
    int row = hitTest(at, &flags, &sub);
    bool ctrl = (wp & MK_CONTROL) != 0, shift = (wp & MK_SHIFT) != 0;
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        if (GetFocus() != hwnd) SetFocus(hwnd);
        bool right = msg == WM_RBUTTONDOWN;
        pressed = row;
        pressAt = at;
        pressRight = right;
        dragSent = false;
        clickPending = true;
        // This returns before the capture is taken but with clickPending set, so the release still
        // sends a click notification.
        if (row < 0) {
            // A click beside the items takes the selection away.
            if (!right && !ctrl && !shift) selectOnly(-1);
            pressed = -1;
            return 0;
        }
        // Read before the selection changes below, since both the edit test and the choice of
        // action depend on the state before the press.
        bool wasSelected = (items[static_cast<size_t>(row)].state & LVIS_SELECTED) != 0;
        // An edit can follow only a left press on the label of the row that already was selected
        // and focused. The first click on a row just selects it.
        editPending =
            !right && (style() & LVS_EDITLABELS) && wasSelected && (flags & LVHT_ONITEMLABEL) && row == focusItem;
        // A right press on a selected row keeps the whole selection, so a context menu can act on
        // all of it.
        if (right) {
            if (!wasSelected) selectOnly(row);
        } else if (!single() && ctrl) {
            // Ctrl toggles this row alone and makes it the new anchor, from which a later Shift
            // click selects its range.
            setState(row, wasSelected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
            setState(row, LVIS_FOCUSED, LVIS_FOCUSED);
            mark = row;
        } else if (!single() && shift && valid(mark)) {
            selectRange(mark, row);
        } else if (!wasSelected || single()) {
            selectOnly(row);
        } else {
            setState(row, LVIS_FOCUSED, LVIS_FOCUSED); // a selected row keeps the others until the release
        }
        // Capture brings in the moves and the release even outside the window. The move handler
        // starts no drag without it.
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (pressed < 0 || dragSent || GetCapture() != hwnd) return 0;
        // Either direction is enough to start a drag. If both limits are 4, a move of 3 and 1 is
        // ignored, while 4 and 0 starts it.
        if (std::abs(at.x() - pressAt.x()) < GetSystemMetrics(SM_CXDRAG) &&
            std::abs(at.y() - pressAt.y()) < GetSystemMetrics(SM_CYDRAG))
            return 0;
        dragSent = true;
        editPending = false;
        int item = pressed;
        // The press is closed and the capture released before the notification, because its
        // handler may run a drag of its own. dragSent then keeps the release from counting as a
        // click.
        pressed = -1;
        ReleaseCapture();
        NMLISTVIEW nm{};
        nm.iItem = item;
        nm.ptAction = {pressAt.x(), pressAt.y()};
        if (valid(item)) nm.lParam = items[static_cast<size_t>(item)].lParam;
        notify(nm.hdr, pressRight ? LVN_BEGINRDRAG : LVN_BEGINDRAG);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        bool right = msg == WM_RBUTTONUP;
        if (GetCapture() == hwnd) ReleaseCapture();
        int item = pressed;
        pressed = -1;
        // The release that ends a double click is no click of its own.
        bool wasClick = clickPending;
        clickPending = false;
        if (dragSent || !wasClick) return 0;
        // Finishes what the press put off: a plain click on one of several selected rows reduces
        // the selection to that row, but only on release, so that all of them can be dragged.
        if (!right && item >= 0 && item == row && !ctrl && !shift && !single() &&
            (items[static_cast<size_t>(item)].state & LVIS_SELECTED))
            selectOnly(item);
        if (!right && editPending && row == item) {
            editPending = false;
            HWND self = hwnd;
            // The timer is bound to the widget and does not fire once that is gone. The copied
            // handle is tested before any member is read, and the row must still exist, have the
            // focus and not compete with an open editor.
            QTimer::singleShot(static_cast<int>(GetDoubleClickTime()), widget(), [this, self, item] {
                if (IsWindow(self) && valid(item) && !editor && focusItem == item) beginEdit(item);
            });
        }
        NMITEMACTIVATE ia = activation(row, sub, at);
        LRESULT handled = notify(ia.hdr, right ? NM_RCLICK : NM_CLICK);
        // An unhandled right click becomes WM_CONTEXTMENU, which carries screen coordinates. A
        // nonzero reply to NM_RCLICK suppresses it.
        if (right && !handled) {
            POINT s{at.x(), at.y()};
            ClientToScreen(hwnd, &s);
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(s.x, s.y));
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        editPending = false;
        clickPending = false;
        bool right = msg == WM_RBUTTONDBLCLK;
        NMITEMACTIVATE ia = activation(row, sub, at);
        notify(ia.hdr, right ? NM_RDBLCLK : NM_DBLCLK);
        // The row is tested after the double click notification, whose handler may have removed
        // it.
        if (!right && valid(row)) {
            NMITEMACTIVATE act = activation(row, sub, at);
            notify(act.hdr, LVN_ITEMACTIVATE);
        }
        return 0;
    }
    default: return 0;
    }
}

// Counts the rows from 0 on that share the first one's left edge. If rows 0 to 7 start at 0 and
// row 8 at 120, the answer is 8; it is never below 1.
int ListViewControl::rowsPerColumn() const
{
    QRect first = cellRect(0, 0);
    int n = 1;
    while (n < count() && cellRect(n, 0).left() == first.left()) ++n;
    return n;
}

LRESULT ListViewControl::key(WPARAM vk)
{
    NMLVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    notify(kd.hdr, LVN_KEYDOWN);
    // The handler of LVN_KEYDOWN may have destroyed the window or emptied the list. Past this
    // point count() is at least 1.
    if (!IsWindow(hwnd) || items.empty()) return 0;
    // With no focused item cur is -1, so Down goes to row 0 and a page of 10 goes to row 9.
    int cur = valid(focusItem) ? focusItem : -1;
    int page = 10;
    if (QAbstractItemView* v = view()) {
        QRect r0 = cellRect(0, 0);
        page = std::max(1, v->viewport()->height() / std::max(1, r0.height()));
    }
    int to = -1;
    bool listMode = !report();
    int perColumn = listMode ? rowsPerColumn() : page;
    switch (vk) {
    case VK_UP: to = std::max(0, cur - 1); break;
    case VK_DOWN: to = std::min(count() - 1, cur + 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count() - 1; break;
    case VK_PRIOR: to = std::max(0, cur - page); break;
    case VK_NEXT: to = std::min(count() - 1, cur + page); break;
    case VK_LEFT:
        // Left and Right jump a whole column: with 8 rows in each, row 3 goes right to 11 and left
        // to 0. In report view to stays -1 and the selection is not changed.
        if (listMode) to = std::max(0, cur - perColumn);
        break;
    case VK_RIGHT:
        if (listMode) to = std::min(count() - 1, cur + perColumn);
        break;
    case VK_SPACE:
        // Space toggles the focused row only together with Ctrl.
        if (valid(cur) && (GetKeyState(VK_CONTROL) & 0x8000))
            setState(cur, (items[static_cast<size_t>(cur)].state & LVIS_SELECTED) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        return 0;
    case VK_RETURN: {
        notifyCode(NM_RETURN);
        if (valid(cur)) {
            NMITEMACTIVATE act = activation(cur, 0, QPoint());
            notify(act.hdr, LVN_ITEMACTIVATE);
        }
        return 0;
    }
    default: return 0;
    }
    if (to < 0) return 0;
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0, ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    // Shift selects from the anchor to the target, Ctrl moves the focus without changing the
    // selection, and a plain key selects the target alone.
    if (!single() && shift && valid(mark))
        selectRange(mark, to);
    else if (!single() && ctrl) {
        setState(to, LVIS_FOCUSED, LVIS_FOCUSED);
        ensureVisible(to);
    } else
        selectOnly(to);
    return 0;
}

void ListViewControl::onChar(const std::string& text)
{
    // The search starts after the focused row and wraps round: with 5 items and the focus on 3 it
    // tries 4, 0, 1, 2, 3. Typing the same letter again therefore steps through the matches.
    int start = valid(focusItem) ? focusItem + 1 : 0;
    for (int k = 0; k < count(); ++k) {
        int i = (start + k) % count();
        if (qstr(textOf(i, 0)).startsWith(qstr(text), Qt::CaseInsensitive)) {
            selectOnly(i);
            return;
        }
    }
}

} // namespace kvuser
