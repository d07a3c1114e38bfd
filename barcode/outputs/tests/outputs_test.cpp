// A code built into drawing objects, and the outputs through a private
// document of the real core: the records the builder sends, the objects and
// the one undo step they make, bitmaps read back by ImageMagick and zbarimg,
// exported files, the clipboard, and a page printed into a PDF.
#include <gtest/gtest.h>

#include "barcode/bc_objects.h"
#include "barcode/bc_outputs.h"
#include "engine_test_support.h"

#include "kbl32c.h"
#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/data_transfer_adapter.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/undo.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "kv_test_scratch.h"
#include "win/data_object.h"
#include "win/hglobal_storage.h"
#include "win/gdi.h"
#include "win/gdi_testing.h"
#include "win/memory.h"
#include "win/ole.h"
#include "win/printer.h"
#include "win/user.h"
#include "win/user_testing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace bctest;
namespace fs = std::filesystem;

namespace {

// Runs the command through the shell and returns its standard output without the line ends at its
// tail. A tool that fails to start or prints nothing gives an empty string. The exit status is
// dropped, so callers have to judge by the text.
std::string RunTool(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

fs::path Scratch(const std::string& name)
{
    return KvTestScratch() / name;
}

// ---- the records the builder sends ---------------------------------------------------

struct SentRecord {
    // Holds a copy of the record as the transfer left it, with the id already written in, so that
    // tests can compare the references in later records with it.
    std::vector<BYTE> bytes;
    LONG_PTR flags;
    // The second word carries other bits beside the kind, so they are masked off before kinds are
    // compared.
    DWORD Kind() const { return Word(4) & TRANSPORT_KIND_MASK; }
    DWORD Word(size_t at) const
    {
        // A read that would pass the end gives 0 instead of touching memory behind the record: in
        // 100 bytes, offset 96 is the last that reads data and 97 gives 0. An expected 0 therefore
        // does not prove that the field is there, which is why tests check record sizes too.
        DWORD w = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&w, bytes.data() + at, 4);
        return w;
    }
    LONG Long(size_t at) const { return static_cast<LONG>(Word(at)); }
    POINT Point(size_t at) const { return POINT{Long(at), Long(at + 4)}; }
};

// A data transfer that keeps every record and gives each one an id.
class RecordingTransfer final : public KmfDataTransferAdapter {
public:
    STDMETHODIMP CreateContextToDocument(void** context) override
    {
        // Opens and closes are counted apart, so a test can see that a build opened one context
        // and freed it. The object itself serves as the context, which makes the value non-null.
        ++opened;
        *context = this;
        return S_OK;
    }
    STDMETHODIMP FreeTransferContext(void*) override
    {
        ++closed;
        return S_OK;
    }
    STDMETHODIMP TransferRecord(void* record, LONG_PTR value, void*) override
    {
        auto* head = static_cast<tagMORTRANSPORTHEADER*>(record);
        // The id goes into the sender's own record before the call returns, so the sender can
        // refer to it from later records. With nextId at 100, the first record gets 100 and the
        // second 101.
        head->nRecordId = nextId++;
        const auto* bytes = static_cast<const BYTE*>(record);
        // Copies cbSize bytes, the length the header itself states, so the header must give the
        // record's full size.
        records.push_back(SentRecord{std::vector<BYTE>(bytes, bytes + head->cbSize), value});
        return S_OK;
    }
    std::vector<DWORD> Kinds() const
    {
        std::vector<DWORD> out;
        for (const SentRecord& r : records) out.push_back(r.Kind());
        return out;
    }
    // The pointers lead into the records vector. They hold only until another record arrives or
    // the transfer is destroyed, so ask for them once the build is over.
    std::vector<const SentRecord*> OfKind(DWORD kind) const
    {
        std::vector<const SentRecord*> out;
        for (const SentRecord& r : records)
            if (r.Kind() == kind) out.push_back(&r);
        return out;
    }
    std::vector<SentRecord> records;
    LONG nextId = 100;
    int opened = 0, closed = 0;
};

// Passes twelve digits and lets the generator add the thirteenth. For 400638133393 the odd places
// sum to 20 and the even ones to 23, so 20 + 3 * 23 = 89 and the check digit is 1. That gives the
// 4006381333931 that the reading tests expect.
BarCodeResult* Ean13(LONG textPoints = -10)
{
    LOGFONTA font = Font(textPoints);
    double w = 0, h = 0;
    return GenerateEAN13(nullptr, &w, &h, 25400, nullptr, "400638133393", "", 4, 0.0, &font, 0, 1.0, 0, "");
}

// Asks for a code 40 wide and 15 high; corners adds the corner marks, which the builder then draws
// as further lines of the bars' curve.
BarCodeResult* Code39(const char* data, BOOL corners = 0)
{
    LOGFONTA font = Font();
    double w = 40, h = 15;
    return GenerateCode39(nullptr, &w, &h, 25400, nullptr, 0, data, 3.0f, 1.0f, 10, 0.0, 0, 1, &font, corners, 0);
}

// Puts a label on a finished result. The old text is released with free, so the new one comes from
// malloc and can be released in the same way. The position is the same for each placement, below
// the code, so a test that varies the placement sees only the text frame change.
void Label(BarCodeResult* r, const char* text, INT placement)
{
    std::free(r->label);
    // One byte more than the length for the closing zero: "Box 1" takes 6.
    r->label = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(r->label, text);
    r->labelFont = Font(-9);
    r->labelPlacement = placement;
    // Half of the right edge is the middle only for a background that starts at 0. Adding 2000
    // micrometres puts the label 2 mm below the bottom edge, as y grows downward.
    r->labelPosition = POINT{r->background.right / 2, r->background.bottom + 2000};
}

TEST(BarCodeRecords, OneGroupOfBackgroundBarsCharactersAndLabel)
{
    ResultPtr r(Ean13());
    ASSERT_TRUE(r && r->hasBackground && r->textCount == 13);
    Label(r.get(), "Box 1", 4);
    RecordingTransfer t;
    const POINT at{1000, 2000};
    BuildBarCodeObjects(r.get(), &t, nullptr, &at);
    EXPECT_EQ(t.opened, 1);
    EXPECT_EQ(t.closed, 1);

    // Target, group, background fill and rectangle, bar fill and curve, the
    // characters' font and paragraph, a run and a text per character, the
    // label's styles and text, the group's end.
    std::vector<DWORD> want = {1,
                               OBJREC_GROUP,
                               STYLEREC_FILL,
                               OBJREC_RECTANGLE,
                               STYLEREC_FILL,
                               OBJREC_OUTLINE,
                               STYLEREC_FONT,
                               STYLEREC_PARAGRAPH};
    // Two records for each of the 13 characters make 26. With the 8 before them and the 5 after
    // them, the build sends 39 records in exactly this order.
    for (int i = 0; i < 13; ++i) want.insert(want.end(), {STYLEREC_TEXT, OBJREC_TEXT_DATA});
    want.insert(want.end(), {STYLEREC_FONT, STYLEREC_PARAGRAPH, STYLEREC_TEXT, OBJREC_TEXT_DATA, OBJREC_GROUP_END});
    EXPECT_EQ(t.Kinds(), want);

    const SentRecord& target = t.records[0];
    EXPECT_EQ(target.bytes.size(), bcrecords::kTargetRecordSize);
    EXPECT_EQ(target.Long(28), 1) << "no view: page 1";
    EXPECT_EQ(target.Long(32), 0);
    EXPECT_EQ(t.records[1].flags, 2);
    EXPECT_EQ(t.records.back().flags, 6) << "the closed group is selected alone";

    // The background's top-left corner lies at the insertion point.
    const SentRecord& rect = *t.OfKind(OBJREC_RECTANGLE)[0];
    // The size is asserted before the fields are read, since a read past the end would quietly
    // give 0.
    ASSERT_EQ(rect.bytes.size(), bcrecords::kRectangleRecordSize);
    EXPECT_EQ(rect.Point(36).x, 1000);
    EXPECT_EQ(rect.Point(36).y, 2000);
    EXPECT_EQ(rect.Long(28), r->background.right - r->background.left);
    // Adding 1000 to the right edge alone relies on the background starting at x 0. The same plain
    // shift by the insertion point is expected of the bars, the characters and the label further
    // down.
    EXPECT_EQ(rect.Point(52).x, 1000 + r->background.right);
    EXPECT_EQ(rect.Word(68), 1u);
    // Index 2 is the background's fill because the order of kinds was checked above. Its id is the
    // one the transfer wrote into the record, and the rectangle must refer to exactly that.
    const LONG backgroundFill = t.records[2].Long(24);
    EXPECT_EQ(rect.Long(80), backgroundFill);
    EXPECT_EQ(rect.Long(76), -1);
    EXPECT_EQ(rect.Word(96), static_cast<DWORD>(STYLEKIND_FILL));

    // All bars in one curve whose box holds every point; its fill is the
    // bars' and also the texts' through their font.
    const SentRecord& curve = *t.OfKind(OBJREC_OUTLINE)[0];
    // The curve's variable block starts at offset 68, and its first word is its own size P: 16
    // bytes, 16 for each line and 12 for each point. Thirty bars of four points each would give 16
    // + 480 + 1440 = 1936.
    const DWORD P = curve.Word(68);
    EXPECT_EQ(
        P, 16u + 16u * r->bars->nLines + 12u * [&] {
            DWORD n = 0;
            for (INT i = 0; i < r->bars->nLines; ++i) n += r->bars->lpLines[i].nPoints;
            return n;
        }());
    EXPECT_EQ(curve.bytes.size(), P + bcrecords::kCurveRecordExtra);
    // Word 12 counts the record's references and word 16 tells where their list starts, straight
    // after the variable block. With P at 1936 the list begins at 2004, and its second entry, the
    // bars' fill, lies at 2008.
    EXPECT_EQ(curve.Word(12), 4u);
    EXPECT_EQ(curve.Word(16), P + 68);
    const LONG barFill = t.records[4].Long(24);
    EXPECT_EQ(curve.Long(P + 68 + 4), barFill);
    // The limits start at the far ends of the range, so the first point replaces both. Each is
    // then compared with one corner of the box: the least x with the first corner, the greatest y
    // with the opposite one.
    LONG minX = INT32_MAX, maxY = INT32_MIN;
    for (INT i = 0; i < r->bars->nLines; ++i)
        for (INT k = 0; k < r->bars->lpLines[i].nPoints; ++k) {
            minX = std::min(minX, r->bars->lpLines[i].lpPoints[k].x + 1000);
            maxY = std::max(maxY, r->bars->lpLines[i].lpPoints[k].y + 2000);
        }
    EXPECT_EQ(curve.Point(36).x, minX);
    EXPECT_EQ(curve.Point(52).y, maxY);
    const SentRecord& font = *t.OfKind(STYLEREC_FONT)[0];
    float size = 0;
    std::memcpy(&size, font.bytes.data() + 36, sizeof size);
    // The result keeps the font height in micrometres while the record wants points, 72 to the
    // inch of 25400 micrometres: a height of 3528 becomes about 10 points.
    EXPECT_FLOAT_EQ(size, static_cast<float>(r->textFont.lfHeight) * 72.0f / 25400.0f);
    std::vector<LONG> fontRefs;
    // Walks the font's reference list by its count and offset. The bars' fill may stand at any
    // place in it, so the test searches the list instead of naming an index.
    for (DWORD i = 0; i < font.Word(12); ++i) fontRefs.push_back(font.Long(font.Word(16) + 4 * i));
    EXPECT_NE(std::find(fontRefs.begin(), fontRefs.end(), barFill), fontRefs.end())
        << "the characters are drawn in the bars' fill";

    // Each character its own upright text at its own position, moved.
    const auto texts = t.OfKind(OBJREC_TEXT_DATA);
    // Thirteen characters and the label. This must stop the test on a mismatch, because the loop
    // below indexes the first 13.
    ASSERT_EQ(texts.size(), 14u);
    for (int i = 0; i < 13; ++i) {
        const SentRecord& text = *texts[static_cast<size_t>(i)];
        ASSERT_EQ(text.bytes.size(), bcrecords::kTextRecordSize);
        EXPECT_EQ(text.Point(36).x, r->textPositions[i].x + 1000);
        EXPECT_EQ(text.Point(36).y, r->textPositions[i].y + 2000);
        // The second corner lies 100 to the right of the first, so the text reads from left to
        // right without a turn.
        EXPECT_EQ(text.Point(44).x, text.Point(36).x + 100);
        EXPECT_EQ(text.Word(68), 0x20000001u);
        EXPECT_EQ(text.Word(72), bcrecords::kTextPackSize);
        EXPECT_EQ(text.Word(132), static_cast<DWORD>(STYLEKIND_TEXT));
    }
    // The label below: centred paragraph, anchored at its moved position.
    const SentRecord& label = *texts.back();
    EXPECT_EQ(label.Point(36).x, r->labelPosition.x + 1000);
    EXPECT_EQ(label.Word(68), 0x20000001u);
    const SentRecord& labelParagraph = *t.OfKind(STYLEREC_PARAGRAPH).back();
    // Only the low four bits are compared; the other bits of this word are left out of the check.
    EXPECT_EQ(labelParagraph.Word(32) & 0xF, 3u);
}

// The text frame of each label placement: turned a quarter for the sides,
// reading downward on the right and upward on the left.
TEST(BarCodeRecords, LabelFramesFollowThePlacement)
{
    // One placement with the flags and frame it must give. P1 - P0 points along the reading
    // direction and P3 - P0 from one line to the next. For placement 1 the text runs up by 100, as
    // y grows downward, and its lines follow to the right; placement 2 is the opposite turn.
    struct Case {
        INT placement;
        DWORD flags;
        POINT p1; // P1 - P0
        POINT p3; // P3 - P0
    };
    const Case cases[] = {{1, 0x20000003u, {0, -100}, {100, 0}},
                          {2, 0x20000000u, {0, 100}, {-100, 0}},
                          {3, 0x20000003u, {100, 0}, {0, 100}},
                          {4, 0x20000001u, {100, 0}, {0, 100}},
                          {7, 0x20000000u, {100, 0}, {0, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        ResultPtr r(Code39("AB"));
        Label(r.get(), "Name", c.placement);
        RecordingTransfer t;
        BuildBarCodeObjects(r.get(), &t, nullptr, nullptr);
        // The builder sends the label after the code's own characters, so the last text record is
        // the label even when readable text comes before it.
        const SentRecord& label = *t.OfKind(OBJREC_TEXT_DATA).back();
        const POINT p0 = label.Point(36), p1 = label.Point(44), p3 = label.Point(60), p2 = label.Point(52);
        EXPECT_EQ(label.Word(68), c.flags);
        EXPECT_EQ(p1.x - p0.x, c.p1.x);
        EXPECT_EQ(p1.y - p0.y, c.p1.y);
        EXPECT_EQ(p3.x - p0.x, c.p3.x);
        EXPECT_EQ(p3.y - p0.y, c.p3.y);
        // The fourth corner closes the parallelogram. For placement 1 with P0 at (0, 0), P1 is (0,
        // -100) and P3 is (100, 0), so P2 has x 100.
        EXPECT_EQ(p2.x, p1.x + p3.x - p0.x);
        // Width and height stay 100 for each placement: the turn shows only in the corners.
        EXPECT_EQ(label.Long(28), 100);
        EXPECT_EQ(label.Long(32), 100);
    }
}

TEST(BarCodeRecords, WhatIsLeftOut)
{
    // Code 39 without readable text and without background: group, fill and
    // curve only; its corner marks are lines of the same curve.
    ResultPtr r(Code39("AB", 1));
    // The finished result is changed by hand, which works because the builder decides from these
    // fields at the time of the build. The text pointer has to be cleared after the free, or it
    // would lead to released memory.
    r->hasBackground = 0;
    free(r->text);
    r->text = nullptr;
    RecordingTransfer t;
    BuildBarCodeObjects(r.get(), &t, nullptr, nullptr);
    EXPECT_EQ(t.Kinds(), (std::vector<DWORD>{1, OBJREC_GROUP, STYLEREC_FILL, OBJREC_OUTLINE, OBJREC_GROUP_END}));
    // The curve's variable block starts at 68, and the word 12 bytes into it is the number of
    // lines. It equals the bar list's whole count, with the corner marks included.
    EXPECT_EQ(t.OfKind(OBJREC_OUTLINE)[0]->Long(68 + 12), r->bars->nLines);

    // No bars: nothing at all, no transfer opened.
    RecordingTransfer none;
    // The bars are only set aside and put back after the call, so that the result still holds them
    // when it is freed at the end of the test.
    BarList* bars = r->bars;
    r->bars = nullptr;
    BuildBarCodeObjects(r.get(), &none, nullptr, nullptr);
    r->bars = bars;
    EXPECT_EQ(none.opened, 0);
    EXPECT_TRUE(none.records.empty());
    // A null result is turned away just as quietly. The same transfer is used again, so its empty
    // list speaks for both calls.
    BuildBarCodeObjects(nullptr, &none, nullptr, nullptr);
    EXPECT_TRUE(none.records.empty());
}

// ---- through the real core -------------------------------------------------------------

class CoreOutputs : public ::testing::Test {
protected:
    // The core is started anew for each test, and a negative value means that it failed; the
    // assertion then keeps the test body from running.
    void SetUp() override { ASSERT_GE(KmfInit(1, nullptr, nullptr), 0); }
    void TearDown() override
    {
        // The clipboard is emptied first, so that a data object which the test put there is let go
        // before the open documents are counted. The count in turn has to come before the core is
        // shut down.
        OleSetClipboard(nullptr);
        EXPECT_EQ(KmfOpenDocumentCount(), 0) << "every private document is let go";
        KmfDone(0);
    }
};

// Makes an empty document through the core's notification service. The service and the first
// interface pointer are released on the way, so the caller owns exactly one reference and must
// release it. Null comes back if the service, the creation or the query for the document interface
// fails.
IMorDocument* NewDocument()
{
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    if (!service) return nullptr;
    IUnknown* made = nullptr;
    service->CreateDocument(&made, 0, 0);
    service->Release();
    if (!made) return nullptr;
    IMorDocument* document = nullptr;
    made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document));
    made->Release();
    return document;
}

// Returns the document's object counts, indexed by object type. The call's own result is not
// looked at: after a failure the counts would simply be whatever it left in the zeroed structure.
tagMORDOCSTATISTICS Statistics(IMorDocument* document)
{
    tagMORDOCSTATISTICS s{};
    // The structure's size and its number of type slots are filled in before the call, since they
    // tell the document how much it may write.
    s.cbSize = sizeof s;
    s.nTypeSlots = kObjectTypeSlots;
    document->GetStatistics(&s);
    return s;
}

// The mended order: the transfer ends inside the undo step, so one undo
// takes the whole code away and nothing is left for a second one.
TEST_F(CoreOutputs, OneUndoRemovesTheWholeCode)
{
    IMorDocument* document = NewDocument();
    ASSERT_NE(document, nullptr);
    ResultPtr r(Ean13());
    Label(r.get(), "Box 1", 4);
    const POINT at{10000, 20000};
    BuildBarCodeObjects(r.get(), document, nullptr, &at);
    tagMORDOCSTATISTICS s = Statistics(document);
    EXPECT_EQ(s.nObjects[OBJTYPE_GROUP], 1u);
    EXPECT_EQ(s.nObjects[OBJTYPE_RECTANGLE], 1u);
    EXPECT_EQ(s.nObjects[OBJTYPE_CURVE], 1u);
    // The 13 characters and the label.
    EXPECT_EQ(s.nObjects[OBJTYPE_TEXT], 14u);
    RECT bounds{};
    ASSERT_EQ(document->GetPageObjectsBounds(1, 0, nullptr, &bounds, nullptr), S_OK);
    // The left and top edges are the background's corner at the insertion point; the label lies
    // below and does not move them.
    EXPECT_EQ(bounds.left, 10000);
    EXPECT_EQ(bounds.top, 20000);

    IMorUndoManager* undo = nullptr;
    ASSERT_EQ(document->GetUndoManager(&undo), S_OK);
    ASSERT_EQ(undo->Undo(), S_OK);
    s = Statistics(document);
    // The loop goes over the types from 1 up, not just those the code uses, so a leftover of
    // another type would be noticed too.
    for (int type = 1; type < kObjectTypeSlots; ++type) EXPECT_EQ(s.nObjects[type], 0u) << type;
    EXPECT_NE(undo->Undo(), S_OK) << "the code was one step";
    ASSERT_EQ(undo->Redo(), S_OK);
    // Redo must bring the objects back as one step too, with all 14 texts.
    EXPECT_EQ(Statistics(document).nObjects[OBJTYPE_TEXT], 14u);
    undo->Release();
    document->Release();
}

// The document behind a transfer that loses the group's end: the stream
// ends inside the open group, so the processor closes it only when the
// transfer is freed. Everything else goes to the document itself.
class UnclosedGroupDocument final : public KmfDataTransferAdapter {
public:
    // Keeps the document pointer without taking a reference, so the document must outlive this
    // object. The transfer interface is a reference of its own, which the destructor releases.
    explicit UnclosedGroupDocument(IMorDocument* document) : m_document(document)
    {
        m_document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&m_transfer));
    }
    ~UnclosedGroupDocument()
    {
        if (m_transfer) m_transfer->Release();
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // Only a request for the transfer interface is answered with this object, which puts it
        // between the builder and the real transfer. Any other interface, such as one for the undo
        // manager, comes from the document.
        if (iid == IID_IMorDataTransfer) return KmfDataTransferAdapter::QueryInterface(iid, out);
        return m_document->QueryInterface(iid, out);
    }
    STDMETHODIMP CreateContextToDocument(void** context) override
    {
        return m_transfer->CreateContextToDocument(context);
    }
    STDMETHODIMP FreeTransferContext(void* context) override { return m_transfer->FreeTransferContext(context); }
    STDMETHODIMP TransferRecord(void* record, LONG_PTR value, void* context) override
    {
        // The end of the group is swallowed but reported as sent, so the builder carries on and
        // frees the context as usual. The kind is masked first, as the word carries other bits as
        // well.
        if ((static_cast<tagMORTRANSPORTHEADER*>(record)->dwKind & TRANSPORT_KIND_MASK) == OBJREC_GROUP_END)
            return S_OK;
        return m_transfer->TransferRecord(record, value, context);
    }

