// A tree view's items: texts, images and children (with TVN_GETDISPINFO
// callbacks), insertion, removal with TVN_DELETEITEM, and sorting.

#include "treeview_control.h"
#include "defproc.h"
#include "list_store.h"

#include <algorithm>

namespace kvuser {

// Holds the tree's items and their life from insertion to deletion. Handles are the item pointers
// themselves; items records them, each parent owns an ordered list of children, and root is a
// built-in parent that is never freed. Messages are decoded at the end and passed to insert,
// applyItem, fillItem, and sortChildren, which keep the Qt model informed as they change the
// lists. Texts, images and child flags may be callbacks, and are then asked of the parent window
// each time they are needed.
KvTreeItem* TreeControl::parentOf(HTREEITEM p)
{
    if (!p || p == TVI_ROOT) return &root;
    // Null and TVI_ROOT both mean the top level, so a null result can only mean a bad handle.
    return valid(p) ? p : nullptr;
}

size_t TreeControl::placeOf(KvTreeItem* it) const
{
    const auto& c = it->parent->children;
    // The stored place is only a hint, checked against the list before use. Insertions and
    // removals leave later siblings' hints stale, and the search below repairs them one by one
    // when they are asked for.
    if (it->place < c.size() && c[it->place] == it) return it->place;
    it->place = static_cast<size_t>(std::find(c.begin(), c.end(), it) - c.begin());
    return it->place;
}

int TreeControl::rowOf(KvTreeItem* it) const
{
    // Root has no parent and counts as row 0.
    if (!it || !it->parent) return 0;
    return static_cast<int>(placeOf(it));
}

std::string TreeControl::textOf(KvTreeItem* it) const
{
    // Callback text is never kept, so each call may send a notification; avoid needless calls in
    // loops.
    if (!it->textCallback) return it->text;
    NMTVDISPINFOA di{};
    char buf[260] = {};
    di.item.mask = TVIF_TEXT | TVIF_HANDLE;
    di.item.hItem = it;
    di.item.state = it->state;
    di.item.lParam = it->lParam;
    di.item.pszText = buf;
    di.item.cchTextMax = sizeof buf;
    notify(di.hdr, TVN_GETDISPINFOA);
    // The last byte is forced to zero in case the parent filled the whole buffer without ending
    // the string.
    buf[sizeof buf - 1] = 0;
    if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKA) return {};
    return std::string(di.item.pszText); // the parent's own text, or what it wrote into ours
}

int TreeControl::imageOf(KvTreeItem* it, bool selected) const
{
    int img = selected ? it->selectedImage : it->image;
    // Only I_IMAGECALLBACK asks the parent; other values are returned as stored.
    if (img != I_IMAGECALLBACK) return img;
    NMTVDISPINFOA di{};
    di.item.mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
    di.item.hItem = it;
    di.item.lParam = it->lParam;
    notify(di.hdr, TVN_GETDISPINFOA);
    return selected ? di.item.iSelectedImage : di.item.iImage;
}

bool TreeControl::hasChildrenOf(KvTreeItem* it) const
{
    // Real children outrank the flag. A positive flag without children lets an item show a button
    // before the parent has filled it in, which it can do on TVN_ITEMEXPANDING.
    if (!it->children.empty()) return true;
    if (it->childrenFlag == I_CHILDRENCALLBACK) {
        NMTVDISPINFOA di{};
        di.item.mask = TVIF_CHILDREN;
        di.item.hItem = it;
        di.item.lParam = it->lParam;
        notify(di.hdr, TVN_GETDISPINFOA);
        return di.item.cChildren != 0;
    }
    return it->childrenFlag > 0;
}

void TreeControl::fillItem(KvTreeItem* it, TVITEMA& out, UINT mask) const
{
    if (mask & TVIF_HANDLE) out.hItem = it;
    // A zero stateMask asks for the low 16 bits of the state, not for nothing.
    if (mask & TVIF_STATE) out.state = it->state & (out.stateMask ? out.stateMask : 0xFFFFu);
    if (mask & TVIF_PARAM) out.lParam = it->lParam;
    if (mask & TVIF_IMAGE) out.iImage = it->image;
    if (mask & TVIF_SELECTEDIMAGE) out.iSelectedImage = it->selectedImage;
    if (mask & TVIF_CHILDREN)
        out.cChildren =
            it->childrenFlag == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK : (it->children.empty() ? it->childrenFlag : 1);
    if ((mask & TVIF_TEXT) && out.pszText && out.cchTextMax > 0) {
        if (it->textCallback) {
            // Callback text is reported as such and the caller's buffer is left alone; textOf is
            // the method that resolves it.
            out.pszText = LPSTR_TEXTCALLBACKA;
        } else {
            copyText(it->text, out.pszText, static_cast<size_t>(out.cchTextMax));
        }
    }
}

