// A real view of a core document painting on an offscreen top-level window,
// as the drawing application's views do: the window's messages go to the
// view it is given (IMorView::ProcessMessage), and a pump runs the messages
// and the calls the core posted.
#pragma once

#include "kmf/interfaces/view.h"
#include "kmf/runtime/library.h"
#include "win/module.h"
#include "win/user.h"

namespace kmftest {

inline LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (auto* view = reinterpret_cast<IMorView*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
        MSG m{};
        m.hwnd = window;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        const HRESULT hr = view->ProcessMessage(&m);
        if (message == WM_PAINT || hr == S_OK) return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A shown popup window at the screen's corner whose messages go to the view
// set with SetWindowView; null when it cannot be made.
inline HWND MakeViewWindow(int width, int height)
{
    static const bool registered = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = ViewWindowProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "KvTestViewWindow";
        return RegisterClassA(&c) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, "KvTestViewWindow", "view", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// The view the window's messages go to; null gives them back to the window.
inline void SetWindowView(HWND window, IMorView* view)
{
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
}

// Until the queue is empty (at most 50 rounds): the core's posted calls and
// the thread's messages.
inline void PumpViews()
{
    for (int round = 0; round < 50; ++round) {
        KmfProcessIncomingCalls();
        MSG m{};
        bool any = false;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (!any) break;
    }
    KmfProcessIncomingCalls();
}

} // namespace kmftest
