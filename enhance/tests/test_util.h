// Small images and measurements shared by the enhancement tests.
#pragma once

#include "internal.h"
#include "stage_observer_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace pt_test {

// Plain ints, so a test formula may leave 0 to 255; Set does the clamping.
struct Rgb {
    int r, g, b;
};

// Packed RGB bytes without row padding, so a row is width * 3 bytes.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> px;
    Image() = default;
    Image(int w, int h, Rgb fill = {0, 0, 0}) : width(w), height(h), px(std::size_t(w) * h * 3)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Set(x, y, fill);
    }
    // No bounds check; the pointer holds until px is resized.
    std::uint8_t* At(int x, int y) { return &px[(std::size_t(y) * width + x) * 3]; }
    const std::uint8_t* At(int x, int y) const { return &px[(std::size_t(y) * width + x) * 3]; }
    void Set(int x, int y, Rgb c)
    {
        std::uint8_t* p = At(x, y);
        p[0] = pixtune::Clamp255(c.r);
        p[1] = pixtune::Clamp255(c.g);
        p[2] = pixtune::Clamp255(c.b);
    }
    void Fill(const std::function<Rgb(int, int)>& f)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Set(x, y, f(x, y));
    }
    // Borrows px, so the image must outlive the descriptor.
    TqImageDesc Desc() { return TqImageDesc{px.data(), width, height, {1, 2, 3, 4}, 5}; }
};

// Deterministic noise so that test photographs have texture.
inline int Noise(int x, int y, int amplitude)
{
    // Unsigned arithmetic wraps by definition, so a pixel gets the same value on every run.
    std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The modulus 2 * amplitude + 1 centres the result: amplitude 6 leaves remainders 0 to 12,
    // hence -6 to 6. The amplitude must not be negative.
    return int(h % std::uint32_t(2 * amplitude + 1)) - amplitude;
}

struct Means {
    double r = 0, g = 0, b = 0;
    // 0 for a neutral mean; grows with a colour cast.
    double Spread() const { return std::max({r, g, b}) - std::min({r, g, b}); }
};

// Mean colour over a rectangle (whole image by default).
inline Means MeanColour(const Image& im, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    // A negative end means the image edge; ends are exclusive.
    if (x1 < 0) x1 = im.width;
    if (y1 < 0) y1 = im.height;
    Means m;
    double n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = im.At(x, y);
            m.r += p[0];
            m.g += p[1];
            m.b += p[2];
            ++n;
        }
    // n divides, so the rectangle must hold at least one pixel.
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

inline double MeanLuma(const Image& im, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    const Means m = MeanColour(im, x0, y0, x1, y1);
    return 0.299 * m.r + 0.587 * m.g + 0.114 * m.b;
}

// Range of luma between the given lower and upper quantiles.
inline double LumaSpread(const Image& im, double q = 0.02)
{
    std::vector<int> v;
    v.reserve(std::size_t(im.width) * im.height);
    for (std::size_t i = 0; i < im.px.size(); i += 3)
        v.push_back(int(0.299 * im.px[i] + 0.587 * im.px[i + 1] + 0.114 * im.px[i + 2]));
    std::sort(v.begin(), v.end());
    // With 1000 pixels and q at 0.02, lo is 20 and hi is 979, so the extreme 2 percent at either
    // end are left out. The image must not be empty.
    const std::size_t lo = std::size_t(q * v.size()), hi = std::size_t((1 - q) * v.size()) - 1;
    return v[hi] - v[lo];
}

// Resets the library's process-wide blocks the way a host starts.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TqInitialParam();
        TqInitialScene();
        pixtune::SetStageObserver(nullptr);
    }
    // Removes an observer a test installed, so it cannot be called after that test has gone.
    void TearDown() override { pixtune::SetStageObserver(nullptr); }
};

} // namespace pt_test
