// The list view's control: its items and columns, the Qt model and views
// that show them, and the members its files share.
#pragma once

#include "control.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <string>
#include <vector>

namespace kvuser {

struct LvItem {
    std::vector<std::string> texts; // column 0 and the subitems
    std::vector<bool> callback;     // LPSTR_TEXTCALLBACKA texts
    int image = 0;
    UINT state = 0;
    LPARAM lParam = 0;
    int indent = 0;
};

struct LvColumn {
    int fmt = LVCFMT_LEFT;
    int width = 50;
    std::string text;
    int subItem = 0;
};

class ListViewControl;

class LvModel : public QAbstractTableModel {
public:
    LvModel(ListViewControl* c, QObject* parent) : QAbstractTableModel(parent), control(c) {}
    ListViewControl* control;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;
    void rowChanged(int r) { emit dataChanged(index(r, 0), index(r, std::max(0, columnCount(QModelIndex()) - 1))); }
};

class LvDelegate : public QStyledItemDelegate {
public:
    LvDelegate(ListViewControl* c, QObject* parent) : QStyledItemDelegate(parent), control(c) {}
    ListViewControl* control;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The report view leaves the header window a strip at its top. QTreeView
// sets its margins from its own (hidden) header whenever its geometry is
// updated, so the strip is applied again after it.
class ReportView : public QTreeView {
public:
    void setHeaderStrip(int h)
    {
        strip = h;
        setViewportMargins(0, h, 0, 0);
    }

protected:
    void updateGeometries() override
    {
        QTreeView::updateGeometries();
        if (viewportMargins().top() != strip) setViewportMargins(0, strip, 0, 0);
    }

private:
    int strip = 0;
};

class ListViewControl : public Control {
public:
    using Control::Control;
    ~ListViewControl() override;

    std::vector<LvItem> items;
    std::vector<LvColumn> columns;
    LvModel* model = nullptr;
    HWND header = nullptr;
    HIMAGELIST normal = nullptr, small = nullptr, stateList = nullptr;
    DWORD exStyleLv = 0;
    int focusItem = -1;
    int mark = -1; // selection mark (anchor)
    UINT callbackMask = 0;
    COLORREF bk = CLR_NONE, fg = CLR_NONE, textBk = CLR_NONE;
    HWND editor = nullptr;
    int editing = -1;
    int pressed = -1;
    QPoint pressAt;
    bool pressRight = false;
    bool dragSent = false;
    bool editPending = false;
    bool clickPending = false; // a button went down and its release is a click

    UINT viewKind() const { return style() & LVS_TYPEMASK; }
    bool report() const { return viewKind() == LVS_REPORT; }
    bool single() const { return (style() & LVS_SINGLESEL) != 0; }
    QAbstractItemView* view() const { return qobject_cast<QAbstractItemView*>(widget()); }
    QTreeView* reportView() const { return qobject_cast<QTreeView*>(widget()); }
    bool valid(int i) const { return i >= 0 && static_cast<size_t>(i) < items.size(); }
    int count() const { return static_cast<int>(items.size()); }

    // ---- window (listview.cpp) -------------------------------------------------------------------

    bool paintTransparent() const override { return true; }
    UINT dlgCode(const MSG*) override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void onFocus(bool gained) override;
    void onResize() override { layoutHeader(); }
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT createHeader();
    LRESULT setFont(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT headerNotify(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT appearanceMessage(UINT msg, WPARAM wp, LPARAM lp);

    // ---- Qt view (listview_view.cpp) -------------------------------------------------------------

    QWidget* makeWidget() override;
    QHeaderView* headerView() const;
    int headerHeight() const;
    void layoutHeader();
    void applyIcons();
    void rebuild();
    void onStyle() override;
    void syncColumns();

    // ---- items (listview_items.cpp) --------------------------------------------------------------

    std::string textOf(int row, int col) const;
    int imageOf(int row) const;
    UINT stateOf(int row) const;
    // Changes an item's state with LVN_ITEMCHANGING (which may refuse) and LVN_ITEMCHANGED.
    bool setState(int row, UINT state, UINT mask);
    // A plain click or arrow key: this item alone, focused and selected.
    void selectOnly(int row);
    void selectRange(int from, int to);
    void ensureVisible(int row);
    int insert(const LVITEMA& in);
    bool remove(int row);
    void removeAll();
    bool setItem(const LVITEMA& in);
    bool getItem(LVITEMA& out) const;
    int nextItem(int start, UINT flags) const;
    LRESULT itemMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT selectionMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT findItem(WPARAM wp, LPARAM lp);
    LRESULT sortItems(UINT msg, WPARAM wp, LPARAM lp);

    // ---- columns (listview_columns.cpp) ----------------------------------------------------------

    LRESULT columnMessage(UINT msg, WPARAM wp, LPARAM lp);

    // ---- geometry (listview_geometry.cpp) --------------------------------------------------------

    QPoint viewportOffset() const;
    QRect cellRect(int row, int col) const;
    QRect itemRect(int row, int code) const;
    int hitTest(QPoint client, UINT* flags, int* sub) const;
    HIMAGELIST dragImage(int row, POINT* at);
    LRESULT rectMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT scrollMessage(UINT msg, WPARAM wp, LPARAM lp);

    // ---- input and label editing (listview_input.cpp) --------------------------------------------

    HWND beginEdit(int row);
    LRESULT editLabel(WPARAM wp);
    bool onViewport(UINT msg, WPARAM wp, LPARAM lp) const;
    NMITEMACTIVATE activation(int row, int sub, QPoint at) const;
    LRESULT mouse(UINT msg, WPARAM wp, LPARAM lp);
    // Items in a column of the list view, as the view laid them out (it may
    // leave room for a scroll bar, so the viewport's height does not say).
    int rowsPerColumn() const;
    LRESULT key(WPARAM vk);
    void onChar(const std::string& text) override;
};

} // namespace kvuser
