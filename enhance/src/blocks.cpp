// Block grid, per-block statistics, skin test, region merging and the
// half-size analysis image.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pixtune {

// Divides a picture into square blocks and groups them into regions of similar brightness for the
// scene analysis. BlockStatsStage runs the steps in order: size the grid, give each block a
// brightness class, colour sums and a skin flag, then merge blocks into regions. The grid's
// records are shared by all steps, and a block's label is the index of its region in the region
// list. The half-size image is prepared separately and reads its colours straight from the source
// picture.
int ChooseBlockSize(int width, int height)
{
    // The result depends on the two leading binary digits of a thirtieth of the shorter side. For
    // 480, q is 16 (binary 10000) and the size 8; for 720, q is 24 (11000) and the size 16. A side
    // below 30 gives 1, and the ten rounds cap the size at 2048.
    int q = std::min(width, height) / 30;
    int count = 0, r = 0;
    for (int i = 0; i < 10; ++i) {
        r = q % 2;
        q /= 2;
        if (q < 2) break;
        ++count;
    }
    return r == 1 ? 1 << (count + 1) : 1 << count;
}

TQRESULT InitBlockGrid(BlockGrid& grid, int width, int height)
{
    grid.size = ChooseBlockSize(width, height);
    // Rounds up, so a partly filled block at the edge counts: 645 pixels in blocks of 8 give 81.
    // The 64-bit sum keeps widths near the int limit from overflowing.
    grid.across = int((std::int64_t(width) + grid.size - 1) / grid.size);
    grid.down = int((std::int64_t(height) + grid.size - 1) / grid.size);
    // Block numbers are ints: a grid beyond them (a thin image of billions of
    // pixels) is more than the records could be allocated for.
    if (std::int64_t(grid.across) * grid.down >= std::int64_t(0x7FFFFFFF)) {
        grid.across = grid.down = 0;
        return TQ_ERR_MEMORY;
    }
    grid.records.assign(std::size_t(grid.Count()) + 1, BlockRecord{});
    return TQ_OK;
}

void FreeBlockRecords(BlockGrid& grid)
{
    grid.records.clear();
    // clear alone keeps the capacity; this asks for the memory back.
    grid.records.shrink_to_fit();
}

void RgbToLab(int r, int g, int b, double* L, double* a, double* bb)
{
    // Each row of weights adds up to 1, so a grey has X = Y = W and comes out with a and b at
    // about 0.
    const double X = (0.49 * r + 0.31 * g + 0.20 * b) / 255;
    const double Y = (0.17697 * r + 0.8124 * g + 0.01063 * b) / 255;
    const double W = (0.01 * g + 0.99 * b) / 255;
    // The straight piece replaces the cube root near zero, where the root grows too steeply, and
    // meets it at about 0.008856.
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 0.13793103448275862; };
    *L = Y > 0.008856 ? 116 * std::cbrt(Y) - 16 : 903.29 * Y;
    *a = 500 * (f(X) - f(Y));
    *bb = 200 * (f(Y) - f(W));
}

bool IsSkinColour(int r, int g, int b)
{
    constexpr double pi = 3.141592;
    double L, a, bb;
    RgbToLab(r, g, b, &L, &a, &bb);
    double h = std::atan2(bb, a);
    // atan2 gives -pi to pi; the limits below expect 0 to 360 degrees.
    if (h < 0) h += 2 * pi;
    h = h * 180 / pi;
    const double C = std::sqrt(a * a + bb * bb);
    // The two slanted limits narrow the chroma range at its ends. At hue 20 the first allows up to
    // 20.5676 + 0.8108 * 20 = 36.8, and from about 40 to 90 the flat limit of 53 takes over. Greys
    // fail because their chroma is below 5.
    return 3 < h && h < 115 && 5 < C && C < 53 && C < 20.5676 + 0.8108 * h && C < 193.1818 - 1.545 * h;
}