private:
    IMorDocument* m_document;
    IMorDataTransfer* m_transfer = nullptr;
};

// The group that the end of the transfer closes belongs to the code's undo
// step: it bears the code's name, one undo takes everything away, and no
// tracking block is left open (a later change makes a step of its own).
TEST_F(CoreOutputs, AGroupClosedByTheTransfersEndIsInTheCodesUndoStep)
{
    IMorDocument* document = NewDocument();
    ASSERT_NE(document, nullptr);
    IMorUndoManager* undo = nullptr;
    ASSERT_EQ(document->GetUndoManager(&undo), S_OK);
    const auto undoName = [&] {
        char* name = nullptr;
        return undo->GetUndoName(&name) == S_OK && name ? std::string(name) : std::string("<none>");
    };
    ResultPtr r(Ean13());
    const POINT at{10000, 20000};
    BuildBarCodeObjects(r.get(), document, nullptr, &at);
    // The ordinary build comes first to learn the name its step gets. It is then undone, so that
    // the counts after the second build are of that build alone.
    const std::string codeStep = undoName();
    ASSERT_EQ(undo->Undo(), S_OK);

    {
        // The inner block destroys the filter, and with it its reference to the transfer, before
        // the document is examined.
        UnclosedGroupDocument unclosed(document);
        BuildBarCodeObjects(r.get(), &unclosed, nullptr, &at);
    }
    tagMORDOCSTATISTICS s = Statistics(document);
    EXPECT_EQ(s.nObjects[OBJTYPE_GROUP], 1u);
    // No end record got through, so this one object can only come from the processor closing the
    // group when the transfer was freed.
    EXPECT_EQ(s.nObjects[OBJTYPE_GROUP_END], 1u);
    EXPECT_EQ(s.nObjects[OBJTYPE_CURVE], 1u);
    // Equal names alone would not show that the step was finished. A block still open would
    // swallow later changes, so the tracking state is checked as well.
    EXPECT_EQ(undo->IsTracking(), 0);
    EXPECT_EQ(undoName(), codeStep);
    ASSERT_EQ(undo->Undo(), S_OK);
    s = Statistics(document);
    for (int type = 1; type < kObjectTypeSlots; ++type) EXPECT_EQ(s.nObjects[type], 0u) << type;
    undo->Release();
    document->Release();
}

