// Pens, brushes and the miter limit as the document's pen and fill styles:
// stock objects, dash codes, extended pens' caps, joins and user styles,
// styles sent only when an object first uses them, and indexes that name
// nothing.
#include "import_fixture.h"
#include "import_state.h"

#include "kmf/records/objects.h"
#include "kmf/records/styles.h"

namespace mfi_test {
namespace {

// Builds small metafiles in memory, imports them into a recording receiver and checks which pen
// and fill records arrive, in what order, and which style ids the rectangles name. A test selects
// objects and draws rectangles; ImportStyles runs the picture, StylesOfRects reads the ids back
// and ExpectPen compares the one pen sent. The pen tests select the stock null brush first, so
// that no fill takes an id or a place among the records. Ids of sent styles count up from 100
// here, and -1 stands for no style.
constexpr int64_t Stock(DWORD index)
{
    // The high bit marks a stock object rather than an entry of the handle table. The sum is made
    // unsigned before it is widened, so index 5 gives 2147483653 and not a negative number.
    return static_cast<int64_t>(0x80000000u | index);
}

void AddRect(EmfWriter& w)
{
    w.add(EMR_RECTANGLE, {10, 10, 50, 50});
}

// The body follows EMREXTCREATEPEN after the record header: the pen's index, then the EXTLOGPEN
// fields and its style entries. The entry count is taken from the list itself, so count and
// entries cannot disagree.
void AddExtPen(EmfWriter& w, DWORD index, DWORD style, DWORD width, DWORD brushStyle, COLORREF colour,
               std::initializer_list<DWORD> entries = {})
{
    std::vector<uint8_t> body;
    Put32(body, index);
    // Offsets and sizes of a pattern bitmap; zero because no pen here has one.
    for (int i = 0; i < 4; ++i) Put32(body, 0);
    for (int64_t v :
         {int64_t(style), int64_t(width), int64_t(brushStyle), int64_t(colour), int64_t(0), int64_t(entries.size())})
        Put32(body, v);
    for (DWORD e : entries) Put32(body, e);
    w.addBytes(EMR_EXTCREATEPEN, body);
}

// A failed import is reported but does not stop the test: the receiver comes back with whatever
// was recorded, so callers check sizes before they index.
RecordingReceiver ImportStyles(EmfWriter& w)
{
    RecordingReceiver r;
    EXPECT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    return r;
}

// The (fill, pen) ids of each rectangle sent.
std::vector<std::pair<LONG, LONG>> StylesOfRects(const RecordingReceiver& r)
{
    std::vector<std::pair<LONG, LONG>> out;
    for (const Sent& s : r.OfKind(OBJREC_RECTANGLE)) {
        const auto refs = s.refs();
        // A rectangle names four styles; the fill is the first and the pen the third. A record
        // with another number of references yields -2, which matches no expected pair and so fails
        // the comparison.
        out.emplace_back(refs.size() == 4 ? refs[0].first : -2, refs.size() == 4 ? refs[2].first : -2);
    }
    return out;
}

// The tables below fill this by position, so the order of the fields is part of every expected
// value: {2, 0, 10, 50, ...} is join 2, cap 0, miter 10, width 50. The width is in document units,
// ten to a logical unit in these pictures.
struct PenWords {
    LONG join, cap, miter, width;
    COLORREF colour;
    DWORD pattern1, pattern2;
};

PenWords WordsOf(const Sent& pen)
{
    // Byte offsets within the 88-byte pen record; the second pattern word at 84 is its last. The
    // float at 76 is left to ExpectPen, as it is the same for all pens tested.
    return PenWords{pen.i32(40), pen.i32(44), pen.i32(48), pen.i32(52), pen.u32(60), pen.u32(80), pen.u32(84)};
}

// Expects exactly one pen in the whole import, so it also fails when a pen is sent twice. It must
// stay void for ASSERT_EQ, which on failure leaves this helper but not the calling test.
void ExpectPen(const RecordingReceiver& r, const PenWords& want, const char* name)
{
    const std::vector<Sent> pens = r.OfKind(STYLEREC_PEN);
    ASSERT_EQ(pens.size(), 1u) << name;
    EXPECT_EQ(pens[0].size(), 88u) << name;
    const PenWords got = WordsOf(pens[0]);
    EXPECT_EQ(got.join, want.join) << name;
    EXPECT_EQ(got.cap, want.cap) << name;
    EXPECT_EQ(got.miter, want.miter) << name;
    EXPECT_EQ(got.width, want.width) << name;
    EXPECT_EQ(got.colour, want.colour) << name;
    EXPECT_EQ(got.pattern1, want.pattern1) << std::hex << name;
    EXPECT_EQ(got.pattern2, want.pattern2) << std::hex << name;
    EXPECT_FLOAT_EQ(pens[0].f32(76), 1.0f) << name;
}

TEST(MetafileStyles, StockNullObjectsAndHatchedBrushesGiveNoStyles)
{
    EmfWriter w = Picture();
    w.add(EMR_SELECTOBJECT, {Stock(NULL_PEN)});
    w.add(EMR_SELECTOBJECT, {Stock(NULL_BRUSH)});
    AddRect(w);
    // The fields are table index, style, colour and hatch. Selecting this brush replaces the null
    // brush, so the second rectangle shows what a hatched brush alone gives: no fill.
    w.add(EMR_CREATEBRUSHINDIRECT, {1, BS_HATCHED, 0x0000FF, HS_CROSS});
    w.add(EMR_SELECTOBJECT, {1});
    AddRect(w);
    const RecordingReceiver r = ImportStyles(w);
    // Comparing the whole list of kinds proves that no style record slipped in between, which the
    // ids of the rectangles alone would not show.
    EXPECT_EQ(r.Kinds(), (std::vector<DWORD>{OBJREC_GROUP, OBJREC_RECTANGLE, OBJREC_RECTANGLE, OBJREC_GROUP_END}));
    EXPECT_EQ(StylesOfRects(r), (std::vector<std::pair<LONG, LONG>>{{-1, -1}, {-1, -1}}));
}

TEST(MetafileStyles, TheStockBlackPenIsAHairlineSentOnceAtItsFirstUse)
{
    EmfWriter w = Picture();
    w.add(EMR_SELECTOBJECT, {Stock(NULL_BRUSH)});
    w.add(EMR_SELECTOBJECT, {Stock(BLACK_PEN)});
    AddRect(w);
    AddRect(w);
    const RecordingReceiver r = ImportStyles(w);
    // The pen comes after the group opens and just before the first rectangle; the second
    // rectangle follows without another pen and reuses id 100.
    EXPECT_EQ(r.Kinds(),
              (std::vector<DWORD>{OBJREC_GROUP, STYLEREC_PEN, OBJREC_RECTANGLE, OBJREC_RECTANGLE, OBJREC_GROUP_END}));
    // Width 0 is the hairline, and two pattern words with all bits set mean an unbroken line.
    ExpectPen(r, {2, 0, 10, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, "black pen");
    EXPECT_EQ(StylesOfRects(r), (std::vector<std::pair<LONG, LONG>>{{-1, 100}, {-1, 100}}));
}

TEST(MetafileStyles, PlainPensByStyleAndWidth)
{
    struct Case {
        const char* name;
        DWORD style;
        LONG width;
        COLORREF colour;
        // False for a pen that must send no record; its expected words are then left empty and not
        // compared.
        bool drawn;
        PenWords pen;
    };
    // Widths are scaled by ten: 5 gives 50 and 2 gives 20. A dashed pen carries the same code in
    // both pattern words, and an inside-frame pen comes out as a solid one.
    const Case cases[] = {
        {"dashed hairline", PS_DASH, 0, 0x0000FF, true, {2, 0, 10, 0, 0x0000FF, 0x80000007u, 0x80000007u}},
        {"dotted", PS_DOT, 0, 0, true, {2, 0, 10, 0, 0, 0x80000003u, 0x80000003u}},
        {"dash-dot", PS_DASHDOT, 0, 0, true, {2, 0, 10, 0, 0, 0x8000030Fu, 0x8000030Fu}},
        {"dash-dot-dot", PS_DASHDOTDOT, 0, 0, true, {2, 0, 10, 0, 0, 0x8000318Fu, 0x8000318Fu}},
        {"solid width 5", PS_SOLID, 5, 0x123456, true, {2, 0, 10, 50, 0x123456, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"inside frame", PS_INSIDEFRAME, 2, 0, true, {2, 0, 10, 20, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"null style", PS_NULL, 1, 0, false, {}},
    };
    for (const Case& c : cases) {
        EmfWriter w = Picture();
        w.add(EMR_SELECTOBJECT, {Stock(NULL_BRUSH)});
        // A plain pen's width is a point of which the y part is unused, hence the 0 between width
        // and colour.
        w.add(EMR_CREATEPEN, {1, c.style, c.width, 0, c.colour});
        w.add(EMR_SELECTOBJECT, {1});
        AddRect(w);
        const RecordingReceiver r = ImportStyles(w);
        if (c.drawn) {
            ExpectPen(r, c.pen, c.name);
        } else {
            EXPECT_TRUE(r.OfKind(STYLEREC_PEN).empty()) << c.name;
            // Having no pen record is not enough: the rectangle must also name -1 and not an id
            // that was never sent.
            EXPECT_EQ(StylesOfRects(r), (std::vector<std::pair<LONG, LONG>>{{-1, -1}})) << c.name;
        }
    }
}

TEST(MetafileStyles, ExtendedPensCapsJoinsAndWidths)
{
    struct Case {
        const char* name;
        DWORD style;
        DWORD width;
        DWORD brushStyle;
        bool drawn;
        PenWords pen;
    };
    // Round sits at different places in the two codes: joins are miter 0, round 1, bevel 2, while
    // caps are flat 0, square 1, round 2. PS_GEOMETRIC without cap or join bits means round for
    // both, as in the hatched case. A cosmetic pen of width 1 is still a hairline, where a
    // geometric one gives 10.
    const Case cases[] = {
        {"geometric, square cap, miter join",
         PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_JOIN_MITER,
         3,
         BS_SOLID,
         true,
         {0, 1, 10, 30, 0x00FF00, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"geometric, round cap and join",
         PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
         2,
         BS_SOLID,
         true,
         {1, 2, 10, 20, 0x00FF00, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"geometric, flat cap, bevel join",
         PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_BEVEL,
         1,
         BS_SOLID,
         true,
         {2, 0, 10, 10, 0x00FF00, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"cosmetic", PS_COSMETIC | PS_DASH, 1, BS_SOLID, true, {2, 0, 10, 0, 0x00FF00, 0x80000007u, 0x80000007u}},
        {"geometric, hatched brush", PS_GEOMETRIC, 1, BS_HATCHED, true, {1, 2, 10, 10, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"null style", PS_GEOMETRIC | PS_NULL, 1, BS_SOLID, false, {}},
        {"alternate style", PS_COSMETIC | PS_ALTERNATE, 1, BS_SOLID, false, {}},
    };
    for (const Case& c : cases) {
        EmfWriter w = Picture();
        w.add(EMR_SELECTOBJECT, {Stock(NULL_BRUSH)});
        // All cases pass the same green, so the 0 expected for the hatched brush shows that such a
        // pen does not take over the colour.
        AddExtPen(w, 1, c.style, c.width, c.brushStyle, 0x00FF00);
        w.add(EMR_SELECTOBJECT, {1});
        AddRect(w);
        const RecordingReceiver r = ImportStyles(w);
        if (c.drawn) {
            ExpectPen(r, c.pen, c.name);
        } else {
            EXPECT_TRUE(r.OfKind(STYLEREC_PEN).empty()) << c.name;
        }
    }
}

// Runs alternate on and off from the lowest bit, each entry divided by the pen's width. The first
// word holds 31 bits, the low 26 bits of the second the rest, and its top six bits the length.
// Entries 30 and 10 at width 10 give three bits on and one off: 0x7 with length 4.
TEST(MetafileStyles, AUserStyleBecomesABitPatternInUnitsOfThePensWidth)
{
    constexpr DWORD kSolid = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        DWORD width;
        std::initializer_list<DWORD> entries;
        LONG mapped;
        DWORD pattern1, pattern2;
    };
    // In the last case ten bits are on, ten off, and the run of 100 is cut to 30 to make 50.
    // Eleven of those 30 fill bits 20 to 30 of the first word, giving 0x7FF003FF, and the other 19
    // are the 0x7FFFF of the second.
    const Case cases[] = {
        {"30 on, 10 off, width 10", 10, {30, 10}, 100, 0x7u, 4u << 26},
        {"width 0 counts as 254", 0, {508, 254}, 0, 0x3u, 3u << 26},
        {"every run at least one bit", 10, {1, 1, 1}, 100, 0x5u, 3u << 26},
        {"a first dash longer than the pattern is solid", 10, {1000, 10}, 100, kSolid, kSolid},
        {"a cut in the third run keeps 50 bits", 1, {10, 10, 100}, 10, 0x7FF003FFu, (50u << 26) | 0x7FFFFu},
    };
    for (const Case& c : cases) {
        EmfWriter w = Picture();
        w.add(EMR_SELECTOBJECT, {Stock(NULL_BRUSH)});
        AddExtPen(w, 1, PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, c.width, BS_SOLID, 0, c.entries);
        w.add(EMR_SELECTOBJECT, {1});
        AddRect(w);
        const RecordingReceiver r = ImportStyles(w);
        // Join 1 is round: the style sets a flat cap but no join bits.
        ExpectPen(r, {1, 0, 10, c.mapped, 0, c.pattern1, c.pattern2}, c.name);
    }
}

// The limit sent is half the record's value but at least one, so 20 gives 10 while 1 and 0 both
// give 1. Without such a record the pen carries 10.
TEST(MetafileStyles, TheMiterLimitIsHalvedAndAPenAlreadySentIsSentAnew)
{
    struct Case {
        const char* name;
        int64_t value;
        LONG miter;
    };
    for (const Case& c :
         {Case{"one stays one", 1, 1}, Case{"twenty gives ten", 20, 10}, Case{"zero gives one", 0, 1}}) {
        EmfWriter w = Picture();
        w.add(EMR_SELECTOBJECT, {Stock(NULL_BRUSH)});
        w.add(EMR_SELECTOBJECT, {Stock(BLACK_PEN)});
        AddRect(w);
        // The selected pen has already gone out as id 100, and a sent record cannot change, so the
        // new limit needs a second pen.
        w.add(EMR_SETMITERLIMIT, {c.value});
        AddRect(w);
        AddRect(w);
        const RecordingReceiver r = ImportStyles(w);
        const std::vector<Sent> pens = r.OfKind(STYLEREC_PEN);
        ASSERT_EQ(pens.size(), 2u) << c.name;
        EXPECT_EQ(pens[0].i32(48), 10) << c.name;
        EXPECT_EQ(pens[1].i32(48), c.miter) << c.name;
        // The third rectangle reuses 101: the pen is sent anew once for the change, not for each
        // later drawing.
        EXPECT_EQ(StylesOfRects(r), (std::vector<std::pair<LONG, LONG>>{{-1, 100}, {-1, 101}, {-1, 101}})) << c.name;
    }

    // A pending pen waits with the new value; no pen stays no pen.
    EmfWriter w = Picture();
    w.add(EMR_SELECTOBJECT, {Stock(NULL_BRUSH)});
    w.add(EMR_SELECTOBJECT, {Stock(NULL_PEN)});
    // With the null pen selected, a limit must not bring a pen into being; the next rectangle
    // still names -1.
    w.add(EMR_SETMITERLIMIT, {8});
    AddRect(w);
    w.add(EMR_SELECTOBJECT, {Stock(BLACK_PEN)});
    w.add(EMR_SETMITERLIMIT, {6});
    AddRect(w);
    const RecordingReceiver r = ImportStyles(w);
    ASSERT_EQ(r.OfKind(STYLEREC_PEN).size(), 1u);
    // The pen was selected but not yet sent when the limit 6 arrived, so a single record goes out,
    // with 6 / 2 = 3.
    EXPECT_EQ(r.OfKind(STYLEREC_PEN)[0].i32(48), 3);
    EXPECT_EQ(StylesOfRects(r), (std::vector<std::pair<LONG, LONG>>{{-1, -1}, {-1, 100}}));
}

TEST(MetafileStyles, StylesAreSentOnlyForSelectionsThatAreDrawnWith)
{
    EmfWriter w = Picture();
    w.add(EMR_CREATEPEN, {1, PS_SOLID, 1, 0, 0xFF});
    w.add(EMR_SELECTOBJECT, {1});
    w.add(EMR_CREATEBRUSHINDIRECT, {2, BS_SOLID, 0xFF0000, 0});
    w.add(EMR_SELECTOBJECT, {2});
    // Pen 1 and brush 2 are both replaced before anything is drawn, so neither may leave a record
    // behind.
    w.add(EMR_SELECTOBJECT, {Stock(NULL_PEN)});
    w.add(EMR_SELECTOBJECT, {Stock(NULL_BRUSH)});
    AddRect(w);
    w.add(EMR_SELECTOBJECT, {2});
    AddRect(w);
    AddRect(w);
    // Selecting the brush that is already selected still starts a new style: the next rectangle
    // names 101, although the colour is the same.
    w.add(EMR_SELECTOBJECT, {2});
    AddRect(w);
    const RecordingReceiver r = ImportStyles(w);
    EXPECT_TRUE(r.OfKind(STYLEREC_PEN).empty()) << "a pen selected and not drawn with sends nothing";
    const std::vector<Sent> fills = r.OfKind(STYLEREC_FILL);
    ASSERT_EQ(fills.size(), 2u) << "selecting the brush again makes a new style";
    EXPECT_EQ(fills[0].u32(48), 0xFF0000u);
    EXPECT_EQ(fills[0].size(), 68u);
    EXPECT_EQ(StylesOfRects(r), (std::vector<std::pair<LONG, LONG>>{{-1, -1}, {100, -1}, {100, -1}, {101, -1}}));
}

TEST(MetafileStyles, IndexesThatNameNothingChangeNothing)
{
    // The table has three entries: 0 for the metafile itself, 1 for the brush, and 2, which stays
    // empty. That makes 3 the first index past its end.
    EmfWriter w(RECT{0, 0, 1000, 1000}, RECT{0, 0, 2000, 2000}, 3);
    w.add(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, 0x00FF00, 0});
    w.add(EMR_SELECTOBJECT, {1});
    w.add(EMR_SELECTOBJECT, {Stock(NULL_PEN)});
    w.add(EMR_SELECTOBJECT, {2});          // an empty entry
    w.add(EMR_SELECTOBJECT, {3});          // past the table
    w.add(EMR_SELECTOBJECT, {0x7FFFFFFF}); // far past it
    w.add(EMR_SELECTOBJECT, {0});          // the table's own entry
    // A palette is neither pen nor brush, so both selections must stand.
    w.add(EMR_SELECTOBJECT, {Stock(DEFAULT_PALETTE)});
    // No stock object has this index, though the high bit says it is one.
    w.add(EMR_SELECTOBJECT, {Stock(60)});
    AddRect(w);
    const RecordingReceiver r = ImportStyles(w);
    // Fill 100 and no pen are the selections made before the bad indexes, so none of them cleared
    // or replaced anything.
    EXPECT_EQ(StylesOfRects(r), (std::vector<std::pair<LONG, LONG>>{{100, -1}}));
    ASSERT_EQ(r.OfKind(STYLEREC_FILL).size(), 1u);
    EXPECT_EQ(r.OfKind(STYLEREC_FILL)[0].u32(48), 0x00FF00u);
}

} // namespace
} // namespace mfi_test