void ComputeBlockStats(const std::uint8_t* lum, const std::uint8_t* hue, const RgbView& rgb, int width, int height,
                       BlockGrid& grid, bool skinTest)
{
    const int size = grid.size;
    for (int by = 0; by < grid.down; ++by) {
        for (int bx = 0; bx < grid.across; ++bx) {
            // Eleven bins, because 255 / 25 is 10; the last one holds just 250 to 255.
            int lumHist[11] = {};
            int hueHist[32] = {};
            std::int64_t sr = 0, sg = 0, sb = 0;
            for (int yy = 0; yy < size; ++yy) {
                // Past the picture's edge the last row or column is repeated, so every block has
                // size * size samples and the division by area below is right for edge blocks too.
                const int y = std::min(by * size + yy, height - 1);
                const std::size_t rowOff = std::size_t(y) * std::size_t(width);
                for (int xx = 0; xx < size; ++xx) {
                    const int x = std::min(bx * size + xx, width - 1);
                    ++lumHist[lum[rowOff + x] / 25];
                    ++hueHist[hue[rowOff + x] / 8];
                    const std::uint8_t* p = rgb.At(x, y);
                    sr += p[0];
                    sg += p[1];
                    sb += p[2];
                }
            }
            int lumClass = 0;
            // The strict comparison gives a tie to the darker class.
            for (int i = 1; i < 11; ++i)
                if (lumHist[i] > lumHist[lumClass]) lumClass = i;
            int hueClass = 32, best = 0;
            for (int i = 0; i < 32; ++i)
                if (hueHist[i] > best) {
                    best = hueHist[i];
                    hueClass = i;
                }
            BlockRecord& rec = grid.records[std::size_t(by) * grid.across + bx];
            rec.lumClass = std::int16_t(lumClass);
            rec.label = 0;
            // The sums fit 32 bits: the largest block ChooseBlockSize returns gives 2048 * 2048 *
            // 255, about 1.07 billion.
            rec.sumR = std::int32_t(sr);
            rec.sumG = std::int32_t(sg);
            rec.sumB = std::int32_t(sb);
            rec.skin = 0;
            // Classes 1 to 14 are hue bytes 8 to 119; other blocks skip the Lab conversion and
            // stay marked as not skin.
            if (skinTest && hueClass >= 1 && hueClass <= 14) {
                const std::int64_t area = std::int64_t(size) * size;
                rec.skin = IsSkinColour(int(sr / area), int(sg / area), int(sb / area)) ? 1 : 0;
            }
        }
    }
}

TQRESULT CollectNeighbours(const BlockGrid& grid, const Region& region, int label, int mode, std::vector<int>& list,
                           std::size_t capacity)
{
    list.clear();
    // Cells of the bounding box grown by one block; outside cells reachable
    // from the ring without crossing the region lie outside its outer contour.
    const int ox = region.x0 - 1, oy = region.y0 - 1;
    const int bw = region.x1 - region.x0 + 2, bh = region.y1 - region.y0 + 2;
    const int w = bw + 1, h = bh + 1;
    // Places off the grid count as not in the region, so the fill below can pass round a region
    // that touches the picture's edge.
    auto inRegion = [&](int gx, int gy) {
        if (gx < 0 || gy < 0 || gx >= grid.across || gy >= grid.down) return false;
        return grid.records[std::size_t(gy) * grid.across + gx].label == label;
    };
    std::vector<std::uint8_t> outside(std::size_t(w) * h, 0);
    std::vector<int> stack;
    // x1 and y1 lie one past the region, so the frame of this window holds none of its blocks and
    // can be seeded untested. A region at x0 = 5, x1 = 6 gives w = 4, columns 4 to 7.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                outside[std::size_t(y) * w + x] = 1;
                stack.push_back(y * w + x);
            }
    while (!stack.empty()) {
        const int c = stack.back();
        stack.pop_back();
        const int cx = c % w, cy = c / w;
        static const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
        // The fill moves in four directions, so it cannot slip diagonally between two region
        // blocks into a hole. Whatever the region encloses is therefore not reported as a
        // neighbour.
        for (int d = 0; d < 4; ++d) {
            const int nx = cx + dx[d], ny = cy + dy[d];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            std::uint8_t& o = outside[std::size_t(ny) * w + nx];
            if (o || inRegion(ox + nx, oy + ny)) continue;
            o = 1;
            stack.push_back(ny * w + nx);
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int gx = ox + x, gy = oy + y;
            if (gx < 0 || gy < 0 || gx >= grid.across || gy >= grid.down) continue;
            if (!outside[std::size_t(y) * w + x]) continue;
            bool touches = false;
            // Contact counts in all eight directions, so a block that meets the region at a corner
            // is a neighbour too.
            for (int ny = gy - 1; ny <= gy + 1 && !touches; ++ny)
                for (int nx = gx - 1; nx <= gx + 1; ++nx)
                    if (inRegion(nx, ny)) {
                        touches = true;
                        break;
                    }
            if (!touches) continue;
            const int idx = gy * grid.across + gx;
            // Mode 0 lists region labels, other modes block indices. Either way an entry is listed
            // once, in the order met from top to bottom, and one more than capacity is an error.
            const int entry = mode == 0 ? grid.records[idx].label : idx;
            if (std::find(list.begin(), list.end(), entry) != list.end()) continue;
            if (list.size() >= capacity) return TQ_ERR_PARAM;
            list.push_back(entry);
        }
    }
    return TQ_OK;
}

