// Server mode: the automation start, the class object that makes the
// document with its frames, and the in-place frame's bar and slider.
#include "browser_test_env.h"

#include "automation_server.h"
#include "common/browser_state.h"
#include "res/resource.h"

#include "kmf/runtime/res_loader.h"
#include "win/bus_messages.h"
#include "win/module.h"

#include <vector>

using namespace kme;

namespace {

int visibleTopLevelWindows()
{
    // The callback has no captures, since only such a lambda converts to a plain function pointer;
    // the counter's address travels through the LPARAM instead.
    int count = 0;
    ::EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            if (::IsWindowVisible(w)) ++*reinterpret_cast<int*>(p);
            return TRUE;
        },
        LPARAM(&count));
    return count;
}

// The WM_COMMAND ids posted to a window and not yet handled.
std::vector<UINT> postedCommands(HWND window)
{
    // The messages are removed and not dispatched, so a command read here never reaches its
    // handler. Tests also call this and drop the result, just to start from an empty queue.
    std::vector<UINT> ids;
    MSG msg;
    while (::PeekMessageA(&msg, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) ids.push_back(LOWORD(msg.wParam));
    return ids;
}

// A browser window made in server mode, as a client's object or /X makes it.
class ServerWindow : public kmetest::BrowserWindow {
protected:
    void SetUp() override
    {
        // Set ahead of the base set-up, because the frame read below exists once that call
        // returns.
        serverMode = true;
        kmetest::BrowserWindow::SetUp();
        // The frame may be null when the base set-up failed; the test is then stopped by the
        // assertion instead of a null dereference.
        inPlace = frame ? frame->InPlaceFrame() : nullptr;
        ASSERT_TRUE(inPlace);
    }
    void TearDown() override
    {
        kmetest::BrowserWindow::TearDown();
        // Cleared after the base tear-down, so the windows close while the flag still stands. The
        // state is shared by the tests, and the normal-mode test below asserts that the flag is
        // off.
        State().serverMode = FALSE;
    }
    // Borrowed from the frame and not deleted here.
    CKMainOleFrame* inPlace = nullptr;
};

class BrowserWindowInNormalMode : public kmetest::BrowserWindow {};

} // namespace

TEST(ServerStart, TheAutomationSwitchRegistersTheClassAndWaitsForAClientWithoutWindow)
{
    KMExplorer& app = kmetest::app();
    // Taken before the start, so windows that were already on the screen do not count against the
    // server.
    const int visibleBefore = visibleTopLevelWindows();
    // Arrays and not literals, because argv takes pointers to writable characters.
    char program[] = "kmexplorer", automation[] = "/Automation";
    char* argv[] = {program, automation};
    app.SetCommandLine(2, argv);
    // The resource library beside the program, not beside the tests.
    resSetBasePath(kvModuleFolder());
    ASSERT_TRUE(app.InitInstance()) << "start-up ends with success";
    app.m_args.clear();
    EXPECT_TRUE(State().serverMode);
    EXPECT_EQ(app.m_pMainWnd, nullptr) << "no window before a client";
    EXPECT_EQ(visibleTopLevelWindows(), visibleBefore);
    EXPECT_TRUE(app.m_server.IsRegistered());

    // The class object is reached by its class id; the object is the
    // document, made with its frames, all hidden.
    IClassFactory* factory = nullptr;
    // The in-process context makes the test a client inside its own process, so the document it
    // gets can be compared with TheDocument() directly.
    ASSERT_EQ(::CoGetClassObject(CLSID_KMExplorerDocument, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                 reinterpret_cast<void**>(&factory)),
              S_OK);
    IDispatch* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK);
    // Released before the object is checked, so the factory is let go even when the creation
    // failed.
    factory->Release();
    ASSERT_TRUE(object);
    kmetest::drain();
    CMainFrame* main = TheFrame();
    ASSERT_TRUE(main);
    ASSERT_TRUE(TheDocument());
    // FALSE asks for the pointer without a further reference. With TRUE the Release below would no
    // longer be the last one, and the document would stay open.
    EXPECT_EQ(object, TheDocument()->GetIDispatch(FALSE));
    ASSERT_TRUE(main->InPlaceFrame());
    EXPECT_FALSE(main->IsWindowVisible());
    EXPECT_FALSE(main->InPlaceFrame()->IsWindowVisible());
    EXPECT_EQ(visibleTopLevelWindows(), visibleBefore);
    // The tree is the in-place frame's, and the document's.
    ASSERT_TRUE(main->InPlaceFrame()->TreeView());
    EXPECT_EQ(main->TreeView(), main->InPlaceFrame()->TreeView());
    EXPECT_EQ(TheDocument()->TreeView(), main->TreeView());

    // The client's last release closes the document and its frames.
    object->Release();
    kmetest::drain();
    EXPECT_EQ(TheDocument(), nullptr);
    EXPECT_EQ(app.m_pMainWnd, nullptr);

    // The order matters: the class objects are revoked first, so no document can be asked for
    // while the templates are deleted.
    COleObjectFactory::RevokeAll();
    EXPECT_FALSE(app.m_server.IsRegistered());
    for (CDocTemplate* t : app.m_templates) delete t;
    app.m_templates.clear();
    // The server object lives on in the application, so its pointer to the deleted template is
    // replaced by null.
    app.m_server.ConnectTemplate(CLSID_KMExplorerDocument, nullptr, TRUE);
    MSG quit;
    // A WM_QUIT left in the thread's queue would end the message loop of a later test.
    while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {}
    State().serverMode = FALSE;
    ReleaseDrawingResources();
}

