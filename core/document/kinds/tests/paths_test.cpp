// The star and polygon and the curve: profile and outline records round
// trip, older star records and quadratic outlines are converted on arrival,
// offsets and counts inside the records are checked before anything is
// read, and the curve's own operations (end hits, line segments, transforms
// of the outline itself, conversion to curves) behave as the tools use them.
#include <cmath>
#include <limits>

#include "kinds_test_util.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kmf/records/matrix.h"
#include "kmf/interfaces/outline_list.h"

namespace kinds_test {
namespace {

// Writes the points at byte 84 and the types straight after them, 8 and 4 bytes per profile point.
// With three points, the points fill bytes 84 to 107, the types 108 to 119, and any references
// follow from 120. types must hold at least as many entries as points, since both copies take
// their length from points.
Bytes StarRecord(const POINT (&frame)[4], LONG corners, const std::vector<tagFPOINT>& points,
                 const std::vector<INT>& types, std::vector<std::pair<LONG, DWORD>> refs = {})
{
    const DWORD m = static_cast<DWORD>(points.size());
    Bytes r = ObjectRecord(OBJREC_STAR, sizeof(tagMORSTARRECORD), 12 * m, refs);
    PutFrame(r, 1000, 1000, frame);
    r.at<LONG>(68) = corners;
    r.at<LONG>(72) = static_cast<LONG>(m);
    r.at<DWORD>(76) = 84;
    r.at<DWORD>(80) = 84 + 8 * m;
    std::memcpy(r.data() + 84, points.data(), 8 * m);
    std::memcpy(r.data() + 84 + 8 * m, types.data(), 4 * m);
    return r;
}

// The older form has no offsets and no variable part: three values at 68, 72 and 76 end the record
// at byte 80, and the star has to build its profile from them.
Bytes PolygonRecord(const POINT (&frame)[4], LONG profile, LONG corners, float sharpness)
{
    Bytes r = ObjectRecord(OBJREC_POLYGON, sizeof(tagMORPOLYGONRECORD), 0);
    PutFrame(r, 1000, 1000, frame);
    r.at<LONG>(68) = profile;
    r.at<LONG>(72) = corners;
    r.at<float>(76) = sharpness;
    return r;
}

// The profile of a kind-52 record, from the offsets it gives.
std::vector<tagFPOINT> ProfileOf(const Bytes& record)
{
    // Count and offset are used unchecked, so call this only with a record that really holds a
    // profile, not with the empty one DataOf returns on failure.
    const LONG m = record.at<LONG>(72);
    std::vector<tagFPOINT> points(static_cast<size_t>(m));
    std::memcpy(points.data(), record.data() + record.at<DWORD>(76), 8 * points.size());
    return points;
}

// One arm of the star: x runs from 0 to 1 across the arm and y is the radius as a share of the
// full one. The middle point at 0.3 is the notch between two tips.
const std::vector<tagFPOINT> kStar3 = {{0.0f, 1.0f}, {0.5f, 0.3f}, {1.0f, 1.0f}};
const std::vector<INT> kTypes3 = {MPT_LINE, MPT_LINE, MPT_END};
const std::vector<tagFPOINT> kStar5 = {{0.0f, 1.0f}, {0.2f, 0.6f}, {0.5f, 0.25f}, {0.8f, 0.6f}, {1.0f, 1.0f}};
const std::vector<INT> kTypes5 = {MPT_LINE, MPT_LINE, MPT_LINE, MPT_LINE, MPT_END};

class Paths : public KindsTest {};

TEST_F(Paths, StarRecordsRoundTrip)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 1000);
    const struct {
        LONG corners;
        const std::vector<tagFPOINT>* points;
        const std::vector<INT>* types;
    } rows[] = {{5, &kStar3, &kTypes3}, {8, &kStar5, &kTypes5}, {3, &kStar3, &kTypes3}};
    for (const auto& row : rows) {
        IMorObject* a = New(CLSID_CStarObject);
        // The references stand in the order GetData writes them, kinds 1, 2, 4, 3 with -1 for an
        // unset style, because the records are compared byte by byte.
        const Bytes record =
            StarRecord(box, row.corners, *row.points, *row.types, {{fill, 1}, {pen, 2}, {-1, 4}, {-1, 3}});
        ASSERT_EQ(a->SetData(record.head()), S_OK);
        const Bytes written = DataOf(a);
        EXPECT_TRUE(written == record) << row.corners << " corners";
        IMorObject* b = New(CLSID_CStarObject);
        ASSERT_EQ(b->SetData(written.head()), S_OK);
        EXPECT_TRUE(DataOf(b) == record);
    }
    // Three points and four references: 84 + 36 + 32 bytes, ids at 120,
    // kinds at 136.
    IMorObject* star = New(CLSID_CStarObject);
    ASSERT_EQ(star->SetData(StarRecord(box, 5, kStar3, kTypes3, {{fill, 1}}).head()), S_OK);
    const Bytes record = DataOf(star);
    EXPECT_EQ(record.size, 152u);
    EXPECT_EQ(record.head()->dwRefIds, 120u);
    EXPECT_EQ(record.head()->dwRefSlots, 136u);
}

