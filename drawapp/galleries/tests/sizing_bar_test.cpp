// Sizing docking bars in a real frame: the row's length shared among them,
// the edges they offer, the caption band's pixels, the minimized state and
// the sizes kept in the profile.
#include "style_env.h"

#include "galleries/sizing_bar.h"

#include "mfc/app.h"
#include "mfc/gdiobj.h"
#include "win/gdi.h"
#include "win/user_qt.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace styletest;

namespace {

// addBar adds the number of bars made so far to this base, so a frame's bars get 0xE901, 0xE902
// and so on in the order of creation. A new frame counts from the base again, which lets a layout
// saved by one frame find the same ids in the next.
constexpr UINT kFirstBar = 0xE901;

// Owns the bar objects while the docking code holds plain pointers to them. Keeping them behind
// unique_ptr leaves their addresses unchanged when the vector grows, so those pointers and the
// references addBar hands out stay valid.
class BarFrame : public CFrameWnd {
public:
    std::vector<std::unique_ptr<CSizingControlBarG>> bars;
};

class SizingBars : public ::testing::Test {
protected:
    // Besides the framework, the restart tests call this by hand straight after TearDown to get a
    // fresh frame within one test. It must therefore depend on nothing left over from the previous
    // frame.
    void SetUp() override
    {
        ASSERT_TRUE(started());
        frame = new BarFrame;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Bars", WS_OVERLAPPEDWINDOW, CRect(30, 30, 630, 530), nullptr, 0));
        // Floating a bar creates its frame from this runtime class. The floating test downcasts
        // the parent frame to it.
        frame->m_pFloatingFrameClass = RUNTIME_CLASS(CSCBMiniDockFrameWnd);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        frame->ShowWindow(SW_SHOW);
        drain();
    }
    void TearDown() override
    {
        // The framework runs TearDown even when SetUp stopped at a fatal check, and the frame is
        // still null if started() failed.
        if (frame) {
            frame->DestroyWindow();
            drain();
        }
        // Drops the temporary CWnd wrappers that handle lookups have left behind, so none outlives
        // the windows just destroyed.
        CWnd::DeleteTempMap();
    }
    // Creates a bar that is a child of the frame but not yet docked; dockStacked or the test
    // places it. Failure is reported with EXPECT because the ASSERT macros return without a value
    // and cannot be used in a function that returns a reference.
    CSizingControlBarG& addBar(const char* title, CSize size = CSize(180, 150))
    {
        auto bar = std::make_unique<CSizingControlBarG>();
        const UINT id = kFirstBar + UINT(frame->bars.size());
        EXPECT_TRUE(bar->Create(title, frame, size, TRUE, id, WS_CHILD | WS_VISIBLE | CBRS_RIGHT | CBRS_SIZE_DYNAMIC));
        bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
        // Right is the one side allowed, so a bar that docks again after floating returns to a
        // vertical dock bar, where its length is m_szVert.cy.
        bar->EnableDocking(CBRS_ALIGN_RIGHT);
        frame->bars.push_back(std::move(bar));
        return *frame->bars.back();
    }
    // Bars stacked in one row of the right dock bar.
    void dockStacked()
    {
        // The first bar docks without a rectangle and opens the row. Later bars pass a rectangle
        // derived from the bar before them, which is what puts them into that row instead of a new
        // one.
        CControlBar* previous = nullptr;
        for (auto& b : frame->bars) {
            if (!previous) {
                frame->DockControlBar(b.get(), AFX_IDW_DOCKBAR_RIGHT);
            } else {
                CRect r;
                previous->GetWindowRect(&r);
                // One pixel lower than the previous bar: still over its row, but ordered after it.
                r.OffsetRect(0, 1);
                frame->DockControlBar(b.get(), AFX_IDW_DOCKBAR_RIGHT, &r);
            }
            // The next pass reads this bar's window rectangle, so the bar must already be laid out
            // where it docked.
            frame->RecalcLayout();
            previous = b.get();
        }
        drain();
    }
    BarFrame* frame = nullptr;
};

// Table test for the sharing of a row. Real bars are docked so that the row exists, then their
// lengths, minimums and flags are overwritten, so each result follows from the table and not from
// the frame's size.
TEST_F(SizingBars, DistributeRowSpaceSharesTheRow)
{
    struct Bar {
        int length, minimum;
        BOOL fixed, keep;
    };
    // The bars are listed from the top of the row down, and lengths holds the expected results in
    // the same order.
    struct Case {
        const char* what;
        int total;
        std::vector<Bar> bars;
        std::vector<int> lengths;
    };
    // Two bars of 150 occupy 148 each, 296 together. A total of 305 leaves 9 pixels, dealt out one
    // at a time: 5 to the first and 4 to the second, giving 155 and 154. For 260, 36 pixels must
    // go: the first bar stops at 140 after giving 10, and the second gives the other 26 and ends
    // at 124.
    const Case cases[] = {
        // A bar occupies its length less the 2 pixels it overlaps its neighbour by.
        {"a lone bar takes the rest", 402, {{150, 100, FALSE, FALSE}}, {404}},
        {"a lone fixed bar keeps its length", 402, {{150, 100, TRUE, FALSE}}, {150}},
        {"two bars grow one pixel each in turn", 305, {{150, 100, FALSE, FALSE}, {150, 100, FALSE, FALSE}}, {155, 154}},
        {"a 1-px difference goes to the first bar that may change",
         445,
         {{150, 100, TRUE, FALSE}, {150, 100, FALSE, FALSE}, {150, 100, FALSE, FALSE}},
         {150, 151, 150}},
        {"keep-size bars wait for a pass without progress",
         306,
         {{150, 100, FALSE, TRUE}, {150, 100, FALSE, FALSE}},
         {150, 160}},
        {"only keep-size bars: they change after all",
         302,
         {{150, 100, FALSE, TRUE}, {150, 100, FALSE, TRUE}},
         {153, 153}},
        {"shrinking stops at the minimums", 260, {{150, 140, FALSE, FALSE}, {150, 100, FALSE, FALSE}}, {140, 124}},
        {"the shortfall beyond the minimums stays",
         300,
         {{150, 100, TRUE, FALSE}, {150, 100, FALSE, FALSE}, {150, 100, FALSE, FALSE}},
         {150, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each bar is taken off the frame's list before its window is destroyed, so the frame
        // keeps no pointer to an object that the clear below deletes. Emptying the vector also
        // restarts the ids for the next case.
        for (auto& b : frame->bars) frame->RemoveControlBar(b.get()), b->DestroyWindow();
        frame->bars.clear();
        for (size_t i = 0; i < c.bars.size(); ++i) addBar("Bar");
        dockStacked();
        std::vector<CSizingControlBar*> row;
        int me = -1;
        // Fills the vector with the bars of the caller's row in docking order and sets the index
        // to the caller's own place. The checks after it make sure that row[i] really stands for
        // c.bars[i].
        frame->bars[0]->GetRowBars(row, me);
        ASSERT_EQ(row.size(), c.bars.size());
        ASSERT_EQ(me, 0);
        for (size_t i = 0; i < c.bars.size(); ++i) {
            CSizingControlBar* b = row[i];
            // The table's lengths go into the cy members, which are the lengths along the row only
            // while the bars are docked vertically.
            ASSERT_TRUE(b->IsVertDocked());
            b->m_szVert.cy = c.bars[i].length;
            b->m_szMinVert.cy = c.bars[i].minimum;
            b->m_bFixedSize = c.bars[i].fixed;
            b->m_bKeepSize = c.bars[i].keep;
        }
        // Called on one bar, but it writes the new lengths of the whole row.
        EXPECT_TRUE(row[0]->DistributeRowSpace(c.total, FALSE));
        std::vector<int> got;
        for (CSizingControlBar* b : row) {
            got.push_back(b->m_szVert.cy);
            // The keep-size request holds for one distribution: the flag is clear afterwards, also
            // in the case where it protected the bar.
            EXPECT_FALSE(b->m_bKeepSize);
        }
        EXPECT_EQ(got, c.lengths);
    }
}

// Each minimum of 150 occupies 148 pixels, 296 for the two, while the row is offered 100. What
// happens then depends on which bar asks: the first shrinks to its minimum and stays, the second
// is moved to a row of its own.
TEST_F(SizingBars, RowsTooShortForTheMinimumsSplitOrShrink)
{
    addBar("A");
    addBar("B");
    dockStacked();
    std::vector<CSizingControlBar*> order;
    int at;
    // The bars are taken in docking order rather than creation order, because the two halves of
    // the test need to know which one comes first.
    frame->bars[0]->GetRowBars(order, at);
    ASSERT_EQ(order.size(), 2u);
    CSizingControlBar& a = *order[0];
    CSizingControlBar& b = *order[1];
    a.m_szMinVert.cy = b.m_szMinVert.cy = 150;
    // At this bar: it takes its minimum.
    a.m_szVert.cy = 300;
    EXPECT_TRUE(a.DistributeRowSpace(100, FALSE));
    EXPECT_EQ(a.m_szVert.cy, 150);
    // Before this bar: the row ends after the bar before it.
    const int slotsBefore = a.m_pDockBar->m_arrBars.GetSize();
    // FALSE tells the caller that the row was split instead of shared. The array of the dock bar
    // marks the end of a row with a null entry, so a split shows as exactly one more slot.
    EXPECT_FALSE(b.DistributeRowSpace(100, FALSE));
    EXPECT_EQ(a.m_pDockBar->m_arrBars.GetSize(), slotsBefore + 1);
    std::vector<CSizingControlBar*> row;
    int me;
    b.GetRowBars(row, me);
    EXPECT_EQ(row.size(), 1u);
}

// Follows one splitter from hit test to cursor to drag. It has two sides, the bottom edge of the
// upper bar and the top edge of the lower one, and both must agree on whether it can be moved.
TEST_F(SizingBars, OnlyTheSplitterBetweenTwoStackedNonFixedBarsIsOffered)
{
    addBar("Layers");
    addBar("Objects");
    dockStacked();
    frame->RecalcLayout();
    drain();
    std::vector<CSizingControlBar*> row;
    int me;
    frame->bars[0]->GetRowBars(row, me);
    ASSERT_EQ(row.size(), 2u);
    CSizingControlBar& a = *row[0];
    CSizingControlBar& b = *row[1];
    CRect ra, rb;
    a.GetWindowRect(&ra);
    b.GetWindowRect(&rb);
    // Everything below assumes that a lies above b, so a failure here prints the rectangles and
    // lengths.
    ASSERT_LT(ra.bottom, rb.bottom) << ra.left << "," << ra.top << " " << rb.left << "," << rb.top << "," << rb.right
                                    << " sizes " << a.m_szVert.cy << " " << b.m_szVert.cy;
    // Halfway across the bar, so the points near the top and bottom edges stay clear of the left
    // and right ones.
    const int x = ra.CenterPoint().x;
    EXPECT_EQ(a.HitTest(CPoint(x, ra.bottom - 2)), UINT(HTBOTTOM));
    EXPECT_EQ(b.HitTest(CPoint(x, rb.top + 2)), UINT(HTTOP));
    EXPECT_EQ(a.HitTest(CPoint(x, ra.top + 2)), UINT(HTCLIENT)) << "the row's first bar has no top edge";
    EXPECT_EQ(b.HitTest(CPoint(x, rb.bottom - 2)), UINT(HTCLIENT));
    EXPECT_EQ(a.HitTest(CPoint(ra.left + 2, ra.CenterPoint().y)), UINT(HTCLIENT)) << "the row's width is never dragged";
    // Moving the splitter would change both bars, so fixing one of them withdraws it on both
    // sides. The points then answer HTNOWHERE rather than the HTCLIENT of an edge that offers no
    // splitter at all.
    b.m_bFixedSize = TRUE;
    EXPECT_EQ(a.HitTest(CPoint(x, ra.bottom - 2)), UINT(HTNOWHERE));
    EXPECT_EQ(b.HitTest(CPoint(x, rb.top + 2)), UINT(HTNOWHERE));
    // The cursor checks and the drag below need the splitter back.
    b.m_bFixedSize = FALSE;

    // The pointer over the splitter, moved there as the desktop moves it,
    // shows the up-down sizing arrows; inside a bar it does not.
    const struct {
        CSizingControlBar* bar;
        int y;
        // IDC_ARROW in this column only means that the up-down arrows must not appear; the loop
        // does not demand the arrow itself.
        LPCSTR cursor;
    } points[] = {{&a, ra.bottom - 2, IDC_SIZENS}, {&b, rb.top + 2, IDC_SIZENS}, {&b, rb.CenterPoint().y, IDC_ARROW}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.y);
        QWidget* bw = kvWidgetOfWindow(p.bar->m_hWnd);
        ASSERT_NE(bw, nullptr);
        ::SetCursor(::LoadCursorA(nullptr, p.cursor == IDC_ARROW ? IDC_SIZEWE : IDC_ARROW));
        // The cursor was set to a different shape just before, so a match cannot be left over from
        // the previous point. The event goes straight to the widget and needs both its local and
        // its global position, since no real pointer moves.
        const QPointF global(x, p.y);
        QMouseEvent move(QEvent::MouseMove, bw->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bw, &move);
        drain();
        if (p.cursor != IDC_ARROW)
            EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, p.cursor));
        else
            EXPECT_NE(::GetCursor(), ::LoadCursorA(nullptr, IDC_SIZENS));
    }

