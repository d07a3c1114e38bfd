// The installer of the tool host, keyboard tracker and UI manager, run with
// the library's other installers when KMF40 is loaded. Library-internal.
#pragma once

#include "win/unknwn.h"

namespace kmf {

void InstallToolHostServices();

// The installed senders of tool events (KmfToolSendEvent and
// KmfToolSendEventToDocument).
HRESULT ToolSendEvent(IUnknown* host, IUnknown* sender, int event, void* data);
HRESULT ToolSendEventToDocument(IUnknown* document, IUnknown* sender, int event, void* data);

} // namespace kmf
