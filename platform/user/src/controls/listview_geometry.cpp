// A list view's geometry: cell and item rectangles, hit tests, drag images
// and scrolling.

#include "listview_control.h"
#include "image_lists.h"

#include <QScrollBar>

#include <algorithm>

namespace kvuser {

// Works out where items lie and answers the rectangle, hit test and scroll messages. Qt's view
// does the layout: cellRect asks it for a cell and shifts the result by viewportOffset, and
// itemRect splits column 0's cell into icon and label. hitTest goes the other way, from a point to
// a row, and checks it against the same itemRect parts. QRect's right and bottom are inclusive
// while a RECT's lie one past the end, so rectangles handed to callers gain 1 on those edges.
QPoint ListViewControl::viewportOffset() const
{
    QAbstractItemView* v = view();
    // The offset includes the strip that the report view's top margin leaves for the header
    // window.
    return v ? v->viewport()->mapTo(v, QPoint(0, 0)) : QPoint();
}

QRect ListViewControl::cellRect(int row, int col) const
{
    QAbstractItemView* v = view();
    if (!v || !valid(row)) return {};
    QRect r = v->visualRect(model->index(row, col));
    // A cell the view has no rectangle for comes back as a null QRect, which callers test with
    // isNull.
    return r.isValid() ? r.translated(viewportOffset()) : QRect();
}

QRect ListViewControl::itemRect(int row, int code) const
{
    QRect c0 = cellRect(row, 0);
    if (c0.isNull()) return {};
    QSize img = imageListSize(viewKind() == LVS_ICON ? normal : small);
    QRect icon, label;
    if (viewKind() == LVS_ICON) {
        // The icon is centred across the cell: in a cell at left 10, 100 wide, a 32 pixel icon
        // starts at 10 + 34 = 44.
        icon = QRect(c0.left() + (c0.width() - img.width()) / 2, c0.top(), std::max(0, img.width()),
                     std::max(0, img.height()));
        // The label takes what is left under the icon. In a cell from 0 to 59 with an icon 32
        // high, the icon's bottom is 31, so the label starts at 32 and is 28 high.
        label = QRect(c0.left(), icon.bottom() + 1, c0.width(), c0.bottom() - icon.bottom());
    } else {
        // A 16 pixel image takes 18 with its gap. Without images the icon part is 0 wide and the
        // label fills the cell.
        int iw = img.isValid() && img.width() > 0 ? img.width() + 2 : 0;
        icon = QRect(c0.left(), c0.top(), iw, c0.height());
        label = QRect(c0.left() + iw, c0.top(), c0.width() - iw, c0.height());
    }
    switch (code) {
    case LVIR_ICON: return icon;
    case LVIR_LABEL: return label;
    case LVIR_SELECTBOUNDS:
        // With full row select the selection covers the whole row, so this leaves the switch for
        // the bounds computed below.
        if (report() && (exStyleLv & LVS_EX_FULLROWSELECT)) break;
        return icon.united(label);
    default: break;
    }
    if (report()) {
        // With no columns this still gives 0, so the row is measured by its first cell.
        int last = std::max(1, static_cast<int>(columns.size())) - 1;
        QRect cl = cellRect(row, last);
        return QRect(c0.topLeft(), QPoint(cl.right(), c0.bottom()));
    }
    return icon.united(label);
}

int ListViewControl::hitTest(QPoint client, UINT* flags, int* sub) const
{
    RECT cr{};
    GetClientRect(hwnd, &cr);
    UINT f = 0;
    // Points over the header strip count as above the items. The flags are combined, so a point
    // past a corner reports two directions.
    if (client.y() < headerHeight()) f |= LVHT_ABOVE;
    if (client.y() >= cr.bottom) f |= LVHT_BELOW;
    if (client.x() < 0) f |= LVHT_TOLEFT;
    if (client.x() >= cr.right) f |= LVHT_TORIGHT;
    if (sub) *sub = 0;
    if (f) {
        *flags = f;
        return -1;
    }
    QAbstractItemView* v = view();
    if (!v) {
        *flags = LVHT_NOWHERE;
        return -1;
    }
    // indexAt expects viewport coordinates, so the offset that cellRect adds is taken off here.
    QModelIndex i = v->indexAt(client - viewportOffset());
    if (!i.isValid()) {
        *flags = LVHT_NOWHERE;
        return -1;
    }
    int row = i.row();
    if (sub) *sub = i.column();
    // Finding a cell is not enough in column 0, where the point must also fall in the icon or the
    // label. In the other report columns the whole cell counts as label.
    if (itemRect(row, LVIR_ICON).contains(client))
        f = LVHT_ONITEMICON;
    else if (itemRect(row, LVIR_LABEL).contains(client) ||
             (report() && i.column() > 0 && (exStyleLv & LVS_EX_FULLROWSELECT)))
        f = LVHT_ONITEMLABEL;
    else if (report() && i.column() > 0)
        f = LVHT_ONITEMLABEL;
    else
        f = LVHT_NOWHERE;
    *flags = f;
    // A point in a cell but off its icon and label gives -1, though sub already holds that cell's
    // column.
    return f == LVHT_NOWHERE ? -1 : row;
}

// Grabs the item's pixels from the view as it is drawn. The rectangle is already in the view's
// coordinates, and its top left corner goes to the caller through at, which may be null.
HIMAGELIST ListViewControl::dragImage(int row, POINT* at)
{
    QAbstractItemView* v = view();
    if (!v || !valid(row)) return nullptr;
    QRect r = itemRect(row, LVIR_SELECTBOUNDS);
    if (r.isEmpty()) return nullptr;
    if (at) *at = {r.left(), r.top()};
    return imageListOf(v->grab(r).toImage());
}

LRESULT ListViewControl::rectMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    int i = static_cast<int>(wp);
    switch (msg) {
    case LVM_GETITEMRECT: {
        auto* rc = reinterpret_cast<RECT*>(lp);
        if (!rc || !valid(i)) return FALSE;
        // The caller passes the wanted part in rc->left, which the result overwrites, so it has to
        // be read first.
        QRect r = itemRect(i, rc->left);
        if (r.isNull()) return FALSE;
        *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
        auto* rc = reinterpret_cast<RECT*>(lp);
        // On input rc->top is the column and rc->left the part. The lower limit of 1 lets column 0
        // be asked for when there are no columns.
        if (!rc || !valid(i) || !report() || rc->top < 0 ||
            static_cast<size_t>(rc->top) >= std::max<size_t>(1, columns.size()))
            return FALSE;
        QRect r = rc->top == 0 ? itemRect(i, rc->left) : cellRect(i, rc->top);
        if (r.isNull()) return FALSE;
        *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        return TRUE;
    }
    case LVM_GETITEMPOSITION: {
        auto* pt = reinterpret_cast<POINT*>(lp);
        if (!pt || !valid(i)) return FALSE;
        QRect r = itemRect(i, LVIR_BOUNDS);
        *pt = {r.left(), r.top()};
        return TRUE;
    }
    case LVM_HITTEST: {
        auto* ht = reinterpret_cast<LVHITTESTINFO*>(lp);
        if (!ht) return -1;
        // Passing null for the column leaves the caller's iSubItem untouched, unlike the subitem
        // test below.
        ht->iItem = hitTest(QPoint(ht->pt.x, ht->pt.y), &ht->flags, nullptr);
        return ht->iItem;
    }
    case LVM_SUBITEMHITTEST: {
        auto* ht = reinterpret_cast<LVHITTESTINFO*>(lp);
        if (!ht) return -1;
        ht->iItem = hitTest(QPoint(ht->pt.x, ht->pt.y), &ht->flags, &ht->iSubItem);
        return ht->iItem;
    }
    default: return 0;
    }
}

