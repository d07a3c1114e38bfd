// A window's record, its class's, and the calls that find windows and walk
// their tree (window.cpp, window_tree.cpp, window_geometry.cpp).
#pragma once

#include "win/user.h"

#include <QImage>
#include <QRect>
#include <QRegion>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kvuser {

struct WndClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE inst = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCSTR menuName = nullptr; // resource id or points into menuText
    std::string menuText;
    std::vector<BYTE> extra;
    int windows = 0;
};

class KvWidget;
class Control;

// A window's own scroll bar (SB_HORZ or SB_VERT).
struct ScrollBarState {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false;
    UINT disabledArrows = 0; // ESB_DISABLE_*
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WndClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR id = 0; // control id of a child, menu handle of a top-level
    LONG_PTR userData = 0;
    HINSTANCE inst = nullptr;
    std::vector<BYTE> extra;
    std::string text;
    HWND parent = nullptr; // null for top-level windows
    HWND owner = nullptr;
    bool messageOnly = false;
    bool desktop = false;
    bool shownQuietly = false;    // shown with SWP_NOACTIVATE, its widget not yet shown
    bool placedByDesktop = false; // made at CW_USEDEFAULT: the window manager places it
    std::vector<HWND> children;   // z-order, topmost first
    DWORD tid = 0;
    RECT rect{};    // in the parent's client coordinates (screen for top-levels)
    QRegion update; // client coordinates
    bool erasePending = false;
    bool internalPaint = false;
    std::unique_ptr<QImage> surface;
    // The pixels of the surface once it has been resized: room for a size up
    // to surfaceRoomX x surfaceRoomY, so that resizing within it copies nothing.
    std::shared_ptr<unsigned char[]> surfaceBuffer;
    int surfaceRoomX = 0, surfaceRoomY = 0;
    int dcCount = 0;
    bool resizePending = false;
    KvWidget* widget = nullptr;
    RECT normalRect{}; // restored rectangle while minimised or maximised
    POINT minPos{-1, -1};
    POINT maxPos{-1, -1};
    bool destroying = false;
    bool destroyed = false;
    // Non-client insets (menu bar, scroll bars, borders of child windows):
    // the client area is rect less these, as WM_NCCALCSIZE answered.
    RECT nc{};
    ScrollBarState bars[2];
    HMENU sysMenu = nullptr;
    // What the window drew through its window DC (GetWindowDC), the size of
    // its rectangle: shown in the non-client area once it exists. The window
    // is sent WM_NCPAINT when its non-client area needs drawing.
    std::shared_ptr<QImage> ncSurface;
    bool ncPaintPending = false;
    bool ncActive = false;            // a child's caption in the active colours (WM_NCACTIVATE)
    int ncPressed = 0;                // the caption button held down (its hit-test code)
    std::shared_ptr<Control> control; // a control class's Qt side
};
using WindowPtr = std::shared_ptr<Window>;

WindowPtr findLocked(HWND h);      // with the lock held; null when missing
WindowPtr findValidLocked(HWND h); // the same, setting ERROR_INVALID_WINDOW_HANDLE when missing
WindowPtr getWindow(HWND h);       // takes the lock; sets ERROR_INVALID_WINDOW_HANDLE when missing
inline HWND liveLocked(HWND h)
{
    return findLocked(h) ? h : nullptr;
} // h while its window lives
bool isDescendantLocked(HWND ancestor, HWND h);
bool isVisibleLocked(const Window& w);     // itself and every ancestor
POINT clientOriginLocked(const Window& w); // screen position of the client origin
HWND topLevelOfLocked(HWND h);
void ensureSurfaceLocked(Window& w);
void resizeSurfaceLocked(Window& w);
QRect clientQRect(const Window& w); // the client area at 0, 0
inline LONG clientWidth(const Window& w)
{
    return std::max<LONG>(0, w.rect.right - w.rect.left - w.nc.left - w.nc.right);
}
inline LONG clientHeight(const Window& w)
{
    return std::max<LONG>(0, w.rect.bottom - w.rect.top - w.nc.top - w.nc.bottom);
}
POINT windowOriginLocked(const Window& w); // screen position of the window rectangle
// notify false: no WM_NCDESTROY (a window refused before its first message).
void freeWindowTree(HWND h, bool notify = true);
BOOL setPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags, bool forceSize);

} // namespace kvuser
