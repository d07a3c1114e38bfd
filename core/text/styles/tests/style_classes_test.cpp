// The fill, pen, arrow, bitmap and shadow style classes: every kind's record
// round trip, what each class takes, compares and packs, the bitmap style's
// images, the shadow's placement and the palette ids of style colours.
#include "style_test_util.h"

#include "fake_bitmap.h"
#include "kbl32c.h"
#include "kmf/runtime/kw_palette.h"
#include "win/com_object.h"

#include <cmath>
#include <functional>
#include <map>

using namespace style_test;

namespace {

// The palette id stays 0 because the colour is plain RGB. Stops that name a palette are written
// out by hand in the palette tests below.
tagFILLSTOP Stop(COLORREF colour, float at)
{
    return tagFILLSTOP{{COLORTYPE_RGB, colour, 0}, at};
}

// The kind goes into the record head while the body is built the same way, so one helper makes
// both fill and transparency records. The stops are taken by value and so stay alive while the
// packer reads them through the pointer.
Bytes Gradient(INT type, float cx, float cy, float angle, INT steps, std::vector<tagFILLSTOP> stops,
               DWORD kind = STYLEREC_FILL)
{
    return Packed([&](void* b, UINT n) {
        return stylePackGradientFill(b, n, type, cx, cy, angle, steps, UINT(stops.size()), stops.data(), kind, TRUE);
    });
}

// The data is taken by value so that cbSize can be set on the copy. Callers may therefore pass a
// zeroed struct, even a bare {}, and the packer still sees the size of the struct.
Bytes Shadow(tagMORSHADOWSTYLEDATA data)
{
    data.cbSize = sizeof data;
    return Packed([&](void* b, UINT n) { return stylePackShadow(b, n, &data); });
}

class StyleClasses : public TableTest {
protected:
    void TearDown() override
    {
        // These are the source images only. A bitmap style holds a copy of its own, so deleting
        // them here takes nothing from a style the table still has.
        for (short image : images) KBLDeleteImage(image);
        TableTest::TearDown();
    }

    // Byte i is seed + 7 * i cut to eight bits, so seed 3 gives 3, 10, 17 and so on. Depths up to
    // 8 also get a full palette of 1 << depth entries, 2 at one bit and 256 at eight, with the
    // seed as the blue part. The fixture deletes the image, so a test must not do so itself.
    short Image(int width, int height, int depth, BYTE seed)
    {
        const short image = KBLCreateImage(width, height, depth);
        BYTE* bits = KBLGetBits(image);
        for (DWORD i = 0; i < KBLSizeImage(image); ++i) bits[i] = BYTE(seed + 7 * i);
        for (int i = 0; i < (depth <= 8 ? 1 << depth : 0); ++i) KBLSetColorToPalette(image, i, RGB(i, 255 - i, seed));
        images.push_back(image);
        return image;
    }

    // The record carries just the handle, not the pixels, so the image must still exist in this
    // process when the record is applied.
    static Bytes HandleRecord(short image)
    {
        return Packed([&](void* b, UINT n) { return stylePackBitmap(b, n, image); });
    }

    // A private style of the class that took the record.
    IMorStyle* Applied(REFCLSID clsid, const Bytes& record, HRESULT expected = S_OK)
    {
        LONG id = -1;
        IMorStyle* style = nullptr;
        // The caller owns the reference handed out here, which is why the tests wrap the result in
        // a Ref at once.
        EXPECT_EQ(table->CreateStyle(clsid, &id, &style), S_OK);
        // S_OK means the class took the record's data. S_FALSE is expected where the record is of
        // a kind the class does not hold, and then at most the name is taken.
        EXPECT_EQ(style->Apply(record.head()), expected);
        return style;
    }

    // Returns 0 when the style has no bitmap interface. The tests rely on 0 never being a real
    // image.
    static short ImageOf(IMorStyle* style)
    {
        Ref<IMorBitmapStyle> bitmap;
        if (FAILED(style->QueryInterface(IID_IMorBitmapStyle, reinterpret_cast<void**>(bitmap.out())))) return 0;
        return static_cast<short>(bitmap->GetImage());
    }

