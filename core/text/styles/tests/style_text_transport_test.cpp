// Text records and the text builders of the bar: plain text laid out as one
// run per paragraph, ready blocks copied, text styles created and sent with
// bit 31 of the kind word, and the font, paragraph and empty text that a
// document's bar settings give.
#include "fake_ui_manager.h"
#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/records/objects.h"
#include "kmf/text/style_transport.h"
#include "kmf/text/text_data.h"
#include "null_interfaces.h"
#include "style_test_util.h"

#include <string>
#include <vector>

namespace {

using style_test::Bytes;

// The paragraphs of a block as strings, each with its style id.
struct Paragraph {
    std::u16string chars;
    LONG style;
    bool operator==(const Paragraph& o) const { return chars == o.chars && style == o.style; }
};

// Walks the block by its own counts, nParagraphs, then nRuns, then nChars, and joins the runs of a
// paragraph into one string. Every run is also expected to have nFont -1, so the helper suits text
// laid out from plain strings and would report failures for a block whose runs name fonts. The
// counts are trusted here; a caller in doubt validates the block first.
std::vector<Paragraph> ParagraphsOf(tagMORTEXTDATA* block)
{
    std::vector<Paragraph> out;
    for (DWORD i = 0; i < block->nParagraphs; ++i) {
        tagMORTEXTPARAGRAPH* p = textDataParagraph(block, i);
        Paragraph para{u"", p->nStyle};
        for (DWORD j = 0; j < p->nRuns; ++j) {
            tagMORTEXTRUN* run = textDataRun(block, i, j);
            EXPECT_EQ(run->nFont, -1);
            const WCHAR* chars = textDataChars(block, run);
            para.chars.append(chars, run->nChars);
        }
        out.push_back(para);
    }
    return out;
}

// The text block starts directly behind the style header. The result points into the record's own
// bytes, so it is good only as long as the record is.
tagMORTEXTDATA* BodyOf(Bytes& record)
{
    return reinterpret_cast<tagMORTEXTDATA*>(record.data() + sizeof(tagMORSTYLEHEADER));
}

TEST(TextRecords, PlainTextIsOneRunPerParagraphEachEndingInAReturn)
{
    // A return closes a paragraph and belongs to it. "ab\rc" gives "ab\r" and "c\r", the last
    // return being added, while "ab\r" gains no empty paragraph behind it. Null and "" both give
    // one paragraph holding just a return.
    const struct {
        const char16_t* text;
        std::vector<std::u16string> paragraphs;
    } cases[] = {
        {nullptr, {u"\r"}},        {u"", {u"\r"}},
        {u"ab\r", {u"ab\r"}},      {u"ab\rc", {u"ab\r", u"c\r"}},
        {u"\r\r", {u"\r", u"\r"}}, {u"one\rtwo\rthree", {u"one\r", u"two\r", u"three\r"}},
    };
    for (const auto& c : cases) {
        // The null case is told apart first because length() would read through the pointer.
        // Narrowing each unit to char loses nothing, as the texts are plain ASCII.
        SCOPED_TRACE(c.text ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) : "null");
        Bytes r = style_test::Packed([&](void* b, UINT n) { return stylePackText(b, n, c.text, 17); });
        EXPECT_EQ(r.head()->dwKind, DWORD(STYLEREC_TEXT));
        EXPECT_EQ(r.head()->nRefs, 0u);
        EXPECT_EQ(r.at<DWORD>(28), 0u); // no name
        // Fatal on failure, since ParagraphsOf below follows the counts and positions in the block
        // and could read outside the record if they were wrong.
        ASSERT_TRUE(textDataValidate(BodyOf(r), r.size - sizeof(tagMORSTYLEHEADER)));
        // The record is the header and the block with nothing between or behind them, so the
        // block's size word accounts for the rest of the record.
        EXPECT_EQ(r.size, sizeof(tagMORSTYLEHEADER) + BodyOf(r)->cbSize);
        std::vector<Paragraph> want;
        // 17 is the paragraph style passed to the packer; it has to turn up in every paragraph,
        // not just the first.
        for (const auto& p : c.paragraphs) want.push_back({p, 17});
        EXPECT_EQ(ParagraphsOf(BodyOf(r)), want);
    }
}

