// Offset segments of a polyline: round pens offset perpendicular to each
// segment, calligraphic pens along their nib.
#include "kmf/internal/geometry/stroke_offset.h"

#include <bit>
#include <cmath>
#include <cstdint>

// Projects p at a right angle onto the line through a and b. For a (0,0), b (1,1) and p (2,0), y
// is 2 / 2 = 1 and x follows as 1. Vertical and horizontal lines are handled apart, which also
// keeps dy from being zero in the division below.
void ToLineF(const tagFPOINT* a, const tagFPOINT* b, const tagFPOINT* p, tagFPOINT* out)
{
    if (!a || !b || !p || !out) return;
    *out = *p;
    if (a->x == b->x) {
        out->x = b->x;
    } else if (a->y == b->y) {
        out->y = b->y;
    } else {
        const float dx = b->x - a->x, dy = b->y - a->y;
        const float y = (a->y * dx * dx + p->y * dy * dy + (p->x - a->x) * dx * dy) / (dx * dx + dy * dy);
        out->y = y;
        out->x = a->x + dx * (y - a->y) / dy;
    }
}

// Writes count - 1 segments to each of plus and minus, which must have room for them; fewer than
// two points write nothing.
void OffsetPolylineSegments(tagFSEGMENT* plus, tagFSEGMENT* minus, const tagFPOINT* P, int count, float width,
                            float angle, float proportion)
{
    if (!plus || !minus || !P) return;
    const float h = width / 2;
    // Only exactly 1 means a round pen; 0.99 already takes the nib path.
    const bool round = std::bit_cast<std::uint32_t>(proportion) == std::bit_cast<std::uint32_t>(1.0f);
    tagFPOINT nib{0, 0};
    float across2 = 0; // (proportion * h)^2: the thinnest the stroke may get
    if (!round) {
        // The small turn, in radians, keeps nib.y from being exactly 0 at angle 0. A horizontal
        // segment then still has a normal part that can be scaled up below.
        const float a = angle + 0.0001f;
        nib = tagFPOINT{static_cast<float>(h * std::cos(static_cast<double>(a))),
                        static_cast<float>(h * std::sin(static_cast<double>(a)))};
        across2 = (proportion * h) * (proportion * h);
    }
    for (int i = 0; i + 1 < count; ++i) {
        const float dx = P[i + 1].x - P[i].x, dy = P[i + 1].y - P[i].y;
        tagFPOINT o{0, 0};
        if (round) {
            const float len =
                static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
            if (len != 0) {
                // Dividing by q gives the normal a length of width / 2. For width 4 and a segment
                // from (0,0) to (10,0), q is 5 and o is (0,-2). A zero-length segment keeps a zero
                // offset.
                const float q = 2 * len / width;
                o = tagFPOINT{dy / q, -dx / q};
            }
        } else {
            o = nib;
            if (proportion != 0) {
                const tagFPOINT normal{P[i].x + dy, P[i].y - dx};
                const tagFPOINT tip{P[i].x + nib.x, P[i].y + nib.y};
                tagFPOINT foot;
                ToLineF(&P[i], &normal, &tip, &foot);
                const tagFPOINT c{foot.x - P[i].x, foot.y - P[i].y};
                const float c2 = c.x * c.x + c.y * c.y;
                // c is the part of the nib across the segment. With width 10, proportion 0.2,
                // angle 0 and a horizontal segment at the origin, c is about (0, 0.0005) and the
                // minimum is 1, so o becomes about (0, 1). A nib that is wide enough is used
                // whole.
                if (c2 > 0 && c2 < across2) {
                    const float s = static_cast<float>(std::sqrt(static_cast<double>(across2) / c2));
                    o = tagFPOINT{c.x * s, c.y * s};
                }
            }
        }
        plus[i] = tagFSEGMENT{{P[i].x + o.x, P[i].y + o.y}, {P[i + 1].x + o.x, P[i + 1].y + o.y}};
        minus[i] = tagFSEGMENT{{P[i].x - o.x, P[i].y - o.y}, {P[i + 1].x - o.x, P[i + 1].y - o.y}};
    }
}
