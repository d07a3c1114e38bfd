// Opening the current file: pictures in the viewer over one connection
// kept for the run (a new viewer object with Shift), videos in the video
// window, files no library knows handed to the main window; and slide
// shows. Against a recording automation object and against the real viewer
// on the test's own session bus, by automation and by its messages.
#include "browser_test_env.h"

#include "common/browser_state.h"
#include "views/file_table.h"
#include "frame.h"
#include "document/listing_thread.h"
#include "common/media_file.h"
#include "res/resource.h"
#include "links/slideshow_file.h"
#include "views/thumbnails.h"
#include "links/viewer_link.h"
#include "links/print_link.h"
#include "app.h"

#include "gifanim/app_shell.h"
#include "win/bus.h"
#include "win/bus_messages.h"
#include "win/com.h"
#include "win/com_object.h"
#include "win/guid.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/oleauto.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/user_testing.h"
#include "win/vfw.h"

#include "kv_test_sound_server.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace kme;

// Sound is heard at a private server, made the program's before any output
// is opened.
const kvtest::SoundServer& g_soundServer = kvtest::SoundServer::Get();

namespace {

constexpr const char* kViewerClsid = "{4B628653-9E1B-11D1-B53A-00A02479EE49}";

// The instances the session bus lists under the viewer's name, as a set, so that two snapshots
// compare equal whatever order the bus gives them in. Comparing whole sets, and not just sizes,
// tells the same viewer still running from one that was replaced by another.
std::set<std::string> viewers()
{
    const std::vector<std::string> names = KvBusListInstances("KViewer");
    return {names.begin(), names.end()};
}

// A generous bound: a viewer that never comes or never ends fails the test.
bool viewersBecome(size_t count)
{
    // Looks at the bus up to 1000 times, with pumpFor(20) after each miss. Messages go on being
    // handled between the looks, because a viewer that is starting or leaving may need this
    // process to take part in the exchange before the count changes.
    for (int i = 0; i < 1000; ++i) {
        if (viewers().size() == count) return true;
        kmetest::pumpFor(20);
    }
    return false;
}

// Writes the two links by which a class is found: the program's document name to the class id, and
// the class id to the program to run. Without the first one the browser reports the viewer as not
// registered, which one test brings about by deleting it. Call this before the first picture is
// opened.
void registerViewer(const std::string& program)
{
    ::RegSetValueA(HKEY_CLASSES_ROOT, "KPV.Document\\CLSID", REG_SZ, kViewerClsid, 0);
    ::RegSetValueA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kViewerClsid + "\\LocalServer32").c_str(), REG_SZ,
                   program.c_str(), 0);
}

void holdShift(bool down)
{
    // The state of all 256 keys is read first, since setting it replaces the whole table; just the
    // Shift entry is changed. The high bit, 0x80, means the key is held down. The state stays
    // until it is set back, so tests release Shift after the step that needs it and TearDown
    // releases it again for a test that stopped half-way.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

// One call the browser made on a viewer object: its dispatch id and
// arguments as text, in the order written.
struct Call {
    DISPID id;
    // Arguments in the order a caller would write them, separated by commas: a call on the first
    // viewer object with two true values reads "#1,T,T".
    std::string args;
    // Member-wise equality lets a test compare a whole log in one expectation, so a call too many,
    // a missing one or a changed order fails it.
    bool operator==(const Call&) const = default;
};
// Found by the test framework when an expectation fails, so that a log prints as readable calls
// such as 7(#1,T,T) instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Call& c)
{
    return os << c.id << "(" << c.args << ")";
}

// A viewer object that records what it is asked. FileOpen answers 1.
class RecordingViewer final : public KvComObject<RecordingViewer, KvIids<IDispatch, IID_IDispatch>> {
public:
    // The log and the path list are borrowed from the factory, not owned. All objects of one
    // factory therefore write into one log, in the order of the calls across objects, and the
    // object's number in front tells them apart. The factory has to outlive the objects.
    RecordingViewer(std::vector<Call>* calls, std::vector<std::string>* paths, int object)
        : m_calls(calls), m_paths(paths), m_object(object)
    {}
    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Names are refused, so a caller gets through to Invoke just by using the fixed dispatch ids.
    // The logs in the tests are written in terms of those ids.
    STDMETHOD(GetIDsOfNames)(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHOD(Invoke)
    (DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        std::string args = "#" + std::to_string(m_object);
        // The arguments come last first.
        for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
            // The index is tested before it is lowered, so an empty argument list skips the loop
            // and the unsigned counter never wraps into the body. With two arguments the loop
            // visits element 1, the first one written, and then element 0.
            const VARIANT& v = params->rgvarg[i];
            // A comma goes before the argument because the object's number is already in the text.
            // A type not handled below is logged as "?", so an unexpected argument shows up as a
            // mismatch and is not silently dropped.
            args += ",";
            if (v.vt == VT_BSTR)
                args += kvBstrToUtf8(v.bstrVal);
            else if (v.vt == VT_BOOL)
                args += v.boolVal ? "T" : "F";
            else if (v.vt == VT_I2)
                args += std::to_string(v.iVal);
            else if (v.vt == VT_I4)
                args += std::to_string(v.lVal);
            else if (v.vt == (VT_ARRAY | VT_BSTR) && v.parray) {
                // A list: its names joined by "|", in brackets.
                args += "[";
                // The array is taken as one-dimensional and read in place during the call, as it
                // belongs to the caller. Its names are copied into the log's text, so the log
                // stays valid after the caller frees the array.
                const auto* names = static_cast<BSTR*>(v.parray->pvData);
                for (ULONG k = 0; k < v.parray->rgsabound[0].cElements; ++k)
                    args += (k ? "|" : "") + kvBstrToUtf8(names[k]);
                args += "]";
            } else
                args += "?";
        }
        m_calls->push_back({id, args});
        // A caller that wants no answer passes no result, hence the check. Id 1 opens a file, and
        // the 1 it gets back is a short integer.
        if (result && id == 1) {
            result->vt = VT_I2;
            result->iVal = 1;
        }
        // The show's folders, one per question, then none.
        if (result && id == 5) {
            result->vt = VT_BSTR;
            // Takes the front entry and then removes it, so successive questions walk through the
            // list. With {bare, full} the answers are bare, full and from then on an empty string,
            // which ends the show. The string is newly allocated and, by the rules of automation,
            // the caller's to free.
            result->bstrVal = kvBstrFromUtf8(m_paths->empty() ? "" : m_paths->front().c_str());
            if (!m_paths->empty()) m_paths->erase(m_paths->begin());
        }
        return S_OK;
    }

private:
    std::vector<Call>* m_calls;
    std::vector<std::string>* m_paths;
    int m_object;
};

// The class object standing in for the viewer's: a new recording object per
// creation, or the creation error given.
class ViewerFactory final : public KvComObject<ViewerFactory, KvIids<IClassFactory, IID_IClassFactory>> {
public:
    // One log for the objects made here. Tests clear it between steps, so that an expectation
    // covers just the calls since then.
    std::vector<Call> calls;
    std::vector<std::string> showFolders; // what the show's path question answers
    // Set to an error, it makes the creation fail before an object exists. The log then stays
    // empty, which is how the tests tell that automation was not used after the fallback.
    HRESULT failure = S_OK;
    // Number of the latest object, counted up before use, so the first one logs as #1. A second
    // number in a log proves that the browser asked for a new object.
    int made = 0;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** out) override
    {
        *out = nullptr;
        if (FAILED(failure)) return failure;
        auto* object = new RecordingViewer(&calls, &showFolders, ++made);
        // The reference taken here keeps the object alive during the query. After the Release
        // below, a successful query leaves the caller's reference as the remaining one, and a
        // failed query leaves none, so the object goes away instead of leaking.
        object->AddRef();
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Puts the browser on a folder with two known pictures, catches its message boxes and waits until
// it is idle, so that a test body starts from a settled listing. A test picks its viewer itself:
// recordViewer for the recording object, registerViewer alone for the real program. Tear-down
// closes the browser before it looks for viewers still running, since the closing is what ends
// them.
class ViewerWindow : public kmetest::BrowserWindow {
protected:
    void SetUp() override
    {
        kmetest::BrowserWindow::SetUp();
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        // What the program's start-up installs.
        KvBusInstallLocalServers();
        // Several tests can run in one process. What the connection class remembers for a run,
        // such as a warning already given, has to be forgotten, or the outcome of a test would
        // depend on the ones before it.
        CKViewerConnection::ResetRunForTesting();
        // The value works the other way round from its name: 1 lets the fallback warning appear
        // and 0 keeps it quiet. Tests that expect no warning dialog write 0, and ticking the
        // dialog's box is expected to leave 0 behind.
        kgs::SaveAppRegInt("Dlgs\\ErrorOLE", "NoWarn", 1);
        // Boxes are recorded and answered at once, so none of them can block the run while it
        // waits for a click. The handler uses this fixture, so it has to be taken out before the
        // fixture goes away.
        kvSetMessageBoxAnswerer([this](HWND, const char* t, const char*, UINT type) {
            boxes.push_back({t ? t : "", type});
            return IDOK;
        });
        folder = kmetest::home() + "/Opening";
        // Files left by an earlier test would turn up in the lists that the tests compare exactly,
        // so the folder is emptied first.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // One red and one blue picture of 64 by 48. Their names sort as a, b, the order that the
        // expected lists of the slide shows and print jobs rely on.
        for (const char* name : {"a.png", "b.png"}) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(name[0] == 'a' ? QColor(200, 30, 30) : QColor(30, 30, 200));
            ASSERT_TRUE(image.save(QString::fromStdString(folder + "/" + name)));
        }
        std::ofstream(folder + "/notes.zzq") << "no library reads this";
        tree->Refresh(FALSE);
        kmetest::drain();
        ASSERT_TRUE(select(folder));
        // Three things must have settled: the listing, the folder's watcher and the reader of the
        // pictures. The watcher matters to tests that add files later, as they count on the new
        // files being listed without a refresh.
        ASSERT_TRUE(kmetest::pumpUntil(
            [&] { return !CThreadAdresar::IsReading() && doc->WatcherRunning() && !Shared().readerRunning.load(); },
            20000));
    }
    void TearDown() override
    {
        holdShift(false);
        // The cookie is still 0 when no recording class was registered. Revoking comes before the
        // window is torn down, so no further object can be made while it closes.
        if (factoryCookie) ::CoRevokeClassObject(factoryCookie);
        kmetest::BrowserWindow::TearDown();
        // Removed after the window has gone, because closing it can still raise a box that has to
        // be answered.
        kvSetMessageBoxAnswerer(nullptr);
        // A viewer that did not end would hold the private bus open: it
        // fails the test and is ended.
        if (!viewersBecome(0))
            for (const std::string& name : viewers()) {
                ADD_FAILURE() << name << " still runs";
                const QDBusReply<uint> pid =
                    QDBusConnection::sessionBus().interface()->servicePid(QString::fromStdString(name));
                if (pid.isValid()) ::kill(pid_t(pid.value()), SIGTERM);
            }
        // Released late, since the recording objects write into vectors that live in the factory
        // and the closing of the browser still makes calls on them.
        if (factory) factory->Release();
        ::OleUninitialize();
    }
    // Stands in for the viewer's class in this process.
    void recordViewer()
    {
        // The registry entry is needed although the class object lives in this process: without it
        // the browser reports a missing viewer before it asks for an object.
        registerViewer(std::string(kvModuleFolder()) + "/kviewer");
        factory = new ViewerFactory;
        // The fixture's own reference keeps the log readable after the browser has let go of the
        // class and the registration has been revoked.
        factory->AddRef();
        CLSID clsid{};
        ASSERT_TRUE(kvGuidFromStringA(kViewerClsid, &clsid));
        // Registered for multiple use, so one registration serves repeated creations. The tests
        // with Shift and with a slide show need a second object from it.
        ASSERT_EQ(::CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &factoryCookie),
                  S_OK);
    }
    CKThumbnailWnd& grid() { return *doc->Thumbnails(); }
    // Walks the linked entries of the thumbnails and returns null for a name that is not listed,
    // which the waiting conditions use to mean "not there yet". The entry belongs to the list, so
    // look it up again after the folder may have been read anew.
    ThumbNode* node(const char* name)
    {
        for (ThumbNode* n = grid().First(); n; n = n->next)
            if (std::string(n->name) == name) return n;
        return nullptr;
    }
    // Makes the file current and opens it as the Open command does.
    void open(const char* name)
    {
        ThumbNode* n = node(name);
        ASSERT_TRUE(n) << name;
        // Both messages are sent, so the file is current before the command that opens the current
        // file runs. Draining afterwards handles whatever the two have posted, so the caller sees
        // the finished result.
        grid().SendMessage(kMsgPassState, WPARAM(n->index), 3);
        grid().SendMessage(WM_COMMAND, kCmdOpenCurrent);
        kmetest::drain();
    }
    // Closes the browser's window as the program's end does.
    void closeBrowser()
    {
        // Documents close before the main window is destroyed. The pointer is then cleared so that
        // nothing later, the tear-down included, works on the destroyed window. Tests call this
        // before they look at the log when they expect the closing calls in it.
        kmetest::app().CloseAllDocuments(FALSE);
        if (kmetest::app().m_pMainWnd) kmetest::app().m_pMainWnd->DestroyWindow();
        kmetest::app().m_pMainWnd = nullptr;
        kmetest::drain();
    }
    std::string path(const char* name) const { return folder + "/" + name; }
    struct Box {
        std::string text;
        UINT type;
    };
    // Message boxes in the order they appeared. An empty list at the end of a test means the
    // browser said nothing.
    std::vector<Box> boxes;
    std::string folder;
    ViewerFactory* factory = nullptr;
    DWORD factoryCookie = 0;
};