TEST(TextRecords, AShortBufferGetsNothingAndTakesNoNumber)
{
    // A null buffer of size 0 asks for the size the record needs and writes nothing.
    const UINT size = stylePackText(nullptr, 0, u"abc", -1);
    Bytes r(size);
    // A mark in the record's first word, so that a packer which starts writing before it has
    // checked the size is caught.
    r.at<DWORD>(0) = 0xAAAAAAAAu;
    // The next record number is forced to 5. The short call must not use it up: if it did, the
    // full call after it would carry a later number and the check on nRecordId would fail.
    styleInitGenerator(5);
    EXPECT_EQ(stylePackText(r.data(), size - 1, u"abc", -1), 0u);
    EXPECT_EQ(r.at<DWORD>(0), 0xAAAAAAAAu);
    EXPECT_EQ(stylePackText(r.data(), size, u"abc", -1), size);
    EXPECT_EQ(r.head()->nRecordId, 5);
    // The generator is set by a free function and outlives the test, so the forced count is taken
    // out again before other tests pack records.
    styleInitGenerator(-1);
}

TEST(TextRecords, ARichTextRecordCopiesABlockThatHoldsTogether)
{
    // One paragraph, two runs and four characters. The assignments below use up exactly that:
    // paragraph 0 takes both runs, and each run takes two characters.
    tagMORTEXTDATA* block = textDataAlloc(1, 2, 4);
    ASSERT_NE(block, nullptr);
    textDataAlloc_AssignParagraph(block, 0, 2);
    textDataAlloc_AssignStage(block, 0, 0, 2);
    textDataAlloc_AssignStage(block, 0, 1, 2);
    textDataParagraph(block, 0)->nStyle = 9;
    textDataRun(block, 0, 0)->nFont = 8;
    textDataRun(block, 0, 1)->nFont = 30;
    // Eight bytes are the four UTF-16 units of "abc\r" without the terminator. They are written
    // through the first run's pointer and spill into the second, which relies on the characters of
    // the two runs lying side by side.
    std::memcpy(textDataChars(block, textDataRun(block, 0, 0)), u"abc\r", 8);
    Bytes r = style_test::Packed([&](void* b, UINT n) { return stylePackRichText(b, n, block); });
    EXPECT_EQ(r.head()->dwKind, DWORD(STYLEREC_TEXT));
    // Fatal on failure, because the comparison below reads cbSize bytes from the record.
    ASSERT_EQ(r.size, sizeof(tagMORSTYLEHEADER) + block->cbSize);
    EXPECT_EQ(std::memcmp(BodyOf(r), block, block->cbSize), 0);

    // A block whose size word says more or less than its counts is no block.
    EXPECT_EQ(stylePackRichText(nullptr, 0, nullptr), 0u);
    // One size is a character too small, the other four bytes too large. The copy gets eight spare
    // bytes, so even the larger claim stays inside memory the test owns.
    for (const DWORD wrong : {block->cbSize - 2, block->cbSize + 4}) {
        Bytes copy(block->cbSize + 8);
        std::memcpy(copy.data(), block, block->cbSize);
        copy.at<DWORD>(0) = wrong;
        // The block is checked even when just the size is asked for: a refused block gives 0 from
        // a null buffer too.
        EXPECT_EQ(stylePackRichText(nullptr, 0, reinterpret_cast<tagMORTEXTDATA*>(copy.data())), 0u) << wrong;
    }
    textDataFree(block);
}

