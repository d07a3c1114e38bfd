// The hidden clipboard-viewer window: it tells every document when the
// clipboard contents change and passes the chain's messages on.
#include "kmf/guids.h"
#include "kmf/internal/runtime/neighbour_services.h"
#include "lib_state.h"
#include "win/module.h"
#include "win/user.h"

namespace kmf {

namespace {

// Joins the Windows clipboard-viewer chain through an invisible window and turns each change into
// an event for the open documents. CreateClipboardViewer fills the shared record, the window
// procedure keeps its next-viewer handle current, and DestroyClipboardViewer must run before
// ResetClipboardViewer, which merely forgets the handles.
struct ClipboardViewer {
    HWND window;
    HWND nextViewer;
};

constinit ClipboardViewer g_viewer{};

void SendClipboardEvent(IUnknown* document, void*)
{
    Neighbours().KmfToolSendEventToDocument(document, nullptr, KMF_EVENT_CLIPBOARD_CHANGED, nullptr);
}

LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CHANGECBCHAIN:
        // wParam is the window leaving the chain and lParam its successor. In a chain of us, B, C,
        // the removal of B makes C our next; the removal of C is passed on to B.
        if (reinterpret_cast<HWND>(wParam) == g_viewer.nextViewer)
            g_viewer.nextViewer = reinterpret_cast<HWND>(lParam);
        else if (g_viewer.nextViewer)
            SendMessageA(g_viewer.nextViewer, message, wParam, lParam);
        return 0;
    case WM_DRAWCLIPBOARD:
        ForEachDocument(&SendClipboardEvent, nullptr);
        // Viewers further down hear of the change only if it is forwarded; a null handle means
        // this window is last.
        if (g_viewer.nextViewer) SendMessageA(g_viewer.nextViewer, message, wParam, lParam);
        return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

void ResetClipboardViewer()
{
    g_viewer = ClipboardViewer{};
}

HRESULT CreateClipboardViewer()
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = HiddenWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = KMF_HIDDEN_WINDOW_CLASS;
    RegisterClassA(&wc); // already registered by an earlier start: fine
    g_viewer.window =
        CreateWindowExA(0, KMF_HIDDEN_WINDOW_CLASS, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (!g_viewer.window) return E_OUTOFMEMORY;
    g_viewer.nextViewer = SetClipboardViewer(g_viewer.window);
    return S_OK;
}

void DestroyClipboardViewer()
{
    if (!g_viewer.window) return;
    // Leave the chain while the window still exists, or other viewers would forward to a dead
    // handle.
    ChangeClipboardChain(g_viewer.window, g_viewer.nextViewer);
    g_viewer.nextViewer = nullptr;
    DestroyWindow(g_viewer.window);
    g_viewer.window = nullptr;
}

} // namespace kmf
