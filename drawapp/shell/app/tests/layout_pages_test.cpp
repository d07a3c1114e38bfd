// The Transformations, Layers and Cliparts bars' pages in the running
// program: the bars hold the pages' own classes, the layer list and the
// named views follow the active drawing, the main window's view commands
// reach the Views list, and Ctrl and Shift pressed in the drawing turn the
// navigator's clicks into zooms.
#include "drawing_env.h"

#include "exe_view.h"

#include "galleries/arrange_pages.h"
#include "galleries/gallery_bars.h"
#include "galleries/layer_gallery.h"
#include "galleries/symbols_gallery.h"
#include "galleries/transformation_page.h"
#include "galleries/views_pages.h"

#include "controls/navigator.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/named_views.h"

using namespace kdrawtest;

namespace {

// Each row pairs a gallery page number with a lambda that captures nothing, so it converts to a
// plain function pointer. dynamic_cast of a null pointer gives null, so a page that was never
// created fails the same check as a page of the wrong class.
TEST(LayoutPages, TheBarsHoldThePagesOwnClasses)
{
    frame();
    struct {
        UINT n;
        bool (*is)(CPropertyPage*);
    } pages[] = {
        {5, [](CPropertyPage* p) { return dynamic_cast<CTransformationGalleryPage*>(p) != nullptr; }},
        {6, [](CPropertyPage* p) { return dynamic_cast<CAlignPage*>(p) != nullptr; }},
        {7, [](CPropertyPage* p) { return dynamic_cast<CDistributePage*>(p) != nullptr; }},
        {8, [](CPropertyPage* p) { return dynamic_cast<CSizePage*>(p) != nullptr; }},
        {9, [](CPropertyPage* p) { return dynamic_cast<COperationsPage*>(p) != nullptr; }},
        {10, [](CPropertyPage* p) { return dynamic_cast<CLayersPage*>(p) != nullptr; }},
        {11, [](CPropertyPage* p) { return dynamic_cast<CViewManagerPage*>(p) != nullptr; }},
        {12, [](CPropertyPage* p) { return dynamic_cast<CViewsPage*>(p) != nullptr; }},
        {15, [](CPropertyPage* p) { return dynamic_cast<CSymbolsPage*>(p) != nullptr; }},
    };
    for (const auto& p : pages) EXPECT_TRUE(p.is(GetGalleryWindow(p.n))) << "page " << p.n;
}

// The count of named views goes from 2 to 3 once one is added through the core's interface and the
// list is reloaded. The view is then moved to page 2 on purpose: without that move, ending on page
// 1 would prove nothing about the command.
TEST(LayoutPages, TheListsFollowTheDrawingAndTheMainWindowsViewCommandsReachThem)
{
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    pumpFor(50);
    auto* layers = dynamic_cast<CLayersPage*>(GetGalleryWindow(10));
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->m_list.m_nCount, 7) << "the drawing's layer and the six system layers";
    CViewsGalleryView* views = ViewsGalleryList();
    ASSERT_NE(views, nullptr);
    EXPECT_EQ(views->m_nCount, 2);
    // A named view stored in the drawing, then Alt+1's command: the view
    // shows its page again.
    IMorNamedViews* named = ActiveNamedViews();
    ASSERT_NE(named, nullptr);
    auto* view = dynamic_cast<CExeView*>(frame().TrackedView());
    ASSERT_NE(view, nullptr);
    BSTR name = SysAllocString(reinterpret_cast<const OLECHAR*>(u"First"));
    ASSERT_EQ(named->AddView(view->CoreView(), name, -1, nullptr), S_OK);
    SysFreeString(name);
    // The view was stored through the core's interface and not through the list, so the list is
    // told to read the views again before its count is compared.
    views->ReloadViews();
    EXPECT_EQ(views->m_nCount, 3);
    // A new drawing has no page 2 to go to, so one is added next to the current page first.
    ASSERT_TRUE(view->AddPageBeside(TRUE));
    view->GoToPage(2);
    pumpFor(50);
    ASSERT_EQ(view->GetCurrentPage(), 2);
    // SendMessage returns only after the command has been handled; the pumping after it is for
    // whatever the command leaves in the message queue.
    frame().SendMessage(WM_COMMAND, 20319, 0);
    pumpFor(50);
    EXPECT_EQ(view->GetCurrentPage(), 1) << "Alt+1 went back to the named view's page";
    named->Release();

    closeDocument(doc);
}

