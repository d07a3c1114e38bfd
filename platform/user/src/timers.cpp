// Timers of windows and threads; they come as WM_TIMER when due, after the
// queue's other messages.
#include "pump.h"
#include "thread_queue.h"
#include "timers.h"
#include "user_state.h"
#include "window_state.h"

#include "win/errors.h"

#include <algorithm>

namespace kvuser {

// Matches on hwnd alone, whichever thread owns the timer, so a null hwnd would remove the
// windowless timers of all threads.
void removeThreadTimersLocked(HWND hwnd)
{
    auto& t = st().timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
}

// Without a timer for tid, any is false and the result is time_point::max(), so test any before
// computing a wait from it.
Clock::time_point nextTimerDueLocked(DWORD tid, bool* any)
{
    auto best = Clock::time_point::max();
    *any = false;
    for (auto& t : st().timers) {
        if (t.tid != tid) continue;
        *any = true;
        best = std::min(best, t.due);
    }
    return best;
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    UINT_PTR WINAPI SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc)
    {
        currentQueue();
        elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
        UINT_PTR result = 0;
        DWORD tid = 0;
        {
            std::lock_guard lk(st().mx);
            auto& s = st();
            if (h) {
                auto w = findValidLocked(h);
                if (!w) return 0;
                // A window's timer belongs to the window's thread, even when another thread sets
                // it.
                tid = w->tid;
            } else {
                tid = currentTid();
            }
            auto due = Clock::now() + std::chrono::milliseconds(elapse);
            Timer* found = nullptr;
            // With neither window nor id there is nothing to match, so a new timer is made.
            if (h || id) {
                for (auto& t : s.timers)
                    if (t.hwnd == h && t.id == id && (h || t.tid == tid)) found = &t;
            }
            if (found) {
                found->elapse = elapse;
                found->proc = proc;
                found->due = due;
                // Zero means failure, so a window timer with id 0 returns 1, though its stored id
                // stays 0.
                result = h ? (id ? id : 1) : id;
            } else {
                UINT_PTR newId = id;
                if (!h) {
                    // An unmatched id without a window is dropped for a generated one; after
                    // 0xFFFF the counter restarts at 0x7FFF.
                    newId = s.nextThreadTimer++;
                    if (s.nextThreadTimer > 0xFFFF) s.nextThreadTimer = 0x7FFF;
                }
                s.timers.push_back({h, newId, tid, elapse, proc, due});
                result = h ? (id ? id : 1) : newId;
            }
            if (auto q = queueOfLocked(tid)) wakeLocked(*q);
        }
        // Runs once the lock's scope has ended.
        armGuiTimer();
        return result;
    }

    BOOL WINAPI KillTimer(HWND h, UINT_PTR id)
    {
        std::lock_guard lk(st().mx);
        auto& t = st().timers;
        DWORD me = currentTid();
        // Compares the stored id: a window timer set with id 0 is killed with 0, not with the
        // returned 1. Windowless timers can be killed only by their own thread.
        auto it = std::find_if(t.begin(), t.end(),
                               [&](const Timer& x) { return x.hwnd == h && x.id == id && (h || x.tid == me); });
        if (it == t.end()) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        t.erase(it);
        return TRUE;
    }
}
