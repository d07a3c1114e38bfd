// The application object of the multiple-document test program.
#pragma once

#include "mfc/mdi.h"

namespace mditest {

// Made on first use, with the program's resources and a private registry.
CWinApp& app();

// The program's main frame, 800 x 600 and shown, with no document open.
CMDIFrameWnd* openMainFrame();
// Every document closed and the main frame gone.
void closeMainFrame(CMDIFrameWnd* frame);

} // namespace mditest
