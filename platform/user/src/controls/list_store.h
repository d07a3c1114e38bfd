// The items of a list box or of a combo box's list, and the Qt model and
// delegate that show them (owner-drawn items through WM_DRAWITEM).
#pragma once

#include "control.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <string>
#include <vector>

namespace kvuser {

struct ListItem {
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
    int height = 0; // owner-drawn variable: what WM_MEASUREITEM answered
};

class ListStore {
public:
    std::vector<ListItem> items;
    bool sorted = false;
    bool hasStrings = true; // false: owner-drawn items that are data only
    bool ownerDraw = false;
    bool variable = false;
    int itemHeight = 16;

    int count() const { return static_cast<int>(items.size()); }
    bool valid(int i) const { return i >= 0 && i < count(); }
    // The place a new item takes: the end, or its sorted place (after equal
    // ones). compare(a, b) < 0 when a comes first.
    int placeFor(const ListItem& item, const std::function<int(const ListItem&, const ListItem&)>& compare) const;
    // Prefix (exact: whole) search, ignoring case, after start, wrapping.
    int find(int start, const std::string& text, bool exact) const;
    // Items of data only match by data.
    int findData(int start, ULONG_PTR data) const;
};

// Case-insensitive order of item texts (the order of LBS_SORT and CBS_SORT).
int compareTexts(const std::string& a, const std::string& b);

class ListModel : public QAbstractListModel {
public:
    ListModel(ListStore* store, QObject* parent) : QAbstractListModel(parent), store_(store) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : store_->count();
    }
    QVariant data(const QModelIndex& index, int role) const override;
    void inserted(int row)
    {
        beginInsertRows(QModelIndex(), row, row);
        endInsertRows();
    }
    void removed(int row)
    {
        beginRemoveRows(QModelIndex(), row, row);
        endRemoveRows();
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    void changed(int row) { emit dataChanged(index(row), index(row)); }

private:
    ListStore* store_;
};

// Paints owner-drawn items by WM_DRAWITEM; sizes every row at the store's height.
class ListDelegate : public QStyledItemDelegate {
public:
    ListDelegate(Control* c, ListStore* store, UINT ctlType, QObject* parent)
        : QStyledItemDelegate(parent), control_(c), store_(store), type_(ctlType)
    {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where an item's rectangle lies in the control's client area.
    std::function<QPoint()> origin;
    std::function<bool(int row)> hasFocus;

private:
    Control* control_;
    ListStore* store_;
    UINT type_;
};

} // namespace kvuser
