// The tools library's class objects: one class factory per CLSID of the
// library's class rows, and the library's object and lock counters, which
// tell when the library may be unloaded.
#pragma once

#include "win/unknwn.h"

namespace ktools {

// Makes a new object with a reference count of 0; null when out of memory.
using ToolClassConstructor = IUnknown* (*)();

struct ToolClassRow {
    const CLSID* clsid;
    ToolClassConstructor construct; // null: the class is not built yet
};

// DllGetClassObject over the rows: CLASS_E_CLASSNOTAVAILABLE for a CLSID of no
// row (or of a row without a constructor), E_FAIL for any interface but
// IClassFactory.
HRESULT GetToolClassObject(const ToolClassRow* rows, int count, REFCLSID clsid, REFIID iid, void** out);

// S_OK when no object and no lock is left, else S_FALSE.
HRESULT CanUnloadToolLibrary();

// Interlocked: one LockServer lock more (up) or less.
void CountLibraryLock(bool up);

} // namespace ktools
