// Set operations on poly-polylines at the level of regions: an operand is
// split into outer lines with their holes (even-odd rule), the regions of the
// two operands are combined line pair by line pair.
#include <algorithm>
#include <functional>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "path_measure_internal.h"
#include "kmf/geometry/poly_setops.h"
#include "setops_internal.h"
#include "mega_ppline_internal.h"

namespace {

// A working poly-polyline that owns its lines.
struct Lines {
    // Each entry owns its point arrays, and assigning a tagMEGAPLINE copies only the struct. An
    // entry must therefore sit in one Lines at a time: whoever moves it out blanks the old slot or
    // clears the old vector, otherwise both destructors would Delete the same arrays.
    std::vector<tagMEGAPLINE> v;

    Lines() = default;
    ~Lines() { Clear(); }
    Lines(Lines&& o) noexcept : v(std::move(o.v)) { o.v.clear(); }
    Lines& operator=(Lines&& o) noexcept
    {
        // Without this test a self-assignment would Delete the lines it is about to take over.
        if (this != &o) {
            Clear();
            v = std::move(o.v);
            o.v.clear();
        }
        return *this;
    }
    // Implicit copies would give the same arrays two owners; a real duplicate has to be asked for
    // through Copy().
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    void Clear()
    {
        for (tagMEGAPLINE& l : v) Delete(l);
        v.clear();
    }
    Lines Copy() const
    {
        Lines c;
        for (const tagMEGAPLINE& l : v) c.AddCopy(l);
        return c;
    }
    void AddCopy(const tagMEGAPLINE& l)
    {
        tagMEGAPLINE c{};
        MegaPLineCopy(&c, &l);
        v.push_back(c);
    }
    // Takes over the lines of a separately allocated result.
    void AddResult(tagMEGAPPLINE* r)
    {
        if (!r) return;
        for (int i = 0; i < r->nLines; ++i) {
            v.push_back(r->lpLines[i]);
            // The blanked entry keeps Delete(r) from freeing arrays that now belong to v.
            r->lpLines[i] = tagMEGAPLINE{};
        }
        r->nLines = 0;
        Delete(r);
    }
    void Append(Lines&& o)
    {
        for (tagMEGAPLINE& l : o.v) v.push_back(l);
        // Drops the entries without Delete, because their arrays changed owner in the loop above.
        o.v.clear();
    }
    void Compact()
    {
        // Moves the lines with points forward in place and keeps their order: {A, none, B} becomes
        // {A, B} with w = 2. Slots from w on hold stale struct copies or deleted lines, so resize
        // drops them without another Delete. Indices into v taken before the call are invalid
        // afterwards.
        size_t w = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i].nPoints > 0)
                v[w++] = v[i];
            else
                Delete(v[i]);
        }
        v.resize(w);
    }
    bool Empty() const
    {
        for (const tagMEGAPLINE& l : v)
            if (l.nPoints > 0) return false;
        return true;
    }
    // Frees one line but leaves its slot, so indices stay valid during a scan. The loops here then
    // skip such a slot by its point count, and Compact removes it later.
    static void Empty(tagMEGAPLINE& l) { Delete(l); }
};

// Either a closed outer line with the holes directly inside it, or all open lines of an operand
// gathered in outer with no holes. UnionRegions can produce a region with several outer lines.
struct Region {
    Lines outer;
    Lines holes;
    // The first outer line answers for the whole region; this works because SplitIntoRegions never
    // mixes open and closed lines in one region.
    bool Closed() const { return !outer.v.empty() && outer.v[0].bClosed != 0; }
    bool Empty() const { return outer.v.empty() && holes.v.empty(); }
};
using Regions = std::vector<Region>;

// Compares the two lines and builds the result in one step. For a difference the order matters: b
// is taken away from a.
Lines Build(const tagMEGAPLINE& a, const tagMEGAPLINE& b, int code)
{
    MPLOP_LINEPAIR pair;
    pair.Compare(&a, &b);
    Lines r;
    r.AddResult(pair.BuildResult(code));
    return r;
}

// Builds from a comparison that has already been made, so a caller that had to look at the pair's
// flags first does not compare twice.
Lines BuildPair(MPLOP_LINEPAIR& pair, int code)
{
    Lines r;
    r.AddResult(pair.BuildResult(code));
    return r;
}

