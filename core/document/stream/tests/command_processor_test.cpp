// The command processor on a real document: the kind table and the forced
// result, styles made and held by the context, pages taken by the options,
// layers, guidelines, named views, settings copied only from whole records
// and applied at the end, palettes with their colour count checked.
#include "kmf/internal/document/command_processor.h"
#include "doc_links.h"
#include "kmf/document/doc_page.h"
#include "kmf/document/guideline.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/named_views.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/kw_palette.h"
#include "style_test_util.h"
#include "real_documents.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace {

using kmf::stream::CreateCommandProcessor;

// A record in 4-byte aligned memory.
struct Record {
    // The vector holds the size rounded up to whole words plus one spare zero word: 27 bytes take
    // 7 + 1 = 8 words. So the whole head can be written even when cbSize is one byte short of it,
    // and the bytes just after cbSize are zeros that belong to the vector.
    std::vector<DWORD> words;
    explicit Record(DWORD size, DWORD kind) : words((size + 3) / 4 + 1, 0)
    {
        head()->cbSize = size;
        head()->dwKind = kind;
        head()->nRecordId = -1;
    }
    // Worked out from the vector at every call, because a copied Record gets storage of its own; a
    // stored pointer would still lead to the words of the source.
    tagMORTRANSPORTHEADER* head() { return reinterpret_cast<tagMORTRANSPORTHEADER*>(words.data()); }
    BYTE* bytes() { return reinterpret_cast<BYTE*>(words.data()); }
    // The offset counts bytes from the start of the record, head included, so the body begins at
    // 28. Nothing checks it: offset + 4 must stay inside the vector.
    void Put(DWORD offset, DWORD value) { std::memcpy(bytes() + offset, &value, sizeof value); }
};

Record PageRecord()
{
    // The body stays zero: these tests count pages and read none of the page's own fields back.
    Record r(sizeof(tagMORPAGERECORD), DOCREC_PAGE);
    return r;
}

// The offset is written as given, while the characters go to kLayerRecordHead whatever it says. A
// test can so give a false place for the name and leave the rest of the record right.
Record LayerRecord(const std::string& name, DWORD nameOffset = kLayerRecordName)
{
    // The size ends exactly with the name's terminating zero. Overwriting the last byte is
    // therefore enough to make a name without an end.
    Record r(kLayerRecordHead + static_cast<DWORD>(name.size()) + 1, DOCREC_LAYER);
    r.Put(28, DOCLAYER_VISIBLE);
    r.Put(32, nameOffset);
    r.Put(36, 0);
    std::memcpy(r.bytes() + kLayerRecordHead, name.c_str(), name.size() + 1);
    return r;
}

// n colours and a name, as the record stream writes a palette.
Record PaletteRecord(const std::string& name, DWORD n)
{
    // 40 bytes up to the first colour, 12 for each colour, then the name and its zero: "Standard"
    // with 3 colours takes 40 + 36 + 8 + 1 = 85.
    const DWORD size = static_cast<DWORD>(name.size()) + 12 * n + 41;
    Record r(size, 40);
    r.Put(28, size - 28);
    // This offset of the name counts from byte 28, not from the start of the record. With 3
    // colours it is 48, and 28 + 48 = 76 is where the name is copied below (40 + 36).
    r.Put(32, 12 * n + 12);
    r.Put(36, n);
    // Two of the three words of an entry are written; the last one keeps the zero from the
    // constructor.
    for (DWORD i = 0; i < n; ++i) {
        r.Put(40 + 12 * i, 0);
        r.Put(44 + 12 * i, RGB(i, 2 * i, 3 * i));
    }
    std::memcpy(r.bytes() + 40 + 12 * n, name.c_str(), name.size() + 1);
    return r;
}

class CommandProcessorTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The styles, and the fonts behind the table's built-in font and
        // paragraph styles.
        ASSERT_TRUE(test_docs::InstallStyleClasses());
        ASSERT_TRUE(test_docs::InstallFontClasses());
    }
    void SetUp() override
    {
        kmf::layers::InstallLayerLinks();
        kmf::guides::InstallGuideLinks();
        kmf::views::InstallNamedViewLinks();
        Make(1);
    }
    // A test may call this again to get another number of pages: Drop first ends what SetUp made,
    // so the fixture has one document, processor and context at a time. A failed ASSERT in here
    // leaves only Make, not the test that called it.
    void Make(ULONG pages)
    {
        Drop();
        doc = test_docs::NewDocument(pages);
        ASSERT_NE(doc, nullptr);
        model = test_docs::ModelOf(doc);
        ASSERT_EQ(CreateCommandProcessor(doc, &processor), S_OK);
        ASSERT_EQ(processor->CreateContext(&context, 55), S_OK);
        ASSERT_NE(context, nullptr);
    }
    // Ends things in the reverse order of their making: the context through its processor, then
    // the processor, then the document. The expected counts of 0 turn a reference that a test
    // forgot to release into a failure. A test that frees the context itself must set the pointer
    // to null, or it would be freed here a second time.
    void Drop()
    {
        if (processor) {
            if (context) {
                EXPECT_EQ(processor->FreeContext(context), S_OK);
            }
            EXPECT_EQ(processor->Release(), 0u);
        }
        processor = nullptr;
        context = nullptr;
        if (doc) {
            EXPECT_EQ(doc->Release(), 0u);
        }
        doc = nullptr;
    }
    void TearDown() override
    {
        // The document goes while the links are still installed; with the two steps swapped it
        // would be torn down without them.
        Drop();
        kmf::InstallDocLinks(nullptr);
    }
    // The record is passed in place, so what Execute writes into the head, such as a new
    // nRecordId, can be read from r afterwards.
    HRESULT Run(Record& r, DWORD flags = 0) { return processor->Execute(r.head(), flags, context); }
    // Sends a bare 28-byte head, which is enough for a kind without a body such as 35, the end of
    // a page.
    HRESULT Run(DWORD kind)
    {
        Record r(28, kind);
        return Run(r);
    }
    // The caller owns the reference it gets and has to release it.
    IMorStyleTable* Table()
    {
        IMorStyleTable* table = nullptr;
        EXPECT_EQ(doc->GetStyleTable(&table), S_OK);
        return table;
    }
    // Reads the settings from the document afresh at each call, so calls before and after
    // FreeContext show whether it changed them.
    tagDOCUMENTSETTINGS Settings()
    {
        tagDOCUMENTSETTINGS s{};
        s.cbSize = kDocumentSettingsSize;
        IMorVirtualLayers* layers = nullptr;
        EXPECT_EQ(doc->GetVirtualLayers(&layers), S_OK);
        EXPECT_EQ(layers->GetSettings(&s), S_OK);
        layers->Release();
        return s;
    }

    IMorDocument* doc = nullptr;
    CKWDoc* model = nullptr;
    IMorCommandProcessor* processor = nullptr;
    void* context = nullptr;
};