// Loads the expected wording from the program's own resources, so the tests check which message
// was chosen and do not break when its text is edited.
CString text(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

TEST_F(ViewerWindow, PicturesOpenInOneViewerObjectAndShiftAsksForANewOne)
{
    recordViewer();
    open("a.png");
    open("b.png");
    holdShift(true);
    open("a.png");
    holdShift(false);
    // With AutoView on, Shift keeps the one viewer.
    Settings().autoView = 1;
    holdShift(true);
    open("b.png");
    holdShift(false);
    Settings().autoView = 0;
    closeBrowser();
    const std::string a = path("a.png"), b = path("b.png");
    // The log read in steps: the first picture connects (id 7) and opens, the second opens on the
    // same object without a new connection. Shift parts from #1 and connects #2. With AutoView on,
    // Shift changes nothing and b.png goes to #2. The parting calls differ in their last argument:
    // F when an object is replaced, T when the browser closes.
    EXPECT_EQ(factory->calls, (std::vector<Call>{{7, "#1,T,T"},
                                                 {2, "#1,5"},
                                                 {1, "#1," + a},
                                                 {2, "#1,5"},
                                                 {1, "#1," + b},
                                                 {7, "#1,F,F"},
                                                 {7, "#2,T,T"},
                                                 {2, "#2,5"},
                                                 {1, "#2," + a},
                                                 {2, "#2,5"},
                                                 {1, "#2," + b},
                                                 {7, "#2,F,T"}}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewerWindow, AFileNoLibraryReadsGoesToTheMainWindowsCommandForIt)
{
    recordViewer();
    // Listed only with all files shown.
    frame->SendMessage(WM_COMMAND, 42018);
    // Switching to all files starts a new reading, so the entry must exist and the reading be over
    // before the file is opened.
    ASSERT_TRUE(kmetest::pumpUntil([&] { return node("notes.zzq") && !CThreadAdresar::IsReading(); }, 20000));
    // A window procedure is a plain function that cannot capture the test's variables, and a local
    // class cannot have static data members. Function-local statics therefore hold the list and
    // the previous procedure.
    struct Seen {
        static std::vector<UINT>& commands()
        {
            static std::vector<UINT> c;
            return c;
        }
        static WNDPROC& previous()
        {
            static WNDPROC p = nullptr;
            return p;
        }
        static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            // Caught here: the desktop's opener is not run by the test.
            if (m == WM_COMMAND && LOWORD(w) == kCmdOpenUnknown) {
                commands().push_back(LOWORD(w));
                return 0;
            }
            // Everything but the one command goes on to the window's former procedure, so the main
            // window behaves as usual while it is watched.
            return ::CallWindowProcA(previous(), h, m, w, l);
        }
    };
    // The list is static and outlives a run of this test, so it starts by being emptied.
    Seen::commands().clear();
    Seen::previous() =
        reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(frame->m_hWnd, GWLP_WNDPROC, LONG_PTR(&Seen::proc)));
    open("notes.zzq");
    ::SetWindowLongPtrA(frame->m_hWnd, GWLP_WNDPROC, LONG_PTR(Seen::previous()));
    EXPECT_EQ(Seen::commands(), std::vector<UINT>{kCmdOpenUnknown});
    EXPECT_TRUE(factory->calls.empty()) << "no viewer for a file no library reads";
}

TEST_F(ViewerWindow, AViewerThatIsNotRegisteredIsToldAndNothingElseHappens)
{
    ::RegDeleteKeyA(HKEY_CLASSES_ROOT, "KPV.Document\\CLSID");
    open("a.png");
    // The recording class is not set up here, so the one box is the whole outcome to expect: no
    // object is asked for and no viewer shows up on the bus.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(IDS_VIEWER_NOT_REGISTERED).str());
    // Just the icon bits are compared, so the choice of buttons does not matter.
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
    EXPECT_TRUE(viewers().empty());
}

TEST_F(ViewerWindow, TheRealViewerShowsThePictureAndEndsWithTheBrowsersConnection)
{
    ASSERT_TRUE(KvBusAvailable());
    registerViewer(std::string(kvModuleFolder()) + "/kviewer");
    open("a.png");
    const std::set<std::string> first = viewers();
    EXPECT_EQ(first.size(), 1u);
    open("b.png");
    // Equal sets mean the same instance under the same name. A size of 1 alone would also pass if
    // one viewer had ended and another had started.
    EXPECT_EQ(viewers(), first) << "the connection serves the next picture";
    holdShift(true);
    open("a.png");
    holdShift(false);
    const std::set<std::string> now = viewers();
    // With Shift the browser drops its object before the new one serves the picture. The old name
    // must be gone and exactly one other name present, so one viewer was exchanged for another and
    // none was added.
    EXPECT_EQ(now.count(*first.begin()), 0u) << "the dropped object's viewer went with it";
    EXPECT_EQ(now.size(), 1u) << "a new viewer";
    closeBrowser();
    EXPECT_TRUE(viewersBecome(0)) << "told its client left, the viewer ends";
    EXPECT_TRUE(boxes.empty());
}

// Automation failing otherwise: the viewer is started marked for a client,
// found by its title and driven by messages; the warning comes once a run,
// and its do-not-warn box is kept.
TEST_F(ViewerWindow, AnotherCreationErrorFallsBackToTheViewersMessagesWarningOnce)
{
    ASSERT_TRUE(KvBusAvailable());
    recordViewer();
    // An error other than a missing registration. The class is registered and the factory answers,
    // but no object comes of it, so the browser has to take the other way to the viewer.
    factory->failure = E_NOINTERFACE;
    int warnings = 0;
    std::string warning;
    // Has to be in place before the picture is opened: the warning is modal and appears within
    // that command, which does not return until the dialog is answered. The callback keeps the
    // text, ticks the box and presses OK in that order, as the tick is read when the dialog
    // closes.
    kmetest::whenModal([&](HWND dialog) {
        ++warnings;
        char t[512] = {};
        ::GetDlgItemTextA(dialog, IDC_WARNING_TEXT, t, sizeof t);
        warning = t;
        ::CheckDlgButton(dialog, IDC_WARNING_NOWARN, BST_CHECKED);
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    open("a.png");
    EXPECT_EQ(warnings, 1);
    CString expected;
    // The wording carries the error code, so the test formats the resource with the same code
    // before comparing.
    expected.Format(text(IDS_OLE_FALLBACK), unsigned(E_NOINTERFACE));
    EXPECT_EQ(warning, expected.str());
    EXPECT_EQ(kgs::LoadAppRegInt("Dlgs\\ErrorOLE", "NoWarn", 1, 0, 1), 0) << "not again";
    EXPECT_EQ(viewers().size(), 1u) << "started for the messages";
    open("b.png");
    EXPECT_EQ(viewers().size(), 1u);
    // The second picture reaches the viewer that is already running and raises no further warning,
    // so the count stays at 1.
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(factory->calls.empty()) << "no automation once fallen back";
    closeBrowser();
    EXPECT_TRUE(viewersBecome(0)) << "disconnected and told to exit";
}

// The slide show's dialog answered with OK (the settings as they are).
void acceptSlideShowDialog()
{
    // The OK is posted and not sent, so the dialog takes it from its own message loop after this
    // callback has returned. Arrange this before the command that shows the dialog, because the
    // command waits for it to close.
    kmetest::whenModal([](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDOK, 0); });
}

TEST_F(ViewerWindow, ASlideShowGoesToTheSecondViewerObjectWithTheListItsSettingsAsk)
{
    recordViewer();
    fs::create_directories(folder + "/b-sub/deeper");
    fs::create_directories(folder + "/a-sub");
    // A link from a sub-folder back to the top. If the walk through the sub-folders followed it,
    // it would come round again and again; the third case expects the link to be absent from the
    // list.
    fs::create_symlink(folder, folder + "/b-sub/loop");
    // The folders listed too (Show Folders): a slide show of files skips them.
    if (!Settings().showFolder) frame->SendMessage(WM_COMMAND, 42132);
    ASSERT_TRUE(kmetest::pumpUntil([&] { return node("a-sub") && !CThreadAdresar::IsReading(); }, 20000));
    Settings().slideShowTime = 4;
    Settings().slideShowCycle = 1;
    Settings().slideShowFileName = 0;
    Settings().slideShowManual = 0;
    const std::string a = path("a.png"), b = path("b.png");
    // The setting that picks the files and what must come of it: 0 sends the folder's pictures, 2
    // the selected ones and 1 the folders themselves. For folders the last argument is true and
    // the list holds paths of folders, not of pictures.
    struct Case {
        int files;
        std::string list;
        BOOL wholeFolder;
    } cases[] = {
        {0, a + "|" + b, FALSE},
        {2, b, FALSE},
        // The current folder as the browser names it (with its slash),
        // then the folders below, depth first; the link back not followed.
        {1, folder + "/|" + folder + "/a-sub|" + folder + "/b-sub|" + folder + "/b-sub/deeper", TRUE},
    };
    open("a.png"); // connection A made first: the show gets an object of its own
    grid().SendMessage(WM_COMMAND, kCmdDeselectAll);
    // Exactly b.png ends up selected, so the case for selected files gives a list of one,
    // different from the list of all pictures.
    grid().SendMessage(kMsgPassState, WPARAM(node("b.png")->index), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        Settings().slideShowFiles = c.files;
        factory->calls.clear();
        acceptSlideShowDialog();
        grid().SendMessage(WM_COMMAND, ID_SLIDE_SHOW);
        kmetest::drain();
        std::vector<Call> expected;
        // The show connects its object on the first case. Later cases reuse the same connection,
        // so no further id 7 may appear.
        if (&c == &cases[0]) expected.push_back({7, "#2,T,T"});
        expected.push_back({2, "#2,5"});
        expected.push_back({3, "#2"});
        // With the settings made above and the first case this reads "#2,F,4,T,F,[a|b],F" with
        // full paths in the brackets: 4 is the time set, T the cycle, and the final F says that
        // the list names files.
        expected.push_back({6, "#2,F,4,T,F,[" + c.list + "]," + (c.wholeFolder ? "T" : "F")});
        EXPECT_EQ(factory->calls, expected);
    }
    factory->calls.clear();
    closeBrowser();
    // Pictures and shows have separate connections, so closing the browser parts from both
    // objects, #1 before #2.
    EXPECT_EQ(factory->calls, (std::vector<Call>{{7, "#1,F,T"}, {7, "#2,F,T"}})) << "both connections closed";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewerWindow, ASlideShowWithoutPicturesOrWhileReadingSaysSoAndStartsNothing)
{
    recordViewer();
    // The selected files are asked for with nothing selected, so the list comes out empty. The
    // dialog is accepted first: the browser finds out afterwards that there is nothing to show.
    Settings().slideShowFiles = 2;
    grid().SendMessage(WM_COMMAND, kCmdDeselectAll);
    acceptSlideShowDialog();
    grid().SendMessage(WM_COMMAND, ID_SLIDE_SHOW);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(IDS_NOTHING_TO_SHOW).str());
    // Cancel in the dialog: nothing at all.
    Settings().slideShowFiles = 0;
    kmetest::whenModal([](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    grid().SendMessage(WM_COMMAND, ID_SLIDE_SHOW);
    // Still the one box from before: cancelling adds neither a message nor a call.
    EXPECT_EQ(boxes.size(), 1u);
    // The flag is set by hand to stand for a reading in progress and is put back right after the
    // command. It is shared by the whole program and would otherwise hold up what follows.
    Shared().folderReading = 1;
    acceptSlideShowDialog();
    grid().SendMessage(WM_COMMAND, ID_SLIDE_SHOW);
    Shared().folderReading = 0;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, text(IDS_STILL_READING).str());
    EXPECT_TRUE(factory->calls.empty());
}

TEST_F(ViewerWindow, TheRealViewerTakesTheSlideShowByMessagesToo)
{
    ASSERT_TRUE(KvBusAvailable());
    recordViewer();
    factory->failure = E_NOINTERFACE;
    // With the warning kept quiet, the slide show's own dialog is the one modal window to answer.
    // Creation fails as in the fallback test, and the show must still find its way to a real
    // viewer by messages.
    kgs::SaveAppRegInt("Dlgs\\ErrorOLE", "NoWarn", 0);
    Settings().slideShowFiles = 0;
    Settings().slideShowManual = 1;
    acceptSlideShowDialog();
    grid().SendMessage(WM_COMMAND, ID_SLIDE_SHOW);
    EXPECT_EQ(viewers().size(), 1u) << "a viewer started for the show";
    EXPECT_TRUE(boxes.empty()) << "the warning switched off";
    closeBrowser();
    EXPECT_TRUE(viewersBecome(0));
}

TEST(PlayerPlace, CentredOnTheCellsCornerAndKeptOnTheScreen)
{
    const SIZE screen{1000, 800}, window{200, 150};
    struct Case {
        POINT corner, place;
    } cases[] = {
        {{500, 300}, {400, 280}}, // x - width / 2, y - 20
        {{950, 300}, {800, 280}}, // would pass the right edge
        {{500, 700}, {400, 650}}, // would pass the bottom
        {{50, 10}, {0, 0}},       // negatives become 0
        {{100, 100}, {0, 80}},    // no cell: (100, 100)
    };
    for (const Case& c : cases) {
        // The wanted place is x minus half the width and y minus 20, then kept within the screen.
        // For the corner (950, 300) that is 950 - 100 = 850, but 1000 - 200 = 800 is the furthest
        // left edge that fits. For (500, 700) it is 680 down, limited to 800 - 150 = 650. The
        // corner (50, 10) gives -50 and -10, both raised to 0.
        const POINT at = PlayerPlace(c.corner, window, screen);
        EXPECT_EQ(at.x, c.place.x) << c.corner.x << "," << c.corner.y;
        EXPECT_EQ(at.y, c.place.y) << c.corner.x << "," << c.corner.y;
    }
}

// Looks among the top-level windows, so a player inside a cell, being a child window, is not
// found. A hidden player is skipped as well, and null means that no video window shows. The
// callback captures nothing, so the result travels through its parameter.
HWND playerWindow()
{
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND w, LPARAM out) {
            char cls[64] = {};
            ::GetClassNameA(w, cls, sizeof cls);
            if (std::string(cls) == MCIWND_WINDOW_CLASS && ::IsWindowVisible(w)) {
                *reinterpret_cast<HWND*>(out) = w;
                // Ends the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string windowTitle(HWND w)
{
    char t[256] = {};
    ::GetWindowTextA(w, t, sizeof t);
    return t;
}

TEST_F(ViewerWindow, AVideoPlaysInTheVideoWindowWhichEnterOrEscapeClose)
{
    for (const char* name : {"clip.avi", "other.mp4"}) {
        // 0.6 seconds at 25 pictures a second make 15 frames, numbered 0 to 14, which is why the
        // position at the end is expected to be 14. The picture's 96 by 64 is also the size
        // expected of the window's client area.
        const std::string command =
            "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=96x64:rate=25 -t 0.6 '" + path(name) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    const std::string tone =
        "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 0.5 '" + path("tone.wav") + "'";
    ASSERT_EQ(std::system(tone.c_str()), 0);
    // The files are written into the folder on display, so the watcher has to list them. The wait
    // names two of the files last written and asks for the reading to be over.
    ASSERT_TRUE(kmetest::pumpUntil(
        [&] { return node("other.mp4") && node("tone.wav") && !CThreadAdresar::IsReading(); }, 20000));
    open("clip.avi");
    HWND player = playerWindow();
    ASSERT_TRUE(player) << "a video window shows";
    EXPECT_EQ(windowTitle(player), "clip.avi (playing)");
    EXPECT_EQ(::GetWindow(player, GW_OWNER), frame->m_hWnd) << "owned by the main window";
    CRect client;
    ::GetClientRect(player, &client);
    EXPECT_EQ(client.Size(), CSize(96, 64));
    ASSERT_TRUE(kmetest::pumpUntil([&] { return windowTitle(player) == "clip.avi (stopped)"; }, 10000));
    EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETPOSITION, 0, 0), 14) << "played to its last frame";
    kmetest::screenshot(player, "kmexplorer_video_window");

    // The next video in the same window.
    open("other.mp4");
    EXPECT_EQ(playerWindow(), player);
    EXPECT_EQ(windowTitle(player), "other.mp4 (playing)");

    // Sound alone in the same window: its place on a bar, to its end.
    ASSERT_TRUE(g_soundServer.Failure().empty()) << g_soundServer.Failure();
    // The counter runs on through the whole process, so the test keeps its value here and compares
    // differences: opening the sound must add no beep, and opening the broken file exactly one.
    const int beeps = kvBeepCountForTesting();
    open("tone.wav");
    EXPECT_EQ(kvBeepCountForTesting(), beeps);
    EXPECT_EQ(playerWindow(), player);
    EXPECT_EQ(windowTitle(player), "tone.wav (playing)");
    ::GetClientRect(player, &client);
    EXPECT_EQ(client.Size(), CSize(320, 24));
    ASSERT_TRUE(kmetest::pumpUntil([&] { return windowTitle(player) == "tone.wav (stopped)"; }, 10000));
    // For sound the position counts milliseconds and not frames: half a second of tone ends at
    // 500.
    EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETPOSITION, 0, 0), 500) << "played to its end";
    kmetest::screenshot(player, "kmexplorer_sound_window");
    // A file the player cannot open: a beep, the window put away.
    std::ofstream(path("cut.mid"), std::ios::binary) << std::string("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk\0\0\1\0", 22);
    ASSERT_TRUE(kmetest::pumpUntil([&] { return node("cut.mid") && !CThreadAdresar::IsReading(); }, 20000));
    open("cut.mid");
    EXPECT_EQ(kvBeepCountForTesting(), beeps + 1);
    EXPECT_FALSE(::IsWindowVisible(player));

    // Each round opens the clip again because the window of the round before has been destroyed.
    // The key is sent straight to the window, so the test does not depend on which window has the
    // focus.
    for (UINT key : {UINT(VK_ESCAPE), UINT(VK_RETURN)}) {
        open("clip.avi");
        HWND shown = playerWindow();
        ASSERT_TRUE(shown);
        ::SendMessageA(shown, WM_KEYDOWN, key, 0);
        EXPECT_TRUE(kmetest::pumpUntil([&] { return !::IsWindow(shown); }, 3000)) << "closed by key " << key;
    }
}

TEST_F(ViewerWindow, TheCurrentVideoPlaysInItsCellAfterThreeStepsAndLoopsUntilItIsNoLongerCurrent)
{
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=80x60:rate=25 -t 0.4 '" + path("loop.avi") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(kmetest::pumpUntil(
        [&] {
            // The cell must already have its picture, since the player is later compared with the
            // rectangle that the picture takes up in the cell.
            return node("loop.avi") && node("loop.avi")->cell && !CThreadAdresar::IsReading() &&
                   !Shared().readerRunning.load() && node("loop.avi")->cell->Image().Picture() > 0;
        },
        20000));
    ThumbNode* clip = node("loop.avi");
    CKThumbCell* cell = clip->cell;
    grid().SendMessage(kMsgPassState, WPARAM(clip->index), 3);
    // Playback in a cell depends on the active view and the active window, as the later steps show
    // by changing them. Both are set here, so the count of steps starts from a known state.
    frame->SetActiveView(static_cast<CView*>(grid().GetParent()));
    ::SetActiveWindow(frame->m_hWnd);
    Settings().autoVideoPlay = 1;
    // Sends the timer's message directly. A step of playback then happens exactly when the test
    // asks for it, and the delay can be counted in steps instead of measured by a clock.
    auto step = [&] { grid().SendMessage(WM_TIMER, 0, 0); };
    for (int i = 0; i < 3; ++i) {
        step();
        EXPECT_FALSE(cell->Playing()) << "step " << i << ": not yet";
    }
    // The fourth step starts the clip: three pass as the delay after the entry became current.
    step();
    ASSERT_TRUE(cell->Playing());
    HWND player = cell->InlinePlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(::GetParent(player), cell->m_hWnd);
    CRect placed;
    ::GetWindowRect(player, &placed);
    ::MapWindowPoints(nullptr, cell->m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
    // The player's rectangle comes in screen coordinates and is mapped into the cell's before this
    // comparison, because the picture's rectangle is relative to the cell.
    EXPECT_EQ(placed, CRect(cell->PictureRect())) << "over the picture";
    EXPECT_NE(cell->Image().Flags() & CKThumbImage::kNoBadge, 0) << "the badge hidden while it plays";
    EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETMODE, 0, 0), MCI_MODE_PLAY);
    // Played to its end, the next step plays it again.
    ASSERT_TRUE(
        kmetest::pumpUntil([&] { return ::SendMessageA(player, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_STOP; }, 10000));
    step();
    EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETMODE, 0, 0), MCI_MODE_PLAY) << "it loops";
    kmetest::screenshot(grid().m_hWnd, "kmexplorer_inline_video");
    // A press on the playing picture is the cell's too: the cell gives the thumbnails the focus.
    doc->TableView()->SetFocus();
    // The focus is first moved elsewhere. Without that the check after the click would pass even
    // if the press never reached the cell.
    ASSERT_NE(::GetFocus(), grid().m_hWnd);
    ::SendMessageA(player, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageA(player, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(kmetest::pumpUntil([&] { return ::GetFocus() == grid().m_hWnd; }, 2000)) << "reached the cell";
    EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETMODE, 0, 0), MCI_MODE_PLAY) << "and the player plays on";
    // Another size of cells: the next step moves the player over the new picture.
    const int size = Settings().previewSize;
    for (int other : {4, 0}) {
        SCOPED_TRACE(other);
        grid().SetPreviewSize(other);
        kmetest::drain();
        // The cell object must survive the change of size; the comparison of the player after the
        // step relies on the same cell still holding it.
        ASSERT_EQ(clip->cell, cell);
        step();
        ASSERT_EQ(cell->InlinePlayer(), player) << "the same player";
        ::GetWindowRect(player, &placed);
        ::MapWindowPoints(nullptr, cell->m_hWnd, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(placed, CRect(cell->PictureRect()));
    }
    grid().SetPreviewSize(size);
    kmetest::drain();
    step();
    // Another view active: paused; the file view again: on it goes.
    frame->SetActiveView(doc->TableView());
    step();
    // A paused clip reports the stop mode here too. The window remains, and the following step
    // with the file view active again sets the same player going.
    EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETMODE, 0, 0), MCI_MODE_STOP);
    frame->SetActiveView(static_cast<CView*>(grid().GetParent()));
    step();
    EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETMODE, 0, 0), MCI_MODE_PLAY);
    // The setting off stops it; so does another entry becoming current.
    Settings().autoVideoPlay = 0;
    step();
    EXPECT_FALSE(cell->Playing());
    // Turning the setting off destroys the player, unlike the pause above, and the badge comes
    // back on the picture.
    EXPECT_FALSE(::IsWindow(player));
    EXPECT_EQ(cell->Image().Flags() & CKThumbImage::kNoBadge, 0);
    Settings().autoVideoPlay = 1;
    // A new start goes through the whole delay again: three steps of waiting and a fourth that
    // plays.
    for (int i = 0; i < 4; ++i) step();
    ASSERT_TRUE(cell->Playing());
    grid().SendMessage(kMsgPassState, WPARAM(node("a.png")->index), 3);
    kmetest::drain();
    EXPECT_FALSE(cell->Playing()) << "stopped with the entry no longer current";

    // Another program active: nothing starts, unless the browser serves another program.
    grid().SendMessage(kMsgPassState, WPARAM(clip->index), 3);
    kmetest::drain();
    HWND other = ::CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_TRUE(other);
    // The order matters: the refusal is tested while nothing plays yet, and the second round
    // leaves the clip running. Five steps are one more than a start needs, so a clip that stays
    // silent in the first round was held back and not just late.
    for (bool server : {false, true}) {
        SCOPED_TRACE(server);
        State().serverMode = server;
        ::SetActiveWindow(other);
        ASSERT_NE(::GetActiveWindow(), frame->m_hWnd);
        for (int i = 0; i < 5; ++i) step();
        EXPECT_EQ(cell->Playing(), server);
    }
    // The mode belongs to the whole program and is put back for what follows.
    State().serverMode = false;
    ::DestroyWindow(other);
    ::SetActiveWindow(frame->m_hWnd);
}