// Pixels of the view for 10 cm of the drawing.
LONG pixelsOfTenCentimetres(CExeView* view)
{
    IMorMapper* mapper = nullptr;
    // -1 stands for no mapper. It can't be mistaken for a measurement, because the successful path
    // returns a length without its sign.
    if (view->CoreView()->GetDefaultMapper(&mapper) != S_OK || !mapper) return -1;
    // The drawing's unit is a thousandth of a millimetre, so 10 cm is 100 mm x 1000 = 100000.
    const LONG length = 100000;
    LONG pixels = 0;
    mapper->MapLengths(&length, &pixels, 1, 0);
    mapper->Release();
    return pixels < 0 ? -pixels : pixels; // the sign is the axis' direction
}

// Each case presses its keys in the drawing view, not in the navigator, then checks the
// navigator's pointer and what one click there does to the drawing's scale. The keys are released
// at the end of each case, so the next one starts with none held.
TEST(LayoutPages, CtrlAndShiftPressedInTheDrawingTurnTheNavigatorsClicksIntoZooms)
{
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    // The toggle would hide a page that is already shown, so it is used only when the page is not.
    if (!IsGalleryPageShown(11)) ToggleGalleryPage(&frame(), 11);
    pumpFor(50);
    auto* page = dynamic_cast<CViewManagerPage*>(GetGalleryWindow(11));
    ASSERT_NE(page, nullptr);
    CNavigatorCtrl& navigator = page->m_navigator;
    ASSERT_NE(navigator.m_hWnd, nullptr);
    ASSERT_NE(navigator.OwnView(), nullptr) << "the navigator shows the drawing";
    ASSERT_FALSE(navigator.IsFullyClipped());
    auto* view = dynamic_cast<CExeView*>(frame().TrackedView());
    ASSERT_NE(view, nullptr);
    // Mouse messages carry client coordinates, so the click point is the centre of the client area
    // and not of the window on the screen.
    CRect client;
    navigator.GetClientRect(&client);
    const LPARAM middle = MAKELPARAM(client.CenterPoint().x, client.CenterPoint().y);
    constexpr LPARAM kRepeat = LPARAM(1) << 30; // the key was down already
    const HCURSOR arrow = CNavigatorCtrl::Cursor(0), zoomIn = CNavigatorCtrl::Cursor(1757),
                  zoomOut = CNavigatorCtrl::Cursor(1756);
    const struct {
        const char* name;
        std::vector<std::pair<UINT, LPARAM>> down; // keys pressed in the drawing view
        HCURSOR cursor;                            // the navigator's pointer over it
        int zoom;                                  // a click: +1 in, -1 out, 0 no zoom
    } cases[] = {
        {"no key", {}, arrow, 0},
        {"Ctrl", {{VK_CONTROL, 0}}, zoomIn, +1},
        {"Ctrl and Shift", {{VK_CONTROL, 0}, {VK_SHIFT, 0}}, zoomOut, -1},
        {"Shift alone", {{VK_SHIFT, 0}}, arrow, 0},
        {"Ctrl held, repeating", {{VK_CONTROL, 0}, {VK_CONTROL, kRepeat}}, zoomIn, +1},
        {"a key other than Ctrl or Shift", {{'A', 0}}, arrow, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The low word of a key message's lParam is the repeat count, here 1. With kRepeat added
        // the value is 0x40000001, which is how a held key reports itself.
        for (const auto& [key, flags] : c.down) view->SendMessage(WM_KEYDOWN, key, 1 | flags);
        // The messages are sent by hand and the real pointer never moves, so the navigator has to
        // be asked for its pointer shape explicitly before GetCursor can tell anything.
        navigator.SendMessage(WM_SETCURSOR, WPARAM(navigator.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(::GetCursor(), c.cursor);
        const LONG before = pixelsOfTenCentimetres(view);
        navigator.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, middle);
        navigator.SendMessage(WM_LBUTTONUP, 0, middle);
        drain();
        const LONG after = pixelsOfTenCentimetres(view);
        // More pixels for the same 10 cm means the drawing is shown larger, so a growing length is
        // a zoom in and a shrinking one a zoom out.
        const int zoom = after > before ? 1 : after < before ? -1 : 0;
        EXPECT_EQ(zoom, c.zoom) << before << " -> " << after;
        // 0xC0000001 is a normal release: repeat count 1, bit 30 for a key that was down, bit 31
        // for one going up. The repeating case lists Ctrl twice, so it also sends two releases.
        for (const auto& [key, flags] : c.down) view->SendMessage(WM_KEYUP, key, 0xC0000001);
        navigator.SendMessage(WM_SETCURSOR, WPARAM(navigator.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(::GetCursor(), arrow) << "the keys let go";
    }
    closeDocument(doc);
}

} // namespace
