// Win32 errors of file operations (errors.cpp).
#pragma once

#include "win/kernel.h"

#include <string>

namespace kv {

// Win32 error from errno for an operation on path: ENOENT becomes
// ERROR_PATH_NOT_FOUND when the folder holding path does not exist.
DWORD pathError(int err, const std::string& path);

} // namespace kv
