// The context property bar: the Alternate toolbar's places and controls for
// each tool and mode, the controls showing the drawing's values, and the
// edits sending theirs back only when an entry ends.
#include "drawing_env.h"

#include "frame_ids.h"
#include "property_bar.h"

#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <set>

using namespace kdrawtest;

namespace {

// Finds the row of the document's settings group, which the item calls below take as their first
// argument. FindGroup's result is not looked at: row starts at -1, so a group that is not found
// should show as a negative row.
int barDocRow(CExeDoc* doc)
{
    int row = -1;
    doc->m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row);
    return row;
}

// Items carry one LONG_PTR, so a float travels as its bit pattern: 1.5f goes out as 0x3FC00000. A
// plain cast would convert the value instead and turn 0.3f into 0. The copy takes the size of a
// LONG, so it relies on LONG and float both being four bytes.
LONG_PTR barBits(float f)
{
    LONG bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The way back from barBits: it takes the bits QueryItem delivered and reads them as a float,
// again without converting the number.
float barFloat(LONG bits)
{
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Dereferences the frame's pointer unchecked, so the frame must have created the Alternate toolbar
// before a test calls this.
CToolBar& barAlternate()
{
    return *frame().Toolbar(kdraw::kBarAlternate);
}

// What a toolbar tells of one place. The meaning of image depends on style: for a button it is the
// image index, for a separator the width in pixels, which is how a control's place gets its room.
struct Place {
    UINT id, style;
    int image;
};

Place barPlace(int index)
{
    // Starts as zeros, so a field that GetButtonInfo leaves alone reads as 0 and not as garbage.
    Place p{};
    barAlternate().GetButtonInfo(index, p.id, p.style, p.image);
    return p;
}

// Looks at the window's own WS_VISIBLE bit and not at its parents, so a control counts as shown
// even while its bar is hidden. A null pointer or a window not yet created counts as not shown.
bool barShown(CWnd* w)
{
    return w && w->m_hWnd && (w->GetStyle() & WS_VISIBLE);
}

// The property controls and labels that are shown.
std::set<std::string> barShownControls()
{
    // The names are indexed by the kPc constants, so their order must follow those. The array has
    // kPcCount places: a new constant without a name here would leave a null pointer at the end,
    // which must not reach the insert below.
    static const char* kNames[CMainFrame::kPcCount] = {"rounding",
                                                       "points",
                                                       "sharpness",
                                                       "arc begin",
                                                       "arc end",
                                                       "arc/pie",
                                                       "blend angle",
                                                       "blend steps",
                                                       "blend colours",
                                                       "precision",
                                                       "redraw",
                                                       "character placement",
                                                       "baseline placement",
                                                       "vertical alignment"};
    std::set<std::string> names;
    for (int c = 0; c < CMainFrame::kPcCount; ++c)
        if (barShown(frame().PropertyControl(c))) names.insert(kNames[c]);
    // Labels have no names of their own and are reported by number, such as "label 4" for the one
    // that stands with the rounding edit.
    for (int n = 2; n <= 9; ++n)
        if (barShown(frame().PropertyLabel(n))) names.insert("label " + std::to_string(n));
    return names;
}

int barWidthOf(CWnd* w)
{
    CRect r;
    w->GetWindowRect(&r);
    return r.Width();
}

} // namespace

// Runs the bar's layout from a table, handing the values straight to SetupPropertyBar without a
// document. Each case checks the number of places, the exact set of shown controls and a few
// chosen places.
TEST(PropertyBar, EachToolAndModeGetsItsPlacesAndControls)
{
    frame();
    using V = kdraw::PropertyBarValues;
    // Starts from the default values, sets the tool and lets the case change the rest. What a case
    // does not set keeps its default, which is why "objects, rectangle" passes an empty function:
    // the default shape is the rectangle.
    auto values = [](int tool, auto set) {
        V v;
        v.tool = tool;
        set(v);
        return v;
    };
    const struct {
        const char* name;
        V v;
        int places;
        std::set<std::string> controls;
        // Only the listed places are compared. The last number is a width for a separator and an
        // image for a button: place 25 of "edit, rectangle" is 75 wide for the rounding edit,
        // while its place 0 is a button with image 18.
        std::vector<std::pair<int, Place>> at; // place index, id, style (separator?) and image or width
    } cases[] = {
        {"edit, redraw quality",
         values(2, [](V& v) { v.editMode = 12; }),
         32,
         {"redraw"},
         {{19, {kdraw::kIdRedrawQuality, TBBS_SEPARATOR, 100}},
          {21, {20228, TBBS_BUTTON, 26}},
          {28, {0, TBBS_SEPARATOR, 9}}}},
        {"edit, rectangle",
         values(2, [](V& v) { v.editMode = 0; }),
         32,
         {"rounding", "label 4"},
         {{0, {20206, TBBS_BUTTON, 18}},
          {19, {20204, TBBS_BUTTON, 12}},
          {25, {kdraw::kIdRounding, TBBS_SEPARATOR, 75}}}},
        {"objects, rectangle",
         values(5, [](V&) {}),
         16,
         {"rounding", "label 4"},
         {{0, {20032, TBBS_BUTTON, 24}}, {3, {20204, TBBS_BUTTON, 12}}, {9, {kdraw::kIdRounding, TBBS_SEPARATOR, 75}}}},
        {"objects, ellipse",
         values(5, [](V& v) { v.stdShape = 2; }),
         16,
         {"arc begin", "arc end", "arc/pie", "label 2", "label 3"},
         {{4, {kdraw::kIdArcBegin, TBBS_SEPARATOR, 45}},
          {6, {20025, TBBS_BUTTON, 55}},
          {11, {kdraw::kIdArcPie, TBBS_SEPARATOR, frame().LabelWidth(1)}},
          {13, {20024, TBBS_BUTTON, 98}}}},
        {"objects, star",
         values(5, [](V& v) { v.stdShape = 5; }),
         16,
         {"points", "sharpness", "label 5", "label 6"},
         {{7, {kdraw::kIdStarPoints, TBBS_SEPARATOR, 40}}, {10, {kdraw::kIdStarSharpness, TBBS_SEPARATOR, 50}}}},
        {"import",
         values(7, [](V& v) { v.stdShape = 5; }),
         12,
         {},
         {{0, {0, TBBS_SEPARATOR, 9}}, {11, {0, TBBS_SEPARATOR, 9}}}},
        {"curves, freehand",
         values(4, [](V& v) { v.curveTool = 4; }),
         13,
         {"precision", "label 7"},
         {{0, {0, TBBS_SEPARATOR, frame().LabelWidth(7)}}, {1, {kdraw::kIdPrecision, TBBS_SEPARATOR, 60}}}},
        {"shape, text frame",
         values(3,
                [](V& v) {
                    v.shapeMode = 3;
                    v.item64 = 1;
                }),
         28,
         {"character placement", "baseline placement", "vertical alignment"},
         {{7, {kdraw::kIdCharacterPlacement, TBBS_SEPARATOR, 65}},
          {8, {0, TBBS_SEPARATOR, 6}},
          {9, {kdraw::kIdBaselinePlacement, TBBS_SEPARATOR, 65}},
          {10, {0, TBBS_SEPARATOR, 6}},
          {11, {kdraw::kIdVerticalAlignment, TBBS_SEPARATOR, 65}},
          {19, {20022, TBBS_BUTTON, 16}}}},
        {"no such tool", values(11, [](V&) {}), 1, {}, {{0, {0, TBBS_SEPARATOR, 9}}}},
    };
    // The cases share one bar, so their order matters: each rebuild must also hide what the case
    // before it showed. The star shows four controls and labels, and the import case right after
    // it expects an empty set.
    for (const auto& c : cases) {
        kdraw::SetupPropertyBar(&frame(), c.v, nullptr, false);
        drain();
        EXPECT_EQ(barAlternate().GetCount(), c.places) << c.name;
        EXPECT_EQ(barShownControls(), c.controls) << c.name;
        std::string shot = std::string("property-bar-") + c.name;
        // The case name becomes part of a file name. Comma and space each turn into a dash, so
        // "edit, rectangle" gives "property-bar-edit--rectangle".
        for (char& ch : shot)
            if (ch == ' ' || ch == ',') ch = '-';
        screenshot(barAlternate().m_hWnd, shot.c_str());
        for (const auto& [index, want] : c.at) {
            const Place got = barPlace(index);
            EXPECT_EQ(got.id, want.id) << c.name << " place " << index;
            // Only the low byte, the kind of the place, is compared. The TBBS state bits such as
            // TBBS_DISABLED lie above it and would otherwise make the comparison depend on whether
            // a button is enabled.
            EXPECT_EQ(got.style & 0xFF, want.style) << c.name << " place " << index;
            EXPECT_EQ(got.image, want.image) << c.name << " place " << index;
        }
    }
    // Controls take their place's rectangle and width.
    kdraw::SetupPropertyBar(&frame(),
                            values(3,
                                   [](V& v) {
                                       v.shapeMode = 3;
                                       v.item64 = 1;
                                   }),
                            nullptr, false);
    // The three image combos must take the width of places 7, 9 and 11 of the text frame case,
    // which is 65 each.
    for (int i : {0, 1, 2}) EXPECT_EQ(barWidthOf(frame().ImageCombo(i)), 65);
    CRect place, control;
    // Place 9 belongs to the baseline placement, whose combo is number 1. GetItemRect answers in
    // the bar's client coordinates and GetWindowRect in screen coordinates, so the control's
    // rectangle is mapped, as two points, before the corners are compared.
    barAlternate().GetItemRect(9, &place);
    frame().ImageCombo(1)->GetWindowRect(&control);
    ::MapWindowPoints(nullptr, barAlternate().m_hWnd, reinterpret_cast<POINT*>(&control), 2);
    EXPECT_EQ(control.left, place.left);
    EXPECT_EQ(control.top, place.top);
}

TEST(PropertyBar, ButtonStatesComeFromTheViewGroup)
{
    frame();
    // The last number of an entry ties it to an item of the view's group: group has 12, the item
    // whose state the loop below changes. plain has -1 there and gets state 0 even without a view.
    const kdraw::PropertyBarEntry plain{2, 16, 20055, false, 11, -1}, group{2, 13, 20136, false, 9, 12};
    EXPECT_EQ(kdraw::GetPropertyBarItemState(plain, nullptr), 0u);
    // Without a view the button is disabled and shown.
    EXPECT_EQ(kdraw::GetPropertyBarItemState(group, nullptr), UINT(TBBS_DISABLED));
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    int row = -1;
    ASSERT_EQ(view->ViewUIManager()->FindGroup(GUID_ViewCommandGroup, &row), S_OK);
    // The state word is a set of bits: 4 enables the button, 8 shows it, 1 presses it and 2 makes
    // it indeterminate. So 13 is 8+4+1, a pressed button; 8 alone lacks the 4 and is disabled; 4
    // alone lacks the 8 and is hidden; 0 is both.
    const struct {
        DWORD word;
        UINT state;
    } cases[] = {{12, 0},
                 {13, TBBS_PRESSED},
                 {14, TBBS_INDETERMINATE},
                 {8, TBBS_DISABLED},
                 {4, TBBS_HIDDEN},
                 {0, TBBS_DISABLED | TBBS_HIDDEN}};
    for (const auto& c : cases) {
        // The 12 here is the item's number, the same as in group above, and has nothing to do with
        // the state word 12 in the table.
        view->ViewUIManager()->SetItemState(row, 12, c.word, 0);
        EXPECT_EQ(kdraw::GetPropertyBarItemState(group, view), c.state) << c.word;
    }
    closeDocument(doc);
}

// Goes through the document's items instead of calling SetupPropertyBar, so it covers the whole
// path from ExecuteItem to the rebuilt bar and from an item's value to its control.
TEST(PropertyBar, TheToolItemsRebuildTheBarAndTheControlsShowTheValues)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const int row = barDocRow(doc);
    ASSERT_GE(row, 0);
    IMorUIManager* ui = doc->m_pUIManager;
    // The shape goes in through item 5 before item 0 switches to the objects tool. The number 4
    // must bring up the star's points here, while the table above gets them with stdShape 5, so a
    // number from one place must not be copied to the other.
    ui->ExecuteItem(row, 5, 4, 1);
    ui->ExecuteItem(row, 0, 5, 1);
    drain();
    EXPECT_EQ(barAlternate().GetCount(), 16);
    EXPECT_TRUE(barShown(frame().PropertySpin(CMainFrame::kPcStarPoints)));
    // No drain() comes before the checks: changing the tool has to rebuild the bar before
    // ExecuteItem returns.
    ui->ExecuteItem(row, 0, 7, 1);
    EXPECT_FALSE(barShown(frame().PropertySpin(CMainFrame::kPcStarPoints)));
    EXPECT_EQ(barAlternate().GetCount(), 12);

    // The bound values appear in their controls, shown as the user reads them.
    ui->ExecuteItem(row, 24, 7, 1);
    // The import tool is still active and the star's points are hidden, so the values must reach
    // controls that are not shown too. Otherwise a control would come up with an old value when
    // its tool is chosen. The sharpness is kept as a fraction and shown in percent: 0.3 reads 30.
    ui->ExecuteItem(row, 25, barBits(0.3f), 1);
    // The document keeps angles in radians and the spin edit shows degrees: 90 times pi/180 goes
    // in as about 1.5708 and must read 90 again.
    ui->ExecuteItem(row, 26, barBits(float(90 * 0.017453292519943295)), 1);
    ui->ExecuteItem(row, 120, 40, 1);
    ui->ExecuteItem(row, 136, barBits(1.5f), 1);
    ui->ExecuteItem(row, 28, 1, 1);
    ui->ExecuteItem(row, 77, 768, 1);
    EXPECT_FLOAT_EQ(frame().PropertySpin(CMainFrame::kPcStarPoints)->GetPos(), 7);
    EXPECT_NEAR(frame().PropertySpin(CMainFrame::kPcStarSharpness)->GetPos(), 30, 0.01);
    EXPECT_NEAR(frame().PropertySpin(CMainFrame::kPcArcBegin)->GetPos(), 90, 0.01);
    EXPECT_FLOAT_EQ(frame().PropertySpin(CMainFrame::kPcBlendSteps)->GetPos(), 40);
    // Line spacing is a factor in the document and a percentage in its edit, so 1.5 shows as 150.
    EXPECT_NEAR(frame().LineSpacingEdit()->GetPos(), 150, 0.01);
    EXPECT_EQ(frame().ArcPieBox()->SendMessage(BM_GETCHECK), BST_CHECKED);
    // The combo shows the entry that stands for the value, not the value itself: 768 is the third
    // entry, index 2.
    EXPECT_EQ(frame().ImageCombo(0)->SendMessage(CB_GETCURSEL), 2);
    ui->ExecuteItem(row, 22, 5000, 1);
    EXPECT_EQ(frame().RoundingEdit()->GetValue(), 5000);
    closeDocument(doc);
}

