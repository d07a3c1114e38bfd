// A tree view's geometry: row heights, the parts of an item, hit tests and
// drag images.

#include "treeview_control.h"
#include "image_lists.h"

#include "../gdi_bridge.h"

#include <algorithm>
#include <cstring>

namespace kvuser {

// Works out where a tree item's row, button, icon and label lie in the control's client
// coordinates, and answers the geometry messages from that. partsOf is the centre: it takes the
// view's rectangle for an item, shifts it by viewportOffset and cuts it into parts. hitTest goes
// the other way, from a point to an item, and then uses partsOf to tell which part was struck.
// dragImage and TVM_GETITEMRECT read the same parts, so a layout change there reaches them too.
QPoint TreeControl::viewportOffset() const
{
    QTreeView* v = view();
    return v ? v->viewport()->mapTo(v, QPoint(0, 0)) : QPoint();
}

int TreeControl::rowHeight() const
{
    // A height set by TVM_SETITEMHEIGHT wins. Otherwise the taller of text and image decides: a
    // 16-pixel font and a 16-pixel image give max(18, 17) = 18.
    if (itemHeight > 0) return itemHeight;
    QFontMetrics fm(widget() ? widget()->font() : qfontOf(drawFont()));
    QSize img = imageListSize(normal);
    return std::max(fm.height() + 2, img.height() + 1);
}

bool TreeControl::partsOf(KvTreeItem* it, Parts& out) const
{
    QTreeView* v = view();
    if (!v || !model) return false;
    // A deep item's row is empty in a column not yet widened to it.
    if (auto* t = dynamic_cast<TreeWidget*>(v)) t->fitNow();
    QModelIndex i = model->indexOf(it);
    QRect r = v->visualRect(i);
    // An item inside a collapsed branch has no rectangle; out is left untouched then.
    if (!r.isValid() || r.isEmpty()) return false;
    QPoint o = viewportOffset();
    r.translate(o);
    out.row = QRect(o.x(), r.top(), v->viewport()->width(), r.height());
    // The button fills the indent left of the row, cut at the viewport's edge: with indent 19,
    // origin 2 and a row starting at 12, it starts at 2 and is 10 wide.
    out.button = QRect(std::max(o.x(), r.left() - indent), r.top(), std::min(indent, r.left() - o.x()), r.height());
    QSize img = imageListSize(normal);
    int x = r.left();
    if (img.isValid() && normal) {
        out.icon = QRect(x + 1, r.top() + (r.height() - img.height()) / 2, img.width(), img.height());
        x = out.icon.right() + 4;
    } else {
        out.icon = QRect();
        x += 2;
    }
    QFontMetrics fm(v->font());
    int tw = fm.horizontalAdvance(qstr(textOf(it))) + 4;
    out.label = QRect(x - 2, r.top(), tw, r.height());
    return true;
}

KvTreeItem* TreeControl::hitTest(QPoint client, UINT* flags) const
{
    RECT cr{};
    GetClientRect(hwnd, &cr);
    UINT f = 0;
    if (client.x() < 0) f |= TVHT_TOLEFT;
    if (client.x() >= cr.right) f |= TVHT_TORIGHT;
    if (client.y() < 0) f |= TVHT_ABOVE;
    if (client.y() >= cr.bottom) f |= TVHT_BELOW;
    if (f) {
        *flags = f;
        return nullptr;
    }
    QTreeView* v = view();
    if (!v) {
        *flags = TVHT_NOWHERE;
        return nullptr;
    }
    QPoint vp = client - viewportOffset();
    // The x is clamped into the viewport because indexAt finds nothing outside it, while the
    // client area can be wider by the view's frame.
    QModelIndex i = v->indexAt(QPoint(std::max(0, std::min(vp.x(), v->viewport()->width() - 1)), vp.y()));
    if (!i.isValid()) {
        *flags = TVHT_NOWHERE;
        return nullptr;
    }
    auto* it = static_cast<KvTreeItem*>(i.internalPointer());
    Parts p;
    partsOf(it, p);
    if (p.label.contains(client))
        f = TVHT_ONITEMLABEL;
    else if (p.icon.contains(client))
        f = TVHT_ONITEMICON;
    else if (p.button.contains(client) && hasChildrenOf(it) && (style() & TVS_HASBUTTONS))
        f = TVHT_ONITEMBUTTON;
    else if (client.x() < p.button.right() + 1)
        f = TVHT_ONITEMINDENT;
    else
        f = TVHT_ONITEMRIGHT;
    *flags = f;
    return it;
}

HIMAGELIST TreeControl::dragImage(KvTreeItem* it)
{
    QTreeView* v = view();
    Parts p;
    if (!v || !valid(it) || !partsOf(it, p)) return nullptr;
    QRect r = p.icon.isValid() ? p.icon.united(p.label) : p.label;
    QImage img = v->grab(r).toImage();
    return imageListOf(img);
}

LRESULT TreeControl::geometryMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case TVM_GETITEMRECT: {
        auto* rc = reinterpret_cast<RECT*>(lp);
        if (!rc) return FALSE;
        KvTreeItem* it = nullptr;
        // The caller passes the item handle in the first bytes of the RECT that receives the
        // result, so it must be read before the rectangle is written.
        std::memcpy(&it, rc, sizeof it);
        Parts p;
        if (!valid(it) || !partsOf(it, p)) return FALSE;
        QRect r = wp ? p.label : p.row;
        *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        return TRUE;
    }
    case TVM_GETVISIBLECOUNT: {
        RECT r{};
        GetClientRect(hwnd, &r);
        return r.bottom / std::max(1, rowHeight());
    }
    case TVM_HITTEST: {
        auto* ht = reinterpret_cast<TVHITTESTINFO*>(lp);
        if (!ht) return 0;
        ht->hItem = hitTest(QPoint(ht->pt.x, ht->pt.y), &ht->flags);
        return reinterpret_cast<LRESULT>(ht->hItem);
    }
    case TVM_SETITEMHEIGHT: {
        int old = rowHeight();
        // Zero or a negative low word, such as -1, clears the fixed height, and rowHeight goes
        // back to measuring font and images.
        itemHeight = static_cast<int>(static_cast<short>(wp)) <= 0 ? 0 : static_cast<int>(wp);
        if (model) model->layoutChanged();
        return old;
    }
    case TVM_GETITEMHEIGHT: return rowHeight();
    default: return 0;
    }
}

} // namespace kvuser