TEST_F(CoreOutputs, ThePrivateDocumentHoldsTheCodeCentredAndSelected)
{
    ResultPtr r(Code39("CENTRE"));
    IUnknown* made = nullptr;
    ASSERT_EQ(CreateBarCodeDocument(r.get(), &made), 1);
    // The cast takes no further reference, so the single Release below gives back the one that the
    // creation handed out.
    auto* document = static_cast<IMorDocument*>(made);
    RECT page{}, bounds{};
    ASSERT_EQ(document->GetPageRect(&page), S_OK);
    // Centred by the objects' geometry (the glyphs of the texts reach a little further).
    ASSERT_EQ(document->GetPageObjectsBounds(1, 0x84, nullptr, &bounds, nullptr), S_OK);
    // The centres are compared as doubles, because halving an odd sum leaves a half: edges 10 and
    // 15 give 12.5. One unit of tolerance covers the rounding to whole coordinates.
    EXPECT_NEAR((bounds.left + bounds.right) / 2.0, (page.left + page.right) / 2.0, 1.0);
    EXPECT_NEAR((bounds.top + bounds.bottom) / 2.0, (page.top + page.bottom) / 2.0, 1.0);
    IMorSelection* selection = nullptr;
    ASSERT_EQ(document->GetSelection(&selection), S_OK);
    tagMORSELECTIONINFO* info = nullptr;
    ASSERT_EQ(selection->GetInfo(&info), S_OK);
    // One object at the top level and one group mean that the selection holds the group itself,
    // not its members one by one.
    EXPECT_EQ(info->nTop, 1) << "the group alone";
    EXPECT_EQ(info->nGroups, 1);
    selection->Release();
    document->Release();
    // At this point made still holds the old pointer, so the null expected below shows that a
    // failed creation clears it.
    EXPECT_EQ(CreateBarCodeDocument(nullptr, &made), 0);
    EXPECT_EQ(made, nullptr);
}

