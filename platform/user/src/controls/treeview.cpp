// Tree view (SysTreeView32): items with texts, images, states and data
// (callbacks through TVN_GETDISPINFO), insertion at the first, last or sorted
// place, expansion with TVN_ITEMEXPANDING / TVN_ITEMEXPANDED, the caret
// selection with TVN_SELCHANGING / TVN_SELCHANGED, drop highlights, hit
// tests, item rectangles, sorting, label editing in an EDIT window, drag
// notifications and drag images. A QTreeView shows the items; clicks and
// keys are the control's own, so its notifications can refuse them.
#include "control.h"
#include "controls_internal.h"
#include "defproc.h"
#include "label_edit.h"
#include "list_store.h"

#include "../gdi_bridge.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstring>
#include <set>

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
};

namespace kvuser {

namespace {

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
    using QAbstractItemModel::endInsertRows;
    using QAbstractItemModel::endRemoveRows;
    using QAbstractItemModel::endResetModel;
    using QAbstractItemModel::changePersistentIndexList;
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

class TreeControl : public Control {
public:
    explicit TreeControl(HWND h) : Control(h) { items.insert(&root); }
    ~TreeControl() override { freeAll(&root, false); }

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

    QWidget* makeWidget() override
    {
        DWORD s = style();
        auto* v = new QTreeView;
        model = new TreeModel(this, v);
        v->setModel(model);
        v->setItemDelegate(new TreeDelegate(this, v));
        v->header()->hide();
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

    bool paintTransparent() const override { return true; }
    UINT dlgCode(const MSG*) override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void onFocus(bool gained) override
    {
        notifyCode(gained ? NM_SETFOCUS : NM_KILLFOCUS);
        if (QTreeView* v = view()) v->viewport()->update();
    }

    bool valid(HTREEITEM h) const { return h && items.count(h) && h != &root; }

    KvTreeItem* parentOf(HTREEITEM p)
    {
        if (!p || p == TVI_ROOT) return &root;
        return valid(p) ? p : nullptr;
    }

    int rowOf(KvTreeItem* it) const
    {
        if (!it || !it->parent) return 0;
        auto& c = it->parent->children;
        return static_cast<int>(std::find(c.begin(), c.end(), it) - c.begin());
    }

    // The item's text, asking the parent for callback texts.
    std::string textOf(KvTreeItem* it) const
    {
        if (!it->textCallback) return it->text;
        NMTVDISPINFOA di{};
        char buf[260] = {};
        di.item.mask = TVIF_TEXT | TVIF_HANDLE;
        di.item.hItem = it;
        di.item.state = it->state;
        di.item.lParam = it->lParam;
        di.item.pszText = buf;
        di.item.cchTextMax = sizeof buf;
        notify(di.hdr, TVN_GETDISPINFOA);
        buf[sizeof buf - 1] = 0;
        if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKA) return {};
        return std::string(di.item.pszText); // the parent's own text, or what it wrote into ours
    }

    int imageOf(KvTreeItem* it, bool selected) const
    {
        int img = selected ? it->selectedImage : it->image;
        if (img != I_IMAGECALLBACK) return img;
        NMTVDISPINFOA di{};
        di.item.mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
        di.item.hItem = it;
        di.item.lParam = it->lParam;
        notify(di.hdr, TVN_GETDISPINFOA);
        return selected ? di.item.iSelectedImage : di.item.iImage;
    }

    bool hasChildrenOf(KvTreeItem* it) const
    {
        if (!it->children.empty()) return true;
        if (it->childrenFlag == I_CHILDRENCALLBACK) {
            NMTVDISPINFOA di{};
            di.item.mask = TVIF_CHILDREN;
            di.item.hItem = it;
            di.item.lParam = it->lParam;
            notify(di.hdr, TVN_GETDISPINFOA);
            return di.item.cChildren != 0;
        }
        return it->childrenFlag > 0;
    }

    void fillItem(KvTreeItem* it, TVITEMA& out, UINT mask) const
    {
        if (mask & TVIF_HANDLE) out.hItem = it;
        if (mask & TVIF_STATE) out.state = it->state & (out.stateMask ? out.stateMask : 0xFFFFu);
        if (mask & TVIF_PARAM) out.lParam = it->lParam;
        if (mask & TVIF_IMAGE) out.iImage = it->image;
        if (mask & TVIF_SELECTEDIMAGE) out.iSelectedImage = it->selectedImage;
        if (mask & TVIF_CHILDREN) out.cChildren = it->childrenFlag == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK : (it->children.empty() ? it->childrenFlag : 1);
        if ((mask & TVIF_TEXT) && out.pszText && out.cchTextMax > 0) {
            if (it->textCallback) {
                out.pszText = LPSTR_TEXTCALLBACKA;
            } else {
                copyText(it->text, out.pszText, static_cast<size_t>(out.cchTextMax));
            }
        }
    }

