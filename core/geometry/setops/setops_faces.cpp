// The faces of the arrangement: the links around each vertex in angle
// order, the faces they bound, the components nested in one another and the
// winding numbers of every face; and the release of these records once the
// result no longer needs them.
#include <algorithm>

#include "setops_internal.h"
#include "setops_union_find.h"

namespace kmf::setops {

namespace {

// Angle order of directions, counter-clockwise from +x.
int Half(i64 x, i64 y)
{
    return (y < 0 || (y == 0 && x < 0)) ? 1 : 0;
}
bool AngleLess(i64 ax, i64 ay, i64 bx, i64 by)
{
    const int ha = Half(ax, ay), hb = Half(bx, by);
    if (ha != hb) return ha < hb;
    return Cross(ax, ay, bx, by) > 0;
}

} // namespace

INT Arrangement::SectorFace(INT v, i64 dx, i64 dy, INT* along) const
{
    const INT b = outStart[static_cast<size_t>(v)], e = outStart[static_cast<size_t>(v) + 1];
    const Pt& o = vtx[static_cast<size_t>(v)];
    // First outgoing half-edge whose angle is not below the direction's.
    INT lo = b, hi = e;
    while (lo < hi) {
        const INT mid = (lo + hi) / 2;
        const Pt& q = HeadPoint(outList[static_cast<size_t>(mid)]);
        if (AngleLess(q.x - o.x, q.y - o.y, dx, dy))
            lo = mid + 1;
        else
            hi = mid;
    }
    if (along) *along = -1;
    if (lo < e) {
        const INT h = outList[static_cast<size_t>(lo)];
        const Pt& q = HeadPoint(h);
        if (!AngleLess(dx, dy, q.x - o.x, q.y - o.y)) { // same direction
            if (along) *along = h;
            return face[static_cast<size_t>(h)];
        }
    }
    const INT k = lo > b ? lo - 1 : e - 1;
    return face[static_cast<size_t>(outList[static_cast<size_t>(k)])];
}

void Arrangement::BuildFaces()
{
    const size_t nv = vtx.size(), nl = links.size(), nh = 2 * nl;
    outStart.assign(nv + 1, 0);
    for (const Link& l : links) {
        ++outStart[static_cast<size_t>(l.lo) + 1];
        ++outStart[static_cast<size_t>(l.hi) + 1];
    }
    for (size_t v = 1; v <= nv; ++v) outStart[v] += outStart[v - 1];
    outList.assign(nh, 0);
    {
        Vec<INT> fill(outStart.begin(), outStart.end() - (nv ? 1 : 0));
        for (size_t h = 0; h < nh; ++h)
            outList[static_cast<size_t>(fill[static_cast<size_t>(Tail(static_cast<INT>(h)))]++)] = static_cast<INT>(h);
    }
    // Around each vertex counter-clockwise.
    for (size_t v = 0; v < nv; ++v) {
        const INT b = outStart[v], e = outStart[v + 1];
        const Pt& o = vtx[v];
        if (e - b == 2) {
            const Pt& p = HeadPoint(outList[static_cast<size_t>(b)]);
            const Pt& q = HeadPoint(outList[static_cast<size_t>(b) + 1]);
            if (AngleLess(q.x - o.x, q.y - o.y, p.x - o.x, p.y - o.y))
                std::swap(outList[static_cast<size_t>(b)], outList[static_cast<size_t>(b) + 1]);
        } else if (e - b <= 8) {
            // Most fans are small: their directions are read once, then sorted in place.
            struct Dir {
                i64 dx, dy;
                INT h;
            } d[8];
            const INT m = e - b;
            for (INT k = 0; k < m; ++k) {
                const INT h = outList[static_cast<size_t>(b + k)];
                const Pt& p = HeadPoint(h);
                Dir x{p.x - o.x, p.y - o.y, h};
                INT j = k;
                for (; j > 0 && AngleLess(x.dx, x.dy, d[j - 1].dx, d[j - 1].dy); --j) d[j] = d[j - 1];
                d[j] = x;
            }
            for (INT k = 0; k < m; ++k) outList[static_cast<size_t>(b + k)] = d[k].h;
        } else
            std::sort(outList.begin() + b, outList.begin() + e, [&](INT x, INT y) {
                const Pt& p = HeadPoint(x);
                const Pt& q = HeadPoint(y);
                return AngleLess(p.x - o.x, p.y - o.y, q.x - o.x, q.y - o.y);
            });
    }
    const size_t nhalf = 2 * links.size();
    // The face left of an incoming half-edge continues with the outgoing one
    // just clockwise of its twin.
    next.assign(nhalf, 0);
    for (size_t v = 0; v < nv; ++v) {
        const INT b = outStart[v], e = outStart[v + 1];
        for (INT k = b; k < e; ++k)
            next[static_cast<size_t>(outList[static_cast<size_t>(k)] ^ 1)] =
                outList[static_cast<size_t>(k > b ? k - 1 : e - 1)];
    }
    face.assign(nhalf, -1);
    faceRep.clear();
    faceRep.reserve(nl + 1); // a planar graph has at most one face more than links
    for (size_t h = 0; h < nhalf; ++h) {
        if (face[h] >= 0) continue;
        const INT f = static_cast<INT>(faceRep.size());
        faceRep.push_back(static_cast<INT>(h));
        INT g = static_cast<INT>(h);
        do {
            face[static_cast<size_t>(g)] = f;
            g = next[static_cast<size_t>(g)];
        } while (g != static_cast<INT>(h));
    }
    const size_t nf = faceRep.size();
    faceCount = nf;

    // Components, each with its lowest leftmost vertex.
    Vec<INT> lead;
    {
        UnionFind comps(nv);
        for (const Link& l : links) comps.Join(l.lo, l.hi);
        // Parents never exceed their children, so one pass in order leaves
        // every vertex with its root; a root, its component's lowest index and
        // met first, then holds -(k + 1) for its entry k in lead.
        Vec<INT>& root = comps.p;
        for (size_t v = 0; v < nv; ++v) root[v] = root[static_cast<size_t>(root[v])];
        size_t roots = 0;
        for (size_t v = 0; v < nv; ++v) roots += root[v] == static_cast<INT>(v) && outStart[v] != outStart[v + 1];
        lead.reserve(roots);
        for (size_t v = 0; v < nv; ++v) {
            if (outStart[v] == outStart[v + 1]) continue;
            const INT r = root[v];
            if (r == static_cast<INT>(v)) {
                root[v] = -static_cast<INT>(lead.size()) - 1;
                lead.push_back(static_cast<INT>(v));
                continue;
            }
            INT& b = lead[static_cast<size_t>(-root[static_cast<size_t>(r)] - 1)];
            const Pt& p = vtx[v];
            const Pt& q = vtx[static_cast<size_t>(b)];
            if (p.x < q.x || (p.x == q.x && p.y < q.y)) b = static_cast<INT>(v);
        }
    }
    std::sort(lead.begin(), lead.end(), [&](INT a, INT b) {
        const Pt& p = vtx[static_cast<size_t>(a)];
        const Pt& q = vtx[static_cast<size_t>(b)];
        return p.x != q.x ? p.x < q.x : p.y < q.y;
    });
    // Each component's outer face and the face around it, while the fans are
    // there; without open lines to clip nothing needs them later, and the
    // winding numbers are found in the memory they held.
    locQueries = lead.size();
    Vec<std::pair<INT, INT>> around(lead.size());
    {
        Vec<INT> enclosing;
        LocateAll(lead, enclosing);
        for (size_t i = 0; i < lead.size(); ++i) around[i] = {SectorFace(lead[i], -1, 0, nullptr), enclosing[i]};
    }
    if (!keepFans) ReleaseFans();
    faceW0.assign(nf, 0);
    faceW1.assign(nf, 0);
    faceParent.assign(nf, -2);
    Vec<char> done(nf, 0);
    Vec<INT> queue;
    queue.reserve(nf);
    for (const auto& [fo, fe] : around) {
        faceParent[static_cast<size_t>(fo)] = fe;
        if (fe >= 0) {
            faceW0[static_cast<size_t>(fo)] = faceW0[static_cast<size_t>(fe)];
            faceW1[static_cast<size_t>(fo)] = faceW1[static_cast<size_t>(fe)];
        }
        done[static_cast<size_t>(fo)] = 1;
        queue.clear();
        queue.push_back(fo);
        for (size_t qi = 0; qi < queue.size(); ++qi) {
            const INT f = queue[qi];
            const INT rep = faceRep[static_cast<size_t>(f)];
            INT h = rep;
            do {
                const INT g = face[static_cast<size_t>(h ^ 1)];
                if (!done[static_cast<size_t>(g)]) {
                    const Link& l = links[static_cast<size_t>(h >> 1)];
                    const INT s = (h & 1) ? -1 : 1;
                    faceW0[static_cast<size_t>(g)] = faceW0[static_cast<size_t>(f)] - s * l.d0;
                    faceW1[static_cast<size_t>(g)] = faceW1[static_cast<size_t>(f)] - s * l.d1;
                    done[static_cast<size_t>(g)] = 1;
                    queue.push_back(g);
                }
                h = next[static_cast<size_t>(h)];
            } while (h != rep);
        }
    }
    Vec<INT>().swap(faceRep); // only the winding numbers needed it
}

void Arrangement::ReleaseFans()
{
    Vec<INT>().swap(outStart);
    Vec<INT>().swap(outList);
    Vec<INT>().swap(locStart);
    Vec<INT>().swap(locItems);
    locBuilt = false;
}

void Arrangement::ReleaseWinding()
{
    Vec<INT>().swap(faceW0);
    Vec<INT>().swap(faceW1);
}

void Arrangement::ReleaseFaces()
{
    ReleaseFans();
    ReleaseWinding();
    Vec<INT>().swap(next);
    Vec<INT>().swap(face);
    Vec<INT>().swap(faceRep);
    Vec<INT>().swap(faceParent);
    Vec<unsigned char>().swap(keep);
}

} // namespace kmf::setops
