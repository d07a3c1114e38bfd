// Drawing images into device contexts and DIB memory.
#include <vector>

#include "pixels.h"
#include "resample.h"
#include "resample_cache.h"
#include "win/errors.h"

namespace kbl {
namespace {

bool Intersect(const RECT& a, const RECT& b, RECT& out)
{
    out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

RECT Normal(RECT r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// The resampling of a blit mode for a scale: smooth modes average when
// shrinking; mode 2 interpolates when enlarging, mode 3 repeats pixels.
int ModeFor(int mode, int fromW, int fromH, int toW, int toH)
{
    const bool shrinking = toW < fromW || toH < fromH;
    if (mode == KBL_BLT_SMOOTH) return shrinking ? KBL_RESAMPLE_AREA : KBL_RESAMPLE_BILINEAR;
    if (mode == KBL_BLT_SMOOTH_SHRINK && shrinking) return KBL_RESAMPLE_AREA;
    return KBL_RESAMPLE_NEAREST;
}

// The device rectangle of a logical one.
RECT ToDevice(HDC dc, const RECT& r)
{
    POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
    LPtoDP(dc, p, 2);
    return Normal(RECT{p[0].x, p[0].y, p[1].x, p[1].y});
}

// A DC that records into a metafile: it has no pixels of its own, and its
// logical units may be micrometre-fine.
bool Records(HDC dc)
{
    const DWORD kind = GetObjectType(dc);
    return kind == OBJ_METADC || kind == OBJ_ENHMETADC;
}

// The image's own bits stretched to dest, only inside visible (logical).
void StretchWhole(HDC dc, const Image& image, const RECT& dest, const RECT& visible, DWORD rop, int stretchMode)
{
    const bool clipped = visible.left != dest.left || visible.top != dest.top || visible.right != dest.right ||
                         visible.bottom != dest.bottom;
    const int saved = clipped || stretchMode ? SaveDC(dc) : 0;
    if (clipped) IntersectClipRect(dc, visible.left, visible.top, visible.right, visible.bottom);
    if (stretchMode) SetStretchBltMode(dc, stretchMode);
    StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, 0, 0, image.width,
                  image.height, image.bits, reinterpret_cast<const BITMAPINFO*>(image.info), DIB_RGB_COLORS, rop);
    if (saved) RestoreDC(dc, saved);
}

// Draws `image` stretched to dest, only inside visible (both logical).
bool Draw(HDC dc, const Image& image, RECT dest, RECT visible, int mode, DWORD rop)
{
    // A metafile gets the picture once at its own size, the smoothing asked
    // as its stretch mode: the player scales it to the device it plays on.
    // Resampled at the logical resolution it would take millions of pixels.
    if (Records(dc)) {
        StretchWhole(dc, image, dest, visible, rop, mode == KBL_BLT_SMOOTH ? HALFTONE : 0);
        return true;
    }
    const RECT dd = ToDevice(dc, dest), vd = ToDevice(dc, visible);
    const int ddw = dd.right - dd.left, ddh = dd.bottom - dd.top;
    const int resample = ModeFor(mode, image.width, image.height, ddw, ddh);
    if (resample == KBL_RESAMPLE_NEAREST || ddw <= 0 || ddh <= 0 || (ddw == image.width && ddh == image.height)) {
        StretchWhole(dc, image, dest, visible, rop, 0);
        return true;
    }
    // Resample only the visible part, at device resolution, and copy it 1:1.
    const int vw = vd.right - vd.left, vh = vd.bottom - vd.top;
    if (vw <= 0 || vh <= 0) return true;
    const std::shared_ptr<const Image> part =
        ResampledForDraw(image, vw, vh, dd.left - vd.left, dd.top - vd.top, ddw, ddh, resample);
    if (!part) return false;
    StretchDIBits(dc, visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top, 0, 0, vw,
                  vh, part->bits, reinterpret_cast<const BITMAPINFO*>(part->info), DIB_RGB_COLORS, rop);
    return true;
}

BOOL Blit(HDC dc, RECT dest, short handle, RECT clip, int mode, DWORD rop)
{
    ImagePtr image = Get(handle);
    if (!image || !dc) return FALSE;
    dest = Normal(dest);
    RECT visible;
    if (!Intersect(dest, Normal(clip), visible)) return TRUE;
    return Draw(dc, *image, dest, visible, mode, rop) ? TRUE : FALSE;
}

} // namespace
} // namespace kbl

using kbl::Image;
using kbl::ImagePtr;

BOOL WINAPI KBLStretchBlt(HDC dc, RECT dest, short image, RECT clip, int mode, DWORD rop, int)
{
    return kbl::Blit(dc, dest, image, clip, mode, rop);
}

BOOL WINAPI KBLBitBlt(HDC dc, RECT dest, short handle, RECT clip, int mode, DWORD rop, int)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return FALSE;
    dest = kbl::Normal(dest);
    RECT at{dest.left, dest.top, dest.left + image->width, dest.top + image->height};
    RECT limit;
    if (!kbl::Intersect(dest, kbl::Normal(clip), limit)) return TRUE;
    return kbl::Blit(dc, at, handle, limit, mode, rop);
}

