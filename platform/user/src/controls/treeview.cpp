// Tree view (SysTreeView32): items with texts, images, states and data
// (callbacks through TVN_GETDISPINFO), insertion at the first, last or sorted
// place, expansion with TVN_ITEMEXPANDING / TVN_ITEMEXPANDED, the caret
// selection with TVN_SELCHANGING / TVN_SELCHANGED, drop highlights, hit
// tests, item rectangles, sorting, label editing in an EDIT window, drag
// notifications and drag images. A QTreeView shows the items, scrolled
// sideways to labels past the right edge; clicks and keys are the control's
// own, so its notifications can refuse them.

#include "treeview_control.h"
#include "control_procs.h"
#include "image_lists.h"
#include "label_edit.h"

#include "../gdi_bridge.h"

#include <QApplication>

#include <algorithm>

namespace kvuser {

// Receives the tree's window messages and either passes them to the TreeControl method for that
// group or settles them here, as with image lists, colours, indent and count. The settings live in
// the control's fields, which answer the queries; the Qt view is updated from them when there is
// one. Item handles are KvTreeItem pointers, and items holds the live ones together with the
// hidden root. A focus change first notifies the parent, then repaints the rows.
void TreeControl::onFocus(bool gained)
{
    notifyCode(gained ? NM_SETFOCUS : NM_KILLFOCUS);
    // The rows are painted on the viewport, a widget of its own, so updating the view alone would
    // not redraw them.
    if (QTreeView* v = view()) v->viewport()->update();
}

// Returns the list that was set before and does not destroy it, so it stays with the caller.
LRESULT TreeControl::setImageList(WPARAM wp, LPARAM lp)
{
    HIMAGELIST& slot = wp == TVSIL_STATE ? stateImages : normal;
    HIMAGELIST old = slot;
    slot = reinterpret_cast<HIMAGELIST>(lp);
    if (QTreeView* v = view()) {
        // The icon size follows the normal list, even when the state list is the one replaced. An
        // invalid size lets Qt fall back to the style's own.
        QSize s = imageListSize(normal);
        v->setIconSize(s.isValid() ? s : QSize());
        // setIconSize() does nothing when the size is unchanged, so the view is told separately to
        // lay out its rows again.
        model->layoutChanged();
    }
    return reinterpret_cast<LRESULT>(old);
}

LRESULT TreeControl::colorMessage(UINT msg, LPARAM lp)
{
    switch (msg) {
    case TVM_SETBKCOLOR: {
        COLORREF old = bk;
        bk = static_cast<COLORREF>(lp);
        if (QTreeView* v = view()) {
            // Starts from the view's current palette, so that a text colour set earlier survives a
            // new background.
            QPalette pal = v->palette();
            // CLR_NONE means the control has no colour of its own and goes back to the
            // application's.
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

LRESULT TreeControl::handle(UINT msg, WPARAM wp, LPARAM lp)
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
    // The constructor puts the root into items, so an empty tree has size 1 and reports 0.
    case TVM_GETCOUNT: return static_cast<LRESULT>(items.size() - 1);
    case TVM_GETINDENT: return indent;
    case TVM_SETINDENT:
        // At least 4 pixels, so a request for 0 is stored and reported back as 4.
        indent = std::max<int>(static_cast<int>(wp), 4);
        // dynamic_cast because TreeWidget has no Q_OBJECT of its own for qobject_cast to find. The
        // indent shifts the labels, so the column has to be fitted again.
        if (auto* v = dynamic_cast<TreeWidget*>(widget())) {
            v->setIndentation(indent);
            v->refit();
        }
        return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wp == TVSIL_STATE ? stateImages : normal);
    case TVM_SETIMAGELIST: return setImageList(wp, lp);
    case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(nextItem(reinterpret_cast<HTREEITEM>(lp), static_cast<UINT>(wp)));
    case TVM_SELECTITEM: return selectItem(wp, lp);
    case TVM_EDITLABELA: return reinterpret_cast<LRESULT>(beginEdit(reinterpret_cast<HTREEITEM>(lp)));
    case TVM_GETEDITCONTROL: return reinterpret_cast<LRESULT>(editor);
    case TVM_ENDEDITLABELNOW:
        // A nonzero wParam cancels the edit, zero keeps the new text. TRUE is returned even when
        // no label is being edited.
        if (editor) endLabelEdit(editor, wp != 0);
        return TRUE;
    case TVM_CREATEDRAGIMAGE: return reinterpret_cast<LRESULT>(dragImage(reinterpret_cast<HTREEITEM>(lp)));
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: return sortMessage(msg, wp, lp);
    case TVM_ENSUREVISIBLE: {
        auto* it = reinterpret_cast<HTREEITEM>(lp);
        // Looks the pointer up among the live items without dereferencing it, so a deleted item's
        // handle, null or the root gives FALSE.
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
    // Keys do not go on to handleDefault(): key() decides what they do and supplies the result.
    case WM_KEYDOWN: discard(msg, wp, lp); return key(wp);
    case WM_KEYUP: discard(msg, wp, lp); return 0;
    case WM_CANCELMODE:
        // Checked first because ReleaseCapture() would also take the capture from another window
        // of the same thread.
        if (GetCapture() == hwnd) ReleaseCapture();
        // Forgets the press, so that later mouse moves cannot turn it into a drag.
        pressed = nullptr;
        return 0;
    default: return handleDefault(msg, wp, lp);
    }
}

LRESULT CALLBACK treeViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return controlProc<TreeControl>(h, msg, wp, lp);
}

} // namespace kvuser
