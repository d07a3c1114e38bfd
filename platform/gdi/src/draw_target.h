// What an output call draws into: a DC's pixels and its effective clip.
#pragma once

#include "dc_state.h"
#include "gdi_objects.h"
#include "pixels.h"

#include <QRect>
#include <QRegion>

#include <algorithm>
#include <memory>
#include <vector>

namespace kvgdi {

// What an output call draws into: the pixels and the effective clip (device
// bounds, system clip and the DC's clip region), both in device coordinates.
struct Target {
    Pixels px;
    QRect bounds;         // of the clip
    bool rectClip = true; // the clip is one rectangle (bounds)
    // Otherwise its rectangles, y-x banded as a QRegion holds them; shared
    // with the DC's clip cache.
    std::shared_ptr<const std::vector<QRect>> rectList;
    const std::vector<QRect>& rects() const
    {
        static const std::vector<QRect> none;
        return rectList ? *rectList : none;
    }
    // Bounds and rectangles of a clip region.
    void setClip(const QRegion& c)
    {
        bounds = c.boundingRect();
        rectClip = c.rectCount() <= 1;
        rectList = rectClip ? nullptr : std::make_shared<const std::vector<QRect>>(c.begin(), c.end());
    }
    bool empty() const { return bounds.isEmpty(); }
    bool visible(int x, int y) const;
    // Calls f(x0, x1) (half-open) for the visible parts of row y between x0 and x1.
    template <class F>
    void clipSpan(int y, int x0, int x1, F&& f) const
    {
        if (y < bounds.top() || y > bounds.bottom()) return;
        if (rectClip) {
            int a = std::max(x0, bounds.left()), b = std::min(x1, bounds.right() + 1);
            if (a < b) f(a, b);
            return;
        }
        // The band of row y, found by halving: bottoms never decrease.
        const std::vector<QRect>& all = rects();
        auto r = std::partition_point(all.begin(), all.end(), [y](const QRect& q) { return q.bottom() < y; });
        for (; r != all.end() && r->top() <= y; ++r) {
            int a = std::max(x0, r->left()), b = std::min(x1, r->right() + 1);
            if (a < b) f(a, b);
        }
    }
};
QRegion effectiveClip(const Dc& dc);
bool makeTarget(const Dc& dc, Target& t);
Pixels surfacePixels(const Dc& dc);
std::shared_ptr<Bitmap> bitmapOf(const Dc& dc);

} // namespace kvgdi
