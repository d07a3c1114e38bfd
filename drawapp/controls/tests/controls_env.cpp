/*
 * Brings up the runtime, the pinned fonts and the resource module before the first test, and takes
 * the runtime and the fonts down after the last. A test puts a control into a Parent, drives it
 * with Mouse or Click, which hand a Qt event to its widget and then empty both message queues, and
 * checks what OnWndMsg stored in heard and picked. Pictures come from Grab for live windows and
 * from Canvas for drawing into a memory DC. Shell and Python run outside programs whose output
 * serves as an independent answer.
 */
#include "controls_env.h"
#include "kv_test_scratch.h"

#include "kmf/runtime/library.h"
#include "kv_test_fonts.h"
#include "mfc/app.h"
#include "win/module.h"
#include "win/user_qt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace ctltest {

namespace {

std::unique_ptr<KvPinnedFonts> g_fonts;
HMODULE g_resources = nullptr;

class ControlsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_fonts = std::make_unique<KvPinnedFonts>();
        ASSERT_TRUE(g_fonts->pin({kKvLiberationFonts, kKvDejaVuFonts}, {{"sans-serif", "DejaVu Sans"}}));
        ASSERT_GE(KmfInit(1, nullptr, nullptr), 0);
        g_resources = LoadLibraryA("MorvaneRes.dll");
        // A fatal failure here leaves SetUp before a null module can become the resource handle,
        // and gtest then runs no tests.
        ASSERT_NE(g_resources, nullptr);
        AfxSetResourceHandle(g_resources);
    }
    void TearDown() override
    {
        // Taken down in reverse of SetUp: the runtime stops while the fonts are still pinned.
        KmfDone(0);
        g_fonts.reset();
    }
};

// The initialiser registers the environment before main runs; gtest owns the object from then on,
// so it must not be deleted here.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ControlsEnvironment);

} // namespace

Parent::Parent()
{
    CreateEx(0, AfxWndClassName(), "controls", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 420, 300, nullptr, nullptr);
}

Parent::~Parent()
{
    // Destroying the window in this destructor, not in the base, lets its last messages still
    // reach OnWndMsg while heard and picked exist. The handle is null if a test has already
    // destroyed the window.
    if (m_hWnd) DestroyWindow();
}

std::vector<UINT> Parent::commands(int id) const
{
    std::vector<UINT> out;
    for (const Heard& h : heard)
        if (h.message == WM_COMMAND && LOWORD(h.wParam) == id) out.push_back(HIWORD(h.wParam));
    return out;
}

BOOL Parent::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND || message == WM_NOTIFY || (message >= WM_USER && message < WM_USER + 200)) {
        heard.push_back({message, wParam, lParam});
        // For these two messages wParam is a pointer, and heard keeps just the pointer, so the
        // colour is copied while the sender's variable is still alive.
        if (message == WM_USER + 120 || message == WM_USER + 121)
            picked.push_back(*reinterpret_cast<COLORREF*>(wParam));
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

void Drain()
{
    // Handling a window message can queue Qt work and the reverse, so the two queues are emptied
    // in turn, four times over.
    for (int i = 0; i < 4; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (AfxGetApp() && AfxGetApp()->PreTranslateMessage(&msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QWidget* InputWidget(HWND window)
{
    QWidget* frame = kvWidgetOfWindow(window);
    if (!frame) return nullptr;
    // children() also returns objects that are not widgets; the cast skips them. A frame without a
    // child widget takes the input itself.
    for (QObject* c : frame->children())
        if (auto* w = qobject_cast<QWidget*>(c)) return w;
    return frame;
}

void Mouse(HWND window, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers)
{
    QWidget* w = InputWidget(window);
    ASSERT_NE(w, nullptr);
    // Qt reports no button for a move, and the held buttons as they are after the event, so a
    // release holds none. A move here counts as a drag with the left button down.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, modifiers);
    QApplication::sendEvent(w, &e);
    Drain();
}

void Click(HWND window, QPoint at)
{
    Mouse(window, QEvent::MouseButtonPress, at);
    Mouse(window, QEvent::MouseButtonRelease, at);
}

QImage Grab(HWND window)
{
    Drain();
    QWidget* w = kvWidgetOfWindow(window);
    return w ? w->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

bool Save(const QImage& image, const std::string& name, int scale)
{
    QString dir = qEnvironmentVariable("KV_SCREENSHOTS");
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    dir += QStringLiteral("/controls");
    QDir().mkpath(dir);
    const QImage out = scale > 1 ? image.scaled(image.width() * scale, image.height() * scale) : image;
    return out.save(dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"));
}

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string Python(const std::string& program)
{
    std::string path = (KvTestScratch() / "kv-controls-py-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return {};
    ::close(fd);
    // The temporary stream is closed at the end of this statement, so the program is fully on disk
    // before Python opens it.
    std::ofstream(path) << program;
    std::string out = Shell(std::string(KV_PYTHON3) + " " + path);
    std::remove(path.c_str());
    return out;
}

Canvas::Canvas(int width, int height) : w(width), h(height)
{
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // Made from the screen DC, because a fresh memory DC holds a monochrome bitmap and would give
    // another one.
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = static_cast<HBITMAP>(SelectObject(dc, bitmap));
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

Canvas::~Canvas()
{
    // GDI does not delete a bitmap that is still selected, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

QImage Canvas::Image() const
{
    QImage shot(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF p = At(x, y);
            shot.setPixel(x, y, qRgb(GetRValue(p), GetGValue(p), GetBValue(p)));
        }
    return shot;
}

// A decimal-comma locale, compiled into a private folder once.
bool UseCommaLocale()
{
    static const bool made = [] {
        static std::string dir = (KvTestScratch() / "kv-controls-locale-XXXXXX").string();
        if (!mkdtemp(dir.data())) return false;
        const std::string command = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return false;
        // The C library looks up LOCPATH when setlocale runs, so it has to be set before the call
        // below.
        setenv("LOCPATH", dir.c_str(), 1);
        return true;
    }();
    return made && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

} // namespace ctltest
