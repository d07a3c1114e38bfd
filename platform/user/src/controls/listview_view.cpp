// The list view's Qt side: the tree view (report) or list view (list, icons)
// made for its kind, the model over its items, the delegate that draws their
// states and the header window laid out over the report view.

#include "listview_control.h"
#include "image_lists.h"
#include "win/user_qt.h"

#include "../gdi_bridge.h"

#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace kvuser {

// Shows the control's items in a Qt view. LvModel reads straight from the control, so the view
// learns of changes only through the model's signals, and LvDelegate paints from the item states
// because Qt's own selection is switched off. makeWidget builds view, model and delegate together.
// In report kind a separate header window lies over the view, and layoutHeader, syncColumns and
// the scroll bar connection keep it in line with the columns. A switch to or from report goes
// through rebuild, which repeats these steps on a new view.
int LvModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows have no children, so the list stays flat.
    return parent.isValid() ? 0 : control->count();
}

int LvModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    // A report without columns still counts one, so its first texts can be shown.
    return control->report() ? std::max(1, static_cast<int>(control->columns.size())) : 1;
}

QVariant LvModel::data(const QModelIndex& index, int role) const
{
    // The view may still hold an index to a row that has gone, so the row is checked against the
    // control.
    if (!index.isValid() || !control->valid(index.row())) return {};
    int row = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return qstr(control->textOf(row, col));
    case Qt::DecorationRole: {
        if (col != 0) return {};
        // Only the icon kind uses the normal image list; the other kinds use the small one.
        HIMAGELIST l = control->viewKind() == LVS_ICON ? control->normal : control->small;
        if (!l) return {};
        QImage img = imageListImage(l, control->imageOf(row));
        if (img.isNull()) return {};
        return QIcon(QPixmap::fromImage(img));
    }
    case Qt::TextAlignmentRole: {
        if (!control->report() || static_cast<size_t>(col) >= control->columns.size()) return {};
        // fmt holds other flags beside the alignment, so it is masked before comparing. Left is
        // what remains when neither right nor centre is set.
        int j = control->columns[static_cast<size_t>(col)].fmt & LVCFMT_JUSTIFYMASK;
        return static_cast<int>(Qt::AlignVCenter | (j == LVCFMT_RIGHT    ? Qt::AlignRight
                                                    : j == LVCFMT_CENTER ? Qt::AlignHCenter
                                                                         : Qt::AlignLeft));
    }
    default: return {};
    }
}

void LvDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    UINT s = control->stateOf(index.row());
    bool focused = GetFocus() == control->hwnd;
    bool fullRow = control->report() && (control->exStyleLv & LVS_EX_FULLROWSELECT);
    // A selection shows while the list has the focus or has LVS_SHOWSELALWAYS; a drop target shows
    // in either case.
    bool selected = (s & (LVIS_SELECTED | LVIS_DROPHILITED)) &&
                    (focused || (control->style() & LVS_SHOWSELALWAYS) || (s & LVIS_DROPHILITED));
    if (!fullRow && index.column() > 0) selected = false;
    // Qt's own bits are cleared first, so that only the item's state decides what is drawn.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (selected) opt.state |= QStyle::State_Selected;
    // Without the active bit the style uses its inactive colours for a selection that still shows.
    if (!focused) opt.state &= ~QStyle::State_Active;
    if ((s & LVIS_FOCUSED) && focused && index.column() == 0) opt.state |= QStyle::State_HasFocus;
    if (s & LVIS_CUT) p->setOpacity(0.5);
    QStyledItemDelegate::paint(p, opt, index);
    // Put back at once, since the same painter goes on to the grid lines and to other cells.
    p->setOpacity(1.0);
    if (control->report() && (control->exStyleLv & LVS_EX_GRIDLINES)) {
        p->setPen(sysColor(COLOR_3DLIGHT));
        // Only the bottom and right edges are drawn, so neighbouring cells share one line.
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->drawLine(option.rect.topRight(), option.rect.bottomRight());
    }
}

