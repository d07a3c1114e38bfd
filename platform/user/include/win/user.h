// Windows, window classes, messages and per-thread queues, hooks, timers,
// capture and focus, input state, cursors, painting, system metrics and
// colours, message boxes and the clipboard-viewer chain.
//
// Window handles are opaque values looked up in a table: a destroyed or
// unknown handle makes a call fail with ERROR_INVALID_WINDOW_HANDLE, never
// crash; handle values are not reused within a process. Each thread that
// calls into this layer has its own message queue. On the Qt GUI thread the
// queue is served by Qt's event loop (nested modal loops included), so
// posted messages, their WH_GETMESSAGE hooks, WM_PAINT and WM_TIMER keep
// flowing while Qt runs; GetMessageA may also be called there. Other threads
// run their own GetMessageA / PeekMessageA loops.
//
// Each window has no non-client area: its window rectangle and its client
// area have the same size. Visible windows of the GUI thread are shown by a
// QWidget (children as child widgets); every window draws into a backing
// image of its client size, so what a DC from GetDC draws stays until it is
// painted over.
#pragma once

#include "win/types.h"
#include "win/user_defs.h"

#define KV_USER_API KV_EXPORT

KV_EXTERN_C
{
    // ---- classes ----------------------------------------------------------------
    KV_USER_API ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);
    KV_USER_API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpWndClass);
    KV_USER_API BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
    KV_USER_API BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass);
    KV_USER_API BOOL WINAPI GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass, LPWNDCLASSEXA lpwcx);
    KV_USER_API ULONG_PTR WINAPI GetClassLongPtrA(HWND hWnd, int nIndex);
    KV_USER_API ULONG_PTR WINAPI SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
    KV_USER_API DWORD WINAPI GetClassLongA(HWND hWnd, int nIndex);
    KV_USER_API int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount);

    // ---- windows ------------------------------------------------------------------
    KV_USER_API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                                            int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                                            HINSTANCE hInstance, LPVOID lpParam);
    KV_USER_API BOOL WINAPI DestroyWindow(HWND hWnd);
    KV_USER_API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
    KV_USER_API LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                               LPARAM lParam);
    KV_USER_API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
    KV_USER_API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
    KV_USER_API LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
    KV_USER_API LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
    KV_USER_API BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
    KV_USER_API int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
    KV_USER_API int WINAPI GetWindowTextLengthA(HWND hWnd);
    KV_USER_API HWND WINAPI GetParent(HWND hWnd);
    KV_USER_API HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent);
    KV_USER_API HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
    KV_USER_API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
    KV_USER_API HWND WINAPI GetTopWindow(HWND hWnd);
    KV_USER_API BOOL WINAPI IsWindow(HWND hWnd);
    KV_USER_API BOOL WINAPI IsWindowVisible(HWND hWnd);
    KV_USER_API BOOL WINAPI IsWindowEnabled(HWND hWnd);
    KV_USER_API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
    KV_USER_API BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
    KV_USER_API BOOL WINAPI IsIconic(HWND hWnd);
    KV_USER_API BOOL WINAPI IsZoomed(HWND hWnd);
    KV_USER_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
    KV_USER_API int WINAPI GetDlgCtrlID(HWND hWnd);
    KV_USER_API HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
    KV_USER_API BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
    KV_USER_API BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
    KV_USER_API DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
    KV_USER_API HWND WINAPI GetDesktopWindow();

    // ---- geometry -------------------------------------------------------------------
    KV_USER_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
    KV_USER_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
    KV_USER_API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
    KV_USER_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
    KV_USER_API BOOL WINAPI BringWindowToTop(HWND hWnd);
    KV_USER_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
    KV_USER_API BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT * lpwndpl);
    KV_USER_API BOOL WINAPI SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl);
    KV_USER_API BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
    KV_USER_API BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
    KV_USER_API int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
    // The rectangle stays as it is: there is no non-client area to add.
    KV_USER_API BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
    KV_USER_API BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
    KV_USER_API HWND WINAPI WindowFromPoint(POINT Point);
    KV_USER_API HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point);

    // ---- rectangles ----------------------------------------------------------------------
    KV_USER_API BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
    KV_USER_API BOOL WINAPI SetRectEmpty(LPRECT lprc);
    KV_USER_API BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
    KV_USER_API BOOL WINAPI IsRectEmpty(const RECT* lprc);
    KV_USER_API BOOL WINAPI PtInRect(const RECT* lprc, POINT pt);
    KV_USER_API BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy);
    KV_USER_API BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy);
    KV_USER_API BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
    KV_USER_API BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
    KV_USER_API BOOL WINAPI EqualRect(const RECT* lprc1, const RECT* lprc2);

    // ---- messages ---------------------------------------------------------------------------
    KV_USER_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
    KV_USER_API LRESULT WINAPI SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags,
                                                   UINT uTimeout, DWORD_PTR * lpdwResult);
    // Same thread: as SendMessageA. Other thread: queued without waiting.
    KV_USER_API BOOL WINAPI SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
    KV_USER_API BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
    KV_USER_API BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
    KV_USER_API void WINAPI PostQuitMessage(int nExitCode);
    // 1 for a message, 0 for WM_QUIT, -1 on error (bad window filter, null MSG).
    KV_USER_API BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
    KV_USER_API BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                         UINT wRemoveMsg);
    KV_USER_API BOOL WINAPI WaitMessage();
    KV_USER_API BOOL WINAPI TranslateMessage(const MSG* lpMsg);
    KV_USER_API LRESULT WINAPI DispatchMessageA(const MSG* lpMsg);
    KV_USER_API LONG WINAPI GetMessageTime();
    KV_USER_API DWORD WINAPI GetMessagePos();
    KV_USER_API LPARAM WINAPI GetMessageExtraInfo();
    KV_USER_API BOOL WINAPI InSendMessage();
    KV_USER_API DWORD WINAPI InSendMessageEx(LPVOID lpReserved);
    KV_USER_API BOOL WINAPI ReplyMessage(LRESULT lResult);
    // 0xC000-0xFFFF; the same name (compared case-insensitively) gives the same number.
    KV_USER_API UINT WINAPI RegisterWindowMessageA(LPCSTR lpString);
    KV_USER_API DWORD WINAPI GetQueueStatus(UINT flags);
    KV_USER_API BOOL WINAPI GetInputState();
    KV_USER_API DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                                       DWORD dwMilliseconds, DWORD dwWakeMask);
    KV_USER_API DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                                         DWORD dwWakeMask, DWORD dwFlags);

    // ---- hooks --------------------------------------------------------------------------------
    // dwThreadId 0 hooks every thread of the process; otherwise a thread that
    // has a message queue. WH_GETMESSAGE sees every message GetMessageA or
    // PeekMessageA(PM_REMOVE) retrieves, and every message the Qt-driven loop of
    // the GUI thread takes off its queue, and may change it.
    KV_USER_API HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
    KV_USER_API BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk);
    KV_USER_API LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);

    // ---- timers ---------------------------------------------------------------------------------
    KV_USER_API UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
    KV_USER_API BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

    // ---- input state, focus, capture, activation --------------------------------------------------
    KV_USER_API SHORT WINAPI GetKeyState(int nVirtKey);
    KV_USER_API SHORT WINAPI GetAsyncKeyState(int vKey);
    KV_USER_API BOOL WINAPI GetKeyboardState(PBYTE lpKeyState);
    KV_USER_API BOOL WINAPI SetKeyboardState(PBYTE lpKeyState);
    KV_USER_API HWND WINAPI SetCapture(HWND hWnd);
    KV_USER_API BOOL WINAPI ReleaseCapture();
    KV_USER_API HWND WINAPI GetCapture();
    KV_USER_API HWND WINAPI SetFocus(HWND hWnd);
    KV_USER_API HWND WINAPI GetFocus();
    KV_USER_API HWND WINAPI GetActiveWindow();
    KV_USER_API HWND WINAPI SetActiveWindow(HWND hWnd);
    KV_USER_API HWND WINAPI GetForegroundWindow();
    KV_USER_API BOOL WINAPI SetForegroundWindow(HWND hWnd);
    KV_USER_API UINT WINAPI GetDoubleClickTime();

    // ---- cursors ------------------------------------------------------------------------------------
    KV_USER_API BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
    KV_USER_API BOOL WINAPI SetCursorPos(int X, int Y);
    // hInstance NULL: the system cursors IDC_*. Module cursors come with the
    // resource loader.
    KV_USER_API HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
    KV_USER_API HCURSOR WINAPI SetCursor(HCURSOR hCursor);
    KV_USER_API HCURSOR WINAPI GetCursor();
    KV_USER_API int WINAPI ShowCursor(BOOL bShow);
    KV_USER_API BOOL WINAPI DestroyCursor(HCURSOR hCursor);
    KV_USER_API HCURSOR WINAPI CreateCursor(HINSTANCE hInst, int xHotSpot, int yHotSpot, int nWidth, int nHeight,
                                            const void* pvANDPlane, const void* pvXORPlane);

    // ---- painting -------------------------------------------------------------------------------------
    KV_USER_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
    KV_USER_API BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
    KV_USER_API BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
    KV_USER_API BOOL WINAPI UpdateWindow(HWND hWnd);
    KV_USER_API BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
    KV_USER_API HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
    KV_USER_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
    // GetDC(NULL) is a screen DC for measuring.
    KV_USER_API HDC WINAPI GetDC(HWND hWnd);
    KV_USER_API HDC WINAPI GetWindowDC(HWND hWnd);
    KV_USER_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
    KV_USER_API HWND WINAPI WindowFromDC(HDC hDC);

    // ---- metrics and colours -----------------------------------------------------------------------------
    KV_USER_API int WINAPI GetSystemMetrics(int nIndex);
    // The classic colour scheme, fixed, so that drawings do not depend on the desktop theme.
    KV_USER_API DWORD WINAPI GetSysColor(int nIndex);
    // Shared brushes; they must not be deleted.
    KV_USER_API HBRUSH WINAPI GetSysColorBrush(int nIndex);

    // ---- message boxes ---------------------------------------------------------------------------------------
    KV_USER_API int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
    KV_USER_API int WINAPI MessageBoxIndirectA(const MSGBOXPARAMSA* lpmbp);
    KV_USER_API BOOL WINAPI MessageBeep(UINT uType);

    // ---- clipboard formats and the viewer chain -------------------------------------------------------------
    // Same numbering space as RegisterWindowMessageA.
    KV_USER_API UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat);
    KV_USER_API int WINAPI GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount);
    // The new viewer gets WM_DRAWCLIPBOARD at once and whenever the clipboard
    // changes; it passes the message on to the returned next viewer.
    KV_USER_API HWND WINAPI SetClipboardViewer(HWND hWndNewViewer);
    KV_USER_API BOOL WINAPI ChangeClipboardChain(HWND hWndRemove, HWND hWndNewNext);
    KV_USER_API HWND WINAPI GetClipboardViewer();
}