void TreeControl::applyItem(KvTreeItem* it, const TVITEMA& in)
{
    UINT mask = in.mask;
    if (mask & TVIF_TEXT) {
        it->textCallback = in.pszText == LPSTR_TEXTCALLBACKA;
        it->text = it->textCallback || !in.pszText ? std::string() : std::string(in.pszText);
    }
    if (mask & TVIF_IMAGE) it->image = in.iImage;
    if (mask & TVIF_SELECTEDIMAGE) it->selectedImage = in.iSelectedImage;
    if (mask & TVIF_CHILDREN) it->childrenFlag = in.cChildren;
    if (mask & TVIF_PARAM) it->lParam = in.lParam;
    if (mask & TVIF_STATE) {
        UINT m = in.stateMask;
        // Expansion and selection go through their own paths.
        UINT keep = m & (TVIS_EXPANDED | TVIS_SELECTED);
        // Only bits named in the mask change. With a mask of TVIS_BOLD | TVIS_SELECTED, just
        // TVIS_BOLD is replaced here, and the selection bit waits for the lines below.
        it->state = (it->state & ~(m & ~keep)) | (in.state & m & ~keep);
        if ((m & TVIS_EXPANDED) && ((in.state & TVIS_EXPANDED) != 0) != ((it->state & TVIS_EXPANDED) != 0))
            setExpanded(it, (in.state & TVIS_EXPANDED) != 0);
        if ((m & TVIS_SELECTED) && (in.state & TVIS_SELECTED)) it->state |= TVIS_SELECTED;
        if ((m & TVIS_SELECTED) && !(in.state & TVIS_SELECTED)) it->state &= ~TVIS_SELECTED;
        if (m & TVIS_DROPHILITED)
            dropTarget = (it->state & TVIS_DROPHILITED) ? it : (dropTarget == it ? nullptr : dropTarget);
    }
    if (model) model->changed(model->indexOf(it));
}

KvTreeItem* TreeControl::insert(const TVINSERTSTRUCTA& is)
{
    KvTreeItem* p = parentOf(is.hParent);
    if (!p) return nullptr;
    auto* it = new KvTreeItem;
    it->parent = p;
    // The fields are filled before the position is chosen, because TVI_SORT compares the new
    // item's text.
    applyItem(it, is.item);
    auto& c = p->children;
    size_t at = c.size();
    HTREEITEM after = is.hInsertAfter;
    if (after == TVI_FIRST) {
        at = 0;
    } else if (after == TVI_SORT) {
        // The item goes after those that compare equal: adding "b" to "a", "b", "d" gives position
        // 2. The existing children must already be in order for this to hold.
        std::string key = textOf(it);
        at = 0;
        while (at < c.size() && compareTexts(textOf(c[at]), key) <= 0) ++at;
    } else if (after && after != TVI_LAST && after != TVI_ROOT) {
        // An unknown handle, or one under another parent, puts the item at the end.
        at = valid(after) && after->parent == p ? placeOf(after) + 1 : c.size();
    }
    QModelIndex pi = model ? model->indexOf(p) : QModelIndex();
    // Qt needs the list change to fall between the begin and end calls, with the row numbers given
    // beforehand.
    if (model) model->beginInsertRows(pi, static_cast<int>(at), static_cast<int>(at));
    c.insert(c.begin() + static_cast<std::ptrdiff_t>(at), it);
    it->place = at;
    items.insert(it);
    if (model) model->endInsertRows();
    // A parent that got its first child gets its button.
    if (model && p != &root && c.size() == 1) model->changed(pi);
    return it;
}

// Frees a branch from the bottom up, so the parent hears of the children before their item. Each
// item is still intact while its TVN_DELETEITEM is sent, and leaves items only afterwards.
void TreeControl::freeAll(KvTreeItem* it, bool notifyParent)
{
    for (KvTreeItem* c : it->children) freeAll(c, notifyParent);
    it->children.clear();
    if (it == &root) return;
    if (notifyParent) {
        NMTREEVIEWA nm{};
        nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
        nm.itemOld.hItem = it;
        nm.itemOld.lParam = it->lParam;
        notify(nm.hdr, TVN_DELETEITEMA);
    }
    items.erase(it);
    // Every field that may point at the item is cleared before the delete, or later input would
    // follow a dangling pointer. A new field that holds an item needs a line here too.
    if (caret == it) caret = nullptr;
    if (dropTarget == it) dropTarget = nullptr;
    if (pressed == it) pressed = nullptr;
    if (editing == it) editing = nullptr;
    delete it;
}

