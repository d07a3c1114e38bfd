// Poly-polylines (integer and float) and the mega pack, the one-block form
// that travels in files, documents and data transfer.
#pragma once

#include <cstddef>

#include "kmf/records/points.h"

// Point types.
enum : INT {
    MPT_LINE = 1,     // start of a straight segment
    MPT_BEZIER = 2,   // start of a cubic segment; two control points follow
    MPT_CONTROL1 = 3, // first control point of a cubic segment
    MPT_CONTROL2 = 4, // second control point of a cubic segment
    MPT_QBEZIER = 5,  // start of a quadratic segment (older stored curves only)
    MPT_QCONTROL = 6, // quadratic control point (older stored curves only)
    MPT_END = 100,    // last point of a line
};

struct tagMEGAPLINE {
    POINT* lpPoints;
    INT* lpTypes;
    INT nPoints;
    INT bClosed;
};

struct tagMEGAPPLINE {
    tagMEGAPLINE* lpLines;
    INT nLines;
};

struct tagFMEGAPLINE {
    tagFPOINT* lpPoints;
    INT* lpTypes;
    INT nPoints;
    INT bClosed;
};

struct tagFMEGAPPLINE {
    tagFMEGAPLINE* lpLines;
    INT nLines;
};

using MEGAPLINE = tagMEGAPLINE;
using MEGAPPLINE = tagMEGAPPLINE;
using FMEGAPLINE = tagFMEGAPLINE;
using FMEGAPPLINE = tagFMEGAPPLINE;

// ---------------------------------------------------------------------------
// Mega pack: one block of cbSize = 16 + 16 * lines + 12 * points bytes.
//
//   0              header (tagMEGAPACK)
//   16             line records (tagMEGAPACKLINE), one per line
//   16 + 16 L      points of line 0, then line 1, ... (8 bytes each)
//   16+16L+8P      types of line 0, then line 1, ...  (4 bytes each)
//
// Every reference inside the block is a byte offset from the block's start,
// so a byte copy is a valid pack at once. A block that comes from outside
// (file, clipboard, data transfer, a document record) is checked with
// mpplMegaPackValidate before anything reads its geometry. The float pack has
// the same layout with tagFPOINT points.
struct tagMEGAPACKLINE {
    DWORD dwPoints; // offset of the line's first point
    DWORD dwTypes;  // offset of the line's first type
    INT nPoints;
    INT bClosed;
};

struct tagMEGAPACK {
    DWORD cbSize;  // total byte size
    DWORD dwBase;  // reserved, written 0 (the offsets make the block position-free)
    DWORD dwLines; // offset of the line records, always 16
    INT nLines;
};

struct tagFMEGAPACK {
    DWORD cbSize;
    DWORD dwBase;
    DWORD dwLines;
    INT nLines;
};

static_assert(sizeof(tagMEGAPACKLINE) == 16);
static_assert(offsetof(tagMEGAPACKLINE, dwPoints) == 0 && offsetof(tagMEGAPACKLINE, dwTypes) == 4 &&
              offsetof(tagMEGAPACKLINE, nPoints) == 8 && offsetof(tagMEGAPACKLINE, bClosed) == 12);
static_assert(sizeof(tagMEGAPACK) == 16 && sizeof(tagFMEGAPACK) == 16);
static_assert(offsetof(tagMEGAPACK, cbSize) == 0 && offsetof(tagMEGAPACK, dwBase) == 4 &&
              offsetof(tagMEGAPACK, dwLines) == 8 && offsetof(tagMEGAPACK, nLines) == 12);
static_assert(offsetof(tagFMEGAPACK, dwLines) == 8 && offsetof(tagFMEGAPACK, nLines) == 12);
