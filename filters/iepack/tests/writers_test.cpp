// The player's model of the device state, seen through a canvas that
// records what it gets: mappings, clips and saved states, text placement,
// the object table, and bits the reader or the record checks refuse.
#include "picture.h"
#include "translate_internal.h"
#include "wmf_player.h"

#include "win/metafile.h"
#include "win/metafile_reader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace iepack;

// Tests the step from metafile bytes to canvas calls, with no output format in between. A test
// draws through GDI calls into a memory metafile or builds its records word by word, adds a
// placeable header where the page size must be fixed, and hands the bytes to play with a fresh
// canvas. The canvas stores what arrives, in millimetres with y down, and the test compares that
// with worked-out numbers. The clip is state: setClip replaces it, and a figure recorded later
// keeps a copy of the one then in force.
class RecordingCanvas final : public Canvas {
public:
    // begin and finish both report success, so a result other than Ok has its cause in the bits or
    // the player and not in the canvas.
    bool begin(double w, double h) override
    {
        width = w, height = h;
        return true;
    }
    void setClip(const Clip& c) override { clip = c; }
    void figures(const std::vector<Figure>& figs, const Brush* fill, bool, const Pen* pen) override
    {
        // A width of -1 marks a figure that came without a pen, which keeps it apart from a pen of
        // width 0.
        for (const Figure& f : figs) shapes.push_back({f, fill != nullptr, pen ? pen->width : -1, clip});
    }
    // Only the box is kept; the brush, the pen and the clip in force are dropped.
    void ellipse(const RectD& box, const Brush*, const Pen*) override { ellipses.push_back(box); }
    void text(const TextRun& run) override { texts.push_back(run); }
    void image(const RectD& dest, const Image& img) override { images.push_back({dest, img}); }
    bool finish() override { return true; }

    struct Shape {
        Figure fig;
        bool filled;
        double penWidth;
        Clip clip;
    };
    double width = 0, height = 0;
    Clip clip;
    std::vector<Shape> shapes;
    std::vector<RectD> ellipses;
    std::vector<TextRun> texts;
    std::vector<std::pair<RectD, Image>> images;
};

// Closes dc and returns the metafile as bytes. The handle is used up, so a caller that goes on
// drawing needs a new one; the bytes are a copy and outlive the deleted metafile.
std::vector<uint8_t> Bits(HDC dc)
{
    HMETAFILE mf = CloseMetaFile(dc);
    // With a null buffer the call only returns the size needed; the second call fills the vector.
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    return bits;
}

