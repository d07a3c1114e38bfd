// The style tests' environment (see style_env.h).
#include "style_env.h"
#include "kv_test_scratch.h"

#include "kmf/guids.h"
#include "kmf/interfaces/notification.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace styletest {

// The directory is made once, on the first call, and the environment is pointed into it at the
// same time. It has to be called before the core starts, as started() does, so that settings and
// caches land there and not in the user's home.
const std::string& scratch()
{
    static std::string dir = [] {
        std::string tmpl = (KvTestScratch() / "kdraw-styles-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in tmpl itself and returns null on
        // failure, in which case /tmp is used.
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

class StyleTestApp final : public CWinApp {
public:
    StyleTestApp() : CWinApp("Kavren Draw 4") {}
};

// Set as soon as the core is initialised, not when started() succeeds, so the shutdown also runs
// if a later step of the start fails.
bool g_started = false;

// The core shuts down after the last test, as the program's exit does it.
class CoreShutDown final : public ::testing::Environment {
public:
    void TearDown() override
    {
        // The flag is read instead of calling started(), which would start the core just to end it
        // when no test had needed it.
        if (g_started) EXPECT_EQ(KmfDone(0), 0);
        g_started = false;
    }
};
// Registering from a static initialiser gets it in before the tests run. The framework owns the
// object and deletes it; the pointer must not be deleted here.
const auto* g_shutDown = ::testing::AddGlobalTestEnvironment(new CoreShutDown);

} // namespace

bool started()
{
    // The outcome is kept for the whole run, so a failed start is not tried again and each later
    // caller gets the same false.
    static const bool ok = [] {
        scratch();
        static StyleTestApp app;
        if (KmfInit(1, nullptr, nullptr) < 0) return false;
        g_started = true;
        HINSTANCE resources = KmfGetResourceInstExt();
        if (!resources) return false;
        AfxSetResourceHandle(resources);
        return KmfGetTransportDocumentNR() != nullptr;
    }();
    return ok;
}

// Runs events until the queue reports nothing new in its low word. The limit of 1000 rounds keeps
// a window that posts to itself without end from hanging the test.
void drain()
{
    for (int i = 0; i < 1000; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!(::GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE | QS_INPUT) & 0xFFFF)) break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The caller owns the document's reference. Null means that the core, the service or the creation
// failed; the service's own reference is released either way.
IUnknown* newDocument()
{
    if (!started()) return nullptr;
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    if (!service) return nullptr;
    IUnknown* document = nullptr;
    if (FAILED(service->CreateDocument(&document, 0, 0))) document = nullptr;
    service->Release();
    return document;
}

HWND makeWindow()
{
    HWND window = ::CreateWindowExA(0, "STATIC", "drop here", WS_POPUP | WS_VISIBLE, 10, 10, 120, 90, nullptr, nullptr,
                                    nullptr, nullptr);
    // The messages of creation and first showing are handled here, so they do not mix with the
    // drag events a test sends later.
    drain();
    return window;
}

// Delivers one event directly to the window's widget and returns its answer, or false if there is
// no widget. A leave has no answer and counts as true. Types not listed are sent as a drop.
bool sendDrag(HWND window, int type, const QMimeData* mime, QPoint at)
{
    QWidget* to = kvWidgetOfWindow(window);
    if (!to) return false;
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    switch (type) {
    case QEvent::DragEnter: {
        QDragEnterEvent e(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
        return e.isAccepted();
    }
    case QEvent::DragMove: {
        QDragMoveEvent e(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
        return e.isAccepted();
    }
    case QEvent::DragLeave: {
        QDragLeaveEvent e;
        QApplication::sendEvent(to, &e);
        return true;
    }
    default: {
        QDropEvent e(at, actions, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
        // Copy and move are both offered, so acceptance alone is not enough: the target must also
        // have settled on copy.
        return e.isAccepted() && e.dropAction() == Qt::CopyAction;
    }
    }
}

std::string screenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d.toStdString();
}

bool saveScreenshot(const void* image, const char* name)
{
    // The cast is unchecked: the pointer has to be that of a QImage.
    const auto* picture = static_cast<const QImage*>(image);
    return picture->save(QString::fromStdString(screenshotDir() + "/" + name + ".png"));
}

Bytes block(DWORD styleKind, const std::vector<Bytes>& records)
{
    Bytes body;
    for (const Bytes& r : records) {
        // The stored length leaves out the padding. A record of 41 bytes is written with length 41
        // and three zero bytes after it, one of 44 with none; the outer remainder turns a padding
        // of 4 into 0.
        const DWORD length = static_cast<DWORD>(r.size());
        const auto* l = reinterpret_cast<const unsigned char*>(&length);
        body.insert(body.end(), l, l + 4);
        body.insert(body.end(), r.begin(), r.end());
        body.insert(body.end(), (4 - r.size() % 4) % 4, 0);
    }
    StyleHeader header{};
    header.headerSize = kKmfBlockHeaderSize;
    header.magic = kKmfBlockMagic;
    header.magic2 = kKmfBlockMagic2;
    header.unitsPerInch = kKmfBlockUnitsPerInch;
    header.styleKind = styleKind;
    // The size covers header, lengths, records and padding, which is why the body is built first.
    header.blockSize = static_cast<DWORD>(sizeof header + body.size());
    Bytes out(sizeof header);
    std::memcpy(out.data(), &header, sizeof header);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty result, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Answerer::Answerer()
{
    // The callback holds this object's address, so the destructor must take it out again. A null
    // text is still noted, as an empty string, so that texts has one entry for each box.
    kvSetMessageBoxAnswerer([this](HWND, const char* text, const char*, UINT) {
        texts.emplace_back(text ? text : "");
        return IDOK;
    });
}

Answerer::~Answerer()
{
    // This clears the answerer and does not bring back an earlier one, so two of them should not
    // be nested.
    kvSetMessageBoxAnswerer({});
}

} // namespace styletest