// Each kind goes out twice as a bare head: plain, where the table gives the answer, and with
// TRANSPORT_FORCE_OK, where even the unknown 999 must answer S_OK. The flags share one word with
// the kind, so the word is compared whole after the call.
TEST_F(CommandProcessorTest, KindTableAndTheForcedResult)
{
    const struct {
        DWORD kind;
        HRESULT expected;
    } cases[] = {
        {0, E_NOTIMPL},      {56, E_NOTIMPL},   {19, E_INVALIDARG}, {72, E_INVALIDARG}, {73, E_INVALIDARG},
        {999, E_INVALIDARG}, {2, E_INVALIDARG}, {30, S_OK},         {37, S_OK},
    };
    for (const auto& c : cases) {
        Record r(28, c.kind);
        EXPECT_EQ(Run(r), c.expected) << c.kind;
        EXPECT_EQ(r.head()->dwKind, c.kind);
        Record forced(28, c.kind | TRANSPORT_FORCE_OK | TRANSPORT_BODY_IDS);
        EXPECT_EQ(Run(forced), S_OK) << c.kind;
        EXPECT_EQ(forced.head()->dwKind, c.kind | TRANSPORT_FORCE_OK | TRANSPORT_BODY_IDS) << "kind word restored";
    }
    // A record shorter than its header is never read.
    Record tiny(27, 30);
    EXPECT_EQ(Run(tiny), E_INVALIDARG);
    // Four bytes of body are too few for a position; the truncation test below takes 36 bytes as
    // the whole record.
    Record position(28 + 4, 1);
    EXPECT_EQ(Run(position), E_INVALIDARG);
    EXPECT_EQ(processor->Execute(nullptr, 0, context), E_INVALIDARG);
    EXPECT_EQ(processor->CreateContext(nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(processor->FreeContext(nullptr), E_INVALIDARG);
}

TEST_F(CommandProcessorTest, StyleRecordsGiveTheDocumentsIdAndLiveUntilTheContextIsFreed)
{
    // Without a buffer the packer only returns the size it needs; the second call writes the
    // record and must return the same number.
    const UINT size = stylePackSolidFill(nullptr, 0, RGB(1, 2, 3), STYLEREC_FILL, FALSE);
    Record fill(size, 0);
    ASSERT_EQ(stylePackSolidFill(fill.bytes(), size, RGB(1, 2, 3), STYLEREC_FILL, FALSE), size);
    // An id from the sender's side. Execute puts the document's own id in its place, and that one
    // is looked up below.
    fill.head()->nRecordId = 4321;
    ASSERT_EQ(Run(fill), S_OK);
    const LONG id = fill.head()->nRecordId;
    EXPECT_GE(id, static_cast<LONG>(styleGetBuiltinCount()));
    IMorStyleTable* table = Table();
    IMorStyle* style = nullptr;
    ASSERT_EQ(table->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle), S_OK);
    // The one use is the context's hold. The reference fetched here is a COM reference, given back
    // by Release, and doesn't show in this count.
    EXPECT_EQ(style->GetUseCount(), 1);
    style->Release();

    ASSERT_EQ(processor->FreeContext(context), S_OK);
    context = nullptr;
    style = nullptr;
    // The context was the only user, so freeing it takes the style out of the table and the id no
    // longer leads anywhere.
    EXPECT_TRUE(FAILED(table->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle)));
    table->Release();
}

// Text records come with bit 31 of the kind word (their body names style
// ids): sent plain or as a ready block, each makes a text style in the
// document whose paragraphs use the paragraph style sent before it.
TEST_F(CommandProcessorTest, TextRecordsSentByTheTransportsMakeTextStyles)
{
    // The order of the three calls is fixed by their ids: the font's goes into the paragraph
    // style, and the paragraph style's into the text.
    LONG font = -1, paragraph = -1, text = -1, rich = -1;
    ASSERT_EQ(styleTransportFont(&font, processor, context, 0, "Arial", 0, 12.0f, 1, 3, -1, -1), S_OK);
    ASSERT_EQ(styleTransportParagraph(&paragraph, processor, context, 0, 3, 1.5f, font, -1), S_OK);
    ASSERT_EQ(styleTransportText(&text, processor, context, 0, u"ab\rc", paragraph), S_OK);
    IMorStyleTable* table = Table();
    // Reads a text style back as one pair for each paragraph: the characters of its runs joined,
    // and its paragraph style id. The characters are copied out before the style is released,
    // because the block is the style's own. An id that gives no style yields an empty list, which
    // fails the comparison as well.
    auto paragraphsOf = [&](LONG id) {
        std::vector<std::pair<std::u16string, LONG>> out;
        IMorStyle* style = nullptr;
        EXPECT_EQ(table->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle), S_OK);
        if (!style) return out;
        void* data = nullptr;
        EXPECT_EQ(style->GetData(&data), S_OK);
        auto* block = static_cast<tagMORTEXTDATA*>(data);
        for (DWORD i = 0; block && i < block->nParagraphs; ++i) {
            std::u16string chars;
            for (DWORD j = 0; j < textDataParagraph(block, i)->nRuns; ++j) {
                tagMORTEXTRUN* run = textDataRun(block, i, j);
                chars.append(textDataChars(block, run), run->nChars);
            }
            out.emplace_back(chars, textDataParagraph(block, i)->nStyle);
        }
        style->Release();
        return out;
    };
    // A \r closes a paragraph and stays in its text. The last paragraph is sent without one and
    // gets it added, so "ab\rc" comes back as "ab\r" and "c\r".
    const std::vector<std::pair<std::u16string, LONG>> want = {{u"ab\r", paragraph}, {u"c\r", paragraph}};
    EXPECT_EQ(paragraphsOf(text), want);

    IMorStyle* style = nullptr;
    ASSERT_EQ(table->GetStyle(text, reinterpret_cast<void**>(&style), IID_IMorStyle), S_OK);
    void* data = nullptr;
    ASSERT_EQ(style->GetData(&data), S_OK);
    // The block sent here is the first style's own data, so that style is released only after the
    // call.
    ASSERT_EQ(styleTransportRichText(&rich, processor, context, 0, static_cast<tagMORTEXTDATA*>(data)), S_OK);
    style->Release();
    EXPECT_NE(rich, text); // text styles are never folded together
    EXPECT_EQ(paragraphsOf(rich), want);
    table->Release();
}

