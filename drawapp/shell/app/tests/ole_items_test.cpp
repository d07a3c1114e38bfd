// The drawing's OLE items: objects of the framework's test server embedded
// in a drawing and activated in place in its view, and a drawing embedded
// in a drawing through the program's own class object.
#include "drawing_env.h"
#include "ole_items.h"

#include "win/kernel_testing.h"
#include "win/ole.h"
#include "win/registry.h"

namespace {

// The framework's test server module and its shape class.
KV_GUID(kTestShape, 0x6C1D0E20, 0x2F4A, 0x4B8E, 0x9D, 0x11, 0x3A, 0x5E, 0x70, 0x42, 0x19, 0xB7);
// The drawing's class, registered in this process by the program's start.
KV_GUID(kDrawingClass, 0xFA176571, 0xAB7E, 0x11CF, 0xB9, 0x2E, 0x00, 0x60, 0x8C, 0xC1, 0xC2, 0x49);

// Registration runs once per process, in the initialiser of a local static; later calls only check
// the stored result again. ASSERT_TRUE needs a function that returns void, so the helper reports
// failure through the test framework and not through a return value.
void useTestServer()
{
    static const bool registered = [] {
        kdrawtest::app();
        HMODULE server = ::LoadLibraryA(KV_TEST_LIB_DIR "/KvOleTestServer.dll");
        if (!server) return false;
        using RegisterFn = HRESULT (*)();
        // GetProcAddress returns a generic function pointer. Going through void (*)() on the way
        // to the real signature keeps compilers from warning about a cast between unrelated
        // function types.
        auto reg =
            reinterpret_cast<RegisterFn>(reinterpret_cast<void (*)()>(::GetProcAddress(server, "DllRegisterServer")));
        // Servers load from the module folder; the test modules' folder is it here.
        kvSetModuleFolderForTesting(KV_TEST_LIB_DIR);
        // A library that lacks the entry point leaves reg null, which gives false here instead of
        // a call through a null pointer.
        return reg && reg() == S_OK;
    }();
    ASSERT_TRUE(registered);
}

// Returns the document's first view of this class, or null when it has none; views of other
// classes are skipped.
CExeView* viewOf(CExeDoc* doc)
{
    for (CView* v : doc->GetViews())
        if (auto* view = dynamic_cast<CExeView*>(v)) return view;
    return nullptr;
}

// The item is tied to the document given to its constructor, and the tests close it but never
// delete it. Since the function returns a value it can't use ASSERT, so a failed creation is
// recorded and the item is still returned.
CMorCntrItem* embed(CExeDoc* doc, REFCLSID clsid)
{
    auto* item = new CMorCntrItem(doc);
    EXPECT_TRUE(item->CreateNewItem(clsid));
    return item;
}

} // namespace

using namespace kdrawtest;

// Both items are embedded before either is activated, so the only thing that can end the first
// activation is the second one in the same view.
TEST(OleItems, ASecondActivationInAViewClosesTheFirst)
{
    useTestServer();
    CExeDoc* doc = newDrawing();
    CExeView* view = viewOf(doc);
    CMorCntrItem* first = embed(doc, kTestShape);
    CMorCntrItem* second = embed(doc, kTestShape);
    ASSERT_TRUE(first->DoVerb(OLEIVERB_SHOW, view));
    drain();
    ASSERT_TRUE(first->IsInPlaceActive());
    // The handle is taken while the first item is active, so that it can still be checked once the
    // item has given its window up. IsWindow then tells a destroyed window from one merely hidden.
    HWND firstFrame = first->GetInPlaceWindow();
    ASSERT_TRUE(second->DoVerb(OLEIVERB_SHOW, view));
    drain();
    EXPECT_FALSE(first->IsInPlaceActive());
    EXPECT_FALSE(::IsWindow(firstFrame));
    EXPECT_TRUE(second->IsInPlaceActive());
    EXPECT_EQ(doc->GetInPlaceActiveItem(view), second);
    second->Close();
    drain();
    EXPECT_FALSE(second->IsInPlaceActive());
    closeDocument(doc);
}

