// The record transfer of a real document's data-transfer part: contexts with
// and without an id map, style fetching, renumbering, parameters, the
// current record, and records carried into a second document.
#include <gtest/gtest.h>

#include "data_transfer_part.h"
#include "kmf/document/record_stream.h"
#include "kmf/guids.h"
#include "kmf/records/objects.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "stream_test_util.h"
#include "transfer_test_util.h"

#include <cstring>

using namespace stream_test;
using transfer_test::RecordingReceiver;
using transfer_test::TransferFixture;

namespace {

// Checks what a transfer context does to records on their way from a sender to a receiver. Most
// tests put a context on a RecordingReceiver, send records through the document's part, and
// compare the copies the receiver kept with the caller's own records. Contexts with a map
// translate style references, and may fetch styles and renumber records; contexts without one pass
// ids through. A context is freed at the end of its test, which also ends the receiver's side. The
// last two tests use real documents and the embedded command processor.
class TransferContext : public TransferFixture {};

// The ids lie as four-byte values from the offset dwRefIds, so index 1 is read at dwRefIds + 4.
// The copy avoids relying on alignment; index is not checked against the number of references.
LONG RefId(const Bytes& record, DWORD index)
{
    LONG id;
    std::memcpy(&id, record.data() + record.head()->dwRefIds + 4 * index, sizeof id);
    return id;
}

TEST_F(TransferContext, BuiltInStylesPassUnchangedAndTheFirstRenumberedRecordIsTwentyFive)
{
    RecordingReceiver receiver;
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateContextFromDocument(&receiver, &context), S_OK);
    EXPECT_EQ(receiver.begun, 1);
    // 0 and 24 are the ends of the range that passes untranslated; ids from 25 up are the ones
    // handed out by renumbering.
    Bytes rect = RectRecord(0, 0, 100, 100, {{0, STYLEKIND_FILL}, {24, STYLEKIND_PEN}});
    rect.head()->nRecordId = 7;
    ASSERT_EQ(transfer->TransferRecord(rect.head(), 3, context), S_OK);
    ASSERT_EQ(receiver.records.size(), 1u);
    EXPECT_EQ(RefId(receiver.records[0], 0), 0);
    EXPECT_EQ(RefId(receiver.records[0], 1), 24);
    // The record left with id 7 and arrives as 25, the first number the context gives out.
    EXPECT_EQ(receiver.records[0].head()->nRecordId, 25);
    EXPECT_EQ(receiver.values[0], 3);
    // What the receiver handed out when its context began comes back to it with the record.
    EXPECT_EQ(receiver.cookies[0], static_cast<void*>(&receiver.cookie));
    // The caller's record has its own id back.
    EXPECT_EQ(rect.head()->nRecordId, 7);
    EXPECT_EQ(transfer->FreeTransferContext(context), S_OK);
    EXPECT_EQ(receiver.ended, 1);
}

TEST_F(TransferContext, AStyleTravelsOnceJustBeforeItsFirstUser)
{
    // Starts at -1, so a call that set nothing would fail the check for 25 or more below.
    LONG fill = -1;
    ASSERT_EQ(styleCreateSolidFill(&fill, doc, RGB(10, 20, 30), STYLEREC_FILL, FALSE), S_OK);
    ASSERT_GE(fill, 25);
    RecordingReceiver receiver;
    // The receiver gives style records ids from 900 on, which the context has to learn for later
    // references.
    receiver.stampStylesFrom = 900;
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateContextFromDocument(&receiver, &context), S_OK);
    Bytes first = RectRecord(0, 0, 10, 10, {{fill, STYLEKIND_FILL}});
    Bytes second = EllipseRecord(20, 20, {{fill, STYLEKIND_FILL}});
    // The reference to fill has no pair yet, so the style is fetched from the document and sent
    // first. It comes back as 900, and the rectangle's reference is rewritten before the rectangle
    // follows.
    ASSERT_EQ(transfer->TransferRecord(first.head(), 0, context), S_OK);
    // The pair from fill to 900 is known by now, so no second style record is sent: three records
    // arrive, not four.
    ASSERT_EQ(transfer->TransferRecord(second.head(), 0, context), S_OK);
    ASSERT_EQ(receiver.Kinds(), (std::vector<DWORD>{STYLEREC_FILL, OBJREC_RECTANGLE, OBJREC_ELLIPSE}));
    // Both users name the id the receiver gave the style.
    EXPECT_EQ(RefId(receiver.records[1], 0), 900);
    EXPECT_EQ(RefId(receiver.records[2], 0), 900);
    // The callers' records keep the translation.
    EXPECT_EQ(RefId(first, 0), 900);
    transfer->FreeTransferContext(context);
}

