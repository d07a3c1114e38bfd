// What the glyph cache hands out besides outlines: a font's kerning pairs
// and the handle of a glyph lock that holds no cache slot.
#pragma once

#include "win/types.h"

// A font's kerning pairs, amounts in document units.
struct tagKERNINGPAIR {
    WCHAR first;
    WCHAR second;
    INT amount;
};
static_assert(sizeof(tagKERNINGPAIR) == 8);
struct tagKERNINGDATA {
    INT count;
    tagKERNINGPAIR* pairs;
};

// The handle of an uncached glyph lock.
#define CACHE_UNCACHED_GLYPH 0xFFFFFFFFu
