// The fixed parts of the object kinds' data records (kmf/records/objects.h
// names the kinds). Each record starts with the transport header; its own
// fields follow at offset 28, then its variable part, then the style
// reference arrays. Every variable part is addressed by offsets from the
// record's start, never by pointers, so a byte copy of a record is whole.
#pragma once

#include <cstddef>

#include "kmf/export.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/styles.h"

// The frame section that every framed object writes at offset 28: the
// frame's size without rotation or skew, then its four corners.
struct tagMOROBJFRAME {
    LONG nRefWidth;
    LONG nRefHeight;
    POINT pt[4];
};

// Rectangle (kind 50): the corner word's low four bits are the corner type
// (RECTCORNER_*), the others are kept; the ratio is the corner size as a
// fraction of half the shortest side.
struct tagMORRECTRECORD {
    tagMORTRANSPORTHEADER head;
    tagMOROBJFRAME frame;
    DWORD dwCorner;
    float fRatio;
};
#define RECTRECORD_CORNER_TYPE 0xFu

// Ellipse (kind 51): angles in radians; equal angles give the closed
// ellipse, else an open arc (bArc non-zero) or a pie.
struct tagMORELLIPSERECORD {
    tagMORTRANSPORTHEADER head;
    tagMOROBJFRAME frame;
    float fStart;
    float fEnd;
    LONG bArc;
};

// Star and polygon (kind 52): nPoints profile points (two floats each) at
// dwPoints and as many point types at dwTypes, both offsets from the
// record's start (written as 84 and 84 + 8 nPoints).
struct tagMORSTARRECORD {
    tagMORTRANSPORTHEADER head;
    tagMOROBJFRAME frame;
    LONG nCorners;
    LONG nPoints;
    DWORD dwPoints;
    DWORD dwTypes;
};

// The older star record (kind 53, read only): a profile by kind
// (STARPROFILE_*) and the sharpness of a star.
struct tagMORPOLYGONRECORD {
    tagMORTRANSPORTHEADER head;
    tagMOROBJFRAME frame;
    LONG nProfile;
    LONG nCorners;
    float fSharpness;
};
enum : LONG {
    STARPROFILE_STAR = 0,
    STARPROFILE_POLYGON = 1,
};
// Sharpness values of older records are taken at most as this.
#define STARRECORD_MAX_SHARPNESS 0.95f

// Outline (kinds 54 and 61): the frame section, then the outline as a mega
// pack (its own size word first) at offset 68.
struct tagMOROUTLINERECORD {
    tagMORTRANSPORTHEADER head;
    tagMOROBJFRAME frame;
};
// The outline kind of older producers: its pack may hold quadratic segments.
#define OBJREC_OUTLINE_QUADRATIC 61u

// Placed bitmap (kind 55): the frame section only; the image is the bitmap
// style of its kind-5 reference.
struct tagMORBITMAPOBJRECORD {
    tagMORTRANSPORTHEADER head;
    tagMOROBJFRAME frame;
};

// Group start (kind 65) and group end (kind 66) are the header alone.

// Blend data: the blend's parameters in one flat block, which the blend
// record (kind 67) carries at offset 28. The stops (inner colours, the start
// and end shapes' colours not counted) are addressed by an offset from the
// block's start, so a byte copy is valid where it lands; blendValidateData
// checks a block before anything reads it.
struct tagMORBLENDDATA {
    DWORD cbSize;  // 24 + 16 nStops
    DWORD dwBase;  // reserved, written 0
    INT nStops;    // inner colour stops
    DWORD dwStops; // offset of the stops (24), 0 for a block made without a colour list
    INT nSteps;    // intermediate shapes
    float fAngle;  // radians, the turn across the steps
};
// The stops follow the head at this offset.
#define BLENDDATA_STOPS 24u

