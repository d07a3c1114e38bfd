// The record stream and the command processor where they meet the
// selection: the selection's walk (its page's frame, only its objects, the
// master page twice), a selection read back and written again byte for byte,
// a record applied to every selected object in one undo step, objects and
// groups selected as they are made, and the walks' progress. The selection
// is the summary fake; the progress reports to the UI manager fake.
#include "stream_test_util.h"

#include "kmf/internal/document/command_processor.h"
#include "kmf/document/doc_page.h"
#include "fake_selection.h"
#include "fake_ui_manager.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/record_stream.h"
#include "kmf/guids.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/undo.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/library.h"
#include "style_test_util.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace stream_test {
namespace {

using kmf::stream::CreateCommandProcessor;

// The style id a record names in the slot; -1 for none.
LONG SlotId(const Bytes& r, DWORD slot)
{
    // Ids and slots lie in two tables of nRefs four-byte entries, and pair i is read from both.
    // With dwRefIds at 80, the second id is at 84. A slot listed with -1 and a slot not listed
    // give the same answer, which suits objects, since they list empty slots too.
    const tagMORTRANSPORTHEADER* h = r.head();
    for (DWORD i = 0; i < h->nRefs; ++i) {
        LONG id = -1;
        DWORD s = 0;
        std::memcpy(&id, r.data() + h->dwRefIds + 4 * i, 4);
        std::memcpy(&s, r.data() + h->dwRefSlots + 4 * i, 4);
        if (s == slot) return id;
    }
    return -1;
}

Bytes ApplyFill(LONG fill)
{
    // Slot 1 is where these tests' rectangles keep their fill. The packer runs twice: first
    // without a buffer to learn the size, then into it.
    const LONG ids[1] = {fill};
    const DWORD slots[1] = {1};
    Bytes r(stylePackApplyStyles(nullptr, 0, ids, slots, 1));
    EXPECT_EQ(stylePackApplyStyles(r.data(), r.size, ids, slots, 1), r.size);
    return r;
}

// A document with master page 0 and pages 1 and 2, whose selection is the fake that Install puts
// in place. Objects go to the page last named by To, and tests reach them as On gives them, since
// the selection wants an object together with its layer, page and node.
class SelectionStream : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Done once for the suite and before its first document is made, because SetUp expects a
        // new document to have brought a fake selection with it.
        InstallEverything();
        ASSERT_TRUE(KmfSummarySelection::Install());
        ASSERT_TRUE(KmfItemUIManager::Install());
    }
    void SetUp() override
    {
        doc = NewDocument(2, FALSE);
        ASSERT_NE(doc, nullptr);
        // last is the selection of the newest document, so it is read right after NewDocument;
        // making another document moves it on. The pointer is borrowed: TearDown clears the
        // selection but does not release it.
        selection = KmfSummarySelection::last;
        ASSERT_NE(selection, nullptr);
        ASSERT_EQ(doc->GetUndoManager(&undo), S_OK);
        ASSERT_EQ(CreateCommandProcessor(doc, &processor), S_OK);
        ASSERT_EQ(processor->CreateContext(&context, 0), S_OK);
        ASSERT_EQ(styleCreateSolidFill(&red, doc, RGB(255, 0, 0), STYLEREC_FILL, FALSE), S_OK);
        ASSERT_EQ(styleCreateSolidFill(&blue, doc, RGB(0, 0, 255), STYLEREC_FILL, FALSE), S_OK);
        To(1);
    }
    void TearDown() override
    {
        if (context) {
            EXPECT_EQ(processor->FreeContext(context), S_OK);
        }
        if (processor) processor->Release();
        if (selection) selection->ClearAll();
        if (undo) undo->Release();
        if (doc) doc->Release();
    }

    HRESULT Run(Bytes record, DWORD flags = 0) { return processor->Execute(record.head(), flags, context); }
    // Objects made from here on go to the page.
    void To(int page) { ASSERT_EQ(Run(PageTargetRecord(DWORD(page))), S_OK); }
    // The page's objects as their holders and places.
    std::vector<tagOBJECTDATA> On(int page)
    {
        // Objects come in layer order, then in their order within the layer, so an object added at
        // the end of the last layer is the last entry. Entries are bare pointers: gather them
        // again after objects come or go.
        std::vector<tagOBJECTDATA> out;
        CStdNode* pageNode = ModelOf(doc)->GetPage(page);
        for (CStdNode* layer = KDBEGetFirstNode(PageOf(pageNode)->GetLayerServer()); layer;
             layer = KDBEGetNextNode(layer))
            for (CStdNode* n = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); n; n = KDBEGetNextNode(n))
                out.push_back(tagOBJECTDATA{layer, pageNode, n, static_cast<CAbsObject*>(KDBEGetData(n))});
        return out;
    }
    std::string Dump()
    {
        // One string for all that the document would write, so that its states before and after an
        // undo can be held against each other.
        std::string all;
        for (const Bytes& r : Export(doc)) all += r.str();
        return all;
    }
    // The records of the selection's walk.
    std::vector<Bytes> SelectionRecords(IMorDocument* of, BOOL withPreview, HRESULT expected = S_OK)
    {
        CollectingSink sink;
        EXPECT_EQ(ExportSelectionRecords(&sink, &sink, of, withPreview), expected);
        return sink.records;
    }
    static std::vector<DWORD> KindsOf(const std::vector<Bytes>& records)
    {
        std::vector<DWORD> kinds;
        for (const Bytes& r : records) kinds.push_back(r.kind());
        return kinds;
    }
    bool Selected(const tagOBJECTDATA& o) { return selection->IsSelected(&o) == S_OK; }

    IMorDocument* doc = nullptr;
    IMorUndoManager* undo = nullptr;
    KmfSummarySelection* selection = nullptr;
    IMorCommandProcessor* processor = nullptr;
    void* context = nullptr;
    LONG red = -1, blue = -1;
};

