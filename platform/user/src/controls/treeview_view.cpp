// The tree view's Qt side: the QTreeView, the model over the items and the
// delegate that draws their states.

#include "treeview_control.h"
#include "image_lists.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace kvuser {

// Presents the KvTreeItem nodes of a TreeControl as a one-column Qt view. The model keeps no data
// of its own: each index carries its item's pointer, so view and delegate read text, state and
// images straight from the items. Selection, focus and drop highlight are drawn from the control's
// state, not from Qt's selection. The column follows the widest shown label, measured in a
// deferred pass. makeWidget wires the pieces together, and the destructor detaches the view before
// the items are freed.
QModelIndex TreeModel::indexOf(KvTreeItem* it) const
{
    // The hidden root has no row in Qt's eyes, so it maps to the invalid index, which index and
    // rowCount turn back into the root.
    if (!it || it == &control->root) return {};
    return createIndex(control->rowOf(it), 0, it);
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    KvTreeItem* p = parent.isValid() ? static_cast<KvTreeItem*>(parent.internalPointer()) : &control->root;
    if (row < 0 || column != 0 || static_cast<size_t>(row) >= p->children.size()) return {};
    return createIndex(row, 0, p->children[static_cast<size_t>(row)]);
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid()) return {};
    auto* it = static_cast<KvTreeItem*>(child.internalPointer());
    return indexOf(it->parent);
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    KvTreeItem* p = parent.isValid() ? static_cast<KvTreeItem*>(parent.internalPointer()) : &control->root;
    return static_cast<int>(p->children.size());
}

bool TreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) return !control->root.children.empty();
    auto* it = static_cast<KvTreeItem*>(parent.internalPointer());
    // With buttons the control decides whether an item counts as a parent; without them only
    // children really in the list do.
    return (control->style() & TVS_HASBUTTONS) ? control->hasChildrenOf(it) : !it->children.empty();
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    auto* it = static_cast<KvTreeItem*>(index.internalPointer());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return qstr(control->textOf(it));
    case Qt::DecorationRole: {
        if (!control->normal) return {};
        QImage img = imageListImage(control->normal, control->imageOf(it, (it->state & TVIS_SELECTED) != 0));
        if (img.isNull()) return {};
        return QIcon(QPixmap::fromImage(img));
    }
    case Qt::FontRole:
        if (it->state & TVIS_BOLD) {
            QFont f = control->widget() ? control->widget()->font() : QFont();
            f.setBold(true);
            return f;
        }
        return {};
    default: return {};
    }
}

void TreeDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    auto* it = static_cast<KvTreeItem*>(index.internalPointer());
    bool focused = GetFocus() == control->hwnd;
    bool selected = (it->state & TVIS_SELECTED) && (focused || (control->style() & TVS_SHOWSELALWAYS));
    bool drop = (it->state & TVIS_DROPHILITED) != 0;
    if (control->dropTarget && control->dropTarget != it) selected = false; // the drop target takes the highlight
    opt.state &= ~QStyle::State_Selected;
    if (selected || drop) opt.state |= QStyle::State_Selected;
    if (!focused) opt.state &= ~QStyle::State_Active;
    opt.state &= ~QStyle::State_HasFocus;
    if (it == control->caret && focused) opt.state |= QStyle::State_HasFocus;
    if (it->state & TVIS_CUT) p->setOpacity(0.5);
    QStyledItemDelegate::paint(p, opt, index);
    // The painter goes on to other rows, so the fade of a cut item must not outlive this one.
    p->setOpacity(1.0);
}

QSize TreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return QSize(s.width(), control->rowHeight());
}

// Counts the ancestors below the hidden root, plus one level when the root is decorated: a child
// of a top-level item at an indentation of 19 then starts at (1 + 1) * 19 = 38.
int TreeWidget::indentationOf(KvTreeItem* it) const
{
    int level = rootIsDecorated() ? 1 : 0;
    for (KvTreeItem* p = it->parent; p && p != &control->root; p = p->parent) ++level;
    return level * indentation();
}

int TreeWidget::labelWidth(const QModelIndex& i) const
{
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    return itemDelegateForIndex(i)->sizeHint(opt, i).width();
}

