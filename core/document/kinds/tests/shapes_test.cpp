// The rectangle and the ellipse: their records round trip byte for byte,
// their outlines follow the frame through every transform, their bounds and
// hit tests agree with the shapes' geometry, and malformed records and short
// buffers are refused without a change.
#include <algorithm>
#include <climits>
#include <cmath>

#include "kinds_test_util.h"
#include "kmf/guids.h"
#include "kmf/records/matrix.h"

namespace kinds_test {
namespace {

// The outline of a record of kind 54: the points of each line.
struct Outline {
    // Both vectors run in step: closed[i] is the flag of the line whose points are lines[i].
    std::vector<std::vector<POINT>> lines;
    std::vector<int> closed;
};

// Asks the object for its outline record and unpacks the mega pack that starts at byte 68, behind
// the frame. The offsets inside the pack count from the start of the pack, not of the record.
// Structures are copied out with memcpy because a byte buffer promises no alignment for them.
Outline OutlineOf(IMorObject* object)
{
    Outline out;
    const Bytes record = DataOf(object, OBJREC_OUTLINE, TRUE);
    // Too short to hold even the pack's header: the result stays empty, and callers assert the
    // number of lines before they index into it.
    if (record.size < 68 + sizeof(tagMEGAPACK)) return out;
    const BYTE* pack = record.data() + 68;
    tagMEGAPACK head;
    std::memcpy(&head, pack, sizeof head);
    for (int i = 0; i < head.nLines; ++i) {
        tagMEGAPACKLINE line;
        // Line entries lie 16 bytes apart from dwLines on; each one names the place of its own
        // points through dwPoints.
        std::memcpy(&line, pack + head.dwLines + 16 * i, sizeof line);
        std::vector<POINT> points(static_cast<size_t>(line.nPoints));
        // A POINT is two 32-bit LONGs, hence 8 bytes per point.
        std::memcpy(points.data(), pack + line.dwPoints, 8 * points.size());
        out.lines.push_back(points);
        out.closed.push_back(line.bClosed);
    }
    return out;
}

// Builds a rectangle record with the corner type at byte 68 and the ratio at 72, 76 bytes before
// any reference arrays. The reference size is fixed at 1000 x 500 whatever frame is passed, and
// the ClearTransformations test depends on that 2:1 aspect. Each reference is a pair of style id
// and slot; the id -1 leaves the slot empty.
Bytes RectRecord(const POINT (&frame)[4], DWORD corner, float ratio, std::vector<std::pair<LONG, DWORD>> refs = {})
{
    Bytes r = ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, refs);
    PutFrame(r, 1000, 500, frame);
    r.at<DWORD>(68) = corner;
    r.at<float>(72) = ratio;
    return r;
}

// As RectRecord, but with a square reference size, the two angles in radians at 68 and 72 and the
// arc flag at 76, so the fixed part is 80 bytes.
Bytes EllipseRecord(const POINT (&frame)[4], float start, float end, LONG arc,
                    std::vector<std::pair<LONG, DWORD>> refs = {})
{
    Bytes r = ObjectRecord(OBJREC_ELLIPSE, sizeof(tagMORELLIPSERECORD), 0, refs);
    PutFrame(r, 1000, 1000, frame);
    r.at<float>(68) = start;
    r.at<float>(72) = end;
    r.at<LONG>(76) = arc;
    return r;
}

// The expected image of a point, worked out apart from the kernel. Points are row vectors, so eM21
// carries y into x: under the skew with eM21 = 0.5 the point (1100, 700) goes to 1100 + 350 =
// 1450, 700.
POINT Map(const tagTRANSFORMMATRIX2D& m, POINT p)
{
    const double x = p.x * m.eM11 + p.y * m.eM21 + m.eDx, y = p.x * m.eM12 + p.y * m.eM22 + m.eDy;
    // The kernel rounds halves away from zero.
    return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
}

// For objects that have an outline: GetBounds answers S_FALSE without one, which fails the
// expectation here. Tests of that case, and of BOUNDS_UNITE, call GetBounds themselves.
RECT Rect(IMorObject* object, DWORD mode)
{
    RECT r{0, 0, 0, 0};
    EXPECT_EQ(object->GetBounds(&r, mode), S_OK);
    return r;
}

// A macro, so that a failure reports the line of the test that used it. The argument is evaluated
// once, into got_; the trailing underscore matters because tests pass a variable named r, and a
// local of the same name would initialise itself.
#define EXPECT_RECT(r, l, t, rr, b)                                                                                    \
    do {                                                                                                               \
        const RECT got_ = (r);                                                                                         \
        EXPECT_EQ(got_.left, l);                                                                                       \
        EXPECT_EQ(got_.top, t);                                                                                        \
        EXPECT_EQ(got_.right, rr);                                                                                     \
        EXPECT_EQ(got_.bottom, b);                                                                                     \
    } while (0)

class Shapes : public KindsTest {};

TEST_F(Shapes, RectangleRecordsRoundTrip)
{
    POINT box[4], skewed[4] = {{100, 100}, {1100, 300}, {1300, 900}, {300, 700}};
    Box(box, 0, 0, 1000, 500);
    const struct {
        // A pointer to the whole array keeps its length in the type, as RectRecord's reference to
        // four points requires.
        const POINT (*frame)[4];
        DWORD corner;
        float ratio;
    } rows[] = {
        {&box, RECTCORNER_SHARP, 0.0f},
        {&box, RECTCORNER_ROUND, 0.5f},
        {&skewed, RECTCORNER_CONCAVE, 1.0f},
        {&skewed, 0x120u | RECTCORNER_CHAMFER, 0.25f}, // bits above the type are kept
    };
    for (const auto& row : rows) {
        IMorObject* a = New(CLSID_CRectObject);
        // The slots come in the order 1, 2, 4, 3 and two of them are empty. The byte comparison
        // below therefore also requires the object to keep this order and to write empty slots
        // rather than drop them.
        const Bytes record = RectRecord(*row.frame, row.corner, row.ratio, {{fill, 1}, {pen, 2}, {-1, 4}, {-1, 3}});
        ASSERT_EQ(a->SetData(record.head()), S_OK);
        const Bytes written = DataOf(a);
        EXPECT_TRUE(written == record) << "corner " << row.corner;
        // Onto a second object and back.
        IMorObject* b = New(CLSID_CRectObject);
        ASSERT_EQ(b->SetData(written.head()), S_OK);
        // Compared with the first record, not with the copy, so a change made by either object
        // shows.
        EXPECT_TRUE(DataOf(b) == record);
        // Without references: no arrays, both offsets 0, the fixed size.
        const Bytes bare = DataOf(a, OBJREC_RECTANGLE, TRUE);
        EXPECT_EQ(bare.size, 76u);
        EXPECT_EQ(bare.head()->nRefs, 0u);
        EXPECT_EQ(bare.head()->dwRefIds, 0u);
        EXPECT_EQ(bare.head()->dwRefSlots, 0u);
        // The header differs by design, since the size, the reference count and both offsets
        // change. The comparison covers the 48 bytes from 28 to 76: frame, corner type and ratio.
        EXPECT_EQ(std::memcmp(bare.data() + 28, record.data() + 28, 48), 0);
    }
}

TEST_F(Shapes, RectangleOutlineFollowsTheCornerType)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 500);
    const struct {
        DWORD corner;
        float ratio;
        // The counts include the start point repeated at the end. Sharp: 4 corners + 1 = 5.
        // Chamfer: 2 bevel ends at each of 4 corners + 1 = 9. Round and concave fit 1 start point
        // + 4 sides of one point + 4 corner curves of three points = 17.
        size_t points;
    } rows[] = {
        {RECTCORNER_SHARP, 0.5f, 5},   {RECTCORNER_ROUND, 0.5f, 17}, {RECTCORNER_CONCAVE, 0.5f, 17},
        {RECTCORNER_CHAMFER, 0.5f, 9}, {RECTCORNER_ROUND, 0.0f, 5}, // no corner size: sharp
    };
    for (const auto& row : rows) {
        IMorObject* rect = New(CLSID_CRectObject);
        // The temporary record lives until the end of this statement, so SetData has to take what
        // it needs during the call and keep no pointer into it.
        ASSERT_EQ(rect->SetData(RectRecord(box, row.corner, row.ratio).head()), S_OK);
        const Outline outline = OutlineOf(rect);
        // An assertion, not an expectation: the lines below index element 0.
        ASSERT_EQ(outline.lines.size(), 1u);
        EXPECT_EQ(outline.lines[0].size(), row.points) << "corner " << row.corner;
        EXPECT_EQ(outline.closed[0], 1);
        EXPECT_EQ(rect->Request(OBJREQ_HAS_GEOMETRY, nullptr), S_OK);
    }
    // The bevel of a chamfer starts a quarter of the short side (ratio 0.5
    // of half of 500) from the corner.
    IMorObject* chamfer = New(CLSID_CRectObject);
    ASSERT_EQ(chamfer->SetData(RectRecord(box, RECTCORNER_CHAMFER, 0.5f).head()), S_OK);
    const Outline outline = OutlineOf(chamfer);
    bool cut = false;
    // Either end of the bevel at the corner (0, 0) will do, on the top edge or on the left one, so
    // the test does not depend on where the outline starts or which way it runs.
    for (const POINT& p : outline.lines[0]) cut = cut || (p.x == 125 && p.y == 0) || (p.x == 0 && p.y == 125);
    EXPECT_TRUE(cut);
    // Needed beside the check above: an outline that gained the bevel's ends but kept the corner
    // would pass that one.
    for (const POINT& p : outline.lines[0]) EXPECT_FALSE(p.x == 0 && p.y == 0) << "the corner was not cut";
}

