// A bar of its own window class with edges of its own, as resizable docking
// bars have: its client area placed by its WM_NCCALCSIZE, its non-client area
// painted through a window DC (the framework's borders and face colour, then
// a caption band), its hit-test codes deciding which presses are non-client.
#include "mdi_ids.h"
#include "mdi_test_app.h"
#include "mfc/dock.h"
#include "mfc/gdiobj.h"
#include "mfc_test_util.h"

#include <vector>

namespace {

using mditest::app;

constexpr UINT kEdgeBar = 0xE890, kToolBar = 0xE891;
// The edge on all four sides, and the extra height at the top for the band. A window of 170 by 240
// has a client area of 160 by 217 that starts at (5, 18).
constexpr int kEdge = 5, kCaption = 13;
const UINT kEdgeButtons[] = {0xE100, 0xE101, ID_SEPARATOR, 0xE103};

// A bar that answers the non-client messages itself and records paints and presses for the test to
// compare.
class EdgeBar : public CControlBar {
public:
    int ncPaints = 0;
    std::vector<UINT> ncPresses;
    std::vector<CPoint> clientPresses;

    BOOL Create(CFrameWnd* frame)
    {
        WNDCLASSA wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProcA;
        // A class brush may be given as a system colour index plus one, so that index 0 is not
        // taken for a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(COLOR_BTNFACE + 1));
        wc.lpszClassName = "KvTestEdgeBar";
        ::RegisterClassA(&wc);
        HWND h = ::CreateWindowExA(0, wc.lpszClassName, "Edges", WS_CHILD | WS_VISIBLE, 0, 0, 170, 240, frame->m_hWnd,
                                   reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kEdgeBar)), nullptr, nullptr);
        // The window exists before this object is attached to it, so the client area was first
        // placed without OnNcCalcSize. The frame change that follows asks for the calculation
        // again, now through the message map.
        if (!AttachBar(h, frame, WS_VISIBLE | CBRS_RIGHT | CBRS_BORDER_3D | CBRS_SIZE_FIXED)) return FALSE;
        // Its own edges from here on.
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return TRUE;
    }
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override
    {
        // Stretched, the bar asks for as much length as there is along its run and keeps its own
        // thickness across it; otherwise its size is the same in both directions.
        if (bStretch) return bHorz ? CSize(32767, 240) : CSize(170, 32767);
        return CSize(170, 240);
    }
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
    CRect windowRect() const
    {
        CRect r;
        GetWindowRect(&r);
        return r;
    }

    afx_msg void OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* p)
    {
        // On entry the first rectangle is the proposed window, on return it is the client area.
        // The base class is not called, so its borders take nothing more off. A window of (0, 0,
        // 170, 240) becomes (5, 18, 165, 235).
        RECT& r = p->rgrc[0];
        r.left += kEdge, r.top += kEdge + kCaption, r.right -= kEdge, r.bottom -= kEdge;
    }
    afx_msg void OnNcPaint()
    {
        ++ncPaints;
        // Borders and face go first; erasing after the band was filled would paint over it.
        EraseNonClient();
        CRect w = windowRect();
        CWindowDC dc(this);
        // A window DC has its origin at the window's top left corner, not the client area's, so
        // the width is used and not screen positions. At 170 wide the band is (2, 2, 168, 15).
        CRect band(2, 2, w.Width() - 2, 2 + kCaption);
        dc.FillSolidRect(&band, ::GetSysColor(COLOR_ACTIVECAPTION));
    }
    afx_msg LRESULT OnNcHitTest(CPoint p)
    {
        CRect w = windowRect();
        // The point is in screen coordinates, like the window rectangle. The bottom edge has to be
        // tested first, as PtInRect would claim it for the client area.
        if (p.y >= w.bottom - kEdge) return HTBOTTOM;
        return w.PtInRect(p) ? HTCLIENT : HTNOWHERE; // the caption band too
    }
    // Neither press handler calls the base class, so a press on the bottom edge is noted here and
    // starts no sizing loop.
    afx_msg void OnNcLButtonDown(UINT nHitTest, CPoint) { ncPresses.push_back(nHitTest); }
    afx_msg void OnLButtonDown(UINT, CPoint p) { clientPresses.push_back(p); }
    afx_msg void OnPaint()
    {
        CPaintDC dc(this);
        CRect c;
        GetClientRect(&c);
        dc.FillSolidRect(&c, RGB(255, 255, 255));
    }

protected:
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EdgeBar, CControlBar)
ON_WM_NCCALCSIZE()
ON_WM_NCPAINT()
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
END_MESSAGE_MAP()

class EdgeFrame : public CFrameWnd {
public:
    CToolBar tools;
    EdgeBar edges;
    CWnd pane;
    int OnCreate(LPCREATESTRUCTA cs)
    {
        // The base class creates its part first. A result of -1 from here on makes the creation of
        // the frame fail, and LoadFrame with it.
        if (CFrameWnd::OnCreate(cs) == -1) return -1;
        if (!pane.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, AFX_IDW_PANE_FIRST))
            return -1;
        if (!tools.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, kToolBar) ||
            !tools.SetButtons(kEdgeButtons, 4) || !edges.Create(this))
            return -1;
        tools.EnableDocking(CBRS_ALIGN_ANY);
        edges.EnableDocking(CBRS_ALIGN_RIGHT);
        // Docking has to be enabled on the bars and on the frame before DockControlBar, because
        // the frame's dock bars are made by this call.
        EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&tools, AFX_IDW_DOCKBAR_TOP);
        DockControlBar(&edges, AFX_IDW_DOCKBAR_RIGHT);
        return 0;
    }