    // Every image made by Image(), kept until TearDown deletes it.
    std::vector<short> images;
};

TEST_F(StyleClasses, EveryKindPacksBackToTheSameBytes)
{
    // Pens name their arrows, and bitmap fills their bitmap, by style id in the table. These
    // styles must exist before the records that point at them are built.
    const LONG arrow1 = Create(table, CLSID_CArrowStyle, Arrow(1));
    const LONG arrow2 = Create(table, CLSID_CArrowStyle, Arrow(2));
    const LONG bitmap = Create(table, CLSID_CBitmapStyle, HandleRecord(Image(3, 3, 24, 1)));
    const std::vector<tagFILLSTOP> stops = {Stop(RGB(0, 0, 0), 0), Stop(RGB(0, 128, 0), 0.4f),
                                            Stop(RGB(255, 255, 255), 1)};
    // All four start zeroed and set only some fields. Because whole records are compared later,
    // the fields left at zero have to come back as zero too.
    tagMORSHADOWSTYLEDATA solid{}, soft{}, bright{}, relative{};
    solid.dwType = SHADOW_SOLID;
    solid.x.nUnits = 300;
    solid.y.nUnits = -200;
    solid.color = {COLORTYPE_CMYK, 0x10203040, 0};
    soft.dwType = SHADOW_SOFT;
    soft.color = {COLORTYPE_RGB, RGB(20, 20, 20), 0};
    soft.fParam2 = 0.5f;
    soft.nBlur = 5000;
    soft.fSkew = 0.3f;
    bright.dwType = SHADOW_BRIGHTNESS;
    bright.fParam = -0.25f;
    // With SHADOW_RELATIVE the offsets are fractions of the shape's rectangle, so they are set
    // through fFraction instead of nUnits.
    relative.dwType = SHADOW_TRANSPARENT | SHADOW_RELATIVE;
    relative.x.fFraction = 0.1f;
    relative.y.fFraction = 0.2f;
    relative.fParam = 0.75f;
    // The class id is held by pointer, since the ids are globals that outlive the table of cases.
    struct Case {
        const char* what;
        const CLSID* clsid;
        Bytes record;
    };
    const Case cases[] = {
        {"no fill", &CLSID_CFillStyle, Packed([](void* b, UINT n) { return stylePackNullFill(b, n, 10, TRUE); })},
        {"named solid fill", &CLSID_CFillStyle, Named(SolidFill(RGB(1, 2, 3)), "Brick")},
        {"linear", &CLSID_CFillStyle, Gradient(FILL_LINEAR, 0, 0, 1, 30, stops)},
        {"radial", &CLSID_CFillStyle, Gradient(FILL_RADIAL, 0.2f, 0.3f, 0, 30, stops)},
        {"conic", &CLSID_CFillStyle, Gradient(FILL_CONIC, 0.5f, 0.5f, 2, 12, stops)},
        {"cross", &CLSID_CFillStyle, Gradient(FILL_CROSS, 0.5f, 0.5f, 0, 8, stops)},
        {"square", &CLSID_CFillStyle, Gradient(FILL_SQUARE, 0.1f, 0.9f, 0.5f, 8, stops)},
        {"contour", &CLSID_CFillStyle, Named(Gradient(FILL_CONTOUR, 0.5f, 0.5f, 0, 50, stops), "Glow")},
        {"bitmap fill", &CLSID_CFillStyle, Packed([&](void* b, UINT n) {
             return stylePackBitmapFill(b, n, TRUE, 2000, 1000, bitmap, STYLEREC_FILL, FALSE);
         })},
        {"transparency", &CLSID_CFillStyle2, Gradient(FILL_RADIAL, 0.5f, 0.5f, 0, 30, stops, STYLEREC_TRANSPARENCY)},
        {"plain pen", &CLSID_CPenStyle, SolidPen(100, RGB(5, 6, 7))},
        {"pen with arrows", &CLSID_CPenStyle, Named(SolidPen(100, RGB(5, 6, 7), arrow1, arrow2), "Arrowed")},
        {"dashed pen", &CLSID_CPenStyle, Packed([](void* b, UINT n) {
             return stylePackPen(b, n, 0x0F0F0F0F, 0x08000000, 25, RGB(9, 9, 9), 0, 2, 10, 77, 0.7f, 0.3f, -1, -1, 1);
         })},
        {"solid shadow", &CLSID_CShadowStyle, Shadow(solid)},
        {"soft shadow", &CLSID_CShadowStyle, Named(Shadow(soft), "Soft")},
        {"brightness shadow", &CLSID_CShadowStyle, Shadow(bright)},
        {"relative shadow", &CLSID_CShadowStyle, Shadow(relative)},
        {"arrow head", &CLSID_CArrowStyle, Named(Arrow(4.5f), "Spear")},
    };
    // Each record goes through a style twice. The first pass shows that the style packs what the
    // packer wrote, and the second that its own output is valid input and packs to the same bytes
    // again. A field dropped by Apply or by the pack shows up as a byte difference in the first
    // comparison.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IMorStyle> first(Applied(*c.clsid, c.record));
        const Bytes packed = PackOf(first.p);
        EXPECT_EQ(packed, c.record); // the packer's record and the style's pack agree
        // The check runs on the packed bytes alone, as for a record from elsewhere, so what a
        // style packs must also pass the foreign rules.
        EXPECT_EQ(styleCheckRecord(packed.data(), packed.size, STYLECHECK_FOREIGN), S_OK);
        Ref<IMorStyle> second(Applied(*c.clsid, packed));
        EXPECT_EQ(PackOf(second.p), packed);
    }
}