// ---- the selection's walk ----------------------------------------------------------------------

TEST_F(SelectionStream, AnEmptySelectionSendsNothing)
{
    // An object is on the page but not selected, and the preview is asked for; still not even the
    // preview goes out.
    ASSERT_EQ(Run(RectRecord(0, 0, 100, 100)), S_OK);
    EXPECT_TRUE(SelectionRecords(doc, TRUE, E_UNEXPECTED).empty());
}

TEST_F(SelectionStream, TheWalkSendsThePagesFrameThenOnlyTheSelectedObjects)
{
    ASSERT_EQ(Run(RectRecord(0, 0, 100, 100)), S_OK);
    ASSERT_EQ(Run(RectRecord(0, 0, 200, 200, {{red, 1}})), S_OK);
    ASSERT_EQ(Run(RectRecord(0, 0, 300, 300, {{blue, 1}})), S_OK);
    const std::vector<tagOBJECTDATA> objects = On(1);
    ASSERT_EQ(objects.size(), 3u);
    ASSERT_EQ(selection->AddObject(&objects[0]), S_OK);
    ASSERT_EQ(selection->AddObject(&objects[1]), S_OK);

    for (const BOOL withPreview : {FALSE, TRUE}) {
        SCOPED_TRACE(withPreview);
        std::vector<Bytes> records = SelectionRecords(doc, withPreview);
        // 39 is the settings record. The first 33 36 37 35 is the master page without objects; the
        // second frame is page 1, with both selected rectangles (50) and, before the one that
        // names it, the red fill (10). Blue is missing, as its rectangle is not selected.
        std::vector<DWORD> want = {39, 33, 36, 37, 35, 33, 36, 50, 10, 50, 37, 35};
        if (withPreview) want.insert(want.begin(), 30);
        ASSERT_EQ(KindsOf(records), want);
        // The preview pushes the other records one place on, so at + 7 is the first rectangle in
        // both rounds: 7 without it, 8 with it.
        const size_t at = withPreview ? 1 : 0;
        // The first object as it writes itself; the second names the fill
        // sent just before it by the stream's number; the third stays home.
        EXPECT_TRUE(records[at + 7].str() == DataOf(objects[0].pObject).str());
        EXPECT_EQ(SlotId(records[at + 9], 1), records[at + 8].head()->nRecordId);
        // The colour's place is added up from the style header, the solid part of the fill data
        // and the colour value in it. Finding red there shows that the right one of the two fills
        // was sent.
        const DWORD colourAt = static_cast<DWORD>(sizeof(tagMORSTYLEHEADER) + offsetof(tagMORFILLSTYLEDATA, solid) +
                                                  offsetof(tagRECORDCOLOR, crValue));
        EXPECT_EQ(records[at + 8].at<COLORREF>(colourAt), RGB(255, 0, 0));
    }
}