// ---- bitmaps ---------------------------------------------------------------------------------

struct Readable {
    // Serves for the trace and also as part of the bitmap's file name, so it must differ from code
    // to code and be usable in a path.
    const char* name;
    // Makes a new result on each call; the caller owns it.
    std::function<BarCodeResult*()> make;
    std::string symbology;    // zbarimg's name
    std::string data;         // what it reads
    std::string options = {}; // decoders zbarimg leaves off by default
};

std::vector<Readable> ReadableCodes()
{
    // The helper is captured by value, because the returned functions run after this one has
    // ended. Each of them puts the font into a local of its own, since the generators take its
    // address.
    auto font = [] { return Font(-10); };
    return {
        {"EAN-13", [] { return Ean13(); }, "EAN-13", "4006381333931"},
        {"EAN-8",
         [font] {
             // Seven digits go in and eight are read: 3 * (9 + 3 + 5 + 7) + (6 + 8 + 0) = 86, so
             // the check digit is 4.
             LOGFONTA f = font();
             double w = 0, h = 0;
             return GenerateEAN8(nullptr, &w, &h, 25400, nullptr, "9638507", "", 4, 0.0, &f, 0, 1.0, 0);
         },
         "EAN-8", "96385074"},
        {"UPC-A",
         [font] {
             // The check digit is 2: 3 * 14 from the odd places and 16 from the even ones make 58.
             // This decoder is off by default in zbarimg, hence the option.
             LOGFONTA f = font();
             double w = 0, h = 0;
             return GenerateUPCA(nullptr, &w, &h, 25400, nullptr, "03600029145", "", 4, 0.0, &f, 0, 1.0, 0);
         },
         "UPC-A", "036000291452", "-Supca.enable"},
        {"UPC-E",
         [font] {
             // Ten digits go in and come back in the short form. The maker's number 42100 ends in
             // 00 and the item is 00526, so 42, 526 and the maker's third digit 1 give 425261. The
             // leading 0 and the check digit 4 complete 04252614.
             LOGFONTA f = font();
             double w = 0, h = 0;
             return GenerateUPCE(nullptr, &w, &h, 25400, nullptr, "4210000526", "", 4, 0.0, &f, 0, 1.0, 0);
         },
         "UPC-E", "04252614", "-Supce.enable"},
        {"Code 128",
         [font] {
             LOGFONTA f = font();
             double w = 40, h = 15;
             return GenerateCode128(nullptr, &w, &h, 25400, nullptr, "Kavren-128", 10, 0.0, 1, 1, &f, 0, 0,
                                    "Kavren-128");
         },
         "CODE-128", "Kavren-128"},
        {"Code 39", [] { return Code39("KV-39"); }, "CODE-39", "KV-39"},
        {"Code 93",
         [font] {
             LOGFONTA f = font();
             double w = 40, h = 15;
             const INT quiet = 10;
             return GenerateCode93(nullptr, &w, &h, 25400, nullptr, 0, "CODE93", quiet, 0.0, 1, 1, &f, 0, 0);
         },
         "CODE-93", "CODE93"},
        {"Codabar",
         [font] {
             // The start and stop letters A and B belong to the data, and the reader returns them
             // too.
             LOGFONTA f = font();
             double w = 40, h = 15;
             const float ratio = 3.0f, gap = 1.0f;
             const INT quiet = 10;
             return GenerateCodabar(nullptr, &w, &h, 25400, nullptr, 0, "A40156B", ratio, gap, quiet, 0.0, 0, 1, &f, 0,
                                    0);
         },
         "Codabar", "A40156B"},
        {"Interleaved 2 of 5",
         [font] {
             // This symbology codes digits in pairs. Eight digits come out even, so the data is
             // read back just as it was given.
             LOGFONTA f = font();
             double w = 40, h = 15;
             return GenerateInterleaved2of5(nullptr, &w, &h, 25400, nullptr, 3.0f, "12345670", 10, -1, 0.0, 1, &f, 0,
                                            0);
         },
         "I2/5", "12345670"},
        {"ITF-14",
         [font] {
             // Thirteen digits go in and the generator adds the fourteenth: 3 * 25 + 22 = 97, so
             // the check digit is 3. The reader knows the symbol only as Interleaved 2 of 5.
             LOGFONTA f = font();
             double w = 0, h = 0;
             return GenerateITF(nullptr, &w, &h, 25400, 14, nullptr, "1540014128876", 10, 2.5f, 0.0, 0, 1, &f, 0, 10,
                                1.0);
         },
         "I2/5", "15400141288763"},
    };
}

