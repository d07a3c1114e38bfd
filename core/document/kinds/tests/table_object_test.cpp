// The table object: its record carries the table data block between the
// frame and the references and round trips byte for byte, the block's style
// ids are counted while the table holds them, the stroke bounds follow the
// outer borders, drawing merges equal neighbours, and blocks whose sizes,
// counts or offsets do not fit the record are refused.
#include <algorithm>

#include "kinds_test_util.h"
#include "kmf/document/table_data.h"
#include "kmf/guids.h"
#include "kmf/interfaces/text_engine.h"
#include "recording_draw_context.h"

namespace kinds_test {
namespace {

struct Table {
    DWORD rows, cols;
    std::vector<DWORD> words; // the block
    tagMORTABLEDATA* block() { return reinterpret_cast<tagMORTABLEDATA*>(words.data()); }
    tagMORTABLECELL& cell(DWORD r, DWORD c) { return *tableCell(block(), r, c); }
    tagMORTABLELINE& line(DWORD i) { return *tableLine(block(), i); }
};

Table NewTableObject(DWORD rows, DWORD cols)
{
    Table t{rows, cols, std::vector<DWORD>(tableSizeOfTableData(rows, cols) / 4)};
    tableAlloc_Init(t.block(), rows, cols);
    for (DWORD i = 0; i < rows + cols; ++i) t.line(i) = {i < rows ? TABLELINE_ROW : TABLELINE_COLUMN, -1, 1.0f};
    for (DWORD r = 0; r < rows; ++r)
        for (DWORD c = 0; c < cols; ++c) t.cell(r, c) = {TABLECELL_VALIGN_MIDDLE, -1, -1, -1, -1};
    return t;
}

Bytes TableRecord(Table& t, std::vector<std::pair<LONG, DWORD>> refs = {})
{
    const DWORD size = static_cast<DWORD>(t.words.size() * 4);
    Bytes r = ObjectRecord(OBJREC_TABLE | TRANSPORT_BODY_IDS, 68, size, refs);
    POINT frame[4];
    Box(frame, 0, 0, 3000, 2000);
    PutFrame(r, 3000, 2000, frame);
    std::memcpy(r.data() + 68, t.words.data(), size);
    return r;
}

int Count(const kmf_fake_draw::RecordingDrawContext& dc, const std::string& name)
{
    const std::vector<std::string> names = dc.Names();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

class Tables : public KindsTest {};

TEST_F(Tables, RecordsRoundTripAndCountTheBlocksStyles)
{
    Table t = NewTableObject(2, 3);
    t.cell(0, 0).nFill = fill;
    t.cell(1, 2).nFill = fill;
    t.cell(0, 1).nRight = pen;
    t.line(0).nPen = pen;
    const LONG fills = Uses(fill), pens = Uses(pen);
    IMorObject* table = New(CLSID_CTableObject);
    const Bytes record = TableRecord(t, {{-1, 1}, {pen, 2}, {-1, 4}, {-1, 3}});
    ASSERT_EQ(table->SetData(record.head()), S_OK);
    EXPECT_TRUE(DataOf(table) == record);
    EXPECT_EQ(DataOf(table).head()->dwKind, 0x8000003Bu);
    EXPECT_EQ(Uses(fill), fills + 2);
    EXPECT_EQ(Uses(pen), pens + 3); // two in the block, one the table's own
    IMorObject* copy = New(CLSID_CTableObject);
    ASSERT_EQ(copy->SetData(DataOf(table).head()), S_OK);
    EXPECT_TRUE(DataOf(copy) == record);
    EXPECT_EQ(Uses(fill), fills + 4);
    // A block of another size replaces the old one and its uses.
    Table small = NewTableObject(1, 1);
    ASSERT_EQ(copy->SetData(TableRecord(small).head()), S_OK);
    EXPECT_EQ(Uses(fill), fills + 2);
    EXPECT_EQ(DataOf(copy, 0, TRUE).size, 68u + 68);
    made.erase(std::find(made.begin(), made.end(), table));
    table->Release();
    EXPECT_EQ(Uses(fill), fills);
    EXPECT_EQ(Uses(pen), pens + 1); // the copy keeps its own pen: the small record listed no references
}

TEST_F(Tables, BoundsFollowTheFrameAndTheOuterBorders)
{
    IMorObject* table = New(CLSID_CTableObject);
    RECT r{1, 2, 3, 4};
    EXPECT_EQ(table->GetBounds(&r, BOUNDS_POINTS), S_FALSE);
    // Without a block: no bounds for any mode.
    Table one = NewTableObject(1, 1);
    Bytes empty = TableRecord(one);
    empty.at<DWORD>(68 + 8) = 0; // no rows
    ASSERT_EQ(table->SetData(empty.head()), S_OK);
    for (const DWORD mode : {BOUNDS_POINTS, BOUNDS_PEN, BOUNDS_EXACT}) EXPECT_EQ(table->GetBounds(&r, mode), S_FALSE);

    Table t = NewTableObject(2, 2);
    ASSERT_EQ(table->SetData(TableRecord(t).head()), S_OK);
    ASSERT_EQ(table->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 3000 && r.bottom == 2000);
    ASSERT_EQ(table->GetBounds(&r, BOUNDS_PEN), S_OK);
    EXPECT_TRUE(r.left == -1000 && r.top == -1000 && r.right == 4000 && r.bottom == 3000);
    // A left outer border 40 wide reaches 20 past the frame.
    const LONG wide = style_test::Create(doc.styles, CLSID_CPenStyle, style_test::SolidPen(40, RGB(0, 0, 0)));
    t.line(0).nPen = wide;
    t.line(1).nPen = wide;
    ASSERT_EQ(table->SetData(TableRecord(t).head()), S_OK);
    ASSERT_EQ(table->GetBounds(&r, BOUNDS_EXACT), S_OK);
    EXPECT_EQ(r.left, -1020);
    EXPECT_EQ(r.right, 4000);
    // The table's own pen widens every side.
    t.line(0).nPen = t.line(1).nPen = -1;
    ASSERT_EQ(table->SetData(TableRecord(t, {{wide, 2}}).head()), S_OK);
    ASSERT_EQ(table->GetBounds(&r, BOUNDS_PEN), S_OK);
    EXPECT_TRUE(r.left == -1020 && r.top == -1020 && r.right == 4020 && r.bottom == 3020);

    const POINT in{1500, 1000}, out{3500, 1000};
    int where = 0;
    EXPECT_EQ(table->HitTest(&in, 0, 0, &where), S_OK);
    EXPECT_EQ(where, HIT_INSIDE_FRAME);
    EXPECT_EQ(table->HitTest(&out, 0, 0, nullptr), S_FALSE);
    const POINT q[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(table->ApplyPerspective(&q[0], &q[1], &q[2], &q[3], &q[0], &q[1], &q[2], &q[3]), S_FALSE);
}

TEST_F(Tables, DrawingMergesEqualNeighbours)
{
    IMorObject* table = New(CLSID_CTableObject);
    Table t = NewTableObject(2, 3);
    // Row 0: three cells of one solid fill: one quadrilateral.
    for (DWORD c = 0; c < 3; ++c) t.cell(0, c).nFill = fill;
    // Row 1: one bottom border along the whole row: one line.
    for (DWORD c = 0; c < 3; ++c) t.cell(1, c).nBottom = pen;
    // The left outer border of both rows: one line.
    t.line(0).nPen = t.line(1).nPen = pen;
    ASSERT_EQ(table->SetData(TableRecord(t).head()), S_OK);
    kmf_fake_draw::RecordingDrawContext dc;
    dc.styles = doc.styles;
    ASSERT_EQ(table->Draw(&dc), S_OK);
    EXPECT_EQ(Count(dc, "FillAndStrokeOutlines"), 1); // the background
    EXPECT_EQ(Count(dc, "FillOutlines"), 1);
    EXPECT_EQ(Count(dc, "StrokeOutlines"), 2);
    EXPECT_EQ(dc.Names().back(), "SetStyle");

    // Without a block: the background only.
    IMorObject* bare = New(CLSID_CTableObject);
    kmf_fake_draw::RecordingDrawContext plain;
    ASSERT_EQ(bare->Draw(&plain), S_OK);
    const std::vector<std::string> background = {"SetStyle",    "SetStyle", "BeginPath",
                                                 "AddMegaline", "EndPath",  "FillAndStrokeOutlines",
                                                 "AbortPath",   "SetStyle", "SetStyle"};
    EXPECT_EQ(plain.Names(), background);
}

// Each cell's text is laid into the cell less half of every border around
// it and the margins of the narrowest column and lowest row; blank texts and
// ids that name no text data style draw nothing.
TEST_F(Tables, CellTextsDrawInsideTheirBorders)
{
    const LONG words = TextDataStyle(doc.styles, u"ab"), blank = TextDataStyle(doc.styles, u" \t\r\u00A0");
    const LONG wide = style_test::Create(doc.styles, CLSID_CPenStyle, style_test::SolidPen(40, RGB(0, 0, 0)));
    Table t = NewTableObject(2, 2);
    t.cell(0, 0).nText = words;
    t.cell(0, 1).nText = blank;
    t.cell(1, 0).nText = pen; // not a text style
    t.cell(1, 0).nRight = wide;
    t.cell(0, 1).nBottom = wide;
    t.cell(1, 1).nText = words;
    t.cell(1, 1).dwFlags = 0x123; // bottom alignment among other bits
    const LONG uses = Uses(words);
    IMorObject* table = New(CLSID_CTableObject);
    const Bytes record = TableRecord(t, {{-1, 1}, {-1, 2}, {-1, 4}, {-1, 3}});
    ASSERT_EQ(table->SetData(record.head()), S_OK);
    EXPECT_EQ(Uses(words), uses + 2);
    EXPECT_TRUE(DataOf(table) == record);
    kmf_fake_draw::RecordingDrawContext dc;
    dc.styles = doc.styles;
    ASSERT_EQ(table->Draw(&dc), S_OK);
    // Frame 3000 x 2000 in 2 x 2 cells: margins 75 across and 50 down.
    const struct {
        DWORD flags;
        POINT p0, p1, p3;
    } expected[] = {
        {0x80000010u, {75, 50}, {1429, 50}, {75, 950}},
        // 20 in from the 40-wide borders on the left and above, then the
        // margins of what is left.
        {0x80000020u, {1594, 1069}, {2930, 1069}, {1594, 1951}},
    };
    ASSERT_EQ(dc.texts.size(), std::size(expected));
    for (size_t i = 0; i < dc.texts.size(); ++i) {
        SCOPED_TRACE(i);
        const tagTEXTPLACEMENT& p = dc.texts[i].placement;
        EXPECT_EQ(dc.texts[i].textStyle, words);
        EXPECT_EQ(p.dwFlags, expected[i].flags);
        EXPECT_EQ(p.lpPath, nullptr);
        EXPECT_TRUE(p.ptOrigin.x == expected[i].p0.x && p.ptOrigin.y == expected[i].p0.y)
            << p.ptOrigin.x << "," << p.ptOrigin.y;
        EXPECT_TRUE(p.ptBaseEnd.x == expected[i].p1.x && p.ptBaseEnd.y == expected[i].p1.y)
            << p.ptBaseEnd.x << "," << p.ptBaseEnd.y;
        EXPECT_TRUE(p.ptHeightEnd.x == expected[i].p3.x && p.ptHeightEnd.y == expected[i].p3.y)
            << p.ptHeightEnd.x << "," << p.ptHeightEnd.y;
        EXPECT_TRUE(p.nWidth == 0 && p.nHeight == 0);
    }
    // A row's texts come after its borders: the last text follows the last
    // stroke.
    const std::vector<std::string> names = dc.Names();
    const auto lastText = std::find(names.rbegin(), names.rend(), "DrawTextObject");
    const auto lastStroke = std::find(names.rbegin(), names.rend(), "StrokeOutlines");
    EXPECT_LT(lastText - names.rbegin(), lastStroke - names.rbegin());
    made.erase(std::find(made.begin(), made.end(), table));
    table->Release();
    EXPECT_EQ(Uses(words), uses);
}

// A cell so narrow that its borders and margins leave no room draws no text.
TEST_F(Tables, CellTextWithoutRoomIsNotDrawn)
{
    const LONG words = TextDataStyle(doc.styles, u"ab");
    Table t = NewTableObject(1, 1);
    t.cell(0, 0).nText = words;
    Bytes record = TableRecord(t);
    POINT line[4] = {{0, 0}, {0, 0}, {0, 2000}, {0, 2000}}; // no width
    PutFrame(record, 0, 2000, line);
    IMorObject* table = New(CLSID_CTableObject);
    ASSERT_EQ(table->SetData(record.head()), S_OK);
    kmf_fake_draw::RecordingDrawContext dc;
    dc.styles = doc.styles;
    ASSERT_EQ(table->Draw(&dc), S_OK);
    EXPECT_TRUE(dc.texts.empty());
}

TEST_F(Tables, BlocksThatDoNotFitAreRefused)
{
    IMorObject* table = NewPlaced(CLSID_CTableObject);
    Table t = NewTableObject(2, 2);
    t.cell(0, 0).nFill = fill;
    ASSERT_EQ(table->SetData(TableRecord(t).head()), S_OK);
    const LONG fills = Uses(fill);
    const DWORD blockSize = static_cast<DWORD>(t.words.size() * 4);
    const struct {
        const char* what;
        DWORD offset;
        DWORD value;
    } rows[] = {
        {"block size word too small", 68, blockSize - 4},
        {"block larger than the record", 68, blockSize + 400},
        {"rows past the block", 68 + 8, 3},
        {"huge column count", 68 + 12, 0x40000000u},
        {"cells elsewhere", 68 + 16, 0},
        {"line records elsewhere", 68 + 20, 28},
    };
    for (const auto& row : rows) {
        Bytes record = TableRecord(t);
        record.at<DWORD>(row.offset) = row.value;
        SCOPED_TRACE(row.what);
        ExpectRefused(table, record);
    }
    Bytes cut = TableRecord(t);
    cut.head()->cbSize = 68 + 20;
    ExpectRefused(table, cut);
    EXPECT_EQ(Uses(fill), fills);
    ExpectShortBufferRefused(table, OBJREC_TABLE);
}

} // namespace
} // namespace kinds_test
