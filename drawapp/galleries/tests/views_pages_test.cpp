// The Views page and the View Manager page in the Layers bar, on a real
// document with a drawing view: the named-view list's items, Add View and
// its proposals, reordering by dragging, the shortcuts and the limit of a
// hundred views, and the main window's commands reaching the list.
#include "style_env.h"

#include "page_host.h"

#include "galleries/gallery_bars.h"
#include "galleries/page_classes.h"
#include "galleries/views_pages.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/named_views.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/codepage.h"
#include "win/oleauto.h"
#include "win/registry.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace styletest;

namespace {

// Drives the named-view list in-process against a live document and view, not mocks of them. The
// fixture docks the gallery bar in a frame, hangs a canvas window on it for the view and forwards
// the document's notifications to the gallery pages. The tests then call the list's handlers or
// send it mouse messages, and read the outcome back from the item texts, the popup menus and what
// the host recorded. The host is shared state: it holds the view that named views are made from,
// the scripted reply to the name prompt and the next number to propose.
class LayersFrame : public CFrameWnd {
public:
    CLayersGalleryBar bar;
};

// Stands between the notification service and the galleries: three codes pass through with their
// document, and other codes are dropped here.
void routeToPages(LONG_PTR, IUnknown* document, int code, void*)
{
    if (code == 410 || code == 411 || code == 431) RouteGalleryNotification(code, document, nullptr);
}

std::string menuText(HMENU menu, UINT id)
{
    // Zeroed so that a command with no text in the menu gives an empty string.
    char text[128] = {};
    ::GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

bool greyed(HMENU menu, UINT id)
{
    return (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

class Views : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started());
        // The stored settings go before the bar is created, so nothing an earlier run left under
        // this key can reach the test.
        if (HKEY root = GetRegRootKey(0)) {
            ::RegDeleteTreeA(root, "Galleries\\Layers");
            ::RegCloseKey(root);
        }
        // Pages and host must be in place before the bar is created below, because the bar makes
        // its pages at that moment.
        RegisterLayoutGalleryPages();
        SetGalleryAppHost(&host);
        frame = new LayersFrame;
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "Galleries", WS_OVERLAPPEDWINDOW, CRect(0, 0, 700, 560), nullptr, 0));
        AfxGetApp()->m_pMainWnd = frame;
        frame->m_pFloatingFrameClass = RUNTIME_CLASS(CSCBMiniDockFrameWnd);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(frame->bar.Create("Layer Gallery", frame, CSize(200, 420), TRUE, kLayersBarId,
                                      WS_CHILD | WS_VISIBLE | CBRS_TOP));
        frame->bar.SetBarStyle(0x40B4);
        frame->bar.EnableDocking(CBRS_ALIGN_RIGHT);
        frame->DockControlBar(&frame->bar, AFX_IDW_DOCKBAR_RIGHT);
        frame->ShowWindow(SW_SHOW);
        frame->bar.ShowPage(2);
        frame->RecalcLayout();
        drain();
        list = ViewsGalleryList();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->m_hWnd, nullptr) << "the bar makes its pages when it is made";

        service = static_cast<IMorNotificationService*>(
            KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
        ASSERT_NE(service, nullptr);
        // Registered before the document exists and is made active, so notifications raised by
        // either step can already be forwarded.
        service->AddCallback(&routeToPages, 0, &cookie);
        document = newDocument();
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(
            canvas.CreateEx(0, AfxWndClassName(), "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, frame->m_hWnd, nullptr));
        IMorDocumentViews* views = nullptr;
        ASSERT_EQ(document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views)), S_OK);
        // The view comes back through host.view with a reference that TearDown releases.
        ASSERT_EQ(views->AddPaintOnHWND(&host.view, canvas.m_hWnd, 0), S_OK);
        views->Release();
        const RECT client{0, 0, 299, 199};
        host.view->SetClient(&client);
        host.view->SetCurrentPage(1);
        ASSERT_GE(SetActiveDocument(document), 0);
        drain();
    }
    // Runs even when SetUp stopped at a failed ASSERT, hence the null checks. The callback goes
    // first, so that nothing is forwarded to the pages while the view, the document and the
    // windows are taken down.
    void TearDown() override
    {
        if (service) {
            if (cookie) service->RemoveCallback(cookie);
            service->Release();
        }
        if (host.view) host.view->Release();
        if (document) {
            DeactivateDocument(document);
            document->Release();
        }
        if (canvas.m_hWnd) canvas.DestroyWindow();
        // Cleared before the frame is destroyed, so the application does not keep a pointer to a
        // dead window.
        AfxGetApp()->m_pMainWnd = nullptr;
        // No delete follows: an MFC frame window deletes itself once its window is destroyed, and
        // the bar inside it goes too.
        frame->DestroyWindow();
        SetGalleryAppHost(nullptr);
        drain();
        CWnd::DeleteTempMap();
    }
    // The caller releases the returned reference. EXPECT is used because gtest's ASSERT macros
    // work only in functions returning void.
    IMorNamedViews* named()
    {
        IMorNamedViews* v = ActiveNamedViews();
        EXPECT_NE(v, nullptr);
        return v;
    }
    // Named views added behind the list's back, as a loaded drawing has them.
    void store(const std::vector<std::string>& names)
    {
        IMorNamedViews* v = named();
        for (const std::string& n : names) {
            // The first call only measures. The length excludes a terminator, which
            // SysAllocStringLen adds itself.
            const int length = MultiByteToWideChar(CP_ACP, 0, n.data(), int(n.size()), nullptr, 0);
            BSTR b = SysAllocStringLen(nullptr, UINT(length));
            MultiByteToWideChar(CP_ACP, 0, n.data(), int(n.size()), b, length);
            int count = 0;
            v->GetCount(&count);
            // The count is read again for every name because each call raises it. The position
            // passed is the last view's index, -1 in an empty document and 0 after one view, which
            // keeps the names in the order given.
            ASSERT_EQ(v->AddView(host.view, b, count - 1, nullptr), S_OK);
            SysFreeString(b);
        }
        v->Release();
    }
    std::vector<std::string> items()
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->m_nCount; ++i) out.push_back(list->GetItemText(i));
        return out;
    }
    // Aims 4 pixels inside the item's top or bottom edge, since the half under the pointer decides
    // whether a drop lands before or after the item. SendMessage returns after the handler has
    // run, so callers can check the list at once.
    void mouse(UINT message, int item, bool lowerHalf)
    {
        const RECT r = list->GetItemRect(item);
        const int y = lowerHalf ? r.bottom - 4 : r.top + 4;
        ::SendMessageA(list->m_hWnd, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(60, y));
    }

    LayersFrame* frame = nullptr;
    // Borrowed from the gallery pages, so TearDown does not release it.
    CViewsGalleryView* list = nullptr;
    TestGalleryHost host;
    CWnd canvas;
    IMorNotificationService* service = nullptr;
    // Identifies the registration made by AddCallback; RemoveCallback needs it back.
    void* cookie = nullptr;
    IUnknown* document = nullptr;
};

