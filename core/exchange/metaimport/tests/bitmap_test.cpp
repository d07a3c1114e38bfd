// Bitmap records as bitmap styles and objects: the mapped destination in
// record order, the pattern-copy rectangle, colour tables as long as the
// header says (and no longer than the record), top-down rows, 32-bit
// pixels, and bitmaps whose offsets lie outside their record.
#include "import_fixture.h"

#include "kmf/records/objects.h"
#include "kmf/records/styles.h"

namespace mfi_test {
namespace {

// A device-independent bitmap: information header, colour table, rows.
struct Dib {
    // Header and colour table lie together here, as the record counts them in one size; the rows
    // follow apart in bits, in the order they were given.
    std::vector<uint8_t> info;
    std::vector<uint8_t> bits;
};

// The values are written unchecked, so a test can state a colour count that its table does not
// hold. A negative height marks rows given from the top down.
Dib MakeDib(int width, int height, int bpp, DWORD used, const std::vector<uint32_t>& table,
            const std::vector<std::vector<uint8_t>>& rows)
{
    Dib d;
    // The 40-byte information header. From its start, width lies at 4, height at 8, planes at 12,
    // depth at 14, compression at 16 and the colour count at 32; tests that patch a record rely on
    // these places.
    Put32(d.info, 40);
    Put32(d.info, width);
    Put32(d.info, height);
    Put16(d.info, 1);
    Put16(d.info, bpp);
    Put32(d.info, BI_RGB);
    Put32(d.info, 0);
    Put32(d.info, 0);
    Put32(d.info, 0);
    Put32(d.info, used);
    Put32(d.info, 0);
    for (uint32_t c : table) Put32(d.info, c);
    for (const auto& row : rows) {
        // Rows of a bitmap end on a multiple of four bytes: two 24-bit pixels take 6 bytes and are
        // padded to 8.
        std::vector<uint8_t> r = row;
        while (r.size() % 4) r.push_back(0);
        d.bits.insert(d.bits.end(), r.begin(), r.end());
    }
    return d;
}

// A STRETCHDIBITS record of the bitmap onto (x, y, w, h).
void AddStretch(EmfWriter& w, LONG x, LONG y, LONG cx, LONG cy, const Dib& d, DWORD rop = SRCCOPY)
{
    std::vector<uint8_t> body;
    for (int i = 0; i < 4; ++i) Put32(body, 0);
    Put32(body, x);
    Put32(body, y);
    Put32(body, 0);
    Put32(body, 0);
    Put32(body, 2);
    Put32(body, 2);
    // Offsets count from the start of the record, 8 bytes before the body: 18 fields of 4 bytes
    // plus those 8 make 80. With a bare 40-byte header the rows then start at 120.
    Put32(body, 80);
    Put32(body, static_cast<int64_t>(d.info.size()));
    Put32(body, 80 + static_cast<int64_t>(d.info.size()));
    Put32(body, static_cast<int64_t>(d.bits.size()));
    Put32(body, DIB_RGB_COLORS);
    Put32(body, rop);
    Put32(body, cx);
    Put32(body, cy);
    body.insert(body.end(), d.info.begin(), d.info.end());
    body.insert(body.end(), d.bits.begin(), d.bits.end());
    w.addBytes(EMR_STRETCHDIBITS, body);
}

// A BITBLT record without a bitmap (a brush operation).
void AddPatternBlt(EmfWriter& w, LONG x, LONG y, LONG cx, LONG cy, DWORD rop)
{
    std::vector<uint8_t> body;
    for (int i = 0; i < 4; ++i) Put32(body, 0);
    for (int64_t v : {int64_t(x), int64_t(y), int64_t(cx), int64_t(cy), int64_t(rop), int64_t(0), int64_t(0)})
        Put32(body, v);
    // The identity transform of the source, which the record carries even though it has no source.
    PutFloat(body, 1);
    PutFloat(body, 0);
    PutFloat(body, 0);
    PutFloat(body, 1);
    PutFloat(body, 0);
    PutFloat(body, 0);
    // Background colour, colour usage, and the offsets and sizes of header and rows; zeros here
    // say that there is no bitmap.
    for (int i = 0; i < 6; ++i) Put32(body, 0);
    w.addBytes(EMR_BITBLT, body);
}

// Two by two, 24 bits: red, green over blue, white (rows bottom-up).
Dib FourColours(bool topDown)
{
    // Pixels are stored blue, green, red, so 0, 0, 255 is red. Both variants describe the same
    // picture: the top-down one has height -2 and its top row first, the other height 2 and its
    // bottom row first.
    const std::vector<uint8_t> top{0, 0, 255, 0, 255, 0};
    const std::vector<uint8_t> bottom{255, 0, 0, 255, 255, 255};
    return topDown ? MakeDib(2, -2, 24, 0, {}, {top, bottom}) : MakeDib(2, 2, 24, 0, {}, {bottom, top});
}

// Uses EXPECT instead of ASSERT because a function that returns a value cannot leave through
// ASSERT; a failed import still hands back what was received.
RecordingReceiver ImportBitmap(EmfWriter& w)
{
    RecordingReceiver r;
    EXPECT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    return r;
}

// Compares corner by corner in the given order, not as a box, so that a mirrored object differs
// from a plain one.
void ExpectCorners(const Sent& s, std::initializer_list<POINT> corners)
{
    int i = 0;
    for (POINT p : corners) {
        EXPECT_EQ(s.corner(i).x, p.x) << "corner " << i;
        EXPECT_EQ(s.corner(i).y, p.y) << "corner " << i;
        ++i;
    }
}

TEST(MetafileBitmap, AStretchedBitmapFillsTheMappedDestination)
{
    EmfWriter w = Picture();
    AddStretch(w, 10, 20, 100, 50, FourColours(false));
    const RecordingReceiver r = ImportBitmap(w);
    // The style comes before the object, whose reference needs the id the receiver gave to it.
    ASSERT_EQ(r.Kinds(), (std::vector<DWORD>{OBJREC_GROUP, STYLEREC_BITMAP, OBJREC_BITMAP, OBJREC_GROUP_END}));
    const Sent& object = r.records[2];
    // The frame ends at byte 68; one reference adds a 4-byte id and a 4-byte slot.
    EXPECT_EQ(object.size(), 76u);
    // The frame takes ten document units per logical unit: 100 by 50 becomes 1000 by 500, and the
    // origin (10, 20) becomes (100, 200).
    EXPECT_EQ(object.u32(28), 1000u);
    EXPECT_EQ(object.u32(32), 500u);
    ExpectCorners(object, {{100, 200}, {1100, 200}, {1100, 700}, {100, 700}});
    EXPECT_EQ(object.refs(), (std::vector<std::pair<LONG, DWORD>>{{100, 5}}));
    ASSERT_EQ(r.images.size(), 1u);
    const SentImage& image = r.images[0];
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.bpp, 24);
    // Colours read with red in the lowest byte, so 0x0000FF is red and 0xFF0000 blue.
    EXPECT_EQ(image.at(0, 0), 0x0000FFu);
    EXPECT_EQ(image.at(1, 0), 0x00FF00u);
    EXPECT_EQ(image.at(0, 1), 0xFF0000u);
    EXPECT_EQ(image.at(1, 1), 0xFFFFFFu);
}

TEST(MetafileBitmap, ATopDownBitmapKeepsItsTopRowOnTop)
{
    EmfWriter w = Picture();
    AddStretch(w, 10, 20, 100, 50, FourColours(true));
    const RecordingReceiver r = ImportBitmap(w);
    ASSERT_EQ(r.images.size(), 1u);
    // The header says -2; the image reports the plain row count, and the sign shows only in the
    // order of the rows.
    EXPECT_EQ(r.images[0].height, 2);
    EXPECT_EQ(r.images[0].at(0, 0), 0x0000FFu);
    EXPECT_EQ(r.images[0].at(0, 1), 0xFF0000u);
}

TEST(MetafileBitmap, ANegativeWidthKeepsTheCornersInRecordOrder)
{
    EmfWriter w = Picture();
    // Starts at x 110 and runs 100 to the left, which covers the same area as the plain test. The
    // reference width stays positive, and the mirroring shows in the corners alone, which begin at
    // 1100.
    AddStretch(w, 110, 20, -100, 50, FourColours(false));
    const RecordingReceiver r = ImportBitmap(w);
    const std::vector<Sent> objects = r.OfKind(OBJREC_BITMAP);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].u32(28), 1000u);
    ExpectCorners(objects[0], {{1100, 200}, {100, 200}, {100, 700}, {1100, 700}});
}