TEST_F(CommandProcessorTest, DefaultOptionsTakeOnlyTheFirstPageOfTheStream)
{
    ASSERT_EQ(doc->GetPageCount(), 1);
    Record page = PageRecord();
    // The same page record is sent three times, yet the count goes from 1 to 2: the first adds a
    // page, the other two answer S_OK and add nothing.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Run(page), S_OK);
        ASSERT_EQ(Run(35), S_OK);
    }
    EXPECT_EQ(doc->GetPageCount(), 2);

    // The option works on a context already in use: the very next page record is taken, and the
    // count goes from 2 to 3.
    ASSERT_EQ(processor->SetContextOption(context, kmf::stream::CMDOPT_TAKE_EVERY_PAGE, 1), S_OK);
    ASSERT_EQ(Run(page), S_OK);
    EXPECT_EQ(doc->GetPageCount(), 3);
    Record shortPage(40, DOCREC_PAGE);
    EXPECT_EQ(Run(shortPage), E_INVALIDARG);
    EXPECT_EQ(doc->GetPageCount(), 3);
}

TEST_F(CommandProcessorTest, LoadingIntoADocumentWithoutPagesGivesExactlyTheStreamsPages)
{
    // Takes the place of the one-page document from SetUp, whose own page would stay and make the
    // total four instead of three.
    Make(0);
    ASSERT_EQ(doc->GetPageCount(), 0);
    ASSERT_EQ(processor->SetContextOption(context, kmf::stream::CMDOPT_TAKE_EVERY_PAGE, 1), S_OK);
    Record page = PageRecord();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Run(page), S_OK) << i;
        ASSERT_EQ(Run(35), S_OK);
    }
    EXPECT_EQ(doc->GetPageCount(), 3);
    // The master page got its margin lines at the first end of page.
    EXPECT_EQ(PageOf(model->GetMasterPage())->GetGuidelines()->GetCount(), 4u);
}

TEST_F(CommandProcessorTest, LayerRecordsFindOrAddAndRefuseANameOutsideTheRecord)
{
    int before = 0;
    IMorVirtualLayers* layers = nullptr;
    ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
    ASSERT_EQ(layers->GetLayerRange(nullptr, &before), S_OK);
    // No option is set for this: layers are taken by default, and the last part of the test has to
    // switch them off.
    Record layer = LayerRecord("Sketch");
    ASSERT_EQ(Run(layer), S_OK);
    int after = 0;
    ASSERT_EQ(layers->GetLayerRange(nullptr, &after), S_OK);
    EXPECT_EQ(after, before + 1);

    // The vector goes on with zeros after cbSize, so a search for the name's end that overlooked
    // cbSize would find one and accept this record.
    Record unterminated = LayerRecord("Ink");
    unterminated.bytes()[unterminated.head()->cbSize - 1] = 'x';
    // Two false offsets: 4000 lies far beyond the end of the record, and 0 leads to the fields
    // before the name.
    Record pastEnd = LayerRecord("Ink", 4000);
    Record intoHead = LayerRecord("Ink", 0);
    Record shortOne(40, DOCREC_LAYER);
    for (Record* bad : {&unterminated, &pastEnd, &intoHead, &shortOne}) EXPECT_EQ(Run(*bad), E_INVALIDARG);
    ASSERT_EQ(layers->GetLayerRange(nullptr, &after), S_OK);
    EXPECT_EQ(after, before + 1);

    // Not taken: skipped with S_OK.
    ASSERT_EQ(processor->SetContextOption(context, kmf::stream::CMDOPT_TAKE_LAYERS, 0), S_OK);
    Record other = LayerRecord("Other");
    EXPECT_EQ(Run(other), S_OK);
    ASSERT_EQ(layers->GetLayerRange(nullptr, &after), S_OK);
    EXPECT_EQ(after, before + 1);
    layers->Release();
}