// Files dropped on a folder are copied or moved with the cells' playback
// paused: the playing clip is let go of during the operation, the settings
// come back afterwards and its delay starts it again.
TEST_F(ViewerWindow, ADropCopiesOrMovesWithTheCellsPlaybackPaused)
{
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=80x60:rate=25 -t 2 '" + path("long.avi") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(kmetest::pumpUntil(
        [&] {
            return node("long.avi") && node("long.avi")->cell && !CThreadAdresar::IsReading() &&
                   !Shared().readerRunning.load() && node("long.avi")->cell->Image().Picture() > 0;
        },
        20000));
    const std::string target = kmetest::home() + "/DropTarget";
    fs::remove_all(target);
    fs::create_directories(target);
    ThumbNode* clip = node("long.avi");
    CKThumbCell* cell = clip->cell;
    grid().SendMessage(kMsgPassState, WPARAM(clip->index), 3);
    frame->SetActiveView(static_cast<CView*>(grid().GetParent()));
    ::SetActiveWindow(frame->m_hWnd);
    Settings().autoVideoPlay = 1;
    // The two switches get different values on purpose of the check below: code that simply turned
    // both back on after the drop would be caught by the sound's 0.
    Settings().autoSoundPlay = 0;
    // Three steps of delay and one that starts the clip, so the drop meets a file that is being
    // played.
    for (int i = 0; i < 4; ++i) grid().SendMessage(WM_TIMER, 0, 0);
    ASSERT_TRUE(cell->Playing());

    ASSERT_TRUE(doc->DropFiles({path("long.avi"), path("a.png")}, target, TRUE));
    // Right after the drop the settings are back but the clip is still silent. It plays again
    // after the usual four steps, so the operation ends playback and does not merely hide it.
    EXPECT_FALSE(cell->Playing()) << "let go of during the copy";
    EXPECT_TRUE(fs::exists(target + "/long.avi"));
    EXPECT_TRUE(fs::exists(target + "/a.png"));
    EXPECT_TRUE(fs::exists(path("long.avi"))) << "a copy";
    EXPECT_EQ(Settings().autoVideoPlay, 1);
    EXPECT_EQ(Settings().autoSoundPlay, 0) << "each switch as it was";
    for (int i = 0; i < 4; ++i) grid().SendMessage(WM_TIMER, 0, 0);
    EXPECT_TRUE(cell->Playing()) << "started again after its delay";

    // The window's own call: a move, and a list naming a missing file.
    const std::string moved = path("b.png") + std::string(1, '\0') + std::string(1, '\0');
    const std::string missing = path("gone.png") + std::string(1, '\0') + std::string(1, '\0');
    const struct {
        const std::string* names;
        int result;
    } calls[] = {{&moved, 0}, {&missing, -1}};
    // The second list names a file that does not exist: the result is -1, and the settings must
    // come back after a failure as they do after success.
    for (const auto& call : calls) {
        SCOPED_TRACE(*call.names);
        // The size of the string includes both appended zeros, so the end mark of the list is
        // copied along with the name.
        HGLOBAL names = ::GlobalAlloc(GMEM_MOVEABLE, call.names->size());
        std::memcpy(::GlobalLock(names), call.names->data(), call.names->size());
        ::GlobalUnlock(names);
        // The memory stays the test's: the call reads the names from it and the test frees it
        // afterwards.
        EXPECT_EQ(grid().CopyMoveFiles(names, target.c_str(), TRUE), call.result);
        ::GlobalFree(names);
        EXPECT_FALSE(cell->Playing());
        EXPECT_EQ(Settings().autoVideoPlay, 1);
        // Sets the clip playing again, so the next list is also handled with a file in use.
        for (int i = 0; i < 4; ++i) grid().SendMessage(WM_TIMER, 0, 0);
    }
    EXPECT_TRUE(fs::exists(target + "/b.png"));
    EXPECT_FALSE(fs::exists(path("b.png"))) << "moved";
    Settings().autoSoundPlay = 1;
}

