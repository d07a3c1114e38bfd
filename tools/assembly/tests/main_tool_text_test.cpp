// The main tool's text items of the view command bar on a real document: a
// text put on the curve selected with it, and a text's transformations
// cleared, each one named undo step.
#include "document_view_fixture.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/records/objects.h"
#include "test_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kttest;
using test_docs::Record;

// Defined ahead of the environment below, which takes its address during static initialization;
// within one source file, objects are built in the order they are defined.
kmftest::SettingsValues g_settings;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_settings));

// The bit of the flags word at offset 68 that placing a text on a curve has to clear while the
// word's other bits stay.
constexpr DWORD kOnPath = 0x80000000u;

// A text without characters on a straight baseline across its frame.
Record TextOnBaseline(LONG left, LONG top, LONG width, LONG height, DWORD flags)
{
    // LinePack allocates the pack and it has to be freed here. The record carries its own copy
    // behind 72 fixed bytes, so the copy must come before the free.
    tagMEGAPACK* pack = test_docs::LinePack({{0, 0}, {width, 0}}, false);
    Record r = test_docs::ObjectRecord(OBJREC_TEXT, 72, pack->cbSize);
    test_docs::PutFrame(r, left, top, left + width, top + height);
    r.at<DWORD>(68) = flags;
    std::memcpy(r.data() + 72, pack, pack->cbSize);
    mpplMegaPackFree(pack);
    return r;
}

// The points of the first line of a record's mega pack at an offset.
std::vector<POINT> LineOf(const std::vector<BYTE>& record, size_t at)
{
    // Both offsets count from the start of the pack, not from the structure that holds them. The
    // points are returned as a copy, so the record may be a temporary.
    const auto* pack = reinterpret_cast<const tagMEGAPACK*>(record.data() + at);
    const auto* line = reinterpret_cast<const tagMEGAPACKLINE*>(record.data() + at + pack->dwLines);
    const auto* points = reinterpret_cast<const POINT*>(record.data() + at + line->dwPoints);
    return std::vector<POINT>(points, points + line->nPoints);
}

bool Same(const std::vector<POINT>& a, const std::vector<POINT>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

class MainToolText : public DocumentViewTest {
protected:
    // The base goes first because the view, window and document come from it. A fatal failure here
    // skips the test body, but TearDown still runs and therefore checks its pointers.
    void SetUp() override
    {
        DocumentViewTest::SetUp();
        ASSERT_EQ(view->GetViewUIManager(&viewUI, TRUE), S_OK);
        // The group is given this vector's storage, and the tests read item states straight from
        // it after pumping messages. The vector must not be resized while the group is in use, or
        // that pointer goes stale.
        viewStates.assign(42, 0);
        ASSERT_EQ(viewUI->AddGroup(GUID_ViewCommandGroup, 42, viewStates.data(), 0, &viewBar), S_OK);
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        Pump();
        ASSERT_EQ(document->GetSelection(&selection), S_OK);
    }
    void TearDown() override
    {
        if (selection) selection->Release();
        if (window) SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
        if (viewUI) viewUI->Release();
        DocumentViewTest::TearDown();
    }
    // One context takes two records, first a position and then the object. The position's first
    // value equals its size in bytes, nine LONGs of four bytes, 36. A failed assertion leaves only
    // this helper; the test goes on to its own count of the objects.
    void Insert(const Record& record)
    {
        IMorDataTransfer* transfer = nullptr;
        ASSERT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
        void* context = nullptr;
        ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
        LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
        transfer->TransferRecord(position, 0, context);
        EXPECT_EQ(transfer->TransferRecord(const_cast<BYTE*>(record.data()), 6, context), S_OK);
        transfer->FreeTransferContext(context);
        transfer->Release();
    }
    // The selected objects' records of a kind, in selection order.
    std::vector<std::vector<BYTE>> Records(DWORD kind)
    {
        std::vector<std::vector<BYTE>> out;
        for (void* at = selection->GetFirst(); at; at = selection->GetNext(at, TRUE)) {
            IUnknown* item = nullptr;
            IMorObject* object = nullptr;
            if (FAILED(selection->GetItemObject(at, &item)) || !item) continue;
            item->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object));
            item->Release();
            if (!object) continue;
            DWORD size = 0;
            // An object that cannot answer in the asked kind is passed over and adds no empty
            // entry. The kind need not be the object's own: the curve test asks a text for
            // OBJREC_OUTLINE to get its baseline as a curve.
            if (object->GetDataSize(kind, &size, FALSE) == S_OK) {
                std::vector<BYTE> bytes(size);
                object->GetData(kind, size, reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes.data()), FALSE);
                out.push_back(std::move(bytes));
            }
            object->Release();
        }
        return out;
    }
    LONG SelectedCount()
    {
        tagMORSELECTIONINFO* info = nullptr;
        // -1 marks a failed query, which 0 would pass off as an empty selection.
        return SUCCEEDED(selection->GetInfo(&info)) && info ? info->nCount : -1;
    }
    // The page's objects, all selected.
    LONG SelectPage()
    {
        selection->SelectAll(1);
        return SelectedCount();
    }

    IMorUIManager* viewUI = nullptr;
    std::vector<DWORD> viewStates;
    int viewBar = -1;
    IMorSelection* selection = nullptr;
};