TEST_F(SelectionStream, ASelectionOnTheMasterPageWritesItTwiceFrameFirst)
{
    To(0);
    ASSERT_EQ(Run(EllipseRecord(400, 300)), S_OK);
    ASSERT_EQ(Run(EllipseRecord(500, 300)), S_OK);
    const std::vector<tagOBJECTDATA> objects = On(0);
    ASSERT_EQ(objects.size(), 2u);
    ASSERT_EQ(selection->AddObject(&objects[1]), S_OK);
    const std::vector<Bytes> records = SelectionRecords(doc, FALSE);
    // Only the second ellipse is chosen, and 51 comes once: in the second frame, after an empty
    // first one.
    const std::vector<DWORD> want = {39, 33, 36, 37, 35, 33, 36, 51, 37, 35};
    ASSERT_EQ(KindsOf(records), want);
    EXPECT_TRUE(records[7].str() == DataOf(objects[1].pObject).str());
    // Both page records are the master page's.
    EXPECT_TRUE(records[1].str() == records[5].str());
}

// A selection read into a new document and selected there whole writes the
// same bytes again.
TEST_F(SelectionStream, ASelectionReadBackWritesTheSameStreamAgain)
{
    ASSERT_EQ(Run(RectRecord(0, 0, 100, 100, {{red, 1}})), S_OK);
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP)), S_OK);
    ASSERT_EQ(Run(StarRecord({{blue, 1}})), S_OK);
    ASSERT_EQ(Run(EllipseRecord(50, 60, {{red, 1}})), S_OK);
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP_END)), S_OK);
    ASSERT_EQ(Run(RectRecord(0, 0, 700, 700)), S_OK);
    std::vector<tagOBJECTDATA> objects = On(1);
    // Six entries: 0 rectangle, 1 group start, 2 star, 3 ellipse, 4 group end, 5 rectangle. Entry
    // 0 stays unselected, so five come over.
    ASSERT_EQ(objects.size(), 6u);
    ASSERT_EQ(selection->AddObject(&objects[1]), S_OK); // the group, its members with it
    ASSERT_EQ(selection->AddObject(&objects[5]), S_OK);
    const std::vector<Bytes> sent = SelectionRecords(doc, FALSE);

    IMorDocument* copy = NewDocument(0, FALSE);
    ASSERT_NE(copy, nullptr);
    KmfSummarySelection* there = KmfSummarySelection::last;
    // last has moved on to the copy's selection; the check makes sure the test does not compare a
    // document with itself.
    ASSERT_NE(there, selection);
    ASSERT_EQ(Load(copy, sent), S_OK);
    const std::vector<CAbsObject*> read = ObjectsOf(copy, 1);
    ASSERT_EQ(read.size(), 5u);
    CStdNode* page = ModelOf(copy)->GetPage(1);
    CStdNode* layer = KDBEGetFirstNode(PageOf(page)->GetLayerServer());
    for (CStdNode* n = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); n; n = KDBEGetNextNode(n)) {
        const tagOBJECTDATA o{layer, page, n, static_cast<CAbsObject*>(KDBEGetData(n))};
        // An object inside a group is passed over; adding the group's start brings it along.
        if (!o.pObject->GetGroupLink()) {
            EXPECT_EQ(there->AddObject(&o), S_OK);
        }
    }
    const std::vector<Bytes> again = SelectionRecords(copy, FALSE);
    ASSERT_EQ(KindsOf(again), KindsOf(sent));
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(again[i].str() == sent[i].str()) << i;
    there->ClearAll();
    copy->Release();
}

// ---- a record for the selection ----------------------------------------------------------------

TEST_F(SelectionStream, ARecordForTheSelectionGoesToEverySelectedObjectInOneStep)
{
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Run(RectRecord(0, 0, 100 + i, 100)), S_OK);
    const std::vector<tagOBJECTDATA> objects = On(1);
    struct Case {
        std::vector<int> selected;
    };
    // None, one, two with a gap between, and all. The empty case must succeed too and change
    // nothing.
    const Case cases[] = {{{}}, {{1}}, {{0, 2}}, {{0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.size());
        selection->ClearAll();
        for (int i : c.selected) ASSERT_EQ(selection->AddObject(&objects[i]), S_OK);
        // The history is emptied here, so that the second Undo below finds nothing if the record
        // made just one step.
        ASSERT_EQ(undo->Flush(FALSE), S_OK);
        const std::string before = Dump();
        ASSERT_EQ(Run(ApplyFill(red), CMDPROC_APPLY_TO_SELECTION), S_OK);
        for (int i = 0; i < 3; ++i) {
            const bool chosen = std::find(c.selected.begin(), c.selected.end(), i) != c.selected.end();
            // Objects write the document's own style ids, so the slot is compared with red
            // directly, not with a stream number. Those not chosen read -1, no fill.
            EXPECT_EQ(SlotId(DataOf(objects[i].pObject), 1), chosen ? red : -1) << i;
        }
        if (c.selected.empty()) {
            EXPECT_TRUE(Dump() == before);
            continue;
        }
        const std::string after = Dump();
        ASSERT_EQ(undo->Undo(), S_OK);
        EXPECT_TRUE(Dump() == before);
        EXPECT_EQ(undo->Undo(), S_FALSE) << "more than one step";
        ASSERT_EQ(undo->Redo(), S_OK);
        EXPECT_TRUE(Dump() == after);
        // Takes the fills off again for the next case. After the case with 1, that rectangle must
        // show -1 when 0 and 2 are chosen.
        ASSERT_EQ(undo->Undo(), S_OK);
    }
}