TEST_F(TransferContext, ARecordWithoutIdLeavesNoPair)
{
    RecordingReceiver receiver;
    receiver.stampStylesFrom = -1; // the receiver gives no ids
    void* context = nullptr;
    // The four numbers are keepMap, fetchStyles, renumber and builtIn. With fetching off, the map
    // can learn only from style records that pass through.
    ASSERT_EQ(transfer->CreateTransferContext(&receiver, nullptr, &context, 1, 0, 0, 1), S_OK);
    Bytes style(sizeof(tagMORSTYLEHEADER));
    style.head()->cbSize = sizeof(tagMORSTYLEHEADER);
    style.head()->dwKind = STYLEREC_FILL;
    // -1 means the record has no id, so there is nothing to pair with an id from the receiver.
    style.head()->nRecordId = -1;
    ASSERT_EQ(transfer->TransferRecord(style.head(), 0, context), S_OK);
    EXPECT_EQ(receiver.records[0].head()->nRecordId, -1);
    EXPECT_EQ(style.head()->nRecordId, -1);
    // Nothing was learnt: a reference to id 30 cannot be translated.
    Bytes user = RectRecord(0, 0, 5, 5, {{30, STYLEKIND_FILL}});
    EXPECT_EQ(transfer->TransferRecord(user.head(), 0, context), E_FAIL);
    // Still 1: the rectangle was refused before it reached the receiver.
    EXPECT_EQ(receiver.records.size(), 1u);
    transfer->FreeTransferContext(context);
}

TEST_F(TransferContext, WithoutAMapRecordsPassAsTheSenderGaveThem)
{
    RecordingReceiver receiver;
    void* context = nullptr;
    // Fetching and renumbering are asked for, yet without a map neither takes effect: 4711 and 99
    // arrive as they were sent.
    ASSERT_EQ(transfer->CreateTransferContext(&receiver, nullptr, &context, 0, 1, 1, 1), S_OK);
    Bytes rect = RectRecord(0, 0, 5, 5, {{4711, STYLEKIND_FILL}});
    rect.head()->nRecordId = 99;
    ASSERT_EQ(transfer->TransferRecord(rect.head(), 0, context), S_OK);
    EXPECT_EQ(RefId(receiver.records[0], 0), 4711);
    EXPECT_EQ(receiver.records[0].head()->nRecordId, 99);
    transfer->FreeTransferContext(context);
}

TEST_F(TransferContext, AnUntranslatableReferenceStopsThatRecordAndClearsTheCurrentRecord)
{
    RecordingReceiver receiver;
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateTransferContext(&receiver, nullptr, &context, 1, 0, 1, 1), S_OK);
    // 321 is above the built-in ids, and with fetching off no pair for it can be found.
    Bytes rect = RectRecord(0, 0, 5, 5, {{321, STYLEKIND_FILL}});
    rect.head()->nRecordId = 5;
    EXPECT_EQ(transfer->TransferRecord(rect.head(), 0, context), E_FAIL);
    EXPECT_TRUE(receiver.records.empty());
    // Preset to a non-null value, so the null below shows that GetCurrentRecord wrote it even
    // though it answered S_FALSE.
    void* current = &receiver;
    EXPECT_EQ(transfer->GetCurrentRecord(context, &current), S_FALSE);
    EXPECT_EQ(current, nullptr);
    EXPECT_EQ(rect.head()->nRecordId, 5);
    // The context goes on with the next record.
    Bytes plain = RectRecord(0, 0, 5, 5);
    // One refused record does not block the context; this one has no references to translate.
    EXPECT_EQ(transfer->TransferRecord(plain.head(), 0, context), S_OK);
    EXPECT_EQ(receiver.records.size(), 1u);
    transfer->FreeTransferContext(context);
}

