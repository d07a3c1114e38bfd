// The viewer's registered messages over the test's private session bus:
// viewers started with /X as the suite's programs start them (or as the
// user starts them), driven by this process through remote window handles
// and by gdbus, an independent client.
#include "viewer_test_env.h"

#include "app.h"

#include "win/bus.h"
#include "win/bus_messages.h"
#include "win/handle.h"
#include "win/process.h"
#include "win/user.h"
#include "win/user_remote.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <thread>

namespace {

// Looks up to 750 times with 20 ms between, about 15 seconds, and runs this process's events
// meanwhile. The count must match exactly, so a viewer left over from elsewhere on the bus also
// makes it fail.
bool messageViewersBecome(size_t count)
{
    for (int i = 0; i < 750; ++i) {
        if (KvBusListInstances(kpv::kBusProduct).size() == count) return true;
        kpvtest::pumpFor(20);
    }
    return false;
}

// A viewer started as a client starts it (marked) or as the user does.
std::string startViewer(bool marked)
{
    const std::string program = kpvtest::binFolder() + "kviewer";
    const char* withMark[] = {program.c_str(), "/X", nullptr};
    const char* plain[] = {program.c_str(), nullptr};
    PROCESS_INFORMATION pi{};
    if (!kvCreateProcessArgv(program.c_str(), marked ? withMark : plain, nullptr, &pi)) return {};
    // Waits up to 10 seconds for the new process to show up on the bus and returns its name there,
    // or an empty one. The process handle is used for the wait and so is closed after it.
    const std::string name = KvBusWaitForProcess(pi.dwProcessId, pi.hProcess, 10000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return name;
}

// Runs gdbus as a process of its own, hence a client with another bus connection than this test's,
// which is gone once the call returns. A reply comes back as printed, such as (1,), without its
// line ends; the tests read empty text as a refused call.
std::string gdbus(const std::string& service, const std::string& method, const std::vector<std::string>& args = {})
{
    std::vector<std::string> argv = {"gdbus",         "call",           "--session", "--dest", service,
                                     "--object-path", "/org/kavren/OA", "--method",  method};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out = kpvtest::runOutput(argv);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

UINT message(const char* name)
{
    // Registering a name again gives the same number, so the id can be looked up at each use and
    // need not be kept.
    return ::RegisterWindowMessageA(name);
}

// The block is lent, not copied into data: it has to live until SendMessage returns, which a
// temporary in the caller's argument does. Afterwards the answer may be read from data, but no
// longer the block it points to.
LRESULT sendBlock(HWND viewer, const char* name, const std::vector<BYTE>& block, KvOAData* data)
{
    data->data = block.data();
    data->size = UINT(block.size());
    return ::SendMessageA(viewer, message(name), 0, reinterpret_cast<LPARAM>(data));
}

// Each successful call takes the next folder from the viewer's list, so calling it twice gives two
// different paths. An empty string means the list has no more, which is why a failed send gets a
// text of its own.
std::string answerOf(HWND viewer)
{
    KvOAData data;
    const std::vector<BYTE> none;
    if (sendBlock(viewer, "KavrenViewerOAGetSlideShowActualPath", none, &data) != 1) return "<no answer>";
    return KvOAReadString(data.answer.data(), data.answer.size());
}

// A top-level window that keeps the folder broadcasts it is sent.
struct Listener {
    // Static because a window procedure gets no object, which is also why the list it fills is
    // shared by the whole type.
    static LRESULT CALLBACK proc(HWND window, UINT id, WPARAM wParam, LPARAM lParam)
    {
        if (id == message("KavrenSlideShowFolder")) heard.push_back(wParam);
        return ::DefWindowProcA(window, id, wParam, lParam);
    }
    Listener()
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &proc;
        wc.lpszClassName = "KvBroadcastListener";
        ::RegisterClassA(&wc);
        // Drops what an earlier listener may have left in the shared list. Two listeners at a time
        // would mix up their broadcasts.
        heard.clear();
        // Without a parent, since a broadcast reaches top-level windows and not child windows.
        window = ::CreateWindowExA(0, wc.lpszClassName, "listener", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                   nullptr);
    }
    ~Listener() { ::DestroyWindow(window); }
    // The first broadcast heard within ms.
    bool reached(int ms, WPARAM* from)
    {
        // Runs the events in steps of 20 ms until something is heard or the time is up. On success
        // the list is emptied, further broadcasts included, so the next call waits for a new one;
        // on failure the caller's value stays as it was.
        for (int waited = 0; waited < ms && heard.empty(); waited += 20) kpvtest::pumpFor(20);
        if (heard.empty()) return false;
        *from = heard.front();
        heard.clear();
        return true;
    }
    HWND window = nullptr;
    static inline std::vector<WPARAM> heard;
};

// Each test starts and ends with no viewer on the bus. The tests count viewers and find them by a
// shared window title, so one left over would be taken for the next test's own.
class ViewerMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        kpvtest::app();
        ASSERT_TRUE(KvBusAvailable()) << "the tests run in a private session bus";
        ASSERT_TRUE(messageViewersBecome(0));
    }
    void TearDown() override
    {
        // A viewer that did not end would hold the private bus open: it fails the test and is ended.
        if (!messageViewersBecome(0)) {
            for (const std::string& name : KvBusListInstances(kpv::kBusProduct)) {
                ADD_FAILURE() << name << " still runs";
                // The bus knows which process owns the name. The answer is checked because the
                // viewer may have ended since it was listed, and there is then no process to
                // signal.
                const QDBusReply<uint> pid =
                    QDBusConnection::sessionBus().interface()->servicePid(QString::fromStdString(name));
                if (pid.isValid()) ::kill(pid_t(pid.value()), SIGTERM);
            }
        }
    }
};