TEST_F(SelectionStream, ARecordForTheSelectionDoesNotMakeObjectsOrGoToTheDropPoint)
{
    ASSERT_EQ(Run(RectRecord(0, 0, 100, 100)), S_OK);
    const tagOBJECTDATA rect = On(1)[0];
    ASSERT_EQ(selection->AddObject(&rect), S_OK);
    // An object record for the selection is data for the selected objects.
    Bytes other = RectRecord(0, 0, 900, 800);
    EXPECT_EQ(Run(other, CMDPROC_APPLY_TO_SELECTION), S_OK);
    EXPECT_EQ(On(1).size(), 1u);
    // Byte 28 is the first after the header. It goes from 100 to 900 on the object already there,
    // while the page still holds one.
    EXPECT_EQ(DataOf(rect.pObject).at<LONG>(28), 900);
}

// ---- objects selected as they are made ---------------------------------------------------------

TEST_F(SelectionStream, ObjectsMadeAreSelectedAsTheFlagsAndTheOptionAsk)
{
    ASSERT_EQ(Run(RectRecord(0, 0, 10, 10)), S_OK);
    const tagOBJECTDATA first = On(1)[0];
    ASSERT_EQ(selection->AddObject(&first), S_OK);
    struct Case {
        // The flags hold for one call; the option is set on the context and lasts until it is set
        // again.
        DWORD flags;
        bool option;
        bool madeSelected, firstStays;
    };
    // Clearing and selecting are separate: row four drops the first object and selects nothing,
    // while row five shows the option doing the same as CMDPROC_SELECT_MADE without a flag.
    const Case cases[] = {
        {0, false, false, true},
        {CMDPROC_SELECT_MADE, false, true, true},
        {CMDPROC_SELECT_MADE | CMDPROC_CLEAR_SELECTION, false, true, false},
        {CMDPROC_CLEAR_SELECTION, false, false, false},
        {0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags * 10 + c.option);
        selection->ClearAll();
        ASSERT_EQ(selection->AddObject(&first), S_OK);
        processor->SetContextOption(context, kmf::stream::CMDOPT_SELECT_MADE, c.option);
        ASSERT_EQ(Run(RectRecord(0, 0, 20, 20), c.flags), S_OK);
        const tagOBJECTDATA made = On(1).back();
        EXPECT_EQ(Selected(made), c.madeSelected);
        EXPECT_EQ(Selected(first), c.firstStays);
    }
    processor->SetContextOption(context, kmf::stream::CMDOPT_SELECT_MADE, 0);
    // Option 2 clears the selection at once.
    processor->SetContextOption(context, kmf::stream::CMDOPT_CLEAR_SELECTION, 0);
    EXPECT_EQ(selection->Count(), 0);
}

TEST_F(SelectionStream, AClosedGroupIsSelectedWholeAndAGroupOfOneByItsMember)
{
    processor->SetContextOption(context, kmf::stream::CMDOPT_SELECT_MADE, 1);
    ASSERT_EQ(undo->Flush(FALSE), S_OK);
    const std::string empty = Dump();
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP)), S_OK);
    ASSERT_EQ(Run(RectRecord(0, 0, 10, 10)), S_OK);
    ASSERT_EQ(Run(EllipseRecord(30, 30)), S_OK);
    // Nothing is selected while the group is open.
    EXPECT_EQ(selection->Count(), 0);
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP_END)), S_OK);
    std::vector<tagOBJECTDATA> objects = On(1);
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_TRUE(Selected(objects[0]));
    EXPECT_EQ(selection->Count(), 4); // the start brings its members and end
    // One undo step for the group.
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_TRUE(Dump() == empty);
    EXPECT_EQ(undo->Undo(), S_FALSE);
    // The group is brought back so that the second half starts from a page of four objects, with
    // an empty selection and an empty history.
    ASSERT_EQ(undo->Redo(), S_OK);
    selection->ClearAll();
    ASSERT_EQ(undo->Flush(FALSE), S_OK);

    // A group of one member dissolves; the member stands for it.
    const std::string withGroup = Dump();
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP)), S_OK);
    ASSERT_EQ(Run(StarRecord()), S_OK);
    ASSERT_EQ(Run(GroupRecord(OBJREC_GROUP_END)), S_OK);
    objects = On(1);
    // Four from before and the star. The brackets of the second group are gone, so three records
    // add one object.
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[4].pObject->GetType(), OBJTYPE_STAR);
    EXPECT_EQ(objects[4].pObject->GetGroupLink(), nullptr);
    EXPECT_TRUE(Selected(objects[4]));
    EXPECT_EQ(selection->Count(), 1);
    // One Undo takes back the star and the dissolving together; no bracket of the group may come
    // back with it.
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_TRUE(Dump() == withGroup);
}

