// The caption of a child window with WS_CAPTION (the child frames of a
// multiple-document frame): its place in the non-client area, its painting
// and buttons, and the move and size loop the layer runs for child windows
// (the window manager moves only top-level ones) (caption.cpp).
#pragma once

#include "win/user.h"

class QColor;
class QPainter;
class QRect;

namespace kvuser {

// A child window's caption shows unless it is maximised.
bool hasChildCaption(DWORD style, bool child);
// The frame border alone, without client edges.
int frameBorder(DWORD style, DWORD exStyle);
void paintChildCaption(HWND h, QPainter& p, int width);
// HTCAPTION, a button, a sizing edge, or HTNOWHERE when the point (in the
// window's own coordinates) is on none of them.
LRESULT childCaptionHitTest(HWND h, POINT windowPoint);
// WM_NCLBUTTONDOWN and WM_NCLBUTTONDBLCLK of DefWindowProcA.
LRESULT captionButtonDown(HWND h, WPARAM hit, LPARAM lp);
LRESULT captionDoubleClick(HWND h, WPARAM hit);
// SC_MOVE and SC_SIZE of a child window: until the button is released,
// Enter or Escape (which puts the window back). `at` is the press's screen
// point (0 from the keyboard).
void runMoveSizeLoop(HWND h, WPARAM command, LPARAM at);
// WM_NCACTIVATE: the caption in its active or inactive colours.
void setCaptionActive(HWND h, bool active);
void redrawCaption(HWND h); // its title changed
HCURSOR cursorOfHit(int hit);
// The picture on a caption button (HTMINBUTTON, HTMAXBUTTON, HTCLOSE) of the
// button's size; zoomed draws the restore picture.
void drawCaptionGlyph(QPainter& p, const QRect& button, int hit, bool zoomed, const QColor& ink);

} // namespace kvuser