    // The splitter dragged: the tracker stops at the minimums; one layout at release.
    QWidget* w = kvWidgetOfWindow(frame->m_hWnd);
    ASSERT_NE(w, nullptr);
    const QImage docked = w->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&docked, "sizing_bars_docked"));
    const int aBefore = a.m_szVert.cy, bBefore = b.m_szVert.cy;
    a.StartTracking(HTBOTTOM, CPoint(x, ra.bottom - 2));
    // The splitter can travel up by what a may lose and down by what b may lose, with 100 as the
    // minimum of both. Lengths of 200 and 240, for example, would give 100 + 140 = 240.
    EXPECT_EQ(a.m_nTrackPosMax - a.m_nTrackPosMin, (aBefore - 100) + (bBefore - 100));
    // The pointer goes far past the limit, so the position has to be clamped rather than followed.
    a.UpdateTracking(CPoint(x, ra.bottom - 2 - 1000));
    EXPECT_EQ(a.m_szVert.cy, 100) << "never below the minimum";
    // What one bar loses the other gains, so the sum of the lengths is the same before and after.
    EXPECT_EQ(b.m_szVert.cy, aBefore + bBefore - 100);
    CRect still;
    // Tracking has already changed m_szVert, yet the windows keep their old rectangles until the
    // layout after the release.
    a.GetWindowRect(&still);
    EXPECT_EQ(still, ra) << "nothing is laid out while tracking";
    a.StopTracking();
    frame->RecalcLayout(); // the delayed layout, as the idle time runs it
    drain();
    a.GetWindowRect(&still);
    EXPECT_EQ(still.Height(), 100);
    b.GetWindowRect(&still);
    EXPECT_EQ(still.Height(), aBefore + bBefore - 100);
    EXPECT_EQ(still.top, ra.top + 100) << "the bars touch";
}

