// A tree view's branch column: the dotted lines that join an item to its
// parent and its siblings (TVS_HASLINES) and the plus and minus boxes of the
// items that have children (TVS_HASBUTTONS), in the system colours.

#include "treeview_control.h"

#include "../gdi_bridge.h"

#include <QPainter>

namespace kvuser {

namespace {

bool hasNextSibling(const KvTreeItem* it)
{
    const KvTreeItem* p = it->parent;
    return p && !p->children.empty() && p->children.back() != it;
}

bool isFirstRoot(const KvTreeItem* it, const KvTreeItem* root)
{
    return it->parent == root && !root->children.empty() && root->children.front() == it;
}

// Every other pixel, fixed to the viewport's grid so that the rows' pieces meet.
void dottedHorizontal(QPainter* p, int x0, int x1, int y)
{
    for (int x = x0 + ((x0 + y) & 1); x < x1; x += 2) p->drawPoint(x, y);
}

void dottedVertical(QPainter* p, int x, int y0, int y1)
{
    for (int y = y0 + ((x + y0) & 1); y < y1; y += 2) p->drawPoint(x, y);
}

} // namespace

void TreeWidget::drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const
{
    if (!control || !index.isValid()) return;
    const DWORD s = control->style();
    auto* it = static_cast<KvTreeItem*>(index.internalPointer());
    const int ind = indentation();
    const int right = rect.right() + 1;
    const int top = rect.top(), bottom = rect.bottom() + 1;
    const int cy = top + rect.height() / 2;
    // The item's own column ends where its row starts; its ancestors' lie to the left.
    const int own = right - ind;
    p->save();
    if (s & TVS_HASLINES) {
        p->setPen(qcolorOf(GetSysColor(COLOR_GRAYTEXT)));
        if (own >= rect.left()) {
            const int cx = own + ind / 2;
            dottedHorizontal(p, cx, right, cy);
            // Up to the sibling above or the parent; down to the next sibling.
            if (!isFirstRoot(it, &control->root)) dottedVertical(p, cx, top, cy);
            if (hasNextSibling(it)) dottedVertical(p, cx, cy, bottom);
        }
        int left = own - ind;
        for (KvTreeItem* a = it->parent; a && a != &control->root && left >= rect.left(); a = a->parent, left -= ind)
            if (hasNextSibling(a)) dottedVertical(p, left + ind / 2, top, bottom);
    }
    if ((s & TVS_HASBUTTONS) && own >= rect.left() && control->hasChildrenOf(it)) {
        // A 9-pixel box with a minus, and a plus while the item is collapsed.
        const int cx = own + ind / 2;
        const QRect box(cx - 4, cy - 4, 9, 9);
        p->fillRect(box, qcolorOf(GetSysColor(COLOR_WINDOW)));
        p->setPen(qcolorOf(GetSysColor(COLOR_BTNSHADOW)));
        p->drawRect(box.adjusted(0, 0, -1, -1));
        p->setPen(qcolorOf(GetSysColor(COLOR_WINDOWTEXT)));
        p->drawLine(cx - 2, cy, cx + 2, cy);
        if (!(it->state & TVIS_EXPANDED)) p->drawLine(cx, cy - 2, cx, cy + 2);
    }
    p->restore();
}

} // namespace kvuser
