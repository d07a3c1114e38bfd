// The colour mixer's sheet and its model pages, run modally as the program
// runs them: the stored page, the standard buttons, typed values and the
// control, the grey moved into black, the reference colour beside the mixed
// one, and a second mixer while one is open.
#include "controls/color_mixer.h"
#include "controls_env.h"

#include "kmf/runtime/color.h"
#include "kmf/runtime/reg_settings.h"
#include "win/user.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace ctltest;

// Runs steps inside the mixer's modal loop once its page shows; the steps
// end the mixer.
void whileOpen(std::function<void(CMixColor&)> steps, int tries = 400)
{
    // The timer is armed before ShowColorMixer() is called and fires inside its modal loop, which
    // is where a test acts while that call blocks. The lambda is mutable because steps is moved on
    // to the next try.
    QTimer::singleShot(5, [steps = std::move(steps), tries]() mutable {
        CMixColor* mixer = RunningColorMixer();
        CPropertyPage* page = mixer ? mixer->GetActivePage() : nullptr;
        if (page && page->m_hWnd && ::IsWindowVisible(page->m_hWnd)) {
            Drain();
            steps(*mixer);
        } else if (tries > 0) {
            // Each try waits 5 ms, so 400 of them give the mixer about two seconds or more to show
            // before the failure below.
            whileOpen(std::move(steps), tries - 1);
        } else {
            ADD_FAILURE() << "the mixer never showed";
        }
    });
}

std::string text(HWND h)
{
    char buffer[64] = {};
    ::GetWindowTextA(h, buffer, sizeof buffer);
    return buffer;
}

void showPage(CMixColor& mixer, int index)
{
    mixer.SetActivePage(index);
    Drain();
}

void type(CSpinEdit& edit, float value)
{
    // The tests count on SetPos() reaching the page as a typed value would: after it the mixed
    // colour and the control's markers have moved.
    edit.SetPos(value);
    Drain();
}

