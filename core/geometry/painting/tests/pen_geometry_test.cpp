// Dash patterns of pen records and offset segments for the stroker.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kmf/internal/geometry/dash_pattern.h"
#include "kmf/internal/geometry/stroke_offset.h"

namespace {

tagMORPENSTYLEDATA PatternPen(std::initializer_list<int> bits)
{
    tagMORPENSTYLEDATA pen{};
    int k = 0;
    for (int b : bits) {
        if (b) {
            if (k < 31)
                pen.dwPattern[0] |= 1u << k;
            else
                pen.dwPattern[1] |= 1u << (k - 31);
        }
        ++k;
    }
    pen.dwPattern[1] |= static_cast<DWORD>(k) << 26;
    return pen;
}

std::vector<int> Runs(const tagMORPENSTYLEDATA& pen)
{
    std::vector<int> runs(64, 0);
    const int n = CreatePatternArray(&pen, runs.data());
    EXPECT_EQ(CreatePatternArray(&pen, nullptr), n);
    runs.resize(static_cast<size_t>(n));
    return runs;
}

int BitsInUse(const tagMORPENSTYLEDATA& pen)
{
    return static_cast<int>(pen.dwPattern[1] >> 26);
}

} // namespace

TEST(DashPattern, RunsFromBits)
{
    EXPECT_EQ(Runs(PatternPen({1, 1, 1, 1, 0, 0, 1, 0})), (std::vector<int>{4, 2, 1, 1}));
    EXPECT_EQ(Runs(PatternPen({0, 0, 1, 1})), (std::vector<int>{1, 1, 2})); // bit 0 counts as drawn
    EXPECT_EQ(Runs(PatternPen({})), (std::vector<int>{1}));
    EXPECT_EQ(Runs(PatternPen({0})), (std::vector<int>{1}));
    // 40 bits: bits 31 to 39 come from the second word.
    std::vector<int> forty(40, 1);
    for (int k = 31; k < 36; ++k) forty[static_cast<size_t>(k)] = 0;
    tagMORPENSTYLEDATA pen{};
    for (int k = 0; k < 40; ++k)
        if (forty[static_cast<size_t>(k)])
            (k < 31 ? pen.dwPattern[0] : pen.dwPattern[1]) |= 1u << (k < 31 ? k : k - 31);
    pen.dwPattern[1] |= 40u << 26;
    EXPECT_EQ(Runs(pen), (std::vector<int>{31, 5, 4}));
    // Bit 31 of the first word is not part of the pattern.
    pen = PatternPen({1, 1});
    pen.dwPattern[0] |= 0x80000000u;
    EXPECT_EQ(Runs(pen), (std::vector<int>{2}));
}

TEST(DashPattern, BitsFromRuns)
{
    struct Case {
        std::vector<int> lengths;
        int unit;
        int n;
        std::vector<int> runs;
    };
    const Case cases[] = {
        {{762, 254}, 254, 4, {3, 1}},
        {{100, 100}, 254, 2, {1, 1}}, // each run at least one bit
        {{762, 254}, 0, 4, {3, 1}},   // unit 0 is 254
        {{20, 10, 5, 10}, 5, 9, {4, 2, 1, 2}},
    };
    for (const auto& c : cases) {
        tagMORPENSTYLEDATA pen{};
        EXPECT_EQ(CreatePatternFromRuns(&pen, c.lengths.data(), static_cast<int>(c.lengths.size()), c.unit), &pen);
        EXPECT_EQ(BitsInUse(pen), c.n);
        EXPECT_EQ(Runs(pen), c.runs);
    }
    tagMORPENSTYLEDATA pen{};
    CreatePatternFromRuns(&pen, std::vector<int>{762, 254}.data(), 2, 254);
    EXPECT_EQ(pen.dwPattern[0] & 0xF, 0x7u); // bits 1 1 1 0
}

TEST(DashPattern, LongPatternsAreCut)
{
    tagMORPENSTYLEDATA pen{};
    const int single[1] = {30000};
    CreatePatternFromRuns(&pen, single, 1, 254);
    EXPECT_EQ(pen.dwPattern[0], 0xFFFFFFFFu);
    EXPECT_EQ(pen.dwPattern[1], 0xFFFFFFFFu);

    pen = tagMORPENSTYLEDATA{};
    const int late[3] = {10, 10, 100}; // the cut falls in the third run
    CreatePatternFromRuns(&pen, late, 3, 1);
    EXPECT_EQ(BitsInUse(pen), 50);
    EXPECT_EQ(Runs(pen), (std::vector<int>{10, 10, 30}));
    // The count field is rewritten, the other bits of the second word kept.
    pen = tagMORPENSTYLEDATA{};
    pen.dwPattern[1] = 0xFC000000u | (1u << 20);
    const int two[2] = {1, 1};
    CreatePatternFromRuns(&pen, two, 2, 1);
    EXPECT_EQ(pen.dwPattern[1], (2u << 26) | (1u << 20));
}