BOOL WINAPI KBLStretchBltSeparate(HDC dc, RECT dest, short handle, RECT clip, int mode, DWORD rop, int separation,
                                  int flag)
{
    if (separation == 1) return KBLStretchBlt(dc, dest, handle, clip, mode, rop, flag);
    const short plate = KBLCreateImageFrom(handle, 0);
    if (!plate) return FALSE;
    BOOL ok = IPLTransformColor(plate, 0.0f, FALSE, separation);
    if (ok) ok = KBLStretchBlt(dc, dest, plate, clip, mode, rop, flag);
    KBLDeleteImage(plate);
    return ok;
}

BOOL WINAPI KBLStretchBltTransparent(HDC dc, BITMAPINFOHEADER* header, void* bits, RECT dest, short handle,
                                     COLORREF key, BOOL useKey, short maskHandle, int mode, int)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return FALSE;
    ImagePtr mask = maskHandle ? kbl::Get(maskHandle) : nullptr;
    if (maskHandle && !mask) return FALSE;
    dest = kbl::Normal(dest);
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    if (dw <= 0 || dh <= 0) return TRUE;
    // The picture at the destination's size, and what stays untouched.
    ImagePtr scaled = kbl::NewImage(dw, dh, 24);
    if (!scaled || !kbl::ResampleRect(*image, 0, 0, image->width, image->height, *scaled, 0, 0, dw, dh,
                                      kbl::ModeFor(mode, image->width, image->height, dw, dh), nullptr))
        return FALSE;
    const kbl::MaskView view(mask.get(), dw, dh);
    key &= 0xFFFFFF;
    auto keep = [&](int x, int y) {
        if (view.Set(x, y)) return true;
        if (!useKey) return false;
        const int sx = kbl::Clamp(static_cast<int>((x + 0.5) * image->width / dw), 0, image->width - 1);
        const int sy = kbl::Clamp(static_cast<int>((y + 0.5) * image->height / dh), 0, image->height - 1);
        return kbl::PixelColour(*image, sx, sy) == key;
    };
    if (header && bits) {
        const int bpp = header->biBitCount, w = header->biWidth;
        const int h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
        if ((bpp != 24 && bpp != 32) || header->biCompression != BI_RGB || w <= 0 || h <= 0 ||
            !kbl::SizeAllowed(w, h, bpp)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        const int stride = KBLCalcScanBytes(w, bpp), bytes = bpp / 8;
        for (int y = std::max<int>(0, dest.top); y < std::min<int>(h, dest.bottom); ++y) {
            BYTE* row = static_cast<BYTE*>(bits) +
                        static_cast<size_t>(header->biHeight < 0 ? y : h - 1 - y) * static_cast<size_t>(stride);
            const BYTE* from = scaled->Row(y - dest.top);
            for (int x = std::max<int>(0, dest.left); x < std::min<int>(w, dest.right); ++x)
                if (!keep(x - dest.left, y - dest.top)) std::memcpy(row + bytes * x, from + 3 * (x - dest.left), 3);
        }
        return TRUE;
    }
    if (!dc) return FALSE;
    // On a DC: AND a mask that is white where the target stays, then OR the
    // picture blacked out there.
    ImagePtr stay = kbl::NewImage(dw, dh, 1);
    if (!stay) return FALSE;
    stay->SetColour(0, 0);
    stay->SetColour(1, 0xFFFFFF);
    kbl::SyncPalette(*stay);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            if (keep(x, y)) {
                kbl::PutIndex(stay->Row(y), x, 1, 1);
                std::memset(scaled->Row(y) + 3 * x, 0, 3);
            }
    StretchDIBits(dc, dest.left, dest.top, dw, dh, 0, 0, dw, dh, stay->bits, reinterpret_cast<BITMAPINFO*>(stay->info),
                  DIB_RGB_COLORS, SRCAND);
    StretchDIBits(dc, dest.left, dest.top, dw, dh, 0, 0, dw, dh, scaled->bits,
                  reinterpret_cast<BITMAPINFO*>(scaled->info), DIB_RGB_COLORS, SRCPAINT);
    return TRUE;
}

BOOL WINAPI KBLBitmapDrawVFWWhole(HDC dc, const BITMAPINFO* info, const void* bits, RECT rect)
{
    if (!dc || !info || !bits) return FALSE;
    rect = kbl::Normal(rect);
    const LONG h = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
    const int w = rect.right - rect.left, hh = rect.bottom - rect.top;
    if (w <= 0 || hh <= 0) return TRUE;
    // StretchDIBits counts source rows of a bottom-up DIB from the bottom.
    const int ySrc = info->bmiHeader.biHeight < 0 ? rect.top : static_cast<int>(h - rect.bottom);
    return StretchDIBits(dc, rect.left, rect.top, w, hh, rect.left, ySrc, w, hh, bits, info, DIB_RGB_COLORS, SRCCOPY) !=
           0;
}
