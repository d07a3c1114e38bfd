// The tool events: codes, the modifier and button bits, and the records the
// core sends with them. Every record starts with its size (sizeof) and a
// version; fields keep their order, and interface pointers are
// pointer-sized. tagEVVIEWDATA is declared with the document records.
#pragma once

#include "kmf/records/document.h"
#include "win/types.h"

struct IUnknown;
struct IMorView;
struct IMorMapper;
struct IMorUIManager;

// Event codes.
enum : int {
    TOOLEV_LBUTTONDOWN = 1,
    TOOLEV_RBUTTONDOWN = 2,
    TOOLEV_MBUTTONDOWN = 3,
    TOOLEV_LBUTTONUP = 4,
    TOOLEV_RBUTTONUP = 5,
    TOOLEV_MBUTTONUP = 6,
    TOOLEV_MOUSEMOVE = 7,
    TOOLEV_MOUSEWHEEL = 8,
    TOOLEV_SETCURSOR = 9,
    TOOLEV_STOP = 10,
    TOOLEV_START = 11,
    TOOLEV_DRAWMARKS = 12,
    TOOLEV_INIT = 13,
    TOOLEV_DOCUMENT = 14,
    TOOLEV_VIEW_CREATED = 15,
    TOOLEV_VIEW_DESTROYED = 16,
    TOOLEV_ATTACH_VIEW = 17,
    TOOLEV_DETACH_VIEW = 18,
    TOOLEV_USERINIT = 19,
    TOOLEV_TIMER = 20,
    TOOLEV_MODIFIER_DOWN = 21,
    TOOLEV_MODIFIER_UP = 22,
    TOOLEV_KEY = 23,
    TOOLEV_CHAR = 24,
    TOOLEV_DEADCHAR = 25,
    TOOLEV_COMMAND = 26,
    TOOLEV_LBUTTONDBLCLK = 30,
    TOOLEV_RBUTTONDBLCLK = 31,
    TOOLEV_MBUTTONDBLCLK = 32,
    TOOLEV_REMOVED = 33,
    TOOLEV_NOTIFY_FIRST = 400,
    TOOLEV_NOTIFY_LAST = 599,
    TOOLEV_VIEW_RESIZED = 412,
    TOOLEV_KEYBOARD_LANGUAGE = 415,
    TOOLEV_REDRAW_STARTS = 417,
    TOOLEV_REDRAW_RESTARTS = 418,
    TOOLEV_REDRAW_COMPLETE = 419,
    TOOLEV_VIEW_CHANGED = 420,
    TOOLEV_VIEW_ACTIVATED = 421,
    TOOLEV_VIEW_DEACTIVATED = 422,
    TOOLEV_PAGE_CHANGED = 436,
};

// Modifier bits (the keyboard tracker) and button bits (the tool host), as
// GetKeyState reports them together.
#define TOOLKEY_SHIFT 0x1u
#define TOOLKEY_CTRL 0x2u
#define TOOLKEY_ALT 0x4u
#define TOOLKEY_SHIFT2 0x10u
#define TOOLKEY_RCTRL 0x20u
#define TOOLKEY_RALT 0x40u
#define TOOLKEY_SPACE 0x80000000u
#define TOOLBTN_LEFT 0x8u
#define TOOLBTN_RIGHT 0x80u
#define TOOLBTN_MIDDLE 0x100u

// Event 436: the page a view shows changed.
struct tagEVVIEWPAGEDATA {
    DWORD cbSize;    // sizeof(tagEVVIEWPAGEDATA)
    DWORD dwVersion; // 1
    IMorView* pView;
    int nPage;
};

struct tagEVMOUSEDATA {
    DWORD cbSize;    // sizeof(tagEVMOUSEDATA)
    DWORD dwVersion; // 1
    IMorView* pView;
    LONG x; // client pixels
    LONG y;
};

struct tagEVWHEELDATA {
    DWORD cbSize;    // sizeof(tagEVWHEELDATA)
    DWORD dwVersion; // 1
    IMorView* pView;
    LONG x; // client pixels
    LONG y;
    LONG nDelta; // signed high word of the message's wParam
};

struct tagEVTIMERDATA {
    DWORD cbSize;    // sizeof(tagEVTIMERDATA)
    DWORD dwVersion; // 1
    IMorView* pView;
    UINT nTimerId;
};

struct tagEVKEYDATA {
    DWORD cbSize;    // sizeof(tagEVKEYDATA)
    DWORD dwVersion; // 0
    DWORD dwValue;   // a modifier bit, a key code or a UTF-16 character
};

// Version 2 from the UI manager, 3 from a keyboard shortcut.
struct tagEVCOMMANDDATA {
    DWORD cbSize; // sizeof(tagEVCOMMANDDATA)
    DWORD dwVersion;
    IUnknown* pDocument; // may be null
    IMorView* pView;     // may be null
    IMorUIManager* pUIManager;
    int nRow;
    int nItem;
};

struct tagEVINITTOOLDATA {
    DWORD cbSize;    // sizeof(tagEVINITTOOLDATA)
    DWORD dwVersion; // 2
    IUnknown* pDocument;
    IUnknown* pToolHost;
    GUID guid; // as given to StartTool; all zero for none
    HWND hMainWindow;
};

// The device context is written by the host when the event goes through
// SendEvent, given by the sender when a tool is called directly.
struct tagEVTOOLMARKSDATA {
    DWORD cbSize;    // sizeof(tagEVTOOLMARKSDATA)
    DWORD dwVersion; // 2
    IMorView* pView;
    IMorMapper* pMapper;
    HDC hdc;
    HRGN hClip; // 0 for none
};