namespace {

void MergeRegion(BlockGrid& grid, std::vector<Region>& regions, int into, int from)
{
    Region& a = regions[into];
    Region& b = regions[from];
    // This happens when a small region fills the whole grid and has no neighbour. It is dropped,
    // and its blocks get the label -1 in the final renumbering.
    if (into == from) {
        a.size = 0;
        return;
    }
    // The box of a region holds all its blocks, so searching b's box is enough. The blocks take
    // over both label and class of the region they join.
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            BlockRecord& rec = grid.records[std::size_t(y) * grid.across + x];
            if (rec.label == from) {
                rec.label = into;
                rec.lumClass = a.lumClass;
            }
        }
    a.size += b.size;
    // Size 0 marks the entry as dead. It stays in the list because labels are indices into it, and
    // removing it would shift them.
    b.size = 0;
    a.x0 = std::min(a.x0, b.x0);
    a.y0 = std::min(a.y0, b.y0);
    a.x1 = std::max(a.x1, b.x1);
    a.y1 = std::max(a.y1, b.y1);
}

} // namespace

TQRESULT MergeBlockRegions(BlockGrid& grid, std::vector<Region>& regions)
{
    regions.clear();
    auto rec = [&](int x, int y) -> BlockRecord& { return grid.records[std::size_t(y) * grid.across + x]; };
    // The first pass makes a region of each horizontal run of one class; the second joins runs
    // that touch vertically. After both, blocks of one class that share an edge have the same
    // label.
    for (int y = 0; y < grid.down; ++y) {
        for (int x = 0; x < grid.across; ++x) {
            if (x > 0 && rec(x - 1, y).lumClass == rec(x, y).lumClass) {
                const int label = rec(x - 1, y).label;
                rec(x, y).label = label;
                regions[label].size += 1;
                regions[label].x1 = x + 1;
            } else {
                rec(x, y).label = int(regions.size());
                regions.push_back({rec(x, y).lumClass, 1, x, y, x + 1, y + 1});
            }
        }
    }
    for (int y = 0; y + 1 < grid.down; ++y)
        for (int x = 0; x < grid.across; ++x) {
            const BlockRecord& up = rec(x, y);
            const BlockRecord& down = rec(x, y + 1);
            if (up.lumClass == down.lumClass && up.label != down.label)
                MergeRegion(grid, regions, up.label, down.label);
        }

    std::vector<int> nb;
    for (int i = 0; i < int(regions.size()); ++i) {
        if (regions[i].size < 1 || regions[i].size > 19) continue;
        // A region of at most 19 blocks touches at most 19 * 8 = 152 others, so 300 entries are
        // enough.
        if (TQRESULT r = CollectNeighbours(grid, regions[i], i, 0, nb, 300)) return r;
        int target = i;
        if (nb.size() == 1) {
            target = nb[0];
        } else if (!nb.empty()) {
            const int cls = regions[i].lumClass;
            // The choice falls back in three steps: the largest neighbour within 3 classes, then
            // the closest in class among those over 10 blocks, then simply the largest. A region
            // of class 5 beside one of class 7 with 40 blocks and one of class 9 with 200 joins
            // class 7, because 9 is 4 away.
            int best = -1;
            for (int n : nb)
                if (std::abs(regions[n].lumClass - cls) <= 3 && (best < 0 || regions[n].size > regions[best].size))
                    best = n;
            if (best < 0)
                for (int n : nb)
                    if (regions[n].size > 10 &&
                        (best < 0 || std::abs(regions[n].lumClass - cls) < std::abs(regions[best].lumClass - cls)))
                        best = n;
            if (best < 0)
                for (int n : nb)
                    if (best < 0 || regions[n].size > regions[best].size) best = n;
            target = best;
        }
        MergeRegion(grid, regions, target, i);
    }

    for (int i = 0; i < int(regions.size());) {
        if (regions[i].lumClass != 1 || regions[i].size <= 0) {
            ++i;
            continue;
        }
        if (TQRESULT r = CollectNeighbours(grid, regions[i], i, 0, nb, regions.size() + 1)) return r;
        int current = i, last = -1;
        // A class 1 region joins its class 0 neighbours one after another. The merged region is
        // carried on into the next neighbour, so all of them end up under the last label.
        for (int n : nb) {
            if (regions[n].lumClass != 0 || regions[n].size <= 0 || n == current) continue;
            MergeRegion(grid, regions, n, current);
            current = n;
            last = n;
        }
        // The scan resumes after the receiving region, which can lie before i. It still ends,
        // because each such jump has retired a region of class 1.
        i = last >= 0 ? last + 1 : i + 1;
    }

    // Closes the gaps left by dead entries: survivors keep their order and labels become indices
    // into the shortened list.
    std::vector<int> renumber(regions.size(), -1);
    std::vector<Region> kept;
    for (int i = 0; i < int(regions.size()); ++i)
        if (regions[i].size > 0) {
            renumber[i] = int(kept.size());
            kept.push_back(regions[i]);
        }
    for (int i = 0; i < grid.Count(); ++i) {
        BlockRecord& r = grid.records[i];
        r.label = renumber[r.label];
    }
    regions.swap(kept);
    return TQ_OK;
}