// Double clicks go to (20, -8): the negative y lies above the client area, in the bar's own
// caption band. The first one docks the floating bar and the second floats it again.
TEST_F(SizingBars, AFloatingBarAnswersClientEverywhereAndDoubleClicksDockIt)
{
    CSizingControlBarG& a = addBar("Layers");
    dockStacked();
    frame->FloatControlBar(&a, CPoint(100, 120));
    drain();
    ASSERT_TRUE(a.IsFloating());
    EXPECT_TRUE(a.IsFloatingSide());
    CRect r;
    a.GetWindowRect(&r);
    // One pixel inside the corner is where a sizing border would answer; while floating, the bar
    // leaves that to its mini frame.
    EXPECT_EQ(a.HitTest(CPoint(r.left + 1, r.top + 1)), UINT(HTCLIENT));
    EXPECT_NE(DYNAMIC_DOWNCAST(CSCBMiniDockFrameWnd, a.GetParentFrame()), nullptr);
    auto* mini = DYNAMIC_DOWNCAST(CSCBMiniDockFrameWnd, a.GetParentFrame());
    EXPECT_EQ(mini->GetSizingBar(), &a);
    EXPECT_FALSE(mini->GetStyle() & WS_CAPTION) << "the bar's caption band is the only caption";
    ::SendMessageA(a.m_hWnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, -8));
    drain();
    EXPECT_FALSE(a.IsFloating());
    // Back in a vertical dock bar, the right one being the only side addBar enables.
    EXPECT_TRUE(a.IsVertDocked());
    ::SendMessageA(a.m_hWnd, WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, -8));
    drain();
    EXPECT_TRUE(a.IsFloating());
}