TEST_F(Views, AddViewProposesTheNextNumberAndAppends)
{
    // A new document: the two fixed items, and View 1 proposed.
    ASSERT_EQ(items(), (std::vector<std::string>{"Page", "Pasteboard"}));
    EXPECT_EQ(host.nextView, 1);
    host.answer = "Closer";
    list->OnAddView();
    host.answer = "Wider";
    list->OnAddView();
    // The proposal advances with each view added, whatever name the user gave the previous one.
    EXPECT_EQ(host.asked, (std::vector<std::string>{"name View 1", "name View 2"}));
    EXPECT_EQ(items(), (std::vector<std::string>{"Page", "Pasteboard", "Closer", "Wider"}));
    // Cancelled: nothing added, the proposal stays.
    host.answer.clear();
    host.asked.clear();
    list->OnAddView();
    EXPECT_EQ(host.asked, (std::vector<std::string>{"name View 3"}));
    EXPECT_EQ(list->m_nCount, 4);
    // Deleting keeps the counter until the list is loaded again.
    list->m_nPressed = 2;
    // Works on the pressed item. Index 2 is the first after the two fixed ones, so "Closer" goes.
    list->OnDeleteView();
    EXPECT_EQ(items(), (std::vector<std::string>{"Page", "Pasteboard", "Wider"}));
    EXPECT_EQ(host.nextView, 3);

    // A document with three stored views: five items, View 4 next.
    store({"A", "B"});
    // store() bypasses the list, so the notification is what makes it reload. "Wider" plus A and B
    // are three views, hence five items and 4 as the next number.
    RouteGalleryNotification(410, document, nullptr);
    EXPECT_EQ(list->m_nCount, 5);
    EXPECT_EQ(host.nextView, 4);
    drain();
    const QImage shot = kvWidgetOfWindow(frame->bar.m_hWnd)->grab().toImage();
    EXPECT_TRUE(saveScreenshot(&shot, "gallery_views"));
    // The main window's commands and the navigator's reach the list.
    host.answer = "Last";
    ASSERT_TRUE(OnNamedViewCommand(20329));
    EXPECT_EQ(items().back(), "Last");
    EXPECT_FALSE(OnNamedViewCommand(20330));
}

