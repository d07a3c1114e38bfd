// The style table: the built-in styles, ids and their reuse, use counts
// through creation, copy-on-write editing and release, folding of equal
// edited styles, enumeration, copies between tables and the table's end.
#include "style_test_util.h"

#include "kbl32c.h"
#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"

using namespace style_test;

namespace {

// Checks the style table from outside, through ids, use counts and what GetStyle hands back. The
// tests create styles from packed records, which gives the creator one use; a further holder or
// another style's reference adds one, and the release of the last use frees the id. Editing is a
// pair of EditStyle calls, TRUE to begin and FALSE to publish, and the id can change at either
// call. Expected ids depend on a new table already holding 0 to 24, so the order of creations
// within a test matters.
struct Builtin {
    LONG id;
    const CLSID* clsid;
    // Pens: width, colour, the two pattern words. Fills: type and colour.
    INT width;
    COLORREF colour;
    DWORD pattern;
    INT fillType;
};

// Pens 0 and 2 differ just in the pattern: no bits set for 0, all 64 for 2. COLORREF has red in
// the low byte, so 0x0000FF for pen 24 is red.
const Builtin kPens[] = {
    {0, &CLSID_CPenStyle, 0, RGB(0, 0, 0), 0, 0},
    {2, &CLSID_CPenStyle, 0, RGB(0, 0, 0), 0xFFFFFFFF, 0},
    {4, &CLSID_CPenStyle, 0, RGB(255, 255, 255), 0xFFFFFFFF, 0},
    {6, &CLSID_CPenStyle, 0, RGB(128, 128, 128), 0xFFFFFFFF, 0},
    {24, &CLSID_CPenStyle, 0, 0x0000FF, 0xFFFFFFFF, 0},
};
const Builtin kFills[] = {
    {1, &CLSID_CFillStyle, 0, 0, 0, FILL_NONE},
    {3, &CLSID_CFillStyle, 0, RGB(0, 0, 0), 0, FILL_SOLID},
    {5, &CLSID_CFillStyle, 0, RGB(255, 255, 255), 0, FILL_SOLID},
    {7, &CLSID_CFillStyle, 0, RGB(128, 128, 128), 0, FILL_SOLID},
};

using StyleTable = TableTest;

TEST_F(StyleTable, BuiltinPensAndFills)
{
    for (const Builtin& row : kPens) {
        SCOPED_TRACE(row.id);
        Ref<IMorStyle> style(StyleOf(row.id));
        ASSERT_NE(style.p, nullptr);
        CLSID clsid{};
        ASSERT_EQ(style->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, *row.clsid);
        EXPECT_FALSE(style->IsPrivate());
        EXPECT_EQ(style->GetUseCount(), 1); // the table's own
        EXPECT_EQ(style->GetRefCount(), 0u);
        Bytes pen = PackOf(style.p);
        // The pen's body begins at byte 32 of the packed record. Later tests read the width
        // directly at byte 52, which is byte 20 of this body.
        const auto& body = pen.at<tagMORPENRECORDDATA>(32);
        EXPECT_EQ(body.cbSize, 56u);
        EXPECT_EQ(body.dwFlags, 0u);
        EXPECT_EQ(body.nWidth, row.width);
        EXPECT_EQ(body.color.nType, COLORTYPE_RGB);
        EXPECT_EQ(body.color.crValue, row.colour);
        EXPECT_EQ(body.dwPattern[0], row.pattern);
        EXPECT_EQ(body.dwPattern[1], row.pattern);
        EXPECT_EQ(body.nJoin, 2);
        EXPECT_EQ(body.nCap, 0);
        EXPECT_EQ(body.nMiter, 2);
        EXPECT_EQ(body.fNibAngle, 0.0f);
        EXPECT_EQ(body.fNibProportion, 1.0f);
    }
    for (const Builtin& row : kFills) {
        SCOPED_TRACE(row.id);
        Ref<IMorStyle> style(StyleOf(row.id));
        ASSERT_NE(style.p, nullptr);
        CLSID clsid{};
        ASSERT_EQ(style->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, *row.clsid);
        void* data = nullptr;
        ASSERT_EQ(style->GetData(&data), S_OK);
        const auto* fill = static_cast<const tagMORFILLSTYLEDATA*>(data);
        EXPECT_EQ(fill->cbSize, 36u);
        EXPECT_EQ(fill->nType, row.fillType);
        EXPECT_EQ(fill->nFlag, 0);
        if (row.fillType == FILL_SOLID) {
            EXPECT_EQ(fill->solid.crValue, row.colour);
        }
    }
}

TEST_F(StyleTable, BuiltinArrowsAreTheDefaultHeadsInOrder)
{
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(i);
        int which = i;
        float width = 0;
        // The test makes its own default head to compare with the built-in at id 10 + i, and
        // deletes it at the end of the pass. The comparison covers width, packed size and line
        // count.
        tagFMEGAPPLINE* head = CreateDefaultArrows(which, &width);
        ASSERT_NE(head, nullptr);
        Ref<IMorStyle> style(StyleOf(10 + i));
        ASSERT_NE(style.p, nullptr);
        CLSID clsid{};
        style->GetClassID(&clsid);
        EXPECT_EQ(clsid, CLSID_CArrowStyle);
        void* data = nullptr;
        ASSERT_EQ(style->GetData(&data), S_OK);
        const auto* arrow = static_cast<const tagMORARROWDATA*>(data);
        EXPECT_EQ(arrow->fWidth, width);
        EXPECT_EQ(int(arrow->outline.cbSize), fmpplFMegaPackCalcSizeFromFMPPL(head));
        EXPECT_EQ(arrow->outline.nLines, head->nLines);
        Delete(head);
    }
}