// bits with a placeable header of right x bottom units at upi.
std::vector<uint8_t> Placed(const std::vector<uint8_t>& bits, int16_t right, int16_t bottom, uint16_t upi)
{
    // The page in mm is right * 25.4 / upi: 1000 units at 254 per inch give 100 mm, so one unit is
    // 0.1 mm.
    kvmeta::PlaceableHeader h;
    h.right = right;
    h.bottom = bottom;
    h.unitsPerInch = upi;
    std::vector<uint8_t> out(kvmeta::PlaceableHeader::kSize);
    h.write(out.data());
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

TEST(PlayerTest, MappingModesPlaceLogicalUnitsOnThePage)
{
    // A 1000 x 1000 box at 1000 units per inch: 25.4 mm square.
    struct Case {
        const char* what;
        int mode;
        POINT winExt, vpExt, point;
        double x, y; // mm
    };
    // An extent of {0, 0} means the case sets none. With window 100 x 100 and viewport 500 x 1000,
    // the point (50, 50) lands on units (250, 500), which is 6.35 and 12.7 mm. In the isotropic
    // case the scales are 10 and 5; the smaller one serves both axes, so (100, 200) becomes (500,
    // 1000).
    const Case cases[] = {
        {"the box's own units", MM_TEXT, {0, 0}, {0, 0}, {500, 250}, 12.7, 6.35},
        {"hundredths of a mm, y up", MM_HIMETRIC, {0, 0}, {0, 0}, {1000, -500}, 10, 5},
        {"tenths of a mm", MM_LOMETRIC, {0, 0}, {0, 0}, {100, -100}, 10, 10},
        {"twips", MM_TWIPS, {0, 0}, {0, 0}, {1440, -720}, 25.4, 12.7},
        {"anisotropic window", MM_ANISOTROPIC, {100, 200}, {0, 0}, {50, 50}, 12.7, 6.35},
        {"anisotropic window and viewport", MM_ANISOTROPIC, {100, 100}, {500, 1000}, {50, 50}, 6.35, 12.7},
        {"isotropic keeps the smaller scale", MM_ISOTROPIC, {100, 200}, {1000, 1000}, {100, 200}, 12.7, 25.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HDC dc = CreateMetaFileA(nullptr);
        // The mode comes before the extents, since the fixed modes such as MM_TWIPS take no
        // extents.
        SetMapMode(dc, c.mode);
        if (c.winExt.x) SetWindowExtEx(dc, c.winExt.x, c.winExt.y, nullptr);
        if (c.vpExt.x) SetViewportExtEx(dc, c.vpExt.x, c.vpExt.y, nullptr);
        MoveToEx(dc, 0, 0, nullptr);
        LineTo(dc, c.point.x, c.point.y);
        const std::vector<uint8_t> bits = Placed(Bits(dc), 1000, 1000, 1000);
        RecordingCanvas rec;
        ASSERT_EQ(play(bits.data(), bits.size(), rec), PlayResult::Ok);
        EXPECT_DOUBLE_EQ(rec.width, 25.4);
        ASSERT_EQ(rec.shapes.size(), 1u);
        // The last point is the end of the LineTo, the only one that depends on the case; the line
        // starts at logical 0, 0.
        const PointD p = rec.shapes[0].fig.pts.back();
        EXPECT_NEAR(p.x, c.x, 1e-9);
        EXPECT_NEAR(p.y, c.y, 1e-9);
    }
}

TEST(PlayerTest, ClipsFollowSavedStates)
{
    HDC dc = CreateMetaFileA(nullptr);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SaveDC(dc);
    IntersectClipRect(dc, 100, 100, 500, 500);
    ExcludeClipRect(dc, 200, 200, 300, 300);
    // This rectangle, 0..50, lies wholly outside the clip, which starts at 100. It must still
    // arrive: figures reach the canvas uncut, with the clip beside them.
    Rectangle(dc, 0, 0, 50, 50);
    RestoreDC(dc, -1);
    Rectangle(dc, 0, 0, 60, 60);
    const std::vector<uint8_t> bits = Placed(Bits(dc), 1000, 1000, 254); // 0.1 mm units
    RecordingCanvas rec;
    ASSERT_EQ(play(bits.data(), bits.size(), rec), PlayResult::Ok);
    ASSERT_EQ(rec.shapes.size(), 2u);
    const Clip& inner = rec.shapes[0].clip;
    EXPECT_FALSE(inner.all);
    // The hole splits the square into a band above, a band below and a piece on either side.
    EXPECT_EQ(inner.rects.size(), 4u); // the square with a hole
    const RectD b = inner.bounds();
    EXPECT_NEAR(b.left, 10, 1e-9);
    EXPECT_NEAR(b.bottom, 50, 1e-9);
    double area = 0;
    for (const RectD& r : inner.rects) area += r.width() * r.height();
    // The sum gives 1500 square mm only if the pieces do not overlap, which the count and the
    // bounds alone would not show.
    EXPECT_NEAR(area, 40 * 40 - 10 * 10, 1e-6);
    EXPECT_TRUE(rec.shapes[1].clip.all);
}

TEST(PlayerTest, TextAlignmentAndAdvances)
{
    // 1 unit = 0.1 mm; a 10 mm em.
    struct Case {
        UINT align;
        double dx, dy; // baseline start relative to the reference point, in ascent/advance terms
    };
    for (UINT align : {UINT(TA_BASELINE | TA_LEFT), UINT(TA_TOP | TA_RIGHT), UINT(TA_BOTTOM | TA_CENTER)}) {
        SCOPED_TRACE(align);
        HDC dc = CreateMetaFileA(nullptr);
        LOGFONTA lf{};
        // A negative height asks for the em and not the cell height: 100 units of 0.1 mm are the
        // 10 mm checked below.
        lf.lfHeight = -100;
        std::strcpy(lf.lfFaceName, "Liberation Sans");
        HFONT f = CreateFontIndirectA(&lf);
        SelectObject(dc, f);
        SetTextAlign(dc, align);
        // Together 120 units, or 12 mm: right alignment moves the start back by 12 mm and centring
        // by 6.
        const INT dx[3] = {30, 40, 50};
        ExtTextOutA(dc, 500, 500, 0, nullptr, "abc", 3, dx);
        DeleteObject(f);
        const std::vector<uint8_t> bits = Placed(Bits(dc), 1000, 1000, 254);
        RecordingCanvas rec;
        ASSERT_EQ(play(bits.data(), bits.size(), rec), PlayResult::Ok);
        ASSERT_EQ(rec.texts.size(), 1u);
        const TextRun& t = rec.texts[0];
        EXPECT_EQ(t.text, U"abc");
        EXPECT_NEAR(t.font.em, 10, 1e-9);
        ASSERT_EQ(t.origins.size(), 3u);
        // The advances of the record, whatever the alignment.
        EXPECT_NEAR(t.origins[1].x - t.origins[0].x, 3, 1e-9);
        EXPECT_NEAR(t.origins[2].x - t.origins[1].x, 4, 1e-9);
        // TA_CENTER contains the bit of TA_RIGHT, so it is compared as a whole and first;
        // otherwise centred text would count as right-aligned. TA_BASELINE and TA_BOTTOM overlap
        // in the same way below.
        const double start = (align & TA_CENTER) == TA_CENTER ? 50 - 6 : (align & TA_RIGHT) ? 50 - 12 : 50;
        EXPECT_NEAR(t.baselineStart.x, start, 1e-9);
        // y grows downwards, so text hung by its top has its baseline an ascent below the
        // reference point, and text standing on its bottom a descent above it.
        const double base = (align & TA_BASELINE) == TA_BASELINE ? 50
                            : (align & TA_BOTTOM)                ? 50 - t.font.descent
                                                                 : 50 + t.font.ascent;
        EXPECT_NEAR(t.baselineStart.y, base, 1e-9);
        // The baseline check uses the run's own ascent and would agree with a wrong one, so the
        // value is bounded here against the 10 mm em.
        EXPECT_GT(t.font.ascent, 8);
        EXPECT_LT(t.font.ascent, 10);
    }
}

// A record damaged inside itself: a field or object outside what the
// picture holds.
TEST(PlayerTest, RecordsThatReachOutsideArePictureDamage)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> record; // size in words, function, parameters
    };
    // The size takes two words, low word first. The object indexes 7 and 9 lie beyond the two
    // slots the header announces. The bitmap claims 64 x 64 pixels at 24 bits, 192 * 64 = 12288
    // bytes, but its record ends right after the 40-byte bitmap header.
    const Case cases[] = {
        {"a polygon with more points than it holds", {5, 0, META_POLYGON, 10, 1, 1}},
        {"a selection of an object the table does not have", {4, 0, META_SELECTOBJECT, 7}},
        {"a deletion past the table", {4, 0, META_DELETEOBJECT, 9}},
        {"a text longer than its record", {6, 0, META_TEXTOUT, 40, 0x4141, 0}},
        {"a bitmap larger than its record",
         {3 + 11 + 20,
          0,
          META_STRETCHDIB,
          0x20,
          0xCC,
          0,
          4,
          4,
          0,
          0,
          100,
          100,
          0,
          0,
          40,
          0,
          64,
          0,
          64,
          0,
          1,
          24,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0}},
        {"a pen without its colour", {4, 0, META_CREATEPENINDIRECT, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Header: memory metafile, 9 words, version 3, size, 2 objects, max record, 0.
        std::vector<uint16_t> words{1, 9, 0x300, 0, 0, 2, 0, 0, 0};
        words.insert(words.end(), c.record.begin(), c.record.end());
        // The end record, three words with function 0, closes the file properly, so the bits are
        // not simply cut short.
        words.insert(words.end(), {3, 0, 0});
        // The file size in words can be filled in only once all records are in place; the
        // selection case gives 9 + 4 + 3 = 16.
        words[3] = static_cast<uint16_t>(words.size());
        std::vector<uint8_t> bits(words.size() * 2);
        std::memcpy(bits.data(), words.data(), bits.size());
        const std::vector<uint8_t> placed = Placed(bits, 100, 100, 100);
        RecordingCanvas rec;
        EXPECT_EQ(play(placed.data(), placed.size(), rec), PlayResult::Damaged);
        StringOutput out;
        // The same bits through the whole translation: the player's Damaged must come out as the
        // metafile error code.
        EXPECT_EQ(translateBits(placed.data(), placed.size(), TargetFormat::Dxf, out), IEPACK_E_METAFILE);
    }
}

TEST(PlayerTest, FramesWithoutAPlaceableHeader)
{
    // The window the picture sets, at 96 units per inch.
    HDC dc = CreateMetaFileA(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 10, 20, nullptr);
    SetWindowExtEx(dc, 96, 192, nullptr);
    // The rectangle starts at the window's origin, so it must land at 0 on the page; its 48 units
    // at 96 per inch are 12.7 mm.
    Rectangle(dc, 10, 20, 58, 116);
    std::vector<uint8_t> bits = Bits(dc);
    RecordingCanvas rec;
    ASSERT_EQ(play(bits.data(), bits.size(), rec), PlayResult::Ok);
    EXPECT_NEAR(rec.width, 25.4, 1e-9);
    EXPECT_NEAR(rec.height, 50.8, 1e-9);
    ASSERT_EQ(rec.shapes.size(), 1u);
    EXPECT_NEAR(rec.shapes[0].fig.pts[0].x, 0, 1e-9);
    EXPECT_NEAR(rec.shapes[0].fig.pts[2].x, 12.7, 1e-9);

    // No window either: what is drawn, in screen pixels.
    dc = CreateMetaFileA(nullptr);
    // The bounds alone make the page: 144 - 48 and 192 - 96 are both 96 pixels, one inch, and the
    // offset from 0, 0 does not count.
    Rectangle(dc, 48, 96, 144, 192);
    bits = Bits(dc);
    RecordingCanvas rec2;
    ASSERT_EQ(play(bits.data(), bits.size(), rec2), PlayResult::Ok);
    EXPECT_NEAR(rec2.width, 25.4, 1e-9);
    EXPECT_NEAR(rec2.height, 25.4, 1e-9);

    // Nothing drawn and no window: no size, no file.
    dc = CreateMetaFileA(nullptr);
    bits = Bits(dc);
    RecordingCanvas rec3;
    // Empty is kept apart from Damaged: the records are sound, but nothing gives the page a size.
    EXPECT_EQ(play(bits.data(), bits.size(), rec3), PlayResult::Empty);
}

TEST(PlayerTest, MaskedBlitsKeepTheirTransparentPixels)
{
    // A mask blit (SRCAND) and the image over it (SRCPAINT), as transparent
    // bitmaps are drawn: white in the mask and black in the image show nothing.
    HDC dc = CreateMetaFileA(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Pixels are stored blue, green, red, and a row is padded to a multiple of four bytes: two
    // pixels take 6 bytes, so 8 are given.
    const uint8_t mask[8] = {0, 0, 0, 255, 255, 255, 0, 0};
    const uint8_t image[8] = {0, 0, 255, 0, 0, 0, 0, 0};
    // AND with white and OR with black leave the page as it was, so these are the pixels that have
    // to become transparent.
    StretchDIBits(dc, 0, 0, 2, 1, 0, 0, 2, 1, mask, &bmi, DIB_RGB_COLORS, SRCAND);
    StretchDIBits(dc, 0, 0, 2, 1, 0, 0, 2, 1, image, &bmi, DIB_RGB_COLORS, SRCPAINT);
    const std::vector<uint8_t> bits = Placed(Bits(dc), 2, 1, 96);
    RecordingCanvas rec;
    ASSERT_EQ(play(bits.data(), bits.size(), rec), PlayResult::Ok);
    ASSERT_EQ(rec.images.size(), 2u);
    const Image& m = rec.images[0].second;
    const Image& i = rec.images[1].second;
    ASSERT_EQ(m.width, 2);
    // Four bytes per pixel: index 3 is the alpha of the left pixel and 7 that of the right one.
    EXPECT_EQ(m.rgba[3], 255); // black mask pixel paints
    EXPECT_EQ(m.rgba[7], 0);   // white one does not
    // Red is the third byte in the source and the first here, so this also checks that the channel
    // order is turned round.
    EXPECT_EQ(i.rgba[0], 255); // red image pixel paints
    EXPECT_EQ(i.rgba[3], 255);
    EXPECT_EQ(i.rgba[7], 0); // black one does not
}

} // namespace