// TRUE when the block may be read: its size is that of its stop count, the
// stops lie inside it, aligned. cbAvailable bytes are known to exist at the
// block (the size word is not trusted beyond them).
KMF_CAPI BOOL blendValidateData(const tagMORBLENDDATA* block, SIZE_T cbAvailable);

// Table data block: R x C cells row by row, then R row records and C column
// records, each array at an offset from the block's start.
struct tagMORTABLECELL {
    DWORD dwFlags; // bits 4-7: vertical alignment of the text (0 top, 16 middle, 32 bottom)
    LONG nFill;    // style ids, -1 for none
    LONG nText;    // a text data style holding the cell's text
    LONG nRight;   // pen of the right border
    LONG nBottom;  // pen of the bottom border
};
struct tagMORTABLELINE {
    DWORD dwKind; // TABLELINE_ROW or TABLELINE_COLUMN
    LONG nPen;    // a row's left outer border, a column's top outer border
    float fSize;  // share of the average height or width
};
enum : DWORD {
    TABLELINE_ROW = 0,
    TABLELINE_COLUMN = 1,
};
#define TABLECELL_VALIGN_MASK 0xF0u
#define TABLECELL_VALIGN_MIDDLE 16u
struct tagMORTABLEDATA {
    DWORD cbSize;  // 24 + 20 R C + 12 (R + C)
    DWORD dwBase;  // reserved, written 0
    DWORD nRows;   // R, at least 1
    DWORD nCols;   // C, at least 1
    DWORD dwCells; // 24
    DWORD dwLines; // 24 + 20 R C
};

static_assert(sizeof(tagMORTRANSPORTHEADER) == 28);
static_assert(sizeof(tagMORTABLECELL) == 20 && sizeof(tagMORTABLELINE) == 12 && sizeof(tagMORTABLEDATA) == 24);
static_assert(offsetof(tagMORTABLEDATA, dwCells) == 16 && offsetof(tagMORTABLEDATA, dwLines) == 20);
static_assert(offsetof(tagMORTABLECELL, nText) == 8 && offsetof(tagMORTABLELINE, fSize) == 8);
static_assert(sizeof(tagMOROBJFRAME) == 40 && offsetof(tagMOROBJFRAME, pt) == 8);
static_assert(sizeof(tagMORRECTRECORD) == 76 && offsetof(tagMORRECTRECORD, frame) == 28 &&
              offsetof(tagMORRECTRECORD, dwCorner) == 68 && offsetof(tagMORRECTRECORD, fRatio) == 72);
static_assert(sizeof(tagMORELLIPSERECORD) == 80 && offsetof(tagMORELLIPSERECORD, fStart) == 68 &&
              offsetof(tagMORELLIPSERECORD, fEnd) == 72 && offsetof(tagMORELLIPSERECORD, bArc) == 76);
static_assert(sizeof(tagMORSTARRECORD) == 84 && offsetof(tagMORSTARRECORD, nCorners) == 68 &&
              offsetof(tagMORSTARRECORD, nPoints) == 72 && offsetof(tagMORSTARRECORD, dwPoints) == 76 &&
              offsetof(tagMORSTARRECORD, dwTypes) == 80);
static_assert(sizeof(tagMORPOLYGONRECORD) == 80 && offsetof(tagMORPOLYGONRECORD, nProfile) == 68 &&
              offsetof(tagMORPOLYGONRECORD, nCorners) == 72 && offsetof(tagMORPOLYGONRECORD, fSharpness) == 76);
static_assert(sizeof(tagMOROUTLINERECORD) == 68 && sizeof(tagMORBITMAPOBJRECORD) == 68);
static_assert(sizeof(tagMORBLENDDATA) == BLENDDATA_STOPS && offsetof(tagMORBLENDDATA, nStops) == 8 &&
              offsetof(tagMORBLENDDATA, dwStops) == 12 && offsetof(tagMORBLENDDATA, nSteps) == 16 &&
              offsetof(tagMORBLENDDATA, fAngle) == 20);
static_assert(sizeof(tagFILLSTOP) == 16);
