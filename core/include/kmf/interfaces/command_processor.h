// IMorCommandProcessor: turns transport records into changes of one
// document, within a processing context that a run of records shares. Each
// document's data transfer holds one; other components may implement it to
// receive records. Slot order is part of the interface.
#pragma once

#include "kmf/records/styles.h"
#include "win/unknwn.h"

// Execute flags.
#define CMDPROC_APPLY_TO_SELECTION 0x1u
#define CMDPROC_SELECT_MADE 0x2u
#define CMDPROC_CLEAR_SELECTION 0x4u

struct IMorCommandProcessor : IUnknown {
    STDMETHOD(Execute)(tagMORTRANSPORTHEADER* record, DWORD flags, void* context) PURE;
    STDMETHOD(CreateContext)(void** context, LONG_PTR value) PURE;
    STDMETHOD(FreeContext)(void* context) PURE;
    STDMETHOD(SetContextOption)(void* context, int option, LONG_PTR value) PURE;
};
