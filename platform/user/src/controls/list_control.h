// What a list box and a combo box's list share: the item store, the owner's
// part in it (WM_COMPAREITEM, WM_MEASUREITEM, WM_DELETEITEM) and the item
// messages both kinds answer alike, told apart only by their numbers.
#pragma once

#include "control.h"
#include "list_store.h"

namespace kvuser {

// One kind of list: its owner-draw type, style bits and message numbers.
struct ListKind {
    UINT ctlType; // ODT_LISTBOX or ODT_COMBOBOX
    DWORD sortStyle, ownerDrawFixedStyle, ownerDrawVariableStyle, hasStringsStyle;
    UINT addString, insertString, deleteString, resetContent;
    UINT getText, getTextLen, getItemData, setItemData, initStorage;
    UINT findString, findStringExact;
};

class ListControl : public Control {
public:
    ListControl(HWND h, const ListKind& kind);
    // The owner hears of every owner-drawn item that goes with the control.
    ~ListControl() override;

    ListStore store;
    ListModel* model = nullptr;
    ListDelegate* delegate = nullptr;
    int programmatic = 0; // the view follows the store: its signals are not the user's

    // An item message of both kinds answered into *result; false for any other.
    bool itemMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
    // The next item after start whose text begins with (or, exact, is) the
    // text lp points to; for items of data only, the next one of data lp.
    int findItem(int start, LPARAM lp, bool exact) const;
    // The owner's answer to WM_MEASUREITEM for an item (index -1: the
    // selection field or every item of a fixed list), fallback the height it
    // is offered; at least 1.
    int measure(int index, UINT itemId, int fallback);

protected:
    // The control's own indices after an item came in at, went from at, or
    // all went (the view already follows).
    virtual void indicesInserted(int at) = 0;
    virtual void indicesRemoved(int at) = 0;
    virtual void itemsCleared() = 0;
    // The store's choice into the view after an item came or went.
    virtual void showChoice() = 0;
    // What the kind answers once an item's data is set.
    virtual LRESULT itemDataSet(int index) = 0;

private:
    const ListKind& kind_;

    int compare(const ListItem& a, const ListItem& b);
    void deleted(int index);
    int insert(int at, LPARAM lp, bool sortedPlace);
    void remove(int at);
    void clear();
    LRESULT copyText(int index, LPARAM lp) const;
};

} // namespace kvuser
