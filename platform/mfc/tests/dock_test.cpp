// Docking: bars in rows of the frame's dock bars, dragged between sides and
// floating frames, delayed shows and hides, the layout queries of bars, the
// stored layout of bars and dialog bars.
#include "mdi_ids.h"
#include "mdi_test_app.h"
#include "mfc/dock.h"
#include "mfc_test_util.h"

#include <QPainter>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

namespace {

using mditest::app;

// Builds a real frame with four toolbars, a dialog bar, a status bar and a pane, moves the bars by
// frame calls or by mouse messages, and then compares slots, parents and screen rectangles.
// DockFrame makes the starting layout while it is created; the Docking fixture gives each test a
// new frame and holds the drag helpers; StoredLayout adds two arrangements that saving and loading
// must tell apart. The helpers drag, arrange and disarrange end by draining messages, so
// rectangles read next are settled, while those read earlier are stale.
constexpr UINT kBar1 = 0xE880, kBar2 = 0xE881, kBar3 = 0xE882, kBar4 = 0xE883, kDialogBar = 0xE884;
// The separator counts as an entry, so SetButtons gets 6 for five real buttons.
const UINT kButtons[] = {0xE100, 0xE101, ID_SEPARATOR, 0xE103, 0xE104, 0xE105};

// Starting layout: bars 0 and 1 share the first row at the top, bar 3 has the second row, bar 2 is
// at the left and the dialog bar at the bottom. The tests name bars by these indices and rely on
// these places.
class DockFrame : public CFrameWnd {
public:
    CToolBar bars[4];
    CStatusBar status;
    CDialogBar dialogBar;
    CWnd pane;
    // Counts the calls of RecalcLayout, including those made while the frame is created, so a test
    // sets it to 0 before it measures.
    int layouts = 0;
    int applied = 0;
    void RecalcLayout(BOOL bNotify = TRUE) override
    {
        ++layouts;
        CFrameWnd::RecalcLayout(bNotify);
    }
    // Returning -1 makes the window's creation fail, which SetUp then sees as a failed LoadFrame.
    int OnCreate(LPCREATESTRUCTA cs)
    {
        if (CFrameWnd::OnCreate(cs) == -1) return -1;
        // The id AFX_IDW_PANE_FIRST marks the window that gets the room the bars leave; the 10 by
        // 10 rectangle lasts only until the first layout.
        if (!pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, AFX_IDW_PANE_FIRST))
            return -1;
        const UINT ids[] = {kBar1, kBar2, kBar3, kBar4};
        const char* names[] = {"First", "Second", "Third", "Fourth"};
        for (int i = 0; i < 4; ++i) {
            if (!bars[i].Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, ids[i]) ||
                !bars[i].SetButtons(kButtons, 6))
                return -1;
            bars[i].SetWindowText(names[i]);
            // Adds to the style the bar already has. Dynamic size is what lets the buttons wrap in
            // a floating frame and its border be dragged.
            bars[i].SetBarStyle(bars[i].GetBarStyle() | CBRS_SIZE_DYNAMIC);
            bars[i].EnableDocking(CBRS_ALIGN_ANY);
        }
        static const UINT indicators[] = {ID_SEPARATOR};
        // Made before EnableDocking creates the dock bars, so the layout places it first and it
        // lies below the bottom dock bar.
        if (!status.Create(this) || !status.SetIndicators(indicators, 1)) return -1;
        if (!dialogBar.Create(this, IDD_DOCK_BAR, WS_VISIBLE | CBRS_BOTTOM | CBRS_SIZE_FIXED | CBRS_GRIPPER,
                              kDialogBar))
            return -1;
        // The bar's own permission limits it to the bottom, even though the frame accepts bars on
        // all sides.
        dialogBar.EnableDocking(CBRS_ALIGN_BOTTOM);
        // This makes the dock bars of the four sides, so it has to come before the DockControlBar
        // calls that name them.
        EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&bars[0], AFX_IDW_DOCKBAR_TOP);
        dockBeside(&bars[1], &bars[0]);
        DockControlBar(&bars[2], AFX_IDW_DOCKBAR_LEFT);
        // Without a rectangle the bar gets a row of its own, unlike bar 1, which dockBeside places
        // by position.
        DockControlBar(&bars[3], AFX_IDW_DOCKBAR_TOP);
        DockControlBar(&dialogBar, AFX_IDW_DOCKBAR_BOTTOM);
        return 0;
    }
    // What a program does to put a bar to the right of another in its row.
    void dockBeside(CControlBar* bar, CControlBar* left)
    {
        // Docking alone does not settle the windows; without a layout first, the rectangle of the
        // left bar would still be its old one.
        RecalcLayout();
        CRect r;
        left->GetWindowRect(&r);
        // One pixel to the right keeps the rectangle in the row of the left bar but starts it
        // after that bar's edge, so the new bar is put behind it.
        r.OffsetRect(1, 0);
        DockControlBar(bar, AFX_IDW_DOCKBAR_TOP, &r);
    }
    // Gives null if the bar of that id is no CDockBar, which is why tests check the result before
    // they use it.
    CDockBar* dock(UINT id) { return DYNAMIC_DOWNCAST(CDockBar, GetControlBar(id)); }
    void OnApply() { ++applied; }
    // Always disables the control, so the idle update has a visible effect that a test can check.
    void OnUpdateLonely(CCmdUI* ui) { ui->Enable(FALSE); }

