// Style creation and transport: creators publish into a table or a
// document's table and never leave a valid id behind a failure; transports
// reach a data transfer before a command processor, hand context and flags
// through, and read the id the receiver leaves in the record.
#include "kmf/interfaces/command_processor.h"
#include "kmf/interfaces/data_transfer_adapter.h"
#include "kmf/interfaces/document.h"
#include "kmf/text/style_transport.h"
#include "style_test_util.h"

#include <vector>

namespace {

using style_test::Ref;

// Counts by walking an enumeration, passing null for the outputs it has no use for, and frees the
// state afterwards. The built-in styles are in the count, so callers compare it with an earlier
// count instead of a fixed number.
int CountStyles(IMorStyleTable* table)
{
    tagMORSTYLEENUM* state = nullptr;
    EXPECT_EQ(table->CreateEnum(&state), S_OK);
    int n = 0;
    LONG id = -1;
    while (table->NextStyle(state, nullptr, nullptr, &id, nullptr) == S_OK) ++n;
    table->FreeEnum(state);
    return n;
}

// Receives records as a command processor would for a document: a style of
// the kind's class made in a table, its id written into the record.
class TableReceiver final : public IMorCommandProcessor {
public:
    explicit TableReceiver(IMorStyleTable* t) : table(t) {}
    IMorStyleTable* table;
    std::vector<DWORD> kinds;
    std::vector<DWORD> flags;
    std::vector<void*> contexts;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorCommandProcessor) {
            *out = static_cast<IMorCommandProcessor*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Receivers live on the stack of a test, so the counts are constants and nothing is destroyed
    // by a Release.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD f, void* context) override
    {
        // Noted before the kind is looked at, so a refused record leaves its trace too; the last
        // test relies on this to see that a paragraph was really sent.
        kinds.push_back(record->dwKind);
        flags.push_back(f);
        contexts.push_back(context);
        const CLSID* cls = nullptr;
        switch (record->dwKind & TRANSPORT_KIND_MASK) {
        case STYLEREC_FILL: cls = &CLSID_CFillStyle; break;
        case STYLEREC_PEN: cls = &CLSID_CPenStyle; break;
        case STYLEREC_ARROW: cls = &CLSID_CArrowStyle; break;
        // Kinds other than these three are turned down without touching the record's id, which
        // gives the tests a refusal to send into.
        default: return E_INVALIDARG;
        }
        LONG id = -1;
        const HRESULT hr = styleCreate(&id, table, cls, record);
        // This is the way back for the new id: the transport reads it from the record after the
        // call. It is written on success only.
        if (SUCCEEDED(hr)) record->nRecordId = id;
        return hr;
    }
    STDMETHODIMP CreateContext(void**, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP FreeContext(void*) override { return E_NOTIMPL; }
    STDMETHODIMP SetContextOption(void*, int, LONG_PTR) override { return E_NOTIMPL; }
};

// Answers both interfaces; the data transfer stamps a transport id.
class BothReceiver final : public KmfDataTransferAdapter {
public:
    // Borrowed, and to be set before the object is used as a target, since QueryInterface calls
    // through it without a check.
    TableReceiver* processor = nullptr;
    int transfers = 0;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorDataTransfer) {
            *out = static_cast<IMorDataTransfer*>(this);
            return S_OK;
        }
        // The processor handed out is a separate object that keeps its own lists, so a record
        // which takes this way instead of the data transfer can be seen there.
        if (iid == IID_IMorCommandProcessor) return processor->QueryInterface(iid, out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP TransferRecord(void* record, LONG_PTR, void*) override
    {
        ++transfers;
        // No style is made; the number just has to be recognisable. The first transfer stamps
        // 9001, the second 9002.
        static_cast<tagMORTRANSPORTHEADER*>(record)->nRecordId = 9000 + transfers;
        return S_OK;
    }
};

// Neither a table, a document, a data transfer nor a processor.
class Stranger final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid == IID_IUnknown) {
            *out = this;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

class StyleTransport : public testing::Test {
protected:
    void SetUp() override
    {
        table = style_test::NewTable();
        // A fatal failure here skips the test body but not TearDown, which is why TearDown tests
        // the pointer.
        ASSERT_NE(table, nullptr);
        // The number of styles a fresh table holds, the base line for the counts in the tests.
        builtIn = CountStyles(table);
    }
    void TearDown() override
    {
        if (table) table->Release();
    }
    IMorStyleTable* table = nullptr;
    int builtIn = 0;
};

TEST_F(StyleTransport, CreatedFillsAreNotMergedAndDeleteGivesTheUseBack)
{
    LONG a = -1, b = -1;
    ASSERT_EQ(styleCreateSolidFill(&a, table, RGB(1, 2, 3), STYLEREC_FILL, FALSE), S_OK);
    // The same colour and kind as the first fill; the two must still become separate styles with
    // separate ids.
    ASSERT_EQ(styleCreateSolidFill(&b, table, RGB(1, 2, 3), STYLEREC_FILL, FALSE), S_OK);
    EXPECT_GE(a, static_cast<LONG>(styleGetBuiltinCount()));
    EXPECT_NE(a, b);
    // A new style starts with one use, held for its creator. This is the use that styleDelete
    // gives back below, after which the style is gone from the count.
    EXPECT_EQ(style_test::Uses(table, a), 1);
    Ref<IMorStyle> made(style_test::Style(table, a));
    ASSERT_NE(made.p, nullptr);
    CLSID cls{};
    ASSERT_EQ(made->GetClassID(&cls), S_OK);
    EXPECT_TRUE(IsEqualGUID(cls, CLSID_CFillStyle));
    EXPECT_FALSE(made->IsPrivate());
    // The reference is given up here, ahead of the deletes, so that it cannot keep the style
    // alive. Clearing p leaves the Ref nothing to release a second time.
    made.p->Release();
    made.p = nullptr;
    EXPECT_EQ(CountStyles(table), builtIn + 2);

    EXPECT_EQ(styleDelete(table, a), S_OK);
    EXPECT_EQ(styleDelete(table, b), S_OK);
    EXPECT_EQ(CountStyles(table), builtIn);
    // An id of -1 and a null target are both refused as bad arguments.
    EXPECT_EQ(styleDelete(table, -1), E_INVALIDARG);
    EXPECT_EQ(styleDelete(nullptr, 5), E_INVALIDARG);
}

// Each typed fill creator makes the class its kind names, and the style packs
// back as that kind; a kind that is no fill creates nothing.
TEST_F(StyleTransport, FillCreatorsMakeTheClassOfTheirKind)
{
    using Creator = HRESULT (*)(LONG*, IUnknown*, DWORD);
    // The lambdas capture nothing and so convert to plain function pointers, which gives creators
    // with different parameters one common signature.
    const struct {
        const char* name;
        Creator create;
    } creators[] = {
        {"solid", [](LONG* id, IUnknown* t, DWORD k) { return styleCreateSolidFill(id, t, RGB(4, 5, 6), k, FALSE); }},
        {"null", [](LONG* id, IUnknown* t, DWORD k) { return styleCreateNullFill(id, t, k, FALSE); }},
        {"gradient",
         [](LONG* id, IUnknown* t, DWORD k) {
             // Both stops are zeroed and the second is moved to 1.0, so the gradient runs over the
             // full range from 0 to 1.
             tagFILLSTOP two[2] = {};
             two[1].fPosition = 1.0f;
             return styleCreateGradientFill(id, t, FILL_LINEAR, 0.5f, 0.5f, 0.0f, 16, 2, two, k, FALSE);
         }},
        {"bitmap",
         [](LONG* id, IUnknown* t, DWORD k) { return styleCreateBitmapFill(id, t, TRUE, 10, 10, -1, k, FALSE); }},
    };
    const struct {
        DWORD kind;
        const CLSID* cls; // null: refused
    } kinds[] = {
        {STYLEREC_FILL, &CLSID_CFillStyle}, {STYLEREC_TRANSPARENCY, &CLSID_CFillStyle2}, {12, nullptr}, {0, nullptr}};
    for (const auto& c : creators)
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(k.kind));
            // Taken anew in each pass, because the styles of earlier passes stay in the table.
            const int before = CountStyles(table);
            // Neither a failure value nor a likely new id, so the -1 expected after a refusal must
            // come from the creator.
            LONG id = 7;
            const HRESULT hr = c.create(&id, table, k.kind);
            if (!k.cls) {
                EXPECT_EQ(hr, E_INVALIDARG);
                EXPECT_EQ(id, -1);
                EXPECT_EQ(CountStyles(table), before);
                continue;
            }
            ASSERT_EQ(hr, S_OK);
            Ref<IMorStyle> made(style_test::Style(table, id));
            ASSERT_NE(made.p, nullptr);
            CLSID cls{};
            ASSERT_EQ(made->GetClassID(&cls), S_OK);
            EXPECT_TRUE(IsEqualGUID(cls, *k.cls));
            // The class alone does not show that the kind was kept; packing the style again has to
            // give the kind that went in.
            EXPECT_EQ(style_test::PackOf(made.p).head()->dwKind, k.kind);
        }
}

