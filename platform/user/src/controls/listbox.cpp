// LISTBOX: strings sorted case-insensitively or in insertion order, item
// data, owner-drawn fixed and variable items, single, multiple and extended
// selection, prefix and exact searches. The items live in the control, so a
// hidden list box serves as a sorted store; a QListView shows them.
#include "control.h"
#include "control_procs.h"
#include "defproc.h"
#include "list_control.h"

#include "../gdi_bridge.h"

#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>

namespace kvuser {

namespace {

// Answers the list box messages from a store of items and keeps a QListView, if there is one, in
// step with it. Item messages go first to the shared base, which knows them by this table; its
// entries must stay in the order of ListKind's members. The selected flags in the store are what
// counts: messages change them and showSelection copies them to the view, while a user's choice
// comes back through fromQtSelection and is reported to the owner. The programmatic counter keeps
// the first path from setting off the second.
constexpr ListKind kListBox{ODT_LISTBOX,     LBS_SORT,       LBS_OWNERDRAWFIXED, LBS_OWNERDRAWVARIABLE,
                            LBS_HASSTRINGS,  LB_ADDSTRING,   LB_INSERTSTRING,    LB_DELETESTRING,
                            LB_RESETCONTENT, LB_GETTEXT,     LB_GETTEXTLEN,      LB_GETITEMDATA,
                            LB_SETITEMDATA,  LB_INITSTORAGE, LB_FINDSTRING,      LB_FINDSTRINGEXACT};

class ListBoxControl : public ListControl {
public:
    explicit ListBoxControl(HWND h) : ListControl(h, kListBox) {}

    // An item index, or -1 for none. It is where a typed character starts its search, and with
    // multiple selection it is also the answer to LB_GETCURSEL.
    int caret = -1;
    int anchor = -1;
    // The first visible row as last set or scrolled to. Without a view, item rectangles and hit
    // tests are reckoned from it.
    int top = 0;
    int columnWidth = 0;
    int horizontalExtent = 0;

