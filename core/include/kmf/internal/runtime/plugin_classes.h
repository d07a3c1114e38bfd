// The class lists of the tool plug-ins: the add-in loader registers the
// CLSIDs that a plug-in serves with the class-object table, which then loads
// the plug-in for them. Library-internal (see kmf/internal/README.md).
#pragma once

#include "win/types.h"

namespace kmf {

// Keeps a copy of the CLSIDs and the path until shut-down. E_INVALIDARG for
// CLSIDs without an array or a null path, E_OUTOFMEMORY.
HRESULT RegisterPluginClasses(const CLSID* clsids, DWORD count, const char* path);

} // namespace kmf