TEST_F(StyleTransport, ADocumentTargetCreatesInItsOwnTable)
{
    IMorDocument* doc = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                reinterpret_cast<void**>(&doc)),
              S_OK);
    IMorStyleTable* own = nullptr;
    ASSERT_EQ(doc->GetStyleTable(&own), S_OK);
    ASSERT_NE(own, nullptr);
    // The document's table has its own contents, so the test looks at the change and not at a
    // fixed count.
    const int before = CountStyles(own);
    LONG id = -1;
    ASSERT_EQ(styleCreateSimpleSolidPen(&id, doc, 25, RGB(7, 7, 7), 0), S_OK);
    EXPECT_EQ(CountStyles(own), before + 1);
    // The fixture's table must not grow: with a document as target, the pen belongs to that
    // document's table alone.
    EXPECT_EQ(CountStyles(table), builtIn);
    EXPECT_EQ(style_test::Uses(own, id), 1);
    // Deleting takes the document as target as well and finds the same table through it, which
    // brings the count back to where it was.
    EXPECT_EQ(styleDelete(doc, id), S_OK);
    EXPECT_EQ(CountStyles(own), before);
    own->Release();
    doc->Release();
}

TEST_F(StyleTransport, FailedCreationLeavesNoStyleAndMinusOne)
{
    // A sound record, so that the cases using it can fail only for the reason they name.
    const style_test::Bytes fill = style_test::SolidFill(RGB(9, 9, 9));
    // Sound in itself but of the wrong kind: a fill style has to refuse it when it is loaded,
    // after the class has been accepted.
    const style_test::Bytes font =
        style_test::Packed([&](void* b, UINT n) { return stylePackFont(b, n, "Serif", 0, 12.0f, 0, 3, -1, -1); });
    Stranger stranger;
    const struct {
        const char* what;
        IUnknown* target;
        const CLSID* cls;
        const tagMORTRANSPORTHEADER* record;
    } cases[] = {
        {"null record", table, &CLSID_CFillStyle, nullptr},
        {"null class", table, nullptr, fill.head()},
        {"null target", nullptr, &CLSID_CFillStyle, fill.head()},
        {"target is neither table nor document", &stranger, &CLSID_CFillStyle, fill.head()},
        {"class that is no style", table, &CLSID_CStyleTable, fill.head()},
        {"record the style refuses", table, &CLSID_CFillStyle, font.head()},
    };
    for (const auto& c : cases) {
        // Set to 0 for every case, so that the -1 checked below is known to be written by the
        // failing call and not left from the case before.
        LONG id = 0;
        EXPECT_TRUE(FAILED(styleCreate(&id, c.target, c.cls, c.record))) << c.what;
        EXPECT_EQ(id, -1) << c.what;
    }
    EXPECT_EQ(CountStyles(table), builtIn);
    // Without a place for the id the call is refused, even though target, class and record are
    // good.
    EXPECT_EQ(styleCreate(nullptr, table, &CLSID_CFillStyle, fill.head()), E_INVALIDARG);

    LONG id = 0;
    // An arrow without an outline fails as well and has to leave -1 like the general creator.
    EXPECT_TRUE(FAILED(styleCreateArrow(&id, table, 1.0f, nullptr)));
    EXPECT_EQ(id, -1);
}

