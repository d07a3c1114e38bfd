// Main windows of the suite's other programs, reached over the session bus.
//
// A remote window handle names another instance (by its bus name). The
// suite's registered messages sent or posted to it call that instance (data
// messages with a KvOAData as lParam, win/bus_messages.h); IsWindow is FALSE
// once the instance has left the bus. Broadcasts posted to HWND_BROADCAST go
// to the other instances too, and theirs reach this process's top-level
// windows with the sender's remote handle as wParam: the folder and print
// broadcasts only from an instance this process found as its server (or
// whose automation object it holds).
#pragma once

#include "win/types.h"

#include <string>

#define KV_USER_API KV_EXPORT

// The first instance of the product whose main window title contains title
// ("Kavren Viewer", ...) that answers "KavrenOAClearMark" with 1, oldest
// first; NULL when none does (or there is no bus).
KV_USER_API HWND FindServerWindow(const char* title);
// The bus name of the product of title ("KViewer" for "Kavren Viewer"), or
// empty for a title no product of the suite has.
KV_USER_API std::string KvServerProductOfTitle(const char* title);
// TRUE for a remote window handle.
KV_USER_API BOOL KvIsRemoteWindow(HWND window);
// Serves the suite's registered messages that other instances send: each is
// sent to target (the main window; a later call replaces it) on this
// thread. oaPrefix names the instance's own messages ("KavrenViewerOA").
KV_USER_API BOOL KvServeRegisteredMessages(HWND target, const char* oaPrefix);