TEST_F(ViewerWindow, TheCurrentSoundPlaysOnceInItsCellAndShowsItsBadgeAgain)
{
    ASSERT_TRUE(g_soundServer.Failure().empty()) << g_soundServer.Failure();
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 0.6 '" + path("ping.wav") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(kmetest::pumpUntil(
        [&] {
            return node("ping.wav") && node("ping.wav")->cell && !CThreadAdresar::IsReading() &&
                   !Shared().readerRunning.load() && node("ping.wav")->cell->Image().Picture() != 0;
        },
        20000));
    ThumbNode* sound = node("ping.wav");
    CKThumbCell* cell = sound->cell;
    // The low byte of the flags says which badge a picture has. The flag that hides the badge is
    // tested separately, so the kind stays readable while the badge is hidden.
    EXPECT_EQ(cell->Image().Flags() & 0xFF, CKThumbImage::kBadgeSound);
    grid().SendMessage(kMsgPassState, WPARAM(sound->index), 3);
    frame->SetActiveView(static_cast<CView*>(grid().GetParent()));
    ::SetActiveWindow(frame->m_hWnd);
    // Its own setting: video's off changes nothing.
    Settings().autoVideoPlay = 0;
    Settings().autoSoundPlay = 1;
    auto step = [&] { grid().SendMessage(WM_TIMER, 0, 0); };
    for (int i = 0; i < 3; ++i) {
        step();
        EXPECT_FALSE(cell->Playing()) << "step " << i << ": not yet";
    }
    step();
    ASSERT_TRUE(cell->Playing());
    HWND player = cell->InlinePlayer();
    ASSERT_TRUE(player);
    // The in-cell player of a sound is recognised by this fixed title, not by the file's name as
    // in the separate video window. It is also a hidden child, so the picture of the cell stays
    // visible.
    EXPECT_EQ(windowTitle(player), "PlaySOUND");
    EXPECT_EQ(::GetParent(player), cell->m_hWnd);
    EXPECT_FALSE(::IsWindowVisible(player)) << "nothing to show over the picture";
    EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETMODE, 0, 0), MCI_MODE_PLAY);
    EXPECT_NE(cell->Image().Flags() & CKThumbImage::kNoBadge, 0) << "the badge hidden while it plays";
    // A condition that never holds makes this a plain wait of 250 milliseconds with messages
    // handled. The sound lasts 600, so the next step must find it still playing.
    kmetest::pumpUntil([] { return false; }, 250);
    step();
    EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETMODE, 0, 0), MCI_MODE_PLAY) << "still playing";
    EXPECT_NE(cell->Image().Flags() & CKThumbImage::kNoBadge, 0);
    // At its end the next step shows the badge; later steps play nothing.
    ASSERT_TRUE(
        kmetest::pumpUntil([&] { return ::SendMessageA(player, MCIWNDM_GETMODE, 0, 0) == MCI_MODE_STOP; }, 10000));
    // 0.6 seconds of sound end at position 600, counted in milliseconds.
    EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETPOSITION, 0, 0), 600);
    step();
    EXPECT_EQ(cell->Image().Flags() & CKThumbImage::kNoBadge, 0) << "the badge again";
    // Further steps leave the sound stopped and the badge showing. This is the difference from a
    // video, which the step after its end starts again.
    for (int i = 0; i < 3; ++i) {
        step();
        kmetest::drain();
        EXPECT_EQ(::SendMessageA(player, MCIWNDM_GETMODE, 0, 0), MCI_MODE_STOP) << "played once";
        EXPECT_EQ(cell->Image().Flags() & CKThumbImage::kNoBadge, 0);
    }
    // The sound's setting off takes the player away.
    Settings().autoSoundPlay = 0;
    step();
    EXPECT_FALSE(cell->Playing());
    EXPECT_FALSE(::IsWindow(player));
    Settings().autoSoundPlay = 1;
    Settings().autoVideoPlay = 1;
}