TEST_F(StyleClasses, BitmapPacksBackToTheSameBytesWithItsImage)
{
    // Unlike the handle records above, these carry the image in the record, so the result does not
    // depend on the source handle.
    struct Case {
        int width, height, depth;
    };
    // The widths include rows that end inside a byte: 9 pixels at one bit take 9 bits, and 5
    // pixels at four bits take 20. A size worked out by rounding down would lose the end of such
    // rows.
    const Case cases[] = {{9, 3, 1}, {5, 4, 4}, {3, 7, 8}, {6, 2, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const short image = Image(c.width, c.height, c.depth, BYTE(c.depth));
        Ref<IMorStyle> first(Applied(CLSID_CBitmapStyle, HandleRecord(image)));
        // Without this flag the pack would hold only the handle, as the 36-byte record in a later
        // test shows. The version in the head tells the two forms apart.
        const Bytes carried = PackOf(first.p, STYLEPACK_CARRY_IMAGE);
        EXPECT_EQ(carried.head()->dwVersion, BITMAPREC_IMAGE);
        EXPECT_EQ(carried.head()->dwKind, STYLEREC_BITMAP);
        EXPECT_EQ(styleCheckRecord(carried.data(), carried.size, STYLECHECK_FOREIGN), S_OK);
        Ref<IMorStyle> second(Applied(CLSID_CBitmapStyle, carried));
        EXPECT_EQ(PackOf(second.p, STYLEPACK_CARRY_IMAGE), carried);
        // The image itself came across, as an image of its own.
        const short copy = ImageOf(second.p);
        // Both images live in the same process, so an equal handle would mean that the style
        // shares the sender's image instead of owning one.
        EXPECT_NE(copy, image);
        EXPECT_EQ(KBLWidth(copy), c.width);
        EXPECT_EQ(KBLbpp(copy), c.depth);
        EXPECT_EQ(std::memcmp(KBLGetBits(copy), KBLGetBits(image), KBLSizeImage(image)), 0);
        // Only indexed depths have a palette. Entry 1 exists even at one bit, where Image() set it
        // to RGB(1, 254, seed).
        if (c.depth <= 8) {
            EXPECT_EQ(KBLGetColorFromPalette(copy, 1), KBLGetColorFromPalette(image, 1));
        }
    }
}

TEST_F(StyleClasses, TransparencyRecordOnlyNamesAFill)
{
    // One record is given to both fill classes: the plain fill class takes only its name, the
    // transparency class takes all of it.
    const Bytes record = Named(SolidFill(RGB(9, 9, 9), STYLEREC_TRANSPARENCY), "Veil");
    Ref<IMorStyle> fill(Applied(CLSID_CFillStyle, record, S_FALSE));
    const char* name = nullptr;
    fill->GetName(&name);
    EXPECT_STREQ(name, "Veil");
    // Starts as a non-null value so that the null checked below must have been written by GetData.
    void* data = reinterpret_cast<void*>(1);
    fill->GetData(&data);
    EXPECT_EQ(data, nullptr);
    UINT size = 0;
    // The style has a name but no data, so there is nothing to pack. A name alone does not make a
    // record.
    EXPECT_EQ(fill->GetPackSize(0, &size), E_UNEXPECTED);
    Ref<IMorStyle> transparency(Applied(CLSID_CFillStyle2, record, S_OK));
    CLSID clsid{};
    transparency->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_CFillStyle2);
    EXPECT_EQ(PackOf(transparency.p).head()->dwKind, STYLEREC_TRANSPARENCY);
    // A kind of 0 asks for the style's own record. Naming a kind that this class does not pack is
    // refused, even though the style has data.
    EXPECT_EQ(transparency->GetPackSize(STYLEREC_FILL, &size), E_INVALIDARG);
}

TEST_F(StyleClasses, PenKeepsItsSlotsAndTakesTheNamedOnes)
{
    const LONG start = Create(table, CLSID_CArrowStyle, Arrow(1));
    const LONG end = Create(table, CLSID_CArrowStyle, Arrow(2));
    // -1 stands for no arrow, so this pen starts with an empty start slot and a filled end slot.
    Ref<IMorStyle> pen(Applied(CLSID_CPenStyle, SolidPen(1, 0, -1, end)));
    // The count is that of the slots, not of the arrows in use: one slot is empty here and the
    // answer is still 2.
    ASSERT_EQ(pen->GetRefCount(), 2u);
    LONG slot = 0;
    pen->GetRef(0, &slot);
    EXPECT_EQ(slot, -1);
    pen->GetRef(1, &slot);
    EXPECT_EQ(slot, end);
    // A later record with only a start arrow leaves the end arrow in place.
    ASSERT_EQ(pen->Apply(SolidPen(2, 0, start, -1).head()), S_OK);
    pen->GetRef(0, &slot);
    EXPECT_EQ(slot, start);
    pen->GetRef(1, &slot);
    EXPECT_EQ(slot, end);
    // The painters' form of the pen.
    void* data = nullptr;
    ASSERT_EQ(pen->GetData(&data), S_OK);
    // The view belongs to the style and is not freed here. Width 2 comes from the second record,
    // so the data was replaced while the unnamed end slot was kept.
    const auto* view = static_cast<const tagMORPENSTYLEDATA*>(data);
    EXPECT_EQ(view->nWidth, 2);
    EXPECT_EQ(view->nJoin, PENJOIN_ROUND);
    EXPECT_EQ(view->dwPattern[0], kSolidPatternWord);
    // An RGB colour names no palette, so the painters get a null pointer here.
    EXPECT_EQ(view->color.palette, nullptr);
}

