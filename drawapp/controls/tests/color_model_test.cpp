// The colour-model controls: markers to colour and colour to markers in the
// four models, the disc's rim, the images they draw checked against Python's
// colorsys, the cursor clip during a drag and what the page hears.
#include "controls/color_model.h"
#include "controls_env.h"

#include "kbl32c.h"
#include "kmf/runtime/color.h"
#include "mfc/app.h"
#include "win/arith.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ctltest;

// A page that notes what its control tells it.
class Page final : public CWnd, public CColorModelHost {
public:
    Page() { CreateEx(0, AfxWndClassName(), "page", WS_POPUP | WS_VISIBLE, 40, 40, 260, 210, nullptr, nullptr); }
    ~Page() override
    {
        if (m_hWnd) DestroyWindow();
    }
    void ShowMixedColor(COLORREF rgb) override { mixed = rgb; }
    void SetUpdating(BOOL on) override { updating = on; }
    void WriteComponents(const double* values, int count) override
    {
        written.assign(values, values + count);
        // Noted during the call, because the control has cleared the flag again by the time a test
        // can look.
        writtenWhileUpdating = updating != FALSE;
    }
    void OnControlColor(CColor* colour) override { heard.push_back(COLORREF(colour->GetRGB(1))); }
    // RGB() leaves the top byte zero, so this start value cannot be mistaken for a colour the
    // control reported.
    COLORREF mixed = 0xFFFFFFFF;
    BOOL updating = FALSE;
    bool writtenWhileUpdating = false;
    std::vector<double> written;
    std::vector<COLORREF> heard;
};

