// What the gallery pages' sources share inside the library.
#pragma once

#include "mfc/app.h"
#include "mfc/wnd.h"

namespace stylepage {

inline constexpr UINT kApplyBitmap = 1006, kUseBitmap = 1097;
inline constexpr COLORREF kBitmapMask = RGB(192, 192, 192);
// WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS
inline constexpr DWORD kTypeComboStyle = 0x50200213;

inline void show(CWnd& w, BOOL visible)
{
    if (w.m_hWnd) w.ShowWindow(visible ? SW_SHOW : SW_HIDE);
}

inline void enable(CWnd& w, BOOL on)
{
    if (w.m_hWnd) w.EnableWindow(on);
}

inline void focusMain()
{
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) ::SetFocus(main->m_hWnd);
}

// A template control's client rectangle in its parent's client coordinates.
inline CRect placeOf(CWnd* parent, int id)
{
    CRect r;
    HWND place = ::GetDlgItem(parent->m_hWnd, id);
    if (!place) return r;
    ::GetClientRect(place, &r);
    ::MapWindowPoints(place, parent->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace stylepage