struct Identified {
    int width = 0, height = 0, depth = 0;
    std::string type;
};

// Puts each path in single quotes with a space before it, so that the list can follow a command
// directly and blanks in a path do no harm. A path must not itself contain a single quote.
std::string Quoted(const std::vector<fs::path>& files)
{
    std::string out;
    for (const fs::path& f : files) out += " '" + f.string() + "'";
    return out;
}

// What ImageMagick says of each file, by path: one run over all of them.
std::map<std::string, Identified> IdentifyAll(const std::vector<fs::path>& files)
{
    std::map<std::string, Identified> out;
    // The doubled backslash hands identify the two characters \n, which it turns into a line end
    // itself. Each file thus gives one line such as "/tmp/a.bmp|473 178 8 PseudoClass".
    const std::string text = RunTool("identify -format '%i|%w %h %z %r\\n'" + Quoted(files) + " 2>/dev/null");
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // RunTool cuts the last line end, so the final line stops at the end of the text. The
        // position then moves one past the end, and that finishes the loop.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        // Splits at the last bar, so a bar inside the path would not cut it short.
        const size_t bar = line.rfind('|');
        if (bar == std::string::npos) continue;
        Identified id;
        char type[64] = {};
        // The type may hold blanks, so it is read up to the end of the line, at most 63 characters
        // to leave room for the closing zero. Numbers that cannot be read stay 0 and fail the
        // comparison later.
        std::sscanf(line.c_str() + bar + 1, "%d %d %d %63[^\n]", &id.width, &id.height, &id.depth, type);
        id.type = type;
        out[line.substr(0, bar)] = id;
    }
    return out;
}

