// A list view's items: texts, images and states (with LVN_GETDISPINFO
// callbacks), insertion and removal, selection and focus with
// LVN_ITEMCHANGING / LVN_ITEMCHANGED, searches and sorting.

#include "listview_control.h"
#include "defproc.h"
#include "label_edit.h"
#include "list_store.h"

#include <algorithm>

namespace kvuser {

// Holds the rows in the items vector and serves the messages that read, change, search and sort
// them. Reads for display go through textOf, imageOf and stateOf, which ask the program with
// LVN_GETDISPINFOA where a row or the control is marked for callback. State changes go through
// setState, which asks first, stores, then reports. Insertion, removal and sorting wrap the change
// of the vector in the model's begin and end calls and then correct focusItem and mark, since both
// are plain row numbers. Handlers may change the list during a notification, so several methods
// check the row again afterwards.
std::string ListViewControl::textOf(int row, int col) const
{
    const LvItem& it = items[static_cast<size_t>(row)];
    size_t c = static_cast<size_t>(col);
    // The callback mark is kept per column and wins over stored text. A row can have fewer entries
    // than the list has columns, so both lookups check the size; a column past the end reads as
    // empty.
    if (c < it.callback.size() && it.callback[c]) {
        NMLVDISPINFOA di{};
        char buf[260] = {};
        di.item.mask = LVIF_TEXT;
        di.item.iItem = row;
        di.item.iSubItem = col;
        di.item.lParam = it.lParam;
        di.item.pszText = buf;
        di.item.cchTextMax = sizeof buf;
        notify(di.hdr, LVN_GETDISPINFOA);
        // A handler may fill all 260 bytes, so the last one is forced to zero to bound the string.
        buf[sizeof buf - 1] = 0;
        // A handler may point pszText at its own string instead of filling buf, so the answer is
        // read through the pointer.
        return di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACKA ? std::string(di.item.pszText) : std::string();
    }
    return c < it.texts.size() ? it.texts[c] : std::string();
}

// Asks the program only for I_IMAGECALLBACK rows. A handler that leaves the structure alone yields
// image 0, as it starts zeroed.
int ListViewControl::imageOf(int row) const
{
    const LvItem& it = items[static_cast<size_t>(row)];
    if (it.image != I_IMAGECALLBACK) return it.image;
    NMLVDISPINFOA di{};
    di.item.mask = LVIF_IMAGE;
    di.item.iItem = row;
    di.item.lParam = it.lParam;
    notify(di.hdr, LVN_GETDISPINFOA);
    return di.item.iImage;
}

// Bits in callbackMask come from the program, the others from the row. With stored 3, a mask of 2
// and an answer of 0, the result is 1. Code that reads items[].state directly sees the stored bits
// only.
UINT ListViewControl::stateOf(int row) const
{
    const LvItem& it = items[static_cast<size_t>(row)];
    UINT s = it.state;
    if (callbackMask) {
        NMLVDISPINFOA di{};
        di.item.mask = LVIF_STATE;
        di.item.iItem = row;
        di.item.stateMask = callbackMask;
        di.item.lParam = it.lParam;
        notify(di.hdr, LVN_GETDISPINFOA);
        s = (s & ~callbackMask) | (di.item.state & callbackMask);
    }
    return s;
}

// Changes only the bits named in mask: a stored 1 (focused) with state 2 and mask 2 (selected)
// becomes 3. Returns true without any notification if nothing changes, and false for a bad row or
// when LVN_ITEMCHANGING is answered with nonzero.
bool ListViewControl::setState(int row, UINT state, UINT mask)
{
    if (!valid(row)) return false;
    LvItem& it = items[static_cast<size_t>(row)];
    UINT ns = (it.state & ~mask) | (state & mask);
    if (ns == it.state) return true;
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.uNewState = ns;
    nm.uOldState = it.state;
    nm.uChanged = LVIF_STATE;
    nm.lParam = it.lParam;
    if (notify(nm.hdr, LVN_ITEMCHANGING)) return false;
    // The handler may have removed rows, so the row is checked again, and the reference taken
    // above is not used past this point.
    if (!valid(row)) return false;
    UINT old = items[static_cast<size_t>(row)].state;
    // Only one item has the focus, and one selection in a single-selection list.
    if ((ns & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
        if (valid(focusItem) && focusItem != row) setState(focusItem, 0, LVIS_FOCUSED);
        // Set after the nested call, because that call resets focusItem to -1 when it clears the
        // old row.
        focusItem = row;
    }
    if ((ns & LVIS_SELECTED) && !(old & LVIS_SELECTED) && single())
        for (int k = 0; k < count(); ++k)
            if (k != row && (items[static_cast<size_t>(k)].state & LVIS_SELECTED)) setState(k, 0, LVIS_SELECTED);
    // The nested calls send notifications of their own, so the row may have gone by now.
    if (!valid(row)) return false;
    // Stored before LVN_ITEMCHANGED goes out, so a handler that reads the item finds the new
    // state.
    items[static_cast<size_t>(row)].state = ns;
    if (!(ns & LVIS_FOCUSED) && focusItem == row) focusItem = -1;
    if (model) model->rowChanged(row);
    nm.uOldState = old;
    notify(nm.hdr, LVN_ITEMCHANGED);
    return true;
}

// Deselects the other rows first, each with its own notifications. An invalid row such as -1 just
// clears the selection and leaves focus and mark as they are.
void ListViewControl::selectOnly(int row)
{
    for (int k = 0; k < count(); ++k)
        if (k != row && (items[static_cast<size_t>(k)].state & LVIS_SELECTED)) setState(k, 0, LVIS_SELECTED);
    if (valid(row)) {
        setState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        mark = row;
        ensureVisible(row);
    }
}

// Takes the ends in either order: from 5 to 2 selects rows 2 to 5, deselects the rest and puts the
// focus on 2. The mark is not moved. Rows already in the right state send nothing, as setState
// returns early for them.
void ListViewControl::selectRange(int from, int to)
{
    int a = std::min(from, to), b = std::max(from, to);
    for (int k = 0; k < count(); ++k) setState(k, (k >= a && k <= b) ? LVIS_SELECTED : 0, LVIS_SELECTED);
    setState(to, LVIS_FOCUSED, LVIS_FOCUSED);
    ensureVisible(to);
}

void ListViewControl::ensureVisible(int row)
{
    if (QAbstractItemView* v = view(); v && valid(row)) v->scrollTo(model->index(row, 0));
}

// Returns the row where the item really lands, which can differ from iItem: 1000 in a list of
// three becomes 3, and a sorting style picks the place itself.
int ListViewControl::insert(const LVITEMA& in)
{
    int at = std::clamp(in.iItem, 0, count());
    LvItem it;
    // At least one entry, so that texts[0] and callback[0] exist before the list has any column.
    size_t cols = std::max<size_t>(1, columns.size());
    it.texts.resize(cols);
    it.callback.resize(cols);
    if (in.mask & LVIF_TEXT) {
        it.callback[0] = in.pszText == LPSTR_TEXTCALLBACKA;
        it.texts[0] = it.callback[0] || !in.pszText ? std::string() : std::string(in.pszText);
    }
    if (in.mask & LVIF_IMAGE) it.image = in.iImage;
    if (in.mask & LVIF_PARAM) it.lParam = in.lParam;
    if (in.mask & LVIF_INDENT) it.indent = in.iIndent;
    // Held back until the row is in place, then applied through setState so that the focus and
    // single-selection rules and the notifications apply to it.
    UINT wantState = (in.mask & LVIF_STATE) ? (in.state & in.stateMask) : 0;
    if (style() & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
        bool desc = (style() & LVS_SORTDESCENDING) != 0;
        at = 0;
        // Stops at the first row that sorts after the new text, so equal texts keep their order of
        // insertion: a new b in a, b, c goes to row 2.
        while (at < count()) {
            int c = compareTexts(textOf(at, 0), it.texts[0]);
            if (desc ? c < 0 : c > 0) break;
            ++at;
        }
    }
    // Qt needs the begin call before the rows change and the end call after it; the range includes
    // both ends, so at, at means one row.
    if (model) model->beginInsertRows(QModelIndex(), at, at);
    items.insert(items.begin() + at, it);
    if (model) model->endInsertRows();
    // Rows from at onward move down by one: focus on 3 with an insertion at 1 becomes 4. A value
    // of -1 stays, since at is never negative.
    if (focusItem >= at) ++focusItem;
    if (mark >= at) ++mark;
    NMLISTVIEW nm{};
    nm.iItem = at;
    notify(nm.hdr, LVN_INSERTITEM);
    if (wantState) setState(at, wantState, wantState);
    return at;
}

// LVN_DELETEITEM goes out while the row still exists and carries its lParam, so the program can
// release what it keeps there. The handler may alter the list, hence the second check before
// erasing.
bool ListViewControl::remove(int row)
{
    if (!valid(row)) return false;
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.lParam = items[static_cast<size_t>(row)].lParam;
    notify(nm.hdr, LVN_DELETEITEM);
    if (!valid(row)) return false;
    if (model) model->beginRemoveRows(QModelIndex(), row, row);
    items.erase(items.begin() + row);
    if (model) model->endRemoveRows();
    if (focusItem == row) focusItem = -1;
    // The removed row was already turned into -1 above, so only later rows shift here: focus on 5
    // with row 2 removed becomes 4.
    if (focusItem > row) --focusItem;
    // A mark on the removed row moves to the one before it; from row 0 it becomes -1.
    if (mark >= row) mark = std::max(-1, mark - 1);
    if (editing == row && editor) endLabelEdit(editor, true);
    return true;
}

// Sends one LVN_DELETEALLITEMS, then, unless told otherwise, one LVN_DELETEITEM per row from last
// to first. The rows stay readable until all of these are sent, and go under a single model reset.
void ListViewControl::removeAll()
{
    NMLISTVIEW nm{};
    nm.iItem = -1;
    // Nonzero: the parent does not want LVN_DELETEITEM for each item.
    bool quiet = notify(nm.hdr, LVN_DELETEALLITEMS) != 0;
    if (!quiet)
        for (int i = count() - 1; i >= 0; --i) {
            NMLISTVIEW d{};
            d.iItem = i;
            d.lParam = items[static_cast<size_t>(i)].lParam;
            notify(d.hdr, LVN_DELETEITEM);
        }
    if (model) model->beginResetModel();
    items.clear();
    if (model) model->endResetModel();
    focusItem = mark = -1;
}

bool ListViewControl::setItem(const LVITEMA& in)
{
    if (!valid(in.iItem)) return false;
    LvItem& it = items[static_cast<size_t>(in.iItem)];
    if (in.iSubItem < 0 || static_cast<size_t>(in.iSubItem) >= std::max<size_t>(1, columns.size())) return false;
    // A sub-item can carry text only; any other mask bit fails here, before anything is stored.
    if (in.iSubItem > 0 && (in.mask & ~LVIF_TEXT)) return false;
    if (in.mask & LVIF_TEXT) {
        size_t c = static_cast<size_t>(in.iSubItem);
        // A row inserted before a column was added is too short. Both vectors grow together, so a
        // row with one entry that gets text for column 2 ends with three.
        if (it.texts.size() <= c) {
            it.texts.resize(c + 1);
            it.callback.resize(c + 1);
        }
        it.callback[c] = in.pszText == LPSTR_TEXTCALLBACKA;
        it.texts[c] = it.callback[c] || !in.pszText ? std::string() : std::string(in.pszText);
    }
    if (in.mask & LVIF_IMAGE) it.image = in.iImage;
    if (in.mask & LVIF_PARAM) it.lParam = in.lParam;
    if (in.mask & LVIF_INDENT) it.indent = in.iIndent;
    // setState tells the model only when a state bit changes, so the other fields need this call.
    if (model) model->rowChanged(in.iItem);
    // The result is that of the state change alone; the fields above stay stored even if the
    // handler refuses it.
    if (in.mask & LVIF_STATE) return setState(in.iItem, in.state, in.stateMask);
    return true;
}

// Reports what is stored and sends no notification: callback text comes back as the marker itself,
// leaving the caller's buffer untouched, and the state holds stored bits only. LVM_GETITEMTEXTA
// goes through textOf instead and gets the real text.
bool ListViewControl::getItem(LVITEMA& out) const
{
    if (!valid(out.iItem)) return false;
    const LvItem& it = items[static_cast<size_t>(out.iItem)];
    size_t c = static_cast<size_t>(std::max(0, out.iSubItem));
    if (out.mask & LVIF_TEXT) {
        if (c < it.callback.size() && it.callback[c]) {
            out.pszText = LPSTR_TEXTCALLBACKA;
        } else if (out.pszText && out.cchTextMax > 0) {
            copyText(c < it.texts.size() ? it.texts[c] : std::string(), out.pszText,
                     static_cast<size_t>(out.cchTextMax));
        }
    }
    if (out.mask & LVIF_IMAGE) out.iImage = it.image;
    if (out.mask & LVIF_PARAM) out.lParam = it.lParam;
    if (out.mask & LVIF_STATE) out.state = it.state & out.stateMask;
    if (out.mask & LVIF_INDENT) out.iIndent = it.indent;
    return true;
}

// The search leaves out start itself, so -1 begins at row 0. A row must have all the wanted
// states; with none wanted, the neighbouring row matches. LVNI_ABOVE and LVNI_TOLEFT walk
// backwards, anything else walks forwards in row order.
int ListViewControl::nextItem(int start, UINT flags) const
{
    UINT want = flags & (LVNI_SELECTED | LVNI_FOCUSED | LVNI_CUT | LVNI_DROPHILITED);
    auto matches = [&](int i) {
        UINT s = items[static_cast<size_t>(i)].state;
        if ((want & LVNI_SELECTED) && !(s & LVIS_SELECTED)) return false;
        if ((want & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) return false;
        if ((want & LVNI_CUT) && !(s & LVIS_CUT)) return false;
        if ((want & LVNI_DROPHILITED) && !(s & LVIS_DROPHILITED)) return false;
        return true;
    };
    if (flags & (LVNI_ABOVE | LVNI_TOLEFT)) {
        for (int i = start - 1; i >= 0; --i)
            if (matches(i)) return i;
        return -1;
    }
    for (int i = start + 1; i < count(); ++i)
        if (matches(i)) return i;
    return -1;
}

LRESULT ListViewControl::itemMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    int i = static_cast<int>(wp);
    switch (msg) {
    case LVM_INSERTITEMA: {
        auto* in = reinterpret_cast<const LVITEMA*>(lp);
        // Insertion makes a whole row, so a sub-item is refused; its text is set afterwards
        // through setItem.
        if (!in || in->iSubItem != 0) return -1;
        return insert(*in);
    }
    case LVM_GETITEMA: {
        auto* out = reinterpret_cast<LVITEMA*>(lp);
        return out && getItem(*out) ? TRUE : FALSE;
    }
    case LVM_SETITEMA: {
        auto* in = reinterpret_cast<const LVITEMA*>(lp);
        return in && setItem(*in) ? TRUE : FALSE;
    }
    case LVM_GETITEMTEXTA: {
        auto* out = reinterpret_cast<LVITEMA*>(lp);
        if (!out || !valid(i) || !out->pszText || out->cchTextMax <= 0) return 0;
        return copyText(textOf(i, out->iSubItem), out->pszText, static_cast<size_t>(out->cchTextMax));
    }
    case LVM_SETITEMTEXTA: {
        auto* in = reinterpret_cast<const LVITEMA*>(lp);
        if (!in) return FALSE;
        // The row comes from wParam and only text is meant, so a copy gets the right mask and row
        // while the caller's structure stays unchanged.
        LVITEMA it = *in;
        it.mask = LVIF_TEXT;
        it.iItem = i;
        return setItem(it) ? TRUE : FALSE;
    }
    default: return 0;
    }
}

LRESULT ListViewControl::selectionMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    int i = static_cast<int>(wp);
    switch (msg) {
    case LVM_SETITEMSTATE: {
        auto* in = reinterpret_cast<const LVITEMA*>(lp);
        if (!in) return FALSE;
        // Row -1 stands for all rows, and the answer is TRUE whatever single rows reply.
        if (i == -1) {
            for (int k = 0; k < count(); ++k) setState(k, in->state, in->stateMask);
            return TRUE;
        }
        return setState(i, in->state, in->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETSELECTEDCOUNT: {
        int n = 0;
        // Counted anew from the stored states on each request, so there is no counter to keep in
        // step.
        for (auto& it : items) n += (it.state & LVIS_SELECTED) ? 1 : 0;
        return n;
    }
    case LVM_SETSELECTIONMARK: {
        int old = mark;
        mark = static_cast<int>(lp);
        return old;
    }
    default: return 0;
    }
}

// Starts at the row after wp, so -1 starts at row 0. With LVFI_WRAP each row is visited once, the
// starting one last: five rows and wp 3 give 4, 0, 1, 2, 3. Without it the search ends at the last
// row.
LRESULT ListViewControl::findItem(WPARAM wp, LPARAM lp)
{
    int i = static_cast<int>(wp);
    auto* f = reinterpret_cast<const LVFINDINFOA*>(lp);
    if (!f) return -1;
    int start = i + 1;
    for (int k = 0; k < count(); ++k) {
        int r = start + k;
        if (r >= count()) {
            if (!(f->flags & LVFI_WRAP)) break;
            r -= count();
        }
        // A search by lParam takes precedence, and text is then not looked at.
        if (f->flags & LVFI_PARAM) {
            if (items[static_cast<size_t>(r)].lParam == f->lParam) return r;
            continue;
        }
        if ((f->flags & (LVFI_STRING | LVFI_PARTIAL)) && f->psz) {
            // The text comes through textOf, so callback rows are asked for theirs. Case is
            // ignored, and a partial search matches the start: "ab" finds "Abc".
            QString have = qstr(textOf(r, 0)), want = QString::fromUtf8(f->psz);
            bool hit = (f->flags & LVFI_PARTIAL) ? have.startsWith(want, Qt::CaseInsensitive)
                                                 : QString::compare(have, want, Qt::CaseInsensitive) == 0;
            if (hit) return r;
        }
    }
    return -1;
}

LRESULT ListViewControl::sortItems(UINT msg, WPARAM wp, LPARAM lp)
{
    auto cmp = reinterpret_cast<PFNLVCOMPARE>(lp);
    if (!cmp) return FALSE;
    // Row numbers are sorted instead of the items, because LVM_SORTITEMSEX passes the numbers
    // themselves to the program and they must keep their meaning until the sort ends.
    std::vector<size_t> order(items.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    bool ex = msg == LVM_SORTITEMSEX;
    // The program's three-way answer becomes the "less than" that std::stable_sort needs; rows
    // that compare equal keep their order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return ex ? cmp(static_cast<LPARAM>(a), static_cast<LPARAM>(b), static_cast<LPARAM>(wp)) < 0
                  : cmp(items[a].lParam, items[b].lParam, static_cast<LPARAM>(wp)) < 0;
    });
    std::vector<LvItem> sorted;
    int newFocus = -1, newMark = -1;
    for (size_t k = 0; k < order.size(); ++k) {
        // order[k] is the old number of the row now at k. With order 2, 0, 1, a focus on old row 2
        // becomes 0; a focus of -1 matches nothing and stays -1.
        if (static_cast<int>(order[k]) == focusItem) newFocus = static_cast<int>(k);
        if (static_cast<int>(order[k]) == mark) newMark = static_cast<int>(k);
        sorted.push_back(std::move(items[order[k]]));
    }
    if (model) model->beginResetModel();
    items = std::move(sorted);
    focusItem = newFocus;
    mark = newMark;
    if (model) model->endResetModel();
    return TRUE;
}

} // namespace kvuser
