// The viewer's process-wide state: set by the settings loader at start-up,
// read and written by the application, document, view and frame.
#pragma once

#include "win/gdi.h"
#include "win/types.h"

#include <string>

namespace kpv {

struct ViewerState {
    std::string programFolder; // ends in a '/'
    BOOL serverMode = FALSE;
    BOOL clearMark = TRUE; // the /X mark
    BOOL startingUp = FALSE;
    std::string scanFolder;
    // A print-to start names the printer: driver, device and port.
    std::string printToDriver, printToDevice, printToPort;
    std::string navigationPath;
    std::string userDataFolder; // ends in a '/'
    COLORREF background = RGB(255, 255, 192);
    int zoom = 100; // 0 fits the picture into the window
    int requestedZoom = 0;
    // A first start's window: as large as the framework's first frame, so
    // the main toolbar and a small picture fit in it whole.
    RECT normalRect{200, 100, 840, 580};
    int showState = 1;
    POINT minPosition{0, 0};
    POINT maxPosition{0, 0};
    int topMost = 0;
    int scanNumber = 0;
    int effectsLastShow = 1;
    BOOL fullScreen = FALSE;
    BOOL externalSlideShow = FALSE;
    BOOL clientConnected = FALSE;
    int lastShowCommand = 0;
    HFONT dialogFont = nullptr;
    HFONT boldDialogFont = nullptr;

    // Owned by the document: 0 none, 1 bitmap, 2 vector drawing.
    short pictureKind = 0;
    short lastLoadedKind = 0;
    int halfWidth = 0;
    int halfHeight = 0;
};

ViewerState& State();

// Resets every value to its start-up default (tests begin from it).
void ResetState();

// The product key under HKEY_CURRENT_USER.
inline constexpr const char* kProductKey = "SOFTWARE\\KAVREN\\Kavren Viewer 4";

} // namespace kpv
