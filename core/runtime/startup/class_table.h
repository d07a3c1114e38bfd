// The class-object table: which class or serving library makes each CLSID.
// Library-internal.
#pragma once

#include "kmf/internal/runtime/class_constructors.h"
#include "win/unknwn.h"

namespace kmf {

struct ClassRow {
    const CLSID* clsid;
    ClassConstructor make; // built-in class, or null
    const char* library;   // file name of the serving library, or null
};

// The rows in lookup order. A row with neither a constructor (its own or an
// installed one) nor a library in the module folder is a class that nothing
// serves: the table gives null for it (and KmfCreateInstance then asks COM,
// which knows no such class either).
extern const ClassRow kClassTable[];
extern const int kClassTableSize;

} // namespace kmf