    void applyItem(KvTreeItem* it, const TVITEMA& in)
    {
        UINT mask = in.mask;
        if (mask & TVIF_TEXT) {
            it->textCallback = in.pszText == LPSTR_TEXTCALLBACKA;
            it->text = it->textCallback || !in.pszText ? std::string() : std::string(in.pszText);
        }
        if (mask & TVIF_IMAGE) it->image = in.iImage;
        if (mask & TVIF_SELECTEDIMAGE) it->selectedImage = in.iSelectedImage;
        if (mask & TVIF_CHILDREN) it->childrenFlag = in.cChildren;
        if (mask & TVIF_PARAM) it->lParam = in.lParam;
        if (mask & TVIF_STATE) {
            UINT m = in.stateMask;
            // Expansion and selection go through their own paths.
            UINT keep = m & (TVIS_EXPANDED | TVIS_SELECTED);
            it->state = (it->state & ~(m & ~keep)) | (in.state & m & ~keep);
            if ((m & TVIS_EXPANDED) && ((in.state & TVIS_EXPANDED) != 0) != ((it->state & TVIS_EXPANDED) != 0))
                setExpanded(it, (in.state & TVIS_EXPANDED) != 0);
            if ((m & TVIS_SELECTED) && (in.state & TVIS_SELECTED)) it->state |= TVIS_SELECTED;
            if ((m & TVIS_SELECTED) && !(in.state & TVIS_SELECTED)) it->state &= ~TVIS_SELECTED;
            if (m & TVIS_DROPHILITED) dropTarget = (it->state & TVIS_DROPHILITED) ? it : (dropTarget == it ? nullptr : dropTarget);
        }
        if (model) model->changed(model->indexOf(it));
    }

    KvTreeItem* insert(const TVINSERTSTRUCTA& is)
    {
        KvTreeItem* p = parentOf(is.hParent);
        if (!p) return nullptr;
        auto* it = new KvTreeItem;
        it->parent = p;
        applyItem(it, is.item);
        auto& c = p->children;
        size_t at = c.size();
        HTREEITEM after = is.hInsertAfter;
        if (after == TVI_FIRST) {
            at = 0;
        } else if (after == TVI_SORT) {
            std::string key = textOf(it);
            at = 0;
            while (at < c.size() && compareTexts(textOf(c[at]), key) <= 0) ++at;
        } else if (after && after != TVI_LAST && after != TVI_ROOT) {
            auto pos = std::find(c.begin(), c.end(), after);
            at = pos == c.end() ? c.size() : static_cast<size_t>(pos - c.begin()) + 1;
        }
        QModelIndex pi = model ? model->indexOf(p) : QModelIndex();
        if (model) model->beginInsertRows(pi, static_cast<int>(at), static_cast<int>(at));
        c.insert(c.begin() + static_cast<std::ptrdiff_t>(at), it);
        items.insert(it);
        if (model) model->endInsertRows();
        // A parent that got its first child gets its button.
        if (model && p != &root && c.size() == 1) model->changed(pi);
        return it;
    }

    // Frees an item and its children; notify: TVN_DELETEITEM for each.
    void freeAll(KvTreeItem* it, bool notifyParent)
    {
        for (KvTreeItem* c : it->children) freeAll(c, notifyParent);
        it->children.clear();
        if (it == &root) return;
        if (notifyParent) {
            NMTREEVIEWA nm{};
            nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
            nm.itemOld.hItem = it;
            nm.itemOld.lParam = it->lParam;
            notify(nm.hdr, TVN_DELETEITEMA);
        }
        items.erase(it);
        if (caret == it) caret = nullptr;
        if (dropTarget == it) dropTarget = nullptr;
        if (pressed == it) pressed = nullptr;
        if (editing == it) editing = nullptr;
        delete it;
    }

    bool remove(HTREEITEM h)
    {
        if (!h || h == TVI_ROOT) {
            if (model) model->beginResetModel();
            KvTreeItem* old = caret;
            std::vector<KvTreeItem*> kids = root.children;
            root.children.clear();
            for (KvTreeItem* c : kids) freeAll(c, true);
            if (model) model->endResetModel();
            (void)old;
            return true;
        }
        if (!valid(h)) return false;
        bool hadCaret = caret && (caret == h || isAncestor(h, caret));
        KvTreeItem* p = h->parent;
        int row = rowOf(h);
        QModelIndex pi = model ? model->indexOf(p) : QModelIndex();
        if (model) model->beginRemoveRows(pi, row, row);
        p->children.erase(p->children.begin() + row);
        freeAll(h, true);
        if (model) model->endRemoveRows();
        if (model && p != &root && p->children.empty()) model->changed(pi);
        if (hadCaret) {
            caret = nullptr;
            // The selection goes to a neighbour, as the user would expect it to.
            KvTreeItem* next = !p->children.empty() ? p->children[static_cast<size_t>(std::min<int>(row, static_cast<int>(p->children.size()) - 1))]
                                                    : (p != &root ? p : nullptr);
            if (next) select(next, TVC_UNKNOWN);
        }
        return true;
    }

