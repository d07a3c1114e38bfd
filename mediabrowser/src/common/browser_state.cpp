// The browser's state and settings (see browser_state.h).
#include "common/browser_state.h"

#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "mfc/afx.h"
#include "mfc/app.h"
#include "win/user.h"

#include <cstdio>
#include <vector>

namespace kme {

namespace {

// Keeps the browser's state in one object and moves its settings to and from the registry. A
// single table ties each integer value's registry name to its field, and loading and saving both
// walk it. LoadSettings resets the state, reads the values and then creates the drawing resources;
// SaveSettings writes the values outside server mode and releases the resources. The shell profile
// and the resource handle must be set before loading.
BrowserState* g_state = new BrowserState;

// The pointer leads into the live settings, so reading and writing need no code per value. A new
// integer setting needs a field and one row.
struct IntSetting {
    const char* name;
    int* value;
    bool read; // read at start as well as written at exit
};

std::vector<IntSetting> intSettings()
{
    BrowserSettings& s = Settings();
    // The window positions are LONG fields reached through int pointers, which works only while
    // both types have the same size.
    static_assert(sizeof(LONG) == sizeof(int));
    // Rows marked false are written at exit but not read, so the minimum and maximum positions
    // begin at 0,0 in each run.
    std::vector<IntSetting> v = {
        {"ShowState", &s.showState, true},
        {"WindowMinPosX", reinterpret_cast<int*>(&s.minPosition.x), false},
        {"WindowMinPosY", reinterpret_cast<int*>(&s.minPosition.y), false},
        {"WindowMaxPosX", reinterpret_cast<int*>(&s.maxPosition.x), false},
        {"WindowMaxPosY", reinterpret_cast<int*>(&s.maxPosition.y), false},
        {"WindowNormalPosLeft", reinterpret_cast<int*>(&s.normalRect.left), true},
        {"WindowNormalPosRight", reinterpret_cast<int*>(&s.normalRect.right), true},
        {"WindowNormalPosTop", reinterpret_cast<int*>(&s.normalRect.top), true},
        {"WindowNormalPosBottom", reinterpret_cast<int*>(&s.normalRect.bottom), true},
        {"PreviewSize", &s.previewSize, true},
        {"TableType", &s.tableType, true},
        {"AutoView", &s.autoView, true},
        {"FilterAllFiles", &s.filterAllFiles, true},
        {"FilterImageWnd", &s.filterImageWnd, true},
        {"ShowFolder", &s.showFolder, true},
        {"AutoVideoPlay", &s.autoVideoPlay, true},
        {"AutoSoundPlay", &s.autoSoundPlay, true},
        {"SlideShowTime", &s.slideShowTime, true},
        {"SlideShowCycle", &s.slideShowCycle, true},
        {"SlideShowFileName", &s.slideShowFileName, true},
        {"SlideShowFiles", &s.slideShowFiles, true},
        {"SlideShowManual", &s.slideShowManual, true},
        {"VertikalSplitter", &s.vertikalSplitter, true},
        {"HorizontalLeftSplitter", &s.horizontalLeftSplitter, true},
        {"HorizontalRightSplitter", &s.horizontalRightSplitter, true},
        {"CacheMaxRecords", &s.cacheMaxRecords, true},
        {"CacheAddFileSize", &s.cacheAddFileSize, true},
    };
    // These spellings are the stored value names. Correcting one would leave widths saved earlier
    // unread.
    static const char* const columns[5] = {"CulumnSizeInFileTable1", "CulumnSizeInFileTable2", "CulumnSizeInFileTable3",
                                           "CulumnSizeInFileTable4", "CulumnSizeInFileTable5"};
    for (int i = 0; i < 5; ++i) v.push_back({columns[i], &s.columnSizes[i], true});
    return v;
}

void resetState()
{
    BrowserState& s = State();
    ReleaseDrawingResources();
    const std::string folder = s.programFolder;
    // Assigned in place, so the settings keep their address. The shell profile holds a pointer to
    // normalRect and would otherwise point to the wrong rectangle.
    s.settings = BrowserSettings{};
    s.serverMode = FALSE;
    s.clearMark = FALSE;
    s.startingUp = FALSE;
    s.fileToSelect.clear();
    s.fileArgument.clear();
    s.clientConnected = FALSE;
    s.ownFileOperation = 0;
    s.draggingFromSelf = FALSE;
    s.firstOleFailure = TRUE;
    s.history = FolderHistory{};
    s.conversionTargets.clear();
    s.targetFolders.clear();
    s.programFolder = folder;
}

void createDrawingResources()
{
    BrowserState& s = State();
    HDC screen = ::GetDC(nullptr);
    s.memoryDC = ::CreateCompatibleDC(screen);
    // Made from the screen DC, because a new memory DC holds a one-pixel monochrome bitmap and
    // would give a monochrome result.
    s.memoryBitmap = ::CreateCompatibleBitmap(screen, 135, 120);
    ::ReleaseDC(nullptr, screen);
    if (s.memoryDC && s.memoryBitmap) s.memoryOldBitmap = ::SelectObject(s.memoryDC, s.memoryBitmap);
    HINSTANCE res = AfxGetResourceHandle();
    for (int i = 0; i < 3; ++i) s.bitmaps[i] = ::LoadBitmapA(res, MAKEINTRESOURCEA(9011 + i));
    s.emptyRegion = ::CreateRectRgn(0, 0, 0, 0);
    s.guiFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA lf{};
    // The bold font is the stock GUI font with its weight raised to 700. If the font cannot be
    // described, boldFont stays null.
    if (::GetObjectA(s.guiFont, sizeof lf, &lf)) {
        lf.lfWeight = 700;
        s.boldFont = ::CreateFontIndirectA(&lf);
    }
}

} // namespace

BrowserState& State()
{
    return *g_state;
}

BrowserSettings& Settings()
{
    return g_state->settings;
}

std::string& CurrentFolder()
{
    return g_state->settings.startDirectory;
}

void SetBrowserShellProfile()
{
    kgs::AppShellProfile profile;
    profile.productKey = kProductKey;
    profile.groupedSizeString = IDS_GROUPED_SIZE;
    profile.stripFile = "kmeimgs.dat";
    profile.lockBreakLoad = TRUE;
    profile.hotPollMs = 50;
    profile.normalRect = &Settings().normalRect;
    kgs::SetAppShellProfile(profile);
}

void LoadSettings()
{
    resetState();
    // The probe's default of -1 shows whether the value exists. A missing right edge, or one
    // stored as -1, counts as a first start.
    State().firstStart = kgs::LoadAppRegInt("Settings", "WindowNormalPosRight", -1, 0, 0) == -1;
    // The default set by the reset is passed as the fallback, so a missing "SlideShowTime" stays
    // at 5.
    for (const IntSetting& v : intSettings())
        if (v.read) *v.value = kgs::LoadAppRegInt("Settings", v.name, *v.value, 0, 0);
    std::string start = kgs::LoadAppRegString("Settings", "StartDirectory", "");
    // A longer path is cut, not refused: of 300 bytes the first 259 remain.
    if (start.size() > 259) start.resize(259);
    CurrentFolder() = start;
    createDrawingResources();
}

void SaveSettings()
{
    if (!State().serverMode) {
        for (const IntSetting& v : intSettings()) kgs::SaveAppRegInt("Settings", v.name, *v.value);
        kgs::SaveAppRegString("Settings", "StartDirectory", CurrentFolder().c_str());
    }
    ReleaseDrawingResources();
}

void ReleaseDrawingResources()
{
    BrowserState& s = State();
    if (s.memoryDC) {
        // A bitmap cannot be deleted while it is selected into a DC, so the original one is put
        // back first.
        if (s.memoryOldBitmap) ::SelectObject(s.memoryDC, s.memoryOldBitmap);
        ::DeleteDC(s.memoryDC);
    }
    if (s.memoryBitmap) ::DeleteObject(s.memoryBitmap);
    for (HBITMAP& b : s.bitmaps) {
        if (b) ::DeleteObject(b);
        b = nullptr;
    }
    if (s.emptyRegion) ::DeleteObject(s.emptyRegion);
    if (s.boldFont) ::DeleteObject(s.boldFont);
    // Clearing the handles lets this function run again without deleting anything twice, as it
    // does when LoadSettings resets the state. guiFont is a stock object, so it is only forgotten,
    // not deleted.
    s.memoryDC = nullptr;
    s.memoryBitmap = nullptr;
    s.memoryOldBitmap = nullptr;
    s.emptyRegion = nullptr;
    s.boldFont = nullptr;
    s.guiFont = nullptr;
}

} // namespace kme
