// The application shell's services that each picture program carries: settings
// under the program's product key, screen fitting and cascading of window
// rectangles, progress reporting to a frame, grouped sizes, the image-strip
// loader and the flat toolbar. Each program sets its profile once, before the
// first call (its application object's constructor).
#pragma once

#include "mfc/bars.h"
#include "win/types.h"

#include <string>

namespace kgs {

// What differs between the programs' builds.
struct AppShellProfile {
    const char* productKey = nullptr; // "SOFTWARE\KAVREN\<product>" under HKEY_CURRENT_USER
    UINT groupedSizeString = 0;       // printf format with one %s for FormatGroupedSize
    const char* stripFile = nullptr;  // the image-strip file in the program folder
    BOOL lockBreakLoad = TRUE;        // strip pictures load with load breaking locked
    UINT hotPollMs = 250;             // the flat toolbar's hot-state poll
    // The program's normal window rectangle, written by SaveAppWindowPlacement.
    RECT* normalRect = nullptr;
};
void SetAppShellProfile(const AppShellProfile& profile);
const AppShellProfile& Profile();

// The progress messages a frame answers.
inline constexpr UINT kProgressStartMessage = 1124; // wParam label string id, lParam total
inline constexpr UINT kProgressStepMessage = 1125;
inline constexpr UINT kProgressEndMessage = 1126;

// The product key and, with a section, "\<section>".
void GetAppRegKeyPath(char* buffer, size_t size, const char* section);
std::string AppRegKeyPath(const char* section);

// The REG_DWORD value, or the default when missing; clamped into
// [minimum, maximum] only when the two differ.
int LoadAppRegInt(const char* section, const char* entry, int defaultValue, int minimum, int maximum);
BOOL LoadAppRegBOOL(const char* section, const char* entry, BOOL defaultValue);
void SaveAppRegInt(const char* section, const char* entry, int value);
void SaveAppRegBOOL(const char* section, const char* entry, BOOL value);
std::string LoadAppRegString(const char* section, const char* entry, const char* defaultValue);
void SaveAppRegString(const char* section, const char* entry, const char* text);
// The four values of the normal window rectangle under "Settings".
void SaveAppWindowPlacement();

// The full-screen client area (SM_CXFULLSCREEN, SM_CYFULLSCREEN).
SIZE FullScreenArea();
// Keeps the rectangle inside the full-screen area.
void FitRectToScreen(LONG* left, LONG* top, LONG* right, LONG* bottom);
// 50 pixels right and down; back to 0 on an axis whose far edge passes the area.
void OffsetRectForCascade(LONG* left, LONG* top, LONG* right, LONG* bottom);

// ---- progress ----
// The sender stores the target, the label's string id and the total; a start
// left pending goes out with the first step.
struct ProgressState {
    HWND target = nullptr;
    UINT textId = 0;
    int total = 0;
    BOOL pending = FALSE;
    int step = 1; // the display shows every step-th step (1, 30, 50 or 100)
};
// The display's step for a total: about a hundred updates at most.
int ProgressStepFor(int total);
ProgressState& Progress();
// Sends the start (1124) now.
void ProgressStart(HWND target, UINT textId, int total);
// Leaves the start pending for the first step.
void ProgressStartPending(HWND target, UINT textId, int total);
// Sends the end (1126) and clears the target.
void ProgressEnd();
void FlushProgress();
void WINAPI ProgressStep(int ignored, int done, int total);
void WINAPI ProgressStepWithTotal(int ignored, int done, int total);

// The number's digits grouped by three with blanks, through the profile's string.
std::string FormatGroupedSize(long long number);

// Picture n of an image-strip file ("KDAT", version 200), 0 when the file,
// its header or the picture is missing. The index must lie below both the
// file's count and the header's 100 offsets.
short LoadStripImage(HWND window, const char* path, int index);
// Picture n of the profile's strip file in the given program folder.
short LoadProgramStripImage(HWND window, const std::string& programFolder, int index);

// Header of the image-strip files.
inline constexpr int kStripHeaderSize = 476;
inline constexpr int kStripVersion = 200;
inline constexpr int kStripMaxPictures = 100;

// The flat toolbar: the framework's toolbar whose button under the pointer
// is shown raised, polled at the profile's interval; the hot state ends when
// the pointer leaves the toolbar.
class CToolBarEx : public CToolBar {
    DECLARE_DYNAMIC(CToolBarEx)
public:
    BOOL CreateBar(CWnd* parent, DWORD style, UINT id);
    int HotItem() const { return m_hot; }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void pollHot();
    int m_hot = -1;
};

} // namespace kgs