// Commands that start a viewer of their own by its command line, with one
// word per argument: a program standing in for the viewer writes what it got.
TEST_F(ViewerWindow, OpenInTheViewerAndScanStartTheViewerWithTheFileOrTheFolder)
{
    const std::string programs = kmetest::scratch() + "/programs/";
    fs::create_directories(programs);
    const std::string said = kmetest::scratch() + "/viewer-arguments.txt";
    {
        std::ofstream script(programs + "kviewer");
        // Appends one line per argument it receives. The quoted "$@" keeps an argument with spaces
        // in one piece, so a name that had been split on the way would show up as several lines.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << said << "'\n";
    }
    // A freshly written file is not executable, and the program could not be started without this.
    fs::permissions(programs + "kviewer", fs::perms::owner_all);
    // The folder of the programs is shared state, so the old value is kept and put back at the
    // end.
    const std::string before = State().programFolder;
    State().programFolder = programs;
    fs::remove(said);
    // A name a shell would split or expand stays one argument.
    const std::string odd = path("two words $HOME;.png");
    fs::copy_file(path("a.png"), odd);
    ASSERT_TRUE(kmetest::pumpUntil([&] { return node("two words $HOME;.png") != nullptr; }, 20000));
    struct Case {
        const char* file;
        UINT command;
        std::vector<std::string> arguments;
    } cases[] = {
        // The file alone: no switch of the viewer's (/C would convert it).
        {"two words $HOME;.png", ID_VIEWER_COMMAND_LINE, {odd}},
        {"a.png", ID_SCAN_INTO_FOLDER, {"/S:" + folder + "/"}},
    };
    for (const Case& c : cases) {
        // The script appends, so the output of the case before is removed first; the wait below
        // also needs the file to be absent until the new program has run.
        fs::remove(said);
        grid().SendMessage(kMsgPassState, WPARAM(node(c.file)->index), 3);
        grid().SendMessage(WM_COMMAND, c.command);
        // The shell creates the file before it writes to it, so existing is not enough: the wait
        // asks for content too. The short wait after it lets any further argument arrive, so that
        // one too many would be seen.
        ASSERT_TRUE(kmetest::pumpUntil([&] { return fs::exists(said) && fs::file_size(said) > 0; }, 10000)) << c.file;
        kmetest::pumpFor(100);
        std::ifstream in(said);
        std::vector<std::string> got;
        for (std::string line; std::getline(in, line);) got.push_back(line);
        EXPECT_EQ(got, c.arguments) << c.command;
    }
    State().programFolder = before;
    EXPECT_TRUE(factoryCookie == 0 && boxes.empty());
}

