// Style records that the styles hand to the geometry kernel and the painters:
// the pen data record, the pen and fill style packs, the fill data record;
// and the style records in which styles travel (below).
// The pen record and the packs live in memory only (real pointers); the fill
// data record is a self-describing block (its own size, its stops found by an
// offset) and keeps its byte layout.
#pragma once

#include <cstddef>

#include "kmf/records/color.h"
#include "kmf/records/mega_ppline.h"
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
        struct {
            INT bTiled;
            INT nTileWidth;
            INT nTileHeight;
        } bitmap; // FILL_BITMAP; the bitmap style is the fill style's reference slot 0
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
static_assert(offsetof(tagMORFILLSTYLEDATA, bitmap.bTiled) == 12 &&
              offsetof(tagMORFILLSTYLEDATA, bitmap.nTileWidth) == 16 &&
              offsetof(tagMORFILLSTYLEDATA, bitmap.nTileHeight) == 20);
static_assert(offsetof(tagFILLSTOP, fPosition) == 12);

// The fill pack: the fill data and the image handle of bitmap fills.
struct tagFillStylePack {
    tagMORFILLSTYLEDATA* lpFillData;
    WORD wImage;
};

// ---------------------------------------------------------------------------
// Style records: the flat blocks in which styles, and the commands that apply
// a colour or a set of styles, travel between styles, documents and programs.
// Every field is 32 bits, offsets count from the record's first byte, and a
// reference to another style or to a palette is a number, never a pointer, so
// that a record is valid wherever it is copied. Readers check a record against
// its size word before they use it (styleCheckRecord, kmf/text/style_records.h).

// Every colour inside a style record. A palette colour (COLORTYPE_PALETTE)
// names its palette by the document-local id that the document's palette
// directory gives it (0: the entry index alone); other colours leave it 0.
using tagRECORDCOLOR = tagFILLCOLOR;

// Record kinds: the low 16 bits of the kind word.
enum : DWORD {
    STYLEREC_FILL = 10,
    STYLEREC_TRANSPARENCY = 11,
    STYLEREC_PEN = 12,
    STYLEREC_SHADOW = 13,
    STYLEREC_BITMAP = 14,
    STYLEREC_ARROW = 15,
    STYLEREC_FONT = 16,
    STYLEREC_PARAGRAPH = 17,
    STYLEREC_TEXT = 18,
    STYLEREC_APPLYCOLOR = 70,
    STYLEREC_APPLYSTYLES = 71,
};
#define TRANSPORT_KIND_MASK 0x0000FFFFu
// The body holds further style ids (text records), which a transfer between
// documents translates too.
#define TRANSPORT_BODY_IDS 0x80000000u
// The receiving command processor answers S_OK whatever its handler answered.
#define TRANSPORT_FORCE_OK 0x40000000u

// The common head of every transport record.
struct tagMORTRANSPORTHEADER {
    DWORD cbSize;     // header, body and reference arrays; a style's name follows, not counted
    DWORD dwKind;     // kind and TRANSPORT_* flags
    DWORD dwVersion;  // of the body: 0; paragraph records 1
    DWORD nRefs;      // pairs of style id and reference slot
    DWORD dwRefIds;   // offset of the nRefs ids (LONG), 0 when there are none
    DWORD dwRefSlots; // offset of the nRefs slot numbers (DWORD), 0 when there are none
    LONG nRecordId;   // -1, or the generator's number
};

// Style records (kinds 10 to 18) add the name's offset; their body starts at 32.
struct tagMORSTYLEHEADER {
    tagMORTRANSPORTHEADER head;
    DWORD dwName; // 0: unnamed; else the zero-terminated name starts at byte 28 + dwName
};

static_assert(sizeof(tagMORTRANSPORTHEADER) == 28 && sizeof(tagMORSTYLEHEADER) == 32);
static_assert(offsetof(tagMORTRANSPORTHEADER, dwKind) == 4 && offsetof(tagMORTRANSPORTHEADER, dwVersion) == 8 &&
              offsetof(tagMORTRANSPORTHEADER, nRefs) == 12 && offsetof(tagMORTRANSPORTHEADER, dwRefIds) == 16 &&
              offsetof(tagMORTRANSPORTHEADER, dwRefSlots) == 20 && offsetof(tagMORTRANSPORTHEADER, nRecordId) == 24 &&
              offsetof(tagMORSTYLEHEADER, dwName) == 28);

