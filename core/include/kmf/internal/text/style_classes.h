// Constructors of the style table and the style classes for the class-object
// table (core/runtime/startup/class_rows.cpp). Each returns a new object with
// a reference count of 0, or null when it cannot be made.
// Library-internal (see kmf/internal/README.md).
#pragma once

#include "win/unknwn.h"

namespace kmf {

IUnknown* NewStyleTable();
IUnknown* NewFillStyle();
IUnknown* NewTransparencyFillStyle();
IUnknown* NewPenStyle();
IUnknown* NewArrowStyle();
IUnknown* NewShadowStyle();
IUnknown* NewBitmapStyle();
IUnknown* NewParagraphStyle();
IUnknown* NewTextStyle();

} // namespace kmf
