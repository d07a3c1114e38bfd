// One drag step on each colour-model control of the colour mixer: the
// marker moved, the colour updated, the stale image rebuilt and painted, the
// page's edits written, and the control's picture taken as it shows.
// Argument 1 is the model (0 RGB, 1 CMYK, 2 HSB, 3 HSL), argument 2 the part
// dragged (0 the area, which rebuilds the slider; 1 the slider, which
// rebuilds the area of RGB and CMYK). Beside it Qt's own colour dialog given
// the same colour and painted with grab().
#include <benchmark/benchmark.h>

#include "controls/color_model.h"

#include "kmf/runtime/color.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/module.h"
#include "win/user.h"
#include "win/user_qt.h"

#include <QApplication>
#include <QColorDialog>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// A page with the edits a model page has, written as the page writes them.
class Page final : public CWnd, public CColorModelHost {
public:
    Page()
    {
        CreateEx(0, AfxWndClassName(), "page", WS_POPUP | WS_VISIBLE, 0, 0, 420, 220, nullptr, nullptr);
        for (int i = 0; i < 4; ++i)
            edits[i] = ::CreateWindowExA(0, "Edit", "0", WS_CHILD | WS_VISIBLE, 260, 10 + 30 * i, 60, 22, m_hWnd,
                                         nullptr, nullptr, nullptr);
    }
    ~Page() override
    {
        if (m_hWnd) DestroyWindow();
    }
    void ShowMixedColor(COLORREF rgb) override { mixed = rgb; }
    void SetUpdating(BOOL) override {}
    void WriteComponents(const double* values, int count) override
    {
        for (int i = 0; i < count && i < 4; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "%3.0f", values[i]);
            ::SetWindowTextA(edits[i], text);
        }
    }
    void OnControlColor(CColor*) override {}
    HWND edits[4] = {};
    COLORREF mixed = 0;
};

struct Scene {
    Scene()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = new QApplication(argc, argv);
        ok = KmfInit(1, nullptr, nullptr) >= 0;
        if (HMODULE resources = LoadLibraryA("MorvaneRes.dll")) AfxSetResourceHandle(resources);
    }
    int argc = 1;
    char name[8] = "bench";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    bool ok = false;
};

Scene& scene()
{
    static Scene s;
    return s;
}

std::unique_ptr<CColorModelCtrl> makeCtrl(int model)
{
    switch (model) {
    case 0: return std::make_unique<CRGBModelCtrl>();
    case 1: return std::make_unique<CCMYKModelCtrl>();
    case 2: return std::make_unique<CHSBModelCtrl>();
    default: return std::make_unique<CHSLModelCtrl>();
    }
}

void drain()
{
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    QCoreApplication::processEvents();
}

void BM_ModelDrag(benchmark::State& state)
{
    if (!scene().ok) {
        state.SkipWithError("the core did not start");
        return;
    }
    const int model = int(state.range(0));
    const bool slider = state.range(1) != 0;
    Page page;
    auto ctrl = makeCtrl(model);
    if (!ctrl->CreateIn(&page, 1000)) {
        state.SkipWithError("no control");
        return;
    }
    drain();
    QWidget* widget = kvWidgetOfWindow(ctrl->m_hWnd);
    const int x0 = slider ? 226 : 40, y0 = 60;
    ctrl->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
    int step = 0;
    for (auto _ : state) {
        // Along a row of the area, or up and down the slider.
        const int d = (step++ % 100) + 1;
        const int x = slider ? x0 : x0 + d, y = slider ? y0 + d : y0 + d / 3;
        ctrl->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
        QPixmap shown = widget ? widget->grab() : QPixmap();
        benchmark::DoNotOptimize(shown);
    }
    ctrl->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x0, y0));
    drain();
}
BENCHMARK(BM_ModelDrag)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_ModelDrag_PeerQColorDialog(benchmark::State& state)
{
    scene();
    QColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.show();
    QCoreApplication::processEvents();
    int step = 0;
    for (auto _ : state) {
        const int d = (step++ % 100) + 1;
        dialog.setCurrentColor(QColor::fromHsv((d * 3) % 360, 200, 100 + d));
        QPixmap shown = dialog.grab();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["goal"] = 1.0;
}
BENCHMARK(BM_ModelDrag_PeerQColorDialog)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
