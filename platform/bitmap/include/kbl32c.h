// kbl32c.dll: the suite's bitmap library. Images live in a process-wide
// table and are named by 16-bit handles: 0 is no image, and a handle whose
// image was deleted is an error (the call fails with ERROR_INVALID_HANDLE),
// never a crash. Handles are positive, so widening them with their sign
// keeps them.
//
// Pixels are stored bottom-up (the first row in memory is the bottom row of
// the picture), each row padded to a multiple of 4 bytes; 24-bit pixels are
// blue, green, red. Palette images (1, 4 and 8 bits per pixel) carry a
// palette of 2, 16 or 256 entries, a grey ramp when created.
#pragma once

#include "win/types.h"

#define KBL_API KV_EXTERN_C KV_EXPORT

// Format codes of KBLGetFormatFileExt.
#define KBL_FORMAT_UNKNOWN 0
#define KBL_FORMAT_BMP 1
#define KBL_FORMAT_JPEG 2
#define KBL_FORMAT_PNG 3
#define KBL_FORMAT_GIF 4
#define KBL_FORMAT_TIFF 5
#define KBL_FORMAT_PCX 6
#define KBL_FORMAT_TGA 7

// Image life. Bits per pixel 1, 4, 8 or 24; the pixels start at zero.
// 0 when the size or depth is refused or memory is short.
KBL_API short WINAPI KBLCreateImage(int width, int height, int bitsPerPixel);
// Nonzero when the image was deleted; 0 for 0 or a stale handle.
KBL_API BOOL WINAPI KBLDeleteImage(short image);

// Queries; 0 (null) for a stale handle.
KBL_API int WINAPI KBLWidth(short image);
KBL_API int WINAPI KBLHeight(short image);
KBL_API int WINAPI KBLbpp(short image);
// Bytes of the pixel bits (rows of KBLGetScanBytes bytes).
KBL_API DWORD WINAPI KBLSizeImage(short image);
KBL_API BYTE* WINAPI KBLGetBits(short image);
KBL_API int WINAPI KBLGetScanBytes(short image);
// Row bytes of a width at a depth: width x bits rounded up to 32 bits.
KBL_API int WINAPI KBLCalcScanBytes(int width, int bitsPerPixel);

// Palettes of 1-, 4- and 8-bit images; colours are red | green << 8 |
// blue << 16. Setting fails (0) for an index outside the palette.
KBL_API BOOL WINAPI KBLSetColorToPalette(short image, int index, COLORREF colour);
KBL_API COLORREF WINAPI KBLGetColorFromPalette(short image, int index);

// The format code for a file path's extension (or a bare extension, with or
// without its dot), compared case-insensitively; 0 when unknown.
KBL_API short WINAPI KBLGetFormatFileExt(const char* path);

// Output colours in place: each pixel (each palette entry of a palette
// image) is lightened or darkened by brightness (-1.0 .. +1.0, limited;
// +1 white, -1 black), then inverted when invert is nonzero, then turned
// into the plate of mode: 1 the colour itself, 2-5 the separation grey of
// the cyan, magenta, yellow or black ink, any other mode white.
KBL_API BOOL WINAPI IPLTransformColor(short image, float brightness, BOOL invert, int mode);