// Each line of p is combined with l on its own and replaced by whatever comes out, which may be
// nothing or several lines. A null result simply removes the line.
void ReplaceEachBy(Lines& p, const tagMEGAPLINE& l, int code)
{
    p.Compact();
    Lines out;
    for (const tagMEGAPLINE& x : p.v) out.Append(Build(x, l, code));
    p = std::move(out);
}

void IntersectLinesWith(Lines& p, const tagMEGAPLINE& l)
{
    ReplaceEachBy(p, l, MPLOP_INTERSECTION);
}
void SubtractLineFrom(Lines& p, const tagMEGAPLINE& l)
{
    ReplaceEachBy(p, l, MPLOP_DIFFERENCE);
}

// Adds l to a set of lines so that overlapping lines become one. The first pass sorts the lines of
// p: those inside l are dropped, those that cross l are marked, and if l lies inside one of them
// nothing is added. The second pass merges the marked lines into l.
void AddLineAsUnion(Lines& p, const tagMEGAPLINE& l)
{
    p.Compact();
    std::vector<char> marked(p.v.size(), 0);
    bool any = false;
    for (size_t i = 0; i < p.v.size(); ++i) {
        MPLOP_LINEPAIR pair;
        pair.Compare(&p.v[i], &l);
        if (pair.bNoCrossing) {
            if (pair.nFirstInside)
                Lines::Empty(p.v[i]);
            else if (pair.nSecondInside)
                return; // already covered
        } else {
            marked[i] = 1;
            any = true;
        }
    }
    if (!any) {
        p.AddCopy(l);
        return;
    }
    // u holds the union so far. With A and B both crossing l and each union giving one line, u
    // goes from {l} to {emptied, l+A} to {emptied, emptied, l+A+B}. Results go to the end, so the
    // next marked line meets the grown union; the loop uses indices because Append can reallocate
    // u.v.
    Lines u;
    u.AddCopy(l);
    for (size_t i = 0; i < p.v.size(); ++i) {
        if (!marked[i]) continue;
        for (size_t j = 0; j < u.v.size(); ++j) {
            // Line i was merged in the previous step and now lives on inside u.
            if (p.v[i].nPoints == 0) break;
            if (u.v[j].nPoints == 0) continue;
            MPLOP_LINEPAIR pair;
            pair.Compare(&u.v[j], &p.v[i]);
            if (pair.bNoCrossing) continue;
            Lines r = BuildPair(pair, MPLOP_UNION);
            u.Append(std::move(r));
            Lines::Empty(p.v[i]);
            Lines::Empty(u.v[j]);
        }
    }
    u.Compact();
    p.Append(std::move(u));
    p.Compact();
}

// Removes the common part from both sides, which is what the even-odd rule asks for: an area
// covered twice counts as empty. Spans 0..10 and 5..15 become 0..5 and 10..15. Both results are
// computed from the unchanged inputs; overwriting a first would leave 5..10 in b.
void SubtractMutually(Lines& a, Lines& b)
{
    Lines a2 = a.Copy();
    for (const tagMEGAPLINE& l : b.v) SubtractLineFrom(a2, l);
    Lines b2 = b.Copy();
    for (const tagMEGAPLINE& l : a.v) SubtractLineFrom(b2, l);
    a = std::move(a2);
    b = std::move(b2);
}

// Pairs (s < p), in order, of lines whose control-point boxes meet (closed
// intervals); a sweep over the boxes sorted by left edge.
std::vector<std::pair<size_t, size_t>> MeetingPairs(const std::vector<tagMEGAPLINE>& lines)
{
    const size_t n = lines.size();
    std::vector<RECT> box(n);
    std::vector<size_t> order;
    for (size_t i = 0; i < n; ++i) {
        const tagMEGAPLINE& l = lines[i];
        // Skipped lines keep their index, so the returned pairs always index the caller's vector.
        if (l.nPoints <= 0 || !l.lpPoints) continue;
        GetPointsBoundRect(l.lpPoints, l.nPoints, &box[i]);
        order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return box[a].left < box[b].left; });
    std::vector<std::pair<size_t, size_t>> pairs;
    std::vector<size_t> active;
    for (size_t i : order) {
        size_t w = 0;
        for (size_t a : active) {
            // Boxes arrive by ascending left edge, so one that ends before this left edge cannot
            // meet a later box either. The comparison is strict to keep touching boxes: right 10
            // stays for left 10 and goes for left 11.
            if (box[a].right < box[i].left) continue; // ends before: gone for good
            active[w++] = a;
            if (BoxesMeet(box[a], box[i])) pairs.emplace_back(std::min(a, i), std::max(a, i));
        }
        active.resize(w);
        active.push_back(i);
    }
    // The sweep finds pairs in left-edge order. Sorting by index fixes which crossing pair the
    // caller resolves first, and its result can depend on that.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Works on copies, so the input lines stay untouched. First crossings among closed lines are