    static bool isAncestor(KvTreeItem* a, KvTreeItem* b)
    {
        for (KvTreeItem* p = b->parent; p; p = p->parent)
            if (p == a) return true;
        return false;
    }

    bool expanded(KvTreeItem* it) const { return (it->state & TVIS_EXPANDED) != 0; }

    void setExpanded(KvTreeItem* it, bool on)
    {
        if (on)
            it->state |= TVIS_EXPANDED;
        else
            it->state &= ~TVIS_EXPANDED;
        if (QTreeView* v = view()) v->setExpanded(model->indexOf(it), on);
    }

    // Expands or collapses; byUser: always notifies, else only until expanded once.
    bool expand(KvTreeItem* it, UINT code, bool byUser)
    {
        if (!valid(it)) return false;
        UINT op = code & 3;
        bool want = op == TVE_EXPAND ? true : op == TVE_COLLAPSE ? false : !expanded(it);
        if (op == 0) return false;
        if (want == expanded(it) && !(code & TVE_COLLAPSERESET)) return true;
        if (want && !hasChildrenOf(it)) return false;
        bool tell = byUser || !(it->state & TVIS_EXPANDEDONCE);
        UINT action = want ? TVE_EXPAND : TVE_COLLAPSE;
        if (tell) {
            NMTREEVIEWA nm{};
            nm.action = action;
            nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
            nm.itemNew.hItem = it;
            nm.itemNew.state = it->state;
            nm.itemNew.lParam = it->lParam;
            if (notify(nm.hdr, TVN_ITEMEXPANDINGA)) return false;
            if (!valid(it)) return false;
        }
        setExpanded(it, want);
        if (want) it->state |= TVIS_EXPANDEDONCE;
        if ((code & TVE_COLLAPSERESET) && !want) {
            it->state &= ~TVIS_EXPANDEDONCE;
            QModelIndex ii = model ? model->indexOf(it) : QModelIndex();
            if (model && !it->children.empty()) {
                model->beginRemoveRows(ii, 0, static_cast<int>(it->children.size()) - 1);
                std::vector<KvTreeItem*> kids = it->children;
                it->children.clear();
                for (KvTreeItem* k : kids) freeAll(k, true);
                model->endRemoveRows();
            }
        }
        // A collapsed branch hands the caret to its item.
        if (!want && caret && isAncestor(it, caret)) select(it, TVC_UNKNOWN);
        if (tell) {
            NMTREEVIEWA nm{};
            nm.action = action;
            nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
            nm.itemNew.hItem = it;
            nm.itemNew.state = it->state;
            nm.itemNew.lParam = it->lParam;
            notify(nm.hdr, TVN_ITEMEXPANDEDA);
        }
        return true;
    }

    bool select(KvTreeItem* it, UINT action)
    {
        if (it == caret) return true;
        if (it && !valid(it)) return false;
        NMTREEVIEWA nm{};
        nm.action = action;
        if (caret) {
            nm.itemOld.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
            nm.itemOld.hItem = caret;
            nm.itemOld.state = caret->state;
            nm.itemOld.lParam = caret->lParam;
        }
        if (it) {
            nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
            nm.itemNew.hItem = it;
            nm.itemNew.state = it->state;
            nm.itemNew.lParam = it->lParam;
        }
        if (notify(nm.hdr, TVN_SELCHANGINGA)) return false;
        if (it && !valid(it)) return false;
        KvTreeItem* old = caret && valid(caret) ? caret : nullptr;
        if (old) old->state &= ~TVIS_SELECTED;
        caret = it;
        if (it) {
            it->state |= TVIS_SELECTED;
            // The caret is always visible: its branch opens.
            for (KvTreeItem* p = it->parent; p && p != &root; p = p->parent)
                if (!expanded(p)) expand(p, TVE_EXPAND, false);
            ensureVisible(it);
        }
        if (model) {
            if (old) model->changed(model->indexOf(old));
            if (it) model->changed(model->indexOf(it));
        }
        NMTREEVIEWA done{};
        done.action = action;
        done.itemOld = nm.itemOld;
        if (old) done.itemOld.state = old->state;
        if (it) {
            done.itemNew = nm.itemNew;
            done.itemNew.state = it->state;
        }
        notify(done.hdr, TVN_SELCHANGEDA);
        return true;
    }

    void ensureVisible(KvTreeItem* it)
    {
        for (KvTreeItem* p = it->parent; p && p != &root; p = p->parent)
            if (!expanded(p)) expand(p, TVE_EXPAND, false);
        if (QTreeView* v = view()) v->scrollTo(model->indexOf(it));
    }