TEST(ColorMixer, OpensOnTheStoredPageWithItsCloseButtonAndStoresThePageOnEscape)
{
    // An index that names a page opens as stored, such as 2 or 3; 7 and -1 name none and fall back
    // to page 0.
    const struct {
        int stored;
        int opened;
    } cases[] = {{2, 2}, {7, 0}, {-1, 0}, {3, 3}};
    for (const auto& c : cases) {
        SaveRegInt("Dialogs\\Mixcolor", "page", c.stored, 0);
        bool ran = false;
        whileOpen([&](CMixColor& mixer) {
            ran = true;
            EXPECT_EQ(mixer.GetActiveIndex(), c.opened) << c.stored;
            EXPECT_EQ(text(mixer.m_hWnd), "Colors");
            HWND close = ::GetDlgItem(mixer.m_hWnd, IDOK);
            ASSERT_TRUE(close);
            EXPECT_EQ(text(close), "&Close");
            EXPECT_TRUE(::IsWindowVisible(close));
            // IsWindowVisible() is also false for a null handle, so this check and the next hold
            // whether the button is hidden or absent.
            EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(mixer.m_hWnd, IDCANCEL)));
            EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(mixer.m_hWnd, 12321)));
            // Escape on another page ends the mixer and stores that page.
            showPage(mixer, 1);
            // The command goes to the page and not to the sheet, so the page has to bring the
            // whole mixer to its end.
            mixer.GetActivePage()->SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
        ShowColorMixer(0, 0);
        EXPECT_TRUE(ran);
        EXPECT_EQ(RunningColorMixer(), nullptr);
        // No case stores 1 beforehand, so a 1 read here comes from the page shown at Escape.
        EXPECT_EQ(LoadRegInt("Dialogs\\Mixcolor", "page", -5, -100, 100, 0), 1) << c.stored;
    }
    // The Close button ends it without storing the page.
    whileOpen([](CMixColor& mixer) {
        // The loop above leaves 1 in the settings; ending on page 3 makes a page stored by Close
        // show up as 3.
        showPage(mixer, 3);
        mixer.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ShowColorMixer(0, 0);
    EXPECT_EQ(LoadRegInt("Dialogs\\Mixcolor", "page", -5, -100, 100, 0), 1);
}

TEST(ColorMixer, TypedValuesMoveTheControlAndTheMixedColour)
{
    SaveRegInt("Dialogs\\Mixcolor", "page", 0, 0);
    whileOpen([](CMixColor& mixer) {
        // A second mixer while this one is open does nothing.
        ShowColorMixer(1, 1);
        // The inner call has to return at once with the outer mixer still the running one; a
        // nested modal loop would hold up these steps.
        EXPECT_EQ(RunningColorMixer(), &mixer);

        CColor sky(RGB(0, 128, 255));
        // With 0 as the second argument both halves of the swatch take the colour; with 1, further
        // down, only the right one does.
        mixer.SetMixColor(&sky, 0);
        auto* rgb = dynamic_cast<CPaleteRGB*>(mixer.ActiveModelPage());
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(rgb->Swatch()->RightColor(), RGB(0, 128, 255));
        EXPECT_EQ(rgb->Swatch()->LeftColor(), RGB(0, 128, 255));
        type(rgb->Component(0), 128);
        // The area has 186 pixels for 256 values: 128 * 186 / 256 = 93.
        EXPECT_EQ(rgb->ModelCtrl()->AreaX(), 93);
        EXPECT_EQ(rgb->Swatch()->LeftColor(), RGB(128, 128, 255));
        EXPECT_EQ(rgb->Swatch()->RightColor(), RGB(0, 128, 255)) << "the reference colour stays";
        EXPECT_EQ(mixer.GetColor()->GetRGB(1), RGB(128, 128, 255));

        // A colour picked with Shift changes the reference colour only.
        CColor red(RGB(255, 0, 0));
        mixer.SetMixColor(&red, 1);
        EXPECT_EQ(rgb->Swatch()->RightColor(), RGB(255, 0, 0));
        EXPECT_EQ(rgb->Swatch()->LeftColor(), RGB(128, 128, 255));
        EXPECT_EQ(int(rgb->Component(0).GetPos()), 128);

        // An HSB edit shows on the RGB page in RGB values.
        showPage(mixer, 2);
        auto* hsb = dynamic_cast<CPaleteHSB*>(mixer.ActiveModelPage());
        ASSERT_NE(hsb, nullptr);
        // 360 is tried first because the upper end of the hue range is inclusive and must not wrap
        // to 0.
        type(hsb->Component(0), 360);
        EXPECT_EQ(int(hsb->Component(0).GetPos()), 360) << "the hue takes 360";
        // Hue 120 at full saturation and brightness is pure green, hence 0, 255, 0 on the RGB
        // page.
        type(hsb->Component(0), 120);
        type(hsb->Component(1), 100);
        type(hsb->Component(2), 100);
        showPage(mixer, 0);
        // rgb was taken before the page changes and is used again here, so the page object has to
        // outlive being switched away from.
        EXPECT_EQ(int(rgb->Component(0).GetPos()), 0);
        EXPECT_EQ(int(rgb->Component(1).GetPos()), 255);
        EXPECT_EQ(int(rgb->Component(2).GetPos()), 0);
        Save(Grab(mixer.m_hWnd), "mixer_rgb");
        showPage(mixer, 2);
        Save(Grab(mixer.m_hWnd), "mixer_hsb");
        showPage(mixer, 3);
        Save(Grab(mixer.m_hWnd), "mixer_hsl");
        // The steps must end the mixer themselves, or ShowColorMixer() below would not return.
        mixer.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ShowColorMixer(0, 0);
}

TEST(ColorMixer, ASpinDraggedChangesTheColourAtItsRelease)
{
    SaveRegInt("Dialogs\\Mixcolor", "page", 0, 0);
    whileOpen([](CMixColor& mixer) {
        auto* rgb = dynamic_cast<CPaleteRGB*>(mixer.ActiveModelPage());
        ASSERT_NE(rgb, nullptr);
        CFloatSpinButton* spin = rgb->Component(0).Spin();
        ASSERT_TRUE(spin && spin->m_hWnd);
        RECT c;
        spin->GetClientRect(&c);
        // The press lands in the middle of the spin and the move goes 12 pixels up; one pixel
        // counts as one unit, so a red of 0 becomes 12.
        const int middle = c.bottom / 2, x = c.right / 2;
        spin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, middle));
        spin->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, middle - 12));
        Drain();
        EXPECT_EQ(text(rgb->Component(0).m_hWnd).find("12") != std::string::npos, true) << "the value shows";
        EXPECT_EQ(mixer.GetColor()->GetRed(), 0) << "the colour waits for the release";
        EXPECT_EQ(rgb->ModelCtrl()->AreaX(), 0);
        spin->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, middle - 12));
        Drain();
        EXPECT_EQ(mixer.GetColor()->GetRed(), 12);
        EXPECT_EQ(rgb->ModelCtrl()->AreaX(), 12 * 186 / 256);
        mixer.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ShowColorMixer(0, 0);
}

