// The seam between the vector preview library and the core library's
// operations that later subsystems build: the import of a file into a
// document (data exchange) and a page's content extent (document model).
// The defaults say visibly that the operation is missing and fail; tests
// install stand-ins (vecpreview/tests/fake_vector_core.h). Not exported: only code
// linked with the library's objects reaches it.
#pragma once

#include "win/unknwn.h"

struct IMorDataTransfer;
struct IMorDocument;

struct KvlCoreBridge {
    UINT cbSize;
    // The core library's DllGetClassObject (default: looked up in core).
    HRESULT (*getClassObject)(HMODULE core, REFCLSID clsid, REFIID iid, void** out);
    // IMorDataTransfer::ImportFile(0, path, 0, 0, 0): 0 imported, 1 nothing
    // to import, negative on failure.
    HRESULT (*importFile)(IMorDataTransfer* transfer, const char* path);
    // IMorDocument::GetPageExtent(page, flags, 0, 0, extent).
    HRESULT (*pageExtent)(IMorDocument* document, int page, int flags, RECT* extent);
};

// Installs a bridge (copied); null puts the defaults back.
void kvlSetCoreBridge(const KvlCoreBridge* bridge);
