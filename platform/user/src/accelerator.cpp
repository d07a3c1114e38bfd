// Accelerator tables: loading, copying and the translation of key messages
// into commands.
#include "menu_internal.h"
#include "user_state.h"
#include "window_state.h"

#include "win/resource_readers.h"
#include "win/errors.h"
#include "win/resource.h"

#include <cstring>
#include <memory>

namespace kvuser {

namespace {

// Keeps accelerator tables by handle in one process-wide map and turns key messages into commands.
// Creating and loading a table both end in addTable, which stores the entries under a new handle;
// copying, destroying and translating look that handle up under the same mutex. Translation takes
// the first entry that fits the key and then acts as the menu would: it announces the menu, looks
// at the item's state again and sends the command. No mutex is held here while messages are sent,
// so a window procedure may call back into these functions.
struct AccelTables {
    std::mutex mx;
    std::unordered_map<HACCEL, std::vector<ACCEL>> table;
    ULONG_PTR next = 0x60000;
};

AccelTables& accels()
{
    // Allocated once and not deleted, so it stays usable for code that runs during static
    // destruction.
    static AccelTables* t = new AccelTables;
    return *t;
}

HACCEL addTable(std::vector<ACCEL> entries)
{
    auto& t = accels();
    std::lock_guard lk(t.mx);
    auto h = reinterpret_cast<HACCEL>(t.next);
    // Handles are not reused: the first is 0x60000, the next 0x60004, so the handle of a destroyed
    // table does not come to name a newer one.
    t.next += 4;
    t.table[h] = std::move(entries);
    return h;
}

bool down(int vk)
{
    return (GetKeyState(vk) & 0x8000) != 0;
}

// The popup of menu that holds command id (searched depth first), and its position.
bool findPopupOf(HMENU menu, UINT id, HMENU* popup, int* pos, int depth = 0)
{
    // Ends the recursion for a menu that contains itself.
    if (depth > 16) return false;
    std::vector<MenuItem> items = menuItemsOf(menu);
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].sub) continue;
        // A popup's own items are checked before its submenus. pos is the popup's index in the
        // menu that directly holds it, which for a nested popup is not the menu bar.
        for (auto& sub : menuItemsOf(items[i].sub))
            if (!sub.sub && sub.id == id) {
                *popup = items[i].sub;
                *pos = static_cast<int>(i);
                return true;
            }
        if (findPopupOf(items[i].sub, id, popup, pos, depth + 1)) return true;
    }
    return false;
}

} // namespace

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    HACCEL WINAPI CreateAcceleratorTableA(LPACCEL entries, int n)
    {
        if (!entries || n <= 0) {
            setError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        return addTable(std::vector<ACCEL>(entries, entries + n));
    }

    HACCEL WINAPI LoadAcceleratorsA(HINSTANCE inst, LPCSTR name)
    {
        HRSRC r = FindResourceA(inst, name, RT_ACCELERATOR);
        if (!r) return nullptr;
        HGLOBAL g = LoadResource(inst, r);
        if (!g) return nullptr;
        auto entries = readers::readAcceleratorTable(LockResource(g), SizeofResource(inst, r));
        if (!entries) {
            setError(ERROR_INVALID_DATA);
            return nullptr;
        }
        std::vector<ACCEL> table;
        // Resource order is kept, since TranslateAcceleratorA takes the first entry that fits.
        for (auto& e : *entries) table.push_back(ACCEL{e.flags, e.key, e.cmd});
        return addTable(std::move(table));
    }

    BOOL WINAPI DestroyAcceleratorTable(HACCEL h)
    {
        auto& t = accels();
        std::lock_guard lk(t.mx);
        if (!t.table.erase(h)) {
            setError(ERROR_INVALID_ACCEL_HANDLE);
            return FALSE;
        }
        return TRUE;
    }

    int WINAPI CopyAcceleratorTableA(HACCEL h, LPACCEL out, int n)
    {
        auto& t = accels();
        std::lock_guard lk(t.mx);
        auto it = t.table.find(h);
        if (it == t.table.end()) {
            setError(ERROR_INVALID_ACCEL_HANDLE);
            return 0;
        }
        int count = static_cast<int>(it->second.size());
        if (!out) return count;
        // With 5 entries, n = 3 copies 3, n = 10 copies 5 and a negative n copies none.
        int k = std::min(count, std::max(0, n));
        std::memcpy(out, it->second.data(), static_cast<size_t>(k) * sizeof(ACCEL));
        return k;
    }

    int WINAPI TranslateAcceleratorA(HWND h, HACCEL ha, LPMSG m)
    {
        if (!m) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::vector<ACCEL> table;
        {
            auto& t = accels();
            std::lock_guard lk(t.mx);
            auto it = t.table.find(ha);
            if (it == t.table.end()) {
                setError(ERROR_INVALID_ACCEL_HANDLE);
                return 0;
            }
            // A copy, so the mutex is free before messages go out and hit stays valid even if a
            // handler destroys the table.
            table = it->second;
        }
        if (!IsWindow(h)) {
            setError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        UINT msg = m->message;
        bool keyDown = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
        bool charMsg = msg == WM_CHAR || msg == WM_SYSCHAR;
        if (!keyDown && !charMsg) return 0;
        // Bit 29 of a key message's lParam says that Alt was down when the key was pressed.
        bool shift = down(VK_SHIFT), ctrl = down(VK_CONTROL), alt = down(VK_MENU) || (m->lParam & (1L << 29));
        const ACCEL* hit = nullptr;
        for (const ACCEL& a : table) {
            if (a.fVirt & FVIRTKEY) {
                if (!keyDown || a.key != (m->wParam & 0xFFFF)) continue;
                // Modifiers must match both ways: an entry for Ctrl+S does not fire on
                // Ctrl+Shift+S.
                if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl ||
                    ((a.fVirt & FALT) != 0) != alt)
                    continue;
            } else {
                // Characters; FALT asks for one typed with Alt (WM_SYSCHAR).
                if (!charMsg || a.key != (m->wParam & 0xFFFF)) continue;
                if (((a.fVirt & FALT) != 0) != (msg == WM_SYSCHAR)) continue;
            }
            hit = &a;
            break;
        }
        if (!hit) return 0;
        UINT cmd = hit->cmd;
        // As if chosen from the window's menu: the menu is initialised first,
        // and a disabled item sends nothing.
        HMENU menu = GetMenu(h);
        HMENU sys = nullptr; // only a system menu the window already has
        HWND root = GetAncestor(h, GA_ROOT);
        {
            std::lock_guard lk(st().mx);
            if (auto w = findLocked(root)) sys = w->sysMenu;
        }
        bool fromSystem = false;
        // All ones is GetMenuState's answer for a missing item, so a command found in no menu
        // skips the menu messages and is sent directly.
        UINT state = static_cast<UINT>(-1);
        if (menu && IsMenu(menu)) state = GetMenuState(menu, cmd, MF_BYCOMMAND);
        if (state == static_cast<UINT>(-1) && sys) {
            state = GetMenuState(sys, cmd, MF_BYCOMMAND);
            fromSystem = state != static_cast<UINT>(-1);
        }
        if (state != static_cast<UINT>(-1) && !IsIconic(h)) {
            HMENU holder = fromSystem ? sys : menu;
            SendMessageA(h, WM_INITMENU, reinterpret_cast<WPARAM>(holder), 0);
            HMENU popup = nullptr;
            int pos = 0;
            // The low word of lParam is the popup's position, the high word is 1 for the system
            // menu. A system command with no popup above it has the system menu itself announced.
            if (findPopupOf(holder, cmd, &popup, &pos))
                SendMessageA(h, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(pos, fromSystem ? 1 : 0));
            else if (fromSystem)
                SendMessageA(h, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sys), MAKELPARAM(0, 1));
            // Asked again because the handlers of the messages above may have enabled, greyed or
            // removed the item. A greyed one still returns 1, so the key counts as handled.
            state = GetMenuState(holder, cmd, MF_BYCOMMAND);
            if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
        }
        // The 1 in the high word marks a command from an accelerator: command 0x8001 gives wParam
        // 0x18001.
        SendMessageA(h, fromSystem ? WM_SYSCOMMAND : WM_COMMAND, MAKEWPARAM(static_cast<WORD>(cmd), 1), 0);
        return 1;
    }
}
