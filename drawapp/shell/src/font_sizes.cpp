// The sizes the frames' font-size boxes offer.
#include "shell/app_lists.h"

const char* const g_FontSizes[kFontSizeCount] = {"6",  "7",  "8",  "9",  "10", "11", "12", "14",  "16",  "18", "20",
                                                 "22", "24", "26", "28", "36", "48", "72", "100", "150", "200"};
