// Palettes and dithering.
#include "palette.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace kbl {
namespace {

// Nearest-entry search with a cache of candidate lists per 4 x 4 x 4 colour
// cell: an entry farther from the cell's centre than the nearest one plus
// the cell's diameter can be the nearest to no colour of the cell, so a
// search looks at a handful of entries and is still exact.
class NearestFinder {
public:
    // The palette is copied, so later changes to the caller's table don't reach the finder. There
    // are 64 x 64 x 64 cells, and -1 marks one not built yet.
    NearestFinder(const RGBQUAD* palette, int entries) : m_palette(palette, palette + entries), m_cell(1 << 18, -1) {}

    // Each channel must be within 0 to 255, or the cell index leaves the table. Colour (200, 100,
    // 50) falls in cell (50, 25, 12), index 206412.
    int Find(int r, int g, int b)
    {
        const int cell = ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
        // The reference survives Build, which grows m_lists but leaves m_cell alone.
        int& start = m_cell[static_cast<size_t>(cell)];
        if (start < 0) start = Build(r >> 2, g >> 2, b >> 2);
        const int count = m_lists[static_cast<size_t>(start)];
        int best = m_lists[static_cast<size_t>(start) + 1];
        if (count == 1) return best;
        long bestD = -1;
        for (int k = 0; k < count; ++k) {
            const int i = m_lists[static_cast<size_t>(start) + 1 + static_cast<size_t>(k)];
            const RGBQUAD& q = m_palette[static_cast<size_t>(i)];
            const long dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
            const long d = dr * dr + dg * dg + db * db;
            // Candidates are listed in palette order and only a smaller distance replaces the
            // best, so equal entries resolve to the lowest index, as in a full scan.
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return best;
    }

private:
    int Build(int cr, int cg, int cb)
    {
        // A cell covers four values a channel, such as 200 to 203, so its centre lies 1.5 above
        // the first.
        const double mr = cr * 4 + 1.5, mg = cg * 4 + 1.5, mb = cb * 4 + 1.5;
        std::vector<double> d(m_palette.size());
        double best = 1e30;
        for (size_t i = 0; i < m_palette.size(); ++i) {
            const RGBQUAD& q = m_palette[i];
            d[i] = std::sqrt((q.rgbRed - mr) * (q.rgbRed - mr) + (q.rgbGreen - mg) * (q.rgbGreen - mg) +
                             (q.rgbBlue - mb) * (q.rgbBlue - mb));
            best = std::min(best, d[i]);
        }
        // No colour of the cell is farther than sqrt(3) * 1.5, about 2.6, from the centre. The
        // entry nearest the centre is thus within best + 2.6 of each colour, and an entry beyond
        // best + 5.2 can't beat it. The tiny addend absorbs rounding.
        const double reach = best + 2 * std::sqrt(3.0) * 1.5 + 1e-9;
        const int start = static_cast<int>(m_lists.size());
        // Holds the place of the count, raised below. It is reached by index because push_back may
        // move the list.
        m_lists.push_back(0);
        for (size_t i = 0; i < m_palette.size(); ++i)
            if (d[i] <= reach) {
                m_lists.push_back(static_cast<int>(i));
                ++m_lists[static_cast<size_t>(start)];
            }
        return start;
    }

    std::vector<RGBQUAD> m_palette;
    // Per cell, where its list starts in m_lists.
    std::vector<int> m_cell;
    std::vector<int> m_lists; // count, then the entries, per built cell
};

// Thresholds 0 to 63, each once, tiled over the picture by the low three bits of x and y.
const int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// A box of histogram bins: inclusive bounds in the order red, green, blue, and the pixels inside.
struct Box {
    int lo[3], hi[3];
    std::uint64_t count;
};

} // namespace

const std::vector<RGBQUAD>& Windows16()
{
    static const std::vector<RGBQUAD> p = [] {
        // COLORREF keeps red in the low byte, so 0x000080 is dark red; the loop below reorders the
        // channels for RGBQUAD.
        const COLORREF c[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
        std::vector<RGBQUAD> v;
        for (COLORREF x : c) v.push_back(RGBQUAD{GetBValue(x), GetGValue(x), GetRValue(x), 0});
        return v;
    }();
    return p;
}

const std::vector<RGBQUAD>& Halftone256()
{
    // The 16 Windows colours and the 6 x 6 x 6 cube (steps of 51) make 232 entries; 24 greys from
    // 8 to 238 fill the rest. Some colours, such as black, occur twice, and a nearest search picks
    // the first.
    static const std::vector<RGBQUAD> p = [] {
        std::vector<RGBQUAD> v(Windows16());
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    v.push_back(
                        RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(r * 51), 0});
        for (int i = 0; v.size() < 256; ++i) {
            const BYTE k = static_cast<BYTE>(8 + i * 10);
            v.push_back(RGBQUAD{k, k, k, 0});
        }
        return v;
    }();
    return p;
}

std::vector<RGBQUAD> GreyRamp(int levels)
{
    std::vector<RGBQUAD> v;
    for (int i = 0; i < levels; ++i) {
        // Four levels give 0, 85, 170 and 255. A single level is black, which also avoids dividing
        // by zero.
        const BYTE g = static_cast<BYTE>(levels > 1 ? i * 255 / (levels - 1) : 0);
        v.push_back(RGBQUAD{g, g, g, 0});
    }
    return v;
}

// Palette pictures list their colours in table order, 24-bit ones in the order first met. After
// false, the list is incomplete.
bool ExactColours(const Image& image, const MaskView& mask, int limit, std::vector<RGBQUAD>& colours)
{
    colours.clear();
    std::unordered_set<std::uint32_t> seen;
    if (image.bpp <= 8) {
        std::vector<bool> used(static_cast<size_t>(image.PaletteSize()), false);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (!mask.Set(x, y)) used[static_cast<size_t>(GetIndex(image.Row(y), x, image.bpp))] = true;
        // Table entries with the same colour count once, and entries no unmasked pixel uses are
        // left out.
        for (int i = 0; i < image.PaletteSize(); ++i)
            if (used[static_cast<size_t>(i)] && seen.insert(image.Colour(i)).second) {
                if (static_cast<int>(seen.size()) > limit) return false;
                colours.push_back(image.Table()[i]);
            }
        return true;
    }
    for (int y = 0; y < image.height; ++y) {
        const BYTE* row = image.Row(y);
        for (int x = 0; x < image.width; ++x) {
            if (mask && mask.Set(x, y)) continue;
            const std::uint32_t c =
                row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<std::uint32_t>(row[3 * x + 2]) << 16);
            if (seen.insert(c).second) {
                // Stops at the first colour over the limit, so a picture rich in colours is not
                // read to its end.
                if (static_cast<int>(seen.size()) > limit) return false;
                colours.push_back(RGBQUAD{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0});
            }
        }
    }
    return true;
}