protected:
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(DockFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(IDC_DOCK_BUTTON, OnApply)
ON_UPDATE_COMMAND_UI(IDC_DOCK_LONELY, OnUpdateLonely)
END_MESSAGE_MAP()

CRect screenRect(HWND h)
{
    // Screen coordinates let windows with different parents be compared directly.
    CRect r;
    ::GetWindowRect(h, &r);
    return r;
}

// The slots of a dock bar as rows of bars (kept places left out).
std::vector<std::vector<CControlBar*>> rowsOf(CDockBar* dock)
{
    // Slot 0 is a null, and further nulls separate the rows, so reading starts at 1. Slots null,
    // A, B, null, C, null give the rows {A, B} and {C}.
    std::vector<std::vector<CControlBar*>> rows(1);
    for (int i = 1; i < dock->m_arrBars.GetSize(); ++i) {
        if (!dock->m_arrBars[i]) {
            // A new row starts only after a filled one, so neighbouring nulls or a row of kept
            // places alone add no empty row.
            if (!rows.back().empty()) rows.emplace_back();
            continue;
        }
        // A slot may keep the place of a bar that is elsewhere; for such a slot this gives null
        // and the slot is passed over.
        if (CControlBar* b = dock->GetDockedControlBar(i)) rows.back().push_back(b);
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

class Docking : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the first window is made.
        app();
        // Allocated with new because a CFrameWnd deletes itself when its window is destroyed; no
        // test deletes it.
        frame = new DockFrame;
        ASSERT_TRUE(frame->LoadFrame(IDR_MDIFRAME, WS_OVERLAPPEDWINDOW));
        app().m_pMainWnd = frame;
        frame->MoveWindow(40, 40, 900, 640);
        frame->ShowWindow(SW_SHOW);
        mfctest::drain();
    }
    void TearDown() override
    {
        // Cleared before the frame goes, because MFC posts a quit message when the application's
        // main window is destroyed.
        app().m_pMainWnd = nullptr;
        if (::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        mfctest::drain();
        // Drops the temporary CWnd objects made for handles, which would otherwise still stand for
        // destroyed windows in the next test.
        CWnd::DeleteTempMap();
    }
    // A drag of a bar from a point of it to a screen point, as its drag
    // context sees the mouse while it holds the capture.
    void drag(CControlBar& bar, CPoint from, CPoint to, bool ctrl = false)
    {
        // The drag context comes with EnableDocking. A failed assertion leaves only this helper,
        // so the calling test goes on with its own checks.
        ASSERT_TRUE(bar.m_pDockContext);
        bar.m_pDockContext->StartDrag(from);
        // StartDrag returns with the capture on the bar, so the mouse messages below are sent to
        // the bar, wherever the pointer is.
        ASSERT_EQ(::GetCapture(), bar.m_hWnd);
        WPARAM keys = MK_LBUTTON | (ctrl ? MK_CONTROL : 0);
        // Two moves, halfway and then the target: from (100, 10) to (300, 210) the bar sees (200,
        // 110) and (300, 210).
        for (CPoint p : {CPoint((from.x + to.x) / 2, (from.y + to.y) / 2), to}) {
            POINT c = p;
            ::ScreenToClient(bar.m_hWnd, &c);
            // Coordinates relative to the bar are often negative when it is dragged left or up;
            // the WORD casts keep the low 16 bits, from which the receiver restores the sign.
            bar.SendMessage(WM_MOUSEMOVE, keys, MAKELPARAM(WORD(c.x), WORD(c.y)));
        }
        POINT c = to;
        ::ScreenToClient(bar.m_hWnd, &c);
        // At the release the left button is no longer held, but Ctrl stays in the flags, since it
        // still decides whether the bar may dock.
        bar.SendMessage(WM_LBUTTONUP, keys & ~WPARAM(MK_LBUTTON), MAKELPARAM(WORD(c.x), WORD(c.y)));
        mfctest::drain();
    }
    // A point on a bar's gripper (it lies before the bar in its row).
    CPoint grip(CControlBar& bar)
    {
        CRect r = screenRect(bar.m_hWnd);
        bool vertical = bar.GetBarStyle() & CBRS_ORIENT_VERT;
        // The point lies outside the bar's own window, half a gripper above a vertical bar or to
        // the left of a horizontal one, and so on the dock bar.
        return vertical ? CPoint(r.left + 4, r.top - KV_GRIPPER_SIZE / 2)
                        : CPoint(r.left - KV_GRIPPER_SIZE / 2, r.top + 4);
    }
    CPoint clientPoint(int x, int y)
    {
        POINT p{x, y};
        ::ClientToScreen(frame->m_hWnd, &p);
        return p;
    }
    DockFrame* frame = nullptr;
};

TEST_F(Docking, RowsOfBarsAlongTheSides)
{
    CDockBar* top = frame->dock(AFX_IDW_DOCKBAR_TOP);
    CDockBar* left = frame->dock(AFX_IDW_DOCKBAR_LEFT);
    // Checks all four sides at once, since the rest of the test uses these pointers without asking
    // again.
    ASSERT_TRUE(top && left && frame->dock(AFX_IDW_DOCKBAR_BOTTOM) && frame->dock(AFX_IDW_DOCKBAR_RIGHT));
    // The second bar went beside the first; the fourth into a row of its own.
    auto rows = rowsOf(top);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<CControlBar*>{&frame->bars[0], &frame->bars[1]}));
    EXPECT_EQ(rows[1], (std::vector<CControlBar*>{&frame->bars[3]}));
    CRect b0 = screenRect(frame->bars[0].m_hWnd), b1 = screenRect(frame->bars[1].m_hWnd),
          b3 = screenRect(frame->bars[3].m_hWnd);
    EXPECT_EQ(b1.top, b0.top);
    EXPECT_EQ(b1.left, b0.right + KV_GRIPPER_SIZE) << "each gripper lies before its bar";
    EXPECT_EQ(b3.top, b0.bottom);
    // A vertical bar at the left: one button a row.
    CRect b2 = screenRect(frame->bars[2].m_hWnd);
    EXPECT_GT(b2.Height(), b2.Width());
    // The pane takes what the dock bars, the dialog bar and the status bar leave.
    CRect pane = screenRect(frame->pane.m_hWnd), dlg = screenRect(frame->dialogBar.m_hWnd),
          sb = screenRect(frame->status.m_hWnd);
    // Bar 3 forms the last row at the top, so its lower edge is where the pane begins.
    EXPECT_EQ(pane.top, b3.bottom);
    EXPECT_EQ(pane.left, screenRect(left->m_hWnd).right);
    EXPECT_EQ(pane.bottom, dlg.top);
    EXPECT_EQ(dlg.bottom, sb.top) << "the status bar, made first, lies outermost";
    EXPECT_EQ(dlg.Size(), frame->dialogBar.m_sizeDefault) << "a fixed bar keeps its template's size";
}

