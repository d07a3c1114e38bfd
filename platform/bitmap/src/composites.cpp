// Picture effects, the blur, and the weighted composites of shadows and
// transparency.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "io.h"
#include "pixels.h"
#include "win/errors.h"

namespace kbl {
namespace {

using Tone = std::array<BYTE, 3> (*)(int r, int g, int b);

std::array<BYTE, 3> Negative(int r, int g, int b)
{
    return {static_cast<BYTE>(255 - r), static_cast<BYTE>(255 - g), static_cast<BYTE>(255 - b)};
}
std::array<BYTE, 3> Grey(int r, int g, int b)
{
    const BYTE l = Luma(r, g, b);
    return {l, l, l};
}
std::array<BYTE, 3> Sepia(int r, int g, int b)
{
    return {ClampByte((393 * r + 769 * g + 189 * b + 500) / 1000),
            ClampByte((349 * r + 686 * g + 168 * b + 500) / 1000),
            ClampByte((272 * r + 534 * g + 131 * b + 500) / 1000)};
}
std::array<BYTE, 3> Posterize(int r, int g, int b)
{
    auto level = [](int v) { return static_cast<BYTE>((v * 3 + 127) / 255 * 85); };
    return {level(r), level(g), level(b)};
}
std::array<BYTE, 3> Solarize(int r, int g, int b)
{
    auto s = [](int v) { return static_cast<BYTE>(v > 127 ? 255 - v : v); };
    return {s(r), s(g), s(b)};
}

Tone ToneOf(int code)
{
    switch (code) {
    case KBL_EFFECT_NEGATIVE: return Negative;
    case KBL_EFFECT_GREY: return Grey;
    case KBL_EFFECT_SEPIA: return Sepia;
    case KBL_EFFECT_POSTERIZE: return Posterize;
    case KBL_EFFECT_SOLARIZE: return Solarize;
    default: return nullptr;
    }
}

// The 24-bit picture as planes of ints, edge pixels repeated when read.
struct Planes {
    int w, h;
    std::vector<int> v; // (y * w + x) * 3 + channel, channels r, g, b
    explicit Planes(const Image& image) : w(image.width), h(image.height), v(static_cast<size_t>(w) * h * 3)
    {
        std::vector<BYTE> bgr(static_cast<size_t>(w) * 3);
        for (int y = 0; y < h; ++y) {
            RowToBgr(image, y, bgr.data());
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    v[(static_cast<size_t>(y) * w + x) * 3 + k] = bgr[static_cast<size_t>(3 * x + 2 - k)];
        }
    }
    int at(int x, int y, int k) const
    {
        x = Clamp(x, 0, w - 1);
        y = Clamp(y, 0, h - 1);
        return v[(static_cast<size_t>(y) * w + x) * 3 + k];
    }
};

// One output channel value of a spatial effect at (x, y).
int Spatial(const Planes& p, int code, int x, int y, int k)
{
    switch (code) {
    case KBL_EFFECT_BLUR: {
        static const int kw[3] = {1, 2, 1};
        int s = 0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) s += kw[i + 1] * kw[j + 1] * p.at(x + i, y + j, k);
        return (s + 8) / 16;
    }
    case KBL_EFFECT_SHARPEN:
        return 5 * p.at(x, y, k) - p.at(x - 1, y, k) - p.at(x + 1, y, k) - p.at(x, y - 1, k) - p.at(x, y + 1, k);
    case KBL_EFFECT_DESPECKLE: {
        int n[9], c = 0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) n[c++] = p.at(x + i, y + j, k);
        std::nth_element(n, n + 4, n + 9);
        return n[4];
    }
    case KBL_EFFECT_EMBOSS: {
        auto luma = [&](int xx, int yy) { return Luma(p.at(xx, yy, 0), p.at(xx, yy, 1), p.at(xx, yy, 2)); };
        return 128 + luma(x + 1, y + 1) - luma(x - 1, y - 1);
    }
    case KBL_EFFECT_EDGES: {
        const int gx = p.at(x + 1, y - 1, k) + 2 * p.at(x + 1, y, k) + p.at(x + 1, y + 1, k) - p.at(x - 1, y - 1, k) -
                       2 * p.at(x - 1, y, k) - p.at(x - 1, y + 1, k);
        const int gy = p.at(x - 1, y + 1, k) + 2 * p.at(x, y + 1, k) + p.at(x + 1, y + 1, k) - p.at(x - 1, y - 1, k) -
                       2 * p.at(x, y - 1, k) - p.at(x + 1, y - 1, k);
        return static_cast<int>(std::lround(std::sqrt(static_cast<double>(gx * gx + gy * gy))));
    }
    case KBL_EFFECT_MOSAIC: {
        const int x0 = x / 8 * 8, y0 = y / 8 * 8;
        const int x1 = std::min(x0 + 8, p.w), y1 = std::min(y0 + 8, p.h);
        int s = 0;
        for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx) s += p.at(xx, yy, k);
        const int n = (x1 - x0) * (y1 - y0);
        return (s + n / 2) / n;
    }
    }
    return p.at(x, y, k);
}

