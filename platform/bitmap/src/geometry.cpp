// Crops, flips, rotations and resizing.
#include <cmath>

#include "pixels.h"
#include "resample.h"
#include "win/errors.h"

namespace kbl {
namespace {

// Copies pixel (sx, sy) of s to (dx, dy) of d (same depth).
inline void CopyPixel(const Image& s, int sx, int sy, Image& d, int dx, int dy)
{
    // Below 24 bits the value moved is a palette index, not a colour, so the target needs the
    // source's palette for the pixel to look the same.
    if (s.bpp == 24) {
        std::memcpy(d.Row(dy) + 3 * dx, s.Row(sy) + 3 * sx, 3);
    } else {
        PutIndex(d.Row(dy), dx, d.bpp, GetIndex(s.Row(sy), sx, s.bpp));
    }
}

// A new image of the given size whose pixel (x, y) is s's pixel map(x, y);
// the mask goes through the same map.
template <class Map>
ImagePtr Remap(const Image& s, int width, int height, Map map, Progress* progress)
{
    ImagePtr d = NewImage(width, height, s.bpp);
    if (!d) return nullptr;
    // NewImage filled the table with a grey ramp, so the source palette replaces it, and
    // SyncPalette then passes it on to the DIB section. At 24 bits PaletteSize is 0 and nothing is
    // copied.
    std::memcpy(d->Table(), s.Table(), sizeof(RGBQUAD) * static_cast<size_t>(s.PaletteSize()));
    SyncPalette(*d);
    d->transparentIndex = s.transparentIndex;
    d->xDpi = s.xDpi;
    d->yDpi = s.yDpi;
    // Walking the target and asking map for the source fills each target pixel exactly once, with
    // no holes. Nothing checks the answer, so map must stay inside s for every (x, y) of the
    // target.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int sx, sy;
            map(x, y, sx, sy);
            CopyPixel(s, sx, sy, *d, x, y);
        }
        if (progress) progress->Rows(y + 1);
    }
    // A mask of another size is left behind, because the map's coordinates could fall outside it.
    // The inner call gets no progress, so rows are not reported twice.
    if (s.mask && s.mask->width == s.width && s.mask->height == s.height) {
        ImagePtr m = Remap(*s.mask, width, height, map, nullptr);
        if (!m) return nullptr;
        AttachMask(*d, m);
    }
    return d;
}

ImagePtr Crop(const Image& s, int left, int top, int right, int bottom)
{
    // Both edges belong to the crop: left 10 and right 19 give a width of 10. The rectangle must
    // already lie inside s.
    return Remap(
        s, right - left + 1, bottom - top + 1,
        [left, top](int x, int y, int& sx, int& sy) {
            sx = x + left;
            sy = y + top;
        },
        nullptr);
}

