// LISTBOX: strings sorted case-insensitively or in insertion order, item
// data, owner-drawn fixed and variable items, single, multiple and extended
// selection, prefix and exact searches. The items live in the control, so a
// hidden list box serves as a sorted store; a QListView shows them.
#include "control.h"
#include "control_procs.h"
#include "defproc.h"
#include "list_store.h"

#include "../gdi_bridge.h"

#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>

#include <cstring>

namespace kvuser {

namespace {

class ListBoxControl : public Control {
public:
    explicit ListBoxControl(HWND h) : Control(h)
    {
        DWORD s = style();
        store.sorted = (s & LBS_SORT) != 0;
        store.ownerDraw = (s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
        store.variable = (s & LBS_OWNERDRAWVARIABLE) != 0;
        store.hasStrings = !store.ownerDraw || (s & LBS_HASSTRINGS);
    }
    ~ListBoxControl() override
    {
        // The owner hears of every owner-drawn item that goes with the control.
        for (int i = store.count() - 1; i >= 0; --i) deleted(i);
    }

    ListStore store;
    ListModel* model = nullptr;
    ListDelegate* delegate = nullptr;
    int caret = -1;
    int anchor = -1;
    int top = 0;
    int programmatic = 0;
    int columnWidth = 0;
    int horizontalExtent = 0;

    bool multiple() const { return (style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    QListView* view() const { return qobject_cast<QListView*>(widget()); }

    QWidget* makeWidget() override
    {
        DWORD s = style();
        auto* v = new QListView;
        model = new ListModel(&store, v);
        delegate = new ListDelegate(this, &store, ODT_LISTBOX, v);
        delegate->origin = [this] {
            QListView* lv = view();
            return lv ? lv->viewport()->mapTo(lv, QPoint(0, 0)) : QPoint();
        };
        delegate->hasFocus = [this](int row) { return row == caret && GetFocus() == hwnd; };
        v->setModel(model);
        v->setItemDelegate(delegate);
        v->setUniformItemSizes(!store.variable);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionMode((s & LBS_NOSEL)         ? QAbstractItemView::NoSelection
                            : (s & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                            : (s & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                    : QAbstractItemView::SingleSelection);
        v->setFrameShape(((s & WS_BORDER) || (exStyle() & WS_EX_CLIENTEDGE)) ? QFrame::StyledPanel : QFrame::NoFrame);
        v->setVerticalScrollBarPolicy(!(s & WS_VSCROLL)           ? Qt::ScrollBarAlwaysOff
                                      : (s & LBS_DISABLENOSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAsNeeded);
        v->setHorizontalScrollBarPolicy((s & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (s & LBS_MULTICOLUMN) {
            v->setFlow(QListView::TopToBottom);
            v->setWrapping(true);
            v->setResizeMode(QListView::Adjust);
        }
        v->setSpacing(0);
        QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, v, [this] { fromQtSelection(); });
        QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, v, [this](const QModelIndex& cur) {
            if (!programmatic) caret = cur.isValid() ? cur.row() : -1;
        });
        QObject::connect(v, &QAbstractItemView::doubleClicked, v, [this] {
            if (style() & LBS_NOTIFY) command(LBN_DBLCLK);
        });
        QObject::connect(v->verticalScrollBar(), &QScrollBar::valueChanged, v, [this] { top = topIndex(); });
        return v;
    }

    void onFont() override
    {
        if (!store.ownerDraw) store.itemHeight = QFontMetrics(qfontOf(drawFont())).height();
        if (model) model->reset();
        showSelection();
    }

    UINT dlgCode(const MSG*) override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    bool paintTransparent() const override { return true; }

    void onFocus(bool gained) override
    {
        command(gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
        if (widget()) widget()->update();
    }

    void onChar(const std::string& text) override
    {
        // Typing selects the next item that starts with the character.
        if (!store.hasStrings) return;
        int i = store.find(caret, text, false);
        if (i < 0) return;
        int before = curSel();
        if (!multiple()) {
            setCurSel(i);
            if (before != i && (style() & LBS_NOTIFY)) command(LBN_SELCHANGE);
        } else {
            caret = i;
            showSelection();
        }
    }

    int compare(const ListItem& a, const ListItem& b)
    {
        if (store.hasStrings) return compareTexts(a.text, b.text);
        COMPAREITEMSTRUCT cis{ODT_LISTBOX,           id(),   hwnd,  static_cast<UINT>(-1), a.data,
                              static_cast<UINT>(-1), b.data, 0x0409};
        auto r = static_cast<int>(SendMessageA(parent(), WM_COMPAREITEM, id(), reinterpret_cast<LPARAM>(&cis)));
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    }

    void measure(int index)
    {
        if (!store.ownerDraw) return;
        MEASUREITEMSTRUCT mis{
            ODT_LISTBOX, id(), static_cast<UINT>(std::max(0, index)), 0, static_cast<UINT>(store.itemHeight), 0};
        RECT r{};
        GetClientRect(hwnd, &r);
        mis.itemWidth = static_cast<UINT>(r.right);
        if (index >= 0) mis.itemData = store.items[static_cast<size_t>(index)].data;
        SendMessageA(parent(), WM_MEASUREITEM, id(), reinterpret_cast<LPARAM>(&mis));
        if (index < 0)
            store.itemHeight = std::max<int>(1, static_cast<int>(mis.itemHeight));
        else
            store.items[static_cast<size_t>(index)].height = std::max<int>(1, static_cast<int>(mis.itemHeight));
    }

    void deleted(int index)
    {
        if (!store.ownerDraw || !store.valid(index)) return;
        DELETEITEMSTRUCT dis{ODT_LISTBOX, id(), static_cast<UINT>(index), hwnd,
                             store.items[static_cast<size_t>(index)].data};
        if (HWND p = parent()) SendMessageA(p, WM_DELETEITEM, id(), reinterpret_cast<LPARAM>(&dis));
    }

    int insert(int at, LPARAM lp, bool sortedPlace)
    {
        ListItem item;
        if (store.hasStrings)
            item.text = lp ? reinterpret_cast<const char*>(lp) : "";
        else
            item.data = static_cast<ULONG_PTR>(lp);
        if (sortedPlace)
            at = store.placeFor(item, [this](const ListItem& a, const ListItem& b) { return compare(a, b); });
        if (at < 0 || at > store.count()) at = store.count();
        store.items.insert(store.items.begin() + at, item);
        if (caret >= at) ++caret;
        if (anchor >= at) ++anchor;
        if (store.variable) measure(at);
        ++programmatic; // the view's selection follows the store's
        if (model) model->inserted(at);
        --programmatic;
        showSelection();
        return at;
    }

    void remove(int at)
    {
        deleted(at);
        store.items.erase(store.items.begin() + at);
        if (caret == at) caret = -1;
        if (caret > at) --caret;
        if (anchor >= at) --anchor;
        ++programmatic;
        if (model) model->removed(at);
        --programmatic;
        showSelection();
    }

    int curSel() const
    {
        if (multiple()) return caret;
        for (int i = 0; i < store.count(); ++i)
            if (store.items[static_cast<size_t>(i)].selected) return i;
        return LB_ERR;
    }

    void setCurSel(int i)
    {
        for (auto& it : store.items) it.selected = false;
        if (store.valid(i)) {
            store.items[static_cast<size_t>(i)].selected = true;
            caret = i;
        }
        showSelection();
        if (QListView* v = view(); v && store.valid(i)) v->scrollTo(model->index(i));
    }

    // The store's selection into the view, without notifications.
    void showSelection()
    {
        QListView* v = view();
        if (!v || !model) return;
        ++programmatic;
        QItemSelection sel;
        for (int i = 0; i < store.count(); ++i)
            if (store.items[static_cast<size_t>(i)].selected) sel.select(model->index(i), model->index(i));
        v->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
        if (store.valid(caret))
            v->selectionModel()->setCurrentIndex(model->index(caret), QItemSelectionModel::NoUpdate);
        --programmatic;
        v->viewport()->update();
    }

    // The user changed the selection in the view.
    void fromQtSelection()
    {
        QListView* v = view();
        if (!v || programmatic) return;
        bool changed = false;
        for (int i = 0; i < store.count(); ++i) {
            bool now = v->selectionModel()->isRowSelected(i, QModelIndex());
            if (now != store.items[static_cast<size_t>(i)].selected) {
                store.items[static_cast<size_t>(i)].selected = now;
                changed = true;
            }
        }
        QModelIndex cur = v->selectionModel()->currentIndex();
        caret = cur.isValid() ? cur.row() : caret;
        if (changed && (style() & LBS_NOTIFY)) command(LBN_SELCHANGE);
    }

    int topIndex() const
    {
        QListView* v = view();
        if (!v || !model) return top;
        QModelIndex i = v->indexAt(QPoint(1, 1));
        return i.isValid() ? i.row() : 0;
    }

    LRESULT copyText(int i, LPARAM lp) const
    {
        const ListItem& it = store.items[static_cast<size_t>(i)];
        if (!store.hasStrings) {
            if (lp) std::memcpy(reinterpret_cast<void*>(lp), &it.data, sizeof it.data);
            return sizeof it.data;
        }
        if (lp) {
            std::memcpy(reinterpret_cast<char*>(lp), it.text.c_str(), it.text.size() + 1);
        }
        return static_cast<LRESULT>(it.text.size());
    }

    LRESULT itemMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LB_ADDSTRING: return insert(-1, lp, true);
        case LB_INSERTSTRING: {
            int at = i < 0 ? store.count() : i;
            if (at > store.count()) return LB_ERR;
            return insert(at, lp, false);
        }
        case LB_DELETESTRING:
            if (!store.valid(i)) return LB_ERR;
            remove(i);
            return store.count();
        case LB_RESETCONTENT:
            for (int k = store.count() - 1; k >= 0; --k) deleted(k);
            store.items.clear();
            caret = anchor = -1;
            ++programmatic;
            if (model) model->reset();
            --programmatic;
            return 0;
        case LB_GETTEXT:
            if (!store.valid(i)) return LB_ERR;
            return copyText(i, lp);
        case LB_GETTEXTLEN:
            if (!store.valid(i)) return LB_ERR;
            return store.hasStrings ? static_cast<LRESULT>(store.items[static_cast<size_t>(i)].text.size())
                                    : static_cast<LRESULT>(sizeof(ULONG_PTR));
        case LB_GETITEMDATA:
            if (!store.valid(i)) return LB_ERR;
            return static_cast<LRESULT>(store.items[static_cast<size_t>(i)].data);
        case LB_SETITEMDATA:
            if (!store.valid(i)) return LB_ERR;
            store.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lp);
            if (model) model->changed(i);
            return TRUE;
        case LB_INITSTORAGE:
            store.items.reserve(store.items.size() + wp);
            return store.count() + static_cast<LRESULT>(wp);
        default: return 0;
        }
    }

    LRESULT selectionMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LB_SETCURSEL:
            if (multiple()) return LB_ERR;
            setCurSel(i);
            return store.valid(i) ? i : LB_ERR;
        case LB_GETCURSEL: return curSel();
        case LB_SETSEL: {
            if (!multiple()) return LB_ERR;
            int at = static_cast<int>(lp);
            if (at == -1) {
                for (auto& it : store.items) it.selected = wp != 0;
            } else {
                if (!store.valid(at)) return LB_ERR;
                store.items[static_cast<size_t>(at)].selected = wp != 0;
                caret = at;
            }
            showSelection();
            return 0;
        }
        case LB_GETSEL:
            if (!store.valid(i)) return LB_ERR;
            return store.items[static_cast<size_t>(i)].selected ? 1 : 0;
        case LB_GETSELCOUNT: {
            if (!multiple()) return LB_ERR;
            int n = 0;
            for (auto& it : store.items) n += it.selected ? 1 : 0;
            return n;
        }
        case LB_GETSELITEMS: {
            if (!multiple()) return LB_ERR;
            auto* out = reinterpret_cast<int*>(lp);
            int n = 0;
            for (int k = 0; k < store.count() && n < i; ++k)
                if (store.items[static_cast<size_t>(k)].selected) {
                    if (out) out[n] = k;
                    ++n;
                }
            return n;
        }
        case LB_SELITEMRANGE:
        case LB_SELITEMRANGEEX: {
            if (!multiple()) return LB_ERR;
            int first, last;
            bool on = true;
            if (msg == LB_SELITEMRANGE) {
                on = wp != 0;
                first = LOWORD(lp);
                last = HIWORD(lp);
            } else {
                first = static_cast<int>(wp);
                last = static_cast<int>(lp);
                if (first > last) {
                    on = false;
                    std::swap(first, last);
                }
            }
            for (int k = std::max(0, first); k <= std::min(last, store.count() - 1); ++k)
                store.items[static_cast<size_t>(k)].selected = on;
            showSelection();
            return 0;
        }
        case LB_SETCARETINDEX:
            if (!store.valid(i)) return LB_ERR;
            caret = i;
            showSelection();
            return 0;
        case LB_GETCARETINDEX: return caret;
        case LB_SETANCHORINDEX:
            if (!store.valid(i)) return LB_ERR;
            anchor = i;
            return 0;
        case LB_GETANCHORINDEX: return anchor;
        default: return 0;
        }
    }

    LRESULT findMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT: {
            if (!store.hasStrings) return store.findData(i, static_cast<ULONG_PTR>(lp));
            int r = store.find(i, lp ? reinterpret_cast<const char*>(lp) : "", msg == LB_FINDSTRINGEXACT);
            return r < 0 ? LB_ERR : r;
        }
        case LB_SELECTSTRING: {
            int r = store.hasStrings ? store.find(i, lp ? reinterpret_cast<const char*>(lp) : "", false)
                                     : store.findData(i, static_cast<ULONG_PTR>(lp));
            if (r < 0) return LB_ERR;
            if (multiple()) {
                store.items[static_cast<size_t>(r)].selected = true;
                caret = r;
                showSelection();
            } else {
                setCurSel(r);
            }
            return r;
        }
        default: return 0;
        }
    }

