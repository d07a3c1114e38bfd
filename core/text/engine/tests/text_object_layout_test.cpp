// The text object laid out by the engine over a pinned font: its redraw
// bounds hold the glyphs with a millimetre to spare, fitting to the text
// sets the base line to the widest paragraph plus the margin, and
// conversion to curves hands over one styled outline per glyph.
#include "engine_fixture.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/path_measure.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer_adapter.h"
#include "kmf/interfaces/object.h"
#include "kmf/records/document.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"
#include "kmf/interfaces/text_styles.h"
#include "outline_lists.h"
#include "kmf/runtime/library.h"
#include "win/com.h"

#include <cstring>
#include <vector>

namespace engine_test {
namespace {

// Fixture for tests that drive a text object through raw records. Each test makes an object with
// New, loads it with SetData from a buffer built by Record, then reads it back through GetData,
// GetBounds or a conversion. Styles made for a test are released after the object that refers to
// them.
class TextObjectLayout : public EngineTest {
protected:
    // The caller owns the returned reference. The EXPECT does not stop the test on failure, so
    // null can come back and callers assert on it before use.
    IMorObject* New()
    {
        IMorObject* object = nullptr;
        EXPECT_EQ(KmfCreateInstance(CLSID_CTextObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject,
                                    reinterpret_cast<void**>(&object)),
                  S_OK);
        if (object) object->SetDocument(static_cast<IMorDocument*>(doc));
        return object;
    }
    // A kind-58 (or 60) record: a straight base line of the frame's width.
    std::vector<DWORD> Record(DWORD kind, LONG text, LONG width, LONG height, DWORD flags = 0xA0000000u)
    {
        // One polyline of two points, from (0, 0) to (width, 0). The second point carries MPT_END,
        // so the path stays open.
        tagMEGAPACK* path = mpplMegaPackAlloc(1, 2);
        mpplMegaPackAlloc_AssignPline(path, 0, 2);
        POINT* pts = mpplMegaPackLinePoints(path, 0);
        INT* types = mpplMegaPackLineTypes(path, 0);
        pts[0] = {0, 0};
        pts[1] = {width, 0};
        types[0] = MPT_LINE;
        types[1] = MPT_END;
        // The path starts at byte 72, after the fixed part, and is followed by 8 bytes: one
        // reference id and one slot number, 4 bytes each.
        const DWORD size = 72 + path->cbSize + 8;
        // Stored as DWORDs so that the header cast below is aligned. The size is rounded up, so 81
        // bytes would take 21 DWORDs, and the spare bytes stay zero.
        std::vector<DWORD> r((size + 3) / 4, 0);
        auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(r.data());
        head->cbSize = size;
        head->dwKind = kind;
        head->nRecordId = -1;
        head->nRefs = 1;
        // Offsets count bytes from the start of the record. With one reference the slot array
        // begins 4 bytes after the id array; more references would need a wider gap.
        head->dwRefIds = 72 + path->cbSize;
        head->dwRefSlots = head->dwRefIds + 4;
        BYTE* b = reinterpret_cast<BYTE*>(r.data());
        // Width and height, then the four corners as x, y pairs: (0, 0), (width, 0), (width,
        // height), (0, height). These 40 bytes fill offsets 28 to 67, so the flags follow directly
        // at 68.
        const LONG frame[10] = {width, height, 0, 0, width, 0, width, height, 0, height};
        std::memcpy(b + 28, frame, sizeof frame);
        std::memcpy(b + 68, &flags, 4);
        std::memcpy(b + 72, path, path->cbSize);
        // Slot 6 marks the reference as the object's text; the colour test searches for the same
        // number when it reads the record back.
        const DWORD slot = 6;
        std::memcpy(b + head->dwRefIds, &text, 4);
        std::memcpy(b + head->dwRefSlots, &slot, 4);
        mpplMegaPackFree(path);
        return r;
    }
    // The pointer looks into the vector's storage and is valid only as long as the vector. In
    // Head(Record(...)) the vector dies at the end of the statement, so the pointer must not be
    // kept beyond the call.
    static const tagMORTRANSPORTHEADER* Head(const std::vector<DWORD>& r)
    {
        return reinterpret_cast<const tagMORTRANSPORTHEADER*>(r.data());
    }
};

TEST_F(TextObjectLayout, RedrawBoundsHoldTheGlyphsWithAMargin)
{
    const LONG text = MakeTextStyle(table, {{para, {{u"Hi\r", sans}}}});
    IMorObject* object = New();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->SetData(Head(Record(OBJREC_TEXT, text, 100000, 20000, 0))), S_OK);
    IMorStyledOutlineList* glyphs = nullptr;
    ASSERT_EQ(outlineSetCreate(&glyphs, table), S_OK);
    // Converting to curves gives the glyphs' own extent, against which the redraw bounds are
    // measured below. The paragraph mark adds no outline, hence two for "Hi".
    ASSERT_EQ(object->Request(OBJREQ_TO_CURVES, static_cast<IUnknown*>(glyphs)), S_OK);
    int count = 0;
    glyphs->GetCount(&count);
    EXPECT_EQ(count, 2);
    RECT ink{};
    glyphs->GetBounds(&ink);
    RECT redraw{};
    ASSERT_EQ(object->GetBounds(&redraw, BOUNDS_PEN), S_OK);
    // Each side lies exactly 1000 units further out than the ink, with no rounding tolerance.
    EXPECT_EQ(redraw.left, ink.left - 1000);
    EXPECT_EQ(redraw.top, ink.top - 1000);
    EXPECT_EQ(redraw.right, ink.right + 1000);
    EXPECT_EQ(redraw.bottom, ink.bottom + 1000);
    glyphs->Release();
    object->Release();
    table->ReleaseStyle(text);
}

TEST_F(TextObjectLayout, FitToTextLengthensTheBaseLine)
{
    const LONG text = MakeTextStyle(table, {{para, {{u"wide line\r", sans}}}, {para, {{u"w\r", sans}}}});
    IMorObject* object = New();
    ASSERT_NE(object, nullptr);
    // The frame starts only 1000 units wide, so the length read back has to come from the text and
    // not from the record.
    ASSERT_EQ(object->SetData(Head(Record(OBJREC_TEXT_DATA, text, 1000, 20000, 0))), S_OK);
    DWORD size = 0;
    // The size is asked for first, because the buffer has to hold an outline whose length the test
    // does not know in advance.
    ASSERT_EQ(object->GetDataSize(OBJREC_OUTLINE, &size, TRUE), S_OK);
    std::vector<DWORD> out((size + 3) / 4, 0);
    ASSERT_EQ(object->GetData(OBJREC_OUTLINE, size, reinterpret_cast<tagMORTRANSPORTHEADER*>(out.data()), TRUE), S_OK);
    auto* pack = reinterpret_cast<tagMEGAPACK*>(reinterpret_cast<BYTE*>(out.data()) + 68);
    CMegaPackView view(pack);
    ASSERT_TRUE(view.ok());
    // Sums the advances of the longer paragraph without its mark. The one-letter second paragraph
    // must not influence the result.
    LONG widest = 0;
    for (char16_t c : std::u16string(u"wide line")) widest += Advance(sans, WCHAR(c));
    // The margin is 500 units in total on the length; the tolerance of 2 allows for rounding.
    EXPECT_NEAR(mpplLength(view.get()), widest + 500, 2);
    object->Release();
    table->ReleaseStyle(text);
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

TEST_F(TextObjectLayout, ApplyColourEditsTheTextCopyOnWrite)
{
    const LONG text = MakeTextStyle(table, {{para, {{u"Hi\r", sans}}}});
    IMorObject* object = New();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->SetData(Head(Record(OBJREC_TEXT, text, 100000, 20000, 0))), S_OK);
    std::vector<DWORD> apply((sizeof(tagMORAPPLYCOLORRECORD) + 3) / 4, 0);
    auto* record = reinterpret_cast<tagMORAPPLYCOLORRECORD*>(apply.data());
    record->head.cbSize = sizeof *record;
    record->head.dwKind = STYLEREC_APPLYCOLOR;
    record->head.nRecordId = -1;
    record->dwTarget = 2;
    record->color.nType = 0;
    record->color.crValue = RGB(255, 0, 0);
    ASSERT_EQ(object->SetData(&record->head), S_OK);
    // The object now names an edited copy; the shared original is intact.
    DWORD size = 0;
    // Asked after the edit, since the record is written anew with the reference the object holds
    // now.
    object->GetDataSize(OBJREC_TEXT, &size, FALSE);
    std::vector<DWORD> out((size + 3) / 4, 0);
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(out.data());
    ASSERT_EQ(object->GetData(OBJREC_TEXT, size, head, FALSE), S_OK);
    // Stays -1 if no reference has slot 6, which the check after the loop tells apart from a
    // changed id.
    LONG now = -1;
    // Ids and slots are parallel arrays of 4-byte entries: entry i of one belongs to entry i of
    // the other.
    for (DWORD i = 0; i < head->nRefs; ++i) {
        DWORD slot = 0;
        std::memcpy(&slot, reinterpret_cast<BYTE*>(out.data()) + head->dwRefSlots + 4 * i, 4);
        if (slot == 6) std::memcpy(&now, reinterpret_cast<BYTE*>(out.data()) + head->dwRefIds + 4 * i, 4);
    }
    EXPECT_NE(now, text);
    EXPECT_NE(now, -1);
    // Only the colour was edited, so the copy keeps its characters; the paragraph mark reads back
    // as "\r\n".
    EXPECT_EQ(TextOf(table, now), u"Hi\r\n");
    // Another target is refused.
    record->dwTarget = 3;
    // Only the target differs from the record accepted above, so the refusal is due to it alone.
    EXPECT_EQ(object->SetData(&record->head), E_UNEXPECTED);
    object->Release();
    table->ReleaseStyle(text);
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

TEST_F(TextObjectLayout, AlignmentCommandsOfTheDocumentBar)
{
    FakeUIManager ui;
    const LONG text = MakeTextStyle(table, {{para, {{u"Hi\r", sans}}}});
    IMorObject* object = New();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->SetData(Head(Record(OBJREC_TEXT, text, 100000, 20000, 0))), S_OK);
    // Items 59 to 63 give alignments 0, 1, 3, 2, 4.
    for (auto [item, alignment] : {std::pair{59, 0}, {60, 1}, {61, 3}, {62, 2}, {63, 4}}) {
        SCOPED_TRACE(item);
        int changed = 0;
        RECT repaint{};
        // S_FALSE comes back for handled and unhandled commands alike, so the changed flag is what
        // shows that the item took effect.
        EXPECT_EQ(object->OnUICommand(2, 0, &ui, 0, item, &changed, &repaint), S_FALSE);
        EXPECT_EQ(changed, 1);
        EXPECT_FALSE(repaint.left == 0 && repaint.right == 0);
        // Read the alignment back through a new engine over the object's text.
        DWORD size = 0;
        object->GetDataSize(OBJREC_TEXT, &size, FALSE);
        std::vector<DWORD> out((size + 3) / 4, 0);
        auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(out.data());
        ASSERT_EQ(object->GetData(OBJREC_TEXT, size, head, FALSE), S_OK);
        LONG now = -1;
        // Takes the last reference as the text without looking at its slot, so this relies on the
        // text being written last.
        std::memcpy(&now, reinterpret_cast<BYTE*>(out.data()) + head->dwRefIds + 4 * (head->nRefs - 1), 4);
        const tagTEXTPLACEMENT frame = Frame(100000, 20000);
        // With a null context the engine lays the text out without a drawing target, which is
        // enough to fill in the paragraph information.
        ASSERT_EQ(engine->LayoutTextData(&frame, now, nullptr, GUID_NULL), S_OK);
        tagTEXTPARAINFO p{};
        p.cbSize = sizeof p;
        ASSERT_EQ(engine->GetParagraphInfo(0, &p), S_OK);
        EXPECT_EQ(p.nAlignment, alignment);
    }
    // Another group's row, or another event, is the base's.
    int changed = 0;
    // The first call changes only the group, 5 instead of 0, and the second only the event, 1
    // instead of 2.
    EXPECT_EQ(object->OnUICommand(2, 0, &ui, 5, 59, &changed, nullptr), S_FALSE);
    EXPECT_EQ(object->OnUICommand(1, 0, &ui, 0, 59, &changed, nullptr), S_FALSE);
    EXPECT_EQ(changed, 0);
    // The shared paragraph style was copied, not changed.
    IMorParagraphStyle* shared = nullptr;
    ASSERT_EQ(table->GetStyle(para, reinterpret_cast<void**>(&shared), IID_IMorParagraphStyle), S_OK);
    // The low four bits of the flags hold the alignment. It is still 0 after five commands on the
    // object, the last of which set 4.
    EXPECT_EQ(shared->GetFlags() & 15u, 0u);
    shared->Release();
    object->Release();
    table->ReleaseStyle(text);
}

} // namespace
} // namespace engine_test