TEST_F(Shapes, RectangleBoundsWithAndWithoutPen)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 500);
    IMorObject* rect = New(CLSID_CRectObject);
    ASSERT_EQ(rect->SetData(RectRecord(box, RECTCORNER_SHARP, 0.0f, {{fill, 1}}).head()), S_OK);
    // With a fill and no pen the three modes agree, because there is no stroke to add.
    EXPECT_RECT(Rect(rect, BOUNDS_POINTS), 0, 0, 1000, 500);
    EXPECT_RECT(Rect(rect, BOUNDS_PEN), 0, 0, 1000, 500);
    EXPECT_RECT(Rect(rect, BOUNDS_EXACT), 0, 0, 1000, 500);
    // A round-joined pen of width 20 widens a closed outline by its width.
    ASSERT_EQ(rect->SetData(RectRecord(box, RECTCORNER_SHARP, 0.0f, {{pen, 2}}).head()), S_OK);
    EXPECT_RECT(Rect(rect, BOUNDS_POINTS), 0, 0, 1000, 500);
    EXPECT_RECT(Rect(rect, BOUNDS_PEN), -20, -20, 1020, 520);
    // Uniting: into a set rectangle, and over an empty one.
    RECT r{2000, 2000, 3000, 3000};
    // The union of (0, 0, 1000, 500) with the rectangle passed in: left and top come from the
    // object, right and bottom from the caller's 3000.
    ASSERT_EQ(rect->GetBounds(&r, BOUNDS_POINTS | BOUNDS_UNITE), S_OK);
    EXPECT_RECT(r, 0, 0, 3000, 3000);
    r = RECT{0, 0, 0, 0};
    ASSERT_EQ(rect->GetBounds(&r, BOUNDS_PEN | BOUNDS_UNITE), S_OK);
    EXPECT_RECT(r, -20, -20, 1020, 520);
    // Taking the pen away shrinks the stroke bounds again.
    ASSERT_EQ(rect->SetData(RectRecord(box, RECTCORNER_SHARP, 0.0f, {{-1, 2}}).head()), S_OK);
    EXPECT_RECT(Rect(rect, BOUNDS_PEN), 0, 0, 1000, 500);
    // Without an outline: nothing, and the rectangle untouched.
    IMorObject* empty = New(CLSID_CRectObject);
    // Four distinct values other than zero, so that a rectangle cleared or partly written on
    // S_FALSE is noticed.
    r = RECT{1, 2, 3, 4};
    EXPECT_EQ(empty->GetBounds(&r, BOUNDS_POINTS), S_FALSE);
    EXPECT_RECT(r, 1, 2, 3, 4);
    EXPECT_EQ(empty->Request(OBJREQ_HAS_GEOMETRY, nullptr), S_FALSE);
    DWORD size = 0;
    // The outline is a kind the object knows but cannot deliver yet, hence E_FAIL; a kind it does
    // not write at all gives E_NOTIMPL, as IdentityAndDataKinds checks.
    EXPECT_EQ(empty->GetDataSize(OBJREC_OUTLINE, &size, FALSE), E_FAIL);
}