TEST(PropertyBar, AnEditAppliesItsValueOnlyWhenTheEntryEnds)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const int row = barDocRow(doc);
    IMorUIManager* ui = doc->m_pUIManager;
    ui->ExecuteItem(row, 5, 4, 1);
    ui->ExecuteItem(row, 0, 5, 1);
    drain();
    // QueryItem writes through the address passed as a LONG_PTR. v starts at 0, so an item that
    // writes nothing reads as 0.
    auto value = [&](int item) {
        LONG v = 0;
        ui->QueryItem(row, item, reinterpret_cast<LONG_PTR>(&v));
        return v;
    };
    CSpinEdit* points = frame().PropertySpin(CMainFrame::kPcStarPoints);
    ASSERT_TRUE(barShown(points));
    // A new drawing's star has five points. The check also makes sure that the 12 set below is a
    // change.
    EXPECT_EQ(value(24), 5);
    points->SetFocus();
    // Setting the text stands for typing: it fills the edit without ending the entry, so the item
    // must still hold 5 afterwards. Only the Return key sent below applies the 12.
    points->SetWindowText("12");
    drain();
    EXPECT_EQ(value(24), 5) << "typing alone applies nothing";
    points->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    drain();
    EXPECT_EQ(value(24), 12);

    CSpinEdit* sharpness = frame().PropertySpin(CMainFrame::kPcStarSharpness);
    sharpness->SetWindowText("40");
    // Escape ends the entry just as Return does and does not take it back: the 40 typed here is
    // applied and arrives in item 25 as 0.4.
    sharpness->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    drain();
    EXPECT_NEAR(barFloat(value(25)), 0.4f, 1e-5);
    closeDocument(doc);
}