    // The items shown, top to bottom.
    void visible(KvTreeItem* from, std::vector<KvTreeItem*>& out) const
    {
        for (KvTreeItem* c : from->children) {
            out.push_back(c);
            if (expanded(c)) visible(c, out);
        }
    }

    KvTreeItem* nextItem(KvTreeItem* it, UINT code)
    {
        std::vector<KvTreeItem*> vis;
        visible(&root, vis);
        auto pos = [&](KvTreeItem* x) { return std::find(vis.begin(), vis.end(), x) - vis.begin(); };
        switch (code) {
        case TVGN_ROOT: return root.children.empty() ? nullptr : root.children.front();
        case TVGN_CARET: return caret;
        case TVGN_DROPHILITE: return dropTarget;
        case TVGN_FIRSTVISIBLE: {
            QTreeView* v = view();
            if (!v) return vis.empty() ? nullptr : vis.front();
            QModelIndex i = v->indexAt(QPoint(1, 1));
            return i.isValid() ? static_cast<KvTreeItem*>(i.internalPointer()) : (vis.empty() ? nullptr : vis.front());
        }
        case TVGN_LASTVISIBLE: return vis.empty() ? nullptr : vis.back();
        default: break;
        }
        if (!valid(it)) return nullptr;
        auto& sib = it->parent->children;
        long at = static_cast<long>(std::find(sib.begin(), sib.end(), it) - sib.begin());
        switch (code) {
        case TVGN_NEXT: return at + 1 < static_cast<long>(sib.size()) ? sib[static_cast<size_t>(at + 1)] : nullptr;
        case TVGN_PREVIOUS: return at > 0 ? sib[static_cast<size_t>(at - 1)] : nullptr;
        case TVGN_PARENT: return it->parent == &root ? nullptr : it->parent;
        case TVGN_CHILD: return it->children.empty() ? nullptr : it->children.front();
        case TVGN_NEXTVISIBLE: {
            long p = pos(it);
            return p + 1 < static_cast<long>(vis.size()) ? vis[static_cast<size_t>(p + 1)] : nullptr;
        }
        case TVGN_PREVIOUSVISIBLE: {
            long p = pos(it);
            return p > 0 && p < static_cast<long>(vis.size()) ? vis[static_cast<size_t>(p - 1)] : nullptr;
        }
        default: return nullptr;
        }
    }

    // ---- geometry --------------------------------------------------------------------------------

    QPoint viewportOffset() const
    {
        QTreeView* v = view();
        return v ? v->viewport()->mapTo(v, QPoint(0, 0)) : QPoint();
    }

    int rowHeight() const
    {
        if (itemHeight > 0) return itemHeight;
        QFontMetrics fm(widget() ? widget()->font() : qfontOf(drawFont()));
        QSize img = imageListSize(normal);
        return std::max(fm.height() + 2, img.height() + 1);
    }

    // Where the item's parts lie in the client area: the row, the button, the icon, the label.
    struct Parts {
        QRect row, button, icon, label;
    };
    bool partsOf(KvTreeItem* it, Parts& out) const
    {
        QTreeView* v = view();
        if (!v || !model) return false;
        QModelIndex i = model->indexOf(it);
        QRect r = v->visualRect(i);
        if (!r.isValid() || r.isEmpty()) return false;
        QPoint o = viewportOffset();
        r.translate(o);
        out.row = QRect(o.x(), r.top(), v->viewport()->width(), r.height());
        out.button = QRect(std::max(o.x(), r.left() - indent), r.top(), std::min(indent, r.left() - o.x()), r.height());
        QSize img = imageListSize(normal);
        int x = r.left();
        if (img.isValid() && normal) {
            out.icon = QRect(x + 1, r.top() + (r.height() - img.height()) / 2, img.width(), img.height());
            x = out.icon.right() + 4;
        } else {
            out.icon = QRect();
            x += 2;
        }
        QFontMetrics fm(v->font());
        int tw = fm.horizontalAdvance(qstr(textOf(it))) + 4;
        out.label = QRect(x - 2, r.top(), tw, r.height());
        return true;
    }

