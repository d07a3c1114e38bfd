// The pack functions of kmf/text/style_records.h without the record id
// stamp: they write record id -1 and leave the generator alone, so that the
// styles a table builds for itself take no numbers from a writer that is
// numbering its records.
#pragma once

#include "kmf/records/styles.h"

struct tagMORTEXTDATA;

namespace kmf {

UINT PackApplyStyles(void* buffer, UINT size, const LONG* ids, const DWORD* slots, UINT count);
UINT PackApplyColor(void* buffer, UINT size, DWORD target, const tagRECORDCOLOR* colour);
UINT PackBitmap(void* buffer, UINT size, short image);
UINT PackArrow(void* buffer, UINT size, float width, const tagFMEGAPPLINE* outline);
UINT PackPen(void* buffer, UINT size, DWORD pattern1, DWORD pattern2, INT width, COLORREF colour, INT corner, INT cap,
             INT miter, DWORD reserved, float angle, float stretch, LONG startArrow, LONG endArrow, DWORD flags);
UINT PackNullFill(void* buffer, UINT size, DWORD kind, BOOL transform);
UINT PackGradientFill(void* buffer, UINT size, INT type, float centerX, float centerY, float angle, INT steps,
                      UINT stopCount, const tagFILLSTOP* stops, DWORD kind, BOOL transform);
UINT PackBitmapFill(void* buffer, UINT size, BOOL tiled, INT tileWidth, INT tileHeight, LONG bitmapStyle, DWORD kind,
                    BOOL transform);
UINT PackSolidFill(void* buffer, UINT size, COLORREF colour, DWORD kind, BOOL transform);
UINT PackFont(void* buffer, UINT size, const char* face, DWORD flags, float fontSize, UINT charSet, LONG fillStyle,
              LONG outlineStyle, LONG parentStyle);
UINT PackParagraph(void* buffer, UINT size, DWORD flags, float lineSpacing, LONG fontStyle, LONG parentStyle);
UINT PackShadow(void* buffer, UINT size, const tagMORSHADOWSTYLEDATA* shadow);
UINT PackText(void* buffer, UINT size, const WCHAR* text, LONG paragraphStyle);
UINT PackRichText(void* buffer, UINT size, const tagMORTEXTDATA* block);

} // namespace kmf
