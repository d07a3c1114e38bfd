// Embedding in one process: a container program embeds the test server
// module's object from its class, activates it in place (merged menus, the
// server's toolbar in the container's frame, the resize bar), and the class
// registry rows, the container's command enabling and the data exchange
// classes around it.
#include "mfc_test_util.h"
#include "kv_test_scratch.h"
#include "ole_ids.h"
#include "ole_test_server.h"
#include "kv_test_ole_data.h"

#include "mfc/gdiobj.h"
#include "mfc/mdi.h"
#include "mfc/oledata.h"
#include "mfc/oledlgs.h"
#include "mfc/oledoc.h"
#include "mfc/olesvr.h"
#include "mfc/olefactory.h"
#include "mfc/testing.h"
#include "win/com.h"
#include "win/gdi.h"
#include "win/guid.h"
#include "win/kernel_testing.h"
#include "win/ole.h"
#include "win/ole_embed.h"
#include "win/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// ---- the container program -------------------------------------------------------------------------------------------

class CTestCntrItem;

// Adds nothing to COleDocument, so what the tests see is the base class at work. Its runtime class
// serves twice: the document template in app() creates it, and the program's own factory in the
// unregistering test is built on it.
class CTestContainerDoc : public COleDocument {
    DECLARE_DYNCREATE(CTestContainerDoc)
};
IMPLEMENT_DYNCREATE(CTestContainerDoc, COleDocument)

// One place per item, side by side.
class CTestCntrItem : public COleClientItem {
    DECLARE_DYNCREATE(CTestCntrItem)
public:
    // Dynamic creation builds the object without arguments, so the document defaults to null.
    // Items made by hand pass their document, which then holds them, so the tests don't delete
    // them before the document goes.
    explicit CTestCntrItem(COleDocument* doc = nullptr) : COleClientItem(doc) {}
    // Answers in the view's client coordinates. m_place is the starting place and nothing here
    // updates it after a resize, so tests of a moved item read m_rectPos instead.
    void OnGetItemPosition(CRect& r) override { r = m_place; }
    // One item active in place per view: activating another closes it.
    void OnActivate() override
    {
        // The lookup is per view, and the test against this keeps an item from closing itself when
        // it is activated again. The other item closes before the base call, so its menus and
        // toolbar are off the frame by the time the new ones arrive.
        if (COleClientItem* other = GetDocument()->GetInPlaceActiveItem(m_pView); other && other != this)
            other->Close(OLECLOSE_SAVEIFDIRTY);
        COleClientItem::OnActivate();
    }
    // The same default as embed() uses: 200 wide and 150 high, with its corner at (20, 20).
    CRect m_place{20, 20, 220, 170};
};
IMPLEMENT_DYNCREATE(CTestCntrItem, COleClientItem)

// An item that hides an inside-out object when its user interface goes.
class CHidingItem : public CTestCntrItem {
public:
    // Has no runtime class of its own, so a cast sees it as a CTestCntrItem. The test makes it
    // with new and does not load it from an archive.
    explicit CHidingItem(COleDocument* doc) : CTestCntrItem(doc) {}
    void OnDeactivateUI(BOOL bUndoable) override
    {
        // The base runs first, so the user interface is already down when the hide verb is sent.
        // The verb comes from inside this callback, and it needs no view because hiding shows
        // nothing.
        COleClientItem::OnDeactivateUI(bUndoable);
        // Starts at zero, so the bit test cannot read a leftover value. With the row "128" that
        // the test writes, status is 128, which is OLEMISC_INSIDEOUT, and the object is hidden.
        // Without that bit it stays active in its place.
        DWORD status = 0;
        if (m_lpObject && SUCCEEDED(m_lpObject->GetMiscStatus(GetDrawAspect(), &status)) &&
            (status & OLEMISC_INSIDEOUT))
            DoVerb(OLEIVERB_HIDE, nullptr);
    }
};

// The document learns which item is selected by asking its view. The tests set m_selected directly
// in place of a mouse click, and that drives the verb and Convert commands.
class CTestContainerView : public CView {
    DECLARE_DYNCREATE(CTestContainerView)
public:
    // The items not active in place as their servers draw them.
    void OnDraw(HDC hdc) override;
    BOOL IsSelected(const CObject* item) const override { return item == m_selected; }
    // A bare pointer that the view does not own. It is compared and not followed, and a test that
    // sets it puts it back to null before it ends.
    const CObject* m_selected = nullptr;
};
IMPLEMENT_DYNCREATE(CTestContainerView, CView)

void CTestContainerView::OnDraw(HDC hdc)
{
    RECT r;
    ::GetClientRect(m_hWnd, &r);
    ::FillRect(hdc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    // The cast is unchecked. It holds because the template in app() pairs this view with
    // CTestContainerDoc.
    auto* doc = static_cast<COleDocument*>(GetDocument());
    CDC dc;
    // The wrapper borrows the caller's device context. The Detach at the end is required, because
    // a CDC that still holds a handle when it is destroyed deletes it.
    dc.Attach(hdc);
    // Items of other classes come back null from the cast and are skipped. An item active in place
    // is skipped too, because the server's own window covers its place and paints it.
    for (CDocItem* item : doc->GetItems())
        if (auto* c = DYNAMIC_DOWNCAST(CTestCntrItem, item); c && !c->IsInPlaceActive()) c->Draw(&dc, &c->m_place);
    dc.Detach();
}

class CTestChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(CTestChild)
};
IMPLEMENT_DYNCREATE(CTestChild, CMDIChildWnd)

class OleApp : public CWinApp {
public:
    OleApp() : CWinApp("OLE Test") {}
    // A shortcut to the template that the app also has in its list. The tests open a fresh
    // untitled document from it with OpenDocumentFile(nullptr).
    CMultiDocTemplate* tmpl = nullptr;
};

// Empty until app() has made the private folder. Tests put their files under it, and the cleanup
// takes an empty value to mean there is nothing to remove.
std::string g_dir;

OleApp& app()
{
    // The static initialiser runs once, on the first call, and later calls return the same object.
    // The app is not deleted, so it stays valid through the last test and the cleanup after it.
    static OleApp* a = [] {
        // A writable string, because mkdtemp replaces the six X characters in place with the name
        // it made.
        std::string tmpl = (KvTestScratch() / "kvmfc-ole-XXXXXX").string();
        if (const char* d = ::mkdtemp(tmpl.data())) {
            g_dir = d;
            ::setenv("KAVREN_REGISTRY", (g_dir + "/registry.db").c_str(), 1);
            ::setenv("KAVREN_PROFILE_DIR", d, 1);
        }
        // Created after the two environment variables are set, so that registry and profile paths
        // looked up from here on lead to the private folder and not to the user's own.
        auto* p = new OleApp;
        // Must come before the template is made: IDR_CNTR and IDR_CNTR_INPLACE are resources of
        // this library, not of the test program.
        AfxSetResourceHandle(::LoadLibraryA(KV_TEST_LIB_DIR "/KvOleCntrRes.dll"));
        p->tmpl = new CMultiDocTemplate(IDR_CNTR, RUNTIME_CLASS(CTestContainerDoc), RUNTIME_CLASS(CTestChild),
                                        RUNTIME_CLASS(CTestContainerView));
        // Names the menu resource the container uses while one of its objects is active in place.
        // The object's own groups are merged into the gaps of that menu.
        p->tmpl->SetContainerInfo(IDR_CNTR_INPLACE);
        p->AddDocTemplate(p->tmpl);
        return p;
    }();
    return *a;
}

