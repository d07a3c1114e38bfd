// The templates' combo boxes of line types and arrows are plain lists; the
// controls that draw their items need owner-drawn ones. The template's box
// gives way to one of the same id, place and tab position.
#pragma once

#include "mfc/controls.h"
#include "mfc/dialog.h"

inline BOOL MakeOwnerDrawnCombo(CDialog& dialog, int id, CComboBox& combo)
{
    HWND old = ::GetDlgItem(dialog.m_hWnd, id);
    if (!old) return FALSE;
    RECT r{};
    ::GetWindowRect(old, &r);
    ::MapWindowPoints(nullptr, dialog.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    // The drop-down list's height is the template's box height.
    HWND before = ::GetWindow(old, GW_HWNDPREV);
    const DWORD style = DWORD(::GetWindowLongA(old, GWL_STYLE));
    ::DestroyWindow(old);
    const CRect place(r.left, r.top, r.right, r.top + 200);
    if (!combo.Create((style & (WS_VISIBLE | WS_TABSTOP | WS_DISABLED)) | WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST |
                          CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                      place, &dialog, UINT(id)))
        return FALSE;
    ::SetWindowPos(combo.m_hWnd, before ? before : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    combo.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return TRUE;
}