TEST_F(StyleTransport, PenSentAfterItsArrowsRefersToBoth)
{
    TableReceiver receiver(table);
    int context = 0;
    LONG start = -1, end = -1, pen = -1;
    // Points and types run in parallel, three of each, with MPT_END on the last point; the 3 in
    // the line below is that length.
    tagFPOINT points[3] = {{0, 0}, {10, 5}, {0, 10}};
    INT types[3] = {MPT_LINE, MPT_LINE, MPT_END};
    tagFMEGAPLINE line = {points, types, 3, 1};
    tagFMEGAPPLINE outline = {&line, 1};
    // The arrows go first because the pen record names them by id, and those ids exist only once
    // the receiver has made the styles and written them back. The sizes 1.0 and 2.0 differ, so the
    // two can be told apart.
    ASSERT_EQ(styleTransportArrow(&start, &receiver, &context, 6, 1.0f, &outline), S_OK);
    ASSERT_EQ(styleTransportArrow(&end, &receiver, &context, 6, 2.0f, &outline), S_OK);
    ASSERT_NE(start, end);
    ASSERT_EQ(styleTransportPen(&pen, &receiver, &context, 6, kSolidPatternWord, kSolidPatternWord, 10, RGB(1, 1, 1),
                                PENJOIN_ROUND, PENCAP_ROUND, 4, 0, 0.0f, 1.0f, start, end, 0),
              S_OK);
    Ref<IMorStyle> made(style_test::Style(table, pen));
    ASSERT_NE(made.p, nullptr);
    // Fatal on failure, as the two slots are read next. Their order matters: slot 0 is the start
    // arrow and slot 1 the end arrow.
    ASSERT_EQ(made->GetRefCount(), 2u);
    LONG slot = -1;
    made->GetRef(0, &slot);
    EXPECT_EQ(slot, start);
    made->GetRef(1, &slot);
    EXPECT_EQ(slot, end);
    // One entry for each arrow and one for the pen, with the caller's flags unchanged; these
    // transports do not put in flags of their own.
    EXPECT_EQ(receiver.flags, (std::vector<DWORD>{6, 6, 6}));
    EXPECT_EQ(receiver.contexts[2], &context);
}

