// The outline stroker on a memory DC and in bounds mode: the choice between
// thin and wide pens, the thin pieces, the polygons of wide solid and dashed
// strokes, arrow heads and degenerate input.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "canvas.h"
#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/render_services.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/render/stroker.h"
#include "win/gdi_testing.h"
#include "kmf/internal/render/mapper_object.h"
#include "stroker_internal.h"

namespace {

using kmf::stroke::strokerGdi;

constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(200, 0, 0);

// What the stroker handed GDI, in order.
struct Draw {
    // Piece is a MoveTo and LineTo pair, the form in which thin dashes arrive. Polyline is a thin
    // solid run, and Polygon is a part of a wide stroke: a segment, a join or a cap.
    enum Kind { Polyline, Polygon, Piece } kind;
    std::vector<POINT> points;
};

// The hooks are plain function pointers and can't carry state, so the list they write to is
// reached through this global. It points into the live Recorder and is null outside one; the hooks
// don't test it.
std::vector<Draw>* g_draws = nullptr;
// The current position of the fake DC, kept between RecordMoveTo and RecordLineTo.
POINT g_at{0, 0};

// Copies the points, since the caller's array need not outlive the call. Nothing is passed on to
// GDI, so while a Recorder lives the canvas stays blank and tests look at the list instead of
// pixels.
BOOL WINAPI RecordPolyline(HDC, const POINT* p, int n)
{
    g_draws->push_back({Draw::Polyline, std::vector<POINT>(p, p + n)});
    return TRUE;
}
BOOL WINAPI RecordPolygon(HDC, const POINT* p, int n)
{
    g_draws->push_back({Draw::Polygon, std::vector<POINT>(p, p + n)});
    return TRUE;
}
// Records no draw by itself: a move that no line follows leaves no trace. The old position is not
// reported back.
BOOL WINAPI RecordMoveTo(HDC, int x, int y, LPPOINT)
{
    g_at = POINT{x, y};
    return TRUE;
}
BOOL WINAPI RecordLineTo(HDC, int x, int y)
{
    // The position moves on only after the piece is stored, so several LineTo calls after one
    // MoveTo give pieces that join end to end.
    g_draws->push_back({Draw::Piece, {g_at, POINT{x, y}}});
    g_at = POINT{x, y};
    return TRUE;
}

// Records the stroker's drawing calls while it lives.
struct Recorder {
    // A member initializer runs before the constructor's body, so this holds the hooks that were
    // in place before they are replaced.
    kmf::stroke::StrokerGdi saved = strokerGdi();
    std::vector<Draw> draws;
    Recorder()
    {
        // Takes the address of a member, so a Recorder must stay where it was built. An inner
        // Recorder takes over the recording, and its end clears the pointer: nothing may be drawn
        // for the outer one after that.
        g_draws = &draws;
        strokerGdi() = {RecordPolyline, RecordPolygon, RecordMoveTo, RecordLineTo};
    }
    ~Recorder()
    {
        strokerGdi() = saved;
        g_draws = nullptr;
    }
    int Count(Draw::Kind k) const
    {
        int n = 0;
        for (const Draw& d : draws) n += d.kind == k;
        return n;
    }
    // Copies the draws of one kind in their original order, so indices into the result are
    // positions among that kind, not in draws.
    std::vector<Draw> Of(Draw::Kind k) const
    {
        std::vector<Draw> out;
        for (const Draw& d : draws)
            if (d.kind == k) out.push_back(d);
        return out;
    }
};

using render_test::Canvas;

// Float lines with their unflattened twin (straight points, closed flags).
struct Lines {
    // pts and types stand behind source, flat and counts behind poly. They are separate copies
    // because ParaLine shortens poly in place for set-backs, while caps, closed flags and arrow
    // positions need the original line.
    std::vector<std::vector<tagFPOINT>> pts;
    std::vector<std::vector<tagFPOINT>> flat;
    std::vector<std::vector<INT>> types;
    std::vector<tagFMEGAPLINE> src;
    std::vector<tagFPOINT*> heads;
    std::vector<INT> counts;
    tagFMEGAPPLINE source{nullptr, 0};
    // Points into the vectors above. A copied Lines would still refer to the first one's points,
    // so tests build it in place and use a new one where a stroke may have altered it.
    FPPOLY poly{nullptr, nullptr, 0};

