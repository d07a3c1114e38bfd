// The line-type combo (its two modes and what an item shows) and the arrow
// combo (one more item than arrows, the first drawing that only sets the
// selection field's height, the plain line and the arrows of both ends).
#include "controls/line_combos.h"
#include "controls_env.h"

#include "shell/app_lists.h"

#include <QApplication>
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

// The pixels of an image's rectangle unlike its item's background (the
// colour near its top left corner).
int InkIn(const QImage& image, QRect r)
{
    const QRgb ground = image.pixel(r.left() + 2, r.top() + 1);
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left() + 2; x <= r.right() - 2; ++x) n += image.pixel(x, y) != ground;
    return n;
}

// The boxes of a dialog template are plain lists taken over by DDX_Control:
// the arrow list makes its box owner-drawn (same id, place and font), its
// items a third taller than the field, and its dropped list shows each head.
TEST(ArrowCombo, ATemplatesPlainBoxBecomesAnOwnerDrawnListThatShowsEveryHead)
{
    LoadArrows();
    ASSERT_GE(g_nArrows, 2);
    Parent parent;
    HWND plain =
        ::CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST, 20, 30,
                          80, 190, parent.m_hWnd, reinterpret_cast<HMENU>(1348), nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    RECT was{};
    ::GetWindowRect(plain, &was);
    CArrowCombo combo;
    ASSERT_TRUE(combo.SubclassWindow(plain));
    combo.FillList(1);
    ASSERT_NE(combo.m_hWnd, nullptr);
    EXPECT_EQ(::GetDlgItem(parent.m_hWnd, 1348), combo.m_hWnd);
    EXPECT_TRUE(combo.GetStyle() & CBS_OWNERDRAWFIXED);
    EXPECT_TRUE(combo.GetStyle() & WS_TABSTOP);
    EXPECT_EQ(combo.GetCount(), g_nArrows + 1);
    RECT now{};
    combo.GetWindowRect(&now);
    EXPECT_EQ(now.left, was.left);
    EXPECT_EQ(now.top, was.top);
    EXPECT_EQ(now.right, was.right);
    const int field = int(now.bottom - now.top);
    const int item = int(combo.SendMessage(CB_GETITEMHEIGHT, 0));
    EXPECT_GE(item, 20) << "items a third taller than a line of text";
    EXPECT_LE(item, field) << "not a third taller than the dropped list";

    combo.SetCurSel(1);
    const QImage shown = Grab(combo.m_hWnd);
    EXPECT_GT(InkIn(shown, QRect(2, 2, shown.width() / 2, shown.height() - 4)), 0) << "the chosen head's line";

    combo.SendMessage(CB_SHOWDROPDOWN, TRUE);
    Drain();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    const QImage list = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
    combo.SendMessage(CB_SHOWDROPDOWN, FALSE);
    Drain();
    EXPECT_TRUE(Save(list, "arrow_list_dropped", 2));
    const int rows = std::min(list.height() / item, g_nArrows + 1);
    ASSERT_GE(rows, 3);
    // Every item has its line; the heads of items 1 and 2 differ.
    std::vector<QImage> items;
    for (int i = 0; i < rows; ++i) {
        const QRect r(0, i * item, list.width(), item);
        EXPECT_GT(InkIn(list, r), 0) << "item " << i;
        items.push_back(list.copy(r));
    }
    EXPECT_NE(items[1], items[2]);
    EXPECT_NE(items[0], items[1]);
}

// Two different heads drawn into a memory DC leave different ink where the
// head is, and none where only the line runs.
TEST(ArrowCombo, DifferentHeadsLeaveDifferentInk)
{
    LoadArrows();
    ASSERT_GE(g_nArrows, 2);
    Parent parent;
    CArrowCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                             CRect(10, 10, 90, 200), &parent, 1702));
    combo.FillList(1);
    const int w = 60, h = 20;
    Canvas skip(w, h);
    Draw(combo, skip, 0, RECT{0, 0, w, h});
    Canvas first(w, h), second(w, h);
    Draw(combo, first, 1, RECT{0, 0, w, h});
    Draw(combo, second, 2, RECT{0, 0, w, h});
    int differ = 0, inkFirst = 0, inkSecond = 0;
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) {
            const bool a = GetRValue(first.At(x, y)) < 160, b = GetRValue(second.At(x, y)) < 160;
            inkFirst += a;
            inkSecond += b;
            differ += a != b;
        }
    EXPECT_GT(inkFirst, 0);
    EXPECT_GT(inkSecond, 0);
    EXPECT_GT(differ, 0) << "two heads, two pictures";
}

} // namespace