// Checks the gradient twice: first FillGradient alone on a memory bitmap, where the colours can be
// computed exactly, then the band as a docked bar paints it.
TEST_F(SizingBars, TheCaptionBandIsAGradientOfTheActiveCaptionColours)
{
    // FillGradient's columns by the formula.
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // Made from the screen DC on purpose: a new memory DC holds a monochrome bitmap, and one made
    // compatible with that would have no colours to compare.
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, 100, 10);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    CDC cdc;
    cdc.Attach(dc);
    // Column x gets from + (to - from) * x / width, with the width of 100 as divisor. Column 99 is
    // therefore 99, 198 and 200 - 198 = 2, just short of the end colour, and column 50 is exactly
    // halfway.
    FillGradient(&cdc, CRect(0, 0, 100, 10), RGB(0, 0, 200), RGB(100, 200, 0));
    EXPECT_EQ(::GetPixel(dc, 0, 5), RGB(0, 0, 200));
    EXPECT_EQ(::GetPixel(dc, 99, 5), RGB(99, 198, 2));
    EXPECT_EQ(::GetPixel(dc, 50, 5), RGB(50, 100, 100));
    // The CDC would otherwise delete the DC in its destructor, after the plain calls below have
    // already done so.
    cdc.Detach();
    ::SelectObject(dc, old);
    ::DeleteObject(bmp);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);

    BOOL gradient = FALSE;
    EXPECT_TRUE(::SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0));
    EXPECT_TRUE(gradient);
    CSizingControlBarG& a = addBar("Layers");
    dockStacked();
    drain();
    QImage img = kvWidgetOfWindow(a.m_hWnd)->grab().toImage();
    const COLORREF from = ::GetSysColor(COLOR_ACTIVECAPTION);
    // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the channels are
    // reordered. The mask drops the alpha byte, as it does for the pixel compared.
    auto rgb = [](COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFFu; };
    // Near the left edge, where the gradient starts.
    EXPECT_EQ(img.pixel(2, 10) & 0xFFFFFFu, rgb(from));
    EXPECT_FALSE(a.m_rcClose.IsRectEmpty());
    EXPECT_TRUE(a.m_rcMinimize.IsRectEmpty()) << "a docked bar shows only the close button";
}

