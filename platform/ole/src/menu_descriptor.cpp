// Menu descriptors of in-place activation: the frame's window procedure is
// hooked while an object's menus are merged into its menu bar, so that the
// commands and popups of the object's groups reach the object's window.
#include "win/memory.h"
#include "win/ole_embed.h"
#include "win/user.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Descriptor {
    HMENU shared;
    OLEMENUGROUPWIDTHS widths;
};

struct Hook {
    HWND frame;
    HWND object;
    WNDPROC previous;
    Descriptor descriptor;
};

std::mutex g_mutex;
std::vector<Hook> g_hooks;

bool hookOf(HWND frame, Hook& out)
{
    std::lock_guard lock(g_mutex);
    const auto it = std::find_if(g_hooks.begin(), g_hooks.end(), [&](const Hook& h) { return h.frame == frame; });
    if (it == g_hooks.end()) return false;
    out = *it;
    return true;
}

// Whether the top-level popup at position index belongs to the object.
bool objectsPosition(const OLEMENUGROUPWIDTHS& widths, int index)
{
    int start = 0;
    for (int group = 0; group < 6; ++group) {
        const int width = std::max(0, int(widths.width[group]));
        if (index < start + width) return group % 2 == 1;
        start += width;
    }
    return false;
}

bool menuHolds(HMENU menu, UINT id, HMENU popup, int depth = 0)
{
    if (!menu || depth > 16) return false;
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            if ((popup && sub == popup) || menuHolds(sub, id, popup, depth + 1)) return true;
        } else if (!popup && GetMenuItemID(menu, i) == id) {
            return true;
        }
    }
    return false;
}

// Whether a command id (popup null) or a popup belongs to the object's groups.
bool objects(const Descriptor& d, UINT id, HMENU popup)
{
    const int n = GetMenuItemCount(d.shared);
    for (int i = 0; i < n; ++i) {
        if (!objectsPosition(d.widths, i)) continue;
        HMENU sub = GetSubMenu(d.shared, i);
        if (popup && sub == popup) return true;
        if (menuHolds(sub, id, popup)) return true;
    }
    return false;
}

LRESULT CALLBACK hookedFrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    Hook hook{};
    if (!hookOf(frame, hook)) return DefWindowProcA(frame, message, wParam, lParam);
    // Commands from a menu (code 0) or an accelerator (code 1), never a control's.
    if (message == WM_COMMAND && lParam == 0 && HIWORD(wParam) <= 1 &&
        objects(hook.descriptor, LOWORD(wParam), nullptr) && IsWindow(hook.object))
        return SendMessageA(hook.object, message, wParam, lParam);
    if (message == WM_INITMENUPOPUP && !HIWORD(lParam) &&
        objects(hook.descriptor, 0, reinterpret_cast<HMENU>(wParam)) && IsWindow(hook.object))
        return SendMessageA(hook.object, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The frame goes: its hook with it, so that no later window inherits it.
        std::lock_guard lock(g_mutex);
        g_hooks.erase(std::remove_if(g_hooks.begin(), g_hooks.end(), [&](const Hook& h) { return h.frame == frame; }),
                      g_hooks.end());
    }
    return CallWindowProcA(hook.previous, frame, message, wParam, lParam);
}

void unhook(HWND frame)
{
    Hook hook{};
    {
        std::lock_guard lock(g_mutex);
        const auto it = std::find_if(g_hooks.begin(), g_hooks.end(), [&](const Hook& h) { return h.frame == frame; });
        if (it == g_hooks.end()) return;
        hook = *it;
        g_hooks.erase(it);
    }
    // Only our own procedure is taken out; one set over it stays.
    if (IsWindow(frame) && GetWindowLongPtrA(frame, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&hookedFrameProc))
        SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hook.previous));
}

} // namespace

KV_EXTERN_C
{
    HOLEMENU WINAPI OleCreateMenuDescriptor(HMENU shared, LPOLEMENUGROUPWIDTHS widths)
    {
        if (!shared || !widths) return nullptr;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(Descriptor));
        auto* d = block ? static_cast<Descriptor*>(GlobalLock(block)) : nullptr;
        if (!d) {
            if (block) GlobalFree(block);
            return nullptr;
        }
        d->shared = shared;
        d->widths = *widths;
        GlobalUnlock(block);
        return block;
    }

    HRESULT WINAPI OleDestroyMenuDescriptor(HOLEMENU descriptor)
    {
        if (descriptor) GlobalFree(descriptor);
        return S_OK;
    }

    HRESULT WINAPI OleSetMenuDescriptor(HOLEMENU descriptor, HWND frame, HWND activeObject, IOleInPlaceFrame*,
                                        IOleInPlaceActiveObject*)
    {
        if (!frame || !IsWindow(frame)) return E_INVALIDARG;
        unhook(frame);
        if (!descriptor) return S_OK;
        if (!activeObject || GlobalSize(descriptor) < sizeof(Descriptor)) return E_INVALIDARG;
        const auto* d = static_cast<const Descriptor*>(GlobalLock(descriptor));
        if (!d) return E_INVALIDARG;
        Hook hook{frame, activeObject, nullptr, *d};
        GlobalUnlock(descriptor);
        hook.previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(frame, GWLP_WNDPROC));
        if (!hook.previous) return E_FAIL;
        {
            std::lock_guard lock(g_mutex);
            g_hooks.push_back(hook);
        }
        SetWindowLongPtrA(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&hookedFrameProc));
        return S_OK;
    }
}