    // closed may be shorter than lines: a line without a flag counts as open.
    Lines(std::vector<std::vector<tagFPOINT>> lines, std::vector<int> closed = {}) : pts(std::move(lines))
    {
        flat = pts;
        for (size_t i = 0; i < pts.size(); ++i) {
            types.emplace_back(pts[i].size(), 1);
            // The pointers taken here survive the growth of types, because reallocating the outer
            // vector moves the inner ones and they keep their buffers.
            src.push_back(tagFMEGAPLINE{pts[i].data(), types[i].data(), static_cast<INT>(pts[i].size()),
                                        i < closed.size() ? closed[i] : 0});
            heads.push_back(flat[i].data());
            counts.push_back(static_cast<INT>(flat[i].size()));
        }
        // src, heads and counts grow during the loop, so their own addresses are taken only once
        // it has finished.
        source = tagFMEGAPPLINE{src.data(), static_cast<INT>(src.size())};
        poly = FPPOLY{heads.data(), counts.data(), static_cast<INT>(heads.size())};
    }
};

// A solid pen with a full nib (proportion 1) unless a test changes it. The remaining fields stay
// zero, among them the nib angle.
tagMORPENSTYLEDATA Pen(int width, int cap = PENCAP_FLAT, int join = PENJOIN_MITER, int miter = 2)
{
    tagMORPENSTYLEDATA p{};
    p.dwReserved0 = sizeof p;
    p.nJoin = join;
    p.nCap = cap;
    p.nMiter = miter;
    p.nWidth = width;
    p.color.value = kInk;
    p.fNibProportion = 1.0f;
    p.dwPattern[0] = p.dwPattern[1] = kSolidPatternWord;
    return p;
}

// The pattern of the given elements (1 drawn, 0 gap).
void SetPattern(tagMORPENSTYLEDATA& pen, const std::vector<int>& bits, int count = -1)
{
    // Clears the solid pattern that Pen set, and the old element count with it.
    pen.dwPattern[0] = pen.dwPattern[1] = 0;
    // Elements 0 to 30 are bits 0 to 30 of the first word, and element 31 is bit 0 of the second.
    // {1, 1, 1, 0, 0} gives 7 in the first word and nothing here in the second.
    for (size_t k = 0; k < bits.size(); ++k)
        if (bits[k]) pen.dwPattern[k < 31 ? 0 : 1] |= 1u << (k < 31 ? k : k - 31);
    // The element count sits in the top six bits of the second word, which leaves 26 bits below
    // it: at most 31 + 26 = 57 elements can be set, while the count can reach 63. Passing count
    // separately lets a test claim more elements than it sets.
    pen.dwPattern[1] |= static_cast<DWORD>(count < 0 ? bits.size() : count) << 26;
}

struct MapperRelease {
    // The mapper is reference counted, so the unique_ptr gives its reference back instead of
    // deleting the object.
    void operator()(IMorMapper* m) const { m->Release(); }
};
using MapperPtr = std::unique_ptr<IMorMapper, MapperRelease>;

// Pixels per database unit.
MapperPtr Mapper(double factor)
{
    return MapperPtr(new kmf::render::CMapperObject(factor, POINT{}, POINT{}, 1, POINT{}, FALSE));
}

// With a null DC, ParaLine draws nothing and treats its last argument as the RECT to fill. The
// mapper's place is taken by that, so widths and points count one to one here.
RECT Bounds(tagPenStylePack& pack, Lines& l, bool withSource = true)
{
    RECT r{0, 0, 0, 0};
    ParaLine(nullptr, &pack, nullptr, l.poly, withSource ? &l.source : nullptr, reinterpret_cast<IMorMapper*>(&r));
    return r;
}

// Needs at least one point, as the first one seeds the minimum; MaxX does the same.
LONG MinX(const Draw& d)
{
    LONG m = d.points[0].x;
    for (const POINT& p : d.points) m = std::min(m, p.x);
    return m;
}
LONG MaxX(const Draw& d)
{
    LONG m = d.points[0].x;
    for (const POINT& p : d.points) m = std::max(m, p.x);
    return m;
}

TEST(Stroker, ThinOrWideByMappedWidth)
{
    Canvas canvas(40, 40);
    struct Case {
        int width;
        double factor; // 0: no mapper
        bool wide;
    } cases[] = {
        {100, 0.01, false},                // exactly 1 with a mapper: thin
        {150, 0.01, true},                 // 1.5 with a mapper: wide
        {190, 0.01, true},  {1, 0, false}, // without a mapper 2 is the first wide width
        {2, 0, true},       {0, 0.01, false},
    };
    for (const Case& c : cases) {
        tagMORPENSTYLEDATA pen = Pen(c.width);
        tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
        Lines l({{{5, 5}, {30, 5}, {30, 30}}});
        // The factor 0 stands for a null mapper, which has its own limit: width 1 is thin and 2 is
        // wide, whereas a mapper giving 1.5 is already wide.
        MapperPtr m = c.factor ? Mapper(c.factor) : nullptr;
        Recorder rec;
        ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, m.get());
        // Both kinds are checked, so a stroke that drew nothing, or drew both ways, fails too.
        EXPECT_EQ(rec.Count(Draw::Polygon) > 0, c.wide) << c.width << " at " << c.factor;
        EXPECT_EQ(rec.Count(Draw::Polyline) > 0, !c.wide) << c.width << " at " << c.factor;
    }
}

TEST(Stroker, ThinSolidLinesGoOutInPiecesOf257)
{
    Canvas canvas(10, 10);
    tagMORPENSTYLEDATA pen = Pen(0);
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    std::vector<tagFPOINT> pts;
    // x equals the index of the point, so the x values checked below tell where each piece begins
    // and ends.
    for (int i = 0; i < 600; ++i) pts.push_back(tagFPOINT{static_cast<float>(i), static_cast<float>(i % 7)});
    Lines l({pts});
    Recorder rec;
    ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
    const std::vector<Draw> calls = rec.Of(Draw::Polyline);
    // The pieces cover points 0 to 256, 256 to 512 and 512 to 599. Two points are sent twice,
    // hence 257 + 257 + 88 = 602 for 600 points; without the shared point the line would have a
    // hole between pieces.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].points.size(), 257u);
    EXPECT_EQ(calls[1].points.size(), 257u);
    EXPECT_EQ(calls[2].points.size(), 88u);
    // Each piece starts where the last one ended.
    EXPECT_EQ(calls[1].points.front().x, calls[0].points.back().x);
    EXPECT_EQ(calls[2].points.front().x, 512);
    EXPECT_EQ(calls[2].points.back().x, 599);
}

TEST(Stroker, ThinDashesCarryTheRunIntoTheNextLine)
{
    Canvas canvas(40, 40);
    tagMORPENSTYLEDATA pen = Pen(1);
    SetPattern(pen, {1, 1, 1, 0, 0}); // 3 on, 2 off
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    // The first line stops one unit into the gap; the second starts with the
    // whole gap.
    Lines l({{{0, 0}, {4, 0}}, {{10, 10}, {20, 10}}});
    Recorder rec;
    ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
    const std::vector<Draw> pieces = rec.Of(Draw::Piece);
    ASSERT_EQ(pieces.size(), 3u);
    // At width 1 an element is one unit long. Line one draws 0 to 3 and has 1 unit of gap left at
    // its end. Line two starts in the gap at full length, 10 to 12, then draws 12 to 15, skips to
    // 17 and draws to 20.
    const LONG expected[3][4] = {{0, 0, 3, 0}, {12, 10, 15, 10}, {17, 10, 20, 10}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i].points[0].x, expected[i][0]) << i;
        EXPECT_EQ(pieces[i].points[0].y, expected[i][1]) << i;
        EXPECT_EQ(pieces[i].points[1].x, expected[i][2]) << i;
        EXPECT_EQ(pieces[i].points[1].y, expected[i][3]) << i;
    }
}