TEST_F(TransferContext, TheCurrentRecordIsSetOnlyWhileItTravels)
{
    RecordingReceiver receiver;
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateContextFromDocument(&receiver, &context), S_OK);
    void* current = &receiver;
    EXPECT_EQ(transfer->GetCurrentRecord(context, &current), S_FALSE);
    EXPECT_EQ(current, nullptr);
    Bytes rect = RectRecord(0, 0, 5, 5);
    // Runs inside TransferRecord while the receiver handles the record, the one moment when the
    // current record is set. It is the very record the receiver is given.
    receiver.onExecute = [&](tagMORTRANSPORTHEADER* record) {
        void* seen = nullptr;
        EXPECT_EQ(transfer->GetCurrentRecord(context, &seen), S_OK);
        EXPECT_EQ(seen, record);
    };
    ASSERT_EQ(transfer->TransferRecord(rect.head(), 0, context), S_OK);
    EXPECT_EQ(transfer->GetCurrentRecord(context, &current), S_FALSE);
    transfer->FreeTransferContext(context);
}

TEST_F(TransferContext, AFailingReceiverIsAnsweredAndLearnsNothing)
{
    RecordingReceiver receiver;
    receiver.stampStylesFrom = 500;
    // Index 0 makes the first record, the style, fail at the receiver.
    receiver.failAt = 0;
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateTransferContext(&receiver, nullptr, &context, 1, 0, 0, 1), S_OK);
    Bytes style(sizeof(tagMORSTYLEHEADER));
    style.head()->cbSize = sizeof(tagMORSTYLEHEADER);
    style.head()->dwKind = STYLEREC_FILL;
    style.head()->nRecordId = 40;
    // The receiver's own error is returned, where an untranslatable reference gives E_FAIL.
    EXPECT_EQ(transfer->TransferRecord(style.head(), 0, context), E_ACCESSDENIED);
    EXPECT_EQ(style.head()->nRecordId, 40);
    Bytes user = RectRecord(0, 0, 5, 5, {{40, STYLEKIND_FILL}});
    // Had the failed style left a pair for 40, this rectangle would have been translated and sent.
    EXPECT_EQ(transfer->TransferRecord(user.head(), 0, context), E_FAIL);
    transfer->FreeTransferContext(context);
}

TEST_F(TransferContext, ParametersOfTheContextAndOfTheReceiver)
{
    RecordingReceiver receiver;
    void* mapped = nullptr;
    void* plain = nullptr;
    ASSERT_EQ(transfer->CreateContextFromDocument(&receiver, &mapped), S_OK);
    ASSERT_EQ(transfer->CreateTransferContext(&receiver, nullptr, &plain, 0, 0, 0, 0), S_OK);
    // Code 50 does nothing on a context without a map. On the mapped one it takes effect once, and
    // a repeat answers S_FALSE.
    EXPECT_EQ(transfer->SetTransferParameter(plain, 50, 0), S_FALSE);
    EXPECT_EQ(transfer->SetTransferParameter(mapped, 50, 0), S_OK);
    EXPECT_EQ(transfer->SetTransferParameter(mapped, 50, 0), S_FALSE);
    for (int code : {51, 55, 60}) EXPECT_EQ(transfer->SetTransferParameter(mapped, code, 1), E_INVALIDARG) << code;
    EXPECT_EQ(transfer->SetTransferParameter(nullptr, 3, 1), E_INVALIDARG);
    // Codes 50, 51, 55 and 60 were dealt with by the context itself, accepted or refused; the
    // receiver saw none of them.
    EXPECT_TRUE(receiver.parameters.empty());
    EXPECT_EQ(transfer->SetTransferParameter(mapped, 3, 77), S_OK);
    EXPECT_EQ(transfer->SetTransferParameter(plain, 101, 1), S_OK);
    // Codes 3 and 101 went on to the receiver, with a map and without, in the order they were set.
    ASSERT_EQ(receiver.parameters.size(), 2u);
    EXPECT_EQ(receiver.parameters[0], (std::pair<int, LONG_PTR>{3, 77}));
    EXPECT_EQ(receiver.parameters[1], (std::pair<int, LONG_PTR>{101, 1}));
    transfer->FreeTransferContext(mapped);
    transfer->FreeTransferContext(plain);
}