TEST_F(Paths, StarReadsTheProfileWhereTheOffsetsSay)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 1000);
    // Types first, then a gap, then the points.
    const DWORD m = 5;
    // With m at 5 the types take bytes 84 to 103, the gap runs to 111 and the points start at 112,
    // so a reader that assumed the usual layout would take types for points.
    Bytes r = ObjectRecord(OBJREC_STAR, sizeof(tagMORSTARRECORD), 12 * m + 8);
    PutFrame(r, 1000, 1000, box);
    r.at<LONG>(68) = 6;
    r.at<LONG>(72) = static_cast<LONG>(m);
    r.at<DWORD>(80) = 84;
    r.at<DWORD>(76) = 84 + 4 * m + 8;
    std::memcpy(r.data() + 84, kTypes5.data(), 4 * m);
    std::memcpy(r.data() + 84 + 4 * m + 8, kStar5.data(), 8 * m);
    IMorObject* star = New(CLSID_CStarObject);
    ASSERT_EQ(star->SetData(r.head()), S_OK);
    const Bytes written = DataOf(star, 0, TRUE);
    EXPECT_EQ(written.at<DWORD>(76), 84u);
    EXPECT_EQ(written.at<DWORD>(80), 84u + 8 * m);
    const std::vector<tagFPOINT> profile = ProfileOf(written);
    ASSERT_EQ(profile.size(), m);
    for (size_t i = 0; i < m; ++i) {
        EXPECT_EQ(profile[i].x, kStar5[i].x);
        EXPECT_EQ(profile[i].y, kStar5[i].y);
        EXPECT_EQ(written.at<INT>(84 + 8 * m + 4 * i), kTypes5[i]);
    }
}

