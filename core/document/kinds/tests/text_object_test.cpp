// The text object without a text engine's fonts: its records (whole object
// and base line alone) round trip, short buffers and damaged paths are
// refused, its bounds are the base-line band of an empty text, and the
// text data style id holds one use.
#include "kinds_test_util.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"

namespace kinds_test {
namespace {

class TextObject : public KindsTest {
protected:
    // A record of a text object on a straight base line across a frame.
    Bytes TextRecord(DWORD kind = OBJREC_TEXT, LONG text = -1)
    {
        tagMEGAPACK* path = mpplMegaPackAlloc(1, 2);
        mpplMegaPackAlloc_AssignPline(path, 0, 2);
        POINT* pts = mpplMegaPackLinePoints(path, 0);
        INT* types = mpplMegaPackLineTypes(path, 0);
        pts[0] = {0, 0};
        pts[1] = {4000, 0};
        types[0] = MPT_LINE;
        types[1] = MPT_END;
        // The references in the order the object writes them.
        Bytes r = ObjectRecord(kind, 72, path->cbSize, {{-1, 4}, {shadow, 3}, {text, 6}});
        POINT box[4];
        Box(box, 1000, 2000, 5000, 3000);
        PutFrame(r, 4000, 1000, box);
        r.at<DWORD>(68) = 0xA0000000u;
        std::memcpy(r.data() + 72, path, path->cbSize);
        mpplMegaPackFree(path);
        return r;
    }
};

TEST_F(TextObject, IdentityAndSupportedKinds)
{
    IMorObject* object = New(CLSID_CTextObject);
    CLSID clsid{};
    ASSERT_EQ(object->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_CTextObject);
    EXPECT_EQ(object->GetClassID(nullptr), E_INVALIDARG);
    EXPECT_EQ(object->GetType(), OBJTYPE_TEXT);
    ASSERT_EQ(object->GetEditToolCLSID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_CTextEditTool);
    struct Case {
        DWORD kind, variant;
        HRESULT expected;
    };
    for (const Case& c : {Case{60, 0, S_OK},
                          {60, 2, S_OK},
                          {60, 1, S_FALSE},
                          {58, 0xFFFF, S_OK},
                          {58, 0x10000, S_FALSE},
                          {54, 12, S_OK},
                          {54, 1, S_FALSE},
                          {57, 0, S_FALSE}})
        EXPECT_EQ(object->IsDataKindSupported(c.kind, c.variant), c.expected) << c.kind << " " << c.variant;
    // No path yet: no data.
    DWORD size = 0;
    EXPECT_EQ(object->GetDataSize(OBJREC_TEXT, &size, FALSE), E_FAIL);
    EXPECT_EQ(object->GetDataSize(OBJREC_TEXT, nullptr, FALSE), E_INVALIDARG);
    RECT r{1, 2, 3, 4};
    EXPECT_EQ(object->GetBounds(&r, BOUNDS_POINTS), S_FALSE);
    EXPECT_EQ(r.left, 1);
}

TEST_F(TextObject, RecordRoundTrip)
{
    IMorObject* object = New(CLSID_CTextObject);
    const Bytes record = TextRecord();
    ASSERT_EQ(object->SetData(record.head()), S_OK);
    const Bytes written = DataOf(object);
    EXPECT_TRUE(written == record);
    IMorObject* again = New(CLSID_CTextObject);
    ASSERT_EQ(again->SetData(written.head()), S_OK);
    EXPECT_TRUE(DataOf(again) == written);
    // The base line alone travels in document coordinates and comes back
    // to the same frame coordinates.
    const Bytes outline = DataOf(object, OBJREC_OUTLINE);
    const auto* pack = reinterpret_cast<const tagMEGAPACK*>(outline.data() + 68);
    const POINT* pts = mpplMegaPackLinePoints(const_cast<tagMEGAPACK*>(pack), 0);
    EXPECT_EQ(pts[0].x, 1000);
    EXPECT_EQ(pts[0].y, 2000);
    EXPECT_EQ(pts[1].x, 5000);
    ASSERT_EQ(again->SetData(outline.head()), S_OK);
    EXPECT_TRUE(DataOf(again) == written);
    ExpectShortBufferRefused(object, OBJREC_TEXT);
    ExpectShortBufferRefused(object, OBJREC_OUTLINE);
}

TEST_F(TextObject, DamagedPathsAreRefused)
{
    IMorObject* object = New(CLSID_CTextObject);
    ASSERT_EQ(object->SetData(TextRecord().head()), S_OK);
    struct Case {
        UINT offset;
        DWORD value;
    };
    // The pack's size word, line count and a line's point count and
    // offsets, each pointing outside the record.
    for (const Case& c : {Case{72, 0xFFFFFFF0u},
                          {72, 8},
                          {72 + 12, 1000},
                          {72 + 16, 0x7FFFFFFFu},
                          {72 + 16 + 8, 1000000},
                          {72 + 4 + 16 + 0, 0xFFFF}}) {
        SCOPED_TRACE(c.offset);
        Bytes broken = TextRecord();
        broken.at<DWORD>(c.offset) = c.value;
        ExpectRefused(object, broken);
    }
    // A record too short for its fixed part.
    Bytes cut = TextRecord();
    cut.head()->cbSize = 71;
    cut.head()->nRefs = 0;
    ExpectRefused(object, cut);
}

TEST_F(TextObject, EmptyTextBoundsAndHitTest)
{
    IMorObject* object = New(CLSID_CTextObject);
    ASSERT_EQ(object->SetData(TextRecord().head()), S_OK);
    // The base line and its copy moved up the height edge.
    RECT r{};
    ASSERT_EQ(object->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_EQ(r.left, 1000);
    EXPECT_EQ(r.top, 2000);
    EXPECT_EQ(r.right, 5000);
    EXPECT_EQ(r.bottom, 3000);
    RECT redraw{};
    ASSERT_EQ(object->GetBounds(&redraw, BOUNDS_PEN), S_OK);
    EXPECT_EQ(redraw.left, 0);
    EXPECT_EQ(redraw.bottom, 4000);
    int where = 0;
    const POINT inside{999 - 40, 2500}, outside{999 - 60, 2500};
    EXPECT_EQ(object->HitTest(&inside, 50, 0, &where), S_OK);
    EXPECT_EQ(where, 0x200);
    EXPECT_EQ(object->HitTest(&outside, 50, 0, &where), S_FALSE);
}

TEST_F(TextObject, TextStyleUse)
{
    LONG text = -1;
    IMorStyle* style = nullptr;
    ASSERT_EQ(doc.styles->CreateStyle(CLSID_CTextStyle, &text, &style), S_OK);
    style->Release();
    LONG published = -1;
    ASSERT_EQ(doc.styles->EditStyle(text, &published, nullptr, FALSE), S_OK);
    const LONG before = Uses(published);
    IMorObject* object = New(CLSID_CTextObject);
    ASSERT_EQ(object->SetData(TextRecord(OBJREC_TEXT, published).head()), S_OK);
    EXPECT_EQ(Uses(published), before + 1);
    // Setting the same record again keeps one use.
    ASSERT_EQ(object->SetData(TextRecord(OBJREC_TEXT, published).head()), S_OK);
    EXPECT_EQ(Uses(published), before + 1);
    made.erase(std::find(made.begin(), made.end(), object));
    object->Release();
    EXPECT_EQ(Uses(published), before);
    doc.styles->ReleaseStyle(published);
}

} // namespace
} // namespace kinds_test

namespace kinds_test {
namespace {

TEST_F(KindsTest, TextObjectConvertsToCurvesOnly)
{
    IMorObject* object = New(CLSID_CTextObject);
    EXPECT_EQ(object->Request(OBJREQ_CAN, reinterpret_cast<void*>(ULONG_PTR(0))), S_OK);
    EXPECT_EQ(object->Request(OBJREQ_CAN, reinterpret_cast<void*>(ULONG_PTR(1))), S_FALSE);
    EXPECT_EQ(object->Request(OBJREQ_TO_CURVES, nullptr), E_INVALIDARG);
}

} // namespace
} // namespace kinds_test
