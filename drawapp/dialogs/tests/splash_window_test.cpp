// The splash window: shown only when enabled and once, the size of the
// product picture and centred, gone on its timer or at the first press.
#include "dialogs_env.h"

#include "dialogs/splash_window.h"

#include "controls/small_controls.h"
#include "kbl32c.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <string>

using namespace dlgtest;

namespace {

// The tests load their reference picture from the same path that the splash window is given, so
// sizes and pixels can be compared. The string is static, which keeps its c_str() valid for the
// whole run.
const std::string& bundle()
{
    static const std::string path = std::string(KDRAW_BIN_DIR) + "/morvimgs.dat";
    return path;
}

// The splash settings are static and outlast a test. As a guard object this puts them back even
// when a failed ASSERT leaves the test early.
struct SplashOff {
    SplashOff() { CSplashWindow::SetPictureBundle(bundle().c_str()); }
    ~SplashOff()
    {
        // The window goes first, while its settings still hold; drain() then handles the messages
        // that its end leaves behind.
        if (CSplashWindow* s = CSplashWindow::Current()) s->DestroyWindow();
        CSplashWindow::EnableSplash(FALSE);
        CSplashWindow::SetPictureBundle(nullptr);
        drain();
    }
};

} // namespace

TEST(SplashWindow, ShowsOnceWhenEnabledAsThePictureCentredAndGoesOnItsTimer)
{
    ASSERT_TRUE(started());
    SplashOff off;
    CSplashWindow::EnableSplash(FALSE);
    CSplashWindow::ShowSplash(nullptr);
    EXPECT_EQ(CSplashWindow::Current(), nullptr) << "not enabled";

    // Picture 0 of the bundle is loaded only to learn the expected size. A handle of 0 means that
    // loading failed.
    const short picture = LoadBundleImageFrom(bundle().c_str(), 0);
    ASSERT_NE(picture, 0);
    const int w = KBLWidth(picture), h = KBLHeight(picture);
    KBLDeleteImage(picture);

    CSplashWindow::EnableSplash(TRUE);
    CSplashWindow::ShowSplash(nullptr);
    CSplashWindow* splash = CSplashWindow::Current();
    ASSERT_NE(splash, nullptr);
    // The handle is kept apart so that IsWindow can be asked at the end without touching the
    // splash object.
    HWND window = splash->m_hWnd;
    ASSERT_TRUE(::IsWindow(window));
    EXPECT_TRUE(::IsWindowVisible(window));
    CSplashWindow::ShowSplash(nullptr);
    EXPECT_EQ(CSplashWindow::Current(), splash) << "one splash window at most";

    RECT r{}, work{};
    ::GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h);
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, kMargin);
    EXPECT_NEAR((r.top + r.bottom) / 2, (work.top + work.bottom) / 2, kMargin);

    // The picture covers the window: its centre pixel is the picture's.
    const QImage shown = grab(window);
    EXPECT_TRUE(screenshot(window, "splash_window"));
    const short again = LoadBundleImageFrom(bundle().c_str(), 0);
    ASSERT_NE(again, 0);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, w, h);
    // The previous bitmap is remembered because a bitmap can't be deleted while it is selected in
    // a device context.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    const RECT whole{0, 0, w, h};
    KBLBitBlt(memory, whole, again, whole, 0, SRCCOPY, 0);
    // The picture is drawn at its own size, so w / 2, h / 2 is the same spot as the centre of the
    // grabbed window.
    const COLORREF expected = ::GetPixel(memory, w / 2, h / 2);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    KBLDeleteImage(again);
    const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
    // QRgb and COLORREF hold red and blue in opposite order, so the colour is rebuilt from its
    // channels before comparing.
    EXPECT_EQ(RGB(qRed(centre), qGreen(centre), qBlue(centre)), expected);

    // Other timers of the window leave it up; its own ends it.
    ::SendMessageA(window, WM_TIMER, 7, 0);
    EXPECT_EQ(CSplashWindow::Current(), splash);
    ::SendMessageA(window, WM_TIMER, CSplashWindow::kTimer, 0);
    // WM_TIMER is sent directly, so the test doesn't wait for the real delay.
    EXPECT_EQ(CSplashWindow::Current(), nullptr);
    EXPECT_FALSE(::IsWindow(window));
}

TEST(SplashWindow, KeyAndButtonPressesHideItAndAreTakenOtherMessagesPassOn)
{
    ASSERT_TRUE(started());
    SplashOff off;
    CSplashWindow::EnableSplash(TRUE);
    struct Case {
        UINT message;
        bool hides;
    };
    // Only the first press of a key or button hides the window, in the client area or the frame.
    // Releases, characters, mouse moves, double clicks and timer messages leave it up.
    const Case cases[] = {
        {WM_KEYDOWN, true},        {WM_SYSKEYDOWN, true},    {WM_LBUTTONDOWN, true},   {WM_RBUTTONDOWN, true},
        {WM_MBUTTONDOWN, true},    {WM_NCLBUTTONDOWN, true}, {WM_NCRBUTTONDOWN, true}, {WM_NCMBUTTONDOWN, true},
        {WM_KEYUP, false},         {WM_CHAR, false},         {WM_LBUTTONUP, false},    {WM_MOUSEMOVE, false},
        {WM_LBUTTONDBLCLK, false}, {WM_TIMER, false},
    };
    for (const Case& c : cases) {
        // After a hiding case the window has to be shown anew; after the others the same one is
        // used again.
        if (!CSplashWindow::Current()) CSplashWindow::ShowSplash(nullptr);
        CSplashWindow* splash = CSplashWindow::Current();
        ASSERT_NE(splash, nullptr);
        MSG msg{};
        msg.hwnd = splash->m_hWnd;
        msg.message = c.message;
        // A nonzero result tells the message loop that the message is used up, which must coincide
        // with the window going.
        EXPECT_EQ(CSplashWindow::HandleAppMessage(&msg) != FALSE, c.hides) << "message " << std::hex << c.message;
        EXPECT_EQ(CSplashWindow::Current() == nullptr, c.hides) << "message " << std::hex << c.message;
    }
    // The last case in the table leaves the window up, and the check below needs it gone.
    if (CSplashWindow* s = CSplashWindow::Current()) s->DestroyWindow();
    ASSERT_EQ(CSplashWindow::Current(), nullptr);
    MSG press{};
    press.message = WM_LBUTTONDOWN;
    EXPECT_FALSE(CSplashWindow::HandleAppMessage(&press)) << "no splash window: nothing taken";
}
