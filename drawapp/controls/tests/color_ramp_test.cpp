// The colour-stop ramps: the proposed position of a new stop, snapping a
// press to the inner stops, when a drag starts, the clamped active position,
// removing stops and what that does to the owner's stop controls.
#include "controls/color_button.h"
#include "controls/color_ramp.h"
#include "controls/unit_edit.h"
#include "controls_env.h"

#include "shell/style_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ctltest;

// The owner's controls beside a ramp 200 pixels wide (x = 2 p).
struct RampOwner {
    // Declared first, so it is destroyed last, after the controls that are its children.
    Parent parent;
    CSpinEdit position;
    CColorButton colour;
    CStatic positionLabel, colourLabel;
    CButton remove, removeAll;
    RampOwner()
    {
        EXPECT_TRUE(position.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 60, 60, 80), &parent, 1240));
        position.SetSpinRange(0, 100, 1, 0, FALSE);
        EXPECT_TRUE(colour.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(70, 60, 110, 80), &parent, 1241));
        EXPECT_TRUE(positionLabel.Create("Position", WS_CHILD | WS_VISIBLE, CRect(10, 90, 60, 105), &parent, 1242));
        EXPECT_TRUE(colourLabel.Create("Colour", WS_CHILD | WS_VISIBLE, CRect(70, 90, 110, 105), &parent, 1243));
        EXPECT_TRUE(remove.Create("Remove", WS_CHILD | WS_VISIBLE, CRect(120, 60, 180, 80), &parent, 1244));
        EXPECT_TRUE(removeAll.Create("Remove All", WS_CHILD | WS_VISIBLE, CRect(190, 60, 260, 80), &parent, 1245));
    }
    std::vector<BOOL> enabled()
    {
        return {position.IsWindowEnabled(),    colour.IsWindowEnabled(), positionLabel.IsWindowEnabled(),
                colourLabel.IsWindowEnabled(), remove.IsWindowEnabled(), removeAll.IsWindowEnabled()};
    }
};

struct FillRamp : RampOwner {
    CColorRampCtrl ramp;
    CFillValue fill;
    explicit FillRamp(const std::vector<std::pair<COLORREF, unsigned>>& stops)
    {
        fill.m_nType = FILL_LINEAR;
        // Empties the list first, so that it holds just the stops the test names.
        fill.ClearStops();
        for (auto [rgb, at] : stops) fill.InsertStop(CColor(rgb), at, FALSE);
        EXPECT_TRUE(ramp.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 210, 45), &parent, 1246));
        // The stops are in place before the ramp is attached, because the tests expect the first
        // inner stop to be active from the start.
        ramp.Attach(&fill, &position, &positionLabel, &colour, &colourLabel, &remove, &removeAll, 2);
        Drain();
    }
    std::vector<unsigned> positions()
    {
        std::vector<unsigned> out;
        for (unsigned i = 0; i < fill.GetStopCount(); ++i) out.push_back(fill.GetStops()[i].position);
        return out;
    }
};

TEST(ColorRamp, ProposesTheMiddleOfTheFirstWidestGap)
{
    FillRamp two({{RGB(255, 0, 0), 0}, {RGB(0, 0, 255), 100}});
    EXPECT_EQ(two.ramp.ProposedPosition(), 50);
    // Both gaps are 50 wide; the first is taken, and its middle is 25.
    FillRamp three({{RGB(255, 0, 0), 0}, {RGB(0, 255, 0), 50}, {RGB(0, 0, 255), 100}});
    EXPECT_EQ(three.ramp.ProposedPosition(), 25);
    // Without a colour dialog nothing is picked, so Add inserts nothing.
    three.ramp.AddStop();
    EXPECT_EQ(three.positions(), (std::vector<unsigned>{0, 50, 100}));
}

TEST(ColorRamp, APressInTheMarkerRowTakesTheNearestInnerStop)
{
    // The end stops cannot be taken: 3 lies nearest to 0 but gives 40, and 97 gives 70 and not
    // 100. Between the inner stops the distance decides: 56 is 16 from 40 and 14 from 70.
    struct {
        int percent;
        int active; // the stop position made active
    } cases[] = {{3, 40}, {43, 40}, {56, 70}, {97, 70}};
    for (const auto& k : cases) {
        // A new ramp for each case, so that each press starts with 40 active.
        FillRamp r({{RGB(255, 0, 0), 0}, {RGB(0, 255, 0), 40}, {RGB(0, 0, 0), 70}, {RGB(0, 0, 255), 100}});
        ASSERT_EQ(r.ramp.ActiveX(), r.ramp.XOf(40)) << "the first inner stop starts active";
        const int x = r.ramp.XOf(k.percent);
        r.ramp.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
        r.ramp.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, 5));
        EXPECT_EQ(r.ramp.ActiveX(), r.ramp.XOf(k.active)) << k.percent;
        EXPECT_FLOAT_EQ(r.position.GetPos(), float(k.active)) << k.percent;
    }
}