bool TreeControl::remove(HTREEITEM h)
{
    if (!h || h == TVI_ROOT) {
        if (model) model->beginResetModel();
        KvTreeItem* old = caret;
        // The list is detached first, so handlers of TVN_DELETEITEM already find the root empty.
        std::vector<KvTreeItem*> kids = root.children;
        root.children.clear();
        for (KvTreeItem* c : kids) freeAll(c, true);
        if (model) model->endResetModel();
        (void)old;
        return true;
    }
    if (!valid(h)) return false;
    // This has to be asked before freeAll, which sets the caret to null and destroys the chain of
    // parents that isAncestor walks.
    bool hadCaret = caret && (caret == h || isAncestor(h, caret));
    KvTreeItem* p = h->parent;
    int row = rowOf(h);
    QModelIndex pi = model ? model->indexOf(p) : QModelIndex();
    if (model) model->beginRemoveRows(pi, row, row);
    // The branch is unlinked before it is freed, so no sibling walk can reach it during the
    // notifications.
    p->children.erase(p->children.begin() + row);
    freeAll(h, true);
    if (model) model->endRemoveRows();
    if (model && p != &root && p->children.empty()) model->changed(pi);
    if (hadCaret) {
        caret = nullptr;
        // The selection goes to a neighbour, as the user would expect it to.
        KvTreeItem* next =
            !p->children.empty()
                ? p->children[static_cast<size_t>(std::min<int>(row, static_cast<int>(p->children.size()) - 1))]
                : (p != &root ? p : nullptr);
        // The item that moved into the freed row is chosen, or the last one: removing row 2 of 3
        // gives min(2, 1) = 1. With no siblings left the parent gets the caret, unless it is root.
        if (next) select(next, TVC_UNKNOWN);
    }
    return true;
}

bool TreeControl::isAncestor(KvTreeItem* a, KvTreeItem* b)
{
    // The walk starts at the parent, so an item is not its own ancestor, while root is an ancestor
    // of every item in the tree.
    for (KvTreeItem* p = b->parent; p; p = p->parent)
        if (p == a) return true;
    return false;
}

void TreeControl::sortChildren(KvTreeItem* p, bool recurse, PFNTVCOMPARE cmp, LPARAM data)
{
    if (model) model->layoutAboutToBeChanged();
    // The sort is stable, so items that compare equal keep their order. A caller's comparison sees
    // only the lParam values, not the handles.
    std::stable_sort(p->children.begin(), p->children.end(), [&](KvTreeItem* a, KvTreeItem* b) {
        if (cmp) return cmp(a->lParam, b->lParam, data) < 0;
        return compareTexts(textOf(a), textOf(b)) < 0;
    });
    // The places are renewed at once, which spares placeOf a search for each child.
    for (size_t i = 0; i < p->children.size(); ++i) p->children[i]->place = i;
    if (model) {
        // Persistent indexes keep pointing at their items.
        QModelIndexList from = model->persistentIndexList(), to;
        // The old indexes still carry their item pointers, from which the new positions are found.
        for (const QModelIndex& i : from) to.push_back(model->indexOf(static_cast<KvTreeItem*>(i.internalPointer())));
        model->changePersistentIndexList(from, to);
        model->layoutChanged();
    }
    if (recurse)
        for (KvTreeItem* c : p->children) sortChildren(c, true, cmp, data);
}

LRESULT TreeControl::itemMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case TVM_INSERTITEMA: {
        auto* is = reinterpret_cast<const TVINSERTSTRUCTA*>(lp);
        return is ? reinterpret_cast<LRESULT>(insert(*is)) : 0;
    }
    case TVM_GETITEMA: {
        auto* item = reinterpret_cast<TVITEMA*>(lp);
        if (!item || !valid(item->hItem)) return FALSE;
        fillItem(item->hItem, *item, item->mask);
        return TRUE;
    }
    case TVM_SETITEMA: {
        auto* item = reinterpret_cast<const TVITEMA*>(lp);
        if (!item || !valid(item->hItem)) return FALSE;
        applyItem(item->hItem, *item);
        return TRUE;
    }
    case TVM_GETITEMSTATE: {
        auto* it = reinterpret_cast<HTREEITEM>(wp);
        // The low part of lp is the mask of wanted bits; a bad handle yields 0, the same as no
        // bits set.
        return valid(it) ? static_cast<LRESULT>(it->state & static_cast<UINT>(lp)) : 0;
    }
    default: return 0;
    }
}

LRESULT TreeControl::sortMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case TVM_SORTCHILDREN: {
        // A null handle here sorts the top level, by way of parentOf.
        KvTreeItem* p = parentOf(reinterpret_cast<HTREEITEM>(lp));
        if (!p) return FALSE;
        sortChildren(p, wp != 0, nullptr, 0);
        return TRUE;
    }
    case TVM_SORTCHILDRENCB: {
        auto* cb = reinterpret_cast<const TVSORTCB*>(lp);
        if (!cb) return FALSE;
        KvTreeItem* p = parentOf(cb->hParent);
        if (!p) return FALSE;
        sortChildren(p, wp != 0, cb->lpfnCompare, cb->lParam);
        return TRUE;
    }
    default: return 0;
    }
}

} // namespace kvuser
