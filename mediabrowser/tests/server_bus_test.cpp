// The browser steered over the session bus: a browser started with /X is
// claimed by its mark, placed, shown, sent to a folder and asked for it by
// the messages of its protocol; other clients are refused; a browser the
// user started answers nobody. A client of the automation class steers it
// by the same operations as methods, out values by reference. Against the real program on the test's own
// session bus, with gdbus as an independent client.
#include "browser_test_env.h"

#include "mfc/dispatch.h"
#include "win/bus.h"
#include "win/com.h"
#include "win/bus_messages.h"
#include "win/handle.h"
#include "win/module.h"
#include "win/process.h"
#include "win/registry.h"
#include "win/user_remote.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Starts the real kmexplorer program as a separate process and steers it from here by registered
// window messages, by gdbus and by automation calls. For the messages, startBrowser returns the
// program's bus name once it has appeared, and FindServerWindow claims it and yields the window
// handle that the send helpers need. Data blocks travel in a KvOAData, whose answer member
// placementOf and pathOf decode. The fixture wants no browser running before or after a test, so a
// test has to bring the one it started to its end.
constexpr const char* kTitle = "Kavren Media Explorer";

// Starting and ending take time in the other process, so the count is polled for up to 20 seconds;
// false means it was not reached.
bool browsersBecome(size_t count)
{
    return kmetest::pumpUntil([&] { return KvBusListInstances("KMExplorer").size() == count; }, 20000);
}