TEST_F(MainToolText, PlaceOnCurvePutsTheTextOnTheCurveWhichGoesInOneStep)
{
    const std::vector<POINT> curve{{10000, 30000}, {40000, 10000}, {70000, 30000}};
    // Either order of the two in the selection.
    for (bool textFirst : {true, false}) {
        SCOPED_TRACE(textFirst);
        // Empties the page left by the round before, whose undo brought both objects back;
        // otherwise the second round would find 4 objects instead of 2.
        selection->SelectAll(1);
        selection->DeleteObjects();
        if (textFirst) Insert(TextOnBaseline(5000, 5000, 20000, 4000, kOnPath | 0x20000000u));
        Insert(test_docs::OutlineRecord(curve));
        if (!textFirst) Insert(TextOnBaseline(5000, 5000, 20000, 4000, kOnPath | 0x20000000u));
        ASSERT_EQ(SelectPage(), 2);
        Pump();
        EXPECT_EQ(viewStates[36] & 4u, 4u) << "enabled for a text and a curve";
        EXPECT_EQ(viewUI->InvokeItem(viewBar, 36), S_OK);
        EXPECT_EQ(UndoName(), "Place Text on Curve");
        ASSERT_EQ(SelectPage(), 1) << "the curve is gone";
        const auto texts = Records(OBJREC_TEXT);
        ASSERT_EQ(texts.size(), 1u);
        DWORD flags = 0;
        std::memcpy(&flags, texts[0].data() + 68, 4);
        // The text went in with both bits, 0xA0000000. Without the top one 0x20000000 is left, so
        // a command that zeroed the whole word would fail here.
        EXPECT_EQ(flags, 0x20000000u) << "only the on-path bit cleared";
        // The text's baseline, read back as a curve, is the curve's line.
        const auto asCurve = Records(OBJREC_OUTLINE);
        ASSERT_EQ(asCurve.size(), 1u);
        // In an outline record the pack follows 68 fixed bytes, in a text record 72.
        EXPECT_TRUE(Same(LineOf(asCurve[0], 68), curve)) << "the text follows the curve";
        EXPECT_EQ(undo->Undo(), S_OK);
        EXPECT_EQ(SelectPage(), 2) << "one undo gives the curve back";
    }
}

TEST_F(MainToolText, PlaceOnCurveWithoutATextChangesNothing)
{
    Insert(test_docs::OutlineRecord({{0, 0}, {10000, 10000}}));
    Insert(test_docs::OutlineRecord({{0, 10000}, {10000, 0}}));
    ASSERT_EQ(SelectPage(), 2);
    Pump();
    EXPECT_EQ(viewStates[36] & 4u, 0u) << "disabled for two curves";
    // The state bit just found clear is changed by hand before the call, so that the command
    // itself, and not only its disabled state, is shown to leave two curves alone.
    viewUI->SetItemStateBits(viewBar, 36, 4, 0);
    EXPECT_EQ(viewUI->InvokeItem(viewBar, 36), S_OK);
    EXPECT_EQ(SelectPage(), 2);
    EXPECT_EQ(Records(OBJREC_OUTLINE).size(), 2u);
}

TEST_F(MainToolText, ClearTransformationsGivesAStraightBaselineAsWideAsTheText)
{
    tagMEGAPACK* bent = test_docs::LinePack({{0, 0}, {9000, 7000}, {20000, -3000}}, false);
    Record text = test_docs::ObjectRecord(OBJREC_TEXT, 72, bent->cbSize);
    // A turned frame: the new one is upright from the old first corner.
    const POINT corners[4] = {{6000, 4000}, {26000, 6000}, {25000, 10000}, {5000, 8000}};
    // The stated size and the corners differ on purpose: the first side runs 20000 across and 2000
    // down, about 20100 long, yet the width is 20000. The expected frame uses the stated size from
    // corner (6000, 4000), which gives 26000 on the right and 8000 at the bottom.
    test_docs::PutFrame(text, 20000, 4000, corners);
    text.at<DWORD>(68) = 0x20000000u;
    std::memcpy(text.data() + 72, bent, bent->cbSize);
    mpplMegaPackFree(bent);
    Insert(text);
    ASSERT_EQ(SelectPage(), 1);
    Pump();
    EXPECT_EQ(viewStates[37] & 4u, 4u);
    EXPECT_EQ(viewUI->InvokeItem(viewBar, 37), S_OK);
    EXPECT_EQ(UndoName(), "Clear Text Transformations");
    const auto texts = Records(OBJREC_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    // Width and height fill bytes 28 to 35, the four corners 36 to 67, the flags 68 to 71, and the
    // pack starts at 72.
    const auto* frame = reinterpret_cast<const LONG*>(texts[0].data() + 28);
    const LONG width = frame[0], height = frame[1];
    EXPECT_EQ(width, 20000);
    EXPECT_EQ(height, 4000);
    const auto* p = reinterpret_cast<const POINT*>(texts[0].data() + 36);
    const POINT upright[4] = {{6000, 4000}, {26000, 4000}, {26000, 8000}, {6000, 8000}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].x, upright[i].x) << i;
        EXPECT_EQ(p[i].y, upright[i].y) << i;
    }
    EXPECT_TRUE(Same(LineOf(texts[0], 72), {{0, 0}, {20000, 0}}));
    EXPECT_EQ(undo->Undo(), S_OK);
    EXPECT_TRUE(Same(LineOf(Records(OBJREC_TEXT)[0], 72), {{0, 0}, {9000, 7000}, {20000, -3000}}));
}

} // namespace
