// The four gallery bars in a frame that is the program's main window: their
// sheets and first pages, the pages made early, the page commands, pages by
// number and the tab switch while a style hovers over a tab.
#include "style_env.h"

#include "galleries/gallery_bars.h"

#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "win/registry.h"
#include "mfc/app.h"
#include "win/commctrl.h"
#include "win/user_qt.h"

#include <QImage>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace styletest;

namespace {

// The bars are members, so they are constructed and destroyed together with the frame object and
// need no deleting of their own.
class GalleryFrame : public CFrameWnd {
public:
    CTransformationsGalleryBar transformations;
    CObjectStylesGalleryBar styles;
    CLayersGalleryBar layers;
    CClipartsGalleryBar cliparts;
};

// Builds a fresh frame for each case, with the four bars docked on the right but hidden, so a case
// decides by its own page commands which bar becomes visible.
class GalleryBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        // Each case starts as a new user: no page a case before left shown.
        if (HKEY root = GetRegRootKey(0)) {
            // The stored sections go before the frame and its bars are made below, so nothing
            // created later can read a page or size saved by an earlier case.
            for (const char* section :
                 {"Galleries\\Object Styles", "Galleries\\Transformations", "Galleries\\Layers", "Galleries\\Cliparts"})
                ::RegDeleteTreeA(root, section);
            ::RegCloseKey(root);
        }
        frame = new GalleryFrame;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Galleries", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700), nullptr, 0));
        AfxGetApp()->m_pMainWnd = frame;
        frame->m_pFloatingFrameClass = RUNTIME_CLASS(CSCBMiniDockFrameWnd);
        // In MFC this creates the frame's dock bars, so it has to come before the DockControlBar
        // calls that look one of them up by its identifier.
        frame->EnableDocking(CBRS_ALIGN_ANY);
        // The table ties each bar to its title and identifier, and both loops below walk it in
        // this order.
        struct {
            CSizingControlBarG* bar;
            const char* title;
            UINT id;
        } bars[] = {{&frame->transformations, "Transformations", kTransformationsBarId},
                    {&frame->styles, "Object Style", kObjectStylesBarId},
                    {&frame->layers, "Layer Gallery", kLayersBarId},
                    {&frame->cliparts, "ClipArt Gallery", kClipartsBarId}};
        for (auto& b : bars) {
            ASSERT_TRUE(b.bar->Create(b.title, frame, CSize(100, 100), TRUE, b.id, WS_CHILD | WS_VISIBLE | CBRS_TOP));
            // The bar is created visible and hidden at once; the cases rely on this, for example
            // when they expect the layers bar to be invisible before the first command.
            b.bar->ShowWindow(SW_HIDE);
            b.bar->SetBarStyle(0x40B4);
            // The frame accepts bars on any side but the bar itself only on the right, so right is
            // the one side both agree on and the one used for docking below.
            b.bar->EnableDocking(CBRS_ALIGN_RIGHT);
        }
        // A second loop, so that every bar exists before the first one is docked.
        for (auto& b : bars) frame->DockControlBar(b.bar, AFX_IDW_DOCKBAR_RIGHT);
        frame->ShowWindow(SW_SHOW);
        frame->RecalcLayout();
        drain();
    }
    void TearDown() override
    {
        // Cleared before the window is destroyed: MFC posts a quit message when the window held in
        // m_pMainWnd goes away, and that would reach the cases that follow.
        AfxGetApp()->m_pMainWnd = nullptr;
        // An MFC frame window deletes itself after its last message, so the frame made with new is
        // destroyed here and not deleted. The pointer must not be used afterwards.
        frame->DestroyWindow();
        drain();
        // Drops the temporary CWnd wrappers, so that a later window given a reused handle does not
        // meet a wrapper from this case.
        CWnd::DeleteTempMap();
    }
    GalleryFrame* frame = nullptr;
};

