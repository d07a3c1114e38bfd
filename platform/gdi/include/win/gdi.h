// Graphics device interface: device contexts, pens, brushes, bitmaps and DIB
// sections, regions, paths, clipping and raster operations.
//
// Handles are opaque values looked up in a process-wide table; a stale or
// foreign handle makes a call fail (FALSE, NULL, ERROR or CLR_INVALID, with
// ERROR_INVALID_HANDLE as the last error), never crash. Drawing is aliased and
// follows the classic pixel rules: the end pixel of a line is not drawn, the
// right and bottom edges of rectangles and ellipses are excluded, polygons
// fill a pixel when its centre is inside (top-left edges in, bottom-right out).
#pragma once

#include "win/types.h"

// ---- colours -------------------------------------------------------------
#define CLR_INVALID 0xFFFFFFFFu
#define CLR_NONE 0xFFFFFFFFu
#define CLR_DEFAULT 0xFF000000u
#define PALETTERGB(r, g, b) (0x02000000u | RGB(r, g, b))
#define PALETTEINDEX(i) (static_cast<COLORREF>(0x01000000u | static_cast<WORD>(i)))

// ---- object types (GetObjectType) ----------------------------------------
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

// ---- stock objects ---------------------------------------------------------
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// ---- pens ------------------------------------------------------------------
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// ---- brushes ---------------------------------------------------------------
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// ---- modes -----------------------------------------------------------------
#define TRANSPARENT 1
#define OPAQUE 2
#define ALTERNATE 1
#define WINDING 2
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE
#define MM_TEXT 1
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8
#define MM_MIN MM_TEXT
#define MM_MAX MM_ANISOTROPIC
#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3

// x' = x * eM11 + y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy.
struct XFORM {
    FLOAT eM11, eM12, eM21, eM22, eDx, eDy;
};
using LPXFORM = XFORM*;

// Binary raster operations (SetROP2).
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations (BitBlt, PatBlt, StretchBlt): the code byte is
// bits 16-23; the low word is ignored.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u
#define NOMIRRORBITMAP 0x80000000u
#define CAPTUREBLT 0x40000000u

// ---- regions ---------------------------------------------------------------
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define RGN_MIN RGN_AND
#define RGN_MAX RGN_COPY

// ---- paths -----------------------------------------------------------------
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
#define PT_MOVETO 0x06

// ---- device capabilities ---------------------------------------------------
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
#define SHADEBLENDCAPS 120
#define COLORMGMTCAPS 121

#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4
#define DT_METAFILE 5
#define DT_DISPFILE 6

#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// ---- bitmaps and DIBs ------------------------------------------------------
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
using PBITMAP = BITMAP*;
using LPBITMAP = BITMAP*;

// File records: byte layouts as in bitmap files.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;
using PBITMAPINFOHEADER = BITMAPINFOHEADER*;

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
using LPBITMAPINFO = BITMAPINFO*;
using PBITMAPINFO = BITMAPINFO*;

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// ---- pens and brushes ------------------------------------------------------
struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
using LPLOGPEN = LOGPEN*;

struct EXTLOGPEN {
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    ULONG_PTR elpHatch;
    DWORD elpNumEntries;
    DWORD elpStyleEntry[1];
};
using PEXTLOGPEN = EXTLOGPEN*;

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};
using LPLOGBRUSH = LOGBRUSH*;

