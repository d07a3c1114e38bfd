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
#include "win/controls.h"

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
    // Several windows placed as one change: the positions are kept and applied
    // together by EndDeferWindowPos, in the order they were given. A window
    // given twice takes the later position.
    KV_USER_API HDWP WINAPI BeginDeferWindowPos(int nNumWindows);
    KV_USER_API HDWP WINAPI DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx,
                                           int cy, UINT uFlags);
    KV_USER_API BOOL WINAPI EndDeferWindowPos(HDWP hWinPosInfo);
    KV_USER_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
    KV_USER_API BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT * lpwndpl);
    KV_USER_API BOOL WINAPI SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl);
    KV_USER_API BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
    KV_USER_API BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
    KV_USER_API int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
    // Top-level frames belong to the desktop's window manager, outside the
    // window rectangle; what is added is the menu bar (bMenu) and, for child
    // windows, their borders (WS_BORDER, WS_DLGFRAME, WS_THICKFRAME,
    // WS_EX_CLIENTEDGE, WS_EX_STATICEDGE).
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
    // Holds the pointer inside rect (screen coordinates; null lets it go):
    // reported positions are clamped and a pointer that leaves is moved
    // back. The end of a capture lets it go too.
    KV_USER_API BOOL WINAPI ClipCursor(const RECT* lpRect);
    // The clip in force, or the virtual screen without one.
    KV_USER_API BOOL WINAPI GetClipCursor(LPRECT lpRect);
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
    // The update region in client coordinates; its kind, or ERROR.
    KV_USER_API int WINAPI GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
    KV_USER_API BOOL WINAPI UpdateWindow(HWND hWnd);
    KV_USER_API BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
    KV_USER_API HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
    KV_USER_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
    // GetDC(NULL) is a screen DC for measuring.
    KV_USER_API HDC WINAPI GetDC(HWND hWnd);
    KV_USER_API HDC WINAPI GetWindowDC(HWND hWnd);
    // DCX_WINDOW gives GetWindowDC's DC, otherwise GetDC's; hrgnClip is not used.
    KV_USER_API HDC WINAPI GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags);
    KV_USER_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
    KV_USER_API HWND WINAPI WindowFromDC(HDC hDC);

    // ---- metrics and colours -----------------------------------------------------------------------------
    KV_USER_API int WINAPI GetSystemMetrics(int nIndex);
    // SPI_GETGRADIENTCAPTIONS (always TRUE) and SPI_GETWORKAREA (the primary
    // screen's available area); other actions fail.
    KV_USER_API BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT fWinIni);
    // The classic colour scheme, so that drawings do not depend on the desktop
    // theme, unless the program changed colours with SetSysColors.
    KV_USER_API DWORD WINAPI GetSysColor(int nIndex);
    // Shared brushes; they must not be deleted. After SetSysColors a brush of
    // the new colour is handed out (an older one stays valid).
    KV_USER_API HBRUSH WINAPI GetSysColorBrush(int nIndex);
    // For this process only: the colours change, then every top-level window
    // is sent WM_SYSCOLORCHANGE (SendNotifyMessage). FALSE for an index
    // outside 0-30, changing nothing.
    KV_USER_API BOOL WINAPI SetSysColors(int cElements, const INT* lpaElements, const COLORREF* lpaRgbValues);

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

    // ---- menus ------------------------------------------------------------------------------------------------------
    // Menu handles are opaque; a destroyed one is an error (ERROR_INVALID_MENU_HANDLE).
    // By command, an item is found in the menu and its submenus, depth first.
    KV_USER_API HMENU WINAPI CreateMenu();
    KV_USER_API HMENU WINAPI CreatePopupMenu();
    KV_USER_API BOOL WINAPI DestroyMenu(HMENU hMenu); // with its submenus
    KV_USER_API BOOL WINAPI IsMenu(HMENU hMenu);
    // From a resource (RT_MENU, normal or extended template); a damaged template
    // gives NULL with ERROR_INVALID_DATA.
    KV_USER_API HMENU WINAPI LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName);
    // A template the caller built in memory (read as trusted: no size is known).
    KV_USER_API HMENU WINAPI LoadMenuIndirectA(const void* lpMenuTemplate);
    KV_USER_API BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
    KV_USER_API BOOL WINAPI InsertMenuA(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem,
                                        LPCSTR lpNewItem);
    KV_USER_API BOOL WINAPI ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
    KV_USER_API BOOL WINAPI InsertMenuItemA(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOA lpmi);
    KV_USER_API BOOL WINAPI GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOA lpmii);
    KV_USER_API BOOL WINAPI SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOA lpmii);
    KV_USER_API BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags); // destroys a submenu
    KV_USER_API BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags); // keeps it
    // Previous check state (MF_CHECKED or MF_UNCHECKED), -1 without the item.
    KV_USER_API DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
    KV_USER_API BOOL WINAPI CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags);
    // Previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), -1 without the item.
    KV_USER_API BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
    KV_USER_API BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
    KV_USER_API UINT WINAPI GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags);
    KV_USER_API UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
    KV_USER_API int WINAPI GetMenuItemCount(HMENU hMenu);
    KV_USER_API UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos);
    KV_USER_API HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos);
    KV_USER_API int WINAPI GetMenuStringA(HMENU hMenu, UINT uIDItem, LPSTR lpString, int cchMax, UINT flags);
    KV_USER_API BOOL WINAPI SetMenuItemBitmaps(HMENU hMenu, UINT uPosition, UINT uFlags, HBITMAP hBitmapUnchecked,
                                               HBITMAP hBitmapChecked);
    KV_USER_API LONG WINAPI GetMenuCheckMarkDimensions();
    KV_USER_API BOOL WINAPI HiliteMenuItem(HWND hWnd, HMENU hMenu, UINT uIDHiliteItem, UINT uHilite);
    // The menu bar of a top-level window; it sits above the client area.
    KV_USER_API HMENU WINAPI GetMenu(HWND hWnd);
    KV_USER_API BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu);
    KV_USER_API BOOL WINAPI DrawMenuBar(HWND hWnd);
    // The window's copy of the system menu (bRevert FALSE); items added to it
    // come back as WM_SYSCOMMAND. bRevert TRUE goes back to the standard one.
    KV_USER_API HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert);
    // Modal until an item is chosen or the menu is dismissed. WM_INITMENU and
    // WM_INITMENUPOPUP (before each popup shows) and WM_MENUSELECT go to hWnd
    // unless TPM_NONOTIFY; the chosen command is posted as WM_COMMAND unless
    // TPM_RETURNCMD, which returns it (0 when none). A popup with
    // MF_MENUBREAK or MF_MENUBARBREAK items shows its columns.
    KV_USER_API BOOL WINAPI TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd,
                                           const RECT* prcRect);
    KV_USER_API BOOL WINAPI TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm);
    KV_USER_API BOOL WINAPI EndMenu();

    // ---- accelerators ----------------------------------------------------------------------------------------------
    KV_USER_API HACCEL WINAPI LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName);
    KV_USER_API HACCEL WINAPI CreateAcceleratorTableA(LPACCEL paccel, int cAccel);
    KV_USER_API BOOL WINAPI DestroyAcceleratorTable(HACCEL hAccel);
    KV_USER_API int WINAPI CopyAcceleratorTableA(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries);
    // A key message that matches an entry becomes WM_COMMAND (or WM_SYSCOMMAND
    // for a command of the system menu) sent to hWnd, HIWORD(wParam) 1; when
    // the command is an item of the window's menu, WM_INITMENU and
    // WM_INITMENUPOPUP come first and a disabled item sends nothing.
    KV_USER_API int WINAPI TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);

    // ---- dialogs -------------------------------------------------------------------------------------------------------
    // Templates in dialog units (normal or extended, win/resource_directory.h);
    // units convert through the average character width and height of the
    // template's font as fontconfig resolves it. Modal dialogs disable their
    // owner and run a nested event loop until EndDialog.
    KV_USER_API HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
    KV_USER_API HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
    KV_USER_API INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                               DLGPROC lpDialogFunc, LPARAM dwInitParam);
    KV_USER_API INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate,
                                                       HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam);
    KV_USER_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
    KV_USER_API LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
    KV_USER_API BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg);
    KV_USER_API BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
    // The base units of the system font (the default dialog font).
    KV_USER_API LONG WINAPI GetDialogBaseUnits();
    // Fills a dialog's list and combo boxes from the RT_DLGINIT resource of
    // the same name (what the framework does after WM_INITDIALOG). TRUE when
    // there is none; FALSE when it is damaged or names a missing control.
    KV_USER_API BOOL WINAPI kvExecuteDlgInit(HWND hDlg, HINSTANCE hInstance, LPCSTR lpName);
    KV_USER_API HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
    KV_USER_API HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
    KV_USER_API LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
    KV_USER_API BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
    KV_USER_API UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
    KV_USER_API BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
    KV_USER_API UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
    KV_USER_API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
    KV_USER_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
    KV_USER_API BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

    // ---- scroll bars and scrolling ---------------------------------------------------------------------------------
    // nBar SB_HORZ / SB_VERT: the window's own bars (WS_HSCROLL, WS_VSCROLL),
    // outside its client area; SB_CTL: a scroll bar control.
    KV_USER_API int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw);
    KV_USER_API BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi);
    KV_USER_API int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
    KV_USER_API int WINAPI GetScrollPos(HWND hWnd, int nBar);
    KV_USER_API BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
    KV_USER_API BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos);
    KV_USER_API BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow);
    KV_USER_API BOOL WINAPI EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows);
    // Moves the pixels of the client area's backing image (and with
    // SW_SCROLLCHILDREN the child windows); what is uncovered is invalidated
    // with SW_INVALIDATE.
    KV_USER_API int WINAPI ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip,
                                          HRGN hrgnUpdate, LPRECT prcUpdate, UINT flags);
    KV_USER_API BOOL WINAPI ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect,
                                         const RECT* lpClipRect);

    // ---- clipboard ----------------------------------------------------------------------------------------------------
    // Data in global memory blocks, over the desktop's clipboard: what a
    // program puts here is offered to other programs under MIME types
    // (win/clipboard_mime.h), and what they offer reads back as formats.
    KV_USER_API BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
    KV_USER_API BOOL WINAPI CloseClipboard();
    KV_USER_API BOOL WINAPI EmptyClipboard();
    // The clipboard owns hMem afterwards; NULL offers the format for rendering
    // on demand (WM_RENDERFORMAT to the owner).
    KV_USER_API HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
    KV_USER_API HANDLE WINAPI GetClipboardData(UINT uFormat);
    KV_USER_API BOOL WINAPI IsClipboardFormatAvailable(UINT format);
    KV_USER_API UINT WINAPI EnumClipboardFormats(UINT format);
    KV_USER_API int WINAPI CountClipboardFormats();
    KV_USER_API HWND WINAPI GetClipboardOwner();
    KV_USER_API HWND WINAPI GetOpenClipboardWindow();
    KV_USER_API int WINAPI GetPriorityClipboardFormat(UINT * paFormatPriorityList, int cFormats);

    // ---- bitmaps, icons and cursors from modules ---------------------------------------------------------------------
    KV_USER_API HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
    // hInstance NULL: the system icons IDI_*.
    KV_USER_API HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
    KV_USER_API HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy, UINT fuLoad);
    KV_USER_API HANDLE WINAPI CopyImage(HANDLE h, UINT type, int cx, int cy, UINT flags);
    KV_USER_API BOOL WINAPI DestroyIcon(HICON hIcon);
    KV_USER_API HICON WINAPI CopyIcon(HICON hIcon);
    KV_USER_API HICON WINAPI CreateIconIndirect(PICONINFO piconinfo);
    // The caller owns the two bitmaps it gets.
    KV_USER_API BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo);
    KV_USER_API BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
    KV_USER_API BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth,
                                       UINT istepIfAniCur, HBRUSH hbrFlickerFreeDraw, UINT diFlags);

    // ---- drawing helpers ------------------------------------------------------------------------------------------------
    // Single or several lines, alignment, vertical centre (single line), word
    // breaks, tabs, end and path ellipses, & prefixes, DT_CALCRECT; in the
    // font selected into the DC (DEFAULT_GUI_FONT when none). Returns the text
    // height.
    KV_USER_API int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format);
    KV_USER_API BOOL WINAPI DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);
    KV_USER_API BOOL WINAPI DrawFocusRect(HDC hDC, const RECT* lprc);
    KV_USER_API BOOL WINAPI DrawFrameControl(HDC hdc, LPRECT lprc, UINT uType, UINT uState);
    // DST_ICON only (lData the icon), at its own size inside cx x cy (0: the
    // icon's size): DSS_NORMAL as it is; DSS_DISABLED embossed, its ink (the
    // opaque pixels that are not white) in the highlight colour one pixel
    // right and down, then in the shadow colour in place. Other kinds: FALSE.
    KV_USER_API BOOL WINAPI DrawStateA(HDC hdc, HBRUSH hbrFore, DRAWSTATEPROC qfnCallBack, LPARAM lData, WPARAM wData,
                                       int x, int y, int cx, int cy, UINT uFlags);
}
