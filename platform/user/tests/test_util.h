// Helpers of the window-layer tests: a window class that records what its
// procedure receives, and a bounded wait that keeps Qt and the queue going.
#pragma once

#include "win/errors.h"
#include "win/thread.h"
#include "win/user.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kvtest {

struct Rec {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// Messages seen by windows of the recording class, in order, from any thread.
inline std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}
inline std::vector<Rec>& log()
{
    static std::vector<Rec> v;
    return v;
}
inline void clearLog()
{
    std::lock_guard lk(logMutex());
    log().clear();
}
inline std::vector<Rec> logCopy()
{
    std::lock_guard lk(logMutex());
    return log();
}
inline std::vector<Rec> logOf(HWND h, UINT msg = 0)
{
    std::vector<Rec> r;
    for (auto& e : logCopy())
        if ((!h || e.hwnd == h) && (!msg || e.msg == msg)) r.push_back(e);
    return r;
}
inline size_t countOf(HWND h, UINT msg)
{
    return logOf(h, msg).size();
}

// Per-window answers: a message number answered with a fixed result instead
// of DefWindowProcA.
inline std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>& hook()
{
    static std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> f;
    return f;
}

inline LRESULT CALLBACK recProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    {
        std::lock_guard lk(logMutex());
        log().push_back({h, msg, wp, lp});
    }
    LRESULT r = 0;
    if (hook() && hook()(h, msg, wp, lp, &r)) return r;
    return DefWindowProcA(h, msg, wp, lp);
}

inline const char* recClass()
{
    static bool done = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = recProc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = "KvTestRec";
        return RegisterClassA(&wc) != 0;
    }();
    (void)done;
    return "KvTestRec";
}

inline HWND makeTop(DWORD style = WS_OVERLAPPEDWINDOW, int x = 10, int y = 20, int cx = 200, int cy = 100)
{
    return CreateWindowExA(0, recClass(), "top", style, x, y, cx, cy, nullptr, nullptr, nullptr, nullptr);
}

inline HWND makeChild(HWND parent, int id, int x = 5, int y = 6, int cx = 50, int cy = 40,
                      DWORD style = WS_CHILD | WS_VISIBLE)
{
    return CreateWindowExA(0, recClass(), "child", style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
}

// Runs Qt (and so the GUI thread's queue) until cond holds; false after a
// generous bound, which only a broken build reaches.
inline bool pumpUntil(const std::function<bool()>& cond, int boundMs = 10000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Processes what is queued now (Qt events and the messages they lead to).
inline void drain()
{
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!(GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace kvtest
