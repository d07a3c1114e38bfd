// F1 reaches a program as a help request: TranslateMessage posts WM_KEYF1
// for a press that no accelerator took, the window's default procedure
// turns it into WM_HELP about that window (its control id and handle and
// where the mouse is), and the request climbs from the control to its
// dialog or frame until a window's procedure answers it.
#include "help_key.h"

namespace kvuser {

bool isHelpKey(const MSG& m)
{
    return m.message == WM_KEYDOWN && m.wParam == VK_F1;
}

LRESULT sendHelpRequest(HWND h)
{
    HELPINFO info{};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = GetDlgCtrlID(h);
    info.hItemHandle = h;
    info.dwContextId = 0;
    GetCursorPos(&info.MousePos);
    SendMessageA(h, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    return 0;
}

LRESULT passHelpRequest(HWND h, LPARAM request)
{
    HWND up = GetParent(h); // the owner of a top-level popup
    if (!up || up == GetDesktopWindow()) return 0;
    return SendMessageA(up, WM_HELP, 0, request);
}

} // namespace kvuser
