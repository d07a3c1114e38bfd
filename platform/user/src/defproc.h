// Helpers of the default window procedure (defproc.cpp).
#pragma once

#include <cstddef>
#include <string>

namespace kvuser {

int copyText(const std::string& text, char* buf, size_t max); // UTF-8 safe, returns bytes copied

} // namespace kvuser
