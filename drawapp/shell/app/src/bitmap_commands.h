// The bitmap commands of the drawing: the plug-in filter host behind the
// Bitmaps menu's filter entries and the view's filter commands, scanning
// into the drawing, and the dialogs these commands wait on.
#pragma once

#include "kpi32.h"
#include "mfc/wnd.h"

#include <functional>

class CTwainSession;

namespace kdraw {

inline constexpr UINT kFilterFirst = 43500, kFilterLast = 44998, kSetUpPlugIns = 44999;
inline constexpr UINT kScanImage = 20210, kScanImageMessage = 20314;

// The process's plug-in filter host: open while filter entries stand in the
// Bitmaps menu, null otherwise.
HKPIHOST PlugInHost();
// Fills the Bitmaps popup at its opening (filter entries, or the set-up
// entry once); listPath is the plug-in list file. Nothing while a host is open.
void FillBitmapsPopup(HMENU popup, const char* listPath);
// After the preferences: the popup's filter part is rebuilt at its next opening.
void PlugInPreferencesClosed();

// The Scan Image dialog: the current source shown and changeable through the
// session, the show-UI choice written back; IDOK starts the scan. Installed
// where the dialog is built; until then Scan Image stays disabled.
using ScanImageDialog = std::function<INT_PTR(CWnd* parent, CTwainSession* session, int* showUI)>;
void SetScanImageDialog(ScanImageDialog dialog);
bool HasScanImageDialog();

} // namespace kdraw
