// Shared state of the window layer. One process-wide lock guards every table
// below; it is never held while a window procedure, hook or Qt call runs.
#pragma once

#include "win/user.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QImage>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class QKeyEvent;
class QLocale;
class QPainter;
class QScrollBar;
class QMouseEvent;
class QObject;
class QWheelEvent;
class QWidget;

namespace kvuser {

using Clock = std::chrono::steady_clock;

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
    bool shownQuietly = false;  // shown with SWP_NOACTIVATE, its widget not yet shown
    std::vector<HWND> children; // z-order, topmost first
    DWORD tid = 0;
    RECT rect{};    // in the parent's client coordinates (screen for top-levels)
    QRegion update; // client coordinates
    bool erasePending = false;
    bool internalPaint = false;
    std::unique_ptr<QImage> surface;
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
    std::shared_ptr<Control> control; // a control class's Qt side
};
using WindowPtr = std::shared_ptr<Window>;

// A message sent to a window of another thread, or a call run there.
struct Sent {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<LRESULT()> call;
    LRESULT result = 0;
    bool done = false;
    bool notify = false; // nobody waits for it
    DWORD senderTid = 0;
};
using SentPtr = std::shared_ptr<Sent>;

struct ThreadQueue {
    DWORD tid = 0;
    bool gui = false;
    std::condition_variable cv;
    unsigned wakeSeq = 0;
    std::deque<MSG> posted;
    std::deque<SentPtr> sent;
    bool quit = false;
    int quitCode = 0;
    bool quitReported = false; // to the quit handler
    DWORD lastTime = 0;
    DWORD lastPos = 0;
    std::vector<SentPtr> receiving; // cross-thread messages being handled, innermost last
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    BYTE keys[256] = {};
    bool pumpPending = false;
    std::vector<int> explicitLevels; // Qt loop levels of GetMessage/PeekMessage waits on the GUI thread
    bool alive = true;
};
using QueuePtr = std::shared_ptr<ThreadQueue>;

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    DWORD tid;
    UINT elapse;
    TIMERPROC proc;
    Clock::time_point due;
};

struct Hook {
    HHOOK handle;
    int type;
    HOOKPROC proc;
    DWORD filterTid; // 0: every thread
    DWORD ownerTid;
    unsigned seq;
};

// A cursor or an icon (the same kind of handle, as in Win32).
struct CursorObj {
    int shape = 0; // Qt::CursorShape
    bool system = false;
    bool icon = false;
    QImage image; // CreateCursor, icons, cursors from resources
    int hotX = 0, hotY = 0;
};

struct DcRecord {
    HWND hwnd = nullptr;
    WindowPtr window; // keeps the surface alive
    bool screen = false;
    bool paint = false;
    QRegion paintRegion; // BeginPaint: the region the background is erased in
};

struct State {
    std::mutex mx;
    std::unordered_map<HWND, WindowPtr> windows;
    std::vector<HWND> topLevels; // z-order, topmost first
    ULONG_PTR nextHandle = 0x10020;
    std::vector<std::shared_ptr<WndClass>> classes;
    std::map<std::string, UINT> atomsByName; // folded name -> number
    std::map<UINT, std::string> atomNames;
    UINT nextAtom = 0xC000;
    std::unordered_map<DWORD, QueuePtr> queues;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimer = 0x7FFF;
    std::vector<Hook> hooks; // newest first
    unsigned nextHookSeq = 1;
    std::unordered_map<HCURSOR, CursorObj> cursors;
    ULONG_PTR nextCursor = 0x30000;
    HCURSOR currentCursor = nullptr;
    int cursorCount = 0;
    POINT cursorPos{0, 0};
    BYTE asyncKeys[256] = {};
    std::unordered_map<HDC, DcRecord> dcs;
    HWND desktop = nullptr;
    HWND foreground = nullptr;
    HWND clipViewer = nullptr;
    HWND lastMouseWindow = nullptr;
    std::atomic<int> screenCx{0}, screenCy{0};
    KvMessageBoxAnswerer answerer;
    KvMessageFilter guiFilter;
    KvQuitHandler quitHandler;
    HBRUSH sysBrushes[31] = {};
    DWORD guiTid = 0;
};