TEST_F(GalleryBars, EachBarOpensOnItsFirstPageWithThePagesMadeEarly)
{
    EXPECT_EQ(frame->styles.GetActivePageIndex(), 0);
    EXPECT_EQ(frame->transformations.GetActivePageIndex(), 0);
    EXPECT_EQ(frame->layers.GetActivePageIndex(), 0);
    EXPECT_EQ(frame->cliparts.GetActivePageIndex(), 0);
    std::vector<bool> made;
    // A page object exists whether or not its window does, so the window handle tells which pages
    // have really been created.
    for (int i = 0; i < 5; ++i) made.push_back(frame->transformations.Page(i)->m_hWnd != nullptr);
    // Page 0 has a window as the active page. Page 4 has not been shown yet, so its window can
    // only have been made in advance.
    EXPECT_EQ(made, (std::vector<bool>{true, false, false, false, true}));
    made.clear();
    for (int i = 0; i < 3; ++i) made.push_back(frame->cliparts.Page(i)->m_hWnd != nullptr);
    // The cliparts bar makes no page beyond the active one.
    EXPECT_EQ(made, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(frame->styles.m_bFixedSize);
    EXPECT_FALSE(frame->layers.m_bFixedSize);
    EXPECT_EQ(frame->styles.m_szVert, frame->styles.m_szMinVert);
    // Create was given 100 by 100, so a greater width shows that the bar replaced the size it was
    // asked for.
    EXPECT_GT(frame->styles.m_szVert.cx, 100);
    // Pages by number.
    EXPECT_EQ(GetGalleryWindow(0), frame->styles.Page(0));
    // Numbers run on from bar to bar: 9 being page 4 puts the first page of the transformations at
    // 5, and in the same way 12 and 15 put the layers at 10 and the cliparts at 13.
    EXPECT_EQ(GetGalleryWindow(9), frame->transformations.Page(4));
    EXPECT_EQ(GetGalleryWindow(12), frame->layers.Page(2));
    EXPECT_EQ(GetGalleryWindow(15), frame->cliparts.Page(2));
    // 15 is the last page number; one past it gives null.
    EXPECT_EQ(GetGalleryWindow(16), nullptr);
}

// A command has three outcomes: it shows a hidden bar on the page, changes the page of a visible
// bar, or hides the bar when the page is already the active one.
TEST_F(GalleryBars, APageCommandShowsTheBarOnThePageAndRepeatedHidesIt)
{
    EXPECT_FALSE(frame->layers.IsVisible());
    ToggleGalleryPage(frame, 12); // Views
    drain();
    EXPECT_TRUE(frame->layers.IsVisible());
    EXPECT_EQ(frame->layers.GetActivePageIndex(), 2);
    EXPECT_TRUE(IsGalleryPageShown(12));
    // The bar is visible but page 10 is not its active page, so a page counts as shown only when
    // both hold.
    EXPECT_FALSE(IsGalleryPageShown(10));
    ToggleGalleryPage(frame, 10); // Layers: the other page of the shown bar
    EXPECT_TRUE(frame->layers.IsVisible());
    EXPECT_EQ(frame->layers.GetActivePageIndex(), 0);
    EXPECT_FALSE(frame->layers.GetTitle().empty()) << "the active page's caption is the bar's title";
    // These are the first pages of the other three bars, so the picture has all four bars in it.
    for (UINT n : {0u, 5u, 13u}) ToggleGalleryPage(frame, n);
    frame->RecalcLayout();
    drain();
    const QImage shot = kvWidgetOfWindow(frame->m_hWnd)->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&shot, "gallery_bars_docked"));
    // Page 10 is still the active page of its bar, whatever was opened in the other bars since, so
    // this call hides it.
    ToggleGalleryPage(frame, 10);
    drain();
    EXPECT_FALSE(frame->layers.IsVisible());
}

