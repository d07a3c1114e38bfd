// Header (SysHeader32): items with texts, widths, formats, images, data and
// order over a QHeaderView; owner-drawn items through WM_DRAWITEM; sort
// arrows; clicks, divider drags and double clicks as HDN_ notifications;
// HDM_LAYOUT for the window that holds it.
#include "control.h"
#include "control_procs.h"
#include "image_lists.h"
#include "defproc.h"
#include "header_internal.h"

#include "../gdi_bridge.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>

#include <cstring>

namespace kvuser {

namespace {

// Runs a header control by keeping its columns in one item vector and showing them through a Qt
// header view. Window messages change that vector, tell the model about inserted or removed
// columns, and then push widths and the sort arrow to the view with applyAll. The model copies
// nothing: it reads the vector whenever the view asks for text, alignment or an icon. In the other
// direction, Qt signals for clicks and drags become notifications, and a drag can be refused. The
// quiet counter separates the two directions, so the control's own changes to the view are not
// reported as user actions.
class HeaderControl;

// Adapts the control's item vector to Qt. It has no rows, since a header view needs just columns.
// The begin and end calls are made public below so that HeaderControl can bracket its own changes
// to the vector.
class HeaderModel : public QAbstractTableModel {
public:
    HeaderModel(HeaderControl* c, QObject* parent) : QAbstractTableModel(parent), control(c) {}
    HeaderControl* control;
    int rowCount(const QModelIndex&) const override { return 0; }
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endRemoveColumns;
};

// Paints the sections; it differs from the stock view just for items with HDF_OWNERDRAW.
class KvHeaderView : public QHeaderView {
public:
    explicit KvHeaderView(HeaderControl* c) : QHeaderView(Qt::Horizontal), control(c) {}
    HeaderControl* control;

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override;
};

class HeaderControl : public Control {
public:
    using Control::Control;

    // Indexed by item index, which is also the model's column and the view's logical section. The
    // three must stay the same length, so insert and erase go between the model's begin and end
    // calls.
    std::vector<HeaderItem> items;
    HeaderModel* model = nullptr;
    // Handle set by HDM_SETIMAGELIST; a replaced list is handed back to the sender, not destroyed
    // here.
    HIMAGELIST images = nullptr;
    // Above zero while the control itself changes the view. It is a counter, not a flag, so that
    // nested sections don't end the silence early.
    int quiet = 0;

    // Null while there is no widget, so callers must check it and work from the items alone.
    KvHeaderView* view() const { return dynamic_cast<KvHeaderView*>(widget()); }

    QWidget* makeWidget() override
    {
        auto* v = new KvHeaderView(this);
        // The view is the model's parent, so Qt deletes the model together with it.
        model = new HeaderModel(this, v);
        v->setModel(model);
        v->setSectionsClickable((style() & HDS_BUTTONS) != 0);
        v->setHighlightSections(false);
        v->setStretchLastSection(false);
        v->setSectionsMovable((style() & HDS_DRAGDROP) != 0);
        v->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Zero lets a section be narrowed until it vanishes; Qt's default minimum would stop it
        // earlier.
        v->setMinimumSectionSize(0);
        // A click flips the view's own indicator; only the item formats decide it, so put it back.
        QObject::connect(v, &QHeaderView::sortIndicatorChanged, v, [this](int, Qt::SortOrder) {
            // applyAll sets the indicator too and so raises this signal again; the check on quiet
            // stops that recursion.
            if (!quiet) applyAll();
        });
        QObject::connect(v, &QHeaderView::sectionClicked, v, [this](int i) { note(HDN_ITEMCLICKA, i, 0); });
        QObject::connect(v, &QHeaderView::sectionDoubleClicked, v, [this](int i) { note(HDN_ITEMDBLCLICKA, i, 0); });
        QObject::connect(v, &QHeaderView::sectionHandleDoubleClicked, v,
                         [this](int i) { note(HDN_DIVIDERDBLCLICKA, i, 0); });
        QObject::connect(v, &QHeaderView::sectionPressed, v, [this](int i) {
            if (!quiet) trackStart = i;
        });
        QObject::connect(v, &QHeaderView::sectionResized, v, [this](int i, int, int size) { resized(i, size); });
        return v;
    }