TEST(MetafileBitmap, ABitmapStyleTheReceiverRefusesLeavesTheObjectWithoutReference)
{
    EmfWriter w = Picture();
    AddStretch(w, 10, 20, 100, 50, FourColours(false));
    RecordingReceiver r;
    r.refuseKind = STYLEREC_BITMAP;
    ASSERT_EQ(Import(r, w.finish(), kTenFrame), S_OK);
    const std::vector<Sent> objects = r.OfKind(OBJREC_BITMAP);
    ASSERT_EQ(objects.size(), 1u);
    // Without a style id the record ends right after the frame: the 8 bytes of the reference are
    // left out, not filled with -1.
    EXPECT_EQ(objects[0].size(), 68u);
    EXPECT_TRUE(objects[0].refs().empty());
}

TEST(MetafileBitmap, ColourTablesAreAsLongAsTheHeaderSaysAndNoLongerThanTheRecord)
{
    struct Case {
        const char* name;
        DWORD used;
        size_t entries;  // written into the record
        size_t expected; // copied into the image
    };
    // The expected count is the smallest of three: what the header says (0 standing for 256), the
    // 256 that 8 bits allow, and what the record holds. With 256 said and two held, header and
    // table take 48 bytes, so two are copied.
    const Case cases[] = {
        {"all 256 when the header says 0", 0, 256, 256},
        {"three used", 3, 3, 3},
        {"256 said, two held", 256, 2, 2},
        {"more than the depth allows", 1000, 256, 256},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> table;
        // The entries run 0x010203, 0x020406 and so on, cut to 24 bits. None of the 256 comes out
        // as 0, so a copied entry cannot be mistaken for an unfilled one.
        for (size_t i = 0; i < c.entries; ++i) table.push_back(static_cast<uint32_t>(0x010203 * (i + 1)) & 0xFFFFFF);
        // The two pixels use entries 0 and 1, which even the shortest table here holds.
        const Dib d = MakeDib(2, 1, 8, c.used, table, {{0, 1}});
        EmfWriter w = Picture();
        AddStretch(w, 0, 0, 10, 10, d);
        const RecordingReceiver r = ImportBitmap(w);
        ASSERT_EQ(r.images.size(), 1u) << c.name;
        const SentImage& image = r.images[0];
        EXPECT_EQ(image.bpp, 8) << c.name;
        // The palette has the full 256 entries whatever was copied; the rest must be 0, as the
        // second loop checks.
        ASSERT_EQ(image.palette.size(), 256u) << c.name;
        // RGBQUAD in the record is blue, green, red: 0x010203 reads as red 1, blue 3.
        const auto asColour = [](uint32_t q) { return (q >> 16 & 0xFF) | (q & 0xFF00) | (q & 0xFF) << 16; };
        for (size_t i = 0; i < c.expected; ++i) EXPECT_EQ(image.palette[i], asColour(table[i])) << c.name << " " << i;
        for (size_t i = c.expected; i < 256; ++i) EXPECT_EQ(image.palette[i], 0u) << c.name << " " << i;
        EXPECT_EQ(image.at(0, 0), asColour(table[0])) << c.name;
        EXPECT_EQ(image.at(1, 0), asColour(table[1])) << c.name;
    }
}

