// Constructors of the runtime's service classes for the class-object table.
// Each returns a new object with a reference count of 0 (the caller adds the
// first reference), or null when it cannot be made.
#pragma once

#include "win/unknwn.h"

struct IMorUnit;

namespace kmf {

IUnknown* NewUnitCollection();
IUnknown* NewGlyphCache();
IUnknown* NewNotificationService();
// A display unit of kind 1-6 (any other kind is built as kind 1).
IMorUnit* NewMeasureUnit(int kind);
// The table's constructors of the six units, kinds 1-6.
IUnknown* NewUnitMillimeter();
IUnknown* NewUnitCentimeter();
IUnknown* NewUnitInch();
IUnknown* NewUnitPoint();
IUnknown* NewUnitPica();
IUnknown* NewUnitPixel();

} // namespace kmf