QWidget* ListViewControl::makeWidget()
{
    DWORD s = style();
    QAbstractItemView* v;
    if ((s & LVS_TYPEMASK) == LVS_REPORT) {
        auto* t = new ReportView;
        t->setRootIsDecorated(false);
        t->setUniformRowHeights(true);
        // The header window takes the place of Qt's own header.
        t->header()->hide();
        // Columns keep the widths they are given, as the header window shows them.
        t->header()->setStretchLastSection(false);
        t->setAllColumnsShowFocus(true);
        t->setItemsExpandable(false);
        v = t;
    } else {
        auto* l = new QListView;
        bool icons = (s & LVS_TYPEMASK) == LVS_ICON;
        l->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
        // List kind fills each column downwards before starting the next; icons run in rows unless
        // LVS_ALIGNLEFT is set.
        l->setFlow((s & LVS_TYPEMASK) == LVS_LIST || (s & LVS_ALIGNLEFT) ? QListView::TopToBottom
                                                                         : QListView::LeftToRight);
        l->setWrapping((s & LVS_TYPEMASK) != LVS_REPORT);
        l->setResizeMode(QListView::Adjust);
        l->setMovement(QListView::Static);
        l->setUniformItemSizes(true);
        v = l;
    }
    model = new LvModel(this, v);
    v->setModel(model);
    v->setItemDelegate(new LvDelegate(this, v));
    // Selection lives in the items' state bits; a second one kept by Qt could disagree with it.
    v->setSelectionMode(QAbstractItemView::NoSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setDragEnabled(false);
    v->setFrameShape(((s & WS_BORDER) || (exStyle() & WS_EX_CLIENTEDGE)) ? QFrame::StyledPanel : QFrame::NoFrame);
    if (s & LVS_NOSCROLL) {
        v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Moves the headings along with the columns when the report scrolls sideways. With v as the
    // context object, the connection ends when the view is destroyed.
    QObject::connect(v->horizontalScrollBar(), &QScrollBar::valueChanged, v, [this](int x) {
        if (QHeaderView* h = headerView()) h->setOffset(x);
    });
    applyIcons();
    return v;
}

// Null if there is no header window, it has no control, or its widget is not a QHeaderView, so
// callers must check.
QHeaderView* ListViewControl::headerView() const
{
    Control* c = header ? controlOf(header) : nullptr;
    return c ? qobject_cast<QHeaderView*>(c->widget()) : nullptr;
}

int ListViewControl::headerHeight() const
{
    if (!header || !IsWindowVisible(header)) return 0;
    RECT r{};
    GetWindowRect(header, &r);
    return r.bottom - r.top;
}

void ListViewControl::layoutHeader()
{
    if (!header) return;
    RECT cr{};
    GetClientRect(hwnd, &cr);
    WINDOWPOS wp{};
    HDLAYOUT hl{&cr, &wp};
    // The header answers HDM_LAYOUT by writing into wp the place it wants within cr.
    SendMessageA(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&hl));
    bool show = report() && !(style() & LVS_NOCOLUMNHEADER);
    int frame = 0;
    if (QAbstractItemView* v = view()) frame = v->frameWidth();
    // Moved inside the view's frame on both sides: a width of 200 with a frame of 1 gives 198.
    // Hiding happens in this same call.
    SetWindowPos(header, nullptr, wp.x + frame, wp.y + frame, wp.cx - 2 * frame, wp.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    if (auto* r = dynamic_cast<ReportView*>(widget())) r->setHeaderStrip(show ? wp.cy : 0);
}

void ListViewControl::applyIcons()
{
    QAbstractItemView* v = view();
    if (!v) return;
    HIMAGELIST l = viewKind() == LVS_ICON ? normal : small;
    QSize s = imageListSize(l);
    // An invalid size would make Qt fall back on the style's default icon size, so it becomes 0 by
    // 0.
    v->setIconSize(s.isValid() ? s : QSize(0, 0));
    if (model) {
        // Nothing changes between the two calls; the reset makes the view fetch the images again
        // and lay out its rows for the new size.
        model->beginResetModel();
        model->endResetModel();
    }
}

void ListViewControl::rebuild()
{
    // A view of another kind: the Qt view is made anew.
    QWidget* frame = kvWidgetOfWindow(hwnd);
    // The old widget is remembered and root_ cleared before create(), so that the new view can
    // take its place.
    QWidget* old = root_.data();
    root_ = nullptr;
    create();
    if (frame) attach(frame);
    if (old) {
        old->hide();
        // Deleted later, from the event loop, as an event of the old view may still be running.
        old->deleteLater();
    }
    // A new view starts with default widths, so they are set again; the header follows, as its
    // place depends on the new view's frame.
    syncColumns();
    layoutHeader();
}

void ListViewControl::onStyle()
{
    // The type of the present widget tells which kind was built. The header is laid out even
    // without a rebuild, since LVS_NOCOLUMNHEADER may have changed.
    bool isReport = dynamic_cast<ReportView*>(widget()) != nullptr;
    if (isReport != report() && widget()) rebuild();
    layoutHeader();
}

void ListViewControl::syncColumns()
{
    if (auto* t = reportView())
        for (size_t i = 0; i < columns.size(); ++i) t->setColumnWidth(static_cast<int>(i), columns[i].width);
}

} // namespace kvuser