TEST(Stroker, ThinDottedPenWithPixelGapsIsSolid)
{
    Canvas canvas(40, 40);
    // Width 0 has no length to scale a pattern by, so with a mapper an element is 254 database
    // units: 254 * 0.002 = 0.508 pixels, which closes up into a solid line, and 254 * 0.01 = 2.54
    // pixels, which stays dotted.
    tagMORPENSTYLEDATA pen = Pen(0);
    SetPattern(pen, {1, 0});
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    struct Case {
        double factor; // 0: no mapper
        bool solid;
    } cases[] = {{0.002, true} /* 0.5 px gaps */, {0.01, false} /* 2.54 px */};
    for (const Case& c : cases) {
        Lines l({{{0, 5}, {30, 5}}});
        MapperPtr m = Mapper(c.factor);
        Recorder rec;
        ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, m.get());
        EXPECT_EQ(rec.Count(Draw::Polyline), c.solid ? 1 : 0) << c.factor;
        EXPECT_EQ(rec.Count(Draw::Piece) > 0, !c.solid) << c.factor;
    }
}

TEST(Stroker, ThinBoundsAreOneUnitLargerThanThePoints)
{
    tagMORPENSTYLEDATA pen = Pen(1);
    struct Case {
        int hairline, widthOnPen;
        LONG e;
    } cases[] = {{0, 1, 1}, {6, 0, 3}, {0, 0, 0}};
    // The margin comes from the pack's hairline if there is one, 6 giving half of it, 3. With
    // hairline 0 the pen's own width decides: 1 gives a margin of 1 and 0 gives none.
    for (const Case& c : cases) {
        pen.nWidth = c.widthOnPen;
        tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, c.hairline};
        Lines l({{{10.4f, 20}, {30, 25.6f}, {15, 40}}});
        const RECT r = Bounds(pack, l);
        // The leftmost point, 10.4, counts as 10 before the margin is taken off.
        EXPECT_EQ(r.left, 10 - c.e);
        EXPECT_EQ(r.top, 20 - c.e);
        EXPECT_EQ(r.right, 30 + c.e);
        EXPECT_EQ(r.bottom, 40 + c.e);
    }
}

TEST(WideStroke, CapsOfAStraightLine)
{
    Canvas canvas(60, 40);
    // Half the width is 5, so each of the three projecting caps carries the line from 10 to 40 out
    // to 5 and 45. They add one polygon at either end, and the flat cap adds none.
    struct Case {
        int cap;
        int polygons;
        LONG left, right; // x extent of everything drawn
    } cases[] = {
        {PENCAP_FLAT, 1, 10, 40},
        {PENCAP_SQUARE, 3, 5, 45},
        {PENCAP_STROKER, 3, 5, 45}, // tips half a width beyond the ends
        {PENCAP_ROUND, 3, 5, 45},
    };
    for (const Case& c : cases) {
        tagMORPENSTYLEDATA pen = Pen(10, c.cap);
        tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
        Lines l({{{10, 20}, {40, 20}}});
        Recorder rec;
        ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
        ASSERT_EQ(rec.Count(Draw::Polygon), c.polygons) << c.cap;
        // Start values outside the canvas on the wrong sides, so the first polygon replaces both.
        LONG lo = 1000, hi = -1000;
        for (const Draw& d : rec.draws) {
            lo = std::min(lo, MinX(d));
            hi = std::max(hi, MaxX(d));
        }
        EXPECT_EQ(lo, c.left) << c.cap;
        EXPECT_EQ(hi, c.right) << c.cap;
        // The segment itself is the first-but-one polygon between the caps,
        // or the only one.
        const Draw& seg = rec.draws[c.polygons == 1 ? 0 : 1];
        EXPECT_EQ(MinX(seg), 10);
        EXPECT_EQ(MaxX(seg), 40);
        if (c.cap == PENCAP_STROKER) {
            // Start tip on the centre line.
            const std::vector<POINT>& tri = rec.draws[0].points;
            ASSERT_EQ(tri.size(), 3u);
            EXPECT_EQ(tri[1].x, 5);
            EXPECT_EQ(tri[1].y, 20);
        }
        // Without the unflattened lines: no caps.
        Recorder bare;
        // The second Recorder has taken over by now, so this stroke isn't added to rec. Caps are
        // worked out from the unflattened lines; without them the pen's cap style has no effect
        // and only the segment is left.
        Lines m({{{10, 20}, {40, 20}}});
        ParaLine(canvas.dc, &pack, nullptr, m.poly, nullptr, nullptr);
        EXPECT_EQ(bare.Count(Draw::Polygon), 1) << c.cap;
    }
}

TEST(WideStroke, MiterInsideAndBeyondTheLimit)
{
    Canvas canvas(200, 200);
    tagMORPENSTYLEDATA pen = Pen(10, PENCAP_FLAT, PENJOIN_MITER, 2);
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    {
        // A right angle: the outer corner lies hw * 1.414 from the vertex.
        Lines l({{{20, 20}, {100, 20}, {100, 100}}});
        Recorder rec;
        ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
        ASSERT_EQ(rec.Count(Draw::Polygon), 4); // two segments, bevel, miter
        const std::vector<POINT>& miter = rec.draws[2].points;
        ASSERT_EQ(miter.size(), 4u);
        // Half the width is 5 and the path turns from right to down, so the outer side is up and
        // to the right: (100 + 5, 20 - 5). The outer corner is point 1 of the quad, opposite the
        // vertex in point 3.
        EXPECT_EQ(miter[1].x, 105);
        EXPECT_EQ(miter[1].y, 15);
        EXPECT_EQ(miter[3].x, 100); // the vertex
        EXPECT_EQ(miter[3].y, 20);
    }
    {
        // A 170 degree turn: the corner is far beyond 2 widths, only the
        // bevel remains.
        const double a = 170 * 3.14159265358979 / 180;
        const tagFPOINT back{static_cast<float>(100 + 80 * std::cos(a)), static_cast<float>(100 + 80 * std::sin(a))};
        // The corner lies hw / cos(turn / 2) from the vertex: 5 / cos 85 degrees is about 57. A
        // limit of 2 widths is 20, so the miter is dropped; 100 widths is 1000, so the same corner
        // gets it.
        for (int limit : {2, 100}) {
            pen.nMiter = limit;
            Lines l({{{20, 100}, {100, 100}, back}});
            Recorder rec;
            ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
            EXPECT_EQ(rec.Count(Draw::Polygon), limit == 2 ? 3 : 4) << limit;
        }
        // The pen is shared by the blocks of this test, so the limit goes back before the next
        // one.
        pen.nMiter = 2;
    }
    {
        // Nearly straight: the outer corner stays within 1.02 hw, bevel only,
        // for miter and round joins alike.
        for (int join : {PENJOIN_MITER, PENJOIN_ROUND}) {
            pen.nJoin = join;
            // The turn is about 1.4 degrees, which puts the outer corner at roughly 1.0001 hw. The
            // bevel already fills the notch at that size, so the count is two segments and one
            // bevel.
            Lines l({{{20, 50}, {100, 50}, {180, 52}}});
            Recorder rec;
            ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
            EXPECT_EQ(rec.Count(Draw::Polygon), 3) << join;
        }
        pen.nJoin = PENJOIN_MITER;
    }
}

