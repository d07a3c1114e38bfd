// The property bars of the object kinds: what a kind shows on the document
// bar when it is the only selected object, and every change taken from the
// bar as one undo step, checked against the document's own record stream
// before the change, after it, undone and redone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kmf/internal/document/command_processor.h"
#include "fake_selection.h"
#include "fake_ui_manager.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/undo.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/records/object_kinds.h"
#include "kmf/runtime/kdbe.h"
#include "style_test_util.h"
#include "kmf/document/doc_page.h"
#include "stream_test_util.h"

namespace {

using stream_test::Bytes;

// Builds a rectangle record with the corner type at byte 68 and the radius ratio at byte 72. With
// the default 1000 by 600 half the shortest side is 300, and the radius numbers in the tests below
// rest on that value.
Bytes RoundRect(DWORD corner, float ratio, LONG right = 1000, LONG bottom = 600)
{
    Bytes r = stream_test::RectRecord(0, 0, right, bottom);
    r.at<DWORD>(68) = corner;
    r.at<float>(72) = ratio;
    return r;
}

// Start angle, end angle and arc flag sit at bytes 68, 72 and 76. The checks of the change table
// read an ellipse's own data back at the same offsets.
Bytes Ellipse(float start, float end, LONG arc)
{
    Bytes r = stream_test::EllipseRecord(800, 600);
    r.at<float>(68) = start;
    r.at<float>(72) = end;
    r.at<LONG>(76) = arc;
    return r;
}

// The older star record: profile kind 0 star, 1 polygon.
Bytes Star(LONG profile, LONG corners, float sharpness)
{
    // These offsets hold only for feeding. The data read back from the object is laid out
    // differently: the checks below find the corner count at 68 and the point radii from byte 84
    // on.
    Bytes r = stream_test::PolygonRecord();
    r.at<LONG>(68) = profile;
    r.at<LONG>(72) = corners;
    r.at<float>(76) = sharpness;
    return r;
}

// Builds the opening record of a blend: 28 bytes of record header, the fixed blend data, then 16
// bytes for each inner stop. The colours of the two ends are not in it; they come from the shapes
// fed after it. A caller must close the group with an OBJREC_GROUP_END record.
Bytes BlendWithStops(int steps, float angle, const std::vector<tagFILLSTOP>& stops)
{
    // The block size counts from byte 28 and covers the fixed part and the stops, so one stop
    // gives BLENDDATA_STOPS + 16.
    const DWORD block = BLENDDATA_STOPS + 16 * static_cast<DWORD>(stops.size());
    Bytes r = stream_test::ObjectRecord(OBJREC_BLEND, 28, block);
    // The offset of the stop list is 0 when there are no stops. Within the block the stop count
    // lies at 8, the offset at 12, the steps at 16 and the angle at 20, which is where the checks
    // look for them.
    const tagMORBLENDDATA head{block, 0,    static_cast<INT>(stops.size()), stops.empty() ? 0u : BLENDDATA_STOPS,
                               steps, angle};
    std::memcpy(r.data() + 28, &head, sizeof head);
    // An empty vector may return a null data(), which memcpy must not be given.
    if (!stops.empty()) std::memcpy(r.data() + 28 + BLENDDATA_STOPS, stops.data(), 16 * stops.size());
    return r;
}

// In the 16 bytes of a stop the colour lies at byte 4 and the position at byte 12. Positions run
// from 0 at the start of the blend to 1 at its end.
tagFILLSTOP Stop(COLORREF colour, float position)
{
    return tagFILLSTOP{{1, colour, 0}, position};
}

// Gives each test a new document, the selection and bar fakes and one document bar group. A test
// feeds records, selects an object, which makes it write its values to the bar, and then reads the
// bar or puts a value on it and sends the command.
class PropertyBarTest : public ::testing::Test {
protected:
    // Runs once, before the first SetUp, so the fakes are installed by the time a document is
    // made.
    static void SetUpTestSuite()
    {
        stream_test::InstallEverything();
        ASSERT_TRUE(KmfSummarySelection::Install());
        ASSERT_TRUE(KmfItemUIManager::Install());
    }
    void SetUp() override
    {
        doc = stream_test::NewDocument(1, FALSE);
        ASSERT_NE(doc, nullptr);
        // The fakes are reached through their static last pointers, read after the document exists
        // and borrowed, so TearDown does not release them.
        selection = KmfSummarySelection::last;
        bar = KmfItemUIManager::last;
        ASSERT_NE(selection, nullptr);
        ASSERT_NE(bar, nullptr);
        // The group handle returned in row goes with every later read or write of the document's
        // bar items.
        ASSERT_EQ(bar->AddGroup(GUID_DocumentSettingsGroup, DOCBAR_ITEM_COUNT, nullptr, 1, &row), S_OK);
        // The colour list is a block item of tagFILLSTOP elements whose length is kept in a second
        // item, DOCBAR_BLEND_COLOR_COUNT. A test can therefore set the count apart from the list.
        bar->MakeBlockItem(row, DOCBAR_BLEND_COLORS, sizeof(tagFILLSTOP), DOCBAR_BLEND_COLOR_COUNT);
        ASSERT_EQ(doc->GetUndoManager(&undo), S_OK);
        // Solid fills for the two end shapes of a blend. Style ids belong to a document, so they
        // are made again for each test.
        ASSERT_EQ(styleCreateSolidFill(&red, doc, RGB(255, 0, 0), STYLEREC_FILL, FALSE), S_OK);
        ASSERT_EQ(styleCreateSolidFill(&blue, doc, RGB(0, 0, 255), STYLEREC_FILL, FALSE), S_OK);
    }
    void TearDown() override
    {
        // The selected objects belong to the document, so the selection is emptied before the
        // document is released.
        selection->ClearAll();
        if (undo) undo->Release();
        doc->Release();
    }

