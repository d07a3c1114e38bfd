// Where the keyboard goes when a frame is given it (frame_focus.cpp).
#pragma once

#include "mfc/doc.h"

namespace kvfx {

// After the frame's own handling of WM_SETFOCUS and WM_EXITMENULOOP: the
// focus the frame holds itself (or that a closed menu left nowhere) moves on
// to the active view, through the active child of a multiple-document frame.
void passFocusToView(CFrameWnd* frame, UINT message);

// Asks, once the messages in hand are done, for the keyboard to go to the
// active view unless a typing field of the frame has taken it (a document
// just opened: its frame and bars settle first).
void focusViewOnceSettled(CFrameWnd* frame);
bool isFocusViewMessage(UINT message);

// The view of the frame's first pane, found below a splitter too (null when
// that pane is no view).
CView* firstPaneView(CFrameWnd* frame);

} // namespace kvfx
