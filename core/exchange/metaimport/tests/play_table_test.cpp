// The importer's own playback: the table's 71 rows against the published
// record numbers, and players on a memory device: transforms, objects made
// into and chosen from the handle table, 16-bit points, records too short
// for their call, and types without a row.
#include "import_fixture.h"
#include "import_state.h"
#include "play_table.h"

#include "win/gdi.h"

#include <array>

namespace mfi_test {
namespace {

using kmf::mfi::kPlayTypes;

// The published numbers of the record types, in the table's order.
constexpr std::array<DWORD, 70> kPublished = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25, 27,
    31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 54, 55, 56, 57, 58, 59, 60,
    61, 62, 63, 64, 65, 66, 67, 68, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
};

// The count is taken from kPublished, which holds the 70 real types, so the closing entry at index
// 70 is compared on its own. The function reads fixed indexes and would not notice a row appended
// after the end entry.
constexpr bool TypesArePublished()
{
    for (size_t i = 0; i < kPublished.size(); ++i)
        if (kPlayTypes[i] != kPublished[i]) return false;
    return kPlayTypes[70] == kmf::mfi::kPlayEnd;
}
static_assert(TypesArePublished(), "the play table's types are the published record numbers");
// Pins the length at 71, so that index 70 above really is the last entry and nothing follows the
// end marker.
static_assert(sizeof kPlayTypes / sizeof kPlayTypes[0] == 71);

// One record: type, size, then the words.
std::vector<uint8_t> Rec(DWORD type, std::initializer_list<int64_t> words)
{
    std::vector<uint8_t> out;
    Put32(out, type);
    // The size counts the 8 bytes of type and size as well: a record of one word says 12.
    Put32(out, 8 + 4 * static_cast<int64_t>(words.size()));
    // The words are 64-bit so that one list can mix negative values with unsigned ones such as
    // 0x80000007 without a narrowing error.
    for (int64_t w : words) Put32(out, w);
    return out;
}

// For bodies that are not whole words. The stated size is rounded up to a multiple of four and
// zeros fill the gap: a body of 47 bytes gives a size of 56.
std::vector<uint8_t> RecBytes(DWORD type, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out;
    Put32(out, type);
    Put32(out, 8 + static_cast<int64_t>((body.size() + 3) / 4 * 4));
    out.insert(out.end(), body.begin(), body.end());
    while (out.size() % 4) out.push_back(0);
    return out;
}

class PlayBench : public ::testing::Test {
protected:
    void SetUp() override
    {
        dc = CreateCompatibleDC(nullptr);
        // World transforms can only be set on a DC in advanced mode.
        SetGraphicsMode(dc, GM_ADVANCED);
        // One slot more than the count handed to the player: index 4 is outside the table as a
        // record sees it, but still inside the vector.
        table.resize(1 + kHandles, nullptr);
    }
    void TearDown() override
    {
        // GDI does not delete a pen that is selected into a DC, so stock objects take the place of
        // the made ones before the table is emptied.
        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        for (size_t i = 1; i < table.size(); ++i)
            if (table[i]) DeleteObject(table[i]);
        DeleteDC(dc);
    }
    INT Play(const std::vector<uint8_t>& record)
    {
        return kmf::mfi::mfiPlayRecord(dc, reinterpret_cast<HANDLETABLE*>(table.data()),
                                       reinterpret_cast<const ENHMETARECORD*>(record.data()), kHandles);
    }
    // Points of the path after the records played inside a bracket.
    int PathCount(std::initializer_list<std::vector<uint8_t>> records)
    {
        // Inside the bracket drawing calls add to the path instead of painting, so the point count
        // shows what a record played. GetPath needs the bracket closed, and with a size of 0 it
        // only returns the count. Dropping the path afterwards lets the next count start from
        // nothing.
        BeginPath(dc);
        for (const auto& r : records) Play(r);
        EndPath(dc);
        const int n = GetPath(dc, nullptr, nullptr, 0);
        AbortPath(dc);
        return n;
    }