// The rounding is a unit edit: it finishes an entry when it loses the
// focus, evaluating what was typed (unit words, arithmetic) into
// micrometres, which the document takes and the edit shows again.
TEST(PropertyBar, TheRoundingEditReadsWhatWasTypedWithItsUnit)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const int row = barDocRow(doc);
    IMorUIManager* ui = doc->m_pUIManager;
    // Choice 0 of the objects tool is the rectangle, whose bar has the rounding edit; without it
    // the edit would not be shown.
    ui->ExecuteItem(row, 5, 0, 1);
    ui->ExecuteItem(row, 0, 5, 1);
    drain();
    CUnitEdit* rounding = frame().RoundingEdit();
    ASSERT_TRUE(barShown(rounding));
    auto value = [&] {
        LONG v = 0;
        ui->QueryItem(row, 22, reinterpret_cast<LONG_PTR>(&v));
        return v;
    };
    const struct {
        const char* typed;
        // A number without a unit counts as millimetres, so "2.3" is 2300 and "2*3" is 6 mm or
        // 6000. A unit word overrides that: half an inch is 12.7 mm, which gives 12700.
        LONG micrometres;
    } cases[] = {{"2.3", 2300}, {"1 cm", 10000}, {"2*3", 6000}, {"0.5 in", 12700}};
    for (const auto& k : cases) {
        rounding->SetFocus();
        rounding->SetWindowText(k.typed);
        drain();
        // The document still holds the value of the row before, so this check only works while
        // neighbouring rows differ. Two rows in succession with the same micrometres would fail
        // here although nothing was applied.
        EXPECT_NE(value(), k.micrometres) << k.typed << ": typing alone applies nothing";
        ::SetFocus(frame().m_hWnd);
        drain();
        EXPECT_EQ(value(), k.micrometres) << k.typed;
        EXPECT_EQ(rounding->GetValue(), k.micrometres) << k.typed;
    }
    CString shown;
    rounding->GetWindowText(shown);
    // After the last row the edit no longer shows the typed "0.5 in" but the same length in
    // millimetres with two decimals, 12.70.
    EXPECT_NE(std::string(static_cast<LPCSTR>(shown)).find("12.70"), std::string::npos) << static_cast<LPCSTR>(shown);
    closeDocument(doc);
}

