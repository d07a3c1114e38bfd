// Export macros of the core library: what carries them is the library's
// interface to the programs, the tools library and the plug-ins.
#pragma once

#include "win/types.h"

#define KMF_API KV_EXPORT
// Plain exported functions keep unmangled names so that plug-ins and hosts can
// look them up by name.
#define KMF_CAPI KV_EXTERN_C KV_EXPORT