TEST_F(Docking, ARowLongerThanTheFrameWrapsAndComesBackWhenThereIsRoom)
{
    CRect b0 = screenRect(frame->bars[0].m_hWnd), b1 = screenRect(frame->bars[1].m_hWnd);
    // The span from the first bar's left edge to the second's right edge holds the gripper between
    // them but not the one before the first, so that is added. With bars 150 wide and grippers of
    // 10 it is 310 + 10 = 320.
    const int both = b1.right - b0.left + KV_GRIPPER_SIZE;
    CRect window;
    frame->GetWindowRect(&window);
    CRect client;
    frame->GetClientRect(&client);
    // MoveWindow takes the outer width, so the frame's border is added to the client width wanted.
    // Taking 20 off leaves the row 20 pixels short.
    const int border = window.Width() - client.Width();
    // Too narrow for the two: the second goes below the first, whole.
    frame->MoveWindow(window.left, window.top, border + both - 20, window.Height());
    mfctest::drain();
    CRect n0 = screenRect(frame->bars[0].m_hWnd), n1 = screenRect(frame->bars[1].m_hWnd);
    EXPECT_EQ(n1.top, n0.bottom);
    EXPECT_EQ(n1.left, n0.left);
    // The second bar moves down as a whole; its buttons do not wrap to fit.
    EXPECT_EQ(n1.Width(), b1.Width());
    EXPECT_EQ(rowsOf(frame->dock(AFX_IDW_DOCKBAR_TOP))[0],
              (std::vector<CControlBar*>{&frame->bars[0], &frame->bars[1]}))
        << "one row of slots still; only the layout wraps";
    EXPECT_EQ(screenRect(frame->bars[3].m_hWnd).top, n1.bottom);
    // Room again: back beside the first.
    frame->MoveWindow(window.left, window.top, window.Width(), window.Height());
    mfctest::drain();
    // The place beside the first bar comes from the unchanged slots, so widening the frame is
    // enough and nothing is docked again.
    EXPECT_EQ(screenRect(frame->bars[1].m_hWnd).top, b0.top);
    EXPECT_EQ(screenRect(frame->bars[1].m_hWnd).left, b0.right + KV_GRIPPER_SIZE);
}

TEST_F(Docking, LayoutQueriesOfAToolbar)
{
    CToolBar& tb = frame->bars[0];
    CSize horz = tb.CalcDynamicLayout(0, LM_HORZ | LM_HORZDOCK), vert = tb.CalcDynamicLayout(0, LM_VERTDOCK);
    EXPECT_GT(horz.cx, vert.cx);
    EXPECT_GT(vert.cy, horz.cy);
    // The first TRUE asks for a stretched bar, whose long side is then 32767 instead of the length
    // of its buttons.
    EXPECT_EQ(tb.CalcFixedLayout(TRUE, TRUE).cx, 32767);
    // Floating: wrapped to a width, or to the height it is given.
    CSize narrow = tb.CalcDynamicLayout(horz.cx / 2, LM_HORZ);
    EXPECT_LE(narrow.cx, horz.cx / 2);
    EXPECT_GT(narrow.cy, horz.cy);
    // LM_LENGTHY makes the first argument a height, so the width is found from it, the reverse of
    // the query above.
    CSize tall = tb.CalcDynamicLayout(vert.cy, LM_HORZ | LM_LENGTHY);
    EXPECT_LE(tall.cy, vert.cy);
    // A query leaves the bar as it lies; a commit keeps the width for the next float.
    CRect before = screenRect(tb.m_hWnd), item;
    // The last button is the one to watch: if a wrap from a query stayed in the bar, it would move
    // to another row.
    tb.GetItemRect(tb.GetCount() - 1, &item);
    // 32767 is the width before any commit, wide enough for all buttons in one row.
    EXPECT_EQ(tb.m_nMRUWidth, 32767);
    CSize committed = tb.CalcDynamicLayout(horz.cx / 2, LM_HORZ | LM_COMMIT);
    EXPECT_EQ(tb.m_nMRUWidth, committed.cx);
    // LM_MRUWIDTH takes the kept width, so the length of 0 has no effect and the committed size
    // comes back.
    EXPECT_EQ(tb.CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH), committed);
    // The commit wrapped the buttons for floating; laying out the docked bar must bring them back
    // to where they were.
    frame->RecalcLayout();
    CRect after;
    tb.GetItemRect(tb.GetCount() - 1, &after);
    EXPECT_EQ(after, item);
    EXPECT_EQ(screenRect(tb.m_hWnd), before);
}

