// A header control's item, shared with the list view that keeps one as its
// column titles.
#pragma once

#include "win/commctrl.h"

#include <string>

namespace kvuser {

struct HeaderItem {
    std::string text;
    int width = 50;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
    int image = 0;
    int order = 0;
    HBITMAP bitmap = nullptr;
};

} // namespace kvuser
