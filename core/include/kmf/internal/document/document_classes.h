// The document model's class constructor for the class-object table
// (core/runtime/startup/class_rows.cpp) and the services it owes the runtime
// (kmf/internal/runtime/neighbour_services.h). Library-internal (see
// kmf/internal/README.md).
#pragma once

#include "win/unknwn.h"

namespace kmf {

// A new document object with a reference count of 0, or null.
IUnknown* NewDocument();
// The graphic object kinds, each new with a reference count of 0, or null.
IUnknown* NewRectObject();
IUnknown* NewEllipseObject();
IUnknown* NewStarObject();
IUnknown* NewCurveObject();
IUnknown* NewGroupObject();
IUnknown* NewGroupEndObject();
IUnknown* NewBitmapObject();
IUnknown* NewBlendObject();
IUnknown* NewTableObject();
IUnknown* NewTextObject();
// Whether object is exactly of the rectangle (ellipse) kind's own class.
// Read from a record of its own kind, such an object writes a record of a
// fixed layout, sized as its size query says: it always writes itself again.
bool IsRectObject(const IUnknown* object);
bool IsEllipseObject(const IUnknown* object);
// Installs the document model's entries of the runtime's neighbour table.
void InstallDocumentServices();

} // namespace kmf
