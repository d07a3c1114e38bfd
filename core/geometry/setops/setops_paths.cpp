// The operands as straight steps on the hundredths grid, and the way back:
// contours of the arrangement become lines again, with the curves cut out of
// the input segments, untouched lines copied, and the points returned to
// whole units by the result builder.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "setops_internal.h"

namespace kmf::setops {

// ---------------------------------------------------------------------------
// Scratch memory

namespace {

constexpr std::size_t kScratchMin = std::size_t(64) << 10; // smaller blocks are kept a few to a size
constexpr size_t kSmallKept = 32;                          // blocks kept of each size under kScratchMin
constexpr std::size_t kHuge = std::size_t(2) << 20;        // 2 MB
// Size classes, four to a doubling, so that a block wastes at most a fifth
// of itself: class 4k + q holds (4 + q) << (k - 2) bytes, 32 bytes the least.
constexpr int kSmallClass = 4 * 5;
constexpr int kScratchClasses = 4 * 48;

// The blocks a thread has given back, by size class: a list linked through
// the blocks themselves, and its length.
struct ScratchCache {
    struct List {
        void* head = nullptr;
        std::size_t count = 0;
    } free[kScratchClasses];
    std::size_t kept = 0;
    ~ScratchCache()
    {
        for (List& list : free)
            while (list.head) std::free(Pop(list));
    }
    static void* Pop(List& list)
    {
        void* p = list.head;
        list.head = *static_cast<void**>(p);
        --list.count;
        return p;
    }
    static void Push(List& list, void* p)
    {
        *static_cast<void**>(p) = list.head;
        list.head = p;
        ++list.count;
    }
};

ScratchCache& Cache()
{
    static thread_local ScratchCache cache;
    return cache;
}

int ClassOf(std::size_t bytes)
{
    if (bytes <= 32) return kSmallClass;
    const int k = static_cast<int>(std::bit_width(bytes - 1)) - 1; // 2^k < bytes <= 2^(k + 1)
    const std::size_t q = (bytes + (std::size_t(1) << (k - 2)) - 1) >> (k - 2);
    return std::min(kScratchClasses - 1, q == 8 ? 4 * (k + 1) : 4 * k + static_cast<int>(q - 4));
}

std::size_t ClassSize(int c)
{
    return static_cast<std::size_t>(4 + (c & 3)) << ((c >> 2) - 2);
}

} // namespace

void* ScratchAllocate(std::size_t bytes)
{
    if (bytes > ClassSize(kScratchClasses - 1)) throw std::bad_alloc();
    const int c = ClassOf(bytes);
    ScratchCache& cache = Cache();
    // A kept block of up to twice the size serves too (it returns as one of
    // this size), rather than more memory from the heap beside it.
    for (int d = c; d <= std::min(c + 4, kScratchClasses - 1); ++d)
        if (cache.free[d].head) {
            cache.kept -= ClassSize(d);
            return ScratchCache::Pop(cache.free[d]);
        }
    const std::size_t size = ClassSize(c);
    // A large block the kept ones cannot serve: the operation is not one of
    // the sizes kept (or an array has grown past its earlier blocks), so the
    // large kept blocks would only add to its peak; they go back to the heap.
    if (size >= kScratchMin)
        for (int d = ClassOf(kScratchMin); d < kScratchClasses; ++d)
            while (cache.free[d].head) {
                cache.kept -= ClassSize(d);
                std::free(ScratchCache::Pop(cache.free[d]));
            }
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Large blocks in huge pages where they cover them: one fault maps 2 MB
    // instead of 4 KB. (Aligning the block to them would reserve 2 MB more.)
    if (size >= kHuge) {
        const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p), lo = (a + kHuge - 1) & ~(kHuge - 1);
        const std::uintptr_t hi = (a + size) & ~(kHuge - 1);
        if (lo < hi) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_HUGEPAGE);
    }
#endif
    return p;
}

void ScratchFree(void* p, std::size_t bytes)
{
    if (!p) return;
    const int c = ClassOf(bytes);
    ScratchCache& cache = Cache();
    const std::size_t size = ClassSize(c);
    if (cache.kept + size > kScratchKeep || (size < kScratchMin && cache.free[c].count >= kSmallKept)) {
        std::free(p);
        return;
    }
    ScratchCache::Push(cache.free[c], p);
    cache.kept += size;
}

