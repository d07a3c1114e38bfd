// Window classes: registration, look-up and the class longs.
#include "atoms.h"
#include "user_state.h"
#include "window_class.h"
#include "window_state.h"

#include "win/errors.h"

#include <algorithm>
#include <cstring>

namespace kvuser {

// Keeps the table of window classes: registers and removes entries, finds them by name or atom,
// and reads or changes their values through a window. The exported functions take the state lock
// and then search here, so the caller must already hold it. The search prefers the caller's own
// instance, then a CS_GLOBALCLASS entry and, unless an exact match is asked for, any class of that
// name. Windows share the class record by reference, and its window count, kept by window creation
// and destruction, decides whether it may be removed.
std::shared_ptr<WndClass> findClassLocked(LPCSTR name, HINSTANCE inst, bool exactInstance)
{
    auto& s = st();
    std::string folded;
    UINT atom = 0;
    if (isIntAtom(name)) {
        atom = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
        // An atom of zero names no class; without this check the matcher below would take zero to
        // mean a search by name.
        if (!atom) return nullptr;
    } else {
        if (!name) return nullptr;
        folded = foldName(name);
    }
    // Names are compared in folded form on both sides, while an atom is compared by number alone.
    auto matches = [&](const WndClass& c) { return atom ? c.atom == atom : foldName(c.name.c_str()) == folded; };
    for (auto& c : s.classes)
        if (matches(*c) && c->inst == inst) return c;
    // The strict search stops here, so that UnregisterClassA cannot remove a class some other
    // instance registered for itself.
    if (exactInstance) {
        for (auto& c : s.classes)
            if (matches(*c) && (c->style & CS_GLOBALCLASS)) return c;
        return nullptr;
    }
    for (auto& c : s.classes)
        if (matches(*c) && (c->style & CS_GLOBALCLASS)) return c;
    // Instance handles of the suite's modules and of the program differ where
    // one module registers and another creates; any class of that name serves.
    for (auto& c : s.classes)
        if (matches(*c)) return c;
    return nullptr;
}

static ATOM registerClass(const WNDCLASSEXA& wc)
{
    // A class must be registered under a real, non-empty string; an atom in place of the name is
    // refused. Each extra size must lie between 0 and 40000.
    if (!wc.lpszClassName || (isIntAtom(wc.lpszClassName)) || !*wc.lpszClassName || wc.cbClsExtra < 0 ||
        wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 || wc.cbWndExtra > 40000) {
        setError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Done before the lock is taken, as the mutex cannot be locked twice by one thread. A failed
    // add ends the registration with no class entry made.
    UINT atom = addAtom(wc.lpszClassName);
    if (!atom) return 0;
    std::lock_guard lk(st().mx);
    auto& s = st();
    for (auto& c : s.classes) {
        // The same name may be registered by two instances as long as neither class is global. It
        // clashes when the instance is the same or when either side has CS_GLOBALCLASS.
        if (c->atom == atom &&
            (c->inst == wc.hInstance || (c->style & CS_GLOBALCLASS) || (wc.style & CS_GLOBALCLASS))) {
            setError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto c = std::make_shared<WndClass>();
    c->name = wc.lpszClassName;
    c->atom = static_cast<ATOM>(atom);
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->clsExtra = wc.cbClsExtra;
    c->wndExtra = wc.cbWndExtra;
    c->inst = wc.hInstance;
    c->icon = wc.hIcon;
    c->iconSm = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    // A menu name given as text is copied, so the caller's buffer may go away; an integer resource
    // id is kept as the pointer value it came in. Readers take the text when it is not empty and
    // the pointer otherwise.
    if (wc.lpszMenuName && !isIntAtom(wc.lpszMenuName)) {
        c->menuText = wc.lpszMenuName;
        c->menuName = nullptr;
    } else {
        c->menuName = wc.lpszMenuName;
    }
    c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    s.classes.push_back(c);
    return c->atom;
}

// Gives a registered class another number, by which later atom look-ups find it. The search has no
// instance and is the loose one; an unknown name is ignored.
void setClassAtom(LPCSTR name, ATOM atom)
{
    std::lock_guard lk(st().mx);
    auto c = findClassLocked(name, nullptr, false);
    if (c) c->atom = atom;
}

} // namespace kvuser

using namespace kvuser;

KV_EXTERN_C
{
    ATOM WINAPI RegisterClassA(const WNDCLASSA* wc)
    {
        if (!wc) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The older structure is widened to the newer one with no small icon, so both calls share
        // the checks in registerClass.
        WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                       wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                       wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
        return registerClass(ex);
    }

    ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc)
    {
        // The size field tells which layout the caller was built with; any other value is refused
        // before further fields are read.
        if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
            setError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return registerClass(*wc);
    }

    BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE inst)
    {
        std::lock_guard lk(st().mx);
        auto c = findClassLocked(name, inst, true);
        if (!c) {
            setError(ERROR_CLASS_DOES_NOT_EXIST);
            return FALSE;
        }
        // The count covers windows from their creation until freeWindowTree takes them out of the
        // table, so a class cannot go while one of them is still being destroyed.
        if (c->windows > 0) {
            setError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        auto& v = st().classes;
        v.erase(std::remove(v.begin(), v.end(), c), v.end());
        return TRUE;
    }

    BOOL WINAPI GetClassInfoExA(HINSTANCE inst, LPCSTR name, LPWNDCLASSEXA out)
    {
        // Comes before the lock and lets a program ask about a system class before it has created
        // any window.
        ensureSystemClasses();
        if (!out) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        std::lock_guard lk(st().mx);
        auto c = findClassLocked(name, inst, false);
        if (!c) {
            setError(ERROR_CLASS_DOES_NOT_EXIST);
            return FALSE;
        }
        out->cbSize = sizeof(WNDCLASSEXA);
        out->style = c->style;
        out->lpfnWndProc = c->proc;
        out->cbClsExtra = c->clsExtra;
        out->cbWndExtra = c->wndExtra;
        out->hInstance = c->inst;
        out->hIcon = c->icon;
        out->hCursor = c->cursor;
        out->hbrBackground = c->background;
        // The menu and class names point into the class record and are not copies, so they are
        // valid only as long as the class stays registered.
        out->lpszMenuName = c->menuText.empty() ? c->menuName : c->menuText.c_str();
        out->lpszClassName = c->name.c_str();
        out->hIconSm = c->iconSm;
        // The atom serves as the BOOL result: any nonzero value means success.
        return c->atom;
    }

    BOOL WINAPI GetClassInfoA(HINSTANCE inst, LPCSTR name, LPWNDCLASSA out)
    {
        if (!out) {
            setError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        WNDCLASSEXA ex{};
        BOOL r = GetClassInfoExA(inst, name, &ex);
        if (!r) return FALSE;
        *out = {ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
        return r;
    }

    static bool classLong(HWND h, int index, bool set, LONG_PTR value, ULONG_PTR* old, size_t width)
    {
        std::lock_guard lk(st().mx);
        auto w = findLocked(h);
        if (!w || !w->cls) {
            setError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        // The record is shared, so a change made through one window is seen by every window of the
        // class.
        WndClass& c = *w->cls;
        if (index >= 0) {
            // Index and width together must stay within the class's extra bytes: with 4 of them,
            // index 0 works for a DWORD but not for an 8-byte value.
            if (static_cast<size_t>(index) + width > c.extra.size()) {
                setError(ERROR_INVALID_INDEX);
                return false;
            }
            // Cleared first because a narrow read fills only part of it; unlike in windowLong, the
            // rest stays zero and no sign is carried over.
            ULONG_PTR v = 0;
            std::memcpy(&v, c.extra.data() + index, width);
            *old = v;
            if (set) std::memcpy(c.extra.data() + index, &value, width);
            return true;
        }
        switch (index) {
        case GCLP_MENUNAME:
            *old = reinterpret_cast<ULONG_PTR>(c.menuText.empty() ? c.menuName : c.menuText.c_str());
            // The menu name is read and not changed: a set request leaves it as it is and returns
            // the current value.
            break;
        case GCLP_HBRBACKGROUND:
            *old = reinterpret_cast<ULONG_PTR>(c.background);
            if (set) c.background = reinterpret_cast<HBRUSH>(value);
            break;
        case GCLP_HCURSOR:
            *old = reinterpret_cast<ULONG_PTR>(c.cursor);
            if (set) c.cursor = reinterpret_cast<HCURSOR>(value);
            break;
        case GCLP_HICON:
            *old = reinterpret_cast<ULONG_PTR>(c.icon);
            if (set) c.icon = reinterpret_cast<HICON>(value);
            break;
        case GCLP_HICONSM:
            *old = reinterpret_cast<ULONG_PTR>(c.iconSm);
            if (set) c.iconSm = reinterpret_cast<HICON>(value);
            break;
        case GCLP_HMODULE:
            *old = reinterpret_cast<ULONG_PTR>(c.inst);
            if (set) c.inst = reinterpret_cast<HINSTANCE>(value);
            break;
        // Both sizes are read-only here, since the class bytes and those of existing windows were
        // allocated from them.
        case GCL_CBWNDEXTRA: *old = static_cast<ULONG_PTR>(c.wndExtra); break;
        case GCL_CBCLSEXTRA: *old = static_cast<ULONG_PTR>(c.clsExtra); break;
        case GCLP_WNDPROC:
            *old = reinterpret_cast<ULONG_PTR>(c.proc);
            // Windows copy the procedure when they are created, so a new one applies to windows
            // created later and leaves existing ones as they are.
            if (set) c.proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GCL_STYLE:
            *old = c.style;
            if (set) c.style = static_cast<UINT>(value);
            break;
        // The atom can be read but not set through this call; setClassAtom is what changes it.
        case GCW_ATOM: *old = c.atom; break;
        default: setError(ERROR_INVALID_INDEX); return false;
        }
        return true;
    }

    ULONG_PTR WINAPI GetClassLongPtrA(HWND h, int index)
    {
        ULONG_PTR v = 0;
        return classLong(h, index, false, 0, &v, sizeof(ULONG_PTR)) ? v : 0;
    }

    ULONG_PTR WINAPI SetClassLongPtrA(HWND h, int index, LONG_PTR value)
    {
        ULONG_PTR v = 0;
        return classLong(h, index, true, value, &v, sizeof(ULONG_PTR)) ? v : 0;
    }

    DWORD WINAPI GetClassLongA(HWND h, int index)
    {
        ULONG_PTR v = 0;
        return classLong(h, index, false, 0, &v, sizeof(DWORD)) ? static_cast<DWORD>(v) : 0;
    }

    int WINAPI GetClassNameA(HWND h, LPSTR buf, int max)
    {
        std::string name;
        {
            // The name is copied under the lock, and the caller's buffer is written after it is
            // released.
            std::lock_guard lk(st().mx);
            auto w = findValidLocked(h);
            if (!w) return 0;
            name = w->desktop ? "#32769" : w->cls ? w->cls->name : "";
        }
        if (!buf || max <= 0) {
            setError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // One byte is kept for the ending zero: with max 5, "Button" is cut to "Butt" and 4 is
        // returned.
        size_t n = std::min(name.size(), static_cast<size_t>(max - 1));
        std::memcpy(buf, name.data(), n);
        buf[n] = 0;
        return static_cast<int>(n);
    }
}