// The program's private folder goes when its tests end.
class ScratchCleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        // An environment's TearDown runs after the last test, when nothing needs the registry file
        // any more. g_dir is still empty if no test of this fixture ran, and then nothing is
        // removed.
        if (!g_dir.empty()) std::filesystem::remove_all(g_dir);
    }
};
// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment and deletes it.
const auto* g_cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

HMODULE server()
{
    // Loaded once and not freed here. The exports and the toolbar query therefore stay callable
    // even after DllCanUnloadNow has said the module may go.
    static HMODULE h = ::LoadLibraryA(KV_TEST_LIB_DIR "/KvOleTestServer.dll");
    return h;
}

template <class Fn>
Fn serverExport(const char* name)
{
    // Goes through a plain function pointer type, so the second cast is between two function
    // pointers. The name must be one the module exports, since callers call the result without
    // testing it.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(server(), name)));
}

std::vector<std::string> menuBar(HWND frame)
{
    std::vector<std::string> names;
    HMENU bar = ::GetMenu(frame);
    // A window without a menu gives an empty list. The text is kept as stored, ampersands
    // included, which is why the expected lists say "&File" and not "File".
    for (int i = 0; bar && i < ::GetMenuItemCount(bar); ++i) {
        char text[64] = {};
        // The maximised child's window buttons sit on the bar as items without text.
        if (::GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION) > 0) names.emplace_back(text);
    }
    return names;
}

// Reads a string under HKEY_CLASSES_ROOT, or the key's default value when name is null. The two
// marker strings keep a missing key apart from a key without that value, and tests compare against
// them directly.
std::string regValue(const std::string& key, const char* name = nullptr)
{
    HKEY h = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return "<no key>";
    char buf[1024] = {};
    DWORD size = sizeof buf, type = 0;
    const LSTATUS rc = ::RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    ::RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

class OleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Comes first, because app() points the registry at the private folder and
        // DllRegisterServer below writes into it. This runs once for the suite, so the rows are
        // shared: a test that adds or changes rows has to remove them itself.
        app();
        ASSERT_TRUE(AfxOleInit());
        // Servers load from the module folder only: the test modules' folder is it here.
        kvSetModuleFolderForTesting(KV_TEST_LIB_DIR);
        ASSERT_NE(server(), nullptr);
        ASSERT_EQ(serverExport<KvOleRegisterFn>("DllRegisterServer")(), S_OK);
    }

    void SetUp() override
    {
        frame = new CMDIFrameWnd;
        ASSERT_TRUE(frame->LoadFrame(IDR_OLE_MAINFRAME));
        // Set before the document is opened, because the child frame the template creates needs
        // the main window as its MDI parent.
        app().m_pMainWnd = frame;
        frame->MoveWindow(0, 0, 800, 600);
        frame->ShowWindow(SW_SHOW);
        doc = DYNAMIC_DOWNCAST(CTestContainerDoc, app().tmpl->OpenDocumentFile(nullptr));
        ASSERT_NE(doc, nullptr);
        view = DYNAMIC_DOWNCAST(CTestContainerView, doc->GetViews().front());
        ASSERT_NE(view, nullptr);
        // A maximised child puts its window buttons on the frame's menu bar. Those are the
        // textless entries that menuBar() leaves out.
        frame->MDIMaximize(view->GetParentFrame());
        mfctest::drain();
    }

    void TearDown() override
    {
        // Closes the documents while the frame still stands. Items made by embed() go with their
        // document, and an object that a failed test left active goes too.
        app().CloseAllDocuments(FALSE);
        // Cleared before the frame is destroyed. Destroying the window that is the program's main
        // window posts WM_QUIT, which would then meet the next test's message handling.
        app().m_pMainWnd = nullptr;
        // The frame may be gone already: the last-lock test sees it close by itself and sets the
        // pointer to null. The C++ object is deleted along with its window, so it needs no delete
        // here.
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        mfctest::drain();
        // Drops the temporary wrappers kept by window handle, so a handle value used again in a
        // later test does not find a stale one.
        CWnd::DeleteTempMap();
    }

    CTestCntrItem* embed(CRect place = CRect(20, 20, 220, 170))
    {
        auto* item = new CTestCntrItem(doc);
        item->m_place = place;
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one. The item comes back even when creation failed, and the
        // caller's next check then fails too.
        EXPECT_TRUE(item->CreateNewItem(kvoletest::CLSID_TestShape));
        return item;
    }

    CMDIFrameWnd* frame = nullptr;
    CTestContainerDoc* doc = nullptr;
    CTestContainerView* view = nullptr;
};

// ---- class registry ---------------------------------------------------------------------------------------------------

TEST_F(OleTest, RegistryRowsNameTheProgIdTheClassAndTheServerModule)
{
    const std::string clsid = kvGuidToString(kvoletest::CLSID_TestShape);
    EXPECT_EQ(regValue("Kavren.TestShape"), "Test Shape Object");
    EXPECT_EQ(regValue("Kavren.TestShape\\CLSID"), clsid);
    EXPECT_EQ(regValue("CLSID\\" + clsid), "Test Shape Object");
    EXPECT_EQ(regValue("CLSID\\" + clsid + "\\ProgID"), "Kavren.TestShape");
    // The Insertable key is a mark by its presence and may hold no value. Both a value and "<no
    // value>" therefore pass, and only a missing key fails.
    EXPECT_NE(regValue("CLSID\\" + clsid + "\\Insertable"), "<no key>");
    char path[4096] = {};
    ASSERT_GT(::GetModuleFileNameA(server(), path, sizeof path), 0u);
    EXPECT_EQ(regValue("CLSID\\" + clsid + "\\InprocServer32"), path);
    // No module of the suite serves objects from another process.
    EXPECT_EQ(regValue("CLSID\\" + clsid + "\\LocalServer32"), "<no key>");
}

