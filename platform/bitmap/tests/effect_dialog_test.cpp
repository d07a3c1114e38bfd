// The effects' dialogs, offscreen: each opens over its owner with its fields
// at the defaults; OK applies what was set there, Cancel makes nothing.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "effect_dialog_ids.h"
#include "test_support.h"
#include "win/commctrl.h"
#include "win/errors.h"
#include "win/user.h"
#include "win/user_qt.h"

namespace {

// The window is made on the first call and kept, so the handle passed to the effect is the same
// one the ownership check compares with later.
HWND Owner()
{
    static HWND window = CreateWindowExA(0, "STATIC", "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                         nullptr, nullptr);
    return window;
}

// Handles what is waiting in both queues: Qt's events, for at most about 20 ms, then the window
// messages until none is left. PeekMessage does not block, so this returns even when nothing is
// pending.
void Pump()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

std::string Text(HWND dialog, int id)
{
    char buffer[256] = {};
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}

// The row counts from 0, and the slider ids must be consecutive for the addition to find the right
// control. Positions can be negative, as with a contrast of -40.
int Slider(HWND dialog, int row)
{
    return static_cast<int>(SendDlgItemMessageA(dialog, IDC_EFFECT_SLIDER1 + row, TBM_GETPOS, 0, 0));
}

// SendMessage returns only after the button has handled the click, so its effect can be read on
// the next line.
void Click(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// The picture the dialogs' screenshots go to, for review.
void Grab(HWND dialog, const std::string& name)
{
    // A window without a Qt widget is skipped, so a missing picture does not fail a test.
    if (QWidget* w = kvWidgetOfWindow(dialog)) {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(dir);
        w->grab().toImage().save(dir + QStringLiteral("/kbl_effect_") + QString::fromStdString(name) +
                                 QStringLiteral(".png"));
    }
}

// Runs the effect with the owner; `drive` gets the dialog of that caption
// once it is up (and must end it). False when no such dialog came up.
short RunWithDialog(short image, int code, const char* caption, const std::function<void(HWND)>& drive, bool* shown)
{
    *shown = false;
    // The effect call below does not return while its dialog is open, so the driver has to be
    // queued before it. The timer fires once the dialog's own loop handles events. The lambda
    // copies its captures, but the caption and the bool are only pointed to and must outlive it.
    QTimer::singleShot(0, [=] {
        // The dialog may not exist yet when the timer fires, so the search is repeated for up to
        // 20 seconds, with events handled in between. After that the driver gives up and shown
        // stays false.
        QElapsedTimer t;
        t.start();
        HWND dialog = nullptr;
        while (!(dialog = FindWindowA(nullptr, caption)) && t.elapsed() < 20000) Pump();
        if (!dialog) return;
        *shown = true;
        // One more round lets the dialog finish what it has queued before it is read or clicked.
        Pump();
        drive(dialog);
    });
    return KBLBitmapEffect(Owner(), image, code, 0, nullptr);
}

// A 96 by 64 crop of a photograph, written by ImageMagick and loaded as an image that lives as
// long as this object. If the crop or the load fails, image is not positive, which the tests
// assert first.
struct Photo {
    Photo()
    {
        kbltest::Shell("convert /usr/share/backgrounds/mate/nature/LadyBird.jpg -crop 96x64+1750+800 +repage PNG24:'" +
                       path + "'");
        image = KBLLoadImage(nullptr, path.c_str(), nullptr);
    }
    ~Photo() { KBLDeleteImage(image); }
    // Must stay declared before path, whose initializer calls it; members are initialized in the
    // order of declaration.
    kbltest::Scratch scratch;
    std::string path = scratch.Path("ladybird.png");
    short image = 0;
};

// What one dialog is expected to show. The caption must match the window's title, as the dialog is
// found by it, and the values are listed in row order.
struct Dialog {
    int code;
    const char* caption;
    std::vector<std::string> values; // the fields at the defaults
};

// Invert has no value rows, only channel check boxes, so its list is empty. Each value is compared
// both with the text field and with the slider's position.
const Dialog kDialogs[] = {
    {KBL_EFFECT_GRAYSCALE, "Grayscale", {"100"}},
    {KBL_EFFECT_BLACK_WHITE, "Black and White", {"128"}},
    {KBL_EFFECT_INVERT, "Invert Colors", {}},
    {KBL_EFFECT_BRIGHTNESS_CONTRAST, "Brightness and Contrast", {"0", "0"}},
    {KBL_EFFECT_ADJUST_RGB, "Adjust RGB", {"0", "0", "0"}},
    {KBL_EFFECT_ADJUST_HSV, "Adjust HSV", {"0", "0", "0"}},
    {KBL_EFFECT_FOCUS, "Focus", {"2"}},
    {KBL_EFFECT_SOFTEN, "Soften", {"2"}},
    {KBL_EFFECT_EMBOSS, "Emboss", {"3"}},
    {KBL_EFFECT_CONTOURS, "Contours", {"1"}},
    {KBL_EFFECT_POSTERIZE, "Posterize", {"4"}},
};

// The callback only records what it sees, and the checks follow once the dialog is gone. A failed
// ASSERT inside it would return before the click on Cancel and leave the effect call waiting.
TEST(KblEffectDialogs, OpenWithTheirFieldsAndCancelMakesNothing)
{
    Photo photo;
    ASSERT_GT(photo.image, 0);
    const kbltest::Rgb before = kbltest::ImageRgb(photo.image);
    for (const Dialog& d : kDialogs) {
        SCOPED_TRACE(d.caption);
        std::vector<std::string> values;
        std::vector<int> sliders;
        bool owned = false, buttons = false;
        bool shown = false;
        // Cleared first, so that ERROR_CANCELLED below can only come from this call.
        SetLastError(0);
        const short out = RunWithDialog(
            photo.image, d.code, d.caption,
            [&](HWND dialog) {
                owned = GetWindow(dialog, GW_OWNER) == Owner();
                buttons = IsWindowVisible(GetDlgItem(dialog, IDOK)) && IsWindowVisible(GetDlgItem(dialog, IDCANCEL));
                // Stops at the first row whose field does not exist, so the number of values
                // collected is also the number of rows the dialog has.
                for (int row = 0; row < 3 && GetDlgItem(dialog, IDC_EFFECT_VALUE1 + row); ++row) {
                    values.push_back(Text(dialog, IDC_EFFECT_VALUE1 + row));
                    sliders.push_back(Slider(dialog, row));
                }
                Grab(dialog, std::to_string(d.code));
                Click(dialog, IDCANCEL);
            },
            &shown);
        ASSERT_TRUE(shown);
        EXPECT_EQ(out, 0);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_CANCELLED));
        EXPECT_TRUE(owned);
        EXPECT_TRUE(buttons);
        EXPECT_EQ(values, d.values);
        // The sizes must agree before the loop uses the same index in both lists.
        ASSERT_EQ(sliders.size(), d.values.size());
        for (size_t i = 0; i < sliders.size(); ++i) EXPECT_EQ(std::to_string(sliders[i]), d.values[i]);
    }
    // After all the cancelled dialogs the source picture must still have its first pixels.
    EXPECT_EQ(kbltest::MaxDiff(kbltest::ImageRgb(photo.image), before), 0);
}

// What OK gives is the effect of the settings the dialog shows.
void ExpectEffectOf(short out, short image, int code, const std::function<void(KBLEFFECTSETTINGS&)>& set)
{
    KBLEFFECTSETTINGS s;
    KBLDefaultEffectSettings(&s);
    set(s);
    // The same effect run from settings alone, without a dialog, is the reference. It is deleted
    // here, while out stays the caller's to delete. An ASSERT that fails in this helper ends only
    // the helper, not the test.
    const short expected = KBLBitmapEffectEx(image, code, &s, nullptr);
    ASSERT_GT(out, 0);
    ASSERT_GT(expected, 0);
    EXPECT_TRUE(KBLCompareImages(out, expected));
    KBLDeleteImage(expected);
}

// Each part sets a dialog in a different way, presses OK and compares the result with the same
// settings applied directly. Fields that a part does not touch must come through at their
// defaults.
TEST(KblEffectDialogs, OkAppliesWhatWasTypedOrSlid)
{
    Photo photo;
    ASSERT_GT(photo.image, 0);
    bool shown = false;
    // Typed values move the sliders; OK takes them.
    int brightnessSlider = 0, contrastSlider = 0;
    short out = RunWithDialog(
        photo.image, KBL_EFFECT_BRIGHTNESS_CONTRAST, "Brightness and Contrast",
        [&](HWND dialog) {
            SetDlgItemTextA(dialog, IDC_EFFECT_VALUE1, "25");
            SetDlgItemTextA(dialog, IDC_EFFECT_VALUE2, "-40");
            // Read straight after the typing, without pumping events, so the sliders must follow
            // within the SetDlgItemText call itself.
            brightnessSlider = Slider(dialog, 0);
            contrastSlider = Slider(dialog, 1);
            Click(dialog, IDOK);
        },
        &shown);
    ASSERT_TRUE(shown);
    EXPECT_EQ(brightnessSlider, 25);
    EXPECT_EQ(contrastSlider, -40);
    ExpectEffectOf(out, photo.image, KBL_EFFECT_BRIGHTNESS_CONTRAST, [](KBLEFFECTSETTINGS& s) {
        s.brightness = 25;
        s.contrast = -40;
    });
    KBLDeleteImage(out);

    // A slider moved with the keyboard shows its value in the field.
    std::string shownValue;
    out = RunWithDialog(
        photo.image, KBL_EFFECT_ADJUST_HSV, "Adjust HSV",
        [&](HWND dialog) {
            const HWND track = GetDlgItem(dialog, IDC_EFFECT_SLIDER2);
            // The keys have to reach the QSlider inside the trackbar's widget. If it is not found,
            // the loop does nothing, the field keeps its 0 and the check for "3" fails.
            QWidget* frame = kvWidgetOfWindow(track);
            QSlider* slider = frame ? frame->findChild<QSlider*>() : nullptr;
            SetFocus(track);
            for (int i = 0; i < 3 && slider; ++i) {
                // Each press of the right arrow moves the slider by one, so three presses take the
                // saturation from 0 to 3.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
                QApplication::sendEvent(slider, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
                QApplication::sendEvent(slider, &release);
            }
            Pump();
            shownValue = Text(dialog, IDC_EFFECT_VALUE2);
            // The hue is typed after the saturation was slid, so OK has to gather both kinds of
            // input, and typing in one row must not reset another.
            SetDlgItemTextA(dialog, IDC_EFFECT_VALUE1, "-120");
            Click(dialog, IDOK);
        },
        &shown);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shownValue, "3");
    ExpectEffectOf(out, photo.image, KBL_EFFECT_ADJUST_HSV, [](KBLEFFECTSETTINGS& s) {
        s.hue = -120;
        s.saturation = 3;
    });
    KBLDeleteImage(out);

    // A number past the range is held at its end.
    out = RunWithDialog(
        photo.image, KBL_EFFECT_POSTERIZE, "Posterize",
        [&](HWND dialog) {
            SetDlgItemTextA(dialog, IDC_EFFECT_VALUE1, "500");
            Click(dialog, IDOK);
        },
        &shown);
    ASSERT_TRUE(shown);
    // The typed 500 must act as 64, the highest number of levels, instead of being refused.
    ExpectEffectOf(out, photo.image, KBL_EFFECT_POSTERIZE, [](KBLEFFECTSETTINGS& s) { s.levels = 64; });
    KBLDeleteImage(out);

    // The invert dialog takes the channels checked; with none OK is off.
    bool okWithNone = true;
    out = RunWithDialog(
        photo.image, KBL_EFFECT_INVERT, "Invert Colors",
        [&](HWND dialog) {
            // The boxes start checked, so one click on each clears all three channels.
            for (const int id : {IDC_EFFECT_RED, IDC_EFFECT_GREEN, IDC_EFFECT_BLUE}) Click(dialog, id);
            okWithNone = IsWindowEnabled(GetDlgItem(dialog, IDOK));
            // A second click checks blue again, which makes OK usable and leaves blue as the only
            // channel to invert.
            Click(dialog, IDC_EFFECT_BLUE);
            Grab(dialog, "invert_blue");
            Click(dialog, IDOK);
        },
        &shown);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(okWithNone);
    ExpectEffectOf(out, photo.image, KBL_EFFECT_INVERT,
                   [](KBLEFFECTSETTINGS& s) { s.invertChannels = KBL_CHANNEL_BLUE; });
    KBLDeleteImage(out);
}

} // namespace
