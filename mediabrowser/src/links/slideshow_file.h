// A slide show described by a ".ini" file (section "SlideShow"): whether it
// starts, its timing and the pictures, each resolved below the file's own
// folder. The file is outside input: its size, lines and names are bounded.
#pragma once

#include "links/viewer_link.h"

#include <optional>
#include <string>

namespace kme {

inline constexpr size_t kSlideShowFileMaxBytes = 1 << 20;
inline constexpr int kSlideShowMaxPictures = 10000;

// The show of the file's text, read from the folder iniFolder (absolute,
// with or without its slash); none when "start" is not 1. Names that climb
// out of the folder (".." segments) are left out; a show may have none.
std::optional<SlideShowOrder> ReadSlideShowText(const std::string& text, const std::string& iniFolder);

// The show of the file at the path (none when it cannot be read or is
// larger than kSlideShowFileMaxBytes).
std::optional<SlideShowOrder> ReadSlideShowFile(const std::string& path);

} // namespace kme
