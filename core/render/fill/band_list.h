// The bands of one gradient fill, gathered and then drawn: into pixels by the
// DC's band fill in one pass over the rows, otherwise (metafiles, printers, a
// visible pen) as one solid brush and one polygon call each, in order.
#pragma once

#include <vector>

#include "win/gdi.h"

namespace kmf::fill {

class BandList {
public:
    // A band of one polygon of count points (a Polygon call).
    void AddPolygon(COLORREF colour, const POINT* points, int count);
    // A polygon for bands of several (PolyPolygon calls) to share: its index.
    int AddLoop(const POINT* points, int count);
    // A band of loops [first, first + loops) (a PolyPolygon call).
    void AddPolyPolygon(COLORREF colour, int first, int loops);
    // Draws the bands gathered so far with the DC's state of now, and
    // forgets them.
    void Draw(HDC dc);

private:
    struct Band {
        COLORREF colour;
        int first, loops;
        bool polygon; // one Polygon call
    };
    std::vector<POINT> m_points;
    std::vector<INT> m_counts;
    std::vector<size_t> m_starts; // of each loop in m_points
    std::vector<Band> m_bands;
};

} // namespace kmf::fill