protected:
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EdgeFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

QRgb sysColour(int index)
{
    COLORREF c = ::GetSysColor(index);
    // A COLORREF keeps red in its lowest byte and a QRgb keeps blue there, so the channels are
    // repacked: 0xFF0000 becomes 0x0000FF. The alpha is masked off, as it is from the pixels
    // compared with it.
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFFu;
}

TEST(BarEdges, ADockedBarKeepsAndPaintsEdgesOfItsOwn)
{
    app();
    // Made with new and not deleted here, since an MFC frame window deletes itself when its window
    // is destroyed.
    auto* frame = new EdgeFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MDIFRAME, WS_OVERLAPPEDWINDOW));
    app().m_pMainWnd = frame;
    frame->MoveWindow(40, 40, 640, 420);
    frame->ShowWindow(SW_SHOW);
    mfctest::drain();
    EdgeBar& bar = frame->edges;
    ASSERT_EQ(bar.m_pDockBar, frame->GetControlBar(AFX_IDW_DOCKBAR_RIGHT));

    // The client area lies inside the edges and the caption band.
    CRect w = bar.windowRect(), c;
    bar.GetClientRect(&c);
    POINT o{0, 0};
    ::ClientToScreen(bar.m_hWnd, &o);
    EXPECT_EQ(CPoint(o.x - w.left, o.y - w.top), CPoint(kEdge, kEdge + kCaption));
    EXPECT_EQ(c.Size(), CSize(w.Width() - 2 * kEdge, w.Height() - 2 * kEdge - kCaption));
    EXPECT_GE(bar.ncPaints, 1);

    // The border of its side (an etched line at its left), the face, the
    // band, and the client area as its WM_PAINT drew it.
    QImage img = kvWidgetOfWindow(bar.m_hWnd)->grab().toImage();
    // The picture has the size of the whole window, so the pixel positions below count from the
    // window's corner and not from the client area's.
    ASSERT_EQ(img.size(), QSize(w.Width(), w.Height()));
    const int midY = w.Height() / 2, midX = w.Width() / 2;
    EXPECT_EQ(img.pixel(0, midY) & 0xFFFFFFu, sysColour(COLOR_BTNSHADOW));
    EXPECT_EQ(img.pixel(1, midY) & 0xFFFFFFu, sysColour(COLOR_BTNHIGHLIGHT));
    // Column 3 lies between the etched line in columns 0 and 1 and the client area, which starts
    // at column 5.
    EXPECT_EQ(img.pixel(3, midY) & 0xFFFFFFu, sysColour(COLOR_BTNFACE));
    EXPECT_EQ(img.pixel(midX, w.Height() - 2) & 0xFFFFFFu, sysColour(COLOR_BTNFACE));
    EXPECT_EQ(img.pixel(midX, 2 + kCaption / 2) & 0xFFFFFFu, sysColour(COLOR_ACTIVECAPTION));
    EXPECT_EQ(img.pixel(midX, midY) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_TRUE(mfctest::screenshot(frame->m_hWnd, "bar_own_edges"));

    // The bottom edge is a sizing edge; the band answers as the client area.
    mfctest::click(bar.m_hWnd, QPoint(midX, w.Height() - 2));
    EXPECT_EQ(bar.ncPresses, std::vector<UINT>{HTBOTTOM});
    EXPECT_TRUE(bar.clientPresses.empty());
    mfctest::click(bar.m_hWnd, QPoint(midX, 6));
    ASSERT_EQ(bar.clientPresses.size(), 1u);
    // The band lies above the client area, so the press comes with a negative y: 6 - 5 - 13 is
    // -12.
    EXPECT_EQ(bar.clientPresses[0], CPoint(midX - kEdge, 6 - kEdge - kCaption));
    EXPECT_EQ(bar.ncPresses.size(), 1u);

    // A frame drawn again after the bar's layout changes.
    const int before = bar.ncPaints;
    // The test changes the style and then asks for a frame change without moving or sizing the
    // bar, so the new paint can be put down to that request.
    bar.SetBarStyle(bar.GetBarStyle() & ~CBRS_BORDER_3D);
    ::SetWindowPos(bar.m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    mfctest::drain();
    EXPECT_GT(bar.ncPaints, before);
    img = kvWidgetOfWindow(bar.m_hWnd)->grab().toImage();
    EXPECT_EQ(img.pixel(0, midY) & 0xFFFFFFu, sysColour(COLOR_BTNSHADOW));
    EXPECT_EQ(img.pixel(1, midY) & 0xFFFFFFu, sysColour(COLOR_BTNFACE)) << "one line without the 3D style";

    // The application object outlives the frame, so its pointer is cleared before the frame goes.
    app().m_pMainWnd = nullptr;
    frame->DestroyWindow();
    mfctest::drain();
    CWnd::DeleteTempMap();
}

} // namespace