KV_EXTERN_C
{
    // ---- device contexts -------------------------------------------------------
    KV_EXPORT HDC WINAPI CreateCompatibleDC(HDC hdc);
    KV_EXPORT BOOL WINAPI DeleteDC(HDC hdc);
    KV_EXPORT INT WINAPI SaveDC(HDC hdc);
    KV_EXPORT BOOL WINAPI RestoreDC(HDC hdc, INT nSavedDC);
    KV_EXPORT INT WINAPI GetDeviceCaps(HDC hdc, INT index);
    KV_EXPORT BOOL WINAPI GetDCOrgEx(HDC hdc, LPPOINT lppt);
    KV_EXPORT HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
    KV_EXPORT HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
    KV_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ h);
    KV_EXPORT HGDIOBJ WINAPI GetStockObject(INT i);
    KV_EXPORT DWORD WINAPI GetObjectType(HGDIOBJ h);
    KV_EXPORT INT WINAPI GetObjectA(HGDIOBJ h, INT c, LPVOID pv);

    KV_EXPORT COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
    KV_EXPORT COLORREF WINAPI GetBkColor(HDC hdc);
    KV_EXPORT INT WINAPI SetBkMode(HDC hdc, INT mode);
    KV_EXPORT INT WINAPI GetBkMode(HDC hdc);
    KV_EXPORT COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
    KV_EXPORT COLORREF WINAPI GetTextColor(HDC hdc);
    KV_EXPORT INT WINAPI SetROP2(HDC hdc, INT rop2);
    KV_EXPORT INT WINAPI GetROP2(HDC hdc);
    KV_EXPORT INT WINAPI SetPolyFillMode(HDC hdc, INT mode);
    KV_EXPORT INT WINAPI GetPolyFillMode(HDC hdc);
    KV_EXPORT INT WINAPI SetStretchBltMode(HDC hdc, INT mode);
    KV_EXPORT INT WINAPI GetStretchBltMode(HDC hdc);
    KV_EXPORT BOOL WINAPI SetMiterLimit(HDC hdc, FLOAT limit, FLOAT * old);
    KV_EXPORT BOOL WINAPI GetMiterLimit(HDC hdc, FLOAT * limit);
    KV_EXPORT INT WINAPI SetMapMode(HDC hdc, INT mode);
    KV_EXPORT INT WINAPI GetMapMode(HDC hdc);
    KV_EXPORT INT WINAPI SetGraphicsMode(HDC hdc, INT mode);
    KV_EXPORT INT WINAPI GetGraphicsMode(HDC hdc);
    KV_EXPORT BOOL WINAPI SetViewportOrgEx(HDC hdc, INT x, INT y, LPPOINT old);
    KV_EXPORT BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT pt);
    KV_EXPORT BOOL WINAPI OffsetViewportOrgEx(HDC hdc, INT dx, INT dy, LPPOINT old);
    KV_EXPORT BOOL WINAPI SetWindowOrgEx(HDC hdc, INT x, INT y, LPPOINT old);
    KV_EXPORT BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT pt);
    KV_EXPORT BOOL WINAPI OffsetWindowOrgEx(HDC hdc, INT dx, INT dy, LPPOINT old);
    // Extents count only in MM_ISOTROPIC and MM_ANISOTROPIC (elsewhere they are
    // kept and the call succeeds); MM_ISOTROPIC adjusts the viewport extent
    // so that a logical unit is as long along x as along y. Pen widths follow
    // the x scale, font heights the y scale, as every DC kind draws them.
    KV_EXPORT BOOL WINAPI SetWindowExtEx(HDC hdc, INT x, INT y, LPSIZE old);
    KV_EXPORT BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE size);
    KV_EXPORT BOOL WINAPI SetViewportExtEx(HDC hdc, INT x, INT y, LPSIZE old);
    KV_EXPORT BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE size);
    KV_EXPORT BOOL WINAPI ScaleWindowExtEx(HDC hdc, INT xNum, INT xDenom, INT yNum, INT yDenom, LPSIZE old);
    KV_EXPORT BOOL WINAPI ScaleViewportExtEx(HDC hdc, INT xNum, INT xDenom, INT yNum, INT yDenom, LPSIZE old);
    KV_EXPORT BOOL WINAPI LPtoDP(HDC hdc, LPPOINT pts, INT n);
    KV_EXPORT BOOL WINAPI DPtoLP(HDC hdc, LPPOINT pts, INT n);
    KV_EXPORT BOOL WINAPI SetBrushOrgEx(HDC hdc, INT x, INT y, LPPOINT old);
    KV_EXPORT BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT pt);
    KV_EXPORT COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);
    KV_EXPORT COLORREF WINAPI GetDCPenColor(HDC hdc);
    KV_EXPORT COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
    KV_EXPORT COLORREF WINAPI GetDCBrushColor(HDC hdc);
    KV_EXPORT COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color);

    // ---- pens and brushes ------------------------------------------------------
    KV_EXPORT HPEN WINAPI CreatePen(INT style, INT width, COLORREF color);
    KV_EXPORT HPEN WINAPI CreatePenIndirect(const LOGPEN* lp);
    KV_EXPORT HPEN WINAPI ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD nStyle, const DWORD* pStyle);
    KV_EXPORT HBRUSH WINAPI CreateSolidBrush(COLORREF color);
    KV_EXPORT HBRUSH WINAPI CreateHatchBrush(INT hatch, COLORREF color);
    KV_EXPORT HBRUSH WINAPI CreatePatternBrush(HBITMAP hbm);
    KV_EXPORT HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* lb);
    // A pattern brush from a packed DIB (header, colour table, bits).
    KV_EXPORT HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packed, UINT usage);

    // ---- lines and shapes ------------------------------------------------------
    KV_EXPORT BOOL WINAPI MoveToEx(HDC hdc, INT x, INT y, LPPOINT old);
    KV_EXPORT BOOL WINAPI LineTo(HDC hdc, INT x, INT y);
    KV_EXPORT BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT pt);
    KV_EXPORT BOOL WINAPI Polyline(HDC hdc, const POINT* pts, INT n);
    KV_EXPORT BOOL WINAPI PolylineTo(HDC hdc, const POINT* pts, DWORD n);
    KV_EXPORT BOOL WINAPI PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD nPolys);
    KV_EXPORT BOOL WINAPI Polygon(HDC hdc, const POINT* pts, INT n);
    KV_EXPORT BOOL WINAPI PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, INT nPolys);
    KV_EXPORT BOOL WINAPI PolyBezier(HDC hdc, const POINT* pts, DWORD n);
    KV_EXPORT BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* pts, DWORD n);
    KV_EXPORT BOOL WINAPI PolyDraw(HDC hdc, const POINT* pts, const BYTE* types, INT n);
    KV_EXPORT BOOL WINAPI Rectangle(HDC hdc, INT left, INT top, INT right, INT bottom);
    KV_EXPORT BOOL WINAPI RoundRect(HDC hdc, INT left, INT top, INT right, INT bottom, INT w, INT h);
    KV_EXPORT BOOL WINAPI Ellipse(HDC hdc, INT left, INT top, INT right, INT bottom);
    KV_EXPORT INT WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH hbr);
    KV_EXPORT INT WINAPI FrameRect(HDC hdc, const RECT* rc, HBRUSH hbr);
    KV_EXPORT BOOL WINAPI InvertRect(HDC hdc, const RECT* rc);
    KV_EXPORT COLORREF WINAPI SetPixel(HDC hdc, INT x, INT y, COLORREF color);
    KV_EXPORT BOOL WINAPI SetPixelV(HDC hdc, INT x, INT y, COLORREF color);
    KV_EXPORT COLORREF WINAPI GetPixel(HDC hdc, INT x, INT y);

    // ---- paths -----------------------------------------------------------------
    KV_EXPORT BOOL WINAPI BeginPath(HDC hdc);
    KV_EXPORT BOOL WINAPI EndPath(HDC hdc);
    KV_EXPORT BOOL WINAPI AbortPath(HDC hdc);
    KV_EXPORT BOOL WINAPI CloseFigure(HDC hdc);
    KV_EXPORT BOOL WINAPI FillPath(HDC hdc);
    KV_EXPORT BOOL WINAPI StrokePath(HDC hdc);
    KV_EXPORT BOOL WINAPI StrokeAndFillPath(HDC hdc);
    KV_EXPORT BOOL WINAPI SelectClipPath(HDC hdc, INT mode);
    KV_EXPORT BOOL WINAPI WidenPath(HDC hdc);
    KV_EXPORT BOOL WINAPI FlattenPath(HDC hdc);
    KV_EXPORT INT WINAPI GetPath(HDC hdc, LPPOINT pts, LPBYTE types, INT n);
    KV_EXPORT HRGN WINAPI PathToRegion(HDC hdc);

    // ---- world transforms, arcs and mapper flags ------------------------------------
    // The world transform (page space from world space) applies before the
    // window-to-viewport mapping; it can be set only in GM_ADVANCED, and the DC
    // goes back to GM_COMPATIBLE only with the identity. Output applies its
    // scale and offset; rotation and shear are kept and reported but not drawn.
    // Enhanced-metafile DCs record it; Windows metafile DCs refuse it.
    KV_EXPORT BOOL WINAPI SetWorldTransform(HDC hdc, const XFORM* xf);
    KV_EXPORT BOOL WINAPI ModifyWorldTransform(HDC hdc, const XFORM* xf, DWORD mode);
    KV_EXPORT BOOL WINAPI GetWorldTransform(HDC hdc, LPXFORM xf);
    KV_EXPORT INT WINAPI SetArcDirection(HDC hdc, INT dir);
    KV_EXPORT INT WINAPI GetArcDirection(HDC hdc);
    // Arcs of the ellipse in the rectangle, from the radial through (xs, ys) to
    // the one through (xe, ye) in the arc direction (counterclockwise as the
    // logical coordinates show it, y downwards), drawn as line segments
    // (inside a path bracket they add to the path). A rectangle of zero width
    // or height draws nothing and fails.
    KV_EXPORT BOOL WINAPI Arc(HDC hdc, INT l, INT t, INT r, INT b, INT xs, INT ys, INT xe, INT ye);
    KV_EXPORT BOOL WINAPI ArcTo(HDC hdc, INT l, INT t, INT r, INT b, INT xs, INT ys, INT xe, INT ye);
    KV_EXPORT BOOL WINAPI Chord(HDC hdc, INT l, INT t, INT r, INT b, INT xs, INT ys, INT xe, INT ye);
    KV_EXPORT BOOL WINAPI Pie(HDC hdc, INT l, INT t, INT r, INT b, INT xs, INT ys, INT xe, INT ye);
    // A line from the current position to the arc's start, then the arc
    // (degrees, counterclockwise for positive angles); the position ends at
    // the arc's end.
    KV_EXPORT BOOL WINAPI AngleArc(HDC hdc, INT x, INT y, DWORD r, FLOAT start, FLOAT sweep);
    // Font-mapper flags: kept per DC (fonts are matched without them); GDI_ERROR
    // for a bad DC.
    KV_EXPORT DWORD WINAPI SetMapperFlags(HDC hdc, DWORD flags);

    // ---- regions and clipping --------------------------------------------------
    KV_EXPORT HRGN WINAPI CreateRectRgn(INT left, INT top, INT right, INT bottom);
    KV_EXPORT HRGN WINAPI CreateRectRgnIndirect(const RECT* rc);
    KV_EXPORT HRGN WINAPI CreateEllipticRgn(INT left, INT top, INT right, INT bottom);
    KV_EXPORT HRGN WINAPI CreateEllipticRgnIndirect(const RECT* rc);
    KV_EXPORT HRGN WINAPI CreatePolygonRgn(const POINT* pts, INT n, INT mode);
    KV_EXPORT HRGN WINAPI CreatePolyPolygonRgn(const POINT* pts, const INT* counts, INT nPolys, INT mode);
    KV_EXPORT BOOL WINAPI SetRectRgn(HRGN hrgn, INT left, INT top, INT right, INT bottom);
    KV_EXPORT INT WINAPI CombineRgn(HRGN dst, HRGN src1, HRGN src2, INT mode);
    KV_EXPORT BOOL WINAPI PtInRegion(HRGN hrgn, INT x, INT y);
    KV_EXPORT BOOL WINAPI RectInRegion(HRGN hrgn, const RECT* rc);
    KV_EXPORT INT WINAPI GetRgnBox(HRGN hrgn, LPRECT rc);
    KV_EXPORT BOOL WINAPI EqualRgn(HRGN a, HRGN b);
    KV_EXPORT INT WINAPI OffsetRgn(HRGN hrgn, INT dx, INT dy);
    KV_EXPORT BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
    KV_EXPORT BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn);
    KV_EXPORT BOOL WINAPI InvertRgn(HDC hdc, HRGN hrgn);
    KV_EXPORT BOOL WINAPI FrameRgn(HDC hdc, HRGN hrgn, HBRUSH hbr, INT w, INT h);
    KV_EXPORT INT WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
    KV_EXPORT INT WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, INT mode);
    KV_EXPORT INT WINAPI GetClipRgn(HDC hdc, HRGN hrgn);
    KV_EXPORT INT WINAPI GetClipBox(HDC hdc, LPRECT rc);
    KV_EXPORT INT WINAPI IntersectClipRect(HDC hdc, INT left, INT top, INT right, INT bottom);
    KV_EXPORT INT WINAPI ExcludeClipRect(HDC hdc, INT left, INT top, INT right, INT bottom);
    KV_EXPORT INT WINAPI OffsetClipRgn(HDC hdc, INT dx, INT dy);
    KV_EXPORT BOOL WINAPI PtVisible(HDC hdc, INT x, INT y);
    KV_EXPORT BOOL WINAPI RectVisible(HDC hdc, const RECT* rc);

    // ---- bitmaps and blits -----------------------------------------------------
    KV_EXPORT HBITMAP WINAPI CreateBitmap(INT w, INT h, UINT planes, UINT bpp, const void* bits);
    KV_EXPORT HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, INT w, INT h);
    KV_EXPORT HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                                              DWORD offset);
    KV_EXPORT HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* bmih, DWORD init, const void* bits,
                                            const BITMAPINFO* bmi, UINT usage);
    KV_EXPORT INT WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi,
                                   UINT usage);
    KV_EXPORT INT WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits,
                                   const BITMAPINFO* bmi, UINT usage);
    KV_EXPORT INT WINAPI StretchDIBits(HDC hdc, INT xDest, INT yDest, INT wDest, INT hDest, INT xSrc, INT ySrc,
                                       INT wSrc, INT hSrc, const void* bits, const BITMAPINFO* bmi, UINT usage,
                                       DWORD rop);
    KV_EXPORT INT WINAPI SetDIBitsToDevice(HDC hdc, INT xDest, INT yDest, DWORD w, DWORD h, INT xSrc, INT ySrc,
                                           UINT startScan, UINT lines, const void* bits, const BITMAPINFO* bmi,
                                           UINT usage);
    KV_EXPORT LONG WINAPI GetBitmapBits(HBITMAP hbm, LONG cb, LPVOID bits);
    KV_EXPORT LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* bits);
    KV_EXPORT BOOL WINAPI GetBitmapDimensionEx(HBITMAP hbm, LPSIZE size);
    KV_EXPORT BOOL WINAPI BitBlt(HDC dst, INT x, INT y, INT w, INT h, HDC src, INT xSrc, INT ySrc, DWORD rop);
    KV_EXPORT BOOL WINAPI StretchBlt(HDC dst, INT x, INT y, INT w, INT h, HDC src, INT xSrc, INT ySrc, INT wSrc,
                                     INT hSrc, DWORD rop);
    KV_EXPORT BOOL WINAPI PatBlt(HDC hdc, INT x, INT y, INT w, INT h, DWORD rop);
    // Every call paints before it returns: nothing is batched, so there is
    // nothing left to finish. A thread that painted a DIB section through a
    // memory DC hands its bits to another thread with GdiFlush and then a
    // lock or event; window DCs belong to the thread of their window.
    KV_EXPORT BOOL WINAPI GdiFlush();
}

// Fonts, glyphs and text output.
#include "win/gdi_text.h"
// Metafiles.
#include "win/metafile.h"