bool IsSpatial(int code)
{
    return code == KBL_EFFECT_BLUR || code == KBL_EFFECT_SHARPEN || code == KBL_EFFECT_DESPECKLE ||
           code == KBL_EFFECT_EMBOSS || code == KBL_EFFECT_EDGES || code == KBL_EFFECT_MOSAIC;
}

// The 8-bit value a weight image holds at (x, y): the index of palette
// images, the luma of 24-bit ones.
int Weight(const Image& grey, int x, int y)
{
    const BYTE* row = grey.Row(y);
    if (grey.bpp == 24) return Luma(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    const int v = GetIndex(row, x, grey.bpp);
    return grey.bpp == 8 ? v : v * 255 / ((1 << grey.bpp) - 1);
}

// Blends colour(x, y) into target (and second) inside rect with the weights.
template <class ColourAt>
bool Composite(Image& target, Image* second, const Image& grey, const Image* mask, RECT rect, ColourAt colourAt)
{
    if (target.bpp != 24) return false;
    int l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    const int ox = l, oy = t;
    if (!ClipInclusive(target, l, t, r, b)) return true;
    const MaskView clip(mask, grey.width, grey.height);
    for (int y = t; y <= b; ++y) {
        const int gy = y - oy;
        if (gy >= grey.height) break;
        BYTE* row = target.Row(y);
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

short WINAPI KBLBitmapEffect(HWND, short handle, int code, int, KBLPROGRESS progress)
{
    ImagePtr image = kbl::Get(handle);
    if (!image) return 0;
    kbl::Progress rows(progress, image->height);
    if (const kbl::Tone tone = kbl::ToneOf(code)) {
        ImagePtr out = kbl::CopyImage(*image);
        if (!out) return 0;
        if (out->bpp <= 8) {
            for (int i = 0; i < out->PaletteSize(); ++i) {
                RGBQUAD& q = out->Table()[i];
                const auto v = tone(q.rgbRed, q.rgbGreen, q.rgbBlue);
                q = RGBQUAD{v[2], v[1], v[0], 0};
            }
            kbl::SyncPalette(*out);
            rows.Rows(out->height);
        } else {
            for (int y = 0; y < out->height; ++y) {
                BYTE* p = out->Row(y);
                for (int x = 0; x < out->width; ++x, p += 3) {
                    const auto v = tone(p[2], p[1], p[0]);
                    p[0] = v[2];
                    p[1] = v[1];
                    p[2] = v[0];
                }
                rows.Rows(y + 1);
            }
        }
        return kbl::Publish(out);
    }
    if (!kbl::IsSpatial(code)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const kbl::Planes planes(*image);
    ImagePtr out = kbl::To24(*image);
    if (!out) return 0;
    for (int y = 0; y < out->height; ++y) {
        BYTE* p = out->Row(y);
        for (int x = 0; x < out->width; ++x)
            for (int k = 0; k < 3; ++k) p[3 * x + 2 - k] = kbl::ClampByte(kbl::Spatial(planes, code, x, y, k));
        rows.Rows(y + 1);
    }
    return kbl::Publish(out);
}

BOOL WINAPI IPLBlurCenter(short source, short target, int radius)
{
    ImagePtr s = kbl::Get(source), t = kbl::Get(target);
    if (!s || !t || s->width != t->width || s->height != t->height || s->bpp != t->bpp || (s->bpp != 8 && s->bpp != 24))
        return FALSE;
    const int w = s->width, h = s->height, channels = s->bpp == 24 ? 3 : 1;
    std::vector<int> a(static_cast<size_t>(w) * h * channels), b(a.size());
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * channels; ++i) a[static_cast<size_t>(y) * w * channels + i] = s->Row(y)[i];
    // Three box passes of a third of the radius each approach a Gaussian.
    const int k = std::max(1, (radius + 1) / 3);
    auto pass = [&](std::vector<int>& from, std::vector<int>& to, bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int line = 0; line < lines; ++line)
            for (int c = 0; c < channels; ++c) {
                auto at = [&](int i) -> int& {
                    i = kbl::Clamp(i, 0, n - 1);
                    const size_t x = horizontal ? i : line, y = horizontal ? line : i;
                    return from[(y * w + x) * channels + c];
                };
                int sum = 0;
                for (int i = -k; i <= k; ++i) sum += at(i);
                for (int i = 0; i < n; ++i) {
                    const size_t x = horizontal ? i : line, y = horizontal ? line : i;
                    to[(y * w + x) * channels + c] = (sum + k) / (2 * k + 1);
                    sum += at(i + k + 1) - at(i - k);
                }
            }
    };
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
                              if (x >= from.width || y >= from.height)
                                  return kbl::PixelColour(from, from.width - 1, from.height - 1);
                              return kbl::PixelColour(from, x, y);
                          })
               ? TRUE
               : FALSE;
}