// Drives the caption buttons with real mouse messages: a press on close released elsewhere is
// ignored, and a click on minimize rolls the bar up and a second one restores the size it had.
TEST_F(SizingBars, MinimizingRollsTheFloatingBarUpAndCloseReleasedOutsideDoesNothing)
{
    CSizingControlBarG& a = addBar("Layers", CSize(200, 240));
    dockStacked();
    frame->FloatControlBar(&a, CPoint(100, 120));
    drain();
    ::RedrawWindow(a.m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    drain();
    // The button rectangles are read only after the frame has been redrawn, since the clicks are
    // aimed at their centres.
    ASSERT_FALSE(a.m_rcMinimize.IsRectEmpty());
    QImage floating = kvWidgetOfWindow(a.GetParentFrame()->m_hWnd)->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&floating, "sizing_bar_floating"));

    // Close pressed and released outside the button.
    CPoint origin = a.m_rcClose.CenterPoint();
    CRect w, c;
    a.GetWindowRect(&w);
    POINT o{0, 0};
    ::ClientToScreen(a.m_hWnd, &o);
    // The button rectangles count from the window's corner, mouse messages from the client area's.
    // With the window at (100, 120) and the client area at (104, 140), the point (10, 5) becomes
    // (6, -15). The lambda refers to w and o themselves, so both must be read again whenever the
    // bar has changed its place or shape.
    auto client = [&](CPoint window) { return MAKELPARAM(window.x + w.left - o.x, window.y + w.top - o.y); };
    ::SendMessageA(a.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, client(origin));
    ::SendMessageA(a.m_hWnd, WM_LBUTTONUP, 0, client(CPoint(origin.x - 60, origin.y + 40)));
    drain();
    EXPECT_TRUE(a.IsWindowVisible());

    // Taken before rolling up, to compare with the stored height and with the size after
    // restoring.
    const CSize before = a.m_szFloat;
    const CPoint m = a.m_rcMinimize.CenterPoint();
    ::SendMessageA(a.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, client(m));
    ::SendMessageA(a.m_hWnd, WM_LBUTTONUP, 0, client(m));
    drain();
    ASSERT_TRUE(a.IsMinimized());
    a.GetWindowRect(&w);
    EXPECT_EQ(w.Height(), CSizingControlBar::kMinimizedHeight);
    a.GetClientRect(&c);
    // Only the band is left, and it lies outside the client area.
    EXPECT_TRUE(c.IsRectEmpty());
    QImage rolled = kvWidgetOfWindow(a.GetParentFrame()->m_hWnd)->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&rolled, "sizing_bar_minimized"));

    // Stored unminimized.
    a.m_sSection = "Galleries\\TestBar";
    a.SaveState();
    CWinApp* app = AfxGetApp();
    // The profile gets the unrolled height together with the minimized flag. If the rolled-up
    // height were stored, the size to go back to would be lost.
    EXPECT_EQ(int(app->GetProfileInt("Galleries\\TestBar", "sizeFloatCY", 0)), before.cy);
    EXPECT_EQ(int(app->GetProfileInt("Galleries\\TestBar", "minimized", 0)), 1);

    // Rolling up changed the window, so the values behind client() are refreshed before the second
    // click.
    a.GetWindowRect(&w);
    ::ClientToScreen(a.m_hWnd, &(o = POINT{0, 0}));
    ::SendMessageA(a.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, client(a.m_rcMinimize.CenterPoint()));
    ::SendMessageA(a.m_hWnd, WM_LBUTTONUP, 0, client(a.m_rcMinimize.CenterPoint()));
    drain();
    EXPECT_FALSE(a.IsMinimized());
    EXPECT_EQ(a.m_szFloat, before);
}

