// The boundary of the result: the rule that says which faces belong to it,
// the half-edges with the result on their left only, the contours they are
// walked into, and the open lines kept where they lie inside the areas.
#include <algorithm>

#include "setops_internal.h"
#include "setops_union_find.h"

namespace kmf::setops {

bool Rule::In(INT w0, INT w1) const
{
    if (mode == kEvenOdd) {
        const bool a = (w0 & 1) != 0, b = (w1 & 1) != 0;
        switch (code) {
        case MPLOP_INTERSECTION: return a && b;
        case MPLOP_DIFFERENCE: return a && !b;
        case MPLOP_UNION: return a || b;
        default: return false;
        }
    }
    switch (code) {
    case MPLOP_INTERSECTION: return w0 >= need;
    case MPLOP_DIFFERENCE: return w0 >= 1 && w1 <= 0;
    case MPLOP_UNION: return w0 >= 1;
    default: return false;
    }
}

void Arrangement::Select(const Rule& rule)
{
    keep.assign(links.size(), 0);
    for (size_t i = 0; i < links.size(); ++i) {
        const INT fl = face[2 * i], fr = face[2 * i + 1];
        const bool a = rule.In(faceW0[static_cast<size_t>(fl)], faceW1[static_cast<size_t>(fl)]);
        const bool b = rule.In(faceW0[static_cast<size_t>(fr)], faceW1[static_cast<size_t>(fr)]);
        keep[i] = a && !b ? 1 : b && !a ? 2 : 0;
    }
}

void Arrangement::KeptEdges(Vec<Edge>& out, INT cls) const
{
    for (size_t i = 0; i < links.size(); ++i) {
        if (!keep[i]) continue;
        const INT h = static_cast<INT>(2 * i + (keep[i] == 2 ? 1 : 0));
        out.push_back(Edge{TailPoint(h), HeadPoint(h), links[i].origin, cls, -1});
    }
}

void Arrangement::WalkContours()
{
    const size_t nl = links.size(), nf = faceCount;
    // Regions: faces joined across links that are not part of the boundary,
    // and outer faces of nested components with the face around them.
    UnionFind regions(nf);
    for (size_t f = 0; f < nf; ++f)
        if (faceParent[f] >= 0) regions.Join(static_cast<INT>(f), faceParent[f]);
    for (size_t i = 0; i < nl; ++i)
        if (!keep[i]) regions.Join(face[2 * i], face[2 * i + 1]);
    auto kept = [&](INT h) { return keep[static_cast<size_t>(h >> 1)] == 1 + (h & 1); };
    Vec<char> seen(nl, 0);
    // Every kept link is walked once: the list is sized up front rather than grown.
    walk.reserve(walk.size() +
                 static_cast<size_t>(std::count_if(keep.begin(), keep.end(), [](unsigned char k) { return k != 0; })));
    for (size_t i = 0; i < nl; ++i) {
        if (!keep[i] || seen[i]) continue;
        const INT h0 = static_cast<INT>(2 * i + (keep[i] == 2 ? 1 : 0));
        Walk w{static_cast<INT>(walk.size()), 0, regions.Find(face[static_cast<size_t>(h0)]), 1, 0};
        i128 area = 0;
        INT h = h0;
        size_t guard = 0;
        do {
            seen[static_cast<size_t>(h >> 1)] = 1;
            walk.push_back(h);
            const Pt& a = TailPoint(h);
            const Pt& b = HeadPoint(h);
            area += Cross(a.x, a.y, b.x, b.y);
            // The first kept half-edge clockwise from the way back keeps the
            // result on the left and parts contours that touch at a vertex.
            // Clockwise around the head: next(h), then next of each twin.
            INT c = next[static_cast<size_t>(h)];
            for (size_t turn = 0; !kept(c) && turn < 2 * nl; ++turn) c = next[static_cast<size_t>(c ^ 1)];
            h = kept(c) ? c : -1;
        } while (h >= 0 && h != h0 && ++guard <= 2 * nl);
        w.count = static_cast<INT>(walk.size()) - w.first;
        w.outer = area > 0 ? 1 : 0;
        if (h != h0) { // cannot happen on a consistent graph; drop what was walked
            walk.resize(static_cast<size_t>(w.first));
            continue;
        }
        walks.push_back(w);
    }
}

void Arrangement::ClipOpen()
{
    if (openFrags.empty()) return;
    const size_t nf = faceCount, nl = links.size();
    // Zones of each class: faces joined across links that are no boundary of
    // that class; the zone around everything is the outside, every other
    // zone lies inside an outer line of the class.
    UnionFind z0(nf + 1), z1(nf + 1);
    const INT outside = static_cast<INT>(nf);
    for (size_t f = 0; f < nf; ++f) {
        if (faceParent[f] == -2) continue;
        const INT to = faceParent[f] >= 0 ? faceParent[f] : outside;
        z0.Join(static_cast<INT>(f), to);
        z1.Join(static_cast<INT>(f), to);
    }
    for (size_t i = 0; i < nl; ++i) {
        if ((links[i].d0 & 1) == 0) z0.Join(face[2 * i], face[2 * i + 1]);
        if ((links[i].d1 & 1) == 0) z1.Join(face[2 * i], face[2 * i + 1]);
    }
    const INT out0 = z0.Find(outside), out1 = z1.Find(outside);
    auto filled = [&](int cls, INT f) {
        if (f < 0) return false;
        return cls == 0 ? z0.Find(f) != out0 : z1.Find(f) != out1;
    };
    locQueries = locQueries + openFrags.size();
    size_t k = 0;
    while (k < openFrags.size()) {
        const INT line = edges[static_cast<size_t>(openFrags[k].edge)].openLine;
        const int fill = edges[static_cast<size_t>(openFrags[k].edge)].cls - kOpenClass;
        INT cur = -1;
        bool known = false;
        INT runStart = -1;
        auto close = [&](size_t endIndex) {
            if (runStart >= 0) {
                walks.push_back(Walk{static_cast<INT>(walk.size()), static_cast<INT>(endIndex) - runStart, -1, 0, 0});
                for (size_t m = static_cast<size_t>(runStart); m < endIndex; ++m) walk.push_back(static_cast<INT>(m));
                runStart = -1;
            }
        };
        size_t m = k;
        for (; m < openFrags.size() && edges[static_cast<size_t>(openFrags[m].edge)].openLine == line; ++m) {
            const Frag& fr = openFrags[m];
            const INT u = fr.u;
            bool in;
            if (outStart[static_cast<size_t>(u)] < outStart[static_cast<size_t>(u) + 1]) {
                const Pt& a = vtx[static_cast<size_t>(u)];
                const Pt& b = vtx[static_cast<size_t>(fr.v)];
                INT along = -1;
                const INT f = SectorFace(u, b.x - a.x, b.y - a.y, &along);
                if (along >= 0) {
                    in = filled(fill, face[static_cast<size_t>(along)]) ||
                         filled(fill, face[static_cast<size_t>(along ^ 1)]);
                    cur = face[static_cast<size_t>(along)];
                } else {
                    in = filled(fill, f);
                    cur = f;
                }
                known = true;
            } else {
                if (!known) {
                    cur = Locate(vtx[static_cast<size_t>(u)]);
                    known = true;
                }
                in = filled(fill, cur);
            }
            if (in && runStart < 0) runStart = static_cast<INT>(m);
            if (!in) close(m);
        }
        close(m);
        k = m;
    }
}

} // namespace kmf::setops