TEST_F(Paths, OlderStarRecords)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 1000);
    // Sharpness becomes the radius of the middle point, so 0.4 gives {0.5, 0.4}, while 0.99 is cut
    // to 0.95. The polygon profile has no middle point, so its sharpness leaves no trace.
    const struct {
        LONG profile;
        float sharpness;
        std::vector<tagFPOINT> expected;
    } rows[] = {
        {STARPROFILE_STAR, 0.99f, {{0.0f, 1.0f}, {0.5f, 0.95f}, {1.0f, 1.0f}}}, // at most 0.95
        {STARPROFILE_STAR, 0.4f, {{0.0f, 1.0f}, {0.5f, 0.4f}, {1.0f, 1.0f}}},
        {STARPROFILE_POLYGON, 0.4f, {{0.0f, 1.0f}, {1.0f, 1.0f}}},
    };
    for (const auto& row : rows) {
        IMorObject* star = New(CLSID_CStarObject);
        ASSERT_EQ(star->SetData(PolygonRecord(box, row.profile, 7, row.sharpness).head()), S_OK);
        const Bytes record = DataOf(star);
        EXPECT_EQ(record.at<LONG>(68), 7);
        const std::vector<tagFPOINT> profile = ProfileOf(record);
        ASSERT_EQ(profile.size(), row.expected.size());
        for (size_t i = 0; i < profile.size(); ++i) {
            EXPECT_NEAR(profile[i].x, row.expected[i].x, 1e-6);
            EXPECT_NEAR(profile[i].y, row.expected[i].y, 1e-6);
        }
        EXPECT_EQ(star->Request(OBJREQ_HAS_GEOMETRY, nullptr), S_OK);
    }
    // An unknown profile kind leaves no profile and the old outline.
    IMorObject* star = New(CLSID_CStarObject);
    ASSERT_EQ(star->SetData(StarRecord(box, 5, kStar3, kTypes3).head()), S_OK);
    const Bytes outline = DataOf(star, OBJREC_OUTLINE);
    // This differs from a refusal: S_FALSE means the record was taken but gave no profile. The
    // star record can then no longer be written, while the outline from the earlier SetData stays
    // readable.
    EXPECT_EQ(star->SetData(PolygonRecord(box, 7, 5, 0.5f).head()), S_FALSE);
    DWORD size = 0;
    EXPECT_EQ(star->GetDataSize(OBJREC_STAR, &size, FALSE), E_FAIL);
    Bytes buffer(400);
    EXPECT_EQ(star->GetData(OBJREC_STAR, 400, buffer.head(), FALSE), E_FAIL);
    EXPECT_TRUE(DataOf(star, OBJREC_OUTLINE) == outline);
}

TEST_F(Paths, StarBoundsAndHits)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 1000);
    // A 40-sided polygon is all but the inscribed circle.
    IMorObject* polygon = New(CLSID_CStarObject);
    // The flat sides lie at most 500 * (1 - cos 4.5 degrees), about 1.5 units, inside the circle,
    // so the tolerance of 10 holds whichever way the corners are turned.
    ASSERT_EQ(polygon->SetData(PolygonRecord(box, STARPROFILE_POLYGON, 40, 0).head()), S_OK);
    RECT r{};
    ASSERT_EQ(polygon->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_NEAR(r.left, 0, 10);
    EXPECT_NEAR(r.right, 1000, 10);
    EXPECT_NEAR(r.top, 0, 10);
    EXPECT_NEAR(r.bottom, 1000, 10);
    // A star of inner radius 0.3: every point within 0.25 of the radius is
    // inside, points between the arms near the frame are not.
    IMorObject* star = New(CLSID_CStarObject);
    ASSERT_EQ(star->SetData(StarRecord(box, 5, kStar3, kTypes3, {{fill, 1}}).head()), S_OK);
    // A distance of 120 is 0.24 of the half-width 500, less than the notch radius of 0.3 or 150,
    // so every direction hits. The record carries a fill; CurveOperations shows an unfilled square
    // being missed with the same arguments.
    for (int k = 0; k < 12; ++k) {
        const double a = k * M_PI / 6;
        const POINT p{static_cast<LONG>(500 + 120 * std::cos(a)), static_cast<LONG>(500 + 120 * std::sin(a))};
        int where = 0;
        EXPECT_EQ(star->HitTest(&p, 0, 0, &where), S_OK) << "angle " << k * 30;
        EXPECT_EQ(where, 1);
    }
    int misses = 0;
    // At 480 of 500 an arm is only about one degree wide, and the samples are five degrees apart,
    // so at most one of them can fall into each of the five arms.
    for (int k = 0; k < 72; ++k) {
        const double a = k * M_PI / 36;
        const POINT p{static_cast<LONG>(500 + 480 * std::cos(a)), static_cast<LONG>(500 + 480 * std::sin(a))};
        if (star->HitTest(&p, 0, 0, nullptr) == S_FALSE) ++misses;
    }
    // Most of the circle near the frame lies between the arms.
    EXPECT_GT(misses, 50);
    const POINT outside{1200, 500};
    EXPECT_EQ(star->HitTest(&outside, 0, 0, nullptr), S_FALSE);
}