TEST(TextRecords, TextStylesAreCreatedFromTextAndFromBlocks)
{
    IMorStyleTable* table = style_test::NewTable();
    ASSERT_NE(table, nullptr);
    LONG plain = -1, rich = -1;
    ASSERT_EQ(styleCreateText(&plain, table, u"hi\rthere", 9), S_OK);
    IMorStyle* style = style_test::Style(table, plain);
    ASSERT_NE(style, nullptr);
    void* data = nullptr;
    ASSERT_EQ(style->GetData(&data), S_OK);
    // The block is reached through the style and is still the source for the rich-text creator
    // below, so the style is released only after that call.
    auto* block = static_cast<tagMORTEXTDATA*>(data);
    const std::vector<Paragraph> want = {{u"hi\r", 9}, {u"there\r", 9}};
    EXPECT_EQ(ParagraphsOf(block), want);
    // The same block again, through the rich-text creator.
    ASSERT_EQ(styleCreateRichText(&rich, table, block), S_OK);
    style->Release();
    // Equal content does not lead to a shared style; the second creation gets an id of its own.
    EXPECT_NE(rich, plain);
    IMorStyle* again = style_test::Style(table, rich);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->GetData(&data), S_OK);
    EXPECT_EQ(ParagraphsOf(static_cast<tagMORTEXTDATA*>(data)), want);
    again->Release();

    // Starts at 0 so that the -1 expected below can only have been written by the failing call.
    LONG none = 0;
    EXPECT_EQ(styleCreateRichText(&none, table, nullptr), E_INVALIDARG);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(styleDelete(table, plain), S_OK);
    EXPECT_EQ(styleDelete(table, rich), S_OK);
    table->Release();
}

// A document with a bar and a command processor that keeps what it gets
// and makes the styles in the document's table, as the document's own does.
class BarDocument final : public KmfNullDocument, public IMorCommandProcessor {
public:
    BarDocument()
    {
        table = style_test::NewTable();
        // Kept as the concrete class and not as the interface, since the tests fill in settings
        // through its Put, PutFloat and SetItemState.
        bar = static_cast<KmfItemUIManager*>(static_cast<IMorUIManager*>(KmfItemUIManager::Make()));
        bar->AddRef();
        // AddGroup stores the group's row in the member, and the tests pass that row whenever they
        // set an item of the bar.
        bar->AddGroup(GUID_DocumentSettingsGroup, DOCBAR_ITEM_COUNT, nullptr, 1, &row);
    }
    ~BarDocument()
    {
        bar->Release();
        table->Release();
    }
    // Both bases derive from IUnknown, so each interface needs a cast to its own base; IUnknown is
    // answered through IMorDocument to give one identity. No reference is counted, as AddRef and
    // Release do nothing here.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IMorDocument)
            *out = static_cast<IMorDocument*>(this);
        else if (iid == IID_IMorCommandProcessor)
            *out = static_cast<IMorCommandProcessor*>(this);
        else
            return E_NOINTERFACE;
        return S_OK;
    }
    // The document lives on a test's stack, so the counts are constants and a Release by the code
    // under test cannot destroy it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override
    {
        // The caller receives a reference of its own and releases it, while the document keeps the
        // one it gives up in its destructor.
        table->AddRef();
        *out = table;
        return S_OK;
    }
    STDMETHODIMP GetUIManager(IMorUIManager** out) override
    {
        if (!withBar) {
            *out = nullptr;
            return E_NOTIMPL;
        }
        bar->AddRef();
        *out = bar;
        return S_OK;
    }
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD f, void* context) override
    {
        // Indexed by kind minus STYLEREC_FONT, so the order must follow the kind values: font,
        // paragraph, text.
        static const CLSID* const kClasses[] = {&CLSID_CFontStyle, &CLSID_CParagraphStyle, &CLSID_CTextStyle};
        // Text records arrive with bit 31 set as well; without the mask they would fall outside
        // the range tested below and be refused.
        const DWORD kind = record->dwKind & TRANSPORT_KIND_MASK;
        HRESULT hr = E_FAIL;
        if (kind >= STYLEREC_FONT && kind <= STYLEREC_TEXT && refuse != kind) {
            LONG id = -1;
            hr = styleCreate(&id, table, kClasses[kind - STYLEREC_FONT], record);
            // The sender reads its new id from this field. On a refusal the number already in the
            // record stays.
            if (SUCCEEDED(hr)) record->nRecordId = id;
        }
        // Kept as the sender reads it back.
        Bytes copy(record->cbSize);
        // Copied after the id has been written, so that tests can compare nRecordId in a kept
        // record with the id a builder returned. Refused records are kept too and count in
        // records.size().
        std::memcpy(copy.data(), record, record->cbSize);
        records.push_back(copy);
        flags.push_back(f);
        contexts.push_back(context);
        return hr;
    }
    STDMETHODIMP CreateContext(void**, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP FreeContext(void*) override { return E_NOTIMPL; }
    STDMETHODIMP SetContextOption(void*, int, LONG_PTR) override { return E_NOTIMPL; }

    IMorStyleTable* table = nullptr;
    KmfItemUIManager* bar = nullptr;
    int row = -1;
    // When false, GetUIManager fails with a null result, which stands for a document without a
    // bar.
    bool withBar = true;
    // The one record kind that Execute turns down; the tests set it to see how a builder goes on
    // after a failed step.
    DWORD refuse = 0;
    std::vector<Bytes> records;
    std::vector<DWORD> flags;
    std::vector<void*> contexts;
};