TEST_F(ServerWindow, TheInPlaceFrameCarriesTreeAndFileViewAndTheMainFrameOnlyPlaceholders)
{
    EXPECT_EQ(frame->TreeView(), inPlace->TreeView());
    ASSERT_TRUE(inPlace->FileView());
    EXPECT_FALSE(inPlace->IsWindowVisible()) << "hidden until the client shows it";
    EXPECT_FALSE(inPlace->GetStyle() & WS_CHILD);
    CString title;
    inPlace->GetWindowText(title);
    CString expected;
    expected.LoadString(IDS_INPLACE_TITLE);
    EXPECT_EQ(title, expected);
    // The tree row starts closed, the file view takes the rest.
    int height = -1, minimum = -1;
    inPlace->Splitter().GetRowInfo(0, height, minimum);
    EXPECT_EQ(height, 0);

    // Shown as a client shows it, the frame selects folders like the main one.
    inPlace->MoveWindow(10, 10, 420, 360);
    // SetRowInfo only records the height; RecalcLayout then moves the panes.
    inPlace->Splitter().SetRowInfo(0, 180, 0);
    inPlace->Splitter().RecalcLayout();
    inPlace->ShowWindow(SW_SHOWNORMAL);
    EXPECT_TRUE(select(kmetest::home() + "/Pictures"));
    kmetest::drain();
    EXPECT_TRUE(kmetest::screenshot(inPlace->m_hWnd, "inplace_frame"));
}