TEST_F(StyleClasses, FillComparisonLooksAtWhatTheTypeUses)
{
    // The two lists differ by one step of blue in the last stop, the smallest change a colour can
    // have, so a comparison that skips or rounds stops would fail.
    const std::vector<tagFILLSTOP> stops = {Stop(0, 0), Stop(RGB(255, 0, 0), 1)};
    const std::vector<tagFILLSTOP> other = {Stop(0, 0), Stop(RGB(255, 0, 1), 1)};
    struct Case {
        const char* what;
        Bytes a, b;
        HRESULT expected;
    };
    // S_OK means equal and S_FALSE different. A linear fill ignores its centre and a contour fill
    // its angle, so differences there still count as equal. A radial fill does use its centre, and
    // 0.5 against 0.6 in one coordinate is enough to tell two apart.
    const Case cases[] = {
        {"linear fills with other centres", Gradient(FILL_LINEAR, 0.1f, 0.1f, 1, 9, stops),
         Gradient(FILL_LINEAR, 0.9f, 0.5f, 1, 9, stops), S_OK},
        {"linear fills with other angles", Gradient(FILL_LINEAR, 0, 0, 1, 9, stops),
         Gradient(FILL_LINEAR, 0, 0, 2, 9, stops), S_FALSE},
        {"contour fills with other angles", Gradient(FILL_CONTOUR, 0.5f, 0.5f, 1, 9, stops),
         Gradient(FILL_CONTOUR, 0.5f, 0.5f, 2, 9, stops), S_OK},
        {"radial fills with other centres", Gradient(FILL_RADIAL, 0.5f, 0.5f, 0, 9, stops),
         Gradient(FILL_RADIAL, 0.5f, 0.6f, 0, 9, stops), S_FALSE},
        {"other steps", Gradient(FILL_CONIC, 0, 0, 0, 9, stops), Gradient(FILL_CONIC, 0, 0, 0, 10, stops), S_FALSE},
        {"other stops", Gradient(FILL_SQUARE, 0, 0, 0, 9, stops), Gradient(FILL_SQUARE, 0, 0, 0, 9, other), S_FALSE},
        {"more stops", Gradient(FILL_CROSS, 0, 0, 0, 9, stops), Gradient(FILL_CROSS, 0, 0, 0, 9, {Stop(0, 0)}),
         S_FALSE},
        {"equal solids", SolidFill(RGB(1, 2, 3)), SolidFill(RGB(1, 2, 3)), S_OK},
        {"other solids", SolidFill(RGB(1, 2, 3)), SolidFill(RGB(1, 2, 4)), S_FALSE},
        {"other types", SolidFill(0), Gradient(FILL_LINEAR, 0, 0, 0, 9, stops), S_FALSE},
        {"other tiles", Packed([](void* b, UINT n) { return stylePackBitmapFill(b, n, TRUE, 5, 5, -1, 10, 0); }),
         Packed([](void* b, UINT n) { return stylePackBitmapFill(b, n, TRUE, 5, 6, -1, 10, 0); }), S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IMorStyle> a(StyleOf(Create(table, CLSID_CFillStyle, c.a)));
        Ref<IMorStyle> b(StyleOf(Create(table, CLSID_CFillStyle, c.b)));
        ASSERT_TRUE(a.p && b.p);
        EXPECT_EQ(a->Compare(b.p), c.expected);
    }
}

TEST_F(StyleClasses, ArrowsAreNeverEqualAndPackTheirName)
{
    Ref<IMorStyle> a(StyleOf(Create(table, CLSID_CArrowStyle, Arrow(1))));
    Ref<IMorStyle> b(StyleOf(Create(table, CLSID_CArrowStyle, Arrow(1))));
    // Both were made from the same outline and still differ, so arrows with equal records are
    // never treated as one.
    EXPECT_EQ(a->Compare(b.p), S_FALSE);
    Ref<IMorStyle> named(Applied(CLSID_CArrowStyle, Named(Arrow(1), "Barb")));
    UINT size = 0;
    ASSERT_EQ(named->GetPackSize(0, &size), S_OK);
    // The unnamed record gives the offset where the name begins. "Barb" adds four letters and the
    // ending zero, which makes the 5 bytes, with no padding in between.
    const UINT outline = Arrow(1).size;
    EXPECT_EQ(size, outline + 5);
    const Bytes packed = PackOf(named.p);
    EXPECT_STREQ(reinterpret_cast<const char*>(packed.data() + outline), "Barb");
}

TEST_F(StyleClasses, ShadowsTakeOnlyTheirOwnBodySize)
{
    Ref<IMorStyle> shadow(Applied(CLSID_CShadowStyle, Shadow({})));
    Bytes wrong = Shadow({});
    // The body begins at byte 32, right after the record head, and its first field is its own
    // size. Apply must refuse a size that is not that of the shadow data.
    wrong.at<DWORD>(32) = 41;
    EXPECT_EQ(shadow->Apply(wrong.head()), E_INVALIDARG);
    // A pen record leaves the shadow without data. That is S_FALSE and not an error, unlike the
    // wrong size above.
    Ref<IMorStyle> empty(Applied(CLSID_CShadowStyle, SolidPen(1, 0), S_FALSE));
    UINT size = 0;
    EXPECT_EQ(empty->GetPackSize(0, &size), E_UNEXPECTED);
    // An empty style cannot be compared for its data.
    ASSERT_EQ(empty->SetPrivate(FALSE), S_OK);
    // A private style compares as different before its data matters, so both are made public. Only
    // then does Compare reach the missing data and fail.
    ASSERT_EQ(shadow->SetPrivate(FALSE), S_OK);
    EXPECT_EQ(empty->Compare(shadow.p), E_UNEXPECTED);
}

// ---------------------------------------------------------------------------
// Bitmap styles: images of this process are checked and copied; the style
// owns its copy.

// The image a new one replaces stays, as a view's drawing thread may be
// drawing it, until the style goes; then every image the style had goes.
TEST_F(StyleClasses, BitmapTakesACopyAndDropsTheOldOneWithTheStyle)
{
    const short sent = Image(4, 4, 8, 3);
    const LONG id = Create(table, CLSID_CBitmapStyle, HandleRecord(sent));
    Ref<IMorStyle> style(StyleOf(id));
    const short first = ImageOf(style.p);
    EXPECT_NE(first, 0);
    EXPECT_NE(first, sent);
    // The same handle is sent again and a new copy is still made, so the style must not assume
    // that an equal handle means unchanged pixels.
    ASSERT_EQ(style->Apply(HandleRecord(sent).head()), S_OK);
    const short second = ImageOf(style.p);
    EXPECT_NE(second, first);
    EXPECT_EQ(KBLWidth(first), 4); // the first copy stays while the style lives
    EXPECT_EQ(KBLWidth(sent), 4);  // the sender's stays
    WORD handle = 0;
    // A bitmap style hands out the handle itself here, not a pointer to data. The variable is only
    // a WORD wide, so GetData may write no more than that.
    ASSERT_EQ(style->GetData(reinterpret_cast<void**>(&handle)), S_OK);
    EXPECT_EQ(short(handle), second);
    UINT size = 0;
    ASSERT_EQ(style->GetPackSize(0, &size), S_OK);
    // 32 bytes of head and a 4-byte handle.
    EXPECT_EQ(size, 36u);
    const Bytes packed = PackOf(style.p);
    // The cast through WORD keeps a negative handle from being sign-extended: -2 has to be stored
    // as 0xFFFE, not as 0xFFFFFFFE.
    EXPECT_EQ(packed.at<DWORD>(32), DWORD(WORD(second)));
    // Calling out() drops the test's own reference. Without it the style would outlive
    // ReleaseStyle and its images would still be there below.
    style.out();
    ASSERT_EQ(table->ReleaseStyle(id), S_OK);
    // A width of 0 is how a deleted image shows itself. The replaced copy and the current one both
    // go with the style, the sender's does not.
    EXPECT_EQ(KBLWidth(first), 0);
    EXPECT_EQ(KBLWidth(second), 0);
    EXPECT_EQ(KBLWidth(sent), 4);
}

TEST_F(StyleClasses, BitmapRefusesHandlesThatNameNoImage)
{
    const short gone = KBLCreateImage(2, 2, 24);
    KBLDeleteImage(gone);
    const short kept = Image(2, 2, 24, 9);
    Ref<IMorStyle> style(Applied(CLSID_CBitmapStyle, HandleRecord(kept)));
    // The handle of the copy, noted so that each refused record can be shown to leave it in place.
    const short own = ImageOf(style.p);
    struct Case {
        const char* what;
        Bytes record;
    };
    const Case cases[] = {
        {"a deleted image", HandleRecord(gone)},
        {"no image", HandleRecord(0)},
        {"a number no image ever had", HandleRecord(0x7000)},
        {"a record of another kind", SolidFill(1)},
        {"a short record",
         [] {
             Bytes r = HandleRecord(1);
             // 32 bytes is the head alone, so the record claims to have no room for the handle
             // that its body should hold.
             r.head()->cbSize = 32;
             return r;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(style->Apply(c.record.head()), E_INVALIDARG);
        EXPECT_EQ(ImageOf(style.p), own);
    }
    Ref<IMorBitmapStyle> bitmap;
    ASSERT_EQ(style->QueryInterface(IID_IMorBitmapStyle, reinterpret_cast<void**>(bitmap.out())), S_OK);
    // The interface follows the same rule as Apply: a handle without an image is refused.
    EXPECT_EQ(bitmap->SetImage(gone), E_INVALIDARG);
    EXPECT_EQ(bitmap->SetImage(own), S_FALSE); // its own image stays alive
    EXPECT_EQ(KBLWidth(own), 2);
    GUID category{};
    ASSERT_EQ(style->GetCategory(&category), S_OK);
    EXPECT_EQ(category, STYLECAT_BITMAP);
    EXPECT_FALSE(style->NeedsResolve());
}

TEST_F(StyleClasses, BitmapCopiedIntoAnotherTableHasAnImageOfItsOwn)
{
    const LONG id = Create(table, CLSID_CBitmapStyle, HandleRecord(Image(3, 3, 24, 5)));
    Ref<IMorStyle> original(StyleOf(id));
    const short mine = ImageOf(original.p);
    Ref<IMorStyleTable> other(NewTable());
    LONG copied = -1;
    Ref<IMorStyle> copy;
    // The copy crosses tables, so the image has to be copied as well. With a shared handle,
    // releasing either style would delete the image of the other.
    ASSERT_EQ(other->CopyStyle(table, id, TRUE, &copied, copy.out()), S_OK);
    const short theirs = ImageOf(copy.p);
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(copy->Compare(original.p), S_FALSE); // the copy is private
    // The reference is dropped first so that ReleaseStyle really ends the style. Only the copied
    // image goes, and the original keeps its own until its style is released in turn.
    copy.out();
    ASSERT_EQ(other->ReleaseStyle(copied), S_OK);
    EXPECT_EQ(KBLWidth(theirs), 0);
    EXPECT_EQ(KBLWidth(mine), 3);
    original.out();
    ASSERT_EQ(table->ReleaseStyle(id), S_OK);
    EXPECT_EQ(KBLWidth(mine), 0);
}

class FakeBitmapLibrary : public StyleClasses {
protected:
    void SetUp() override
    {
        StyleClasses::SetUp();
        // The log is cleared before each test because the tests check absolute counts, such as one
        // copy after one Apply.
        kmf_fake_bitmap::ResetLog();
        kmf_fake_bitmap::Install();
    }
    void TearDown() override
    {
        // The fake goes before the base tear-down, the reverse of the set-up order, so the fixture
        // deletes its images with the fake no longer installed.
        kmf_fake_bitmap::Uninstall();
        StyleClasses::TearDown();
    }
};

TEST_F(FakeBitmapLibrary, CopiesGoThroughTheLibraryAndAFailedOneKeepsTheImage)
{
    const short sent = Image(2, 2, 24, 1);
    Ref<IMorStyle> style(Applied(CLSID_CBitmapStyle, HandleRecord(sent)));
    EXPECT_EQ(kmf_fake_bitmap::GetLog().copies, 1);
    EXPECT_EQ(kmf_fake_bitmap::GetLog().lastCopyFlag, 1);
    EXPECT_EQ(kmf_fake_bitmap::GetLog().lastCopied, sent);
    const short own = ImageOf(style.p);
    kmf_fake_bitmap::GetLog().failCopies = true;
    EXPECT_EQ(style->Apply(HandleRecord(sent).head()), E_OUTOFMEMORY);
    // The new copy has to be made before the old image is given up. If the old one were dropped
    // first, a failed copy would leave the style without an image.
    EXPECT_EQ(ImageOf(style.p), own);
    EXPECT_EQ(KBLWidth(own), 2);
}

TEST_F(FakeBitmapLibrary, EqualityIsTheLibrarysAnswer)
{
    Ref<IMorStyle> a(StyleOf(Create(table, CLSID_CBitmapStyle, HandleRecord(Image(2, 2, 24, 1)))));
    kmf_fake_bitmap::GetLog().compareAnswer = 1; // the library says every two images are equal
    // This image differs in size, depth and pixels, so only the library's answer can make the two
    // equal.
    const LONG other = Create(table, CLSID_CBitmapStyle, HandleRecord(Image(5, 5, 8, 2)));
    EXPECT_GT(kmf_fake_bitmap::GetLog().compares, 0);
    Ref<IMorStyle> b(StyleOf(other));
    EXPECT_EQ(a.p, b.p); // folded into the first
    kmf_fake_bitmap::GetLog().compareAnswer = 0;
    // Both pointers are the same style by now, yet the answer is S_FALSE. Compare asks the library
    // even then and takes no short cut for a style compared with itself.
    EXPECT_EQ(a->Compare(b.p), S_FALSE);
}

// ---------------------------------------------------------------------------
// Shadow placement.

TEST(ShadowMatrix, OffsetsAndSlant)
{
    // Points are row vectors: eM11 and eM21 make up x, eM12 and eM22 make up y, and the offsets
    // are added last.
    auto map = [](const tagTRANSFORMMATRIX2D& m, double x, double y) {
        return std::pair<double, double>(x * m.eM11 + y * m.eM21 + m.eDx, x * m.eM12 + y * m.eM22 + m.eDy);
    };
    struct Case {
        const char* what;
        DWORD type;
        float x, y; // fractions with SHADOW_RELATIVE, else units
        RECT rect;
        double dx, dy;
    };
    // Relative offsets are fractions of the rectangle's size: 0.5 of 100 is 50 and 0.25 of 40 is
    // 10, whichever corner is given first. -0.33 of 10 is -3.3 and becomes -3, where rounding down
    // would give -4. Absolute offsets ignore the rectangle.
    const Case cases[] = {
        {"relative", SHADOW_SOLID | SHADOW_RELATIVE, 0.5f, 0.25f, {0, 0, 100, 40}, 50, 10},
        {"relative, rectangle given the other way",
         SHADOW_SOLID | SHADOW_RELATIVE,
         0.5f,
         0.25f,
         {100, 40, 0, 0},
         50,
         10},
        {"relative, truncated toward zero", SHADOW_SOLID | SHADOW_RELATIVE, -0.33f, 0.33f, {0, 0, 10, 10}, -3, 3},
        {"absolute", SHADOW_SOLID, 3, -4, {10, 10, 20, 20}, 3, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagMORSHADOWSTYLEDATA shadow{};
        shadow.cbSize = sizeof shadow;
        shadow.dwType = c.type;
        if (c.type & SHADOW_RELATIVE) {
            shadow.x.fFraction = c.x;
            shadow.y.fFraction = c.y;
        } else {
            shadow.x.nUnits = INT(c.x);
            shadow.y.nUnits = INT(c.y);
        }
        tagTRANSFORMMATRIX2D m{};
        ASSERT_EQ(shadowPrepareMatrix(&shadow, &c.rect, &m), S_OK);
        // Without a slant the matrix is a pure move, so exact comparison is fine here. The slanted
        // case below needs tolerances.
        EXPECT_EQ(m.eM11, 1);
        EXPECT_EQ(m.eM12, 0);
        EXPECT_EQ(m.eM21, 0);
        EXPECT_EQ(m.eM22, 1);
        EXPECT_EQ(m.eDx, c.dx);
        EXPECT_EQ(m.eDy, c.dy);
    }

    // Slanted by pi/4 about the left-bottom corner: that corner moves by the
    // offset only, the height shrinks by cos(pi/4) and the top leans over.
    tagMORSHADOWSTYLEDATA slant{};
    slant.cbSize = sizeof slant;
    slant.dwType = SHADOW_SOLID;
    slant.x.nUnits = 7;
    slant.y.nUnits = 5;
    slant.fSkew = 0.78539816f;
    // 200 wide and 400 high, with the left-bottom corner at (100, 600). The offset of 7 and 5
    // takes that corner to (107, 605).
    const RECT rect = {100, 200, 300, 600};
    tagTRANSFORMMATRIX2D m{};
    ASSERT_EQ(shadowPrepareMatrix(&slant, &rect, &m), S_OK);
    const auto corner = map(m, 100, 600);
    EXPECT_NEAR(corner.first, 107, 1e-6);
    EXPECT_NEAR(corner.second, 605, 1e-6);
    EXPECT_NEAR(m.eM22, std::cos(0.78539816), 1e-6);
    EXPECT_NEAR(m.eM11, 1, 1e-9);
    EXPECT_NEAR(m.eM12, 0, 1e-9);
    const auto top = map(m, 100, 200); // 400 above the corner
    // cos(pi/4) is about 0.7071, so the 400 units shrink to about 282.8 and the top lands near
    // 322.2.
    EXPECT_NEAR(top.second, 605 - 400 * std::cos(0.78539816), 1e-4);
    // Only the amount of the lean is checked; fabs leaves its direction open.
    EXPECT_GT(std::fabs(top.first - 107), 100); // leaned sideways
    EXPECT_EQ(shadowPrepareMatrix(nullptr, &rect, &m), E_INVALIDARG);
}

// ---------------------------------------------------------------------------
// Palette colours name their palette by the document's id for it.

class Directory final : public KvComObject<Directory, KvIids<IMorPaletteDirectory, IID_IMorPaletteDirectory>> {
public:
    // An unknown id gives null, which is how a style learns to refuse a record. The palette is
    // returned without a new reference.
    STDMETHODIMP_(CKWPalette*) FindPalette(DWORD id) override
    {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
    // The reverse search, used when a palette has to be named by its id. 0 means not found, so no
    // palette may be stored under 0. A palette listed twice is found under its lowest id, since
    // the map is ordered.
    STDMETHODIMP_(DWORD) FindPaletteId(CKWPalette* palette) override
    {
        for (const auto& [id, p] : byId)
            if (p == palette) return id;
        return 0;
    }
    // Plain pointers without references: whoever fills the map must keep the palettes alive as
    // long as the directory is used.
    std::map<DWORD, CKWPalette*> byId;
};

class PaletteColours : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        first = new CKWPalette;
        second = new CKWPalette;
        directory = new Directory;
        // The directory needs this AddRef to match the Release in TearDown, whereas the palettes
        // are released there on the reference they were created with.
        directory->AddRef();
        directory->byId = {{1, first}, {2, second}};
        Attach(table, directory);
    }
    void TearDown() override
    {
        // The base tear-down comes first, while the directory and the palettes that the table's
        // styles may point at still exist.
        TableTest::TearDown();
        directory->Release();
        first->Release();
        second->Release();
    }
    // A null directory detaches the current one. The ASSERT macros return only from this function,
    // so after a failure here the calling test carries on.
    static void Attach(IMorStyleTable* t, IMorPaletteDirectory* d)
    {
        Ref<IMorStylePalettes> palettes;
        ASSERT_EQ(t->QueryInterface(IID_IMorStylePalettes, reinterpret_cast<void**>(palettes.out())), S_OK);
        ASSERT_EQ(palettes->SetPaletteDirectory(d), S_OK);
    }
    static Bytes PalettePen(DWORD palette, DWORD index)
    {
        // SolidPen takes only an RGB value, so the colour is overwritten in the packed body at
        // byte 32. Its fields are the type, the entry index and the palette id.
        Bytes pen = SolidPen(10, 0);
        pen.at<tagMORPENRECORDDATA>(32).color = {COLORTYPE_PALETTE, index, palette};
        return pen;
    }

    CKWPalette* first = nullptr;
    CKWPalette* second = nullptr;
    Directory* directory = nullptr;
};

TEST_F(PaletteColours, OnlyIdsOfTheDocumentsPalettesAreTaken)
{
    LONG penId = -1;
    Ref<IMorStyle> pen;
    ASSERT_EQ(table->CreateStyle(CLSID_CPenStyle, &penId, pen.out()), S_OK);
    ASSERT_EQ(pen->Apply(PalettePen(2, 17).head()), S_OK);
    void* data = nullptr;
    ASSERT_EQ(pen->GetData(&data), S_OK);
    // The record names the palette by id 2 and the painters' view holds the palette itself, while
    // the entry index 17 passes through unchanged.
    EXPECT_EQ(static_cast<tagMORPENSTYLEDATA*>(data)->color.palette, second);
    EXPECT_EQ(static_cast<tagMORPENSTYLEDATA*>(data)->color.value, 17u);
    // An id the document does not have is refused, and the pen stays.
    EXPECT_EQ(pen->Apply(PalettePen(3, 1).head()), E_INVALIDARG);
    EXPECT_EQ(PackOf(pen.p).at<tagMORPENRECORDDATA>(32).color.dwPalette, 2u);
    // Entry indexes without a palette id stand alone.
    EXPECT_EQ(pen->Apply(PalettePen(0, 4).head()), S_OK);

    struct Case {
        const char* what;
        const CLSID* clsid;
        Bytes record;
    };
    // Id 9 is not in the directory, which has only 1 and 2. The first stop is valid, so the check
    // must go through all stops and not end at the first.
    tagFILLSTOP stops[2] = {Stop(0, 0), {{COLORTYPE_PALETTE, 2, 9}, 1}};
    tagMORSHADOWSTYLEDATA shadow{};
    shadow.dwType = SHADOW_SOFT;
    shadow.color = {COLORTYPE_PALETTE, 1, 9};
    Bytes solid = SolidFill(0);
    // The fill's colour is patched into the finished record in the same way as in PalettePen().
    solid.at<tagMORFILLSTYLEDATA>(32).solid = {COLORTYPE_PALETTE, 1, 9};
    const Case refused[] = {
        {"a gradient stop", &CLSID_CFillStyle, Packed([&](void* b, UINT n) {
             return stylePackGradientFill(b, n, FILL_LINEAR, 0, 0, 0, 4, 2, stops, STYLEREC_FILL, FALSE);
         })},
        {"a solid fill", &CLSID_CFillStyle, solid},
        {"a soft shadow", &CLSID_CShadowStyle, Shadow(shadow)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        LONG id = -1;
        Ref<IMorStyle> style;
        ASSERT_EQ(table->CreateStyle(*c.clsid, &id, style.out()), S_OK);
        EXPECT_EQ(style->Apply(c.record.head()), E_INVALIDARG);
    }
}

TEST_F(PaletteColours, WithoutADirectoryNoPaletteIdIsTaken)
{
    // The fixture attached a directory in SetUp. With it gone even id 1, which it did have, must
    // be refused, while id 0 needs no lookup.
    Attach(table, nullptr);
    LONG id = -1;
    Ref<IMorStyle> pen;
    ASSERT_EQ(table->CreateStyle(CLSID_CPenStyle, &id, pen.out()), S_OK);
    EXPECT_EQ(pen->Apply(PalettePen(1, 3).head()), E_INVALIDARG);
    EXPECT_EQ(pen->Apply(PalettePen(0, 3).head()), S_OK);
}

TEST_F(PaletteColours, CopiesIntoAnotherDocumentTakeItsIds)
{
    const LONG id = Create(table, CLSID_CPenStyle, PalettePen(2, 5));
    Ref<IMorStyleTable> other(NewTable());
    Directory* theirs = new Directory;
    theirs->AddRef();
    // This document knows the same palette object under 7 instead of 2. The copy must go from id 2
    // to the palette in the source and from there to id 7 here; carrying the number 2 over would
    // name nothing.
    theirs->byId = {{7, second}};
    Attach(other.p, theirs);
    LONG copied = -1;
    Ref<IMorStyle> copy;
    ASSERT_EQ(other->CopyStyle(table, id, TRUE, &copied, copy.out()), S_OK);
    EXPECT_EQ(PackOf(copy.p).at<tagMORPENRECORDDATA>(32).color.dwPalette, 7u);
    // A palette the other document does not have: no copy is left behind.
    const LONG unknown = Create(table, CLSID_CPenStyle, PalettePen(1, 5));
    EXPECT_EQ(other->CopyStyle(table, unknown, TRUE, &copied, nullptr), E_INVALIDARG);
    // The variable still held the id of the first copy, so the failed call must have reset it.
    EXPECT_EQ(copied, -1);
    LONG next = -1;
    ASSERT_EQ(other->CreateStyle(CLSID_CPenStyle, &next, nullptr), S_OK);
    // The id of the next style shows whether the failed copy used one up.
    EXPECT_EQ(next, 26);
    // The copy is let go and the directory detached before the test gives up its own reference to
    // the directory.
    copy.out();
    Attach(other.p, nullptr);
    theirs->Release();
}

} // namespace