State& st();

// ---- thread and system services (window.cpp) -------------------------------------
DWORD currentTid();
void setError(DWORD code);
DWORD tickNow();
bool onGuiThread();

// ---- windows (window.cpp) ------------------------------------------------------------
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
std::string foldName(const char* s);

// ---- the default window procedure (defproc.cpp) ----------------------------------------------
int copyText(const std::string& text, char* buf, size_t max); // UTF-8 safe, returns bytes copied

// ---- queues and sending (message.cpp) --------------------------------------------------------
QueuePtr currentQueue();           // creates it
QueuePtr queueOfLocked(DWORD tid); // with the lock held, may be null
void wakeLocked(ThreadQueue& q);
void postLocked(ThreadQueue& q, const MSG& m, bool coalesceMove = false);
void postInput(HWND target, UINT msg, WPARAM wp, LPARAM lp, DWORD privateChar = 0);
LRESULT runOnThread(DWORD tid, std::function<LRESULT()> fn); // blocks, serving sent messages
void processIncomingSent(ThreadQueue& q);
// hookMode: 0 dispatched (no WH_CALLWNDPROC), 1 sent by this thread, 2 sent by another thread.
LRESULT callWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, int hookMode);

// ---- the pump (pump.cpp) -----------------------------------------------------------------------
void ensureGuiPump();
void schedulePump(ThreadQueue& q);            // with the lock held
void armGuiTimer();                           // any thread
void postToGuiLoop(std::function<void()> fn); // runs fn from the GUI thread's loop, once it has one
// The window filter of GetMessage/PeekMessage: null any, -1 thread messages only,
// else the window and its descendants.
bool hwndMatchesLocked(HWND filter, HWND h);

// ---- hooks (hooks.cpp) and timers (timers.cpp) -------------------------------------------------
LRESULT callHooks(int type, int code, WPARAM wp, LPARAM lp, bool* called = nullptr);
void removeThreadTimersLocked(HWND hwnd);
Clock::time_point nextTimerDueLocked(DWORD tid, bool* any);

// ---- the widget (qt_widget.cpp) and Qt input (qt_input.cpp) ------------------------------------
void widgetCreate(HWND h); // GUI thread, without the lock
void widgetSync(HWND h);   // geometry, visibility, title, enabled
void widgetDestroy(KvWidget* w);
void widgetReparent(HWND h);
void widgetRestack(HWND parent); // child widgets follow the z-order of the windows
void widgetRepaint(HWND h, const QRect& r);
void widgetSetFocus(HWND h);
void widgetActivate(HWND h);
bool activationChanging(); // inside SetActiveWindow on this thread
QWidget* widgetOfLocked(const Window& w);
// Input events of the widget of hwnd as messages; kind: 0 move, 1 press,
// 2 release, 3 double click.
// at: the point in hwnd's window rectangle when the event's own is not;
// out: what was posted (a control keeps the Qt event for its default handling).
struct PostedInput {
    HWND target = nullptr;
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    bool posted = false;
};
void mouseInput(HWND hwnd, QMouseEvent* e, int kind, const QPoint* at = nullptr, PostedInput* out = nullptr);
void wheelInput(HWND hwnd, QWheelEvent* e, const QPoint* at = nullptr, PostedInput* out = nullptr);
// out given: the key goes to hwnd itself, not to the focus window.
void keyInput(HWND hwnd, QKeyEvent* e, bool up, PostedInput* out = nullptr);

