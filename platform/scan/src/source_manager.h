// The source manager behind the session's entry point: the desktop's scanner
// library, opened at run time, its devices as the sources.
#pragma once

#include "scan/twain.h"

namespace kvscan {

// Opens the library and finds its functions; false (nothing kept) when either fails.
bool LoadManagerLibrary(const char* fileName);
void FreeManagerLibrary();
// The entry point over the loaded library.
TW_UINT16 ManagerEntry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                       TW_MEMREF data);

} // namespace kvscan
