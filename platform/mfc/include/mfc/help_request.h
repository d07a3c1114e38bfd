// The framework's answer to a help request (WM_HELP) that no window's own
// handler took: the application's help for the window the request came
// from, a dialog's template when it came from a dialog, else the frame's
// resource.
#pragma once

#include "mfc/doc.h"

// Asks the application's WinHelp for the context of the request's window
// and returns TRUE; what a frame does with WM_HELP unless its handler does
// otherwise (a handler that leaves a request to the framework calls it).
KV_MFC_API BOOL AfxFrameHelpRequest(CFrameWnd* frame, const HELPINFO* request);

// A main window's help request: one about the frame itself, without Shift,
// Ctrl or Alt, asks for the frame's topic (HID_BASE_RESOURCE + the
// request's context); any other (Ctrl+F1, a request from a pane or a
// dialog) goes to AfxFrameHelpRequest.
KV_MFC_API BOOL AfxMainFrameHelpRequest(CFrameWnd* frame, const HELPINFO* request);

// What the application does before it shows help: it leaves the help mode,
// lets the main window update its commands, and ends every mode of the
// mouse (menus, drags, captures) of the main window and its children and of
// the window that holds the mouse.
KV_MFC_API void AfxPrepareForHelp();
