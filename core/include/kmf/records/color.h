// The plain colour records that cross the library boundary and sit inside
// the style records, and the colour model numbers. In memory the palette
// field is a real pointer (neither owned nor counted).
#pragma once

#include <cstddef>

#include "win/types.h"

class CKWPalette;

// Colour model numbers (the type byte).
#define COLORTYPE_RGB 0
#define COLORTYPE_CMYK 1
#define COLORTYPE_HSB 2
#define COLORTYPE_HSL 3
#define COLORTYPE_PALETTE 9
#define COLORTYPE_DELETED 97
#define COLORTYPE_PAPER 98
#define COLORTYPE_NOCOLOR 99

struct tagCOLORDATALITE {
    DWORD type;          // colour model number, zero-extended from the type byte
    DWORD value;         // native value
    CKWPalette* palette; // palette of a palette reference, else null
};

// The same three fields followed by the zero-terminated name; the record's
// total size is given to FillColorData.
struct tagCOLORDATA {
    DWORD type;
    DWORD value;
    CKWPalette* palette;
    char name[1];
};
static_assert(offsetof(tagCOLORDATA, name) == sizeof(tagCOLORDATALITE));
