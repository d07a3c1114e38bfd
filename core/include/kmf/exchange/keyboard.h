// The keyboard tracker and the tool dispatch of a view's window messages,
// which the tool host's installer hands the views and the document object
// (their neighbours' tables). Library-internal.
#pragma once

#include "win/unknwn.h"

struct IMorView;
struct IMorTool;
struct IMorToolHost;
struct MSG;

// The shortcut table: entries that turn an unhandled key or character into
// a UI-manager command. Slots after IUnknown in this order.
struct IMorShortcutTable : IUnknown {
    STDMETHOD(AddCharShortcut)(DWORD character, DWORD modifiers, int scope, REFGUID group, int item, void** node) PURE;
    STDMETHOD(AddKeyShortcut)(DWORD key, DWORD modifiers, int scope, REFGUID group, int item, void** node) PURE;
    STDMETHOD(RemoveShortcut)(void* node) PURE;
};

namespace kmf {

// The host that hears modifier changes: the active document's.
void keyboardActivateHost(IMorToolHost* host);
HRESULT keyboardDeactivateHost(IMorToolHost* host);
IMorToolHost* keyboardGetHost(); // one reference added, or null
HRESULT keyboardGetModifiers(DWORD* bits);
HRESULT keyboardReleaseModifiers();
// Whether user input waits in the calling (main) thread's queue, looked at
// without removing anything: a timer message of an auto-scrolling capture
// window, a mouse message, or a first key message that changes the tracked
// modifiers.
BOOL keyboardIsInputPending();

// A view's WM_KEYDOWN / WM_KEYUP: 0 handled, 1 not.
HRESULT keyboardProcessMessage(const MSG* message);
// A view's window, mouse and character messages as tool events.
HRESULT viewDispatchToolMessage(IMorView* view, IMorToolHost* host, IMorTool* tool, const MSG* message);

// The hooks on the calling (main) thread; E_FAIL when either cannot be set.
HRESULT KeyboardInstallHooks();
void KeyboardRemoveHooks();
// The message hook's key step, for the hooks and their tests.
HRESULT KeyboardHookMessage(const MSG* message);

IMorShortcutTable* shortcutTableGet(); // one reference added

} // namespace kmf