    // The records run through the document's command processor onto page 1;
    // the top-level objects of the page after them, in list order.
    std::vector<tagOBJECTDATA> Feed(const std::vector<Bytes>& records)
    {
        // Tests feed the same document repeatedly, so the objects already there are noted first
        // and only the new ones are returned.
        const std::vector<tagOBJECTDATA> old = TopLevel();
        IMorCommandProcessor* processor = nullptr;
        void* context = nullptr;
        EXPECT_EQ(kmf::stream::CreateCommandProcessor(doc, &processor), S_OK);
        EXPECT_EQ(processor->CreateContext(&context, 0), S_OK);
        // This record names page 1 at byte 28 and must run first in the same context, so that the
        // records after it land on the page that TopLevel reads.
        Bytes position(36);
        position.head()->cbSize = 36;
        position.head()->dwKind = 1;
        position.head()->nRecordId = -1;
        position.at<LONG>(28) = 1;
        EXPECT_EQ(processor->Execute(position.head(), 0, context), S_OK);
        // Each record is copied, since Execute gets a writable pointer and the caller's records
        // are const and may be fed again.
        for (Bytes r : records) EXPECT_EQ(processor->Execute(r.head(), 0, context), S_OK);
        EXPECT_EQ(processor->FreeContext(context), S_OK);
        processor->Release();
        // Select only adds to the selection, so it must start empty for the object to be the only
        // one selected. The empty undo history in turn lets ExpectOneStep expect S_FALSE from a
        // second Undo.
        selection->ClearAll();
        undo->Flush(FALSE); // the additions are no steps of the bar
        std::vector<tagOBJECTDATA> made;
        for (const tagOBJECTDATA& o : TopLevel()) {
            bool known = false;
            // An object counts as old when its list node is the same one; the holder's contents
            // play no part.
            for (const tagOBJECTDATA& k : old) known = known || k.pObjectNode == o.pObjectNode;
            if (!known) made.push_back(o);
        }
        return made;
    }
    // The top-level objects of page 1, in list order.
    std::vector<tagOBJECTDATA> TopLevel()
    {
        std::vector<tagOBJECTDATA> out;
        CStdNode* page = stream_test::ModelOf(doc)->GetPage(1);
        // Only the first layer of the page is walked, so an object on another layer would not be
        // found.
        CStdNode* layer = KDBEGetFirstNode(PageOf(page)->GetLayerServer());
        for (CStdNode* n = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); n; n = KDBEGetNextNode(n)) {
            auto* holder = static_cast<CAbsObject*>(KDBEGetData(n));
            // An object with a group link is a member of a group or blend and is left out. That is
            // why the five records of a blend come back from Feed as one object.
            if (!holder->GetGroupLink()) out.push_back(tagOBJECTDATA{layer, page, n, holder});
        }
        return out;
    }
    // For records that make exactly one object. If nothing was made the test is marked failed and
    // an empty tagOBJECTDATA returned, rather than reading past the end of the vector.
    tagOBJECTDATA One(const Bytes& record)
    {
        const std::vector<tagOBJECTDATA> made = Feed({record});
        EXPECT_EQ(made.size(), 1u);
        return made.empty() ? tagOBJECTDATA{} : made[0];
    }
    // Adding the object makes it show itself on the bar. The executed list is cleared just before,
    // so afterwards it holds only what this selection sent. The previous selection is not cleared;
    // callers do that between objects.
    void Select(const tagOBJECTDATA& object)
    {
        bar->executed.clear();
        EXPECT_EQ(selection->AddObject(&object), S_OK);
    }

    // The document as its record stream.
    std::string Dump()
    {
        // Joins the bytes of all exported records, so two dumps are equal only when the whole
        // export is. Callers compare them inside EXPECT_TRUE, which keeps gtest from printing two
        // binary strings when they differ.
        std::string all;
        for (const Bytes& r : stream_test::Export(doc)) all += r.str();
        return all;
    }
    // The data of a single object, for checks of fields at fixed offsets.
    Bytes DataOf(const tagOBJECTDATA& o) { return stream_test::DataOf(o.pObject); }

    // Hands the command straight to the object, as if the user had used the item. The object reads
    // the new value from the bar, so a test must put it there first. S_OK means the item was
    // taken, S_FALSE that it is not for this object; changed tells whether the document was
    // altered.
    HRESULT Command(const tagOBJECTDATA& o, int item, int* changed, RECT* repaint)
    {
        return o.pObject->OnUICommand(OBJUI_EVENT_COMMAND, 0, bar, row, item, changed, repaint);
    }
    // Tells an item that was never sent from one sent with the value it already had, which Value
    // alone cannot do. It looks back to the last time the list was cleared.
    bool Executed(int item) const
    {
        for (const auto& e : bar->executed)
            if (e.item == item) return true;
        return false;
    }
    DWORD State(int item)
    {
        DWORD state = 0;
        bar->GetItemState(row, item, &state);
        return state;
    }
    // One change from the bar is exactly one undo step: undone, the
    // document is as before; redone, as after.
    void ExpectOneStep(const std::string& before)
    {
        // Must be called right after the command, with before dumped ahead of it and the undo
        // history empty at that time. The document is left in the redone state.
        const std::string after = Dump();
        EXPECT_FALSE(after == before);
        ASSERT_EQ(undo->Undo(), S_OK);
        EXPECT_TRUE(Dump() == before);
        // S_FALSE means nothing is left to undo, so the command made no second step.
        EXPECT_EQ(undo->Undo(), S_FALSE) << "more than one step";
        ASSERT_EQ(undo->Redo(), S_OK);
        EXPECT_TRUE(Dump() == after);
        EXPECT_EQ(undo->Redo(), S_FALSE);
    }

    // doc and undo are references held by the fixture and released in TearDown; selection and bar
    // are borrowed.
    IMorDocument* doc = nullptr;
    IMorUndoManager* undo = nullptr;
    KmfSummarySelection* selection = nullptr;
    KmfItemUIManager* bar = nullptr;
    // Stays -1 until AddGroup has succeeded.
    int row = -1;
    LONG red = -1, blue = -1;
};

// ---- what each kind shows --------------------------------------------------------------------

