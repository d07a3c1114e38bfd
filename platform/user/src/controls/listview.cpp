// List view (SysListView32) in report, list and icon views: items with
// subitem texts, images, states and data (callbacks through
// LVN_GETDISPINFO), columns kept in a header child window (id 0), sorting,
// selection and focus with LVN_ITEMCHANGING / LVN_ITEMCHANGED, hit tests,
// item rectangles, searches, label editing in an EDIT window, drag
// notifications and drag images. A QTreeView (report) or QListView (list,
// icons) shows the items; clicks and keys are the control's own.
#include "control.h"
#include "controls_internal.h"
#include "defproc.h"
#include "label_edit.h"
#include "list_store.h"
#include "win/user_qt.h"

#include "../gdi_bridge.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstring>

namespace kvuser {

namespace {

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
    ~ListViewControl() override
    {
        for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
            NMLISTVIEW nm{};
            nm.iItem = i;
            nm.lParam = items[static_cast<size_t>(i)].lParam;
            notify(nm.hdr, LVN_DELETEITEM);
        }
    }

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

    QWidget* makeWidget() override
    {
        DWORD s = style();
        QAbstractItemView* v;
        if ((s & LVS_TYPEMASK) == LVS_REPORT) {
            auto* t = new ReportView;
            t->setRootIsDecorated(false);
            t->setUniformRowHeights(true);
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
        v->setSelectionMode(QAbstractItemView::NoSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setDragEnabled(false);
        v->setFrameShape(((s & WS_BORDER) || (exStyle() & WS_EX_CLIENTEDGE)) ? QFrame::StyledPanel : QFrame::NoFrame);
        if (s & LVS_NOSCROLL) {
            v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        QObject::connect(v->horizontalScrollBar(), &QScrollBar::valueChanged, v, [this](int x) {
            if (QHeaderView* h = headerView()) h->setOffset(x);
        });
        applyIcons();
        return v;
    }

    QHeaderView* headerView() const
    {
        Control* c = header ? controlOf(header) : nullptr;
        return c ? qobject_cast<QHeaderView*>(c->widget()) : nullptr;
    }

    bool paintTransparent() const override { return true; }
    UINT dlgCode(const MSG*) override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void onFocus(bool gained) override
    {
        notifyCode(gained ? NM_SETFOCUS : NM_KILLFOCUS);
        if (view()) view()->viewport()->update();
    }

    int headerHeight() const
    {
        if (!header || !IsWindowVisible(header)) return 0;
        RECT r{};
        GetWindowRect(header, &r);
        return r.bottom - r.top;
    }

    void layoutHeader()
    {
        if (!header) return;
        RECT cr{};
        GetClientRect(hwnd, &cr);
        WINDOWPOS wp{};
        HDLAYOUT hl{&cr, &wp};
        SendMessageA(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&hl));
        bool show = report() && !(style() & LVS_NOCOLUMNHEADER);
        int frame = 0;
        if (QAbstractItemView* v = view()) frame = v->frameWidth();
        SetWindowPos(header, nullptr, wp.x + frame, wp.y + frame, wp.cx - 2 * frame, wp.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        if (auto* r = dynamic_cast<ReportView*>(widget())) r->setHeaderStrip(show ? wp.cy : 0);
    }

    void onResize() override { layoutHeader(); }

    void applyIcons()
    {
        QAbstractItemView* v = view();
        if (!v) return;
        HIMAGELIST l = viewKind() == LVS_ICON ? normal : small;
        QSize s = imageListSize(l);
        v->setIconSize(s.isValid() ? s : QSize(0, 0));
        if (model) {
            model->beginResetModel();
            model->endResetModel();
        }
    }

    void rebuild()
    {
        // A view of another kind: the Qt view is made anew.
        QWidget* frame = kvWidgetOfWindow(hwnd);
        QWidget* old = root_.data();
        root_ = nullptr;
        create();
        if (frame) attach(frame);
        if (old) {
            old->hide();
            old->deleteLater();
        }
        syncColumns();
        layoutHeader();
    }

    void onStyle() override
    {
        bool isReport = dynamic_cast<ReportView*>(widget()) != nullptr;
        if (isReport != report() && widget()) rebuild();
        layoutHeader();
    }

    void syncColumns()
    {
        if (auto* t = reportView())
            for (size_t i = 0; i < columns.size(); ++i) t->setColumnWidth(static_cast<int>(i), columns[i].width);
    }

    std::string textOf(int row, int col) const
    {
        const LvItem& it = items[static_cast<size_t>(row)];
        size_t c = static_cast<size_t>(col);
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
            buf[sizeof buf - 1] = 0;
            return di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACKA ? std::string(di.item.pszText)
                                                                             : std::string();
        }
        return c < it.texts.size() ? it.texts[c] : std::string();
    }

    int imageOf(int row) const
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

    UINT stateOf(int row) const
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

    // Changes an item's state with LVN_ITEMCHANGING (which may refuse) and LVN_ITEMCHANGED.
    bool setState(int row, UINT state, UINT mask)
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
        if (!valid(row)) return false;
        UINT old = items[static_cast<size_t>(row)].state;
        // Only one item has the focus, and one selection in a single-selection list.
        if ((ns & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
            if (valid(focusItem) && focusItem != row) setState(focusItem, 0, LVIS_FOCUSED);
            focusItem = row;
        }
        if ((ns & LVIS_SELECTED) && !(old & LVIS_SELECTED) && single())
            for (int k = 0; k < count(); ++k)
                if (k != row && (items[static_cast<size_t>(k)].state & LVIS_SELECTED)) setState(k, 0, LVIS_SELECTED);
        if (!valid(row)) return false;
        items[static_cast<size_t>(row)].state = ns;
        if (!(ns & LVIS_FOCUSED) && focusItem == row) focusItem = -1;
        if (model) model->rowChanged(row);
        nm.uOldState = old;
        notify(nm.hdr, LVN_ITEMCHANGED);
        return true;
    }

    // A plain click or arrow key: this item alone, focused and selected.
    void selectOnly(int row)
    {
        for (int k = 0; k < count(); ++k)
            if (k != row && (items[static_cast<size_t>(k)].state & LVIS_SELECTED)) setState(k, 0, LVIS_SELECTED);
        if (valid(row)) {
            setState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            mark = row;
            ensureVisible(row);
        }
    }

    void selectRange(int from, int to)
    {
        int a = std::min(from, to), b = std::max(from, to);
        for (int k = 0; k < count(); ++k) setState(k, (k >= a && k <= b) ? LVIS_SELECTED : 0, LVIS_SELECTED);
        setState(to, LVIS_FOCUSED, LVIS_FOCUSED);
        ensureVisible(to);
    }

    void ensureVisible(int row)
    {
        if (QAbstractItemView* v = view(); v && valid(row)) v->scrollTo(model->index(row, 0));
    }

    int insert(const LVITEMA& in)
    {
        int at = std::clamp(in.iItem, 0, count());
        LvItem it;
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
        UINT wantState = (in.mask & LVIF_STATE) ? (in.state & in.stateMask) : 0;
        if (style() & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
            bool desc = (style() & LVS_SORTDESCENDING) != 0;
            at = 0;
            while (at < count()) {
                int c = compareTexts(textOf(at, 0), it.texts[0]);
                if (desc ? c < 0 : c > 0) break;
                ++at;
            }
        }
        if (model) model->beginInsertRows(QModelIndex(), at, at);
        items.insert(items.begin() + at, it);
        if (model) model->endInsertRows();
        if (focusItem >= at) ++focusItem;
        if (mark >= at) ++mark;
        NMLISTVIEW nm{};
        nm.iItem = at;
        notify(nm.hdr, LVN_INSERTITEM);
        if (wantState) setState(at, wantState, wantState);
        return at;
    }

    bool remove(int row)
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
        if (focusItem > row) --focusItem;
        if (mark >= row) mark = std::max(-1, mark - 1);
        if (editing == row && editor) endLabelEdit(editor, true);
        return true;
    }

    void removeAll()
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

    bool setItem(const LVITEMA& in)
    {
        if (!valid(in.iItem)) return false;
        LvItem& it = items[static_cast<size_t>(in.iItem)];
        if (in.iSubItem < 0 || static_cast<size_t>(in.iSubItem) >= std::max<size_t>(1, columns.size())) return false;
        if (in.iSubItem > 0 && (in.mask & ~LVIF_TEXT)) return false;
        if (in.mask & LVIF_TEXT) {
            size_t c = static_cast<size_t>(in.iSubItem);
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
        if (model) model->rowChanged(in.iItem);
        if (in.mask & LVIF_STATE) return setState(in.iItem, in.state, in.stateMask);
        return true;
    }

    bool getItem(LVITEMA& out) const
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

    int nextItem(int start, UINT flags) const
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

    // ---- geometry --------------------------------------------------------------------------------

    QPoint viewportOffset() const
    {
        QAbstractItemView* v = view();
        return v ? v->viewport()->mapTo(v, QPoint(0, 0)) : QPoint();
    }

    QRect cellRect(int row, int col) const
    {
        QAbstractItemView* v = view();
        if (!v || !valid(row)) return {};
        QRect r = v->visualRect(model->index(row, col));
        return r.isValid() ? r.translated(viewportOffset()) : QRect();
    }

    QRect itemRect(int row, int code) const
    {
        QRect c0 = cellRect(row, 0);
        if (c0.isNull()) return {};
        QSize img = imageListSize(viewKind() == LVS_ICON ? normal : small);
        QRect icon, label;
        if (viewKind() == LVS_ICON) {
            icon = QRect(c0.left() + (c0.width() - img.width()) / 2, c0.top(), std::max(0, img.width()),
                         std::max(0, img.height()));
            label = QRect(c0.left(), icon.bottom() + 1, c0.width(), c0.bottom() - icon.bottom());
        } else {
            int iw = img.isValid() && img.width() > 0 ? img.width() + 2 : 0;
            icon = QRect(c0.left(), c0.top(), iw, c0.height());
            label = QRect(c0.left() + iw, c0.top(), c0.width() - iw, c0.height());
        }
        switch (code) {
        case LVIR_ICON: return icon;
        case LVIR_LABEL: return label;
        case LVIR_SELECTBOUNDS:
            if (report() && (exStyleLv & LVS_EX_FULLROWSELECT)) break;
            return icon.united(label);
        default: break;
        }
        if (report()) {
            int last = std::max(1, static_cast<int>(columns.size())) - 1;
            QRect cl = cellRect(row, last);
            return QRect(c0.topLeft(), QPoint(cl.right(), c0.bottom()));
        }
        return icon.united(label);
    }

    int hitTest(QPoint client, UINT* flags, int* sub) const
    {
        RECT cr{};
        GetClientRect(hwnd, &cr);
        UINT f = 0;
        if (client.y() < headerHeight()) f |= LVHT_ABOVE;
        if (client.y() >= cr.bottom) f |= LVHT_BELOW;
        if (client.x() < 0) f |= LVHT_TOLEFT;
        if (client.x() >= cr.right) f |= LVHT_TORIGHT;
        if (sub) *sub = 0;
        if (f) {
            *flags = f;
            return -1;
        }
        QAbstractItemView* v = view();
        if (!v) {
            *flags = LVHT_NOWHERE;
            return -1;
        }
        QModelIndex i = v->indexAt(client - viewportOffset());
        if (!i.isValid()) {
            *flags = LVHT_NOWHERE;
            return -1;
        }
        int row = i.row();
        if (sub) *sub = i.column();
        if (itemRect(row, LVIR_ICON).contains(client))
            f = LVHT_ONITEMICON;
        else if (itemRect(row, LVIR_LABEL).contains(client) ||
                 (report() && i.column() > 0 && (exStyleLv & LVS_EX_FULLROWSELECT)))
            f = LVHT_ONITEMLABEL;
        else if (report() && i.column() > 0)
            f = LVHT_ONITEMLABEL;
        else
            f = LVHT_NOWHERE;
        *flags = f;
        return f == LVHT_NOWHERE ? -1 : row;
    }

    HIMAGELIST dragImage(int row, POINT* at)
    {
        QAbstractItemView* v = view();
        if (!v || !valid(row)) return nullptr;
        QRect r = itemRect(row, LVIR_SELECTBOUNDS);
        if (r.isEmpty()) return nullptr;
        if (at) *at = {r.left(), r.top()};
        return imageListOf(v->grab(r).toImage());
    }

    // ---- editing ---------------------------------------------------------------------------------

    HWND beginEdit(int row)
    {
        if (!valid(row)) return nullptr;
        if (editor) endLabelEdit(editor, false);
        ensureVisible(row);
        std::string text = textOf(row, 0);
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        NMLVDISPINFOA di{};
        di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
        di.item.iItem = row;
        di.item.lParam = items[static_cast<size_t>(row)].lParam;
        di.item.state = items[static_cast<size_t>(row)].state;
        di.item.pszText = buf.data();
        di.item.cchTextMax = static_cast<int>(buf.size());
        if (notify(di.hdr, LVN_BEGINLABELEDITA)) return nullptr;
        if (!valid(row)) return nullptr;
        QRect r = itemRect(row, LVIR_LABEL);
        RECT rc{r.left(), r.top(), std::max(r.right() + 1, r.left() + 60), r.bottom() + 1};
        editing = row;
        editor = beginLabelEdit(hwnd, rc, text, drawFont(), [this](bool cancelled, const std::string& t) {
            int at = editing;
            editing = -1;
            editor = nullptr;
            if (!valid(at)) return;
            std::vector<char> b(t.begin(), t.end());
            b.push_back(0);
            NMLVDISPINFOA end{};
            end.item.mask = LVIF_TEXT | LVIF_PARAM;
            end.item.iItem = at;
            end.item.lParam = items[static_cast<size_t>(at)].lParam;
            end.item.pszText = cancelled ? nullptr : b.data();
            end.item.cchTextMax = static_cast<int>(b.size());
            LRESULT keep = notify(end.hdr, LVN_ENDLABELEDITA);
            if (!cancelled && keep && valid(at) && !items[static_cast<size_t>(at)].callback[0]) {
                items[static_cast<size_t>(at)].texts[0] = t;
                if (model) model->rowChanged(at);
            }
            if (IsWindow(hwnd)) SetFocus(hwnd);
        });
        return editor;
    }

    // ---- input -----------------------------------------------------------------------------------

    bool onViewport(UINT msg, WPARAM wp, LPARAM lp) const
    {
        QAbstractItemView* v = view();
        QObject* t = keptTarget(msg, wp, lp);
        return !t || (v && t == v->viewport());
    }

    NMITEMACTIVATE activation(int row, int sub, QPoint at) const
    {
        NMITEMACTIVATE ia{};
        ia.iItem = row;
        ia.iSubItem = sub;
        ia.ptAction = {at.x(), at.y()};
        if (valid(row)) ia.lParam = items[static_cast<size_t>(row)].lParam;
        if (GetKeyState(VK_SHIFT) & 0x8000) ia.uKeyFlags |= 0x0004;   // LVKF_SHIFT
        if (GetKeyState(VK_CONTROL) & 0x8000) ia.uKeyFlags |= 0x0002; // LVKF_CONTROL
        return ia;
    }

    LRESULT mouse(UINT msg, WPARAM wp, LPARAM lp)
    {
        if (!onViewport(msg, wp, lp)) return handleDefault(msg, wp, lp);
        discard(msg, wp, lp);
        QPoint at(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        UINT flags = 0;
        int sub = 0;
        int row = hitTest(at, &flags, &sub);
        bool ctrl = (wp & MK_CONTROL) != 0, shift = (wp & MK_SHIFT) != 0;
        switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            bool right = msg == WM_RBUTTONDOWN;
            pressed = row;
            pressAt = at;
            pressRight = right;
            dragSent = false;
            clickPending = true;
            if (row < 0) {
                // A click beside the items takes the selection away.
                if (!right && !ctrl && !shift) selectOnly(-1);
                pressed = -1;
                return 0;
            }
            bool wasSelected = (items[static_cast<size_t>(row)].state & LVIS_SELECTED) != 0;
            editPending =
                !right && (style() & LVS_EDITLABELS) && wasSelected && (flags & LVHT_ONITEMLABEL) && row == focusItem;
            if (right) {
                if (!wasSelected) selectOnly(row);
            } else if (!single() && ctrl) {
                setState(row, wasSelected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
                setState(row, LVIS_FOCUSED, LVIS_FOCUSED);
                mark = row;
            } else if (!single() && shift && valid(mark)) {
                selectRange(mark, row);
            } else if (!wasSelected || single()) {
                selectOnly(row);
            } else {
                setState(row, LVIS_FOCUSED, LVIS_FOCUSED); // a selected row keeps the others until the release
            }
            SetCapture(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (pressed < 0 || dragSent || GetCapture() != hwnd) return 0;
            if (std::abs(at.x() - pressAt.x()) < GetSystemMetrics(SM_CXDRAG) &&
                std::abs(at.y() - pressAt.y()) < GetSystemMetrics(SM_CYDRAG))
                return 0;
            dragSent = true;
            editPending = false;
            int item = pressed;
            pressed = -1;
            ReleaseCapture();
            NMLISTVIEW nm{};
            nm.iItem = item;
            nm.ptAction = {pressAt.x(), pressAt.y()};
            if (valid(item)) nm.lParam = items[static_cast<size_t>(item)].lParam;
            notify(nm.hdr, pressRight ? LVN_BEGINRDRAG : LVN_BEGINDRAG);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            bool right = msg == WM_RBUTTONUP;
            if (GetCapture() == hwnd) ReleaseCapture();
            int item = pressed;
            pressed = -1;
            // The release that ends a double click is no click of its own.
            bool wasClick = clickPending;
            clickPending = false;
            if (dragSent || !wasClick) return 0;
            if (!right && item >= 0 && item == row && !ctrl && !shift && !single() &&
                (items[static_cast<size_t>(item)].state & LVIS_SELECTED))
                selectOnly(item);
            if (!right && editPending && row == item) {
                editPending = false;
                HWND self = hwnd;
                QTimer::singleShot(static_cast<int>(GetDoubleClickTime()), widget(), [this, self, item] {
                    if (IsWindow(self) && valid(item) && !editor && focusItem == item) beginEdit(item);
                });
            }
            NMITEMACTIVATE ia = activation(row, sub, at);
            LRESULT handled = notify(ia.hdr, right ? NM_RCLICK : NM_CLICK);
            if (right && !handled) {
                POINT s{at.x(), at.y()};
                ClientToScreen(hwnd, &s);
                SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(s.x, s.y));
            }
            return 0;
        }
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK: {
            editPending = false;
            clickPending = false;
            bool right = msg == WM_RBUTTONDBLCLK;
            NMITEMACTIVATE ia = activation(row, sub, at);
            notify(ia.hdr, right ? NM_RDBLCLK : NM_DBLCLK);
            if (!right && valid(row)) {
                NMITEMACTIVATE act = activation(row, sub, at);
                notify(act.hdr, LVN_ITEMACTIVATE);
            }
            return 0;
        }
        default: return 0;
        }
    }

    // Items in a column of the list view, as the view laid them out (it may
    // leave room for a scroll bar, so the viewport's height does not say).
    int rowsPerColumn() const
    {
        QRect first = cellRect(0, 0);
        int n = 1;
        while (n < count() && cellRect(n, 0).left() == first.left()) ++n;
        return n;
    }

    LRESULT key(WPARAM vk)
    {
        NMLVKEYDOWN kd{};
        kd.wVKey = static_cast<WORD>(vk);
        notify(kd.hdr, LVN_KEYDOWN);
        if (!IsWindow(hwnd) || items.empty()) return 0;
        int cur = valid(focusItem) ? focusItem : -1;
        int page = 10;
        if (QAbstractItemView* v = view()) {
            QRect r0 = cellRect(0, 0);
            page = std::max(1, v->viewport()->height() / std::max(1, r0.height()));
        }
        int to = -1;
        bool listMode = !report();
        int perColumn = listMode ? rowsPerColumn() : page;
        switch (vk) {
        case VK_UP: to = std::max(0, cur - 1); break;
        case VK_DOWN: to = std::min(count() - 1, cur + 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = count() - 1; break;
        case VK_PRIOR: to = std::max(0, cur - page); break;
        case VK_NEXT: to = std::min(count() - 1, cur + page); break;
        case VK_LEFT:
            if (listMode) to = std::max(0, cur - perColumn);
            break;
        case VK_RIGHT:
            if (listMode) to = std::min(count() - 1, cur + perColumn);
            break;
        case VK_SPACE:
            if (valid(cur) && (GetKeyState(VK_CONTROL) & 0x8000))
                setState(cur, (items[static_cast<size_t>(cur)].state & LVIS_SELECTED) ? 0 : LVIS_SELECTED,
                         LVIS_SELECTED);
            return 0;
        case VK_RETURN: {
            notifyCode(NM_RETURN);
            if (valid(cur)) {
                NMITEMACTIVATE act = activation(cur, 0, QPoint());
                notify(act.hdr, LVN_ITEMACTIVATE);
            }
            return 0;
        }
        default: return 0;
        }
        if (to < 0) return 0;
        bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0, ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
        if (!single() && shift && valid(mark))
            selectRange(mark, to);
        else if (!single() && ctrl) {
            setState(to, LVIS_FOCUSED, LVIS_FOCUSED);
            ensureVisible(to);
        } else
            selectOnly(to);
        return 0;
    }

    void onChar(const std::string& text) override
    {
        int start = valid(focusItem) ? focusItem + 1 : 0;
        for (int k = 0; k < count(); ++k) {
            int i = (start + k) % count();
            if (qstr(textOf(i, 0)).startsWith(qstr(text), Qt::CaseInsensitive)) {
                selectOnly(i);
                return;
            }
        }
    }

    LRESULT columnMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LVM_INSERTCOLUMNA: {
            auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
            if (!c) return -1;
            int at = std::clamp(i, 0, static_cast<int>(columns.size()));
            LvColumn col;
            if (c->mask & LVCF_FMT) col.fmt = c->fmt;
            if (c->mask & LVCF_WIDTH) col.width = c->cx;
            if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
            col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : at;
            if (model) model->beginInsertColumns(QModelIndex(), at, at);
            columns.insert(columns.begin() + at, col);
            // Subitem texts stay with their subitem numbers, as Win32 keeps them.
            if (model) model->endInsertColumns();
            if (header) {
                HDITEMA hi{};
                hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
                hi.cxy = col.width;
                hi.pszText = const_cast<char*>(col.text.c_str());
                int j = col.fmt & LVCFMT_JUSTIFYMASK;
                hi.fmt = HDF_STRING | (j == LVCFMT_RIGHT ? HDF_RIGHT : j == LVCFMT_CENTER ? HDF_CENTER : HDF_LEFT);
                SendMessageA(header, HDM_INSERTITEMA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&hi));
            }
            syncColumns();
            return at;
        }
        case LVM_DELETECOLUMN: {
            if (i < 0 || static_cast<size_t>(i) >= columns.size()) return FALSE;
            if (model) model->beginRemoveColumns(QModelIndex(), i, i);
            columns.erase(columns.begin() + i);
            if (model) model->endRemoveColumns();
            if (header) SendMessageA(header, HDM_DELETEITEM, wp, 0);
            syncColumns();
            return TRUE;
        }
        case LVM_GETCOLUMNA: {
            auto* c = reinterpret_cast<LVCOLUMNA*>(lp);
            if (!c || i < 0 || static_cast<size_t>(i) >= columns.size()) return FALSE;
            const LvColumn& col = columns[static_cast<size_t>(i)];
            if (c->mask & LVCF_FMT) c->fmt = col.fmt;
            if (c->mask & LVCF_WIDTH) c->cx = col.width;
            if ((c->mask & LVCF_TEXT) && c->pszText && c->cchTextMax > 0)
                copyText(col.text, c->pszText, static_cast<size_t>(c->cchTextMax));
            if (c->mask & LVCF_SUBITEM) c->iSubItem = col.subItem;
            if (c->mask & LVCF_ORDER) c->iOrder = i;
            return TRUE;
        }
        case LVM_SETCOLUMNA: {
            auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
            if (!c || i < 0 || static_cast<size_t>(i) >= columns.size()) return FALSE;
            LvColumn& col = columns[static_cast<size_t>(i)];
            if (c->mask & LVCF_FMT) col.fmt = c->fmt;
            if (c->mask & LVCF_WIDTH) col.width = c->cx;
            if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
            if (header) {
                HDITEMA hi{};
                hi.mask = HDI_TEXT | HDI_WIDTH;
                hi.cxy = col.width;
                hi.pszText = const_cast<char*>(col.text.c_str());
                SendMessageA(header, HDM_SETITEMA, wp, reinterpret_cast<LPARAM>(&hi));
            }
            syncColumns();
            if (model) model->headerDataChanged(Qt::Horizontal, i, i);
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH:
            if (!report()) return columns.empty() ? 0 : columns[0].width;
            if (i < 0 || static_cast<size_t>(i) >= columns.size()) return 0;
            return columns[static_cast<size_t>(i)].width;
        case LVM_SETCOLUMNWIDTH: {
            if (i < 0 || static_cast<size_t>(i) >= columns.size()) return FALSE;
            int w = static_cast<int>(static_cast<short>(LOWORD(lp)));
            if (w == LVSCW_AUTOSIZE || w == LVSCW_AUTOSIZE_USEHEADER) {
                QFontMetrics fm(widget() ? widget()->font() : qfontOf(drawFont()));
                int best = w == LVSCW_AUTOSIZE_USEHEADER
                               ? fm.horizontalAdvance(qstr(columns[static_cast<size_t>(i)].text)) + 12
                               : 0;
                for (int r = 0; r < count(); ++r) best = std::max(best, fm.horizontalAdvance(qstr(textOf(r, i))) + 12);
                if (i == 0) best += imageListSize(small).width();
                w = best;
            }
            columns[static_cast<size_t>(i)].width = w;
            if (header) {
                HDITEMA hi{};
                hi.mask = HDI_WIDTH;
                hi.cxy = w;
                SendMessageA(header, HDM_SETITEMA, wp, reinterpret_cast<LPARAM>(&hi));
            }
            syncColumns();
            return TRUE;
        }
        default: return 0;
        }
    }

    LRESULT createHeader()
    {
        DWORD hs = WS_CHILD | HDS_HORZ | ((style() & LVS_NOSORTHEADER) ? 0u : HDS_BUTTONS);
        header = CreateWindowExA(0, WC_HEADERA, "", hs, 0, 0, 10, 10, hwnd, nullptr,
                                 reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE)), nullptr);
        layoutHeader();
        return 0;
    }

    LRESULT setFont(UINT msg, WPARAM wp, LPARAM lp)
    {
        LRESULT r = handleDefault(msg, wp, lp);
        if (header) SendMessageA(header, WM_SETFONT, wp, lp);
        layoutHeader();
        return r;
    }

    LRESULT headerNotify(UINT msg, WPARAM wp, LPARAM lp)
    {
        auto* nm = reinterpret_cast<NMHDR*>(lp);
        if (!nm || nm->hwndFrom != header) return handleDefault(msg, wp, lp);
        auto* hn = reinterpret_cast<NMHEADERA*>(lp);
        if (nm->code == HDN_ITEMCLICKA) {
            NMLISTVIEW lv{};
            lv.iItem = -1;
            lv.iSubItem = hn->iItem;
            notify(lv.hdr, LVN_COLUMNCLICK);
        } else if ((nm->code == HDN_ITEMCHANGEDA || nm->code == HDN_TRACKA) && hn->pitem &&
                   (hn->pitem->mask & HDI_WIDTH) && hn->iItem >= 0 &&
                   static_cast<size_t>(hn->iItem) < columns.size()) {
            columns[static_cast<size_t>(hn->iItem)].width = hn->pitem->cxy;
            syncColumns();
        }
        // The owner hears of its list's header too.
        HWND p = parent();
        return p ? SendMessageA(p, WM_NOTIFY, wp, lp) : 0;
    }

    LRESULT itemMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LVM_INSERTITEMA: {
            auto* in = reinterpret_cast<const LVITEMA*>(lp);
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
            LVITEMA it = *in;
            it.mask = LVIF_TEXT;
            it.iItem = i;
            return setItem(it) ? TRUE : FALSE;
        }
        default: return 0;
        }
    }

    LRESULT selectionMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LVM_SETITEMSTATE: {
            auto* in = reinterpret_cast<const LVITEMA*>(lp);
            if (!in) return FALSE;
            if (i == -1) {
                for (int k = 0; k < count(); ++k) setState(k, in->state, in->stateMask);
                return TRUE;
            }
            return setState(i, in->state, in->stateMask) ? TRUE : FALSE;
        }
        case LVM_GETSELECTEDCOUNT: {
            int n = 0;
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

    LRESULT findItem(WPARAM wp, LPARAM lp)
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
            if (f->flags & LVFI_PARAM) {
                if (items[static_cast<size_t>(r)].lParam == f->lParam) return r;
                continue;
            }
            if ((f->flags & (LVFI_STRING | LVFI_PARTIAL)) && f->psz) {
                QString have = qstr(textOf(r, 0)), want = QString::fromUtf8(f->psz);
                bool hit = (f->flags & LVFI_PARTIAL) ? have.startsWith(want, Qt::CaseInsensitive)
                                                     : QString::compare(have, want, Qt::CaseInsensitive) == 0;
                if (hit) return r;
            }
        }
        return -1;
    }

    LRESULT rectMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LVM_GETITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (!rc || !valid(i)) return FALSE;
            QRect r = itemRect(i, rc->left);
            if (r.isNull()) return FALSE;
            *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            return TRUE;
        }
        case LVM_GETSUBITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (!rc || !valid(i) || !report() || rc->top < 0 ||
                static_cast<size_t>(rc->top) >= std::max<size_t>(1, columns.size()))
                return FALSE;
            QRect r = rc->top == 0 ? itemRect(i, rc->left) : cellRect(i, rc->top);
            if (r.isNull()) return FALSE;
            *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            return TRUE;
        }
        case LVM_GETITEMPOSITION: {
            auto* pt = reinterpret_cast<POINT*>(lp);
            if (!pt || !valid(i)) return FALSE;
            QRect r = itemRect(i, LVIR_BOUNDS);
            *pt = {r.left(), r.top()};
            return TRUE;
        }
        case LVM_HITTEST: {
            auto* ht = reinterpret_cast<LVHITTESTINFO*>(lp);
            if (!ht) return -1;
            ht->iItem = hitTest(QPoint(ht->pt.x, ht->pt.y), &ht->flags, nullptr);
            return ht->iItem;
        }
        case LVM_SUBITEMHITTEST: {
            auto* ht = reinterpret_cast<LVHITTESTINFO*>(lp);
            if (!ht) return -1;
            ht->iItem = hitTest(QPoint(ht->pt.x, ht->pt.y), &ht->flags, &ht->iSubItem);
            return ht->iItem;
        }
        default: return 0;
        }
    }

    LRESULT scrollMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LVM_ENSUREVISIBLE:
            if (!valid(i)) return FALSE;
            ensureVisible(i);
            return TRUE;
        case LVM_SCROLL:
            if (QAbstractItemView* v = view()) {
                v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->value() + i);
                v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() + static_cast<int>(lp));
            }
            return TRUE;
        case LVM_REDRAWITEMS:
        case LVM_UPDATE:
            if (model) {
                int a = msg == LVM_UPDATE ? i : i, b = msg == LVM_UPDATE ? i : static_cast<int>(lp);
                for (int r = std::max(0, a); r <= std::min(b, count() - 1); ++r) model->rowChanged(r);
            }
            return TRUE;
        case LVM_GETTOPINDEX: {
            QAbstractItemView* v = view();
            if (!v || items.empty()) return 0;
            QModelIndex t = v->indexAt(QPoint(2, 2));
            return t.isValid() ? t.row() : 0;
        }
        case LVM_GETCOUNTPERPAGE: {
            QAbstractItemView* v = view();
            if (!v || items.empty()) return 0;
            QRect r0 = cellRect(0, 0);
            return std::max(1, v->viewport()->height() / std::max(1, r0.height()));
        }
        case LVM_GETVIEWRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (!rc) return FALSE;
            QRect all;
            for (int r = 0; r < count(); ++r) all |= itemRect(r, LVIR_BOUNDS);
            *rc = {all.left(), all.top(), all.right() + 1, all.bottom() + 1};
            return TRUE;
        }
        case LVM_GETORIGIN: {
            auto* pt = reinterpret_cast<POINT*>(lp);
            if (!pt) return FALSE;
            QAbstractItemView* v = view();
            *pt = {v ? v->horizontalScrollBar()->value() : 0, v ? v->verticalScrollBar()->value() : 0};
            return TRUE;
        }
        default: return 0;
        }
    }

    LRESULT appearanceMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LVM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(i == LVSIL_NORMAL ? normal : i == LVSIL_SMALL ? small : stateList);
        case LVM_SETIMAGELIST: {
            HIMAGELIST& slot = i == LVSIL_NORMAL ? normal : i == LVSIL_SMALL ? small : stateList;
            HIMAGELIST old = slot;
            slot = reinterpret_cast<HIMAGELIST>(lp);
            applyIcons();
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            DWORD old = exStyleLv;
            DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
            exStyleLv = (exStyleLv & ~mask) | (static_cast<DWORD>(lp) & mask);
            if (widget()) widget()->update();
            return static_cast<LRESULT>(old);
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE: return static_cast<LRESULT>(exStyleLv);
        case LVM_SETBKCOLOR:
        case LVM_SETTEXTCOLOR:
        case LVM_SETTEXTBKCOLOR: {
            COLORREF c = static_cast<COLORREF>(lp);
            if (msg == LVM_SETBKCOLOR) bk = c;
            if (msg == LVM_SETTEXTCOLOR) fg = c;
            if (msg == LVM_SETTEXTBKCOLOR) textBk = c;
            if (QAbstractItemView* v = view()) {
                QPalette pal = v->palette();
                if (bk != CLR_NONE) pal.setColor(QPalette::Base, qcolorOf(bk));
                if (fg != CLR_NONE) pal.setColor(QPalette::Text, qcolorOf(fg));
                v->setPalette(pal);
            }
            return TRUE;
        }
        case LVM_GETBKCOLOR: return static_cast<LRESULT>(bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : bk);
        case LVM_GETTEXTCOLOR: return static_cast<LRESULT>(fg == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : fg);
        case LVM_GETTEXTBKCOLOR: return static_cast<LRESULT>(textBk);
        case LVM_GETSTRINGWIDTHA: {
            QFontMetrics fm(widget() ? widget()->font() : qfontOf(drawFont()));
            return lp ? fm.horizontalAdvance(QString::fromUtf8(reinterpret_cast<const char*>(lp))) : 0;
        }
        case LVM_GETCALLBACKMASK: return static_cast<LRESULT>(callbackMask);
        case LVM_SETCALLBACKMASK: callbackMask = static_cast<UINT>(wp); return TRUE;
        case LVM_GETITEMSPACING: {
            QSize s = imageListSize(wp ? small : normal);
            return MAKELONG(std::max(s.width(), 16) + 4, std::max(s.height(), 16) + 20);
        }
        default: return 0;
        }
    }

    LRESULT editLabel(WPARAM wp)
    {
        int i = static_cast<int>(wp);
        if (i < 0) {
            if (editor) endLabelEdit(editor, true);
            return 0;
        }
        return reinterpret_cast<LRESULT>(beginEdit(i));
    }

    LRESULT sortItems(UINT msg, WPARAM wp, LPARAM lp)
    {
        auto cmp = reinterpret_cast<PFNLVCOMPARE>(lp);
        if (!cmp) return FALSE;
        std::vector<size_t> order(items.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        bool ex = msg == LVM_SORTITEMSEX;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return ex ? cmp(static_cast<LPARAM>(a), static_cast<LPARAM>(b), static_cast<LPARAM>(wp)) < 0
                      : cmp(items[a].lParam, items[b].lParam, static_cast<LPARAM>(wp)) < 0;
        });
        std::vector<LvItem> sorted;
        int newFocus = -1, newMark = -1;
        for (size_t k = 0; k < order.size(); ++k) {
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

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case WM_CREATE: return createHeader();
        case WM_SIZE: layoutHeader(); return 0;
        case WM_SETFONT: return setFont(msg, wp, lp);
        case WM_NOTIFY: return headerNotify(msg, wp, lp);
        case WM_DRAWITEM:
        case WM_MEASUREITEM: {
            HWND p = parent();
            return p ? SendMessageA(p, msg, wp, lp) : 0;
        }
        case LVM_GETITEMCOUNT: return count();
        case LVM_INSERTITEMA:
        case LVM_GETITEMA:
        case LVM_SETITEMA:
        case LVM_GETITEMTEXTA:
        case LVM_SETITEMTEXTA: return itemMessage(msg, wp, lp);
        case LVM_DELETEITEM: return remove(i) ? TRUE : FALSE;
        case LVM_DELETEALLITEMS: removeAll(); return TRUE;
        case LVM_SETITEMSTATE:
        case LVM_GETSELECTEDCOUNT:
        case LVM_SETSELECTIONMARK: return selectionMessage(msg, wp, lp);
        case LVM_GETITEMSTATE: return valid(i) ? static_cast<LRESULT>(stateOf(i) & static_cast<UINT>(lp)) : 0;
        case LVM_SETITEMCOUNT: items.reserve(wp); return TRUE;
        case LVM_GETNEXTITEM: return nextItem(i, static_cast<UINT>(lp));
        case LVM_GETSELECTIONMARK: return mark;
        case LVM_FINDITEMA: return findItem(wp, lp);
        case LVM_GETITEMRECT:
        case LVM_GETSUBITEMRECT:
        case LVM_GETITEMPOSITION:
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: return rectMessage(msg, wp, lp);
        case LVM_SETITEMPOSITION: return valid(i);
        case LVM_ENSUREVISIBLE:
        case LVM_SCROLL:
        case LVM_REDRAWITEMS:
        case LVM_UPDATE:
        case LVM_GETTOPINDEX:
        case LVM_GETCOUNTPERPAGE:
        case LVM_GETVIEWRECT:
        case LVM_GETORIGIN: return scrollMessage(msg, wp, lp);
        case LVM_ARRANGE: return TRUE;
        case LVM_GETHEADER: return reinterpret_cast<LRESULT>(header);
        case LVM_INSERTCOLUMNA:
        case LVM_DELETECOLUMN:
        case LVM_GETCOLUMNA:
        case LVM_SETCOLUMNA:
        case LVM_GETCOLUMNWIDTH:
        case LVM_SETCOLUMNWIDTH: return columnMessage(msg, wp, lp);
        case LVM_SETCOLUMNORDERARRAY:
        case LVM_GETCOLUMNORDERARRAY:
            return header ? SendMessageA(header, msg == LVM_SETCOLUMNORDERARRAY ? HDM_SETORDERARRAY : HDM_GETORDERARRAY,
                                         wp, lp)
                          : FALSE;
        case LVM_GETIMAGELIST:
        case LVM_SETIMAGELIST:
        case LVM_SETEXTENDEDLISTVIEWSTYLE:
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
        case LVM_SETBKCOLOR:
        case LVM_SETTEXTCOLOR:
        case LVM_SETTEXTBKCOLOR:
        case LVM_GETBKCOLOR:
        case LVM_GETTEXTCOLOR:
        case LVM_GETTEXTBKCOLOR:
        case LVM_GETSTRINGWIDTHA:
        case LVM_GETCALLBACKMASK:
        case LVM_SETCALLBACKMASK:
        case LVM_GETITEMSPACING: return appearanceMessage(msg, wp, lp);
        case LVM_EDITLABELA: return editLabel(wp);
        case LVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(editor);
        case LVM_CREATEDRAGIMAGE: return reinterpret_cast<LRESULT>(dragImage(i, reinterpret_cast<POINT*>(lp)));
        case LVM_SORTITEMS:
        case LVM_SORTITEMSEX: return sortItems(msg, wp, lp);
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK: return mouse(msg, wp, lp);
        case WM_KEYDOWN: discard(msg, wp, lp); return key(wp);
        case WM_KEYUP: discard(msg, wp, lp); return 0;
        case WM_CANCELMODE:
            if (GetCapture() == hwnd) ReleaseCapture();
            pressed = -1;
            return 0;
        default: return handleDefault(msg, wp, lp);
        }
    }
};

int LvModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : control->count();
}

int LvModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return control->report() ? std::max(1, static_cast<int>(control->columns.size())) : 1;
}

QVariant LvModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !control->valid(index.row())) return {};
    int row = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return qstr(control->textOf(row, col));
    case Qt::DecorationRole: {
        if (col != 0) return {};
        HIMAGELIST l = control->viewKind() == LVS_ICON ? control->normal : control->small;
        if (!l) return {};
        QImage img = imageListImage(l, control->imageOf(row));
        if (img.isNull()) return {};
        return QIcon(QPixmap::fromImage(img));
    }
    case Qt::TextAlignmentRole: {
        if (!control->report() || static_cast<size_t>(col) >= control->columns.size()) return {};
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
    bool selected = (s & (LVIS_SELECTED | LVIS_DROPHILITED)) &&
                    (focused || (control->style() & LVS_SHOWSELALWAYS) || (s & LVIS_DROPHILITED));
    if (!fullRow && index.column() > 0) selected = false;
    opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    if (selected) opt.state |= QStyle::State_Selected;
    if (!focused) opt.state &= ~QStyle::State_Active;
    if ((s & LVIS_FOCUSED) && focused && index.column() == 0) opt.state |= QStyle::State_HasFocus;
    if (s & LVIS_CUT) p->setOpacity(0.5);
    QStyledItemDelegate::paint(p, opt, index);
    p->setOpacity(1.0);
    if (control->report() && (control->exStyleLv & LVS_EX_GRIDLINES)) {
        p->setPen(sysColor(COLOR_3DLIGHT));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        p->drawLine(option.rect.topRight(), option.rect.bottomRight());
    }
}

} // namespace

LRESULT CALLBACK listViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<ListViewControl>(h, msg, wp, lp);
}

} // namespace kvuser
