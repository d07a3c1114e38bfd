// Colour planes: forward transform, polar and trigonometric tables, write-back,
// ratio table and the shared histogram routines.
#include "internal.h"

#include <cmath>

namespace pixtune {

// Holds the lookup tables shared by the colour stages, together with the pixel-to-plane conversion
// and the histogram routines. The tables are global and filled on first use; later calls return at
// once. BuildColorTables has to run before the polar or trigonometric tables are read, and
// BuildRatioTable before RatioTable is. The histogram routines keep no state.
std::uint8_t HueTable[kPolarRows * kPolarCols];
std::uint8_t ChromaTable[kPolarRows * kPolarCols];
std::int16_t ChromaSinTable[256][256];
std::int16_t ChromaCosTable[256][256];
std::int16_t GreenMixTable[256][256];
// Indexed [divisor][dividend], in 16.16 fixed point.
std::uint32_t RatioTable[256][256];

namespace {
bool g_colorTablesBuilt = false;
bool g_ratioTableBuilt = false;
constexpr double kPi = 3.1415926535; // the tables are defined with this value
} // namespace

TQRESULT BuildColorTables()
{
    if (g_colorTablesBuilt) return TQ_OK;
    for (int dr = -179; dr <= 178; ++dr) {
        for (int db = -227; db <= 226; ++db) {
            double angle = std::atan2(double(dr), double(db));
            if (angle < 0) angle += 2 * kPi;
            const int cell = (dr + 179) * kPolarCols + (db + 227);
            // Hue divides the circle into 255 parts, so values run from 0 to 254: a right angle
            // gives 63.75, stored as 63. The trigonometric tables below use the same unit.
            HueTable[cell] = std::uint8_t(int(angle * 127.5 / kPi));
            // Corners beyond 255 are out of reach of any 24-bit colour.
            const int chroma = int(std::sqrt(double(dr * dr + db * db)));
            ChromaTable[cell] = std::uint8_t(chroma > 255 ? 255 : chroma);
        }
    }
    for (int h = 0; h < 256; ++h) {
        const double a = h * kPi * 2 / 255;
        const double s = std::sin(a), c = std::cos(a);
        for (int m = 0; m < 256; ++m) {
            ChromaSinTable[h][m] = std::int16_t(std::trunc(m * s));
            // The cast truncates towards zero, so opposite angles give values of equal size.
            ChromaCosTable[h][m] = std::int16_t(std::trunc(m * c));
            GreenMixTable[h][m] = std::int16_t(std::trunc(m * (0.18644067796610173 * c + 0.5084745762711864 * s)));
        }
    }
    g_colorTablesBuilt = true;
    return TQ_OK;
}

void BuildRatioTable()
{
    if (g_ratioTableBuilt) return;
    for (int j = 0; j < 256; ++j) {
        for (int i = 0; i < 256; ++i) {
            // Divisor 0 yields ratio 0 instead of a division by zero. For 150 / 100 the entry is 1
            // << 16 | 32768, that is 1.5.
            const double x = j == 0 ? 0.0 : double(i) / double(j);
            const double whole = std::trunc(x);
            RatioTable[j][i] = (std::uint32_t(whole) << 16) | std::uint32_t(std::trunc((x - whole) * 65536.0));
        }
    }
    g_ratioTableBuilt = true;
}

void RgbToPlanes(const std::uint8_t* pixels, std::uint8_t* hue, std::uint8_t* lum, std::uint8_t* chroma, int width,
                 int height, std::size_t rowSize, int pixelStep)
{
    std::size_t o = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = pixels + std::size_t(y) * rowSize;
        for (int x = 0; x < width; ++x, p += pixelStep, ++o) {
            const PlanePixel q = PixelToPlanes(p[0], p[1], p[2]);
            lum[o] = q.lum;
            hue[o] = q.hue;
            chroma[o] = q.chroma;
        }
    }
}

void SmoothHistogram(Hist& h)
{
    // Works from a copy, or bins already smoothed would feed their neighbours.
    const Hist in = h;
    for (int c = 0; c < 256; ++c) {
        std::int64_t sum = 2 * in[c];
        int terms = 0;
        for (int d = -2; d <= 2; ++d) {
            if (d == 0) continue;
            const int i = c + d;
            if (i < 1 || i > 255) continue; // bin 0 feeds no neighbour
            sum += in[i];
            ++terms;
        }
        // The centre counts twice, so an inner bin divides by 6 and bins 0, 1 and 255, with two
        // neighbours each, by 4. The integer division may lose counts.
        h[c] = sum / (terms + 2);
    }
}

// Computes the mean and variance of the level index weighted by its counts. Two counts each at 10
// and 20 give mean 15 and variance 1000 / 4 - 225 = 25. The outputs are written only on TQ_OK, and
// an empty histogram counts as OK with both 0.
TQRESULT HistogramMoments(const std::int64_t* v, int n, std::int16_t* mean, std::int32_t* variance)
{
    if (n < 1) return TQ_ERR_PARAM;
    std::int64_t s0 = 0;
    std::uint32_t s1 = 0;
    double s2 = 0;
    for (int i = 0; i < n; ++i) {
        s0 += v[i];
        const std::int64_t term = std::int64_t(i) * v[i];
        // The first moment is a 32-bit sum: any wrap-around is a numeric failure.
        if (i > 0 && (term < 0 || std::uint64_t(s1) + std::uint64_t(term) > 0xFFFFFFFFull)) return TQ_ERR_MOMENT;
        s1 = std::uint32_t(s1 + std::uint64_t(term));
        const double t2 = double(i) * double(i) * double(v[i]);
        if (t2 < 0) return TQ_ERR_MOMENT;
        s2 += t2;
    }
    if (s0 <= 0) {
        *mean = 0;
        *variance = 0;
        return TQ_OK;
    }
    const double m = double(s1) / double(s0);
    // Uses the unrounded mean. Truncating before the sign test lets a tiny negative rounding error
    // pass as 0.
    const double var = std::trunc(s2 / double(s0) - m * m);
    if (var < 0) return TQ_ERR_MOMENT;
    *mean = std::int16_t(std::trunc(m));
    *variance = std::int32_t(var);
    return TQ_OK;
}

} // namespace pixtune