TEST(MetafileBitmap, ThirtyTwoBitPixelsBecomeTwentyFourBitOnes)
{
    // Each pixel is blue, green, red and a fourth byte that is dropped: 0x10, 0x20, 0x30 reads as
    // 0x102030, with blue in the highest byte.
    const Dib d = MakeDib(2, 1, 32, 0, {}, {{0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF}});
    EmfWriter w = Picture();
    AddStretch(w, 0, 0, 10, 10, d);
    const RecordingReceiver r = ImportBitmap(w);
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.images[0].bpp, 24);
    EXPECT_EQ(r.images[0].at(0, 0), 0x102030u);
    EXPECT_EQ(r.images[0].at(1, 0), 0x405060u);
}

TEST(MetafileBitmap, BitmapsTheRecordCannotHoldMakeNothing)
{
    // Each case spoils one place in a record that would otherwise import, so an empty result comes
    // from that place alone.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    };
    // Offsets in the record (the body starts at 8).
    const Case cases[] = {
        {"header offset past the end", 48, 0x10000},
        {"bits offset past the end", 56, 0x10000},
        {"bits count past the end", 60, 0x7FFFFFFF},
        {"header size below 40", 52, 12},
        {"compressed", 80 + 16, BI_RLE8},
        {"zero width", 80 + 4, 0},
        {"unknown depth", 80 + 14, 7},
        {"planes times depth past an int", 80 + 12, 0xF400CD01u},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that no patch carries over into the next.
        EmfWriter probe = Picture();
        AddStretch(probe, 0, 0, 10, 10, FourColours(false));
        std::vector<uint8_t> bits = probe.finish();
        // The STRETCHDIBITS record follows the 108-byte header.
        const size_t record = 108;
        // Makes sure that the patch hits the bitmap record; it would miss if the picture began
        // with some other record.
        ASSERT_EQ(bits[record], EMR_STRETCHDIBITS);
        // The depth is a 16-bit field whose high byte is already 0, so changing the low byte from
        // 24 to 7 is enough. Four bytes written here would run on into the compression field.
        if (c.at == 80 + 14) {
            bits[record + c.at] = static_cast<uint8_t>(c.value);
        } else {
            // In the planes case these four bytes cover planes and depth together: 0xCD01 is 52481
            // and 0xF400 is 62464, whose product 3278173184 exceeds the largest 32-bit int,
            // 2147483647.
            std::memcpy(bits.data() + record + c.at, &c.value, 4);
        }
        RecordingReceiver r;
        ASSERT_EQ(Import(r, bits, kTenFrame), S_OK) << c.name;
        // Neither a style nor an object is sent, yet the import succeeds and the group is still
        // opened and closed.
        EXPECT_EQ(r.Kinds(), (std::vector<DWORD>{OBJREC_GROUP, OBJREC_GROUP_END})) << c.name;
    }
}

