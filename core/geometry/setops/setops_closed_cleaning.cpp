// The cleaning of a finished closed line: zero-length pieces, spikes and
// straight vertices in the middle of a straight run removed until none is
// left.
//
// The result is defined by scans from the first piece: each scan looks at
// every piece in order together with the two after it (around the ring),
// removes the piece when it has no length, or the piece after it when both
// are straight and their three starts are collinear, and after a removal
// looks again at the same place; scans repeat until one removes nothing.
// Which pieces survive, and so where the line starts, depends on that order,
// so it is kept exactly; but a scan only visits the pieces whose two
// successors changed since they were last looked at (a look at any other
// piece removes nothing), over a ring of links instead of erasing from the
// middle of an array. The cost is about the number of pieces, times the log
// of the queue, however many are removed.
#include <algorithm>
#include <functional>

#include "setops_internal.h"

namespace kmf::setops {

namespace {

bool SameUnit(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

// What a look at piece a (followed by b and c) removes.
enum class Removal { kNone, kSelf, kNext };

Removal Look(const OutPiece& a, const OutPiece& b, const OutPiece& c)
{
    const bool zero = a.cubic ? (SameUnit(a.s, a.c1) && SameUnit(a.s, a.c2) && SameUnit(a.s, b.s)) : SameUnit(a.s, b.s);
    if (zero) return Removal::kSelf;
    if (!a.cubic && !b.cubic) {
        const i64 ux = i64(b.s.x) - a.s.x, uy = i64(b.s.y) - a.s.y;
        const i64 vx = i64(c.s.x) - b.s.x, vy = i64(c.s.y) - b.s.y;
        if (Cross(ux, uy, vx, vy) == 0) return Removal::kNext; // a spike, or a vertex on a straight run
    }
    return Removal::kNone;
}

} // namespace

void CleanClosed(Vec<OutPiece>& p)
{
    const INT n = static_cast<INT>(p.size());
    if (n < 2) return;
    Vec<INT> next(static_cast<size_t>(n)), prev(static_cast<size_t>(n));
    Vec<char> alive(static_cast<size_t>(n), 1);
    for (INT i = 0; i < n; ++i) {
        next[static_cast<size_t>(i)] = i + 1 == n ? 0 : i + 1;
        prev[static_cast<size_t>(i)] = i == 0 ? n - 1 : i - 1;
    }
    INT size = n;
    // The pieces each scan still has to look at, lowest index first: the
    // first scan looks at all in order; a piece behind the one being looked
    // at waits for the next scan, one ahead of it (around the ring's end) for
    // this one. queued: the scan a piece waits for, -1 none.
    const std::greater<INT> later;
    Vec<INT> now, after;
    Vec<INT> queued(static_cast<size_t>(n), 0);
    INT scan = 0;
    INT at = -1; // the piece being looked at
    bool changed = false;
    auto wake = [&](INT y) {
        if (y == at) return; // looked at again anyway
        const INT when = y > at ? scan : scan + 1;
        if (queued[static_cast<size_t>(y)] == when) return;
        queued[static_cast<size_t>(y)] = when;
        Vec<INT>& q = when == scan ? now : after;
        q.push_back(y);
        std::push_heap(q.begin(), q.end(), later);
    };
    auto unlink = [&](INT e) {
        const INT a = prev[static_cast<size_t>(e)], b = next[static_cast<size_t>(e)];
        next[static_cast<size_t>(a)] = b;
        prev[static_cast<size_t>(b)] = a;
        alive[static_cast<size_t>(e)] = 0;
        --size;
    };
    // Looks at piece x until a look removes nothing or removes x.
    auto look = [&](INT x) {
        if (!alive[static_cast<size_t>(x)] || queued[static_cast<size_t>(x)] != scan) return;
        queued[static_cast<size_t>(x)] = -1;
        at = x;
        while (size >= 2) {
            const INT b = next[static_cast<size_t>(x)], c = next[static_cast<size_t>(b)];
            const Removal r = Look(p[static_cast<size_t>(x)], p[static_cast<size_t>(b)], p[static_cast<size_t>(c)]);
            if (r == Removal::kNone) break;
            changed = true;
            if (r == Removal::kSelf) {
                // The looks at the two pieces before it see other successors now.
                const INT p1 = prev[static_cast<size_t>(x)], p2 = prev[static_cast<size_t>(p1)];
                unlink(x);
                if (alive[static_cast<size_t>(p1)]) wake(p1);
                if (alive[static_cast<size_t>(p2)]) wake(p2);
                break;
            }
            unlink(b);
            wake(prev[static_cast<size_t>(x)]);
        }
        at = -1;
    };
    auto drain = [&] {
        while (!now.empty() && size >= 2) {
            std::pop_heap(now.begin(), now.end(), later);
            const INT x = now.back();
            now.pop_back();
            look(x);
        }
    };
    for (INT x = 0; x < n && size >= 2; ++x) look(x);
    drain();
    while (changed && size >= 2) {
        changed = false;
        ++scan;
        now.swap(after);
        after.clear();
        drain();
    }
    size_t k = 0;
    for (INT i = 0; i < n; ++i)
        if (alive[static_cast<size_t>(i)]) p[k++] = p[static_cast<size_t>(i)];
    p.resize(k);
}

} // namespace kmf::setops
