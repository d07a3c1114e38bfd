// Tips of a window's child controls after EnableToolTips: the text asked of
// the window by TTN_NEEDTEXT, else the string of the control's id, else no
// tip; the hovered control's tip shows and a press hides it.
#include "mfc/controls.h"
#include "mfc_test_util.h"

#include <QToolTip>

#include <cstdio>

using mfctest::app;

namespace {

constexpr UINT kAnswered = 501;
constexpr UINT kSilent = 502;

// A window that answers the tip question for one control and notes the rest.
class TipHost : public CWnd {
public:
    std::vector<NMTTDISPINFOA> asked;
    std::vector<UINT> codes;
    HWND tip = nullptr;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        if (nm->code == TTN_NEEDTEXTA) {
            auto* di = reinterpret_cast<NMTTDISPINFOA*>(lParam);
            tip = nm->hwndFrom;
            asked.push_back(*di);
            if (::GetDlgCtrlID(reinterpret_cast<HWND>(nm->idFrom)) == int(kAnswered))
                std::snprintf(di->szText, sizeof di->szText, "Answered by the window");
            return TRUE;
        }
        if (nm->code == TTN_SHOW || nm->code == TTN_POP) codes.push_back(nm->code);
        return CWnd::OnNotify(wParam, lParam, pResult);
    }
};

class ToolTips : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
        ASSERT_TRUE(prompt.Create("Prompt", WS_VISIBLE, CRect(0, 0, 80, 20), &host, ID_GRID));
        ASSERT_TRUE(plain.Create("Plain", WS_VISIBLE, CRect(0, 30, 80, 50), &host, IDS_WHO));
        ASSERT_TRUE(answered.Create("Answered", WS_VISIBLE, CRect(0, 60, 80, 80), &host, kAnswered));
        ASSERT_TRUE(silent.Create("Silent", WS_VISIBLE, CRect(0, 90, 80, 110), &host, kSilent));
        mfctest::drain();
    }
    void TearDown() override
    {
        host.DestroyWindow();
        mfctest::drain();
    }

    // The message as the application's loop offers it.
    void offer(HWND to, UINT message, POINT at)
    {
        MSG m{to, message, message == WM_MOUSEMOVE ? 0u : WPARAM(MK_LBUTTON), MAKELPARAM(at.x, at.y), 0, {}, 0};
        app().PreTranslateMessage(&m);
    }

    // The thread tip's tool text for the control, empty without a tool.
    std::string toolText(HWND control)
    {
        if (!host.tip) return {};
        char buf[80] = {};
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = host.m_hWnd;
        ti.uId = reinterpret_cast<UINT_PTR>(control);
        ti.lpszText = buf;
        if (!::SendMessageA(host.tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti))) return {};
        return buf;
    }

    TipHost host;
    CButton prompt, plain, answered, silent;
};

} // namespace

TEST_F(ToolTips, TextsComeFromTheWindowElseTheControlsString)
{
    // Without EnableToolTips nothing is asked.
    offer(answered.m_hWnd, WM_MOUSEMOVE, {5, 5});
    EXPECT_TRUE(host.asked.empty());
    ASSERT_TRUE(host.EnableToolTips(TRUE));

    const struct {
        CButton* control;
        const char* tip;
    } cases[] = {
        {&prompt, "Grid"},                     // a prompt's string: the part after the line break
        {&plain, "program"},                   // a string without one: all of it
        {&answered, "Answered by the window"}, // TTN_NEEDTEXT's answer
        {&silent, ""},                         // neither: no tip
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        host.asked.clear();
        offer(c.control->m_hWnd, WM_MOUSEMOVE, {5, 5});
        ASSERT_EQ(host.asked.size(), 1u) << "asked once when the mouse comes onto the control";
        EXPECT_EQ(host.asked[0].hdr.idFrom, reinterpret_cast<UINT_PTR>(c.control->m_hWnd));
        EXPECT_TRUE(host.asked[0].uFlags & TTF_IDISHWND);
        offer(c.control->m_hWnd, WM_MOUSEMOVE, {9, 6});
        EXPECT_EQ(host.asked.size(), 1u) << "moving within the control asks no more";
        ASSERT_TRUE(host.tip);
        EXPECT_EQ(toolText(c.control->m_hWnd), c.tip);
        EXPECT_EQ(::SendMessageA(host.tip, TTM_GETTOOLCOUNT, 0, 0), *c.tip ? 1 : 0) << "only the hovered control";
    }
    // The window's own area between the controls holds no tool.
    offer(answered.m_hWnd, WM_MOUSEMOVE, {5, 5});
    offer(host.m_hWnd, WM_MOUSEMOVE, {150, 150});
    EXPECT_EQ(::SendMessageA(host.tip, TTM_GETTOOLCOUNT, 0, 0), 0);
    // Disabled again: the controls get no tips.
    host.EnableToolTips(FALSE);
    host.asked.clear();
    offer(answered.m_hWnd, WM_MOUSEMOVE, {5, 5});
    EXPECT_TRUE(host.asked.empty());
    EXPECT_EQ(::SendMessageA(host.tip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST_F(ToolTips, HoverShowsTheTipAndAPressHidesIt)
{
    ASSERT_TRUE(host.EnableToolTips(TRUE));
    offer(prompt.m_hWnd, WM_MOUSEMOVE, {5, 5});
    ASSERT_TRUE(host.tip);
    ::SendMessageA(host.tip, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
    offer(answered.m_hWnd, WM_MOUSEMOVE, {5, 5});
    mfctest::drain();
    ASSERT_FALSE(host.codes.empty());
    EXPECT_EQ(host.codes.back(), UINT(TTN_SHOW));
    EXPECT_EQ(QToolTip::text(), "Answered by the window");
    offer(answered.m_hWnd, WM_LBUTTONDOWN, {5, 5});
    EXPECT_EQ(host.codes.back(), UINT(TTN_POP));
}
