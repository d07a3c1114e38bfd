// Object records through the command processor (each kind round-trips
// through a document, groups and blends close their brackets and make one
// undo step, a stream that ends inside a group is mended when its context
// is freed, colours and styles dropped on objects), and the record stream:
// its order, its styles sent once before what names them, failing sinks,
// and document -> stream -> new document -> stream giving the same bytes.
#include "stream_test_util.h"

#include "kmf/internal/document/command_processor.h"
#include "kmf/internal/document/document_classes.h"
#include "doc_links.h"
#include "kmf/runtime/kdbe.h"
#include "record_ids.h"
#include "kmf/document/doc_page.h"
#include "docobject/doc_unknown.h"
#include "kmf/document/guideline.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/record_stream.h"
#include "kmf/document/undo.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/undo.h"
#include "kmf/records/objects.h"
#include "style_test_util.h"
#include "undo/undo_manager.h"

#include <map>
#include <set>

namespace stream_test {
namespace {

using kmf::stream::CreateCommandProcessor;

// One document of one page, one command processor and one context serve a whole test. The context
// carries state from record to record, such as open group brackets, the drop point and the end of
// the page, so the order of the Run calls is part of what a test says. fill and pen are styles
// made in this document, so records may name their ids.
class ObjectRecords : public testing::Test {
protected:
    void SetUp() override
    {
        InstallEverything();
        doc = NewDocument(1);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetUndoManager(&undo), S_OK);
        manager = dynamic_cast<kmf::undo::CUndoManager*>(undo);
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(CreateCommandProcessor(doc, &processor), S_OK);
        ASSERT_EQ(processor->CreateContext(&context, 0), S_OK);
        ASSERT_EQ(styleCreateSolidFill(&fill, doc, RGB(9, 8, 7), STYLEREC_FILL, FALSE), S_OK);
        ASSERT_EQ(styleCreateSimpleSolidPen(&pen, doc, 30, RGB(1, 1, 1), 0), S_OK);
    }
    void TearDown() override
    {
        // The context goes first, while processor and document still live, because freeing it can
        // still change the document: groups left open are closed then. A test that freed its
        // context itself has set it to null.
        if (context) {
            EXPECT_EQ(processor->FreeContext(context), S_OK);
        }
        if (processor) processor->Release();
        if (undo) undo->Release();
        if (doc) {
            // The count must come to 0 here, which shows that the processor, the undo manager and
            // the objects gave back what they held; the releases above therefore come before it.
            EXPECT_EQ(doc->Release(), 0u);
        }
        kmf::InstallDocLinks(nullptr);
    }
    // The record comes by value because Execute wants a pointer it may write through, while some
    // callers hold a const record.
    HRESULT Run(Bytes record, DWORD flags = 0) { return processor->Execute(record.head(), flags, context); }
    // Page 1, since page 0 is the master page. The list is flat: the start and the end of a group
    // are entries of their own beside the members.
    std::vector<CAbsObject*> Objects() { return ObjectsOf(doc, 1); }