TEST_F(Paths, StarRefusesMalformedProfiles)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 1000);
    IMorObject* star = NewPlaced(CLSID_CStarObject);
    ASSERT_EQ(star->SetData(StarRecord(box, 5, kStar3, kTypes3, {{fill, 1}}).head()), S_OK);
    // The record is 120 bytes long. A count of 4 lets the points end at 116 but the types at 124;
    // points moved to 100 would also end at 124. A count of 0x20000001 times 8 wraps to 8 in 32
    // bits, so the size check must not rely on a product of that width.
    const struct {
        const char* what;
        DWORD offset;
        DWORD value;
    } rows[] = {
        {"no points", 72, 0},
        {"negative count", 72, 0xFFFFFFFFu},
        {"count past the record", 72, 4},
        {"huge count", 72, 0x20000001u},
        {"points past the end", 76, 100},
        {"points in the header", 76, 8},
        {"types misaligned", 80, 110},
        {"types past the end", 80, 0xFFFFFFF0u},
    };
    for (const auto& row : rows) {
        Bytes record = StarRecord(box, 5, kStar3, kTypes3);
        record.at<DWORD>(row.offset) = row.value;
        SCOPED_TRACE(row.what);
        ExpectRefused(star, record);
    }
    // Profile values no star can be drawn from; a position of -2e8 came from
    // a fuzzed file and once kept the outline generator busy for good.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Points start at 84 and take 8 bytes each, x first: 84, 92 and 100 are the three positions,
    // 88 and 96 the radii of the first two points.
    const struct {
        const char* what;
        DWORD offset;
        float value;
    } values[] = {
        {"far position", 92, -200907168.0f},
        {"position beyond the most arms", 92, static_cast<float>(kStarMaxArms) + 8},
        {"infinite position", 84, inf},
        {"NaN position", 100, nan},
        {"infinite radius", 96, -inf},
        {"NaN radius", 88, nan},
    };
    for (const auto& row : values) {
        Bytes record = StarRecord(box, 5, kStar3, kTypes3);
        record.at<float>(row.offset) = row.value;
        SCOPED_TRACE(row.what);
        ExpectRefused(star, record);
    }
    ExpectRefused(star, PolygonRecord(box, STARPROFILE_STAR, 5, nan));
    ExpectRefused(star, PolygonRecord(box, STARPROFILE_STAR, 5, -inf));
    Bytes shortRecord = StarRecord(box, 5, kStar3, kTypes3);
    shortRecord.head()->cbSize = 83;
    ExpectRefused(star, shortRecord);
    Bytes older = PolygonRecord(box, STARPROFILE_STAR, 5, 0.5f);
    older.head()->cbSize = 79;
    ExpectRefused(star, older);
    ExpectShortBufferRefused(star, OBJREC_STAR);
    ExpectShortBufferRefused(star, OBJREC_OUTLINE);
}

// The corner count is taken as the record gives it; a count the outline
// generator will not draw leaves the old outline, and positions outside the
// first arm wrap round the arms.
TEST_F(Paths, StarCornerCountsAndPositionsOutsideTheArm)
{
    POINT box[4];
    Box(box, 0, 0, 1000, 1000);
    IMorObject* star = New(CLSID_CStarObject);
    ASSERT_EQ(star->SetData(StarRecord(box, 5, kStar3, kTypes3).head()), S_OK);
    const Bytes outline = DataOf(star, OBJREC_OUTLINE);
    // SetData succeeds here, and GetData writes the new count back although the outline is still
    // that of five corners, so record and outline may differ afterwards.
    for (const LONG corners : {LONG{0}, LONG{-3}, static_cast<LONG>(kStarMaxArms) + 1}) {
        const Bytes record = StarRecord(box, corners, kStar3, kTypes3);
        EXPECT_EQ(star->SetData(record.head()), S_OK) << corners;
        EXPECT_EQ(DataOf(star).at<LONG>(68), corners);
        EXPECT_TRUE(DataOf(star, OBJREC_OUTLINE) == outline) << corners;
    }
    // Positions 0.5 + 5k draw the same star of 5 arms for any k.
    for (const float x : {15.5f, -4.5f, 5000.5f}) {
        // The three positions are 0.5 + 3 * 5, 0.5 - 5 and 0.5 + 1000 * 5. Floats hold all of them
        // exactly, so the outlines can be compared byte for byte. They must also stay within the
        // position limit tied to kStarMaxArms.
        std::vector<tagFPOINT> far = kStar3;
        far[1].x = x;
        IMorObject* other = New(CLSID_CStarObject);
        ASSERT_EQ(other->SetData(StarRecord(box, 5, far, kTypes3).head()), S_OK) << x;
        EXPECT_TRUE(DataOf(other, OBJREC_OUTLINE) == outline) << x;
    }
}