// Each drag from a bar's gripper to a point, and where the bar ends up.
TEST_F(Docking, DragsFloatAndDockTheBars)
{
    // The cases run in order on one frame, and some start where an earlier one left off: bar 0
    // floats before it docks at the left, and bar 2 goes to the bottom before it returns to the
    // top.
    struct Case {
        const char* name;
        int bar;
        // The target, from the frame's client rectangle and the dock bars'.
        std::function<CPoint()> to;
        bool ctrl;
        UINT dockBar; // 0: floating
    };
    auto dockPoint = [&](UINT id, bool vertical) {
        // Copies id and vertical, because this inner function is called after dockPoint has
        // returned. It reads the dock bar's rectangle only then, as earlier drags change it.
        return [this, id, vertical] {
            CRect r = screenRect(frame->dock(id)->m_hWnd);
            // Halfway along the dock bar, on its left or top edge, which is a usable point even
            // for an empty dock bar without thickness.
            return vertical ? CPoint(r.left, r.top + r.Height() / 2) : CPoint(r.left + r.Width() / 2, r.top);
        };
    };
    CRect client;
    frame->GetClientRect(&client);
    const std::vector<Case> cases = {
        {"float over the pane", 0, [&] { return clientPoint(client.Width() / 2, client.Height() / 2); }, false, 0},
        {"on the left", 0, dockPoint(AFX_IDW_DOCKBAR_LEFT, true), false, AFX_IDW_DOCKBAR_LEFT},
        {"on the right", 3, dockPoint(AFX_IDW_DOCKBAR_RIGHT, true), false, AFX_IDW_DOCKBAR_RIGHT},
        {"at the bottom", 2, dockPoint(AFX_IDW_DOCKBAR_BOTTOM, false), false, AFX_IDW_DOCKBAR_BOTTOM},
        {"at the top again", 2, dockPoint(AFX_IDW_DOCKBAR_TOP, false), false, AFX_IDW_DOCKBAR_TOP},
        {"Ctrl held at the right", 1, dockPoint(AFX_IDW_DOCKBAR_RIGHT, true), true, 0},
    };
    for (const Case& c : cases) {
        CToolBar& bar = frame->bars[c.bar];
        // A floating bar has no gripper beside it in a side's dock bar, so it is taken by its
        // centre.
        CPoint from = bar.IsFloating() ? CPoint(screenRect(bar.m_hWnd).CenterPoint()) : grip(bar);
        drag(bar, from, c.to(), c.ctrl);
        if (!c.dockBar) {
            EXPECT_TRUE(bar.IsFloating()) << c.name;
            auto* mini = DYNAMIC_DOWNCAST(CMiniDockFrameWnd, bar.GetParentFrame());
            ASSERT_TRUE(mini) << c.name;
            EXPECT_TRUE(mini->IsWindowVisible()) << c.name;
            EXPECT_TRUE(mini->GetExStyle() & WS_EX_TOOLWINDOW) << c.name;
            EXPECT_FALSE(mini->GetStyle() & WS_CHILD) << c.name;
            // The bar is not a direct child of the floating frame: a dock bar with this id lies
            // between them.
            EXPECT_EQ(UINT(::GetDlgCtrlID(bar.GetParent()->m_hWnd)), UINT(AFX_IDW_DOCKBAR_FLOAT)) << c.name;
        } else {
            EXPECT_FALSE(bar.IsFloating()) << c.name;
            EXPECT_EQ(UINT(::GetDlgCtrlID(::GetParent(bar.m_hWnd))), c.dockBar) << c.name;
            EXPECT_EQ(bar.GetParentFrame(), frame) << c.name;
        }
        EXPECT_NE(::GetCapture(), bar.m_hWnd) << c.name;
    }
    // The floating frame a bar left goes.
    mfctest::drain();
    // Floating dock bars are counted, one for each floating frame. Bar 0 floated first but docked
    // later, so only the frame of bar 1 may remain.
    int floating = 0;
    for (CControlBar* b : frame->GetControlBars())
        if (b->IsDockBar() && b->IsFloating()) ++floating;
    EXPECT_EQ(floating, 1) << "only the bar dropped with Ctrl floats";
}

// The mouse as Qt delivers it: a press on the gripper, a move over the pane
// and the release there float the bar.
TEST_F(Docking, APersonDragsABarByItsGripper)
{
    CToolBar& bar = frame->bars[3];
    CDockBar* top = frame->dock(AFX_IDW_DOCKBAR_TOP);
    // The press goes to the dock bar's widget, because the gripper is drawn there and not in the
    // toolbar.
    QWidget* w = kvWidgetOfWindow(top->m_hWnd);
    ASSERT_TRUE(w);
    POINT g = grip(bar);
    ::ScreenToClient(top->m_hWnd, &g);
    CRect pane = screenRect(frame->pane.m_hWnd);
    POINT to = pane.CenterPoint();
    ::ScreenToClient(top->m_hWnd, &to);
    // The held argument is the state after the event, so it is the left button for the press and
    // the move and no button for the release.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        mfctest::drain();
    };
    send(QEvent::MouseButtonPress, QPoint(g.x, g.y), Qt::LeftButton);
    EXPECT_EQ(::GetCapture(), bar.m_hWnd);
    // Still sent to the dock bar's widget although the point is over the pane: Qt delivers moves
    // to the widget that was pressed until the release.
    send(QEvent::MouseMove, QPoint(to.x, to.y), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(to.x, to.y), Qt::NoButton);
    EXPECT_TRUE(bar.IsFloating());
    EXPECT_NE(::GetCapture(), bar.m_hWnd);
    CRect floating = screenRect(bar.GetParentFrame()->m_hWnd);
    EXPECT_TRUE(floating.PtInRect(pane.CenterPoint())) << "the frame lies where the bar was dropped";
}

TEST_F(Docking, ADragBesideABarJoinsItsRow)
{
    CToolBar& third = frame->bars[2];
    // This is the rectangle of bar 1, the last bar in the first row.
    CRect first = screenRect(frame->bars[1].m_hWnd);
    // 30 pixels past the end of the row and 4 below its top: level with the row, so the bar joins
    // it instead of opening a new one.
    drag(third, grip(third), CPoint(first.right + 30, first.top + 4));
    CDockBar* top = frame->dock(AFX_IDW_DOCKBAR_TOP);
    auto rows = rowsOf(top);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<CControlBar*>{&frame->bars[0], &frame->bars[1], &third}));
    EXPECT_EQ(screenRect(third.m_hWnd).top, first.top);
    EXPECT_GT(screenRect(third.m_hWnd).left, first.right);
}

