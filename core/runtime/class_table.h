// The class-object table: which class or serving library makes each CLSID.
#pragma once

#include "win/unknwn.h"

namespace kmf {

// A built-in row's constructor: a new object with a reference count of 0,
// or null when it cannot be allocated.
using ClassConstructor = IUnknown* (*)();

struct ClassRow {
    const CLSID* clsid;
    ClassConstructor make;  // built-in class, or null
    const char* library;    // file name of the serving library, or null
};

// The rows in lookup order. A row with neither a constructor nor a library
// is a class the library does not build yet: the table gives null for it.
extern const ClassRow kClassTable[];
extern const int kClassTableSize;

// The serving library that stands in for classes that are not built into
// the library yet (a test module in the module folder).
constexpr const char* kStandInLibrary = "kmffakes.dll";

}  // namespace kmf
