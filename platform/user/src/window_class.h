// Window classes: fixed atoms and the system classes (window.cpp,
// controls/classes.cpp).
#pragma once

#include "win/user.h"

namespace kvuser {

// Registers the standard and common control classes and the dialog class (once).
void ensureSystemClasses();
// Gives a registered class a fixed atom (the dialog class is MAKEINTATOM(0x8002)).
void setClassAtom(LPCSTR name, ATOM atom);

} // namespace kvuser