    IMorDocument* doc = nullptr;
    IMorUndoManager* undo = nullptr;
    kmf::undo::CUndoManager* manager = nullptr;
    IMorCommandProcessor* processor = nullptr;
    void* context = nullptr;
    LONG fill = -1;
    LONG pen = -1;
};

TEST_F(ObjectRecords, EveryKindRoundTripsThroughTheDocument)
{
    const struct {
        const char* name;
        Bytes record;
        int type;
    } cases[] = {
        {"rectangle", RectRecord(0, 0, 1000, 500, {{fill, STYLEKIND_FILL}, {pen, STYLEKIND_PEN}}), OBJTYPE_RECTANGLE},
        {"ellipse", EllipseRecord(800, 600, {{fill, STYLEKIND_FILL}}), OBJTYPE_ELLIPSE},
        {"star", StarRecord({{pen, STYLEKIND_PEN}}), OBJTYPE_STAR},
        {"polygon", PolygonRecord(), OBJTYPE_STAR},
        {"curve", CurveRecord({0, 0}, {900, 300}, {{pen, STYLEKIND_PEN}}), OBJTYPE_CURVE},
        {"table", TableRecord(2, 3, fill, pen), OBJTYPE_TABLE},
    };
    for (const auto& c : cases) {
        const size_t before = Objects().size();
        ASSERT_EQ(Run(c.record), S_OK) << c.name;
        const std::vector<CAbsObject*> objects = Objects();
        ASSERT_EQ(objects.size(), before + 1) << c.name;
        EXPECT_EQ(objects.back()->GetType(), c.type) << c.name;
        const Bytes out = DataOf(objects.back());
        // What the object writes reads back into the same object.
        ASSERT_EQ(Run(out), S_OK) << c.name;
        EXPECT_EQ(DataOf(Objects().back()).str(), out.str()) << c.name;
        // The body is the record's; the object lists all its style slots.
        const DWORD body = c.record.head()->nRefs ? c.record.head()->dwRefIds : c.record.size;
        if (c.record.kind() != OBJREC_POLYGON) {
            EXPECT_EQ(out.head()->dwKind, c.record.head()->dwKind) << c.name;
            // The comparison starts at 28, past the header, because the header may differ: the
            // object also lists style slots the record left out, which changes the size and the
            // reference count.
            EXPECT_EQ(out.str().substr(28, body - 28), c.record.str().substr(28, body - 28)) << c.name;
        }
    }
}

TEST_F(ObjectRecords, RefusedOrUntakenObjectRecordsLeaveNothing)
{
    Bytes shortRect = RectRecord(0, 0, 10, 10);
    // Only the stated size is cut; the bytes are all still there. A rectangle has fields up to
    // byte 76 at least, so 40 must be refused on the size alone.
    shortRect.head()->cbSize = 40;
    EXPECT_EQ(Run(shortRect), E_INVALIDARG);
    // An end without a start would break the brackets.
    EXPECT_EQ(Run(GroupRecord(OBJREC_GROUP_END)), E_INVALIDARG);
    EXPECT_TRUE(Objects().empty());
    // After the first end of page, objects of later pages are not taken.
    Bytes end(28);
    end.head()->cbSize = 28;
    end.head()->dwKind = 35;
    ASSERT_EQ(Run(end), S_OK);
    EXPECT_EQ(Run(RectRecord(0, 0, 10, 10)), S_FALSE);
    EXPECT_EQ(Run(GroupRecord(OBJREC_GROUP)), S_FALSE);
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(KmfUndoStartTracking(doc, const_cast<char*>("x")), S_OK) << "tracking is on";
    // While a group is open, tracking reads 0, as the test of the unfinished stream shows. A 1
    // here means the group start passed over above did not hold undo back.
    EXPECT_EQ(KmfUndoIsTracking(doc), 1);
    KmfUndoStopTracking(doc);
}

TEST_F(ObjectRecords, AnObjectMadeFromARecordOfAnotherKindsLayoutWritesItself)
{
    // Kind words changed in a file: each record is refused, or what it made
    // writes itself again.
    Bytes asEllipse = RectRecord(0, 0, 1000, 500, {{fill, STYLEKIND_FILL}});
    asEllipse.head()->dwKind = OBJREC_ELLIPSE;
    Bytes asPolygon = StarRecord({{pen, STYLEKIND_PEN}});
    asPolygon.head()->dwKind = OBJREC_POLYGON;
    for (Bytes* r : {&asEllipse, &asPolygon}) {
        const size_t before = Objects().size();
        const HRESULT hr = Run(*r);
        if (FAILED(hr)) {
            EXPECT_EQ(Objects().size(), before);
            continue;
        }
        IMorObject* object = Objects().back()->GetObject();
        ASSERT_NE(object, nullptr);
        DWORD size = 0;
        ASSERT_EQ(object->GetDataSize(0, &size, FALSE), S_OK);
        Bytes out(size);
        EXPECT_EQ(object->GetData(0, size, out.head(), FALSE), S_OK);
        object->Release();
    }
}

// The load takes these two kinds' writing again for granted: whatever a
// rectangle or ellipse of its own class took from a record of its kind, it
// writes a whole record of the size it gives.
TEST_F(ObjectRecords, RectanglesAndEllipsesOfTheirOwnKindAlwaysWriteThemselvesAgain)
{
    const auto longer = [](Bytes r, DWORD extra) {
        Bytes out(r.size + extra);
        std::memcpy(out.data(), r.data(), r.size);
        out.head()->cbSize = r.size + extra;
        return out;
    };
    Bytes oddRect = RectRecord(-5, -7, -1000, 2000000000, {{pen, STYLEKIND_PEN}});
    oddRect.at<DWORD>(68) = 0xFFFFFFFFu;
    oddRect.at<DWORD>(72) = 0x7FC00000u; // a NaN ratio
    Bytes oddEllipse = EllipseRecord(1, 1, {{fill, STYLEKIND_FILL}, {pen, STYLEKIND_PEN}});
    oddEllipse.at<DWORD>(76) = 0x80000000u;
    // The two swaps differ. A rectangle's record is too short for an ellipse and is refused; an
    // ellipse's record is long enough for a rectangle, so it is taken and must come out as a
    // rectangle's.
    Bytes rectAsEllipse = RectRecord(0, 0, 1000, 500, {{fill, STYLEKIND_FILL}});
    rectAsEllipse.head()->dwKind = OBJREC_ELLIPSE;
    Bytes ellipseAsRect = EllipseRecord(300, 200);
    ellipseAsRect.head()->dwKind = OBJREC_RECTANGLE;
    const Bytes records[] = {
        RectRecord(0, 0, 10, 10),
        RectRecord(0, 0, 1000, 500, {{fill, STYLEKIND_FILL}, {pen, STYLEKIND_PEN}}),
        longer(RectRecord(0, 0, 10, 10, {{fill, STYLEKIND_FILL}}), 36),
        oddRect,
        EllipseRecord(800, 600),
        longer(EllipseRecord(800, 600, {{pen, STYLEKIND_PEN}}), 4),
        oddEllipse,
        rectAsEllipse,
        ellipseAsRect,
    };
    int made = 0;
    for (const Bytes& record : records) {
        const DWORD kind = record.kind();
        // The class follows the kind word, not the body, so the swapped records meet the class
        // they claim. With just two kinds in the list, what is not a rectangle is an ellipse.
        const CLSID& clsid = kind == OBJREC_RECTANGLE ? CLSID_CRectObject : CLSID_CEllipseObject;
        IMorObject* object = nullptr;
        // Made straight from the class, without the processor and without a place on a page, so
        // that SetData alone decides whether the record is taken.
        ASSERT_EQ(
            KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject, reinterpret_cast<void**>(&object)),
            S_OK);
        EXPECT_EQ(kmf::IsRectObject(object), kind == OBJREC_RECTANGLE);
        EXPECT_EQ(kmf::IsEllipseObject(object), kind == OBJREC_ELLIPSE);
        ASSERT_EQ(object->SetDocument(doc), S_OK);
        if (SUCCEEDED(object->SetData(record.head()))) {
            ++made;
            DWORD size = 0;
            ASSERT_EQ(object->GetDataSize(0, &size, FALSE), S_OK) << made;
            Bytes out(size);
            EXPECT_EQ(object->GetData(0, size, out.head(), FALSE), S_OK) << made;
            EXPECT_EQ(out.head()->cbSize, size) << made;
            EXPECT_EQ(out.kind(), kind) << made;
        }
        object->Release();
    }
    // Nine records go in. Without this count, a SetData that refused them all would pass the loop
    // with nothing checked.
    EXPECT_EQ(made, 8) << "all but the rectangle's record, too short for an ellipse";
    // No other class passes for them.
    IMorObject* star = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CStarObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject,
                                reinterpret_cast<void**>(&star)),
              S_OK);
    EXPECT_FALSE(kmf::IsRectObject(star));
    EXPECT_FALSE(kmf::IsEllipseObject(star));
    star->Release();
    EXPECT_FALSE(kmf::IsRectObject(nullptr));
}

