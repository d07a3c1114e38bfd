// The runtime's tool add-in loader as the tool infrastructure and the tool
// host reach it. Library-internal (see kmf/internal/README.md).
#pragma once

#include "win/unknwn.h"

KV_EXTERN_C
{
    // Creates the built-in add-ins and those of the tool plug-ins; the first
    // built-in that cannot be created fails it with that result. toolInfraInit
    // runs it after the keyboard hooks, toolInfraDone runs UnloadToolAddIns.
    HRESULT LoadToolAddIns();
    void UnloadToolAddIns();
}

namespace kmf {

// The tool host's loading of the add-ins' tools: CreateTools on every add-in.
HRESULT CreateAddInTools(IUnknown* host, int* outValue);

} // namespace kmf