TEST_F(OleTest, UnregisteringRemovesTheRowsAndTheClassWithThem)
{
    AFX_MODULE_STATE* own = AfxGetModuleState();
    // A factory of this program's own: its rows name no server module.
    static const CLSID kProgramClass = {0x6C1D0E22, 0x2F4A, 0x4B8E, {0x9D, 0x11, 0x3A, 0x5E, 0x70, 0x42, 0x19, 0xB7}};
    // The constructor links the factory into the current module's list, at the head, as the next
    // check shows. It is a local, so it is revoked and its rows are removed before it goes out of
    // scope.
    COleObjectFactory factory(kProgramClass, RUNTIME_CLASS(CTestContainerDoc), FALSE, "Kavren.TestProgramObject");
    ASSERT_EQ(own->m_pFactoryFirst, &factory);
    ASSERT_TRUE(factory.UpdateRegistry(TRUE));
    const std::string key = "CLSID\\" + kvGuidToString(kProgramClass);
    EXPECT_EQ(regValue("Kavren.TestProgramObject\\CLSID"), kvGuidToString(kProgramClass));
    EXPECT_EQ(regValue(key + "\\ProgID"), "Kavren.TestProgramObject");
    EXPECT_EQ(regValue(key + "\\InprocServer32"), "<no key>");
    // Other processes start the program for its objects.
    char program[4096] = {};
    // readlink writes no terminating zero. The zeroed buffer and the size less one guarantee that
    // program ends as a proper string.
    ASSERT_GT(::readlink("/proc/self/exe", program, sizeof program - 1), 0);
    EXPECT_EQ(regValue(key + "\\LocalServer32"), program);
    // Registered in the process with the module's others, it makes objects;
    // revoked, the class is gone.
    ASSERT_TRUE(COleObjectFactory::RegisterAll());
    EXPECT_TRUE(factory.IsRegistered());
    IUnknown* object = nullptr;
    // The error code tells how far the call got. E_NOINTERFACE means the class was found and its
    // factory asked, while an unknown class would give REGDB_E_CLASSNOTREG, as it does after the
    // revoke below.
    ASSERT_EQ(::CoCreateInstance(kProgramClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&object)),
              E_NOINTERFACE); // a plain document hands out no interface
    IClassFactory* classObject = nullptr;
    ASSERT_EQ(::CoGetClassObject(kProgramClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                 reinterpret_cast<void**>(&classObject)),
              S_OK)
        << "the registration hands out the class object";
    classObject->Release();
    // Revoking ends the registration in the process and leaves the registry rows alone. The class
    // then fails as an in-process one because its rows name only a local server. The rows go
    // separately, with UpdateRegistry(FALSE).
    COleObjectFactory::RevokeAll();
    EXPECT_FALSE(factory.IsRegistered());
    EXPECT_EQ(::CoCreateInstance(kProgramClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    ASSERT_TRUE(factory.UpdateRegistry(FALSE));
    EXPECT_EQ(regValue(key), "<no key>");
    EXPECT_EQ(regValue("Kavren.TestProgramObject"), "<no key>");
}

TEST_F(OleTest, ObjectsComeFromTheInProcessServerAndNeverFromALocalOne)
{
    IUnknown* object = nullptr;
    ASSERT_EQ(::CoCreateInstance(kvoletest::CLSID_TestShape, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&object)),
              S_OK);
    object->Release();
    EXPECT_EQ(::CoCreateInstance(kvoletest::CLSID_TestShape, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    // object still held the address of the object released above, so this shows that the failing
    // call wrote null into it.
    EXPECT_EQ(object, nullptr);
}

// A bus server installed later serves what the in-process servers lack.
HRESULT WINAPI busClassObject(REFCLSID clsid, REFIID, LPVOID* ppv)
{
    *ppv = nullptr;
    // E_ACCESSDENIED serves as a marker. No other step in the test gives it, so seeing it proves
    // that the request reached this function, where an unserved class would give
    // REGDB_E_CLASSNOTREG.
    return clsid == kvoletest::CLSID_TestNowhere ? E_ACCESSDENIED : REGDB_E_CLASSNOTREG;
}

TEST_F(OleTest, LocalServerRequestsReachAnInstalledBusProvider)
{
    IUnknown* object = nullptr;
    // The baseline: without a provider the class is not registered. The same call after the
    // provider is installed must give a different answer.
    EXPECT_EQ(::CoCreateInstance(kvoletest::CLSID_TestNowhere, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    const KvLocalServerProvider bus{sizeof(KvLocalServerProvider), &busClassObject};
    KvSetLocalServerProvider(&bus);
    EXPECT_EQ(::CoCreateInstance(kvoletest::CLSID_TestNowhere, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&object)),
              E_ACCESSDENIED);
    // The in-process server still comes first when both are allowed.
    ASSERT_EQ(::CoCreateInstance(kvoletest::CLSID_TestShape, nullptr, CLSCTX_ALL, IID_IUnknown,
                                 reinterpret_cast<void**>(&object)),
              S_OK);
    object->Release();
    // The provider structure is a local of this test, so it is taken out before it goes out of
    // scope. Later tests again run with no provider for local servers.
    KvSetLocalServerProvider(nullptr);
}

// ---- in-place activation ---------------------------------------------------------------------------------------------

TEST_F(OleTest, InPlaceActivationMergesMenusDocksBarsAndShowsTheResizeBar)
{
    CTestCntrItem* item = embed();
    // Taken before activation and compared again after the close, which shows that the merged
    // groups left without disturbing the container's own menu.
    const auto ownMenu = menuBar(frame->m_hWnd);
    ASSERT_EQ(ownMenu, (std::vector<std::string>{"&File", "&Edit", "&Window"}));

    ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, view));
    mfctest::drain();
    ASSERT_TRUE(item->IsInPlaceActive());
    // The object's groups sit in the container's gaps: Edit and Shape after
    // File, Help after Window.
    EXPECT_EQ(menuBar(frame->m_hWnd), (std::vector<std::string>{"&File", "&Edit", "&Shape", "&Window", "&Help"}));

    HWND ipFrame = item->GetInPlaceWindow();
    ASSERT_TRUE(::IsWindow(ipFrame));
    EXPECT_EQ(::GetParent(ipFrame), view->m_hWnd);
    EXPECT_TRUE(::IsWindowVisible(ipFrame));
    HWND resize = ::GetDlgItem(ipFrame, AFX_IDW_RESIZE_BAR);
    ASSERT_TRUE(::IsWindowVisible(resize));
    // The object's view lies on its place, the resize bar's border around it.
    RECT viewRect{};
    ::GetWindowRect(::GetDlgItem(ipFrame, AFX_IDW_PANE_FIRST), &viewRect);
    ::MapWindowPoints(nullptr, view->m_hWnd, reinterpret_cast<POINT*>(&viewRect), 2);
    // GetWindowRect answers in screen coordinates. Both corners are mapped into the view's client
    // area first, which is the system m_rectPos uses.
    EXPECT_EQ(CRect(viewRect), item->m_rectPos);

    // The server's toolbar docks in the container frame's left dock bar.
    HWND toolBar = serverExport<KvOleWindowFn>("KvOleTestServerToolBar")();
    ASSERT_TRUE(::IsWindow(toolBar));
    EXPECT_EQ(::GetParent(toolBar), ::GetDlgItem(frame->m_hWnd, AFX_IDW_DOCKBAR_LEFT));
    CControlBar* bar = frame->GetControlBar(ID_SRV_TOOLBAR);
    ASSERT_NE(bar, nullptr);
    // The mask keeps the alignment bits alone, so other style bits on the bar don't affect the
    // comparison.
    EXPECT_EQ(bar->GetBarStyle() & CBRS_ALIGN_ANY, DWORD(CBRS_ALIGN_LEFT));
    EXPECT_TRUE(bar->IsVisible());

    // A command of the object's menu goes to the object, one of the container's stays.
    const int before = serverExport<KvOleCountFn>("KvOleTestServerCommands")();
    // SendMessage returns after the command is handled, so the count can be read at once. The
    // counter belongs to the module and runs on across tests, hence the comparison with before and
    // not with a fixed number.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SRV_EDIT_CMD, 0), 0);
    EXPECT_EQ(serverExport<KvOleCountFn>("KvOleTestServerCommands")(), before + 1);

    // The object's accelerators, through the active object the frame was given.
    MSG key{};
    key.hwnd = view->m_hWnd;
    key.message = WM_KEYDOWN;
    key.wParam = 'K';
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    // The high bit of a key's byte means it is held down. An accelerator is matched against the
    // thread's keyboard state as well as the message, so setting this byte turns the plain K
    // message into Ctrl+K.
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    IOleInPlaceActiveObject* active = nullptr;
    ASSERT_EQ(item->m_lpObject->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active)), S_OK);
    EXPECT_EQ(active->TranslateAccelerator(&key), S_OK);
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    // The same message with Ctrl released matches no accelerator. S_FALSE tells the container that
    // the key is still its own to handle.
    EXPECT_EQ(active->TranslateAccelerator(&key), S_FALSE);
    active->Release();
    mfctest::drain();
    // One count from the menu command and one from Ctrl+K. The plain K added none.
    EXPECT_EQ(serverExport<KvOleCountFn>("KvOleTestServerCommands")(), before + 2);

    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "ole_inplace_active"));

    item->Close();
    mfctest::drain();
    EXPECT_FALSE(item->IsInPlaceActive());
    EXPECT_FALSE(::IsWindow(ipFrame));
    // Closing ran no command of the object. The count stays the reference for the check at the
    // end, where the command is sent to the frame once more.
    EXPECT_EQ(serverExport<KvOleCountFn>("KvOleTestServerCommands")(), before + 2);
    EXPECT_FALSE(::IsWindow(toolBar));
    EXPECT_EQ(frame->GetControlBar(ID_SRV_TOOLBAR), nullptr);
    EXPECT_EQ(menuBar(frame->m_hWnd), ownMenu);
    view->Invalidate();
    ASSERT_TRUE(mfctest::screenshot(frame->m_hWnd, "ole_inplace_closed"));
    // The object's menu is off the frame: its command reaches nobody now.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SRV_EDIT_CMD, 0), 0);
    EXPECT_EQ(serverExport<KvOleCountFn>("KvOleTestServerCommands")(), before + 2);
}

