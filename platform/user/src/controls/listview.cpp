// List view (SysListView32) in report, list and icon views: items with
// subitem texts, images, states and data (callbacks through
// LVN_GETDISPINFO), columns kept in a header child window (id 0), sorting,
// selection and focus with LVN_ITEMCHANGING / LVN_ITEMCHANGED, hit tests,
// item rectangles, searches, label editing in an EDIT window, drag
// notifications and drag images. A QTreeView (report) or QListView (list,
// icons) shows the items; clicks and keys are the control's own.

#include "listview_control.h"
#include "control_procs.h"
#include "image_lists.h"

#include "../gdi_bridge.h"

#include <QAbstractItemView>

#include <algorithm>

namespace kvuser {

// Sorts the messages of a list view by subject and passes them to their handlers, dealing here
// with the header window, colours, image lists and the control's end. Column widths are held both
// by the header and in the columns array; headerNotify carries changes from the header into the
// array. The header's notifications and owner-draw requests reach this window as their parent and
// are passed on to the list's own parent. When the control goes, the owner is told of the
// remaining items and the view is cut off from its model.
ListViewControl::~ListViewControl()
{
    // The items are reported from the last to the first. The lParam goes along so that the owner
    // can release what it attached to an item.
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
        NMLISTVIEW nm{};
        nm.iItem = i;
        nm.lParam = items[static_cast<size_t>(i)].lParam;
        notify(nm.hdr, LVN_DELETEITEM);
    }
    // The view outlives this part of the control (the window's widget goes
    // in the base's destructor) and may still ask its model while it goes.
    if (model)
        if (auto* view = qobject_cast<QAbstractItemView*>(model->parent())) view->setModel(nullptr);
    model = nullptr;
}

void ListViewControl::onFocus(bool gained)
{
    notifyCode(gained ? NM_SETFOCUS : NM_KILLFOCUS);
    if (view()) view()->viewport()->update();
}

LRESULT ListViewControl::createHeader()
{
    // HDS_BUTTONS makes the header's items act as buttons, which LVS_NOSORTHEADER turns off. There
    // is no WS_VISIBLE, so the window starts hidden, with a nominal size of 10 by 10.
    DWORD hs = WS_CHILD | HDS_HORZ | ((style() & LVS_NOSORTHEADER) ? 0u : HDS_BUTTONS);
    header = CreateWindowExA(0, WC_HEADERA, "", hs, 0, 0, 10, 10, hwnd, nullptr,
                             reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd, GWLP_HINSTANCE)), nullptr);
    layoutHeader();
    return 0;
}

LRESULT ListViewControl::setFont(UINT msg, WPARAM wp, LPARAM lp)
{
    // The list's own font is dealt with first, then the header's, and the layout comes last so
    // that it runs with both in place.
    LRESULT r = handleDefault(msg, wp, lp);
    if (header) SendMessageA(header, WM_SETFONT, wp, lp);
    layoutHeader();
    return r;
}

LRESULT ListViewControl::headerNotify(UINT msg, WPARAM wp, LPARAM lp)
{
    auto* nm = reinterpret_cast<NMHDR*>(lp);
    // A null lp and notifications from windows other than the header, such as other children, get
    // the default handling.
    if (!nm || nm->hwndFrom != header) return handleDefault(msg, wp, lp);
    auto* hn = reinterpret_cast<NMHEADERA*>(lp);
    // A click on a header item becomes LVN_COLUMNCLICK, with the column in iSubItem and -1 as the
    // item since no row is meant. The owner gets it before the header's own notification.
    if (nm->code == HDN_ITEMCLICKA) {
        NMLISTVIEW lv{};
        lv.iItem = -1;
        lv.iSubItem = hn->iItem;
        notify(lv.hdr, LVN_COLUMNCLICK);
    } else if ((nm->code == HDN_ITEMCHANGEDA || nm->code == HDN_TRACKA) && hn->pitem && (hn->pitem->mask & HDI_WIDTH) &&
               hn->iItem >= 0 && static_cast<size_t>(hn->iItem) < columns.size()) {
        // cxy holds a width only when the mask has HDI_WIDTH, and the index is checked because the
        // array need not have that column. Tracking item 1 to 120 sets columns[1].width to 120
        // while the drag is still going on.
        columns[static_cast<size_t>(hn->iItem)].width = hn->pitem->cxy;
        syncColumns();
    }
    // The owner hears of its list's header too.
    HWND p = parent();
    // The owner's answer goes back to the header, which lets it refuse an action such as the start
    // of a column drag.
    return p ? SendMessageA(p, WM_NOTIFY, wp, lp) : 0;
}