// Starts with one box around all used bins, splits boxes until there are enough, then takes each
// box's mean colour. The result can be shorter than count, but it has at least one entry.
std::vector<RGBQUAD> MedianCut(const Image& image, const MaskView& mask, int count)
{
    // Histogram at 5 bits a channel, with the sums for the boxes' means.
    constexpr int kBins = 32;
    std::vector<std::uint32_t> hist(kBins * kBins * kBins, 0);
    std::vector<std::uint64_t> sums(static_cast<size_t>(kBins * kBins * kBins) * 3, 0);
    std::vector<BYTE> bgr(static_cast<size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        RowToBgr(image, y, bgr.data());
        for (int x = 0; x < image.width; ++x) {
            if (mask && mask.Set(x, y)) continue;
            const BYTE* p = bgr.data() + 3 * x;
            // The low three bits are dropped for the bin only: (200, 100, 50) goes to bin (25, 12,
            // 6). The sums keep all eight bits, so the means are finer than the bins.
            const size_t bin = static_cast<size_t>(((p[2] >> 3) * kBins + (p[1] >> 3)) * kBins + (p[0] >> 3));
            ++hist[bin];
            sums[bin * 3] += p[2];
            sums[bin * 3 + 1] += p[1];
            sums[bin * 3 + 2] += p[0];
        }
    }
    auto at = [&](int r, int g, int b) { return static_cast<size_t>((r * kBins + g) * kBins + b); };
    // Recounts a box and tightens it to the bins in use, so that its outermost slices hold pixels.
    // An empty box keeps its bounds and gets count 0.
    auto shrink = [&](Box& box) {
        int lo[3] = {kBins, kBins, kBins}, hi[3] = {-1, -1, -1};
        box.count = 0;
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b)
                    if (const std::uint32_t n = hist[at(r, g, b)]) {
                        box.count += n;
                        const int v[3] = {r, g, b};
                        for (int k = 0; k < 3; ++k) {
                            lo[k] = std::min(lo[k], v[k]);
                            hi[k] = std::max(hi[k], v[k]);
                        }
                    }
        if (box.count)
            for (int k = 0; k < 3; ++k) {
                box.lo[k] = lo[k];
                box.hi[k] = hi[k];
            }
    };
    std::vector<Box> boxes{Box{{0, 0, 0}, {kBins - 1, kBins - 1, kBins - 1}, 0}};
    shrink(boxes[0]);
    // With no unmasked pixel there is nothing to average; one black entry keeps the palette from
    // being empty.
    if (!boxes[0].count) return {RGBQUAD{0, 0, 0, 0}};
    while (static_cast<int>(boxes.size()) < count) {
        // Split the box with the longest side (weighted by its pixels) at its median.
        int pick = -1, axis = 0;
        std::uint64_t score = 0;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                const int len = boxes[i].hi[k] - boxes[i].lo[k];
                const std::uint64_t s = static_cast<std::uint64_t>(len) * (boxes[i].count + 1);
                // A side of length 0 can't be cut. Otherwise length times pixels decides: length
                // 10 with 99 pixels scores 1000 and beats length 20 with 39 pixels, at 800.
                if (len > 0 && s > score) {
                    score = s;
                    pick = static_cast<int>(i);
                    axis = k;
                }
            }
        // Every box is down to a single bin, so no more colours can be told apart.
        if (pick < 0) break;
        Box& box = boxes[static_cast<size_t>(pick)];
        std::vector<std::uint64_t> slice(kBins, 0);
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    const int v[3] = {r, g, b};
                    slice[static_cast<size_t>(v[axis])] += hist[at(r, g, b)];
                }
        std::uint64_t acc = 0;
        int cut = box.lo[axis];
        // Stops short of the last slice so that the other half is never empty. With slices of 10,
        // 50 and 40 pixels the running sum reaches half at 60, and the cut falls after the second
        // slice.
        for (int v = box.lo[axis]; v < box.hi[axis]; ++v) {
            acc += slice[static_cast<size_t>(v)];
            cut = v;
            if (acc * 2 >= box.count) break;
        }
        Box other = box;
        box.hi[axis] = cut;
        other.lo[axis] = cut + 1;
        shrink(box);
        shrink(other);
        // push_back may move the boxes and invalidate the reference box, so it comes after the
        // last use of it.
        if (other.count) boxes.push_back(other);
    }
    std::vector<RGBQUAD> palette;
    for (const Box& box : boxes) {
        std::uint64_t n = 0, r = 0, g = 0, b = 0;
        for (int ri = box.lo[0]; ri <= box.hi[0]; ++ri)
            for (int gi = box.lo[1]; gi <= box.hi[1]; ++gi)
                for (int bi = box.lo[2]; bi <= box.hi[2]; ++bi) {
                    const size_t k = at(ri, gi, bi);
                    n += hist[k];
                    r += sums[k * 3];
                    g += sums[k * 3 + 1];
                    b += sums[k * 3 + 2];
                }
        if (!n) continue;
        // Adding n / 2 rounds to nearest: a sum of 761 over 3 pixels gives 254, not 253.
        palette.push_back(RGBQUAD{static_cast<BYTE>((b + n / 2) / n), static_cast<BYTE>((g + n / 2) / n),
                                  static_cast<BYTE>((r + n / 2) / n), 0});
    }
    return palette;
}

