// The transparency image window's repaint per scroll step of a 4000 x 3000
// photograph with a mask, in an 800 x 600 window at 100 % and at 25 %: the
// scroll message, the window scrolled and the strip it uncovered painted
// (and, without a goal, the whole window painted after a scroll step).
// Beside it QPainter drawing the same region of a QImage of the picture at
// the same scale (fast transformation) into an image of the window's size.
#include <benchmark/benchmark.h>

#include "dialogs/image_mask_wnd.h"

#include "kbl32c.h"
#include "mfc/app.h"
#include "win/user.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kPhotoW = 4000, kPhotoH = 3000;
constexpr int kStep = 40; // pixels per scroll step

struct Scene {
    Scene()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        qt = new QApplication(argc, argv);
        photo = KBLCreateImage(kPhotoW, kPhotoH, 24);
        mask = KBLCreateImage(kPhotoW, kPhotoH, 1);
        if (!photo || !mask || !RegisterImageWindowClass()) return;
        // A picture of smooth colour ramps, a quarter of it masked.
        BYTE* bits = KBLGetBits(photo);
        const int stride = KBLCalcScanBytes(kPhotoW, 24);
        for (int y = 0; y < kPhotoH; ++y)
            for (int x = 0; x < kPhotoW; ++x) {
                BYTE* p = bits + size_t(y) * size_t(stride) + size_t(3 * x);
                p[0] = BYTE(x * 255 / kPhotoW);
                p[1] = BYTE(y * 255 / kPhotoH);
                p[2] = BYTE((x + y) & 0xFF);
            }
        const int maskStride = KBLCalcScanBytes(kPhotoW, 1);
        for (int y = 0; y < kPhotoH / 2; ++y)
            std::memset(KBLGetBits(mask) + size_t(y) * size_t(maskStride), 0xFF, size_t(maskStride / 2));
        window = ::CreateWindowExA(0, "IMGWND4", "mask", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                   AfxGetInstanceHandle(), nullptr);
        wnd = static_cast<CImageMaskWnd*>(CWnd::FromHandlePermanent(window));
        if (!wnd) return;
        wnd->SetImages(photo, mask, TRUE);
        // The peer's picture: the same pixels as a QImage.
        peer = QImage(kPhotoW, kPhotoH, QImage::Format_RGB32);
        for (int y = 0; y < kPhotoH; ++y) {
            const BYTE* row = bits + size_t(kPhotoH - 1 - y) * size_t(stride);
            auto* out = reinterpret_cast<QRgb*>(peer.scanLine(y));
            for (int x = 0; x < kPhotoW; ++x) out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        }
        ok = true;
    }
    void scroll()
    {
        const POINT at = wnd->ScrollPosition();
        const int to = at.x + kStep * direction;
        ::SendMessageA(window, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, to), 0);
        if (wnd->ScrollPosition().x == at.x)
            direction = -direction;
        else if (wnd->ScrollPosition().x != to)
            direction = -direction;
    }
    int argc = 1;
    char name[20] = "mask_window_bench";
    char* argv[2] = {name, nullptr};
    QApplication* qt = nullptr;
    short photo = 0, mask = 0;
    HWND window = nullptr;
    CImageMaskWnd* wnd = nullptr;
    QImage peer;
    int direction = 1;
    bool ok = false;
};

Scene& TheScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

void BM_MaskWindowRepaintPerScrollStep(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no mask window");
        return;
    }
    s.wnd->SetZoom(int(state.range(0)));
    ::InvalidateRect(s.window, nullptr, FALSE);
    ::UpdateWindow(s.window);
    for (auto _ : state) s.scroll();
    state.counters["goal"] = 1.5;
}

void BM_MaskWindowWholeRepaint(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no mask window");
        return;
    }
    s.wnd->SetZoom(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        s.scroll();
        state.ResumeTiming();
        ::InvalidateRect(s.window, nullptr, FALSE);
        ::UpdateWindow(s.window);
    }
}

void BM_MaskWindowRepaintPerScrollStep_PeerQPainter(benchmark::State& state)
{
    Scene& s = TheScene();
    if (!s.ok) {
        state.SkipWithError("no mask window");
        return;
    }
    const double scale = double(state.range(0)) / 100.0;
    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    int x = 0, direction = 1;
    const int most = int(kPhotoW * scale) - kWidth;
    for (auto _ : state) {
        x += kStep * direction;
        if (x < 0 || x > most) {
            direction = -direction;
            x = std::max(0, std::min(x, most));
        }
        QPainter p(&target);
        p.fillRect(target.rect(), QColor(255, 255, 192));
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRectF source(x / scale, 0, kWidth / scale, kHeight / scale);
        p.drawImage(QRectF(0, 0, kWidth, kHeight), s.peer, source);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(BM_MaskWindowRepaintPerScrollStep)->Arg(100)->Arg(25)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskWindowWholeRepaint)->Arg(100)->Arg(25)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskWindowRepaintPerScrollStep_PeerQPainter)->Arg(100)->Arg(25)->Unit(benchmark::kMicrosecond);
