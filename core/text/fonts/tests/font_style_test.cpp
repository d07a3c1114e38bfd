// The font style: font records in and out, inheritance from a parent font
// style (the attribute block), the font object's setters, its glyph fill
// and outline pen, the stock cache's entries, and the Win16 face check.
#include "fonts_env.h"
#include "kmf/guids.h"
#include "kmf/interfaces/cache.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"
#include "kmf/text/style_records.h"
#include "win/com.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using fonts_test::MakeFont;
using fonts_test::NewTable;

// A record's bytes kept in DWORDs, so that the casts below get four-byte alignment. The size is
// rounded up to whole words and one zero word is added: 89 bytes give 23 + 1 words, 96 bytes. The
// pointers go into the vector and last as long as the Record does.
struct Record {
    std::vector<DWORD> words;
    explicit Record(UINT size) : words((size + 3) / 4 + 1, 0) {}
    tagMORTRANSPORTHEADER* head() { return reinterpret_cast<tagMORTRANSPORTHEADER*>(words.data()); }
    BYTE* bytes() { return reinterpret_cast<BYTE*>(words.data()); }
    // The font data begins at byte 32 of the record; the pen test below reads a pen's body from
    // the same place.
    tagMORFONTATTRS& body() { return *reinterpret_cast<tagMORFONTATTRS*>(bytes() + 32); }
};

// fill, pen and parent are style ids for the three reference slots, with -1 for an empty one.
// Writing FontRecord(...).head() straight into a call's arguments works because the temporary
// lives until that call is over.
Record FontRecord(const char* face, DWORD flags, float size, UINT charset, LONG fill = -1, LONG pen = -1,
                  LONG parent = -1)
{
    Record r(kFontRecordSize);
    EXPECT_EQ(stylePackFont(r.bytes(), kFontRecordSize, face, flags, size, charset, fill, pen, parent),
              kFontRecordSize);
    return r;
}

// Asks for the size first and hands Pack exactly that many bytes. Kind 0 in the size query and
// STYLEREC_FONT in Pack are both accepted for a font style.
Record PackOf(IMorStyle* style)
{
    UINT size = 0;
    EXPECT_EQ(style->GetPackSize(0, &size), S_OK);
    Record r(size);
    EXPECT_EQ(style->Pack(STYLEREC_FONT, size, r.head()), S_OK);
    return r;
}

// m_held collects the references that the helpers and the tests take. TearDown releases them
// before the table, so they are dropped while the table still exists.
class FontStyle : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_table = NewTable();
        ASSERT_NE(m_table, nullptr);
    }
    void TearDown() override
    {
        for (IUnknown* held : m_held) held->Release();
        m_table->Release();
    }
    // CreateStyle gives an id in the table and a pointer with a reference. The pointer goes into
    // m_held, so a test must not release it itself.
    IMorStyle* NewStyle(LONG* id = nullptr)
    {
        LONG made = -1;
        IMorStyle* style = nullptr;
        EXPECT_EQ(m_table->CreateStyle(CLSID_CFontStyle, &made, &style), S_OK);
        if (id) *id = made;
        m_held.push_back(style);
        return style;
    }
    IMorFontStyle* FontOf(IMorStyle* style)
    {
        IMorFontStyle* font = nullptr;
        EXPECT_EQ(style->QueryInterface(IID_IMorFontStyle, reinterpret_cast<void**>(&font)), S_OK);
        m_held.push_back(font);
        return font;
    }
    IMorStyleTable* m_table = nullptr;
    std::vector<IUnknown*> m_held;
};

