// The animation player window (see anim_player.h). A GIF's frames are the
// bitmap library's composed screens; a FLIC is decoded in order into one
// 8-bit picture.
#include "gifanim/anim_player.h"

#include "kbl32c.h"
#include "win/gdi.h"
#include "win/kernel.h"
#include "win/sync.h"
#include "win/thread.h"
#include "win/time.h"
#include "win/user.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kga {

namespace {

constexpr UINT_PTR kOwnTimer = 1;
constexpr UINT kOwnTimerMs = 10;
constexpr DWORD kTickMs = 5;
// A GIF delay under two hundredths is taken as a tenth of a second, as
// GIFs made for such viewers expect.
constexpr int kShortGifDelay = 2, kGifDelayForShort = 10;

DWORD (*g_clock)() = nullptr;
DWORD now()
{
    return g_clock ? g_clock() : ::GetTickCount();
}

// The frames of an animation file.
class Animation {
public:
    virtual ~Animation() = default;
    int width = 0, height = 0, frames = 0;
    // How many more times the frames run after the first time; kForever
    // for a file that loops without end.
    static constexpr int kForever = -1;
    int repeats = 0;
    virtual int DelayMs(int index) const = 0;
    // The picture of frame index, owned by the animation and valid until
    // the next call; 0 when it cannot be made.
    virtual short Frame(int index) = 0;
};

class GifAnimation : public Animation {
public:
    ~GifAnimation() override
    {
        KBLDeleteImage(m_shown);
        if (m_gif) KBLGifClose(m_gif);
    }
    bool Open(const char* path)
    {
        KBLGIFSCREEN screen{};
        m_gif = KBLGifOpen(path, &screen);
        if (!m_gif || screen.frames < 1 || screen.width < 1 || screen.height < 1) return false;
        width = screen.width;
        height = screen.height;
        // The looping extension's count: 0 for ever, n that many more
        // times; a file without it plays once.
        repeats = screen.loops == 0 ? kForever : std::max(0, screen.loops);
        for (int i = 0; i < screen.frames; ++i) {
            KBLGIFFRAME f{};
            // A damaged frame ends the animation before it.
            if (!KBLGifReadFrame(m_gif, i, &f)) break;
            KBLDeleteImage(f.image);
            m_delays.push_back(10 * (f.delay < kShortGifDelay ? kGifDelayForShort : f.delay));
        }
        frames = int(m_delays.size());
        return frames > 0;
    }
    int DelayMs(int index) const override { return m_delays[size_t(index)]; }
    // The library composes on from the screen it gave last, so frames asked
    // in order cost their own pixels.
    short Frame(int index) override
    {
        if (index == m_shownIndex && m_shown > 0) return m_shown;
        const short made = KBLGifComposeFrame(m_gif, index);
        if (made <= 0) return 0;
        KBLDeleteImage(m_shown);
        m_shown = made;
        m_shownIndex = index;
        return made;
    }

private:
    int m_gif = 0;
    std::vector<int> m_delays;
    short m_shown = 0;
    int m_shownIndex = -1;
};

class FlicAnimation : public Animation {
public:
    ~FlicAnimation() override
    {
        close();
        KBLDeleteImage(m_image);
    }
    bool Open(const char* path)
    {
        m_path = path;
        if (!reopen()) return false;
        width = m_flic->width;
        height = m_flic->height;
        frames = m_flic->frames;
        // The header's speed; a zero speed shows each frame for one tick.
        m_delay = int(std::max<DWORD>(m_flic->delay, kTickMs));
        m_image = KBLCreateImage(width, height, 8);
        return frames > 0 && width > 0 && height > 0 && m_image > 0;
    }
    int DelayMs(int) const override { return m_delay; }
    short Frame(int index) override
    {
        // The stream runs forwards only: an earlier frame starts it again.
        if (index < m_decoded - 1 && !reopen()) return 0;
        while (m_decoded <= index) {
            if (FLICStreamGetNextFrame(m_flic) != 0) return 0;
            ++m_decoded;
        }
        return FLICStreamFillImage8(m_flic, m_image, 0) == 0 ? m_image : 0;
    }

private:
    void close()
    {
        if (m_flic) FLICFileRelease(m_flic);
        m_flic = nullptr;
    }
    bool reopen()
    {
        close();
        m_decoded = 0;
        return FLICFileOpen(&m_flic, m_path.c_str()) == 0 && m_flic;
    }
    std::string m_path;
    HFLIC m_flic = nullptr;
    int m_decoded = 0; // frames decoded since the stream opened
    int m_delay = 0;
    short m_image = 0;
};

std::unique_ptr<Animation> openAnimation(const char* path)
{
    if (auto gif = std::make_unique<GifAnimation>(); gif->Open(path)) return gif;
    if (auto flic = std::make_unique<FlicAnimation>(); flic->Open(path)) return flic;
    return nullptr;
}

struct Ticks {
    HWND window = nullptr;
    HANDLE stop = nullptr;
    // Set while a tick waits in the queue: a busy window gets one at a time.
    std::atomic<bool> pending{false};
};

DWORD WINAPI tickThread(LPVOID argument)
{
    auto* t = static_cast<Ticks*>(argument);
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    while (::WaitForSingleObject(t->stop, kTickMs) == WAIT_TIMEOUT)
        if (!t->pending.exchange(true)) ::PostMessageA(t->window, WM_TIMER, 0, 0);
    return 0;
}

struct Player {
    std::unique_ptr<Animation> animation;
    int current = 0;
    DWORD due = 0;   // when the current frame's delay has passed
    int repeats = 0; // runs still to come after this one (Animation::kForever: no end)
    bool stopped = true;
    bool ownTimer = false;
    LPARAM display = 0;
    int pressed = -1; // the toolbar button held down
    Ticks ticks;
    HANDLE thread = nullptr;
};

Player* playerOf(HWND window)
{
    return reinterpret_cast<Player*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
}

DWORD styleOf(HWND window)
{
    return DWORD(::GetWindowLongA(window, GWL_STYLE));
}

int toolbarHeight(HWND window)
{
    return styleOf(window) & kAnimNoToolbar ? 0 : kAnimToolbarHeight;
}

// The toolbar's buttons: 0 plays from the first frame, 1 stops.
RECT buttonRect(int button)
{
    return RECT{2 + button * kAnimToolbarButton, 1, 2 + (button + 1) * kAnimToolbarButton - 2, kAnimToolbarHeight - 1};
}

void setTimer(HWND window, Player* p, bool on)
{
    // The tick thread, once there, drives the frames alone.
    on = on && !p->thread;
    if (on == p->ownTimer) return;
    p->ownTimer = on;
    if (on)
        ::SetTimer(window, kOwnTimer, kOwnTimerMs, nullptr);
    else
        ::KillTimer(window, kOwnTimer);
}

void play(HWND window, Player* p)
{
    if (!p->animation) return;
    p->current = 0;
    p->stopped = false;
    p->repeats = p->animation->repeats;
    p->due = now() + DWORD(p->animation->DelayMs(0));
    setTimer(window, p, true);
    ::InvalidateRect(window, nullptr, FALSE);
}

void stop(HWND window, Player* p)
{
    p->stopped = true;
    setTimer(window, p, false);
}

int runMs(const Animation& a)
{
    int total = 0;
    for (int i = 0; i < a.frames; ++i) total += a.DelayMs(i);
    return total;
}

// Moves on by the frames whose delays have passed; after the last one's the
// frames run again as long as the file's loop count asks, else the playback
// has ended, on the last frame.
void step(HWND window, Player* p)
{
    if (p->stopped || !p->animation) return;
    const DWORD t = now();
    const int before = p->current;
    // Behind by more than a whole run (a window that got no ticks for a
    // while): on from the frame shown, not through every run missed.
    if (p->repeats != 0 && int(t - p->due) > runMs(*p->animation)) p->due = t;
    while (int(t - p->due) >= 0) {
        if (p->current + 1 >= p->animation->frames) {
            if (p->repeats == 0) {
                stop(window, p);
                break;
            }
            if (p->repeats != Animation::kForever) --p->repeats;
            p->current = 0;
        } else {
            ++p->current;
        }
        p->due += DWORD(p->animation->DelayMs(p->current));
    }
    if (p->current != before) ::InvalidateRect(window, nullptr, FALSE);
}

std::string fileName(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

LRESULT load(HWND window, Player* p, const char* path)
{
    if (!p || !path || std::strlen(path) < 4) return 0;
    stop(window, p);
    p->animation = openAnimation(path);
    ::InvalidateRect(window, nullptr, FALSE);
    if (!p->animation) return 0;
    const DWORD style = styleOf(window);
    if (style & kAnimTitleFromFile) ::SetWindowTextA(window, fileName(path).c_str());
    if (!(style & WS_CHILD)) {
        // A window of its own takes the animation's size, wide enough for
        // its toolbar.
        RECT outer{}, inner{};
        ::GetWindowRect(window, &outer);
        ::GetClientRect(window, &inner);
        int w = p->animation->width, h = p->animation->height + toolbarHeight(window);
        if (toolbarHeight(window)) w = std::max(w, 2 * kAnimToolbarButton + 4);
        w += (outer.right - outer.left) - (inner.right - inner.left);
        h += (outer.bottom - outer.top) - (inner.bottom - inner.top);
        ::SetWindowPos(window, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A player made hidden (as children are) shows what it plays.
    if (!::IsWindowVisible(window)) ::ShowWindow(window, SW_SHOWNA);
    play(window, p);
    return 1;
}

// Where the picture goes in the area below the toolbar.
RECT pictureRect(HWND window, const Player* p, const RECT& area)
{
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    double w = p->animation->width, h = p->animation->height;
    const DWORD style = styleOf(window);
    const bool larger = w > aw || h > ah;
    if ((p->display == kAnimDisplayFit || ((style & kAnimShrinkToFit) && larger)) && aw > 0 && ah > 0) {
        const double scale = std::min(aw / w, ah / h);
        w = std::max(1.0, w * scale + 0.5);
        h = std::max(1.0, h * scale + 0.5);
    }
    RECT r{area.left, area.top, area.left + int(w), area.top + int(h)};
    if (style & kAnimCentred) ::OffsetRect(&r, (aw - int(w)) / 2, (ah - int(h)) / 2);
    return r;
}

void paintToolbar(HDC dc, const Player* p, int width)
{
    RECT bar{0, 0, width, kAnimToolbarHeight};
    ::FillRect(dc, &bar, ::GetSysColorBrush(COLOR_BTNFACE));
    for (int b = 0; b < 2; ++b) {
        RECT r = buttonRect(b);
        ::DrawEdge(dc, &r, p->pressed == b ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(BLACK_BRUSH));
        HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
        if (b == 0) {
            const POINT triangle[3] = {{cx - 4, cy - 6}, {cx + 5, cy}, {cx - 4, cy + 6}};
            ::Polygon(dc, triangle, 3);
        } else {
            ::Rectangle(dc, cx - 5, cy - 5, cx + 5, cy + 5);
        }
        ::SelectObject(dc, oldPen);
        ::SelectObject(dc, oldBrush);
    }
}

void paint(HWND window, Player* p)
{
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(window, &ps);
    RECT client{};
    ::GetClientRect(window, &client);
    const int bar = toolbarHeight(window);
    if (bar) paintToolbar(dc, p, client.right);
    const RECT area{0, bar, client.right, client.bottom};
    HBRUSH around = styleOf(window) & kAnimWindowColour ? ::GetSysColorBrush(COLOR_WINDOW)
                                                        : static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    const short frame = p && p->animation ? p->animation->Frame(p->current) : 0;
    if (frame <= 0) {
        ::FillRect(dc, &area, around);
        ::EndPaint(window, &ps);
        return;
    }
    const RECT dest = pictureRect(window, p, area);
    // Round the picture only, so that a frame does not flash the background.
    const RECT bands[4] = {{area.left, area.top, area.right, dest.top},
                           {area.left, dest.bottom, area.right, area.bottom},
                           {area.left, dest.top, dest.left, dest.bottom},
                           {dest.right, dest.top, area.right, dest.bottom}};
    for (const RECT& b : bands)
        if (b.right > b.left && b.bottom > b.top) ::FillRect(dc, &b, around);
    ::FillRect(dc, &dest, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    const bool own = dest.right - dest.left == p->animation->width && dest.bottom - dest.top == p->animation->height;
    if (own)
        KBLBitBlt(dc, dest, frame, area, KBL_BLT_NEAREST, SRCCOPY, 0);
    else
        KBLStretchBlt(dc, dest, frame, area, KBL_BLT_SMOOTH, SRCCOPY, 0);
    ::EndPaint(window, &ps);
}

int buttonAt(HWND window, LPARAM lParam)
{
    if (!toolbarHeight(window)) return -1;
    const POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
    for (int b = 0; b < 2; ++b) {
        const RECT r = buttonRect(b);
        if (::PtInRect(&r, at)) return b;
    }
    return -1;
}

bool isForwardedInput(UINT message)
{
    return message == WM_KEYDOWN || (message >= WM_MOUSEMOVE && message <= WM_RBUTTONUP);
}

// The same message to the parent, a point in its client coordinates.
void postToParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND parent = ::GetParent(window);
    if (!parent) return;
    if (message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK) {
        POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
        ::MapWindowPoints(window, parent, &at, 1);
        lParam = MAKELPARAM(at.x, at.y);
    }
    ::PostMessageA(parent, message, wParam, lParam);
}

void startTicks(HWND window, Player* p)
{
    if (p->thread) return;
    p->ticks.window = window;
    p->ticks.stop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!p->ticks.stop) return;
    p->thread = ::CreateThread(nullptr, 0, tickThread, &p->ticks, 0, nullptr);
    if (!p->thread) {
        ::CloseHandle(p->ticks.stop);
        p->ticks.stop = nullptr;
        return;
    }
    // The thread's ticks take over from the window's own timer.
    if (p->ownTimer) {
        ::KillTimer(window, kOwnTimer);
        p->ownTimer = false;
    }
}

void endTicks(Player* p)
{
    if (!p->thread) return;
    ::SetEvent(p->ticks.stop);
    ::WaitForSingleObject(p->thread, INFINITE);
    ::CloseHandle(p->thread);
    ::CloseHandle(p->ticks.stop);
    p->thread = nullptr;
}

LRESULT CALLBACK playerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Player* p = playerOf(window);
    if (p && isForwardedInput(message) && !(styleOf(window) & kAnimKeepInput))
        postToParent(window, message, wParam, lParam);
    switch (message) {
    case WM_CREATE:
        p = new Player;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
        return 0;
    case kAnimLoad: return load(window, p, reinterpret_cast<const char*>(lParam));
    case kAnimRestart:
        if (p) play(window, p);
        return 0;
    case kAnimStop:
        if (p) stop(window, p);
        return 0;
    case kAnimDisplay:
        if (!p) return 0;
        p->display = lParam;
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
    case kAnimIsStopped: return p && p->stopped ? 1 : 0;
    case kAnimStartTicks:
        if (p) startTicks(window, p);
        return 0;
    case WM_TIMER:
        if (!p) return 0;
        if (wParam == 0) p->ticks.pending = false;
        if (wParam == 0 || wParam == kOwnTimer) step(window, p);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            ::PostMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_CONTEXTMENU:
        // The parent has the right button itself and makes its own menu.
        if (!(styleOf(window) & kAnimKeepInput)) return 0;
        break;
    case WM_LBUTTONDOWN:
        if (::GetWindowLongA(window, GWL_STYLE) & WS_CHILD) ::SetFocus(window);
        if (p && (p->pressed = buttonAt(window, lParam)) >= 0) {
            ::SetCapture(window);
            ::InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (p && p->pressed >= 0) {
            const int button = p->pressed;
            p->pressed = -1;
            ::ReleaseCapture();
            ::InvalidateRect(window, nullptr, FALSE);
            if (buttonAt(window, lParam) == button) {
                if (button == 0)
                    play(window, p);
                else
                    stop(window, p);
            }
        }
        return 0;
    case WM_SIZE: ::InvalidateRect(window, nullptr, FALSE); break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(window, p); return 0;
    case WM_NCDESTROY:
        if (p) {
            endTicks(p);
            if (p->ownTimer) ::KillTimer(window, kOwnTimer);
            delete p;
            ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        }
        break;
    default: break;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

WNDPROC g_forwardedPrevious = nullptr;

LRESULT CALLBACK forwardingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR ||
        (message >= WM_MOUSEMOVE && message <= WM_RBUTTONUP))
        postToParent(window, message, wParam, lParam);
    return g_forwardedPrevious ? ::CallWindowProcA(g_forwardedPrevious, window, message, wParam, lParam)
                               : ::DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

BOOL RegisterAnimPlayerClass()
{
    WNDCLASSA existing{};
    if (::GetClassInfoA(nullptr, kAnimPlayerClass, &existing)) return TRUE;
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = playerProc;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kAnimPlayerClass;
    return ::RegisterClassA(&wc) != 0;
}

void ForwardInputToParent(HWND window)
{
    if (!::IsWindow(window)) return;
    const auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&forwardingProc)));
    if (previous != &forwardingProc) g_forwardedPrevious = previous;
}

void SetAnimPlayerClock(DWORD (*clock)())
{
    g_clock = clock;
}

} // namespace kga