    KvTreeItem* hitTest(QPoint client, UINT* flags) const
    {
        RECT cr{};
        GetClientRect(hwnd, &cr);
        UINT f = 0;
        if (client.x() < 0) f |= TVHT_TOLEFT;
        if (client.x() >= cr.right) f |= TVHT_TORIGHT;
        if (client.y() < 0) f |= TVHT_ABOVE;
        if (client.y() >= cr.bottom) f |= TVHT_BELOW;
        if (f) {
            *flags = f;
            return nullptr;
        }
        QTreeView* v = view();
        if (!v) {
            *flags = TVHT_NOWHERE;
            return nullptr;
        }
        QPoint vp = client - viewportOffset();
        QModelIndex i = v->indexAt(QPoint(std::max(0, std::min(vp.x(), v->viewport()->width() - 1)), vp.y()));
        if (!i.isValid()) {
            *flags = TVHT_NOWHERE;
            return nullptr;
        }
        auto* it = static_cast<KvTreeItem*>(i.internalPointer());
        Parts p;
        partsOf(it, p);
        if (p.label.contains(client))
            f = TVHT_ONITEMLABEL;
        else if (p.icon.contains(client))
            f = TVHT_ONITEMICON;
        else if (p.button.contains(client) && hasChildrenOf(it) && (style() & TVS_HASBUTTONS))
            f = TVHT_ONITEMBUTTON;
        else if (client.x() < p.button.right() + 1)
            f = TVHT_ONITEMINDENT;
        else
            f = TVHT_ONITEMRIGHT;
        *flags = f;
        return it;
    }

    // ---- editing ---------------------------------------------------------------------------------

    HWND beginEdit(KvTreeItem* it)
    {
        if (!valid(it)) return nullptr;
        if (editor) endLabelEdit(editor, false);
        ensureVisible(it);
        NMTVDISPINFOA di{};
        std::string text = textOf(it);
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        di.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_PARAM;
        di.item.hItem = it;
        di.item.state = it->state;
        di.item.lParam = it->lParam;
        di.item.pszText = buf.data();
        di.item.cchTextMax = static_cast<int>(buf.size());
        if (notify(di.hdr, TVN_BEGINLABELEDITA)) return nullptr;
        if (!valid(it)) return nullptr;
        Parts p;
        if (!partsOf(it, p)) return nullptr;
        RECT rc{p.label.left(), p.label.top(), std::max<int>(p.label.right() + 40, p.label.left() + 60), p.label.bottom() + 1};
        editing = it;
        editor = beginLabelEdit(hwnd, rc, text, drawFont(), [this](bool cancelled, const std::string& t) {
            KvTreeItem* item = editing;
            editing = nullptr;
            editor = nullptr;
            if (!item || !valid(item)) return;
            std::vector<char> b(t.begin(), t.end());
            b.push_back(0);
            NMTVDISPINFOA end{};
            end.item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_PARAM;
            end.item.hItem = item;
            end.item.lParam = item->lParam;
            end.item.pszText = cancelled ? nullptr : b.data();
            end.item.cchTextMax = static_cast<int>(b.size());
            LRESULT keep = notify(end.hdr, TVN_ENDLABELEDITA);
            if (!cancelled && keep && valid(item) && !item->textCallback) {
                item->text = t;
                if (model) model->changed(model->indexOf(item));
            }
            if (IsWindow(hwnd)) SetFocus(hwnd);
        });
        return editor;
    }

    HIMAGELIST dragImage(KvTreeItem* it)
    {
        QTreeView* v = view();
        Parts p;
        if (!v || !valid(it) || !partsOf(it, p)) return nullptr;
        QRect r = p.icon.isValid() ? p.icon.united(p.label) : p.label;
        QImage img = v->grab(r).toImage();
        return imageListOf(img);
    }

    NMTREEVIEWA dragNote(KvTreeItem* it, QPoint at) const
    {
        NMTREEVIEWA nm{};
        nm.itemNew.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
        nm.itemNew.hItem = it;
        nm.itemNew.state = it->state;
        nm.itemNew.lParam = it->lParam;
        nm.ptDrag = {at.x(), at.y()};
        return nm;
    }

    void sortChildren(KvTreeItem* p, bool recurse, PFNTVCOMPARE cmp, LPARAM data)
    {
        if (model) model->layoutAboutToBeChanged();
        std::stable_sort(p->children.begin(), p->children.end(), [&](KvTreeItem* a, KvTreeItem* b) {
            if (cmp) return cmp(a->lParam, b->lParam, data) < 0;
            return compareTexts(textOf(a), textOf(b)) < 0;
        });
        if (model) {
            // Persistent indexes keep pointing at their items.
            QModelIndexList from = model->persistentIndexList(), to;
            for (const QModelIndex& i : from) to.push_back(model->indexOf(static_cast<KvTreeItem*>(i.internalPointer())));
            model->changePersistentIndexList(from, to);
            model->layoutChanged();
        }
        if (recurse)
            for (KvTreeItem* c : p->children) sortChildren(c, true, cmp, data);
    }

    // ---- input -----------------------------------------------------------------------------------

    bool onViewport(UINT msg, WPARAM wp, LPARAM lp) const
    {
        QTreeView* v = view();
        QObject* t = keptTarget(msg, wp, lp);
        return !t || (v && t == v->viewport());
    }