    bool multiple() const { return (style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    QListView* view() const { return qobject_cast<QListView*>(widget()); }

    QWidget* makeWidget() override
    {
        DWORD s = style();
        auto* v = new QListView;
        // Model and delegate are children of the view, so Qt deletes them along with it.
        model = new ListModel(&store, v);
        delegate = new ListDelegate(this, &store, ODT_LISTBOX, v);
        // Rows are placed in the viewport, which lies inside the view's frame; this offset turns
        // them into the control's client coordinates for the owner.
        delegate->origin = [this] {
            QListView* lv = view();
            return lv ? lv->viewport()->mapTo(lv, QPoint(0, 0)) : QPoint();
        };
        delegate->hasFocus = [this](int row) { return row == caret && GetFocus() == hwnd; };
        v->setModel(model);
        v->setItemDelegate(delegate);
        // With uniform sizes Qt measures one row and uses the result for the others, which would
        // be wrong where each item has its own height.
        v->setUniformItemSizes(!store.variable);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The styles are tested in order of precedence: LBS_NOSEL beats the other two, and
        // LBS_EXTENDEDSEL beats LBS_MULTIPLESEL when both bits are set.
        v->setSelectionMode((s & LBS_NOSEL)         ? QAbstractItemView::NoSelection
                            : (s & LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                            : (s & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                    : QAbstractItemView::SingleSelection);
        v->setFrameShape(((s & WS_BORDER) || (exStyle() & WS_EX_CLIENTEDGE)) ? QFrame::StyledPanel : QFrame::NoFrame);
        // LBS_DISABLENOSCROLL counts only together with WS_VSCROLL; without that style there is no
        // bar at all.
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
        // These connections must come after setModel, which gives the view a new selection model;
        // signals of an earlier one would never arrive.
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
        // A list of texts takes its row height from the font, while an owner-drawn one keeps the
        // height it already has. The reset makes the view measure again but also drops its
        // selection and current row, so showSelection puts them back from the store.
        if (!store.ownerDraw) store.itemHeight = QFontMetrics(qfontOf(drawFont())).height();
        if (model) model->reset();
        showSelection();
    }

    // Asks a dialog to leave arrow keys and characters to the list instead of using them for its
    // own navigation.
    UINT dlgCode(const MSG*) override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    bool paintTransparent() const override { return true; }

    void onFocus(bool gained) override
    {
        // The focus codes go out without a look at LBS_NOTIFY, unlike the selection and
        // double-click codes.
        command(gained ? LBN_SETFOCUS : LBN_KILLFOCUS);
        if (widget()) widget()->update();
    }

    void onChar(const std::string& text) override
    {
        // Typing selects the next item that starts with the character.
        if (!store.hasStrings) return;
        // The search starts after the caret, so repeating a key walks through the matches. With
        // Ann, Bob, Al and the caret at 0, "a" goes to 2 and a second "a" wraps to 0.
        int i = store.find(caret, text, false);
        if (i < 0) return;
        int before = curSel();
        // In a single-selection list the match becomes the selection, reported only if it differs
        // from the old one. With multiple selection just the caret moves and the selected items
        // stay as they are.
        if (!multiple()) {
            setCurSel(i);
            if (before != i && (style() & LBS_NOTIFY)) command(LBN_SELCHANGE);
        } else {
            caret = i;
            showSelection();
        }
    }

    // The height of every item of a fixed owner-drawn list.
    void measureFixed() { store.itemHeight = measure(-1, 0, store.itemHeight); }

    void indicesInserted(int at) override
    {
        // An index at or behind the new item moves up to stay on the same item: with the caret at
        // 3, an insertion at 3 makes it 4. A caret of -1 stays -1.
        if (caret >= at) ++caret;
        if (anchor >= at) ++anchor;
    }

    void indicesRemoved(int at) override
    {
        // The test for the removed item comes first. Once the caret is -1 the next line leaves it
        // alone, whereas a caret behind the gap moves down by one.
        if (caret == at) caret = -1;
        if (caret > at) --caret;
        if (anchor >= at) --anchor;
    }

    void itemsCleared() override { caret = anchor = -1; }
    void showChoice() override { showSelection(); }

    LRESULT itemDataSet(int index) override
    {
        if (model) model->changed(index);
        return TRUE;
    }

    int curSel() const
    {
        // With multiple selection there is no one selected item, so the caret answers, and it may
        // lie on an item that is not selected.
        if (multiple()) return caret;
        for (int i = 0; i < store.count(); ++i)
            if (store.items[static_cast<size_t>(i)].selected) return i;
        return LB_ERR;
    }

    void setCurSel(int i)
    {
        // An index out of range, such as -1, clears the selection and leaves the caret where it
        // was. No notification is sent from here; a caller acting for the user, such as onChar,
        // sends its own.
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
        // The selection model signals while the calls below are still running. Without the
        // counter, fromQtSelection would take the store's own update for a user's choice and
        // notify the owner.
        ++programmatic;
        QItemSelection sel;
        for (int i = 0; i < store.count(); ++i)
            if (store.items[static_cast<size_t>(i)].selected) sel.select(model->index(i), model->index(i));
        v->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the current row alone; the selection just copied from the store must not
        // change with it.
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
        // Row by row the view is compared with the store, so LBN_SELCHANGE goes out only when some
        // item's flag really differs.
        for (int i = 0; i < store.count(); ++i) {
            bool now = v->selectionModel()->isRowSelected(i, QModelIndex());
            if (now != store.items[static_cast<size_t>(i)].selected) {
                store.items[static_cast<size_t>(i)].selected = now;
                changed = true;
            }
        }
        QModelIndex cur = v->selectionModel()->currentIndex();
        // The caret is brought up to date before the owner is notified, because its handler may
        // well ask for the selection or the caret at once. If the view has no current row, the old
        // caret stays.
        caret = cur.isValid() ? cur.row() : caret;
        if (changed && (style() & LBS_NOTIFY)) command(LBN_SELCHANGE);
    }

    int topIndex() const
    {
        QListView* v = view();
        if (!v || !model) return top;
        // The row under a point just inside the viewport's corner is the top one. If no row lies
        // there, as in an empty list, the answer is 0.
        QModelIndex i = v->indexAt(QPoint(1, 1));
        return i.isValid() ? i.row() : 0;
    }

    LRESULT selectionMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LB_SETCURSEL:
            if (multiple()) return LB_ERR;
            // An index of -1 clears the selection, yet the answer is still LB_ERR because -1 is no
            // valid item.
            setCurSel(i);
            return store.valid(i) ? i : LB_ERR;
        case LB_GETCURSEL: return curSel();
        case LB_SETSEL: {
            if (!multiple()) return LB_ERR;
            int at = static_cast<int>(lp);
            // Here the item is in lp and the new state in wp. An index of -1 means the whole list,
            // and the caret then stays put.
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
            // wp is the room in the caller's array, and the loop stops when it is full. With items
            // 1, 4 and 6 selected and room for 2, it stores 1 and 4 and returns 2.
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
            // The plain message packs both ends into 16-bit halves of lp and has wp for the state.
            // The extended one uses wp and lp as the ends and tells the state by their order: 3 to
            // 7 selects, 7 to 3 deselects the same five items.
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
            // The range is cut to the items there are: 2 to 100 in a list of 5 covers 2 to 4. In
            // an empty list the upper end is -1 and the loop does not run.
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

    LRESULT selectString(WPARAM wp, LPARAM lp)
    {
        // wp is the item before the first one searched. With multiple selection the match is added
        // to what is selected; otherwise it replaces it. The owner is not notified in either case.
        int r = findItem(static_cast<int>(wp), lp, false);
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

    LRESULT geometryMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case LB_GETTOPINDEX: return topIndex();
        case LB_SETTOPINDEX:
            // Index 0 is accepted for an empty list too, though it names no item.
            if (!store.valid(i) && !(i == 0 && store.count() == 0)) return LB_ERR;
            top = i;
            if (QListView* v = view(); v && store.valid(i))
                v->scrollTo(model->index(i), QAbstractItemView::PositionAtTop);
            return 0;
        case LB_GETITEMRECT: {
            if (!store.valid(i) || !lp) return LB_ERR;
            auto* r = reinterpret_cast<RECT*>(lp);
            QListView* v = view();
            // The view's rectangle is moved from viewport to control coordinates and its inclusive
            // edges become exclusive ones. Without a view the place is reckoned from the common
            // height: item 5 with top 2 and height 16 spans 48 to 64.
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
            // A point on no row still gets an answer, the last row, with 1 in the high word to say
            // it lies outside. Without a view the row is computed: top 2, height 16 and y 40 give
            // 2 + 2 = 4, which in a list of 3 is outside and becomes 2. The inner max keeps the
            // bounds in order when the list is empty.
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
            // In a variable list the height belongs to the one item named by wp; otherwise wp is
            // ignored and the height holds for the whole list.
            if (store.variable) {
                if (!store.valid(i)) return LB_ERR;
                store.items[static_cast<size_t>(i)].height = h;
            } else {
                store.itemHeight = h;
            }
            // The view has laid out its rows at the old height; the reset makes it ask again, and
            // the selection lost by that is restored from the store.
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
        // The base gets the first try, so a message it answers never reaches the switch below.
        if (LRESULT r = 0; itemMessage(msg, wp, lp, &r)) return r;
        switch (msg) {
        case WM_CREATE:
            // A fixed owner-drawn list asks its owner once, here, for the height of all items. A
            // variable one is left out because its items carry their own heights.
            if (store.ownerDraw && !store.variable) measureFixed();
            if (!store.ownerDraw) store.itemHeight = QFontMetrics(qfontOf(drawFont())).height();
            return 0;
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
        case LB_SELECTSTRING: return selectString(wp, lp);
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
