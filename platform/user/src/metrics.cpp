// System metrics and colours, the screen size they follow, and the
// double-click time.
#include "metrics.h"
#include "user_state.h"

#include "win/gdi.h"
#include "win/user_testing.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kvuser {

// The primary screen is asked on the GUI thread only; other threads see the
// size it last reported.
static std::atomic<int> g_screenCx{1024}, g_screenCy{768};
// Colours set by SetSysColors: bit 32 marks one that was set.
static std::atomic<uint64_t> g_sysColors[31];

// Answers the Win32 queries for system metrics, colours, the double-click time and the work area
// from fixed tables, values set by the program and what Qt reports. Sizes go through screenWidth
// and screenHeight, where an override comes first, then a fresh reading on the GUI thread, then
// the last reading kept in two atomics. SetSysColors and GetSysColorBrush share the brush cache
// under st().mx, so a changed colour and its dropped brush appear together. GetSysColor takes no
// lock, which lets GetSysColorBrush call it while holding that one.
static void refreshScreen()
{
    if (!onGuiThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        g_screenCx = s->geometry().width();
        g_screenCy = s->geometry().height();
    }
}

// Off the GUI thread refreshScreen returns without a reading, so the caller gets the last stored
// width, or 1024 if none was ever taken.
int screenWidth()
{
    if (int o = st().screenCx; o > 0) return o;
    refreshScreen();
    return g_screenCx;
}

int screenHeight()
{
    if (int o = st().screenCy; o > 0) return o;
    refreshScreen();
    return g_screenCy;
}

} // namespace kvuser

using namespace kvuser;

// Each axis is overridden by itself, and zero or less clears it: (800, 0) fixes the width at 800
// while the height follows the screen again.
void kvSetScreenSizeOverride(int cx, int cy)
{
    std::lock_guard lk(st().mx);
    st().screenCx = cx > 0 ? cx : 0;
    st().screenCy = cy > 0 ? cy : 0;
}

KV_EXTERN_C
{
    int WINAPI GetSystemMetrics(int i)
    {
        int cx = screenWidth(), cy = screenHeight();
        switch (i) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
        case SM_CXMAXIMIZED:
        case SM_CXMAXTRACK:
        case SM_CXVIRTUALSCREEN: return cx;
        case SM_CYSCREEN:
        case SM_CYMAXIMIZED:
        case SM_CYMAXTRACK:
        case SM_CYVIRTUALSCREEN: return cy;
        // The full-screen client height leaves out the 19 pixel caption given by SM_CYCAPTION, so
        // a 768 pixel screen gives 749.
        case SM_CYFULLSCREEN: return cy - 19;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL: return 16;
        case SM_CYCAPTION: return 19;
        case SM_CXBORDER:
        case SM_CYBORDER:
        case SM_CXFOCUSBORDER:
        case SM_CYFOCUSBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXFRAME:
        case SM_CYFRAME: return 4;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR: return 32;
        case SM_CYMENU: return 19;
        case SM_MOUSEPRESENT:
        case SM_MOUSEWHEELPRESENT:
        case SM_CMONITORS:
        case SM_SAMEDISPLAYFORMAT: return 1;
        case SM_CMOUSEBUTTONS: return 3;
        case SM_CXMIN:
        case SM_CXMINTRACK: return 112;
        case SM_CYMIN:
        case SM_CYMINTRACK: return 27;
        case SM_CXSIZE:
        case SM_CYSIZE:
        case SM_CXMENUSIZE:
        case SM_CYMENUSIZE: return 18;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG: return 4;
        case SM_CXICONSPACING:
        case SM_CYICONSPACING: return 75;
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CYSMCAPTION: return 15;
        case SM_CXSMSIZE:
        case SM_CYSMSIZE: return 12;
        case SM_CXMINIMIZED: return 160;
        case SM_CYMINIMIZED: return 24;
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK: return 13;
        default: return 0;
        }
    }

    DWORD WINAPI GetSysColor(int i)
    {
        // The position in the table is the colour index. Its 31 entries must stay in step with
        // g_sysColors and with the 0 to 30 checks in the functions below.
        static const COLORREF classic[31] = {
            RGB(200, 200, 200), RGB(0, 128, 128),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
            RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
            RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),     RGB(255, 255, 255),
            RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
            RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
            RGB(181, 181, 181), RGB(0, 0, 255),     RGB(16, 132, 208),  RGB(181, 181, 181), RGB(0, 0, 128),
            RGB(192, 192, 192)};
        if (i < 0 || i > 30) return 0;
        const uint64_t set = g_sysColors[i].load(std::memory_order_relaxed);
        // The mark in bit 32 tells a colour set to black from one never set: black is stored as
        // 0x100000000 and comes back as 0, while a plain 0 falls through to the table.
        return (set >> 32) ? static_cast<COLORREF>(set & 0xffffffffu) : classic[i];
    }

    BOOL WINAPI SetSysColors(int n, const INT* elements, const COLORREF* values)
    {
        // A count of zero is accepted even with null arrays; it changes no colour but still sends
        // the notification.
        if (n < 0 || (n > 0 && (!elements || !values))) return FALSE;
        // Every index is checked before the first store, so one bad index leaves all colours as
        // they were.
        for (int k = 0; k < n; ++k)
            if (elements[k] < 0 || elements[k] > 30) return FALSE;
        {
            // Colour and cached brush change under one lock; otherwise GetSysColorBrush could
            // cache a brush of the old colour after the slot was cleared.
            std::lock_guard lk(st().mx);
            for (int k = 0; k < n; ++k) {
                g_sysColors[elements[k]].store((uint64_t{1} << 32) | (values[k] & 0xffffffu));
                // Brushes handed out earlier may still be selected somewhere:
                // they stay, and the next caller gets one of the new colour.
                st().sysBrushes[elements[k]] = nullptr;
            }
        }
        // The list is copied so that the messages go out with the lock released: a window
        // procedure may well ask for a brush, which takes the same lock.
        std::vector<HWND> tops;
        {
            std::lock_guard lk(st().mx);
            tops = st().topLevels;
        }
        for (HWND h : tops) SendNotifyMessageA(h, WM_SYSCOLORCHANGE, 0, 0);
        return TRUE;
    }

    HBRUSH WINAPI GetSysColorBrush(int i)
    {
        if (i < 0 || i > 30) return nullptr;
        std::lock_guard lk(st().mx);
        auto& b = st().sysBrushes[i];
        // The brush is made on first request and then shared by later callers until SetSysColors
        // empties the slot.
        if (!b) b = CreateSolidBrush(GetSysColor(i));
        return b;
    }

    UINT WINAPI GetDoubleClickTime()
    {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return static_cast<UINT>(app->styleHints()->mouseDoubleClickInterval());
        return 500;
    }

    BOOL WINAPI SystemParametersInfoA(UINT action, UINT, LPVOID param, UINT)
    {
        if (!param) return FALSE;
        switch (action) {
        case SPI_GETGRADIENTCAPTIONS: *static_cast<BOOL*>(param) = TRUE; return TRUE;
        case SPI_GETWORKAREA: {
            RECT r{0, 0, screenWidth(), screenHeight()};
            if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                if (QScreen* scr = app->primaryScreen()) {
                    QRect g = scr->availableGeometry();
                    // QRect::right() is left + width - 1, but a RECT ends one past the last pixel,
                    // so the edges are computed: left 0 and width 1920 give right 1920.
                    r = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
                }
            }
            *static_cast<RECT*>(param) = r;
            return TRUE;
        }
        default: return FALSE;
        }
    }
}
