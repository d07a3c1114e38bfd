// Two drawing threads painting anti-aliased through their own draw
// contexts at once (run under ThreadSanitizer with the threaded tests).
#include <gtest/gtest.h>

#include <thread>

#include "draw_fixture.h"

namespace {

using draw_test::Fixture;
using draw_test::Target;

using AntialiasThreads = Fixture;

// Two drawing threads, each with its own context, mapper and target, paint
// anti-aliased at once and get what each gets alone.
TEST_F(AntialiasThreads, TwoDrawingThreadsPaintAsAlone)
{
    const LONG fills[2] = {SolidFill(RGB(250, 20, 90)), SolidFill(RGB(10, 200, 60))};
    const LONG pen = SolidPen(150, RGB(0, 0, 0));
    auto paint = [&](int which, std::vector<BYTE>* out) {
        IMorMapper* own = nullptr;
        mapper->Clone(&own, TRUE);
        Target target(64, 48, 24);
        target.Fill(255, 255, 255);
        tagDEVICETYPE device{2, 1, 6, 0x20004};
        IMorDrawContext* dc = nullptr;
        KmfCreateDrawContext(&dc, 0, target.dc, own, &doc, nullptr, &device, target.image, 0, 0);
        dc->SetStyle(fills[which], 2, nullptr);
        dc->SetStyle(pen, 1, nullptr);
        for (int round = 0; round < 20; ++round) {
            const double d = round * 1.7 + which * 3.1;
            SetPath(dc, {Polygon({{2.3 + d, 3.1}, {40.2 + d / 2, 7.7 + d}, {20.6, 44.4 - d}})});
            dc->FillAndStrokeOutlines();
        }
        dc->Release();
        own->Release();
        const BYTE* bits = KBLGetBits(target.image);
        out->assign(bits, bits + KBLSizeImage(target.image));
    };
    std::vector<BYTE> alone[2], together[2];
    paint(0, &alone[0]);
    paint(1, &alone[1]);
    std::thread a(paint, 0, &together[0]), b(paint, 1, &together[1]);
    a.join();
    b.join();
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);
    EXPECT_NE(alone[0], alone[1]);
}

} // namespace