// What a font record says.
struct FontSent {
    std::string face;
    DWORD flags;
    float size;
    DWORD charSet;
    LONG parent, fill, outline;
};

// Reads the record by fixed byte offsets, so a change of the font record's layout has to be
// followed here. The face starts at 44 and the next field at 76, which leaves 32 bytes: 31
// characters and the terminator. The values stand in the order of FontSent's members, not in that
// of the offsets.
FontSent FontOf(const Bytes& r)
{
    return FontSent{std::string(reinterpret_cast<const char*>(r.data() + 44)),
                    r.at<DWORD>(32),
                    r.at<float>(36),
                    r.at<DWORD>(40),
                    r.at<LONG>(76),
                    r.at<LONG>(80),
                    r.at<LONG>(84)};
}

TEST(TextTransport, TextGoesWithBit31AndNoTextIsOneEmptyParagraph)
{
    BarDocument doc;
    int context = 0;
    LONG id = -1;
    // The cast picks one of the two bases; a plain &doc could not be converted to IUnknown without
    // ambiguity.
    ASSERT_EQ(styleTransportText(&id, static_cast<IMorDocument*>(&doc), &context, 1, nullptr, 9), S_OK);
    ASSERT_EQ(doc.records.size(), 1u);
    EXPECT_EQ(doc.records[0].head()->dwKind, STYLEREC_TEXT | TRANSPORT_BODY_IDS);
    EXPECT_EQ(doc.flags[0], 1u);
    EXPECT_EQ(doc.contexts[0], &context);
    const std::vector<Paragraph> empty = {{u"\r", 9}};
    EXPECT_EQ(ParagraphsOf(BodyOf(doc.records[0])), empty);
    // Ids below the built-in count belong to the styles a table starts with, so an id from there
    // upwards is a newly made one.
    EXPECT_GE(id, static_cast<LONG>(styleGetBuiltinCount()));

    IMorStyle* made = style_test::Style(doc.table, id);
    ASSERT_NE(made, nullptr);
    void* data = nullptr;
    // The block handed to the rich-text transport is the made style's data, so the style is held
    // until that call is over.
    ASSERT_EQ(made->GetData(&data), S_OK);
    LONG rich = -1;
    ASSERT_EQ(
        styleTransportRichText(&rich, static_cast<IMorDocument*>(&doc), nullptr, 0, static_cast<tagMORTEXTDATA*>(data)),
        S_OK);
    made->Release();
    ASSERT_EQ(doc.records.size(), 2u);
    EXPECT_EQ(doc.records[1].head()->dwKind, STYLEREC_TEXT | TRANSPORT_BODY_IDS);
    EXPECT_EQ(ParagraphsOf(BodyOf(doc.records[1])), empty);
    EXPECT_GE(rich, static_cast<LONG>(styleGetBuiltinCount()));
}