namespace {

constexpr LONG kNearVertex = 25;           // units
constexpr double kChordTolerance = 2500.0; // hundredths: the chord error aimed at on large curves
constexpr int kMinCurveSteps = 32, kMaxCurveSteps = 4096;

Pt ToHundredths(const POINT& p)
{
    return Pt{static_cast<i64>(p.x) * 100, static_cast<i64>(p.y) * 100};
}

tagFCPOINT Eval(const tagFCPOINT* c, double t)
{
    const long double s = 1.0L - t, tt = t;
    const long double w0 = s * s * s, w1 = 3 * tt * s * s, w2 = 3 * tt * tt * s, w3 = tt * tt * tt;
    return tagFCPOINT{static_cast<double>(w0 * c[0].x + w1 * c[1].x + w2 * c[2].x + w3 * c[3].x),
                      static_cast<double>(w0 * c[0].y + w1 * c[1].y + w2 * c[2].y + w3 * c[3].y)};
}

i64 RoundCoord(double v)
{
    return static_cast<i64>(std::llround(v));
}

// A cubic is always flattened from the same end (the lesser in x, then y),
// so that the same curve given in either direction yields the same points
// and the two copies share their pieces exactly.
bool Reversed(const tagFCPOINT* c)
{
    auto less = [](const tagFCPOINT& a, const tagFCPOINT& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    if (less(c[3], c[0])) return true;
    if (less(c[0], c[3])) return false;
    return less(c[2], c[1]);
}

int CurveSteps(const tagFCPOINT* c)
{
    // The chord error of uniform steps h is at most 3/4 h^2 of the larger
    // second difference of the control points.
    const double m = std::max(std::hypot(c[0].x - 2 * c[1].x + c[2].x, c[0].y - 2 * c[1].y + c[2].y),
                              std::hypot(c[1].x - 2 * c[2].x + c[3].x, c[1].y - 2 * c[2].y + c[3].y));
    const double n = std::ceil(std::sqrt(0.75 * m / kChordTolerance));
    if (!(n > kMinCurveSteps)) return kMinCurveSteps;
    return n >= kMaxCurveSteps ? kMaxCurveSteps : static_cast<int>(n);
}

// The piece of cubic c between t1 < t2 (de Casteljau).
void CubicPiece(const tagFCPOINT* c, double t1, double t2, tagFCPOINT* out)
{
    auto lerp = [](const tagFCPOINT& a, const tagFCPOINT& b, double t) {
        return tagFCPOINT{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    };
    tagFCPOINT r[4] = {c[0], c[1], c[2], c[3]};
    if (t1 > 0) { // keep the part after t1
        const tagFCPOINT a = lerp(r[0], r[1], t1), b = lerp(r[1], r[2], t1), d = lerp(r[2], r[3], t1);
        const tagFCPOINT e = lerp(a, b, t1), f = lerp(b, d, t1);
        const tagFCPOINT m = lerp(e, f, t1);
        r[0] = m;
        r[1] = f;
        r[2] = d;
        t2 = (t2 - t1) / (1 - t1);
    }
    if (t2 < 1) { // keep the part before t2
        const tagFCPOINT a = lerp(r[0], r[1], t2), b = lerp(r[1], r[2], t2), d = lerp(r[2], r[3], t2);
        const tagFCPOINT e = lerp(a, b, t2), f = lerp(b, d, t2);
        const tagFCPOINT m = lerp(e, f, t2);
        r[1] = a;
        r[2] = e;
        r[3] = m;
    }
    for (int k = 0; k < 4; ++k) out[k] = r[k];
}

// The points of cubic c at the parameters of its uniform steps and at the
// extra parameters, from the canonical end; consecutive repetitions go.
void FlattenCubic(const tagFCPOINT* c, const double* extra, int nExtra, Vec<Pt>& pts, Vec<double>& ts)
{
    const bool rev = Reversed(c);
    const tagFCPOINT q[4] = {c[rev ? 3 : 0], c[rev ? 2 : 1], c[rev ? 1 : 2], c[rev ? 0 : 3]};
    const int count = CurveSteps(q);
    Vec<double> at;
    at.reserve(static_cast<size_t>(count + 1 + nExtra));
    for (int k = 0; k <= count; ++k) at.push_back(static_cast<double>(k) / count);
    for (int k = 0; k < nExtra; ++k) at.push_back(rev ? 1.0 - extra[k] : extra[k]);
    if (nExtra > 0) std::sort(at.begin(), at.end());
    for (size_t k = 0; k < at.size(); ++k) {
        const double t = std::clamp(at[k], 0.0, 1.0);
        Pt r;
        if (t <= 0 || t >= 1) {
            const tagFCPOINT& e = t <= 0 ? q[0] : q[3];
            r = Pt{static_cast<i64>(e.x), static_cast<i64>(e.y)};
        } else {
            const tagFCPOINT e = Eval(q, t);
            r = Pt{RoundCoord(e.x), RoundCoord(e.y)};
        }
        if (!pts.empty() && pts.back() == r) {
            if (t >= 1) ts.back() = t; // the end keeps its exact parameter
            continue;
        }
        pts.push_back(r);
        ts.push_back(t);
    }
    if (rev) {
        std::reverse(pts.begin(), pts.end());
        std::reverse(ts.begin(), ts.end());
        for (double& t : ts) t = 1.0 - t;
    }
}

// Parameter of the point of cubic c nearest to p: the best of a coarse scan,
// refined by Newton steps.
double NearestParam(const tagFCPOINT* c, const tagFCPOINT& p)
{
    double best = 0, bestD = 1e300;
    for (int k = 0; k <= 64; ++k) {
        const tagFCPOINT q = Eval(c, k / 64.0);
        const double d = (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
        if (d < bestD) bestD = d, best = k / 64.0;
    }
    double t = best;
    for (int it = 0; it < 8; ++it) {
        const double s = 1 - t;
        const tagFCPOINT b = Eval(c, t);
        const double d1x = 3 * (s * s * (c[1].x - c[0].x) + 2 * s * t * (c[2].x - c[1].x) + t * t * (c[3].x - c[2].x));
        const double d1y = 3 * (s * s * (c[1].y - c[0].y) + 2 * s * t * (c[2].y - c[1].y) + t * t * (c[3].y - c[2].y));
        const double d2x = 6 * (s * (c[2].x - 2 * c[1].x + c[0].x) + t * (c[3].x - 2 * c[2].x + c[1].x));
        const double d2y = 6 * (s * (c[2].y - 2 * c[1].y + c[0].y) + t * (c[3].y - 2 * c[2].y + c[1].y));
        const double f = (b.x - p.x) * d1x + (b.y - p.y) * d1y;
        const double fp = d1x * d1x + d1y * d1y + (b.x - p.x) * d2x + (b.y - p.y) * d2y;
        if (!(fp > 0)) break;
        t = std::clamp(t - f / fp, 0.0, 1.0);
    }
    return t;
}

// Whether p can lie on cubic c within tol: inside its box and between the
// lines parallel to its chord through its control points.
bool MayLieOn(const tagFCPOINT* c, const tagFCPOINT& p, double tol)
{
    double x0 = c[0].x, x1 = x0, y0 = c[0].y, y1 = y0;
    for (int k = 1; k < 4; ++k) {
        x0 = std::min(x0, c[k].x), x1 = std::max(x1, c[k].x);
        y0 = std::min(y0, c[k].y), y1 = std::max(y1, c[k].y);
    }
    if (p.x < x0 - tol || p.x > x1 + tol || p.y < y0 - tol || p.y > y1 + tol) return false;
    const double dx = c[3].x - c[0].x, dy = c[3].y - c[0].y, len = std::hypot(dx, dy);
    if (len == 0) return true;
    auto side = [&](const tagFCPOINT& q) { return ((q.x - c[0].x) * -dy + (q.y - c[0].y) * dx) / len; };
    const double a = side(c[1]), b = side(c[2]), v = side(p);
    return v >= std::min({0.0, a, b}) - tol && v <= std::max({0.0, a, b}) + tol;
}

// The stretch along which cubics a and b run within tol of each other, as
// parameter ranges [a1, a2] on a and [b1, b2] on b (b1 > b2 when b runs the
// other way): bounded by ends of either curve that lie on the other, and
// only when the two pieces match control point by control point. Unlike the
// overlap test of the line pairs, an end shared by both curves counts, so a
// piece cut out of a curve at its own end is found too.
bool CommonStretch(const tagFCPOINT* a, const tagFCPOINT* b, double tol, double& a1, double& a2, double& b1, double& b2)
{
    auto near = [tol](const tagFCPOINT& p, const tagFCPOINT& q) {
        return std::fabs(p.x - q.x) <= tol && std::fabs(p.y - q.y) <= tol;
    };
    double ta[4], tb[4];
    int n = 0;
    auto add = [&](double u, double v) {
        for (int k = 0; k < n; ++k)
            if (std::fabs(ta[k] - u) < 1e-6) return;
        ta[n] = u;
        tb[n] = v;
        ++n;
    };
    for (int end = 0; end < 2; ++end) {
        const tagFCPOINT& p = a[end ? 3 : 0];
        const double v = NearestParam(b, p);
        if (near(Eval(b, v), p)) add(end ? 1.0 : 0.0, v);
    }
    for (int end = 0; end < 2; ++end) {
        const tagFCPOINT& p = b[end ? 3 : 0];
        const double u = NearestParam(a, p);
        if (near(Eval(a, u), p)) add(u, end ? 1.0 : 0.0);
    }
    if (n < 2) return false;
    int lo = 0, hi = 0;
    for (int k = 1; k < n; ++k) {
        if (ta[k] < ta[lo]) lo = k;
        if (ta[k] > ta[hi]) hi = k;
    }
    a1 = ta[lo], a2 = ta[hi], b1 = tb[lo], b2 = tb[hi];
    if (a2 - a1 < 1e-4 || std::fabs(b2 - b1) < 1e-4) return false;
    tagFCPOINT pa[4], pb[4];
    CubicPiece(a, a1, a2, pa);
    CubicPiece(b, std::min(b1, b2), std::max(b1, b2), pb);
    if (b1 > b2) std::swap(pb[0], pb[3]), std::swap(pb[1], pb[2]);
    for (int k = 0; k < 4; ++k)
        if (!near(pa[k], pb[k])) return false;
    return true;
}

bool SameCurve(const tagFCPOINT* a, const tagFCPOINT* b)
{
    auto eq = [](const tagFCPOINT& p, const tagFCPOINT& q) { return p.x == q.x && p.y == q.y; };
    return (eq(a[0], b[0]) && eq(a[1], b[1]) && eq(a[2], b[2]) && eq(a[3], b[3])) ||
           (eq(a[0], b[3]) && eq(a[1], b[2]) && eq(a[2], b[1]) && eq(a[3], b[0]));
}

} // namespace

// ---------------------------------------------------------------------------
// Flattening

void Source::AddOperand(const tagMEGAPPLINE* m, int operand)
{
    if (firstLine.capacity() < static_cast<size_t>(operand) + 2)
        firstLine.reserve(std::max<size_t>(3, 2 * static_cast<size_t>(operand) + 2));
    while (firstLine.size() <= static_cast<size_t>(operand) + 1) firstLine.push_back(static_cast<INT>(lines.size()));
    if (m && m->lpLines) {
        if (lines.capacity() < lines.size() + static_cast<size_t>(m->nLines))
            lines.reserve(std::max(2 * lines.capacity(), lines.size() + static_cast<size_t>(m->nLines)));
        size_t points = 0;
        for (int i = 0; i < m->nLines; ++i)
            points += m->lpLines[i].nPoints > 0 ? static_cast<size_t>(m->lpLines[i].nPoints) : 0;
        if (steps.capacity() < steps.size() + points + static_cast<size_t>(m->nLines))
            steps.reserve(std::max(2 * steps.capacity(), steps.size() + points + static_cast<size_t>(m->nLines)));
        for (int i = 0; i < m->nLines; ++i) AddLine(&m->lpLines[i], operand);
    }
    firstLine[static_cast<size_t>(operand) + 1] = static_cast<INT>(lines.size());
}

void Source::AddLine(const tagMEGAPLINE* line, int operand)
{
    if (!line || !line->lpPoints || line->nPoints < 2) return;
    const int n = line->nPoints;
    const POINT* p = line->lpPoints;
    const INT* types = line->lpTypes;
    SourceLine sl{line, operand, line->bClosed ? 1 : 0, static_cast<INT>(steps.size()), 0, 0, 0, -1, -1};
    const INT lineIndex = static_cast<INT>(lines.size());
    auto straight = [&](const POINT& a, const POINT& b) {
        const Pt pa = ToHundredths(a), pb = ToHundredths(b);
        if (pa == pb) return;
        steps.push_back(Step{pa, pb, 0.0, 1.0, -1, lineIndex});
    };
    Vec<Pt> pts;
    Vec<double> ts;
    for (int j = 0; j < n - 1;) {
        const INT type = types ? types[j] : MPT_LINE;
        if (type == MPT_BEZIER && j + 3 < n) {
            Segment s{};
            for (int k = 0; k < 4; ++k) {
                const Pt q = ToHundredths(p[j + k]);
                s.c[k] = tagFCPOINT{double(q.x), double(q.y)};
            }
            pts.clear();
            ts.clear();
            FlattenCubic(s.c, nullptr, 0, pts, ts);
            if (pts.size() >= 2) {
                s.firstStep = static_cast<INT>(steps.size());
                s.steps = static_cast<INT>(pts.size() - 1);
                segs.push_back(s);
                const INT si = static_cast<INT>(segs.size() - 1);
                for (size_t k = 0; k + 1 < pts.size(); ++k)
                    steps.push_back(Step{pts[k], pts[k + 1], ts[k], ts[k + 1], si, lineIndex});
            }
            j += 3;
        } else {
            straight(p[j], p[j + 1]);
            j += 1;
        }
    }
    if (sl.closed && (p[n - 1].x != p[0].x || p[n - 1].y != p[0].y)) straight(p[n - 1], p[0]);
    sl.steps = static_cast<INT>(steps.size()) - sl.firstStep;
    SetBox(sl);
    lines.push_back(sl);
}

void Source::SetBox(SourceLine& l) const
{
    l.minX = l.minY = 0;
    l.maxX = l.maxY = -1;
    if (l.steps <= 0) return;
    l.minX = l.maxX = steps[static_cast<size_t>(l.firstStep)].a.x;
    l.minY = l.maxY = steps[static_cast<size_t>(l.firstStep)].a.y;
    for (INT k = l.firstStep; k < l.firstStep + l.steps; ++k) {
        const Step& s = steps[static_cast<size_t>(k)];
        for (const Pt& q : {s.a, s.b}) {
            l.minX = std::min(l.minX, q.x);
            l.maxX = std::max(l.maxX, q.x);
            l.minY = std::min(l.minY, q.y);
            l.maxY = std::max(l.maxY, q.y);
        }
    }
}

void Source::ShareCurves()
{
    constexpr double tol = 2500.0; // hundredths, as the line pairs compared curves
    struct Box {
        double x0, y0, x1, y1;
        INT seg;
    };
    Vec<Box> boxes;
    for (size_t i = 0; i < segs.size(); ++i) {
        const Segment& g = segs[i];
        Box b{g.c[0].x, g.c[0].y, g.c[0].x, g.c[0].y, static_cast<INT>(i)};
        for (int k = 1; k < 4; ++k) {
            b.x0 = std::min(b.x0, g.c[k].x), b.x1 = std::max(b.x1, g.c[k].x);
            b.y0 = std::min(b.y0, g.c[k].y), b.y1 = std::max(b.y1, g.c[k].y);
        }
        boxes.push_back(b);
    }
    if (boxes.size() < 2) return;
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
    // Pairs (master, follower) whose boxes meet, the lower segment the master.
    Vec<std::pair<INT, INT>> pairs;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size() && boxes[j].x0 <= boxes[i].x1 + tol; ++j) {
            if (boxes[j].y0 > boxes[i].y1 + tol || boxes[j].y1 < boxes[i].y0 - tol) continue;
            const INT a = std::min(boxes[i].seg, boxes[j].seg), b = std::max(boxes[i].seg, boxes[j].seg);
            const tagFCPOINT* ca = segs[static_cast<size_t>(a)].c;
            const tagFCPOINT* cb = segs[static_cast<size_t>(b)].c;
            if (SameCurve(ca, cb)) continue; // flattened alike already
            const int ends = MayLieOn(cb, ca[0], tol) + MayLieOn(cb, ca[3], tol) + MayLieOn(ca, cb[0], tol) +
                             MayLieOn(ca, cb[3], tol);
            if (ends >= 2) pairs.emplace_back(b, a);
        }
    if (pairs.empty()) return;
    std::sort(pairs.begin(), pairs.end());
    struct Share {
        INT master = -1;
        double mA = 0, mB = 0, fA = 0, fB = 0; // follower [fA, fB] runs along master mA -> mB
    };
    Vec<Share> share(segs.size());
    Vec<Vec<double>> extra(segs.size());
    for (const auto& [f, m] : pairs) {
        if (share[static_cast<size_t>(f)].master >= 0 || share[static_cast<size_t>(m)].master >= 0) continue;
        const tagFCPOINT* cm = segs[static_cast<size_t>(m)].c;
        const tagFCPOINT* cf = segs[static_cast<size_t>(f)].c;
        double tm1, tm2, tf1, tf2;
        if (!CommonStretch(cm, cf, tol, tm1, tm2, tf1, tf2)) continue;
        if (tf1 > tf2) std::swap(tf1, tf2), std::swap(tm1, tm2);
        share[static_cast<size_t>(f)] = Share{m, tm1, tm2, tf1, tf2};
        extra[static_cast<size_t>(m)].push_back(tm1);
        extra[static_cast<size_t>(m)].push_back(tm2);
    }
    // New steps of every segment involved, masters first (lower index).
    struct Flat {
        Vec<Pt> pts;
        Vec<double> ts;
    };
    Vec<Flat> flat(segs.size());
    Vec<char> changed(segs.size(), 0);
    for (size_t i = 0; i < segs.size(); ++i) {
        const Share& sh = share[i];
        if (sh.master < 0 && extra[i].empty()) continue;
        changed[i] = 1;
        Flat& out = flat[i];
        if (sh.master < 0) {
            FlattenCubic(segs[i].c, extra[i].data(), static_cast<int>(extra[i].size()), out.pts, out.ts);
            continue;
        }
        // The follower: its own points outside the stretch, the master's in it.
        Vec<Pt> own;
        Vec<double> ot;
        FlattenCubic(segs[i].c, nullptr, 0, own, ot);
        const Flat& mf = flat[static_cast<size_t>(sh.master)];
        const double lo = std::min(sh.mA, sh.mB), hi = std::max(sh.mA, sh.mB);
        Vec<size_t> in;
        for (size_t k = 0; k < mf.ts.size(); ++k)
            if (mf.ts[k] >= lo - 1e-12 && mf.ts[k] <= hi + 1e-12) in.push_back(k);
        if (sh.mA > sh.mB) std::reverse(in.begin(), in.end());
        auto put = [&](const Pt& p, double t) {
            if (!out.pts.empty() && out.pts.back() == p) return;
            out.pts.push_back(p);
            out.ts.push_back(t);
        };
        for (size_t k = 0; k < own.size() && ot[k] < sh.fA - 1e-9; ++k) put(own[k], ot[k]);
        if (sh.fA <= 1e-9) put(own.front(), 0.0); // the line's own vertex stays
        for (size_t k : in) {
            const double t = sh.fA + (mf.ts[k] - sh.mA) / (sh.mB - sh.mA) * (sh.fB - sh.fA);
            put(mf.pts[k], std::clamp(t, 0.0, 1.0));
        }
        if (sh.fB >= 1 - 1e-9) put(own.back(), 1.0);
        for (size_t k = 0; k < own.size(); ++k)
            if (ot[k] > sh.fB + 1e-9) put(own[k], ot[k]);
    }
    // The steps again, line by line.
    Vec<Step> old;
    old.swap(steps);
    steps.reserve(old.size() + old.size() / 8);
    for (SourceLine& l : lines) {
        const INT first = static_cast<INT>(steps.size());
        for (INT k = l.firstStep; k < l.firstStep + l.steps;) {
            const Step& s = old[static_cast<size_t>(k)];
            if (s.seg < 0 || !changed[static_cast<size_t>(s.seg)]) {
                steps.push_back(s);
                if (s.seg >= 0 && k == segs[static_cast<size_t>(s.seg)].firstStep)
                    segs[static_cast<size_t>(s.seg)].firstStep = static_cast<INT>(steps.size() - 1);
                ++k;
                continue;
            }
            Segment& g = segs[static_cast<size_t>(s.seg)];
            const Flat& f = flat[static_cast<size_t>(s.seg)];
            const INT oldCount = g.steps;
            g.firstStep = static_cast<INT>(steps.size());
            for (size_t j = 0; j + 1 < f.pts.size(); ++j)
                steps.push_back(Step{f.pts[j], f.pts[j + 1], f.ts[j], f.ts[j + 1], s.seg, s.line});
            g.steps = static_cast<INT>(steps.size()) - g.firstStep;
            k += oldCount;
        }
        l.firstStep = first;
        l.steps = static_cast<INT>(steps.size()) - first;
        SetBox(l);
    }
}

// ---------------------------------------------------------------------------
// From walks to lines

namespace {

// Parameter on the step's segment of a point of (or snapped next to) the step.
double ParamOn(const Step& s, const Pt& p)
{
    const double dx = double(s.b.x - s.a.x), dy = double(s.b.y - s.a.y);
    const double len = dx * dx + dy * dy;
    double f = len > 0 ? ((double(p.x - s.a.x)) * dx + (double(p.y - s.a.y)) * dy) / len : 0.0;
    f = std::clamp(f, 0.0, 1.0);
    return s.t0 + (s.t1 - s.t0) * f;
}

struct Piece {
    INT origin; // step of the piece's first fragment
    INT lastOrigin;
    Pt from, to;
};

// Writes one line from the pieces in order: runs along the same segment
// become one straight segment or one cubic cut out of it.
class LineWriter {
public:
    LineWriter(const Source& src, MPLOP_OUTPUT& out) : m_src(src), m_out(out) {}

    // A run of fragments along one segment, from p to q, starting on step o1
    // and ending on step o2.
    void Run(INT o1, INT o2, const Pt& p, const Pt& q)
    {
        const Step& s1 = m_src.steps[static_cast<size_t>(o1)];
        if (s1.seg < 0) {
            Put(p, MPT_LINE);
            return;
        }
        const Segment& seg = m_src.segs[static_cast<size_t>(s1.seg)];
        const Step& s2 = m_src.steps[static_cast<size_t>(o2)];
        const double ta = ParamOn(s1, p), tb = ParamOn(s2, q);
        if (std::fabs(tb - ta) < 1e-12) {
            Put(p, MPT_LINE);
            return;
        }
        tagFCPOINT c[4];
        CubicPiece(seg.c, std::min(ta, tb), std::max(ta, tb), c);
        if (ta > tb) {
            std::swap(c[0], c[3]);
            std::swap(c[1], c[2]);
        }
        Put(p, MPT_BEZIER);
        Put(Pt{RoundCoord(c[1].x), RoundCoord(c[1].y)}, MPT_CONTROL1);
        Put(Pt{RoundCoord(c[2].x), RoundCoord(c[2].y)}, MPT_CONTROL2);
    }
    void End(const Pt& p, bool closed)
    {
        Put(p, MPT_END);
        m_out.SetClosed(m_line, closed ? 1 : 0);
    }
    void Begin()
    {
        m_line = static_cast<int>(m_out.lines.size());
        m_index = 0;
    }

private:
    void Put(const Pt& p, INT type) { m_out.SetPoint(m_line, m_index++, p, type); }

    const Source& m_src;
    MPLOP_OUTPUT& m_out;
    int m_line = 0;
    int m_index = 0;
};

// Whether the pieces are exactly the steps of one input line, each whole.
bool WholeLine(const Source& src, const Vec<Piece>& pieces, bool closed)
{
    if (pieces.empty()) return false;
    const INT li = src.steps[static_cast<size_t>(pieces[0].origin)].line;
    const SourceLine& l = src.lines[static_cast<size_t>(li)];
    if ((l.closed != 0) != closed || static_cast<INT>(pieces.size()) != l.steps) return false;
    int dir = 0;
    for (const Piece& p : pieces) {
        if (p.origin != p.lastOrigin) return false;
        const Step& s = src.steps[static_cast<size_t>(p.origin)];
        if (s.line != li) return false;
        const int d = (p.from == s.a && p.to == s.b) ? 1 : (p.from == s.b && p.to == s.a) ? -1 : 0;
        if (d == 0 || (dir != 0 && d != dir)) return false;
        dir = d;
    }
    return !closed || dir == 1 || dir == -1;
}

// Whether fragment b continues the run of fragment a along one segment.
bool Continues(const Source& src, INT oa, const Pt& a0, const Pt& a1, INT ob, const Pt& b0, const Pt& b1)
{
    const Step& sa = src.steps[static_cast<size_t>(oa)];
    const Step& sb = src.steps[static_cast<size_t>(ob)];
    if (sa.seg != sb.seg) return false;
    if (sa.seg < 0) return oa == ob; // a straight segment is one step
    auto dir = [](const Step& s, const Pt& p, const Pt& q) {
        const double v = double(q.x - p.x) * double(s.b.x - s.a.x) + double(q.y - p.y) * double(s.b.y - s.a.y);
        return v > 0 ? 1 : -1;
    };
    const int da = dir(sa, a0, a1), db = dir(sb, b0, b1);
    if (da != db) return false;
    return ob == oa || ob == oa + da;
}

void WritePieces(const Source& src, MPLOP_OUTPUT& out, Vec<Piece>& pieces, bool closed)
{
    if (pieces.empty()) return;
    if (WholeLine(src, pieces, closed)) {
        out.AddCopy(*src.lines[static_cast<size_t>(src.steps[static_cast<size_t>(pieces[0].origin)].line)].line);
        return;
    }
    // Merge into runs.
    const size_t n = pieces.size();
    Vec<char> cont(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (i == 0 && !closed) continue;
        const Piece& a = pieces[(i + n - 1) % n];
        const Piece& b = pieces[i];
        cont[i] = Continues(src, a.lastOrigin, a.from, a.to, b.origin, b.from, b.to) ? 1 : 0;
    }
    size_t start = 0;
    if (closed) {
        while (start < n && cont[start]) ++start;
        if (start == n) start = 0, cont[0] = 0; // one run around: cut where the line began
    }
    LineWriter w(src, out);
    w.Begin();
    for (size_t k = 0; k < n;) {
        const size_t i = (start + k) % n;
        size_t j = k + 1;
        while (j < n && cont[(start + j) % n]) ++j;
        const Piece& first = pieces[i];
        const Piece& last = pieces[(start + j - 1) % n];
        w.Run(first.origin, last.lastOrigin, first.from, last.to);
        k = j;
    }
    w.End(closed ? pieces[start].from : pieces[n - 1].to, closed);
}

} // namespace

void EmitWalks(const Arrangement& arr, const Source& src, MPLOP_OUTPUT& out)
{
    // Contours region by region, each region's outer line first; then the
    // open runs.
    const size_t nw = arr.walks.size();
    Vec<INT> order;
    order.reserve(nw);
    {
        Vec<INT> firstOfRegion(arr.FaceCount() + 1, -1);
        Vec<std::pair<std::pair<INT, INT>, INT>> keyed;
        keyed.reserve(nw);
        for (size_t k = 0; k < nw; ++k) {
            const Walk& w = arr.walks[k];
            if (!w.closed) continue;
            INT& f = firstOfRegion[static_cast<size_t>(w.region)];
            if (f < 0) f = static_cast<INT>(k);
            keyed.push_back({{f, w.outer ? 0 : 1}, static_cast<INT>(k)});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // A region whose outer line is missing is not written.
        for (size_t k = 0; k < keyed.size();) {
            size_t e = k;
            while (e < keyed.size() && keyed[e].first.first == keyed[k].first.first) ++e;
            if (keyed[k].first.second == 0)
                for (size_t m = k; m < e; ++m) order.push_back(keyed[m].second);
            k = e;
        }
        for (size_t k = 0; k < nw; ++k)
            if (!arr.walks[k].closed) order.push_back(static_cast<INT>(k));
    }
    // Every walked half-edge or fragment gives at most one point of its line,
    // a cubic run two more: sized for straight runs, the output grows once
    // at most.
    out.lines.reserve(out.lines.size() + order.size());
    out.pts.reserve(out.pts.size() + arr.walk.size() + order.size());
    out.types.reserve(out.types.size() + arr.walk.size() + order.size());
    size_t longest = 0;
    for (INT wi : order) longest = std::max(longest, static_cast<size_t>(arr.walks[static_cast<size_t>(wi)].count));
    Vec<Piece> pieces;
    pieces.reserve(longest);
    for (INT wi : order) {
        const Walk& w = arr.walks[static_cast<size_t>(wi)];
        pieces.clear();
        for (INT k = w.first; k < w.first + w.count; ++k) {
            const INT item = arr.walk[static_cast<size_t>(k)];
            if (w.closed) {
                const INT o = arr.HalfOrigin(item);
                pieces.push_back(Piece{o, o, arr.TailPoint(item), arr.HeadPoint(item)});
            } else {
                const Arrangement::Frag& f = arr.openFrags[static_cast<size_t>(item)];
                const INT o = arr.edges[static_cast<size_t>(f.edge)].origin;
                pieces.push_back(Piece{o, o, arr.vtx[static_cast<size_t>(f.u)], arr.vtx[static_cast<size_t>(f.v)]});
            }
        }
        WritePieces(src, out, pieces, w.closed != 0);
    }
}

// ---------------------------------------------------------------------------
// The result builder

MPLOP_OUTPUT::~MPLOP_OUTPUT()
{
    for (tagMEGAPLINE& l : done) Delete(l);
}

void MPLOP_OUTPUT::SetPoint(int line, int index, Pt p, INT type)
{
    if (line < 0 || index < 0) return;
    const size_t li = static_cast<size_t>(line), k = static_cast<size_t>(index);
    while (lines.size() <= li) lines.push_back(Line{pts.size(), 0, 0, nullptr});
    Line& l = lines[li];
    if (k < l.count) {
        pts[l.first + k] = p;
        types[l.first + k] = type;
        return;
    }
    if (li + 1 != lines.size()) { // a line before the last grows: make room (not done by the kernel itself)
        const size_t more = k + 1 - l.count, at = l.first + l.count;
        pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(at), more, Pt{});
        types.insert(types.begin() + static_cast<std::ptrdiff_t>(at), more, MPT_LINE);
        for (size_t j = li + 1; j < lines.size(); ++j) lines[j].first += more;
        l.count = k + 1;
        pts[l.first + k] = p;
        types[l.first + k] = type;
        return;
    }
    while (l.count < k) {
        pts.push_back(Pt{});
        types.push_back(MPT_LINE);
        ++l.count;
    }
    pts.push_back(p);
    types.push_back(type);
    ++l.count;
}

void MPLOP_OUTPUT::AddCopy(const tagMEGAPLINE& l)
{
    lines.push_back(Line{pts.size(), static_cast<size_t>(l.nPoints), l.bClosed, &l});
}

namespace {

LONG ToUnit(i64 v)
{
    const i64 r = v >= 0 ? (v + 50) / 100 : -((-v + 50) / 100);
    return static_cast<LONG>(std::clamp<i64>(r, INT32_MIN, INT32_MAX));
}

bool Same(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

bool HasArea(const Vec<OutPiece>& p)
{
    if (p.size() < 2) return p.size() == 1 && p[0].cubic && !(Same(p[0].s, p[0].c1) && Same(p[0].s, p[0].c2));
    bool anyCubic = false;
    for (const OutPiece& q : p) anyCubic = anyCubic || q.cubic;
    if (anyCubic) return true;
    if (p.size() < 3) return false;
    i128 a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const POINT& u = p[i].s;
        const POINT& v = p[(i + 1) % p.size()].s;
        a += Cross(u.x, u.y, v.x, v.y);
    }
    return a != 0;
}

bool Near(const POINT& a, const POINT& b)
{
    return std::labs(long(a.x) - b.x) <= kNearVertex && std::labs(long(a.y) - b.y) <= kNearVertex;
}

// Twice the area of the triangle a, b, c.
double Turn(const POINT& a, const POINT& b, const POINT& c)
{
    return std::fabs(double(Cross(i64(b.x) - a.x, i64(b.y) - a.y, i64(c.x) - b.x, i64(c.y) - b.y)));
}

// The near-vertex rule: a straight vertex within 25 units (in both axes) of
// the point before it goes. When the point before it is a straight vertex
// too, the one of the two whose removal moves the outline less goes, so that
// a vertex next to a long edge does not tilt that edge. The first point and
// the end of a cubic always stay.
void DropNearVertices(const Vec<POINT>& in, const Vec<INT>& allTypes, size_t first, Vec<POINT>& pts, Vec<INT>& types)
{
    const INT* inTypes = allTypes.data() + first;
    for (size_t k = 0; k < in.size(); ++k) {
        const POINT& p = in[k];
        for (;;) {
            if (pts.empty() || inTypes[k] != MPT_LINE || types.back() == MPT_CONTROL2 || !Near(p, pts.back())) {
                pts.push_back(p);
                types.push_back(inTypes[k]);
                break;
            }
            const size_t n = pts.size();
            const bool earlierMovable =
                n >= 2 && types[n - 1] == MPT_LINE && types[n - 2] != MPT_CONTROL2 && k + 1 < in.size();
            if (earlierMovable && Turn(pts[n - 2], pts[n - 1], p) < Turn(pts[n - 1], p, in[k + 1])) {
                pts.pop_back();
                types.pop_back();
                continue; // p is compared with the point before the one that went
            }
            break; // p goes
        }
    }
}

} // namespace

void MPLOP_OUTPUT::Finish()
{
    Vec<POINT> units, pts, p2;
    Vec<INT> types, t2;
    Vec<OutPiece> pieces;
    done.reserve(done.size() + lines.size());
    size_t longest = 0;
    for (const Line& l : lines)
        if (!l.copy) longest = std::max(longest, l.count);
    units.reserve(longest);
    pts.reserve(longest + 1);
    types.reserve(longest + 1);
    pieces.reserve(longest + 1);
    for (const Line& l : lines) {
        if (l.count == 0) continue;
        tagMEGAPLINE r{};
        if (l.copy) {
            MegaPLineCopy(&r, l.copy);
            done.push_back(r);
            continue;
        }
        // Whole units, then the near-vertex rule.
        units.resize(l.count);
        for (size_t k = 0; k < l.count; ++k)
            units[k] = POINT{ToUnit(this->pts[l.first + k].x), ToUnit(this->pts[l.first + k].y)};
        pts.clear();
        types.clear();
        DropNearVertices(units, this->types, l.first, pts, types);
        if (l.closed) {
            pieces.clear();
            const size_t n = pts.size();
            for (size_t i = 0; i + 1 < n;) {
                if (types[i] == MPT_BEZIER && i + 3 < n) {
                    pieces.push_back(OutPiece{pts[i], pts[i + 1], pts[i + 2], true});
                    i += 3;
                } else {
                    pieces.push_back(OutPiece{pts[i], {}, {}, false});
                    i += 1;
                }
            }
            if (n > 0 && !pieces.empty() && !Same(pts[n - 1], pieces[0].s))
                pieces.push_back(OutPiece{pts[n - 1], {}, {}, false});
            CleanClosed(pieces);
            if (!HasArea(pieces)) continue;
            pts.clear();
            types.clear();
            for (const OutPiece& q : pieces) {
                pts.push_back(q.s);
                types.push_back(q.cubic ? MPT_BEZIER : MPT_LINE);
                if (q.cubic) {
                    pts.push_back(q.c1);
                    types.push_back(MPT_CONTROL1);
                    pts.push_back(q.c2);
                    types.push_back(MPT_CONTROL2);
                }
            }
            pts.push_back(pieces[0].s);
            types.push_back(MPT_END);
        } else {
            // An open line keeps its points; only points repeating the one
            // before them go, and a line without extent.
            p2.clear();
            t2.clear();
            for (size_t k = 0; k < pts.size(); ++k) {
                if (!p2.empty() && Same(pts[k], p2.back()) && t2.back() == MPT_LINE) {
                    p2.back() = pts[k];
                    t2.back() = types[k];
                    continue;
                }
                p2.push_back(pts[k]);
                t2.push_back(types[k]);
            }
            bool extent = false;
            for (size_t k = 1; k < p2.size(); ++k) extent = extent || !Same(p2[k], p2[0]);
            if (p2.size() < 2 || !extent) continue;
            pts.swap(p2);
            types.swap(t2);
        }
        r.nPoints = static_cast<INT>(pts.size());
        r.bClosed = l.closed;
        r.lpPoints = new POINT[pts.size()];
        r.lpTypes = new INT[pts.size()];
        std::copy(pts.begin(), pts.end(), r.lpPoints);
        std::copy(types.begin(), types.end(), r.lpTypes);
        done.push_back(r);
    }
    lines.clear();
    this->pts.clear();
    this->types.clear();
}

tagMEGAPPLINE* MPLOP_OUTPUT::Release()
{
    if (!lines.empty()) Finish();
    if (done.empty()) return nullptr;
    tagMEGAPPLINE* m = new tagMEGAPPLINE{new tagMEGAPLINE[done.size()], static_cast<INT>(done.size())};
    std::copy(done.begin(), done.end(), m->lpLines);
    done.clear();
    return m;
}

} // namespace kmf::setops
