// The star editor's arm cycle: normalising a profile, one arm as geometry,
// and an edited arm turned back into a profile.
#include "kmf/geometry/star_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/mega_ppline.h"
#include "kmf/internal/geometry/line_geometry.h"
#include "kmf/internal/geometry/path_measure.h"
#include "kmf/internal/geometry/poly_flatten.h"
#include "kmf/geometry/shape_gen.h"

namespace {

using kmf::geom::Round;

tagPOINT Mid(const tagPOINT& a, const tagPOINT& b)
{
    return tagPOINT{static_cast<LONG>((std::int64_t{a.x} + b.x) / 2), static_cast<LONG>((std::int64_t{a.y} + b.y) / 2)};
}

// Intersection of the two midlines of the frame.
tagPOINT FrameCentre(const tagPOINT& p1, const tagPOINT& p2, const tagPOINT& p3, const tagPOINT& p4)
{
    const tagPOINT m12 = Mid(p1, p2), m34 = Mid(p3, p4), m23 = Mid(p2, p3), m41 = Mid(p4, p1);
    tagPOINT c{kNoIntersection, kNoIntersection};
    GetLineIntersection(&m12, &m34, &m23, &m41, &c);
    return c;
}

void ScaleFrame(tagPOINT& p1, tagPOINT& p2, tagPOINT& p3, tagPOINT& p4, double f)
{
    const tagPOINT c = FrameCentre(p1, p2, p3, p4);
    if (c.x == kNoIntersection) return;
    p1 = DilateLine(c, p1, f);
    p2 = DilateLine(c, p2, f);
    p3 = DilateLine(c, p3, f);
    p4 = DilateLine(c, p4, f);
}

tagMEGAPPLINE* Ellipse(const tagPOINT* p1, const tagPOINT* p2, const tagPOINT* p3, const tagPOINT* p4)
{
    return CreateMegaPPLineAsCircle(p1, p2, p3, p4, 0, 0, 0);
}

tagMEGAPPLINE* NewOpenLine(int room)
{
    auto* m = new tagMEGAPPLINE{nullptr, 1};
    m->lpLines = new tagMEGAPLINE[1]();
    m->lpLines[0].lpPoints = new POINT[static_cast<size_t>(room)];
    m->lpLines[0].lpTypes = new INT[static_cast<size_t>(room)];
    return m;
}

tagFMEGAPLINE* NewProfile(int room)
{
    auto* p = new tagFMEGAPLINE{nullptr, nullptr, 0, 0};
    p->lpPoints = new tagFPOINT[static_cast<size_t>(room)];
    p->lpTypes = new INT[static_cast<size_t>(room)];
    return p;
}

int Sign(double v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

double PointDist(const tagPOINT& a, const tagPOINT& b)
{
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

} // namespace

void NormalizeStar(tagPOINT& p1, tagPOINT& p2, tagPOINT& p3, tagPOINT& p4, tagFMEGAPLINE* profile)
{
    if (!profile || profile->nPoints <= 0 || !profile->lpPoints) return;
    float m = profile->lpPoints[0].y;
    for (int i = 1; i < profile->nPoints; ++i)
        if (profile->lpPoints[i].y > m) m = profile->lpPoints[i].y;
    if (m == 1.0f) return;
    // A profile without a positive radius has no scale to take out.
    if (!(m > 0) || !std::isfinite(m)) return;
    ScaleFrame(p1, p2, p3, p4, m);
    const float k = 1.0f / m;
    for (int i = 0; i < profile->nPoints; ++i) profile->lpPoints[i].y *= k;
}

tagMEGAPPLINE* Get1SegmentFromStar(tagPOINT* p1, tagPOINT* p2, tagPOINT* p3, tagPOINT* p4, tagFMEGAPLINE* profile,
                                   unsigned long n)
{
    if (!p1 || !p2 || !p3 || !p4 || !profile || profile->nPoints <= 0 || n == 0) return nullptr;
    tagMEGAPPLINE* ellipse = Ellipse(p1, p2, p3, p4);
    if (!ellipse) return nullptr;
    NormalizeStar(*p1, *p2, *p3, *p4, profile);
    const tagPOINT c = FrameCentre(*p1, *p2, *p3, *p4);
    if (c.x == kNoIntersection && c.y == kNoIntersection) {
        Delete(ellipse);
        return nullptr;
    }
    MSPPOLY flat{nullptr, nullptr, 0};
    MegaPPLineToMSPPOLY(&flat, ellipse);
    if (flat.nPolys <= 0 || flat.lpCounts[0] < 2) {
        DeleteMSPPOLY(flat);
        Delete(ellipse);
        return nullptr;
    }
    const tagPOINT* e = flat.lpPoints;
    const int en = flat.lpCounts[0];
    tagMEGAPPLINE* arm = NewOpenLine(profile->nPoints + 1);
    tagMEGAPLINE& line = arm->lpLines[0];
    const float length = static_cast<float>(GetPolylineLength(e, en));
    const float d = length / static_cast<float>(n);
    float* lengths = GetSegmentLengths(e, en);
    const float arms = static_cast<float>(n);
    for (int i = 0; i < profile->nPoints; ++i) {
        float x = profile->lpPoints[i].x;
        if (std::fabs(x) > 1e6f * arms) x = std::fmod(x, arms);
        while (x > arms) x -= arms;
        while (x < 0) x += arms;
        const float y = profile->lpPoints[i].y;
        const tagPOINT q = GetPointAtDistance(e, en, lengths, x * d);
        line.lpPoints[i] = tagPOINT{c.x + Round((double(q.x) - c.x) * y), c.y + Round((double(q.y) - c.y) * y)};
        line.lpTypes[i] = profile->lpTypes ? profile->lpTypes[i] : MPT_LINE;
    }
    line.nPoints = profile->nPoints;
    line.bClosed = 0;
    delete[] lengths;
    DeleteMSPPOLY(flat);
    Delete(ellipse);
    return arm;
}

tagFMEGAPLINE* CreateRelativeSegmentUsingModifiedAbsoluteOne(tagPOINT* p1, tagPOINT* p2, tagPOINT* p3, tagPOINT* p4,
                                                             tagMEGAPLINE* edited, unsigned long n,
                                                             tagFMEGAPLINE* profile, int& turned)
{
    if (!p1 || !p2 || !p3 || !p4 || !edited || !profile || n == 0 || edited->nPoints < 2) return nullptr;
    const tagPOINT c0 = FrameCentre(*p1, *p2, *p3, *p4);
    if (c0.x == kNoIntersection) return nullptr;
    tagMEGAPPLINE* old = Get1SegmentFromStar(p1, p2, p3, p4, profile, n);
    if (!old) return nullptr;
    const tagMEGAPLINE& s = old->lpLines[0];
    const tagPOINT* a = edited->lpPoints;
    const int k = edited->nPoints;
    const tagPOINT c = c0;
    tagPOINT corners[4] = {*p1, *p2, *p3, *p4};

    auto near = [](const tagPOINT& u, const tagPOINT& v) {
        return std::llabs(std::int64_t{u.x} - v.x) < 1016 && std::llabs(std::int64_t{u.y} - v.y) < 1016;
    };
    auto turn = [&](const tagPOINT& to, const tagPOINT& from) {
        const float first = mrGetAngleRad(c, to);
        const float theta = first - mrGetAngleRad(c, from);
        const float cs = std::cos(theta), sn = std::sin(theta);
        for (tagPOINT& p : corners) {
            const double dx = double(p.x) - c.x, dy = double(p.y) - c.y;
            p = tagPOINT{static_cast<LONG>(c.x + Round(dx * cs + dy * sn)),
                         static_cast<LONG>(c.y + Round(dy * cs - dx * sn))};
        }
        turned = 1;
    };
    bool fromLast = false;
    if (s.nPoints > 0 && !near(a[0], s.lpPoints[0])) {
        turn(a[0], s.lpPoints[0]);
    } else if (s.nPoints > 0 && !near(a[k - 1], s.lpPoints[s.nPoints - 1])) {
        turn(a[k - 1], s.lpPoints[s.nPoints - 1]);
        fromLast = true;
    }

    tagMEGAPPLINE* ellipse = Ellipse(p1, p2, p3, p4);
    if (!ellipse) {
        Delete(old);
        return nullptr;
    }
    POLYGON e = MEGAPLINEToPOLYGON(&ellipse->lpLines[0]);
    if (e.nPoints < 2) {
        Delete(e);
        Delete(ellipse);
        Delete(old);
        return nullptr;
    }
    float* lengths = GetSegmentLengths(e.lpPoints, e.nPoints);
    float perimeter = 0;
    for (int j = 0; j + 1 < e.nPoints; ++j) perimeter += lengths[j];
    const float w = perimeter / static_cast<float>(n);

    tagFMEGAPLINE* out = NewProfile(k + 1);
    int written = 0;
    for (int step = 0; step <= k - 2; ++step) {
        const int wi = (fromLast && step == 0) ? k - 1 : step;
        const tagPOINT& aw = a[wi];
        double sum = 0;
        tagPOINT x{0, 0};
        int seg = -1;
        for (int j = 0; j + 1 < e.nPoints; ++j) {
            const tagPOINT& ej = e.lpPoints[j];
            const tagPOINT& ej1 = e.lpPoints[j + 1];
            tagPOINT hit{kNoIntersection, kNoIntersection};
            GetIntersect(aw, c, ej, ej1, hit);
            const bool inBox = hit.x != kNoIntersection && hit.x >= std::min(ej.x, ej1.x) &&
                               hit.x <= std::max(ej.x, ej1.x) && hit.y >= std::min(ej.y, ej1.y) &&
                               hit.y <= std::max(ej.y, ej1.y);
            if (inBox && Sign(double(hit.x) - c.x) == Sign(double(aw.x) - c.x) &&
                Sign(double(hit.y) - c.y) == Sign(double(aw.y) - c.y)) {
                seg = j;
                x = hit;
                break;
            }
            sum += lengths[j];
        }
        if (seg < 0) {
            // The ray met no segment (a point on the centre, rounding at a vertex):
            // take the nearest vertex of the ellipse.
            double best = -1;
            double run = 0, bestRun = 0;
            for (int j = 0; j < e.nPoints; ++j) {
                const double dd = PointDist(e.lpPoints[j], aw);
                if (best < 0 || dd < best) {
                    best = dd;
                    seg = j;
                    bestRun = run;
                }
                if (j + 1 < e.nPoints) run += lengths[j];
            }
            x = e.lpPoints[seg];
            sum = bestRun;
        }
        double arc = sum + PointDist(e.lpPoints[seg], x);
        if (arc > perimeter / 2) arc -= perimeter;
        const double xc = PointDist(x, c);
        tagFPOINT& p = out->lpPoints[written];
        p.x = static_cast<float>(arc / w);
        p.y = xc > 0 ? static_cast<float>(PointDist(aw, c) / xc) : 0.0f;
        out->lpTypes[written] = edited->lpTypes ? edited->lpTypes[(fromLast && step == 0) ? 0 : wi] : MPT_LINE;
        ++written;
    }
    out->lpPoints[0].x = 0;
    out->lpPoints[written] = tagFPOINT{1.0f, out->lpPoints[0].y};
    out->lpTypes[written] = MPT_END;
    out->nPoints = written + 1;
    out->bClosed = 0;

    delete[] lengths;
    Delete(e);
    Delete(ellipse);
    Delete(old);
    *p1 = corners[0];
    *p2 = corners[1];
    *p3 = corners[2];
    *p4 = corners[3];
    NormalizeStar(*p1, *p2, *p3, *p4, out);
    return out;
}