// ---- curves ----------------------------------------------------------------

struct Lines {
    // Entry i of each of the three vectors describes line i, and types[i] needs one type per point
    // in points[i].
    std::vector<std::vector<POINT>> points;
    std::vector<std::vector<INT>> types;
    std::vector<INT> closed;
};

// Packs the lines with mpplMegaPackAllocFromMPPL and copies the pack to byte 68, after the fixed
// part. The frame is 0 to 1000 whatever the lines cover.
Bytes OutlineRecord(const Lines& lines, DWORD kind = OBJREC_OUTLINE, std::vector<std::pair<LONG, DWORD>> refs = {})
{
    std::vector<tagMEGAPLINE> l(lines.points.size());
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = tagMEGAPLINE{const_cast<POINT*>(lines.points[i].data()), const_cast<INT*>(lines.types[i].data()),
                            static_cast<INT>(lines.points[i].size()), lines.closed[i]};
    tagMEGAPPLINE mppl{l.data(), static_cast<INT>(l.size())};
    tagMEGAPACK* pack = mpplMegaPackAllocFromMPPL(&mppl);
    EXPECT_NE(pack, nullptr);
    Bytes r = ObjectRecord(kind, 68, pack->cbSize, refs);
    POINT frame[4];
    Box(frame, 0, 0, 1000, 1000);
    PutFrame(r, 1000, 1000, frame);
    std::memcpy(r.data() + 68, pack, pack->cbSize);
    mpplMegaPackFree(pack);
    return r;
}

// An open line of three points and a closed square whose last point repeats the first. Together
// they span 0 to 1000 across and 0 to 900 down, and the bounds expected in CurveOperations follow
// from that.
const Lines kTwoLines = {
    {{{0, 0}, {500, 200}, {1000, 0}}, {{100, 100}, {900, 100}, {900, 900}, {100, 900}, {100, 100}}},
    {{MPT_LINE, MPT_LINE, MPT_END}, {MPT_LINE, MPT_LINE, MPT_LINE, MPT_LINE, MPT_END}},
    {0, 1}};

// Offsets inside a pack count from the pack's start, hence the 68 added to each. The line records
// are 16 bytes apart, and the types of all lines end up in one list: eight for kTwoLines.
std::vector<INT> TypesOf(const Bytes& record)
{
    tagMEGAPACK head;
    std::memcpy(&head, record.data() + 68, sizeof head);
    std::vector<INT> types;
    for (int i = 0; i < head.nLines; ++i) {
        tagMEGAPACKLINE line;
        std::memcpy(&line, record.data() + 68 + head.dwLines + 16 * i, sizeof line);
        for (int k = 0; k < line.nPoints; ++k) types.push_back(record.at<INT>(68 + line.dwTypes + 4 * k));
    }
    return types;
}

TEST_F(Paths, CurveRecordsRoundTrip)
{
    const Lines bezier = {
        {{{0, 0}, {100, 300}, {400, 300}, {500, 0}}}, {{MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_END}}, {0}};
    for (const Lines* lines : {&kTwoLines, &bezier}) {
        IMorObject* a = New(CLSID_CCurveObject);
        const Bytes record = OutlineRecord(*lines, OBJREC_OUTLINE, {{fill, 1}, {pen, 2}, {-1, 4}, {-1, 3}});
        ASSERT_EQ(a->SetData(record.head()), S_OK);
        EXPECT_TRUE(DataOf(a) == record);
        IMorObject* b = New(CLSID_CCurveObject);
        ASSERT_EQ(b->SetData(DataOf(a).head()), S_OK);
        EXPECT_TRUE(DataOf(b, OBJREC_OUTLINE) == record);
    }
}