// resolved, then nesting is turned into outer lines with holes, and finally the open lines follow
// as one last region.
Regions SplitIntoRegions(const tagMEGAPLINE* lines, size_t count)
{
    Lines c, o;
    for (size_t i = 0; i < count; ++i) {
        if (lines[i].nPoints < 2) continue; // not a line
        (lines[i].bClosed ? c : o).AddCopy(lines[i]);
    }
    // Crossing closed lines give way to their mutual differences. Lines that
    // share a boundary stretch can keep crossing after each exchange; the scan
    // restarts a bounded number of times. Only pairs whose boxes meet can
    // cross or contain each other; the others are apart, which is what their
    // comparison would answer.
    int restarts = 0;
    // Taken from the initial number of closed lines, although c.v may grow later: 3 lines allow 32
    // + 4 * 3 = 44 exchanges.
    const int maxRestarts = 32 + 4 * static_cast<int>(c.v.size());
    // The pass that finds no crossing also gives the containment of its pairs.
    struct Relation {
        size_t s, p;
        int v; // 2: s inside p, 3: p inside s
    };
    std::vector<Relation> relations;
    bool complete = false;
    while (!complete) {
        // Relations from an interrupted pass refer to indices that the exchange has shifted.
        relations.clear();
        bool crossed = false;
        for (const auto& [s, p] : MeetingPairs(c.v)) {
            MPLOP_LINEPAIR pair;
            pair.Compare(&c.v[s], &c.v[p]);
            if (pair.bNoCrossing) {
                if (pair.nFirstInside)
                    relations.push_back({s, p, 2});
                else if (pair.nSecondInside)
                    relations.push_back({s, p, 3});
                continue;
            }
            if (restarts >= maxRestarts) continue; // give up exchanging; the pair counts as apart
            Lines a, b;
            a.v.push_back(c.v[s]);
            b.v.push_back(c.v[p]);
            // a and b now own these two lines; blanking the slots stops c from freeing them and
            // lets Compact remove them.
            c.v[s] = tagMEGAPLINE{};
            c.v[p] = tagMEGAPLINE{};
            SubtractMutually(a, b);
            c.Compact();
            c.Append(std::move(a));
            c.Append(std::move(b));
            c.Compact();
            ++restarts;
            crossed = true;
            // The remaining pairs were computed for the old c.v and no longer match its indices,
            // so the scan starts over with new boxes.
            break;
        }
        complete = !crossed;
    }
    // Containment: for each line the lines it lies in and the lines in it.
    const size_t n = c.v.size();
    std::vector<std::vector<size_t>> inside(n); // inside[t]: the lines that t lies in
    std::vector<std::vector<size_t>> holds(n);  // holds[s]: the lines inside s
    for (const Relation& r : relations) {
        // Both relation kinds are brought to one form: line "in" lies inside line "out".
        const size_t in = r.v == 2 ? r.s : r.p, out = r.v == 2 ? r.p : r.s;
        inside[in].push_back(out);
        holds[out].push_back(in);
    }
    for (auto& h : holds) std::sort(h.begin(), h.end());
    // Regions: repeatedly the lowest line inside no remaining line becomes an
    // outer line, and the lines directly inside it (inside it and nothing else
    // that remains) its holes; taken lines no longer count as containers.
    std::vector<int> containers(n);
    std::vector<char> taken(n, 0);
    std::priority_queue<size_t, std::vector<size_t>, std::greater<size_t>> free;
    for (size_t k = 0; k < n; ++k) {
        containers[k] = static_cast<int>(inside[k].size());
        if (containers[k] == 0) free.push(k);
    }
    Regions out;
    while (!free.empty()) {
        const size_t s = free.top();
        free.pop();
        if (taken[s]) continue;
        Region r;
        r.outer.v.push_back(c.v[s]);
        c.v[s] = tagMEGAPLINE{};
        taken[s] = 1;
        std::vector<size_t> now{s};
        for (size_t t : holds[s]) {
            // A count of 1 means that s is the only remaining line around t. This needs the counts
            // from before s is subtracted, so the decrements wait until all holes are collected.
            if (taken[t] || containers[t] != 1) continue;
            r.holes.v.push_back(c.v[t]);
            c.v[t] = tagMEGAPLINE{};
            taken[t] = 1;
            now.push_back(t);
        }
        for (size_t u : now)
            for (size_t v : holds[u])
                if (!taken[v] && --containers[v] == 0) free.push(v);
        out.push_back(std::move(r));
    }
    if (!o.v.empty()) {
        // Being last and not Closed(), this region can be recognised by the set operations, which
        // treat open lines apart from areas.
        Region r;
        r.outer = std::move(o);
        out.push_back(std::move(r));
    }
    return out;
}