TEST_F(ServerWindow, TheBarsCommandsArePostedToTheMainFrame)
{
    const HWND main = frame->m_hWnd;
    // Empties the queue of what the set-up posted, so each comparison sees one command alone.
    postedCommands(main);
    for (UINT id : {ID_FILTER_DIALOG, ID_TREE_PARENT, ID_TREE_REFRESH, ID_SETTINGS_SHEET, ID_FAVOURITES}) {
        // Sent and not posted: the frame's handler has finished when this returns, and its post
        // already waits in the main frame's queue.
        inPlace->SendMessage(WM_COMMAND, WPARAM(id));
        EXPECT_EQ(postedCommands(main), std::vector<UINT>{id}) << id;
    }
    // A size command also moves the slider, without a second post.
    for (int pos : {3, 0, 4}) {
        const UINT id = UINT(ID_SIZE_FIRST + pos);
        inPlace->SendMessage(WM_COMMAND, WPARAM(id));
        EXPECT_EQ(postedCommands(main), std::vector<UINT>{id}) << id;
        EXPECT_EQ(inPlace->Slider()->GetPos(), pos);
        // The message that makes a moved slider post its size, as the next test shows. Nothing may
        // follow here, because the command itself put the slider in place.
        inPlace->Slider()->SendMessage(WM_GETDLGCODE);
        EXPECT_TRUE(postedCommands(inPlace->m_hWnd).empty()) << "the slider already stands there";
    }
    // Another command takes the frame's own route.
    inPlace->SendMessage(WM_COMMAND, WPARAM(ID_HISTORY_BACK));
    EXPECT_TRUE(postedCommands(main).empty());
}

TEST_F(ServerWindow, MovingTheSliderPostsTheSizeOfItsPositionOnce)
{
    CKSizeSlider* slider = inPlace->Slider();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->GetRangeMin(), 0);
    EXPECT_EQ(slider->GetRangeMax(), 4);
    // A known start that differs from the first case's 3. Whatever this move posts is thrown away
    // on the next line.
    slider->SetPosition(1);
    postedCommands(inPlace->m_hWnd);
    struct Case {
        int pos;
        std::vector<UINT> posted;
    } cases[] = {
        {3, {UINT(ID_SIZE_FIRST + 3)}},
        {3, {}}, // no move, nothing posted
        {0, {UINT(ID_SIZE_FIRST)}},
        {4, {UINT(ID_SIZE_FIRST + 4)}},
    };
    // Each case starts where the last one ended: 1 to 3 posts, 3 to 3 is silent, 3 to 0 posts the
    // first size id, 0 to 4 posts the last.
    for (const Case& c : cases) {
        slider->SendMessage(TBM_SETPOS, TRUE, c.pos);
        slider->SendMessage(WM_GETDLGCODE);
        EXPECT_EQ(postedCommands(inPlace->m_hWnd), c.posted) << c.pos;
    }
    // Through to the main frame: the preview size follows the slider.
    slider->SendMessage(TBM_SETPOS, TRUE, 2);
    slider->SendMessage(WM_GETDLGCODE);
    kmetest::drain();
    EXPECT_EQ(Settings().previewSize, 2);
    EXPECT_EQ(slider->GetPos(), 2);
}

TEST_F(ServerWindow, ClosingWhileAClientIsConnectedHidesTheFrameAndFocusesItsTree)
{
    inPlace->ShowWindow(SW_SHOWNORMAL);
    // The file view is made active first, so that finding the tree active afterwards proves a
    // change.
    inPlace->SetActiveView(static_cast<CView*>(inPlace->FileView()), FALSE);
    inPlace->SetClientConnected(TRUE);
    inPlace->SendMessage(WM_CLOSE);
    kmetest::drain();
    ASSERT_TRUE(::IsWindow(inPlace->m_hWnd));
    EXPECT_FALSE(inPlace->IsWindowVisible());
    EXPECT_EQ(inPlace->GetActiveView(), inPlace->TreeView());
    EXPECT_TRUE(::IsWindow(frame->m_hWnd));
}

namespace {

// A message of the browser's protocol sent to the main frame as the bus
// hands it over: with its data block when it has one.
LRESULT sendToFrame(HWND frame, const char* name, WPARAM wParam, LPARAM lParam, KvOAData* data = nullptr)
{
    // The registered name yields the same message number wherever it is asked for. A data block
    // takes the place of lParam, whose value is then ignored; sending gives back the handler's
    // answer.
    return ::SendMessageA(frame, ::RegisterWindowMessageA(name), wParam,
                          data ? reinterpret_cast<LPARAM>(data) : lParam);
}

} // namespace

