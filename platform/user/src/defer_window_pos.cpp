// Deferred window positioning: the positions of several windows kept and
// applied together. Handles are numbers in a table, so a stale or foreign
// one fails instead of being followed.
#include "win/errors.h"
#include "win/user.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Collects position changes for several windows under one number and applies them in one go. A set
// is opened, filled with one entry per window, then taken out of the table and replayed through
// SetWindowPos in the order the windows were first added. The table is shared by the whole process
// and guarded by its mutex. The closing call uses the number up, so closing twice fails with
// ERROR_INVALID_HANDLE.
struct DeferredPos {
    HWND hwnd;
    HWND after;
    int x, y, cx, cy;
    UINT flags;
};

struct DeferTable {
    std::mutex mx;
    // Starts at 1 because the number is returned as the handle, and 0 would read as the null that
    // means failure.
    std::uintptr_t next = 1;
    std::map<std::uintptr_t, std::vector<DeferredPos>> sets;
};

DeferTable& deferTable()
{
    static DeferTable t;
    return t;
}

} // namespace

KV_EXTERN_C
{
    HDWP WINAPI BeginDeferWindowPos(int nNumWindows)
    {
        if (nNumWindows < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        DeferTable& t = deferTable();
        std::lock_guard lk(t.mx);
        std::uintptr_t id = t.next++;
        // Only a hint: the cap bounds the memory taken up front, and a set still grows past it.
        t.sets[id].reserve(static_cast<size_t>(std::min(nNumWindows, 1024)));
        return reinterpret_cast<HDWP>(id);
    }

    HDWP WINAPI DeferWindowPos(HDWP hWinPosInfo, HWND hWnd, HWND hWndInsertAfter, int x, int y, int cx, int cy,
                               UINT uFlags)
    {
        if (!IsWindow(hWnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        DeferTable& t = deferTable();
        std::lock_guard lk(t.mx);
        auto it = t.sets.find(reinterpret_cast<std::uintptr_t>(hWinPosInfo));
        if (it == t.sets.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        DeferredPos pos{hWnd, hWndInsertAfter, x, y, cx, cy, uFlags};
        for (DeferredPos& p : it->second)
            if (p.hwnd == hWnd) {
                // The later call's parts replace the earlier ones; a show or
                // hide given before stays unless the later call gives one.
                const UINT parts = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, shown = SWP_SHOWWINDOW | SWP_HIDEWINDOW;
                if (!(uFlags & SWP_NOMOVE)) p.x = x, p.y = y;
                if (!(uFlags & SWP_NOSIZE)) p.cx = cx, p.cy = cy;
                if (!(uFlags & SWP_NOZORDER)) p.after = hWndInsertAfter;
                UINT show = (uFlags & shown) ? (uFlags & shown) : (p.flags & shown);
                // A "no" bit survives only when both calls carry it. SWP_NOMOVE followed by
                // SWP_NOSIZE leaves neither, so the first call's size and the second's position
                // both apply.
                p.flags = (p.flags & uFlags & parts) | ((p.flags | uFlags) & ~(parts | shown)) | show;
                return hWinPosInfo;
            }
        it->second.push_back(pos);
        return hWinPosInfo;
    }

    BOOL WINAPI EndDeferWindowPos(HDWP hWinPosInfo)
    {
        // Moved out under the lock and replayed without it, since SetWindowPos can run window
        // procedures that defer positions themselves, and the mutex is not recursive.
        std::vector<DeferredPos> set;
        {
            DeferTable& t = deferTable();
            std::lock_guard lk(t.mx);
            auto it = t.sets.find(reinterpret_cast<std::uintptr_t>(hWinPosInfo));
            if (it == t.sets.end()) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            set = std::move(it->second);
            t.sets.erase(it);
        }
        BOOL ok = TRUE;
        for (const DeferredPos& p : set)
            if (!SetWindowPos(p.hwnd, p.after, p.x, p.y, p.cx, p.cy, p.flags)) ok = FALSE;
        return ok;
    }
}
