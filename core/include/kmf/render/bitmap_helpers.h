// Bitmap utilities: copies, colour replacement and swapping, the disabled
// look of tool-bar images, the in-place pixel scroll of DIBs and bitmap
// library images, the 4 x 4 coverage blit, and the plasma texture.
#pragma once

#include "kmf/export.h"
#include "win/gdi.h"

// A bitmap of the same description with a copy of the bits; null for null or
// when it cannot be made.
KMF_CAPI HBITMAP CopyBitmap(HBITMAP bitmap);
// In place: every pixel of one colour becomes another (monochrome bitmaps
// are left alone).
KMF_CAPI void ChangeBitmapColor(HBITMAP bitmap, COLORREF oldColour, COLORREF newColour, HPALETTE palette);
// In place: pixels of a become b and pixels of b become a.
KMF_CAPI void SwapBitmapColors(HBITMAP bitmap, COLORREF a, COLORREF b, HPALETTE palette);
// A screen-compatible embossed copy in the button colours; the top-left
// pixel's colour counts as background. Null when it cannot be made.
KMF_CAPI HBITMAP CreateDisabledBitmap(HBITMAP bitmap);
// Pixels moved by (dx, dy) in place (bottom-up rows); an axis moves only when
// its distance is below the size; the uncovered strip keeps its pixels.
KMF_CAPI void ScrollDibBits(const BITMAPINFOHEADER* header, void* bits, int dx, int dy);
KMF_CAPI void ScrollImageBits(short image, int dx, int dy);
// A one-bit mask at four times the resolution composited onto the
// destination at (x, y) with 17 levels of coverage: 1 done, 0 refused.
KMF_CAPI int BlitMaskCoverage(const BITMAPINFOHEADER* destination, void* destinationBits, int x, int y,
                              const BITMAPINFOHEADER* mask, const void* maskBits, COLORREF colour);

// An 8-bit cloud texture by midpoint displacement (palette indexes 1 to 255
// besides the corners), optionally tileable; the same seed gives the same
// image. 0 when the image cannot be made; the caller deletes it.
KMF_CAPI short KITCreatePlasma(short width, short height, int tileable, unsigned char roughness, int seed);
