// The Select Window dialog of the multiple-document frame's "More Windows...":
// every child in the order of the Window list, the active one selected; OK or a
// double click activates the chosen one.
#include "code_dialog_template.h"
#include "mdi_client.h"

#include "mfc/mdi.h"
#include "mfc/testing.h"
#include "win/controls.h"

#include <string>

namespace {

// Runs the dialog modally and hands the chosen window back through a Selection on
// mdiSelectWindow's stack. selectProc builds the controls, fills the list and records the choice;
// row i stands for the child with id AFX_IDM_FIRST_MDICHILD + i both when listed and when read
// back, so the two must stay in step. A driver set with kvSetSelectWindowDriver works the dialog
// from inside its message loop.
KvSelectWindowDriver& selectDriver()
{
    static KvSelectWindowDriver d;
    return d;
}

// Posted once the dialog is up, so that a test driver runs inside its loop.
constexpr UINT kSelectDriveMessage = WM_APP + 0x3F2;
constexpr int kList = 100;

struct Selection {
    HWND client = nullptr;
    HWND chosen = nullptr;
    // Tells the driver case that EndDialog has already been called, so that the result is not
    // overwritten by a cancel.
    bool ended = false;
};

HWND listedChild(HWND client, int i)
{
    return ::GetDlgItem(client, AFX_IDM_FIRST_MDICHILD + i);
}

INT_PTR CALLBACK selectProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_INITDIALOG stores the pointer, so the earlier messages must not use it.
    auto* sel = reinterpret_cast<Selection*>(::GetWindowLongPtrA(h, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        sel = reinterpret_cast<Selection*>(lp);
        ::SetWindowLongPtrA(h, DWLP_USER, lp);
        ::SetWindowTextA(h, "Select Window");
        // Centred over the frame.
        RECT owner{};
        ::GetWindowRect(::GetWindow(h, GW_OWNER), &owner);
        ::MoveWindow(h, (owner.left + owner.right - 320) / 2, (owner.top + owner.bottom - 224) / 2, 320, 224, FALSE);
        auto make = [h](const char* cls, const char* text, DWORD style, int x, int y, int w, int hh, int id) {
            return kvfx::addDialogChild(h, cls, text, style, x, y, w, hh, id);
        };
        // LBS_NOTIFY is needed for the double click to arrive. The list is unsorted, which keeps
        // row numbers equal to child numbers.
        HWND list = make("ListBox", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 8, 8, 200, 200, kList);
        make("Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 216, 8, 88, 26, IDOK);
        make("Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 216, 40, 88, 26, IDCANCEL);
        HWND active = reinterpret_cast<HWND>(::SendMessageA(sel->client, WM_MDIGETACTIVE, 0, 0));
        for (int i = 0; HWND c = listedChild(sel->client, i); ++i) {
            char title[256] = {};
            ::GetWindowTextA(c, title, sizeof title);
            ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title));
            if (c == active) ::SendMessageA(list, LB_SETCURSEL, WPARAM(i), 0);
        }
        if (selectDriver()) ::PostMessageA(h, kSelectDriveMessage, 0, 0);
        ::SetFocus(list);
        // FALSE keeps the focus just set; TRUE would let the dialog manager choose the control.
        return FALSE;
    }
    case WM_COMMAND: {
        UINT id = LOWORD(wp);
        if (id == IDOK || (id == kList && HIWORD(wp) == LBN_DBLCLK)) {
            auto i = int(::SendMessageA(::GetDlgItem(h, kList), LB_GETCURSEL, 0, 0));
            // With no row selected LB_GETCURSEL is negative, so OK returns null just as Cancel
            // does.
            sel->chosen = i >= 0 ? listedChild(sel->client, i) : nullptr;
            sel->ended = true;
            ::EndDialog(h, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            sel->ended = true;
            ::EndDialog(h, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    case kSelectDriveMessage:
        if (selectDriver()) {
            // Runs inside the dialog's loop; whatever it leaves open is cancelled.
            KvSelectWindowDriver d = selectDriver();
            d(h);
            if (!sel->ended && ::IsWindow(h)) ::EndDialog(h, IDCANCEL);
        }
        return TRUE;
    default: return FALSE;
    }
}

} // namespace

void kvSetSelectWindowDriver(KvSelectWindowDriver d)
{
    selectDriver() = std::move(d);
}

namespace kvfx {

HWND mdiSelectWindow(HWND owner, HWND client)
{
    kvfx::CodeDialogTemplate t{};
    t.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    // A provisional size: WM_INITDIALOG makes it 320 by 224 pixels, centred on the owner. Over an
    // owner at 0,0 to 800,600 it lands at 240,188.
    t.head.cx = 200;
    t.head.cy = 150;
    Selection sel;
    sel.client = client;
    INT_PTR r =
        ::DialogBoxIndirectParamA(AfxGetInstanceHandle(), &t.head, owner, selectProc, reinterpret_cast<LPARAM>(&sel));
    return r == IDOK ? sel.chosen : nullptr;
}

} // namespace kvfx
