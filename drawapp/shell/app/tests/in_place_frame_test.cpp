// A drawing edited in place in a container program of the test's own: the
// in-place frame's bars in the container's frame, the merged menu, the
// commands the frame keeps, the property bar it hosts, and what its going
// leaves behind.
#include "drawing_env.h"
#include "in_place_frame.h"
#include "main_frame.h"
#include "ole_items.h"

#include "kmf/render/grid.h"
#include "kmf/render/view_zoom.h"
#include "mfc/oledoc.h"
#include "win/kernel_testing.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

KV_GUID(kInnerShape, 0x6C1D0E20, 0x2F4A, 0x4B8E, 0x9D, 0x11, 0x3A, 0x5E, 0x70, 0x42, 0x19, 0xB7);
KV_GUID(kEmbeddedDrawing, 0xFA176571, 0xAB7E, 0x11CF, 0xB9, 0x2E, 0x00, 0x60, 0x8C, 0xC1, 0xC2, 0x49);
// The drawing program's container menus serve the test's container too.
constexpr UINT kContainerMenus = 1862;

// ---- the container program -------------------------------------------------------------------

class CTestContainerDoc : public COleDocument {
    DECLARE_DYNCREATE(CTestContainerDoc)
};
IMPLEMENT_DYNCREATE(CTestContainerDoc, COleDocument)

class CTestContainerView : public CView {
    DECLARE_DYNCREATE(CTestContainerView)
public:
    void OnDraw(HDC hdc) override
    {
        RECT r;
        ::GetClientRect(m_hWnd, &r);
        ::FillRect(hdc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    }
};
IMPLEMENT_DYNCREATE(CTestContainerView, CView)

class CTestCntrItem : public COleClientItem {
public:
    explicit CTestCntrItem(COleDocument* doc) : COleClientItem(doc) {}
    void OnGetItemPosition(CRect& r) override { r = CRect(40, 40, 560, 420); }
};

struct Container {
    CMultiDocTemplate* tmpl = nullptr;
    CTestContainerDoc* doc = nullptr;
    CFrameWnd* frame = nullptr;
    CTestContainerView* view = nullptr;
    Container()
    {
        tmpl = new CMultiDocTemplate(kContainerMenus, RUNTIME_CLASS(CTestContainerDoc), RUNTIME_CLASS(CFrameWnd),
                                     RUNTIME_CLASS(CTestContainerView));
        tmpl->SetContainerInfo(kContainerMenus);
        doc = new CTestContainerDoc;
        tmpl->AddDocument(doc);
        frame = new CFrameWnd;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CTestContainerView);
        context.m_pCurrentDoc = doc;
        context.m_pNewDocTemplate = tmpl;
        if (!frame->LoadFrame(kContainerMenus, WS_OVERLAPPEDWINDOW, nullptr, &context)) {
            frame = nullptr;
            return;
        }
        frame->InitialUpdateFrame(doc, TRUE);
        frame->MoveWindow(0, 0, 900, 640);
        frame->ShowWindow(SW_SHOW);
        view = DYNAMIC_DOWNCAST(CTestContainerView, doc->GetViews().empty() ? nullptr : doc->GetViews().front());
        kdrawtest::drain();
    }
    ~Container()
    {
        if (doc) {
            for (CDocItem* item : std::vector<CDocItem*>(doc->GetItems()))
                if (auto* c = dynamic_cast<COleClientItem*>(item)) c->Close(OLECLOSE_NOSAVE);
            kdrawtest::drain();
        }
        // The document closes its frame and goes with it.
        if (doc) doc->OnCloseDocument();
        kdrawtest::drain();
        delete tmpl;
    }
};

std::vector<std::string> menuBar(HWND frame)
{
    std::vector<std::string> names;
    HMENU bar = ::GetMenu(frame);
    for (int i = 0; bar && i < ::GetMenuItemCount(bar); ++i) {
        char text[64] = {};
        if (::GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION) > 0) names.emplace_back(text);
    }
    return names;
}

