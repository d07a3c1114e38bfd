// Pixel access shared by the operations: palette indices at every depth,
// colours of any pixel, masks, and 24-bit working copies.
#pragma once

#include <algorithm>
#include <cstring>

#include "image_store.h"

namespace kbl {

inline int GetIndex(const BYTE* row, int x, int bpp)
{
    switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default: return row[x];
    }
}

inline void PutIndex(BYTE* row, int x, int bpp, int v)
{
    switch (bpp) {
    case 1: {
        const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        if (v & 1)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= static_cast<BYTE>(~bit);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0xF0) | (v & 0x0F));
        else
            row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
        break;
    default: row[x] = static_cast<BYTE>(v); break;
    }
}

// Bytes of a row's pixels without the padding.
inline size_t PackedBytes(int width, int bpp)
{
    return (static_cast<size_t>(width) * static_cast<size_t>(bpp) + 7) / 8;
}

inline COLORREF PixelColour(const Image& image, int x, int y)
{
    const BYTE* row = image.Row(y);
    if (image.bpp == 24) return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    return image.Colour(GetIndex(row, x, image.bpp));
}

// One row (top-down y) as blue, green, red bytes.
inline void RowToBgr(const Image& image, int y, BYTE* out)
{
    const BYTE* row = image.Row(y);
    if (image.bpp == 24) {
        std::memcpy(out, row, static_cast<size_t>(image.width) * 3);
        return;
    }
    const RGBQUAD* table = image.Table();
    for (int x = 0; x < image.width; ++x) {
        const RGBQUAD& q = table[GetIndex(row, x, image.bpp)];
        out[3 * x] = q.rgbBlue;
        out[3 * x + 1] = q.rgbGreen;
        out[3 * x + 2] = q.rgbRed;
    }
}

// Set (transparent / selected) pixels of a mask of any depth, read at the
// place of pixel (x, y) of an image of width x height (the mask may be of
// another size).
class MaskView {
public:
    MaskView(const Image* mask, int width, int height) : m_mask(mask), m_width(width), m_height(height) {}
    bool Set(int x, int y) const
    {
        if (!m_mask) return false;
        int mx = x, my = y;
        if (m_mask->width != m_width) mx = static_cast<int>(static_cast<long long>(x) * m_mask->width / m_width);
        if (m_mask->height != m_height) my = static_cast<int>(static_cast<long long>(y) * m_mask->height / m_height);
        if (mx < 0 || my < 0 || mx >= m_mask->width || my >= m_mask->height) return false;
        const BYTE* row = m_mask->Row(my);
        if (m_mask->bpp == 24) return (row[3 * mx] | row[3 * mx + 1] | row[3 * mx + 2]) != 0;
        return GetIndex(row, mx, m_mask->bpp) != 0;
    }
    explicit operator bool() const { return m_mask != nullptr; }

private:
    const Image* m_mask;
    int m_width, m_height;
};

// The palette entry nearest to a colour (squared distance).
inline int NearestIndex(const Image& image, COLORREF c)
{
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < image.PaletteSize(); ++i) {
        const RGBQUAD& q = image.Table()[i];
        const long dr = q.rgbRed - GetRValue(c), dg = q.rgbGreen - GetGValue(c), db = q.rgbBlue - GetBValue(c);
        const long d = dr * dr + dg * dg + db * db;
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

inline BYTE Luma(int r, int g, int b)
{
    return static_cast<BYTE>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

template <class T>
T Clamp(T v, T lo, T hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

inline BYTE ClampByte(int v)
{
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A 24-bit copy of any image (the mask and resolution kept); null when memory
// is short.
ImagePtr To24(const Image& image);

// The palette index a save marks transparent for a palette image with a
// mask: its transparent index, else an index no visible pixel uses; -1 when
// every index is in use.
int ChooseTransparentIndex(const Image& image);

// Makes `mask` the image's transparency (null removes it).
void AttachMask(Image& image, ImagePtr mask);

// The rectangle (inclusive edges, either order) clipped to an image; false
// when nothing is left.
inline bool ClipInclusive(const Image& image, int& left, int& top, int& right, int& bottom)
{
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width - 1);
    bottom = std::min(bottom, image.height - 1);
    return left <= right && top <= bottom;
}

} // namespace kbl
