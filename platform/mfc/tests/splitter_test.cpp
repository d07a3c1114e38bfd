// A child frame whose client is a dynamic splitter of up to 2 x 2 views:
// Window > Split by keys, splitting and joining by dragging the boxes and the
// bars, the minimum pane size, and the scroll positions the panes keep.
#include "mdi_ids.h"
#include "mdi_test_app.h"
#include "mfc/mdi.h"
#include "mfc/splitter.h"
#include "mfc_test_util.h"
#include "win/gdi.h"

#include <string>
#include <vector>

using mditest::app;

namespace {

class SplitDoc : public CDocument {
    DECLARE_DYNCREATE(SplitDoc)
};
IMPLEMENT_DYNCREATE(SplitDoc, CDocument)

// Scrolls with the splitter's shared bars and paints where it stands.
class ScrollingView : public CView {
    DECLARE_DYNCREATE(ScrollingView)
public:
    int hpos = 0, vpos = 0;
    void OnDraw(HDC dc) override
    {
        CRect rc;
        GetClientRect(&rc);
        HBRUSH b = ::CreateSolidBrush(RGB(220, 235, 220));
        ::FillRect(dc, &rc, b);
        ::DeleteObject(b);
        char text[64];
        int n = std::snprintf(text, sizeof text, "at %d, %d", hpos, vpos);
        ::TextOutA(dc, 8, 8, text, n);
    }
    void OnHScroll(UINT code, int pos, HWND bar)
    {
        if (code != SB_THUMBPOSITION) return;
        hpos = pos;
        ::SetScrollPos(bar, SB_CTL, pos, TRUE);
        Invalidate();
    }
    void OnVScroll(UINT code, int pos, HWND bar)
    {
        if (code != SB_THUMBPOSITION) return;
        vpos = pos;
        ::SetScrollPos(bar, SB_CTL, pos, TRUE);
        Invalidate();
    }

protected:
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(ScrollingView, CView)
BEGIN_MESSAGE_MAP(ScrollingView, CView)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

constexpr int kMin = 100;

// A window of no behaviour of its own: every message has the default handling.
const char* plainChildClass()
{
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ::DefWindowProcA;
        wc.lpszClassName = "KvPlainChild";
        return ::RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return "KvPlainChild";
}

class SplitFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(SplitFrame)
public:
    CSplitterWnd splitter;
    BOOL OnCreateClient(LPCREATESTRUCTA, CCreateContext* ctx) override
    {
        return splitter.Create(this, 2, 2, CSize(kMin, kMin), ctx);
    }
};
IMPLEMENT_DYNCREATE(SplitFrame, CMDIChildWnd)

class Splitter : public ::testing::Test {
protected:
    static inline CMultiDocTemplate* tmpl = nullptr;
    CMDIFrameWnd* frame = nullptr;
    SplitFrame* child = nullptr;
    CSplitterWnd* sp = nullptr;

    static void SetUpTestSuite()
    {
        app();
        tmpl = new CMultiDocTemplate(IDR_PICTURE, RUNTIME_CLASS(SplitDoc), RUNTIME_CLASS(SplitFrame),
                                     RUNTIME_CLASS(ScrollingView));
        app().AddDocTemplate(tmpl);
    }

    void SetUp() override
    {
        frame = mditest::openMainFrame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(tmpl->OpenDocumentFile(nullptr));
        child = DYNAMIC_DOWNCAST(SplitFrame, frame->MDIGetActive());
        ASSERT_TRUE(child);
        child->MDIMaximize();
        sp = &child->splitter;
        mfctest::drain();
    }

    void TearDown() override { mditest::closeMainFrame(frame); }

    CRect inside() const
    {
        CRect in;
        sp->GetClientRect(&in);
        in.right -= ::GetSystemMetrics(SM_CXVSCROLL);
        in.bottom -= ::GetSystemMetrics(SM_CYHSCROLL);
        return in;
    }
    ScrollingView* pane(int r, int c) const { return DYNAMIC_DOWNCAST(ScrollingView, sp->GetPane(r, c)); }
    int rowHeight(int r) const
    {
        int cur = 0, min = 0;
        sp->GetRowInfo(r, cur, min);
        return cur;
    }
    int columnWidth(int c) const
    {
        int cur = 0, min = 0;
        sp->GetColumnInfo(c, cur, min);
        return cur;
    }
    // A key as the person presses it: to the window with the focus, through the program's filter.
    void key(UINT vk)
    {
        MSG m{};
        m.hwnd = ::GetFocus();
        m.message = WM_KEYDOWN;
        m.wParam = vk;
        m.lParam = 1;
        if (!app().PreTranslateMessage(&m)) {
            ::TranslateMessage(&m);
            ::DispatchMessageA(&m);
        }
        mfctest::drain();
    }
    void drag(CPoint from, CPoint to)
    {
        sp->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
        sp->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((from.x + to.x) / 2, (from.y + to.y) / 2));
        sp->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        sp->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        mfctest::drain();
    }
    void scrollRow(int row, int pos)
    {
        HWND bar = sp->GetScrollBarOf(row, 0, SB_VERT);
        ASSERT_TRUE(bar);
        ::SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
        ::SetScrollPos(bar, SB_CTL, pos, TRUE);
        sp->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos), reinterpret_cast<LPARAM>(bar));
    }
};

