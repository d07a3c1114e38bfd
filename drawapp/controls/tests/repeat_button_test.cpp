// The repeat button's timing (presses, ticks, pointer off and back, Shift,
// the right button, double clicks, a second press in place), its greyed
// face, and the bar combo keeping its selection changes to itself.
#include "controls/repeat_button.h"
#include "controls_env.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace ctltest;

constexpr int kId = 4711;
constexpr UINT kBitmap = 1043;

struct Held {
    Parent parent;
    CRepeatBitmapButton button;
    Held()
    {
        EXPECT_TRUE(button.Create("Scroll", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 40, 40), &parent, kId));
        EXPECT_TRUE(button.LoadBitmaps(kBitmap, RGB(192, 192, 192)));
        Drain();
        parent.heard.clear();
    }
    // The lParams of the steps heard since the last call.
    std::vector<LPARAM> steps()
    {
        std::vector<LPARAM> out;
        for (const Heard& h : parent.heard)
            if (h.message == WM_REPEATBUTTON_STEP) {
                EXPECT_EQ(h.wParam, WPARAM(kId));
                out.push_back(h.lParam);
            }
        parent.heard.clear();
        return out;
    }
    void send(UINT message, UINT flags = 0, int x = 5, int y = 5)
    {
        button.SendMessage(message, flags, MAKELPARAM(x, y));
    }
    void tick() { button.SendMessage(WM_TIMER, 1, 0); }
};

TEST(RepeatBitmapButton, StepsAtOnceThenEveryTickAfterTheDelay)
{
    Held h;
    h.send(WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_EQ(h.steps(), std::vector<LPARAM>{0});
    EXPECT_TRUE(h.button.IsRepeating());
    for (int i = 1; i <= 7; ++i) h.tick();
    EXPECT_TRUE(h.steps().empty());
    h.tick();
    h.tick();
    EXPECT_EQ(h.steps(), (std::vector<LPARAM>{0, 0}));
    // Off the button the steps pause; back on they resume.
    h.send(WM_MOUSEMOVE, MK_LBUTTON, 100, 100);
    h.tick();
    EXPECT_TRUE(h.steps().empty());
    h.send(WM_MOUSEMOVE, MK_LBUTTON, 6, 6);
    h.tick();
    EXPECT_EQ(h.steps().size(), 1u);
    h.send(WM_LBUTTONUP);
    EXPECT_FALSE(h.button.IsRepeating());
    h.tick();
    EXPECT_TRUE(h.steps().empty());
    // A second press where the first was released repeats without a move.
    h.send(WM_LBUTTONDOWN, MK_LBUTTON);
    for (int i = 1; i <= 8; ++i) h.tick();
    EXPECT_EQ(h.steps().size(), 2u);
    h.send(WM_LBUTTONUP);
}

TEST(RepeatBitmapButton, LargeStepsAndDoubleClicks)
{
    Held h;
    h.send(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(h.steps(), std::vector<LPARAM>{1});
    EXPECT_FALSE(h.button.IsRepeating());
    h.send(WM_LBUTTONUP);
    h.send(WM_RBUTTONDOWN, MK_RBUTTON);
    EXPECT_EQ(h.steps(), std::vector<LPARAM>{1});
    EXPECT_FALSE(h.button.IsRepeating());
    h.send(WM_RBUTTONUP);
    h.send(WM_LBUTTONDOWN, MK_LBUTTON);
    h.send(WM_LBUTTONUP);
    for (int i = 0; i < 3; ++i) h.tick();
    h.send(WM_LBUTTONDBLCLK, MK_LBUTTON);
    EXPECT_EQ(h.steps(), (std::vector<LPARAM>{0, 0}));
    EXPECT_EQ(h.button.RepeatCount(), 0);
    h.send(WM_LBUTTONUP);
}

TEST(RepeatBitmapButton, DisabledBitmapIsGreyedOnTheRaisedFace)
{
    Parent parent;
    CRepeatBitmapButton on, off;
    ASSERT_TRUE(on.Create("On", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 60), &parent, 1));
    ASSERT_TRUE(
        off.Create("Off", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | WS_DISABLED, CRect(70, 10, 120, 60), &parent, 2));
    ASSERT_TRUE(on.LoadBitmaps(kBitmap, RGB(192, 192, 192)));
    ASSERT_TRUE(off.LoadBitmaps(kBitmap, RGB(192, 192, 192)));
    on.Invalidate();
    off.Invalidate();
    const QImage shot = Grab(parent.m_hWnd).copy(0, 0, 130, 70);
    EXPECT_TRUE(Save(shot, "repeat_buttons", 3));
    // Raised: light top-left edge, dark bottom-right edge, on both.
    const QRgb light =
        QColor(GetRValue(::GetSysColor(COLOR_BTNHIGHLIGHT)), GetGValue(::GetSysColor(COLOR_BTNHIGHLIGHT)),
               GetBValue(::GetSysColor(COLOR_BTNHIGHLIGHT)))
            .rgb();
    EXPECT_EQ(shot.pixel(10, 20) & 0xffffff, light & 0xffffff);
    EXPECT_EQ(shot.pixel(70, 20) & 0xffffff, light & 0xffffff);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(shot.pixel(59, 30) & 0xffffff,
              QColor(GetRValue(shadow), GetGValue(shadow), GetBValue(shadow)).rgb() & 0xffffff);
    // The disabled face holds fewer distinct colours than the enabled one
    // and differs from it.
    auto colours = [&](int left) {
        std::set<QRgb> seen;
        for (int y = 14; y < 56; ++y)
            for (int x = left + 4; x < left + 46; ++x) seen.insert(shot.pixel(x, y));
        return seen;
    };
    EXPECT_NE(colours(10), colours(70));
    EXPECT_LE(colours(70).size(), 4u);
    EXPECT_TRUE(on.ToolTip().m_hWnd != nullptr);
}

// A parent that counts selection changes coming from its combo.
class ComboParent : public Parent {
public:
    int selChanges = 0;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (message == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) ++selChanges;
        return Parent::OnWndMsg(message, wParam, lParam, pResult);
    }
};

