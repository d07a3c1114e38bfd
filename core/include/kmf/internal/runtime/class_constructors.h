// Constructors of the classes that subsystems built after the runtime serve
// from the class-object table. The table's rows are the runtime's (a closed
// list of CLSIDs); a later subsystem's row is empty until the library's
// installers, run when KMF40 is loaded, hand it its constructor.
// Library-internal.
#pragma once

#include "kmf/internal/runtime/missing_service.h"

#include "win/unknwn.h"

namespace kmf {

// A new object with a reference count of 0, or null when it cannot be
// allocated.
using ClassConstructor = IUnknown* (*)();

struct ClassConstructorEntry {
    const CLSID* clsid;
    ClassConstructor make;
};

// Gives the named rows their constructors. A CLSID without a row, or a row
// the runtime serves itself, is refused (false) and changes nothing.
bool InstallClassConstructors(const ClassConstructorEntry* entries, int count);

// Reports each row of the class-object table that nothing serves: no
// constructor was installed, or its library is not in the module folder
// (entry: the library's name, or the CLSID).
void ReportUnservedClasses(MissingReport report, void* context);

} // namespace kmf
