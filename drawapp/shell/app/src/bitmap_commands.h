// The bitmap commands of the drawing: the plug-in filter host behind the
// Bitmaps menu's filter entries and the view's filter commands, scanning
// into the drawing, and the dialogs these commands wait on.
#pragma once

#include "kpi32.h"
#include "mfc/wnd.h"

#include <functional>

class CDocument;
class CTwainSession;

namespace kdraw {

inline constexpr UINT kFilterFirst = 43500, kFilterLast = 44998, kSetUpPlugIns = 44999;
inline constexpr UINT kScanImage = 20210, kScanImageMessage = 20314;
// Scan Image posts itself this message: the scan starts once the menu that
// chose it has closed and the window under it is drawn again.
inline constexpr UINT kScanStartMessage = WM_APP + 0x210;

// The process's plug-in filter host: open while filter entries stand in the
// Bitmaps menu, null otherwise.
HKPIHOST PlugInHost();
// Fills the Bitmaps popup at its opening (filter entries, or the set-up
// entry once); listPath is the plug-in list file. Nothing while a host is
// open. The photo-enhancement entry goes when the tracked drawing has no
// bridge group.
void FillBitmapsPopup(HMENU popup, const char* listPath, CDocument* tracked);
// After the preferences: the popup's filter part is rebuilt at its next opening.
void PlugInPreferencesClosed();

// The Scan Image dialog: the current source shown and changeable through the
// session, the show-UI choice written back; IDOK starts the scan. Installed
// where the program starts; without one Scan Image stays disabled.
using ScanImageDialog = std::function<INT_PTR(CWnd* parent, CTwainSession* session, int* showUI)>;
void SetScanImageDialog(ScanImageDialog dialog);
bool HasScanImageDialog();
const ScanImageDialog& CurrentScanImageDialog();

// The Rasterize dialog's settings, as the command reads them.
struct RasterizeSettings {
    int resolution = 0;       // 0 75 dpi, 1 150 dpi, 2 userResolution
    int userResolution = 300; // dots per inch
    int depth = 0;            // 0 24 bits, 1 8, 2 4, 3 1
    bool separations = false; // with separation: the device's colour mode
    int separation = 0;       // 0 cyan, 1 magenta, 2 yellow, 3 black
    int quality = 3;          // 0 wireframe .. 5 anti-aliasing
    int dithering = 0;        // 0 remapping, 1 pattern, 2 diffusion
    int palette = 0;          // 0 fixed, 1 adaptive
    bool grey = false;        // 256 grey levels
    int background = 0;       // 0 paper colour, 1 transparent
    bool keepOriginals = true;
};
// The Rasterize dialog: IDOK with the settings filled. Installed where the
// dialog is built; until then Rasterize stays disabled.
using RasterizeDialog = std::function<INT_PTR(CWnd* parent, RasterizeSettings* settings)>;
void SetRasterizeDialog(RasterizeDialog dialog);
bool HasRasterizeDialog();
inline constexpr UINT kRasterize = 20200;

} // namespace kdraw