    static constexpr UINT kHandles = 4;
    HDC dc = nullptr;
    std::vector<HGDIOBJ> table;
};

TEST_F(PlayBench, EveryRowButTheLastHasAPlayer)
{
    for (int i = 0; i < kmf::mfi::kPlayRows; ++i) {
        // Ties the rows that hold the players to the list of types, which is all the static
        // assertions cover.
        EXPECT_EQ(kmf::mfi::mfiPlayTable[i].type, kPlayTypes[i]) << i;
        EXPECT_EQ(kmf::mfi::mfiPlayTable[i].player != nullptr, i < kmf::mfi::kPlayRows - 1) << i;
    }
}

TEST_F(PlayBench, WorldTransformsAreSetAndModified)
{
    // Carries a float's bit pattern in a record word. A plain conversion would store 2 as the
    // integer 2, not as the bits of 2.0f.
    const auto f = [](float v) {
        int32_t w;
        std::memcpy(&w, &v, 4);
        return int64_t(w);
    };
    EXPECT_EQ(Play(Rec(EMR_SETWORLDTRANSFORM, {f(2), f(0), f(0), f(3), f(10), f(20)})), 1);
    XFORM xf{};
    ASSERT_TRUE(GetWorldTransform(dc, &xf));
    EXPECT_FLOAT_EQ(xf.eM11, 2);
    EXPECT_FLOAT_EQ(xf.eM22, 3);
    EXPECT_FLOAT_EQ(xf.eDx, 10);
    // A left multiply applies the new transform before the current one: (x + 5) * 2 + 10 = 2x +
    // 20. The other order would give an offset of 15.
    Play(Rec(EMR_MODIFYWORLDTRANSFORM, {f(1), f(0), f(0), f(1), f(5), f(0), MWT_LEFTMULTIPLY}));
    ASSERT_TRUE(GetWorldTransform(dc, &xf));
    EXPECT_FLOAT_EQ(xf.eDx, 20) << "the offset of 5 scaled by 2 first";
    // The identity mode ignores the six values. It also sets eM11 back to 1, so that a 2 taken
    // from the short record below would show.
    Play(Rec(EMR_MODIFYWORLDTRANSFORM, {f(1), f(0), f(0), f(1), f(0), f(0), MWT_IDENTITY}));
    ASSERT_TRUE(GetWorldTransform(dc, &xf));
    EXPECT_FLOAT_EQ(xf.eM11, 1);
    // Too short for its transform: nothing changes.
    Play(Rec(EMR_SETWORLDTRANSFORM, {f(2), f(0)}));
    ASSERT_TRUE(GetWorldTransform(dc, &xf));
    EXPECT_FLOAT_EQ(xf.eM11, 1);
}

TEST_F(PlayBench, ObjectsAreMadeIntoTheTableAndChosenFromIt)
{
    // The high bit marks a stock object and the low bits give its number. White comes first
    // because a new DC already holds the black pen.
    Play(Rec(EMR_SELECTOBJECT, {static_cast<int64_t>(0x80000000u | WHITE_PEN)}));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(WHITE_PEN));
    Play(Rec(EMR_SELECTOBJECT, {static_cast<int64_t>(0x80000000u | BLACK_PEN)}));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));

    Play(Rec(EMR_CREATEPEN, {1, PS_DASH, 3, 0, 0xFF}));
    ASSERT_NE(table[1], nullptr);
    EXPECT_EQ(GetObjectType(table[1]), static_cast<DWORD>(OBJ_PEN));
    Play(Rec(EMR_SELECTOBJECT, {1}));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), table[1]);

    // An empty entry, the table's own entry and indexes past it choose nothing.
    for (int64_t index : {int64_t(2), int64_t(0), int64_t(kHandles), int64_t(0x7FFFFFFF)}) {
        // The made pen stays selected throughout, so any wrong choice of pen would show.
        Play(Rec(EMR_SELECTOBJECT, {index}));
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), table[1]) << index;
    }
    // Nothing is made into entry 0 or past the table.
    Play(Rec(EMR_CREATEBRUSHINDIRECT, {0, BS_SOLID, 0xFF, 0}));
    Play(Rec(EMR_CREATEBRUSHINDIRECT, {static_cast<int64_t>(kHandles), BS_SOLID, 0xFF, 0}));
    EXPECT_EQ(table[0], nullptr);
    Play(Rec(EMR_CREATEBRUSHINDIRECT, {2, BS_SOLID, 0xFF, 0}));
    EXPECT_EQ(GetObjectType(table[2]), static_cast<DWORD>(OBJ_BRUSH));

    // Deleting a stock index or an empty entry does nothing; a made object goes.
    Play(Rec(EMR_DELETEOBJECT, {static_cast<int64_t>(0x80000000u | BLACK_PEN)}));
    Play(Rec(EMR_DELETEOBJECT, {3}));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), static_cast<DWORD>(OBJ_PEN));
    // The pen of entry 1 is still selected here and has to leave the DC before it can be deleted.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Play(Rec(EMR_DELETEOBJECT, {1}));
    EXPECT_EQ(table[1], nullptr);
}

