// The installer of the tool host, keyboard tracker and UI manager, run with
// the library's other installers when KMF40 is loaded. Library-internal.
#pragma once

#include "win/unknwn.h"

namespace kmf {

void InstallToolHostServices();

// The class-object table's constructors of CLSID_CToolHost and
// CLSID_CUIManager (reference count 0).
IUnknown* NewToolHost();
IUnknown* NewUIManager();
// The document object's tool host part, with the document as owner, and the
// release of its tools.
HRESULT CreateToolHostPart(IUnknown* owner, IUnknown** inner);
void ReleaseToolHostTools(IUnknown* inner);

// The installed senders of tool events (KmfToolSendEvent and
// KmfToolSendEventToDocument).
HRESULT ToolSendEvent(IUnknown* host, IUnknown* sender, int event, void* data);
HRESULT ToolSendEventToDocument(IUnknown* document, IUnknown* sender, int event, void* data);

} // namespace kmf