TEST_F(Splitter, WindowSplitTracksByKeysFromTheMiddle)
{
    const CRect in = inside();
    const int midY = in.Height() / 2, midX = in.Width() / 2;
    struct Case {
        std::vector<UINT> keys;
        int rows, cols;
        int row0, col0; // sizes of the first row and column when split
    } cases[] = {
        {{VK_RETURN}, 2, 2, midY, midX},
        {{VK_ESCAPE}, 1, 1, 0, 0},
        {{VK_UP, VK_UP, VK_LEFT, VK_RETURN}, 2, 2, midY - 32, midX - 16},
        // Pushed against the top the first row would be too low: only the columns split.
        {std::vector<UINT>(40, VK_UP), 1, 2, 0, midX},
    };
    for (const Case& c : cases) {
        std::vector<UINT> keys = c.keys;
        if (keys.size() > 1 && keys.back() != VK_RETURN) keys.push_back(VK_RETURN);
        frame->SendMessage(WM_COMMAND, ID_WINDOW_SPLIT);
        ASSERT_TRUE(sp->m_bTracking);
        for (UINT k : keys) key(k);
        EXPECT_FALSE(sp->m_bTracking);
        EXPECT_EQ(sp->GetRowCount(), c.rows) << keys.size();
        EXPECT_EQ(sp->GetColumnCount(), c.cols) << keys.size();
        if (c.rows == 2) EXPECT_EQ(rowHeight(0), c.row0);
        if (c.cols == 2) EXPECT_EQ(columnWidth(0), c.col0);
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.cols; ++col) EXPECT_TRUE(pane(r, col)) << r << "," << col;
        // Back to one pane for the next case.
        if (sp->GetRowCount() > 1) sp->DeleteRow(1);
        if (sp->GetColumnCount() > 1) sp->DeleteColumn(1);
    }
}

TEST_F(Splitter, DraggingTheBoxesSplitsAndDraggingABarBelowTheMinimumJoins)
{
    const CRect in = inside();
    // The vertical box sits above the vertical scroll bar; it splits into rows.
    drag(CPoint(in.right + 3, 3), CPoint(in.Width() / 2, 200));
    ASSERT_EQ(sp->GetRowCount(), 2);
    EXPECT_EQ(rowHeight(0), 200);
    // The horizontal box, left of the horizontal scroll bar, splits into columns.
    drag(CPoint(3, in.bottom + 3), CPoint(300, in.Height() / 2));
    ASSERT_EQ(sp->GetColumnCount(), 2);
    EXPECT_EQ(columnWidth(0), 300);
    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "splitter_2x2"));
    // A bar moved within bounds moves; one dragged past the minimum removes the pane it squeezes.
    drag(CPoint(in.Width() / 4, 203), CPoint(in.Width() / 4, 250));
    EXPECT_EQ(rowHeight(0), 250);
    drag(CPoint(in.Width() / 4, 253), CPoint(in.Width() / 4, kMin - 10));
    EXPECT_EQ(sp->GetRowCount(), 1);
    drag(CPoint(303, 50), CPoint(in.right - kMin / 2, 50));
    EXPECT_EQ(sp->GetColumnCount(), 1);
    // A new split that leaves either pane below the minimum is not made.
    drag(CPoint(in.right + 3, 3), CPoint(in.Width() / 2, kMin - 20));
    EXPECT_EQ(sp->GetRowCount(), 1);
    EXPECT_TRUE(pane(0, 0));
}

TEST_F(Splitter, TheTrackerIsAnInvertedBarThatLeavesNoTrace)
{
    const CRect in = inside();
    const QImage* surface = kvWindowSurface(pane(0, 0)->m_hWnd);
    ASSERT_TRUE(surface);
    const QPoint onBar(in.Width() / 4, in.Height() / 2 + 2);
    const QRgb before = surface->pixel(onBar);
    frame->SendMessage(WM_COMMAND, ID_WINDOW_SPLIT);
    ASSERT_TRUE(sp->m_bTracking);
    surface = kvWindowSurface(pane(0, 0)->m_hWnd);
    EXPECT_EQ(surface->pixel(onBar) & 0xFFFFFF, (before ^ 0x808080) & 0xFFFFFF);
    EXPECT_EQ(sp->m_rectTracker, CRect(0, in.Height() / 2, in.right, in.Height() / 2 + sp->m_cySplitterGap));
    EXPECT_EQ(sp->m_rectTracker2, CRect(in.Width() / 2, 0, in.Width() / 2 + sp->m_cxSplitterGap, in.bottom));
    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "splitter_tracking"));
    key(VK_ESCAPE);
    EXPECT_EQ(sp->GetRowCount(), 1);
    EXPECT_EQ(sp->GetColumnCount(), 1);
    EXPECT_TRUE(sp->m_rectTracker.IsRectEmpty());
    EXPECT_NE(::GetCapture(), sp->m_hWnd);
    EXPECT_EQ(kvWindowSurface(pane(0, 0)->m_hWnd)->pixel(onBar), before);
}