TEST(WideStroke, ClosedSquareGetsFourJoinsAndNoCaps)
{
    Canvas canvas(100, 100);
    struct Case {
        int join;
        bool withSource;
        int polygons;
    } cases[] = {
        {PENJOIN_MITER, true, 4 + 4 * 2},
        {PENJOIN_BEVEL, true, 4 + 4},
        {PENJOIN_ROUND, true, 4 + 4 * 2},
        {PENJOIN_MITER, false, 4 + 3 * 2},
    };
    // Four segments, plus a bevel at each join, plus a miter or round piece where the style asks
    // for one. The closed flag is known only from the source lines: without them the square is an
    // open path with three inner joins, and caps are missing as well, giving 10.
    for (const Case& c : cases) {
        tagMORPENSTYLEDATA pen = Pen(8, PENCAP_SQUARE, c.join);
        tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
        Lines l({{{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}}}, {1});
        Recorder rec;
        ParaLine(canvas.dc, &pack, nullptr, l.poly, c.withSource ? &l.source : nullptr, nullptr);
        EXPECT_EQ(rec.Count(Draw::Polygon), c.polygons) << c.join << c.withSource;
    }
}

TEST(WideStroke, CalligraphicNibAcrossTheSegment)
{
    tagMORPENSTYLEDATA pen = Pen(10);
    // At angle 0 the nib's long side lies along x, so a horizontal segment shows its short side:
    // 10 * 0.2 = 2 units, one to either side of y = 50. Proportion 0 leaves no height at all, and
    // the bounds must still be those of the line.
    pen.fNibAngle = 0;
    struct Case {
        float stretch;
        LONG top, bottom;
    } cases[] = {{0.2f, 49, 51} /* 0.2 w across */, {0.0f, 50, 50} /* the nib itself: a sliver */};
    for (const Case& c : cases) {
        pen.fNibProportion = c.stretch;
        tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
        Lines l({{{10, 50}, {90, 50}}});
        const RECT r = Bounds(pack, l, false);
        EXPECT_EQ(r.top, c.top) << c.stretch;
        EXPECT_EQ(r.bottom, c.bottom) << c.stretch;
    }
}

TEST(DashedWideStroke, RunsScaleWithTheWidth)
{
    Canvas canvas(60, 40);
    struct Case {
        int cap;
        std::vector<std::pair<LONG, LONG>> dashes; // x extents
    } cases[] = {
        {PENCAP_FLAT, {{0, 12}, {20, 30}}}, {PENCAP_SQUARE, {{-2, 14}, {18, 32}}}, // the cut dash gets its end cap too
    };
    for (const Case& c : cases) {
        tagMORPENSTYLEDATA pen = Pen(4, c.cap);
        // An element is one pen width, 4 units, so the pattern means 12 drawn and 8 open. The
        // second dash would run from 20 to 32 but the line ends at 30. Square caps add 2 at both
        // ends of a dash, cut or not.
        SetPattern(pen, {1, 1, 1, 0, 0});
        tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
        Lines l({{{0, 20}, {30, 20}}});
        Recorder rec;
        ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
        // Group the polygons into dashes by overlap along x.
        std::vector<std::pair<LONG, LONG>> got;
        for (const Draw& d : rec.draws) {
            const LONG lo = MinX(d), hi = MaxX(d);
            // A dash and its caps may share no more than an edge, so touching counts as overlap.
            // This relies on the dashes arriving from left to right and on capped dashes staying
            // apart, here 14 against 18.
            if (!got.empty() && lo <= got.back().second)
                got.back() = {std::min(got.back().first, lo), std::max(got.back().second, hi)};
            else
                got.push_back({lo, hi});
        }
        EXPECT_EQ(got, c.dashes) << c.cap;
    }
}

TEST(DashedWideStroke, JoinsOnlyWhereADashPassesAVertex)
{
    Canvas canvas(100, 100);
    tagMORPENSTYLEDATA pen = Pen(4, PENCAP_FLAT, PENJOIN_BEVEL);
    SetPattern(pen, {1, 1, 1, 0, 0}); // 12 on, 8 off
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    struct Case {
        float corner; // x of the right-angle vertex
        int polygons;
    } cases[] = {
        {6, 4},  // inside the first dash: its two pieces, the bevel, the next dash
        {16, 3}, // inside the gap: no join
        {12, 3}, // the dash ends at the vertex: no join, the gap starts there
    };
    // The pattern runs on through the corner. With the corner at 6 the path is 36 long and has
    // dashes at 0 to 12, bent at 6, and 20 to 32. At 16 it is 46 long and gains a third dash from
    // 40 to 46. At 12 it is 42 long, with dashes at 0 to 12, 20 to 32 and 40 to 42.
    for (const Case& c : cases) {
        Lines l({{{0, 20}, {c.corner, 20}, {c.corner, 20 + 30}}});
        Recorder rec;
        ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
        EXPECT_EQ(rec.Count(Draw::Polygon), c.polygons) << c.corner;
    }
}