TEST_F(OleTest, ASecondActivationInTheViewClosesTheFirst)
{
    CTestCntrItem* first = embed(CRect(20, 20, 200, 150));
    CTestCntrItem* second = embed(CRect(260, 20, 440, 150));
    ASSERT_TRUE(first->DoVerb(OLEIVERB_SHOW, view));
    // The handle is kept now, because it is needed after the first item has closed to show that
    // its window is really destroyed.
    HWND firstFrame = first->GetInPlaceWindow();
    ASSERT_TRUE(second->DoVerb(OLEIVERB_SHOW, view));
    mfctest::drain();
    // No line here closes the first item: CTestCntrItem::OnActivate did it while the second was
    // being activated.
    EXPECT_FALSE(first->IsInPlaceActive());
    EXPECT_FALSE(::IsWindow(firstFrame));
    EXPECT_TRUE(second->IsInPlaceActive());
    EXPECT_EQ(doc->GetInPlaceActiveItem(view), second);
    // One merge, not two: the object's groups appear once.
    EXPECT_EQ(menuBar(frame->m_hWnd), (std::vector<std::string>{"&File", "&Edit", "&Shape", "&Window", "&Help"}));
    const auto& bars = frame->GetControlBars();
    // Counts by control ID. A toolbar left behind by the first object would make the count two,
    // even though the menu looked right.
    EXPECT_EQ(
        std::count_if(bars.begin(), bars.end(), [](CControlBar* b) { return b->GetDlgCtrlID() == ID_SRV_TOOLBAR; }), 1);
    second->Close();
    mfctest::drain();
    EXPECT_EQ(menuBar(frame->m_hWnd), (std::vector<std::string>{"&File", "&Edit", "&Window"}));
}

TEST_F(OleTest, TheMenusAndBarsGoAndComeBackWithTheObjectsDocumentWindow)
{
    CTestCntrItem* item = embed();
    ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, view));
    CFrameWnd* first = view->GetParentFrame();
    ASSERT_NE(app().tmpl->OpenDocumentFile(nullptr), nullptr);
    mfctest::drain();
    // Another document's window is active: its own menu, no object bars.
    ASSERT_NE(frame->MDIGetActive(), first);
    EXPECT_EQ(menuBar(frame->m_hWnd), (std::vector<std::string>{"&File", "&Edit", "&Window"}));
    CControlBar* bar = frame->GetControlBar(ID_SRV_TOOLBAR);
    // The bar stays in the frame's list while the other document is active and is merely hidden.
    // That is why the same pointer can be asked again after the first window comes back.
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsVisible());
    // The object keeps its place meanwhile.
    EXPECT_TRUE(item->IsInPlaceActive());

    frame->MDIActivate(first);
    mfctest::drain();
    EXPECT_EQ(menuBar(frame->m_hWnd), (std::vector<std::string>{"&File", "&Edit", "&Shape", "&Window", "&Help"}));
    EXPECT_TRUE(bar->IsVisible());
    item->Close();
    mfctest::drain();
    EXPECT_EQ(menuBar(frame->m_hWnd), (std::vector<std::string>{"&File", "&Edit", "&Window"}));
}

TEST_F(OleTest, UIDeactivationKeepsTheObjectInPlaceUnlessItIsInsideOut)
{
    CTestCntrItem* item = embed();
    ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, view));
    ASSERT_EQ(item->GetItemState(), COleClientItem::activeUIState);
    HWND ipFrame = item->GetInPlaceWindow();
    item->DeactivateUI();
    mfctest::drain();
    // The menus and bars go, the object stays active in its place.
    EXPECT_EQ(item->GetItemState(), COleClientItem::activeState);
    EXPECT_TRUE(::IsWindow(ipFrame));
    EXPECT_EQ(menuBar(frame->m_hWnd), (std::vector<std::string>{"&File", "&Edit", "&Window"}));
    CControlBar* bar = frame->GetControlBar(ID_SRV_TOOLBAR);
    ASSERT_NE(bar, nullptr);
    // Hidden but still in the frame's list, because the object is still active in place. For the
    // inside-out object further down the lookup gives null, since there the bar is gone
    // altogether.
    EXPECT_FALSE(bar->IsVisible());
    item->Close();
    mfctest::drain();
    EXPECT_FALSE(::IsWindow(ipFrame));

    // An inside-out class (its MiscStatus row says so) is hidden by the item.
    const std::string key = "CLSID\\" + kvGuidToString(kvoletest::CLSID_TestShape) + "\\MiscStatus";
    // Written before the item is created, so that the class reports the inside-out bit for it. The
    // row changes the class for the whole suite, so the test deletes it at its end.
    ASSERT_EQ(::RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, "128", 3), ERROR_SUCCESS);
    auto* hiding = new CHidingItem(doc);
    ASSERT_TRUE(hiding->CreateNewItem(kvoletest::CLSID_TestShape));
    ASSERT_TRUE(hiding->DoVerb(OLEIVERB_SHOW, view));
    ipFrame = hiding->GetInPlaceWindow();
    hiding->DeactivateUI();
    mfctest::drain();
    // One step further than activeState above: the hide verb that CHidingItem sends takes the
    // object out of its place, and its window goes with it.
    EXPECT_EQ(hiding->GetItemState(), COleClientItem::loadedState);
    EXPECT_FALSE(::IsWindow(ipFrame));
    EXPECT_EQ(frame->GetControlBar(ID_SRV_TOOLBAR), nullptr);
    ::RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
}