ImagePtr FreeRotation(const Image& s, double degrees, bool smooth, Progress* progress)
{
    const double a = degrees * M_PI / 180.0, c = std::cos(a), sn = std::sin(a);
    // The bounding box of the turned picture: 100 x 50 at 30 degrees needs 86.6 + 25 = 111.6
    // across and 50 + 43.3 = 93.3 down, so 112 x 94 after rounding up.
    const double w = std::fabs(s.width * c) + std::fabs(s.height * sn);
    const double h = std::fabs(s.width * sn) + std::fabs(s.height * c);
    // Taking off 1e-6 keeps floating-point noise just above a whole number from adding an empty
    // column or row.
    const int width = std::max(1, static_cast<int>(std::ceil(w - 1e-6))),
              height = std::max(1, static_cast<int>(std::ceil(h - 1e-6)));
    // Palette indices cannot be averaged into a meaningful colour, so lower depths take the
    // nearest pixel even when smoothing is asked for.
    const bool bilinear = smooth && s.bpp == 24;
    ImagePtr d = NewImage(width, height, s.bpp);
    if (!d) return nullptr;
    std::memcpy(d->Table(), s.Table(), sizeof(RGBQUAD) * static_cast<size_t>(s.PaletteSize()));
    SyncPalette(*d);
    d->xDpi = s.xDpi;
    d->yDpi = s.yDpi;
    const int white = s.bpp <= 8 ? NearestIndex(s, 0xFFFFFF) : 0;
    const double scx = s.width / 2.0, scy = s.height / 2.0, dcx = width / 2.0, dcy = height / 2.0;
    // The new mask starts zeroed, so target pixels that fall outside the source stay unset in it.
    ImagePtr mask = s.mask ? NewImage(width, height, 1) : nullptr;
    const MaskView sourceMask(s.mask.get(), s.width, s.height);
    for (int y = 0; y < height; ++y) {
        BYTE* row = d->Row(y);
        for (int x = 0; x < width; ++x) {
            // Clockwise on screen: the inverse turn maps the target back.
            const double px = x + 0.5 - dcx, py = y + 0.5 - dcy;
            const double sx = px * c + py * sn + scx, sy = -px * sn + py * c + scy;
            // Tested before the conversion to int, which truncates towards zero: -0.4 would become
            // 0 and smear the edge pixel into the corner.
            if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) {
                if (s.bpp == 24)
                    std::memset(row + 3 * x, 0xFF, 3);
                else
                    PutIndex(row, x, s.bpp, white);
                continue;
            }
            const int ix = std::min(static_cast<int>(sx), s.width - 1),
                      iy = std::min(static_cast<int>(sy), s.height - 1);
            if (mask && sourceMask.Set(ix, iy)) PutIndex(mask->Row(y), x, 1, 1);
            if (!bilinear) {
                CopyPixel(s, ix, iy, *d, x, y);
                continue;
            }
            // Pixel k has its centre at k + 0.5. So sx = 2.5 gives fx = 2.0, pixel 2 alone, while
            // sx = 3.0 gives 2.5, an even blend of pixels 2 and 3.
            const double fx = sx - 0.5, fy = sy - 0.5;
            const int x0 = Clamp(static_cast<int>(std::floor(fx)), 0, s.width - 1),
                      y0 = Clamp(static_cast<int>(std::floor(fy)), 0, s.height - 1);
            const int x1 = std::min(x0 + 1, s.width - 1), y1 = std::min(y0 + 1, s.height - 1);
            // In the outer half pixel the weight is clamped too: sx = 0.2 gives fx = -0.3, x0 = 0
            // and tx = 0, so the edge pixel is repeated instead of extrapolated.
            const double tx = Clamp(fx - x0, 0.0, 1.0), ty = Clamp(fy - y0, 0.0, 1.0);
            const BYTE *p00 = s.Row(y0) + 3 * x0, *p01 = s.Row(y0) + 3 * x1, *p10 = s.Row(y1) + 3 * x0,
                       *p11 = s.Row(y1) + 3 * x1;
            for (int k = 0; k < 3; ++k) {
                const double top = p00[k] + (p01[k] - p00[k]) * tx, bottom = p10[k] + (p11[k] - p10[k]) * tx;
                row[3 * x + k] = ClampByte(static_cast<int>(std::lround(top + (bottom - top) * ty)));
            }
        }
        if (progress) progress->Rows(y + 1);
    }
    if (mask) AttachMask(*d, mask);
    return d;
}

} // namespace
} // namespace kbl

using kbl::Image;
using kbl::ImagePtr;

short WINAPI KBLCropImage(short handle, int left, int top, int right, int bottom)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return 0;
    if (!kbl::ClipInclusive(*image, left, top, right, bottom)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A failed crop is null, which Publish turns into handle 0 while the last error stays as set.
    return kbl::Publish(kbl::Crop(*image, left, top, right, bottom));
}

BOOL WINAPI KBLFlipImage(short handle, int mode)
{
    ImagePtr image = kbl::Get(handle);
    if (!image || mode < 1 || mode > 3) return FALSE;
    const int w = image->width, h = image->height;
    // The flip goes through a second image because mirroring straight into the source would
    // overwrite pixels still to be read. With both flags set it equals a half turn.
    ImagePtr flipped = kbl::Remap(
        *image, w, h,
        [=](int x, int y, int& sx, int& sy) {
            sx = (mode & KBL_FLIP_HORIZONTAL) ? w - 1 - x : x;
            sy = (mode & KBL_FLIP_VERTICAL) ? h - 1 - y : y;
        },
        nullptr);
    // The image is still untouched here, so a failure leaves it as it was.
    if (!flipped) return FALSE;
    // In place: the image keeps its handle, bitmap and pixel block.
    std::memcpy(image->bits, flipped->bits, image->SizeBytes());
    if (image->mask && flipped->mask) std::memcpy(image->mask->bits, flipped->mask->bits, image->mask->SizeBytes());
    return TRUE;
}