TEST(SlideShowFile, TheSectionGivesTheTimingAndThePicturesBelowTheFilesFolder)
{
    struct Case {
        const char* what;
        std::string text;
        // Whether the text gives a show at all. When it does not, there is nothing more to compare
        // and the other values of the case are not looked at.
        bool starts;
        BOOL manual;
        int seconds;
        BOOL cycle, title;
        // The list expected, in the order of the keys. In the case with climbing names, sub\b.jpg
        // becomes /show/sub/b.jpg, the drive-like start of the second name is dropped, and
        // /etc/passwd is taken as a path below the folder. The two names that would leave the
        // folder are skipped without ending the list, ok.png is kept, and the one-letter x ends
        // it, so after.jpg is not reached.
        std::vector<std::string> files;
    } cases[] = {
        {"no start", "[SlideShow]\nfile0001=a.jpg\n", false, 0, 0, 0, 0, {}},
        {"start 0", "[SlideShow]\nstart=0\nfile0001=a.jpg\n", false, 0, 0, 0, 0, {}},
        {"the defaults", "[SlideShow]\nstart=1\nfile0001=a.jpg\n", true, FALSE, 1, FALSE, FALSE, {"/show/a.jpg"}},
        {"timer 0 is by hand; names and keys in any case",
         "[slideshow]\nSTART=1\nTimer=0\ncycle=1\ntitle=1\n"
         "FILE0001=a.jpg\n",
         true,
         TRUE,
         0,
         TRUE,
         TRUE,
         {"/show/a.jpg"}},
        {"names resolved below the folder; climbing ones left out; a short value ends the list",
         "[Other]\nstart=0\n[SlideShow]\nstart=1\ntimer=7\nfile0001=sub\\b.jpg\nfile0002=#:\\pics\\c.jpg\n"
         "file0003=..\\secret.jpg\nfile0004=/etc/passwd\nfile0005=a/../../x.jpg\nfile0006=ok.png\n"
         "file0007=x\nfile0008=after.jpg\n",
         true,
         FALSE,
         7,
         FALSE,
         FALSE,
         {"/show/sub/b.jpg", "/show/pics/c.jpg", "/show/etc/passwd", "/show/ok.png"}},
        {"a first name shorter than 3 characters: no pictures",
         "[SlideShow]\nstart=1\nfile0001=ab\nfile0002=abc.jpg\n",
         true,
         FALSE,
         1,
         FALSE,
         FALSE,
         {}},
        {"the first value of a key stands",
         "[SlideShow]\nstart=1\nfile0001=first.jpg\nfile0001=second.jpg\n",
         true,
         FALSE,
         1,
         FALSE,
         FALSE,
         {"/show/first.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<SlideShowOrder> order = ReadSlideShowText(c.text, "/show");
        // The folder need not exist: the names are worked out from the text alone, and no case
        // creates a file.
        ASSERT_EQ(order.has_value(), c.starts);
        if (!order) continue;
        EXPECT_EQ(order->manual, c.manual);
        EXPECT_EQ(order->seconds, c.seconds);
        EXPECT_EQ(order->cycle, c.cycle);
        EXPECT_EQ(order->showName, c.title);
        EXPECT_FALSE(order->wholeFolder);
        EXPECT_EQ(order->files, c.files);
    }
}

TEST_F(ViewerWindow, TheSlideShowFileOfTheCommandLineRunsOverTheSecondConnection)
{
    recordViewer();
    const std::string ini = folder + "/show.ini";
    std::ofstream(ini) << "[SlideShow]\r\nstart=1\r\ntimer=3\r\nfile0001=a.png\r\nfile0002=b.png\r\n";
    State().fileArgument = ini;
    grid().SendMessage(WM_COMMAND, ID_SLIDE_SHOW_FILE);
    // No picture was opened before, so the show's connection gets object #1 here. The values come
    // from the file: 3 is its timer, and the F after it says there is no cycle, as the file does
    // not ask for one.
    EXPECT_EQ(
        factory->calls,
        (std::vector<Call>{
            {7, "#1,T,T"}, {2, "#1,5"}, {3, "#1"}, {6, "#1,F,3,F,F,[" + path("a.png") + "|" + path("b.png") + "],F"}}));
    // A show without pictures says so and starts nothing.
    factory->calls.clear();
    // The one name leads out of the folder and is left out, which leaves a show that starts but
    // has no pictures. That is reported as nothing to show, and no connection is used for it.
    std::ofstream(ini) << "[SlideShow]\nstart=1\nfile0001=..\\a.png\n";
    grid().SendMessage(WM_COMMAND, ID_SLIDE_SHOW_FILE);
    EXPECT_TRUE(factory->calls.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(IDS_NOTHING_TO_SHOW).str());
    // Cleared because the argument belongs to the shared state of the program.
    State().fileArgument.clear();
}

// The viewer's show of a folder and its sub-folders asks, by its broadcast,
// for the pictures of the folder it has reached; folders without a picture
// the filter lets through are passed by; an empty path ends it.
TEST_F(ViewerWindow, TheViewersFolderShowGetsThePicturesOfEachFolderItReaches)
{
    recordViewer();
    const std::string bare = folder + "/bare", full = folder + "/full";
    fs::create_directories(bare);
    fs::create_directories(full);
    std::ofstream(bare + "/notes.txt") << "no picture";
    fs::copy_file(path("a.png"), full + "/two.png");
    fs::copy_file(path("b.png"), full + "/one.png");
    std::ofstream(full + "/readme.txt") << "not listed";
    // The folder's watcher lists it again for the new folders: the show
    // waits for that (a show asked while reading is refused).
    kmetest::pumpFor(300);
    ASSERT_TRUE(kmetest::pumpUntil([&] { return !CThreadAdresar::IsReading() && doc->WatcherRunning(); }, 20000));
    Settings().slideShowFiles = 1;
    acceptSlideShowDialog();
    grid().SendMessage(WM_COMMAND, ID_SLIDE_SHOW);
    ASSERT_FALSE(factory->calls.empty()) << "the show started";
    // The calls that started the show are of no interest here; from now on the log holds just the
    // answers to the broadcast.
    factory->calls.clear();
    factory->showFolders = {bare, full};
    const UINT broadcast = ::RegisterWindowMessageA("KavrenSlideShowFolder");
    ::PostMessageA(frame->m_hWnd, broadcast, 0, 0);
    kmetest::drain();
    // One broadcast leads to two questions: the first folder has no picture, so the browser asks
    // on and gets the second. The list goes out sorted by name, one.png before two.png although
    // two.png was copied first, and without the text file.
    EXPECT_EQ(factory->calls,
              (std::vector<Call>{{5, "#1"}, {5, "#1"}, {4, "#1,[" + full + "/one.png|" + full + "/two.png]"}}));
    factory->calls.clear();
    ::PostMessageA(frame->m_hWnd, broadcast, 0, 0);
    kmetest::drain();
    // The list of folders is used up, so the question gets an empty path. One question and no list
    // must follow.
    EXPECT_EQ(factory->calls, (std::vector<Call>{{5, "#1"}})) << "the end of the show: nothing sent";
    Settings().slideShowFiles = 0;
}

// The command for the desktop's program is offered for a file whose type
// has a default program (a desktop entry of the test's data folder names
// itself the default for plain text), not for one without.
TEST_F(ViewerWindow, TheDesktopsProgramIsOfferedForAFileWhoseTypeHasOne)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // The desktop files below are written into this folder, so the test stops if the variable is
    // not set.
    ASSERT_TRUE(data);
    fs::create_directories(std::string(data) + "/applications");
    std::ofstream(std::string(data) + "/applications/kvtest-reader.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test reader\nExec=cat %f\nMimeType=text/plain;\n";
    std::ofstream(std::string(data) + "/applications/mimeapps.list")
        << "[Default Applications]\ntext/plain=kvtest-reader.desktop\n";
    std::ofstream(path("readme.txt")) << "plain text";
    // Bytes no content sniffing recognises: application/octet-stream.
    std::ofstream(path("blob.zzq"), std::ios::binary) << std::string("KVZ\0\x9c\xf1\x02\0\0\0\x7f\x80\xfe\xff", 14);
    frame->SendMessage(WM_COMMAND, 42018); // every file listed
    ASSERT_TRUE(kmetest::pumpUntil(
        [&] { return node("readme.txt") && node("blob.zzq") && !CThreadAdresar::IsReading(); }, 20000));
    struct Probe : CCmdUI {
        // Starts at -1, which is neither of the two answers, so a handler that never says whether
        // the command is enabled would not pass as either.
        BOOL enabled = -1;
        void Enable(BOOL on) override { enabled = on; }
    };
    struct Case {
        const char* file;
        BOOL offered;
    } cases[] = {{"readme.txt", TRUE}, {"blob.zzq", FALSE}, {"(no current file)", FALSE}};
    for (const Case& c : cases) {
        // The third name matches no entry and so takes the other branch, where the current file is
        // cleared by hand.
        if (ThumbNode* n = node(c.file))
            grid().SendMessage(kMsgPassState, WPARAM(n->index), 3);
        else
            Shared().current = nullptr;
        Probe probe;
        probe.m_nID = kCmdOpenUnknown;
        ASSERT_TRUE(frame->OnCmdMsg(kCmdOpenUnknown, CN_UPDATE_COMMAND_UI, &probe, nullptr));
        EXPECT_EQ(probe.enabled, c.offered) << c.file;
    }
}

} // namespace

namespace {

constexpr const char* kPrintClsid = "{3672F1ED-9EA1-48AB-B960-B2802D97E0B6}";

std::set<std::string> printPrograms()
{
    const std::vector<std::string> names = KvBusListInstances("KMEPrint");
    return {names.begin(), names.end()};
}

// The counterpart of viewersBecome for the print program, true as soon as the number of instances
// on the bus is the one given and false when the time runs out.
bool printProgramsBecome(size_t count)
{
    return kmetest::pumpUntil([&] { return printPrograms().size() == count; }, 20000);
}

// A print object that records what it is asked. GetPrintData answers the
// statuses given, one per question (the last one stays), with the choice.
class RecordingPrint final : public KvComObject<RecordingPrint, KvIids<IDispatch, IID_IDispatch>> {
public:
    std::vector<Call> calls;
    // What the dialog's status question answers: 6 while the dialog is open, 1 when it was
    // accepted and 2 when it was cancelled. The default keeps the browser waiting for two
    // questions and lets it go on at the third.
    std::vector<short> statuses{6, 6, 1};
    // Handed out with the status as the user's choice in the dialog; tests fill it in before they
    // start a job.
    PrintChoice choice;
    std::vector<std::string> folders; // what the job's path question answers

    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    STDMETHOD(Invoke)
    (DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        std::string args;
        for (UINT i = params ? params->cArgs : 0; i-- > 0;) {
            const VARIANT& v = params->rgvarg[i];
            args += args.empty() ? "" : ",";
            // Arguments passed by reference are places for answers with nothing to compare, so
            // they are logged as "&". The window's handle in call 7 differs from run to run and is
            // logged as a fixed word for the same reason.
            if (v.vt & VT_BYREF)
                args += "&";
            else if (v.vt == VT_BOOL)
                args += v.boolVal ? "T" : "F";
            else if (v.vt == VT_I2)
                args += std::to_string(v.iVal);
            else if (v.vt == VT_I4)
                args += id == 7 ? "window" : std::to_string(v.lVal);
            else if (v.vt == (VT_ARRAY | VT_BSTR) && v.parray) {
                args += "[";
                const auto* names = static_cast<BSTR*>(v.parray->pvData);
                for (ULONG k = 0; k < v.parray->rgsabound[0].cElements; ++k)
                    args += (k ? "|" : "") + kvBstrToUtf8(names[k]);
                args += "]";
            } else
                args += "?";
        }
        // The dialog's polls are counted, not listed.
        if (id == 5 && !calls.empty() && calls.back().id == 5) {
            ++polls;
        } else {
            calls.push_back({id, args});
            if (id == 5) ++polls;
        }
        // The answers go into the four arguments passed by reference. They are stored last first,
        // so element 3 is the first one written and takes the information switch, and element 0
        // takes the size.
        if (id == 5 && params && params->cArgs == 4) {
            // Statuses are used up from the front, but the last one stays. The list therefore
            // never runs empty while a test leaves at least one status in it.
            const short status = statuses.size() > 1 ? statuses.front() : statuses.back();
            if (statuses.size() > 1) statuses.erase(statuses.begin());
            *params->rgvarg[3].plVal = choice.information;
            *params->rgvarg[2].plVal = choice.fileChoice;
            *params->rgvarg[1].piVal = choice.pageSelection;
            *params->rgvarg[0].piVal = choice.sizeIndex;
            if (result) result->vt = VT_I2, result->iVal = status;
        }
        if (result && (id == 1 || id == 4 || id == 7)) result->vt = VT_I2, result->iVal = 1;
        if (result && id == 3) {
            result->vt = VT_BSTR;
            result->bstrVal = kvBstrFromUtf8(folders.empty() ? "" : folders.front().c_str());
            if (!folders.empty()) folders.erase(folders.begin());
        }
        return S_OK;
    }
    int polls = 0;
};

class PrintFactory final : public KvComObject<PrintFactory, KvIids<IClassFactory, IID_IClassFactory>> {
public:
    // One object serves repeated creations, so the log of several jobs ends up in one place. The
    // fixture owns it; this pointer holds no reference of its own, and each creation gives the
    // caller one through the query.
    RecordingPrint* object = nullptr;
    HRESULT failure = S_OK;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID riid, void** out) override
    {
        *out = nullptr;
        if (FAILED(failure)) return failure;
        return object->QueryInterface(riid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

// Adds the print program's class to the viewer's fixture, with a recording object behind it. The
// real program is registered as well, so the test that makes creation fail can reach it.
class PrintWindow : public ViewerWindow {
protected:
    void SetUp() override
    {
        ViewerWindow::SetUp();
        ::RegSetValueA(HKEY_CLASSES_ROOT, "KavrenMediaExplorerPrint4.Document\\CLSID", REG_SZ, kPrintClsid, 0);
        ::RegSetValueA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kPrintClsid + "\\LocalServer32").c_str(), REG_SZ,
                       (std::string(kvModuleFolder()) + "/kmeprint").c_str(), 0);
        print = new RecordingPrint;
        print->AddRef();
        printFactory = new PrintFactory;
        printFactory->AddRef();
        printFactory->object = print;
        CLSID clsid{};
        ASSERT_TRUE(kvGuidFromStringA(kPrintClsid, &clsid));
        ASSERT_EQ(::CoRegisterClassObject(clsid, printFactory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &printCookie),
                  S_OK);
    }
    void TearDown() override
    {
        if (printCookie) ::CoRevokeClassObject(printCookie);
        ViewerWindow::TearDown();
        // Checked after the window is gone, because the end of the connection is what lets a print
        // program leave. One that stays fails the test and is ended.
        if (!printProgramsBecome(0))
            for (const std::string& name : printPrograms()) {
                ADD_FAILURE() << name << " still runs";
                const QDBusReply<uint> pid =
                    QDBusConnection::sessionBus().interface()->servicePid(QString::fromStdString(name));
                if (pid.isValid()) ::kill(pid_t(pid.value()), SIGTERM);
            }
        printFactory->Release();
        print->Release();
    }
    void printJob()
    {
        // Returns after the wait for the print program's dialog is over, so what is to happen
        // during the wait has to be arranged beforehand, by a timer for example.
        grid().SendMessage(WM_COMMAND, ID_PRINT_JOB);
        kmetest::drain();
    }
    RecordingPrint* print = nullptr;
    PrintFactory* printFactory = nullptr;
    DWORD printCookie = 0;
};

} // namespace

TEST_F(PrintWindow, APrintJobWaitsForThePrintProgramsDialogAndSendsTheFilesItsChoiceNames)
{
    fs::create_directories(folder + "/sub");
    // The watcher lists the folder again for the new sub-folder: the
    // selection is made after that.
    kmetest::pumpFor(500);
    // The pause before this gives the watcher time to notice the new sub-folder. Without it the
    // condition could hold at once, before the new reading has begun, and the reading would then
    // undo the selection.
    ASSERT_TRUE(kmetest::pumpUntil(
        [&] { return !CThreadAdresar::IsReading() && !Shared().readerRunning.load() && node("b.png"); }, 20000));
    const std::string a = path("a.png"), b = path("b.png");
    // The dialog's choice of files and what it must send: 0 the selected file, 1 the pictures of
    // the folder, 2 the folder and those below it, marked by a true value.
    struct Case {
        LONG files;
        std::string list;
        const char* whole;
    } cases[] = {
        {0, b, "F"},
        {1, a + "|" + b, "F"},
        {2, folder + "/|" + folder + "/sub", "T"},
    };
    grid().SendMessage(WM_COMMAND, kCmdDeselectAll);
    grid().SendMessage(kMsgPassState, WPARAM(node("b.png")->index), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        print->calls.clear();
        print->polls = 0;
        // Filled anew because the answers are used up during a job; after the first one just the
        // final 1 would be left and the browser would not wait.
        print->statuses = {6, 6, 1};
        print->choice = PrintChoice{1, c.files, 2, 3};
        // The browser goes on handling its messages while it waits: a
        // message posted meanwhile arrives before the job is sent.
        bool handled = false;
        size_t callsWhenHandled = 0;
        // Fires as soon as messages are handled, which happens within the browser's wait. The
        // number of calls kept at that moment is compared with the final one: it must be lower,
        // which proves that the job was sent after the wait.
        QTimer::singleShot(0, [&] {
            handled = true;
            callsWhenHandled = print->calls.size();
        });
        printJob();
        EXPECT_EQ(print->polls, 3) << "asked until the dialog closed";
        EXPECT_TRUE(handled);
        EXPECT_LT(callsWhenHandled, print->calls.size()) << "the job was sent only after the wait";
        // Each job connects anew: the one before ended with its connection.
        std::vector<Call> expected{{8, "T,T"}};
        expected.push_back({2, "0"});
        expected.push_back({7, "window"});
        expected.push_back({5, "&,&,&,&"});
        expected.push_back({2, "5"});
        // The user's choice comes back as the arguments of the job: information 1 as T, then the
        // list, the folder mark, the page selection 2 and the size 3.
        expected.push_back({4, std::string("T,[") + c.list + "]," + c.whole + ",2,3"});
        EXPECT_EQ(print->calls, expected);
        // The connection stays until the print program says its job ended.
        EXPECT_TRUE(grid().PrintJobOpen());
        print->calls.clear();
        // The broadcast by which the print program says that it is done. It closes the connection,
        // so the next case has to start again with a connecting call.
        frame->SendMessage(RegisteredMessages()[kMsgPrintEndJobBroadcast], 0, 0);
        kmetest::drain();
        EXPECT_EQ(print->calls, (std::vector<Call>{{8, "F,T"}}));
        EXPECT_FALSE(grid().PrintJobOpen());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PrintWindow, ACancelledOrEmptyJobClosesTheConnectionAndASecondJobWaits)
{
    // Cancelled in the dialog.
    print->statuses = {6, 2};
    printJob();
    EXPECT_EQ(print->calls.back(), (Call{8, "F,T"}));
    EXPECT_FALSE(grid().PrintJobOpen());
    // Accepted for the selected files, of which there are none.
    grid().SendMessage(WM_COMMAND, kCmdDeselectAll);
    print->calls.clear();
    print->statuses = {1};
    // The second value, 0, stands for the selected files, and nothing is selected. The dialog is
    // accepted all the same, so the connection is already open and has to be closed again after
    // the message.
    print->choice = PrintChoice{0, 0, 0, 0};
    printJob();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(IDS_NOTHING_TO_SHOW).str());
    EXPECT_EQ(print->calls.back(), (Call{8, "F,T"}));
    for (const Call& call : print->calls) EXPECT_NE(call.id, 4) << "nothing printed";
    // A job held by the print program: another one is refused with a word.
    print->choice = PrintChoice{0, 1, 0, 0};
    printJob();
    ASSERT_TRUE(grid().PrintJobOpen());
    print->calls.clear();
    printJob();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, text(IDS_PRINT_OPEN).str());
    EXPECT_TRUE(print->calls.empty());
    // While a folder is read, nothing starts.
    frame->SendMessage(RegisteredMessages()[kMsgPrintEndJobBroadcast], 0, 0);
    kmetest::drain();
    print->calls.clear();
    Shared().folderReading = 1;
    printJob();
    Shared().folderReading = 0;
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, text(IDS_STILL_READING).str());
    EXPECT_TRUE(print->calls.empty());
}

