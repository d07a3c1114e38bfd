// The installer of the selection's class row, run with the library's other
// installers when KMF40 is loaded. Library-internal.
#pragma once

#include "win/unknwn.h"

namespace kmf {

void InstallSelectionClasses();

// The class-object table's constructor of CLSID_CSelection.
IUnknown* NewSelection();

} // namespace kmf