// The slots a style record may name: none of the classes uses more than a
// few, and a reader refuses higher ones rather than growing a style to them.
inline constexpr DWORD kMaxStyleRefSlots = 64;

// The built-in styles every style table starts with: ids 0 to this count - 1
// (styleGetBuiltinCount); a record that names one of them names it in every
// table.
inline constexpr UINT kBuiltinStyleCount = 25;

// Flags of styleCheckRecord.
#define STYLECHECK_FOREIGN 0x1u // from a file or the clipboard: no image handles of this process

// The pen body as a pen record (kind 12) carries it; the pen style hands the
// painters the in-memory tagMORPENSTYLEDATA made from it.
struct tagMORPENRECORDDATA {
    DWORD cbSize;  // 56
    DWORD dwFlags; // bit 0: the width scales with the object
    INT nJoin;     // PENJOIN_*
    INT nCap;      // PENCAP_*
    INT nMiter;
    INT nWidth;
    tagRECORDCOLOR color;
    DWORD dwReserved; // the reserved argument of stylePackPen
    float fNibAngle;
    float fNibProportion;
    DWORD dwPattern[2];
};
#define PENSTYLE_TRANSFORM 0x1u

static_assert(sizeof(tagMORPENRECORDDATA) == 56 && sizeof(tagMORPENRECORDDATA) == sizeof(tagMORPENSTYLEDATA));
static_assert(offsetof(tagMORPENRECORDDATA, nJoin) == offsetof(tagMORPENSTYLEDATA, nJoin) &&
              offsetof(tagMORPENRECORDDATA, nWidth) == offsetof(tagMORPENSTYLEDATA, nWidth) &&
              offsetof(tagMORPENRECORDDATA, color) == offsetof(tagMORPENSTYLEDATA, color) &&
              offsetof(tagMORPENRECORDDATA, dwReserved) == 36 &&
              offsetof(tagMORPENRECORDDATA, fNibAngle) == offsetof(tagMORPENSTYLEDATA, fNibAngle) &&
              offsetof(tagMORPENRECORDDATA, dwPattern) == offsetof(tagMORPENSTYLEDATA, dwPattern));

// Shadow body (kind 13).
enum : DWORD {
    SHADOW_NONE = 0,
    SHADOW_SOLID = 1,
    SHADOW_BRIGHTNESS = 2,
    SHADOW_SOFT = 3,
    SHADOW_TRANSPARENT = 4,
};
#define SHADOW_TYPE_MASK 0x0Fu
#define SHADOW_RELATIVE 0x10u // offsets are fractions of the object's width and height

union tagSHADOWOFFSET {
    INT nUnits;      // document units
    float fFraction; // with SHADOW_RELATIVE
};

struct tagMORSHADOWSTYLEDATA {
    DWORD cbSize; // 40
    DWORD dwType; // SHADOW_* and SHADOW_RELATIVE
    tagSHADOWOFFSET x;
    tagSHADOWOFFSET y;
    float fSkew; // radians, 0 for none
    union {
        tagRECORDCOLOR color; // solid and soft shadows
        float fParam;         // brightness and transparent shadows
    };
    float fParam2; // soft shadows
    INT nBlur;     // soft shadows
};

static_assert(sizeof(tagMORSHADOWSTYLEDATA) == 40 && offsetof(tagMORSHADOWSTYLEDATA, x) == 8 &&
              offsetof(tagMORSHADOWSTYLEDATA, y) == 12 && offsetof(tagMORSHADOWSTYLEDATA, fSkew) == 16 &&
              offsetof(tagMORSHADOWSTYLEDATA, color) == 20 && offsetof(tagMORSHADOWSTYLEDATA, fParam) == 20 &&
              offsetof(tagMORSHADOWSTYLEDATA, fParam2) == 32 && offsetof(tagMORSHADOWSTYLEDATA, nBlur) == 36);

// Arrow head (kind 15): the width value and the outline as a float mega pack,
// which follows the width in the same block (its own size word first).
struct tagMORARROWDATA {
    float fWidth;
    tagFMEGAPACK outline;
};