TEST_F(PropertyBarTest, ARectangleShowsItsCornerTypeAndRadius)
{
    struct Case {
        DWORD corner;
        float ratio;
        LONG radius; // half the shortest side (300) times the ratio, truncated
        bool radiusAvailable;
    };
    // The radius is cut, not rounded: 0.333 times 300 is 99.9 and shows as 99. Sharp corners still
    // send the radius of their stored ratio, 150, but the item is made unavailable.
    const Case cases[] = {
        {RECTCORNER_ROUND, 0.5f, 150, true},
        {RECTCORNER_CHAMFER, 0.333f, 99, true},
        // Ratio 0 draws sharp corners; the bar still shows the type.
        {RECTCORNER_ROUND, 0.0f, 0, true},
        {RECTCORNER_SHARP, 0.5f, 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner * 100 + c.radius);
        // The extra bit 0x100 is set next to the type, and the bar is expected to show the type
        // without it.
        const tagOBJECTDATA rect = One(RoundRect(c.corner | 0x100, c.ratio));
        // The state is first set to the opposite of what is expected, so the check passes only if
        // selecting the object really changed it.
        bar->SetItemState(row, DOCBAR_RECT_RADIUS, c.radiusAvailable ? 0 : DOCBAR_STATE_AVAILABLE, 0);
        Select(rect);
        EXPECT_EQ(bar->Value(row, DOCBAR_RECT_CORNER), static_cast<LONG>(c.corner));
        EXPECT_EQ(bar->Value(row, DOCBAR_RECT_RADIUS), c.radius);
        EXPECT_EQ((State(DOCBAR_RECT_RADIUS) & DOCBAR_STATE_AVAILABLE) != 0, c.radiusAvailable);
        // Rectangles of earlier cases stay in the document; left selected, one would keep the next
        // from being alone and so from showing itself.
        selection->ClearAll();
    }
}

// The ratio stays with the corners: a frame rotated and scaled shows the
// ratio of half its new shortest side.
TEST_F(PropertyBarTest, ATransformedRectangleShowsTheRadiusOfItsNewSides)
{
    const tagOBJECTDATA rect = One(RoundRect(RECTCORNER_ROUND, 0.5f));
    tagTRANSFORMMATRIX2D turn, scale;
    // After the turn the bounding box no longer has the rectangle's sides, so the radius must come
    // from the edges of the frame itself.
    mtMakeRotationMatrix(&turn, nullptr, 500, 300, 30.0);
    mtMakeScaleMatrix(&scale, nullptr, 0, 0, 2.0, 2.0);
    ASSERT_EQ(rect.pObject->Transform(&turn), S_OK);
    ASSERT_EQ(rect.pObject->Transform(&scale), S_OK);
    Select(rect);
    // Sides of 2000 and 1200 within rounding: 600 (or one less) times 0.5.
    const LONG radius = bar->Value(row, DOCBAR_RECT_RADIUS);
    // Rounded coordinates may leave half the short side at 599, and 599 times 0.5 is 299.5, cut to
    // 299.
    EXPECT_TRUE(radius == 300 || radius == 299) << radius;
}

// The star must come first: it leaves 0.4 on the bar, which would be overwritten if the polygon
// sent a sharpness of its own.
TEST_F(PropertyBarTest, AStarShowsItsCornersAndSharpnessAPolygonOnlyItsCorners)
{
    const tagOBJECTDATA star = One(Star(STARPROFILE_STAR, 7, 0.4f));
    Select(star);
    EXPECT_EQ(bar->Value(row, DOCBAR_STAR_CORNERS), 7);
    EXPECT_FLOAT_EQ(bar->FloatValue(row, DOCBAR_STAR_SHARPNESS), 0.4f);
    selection->ClearAll();

    const tagOBJECTDATA polygon = One(Star(STARPROFILE_POLYGON, 6, 0.0f));
    Select(polygon);
    EXPECT_EQ(bar->Value(row, DOCBAR_STAR_CORNERS), 6);
    EXPECT_FALSE(Executed(DOCBAR_STAR_SHARPNESS));
    EXPECT_FLOAT_EQ(bar->FloatValue(row, DOCBAR_STAR_SHARPNESS), 0.4f); // left as it was
}