template <class Ctrl>
struct Fixture {
    // Declared before ctrl so that the control is destroyed first, while its parent window still
    // exists.
    Page page;
    Ctrl ctrl;
    Fixture()
    {
        EXPECT_TRUE(ctrl.CreateIn(&page, Ctrl::kId));
        Drain();
    }
    void send(UINT message, int x, int y)
    {
        ctrl.SendMessage(message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    // A press and release at one client point.
    void click(int x, int y)
    {
        send(WM_LBUTTONDOWN, x, y);
        send(WM_LBUTTONUP, x, y);
    }
    std::vector<int> written() const
    {
        std::vector<int> out;
        for (double v : page.written) out.push_back(int(v));
        return out;
    }
};

COLORREF pixelAt(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Python's answer to a program that reads its input as DATA.
std::string py(const std::string& program, const std::string& data)
{
    // The data goes into a triple-quoted literal unescaped, so it may hold no quotes or
    // backslashes; the callers pass digits, commas and white space.
    return Python("DATA = \"\"\"" + data + "\"\"\"\n" + program);
}

std::vector<int> numbers(const std::string& text)
{
    std::vector<int> out;
    std::istringstream in(text);
    // Stops at the first word that is not a number, so an error message from Python gives a short
    // list, which the size checks in two of the tests catch.
    for (int v; in >> v;) out.push_back(v);
    return out;
}

TEST(ColorModelCtrl, MarkersGiveTheModelsColours)
{
    {
        Fixture<CRGBModelCtrl> f;
        // The area starts 8 pixels in from the control's left and top. 50 pixels across give a red
        // of 50 * 256 / 186 = 68.
        f.click(8 + 50, 8); // the area's top row
        EXPECT_EQ(f.ctrl.GetColor()->GetGreen(), 255);
        EXPECT_EQ(f.ctrl.GetColor()->GetRed(), 50 * 256 / 186);
        f.click(220, 8); // the slider's top
        EXPECT_EQ(f.ctrl.GetColor()->GetBlue(), 255);
        EXPECT_EQ(f.written(), (std::vector<int>{68, 255, 255}));
        EXPECT_EQ(f.page.mixed, RGB(68, 255, 255));
        EXPECT_TRUE(f.page.writtenWhileUpdating);
        EXPECT_FALSE(f.page.updating);
        EXPECT_EQ(f.page.heard.back(), RGB(68, 255, 255));
    }
    {
        // Cyan 40, magenta 70, yellow 55: the grey goes to black.
        Fixture<CCMYKModelCtrl> f;
        // 84 down the slider leaves 102 of 186, or 55 percent yellow; 75 across is 40 percent
        // cyan, and 56 down leaves 130, or 70 percent magenta. The smallest, 40, moves to black
        // and comes off all three: 0, 30, 15, 40.
        f.click(220, 8 + 84);
        f.click(8 + 75, 8 + 56);
        CColor* c = f.ctrl.GetColor();
        EXPECT_EQ(f.written(), (std::vector<int>{0, 30, 15, 40}));
        EXPECT_EQ(c->GetCyan(), 0);
        EXPECT_EQ(c->GetMagenta(), 30);
        EXPECT_EQ(c->GetYellow(), 15);
        EXPECT_EQ(c->GetBlack(), 40);
    }
    {
        // Straight above the disc's centre.
        Fixture<CHSBModelCtrl> f;
        // The centre lies at 93, 93 in the area, so row 20 is 73 pixels above it: hue 90,
        // saturation 73 * 200 / 186 = 78. The slider is untouched and brightness is still 100.
        f.click(8 + 93, 8 + 20);
        EXPECT_EQ(f.ctrl.GetColor()->GetHue(), 90);
        EXPECT_EQ(f.ctrl.GetColor()->GetSaturation(), 73 * 200 / 186);
        EXPECT_EQ(f.ctrl.GetColor()->GetBrightness(), 100);
        EXPECT_EQ(f.written(), (std::vector<int>{90, 78, 100}));
    }
    {
        Fixture<CHSLModelCtrl> f;
        f.click(220, 8 + 93);
        f.click(8 + 93, 8 + 0);
        EXPECT_EQ(f.written(), (std::vector<int>{180, 100, 50}));
    }
}

TEST(ColorModelCtrl, ColoursPlaceTheMarkers)
{
    // Markers run from 0 to 186, with y and slider counted from the top. For RGB(128, 255, 0), x
    // is 128 * 186 / 256 = 93, y is 186 - 185 = 1 and the slider stands at 186 for blue 0.
    const struct {
        int model; // 0 RGB, 1 CMYK, 2 HSB, 3 HSL
        CColor colour;
        int x, y, slider;
    } cases[] = {
        {0, CColor(RGB(128, 255, 0)), 93, 1, 186},
        {0, CColor(RGB(0, 0, 255)), 0, 186, 1},
        {1,
         [] {
             // Black counts towards each ink again: 80 + 40 is held to 100, so x is 186, while
             // magenta and yellow become 40 and stand at 112.
             CColor c;
             c.SetCMYK(80, 0, 0, 40);
             return c;
         }(),
         186, 112, 112},
        {1,
         [] {
             CColor c;
             c.SetCMYK(0, 0, 0, 0);
             return c;
         }(),
         0, 186, 186},
        {2,
         [] {
             CColor c;
             c.SetHSB(90, 100, 50);
             return c;
         }(),
         93, 0, 93},
        {2,
         [] {
             // Hue 270 points straight down, and half saturation is half the radius: 93 + 46.5,
             // cut to 139.
             CColor c;
             c.SetHSB(270, 50, 100);
             return c;
         }(),
         93, 139, 0},
        {3,
         [] {
             CColor c;
             c.SetHSL(180, 0, 50);
             return c;
         }(),
         93, 186, 93},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CColorModelCtrl> ctrl;
        switch (c.model) {
        case 0: ctrl = std::make_unique<CRGBModelCtrl>(); break;
        case 1: ctrl = std::make_unique<CCMYKModelCtrl>(); break;
        case 2: ctrl = std::make_unique<CHSBModelCtrl>(); break;
        default: ctrl = std::make_unique<CHSLModelCtrl>(); break;
        }
        Page page;
        ASSERT_TRUE(ctrl->CreateIn(&page, 1000));
        CColor colour(c.colour);
        ctrl->SetColor(&colour);
        EXPECT_EQ(ctrl->AreaX(), c.x) << c.model << " " << colour.GetRGB(1);
        EXPECT_EQ(ctrl->AreaY(), c.y) << c.model << " " << colour.GetRGB(1);
        EXPECT_EQ(ctrl->SliderPos(), c.slider) << c.model << " " << colour.GetRGB(1);
        // Each case has a fresh page, so an empty list proves that SetColor() wrote nothing.
        EXPECT_TRUE(page.written.empty()) << "a colour set from the page is not written back";
    }
}

TEST(ColorModelCtrl, TheDiscKeepsItsMarkerOnTheRimAndAgreesWithColorsys)
{
    Fixture<CHSBModelCtrl> f;
    // Beyond the rim: the marker and the pointer go to the rim on the same ray.
    f.send(WM_LBUTTONDOWN, 8 + 93 + 90, 8 + 93 - 90);
    // 90 right and 90 up is 127 pixels out, beyond the radius of 93. The 45 degree ray meets the
    // rim at 158.76, 27.24, cut to 158, 27.
    EXPECT_EQ(f.ctrl.AreaX(), int(std::cos(std::atan2(90.0, 90.0)) * 93 + 93));
    EXPECT_EQ(f.ctrl.AreaY(), int(93 - std::sin(std::atan2(90.0, 90.0)) * 93));
    POINT at{};
    ::GetCursorPos(&at);
    // The cursor is in screen coordinates and the marker in the area's, so the 8 pixel margin and
    // the window's origin are added.
    POINT expected{f.ctrl.AreaX() + 8, f.ctrl.AreaY() + 8};
    ::ClientToScreen(f.ctrl.m_hWnd, &expected);
    EXPECT_EQ(at.x, expected.x);
    EXPECT_EQ(at.y, expected.y);
    EXPECT_EQ(f.ctrl.GetColor()->GetHue(), 45);
    EXPECT_GE(f.ctrl.GetColor()->GetSaturation(), 99); // the rim's pixel lies just inside
    f.send(WM_LBUTTONUP, 8 + f.ctrl.AreaX(), 8 + f.ctrl.AreaY());

    // Hue and saturation of points over the disc, against the RGB they give.
    std::string rgbs;
    std::vector<std::pair<int, int>> shown;
    for (int ring : {35, 60, 88})
        for (int step = 0; step < 8; ++step) {
            // Eight directions 45 degrees apart, turned by 0.3 radians so that none lies on an
            // axis.
            const double a = step * 3.14159265358979 / 4 + 0.3;
            // y is subtracted because rows grow downwards while hue grows anticlockwise.
            const int x = 93 + int(std::cos(a) * ring), y = 93 - int(std::sin(a) * ring);
            f.click(8 + x, 8 + y);
            CColor* c = f.ctrl.GetColor();
            shown.push_back({c->GetHue(), c->GetSaturation()});
            rgbs += std::to_string(c->GetRed()) + "," + std::to_string(c->GetGreen()) + "," +
                    std::to_string(c->GetBlue()) + "\n";
        }
    const std::string answer = py("import sys, colorsys\n"
                                  "for line in DATA.split():\n"
                                  "    r, g, b = (int(v) / 255 for v in line.split(','))\n"
                                  "    h, s, v = colorsys.rgb_to_hsv(r, g, b)\n"
                                  "    print(round(h * 360) % 360, round(s * 100))\n"
                                  "",
                                  rgbs);
    const std::vector<int> oracle = numbers(answer);
    ASSERT_EQ(oracle.size(), 2 * shown.size()) << answer;
    for (size_t i = 0; i < shown.size(); ++i) {
        const int dh = std::abs(shown[i].first - oracle[2 * i]);
        // Hues meet at 0 and 360: 359 against 1 differs by 358, so the shorter way round, 2, is
        // taken.
        EXPECT_LE(std::min(dh, 360 - dh), 2) << i;
        EXPECT_LE(std::abs(shown[i].second - oracle[2 * i + 1]), 2) << i;
    }
}

TEST(ColorModelCtrl, AreasAndSlidersShowTheirRamps)
{
    std::string oracleInput;
    // Both ends and the middle of the 186 steps.
    for (int k : {0, 1, 2, 3, 92, 93, 184, 185}) oracleInput += std::to_string(k) + " ";
    const std::vector<int> ks = numbers(oracleInput);
    // The drawn ramp rises by k + k / 3 in whole numbers, from 0 to 185 + 61 = 246. It is not the
    // marker's formula: at 50 the picture shows 66 where a marker gives 68.
    const std::vector<int> ramps = numbers(py("import sys\n"
                                              "for k in map(int, DATA.split()):\n"
                                              "    print(k + k // 3, 255 - k - k // 3)\n"
                                              "",
                                              oracleInput));
    ASSERT_EQ(ramps.size(), 2 * ks.size());
    {
        Fixture<CRGBModelCtrl> f;
        CColor colour(RGB(30, 60, 90));
        f.ctrl.SetColor(&colour);
        const QImage shown = Grab(f.ctrl.m_hWnd);
        Save(shown, "color_model_rgb", 2);
        for (size_t i = 0; i < ks.size(); ++i) {
            const int k = ks[i], u = ramps[2 * i];
            // On this diagonal the distance from the left equals the distance from the bottom, so
            // red and green are the same ramp value while blue is the colour's own.
            EXPECT_EQ(pixelAt(shown, 8 + k, 8 + 185 - k), RGB(u, u, 90)) << k;
            EXPECT_EQ(pixelAt(shown, 212 + 15, 8 + 185 - k), RGB(30, 60, u)) << k;
        }
    }
    {
        Fixture<CCMYKModelCtrl> f;
        CColor colour(RGB(30, 60, 90));
        f.ctrl.SetColor(&colour);
        const QImage shown = Grab(f.ctrl.m_hWnd);
        Save(shown, "color_model_cmyk", 2);
        for (size_t i = 0; i < ks.size(); ++i) {
            const int k = ks[i], v = ramps[2 * i + 1];
            // CMYK runs the other way: more cyan or magenta means less red or green, so the
            // falling ramp is expected.
            EXPECT_EQ(pixelAt(shown, 8 + k, 8 + 185 - k), RGB(v, v, 90)) << k;
            EXPECT_EQ(pixelAt(shown, 212 + 3, 8 + 185 - k), RGB(30, 60, v)) << k;
        }
    }
    {
        // The brightness slider of hue 200, saturation 70.
        Fixture<CHSBModelCtrl> f;
        CColor colour;
        colour.SetHSB(200, 70, 80);
        f.ctrl.SetColor(&colour);
        const QImage shown = Grab(f.ctrl.m_hWnd);
        Save(shown, "color_model_hsb", 2);
        std::string rows;
        // Thirteen rows, from brightness 99 at the top to 3 at row 180. The colour's own
        // brightness of 80 plays no part, as the slider shows the whole range.
        for (int y = 0; y < 186; y += 15) rows += std::to_string(::MulDiv(185 - y, 100, 186)) + " ";
        const std::vector<int> expected = numbers(py("import sys, colorsys\n"
                                                     "for b in map(int, DATA.split()):\n"
                                                     "    print(*(round(c * 255) for c in "
                                                     "colorsys.hsv_to_rgb(200 / 360, 0.7, b / 100)))\n"
                                                     "",
                                                     rows));
        int i = 0;
        for (int y = 0; y < 186; y += 15, i += 3) {
            const COLORREF got = pixelAt(shown, 212 + 10, 8 + y);
            EXPECT_LE(std::abs(GetRValue(got) - expected[i]), 2) << y;
            EXPECT_LE(std::abs(GetGValue(got) - expected[i + 1]), 2) << y;
            EXPECT_LE(std::abs(GetBValue(got) - expected[i + 2]), 2) << y;
        }
        // The disc itself is the picture: grey outside it, white at its
        // centre, hue 0 at the right and 90 at the top.
        EXPECT_EQ(pixelAt(shown, 8 + 1, 8 + 1), RGB(128, 128, 128));
        // White here although the colour's brightness is 80: the disc does not darken with the
        // slider.
        EXPECT_EQ(pixelAt(shown, 8 + 93, 8 + 93), RGB(255, 255, 255));
        // This pixel is 92 of 93 pixels out, so saturation is just short of full and green and
        // blue stay at 3.
        EXPECT_EQ(pixelAt(shown, 8 + 185, 8 + 93), RGB(255, 3, 3));
        EXPECT_EQ(pixelAt(shown, 8 + 93, 8 + 1), RGB(129, 255, 3));
    }
    {
        Fixture<CHSLModelCtrl> f;
        CColor colour;
        colour.SetHSL(120, 80, 40);
        f.ctrl.SetColor(&colour);
        Save(Grab(f.ctrl.m_hWnd), "color_model_hsl", 2);
    }
}

TEST(ColorModelCtrl, ADragHoldsThePointerInsideTheAreaUntilTheRelease)
{
    Fixture<CRGBModelCtrl> f;
    // Kept to check that the release restores the clip that was in force before the drag.
    RECT before{};
    ::GetClipCursor(&before);
    f.send(WM_LBUTTONDOWN, 60, 70);
    EXPECT_TRUE(f.ctrl.IsTracking());
    EXPECT_EQ(::GetCapture(), f.ctrl.m_hWnd);
    RECT clip{};
    ::GetClipCursor(&clip);
    POINT origin{0, 0};
    ::ClientToScreen(f.ctrl.m_hWnd, &origin);
    // The area is 186 pixels wide and high, 8 to 194, and a clip's right and bottom edges are
    // exclusive, so the pointer can reach 193.
    EXPECT_EQ(clip.left, origin.x + 8);
    EXPECT_EQ(clip.top, origin.y + 8);
    EXPECT_EQ(clip.right, origin.x + 194);
    EXPECT_EQ(clip.bottom, origin.y + 194);
    // Each step of the drag reaches the page at once.
    f.send(WM_MOUSEMOVE, 100, 70);
    // Pointer 100 is 92 inside the area: 92 * 256 / 186 = 126, read before the release.
    EXPECT_EQ(f.page.written.at(0), double(92 * 256 / 186));
    f.send(WM_LBUTTONUP, 100, 70);
    EXPECT_FALSE(f.ctrl.IsTracking());
    EXPECT_EQ(::GetCapture(), nullptr);
    ::GetClipCursor(&clip);
    EXPECT_TRUE(::EqualRect(&clip, &before));
    // On the slider the clip is the slider.
    f.send(WM_LBUTTONDOWN, 230, 50);
    ::GetClipCursor(&clip);
    EXPECT_EQ(clip.left, origin.x + 212);
    EXPECT_EQ(clip.right, origin.x + 242);
    f.send(WM_LBUTTONUP, 230, 50);
    ::GetClipCursor(&clip);
    EXPECT_TRUE(::EqualRect(&clip, &before));
}

} // namespace
