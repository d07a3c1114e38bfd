// The fixture of the tree and list view tests: a dialog whose procedure
// records the views' notifications, refuses the codes a test names and
// answers the display-info requests; and the helpers the tests share.
#pragma once

#include "control_util.h"

#include <QAbstractItemView>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

// Sets up a dialog for tree and list view tests and records what the views tell it. Notifications
// pass through the hook from SetUp, which answers text requests from dispText, copies tree and
// list notes into their vectors, and only then refuses the codes listed in refuse. A test fills
// dlg itself, giving its views the ids kTree and kList by which the hook sorts their notes, and
// calls reset between steps. The free functions wrap the messages that insert items and columns or
// fetch rectangles, and hold no state.
inline constexpr int kTree = 100;
inline constexpr int kList = 101;

// The room includes the final zero, so it must be at least 1; longer texts are cut. "from
// callback" with room for 5 gives "from".
inline void copyOut(const std::string& s, char* out, int cap)
{
    size_t n = std::min(s.size(), static_cast<size_t>(cap - 1));
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

// The common notifications (NM_CLICK, NM_SETFOCUS, ...) carry an NMHDR and
// nothing more.
inline bool headerOnly(UINT code)
{
    // Codes are unsigned and count down from zero, so NM_KILLFOCUS, which is 0 - 8, is the
    // smallest of this group. Tree view codes start hundreds lower and fail the test.
    return code >= NM_KILLFOCUS; // NM_FIRST - 1 down to NM_FIRST - 8
}

struct TreeListTest : ::testing::Test {
    HWND dlg = nullptr;
    // Notification codes the dialog refuses (answers TRUE) and, for the
    // display-info requests, the text it hands out.
    std::vector<UINT> refuse;
    std::string dispText = "from callback";
    // Copies of the structures as they arrived. Text pointers inside them still point to the
    // sender's memory and should not be read later.
    std::vector<NMTREEVIEWA> treeNotes;
    std::vector<NMLISTVIEW> listNotes;
    void SetUp() override
    {
        notes().clear();
        dialogHook() = [this](HWND h, UINT msg, WPARAM, LPARAM lp) -> INT_PTR {
            if (msg != WM_NOTIFY) return FALSE;
            auto* nm = reinterpret_cast<NMHDR*>(lp);
            if (nm->code == TVN_GETDISPINFOA) {
                auto* di = reinterpret_cast<NMTVDISPINFOA*>(lp);
                if ((di->item.mask & TVIF_TEXT) && di->item.cchTextMax > 0)
                    copyOut(dispText, di->item.pszText, di->item.cchTextMax);
                // Returns before the recording and the refusal below, so listing this code in
                // refuse has no effect.
                return TRUE;
            }
            if (nm->code == LVN_GETDISPINFOA) {
                auto* di = reinterpret_cast<NMLVDISPINFOA*>(lp);
                if ((di->item.mask & LVIF_TEXT) && di->item.cchTextMax > 0)
                    copyOut(dispText, di->item.pszText, di->item.cchTextMax);
                return TRUE;
            }
            // The excluded codes carry other structures than NMTREEVIEWA, so copying them as one
            // would read the wrong fields. They can still be refused below.
            if (nm->idFrom == kTree && nm->code != NM_CUSTOMDRAW && nm->code != TVN_KEYDOWN &&
                nm->code != TVN_BEGINLABELEDITA && nm->code != TVN_ENDLABELEDITA) {
                // Clicks, focus and the return key come with the header alone.
                NMTREEVIEWA note{};
                // Copying a full NMTREEVIEWA from a bare header would read past its end; the
                // remaining fields of the note stay zero instead.
                if (headerOnly(nm->code))
                    note.hdr = *nm;
                else
                    note = *reinterpret_cast<NMTREEVIEWA*>(lp);
                treeNotes.push_back(note);
            }
            if (nm->idFrom == kList && (nm->code == LVN_ITEMCHANGING || nm->code == LVN_ITEMCHANGED))
                listNotes.push_back(*reinterpret_cast<NMLISTVIEW*>(lp));
            // Comes after the recording, so refused notifications are found in the vectors too.
            if (std::find(refuse.begin(), refuse.end(), nm->code) != refuse.end()) {
                // A dialog procedure's TRUE only says the message was handled; the answer the
                // control receives is the value stored here.
                SetWindowLongPtrA(h, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        };
    }
    void TearDown() override
    {
        // The hook stays until the window is gone and the queue is empty, since destroying the
        // views may still send notifications.
        if (dlg) DestroyWindow(dlg);
        drain();
        dialogHook() = nullptr;
    }
    HWND item(int id) { return GetDlgItem(dlg, id); }
    void reset()
    {
        // Drained first, so that notes from earlier steps arrive before the clearing and not after
        // it. The refuse list and dispText are kept.
        drain();
        notes().clear();
        treeNotes.clear();
        listNotes.clear();
    }
    // Notifications of a control without the drawing and focus traffic.
    std::vector<UINT> codes(int id)
    {
        std::vector<UINT> r;
        for (UINT c : codesOf(id, WM_NOTIFY))
            if (c != NM_CUSTOMDRAW && c != NM_SETFOCUS && c != NM_KILLFOCUS && c != TVN_GETDISPINFOA &&
                c != LVN_GETDISPINFOA)
                r.push_back(c);
        return r;
    }
    // A click through Qt at a point of the control's client area.
    void clickAt(HWND ctl, POINT p, bool twice = false)
    {
        auto* v = qtOf<QAbstractItemView>(ctl);
        ASSERT_TRUE(v);
        // The viewport is a child inside the view and takes the mouse events, so the point is
        // moved from the window's coordinates to its own.
        QPoint at = v->viewport()->mapFrom(kvWidgetOfWindow(ctl), QPoint(p.x, p.y));
        qtClick(v->viewport(), at);
        if (twice) {
            // Follows Qt's order for a double click: press and release from qtClick, then the
            // double-click event in place of a second press, then the release.
            qtMouse(v->viewport(), QEvent::MouseButtonDblClick, at);
            drain();
            qtMouse(v->viewport(), QEvent::MouseButtonRelease, at);
            drain();
        }
    }
};

inline constexpr DWORD kTreeStyle = WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                    TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS;
inline constexpr DWORD kListStyle =
    WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_EDITLABELS;

inline HTREEITEM insertTree(HWND tv, HTREEITEM parent, const char* text, HTREEITEM after = TVI_LAST, LPARAM data = 0)
{
    TVINSERTSTRUCTA is{};
    is.hParent = parent;
    is.hInsertAfter = after;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    is.item.pszText = const_cast<char*>(text);
    is.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessageA(tv, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&is)));
}

inline RECT labelRect(HWND tv, HTREEITEM it)
{
    RECT rc{};
    *reinterpret_cast<HTREEITEM*>(&rc) = it;
    // The message reads the item's handle from the start of the same rectangle it then fills. TRUE
    // asks for the label alone instead of the whole row.
    SendMessageA(tv, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc));
    return rc;
}

