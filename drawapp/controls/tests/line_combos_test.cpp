// The line-type combo (its two modes and what an item shows) and the arrow
// combo (one more item than arrows, the first drawing that only sets the
// selection field's height, the plain line and the arrows of both ends).
#include "controls/line_combos.h"
#include "controls_env.h"

#include "shell/app_lists.h"

#include <gtest/gtest.h>

namespace {

using namespace ctltest;

// The dark pixels of a canvas row from x0 to x1.
int DarkIn(const Canvas& c, int y, int x0, int x1)
{
    int n = 0;
    for (int x = x0; x < x1; ++x) n += GetRValue(c.At(x, y)) < 96 && GetBValue(c.At(x, y)) < 96;
    return n;
}

void Draw(CComboBox& combo, Canvas& c, int item, RECT r, UINT state = 0)
{
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_COMBOBOX;
    d.itemID = UINT(item);
    d.itemAction = ODA_DRAWENTIRE;
    d.itemState = state;
    d.hwndItem = combo.m_hWnd;
    d.hDC = c.dc;
    d.rcItem = r;
    if (auto* lines = dynamic_cast<CLineTypeCombo*>(&combo)) lines->DrawItem(&d);
    if (auto* arrows = dynamic_cast<CArrowCombo*>(&combo)) arrows->DrawItem(&d);
}

TEST(LineTypeCombo, ModesCountTheLineTypesAndItemsShowThem)
{
    LoadPenStyles();
    ASSERT_EQ(g_nPenStyles, 6);
    Parent parent;
    CLineTypeCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                             CRect(10, 10, 130, 200), &parent, 1700));
    combo.FillList(0);
    EXPECT_EQ(combo.GetCount(), 7);
    combo.FillList(1);
    EXPECT_EQ(combo.GetCount(), 5);
    EXPECT_EQ(combo.Mode(), 1);

    combo.FillList(0);
    const int h = CLineTypeCombo::kItemHeight;
    Canvas list(100, 7 * h);
    for (int i = 0; i < 7; ++i) Draw(combo, list, i, RECT{0, i * h, 100, (i + 1) * h});
    // "None" is text at the left; the solid line type crosses the whole item.
    EXPECT_GT(DarkIn(list, 5, 0, 40) + DarkIn(list, 7, 0, 40) + DarkIn(list, 9, 0, 40), 0);
    EXPECT_EQ(DarkIn(list, h / 2, 60, 100), 0);
    EXPECT_GE(DarkIn(list, h + h / 2, 2, 98), 90);
    // A dashed type leaves gaps along its line.
    int gaps = 0;
    for (int i = 2; i < 7; ++i) gaps += DarkIn(list, i * h + h / 2, 2, 98) < 90;
    EXPECT_GT(gaps, 0);
    // A selected item lies on the highlight and draws in the highlight text colour.
    Canvas chosen(100, h);
    Draw(combo, chosen, 1, RECT{0, 0, 100, h}, ODS_SELECTED);
    EXPECT_EQ(chosen.At(50, 1), ::GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(chosen.At(50, h / 2), ::GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_TRUE(Save(list.Image(), "line_type_list", 2));
}

TEST(ArrowCombo, OneItemMoreThanArrowsAndAFirstDrawingThatOnlySetsTheField)
{
    LoadArrows();
    ASSERT_GT(g_nArrows, 0);
    Parent parent;
    CArrowCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                             CRect(10, 10, 90, 200), &parent, 1701));
    combo.FillList(1);
    EXPECT_EQ(combo.GetCount(), g_nArrows + 1);
    EXPECT_EQ(combo.LineEnd(), 1);

    const int w = 60, h = 20;
    Canvas first(w, h);
    Draw(combo, first, 1, RECT{0, 0, w, h});
    EXPECT_FALSE(combo.FirstDrawing());
    EXPECT_EQ(int(combo.SendMessage(CB_GETITEMHEIGHT, WPARAM(-1))), 15);
    EXPECT_EQ(DarkIn(first, h / 2, 0, w), 0) << "the first drawing draws nothing";

    // Item 0: the plain line; an arrow of a line's end: the body stops short
    // of the right, where the head is; of its start, the head is at the left.
    const int items = g_nArrows + 1;
    Canvas ends(w, items * h), starts(w, items * h);
    for (int i = 0; i < items; ++i) Draw(combo, ends, i, RECT{0, i * h, w, (i + 1) * h});
    combo.FillList(0);
    for (int i = 0; i < items; ++i) Draw(combo, starts, i, RECT{0, i * h, w, (i + 1) * h});
    // Ink above the line's middle row: only where a head is.
    auto above = [&](const Canvas& c, int item, int x0, int x1) {
        int n = 0;
        for (int y = item * h + 2; y < item * h + h / 2 - 2; ++y)
            for (int x = x0; x < x1; ++x) n += GetRValue(c.At(x, y)) < 160;
        return n;
    };
    EXPECT_EQ(DarkIn(ends, h / 2, 5, w - 15), w - 20) << "the plain line";
    EXPECT_EQ(above(ends, 0, 0, w), 0);
    EXPECT_GT(above(ends, 1, w / 2, w), 0) << "the head at the end";
    EXPECT_EQ(above(ends, 1, 0, w / 2), 0);
    EXPECT_GT(above(starts, 1, 0, w / 2), 0) << "the head at the start";
    EXPECT_EQ(above(starts, 1, w / 2, w), 0);
    EXPECT_TRUE(Save(ends.Image(), "arrow_list_end", 2));
    EXPECT_TRUE(Save(starts.Image(), "arrow_list_start", 2));
}

} // namespace
