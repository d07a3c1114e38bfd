// The blur of soft shadows and the weighted composites of shadows and
// transparency.
#include <algorithm>
#include <vector>

#include "pixels.h"

namespace kbl {
namespace {

// The 8-bit value a weight image holds at (x, y): the index of palette
// images, the luma of 24-bit ones.
int Weight(const Image& grey, int x, int y)
{
    const BYTE* row = grey.Row(y);
    if (grey.bpp == 24) return Luma(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    const int v = GetIndex(row, x, grey.bpp);
    // Stretches the indices of shallower images over 0 to 255: 1 of a 1-bit image becomes 255, 7
    // of a 4-bit one 7 * 255 / 15 = 119.
    return grey.bpp == 8 ? v : v * 255 / ((1 << grey.bpp) - 1);
}

// Blends colour(x, y) into target (and second) inside rect with the weights.
template <class ColourAt>
bool Composite(Image& target, Image* second, const Image& grey, const Image* mask, RECT rect, ColourAt colourAt)
{
    if (target.bpp != 24) return false;
    int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    // The corners may come in either order. Right and bottom belong to the rectangle, as the loops
    // below run up to and including them.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // Kept from before the clipping, because weights, mask and colours count from the unclipped
    // corner. A rectangle that starts at -10 and is clipped to 0 begins with column 10 of the
    // weights.
    const int ox = l, oy = t;
    if (!ClipInclusive(target, l, t, r, b)) return true;
    const MaskView clip(mask, grey.width, grey.height);
    for (int y = t; y <= b; ++y) {
        const int gy = y - oy;
        if (gy >= grey.height) break;
        BYTE* row = target.Row(y);
        // The second image takes the same coordinates as the target. Where it has no such row or
        // is not 24 bits deep it is passed over, and the call still succeeds.
        BYTE* row2 = second && second->bpp == 24 && y < second->height ? second->Row(y) : nullptr;
        for (int x = l; x <= r; ++x) {
            const int gx = x - ox;
            if (gx >= grey.width) break;
            if (mask && !clip.Set(gx, gy)) continue;
            const int w = Weight(grey, gx, gy);
            if (w == 0) continue;
            const COLORREF c = colourAt(gx, gy);
            const int v[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
            for (int k = 0; k < 3; ++k) {
                BYTE& p = row[3 * x + k];
                // The 127 takes the sign of the difference because integer division cuts toward
                // zero, so rising and falling values round alike. From 100 to 200 at weight 128
                // the step is 12927 / 255 = 50, and from 200 to 100 it is -50. Weight 255 lands
                // exactly on the new colour.
                p = static_cast<BYTE>(p + ((v[k] - p) * w + (v[k] >= p ? 127 : -127)) / 255);
                if (row2 && x < second->width) {
                    BYTE& q = row2[3 * x + k];
                    q = static_cast<BYTE>(q + ((v[k] - q) * w + (v[k] >= q ? 127 : -127)) / 255);
                }
            }
        }
    }
    return true;
}

} // namespace
} // namespace kbl

using kbl::Image;
using kbl::ImagePtr;

BOOL WINAPI IPLBlurCenter(short source, short target, int radius)
{
    ImagePtr s = kbl::Get(source), t = kbl::Get(target);
    // At 8 bits the indices themselves are averaged, so they have to stand for levels, as they do
    // in Weight.
    if (!s || !t || s->width != t->width || s->height != t->height || s->bpp != t->bpp || (s->bpp != 8 && s->bpp != 24))
        return FALSE;
    const int w = s->width, h = s->height, channels = s->bpp == 24 ? 3 : 1;
    // The picture is read into a whole before the target is written, so source and target may be
    // the same image.
    std::vector<int> a(static_cast<size_t>(w) * h * channels), b(a.size());
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * channels; ++i) a[static_cast<size_t>(y) * w * channels + i] = s->Row(y)[i];
    // Three box passes of a third of the radius each approach a Gaussian.
    const int k = std::max(1, (radius + 1) / 3);
    // One box pass along rows or columns with a running sum, so the cost does not grow with k. The
    // two buffers must differ, since samples leaving the window are read after their place has
    // been passed.
    auto pass = [&](std::vector<int>& from, std::vector<int>& to, bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line)
            for (int c = 0; c < channels; ++c) {
                auto at = [&](int i) -> int& {
                    // Beyond either end the edge sample repeats, which keeps the window at 2 * k +
                    // 1 samples and the borders from darkening.
                    i = kbl::Clamp(i, 0, n - 1);
                    const size_t x = horizontal ? i : line, y = horizontal ? line : i;
                    return from[(y * w + x) * channels + c];
                };
                int sum = 0;
                for (int i = -k; i <= k; ++i) sum += at(i);
                for (int i = 0; i < n; ++i) {
                    const size_t x = horizontal ? i : line, y = horizontal ? line : i;
                    // Adding k, half the window, rounds to the nearest. With k = 1 the samples 0,
                    // 0, 9, 9 become 0, 3, 6, 9.
                    to[(y * w + x) * channels + c] = (sum + k) / (2 * k + 1);
                    sum += at(i + k + 1) - at(i - k);
                }
            }
    };
    // Each round goes from a to b and back, so the result ends in a. A radius of 10 gives k = 3,
    // and three rounds reach 9 pixels each way.
    for (int p = 0; p < 3; ++p) {
        pass(a, b, true);
        pass(b, a, false);
    }
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * channels; ++i)
            t->Row(y)[i] = static_cast<BYTE>(a[static_cast<size_t>(y) * w * channels + i]);
    return TRUE;
}

BOOL WINAPI IPLSoftShadow(COLORREF colour, short target, short grey, short second, short mask, RECT rect)
{
    ImagePtr t = kbl::Get(target), g = kbl::Get(grey);
    if (!t || !g) return FALSE;
    // Handle 0 means no second image or no mask. Any other handle must name an image, or the call
    // fails before a pixel changes.
    ImagePtr s = second ? kbl::Get(second) : nullptr, m = mask ? kbl::Get(mask) : nullptr;
    if ((second && !s) || (mask && !m)) return FALSE;
    return kbl::Composite(*t, s.get(), *g, m.get(), rect, [colour](int, int) { return colour; }) ? TRUE : FALSE;
}

BOOL WINAPI IPLTransparentBlt(short source, short target, short grey, short second, short mask, RECT rect)
{
    ImagePtr src = kbl::Get(source), t = kbl::Get(target), g = kbl::Get(grey);
    if (!src || !t || !g) return FALSE;
    ImagePtr s = second ? kbl::Get(second) : nullptr, m = mask ? kbl::Get(mask) : nullptr;
    if ((second && !s) || (mask && !m)) return FALSE;
    const Image& from = *src;
    return kbl::Composite(*t, s.get(), *g, m.get(), rect,
                          [&from](int x, int y) {
                              // Positions count from the rectangle's corner. Past the right or
                              // lower edge of the source its bottom right pixel supplies the
                              // colour.
                              if (x >= from.width || y >= from.height)
                                  return kbl::PixelColour(from, from.width - 1, from.height - 1);
                              return kbl::PixelColour(from, x, y);
                          })
               ? TRUE
               : FALSE;
}
