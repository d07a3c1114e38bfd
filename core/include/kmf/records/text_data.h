// The text data block: the flat form of a formatted text (paragraphs of runs
// of UTF-16 code units, each paragraph naming a paragraph style and each run
// a font style). A block addresses its tables and characters by offsets from
// its start, so a byte copy is valid where it lands; a block from outside is
// checked (textDataValidate, kmf/text/text_data.h) before anything reads it.
#pragma once

#include <cstddef>

#include "win/types.h"

// Header of a block.
struct tagMORTEXTDATA {
    DWORD cbSize;       // the whole block: 16 + 12 P + 12 R + 2 C
    DWORD dwBase;       // 0: the offsets below count from the block's start
    DWORD nParagraphs;  // P
    DWORD dwParagraphs; // offset of the paragraph table (16)
};

struct tagMORTEXTPARAGRAPH {
    DWORD nRuns;
    LONG nStyle;  // paragraph style id, -1 none
    DWORD dwRuns; // offset of the paragraph's first run entry
};

struct tagMORTEXTRUN {
    DWORD nChars;
    DWORD dwChars; // offset of the run's first character; 0 for an empty run
    LONG nFont;    // font style id, -1 the paragraph style's font
};

static_assert(sizeof(tagMORTEXTDATA) == 16 && offsetof(tagMORTEXTDATA, dwParagraphs) == 12);
static_assert(sizeof(tagMORTEXTPARAGRAPH) == 12 && offsetof(tagMORTEXTPARAGRAPH, dwRuns) == 8);
static_assert(sizeof(tagMORTEXTRUN) == 12 && offsetof(tagMORTEXTRUN, nFont) == 8);
