// The browser's process-wide state: the settings that the rest of the
// browser reads, the start-up marks, the folder lists and the shared drawing
// resources. The settings loader resets and fills it before anything reads it.
#pragma once

#include "common/folder_records.h"

#include "win/gdi.h"
#include "win/types.h"

#include <atomic>
#include <string>

namespace kme {

struct BrowserSettings {
    int showState = 1;
    POINT minPosition{0, 0};
    POINT maxPosition{0, 0};
    RECT normalRect{10, 10, 500, 460};
    int previewSize = 2;
    int tableType = 1;
    int autoView = 0;
    int filterAllFiles = 0;
    int filterImageWnd = 1;
    int showFolder = 1;
    int autoVideoPlay = 1;
    int autoSoundPlay = 1;
    int slideShowTime = 5;
    int slideShowCycle = 0;
    int slideShowFileName = 1;
    int slideShowFiles = 0;
    int slideShowManual = 1;
    int vertikalSplitter = 100;
    int horizontalLeftSplitter = 300;
    int horizontalRightSplitter = 100;
    int columnSizes[5] = {140, 70, 140, 140, 90};
    int cacheMaxRecords = 100;
    int cacheAddFileSize = 50000;
    std::string startDirectory; // at most 260 bytes
};

struct BrowserState {
    BrowserSettings settings;
    BOOL serverMode = FALSE;
    BOOL clearMark = FALSE; // the /X mark
    BOOL startingUp = FALSE;
    bool firstStart = false;   // no window of an earlier run in the settings
    std::string programFolder; // ends in a '/'
    std::string fileToSelect;  // name and extension, after a ":F" argument
    std::string fileArgument;  // an existing file named on the command line
    BOOL clientConnected = FALSE;
    // While set, the folder watcher ignores changes (the browser's own file operations).
    std::atomic<int> ownFileOperation{0};
    BOOL draggingFromSelf = FALSE;
    BOOL firstOleFailure = TRUE;

    FolderHistory history;
    FolderList conversionTargets;
    FolderList targetFolders;

    // Shared drawing resources (created by the settings loader).
    HDC memoryDC = nullptr;
    HBITMAP memoryBitmap = nullptr;
    HGDIOBJ memoryOldBitmap = nullptr;
    HBITMAP bitmaps[3] = {}; // 9011, 9012, 9013
    HRGN emptyRegion = nullptr;
    HFONT guiFont = nullptr;
    HFONT boldFont = nullptr;
};

BrowserState& State();
BrowserSettings& Settings();
// The current folder of the settings ("StartDirectory"): the folder shown.
std::string& CurrentFolder();

// The product key under HKEY_CURRENT_USER.
inline constexpr const char* kProductKey = "SOFTWARE\\KAVREN\\Kavren Media Explorer 4";

// The browser's build of the shell services: its product key, string 9153,
// the strip file "kmeimgs.dat", a 50 ms toolbar poll.
void SetBrowserShellProfile();

// Resets every value to its default and reads the settings (no range check);
// creates the shared drawing resources.
void LoadSettings();
// Writes every value back unless in server mode; releases the shared drawing
// resources in any case.
void SaveSettings();
void ReleaseDrawingResources();

} // namespace kme