// The wide strokes follow the rule of the thin ones: the run that is in progress carries over to
// the next line, but the length already used of it does not.
TEST(DashedWideStroke, SecondLineStartsWithTheRunInProgress)
{
    tagMORPENSTYLEDATA pen = Pen(4);
    SetPattern(pen, {1, 1, 1, 0, 0});
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    Canvas canvas(100, 100);
    // The first line ends 2 units into the gap; the second starts with all 8.
    Lines l({{{0, 10}, {14, 10}}, {{0, 50}, {30, 50}}});
    Recorder rec;
    ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
    ASSERT_EQ(rec.Count(Draw::Polygon), 3); // 0-12; 8-20 and 28-30 of the second line
    EXPECT_EQ(MinX(rec.draws[1]), 8);
    EXPECT_EQ(MaxX(rec.draws[1]), 20);
}

// An arrow made of one closed square of side 1 around (10, 5).
struct Head {
    // Measured in pen widths from the end of the line, x along the line and y across it. The
    // members below point at each other, so their order matters and a Head must not be copied.
    std::vector<tagFPOINT> pts{{9.5f, 4.5f}, {10.5f, 4.5f}, {10.5f, 5.5f}, {9.5f, 5.5f}, {9.5f, 4.5f}};
    std::vector<INT> types = std::vector<INT>(5, 1);
    tagFMEGAPLINE line{pts.data(), types.data(), 5, 1};
    tagFMEGAPPLINE head{&line, 1};
};

// The centre of the inked pixels in the band of rows [y0, y1).
tagFPOINT InkCentre(const Canvas& c, int y0, int y1, int x0, int x1)
{
    // Averages pixel centres, hence the added halves. An empty band gives (-1, -1), which is far
    // from any expected place, so a head that wasn't drawn fails the comparison.
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (c.Inked(x, y)) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    return n ? tagFPOINT{static_cast<float>(sx / n), static_cast<float>(sy / n)} : tagFPOINT{-1, -1};
}

TEST(ArrowHeads, PlacedAlongTheEndTangents)
{
    Head start, end;
    tagMORPENSTYLEDATA pen = Pen(2);
    // With width 2 the head point (10, 5) lies 20 along the line and 10 across it. At the far end
    // x counts back from 100 to 80 while y still goes down: the end head is a mirror image, not a
    // half turn, which would put it at y = 30.
    tagPenStylePack pack{&pen, &start.head, 0, &end.head, 0, 0};
    Canvas canvas(120, 100);
    // The line at y = 40: the head point lands at (20, 50) and (80, 50).
    Lines l({{{0, 40}, {100, 40}}});
    ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
    // The rows from 45 on leave out the line itself, and the split at x = 50 keeps the two heads
    // apart.
    const tagFPOINT s = InkCentre(canvas, 45, 60, 0, 50), e = InkCentre(canvas, 45, 60, 50, 120);
    EXPECT_NEAR(s.x, 20, 1);
    EXPECT_NEAR(s.y, 50, 1);
    EXPECT_NEAR(e.x, 80, 1);
    EXPECT_NEAR(e.y, 50, 1);
    // A vertical line turns the heads with it: +y of the arrow is -x.
    Canvas down(100, 120);
    Lines v({{{50, 0}, {50, 100}}});
    ParaLine(down.dc, &pack, nullptr, v.poly, &v.source, nullptr);
    // Stopping before column 46 keeps the line at x = 50 out of the average. The head point is 20
    // down from the start and 10 to the left, so (40, 20).
    const tagFPOINT d = InkCentre(down, 0, 50, 0, 46);
    EXPECT_NEAR(d.x, 40, 1);
    EXPECT_NEAR(d.y, 20, 1);
}

TEST(ArrowHeads, SetBacksShortenOrRemoveTheLine)
{
    Head start, end;
    tagMORPENSTYLEDATA pen = Pen(2);
    struct Case {
        float startBack, endBack;
        int count;
        float first, last; // x of the flattened line's ends
    } cases[] = {
        {5, 0, 2, 10, 100}, {0, 5, 2, 0, 90}, {5, 10, 2, 10, 80}, {25, 25, 0, 0, 0}, // 50 widths of 2: the whole line
    };
    // Set-backs are in pen widths: 5 moves an end by 10 units and 10 by 20. In the last case 25 +
    // 25 widths use up all 100 units, and the point count drops to 0.
    for (const Case& c : cases) {
        tagPenStylePack pack{&pen, &start.head, c.startBack, &end.head, c.endBack, 0};
        Lines l({{{0, 40}, {100, 40}}});
        // Called for its effect on l as much as for the box: ParaLine writes the shortened ends
        // and the new count into the flattened line, and those are read next.
        const RECT r = Bounds(pack, l);
        EXPECT_EQ(l.counts[0], c.count);
        if (c.count) {
            EXPECT_FLOAT_EQ(l.flat[0][0].x, c.first);
            EXPECT_FLOAT_EQ(l.flat[0][1].x, c.last);
        }
        // The heads stay at the unshortened ends.
        EXPECT_EQ(r.bottom, 51) << c.startBack;
    }
}

