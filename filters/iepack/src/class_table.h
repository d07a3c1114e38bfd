// The module's one class table: every class iepack.dll serves, with the
// function that makes a new object of it (reference count 0). The filters
// add their rows in class_table.cpp.
#pragma once

#include "win/unknwn.h"

namespace iepack {

struct ClassRow {
    const CLSID* clsid;
    IUnknown* (*create)(); // nullptr when out of memory
};

extern const ClassRow kClassRows[];
extern const int kClassRowCount;

// Objects and locks alive: the module may be unloaded at 0.
void ModuleLock(bool lock);
long ModuleLocks();

} // namespace iepack
