// The notification service with the document model's services given, so
// that document creation and opening can be driven by a test document.
#pragma once

#include "kmf/interfaces/document.h"

namespace kmf {

struct NotifyEnv {
    // A new document answering IMorDocument, with one reference.
    HRESULT (*createDocument)(IMorDocument** out);
    HRESULT (*undoDisable)(IUnknown* document);
    HRESULT (*undoEnable)(IUnknown* document);
    // Gives the document its default palette when it has none.
    void (*defaultPalette)(IUnknown* document);
    BOOL (*isEmptyDocumentFile)(const char* path);
};

// A new service (reference count 0); env null uses the library's services.
IUnknown* NewNotificationService(const NotifyEnv* env);

} // namespace kmf