// A sub-tool chosen through the document's items shows on its flyout button.
TEST(PropertyBar, TheChosenSubToolsShowOnTheToolboxFlyouts)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const int row = barDocRow(doc);
    IMorUIManager* ui = doc->m_pUIManager;
    CMainToolBar* toolbox = frame().Toolbox();
    ASSERT_TRUE(toolbox && toolbox->m_hWnd);
    // The item that picks the sub-tool has the same number as its tool, while the slots count the
    // flyout buttons. Slot 0 comes up twice, with 2 and then 4, so a later choice must replace an
    // earlier one.
    const struct {
        int tool, item, choice, slot;
    } cases[] = {{5, 5, 2, 0}, {4, 4, 3, 1}, {6, 6, 1, 2}, {5, 5, 4, 0}};
    for (const auto& k : cases) {
        ui->ExecuteItem(row, 0, k.tool, 1);
        ui->ExecuteItem(row, k.item, k.choice, 1);
        drain();
        const FlyoutSlot& slot = toolbox->Slot(k.slot);
        EXPECT_EQ(slot.nChoice, k.choice) << "tool " << k.tool;
        UINT id = 0, style = 0;
        int image = -1;
        toolbox->GetButtonInfo(slot.nButton, id, style, image);
        // A slot's images follow each other from nFirst, so the button's image is nFirst plus the
        // choice. image starts at -1, which no correct sum can match.
        EXPECT_EQ(image, slot.nFirst + k.choice) << "tool " << k.tool;
    }
    closeDocument(doc);
}

