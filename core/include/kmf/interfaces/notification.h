// The notification service: the hub of the core notifications, the document
// factory and the front of the filter manager and the reserved names.
#pragma once

#include "win/unknwn.h"

// A notification callback: (user value, document or sender, code, data).
using KmfNotifyProc = void (*)(LONG_PTR user, IUnknown* document, int code, void* data);

struct tagMorFilterSource;

// The notification service, operations in their table order.
struct IMorNotificationService : IUnknown {
    STDMETHOD(RegisterFilter)(void* a, void* b) PURE; // 3
    STDMETHOD(Reserved4)() PURE;                      // 4: E_NOTIMPL
    // 5: the file-type list of a dialog (ieGetFilterString).
    STDMETHOD(DescribeFilter)(int dialogKind, unsigned kindMask, unsigned required, char* buffer, unsigned* size) PURE;
    STDMETHOD(Reserved6)() PURE;                    // 6: E_NOTIMPL
    STDMETHOD(LookupFilter)(void* a, void* b) PURE; // 7
    // 8: the filters of a kind that accept the source (null: every one),
    // as enumerators of CLSIDs and of description objects (ieEnumFilters).
    STDMETHOD(EnumerateFilters)(int kind, tagMorFilterSource* source, void* clsids, void* objects) PURE;
    STDMETHOD(CreateDocument)(IUnknown** out, LONG_PTR a, LONG_PTR b) PURE;
    STDMETHOD(OpenDocument)
    (DWORD flags, const char* path, IUnknown** out, LONG_PTR b, LONG_PTR c, LONG_PTR d, LONG_PTR options,
     LONG_PTR e) PURE;
    STDMETHOD(AddCallback)(KmfNotifyProc function, LONG_PTR userValue, void** outNode) PURE;
    STDMETHOD(RemoveCallback)(void* node) PURE;
    STDMETHOD(Notify)(IUnknown* document, int code, void* data) PURE;
    STDMETHOD(GetReservedName)(const char* name, const char** outText) PURE;
};
