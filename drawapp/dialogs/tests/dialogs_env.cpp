// The dialog tests' environment (see dialogs_env.h).
#include "dialogs_env.h"
#include "kv_test_scratch.h"

#include "galleries/color_grid.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace dlgtest {

// Runs real dialogs inside a test process and lets test code act while they are open. started()
// sets up the private directory, the application object and the core, in that order and once per
// process; the Document constructor calls it and stays empty if it failed. Modal runs block in
// DoModal, so whenShown() sets a timer beforehand: the dialog's own loop fires it, pending
// messages are drained, and the test's steps run from there. Those steps must also close the
// dialog, or the run does not return.
const std::string& scratch()
{
    // The lambda initialises a static, so the directory is made and the environment changed on the
    // first call alone; later calls return the same string.
    static std::string dir = [] {
        std::string tmpl = (KvTestScratch() / "kdraw-dialogs-XXXXXX").string();
        // mkdtemp fills in the X's in place, hence the writable copy in tmpl. If it fails, /tmp
        // itself serves as the home.
        const char* d = ::mkdtemp(tmpl.data());
        std::string s = d ? d : "/tmp";
        ::setenv("HOME", s.c_str(), 1);
        ::setenv("KAVREN_REGISTRY", (s + "/registry.db").c_str(), 1);
        ::setenv("KAVREN_PROFILE_DIR", s.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (s + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s + "/cache").c_str(), 1);
        ::setenv("TMPDIR", s.c_str(), 1);
        return s;
    }();
    return dir;
}

namespace {

class DialogTestApp final : public CWinApp {
public:
    DialogTestApp() : CWinApp("Kavren Draw 4") {}
};

bool g_started = false;

class CoreShutDown final : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Skipped when KmfInit never succeeded, as there is then nothing to shut down.
        if (g_started) EXPECT_EQ(KmfDone(0), 0);
        g_started = false;
    }
};
// GoogleTest owns the environment from here on and tears it down after the last test, so it is not
// deleted here.
const auto* g_shutDown = ::testing::AddGlobalTestEnvironment(new CoreShutDown);

CKWDoc* g_active = nullptr;
CKWDoc* activeDocument()
{
    return g_active;
}

std::string screenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d.toStdString();
}

} // namespace

bool started()
{
    static const bool ok = [] {
        scratch();
        // Static because the application object must outlive this lambda. It comes after
        // scratch(), so it already sees the redirected home and registry.
        static DialogTestApp app;
        if (KmfInit(1, nullptr, nullptr) < 0) return false;
        // Set before the resource check, so the core is still shut down at the end when the
        // resources turn out to be missing.
        g_started = true;
        HINSTANCE resources = KmfGetResourceInstExt();
        if (!resources) return false;
        AfxSetResourceHandle(resources);
        // The table is passed by address and must stay alive, hence static. It holds a function
        // and not a document, so Documents can come and go without registering again.
        static const ColorGridServices services{&activeDocument, nullptr};
        SetColorGridServices(&services);
        return true;
    }();
    return ok;
}

void drain()
{
    // The cap keeps a window that repaints or posts to itself without end from hanging the test.
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!(::GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

Document::Document()
{
    if (!started()) return;
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    if (!service) return;
    // On failure both pointers end up null, so doc() gives null, addPalette() gives -1 and
    // activate() gives false.
    if (FAILED(service->CreateDocument(&m_object, 0, 0))) m_object = nullptr;
    service->Release();
    m_doc = m_object ? KmfGetKWDocFromIUnknownNR(m_object) : nullptr;
    g_active = m_doc;
}

Document::~Document()
{
    // Cleared before the release so that the grids cannot reach a dying document while drain()
    // runs. A newer Document that has taken over g_active is left alone.
    if (g_active == m_doc) g_active = nullptr;
    if (m_object) m_object->Release();
    drain();
}

int Document::addPalette(const char* name, const std::vector<COLORREF>& colours)
{
    if (!m_doc) return -1;
    auto* p = new CKWPalette;
    p->Create(name, 0, 1);
    for (COLORREF c : colours) {
        CColor colour(c);
        p->AddColor(&colour);
    }
    if (!m_doc->InsertPalette(p, -1)) return -1;
    // The new palette is the last one, so its number is the count less one: added to a document
    // with two palettes, it gets number 2.
    return m_doc->GetNumPalettes() - 1;
}

bool Document::activate()
{
    IMorDocument* document = nullptr;
    if (!m_object || FAILED(m_object->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document))))
        return false;
    const bool ok = SUCCEEDED(document->Activate());
    document->Release();
    return ok;
}