// The drop target is asked directly, as a drag would ask it while the pointer rests. The switch
// happens inside one of these calls, once enough time has passed since the first.
TEST_F(GalleryBars, AStyleHoveringOverATabSwitchesToItAfter300Ms)
{
    ToggleGalleryPage(frame, 0);
    drain();
    CGalPropertySheet& sheet = frame->styles.Sheet();
    CWnd* tab = sheet.GetTabControl();
    ASSERT_NE(tab, nullptr);
    RECT item{};
    // Index 2 is the third tab; its rectangle comes in the tab control's client coordinates and
    // its middle is converted to screen coordinates for the drop target.
    ASSERT_TRUE(::SendMessageA(tab->m_hWnd, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&item)));
    POINT p{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ::ClientToScreen(tab->m_hWnd, &p);
    POINTL at{p.x, p.y};
    // The first call starts the hover. The tab itself takes no drop, so the effect is none.
    EXPECT_EQ(sheet.m_dropTarget.GetDropEffect(&at, 0), DWORD(DROPEFFECT_NONE));
    QThread::msleep(150);
    sheet.m_dropTarget.GetDropEffect(&at, 0);
    EXPECT_EQ(sheet.GetActiveIndex(), 0) << "not yet";
    // 150 and 200 ms make at least 350 ms, past the limit of 300. Sleeping also blocks the event
    // loop, so no timer can have made the switch.
    QThread::msleep(200);
    sheet.m_dropTarget.GetDropEffect(&at, 0);
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    // Leaving resets the hover.
    sheet.m_dropTarget.DragLeave();
    // -1 stands for no tab under the pointer, so a later drag starts its wait afresh.
    EXPECT_EQ(sheet.m_nLastHover, -1);
}

TEST_F(GalleryBars, AStyleQueryForAPageShownByItsTemplateStaysUnanswered)
{
    // Starts at a value that is neither an answer nor the cleared state, so -1 afterwards proves
    // that the routing wrote it.
    int result = 7;
    const GalleryStyleQuery query{10, nullptr, nullptr, &result};
    RouteGalleryNotification(432, nullptr, &query);
    EXPECT_EQ(result, -1);
}

TEST_F(GalleryBars, APageBecomingActiveAsksTheMainWindowForTheFocusLater)
{
    // The lambda handed over as the hook captures nothing, so its counter needs static storage. It
    // is set to 0 again below because a static keeps its value when the case is repeated in one
    // run.
    static int s_asked = 0;
    s_asked = 0;
    SetGalleryFocusLater([] { ++s_asked; });
    // Page 14 is the second cliparts page, so showing it moves the active page from 0 to 1.
    ToggleGalleryPage(frame, 14);
    drain();
    // The hook is global state and has to be removed here, or it would go on counting in later
    // cases.
    SetGalleryFocusLater(nullptr);
    EXPECT_EQ(s_asked, 1) << "once, for the page that became active";
    ToggleGalleryPage(frame, 14);
    drain();
    EXPECT_EQ(s_asked, 1) << "not asked once the hook is gone";
}

// Pages of a class of their own that say which notifications reach them.
std::vector<std::string> g_reached;

// The bars create their pages themselves and the cases hold no pointer to them, so the pages
// report through the global list g_reached.
class RecordingPage : public CPropertyPage, public CGalleryPageEvents {
public:
    RecordingPage(UINT templateId, UINT n) : CPropertyPage(templateId), m_n(n) {}
    void OnDocumentActivated(IUnknown* document) override { note("activated", document); }
    void OnGalleryLastDocumentClosing() override { note("closing", nullptr); }
    void OnGallerySelectionChanged(IUnknown* document) override { note("selection", document); }
    int ExportGalleryStyle(int kind, void* sender, void*, void*, int* result) override
    {
        EXPECT_EQ(*result, -1) << "the result is cleared before a page is asked";
        // The sender is noted like a document, so a sender lost on the way would show up as
        // "without document".
        note(("style " + std::to_string(kind)).c_str(), static_cast<IUnknown*>(sender));
        *result = 100 + int(m_n);
        return 0;
    }

private:
    void note(const char* what, IUnknown* document)
    {
        // Page 5 notes "5 selection" when a document came with the call, and page 12 notes "12
        // closing without document" when none did.
        g_reached.push_back(std::to_string(m_n) + " " + what + (document ? "" : " without document"));
    }
    UINT m_n;
};

