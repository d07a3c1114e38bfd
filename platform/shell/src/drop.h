// Dropped-file blocks (drop.cpp).
#pragma once

#include "win/shell.h"

#include <string>
#include <vector>

namespace kvshell {

// A dropped-files block of the names (UTF-8) at pt.
HDROP makeDrop(const std::vector<std::string>& files, POINT pt, bool nonClient);

std::string utf8(const std::u16string& s);

} // namespace kvshell