TEST_F(FontStyle, ClassAndInterfaces)
{
    IMorStyle* style = NewStyle();
    CLSID clsid{};
    EXPECT_EQ(style->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_CFontStyle);
    EXPECT_EQ(style->GetClassID(nullptr), E_INVALIDARG);
    GUID category{};
    EXPECT_EQ(style->GetCategory(&category), S_OK);
    EXPECT_EQ(category, STYLECAT_TEXTFORMAT);
    EXPECT_EQ(style->IsMergeable(), FALSE);
    IMorFontStyle* font = FontOf(style);
    IMorStyle* back = nullptr;
    ASSERT_EQ(font->QueryInterface(IID_IMorStyle, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, style);
    back->Release();
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    style->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    font->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // COM identity: IUnknown asked for through different interfaces of one object has to be the
    // same pointer, which is how a caller can tell that the style and the font are one object.
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    void* data = nullptr;
    EXPECT_EQ(style->GetData(&data), S_OK);
    tagMORSTYLEDESC* description = nullptr;
    ASSERT_EQ(style->GetDescription(&description), S_OK);
    EXPECT_EQ(description->lpData, data);
}

TEST_F(FontStyle, ApplyTakesAndRepairsTheRecord)
{
    const BYTE user = KmfGetUserDefaultCharSet();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        DWORD flags;
        float size;
        UINT charset;
        DWORD ownFlags;
        float ownSize;
        BYTE ownCharset;
    };
    // The columns after the charset are what the style must hold afterwards. Sizes end between 1
    // and 16384, with not-a-number going to 1; a negative size is not simply turned positive, as
    // -10 becomes 11.298702; 0x1CC keeps its low byte, 0xCC; underline and strikeout are taken off
    // while italic stays.
    const Case cases[] = {
        {"plain", FONTATTR_BOLD, 12.0f, 238, FONTATTR_BOLD, 12.0f, 238},
        {"negative size", 0, -10.0f, 0, 0, 11.298702f, 0},
        {"small size", 0, 0.5f, 0, 0, 1.0f, 0},
        {"default charset", 0, 10.0f, DEFAULT_CHARSET, 0, 10.0f, user},
        {"charset's high bytes", 0, 10.0f, 0x1CC, 0, 10.0f, 0xCC},
        {"underline and strikeout", FONTATTR_UNDERLINE | FONTATTR_STRIKEOUT | FONTATTR_ITALIC, 10.0f, 0,
         FONTATTR_ITALIC, 10.0f, 0},
        // From outside: sizes no font can have.
        {"not a number", 0, nan, 0, 0, 1.0f, 0},
        {"huge", 0, 1e30f, 0, 0, 16384.0f, 0},
        {"huge negative", 0, -1e30f, 0, 0, 16384.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IMorStyle* style = NewStyle();
        Record record = FontRecord("Liberation Sans", c.flags, c.size, 0);
        // Written into the packed record directly, so that 0x1CC reaches Apply whole, whatever the
        // packing function does to a character set.
        record.body().dwCharSet = c.charset;
        EXPECT_EQ(style->Apply(record.head()), S_OK);
        IMorFontStyle* font = FontOf(style);
        EXPECT_EQ(font->GetFlags(), c.ownFlags);
        EXPECT_FLOAT_EQ(font->GetSize(), c.ownSize);
        EXPECT_EQ(font->GetCharSet(), c.ownCharset);
        const LOGFONTA* lf = font->GetLogFont();
        EXPECT_STREQ(lf->lfFaceName, "Liberation Sans");
        EXPECT_EQ(lf->lfHeight, LONG(c.ownSize));
    }
}

TEST_F(FontStyle, ForeignKindsAndBrokenRecords)
{
    IMorStyle* style = NewStyle();
    ASSERT_EQ(style->Apply(FontRecord("Liberation Sans", 0, 10.0f, 0).head()), S_OK);
    // A record of another kind gives only its name.
    Record pen(kPenRecordSize + 8);
    ASSERT_EQ(stylePackSimpleSolidPen(pen.bytes(), kPenRecordSize, 0, 0, 0), kPenRecordSize);
    std::memcpy(pen.bytes() + kPenRecordSize, "Pen", 4);
    // The name's offset counts from byte 28 of the record, so a name placed at kPenRecordSize has
    // the offset kPenRecordSize - 28.
    reinterpret_cast<tagMORSTYLEHEADER*>(pen.head())->dwName = kPenRecordSize - 28;
    // S_FALSE is a success code: the name has been taken and the font data left alone, which is
    // why the cases below still expect Liberation Sans at 10.
    EXPECT_EQ(style->Apply(pen.head()), S_FALSE);
    const char* name = nullptr;
    EXPECT_EQ(style->GetName(&name), S_OK);
    EXPECT_STREQ(name, "Pen");

    struct Broken {
        const char* what;
        void (*spoil)(Record&);
    };
    // Three references are packed here, so their ids start at byte 76 and their slot numbers at 76
    // + 3 * 4 = 88. A cbSize of 60 ends before the ids, and 4000 goes into the second id, where it
    // names no style of the table.
    const Broken broken[] = {
        {"face not terminated", [](Record& r) { std::memset(r.body().szFace, 'x', sizeof r.body().szFace); }},
        {"size word short", [](Record& r) { r.head()->cbSize = 60; }},
        {"references outside", [](Record& r) { r.head()->dwRefIds = 200; }},
        {"slot out of range", [](Record& r) { reinterpret_cast<DWORD*>(r.bytes() + 88)[0] = 1000; }},
        {"unknown style id", [](Record& r) { reinterpret_cast<LONG*>(r.bytes() + 76)[1] = 4000; }},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        Record record = FontRecord("DejaVu Serif", FONTATTR_BOLD, 30.0f, 0);
        b.spoil(record);
        EXPECT_EQ(style->Apply(record.head()), E_INVALIDARG);
        IMorFontStyle* font = FontOf(style);
        // The same style goes through all the cases, so each refusal must come before the first
        // write: one partly applied record would show up here and in the cases after it.
        EXPECT_STREQ(font->GetFaceName(), "Liberation Sans"); // unchanged
        EXPECT_FLOAT_EQ(font->GetSize(), 10.0f);
    }
}

TEST_F(FontStyle, PackAndApplyRoundTrip)
{
    IMorStyle* style = NewStyle();
    ASSERT_EQ(style->Apply(FontRecord("DejaVu Serif", FONTATTR_ITALIC | FONTATTR_OWN_FACE, 17.25f, 204, 3).head()),
              S_OK);
    ASSERT_EQ(style->SetName("Body"), S_OK);
    UINT size = 0;
    ASSERT_EQ(style->GetPackSize(0, &size), S_OK);
    EXPECT_EQ(size, 76u + 8u + 5u); // one filled slot (the fill), the name
    EXPECT_EQ(style->GetPackSize(STYLEREC_FONT, &size), S_OK);
    EXPECT_EQ(style->GetPackSize(STYLEREC_PEN, &size), E_INVALIDARG);
    EXPECT_EQ(style->GetPackSize(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(style->Pack(STYLEREC_PEN, 200, nullptr), E_INVALIDARG);
    Record packed = PackOf(style);
    const tagMORTRANSPORTHEADER* h = packed.head();
    // The size word leaves the name out: 89 bytes in all, less the 5 of "Body" and its zero.
    EXPECT_EQ(h->cbSize, 84u);
    EXPECT_EQ(h->dwKind, STYLEREC_FONT);
    EXPECT_EQ(h->nRefs, 1u);
    EXPECT_EQ(h->nRecordId, -1);
    EXPECT_EQ(reinterpret_cast<const LONG*>(packed.bytes() + h->dwRefIds)[0], 3);
    // Empty slots are not written, so each id needs its slot number beside it; here that is id 3
    // with slot 1, the fill.
    EXPECT_EQ(reinterpret_cast<const DWORD*>(packed.bytes() + h->dwRefSlots)[0], 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(packed.bytes() + 28 +
                                               reinterpret_cast<tagMORSTYLEHEADER*>(packed.head())->dwName),
                 "Body");
    EXPECT_STREQ(packed.body().szFace, "DejaVu Serif");
    EXPECT_FLOAT_EQ(packed.body().fSize, 17.25f);
    EXPECT_EQ(packed.body().dwCharSet, 204u);
    EXPECT_EQ(styleCheckRecord(packed.bytes(), size, STYLECHECK_FOREIGN), S_OK);

    IMorStyle* copy = NewStyle();
    ASSERT_EQ(copy->Apply(packed.head()), S_OK);
    Record again = PackOf(copy);
    // All 89 bytes are compared, so the unused end of the face array has to be the same from one
    // packing to the next as well.
    EXPECT_EQ(std::memcmp(again.bytes(), packed.bytes(), size), 0);
    EXPECT_EQ(copy->Compare(style), S_FALSE); // both private
}

TEST_F(FontStyle, CompareOwnValues)
{
    // Makes a style, fills it and calls EditStyle on its id, after which Compare looks at the
    // values. Without that step the style is private, and Compare gives S_FALSE even for equal
    // content, as in the round trip above.
    auto published = [&](const char* face, DWORD flags, float size, UINT charset, LONG parent = -1) {
        LONG id = -1;
        IMorStyle* style = NewStyle(&id);
        EXPECT_EQ(style->Apply(FontRecord(face, flags, size, charset, -1, -1, parent).head()), S_OK);
        LONG out = -1;
        EXPECT_EQ(m_table->EditStyle(id, &out, nullptr, FALSE), S_OK);
        return style;
    };
    IMorStyle* a = published("Liberation Sans", FONTATTR_BOLD, 10.0f, 0);
    EXPECT_EQ(a->Compare(published("Liberation Sans", FONTATTR_BOLD, 10.0f, 0)), S_OK);
    EXPECT_EQ(a->Compare(published("Liberation Serif", FONTATTR_BOLD, 10.0f, 0)), S_FALSE);
    EXPECT_EQ(a->Compare(published("Liberation Sans", 0, 10.0f, 0)), S_FALSE);
    EXPECT_EQ(a->Compare(published("Liberation Sans", FONTATTR_BOLD, 11.0f, 0)), S_FALSE);
    EXPECT_EQ(a->Compare(published("Liberation Sans", FONTATTR_BOLD, 10.0f, 238)), S_FALSE);
    // Case of the face counts.
    EXPECT_EQ(a->Compare(published("liberation sans", FONTATTR_BOLD, 10.0f, 0)), S_FALSE);
    // Face, size and character set that the own values leave to the parent
    // are none of the style's own: whatever the record held, they compare
    // equal.
    LONG parentId = -1;
    IMorFontStyle* parent = MakeFont(m_table, "Liberation Serif", 20.0f, 0, 0, &parentId);
    ASSERT_NE(parent, nullptr);
    m_held.push_back(parent);
    // Has the parent bit but no own bits, so the face, size and character set in its record do not
    // count in Compare.
    IMorStyle* inherits = published("Liberation Sans", FONTATTR_HAS_PARENT, 10.0f, 0, parentId);
    EXPECT_EQ(inherits->Compare(published("DejaVu Sans", FONTATTR_HAS_PARENT, 12.0f, 238, parentId)), S_OK);
    EXPECT_EQ(
        inherits->Compare(published("Liberation Sans", FONTATTR_HAS_PARENT | FONTATTR_OWN_FACE, 10.0f, 0, parentId)),
        S_FALSE);
    // Bit 31 without a parent to take the values from does not resolve.
    EXPECT_EQ(NewStyle()->Apply(FontRecord("Liberation Sans", FONTATTR_HAS_PARENT, 10.0f, 0).head()), E_INVALIDARG);
    LONG fill = -1;
    IMorStyle* other = nullptr;
    ASSERT_EQ(m_table->CreateStyle(CLSID_CFillStyle, &fill, &other), S_OK);
    EXPECT_EQ(a->Compare(other), S_FALSE);
    other->Release();
    m_table->ReleaseStyle(fill);
}

// Inheritance from a parent font style (the font attribute block).
TEST_F(FontStyle, ResolveAgainstTheParent)
{
    LONG parentId = -1;
    IMorFontStyle* parent =
        MakeFont(m_table, "Liberation Serif", 20.0f, FONTATTR_BOLD | FONTATTR_STRIKEOUT, 238, &parentId);
    ASSERT_NE(parent, nullptr);
    m_held.push_back(parent);
    // Strikeout does not survive Apply; set it on the font object.
    ASSERT_EQ(parent->SetFlags(FONTATTR_BOLD | FONTATTR_STRIKEOUT), S_OK);
    struct Case {
        const char* what;
        DWORD flags;
        const char* face;
        float size;
        // Only the low four bits of this are compared, so the FONTATTR_OWN_ITALIC in one of the
        // cases makes no difference.
        DWORD resolvedFlags;
        BYTE charset;
    };
    const DWORD P = FONTATTR_HAS_PARENT;
    // In each case the own values are DejaVu Sans, 8.0 and character set 0, against a parent of
    // Liberation Serif, 20.0 and 238. FONTATTR_OWN_SIZE decides whether the own size counts;
    // without FONTATTR_ABSOLUTE_SIZE it is added to the parent's, 20 + 8 = 28. An own bit can also
    // switch something off: FONTATTR_OWN_BOLD with the bold bit clear leaves only the parent's
    // strikeout.
    const Case cases[] = {
        {"no parent bit: own values alone", FONTATTR_ITALIC, "DejaVu Sans", 8.0f, FONTATTR_ITALIC, 0},
        {"own face only", P | FONTATTR_ABSOLUTE_SIZE | FONTATTR_OWN_FACE, "DejaVu Sans", 20.0f,
         FONTATTR_BOLD | FONTATTR_STRIKEOUT, 238},
        {"own absolute size", P | FONTATTR_OWN_SIZE | FONTATTR_ABSOLUTE_SIZE, "Liberation Serif", 8.0f,
         FONTATTR_BOLD | FONTATTR_STRIKEOUT, 238},
        {"relative size", P | FONTATTR_OWN_SIZE, "Liberation Serif", 28.0f, FONTATTR_BOLD | FONTATTR_STRIKEOUT, 238},
        {"neither size bit: the parent's", P, "Liberation Serif", 20.0f, FONTATTR_BOLD | FONTATTR_STRIKEOUT, 238},
        {"own bold bit kept clear", P | FONTATTR_OWN_BOLD, "Liberation Serif", 20.0f, FONTATTR_STRIKEOUT, 238},
        {"own italic and charset", P | FONTATTR_OWN_ITALIC | FONTATTR_ITALIC | FONTATTR_OWN_CHARSET, "Liberation Serif",
         20.0f, FONTATTR_ITALIC | FONTATTR_BOLD | FONTATTR_STRIKEOUT | FONTATTR_OWN_ITALIC, 0},
        {"own strikeout clear", P | FONTATTR_OWN_STRIKEOUT, "Liberation Serif", 20.0f, FONTATTR_BOLD, 238},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagMORFONTATTRS own{};
        fontAttrsInit(&own, c.flags, 8.0f, 0, "DejaVu Sans");
        tagMORFONTATTRS out{};
        ASSERT_EQ(fontAttrsResolve(&own, &out, parentId, m_table), S_OK);
        EXPECT_STREQ(out.szFace, c.face);
        EXPECT_FLOAT_EQ(out.fSize, c.size);
        EXPECT_EQ(out.dwFlags & 0x0F, c.resolvedFlags & 0x0F);
        EXPECT_EQ(out.dwFlags & ~0x0Fu, c.flags & ~0x0Fu); // the own bits stay as they were
        EXPECT_EQ(out.dwCharSet, c.charset);

        // The same through a font style whose parent slot holds the parent.
        IMorStyle* child = NewStyle();
        ASSERT_EQ(child->Apply(FontRecord("DejaVu Sans", c.flags, 8.0f, 0, -1, -1, parentId).head()), S_OK);
        IMorFontStyle* font = FontOf(child);
        // The resolved getters must agree with the direct call above, which shows that Apply
        // resolves through the parent slot without a further call.
        EXPECT_STREQ(font->GetResolvedFaceName(), c.face);
        EXPECT_FLOAT_EQ(font->GetResolvedSize(), c.size);
        EXPECT_EQ(font->GetResolvedCharSet(), c.charset);
        EXPECT_EQ(font->GetParentStyle(), parentId);
    }

    // The bold of a parent that is not bold.
    ASSERT_EQ(parent->SetFlags(0), S_OK);
    tagMORFONTATTRS own{};
    // The bold bit is set here without FONTATTR_OWN_BOLD, so it is ignored and the parent's
    // cleared bit decides.
    fontAttrsInit(&own, P | FONTATTR_BOLD, 8.0f, 0, "x");
    tagMORFONTATTRS out{};
    ASSERT_EQ(fontAttrsResolve(&own, &out, parentId, m_table), S_OK);
    EXPECT_EQ(out.dwFlags & FONTATTR_BOLD, 0u);

    // Failures: no table, no parent, a parent that is not a font.
    EXPECT_EQ(fontAttrsResolve(&own, &out, parentId, nullptr), E_INVALIDARG);
    EXPECT_EQ(fontAttrsResolve(&own, &out, -1, m_table), E_INVALIDARG);
    // Style 3 is in the table but is not a font; the test only asks for a failure and leaves the
    // code open.
    EXPECT_TRUE(FAILED(fontAttrsResolve(&own, &out, 3, m_table)));
    // Without the parent bit the table is not asked.
    fontAttrsInit(&own, FONTATTR_BOLD, 8.0f, 0, "x");
    EXPECT_EQ(fontAttrsResolve(&own, &out, -1, nullptr), S_OK);
    // Without a parent the result is a byte-for-byte copy, the flags and the unused end of the
    // face included.
    EXPECT_EQ(std::memcmp(&own, &out, sizeof own), 0);
    // An inheriting font without its parent does not resolve.
    IMorStyle* orphan = NewStyle();
    EXPECT_EQ(orphan->Apply(FontRecord("DejaVu Sans", P, 8.0f, 0).head()), E_INVALIDARG);
}

TEST(FontAttrs, InitAndLogFont)
{
    tagMORFONTATTRS attrs;
    std::memset(&attrs, 0x77, sizeof attrs);
    fontAttrsInit(&attrs, FONTATTR_BOLD | FONTATTR_ITALIC, 12.9f, 0x1EE, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
    // LF_FACESIZE is 32: thirty-one characters are kept and the last byte is the ending zero.
    EXPECT_STREQ(attrs.szFace, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
    EXPECT_EQ(attrs.dwCharSet, 0xEEu);
    LOGFONTA lf;
    std::memset(&lf, 0x77, sizeof lf);
    fontAttrsToLogFont(&attrs, &lf);
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfCharSet, 0xEE);
    EXPECT_STREQ(lf.lfFaceName, attrs.szFace);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(lf.lfPitchAndFamily, 0);
    // The fraction is cut toward zero, so 0.99 gives 0 and -3.5 gives -3. Not-a-number and sizes
    // beyond LONG need handling of their own, since converting them directly is undefined in C++:
    // 1e30 stops at 2147483520, the largest float below 2147483648.
    for (const auto& [size, height] : std::vector<std::pair<float, LONG>>{
             {-3.5f, -3}, {0.99f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 2147483520}}) {
        fontAttrsInit(&attrs, 0, size, 0, "x");
        fontAttrsToLogFont(&attrs, &lf);
        EXPECT_EQ(lf.lfHeight, height) << size;
        EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    }
}

TEST_F(FontStyle, GettersOfInheritedValues)
{
    IMorStyle* style = NewStyle();
    ASSERT_EQ(style->Apply(FontRecord("DejaVu Sans", 0, 9.0f, 238).head()), S_OK);
    IMorFontStyle* font = FontOf(style);
    EXPECT_STREQ(font->GetFaceName(), "DejaVu Sans");
    EXPECT_FLOAT_EQ(font->GetSize(), 9.0f);
    EXPECT_EQ(font->GetCharSet(), 238);
    // Inheriting with nothing of its own.
    EXPECT_EQ(font->SetParentStyle(5000), E_INVALIDARG); // no such style: the slot stays empty
    // Turning on inheritance without a parent fails to resolve, but the flags are stored all the
    // same: the getters below already answer as for an inheriting font.
    ASSERT_EQ(font->SetFlags(FONTATTR_HAS_PARENT), E_INVALIDARG);
    // For an inheriting font with no own bits, the getters report that nothing is its own: null
    // for the face, 0 for the size, the user's default for the character set. Callers must be
    // ready for the null.
    EXPECT_EQ(font->GetFaceName(), nullptr);
    EXPECT_FLOAT_EQ(font->GetSize(), 0.0f);
    EXPECT_EQ(font->GetCharSet(), KmfGetUserDefaultCharSet());
    // The result is not checked, as there is still no parent. The earlier values come back as they
    // were, so the flags had only hidden them. GetSize answers with FONTATTR_ABSOLUTE_SIZE alone,
    // without FONTATTR_OWN_SIZE.
    font->SetFlags(FONTATTR_HAS_PARENT | FONTATTR_OWN_FACE | FONTATTR_ABSOLUTE_SIZE | FONTATTR_OWN_CHARSET);
    EXPECT_STREQ(font->GetFaceName(), "DejaVu Sans");
    EXPECT_FLOAT_EQ(font->GetSize(), 9.0f);
    EXPECT_EQ(font->GetCharSet(), 238);
    // The count is of slots, not of references held: all three are there though none was ever
    // filled.
    EXPECT_EQ(style->GetRefCount(), 3u);
}

TEST_F(FontStyle, SettersResolve)
{
    IMorFontStyle* font = MakeFont(m_table, "Liberation Sans", 10.0f);
    ASSERT_NE(font, nullptr);
    m_held.push_back(font);
    EXPECT_EQ(font->SetSize(33.0f), S_OK);
    EXPECT_EQ(font->GetLogFont()->lfHeight, 33);
    EXPECT_EQ(font->SetFlags(FONTATTR_BOLD), S_OK);
    EXPECT_EQ(font->GetLogFont()->lfWeight, FW_BOLD);
    EXPECT_EQ(font->SetCharSet(204), S_OK);
    EXPECT_EQ(font->GetLogFont()->lfCharSet, 204);
    // A set the face lacks: the LOGFONTA takes ANSI, the own value stays.
    EXPECT_EQ(font->SetCharSet(128), S_OK);
    EXPECT_EQ(font->GetCharSet(), 128);
    EXPECT_EQ(font->GetLogFont()->lfCharSet, ANSI_CHARSET);

    IMorFontService* service = fonts_test::StockFontService();
    int index = -1;
    ASSERT_EQ(service->FindFont("DejaVu Serif", &index), S_OK);
    EXPECT_EQ(font->SetFaceByIndex(index), S_OK);
    EXPECT_STREQ(font->GetLogFont()->lfFaceName, "DejaVu Serif");
    EXPECT_EQ(font->SetFaceByIndex(service->GetFontCount()), E_INVALIDARG);
    EXPECT_STREQ(font->GetFaceName(), "DejaVu Serif");
    service->Release();
}

TEST_F(FontStyle, HasStyleOfTheOwnFace)
{
    IMorFontStyle* liberation = MakeFont(m_table, "Liberation Sans", 10.0f);
    IMorFontStyle* type1 = MakeFont(m_table, "Nimbus Sans", 10.0f);
    ASSERT_TRUE(liberation && type1);
    m_held.push_back(liberation);
    m_held.push_back(type1);
    for (int attributes : {0, 1, 2, 3}) EXPECT_EQ(liberation->HasStyle(attributes), S_OK) << attributes;
    EXPECT_EQ(liberation->HasStyle(1 | FONTSTYLE_UNDERLINE | FONTSTYLE_STRIKEOUT), S_OK);
    EXPECT_EQ(type1->HasStyle(0), S_OK);
    EXPECT_EQ(type1->HasStyle(FONTSTYLE_BOLD), S_FALSE); // one face of it is pinned
}

TEST_F(FontStyle, GlyphFillAndOutlinePen)
{
    LONG id = -1;
    IMorStyle* style = NewStyle(&id);
    ASSERT_EQ(style->Apply(FontRecord("Liberation Sans", 0, 10.0f, 0).head()), S_OK);
    IMorFontStyle* font = FontOf(style);
    // The slots are made on first use, not by applying a record that has no references.
    EXPECT_EQ(style->GetRefCount(), 0u);

    const tagCOLORDATALITE red{COLORTYPE_RGB, 0x0000FF, nullptr};
    ASSERT_EQ(font->SetFillColor(&red), S_OK);
    EXPECT_EQ(style->GetRefCount(), 3u);
    LONG fill = -1;
    style->GetRef(FONTSTYLE_SLOT_FILL, &fill);
    ASSERT_GE(fill, 25);
    IMorStyle* fillStyle = nullptr;
    ASSERT_EQ(m_table->GetStyle(fill, reinterpret_cast<void**>(&fillStyle), IID_IMorStyle), S_OK);
    EXPECT_EQ(fillStyle->GetUseCount(), 1); // the slot's
    EXPECT_FALSE(fillStyle->IsPrivate());
    void* data = nullptr;
    ASSERT_EQ(fillStyle->GetData(&data), S_OK);
    const auto* body = static_cast<const tagMORFILLSTYLEDATA*>(data);
    EXPECT_EQ(body->nType, FILL_SOLID);
    EXPECT_EQ(body->solid.crValue, 0x0000FFu);
    fillStyle->Release();

    ASSERT_EQ(font->SetPenColor(&red), S_OK);
    LONG pen = -1;
    style->GetRef(FONTSTYLE_SLOT_PEN, &pen);
    ASSERT_NE(pen, -1);
    IMorStyle* penStyle = nullptr;
    ASSERT_EQ(m_table->GetStyle(pen, reinterpret_cast<void**>(&penStyle), IID_IMorStyle), S_OK);
    UINT size = 0;
    ASSERT_EQ(penStyle->GetPackSize(0, &size), S_OK);
    Record penRecord(size);
    ASSERT_EQ(penStyle->Pack(0, size, penRecord.head()), S_OK);
    const auto* penBody = reinterpret_cast<const tagMORPENRECORDDATA*>(penRecord.bytes() + 32);
    EXPECT_EQ(penBody->nWidth, 0);
    EXPECT_EQ(penBody->nJoin, PENJOIN_BEVEL);
    EXPECT_EQ(penBody->nMiter, 2);
    EXPECT_EQ(penBody->color.crValue, 0x0000FFu);
    EXPECT_EQ(penBody->dwPattern[0], kSolidPatternWord);
    EXPECT_FLOAT_EQ(penBody->fNibProportion, 1.0f);
    penStyle->Release();

    // A pen held already: a copy with the new colour takes its place, and
    // the old pen, used by nothing else, leaves the table.
    const tagCOLORDATALITE blue{COLORTYPE_RGB, 0xFF0000, nullptr};
    ASSERT_EQ(font->SetPenColor(&blue), S_OK);
    LONG newPen = -1;
    style->GetRef(FONTSTYLE_SLOT_PEN, &newPen);
    IMorStyle* gone = nullptr;
    // The table may give the new pen the id that the old one has just freed. Then the id names the
    // new pen and the lookup would succeed, so the check is made only when the ids differ.
    if (newPen != pen) {
        EXPECT_EQ(m_table->GetStyle(pen, reinterpret_cast<void**>(&gone), IID_IMorStyle), E_INVALIDARG);
    }
    ASSERT_EQ(m_table->GetStyle(newPen, reinterpret_cast<void**>(&penStyle), IID_IMorStyle), S_OK);
    ASSERT_EQ(penStyle->GetData(&data), S_OK);
    EXPECT_EQ(static_cast<const tagMORPENSTYLEDATA*>(data)->color.value, 0xFF0000u);
    penStyle->Release();

    // None, and styles of the table.
    EXPECT_EQ(font->SetFillColor(nullptr), S_OK);
    EXPECT_EQ(font->SetPenColor(nullptr), S_OK);
    style->GetRef(FONTSTYLE_SLOT_FILL, &fill);
    EXPECT_EQ(fill, -1);
    EXPECT_EQ(font->SetFillStyle(5), S_OK);
    EXPECT_EQ(font->SetPenStyle(2), S_OK);
    style->GetRef(FONTSTYLE_SLOT_PEN, &pen);
    EXPECT_EQ(pen, 2);
    EXPECT_EQ(font->SetFillStyle(9999), E_INVALIDARG);
}

TEST_F(FontStyle, ParentSlotsAreMadeOnce)
{
    LONG parentId = -1;
    IMorFontStyle* parent = MakeFont(m_table, "Liberation Serif", 20.0f, 0, 0, &parentId);
    ASSERT_NE(parent, nullptr);
    m_held.push_back(parent);
    IMorStyle* style = NewStyle();
    ASSERT_EQ(style->Apply(FontRecord("DejaVu Sans", 0, 9.0f, 0).head()), S_OK);
    IMorFontStyle* font = FontOf(style);
    ASSERT_EQ(font->SetParentStyle(parentId), S_OK);
    EXPECT_EQ(style->GetRefCount(), 3u);
    EXPECT_EQ(font->GetParentStyle(), parentId);
    EXPECT_EQ(font->SetParentStyle(parentId), S_FALSE);
    // Accepted this time because the parent slot is filled; the same parent bit failed in the
    // getters' test. The face has no own bit and comes from the parent, while the size is the
    // font's own 9.0.
    ASSERT_EQ(font->SetFlags(FONTATTR_HAS_PARENT | FONTATTR_OWN_SIZE | FONTATTR_ABSOLUTE_SIZE), S_OK);
    EXPECT_STREQ(font->GetResolvedFaceName(), "Liberation Serif");
    EXPECT_FLOAT_EQ(font->GetResolvedSize(), 9.0f);
}

// What the stock cache holds for a font goes when the font resolves and
// when its last user lets it go: the cache's reference to it with it.
TEST_F(FontStyle, StockCacheEntriesAreDropped)
{
    LONG id = -1;
    IMorFontStyle* font = MakeFont(m_table, "Liberation Sans", 12.0f, 0, 0, &id);
    ASSERT_NE(font, nullptr);
    // AddRef returns the raised count, so one less is the count before the call. The checks depend
    // on the font returning its exact count.
    auto references = [&] {
        const ULONG count = font->AddRef();
        font->Release();
        return count - 1;
    };
    const ULONG alone = references(); // ours and the table's
    ABC abc{};
    ASSERT_EQ(font->GetGlyphMetrics(L'A', &abc, nullptr, nullptr), S_OK);
    EXPECT_EQ(references(), alone + 1); // the cache's
    ASSERT_EQ(font->SetSize(13.0f), S_OK);
    // The entry is dropped by the setter itself and not at the next measurement, so the cache's
    // reference is gone at once.
    EXPECT_EQ(references(), alone);
    ABC bigger{};
    ASSERT_EQ(font->GetGlyphMetrics(L'A', &bigger, nullptr, nullptr), S_OK);
    EXPECT_GT(bigger.abcB, abc.abcB); // measured afresh at the new size
    EXPECT_EQ(references(), alone + 1);
    ASSERT_EQ(m_table->ReleaseStyle(id), S_OK); // the last use
    // ReleaseStyle takes away the table's reference and the cache's together: three before, one
    // after, and that one is released below since this font is not in m_held.
    EXPECT_EQ(references(), 1u);
    font->Release();
}

TEST_F(FontStyle, Win16FaceIsDecodedWhenNotInstalled)
{
    IMorStyle* style = NewStyle();
    // The record asks for character set 0; the " CE" is taken off the face and gives 238 in its
    // place.
    ASSERT_EQ(style->Apply(FontRecord("Liberation Sans CE", 0, 10.0f, 0).head()), S_OK);
    IMorFontStyle* font = FontOf(style);
    EXPECT_STREQ(font->GetFaceName(), "Liberation Sans");
    EXPECT_EQ(font->GetCharSet(), 238);
    EXPECT_EQ(font->GetLogFont()->lfCharSet, 238);

    // An installed face keeps a name that only looks like a Win16 one.
    style = NewStyle();
    ASSERT_EQ(style->Apply(FontRecord("Liberation Mono", 0, 10.0f, 0).head()), S_OK);
    font = FontOf(style);
    // Both start non-empty, so the checks show that CheckSubstitution empties them even when it
    // returns S_FALSE.
    char before[LF_FACESIZE] = "x", after[LF_FACESIZE] = "y";
    EXPECT_EQ(font->CheckSubstitution(before, after), S_FALSE); // no run open
    EXPECT_STREQ(before, "");
    EXPECT_STREQ(after, "");
    EXPECT_STREQ(font->GetFaceName(), "Liberation Mono");
}

TEST_F(FontStyle, SubstitutedWithinARun)
{
    // The run spans both Apply calls and is closed by KmfEndFontSubstitution below.
    KmfBeginFontSubstitution();
    IMorStyle* style = NewStyle();
    ASSERT_EQ(style->Apply(FontRecord("Helvetica", FONTATTR_OWN_FACE | FONTATTR_OWN_CHARSET, 10.0f, 0).head()), S_OK);
    IMorFontStyle* font = FontOf(style);
    // The table beside the library lists Helvetica with Arial.
    EXPECT_STREQ(font->GetFaceName(), "Arial");
    // The replaced face and character set are no longer the font's own choice, so the two own bits
    // that the record set are cleared.
    EXPECT_EQ(font->GetFlags() & (FONTATTR_OWN_FACE | FONTATTR_OWN_CHARSET), 0u);
    char before[LF_FACESIZE] = "x", after[LF_FACESIZE] = "y";
    EXPECT_EQ(font->CheckSubstitution(before, after), S_FALSE); // installed now
    ASSERT_EQ(style->Apply(FontRecord("Helvetica", 0, 10.0f, 0).head()), S_OK);
    KmfEndFontSubstitution();
    // The replacement is stored in the font, so it stays after the run is closed.
    EXPECT_STREQ(font->GetFaceName(), "Arial");
}

} // namespace