bool has(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The served drawing: the document of the template that is not one the test opened.
CExeDoc* servedDrawing()
{
    for (CDocument* d : kdrawtest::docTemplate().GetDocuments())
        if (auto* doc = dynamic_cast<CExeDoc*>(d); doc && doc->IsEmbedded()) return doc;
    return nullptr;
}

// What a command's update handler says, as a menu entry would be told.
struct Probe : CCmdUI {
    BOOL enabled = TRUE;
    void Enable(BOOL on) override
    {
        enabled = on;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCSTR) override {}
};

// The program's folder as the process starts, before a test points the
// module folder at the test servers.
const std::string g_programFolder = kvModuleFolder();

// An opener on PATH that writes down what it is asked to open.
class RecordingOpener {
public:
    RecordingOpener() : m_dir(kdrawtest::scratch() + "/in-place-opener")
    {
        std::filesystem::create_directories(m_dir);
        std::ofstream(m_dir + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << m_dir << "/opened.txt'\n";
        std::filesystem::permissions(m_dir + "/xdg-open", std::filesystem::perms::owner_all);
        std::filesystem::remove(m_dir + "/opened.txt");
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_dir + ":" + m_oldPath).c_str(), 1);
    }
    ~RecordingOpener() { ::setenv("PATH", m_oldPath.c_str(), 1); }
    std::string opened() const
    {
        std::ifstream in(m_dir + "/opened.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string m_dir, m_oldPath;
};

// The part of the canvas a rectangle of page 1 (from the page's corner) covers.
RECT onCanvas(CExeView* view, RECT pageRectangle)
{
    const RECT page = kdrawtest::pageRect(view->GetDocument());
    IMorMapper* mapper = nullptr;
    if (view->CoreView()->GetDefaultMapper(&mapper) != S_OK || !mapper) return RECT{};
    const POINT d[2] = {{page.left + pageRectangle.left, page.top + pageRectangle.top},
                        {page.left + pageRectangle.right, page.top + pageRectangle.bottom}};
    POINT p[2] = {};
    mapper->MapPoints(d, p, 2, nullptr, nullptr, 0);
    mapper->Release();
    return RECT{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x), std::max(p[0].y, p[1].y)};
}

// The windows of a view's frame that the in-place layout moves or hides.
struct ViewBarsLayout {
    bool pageBar, horzBox, vertBox;
    int scrollLeft, scrollWidth;
    bool operator==(const ViewBarsLayout&) const = default;
    friend void PrintTo(const ViewBarsLayout& l, std::ostream* os)
    {
        *os << "page bar " << l.pageBar << ", split boxes " << l.horzBox << l.vertBox << ", scroll bar at "
            << l.scrollLeft << " wide " << l.scrollWidth;
    }
};

ViewBarsLayout barsOf(CExeView* view)
{
    // The horizontal scroll bar: the child of id 1 that is wider than high.
    CRect scroll;
    for (HWND child = ::GetWindow(view->m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CRect r;
        ::GetWindowRect(child, &r);
        if (::GetDlgCtrlID(child) == 1 && r.Width() > r.Height()) scroll = r;
    }
    ::MapWindowPoints(nullptr, view->m_hWnd, reinterpret_cast<POINT*>(&scroll), 2);
    return {view->PageBar().IsWindowVisible() != FALSE, view->HorzSplitBox().IsWindowVisible() != FALSE,
            view->VertSplitBox().IsWindowVisible() != FALSE, int(scroll.left), int(scroll.Width())};
}

struct InPlace : ::testing::Test {
    static void SetUpTestSuite() { kdrawtest::app(); }
    std::unique_ptr<Container> container;
    CTestCntrItem* item = nullptr;
    CExeDoc* served = nullptr;
    CInPlaceFrame* frame = nullptr;
    void activate()
    {
        container = std::make_unique<Container>();
        ASSERT_TRUE(container->frame && container->view);
        item = new CTestCntrItem(container->doc);
        ASSERT_TRUE(item->CreateNewItem(kEmbeddedDrawing));
        ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, container->view));
        kdrawtest::drain();
        served = servedDrawing();
        ASSERT_NE(served, nullptr);
        ASSERT_TRUE(served->IsInPlaceActive());
        frame = DYNAMIC_DOWNCAST(CInPlaceFrame, served->GetInPlaceFrame());
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override { container.reset(); }
};

} // namespace