TEST_F(OleTest, TheResizeBarAsksTheContainerForTheNewPlace)
{
    CTestCntrItem* item = embed(CRect(40, 40, 240, 190));
    ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, view));
    HWND resize = ::GetDlgItem(item->GetInPlaceWindow(), AFX_IDW_RESIZE_BAR);
    RECT rc{};
    ::GetClientRect(resize, &rc);
    // Drag the bottom-right handle 30 right and 20 down.
    const POINT at{rc.right - 2, rc.bottom - 2};
    ::SendMessageA(resize, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    ::SendMessageA(resize, WM_LBUTTONUP, 0, MAKELPARAM(at.x + 30, at.y + 20));
    mfctest::drain();
    // The right edge goes from 240 to 270 and the bottom from 190 to 210, while the top left
    // corner stays at (40, 40). The press lies 2 pixels inside the corner, and what counts is the
    // distance to the release, not the release point itself.
    EXPECT_EQ(item->m_rectPos, CRect(40, 40, 270, 210));
    RECT viewRect{};
    ::GetWindowRect(::GetDlgItem(item->GetInPlaceWindow(), AFX_IDW_PANE_FIRST), &viewRect);
    ::MapWindowPoints(nullptr, view->m_hWnd, reinterpret_cast<POINT*>(&viewRect), 2);
    // m_rectPos alone would only show that the container agreed. The object's own window must have
    // moved to the same place.
    EXPECT_EQ(CRect(viewRect), CRect(40, 40, 270, 210));
    item->Close();
}

TEST_F(OleTest, ItemsDrawThroughTheServerItem)
{
    CTestCntrItem* item = embed();
    HDC screen = ::GetDC(nullptr);
    CDC dc;
    dc.Attach(::CreateCompatibleDC(screen));
    // Made from the screen's context, because a new memory context holds a monochrome bitmap of
    // one pixel and a compatible bitmap made from that would lose the colours.
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, 40, 40);
    ::ReleaseDC(nullptr, screen);
    // The earlier bitmap is kept to be selected back before bmp is deleted, since a bitmap still
    // selected into a context can't be deleted. Detach then gives up the handle, so that DeleteDC
    // is the one place that frees it.
    HGDIOBJ old = ::SelectObject(dc.m_hDC, bmp);
    const RECT all{0, 0, 40, 40};
    ::FillRect(dc.m_hDC, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    const RECT bounds{10, 10, 30, 30};
    ASSERT_TRUE(item->Draw(&dc, &bounds));
    // The item is drawn into (10, 10) to (30, 30) of a 40 by 40 bitmap. The point (20, 20) lies
    // inside and has the server's colour, while (5, 5) and (32, 32) lie outside and must keep the
    // white background.
    EXPECT_EQ(::GetPixel(dc.m_hDC, 20, 20), RGB(200, 40, 40));
    EXPECT_EQ(::GetPixel(dc.m_hDC, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(::GetPixel(dc.m_hDC, 32, 32), RGB(255, 255, 255));
    ::SelectObject(dc.m_hDC, old);
    ::DeleteObject(bmp);
    ::DeleteDC(dc.Detach());
}

// ---- creation from data and the document's archive -------------------------------------------------------------

TEST_F(OleTest, ObjectsAreMadeAgainFromTheirDataAndFromTheDocumentsArchive)
{
    CTestCntrItem* item = embed();
    // The object's storage as "Embedded Object" bytes, as the clipboard carries it.
    ASSERT_EQ(item->SaveToStorage(), S_OK);
    CMemFile file;
    {
        // The inner block matters: the archive writes out what it has buffered when it is
        // destroyed, and file is read right after.
        CArchive ar(&file, CArchive::store);
        doc->Serialize(ar);
    }
    // Made with new and not through the template, so it has no view and is not among the app's
    // open documents. The test deletes it itself, and its items with it.
    auto* other = new CTestContainerDoc;
    {
        // Reads straight from the bytes that file holds, without taking them over, so file has to
        // outlive this archive.
        CMemFile in(file.Data().data(), UINT(file.Data().size()));
        CArchive ar(&in, CArchive::load);
        other->Serialize(ar);
    }
    ASSERT_EQ(other->GetItems().size(), 1u);
    auto* loaded = DYNAMIC_DOWNCAST(CTestCntrItem, other->GetItems().front());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetItemState(), COleClientItem::loadedState);
    EXPECT_EQ(loaded->GetClassID(), kvoletest::CLSID_TestShape);
    delete other;

    // A damaged archive makes no item and stops there.
    std::vector<BYTE> damaged = file.Data();
    damaged.resize(damaged.size() / 2);
    auto* third = new CTestContainerDoc;
    {
        CMemFile in(damaged.data(), UINT(damaged.size()));
        CArchive ar(&in, CArchive::load);
        // There is no catch here, so the load must deal with the short data itself and let no
        // exception out.
        third->Serialize(ar);
    }
    EXPECT_TRUE(third->GetItems().empty());
    delete third;
}

TEST_F(OleTest, CompoundFilesKeepTheItemsInTheStorage)
{
    // Chooses storage files over plain archives and has to be set on each document before it saves
    // or opens. The two documents opened below set it for the same reason.
    doc->EnableCompoundFile();
    embed();
    const std::string path = g_dir + "/items.cntr";
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    // Widens byte by byte, which is right for a path in ASCII.
    const std::u16string wide(path.begin(), path.end());
    EXPECT_EQ(::StgIsStorageFile(wide.c_str()), S_OK);
    // Saved again over itself: still one whole storage, nothing left beside it.
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    // rfind with position 0 can match only at the very start, so a result of 0 means the name
    // begins with ".items.cntr", a leftover of the save. A name without that beginning gives npos
    // and passes.
    for (const auto& e : std::filesystem::directory_iterator(g_dir))
        EXPECT_NE(e.path().filename().string().rfind(".items.cntr", 0), 0u) << e.path();

    auto* reopened = new CTestContainerDoc;
    reopened->EnableCompoundFile();
    ASSERT_TRUE(reopened->OnOpenDocument(path.c_str()));
    ASSERT_EQ(reopened->GetItems().size(), 1u);
    EXPECT_EQ(static_cast<COleClientItem*>(reopened->GetItems().front())->GetClassID(), kvoletest::CLSID_TestShape);
    delete reopened;

    // A file that is no storage opens nothing and says so.
    const std::string plain = g_dir + "/plain.cntr";
    FILE* f = std::fopen(plain.c_str(), "w");
    std::fputs("not a storage", f);
    std::fclose(f);
    // Answers the error message box with OK, so the refused open does not wait for a person, and
    // keeps its text. The count below shows that there was exactly one message.
    mfctest::Answerer answer(IDOK);
    auto* refused = new CTestContainerDoc;
    refused->EnableCompoundFile();
    EXPECT_FALSE(refused->OnOpenDocument(plain.c_str()));
    EXPECT_TRUE(refused->GetItems().empty());
    EXPECT_EQ(answer.texts.size(), 1u);
    delete refused;
    // The folder lasts for the whole suite, so the test removes its own two files.
    std::remove(plain.c_str());
    std::remove(path.c_str());
}

TEST_F(OleTest, CreateFromDataTakesTheEmbeddedObjectFormat)
{
    CTestCntrItem* item = embed();
    ASSERT_EQ(item->SaveToStorage(), S_OK);
    // A copy of the item's storage bytes offered as the format.
    IStorage* copy = nullptr;
    ILockBytes* bytes = nullptr;
    // TRUE ties the memory block to the byte array: the last Release frees it. The contents are
    // therefore copied into stored before bytes is released.
    ASSERT_EQ(::CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    ASSERT_EQ(::StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &copy),
              S_OK);
    IPersistStorage* persist = nullptr;
    ASSERT_EQ(item->m_lpObject->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)), S_OK);
    // FALSE says that the target is not the storage the object was loaded from, so the object
    // writes itself out in full. OleSave also records the class ID, which tells a reader of the
    // copy what to create.
    ASSERT_EQ(::OleSave(persist, copy, FALSE), S_OK);
    persist->Release();
    ASSERT_EQ(copy->Commit(STGC_DEFAULT), S_OK);
    HGLOBAL block = nullptr;
    // Gives the block behind the byte array and not a copy, so it is not freed here. The Commit
    // before it makes sure the storage's changes have reached that block.
    ASSERT_EQ(::GetHGlobalFromILockBytes(bytes, &block), S_OK);
    const std::string stored = oletest::BytesOf(block);
    copy->Release();
    bytes->Release();

    oletest::MadeData data;
    data.OfferBlock(CLIPFORMAT(::RegisterClipboardFormatA(CFSTR_EMBEDDEDOBJECT)), stored);
    EXPECT_EQ(::OleQueryCreateFromData(&data), S_OK);
    auto* pasted = new CTestCntrItem(doc);
    ASSERT_TRUE(pasted->CreateFromData(&data));
    EXPECT_EQ(pasted->GetClassID(), kvoletest::CLSID_TestShape);

    // The same from the clipboard, where the object travels as those bytes.
    ASSERT_TRUE(::OpenClipboard(frame->m_hWnd));
    ::EmptyClipboard();
    ::SetClipboardData(::RegisterClipboardFormatA(CFSTR_EMBEDDEDOBJECT), oletest::Block(stored));
    ::CloseClipboard();
    // Attached after the test has closed the clipboard again. The blocks handed to
    // SetClipboardData belong to the system from then on, so the test does not free them.
    COleDataObject clipboard;
    ASSERT_TRUE(clipboard.AttachClipboard());
    EXPECT_TRUE(clipboard.IsDataAvailable(CLIPFORMAT(::RegisterClipboardFormatA(CFSTR_EMBEDDEDOBJECT))));
    auto* fromClipboard = new CTestCntrItem(doc);
    ASSERT_TRUE(fromClipboard->CreateFromClipboard());
    EXPECT_EQ(fromClipboard->GetClassID(), kvoletest::CLSID_TestShape);
    ::OpenClipboard(frame->m_hWnd);
    ::EmptyClipboard();
    ::CloseClipboard();

    // Data without an object make none.
    oletest::MadeData text;
    text.OfferBlock(CF_TEXT, "words");
    // S_FALSE is a plain no, not a failure. SUCCEEDED would be true for it, so the exact value has
    // to be compared.
    EXPECT_EQ(::OleQueryCreateFromData(&text), S_FALSE);
    auto* none = new CTestCntrItem(doc);
    EXPECT_FALSE(none->CreateFromData(&text));
    EXPECT_EQ(none->GetItemState(), COleClientItem::emptyState);
}