TEST(MetafileBitmap, APatternCopyWithoutBitmapIsAFilledRectangle)
{
    EmfWriter w = StyledPicture(true);
    AddPatternBlt(w, 10, 20, 100, 50, PATCOPY);
    // The same rectangle with an operation that ignores the brush; it must add nothing, so a
    // single rectangle is expected below.
    AddPatternBlt(w, 10, 20, 100, 50, BLACKNESS);
    const RecordingReceiver r = ImportBitmap(w);
    EXPECT_EQ(r.Kinds(), (std::vector<DWORD>{OBJREC_GROUP, STYLEREC_FILL, OBJREC_RECTANGLE, OBJREC_GROUP_END}));
    const std::vector<Sent> rects = r.OfKind(OBJREC_RECTANGLE);
    ASSERT_EQ(rects.size(), 1u);
    ExpectCorners(rects[0], {{100, 200}, {1100, 200}, {1100, 700}, {100, 700}});
    EXPECT_EQ(rects[0].u32(68), 1u);
    const auto refs = rects[0].refs();
    ASSERT_EQ(refs.size(), 4u);
    // The references follow the order of mfiSetStyleRefs: the fill first, in slot 1, and the pen
    // third.
    EXPECT_EQ(refs[0], (std::pair<LONG, DWORD>{100, 1}));
    EXPECT_EQ(refs[2].first, -1) << "no pen";

    EmfWriter none = Picture();
    // Stock object 5 is the null brush. The rectangle is still sent, but its fill reference stays
    // -1 and no fill record goes out.
    none.add(EMR_SELECTOBJECT, {static_cast<int64_t>(0x80000005u)});
    AddPatternBlt(none, 10, 20, 100, 50, PATCOPY);
    const RecordingReceiver empty = ImportBitmap(none);
    const std::vector<Sent> plain = empty.OfKind(OBJREC_RECTANGLE);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].refs()[0].first, -1) << "null brush: no fill";
    EXPECT_TRUE(empty.OfKind(STYLEREC_FILL).empty());
}