TEST_F(ObjectRecords, GroupsCloseTheirBracketsAndMakeOneUndoStep)
{
    const size_t steps = manager->GroupCount();
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP)), S_OK);
    ASSERT_EQ(Run(RectRecord(0, 0, 10, 10)), S_OK);
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP)), S_OK);
    ASSERT_EQ(Run(RectRecord(20, 20, 30, 30)), S_OK);
    ASSERT_EQ(Run(EllipseRecord(40, 40)), S_OK);
    // This closes the inner group only. The step is held until the outermost bracket closes, which
    // is why the count has not moved below.
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP_END)), S_OK);
    EXPECT_EQ(manager->GroupCount(), steps) << "nothing recorded while the group is open";
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP_END)), S_OK);
    EXPECT_EQ(manager->GroupCount(), steps + 1);
    const std::vector<CAbsObject*> o = Objects(); // S r S r e E E
    // Places in the list: 0 outer start, 1 rectangle, 2 inner start, 3 rectangle, 4 ellipse, 5
    // inner end, 6 outer end. The checks below go by these numbers.
    ASSERT_EQ(o.size(), 7u);
    // The link leads to the node of the start of the group an object lies in, and is null outside
    // groups. Comparing nodes is therefore comparing groups.
    const auto nodeOf = [&](int i) { return o[i]->GetGroupLink(); };
    EXPECT_EQ(o[0]->GetGroupLink(), nullptr);
    EXPECT_NE(o[0]->GetGroupEnd(), nullptr);
    // A start finds its end through a node whose data is the end object: 0 leads to 6 and 2 to 5,
    // so the brackets nest.
    EXPECT_EQ(static_cast<CAbsObject*>(KDBEGetData(o[0]->GetGroupEnd())), o[6]);
    EXPECT_EQ(static_cast<CAbsObject*>(KDBEGetData(o[2]->GetGroupEnd())), o[5]);
    // The inner start belongs to the outer group just as rectangle 1 does; its link names the
    // group around it, not the one it opens.
    EXPECT_EQ(nodeOf(1), nodeOf(2));
    EXPECT_EQ(nodeOf(3), nodeOf(4));
    EXPECT_NE(nodeOf(1), nodeOf(3));
    EXPECT_EQ(static_cast<CAbsObject*>(KDBEGetData(nodeOf(1))), o[0]);
    EXPECT_EQ(static_cast<CAbsObject*>(KDBEGetData(nodeOf(3))), o[2]);
    // The one step takes the whole group away.
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_TRUE(Objects().empty());
}