TEST_F(CommandProcessorTest, CreateContextClearsTheTagOfEveryLayer)
{
    IMorVirtualLayers* layers = nullptr;
    ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
    const int codes[1] = {LAYERPARAM_TAG};
    LONG_PTR tag[1] = {7};
    // Makes a second layer, so that the tags of layers 0 and 1 can both be set to 7 and both be
    // seen to change.
    ASSERT_EQ(layers->AddLayer(0, nullptr, nullptr, nullptr, 0), S_OK);
    for (int layer : {0, 1}) ASSERT_EQ(layers->LayerParams(TRUE, layer, codes, tag, 1), S_OK);
    void* second = nullptr;
    // The tags live on the document's layers, not in a context, so a second context resets them
    // while the fixture's is still open. It has to be freed in this test, as Drop knows only the
    // fixture's context.
    ASSERT_EQ(processor->CreateContext(&second, 0), S_OK);
    for (int layer : {0, 1}) {
        // Starts at 0, so the -1 expected below can only come from the layer.
        LONG_PTR read[1] = {0};
        ASSERT_EQ(layers->LayerParams(FALSE, layer, codes, read, 1), S_OK);
        EXPECT_EQ(read[0], -1) << layer;
    }
    EXPECT_EQ(processor->FreeContext(second), S_OK);
    layers->Release();
}

TEST_F(CommandProcessorTest, SettingsAreCopiedOnlyWholeAndReplaceTheDocumentsAtTheEnd)
{
    // A copy of the document's own settings with one field changed: the page width then tells
    // which of the two sets is in force.
    tagDOCUMENTSETTINGS wanted = Settings();
    const LONG oldWidth = wanted.nPageWidth;
    wanted.nPageWidth = oldWidth + 10000;
    Record settings(28 + kDocumentSettingsSize, 39);
    std::memcpy(settings.bytes() + 28, &wanted, sizeof wanted);
    // Settings that aren't taken answer S_FALSE, unlike a layer that isn't taken, which answers
    // S_OK.
    EXPECT_EQ(Run(settings), S_FALSE); // option off
    ASSERT_EQ(processor->SetContextOption(context, kmf::stream::CMDOPT_TAKE_SETTINGS, 1), S_OK);

    // Shorter than the settings it claims: refused, nothing kept.
    Record cut(28 + 100, 39);
    // The copied part still carries the full cbSize of the settings, though only 100 bytes follow
    // the head.
    std::memcpy(cut.bytes() + 28, &wanted, 100);
    EXPECT_EQ(Run(cut), E_INVALIDARG);
    ASSERT_EQ(processor->FreeContext(context), S_OK);
    context = nullptr;
    // Freeing a context applies the settings it kept, so the old width shows that neither the
    // skipped record nor the cut one was kept.
    EXPECT_EQ(Settings().nPageWidth, oldWidth);

    ASSERT_EQ(processor->CreateContext(&context, 0), S_OK);
    // Options belong to a context: the new one starts without this option and needs it set again.
    ASSERT_EQ(processor->SetContextOption(context, kmf::stream::CMDOPT_TAKE_SETTINGS, 1), S_OK);
    ASSERT_EQ(Run(settings), S_OK);
    // The settings received wait in the context; the document changes only when FreeContext runs.
    EXPECT_EQ(Settings().nPageWidth, oldWidth);
    ASSERT_EQ(processor->FreeContext(context), S_OK);
    context = nullptr;
    EXPECT_EQ(Settings().nPageWidth, oldWidth + 10000);
}