TEST(ColorRamp, ADragStartsOnlyNearAStop)
{
    // One percent is two pixels here. A press at 41, two pixels from the stop at 40, starts a
    // drag; one at 42, four pixels away, does not.
    struct {
        int pressPercent;
        bool drags;
    } cases[] = {{41, true}, {40, true}, {42, false}, {45, false}};
    for (const auto& k : cases) {
        FillRamp r({{RGB(255, 0, 0), 0}, {RGB(0, 255, 0), 40}, {RGB(0, 0, 255), 100}});
        const int x = r.ramp.XOf(k.pressPercent);
        r.ramp.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
        // Every case makes the same move to 60, so the stop's final position alone tells whether
        // the press began a drag.
        r.ramp.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.ramp.XOf(60), 5));
        r.ramp.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.ramp.XOf(60), 5));
        EXPECT_EQ(r.positions(), k.drags ? (std::vector<unsigned>{0, 60, 100}) : (std::vector<unsigned>{0, 40, 100}))
            << k.pressPercent;
    }
}

TEST(ColorRamp, TheActivePositionIsClampedAndRemovingDisablesTheStopControls)
{
    FillRamp r({{RGB(255, 0, 0), 0}, {RGB(0, 255, 0), 50}, {RGB(0, 0, 255), 100}});
    const std::vector<BOOL> all(6, TRUE), none(6, FALSE);
    EXPECT_EQ(r.enabled(), all);
    r.ramp.SetActivePosition(0);
    // An inner stop stays strictly between the end stops: 0 is raised to 1, and 150 below is
    // lowered to 99.
    EXPECT_EQ(r.positions(), (std::vector<unsigned>{0, 1, 100}));
    r.ramp.SetActivePosition(150);
    EXPECT_EQ(r.positions(), (std::vector<unsigned>{0, 99, 100}));
    r.ramp.SetActivePosition(50);
    EXPECT_TRUE(Save(Grab(r.ramp.m_hWnd), "color_ramp", 2));
    r.ramp.RemoveActiveStop();
    EXPECT_EQ(r.positions(), (std::vector<unsigned>{0, 100}));
    // No inner stop is left, so the active marker falls back to 0 and the controls that act on a
    // stop go off.
    EXPECT_EQ(r.ramp.ActiveX(), 0);
    EXPECT_EQ(r.enabled(), none);
    // With two stops there is nothing to remove.
    r.ramp.RemoveActiveStop();
    EXPECT_EQ(r.positions(), (std::vector<unsigned>{0, 100}));

    FillRamp many({{RGB(255, 0, 0), 0}, {RGB(0, 255, 0), 20}, {RGB(0, 0, 0), 60}, {RGB(0, 0, 255), 100}});
    many.ramp.RemoveActiveStop();
    EXPECT_EQ(many.positions(), (std::vector<unsigned>{0, 60, 100}));
    EXPECT_EQ(many.ramp.ActiveX(), many.ramp.XOf(60)) << "the next inner stop becomes active";
    EXPECT_FLOAT_EQ(many.position.GetPos(), 60.0f);
    FillRamp full({{RGB(255, 0, 0), 0}, {RGB(0, 255, 0), 20}, {RGB(0, 0, 0), 60}, {RGB(0, 0, 255), 100}});
    full.ramp.RemoveAllStops();
    EXPECT_EQ(full.positions(), (std::vector<unsigned>{0, 100}));
    EXPECT_EQ(full.fill.GetStops()[0].color.GetRGB(1), RGB(255, 0, 0));
    EXPECT_EQ(full.fill.GetStops()[1].color.GetRGB(1), RGB(0, 0, 255));
    EXPECT_EQ(full.enabled(), none);
}