// ---- command enabling ----------------------------------------------------------------------------------------------------

struct EnableProbe : CCmdUI {
    // The base is not called, since no menu item or control stands behind the probe. Setting the
    // flag tells DoUpdate that a handler answered, so it does not apply its own disabling on top.
    void Enable(BOOL on) override
    {
        enabled = on;
        m_bEnableChanged = TRUE;
    }
    // Starts at -1, which neither TRUE nor FALSE equals, to mark that Enable has not been called
    // yet.
    BOOL enabled = -1;
};

BOOL enabledIn(CCmdTarget* target, UINT id)
{
    EnableProbe probe;
    probe.m_nID = id;
    // TRUE asks for the command to be disabled when no handler exists. A FALSE result can thus
    // mean that the handler said no or that the target has no handler at all.
    probe.DoUpdate(target, TRUE);
    return probe.enabled;
}

void putOnClipboard(HWND owner, const std::vector<const char*>& formats)
{
    ASSERT_TRUE(::OpenClipboard(owner));
    ::EmptyClipboard();
    // What counts is which formats are present, so the content is a single dummy letter.
    // Registering a name again gives the same format number. An empty list leaves the clipboard
    // cleared, which the paste test uses to tidy up.
    for (const char* name : formats) ::SetClipboardData(::RegisterClipboardFormatA(name), oletest::Block("x"));
    ::CloseClipboard();
}

TEST_F(OleTest, PasteAndPasteLinkFollowTheClipboardsObjectFormats)
{
    struct Case {
        std::vector<const char*> formats;
        BOOL paste, pasteLink;
    };
    const Case cases[] = {
        {{}, FALSE, FALSE},
        {{"Text Only"}, FALSE, FALSE},
        {{CFSTR_EMBEDDEDOBJECT}, TRUE, FALSE},
        {{CFSTR_LINKSOURCE}, FALSE, TRUE},
        {{CFSTR_EMBEDDEDOBJECT, CFSTR_LINKSOURCE}, TRUE, TRUE},
    };
    // The two commands are independent: Paste follows the embedded object format and Paste Link
    // the link source format. The last row has both formats and enables both commands.
    for (const Case& c : cases) {
        putOnClipboard(frame->m_hWnd, c.formats);
        SCOPED_TRACE(c.formats.size());
        EXPECT_EQ(enabledIn(doc, ID_EDIT_PASTE), c.paste);
        EXPECT_EQ(enabledIn(doc, ID_EDIT_PASTE_LINK), c.pasteLink);
    }
    putOnClipboard(frame->m_hWnd, {});
}

TEST_F(OleTest, ObjectVerbsConvertAndLinksFollowTheSelectedItem)
{
    // Nothing selected: no verb, no convert; no link item: no Links.
    EXPECT_FALSE(enabledIn(doc, ID_OLE_VERB_FIRST));
    EXPECT_FALSE(enabledIn(doc, ID_OLE_VERB_FIRST + 3));
    EXPECT_FALSE(enabledIn(doc, ID_OLE_EDIT_CONVERT));
    EXPECT_FALSE(enabledIn(doc, ID_OLE_EDIT_LINKS));
    CTestCntrItem* item = embed();
    view->m_selected = item;
    EXPECT_TRUE(enabledIn(doc, ID_OLE_VERB_FIRST));
    EXPECT_TRUE(enabledIn(doc, ID_OLE_VERB_FIRST + 3));
    EXPECT_TRUE(enabledIn(doc, ID_OLE_EDIT_CONVERT));
    // The item is an embedded object and not a link, so Links stays disabled although an item is
    // now selected.
    EXPECT_FALSE(enabledIn(doc, ID_OLE_EDIT_LINKS));
    view->m_selected = nullptr;
}

// The colour an item draws in the middle of a small bitmap.
COLORREF itemColour(COleClientItem* item)
{
    HDC screen = ::GetDC(nullptr);
    CDC dc;
    dc.Attach(::CreateCompatibleDC(screen));
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, 20, 20);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, bmp);
    const RECT bounds{0, 0, 20, 20};
    // Samples the centre of a 20 by 20 drawing. CLR_INVALID stands for a failed Draw and equals
    // none of the colours the tests expect.
    COLORREF c = item->Draw(&dc, &bounds) ? ::GetPixel(dc.m_hDC, 10, 10) : CLR_INVALID;
    ::SelectObject(dc.m_hDC, old);
    ::DeleteObject(bmp);
    ::DeleteDC(dc.Detach());
    return c;
}

