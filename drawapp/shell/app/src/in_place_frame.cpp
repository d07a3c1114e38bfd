// The in-place frame: its bars in the container's frame, its resize bar and
// drop target, and the commands it keeps from the drawing's own frames.
#include "in_place_frame.h"

#include "exe_app.h"
#include "exe_doc.h"
#include "main_frame.h"

using namespace kdraw;

namespace {

// The named views (Alt+1 to Alt+0) and Add View.
constexpr UINT kNamedViewFirst = 20319, kAddView = 20329;
// The framework's help commands and what the application's help is asked.
constexpr UINT kIdHelpFinder = 57667, kIdHelpIndex = 57671, kIdHelp = 57670;
constexpr UINT kHelpContents = 11, kHelpOneContext = 1;
constexpr DWORD kCommandHelpBase = 0x10000;

} // namespace

IMPLEMENT_DYNCREATE(CInPlaceFrame, COleIPFrameWnd)

BEGIN_MESSAGE_MAP(CInPlaceFrame, COleIPFrameWnd)
ON_WM_CREATE()
ON_WM_INITMENUPOPUP()
ON_COMMAND_RANGE(kNamedViewFirst, kAddView, OnNamedView)
ON_UPDATE_COMMAND_UI(kAddView, OnUpdateAddView)
ON_COMMAND(kIdHelpFinder, OnHelpFinder)
ON_COMMAND(kIdHelpIndex, OnHelpFinder)
ON_COMMAND(kIdHelp, OnHelp)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
END_MESSAGE_MAP()

CInPlaceFrame::CInPlaceFrame() = default;

CInPlaceFrame::~CInPlaceFrame()
{
    // The bars in the container go before the objects behind them.
    ReleaseContainerBars();
}

int CInPlaceFrame::OnCreate(LPCREATESTRUCTA lpcs)
{
    if (COleIPFrameWnd::OnCreate(lpcs) == -1) return -1;
    if (!m_wndResizeBar.Create(this, WS_CHILD | WS_VISIBLE, AFX_IDW_RESIZE_BAR)) return -1;
    // Drops over the frame stay here: the container under it never sees them.
    m_dropTarget.Register(this);
    return 0;
}

BOOL CInPlaceFrame::OnCreateControlBars(CFrameWnd* pWndFrame, CFrameWnd*)
{
    if (!pWndFrame || !pWndFrame->m_hWnd) return FALSE;
    if (!CreateToolbars(pWndFrame, this)) return FALSE;
    // The bars' commands come to this program: the frame is their owner.
    for (int i = 0; i < kBarCount; ++i)
        if (i != kBarText) AddContainerBar(Toolbar(i));
    Toolbar(kBarText)->SetOwner(this);

    pWndFrame->EnableDocking(CBRS_ALIGN_ANY);
    pWndFrame->DockControlBar(Toolbar(kBarMain), AFX_IDW_DOCKBAR_LEFT);
    pWndFrame->DockControlBar(Toolbar(kBarStandard));
    pWndFrame->DockControlBar(Toolbar(kBarAlternate), AFX_IDW_DOCKBAR_TOP);
    pWndFrame->DockControlBar(Toolbar(kBarLayers), AFX_IDW_DOCKBAR_TOP);
    pWndFrame->DockControlBar(Toolbar(kBarZoom), AFX_IDW_DOCKBAR_RIGHT);
    pWndFrame->DockControlBar(Toolbar(kBarGalleries), AFX_IDW_DOCKBAR_RIGHT);
    // The Text bar is this frame's child: it docks at this frame's top.
    EnableDocking(CBRS_ALIGN_TOP);
    DockControlBar(Toolbar(kBarText), AFX_IDW_DOCKBAR_TOP);

    pWndFrame->ShowControlBar(Toolbar(kBarStandard), FALSE, FALSE);
    pWndFrame->ShowControlBar(Toolbar(kBarLayers), FALSE, FALSE);
    pWndFrame->ShowControlBar(Toolbar(kBarGalleries), FALSE, FALSE);
    if (!CreatePropertyControls()) return FALSE;
    // The spin edits show their values as the main frame's do.
    CExeDoc::SetUpPropertyControls(this);
    return TRUE;
}

void CInPlaceFrame::OnInitMenuPopup(HMENU, UINT, BOOL) {}

void CInPlaceFrame::OnNamedView(UINT) {}

void CInPlaceFrame::OnUpdateAddView(CCmdUI* ui)
{
    ui->Enable(FALSE);
}

void CInPlaceFrame::OnHelpFinder()
{
    if (auto* app = dynamic_cast<CExeApp*>(AfxGetApp())) app->WinHelp(0, kHelpContents);
}

void CInPlaceFrame::OnHelp()
{
    const UINT context = m_nIDHelp ? m_nIDHelp : kDocumentResource;
    if (auto* app = dynamic_cast<CExeApp*>(AfxGetApp()))
        app->WinHelp(context >= 20000 ? kCommandHelpBase + context : context, kHelpOneContext);
}

namespace kdraw {

CFrameWnd* HostFrame()
{
    CMainFrame* main = TheMainFrame();
    if (!main) return DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd());
    if (auto* doc = dynamic_cast<COleServerDoc*>(main->TrackedDocument()); doc && doc->IsInPlaceActive())
        if (auto* frame = DYNAMIC_DOWNCAST(CInPlaceFrame, doc->GetInPlaceFrame())) return frame;
    return main;
}

FrameBars* HostBars()
{
    CFrameWnd* host = HostFrame();
    if (auto* frame = DYNAMIC_DOWNCAST(CInPlaceFrame, host)) return frame;
    return dynamic_cast<CMainFrame*>(host);
}

} // namespace kdraw

CFrameWnd* CExeApp::GetHostFrame() const
{
    return kdraw::HostFrame();
}

CToolBar* CExeApp::GetToolBar(int index) const
{
    kdraw::FrameBars* bars = kdraw::HostBars();
    return bars && index >= 0 && index < kdraw::kBarCount ? bars->Toolbar(index) : nullptr;
}
