// The picture view's zoom model (see view_geometry.h).
#include "view_geometry.h"

#include <iterator>

namespace kpv {

// Converts between zoom, picture pixels and client coordinates for the view. Zoom 0 means fitted
// to the window and other values are percentages, so the mappings have a branch for each; the
// fitted one rests on ComputePictureRect. No state is kept here: callers pass sizes or a
// ViewMapping, and results that may lie outside the scroll range are left for them to clamp.
int NormaliseZoom(int a)
{
    if (a == 0) return 0;
    // A typed negative number is no zoom; it becomes the smallest.
    if (a < 10) return 10;
    if (a > 1000) a = 1000;
    // Rounds to the nearest hundred: 149 gives 100 and 150 gives 200.
    if (a >= 100) return (a + 50) / 100 * 100;
    // Below 100 only whole fractions 1/n remain: 66 gives n = 2 and so 50, while 40 gives n = 3
    // and so 33.
    const int n = static_cast<int>(100.0 / a + 0.6666);
    return 100 / n;
}

CRect ComputePictureRect(const CRect& client, int width, int height, int zoom)
{
    if (zoom != 0) {
        return CRect(0, 0, static_cast<int>(static_cast<long long>(zoom) * width / 100),
                     static_cast<int>(static_cast<long long>(zoom) * height / 100));
    }
    const int areaW = client.Width() - 4;
    const int areaH = client.Height() - 4;
    int w = width, h = height;
    // Fitting only shrinks, and a window too small for the 4 pixel margin leaves the size alone,
    // which also avoids a division by zero. A 1000x500 picture in a 504x404 client has factors 2
    // and 1.25; the larger gives 500x250, placed at 2,77.
    if ((width > areaW || height > areaH) && areaW > 0 && areaH > 0) {
        const float fx = static_cast<float>(width) / static_cast<float>(areaW);
        const float fy = static_cast<float>(height) / static_cast<float>(areaH);
        const float f = fx > fy ? fx : fy;
        w = static_cast<int>(static_cast<float>(width) / f + 0.5f);
        h = static_cast<int>(static_cast<float>(height) / f + 0.5f);
    }
    const int left = (client.Width() - w) / 2;
    const int top = (client.Height() - h) / 2;
    return CRect(left, top, left + w, top + h);
}

int FittedPercent(const CRect& client, int width, int height)
{
    if (width <= 0) return 100;
    const CRect r = ComputePictureRect(client, width, height, 0);
    return static_cast<int>(static_cast<long long>(r.Width()) * 100 / width);
}

int ZoomStepFromFit(int fittedPercent, bool in)
{
    static constexpr int steps[] = {25, 50, 100, 200, 400, 800};
    if (in) {
        // The step must be strictly larger, so a fitted scale of exactly 50 goes to 100, or to 25
        // on the way out.
        for (int s : steps)
            if (s > fittedPercent) return s;
        return 1000;
    }
    for (int i = static_cast<int>(std::size(steps)) - 1; i >= 0; --i)
        if (steps[i] < fittedPercent) return steps[i];
    return 10;
}

int MaxScroll(int extent, int client)
{
    return extent > client ? extent - client : 0;
}

int ClampScroll(int position, int extent, int client)
{
    const int max = MaxScroll(extent, client);
    if (position > max) position = max;
    if (position < 0) position = 0;
    return position;
}

ScrollBarState ScrollBarFor(int extent, int client, int cachedPosition)
{
    ScrollBarState s;
    s.page = 50;
    // Windows stops the thumb at maximum - page + 1. Extent 1000 in client 600 gives 449, and so a
    // last position of 400, just the hidden part.
    const int span = extent - client + 49;
    s.maximum = span > 0 ? span : 0;
    int pos = cachedPosition;
    if (extent < pos + client) pos = extent - client;
    if (pos < 0) pos = 0;
    s.position = pos;
    return s;
}

BOOL ClientToPicture(const ViewMapping& m, POINT& point)
{
    if (m.width <= 0 || m.height <= 0) return FALSE;
    long long px, py;
    if (m.zoom != 0) {
        // Half a magnified pixel is added to round to the nearest pixel boundary: at 400 percent,
        // client x 1 gives column 0 and x 2 gives column 1.
        const int half = m.zoom > 100 ? m.zoom / 200 : 0;
        px = (static_cast<long long>(m.hpos) + point.x + half) * 100 / m.zoom;
        py = (static_cast<long long>(m.vpos) + point.y + half) * 100 / m.zoom;
    } else {
        const CRect r = ComputePictureRect(m.client, m.width, m.height, 0);
        if (r.Width() <= 0 || r.Height() <= 0) return FALSE;
        px = static_cast<long long>(static_cast<float>(point.x - r.left) *
                                    (static_cast<float>(m.width) / static_cast<float>(r.Width())));
        py = static_cast<long long>(static_cast<float>(point.y - r.top) *
                                    (static_cast<float>(m.height) / static_cast<float>(r.Height())));
    }
    // The point is overwritten even when it lies outside the picture, so only the result tells
    // whether it is usable.
    point.x = static_cast<LONG>(px);
    point.y = static_cast<LONG>(py);
    return px >= 0 && px < m.width && py >= 0 && py < m.height;
}

CRect SelectionToClient(const ViewMapping& m, const RECT& s)
{
    if (m.width <= 0 || m.height <= 0) return CRect();
    if (m.zoom != 0) {
        auto x = [&](LONG c) { return static_cast<int>(static_cast<long long>(c) * m.zoom / 100 - m.hpos); };
        auto y = [&](LONG c) { return static_cast<int>(static_cast<long long>(c) * m.zoom / 100 - m.vpos); };
        return CRect(x(s.left), y(s.top), x(s.right), y(s.bottom));
    }
    const CRect r = ComputePictureRect(m.client, m.width, m.height, 0);
    // The width's scale serves both axes, as fitting keeps the proportions.
    const float f = static_cast<float>(r.Width()) / static_cast<float>(m.width);
    auto map = [f](LONG c, int origin) { return static_cast<int>(static_cast<float>(c) * f + 0.5f) + origin; };
    return CRect(map(s.left, r.left), map(s.top, r.top), map(s.right, r.left), map(s.bottom, r.top));
}

POINT CentrePicturePoint(const ViewMapping& m)
{
    const int cx = m.client.Width() / 2, cy = m.client.Height() / 2;
    // The fitted picture is centred, so its own middle is the answer.
    if (m.zoom == 0) return POINT{m.width / 2, m.height / 2};
    return POINT{static_cast<LONG>((static_cast<long long>(m.hpos) + cx) * 100 / m.zoom),
                 static_cast<LONG>((static_cast<long long>(m.vpos) + cy) * 100 / m.zoom)};
}

POINT ScrollForCentre(POINT p, int zoom, const CRect& client)
{
    const int cx = client.Width() / 2, cy = client.Height() / 2;
    return POINT{static_cast<LONG>(static_cast<long long>(p.x) * zoom / 100 - cx),
                 static_cast<LONG>(static_cast<long long>(p.y) * zoom / 100 - cy)};
}

} // namespace kpv
