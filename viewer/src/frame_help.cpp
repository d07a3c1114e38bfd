// F1 in the main window: a request about the frame itself, without Shift,
// Ctrl or Alt, asks for the frame's topic; any other goes to the
// framework, which finds the page of the window it came from (a dialog's).
#include "frame.h"

#include "mfc/help_request.h"

namespace kpv {

LRESULT CMainFrame::OnHelpRequest(WPARAM, LPARAM lParam)
{
    const auto* request = reinterpret_cast<const HELPINFO*>(lParam);
    const bool held = ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0;
    if (request && request->iCtrlId == 0 && !(GetStyle() & WS_CHILD) && AfxGetMainWnd() && !held) {
        ExitHelpMode();
        AfxGetApp()->WinHelp(HID_BASE_RESOURCE + request->dwContextId, 1);
        return TRUE;
    }
    return AfxFrameHelpRequest(this, request);
}

} // namespace kpv
