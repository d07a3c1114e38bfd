// The gradient preview: fifty slices whose colours interpolate the stops
// channel by channel, the pressed and raised faces, and the crossed empty
// face without stops.
#include "controls/gradient_preview.h"
#include "controls_env.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace ctltest;

tagCOLORSTOP Stop(COLORREF rgb, float at)
{
    return tagCOLORSTOP{{COLORTYPE_RGB, rgb, 0}, at};
}

// Per-channel linear interpolation between two stops at p = i * 0.02, in
// 32-bit float steps as the stops hold their positions.
std::vector<COLORREF> Oracle(COLORREF from, COLORREF to)
{
    std::ostringstream program;
    program << "import struct\n"
            << "f = lambda x: struct.unpack('f', struct.pack('f', x))[0]\n"
            << "a = [" << int(GetRValue(from)) << ", " << int(GetGValue(from)) << ", " << int(GetBValue(from)) << "]\n"
            << "b = [" << int(GetRValue(to)) << ", " << int(GetGValue(to)) << ", " << int(GetBValue(to)) << "]\n"
            << "for i in range(50):\n"
            << "    p = f(f(i) * f(0.02))\n"
            << "    if p == 0:\n"
            << "        print(*a)\n"
            << "        continue\n"
            << "    print(*[int(f(a[k] + f(f(b[k] - a[k]) * p))) for k in range(3)])\n";
    std::istringstream in(Python(program.str()));
    std::vector<COLORREF> out;
    int r, g, b;
    while (in >> r >> g >> b) out.push_back(RGB(r, g, b));
    return out;
}

struct Preview {
    Parent parent;
    CGradientPreviewButton button;
    Preview()
    {
        EXPECT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 114, 34), &parent, 25034));
    }
    void paint(Canvas& c, UINT state = 0)
    {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_BUTTON;
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = state;
        d.hwndItem = button.m_hWnd;
        d.hDC = c.dc;
        d.rcItem = RECT{0, 0, c.w, c.h};
        button.DrawItem(&d);
    }
};

TEST(GradientPreview, FiftySlicesInterpolateTheStops)
{
    const tagCOLORSTOP stops[] = {Stop(RGB(255, 0, 0), 0.0f), Stop(RGB(0, 0, 255), 1.0f)};
    const std::vector<COLORREF> want = Oracle(RGB(255, 0, 0), RGB(0, 0, 255));
    ASSERT_EQ(want.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(CGradientPreviewButton::ColorAt(stops, 2, float(i) * 0.02f), want[size_t(i)]) << i;

    Preview p;
    p.button.SetStops(stops, 2);
    EXPECT_EQ(p.button.StopCount(), 2);
    Canvas c(104, 24);
    p.paint(c);
    // Raised: the gradient from left + 2 to right - 1; slice i starts at
    // left + 2 + i * s, s = width / 50.
    const float s = float(104 - 1 - 2) / 50.0f;
    for (int i = 0; i < 50; ++i) EXPECT_EQ(c.At(2 + int(float(i) * s), 12), want[size_t(i)]) << "slice " << i;
    EXPECT_EQ(c.At(0, 5), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(c.At(50, 23), ::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_TRUE(Save(c.Image(), "gradient_preview", 3));
    // Pressed: the shadow at the top left and the gradient one pixel further in.
    Canvas pressed(104, 24);
    p.paint(pressed, ODS_SELECTED);
    EXPECT_EQ(pressed.At(0, 5), ::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(pressed.At(2, 12), ::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(pressed.At(3, 12), want[0]);
}

TEST(GradientPreview, WithoutTwoStopsTheFaceIsCrossed)
{
    const tagCOLORSTOP one[] = {Stop(RGB(0, 255, 0), 0.5f)};
    const tagCOLORSTOP two[] = {Stop(RGB(0, 255, 0), 0.0f), Stop(RGB(0, 0, 0), 1.0f)};
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), shadow = ::GetSysColor(COLOR_BTNSHADOW);
    struct {
        const char* name;
        const tagCOLORSTOP* stops;
        int count;
    } cases[] = {{"one stop", one, 1}, {"null array", nullptr, 2}};
    for (const auto& k : cases) {
        Preview p;
        p.button.SetStops(two, 2);
        p.button.SetStops(k.stops, k.count);
        EXPECT_EQ(p.button.StopCount(), 0) << k.name;
        Canvas c(40, 21);
        p.paint(c);
        EXPECT_EQ(c.At(0, 0), shadow) << k.name;   // the outline
        EXPECT_EQ(c.At(20, 10), shadow) << k.name; // where the two lines cross
        EXPECT_EQ(c.At(20, 3), face) << k.name;    // off the lines
        if (k.stops) EXPECT_TRUE(Save(c.Image(), "gradient_preview_empty", 3));
    }
}

// A stop met exactly gives its colour; below the first stop the lower
// neighbour is black at 0; beyond the last stop the last colour holds.
TEST(GradientPreview, ColourAtAPosition)
{
    const tagCOLORSTOP stops[] = {Stop(RGB(200, 100, 0), 0.25f), Stop(RGB(0, 100, 200), 0.75f)};
    struct {
        float p;
        COLORREF want;
    } cases[] = {
        {0.0f, RGB(200, 100, 0)},   {0.25f, RGB(200, 100, 0)}, {0.125f, RGB(100, 50, 0)},
        {0.5f, RGB(100, 100, 100)}, {0.75f, RGB(0, 100, 200)}, {0.9f, RGB(0, 100, 200)},
    };
    for (const auto& k : cases) EXPECT_EQ(CGradientPreviewButton::ColorAt(stops, 2, k.p), k.want) << k.p;
}

} // namespace