TEST(ArrowHeads, OnlyOpenLinesAndPatternWordsKept)
{
    Head start, end;
    tagMORPENSTYLEDATA pen = Pen(2);
    SetPattern(pen, {1, 1, 0});
    const DWORD p0 = pen.dwPattern[0], p1 = pen.dwPattern[1];
    tagPenStylePack pack{&pen, &start.head, 0, &end.head, 0, 0};
    tagPenStylePack plain{&pen, nullptr, 0, nullptr, 0, 0};
    Lines closed({{{10, 10}, {60, 10}, {60, 60}, {10, 10}}}, {1});
    // A separate copy of the same path, so that the first stroke can't influence the second
    // through the points.
    Lines same({{{10, 10}, {60, 10}, {60, 60}, {10, 10}}}, {1});
    RECT r = Bounds(pack, closed);
    const RECT without = Bounds(plain, same);
    EXPECT_EQ(r.left, without.left);
    EXPECT_EQ(r.top, without.top);
    EXPECT_EQ(r.right, without.right);
    EXPECT_EQ(r.bottom, without.bottom);
    Lines open({{{10, 10}, {60, 10}}});
    r = Bounds(pack, open);
    // The head reaches 11 below the line at y = 10. The line alone would end at 11, so this shows
    // that the same pack does draw heads on an open line.
    EXPECT_EQ(r.bottom, 21);
    // The pen belongs to the caller and is used again for later strokes, so the pattern must come
    // out of the call as it went in, even though heads are stroked without it.
    EXPECT_EQ(pen.dwPattern[0], p0);
    EXPECT_EQ(pen.dwPattern[1], p1);
}

TEST(ArrowHeads, OpenHeadsAreStrokedSolidWithThePen)
{
    // A bar across the end: an open line from (0, -3) to (0, 3).
    std::vector<tagFPOINT> bar{{0, -3}, {0, 3}};
    std::vector<INT> types(2, 1);
    tagFMEGAPLINE line{bar.data(), types.data(), 2, 0};
    tagFMEGAPPLINE head{&line, 1};
    tagMORPENSTYLEDATA pen = Pen(4, PENCAP_SQUARE);
    // One element of 4 units drawn, then 44 open. Were the bar dashed as well, only the first 4 of
    // its 24 units would show and one of its ends would be missing from the bounds.
    SetPattern(pen, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    tagPenStylePack pack{&pen, nullptr, 0, &head, 0, 0};
    Lines l({{{0, 50}, {100, 50}}});
    const RECT r = Bounds(pack, l);
    // 3 widths up and down, plus the square cap's half width.
    EXPECT_EQ(r.top, 50 - 12 - 2);
    EXPECT_EQ(r.bottom, 50 + 12 + 2);
    EXPECT_EQ(r.right, 102);
}

TEST(ArrowHeads, CoincidentFirstPointsPointAlongX)
{
    Head start;
    tagMORPENSTYLEDATA pen = Pen(2);
    tagPenStylePack pack{&pen, &start.head, 0, nullptr, 0, 0};
    // The first two points give no direction, so the start head falls back to the x axis and lands
    // at 50 + 20. Had it followed the segment going down, it would lie to the left of the line and
    // the right edge would be about 51.
    Lines l({{{50, 50}, {50, 50}, {50, 90}}});
    const RECT r = Bounds(pack, l);
    EXPECT_EQ(r.right, 71); // the head point at (70, 60)
}

TEST(SplitClosedAndOpen, ClosedLinesFirst)
{
    std::vector<tagFMEGAPLINE> lines(4);
    const int flags[4] = {0, 1, 0, 1};
    // The point count serves as a label here, 10 to 13, so the lines can be recognised after the
    // reordering; the point pointers are not needed.
    for (int i = 0; i < 4; ++i) lines[i] = tagFMEGAPLINE{nullptr, nullptr, 10 + i, flags[i]};
    tagFMEGAPPLINE all{lines.data(), 4}, closed, open;
    // The lines are reordered in place and both results point into the caller's array, so they
    // last no longer than it does. The order within a group isn't kept.
    SplitClosedAndOpenLines(&all, &closed, &open);
    EXPECT_EQ(lines[0].nPoints, 13); // lines 3 and 0 swapped
    EXPECT_EQ(lines[1].nPoints, 11);
    EXPECT_EQ(lines[2].nPoints, 12);
    EXPECT_EQ(lines[3].nPoints, 10);
    EXPECT_EQ(closed.lpLines, lines.data());
    EXPECT_EQ(closed.nLines, 2);
    EXPECT_EQ(open.lpLines, lines.data() + 2);
    EXPECT_EQ(open.nLines, 2);

    // When all lines are of one kind, the other result gets a null pointer with a count of 0, not
    // a pointer to the array's end.
    for (int f : {0, 1}) {
        for (auto& l : lines) l.bClosed = f;
        SplitClosedAndOpenLines(&all, &closed, &open);
        EXPECT_EQ(closed.lpLines, f ? lines.data() : nullptr);
        EXPECT_EQ(closed.nLines, f ? 4 : 0);
        EXPECT_EQ(open.lpLines, f ? nullptr : lines.data());
        EXPECT_EQ(open.nLines, f ? 0 : 4);
    }
}

TEST(PolylineLength, SumOfSegments)
{
    const tagFPOINT p[] = {{0, 0}, {3, 4}, {3, 4}, {3, 10}};
    // 5 for the 3-4-5 segment, 0 for the repeated point and 6 for the last one. A single point has
    // no segment, and a null pointer gives 0 whatever the count says.
    EXPECT_FLOAT_EQ(GetFPolylineLength(p, 4), 11);
    EXPECT_FLOAT_EQ(GetFPolylineLength(p, 1), 0);
    EXPECT_FLOAT_EQ(GetFPolylineLength(nullptr, 4), 0);
}

// Degenerate input ---------------------------------------------------------

bool Finite(const RECT& r)
{
    // A RECT holds integers, so a division by a zero length can only show up as an extreme
    // coordinate.
    return std::abs(r.left) < 100000 && std::abs(r.right) < 100000 && std::abs(r.top) < 100000 &&
           std::abs(r.bottom) < 100000;
}

TEST(StrokerDegenerate, CapsTurnWithTheNearestSegment)
{
    for (int cap : {PENCAP_SQUARE, PENCAP_ROUND, PENCAP_STROKER}) {
        tagMORPENSTYLEDATA pen = Pen(10, cap);
        tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
        // Repeated end points: the caps still run along x.
        Lines l({{{20, 50}, {20, 50}, {60, 50}, {60, 50}, {60, 50}}});
        const RECT r = Bounds(pack, l);
        // Half the width, 5, on all sides of the segment from 20 to 60. A cap direction taken from
        // the repeated points would be zero and lose that reach.
        EXPECT_EQ(r.left, 15) << cap;
        EXPECT_EQ(r.right, 65) << cap;
        EXPECT_EQ(r.top, 45) << cap;
        EXPECT_EQ(r.bottom, 55) << cap;
        // A single point, or one repeated: no direction, nothing drawn.
        Canvas canvas(20, 20);
        for (std::vector<tagFPOINT> pts : {std::vector<tagFPOINT>{{5, 5}}, std::vector<tagFPOINT>{{5, 5}, {5, 5}}}) {
            Lines one({pts});
            Recorder rec;
            ParaLine(canvas.dc, &pack, nullptr, one.poly, &one.source, nullptr);
            EXPECT_TRUE(rec.draws.empty()) << cap;
        }
    }
}

TEST(StrokerDegenerate, DashWalksSkipZeroLengthSegments)
{
    // Width 1 goes through the thin dash walk and width 6 through the wide one. The repeated
    // points sit at the start and at the corner, where a walk needs a new direction. The limits
    // below are loose because the path may end inside a gap.
    for (int width : {1, 6}) {
        tagMORPENSTYLEDATA pen = Pen(width, PENCAP_ROUND, PENJOIN_ROUND);
        SetPattern(pen, {1, 1, 0});
        tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
        Lines l({{{10, 10}, {10, 10}, {40, 10}, {40, 10}, {40, 40}}});
        const RECT r = Bounds(pack, l);
        EXPECT_TRUE(Finite(r)) << width;
        EXPECT_LE(r.right, 40 + width);
        EXPECT_GE(r.bottom, 30);
    }
}

TEST(StrokerDegenerate, DashedPenOfWidthZeroWithoutMapperIsSolid)
{
    Canvas canvas(40, 40);
    tagMORPENSTYLEDATA pen = Pen(0);
    // An element would be 0 units long, so a walk along the line could not advance. With a mapper
    // such a pen has the 254 unit element to fall back on; without one it is drawn solid.
    SetPattern(pen, {1, 0, 0});
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    Lines l({{{0, 5}, {30, 5}}});
    Recorder rec;
    ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
    EXPECT_EQ(rec.Count(Draw::Polyline), 1);
}

TEST(StrokerDegenerate, PatternsAreCutAtFiftyElements)
{
    // Elements 0 to 49 alternate; 50 to 62 are all drawn. Cut at 50 the
    // pattern repeats one-unit dots.
    std::vector<int> bits;
    for (int k = 0; k < 50; ++k) bits.push_back(k % 2 == 0);
    // Fills the pattern words up to their last usable bit, element 56; the count of 63 is passed
    // separately.
    for (int k = 50; k < 57; ++k) bits.push_back(1);
    tagMORPENSTYLEDATA pen = Pen(1);
    SetPattern(pen, bits, 63);
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    Canvas canvas(80, 20);
    Lines l({{{0, 5}, {60, 5}}});
    Recorder rec;
    ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, nullptr);
    // Dots at 0, 2 and so on to 48 make 25, and the repeat from 50 adds 5 more up to 58. Uncut,
    // the elements from 50 on would merge into a single long piece.
    EXPECT_EQ(rec.Count(Draw::Piece), 30);
    for (const Draw& d : rec.Of(Draw::Piece)) EXPECT_EQ(d.points[1].x - d.points[0].x, 1);
}