// The Layers bar's combo lists the active drawing's layers and hands the
// focus back to its view.
TEST(PropertyBar, TheLayerComboFollowsTheActiveDrawing)
{
    frame();
    CLayerCombo* layers = frame().LayerCombo();
    ASSERT_TRUE(layers && layers->m_hWnd);
    EXPECT_EQ(::GetParent(layers->m_hWnd), frame().Toolbar(kdraw::kBarLayers)->m_hWnd);
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    drain();
    EXPECT_GE(layers->GetCount(), 1);
    ASSERT_TRUE(frame().TrackedView());
    // The combo must hand the focus to the window of the view the frame tracks, so the check above
    // stops the test before a null view is dereferenced.
    EXPECT_EQ(layers->FocusTarget(), frame().TrackedView()->m_hWnd);
    closeDocument(doc);
}

// A closed drawing's document leaves the library's list even while another
// drawing stays open, so the layer combo empties when the last one closes.
TEST(PropertyBar, ClosedDrawingsLeaveTheDocumentListAndTheLastOneEmptiesTheLayerCombo)
{
    frame();
    CLayerCombo* layers = frame().LayerCombo();
    ASSERT_TRUE(layers && layers->m_hWnd);
    // Tests share one running program and earlier ones may have left drawings open, so the counts
    // are compared with this start value and not with fixed numbers.
    const int before = KmfOpenDocumentCount();
    CExeDoc* first = newDrawing();
    CExeDoc* second = newDrawing();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(KmfOpenDocumentCount(), before + 2);
    // The active one goes first, then the one that took its place.
    closeDocument(second);
    EXPECT_EQ(KmfOpenDocumentCount(), before + 1);
    closeDocument(first);
    EXPECT_EQ(KmfOpenDocumentCount(), before);
    // Also closes the drawings that were open before this test, since only then can the list be
    // expected to reach 0 and the combo to be empty.
    app().CloseAllDocuments(FALSE);
    drain();
    EXPECT_EQ(KmfOpenDocumentCount(), 0);
    EXPECT_EQ(layers->GetCount(), 0);
    // The drawing the program starts with, for the tests after this one.
    ASSERT_NE(newDrawing(), nullptr);
    EXPECT_GE(layers->GetCount(), 1);
}

