// Clipboard data in global memory blocks (clipboard_blocks.cpp).
#pragma once

#include "win/user.h"

#include <cstddef>
#include <string>

namespace kvuser::clip {

std::string blockBytes(HANDLE h);
bool validBlock(HANDLE h);
HGLOBAL blockOf(const void* p, size_t n);
// Text of a text block up to its NUL, as UTF-8.
bool textOf(UINT format, HANDLE h, std::string* out);
HGLOBAL textBlock(UINT format, const std::string& utf8);

} // namespace kvuser::clip
