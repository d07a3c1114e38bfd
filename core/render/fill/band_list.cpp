// A gradient's bands gathered as loops of points and drawn in one band fill or one
// polygon call each.
#include "band_list.h"

#include "win/gdi_bands.h"

namespace kmf::fill {

// Point loops gather in one shared array, and bands refer to them by loop index; drawing hands the
// bands over in the order added, then empties the list.
int BandList::AddLoop(const POINT* points, int count)
{
    // Taken before the points are appended: loops of 4 and 3 points start at 0 and 4.
    m_starts.push_back(m_points.size());
    m_counts.push_back(count);
    if (points && count > 0) m_points.insert(m_points.end(), points, points + count);
    return static_cast<int>(m_counts.size()) - 1;
}

void BandList::AddPolygon(COLORREF colour, const POINT* points, int count)
{
    m_bands.push_back(Band{colour, AddLoop(points, count), 1, true});
}

void BandList::AddPolyPolygon(COLORREF colour, int first, int loops)
{
    // The band's loops must have been added back to back, since drawing reads their points and
    // counts as one run from the first.
    m_bands.push_back(Band{colour, first, loops, false});
}

void BandList::Draw(HDC dc)
{
    if (m_bands.empty()) return;
    std::vector<KVGDIBAND> list;
    list.reserve(m_bands.size());
    for (const Band& b : m_bands) list.push_back(KVGDIBAND{b.colour, b.first, b.loops});
    if (!kvGdiFillBands(dc, m_points.data(), m_counts.data(), static_cast<INT>(m_counts.size()), list.data(),
                        static_cast<UINT>(list.size()))) {
        // When the single call returns zero, each band is painted with its own brush.
        for (const Band& b : m_bands) {
            HBRUSH brush = CreateSolidBrush(b.colour);
            HGDIOBJ old = SelectObject(dc, brush);
            const POINT* points = m_points.data() + m_starts[static_cast<size_t>(b.first)];
            if (b.polygon)
                Polygon(dc, points, m_counts[static_cast<size_t>(b.first)]);
            else
                PolyPolygon(dc, points, m_counts.data() + b.first, b.loops);
            SelectObject(dc, old);
            DeleteObject(brush);
        }
    }
    // Loop indices handed out earlier are void from here; numbering restarts at 0.
    m_points.clear();
    m_counts.clear();
    m_starts.clear();
    m_bands.clear();
}

} // namespace kmf::fill
