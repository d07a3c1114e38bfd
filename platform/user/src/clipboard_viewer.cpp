// The clipboard-viewer chain: the first viewer hears of every change of the
// clipboard (WM_DRAWCLIPBOARD) and of the chain (WM_CHANGECBCHAIN) and
// passes them on.
#include "clipboard.h"
#include "pump.h"
#include "user_state.h"
#include "window_state.h"

#include "win/errors.h"

namespace kvuser {

void clipboardChanged()
{
    clipboardTakenOver();
    HWND viewer;
    {
        std::lock_guard lk(st().mx);
        viewer = liveLocked(st().clipViewer);
    }
    if (viewer) SendNotifyMessageA(viewer, WM_DRAWCLIPBOARD, 0, 0);
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    HWND WINAPI SetClipboardViewer(HWND h)
    {
        if (!getWindow(h)) return nullptr;
        ensureGuiPump();
        HWND prev;
        {
            std::lock_guard lk(st().mx);
            prev = liveLocked(st().clipViewer);
            st().clipViewer = h;
        }
        SendMessageA(h, WM_DRAWCLIPBOARD, 0, 0);
        setError(ERROR_SUCCESS);
        return prev;
    }

    BOOL WINAPI ChangeClipboardChain(HWND remove, HWND next)
    {
        HWND first;
        {
            std::lock_guard lk(st().mx);
            auto& s = st();
            if (s.clipViewer == remove) {
                s.clipViewer = next;
                return TRUE; // nobody points at the first viewer
            }
            first = liveLocked(s.clipViewer);
        }
        if (!first) return FALSE;
        return SendMessageA(first, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove), reinterpret_cast<LPARAM>(next))
                   ? TRUE
                   : FALSE;
    }

    HWND WINAPI GetClipboardViewer()
    {
        std::lock_guard lk(st().mx);
        return liveLocked(st().clipViewer);
    }
}
