// What made a cache that is there fail to open, in the terms a person is told.
#pragma once

#include "thumbcache/thumb_cache.h"
#include "win/types.h"

#include <string>

// The fault behind a failed check of the cache at path (the storage check's
// answer, or S_OK when the check passed and the open failed after it):
// asks the file system again what the check only summed up.
ThumbCacheFault OpenFaultOf(const std::string& path, HRESULT check);