// Compares the frame after each transform with Map's result, corner by corner, then checks that
// the cached shape followed: the bounds and the outline must agree with the new corners. A
// Transform that moved the frame but left the old outline in place would fail in the second half.
TEST_F(Shapes, TransformsMoveTheFrameAndTheOutline)
{
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const struct {
        const char* name;
        tagTRANSFORMMATRIX2D m;
    } rows[] = {
        {"move", {1, 0, 0, 1, 250, -125}}, {"scale", {2, 0, 0, 3, 0, 0}},   {"rotate", {c, s, -s, c, 40, 60}},
        {"skew", {1, 0, 0.5, 1, 0, 0}},    {"mirror", {-1, 0, 0, 1, 0, 0}},
    };
    POINT box[4];
    // The box lies away from the origin, so scaling, turning and mirroring shift it as well as
    // change its shape.
    Box(box, 100, 200, 1100, 700);
    for (const auto& row : rows) {
        IMorObject* rect = New(CLSID_CRectObject);
        ASSERT_EQ(rect->SetData(RectRecord(box, RECTCORNER_SHARP, 0.0f).head()), S_OK);
        ASSERT_EQ(rect->Transform(&row.m), S_OK) << row.name;
        POINT* corners = nullptr;
        ASSERT_EQ(rect->GetFramePoints(&corners), S_OK);
        // Starts inside out, so the first corner replaces all four values. The box has to be
        // gathered with min and max because a transform can swap sides: the mirror turns the right
        // edge 1100 into the left edge -1100.
        RECT expected{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int i = 0; i < 4; ++i) {
            const POINT want = Map(row.m, box[i]);
            // Corners are matched by index and without tolerance: the frame keeps the order of its
            // corners, even when mirrored, and rounds as Map does.
            EXPECT_EQ(corners[i].x, want.x) << row.name << " corner " << i;
            EXPECT_EQ(corners[i].y, want.y) << row.name << " corner " << i;
            expected = RECT{std::min(expected.left, want.x), std::min(expected.top, want.y),
                            std::max(expected.right, want.x), std::max(expected.bottom, want.y)};
        }
        // The sharp outline is the frame again: its bounds are the corners'.
        EXPECT_RECT(Rect(rect, BOUNDS_POINTS), expected.left, expected.top, expected.right, expected.bottom);
        const Outline outline = OutlineOf(rect);
        ASSERT_EQ(outline.lines.size(), 1u);
        for (int i = 0; i < 4; ++i) {
            bool found = false;
            // Searched rather than compared by index, since the outline may begin at a different
            // corner from the frame.
            for (const POINT& p : outline.lines[0]) found = found || (p.x == corners[i].x && p.y == corners[i].y);
            EXPECT_TRUE(found) << row.name << ": corner " << i << " is not on the outline";
        }
    }
}

