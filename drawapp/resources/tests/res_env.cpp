/*
 * Prepares what the window and picture tests share: pinned fonts and one loaded library, kept in
 * two globals that a Google Test environment fills before the first test and clears after the
 * last. Library() is null outside that span. The other functions build picture paths, run waiting
 * messages and events, and save a window's image.
 */
#include "res_env.h"

#include "kv_test_fonts.h"
#include "win/user_qt.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace morvres {

namespace {

std::unique_ptr<KvPinnedFonts> g_fonts;
HMODULE g_library = nullptr;

// The templates' "MS Sans Serif" through the platform's alias; the rest in DejaVu.
class ResEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_fonts = std::make_unique<KvPinnedFonts>();
        ASSERT_TRUE(g_fonts->pin({kKvLiberationFonts, kKvDejaVuFonts}, {{"sans-serif", "DejaVu Sans"}}));
        g_library = LoadLibraryA("kdrawRes.dll");
        ASSERT_NE(g_library, nullptr);
    }
    void TearDown() override
    {
        if (g_library) FreeLibrary(g_library);
        g_library = nullptr;
        g_fonts.reset();
    }
};

// Registered during static initialisation, before the tests run. Google Test owns the object and
// deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ResEnvironment);

} // namespace

HMODULE Library()
{
    return g_library;
}

std::string ScreenshotPath(const std::string& name)
{
    QString dir = qEnvironmentVariable("KV_SCREENSHOTS");
    if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    dir += QStringLiteral("/morvaneres");
    QDir().mkpath(dir);
    return (dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png")).toStdString();
}

void Drain()
{
    // Handling a message can queue Qt events and the other way round, so the two queues are run in
    // turn, for four rounds.
    for (int i = 0; i < 4; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool ScreenshotWindow(HWND window, const std::string& name)
{
    QWidget* widget = kvWidgetOfWindow(window);
    if (!widget) return false;
    Drain();
    return widget->grab().toImage().save(QString::fromStdString(ScreenshotPath(name)));
}

} // namespace morvres