// Follows one viewer through its life as a client sees it: found and claimed, connected, given a
// file and a folder show, then told that its client leaves. The order counts, as each step relies
// on the state the one before it left in the viewer.
TEST_F(ViewerMessages, EachMessageAnswersAsItsRowSaysAndTheFolderShowBroadcastsToItsClient)
{
    const std::string service = startViewer(true);
    ASSERT_FALSE(service.empty());
    HWND viewer = FindServerWindow("Kavren Viewer");
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(KvIsRemoteWindow(viewer));
    EXPECT_TRUE(::IsWindow(viewer));
    // Finding the window also claims it, so a second search for the same title comes back empty
    // though the viewer still runs.
    EXPECT_EQ(FindServerWindow("Kavren Viewer"), nullptr) << "claimed, its mark is gone";
    EXPECT_EQ(gdbus(service, "org.kavren.ViewerOA.ShowWindowApp", {"5"}), "") << "another client is refused";

    EXPECT_EQ(::SendMessageA(viewer, message("KavrenViewerOAOLEConnect"), 1, 1), 1);
    EXPECT_EQ(::SendMessageA(viewer, message("KavrenViewerOAShowWindowApp"), SW_SHOW, 0), 1);
    KvOAData data;
    const std::string photo = std::string(KV_PHOTO_DIR) + "/ladybird.png";
    EXPECT_EQ(sendBlock(viewer, "KavrenViewerOAFileOpen", KvOAMakeString(photo), &data), 1);
    EXPECT_EQ(::SendMessageA(viewer, message("KavrenViewerOAShowWindowWholeClient"), 0, 0), 1);
    EXPECT_EQ(answerOf(viewer), "") << "no folder list";

    // A top-level window of this process hears the broadcasts.
    Listener listener;
    ASSERT_NE(listener.window, nullptr);
    WPARAM from = 0;
    // One that names the viewer but comes from another connection is no broadcast of it.
    kpvtest::runOutput({"gdbus", "emit", "--session", "--object-path", "/org/kavren/Broadcast", "--signal",
                        "org.kavren.Broadcast.SlideShowFolder", service});
    // Nothing may arrive, so this waits the full 400 ms. The signal carries the viewer's name,
    // which shows that the name alone is not enough to be believed.
    EXPECT_FALSE(listener.reached(400, &from));

    const std::string first = kpvtest::scratch() + "/folder-one", second = kpvtest::scratch() + "/folder-two";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    KvOASlideShowBlock show;
    show.delay = 1;
    show.showNames = 1;
    show.folderMode = 1;
    // The viewer takes these names as a queue: it broadcasts that it wants a folder, and the
    // client fetches them one by one in this order.
    show.names = {first, second};
    EXPECT_EQ(sendBlock(viewer, "KavrenViewerOADoSlideShow", KvOAMakeSlideShowBlock(show), &data), 1);
    ASSERT_TRUE(listener.reached(5000, &from)) << "the folder show asks its client";
    EXPECT_EQ(reinterpret_cast<HWND>(from), viewer) << "with the sender's window";
    EXPECT_EQ(answerOf(viewer), first);
    EXPECT_EQ(answerOf(viewer), second);
    EXPECT_EQ(sendBlock(viewer, "KavrenViewerOADoSlideShowActualPath", KvOAMakeNameList({photo}), &data), 1);
    EXPECT_EQ(answerOf(viewer), "") << "the folder list is at its end";

    // The same message as at the start, with 0 in place of 1 to say that the client goes.
    EXPECT_EQ(::SendMessageA(viewer, message("KavrenViewerOAOLEConnect"), 0, 1), 1);
    EXPECT_TRUE(messageViewersBecome(0)) << "told its client left, the viewer ends";
    EXPECT_FALSE(::IsWindow(viewer));
    EXPECT_EQ(::SendMessageA(viewer, message("KavrenViewerOAShowWindowApp"), SW_SHOW, 0), 0) << "goes nowhere";
}