// The container's frame holds six of the bars (Main at the left, Zoom and
// Galleries at the right, the others at the top), the Text bar sits in the
// in-place frame, and Standard, Layers and Galleries start hidden.
TEST_F(InPlace, TheBarsSitInTheContainersFrame)
{
    activate();
    CFrameWnd* outer = container->frame;
    const struct {
        int bar;
        UINT dockBar;
        bool shown;
    } bars[] = {
        {kdraw::kBarMain, AFX_IDW_DOCKBAR_LEFT, true},   {kdraw::kBarStandard, AFX_IDW_DOCKBAR_TOP, false},
        {kdraw::kBarZoom, AFX_IDW_DOCKBAR_RIGHT, true},  {kdraw::kBarAlternate, AFX_IDW_DOCKBAR_TOP, true},
        {kdraw::kBarLayers, AFX_IDW_DOCKBAR_TOP, false}, {kdraw::kBarGalleries, AFX_IDW_DOCKBAR_RIGHT, false},
    };
    CMainFrame* main = TheMainFrame();
    ASSERT_NE(main, nullptr);
    for (const auto& b : bars) {
        SCOPED_TRACE(b.bar);
        CToolBar* bar = frame->Toolbar(b.bar);
        ASSERT_TRUE(bar && bar->m_hWnd);
        EXPECT_NE(bar, main->Toolbar(b.bar));
        EXPECT_EQ(bar->GetDlgCtrlID(), main->Toolbar(b.bar)->GetDlgCtrlID());
        // The property bar's places follow the tools; the others are the main frame's.
        if (b.bar != kdraw::kBarAlternate) EXPECT_EQ(bar->GetCount(), main->Toolbar(b.bar)->GetCount());
        EXPECT_EQ(bar->GetParentFrame(), outer);
        EXPECT_EQ(::GetDlgCtrlID(::GetParent(bar->m_hWnd)), int(b.dockBar));
        EXPECT_EQ(bar->IsWindowVisible() != FALSE, b.shown);
        EXPECT_EQ(bar->GetOwner(), frame);
    }
    CToolBar* text = frame->Toolbar(kdraw::kBarText);
    EXPECT_EQ(text->GetParentFrame(), frame);
    EXPECT_TRUE(text->IsWindowVisible());
    EXPECT_EQ(frame->FontCombo()->GetParent(), text);
    // The toolbox at the left of the drawing, the zoom bar at its right.
    CRect toolbox, zoom, drawing;
    frame->Toolbar(kdraw::kBarMain)->GetWindowRect(&toolbox);
    frame->Toolbar(kdraw::kBarZoom)->GetWindowRect(&zoom);
    frame->GetWindowRect(&drawing);
    EXPECT_LE(toolbox.right, drawing.left);
    EXPECT_GE(zoom.left, drawing.right);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(frame->m_hWnd, AFX_IDW_RESIZE_BAR)));
    // The Text bar at the top inside the resize bar's border, the drawing's view under it.
    CRect textRect, viewRect;
    text->GetWindowRect(&textRect);
    frame->GetActiveView()->GetWindowRect(&viewRect);
    EXPECT_EQ(textRect.top, drawing.top + COleResizeBar::kBorder);
    EXPECT_GE(viewRect.top, textRect.bottom);
    // The program's own menus sit between the container's.
    const std::vector<std::string> menus = menuBar(outer->m_hWnd);
    for (const char* name : {"&File", "&Window", "&Edit", "&Objects", "Te&xt", "&Bitmap", "&Help"})
        EXPECT_TRUE(has(menus, name)) << name;
    EXPECT_TRUE(kdrawtest::screenshot(outer->m_hWnd, "kdraw-in-place"));
}

// Alt+1 to Alt+0 and Add View end in the frame, which does nothing with
// them; Add View is greyed.
TEST_F(InPlace, NamedViewsAndAddViewDoNothing)
{
    activate();
    const UINT addView = 20329;
    for (UINT id = 20319; id <= addView; ++id) {
        SCOPED_TRACE(id);
        Probe probe;
        probe.m_nID = id;
        probe.DoUpdate(frame, FALSE);
        EXPECT_EQ(probe.enabled != FALSE, id != addView);
        if (id != addView) EXPECT_TRUE(frame->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr));
    }
    // Alt+1 is the in-place accelerators' key for the first named view.
    CView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    MSG key{};
    key.hwnd = view->m_hWnd;
    key.message = WM_SYSKEYDOWN;
    key.wParam = '1';
    key.lParam = LPARAM(1) | (LPARAM(1) << 29);
    EXPECT_TRUE(frame->PreTranslateMessage(&key));
    EXPECT_TRUE(served->IsInPlaceActive());
}