TEST_F(StyleTable, TextBuiltinsAreTheFontAndParagraphStyles)
{
    const CLSID* classes[] = {&CLSID_CFontStyle, &CLSID_CParagraphStyle};
    for (LONG id : {8, 9}) {
        Ref<IMorStyle> style(StyleOf(id));
        ASSERT_NE(style.p, nullptr);
        CLSID clsid{};
        EXPECT_EQ(style->GetClassID(&clsid), S_OK);
        EXPECT_TRUE(clsid == *classes[id - 8]);
    }
    // The built-ins fill ids 0 to 24: five pens, four fills, two text styles and fourteen arrows
    // make 25. The first created style is therefore 25, and an equal second pen takes 26 instead
    // of sharing.
    EXPECT_EQ(Create(table, CLSID_CPenStyle, SolidPen(1, 0)), 25);
    EXPECT_EQ(Create(table, CLSID_CPenStyle, SolidPen(1, 0)), 26);
}

TEST_F(StyleTable, LowestFreeIdComesFirst)
{
    const LONG a = Create(table, CLSID_CPenStyle, SolidPen(1, 0));
    const LONG b = Create(table, CLSID_CPenStyle, SolidPen(2, 0));
    const LONG c = Create(table, CLSID_CPenStyle, SolidPen(3, 0));
    EXPECT_EQ(std::vector<LONG>({a, b, c}), std::vector<LONG>({25, 26, 27}));
    // This is the last use of 26, so the id becomes free. The next creation takes it, and the one
    // after skips 27, which c still holds, and gets 28.
    EXPECT_EQ(table->ReleaseStyle(b), S_OK);
    EXPECT_EQ(StyleOf(b), nullptr);
    EXPECT_EQ(Create(table, CLSID_CPenStyle, SolidPen(4, 0)), 26);
    EXPECT_EQ(Create(table, CLSID_CPenStyle, SolidPen(5, 0)), 28);
}

TEST_F(StyleTable, SecondTopPageStartsAt8192)
{
    LONG id = -1;
    // Makes 8168 styles so that ids 25 to 8192 are taken without a gap; a gap below 4000 would be
    // reused before the id released further down.
    for (LONG expected = 25; expected <= 8192; ++expected) {
        ASSERT_EQ(table->CreateStyle(CLSID_CShadowStyle, &id, nullptr), S_OK);
        ASSERT_EQ(id, expected);
    }
    EXPECT_EQ(Uses(table, 8192), 1);
    // A free id in the first page still comes before the second page's next.
    ASSERT_EQ(table->ReleaseStyle(4000), S_OK);
    ASSERT_EQ(table->CreateStyle(CLSID_CShadowStyle, &id, nullptr), S_OK);
    EXPECT_EQ(id, 4000);
    ASSERT_EQ(table->CreateStyle(CLSID_CShadowStyle, &id, nullptr), S_OK);
    EXPECT_EQ(id, 8193);
}