TQRESULT PrepareHalfImage(const TqImageDesc& image, HalfImage& half)
{
    // Halves are cut down, so a 5 by 5 picture gives 2 by 2 and its last row and column are not
    // read.
    half.width = int(image.width * 0.5);
    half.height = int(image.height * 0.5);
    std::copy(image.reserved1, image.reserved1 + 4, half.reserved1);
    half.reserved2 = image.reserved2;
    const std::size_t n = std::size_t(half.width) * std::size_t(half.height);
    if (!half.hue.Alloc(n) || !half.chroma.Alloc(n) || !half.lum.Alloc(n)) {
        FreeHalfImage(half);
        return TQ_ERR_MEMORY;
    }
    // The half image is pixel (2x, 2y) of the source, read in place.
    const std::size_t row = std::size_t(image.width) * 3;
    // Twice the row length and 6 bytes per pixel skip every second row and column. Nothing is
    // copied, so the source pixels must outlive half.
    half.rgb = {image.pixels, row * 2, 6};
    RgbToPlanes(image.pixels, half.hue.get(), half.lum.get(), half.chroma.get(), half.width, half.height, row * 2, 6);
    return TQ_OK;
}

void FreeHalfImage(HalfImage& half)
{
    // The colour view is left alone, since its pixels belong to the source picture.
    half.hue.Free();
    half.chroma.Free();
    half.lum.Free();
}

TQRESULT BlockStatsStage(EnhanceContext& ctx)
{
    if (TQRESULT r = InitBlockGrid(ctx.grid, ctx.width, ctx.height)) return r;
    // Reads the context's brightness and hue planes, so both must be filled before this stage
    // runs.
    ComputeBlockStats(ctx.lum.get(), ctx.hue.get(), RgbView{ctx.pixels, ctx.rowSize, 3}, ctx.width, ctx.height,
                      ctx.grid, true);
    // The region list is dropped on return; what later steps can use are the labels and classes
    // left in the grid's records.
    std::vector<Region> regions;
    return MergeBlockRegions(ctx.grid, regions);
}

} // namespace pixtune