// Runs the bars with recording pages in place of the usual ones for the sixteen page numbers.
class GalleryRouting : public GalleryBars {
protected:
    void SetUp() override
    {
        // The classes are registered before the base SetUp, because the bars made there take their
        // pages from this registration.
        for (UINT n = 0; n < 16; ++n)
            SetGalleryPageClass(n, [](UINT templateId, UINT n) -> std::unique_ptr<CPropertyPage> {
                return std::make_unique<RecordingPage>(templateId, n);
            });
        GalleryBars::SetUp();
        // Forgets what the pages noted while the bars were being built.
        g_reached.clear();
    }
    void TearDown() override
    {
        // The base goes first, so the bars and their pages are gone before the page classes are
        // withdrawn.
        GalleryBars::TearDown();
        for (UINT n = 0; n < 16; ++n) SetGalleryPageClass(n, nullptr);
    }
};

TEST_F(GalleryRouting, NotificationsReachTheirPagesInOrder)
{
    IUnknown* document = newDocument();
    ASSERT_NE(document, nullptr);
    auto* sender = reinterpret_cast<void*>(document);
    struct {
        int code;
        int kind;
        std::vector<std::string> reached;
        int result;
    } cases[] = {
        {410, 0, {"1 activated", "12 activated", "4 activated", "5 activated"}, 0},
        {431, 0, {"5 selection", "9 selection"}, 0},
        {432, 10, {"0 style 10"}, 100},
        {432, 11, {"2 style 11"}, 102},
        {432, 12, {"1 style 12"}, 101},
        {432, 13, {"3 style 13"}, 103},
        {432, 16, {}, -1},
        {432, 3, {}, -1},
        {433, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " kind " << c.kind);
        g_reached.clear();
        // Starts at 0, so the table can tell a result that was never touched (0) from one cleared
        // for a query that no page answered (-1). An answer is 100 plus the page number: kind 11
        // goes to page 2 and gives 102.
        int result = 0;
        const GalleryStyleQuery query{c.kind, sender, nullptr, &result};
        RouteGalleryNotification(c.code, document, c.code == 432 ? &query : nullptr);
        EXPECT_EQ(g_reached, c.reached);
        EXPECT_EQ(result, c.result);
    }

    // Closing reaches the pages only for the last open document.
    IUnknown* second = newDocument();
    ASSERT_NE(second, nullptr);
    // The count is taken instead of assumed, since other cases in the same process may have left
    // documents open.
    const int open = KmfOpenDocumentCount();
    ASSERT_GE(open, 2);
    g_reached.clear();
    // At least two documents are open here, so closing one of them must not be passed on.
    RouteGalleryNotification(411, second, nullptr);
    EXPECT_TRUE(g_reached.empty());
    // Gives up the reference to the second document, after which the open count must be one lower.
    second->Release();
    drain();
    ASSERT_EQ(KmfOpenDocumentCount(), open - 1);
    if (open - 1 == 1) {
        RouteGalleryNotification(411, document, nullptr);
        // Page 1 hears of an activated document but not of the closing one. The closing call
        // carries no document, hence the wording.
        EXPECT_EQ(g_reached, (std::vector<std::string>{"12 closing without document", "4 closing without document",
                                                       "5 closing without document"}));
    } else {
        // With further documents open the last check cannot run, and that is reported as a failure
        // and not passed over.
        ADD_FAILURE() << "documents of other tests are still open: " << open - 2;
    }
    document->Release();
}

} // namespace