Regions SplitIntoRegions(const Lines& l)
{
    return SplitIntoRegions(l.v.data(), l.v.size());
}

// Copies the lines, so the region keeps its own. A region emptied by UnionRegions adds nothing.
void AppendRegion(Lines& out, const Region& r)
{
    for (const tagMEGAPLINE& l : r.outer.v) out.AddCopy(l);
    for (const tagMEGAPLINE& l : r.holes.v) out.AddCopy(l);
}

// ---------------------------------------------------------------------------

Lines Intersection(Regions& ra, Regions& rb)
{
    Lines result;
    for (Region& a : ra)
        for (Region& b : rb) {
            if (a.Closed() && b.Closed()) {
                MPLOP_LINEPAIR pair;
                pair.Compare(&a.outer.v[0], &b.outer.v[0]);
                if (!pair.Overlap()) continue;
                Lines r = BuildPair(pair, MPLOP_INTERSECTION);
                // Holes that lie entirely within a result line. They wait here until the holes of
                // both operands are known, because holes from a and b may overlap each other.
                Lines pending;
                auto cutHoles = [&](const Lines& holes) {
                    for (const tagMEGAPLINE& h : holes.v) {
                        // Pieces cut by this hole are kept apart until the loop ends: appending to
                        // r.v while iterating over it would invalidate the iteration, and the
                        // pieces need no second comparison with the same hole.
                        Lines collected;
                        for (tagMEGAPLINE& line : r.v) {
                            if (line.nPoints == 0) continue;
                            MPLOP_LINEPAIR hp;
                            hp.Compare(&line, &h);
                            if (hp.bNoCrossing) {
                                if (hp.nFirstInside)
                                    Lines::Empty(line);
                                else if (hp.nSecondInside)
                                    pending.AddCopy(h);
                            } else {
                                collected.Append(BuildPair(hp, MPLOP_DIFFERENCE));
                                Lines::Empty(line);
                            }
                        }
                        r.Compact();
                        r.Append(std::move(collected));
                    }
                };
                cutHoles(a.holes);
                if (r.v.empty()) continue;
                cutHoles(b.holes);
                if (r.v.empty()) continue;
                if (!pending.v.empty()) {
                    // The waiting holes are merged before they are subtracted. A point in two
                    // overlapping hole lines would lie inside 3 lines together with the outer one,
                    // which is odd and would fill it again; after merging it lies inside 2 and
                    // stays empty.
                    Lines g;
                    g.AddCopy(pending.v[0]);
                    for (size_t k = 1; k < pending.v.size(); ++k) AddLineAsUnion(g, pending.v[k]);
                    for (const tagMEGAPLINE& line : g.v) SubtractLineFrom(r, line);
                }
                result.Append(std::move(r));
            } else if (a.Closed() && !b.outer.v.empty()) {
                for (const tagMEGAPLINE& line : b.outer.v) result.Append(Build(a.outer.v[0], line, MPLOP_INTERSECTION));
            } else if (b.Closed() && !a.outer.v.empty()) {
                // The operands keep the order a, b, as in the branch above. Two open regions match
                // no branch and add nothing.
                for (const tagMEGAPLINE& line : a.outer.v) result.Append(Build(line, b.outer.v[0], MPLOP_INTERSECTION));
            }
        }
    return result;
}