TEST_F(Paths, QuadraticOutlinesBecomeCubic)
{
    const Lines quad = {{{{0, 0}, {500, 1000}, {1000, 0}}}, {{MPT_QBEZIER, MPT_QCONTROL, MPT_END}}, {0}};
    IMorObject* curve = New(CLSID_CCurveObject);
    ASSERT_EQ(curve->SetData(OutlineRecord(quad, OBJREC_OUTLINE_QUADRATIC).head()), S_OK);
    const Bytes record = DataOf(curve);
    EXPECT_EQ(record.head()->dwKind, OBJREC_OUTLINE);
    const std::vector<INT> types = TypesOf(record);
    const std::vector<INT> cubic = {MPT_BEZIER, MPT_CONTROL1, MPT_CONTROL2, MPT_END};
    EXPECT_EQ(types, cubic);
    // A curve does not take a quadratic outline as it is.
    IMorObject* plain = New(CLSID_CCurveObject);
    ASSERT_EQ(plain->SetData(OutlineRecord(quad, OBJREC_OUTLINE).head()), S_OK);
}

TEST_F(Paths, CurveRefusesMalformedOutlines)
{
    IMorObject* curve = NewPlaced(CLSID_CCurveObject);
    ASSERT_EQ(curve->SetData(OutlineRecord(kTwoLines).head()), S_OK);
    const Bytes good = OutlineRecord(kTwoLines);
    // The pack begins at 68 with its size, has the offset of the line records at 76 and the line
    // count at 80. The first line record starts at 84 with its points offset, and its point count
    // is at 92. The second row claims four bytes more than the record holds.
    const struct {
        const char* what;
        DWORD offset;
        DWORD value;
    } rows[] = {
        {"pack longer than the record", 68, 0x7FFFFFF0u}, {"pack one byte over", 68, good.size - 68 + 4},
        {"negative line count", 68 + 12, 0xFFFFFFFFu},    {"line records elsewhere", 68 + 8, 4},
        {"points past the pack", 68 + 16, 0x10000u},      {"point count past the pack", 68 + 16 + 8, 1000},
    };
    for (const auto& row : rows) {
        Bytes record = good;
        record.at<DWORD>(row.offset) = row.value;
        SCOPED_TRACE(row.what);
        ExpectRefused(curve, record);
    }
    // Eight bytes after the fixed part cannot hold the pack's head, whose line count alone lies at
    // bytes 12 to 15.
    Bytes tiny = ObjectRecord(OBJREC_OUTLINE, 68, 8);
    ExpectRefused(curve, tiny);
    ExpectShortBufferRefused(curve, OBJREC_OUTLINE);
    ExpectShortBufferRefused(curve, 0);
    DWORD size = 0;
    EXPECT_EQ(New(CLSID_CCurveObject)->GetDataSize(0, &size, FALSE), E_FAIL);
}

