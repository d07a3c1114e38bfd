// Hooks: the chains of each type, newest first, per thread or for every
// thread; a hook's handle names its chain and its place in it.
#include "hooks.h"
#include "thread_queue.h"
#include "user_state.h"

#include "win/errors.h"

#include <algorithm>

namespace kvuser {

namespace {

bool hookApplies(const Hook& h, int type, DWORD tid)
{
    return h.type == type && (h.filterTid == 0 || h.filterTid == tid);
}

LRESULT callHookFrom(int type, unsigned belowSeq, int code, WPARAM wp, LPARAM lp, bool* called)
{
    HOOKPROC proc = nullptr;
    {
        std::lock_guard lk(st().mx);
        DWORD tid = currentTid();
        for (auto& h : st().hooks) {
            if (h.seq < belowSeq && hookApplies(h, type, tid)) {
                proc = h.proc;
                break;
            }
        }
    }
    if (called) *called = proc != nullptr;
    return proc ? proc(code, wp, lp) : 0;
}

} // namespace

LRESULT callHooks(int type, int code, WPARAM wp, LPARAM lp, bool* called)
{
    return callHookFrom(type, ~0u, code, wp, lp, called);
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    HHOOK WINAPI SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE, DWORD tid)
    {
        if (type < WH_MIN || type > WH_MAX) {
            setError(ERROR_INVALID_HOOK_FILTER);
            return nullptr;
        }
        if (!proc) {
            setError(ERROR_INVALID_FILTER_PROC);
            return nullptr;
        }
        auto me = currentQueue();
        std::lock_guard lk(st().mx);
        auto& s = st();
        if (tid && tid != me->tid && !queueOfLocked(tid)) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        unsigned seq = s.nextHookSeq++;
        auto handle = reinterpret_cast<HHOOK>((static_cast<ULONG_PTR>(seq) << 5) | static_cast<ULONG_PTR>(type + 1));
        s.hooks.insert(s.hooks.begin(), Hook{handle, type, proc, tid, me->tid, seq});
        return handle;
    }

    BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk)
    {
        std::lock_guard lk(st().mx);
        auto& v = st().hooks;
        auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hhk; });
        if (it == v.end()) {
            setError(ERROR_INVALID_HOOK_HANDLE);
            return FALSE;
        }
        v.erase(it);
        return TRUE;
    }

    LRESULT WINAPI CallNextHookEx(HHOOK hhk, int code, WPARAM wp, LPARAM lp)
    {
        // The handle itself names the chain and the position, so the chain goes
        // on correctly even when the calling hook was removed meanwhile.
        auto v = reinterpret_cast<ULONG_PTR>(hhk);
        if (!v) return 0;
        int type = static_cast<int>(v & 31) - 1;
        auto seq = static_cast<unsigned>(v >> 5);
        return callHookFrom(type, seq, code, wp, lp, nullptr);
    }
}