static_assert(offsetof(tagMORARROWDATA, outline) == 4 && sizeof(tagMORARROWDATA) == 20);

// Bitmap record (kind 14). Version 0 names an image of this process by its
// handle (32 + 4 bytes, the handle in the low 16 bits); it never leaves the
// process. Version 1 carries the image itself behind the handle word (which
// is 0), so that the record is whole in a file or on the clipboard.
#define BITMAPREC_HANDLE 0u
#define BITMAPREC_IMAGE 1u

struct tagMORBITMAPIMAGE {
    DWORD cbSize;      // this block: head, palette and pixel rows
    INT nWidth;        // pixels, at least 1
    INT nHeight;       // pixels, at least 1
    INT nBitsPerPixel; // 1, 4, 8 or 24
    DWORD nColors;     // 2, 16 or 256 palette entries by depth; 0 for 24 bits
    DWORD dwColors;    // offset of the palette (COLORREFs) from the block's start
    DWORD cbBits;      // bytes of the rows: bottom-up, each padded to 4 bytes
    DWORD dwBits;      // offset of the rows from the block's start
};

static_assert(sizeof(tagMORBITMAPIMAGE) == 32 && offsetof(tagMORBITMAPIMAGE, dwBits) == 28);

// The record offsets of the bitmap fields.
inline constexpr DWORD kBitmapRecordHandle = 32;
inline constexpr DWORD kBitmapRecordImage = 36;

// Font attributes (the body of kind 16).
struct tagMORFONTATTRS {
    DWORD dwFlags; // FONTATTR_*
    float fSize;
    DWORD dwCharSet; // in the low byte
    char szFace[32];
};
#define FONTATTR_BOLD 0x1u
#define FONTATTR_ITALIC 0x2u
#define FONTATTR_UNDERLINE 0x4u
#define FONTATTR_STRIKEOUT 0x8u
#define FONTATTR_OWN_BOLD 0x00100000u
#define FONTATTR_OWN_ITALIC 0x00200000u
#define FONTATTR_OWN_UNDERLINE 0x00400000u
#define FONTATTR_OWN_STRIKEOUT 0x00800000u
#define FONTATTR_OWN_SIZE 0x01000000u
#define FONTATTR_ABSOLUTE_SIZE 0x02000000u
#define FONTATTR_OWN_FACE 0x04000000u
#define FONTATTR_OWN_CHARSET 0x08000000u
#define FONTATTR_HAS_PARENT 0x80000000u

static_assert(sizeof(tagMORFONTATTRS) == 44 && offsetof(tagMORFONTATTRS, szFace) == 12);

// Paragraph attributes (the body of kind 17, version 1).
struct tagMORPARAGRAPHDATA {
    DWORD dwFlags; // PARAGRAPH_*
    float fLineSpacing;
};
#define PARAGRAPH_ALIGN_MASK 0x0Fu
#define PARAGRAPH_PARENT_SPACING 0x04000000u
#define PARAGRAPH_PARENT_ALIGN 0x08000000u
#define PARAGRAPH_HAS_PARENT 0x80000000u

static_assert(sizeof(tagMORPARAGRAPHDATA) == 8);

// Record sizes of the fixed kinds, as the pack functions write them.
inline constexpr DWORD kFillRecordSize = 68; // plus 16 per stop and 8 per reference
inline constexpr DWORD kPenRecordSize = 88;  // plus 8 per arrow
inline constexpr DWORD kShadowRecordSize = 72;
inline constexpr DWORD kBitmapRecordSize = 36;
inline constexpr DWORD kFontRecordSize = 100;
inline constexpr DWORD kParagraphRecordSize = 56;
inline constexpr DWORD kApplyColorRecordSize = 44;

// Apply-colour record (kind 70).
struct tagMORAPPLYCOLORRECORD {
    tagMORTRANSPORTHEADER head;
    DWORD dwTarget; // low byte 1 pen, 2 fill; APPLYCOLOR_REMOVE takes the colour away
    tagRECORDCOLOR color;
};
#define APPLYCOLOR_REMOVE 0x100u

static_assert(sizeof(tagMORAPPLYCOLORRECORD) == 44 && offsetof(tagMORAPPLYCOLORRECORD, dwTarget) == 28 &&
              offsetof(tagMORAPPLYCOLORRECORD, color) == 32);