// The steps share one curve and build on each other: the bounds after the move are the starting
// point for the perspective checks, so changing one number shifts those that follow.
TEST_F(Paths, CurveOperations)
{
    IMorObject* curve = NewPlaced(CLSID_CCurveObject);
    ASSERT_EQ(curve->SetData(OutlineRecord(kTwoLines).head()), S_OK);
    // Ends of the open line only.
    struct Probe {
        POINT p;
        int tolerance;
    };
    // The tolerance works on each axis by itself: {1004, -4} is 4 off in both directions and hits,
    // though its distance of about 5.7 exceeds 5. {1000, 6} is 6 off on one axis and misses, and
    // {100, 100} belongs to the closed square.
    const struct {
        Probe probe;
        HRESULT hit;
    } ends[] = {{{{3, 2}, 5}, S_OK}, {{{1000, 6}, 5}, S_FALSE}, {{{1004, -4}, 5}, S_OK}, {{{100, 100}, 5}, S_FALSE}};
    for (const auto& row : ends) {
        Probe probe = row.probe;
        EXPECT_EQ(curve->Request(OBJREQ_HIT_OPEN_END, &probe), row.hit) << probe.p.x << "," << probe.p.y;
    }
    POINT segment[2];
    // Two lines of several points are no single segment; the request succeeds below for one open
    // line of two points and fills in both of them.
    EXPECT_EQ(curve->Request(OBJREQ_LINE_SEGMENT, segment), S_FALSE);
    IMorObject* line = New(CLSID_CCurveObject);
    ASSERT_EQ(line->SetData(OutlineRecord({{{{10, 20}, {30, 40}}}, {{MPT_LINE, MPT_END}}, {0}}).head()), S_OK);
    ASSERT_EQ(line->Request(OBJREQ_LINE_SEGMENT, segment), S_OK);
    EXPECT_EQ(segment[0].x, 10);
    EXPECT_EQ(segment[1].y, 40);

    // The closed square without a fill is hit inside only when asked.
    const POINT inside{500, 500};
    int where = 0;
    EXPECT_EQ(curve->HitTest(&inside, 0, 0, &where), S_FALSE);
    // The third argument asks for the inside to count. The place reported is then 128, unlike the
    // 1 for the filled star in StarBoundsAndHits.
    EXPECT_EQ(curve->HitTest(&inside, 0, 1, &where), S_OK);
    EXPECT_EQ(where, 128);

    // Transforms move the outline itself and record data, not corners.
    const int undo = g_undoRecords, frames = g_frameUndoRecords;
    // The last two values are the shift, so the bounds of 0, 0, 1000, 900 become 100, -50, 1100,
    // 850.
    const tagTRANSFORMMATRIX2D move{1, 0, 0, 1, 100, -50};
    ASSERT_EQ(curve->Transform(&move), S_OK);
    EXPECT_EQ(g_undoRecords, undo + 1);
    EXPECT_EQ(g_frameUndoRecords, frames);
    RECT r{};
    ASSERT_EQ(curve->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, -50);
    EXPECT_EQ(r.right, 1100);
    EXPECT_EQ(r.bottom, 850);
    POINT* frame = nullptr;
    ASSERT_EQ(curve->GetFramePoints(&frame), S_OK);
    EXPECT_EQ(frame[2].x, 1100);
    // The curve hands out frame corners but takes none: its points are changed through Transform
    // instead. As the matrix went into the points, there is also no transformation left to clear.
    EXPECT_EQ(curve->SetFramePoints(frame), E_UNEXPECTED);
    EXPECT_EQ(curve->ClearTransformations(), S_FALSE);
    POINT first{};
    ASSERT_EQ(curve->GetFirstPoint(&first), S_OK);
    EXPECT_EQ(first.x, 100);
    EXPECT_EQ(first.y, -50);

    // A perspective between equal quadrilaterals keeps the outline; one onto
    // a moved copy moves it.
    RECT before{};
    ASSERT_EQ(curve->GetBounds(&before, BOUNDS_POINTS), S_OK);
    // The quadrilateral encloses the present outline, from 100, -50 to 1100, 850, and m is the
    // same one shifted by 100, 200. The corners run in the order Box uses.
    const POINT q[4] = {{0, -100}, {1200, -100}, {1200, 1000}, {0, 1000}};
    POINT m[4];
    for (int i = 0; i < 4; ++i) m[i] = POINT{q[i].x + 100, q[i].y + 200};
    ASSERT_EQ(curve->ApplyPerspective(&q[0], &q[1], &q[2], &q[3], &q[0], &q[1], &q[2], &q[3]), S_OK);
    RECT after{};
    ASSERT_EQ(curve->GetBounds(&after, BOUNDS_POINTS), S_OK);
    EXPECT_NEAR(after.left, before.left, 1);
    EXPECT_NEAR(after.bottom, before.bottom, 1);
    ASSERT_EQ(curve->ApplyPerspective(&q[0], &q[1], &q[2], &q[3], &m[0], &m[1], &m[2], &m[3]), S_OK);
    ASSERT_EQ(curve->GetBounds(&after, BOUNDS_POINTS), S_OK);
    EXPECT_NEAR(after.left, before.left + 100, 1);
    EXPECT_NEAR(after.top, before.top + 200, 1);
    EXPECT_NEAR(after.right, before.right + 100, 1);
    ASSERT_EQ(curve->GetFramePoints(&frame), S_OK);
    EXPECT_NEAR(frame[2].x, 1200, 1);
}