// Returns the new browser's bus name, or an empty string if the process could not be created. The
// argument array only points into program and args, which both outlive the call that reads it, and
// it ends with a null pointer.
std::string startBrowser(const std::vector<std::string>& args)
{
    const std::string program = std::string(kvModuleFolder()) + "/kmexplorer";
    std::vector<const char*> argv = {program.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    PROCESS_INFORMATION pi{};
    if (!kvCreateProcessArgv(program.c_str(), argv.data(), nullptr, &pi)) return {};
    // The wait uses the process handle, so the handles are closed only afterwards; closing them
    // does not end the browser.
    const std::string name = KvBusWaitForProcess(pi.dwProcessId, pi.hProcess, 20000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return name;
}

// Runs one method call from a process of its own, hence from another bus connection than the
// test's. The tail is the method name and its arguments. A result is printed as a tuple such as
// (1,); errors go to standard error, so a refused call returns an empty string.
std::string gdbus(const std::string& service, const QStringList& tail)
{
    QProcess p;
    p.start("gdbus", QStringList{"call", "--session", "--dest", QString::fromStdString(service), "--object-path",
                                 "/org/kavren/OA", "--method"} +
                         tail);
    p.waitForFinished(20000);
    return p.readAllStandardOutput().trimmed().toStdString();
}

// Registering the same string gives the same number in both processes, so no message numbers need
// to be shared.
UINT message(const char* name)
{
    return ::RegisterWindowMessageA(name);
}

LRESULT send(HWND browser, const char* name, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return ::SendMessageA(browser, message(name), wParam, lParam);
}

// The block is pointed to, not copied. SendMessage returns only after the message is handled, so
// even a temporary block lives long enough, and the caller can read data->answer straight
// afterwards.
LRESULT sendBlock(HWND browser, const char* name, const std::vector<BYTE>& block, KvOAData* data)
{
    data->data = block.data();
    data->size = UINT(block.size());
    return ::SendMessageA(browser, message(name), 0, reinterpret_cast<LPARAM>(data));
}

// The fields stand in the order of the five values in the position block, which placementOf relies
// on.
struct Placement {
    int left, top, width, height, tree;
    bool operator==(const Placement&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Placement& p)
{
    return os << "(" << p.left << ", " << p.top << ", " << p.width << ", " << p.height << ", tree " << p.tree << ")";
}

// Without an answer of 1 all five fields stay -1, which matches none of the expected placements,
// as those have no negative field.
Placement placementOf(HWND browser)
{
    KvOAData data;
    const std::vector<BYTE> none;
    int v[5] = {-1, -1, -1, -1, -1};
    if (sendBlock(browser, "KavrenMediaOAGetWindowPos", none, &data) == 1)
        KvOAReadWindowPosBlock(data.answer.data(), data.answer.size(), v);
    return {v[0], v[1], v[2], v[3], v[4]};
}

// The text for a missing answer differs from any folder path, so a refusal can't pass for an empty
// path.
std::string pathOf(HWND browser)
{
    KvOAData data;
    const std::vector<BYTE> none;
    if (sendBlock(browser, "KavrenMediaOAGetPath", none, &data) != 1) return "<no answer>";
    return KvOAReadString(data.answer.data(), data.answer.size());
}

class BrowserOnTheBus : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running: a browser left over from before
    // would spoil the counts and might be the one found by title.
    void SetUp() override
    {
        kmetest::app();
        ASSERT_TRUE(KvBusAvailable()) << "the tests run in a private session bus";
        ASSERT_TRUE(browsersBecome(0));
    }
    void TearDown() override { EXPECT_TRUE(browsersBecome(0)) << "a browser still runs"; }
};

} // namespace

TEST_F(BrowserOnTheBus, AClaimedBrowserIsPlacedShownAndSentToAFolderByItsClient)
{
    const std::string service = startBrowser({"/X"});
    ASSERT_FALSE(service.empty());
    // This lookup uses up the mark and makes the test's connection the client; that is why the
    // next lookup finds nothing and gdbus is turned away.
    HWND browser = FindServerWindow(kTitle);
    ASSERT_NE(browser, nullptr) << "found by its title and mark";
    EXPECT_EQ(FindServerWindow(kTitle), nullptr) << "the mark answers once";
    EXPECT_EQ(gdbus(service, {"org.kavren.MediaOA.IsWindowVisible"}), "") << "another client is refused";
    {
        QProcess p;
        p.start("gdbus", {"introspect", "--session", "--dest", QString::fromStdString(service), "--object-path",
                          "/org/kavren/OA"});
        p.waitForFinished(20000);
        // gdbus pads its listing with spaces and line breaks, so both sides are folded to single
        // spaces before comparing. In the signatures n is a 16-bit integer and s a string.
        const QString methods = QString::fromUtf8(p.readAllStandardOutput()).simplified();
        for (const char* m : {"GetWindowPos(out (nnnnn)", "SetWindowPos(in  n", "GetPath(out s", "SetParam(in  n"})
            EXPECT_TRUE(methods.contains(QString(m).simplified())) << m << "\n" << methods.toStdString();
    }

    EXPECT_EQ(send(browser, "KavrenMediaOAOLEConnect", 1, 0), 1);
    const int W = ::GetSystemMetrics(SM_CXFULLSCREEN), H = ::GetSystemMetrics(SM_CYFULLSCREEN);
    struct Case {
        int left, top, width, height, tree;
        Placement placed;
    } cases[] = {
        {-10, -10, W + 100, 400, 80, {0, 0, W, 400, 80}},
        {30, H - 40, 200, 100, 20, {30, H - 100, 200, 100, 20}}, // the bottom past the screen: moved up
        {W - 50, 20, 300, H + 10, -5, {W - 300, 0, 300, H, 0}},  // higher than the screen: cut at top 0
    };
    // In the first row the negative corner moves to 0, 0 and the width is cut to W. In the third
    // the right edge would be W - 50 + 300 = W + 250, so left becomes W - 300, and the tree width
    // -5 becomes 0.
    for (const Case& c : cases) {
        KvOAData data;
        const int fields[5] = {c.left, c.top, c.width, c.height, c.tree};
        EXPECT_EQ(sendBlock(browser, "KavrenMediaOASetWindowPos", KvOAMakeWindowPosBlock(fields), &data), 1);
        EXPECT_EQ(placementOf(browser), c.placed) << c.left << ", " << c.top << ", " << c.width << ", " << c.height;
    }
    KvOAData none;
    EXPECT_EQ(sendBlock(browser, "KavrenMediaOASetWindowPos", {}, &none), 0) << "no block, nothing placed";

    // Placing the window three times has not shown it; that takes a message of its own.
    EXPECT_EQ(send(browser, "KavrenMediaOAIsWindowVisible"), 0) << "made hidden";
    EXPECT_EQ(send(browser, "KavrenMediaOAShowWindow", 1), 1);
    EXPECT_EQ(send(browser, "KavrenMediaOAIsWindowVisible"), 1);

    // The thumbnail size: 0..4 other than the current one.
    const LRESULT size = send(browser, "KavrenMediaOAGetParam");
    const int other = size == 3 ? 1 : 3;
    for (int ignored : {-1, 5, int(size)}) {
        // The value travels as 16 bits, so -1 goes out as 65535. The answer is 1 even for an
        // ignored value, so only asking for the size again, after a short wait for a late change,
        // shows that nothing happened.
        EXPECT_EQ(send(browser, "KavrenMediaOASetParam", 0, LPARAM(WORD(short(ignored)))), 1);
        kmetest::pumpFor(200);
        EXPECT_EQ(send(browser, "KavrenMediaOAGetParam"), size) << ignored;
    }
    EXPECT_EQ(send(browser, "KavrenMediaOASetParam", 0, other), 1);
    EXPECT_TRUE(kmetest::pumpUntil([&] { return send(browser, "KavrenMediaOAGetParam") == other; }, 5000));

    // The folder asked for becomes the current one, selected in the tree.
    KvOAData data;
    const std::string near = kmetest::scratch() + "/bus-folder";
    fs::create_directories(near);
    EXPECT_EQ(sendBlock(browser, "KavrenMediaOASetPath", KvOAMakeString(near), &data), 1);
    // The folder is sent without a trailing slash and reported with one. The message can be
    // answered before the folder is current, hence the polling.
    EXPECT_TRUE(kmetest::pumpUntil([&] { return pathOf(browser) == near + "/"; }, 10000)) << pathOf(browser);
    EXPECT_EQ(send(browser, "KavrenMediaOAShowWindow", 0), 1);
    EXPECT_EQ(send(browser, "KavrenMediaOAIsWindowVisible"), 0);
    EXPECT_EQ(send(browser, "KavrenMediaOAOLEConnect", 0, 1), 1);
    EXPECT_TRUE(browsersBecome(0)) << "its client gone, the browser ends";
}

TEST_F(BrowserOnTheBus, AClientThatLeavesWithoutDisconnectingEndsTheBrowser)
{
    const std::string service = startBrowser({"/X"});
    ASSERT_FALSE(service.empty());
    // The gdbus process claims the browser by clearing its mark and then exits, so its connection
    // drops off the bus without a disconnect message.
    EXPECT_EQ(gdbus(service, {"org.kavren.OA.ClearMark"}), "(1,)");
    EXPECT_TRUE(browsersBecome(0));
}

TEST_F(BrowserOnTheBus, ABrowserTheUserStartedIsClaimedByNoneAndAnswersNothing)
{
    const std::string classKey = "CLSID\\{A94874E5-9F2D-11CF-8589-C72B7834731F}";
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, classKey.c_str());
    // The class key was deleted just before, so the row read below can only come from this start.
    const std::string service = startBrowser({});
    ASSERT_FALSE(service.empty());
    char server[4096] = {};
    LONG size = sizeof server;
    EXPECT_EQ(::RegQueryValueA(HKEY_CLASSES_ROOT, (classKey + "\\LocalServer32").c_str(), server, &size), ERROR_SUCCESS)
        << "the class rows are written at each normal start";
    EXPECT_EQ(fs::path(server).filename(), "kmexplorer");
    EXPECT_EQ(gdbus(service, {"org.kavren.OA.ClearMark"}), "(0,)");
    EXPECT_EQ(FindServerWindow(kTitle), nullptr);
    EXPECT_EQ(gdbus(service, {"org.kavren.MediaOA.GetPath"}), "") << "refused";
    EXPECT_EQ(gdbus(service, {"org.kavren.MediaOA.ExitApp"}), "") << "refused";
    // Still being listed shows that the refused ExitApp had no effect.
    ASSERT_EQ(KvBusListInstances("KMExplorer").size(), 1u);
    // This browser takes no orders over the bus, so it is ended by a signal. startBrowser returned
    // only a bus name, and the bus itself knows which process owns it.
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(QString::fromStdString(service));
    ASSERT_TRUE(pid.isValid());
    ::kill(pid_t(pid.value()), SIGTERM);
    EXPECT_TRUE(browsersBecome(0));
}