TEST_F(Splitter, PanesKeepTheirScrollPositionsThroughSplitsAndJoins)
{
    scrollRow(0, 40);
    EXPECT_EQ(pane(0, 0)->vpos, 40);
    ASSERT_TRUE(sp->SplitRow(200));
    // The new row starts where the old one stood, then scrolls on its own.
    EXPECT_EQ(pane(1, 0)->vpos, 40);
    EXPECT_EQ(::GetScrollPos(sp->GetScrollBarOf(1, 0, SB_VERT), SB_CTL), 40);
    scrollRow(1, 70);
    EXPECT_EQ(pane(1, 0)->vpos, 70);
    EXPECT_EQ(pane(0, 0)->vpos, 40);
    // The panes of a row share its bar.
    ASSERT_TRUE(sp->SplitColumn(300));
    EXPECT_EQ(pane(1, 1)->vpos, 70);
    EXPECT_EQ(pane(0, 1)->vpos, 40);
    // Removing the first row leaves the second where it was.
    ScrollingView* kept = pane(1, 0);
    sp->DeleteRow(0);
    EXPECT_EQ(pane(0, 0), kept);
    EXPECT_EQ(kept->vpos, 70);
    EXPECT_EQ(::GetScrollPos(sp->GetScrollBarOf(0, 0, SB_VERT), SB_CTL), 70);
}

TEST_F(Splitter, TheActivePaneMovesToAPaneThatStays)
{
    ASSERT_TRUE(sp->SplitRow(200));
    int row = -1, col = -1;
    sp->SetActivePane(1, 0);
    EXPECT_EQ(sp->GetActivePane(&row, &col), pane(1, 0));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 0);
    sp->DeleteRow(1);
    EXPECT_EQ(sp->GetActivePane(), pane(0, 0));
    // A press in a pane makes it the active one.
    ASSERT_TRUE(sp->SplitRow(200));
    mfctest::click(pane(1, 0)->m_hWnd, QPoint(30, 30));
    EXPECT_EQ(sp->GetActivePane(&row, &col), pane(1, 0));
    EXPECT_EQ(row, 1);
    sp->DeleteRow(1);
    EXPECT_EQ(child->GetActiveView(), pane(0, 0));
    // Both panes show the one document.
    ASSERT_TRUE(sp->SplitColumn(300));
    EXPECT_EQ(pane(0, 1)->GetDocument(), pane(0, 0)->GetDocument());
    EXPECT_EQ(pane(0, 0)->GetDocument()->GetViews().size(), 2u);
}

// A press in a window inside a pane (a cell of a grid that does not take
// the focus itself) makes the pane the active view with the focus, also when
// it was the active view already and another pane had the focus.
TEST_F(Splitter, APressInAWindowInsideAPaneActivatesAndFocusesThePane)
{
    ASSERT_TRUE(sp->SplitRow(200));
    HWND inner = ::CreateWindowExA(0, plainChildClass(), "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 40, pane(1, 0)->m_hWnd,
                                   nullptr, nullptr, nullptr);
    ASSERT_TRUE(inner);
    struct Case {
        const char* what;
        bool paneActiveBefore;
    } cases[] = {{"another pane active", false}, {"the pane active, the focus elsewhere", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sp->SetActivePane(c.paneActiveBefore ? 1 : 0, 0);
        ::SetFocus(pane(0, 0)->m_hWnd);
        mfctest::drain();
        ASSERT_EQ(child->GetActiveView(), c.paneActiveBefore ? pane(1, 0) : pane(0, 0));
        mfctest::click(inner, QPoint(5, 5));
        EXPECT_EQ(child->GetActiveView(), pane(1, 0));
        EXPECT_EQ(::GetFocus(), pane(1, 0)->m_hWnd);
    }
    ::DestroyWindow(inner);
}

} // namespace

namespace {

// A frame whose first pane is a splitter opens with the splitter's first
// pane active and holding the keyboard, and gets it back from the frames.
TEST_F(Splitter, TheFirstPaneIsActiveAndTakesTheFocusOfItsFrames)
{
    EXPECT_EQ(child->GetActiveView(), pane(0, 0));
    EXPECT_EQ(::GetFocus(), pane(0, 0)->m_hWnd) << "the document opened";
    for (HWND given : {child->m_hWnd, frame->m_hWndMDIClient, frame->m_hWnd}) {
        ::SetFocus(nullptr);
        ::SetFocus(given);
        mfctest::drain();
        EXPECT_EQ(::GetFocus(), pane(0, 0)->m_hWnd) << "given to " << given;
    }
}

} // namespace