TEST_F(StyleTable, UseErrors)
{
    EXPECT_EQ(table->ReleaseStyle(-1), E_INVALIDARG);
    EXPECT_EQ(table->ReleaseStyle(60), E_INVALIDARG);     // an empty slot of a page that exists
    EXPECT_EQ(table->ReleaseStyle(900000), E_INVALIDARG); // no page
    EXPECT_EQ(table->AddRefStyle(-1), E_INVALIDARG);
    EXPECT_EQ(table->AddRefStyle(60), E_INVALIDARG);
    // Starts as a non-null value so that the check after the failed call shows the table clearing
    // it; id = 5 below does the same for the -1 of a failed creation.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(table->GetStyle(60, &out, IID_IMorStyle), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(table->GetStyle(3, nullptr, IID_IMorStyle), E_INVALIDARG);
    EXPECT_EQ(table->GetStyle(3, &out, IID_IMorBitmapStyle), E_NOINTERFACE);
    LONG id = 5;
    EXPECT_TRUE(FAILED(table->CreateStyle(CLSID_CStyleTable, &id, nullptr))); // not a style
    EXPECT_EQ(id, -1);
    EXPECT_EQ(table->CreateStyle(CLSID_CPenStyle, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(StyleTable, EditingASharedStyleCopiesIt)
{
    const LONG shared = Create(table, CLSID_CPenStyle, Named(SolidPen(10, RGB(0, 0, 255)), "Blue"));
    ASSERT_EQ(table->AddRefStyle(shared), S_OK); // a second holder
    ASSERT_EQ(Uses(table, shared), 2);

    LONG mine = -1;
    Ref<IMorStyle> copy;
    // Two holders share the style, so beginning an edit takes one use from it (2 to 1) and puts
    // that use on a private copy with a new id. The caller must carry on with mine, not shared,
    // from here.
    ASSERT_EQ(table->EditStyle(shared, &mine, copy.out(), TRUE), S_OK);
    EXPECT_NE(mine, shared);
    EXPECT_EQ(Uses(table, shared), 1); // the editor's use moved to the copy
    EXPECT_EQ(Uses(table, mine), 1);
    EXPECT_TRUE(copy->IsPrivate());
    const char* name = "x";
    EXPECT_EQ(copy->GetName(&name), S_FALSE); // a copy has no name

    ASSERT_EQ(copy->Apply(SolidPen(40, RGB(255, 0, 0)).head()), S_OK);
    LONG published = -1;
    ASSERT_EQ(table->EditStyle(mine, &published, nullptr, FALSE), S_OK);
    EXPECT_EQ(published, mine); // pens are not folded
    EXPECT_FALSE(copy->IsPrivate());
    // The other holder's style is untouched.
    Ref<IMorStyle> original(StyleOf(shared));
    EXPECT_EQ(PackOf(original.p).at<INT>(52), 10);
    EXPECT_EQ(PackOf(copy.p).at<INT>(52), 40);
}

TEST_F(StyleTable, EditingTheOnlyUsersStyleKeepsItsId)
{
    const LONG id = Create(table, CLSID_CPenStyle, SolidPen(10, 0));
    LONG same = -1;
    Ref<IMorStyle> style;
    ASSERT_EQ(table->EditStyle(id, &same, style.out(), TRUE), S_OK);
    EXPECT_EQ(same, id);
    EXPECT_TRUE(style->IsPrivate());
    EXPECT_EQ(table->EditStyle(id, &same, nullptr, TRUE), S_FALSE); // already private
    ASSERT_EQ(table->EditStyle(id, &same, nullptr, FALSE), S_OK);
    EXPECT_EQ(same, id);
    // Ending an edit that was not begun.
    LONG none = 7;
    // The style is public again, so this call has no edit to finish. It returns S_FALSE and writes
    // -1 to the id, so a caller has to look at the result before using the output as a style id.
    EXPECT_EQ(table->EditStyle(id, &none, nullptr, FALSE), S_FALSE);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(table->EditStyle(-1, &none, nullptr, TRUE), E_INVALIDARG);
    EXPECT_EQ(table->EditStyle(id, nullptr, nullptr, TRUE), E_INVALIDARG);
}

class BitmapTable : public TableTest {
protected:
    void TearDown() override
    {
        for (short image : images) KBLDeleteImage(image);
        TableTest::TearDown();
    }
    // Makes a 4 by 4 picture with the same byte throughout, so two calls with equal fill give
    // separate images of equal content. The fixture deletes the handle in TearDown; a picture
    // meant for SetImage must not come from here, or it would have two owners.
    short Image(BYTE fill)
    {
        const short image = KBLCreateImage(4, 4, 24);
        std::memset(KBLGetBits(image), fill, KBLSizeImage(image));
        images.push_back(image);
        return image;
    }
    LONG BitmapStyle(short image)
    {
        return Create(table, CLSID_CBitmapStyle, Packed([&](void* b, UINT n) { return stylePackBitmap(b, n, image); }));
    }
    short ImageOf(LONG id)
    {
        IMorBitmapStyle* bitmap = nullptr;
        if (FAILED(table->GetStyle(id, reinterpret_cast<void**>(&bitmap), IID_IMorBitmapStyle))) return 0;
        const short image = static_cast<short>(bitmap->GetImage());
        bitmap->Release();
        return image;
    }
    std::vector<short> images;
};

TEST_F(BitmapTable, AnEditedStyleFoldsIntoAnEqualOne)
{
    const LONG red = BitmapStyle(Image(0x20));
    ASSERT_EQ(red, 25);
    // A second bitmap of the same picture becomes the first one.
    EXPECT_EQ(BitmapStyle(Image(0x20)), red);
    // Creation folds too: the new use is added to 25, making 2, and 26 is free again for the blue
    // style.
    EXPECT_EQ(Uses(table, red), 2);
    EXPECT_EQ(StyleOf(26), nullptr); // the folded one is gone

    // An edit that ends equal to another style moves the holder's use there.
    const LONG blue = BitmapStyle(Image(0x40));
    ASSERT_EQ(blue, 26);
    ASSERT_EQ(table->AddRefStyle(blue), S_OK); // two holders of blue
    LONG mine = -1;
    Ref<IMorBitmapStyle> edited;
    {
        Ref<IMorStyle> style;
        ASSERT_EQ(table->EditStyle(blue, &mine, style.out(), TRUE), S_OK);
        ASSERT_EQ(style->QueryInterface(IID_IMorBitmapStyle, reinterpret_cast<void**>(edited.out())), S_OK);
    }
    ASSERT_EQ(mine, 27);
    // Made directly and not through Image, because SetImage passes ownership to the style.
    const short picture = KBLCreateImage(4, 4, 24);
    std::memset(KBLGetBits(picture), 0x20, KBLSizeImage(picture));
    ASSERT_EQ(edited->SetImage(picture), S_OK); // the style owns it now
    LONG published = -1;
    Ref<IMorStyle> result;
    // Publishing finds the copy equal to red. The holder's use moves from 27 to 25, which goes
    // from 2 to 3; blue stays at the 1 left when the edit began. Callers must go on with the
    // published id, since 27 no longer names a style.
    ASSERT_EQ(table->EditStyle(mine, &published, result.out(), FALSE), S_OK);
    EXPECT_EQ(published, red);
    EXPECT_EQ(Uses(table, red), 3);
    EXPECT_EQ(Uses(table, blue), 1);
    EXPECT_EQ(StyleOf(mine), nullptr);
    Ref<IMorStyle> redStyle(StyleOf(red));
    EXPECT_EQ(result.p, redStyle.p);
}

TEST_F(StyleTable, EqualPensStaySeparate)
{
    const LONG first = Create(table, CLSID_CPenStyle, SolidPen(3, 0));
    const LONG second = Create(table, CLSID_CPenStyle, SolidPen(3, 0));
    EXPECT_NE(first, second);
    Ref<IMorStyle> a(StyleOf(first)), b(StyleOf(second));
    // Compare finds the pens equal, yet they keep two ids: equality alone does not lead to
    // folding, which the table does for the bitmaps above but not for pens.
    EXPECT_EQ(a->Compare(b.p), S_OK);
}

TEST_F(StyleTable, ReleasingAStyleGivesBackItsReferences)
{
    const LONG start = Create(table, CLSID_CArrowStyle, Arrow(1));
    const LONG end = Create(table, CLSID_CArrowStyle, Arrow(2));
    const LONG pen = Create(table, CLSID_CPenStyle, SolidPen(5, 0, start, end));
    EXPECT_EQ(Uses(table, start), 2);
    EXPECT_EQ(Uses(table, end), 2);
    // The creators give their uses back: the arrows live on in the pen.
    ASSERT_EQ(table->ReleaseStyle(start), S_OK);
    ASSERT_EQ(table->ReleaseStyle(end), S_OK);
    EXPECT_EQ(Uses(table, start), 1);
    // The pen's last use takes the arrows with it.
    ASSERT_EQ(table->ReleaseStyle(pen), S_OK);
    EXPECT_EQ(StyleOf(pen), nullptr);
    EXPECT_EQ(StyleOf(start), nullptr);
    EXPECT_EQ(StyleOf(end), nullptr);
}

TEST_F(StyleTable, ReapplyingTheSameReferenceKeepsIt)
{
    // A fill's record replaces its references; one it names again must not
    // be lost on the way.
    const short image = KBLCreateImage(2, 2, 24);
    const LONG bitmap =
        Create(table, CLSID_CBitmapStyle, Packed([&](void* b, UINT n) { return stylePackBitmap(b, n, image); }));
    KBLDeleteImage(image);
    const Bytes tiled =
        Packed([&](void* b, UINT n) { return stylePackBitmapFill(b, n, TRUE, 10, 10, bitmap, STYLEREC_FILL, FALSE); });
    const LONG fill = Create(table, CLSID_CFillStyle, tiled);
    ASSERT_EQ(table->ReleaseStyle(bitmap), S_OK); // the fill is now its only user
    ASSERT_EQ(Uses(table, bitmap), 1);
    Ref<IMorStyle> style(StyleOf(fill));
    // The bitmap has a single use, held by the fill. If Apply dropped the old reference before
    // taking the new one, the count would pass through 0 and the table would free the bitmap,
    // leaving the slot naming an empty id.
    EXPECT_EQ(style->Apply(tiled.head()), S_OK);
    EXPECT_EQ(Uses(table, bitmap), 1);
    LONG slot = -1;
    style->GetRef(0, &slot);
    EXPECT_EQ(slot, bitmap);
}

TEST_F(StyleTable, EnumerationFiltersByClassCategoryAndName)
{
    Create(table, CLSID_CPenStyle, Named(SolidPen(1, 0), "Named pen"));
    Create(table, CLSID_CFillStyle, Named(SolidFill(1), "Named fill"));
    tagMORSTYLEENUM* state = nullptr;
    ASSERT_EQ(table->CreateEnum(&state), S_OK);
    // Resets the enumeration first, so that one state serves several queries in turn. A null class
    // or category matches everything.
    auto all = [&](const CLSID* clsid, const GUID* category) {
        std::vector<LONG> ids;
        LONG id = -1;
        table->ResetEnum(state);
        while (table->NextStyle(state, clsid, category, &id, nullptr) == S_OK) ids.push_back(id);
        return ids;
    };
    std::vector<LONG> arrows;
    for (LONG id = 10; id <= 23; ++id) arrows.push_back(id);
    EXPECT_EQ(all(&CLSID_CArrowStyle, nullptr), arrows);
    // The five built-in pens come with the new one, 25, in order of id; the named fill, 26, is
    // left out by the class filter.
    EXPECT_EQ(all(&CLSID_CPenStyle, &STYLECAT_GRAPHIC), (std::vector<LONG>{0, 2, 4, 6, 24, 25}));
    EXPECT_EQ(all(nullptr, &STYLECAT_BITMAP), std::vector<LONG>{});
    EXPECT_EQ(all(nullptr, nullptr).size(), 27u); // 25 built-in and 2 more

    std::vector<std::string> names;
    const char* name = nullptr;
    LONG id = -1;
    Ref<IMorStyle> style;
    table->ResetEnum(state);
    // Styles without a name are skipped, so the 25 built-ins do not show up in names.
    while (table->NextNamedStyle(state, nullptr, nullptr, &name, &id, style.out()) == S_OK) {
        names.push_back(name);
        const char* own = nullptr;
        style->GetName(&own);
        // Both sides are char pointers, so this compares addresses and not text.
        EXPECT_EQ(own, name); // borrowed, not copied
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Named pen", "Named fill"}));
    EXPECT_EQ(table->FreeEnum(state), S_OK);
    EXPECT_EQ(table->ResolveStyles(nullptr, &STYLECAT_GRAPHIC), S_OK);
}

TEST_F(StyleTable, UseThroughReferencesIsTransitive)
{
    const short image = KBLCreateImage(2, 2, 8);
    const LONG bitmap =
        Create(table, CLSID_CBitmapStyle, Packed([&](void* b, UINT n) { return stylePackBitmap(b, n, image); }));
    KBLDeleteImage(image);
    const LONG arrow = Create(table, CLSID_CArrowStyle, Arrow(1));
    const LONG ids[1] = {bitmap};
    const DWORD slots[1] = {0};
    Ref<IMorStyle> head(StyleOf(arrow));
    // Puts the bitmap into the arrow's reference slot 0, giving a chain from pen to arrow to
    // bitmap. The expected S_FALSE is still a success code, so a test with SUCCEEDED would not
    // tell it from S_OK.
    ASSERT_EQ(head->Apply(Packed([&](void* b, UINT n) { return stylePackApplyStyles(b, n, ids, slots, 1); }).head()),
              S_FALSE);
    const LONG pen = Create(table, CLSID_CPenStyle, SolidPen(1, 0, -1, arrow));
    // The pen does not name the bitmap itself; the table has to follow the arrow to find it. The
    // relation has a direction, so asking whether the bitmap uses the pen gives 0, while a style
    // counts as used by itself.
    EXPECT_EQ(table->IsStyleUsedBy(bitmap, pen), 1);
    EXPECT_EQ(table->IsStyleUsedBy(arrow, pen), 1);
    EXPECT_EQ(table->IsStyleUsedBy(pen, bitmap), 0);
    EXPECT_EQ(table->IsStyleUsedBy(pen, pen), 1);
    EXPECT_EQ(table->IsStyleUsedBy(-1, pen), E_INVALIDARG);
    EXPECT_EQ(table->IsStyleUsedBy(bitmap, 4000), E_INVALIDARG);
}

TEST_F(StyleTable, CopyIntoAnotherTableCopiesTheReferencedStyles)
{
    const LONG start = Create(table, CLSID_CArrowStyle, Named(Arrow(3), "Spear"));
    const LONG pen = Create(table, CLSID_CPenStyle, Named(SolidPen(9, RGB(1, 1, 1), start, -1), "Spear pen"));
    Ref<IMorStyleTable> other(NewTable());
    LONG copied = -1;
    Ref<IMorStyle> copy;
    // The pen is 26 in the source and becomes 25 here, the first free id of a new table.
    // References cannot be carried over by number: the arrow is 25 in the source and 26 in the
    // copy.
    ASSERT_EQ(other->CopyStyle(table, pen, FALSE, &copied, copy.out()), S_OK);
    EXPECT_EQ(copied, 25);
    EXPECT_TRUE(copy->IsPrivate());
    const char* name = nullptr;
    copy->GetName(&name);
    EXPECT_STREQ(name, "Spear pen");
    LONG arrow = -1;
    copy->GetRef(0, &arrow);
    EXPECT_EQ(arrow, 26); // the arrow was copied into the other table first, nameless
    Ref<IMorStyle> copiedArrow(Style(other.p, arrow));
    ASSERT_NE(copiedArrow.p, nullptr);
    EXPECT_EQ(copiedArrow->GetName(&name), S_FALSE);
    EXPECT_EQ(copiedArrow->GetUseCount(), 1); // the slot's use
    EXPECT_EQ(PackOf(copy.p).at<INT>(52), 9);
    // The source keeps its own styles and uses.
    EXPECT_EQ(Uses(table, start), 2);
    // Releasing the copy releases the copied arrow with it.
    copy.out();
    ASSERT_EQ(other->ReleaseStyle(copied), S_OK);
    EXPECT_EQ(Style(other.p, 26), nullptr);
}

TEST_F(StyleTable, AStyleHeldBeyondItsTableEndsSafely)
{
    const LONG arrow = Create(table, CLSID_CArrowStyle, Arrow(1));
    // Held as a plain pointer because the value returned by the final Release is checked. This
    // reference is separate from the table's use count, so it keeps the pen alive after the table
    // is released.
    IMorStyle* pen = StyleOf(Create(table, CLSID_CPenStyle, SolidPen(1, 0, arrow, arrow)));
    ASSERT_NE(pen, nullptr);
    table->Release();
    table = nullptr;
    // The pen no longer calls into the table that has gone.
    IMorStyleTable* owner = reinterpret_cast<IMorStyleTable*>(1);
    EXPECT_EQ(pen->GetStyleTable(&owner), E_UNEXPECTED);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(pen->Release(), 0u);
}

} // namespace
