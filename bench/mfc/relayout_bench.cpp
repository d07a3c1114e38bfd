// The frame's layout on a window resize: seven toolbars in three rows, four
// bars docked at the sides and a 2 x 2 splitter, against a Qt main window
// with seven tool bars, four dock widgets and two levels of splitters. Each
// side is resized between two sizes; what the resize leaves to paint is done
// outside the timing on both sides.
#include "mfc/dock.h"
#include "mfc/splitter.h"
#include "win/user.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QEventLoop>
#include <QMainWindow>
#include <QPixmap>
#include <QSplitter>
#include <QToolBar>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// Times the same switch between two sizes on two windows built to match, one from the MFC-style
// classes and one from Qt widgets. Ours and Theirs each build their window in the constructor,
// after qtApp() has made the application object, and the benchmarks keep one of each in a static.
// For Ours the frame makes its splitter while it is being loaded, then build() docks the bars and
// splits the panes; a failure on that path ends up in ok, which the benchmark checks before its
// loop.
constexpr int kToolbars = 7, kButtons = 15, kPanels = 4;
// Row 0 is the size both windows are built at, so the first resize, to row 1, changes width and
// height.
constexpr int kSizes[2][2] = {{1024, 768}, {1180, 860}};

void drain()
{
    // Handling events can queue more of them, so the pass is repeated until no new messages are
    // reported; the cap of 1000 keeps a window that repaints itself without end from hanging the
    // run.
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!(::GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
}

QApplication& qtApp()
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so neither may be a
    // local.
    static int argc = 1;
    static char name[] = "relayout";
    static char* argv[] = {name, nullptr};
    // The initialiser runs on the first call only. The platform has to be in the environment
    // before QApplication is constructed, because its constructor picks the platform plugin.
    static QApplication* a = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char folder[] = "/tmp/kvmfc-relayout-XXXXXX";
        if (const char* d = ::mkdtemp(folder))
            ::setenv("KAVREN_REGISTRY", (std::string(d) + "/registry.db").c_str(), 1);
        return new QApplication(argc, argv);
    }();
    return *a;
}

class BenchApp : public CWinApp {
public:
    BenchApp() : CWinApp("Relayout") {}
};

class PaneView : public CView {
    // Run-time creation lets the splitter make its panes from the class handed over in
    // CCreateContext.
    DECLARE_DYNCREATE(PaneView)
public:
    // Empty, so that the panes add no drawing of their own.
    void OnDraw(HDC) override {}
};
IMPLEMENT_DYNCREATE(PaneView, CView)

// A docked panel of a fixed size, as a gallery bar is.
class PanelBar : public CControlBar {
public:
    BOOL make(CFrameWnd* frame, UINT id)
    {
        // For a child window the menu argument carries the control id, hence the cast.
        HWND h = ::CreateWindowExA(0, AfxWndClassName(), "Panel", WS_CHILD | WS_VISIBLE, 0, 0, 180, 120, frame->m_hWnd,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), nullptr);
        return AttachBar(h, frame, CBRS_RIGHT | CBRS_GRIPPER);
    }
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override
    {
        // A stretched bar is as long as it can be along its dock side and keeps its thickness: at
        // the left or right side (bHorz false) that is 180 x 32767.
        if (bStretch) return bHorz ? CSize(32767, 120) : CSize(180, 32767);
        return CSize(180, 120);
    }
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}
};

class BenchFrame : public CFrameWnd {
public:
    CToolBar toolbars[kToolbars];
    PanelBar panels[kPanels];
    CSplitterWnd splitter;
    // Runs from within LoadFrame, so the splitter already exists when build() splits it. It starts
    // with one pane and allows up to 2 x 2.
    BOOL OnCreateClient(LPCREATESTRUCTA, CCreateContext* ctx) override
    {
        return splitter.Create(this, 2, 2, CSize(40, 40), ctx);
    }
    BOOL build()
    {
        UINT ids[kButtons];
        // Entries 4, 9 and 14 are separators, which leaves 12 buttons in each bar.
        for (int i = 0; i < kButtons; ++i) ids[i] = (i % 5 == 4) ? ID_SEPARATOR : UINT(0x8000 + i);
        // The frame must accept docking before any bar can be docked in it.
        EnableDocking(CBRS_ALIGN_ANY);
        for (int t = 0; t < kToolbars; ++t) {
            CToolBar& tb = toolbars[t];
            if (!tb.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, UINT(0xE880 + t)) ||
                !tb.SetButtons(ids, kButtons))
                return FALSE;
            tb.SetBarStyle(tb.GetBarStyle() | CBRS_SIZE_DYNAMIC);
            tb.EnableDocking(CBRS_ALIGN_ANY);
            // Rows of three, two and two.
            if (t == 0 || t == 3 || t == 5) {
                DockControlBar(&tb, AFX_IDW_DOCKBAR_TOP);
            } else {
                // The previous bar gets its real position only from a layout; without this the
                // rectangle read next would be out of date.
                RecalcLayout();
                CRect r;
                toolbars[t - 1].GetWindowRect(&r);
                // One pixel to the right of the previous bar's place: the rectangle still overlaps
                // that bar, so the new one goes into the same row behind it and not into a row of
                // its own.
                r.OffsetRect(1, 0);
                DockControlBar(&tb, AFX_IDW_DOCKBAR_TOP, &r);
            }
        }
        for (int p = 0; p < kPanels; ++p) {
            if (!panels[p].make(this, UINT(0xE890 + p))) return FALSE;
            panels[p].EnableDocking(CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT);
            DockControlBar(&panels[p], p < 2 ? AFX_IDW_DOCKBAR_LEFT : AFX_IDW_DOCKBAR_RIGHT);
        }
        RecalcLayout();
        // The splits come after the layout, which gives the splitter the room to be divided at
        // 300.
        return splitter.SplitRow(300) && splitter.SplitColumn(300);
    }
};

