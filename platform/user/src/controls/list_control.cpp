// The items of list boxes and combo boxes and the messages that fill and
// read them.
#include "list_control.h"

#include <algorithm>
#include <cstring>

namespace kvuser {

// Implements the item storage and messages that list boxes and combo boxes share. ListKind
// supplies each control's message numbers and style bits, and itemMessage compares against those
// at run time. Changes go through insert, remove and clear, which update the store first and then
// tell the model, if there is one. Owner-drawn controls also ask the parent to compare, measure
// and release items. The assertion lets LB_ERR serve as the error result for both kinds.
static_assert(LB_ERR == CB_ERR);

ListControl::ListControl(HWND h, const ListKind& kind) : Control(h), kind_(kind)
{
    DWORD s = style();
    store.sorted = (s & kind.sortStyle) != 0;
    store.ownerDraw = (s & (kind.ownerDrawFixedStyle | kind.ownerDrawVariableStyle)) != 0;
    store.variable = (s & kind.ownerDrawVariableStyle) != 0;
    // Owner-drawn items hold just a data value unless the style asks for strings.
    store.hasStrings = !store.ownerDraw || (s & kind.hasStringsStyle);
}

ListControl::~ListControl()
{
    for (int i = store.count() - 1; i >= 0; --i) deleted(i);
}

// Orders by text, or asks the parent when there are no strings. Its answer is reduced to -1, 0 or
// 1.
int ListControl::compare(const ListItem& a, const ListItem& b)
{
    if (store.hasStrings) return compareTexts(a.text, b.text);
    COMPAREITEMSTRUCT cis{kind_.ctlType,         id(),   hwnd,  static_cast<UINT>(-1), a.data,
                          static_cast<UINT>(-1), b.data, 0x0409};
    auto r = static_cast<int>(SendMessageA(parent(), WM_COMPAREITEM, id(), reinterpret_cast<LPARAM>(&cis)));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The fallback is filled in beforehand, so a parent that leaves the structure alone yields that
// height. The result is at least 1.
int ListControl::measure(int index, UINT itemId, int fallback)
{
    MEASUREITEMSTRUCT mis{kind_.ctlType, id(), itemId, 0, static_cast<UINT>(fallback), 0};
    RECT r{};
    GetClientRect(hwnd, &r);
    mis.itemWidth = static_cast<UINT>(r.right);
    if (store.valid(index)) mis.itemData = store.items[static_cast<size_t>(index)].data;
    SendMessageA(parent(), WM_MEASUREITEM, id(), reinterpret_cast<LPARAM>(&mis));
    return std::max<int>(1, static_cast<int>(mis.itemHeight));
}

// Must run while the item is still in the store, since the parent receives its data value to
// release.
void ListControl::deleted(int index)
{
    if (!store.ownerDraw || !store.valid(index)) return;
    DELETEITEMSTRUCT dis{kind_.ctlType, id(), static_cast<UINT>(index), hwnd,
                         store.items[static_cast<size_t>(index)].data};
    if (HWND p = parent()) SendMessageA(p, WM_DELETEITEM, id(), reinterpret_cast<LPARAM>(&dis));
}

int ListControl::insert(int at, LPARAM lp, bool sortedPlace)
{
    ListItem item;
    if (store.hasStrings)
        item.text = lp ? reinterpret_cast<const char*>(lp) : "";
    else
        item.data = static_cast<ULONG_PTR>(lp);
    if (sortedPlace) at = store.placeFor(item, [this](const ListItem& a, const ListItem& b) { return compare(a, b); });
    // An index out of range appends here; itemMessage rejects one past the end before calling.
    if (at < 0 || at > store.count()) at = store.count();
    store.items.insert(store.items.begin() + at, item);
    indicesInserted(at);
    // Measured after the insertion, because measure() reads the item's data from the store by
    // index.
    if (store.variable)
        store.items[static_cast<size_t>(at)].height = measure(at, static_cast<UINT>(at), store.itemHeight);
    ++programmatic;
    if (model) model->inserted(at);
    --programmatic;
    showChoice();
    return at;
}

void ListControl::remove(int at)
{
    deleted(at);
    store.items.erase(store.items.begin() + at);
    indicesRemoved(at);
    ++programmatic;
    if (model) model->removed(at);
    --programmatic;
    showChoice();
}

void ListControl::clear()
{
    // Last to first, with the items still stored, so each index reported to the parent is valid.
    for (int k = store.count() - 1; k >= 0; --k) deleted(k);
    store.items.clear();
    ++programmatic;
    if (model) model->reset();
    --programmatic;
    itemsCleared();
}

// The caller's buffer must be large enough, as no capacity is passed. "abc" writes 4 bytes with
// the terminator and returns 3. Items without strings write their data value instead.
LRESULT ListControl::copyText(int index, LPARAM lp) const
{
    const ListItem& it = store.items[static_cast<size_t>(index)];
    if (!store.hasStrings) {
        if (lp) std::memcpy(reinterpret_cast<void*>(lp), &it.data, sizeof it.data);
        return sizeof it.data;
    }
    if (lp) std::memcpy(reinterpret_cast<char*>(lp), it.text.c_str(), it.text.size() + 1);
    return static_cast<LRESULT>(it.text.size());
}

int ListControl::findItem(int start, LPARAM lp, bool exact) const
{
    // Without strings, lp is the data value itself and must not be read as a pointer.
    if (!store.hasStrings) return store.findData(start, static_cast<ULONG_PTR>(lp));
    return store.find(start, lp ? reinterpret_cast<const char*>(lp) : "", exact);
}

// Returns false for a message that is not about items and leaves result untouched, so the caller
// can go on handling it.
bool ListControl::itemMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result)
{
    const int i = static_cast<int>(wp);
    LRESULT& r = *result;
    if (msg == kind_.addString) {
        r = insert(-1, lp, true);
    } else if (msg == kind_.insertString) {
        // With three items, index -1 becomes 3 and appends, while 4 gives LB_ERR.
        const int at = i < 0 ? store.count() : i;
        r = at > store.count() ? LB_ERR : insert(at, lp, false);
    } else if (msg == kind_.deleteString) {
        if (!store.valid(i)) {
            r = LB_ERR;
        } else {
            remove(i);
            r = store.count();
        }
    } else if (msg == kind_.resetContent) {
        clear();
        r = 0;
    } else if (msg == kind_.getText) {
        r = store.valid(i) ? copyText(i, lp) : LB_ERR;
    } else if (msg == kind_.getTextLen) {
        r = !store.valid(i)    ? LB_ERR
            : store.hasStrings ? static_cast<LRESULT>(store.items[static_cast<size_t>(i)].text.size())
                               : static_cast<LRESULT>(sizeof(ULONG_PTR));
    } else if (msg == kind_.getItemData) {
        r = store.valid(i) ? static_cast<LRESULT>(store.items[static_cast<size_t>(i)].data) : LB_ERR;
    } else if (msg == kind_.setItemData) {
        if (!store.valid(i)) {
            r = LB_ERR;
        } else {
            store.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lp);
            r = itemDataSet(i);
        }
    } else if (msg == kind_.initStorage) {
        store.items.reserve(store.items.size() + wp);
        r = store.count() + static_cast<LRESULT>(wp);
    } else if (msg == kind_.findString || msg == kind_.findStringExact) {
        const int found = findItem(i, lp, msg == kind_.findStringExact);
        r = found < 0 ? LB_ERR : found;
    } else {
        return false;
    }
    return true;
}

} // namespace kvuser
