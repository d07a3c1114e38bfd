// The items of list boxes and combo boxes.
#include "list_store.h"

#include "../gdi_bridge.h"

#include <QPainter>

namespace kvuser {

// Orders and searches the items of a list and hands them to a Qt view. The store works out places
// and matches without changing itself; the model reads texts straight from it by row. The delegate
// leaves a row to Qt or, for owner-drawn lists, has the control draw it into an image that is then
// copied to the view. Model and delegate hold just a pointer to the store, so a row is checked
// against its count before the item is read.
int compareTexts(const std::string& a, const std::string& b)
{
    int r = QString::compare(qstr(a), qstr(b), Qt::CaseInsensitive);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int ListStore::placeFor(const ListItem& item, const std::function<int(const ListItem&, const ListItem&)>& compare) const
{
    if (!sorted) return count();
    // Binary search for the first item that comes after the new one.
    int lo = 0, hi = count();
    // The items must already be in the order of this compare. Equal ones send lo onward, so a new
    // item lands after them: with 10, 20, 20, 30 and a new 20, mid 2 gives lo 3, mid 3 gives hi 3,
    // and the place is 3.
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (compare(items[static_cast<size_t>(mid)], item) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int ListStore::find(int start, const std::string& text, bool exact) const
{
    int n = count();
    if (n == 0) return -1;
    if (!hasStrings) return -1;
    QString want = qstr(text);
    // The start item itself is tried last: with 5 items and start 3 the order is 4, 0, 1, 2, 3. A
    // start out of range, such as -1, begins at item 0.
    int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        QString have = qstr(items[static_cast<size_t>(i)].text);
        bool hit =
            exact ? QString::compare(have, want, Qt::CaseInsensitive) == 0 : have.startsWith(want, Qt::CaseInsensitive);
        if (hit) return i;
    }
    return -1;
}

int ListStore::findData(int start, ULONG_PTR data) const
{
    int n = count();
    int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        int i = (first + k) % n;
        if (items[static_cast<size_t>(i)].data == data) return i;
    }
    return -1;
}

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !store_->valid(index.row())) return {};
    const ListItem& it = store_->items[static_cast<size_t>(index.row())];
    // An editable combo box takes its field's text from the edit role.
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole) return qstr(it.text);
    return {};
}

void ListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!store_->ownerDraw) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    int row = index.row();
    if (!store_->valid(row)) return;
    QImage img(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(sysColor(COLOR_WINDOW));
    QPoint o = origin ? origin() : QPoint();
    // The owner gets a rectangle in control coordinates, though the image begins at the row's own
    // corner. QRect's right and bottom are inclusive, hence the + 1: a row 100 wide from 0 has
    // right() 99 and rc.right 100.
    RECT rc{o.x() + option.rect.left(), o.y() + option.rect.top(), o.x() + option.rect.right() + 1,
            o.y() + option.rect.bottom() + 1};
    UINT state = 0;
    if (option.state & QStyle::State_Selected) state |= ODS_SELECTED;
    if (hasFocus && hasFocus(row)) state |= ODS_FOCUS;
    if (!(option.state & QStyle::State_Enabled)) state |= ODS_DISABLED;
    control_->ownerDraw(type_, static_cast<UINT>(row), ODA_DRAWENTIRE, state, rc,
                        store_->items[static_cast<size_t>(row)].data, img);
    p->drawImage(option.rect.topLeft(), img);
}

QSize ListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    int h = store_->itemHeight;
    if (store_->variable && store_->valid(index.row())) {
        int ih = store_->items[static_cast<size_t>(index.row())].height;
        // A height of 0 means none was set for this item, so the common height stands.
        if (ih > 0) h = ih;
    }
    QSize base = store_->ownerDraw ? QSize(option.rect.width(), h) : QStyledItemDelegate::sizeHint(option, index);
    return QSize(base.width(), h);
}

} // namespace kvuser