TEST_F(ObjectRecords, AGroupOfOneMemberIsDissolved)
{
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP)), S_OK);
    ASSERT_EQ(Run(RectRecord(0, 0, 10, 10)), S_OK);
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP_END)), S_OK);
    const std::vector<CAbsObject*> o = Objects();
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0]->GetType(), OBJTYPE_RECTANGLE);
    // The start is gone from the page, so the member must not keep a link to it.
    EXPECT_EQ(o[0]->GetGroupLink(), nullptr);
}

TEST_F(ObjectRecords, AStreamEndingInsideGroupsIsMendedWhenItsContextIsFreed)
{
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP)), S_OK);
    ASSERT_EQ(Run(RectRecord(0, 0, 10, 10)), S_OK);
    ASSERT_EQ(Run(RectRecord(20, 0, 30, 10)), S_OK);
    ASSERT_EQ(Run(BlendRecord(4)), S_OK);
    ASSERT_EQ(Run(RectRecord(0, 0, 10, 10)), S_OK);
    EXPECT_EQ(KmfUndoIsTracking(doc), 0);
    ASSERT_EQ(processor->FreeContext(context), S_OK);
    // Cleared so that TearDown does not free it a second time.
    context = nullptr;
    // Both brackets are closed, and undo works again.
    const std::vector<CAbsObject*> o = Objects();
    ASSERT_FALSE(o.empty());
    int starts = 0, ends = 0;
    for (CAbsObject* n : o) {
        if (n->GetType() == OBJTYPE_GROUP || n->GetType() == OBJTYPE_BLEND) {
            ++starts;
            EXPECT_NE(n->GetGroupEnd(), nullptr);
        }
        if (n->GetType() == OBJTYPE_GROUP_END) ++ends;
    }
    EXPECT_EQ(starts, ends);
    ASSERT_EQ(KmfUndoStartTracking(doc, const_cast<char*>("Later")), S_OK);
    EXPECT_EQ(KmfUndoIsTracking(doc), 1);
    ASSERT_EQ(KmfUndoStopTracking(doc), S_OK);
    EXPECT_EQ(undo->Undo(), S_OK);
}

