// The notification service: the hub of the core notifications, the document
// factory and the front of the filter manager and the reserved names.
#pragma once

#include "win/unknwn.h"

// A notification callback: (user value, document or sender, code, data).
using KmfNotifyProc = void (*)(LONG_PTR user, IUnknown* document, int code, void* data);

// The notification service, operations in their table order.
struct IMorNotificationService : IUnknown {
    STDMETHOD(RegisterFilter)(void* a, void* b) PURE;             // 3
    STDMETHOD(Reserved4)() PURE;                                  // 4: E_NOTIMPL
    STDMETHOD(DescribeFilter)(void* a, void* b) PURE;             // 5
    STDMETHOD(Reserved6)() PURE;                                  // 6: E_NOTIMPL
    STDMETHOD(LookupFilter)(void* a, void* b) PURE;               // 7
    STDMETHOD(EnumerateFilters)(int kind, void* a, void* b) PURE; // 8
    STDMETHOD(CreateDocument)(IUnknown** out, LONG_PTR a, LONG_PTR b) PURE;
    STDMETHOD(OpenDocument)
    (DWORD flags, const char* path, IUnknown** out, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR options,
     LONG_PTR e) PURE;
    STDMETHOD(AddCallback)(KmfNotifyProc function, LONG_PTR userValue, void** outNode) PURE;
    STDMETHOD(RemoveCallback)(void* node) PURE;
    STDMETHOD(Notify)(IUnknown* document, int code, void* data) PURE;
    STDMETHOD(GetReservedName)(const char* name, const char** outText) PURE;
};
