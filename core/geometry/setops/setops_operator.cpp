// Set operations on poly-polylines: the operands' closed lines bound areas by
// the even-odd rule; open lines are clipped, dropped or kept whole.
//
// Two operands are combined in one arrangement with a winding class each and
// the even-odd rule per class. More operands (weld, intersect and trim of a
// selection) are combined at once as well, instead of one after the other:
// each operand's own area is first reduced to crossing-free lines with the
// area on their left, so that winding numbers count operands, and one
// arrangement of all of them answers the whole fold.
#include <algorithm>
#include <vector>

#include "kmf/geometry/poly_setops.h"
#include "kmf/internal/geometry/path_measure.h"
#include "setops_internal.h"

namespace kmf::setops {

namespace {

struct Box {
    i64 minX = 0, minY = 0, maxX = -1, maxY = -1;
    bool Empty() const { return minX > maxX; }
    void Add(const SourceLine& l)
    {
        if (l.minX > l.maxX) return;
        if (Empty()) {
            minX = l.minX, minY = l.minY, maxX = l.maxX, maxY = l.maxY;
            return;
        }
        minX = std::min(minX, l.minX);
        minY = std::min(minY, l.minY);
        maxX = std::max(maxX, l.maxX);
        maxY = std::max(maxY, l.maxY);
    }
    bool Meets(const Box& o) const
    {
        return !Empty() && !o.Empty() && minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY;
    }
};

struct OperandInfo {
    Box closedBox, openBox;
    bool closed = false, open = false;
};

Vec<OperandInfo> Describe(const Source& src, int operands)
{
    Vec<OperandInfo> info(static_cast<size_t>(operands));
    for (const SourceLine& l : src.lines) {
        if (l.steps <= 0) continue;
        OperandInfo& o = info[static_cast<size_t>(l.operand)];
        if (l.closed) {
            o.closed = true;
            o.closedBox.Add(l);
        } else {
            o.open = true;
            o.openBox.Add(l);
        }
    }
    return info;
}

void ClosedEdges(const Source& src, int operand, INT cls, Vec<Edge>& out)
{
    for (INT li = src.LineBegin(operand); li < src.LineEnd(operand); ++li) {
        const SourceLine& l = src.lines[static_cast<size_t>(li)];
        if (!l.closed) continue;
        for (INT k = l.firstStep; k < l.firstStep + l.steps; ++k) {
            const Step& s = src.steps[static_cast<size_t>(k)];
            out.push_back(Edge{s.a, s.b, k, cls, -1});
        }
    }
}

void OpenEdges(const Source& src, int operand, INT fillClass, Vec<Edge>& out)
{
    for (INT li = src.LineBegin(operand); li < src.LineEnd(operand); ++li) {
        const SourceLine& l = src.lines[static_cast<size_t>(li)];
        if (l.closed) continue;
        for (INT k = l.firstStep; k < l.firstStep + l.steps; ++k) {
            const Step& s = src.steps[static_cast<size_t>(k)];
            out.push_back(Edge{s.a, s.b, k, kOpenClass + fillClass, li});
        }
    }
}

void CopyOpenLines(const Source& src, int operand, MPLOP_OUTPUT& out)
{
    for (INT li = src.LineBegin(operand); li < src.LineEnd(operand); ++li)
        if (!src.lines[static_cast<size_t>(li)].closed) out.AddCopy(*src.lines[static_cast<size_t>(li)].line);
}

bool SegmentsMeet(const Pt& a, const Pt& b, const Pt& c, const Pt& d)
{
    const int o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
    if (o1 != o2 && o3 != o4) return true;
    auto on = [](const Pt& p, const Pt& q, const Pt& r) { // r on segment p q, given collinear
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    return (o1 == 0 && on(a, b, c)) || (o2 == 0 && on(a, b, d)) || (o3 == 0 && on(c, d, a)) || (o4 == 0 && on(c, d, b));
}

// A short closed line that neither crosses nor touches itself needs no
// arrangement to know its area: its signed area says which side it is on.
// Returns 1 (area on the left), -1 (on the right), 0 (no area), 2 (unknown).
int SimpleLineSide(const Source& src, const SourceLine& l)
{
    const INT m = l.steps;
    if (m > 48) return 2;
    if (m < 3) return 0;
    const Step* s = &src.steps[static_cast<size_t>(l.firstStep)];
    if (s[m - 1].b != s[0].a) return 2;
    for (INT i = 0; i < m; ++i)
        for (INT j = i + 1; j < m; ++j) {
            const bool next = j == i + 1 || (i == 0 && j == m - 1);
            if (next) {
                // Neighbours share one end; they must not fold back on each other.
                const Step& p = j == i + 1 ? s[i] : s[j];
                const Step& q = j == i + 1 ? s[j] : s[i];
                if (Orient(p.a, p.b, q.b) == 0 && static_cast<i128>(p.b.x - p.a.x) * (q.b.x - q.a.x) +
                                                          static_cast<i128>(p.b.y - p.a.y) * (q.b.y - q.a.y) <
                                                      0)
                    return 2;
                continue;
            }
            if (SegmentsMeet(s[i].a, s[i].b, s[j].a, s[j].b)) return 2;
        }
    i128 area = 0;
    for (INT i = 0; i < m; ++i) area += Cross(s[i].a.x, s[i].a.y, s[i].b.x, s[i].b.y);
    return area > 0 ? 1 : area < 0 ? -1 : 0;
}

// The area of one operand (even-odd over its closed lines) as crossing-free
// edges of class cls with the area on their left.
void Normalize(const Source& src, int operand, INT cls, Vec<Edge>& out)
{
    const SourceLine* only = nullptr;
    int closed = 0;
    for (INT li = src.LineBegin(operand); li < src.LineEnd(operand); ++li) {
        const SourceLine& l = src.lines[static_cast<size_t>(li)];
        if (l.closed && l.steps > 0) {
            only = &l;
            ++closed;
        }
    }
    if (closed == 0) return;
    if (closed == 1) {
        const int side = SimpleLineSide(src, *only);
        if (side == 0) return;
        if (side != 2) {
            for (INT k = only->firstStep; k < only->firstStep + only->steps; ++k) {
                const Step& s = src.steps[static_cast<size_t>(k)];
                out.push_back(side > 0 ? Edge{s.a, s.b, k, cls, -1} : Edge{s.b, s.a, k, cls, -1});
            }
            return;
        }
    }
    Arrangement arr;
    arr.keepFans = false;
    ClosedEdges(src, operand, 0, arr.edges);
    arr.Build();
    Rule r;
    r.code = MPLOP_UNION;
    arr.Select(r);
    arr.KeptEdges(out, cls);
}

tagMEGAPPLINE* Run(Arrangement& arr, const Source& src, const Rule& rule, bool clipOpen, const Vec<int>& openCopies)
{
    arr.keepFans = clipOpen;
    arr.Build();
    arr.Select(rule);
    if (clipOpen) arr.ClipOpen();
    arr.ReleaseFans(); // before the walk, which needs memory of its own
    arr.ReleaseWinding();
    arr.WalkContours();
    arr.ReleaseFaces();
    MPLOP_OUTPUT out;
    EmitWalks(arr, src, out);
    arr = Arrangement(); // the builder's rounding and cleaning reuse its memory
    for (int k : openCopies) CopyOpenLines(src, k, out);
    return out.Release();
}

// Two operands in one arrangement, even-odd per operand.
tagMEGAPPLINE* CombineTwo(const tagMEGAPPLINE* a, const tagMEGAPPLINE* b, MPLOP_OP code)
{
    Source src;
    src.AddOperand(a, 0);
    src.AddOperand(b, 1);
    src.ShareCurves();
    const Vec<OperandInfo> info = Describe(src, 2);
    Arrangement arr;
    arr.edges.reserve(src.steps.size());
    Rule rule;
    rule.code = code;
    Vec<int> copies;
    bool clip = false;
    switch (code) {
    case MPLOP_INTERSECTION: {
        // Common area; the open lines of each operand inside the other's
        // outer lines.
        const bool areas = info[0].closed && info[1].closed && info[0].closedBox.Meets(info[1].closedBox);
        bool clipOf[2];
        for (int k = 0; k < 2; ++k)
            clipOf[k] = info[static_cast<size_t>(k)].open && info[static_cast<size_t>(1 - k)].closed &&
                        info[static_cast<size_t>(k)].openBox.Meets(info[static_cast<size_t>(1 - k)].closedBox);
        clip = clipOf[0] || clipOf[1];
        if (!areas && !clip) return nullptr;
        ClosedEdges(src, 0, 0, arr.edges);
        ClosedEdges(src, 1, 1, arr.edges);
        for (int k = 0; k < 2; ++k)
            if (clipOf[k]) OpenEdges(src, k, 1 - k, arr.edges);
        break;
    }
    case MPLOP_DIFFERENCE:
        // Open lines of the first are dropped; those of the second ignored.
        if (!info[0].closed) return nullptr;
        ClosedEdges(src, 0, 0, arr.edges);
        if (info[1].closed && info[0].closedBox.Meets(info[1].closedBox)) ClosedEdges(src, 1, 1, arr.edges);
        break;
    case MPLOP_UNION:
        ClosedEdges(src, 0, 0, arr.edges);
        ClosedEdges(src, 1, 1, arr.edges);
        copies = {0, 1};
        break;
    default: return nullptr;
    }
    return Run(arr, src, rule, clip, copies);
}

// Many operands at once: each operand's area with winding 1, counted.
tagMEGAPPLINE* CombineMany(const std::vector<const tagMEGAPPLINE*>& ops, MPLOP_OP code)
{
    Source src;
    const int n = static_cast<int>(ops.size());
    for (int k = 0; k < n; ++k) src.AddOperand(ops[static_cast<size_t>(k)], k);
    src.ShareCurves();
    const Vec<OperandInfo> info = Describe(src, n);
    Arrangement arr;
    arr.edges.reserve(src.steps.size());
    Rule rule;
    rule.mode = Rule::kCount;
    rule.code = code;
    Vec<int> copies;
    if (code == MPLOP_UNION) {
        for (int k = 0; k < n; ++k) {
            Normalize(src, k, 0, arr.edges);
            copies.push_back(k);
        }
    } else if (code == MPLOP_INTERSECTION) {
        Box common = info[0].closedBox;
        for (int k = 0; k < n; ++k) {
            const Box& b = info[static_cast<size_t>(k)].closedBox;
            if (!info[static_cast<size_t>(k)].closed || !common.Meets(b)) return nullptr;
            common.minX = std::max(common.minX, b.minX);
            common.minY = std::max(common.minY, b.minY);
            common.maxX = std::min(common.maxX, b.maxX);
            common.maxY = std::min(common.maxY, b.maxY);
        }
        for (int k = 0; k < n; ++k) Normalize(src, k, 0, arr.edges);
        rule.need = n;
    } else {
        if (!info[0].closed) return nullptr;
        Normalize(src, 0, 0, arr.edges);
        for (int k = 1; k < n; ++k)
            if (info[static_cast<size_t>(k)].closed && info[0].closedBox.Meets(info[static_cast<size_t>(k)].closedBox))
                Normalize(src, k, 1, arr.edges);
    }
    return Run(arr, src, rule, false, copies);
}

bool HasOpenLine(const tagMEGAPPLINE* m)
{
    for (int i = 0; m && m->lpLines && i < m->nLines; ++i)
        if (!m->lpLines[i].bClosed && m->lpLines[i].nPoints >= 2 && m->lpLines[i].lpPoints) return true;
    return false;
}

} // namespace

} // namespace kmf::setops

MEGAPPLINE_Operator::MEGAPPLINE_Operator() = default;
MEGAPPLINE_Operator::~MEGAPPLINE_Operator() = default;

tagMEGAPPLINE* MEGAPPLINE_Operator::CombinePair(tagMEGAPPLINE* a, tagMEGAPPLINE* b, MPLOP_OP code)
{
    switch (code) {
    case MPLOP_INTERSECTION:
        if (!a || !b) return nullptr;
        break;
    case MPLOP_DIFFERENCE:
        if (!a) return nullptr;
        if (!b) return DuplicateMEGAPPLINE(a);
        break;
    case MPLOP_UNION:
        if (!a && !b) return nullptr;
        if (!a) return DuplicateMEGAPPLINE(b);
        if (!b) return DuplicateMEGAPPLINE(a);
        break;
    default: return nullptr;
    }
    return kmf::setops::CombineTwo(a, b, code);
}

tagMEGAPPLINE* MEGAPPLINE_Operator::CreateOutput(tagMEGAPPLINE** first, int firstCount, tagMEGAPPLINE** second,
                                                 int secondCount, MPLOP_OP code)
{
    if (!first) return nullptr;
    tagMEGAPPLINE* acc = nullptr;
    if (code == MPLOP_INTERSECTION || code == MPLOP_UNION) {
        if (firstCount < 2) return nullptr;
        std::vector<const tagMEGAPPLINE*> ops;
        bool nulls = false, open = false;
        // The operands present and whether any is missing or open: only more
        // than a pair needs them.
        for (int k = 0; firstCount > 2 && k < firstCount; ++k) {
            if (first[k])
                ops.push_back(first[k]);
            else
                nulls = true;
            open = open || kmf::setops::HasOpenLine(first[k]);
        }
        if (firstCount == 2) {
            acc = CombinePair(first[0], first[1], code);
        } else if (code == MPLOP_INTERSECTION && nulls) {
            acc = nullptr;
        } else if (code == MPLOP_INTERSECTION && open) {
            // Open lines are clipped by each further operand in turn.
            acc = CombinePair(first[0], first[1], code);
            for (int k = 2; k < firstCount && acc; ++k) {
                tagMEGAPPLINE* next = CombinePair(acc, first[k], code);
                Delete(acc);
                acc = next;
            }
        } else if (ops.empty()) {
            acc = nullptr;
        } else if (ops.size() == 1) {
            acc = DuplicateMEGAPPLINE(ops[0]);
        } else if (ops.size() == 2) {
            acc = kmf::setops::CombineTwo(ops[0], ops[1], code);
        } else {
            acc = kmf::setops::CombineMany(ops, code);
        }
    } else {
        if (!second || secondCount < 1 || firstCount < 1) return nullptr;
        if (secondCount == 1) {
            acc = CombinePair(first[0], second[0], code);
        } else if (first[0]) {
            std::vector<const tagMEGAPPLINE*> ops{first[0]};
            for (int k = 0; k < secondCount; ++k)
                if (second[k]) ops.push_back(second[k]);
            if (ops.size() == 1)
                acc = DuplicateMEGAPPLINE(first[0]);
            else if (ops.size() == 2)
                acc = kmf::setops::CombineTwo(ops[0], ops[1], code);
            else
                acc = kmf::setops::CombineMany(ops, code);
        }
    }
    if (acc)
        for (int i = 0; i < acc->nLines; ++i) RemoveDuplicateLinePoints(&acc->lpLines[i]);
    return acc;
}