TEST(TextTransport, AFontFromAnEmptyBarIsArial36FilledBlack)
{
    BarDocument doc;
    // No bar at all and a bar with nothing set must give the same defaults.
    for (const bool withBar : {false, true}) {
        SCOPED_TRACE(withBar);
        doc.withBar = withBar;
        // The document serves both passes, so what the first one sent is dropped before the index
        // 0 checks.
        doc.records.clear();
        doc.flags.clear();
        LONG id = -1;
        ASSERT_EQ(styleTransportFontFromUI(&id, static_cast<IMorDocument*>(&doc), nullptr, 0x55), S_OK);
        ASSERT_EQ(doc.records.size(), 1u);
        EXPECT_EQ(doc.flags[0], 6u); // whatever the caller's flags
        const FontSent f = FontOf(doc.records[0]);
        EXPECT_EQ(f.face, "Arial");
        EXPECT_EQ(f.flags, 0u);
        EXPECT_EQ(f.size, 36.0f);
        EXPECT_EQ(f.charSet, 1u);
        EXPECT_EQ(f.fill, 3);
        EXPECT_EQ(f.outline, -1);
        EXPECT_EQ(f.parent, -1);
        EXPECT_GE(id, static_cast<LONG>(styleGetBuiltinCount()));
    }
}

TEST(TextTransport, AFontTakesTheBarsFaceSizeCharacterSetAndAttributes)
{
    auto* service = static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
    ASSERT_NE(service, nullptr);
    // A system provider is added only when the service has no fonts yet; the stock service may
    // already have been filled.
    if (service->GetFontCount() == 0) service->AddProvider(CLSID_CSystemFontProvider);
    const int count = service->GetFontCount();
    ASSERT_GT(count, 0) << "no fonts on this system";
    const char* name = nullptr;
    // The last index is taken, so that code which ignores the setting and uses the first font
    // shows up wherever there are several.
    ASSERT_EQ(service->GetFontName(count - 1, &name), S_OK);
    // The record's face field holds 31 characters and a terminator, so a longer name is expected
    // cut to that length.
    const std::string face = std::string(name).substr(0, 31);

    BarDocument doc;
    doc.bar->Put(doc.row, DOCBAR_FONT_FACE, count - 1);
    doc.bar->PutFloat(doc.row, DOCBAR_FONT_SIZE, 11.5f);
    doc.bar->Put(doc.row, DOCBAR_FONT_CHARSET, 0x1A2); // the low byte counts
    const struct {
        int item;
        DWORD state;
    } states[] = {{DOCBAR_FONT_BOLD, 1},
                  {DOCBAR_FONT_ITALIC, 0x5},  // low two bits 1: on
                  {DOCBAR_FONT_UNDERLINE, 3}, // low two bits 3: not on
                  {DOCBAR_FONT_STRIKEOUT, 1}};
    for (const auto& s : states) doc.bar->SetItemState(doc.row, s.item, s.state, 0);
    LONG id = -1;
    ASSERT_EQ(styleTransportFontFromUI(&id, static_cast<IMorDocument*>(&doc), nullptr, 0), S_OK);
    ASSERT_EQ(doc.records.size(), 1u);
    const FontSent f = FontOf(doc.records[0]);
    EXPECT_EQ(f.face, face);
    EXPECT_EQ(f.size, 11.5f);
    EXPECT_EQ(f.charSet, 0xA2u);
    // Bold 1, italic 2 and strikeout 8 are set. Underline, 4, is missing because its state 3 does
    // not count as on.
    EXPECT_EQ(f.flags, 1u | 2u | 8u);

    // An index the service does not know keeps Arial.
    doc.bar->Put(doc.row, DOCBAR_FONT_FACE, count + 100);
    ASSERT_EQ(styleTransportFontFromUI(&id, static_cast<IMorDocument*>(&doc), nullptr, 0), S_OK);
    // The first record is still in the list, so the latest one is read from the back.
    EXPECT_EQ(FontOf(doc.records.back()).face, "Arial");
    service->Release();
}