    LRESULT geometryMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LB_GETTOPINDEX: return topIndex();
        case LB_SETTOPINDEX:
            if (!store.valid(i) && !(i == 0 && store.count() == 0)) return LB_ERR;
            top = i;
            if (QListView* v = view(); v && store.valid(i))
                v->scrollTo(model->index(i), QAbstractItemView::PositionAtTop);
            return 0;
        case LB_GETITEMRECT: {
            if (!store.valid(i) || !lp) return LB_ERR;
            auto* r = reinterpret_cast<RECT*>(lp);
            QListView* v = view();
            if (v) {
                QRect vr = v->visualRect(model->index(i));
                QPoint o = v->viewport()->mapTo(v, QPoint(0, 0));
                vr.translate(o);
                *r = {vr.left(), vr.top(), vr.right() + 1, vr.bottom() + 1};
            } else {
                RECT c{};
                GetClientRect(hwnd, &c);
                *r = {0, (i - top) * store.itemHeight, c.right, (i - top + 1) * store.itemHeight};
            }
            return 1;
        }
        case LB_ITEMFROMPOINT: {
            QPoint p(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            QListView* v = view();
            int row = -1;
            bool outside = true;
            if (v) {
                QPoint vp = v->viewport()->mapFrom(v, p);
                QModelIndex idx = v->indexAt(vp);
                outside = !idx.isValid() || !v->viewport()->rect().contains(vp);
                row = idx.isValid() ? idx.row() : std::max(0, store.count() - 1);
            } else {
                row = store.itemHeight > 0 ? top + p.y() / store.itemHeight : 0;
                outside = !store.valid(row);
                row = std::clamp(row, 0, std::max(0, store.count() - 1));
            }
            return MAKELONG(static_cast<WORD>(row), outside ? 1 : 0);
        }
        case LB_SETITEMHEIGHT: {
            int h = LOWORD(lp);
            if (h <= 0 || h > 255) return LB_ERR;
            if (store.variable) {
                if (!store.valid(i)) return LB_ERR;
                store.items[static_cast<size_t>(i)].height = h;
            } else {
                store.itemHeight = h;
            }
            if (model) model->reset();
            showSelection();
            return 0;
        }
        case LB_GETITEMHEIGHT:
            if (store.variable && store.valid(i)) return store.items[static_cast<size_t>(i)].height;
            return store.itemHeight;
        case LB_SETCOLUMNWIDTH:
            columnWidth = i;
            if (QListView* v = view(); v && i > 0) v->setGridSize(QSize(i, store.itemHeight));
            return 0;
        case LB_SETHORIZONTALEXTENT: horizontalExtent = i; return 0;
        case LB_GETHORIZONTALEXTENT: return horizontalExtent;
        default: return 0;
        }
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case WM_CREATE:
            if (store.ownerDraw && !store.variable) measure(-1);
            if (!store.ownerDraw) store.itemHeight = QFontMetrics(qfontOf(drawFont())).height();
            return 0;
        case LB_ADDSTRING:
        case LB_INSERTSTRING:
        case LB_DELETESTRING:
        case LB_RESETCONTENT:
        case LB_GETTEXT:
        case LB_GETTEXTLEN:
        case LB_GETITEMDATA:
        case LB_SETITEMDATA:
        case LB_INITSTORAGE: return itemMessage(msg, wp, lp);
        case LB_GETCOUNT: return store.count();
        case LB_SETCURSEL:
        case LB_GETCURSEL:
        case LB_SETSEL:
        case LB_GETSEL:
        case LB_GETSELCOUNT:
        case LB_GETSELITEMS:
        case LB_SELITEMRANGE:
        case LB_SELITEMRANGEEX:
        case LB_SETCARETINDEX:
        case LB_GETCARETINDEX:
        case LB_SETANCHORINDEX:
        case LB_GETANCHORINDEX: return selectionMessage(msg, wp, lp);
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
        case LB_SELECTSTRING: return findMessage(msg, wp, lp);
        case LB_GETTOPINDEX:
        case LB_SETTOPINDEX:
        case LB_GETITEMRECT:
        case LB_ITEMFROMPOINT:
        case LB_SETITEMHEIGHT:
        case LB_GETITEMHEIGHT:
        case LB_SETCOLUMNWIDTH:
        case LB_SETHORIZONTALEXTENT:
        case LB_GETHORIZONTALEXTENT: return geometryMessage(msg, wp, lp);
        case LB_SETTABSTOPS: return TRUE;
        case LB_GETLOCALE: return 0x0409;
        case LB_SETLOCALE: return 0x0409;
        case LB_DIR:
        case LB_ADDFILE: return LB_ERR;
        default: return handleDefault(msg, wp, lp);
        }
    }
};

} // namespace

LRESULT CALLBACK listBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<ListBoxControl>(h, msg, wp, lp);
}

} // namespace kvuser