// If the bars were laid out one after the other, the first would be alone in the row and take all
// of it, losing its own length. Both must therefore be counted in the same layout.
TEST_F(SizingBars, StackedBarsShownTogetherKeepTheLengthsTheyHad)
{
    // As a restored layout shows them: both hidden, then shown by the next
    // layout, each with the length it had when the program ended.
    CSizingControlBarG& a = addBar("Layers");
    CSizingControlBarG& b = addBar("Objects");
    dockStacked();
    CRect ra, rb;
    a.GetWindowRect(&ra);
    b.GetWindowRect(&rb);
    ASSERT_EQ(ra.left, rb.left) << "stacked";
    const int total = ra.Height() + rb.Height();
    // Without delay: the bar is hidden at once, so both are gone before the lengths are changed.
    frame->ShowControlBar(&a, FALSE, FALSE);
    frame->ShowControlBar(&b, FALSE, FALSE);
    drain();
    // The two lengths add up to the old total, so the row is exactly filled and the layout has no
    // reason to change either.
    a.m_szVert.cy = 130;
    b.m_szVert.cy = total - 130;
    // The last argument delays the showing, so both bars appear together in the RecalcLayout
    // below.
    frame->ShowControlBar(&a, TRUE, TRUE);
    frame->ShowControlBar(&b, TRUE, TRUE);
    frame->RecalcLayout();
    drain();
    a.GetWindowRect(&ra);
    b.GetWindowRect(&rb);
    EXPECT_EQ(ra.Height(), 130);
    EXPECT_EQ(rb.Height(), total - 130);
}

