// The vector preview library's calls into the core library's documents: the
// class object of the notification service, the import of a file into a
// document (its data transfer) and a page's content extent (the document).
// The defaults are the core's own operations; tests install stand-ins
// (vecpreview/tests/fake_vector_core.h). Not exported: only code linked with
// the library's objects reaches it.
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
