// Timers (timers.cpp).
#pragma once

#include "win/user.h"

#include <chrono>

namespace kvuser {

using Clock = std::chrono::steady_clock;

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    // The window's thread, or for a null hwnd the thread that called SetTimer; nextTimerDueLocked
    // selects by it.
    DWORD tid;
    UINT elapse;
    TIMERPROC proc;
    Clock::time_point due;
};

void removeThreadTimersLocked(HWND hwnd);
Clock::time_point nextTimerDueLocked(DWORD tid, bool* any);

} // namespace kvuser