TEST_F(StyleTransport, DataTransferComesFirstAndItsIdIsReturned)
{
    TableReceiver processor(table);
    BothReceiver both;
    both.processor = &processor;
    LONG id = -1;
    ASSERT_EQ(styleTransportSolidFill(&id, &both, nullptr, 0, RGB(5, 5, 5), STYLEREC_FILL, FALSE), S_OK);
    // 9000 plus the first transfer. The id comes from the record as the data transfer left it, and
    // the empty list below shows that the processor, though also on offer, was not called.
    EXPECT_EQ(id, 9001);
    EXPECT_EQ(both.transfers, 1);
    EXPECT_TRUE(processor.kinds.empty());

    // Neither interface: refused, id out untouched, nothing sent.
    Stranger stranger;
    // A value no receiver here hands out, so that a write to the id on a refused target would be
    // noticed.
    id = 1234;
    EXPECT_EQ(styleTransportSolidFill(&id, &stranger, nullptr, 0, RGB(5, 5, 5), STYLEREC_FILL, FALSE), E_INVALIDARG);
    EXPECT_EQ(id, 1234);
    EXPECT_EQ(styleTransportSolidFill(&id, nullptr, nullptr, 0, RGB(5, 5, 5), STYLEREC_FILL, FALSE), E_INVALIDARG);
    EXPECT_EQ(id, 1234);
    // A receiver's refusal comes back unchanged, with the id it left.
    EXPECT_EQ(styleTransportParagraph(&id, &processor, nullptr, 0, 0, 1.2f, -1, -1), E_INVALIDARG);
    // The paragraph record is in the processor's list, so the error above came from the receiver
    // and not from a check made before sending.
    EXPECT_EQ(processor.kinds.back() & TRANSPORT_KIND_MASK, static_cast<DWORD>(STYLEREC_PARAGRAPH));
}

} // namespace
