// Style records that the styles hand to the geometry kernel and the painters:
// the pen data record, the pen and fill style packs, the fill data record.
// The pen record and the packs live in memory only (real pointers); the fill
// data record is a self-describing block (its own size, its stops found by an
// offset) and keeps its byte layout.
#pragma once

#include <cstddef>

#include "kmf/records/color.h"
#include "kmf/records/points.h"

struct tagFMEGAPPLINE;

// Pen joins and caps as the pen record stores them.
enum : INT {
    PENJOIN_MITER = 0,
    PENJOIN_ROUND = 1,
    PENJOIN_BEVEL = 2,
};
enum : INT {
    PENCAP_FLAT = 0,
    PENCAP_SQUARE = 1,
    PENCAP_ROUND = 2,
    PENCAP_STROKER = 3, // drawn only by the outline stroker
};

// Both dash words of a solid pen; both 0 for a pen that is not drawn.
inline constexpr DWORD kSolidPatternWord = 0xFFFFFFFFu;

struct tagMORPENSTYLEDATA {
    DWORD dwReserved0;
    DWORD dwReserved1;
    INT nJoin;  // PENJOIN_*
    INT nCap;   // PENCAP_*
    INT nMiter; // miter limit factor; 0 for none
    INT nWidth; // document units
    tagCOLORDATALITE color;
    float fNibAngle;      // radians
    float fNibProportion; // 1.0 exactly for an ordinary round pen
    DWORD dwPattern[2];   // dash bits; see kmf/geometry/dash_pattern.h
};

static_assert(offsetof(tagMORPENSTYLEDATA, nJoin) == 8 && offsetof(tagMORPENSTYLEDATA, nCap) == 12 &&
              offsetof(tagMORPENSTYLEDATA, nMiter) == 16 && offsetof(tagMORPENSTYLEDATA, nWidth) == 20);
static_assert(offsetof(tagMORPENSTYLEDATA, color) == 24 &&
              offsetof(tagMORPENSTYLEDATA, color) + offsetof(tagCOLORDATALITE, value) == 28 &&
              offsetof(tagMORPENSTYLEDATA, color) + offsetof(tagCOLORDATALITE, palette) == 32);
static_assert(offsetof(tagMORPENSTYLEDATA, fNibAngle) == 40 && offsetof(tagMORPENSTYLEDATA, fNibProportion) == 44 &&
              offsetof(tagMORPENSTYLEDATA, dwPattern) == 48 && sizeof(tagMORPENSTYLEDATA) == 56);

// What the painters, the bounds and the blend receive for a pen: the pen
// data, the arrow heads (null for none) with their line insets, and the width
// of the simple device pens of the shape painter (0: one pixel).
struct tagPenStylePack {
    tagMORPENSTYLEDATA* lpPenData;
    tagFMEGAPPLINE* lpStartArrow;
    float fStartInset;
    tagFMEGAPPLINE* lpEndArrow;
    float fEndInset;
    INT nWidth;
};

static_assert(offsetof(tagPenStylePack, lpPenData) == 0 &&
              offsetof(tagPenStylePack, lpStartArrow) > offsetof(tagPenStylePack, lpPenData) &&
              offsetof(tagPenStylePack, fStartInset) > offsetof(tagPenStylePack, lpStartArrow) &&
              offsetof(tagPenStylePack, lpEndArrow) > offsetof(tagPenStylePack, fStartInset) &&
              offsetof(tagPenStylePack, fEndInset) > offsetof(tagPenStylePack, lpEndArrow) &&
              offsetof(tagPenStylePack, nWidth) > offsetof(tagPenStylePack, fEndInset));

// ---------------------------------------------------------------------------
// Fill data: a 36-byte head, then for gradients the colour stops.
enum : INT {
    FILL_NONE = 0,
    FILL_SOLID = 1,
    FILL_LINEAR = 2,
    FILL_RADIAL = 3,
    FILL_CONIC = 4,
    FILL_CROSS = 5,
    FILL_SQUARE = 6,
    FILL_CONTOUR = 7,
    FILL_BITMAP = 8,
};

// Colour inside the fill block: the palette is a 32-bit reference, so that
// the block stays position-independent.
struct tagFILLCOLOR {
    INT nType;
    COLORREF crValue;
    DWORD dwPalette;
};

struct tagFILLSTOP {
    tagFILLCOLOR color;
    float fPosition; // 0 to 1
};

struct tagMORFILLSTYLEDATA {
    DWORD cbSize; // bytes of the whole record, stops included
    INT nType;    // FILL_*
    INT nFlag;
    union {
        tagFILLCOLOR solid;
        struct {
            INT nStops;
            DWORD dwStops;  // offset of the first stop from the record's start
            float fCenterX; // fractions of the fill rectangle from its left
            float fCenterY; // and top edges
            float fAngle;   // radians
            INT nSteps;
        } gradient;
    };
};

static_assert(sizeof(tagFILLCOLOR) == 12 && sizeof(tagFILLSTOP) == 16 && sizeof(tagMORFILLSTYLEDATA) == 36);
static_assert(offsetof(tagMORFILLSTYLEDATA, nType) == 4 && offsetof(tagMORFILLSTYLEDATA, nFlag) == 8 &&
              offsetof(tagMORFILLSTYLEDATA, solid) == 12 && offsetof(tagMORFILLSTYLEDATA, gradient) == 12);
static_assert(offsetof(tagMORFILLSTYLEDATA, gradient.dwStops) == 16 &&
              offsetof(tagMORFILLSTYLEDATA, gradient.fCenterX) == 20 &&
              offsetof(tagMORFILLSTYLEDATA, gradient.fCenterY) == 24 &&
              offsetof(tagMORFILLSTYLEDATA, gradient.fAngle) == 28 &&
              offsetof(tagMORFILLSTYLEDATA, gradient.nSteps) == 32);
static_assert(offsetof(tagFILLSTOP, fPosition) == 12);

// The fill pack: the fill data and the image handle of bitmap fills.
struct tagFillStylePack {
    tagMORFILLSTYLEDATA* lpFillData;
    WORD wImage;
};