// Takes each closed region of a and cuts it by one region of b after the other. Regions of a are
// moved out, so ra is used up by the call.
Lines Difference(Regions& ra, Regions& rb)
{
    Lines result;
    for (Region& a : ra) {
        if (!a.Closed()) continue; // open lines have no area to keep
        // The pieces of a that are left after the regions of b handled so far.
        Regions w;
        w.push_back(std::move(a));
        for (Region& b : rb) {
            if (!b.Closed()) continue;
            for (size_t wi = 0; wi < w.size();) {
                Region& cur = w[wi];
                MPLOP_LINEPAIR pair;
                pair.Compare(&cur.outer.v[0], &b.outer.v[0]);
                // Two kinds of "nothing" must be kept apart: no value means the piece stays as it
                // is, while a value without lines means that nothing of the piece remains and it
                // is erased.
                std::optional<Lines> n;
                if (pair.bNoCrossing) {
                    if (pair.nFirstInside) { // w inside b: what lies in b's holes survives
                        n = b.holes.Copy();
                        IntersectLinesWith(*n, cur.outer.v[0]);
                        for (const tagMEGAPLINE& h : cur.holes.v) SubtractLineFrom(*n, h);
                    } else if (pair.nSecondInside) { // b inside w: a new hole with islands
                        n = cur.holes.Copy();
                        // Merging b's outer line with the existing holes avoids overlapping hole
                        // lines, whose common part the even-odd rule would fill again.
                        AddLineAsUnion(*n, b.outer.v[0]);
                        Lines islands = b.holes.Copy();
                        for (const tagMEGAPLINE& h : cur.holes.v) SubtractLineFrom(islands, h);
                        // The outer line may be moved out because cur is replaced below. The list
                        // is flat here; SplitIntoRegions works out again which line is outer, hole
                        // or island.
                        n->Append(std::move(cur.outer));
                        n->Append(std::move(islands));
                    }
                } else {
                    Lines d = BuildPair(pair, MPLOP_DIFFERENCE);
                    if (!d.v.empty()) {
                        for (const tagMEGAPLINE& h : cur.holes.v) SubtractLineFrom(d, h);
                        n = std::move(d);
                    }
                    // The difference above used b's outer line alone. What cur shares with a hole
                    // of b was never covered by b, so it is added back, less cur's own holes.
                    for (const tagMEGAPLINE& g : b.holes.v) {
                        MPLOP_LINEPAIR gp;
                        gp.Compare(&cur.outer.v[0], &g);
                        if (!gp.Overlap()) continue;
                        Lines f = BuildPair(gp, MPLOP_INTERSECTION);
                        for (const tagMEGAPLINE& h : cur.holes.v) SubtractLineFrom(f, h);
                        if (n)
                            n->Append(std::move(f));
                        else
                            n = std::move(f);
                    }
                }
                if (!n) {
                    ++wi;
                    continue;
                }
                // Entries without points would otherwise make an erased piece look as if something
                // were left.
                n->Compact();
                if (n->v.empty()) {
                    w.erase(w.begin() + static_cast<std::ptrdiff_t>(wi));
                    continue;
                }
                Regions s = SplitIntoRegions(*n);
                const size_t k = s.size();
                w.erase(w.begin() + static_cast<std::ptrdiff_t>(wi));
                w.insert(w.begin() + static_cast<std::ptrdiff_t>(wi), std::make_move_iterator(s.begin()),
                         std::make_move_iterator(s.end()));
                // The new pieces are already cut by this b, so they are skipped. With w = {A, B}
                // and A split in two, w becomes {A1, A2, B} and wi = 2 points at B.
                wi += k;
            }
        }
        for (Region& r : w) {
            for (const tagMEGAPLINE& l : r.outer.v) result.AddCopy(l);
            for (const tagMEGAPLINE& l : r.holes.v) result.AddCopy(l);
        }
    }
    return result;
}