TEST_F(ViewerMessages, TwoClientsClaimingOneViewerAtOnceGetItOnce)
{
    const std::string service = startViewer(true);
    ASSERT_FALSE(service.empty());
    // The launch policy forces a thread of its own; without it the call could be put off until
    // get() and the two claims would not meet.
    auto other = std::async(std::launch::async, [&] { return gdbus(service, "org.kavren.OA.ClearMark"); });
    HWND viewer = FindServerWindow("Kavren Viewer");
    // Fetched after this process has made its own attempt, so both claims are settled when they
    // are compared.
    const std::string answer = other.get();
    ASSERT_TRUE(answer == "(1,)" || answer == "(0,)") << answer;
    // (1,) means that gdbus cleared the mark and got the viewer, so this process must have come
    // away empty, and the other way round with (0,).
    EXPECT_NE(viewer != nullptr, answer == "(1,)") << "exactly one client has it";
    // This process stays on the bus after the test, so a viewer it claimed would go on waiting for
    // it and has to be told to end.
    if (viewer) EXPECT_EQ(::SendMessageA(viewer, message("KavrenViewerOAExitApp"), 0, 0), 1);
    // Otherwise gdbus has left the bus without disconnecting: the viewer ends too.
    EXPECT_TRUE(messageViewersBecome(0));
}

// gdbus claims the viewer and exits at once, so no message says goodbye; the loss of its bus
// connection is what has to end the viewer.
TEST_F(ViewerMessages, AClientThatLeavesWithoutDisconnectingEndsItsViewer)
{
    const std::string service = startViewer(true);
    ASSERT_FALSE(service.empty());
    EXPECT_EQ(gdbus(service, "org.kavren.OA.ClearMark"), "(1,)");
    EXPECT_TRUE(messageViewersBecome(0));
}

// Started without /X the viewer carries no mark, so there is nothing to clear and the title search
// passes it by.
TEST_F(ViewerMessages, AViewerTheUserStartedIsClaimedByNoneAndDrivenByNobody)
{
    const std::string service = startViewer(false);
    ASSERT_FALSE(service.empty());
    EXPECT_EQ(gdbus(service, "org.kavren.OA.ClearMark"), "(0,)");
    EXPECT_EQ(FindServerWindow("Kavren Viewer"), nullptr);
    EXPECT_EQ(gdbus(service, "org.kavren.ViewerOA.FileOpen", {std::string(KV_PHOTO_DIR) + "/ladybird.png"}), "");
    EXPECT_EQ(gdbus(service, "org.kavren.ViewerOA.ExitApp"), "") << "refused";
    // The refused ExitApp must have had no effect: the viewer is still there.
    EXPECT_EQ(KvBusListInstances(kpv::kBusProduct).size(), 1u);
    // No client can make this viewer exit, so the test ends it by a signal to its process; the
    // fixture then waits until it has left the bus.
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(QString::fromStdString(service));
    ASSERT_TRUE(pid.isValid());
    ::kill(pid_t(pid.value()), SIGTERM);
}

} // namespace
