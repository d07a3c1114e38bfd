// A tree view's clicks and keys, drags, and the editing of item labels.

#include "treeview_control.h"
#include "label_edit.h"

#include <QTimer>

#include <algorithm>

namespace kvuser {

// Turns mouse and keyboard input into selection, expansion, drags and label edits, telling the
// parent at each stage. A button press records the item, the point and the button; later moves
// compare against that record to start a drag, and the release sends the click or schedules an
// edit. Notification handlers can delete items or the whole window, so handles are checked again
// after many of the calls that run them. beginEdit opens the editor, and its callback finishes the
// edit.
HWND TreeControl::beginEdit(KvTreeItem* it)
{
    if (!valid(it)) return nullptr;
    // Only one editor runs at a time; the old one is ended first, so that its callback clears
    // editing and editor before they are set again below.
    if (editor) endLabelEdit(editor, false);
    ensureVisible(it);
    NMTVDISPINFOA di{};
    std::string text = textOf(it);
    // The parent gets a writable, zero-ended copy, so changes it makes in the buffer do not touch
    // the item's own text.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back(0);
    di.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_PARAM;
    di.item.hItem = it;
    di.item.state = it->state;
    di.item.lParam = it->lParam;
    di.item.pszText = buf.data();
    di.item.cchTextMax = static_cast<int>(buf.size());
    // A nonzero answer to TVN_BEGINLABELEDIT refuses the edit.
    if (notify(di.hdr, TVN_BEGINLABELEDITA)) return nullptr;
    if (!valid(it)) return nullptr;
    Parts p;
    if (!partsOf(it, p)) return nullptr;
    // The box leaves room to type: 40 pixels past the label, and at least 60 wide. A label from
    // 100 to 110 gives max(150, 160) = 160 as the right edge.
    RECT rc{p.label.left(), p.label.top(), std::max<int>(p.label.right() + 40, p.label.left() + 60),
            p.label.bottom() + 1};
    editing = it;
    editor = beginLabelEdit(hwnd, rc, text, drawFont(), [this](bool cancelled, const std::string& t) {
        KvTreeItem* item = editing;
        // Both fields are cleared before the parent is told, so a handler that starts another edit
        // finds no editor in place.
        editing = nullptr;
        editor = nullptr;
        // freeAll sets editing to null when the edited item goes; the edit then ends without a
        // notification.
        if (!item || !valid(item)) return;
        std::vector<char> b(t.begin(), t.end());
        b.push_back(0);
        NMTVDISPINFOA end{};
        end.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
        end.item.hItem = item;
        end.item.lParam = item->lParam;
        // A null text tells the parent that the edit was cancelled.
        end.item.pszText = cancelled ? nullptr : b.data();
        end.item.cchTextMax = static_cast<int>(b.size());
        LRESULT keep = notify(end.hdr, TVN_ENDLABELEDITA);
        // The new text is stored only if the parent answers nonzero and the item survived its
        // handler. An item with callback text keeps no text here, since the parent supplies it.
        if (!cancelled && keep && valid(item) && !item->textCallback) {
            item->text = t;
            if (model) model->changed(model->indexOf(item));
        }
        if (IsWindow(hwnd)) SetFocus(hwnd);
    });
    return editor;
}

NMTREEVIEWA TreeControl::dragNote(KvTreeItem* it, QPoint at) const
{
    NMTREEVIEWA nm{};
    nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    nm.itemNew.hItem = it;
    nm.itemNew.state = it->state;
    nm.itemNew.lParam = it->lParam;
    nm.ptDrag = {at.x(), at.y()};
    return nm;
}

bool TreeControl::onViewport(UINT msg, WPARAM wp, LPARAM lp) const
{
    QTreeView* v = view();
    QObject* t = keptTarget(msg, wp, lp);
    // A message with no recorded target counts as the viewport's; one meant for another widget of
    // the view goes to handleDefault.
    return !t || (v && t == v->viewport());
}

LRESULT TreeControl::mouse(UINT msg, WPARAM wp, LPARAM lp)
{
    if (!onViewport(msg, wp, lp)) return handleDefault(msg, wp, lp);
    discard(msg, wp, lp);
    QPoint at(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    UINT flags = 0;
    KvTreeItem* it = hitTest(at, &flags);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        if (GetFocus() != hwnd) SetFocus(hwnd);
        bool right = msg == WM_RBUTTONDOWN;
        // This is set before any notification, so that freeAll can clear it if a handler deletes
        // the item.
        pressed = it;
        pressAt = at;
        pressRight = right;
        dragSent = false;
        if (!it) return 0;
        if (!right && (flags & TVHT_ONITEMBUTTON)) {
            expand(it, TVE_TOGGLE, true);
            pressed = nullptr;
            return 0;
        }
        if (!right && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT))) {
            // A click on the selected label starts editing after the double-click time.
            editPending = (style() & TVS_EDITLABELS) && it == caret && (flags & TVHT_ONITEMLABEL);
            select(it, TVC_BYMOUSE);
        }
        SetCapture(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (!pressed || dragSent || GetCapture() != hwnd) return 0;
        // Small jitters are not drags: with a threshold of 4 in both directions, a move of 3
        // across and 3 down does nothing, while 4 across starts one.
        if (std::abs(at.x() - pressAt.x()) < GetSystemMetrics(SM_CXDRAG) &&
            std::abs(at.y() - pressAt.y()) < GetSystemMetrics(SM_CYDRAG))
            return 0;
        dragSent = true;
        editPending = false;
        if (style() & TVS_DISABLEDRAGDROP) return 0;
        KvTreeItem* item = pressed;
        pressed = nullptr;
        ReleaseCapture();
        // The drag is reported from where the button went down, not from where the threshold was
        // passed.
        NMTREEVIEWA nm = dragNote(item, pressAt);
        notify(nm.hdr, pressRight ? TVN_BEGINRDRAGA : TVN_BEGINDRAGA);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        bool right = msg == WM_RBUTTONUP;
        bool wasPressed = pressed != nullptr || !dragSent;
        if (GetCapture() == hwnd) ReleaseCapture();
        pressed = nullptr;
        if (!wasPressed || dragSent) return 0;
        if (!right && editPending && it == caret && (flags & TVHT_ONITEMLABEL)) {
            editPending = false;
            HWND self = hwnd;
            // The wait leaves time for a double click. Until it ends the item may be freed, the
            // caret may move or another edit may open, so all of this is tested when the timer
            // fires. With the widget as context, Qt drops the call if the widget is destroyed.
            QTimer::singleShot(static_cast<int>(GetDoubleClickTime()), widget(), [this, self, it] {
                if (IsWindow(self) && valid(it) && it == caret && !editor) beginEdit(it);
            });
        }
        // A right click the parent does not handle becomes WM_CONTEXTMENU, whose position is in
        // screen coordinates.
        if (!notifyCode(right ? NM_RCLICK : NM_CLICK) && right) {
            POINT s{at.x(), at.y()};
            ClientToScreen(hwnd, &s);
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(s.x, s.y));
        }
        return 0;
    }
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
        editPending = false;
        bool right = msg == WM_RBUTTONDBLCLK;
        // A nonzero answer from the parent suppresses the default toggle.
        if (notifyCode(right ? NM_RDBLCLK : NM_DBLCLK)) return 0;
        if (!right && it && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) expand(it, TVE_TOGGLE, true);
        return 0;
    }
    default: return 0;
    }
}