TEST_F(Shapes, ClearTransformationsRestoresTheReferenceAspect)
{
    // A square of side 100 turned by 45 degrees with a reference of 1000 x 500.
    IMorObject* rect = New(CLSID_CRectObject);
    const POINT turned[4] = {{0, 0}, {71, 71}, {0, 141}, {-71, 71}};
    Bytes record = RectRecord(turned, RECTCORNER_SHARP, 0.0f);
    ASSERT_EQ(rect->SetData(record.head()), S_OK);
    // The first side gives the width: the length of (71, 71) is 100.4, rounded to 100. The
    // reference 1000 x 500 then gives the height 100 * 500 / 1000 = 50, so the square does not
    // stay square. The first corner stays at (0, 0).
    ASSERT_EQ(rect->ClearTransformations(), S_OK);
    POINT* c = nullptr;
    ASSERT_EQ(rect->GetFramePoints(&c), S_OK);
    EXPECT_EQ(c[0].x, 0);
    EXPECT_EQ(c[1].x, 100);
    EXPECT_EQ(c[1].y, 0);
    EXPECT_EQ(c[2].y, 50);
    EXPECT_RECT(Rect(rect, BOUNDS_POINTS), 0, 0, 100, 50);
    // Already axis-parallel in that aspect: nothing to do.
    EXPECT_EQ(rect->ClearTransformations(), S_FALSE);
}