TEST(TextTransport, AParagraphTakesTheBarsFlagsAndSpacing)
{
    BarDocument doc;
    LONG id = -1;
    // Nothing is set in the bar yet, so this send shows the defaults, flags 0 and spacing 1.2. The
    // font id 8 comes from the caller, and the caller's 0x55 is replaced by 6.
    ASSERT_EQ(styleTransportParagrapFromUI(&id, static_cast<IMorDocument*>(&doc), nullptr, 0x55, 8), S_OK);
    ASSERT_EQ(doc.records.size(), 1u);
    EXPECT_EQ(doc.flags[0], 6u);
    EXPECT_EQ(doc.records[0].at<DWORD>(32), 0u);
    EXPECT_EQ(doc.records[0].at<float>(36), 1.2f);
    EXPECT_EQ(doc.records[0].at<LONG>(40), -1); // parent
    EXPECT_EQ(doc.records[0].at<LONG>(44), 8);  // font

    doc.bar->Put(doc.row, DOCBAR_PARAGRAPH_FLAGS, 3);
    doc.bar->PutFloat(doc.row, DOCBAR_LINE_SPACING, 2.0f);
    ASSERT_EQ(styleTransportParagrapFromUI(&id, static_cast<IMorDocument*>(&doc), nullptr, 0, 8), S_OK);
    EXPECT_EQ(doc.records.back().at<DWORD>(32), 3u);
    EXPECT_EQ(doc.records.back().at<float>(36), 2.0f);
}

TEST(TextTransport, AnEmptyTextIsSentInTheParagraphOfTheBarsFont)
{
    BarDocument doc;
    int context = 0;
    LONG id = -1;
    // One call sends three records in a fixed order: the font, the paragraph that names the font's
    // id, and the text that names the paragraph's id. Each later record needs the id the receiver
    // gave to the one before.
    ASSERT_EQ(styleTransportEmptyTextFromUI(&id, static_cast<IMorDocument*>(&doc), &context, 0x10), S_OK);
    ASSERT_EQ(doc.records.size(), 3u);
    const LONG font = doc.records[0].head()->nRecordId;
    const LONG paragraph = doc.records[1].head()->nRecordId;
    EXPECT_EQ(doc.records[0].head()->dwKind & TRANSPORT_KIND_MASK, DWORD(STYLEREC_FONT));
    EXPECT_EQ(doc.records[1].at<LONG>(44), font);
    // The caller's 0x10 reaches the text record alone; the font and the paragraph go with 6. The
    // context goes with all three.
    EXPECT_EQ(doc.flags, (std::vector<DWORD>{6, 6, 0x10}));
    for (void* c : doc.contexts) EXPECT_EQ(c, &context);
    const std::vector<Paragraph> empty = {{u"\r", paragraph}};
    EXPECT_EQ(ParagraphsOf(BodyOf(doc.records[2])), empty);
    EXPECT_EQ(id, doc.records[2].head()->nRecordId);

    // A paragraph that cannot be made leaves the text without one.
    doc.records.clear();
    doc.refuse = STYLEREC_PARAGRAPH;
    ASSERT_EQ(styleTransportEmptyTextFromUI(&id, static_cast<IMorDocument*>(&doc), nullptr, 0), S_OK);
    // Still three, since the document keeps the refused paragraph record as well. The text after
    // it carries style -1 and not the number left in that record, and the call as a whole
    // succeeds.
    ASSERT_EQ(doc.records.size(), 3u);
    EXPECT_EQ(ParagraphsOf(BodyOf(doc.records[2])), (std::vector<Paragraph>{{u"\r", -1}}));
}

// A style table is a valid object but no document, which gives E_NOINTERFACE; a null target gives
// E_INVALIDARG. The id stays at 77 in each case, unlike with the creators, which write -1 when
// they fail.
TEST(TextTransport, BuildersSendNothingToATargetThatIsNoDocument)
{
    IMorStyleTable* table = style_test::NewTable();
    ASSERT_NE(table, nullptr);
    LONG id = 77;
    EXPECT_EQ(styleTransportFontFromUI(&id, table, nullptr, 0), E_NOINTERFACE);
    EXPECT_EQ(styleTransportParagrapFromUI(&id, table, nullptr, 0, -1), E_NOINTERFACE);
    EXPECT_EQ(styleTransportFontFromUI(&id, nullptr, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(id, 77);
    table->Release();
}

} // namespace
