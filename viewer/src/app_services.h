// The application shell's services the viewer carries: settings under the
// product key, screen fitting and cascading of window rectangles, progress
// reporting to a frame, grouped sizes, the image-strip loader and the flat
// toolbar.
#pragma once

#include "mfc/bars.h"
#include "mfc/dialog.h"
#include "win/types.h"

#include <string>

namespace kpv {

// "SOFTWARE\KAVREN\Kavren Viewer 4" and, with a section, "\<section>".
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

// A string of the resource library ("" when missing).
CString LoadText(UINT id);
// A message box with the resource format id filled printf-style.
int ShowMessage(UINT type, UINT id, ...);

// Called at the end of each viewer dialog's initialisation: runs the hook a
// test set (app_testing.h), if any.
void RunDialogHook(CDialog& dialog);

// The number's digits grouped by three with blanks, through string 1136.
std::string FormatGroupedSize(long long number);

// Picture n of an image-strip file ("KDAT", version 200), 0 when the file,
// its header or the picture is missing. The index must lie below both the
// file's count and the header's 100 offsets.
short LoadStripImage(HWND window, const char* path, int index);

// Header of the image-strip files.
inline constexpr int kStripHeaderSize = 476;
inline constexpr int kStripVersion = 200;
inline constexpr int kStripMaxPictures = 100;

// The flat toolbar: the framework's toolbar whose button under the pointer
// is shown raised, polled every 250 ms.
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

} // namespace kpv