// Help in place: the contents from Help Topics and the index, and the page
// of the tool last chosen in the drawing from Help.
TEST_F(InPlace, HelpOpensTheContentsAndThePageOfTheChosenTool)
{
    kvSetModuleFolderForTesting(g_programFolder.c_str());
    activate();
    for (UINT command : {57667u, 57671u}) {
        RecordingOpener opener;
        frame->SendMessage(WM_COMMAND, command, 0);
        kdrawtest::pumpFor(100);
        EXPECT_NE(opener.opened().find("/kdraw.dll.chm/index.html"), std::string::npos) << command << opener.opened();
    }
    // The Objects tool's page, as the help folder lists it.
    std::ifstream contexts(g_programFolder + "/kdraw.dll.chm/contexts.txt");
    std::string line, page;
    while (page.empty() && std::getline(contexts, line)) {
        std::istringstream words(line);
        unsigned long id = 0;
        std::string name;
        if (words >> id >> name && id == 0x10000 + 20156) page = name;
    }
    ASSERT_FALSE(page.empty());
    RecordingOpener opener;
    frame->SendMessage(WM_COMMAND, 20156, 0);
    frame->SendMessage(WM_COMMAND, 57670, 0);
    kdrawtest::pumpFor(100);
    EXPECT_NE(opener.opened().find("/kdraw.dll.chm/" + page), std::string::npos) << opener.opened();
}

// While the drawing is in place, a tool chosen in it lays out the in-place
// frame's property bar, not the main frame's; and the drawing's own objects
// cannot be activated.
TEST_F(InPlace, TheInPlaceFrameHostsTheBarsAndItsDrawingsObjectsStayInactive)
{
    activate();
    CMainFrame* main = TheMainFrame();
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->TrackedDocument(), served);
    EXPECT_EQ(kdrawtest::app().GetHostFrame(), frame);
    EXPECT_EQ(kdrawtest::app().GetToolBar(kdraw::kBarAlternate), frame->Toolbar(kdraw::kBarAlternate));
    const int mainPlaces = main->Toolbar(kdraw::kBarAlternate)->GetCount();
    CView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    for (const auto& [command, places] : {std::pair{20156u, 16}, {20154u, 32}}) {
        SCOPED_TRACE(command);
        frame->SendMessage(WM_COMMAND, command, 0);
        kdrawtest::drain();
        EXPECT_EQ(frame->Toolbar(kdraw::kBarAlternate)->GetCount(), places);
        EXPECT_EQ(main->Toolbar(kdraw::kBarAlternate)->GetCount(), mainPlaces);
    }
    // The spin edits show their values as the main frame's do.
    for (int control : {kdraw::FrameBars::kPcStarPoints, kdraw::FrameBars::kPcArcBegin}) {
        CSpinEdit* here = frame->PropertySpin(control);
        CSpinEdit* there = main->PropertySpin(control);
        ASSERT_TRUE(here && there);
        here->SetPos(7);
        there->SetPos(7);
        CString a, b;
        here->GetWindowText(a);
        there->GetWindowText(b);
        EXPECT_EQ(std::string(a), std::string(b)) << control;
    }
    // An object in the served drawing; servers load from the module folder.
    kvSetModuleFolderForTesting(KV_TEST_LIB_DIR);
    HMODULE server = ::LoadLibraryA(KV_TEST_LIB_DIR "/KvOleTestServer.dll");
    ASSERT_NE(server, nullptr);
    using RegisterFn = HRESULT (*)();
    auto reg =
        reinterpret_cast<RegisterFn>(reinterpret_cast<void (*)()>(::GetProcAddress(server, "DllRegisterServer")));
    ASSERT_TRUE(reg && reg() == S_OK);
    auto* inner = new CMorCntrItem(served);
    ASSERT_TRUE(inner->CreateNewItem(kInnerShape));
    EXPECT_FALSE(inner->CanActivate());
    EXPECT_FALSE(inner->DoVerb(OLEIVERB_SHOW, view) && inner->IsInPlaceActive());
    inner->Close(OLECLOSE_NOSAVE);
    kdrawtest::drain();
    kvSetModuleFolderForTesting(g_programFolder.c_str());
}

// Once the drawing leaves its place, its bars leave the container's frame
// and the frame's menu is the container's own again.
TEST_F(InPlace, DeactivationTakesEverythingAway)
{
    container = std::make_unique<Container>();
    ASSERT_TRUE(container->frame && container->view);
    CFrameWnd* outer = container->frame;
    const size_t barsBefore = outer->GetControlBars().size();
    const std::vector<std::string> menusBefore = menuBar(outer->m_hWnd);
    container.reset();
    activate();
    outer = container->frame;
    std::vector<HWND> windows;
    for (int i = 0; i < kdraw::kBarCount; ++i) windows.push_back(frame->Toolbar(i)->m_hWnd);
    windows.push_back(frame->m_hWnd);
    EXPECT_GT(outer->GetControlBars().size(), barsBefore);
    item->Close(OLECLOSE_NOSAVE);
    kdrawtest::drain();
    EXPECT_FALSE(item->IsInPlaceActive());
    for (HWND w : windows) EXPECT_FALSE(::IsWindow(w));
    EXPECT_EQ(outer->GetControlBars().size(), barsBefore);
    EXPECT_EQ(menuBar(outer->m_hWnd), menusBefore);
    EXPECT_EQ(kdrawtest::app().GetHostFrame(), TheMainFrame());
    EXPECT_TRUE(kdrawtest::screenshot(outer->m_hWnd, "kdraw-in-place-closed"));
}