namespace engine_test {
namespace {

// The application's side of tool event 432: what it was asked and the id it
// answers with; and the document's data transfer, whose contexts it counts.
class AnsweringHost final : public KmfNullToolHost {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IMorToolHost ? static_cast<IMorToolHost*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Constant counts: the host is a member of the test's document and lives as long as it does,
    // so references never delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SendEvent(IUnknown* sender, int event, void* data) override
    {
        EXPECT_EQ(sender, nullptr);
        if (event != DOCNOTIFY_STYLE_QUERY) return S_OK;
        auto* query = static_cast<tagMORSTYLEQUERY*>(data);
        // The copy is taken before the answer is written, so the test sees the nAnswer the caller
        // put in.
        asked.push_back(*query);
        query->nAnswer = answer;
        return S_OK;
    }
    LONG answer = -1;
    std::vector<tagMORSTYLEQUERY> asked;
};

class CountingTransfer final : public KmfDataTransferAdapter {
public:
    // The address of the counter serves as the context, giving the test a known pointer to compare
    // in the query and on release.
    STDMETHODIMP CreateContextToDocument(void** context) override
    {
        *context = &opened;
        ++opened;
        return S_OK;
    }
    STDMETHODIMP FreeTransferContext(void* context) override
    {
        EXPECT_EQ(context, &opened);
        ++freed;
        return S_OK;
    }
    int opened = 0, freed = 0;
};

class QueryingDocument final : public KmfNullDocument {
public:
    explicit QueryingDocument(IMorStyleTable* styles) : m_styles(styles) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IMorDocument) *out = static_cast<IMorDocument*>(this);
        if (iid == IID_IMorToolHost) *out = static_cast<IMorToolHost*>(&host);
        // With the transfer switched off this interface is reported as missing, which is how a
        // case takes away the way into the document.
        if (iid == IID_IMorDataTransfer && withTransfer) *out = static_cast<IMorDataTransfer*>(&transfer);
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override
    {
        // The caller receives a reference of its own to release.
        m_styles->AddRef();
        *out = m_styles;
        return S_OK;
    }
    AnsweringHost host;
    CountingTransfer transfer;
    bool withTransfer = true;

private:
    // Borrowed without a reference, so the table must outlive the document.
    IMorStyleTable* m_styles;
};

TEST_F(TextObjectLayout, StyleItemsAskTheApplicationForItsCurrentStyleOfTheKind)
{
    FakeUIManager ui;
    const LONG text = MakeTextStyle(table, {{para, {{u"Hi\r", sans}}}});
    const struct {
        int item;
        LONG kind;
        LONG answer;
        bool withTransfer;
    } cases[] = {{DOCBAR_FONT_STYLE, 16, sans, true},
                 {DOCBAR_PARAGRAPH_STYLE, 17, para, true},
                 {DOCBAR_FONT_STYLE, 16, -1, true},
                 {DOCBAR_FONT_STYLE, 16, sans, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " answer " << c.answer << " transfer "
                                        << c.withTransfer);
        // A fresh document for each case starts the counters and the list of questions empty. It
        // is declared before the object and so outlives it.
        QueryingDocument document(table);
        document.host.answer = c.answer;
        document.withTransfer = c.withTransfer;
        // Created by hand because New would attach the fixture's document instead of this one.
        IMorObject* object = nullptr;
        ASSERT_EQ(KmfCreateInstance(CLSID_CTextObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject,
                                    reinterpret_cast<void**>(&object)),
                  S_OK);
        object->SetDocument(static_cast<IMorDocument*>(&document));
        ASSERT_EQ(object->SetData(Head(Record(OBJREC_TEXT, text, 100000, 20000, 0))), S_OK);
        int changed = 0;
        RECT repaint{};
        EXPECT_EQ(object->OnUICommand(2, 0, &ui, 0, c.item, &changed, &repaint), S_FALSE);
        // The item is a formatting change whatever the application answers.
        EXPECT_EQ(changed, 1);
        EXPECT_FALSE(repaint.left == 0 && repaint.right == 0);
        if (!c.withTransfer) {
            // Without a way into the document there is no question to ask.
            EXPECT_TRUE(document.host.asked.empty());
        } else {
            // Asserted, not just expected, because the next line indexes the first entry.
            ASSERT_EQ(document.host.asked.size(), 1u);
            const tagMORSTYLEQUERY& q = document.host.asked[0];
            EXPECT_EQ(q.cbSize, sizeof(tagMORSTYLEQUERY));
            EXPECT_EQ(q.dwVersion, 1u);
            EXPECT_EQ(q.pDataTransfer, static_cast<IMorDataTransfer*>(&document.transfer));
            EXPECT_EQ(q.pContext, &document.transfer.opened);
            EXPECT_EQ(q.nKind, c.kind);
            EXPECT_EQ(q.nAnswer, -1);
            // One context is opened for the question and the same one is freed, also when the
            // answer is -1.
            EXPECT_EQ(document.transfer.opened, 1);
            EXPECT_EQ(document.transfer.freed, 1);
        }
        object->Release();
    }
    table->ReleaseStyle(text);
}

} // namespace
} // namespace engine_test