// ---- input state (input_state.cpp) and cursors (cursor.cpp) -----------------------------------
void keyStateFromMessage(BYTE* keys, const MSG& m);
// The toolkit's application state and input locale as messages
// (app_state.cpp); connected once the GUI thread's pump exists.
void connectApplicationState(QObject* context);
void applicationActivated(bool active);
void inputLanguageChanged(const QLocale& locale);
// In a key-down's lPrivate: the character is a dead key's mark, which
// TranslateMessage sends as WM_DEADCHAR or WM_SYSDEADCHAR.
inline constexpr DWORD kDeadCharFlag = 0x80000000u;
// The character a key makes on the US layout with these modifiers, or 0.
int charFromVirtualKey(int vk, bool shift, bool ctrl, bool alt, bool caps);
void applyCursor();
// A new icon or cursor handle for an image (ARGB32 premultiplied); shared
// ones (LR_SHARED, system icons) are never destroyed.
HICON addIconObject(const QImage& image, int hotX, int hotY, bool icon, bool shared = false);
HCURSOR loadModuleCursor(HINSTANCE inst, LPCSTR name);

// ---- paint (paint.cpp) -------------------------------------------------------------------------
void invalidateLocked(Window& w, const QRegion& r, bool erase);
bool paintRegionOfDc(HDC dc, QRegion* out); // BeginPaint DCs only
bool findPaintWindowLocked(DWORD tid, HWND filter, HWND* out);

// ---- the non-client area (nonclient.cpp) -----------------------------------------------------
// The client area within the window's rectangle from its styles, menu bar and
// scroll bars; true when the insets changed.
bool recalcNonClient(HWND h);
RECT defaultNcInsets(HWND h); // what DefWindowProcA answers
int menuBarHeight();
void widgetSyncNonClient(HWND h); // menu bar and scroll bar widgets of the window's widget
void paintNonClient(HWND h, QPainter& p, const QRect& widgetRect);
// The scroll bar state of a window (SB_HORZ, SB_VERT) or of a scroll bar
// control (SB_CTL): the new position (clamped), and whether the range is empty.
int storeScrollInfo(HWND h, int bar, const SCROLLINFO* si, bool* empty);
BOOL loadScrollInfo(HWND h, int bar, SCROLLINFO* si);
void bindControlScrollBar(QScrollBar* bar, HWND control);
void applyControlScrollBar(QScrollBar* bar, HWND control);

// ---- menus (menu.cpp) ---------------------------------------------------------------------------
bool menuValid(HMENU m);
void syncMenuBarWidget(HWND h, QWidget* frame); // the QMenuBar of the window's menu
void destroyWindowMenus(Window& w);             // system menu copy, with the lock held
LRESULT defSysKeyMenu(HWND h, WPARAM key);      // SC_KEYMENU

// Registers the standard and common control classes and the dialog class (once).
void ensureSystemClasses();
// Gives a registered class a fixed atom (the dialog class is MAKEINTATOM(0x8002)).
void setClassAtom(LPCSTR name, ATOM atom);

// ---- controls (controls/control.cpp) -------------------------------------------------------------
void controlAttachWidget(HWND h, QWidget* frame);
void controlLayout(HWND h);
bool controlRepaint(HWND h, const QRect& r); // false: not a control with a widget
bool controlReplaying();                     // a Qt event of a control is being replayed to it
// The window's widget lets what lies below show through, or the mouse pass.
void frameSetTransparent(QWidget* frame, bool paint, bool mouse);

// ---- registered names (atoms.cpp), the clipboard viewer (clipboard_viewer.cpp), metrics (metrics.cpp)
UINT addAtom(const char* name);
bool findAtom(const char* name, UINT* out);
std::string atomName(UINT atom);
inline bool isIntAtom(LPCSTR p)
{
    return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0;
}
void clipboardChanged();
// The clipboard (clipboard.cpp): the desktop's clipboard changed (GUI
// thread); a window is about to get WM_DESTROY.
void clipboardTakenOver();
void clipboardWindowDestroying(HWND h);
int screenWidth();
int screenHeight();

} // namespace kvuser