TEST_F(PlayBench, ExtendedPensAndFontsAreMade)
{
    // The table index, four words for an absent brush bitmap, then the pen: style, width, brush
    // style, colour, hatch, and a count of 2 with its entries 30 and 10.
    std::vector<uint8_t> pen;
    for (int64_t v : {int64_t(1), int64_t(0), int64_t(0), int64_t(0), int64_t(0), int64_t(PS_GEOMETRIC | PS_USERSTYLE),
                      int64_t(4), int64_t(BS_SOLID), int64_t(0xFF), int64_t(0), int64_t(2), int64_t(30), int64_t(10)})
        Put32(pen, v);
    Play(RecBytes(EMR_EXTCREATEPEN, pen));
    ASSERT_NE(table[1], nullptr);
    EXPECT_EQ(GetObjectType(table[1]), static_cast<DWORD>(OBJ_EXTPEN));

    // Style entries the record does not hold: nothing made.
    std::vector<uint8_t> cut(pen.begin(), pen.end() - 8);
    // The count still says 2 although both entries are gone. The new index keeps the result apart
    // from the pen in entry 1.
    cut[0] = 2;
    Play(RecBytes(EMR_EXTCREATEPEN, cut));
    EXPECT_EQ(table[2], nullptr);

    std::vector<uint8_t> font;
    Put32(font, 3);
    for (int64_t v : {int64_t(-20), int64_t(0), int64_t(0), int64_t(0), int64_t(700)}) Put32(font, v);
    for (int i = 0; i < 8; ++i) font.push_back(0);
    const char16_t face[] = u"DejaVu Sans";
    for (int i = 0; i < 32; ++i) Put16(font, i < 11 ? face[i] : 0);
    Play(RecBytes(EMR_EXTCREATEFONTINDIRECTW, font));
    ASSERT_NE(table[3], nullptr);
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(table[3], sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
}

TEST_F(PlayBench, PointRecordsPlayOnlyWhatTheyHold)
{
    // Bounds, 2 lines, 5 points in all, the counts 2 and 3, then the points as 16-bit pairs.
    std::vector<uint8_t> small;
    for (int i = 0; i < 4; ++i) Put32(small, 0);
    Put32(small, 2);
    Put32(small, 5);
    Put32(small, 2);
    Put32(small, 3);
    for (int i = 0; i < 5; ++i) {
        Put16(small, 10 * i);
        Put16(small, -10 * i);
    }
    const auto polyPoly16 = RecBytes(EMR_POLYPOLYLINE16, small);
    EXPECT_EQ(PathCount({polyPoly16}), 5);

    // More lines than the record holds counts for, and point counts past the record.
    std::vector<uint8_t> wrong = small;
    // Byte 16 is the low byte of the number of lines. Nine counts need 36 bytes, but only 28
    // follow the two totals.
    wrong[16] = 9;
    EXPECT_EQ(PathCount({RecBytes(EMR_POLYPOLYLINE16, wrong)}), 0);
    EXPECT_EQ(PathCount({Rec(EMR_POLYLINE, {0, 0, 0, 0, 1000, 1, 2})}), 0);
    EXPECT_EQ(PathCount({Rec(EMR_POLYLINE, {0, 0, 0, 0, 0x7FFFFFFF, 1, 2})}), 0);
    // At 4 bytes a point this count comes to 0x100000004 bytes, which cut to 32 bits is 4, just
    // what the record holds. The check must not wrap.
    EXPECT_EQ(PathCount({Rec(EMR_POLYLINE16, {0, 0, 0, 0, 0x40000001, 1})}), 0);
    EXPECT_EQ(PathCount({Rec(EMR_POLYGON, {0, 0, 0, 0, 3, 0, 0, 10, 0, 10, 10})}), 3);

    // A POLYDRAW of a move, two lines and a closing line: four points.
    std::vector<uint8_t> draw;
    for (int i = 0; i < 4; ++i) Put32(draw, 0);
    Put32(draw, 3);
    for (int v : {0, 0, 10, 0, 10, 10}) Put32(draw, v);
    for (BYTE t : {BYTE(PT_MOVETO), BYTE(PT_LINETO), BYTE(PT_LINETO | PT_CLOSEFIGURE)}) draw.push_back(t);
    // The close flag shares the type byte of the last line and adds no point of its own.
    EXPECT_EQ(PathCount({RecBytes(EMR_POLYDRAW, draw)}), 3);
    // Without the three type bytes the body is 44 bytes, already whole words, so no padding stands
    // in for them.
    std::vector<uint8_t> noTypes(draw.begin(), draw.end() - 3);
    EXPECT_EQ(PathCount({RecBytes(EMR_POLYDRAW, noTypes)}), 0);
}

TEST_F(PlayBench, WideTextIsPlayedAndTypesWithoutARowAreLeft)
{
    std::vector<uint8_t> text;
    for (int i = 0; i < 4; ++i) Put32(text, 0);
    Put32(text, GM_COMPATIBLE);
    PutFloat(text, 1);
    PutFloat(text, 1);
    // Reference point, 2 characters at offset 76, no options, an empty rectangle, and the spacing
    // at offset 80. Offsets count from the record's start: 8 bytes of head and 17 words make 76.
    for (int64_t v : {int64_t(10), int64_t(40), int64_t(2), int64_t(76), int64_t(0), int64_t(0), int64_t(0), int64_t(0),
                      int64_t(0), int64_t(80)})
        Put32(text, v);
    Put16(text, 'H');
    Put16(text, 'I');
    Put32(text, 50);
    Put32(text, 50);
    // In opaque mode the character boxes would join the path; now the points come from the letters
    // alone.
    Play(Rec(EMR_SETBKMODE, {TRANSPARENT}));
    EXPECT_GT(PathCount({RecBytes(EMR_EXTTEXTOUTW, text)}), 0);
    // A count past the record plays nothing.
    std::vector<uint8_t> long_ = text;
    // Byte 36 of the body is the low byte of the character count. 200 characters need 400 bytes
    // from offset 76 of an 88-byte record.
    long_[36] = 200;
    EXPECT_EQ(PathCount({RecBytes(EMR_EXTTEXTOUTW, long_)}), 0);

    // A type without a row still returns 1, the same as a played record.
    EXPECT_EQ(Play(Rec(EMR_BITBLT, {0, 0, 0, 0})), 1);
    EXPECT_EQ(Play(Rec(200, {})), 1);
    EXPECT_EQ(Play(Rec(EMR_SETTEXTCOLOR, {0x123456})), 1);
    EXPECT_EQ(GetTextColor(dc), 0x123456u);
    Play(Rec(EMR_SETTEXTALIGN, {TA_UPDATECP | TA_RIGHT}));
    EXPECT_EQ(GetTextAlign(dc), static_cast<UINT>(TA_UPDATECP | TA_RIGHT));
}

} // namespace
} // namespace mfi_test