TEST(MultiColorCtrl, EditsItsOwnListOfTheDialogsStops)
{
    RampOwner owner;
    CMultiColorCtrl ramp;
    ASSERT_TRUE(ramp.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 210, 45), &owner.parent, 1427));
    // Positions here run from 0 to 1 and become whole percentages in the list: 0.333 is 33.
    const tagCOLORSTOP stops[3] = {{{COLORTYPE_RGB, RGB(255, 0, 0), 0}, 0.0f},
                                   {{COLORTYPE_RGB, RGB(0, 255, 0), 0}, 0.333f},
                                   {{COLORTYPE_RGB, RGB(0, 0, 255), 0}, 1.0f}};
    ramp.Attach(stops, 3, &owner.position, &owner.positionLabel, &owner.colour, &owner.colourLabel, &owner.remove,
                &owner.removeAll);
    Drain();
    // The list belongs to the ramp and is filled from the const array, so the edits below leave
    // the caller's stops alone.
    CBlendColorList* list = ramp.List();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(list->GetColors()[1].position, 33u);
    EXPECT_EQ(ramp.ActiveX(), ramp.XOf(33));
    EXPECT_FLOAT_EQ(owner.position.GetPos(), 33.0f);
    // 66.5 is half way from 33 to 100, so green and blue are both 127.5, cut to 127.
    EXPECT_EQ(list->GetColorAt(66.5f), RGB(0, 127, 127));
    EXPECT_TRUE(Save(Grab(ramp.m_hWnd), "multi_color_ctrl", 2));
    // Equal positions put the newer entry first; the nearest entry is found from the start.
    list->Insert(CColor(RGB(1, 2, 3)), 33);
    EXPECT_EQ(list->GetColors()[1].color.GetRGB(1), RGB(1, 2, 3));
    // Entries 1 and 2 both stand at 33, equally far from 30; the lower index wins.
    EXPECT_EQ(list->FindNearest(30), 1);
    // Takes the extra entry out again, so that the three original ones remain for
    // RemoveAllColors(), which keeps the two ends.
    list->RemoveAt(1);
    ramp.RemoveAllColors();
    EXPECT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(owner.enabled(), std::vector<BOOL>(6, FALSE));
}

// An entry added to the blend colours keeps the colour picked for it when it
// is moved, whichever way: by the position field, by dragging its marker
// or by the field's arrows.
TEST(MultiColorCtrl, AnAddedEntryKeepsItsColourWhereverItMoves)
{
    // Answers the colour question at once with a green, so AddColor() needs no dialog. The handler
    // is not tied to one ramp and stays set until the last line of the test clears it.
    SetRampColorQuestion([](CWnd*, BOOL, CColor, CColor* picked) {
        *picked = CColor(DWORD(RGB(0, 200, 0)));
        return TRUE;
    });
    enum class Move { Field, Drag, Arrow };
    struct {
        const char* name;
        Move move;
        unsigned to;
    } cases[] = {{"field", Move::Field, 80}, {"drag", Move::Drag, 75}, {"arrow", Move::Arrow, 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RampOwner owner;
        CMultiColorCtrl ramp;
        ASSERT_TRUE(ramp.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 210, 45), &owner.parent, 1427));
        const tagCOLORSTOP stops[2] = {{{COLORTYPE_RGB, RGB(255, 0, 0), 0}, 0.0f},
                                       {{COLORTYPE_RGB, RGB(0, 0, 255), 0}, 1.0f}};
        ramp.Attach(stops, 2, &owner.position, &owner.positionLabel, &owner.colour, &owner.colourLabel, &owner.remove,
                    &owner.removeAll);
        Drain();
        // The entry goes to the middle of the one gap, 50, which the drag below uses as its
        // starting point.
        ramp.AddColor();
        CBlendColorList* list = ramp.List();
        ASSERT_EQ(list->GetCount(), 3u);
        ASSERT_EQ(list->GetColors()[1].position, 50u);
        switch (c.move) {
        case Move::Field: ramp.SetActivePosition(int(c.to)); break;
        case Move::Drag: {
            const int from = ramp.XOf(50), to = ramp.XOf(int(c.to));
            ramp.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, 5));
            // Many small moves, so that the colour has to survive each of them and not just one
            // jump. Steps of 4 may stop short of the target, so the move after the loop lands on
            // it exactly.
            for (int x = from + 4; x < to; x += 4) ramp.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, 5));
            ramp.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, 5));
            ramp.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to, 5));
            break;
        }
        case Move::Arrow: {
            // The field's up arrow, as its owner hears it.
            NMUPDOWN nm{};
            nm.hdr.hwndFrom = owner.position.Spin()->m_hWnd;
            nm.hdr.idFrom = UINT_PTR(owner.position.Spin()->GetDlgCtrlID());
            nm.hdr.code = UDN_DELTAPOS;
            // A delta of -1 stands for the up arrow and raises the field by one, from 50 to 51.
            nm.iDelta = -1;
            owner.parent.SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
            // The owner's part of the work: it reads the changed field and hands the value to the
            // ramp.
            ramp.SetActivePosition(int(owner.position.GetPos()));
            break;
        }
        }
        Drain();
        // Still three, so the move has not left a copy at 50 or dropped the entry.
        ASSERT_EQ(list->GetCount(), 3u);
        EXPECT_EQ(list->GetColors()[1].position, c.to);
        EXPECT_EQ(list->GetColors()[1].color.GetRGB(1), RGB(0, 200, 0));
        // At an entry's exact position the blend must be that entry's own colour, with nothing of
        // its neighbours.
        EXPECT_EQ(list->GetColorAt(float(c.to)), RGB(0, 200, 0));
        if (c.move == Move::Drag) EXPECT_TRUE(Save(Grab(ramp.m_hWnd), "multi_color_moved", 2));
    }
    // Clears the answer again, or ramps in later tests would get this green without asking.
    SetRampColorQuestion(nullptr);
}

} // namespace
