// The main window's first layout (see first_window.h).
#include "common/first_window.h"

#include <algorithm>

namespace kme {

namespace {

// Room for a tree of folder names, a table of several rows and a row of
// thumbnails in the largest size beside it.
constexpr int kWidth = 1120, kHeight = 760;
constexpr int kTreeColumn = 240, kNarrowestTree = 160;

} // namespace

void FirstWindowLayout(BrowserSettings& settings, const RECT& workArea)
{
    const int areaWidth = std::max<int>(workArea.right - workArea.left, 1);
    const int areaHeight = std::max<int>(workArea.bottom - workArea.top, 1);
    // A small screen gets nearly all of it; a large one no more than needed.
    const int width = std::min(kWidth, areaWidth * 15 / 16);
    const int height = std::min(kHeight, areaHeight * 15 / 16);
    const int left = workArea.left + (areaWidth - width) / 2;
    const int top = workArea.top + (areaHeight - height) / 2;
    settings.normalRect = RECT{left, top, left + width, top + height};
    settings.vertikalSplitter = std::clamp(width / 4, std::min(kNarrowestTree, width / 3), kTreeColumn);
}

} // namespace kme