// Runs Convert Object through the frame with a driver that picks the entry
// named pick (empty: Cancel); gives the entries listed.
std::vector<std::string> runConvert(CFrameWnd* frame, const std::string& pick, const char* shot = nullptr)
{
    std::vector<std::string> listed;
    // The driver acts in place of a person while the dialog is open. It captures this function's
    // locals by reference, so it is removed again before they go out of scope.
    kvSetConvertDialogDriver([&](HWND h) {
        HWND list = ::GetDlgItem(h, 101);
        for (int i = 0; i < int(::SendMessageA(list, LB_GETCOUNT, 0, 0)); ++i) {
            char text[64] = {};
            ::SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            listed.emplace_back(text);
            // Selecting by message sends no notification to the dialog, so LBN_SELCHANGE is sent
            // by hand as a click would. An empty pick matches no named entry, and the driver then
            // presses Cancel.
            if (text == pick) {
                ::SendMessageA(list, LB_SETCURSEL, WPARAM(i), 0);
                ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(101, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
            }
        }
        if (shot) EXPECT_TRUE(mfctest::screenshot(h, shot));
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(pick.empty() ? IDCANCEL : IDOK, BN_CLICKED), 0);
    });
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_OLE_EDIT_CONVERT, 0), 0);
    kvSetConvertDialogDriver({});
    mfctest::drain();
    return listed;
}

TEST_F(OleTest, ConvertOffersTheClassesThatReadTheObjectAndHandsItsDataOver)
{
    // A class that reads shapes but has no in-process server, and one with a
    // server that reads something else: neither is offered.
    const std::string serverPath =
        regValue("CLSID\\" + kvGuidToString(kvoletest::CLSID_TestShape) + "\\InprocServer32");
    // Writes the rows of a made-up class: its name, the formats it can read and, if server is
    // true, an in-process server. The lambda returns nothing, which lets it use the ASSERT macros.
    auto addClass = [&](const char* clsid, const char* name, const char* reads, bool server) {
        const std::string key = std::string("CLSID\\") + clsid;
        ASSERT_EQ(::RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, name, 0), ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueA(HKEY_CLASSES_ROOT, (key + "\\Conversion\\Readable\\Main").c_str(), REG_SZ, reads, 0),
                  ERROR_SUCCESS);
        if (server)
            ASSERT_EQ(
                ::RegSetValueA(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str(), REG_SZ, serverPath.c_str(), 0),
                ERROR_SUCCESS);
    };
    addClass("{6C1D0E30-2F4A-4B8E-9D11-3A5E704219B7}", "Shapes Without A Server", "Kavren.TestShape", false);
    // Points at the real server module, so the one reason to leave this class out is its list of
    // readable formats, where the shape's name does not appear.
    addClass("{6C1D0E31-2F4A-4B8E-9D11-3A5E704219B7}", "Reader Of Other Things", "Kavren.Other, Text", true);

    CTestCntrItem* item = embed();
    view->m_selected = item;
    EXPECT_EQ(itemColour(item), RGB(200, 40, 40));
    // Two stamps while active in place: data the new class must show.
    ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, view));
    mfctest::drain();
    // The command goes to the object through the merged menu, so it has to be sent while the item
    // is active in place. Convert in turn needs the item closed, hence the Close that follows.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SRV_EDIT_CMD, 0), 0);
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_SRV_EDIT_CMD, 0), 0);
    EXPECT_FALSE(enabledIn(doc, ID_OLE_EDIT_CONVERT)) << "not while active in place";
    item->Close();
    mfctest::drain();
    ASSERT_TRUE(enabledIn(doc, ID_OLE_EDIT_CONVERT));

    const std::vector<std::string> offered{"Test Shape Object", "Test Sketch Object"};
    // Cancel, or the object's own class: nothing changes.
    doc->SetModifiedFlag(FALSE);
    EXPECT_EQ(runConvert(frame, ""), offered);
    EXPECT_EQ(runConvert(frame, "Test Shape Object"), offered);
    EXPECT_EQ(item->GetClassID(), kvoletest::CLSID_TestShape);
    EXPECT_FALSE(doc->IsModified());

    EXPECT_EQ(runConvert(frame, "Test Sketch Object", "ole_convert_dialog"), offered);
    EXPECT_EQ(item->GetClassID(), kvoletest::CLSID_TestSketch);
    EXPECT_EQ(item->GetItemState(), COleClientItem::loadedState);
    EXPECT_EQ(itemColour(item), RGB(40, 160, 60)) << "the sketch shows the shape's two stamps";
    EXPECT_TRUE(doc->IsModified());
    // The new class's object activates as any other.
    ASSERT_TRUE(item->DoVerb(OLEIVERB_SHOW, view));
    mfctest::drain();
    EXPECT_TRUE(item->IsInPlaceActive());
    item->Close();
    mfctest::drain();

    // A class that cannot load the object leaves it as it was.
    EXPECT_FALSE(item->ConvertTo(kvoletest::CLSID_TestNowhere));
    EXPECT_EQ(item->GetClassID(), kvoletest::CLSID_TestSketch);
    EXPECT_EQ(itemColour(item), RGB(40, 160, 60));
    view->m_selected = nullptr;
    // Removed with their subkeys, so that no other test finds these classes in the shared
    // registry.
    for (const char* k :
         {"CLSID\\{6C1D0E30-2F4A-4B8E-9D11-3A5E704219B7}", "CLSID\\{6C1D0E31-2F4A-4B8E-9D11-3A5E704219B7}"})
        ::RegDeleteTreeA(HKEY_CLASSES_ROOT, k);
}

// ---- automation and the lock ---------------------------------------------------------------------------------------------