TEST_F(BrowserOnTheBus, AnAutomationClientSteersTheBrowserByItsNineMethods)
{
    const std::string clsid = "{A94874E5-9F2D-11CF-8589-C72B7834731F}";
    const std::string program = std::string(kvModuleFolder()) + "/kmexplorer";
    ::RegSetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\LocalServer32").c_str(), REG_SZ, program.c_str(), 0);
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    // The class's LocalServer32 row and this call come before CreateDispatch, which has to start
    // the program from the class id alone.
    KvBusInstallLocalServers();
    CLSID id{};
    ASSERT_TRUE(kvGuidFromStringA(clsid.c_str(), &id));
    {
        // The inner block releases the driver before OleUninitialize runs; releasing it later
        // would use OLE after its shutdown.
        COleDispatchDriver browser;
        COleException error(S_OK);
        ASSERT_TRUE(browser.CreateDispatch(id, &error)) << std::hex << error.m_sc;
        EXPECT_EQ(KvBusListInstances("KMExplorer").size(), 1u) << "a browser of its own, started for the object";
        // The VTS strings describe the variable arguments that follow, one type each. The compiler
        // does not check them, so count and types must agree by hand.
        const auto bytes = [](const char* vts) { return reinterpret_cast<const BYTE*>(vts); };
        browser.InvokeHelper(9, DISPATCH_METHOD, VT_EMPTY, nullptr, bytes(VTS_BOOL VTS_BOOL), TRUE, TRUE);

        const int W = ::GetSystemMetrics(SM_CXFULLSCREEN), H = ::GetSystemMetrics(SM_CYFULLSCREEN);
        struct Case {
            int left, top, width, height, tree;
            Placement placed;
        } cases[] = {
            {-10, -10, W + 100, 400, 80, {0, 0, W, 400, 80}},
            {30, H - 40, 200, 100, 20, {30, H - 100, 200, 100, 20}},
        };
        for (const Case& c : cases) {
            browser.InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY, nullptr, bytes(VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I2),
                                 c.left, c.top, c.width, c.height, c.tree);
            // Starting from -1 makes an out value that was never written back fail the comparison.
            short f[5] = {-1, -1, -1, -1, -1};
            browser.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, bytes(VTS_PI2 VTS_PI2 VTS_PI2 VTS_PI2 VTS_PI2),
                                 &f[0], &f[1], &f[2], &f[3], &f[4]);
            EXPECT_EQ((Placement{f[0], f[1], f[2], f[3], f[4]}), c.placed) << c.left << ", " << c.top;
        }

        // Starts as TRUE so that FALSE afterwards proves the result was really stored.
        BOOL visible = TRUE;
        browser.InvokeHelper(6, DISPATCH_METHOD, VT_BOOL, &visible, bytes(VTS_NONE));
        EXPECT_FALSE(visible) << "made hidden";
        browser.InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, bytes(VTS_BOOL), TRUE);
        browser.InvokeHelper(6, DISPATCH_METHOD, VT_BOOL, &visible, bytes(VTS_NONE));
        EXPECT_TRUE(visible);

        // The size comes back through the pointer, while the return value only tells whether the
        // call was answered; both are checked at each poll.
        const auto size = [&] {
            short value = -1;
            LONG answered = 0;
            browser.InvokeHelper(8, DISPATCH_METHOD, VT_I4, &answered, bytes(VTS_PI2), &value);
            EXPECT_EQ(answered, 1);
            return value;
        };
        const short before = size();
        ASSERT_TRUE(before >= 0 && before <= 4) << before;
        const short other = before == 3 ? 1 : 3;
        LONG answered = 0;
        browser.InvokeHelper(7, DISPATCH_METHOD, VT_I4, &answered, bytes(VTS_I2), int(other));
        EXPECT_EQ(answered, 1);
        EXPECT_TRUE(kmetest::pumpUntil([&] { return size() == other; }, 5000));

        // The path comes back whole in place of the caller's short string.
        const std::string folder = kmetest::scratch() + "/automation folder with a long name " + std::string(120, 'x');
        fs::create_directories(folder);
        browser.InvokeHelper(4, DISPATCH_METHOD, VT_EMPTY, nullptr, bytes(VTS_LPCSTR), folder.c_str());
        std::string asked;
        BOOL got = FALSE;
        EXPECT_TRUE(kmetest::pumpUntil(
            [&] {
                // Each round passes a fresh two-letter string. The call replaces it with the far
                // longer path, so what is freed is whatever the pointer holds afterwards, not the
                // string made here.
                BSTR path = kvBstrFromUtf8("ab");
                browser.InvokeHelper(5, DISPATCH_METHOD, VT_BOOL, &got, bytes(VTS_PBSTR), &path);
                asked = kvBstrToUtf8(path);
                SysFreeString(path);
                return asked == folder + "/";
            },
            10000))
            << asked;
        EXPECT_TRUE(got);

        browser.InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, bytes(VTS_BOOL), FALSE);
        browser.InvokeHelper(6, DISPATCH_METHOD, VT_BOOL, &visible, bytes(VTS_NONE));
        EXPECT_FALSE(visible);
        // The opening call of method 9 passed TRUE, TRUE; FALSE first now disconnects, and the
        // second TRUE asks the browser to close.
        browser.InvokeHelper(9, DISPATCH_METHOD, VT_EMPTY, nullptr, bytes(VTS_BOOL VTS_BOOL), FALSE, TRUE);
    }
    EXPECT_TRUE(browsersBecome(0)) << "disconnected with closing asked for, the browser ends";
    ::OleUninitialize();
}