// In place the view has no page bar and no split boxes, and its horizontal
// scroll bar starts at the vertical ruler; back out of place the bars come
// back where they were. An embedded drawing shows no page frame, a drawing
// of its own does.
TEST_F(InPlace, TheViewInPlaceHasNoPageBarNorSplitBoxesNorPageFrame)
{
    activate();
    auto* inPlaceView = dynamic_cast<CExeView*>(frame->GetActiveView());
    ASSERT_NE(inPlaceView, nullptr);
    EXPECT_TRUE(inPlaceView->IsInPlaceActive());
    const ViewBarsLayout inPlace = barsOf(inPlaceView);
    EXPECT_FALSE(inPlace.pageBar);
    EXPECT_EQ(inPlace.scrollLeft, inPlaceView->RulersShown() ? 16 : 0);

    // A drawing of its own in a split-ready child frame, switched in and out.
    CExeDoc* doc = kdrawtest::newDrawing();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CExeView*>(doc->GetViews().front());
    ASSERT_TRUE(view && view->Splitter());
    const ViewBarsLayout before = barsOf(view);
    ASSERT_TRUE(before.pageBar && before.horzBox && before.vertBox);
    view->SetInPlaceActive(1);
    const ViewBarsLayout switched = barsOf(view);
    EXPECT_EQ(switched, (ViewBarsLayout{false, false, false, view->RulersShown() ? 16 : 0,
                                        before.scrollWidth + before.scrollLeft - (view->RulersShown() ? 16 : 0)}));
    view->SetInPlaceActive(0);
    EXPECT_EQ(barsOf(view), before);
    for (CExeView* v : {inPlaceView, view}) {
        const bool embedded = v == inPlaceView;
        SCOPED_TRACE(embedded);
        DWORD state = 0;
        ASSERT_EQ(v->CoreView()->GetDrawState(&state), S_OK);
        EXPECT_EQ((state & DRAWSTATE_FRAME) != 0, !embedded);
    }
    kdrawtest::closeDocument(doc);
}

// The first activation in place fits the drawing's objects into the
// container's place; later activations keep the zoom the person chose.
TEST_F(InPlace, TheFirstActivationFitsTheDrawingIntoThePlace)
{
    const RECT drawn{60000, 90000, 80000, 100000};
    activate();
    // Out of place, an object drawn in a corner of the page, and in place again.
    item->Deactivate();
    kdrawtest::drain();
    ASSERT_FALSE(served->IsInPlaceActive());
    kdrawtest::addRectangles(served, {drawn});
    ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, container->view));
    kdrawtest::drain();
    frame = DYNAMIC_DOWNCAST(CInPlaceFrame, served->GetInPlaceFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(served->IsInPlacePending());
    auto* view = dynamic_cast<CExeView*>(frame->GetActiveView());
    ASSERT_TRUE(view && view->CoreView());
    view->CoreView()->Synchronize();
    kdrawtest::drain();
    const CRect fitted = onCanvas(view, drawn);
    CRect canvas;
    view->Canvas().GetClientRect(&canvas);
    // Inside the canvas, and filling it one way or the other.
    EXPECT_TRUE(canvas.PtInRect(fitted.TopLeft()) && fitted.right <= canvas.right && fitted.bottom <= canvas.bottom)
        << fitted.left << "," << fitted.top << " " << fitted.right << "," << fitted.bottom << " in " << canvas.right
        << "," << canvas.bottom;
    EXPECT_TRUE(fitted.Width() * 10 >= canvas.Width() * 7 || fitted.Height() * 10 >= canvas.Height() * 7)
        << fitted.Width() << "x" << fitted.Height() << " of " << canvas.Width() << "x" << canvas.Height();
    EXPECT_TRUE(kdrawtest::screenshot(container->frame->m_hWnd, "kdraw-in-place-fitted"));
    // A zoom of the person's own survives the view's next activation.
    view->CoreView()->Zoom(VIEWZOOM_MINUS, nullptr);
    const CRect zoomed = onCanvas(view, drawn);
    ASSERT_NE(zoomed, fitted);
    view->OnActivateView(TRUE, view, view);
    EXPECT_EQ(onCanvas(view, drawn), zoomed);
}