    LRESULT mouse(UINT msg, WPARAM wp, LPARAM lp)
    {
        if (!onViewport(msg, wp, lp)) return handleDefault(msg, wp, lp);
        discard(msg, wp, lp);
        QPoint at(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        UINT flags = 0;
        KvTreeItem* it = hitTest(at, &flags);
        switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            bool right = msg == WM_RBUTTONDOWN;
            pressed = it;
            pressAt = at;
            pressRight = right;
            dragSent = false;
            if (!it) return 0;
            if (!right && (flags & TVHT_ONITEMBUTTON)) {
                expand(it, TVE_TOGGLE, true);
                pressed = nullptr;
                return 0;
            }
            if (!right && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON | TVHT_ONITEMRIGHT | TVHT_ONITEMINDENT))) {
                // A click on the selected label starts editing after the double-click time.
                editPending = (style() & TVS_EDITLABELS) && it == caret && (flags & TVHT_ONITEMLABEL);
                select(it, TVC_BYMOUSE);
            }
            SetCapture(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!pressed || dragSent || GetCapture() != hwnd) return 0;
            if (std::abs(at.x() - pressAt.x()) < GetSystemMetrics(SM_CXDRAG) &&
                std::abs(at.y() - pressAt.y()) < GetSystemMetrics(SM_CYDRAG))
                return 0;
            dragSent = true;
            editPending = false;
            if (style() & TVS_DISABLEDRAGDROP) return 0;
            KvTreeItem* item = pressed;
            pressed = nullptr;
            ReleaseCapture();
            NMTREEVIEWA nm = dragNote(item, pressAt);
            notify(nm.hdr, pressRight ? TVN_BEGINRDRAGA : TVN_BEGINDRAGA);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            bool right = msg == WM_RBUTTONUP;
            bool wasPressed = pressed != nullptr || !dragSent;
            if (GetCapture() == hwnd) ReleaseCapture();
            pressed = nullptr;
            if (!wasPressed || dragSent) return 0;
            if (!right && editPending && it == caret && (flags & TVHT_ONITEMLABEL)) {
                editPending = false;
                HWND self = hwnd;
                QTimer::singleShot(static_cast<int>(GetDoubleClickTime()), widget(), [this, self, it] {
                    if (IsWindow(self) && valid(it) && it == caret && !editor) beginEdit(it);
                });
            }
            if (!notifyCode(right ? NM_RCLICK : NM_CLICK) && right) {
                POINT s{at.x(), at.y()};
                ClientToScreen(hwnd, &s);
                SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(s.x, s.y));
            }
            return 0;
        }
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK: {
            editPending = false;
            bool right = msg == WM_RBUTTONDBLCLK;
            if (notifyCode(right ? NM_RDBLCLK : NM_DBLCLK)) return 0;
            if (!right && it && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) expand(it, TVE_TOGGLE, true);
            return 0;
        }
        default: return 0;
        }
    }

    LRESULT key(WPARAM vk)
    {
        NMTVKEYDOWN kd{};
        kd.wVKey = static_cast<WORD>(vk);
        notify(kd.hdr, TVN_KEYDOWN);
        if (!IsWindow(hwnd)) return 0;
        KvTreeItem* cur = caret;
        std::vector<KvTreeItem*> vis;
        visible(&root, vis);
        if (vis.empty()) return 0;
        auto pos = cur ? std::find(vis.begin(), vis.end(), cur) - vis.begin() : -1;
        KvTreeItem* to = nullptr;
        QTreeView* v = view();
        int page = v ? std::max(1, v->viewport()->height() / std::max(1, rowHeight())) : 10;
        switch (vk) {
        case VK_UP: to = pos > 0 ? vis[static_cast<size_t>(pos - 1)] : vis.front(); break;
        case VK_DOWN: to = pos + 1 < static_cast<long>(vis.size()) ? vis[static_cast<size_t>(pos + 1)] : vis.back(); break;
        case VK_HOME: to = vis.front(); break;
        case VK_END: to = vis.back(); break;
        case VK_PRIOR: to = vis[static_cast<size_t>(std::max<long>(0, pos - page))]; break;
        case VK_NEXT: to = vis[static_cast<size_t>(std::min<long>(static_cast<long>(vis.size()) - 1, pos + page))]; break;
        case VK_LEFT:
            if (cur && expanded(cur) && !cur->children.empty())
                expand(cur, TVE_COLLAPSE, true);
            else if (cur && cur->parent != &root)
                to = cur->parent;
            break;
        case VK_RIGHT:
            if (cur && !expanded(cur) && hasChildrenOf(cur))
                expand(cur, TVE_EXPAND, true);
            else if (cur && !cur->children.empty())
                to = cur->children.front();
            break;
        case VK_ADD:
            if (cur) expand(cur, TVE_EXPAND, true);
            break;
        case VK_SUBTRACT:
            if (cur) expand(cur, TVE_COLLAPSE, true);
            break;
        case VK_RETURN: notifyCode(NM_RETURN); break;
        default: break;
        }
        if (to) select(to, TVC_BYKEYBOARD);
        return 0;
    }

    void onChar(const std::string& text) override
    {
        // Typing selects the next shown item whose label starts with the character.
        std::vector<KvTreeItem*> vis;
        visible(&root, vis);
        if (vis.empty()) return;
        size_t start = 0;
        for (size_t i = 0; i < vis.size(); ++i)
            if (vis[i] == caret) start = i + 1;
        for (size_t k = 0; k < vis.size(); ++k) {
            KvTreeItem* it = vis[(start + k) % vis.size()];
            if (qstr(textOf(it)).startsWith(qstr(text), Qt::CaseInsensitive)) {
                select(it, TVC_BYKEYBOARD);
                return;
            }
        }
    }

    LRESULT itemMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case TVM_INSERTITEMA: {
            auto* is = reinterpret_cast<const TVINSERTSTRUCTA*>(lp);
            return is ? reinterpret_cast<LRESULT>(insert(*is)) : 0;
        }
        case TVM_GETITEMA: {
            auto* item = reinterpret_cast<TVITEMA*>(lp);
            if (!item || !valid(item->hItem)) return FALSE;
            fillItem(item->hItem, *item, item->mask);
            return TRUE;
        }
        case TVM_SETITEMA: {
            auto* item = reinterpret_cast<const TVITEMA*>(lp);
            if (!item || !valid(item->hItem)) return FALSE;
            applyItem(item->hItem, *item);
            return TRUE;
        }
        case TVM_GETITEMSTATE: {
            auto* it = reinterpret_cast<HTREEITEM>(wp);
            return valid(it) ? static_cast<LRESULT>(it->state & static_cast<UINT>(lp)) : 0;
        }
        default: return 0;
        }
    }

    LRESULT geometryMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case TVM_GETITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (!rc) return FALSE;
            KvTreeItem* it = nullptr;
            std::memcpy(&it, rc, sizeof it);
            Parts p;
            if (!valid(it) || !partsOf(it, p)) return FALSE;
            QRect r = wp ? p.label : p.row;
            *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            return TRUE;
        }
        case TVM_GETVISIBLECOUNT: {
            RECT r{};
            GetClientRect(hwnd, &r);
            return r.bottom / std::max(1, rowHeight());
        }
        case TVM_HITTEST: {
            auto* ht = reinterpret_cast<TVHITTESTINFO*>(lp);
            if (!ht) return 0;
            ht->hItem = hitTest(QPoint(ht->pt.x, ht->pt.y), &ht->flags);
            return reinterpret_cast<LRESULT>(ht->hItem);
        }
        case TVM_SETITEMHEIGHT: {
            int old = rowHeight();
            itemHeight = static_cast<int>(static_cast<short>(wp)) <= 0 ? 0 : static_cast<int>(wp);
            if (model) model->layoutChanged();
            return old;
        }
        case TVM_GETITEMHEIGHT: return rowHeight();
        default: return 0;
        }
    }

    LRESULT setImageList(WPARAM wp, LPARAM lp)
    {
        HIMAGELIST& slot = wp == TVSIL_STATE ? stateImages : normal;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lp);
        if (QTreeView* v = view()) {
            QSize s = imageListSize(normal);
            v->setIconSize(s.isValid() ? s : QSize());
            model->layoutChanged();
        }
        return reinterpret_cast<LRESULT>(old);
    }

    LRESULT selectItem(WPARAM wp, LPARAM lp)
    {
        auto* it = reinterpret_cast<HTREEITEM>(lp);
        if (it && !valid(it)) return FALSE;
        switch (wp & 0xFF) {
        case TVGN_CARET: return select(it, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE: {
            KvTreeItem* old = dropTarget;
            if (old && valid(old)) old->state &= ~TVIS_DROPHILITED;
            dropTarget = it;
            if (it) it->state |= TVIS_DROPHILITED;
            if (model) {
                if (old && valid(old)) model->changed(model->indexOf(old));
                if (it) model->changed(model->indexOf(it));
            }
            if (QTreeView* v = view()) v->viewport()->repaint();
            return TRUE;
        }
        case TVGN_FIRSTVISIBLE:
            if (it) {
                ensureVisible(it);
                if (QTreeView* v = view()) v->scrollTo(model->indexOf(it), QAbstractItemView::PositionAtTop);
            }
            return TRUE;
        default: return FALSE;
        }
    }

    LRESULT sortMessage(UINT msg, WPARAM wp, LPARAM lp)
    {
        switch (msg) {
        case TVM_SORTCHILDREN: {
            KvTreeItem* p = parentOf(reinterpret_cast<HTREEITEM>(lp));
            if (!p) return FALSE;
            sortChildren(p, wp != 0, nullptr, 0);
            return TRUE;
        }
        case TVM_SORTCHILDRENCB: {
            auto* cb = reinterpret_cast<const TVSORTCB*>(lp);
            if (!cb) return FALSE;
            KvTreeItem* p = parentOf(cb->hParent);
            if (!p) return FALSE;
            sortChildren(p, wp != 0, cb->lpfnCompare, cb->lParam);
            return TRUE;
        }
        default: return 0;
        }
    }

    LRESULT colorMessage(UINT msg, LPARAM lp)
    {
        switch (msg) {
        case TVM_SETBKCOLOR: {
            COLORREF old = bk;
            bk = static_cast<COLORREF>(lp);
            if (QTreeView* v = view()) {
                QPalette pal = v->palette();
                pal.setColor(QPalette::Base, bk == CLR_NONE ? QApplication::palette().color(QPalette::Base) : qcolorOf(bk));
                v->setPalette(pal);
            }
            return static_cast<LRESULT>(old);
        }
        case TVM_GETBKCOLOR: return static_cast<LRESULT>(bk);
        case TVM_SETTEXTCOLOR: {
            COLORREF old = fg;
            fg = static_cast<COLORREF>(lp);
            if (QTreeView* v = view()) {
                QPalette pal = v->palette();
                pal.setColor(QPalette::Text, fg == CLR_NONE ? QApplication::palette().color(QPalette::Text) : qcolorOf(fg));
                v->setPalette(pal);
            }
            return static_cast<LRESULT>(old);
        }
        case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(fg);
        default: return 0;
        }
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        switch (msg) {
        case TVM_INSERTITEMA:
        case TVM_GETITEMA:
        case TVM_SETITEMA:
        case TVM_GETITEMSTATE: return itemMessage(msg, wp, lp);
        case TVM_DELETEITEM: return remove(reinterpret_cast<HTREEITEM>(lp)) ? TRUE : FALSE;
        case TVM_EXPAND: return expand(reinterpret_cast<HTREEITEM>(lp), static_cast<UINT>(wp), false) ? TRUE : FALSE;
        case TVM_GETITEMRECT:
        case TVM_GETVISIBLECOUNT:
        case TVM_HITTEST:
        case TVM_SETITEMHEIGHT:
        case TVM_GETITEMHEIGHT: return geometryMessage(msg, wp, lp);
        case TVM_GETCOUNT: return static_cast<LRESULT>(items.size() - 1);
        case TVM_GETINDENT: return indent;
        case TVM_SETINDENT:
            indent = std::max<int>(static_cast<int>(wp), 4);
            if (QTreeView* v = view()) v->setIndentation(indent);
            return 0;
        case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wp == TVSIL_STATE ? stateImages : normal);
        case TVM_SETIMAGELIST: return setImageList(wp, lp);
        case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(nextItem(reinterpret_cast<HTREEITEM>(lp), static_cast<UINT>(wp)));
        case TVM_SELECTITEM: return selectItem(wp, lp);
        case TVM_EDITLABELA: return reinterpret_cast<LRESULT>(beginEdit(reinterpret_cast<HTREEITEM>(lp)));
        case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(editor);
        case TVM_ENDEDITLABELNOW:
            if (editor) endLabelEdit(editor, wp != 0);
            return TRUE;
        case TVM_CREATEDRAGIMAGE: return reinterpret_cast<LRESULT>(dragImage(reinterpret_cast<HTREEITEM>(lp)));
        case TVM_SORTCHILDREN:
        case TVM_SORTCHILDRENCB: return sortMessage(msg, wp, lp);
        case TVM_ENSUREVISIBLE: {
            auto* it = reinterpret_cast<HTREEITEM>(lp);
            if (!valid(it)) return FALSE;
            ensureVisible(it);
            return TRUE;
        }
        case TVM_SETBKCOLOR:
        case TVM_GETBKCOLOR:
        case TVM_SETTEXTCOLOR:
        case TVM_GETTEXTCOLOR: return colorMessage(msg, lp);
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK: return mouse(msg, wp, lp);
        case WM_KEYDOWN:
            discard(msg, wp, lp);
            return key(wp);
        case WM_KEYUP: discard(msg, wp, lp); return 0;
        case WM_CANCELMODE:
            if (GetCapture() == hwnd) ReleaseCapture();
            pressed = nullptr;
            return 0;
        default: return handleDefault(msg, wp, lp);
        }
    }
};

QModelIndex TreeModel::indexOf(KvTreeItem* it) const
{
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
    p->setOpacity(1.0);
}

QSize TreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    return QSize(s.width(), control->rowHeight());
}

} // namespace

LRESULT CALLBACK treeViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<TreeControl>(h, msg, wp, lp);
}

} // namespace kvuser