// The table pairs references, point, tolerance and flags with the expected answer. On a hit, where
// is 1 for the fill, 72 for the pen and 128 for the inside of an unpainted shape when flag 1 asks
// for it. The pen is 20 wide, so its stroke reaches 10 to each side of the edge; a tolerance of 25
// extends that to 1035, which takes in x = 1030.
TEST_F(Shapes, RectangleHitTests)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 500);
    const struct {
        std::vector<std::pair<LONG, DWORD>> refs;
        POINT p;
        int tolerance;
        DWORD flags;
        HRESULT hit;
        int where;
    } rows[] = {
        {{{fill, 1}, {pen, 2}}, {500, 250}, 0, 0, S_OK, 1},     // inside, filled
        {{{fill, 1}, {pen, 2}}, {0, 250}, 0, 0, S_OK, 72},      // on the pen
        {{{fill, 1}, {pen, 2}}, {1008, 250}, 0, 0, S_OK, 72},   // within half the pen width
        {{{fill, 1}, {pen, 2}}, {1030, 250}, 0, 0, S_FALSE, 0}, // past the stroke bounds
        {{{fill, 1}, {pen, 2}}, {1030, 250}, 25, 0, S_OK, 72},  // reached by the tolerance
        {{{fill, 1}}, {1005, 250}, 0, 0, S_FALSE, 0},           // no pen: the edge is not wide
        {{}, {500, 250}, 0, 0, S_FALSE, 0},                     // neither fill nor pen
        {{}, {500, 250}, 0, 1, S_OK, 128},                      // inside asked for
        {{{pen, 2}}, {500, 250}, 0, 0, S_FALSE, 0},             // hollow
        {{{fill, 1}}, {-5, -5}, 0, 0, S_FALSE, 0},
    };
    for (const auto& row : rows) {
        IMorObject* rect = New(CLSID_CRectObject);
        ASSERT_EQ(rect->SetData(RectRecord(box, RECTCORNER_SHARP, 0.0f, row.refs).head()), S_OK);
        // A value that HitTest does not return for any row, so a miss can be shown to leave the
        // caller's variable alone.
        int where = -7;
        EXPECT_EQ(rect->HitTest(&row.p, row.tolerance, row.flags, &where), row.hit)
            << row.p.x << "," << row.p.y << " tolerance " << row.tolerance;
        if (row.hit == S_OK)
            EXPECT_EQ(where, row.where);
        else
            EXPECT_EQ(where, -7);
    }
    // A rounded corner leaves the frame's corner outside.
    IMorObject* round = New(CLSID_CRectObject);
    // Ratio 1 gives corners of half the short side, 250. The point (10, 10) lies 240 * 1.414 = 339
    // from the corner's centre (250, 250), so it is outside; (500, 10) lies by the straight part
    // of the top edge and is inside.
    ASSERT_EQ(round->SetData(RectRecord(box, RECTCORNER_ROUND, 1.0f, {{fill, 1}}).head()), S_OK);
    const POINT corner{10, 10}, middle{500, 10};
    EXPECT_EQ(round->HitTest(&corner, 0, 0, nullptr), S_FALSE);
    // A null pointer for where is accepted on a hit too.
    EXPECT_EQ(round->HitTest(&middle, 0, 0, nullptr), S_OK);
}