TEST_F(ServerWindow, TheThumbnailSizeIsAskedForOnlyWhenItChanges)
{
    Settings().previewSize = 2;
    postedCommands(inPlace->m_hWnd);
    struct Case {
        short value;
        std::vector<UINT> posted;
    } cases[] = {{2, {}}, {5, {}}, {-1, {}}, {4, {ID_SIZE_FIRST + 4}}, {0, {ID_SIZE_FIRST}}};
    // The posted commands are taken out unhandled, so the size stays 2 and each value is compared
    // with 2, not with the one before. The values 5 and -1 lie outside 0 to 4: they are answered
    // with 1 but post nothing.
    for (const Case& c : cases) {
        EXPECT_EQ(sendToFrame(frame->m_hWnd, "KavrenMediaOASetParam", 0, LPARAM(WORD(c.value))), 1) << c.value;
        EXPECT_EQ(postedCommands(inPlace->m_hWnd), c.posted) << c.value;
    }
    EXPECT_EQ(sendToFrame(frame->m_hWnd, "KavrenMediaOAGetParam", 0, 0), 2);

    KvOAData data;
    EXPECT_EQ(sendToFrame(frame->m_hWnd, "KavrenMediaOAGetWindowPos", 0, 0, &data), 1);
    EXPECT_EQ(data.answer.size(), 20u) << "the window-position block";
}

TEST_F(ServerWindow, DisconnectingHidesTheFrameAndEndsTheBrowserWhenAsked)
{
    EXPECT_EQ(sendToFrame(frame->m_hWnd, "KavrenMediaOAOLEConnect", 1, 0), 1);
    EXPECT_TRUE(State().clientConnected);
    EXPECT_EQ(sendToFrame(frame->m_hWnd, "KavrenMediaOAShowWindow", 1, 0), 1);
    EXPECT_TRUE(inPlace->IsWindowVisible());
    postedCommands(frame->m_hWnd);
    EXPECT_EQ(sendToFrame(frame->m_hWnd, "KavrenMediaOAOLEConnect", 0, 0), 1);
    EXPECT_FALSE(inPlace->IsWindowVisible());
    EXPECT_EQ(postedCommands(frame->m_hWnd), std::vector<UINT>{}) << "kept running";
    // Here wParam 0 disconnects and lParam 1 asks for the end. The exit is posted although the
    // client was already disconnected by the message before.
    EXPECT_EQ(sendToFrame(frame->m_hWnd, "KavrenMediaOAOLEConnect", 0, 1), 1);
    EXPECT_EQ(postedCommands(frame->m_hWnd), std::vector<UINT>{ID_APP_EXIT});
    EXPECT_FALSE(State().clientConnected);
}

TEST_F(BrowserWindowInNormalMode, TheProtocolsMessagesDoNothingAndAnswerZero)
{
    ASSERT_FALSE(State().serverMode);
    for (const char* name :
         {"KavrenMediaOAGetWindowPos", "KavrenMediaOASetWindowPos", "KavrenMediaOAShowWindow", "KavrenMediaOASetPath",
          "KavrenMediaOAGetPath", "KavrenMediaOAIsWindowVisible", "KavrenMediaOASetParam", "KavrenMediaOAGetParam"}) {
        KvOAData data;
        const int fields[5] = {1, 2, 300, 200, 50};
        const std::vector<BYTE> block = KvOAMakeWindowPosBlock(fields);
        // Only the pointer is stored, so the block must live until the message has been answered.
        data.data = block.data();
        data.size = UINT(block.size());
        EXPECT_EQ(sendToFrame(frame->m_hWnd, name, 1, 2, &data), 0) << name;
        EXPECT_TRUE(data.answer.empty()) << name;
    }
    EXPECT_EQ(postedCommands(frame->m_hWnd), std::vector<UINT>{});
    EXPECT_EQ(sendToFrame(frame->m_hWnd, "KavrenOAClearMark", 0, 0), 0) << "no /X mark";
}