TEST_F(Views, DraggingANamedViewMovesItAndRefusesDropsThatWouldNotMoveIt)
{
    store({"One", "Two", "Three", "Four"});
    list->ReloadViews();
    ASSERT_EQ(list->m_nCount, 6);
    // Item indices count the two fixed items, while the expected names leave them out. The cases
    // share one document and each starts from the order the last one left: the first moves "Four"
    // to the front, the second moves it back to the end.
    struct Case {
        int from, onto;
        bool lower;
        bool refused;
        std::vector<std::string> after;
    } cases[] = {
        {5, 2, false, false, {"Four", "One", "Two", "Three"}}, // to the front
        {2, 5, true, false, {"One", "Two", "Three", "Four"}},  // to the end
        {3, 4, false, true, {"One", "Two", "Three", "Four"}},  // before the one after it
        {3, 2, true, true, {"One", "Two", "Three", "Four"}},   // after the one before it
        {3, 1, true, true, {"One", "Two", "Three", "Four"}},   // onto a fixed item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " onto " << c.onto);
        mouse(WM_LBUTTONDOWN, c.from, false);
        // Item 5 is the last, so its drag starts by moving up to 4; the others move down by one.
        mouse(WM_MOUSEMOVE, c.from == 5 ? 4 : c.from + 1, false); // leaving the item starts the drag
        ASSERT_TRUE(list->m_bDragging);
        mouse(WM_MOUSEMOVE, c.onto, c.lower);
        // Checked before the button is released, while the drag is still running and the cursor
        // shows its verdict.
        EXPECT_EQ(kvCursorShapeOf(::GetCursor()) == int(Qt::ForbiddenCursor), c.refused);
        mouse(WM_LBUTTONUP, c.onto, c.lower);
        EXPECT_FALSE(list->m_bDragging);
        const std::vector<std::string> now = items();
        EXPECT_EQ(std::vector<std::string>(now.begin() + 2, now.end()), c.after);
    }
    // The fixed items never drag; a press released over another item does nothing.
    mouse(WM_LBUTTONDOWN, 0, false);
    mouse(WM_MOUSEMOVE, 1, false);
    EXPECT_FALSE(list->m_bDragging);
    mouse(WM_LBUTTONUP, 1, false);
    // -1 means no item is pressed.
    EXPECT_EQ(list->m_nPressed, -1);
}

TEST_F(Views, TheFirstTenViewsHaveShortcutsAndAHundredTakeNoMore)
{
    std::vector<std::string> names;
    // Eleven views fill items 2 to 12, one more than there are shortcuts. Item 2 gets Alt+1, item
    // 10 Alt+9, item 11 Alt+0 and item 12 none.
    for (int i = 0; i < 11; ++i) names.push_back("V" + std::to_string(i));
    store(names);
    list->ReloadViews();
    EXPECT_EQ(list->ShortcutText(2), "Alt+1");
    EXPECT_EQ(list->ShortcutText(10), "Alt+9");
    EXPECT_EQ(list->ShortcutText(11), "Alt+0");
    EXPECT_EQ(list->ShortcutText(12), "");
    EXPECT_EQ(list->ShortcutText(1), "");

    // The popup: view commands grey for the fixed items, Add View enabled.
    HMENU popup = nullptr;
    // The point lies on item 1, a fixed one.
    HMENU menu = list->BuildPopupMenu(60, list->GetItemRect(1).top + 4, &popup);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(menuText(popup, 20128), "&Add View...");
    EXPECT_FALSE(greyed(popup, 20128));
    for (UINT id : {20129u, 20130u, 20131u}) EXPECT_TRUE(greyed(popup, id)) << id;
    ::DestroyMenu(menu);

    names.clear();
    // Continues from V11, so together with the eleven already stored the document holds exactly
    // the limit.
    for (int i = 11; i < kNamedViewLimit; ++i) names.push_back("V" + std::to_string(i));
    store(names);
    list->ReloadViews();
    // This time the point is on a named view, so its own commands are enabled while Add View is
    // grey.
    menu = list->BuildPopupMenu(60, list->GetItemRect(2).top + 4, &popup);
    EXPECT_TRUE(greyed(popup, 20128)) << "a hundred views take no more";
    EXPECT_FALSE(greyed(popup, 20129));
    ::DestroyMenu(menu);
    host.answer = "One too many";
    // Calls the handler directly, past the greyed menu item, so the limit has to hold there as
    // well. The count is then taken from the document, not from the list.
    list->OnAddView();
    IMorNamedViews* v = named();
    int count = 0;
    v->GetCount(&count);
    v->Release();
    EXPECT_EQ(count, kNamedViewLimit);
    // The navigator's menu greys its Add View as well.
    auto* manager = dynamic_cast<CViewManagerPage*>(GetGalleryWindow(11));
    ASSERT_NE(manager, nullptr);
    // The navigator is given the document by hand before its menu is built.
    manager->m_navigator.BindDocument(document);
    HMENU navPopup = nullptr;
    HMENU navMenu = manager->m_navigator.BuildPopupMenu(&navPopup);
    ASSERT_NE(navPopup, nullptr);
    EXPECT_TRUE(greyed(navPopup, 20329));
    ::DestroyMenu(navMenu);
}

} // namespace