// What zbarimg reads in each file, by path, one "TYPE:data" line per symbol
// as its quiet output gives them: one run over all of them, its XML output
// telling the files apart.
std::map<std::string, std::string> ZbarReadAll(const std::vector<fs::path>& files, const std::string& options)
{
    std::map<std::string, std::string> out;
    const std::string xml = RunTool("zbarimg --xml " + options + Quoted(files) + " 2>/dev/null");
    const std::string source = "<source href='", type = "type='", data = "<data><![CDATA[";
    // Cuts the output into one section per file, from one source tag to the next. The path ends at
    // the closing quote of the tag.
    for (size_t at = xml.find(source); at != std::string::npos;) {
        const size_t nameEnd = xml.find('\'', at + source.size());
        if (nameEnd == std::string::npos) break;
        const std::string name = xml.substr(at + source.size(), nameEnd - at - source.size());
        const size_t next = xml.find(source, nameEnd);
        const size_t end = next == std::string::npos ? xml.size() : next;
        std::string read;
        // Pairs each type in the section with the data that follows it. The bound at the next
        // source tag keeps symbols of the next file out of this one.
        for (size_t t = xml.find(type, nameEnd); t != std::string::npos && t < end; t = xml.find(type, t + 1)) {
            const size_t typeEnd = xml.find('\'', t + type.size());
            const size_t d = xml.find(data, typeEnd);
            const size_t dEnd = d == std::string::npos ? d : xml.find("]]></data>", d);
            // Stops at a tag without its counterpart, and also when the data found already belongs
            // to the next file.
            if (typeEnd == std::string::npos || dEnd == std::string::npos || dEnd > end) break;
            if (!read.empty()) read += '\n';
            read += xml.substr(t + type.size(), typeEnd - t - type.size()) + ":" +
                    xml.substr(d + data.size(), dEnd - d - data.size());
        }
        // A file in which nothing was read still gets an entry, with an empty string. A missing
        // path thus means that zbarimg did not report the file at all.
        out[name] = read;
        at = next;
    }
    return out;
}

std::string ZbarRead(const fs::path& file, const std::string& options = {})
{
    return RunTool("zbarimg --quiet " + options + " '" + file.string() + "' 2>/dev/null");
}

// The designer's bitmap export: the rendered image reduced to 8 bits and
// saved as a BMP by the bitmap library.
bool SaveAsDesignerDoes(HANDLE rendered, const fs::path& path)
{
    // The handle is no pointer to memory but carries the library's image number, so it is narrowed
    // back to a short.
    const short image = short(reinterpret_cast<intptr_t>(rendered));
    const short converted = KBLColorConvert(image, 8, 0, 0, 1, 0, nullptr);
    // Nothing is saved if the reduction to 8 bits gave no image, and the function then reports
    // failure. Both images are deleted in either case, so the caller must not use the rendered
    // handle afterwards.
    const BOOL ok = converted ? KBLSaveImage(converted, path.c_str(), 40, 2, 0, nullptr) : 0;
    KBLDeleteImage(converted);
    KBLDeleteImage(image);
    return ok != 0;
}

TEST_F(CoreOutputs, BitmapsAreTheExtentAtTheResolutionAndReadBack)
{
    struct Saved {
        fs::path path;
        int width, height; // what the image must measure
        // Points into the vector of codes below, which is const and lives until the end of the
        // test, so the pointer stays valid.
        const Readable* code;
    };
    std::vector<Saved> saved;
    const std::vector<Readable> codes = ReadableCodes();
    for (const Readable& code : codes) {
        SCOPED_TRACE(code.name);
        ResultPtr r(code.make());
        ASSERT_TRUE(r);
        for (const BOOL antiAlias : {TRUE, FALSE}) {
            const INT dpi = 300;
            HANDLE rendered = RenderBarCodeBitmap(r.get(), dpi, antiAlias);
            ASSERT_NE(rendered, nullptr);
            const short image = short(reinterpret_cast<intptr_t>(rendered));
            // The extent of the code as the document holds it.
            IUnknown* made = nullptr;
            // The document is made only to measure the code as the core holds it, since the
            // expected size has to come from the objects' bounds.
            ASSERT_EQ(CreateBarCodeDocument(r.get(), &made), 1);
            RECT extent{};
            static_cast<IMorDocument*>(made)->GetPageObjectsBounds(1, 0x84, nullptr, nullptr, &extent);
            made->Release();
            // The extent is in micrometres and an inch has 25400 of them, so 40000 at 300 dpi
            // gives 12000000 / 25400 = 472 whole pixels. The image measures one more, 473. The
            // unsigned product leaves room for extents of up to about 14 m at this resolution.
            const int w = int(unsigned(extent.right - extent.left) * unsigned(dpi) / 25400u);
            const int h = int(unsigned(extent.bottom - extent.top) * unsigned(dpi) / 25400u);
            EXPECT_EQ(KBLWidth(image), w + 1);
            EXPECT_EQ(KBLHeight(image), h + 1);

            const fs::path bmp = Scratch(std::string(code.name) + (antiAlias ? "-aa" : "") + ".bmp");
            // Deletes the rendered image, so its width and height had to be read before this.
            ASSERT_TRUE(SaveAsDesignerDoes(rendered, bmp));
            saved.push_back({bmp, w + 1, h + 1, &code});
        }
    }
    // ImageMagick and zbarimg read the files back, each in one run over all
    // of them (zbarimg one run per set of decoder options).
    std::vector<fs::path> files;
    // Decoder options hold for a whole run of zbarimg, so files are grouped by them. The codes
    // above need three runs: one without options and one each for UPC-A and UPC-E.
    std::map<std::string, std::vector<fs::path>> byOptions;
    for (const Saved& f : saved) {
        files.push_back(f.path);
        byOptions[f.code->options].push_back(f.path);
    }
    const std::map<std::string, Identified> identified = IdentifyAll(files);
    std::map<std::string, std::string> reads;
    // The groups share no path, so merging loses nothing; a key already present would have stayed
    // behind.
    for (const auto& [options, group] : byOptions) reads.merge(ZbarReadAll(group, options));
    for (const Saved& f : saved) {
        SCOPED_TRACE(f.path.string());
        // Asserted before the lookup, which would throw for a path that identify did not report.
        ASSERT_EQ(identified.count(f.path.string()), 1u);
        const Identified& id = identified.at(f.path.string());
        EXPECT_EQ(id.width, f.width);
        EXPECT_EQ(id.height, f.height);
        EXPECT_EQ(id.depth, 8);
        EXPECT_NE(id.type.find("PseudoClass"), std::string::npos) << "a palette image: " << id.type;
        ASSERT_EQ(reads.count(f.path.string()), 1u);
        // The whole string is compared, so a second symbol found in the image would fail as well:
        // it would add a line.
        EXPECT_EQ(reads.at(f.path.string()), f.code->symbology + ":" + f.code->data);
    }
}