TEST_F(Shapes, RectangleRefusesMalformedRecords)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 500);
    IMorObject* rect = NewPlaced(CLSID_CRectObject);
    // A good record goes in first, so that the object holds data which a wrongly accepted record
    // would replace.
    ASSERT_EQ(rect->SetData(RectRecord(box, RECTCORNER_ROUND, 0.5f, {{fill, 1}}).head()), S_OK);
    // These counters are globals, so this holds only when each test starts with them at zero.
    EXPECT_EQ(g_undoRecords, 1);
    EXPECT_EQ(host.events.size(), 1u);

    Bytes shortRecord = RectRecord(box, RECTCORNER_SHARP, 0.0f);
    // One byte below the fixed 76. The buffer itself stays whole; the size word alone must be
    // enough for the refusal.
    shortRecord.head()->cbSize = 75;
    ExpectRefused(rect, shortRecord);
    Bytes farIds = RectRecord(box, RECTCORNER_SHARP, 0.0f, {{pen, 2}});
    // Beyond the end of a record with a single reference.
    farIds.head()->dwRefIds = 200;
    ExpectRefused(rect, farIds);
    Bytes manyRefs = RectRecord(box, RECTCORNER_SHARP, 0.0f, {{pen, 2}});
    // 4 * 0x40000001 is 0x100000004, which becomes 4 in 32 bits: the size of one reference, and
    // that would fit. The count has to be checked without this overflow.
    manyRefs.head()->nRefs = 0x40000001u; // 4 n wraps in 32 bits
    ExpectRefused(rect, manyRefs);
    Bytes inHeader = RectRecord(box, RECTCORNER_SHARP, 0.0f, {{pen, 2}});
    // Offset 8 lies within the record but inside its 28-byte header, so a check against the end of
    // the record alone would let header fields be read as slots.
    inHeader.head()->dwRefSlots = 8;
    ExpectRefused(rect, inHeader);
    // An ellipse record is not a rectangle's, nor is its outline record.
    Bytes outline = ObjectRecord(OBJREC_OUTLINE, 68, 0);
    ExpectRefused(rect, outline);
    // At 80 bytes this record is long enough for a rectangle, so the kind word has to decide.
    ExpectRefused(rect, EllipseRecord(box, 0, 0, 0));
    EXPECT_EQ(rect->SetData(nullptr), E_INVALIDARG);

    ExpectShortBufferRefused(rect, OBJREC_RECTANGLE);
    ExpectShortBufferRefused(rect, OBJREC_OUTLINE);
}

TEST_F(Shapes, IdentityAndDataKinds)
{
    const struct {
        const CLSID* clsid;
        int type;
        const CLSID* tool;
        DWORD own;
    } rows[] = {
        {&CLSID_CRectObject, OBJTYPE_RECTANGLE, &CLSID_CRectEditTool, OBJREC_RECTANGLE},
        {&CLSID_CEllipseObject, OBJTYPE_ELLIPSE, &CLSID_CEllipseEditTool, OBJREC_ELLIPSE},
    };
    for (const auto& row : rows) {
        // No SetData here: identity, supported kinds and abilities must be answered by an object
        // without data.
        IMorObject* object = New(*row.clsid);
        CLSID clsid{}, tool{};
        EXPECT_EQ(object->GetClassID(&clsid), S_OK);
        EXPECT_TRUE(clsid == *row.clsid);
        EXPECT_EQ(object->GetClassID(nullptr), E_INVALIDARG);
        EXPECT_EQ(object->GetType(), row.type);
        EXPECT_EQ(object->GetEditToolCLSID(&tool), S_OK);
        EXPECT_TRUE(tool == *row.tool);
        // The answer depends on both arguments: the object's own kind is accepted with 0xFFFF and
        // not with 0x10000, the outline with 5 and not with 2.
        EXPECT_EQ(object->IsDataKindSupported(row.own, 0xFFFF), S_OK);
        EXPECT_EQ(object->IsDataKindSupported(row.own, 0x10000), S_FALSE);
        EXPECT_EQ(object->IsDataKindSupported(OBJREC_OUTLINE, 5), S_OK);
        EXPECT_EQ(object->IsDataKindSupported(OBJREC_OUTLINE, 2), S_FALSE);
        EXPECT_EQ(object->IsDataKindSupported(OBJREC_BITMAP, 0), S_FALSE);
        // The pointer argument carries the number of the ability itself, not an address, so an
        // OBJREQ_CAN handler must not dereference it.
        EXPECT_EQ(object->Request(OBJREQ_CAN, reinterpret_cast<void*>(OBJCAN_TO_CURVES)), S_OK);
        EXPECT_EQ(object->Request(OBJREQ_CAN, reinterpret_cast<void*>(OBJCAN_PERSPECTIVE)), S_OK);
        EXPECT_EQ(object->Request(OBJREQ_CAN, reinterpret_cast<void*>(2)), S_FALSE);
        LONG id = 0;
        // Two different refusals: a bitmap style is no valid question for these shapes, while a
        // shadow is valid but not set, which gives S_FALSE and the id -1.
        EXPECT_EQ(object->GetStyleId(STYLEKIND_BITMAP, &id), E_INVALIDARG);
        EXPECT_EQ(object->GetStyleId(STYLEKIND_SHADOW, &id), S_FALSE);
        EXPECT_EQ(id, -1);
        DWORD size = 0;
        EXPECT_EQ(object->GetDataSize(OBJREC_BITMAP, &size, FALSE), E_NOTIMPL);
    }
}