// The blend's colour list (items 123 and 122) reaches the gradient preview
// in the blend colours' place.
TEST(PropertyBar, TheBlendColoursShowInTheGradientPreview)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const int row = barDocRow(doc);
    IMorUIManager* ui = doc->m_pUIManager;
    CGradientPreviewButton* preview = frame().BlendColoursButton();
    ASSERT_TRUE(preview && preview->m_hWnd);
    EXPECT_EQ(frame().PropertyControl(CMainFrame::kPcBlendColours), preview);
    // Each stop is a colour and its position from 0 to 1. The array goes to the document by
    // address, so it has to stay alive until the messages below have been handled.
    const tagCOLORSTOP stops[3] = {{{COLORTYPE_RGB, RGB(255, 0, 0), 0}, 0.0f},
                                   {{COLORTYPE_RGB, RGB(0, 255, 0), 0}, 0.5f},
                                   {{COLORTYPE_RGB, RGB(0, 0, 255), 0}, 1.0f}};
    // The number of stops goes first and the address second, so that the count is known when the
    // list arrives. Clearing keeps that order, with 0 and then a null address.
    ui->ExecuteItem(row, 123, 3, 1);
    ui->ExecuteItem(row, 122, reinterpret_cast<LONG_PTR>(stops), 1);
    drain();
    EXPECT_EQ(preview->StopCount(), 3);
    ui->ExecuteItem(row, 123, 0, 1);
    ui->ExecuteItem(row, 122, 0, 1);
    drain();
    EXPECT_EQ(preview->StopCount(), 0);
    closeDocument(doc);
}

TEST(PropertyBar, ASelectedRectangleShowsItsCornersAndRounding)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const int row = barDocRow(doc);
    addRectangles(doc, {{1000, 1000, 30000, 20000}});
    frame().SendMessage(WM_COMMAND, 20154, 0); // the Edit tool
    drain();
    frame().SendMessage(WM_COMMAND, 20211, 0); // Select All
    pumpFor(100);
    // Checks that a selection alone sets up the bar: the document must report tool 2 with mode 0,
    // which is the "edit, rectangle" case of the first test. Places 19 and 25 below are therefore
    // the same ones as in that table.
    LONG tool = 0, mode = 0;
    doc->m_pUIManager->QueryItem(row, 0, reinterpret_cast<LONG_PTR>(&tool));
    doc->m_pUIManager->QueryItem(row, 2, reinterpret_cast<LONG_PTR>(&mode));
    EXPECT_EQ(tool, 2);
    EXPECT_EQ(mode, 0) << "the tools' mode of a rectangle";
    EXPECT_EQ(barPlace(13).id, 20136u);
    EXPECT_EQ(barPlace(19).id, 20204u);
    EXPECT_TRUE(barShown(frame().RoundingEdit()));
    EXPECT_EQ(barPlace(25).id, kdraw::kIdRounding);
    screenshot(frame().m_hWnd, "property-bar-selected-rectangle");
    screenshot(barAlternate().m_hWnd, "property-bar-selected-rectangle-bar");
    closeDocument(doc);
}

namespace {

CToolBar& barText()
{
    return *frame().Toolbar(kdraw::kBarText);
}

// A control's notification as its bar passes it to the frame.
void barNotify(CWnd* control, UINT id, UINT code)
{
    // Changing a combo's selection or text from code sends no notification to its parent, so the
    // tests have to send it themselves. The low word is the control's id, the high word the code,
    // and lParam the control's window.
    barText().SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control->m_hWnd));
    drain();
}

// Reads an item back from the document. Neither the row nor QueryItem's result is checked, so a 0
// can also mean that nothing was written; tests that expect 0 do well to set another value first.
LONG barValue(CExeDoc* doc, int item)
{
    LONG v = 0;
    doc->m_pUIManager->QueryItem(barDocRow(doc), item, reinterpret_cast<LONG_PTR>(&v));
    return v;
}

