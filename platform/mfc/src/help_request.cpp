// WM_HELP reaches a frame from the focus window of the frame or of a dialog
// it owns (the window layer passes it up); the help context is that of the
// window the person is in.
#include "mfc/help_request.h"

#include "mfc/app.h"
#include "mfc/dialog.h"
#include "mfc/printdlg.h"

namespace {

// The resource a dialog was made from: its own template, or the one a
// print dialog was given in place of the standard layout.
UINT dialogTemplateOf(CWnd* window)
{
    auto* dialog = dynamic_cast<CDialog*>(window);
    if (!dialog) return 0;
    if (dialog->m_nIDHelp) return dialog->m_nIDHelp;
    if (auto* print = dynamic_cast<CPrintDialog*>(dialog))
        if ((print->m_pd.Flags & PD_ENABLEPRINTTEMPLATE) && print->m_pd.lpPrintTemplateName &&
            IS_INTRESOURCE(print->m_pd.lpPrintTemplateName))
            return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(print->m_pd.lpPrintTemplateName));
    return 0;
}

} // namespace

BOOL AfxMainFrameHelpRequest(CFrameWnd* frame, const HELPINFO* request)
{
    if (!frame) return FALSE;
    const bool held = ::GetKeyState(VK_SHIFT) < 0 || ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0;
    if (request && request->iCtrlId == 0 && !(frame->GetStyle() & WS_CHILD) && AfxGetMainWnd() && !held) {
        frame->ExitHelpMode();
        if (CWinApp* app = AfxGetApp()) app->WinHelp(HID_BASE_RESOURCE + request->dwContextId, 1);
        return TRUE;
    }
    return AfxFrameHelpRequest(frame, request);
}

BOOL AfxFrameHelpRequest(CFrameWnd* frame, const HELPINFO* request)
{
    if (!frame) return FALSE;
    frame->ExitHelpMode();
    DWORD_PTR context = frame->m_nIDHelp ? HID_BASE_RESOURCE + frame->m_nIDHelp : 0;
    if (request && request->hItemHandle) {
        const HWND root = ::GetAncestor(static_cast<HWND>(request->hItemHandle), GA_ROOT);
        if (root && root != frame->m_hWnd)
            if (const UINT id = dialogTemplateOf(CWnd::FromHandlePermanent(root))) context = HID_BASE_RESOURCE + id;
    }
    if (CWinApp* app = AfxGetApp()) app->WinHelp(context, 1);
    return TRUE;
}

void AfxPrepareForHelp()
{
    CWinApp* app = AfxGetApp();
    if (app) app->m_bHelpMode = FALSE;
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd) {
        main->PostMessage(WM_KICKIDLE);
        if (auto* frame = dynamic_cast<CFrameWnd*>(main)) frame->ExitHelpMode();
        main->SendMessage(WM_CANCELMODE);
        main->SendMessageToDescendants(WM_CANCELMODE);
    }
    if (HWND capture = ::GetCapture()) ::SendMessageA(capture, WM_CANCELMODE, 0, 0);
}
