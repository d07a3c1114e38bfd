// The browser as the viewer's client: the viewer's document object driven by
// automation, or, when automation fails for another reason than a missing
// registration or a server that cannot start, the viewer's registered
// messages sent to its main window.
#pragma once

#include "filedlg/viewer_driver.h"
#include "links/object_link.h"
#include "mfc/dispatch.h"

#include <string>
#include <vector>

namespace kme {

// The slide show's settings as the viewer takes them.
struct SlideShowOrder {
    BOOL manual = FALSE;
    int seconds = 5;
    BOOL cycle = FALSE;
    BOOL showName = TRUE;
    BOOL wholeFolder = FALSE;
    std::vector<std::string> files;
};

// The folder itself, then every folder below it, depth first in name order
// (links to folders are not followed: a link loop would never end).
std::vector<std::string> FolderAndSubfolders(const std::string& folder);

// One connection to a viewer object. Its fallback flag, once set, stays set
// for the rest of the run; the warning of a fallback is shown once per run
// for all connections (unless switched off for good).
class CKViewerConnection : public ObjectConnection<filedlg::CViewerDriver> {
public:
    CKViewerConnection();
    ~CKViewerConnection();
    CKViewerConnection(const CKViewerConnection&) = delete;
    CKViewerConnection& operator=(const CKViewerConnection&) = delete;
    // Connects and announces the client; a connection that exists stays.
    // FALSE (after telling the user) when there is none.
    BOOL Connect();
    // Opens the picture in the connection's viewer, shown.
    BOOL OpenPicture(const std::string& path);
    // Shows the viewer over the whole screen and starts the slide show.
    BOOL StartSlideShow(const SlideShowOrder& order);
    // The folder the viewer's show has reached (empty at its end or without
    // an answer), and the pictures it is to show there.
    std::string SlideShowPath();
    BOOL SendFolderPictures(const std::vector<std::string>& files);
    // The client leaves: the viewer may end (by messages it is told to).
    void Close() { disconnect(true); }
    // Let go without ending the viewer, so that the next picture gets a
    // new viewer object.
    void Drop() { disconnect(false); }
    // The once-per-run warning is due again (a new run, for tests).
    static void ResetRunForTesting();
};

} // namespace kme