TEST_F(Shapes, EllipseRecordsRoundTrip)
{
    POINT box[4], skewed[4] = {{0, 0}, {1000, 0}, {1500, 800}, {500, 800}};
    Box(box, 0, 0, 1000, 1000);
    const struct {
        const POINT (*frame)[4];
        // The angles decide first: when they are equal the whole ellipse is drawn and the arc flag
        // has no effect. When they differ, the flag chooses between an open arc and a closed pie.
        float start, end;
        LONG arc;
        bool closed;
    } rows[] = {
        {&box, 0.0f, 0.0f, 0, true},       // the whole ellipse
        {&box, 0.0f, 0.0f, 1, true},       // equal angles ignore the arc flag
        {&box, 0.0f, 1.5707964f, 0, true}, // a pie, closed through the centre
        {&skewed, 0.5f, 2.5f, 1, false},   // an open arc
    };
    for (const auto& row : rows) {
        IMorObject* a = New(CLSID_CEllipseObject);
        const Bytes record =
            EllipseRecord(*row.frame, row.start, row.end, row.arc, {{fill, 1}, {pen, 2}, {-1, 4}, {-1, 3}});
        ASSERT_EQ(a->SetData(record.head()), S_OK);
        // Equal bytes mean that the angles and the arc flag come back as given, even where equal
        // angles make the flag meaningless; tidying them on input would break this.
        EXPECT_TRUE(DataOf(a) == record);
        IMorObject* b = New(CLSID_CEllipseObject);
        ASSERT_EQ(b->SetData(DataOf(a).head()), S_OK);
        EXPECT_TRUE(DataOf(b) == record);
        const Outline outline = OutlineOf(a);
        ASSERT_EQ(outline.lines.size(), 1u);
        EXPECT_EQ(outline.closed[0] != 0, row.closed) << row.start << " " << row.end << " " << row.arc;
    }
}

TEST_F(Shapes, EllipseHitTestsAndBounds)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 1000);
    IMorObject* circle = New(CLSID_CEllipseObject);
    ASSERT_EQ(circle->SetData(EllipseRecord(box, 0, 0, 0, {{fill, 1}, {pen, 2}}).head()), S_OK);
    // The circle of radius 500 about (500, 500).
    const struct {
        // With the pen's half width of 10 the stroke covers distances 490 to 510 from the centre.
        // (500, 60) is 440 away and hits the fill, (500, 5) is 495 away and hits the pen, and (80,
        // 80) is 594 away and misses although it lies inside the frame.
        POINT p;
        HRESULT hit;
        int where;
    } rows[] = {
        {{500, 500}, S_OK, 1},  {{500, 60}, S_OK, 1},     {{500, 5}, S_OK, 72},      {{1000, 500}, S_OK, 72},
        {{80, 80}, S_FALSE, 0}, {{920, 920}, S_FALSE, 0}, {{1500, 500}, S_FALSE, 0},
    };
    for (const auto& row : rows) {
        int where = 0;
        EXPECT_EQ(circle->HitTest(&row.p, 0, 0, &where), row.hit) << row.p.x << "," << row.p.y;
        if (row.hit == S_OK) {
            EXPECT_EQ(where, row.where) << row.p.x << "," << row.p.y;
        }
    }
    const RECT points = Rect(circle, BOUNDS_POINTS);
    // The bounds come from a rounded curve, so two units of slack are allowed where the rectangle
    // tests compare exactly.
    EXPECT_NEAR(points.left, 0, 2);
    EXPECT_NEAR(points.right, 1000, 2);
    // Exact bounds of the unstroked circle: its own box.
    IMorObject* bare = New(CLSID_CEllipseObject);
    ASSERT_EQ(bare->SetData(EllipseRecord(box, 0, 0, 0, {{fill, 1}}).head()), S_OK);
    const RECT exact = Rect(bare, BOUNDS_EXACT);
    EXPECT_NEAR(exact.left, 0, 2);
    EXPECT_NEAR(exact.bottom, 1000, 2);

    // A skew keeps the ellipse inscribed in the skewed frame: it touches each
    // side at its middle.
    const tagTRANSFORMMATRIX2D skew{1, 0, 0.5, 1, 0, 0};
    ASSERT_EQ(circle->Transform(&skew), S_OK);
    POINT* c = nullptr;
    ASSERT_EQ(circle->GetFramePoints(&c), S_OK);
    for (int i = 0; i < 4; ++i) {
        // The index wraps so that the fourth side joins the last corner to the first. The integer
        // halves may be off by a fraction, and the tolerance of 2 below absorbs that.
        const POINT mid{(c[i].x + c[(i + 1) % 4].x) / 2, (c[i].y + c[(i + 1) % 4].y) / 2};
        int where = 0;
        EXPECT_EQ(circle->HitTest(&mid, 2, 0, &where), S_OK) << "side " << i;
        EXPECT_EQ(where, 72);
    }
    // The skew leaves (0, 0) in place as a corner of the frame; an inscribed ellipse does not
    // reach it.
    const POINT oldCorner{0, 0};
    EXPECT_EQ(circle->HitTest(&oldCorner, 0, 0, nullptr), S_FALSE);
}

