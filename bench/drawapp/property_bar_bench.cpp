// From a toolbox click to the context property bar laid out and painted for
// the new tool: the drawing program's Edit and Objects buttons in turn
// (Objects on rectangles: its buttons, the "Rounding:" label and the
// rounding field over sixteen places; Edit: thirty-two places of buttons
// and gaps), each time the bar repainted at once. Beside it Qt's own
// QToolBar relayout of the same places with the same kinds of widgets
// (tool buttons with 16-pixel images, fixed gaps, a label and a line edit),
// done by hiding the old tool's actions and showing the new tool's (taking
// the actions off and putting them on again grows slower with every round
// in Qt 6.4, so it is no measure).
#include <benchmark/benchmark.h>

#include "exe_app.h"
#include "main_frame.h"

#include "win/registry.h"
#include "win/module.h"
#include "win/user_qt.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QToolBar>
#include <QWidgetAction>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Program {
    Program()
    {
        char home[] = "/tmp/kdraw-bench-XXXXXX";
        const char* dir = ::mkdtemp(home);
        const std::string s = dir ? dir : "/tmp";
        ::setenv("HOME", s.c_str(), 1);
        ::setenv("KAVREN_REGISTRY", (s + "/registry.db").c_str(), 1);
        ::setenv("KAVREN_PROFILE_DIR", s.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (s + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s + "/config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s + "/cache").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = new QApplication(argc, argv);
        // The core sees itself inside the drawing program and starts its tools.
        ::LoadLibraryA(KMF_FAKE_DRAWAPP_PATH);
        // A person who has turned the start-up tip off: no modal tip in the start.
        HKEY tip = nullptr;
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KAVREN\\Kavren Draw 4\\Tip", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &tip, nullptr) == ERROR_SUCCESS) {
            const DWORD off = 1;
            ::RegSetValueExA(tip, "StartUp", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
            ::RegCloseKey(tip);
        }
        app = new CExeApp;
        app->SetCommandLine(1, nullptr);
        ok = app->InitInstance();
        frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
        ok = ok && frame && frame->Toolbar(kdraw::kBarAlternate);
        Pump();
    }
    static void Pump()
    {
        for (int i = 0; i < 100; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // One toolbox click and the bar painted for it.
    void Click(UINT command)
    {
        frame->SendMessage(WM_COMMAND, command, 0);
        if (QWidget* bar = kvWidgetOfWindow(frame->Toolbar(kdraw::kBarAlternate)->m_hWnd)) bar->repaint();
    }
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    CExeApp* app = nullptr;
    CMainFrame* frame = nullptr;
    bool ok = false;
};

Program& program()
{
    static Program* p = new Program;
    return *p;
}

void BM_ToolboxToPropertyBar(benchmark::State& state)
{
    Program& p = program();
    if (!p.ok) {
        state.SkipWithError("the program did not start");
        return;
    }
    // The two layouts the clicks give: sixteen and thirty-two places.
    p.Click(20156);
    const int objects = p.frame->Toolbar(kdraw::kBarAlternate)->GetCount();
    p.Click(20154);
    if (objects != 16 || p.frame->Toolbar(kdraw::kBarAlternate)->GetCount() != 32) {
        state.SkipWithError("the clicks do not lay the bar out");
        return;
    }
    for (auto _ : state) {
        p.Click(20156); // Objects
        p.Click(20154); // Edit
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_ToolboxToPropertyBar)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same places on Qt's toolbar.
struct QtBar {
    QtBar()
    {
        program();
        bar = new QToolBar;
        bar->setIconSize(QSize(16, 16));
        bar->setFixedSize(660, 32);
        QPixmap image(16, 16);
        image.fill(Qt::darkBlue);
        auto button = [&] {
            auto* a = new QAction(QIcon(image), QStringLiteral("Tool"), bar);
            return a;
        };
        auto gap = [&](int width) {
            auto* w = new QWidget;
            w->setFixedSize(width, 22);
            auto* a = new QWidgetAction(bar);
            a->setDefaultWidget(w);
            return static_cast<QAction*>(a);
        };
        auto control = [&](QWidget* w, int width) {
            w->setFixedSize(width, 20);
            auto* a = new QWidgetAction(bar);
            a->setDefaultWidget(w);
            return static_cast<QAction*>(a);
        };
        // Edit: nineteen buttons and gaps, then thirteen gaps of 9.
        for (int i = 0; i < 19; ++i)
            edit.push_back(i == 1 || i == 5 || i == 7 || i == 12 || i == 15 || i == 18 ? gap(8) : button());
        for (int i = 19; i < 32; ++i) edit.push_back(gap(9));
        // Objects on rectangles: two buttons, a gap, four buttons, a gap,
        // the label and the field, six gaps of 9.
        objects = {button(),
                   button(),
                   gap(8),
                   button(),
                   button(),
                   button(),
                   button(),
                   gap(8),
                   control(new QLabel(QStringLiteral("Rounding:")), 56),
                   control(new QLineEdit(QStringLiteral("0.00 mm")), 75)};
        for (int i = 10; i < 16; ++i) objects.push_back(gap(9));
        bar->addActions(objects);
        bar->addActions(edit);
        for (QAction* a : objects) a->setVisible(false);
        bar->show();
        Program::Pump();
    }
    // The other tool's places hidden, this one's shown: the toolbar lays
    // itself out again.
    void Show(const QList<QAction*>& shown, const QList<QAction*>& hidden)
    {
        for (QAction* a : hidden) a->setVisible(false);
        for (QAction* a : shown) a->setVisible(true);
        bar->repaint();
    }
    QToolBar* bar = nullptr;
    QList<QAction*> edit, objects;
};

void BM_ToolboxToPropertyBar_PeerQToolBar(benchmark::State& state)
{
    static QtBar* qt = new QtBar;
    for (auto _ : state) {
        qt->Show(qt->objects, qt->edit);
        qt->Show(qt->edit, qt->objects);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    state.counters["goal"] = 2.0;
}
BENCHMARK(BM_ToolboxToPropertyBar_PeerQToolBar)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