TEST_F(Docking, ABarDockedBesideAnotherJoinsItsRowOnItsSide)
{
    // The bar beside which the third goes, and the dock bar of its side.
    struct Case {
        CControlBar* beside;
        UINT side;
    };
    for (const Case& c :
         {Case{&frame->bars[3], AFX_IDW_DOCKBAR_TOP}, Case{&frame->dialogBar, AFX_IDW_DOCKBAR_BOTTOM}}) {
        // The same bar goes from the left to the top and then to the bottom, so the second case
        // also moves it out of a row it had joined.
        CToolBar& third = frame->bars[2];
        third.EnableDocking(CBRS_ALIGN_ANY);
        frame->DockControlBarBeside(&third, c.beside);
        mfctest::drain();
        CDockBar* dock = frame->dock(c.side);
        ASSERT_TRUE(dock);
        EXPECT_EQ(third.m_pDockBar, dock) << c.side;
        // Stays empty if no row holds the neighbour, and the comparison below then fails.
        std::vector<CControlBar*> row;
        for (const auto& r : rowsOf(dock))
            if (std::find(r.begin(), r.end(), c.beside) != r.end()) row = r;
        EXPECT_EQ(row, (std::vector<CControlBar*>{c.beside, &third})) << c.side;
        EXPECT_EQ(screenRect(third.m_hWnd).top, screenRect(c.beside->m_hWnd).top) << c.side;
    }
}

TEST_F(Docking, TheDragRectangleIsDrawnInverted)
{
    CToolBar& bar = frame->bars[3];
    CRect client;
    frame->pane.GetClientRect(&client);
    const QImage* surface = kvWindowSurface(frame->pane.m_hWnd);
    ASSERT_TRUE(surface);
    // A deep copy, since the drag draws into the same surface and a mere pointer would show the
    // changed pixels.
    QImage before = surface->copy();
    bar.m_pDockContext->StartDrag(grip(bar));
    POINT to = {client.Width() / 2, client.Height() / 2};
    ::ClientToScreen(frame->pane.m_hWnd, &to);
    POINT c = to;
    ::ScreenToClient(bar.m_hWnd, &c);
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(WORD(c.x), WORD(c.y)));
    // Floating there: the thick frame of the floating frame around the pointer.
    CRect drawn = bar.m_pDockContext->m_rectLast;
    ASSERT_TRUE(bar.m_pDockContext->m_bDitherLast);
    // One pixel inside the left edge at half height, which falls within the thick frame and away
    // from its corners.
    POINT edge{drawn.left + 1, drawn.top + drawn.Height() / 2};
    ::ScreenToClient(frame->pane.m_hWnd, &edge);
    // Asked for again after each step, because the surface may have been replaced since the last
    // call.
    surface = kvWindowSurface(frame->pane.m_hWnd);
    EXPECT_NE(surface->pixel(edge.x, edge.y), before.pixel(edge.x, edge.y));
    // Escape puts back every pixel and leaves the bar where it was.
    bar.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    surface = kvWindowSurface(frame->pane.m_hWnd);
    // Inverting the same pixels a second time gives the first colours back, so the rectangle can
    // be removed without repainting the pane.
    EXPECT_EQ(surface->pixel(edge.x, edge.y), before.pixel(edge.x, edge.y));
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_NE(::GetCapture(), bar.m_hWnd);
}

TEST_F(Docking, ADoubleClickTogglesBetweenDockedAndFloating)
{
    CToolBar& bar = frame->bars[3];
    CDockBar* top = frame->dock(AFX_IDW_DOCKBAR_TOP);
    // Through the dock bar's gripper, as a person double-clicks it.
    POINT g = grip(bar);
    ::ScreenToClient(top->m_hWnd, &g);
    top->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(WORD(g.x), WORD(g.y)));
    mfctest::drain();
    ASSERT_TRUE(bar.IsFloating());
    CMiniDockFrameWnd* mini = DYNAMIC_DOWNCAST(CMiniDockFrameWnd, bar.GetParentFrame());
    ASSERT_TRUE(mini);
    CString title;
    mini->GetWindowText(title);
    EXPECT_STREQ(title, "Fourth") << "the floating frame is titled after its bar";
    // On its caption: back where it was docked.
    CRect cap = mini->GetCaptionRect();
    // The caption rectangle is used as client coordinates of the floating frame, so it needs no
    // conversion here.
    mini->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(WORD(cap.left + 4), WORD(cap.top + 2)));
    mfctest::drain();
    EXPECT_FALSE(bar.IsFloating());
    auto rows = rowsOf(top);
    ASSERT_EQ(rows.size(), 2u);
    // The dock bar kept the bar's place while it floated, so it returns to the second row and not
    // to a new one.
    EXPECT_EQ(rows[1], std::vector<CControlBar*>{&bar});
}

TEST_F(Docking, DelayedHidesComeInOneLayout)
{
    frame->layouts = 0;
    const CRect second = screenRect(frame->bars[1].m_hWnd);
    frame->ShowControlBar(&frame->bars[0], FALSE, TRUE);
    // A second pending change, so that the single layout counted below has two bars to deal with.
    frame->ShowControlBar(&frame->status, FALSE, TRUE);
    // Nothing happens until idle time, but the bars count as hidden already.
    EXPECT_TRUE(frame->bars[0].IsWindowVisible());
    EXPECT_TRUE(frame->status.IsWindowVisible());
    // IsVisible takes the pending hide into account, while IsWindowVisible asks the window itself.
    EXPECT_FALSE(frame->bars[0].IsVisible());
    EXPECT_EQ(frame->layouts, 0);
    // Sent by hand in place of the message loop's idle time, which makes the moment of the delayed
    // changes exact.
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_EQ(frame->layouts, 1);
    EXPECT_FALSE(frame->bars[0].IsWindowVisible());
    EXPECT_FALSE(frame->status.IsWindowVisible());
    // The second bar keeps its place in the row.
    EXPECT_EQ(screenRect(frame->bars[1].m_hWnd), second);
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_EQ(frame->layouts, 1) << "no layout without a change";
    // A delayed show of a floating bar shows its frame at idle time.
    frame->FloatControlBar(&frame->bars[3], clientPoint(300, 300));
    // Taken after the bar floats, since only then is its parent the floating frame.
    CWnd* mini = frame->bars[3].GetParentFrame();
    // Not delayed: the bar is hidden at once, and its frame, which has no other visible bar, goes
    // with it.
    frame->ShowControlBar(&frame->bars[3], FALSE, FALSE);
    EXPECT_FALSE(mini->IsWindowVisible());
    frame->ShowControlBar(&frame->bars[3], TRUE, TRUE);
    EXPECT_FALSE(mini->IsWindowVisible());
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_TRUE(mini->IsWindowVisible());
}

