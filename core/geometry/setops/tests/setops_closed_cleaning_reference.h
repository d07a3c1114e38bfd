// The cleaning of closed lines as the result builder first did it, erasing
// each removed piece from the middle of the array: the reference that the
// linked cleaning must reproduce piece for piece.
#pragma once

#include "setops/setops_internal.h"

namespace setops_reference {

inline void CleanClosedByErasing(kmf::setops::Vec<kmf::setops::OutPiece>& p)
{
    using kmf::setops::i64;
    auto same = [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; };
    bool changed = true;
    while (changed && p.size() >= 2) {
        changed = false;
        for (size_t i = 0; i < p.size() && p.size() >= 2;) {
            const size_t n = p.size();
            const kmf::setops::OutPiece& a = p[i];
            const kmf::setops::OutPiece& b = p[(i + 1) % n];
            const bool zero = a.cubic ? (same(a.s, a.c1) && same(a.s, a.c2) && same(a.s, b.s)) : same(a.s, b.s);
            if (zero) {
                p.erase(p.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                continue;
            }
            if (!a.cubic && !b.cubic) {
                const POINT& c = p[(i + 2) % n].s;
                const i64 ux = i64(b.s.x) - a.s.x, uy = i64(b.s.y) - a.s.y;
                const i64 vx = i64(c.x) - b.s.x, vy = i64(c.y) - b.s.y;
                if (kmf::setops::Cross(ux, uy, vx, vy) == 0) {
                    p.erase(p.begin() + static_cast<std::ptrdiff_t>((i + 1) % n));
                    changed = true;
                    if ((i + 1) % n < i) --i;
                    continue;
                }
            }
            ++i;
        }
    }
}

} // namespace setops_reference
