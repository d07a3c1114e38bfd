// Constructors of the font service, the system font provider and the font
// style for the class-object table (core/runtime/startup/class_rows.cpp), and
// what the fonts take of the runtime. Each constructor returns a new object
// with a reference count of 0, or null when it cannot be made.
// Library-internal (see kmf/internal/README.md).
#pragma once

#include "win/unknwn.h"

namespace kmf {

IUnknown* NewFontService();
IUnknown* NewSystemFontProvider();
IUnknown* NewFontStyle();

// The calling thread's screen DC, kept until KmfThreadDone (runtime,
// startup); null on a thread the library has not set up.
HDC GetThreadScreenDC();

} // namespace kmf