TEST_F(Docking, ADialogBarReportsToTheFrame)
{
    CDialogBar& bar = frame->dialogBar;
    CWnd* button = bar.GetDlgItem(IDC_DOCK_BUTTON);
    ASSERT_TRUE(button);
    // The click is sent to the bar as its button would send it; the bar passes the command on, and
    // the frame's message map runs OnApply.
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_DOCK_BUTTON, BN_CLICKED), reinterpret_cast<LPARAM>(button->m_hWnd));
    EXPECT_EQ(frame->applied, 1);
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(bar.m_hWnd, IDC_DOCK_LONELY)));
    // It may dock at the bottom only.
    frame->DockControlBar(&bar, AFX_IDW_DOCKBAR_TOP);
    // The request for the top is refused and the bar keeps its place, instead of being left
    // without a parent.
    EXPECT_EQ(UINT(::GetDlgCtrlID(::GetParent(bar.m_hWnd))), UINT(AFX_IDW_DOCKBAR_BOTTOM));
}

// A floating frame of the program's own class, made through its virtual Create.
class CountingMiniFrame : public CMiniDockFrameWnd {
    // The frame knows this class only by its runtime class, so it needs dynamic creation to make
    // an object of it.
    DECLARE_DYNCREATE(CountingMiniFrame)
public:
    // Static, because the tests never make the object themselves; it keeps its value between tests
    // and is set to 0 before use.
    static inline int made = 0;
    BOOL Create(CWnd* pParent, DWORD dwBarStyle) override
    {
        ++made;
        return CMiniDockFrameWnd::Create(pParent, dwBarStyle);
    }
};
IMPLEMENT_DYNCREATE(CountingMiniFrame, CMiniDockFrameWnd)

TEST_F(Docking, FloatingFramesOfTheProgramsClass)
{
    // Has to be set before the bar floats for the first time, as the class is looked up when a
    // floating frame is made.
    frame->m_pFloatingFrameClass = RUNTIME_CLASS(CountingMiniFrame);
    CountingMiniFrame::made = 0;
    frame->FloatControlBar(&frame->bars[0], clientPoint(200, 200));
    EXPECT_EQ(CountingMiniFrame::made, 1);
    EXPECT_TRUE(DYNAMIC_DOWNCAST(CountingMiniFrame, frame->bars[0].GetParentFrame()));
    // Floating again elsewhere moves the frame it is alone in.
    frame->FloatControlBar(&frame->bars[0], clientPoint(260, 240));
    // Still 1: a second frame would have counted again, so the bar's own frame was moved.
    EXPECT_EQ(CountingMiniFrame::made, 1);
    EXPECT_EQ(screenRect(frame->bars[0].GetParentFrame()->m_hWnd).TopLeft(), clientPoint(260, 240));
}

TEST_F(Docking, AFloatingBarIsSizedByItsFramesBorderAndHiddenByItsCloseBox)
{
    CToolBar& bar = frame->bars[0];
    frame->FloatControlBar(&bar, clientPoint(200, 200));
    auto* mini = DYNAMIC_DOWNCAST(CMiniDockFrameWnd, bar.GetParentFrame());
    ASSERT_TRUE(mini);
    EXPECT_FALSE(mini->GetStyle() & MFS_MOVEFRAME) << "a bar of dynamic size sizes by the border";
    CRect before = screenRect(mini->m_hWnd);
    // The right border dragged to half the width: the buttons wrap in two rows.
    CPoint edge(before.right - 1, before.top + before.Height() / 2);
    // The hit test takes screen coordinates while the button message below takes client
    // coordinates, hence the conversion between them.
    ASSERT_EQ(mini->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(WORD(edge.x), WORD(edge.y))), LRESULT(HTRIGHT));
    POINT local = edge;
    ::ScreenToClient(mini->m_hWnd, &local);
    mini->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(WORD(local.x), WORD(local.y)));
    // The frame gets the press, but the sizing is tracked by the bar's drag context, so the later
    // messages go to the bar.
    ASSERT_EQ(::GetCapture(), bar.m_hWnd);
    // Half the width to the left at the same height. A frame 200 wide would be asked to become
    // about 100, too narrow for all buttons in one row.
    POINT to{edge.x - before.Width() / 2, edge.y};
    ::ScreenToClient(bar.m_hWnd, &to);
    bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(WORD(to.x), WORD(to.y)));
    bar.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(WORD(to.x), WORD(to.y)));
    mfctest::drain();
    CRect after = screenRect(mini->m_hWnd);
    EXPECT_LT(after.Width(), before.Width());
    EXPECT_GT(after.Height(), before.Height());
    // Only the dragged border moves; the opposite edge stays in place.
    EXPECT_EQ(after.left, before.left);
    EXPECT_LT(bar.m_nMRUWidth, 32767) << "the width is kept for the next float";
    // The close box hides the bar, and with it the frame.
    CRect close = mini->GetCloseRect();
    ASSERT_FALSE(close.IsRectEmpty());
    LPARAM at = MAKELPARAM(WORD(close.left + 2), WORD(close.top + 2));
    // Press and release both fall inside the close box, two pixels from its corner, which makes
    // them a click on it.
    mini->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    mini->SendMessage(WM_LBUTTONUP, 0, at);
    mfctest::drain();
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_FALSE(mini->IsWindowVisible());
    frame->ShowControlBar(&bar, TRUE, FALSE);
    EXPECT_TRUE(mini->IsWindowVisible());
}