TEST_F(PrintWindow, ThePrintProgramsFolderJobGetsThePicturesOfEachFolderItReaches)
{
    const std::string empty = folder + "/empty", more = folder + "/more";
    fs::create_directories(empty);
    fs::create_directories(more);
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 10));
    ASSERT_TRUE(image.save(QString::fromStdString(more + "/c.png")));
    std::ofstream(more + "/notes.zzq") << "no picture";
    print->statuses = {1};
    // The choice of the folder with its sub-folders: the print program then asks for the pictures
    // of the folders one after another.
    print->choice = PrintChoice{0, 2, 0, 0};
    printJob();
    print->calls.clear();
    // The folder without pictures is passed by; then the answer's end.
    print->folders = {empty, more};
    frame->SendMessage(RegisteredMessages()[kMsgPrintShowFolderBroadcast], 0, 0);
    kmetest::drain();
    // Two questions and one list: the empty folder is passed over, and the next one gives c.png
    // without the file that is no picture.
    EXPECT_EQ(print->calls, (std::vector<Call>{{3, ""}, {3, ""}, {1, "[" + more + "/c.png]"}}));
    frame->SendMessage(RegisteredMessages()[kMsgPrintEndJobBroadcast], 0, 0);
    kmetest::drain();
}

TEST_F(PrintWindow, ClosingWhileTheJobIsHeldAsksAndCancelsItOnYes)
{
    print->statuses = {1};
    printJob();
    ASSERT_TRUE(grid().PrintJobOpen());
    print->calls.clear();
    // Replaces the fixture's handler, which answers OK, by one that says No. A box with Yes and No
    // needs one of these two answers for the test to tell staying from closing.
    kvSetMessageBoxAnswerer([this](HWND, const char* t, const char*, UINT type) {
        boxes.push_back({t ? t : "", type});
        return IDNO;
    });
    frame->SendMessage(WM_CLOSE);
    kmetest::drain();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text(IDS_PRINT_RUNNING).str());
    EXPECT_EQ(boxes[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_TRUE(::IsWindow(frame->m_hWnd)) << "No keeps the window";
    EXPECT_TRUE(print->calls.empty());
    kvSetMessageBoxAnswerer([this](HWND, const char* t, const char*, UINT type) {
        boxes.push_back({t ? t : "", type});
        return IDYES;
    });
    frame->SendMessage(WM_CLOSE);
    kmetest::drain();
    ASSERT_FALSE(print->calls.empty());
    // Just the first call is checked: the job has to be cancelled before the connection is taken
    // down.
    EXPECT_EQ(print->calls.front(), (Call{6, ""})) << "the job cancelled first";
    closeBrowser();
}

TEST_F(PrintWindow, TheRealPrintProgramIsReachedByItsMessagesAfterAnotherCreationError)
{
    ASSERT_TRUE(KvBusAvailable());
    printFactory->failure = E_NOINTERFACE;
    kgs::SaveAppRegInt("Dlgs\\ErrorOLE", "NoWarn", 0);
    // While its dialog is open the browser waits; the print program then
    // goes away, which ends the wait and the connection.
    bool polled = false;
    // The command that starts the job does not return while the dialog is open, so a timer does
    // the test's part from within the browser's wait.
    auto* killer = new QTimer;
    QObject::connect(killer, &QTimer::timeout, [&, killer] {
        const std::set<std::string> running = printPrograms();
        // The program may not be on the bus yet, or its dialog may not be up. The callback then
        // returns and the timer tries again, so the program is ended just when the status 6 shows
        // that the browser has something to wait for.
        if (running.empty()) return;
        // The table's form of GetPrintData against the print program's own server.
        LRESULT status = 0;
        KvOAData data;
        if (!KvBusSendMessage(*running.begin(), "KavrenPrintOAGetPrintData", 0, reinterpret_cast<LPARAM>(&data),
                              &status) ||
            status != 6)
            return;
        polled = true;
        killer->stop();
        // Deleted later, because this code runs inside the timer's own signal.
        killer->deleteLater();
        const QDBusReply<uint> pid =
            QDBusConnection::sessionBus().interface()->servicePid(QString::fromStdString(*running.begin()));
        if (pid.isValid()) ::kill(pid_t(pid.value()), SIGTERM);
    });
    killer->start(100);
    printJob();
    EXPECT_TRUE(polled) << "the print program's dialog was up, by its own status";
    EXPECT_TRUE(print->calls.empty()) << "no automation once fallen back";
    EXPECT_TRUE(boxes.empty()) << "the warning switched off";
    // The program went away without any message that the job had ended. The wait and the
    // connection must end all the same, or the browser would go on refusing new jobs.
    EXPECT_FALSE(grid().PrintJobOpen());
    EXPECT_TRUE(printProgramsBecome(0));
}

namespace {

// What an update handler told a command.
struct EnableProbe : CCmdUI {
    // -1 until a handler answers, then 0 or 1, so a command that nobody answered for can be told
    // from a disabled one.
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

int enabledOf(CMainFrame* frame, UINT id)
{
    EnableProbe p;
    p.m_nID = id;
    // Asks through the same update routine that menus use. As in MFC, TRUE disables a command for
    // which no handler is found.
    p.DoUpdate(frame, TRUE);
    return p.enabled;
}

} // namespace

TEST_F(ViewerWindow, TheSelectedFilesGoByMailWhileTheProfileSaysMailIsInstalled)
{
    // The desktop's mail program is a test handler of mailto: addresses that
    // keeps the address it is given.
    const std::string root = kmetest::scratch() + "/mail";
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(data && config);
    fs::create_directories(root + "/bin");
    fs::create_directories(std::string(data) + "/applications");
    fs::create_directories(config);
    const std::string kept = root + "/mailto.txt";
    // Keeps the single argument it is given, without a newline, so the file holds exactly the
    // address to be parsed below.
    std::ofstream(root + "/bin/kv-test-mail") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << kept << "'\n";
    fs::permissions(root + "/bin/kv-test-mail", fs::perms::owner_all);
    std::ofstream(std::string(data) + "/applications/kv-test-mail.desktop")
        << "[Desktop Entry]\nType=Application\nName=Mail\nExec=" << root
        << "/bin/kv-test-mail %u\nMimeType=x-scheme-handler/mailto;\n";
    std::ofstream(std::string(config) + "/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/mailto=kv-test-mail.desktop\n";
    // Copied into strings before the variables are changed, since the pointers from getenv need
    // not stay valid after setenv.
    const std::string pathWas = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    const char* display = std::getenv("DISPLAY");
    const std::string displayWas = display ? display : "";
    // Desktop helpers such as xdg-open read these to prefer the tools of one desktop or a certain
    // browser. Without them the handler registered above decides.
    for (const char* v : {"XDG_CURRENT_DESKTOP", "DE", "BROWSER"}) ::unsetenv(v);
    ::setenv("DISPLAY", ":kv-test", 1);
    ::setenv("PATH", (root + "/bin:/usr/bin:/bin").c_str(), 1);

    grid().SendMessage(WM_COMMAND, kCmdDeselectAll);
    EXPECT_EQ(enabledOf(frame, ID_SEND_MAIL), 0) << "nothing selected";
    frame->SendMessage(WM_COMMAND, ID_SEND_MAIL);
    // Gives a mail program started by mistake the time to write its file, so the check that
    // follows means something.
    kmetest::pumpFor(300);
    EXPECT_FALSE(fs::exists(kept)) << "a disabled command sends nothing";
    grid().SendMessage(WM_COMMAND, kCmdSelectAll);
    kmetest::drain();
    struct Case {
        const char* written; // MAIL/MAPI in the profile, or none
        const char* path;
        int enabled;
    } cases[] = {
        {nullptr, "/usr/bin:/bin", 1}, // the desktop's mail program is installed
        {"0", "/usr/bin:/bin", 0},     // the profile says no
        {nullptr, "/nowhere", 0},      // no mail program
    };
    // In the last case the test's own mail handler is still on the search path but the system's
    // tools are not, and the command is expected to be disabled. A null value for the profile
    // removes the entry, as opposed to writing an empty one.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.written ? c.written : "-") + " " + c.path);
        ::WriteProfileStringA("MAIL", "MAPI", c.written);
        ::setenv("PATH", (root + "/bin:" + c.path).c_str(), 1);
        EXPECT_EQ(enabledOf(frame, ID_SEND_MAIL), c.enabled);
    }
    ::WriteProfileStringA("MAIL", "MAPI", nullptr);
    ::setenv("PATH", (root + "/bin:/usr/bin:/bin").c_str(), 1);
    frame->SendMessage(WM_COMMAND, ID_SEND_MAIL);
    // The handler runs as a program of its own and creates the file before it fills it, so the
    // wait asks for content.
    EXPECT_TRUE(kmetest::pumpUntil([&] { return fs::exists(kept) && fs::file_size(kept) > 0; }, 10000));
    std::ifstream in(kept);
    const std::string mailto((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QUrl url(QString::fromStdString(mailto));
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    std::vector<std::string> attached;
    // The address carries one "attach" value per file. Reading them fully decoded gives back plain
    // paths, which are compared in the order of the listing.
    for (const QString& v : QUrlQuery(url).allQueryItemValues(QStringLiteral("attach"), QUrl::FullyDecoded))
        attached.push_back(v.toStdString());
    EXPECT_EQ(attached, (std::vector<std::string>{path("a.png"), path("b.png")})) << "the selected files, no folder";
    EXPECT_TRUE(boxes.empty()) << "sent without a word";

    ::setenv("PATH", pathWas.c_str(), 1);
    // A variable that was not set before is removed again and not left behind as an empty one,
    // which programs can treat differently.
    if (display)
        ::setenv("DISPLAY", displayWas.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}
