// The tree view's control: its items, the Qt model and view that show them,
// and the members its files share.
#pragma once

#include "control.h"

#include <QAbstractItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <set>
#include <string>
#include <vector>

struct KvTreeItem {
    KvTreeItem* parent = nullptr;
    std::vector<KvTreeItem*> children;
    std::string text;
    bool textCallback = false;
    int image = 0;
    int selectedImage = 0;
    int childrenFlag = 0; // cChildren: 0, 1, or I_CHILDRENCALLBACK
    UINT state = 0;
    LPARAM lParam = 0;
    size_t place = 0; // among the parent's children when last known (TreeControl::placeOf)
};

namespace kvuser {

class TreeControl;

class TreeModel : public QAbstractItemModel {
public:
    TreeModel(TreeControl* c, QObject* parent) : QAbstractItemModel(parent), control(c) {}
    TreeControl* control;

    QModelIndex indexOf(KvTreeItem* it) const;
    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex&) const override { return 1; }
    bool hasChildren(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    using QAbstractItemModel::beginInsertRows;
    using QAbstractItemModel::beginRemoveRows;
    using QAbstractItemModel::beginResetModel;
    using QAbstractItemModel::changePersistentIndexList;
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;
    using QAbstractItemModel::persistentIndexList;
    void changed(const QModelIndex& i) { emit dataChanged(i, i); }
};

class TreeDelegate : public QStyledItemDelegate {
public:
    TreeDelegate(TreeControl* c, QObject* parent) : QStyledItemDelegate(parent), control(c) {}
    TreeControl* control;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The control's QTreeView. Its one column is as wide as the widest shown
// label (at least the viewport), so the horizontal scroll bar reaches what
// lies past the right edge; scrolling to an item brings its label into view
// sideways too.
class TreeWidget : public QTreeView {
public:
    explicit TreeWidget(TreeControl* c) : control(c) {}
    TreeControl* control;

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // The column fitted again once the events in hand are done, so that a
    // burst of changes (expansions, insertions, texts) measures the labels once.
    void refit();
    // The fit still to come done now, for whoever needs the items' places.
    void fitNow();

protected:
    void updateGeometries() override;
    // The lines and buttons of the item's row left of its label.
    void drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const override;

private:
    bool refitPending = false;
    void fitColumn();
    // From where the item's row is indented to the end of its label, as the delegate draws it.
    int labelWidth(const QModelIndex& i) const;
    int indentationOf(KvTreeItem* it) const;
};

class TreeControl : public Control {
public:
    explicit TreeControl(HWND h) : Control(h) { items.insert(&root); }
    ~TreeControl() override;

    KvTreeItem root;
    std::set<KvTreeItem*> items; // the live handles
    KvTreeItem* caret = nullptr;
    KvTreeItem* dropTarget = nullptr;
    HIMAGELIST normal = nullptr;
    HIMAGELIST stateImages = nullptr;
    int itemHeight = 0;
    int indent = 19;
    COLORREF bk = CLR_NONE, fg = CLR_NONE;
    TreeModel* model = nullptr;
    HWND editor = nullptr;
    KvTreeItem* editing = nullptr;
    // The press that may become a drag.
    KvTreeItem* pressed = nullptr;
    QPoint pressAt;
    bool pressRight = false;
    bool dragSent = false;
    bool editPending = false;

    QTreeView* view() const { return qobject_cast<QTreeView*>(widget()); }
    bool valid(HTREEITEM h) const { return h && items.count(h) && h != &root; }
    bool expanded(KvTreeItem* it) const { return (it->state & TVIS_EXPANDED) != 0; }

    // ---- window (treeview.cpp) -------------------------------------------------------------------

    bool paintTransparent() const override { return true; }
    UINT dlgCode(const MSG*) override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void onFocus(bool gained) override;
    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT setImageList(WPARAM wp, LPARAM lp);
    LRESULT colorMessage(UINT msg, LPARAM lp);

    // ---- Qt view (treeview_view.cpp) -------------------------------------------------------------

    QWidget* makeWidget() override;

    // ---- items (treeview_items.cpp) --------------------------------------------------------------

    KvTreeItem* parentOf(HTREEITEM p);
    int rowOf(KvTreeItem* it) const;
    // An item's place among its parent's children: the one last known while
    // it is still right, else searched and kept, so that walks over siblings
    // cost a step per sibling.
    size_t placeOf(KvTreeItem* it) const;
    // The item's text, asking the parent for callback texts.
    std::string textOf(KvTreeItem* it) const;
    int imageOf(KvTreeItem* it, bool selected) const;
    bool hasChildrenOf(KvTreeItem* it) const;
    void fillItem(KvTreeItem* it, TVITEMA& out, UINT mask) const;
    void applyItem(KvTreeItem* it, const TVITEMA& in);
    KvTreeItem* insert(const TVINSERTSTRUCTA& is);
    // Frees an item and its children; notify: TVN_DELETEITEM for each.
    void freeAll(KvTreeItem* it, bool notifyParent);
    bool remove(HTREEITEM h);
    static bool isAncestor(KvTreeItem* a, KvTreeItem* b);
    void sortChildren(KvTreeItem* p, bool recurse, PFNTVCOMPARE cmp, LPARAM data);
    LRESULT itemMessage(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT sortMessage(UINT msg, WPARAM wp, LPARAM lp);

    // ---- expansion, selection and walking (treeview_navigation.cpp) ------------------------------

    void setExpanded(KvTreeItem* it, bool on);
    // Expands or collapses; byUser: always notifies, else only until expanded once.
    bool expand(KvTreeItem* it, UINT code, bool byUser);
    bool select(KvTreeItem* it, UINT action);
    void ensureVisible(KvTreeItem* it);
    // The items shown, top to bottom.
    void visible(KvTreeItem* from, std::vector<KvTreeItem*>& out) const;
    KvTreeItem* nextItem(KvTreeItem* it, UINT code);
    LRESULT selectItem(WPARAM wp, LPARAM lp);

    // ---- geometry (treeview_geometry.cpp) --------------------------------------------------------

    QPoint viewportOffset() const;
    int rowHeight() const;
    // Where the item's parts lie in the client area: the row, the button, the icon, the label.
    struct Parts {
        QRect row, button, icon, label;
    };
    bool partsOf(KvTreeItem* it, Parts& out) const;
    KvTreeItem* hitTest(QPoint client, UINT* flags) const;
    HIMAGELIST dragImage(KvTreeItem* it);
    LRESULT geometryMessage(UINT msg, WPARAM wp, LPARAM lp);

    // ---- input, drags and label editing (treeview_input.cpp) -------------------------------------

    HWND beginEdit(KvTreeItem* it);
    NMTREEVIEWA dragNote(KvTreeItem* it, QPoint at) const;
    bool onViewport(UINT msg, WPARAM wp, LPARAM lp) const;
    LRESULT mouse(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT key(WPARAM vk);
    void onChar(const std::string& text) override;
};

} // namespace kvuser