TEST(ColorMixer, TheCMYKPageMovesGreyIntoBlackAndKeepsACMYKColour)
{
    SaveRegInt("Dialogs\\Mixcolor", "page", 0, 0);
    whileOpen([](CMixColor& mixer) {
        // A CMYK colour shown first on the RGB page reads back unchanged.
        CColor slate;
        // The components are set directly, and the mixer opens on page 0 so that they have to
        // survive a page that shows RGB.
        slate.SetCMYK(20, 0, 0, 60);
        mixer.SetMixColor(&slate, 0);
        showPage(mixer, 1);
        auto* cmyk = dynamic_cast<CPaleteCMYK*>(mixer.ActiveModelPage());
        ASSERT_NE(cmyk, nullptr);
        const int slateValues[] = {20, 0, 0, 60};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(int(cmyk->Component(i).GetPos()), slateValues[i]) << i;
        Save(Grab(mixer.m_hWnd), "mixer_cmyk");
        // An edit keeps its width however often its page shows.
        const auto width = [&] {
            RECT r;
            ::GetWindowRect(cmyk->Component(0).m_hWnd, &r);
            return r.right - r.left;
        };
        const LONG first = width();
        EXPECT_GE(first, 24);
        showPage(mixer, 0);
        showPage(mixer, 1);
        EXPECT_EQ(width(), first);

        // The amount moved is the smallest of the first three values, limited by what black can
        // still take. From 30, 50, 20, 10 it is 20, giving 10, 30, 0, 30. From 40, 50, 60, 95 the
        // smallest is 40 but black has room for 5, giving 35, 45, 55, 100.
        const struct {
            int before[4], after[4];
        } cases[] = {{{30, 50, 20, 10}, {10, 30, 0, 30}}, {{40, 50, 60, 95}, {35, 45, 55, 100}}};
        for (const auto& c : cases) {
            for (int i = 0; i < 4; ++i) type(cmyk->Component(i), float(c.before[i]));
            cmyk->SendMessage(WM_COMMAND, MAKEWPARAM(CPaleteCMYK::kGreyToBlackButton, BN_CLICKED), 0);
            Drain();
            for (int i = 0; i < 4; ++i) EXPECT_EQ(int(cmyk->Component(i).GetPos()), c.after[i]) << i;
            CColor* mixed = mixer.GetColor();
            EXPECT_EQ(mixed->GetBlack(), c.after[3]);
            EXPECT_EQ(mixed->GetCyan(), c.after[0]);
        }
        mixer.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ShowColorMixer(0, 0);
}

TEST(ColorMixer, OnlyItsActivationRedrawsThePageOnATrueColourDisplay)
{
    SaveRegInt("Dialogs\\Mixcolor", "page", 0, 0);
    whileOpen([](CMixColor& mixer) {
        HWND page = mixer.GetActivePage()->m_hWnd;
        // Never shown: it only lends its handle as the window that changed the palette.
        HWND other = ::CreateWindowExA(0, AfxWndClassName(), "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                       nullptr);
        ASSERT_TRUE(other);
        RECT dirty{};
        const struct {
            const char* name;
            UINT message;
            WPARAM wParam;
            bool redraws;
        } cases[] = {
            // No palette to realise: a change elsewhere or the question for a
            // new palette leaves the page as it is.
            {"palette changed by another window", WM_PALETTECHANGED, WPARAM(other), false},
            {"palette changed by the sheet", WM_PALETTECHANGED, WPARAM(mixer.m_hWnd), false},
            {"new palette asked for", WM_QUERYNEWPALETTE, 0, false},
            {"deactivated", WM_ACTIVATE, WA_INACTIVE, true},
            {"activated", WM_ACTIVATE, WA_ACTIVE, true},
        };
        for (const auto& c : cases) {
            Drain();
            // The page must start with nothing to repaint, or a region left by an earlier case
            // would count as this message's.
            ASSERT_FALSE(::GetUpdateRect(page, &dirty, FALSE)) << c.name;
            const LRESULT result = mixer.SendMessage(c.message, c.wParam, 0);
            if (c.message != WM_ACTIVATE) EXPECT_EQ(result, 0) << c.name;
            // Checked without a Drain() in between, because painting would empty the update
            // region. FALSE keeps the query from erasing the background.
            EXPECT_EQ(bool(::GetUpdateRect(page, &dirty, FALSE)), c.redraws) << c.name;
        }
        ::DestroyWindow(other);
        mixer.SendMessage(WM_COMMAND, IDOK, 0);
    });
    ShowColorMixer(0, 0);
}

} // namespace