TEST(MetafileBitmap, SetBitsToDeviceCopiesTheSourceSize)
{
    const Dib d = FourColours(false);
    std::vector<uint8_t> body;
    // This record has 17 fields ahead of the bitmap, so its header starts at 17 * 4 + 8 = 76. It
    // has no destination size; the last two values are the first scan line and the number of
    // lines.
    for (int i = 0; i < 4; ++i) Put32(body, 0);
    for (int64_t v :
         {int64_t(10), int64_t(20), int64_t(0), int64_t(0), int64_t(2), int64_t(2), int64_t(76), int64_t(d.info.size()),
          int64_t(76 + d.info.size()), int64_t(d.bits.size()), int64_t(DIB_RGB_COLORS), int64_t(0), int64_t(2)})
        Put32(body, v);
    body.insert(body.end(), d.info.begin(), d.info.end());
    body.insert(body.end(), d.bits.begin(), d.bits.end());
    EmfWriter w = Picture();
    w.addBytes(EMR_SETDIBITSTODEVICE, body);
    const RecordingReceiver r = ImportBitmap(w);
    const std::vector<Sent> objects = r.OfKind(OBJREC_BITMAP);
    ASSERT_EQ(objects.size(), 1u);
    // The source's 2 by 2 pixels serve as the size, which makes 20 by 20 document units from (100,
    // 200).
    ExpectCorners(objects[0], {{100, 200}, {120, 200}, {120, 220}, {100, 220}});
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.images[0].at(0, 0), 0x0000FFu);
}

TEST(MetafileBitmap, ABitmapDrawnIntoAMetafileDcComesBack)
{
    const Dib d = FourColours(false);
    // A copy that can be written to, because the BITMAPINFO pointer made from it below is not
    // const.
    std::vector<uint8_t> info = d.info;
    // The record comes from a metafile DC here and not from AddStretch, so the import is also
    // checked against a layout these helpers did not write.
    const std::vector<uint8_t> bits = Recorded(nullptr, [&](HDC dc) {
        StretchDIBits(dc, 10, 20, 100, 50, 0, 0, 2, 2, d.bits.data(), reinterpret_cast<BITMAPINFO*>(info.data()),
                      DIB_RGB_COLORS, SRCCOPY);
    });
    RecordingReceiver r;
    ASSERT_EQ(Import(r, bits, kTenFrame), S_OK);
    ASSERT_EQ(r.images.size(), 1u);
    // White is the lower right pixel; finding it there shows that columns and rows kept their
    // places.
    EXPECT_EQ(r.images[0].at(1, 1), 0xFFFFFFu);
    ASSERT_EQ(r.OfKind(OBJREC_BITMAP).size(), 1u);
}

} // namespace
} // namespace mfi_test
