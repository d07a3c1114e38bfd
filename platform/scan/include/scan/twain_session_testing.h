// Test seam of the scanning session: the scanner library it loads and the
// process-wide availability mark, so that a test sees a machine without it.
#pragma once

#include "scan/twain_session.h"

// The library's file name (nullptr: the desktop's own); forgets the mark.
KV_SCAN_API void KvScanSetLibraryForTesting(const char* fileName);
// How often the library was tried since the last KvScanSetLibraryForTesting.
KV_SCAN_API int KvScanLoadAttemptsForTesting();
