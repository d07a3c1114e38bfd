// The open and save dialog's link to the picture viewer: made on the first
// "show in viewer" command through the viewer's automation object, reused by
// later ones and closed with the dialog.
#pragma once

#include "viewer_driver.h"

namespace filedlg {

class CViewerLink {
public:
    CViewerLink() = default;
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

private:
    void drop();

    CViewerDriver* viewer = nullptr;
};

} // namespace filedlg
