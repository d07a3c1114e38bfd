// A list view's columns, kept with the header window that shows their titles.

#include "listview_control.h"
#include "image_lists.h"
#include "defproc.h"

#include "../gdi_bridge.h"

#include <algorithm>

namespace kvuser {

// Answers the list view's column messages while keeping the columns vector, the Qt model and the
// header window in step. An insert or delete wraps the vector change in the model's begin and end
// calls, sends the matching message to the header and ends with syncColumns. Changes to text or
// width are stored in the LvColumn first and pushed to the header from there. The header and the
// model may each be null, and the column data is still kept.
LRESULT ListViewControl::columnMessage(UINT msg, WPARAM wp, LPARAM lp)
{
    int i = static_cast<int>(wp);
    switch (msg) {
    case LVM_INSERTCOLUMNA: {
        auto* c = reinterpret_cast<const LVCOLUMNA*>(lp);
        if (!c) return -1;
        // An index out of range is clamped, not refused: with 3 columns, 10 becomes 3 and appends,
        // and -1 becomes 0. The clamped position is also the return value.
        int at = std::clamp(i, 0, static_cast<int>(columns.size()));
        LvColumn col;
        if (c->mask & LVCF_FMT) col.fmt = c->fmt;
        if (c->mask & LVCF_WIDTH) col.width = c->cx;
        if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
        // Without LVCF_SUBITEM the column is tied to the subitem number equal to its insert
        // position.
        col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : at;
        // Qt needs this call before the vector changes and the end call after it. The first and
        // last positions are inclusive, so at, at means one column.
        if (model) model->beginInsertColumns(QModelIndex(), at, at);
        columns.insert(columns.begin() + at, col);
        // Subitem texts stay with their subitem numbers, as Win32 keeps them.
        if (model) model->endInsertColumns();
        if (header) {
            HDITEMA hi{};
            hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
            hi.cxy = col.width;
            // The cast is needed because pszText is not const. The text belongs to the local col,
            // so the pointer holds only until this function returns.
            hi.pszText = const_cast<char*>(col.text.c_str());
            int j = col.fmt & LVCFMT_JUSTIFYMASK;
            // Only the justification bits are carried over. Whatever is neither right nor centre
            // becomes left.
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
        // The size test also keeps a negative cchTextMax from turning into a huge size_t in the
        // cast below.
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
            // Text and width are both sent whatever the caller's mask was. A value the caller left
            // out goes as stored, so it does not change.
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
        // Outside report view the index is ignored and the first column's width is the answer.
        if (!report()) return columns.empty() ? 0 : columns[0].width;
        if (i < 0 || static_cast<size_t>(i) >= columns.size()) return 0;
        return columns[static_cast<size_t>(i)].width;
    case LVM_SETCOLUMNWIDTH: {
        if (i < 0 || static_cast<size_t>(i) >= columns.size()) return FALSE;
        // The width is the low word, sign-extended through short, so 0xFFFF arrives as -1 and
        // matches LVSCW_AUTOSIZE.
        int w = static_cast<int>(static_cast<short>(LOWORD(lp)));
        if (w == LVSCW_AUTOSIZE || w == LVSCW_AUTOSIZE_USEHEADER) {
            QFontMetrics fm(widget() ? widget()->font() : qfontOf(drawFont()));
            // The title only counts for LVSCW_AUTOSIZE_USEHEADER. A title 40 pixels wide starts
            // best at 52, and a cell text of 70 then raises it to 82.
            int best = w == LVSCW_AUTOSIZE_USEHEADER
                           ? fm.horizontalAdvance(qstr(columns[static_cast<size_t>(i)].text)) + 12
                           : 0;
            for (int r = 0; r < count(); ++r) best = std::max(best, fm.horizontalAdvance(qstr(textOf(r, i))) + 12);
            // Column 0 also shows the item's small image, so that width comes on top of the widest
            // text.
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

} // namespace kvuser