// Merges y and x if any of their outer lines overlap. On success the result owns everything and
// both arguments are left empty; without an overlap the return has no value and both stay
// unchanged. Union relies on this to tell used regions from untouched ones.
std::optional<Region> UnionRegions(Region& x, Region& y)
{
    std::vector<char> usedX(x.outer.v.size(), 0), usedY(y.outer.v.size(), 0);
    std::optional<Region> r;
    for (size_t i = 0; i < x.outer.v.size(); ++i)
        for (size_t j = 0; j < y.outer.v.size(); ++j) {
            if (usedX[i] || usedY[j]) continue;
            MPLOP_LINEPAIR pair;
            pair.Compare(&x.outer.v[i], &y.outer.v[j]);
            if (!pair.Overlap()) continue;
            if (!r) r.emplace();
            Lines u = BuildPair(pair, MPLOP_UNION);
            if (u.v.size() < 2) {
                r->outer.Append(std::move(u));
            } else {
                // A union of several lines can enclose a gap, as when two C shapes close around
                // one, so the lines are sorted into outer lines and holes.
                Regions s = SplitIntoRegions(u);
                for (Region& e : s) {
                    r->outer.Append(std::move(e.outer));
                    r->holes.Append(std::move(e.holes));
                }
            }
            usedX[i] = usedY[j] = 1;
        }
    if (!r) return r;
    // Further outer lines of either region that meet the union so far.
    for (size_t k = 0; k < r->outer.v.size(); ++k) {
        for (Region* side : {&x, &y}) {
            std::vector<char>& used = side == &x ? usedX : usedY;
            for (size_t i = 0; i < side->outer.v.size(); ++i) {
                if (used[i]) continue;
                MPLOP_LINEPAIR pair;
                pair.Compare(&r->outer.v[k], &side->outer.v[i]);
                if (!pair.Overlap()) continue;
                used[i] = 1;
                r->outer.Append(BuildPair(pair, MPLOP_UNION));
            }
        }
    }
    r->outer.Compact();
    // A hole survives where the other region does not cover it: outside the other's outer lines,
    // or inside one of its holes as well. Here the outside part is taken for both sides, and the
    // loop below adds the common part. If x covers 0..10 with hole 5..9 and y covers 1..12 with
    // hole 2..8, only 5..8 remains open.
    Lines yh = y.holes.Copy();
    for (const tagMEGAPLINE& l : x.outer.v) SubtractLineFrom(yh, l);
    r->holes.Append(std::move(yh));
    Lines xh = x.holes.Copy();
    for (const tagMEGAPLINE& l : y.outer.v) SubtractLineFrom(xh, l);
    r->holes.Append(std::move(xh));
    if (!x.holes.v.empty() && !y.holes.v.empty())
        for (const tagMEGAPLINE& hx : x.holes.v)
            for (const tagMEGAPLINE& hy : y.holes.v) {
                MPLOP_LINEPAIR pair;
                pair.Compare(&hy, &hx);
                if (pair.Overlap()) r->holes.Append(BuildPair(pair, MPLOP_INTERSECTION));
            }
    x.outer.Clear();
    x.holes.Clear();
    y.outer.Clear();
    y.holes.Clear();
    return r;
}

// Regions are merged in three passes: each a with each b, then leftover regions into the merged
// ones, then the merged ones with each other. Regions that met nothing, open ones included, are
// copied at the end.
Lines Union(Regions& ra, Regions& rb)
{
    Lines result;
    Regions m;
    m.reserve(ra.size() + rb.size());
    for (Region& a : ra)
        for (Region& b : rb) {
            if (a.outer.v.empty() || b.outer.v.empty() || !a.Closed() || !b.Closed()) continue;
            std::optional<Region> u = UnionRegions(a, b);
            if (u) m.push_back(std::move(*u));
        }
    if (!m.empty()) {
        for (Regions* side : {&ra, &rb})
            for (Region& c : m)
                for (Region& a : *side) {
                    if (!a.Closed() || a.Empty() || c.Empty()) continue;
                    std::optional<Region> u = UnionRegions(a, c);
                    if (u) c = std::move(*u);
                }
        for (size_t i = 0; i < m.size(); ++i)
            for (size_t j = i + 1; j < m.size(); ++j) {
                if (!m[i].Closed() || !m[j].Closed() || m[i].Empty() || m[j].Empty()) continue;
                std::optional<Region> u = UnionRegions(m[i], m[j]);
                // The union goes into the later slot and m[i] becomes empty. If A meets C in {A,
                // B, C}, the grown C is still compared with B when i reaches B.
                if (u) m[j] = std::move(*u);
            }
        for (const Region& c : m) AppendRegion(result, c);
    }
    for (const Region& a : ra) AppendRegion(result, a);
    for (const Region& b : rb) AppendRegion(result, b);
    return result;
}