LRESULT ListViewControl::appearanceMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    int i = static_cast<int>(wp);
    switch (msg) {
    case LVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(i == LVSIL_NORMAL ? normal : i == LVSIL_SMALL ? small : stateList);
    case LVM_SETIMAGELIST: {
        // A number other than LVSIL_NORMAL or LVSIL_SMALL means the state images, as in the getter
        // above. The former list is handed back to the caller and not destroyed here.
        HIMAGELIST& slot = i == LVSIL_NORMAL ? normal : i == LVSIL_SMALL ? small : stateList;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lp);
        applyIcons();
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = exStyleLv;
        // A mask of 0 means all bits, so lp then replaces the whole style. Otherwise only masked
        // bits change: 0x21 with mask 0x20 and lp 0 becomes 0x01.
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
            // CLR_NONE stands for no colour of its own: the palette entry is left alone, and the
            // getters for background and text answer with the system colour.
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
        // The text is measured in the font of the widget if there is one, else in the control's
        // drawing font, so a list without a widget can answer too. A null text has width 0.
        QFontMetrics fm(widget() ? widget()->font() : qfontOf(drawFont()));
        return lp ? fm.horizontalAdvance(QString::fromUtf8(reinterpret_cast<const char*>(lp))) : 0;
    }
    case LVM_GETCALLBACKMASK: return static_cast<LRESULT>(callbackMask);
    case LVM_SETCALLBACKMASK: callbackMask = static_cast<UINT>(wp); return TRUE;
    case LVM_GETITEMSPACING: {
        // A nonzero wp asks for small icons. Images count as at least 16 each way before the
        // margins: 32 by 32 gives 36 by 52, while 8 by 8 gives 20 by 36.
        QSize s = imageListSize(wp ? small : normal);
        return MAKELONG(std::max(s.width(), 16) + 4, std::max(s.height(), 16) + 20);
    }
    default: return 0;
    }
}

LRESULT ListViewControl::handle(UINT msg, WPARAM wp, LPARAM lp)
{
    // Many messages carry an item index in wp; as an int, a caller's -1 stays -1, which
    // LVM_GETNEXTITEM needs for a search from the beginning.
    int i = static_cast<int>(wp);
    switch (msg) {
    case WM_CREATE: return createHeader();
    case WM_SIZE: layoutHeader(); return 0;
    case WM_SETFONT: return setFont(msg, wp, lp);
    case WM_NOTIFY: return headerNotify(msg, wp, lp);
    case WM_DRAWITEM:
    // These come from child windows, such as a header with owner-drawn items, which ask their
    // parent. The list passes them on to its own parent and returns that answer.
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
    // lp is the mask of the state bits asked for; an index out of range has none of them.
    case LVM_GETITEMSTATE: return valid(i) ? static_cast<LRESULT>(stateOf(i) & static_cast<UINT>(lp)) : 0;
    // This only makes room ahead of insertions; the number of items stays the same.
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
        // The order of the columns is asked of and set in the header alone. The count in wp and
        // the array in lp mean the same in both messages, so they pass through unchanged.
        return header ? SendMessageA(header, msg == LVM_SETCOLUMNORDERARRAY ? HDM_SETORDERARRAY : HDM_GETORDERARRAY, wp,
                                     lp)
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
        // Capture is released only when this window has it, so that another window's is not taken
        // away. Setting pressed back to -1 then drops the press that was under way.
        if (GetCapture() == hwnd) ReleaseCapture();
        pressed = -1;
        return 0;
    default: return handleDefault(msg, wp, lp);
    }
}

LRESULT CALLBACK listViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<ListViewControl>(h, msg, wp, lp);
}

} // namespace kvuser
