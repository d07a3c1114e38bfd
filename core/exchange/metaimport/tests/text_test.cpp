// Text records as text objects: the four style records and the object,
// sizes from the logical height, alignment and frame flags, blank texts,
// the code page of the font's character set, wide text measured whole,
// the current position of TA_UPDATECP and turned fonts.
#include "import_fixture.h"

#include "kmf/records/objects.h"
#include "kmf/records/styles.h"

#include <cmath>
#include <string>

namespace mfi_test {
namespace {

// A hundred document units per logical unit.
constexpr RECT kTextFrame{0, 0, 100000, 100000};
// Named both in the font records and in Extent, so that the importer's widths and the expected
// ones are measured with the same face.
constexpr char kFace[] = "DejaVu Sans";

// The defaults give an upright font of normal weight. A negative height is the em height itself; a
// positive one is a cell height, from which the importer works out a smaller em.
struct FontChoice {
    LONG height = -20;
    LONG escapement = 0;
    LONG weight = 400;
    BYTE italic = 0;
    BYTE charset = ANSI_CHARSET;
};

void AddFont(EmfWriter& w, DWORD index, const FontChoice& f)
{
    std::vector<uint8_t> body;
    Put32(body, index);
    Put32(body, f.height);
    Put32(body, 0);
    Put32(body, f.escapement);
    // The orientation repeats the escapement, so the characters turn together with their baseline.
    Put32(body, f.escapement);
    Put32(body, f.weight);
    for (BYTE b : {f.italic, BYTE(0), BYTE(0), f.charset, BYTE(0), BYTE(0), BYTE(0), BYTE(0)}) body.push_back(b);
    // sizeof counts the closing zero, hence the minus one. The name fills a fixed field of 32
    // UTF-16 units, and the zeros after it end it.
    for (int i = 0; i < 32; ++i) Put16(body, i < static_cast<int>(sizeof kFace) - 1 ? kFace[i] : 0);
    w.addBytes(EMR_EXTCREATEFONTINDIRECTW, body);
}

// An EXTTEXTOUT record at (x, y) of count characters (8-bit bytes or UTF-16
// units) in the bytes given.
void AddTextRecord(EmfWriter& w, DWORD type, LONG x, LONG y, size_t count, const std::vector<uint8_t>& chars)
{
    std::vector<uint8_t> body;
    for (int i = 0; i < 4; ++i) Put32(body, 0);
    // The graphics mode, GM_COMPATIBLE, followed by the two scales.
    Put32(body, 1);
    PutFloat(body, 1);
    PutFloat(body, 1);
    Put32(body, x);
    Put32(body, y);
    Put32(body, static_cast<int64_t>(count));
    // The characters' offset from the start of the record: 8 bytes of header and 68 of fields
    // before them. A field added or removed above the characters must change this number too.
    Put32(body, 76);
    // No options, so ETO_OPAQUE is off and no background box is sent ahead of the text.
    Put32(body, 0);
    for (int i = 0; i < 4; ++i) Put32(body, 0);
    Put32(body, 0);
    body.insert(body.end(), chars.begin(), chars.end());
    w.addBytes(type, body);
}

void AddText(EmfWriter& w, LONG x, LONG y, const std::string& bytes)
{
    AddTextRecord(w, EMR_EXTTEXTOUTA, x, y, bytes.size(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The count is in UTF-16 units, not bytes: three characters make six bytes, and mfiTextW copies
// twice the count.
void AddWideText(EmfWriter& w, LONG x, LONG y, const std::u16string& text)
{
    std::vector<uint8_t> units;
    for (char16_t c : text) Put16(units, c);
    AddTextRecord(w, EMR_EXTTEXTOUTW, x, y, text.size(), units);
}

// The font must be selected, not just created, because the importer skips text as long as no font
// is selected. The test that needs such a picture starts from Picture instead.
EmfWriter TextPicture(const FontChoice& font = {}, UINT align = TA_BASELINE)
{
    EmfWriter w = Picture();
    AddFont(w, 1, font);
    w.add(EMR_SELECTOBJECT, {1});
    w.add(EMR_SETTEXTCOLOR, {0x123456});
    w.add(EMR_SETTEXTALIGN, {align});
    return w;
}

// At a hundred document units per logical unit, a text placed at (100, 50) is expected at (10000,
// 5000).
RecordingReceiver ImportText(EmfWriter& w)
{
    RecordingReceiver r;
    EXPECT_EQ(Import(r, w.finish(), kTextFrame), S_OK);
    return r;
}

// The extent of a text in logical units of a font of that height.
SIZE Extent(const std::string& utf8, LONG height)
{
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = 400;
    // Measure uses UTF-8 for a device that reports this character set, which fits the UTF-8 bytes
    // passed in here.
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, kFace);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, utf8.data(), static_cast<INT>(utf8.size()), &size);
    // A font cannot be deleted properly while a device context holds it, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size;
}

TEST(MetafileText, AnEightBitTextSendsFourStylesAndTheObject)
{
    EmfWriter w = TextPicture();
    AddText(w, 100, 50, "AB");
    const RecordingReceiver r = ImportText(w);
    // The order follows the references: the font names the fill, the paragraph the font, the text
    // the paragraph and the object the text. Each must have its id before the next can name it.
    EXPECT_EQ(r.Kinds(), (std::vector<DWORD>{OBJREC_GROUP, STYLEREC_FILL, STYLEREC_FONT, STYLEREC_PARAGRAPH,
                                             STYLEREC_TEXT, OBJREC_TEXT_DATA, OBJREC_GROUP_END}));
    const Sent& fill = r.records[1];
    EXPECT_EQ(fill.u32(48), 0x123456u) << "the text colour";
    const Sent& font = r.records[2];
    EXPECT_STREQ(reinterpret_cast<const char*>(font.bytes.data() + 44), kFace);
    // Height 20 maps to 2000 units, and 2000 * 72 / 25400 is about 5.67 points.
    EXPECT_NEAR(font.f32(36), 2000 * 72 / 25400.0, 1e-3) << "a height of -20 works from 20";
    const auto fontRefs = font.refs();
    // Starts false, so the check also fails if the font has no reference in slot 1 at all.
    bool fillNamed = false;
    for (const auto& [id, slot] : fontRefs)
        if (slot == 1) fillNamed = id == fill.id();
    EXPECT_TRUE(fillNamed);
    const Sent& text = r.records[4];
    EXPECT_EQ(text.u32(4), STYLEREC_TEXT | TRANSPORT_BODY_IDS);
    // The return at the end is added by the importer; the record holds just the two letters.
    EXPECT_EQ(text.text(), u"AB\r");
    const Sent& object = r.records[5];
    EXPECT_EQ(object.size(), 136u);
    EXPECT_EQ(object.refs(), (std::vector<std::pair<LONG, DWORD>>{{text.id(), 6}}));
    EXPECT_EQ(object.u32(68), 0x20000000u) << "baseline";
    const SIZE extent = Extent("AB", -20);
    // The tolerance is a twentieth of the width plus one logical unit, leaving room for small
    // differences in measuring.
    EXPECT_NEAR(object.i32(28), 100 * extent.cx, 100 * extent.cx / 20 + 100);
    EXPECT_NEAR(object.i32(32), 100 * extent.cy, 100 * extent.cy / 20 + 100);
    EXPECT_EQ(object.corner(0).x, 10000);
    EXPECT_EQ(object.corner(0).y, 5000);
    const auto line = object.lines(72);
    ASSERT_EQ(line.size(), 1u);
    // A baseline of two points, typed MPT_LINE and MPT_END, running from 0 to the text's width.
    EXPECT_EQ(line[0].types, (std::vector<INT>{1, 100}));
    EXPECT_EQ(line[0].points[1].x, object.i32(28));
}

// A mapping that stretches a text beyond the coordinate range gives the
// largest size, not a negative one.
TEST(MetafileText, AStretchBeyondTheRangeGivesTheLargestSize)
{
    EmfWriter w = TextPicture();
    w.add(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    w.add(EMR_SETWINDOWEXTEX, {1, 1});
    // The minus signs matter. The scaled size falls below the 32-bit range, and the absolute value
    // of its lowest number does not fit in a LONG, so a size clamped there would come out
    // negative.
    w.add(EMR_SETVIEWPORTEXTEX, {-2000000000, -2000000000});
    AddText(w, 0, 0, "AB");
    const RecordingReceiver r = ImportText(w);
    const std::vector<Sent> texts = r.OfKind(OBJREC_TEXT_DATA);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_GT(texts[0].i32(28), 0);
    EXPECT_GT(texts[0].i32(32), 0);
}

TEST(MetafileText, WideTextIsMeasuredWholeAndEightBitTextReadInTheFontsCodePage)
{
    // "ÄÖÜ" as UTF-16 and as code page 1252 bytes: the same characters, the
    // same width (the UTF-8 form is twice as long as the character count).
    EmfWriter w = TextPicture();
    // The wide record goes first, so index 0 below is the UTF-16 text and index 1 the 8-bit one.
    AddWideText(w, 0, 0, u"\u00C4\u00D6\u00DC");
    AddText(w, 0, 0, "\xC4\xD6\xDC");
    RecordingReceiver r = ImportText(w);
    const std::vector<Sent> texts = r.OfKind(STYLEREC_TEXT);
    const std::vector<Sent> objects = r.OfKind(OBJREC_TEXT_DATA);
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(texts[0].text(), u"\u00C4\u00D6\u00DC\r");
    EXPECT_EQ(texts[1].text(), u"\u00C4\u00D6\u00DC\r");
    EXPECT_EQ(objects[0].i32(28), objects[1].i32(28));
    // Three characters but six bytes of UTF-8: measuring as many bytes as there are characters
    // would give about half this width.
    const SIZE whole = Extent("\xC3\x84\xC3\x96\xC3\x9C", -20);
    EXPECT_NEAR(objects[0].i32(28), 100 * whole.cx, 100 * whole.cx / 20 + 100);
    // A font of the Central European set reads 0x8A as S with caron.
    FontChoice central;
    central.charset = EASTEUROPE_CHARSET;
    EmfWriter ce = TextPicture(central);
    AddText(ce, 0, 0, "\x8A");
    r = ImportText(ce);
    ASSERT_EQ(r.OfKind(STYLEREC_TEXT).size(), 1u);
    EXPECT_EQ(r.OfKind(STYLEREC_TEXT)[0].text(), u"\u0160\r");
    // The character set is the low byte of the word at 40; the mask drops the bytes beside it.
    EXPECT_EQ(r.OfKind(STYLEREC_FONT)[0].u32(40) & 0xFF, static_cast<DWORD>(EASTEUROPE_CHARSET));
}

TEST(MetafileText, BlankTextsAndTextsWithoutAFontSendNothing)
{
    const struct {
        const char* name;
        std::string text;
        // Two records are the opening and closing of the group. A text that is sent adds five:
        // fill, font, paragraph, text and object.
        size_t records;
    } cases[] = {
        {"spaces", "   ", 2},
        {"a tab and a no-break space", "\t\xA0", 2},
        {"a letter among spaces", "  x ", 7},
        {"nothing", "", 2},
    };
    for (const auto& c : cases) {
        EmfWriter w = TextPicture();
        AddText(w, 0, 0, c.text);
        EXPECT_EQ(ImportText(w).records.size(), c.records) << c.name;
    }
    EmfWriter bare = Picture();
    AddText(bare, 0, 0, "AB");
    EXPECT_EQ(ImportText(bare).records.size(), 2u) << "no font selected";
    EmfWriter wide = TextPicture();
    AddWideText(wide, 0, 0, u"");
    // An empty wide text stops at its zero count, while an empty 8-bit one still gets its return
    // and is dropped as blank afterwards.
    EXPECT_EQ(ImportText(wide).records.size(), 2u);
}

TEST(MetafileText, AlignmentSizesAndFrameFlags)
{
    const struct {
        const char* name;
        UINT align;
        LONG height;
        DWORD flags;
        // The paragraph's alignment code: left 0, right 1, centre 3.
        DWORD paragraph;
        int shift; // of the left edge, in widths: 0, -1 or -1/2
        // A height of -20 maps straight to 2000 units. A height of 20 is first multiplied by
        // 1.1298702 to 22.6 and rounded to 23, hence 2300.
        double points;
    } cases[] = {
        {"top left", TA_TOP | TA_LEFT, -20, 0xA0000000u, 0, 0, 2000 * 72 / 25400.0},
        {"bottom right", TA_BOTTOM | TA_RIGHT, -20, 0x20000003u, 1, -2, 2000 * 72 / 25400.0},
        {"baseline centre", TA_BASELINE | TA_CENTER, 20, 0x20000000u, 3, -1, 2300 * 72 / 25400.0},
    };
    for (const auto& c : cases) {
        FontChoice f;
        f.height = c.height;
        EmfWriter w = TextPicture(f, c.align);
        AddText(w, 100, 50, "Wide");
        const RecordingReceiver r = ImportText(w);
        const std::vector<Sent> objects = r.OfKind(OBJREC_TEXT_DATA);
        ASSERT_EQ(objects.size(), 1u) << c.name;
        const Sent& o = objects[0];
        EXPECT_EQ(o.u32(68), c.flags) << c.name;
        const LONG width = o.i32(28), height = o.i32(32);
        // The shift counts halves of the width: -2 moves the left edge by all of it, -1 by width /
        // 2. The division drops the fraction just as mfiSendTextObject does, so the comparison can
        // be exact.
        const LONG left = c.shift == 0 ? 10000 : c.shift == -2 ? 10000 - width : 10000 - width / 2;
        EXPECT_EQ(o.corner(0).x, left) << c.name;
        // The same y for top, bottom and baseline: the vertical alignment travels in the flags and
        // does not move the frame.
        EXPECT_EQ(o.corner(0).y, 5000) << c.name;
        EXPECT_EQ(o.corner(2).x, left + width) << c.name;
        EXPECT_EQ(o.corner(2).y, 5000 + height) << c.name;
        EXPECT_EQ(r.OfKind(STYLEREC_PARAGRAPH)[0].u32(32), c.paragraph) << c.name;
        EXPECT_NEAR(r.OfKind(STYLEREC_FONT)[0].f32(36), c.points, 1e-3) << c.name;
    }
    // A tiny text is at least one point.
    FontChoice small;
    // Height 1 maps to 100 units, about 0.28 points, which is raised to 1.
    small.height = -1;
    EmfWriter w = TextPicture(small);
    AddText(w, 0, 0, "x");
    EXPECT_FLOAT_EQ(ImportText(w).OfKind(STYLEREC_FONT)[0].f32(36), 1.0f);
}

TEST(MetafileText, UpdateCpStartsAtTheCurrentPositionAndMovesItOn)
{
    EmfWriter w = TextPicture({}, TA_BASELINE | TA_UPDATECP);
    // The current position is kept in document units, so this move is stored as (10000, 20000) and
    // used without mapping it again.
    w.add(EMR_MOVETOEX, {100, 200});
    AddText(w, 900, 900, "AB"); // the record's point is not used
    AddText(w, 900, 900, "CD");
    // Without TA_UPDATECP the next text goes back to the point in its own record.
    w.add(EMR_SETTEXTALIGN, {TA_BASELINE});
    AddText(w, 300, 400, "EF");
    const RecordingReceiver r = ImportText(w);
    const std::vector<Sent> objects = r.OfKind(OBJREC_TEXT_DATA);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].corner(0).x, 10000);
    EXPECT_EQ(objects[0].corner(0).y, 20000);
    // The second text starts exactly one sent width after the first; both come from the same
    // mapped number, so no tolerance is needed.
    EXPECT_EQ(objects[1].corner(0).x, 10000 + objects[0].i32(28));
    EXPECT_EQ(objects[1].corner(0).y, 20000);
    EXPECT_EQ(objects[2].corner(0).x, 30000);
    EXPECT_EQ(objects[2].corner(0).y, 40000);
}

TEST(MetafileText, ATurnedFontTurnsTheCornersNotTheSize)
{
    FontChoice f;
    // Escapement is in tenths of a degree, so this is 90 degrees.
    f.escapement = 900;
    EmfWriter w = TextPicture(f, TA_TOP);
    AddText(w, 100, 100, "Turn");
    const RecordingReceiver r = ImportText(w);
    const std::vector<Sent> objects = r.OfKind(OBJREC_TEXT_DATA);
    ASSERT_EQ(objects.size(), 1u);
    const Sent& o = objects[0];
    const LONG width = o.i32(28), height = o.i32(32);
    // The size is that of the unturned text; had it been taken from the turned corners, width and
    // height would be swapped.
    EXPECT_GT(width, height);
    // The reference point is the centre of the turn, so the first corner stays put.
    EXPECT_EQ(o.corner(0).x, 10000);
    EXPECT_EQ(o.corner(0).y, 10000);
    // Ninety degrees counter-clockwise on the page: the baseline goes up.
    EXPECT_NEAR(o.corner(1).x, 10000, 1);
    // Since y grows downwards, the end of the baseline moves from (10000 + width, 10000) to
    // (10000, 10000 - width). One unit is allowed for rounding in the rotation.
    EXPECT_NEAR(o.corner(1).y, 10000 - width, 1);
    // The lower left corner swings from below the reference point to its right, by the text's
    // height.
    EXPECT_NEAR(o.corner(3).x, 10000 + height, 1);
    EXPECT_NEAR(o.corner(3).y, 10000, 1);
}

} // namespace
} // namespace mfi_test