TEST_F(Shapes, EllipseRefusesMalformedRecords)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 1000);
    IMorObject* ellipse = NewPlaced(CLSID_CEllipseObject);
    // Angles, arc flag and pen differ from the values in the records refused below, so taking over
    // any of those would change the object's data.
    ASSERT_EQ(ellipse->SetData(EllipseRecord(box, 0.25f, 1.0f, 1, {{pen, 2}}).head()), S_OK);
    Bytes shortRecord = EllipseRecord(box, 0, 0, 0);
    // One byte below the fixed 80.
    shortRecord.head()->cbSize = 79;
    ExpectRefused(ellipse, shortRecord);
    Bytes farKinds = EllipseRecord(box, 0, 0, 0, {{fill, 1}});
    // The offset itself is inside the record, but only two bytes remain there for the slot: the
    // end of the array must be checked, not just its start.
    farKinds.head()->dwRefSlots = farKinds.head()->cbSize - 2;
    ExpectRefused(ellipse, farKinds);
    ExpectRefused(ellipse, RectRecord(box, RECTCORNER_SHARP, 0.0f));
    ExpectRefused(ellipse, ObjectRecord(OBJREC_OUTLINE, 68, 0));
    ExpectShortBufferRefused(ellipse, OBJREC_ELLIPSE);
    ExpectShortBufferRefused(ellipse, 0);
    ExpectShortBufferRefused(ellipse, OBJREC_OUTLINE);
}

// While the object is placed, SetData records an undo step and announces an event, and Transform
// records a frame step in a counter of its own. The final checks cover both: g_undoRecords is
// still 1 after the transform and the later SetData, and the transform added no event to the
// host's list.
TEST_F(Shapes, PlacedChangesAreRecordedAndAnnounced)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 500);
    IMorObject* rect = NewPlaced(CLSID_CRectObject);
    ASSERT_EQ(rect->SetData(RectRecord(box, RECTCORNER_SHARP, 0.0f).head()), S_OK);
    EXPECT_EQ(g_undoRecords, 1);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0], 425);
    const tagTRANSFORMMATRIX2D move{1, 0, 0, 1, 10, 10};
    ASSERT_EQ(rect->Transform(&move), S_OK);
    EXPECT_EQ(g_frameUndoRecords, 1);
    // Out of the document: neither recorded nor announced.
    ASSERT_EQ(rect->SetObjectData(nullptr), S_OK);
    ASSERT_EQ(rect->SetData(RectRecord(box, RECTCORNER_ROUND, 0.5f).head()), S_OK);
    EXPECT_EQ(g_undoRecords, 1);
    EXPECT_EQ(host.events.size(), 1u);
}

} // namespace
} // namespace kinds_test