// When the view moves, the object active in it goes back to its item's place.
TEST(OleItems, AMovedViewPutsItsActiveObjectBackInPlace)
{
    useTestServer();
    CExeDoc* doc = newDrawing();
    CExeView* view = viewOf(doc);
    CMorCntrItem* item = embed(doc, kTestShape);
    ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, view));
    drain();
    ASSERT_TRUE(item->IsInPlaceActive());
    HWND object = item->GetInPlaceWindow();
    ASSERT_TRUE(::IsWindow(object));
    // The rectangle is expressed in the view's client coordinates, so it stays equal when object
    // and view move together. MapWindowPoints gets a count of 2 because a RECT is two points.
    auto placeOf = [&] {
        CRect r;
        ::GetWindowRect(object, &r);
        ::MapWindowPoints(nullptr, view->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    const CRect placed = placeOf();
    ::MoveWindow(object, placed.left + 37, placed.top + 23, placed.Width(), placed.Height(), TRUE);
    // Makes sure the shift by 37 and 23 pixels really took effect; otherwise the final comparison
    // would pass without anything having been put back.
    ASSERT_NE(placeOf(), placed);
    // SetWindowPos places a child window in its parent's client coordinates, so the view's screen
    // rectangle is converted first. One pixel to the right is enough to count as a move.
    CRect viewRect;
    view->GetWindowRect(&viewRect);
    ::MapWindowPoints(nullptr, ::GetParent(view->m_hWnd), reinterpret_cast<POINT*>(&viewRect), 2);
    ::SetWindowPos(view->m_hWnd, nullptr, viewRect.left + 1, viewRect.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    drain();
    EXPECT_EQ(placeOf(), placed);
    item->Close();
    drain();
    closeDocument(doc);
}

// The server's MiscStatus value in the registry decides the outcome: with 0 the object stays
// active in place after its user interface goes, with 128, the inside-out bit, it does not.
TEST(OleItems, AnInsideOutObjectIsHiddenWhenItsUserInterfaceGoes)
{
    useTestServer();
    CExeDoc* doc = newDrawing();
    CExeView* view = viewOf(doc);
    struct Case {
        const char* miscStatus;
        bool staysInPlace;
    } cases[] = {{"0", true}, {"128", false}};
    const std::string key = "CLSID\\" + kvGuidToString(kTestShape) + "\\MiscStatus";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.miscStatus);
        // RegSetValueA writes the default value of the subkey. It is written before the item is
        // embedded, so each case works with an object created under its own status. The key is
        // shared by the whole process, so it goes back to "0" after the loop.
        ASSERT_EQ(::RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, c.miscStatus, DWORD(strlen(c.miscStatus))),
                  ERROR_SUCCESS);
        CMorCntrItem* item = embed(doc, kTestShape);
        ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, view));
        drain();
        // DeactivateUI has something to take away only from an object whose user interface is
        // active, so that state is a precondition of the case.
        ASSERT_EQ(item->GetItemState(), COleClientItem::activeUIState);
        item->DeactivateUI();
        drain();
        EXPECT_EQ(item->IsInPlaceActive() != FALSE, c.staysInPlace);
        item->Close();
        drain();
    }
    ::RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, "0", 1);
    closeDocument(doc);
}

TEST(OleItems, ADrawingEmbeddedInADrawingIsServedByItsServerItem)
{
    useTestServer();
    CExeDoc* container = newDrawing();
    CMorCntrItem* item = embed(container, kDrawingClass);
    ASSERT_NE(item->m_lpObject, nullptr);
    // The server's item draws nothing; the content extent stays as asked.
    CExeDoc* served = nullptr;
    // The embedded drawing is served by this same process, so its document appears in the same
    // template as the container. The loop takes whichever document is not the container, which
    // relies on no third drawing being open.
    for (CDocument* d : docTemplate().GetDocuments())
        if (d != container) served = dynamic_cast<CExeDoc*>(d);
    ASSERT_NE(served, nullptr);
    auto* server = dynamic_cast<CMorSrvrItem*>(served->GetEmbeddedItem());
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->GetDrawing(), served);
    CSize extent(1234, 567);
    EXPECT_TRUE(server->OnGetExtent(DVASPECT_CONTENT, extent));
    EXPECT_EQ(extent, CSize(1234, 567));
    item->Close(OLECLOSE_NOSAVE);
    drain();
    closeDocument(container);
}