// Two passes stand for two runs of the program: the first moves the splitter and saves, the second
// loads and compares. The frame and its bars are rebuilt in between, so only the profile carries
// the heights over.
TEST_F(SizingBars, StackedBarsKeepTheirSplitOverARestart)
{
    const char* profile = "Toolbars\\Stacked";
    int heights[2] = {};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        CSizingControlBarG& a = addBar("Layers");
        CSizingControlBarG& b = addBar("Objects");
        a.m_sSection = "Galleries\\StackedA";
        b.m_sSection = "Galleries\\StackedB";
        // The lengths are loaded before the bars are docked, so the first layout already finds
        // them.
        a.LoadState();
        b.LoadState();
        if (run == 0) {
            dockStacked();
        } else {
            // As the main window makes them: hidden, each docked on its own,
            // the saved layout loaded while the window is not yet shown nor
            // at its size, then the window placed and shown.
            CRect placed;
            // The full size is kept here because the window is halved next, from 500 to 250 pixels
            // high. The saved lengths do not fit then, and being squeezed for a while must not
            // replace them.
            frame->GetWindowRect(&placed);
            frame->ShowWindow(SW_HIDE);
            ::SetWindowPos(frame->m_hWnd, nullptr, 0, 0, placed.Width(), placed.Height() / 2,
                           SWP_NOMOVE | SWP_NOZORDER);
            for (auto* bar : {&a, &b}) {
                frame->ShowControlBar(bar, FALSE, FALSE);
                // No rectangle is passed, so the bars are not stacked here as dockStacked does it;
                // being stacked again has to come from LoadBarState.
                frame->DockControlBar(bar, AFX_IDW_DOCKBAR_RIGHT);
            }
            frame->LoadBarState(profile);
            frame->RecalcLayout();
            drain();
            ::SetWindowPos(frame->m_hWnd, nullptr, 0, 0, placed.Width(), placed.Height(), SWP_NOMOVE | SWP_NOZORDER);
            frame->ShowWindow(SW_SHOW);
            frame->RecalcLayout();
        }
        drain();
        CRect ra, rb;
        a.GetWindowRect(&ra);
        b.GetWindowRect(&rb);
        // An equal left edge shows that the bars share one row; in rows of their own they would
        // lie side by side.
        ASSERT_EQ(ra.left, rb.left) << "stacked";
        if (run == 0) {
            // The splitter moved 60 pixels up.
            a.StartTracking(HTBOTTOM, CPoint(ra.CenterPoint().x, ra.bottom - 2));
            a.UpdateTracking(CPoint(ra.CenterPoint().x, ra.bottom - 62));
            a.StopTracking();
            // StopTracking leaves the layout pending, so it is run here before the heights are
            // measured.
            frame->RecalcLayout();
            drain();
            a.GetWindowRect(&ra);
            b.GetWindowRect(&rb);
            heights[0] = ra.Height();
            heights[1] = rb.Height();
        } else {
            EXPECT_EQ(ra.Height(), heights[0]);
            EXPECT_EQ(rb.Height(), heights[1]);
        }
        // Two stores work together: the frame's profile keeps which bars are docked where, and
        // each bar's own section keeps its sizes.
        frame->SaveBarState(profile);
        a.SaveState();
        b.SaveState();
        // Plays the restart. It also runs after the last pass, so the framework's own TearDown
        // finds a live frame to destroy. The references a and b are dead from here on and are made
        // anew by the next pass.
        TearDown();
        SetUp();
    }
}

