// The style records as the pack functions write them, the record id
// generator, and the check of records from outside.
#include "style_test_util.h"

#include <cmath>
#include <functional>

using namespace style_test;

namespace {

// The record id generator is shared by the whole process. It is put back to -1 on both sides of a
// test, so the numbered run below cannot change the records of tests that follow, including those
// that do not use this fixture.
class Records : public ::testing::Test {
protected:
    void SetUp() override { styleInitGenerator(-1); }
    void TearDown() override { styleInitGenerator(-1); }
};

TEST_F(Records, PenRecordGrowsByOnePairPerArrow)
{
    // A pen is 88 bytes plus 8 for each arrow present. The slot tells the arrows apart, so an end
    // arrow alone is still written with slot 1, not 0.
    struct Case {
        LONG start, end;
        UINT size;
        std::vector<std::pair<LONG, DWORD>> pairs;
    };
    const Case cases[] = {
        {-1, -1, 88, {}},
        {-1, 12, 96, {{12, 1}}},
        {11, -1, 96, {{11, 0}}},
        {11, 12, 104, {{11, 0}, {12, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Bytes pen = SolidPen(30, RGB(1, 2, 3), c.start, c.end);
        ASSERT_EQ(pen.size, c.size);
        EXPECT_EQ(pen.head()->cbSize, c.size);
        EXPECT_EQ(pen.head()->dwKind, STYLEREC_PEN);
        ASSERT_EQ(pen.head()->nRefs, c.pairs.size());
        // Without references both offsets are 0 instead of pointing at the end of the record.
        if (c.pairs.empty()) {
            EXPECT_EQ(pen.head()->dwRefIds, 0u);
            EXPECT_EQ(pen.head()->dwRefSlots, 0u);
        }
        for (size_t j = 0; j < c.pairs.size(); ++j) {
            // Ids and slots are two arrays, not interleaved pairs. With both arrows the ids lie at
            // 88 and 92, which leaves 96 and 100 for the slots in a record of 104 bytes.
            EXPECT_EQ(pen.at<LONG>(pen.head()->dwRefIds + 4 * UINT(j)), c.pairs[j].first);
            EXPECT_EQ(pen.at<DWORD>(pen.head()->dwRefSlots + 4 * UINT(j)), c.pairs[j].second);
        }
        EXPECT_EQ(pen.head()->dwRefIds, c.pairs.empty() ? 0u : 88u);
    }
}

TEST_F(Records, SimpleSolidPenFieldsSitWhereTheRecordSaysTheyDo)
{
    // The fields are read at plain byte offsets rather than through the struct, so a change to the
    // struct that moved writer and reader together would still be caught.
    Bytes pen = Packed([](void* b, UINT n) { return stylePackSimpleSolidPen(b, n, 250, RGB(9, 8, 7), 1); });
    ASSERT_EQ(pen.size, 88u);
    EXPECT_EQ(pen.at<DWORD>(28), 0u);          // no name
    // The body size counts its own word: 32 + 56 = 88, the end of the record.
    EXPECT_EQ(pen.at<DWORD>(32), 56u);         // body size
    EXPECT_EQ(pen.at<DWORD>(36), 1u);          // flags
    EXPECT_EQ(pen.at<INT>(40), PENJOIN_BEVEL); // corner 2
    EXPECT_EQ(pen.at<INT>(44), PENCAP_FLAT);
    EXPECT_EQ(pen.at<INT>(48), 2);   // miter
    EXPECT_EQ(pen.at<INT>(52), 250); // width
    EXPECT_EQ(pen.at<DWORD>(56), DWORD(COLORTYPE_RGB));
    EXPECT_EQ(pen.at<DWORD>(60), RGB(9, 8, 7));
    EXPECT_EQ(pen.at<DWORD>(64), 0u); // palette
    EXPECT_EQ(pen.at<DWORD>(68), 0u); // reserved
    EXPECT_EQ(pen.at<float>(72), 0.0f);
    EXPECT_EQ(pen.at<float>(76), 1.0f);
    EXPECT_EQ(pen.at<DWORD>(80), 0xFFFFFFFFu);
    EXPECT_EQ(pen.at<DWORD>(84), 0xFFFFFFFFu);
    EXPECT_EQ(pen.head()->nRecordId, -1);
}

TEST_F(Records, GeneratorNumbersWrittenRecordsOnly)
{
    Bytes unnumbered = SolidFill(RGB(1, 1, 1));
    EXPECT_EQ(unnumbered.head()->nRecordId, -1);
    EXPECT_EQ(SolidFill(RGB(1, 1, 1)).head()->nRecordId, -1); // it stays at -1

    // From a start of 0 each written record takes the next number; the loop sees 0, 1 and 2.
    EXPECT_EQ(styleInitGenerator(0), 0);
    for (LONG expected = 0; expected < 3; ++expected) EXPECT_EQ(SolidFill(RGB(2, 2, 2)).head()->nRecordId, expected);

    // Sizing calls and short buffers take no number and write nothing.
    Bytes shortBuffer(67);
    std::memset(shortBuffer.data(), 0xAB, shortBuffer.size);
    // With no buffer the pack function returns the size needed, 32 + 36 = 68. With a buffer one
    // byte too small it returns 0, which callers must take as failure.
    EXPECT_EQ(stylePackSolidFill(nullptr, 0, RGB(3, 3, 3), STYLEREC_FILL, FALSE), 68u);
    EXPECT_EQ(stylePackSolidFill(shortBuffer.data(), 67, RGB(3, 3, 3), STYLEREC_FILL, FALSE), 0u);
    for (UINT i = 0; i < 67; ++i) ASSERT_EQ(shortBuffer.data()[i], 0xAB) << i;
    // The last number given was 2, so 3 here shows that neither the sizing call nor the short
    // buffer used one up.
    EXPECT_EQ(SolidFill(RGB(4, 4, 4)).head()->nRecordId, 3);
}

TEST_F(Records, GradientAngleIsKeptInOneTurn)
{
    const float pi = 3.14159265f;
    struct Case {
        float given, stored;
    };
    // Whole turns are added or removed until the angle lies from 0 up to, but not including, 2 pi.
    // 5 pi loses two turns and becomes pi; -4 pi - 1 gains three and becomes 2 pi - 1; exactly one
    // turn becomes 0.
    const Case cases[] = {
        {-pi / 2, 3 * pi / 2}, {5 * pi, pi}, {0.0f, 0.0f},
        {2 * pi, 0.0f},        {1.0f, 1.0f}, {-4 * pi - 1.0f, 2 * pi - 1.0f},
    };
    tagFILLSTOP stops[2] = {{{COLORTYPE_RGB, RGB(0, 0, 0), 0}, 0.0f}, {{COLORTYPE_RGB, RGB(255, 0, 0), 0}, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Bytes fill = Packed([&](void* b, UINT n) {
            return stylePackGradientFill(b, n, FILL_LINEAR, 0.5f, 0.5f, c.given, 20, 2, stops, STYLEREC_FILL, TRUE);
        });
        // The reduction is done in floating point, so the stored angle is compared with a
        // tolerance.
        EXPECT_NEAR(fill.at<tagMORFILLSTYLEDATA>(32).gradient.fAngle, c.stored, 1e-4);
    }
    // A huge angle is reduced at once rather than step by step.
    Bytes huge = Packed([&](void* b, UINT n) {
        // Neighbouring floats near 1e30 are far more than 2 pi apart, so subtracting one turn
        // would leave the value unchanged and a loop of such steps would never end.
        return stylePackGradientFill(b, n, FILL_LINEAR, 0, 0, 1e30f, 1, 2, stops, STYLEREC_FILL, TRUE);
    });
    const float angle = huge.at<tagMORFILLSTYLEDATA>(32).gradient.fAngle;
    // Rounding decides where so large an angle lands, so only the range is checked, with a little
    // room at the top.
    EXPECT_GE(angle, 0.0f);
    EXPECT_LT(angle, 2 * pi + 1e-3f);
}

TEST_F(Records, GradientFillCarriesItsStops)
{
    tagFILLSTOP stops[3] = {{{COLORTYPE_RGB, RGB(0, 0, 0), 0}, 0.0f},
                            {{COLORTYPE_CMYK, 0x11223344, 0}, 0.25f},
                            {{COLORTYPE_RGB, RGB(255, 0, 0), 0}, 1.0f}};
    Bytes fill = Packed([&](void* b, UINT n) {
        return stylePackGradientFill(b, n, FILL_RADIAL, 0.25f, 0.75f, 1.0f, 16, 3, stops, STYLEREC_TRANSPARENCY, TRUE);
    });
    // The header and fixed fill body take 32 + 36 = 68 bytes, and three stops of 16 bytes add 48,
    // giving 116.
    ASSERT_EQ(fill.size, 68u + 48u);
    EXPECT_EQ(fill.head()->dwKind, STYLEREC_TRANSPARENCY);
    const auto& body = fill.at<tagMORFILLSTYLEDATA>(32);
    // The stops belong to the body, so its size is 84 and not the fixed 36.
    EXPECT_EQ(body.cbSize, 36u + 48u);
    EXPECT_EQ(body.nType, FILL_RADIAL);
    EXPECT_EQ(body.nFlag, 1);
    EXPECT_EQ(body.gradient.nStops, 3);
    // Counted from the start of the body: 32 + 36 = 68, the byte where the stops are compared
    // below.
    EXPECT_EQ(body.gradient.dwStops, 36u);
    EXPECT_EQ(body.gradient.fCenterX, 0.25f);
    EXPECT_EQ(body.gradient.fCenterY, 0.75f);
    EXPECT_EQ(body.gradient.nSteps, 16);
    EXPECT_EQ(std::memcmp(fill.data() + 68, stops, sizeof stops), 0);
}

// All fixed types share one 36-byte body, so a null fill is as long as a solid one, and only a
// bitmap fill adds a reference.
TEST_F(Records, FillRecordsOfTheFixedTypes)
{
    Bytes none = Packed([](void* b, UINT n) { return stylePackNullFill(b, n, STYLEREC_FILL, TRUE); });
    ASSERT_EQ(none.size, 68u);
    EXPECT_EQ(none.at<DWORD>(32), 36u);
    EXPECT_EQ(none.at<INT>(36), FILL_NONE);
    EXPECT_EQ(none.at<INT>(40), 1);
    EXPECT_EQ(none.at<DWORD>(48), 36u); // a null fill's offset field

    Bytes solid = SolidFill(RGB(10, 20, 30));
    EXPECT_EQ(solid.at<INT>(36), FILL_SOLID);
    // The words from 44 on mean something different for each type: a colour here, the number of
    // stops in a gradient, and the flag and sizes in a bitmap fill. The type at 36 has to be read
    // first.
    EXPECT_EQ(solid.at<DWORD>(44), DWORD(COLORTYPE_RGB));
    EXPECT_EQ(solid.at<DWORD>(48), RGB(10, 20, 30));

    // An id of -1 means no bitmap, and no pair is written; with id 31 the record grows from 68 to
    // 76 bytes.
    Bytes alone = Packed([](void* b, UINT n) { return stylePackBitmapFill(b, n, TRUE, 300, 200, -1, 10, FALSE); });
    EXPECT_EQ(alone.size, 68u);
    EXPECT_EQ(alone.head()->nRefs, 0u);
    Bytes linked = Packed([](void* b, UINT n) { return stylePackBitmapFill(b, n, TRUE, 300, 200, 31, 10, FALSE); });
    ASSERT_EQ(linked.size, 76u);
    EXPECT_EQ(linked.at<INT>(36), FILL_BITMAP);
    EXPECT_EQ(linked.at<INT>(44), 1);
    EXPECT_EQ(linked.at<INT>(48), 300);
    EXPECT_EQ(linked.at<INT>(52), 200);
    ASSERT_EQ(linked.head()->nRefs, 1u);
    EXPECT_EQ(linked.at<LONG>(linked.head()->dwRefIds), 31);
    EXPECT_EQ(linked.at<DWORD>(linked.head()->dwRefSlots), 0u);
}

TEST_F(Records, FontAndParagraphRecordsAlwaysCarryTheirPairs)
{
    const std::string face(40, 'F');
    Bytes font = Packed(
        [&](void* b, UINT n) { return stylePackFont(b, n, face.c_str(), FONTATTR_BOLD, 12.5f, 0x1EE, 3, -1, 8); });
    // The attributes end at 32 + 44 = 76, and three pairs add 24. The pairs are written even when
    // an id is -1, so the size does not depend on which styles are given.
    ASSERT_EQ(font.size, 100u);
    const auto& attrs = font.at<tagMORFONTATTRS>(32);
    // The face field has 32 bytes, so a name of 40 characters is cut to 31 and its terminator.
    EXPECT_EQ(std::string(attrs.szFace), std::string(31, 'F'));
    // Only the low byte of the character set is kept: 0x1EE becomes 0xEE.
    EXPECT_EQ(attrs.dwCharSet, 0xEEu);
    EXPECT_EQ(attrs.fSize, 12.5f);
    ASSERT_EQ(font.head()->nRefs, 3u);
    EXPECT_EQ(font.head()->dwRefIds, 76u);
    EXPECT_EQ(font.head()->dwRefSlots, 88u);
    // The stored order is not that of the arguments: the parent is passed last but takes slot 0.
    const LONG ids[3] = {8, 3, -1}; // parent, fill, outline
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_EQ(font.at<LONG>(76 + 4 * i), ids[i]);
        EXPECT_EQ(font.at<DWORD>(88 + 4 * i), i);
    }

    Bytes paragraph = Packed([](void* b, UINT n) { return stylePackParagraph(b, n, 3, 1.2f, 8, -1); });
    // Two words of body end at 40, and two pairs add 16. As in the font record, the parent is
    // stored first although it is passed after the font.
    ASSERT_EQ(paragraph.size, 56u);
    EXPECT_EQ(paragraph.head()->dwVersion, 1u);
    EXPECT_EQ(paragraph.at<DWORD>(32), 3u);
    EXPECT_EQ(paragraph.at<float>(36), 1.2f);
    EXPECT_EQ(paragraph.at<LONG>(40), -1); // parent
    EXPECT_EQ(paragraph.at<LONG>(44), 8);  // font
    EXPECT_EQ(paragraph.at<DWORD>(48), 0u);
    EXPECT_EQ(paragraph.at<DWORD>(52), 1u);
}

TEST_F(Records, CommandRecords)
{
    const LONG ids[2] = {5, -1};
    const DWORD slots[2] = {1, 3};
    Bytes apply = Packed([&](void* b, UINT n) { return stylePackApplyStyles(b, n, ids, slots, 2); });
    // The ids follow the 28-byte header at once: 28 + 2 * 4 + 2 * 4 = 44. There is no name word
    // here; byte 28, the name offset in a style record, holds the first id.
    ASSERT_EQ(apply.size, 44u);
    EXPECT_EQ(apply.head()->dwKind, STYLEREC_APPLYSTYLES);
    EXPECT_EQ(apply.head()->dwRefIds, 28u);
    EXPECT_EQ(apply.head()->dwRefSlots, 36u);
    EXPECT_EQ(apply.at<LONG>(32), -1);
    EXPECT_EQ(apply.at<DWORD>(40), 3u);
    Bytes none = Packed([&](void* b, UINT n) { return stylePackApplyStyles(b, n, nullptr, nullptr, 0); });
    EXPECT_EQ(none.size, 28u);
    // With no pairs the offset equals the record's size, so a reader must go by the count and not
    // by a zero offset.
    EXPECT_EQ(none.head()->dwRefIds, 28u); // offsets whatever the count

    const tagRECORDCOLOR blue = {COLORTYPE_RGB, RGB(0, 0, 255), 0};
    Bytes colour = Packed([&](void* b, UINT n) { return stylePackApplyColor(b, n, 2, &blue); });
    // The word at 28 carries the number passed in, and the 12 bytes of colour follow from 32, with
    // the value at 36.
    ASSERT_EQ(colour.size, 44u);
    EXPECT_EQ(colour.at<DWORD>(28), 2u);
    EXPECT_EQ(colour.at<DWORD>(36), RGB(0, 0, 255));
    // Removal needs no colour: a null pointer is accepted and written as COLORTYPE_NOCOLOR.
    Bytes removal = Packed([](void* b, UINT n) { return stylePackApplyColor(b, n, APPLYCOLOR_REMOVE, nullptr); });
    EXPECT_EQ(removal.at<DWORD>(32), DWORD(COLORTYPE_NOCOLOR));
}

TEST_F(Records, ShadowBitmapAndArrowRecords)
{
    // Null data gives a complete record of type SHADOW_NONE with the full 40-byte body, not an
    // empty one.
    Bytes none = Packed([](void* b, UINT n) { return stylePackShadow(b, n, nullptr); });
    ASSERT_EQ(none.size, 72u);
    EXPECT_EQ(none.at<DWORD>(32), 40u);
    EXPECT_EQ(none.at<DWORD>(36), DWORD(SHADOW_NONE));

    Bytes bitmap = Packed([](void* b, UINT n) { return stylePackBitmap(b, n, 0x1234); });
    ASSERT_EQ(bitmap.size, 36u);
    // The version tells a reader what follows the header: here a handle, which means something
    // only inside this process, and otherwise a carried image.
    EXPECT_EQ(bitmap.head()->dwVersion, BITMAPREC_HANDLE);
    EXPECT_EQ(bitmap.at<DWORD>(32), 0x1234u);

    Bytes arrow = Arrow(2.5f);
    ASSERT_EQ(arrow.size, 36u + 16u + 16u + 12u * 3u);
    EXPECT_EQ(arrow.at<float>(32), 2.5f);
    // The pack starts with this word and counts it: 16 + 16 + 36 = 68, which from byte 36 reaches
    // the record's end at 104.
    EXPECT_EQ(arrow.at<DWORD>(36), 16u + 16u + 36u); // the pack's own size word
    EXPECT_EQ(styleCheckRecord(arrow.data(), arrow.size, 0), S_OK);
    // A missing arrow pack is a failure even for a sizing call, so 0 comes back instead of a size.
    EXPECT_EQ(stylePackArrow(nullptr, 0, 1.0f, nullptr), 0u);
}

TEST_F(Records, BuiltinCount)
{
    // Ids 0 to 24 are built in, so a table's first own style gets 25, the id that the corpus's
    // bitmap fill names. Another built-in style would shift it.
    EXPECT_EQ(styleGetBuiltinCount(), 25u);
}

// ---------------------------------------------------------------------------
// Records from outside: every size, offset, count and string inside the
// record, or the record is refused.

Bytes Image8()
{
    // A carried 8-bit image, 3 x 2 pixels: rows of 4 bytes.
    const UINT bits = 8, colours = 256;
    // The header and the word after it take 36 bytes, the image's own header 32, the palette 1024
    // and the pixels 8 (two rows of 3 bytes, each padded to 4): 1100 in all.
    Bytes r(36 + 32 + 4 * colours + bits);
    r.head()->cbSize = r.size;
    r.head()->dwKind = STYLEREC_BITMAP;
    r.head()->dwVersion = BITMAPREC_IMAGE;
    r.head()->nRecordId = -1;
    auto& image = r.at<tagMORBITMAPIMAGE>(36);
    // Sizes and offsets count from the image block at 36, not from the record: the block is 1064
    // bytes long, its palette starts at 32 and its pixels at 1056.
    image = {r.size - 36, 3, 2, 8, colours, 32, bits, 32 + 4 * colours};
    return r;
}

TEST(RecordCheck, RefusesRecordsThatDoNotHoldTogether)
{
    // Each case builds its own record, so a change made for one cannot reach the next. Most start
    // from a good record and alter as little as they can, to leave one reason for the refusal.
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        HRESULT expected;
        DWORD flags = 0;
        UINT shortBy = 0; // bytes of the record that the reader does not have
    };
    // Both arrows are set, which gives 104 bytes with the ids at 88 and the slots at 96. The cases
    // that damage the arrays rely on this layout.
    auto pen = [] { return SolidPen(10, 0, 11, 12); };
    const Case cases[] = {
        {"a pen", pen, S_OK},
        {"a named pen", [&] { return Named(pen(), "Hair line"); }, S_OK},
        {"a record longer than the data", pen, E_INVALIDARG, 0, 1},
        {"a name without its end",
         [&] {
             Bytes r = Named(pen(), "x");
             // The last byte of a named record is the name's terminator.
             r.data()[r.size - 1] = 'y';
             return r;
         },
         E_INVALIDARG},
        {"a name inside the body",
         [&] {
             Bytes r = pen();
             // Counted from byte 28, this puts the name at 32, on the body's size word.
             r.at<DWORD>(28) = 4;
             return r;
         },
         E_INVALIDARG},
        {"a size below the header",
         [&] {
             Bytes r = pen();
             r.head()->cbSize = 20;
             return r;
         },
         E_INVALIDARG},
        {"a pen below its fixed part",
         [&] {
             Bytes r = pen();
             r.head()->cbSize = 84;
             // The references are dropped so that the arrays cannot cause the refusal; only the
             // size, 84 instead of 88, is wrong.
             r.head()->nRefs = 0;
             return r;
         },
         E_INVALIDARG},
        {"ids beyond the size",
         [&] {
             Bytes r = pen();
             // Two ids need 8 bytes, and from here only 4 remain.
             r.head()->dwRefIds = r.size - 4;
             return r;
         },
         E_INVALIDARG},
        {"a count beyond the size",
         [&] {
             Bytes r = pen();
             // Four times this count is 0x100000004, which wraps to 4 in 32 bits. The check must
             // not compare a wrapped product with the size.
             r.head()->nRefs = 0x40000001;
             return r;
         },
         E_INVALIDARG},
        {"slots inside the header",
         [&] {
             Bytes r = pen();
             r.head()->dwRefSlots = 8;
             return r;
         },
         E_INVALIDARG},
        {"an unaligned id array",
         [&] {
             Bytes r = pen();
             // Two ids from 89 end at 97, still inside the record, so only the alignment is wrong.
             r.head()->dwRefIds = 89;
             return r;
         },
         E_INVALIDARG},
        {"a slot beyond any style",
         [&] {
             Bytes r = pen();
             r.at<DWORD>(r.head()->dwRefSlots) = 0xFFFFFFFF;
             return r;
         },
         E_INVALIDARG},
        {"an id below -1",
         [&] {
             Bytes r = pen();
             // -1 marks an empty reference and is the only negative id allowed.
             r.at<LONG>(r.head()->dwRefIds) = -7;
             return r;
         },
         E_INVALIDARG},
        {"a pen body of 52 bytes",
         [&] {
             Bytes r = pen();
             r.at<DWORD>(32) = 52;
             return r;
         },
         E_INVALIDARG},
        {"a fill body beyond the record",
         [] {
             Bytes r = SolidFill(1);
             // The record holds 36 bytes of body; 40 would end at 72 in a record of 68.
             r.at<DWORD>(32) = 40;
             return r;
         },
         E_INVALIDARG},
        {"a fill body of part of a word",
         [] {
             // A style packs its references after the body: they would be
             // misaligned, and the style's own pack refused.
             tagFILLSTOP stops[1] = {};
             Bytes r = Packed([&](void* b, UINT n) {
                 return stylePackGradientFill(b, n, FILL_SQUARE, 0, 0, 0, 4, 1, stops, STYLEREC_FILL, FALSE);
             });
             r.at<INT>(44) = 0; // no stops: the body's size alone is wrong
             // One stop makes the body 52 bytes, so this leaves 50: above the fixed 36 and inside
             // the record, but not a multiple of four.
             r.at<DWORD>(32) -= 2;
             return r;
         },
         E_INVALIDARG},
        {"gradient stops beyond the body",
         [] {
             tagFILLSTOP stops[2] = {};
             Bytes r = Packed([&](void* b, UINT n) {
                 return stylePackGradientFill(b, n, FILL_CONIC, 0, 0, 0, 4, 2, stops, STYLEREC_FILL, FALSE);
             });
             // Two stops make a body of 36 + 32 = 68 bytes, while three would need 84.
             r.at<INT>(44) = 3;
             return r;
         },
         E_INVALIDARG},
        {"a negative stop count",
         [] {
             tagFILLSTOP stops[1] = {};
             Bytes r = Packed([&](void* b, UINT n) {
                 return stylePackGradientFill(b, n, FILL_SQUARE, 0, 0, 0, 4, 1, stops, STYLEREC_FILL, FALSE);
             });
             // Taken as signed, 36 - 16 = 20 bytes would seem to fit the body, so a test against
             // the upper limit alone is not enough.
             r.at<INT>(44) = -1;
             return r;
         },
         E_INVALIDARG},
        {"a shadow body of 41 bytes",
         [] {
             Bytes r = Packed([](void* b, UINT n) { return stylePackShadow(b, n, nullptr); });
             // One byte more than the record holds: 32 + 41 = 73, against a size of 72.
             r.at<DWORD>(32) = 41;
             return r;
         },
         E_INVALIDARG},
        {"an arrow pack beyond the record",
         [] {
             Bytes r = Arrow(1);
             // The pack grows from 68 to 72 bytes and would end 4 bytes after the record.
             r.at<DWORD>(36) += 4;
             return r;
         },
         E_INVALIDARG},
        {"an arrow pack with a line beyond it",
         [] {
             Bytes r = Arrow(1);
             // The pack's size word stays right, so the check has to go into the pack: 1000 points
             // of 12 bytes cannot fit in 68.
             r.at<INT>(36 + 16 + 8) = 1000; // the line's point count
             return r;
         },
         E_INVALIDARG},
        {"a handle from this process", [] { return Packed([](void* b, UINT n) { return stylePackBitmap(b, n, 5); }); },
         S_OK},
        {"a handle from a file", [] { return Packed([](void* b, UINT n) { return stylePackBitmap(b, n, 5); }); },
         E_INVALIDARG, STYLECHECK_FOREIGN},
        {"a carried image", Image8, S_OK, STYLECHECK_FOREIGN},
        {"an image with too few bits",
         [] {
             Bytes r = Image8();
             // Two rows of 4 bytes need 8.
             r.at<tagMORBITMAPIMAGE>(36).cbBits = 4;
             return r;
         },
         E_INVALIDARG},
        {"an image wider than its bits",
         [] {
             Bytes r = Image8();
             // Five pixels pad to a row of 8 bytes, so two rows need 16 where the image has 8.
             r.at<tagMORBITMAPIMAGE>(36).nWidth = 5;
             return r;
         },
         E_INVALIDARG},
        {"an image of 16 colours at 8 bits",
         [] {
             Bytes r = Image8();
             // An 8-bit pixel can name any of 256 entries, so a palette of 16 would let pixels
             // point past its end.
             r.at<tagMORBITMAPIMAGE>(36).nColors = 16;
             return r;
         },
         E_INVALIDARG},
        {"an image of 5 bits per pixel",
         [] {
             Bytes r = Image8();
             r.at<tagMORBITMAPIMAGE>(36).nBitsPerPixel = 5;
             return r;
         },
         E_INVALIDARG},
        {"an image block beyond the record",
         [] {
             Bytes r = Image8();
             // The record's size stays as it was, so the block now claims 4 bytes more than there
             // are.
             r.at<tagMORBITMAPIMAGE>(36).cbSize += 4;
             return r;
         },
         E_INVALIDARG},
        {"a bitmap record of version 2",
         [] {
             Bytes r = Image8();
             r.head()->dwVersion = 2;
             return r;
         },
         E_INVALIDARG},
        {"a face name without its end",
         [] {
             Bytes r = Packed([](void* b, UINT n) { return stylePackFont(b, n, "Arial", 0, 10, 0, 3, -1, -1); });
             // All 32 bytes of the field are filled, so a reader looking for the end of the string
             // would run on into the next fields.
             std::memset(&r.at<tagMORFONTATTRS>(32).szFace, 'A', 32);
             return r;
         },
         E_INVALIDARG},
        {"a paragraph of version 2",
         [] {
             Bytes r = Packed([](void* b, UINT n) { return stylePackParagraph(b, n, 3, 1, 8, -1); });
             r.head()->dwVersion = 2;
             return r;
         },
         E_INVALIDARG},
        {"a text record",
         [] {
             Bytes r(36);
             r.head()->cbSize = 36;
             // The sizes agree with each other; it is the kind that is refused.
             r.head()->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
             return r;
         },
         E_INVALIDARG},
        {"an unknown kind",
         [] {
             Bytes r = SolidFill(1);
             r.head()->dwKind = 19;
             return r;
         },
         E_INVALIDARG},
        {"apply-styles pairs beyond the record",
         [] {
             const LONG ids[1] = {3};
             const DWORD slots[1] = {1};
             Bytes r = Packed([&](void* b, UINT n) { return stylePackApplyStyles(b, n, ids, slots, 1); });
             // One pair makes 36 bytes with the slots at 32. Two ids would still end at 36, but
             // two slots would end at 40.
             r.head()->nRefs = 2;
             return r;
         },
         E_INVALIDARG},
        {"a short apply-colour record",
         [] {
             Bytes r = Packed([](void* b, UINT n) { return stylePackApplyColor(b, n, 1, nullptr); });
             // The full record is 44 bytes, so the colour would be cut off before its last word.
             r.head()->cbSize = 40;
             return r;
         },
         E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes r = c.make();
        // Only the length passed is reduced; the buffer keeps all its bytes, so a check that
        // trusted the record's own size would accept the short case.
        EXPECT_EQ(styleCheckRecord(r.data(), r.size - c.shortBy, c.flags), c.expected);
    }
}

TEST(RecordCheck, ReadsOnlyTheBytesItIsGiven)
{
    // The name's terminator lies one byte beyond what the reader was given.
    Bytes named = Named(SolidPen(1, 0), "Outline");
    EXPECT_EQ(styleCheckRecord(named.data(), named.size, 0), S_OK);
    // The counted part, 88 bytes, still fits in the 95 given, so only the search for the name's
    // end can notice the missing byte.
    EXPECT_EQ(styleCheckRecord(named.data(), named.size - 1, 0), E_INVALIDARG);
    // One byte less than the header, so not even the header's own fields may be relied on.
    EXPECT_EQ(styleCheckRecord(named.data(), 27, 0), E_INVALIDARG);
    EXPECT_EQ(styleCheckRecord(nullptr, 100, 0), E_INVALIDARG);
    EXPECT_EQ(styleCheckRecord(named.data() + 1, named.size - 1, 0), E_INVALIDARG); // not on a word boundary
}

} // namespace