    int trackStart = -1;

    bool paintTransparent() const override { return true; }

    // Sends a click notification with the item's width, format and data. The item structure lives
    // on this stack frame, so the receiver may use pitem just during the call. An index out of
    // range leaves the mask at 0, which marks no field as valid.
    void note(UINT code, int i, int button)
    {
        if (quiet) return;
        HDITEMA it{};
        if (i >= 0 && static_cast<size_t>(i) < items.size()) {
            it.mask = HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
            it.cxy = items[static_cast<size_t>(i)].width;
            it.fmt = items[static_cast<size_t>(i)].fmt;
            it.lParam = items[static_cast<size_t>(i)].lParam;
        }
        NMHEADERA nm{};
        nm.iItem = i;
        nm.iButton = button;
        nm.pitem = &it;
        notify(nm.hdr, code);
    }

    // Handles a width change that the view has already made. The stored width is still the old
    // one, so the parent can be asked first: dragging from 50 to 80 sends HDN_ITEMCHANGING with
    // cxy 80, and a nonzero answer puts the section back to 50. Otherwise 80 is stored before the
    // two later notifications, so a parent that queries the item then reads the new width.
    void resized(int i, int size)
    {
        if (quiet || i < 0 || static_cast<size_t>(i) >= items.size()) return;
        HDITEMA it{};
        it.mask = HDI_WIDTH;
        it.cxy = size;
        NMHEADERA nm{};
        nm.iItem = i;
        nm.pitem = &it;
        if (notify(nm.hdr, HDN_ITEMCHANGINGA)) {
            restore(i);
            return;
        }
        items[static_cast<size_t>(i)].width = size;
        notify(nm.hdr, HDN_TRACKA);
        notify(nm.hdr, HDN_ITEMCHANGEDA);
    }

    void restore(int i)
    {
        if (KvHeaderView* v = view()) {
            // Without this, resizeSection would come back through sectionResized into resized()
            // and ask the parent about the undo as well.
            ++quiet;
            v->resizeSection(i, items[static_cast<size_t>(i)].width);
            --quiet;
        }
    }

    // Makes the view match the items after a change: widths first, then the sort arrow. If several
    // items carry a sort flag the last one wins, and within one item HDF_SORTUP beats
    // HDF_SORTDOWN. With none, the arrow is hidden and the indicator section is -1.
    void applyAll()
    {
        KvHeaderView* v = view();
        if (!v) return;
        ++quiet;
        for (size_t i = 0; i < items.size(); ++i) v->resizeSection(static_cast<int>(i), items[i].width);
        int sorted = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].fmt & (HDF_SORTUP | HDF_SORTDOWN)) {
                sorted = static_cast<int>(i);
                // The view draws an ascending order as a down arrow: HDF_SORTDOWN maps to it.
                order = (items[i].fmt & HDF_SORTUP) ? Qt::DescendingOrder : Qt::AscendingOrder;
            }
        v->setSortIndicatorShown(sorted >= 0);
        v->setSortIndicator(sorted, order);
        v->viewport()->update();
        --quiet;
    }

    // Writes just the fields named in the caller's mask. Text goes into the caller's own buffer,
    // bounded by cchTextMax; a null buffer or a capacity of zero or less leaves it unwritten.
    void fill(const HeaderItem& it, HDITEMA& out) const
    {
        UINT m = out.mask;
        if (m & HDI_WIDTH) out.cxy = it.width;
        if ((m & HDI_TEXT) && out.pszText && out.cchTextMax > 0)
            copyText(it.text, out.pszText, static_cast<size_t>(out.cchTextMax));
        if (m & HDI_FORMAT) out.fmt = it.fmt;
        if (m & HDI_LPARAM) out.lParam = it.lParam;
        if (m & HDI_IMAGE) out.iImage = it.image;
        if (m & HDI_ORDER) out.iOrder = it.order;
        if (m & HDI_BITMAP) out.hbm = it.bitmap;
    }