TEST_F(OleTest, AutomationAnswersWithAnEmptyDispatchMap)
{
    CTestCntrItem* item = embed();
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(item->m_lpObject->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
    // This 9, the 7 in id and the VT_I4 in result are values the calls must overwrite. If a call
    // left its output alone, the check after it would fail.
    UINT count = 9;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    std::u16string name = u"Visible";
    OLECHAR* names[] = {reinterpret_cast<OLECHAR*>(name.data())};
    DISPID id = 7;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result{};
    result.vt = VT_I4;
    EXPECT_EQ(dispatch->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(result.vt, VT_EMPTY);
    // The same object: its IUnknown is the object's.
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    item->m_lpObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // COM's identity rule: asking for IUnknown through different interfaces of one object gives
    // the same pointer. Different pointers would mean the dispatch interface belonged to a
    // separate object.
    EXPECT_EQ(a, b);
    a->Release();
    b->Release();
    dispatch->Release();
}

TEST_F(OleTest, TheServerModuleCanUnloadOnlyWithoutObjects)
{
    auto canUnload = serverExport<LPFNCANUNLOADNOW>("DllCanUnloadNow");
    CTestCntrItem* item = embed();
    EXPECT_EQ(canUnload(), S_FALSE);
    delete item;
    mfctest::drain();
    // Also depends on the earlier tests: an object that one of them left alive in the module would
    // still give S_FALSE here.
    EXPECT_EQ(canUnload(), S_OK);

    // The lock of this program's own objects.
    EXPECT_TRUE(AfxOleCanExitApp());
    AfxOleLockApp();
    EXPECT_FALSE(AfxOleCanExitApp());
    AfxOleUnlockApp();
    EXPECT_TRUE(AfxOleCanExitApp());
}

TEST_F(OleTest, AProgramRunningForItsObjectsEndsWithTheLastOne)
{
    // Shown, the program is the person's: the last unlock leaves it running.
    AfxOleLockApp();
    AfxOleUnlockApp();
    mfctest::drain();
    ASSERT_TRUE(::IsWindow(frame->m_hWnd));
    // Hidden, it ran for its objects only: it closes with the last one.
    const HWND h = frame->m_hWnd;
    frame->ShowWindow(SW_HIDE);
    AfxOleLockApp();
    // Two locks, so that the first unlock brings the count from 2 to 1 and the window has to stay.
    // The second brings it to 0, and the hidden frame closes.
    AfxOleLockApp();
    AfxOleUnlockApp();
    mfctest::drain();
    EXPECT_TRUE(::IsWindow(h));
    AfxOleUnlockApp();
    mfctest::drain();
    EXPECT_FALSE(::IsWindow(h));
    frame = nullptr; // gone with its window
    // The program would end now: the quit its main window posted is taken.
    MSG quit{};
    // Taken out of the queue as well as checked, because a WM_QUIT left there would end the
    // message handling of a later test.
    EXPECT_TRUE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// ---- data exchange ---------------------------------------------------------------------------------------------------------

TEST_F(OleTest, DataObjectsHandOutCopiesAsBlocksAndFiles)
{
    oletest::MadeData data;
    data.OfferBlock(CF_TEXT, "hello");
    COleDataObject object;
    // FALSE means the wrapper does not release the data object when it lets go. data is a local of
    // the test, so its lifetime must stay with the test.
    object.Attach(&data, FALSE);
    EXPECT_TRUE(object.IsDataAvailable(CF_TEXT));
    EXPECT_FALSE(object.IsDataAvailable(CF_DIB));
    // A copy that belongs to the caller, which frees it. The CFile from GetFileData below likewise
    // has to be deleted by the caller.
    HGLOBAL block = object.GetGlobalData(CF_TEXT);
    EXPECT_EQ(oletest::BytesOf(block), "hello");
    ::GlobalFree(block);
    EXPECT_EQ(object.GetGlobalData(CF_DIB), nullptr);
    CFile* file = object.GetFileData(CF_TEXT);
    ASSERT_NE(file, nullptr);
    char text[8] = {};
    EXPECT_EQ(file->Read(text, sizeof text), 5u);
    EXPECT_STREQ(text, "hello");
    delete file;
    object.BeginEnumFormats();
    FORMATETC f{};
    ASSERT_TRUE(object.GetNextFormat(&f));
    EXPECT_EQ(f.cfFormat, CF_TEXT);
    EXPECT_FALSE(object.GetNextFormat(&f));
    object.Detach();
}

TEST_F(OleTest, PasteSpecialListsOnlyTheFormatsTheDataHold)
{
    const CLIPFORMAT native = CLIPFORMAT(::RegisterClipboardFormatA("Kavren Test Native"));
    oletest::MadeData data;
    data.OfferBlock(CF_TEXT, "t");
    data.OfferBlock(native, "n");
    COleDataObject object;
    object.Attach(&data, FALSE);
    COlePasteSpecialDialog dialog(PSF_SELECTPASTE, &object);
    dialog.AddFormat(native, TYMED_HGLOBAL, "Native shapes", "Inserts the shapes.");
    dialog.AddFormat(CF_DIB, TYMED_HGLOBAL, "Picture", "Inserts a picture.");
    dialog.AddFormat(CF_TEXT, TYMED_HGLOBAL, "Text", "Inserts the text.");
    std::vector<std::string> listed;
    // Index 1 picks from the list as shown. Picture was dropped because the data hold no bitmap,
    // so entry 1 is Text. Counted in the order of the AddFormat calls, it would have been Picture.
    kvSetPasteSpecialDriver([&](HWND h) {
        HWND list = ::GetDlgItem(h, 100);
        for (int i = 0; i < int(::SendMessageA(list, LB_GETCOUNT, 0, 0)); ++i) {
            char text[64] = {};
            ::SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            listed.emplace_back(text);
        }
        ::SendMessageA(list, LB_SETCURSEL, 1, 0);
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    kvSetPasteSpecialDriver({});
    EXPECT_EQ(listed, (std::vector<std::string>{"Native shapes", "Text"}));
    EXPECT_EQ(dialog.GetSelectedFormat(), CLIPFORMAT(CF_TEXT));
    // FALSE returns the pointer without adding a reference, so there is nothing to release after
    // the comparison.
    EXPECT_EQ(dialog.GetDataObject().GetIDataObject(FALSE), &data);

    // Nothing the data hold: no dialog at all.
    COlePasteSpecialDialog nothing(PSF_SELECTPASTE, &object);
    nothing.AddFormat(CF_DIB, TYMED_HGLOBAL, "Picture", "Inserts a picture.");
    bool shown = false;
    kvSetPasteSpecialDriver([&](HWND) { shown = true; });
    EXPECT_EQ(nothing.DoModal(), IDCANCEL);
    kvSetPasteSpecialDriver({});
    EXPECT_FALSE(shown);
    EXPECT_EQ(nothing.GetSelectedFormat(), CLIPFORMAT(0));
    object.Detach();
}

// A target that takes text by copy.
class TextTarget : public COleDropTarget {
public:
    DWORD OnDragOver(CWnd*, COleDataObject* data, DWORD, CPoint point) override
    {
        // The test reads this point after calling DragEnter alone, so entering the window asks
        // this method too.
        last = point;
        return data->IsDataAvailable(CF_TEXT) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    BOOL OnDrop(CWnd*, COleDataObject* data, DWORD, CPoint) override
    {
        HGLOBAL h = data->GetGlobalData(CF_TEXT);
        dropped = oletest::BytesOf(h);
        ::GlobalFree(h);
        return TRUE;
    }
    CPoint last;
    std::string dropped;
};

TEST_F(OleTest, DropTargetsHearOfDragsInClientCoordinates)
{
    TextTarget target;
    ASSERT_TRUE(target.Register(view));
    IDropTarget* drop = nullptr;
    // Gets the interface that the system would call, so the test can play the part of the drag
    // source without a mouse.
    ASSERT_EQ(target.ExternalQueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&drop)), S_OK);
    POINT origin{0, 0};
    ::ClientToScreen(view->m_hWnd, &origin);
    const POINTL at{origin.x + 5, origin.y + 7};
    oletest::MadeData picture;
    picture.OfferBlock(CF_DIB, "bits");
    // effect goes both ways: in, the effects the source allows, and out, the one chosen. It is set
    // afresh before each call because the call before has narrowed it.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(drop->DragEnter(&picture, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    drop->DragLeave();
    oletest::MadeData text;
    text.OfferBlock(CF_TEXT, "dropped");
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(drop->DragEnter(&text, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    // Drag positions arrive in screen coordinates. at is the view's client origin plus (5, 7), so
    // after the conversion the target must see exactly (5, 7).
    EXPECT_EQ(target.last.x, 5);
    EXPECT_EQ(target.last.y, 7);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    // The drop ends the second drag by itself, so no DragLeave follows. The first and third drags
    // end without a drop and do need one.
    ASSERT_EQ(drop->Drop(&text, 0, at, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(target.dropped, "dropped");
    // A target that allows no copy gets none.
    effect = DROPEFFECT_MOVE;
    drop->DragEnter(&text, 0, at, &effect);
    // OnDragOver still answers copy, but the source allows only a move. The two have nothing in
    // common, so the result is no effect.
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    drop->DragLeave();
    drop->Release();
    // The target is a local and the view lives on until TearDown, so the registration must end
    // before the target goes out of scope.
    target.Revoke();
}

} // namespace
