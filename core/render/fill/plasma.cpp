// The plasma texture: recursive midpoint displacement over an 8-bit image.
#include <cstring>

#include "kbl32c.h"
#include "kmf/render/bitmap_helpers.h"
#include "plasma_internal.h"

namespace {

class Plasma {
public:
    Plasma(BYTE* bits, int stride, int width, int height, bool tileable, int seed)
        : m_bits(bits), m_stride(stride), m_w(width), m_h(height), m_tileable(tileable), m_random(seed)
    {}

    void Make(BYTE roughness)
    {
        Set(0, 0, static_cast<BYTE>(m_random.Next() & 0xFF));
        if (m_tileable) {
            const BYTE v = At(0, 0);
            Set(0, m_h - 1, v);
            Set(m_w - 1, m_h - 1, v);
            Set(m_w - 1, 0, v);
        } else {
            Set(0, m_h - 1, static_cast<BYTE>(m_random.Next() & 0xFF));
            Set(m_w - 1, m_h - 1, static_cast<BYTE>(m_random.Next() & 0xFF));
            Set(m_w - 1, 0, static_cast<BYTE>(m_random.Next() & 0xFF));
        }
        Subdivide(0, 0, m_w - 1, m_h - 1, roughness);
        if (m_tileable) {
            // Centres of cells one pixel high or wide fall on the edges
            // without being repeated, which would leave a seam: the left
            // column and the top row are copied over once more.
            for (int y = 0; y < m_h; ++y) Set(m_w - 1, y, At(0, y));
            for (int x = 0; x < m_w; ++x) Set(x, m_h - 1, At(x, 0));
        }
    }

private:
    BYTE At(int x, int y) const { return m_bits[x + static_cast<size_t>(y) * m_stride]; }
    void Set(int x, int y, BYTE v) { m_bits[x + static_cast<size_t>(y) * m_stride] = v; }

    // The edge midpoint at (x, y) from two corner values, unless already set.
    BYTE Edge(int x, int y, BYTE a, BYTE b, int offset)
    {
        const BYTE present = At(x, y);
        if (present != 0) return present;
        int v = (a + b) / 2 + offset;
        v = v < 1 ? 1 : v > 255 ? 255 : v;
        const auto value = static_cast<BYTE>(v);
        Set(x, y, value);
        if (m_tileable) {
            // The left and top edges repeat on the right and bottom.
            if (x == 0) Set(m_w - 1, y, value);
            if (y == 0) Set(x, m_h - 1, value);
        }
        return value;
    }

    void Subdivide(int x0, int y0, int x1, int y1, BYTE r)
    {
        const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        if (mx == x0 && my == y0) return;
        const BYTE c00 = At(x0, y0), c01 = At(x0, y1), c11 = At(x1, y1), c10 = At(x1, y0);
        r = static_cast<BYTE>(r / 2);
        // All four are drawn whether used or not, so the sequence stays aligned.
        const int k1 = m_random.Next(), k2 = m_random.Next(), k3 = m_random.Next(), k4 = m_random.Next();
        auto offset = [r](int k) { return (k & r) - r / 2; };
        const BYTE top = Edge(mx, y0, c00, c10, offset(k1));
        const BYTE right = Edge(x1, my, c11, c10, offset(k2));
        const BYTE bottom = Edge(mx, y1, c11, c01, offset(k3));
        const BYTE left = Edge(x0, my, c00, c01, offset(k4));
        Set(mx, my, static_cast<BYTE>((top + right + bottom + left) / 4));
        if (m_tileable) {
            Subdivide(x0, y0, mx, my, r);
            Subdivide(x0, my, mx, y1, r);
            Subdivide(mx, y0, x1, my, r);
            Subdivide(mx, my, x1, y1, r);
        } else {
            Subdivide(x0, y0, mx, my, r);
            Subdivide(mx, y0, x1, my, r);
            Subdivide(mx, my, x1, y1, r);
            Subdivide(x0, my, mx, y1, r);
        }
    }

    BYTE* m_bits;
    int m_stride, m_w, m_h;
    bool m_tileable;
    kmf::plasma::Random m_random;
};

} // namespace

short KITCreatePlasma(short width, short height, int tileable, unsigned char roughness, int seed)
{
    if (width <= 0 || height <= 0) return 0;
    const short image = KBLCreateImage(width, height, 8);
    if (!image) return 0;
    BYTE* bits = KBLGetBits(image);
    const int stride = KBLGetScanBytes(image), w = KBLWidth(image), h = KBLHeight(image);
    if (!bits || stride < w || w <= 0 || h <= 0) {
        KBLDeleteImage(image);
        return 0;
    }
    // 0 marks a pixel not yet computed.
    std::memset(bits, 0, static_cast<size_t>(stride) * static_cast<size_t>(h));
    Plasma(bits, stride, w, h, tileable != 0, seed).Make(roughness);
    return image;
}