    // Copies just the masked fields, so a set changes part of an item and an insert keeps the
    // HeaderItem defaults for the rest, such as width 50.
    static void apply(HeaderItem& it, const HDITEMA& in)
    {
        UINT m = in.mask;
        if (m & HDI_WIDTH) it.width = in.cxy;
        // LPSTR_TEXTCALLBACKA is a marker value and not a readable address; it must be caught
        // before the string is built. It is stored as empty text, like null.
        if (m & HDI_TEXT) it.text = in.pszText && in.pszText != LPSTR_TEXTCALLBACKA ? in.pszText : "";
        if (m & HDI_FORMAT) it.fmt = in.fmt;
        if (m & HDI_LPARAM) it.lParam = in.lParam;
        if (m & HDI_IMAGE) it.image = in.iImage;
        if (m & HDI_ORDER) it.order = in.iOrder;
        if (m & HDI_BITMAP) it.bitmap = in.hbm;
    }

    // Font height plus 8 pixels, or the view's own size hint if that is larger, so the style's
    // margins still fit.
    int height() const
    {
        QFontMetrics fm(qfontOf(drawFont()));
        int h = fm.height() + 8;
        if (KvHeaderView* v = view()) h = std::max(h, v->sizeHint().height());
        return h;
    }

    // Client rectangle of item i, which the caller must have range-checked. With a view, its
    // positions count, including scrolling and moved sections. Without one, widths are summed in
    // index order: widths 50 and 80 put item 1 at x 50.
    QRect rectOf(int i) const
    {
        KvHeaderView* v = view();
        RECT cr{};
        GetClientRect(hwnd, &cr);
        if (v) return QRect(v->sectionViewportPosition(i), 0, v->sectionSize(i), cr.bottom);
        int x = 0;
        for (int k = 0; k < i; ++k) x += items[static_cast<size_t>(k)].width;
        return QRect(x, 0, items[static_cast<size_t>(i)].width, cr.bottom);
    }

    LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) override
    {
        int i = static_cast<int>(wp);
        switch (msg) {
        case HDM_GETITEMCOUNT: return static_cast<LRESULT>(items.size());
        case HDM_INSERTITEMA: {
            auto* in = reinterpret_cast<const HDITEMA*>(lp);
            if (!in) return -1;
            // An index past the end appends: 99 with three items becomes 3. A negative one inserts
            // at the front.
            int at = std::clamp(i, 0, static_cast<int>(items.size()));
            HeaderItem it;
            apply(it, *in);
            if (!(in->mask & HDI_ORDER)) it.order = at;
            // Qt requires the begin call before the data changes and the end call after it, since
            // columnCount reads the vector's size live.
            if (model) model->beginInsertColumns(QModelIndex(), at, at);
            items.insert(items.begin() + at, it);
            if (model) model->endInsertColumns();
            applyAll();
            return at;
        }
        case HDM_DELETEITEM:
            if (i < 0 || static_cast<size_t>(i) >= items.size()) return FALSE;
            if (model) model->beginRemoveColumns(QModelIndex(), i, i);
            items.erase(items.begin() + i);
            if (model) model->endRemoveColumns();
            applyAll();
            return TRUE;
        case HDM_GETITEMA: {
            auto* out = reinterpret_cast<HDITEMA*>(lp);
            if (!out || i < 0 || static_cast<size_t>(i) >= items.size()) return FALSE;
            fill(items[static_cast<size_t>(i)], *out);
            return TRUE;
        }
        case HDM_SETITEMA: {
            auto* in = reinterpret_cast<const HDITEMA*>(lp);
            if (!in || i < 0 || static_cast<size_t>(i) >= items.size()) return FALSE;
            apply(items[static_cast<size_t>(i)], *in);
            if (model) emit model->headerDataChanged(Qt::Horizontal, i, i);
            // Runs under quiet, so a width set by message raises no HDN_ notification from
            // resized().
            applyAll();
            return TRUE;
        }
        case HDM_LAYOUT: {
            auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
            if (!layout || !layout->prc || !layout->pwpos) return FALSE;
            RECT* r = layout->prc;
            // A hidden header still answers, with height 0, so the holder's remaining area is not
            // reduced.
            int h = (style() & HDS_HIDDEN) ? 0 : height();
            *layout->pwpos =
                WINDOWPOS{hwnd, nullptr, r->left, r->top, r->right - r->left, h, SWP_NOZORDER | SWP_NOACTIVATE};
            // Must follow the assignment above, which uses the old top. With top 0 and height 24,
            // the header is placed at 0 and the area left for the holder starts at 24.
            r->top += h;
            return TRUE;
        }
        case HDM_GETITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lp);
            if (!rc || i < 0 || static_cast<size_t>(i) >= items.size()) return FALSE;
            // QRect's right() and bottom() are the last pixels inside, while RECT's edges lie just
            // outside, hence the + 1. Left 50 and width 80 give right() 129 and a RECT right of
            // 130.
            QRect r = rectOf(i);
            *rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
            return TRUE;
        }
        case HDM_HITTEST: {
            auto* ht = reinterpret_cast<HDHITTESTINFO*>(lp);
            if (!ht) return -1;
            RECT cr{};
            GetClientRect(hwnd, &cr);
            ht->iItem = -1;
            ht->flags = 0;
            if (ht->pt.y < 0) ht->flags |= HHT_ABOVE;
            if (ht->pt.y >= cr.bottom) ht->flags |= HHT_BELOW;
            if (ht->pt.x < 0) ht->flags |= HHT_TOLEFT;
            if (ht->pt.x >= cr.right) ht->flags |= HHT_TORIGHT;
            // Outside the client area, flags may combine, such as above and to the left, and no
            // item is looked up.
            if (ht->flags) return -1;
            for (size_t k = 0; k < items.size(); ++k) {
                QRect r = rectOf(static_cast<int>(k));
                // A section of width 0 has right() one less than left(), so no point can match it.
                if (ht->pt.x >= r.left() && ht->pt.x <= r.right()) {
                    ht->iItem = static_cast<int>(k);
                    // The last four pixels count as the divider: a section at 0 with width 50 has
                    // right() 49, so x 46 to 49 hit it.
                    ht->flags = (ht->pt.x >= r.right() - 3) ? HHT_ONDIVIDER : HHT_ONHEADER;
                    return ht->iItem;
                }
            }
            ht->flags = HHT_NOWHERE;
            return -1;
        }
        case HDM_SETIMAGELIST: {
            HIMAGELIST old = images;
            images = reinterpret_cast<HIMAGELIST>(lp);
            if (widget()) widget()->update();
            return reinterpret_cast<LRESULT>(old);
        }
        case HDM_GETIMAGELIST: return reinterpret_cast<LRESULT>(images);
        case HDM_ORDERTOINDEX:
            for (size_t k = 0; k < items.size(); ++k)
                if (items[k].order == i) return static_cast<LRESULT>(k);
            return i;
        case HDM_GETORDERARRAY: {
            auto* out = reinterpret_cast<int*>(lp);
            if (!out || static_cast<size_t>(i) < items.size()) return FALSE;
            // Starting from the identity gives each slot a valid index, even a position that no
            // item's order names.
            for (size_t k = 0; k < items.size(); ++k) out[k] = static_cast<int>(k);
            for (size_t k = 0; k < items.size(); ++k)
                if (items[k].order >= 0 && static_cast<size_t>(items[k].order) < items.size())
                    out[items[k].order] = static_cast<int>(k);
            return TRUE;
        }
        case HDM_SETORDERARRAY: {
            auto* in = reinterpret_cast<const int*>(lp);
            if (!in || static_cast<size_t>(i) != items.size()) return FALSE;
            // in[k] is the index of the item at position k. For {2, 0, 1}, item 2 gets order 0,
            // item 0 gets 1 and item 1 gets 2. Indices out of range are skipped.
            for (size_t k = 0; k < items.size(); ++k)
                if (in[k] >= 0 && static_cast<size_t>(in[k]) < items.size())
                    items[static_cast<size_t>(in[k])].order = static_cast<int>(k);
            if (widget()) widget()->update();
            return TRUE;
        }
        default: return handleDefault(msg, wp, lp);
        }
    }
};

int HeaderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(control->items.size());
}

QVariant HeaderModel::headerData(int section, Qt::Orientation, int role) const
{
    if (section < 0 || static_cast<size_t>(section) >= control->items.size()) return {};
    const HeaderItem& it = control->items[static_cast<size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        // Text shows if HDF_STRING is set, or if neither picture flag is: a format of just
        // HDF_IMAGE hides it, a format with none of the three shows it.
        return (it.fmt & HDF_STRING) || !(it.fmt & (HDF_BITMAP | HDF_IMAGE)) ? qstr(it.text) : QString();
    case Qt::TextAlignmentRole: {
        int j = it.fmt & HDF_JUSTIFYMASK;
        return static_cast<int>(Qt::AlignVCenter | (j == HDF_RIGHT    ? Qt::AlignRight
                                                    : j == HDF_CENTER ? Qt::AlignHCenter
                                                                      : Qt::AlignLeft));
    }
    case Qt::DecorationRole:
        // The image list comes first; if it yields no picture, the item's bitmap is tried next.
        if ((it.fmt & HDF_IMAGE) && control->images) {
            QImage img = imageListImage(control->images, it.image);
            if (!img.isNull()) return QIcon(QPixmap::fromImage(img));
        }
        if ((it.fmt & HDF_BITMAP) && it.bitmap) {
            QImage img = imageOfBitmap(it.bitmap);
            if (!img.isNull()) return QIcon(QPixmap::fromImage(img));
        }
        return {};
    default: return {};
    }
}

// Items without HDF_OWNERDRAW, and indices out of range, go to the stock painting. For the others,
// the owner draws into an image, which is then copied onto the section.
void KvHeaderView::paintSection(QPainter* p, const QRect& rect, int logical) const
{
    if (logical < 0 || static_cast<size_t>(logical) >= control->items.size() ||
        !(control->items[static_cast<size_t>(logical)].fmt & HDF_OWNERDRAW)) {
        QHeaderView::paintSection(p, rect, logical);
        return;
    }
    // The section's frame is the style's; its face is the owner's.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = rect;
    opt.section = logical;
    opt.text.clear();
    style()->drawControl(QStyle::CE_HeaderSection, &opt, p, this);
    QImage img(rect.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(sysColor(COLOR_3DFACE));
    QPainter ip(&img);
    style()->drawControl(QStyle::CE_HeaderSection, &opt, &ip, this);
    // The painter must let go of the image before the owner draws into it.
    ip.end();
    RECT rc{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    UINT state = 0;
    control->ownerDraw(ODT_HEADER, static_cast<UINT>(logical), ODA_DRAWENTIRE, state, rc,
                       static_cast<ULONG_PTR>(control->items[static_cast<size_t>(logical)].lParam), img);
    p->drawImage(rect.topLeft(), img);
}

} // namespace

LRESULT CALLBACK headerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<HeaderControl>(h, msg, wp, lp);
}

} // namespace kvuser