TEST(BarComboBox, KeepsSelectionChangesAndRecordsThePreviousFocus)
{
    ComboParent parent;
    CEdit before;
    ASSERT_TRUE(before.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 80, 30), &parent, 10));
    CBarComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_HASSTRINGS,
                             CRect(90, 10, 160, 200), &parent, 45345));
    CComboBox plain;
    ASSERT_TRUE(
        plain.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_HASSTRINGS, CRect(170, 10, 240, 200), &parent, 45346));
    for (const char* s : {"8", "10", "12"}) {
        combo.AddString(s);
        plain.AddString(s);
    }
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(45345, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo.m_hWnd));
    EXPECT_EQ(parent.selChanges, 1); // the one sent straight to the parent
    parent.selChanges = 0;
    // What the parent's own handling sees: the combo's notification is taken
    // by the combo, the plain one's reaches the parent's handlers.
    LRESULT result = 0;
    EXPECT_TRUE(combo.OnChildNotify(WM_COMMAND, MAKEWPARAM(45345, CBN_SELCHANGE),
                                    reinterpret_cast<LPARAM>(combo.m_hWnd), &result));
    EXPECT_FALSE(plain.OnChildNotify(WM_COMMAND, MAKEWPARAM(45346, CBN_SELCHANGE),
                                     reinterpret_cast<LPARAM>(plain.m_hWnd), &result));
    before.SetFocus();
    combo.SetFocus();
    Drain();
    ASSERT_NE(combo.PreviousFocus(), nullptr);
    EXPECT_EQ(combo.PreviousFocus()->m_hWnd, before.m_hWnd);
}

} // namespace