TEST_F(Docking, AQueryOfTheLayoutMovesNothing)
{
    CRect pane = screenRect(frame->pane.m_hWnd), top = screenRect(frame->dock(AFX_IDW_DOCKBAR_TOP)->m_hWnd);
    // Bar 3 is alone in the second row at the top, so its pending hide would free the height of a
    // whole row.
    frame->ShowControlBar(&frame->bars[3], FALSE, TRUE);
    CRect room;
    // The mode 1 is the query of RepositionBars: the room left goes to the rectangle and no window
    // is moved.
    frame->RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, AFX_IDW_PANE_FIRST, 1, &room);
    // The room the pane would have with the delayed hide applied.
    POINT paneTop = pane.TopLeft();
    ::ScreenToClient(frame->m_hWnd, &paneTop);
    // Smaller means higher up, as the pane would start where the hidden row starts now. Both
    // values are in the frame's client coordinates.
    EXPECT_LT(room.top, paneTop.y);
    EXPECT_EQ(screenRect(frame->pane.m_hWnd), pane);
    EXPECT_EQ(screenRect(frame->dock(AFX_IDW_DOCKBAR_TOP)->m_hWnd), top);
    EXPECT_TRUE(frame->bars[3].IsWindowVisible()) << "a query applies no delayed hide";
    // A flag left set would make later layouts act as queries too.
    EXPECT_FALSE(frame->dock(AFX_IDW_DOCKBAR_TOP)->m_bLayoutQuery);
}

// Two floating frames and a docked row, composed from the windows as the
// screen shows them.
TEST_F(Docking, ScreenshotOfFloatingFramesAndADockedRow)
{
    frame->FloatControlBar(&frame->bars[2], clientPoint(240, 200));
    frame->FloatControlBar(&frame->bars[3], clientPoint(480, 320), CBRS_ALIGN_TOP);
    mfctest::drain();
    std::vector<HWND> windows = {frame->m_hWnd, frame->bars[2].GetParentFrame()->m_hWnd,
                                 frame->bars[3].GetParentFrame()->m_hWnd};
    // Each bar has to float in a frame of its own, or the picture would show one frame twice.
    ASSERT_NE(windows[1], windows[2]);
    CRect all = screenRect(frame->m_hWnd);
    // As large as the frame's window, so parts of floating frames outside it are cut off.
    QImage shot(all.Width(), all.Height(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&shot);
        // The main frame comes first in the list, so the floating frames are drawn over it.
        for (HWND h : windows) {
            ASSERT_TRUE(::IsWindowVisible(h));
            QWidget* w = kvWidgetOfWindow(h);
            ASSERT_TRUE(w);
            CRect r = screenRect(h);
            p.drawPixmap(r.left - all.left, r.top - all.top, w->grab());
        }
    }
    EXPECT_TRUE(shot.save(mfctest::screenshotDir() + "/dock_floating_frames.png"));
}

// ---- the stored layout ----------------------------------------------------------------------------------------