namespace {

struct Offsets {
    std::vector<tagFSEGMENT> plus, minus;
};

Offsets Offset(const std::vector<tagFPOINT>& pts, float width, float angle, float proportion)
{
    Offsets o;
    o.plus.resize(pts.size() - 1);
    o.minus.resize(pts.size() - 1);
    OffsetPolylineSegments(o.plus.data(), o.minus.data(), pts.data(), static_cast<int>(pts.size()), width, angle,
                           proportion);
    return o;
}

void ExpectSegment(const tagFSEGMENT& s, float x1, float y1, float x2, float y2, float tol = 1e-4f)
{
    EXPECT_NEAR(s.start.x, x1, tol);
    EXPECT_NEAR(s.start.y, y1, tol);
    EXPECT_NEAR(s.end.x, x2, tol);
    EXPECT_NEAR(s.end.y, y2, tol);
}

} // namespace

TEST(StrokeOffset, RoundPen)
{
    Offsets o = Offset({{0, 0}, {10, 0}, {10, 0}, {13, 4}}, 10, 0, 1.0f);
    ExpectSegment(o.plus[0], 0, -5, 10, -5);
    ExpectSegment(o.minus[0], 0, 5, 10, 5);
    ExpectSegment(o.plus[1], 10, 0, 10, 0); // zero length: no offset
    ExpectSegment(o.minus[1], 10, 0, 10, 0);
    // Diagonal (3, 4): unit normal (4, -3) / 5, times 5.
    ExpectSegment(o.plus[2], 14, -3, 17, 1);
    ExpectSegment(o.minus[2], 6, 3, 9, 7);
}

TEST(StrokeOffset, CalligraphicPen)
{
    // Nib across a vertical segment: the nib vector itself.
    Offsets o = Offset({{0, 0}, {0, 10}}, 10, 0, 0.5f);
    ExpectSegment(o.plus[0], 5, 5 * std::sin(0.0001f), 5, 10 + 5 * std::sin(0.0001f), 1e-3f);
    // Nib along a horizontal segment: too thin across it, so the minimum width
    // perpendicular to the segment.
    o = Offset({{0, 0}, {10, 0}}, 10, 0, 0.5f);
    ExpectSegment(o.plus[0], 0, 2.5f, 10, 2.5f, 1e-3f);
    ExpectSegment(o.minus[0], 0, -2.5f, 10, -2.5f, 1e-3f);
    // Proportion 0: always the nib vector.
    o = Offset({{0, 0}, {10, 0}}, 10, static_cast<float>(M_PI / 2), 0.0f);
    ExpectSegment(o.plus[0], 0, 5, 10, 5, 1e-3f);
    // A 45-degree nib on a horizontal segment keeps its slant: across part
    // 3.54 is above 0.5 * 5.
    o = Offset({{0, 0}, {10, 0}}, 10, static_cast<float>(M_PI / 4), 0.5f);
    const float c = 5 * std::cos(static_cast<float>(M_PI / 4) + 0.0001f),
                s = 5 * std::sin(static_cast<float>(M_PI / 4) + 0.0001f);
    ExpectSegment(o.plus[0], c, s, 10 + c, s, 1e-3f);
}

TEST(StrokeOffset, ToLineF)
{
    const tagFPOINT a{0, 0}, b{10, 10}, p{10, 0};
    tagFPOINT out;
    ToLineF(&a, &b, &p, &out);
    EXPECT_NEAR(out.x, 5, 1e-5);
    EXPECT_NEAR(out.y, 5, 1e-5);
    const tagFPOINT v1{3, 0}, v2{3, 9}, q{7.5f, 2.25f};
    ToLineF(&v1, &v2, &q, &out);
    EXPECT_FLOAT_EQ(out.x, 3);
    EXPECT_FLOAT_EQ(out.y, 2.25f);
    const tagFPOINT h1{0, 4}, h2{9, 4};
    ToLineF(&h1, &h2, &q, &out);
    EXPECT_FLOAT_EQ(out.x, 7.5f);
    EXPECT_FLOAT_EQ(out.y, 4);
}
