// Window classes: look-up, fixed atoms and the system classes
// (window_class.cpp, controls/classes.cpp).
#pragma once

#include "win/user.h"
#include "window_state.h"

#include <memory>

namespace kvuser {

// The class a name or atom names, with the lock held: inst's own, then a
// global one; unless exactInstance, then any of that name.
std::shared_ptr<WndClass> findClassLocked(LPCSTR name, HINSTANCE inst, bool exactInstance);
// Registers the standard and common control classes and the dialog class (once).
void ensureSystemClasses();
// Gives a registered class a fixed atom (the dialog class is MAKEINTATOM(0x8002)).
void setClassAtom(LPCSTR name, ATOM atom);

} // namespace kvuser
