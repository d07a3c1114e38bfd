// A poly-polyline built from point lists in a test, owning its arrays.
#pragma once

#include <utility>
#include <vector>

#include "kmf/internal/geometry/mega_ppline.h"

// Stores each line's points and types in its own vectors and exposes them through raw pointers in
// lines and m. Line() rebuilds both on each call, so pointers from L() must be fetched again after
// adding a line. A copied Shape still points into its source's arrays.
struct Shape {
    std::vector<std::vector<POINT>> pts;
    std::vector<std::vector<INT>> types;
    std::vector<INT> closed;
    std::vector<tagMEGAPLINE> lines;
    tagMEGAPPLINE m{nullptr, 0};

    Shape& Line(std::vector<POINT> p, std::vector<INT> t, bool isClosed)
    {
        pts.push_back(std::move(p));
        types.push_back(std::move(t));
        closed.push_back(isClosed ? 1 : 0);
        lines.clear();
        for (size_t i = 0; i < pts.size(); ++i)
            lines.push_back(tagMEGAPLINE{pts[i].data(), types[i].data(), static_cast<INT>(pts[i].size()), closed[i]});
        m = tagMEGAPPLINE{lines.data(), static_cast<INT>(lines.size())};
        return *this;
    }
    // Straight segments; a closed one gets its first point repeated at the end.
    Shape& Poly(std::vector<POINT> p, bool isClosed)
    {
        // Needs at least one point. Closing comes before the types are sized, so four corners give
        // five points: four MPT_LINE, then MPT_END.
        if (isClosed) p.push_back(p.front());
        std::vector<INT> t(p.size(), MPT_LINE);
        t.back() = MPT_END;
        return Line(std::move(p), std::move(t), isClosed);
    }
    Shape& Polygon(std::vector<POINT> p) { return Poly(std::move(p), true); }
    Shape& Open(std::vector<POINT> p) { return Poly(std::move(p), false); }
    Shape& Rect(LONG l, LONG t, LONG r, LONG b) { return Polygon({{l, t}, {r, t}, {r, b}, {l, b}}); }
    tagMEGAPLINE* L(int i) { return &lines[static_cast<size_t>(i)]; }
};
