// The private messages between the drawing application's controls and their
// owners, declared once for the whole application.
#pragma once

#include "win/user.h"

// Colour button to its parent: its colour changed by a drop or by the
// eyedropper (wParam 1, lParam the button's control id).
inline constexpr UINT WM_COLORBUTTON_CHANGED = WM_USER + 100;
// Colour strip to its parent, sent: the left or the right button picked the
// colour that wParam points to (a COLORREF valid during the call).
inline constexpr UINT WM_SPECTRUM_PICK_LEFT = WM_USER + 120;
inline constexpr UINT WM_SPECTRUM_PICK_RIGHT = WM_USER + 121;
// To a colour button: the eyedropper picked the COLORREF in wParam for it.
inline constexpr UINT WM_EYEDROPPER_COLOR = WM_USER + 123;