// Each run saves the position it has just restored, so an offset added by one save and load would
// build up. Every later run is compared with the first one and not with its predecessor, which
// also reveals a slow drift.
TEST_F(SizingBars, AFloatingBarStaysPutOverThreeRestarts)
{
    const char* profile = "Toolbars\\Toolbar";
    CPoint first;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        CSizingControlBarG& bar = addBar("Layers");
        bar.m_sSection = "Galleries\\Restarts";
        bar.LoadState(); // while it is made, before the layout is restored
        dockStacked();
        if (run == 0) {
            frame->FloatControlBar(&bar, CPoint(210, 160));
        } else {
            // The bar was docked a moment ago and nothing here floats it, so only the loaded
            // layout can make the check for floating pass.
            frame->LoadBarState(profile);
        }
        drain();
        ASSERT_TRUE(bar.IsFloating());
        CRect r;
        // The mini frame's corner is compared, since it is the frame that is placed on the screen.
        bar.GetParentFrame()->GetWindowRect(&r);
        if (run == 0)
            first = r.TopLeft();
        else
            EXPECT_EQ(r.TopLeft(), first);
        frame->SaveBarState(profile);
        bar.SaveState();
        TearDown();
        SetUp();
    }
}

// Works on bars without a window: LoadState and SaveState need only the members and the section
// name. The stored values include two below the minimum of 100, a width of 40 and a floating
// height of 10.
TEST_F(SizingBars, StoredSizesAreRaisedToTheMinimumsAndFixedBarsIgnoreThem)
{
    CWinApp* app = AfxGetApp();
    const char* s = "Galleries\\Stored";
    app->WriteProfileInt(s, "sizeHorzCX", 40);
    app->WriteProfileInt(s, "sizeHorzCY", 300);
    app->WriteProfileInt(s, "sizeVertCX", 333);
    app->WriteProfileInt(s, "sizeVertCY", 260);
    app->WriteProfileInt(s, "sizeFloatCX", 250);
    app->WriteProfileInt(s, "sizeFloatCY", 10);
    app->WriteProfileInt(s, "minimized", 1);
    CSizingControlBarG bar;
    bar.m_sSection = s;
    bar.LoadState();
    EXPECT_EQ(bar.m_szHorz, CSize(100, 300));
    EXPECT_EQ(bar.m_szVert, CSize(200, 260)) << "sizeVertCX is not read";
    EXPECT_TRUE(bar.IsMinimized()) << "not docked yet counts as floating";
    // While minimized, the height is that of the band. The stored 10 shows up only after
    // SetMinimized(FALSE), already raised to 100.
    EXPECT_EQ(bar.m_szFloat, CSize(250, CSizingControlBar::kMinimizedHeight));
    bar.SetMinimized(FALSE);
    EXPECT_EQ(bar.m_szFloat, CSize(250, 100));

    CSizingControlBarG fixed;
    fixed.m_bFixedSize = TRUE;
    fixed.m_sSection = s;
    app->WriteProfileInt(s, "minimized", 0);
    fixed.LoadState();
    // The defaults stay although the profile holds a length of 260.
    EXPECT_EQ(fixed.m_szVert, CSize(200, 200));
    fixed.m_szVert = CSize(210, 220);
    fixed.SaveState();
    // The 220 replaces the 260 written above, so saving is not skipped the way loading is.
    EXPECT_EQ(int(app->GetProfileInt(s, "sizeVertCY", 0)), 220) << "a fixed bar still stores its sizes";
}

} // namespace
