// The freehand tool's fit of a stroke: 2,500 points along the outer outline
// of DejaVu Sans' "&" (flattened by FreeType's outline walker, resampled by
// arc length, with seeded jitter of up to one unit), fitted as the tool fits
// them at release: SmoothIt at the tool's default precision and the curve
// record built from the fitted line. The peer fits the same points with
// lib2geom's bezier_fit_cubic_r at the largest deviation that the tool's fit
// reached (measured once, before the timing). Both report their segment
// counts; the goal is a time no worse than the peer's with at most 1.5 times
// its segments.
#include <benchmark/benchmark.h>

#include "kmf/geometry/bezier_edit.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/interfaces/mapper.h"
#include "ktools/freehand_tool.h"

#include <2geom/bezier-utils.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Both fits, the peer's output buffer and the size checks use this count. Stroke() returns either
// exactly this many points or none, so a size check is enough to detect a failed font load.
constexpr int kStrokePoints = 2500;

// Document units are view pixels here: the fit runs on the stroke as given.
class SameMapper final : public IMorMapper {
public:
    // No other interface can be reached from this object. The out pointer is cleared before the
    // failure is returned, as COM requires.
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the mapper lives on the benchmark's stack: a Release never
    // destroys it, and it has to outlive every call that is given its address.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Apart from MapPoints and GetOrigin, the mapping methods answer E_NOTIMPL and leave their
    // outputs untouched. A caller that starts to need one of them gets a failure code, not
    // invented coordinates.
    STDMETHODIMP Clone(IMorMapper**, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP MapPoints(const POINT* src, POINT* dst, int count, const tagTRANSFORMMATRIX2D*,
                           const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        // Both matrices and the flags are ignored, so a point such as (120, 340) comes back as
        // (120, 340). The destination needs room for count points.
        std::copy(src, src + count, dst);
        return S_OK;
    }
    STDMETHODIMP MapPointsF(const POINT*, tagFPOINT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                            DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapRects(const RECT*, RECT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                          DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapRectsF(const RECT*, tagFRECT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                           DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapMegaline(const tagMEGAPPLINE*, tagMEGAPPLINE**, const tagTRANSFORMMATRIX2D*,
                             const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapMegalineInPlace(tagMEGAPPLINE*, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                                    DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapOutline(const tagMEGAPPLINE*, tagFMEGAPPLINE**, const tagTRANSFORMMATRIX2D*,
                            const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapOutlineInPlace(tagFMEGAPPLINE*, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                                   DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP FreeMegaline(tagMEGAPPLINE*) override { return E_NOTIMPL; }
    STDMETHODIMP FreeOutline(tagFMEGAPPLINE*) override { return E_NOTIMPL; }
    STDMETHODIMP MapLengths(const LONG*, LONG*, int, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP MapLengthsF(const LONG*, float*, int, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SnapToStep(const POINT*, POINT*, POINT*, BOOL, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetOrigin(POINT* out) override
    {
        *out = POINT{0, 0};
        return S_OK;
    }
    STDMETHODIMP ApplyMatrix(const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, const POINT*, const POINT*,
                             float) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SaveRestoreState(BOOL) override { return E_NOTIMPL; }
};

struct Pt {
    double x, y;
};

// FreeType's walker over the first contour, curves flattened finely.
struct Walk {
    // Every contour is kept, each in its own list, because the longest one is only known after the
    // whole outline has been walked.
    std::vector<std::vector<Pt>> contours;
    // The pen position: ConicTo and CubicTo receive no start point from FreeType and take it from
    // here, so each point has to go through To().
    Pt at{};
    void To(Pt p)
    {
        // A contour must already be open here. FreeType calls MoveTo first for each contour, and
        // that adds the list this line appends to.
        contours.back().push_back(p);
        at = p;
    }
};

int MoveTo(const FT_Vector* to, void* user)
{
    auto* w = static_cast<Walk*>(user);
    w->contours.emplace_back();
    // FreeType gives 26.6 fixed point with y upwards. Dividing by 64 yields pixels, so 96 becomes
    // 1.5, and the minus sign turns y downwards.
    w->To(Pt{to->x / 64.0, -to->y / 64.0});
    // A nonzero return would make FT_Outline_Decompose stop early, so all four callbacks return 0.
    return 0;
}
int LineTo(const FT_Vector* to, void* user)
{
    static_cast<Walk*>(user)->To(Pt{to->x / 64.0, -to->y / 64.0});
    return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user)
{
    auto* w = static_cast<Walk*>(user);
    const Pt a = w->at, b{c->x / 64.0, -c->y / 64.0}, e{to->x / 64.0, -to->y / 64.0};
    // The count starts at 1 because the start point is already stored. At i = 32, t is 1 and u is
    // 0, so the last point is exactly e and the next segment joins without a gap.
    for (int i = 1; i <= 32; ++i) {
        const double t = i / 32.0, u = 1 - t;
        w->To(Pt{u * u * a.x + 2 * u * t * b.x + t * t * e.x, u * u * a.y + 2 * u * t * b.y + t * t * e.y});
    }
    return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* w = static_cast<Walk*>(user);
    // The start is copied out of w->at before the loop, since each To() call below overwrites it.
    const Pt a = w->at, b{c1->x / 64.0, -c1->y / 64.0}, c{c2->x / 64.0, -c2->y / 64.0}, e{to->x / 64.0, -to->y / 64.0};
    for (int i = 1; i <= 32; ++i) {
        const double t = i / 32.0, u = 1 - t;
        w->To(Pt{u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * e.x,
                 u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * e.y});
    }
    return 0;
}

// The stroke: the glyph's longest contour at 1,200 pixels per em, 2,500
// points by arc length, each moved by a seeded -1, 0 or +1 per axis.
std::vector<POINT> Stroke()
{
    std::vector<POINT> out;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library)) return out;
    // The calls run in order and stop at the first nonzero error code, so a face that failed to
    // open is never sized or loaded from. Hinting is off to keep the outline's own shape, and
    // bitmaps are off so that the glyph slot holds an outline.
    if (FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) ||
        FT_Set_Pixel_Sizes(face, 0, 1200) || FT_Load_Char(face, '&', FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
        FT_Done_FreeType(library);
        return out;
    }
    Walk walk;
    FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    // The walk copies the coordinates, so the face and the library can be released straight
    // afterwards. The face goes first because the library owns it.
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (walk.contours.empty()) return out;
    const auto& contour =
        *std::max_element(walk.contours.begin(), walk.contours.end(),
                          [](const std::vector<Pt>& a, const std::vector<Pt>& b) { return a.size() < b.size(); });
    // along[i] is the length of the path from the contour's start to point i. With the leading 0
    // it has as many entries as the contour, and its last entry is the total length.
    std::vector<double> along{0};
    for (size_t i = 1; i < contour.size(); ++i)
        along.push_back(along.back() + std::hypot(contour[i].x - contour[i - 1].x, contour[i].y - contour[i - 1].y));
    // A fixed seed gives the same jitter in every run, so times and segment counts can be compared
    // between runs.
    std::uint64_t seed = 55;
    const auto jitter = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods. The remainder 0, 1 or 2 becomes -1, 0 or +1.
        return static_cast<LONG>((seed >> 33) % 3) - 1;
    };
    // k is the end of the span that holds s. As s only grows, k never moves back and one pass over
    // the contour serves all the points.
    size_t k = 1;
    for (int i = 0; i < kStrokePoints; ++i) {
        // Dividing by one less than the count puts the first point at length 0 and the last at the
        // full length.
        const double s = along.back() * i / (kStrokePoints - 1);
        while (k + 1 < along.size() && along[k] < s) ++k;
        const double span = along[k] - along[k - 1];
        // The fraction of the way through the span: s = 12 between lengths 10 and 14 gives 0.5.
        // Repeated points make a span of zero length, which must not be divided by.
        const double f = span > 0 ? (s - along[k - 1]) / span : 0;
        const double x = contour[k - 1].x + f * (contour[k].x - contour[k - 1].x) + 100;
        // After the flip, y is negative above the baseline; the offset makes heights of less than
        // 1400 positive.
        const double y = contour[k - 1].y + f * (contour[k].y - contour[k - 1].y) + 1400;
        // Rounding comes before the jitter, so the noise is a whole unit. The braces evaluate left
        // to right, so x draws its jitter before y; swapping them would change the stroke.
        out.push_back(
            POINT{static_cast<LONG>(std::lround(x)) + jitter(), static_cast<LONG>(std::lround(y)) + jitter()});
    }
    return out;
}

// The fitted segments of a line of points and types (1 a line, 2 a curve).
int Segments(const tagMEGAPLINE& line)
{
    int n = 0;
    // A type is counted at the point where its segment starts, which is also where Deviation reads
    // it.
    for (int i = 0; i < line.nPoints; ++i) n += line.lpTypes[i] == 1 || line.lpTypes[i] == 2;
    return n;
}

Pt Cubic(const Pt* c, double t)
{
    // The Bernstein form over four consecutive points: at t = 0.5 the weights are 1/8, 3/8, 3/8
    // and 1/8.
    const double u = 1 - t;
    return Pt{u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x,
              u * u * u * c[0].y + 3 * u * u * t * c[1].y + 3 * u * t * t * c[2].y + t * t * t * c[3].y};
}

// The largest distance from a stroke point to the fitted line, over a fine
// sampling of each segment.
double Deviation(const std::vector<POINT>& stroke, const tagMEGAPLINE& line)
{
    // Distances are taken to samples and not to the true curve, so the result can be slightly too
    // large but not too small. A line of fewer than two points yields no samples, and the result
    // is then 1e300.
    std::vector<Pt> samples;
    for (int i = 0; i + 1 < line.nPoints;) {
        if (line.lpTypes[i] == 2 && i + 3 < line.nPoints) {
            Pt c[4];
            for (int k = 0; k < 4; ++k) c[k] = Pt{double(line.lpPoints[i + k].x), double(line.lpPoints[i + k].y)};
            for (int s = 0; s <= 200; ++s) samples.push_back(Cubic(c, s / 200.0));
            // A curve's end point is also the next segment's start, so the step is 3 and not 4.
            // Seven points holding two curves are read at 0 and 3, and the loop ends at 6.
            i += 3;
        } else {
            const POINT a = line.lpPoints[i], b = line.lpPoints[i + 1];
            for (int s = 0; s <= 200; ++s)
                samples.push_back(Pt{a.x + (b.x - a.x) * s / 200.0, a.y + (b.y - a.y) * s / 200.0});
            i += 1;
        }
    }
    double worst = 0;
    for (POINT p : stroke) {
        double best = 1e300;
        for (const Pt& s : samples) best = std::min(best, std::hypot(s.x - p.x, s.y - p.y));
        worst = std::max(worst, best);
    }
    return worst;
}

const std::vector<POINT>& TheStroke()
{
    // Built on the first call and then shared, so all the benchmarks fit identical points. An
    // empty result is kept too, and each benchmark then skips itself.
    static const std::vector<POINT> stroke = Stroke();
    return stroke;
}

void BM_FreehandFit(benchmark::State& state)
{
    const std::vector<POINT>& stroke = TheStroke();
    if (stroke.size() != kStrokePoints) {
        state.SkipWithError("the glyph could not be read");
        return;
    }
    SameMapper mapper;
    int segments = 0;
    for (auto _ : state) {
        // Each pass starts from an empty line, and both results are released within it: the record
        // with free, the fitted line with its own Delete.
        tagMEGAPLINE fitted{};
        SmoothIt(stroke.data(), kStrokePoints, FREEHAND_DEFAULT_PRECISION, &fitted);
        void* record = ktools::FreehandCurveRecord(fitted, &mapper);
        benchmark::DoNotOptimize(record);
        segments = Segments(fitted);
        std::free(record);
        Delete(fitted);
    }
    state.counters["segments"] = segments;
}
BENCHMARK(BM_FreehandFit)->Unit(benchmark::kMicrosecond);

void BM_FreehandFit_PeerLib2geom(benchmark::State& state)
{
    const std::vector<POINT>& stroke = TheStroke();
    if (stroke.size() != kStrokePoints) {
        state.SkipWithError("the glyph could not be read");
        return;
    }
    tagMEGAPLINE fitted{};
    SmoothIt(stroke.data(), kStrokePoints, FREEHAND_DEFAULT_PRECISION, &fitted);
    const double deviation = Deviation(stroke, fitted);
    Delete(fitted);
    std::vector<Geom::Point> data;
    for (POINT p : stroke) data.emplace_back(p.x, p.y);
    // A cubic takes four points and the call below allows up to kStrokePoints segments, so this is
    // the largest output it can write.
    std::vector<Geom::Point> bezier(4 * kStrokePoints);
    int segments = 0;
    for (auto _ : state) {
        // The tolerance is a squared distance: a deviation of 3 is passed as 9.
        segments =
            Geom::bezier_fit_cubic_r(bezier.data(), data.data(), kStrokePoints, deviation * deviation, kStrokePoints);
        benchmark::DoNotOptimize(bezier.data());
    }
    state.counters["segments"] = segments;
    state.counters["deviation"] = deviation;
    state.counters["goal"] = 1.0;
}
BENCHMARK(BM_FreehandFit_PeerLib2geom)->Unit(benchmark::kMicrosecond);

// The segment counts of both fits side by side, as a ratio row (goal 1.5).
void BM_FreehandFitSegments(benchmark::State& state)
{
    const std::vector<POINT>& stroke = TheStroke();
    if (stroke.size() != kStrokePoints) {
        state.SkipWithError("the glyph could not be read");
        return;
    }
    tagMEGAPLINE fitted{};
    SmoothIt(stroke.data(), kStrokePoints, FREEHAND_DEFAULT_PRECISION, &fitted);
    const int segments = Segments(fitted);
    const double deviation = Deviation(stroke, fitted);
    Delete(fitted);
    std::vector<Geom::Point> data;
    for (POINT p : stroke) data.emplace_back(p.x, p.y);
    std::vector<Geom::Point> bezier(4 * kStrokePoints);
    const int peer =
        Geom::bezier_fit_cubic_r(bezier.data(), data.data(), kStrokePoints, deviation * deviation, kStrokePoints);
    // The fits are already done; the loop only satisfies the framework, and this row's time means
    // nothing. Its counters are the result.
    for (auto _ : state) benchmark::DoNotOptimize(segments);
    state.counters["segments"] = segments;
    state.counters["peer_segments"] = peer;
    // For example, 30 segments against the peer's 25 give 1.2. The test also covers the negative
    // value the peer returns when it fails.
    state.counters["ratio"] = peer > 0 ? double(segments) / peer : 0;
    state.counters["goal"] = 1.5;
}
// One iteration is fixed so that the framework doesn't call the function again, with both fits and
// the slow deviation search, while looking for a suitable count.
BENCHMARK(BM_FreehandFitSegments)->Iterations(1);

} // namespace