LRESULT ListViewControl::scrollMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    int i = static_cast<int>(wp);
    switch (msg) {
    case LVM_ENSUREVISIBLE:
        if (!valid(i)) return FALSE;
        ensureVisible(i);
        return TRUE;
    case LVM_SCROLL:
        if (QAbstractItemView* v = view()) {
            // Both amounts are added in the scroll bars' own units. Qt keeps a value within the
            // bar's range, so scrolling too far stops at the end.
            v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + i);
            v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() + static_cast<int>(lp));
        }
        return TRUE;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
        if (model) {
            int a = msg == LVM_UPDATE ? i : i, b = msg == LVM_UPDATE ? i : static_cast<int>(lp);
            // The range is inclusive and cut to the rows that exist: with 5 items, 3 to 9 repaints
            // rows 3 and 4.
            for (int r = std::max(0, a); r <= std::min(b, count() - 1); ++r) model->rowChanged(r);
        }
        return TRUE;
    case LVM_GETTOPINDEX: {
        QAbstractItemView* v = view();
        if (!v || items.empty()) return 0;
        // The probe point is in viewport coordinates, just inside the corner, so no offset is
        // added. If no item lies there the answer is 0.
        QModelIndex t = v->indexAt(QPoint(2, 2));
        return t.isValid() ? t.row() : 0;
    }
    case LVM_GETCOUNTPERPAGE: {
        QAbstractItemView* v = view();
        if (!v || items.empty()) return 0;
        QRect r0 = cellRect(0, 0);
        // Only whole rows count: 200 pixels with rows 18 high gives 11. The inner limit avoids a
        // division by zero when the row has no rectangle.
        return std::max(1, v->viewport()->height() / std::max(1, r0.height()));
    }
    case LVM_GETVIEWRECT: {
        auto* rc = reinterpret_cast<RECT*>(lp);
        if (!rc) return FALSE;
        QRect all;
        // Joining with a null rectangle changes nothing, so rows without one are skipped. An empty
        // list gives 0, 0, 0, 0, since a null QRect's right and bottom are -1.
        for (int r = 0; r < count(); ++r) all |= itemRect(r, LVIR_BOUNDS);
        *rc = {all.left(), all.top(), all.right() + 1, all.bottom() + 1};
        return TRUE;
    }
    case LVM_GETORIGIN: {
        auto* pt = reinterpret_cast<POINT*>(lp);
        if (!pt) return FALSE;
        QAbstractItemView* v = view();
        *pt = {v ? v->horizontalScrollBar()->value() : 0, v ? v->verticalScrollBar()->value() : 0};
        return TRUE;
    }
    default: return 0;
    }
}

} // namespace kvuser