// The three items depend on the angles, not on the arc flag: with 1.0 and 1.0 the flag is 1 and
// they are still unavailable. The angles and the flag are sent in every case.
TEST_F(PropertyBarTest, AnEllipseOffersArcSwapAndResetOnlyForArcsAndPies)
{
    struct Case {
        float start, end;
        LONG arc;
        bool offered;
    };
    const Case cases[] = {{0.5f, 2.0f, 1, true}, {1.0f, 1.0f, 1, false}, {0.0f, 0.0f, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const tagOBJECTDATA ellipse = One(Ellipse(c.start, c.end, c.arc));
        // As with the rectangle, the items start in the opposite state, so an object that left
        // them alone would fail.
        for (const int item : {DOCBAR_ELLIPSE_ARC, DOCBAR_ELLIPSE_SWAP, DOCBAR_ELLIPSE_RESET})
            bar->SetItemState(row, item, c.offered ? 0 : DOCBAR_STATE_AVAILABLE, 0);
        Select(ellipse);
        EXPECT_FLOAT_EQ(bar->FloatValue(row, DOCBAR_ELLIPSE_START), c.start);
        EXPECT_FLOAT_EQ(bar->FloatValue(row, DOCBAR_ELLIPSE_END), c.end);
        EXPECT_EQ(bar->Value(row, DOCBAR_ELLIPSE_ARC), c.arc);
        for (const int item : {DOCBAR_ELLIPSE_ARC, DOCBAR_ELLIPSE_SWAP, DOCBAR_ELLIPSE_RESET})
            EXPECT_EQ((State(item) & DOCBAR_STATE_AVAILABLE) != 0, c.offered) << item;
        selection->ClearAll();
    }
}

TEST_F(PropertyBarTest, ABlendShowsItsStepsAngleAndColourRamp)
{
    // A blend is fed as its own record, the start shape, a curve, the end shape and the group end.
    // The record holds one inner stop; red and blue come from the fills of the two rectangles.
    const std::vector<tagOBJECTDATA> made = Feed({BlendWithStops(6, 0.25f, {Stop(RGB(0, 255, 0), 0.5f)}),
                                                  stream_test::RectRecord(0, 0, 100, 100, {{red, STYLEKIND_FILL}}),
                                                  stream_test::CurveRecord({0, 0}, {1000, 0}),
                                                  stream_test::RectRecord(900, 0, 1000, 100, {{blue, STYLEKIND_FILL}}),
                                                  stream_test::GroupRecord(OBJREC_GROUP_END)});
    ASSERT_EQ(made.size(), 1u);
    Select(made[0]);
    EXPECT_EQ(bar->Value(row, DOCBAR_BLEND_STEPS), 6);
    EXPECT_FLOAT_EQ(bar->FloatValue(row, DOCBAR_BLEND_ANGLE), 0.25f);
    // Three entries: the start colour, one stored stop and the end colour. This and the size check
    // are fatal because the memcpy below reads exactly three stops.
    ASSERT_EQ(bar->Value(row, DOCBAR_BLEND_COLOR_COUNT), 3);
    const auto& block = bar->Block(row, DOCBAR_BLEND_COLORS);
    ASSERT_EQ(block.size(), 3 * sizeof(tagFILLSTOP));
    tagFILLSTOP ramp[3];
    std::memcpy(ramp, block.data(), sizeof ramp);
    // The ends take positions 0 and 1, and the stored stop keeps its 0.5 between them.
    EXPECT_EQ(ramp[0].color.crValue, RGB(255, 0, 0));
    EXPECT_EQ(ramp[0].fPosition, 0.0f);
    EXPECT_EQ(ramp[1].color.crValue, RGB(0, 255, 0));
    EXPECT_EQ(ramp[1].fPosition, 0.5f);
    EXPECT_EQ(ramp[2].color.crValue, RGB(0, 0, 255));
    EXPECT_EQ(ramp[2].fPosition, 1.0f);
    // The count goes to the bar before the list, without a refresh of its own.
    for (const auto& e : bar->executed) {
        if (e.item == DOCBAR_BLEND_COLOR_COUNT) {
            EXPECT_EQ(e.notify, 0);
        }
    }
}

// A gradient fill has no single colour to use as an end of the ramp. One such shape is enough: the
// other end is solid blue and the list is still empty.
TEST_F(PropertyBarTest, ABlendOfAGradientShapeShowsNoColours)
{
    LONG gradient = -1;
    const tagFILLSTOP stops[2] = {Stop(RGB(0, 0, 0), 0.0f), Stop(RGB(255, 255, 255), 1.0f)};
    ASSERT_EQ(styleCreateGradientFill(&gradient, doc, 2, 0.5f, 0.5f, 0.0f, 16, 2, stops, STYLEREC_FILL, FALSE), S_OK);
    const std::vector<tagOBJECTDATA> made =
        Feed({BlendWithStops(3, 0.0f, {}), stream_test::RectRecord(0, 0, 100, 100, {{gradient, STYLEKIND_FILL}}),
              stream_test::CurveRecord({0, 0}, {1000, 0}),
              stream_test::RectRecord(900, 0, 1000, 100, {{blue, STYLEKIND_FILL}}),
              stream_test::GroupRecord(OBJREC_GROUP_END)});
    ASSERT_EQ(made.size(), 1u);
    // Two stops are put on the bar beforehand, so an empty block proves that the old list was
    // cleared and not merely never filled.
    bar->PutBlock(row, DOCBAR_BLEND_COLORS, stops, 2);
    Select(made[0]);
    EXPECT_EQ(bar->Value(row, DOCBAR_BLEND_COLOR_COUNT), 0);
    EXPECT_TRUE(bar->Block(row, DOCBAR_BLEND_COLORS).empty());
}

// An object shows itself only when it may: selected, alone, the selection
// not held, a document bar to show on.
TEST_F(PropertyBarTest, NothingIsShownUnlessTheObjectIsSelectedAloneAndTheSelectionFree)
{
    const std::vector<tagOBJECTDATA> two = Feed({RoundRect(RECTCORNER_ROUND, 0.5f), RoundRect(RECTCORNER_ROUND, 0.5f)});
    ASSERT_EQ(two.size(), 2u);
    // The reference is released at the end of the test.
    IMorObject* object = two[0].pObject->GetObject();
    ASSERT_NE(object, nullptr);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // Passed to UpdateUI as it stands and independent of the real selection: the second case
        // says TRUE while nothing is selected.
        BOOL selected;
    };
    const Case cases[] = {
        {"not selected", [] {}, FALSE},
        {"nothing selected", [] {}, TRUE},
        {"two objects",
         [&] {
             selection->AddObject(&two[0]);
             selection->AddObject(&two[1]);
         },
         TRUE},
        {"held",
         [&] {
             selection->AddObject(&two[0]);
             // The hold outlasts ClearAll, so it is the last case and is lifted explicitly before
             // the final check.
             selection->Control(SELCTRL_HOLD);
         },
         TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Adding an object to the selection can already write to the bar, so the list is cleared
        // after the arrangement and records only the UpdateUI call.
        bar->executed.clear();
        EXPECT_EQ(object->UpdateUI(nullptr, c.selected), S_FALSE);
        EXPECT_TRUE(bar->executed.empty());
        selection->ClearAll();
    }
    // The counter-check: the same object and the same call succeed once all conditions are met, so
    // the refusals above were due to the conditions.
    selection->Control(SELCTRL_UNHOLD);
    selection->AddObject(&two[0]);
    bar->executed.clear();
    EXPECT_EQ(object->UpdateUI(nullptr, TRUE), S_OK);
    EXPECT_FALSE(bar->executed.empty());
    object->Release();
}

// A curve, a table and a bitmap are each offered one item of the rectangle, star, ellipse and
// blend. S_FALSE with changed still 0 shows that they leave such commands alone.
TEST_F(PropertyBarTest, KindsWithoutBarItemsShowAndTakeNothing)
{
    const std::vector<tagOBJECTDATA> made =
        Feed({stream_test::CurveRecord({0, 0}, {500, 500}), stream_test::TableRecord(2, 2, red, -1),
              stream_test::BitmapRecord({})});
    ASSERT_EQ(made.size(), 3u);
    for (const tagOBJECTDATA& o : made) {
        Select(o);
        EXPECT_TRUE(bar->executed.empty());
        int changed = 0;
        for (const int item : {DOCBAR_RECT_CORNER, DOCBAR_STAR_CORNERS, DOCBAR_ELLIPSE_START, DOCBAR_BLEND_STEPS})
            EXPECT_EQ(Command(o, item, &changed, nullptr), S_FALSE);
        EXPECT_EQ(changed, 0);
        selection->ClearAll();
    }
}

// ---- what each kind takes --------------------------------------------------------------------

struct Change {
    // One row of the two tables below, used for changes that must make a step and for values that
    // must not.
    const char* what;
    std::vector<Bytes> records; // the first top-level object is changed
    // Runs after the object is selected, because selecting writes the object's own values to the
    // bar and would overwrite these.
    std::function<void(KmfItemUIManager*, int row)> put;
    int item;
    // Gets a copy of the object's data after the command. It is null in the table of unchanged
    // values, whose loop never calls it; calling an empty std::function would throw.
    std::function<void(Bytes data)> check;
};

// Each row feeds its records, selects the first object, puts the new value on the bar and sends
// the command. The stored data is then checked, and the step is undone and redone.
TEST_F(PropertyBarTest, EachChangeFromTheBarIsOneUndoStep)
{
    // The first and last colours equal the fills of the end shapes, so only the two in the middle
    // are expected in the blend's own data.
    const tagFILLSTOP colours[4] = {Stop(RGB(255, 0, 0), 0.0f), Stop(RGB(1, 2, 3), 0.3f), Stop(RGB(4, 5, 6), 0.6f),
                                    Stop(RGB(0, 0, 255), 1.0f)};
    const std::vector<Bytes> blend = {BlendWithStops(4, 0.0f, {}),
                                      stream_test::RectRecord(0, 0, 100, 100, {{red, STYLEKIND_FILL}}),
                                      stream_test::CurveRecord({0, 0}, {1000, 0}),
                                      stream_test::RectRecord(900, 0, 1000, 100, {{blue, STYLEKIND_FILL}}),
                                      stream_test::GroupRecord(OBJREC_GROUP_END)};
    // A typed radius is stored as its ratio to 300, kept within 0 to 1: 30 gives 0.1, 301 gives 1
    // and -40 gives 0.
    const Change changes[] = {
        {"corner type",
         {RoundRect(RECTCORNER_SHARP | 0x40, 0.0f)},
         [](KmfItemUIManager* b, int r) {
             // A change of type takes the radius from the bar along with it: the record starts
             // with ratio 0, and 150 of 300 makes it 0.5.
             b->Put(r, DOCBAR_RECT_CORNER, RECTCORNER_CONCAVE);
             b->Put(r, DOCBAR_RECT_RADIUS, 150);
         },
         DOCBAR_RECT_CORNER + 2,
         [](Bytes d) {
             EXPECT_EQ(d.at<DWORD>(68), RECTCORNER_CONCAVE | 0x40u); // the other bits kept
             EXPECT_FLOAT_EQ(d.at<float>(72), 0.5f);
         }},
        {"corner radius",
         {RoundRect(RECTCORNER_ROUND, 0.5f)},
         [](KmfItemUIManager* b, int r) { b->Put(r, DOCBAR_RECT_RADIUS, 30); },
         DOCBAR_RECT_RADIUS,
         [](Bytes d) { EXPECT_FLOAT_EQ(d.at<float>(72), 0.1f); }},
        {"radius beyond half the shortest side",
         {RoundRect(RECTCORNER_ROUND, 0.5f)},
         [](KmfItemUIManager* b, int r) { b->Put(r, DOCBAR_RECT_RADIUS, 301); },
         DOCBAR_RECT_RADIUS,
         [](Bytes d) { EXPECT_EQ(d.at<float>(72), 1.0f); }},
        {"negative radius",
         {RoundRect(RECTCORNER_ROUND, 0.5f)},
         [](KmfItemUIManager* b, int r) { b->Put(r, DOCBAR_RECT_RADIUS, -40); },
         DOCBAR_RECT_RADIUS,
         [](Bytes d) { EXPECT_EQ(d.at<float>(72), 0.0f); }},
        {"star corners",
         {Star(STARPROFILE_STAR, 5, 0.5f)},
         [](KmfItemUIManager* b, int r) { b->Put(r, DOCBAR_STAR_CORNERS, 9); },
         DOCBAR_STAR_CORNERS,
         [](Bytes d) { EXPECT_EQ(d.at<LONG>(68), 9); }},
        {"star sharpness",
         {Star(STARPROFILE_STAR, 5, 0.5f)},
         [](KmfItemUIManager* b, int r) { b->PutFloat(r, DOCBAR_STAR_SHARPNESS, 0.25f); },
         DOCBAR_STAR_SHARPNESS,
         [](Bytes d) {
             // The profile is written back as points of 8 bytes from byte 84, each with its radius
             // in the second float. The second point, at 92, takes the sharpness as its radius
             // while the first stays at 1. The count is checked fatally, since the reads below
             // rely on these points.
             ASSERT_EQ(d.at<LONG>(72), 3);
             EXPECT_FLOAT_EQ(d.at<float>(84 + 8 + 4), 0.25f); // the inner point's radius
             EXPECT_FLOAT_EQ(d.at<float>(84 + 4), 1.0f);
         }},
        {"start angle",
         {Ellipse(0.5f, 2.0f, 1)},
         [](KmfItemUIManager* b, int r) { b->PutFloat(r, DOCBAR_ELLIPSE_START, 1.25f); },
         DOCBAR_ELLIPSE_START,
         [](Bytes d) { EXPECT_EQ(d.at<float>(68), 1.25f); }},
        {"end angle",
         {Ellipse(0.5f, 2.0f, 1)},
         [](KmfItemUIManager* b, int r) { b->PutFloat(r, DOCBAR_ELLIPSE_END, 3.0f); },
         DOCBAR_ELLIPSE_END,
         [](Bytes d) { EXPECT_EQ(d.at<float>(72), 3.0f); }},
        {"arc to pie",
         {Ellipse(0.5f, 2.0f, 1)},
         [](KmfItemUIManager* b, int r) { b->Put(r, DOCBAR_ELLIPSE_ARC, 0); },
         DOCBAR_ELLIPSE_ARC,
         [](Bytes d) { EXPECT_EQ(d.at<LONG>(76), 0); }},
        {"swap angles",
         {Ellipse(0.0f, 1.5707964f, 1)},
         [](KmfItemUIManager*, int) {},
         DOCBAR_ELLIPSE_SWAP,
         [](Bytes d) {
             // Start and end have traded places: 0 and a quarter turn, about 1.5708, became 1.5708
             // and 0.
             EXPECT_EQ(d.at<float>(68), 1.5707964f);
             EXPECT_EQ(d.at<float>(72), 0.0f);
         }},
        {"reset angles",
         {Ellipse(0.5f, 2.0f, 0)},
         [](KmfItemUIManager*, int) {},
         DOCBAR_ELLIPSE_RESET,
         [](Bytes d) {
             EXPECT_EQ(d.at<float>(68), 0.0f);
             EXPECT_EQ(d.at<float>(72), 0.0f);
         }},
        {"blend steps", blend, [](KmfItemUIManager* b, int r) { b->Put(r, DOCBAR_BLEND_STEPS, 12); },
         DOCBAR_BLEND_STEPS, [](Bytes d) { EXPECT_EQ(d.at<INT>(28 + 16), 12); }},
        {"blend angle", blend, [](KmfItemUIManager* b, int r) { b->PutFloat(r, DOCBAR_BLEND_ANGLE, 0.75f); },
         DOCBAR_BLEND_ANGLE, [](Bytes d) { EXPECT_EQ(d.at<float>(28 + 20), 0.75f); }},
        {"blend colours", blend, [&](KmfItemUIManager* b, int r) { b->PutBlock(r, DOCBAR_BLEND_COLORS, colours, 4); },
         DOCBAR_BLEND_COLORS,
         [](Bytes d) {
             // Two inner stops, steps and angle kept.
             EXPECT_EQ(d.at<DWORD>(28), BLENDDATA_STOPS + 32);
             // Four colours less the two ends leave two stops, so the block grows by 32 bytes. The
             // stops start at 24 within the block and the second follows at 40, with the colour 4
             // and the position 12 bytes into each.
             EXPECT_EQ(d.at<INT>(28 + 8), 2);
             EXPECT_EQ(d.at<DWORD>(28 + 12), BLENDDATA_STOPS);
             EXPECT_EQ(d.at<INT>(28 + 16), 4);
             EXPECT_EQ(d.at<COLORREF>(28 + 24 + 4), RGB(1, 2, 3));
             EXPECT_EQ(d.at<float>(28 + 24 + 12), 0.3f);
             EXPECT_EQ(d.at<COLORREF>(28 + 40 + 4), RGB(4, 5, 6));
         }},
        {"blend colours without a list", blend,
         [](KmfItemUIManager* b, int r) {
             // The count is put last, so that it stands at 3 whatever the empty block did to it.
             b->PutBlock(r, DOCBAR_BLEND_COLORS, nullptr, 0);
             b->Put(r, DOCBAR_BLEND_COLOR_COUNT, 3);
         },
         DOCBAR_BLEND_COLORS,
         [](Bytes d) {
             // A count of 3 less the two ends gives one inner stop. The block has room for its 16
             // bytes, but the offset stays 0 because no list was given.
             EXPECT_EQ(d.at<DWORD>(28), BLENDDATA_STOPS + 16);
             EXPECT_EQ(d.at<INT>(28 + 8), 1);
             EXPECT_EQ(d.at<DWORD>(28 + 12), 0u);
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const std::vector<tagOBJECTDATA> made = Feed(c.records);
        ASSERT_FALSE(made.empty());
        const tagOBJECTDATA& o = made[0];
        Select(o);
        // The order matters here: the value goes on the bar after Select, and the dump is taken
        // before the command, so the difference between the dumps is the command's alone.
        c.put(bar, row);
        const std::string before = Dump();
        int changed = 0;
        // Starts empty, so a rectangle with width and height must have been filled in by the
        // command.
        RECT repaint{0, 0, 0, 0};
        EXPECT_EQ(Command(o, c.item, &changed, &repaint), S_OK);
        EXPECT_EQ(changed, 1);
        EXPECT_TRUE(repaint.right > repaint.left && repaint.bottom > repaint.top);
        // Checked before ExpectOneStep, which undoes and redoes the change.
        c.check(DataOf(o));
        ExpectOneStep(before);
        selection->ClearAll();
        // Drops the step of this row, so that the next one starts from an empty history.
        undo->Flush(FALSE);
    }
}

// Such a command is still taken, so it returns S_OK, but changed stays 0, the dump is the same and
// no step is recorded.
TEST_F(PropertyBarTest, TheValueAlreadyThereMakesNoStep)
{
    const std::vector<Bytes> blend = {BlendWithStops(4, 0.5f, {Stop(RGB(0, 255, 0), 0.5f)}),
                                      stream_test::RectRecord(0, 0, 100, 100, {{red, STYLEKIND_FILL}}),
                                      stream_test::CurveRecord({0, 0}, {1000, 0}),
                                      stream_test::RectRecord(900, 0, 1000, 100, {{blue, STYLEKIND_FILL}}),
                                      stream_test::GroupRecord(OBJREC_GROUP_END)};
    // Two rows put a value on the bar that differs from the object's and still has no effect: a
    // radius of 10 sent with an unchanged corner type, and a radius of 20 for a rectangle with
    // sharp corners.
    const Change unchanged[] = {
        {"same corner type",
         {RoundRect(RECTCORNER_ROUND, 0.5f)},
         [](KmfItemUIManager* b, int r) {
             b->Put(r, DOCBAR_RECT_CORNER, RECTCORNER_ROUND);
             b->Put(r, DOCBAR_RECT_RADIUS, 10);
         },
         DOCBAR_RECT_CORNER,
         nullptr},
        {"same radius",
         {RoundRect(RECTCORNER_ROUND, 0.5f)},
         [](KmfItemUIManager* b, int r) { b->Put(r, DOCBAR_RECT_RADIUS, 150); },
         DOCBAR_RECT_RADIUS,
         nullptr},
        {"radius of sharp corners",
         {RoundRect(RECTCORNER_SHARP, 0.5f)},
         [](KmfItemUIManager* b, int r) { b->Put(r, DOCBAR_RECT_RADIUS, 20); },
         DOCBAR_RECT_RADIUS,
         nullptr},
        {"same corner count",
         {Star(STARPROFILE_STAR, 5, 0.5f)},
         [](KmfItemUIManager* b, int r) { b->Put(r, DOCBAR_STAR_CORNERS, 5); },
         DOCBAR_STAR_CORNERS,
         nullptr},
        {"same sharpness",
         {Star(STARPROFILE_STAR, 5, 0.5f)},
         [](KmfItemUIManager* b, int r) { b->PutFloat(r, DOCBAR_STAR_SHARPNESS, 0.5f); },
         DOCBAR_STAR_SHARPNESS,
         nullptr},
        {"same start angle",
         {Ellipse(0.5f, 2.0f, 1)},
         [](KmfItemUIManager* b, int r) { b->PutFloat(r, DOCBAR_ELLIPSE_START, 0.5f); },
         DOCBAR_ELLIPSE_START,
         nullptr},
        {"swap of equal angles", {Ellipse(1.0f, 1.0f, 1)}, [](KmfItemUIManager*, int) {}, DOCBAR_ELLIPSE_SWAP, nullptr},
        {"reset of zero angles",
         {Ellipse(0.0f, 0.0f, 1)},
         [](KmfItemUIManager*, int) {},
         DOCBAR_ELLIPSE_RESET,
         nullptr},
        {"same steps", blend, [](KmfItemUIManager* b, int r) { b->Put(r, DOCBAR_BLEND_STEPS, 4); }, DOCBAR_BLEND_STEPS,
         nullptr},
        {"same blend angle", blend, [](KmfItemUIManager* b, int r) { b->PutFloat(r, DOCBAR_BLEND_ANGLE, 0.5f); },
         DOCBAR_BLEND_ANGLE, nullptr},
        {"same colours", blend,
         [](KmfItemUIManager* b, int r) {
             // The ends repeat the fills of the two shapes and the middle repeats the stored stop,
             // so the list equals what the blend already shows.
             const tagFILLSTOP three[3] = {Stop(RGB(255, 0, 0), 0.0f), Stop(RGB(0, 255, 0), 0.5f),
                                           Stop(RGB(0, 0, 255), 1.0f)};
             b->PutBlock(r, DOCBAR_BLEND_COLORS, three, 3);
         },
         DOCBAR_BLEND_COLORS, nullptr},
    };
    for (const Change& c : unchanged) {
        SCOPED_TRACE(c.what);
        const std::vector<tagOBJECTDATA> made = Feed(c.records);
        ASSERT_FALSE(made.empty());
        Select(made[0]);
        c.put(bar, row);
        const std::string before = Dump();
        int changed = 0;
        RECT repaint{0, 0, 0, 0};
        EXPECT_EQ(Command(made[0], c.item, &changed, &repaint), S_OK);
        EXPECT_EQ(changed, 0);
        EXPECT_TRUE(Dump() == before);
        // S_FALSE says that there is no step to undo. Feed emptied the history, so a step found
        // here could only come from this command.
        EXPECT_EQ(undo->GetUndoName(nullptr), S_FALSE);
        selection->ClearAll();
    }
}

// The sharpness of a polygon cannot change its equal radii, but the change
// from the bar is made as a step all the same.
TEST_F(PropertyBarTest, APolygonsSharpnessKeepsItsRadiiAndIsAStep)
{
    const tagOBJECTDATA polygon = One(Star(STARPROFILE_POLYGON, 6, 0.0f));
    Select(polygon);
    // Only the polygon's own data is compared, before and after. Unlike in the table of unchanged
    // values, equal data goes together with changed set to 1 and a step in the history.
    const Bytes before = DataOf(polygon);
    bar->PutFloat(row, DOCBAR_STAR_SHARPNESS, 0.3f);
    int changed = 0;
    EXPECT_EQ(Command(polygon, DOCBAR_STAR_SHARPNESS, &changed, nullptr), S_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(DataOf(polygon).str(), before.str());
    EXPECT_EQ(undo->GetUndoName(nullptr), S_OK);
}

// A sharpness whose radii would be no numbers gives a star that could not
// be written and read back: refused, nothing changed.
TEST_F(PropertyBarTest, ASharpnessThatIsNoNumberIsRefused)
{
    const tagOBJECTDATA star = One(Star(STARPROFILE_STAR, 5, 0.5f));
    Select(star);
    const std::string before = Dump();
    // One star serves all three values, since each refusal must leave the document equal to the
    // one dump taken before the loop.
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY}) {
        bar->PutFloat(row, DOCBAR_STAR_SHARPNESS, bad);
        int changed = 0;
        EXPECT_EQ(Command(star, DOCBAR_STAR_SHARPNESS, &changed, nullptr), E_INVALIDARG);
        EXPECT_EQ(changed, 0);
        EXPECT_TRUE(Dump() == before);
    }
}

// A radius typed for a rectangle without size: there is no ratio v / 0; a
// positive radius is the whole corner, anything else none (never NaN).
TEST_F(PropertyBarTest, ARadiusForARectangleWithoutSizeGivesAWholeOrNoCorner)
{
    struct Case {
        LONG radius;
        float ratio;
    };
    for (const Case c : {Case{50, 1.0f}, Case{0, 0.0f}, Case{-5, 0.0f}}) {
        SCOPED_TRACE(c.radius);
        // A height of 0 makes half the shortest side 0. The stored ratio starts at 0.5, which
        // differs from every expected result, so the command must have written the new one.
        const tagOBJECTDATA flat = One(RoundRect(RECTCORNER_ROUND, 0.5f, 1000, 0));
        Select(flat);
        bar->Put(row, DOCBAR_RECT_RADIUS, c.radius);
        int changed = 0;
        EXPECT_EQ(Command(flat, DOCBAR_RECT_RADIUS, &changed, nullptr), S_OK);
        // NaN compares unequal to everything, itself included, so this exact comparison would also
        // catch a ratio that is no number.
        EXPECT_EQ(DataOf(flat).at<float>(72), c.ratio);
        selection->ClearAll();
    }
}

// The object is not selected again between the commands, so the new angles can only have reached
// the bar from the commands themselves. The swap comes first, so that the reset finds a start
// angle other than 0.
TEST_F(PropertyBarTest, SwapAndResetShowTheNewAnglesOnTheBar)
{
    const tagOBJECTDATA arc = One(Ellipse(0.0f, 1.5707964f, 1));
    Select(arc);
    int changed = 0;
    ASSERT_EQ(Command(arc, DOCBAR_ELLIPSE_SWAP, &changed, nullptr), S_OK);
    EXPECT_EQ(bar->FloatValue(row, DOCBAR_ELLIPSE_START), 1.5707964f);
    EXPECT_EQ(bar->FloatValue(row, DOCBAR_ELLIPSE_END), 0.0f);
    ASSERT_EQ(Command(arc, DOCBAR_ELLIPSE_RESET, &changed, nullptr), S_OK);
    EXPECT_EQ(bar->FloatValue(row, DOCBAR_ELLIPSE_START), 0.0f);
    EXPECT_EQ(bar->FloatValue(row, DOCBAR_ELLIPSE_END), 0.0f);
}

TEST_F(PropertyBarTest, ABlendColourListNeedsAStartAndAnEndColour)
{
    const std::vector<tagOBJECTDATA> made =
        Feed({BlendWithStops(4, 0.0f, {}), stream_test::RectRecord(0, 0, 100, 100, {{red, STYLEKIND_FILL}}),
              stream_test::CurveRecord({0, 0}, {1000, 0}),
              stream_test::RectRecord(900, 0, 1000, 100, {{blue, STYLEKIND_FILL}}),
              stream_test::GroupRecord(OBJREC_GROUP_END)});
    ASSERT_EQ(made.size(), 1u);
    Select(made[0]);
    const std::string before = Dump();
    // The list put on the bar by Select stays as it is; only its count is changed. Anything below
    // 2 cannot hold both end colours and is refused with E_INVALIDARG before the document is
    // touched.
    for (const LONG count : {1, 0, -3}) {
        bar->Put(row, DOCBAR_BLEND_COLOR_COUNT, count);
        int changed = 0;
        EXPECT_EQ(Command(made[0], DOCBAR_BLEND_COLORS, &changed, nullptr), E_INVALIDARG);
        EXPECT_EQ(changed, 0);
        EXPECT_TRUE(Dump() == before);
    }
}

TEST_F(PropertyBarTest, OtherGroupsEventsAndItemsAreNotTaken)
{
    const tagOBJECTDATA rect = One(RoundRect(RECTCORNER_ROUND, 0.5f));
    const tagOBJECTDATA star = One(Star(STARPROFILE_STAR, 5, 0.5f));
    const tagOBJECTDATA ellipse = One(Ellipse(0.5f, 2.0f, 1));
    int other = -1;
    // A second group with the same number of items, so the same item id exists in both and only
    // the group handle tells them apart.
    ASSERT_EQ(bar->AddGroup(GUID_ViewCommandGroup, DOCBAR_ITEM_COUNT, nullptr, 1, &other), S_OK);
    // Both groups hold a corner type that differs from the rectangle's, so a command taken by
    // mistake would show up in the final dump.
    bar->Put(other, DOCBAR_RECT_CORNER, RECTCORNER_CHAMFER);
    bar->Put(row, DOCBAR_RECT_CORNER, RECTCORNER_CHAMFER);
    const std::string before = Dump();
    // The objects are not selected here; the commands go to them directly. Three calls fail on one
    // condition each: a foreign group, an event other than OBJUI_EVENT_COMMAND, and no bar to read
    // from.
    for (const tagOBJECTDATA& o : {rect, star, ellipse}) {
        int changed = 0;
        EXPECT_EQ(o.pObject->OnUICommand(OBJUI_EVENT_COMMAND, 0, bar, other, DOCBAR_RECT_CORNER, &changed, nullptr),
                  S_FALSE);
        EXPECT_EQ(o.pObject->OnUICommand(1, 0, bar, row, DOCBAR_RECT_CORNER, &changed, nullptr), S_FALSE);
        EXPECT_EQ(o.pObject->OnUICommand(OBJUI_EVENT_COMMAND, 0, nullptr, row, DOCBAR_RECT_CORNER, &changed, nullptr),
                  S_FALSE);
        // Item numbers that none of the three kinds takes, sent with the right event, bar and
        // group, so only the number can be the reason for S_FALSE.
        for (const int item : {0, 17, 23, 29, 91, 94, 119, 124})
            EXPECT_EQ(Command(o, item, &changed, nullptr), S_FALSE) << item;
        EXPECT_EQ(changed, 0);
    }
    EXPECT_TRUE(Dump() == before);
}

} // namespace