TEST_F(CoreOutputs, ABitmapFailsWithoutResultResolutionOrRoom)
{
    ResultPtr r(Code39("AB"));
    EXPECT_EQ(RenderBarCodeBitmap(nullptr, 300, 1), nullptr);
    // A resolution of 0 would give an image without extent, so it is refused like a missing
    // result.
    EXPECT_EQ(RenderBarCodeBitmap(r.get(), 0, 1), nullptr);
    // Far beyond what the bitmap library makes: refused, nothing wraps.
    EXPECT_EQ(RenderBarCodeBitmap(r.get(), 2000000000, 0), nullptr);
}

// ---- files -------------------------------------------------------------------------------------

std::vector<BYTE> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

DWORD WordAt(const std::vector<BYTE>& bytes, size_t at)
{
    DWORD w = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

TEST_F(CoreOutputs, ExportWritesTheFormatOfTheExtension)
{
    ResultPtr r(Ean13());
    Label(r.get(), "Export", 4);
    const fs::path wmf = Scratch("code.wmf"), emf = Scratch("code.emf"), kmf = Scratch("code.kmf");
    // The three calls differ in the extension, which alone picks the format; the enhanced metafile
    // is also written with its text as curves.
    ASSERT_EQ(ExportBarCodeToFile(r.get(), 0, 1, wmf.c_str()), 1);
    ASSERT_EQ(ExportBarCodeToFile(r.get(), 1, 1, emf.c_str()), 1);
    ASSERT_EQ(ExportBarCodeToFile(r.get(), 0, 1, kmf.c_str()), 1);
    const std::vector<BYTE> w = ReadAll(wmf), e = ReadAll(emf);
    EXPECT_EQ(WordAt(w, 0), 0x9AC6CDD7u) << "placeable Windows metafile";
    // An enhanced metafile starts with its header record, whose type is 1. The signature follows
    // at offset 40 of the same record.
    EXPECT_EQ(WordAt(e, 0), 1u);
    EXPECT_EQ(WordAt(e, 40), 0x464D4520u) << "enhanced metafile signature";

    // The drawing opens again with the code in it.
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    ASSERT_NE(service, nullptr);
    IUnknown* opened = nullptr;
    ASSERT_EQ(service->OpenDocument(0, kmf.c_str(), &opened, 0, 0, 0, 0, 0), S_OK);
    service->Release();
    IMorDocument* again = nullptr;
    // The document interface is asked for before the first pointer is released, so that the
    // document stays alive between the two.
    ASSERT_EQ(opened->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&again)), S_OK);
    opened->Release();
    const tagMORDOCSTATISTICS s = Statistics(again);
    EXPECT_EQ(s.nObjects[OBJTYPE_CURVE], 1u);
    EXPECT_EQ(s.nObjects[OBJTYPE_TEXT], 14u);
    again->Release();
}

TEST_F(CoreOutputs, AnExportThatCannotBeWrittenFails)
{
    ResultPtr r(Code39("AB"));
    // A route of the core says why in its own message, naming the file, and
    // tells the caller so; any other failure is the caller's to say.
    std::vector<std::string> shown;
    // Answers message boxes in place of a user and keeps their texts, so a failing export cannot
    // block the test. It refers to a local of this test, which is why it is taken out again below.
    kvSetMessageBoxAnswerer([&](HWND, const char* text, const char*, UINT) {
        shown.emplace_back(text ? text : "");
        return IDOK;
    });
    const std::string missing = Scratch("missing/folder/code.wmf");
    struct Case {
        bool withCode;
        std::string path;
        BOOL said;
        const char* line; // the end of the one message shown, if any
    };
    const Case cases[] = {
        {true, missing, 1, " was not written: its folder does not exist."},
        {true, Scratch("code.unknown"), 0, nullptr},
        {true, "", 0, nullptr},
        {false, Scratch("x.wmf"), 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        shown.clear();
        // The 7 is neither of the two expected values, so the comparison shows that the export
        // sets the flag itself, even when it fails for an empty path or a missing code.
        BOOL said = 7;
        EXPECT_EQ(ExportBarCodeToFile(c.withCode ? r.get() : nullptr, 0, 1, c.path.c_str(), &said), 0);
        EXPECT_EQ(said, c.said);
        if (c.line) {
            ASSERT_EQ(shown.size(), 1u);
            // The message must end with the path on a line of its own, followed by the reason.
            // Asking for more characters than this tail makes sure that something stands before
            // it.
            const std::string tail = "\n" + c.path + c.line;
            EXPECT_TRUE(shown[0].size() > tail.size() && shown[0].ends_with(tail)) << shown[0];
        } else {
            EXPECT_TRUE(shown.empty()) << shown[0];
        }
    }
    kvSetMessageBoxAnswerer({});
    // A failed export must not create the missing folders on its way.
    EXPECT_FALSE(fs::exists(Scratch("missing")));
}

// ---- clipboard ---------------------------------------------------------------------------------

std::vector<CLIPFORMAT> ClipboardFormats()
{
    std::vector<CLIPFORMAT> formats;
    IDataObject* data = nullptr;
    if (OleGetClipboard(&data) != S_OK || !data) return formats;
    IEnumFORMATETC* list = nullptr;
    if (data->EnumFormatEtc(DATADIR_GET, &list) == S_OK && list) {
        FORMATETC f{};
        while (list->Next(1, &f, nullptr) == S_OK) formats.push_back(f.cfFormat);
        list->Release();
    }
    data->Release();
    return formats;
}

TEST_F(CoreOutputs, TheClipboardGetsDrawingDataAndPictures)
{
    ResultPtr r(Code39("CLIP"));
    // The number of a registered format is given out at run time. Registering the same name again
    // returns the same number, so it can be compared with what the core placed there.
    const auto drawing = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKmfPrivateFormatName));
    ASSERT_EQ(CopyBarCodeToClipboard(r.get(), 1, 1, 1, 1, 0, 300), 1);
    std::vector<CLIPFORMAT> formats = ClipboardFormats();
    // Captures the list by reference, so it looks at the new formats once the variable is assigned
    // again after the second copy.
    auto has = [&](CLIPFORMAT f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };
    EXPECT_TRUE(has(drawing));
    EXPECT_TRUE(has(CF_METAFILEPICT));
    EXPECT_TRUE(has(CF_ENHMETAFILE));
    EXPECT_TRUE(has(CF_DIB));

    // The drawing and a bitmap only; the bitmap is the code at 300 dpi.
    ASSERT_EQ(CopyBarCodeToClipboard(r.get(), 1, 0, 0, 1, 0, 300), 1);
    formats = ClipboardFormats();
    EXPECT_TRUE(has(drawing));
    EXPECT_FALSE(has(CF_METAFILEPICT));
    EXPECT_FALSE(has(CF_ENHMETAFILE));
    ASSERT_TRUE(has(CF_DIB));
    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    // Asks for the bitmap as global memory, so the medium's handle can be locked below. The -1
    // stands for the whole content.
    FORMATETC etc{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&etc, &medium), S_OK);
    // The data of CF_DIB starts with the bitmap's header, so the width can be read without
    // decoding any pixels.
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(medium.hGlobal));
    ASSERT_NE(header, nullptr);
    // The same reckoning as for rendered bitmaps: micrometres to pixels at 300 dpi, and one more.
    // It starts from the result's background instead of the document's bounds, so 2 pixels of
    // difference are allowed.
    const LONG expected = (r->background.right - r->background.left) * 300 / 25400 + 1;
    EXPECT_NEAR(header->biWidth, expected, 2);
    // The header leads into the locked block, so it must not be used after this; the block goes
    // with the medium.
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    data->Release();
}

