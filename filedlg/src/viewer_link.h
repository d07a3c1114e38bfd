// The open and save dialog's link to the picture viewer: made on the first
// "show in viewer" command through the viewer's automation object (or, when
// that fails for another reason than a missing or failing viewer, through
// the viewer's main window and its registered messages), reused by later
// commands and closed with the dialog.
#pragma once

#include "filedlg/viewer_driver.h"

namespace filedlg {

class CViewerLink {
public:
    CViewerLink();
    ~CViewerLink() { Disconnect(); }
    CViewerLink(const CViewerLink&) = delete;
    CViewerLink& operator=(const CViewerLink&) = delete;

    // Nothing when connected; otherwise makes the viewer's object (starting
    // the viewer) and tells it a client is there. A viewer that is not
    // registered or cannot start is told to the user (owner's message box).
    void ConnectViewer(HWND owner);
    // Shows path in the viewer; beeps for an empty or missing file or
    // without a connection. TRUE when the viewer took the file.
    BOOL ShowInViewer(const CString& path, HWND owner);
    // Tells the viewer its client left and lets the object go.
    void Disconnect();

    BOOL Connected() const { return viewer != nullptr; }
    BOOL ByWindow() const { return viewerByWindow; }
    HWND Window() const { return viewerWindow; }

    // The first viewer main window whose title holds title that answers
    // "KavrenOAClearMark" with 1 (claiming it), or NULL.
    static HWND FindViewerWindow(const char* title);

private:
    void drop();
    void connectWindow();

    CViewerDriver* viewer = nullptr;
    BOOL viewerByWindow = FALSE;
    HWND viewerWindow = nullptr;
};

} // namespace filedlg