TEST(StrokerState, PenAndBrushRestoredAndObjectsFreed)
{
    Head start, end;
    Canvas canvas(100, 100);
    HPEN pen0 = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
    HBRUSH brush0 = CreateSolidBrush(RGB(0, 255, 0));
    HGDIOBJ oldPen = SelectObject(canvas.dc, pen0), oldBrush = SelectObject(canvas.dc, brush0);
    MapperPtr m = Mapper(0.05);
    // At 0.05 the widths map to 0, 0.5 and 10 pixels, and without a mapper they count as they are,
    // so both the thin and the wide path run, solid and dashed.
    for (int width : {0, 10, 200}) {
        for (bool dashed : {false, true}) {
            tagMORPENSTYLEDATA pen = Pen(width, PENCAP_ROUND, PENJOIN_ROUND);
            if (dashed) SetPattern(pen, {1, 1, 1, 0});
            const DWORD p0 = pen.dwPattern[0], p1 = pen.dwPattern[1];
            tagPenStylePack pack{&pen, &start.head, 1, &end.head, 1, 0};
            for (IMorMapper* mapper : {m.get(), static_cast<IMorMapper*>(nullptr)}) {
                // Built anew for each call, since the set-backs shorten the flattened line.
                Lines l({{{10, 10}, {90, 10}, {90, 90}}, {{10, 50}, {60, 70}}});
                // Counted right before the call, so that just the pens and brushes ParaLine makes
                // can change the number.
                const int handles = kvGdiHandleCount();
                ParaLine(canvas.dc, &pack, nullptr, l.poly, &l.source, mapper);
                EXPECT_EQ(kvGdiHandleCount(), handles) << width << dashed;
                EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), pen0);
                EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BRUSH), brush0);
                EXPECT_EQ(pen.dwPattern[0], p0);
                EXPECT_EQ(pen.dwPattern[1], p1);
            }
        }
    }
    // The old objects go back first: GDI doesn't delete a pen or brush that is still selected into
    // a DC.
    SelectObject(canvas.dc, oldPen);
    SelectObject(canvas.dc, oldBrush);
    DeleteObject(pen0);
    DeleteObject(brush0);
}