// Selects the font combo's entry of a face; false when the service lacks it.
bool barSelectFont(const char* face)
{
    // The service's index of a face need not be its position in the combo. The index is therefore
    // looked up first and then searched for in the entries' item data. This only moves the
    // selection; the caller still sends CBN_SELENDOK through barNotify.
    IMorFontService* fonts = nullptr;
    if (FAILED(KmfGetStockClassObjectQuery(CLSID_CFontService, IID_IMorFontService, reinterpret_cast<void**>(&fonts))))
        return false;
    int index = -1;
    const bool found = SUCCEEDED(fonts->FindFont(face, &index)) && index >= 0;
    fonts->Release();
    CFontCombo* combo = frame().FontCombo();
    for (int i = 0, n = combo->GetCount(); found && i < n; ++i)
        if (int(combo->GetItemData(i)) == index) {
            combo->SetCurSel(i);
            return true;
        }
    return false;
}

CString barTextOf(CWnd* w)
{
    CString s;
    w->GetWindowText(s);
    return s;
}

} // namespace

TEST(PropertyBar, TheFontSizeBoxSendsAChosenOrTypedSizeAndShowsTheDrawings)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    CBarComboBox* size = frame().FontSizeCombo();
    ASSERT_TRUE(size && size->m_hWnd);
    EXPECT_EQ(::GetParent(size->m_hWnd), barText().m_hWnd);
    EXPECT_STREQ(barTextOf(size), "24.0") << "the drawing's first size";
    // Entry 15 of the list is 36 points. Item 53 holds the size as a float's bits, so it is read
    // back through barFloat.
    size->SetCurSel(15);
    barNotify(size, kdraw::kIdFontSize, CBN_SELENDOK);
    EXPECT_FLOAT_EQ(barFloat(barValue(doc, 53)), 36.0f);
    size->SetWindowText("13.5");
    // A typed size that is not in the list is taken when the focus leaves the box, hence
    // CBN_KILLFOCUS here instead of CBN_SELENDOK.
    barNotify(size, kdraw::kIdFontSize, CBN_KILLFOCUS);
    EXPECT_FLOAT_EQ(barFloat(barValue(doc, 53)), 13.5f);
    // The focus leaving while the list closes takes nothing from the edit.
    size->SetWindowText("99");
    barNotify(size, kdraw::kIdFontSize, CBN_CLOSEUP);
    EXPECT_FLOAT_EQ(barFloat(barValue(doc, 53)), 13.5f);
    // A size set by a tool shows with one decimal.
    doc->m_pUIManager->ExecuteItem(barDocRow(doc), 53, barBits(10.0f), 1);
    EXPECT_STREQ(barTextOf(size), "10.0");
    closeDocument(doc);
}

TEST(PropertyBar, ChoosingAFontKeepsACharsetTheFontHas)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const int row = barDocRow(doc);
    const int user = KmfGetUserDefaultCharSet();
    // Liberation Sans has ANSI and Central European but no Japanese;
    // the symbol face has only its symbol set.
    const struct {
        const char* face;
        // current is the charset set before the font is chosen, expected the one afterwards.
        // Charset 238 stays because the font has it. 128 cannot stay and gives way to the user's
        // default if that is 238 or 0, else to 0: a default of 204 would give 0. The symbol face
        // forces SYMBOL_CHARSET.
        int current, expected;
        const char* caption;
    } cases[] = {
        {"Liberation Sans", 238, 238, "CE"},
        {"Liberation Sans", 128, user == 238 || user == 0 ? user : 0, nullptr},
        {"Standard Symbols PS", 0, SYMBOL_CHARSET, nullptr},
        {"Standard Symbols PS", SYMBOL_CHARSET, SYMBOL_CHARSET, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " from " + std::to_string(c.current));
        doc->m_pUIManager->ExecuteItem(row, 52, c.current, 1);
        // The faces must be installed where the tests run; without them the test fails here and
        // not with a misleading charset below.
        ASSERT_TRUE(barSelectFont(c.face));
        barNotify(frame().FontCombo(), kdraw::kIdFontCombo, CBN_SELENDOK);
        // Item 51 takes the font service's index from the entry's item data, not the entry's
        // position in the combo.
        EXPECT_EQ(barValue(doc, 51), LONG(frame().FontCombo()->GetItemData(frame().FontCombo()->GetCurSel())));
        EXPECT_EQ(barValue(doc, 52), c.expected);
        if (c.caption) EXPECT_STREQ(barTextOf(frame().CharsetButton()), c.caption);
    }
    // A charset without a short name shows its number.
    doc->m_pUIManager->ExecuteItem(row, 52, 77, 1);
    EXPECT_STREQ(barTextOf(frame().CharsetButton()), "77");
    closeDocument(doc);
}