// ---- progress ------------------------------------------------------------------------------------

// Keeps, for every object record, the progress bar's value at the time.
class WatchingSink final : public IMorRecordSink {
public:
    WatchingSink(KmfItemUIManager* bar, int row) : m_bar(bar), m_row(row) {}
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The sink lives on the test's stack, so counting references does nothing, and a Release
    // cannot destroy it.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR, void*) override
    {
        const DWORD kind = record->dwKind & TRANSPORT_KIND_MASK;
        if (kind >= OBJREC_RECTANGLE && kind <= OBJREC_BLEND) shown.push_back(m_bar->Value(m_row, kBarItem));
        if (kind == 39) atSettings = m_bar->Value(m_row, kBarItem);
        return S_OK;
    }
    static constexpr int kBarItem = 4;
    std::vector<LONG> shown;
    // Stays -1 if no settings record comes, which then fails the lower bound of 20 in the test.
    LONG atSettings = -1;

private:
    KmfItemUIManager* m_bar;
    int m_row;
};

TEST_F(SelectionStream, TheWalksShowTheirProgressRisingThroughTheObjects)
{
    IMorUIManager* global = KmfGetGlobalUIManager(TRUE);
    ASSERT_NE(global, nullptr);
    auto* bar = static_cast<KmfItemUIManager*>(global);
    int row = -1;
    if (FAILED(bar->FindGroup(GUID_AppCommandGroup, &row))) {
        ASSERT_EQ(bar->AddGroup(GUID_AppCommandGroup, 8, nullptr, 1, &row), S_OK);
    }
    constexpr int kObjects = 200;
    for (int i = 0; i < kObjects; ++i) ASSERT_EQ(Run(RectRecord(0, 0, 10 + i, 10)), S_OK);

    {
        WatchingSink sink(bar, row);
        bar->executed.clear();
        ASSERT_EQ(ExportDocumentRecords(&sink, nullptr, doc), S_OK);
        ASSERT_EQ(sink.shown.size(), static_cast<size_t>(kObjects));
        // The preview is a quarter of the walk; settings, palettes and views
        // a twentieth each: the objects begin at 40 % and rise to the end.
        EXPECT_GE(sink.atSettings, 20);
        EXPECT_LE(sink.atSettings, 30);
        EXPECT_LE(sink.shown.front(), 41);
        EXPECT_GE(sink.shown.back(), 90);
        // The 200 objects share the 60 points that remain, about 0.3 each, so neighbours often
        // show the same whole number. The check asks for no fall, not for a rise.
        for (size_t i = 1; i < sink.shown.size(); ++i) EXPECT_GE(sink.shown[i], sink.shown[i - 1]);
        // The control is gone: the bar stands full.
        EXPECT_EQ(bar->Value(row, WatchingSink::kBarItem), 100);
    }
    {
        std::vector<tagOBJECTDATA> objects = On(1);
        // Every second object: places 0, 2 and so on up to 198, which makes 100.
        for (size_t i = 0; i < objects.size(); i += 2) ASSERT_EQ(selection->AddObject(&objects[i]), S_OK);
        WatchingSink sink(bar, row);
        ASSERT_EQ(ExportSelectionRecords(&sink, nullptr, doc, FALSE), S_OK);
        ASSERT_EQ(sink.shown.size(), static_cast<size_t>(kObjects / 2));
        // Preview and settings take 30 %: the page's objects the rest.
        EXPECT_LE(sink.shown.front(), 31);
        EXPECT_GE(sink.shown.back(), 90);
        for (size_t i = 1; i < sink.shown.size(); ++i) EXPECT_GE(sink.shown[i], sink.shown[i - 1]);
    }
    global->Release();
}

} // namespace
} // namespace stream_test
