// Zoom modes, the previous-zoom store, scroll moves, the scroll record and
// the scroll-bar messages of a view, over the real mapper and back buffer on
// an offscreen window with its own scroll bars.
#include "view_zoom.h"

#include "kmf/render/device.h"
#include "kmf/render/mapper.h"
#include "win/gdi.h"
#include "win/user.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using kmf::render::view::CViewZoom;
using kmf::render::view::IViewZoomHost;

namespace {

// Answers paint and erase messages without drawing, so the window keeps the pixels that a test or
// the scrolling code put there. Everything else goes to the default procedure.
LRESULT CALLBACK quietProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_PAINT) {
        // BeginPaint and EndPaint validate the update region even though nothing is drawn; without
        // them WM_PAINT would keep coming back.
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcA(h, msg, wp, lp);
}

// Registers the window class on the first call only, through the initialiser of a local static. A
// second registration under the same name would fail, so later calls just return the name.
const char* quietClass()
{
    static bool done = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = quietProc;
        wc.lpszClassName = "KmfViewZoomTestQuiet";
        return RegisterClassA(&wc) != 0;
    }();
    (void)done;
    return "KmfViewZoomTestQuiet";
}

// Runs a fixed number of passes because handling one event may post another; a single pass could
// leave those for the middle of a test.
void drain()
{
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

bool SameState(const tagMORZOOMSTATE& a, const tagMORZOOMSTATE& b)
{
    return a.dwFlags == b.dwFlags && EqualRect(&a.rcView, &b.rcView);
}

// Stands in for the view: hands out the mapper and device, and records every command, event, draw
// and scroll end so that a test can check their number and order.
struct Host : IViewZoomHost {
    CMapper* mapper = nullptr;
    CDestDevice* device = nullptr;
    std::vector<int> commands;
    std::vector<int> events;
    int draws = 0;
    RECT lastDrawRect{};
    bool lastDrawHadRect = false;
    RECT lastDrawRegionBox{};
    int scrollEnds = 0;
    SIZE endOffset{};
    int marks = 0;
    bool haveObjects = false;
    RECT objects{};

    CMapper* ZoomMapper() override { return mapper; }
    CDestDevice* ZoomDevice() override { return device; }
    void ZoomCommand(int code) override { commands.push_back(code); }
    void ZoomToolEvent(int code) override { events.push_back(code); }
    void ZoomDrawAll(const RECT* rect, HRGN region) override
    {
        ++draws;
        lastDrawHadRect = rect != nullptr;
        if (rect) lastDrawRect = *rect;
        // Cleared first, so that a draw without a region leaves an empty box and not the one of an
        // earlier draw.
        lastDrawRegionBox = RECT{};
        if (region) GetRgnBox(region, &lastDrawRegionBox);
    }
    void ZoomScrollEnded(int dx, int dy) override
    {
        ++scrollEnds;
        endOffset = SIZE{dx, dy};
    }
    // The rectangle is written only when the answer is true; on false the caller's value stays as
    // it was.
    bool ZoomObjectsBounds(RECT* b) override
    {
        if (haveObjects) *b = objects;
        return haveObjects;
    }
    bool ZoomSelectionBounds(RECT*) override { return false; }
    void ZoomMarkCommands() override { ++marks; }

    // The depth of open pauses: command 1 adds one and any other code takes one away. The list {1,
    // 2} gives 0, and {1} alone gives 1.
    int Paused() const
    {
        int depth = 0;
        for (int c : commands) depth += c == 1 ? 1 : -1;
        return depth;
    }
};

struct ViewZoomTest : ::testing::Test {
    CSheetUnit sheet{25400, 0, 210000, 297000};
    RECT client{0, 0, 400, 500};
    CMapper* mapper = nullptr;
    HWND window = nullptr;
    CBmpScrDevice* device = nullptr;
    Host host;
    // Declared after host, whose address it takes, so it is also destroyed before host.
    CViewZoom zoom{&host};

    void SetUp() override
    {
        mapper = new CMapper;
        mapper->OInit(&sheet, nullptr, &client);
        mapper->ZoomPage();
        // The window is 20 pixels wider and higher than the 400 by 500 client rectangle given to
        // the mapper, which leaves room for the two scroll bars.
        window = CreateWindowExA(0, quietClass(), "", WS_POPUP | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0, 420, 520,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        device = new CBmpScrDevice;
        ASSERT_EQ(device->Init(mapper, window, SIZE{400, 500}), 1);
        host.mapper = mapper;
        host.device = device;
        drain();
    }
    // Runs even when SetUp stopped at a failed assertion, hence the checks for a null device or
    // window. The device goes first because it was initialised with both the window and the
    // mapper.
    void TearDown() override
    {
        if (device) device->Release();
        if (window) DestroyWindow(window);
        mapper->Release();
    }

    tagMORZOOMSTATE State()
    {
        tagMORZOOMSTATE s{};
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function that
        // returns one can't do.
        EXPECT_EQ(zoom.GetZoomState(&s), S_OK);
        return s;
    }
    RECT View()
    {
        RECT v;
        mapper->GetView(&v);
        return v;
    }
    // Zoomed in twice about the page's middle, so that both ways scroll.
    void ZoomIn()
    {
        tagMORZOOMDATA d{};
        d.point = POINT{105000, 148500};
        // A failed assertion in this helper leaves only the helper; the calling test goes on with
        // whatever state was reached.
        ASSERT_EQ(zoom.Zoom(VIEWZOOM_PLUS2_AT, &d), S_OK);
        // Bars are attached after the zoom, so that the need for scrolling is worked out from the
        // magnified view.
        ASSERT_EQ(zoom.EnableScroll(window, SB_HORZ, window, SB_VERT), S_OK);
        ASSERT_EQ(zoom.ScrollRecord().bHNeeded, 1);
        ASSERT_EQ(zoom.ScrollRecord().bVNeeded, 1);
        // What the set-up recorded is dropped, so a test counts only the calls it causes itself.
        host.commands.clear();
        host.events.clear();
        host.draws = 0;
    }
};

TEST_F(ViewZoomTest, PreviousZoomSwapsAndNeedsAStoredZoom)
{
    EXPECT_EQ(zoom.Zoom(VIEWZOOM_PREVIOUS, nullptr), S_FALSE);
    EXPECT_EQ(host.draws, 0);
    EXPECT_EQ(host.marks, 0) << "mode 8 does not store the previous zoom";

    const tagMORZOOMSTATE page = State();
    ASSERT_EQ(zoom.Zoom(VIEWZOOM_PLUS, nullptr), S_OK);
    const tagMORZOOMSTATE plus = State();
    ASSERT_FALSE(SameState(page, plus));

    // Each return to the previous zoom also stores the one it leaves: the first call goes back to
    // the page and the second goes forward to the magnified view again.
    EXPECT_EQ(zoom.Zoom(VIEWZOOM_PREVIOUS, nullptr), S_OK);
    EXPECT_TRUE(SameState(State(), page));
    EXPECT_EQ(zoom.Zoom(VIEWZOOM_PREVIOUS, nullptr), S_OK);
    EXPECT_TRUE(SameState(State(), plus));
    EXPECT_EQ(host.Paused(), 0);
    // One event and one draw for each of the three zooms that took effect; the refused call at the
    // start adds neither.
    EXPECT_EQ(host.events, (std::vector<int>{420, 420, 420}));
    EXPECT_EQ(host.draws, 3);
}

TEST_F(ViewZoomTest, PageOnceFitsWithoutStayingFitted)
{
    ASSERT_EQ(zoom.Zoom(VIEWZOOM_PLUS, nullptr), S_OK);
    ASSERT_EQ(zoom.Zoom(VIEWZOOM_PAGE_ONCE, nullptr), S_OK);
    EXPECT_EQ(mapper->GetFitFlag(), 0);
    RECT once;
    mapper->GetZoomRect(&once);
    // Mode 1 is the reference: it must reach the same rectangle, but leaves the fit flag set where
    // the one-time fit leaves it at 0.
    ASSERT_EQ(zoom.Zoom(1, nullptr), S_OK);
    EXPECT_NE(mapper->GetFitFlag(), 0);
    RECT fitted;
    mapper->GetZoomRect(&fitted);
    EXPECT_TRUE(EqualRect(&once, &fitted));
}

TEST_F(ViewZoomTest, ToggleAtPointMagnifiesTwiceThenReturnsToThePage)
{
    const tagMORZOOMSTATE page = State();
    tagMORZOOMDATA d{};
    d.point = POINT{50000, 60000};
    ASSERT_EQ(zoom.Zoom(VIEWZOOM_TOGGLE_AT, &d), S_OK);
    RECT pageRect, z;
    mapper->GetPage(&pageRect);
    mapper->GetZoomRect(&z);
    // The client's proportion is 400 / 500 = 0.8 and the sheet's 210 / 297 = 0.71, so a fitted
    // rectangle need not give the same ratio both ways. The larger ratio is taken as the
    // magnification.
    const double r = std::max(double(pageRect.right - pageRect.left) / (z.right - z.left),
                              double(pageRect.bottom - pageRect.top) / (z.bottom - z.top));
    EXPECT_NEAR(r, 2.0, 0.05);
    EXPECT_TRUE(SameState(zoom.PreviousZoom(), page));
    ASSERT_EQ(zoom.Zoom(VIEWZOOM_TOGGLE_AT, &d), S_OK);
    EXPECT_TRUE(SameState(State(), page));
}

TEST_F(ViewZoomTest, UnknownModeChangesNothingButStoresThePreviousZoom)
{
    // After this zoom the stored previous state is the page. Only a store made by the unknown mode
    // itself can turn it into the current state, which is what the check on PreviousZoom relies
    // on.
    ASSERT_EQ(zoom.Zoom(VIEWZOOM_PLUS, nullptr), S_OK);
    const tagMORZOOMSTATE before = State();
    host.events.clear();
    host.draws = 0;
    EXPECT_EQ(zoom.Zoom(17, nullptr), E_NOTIMPL);
    EXPECT_TRUE(SameState(State(), before));
    EXPECT_TRUE(SameState(zoom.PreviousZoom(), before));
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(host.draws, 0);
    EXPECT_EQ(host.Paused(), 0);
    // The modes that read their argument refuse a null one.
    EXPECT_EQ(zoom.Zoom(VIEWZOOM_RECT, nullptr), E_INVALIDARG);
}

TEST_F(ViewZoomTest, ObjectModesFitTheObjectsAndTightFitDoesNothingTwice)
{
    host.haveObjects = true;
    host.objects = RECT{80000, 90000, 20000, 40000}; // unnormalised on purpose
    ASSERT_EQ(zoom.Zoom(VIEWZOOM_OBJECTS_TIGHT, nullptr), S_OK);
    RECT z;
    mapper->GetZoomRect(&z);
    // The zoom rectangle must hold the objects' span from 20000 to 80000, with 100 units of slack
    // on either side for rounding.
    EXPECT_LE(z.left, 20000 + 100);
    EXPECT_GE(z.right, 80000 - 100);
    const int draws = host.draws;
    EXPECT_EQ(zoom.Zoom(VIEWZOOM_OBJECTS_TIGHT, nullptr), S_FALSE);
    EXPECT_EQ(host.draws, draws);

    struct Row {
        bool have;
        // Two reasons to fall back to the page: no objects at all, and bounds that start 2000000
        // units left of the sheet, nearly ten times its width.
        RECT bounds;
    } rows[] = {{false, {}}, {true, RECT{-2000000, 0, 1000, 1000}}};
    for (const Row& row : rows) {
        host.haveObjects = row.have;
        host.objects = row.bounds;
        ASSERT_EQ(zoom.Zoom(VIEWZOOM_OBJECTS, nullptr), S_OK);
        tagMORZOOMSTATE s = State();
        // The state is captured first; fitting the mapper directly then gives the page zoom to
        // compare it with.
        mapper->ZoomPage();
        EXPECT_TRUE(SameState(s, State())) << "falls back to the page";
    }
    EXPECT_EQ(zoom.Zoom(VIEWZOOM_SELECTION, nullptr), S_FALSE);
}

TEST_F(ViewZoomTest, ScrollDataStepsFollowTheClientOrTheGivenSteps)
{
    tagSCROLLDATA d{};
    ASSERT_EQ(zoom.GetScrollData(&d), S_OK);
    EXPECT_EQ(d.nVPage, mapper->absVWtoDB(400));
    EXPECT_EQ(d.nVLine, mapper->absVWtoDB(50));
    EXPECT_EQ(d.nHPage, mapper->absVWtoDB(320));
    EXPECT_EQ(d.nHLine, mapper->absVWtoDB(40));
    EXPECT_EQ(d.nClientHeight, mapper->absVWtoDB(500));
    EXPECT_EQ(d.nSheetRight, 210000);
    EXPECT_EQ(d.nSheetBottom, 297000);

    // Input steps left at zero select the defaults, so only the horizontal line and the vertical
    // page are replaced here.
    tagSCROLLDATA g{};
    g.nHLineIn = 7;
    g.nVPageIn = 100;
    ASSERT_EQ(zoom.GetScrollData(&g), S_OK);
    EXPECT_EQ(g.nHLine, mapper->absVWtoDB(7));
    EXPECT_EQ(g.nVPage, mapper->absVWtoDB(100));
    EXPECT_EQ(g.nVLine, d.nVLine) << "each direction keeps its own defaults";
    EXPECT_EQ(zoom.GetScrollData(nullptr), E_INVALIDARG);

    // A client narrower than a unit still steps by one.
    RECT tiny{0, 0, 0, 0};
    mapper->SetClient(&tiny);
    ASSERT_EQ(zoom.GetScrollData(&d), S_OK);
    EXPECT_EQ(d.nHLine, 1);
    EXPECT_EQ(d.nClientWidth, 1);
}

TEST_F(ViewZoomTest, ScrollStopsAtTheSheetAndSubPixelMovesDoNothing)
{
    ZoomIn();
    ASSERT_EQ(zoom.ScrollBy(nullptr, 0), E_INVALIDARG);

    const SIZE tiny{1, 0}; // one micrometre
    // The second argument gives the unit of the move: 1 for database units, 0 for pixels. This
    // move is less than one pixel, so it succeeds without starting a scroll or pausing the drawing
    // thread.
    ASSERT_EQ(zoom.ScrollBy(&tiny, 1), S_OK);
    EXPECT_FALSE(zoom.IsScrolling());
    EXPECT_TRUE(host.commands.empty());

    const SIZE far{1000000, 0};
    ASSERT_EQ(zoom.ScrollBy(&far, 1), S_OK);
    EXPECT_TRUE(zoom.IsScrolling());
    // The move asks for far more than the sheet has, so it is cut where the view's right edge
    // meets 210000. The tolerance is one pixel in database units plus one for rounding.
    EXPECT_NEAR(View().right, 210000, mapper->absVWtoDB(1) + 1);
    EXPECT_EQ(host.commands, std::vector<int>{1});
    ASSERT_EQ(zoom.ScrollBy(&far, 1), S_OK);
    EXPECT_EQ(host.commands, std::vector<int>{1}) << "paused once per scroll";

    ASSERT_EQ(zoom.ScrollEnd(), S_OK);
    EXPECT_FALSE(zoom.IsScrolling());
    EXPECT_EQ(host.Paused(), 0);
    EXPECT_EQ(host.scrollEnds, 1);
    EXPECT_EQ(host.draws, 1);
    EXPECT_TRUE(host.lastDrawHadRect);
    EXPECT_EQ(zoom.UpdateCache(), nullptr);
    // Ending twice does nothing.
    ASSERT_EQ(zoom.ScrollEnd(), S_OK);
    EXPECT_EQ(host.scrollEnds, 1);
}

TEST_F(ViewZoomTest, PixelScrollUncoversAWhiteStripAndCopiesWaitForTheEnd)
{
    ZoomIn();
    // Paint the window dark so that the uncovered strip shows.
    HDC dc = GetDC(window);
    RECT all{0, 0, 400, 500};
    HBRUSH dark = CreateSolidBrush(RGB(10, 20, 30));
    FillRect(dc, &all, dark);
    DeleteObject(dark);
    ReleaseDC(window, dc);
    drain();

    EXPECT_FALSE(zoom.DeferCopy(nullptr)) << "no scroll: the copy goes ahead";
    const SIZE right{40, 0};
    ASSERT_EQ(zoom.ScrollBy(&right, 0), S_OK);
    drain();
    dc = GetDC(window);
    // Scrolling right by 40 moves the picture left, which uncovers the columns from 360 to 399;
    // column 390 lies among them. Column 100 now shows what was at 140 and is still dark.
    EXPECT_EQ(GetPixel(dc, 390, 250) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(GetPixel(dc, 100, 250) & 0xFFFFFF, RGB(10, 20, 30));
    ReleaseDC(window, dc);

    HRGN copy = CreateRectRgn(10, 10, 30, 30);
    EXPECT_TRUE(zoom.DeferCopy(copy));
    // The test's region is deleted at once, so the area checked after the scroll must come from a
    // copy that the zoom keeps.
    DeleteObject(copy);
    EXPECT_EQ(host.draws, 0);
    ASSERT_EQ(zoom.ScrollEnd(), S_OK);
    ASSERT_EQ(host.draws, 1);
    EXPECT_NEAR(host.endOffset.cx, -40, 1) << "the buffer follows the window";
    EXPECT_EQ(host.endOffset.cy, 0);
    // The final draw must cover both the deferred copy, which starts at 10, 10, and the uncovered
    // strip at the right.
    EXPECT_LE(host.lastDrawRegionBox.left, 10);
    EXPECT_LE(host.lastDrawRegionBox.top, 10);
    EXPECT_GE(host.lastDrawRegionBox.right, 390);
}

TEST_F(ViewZoomTest, ScrollMessagesStepAndThumbTrackStopsBeforeTheSheet)
{
    ZoomIn();
    // Copied before the first message, because scrolling updates the record and the line step is
    // needed as it was.
    const tagSCROLLDATA rec = zoom.ScrollRecord();
    const LONG left = View().left;

    ASSERT_TRUE(zoom.OnScrollMessage(WM_HSCROLL, SB_LINERIGHT));
    EXPECT_NEAR(View().left, left + rec.nHLine, mapper->absVWtoDB(1) + 1);
    ASSERT_TRUE(zoom.OnScrollMessage(WM_HSCROLL, SB_ENDSCROLL));
    EXPECT_FALSE(zoom.IsScrolling());

    // The bar's own range lets the thumb travel far left of the sheet.
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_POS;
    si.nMin = -500000;
    si.nMax = 210000;
    si.nPos = -400000;
    SetScrollInfo(window, SB_HORZ, &si, FALSE);
    ASSERT_TRUE(zoom.OnScrollMessage(WM_HSCROLL, SB_THUMBTRACK));
    // Two limits apply: the requested -400000 is cut to -100000 in the record, while the mapper's
    // view is held at the sheet's edge.
    EXPECT_EQ(zoom.ScrollRecord().nViewLeft, -100000);
    // Moves go in whole pixels: the view stops within one of the edge.
    EXPECT_NEAR(View().left, 0, mapper->absVWtoDB(1)) << "the view itself stops at the sheet";
    ASSERT_TRUE(zoom.OnScrollMessage(WM_HSCROLL, SB_ENDSCROLL));

    // Codes past the end-scroll code are handled and move nothing.
    const RECT before = View();
    // SB_ENDSCROLL is 8, so 9 is the first code past it.
    EXPECT_TRUE(zoom.OnScrollMessage(WM_VSCROLL, 9));
    RECT after = View();
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_FALSE(zoom.OnScrollMessage(WM_KEYDOWN, 0));
}

TEST_F(ViewZoomTest, ScrollBarsNeedTheirWindowAndScrollingNeed)
{
    // At page fit nothing needs scrolling: the messages are not ours.
    ASSERT_EQ(zoom.EnableScroll(window, SB_HORZ, nullptr, SB_VERT), S_OK);
    // The horizontal bar has its window but a fitted page leaves nothing to scroll; the vertical
    // bar was given no window.
    EXPECT_FALSE(zoom.OnScrollMessage(WM_HSCROLL, SB_LINERIGHT));
    EXPECT_FALSE(zoom.OnScrollMessage(WM_VSCROLL, SB_LINEDOWN));
    // A direction whose bar says no need is not scrolled.
    const RECT before = View();
    const SIZE s{5000, 0};
    ASSERT_EQ(zoom.ScrollBy(&s, 1), S_OK);
    RECT after = View();
    EXPECT_TRUE(EqualRect(&before, &after));

    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(window, SB_HORZ, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 210000);
    // The bar limits its page to its range.
    EXPECT_EQ(static_cast<LONG>(si.nPage), std::min<LONG>(zoom.ScrollRecord().nClientWidth, 210001));
}

} // namespace