// ---- printing ----------------------------------------------------------------------------------

TEST_F(CoreOutputs, APrintedCodeIsCentredOnThePageAndReadsBack)
{
    ResultPtr r(Ean13());
    Label(r.get(), "Printed", 4);
    const fs::path pdf = Scratch("printed.pdf");
    // A6 at 300 dpi with margins: the code is centred on the physical page.
    const KVPRINTERPAGE page{105.0, 148.0, 5.0, 5.0, 5.0, 5.0, 300, 300};
    HDC printer = kvGdiCreatePdfPrinterDC(pdf.c_str(), &page);
    ASSERT_NE(printer, nullptr);
    // Static, because the recorder below captures nothing and so can reach only names with static
    // storage. Clearing it matters when the test is run repeatedly in one process.
    static std::vector<INT> asked;
    asked.clear();
    kvGdiSetEscapeRecorder(
        [](HDC, INT escape, INT count, const char* in, INT, void*) {
            // Only questions about supported escapes count. The number asked about comes as four
            // bytes of input, so a shorter input is passed over.
            if (escape == QUERYESCSUPPORT && in && count >= 4) {
                INT what = 0;
                std::memcpy(&what, in, sizeof what);
                asked.push_back(what);
            }
        },
        nullptr);
    EXPECT_EQ(PrintBarCode(r.get(), printer), 1);
    // Taken out right after the print, so that later tests do not add to the list.
    kvGdiSetEscapeRecorder(nullptr, nullptr);
    // The printer takes PostScript passthrough: printed as a PostScript
    // printer, whose header comments the job kept.
    EXPECT_NE(std::find(asked.begin(), asked.end(), POSTSCRIPT_PASSTHROUGH), asked.end());
    // The first call, without a buffer, only asks for the length. Raising a negative answer to 0
    // matters, as it would otherwise turn into a huge unsigned size.
    std::string comments(static_cast<size_t>(std::max(kvGdiGetPrinterComments(printer, nullptr, 0), 0)), '\0');
    if (!comments.empty()) kvGdiGetPrinterComments(printer, comments.data(), static_cast<INT>(comments.size()));
    EXPECT_NE(comments.find("KMF40"), std::string::npos) << comments;
    // The comments had to be read while the device context still existed; the PDF is examined only
    // after it is gone.
    DeleteDC(printer);
    ASSERT_TRUE(fs::exists(pdf));
    // The pattern matches only a page count of exactly 1, and grep prints the number of matching
    // lines, so "1" means a document of one page.
    EXPECT_EQ(RunTool("pdfinfo '" + pdf.string() + "' | grep -c '^Pages: *1$'"), "1");
    // Has no extension: with -singlefile, pdftoppm adds only ".png" to this name and no page
    // number.
    const fs::path png = Scratch("printed");
    RunTool("pdftoppm -r 300 -png -singlefile '" + pdf.string() + "' '" + png.string() + "'");
    const fs::path shown = png.string() + ".png";
    EXPECT_EQ(ZbarRead(shown), "EAN-13:4006381333931");
    // The dark pixels' box lies about the page's centre.
    const std::string box = RunTool("convert '" + shown.string() +
                                    "' -threshold 50% -negate -trim -format '%X %Y %w %h %W %H' info: 2>/dev/null");
    int x = 0, y = 0, w = 0, h = 0, pw = 0, ph = 0;
    // The offsets are printed with a plus sign, which the format matches literally. All six
    // numbers must be read before any is used.
    ASSERT_EQ(std::sscanf(box.c_str(), "+%d +%d %d %d %d %d", &x, &y, &w, &h, &pw, &ph), 6) << box;
    // A box that starts at 400 and is 440 wide has its centre at 620, half of 1240. The 3 percent,
    // here about 37 pixels, allow for the ink not filling the objects' geometry evenly.
    EXPECT_NEAR(x + w / 2.0, pw / 2.0, pw * 0.03) << box;
    EXPECT_NEAR(y + h / 2.0, ph / 2.0, ph * 0.03) << box;

    EXPECT_EQ(PrintBarCode(r.get(), nullptr), 0);
    EXPECT_EQ(PrintBarCode(nullptr, printer), 0);
}

} // namespace
