// The application shell's services the viewer carries (gifanim/app_shell.h,
// with the viewer's profile), and the viewer's texts and message boxes.
#pragma once

#include "gifanim/app_shell.h"
#include "mfc/dialog.h"
#include "win/types.h"

namespace kpv {

using kgs::AppRegKeyPath;
using kgs::CToolBarEx;
using kgs::FitRectToScreen;
using kgs::FlushProgress;
using kgs::FormatGroupedSize;
using kgs::FullScreenArea;
using kgs::GetAppRegKeyPath;
using kgs::kStripHeaderSize;
using kgs::kStripMaxPictures;
using kgs::kStripVersion;
using kgs::LoadAppRegBOOL;
using kgs::LoadAppRegInt;
using kgs::LoadAppRegString;
using kgs::LoadStripImage;
using kgs::OffsetRectForCascade;
using kgs::Progress;
using kgs::ProgressEnd;
using kgs::ProgressStart;
using kgs::ProgressStartPending;
using kgs::ProgressState;
using kgs::ProgressStep;
using kgs::ProgressStepFor;
using kgs::ProgressStepWithTotal;
using kgs::SaveAppRegBOOL;
using kgs::SaveAppRegInt;
using kgs::SaveAppRegString;
using kgs::SaveAppWindowPlacement;

// The viewer's build of the shell services: its product key, string 1136,
// its strip file, a 250 ms toolbar poll.
void SetViewerShellProfile();

// A string of the resource library ("" when missing).
CString LoadText(UINT id);
// A message box with the resource format id filled printf-style.
int ShowMessage(UINT type, UINT id, ...);

// Called at the end of each viewer dialog's initialisation: runs the hook a
// test set (app_testing.h), if any.
void RunDialogHook(CDialog& dialog);

} // namespace kpv