short WINAPI KBLRotateImage(short handle, int angle, int smooth, KBLPROGRESS progress)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return 0;
    const int w = image->width, h = image->height;
    // The % operator keeps the sign, hence the second step: -90 becomes 270 and 450 becomes 90.
    const int turn = ((angle % 360) + 360) % 360;
    kbl::Progress rows(progress);
    ImagePtr out;
    switch (turn) {
    case 0: out = kbl::CopyImage(*image); break;
    case 90:
        // The sides swap, so the target has w rows to report.
        rows.SetTotal(w);
        out = kbl::Remap(
            *image, h, w,
            [=](int x, int y, int& sx, int& sy) {
                // Clockwise: the target's top left pixel comes from the source's bottom left, (0,
                // h - 1).
                sx = y;
                sy = h - 1 - x;
            },
            &rows);
        break;
    case 180:
        rows.SetTotal(h);
        out = kbl::Remap(
            *image, w, h,
            [=](int x, int y, int& sx, int& sy) {
                sx = w - 1 - x;
                sy = h - 1 - y;
            },
            &rows);
        break;
    case 270:
        rows.SetTotal(w);
        out = kbl::Remap(
            *image, h, w,
            [=](int x, int y, int& sx, int& sy) {
                // The target's top left pixel comes from the source's top right, (w - 1, 0).
                sx = w - 1 - y;
                sy = x;
            },
            &rows);
        break;
    // Only this branch looks at smooth; the quarter turns move whole pixels and lose nothing.
    default: out = kbl::FreeRotation(*image, angle, smooth != 0, &rows); break;
    }
    return kbl::Publish(out);
}

short WINAPI KBLNewSizeImageEx(short handle, int width, int height, int mode, KBLPROGRESS progress)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return 0;
    kbl::Progress rows(progress, height);
    return kbl::Publish(kbl::Resample(*image, width, height, mode, &rows));
}

short WINAPI KBLNewSizeImage(short handle, int width, int height, KBLPROGRESS progress)
{
    return KBLNewSizeImageEx(handle, width, height, KBL_RESAMPLE_AREA, progress);
}

// Shrinks one side of the box to the picture's proportions and leaves the other. A 400 x 300
// picture in a 200 x 200 box gives 200 x 150; a smaller picture is scaled up to the box as well.
BOOL WINAPI KBLNewSizeCalculateProp(int width, int height, int* boxWidth, int* boxHeight)
{
    if (width <= 0 || height <= 0 || !boxWidth || !boxHeight || *boxWidth <= 0 || *boxHeight <= 0) return FALSE;
    const std::int64_t bw = *boxWidth, bh = *boxHeight;
    // Cross-multiplying compares the proportions without division, in 64 bits because the products
    // can exceed an int. Adding half the divisor below rounds to nearest, and the floor of 1 keeps
    // a very thin picture from vanishing.
    if (static_cast<std::int64_t>(width) * bh > static_cast<std::int64_t>(height) * bw) {
        *boxHeight = static_cast<int>(
            std::max<std::int64_t>(1, (height * bw * 2 + width) / (2 * static_cast<std::int64_t>(width))));
    } else {
        *boxWidth = static_cast<int>(
            std::max<std::int64_t>(1, (width * bh * 2 + height) / (2 * static_cast<std::int64_t>(height))));
    }
    return TRUE;
}

BOOL WINAPI IPLDecimate(short source, short target, int width, int height, int mode)
{
    ImagePtr s = kbl::Get(source), t = kbl::Get(target);
    if (!s || !t) return FALSE;
    // The whole source goes into a width x height area at the target's origin; the target is an
    // existing image, so no handle is made.
    return kbl::ResampleRect(*s, 0, 0, s->width, s->height, *t, 0, 0, width, height, mode, nullptr) ? TRUE : FALSE;
}

BOOL WINAPI IPLDecimate2(short source, short target, RECT targetRect, RECT sourceRect, int mode)
{
    ImagePtr s = kbl::Get(source), t = kbl::Get(target);
    if (!s || !t) return FALSE;
    int l = sourceRect.left, tp = sourceRect.top, r = sourceRect.right, b = sourceRect.bottom;
    if (!kbl::ClipInclusive(*s, l, tp, r, b)) return FALSE;
    int tl = targetRect.left, tt = targetRect.top, tr = targetRect.right, tb = targetRect.bottom;
    // Target corners may come in either order. Right and bottom count as inside, so left 9 and
    // right 0 become 0 to 9, ten pixels wide.
    if (tl > tr) std::swap(tl, tr);
    if (tt > tb) std::swap(tt, tb);
    return kbl::ResampleRect(*s, l, tp, r - l + 1, b - tp + 1, *t, tl, tt, tr - tl + 1, tb - tt + 1, mode, nullptr)
               ? TRUE
               : FALSE;
}