TEST_F(CommandProcessorTest, PaletteRecordsAnswerWhatHappenedAndAreBoundsChecked)
{
    // The count is also the index of the next palette to be added, which is how the new one is
    // fetched below.
    const int before = model->GetNumPalettes();
    Record good = PaletteRecord("Standard", 3);
    EXPECT_EQ(good.head()->cbSize, 85u);
    EXPECT_EQ(Run(good), S_FALSE); // option off
    EXPECT_EQ(model->GetNumPalettes(), before);
    ASSERT_EQ(processor->SetContextOption(context, kmf::stream::CMDOPT_TAKE_SETTINGS, 1), S_OK);

    Record tooMany = PaletteRecord("Big", 3);
    // The product is 0x180000000, of which 32 bits keep only 0x80000000.
    tooMany.Put(36, 0x20000000); // 12 x count wraps 32 bits
    Record moreThanFits = PaletteRecord("Big", 3);
    // "Big" with 3 colours takes 80 bytes, but a fourth colour would end at 40 + 48 = 88.
    moreThanFits.Put(36, 4);
    Record nameInColours = PaletteRecord("Big", 3);
    // 28 + 12 = 40 is where the first colour starts; the true offset for 3 colours is 48.
    nameInColours.Put(32, 12);
    Record unterminated = PaletteRecord("Big", 3);
    unterminated.bytes()[unterminated.head()->cbSize - 1] = 'x';
    // Even a palette with no colours and an empty name needs a 41st byte, for the name's zero.
    Record shortOne(40, 40);
    for (Record* bad : {&tooMany, &moreThanFits, &nameInColours, &unterminated, &shortOne})
        EXPECT_EQ(Run(*bad), E_INVALIDARG);
    EXPECT_EQ(model->GetNumPalettes(), before);

    ASSERT_EQ(Run(good), S_OK);
    ASSERT_EQ(model->GetNumPalettes(), before + 1);
    CKWPalette* added = model->GetPalette(before);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetCount(), 3u);
    // The name was taken: the palette is renamed, not lost.
    ASSERT_EQ(Run(good), S_OK);
    EXPECT_EQ(model->GetNumPalettes(), before + 2);
}

TEST_F(CommandProcessorTest, GuidelinesAndNamedViewsReachTheCurrentPageAndTheList)
{
    Record guides(36 + 16, DOCREC_GUIDELINES);
    // One guideline, with its offset again counted from byte 28: 28 + 8 = 36, where the 16-byte
    // entry starts.
    guides.Put(28, 1);
    guides.Put(32, 8);
    guides.Put(36, GUIDELINE_HORIZONTAL);
    guides.Put(40, 500);
    EXPECT_EQ(Run(guides), S_OK); // not taken by default
    EXPECT_EQ(PageOf(model->GetPage(1))->GetGuidelines()->GetCount(), 0u);
    ASSERT_EQ(processor->SetContextOption(context, kmf::stream::CMDOPT_TAKE_GUIDELINES, 1), S_OK);
    // No page or position record came before, so the current page is still page 1 of the document.
    EXPECT_EQ(Run(guides), S_OK);
    EXPECT_EQ(PageOf(model->GetPage(1))->GetGuidelines()->GetCount(), 1u);

    // The name starts at 52 and takes 4 bytes; the two-byte zero that ends it, at 56, is left from
    // the constructor.
    Record view(56 + 4, 38);
    view.Put(48, 1);
    std::memcpy(view.bytes() + 52, u"V1", 4);
    ASSERT_EQ(Run(view), S_OK);
    // From 52 on there is a single byte, less than one UTF-16 character.
    Record broken(53, 38); // no room for the name's end
    EXPECT_EQ(Run(broken), E_INVALIDARG);
    IUnknown* list = nullptr;
    ASSERT_EQ(doc->GetNamedViews(&list), S_OK);
    IMorNamedViews* views = nullptr;
    ASSERT_EQ(list->QueryInterface(IID_IMorNamedViews, reinterpret_cast<void**>(&views)), S_OK);
    list->Release();
    int count = 0;
    ASSERT_EQ(views->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    views->Release();
}

} // namespace