TEST(PropertyBar, TheCharsetButtonOffersTheFontsCharsetsWithTheCurrentOneChecked)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    doc->m_pUIManager->ExecuteItem(barDocRow(doc), 52, 0, 1);
    ASSERT_TRUE(barSelectFont("Liberation Sans"));
    std::vector<std::string> entries;
    std::string checked;
    // The click below does not come back until the menu is closed, so code after it could not
    // operate the menu. The timer is started beforehand and fires while the menu is open, to read
    // the entries, choose one and close it.
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMenu* menu = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) menu = m;
        // The menu may not be up yet at a tick, so the timer goes on until it finds a visible one.
        // It is then stopped first, so that the entries are collected only once.
        if (!menu) return;
        poll.stop();
        QAction* choice = nullptr;
        for (QAction* a : menu->actions()) {
            entries.push_back(a->text().toStdString());
            if (a->isChecked()) checked = a->text().toStdString();
            if (a->text().contains(QStringLiteral("Central"))) choice = a;
        }
        menu->grab().save(QString::fromStdString(screenshotDir() + "/property-bar-charset-menu.png"));
        if (choice) choice->trigger();
        // Closes the menu even when no Central European entry was found, so the click returns and
        // the checks below fail instead of the test hanging.
        menu->close();
    });
    poll.start();
    barNotify(frame().CharsetButton(), kdraw::kIdCharset, BN_CLICKED);
    pumpFor(100);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), "Western");
    EXPECT_EQ(checked, "Western") << "the current set, ANSI, is checked";
    EXPECT_EQ(barValue(doc, 52), 238) << "the chosen Central European set";
    EXPECT_STREQ(barTextOf(frame().CharsetButton()), "CE");
    screenshot(barText().m_hWnd, "property-bar-text-bar");
    closeDocument(doc);
}

TEST(PropertyBar, TheImageCombosSendTheValuesOfTheirEntries)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const struct {
        int combo;
        UINT id;
        // An entry's position is not its value: entry 2 of combo 0 sends 768 and entry 3 sends
        // 512. For item 78 entry 1 comes before entry 0, so the final 0 has to replace a 16 and
        // cannot pass merely because nothing was sent.
        int item, entry, value;
    } cases[] = {
        {0, kdraw::kIdCharacterPlacement, 77, 2, 768}, {0, kdraw::kIdCharacterPlacement, 77, 3, 512},
        {1, kdraw::kIdBaselinePlacement, 76, 3, 3},    {2, kdraw::kIdVerticalAlignment, 78, 1, 16},
        {2, kdraw::kIdVerticalAlignment, 78, 0, 0},
    };
    for (const auto& c : cases) {
        // Item and entry form one number for the failure message: item 77 with entry 2 reads 772.
        SCOPED_TRACE(c.item * 10 + c.entry);
        CImageCombo* combo = frame().ImageCombo(c.combo);
        combo->SetCurSel(c.entry);
        barAlternate().SendMessage(WM_COMMAND, MAKEWPARAM(c.id, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo->m_hWnd));
        drain();
        EXPECT_EQ(barValue(doc, c.item), c.value);
    }
    closeDocument(doc);
}

TEST(PropertyBar, RoundingLineSpacingAndArcFollowTheirItemsEnabledBits)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    const int row = barDocRow(doc);
    // The controls take their enabled state in the frame's idle update. The test sends that
    // message itself, here and again after the states change, instead of waiting for the program
    // to become idle.
    frame().SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_FALSE(frame().RoundingEdit()->IsWindowEnabled()) << "item 22 starts at 8";
    EXPECT_FALSE(frame().ArcPieBox()->IsWindowEnabled()) << "item 28 starts at 8";
    EXPECT_TRUE(frame().LineSpacingEdit()->IsWindowEnabled());
    // 12 is 8 plus the enabling bit 4, so these two items become enabled. The next line does the
    // reverse to item 136, whose 8 leaves it shown but disabled.
    for (int item : {22, 28}) doc->m_pUIManager->SetItemState(row, item, 12, 0);
    doc->m_pUIManager->SetItemState(row, 136, 8, 0);
    frame().SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_TRUE(frame().RoundingEdit()->IsWindowEnabled());
    EXPECT_TRUE(frame().ArcPieBox()->IsWindowEnabled());
    EXPECT_FALSE(frame().LineSpacingEdit()->IsWindowEnabled());
    closeDocument(doc);
}