// Hands the lines over to a new result that the caller must Delete. An empty result is expressed
// as null, never as an object with zero lines.
tagMEGAPPLINE* ToMppl(Lines& l)
{
    l.Compact();
    if (l.v.empty()) return nullptr;
    const size_t n = l.v.size();
    tagMEGAPPLINE* out = new tagMEGAPPLINE{new tagMEGAPLINE[n](), static_cast<INT>(n)};
    for (size_t i = 0; i < n; ++i) out->lpLines[i] = l.v[i];
    // The arrays now belong to out; clearing keeps the destructor of l from freeing them.
    l.v.clear();
    return out;
}

} // namespace

MEGAPPLINE_Operator::MEGAPPLINE_Operator() = default;
MEGAPPLINE_Operator::~MEGAPPLINE_Operator() = default;

// A null operand stands for the empty set, which decides the early returns: an intersection with
// it is empty, a difference from it is empty, and a union gives the other operand.
tagMEGAPPLINE* MEGAPPLINE_Operator::CombinePair(tagMEGAPPLINE* a, tagMEGAPPLINE* b, MPLOP_OP code)
{
    switch (code) {
    case MPLOP_INTERSECTION:
        if (!a || !b) return nullptr;
        break;
    case MPLOP_DIFFERENCE:
        if (!a) return nullptr;
        // A copy rather than a itself, because CreateOutput deletes the result of each step
        // separately from the operands.
        if (!b) return DuplicateMEGAPPLINE(a);
        break;
    case MPLOP_UNION:
        if (!a && !b) return nullptr;
        if (!a) return DuplicateMEGAPPLINE(b);
        if (!b) return DuplicateMEGAPPLINE(a);
        break;
    default: return nullptr;
    }
    // A missing line array or a count of 0 or less is read as an operand without lines.
    Regions ra = SplitIntoRegions(a->lpLines, a->lpLines && a->nLines > 0 ? static_cast<size_t>(a->nLines) : 0);
    Regions rb = SplitIntoRegions(b->lpLines, b->lpLines && b->nLines > 0 ? static_cast<size_t>(b->nLines) : 0);
    Lines r = code == MPLOP_INTERSECTION ? Intersection(ra, rb)
              : code == MPLOP_DIFFERENCE ? Difference(ra, rb)
                                         : Union(ra, rb);
    return ToMppl(r);
}

// Intersection and union run through first and ignore second. Other codes start from first[0]
// alone and apply each entry of second; a code that CombinePair does not know ends as null.
tagMEGAPPLINE* MEGAPPLINE_Operator::CreateOutput(tagMEGAPPLINE** first, int firstCount, tagMEGAPPLINE** second,
                                                 int secondCount, MPLOP_OP code)
{
    if (!first) return nullptr;
    tagMEGAPPLINE* acc = nullptr;
    if (code == MPLOP_INTERSECTION || code == MPLOP_UNION) {
        if (firstCount < 2) return nullptr;
        acc = CombinePair(first[0], first[1], code);
        for (int k = 2; k < firstCount; ++k) {
            // The old accumulator is an operand of this step, so it is deleted only afterwards. If
            // it is null, an intersection stays null, while a union goes on with a copy of
            // first[k].
            tagMEGAPPLINE* next = CombinePair(acc, first[k], code);
            Delete(acc);
            acc = next;
        }
    } else {
        if (!second || secondCount < 1 || firstCount < 1) return nullptr;
        acc = CombinePair(first[0], second[0], code);
        for (int k = 1; k < secondCount; ++k) {
            tagMEGAPPLINE* next = CombinePair(acc, second[k], code);
            Delete(acc);
            acc = next;
        }
    }
    if (acc)
        for (int i = 0; i < acc->nLines; ++i) RemoveDuplicateLinePoints(&acc->lpLines[i]);
    return acc;
}
