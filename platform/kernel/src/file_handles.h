// File handles (file.cpp).
#pragma once

#include "win/kernel.h"

namespace kv {

// Files: the descriptor behind a file handle (-1 and ERROR_INVALID_HANDLE
// when h is no file handle).
int fileDescriptor(HANDLE h);

} // namespace kv
