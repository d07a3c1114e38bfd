// The exported functions of the style records (kmf/records/styles.h): the
// pack functions that every program builds records with, the record id
// generator, the check of a record that came from outside, and the shadow's
// placement matrix.
//
// Pack functions work in two passes: with a null buffer they return the
// record's size; with a buffer smaller than that they return 0 and write
// nothing; otherwise they zero the record, write it, stamp the generator's
// value into its record id and return its size.
#pragma once

#include "kmf/export.h"
#include "kmf/records/matrix.h"
#include "kmf/records/styles.h"

// Sets the record id generator (-1: records are not numbered); returns value.
KMF_CAPI LONG styleInitGenerator(LONG value);
// The built-in styles every table starts with: kBuiltinStyleCount.
KMF_CAPI UINT styleGetBuiltinCount();

KMF_CAPI UINT stylePackApplyStyles(void* buffer, UINT size, const LONG* ids, const DWORD* slots, UINT count);
// colour null: no colour (COLORTYPE_NOCOLOR).
KMF_CAPI UINT stylePackApplyColor(void* buffer, UINT size, DWORD target, const tagRECORDCOLOR* colour);
// The version-0 record: an image of this process, by handle.
KMF_CAPI UINT stylePackBitmap(void* buffer, UINT size, short image);
KMF_CAPI UINT stylePackSimpleSolidPen(void* buffer, UINT size, INT width, COLORREF colour, DWORD flags);
// 0 for a null outline.
KMF_CAPI UINT stylePackArrow(void* buffer, UINT size, float width, const tagFMEGAPPLINE* outline);
KMF_CAPI UINT stylePackPen(void* buffer, UINT size, DWORD pattern1, DWORD pattern2, INT width, COLORREF colour,
                           INT corner, INT cap, INT miter, DWORD reserved, float angle, float stretch, LONG startArrow,
                           LONG endArrow, DWORD flags);
KMF_CAPI UINT stylePackNullFill(void* buffer, UINT size, DWORD kind, BOOL transform);
KMF_CAPI UINT stylePackGradientFill(void* buffer, UINT size, INT type, float centerX, float centerY, float angle,
                                    INT steps, UINT stopCount, const tagFILLSTOP* stops, DWORD kind, BOOL transform);
KMF_CAPI UINT stylePackBitmapFill(void* buffer, UINT size, BOOL tiled, INT tileWidth, INT tileHeight, LONG bitmapStyle,
                                  DWORD kind, BOOL transform);
KMF_CAPI UINT stylePackSolidFill(void* buffer, UINT size, COLORREF colour, DWORD kind, BOOL transform);
KMF_CAPI UINT stylePackFont(void* buffer, UINT size, const char* face, DWORD flags, float fontSize, UINT charSet,
                            LONG fillStyle, LONG outlineStyle, LONG parentStyle);
KMF_CAPI UINT stylePackParagraph(void* buffer, UINT size, DWORD flags, float lineSpacing, LONG fontStyle,
                                 LONG parentStyle);
// shadow null: no shadow.
KMF_CAPI UINT stylePackShadow(void* buffer, UINT size, const tagMORSHADOWSTYLEDATA* shadow);

struct tagMORTEXTDATA;
// Plain text as a text record: every carriage return (13) ends a paragraph,
// and one is added when the text is empty or does not end in one; null
// gives one paragraph of a carriage return alone. Each paragraph is one run
// and names the paragraph style; the runs name no font (-1). The kind word
// is 18: a transport sets bit 31, since the block names styles.
KMF_CAPI UINT stylePackText(void* buffer, UINT size, const WCHAR* text, LONG paragraphStyle);
// A ready text data block copied into a text record; 0 for null or a block
// that does not hold together within its own size word.
KMF_CAPI UINT stylePackRichText(void* buffer, UINT size, const tagMORTEXTDATA* block);

// A record read from a file, the clipboard or another document, of which
// cbAvailable bytes exist at record: S_OK when every size, offset, count and
// string lies inside it (the size word inside cbAvailable, the name
// terminated inside cbAvailable) and the kind's body holds together;
// E_INVALIDARG otherwise. It reads nothing beyond cbAvailable; a text
// record's block is checked with textDataValidate.
KMF_CAPI HRESULT styleCheckRecord(const void* record, UINT cbAvailable, DWORD flags);

// The matrix that places a shadow: object coordinates to shadow coordinates
// for an object of that rectangle.
KMF_CAPI HRESULT shadowPrepareMatrix(const tagMORSHADOWSTYLEDATA* shadow, const RECT* rect,
                                     tagTRANSFORMMATRIX2D* matrix);
