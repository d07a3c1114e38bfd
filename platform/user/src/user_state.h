// Shared state of the window layer. One process-wide lock guards every table
// below; it is never held while a window procedure, hook or Qt call runs.
#pragma once

#include "cursors.h"
#include "hooks.h"
#include "paint.h"
#include "thread_queue.h"
#include "timers.h"
#include "win/user.h"
#include "win/user_qt.h"
#include "win/user_testing.h"
#include "window_state.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvuser {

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
    // The rectangle the pointer is held in (right and bottom exclusive).
    bool cursorClipped = false;
    RECT cursorClip{};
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

// ---- thread and system services (user_state.cpp) -----------------------------
DWORD currentTid();
void setError(DWORD code);
DWORD tickNow();
bool onGuiThread();

} // namespace kvuser
