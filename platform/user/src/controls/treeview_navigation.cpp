// Moving about a tree view: expansion with TVN_ITEMEXPANDING /
// TVN_ITEMEXPANDED, the caret selection with TVN_SELCHANGING /
// TVN_SELCHANGED, drop highlights and the walk from item to item.

#include "treeview_control.h"

#include <algorithm>

namespace kvuser {

// Moves the caret, opens and closes branches, and answers requests for related items. select and
// expand share one pattern: ask the parent, which may refuse, check the handles again, change the
// state, then report what was done. They call each other, since selecting opens the item's
// ancestors and collapsing can move the caret. setExpanded is the silent step beneath expand,
// keeping the item's state bit and the Qt view in line.
void TreeControl::setExpanded(KvTreeItem* it, bool on)
{
    if (on)
        it->state |= TVIS_EXPANDED;
    else
        it->state &= ~TVIS_EXPANDED;
    if (QTreeView* v = view()) v->setExpanded(model->indexOf(it), on);
}

bool TreeControl::expand(KvTreeItem* it, UINT code, bool byUser)
{
    if (!valid(it)) return false;
    // The low two bits hold the action and TVE_COLLAPSERESET is a separate flag: TVE_COLLAPSE |
    // TVE_COLLAPSERESET is 0x8001, and 0x8001 & 3 = 1, a collapse.
    UINT op = code & 3;
    bool want = op == TVE_EXPAND ? true : op == TVE_COLLAPSE ? false : !expanded(it);
    if (op == 0) return false;
    // Nothing changes and nobody is told when the item is already as wanted, except that a reset
    // still has to drop the children of a closed item.
    if (want == expanded(it) && !(code & TVE_COLLAPSERESET)) return true;
    if (want && !hasChildrenOf(it)) return false;
    // Changes by program are reported only until the item has been expanded once; those by the
    // user are always reported.
    bool tell = byUser || !(it->state & TVIS_EXPANDEDONCE);
    UINT action = want ? TVE_EXPAND : TVE_COLLAPSE;
    if (tell) {
        NMTREEVIEWA nm{};
        nm.action = action;
        nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
        nm.itemNew.hItem = it;
        nm.itemNew.state = it->state;
        nm.itemNew.lParam = it->lParam;
        // The parent may refuse with a nonzero answer, or use this moment to add children. It may
        // also delete the item, hence the check that follows.
        if (notify(nm.hdr, TVN_ITEMEXPANDINGA)) return false;
        if (!valid(it)) return false;
    }
    setExpanded(it, want);
    if (want) it->state |= TVIS_EXPANDEDONCE;
    if ((code & TVE_COLLAPSERESET) && !want) {
        // With this bit gone, the next expansion is announced again even if it comes from the
        // program, so the parent can refill the branch.
        it->state &= ~TVIS_EXPANDEDONCE;
        QModelIndex ii = model ? model->indexOf(it) : QModelIndex();
        if (model && !it->children.empty()) {
            model->beginRemoveRows(ii, 0, static_cast<int>(it->children.size()) - 1);
            // The children are copied and the list emptied before they are freed, so handlers of
            // TVN_DELETEITEM see the item without them.
            std::vector<KvTreeItem*> kids = it->children;
            it->children.clear();
            for (KvTreeItem* k : kids) freeAll(k, true);
            model->endRemoveRows();
        }
    }
    // A collapsed branch hands the caret to its item.
    if (!want && caret && isAncestor(it, caret)) select(it, TVC_UNKNOWN);
    if (tell) {
        NMTREEVIEWA nm{};
        nm.action = action;
        nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
        nm.itemNew.hItem = it;
        nm.itemNew.state = it->state;
        nm.itemNew.lParam = it->lParam;
        notify(nm.hdr, TVN_ITEMEXPANDEDA);
    }
    return true;
}

bool TreeControl::select(KvTreeItem* it, UINT action)
{
    // Selecting the caret again succeeds without any notification. A null item is allowed and
    // clears the selection.
    if (it == caret) return true;
    if (it && !valid(it)) return false;
    NMTREEVIEWA nm{};
    nm.action = action;
    if (caret) {
        nm.itemOld.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
        nm.itemOld.hItem = caret;
        nm.itemOld.state = caret->state;
        nm.itemOld.lParam = caret->lParam;
    }
    if (it) {
        nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
        nm.itemNew.hItem = it;
        nm.itemNew.state = it->state;
        nm.itemNew.lParam = it->lParam;
    }
    // A nonzero answer leaves the caret and the state bits as they were.
    if (notify(nm.hdr, TVN_SELCHANGINGA)) return false;
    if (it && !valid(it)) return false;
    // The handler may have deleted the old caret, so its state is touched only if it is still
    // valid.
    KvTreeItem* old = caret && valid(caret) ? caret : nullptr;
    if (old) old->state &= ~TVIS_SELECTED;
    // The caret moves before the ancestors are opened, so handlers run by expand already see the
    // new one.
    caret = it;
    if (it) {
        it->state |= TVIS_SELECTED;
        // The caret is always visible: its branch opens.
        for (KvTreeItem* p = it->parent; p && p != &root; p = p->parent)
            if (!expanded(p)) expand(p, TVE_EXPAND, false);
        ensureVisible(it);
    }
    if (model) {
        if (old) model->changed(model->indexOf(old));
        if (it) model->changed(model->indexOf(it));
    }
    NMTREEVIEWA done{};
    done.action = action;
    // The handles come from the first notification, but the states are read afresh, so the parent
    // sees the selection bits after the change.
    done.itemOld = nm.itemOld;
    if (old) done.itemOld.state = old->state;
    if (it) {
        done.itemNew = nm.itemNew;
        done.itemNew.state = it->state;
    }
    notify(done.hdr, TVN_SELCHANGEDA);
    return true;
}

void TreeControl::ensureVisible(KvTreeItem* it)
{
    // Ancestors are opened first because scrollTo cannot bring a row into view inside a closed
    // branch.
    for (KvTreeItem* p = it->parent; p && p != &root; p = p->parent)
        if (!expanded(p)) expand(p, TVE_EXPAND, false);
    if (QTreeView* v = view()) v->scrollTo(model->indexOf(it));
}

// Lists items in display order, each before its children, and leaves out from itself. With A open
// over B and C, followed by D, it gives A, B, C, D. It follows open branches only and ignores
// scrolling.
void TreeControl::visible(KvTreeItem* from, std::vector<KvTreeItem*>& out) const
{
    for (KvTreeItem* c : from->children) {
        out.push_back(c);
        if (expanded(c)) visible(c, out);
    }
}

KvTreeItem* TreeControl::nextItem(KvTreeItem* it, UINT code)
{
    // The visible items only for the codes that ask for them: a walk over
    // siblings or children costs a step per item, not a pass over the tree.
    std::vector<KvTreeItem*> vis;
    const bool wantsVisible = code == TVGN_FIRSTVISIBLE || code == TVGN_LASTVISIBLE || code == TVGN_NEXTVISIBLE ||
                              code == TVGN_PREVIOUSVISIBLE;
    if (wantsVisible) visible(&root, vis);
    auto pos = [&](KvTreeItem* x) { return std::find(vis.begin(), vis.end(), x) - vis.begin(); };
    // These codes need no starting item, so they are answered before the handle is checked.
    switch (code) {
    case TVGN_ROOT: return root.children.empty() ? nullptr : root.children.front();
    case TVGN_CARET: return caret;
    case TVGN_DROPHILITE: return dropTarget;
    case TVGN_FIRSTVISIBLE: {
        QTreeView* v = view();
        if (!v) return vis.empty() ? nullptr : vis.front();
        QModelIndex i = v->indexAt(QPoint(1, 1));
        return i.isValid() ? static_cast<KvTreeItem*>(i.internalPointer()) : (vis.empty() ? nullptr : vis.front());
    }
    // This is the last item under open branches, even if it is scrolled out of the window.
    case TVGN_LASTVISIBLE: return vis.empty() ? nullptr : vis.back();
    default: break;
    }
    if (!valid(it)) return nullptr;
    auto& sib = it->parent->children;
    const size_t at = placeOf(it);
    // The neighbour handed out learns its place, for the walk's next step.
    auto neighbour = [&](size_t i) {
        // After an insertion at the front all later hints are stale; passing the place along means
        // that only the first step of a sibling walk has to search.
        sib[i]->place = i;
        return sib[i];
    };
    switch (code) {
    case TVGN_NEXT: return at + 1 < sib.size() ? neighbour(at + 1) : nullptr;
    case TVGN_PREVIOUS: return at > 0 ? neighbour(at - 1) : nullptr;
    case TVGN_PARENT: return it->parent == &root ? nullptr : it->parent;
    case TVGN_CHILD: return it->children.empty() ? nullptr : it->children.front();
    case TVGN_NEXTVISIBLE: {
        long p = pos(it);
        // An item inside a closed branch is not in vis, so its position is vis.size() and both
        // directions return null.
        return p + 1 < static_cast<long>(vis.size()) ? vis[static_cast<size_t>(p + 1)] : nullptr;
    }
    case TVGN_PREVIOUSVISIBLE: {
        long p = pos(it);
        return p > 0 && p < static_cast<long>(vis.size()) ? vis[static_cast<size_t>(p - 1)] : nullptr;
    }
    default: return nullptr;
    }
}

LRESULT TreeControl::selectItem(WPARAM wp, LPARAM lp)
{
    auto* it = reinterpret_cast<HTREEITEM>(lp);
    if (it && !valid(it)) return FALSE;
    // Only the low byte names the action; flags in the higher bits are ignored.
    switch (wp & 0xFF) {
    case TVGN_CARET: return select(it, TVC_UNKNOWN) ? TRUE : FALSE;
    case TVGN_DROPHILITE: {
        KvTreeItem* old = dropTarget;
        // The old target loses its bit before the new one gains it, so setting the same item twice
        // leaves it highlighted. A null item just removes the highlight.
        if (old && valid(old)) old->state &= ~TVIS_DROPHILITED;
        dropTarget = it;
        if (it) it->state |= TVIS_DROPHILITED;
        if (model) {
            if (old && valid(old)) model->changed(model->indexOf(old));
            if (it) model->changed(model->indexOf(it));
        }
        // repaint draws at once instead of waiting for the event loop, so the highlight shows
        // before the call returns.
        if (QTreeView* v = view()) v->viewport()->repaint();
        return TRUE;
    }
    case TVGN_FIRSTVISIBLE:
        if (it) {
            // The branch must be open before the row can be placed at the top.
            ensureVisible(it);
            if (QTreeView* v = view()) v->scrollTo(model->indexOf(it), QAbstractItemView::PositionAtTop);
        }
        return TRUE;
    default: return FALSE;
    }
}

} // namespace kvuser