// Widens the single column to the widest shown label, but never below the viewport's width: in a
// 200 pixel viewport a label 190 wide at indent 38 gives 228, one 150 wide leaves 200. The control
// is null once the destructor has let the view go.
void TreeWidget::fitColumn()
{
    refitPending = false;
    if (!control || !control->model || header()->count() < 1) return;
    int width = viewport()->width();
    // Without a horizontal bar (TVS_NOHSCROLL) the labels are cut at the edge, as there is no scrolling to them.
    if (horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
        std::vector<KvTreeItem*> shown;
        control->visible(&control->root, shown);
        for (KvTreeItem* it : shown)
            width = std::max(width, indentationOf(it) + labelWidth(control->model->indexOf(it)));
    }
    if (header()->sectionSize(0) != width) header()->resizeSection(0, width);
}

// Many changes in one turn of the event loop share a single measuring pass, as the flag stays set
// until fitColumn clears it.
void TreeWidget::refit()
{
    if (refitPending) return;
    refitPending = true;
    QTimer::singleShot(0, this, [this] { fitNow(); });
}

void TreeWidget::fitNow()
{
    // scrollTo may have done the work already, and the queued timer then finds nothing to do.
    if (!refitPending) return;
    fitColumn();
    // The base version is called on purpose: the override would queue another refit, whose timer
    // would come back here without end.
    QTreeView::updateGeometries();
}

void TreeWidget::updateGeometries()
{
    // The rows reach the viewport's edge at once; the widest label is measured later.
    if (header()->count() > 0 && header()->sectionSize(0) < viewport()->width())
        header()->resizeSection(0, viewport()->width());
    refit();
    QTreeView::updateGeometries();
}

void TreeWidget::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The base scrolls the whole column, wider than the viewport, back to its start.
    QTreeView::scrollTo(index, hint);
    if (!control || !index.isValid() || horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) return;
    // A pending fit must finish first, as the bar's range depends on the column's width.
    fitNow();
    QRect r = visualRect(index);
    if (!r.isValid()) return;
    QScrollBar* bar = horizontalScrollBar();
    int left = r.left() + bar->value();
    int right = left + labelWidth(index);
    int x = bar->value();
    // With a 200 pixel viewport at 0, a label from 38 to 228 moves the bar to 28; one from 38 to
    // 288 would ask for 88 and is pulled back to 38.
    if (right > x + viewport()->width()) x = right - viewport()->width();
    // A label wider than the viewport shows its start.
    if (left < x) x = left;
    bar->setValue(x);
}

TreeControl::~TreeControl()
{
    // The view lives on until its deletion comes round, and hiding it asks
    // for the item under the pointer: it lets go of the items first.
    if (auto* v = dynamic_cast<TreeWidget*>(widget())) {
        v->hide();
        v->control = nullptr;
        v->setModel(nullptr);
    }
    freeAll(&root, false);
}

QWidget* TreeControl::makeWidget()
{
    DWORD s = style();
    auto* v = new TreeWidget(this);
    model = new TreeModel(this, v);
    v->setModel(model);
    v->setItemDelegate(new TreeDelegate(this, v));
    v->header()->hide();
    // Fixed and unstretched, the section keeps the width fitColumn gives it; a stretched one would
    // snap back to the viewport.
    v->header()->setStretchLastSection(false);
    v->header()->setSectionResizeMode(QHeaderView::Fixed);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QObject::connect(model, &QAbstractItemModel::dataChanged, v, [v] { v->refit(); });
    // Qt's own selection, and expansion by the user, are off: the control's item state rules and
    // the delegate draws it.
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setRootIsDecorated((s & TVS_LINESATROOT) && (s & (TVS_HASBUTTONS | TVS_HASLINES)));
    v->setItemsExpandable(false);
    v->setExpandsOnDoubleClick(false);
    v->setUniformRowHeights(true);
    v->setIndentation(indent);
    v->setDragEnabled(false);
    v->setFrameShape(((s & WS_BORDER) || (exStyle() & WS_EX_CLIENTEDGE)) ? QFrame::StyledPanel : QFrame::NoFrame);
    v->setVerticalScrollBarPolicy((s & TVS_NOSCROLL) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    v->setHorizontalScrollBarPolicy((s & (TVS_NOSCROLL | TVS_NOHSCROLL)) ? Qt::ScrollBarAlwaysOff
                                                                         : Qt::ScrollBarAsNeeded);
    v->setAllColumnsShowFocus(true);
    return v;
}

} // namespace kvuser