TEST_F(ObjectRecords, ColoursAndStylesDroppedOnAnObject)
{
    ASSERT_EQ(Run(RectRecord(0, 0, 1000, 1000, {{fill, STYLEKIND_FILL}})), S_OK);
    IMorObject* object = Objects()[0]->GetObject();
    ASSERT_NE(object, nullptr);
    object->Release();
    const tagRECORDCOLOR red{0, RGB(255, 0, 0), 0};
    const UINT size = stylePackApplyColor(nullptr, 0, 0, &red);
    Bytes colour(size);
    ASSERT_EQ(stylePackApplyColor(colour.data(), size, 0, &red), size);
    // No drop point, then a point off the object: nothing happens.
    EXPECT_EQ(Run(colour), S_FALSE);
    // The rectangle is 1000 by 1000, so 5000, 5000 misses it, while 500, 500 further down lies
    // inside it.
    const LONG far[2] = {5000, 5000};
    processor->SetContextOption(context, kmf::stream::CMDOPT_DROP_POINT, reinterpret_cast<LONG_PTR>(far));
    EXPECT_EQ(Run(colour), S_FALSE);
    LONG before = -1;
    ASSERT_EQ(object->GetStyleId(STYLEKIND_FILL, &before), S_OK);
    const LONG inside[2] = {500, 500};
    processor->SetContextOption(context, kmf::stream::CMDOPT_DROP_POINT, reinterpret_cast<LONG_PTR>(inside));
    const size_t steps = manager->GroupCount();
    ASSERT_EQ(Run(colour), S_OK);
    LONG after = -1;
    ASSERT_EQ(object->GetStyleId(STYLEKIND_FILL, &after), S_OK);
    // The object names another style now; a colour written into the old style would leave the id
    // as it was and fail here.
    EXPECT_NE(after, before) << "the inside took the colour";
    EXPECT_EQ(manager->GroupCount(), steps + 1);
    // Styles: the pen of the record replaces the object's.
    const LONG ids[1] = {pen};
    const DWORD slots[1] = {STYLEKIND_PEN};
    const UINT styleSize = stylePackApplyStyles(nullptr, 0, ids, slots, 1);
    Bytes styles(styleSize);
    ASSERT_EQ(stylePackApplyStyles(styles.data(), styleSize, ids, slots, 1), styleSize);
    ASSERT_EQ(Run(styles), S_OK);
    LONG now = -1;
    ASSERT_EQ(object->GetStyleId(STYLEKIND_PEN, &now), S_OK);
    EXPECT_EQ(now, pen);
    Bytes shortColour = colour;
    shortColour.head()->cbSize = 40;
    // The drop point still lies on the rectangle, so it is the size of 40 that gets the record
    // refused; a miss would have given S_FALSE.
    EXPECT_EQ(Run(shortColour), E_INVALIDARG);
}

// ---- the record stream ------------------------------------------------------