// Works from the top row down, because diffusion carries errors to the right and into the next
// row. The target's table must be filled before the call, as the finder copies it.
void Quantise(const Image& source, Image& target, int entries, int dither, const MaskView& mask, int maskIndex,
              Progress* progress)
{
    entries = Clamp(entries, 1, target.PaletteSize());
    NearestFinder finder(target.Table(), entries);
    const int w = source.width;
    // Ordered dithering spreads by about one step between palette levels.
    const double levels = std::max(2.0, std::round(std::cbrt(static_cast<double>(entries))));
    // 256 entries count as 6 levels a channel and give a spread of 51; 16 entries give 3 levels
    // and 127. The minimum of 2 levels keeps the divisor above zero.
    const int spread = static_cast<int>(255.0 / (levels - 1));
    std::vector<BYTE> bgr(static_cast<size_t>(w) * 3);
    // Errors are kept in sixteenths. Pixel x owns slot x + 1, so the spare slots at both ends take
    // what falls outside the row without edge tests.
    std::vector<int> error(static_cast<size_t>(w + 2) * 3, 0), next(static_cast<size_t>(w + 2) * 3, 0);
    for (int y = 0; y < source.height; ++y) {
        RowToBgr(source, y, bgr.data());
        BYTE* out = target.Row(y);
        // After the swap this row still holds old errors, which must not be added again.
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            // A masked pixel neither uses nor passes on error; what its neighbours left for it is
            // dropped.
            if (mask && mask.Set(x, y)) {
                PutIndex(out, x, target.bpp, maskIndex);
                continue;
            }
            int c[3] = {bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]};
            if (dither == 1) {
                // The offset is centred on zero: a spread of 51 gives -25 to 25. All three
                // channels get the same one, so grey stays grey until the palette lookup.
                const int t = (kBayer[y & 7][x & 7] * 2 - 63) * spread / 128;
                for (int& v : c) v = ClampByte(v + t);
            } else if (dither == 2) {
                // Adding 8 rounds the sixteenths: a stored 40 adds 3. The clamp keeps the value in
                // the range Find needs.
                for (int k = 0; k < 3; ++k)
                    c[k] = ClampByte(c[k] + (error[static_cast<size_t>(x + 1) * 3 + k] + 8) / 16);
            }
            const int index = finder.Find(c[0], c[1], c[2]);
            PutIndex(out, x, target.bpp, index);
            if (dither == 2) {
                const RGBQUAD& q = target.Table()[index];
                const int got[3] = {q.rgbRed, q.rgbGreen, q.rgbBlue};
                for (int k = 0; k < 3; ++k) {
                    // Measured from the clamped colour, so error beyond 0 to 255 is not carried
                    // along. The shares 7, 3, 5 and 1 add up to 16: an error of 10 stores 70 to
                    // the right and 30, 50 and 10 below.
                    const int e = c[k] - got[k];
                    error[static_cast<size_t>(x + 2) * 3 + k] += e * 7;
                    next[static_cast<size_t>(x) * 3 + k] += e * 3;
                    next[static_cast<size_t>(x + 1) * 3 + k] += e * 5;
                    next[static_cast<size_t>(x + 2) * 3 + k] += e;
                }
            }
        }
        // The errors gathered for the row below become the current ones.
        std::swap(error, next);
        if (progress) progress->Rows(y + 1);
    }
}

} // namespace kbl