// A receiver of converted outlines that keeps what it is given.
class Receiver final : public IMorStyledOutlineList {
public:
    // The receiver owns the outlines passed to Add and frees them with mtFreeMegaline, so an
    // outline still held by the curve must never be handed over.
    ~Receiver()
    {
        for (tagMEGAPPLINE* o : outlines) mtFreeMegaline(o);
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorStyledOutlineList) {
            *out = static_cast<IMorStyledOutlineList*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The receiver lives on the test's stack, so the counts are fixed numbers and Release never
    // deletes it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SetStyleTable(IUnknown*) override { return S_OK; }
    STDMETHODIMP Clone(IMorStyledOutlineList**, const tagTRANSFORMMATRIX2D*) override { return E_NOTIMPL; }
    // Keeps the pointer itself, not a copy, and joins the parallel arrays ids and kinds into pairs
    // that the test compares in order.
    STDMETHODIMP Add(tagMEGAPPLINE* outline, int count, const LONG* ids, const int* kinds) override
    {
        outlines.push_back(outline);
        for (int i = 0; i < count; ++i) styles.push_back({ids[i], kinds[i]});
        return S_OK;
    }
    STDMETHODIMP Clear() override { return S_OK; }
    STDMETHODIMP IsEmpty(int*) override { return S_OK; }
    STDMETHODIMP GetCount(int*) override { return S_OK; }
    STDMETHODIMP GetBounds(RECT*) override { return S_OK; }
    STDMETHODIMP GetFirst(void**) override { return S_OK; }
    STDMETHODIMP GetNext(void**) override { return S_OK; }
    STDMETHODIMP GetItem(void*, tagMEGAPPLINE**) override { return S_OK; }
    STDMETHODIMP GetStyle(void*, int, LONG*) override { return S_OK; }
    STDMETHODIMP SetStyle(void*, int, LONG) override { return S_OK; }

    std::vector<tagMEGAPPLINE*> outlines;
    std::vector<std::pair<LONG, int>> styles;
};

TEST_F(Paths, ConversionToCurvesHandsOverACopyAndTheStyles)
{
    IMorObject* curve = New(CLSID_CCurveObject);
    ASSERT_EQ(curve->SetData(OutlineRecord(kTwoLines, OBJREC_OUTLINE, {{fill, 1}, {pen, 2}}).head()), S_OK);
    Receiver receiver;
    EXPECT_EQ(curve->Request(OBJREQ_TO_CURVES, nullptr), E_INVALIDARG);
    ASSERT_EQ(curve->Request(OBJREQ_TO_CURVES, static_cast<IUnknown*>(&receiver)), S_OK);
    ASSERT_EQ(receiver.outlines.size(), 1u);
    ASSERT_NE(receiver.outlines[0], nullptr);
    ASSERT_EQ(receiver.outlines[0]->nLines, 2);
    EXPECT_EQ(receiver.outlines[0]->lpLines[1].nPoints, 5);
    EXPECT_EQ(receiver.outlines[0]->lpLines[1].bClosed, 1);
    // The list does not number styles as the record does: the pen moves from 2 to 1 and the fill
    // from 1 to 2, and the unset kinds 5 and 6 come as -1.
    const std::vector<std::pair<LONG, int>> styles = {{pen, 1}, {fill, 2}, {-1, 5}, {-1, 6}};
    EXPECT_EQ(receiver.styles, styles);
    // The copy is the receiver's: the curve keeps its own outline.
    receiver.outlines[0]->lpLines[0].lpPoints[0].x = 777;
    POINT first{};
    ASSERT_EQ(curve->GetFirstPoint(&first), S_OK);
    EXPECT_EQ(first.x, 0);
}

} // namespace
} // namespace kinds_test