LRESULT TreeControl::key(WPARAM vk)
{
    NMTVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    notify(kd.hdr, TVN_KEYDOWN);
    if (!IsWindow(hwnd)) return 0;
    KvTreeItem* cur = caret;
    std::vector<KvTreeItem*> vis;
    visible(&root, vis);
    if (vis.empty()) return 0;
    // Without a caret the position is -1, so VK_DOWN picks vis[0]. A caret outside the shown items
    // gives vis.size(), which each case below keeps within range.
    auto pos = cur ? std::find(vis.begin(), vis.end(), cur) - vis.begin() : -1;
    KvTreeItem* to = nullptr;
    QTreeView* v = view();
    int page = v ? std::max(1, v->viewport()->height() / std::max(1, rowHeight())) : 10;
    switch (vk) {
    case VK_UP: to = pos > 0 ? vis[static_cast<size_t>(pos - 1)] : vis.front(); break;
    case VK_DOWN: to = pos + 1 < static_cast<long>(vis.size()) ? vis[static_cast<size_t>(pos + 1)] : vis.back(); break;
    case VK_HOME: to = vis.front(); break;
    case VK_END: to = vis.back(); break;
    // Paging is clamped to the ends: from position 3 with a page of 10, VK_PRIOR goes to 0.
    case VK_PRIOR: to = vis[static_cast<size_t>(std::max<long>(0, pos - page))]; break;
    case VK_NEXT: to = vis[static_cast<size_t>(std::min<long>(static_cast<long>(vis.size()) - 1, pos + page))]; break;
    // Left first closes an open item and only then moves to its parent; right likewise opens first
    // and then steps to the first child. Top-level items stay put, as root is not a real item.
    case VK_LEFT:
        if (cur && expanded(cur) && !cur->children.empty())
            expand(cur, TVE_COLLAPSE, true);
        else if (cur && cur->parent != &root)
            to = cur->parent;
        break;
    case VK_RIGHT:
        if (cur && !expanded(cur) && hasChildrenOf(cur))
            expand(cur, TVE_EXPAND, true);
        else if (cur && !cur->children.empty())
            to = cur->children.front();
        break;
    case VK_ADD:
        if (cur) expand(cur, TVE_EXPAND, true);
        break;
    case VK_SUBTRACT:
        if (cur) expand(cur, TVE_COLLAPSE, true);
        break;
    case VK_RETURN: notifyCode(NM_RETURN); break;
    default: break;
    }
    if (to) select(to, TVC_BYKEYBOARD);
    return 0;
}

void TreeControl::onChar(const std::string& text)
{
    // Typing selects the next shown item whose label starts with the character.
    std::vector<KvTreeItem*> vis;
    visible(&root, vis);
    if (vis.empty()) return;
    size_t start = 0;
    // The search starts after the caret and wraps round, so the caret itself is tried last and
    // repeated typing cycles through the matches.
    for (size_t i = 0; i < vis.size(); ++i)
        if (vis[i] == caret) start = i + 1;
    for (size_t k = 0; k < vis.size(); ++k) {
        KvTreeItem* it = vis[(start + k) % vis.size()];
        if (qstr(textOf(it)).startsWith(qstr(text), Qt::CaseInsensitive)) {
            select(it, TVC_BYKEYBOARD);
            return;
        }
    }
}

} // namespace kvuser