namespace {

void whenShown(std::function<bool()> ready, std::function<void()> steps, int tries = 400)
{
    // Polls again every 5 ms with one try fewer, so 400 tries give up after about two seconds.
    QTimer::singleShot(5, [ready = std::move(ready), steps = std::move(steps), tries]() mutable {
        if (ready()) {
            drain();
            steps();
        } else if (tries > 0) {
            whenShown(std::move(ready), std::move(steps), tries - 1);
        } else {
            ADD_FAILURE() << "the dialog never showed";
        }
    });
}

} // namespace

INT_PTR runModal(CDialog& dialog, std::function<void(CDialog&)> steps)
{
    // Capturing the dialog by reference works because DoModal below does not return until the
    // dialog has closed.
    whenShown([&dialog] { return dialog.m_hWnd && ::IsWindowVisible(dialog.m_hWnd); },
              [&dialog, steps = std::move(steps)] { steps(dialog); });
    return dialog.DoModal();
}

INT_PTR runSheet(CPropertySheet& sheet, std::function<void(HWND)> steps)
{
    auto shown = [&sheet]() -> CPropertyPage* {
        // Pages without a window yet are passed over; the first visible one leads to the sheet
        // through its parent.
        for (int i = 0; i < sheet.GetPageCount(); ++i)
            if (CPropertyPage* page = sheet.GetPage(i); page->m_hWnd && ::IsWindowVisible(page->m_hWnd)) return page;
        return nullptr;
    };
    whenShown([shown] { return shown() != nullptr; },
              [shown, steps = std::move(steps)] { steps(::GetParent(shown()->m_hWnd)); });
    return sheet.DoModal();
}

HWND activePopup(HWND except)
{
    HWND found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        HWND h = kvWindowOfWidget(w);
        // A dialog that has a modal popup above it is normally disabled, so this check leaves the
        // popup and not the dialog under it.
        if (!h || h == except || !::IsWindowVisible(h) || !::IsWindowEnabled(h)) continue;
        if (!(::GetWindowLongA(h, GWL_STYLE) & WS_CAPTION)) continue;
        found = h;
    }
    return found;
}

void onNextPopup(HWND over, std::function<void(HWND)> steps)
{
    // Shared by both closures: the poll writes the window it found and the steps read it. Call
    // this before the action that opens the popup, since that action may block until the popup
    // closes.
    auto popup = std::make_shared<HWND>(nullptr);
    whenShown(
        [over, popup] {
            *popup = activePopup(over);
            return *popup != nullptr && ::GetWindow(*popup, GW_OWNER) == over;
        },
        [popup, steps = std::move(steps)] { steps(*popup); });
}

HWND item(CDialog& dialog, int id)
{
    return ::GetDlgItem(dialog.m_hWnd, id);
}

bool screenshot(HWND window, const char* name)
{
    QWidget* w = kvWidgetOfWindow(window);
    if (!w) return false;
    drain();
    const QImage image = w->grab().toImage();
    return image.save(QString::fromStdString(screenshotDir() + "/" + name + ".png"));
}

QImage grab(HWND window)
{
    QWidget* w = kvWidgetOfWindow(window);
    if (!w) return {};
    drain();
    return w->grab().toImage();
}

std::string text(HWND window)
{
    // Longer text is cut to 511 characters and the closing zero.
    char buffer[512] = {};
    ::GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

void setText(HWND window, const char* value)
{
    ::SetWindowTextA(window, value);
}

bool isChecked(HWND window)
{
    return ::SendMessageA(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void pressEscape()
{
    // Posted rather than sent, so the keys pass through the modal loop like typed ones; they are
    // still unhandled when this returns.
    HWND focus = ::GetFocus();
    ::PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0);
    ::PostMessageA(focus, WM_KEYUP, VK_ESCAPE, 0);
}

void holdShift(bool down)
{
    // The current state is read first so that only Shift changes. It stays held until a call with
    // false.
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    ::SetKeyboardState(keys);
}

Answerer::Answerer()
{
    // The handler keeps a pointer to this object, so the destructor must remove it. A second
    // Answerer would replace the first one's handler.
    kvSetMessageBoxAnswerer([this](HWND, const char* text, const char*, UINT) {
        texts.emplace_back(text ? text : "");
        return IDOK;
    });
}

Answerer::~Answerer()
{
    kvSetMessageBoxAnswerer({});
}

} // namespace dlgtest
