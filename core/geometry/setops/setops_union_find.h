// Disjoint sets of the indexes 0 .. n - 1, joined by the smaller root: a
// parent never exceeds its child, so a set's root is its lowest index (the
// faces' components rely on it). Library-internal.
#pragma once

#include <algorithm>
#include <numeric>

#include "setops_internal.h"

namespace kmf::setops {

struct UnionFind {
    Vec<INT> p;
    explicit UnionFind(size_t n) : p(n) { std::iota(p.begin(), p.end(), 0); }
    INT Find(INT x)
    {
        while (p[static_cast<size_t>(x)] != x) {
            p[static_cast<size_t>(x)] = p[static_cast<size_t>(p[static_cast<size_t>(x)])];
            x = p[static_cast<size_t>(x)];
        }
        return x;
    }
    void Join(INT a, INT b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b) p[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
};

} // namespace kmf::setops
