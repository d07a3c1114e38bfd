/*
 * Checks poly-polylines in their two forms: records with separately allocated arrays, and packs
 * that hold header, line records, points and types in one block addressed by offsets. Test
 * outlines are built from lists, packed, copied, opened again as views and compared with the
 * lists. Other tests damage blocks and expect validation to refuse them before anything reads
 * through their offsets. The last group covers the record operations themselves: deleting,
 * copying, compacting, moving and rounding. Since ownership differs between the calls, the order
 * of the Delete and Free calls at the end of a test is part of what it shows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include <random>

#include "kmf/internal/geometry/mega_ppline.h"
#include "kmf/internal/geometry/poly_flatten.h"

namespace {

// A separately allocated poly-polyline built from lists.
struct LineSetup {
    // Both lists must have the same length, because Make copies as many types as there are points.
    std::vector<POINT> pts;
    std::vector<INT> types;
    INT closed = 0;
};

// Builds the outline with one allocation for the record, one for the line array and two for each
// line with points. The caller gives it back with Delete.
tagMEGAPPLINE* Make(const std::vector<LineSetup>& lines)
{
    // The extra element keeps the array from having zero length, and the empty parentheses clear
    // the records, so a line without points keeps null pointers.
    auto* m = new tagMEGAPPLINE{new tagMEGAPLINE[lines.size() + 1](), static_cast<INT>(lines.size())};
    for (size_t i = 0; i < lines.size(); ++i) {
        tagMEGAPLINE& l = m->lpLines[i];
        l.nPoints = static_cast<INT>(lines[i].pts.size());
        l.bClosed = lines[i].closed;
        if (l.nPoints) {
            l.lpPoints = new POINT[lines[i].pts.size()];
            l.lpTypes = new INT[lines[i].pts.size()];
            std::memcpy(l.lpPoints, lines[i].pts.data(), sizeof(POINT) * lines[i].pts.size());
            std::memcpy(l.lpTypes, lines[i].types.data(), sizeof(INT) * lines[i].pts.size());
        }
    }
    return m;
}

std::vector<LineSetup> TwoLines()
{
    return {{{{0, 0}, {10, 0}, {10, 10}}, {1, 1, 100}, 1}, {{{-5, -7}, {20, 30}}, {1, 100}, 0}};
}

// The counts are asserted before the loops index by them. A failed ASSERT leaves this helper but
// not the test that called it.
void ExpectSameGeometry(const tagMEGAPPLINE* m, const std::vector<LineSetup>& want)
{
    ASSERT_EQ(m->nLines, static_cast<INT>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const tagMEGAPLINE& l = m->lpLines[i];
        ASSERT_EQ(l.nPoints, static_cast<INT>(want[i].pts.size())) << "line " << i;
        EXPECT_EQ(l.bClosed, want[i].closed);
        for (int k = 0; k < l.nPoints; ++k) {
            EXPECT_EQ(l.lpPoints[k].x, want[i].pts[k].x);
            EXPECT_EQ(l.lpPoints[k].y, want[i].pts[k].y);
            EXPECT_EQ(l.lpTypes[k], want[i].types[k]);
        }
    }
}

// In-memory records keep their field order (their sizes are the platform's).
TEST(MegaPack, RecordLayouts)
{
    EXPECT_LT(offsetof(tagMEGAPLINE, lpPoints), offsetof(tagMEGAPLINE, lpTypes));
    EXPECT_LT(offsetof(tagMEGAPLINE, lpTypes), offsetof(tagMEGAPLINE, nPoints));
    // The closed flag follows the point count directly, and the float record below has its count
    // at the same place as the integer one.
    EXPECT_EQ(offsetof(tagMEGAPLINE, bClosed), offsetof(tagMEGAPLINE, nPoints) + 4);
    EXPECT_EQ(offsetof(tagFMEGAPLINE, nPoints), offsetof(tagMEGAPLINE, nPoints));
    EXPECT_LT(offsetof(tagMEGAPPLINE, lpLines), offsetof(tagMEGAPPLINE, nLines));
    EXPECT_EQ(sizeof(tagFPOINT), sizeof(POINT));
}

TEST(MegaPack, SizeFormulaAndRefusedCounts)
{
    // The header takes 16 bytes, a line record 16 and a point 12, that is 8 for the coordinates
    // and 4 for the type: 16 + 16 + 5 * 12 = 92.
    EXPECT_EQ(mpplMegaPackCalcSize(1, 5), 92);
    EXPECT_EQ(mpplMegaPackCalcSize(0, 0), 16);
    EXPECT_EQ(mpplMegaPackCalcSize(3, 7), 16 + 48 + 84);
    EXPECT_EQ(fmpplFMegaPackCalcSize(1, 5), 92);
    // The size formula accepts zero counts, but allocation refuses a pack without lines or without
    // points and returns null.
    EXPECT_EQ(mpplMegaPackAlloc(0, 5), nullptr);
    EXPECT_EQ(mpplMegaPackAlloc(1, 0), nullptr);
    EXPECT_EQ(mpplMegaPackCalcSizeFromMPPL(nullptr), 0);
    tagMEGAPPLINE* m = Make(TwoLines());
    EXPECT_EQ(mpplMegaPackCalcSizeFromMPPL(m), mpplMegaPackCalcSize(2, 5));
    Delete(m);
}

TEST(MegaPack, LayoutOfTwoLines)
{
    tagMEGAPACK* p = mpplMegaPackAlloc(2, 5);
    ASSERT_NE(p, nullptr);
    mpplMegaPackAlloc_AssignPline(p, 0, 3);
    mpplMegaPackAlloc_AssignPline(p, 1, 2);
    const tagMEGAPACKLINE* l0 = mpplMegaPackLine(p, 0);
    const tagMEGAPACKLINE* l1 = mpplMegaPackLine(p, 1);
    EXPECT_EQ(p->cbSize, 92u + 16u);
    EXPECT_EQ(p->dwLines, 16u);
    // Offsets count from the start of the pack: the points begin after the header of 16 and two
    // line records of 16, at 48.
    EXPECT_EQ(l0->dwPoints, 16u + 32u);
    EXPECT_EQ(l1->dwPoints - l0->dwPoints, 24u);
    EXPECT_EQ(l1->dwTypes - l0->dwTypes, 12u);
    // The points of both lines lie together ahead of the types, so the distance is 5 * 8 = 40 and
    // not 3 * 8.
    EXPECT_EQ(l0->dwTypes - l0->dwPoints, 40u);
    // An index one past the last line gives null rather than a record beyond the table.
    EXPECT_EQ(mpplMegaPackLine(p, 2), nullptr);
    EXPECT_TRUE(mpplMegaPackValidate(p));
    mpplMegaPackFree(p);
}

TEST(MegaPack, ByteCopyReadsTheSameGeometry)
{
    tagMEGAPPLINE* m = Make(TwoLines());
    tagMEGAPACK* p = mpplMegaPackAllocFromMPPL(m);
    ASSERT_NE(p, nullptr);
    // Copy into unrelated storage, as a file or clipboard block would arrive.
    std::vector<std::uint32_t> store(p->cbSize / 4 + 3);
    // Skipping three words puts the copy at an address of its own that is still a multiple of
    // four, as the 32-bit fields need.
    auto* copy = reinterpret_cast<tagMEGAPACK*>(store.data() + 3);
    std::memcpy(copy, p, p->cbSize);
    // A block of outside origin is checked against the number of bytes really at hand before a
    // view is opened on it.
    ASSERT_TRUE(mpplMegaPackValidateBlock(copy, p->cbSize));
    {
        CMegaPackView view(copy);
        ASSERT_TRUE(view.ok());
        ExpectSameGeometry(view.get(), TwoLines());
        // The view's points are the pack's: a change through it lands in the block.
        view.get()->lpLines[1].lpPoints[0].x = 99;
    }
    EXPECT_EQ(mpplMegaPackLinePoints(copy, 1)[0].x, 99);
    tagMEGAPACK* dup = mpplMegaPackDuplicate(p);
    ASSERT_NE(dup, nullptr);
    // The change made through the view went to the copy, so the source pack and its duplicate
    // still agree in each byte.
    EXPECT_EQ(std::memcmp(dup, p, p->cbSize), 0);
    mpplMegaPackFree(dup);
    mpplMegaPackFree(p);
    Delete(m);
}

TEST(MegaPack, InitFromMPPLIgnoresThirdArgument)
{
    tagMEGAPPLINE* m = Make(TwoLines());
    const int size = mpplMegaPackCalcSizeFromMPPL(m);
    // The two buffers start with different fill patterns, so a byte that the init call left
    // unwritten would differ between them and fail the comparison.
    std::vector<std::uint32_t> a(size / 4, 0xAAAAAAAAu), b(size / 4, 0x55555555u);
    mpplMegaPackInitFromMPPL(reinterpret_cast<tagMEGAPACK*>(a.data()), m, 0);
    mpplMegaPackInitFromMPPL(reinterpret_cast<tagMEGAPACK*>(b.data()), m, 1);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(mpplMegaPackValidate(reinterpret_cast<tagMEGAPACK*>(a.data())));
    Delete(m);
}

TEST(MegaPack, CorruptedPacksAreRefused)
{
    tagMEGAPPLINE* m = Make(TwoLines());
    tagMEGAPACK* good = mpplMegaPackAllocFromMPPL(m);
    ASSERT_NE(good, nullptr);
    const size_t size = good->cbSize;
    struct Case {
        const char* name;
        std::function<void(BYTE*)> corrupt;
    };
    // Offsets used by the cases: 0 is the pack size, 8 the offset of the line table, 12 the line
    // count. Line records start at 16 and are 16 bytes apart, with the points offset at 0, the
    // types offset at 4 and the point count at 8.
    auto u32 = [](BYTE* b, size_t off) { return reinterpret_cast<std::uint32_t*>(b + off); };
    // Several values pass a simpler check and fail a later one. A line count of 0x10000000 times
    // 16 bytes wraps to 0 in 32 bits, and a count of 3 in the second line makes 6 points where the
    // pack holds 5.
    const std::vector<Case> cases = {
        {"size below header", [&](BYTE* b) { *u32(b, 0) = 8; }},
        {"size beyond block", [&](BYTE* b) { *u32(b, 0) = static_cast<std::uint32_t>(size + 12); }},
        {"size not whole points", [&](BYTE* b) { *u32(b, 0) = static_cast<std::uint32_t>(size - 4); }},
        {"size short by a point", [&](BYTE* b) { *u32(b, 0) = static_cast<std::uint32_t>(size - 12); }},
        {"line offset moved", [&](BYTE* b) { *u32(b, 8) = 20; }},
        {"no lines", [&](BYTE* b) { *u32(b, 12) = 0; }},
        {"negative line count", [&](BYTE* b) { *u32(b, 12) = 0xFFFFFFFFu; }},
        {"huge line count", [&](BYTE* b) { *u32(b, 12) = 0x10000000u; }},
        {"negative point count", [&](BYTE* b) { *u32(b, 16 + 8) = 0xFFFFFFFFu; }},
        {"point count beyond total", [&](BYTE* b) { *u32(b, 16 + 16 + 8) = 3; }},
        {"points outside block", [&](BYTE* b) { *u32(b, 16 + 16) = 0xFFFFFFF0u; }},
        {"types overlap points", [&](BYTE* b) { *u32(b, 16 + 4) = *u32(b, 16); }},
        {"line points shifted", [&](BYTE* b) { *u32(b, 16 + 16) += 8; }},
    };
    for (const Case& c : cases) {
        // The spare 32 bytes keep a size raised by 12 within storage the test owns.
        std::vector<std::uint32_t> store(size / 4 + 8);
        BYTE* block = reinterpret_cast<BYTE*>(store.data());
        std::memcpy(block, good, size);
        c.corrupt(block);
        auto* p = reinterpret_cast<tagMEGAPACK*>(block);
        EXPECT_FALSE(mpplMegaPackValidateBlock(block, size)) << c.name;
        // The view starts with a bogus pointer and count, which shows that a failed open clears
        // both instead of leaving them alone.
        tagMEGAPPLINE view{reinterpret_cast<tagMEGAPLINE*>(1), 7};
        // The calls below get no block length and have to go by the pack's own size field, so the
        // case whose size exceeds the block is left out here.
        if (p->cbSize <= size) {
            EXPECT_FALSE(mpplMegaPackValidate(p)) << c.name;
            EXPECT_EQ(mpplMegaPackDuplicate(p), nullptr) << c.name;
            EXPECT_EQ(mpplMegaPackReconvert(p), nullptr) << c.name;
            EXPECT_FALSE(mpplMegaPackOpenMPPL(p, &view)) << c.name;
            EXPECT_EQ(view.lpLines, nullptr) << c.name;
            EXPECT_EQ(view.nLines, 0) << c.name;
        }
    }
    // Too little data for a header, and a misaligned block.
    EXPECT_FALSE(mpplMegaPackValidateBlock(good, 12));
    // Aligning the array to 8 makes sure that the address two bytes further on is not a multiple
    // of four.
    alignas(8) BYTE bytes[256];
    ASSERT_LE(size, sizeof bytes - 2);
    std::memcpy(bytes + 2, good, size);
    EXPECT_FALSE(mpplMegaPackValidateBlock(bytes + 2, size));
    EXPECT_FALSE(mpplMegaPackValidate(nullptr));
    mpplMegaPackFree(good);
    Delete(m);
}

// Random damage: a block is either refused or every line it describes lies
// inside it (AddressSanitizer watches the reads of the accepted ones).
TEST(MegaPack, DamagedBlocksNeverReadOutside)
{
    // The three lines mix plain segments with the types 2, 3, 4 and 5, 6, so accepted blocks also
    // reach the curve handling of the conversions. The pack takes 16 + 48 + 9 * 12 = 172 bytes.
    tagMEGAPPLINE* m = Make({{{{0, 0}, {0, 300}, {300, 300}, {300, 0}}, {2, 3, 4, 100}, 1},
                             {{{5, 5}, {6, 6}, {7, 7}}, {5, 6, 100}, 0},
                             {{{1, 1}, {2, 2}}, {1, 100}, 0}});
    tagMEGAPACK* good = mpplMegaPackAllocFromMPPL(m);
    const size_t size = good->cbSize;
    // The fixed seed makes the sequence of damage repeat from run to run, so a failing iteration
    // can be found again.
    std::mt19937 rng(99);
    int accepted = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        // The storage has exactly the size of the pack and no spare words; one read past the end
        // is then a read outside the allocation.
        std::vector<std::uint32_t> store(size / 4);
        BYTE* block = reinterpret_cast<BYTE*>(store.data());
        std::memcpy(block, good, size);
        const int hits = 1 + static_cast<int>(rng() % 3);
        for (int h = 0; h < hits; ++h) {
            // Odd rounds hit just the first 64 bytes, the header and three line records, where
            // damage changes offsets and counts.
            const size_t at = rng() % (iter % 2 ? 16 + 16 * 3 : size); // header and line records more often
            block[at] = static_cast<BYTE>(rng());
        }
        if (!mpplMegaPackValidateBlock(block, size)) continue;
        ++accepted;
        auto* p = reinterpret_cast<tagMEGAPACK*>(block);
        CMegaPackView v(p);
        ASSERT_TRUE(v.ok());
        MSPPOLY ms;
        MegaPPLineToMSPPOLY(&ms, v.get());
        DeleteMSPPOLY(ms);
        tagMEGAPACK* r = mpplMegaPackReconvert(p);
        // Reconversion may still decline a block that validation accepted, so null is allowed here
        // and goes into the free call below.
        if (r) {
            EXPECT_TRUE(mpplMegaPackValidate(r));
        }
        mpplMegaPackFree(r);
    }
    EXPECT_GT(accepted, 0); // damage to points and types alone keeps a block valid
    mpplMegaPackFree(good);
    Delete(m);
}

TEST(MegaPack, FloatPackRoundTrip)
{
    tagFPOINT pts[3] = {{0.5f, 1.5f}, {2.25f, -3.0f}, {4, 4}};
    INT types[3] = {1, 1, 100};
    tagFMEGAPLINE line{pts, types, 3, 1};
    tagFMEGAPPLINE m{&line, 1};
    tagFMEGAPACK* p = fmpplFMegaPackAllocFromFMPPL(&m);
    ASSERT_NE(p, nullptr);
    tagFMEGAPACK* d = fmpplFMegaPackDuplicate(p);
    ASSERT_NE(d, nullptr);
    tagFMEGAPPLINE view;
    // The view is opened on the duplicate and closed again before that pack is freed.
    ASSERT_TRUE(fmpplFMegaPackOpenFMPPL(d, &view));
    EXPECT_EQ(view.lpLines[0].nPoints, 3);
    EXPECT_EQ(view.lpLines[0].bClosed, 1);
    EXPECT_FLOAT_EQ(view.lpLines[0].lpPoints[1].x, 2.25f);
    EXPECT_EQ(view.lpLines[0].lpTypes[2], 100);
    fmpplFMegaPackCloseFMPPL(&view);
    fmpplFMegaPackFree(d);
    fmpplFMegaPackFree(p);
}

TEST(MegaPack, ReconvertQuadraticSegments)
{
    tagMEGAPPLINE* m = Make({{{{0, 0}, {30, 30}, {60, 0}}, {5, 6, 100}, 0},
                             {{{0, 0}, {10, 0}, {10, 10}}, {1, 1, 100}, 1},
                             // a run of two control points: each converted on its own, from
                             // the point written before it and the next input point
                             {{{0, 0}, {30, 30}, {60, 30}, {90, 0}}, {5, 6, 6, 100}, 0}});
    tagMEGAPACK* p = mpplMegaPackAllocFromMPPL(m);
    tagMEGAPACK* r = mpplMegaPackReconvert(p);
    ASSERT_NE(r, nullptr);
    CMegaPackView v(r);
    ASSERT_TRUE(v.ok());
    // A quadratic control point turns into two cubic ones, each two thirds of the way from an end
    // point towards it: from 0,0 and 60,0 with control 30,30 come 20,20 and 40,20. In the third
    // line the second control point 60,30 starts from the written 40,30, giving 53,30 after
    // rounding, and 70,20 from the end 90,0.
    ExpectSameGeometry(v.get(), {{{{0, 0}, {20, 20}, {40, 20}, {60, 0}}, {2, 3, 4, 100}, 0},
                                 {{{0, 0}, {10, 0}, {10, 10}}, {1, 1, 100}, 1},
                                 {{{0, 0}, {20, 20}, {40, 30}, {53, 30}, {70, 20}, {90, 0}}, {2, 3, 4, 3, 4, 100}, 0}});
    mpplMegaPackFree(r);
    mpplMegaPackFree(p);
    Delete(m);
}

TEST(MegaPack, ReconvertMalformedRunsStayInside)
{
    // Control points first and last in their lines: no neighbour to read.
    tagMEGAPPLINE* m = Make({{{{9, 9}, {30, 30}}, {6, 100}, 0}, {{{0, 0}, {30, 30}}, {5, 6}, 0}});
    tagMEGAPACK* p = mpplMegaPackAllocFromMPPL(m);
    tagMEGAPACK* r = mpplMegaPackReconvert(p);
    ASSERT_NE(r, nullptr);
    // The single control point in the two-point line becomes two points, so 2 grows to 3 even with
    // a neighbour missing.
    EXPECT_EQ(mpplMegaPackLine(r, 0)->nPoints, 3);
    EXPECT_EQ(mpplMegaPackLine(r, 1)->nPoints, 3);
    EXPECT_TRUE(mpplMegaPackValidate(r));
    mpplMegaPackFree(r);
    mpplMegaPackFree(p);
    Delete(m);
}

TEST(Mppl, DeleteOverloadsAndCopies)
{
    tagMEGAPPLINE* m = Make(TwoLines());
    // Deleting a line through its reference frees the arrays and clears the count, but the closed
    // flag keeps its value.
    Delete(m->lpLines[0]);
    EXPECT_EQ(m->lpLines[0].lpPoints, nullptr);
    EXPECT_EQ(m->lpLines[0].nPoints, 0);
    EXPECT_EQ(m->lpLines[0].bClosed, 1);
    // Passing the record by reference frees what it holds and leaves the record itself allocated.
    Delete(*m);
    EXPECT_EQ(m->lpLines, nullptr);
    EXPECT_EQ(m->nLines, 0);
    Delete(m); // the emptied record is still freed whole

    tagMEGAPPLINE* src =
        Make({{{{1, 1}}, {100}, 0}, {{}, {}, 0}, {{{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {1, 1, 1, 100}, 1}});
    tagMEGAPPLINE* dup = DuplicateMEGAPPLINE(src);
    // This copy drops lines with fewer than two points, so of the lines with 1, 0 and 4 points
    // just the last one stays; mtDuplicateMegaline below keeps the three.
    ASSERT_EQ(dup->nLines, 1);
    EXPECT_EQ(dup->lpLines[0].nPoints, 4);
    tagMEGAPPLINE* all = mtDuplicateMegaline(src);
    EXPECT_EQ(all->nLines, 3);
    tagMEGAPPLINE* join = mpplJoinCopies(src, src); // lines without points dropped, one-point lines kept
    EXPECT_EQ(join->nLines, 4);
    Delete(join);
    Delete(all);
    Delete(dup);
    Delete(src);

    tagMEGAPPLINE* shortOnly = Make({{{{1, 1}}, {100}, 0}});
    tagMEGAPPLINE* none = DuplicateMEGAPPLINE(shortOnly);
    // If no line qualifies, the result is an empty record and not null, and it still has to be
    // deleted.
    EXPECT_EQ(none->lpLines, nullptr);
    EXPECT_EQ(none->nLines, 0);
    Delete(none);
    Delete(shortOnly);
}

TEST(Mppl, CompactMoveAndAppend)
{
    tagMEGAPPLINE* m =
        Make({{{}, {}, 0}, {{{0, 0}, {1, 1}, {2, 2}}, {1, 1, 100}, 0}, {{}, {}, 0}, {{{5, 5}, {6, 6}}, {1, 100}, 1}});
    // Lines without points are squeezed out in place, the others keep their order, and the new
    // line count is returned.
    EXPECT_EQ(mpplCompact(m), 2);
    EXPECT_EQ(m->lpLines[0].nPoints, 3);
    EXPECT_EQ(m->lpLines[1].nPoints, 2);
    EXPECT_EQ(mpplTotalPoints(m), 5);

    tagMEGAPPLINE* b = Make(TwoLines());
    // Moving hands the lines over to m and leaves b as an empty record, which the test still owns
    // and deletes at the end.
    mpplMoveLines(m, b);
    EXPECT_EQ(m->nLines, 4);
    EXPECT_EQ(b->nLines, 0);
    tagMEGAPPLINE* c = Make(TwoLines());
    mpplMoveLinesAndFree(m, c); // c is gone
    EXPECT_EQ(m->nLines, 6);
    tagMEGAPLINE one{nullptr, nullptr, 0, 0};
    // The copy has arrays of its own, so appending to m may replace the line array without
    // touching it. The append copies again, which is why one is deleted separately.
    MegaPLineCopy(&one, &m->lpLines[0]);
    mpplAppendLineCopy(m, &one);
    EXPECT_EQ(m->nLines, 7);
    mpplAppendCopies(m, b); // b is empty
    EXPECT_EQ(m->nLines, 7);
    EXPECT_EQ(mpplTotalPoints(m), 5 + 5 + 5 + 3);
    Delete(one);
    Delete(b);
    Delete(m);
}

TEST(Mppl, FloatToIntegerRoundsHalfAwayFromZero)
{
    // Adding 0.5 and cutting off the fraction would turn -2.5 into -2 and -99.7 into -99. The
    // whole number -100 is there to show that it does not move.
    tagFPOINT pts[3] = {{-2.5f, 2.5f}, {-100.0f, -0.4f}, {-99.7f, 0.6f}};
    INT types[3] = {1, 1, 100};
    tagFMEGAPLINE line{pts, types, 3, 0};
    tagFMEGAPPLINE f{&line, 1};
    tagMEGAPPLINE* m = MegaPPLineFromFMegaPPLine(&f);
    ASSERT_EQ(m->nLines, 1);
    const POINT* p = m->lpLines[0].lpPoints;
    EXPECT_EQ(p[0].x, -3);
    EXPECT_EQ(p[0].y, 3);
    EXPECT_EQ(p[1].x, -100);
    EXPECT_EQ(p[1].y, 0);
    EXPECT_EQ(p[2].x, -100);
    EXPECT_EQ(p[2].y, 1);
    Delete(m);
}

} // namespace