TEST_F(TransferContext, AReceiverThatCannotBeginGivesNoContext)
{
    RecordingReceiver receiver;
    receiver.beginResult = E_OUTOFMEMORY;
    // Preset to a non-null value to show that a failed creation clears it.
    void* context = &receiver;
    EXPECT_EQ(transfer->CreateContextFromDocument(&receiver, &context), E_OUTOFMEMORY);
    EXPECT_EQ(context, nullptr);
    // The failed creation gave back whatever references it took on the receiver.
    EXPECT_EQ(receiver.refs, 0);
}

TEST_F(TransferContext, TheDocumentsRecordsArriveInASecondDocumentWithTheirStyles)
{
    LONG fill = -1;
    ASSERT_EQ(styleCreateSolidFill(&fill, doc, RGB(200, 10, 10), STYLEREC_FILL, FALSE), S_OK);
    IMorDocument* target = NewDocument(1);
    IMorDataTransfer* into = nullptr;
    ASSERT_EQ(target->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&into)), S_OK);
    // The style travels from the source document's table, just before the
    // rectangle that names it.
    void* from = nullptr;
    // The pointer carries no reference of its own; into keeps it valid.
    kmf::exchange::CDocDataTransfer* part = kmf::exchange::CDocDataTransfer::From(into);
    ASSERT_NE(part, nullptr);
    IMorCommandProcessor* processor = part->Processor();
    // Counts on the target document, so it keeps that document alive and is matched by the release
    // further down.
    processor->AddRef();
    // The source's part makes the context, so styles are looked up in the source document while
    // the records land in the target.
    ASSERT_EQ(transfer->CreateContextFromDocument(processor, &from), S_OK);
    Bytes position = PageTargetRecord(1);
    position.at<DWORD>(32) = 0;
    ASSERT_EQ(transfer->TransferRecord(position.head(), 0, from), S_OK);
    Bytes rect = RectRecord(0, 0, 1000, 500, {{fill, STYLEKIND_FILL}});
    ASSERT_EQ(transfer->TransferRecord(rect.head(), 0, from), S_OK);
    // Freed while the processor is still held, because the context ends its receiver's side
    // through it.
    transfer->FreeTransferContext(from);
    processor->Release();
    into->Release();
    const std::vector<CAbsObject*> objects = ObjectsOf(target, 1);
    ASSERT_EQ(objects.size(), 1u);
    Bytes made = DataOf(objects[0]);
    // The id the target's own table gave the style, which need not equal fill.
    const LONG carried = RefId(made, 0);
    ASSERT_GE(carried, 25);
    IMorStyleTable* styles = nullptr;
    ASSERT_EQ(target->GetStyleTable(&styles), S_OK);
    IMorStyle* style = nullptr;
    // Finding the style under that id proves that the style itself arrived and not just a number.
    EXPECT_EQ(styles->GetStyle(carried, reinterpret_cast<void**>(&style), IID_IMorStyle), S_OK);
    if (style) style->Release();
    styles->Release();
    target->Release();
}

TEST_F(TransferContext, ThePartAnswersForTheDocument)
{
    IMorDocument* back = nullptr;
    ASSERT_EQ(transfer->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&back)), S_OK);
    // The part has no document interface of its own; the query went to the outer object and came
    // back with the same pointer.
    EXPECT_EQ(back, doc);
    back->Release();
    EXPECT_NE(kmf::exchange::CDocDataTransfer::From(transfer), nullptr);
    // The embedded processor counts with the document too, and leads back
    // to it.
    IMorCommandProcessor* processor = kmf::exchange::CDocDataTransfer::From(transfer)->Processor();
    IMorDocument* owner = nullptr;
    ASSERT_EQ(processor->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&owner)), S_OK);
    EXPECT_EQ(owner, doc);
    owner->Release();
    processor->AddRef();
    // With n references at first, processor->AddRef makes n + 1 and this call returns n + 2. After
    // the release and the second processor->AddRef, doc->AddRef returns n + 3, which is before +
    // 1.
    const ULONG before = doc->AddRef();
    doc->Release();
    processor->AddRef();
    EXPECT_EQ(doc->AddRef(), before + 1);
    doc->Release();
    // Two releases for the two processor->AddRef calls, which leave the document's count where it
    // started.
    processor->Release();
    processor->Release();
}

} // namespace