class StoredLayout : public Docking {
protected:
    void SetUp() override
    {
        Docking::SetUp();
        // The test's name is part of the section, so stored values of one test are not read by
        // another.
        section = std::string("Layout") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // The layout the tests store: the fourth bar floating, the second at the
    // left, the status bar hidden.
    void arrange()
    {
        frame->FloatControlBar(&frame->bars[3], clientPoint(400, 300));
        // Docked without a rectangle, so it gets a second row at the left, beside the row of bar
        // 2.
        frame->DockControlBar(&frame->bars[1], AFX_IDW_DOCKBAR_LEFT);
        frame->ShowControlBar(&frame->status, FALSE, FALSE);
        mfctest::drain();
    }
    void disarrange()
    {
        frame->DockControlBar(&frame->bars[3], AFX_IDW_DOCKBAR_BOTTOM);
        // Puts bar 1 back in the row of bar 0, as the frame had it at the start.
        frame->dockBeside(&frame->bars[1], &frame->bars[0]);
        frame->ShowControlBar(&frame->status, TRUE, FALSE);
        mfctest::drain();
    }
    void expectArranged(const char* what)
    {
        EXPECT_TRUE(frame->bars[3].IsFloating()) << what;
        EXPECT_EQ(UINT(::GetDlgCtrlID(::GetParent(frame->bars[1].m_hWnd))), UINT(AFX_IDW_DOCKBAR_LEFT)) << what;
        EXPECT_FALSE(frame->status.IsWindowVisible()) << what;
        auto left = rowsOf(frame->dock(AFX_IDW_DOCKBAR_LEFT));
        // Two rows of one bar each: a load that put both bars in one row would fail here.
        ASSERT_EQ(left.size(), 2u) << what;
        EXPECT_EQ(left[0], std::vector<CControlBar*>{&frame->bars[2]}) << what;
        EXPECT_EQ(left[1], std::vector<CControlBar*>{&frame->bars[1]}) << what;
    }
    void expectDisarranged(const char* what)
    {
        EXPECT_FALSE(frame->bars[3].IsFloating()) << what;
        EXPECT_EQ(UINT(::GetDlgCtrlID(::GetParent(frame->bars[3].m_hWnd))), UINT(AFX_IDW_DOCKBAR_BOTTOM)) << what;
        EXPECT_TRUE(frame->status.IsWindowVisible()) << what;
        auto top = rowsOf(frame->dock(AFX_IDW_DOCKBAR_TOP));
        ASSERT_FALSE(top.empty()) << what;
        EXPECT_EQ(top[0], (std::vector<CControlBar*>{&frame->bars[0], &frame->bars[1]})) << what;
    }
    CString entry(int i) const
    {
        CString s;
        // Each entry has a section of its own, named after the layout's section and the entry's
        // index, such as -Bar0 and -Bar1 at the end.
        s.Format("%s-Bar%d", section.c_str(), i);
        return s;
    }
    // The index of the stored floating dock bar that lists a bar.
    int floatingEntryOf(CDockState& state, UINT id)
    {
        // Floating frames have no fixed index, so the entry is found by what it holds. The result
        // is -1 if no floating dock bar lists the id, and callers check for it.
        for (int i = 0; i < state.GetCount(); ++i) {
            CControlBarInfo* info = state.GetAt(i);
            if (info->m_bDockBar && info->m_bFloating &&
                std::find(info->m_arrBarID.begin(), info->m_arrBarID.end(), id) != info->m_arrBarID.end())
                return i;
        }
        return -1;
    }
    std::string section;
};

TEST_F(StoredLayout, SidesRowsAndFloatingPlacesComeBack)
{
    arrange();
    // Noted before saving, since disarranging docks the bar and its floating frame goes.
    CRect floatingAt = screenRect(frame->bars[3].GetParentFrame()->m_hWnd);
    frame->SaveBarState(section.c_str());
    disarrange();
    expectDisarranged("moved");
    frame->LoadBarState(section.c_str());
    mfctest::drain();
    expectArranged("restored");
    EXPECT_EQ(screenRect(frame->bars[3].GetParentFrame()->m_hWnd).TopLeft(), floatingAt.TopLeft());
    int floating = 0;
    for (CControlBar* b : frame->GetControlBars())
        if (b->IsDockBar() && b->IsFloating()) ++floating;
    EXPECT_EQ(floating, 1) << "the frames of the layout before go";
}

TEST_F(StoredLayout, EntriesEditedByIndexReadBack)
{
    arrange();
    frame->SaveBarState(section.c_str());
    CDockState state;
    ASSERT_TRUE(state.LoadState(section.c_str()));
    int i = floatingEntryOf(state, kBar4);
    ASSERT_GE(i, 0);
    CPoint was = state.GetAt(i)->m_pointPos;
    // Different steps for x and y, so that mixed-up coordinates would show as well as an edit that
    // was not stored.
    state.GetAt(i)->m_pointPos = CPoint(was.x + 1, was.y + 16);
    // Writes this one entry under its own index; the rest of the stored layout stays as
    // SaveBarState left it.
    ASSERT_TRUE(state.GetAt(i)->SaveState(section.c_str(), i));
    CDockState again;
    ASSERT_TRUE(again.LoadState(section.c_str()));
    ASSERT_EQ(again.GetCount(), state.GetCount());
    EXPECT_EQ(again.GetAt(i)->m_pointPos, CPoint(was.x + 1, was.y + 16));
    disarrange();
    frame->LoadBarState(section.c_str());
    EXPECT_EQ(screenRect(frame->bars[3].GetParentFrame()->m_hWnd).TopLeft(), CPoint(was.x + 1, was.y + 16));
}

// Stored values are input: each damage gives the program's own layout.
TEST_F(StoredLayout, ADamagedLayoutGivesTheDefault)
{
    arrange();
    frame->SaveBarState(section.c_str());
    CString summary = CString(section.c_str()) + "-Summary";
    // One stored number to spoil: its section, its key and the bad value, with a text that names
    // the case in failures.
    struct Damage {
        const char* what;
        CString section;
        const char* key;
        int value;
    };
    const std::vector<Damage> damages = {
        {"a count beyond the bound", summary, "Bars", 100000},
        {"a negative count", summary, "Bars", -1},
        {"an entry missing", summary, "Bars", 40},
        {"a bar id of 0", entry(0), "BarID", 0},
        {"a position far off", entry(1), "XPos", 1 << 20},
        {"a flag that is no flag", entry(2), "Visible", 7},
        {"a slot count beyond the bound", entry(0), "Bars", 1 << 16},
        {"a place docked last on no side", entry(3), "MRUDockID", 5},
    };
    for (const Damage& d : damages) {
        // Starts each case from a full and valid layout; the frame is arranged here, either by the
        // first call or by the last load of the case before.
        frame->SaveBarState(section.c_str());
        CWinApp& a = app();
        // The valid number is kept so that the same stored layout can be mended later in the case.
        int kept = int(a.GetProfileInt(d.section, d.key, 0));
        a.WriteProfileInt(d.section, d.key, d.value);
        disarrange();
        frame->LoadBarState(section.c_str());
        // One bad number refuses the whole layout: the frame stays as disarrange left it, with
        // nothing of the stored places applied.
        expectDisarranged(d.what);
        a.WriteProfileInt(d.section, d.key, kept);
        // With only that number put back the layout loads again, which shows that it alone caused
        // the refusal.
        frame->LoadBarState(section.c_str());
        expectArranged(d.what);
    }
}

TEST_F(StoredLayout, EntriesOfMissingBarsAreSkipped)
{
    arrange();
    frame->SaveBarState(section.c_str());
    CDockState state;
    ASSERT_TRUE(state.LoadState(section.c_str()));
    // An entry of a bar this frame has not, and a slot naming it.
    auto* ghost = new CControlBarInfo;
    // No bar of DockFrame has this id, so a lookup in the frame finds nothing for the entry.
    ghost->m_nBarID = 0xE8F0;
    ghost->m_bVisible = TRUE;
    // Put in front, so every real entry moves up by one index and loading has to get past the
    // unknown one first.
    state.m_arrBarInfo.insert(state.m_arrBarInfo.begin(), ghost);
    for (CControlBarInfo* info : state.m_arrBarInfo)
        if (info->m_bDockBar && info->m_nBarID == AFX_IDW_DOCKBAR_LEFT)
            info->m_arrBarID.insert(info->m_arrBarID.begin(), 0xE8F0);
    // Writes the changed list over the section just saved, so the load below reads the added entry
    // as any other stored one.
    state.SaveState(section.c_str());
    disarrange();
    frame->LoadBarState(section.c_str());
    expectArranged("with a missing bar");
}

TEST_F(StoredLayout, TheFormatBeforeIsDroppedForTheDefault)
{
    CWinApp& a = app();
    CString key;
    // The key lies in the layout's own section and ends in the bar's id as a decimal number:
    // 0xE880 gives Bar59520.
    key.Format("Bar%u", kBar1);
    a.WriteProfileString(section.c_str(), key, "1 L 0");
    frame->LoadBarState(section.c_str());
    // The bar is still at the top, where the frame put it when it was created, so the old value
    // moved nothing.
    EXPECT_EQ(UINT(::GetDlgCtrlID(::GetParent(frame->bars[0].m_hWnd))), UINT(AFX_IDW_DOCKBAR_TOP));
    EXPECT_TRUE(a.GetProfileString(section.c_str(), key).IsEmpty()) << "the old entry is removed";
}

} // namespace
