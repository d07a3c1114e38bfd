// Dropped-file blocks (drop.cpp).
#pragma once

#include "win/shell.h"

#include <string>
#include <vector>

class QMimeData;

namespace kvshell {

// The local files a drop's data names (its file URLs as paths), in order.
// Exported for the fuzz target that feeds it any URI list.
KV_EXPORT std::vector<std::string> localFilesOf(const QMimeData* mime);

// A dropped-files block of the names (UTF-8) at pt.
HDROP makeDrop(const std::vector<std::string>& files, POINT pt, bool nonClient);

std::string utf8(const std::u16string& s);

} // namespace kvshell