// Every colour becomes blue.
struct Blue final : IMorColorTransform {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Instances live on the stack, so the counts are fixed and Release deletes nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Clone(IMorColorTransform**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved(DWORD, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TransformColor(const tagCOLORDATALITE*, DWORD* out) override
    {
        *out = RGB(0, 0, 255);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TransformBitmap(short, short) override { return E_NOTIMPL; }
    BOOL STDMETHODCALLTYPE IsActive() override { return TRUE; }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetReplaceColor(BOOL, const tagCOLORDATALITE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetReplaceColor(BOOL*, tagCOLORDATALITE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMode(int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMode(int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetBrightness(float) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddBrightness(float) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetBrightness(float*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetInvert(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetInvert(BOOL*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SaveRestoreState(BOOL) override { return S_OK; }
};

TEST(StrokerState, ColourPassesTheTransform)
{
    Blue swap;
    Canvas canvas(40, 40);
    // A thin stroke takes its colour from a pen and a wide one from a filled polygon, so both are
    // tried. There is no Recorder here: the pixels are the evidence.
    for (int width : {1, 6}) {
        tagMORPENSTYLEDATA pen = Pen(width);
        tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
        Lines l({{{5, 20}, {35, 20}}});
        ParaLine(canvas.dc, &pack, &swap, l.poly, &l.source, nullptr);
        EXPECT_EQ(GetPixel(canvas.dc, 20, 20), RGB(0, 0, 255)) << width;
    }
}

} // namespace

#include "kmf/internal/geometry/paint_outline.h"

namespace {

// The shape painter hands a pen with triangle caps to the installed stroker.
TEST(ShapePainter, StrokesThroughTheInstalledStroker)
{
    KMFRENDERSERVICES table{};
    table.cbSize = sizeof table;
    table.ParaLine = &ParaLine;
    table.SplitClosedAndOpenLines = &SplitClosedAndOpenLines;
    table.GetFPolylineLength = &GetFPolylineLength;
    // The installed table is a local variable, so the former one has to be back before this
    // function returns.
    const KMFRENDERSERVICES* before = KmfGetRenderServices();
    KmfSetRenderServices(&table);

    Canvas canvas(160, 100);
    tagMORPENSTYLEDATA pen = Pen(1000, PENCAP_STROKER);
    tagPenStylePack pack{&pen, nullptr, 0, nullptr, 0, 0};
    // The outline is already in pixels. The mapper scales only the pen, 1000 * 0.01 = 10, so the
    // band covers about 45 to 55 and the tips reach 15 and 145.
    std::vector<tagFPOINT> pts{{20, 50}, {140, 50}};
    std::vector<INT> types{MPT_LINE, MPT_END};
    tagFMEGAPLINE line{pts.data(), types.data(), 2, 0};
    tagFMEGAPPLINE outline{&line, 1};
    MapperPtr m = Mapper(0.01); // 10 px
    Blue blue;
    tagDEVICETYPE device{DEVKIND_SCREEN, 0, REDRAW_FULL, 0};
    PaintFMegaPPLine(m.get(), canvas.dc, &outline, &blue, nullptr, &pack, nullptr, &device);
    KmfSetRenderServices(before);

    EXPECT_EQ(GetPixel(canvas.dc, 80, 46), RGB(0, 0, 255)); // the band, 10 px wide
    EXPECT_FALSE(canvas.Inked(80, 40));
    EXPECT_TRUE(canvas.Inked(16, 50));  // the tip, half a width beyond the start
    EXPECT_FALSE(canvas.Inked(16, 46)); // beside the tip
    EXPECT_TRUE(canvas.Inked(143, 50));
    EXPECT_FALSE(canvas.Inked(146, 50));
}

// A hairline with heads on the screen: each head is drawn, at the size of
// the thinnest pen's unit (0.254 mm), whether its set-back is 0 (an open
// chevron, a circle) or not (a filled triangle).
TEST(ShapePainter, HeadsOfAHairlineAreDrawnAtTheThinnestPensSize)
{
    KMFRENDERSERVICES table{};
    table.cbSize = sizeof table;
    table.ParaLine = &ParaLine;
    table.SplitClosedAndOpenLines = &SplitClosedAndOpenLines;
    table.GetFPolylineLength = &GetFPolylineLength;
    const KMFRENDERSERVICES* before = KmfGetRenderServices();
    KmfSetRenderServices(&table);
    struct Case {
        int head;    // of the built-in heads
        POINT inked; // on the head, off the line (the end at 140, 50; a unit is 2.54 px)
    };
    const Case cases[] = {
        {1, {134, 48}},  // triangle (6, +-3), set-back 2
        {3, {135, 45}},  // open chevron (4, +-4), set-back 0
        {12, {140, 43}}, // circle of radius 3 around the end, set-back 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        // The head points are in units of 2.54 pixels. The chevron's arm runs at 45 degrees, so 5
        // pixels back from the end it is 5 above the line, at (135, 45). The circle's top is 3 *
        // 2.54 = 7.6 above the end, close to row 43.
        int n = c.head;
        float inset = -1;
        tagFMEGAPPLINE* head = CreateDefaultArrows(n, &inset);
        ASSERT_NE(head, nullptr);
        Canvas canvas(160, 100);
        tagMORPENSTYLEDATA pen = Pen(0);
        tagPenStylePack pack{&pen, nullptr, 0, head, inset, 0};
        std::vector<tagFPOINT> pts{{20, 50}, {140, 50}};
        std::vector<INT> types{MPT_LINE, MPT_END};
        tagFMEGAPLINE line{pts.data(), types.data(), 2, 0};
        tagFMEGAPPLINE outline{&line, 1};
        MapperPtr m = Mapper(0.01);
        Blue blue;
        tagDEVICETYPE device{DEVKIND_SCREEN, 0, REDRAW_FULL, 0};
        PaintFMegaPPLine(m.get(), canvas.dc, &outline, &blue, nullptr, &pack, nullptr, &device);
        bool near = false;
        // One pixel of tolerance each way, since the unit isn't a whole number of pixels and the
        // outline may round to a neighbour.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) near = near || canvas.Inked(c.inked.x + dx, c.inked.y + dy);
        EXPECT_TRUE(near) << "the head";
        EXPECT_TRUE(canvas.Inked(80, 50)) << "the line";
        EXPECT_FALSE(canvas.Inked(80, 45));
        EXPECT_FALSE(canvas.Inked(110, 40)) << "no larger than the unit makes it";
        // CreateDefaultArrows hands over the head, and pack points at it, so it goes only after
        // painting.
        Delete(head);
    }
    KmfSetRenderServices(before);
}

} // namespace