class RecordStream : public testing::Test {
protected:
    // No document is made here, because a test may need up to three at once: the source, the one
    // loaded from its stream, and one loaded again. Each test releases its own and checks that the
    // count reaches 0.
    void SetUp() override { InstallEverything(); }
    void TearDown() override { kmf::InstallDocLinks(nullptr); }
};

TEST_F(RecordStream, AnEmptyDocumentsStreamInItsOrder)
{
    IMorDocument* doc = NewDocument(1);
    CollectingSink sink;
    ASSERT_EQ(ExportDocumentRecords(&sink, &sink, doc), S_OK);
    // Preview, settings, then master page (with its margin lines) and page.
    EXPECT_EQ(sink.Kinds(), (std::vector<DWORD>{30, 39, 33, 34, 36, 37, 35, 33, 36, 37, 35}));
    for (void* c : sink.contexts) EXPECT_EQ(c, &sink) << "every record carries the walk's context";
    const Bytes& layer = sink.records[4];
    // The name is 13 characters, so with its closing zero the record is 14 bytes longer than the
    // head.
    EXPECT_EQ(layer.head()->cbSize, kLayerRecordHead + std::strlen("@#!BASE_LAYER") + 1);
    const Bytes& preview = sink.records[0];
    EXPECT_EQ(preview.head()->dwVersion, kPreviewRecordVersion);
    const auto* image = reinterpret_cast<const tagMORBITMAPIMAGE*>(preview.data() + kPreviewRecordImage);
    EXPECT_EQ(image->nWidth, kPreviewWidth);
    EXPECT_EQ(image->nHeight, kPreviewHeight);
    EXPECT_EQ(preview.size, kPreviewRecordImage + image->cbSize) << "the pixels travel, not a handle";
    EXPECT_EQ(preview.size, preview.head()->cbSize);
    EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(RecordStream, EveryReachableStyleIsSentOnceBeforeWhatNamesIt)
{
    IMorDocument* doc = RichDocument();
    ASSERT_NE(doc, nullptr);
    const std::vector<Bytes> records = Export(doc);
    std::set<LONG> defined;
    std::map<DWORD, int> kinds;
    for (Bytes r : records) {
        const DWORD kind = r.kind();
        ++kinds[kind];
        ASSERT_TRUE(kmf::stream::VisitRecordIds(r.head(), r.size, [&](LONG& id) {
            // Ids below 25 pass without a record of their own; from 25 up an id must have come
            // earlier in the stream.
            EXPECT_TRUE(id < 25 || defined.count(id)) << "kind " << kind << " names " << id << " before it came";
            return true;
        }));
        if (kind >= STYLEREC_FILL && kind <= STYLEREC_TEXT) {
            // The style's own number joins the set after the ids it names were checked, so it
            // cannot vouch for itself. A failed insert means the style was sent twice.
            EXPECT_TRUE(defined.insert(r.head()->nRecordId).second) << "style " << r.head()->nRecordId << " twice";
            if (kind == STYLEREC_BITMAP) {
                EXPECT_EQ(r.head()->dwVersion, static_cast<DWORD>(BITMAPREC_IMAGE));
            }
        }
    }
    // Two arrows, pen, bitmap, bitmap fill, fill, transparency, shadow.
    EXPECT_EQ(kinds[STYLEREC_ARROW], 2);
    EXPECT_EQ(kinds[STYLEREC_BITMAP], 1);
    EXPECT_EQ(kinds[STYLEREC_SHADOW], 1);
    EXPECT_EQ(kinds[STYLEREC_TRANSPARENCY], 1);
    EXPECT_EQ(kinds[STYLEREC_FONT], 1);
    EXPECT_EQ(kinds[STYLEREC_PARAGRAPH], 1);
    EXPECT_EQ(kinds[STYLEREC_TEXT], 1);
    EXPECT_EQ(kinds[40], 2);
    EXPECT_EQ(kinds[38], 2);
    EXPECT_EQ(kinds[33], 3);
    EXPECT_EQ(kinds[35], 3);
    EXPECT_EQ(kinds[OBJREC_GROUP], 2);
    EXPECT_EQ(kinds[OBJREC_BLEND], 1);
    EXPECT_EQ(kinds[OBJREC_GROUP_END], 3);
    // The sum runs over the record kinds of objects, leaving pages, layers and styles out: the
    // objects the document counts and the records sent for them must agree.
    EXPECT_EQ(KmfCountDocumentObjects(doc), kinds[50] + kinds[51] + kinds[52] + kinds[53] + kinds[54] + kinds[55] +
                                                kinds[59] + kinds[65] + kinds[66] + kinds[67]);
    EXPECT_EQ(KmfCountPageObjects(doc, 0), 1);
    // The document has three pages with the master page, so 9 is beyond them and counts as empty,
    // not as an error.
    EXPECT_EQ(KmfCountPageObjects(doc, 9), 0);
    EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(RecordStream, SaveLoadSaveGivesTheSameBytes)
{
    IMorDocument* doc = RichDocument();
    ASSERT_NE(doc, nullptr);
    const std::vector<Bytes> first = Export(doc);
    IMorDocument* loaded = NewDocument(0);
    ASSERT_EQ(Load(loaded, first), S_OK);
    EXPECT_EQ(loaded->GetPageCount(), doc->GetPageCount());
    // A loaded drawing has nothing to undo, and undo tracks again after.
    IMorUndoManager* undo = nullptr;
    ASSERT_EQ(loaded->GetUndoManager(&undo), S_OK);
    EXPECT_EQ(dynamic_cast<kmf::undo::CUndoManager*>(undo)->GroupCount(), 0u);
    ASSERT_EQ(KmfUndoStartTracking(loaded, const_cast<char*>("After")), S_OK);
    EXPECT_EQ(KmfUndoIsTracking(loaded), 1);
    KmfUndoStopTracking(loaded);
    undo->Release();
    // The stream gives styles numbers of its own, so the bytes can agree although the two
    // documents were built in different ways and may hold other ids.
    const std::vector<Bytes> second = Export(loaded);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(second[i].str(), first[i].str()) << "record " << i << " kind " << first[i].kind();
    // And once more, from the loaded document.
    IMorDocument* again = NewDocument(0);
    ASSERT_EQ(Load(again, second), S_OK);
    CollectingSink a, b;
    ASSERT_EQ(ExportDocumentRecords(&a, nullptr, loaded), S_OK);
    ASSERT_EQ(ExportDocumentRecords(&b, nullptr, again), S_OK);
    EXPECT_EQ(a.Joined(), b.Joined());
    EXPECT_EQ(again->Release(), 0u);
    EXPECT_EQ(loaded->Release(), 0u);
    EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(RecordStream, LayersOfTheSameNameKeepTheirObjects)
{
    IMorDocument* doc = NewDocument(1);
    IMorCommandProcessor* processor = nullptr;
    ASSERT_EQ(CreateCommandProcessor(doc, &processor), S_OK);
    void* context = nullptr;
    ASSERT_EQ(processor->CreateContext(&context, 0), S_OK);
    // A second layer named like the first (-2: never matched by name).
    const std::string name = "@#!BASE_LAYER";
    Bytes layer(kLayerRecordHead + static_cast<DWORD>(name.size()) + 1);
    layer.head()->cbSize = layer.size;
    layer.head()->dwKind = DOCREC_LAYER;
    layer.head()->nRecordId = -1;
    layer.at<DWORD>(28) = DOCLAYER_VISIBLE;
    layer.at<DWORD>(32) = kLayerRecordName;
    layer.at<LONG>(36) = -2;
    std::memcpy(layer.data() + kLayerRecordHead, name.c_str(), name.size() + 1);
    ASSERT_EQ(processor->Execute(layer.head(), 0, context), S_OK);
    // The rectangle follows the new layer's record and so belongs to it. If a load matched layers
    // by name, it would land in the first layer, and its record would come at another place in the
    // second stream.
    Bytes rect = RectRecord(0, 0, 10, 10);
    ASSERT_EQ(processor->Execute(rect.head(), 0, context), S_OK);
    ASSERT_EQ(processor->FreeContext(context), S_OK);
    processor->Release();
    const std::vector<Bytes> first = Export(doc);
    IMorDocument* loaded = NewDocument(0);
    ASSERT_EQ(Load(loaded, first), S_OK);
    const std::vector<Bytes> second = Export(loaded);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(second[i].str(), first[i].str()) << i;
    EXPECT_EQ(loaded->Release(), 0u);
    EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(RecordStream, AFailingSinkEndsTheWalkWithItsResult)
{
    IMorDocument* doc = RichDocument();
    CollectingSink all;
    ASSERT_EQ(ExportDocumentRecords(&all, nullptr, doc), S_OK);
    for (const int at : {0, 1, 5, static_cast<int>(all.records.size()) - 1}) {
        CollectingSink sink;
        sink.failAt = at;
        sink.failWith = E_OUTOFMEMORY;
        EXPECT_EQ(ExportDocumentRecords(&sink, nullptr, doc), E_OUTOFMEMORY) << at;
        // The failing record itself was handed over and kept, so failing at 5 leaves 6 records and
        // nothing after it.
        EXPECT_EQ(static_cast<int>(sink.records.size()), at + 1);
    }
    EXPECT_EQ(ExportDocumentRecords(nullptr, nullptr, doc), E_INVALIDARG);
    CollectingSink none;
    EXPECT_EQ(ExportDocumentRecords(&none, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(ExportSelectionRecords(&none, nullptr, doc, TRUE), E_UNEXPECTED);
    EXPECT_TRUE(none.records.empty());
    EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(RecordStream, TheReaderRefusesUnknownIdsAndRecordsBeyondTheirBytes)
{
    IMorDocument* doc = NewDocument(0);
    IMorRecordSink* reader = nullptr;
    ASSERT_EQ(KmfCreateRecordReader(doc, RECORDREADER_WHOLE_DOCUMENT, &reader), S_OK);
    // A style id the stream never defined.
    Bytes rect = RectRecord(0, 0, 10, 10, {{77, STYLEKIND_FILL}});
    EXPECT_EQ(KmfReadRecord(reader, rect.data(), rect.size), E_INVALIDARG);
    // A size beyond the bytes given.
    Bytes plain = RectRecord(0, 0, 10, 10);
    EXPECT_EQ(KmfReadRecord(reader, plain.data(), plain.size - 1), E_INVALIDARG);
    // 27 is one byte short of the header, which has to be whole before its fields mean anything.
    EXPECT_EQ(KmfReadRecord(reader, plain.data(), 27), E_INVALIDARG);
    // A style name that runs past the bytes.
    const UINT size = stylePackSolidFill(nullptr, 0, RGB(1, 2, 3), STYLEREC_FILL, FALSE);
    Bytes named(size + 4);
    ASSERT_EQ(stylePackSolidFill(named.data(), size, RGB(1, 2, 3), STYLEREC_FILL, FALSE), size);
    // The name's offset counts from byte 28, so size - 28 puts the name at byte size, on the four
    // bytes added. They are all 'x' with no closing zero, so a reader looking for the end of the
    // name would leave the buffer.
    named.at<DWORD>(28) = size - 28;
    std::memset(named.data() + size, 'x', 4);
    named.head()->nRecordId = 30;
    EXPECT_EQ(KmfReadRecord(reader, named.data(), size + 4), E_INVALIDARG);
    // Refused records do not spoil the reader: it finishes normally, and the document's count then
    // reaches 0, so nothing of the reader still holds it.
    EXPECT_EQ(KmfFinishRecordReader(reader), S_OK);
    EXPECT_EQ(doc->Release(), 0u);
}

} // namespace
} // namespace stream_test