namespace {

// Every record cut short, in memory of exactly its new size: each is refused
// and leaves the document as it was.
TEST_F(CommandProcessorTest, TruncatedRecordsAreRefusedAndReadOnlyWithinTheirSize)
{
    // With these options off, cut records could be skipped with S_OK or S_FALSE. FAILED is false
    // for both, so the loop needs the records to be taken and then refused for their size.
    ASSERT_EQ(processor->SetContextOption(context, kmf::stream::CMDOPT_TAKE_SETTINGS, 1), S_OK);
    ASSERT_EQ(processor->SetContextOption(context, kmf::stream::CMDOPT_TAKE_GUIDELINES, 1), S_OK);
    ASSERT_EQ(processor->SetContextOption(context, kmf::stream::CMDOPT_TAKE_EVERY_PAGE, 1), S_OK);
    std::vector<std::pair<const char*, Record>> records;
    records.emplace_back("page", PageRecord());
    records.emplace_back("layer", LayerRecord("Sketch"));
    records.emplace_back("palette", PaletteRecord("Mine", 2));
    Record position(36, 1);
    records.emplace_back("position", position);
    Record settings(28 + kDocumentSettingsSize, 39);
    records.emplace_back("settings", settings);
    // The two entries of 16 bytes fill the record to its last byte, 36 + 32 = 68, so every cut
    // takes something from the second.
    Record guides(36 + 32, DOCREC_GUIDELINES);
    guides.Put(28, 2);
    guides.Put(32, 8);
    records.emplace_back("guidelines", guides);
    // Without its padding: the name's end is the last thing it needs.
    Record view(52 + 6, 38);
    std::memcpy(view.bytes() + 52, u"V1", 4);
    records.emplace_back("named view", view);
    const UINT fillSize = stylePackSolidFill(nullptr, 0, RGB(1, 2, 3), STYLEREC_FILL, FALSE);
    Record fill(fillSize, 0);
    ASSERT_EQ(stylePackSolidFill(fill.bytes(), fillSize, RGB(1, 2, 3), STYLEREC_FILL, FALSE), fillSize);
    records.emplace_back("fill", fill);

    const int pages = doc->GetPageCount();
    const int palettes = model->GetNumPalettes();
    int layers = 0;
    IMorVirtualLayers* virtualLayers = nullptr;
    ASSERT_EQ(doc->GetVirtualLayers(&virtualLayers), S_OK);
    ASSERT_EQ(virtualLayers->GetLayerRange(nullptr, &layers), S_OK);
    for (auto& [what, record] : records) {
        const DWORD full = record.head()->cbSize;
        for (DWORD size = sizeof(tagMORTRANSPORTHEADER); size < full; ++size) {
            // A Record has a spare word behind its end, which would hide a read too far. This
            // block ends where cbSize says, so a memory checker can catch even one byte too many.
            // The smallest size still holds the whole head, so cbSize can be set in it.
            auto cut = std::make_unique<BYTE[]>(size);
            std::memcpy(cut.get(), record.bytes(), size);
            auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(cut.get());
            head->cbSize = size;
            EXPECT_TRUE(FAILED(processor->Execute(head, 0, context))) << what << " cut to " << size;
        }
    }
    // The records are never sent at full size, so a changed count here could only come from a cut
    // one.
    EXPECT_EQ(doc->GetPageCount(), pages);
    EXPECT_EQ(model->GetNumPalettes(), palettes);
    int layersAfter = 0;
    ASSERT_EQ(virtualLayers->GetLayerRange(nullptr, &layersAfter), S_OK);
    EXPECT_EQ(layersAfter, layers);
    EXPECT_EQ(PageOf(model->GetPage(1))->GetGuidelines()->GetCount(), 0u);
    virtualLayers->Release();
    // Nothing was received: freeing the context keeps the settings.
    const LONG width = Settings().nPageWidth;
    ASSERT_EQ(processor->FreeContext(context), S_OK);
    context = nullptr;
    EXPECT_EQ(Settings().nPageWidth, width);
}

} // namespace
