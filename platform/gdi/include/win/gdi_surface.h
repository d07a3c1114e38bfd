// Device contexts over images: what the window layer uses to hand out window
// DCs (GetDC, BeginPaint) that draw into a per-window backing image, and the
// screen DC of GetDC(NULL).
#pragma once

#include "win/gdi.h"

class QImage;

KV_EXTERN_C
{
    // A display DC (TECHNOLOGY DT_RASDISPLAY) drawing into *surface, which it does
    // not own; the image must outlive the DC. owner may be null. Images of other
    // formats than RGB32/ARGB32/ARGB32_Premultiplied are converted to
    // ARGB32_Premultiplied in place the first time they are drawn into.
    KV_EXPORT HDC kvGdiCreateSurfaceDC(QImage * surface, HWND owner);
    // Frees a DC made by kvGdiCreateSurfaceDC or kvGdiCreateScreenDC (not the image).
    KV_EXPORT BOOL kvGdiDeleteSurfaceDC(HDC dc);
    // The image a DC draws into (a window image, or the bitmap selected into a
    // memory DC), or null.
    KV_EXPORT QImage* kvGdiSurfaceOf(HDC dc);
    KV_EXPORT HWND kvGdiWindowOf(HDC dc);
    // The system clip of the DC in device coordinates (the paint clip that
    // BeginPaint sets); null removes it. Not visible through GetClipRgn.
    KV_EXPORT void kvGdiSetClipToRect(HDC dc, const RECT* rc);
    // The DC of GetDC(NULL): a display DC with a small private image, for
    // measuring. BITSPIXEL 32, LOGPIXELSX/Y 96, HORZRES/VERTRES of the primary
    // screen (1920x1080 without one).
    KV_EXPORT HDC kvGdiCreateScreenDC();
    // The colour table of a DIB section of 1, 4 or 8 bits per pixel, read or
    // written without selecting the bitmap into a DC (it may be selected into
    // one already). Entries from start, at most count; returns how many.
    KV_EXPORT UINT kvGdiGetDibColorTable(HBITMAP bitmap, UINT start, UINT count, RGBQUAD * colors);
    KV_EXPORT UINT kvGdiSetDibColorTable(HBITMAP bitmap, UINT start, UINT count, const RGBQUAD* colors);
}

// FillRect and friends accept a system colour index + 1 in place of a brush;
// the window layer tells the colours (GetSysColor). Without a resolver such
// values are invalid handles.
using KvGdiSysColorFn = COLORREF (*)(INT index);
KV_EXTERN_C KV_EXPORT void kvGdiSetSysColorResolver(KvGdiSysColorFn fn);

// What GetPixel of the screen DC reads: the window layer's colour at a
// screen point (device coordinates of the screen DC), CLR_INVALID where no
// window of the program lies. Without a reader the DC's own small image.
using KvGdiScreenPixelFn = COLORREF (*)(INT x, INT y);
KV_EXTERN_C KV_EXPORT void kvGdiSetScreenPixelReader(KvGdiScreenPixelFn fn);

// Window DCs held outside painting: each records the area its drawing
// touched, which the window layer takes to put on the screen at once.
// GdiFlush calls the flush handler (the window layer's) after its own work.
using KvGdiFlushFn = void (*)();
KV_EXTERN_C KV_EXPORT void kvGdiSetFlushHandler(KvGdiFlushFn fn);
// The area touched since the last call (device coordinates), cleared; FALSE
// and an empty rectangle when nothing was drawn or the DC has no window.
KV_EXTERN_C KV_EXPORT BOOL kvGdiTakeTouchedArea(HDC dc, RECT* area);