inline POINT centre(const RECT& rc)
{
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

inline int CALLBACK byDataDescending(LPARAM a, LPARAM b, LPARAM)
{
    // Positive when b is larger, which puts b first: for 1 and 3 the result is 2, so 3 comes
    // before 1. The difference has to fit an int.
    return static_cast<int>(b - a);
}

inline void addColumn(HWND lv, int at, const char* text, int width)
{
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.pszText = const_cast<char*>(text);
    c.cx = width;
    // The column shows the subitem with its own number, so column 1 shows the second text of
    // addItem.
    c.iSubItem = at;
    SendMessageA(lv, LVM_INSERTCOLUMNA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&c));
}

inline int addItem(HWND lv, const char* text, LPARAM data, const char* second = nullptr)
{
    LVITEMA it{};
    it.mask = LVIF_TEXT | LVIF_PARAM;
    // A position past the end makes the view append the item; the real index is the message's
    // result.
    it.iItem = 1000;
    it.pszText = const_cast<char*>(text);
    it.lParam = data;
    int at = static_cast<int>(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
    if (second) {
        LVITEMA sub{};
        // Subitem 1 is the second column, which has to be added beforehand for the text to be
        // seen.
        sub.iSubItem = 1;
        sub.pszText = const_cast<char*>(second);
        SendMessageA(lv, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
    return at;
}

inline RECT rowRect(HWND lv, int row, int part = LVIR_LABEL)
{
    RECT rc{};
    // The message takes the wanted part of the row from the left field before it overwrites the
    // rectangle.
    rc.left = part;
    SendMessageA(lv, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
    return rc;
}

} // namespace kvtest
