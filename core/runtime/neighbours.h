// What start-up, shut-down and the global services call of the document
// model, the tool host, the data exchange, the tool add-ins and the
// palettes. Each has a default here that does what can be done without the
// part that owns it; that part's own definition replaces the default when
// it is linked into the library (the defaults are weak symbols with C
// linkage and default visibility, so the owner's definition must have C
// linkage too).
#pragma once

#include "win/unknwn.h"

KV_EXTERN_C {
// Keyboard hooks and the tool add-ins and plug-ins.
KV_EXPORT HRESULT toolInfraInit();
KV_EXPORT void toolInfraDone();
// The import and export filter manager.
KV_EXPORT void filterMgrDone();
// Names of the six system layers from the resource library.
KV_EXPORT void LoadSystemLayerNames();
// The palettes' shut-down.
KV_EXPORT void UninstallPalettes();
// Sends a tool event to the document's tool host on the main thread.
KV_EXPORT HRESULT KmfToolSendEventToDocument(IUnknown* document, IUnknown* sender, int event, void* data);
KV_EXPORT HRESULT KmfToolSendEvent(IUnknown* host, IUnknown* sender, int event, void* data);
// The help-request path of the tool API.
KV_EXPORT HRESULT uiNotifyAppHelp(int code, void* record);

// The tool add-in loader (its own part); weak references.
HRESULT LoadToolAddIns() __attribute__((weak));
void UnloadToolAddIns() __attribute__((weak));
}