struct Ours {
    Ours()
    {
        qtApp();
        app = new BenchApp;
        frame = new BenchFrame;
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(PaneView);
        // The order matters: build() needs the frame window and the splitter that LoadFrame
        // creates, and is not reached when loading fails.
        ok = frame->LoadFrame(1, WS_OVERLAPPEDWINDOW, nullptr, &ctx) && frame->build();
        if (!ok) return;
        app->m_pMainWnd = frame;
        frame->MoveWindow(0, 0, kSizes[0][0], kSizes[0][1]);
        frame->ShowWindow(SW_SHOWNORMAL);
        // Works off the first showing here, so that the first timed resize does not pay for it.
        drain();
    }
    BenchApp* app = nullptr;
    BenchFrame* frame = nullptr;
    bool ok = false;
};

struct Theirs {
    Theirs()
    {
        qtApp();
        host = new QWidget;
        // Larger than both entries of kSizes, so the window inside fits at either size.
        host->resize(1300, 1000);
        // A main window as a child of the host, so that its resize lays it
        // out at once instead of through the window system.
        window = new QMainWindow(host);
        // QMainWindow makes itself a top-level window even when given a parent; this turns it back
        // into an embedded child.
        window->setWindowFlags(Qt::Widget);
        QPixmap icon(16, 16);
        icon.fill(Qt::darkGray);
        for (int t = 0; t < kToolbars; ++t) {
            // Breaks before bars 3 and 5 give the same rows of three, two and two as in build().
            if (t == 3 || t == 5) window->addToolBarBreak();
            auto* tb = new QToolBar(QStringLiteral("Bar %1").arg(t), window);
            for (int i = 0; i < kButtons; ++i) {
                if (i % 5 == 4)
                    tb->addSeparator();
                else
                    tb->addAction(QIcon(icon), QString());
            }
            window->addToolBar(Qt::TopToolBarArea, tb);
        }
        for (int p = 0; p < kPanels; ++p) {
            auto* dock = new QDockWidget(QStringLiteral("Panel %1").arg(p), window);
            auto* content = new QWidget;
            // The same 180 x 120 that PanelBar reports.
            content->setMinimumSize(180, 120);
            dock->setWidget(content);
            window->addDockWidget(p < 2 ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea, dock);
        }
        auto* rows = new QSplitter(Qt::Vertical);
        for (int r = 0; r < 2; ++r) {
            auto* cols = new QSplitter(Qt::Horizontal);
            cols->addWidget(new QWidget);
            cols->addWidget(new QWidget);
            rows->addWidget(cols);
        }
        window->setCentralWidget(rows);
        window->setGeometry(0, 0, kSizes[0][0], kSizes[0][1]);
        host->show();
        QCoreApplication::processEvents();
    }
    QWidget* host = nullptr;
    QMainWindow* window = nullptr;
};

void BM_Relayout(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static keeps the window from being rebuilt each time.
    static Ours* ours = new Ours;
    if (!ours->ok) {
        state.SkipWithError("the frame was not made");
        return;
    }
    int k = 0;
    for (auto _ : state) {
        // Runs 1, 0, 1, 0, so that each pass within the loop asks for a size other than the last
        // one.
        k ^= 1;
        ::SetWindowPos(ours->frame->m_hWnd, nullptr, 0, 0, kSizes[k][0], kSizes[k][1],
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        state.PauseTiming();
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Relayout);

void BM_Relayout_PeerQMainWindow(benchmark::State& state)
{
    static Theirs* theirs = new Theirs;
    int k = 0;
    for (auto _ : state) {
        k ^= 1;
        // A child's resize lays it out at once.
        theirs->window->resize(kSizes[k][0], kSizes[k][1]);
        // Delivers only the layout requests the resize has posted, so they count as layout time;
        // painting is left to the untimed processEvents() below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["goal"] = 2.0;
}
BENCHMARK(BM_Relayout_PeerQMainWindow);

} // namespace
