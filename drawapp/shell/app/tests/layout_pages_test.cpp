// The Transformations, Layers and Cliparts bars' pages in the running
// program: the bars hold the pages' own classes, the layer list and the
// named views follow the active drawing, and the main window's view
// commands reach the Views list.
#include "drawing_env.h"

#include "exe_view.h"

#include "galleries/arrange_pages.h"
#include "galleries/gallery_bars.h"
#include "galleries/layer_gallery.h"
#include "galleries/symbols_gallery.h"
#include "galleries/transformation_page.h"
#include "galleries/views_pages.h"

#include "kmf/interfaces/named_views.h"

using namespace kdrawtest;

namespace {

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
    views->ReloadViews();
    EXPECT_EQ(views->m_nCount, 3);
    ASSERT_TRUE(view->AddPageBeside(TRUE));
    view->GoToPage(2);
    pumpFor(50);
    ASSERT_EQ(view->GetCurrentPage(), 2);
    frame().SendMessage(WM_COMMAND, 20319, 0);
    pumpFor(50);
    EXPECT_EQ(view->GetCurrentPage(), 1) << "Alt+1 went back to the named view's page";
    named->Release();

    closeDocument(doc);
}

} // namespace
