// The parameter dialog, driven offscreen as a person would: the values set
// in its controls reach the filter, Cancel runs nothing, Reset gives the
// defaults back and the preview follows the parameters.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kpi32_dialog.h"
#include "kbl32c.h"
#include "kpi32.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/user.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

namespace fs = std::filesystem;

namespace {

// Levels: red = level + 10 when inverted, green = 50 × choice + 10 × boost,
// blue = the tint's red; the label is read and left alone.
const char* kFilters = "#@gui Levels : t_all\n"
                       "#@gui : Level = int(40,0,255)\n"
                       "#@gui : Boost = float(0.5,0,2)\n"
                       "#@gui : Invert = bool(0)\n"
                       "#@gui : Channel = choice(1,\"Red\",\"Green\",\"Blue\")\n"
                       "#@gui : Tint = color(10,20,30)\n"
                       "#@gui : Label = text(\"hi\")\n"
                       "t_all :\n  s c f[0] \"$1+10*$3\" f[1] \"50*$4+10*$2\" f[2] $5 a c\n"
                       "#@gui Flat : t_flat\n"
                       "#@gui : Grey = int(50,0,255)\n"
                       "t_flat :\n  f $1\n"
                       "#@gui Plain : t_plain\n"
                       "t_plain :\n  - 1 cut 0,255\n"
                       "#@gui Many : t_many\n"
                       "#@gui : A = int(1,0,9)\n#@gui : B = int(1,0,9)\n#@gui : C = int(1,0,9)\n"
                       "#@gui : D = int(1,0,9)\n#@gui : E = int(1,0,9)\n#@gui : F = int(1,0,9)\n"
                       "#@gui : G = int(1,0,9)\n#@gui : H = int(1,0,9)\n#@gui : I = int(1,0,9)\n"
                       "#@gui : J = int(1,0,9)\n"
                       "t_many :\n  f $1+$2+$3+$4+$5+$6+$7+$8+$9+$10\n";

// Gives each test a host that has read the four filters in kFilters, plus a visible window to own
// the dialogs. The folder name holds only the process id, so tests of one process reuse the same
// path one after another, and two fixtures alive at once would share it.
struct Fixture {
    fs::path folder = fs::temp_directory_path() / ("kpi32_dialog_" + std::to_string(::getpid()));
    HKPIHOST host = nullptr;
    HWND owner = nullptr;
    Fixture()
    {
        fs::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // KPIAddFolder reads the folder.
        std::ofstream(folder / "t.gmic") << kFilters;
        KPICreateHost(&host);
        EXPECT_EQ(KPIAddFolder(host, folder.c_str()), KPI_OK);
        HMENU menu = CreatePopupMenu();
        // Numbers the filters from 43000 in the order of the list: Levels 43000, Flat 43001, Plain
        // 43002, Many 43003. The tests open filters by these ids, so a filter inserted in kFilters
        // shifts the ones after it. The ids still work once the menu is destroyed.
        KPIAppendMenu(host, menu, 43000, 44998);
        DestroyMenu(menu);
        owner = CreateWindowExA(0, WC_STATICA, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                nullptr, nullptr, nullptr);
    }
    ~Fixture()
    {
        DestroyWindow(owner);
        KPIFreeHost(host);
        fs::remove_all(folder);
    }
    // The caller owns the filter and gives it to KPICloseFilter before the fixture goes, because
    // the destructor frees the host.
    HKPIFILTER open(UINT command) const
    {
        HKPIFILTER f = nullptr;
        EXPECT_EQ(KPIOpenFilter(host, command, &f), KPI_OK);
        return f;
    }
};

// Runs the event loop for at least ms milliseconds, so that paints and timers of the dialog get
// their turn. The body comes before the test, so even 0 makes one pass.
void Pump(int ms = 20)
{
    QElapsedTimer t;
    t.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (t.elapsed() < ms);
}

// Once the dialog of that caption is up, drive gets it (and must end it).
void WhenUp(const char* caption, std::function<void(HWND)> drive)
{
    // Must be called before KPIRunFilter, which does not return until the dialog ends: the timer
    // fires from the event loop that runs meanwhile. That is also why the drivers may capture the
    // test's locals by reference. The caption is kept as a bare pointer and must outlive the wait;
    // the tests pass literals.
    QTimer::singleShot(0, [caption, drive] {
        QElapsedTimer t;
        t.start();
        HWND w = nullptr;
        while (!(w = FindWindowA(nullptr, caption)) && t.elapsed() < 20000) Pump(5);
        // After 20 seconds without the window drive is skipped, so each test starts its variables
        // at values that fail its checks when nothing was driven.
        if (w) drive(w);
    });
}

// Saves a picture for people to look at; a window without a widget or a failed save does not fail
// the test.
void Screenshot(HWND window, const char* name)
{
    if (QWidget* w = kvWidgetOfWindow(window)) {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        QDir().mkpath(dir);
        w->grab().toImage().save(dir + QStringLiteral("/") + QString::fromUtf8(name) + QStringLiteral(".png"));
    }
}

// Makes a 24-bit picture whose pixels tell their own position: blue = x, green = y, red = 90. Both
// coordinates are cut to a byte, so x = 300 is stored as 44. The caller deletes the image.
short Picture(int w, int h)
{
    short image = KBLCreateImage(w, h, 24);
    BYTE* bits = KBLGetBits(image);
    const int scan = KBLGetScanBytes(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stored bottom up: in a picture 48 high, y = 0 lies 47 scans into the bits.
            // The scan length is asked for and not computed as w * 3, since rows may be padded.
            BYTE* p = bits + (h - 1 - y) * scan + x * 3;
            p[0] = BYTE(x), p[1] = BYTE(y), p[2] = 90;
        }
    return image;
}

// Reads with y counted from the top, undoing the same flip as Picture, and turns the stored blue,
// green, red order into a COLORREF.
COLORREF Pixel(short image, int x, int y)
{
    const BYTE* p = KBLGetBits(image) + (KBLHeight(image) - 1 - y) * KBLGetScanBytes(image) + x * 3;
    return RGB(p[2], p[1], p[0]);
}

std::string Text(HWND dialog, int id)
{
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// TBM_SETPOS moves the thumb without telling the parent, so the WM_HSCROLL a drag would cause is
// sent by hand, after the move so that the slider already stands at the new place. The position
// travels in the high word and must fit 16 bits.
void Slide(HWND dialog, int n, int position)
{
    HWND slider = GetDlgItem(dialog, KPI_PARAMETER_CONTROL(n));
    SendMessageA(slider, TBM_SETPOS, TRUE, position);
    SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider));
}

// CB_SETCURSEL sends no CBN_SELCHANGE either, so the dialog is notified by hand, once the new
// choice is in place.
void Choose(HWND dialog, int n, int index)
{
    SendDlgItemMessageA(dialog, KPI_PARAMETER_CONTROL(n), CB_SETCURSEL, index, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(KPI_PARAMETER_CONTROL(n), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, KPI_PARAMETER_CONTROL(n))));
}

// BM_CLICK acts as a press and release, so a check box toggles and the dialog gets its
// notification. On OK or Cancel it ends the dialog, so drivers do it last.
void Click(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// Stands in for the caller's colour chooser. It accepts only a call with an owner window and index
// 0; otherwise it returns 0 and sets no colour, and the test expecting blue 200 would fail.
int WINAPI Orange(HWND owner, int which, BYTE* r, BYTE* g, BYTE* b)
{
    if (!owner || which != 0) return 0;
    *r = 200, *g = 120, *b = 0;
    return 1;
}

// The preview's pixel at the middle of its box.
QRgb PreviewMiddle(HWND dialog)
{
    HWND preview = GetDlgItem(dialog, IDC_KPI_PREVIEW);
    // Forces a pending paint now, so the surface read next shows the current state.
    UpdateWindow(preview);
    const QImage* surface = kvWindowSurface(preview);
    if (!surface || surface->isNull()) return 0;
    // Drops the alpha byte, so results compare with plain 0xRRGGBB numbers. A missing surface
    // gives 0, which none of the expected colours equals.
    return surface->pixel(surface->width() / 2, surface->height() / 2) & 0xFFFFFF;
}

} // namespace

// By the formulas of Levels, the defaults give red 40 + 10*0 = 40, green 50*1 + 10*0.5 = 55 and
// blue 10. With everything changed they give 100 + 10 = 110, 50*2 + 10*2 = 120 and the chosen
// colour's red, 200.
TEST(Kpi32Dialog, WhatIsSetInTheControlsReachesTheFilter)
{
    Fixture s;
    short image = Picture(64, 48);
    KPICALLBACKS callbacks{sizeof(KPICALLBACKS), nullptr, nullptr, Orange};
    // The last case types a command that would create this file; the check after the loop expects
    // it not to exist.
    const std::string marker = (s.folder / "ran").string();
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        COLORREF expected;
    } cases[] = {
        {"untouched: the defaults", [](HWND) {}, RGB(40, 55, 10)},
        {"every kind changed",
         [](HWND d) {
             SetDlgItemTextA(d, KPI_PARAMETER_VALUE(0), "100");
             Slide(d, 1, 1000); // the top of 0-2
             Click(d, KPI_PARAMETER_CONTROL(2));
             Choose(d, 3, 2);
             Click(d, KPI_PARAMETER_CONTROL(4)); // the caller's colour
         },
         RGB(110, 120, 200)},
        {"a number out of range or not a number keeps the last good one",
         [](HWND d) {
             SetDlgItemTextA(d, KPI_PARAMETER_VALUE(0), "77");
             SetDlgItemTextA(d, KPI_PARAMETER_VALUE(0), "300");
             SetDlgItemTextA(d, KPI_PARAMETER_VALUE(0), "7x");
             // The second dot makes this no number, so Boost stays at 0.5 and green at 55.
             SetDlgItemTextA(d, KPI_PARAMETER_VALUE(1), "1.25.");
         },
         RGB(77, 55, 10)},
        {"reset gives the defaults back",
         [](HWND d) {
             SetDlgItemTextA(d, KPI_PARAMETER_VALUE(0), "200");
             Choose(d, 3, 0);
             Click(d, KPI_PARAMETER_CONTROL(2));
             Click(d, IDC_KPI_RESET);
         },
         RGB(40, 55, 10)},
        {"a text cannot end its quotes and run a command of its own",
         [marker](HWND d) {
             const std::string text = "x\" exec \"touch " + marker + "\" \"";
             SetDlgItemTextA(d, KPI_PARAMETER_CONTROL(5), text.c_str());
         },
         RGB(40, 55, 10)},
    };
    for (const Case& c : cases) {
        HKPIFILTER filter = s.open(43000);
        bool shown = false;
        HWND dialogOwner = nullptr;
        WhenUp("Levels", [&](HWND d) {
            shown = true;
            dialogOwner = GetWindow(d, GW_OWNER);
            c.act(d);
            // OK follows the changes with no pumping between, so the values must count at once and
            // not only after the preview's delay.
            Click(d, IDOK);
        });
        short result = 0;
        ASSERT_EQ(KPIRunFilter(filter, s.owner, image, nullptr, 0, &result, &callbacks), KPI_OK) << c.what;
        EXPECT_TRUE(shown) << c.what;
        EXPECT_EQ(dialogOwner, s.owner) << c.what;
        ASSERT_NE(result, 0) << c.what;
        EXPECT_EQ(Pixel(result, 5, 5), c.expected) << c.what;
        // The filter fills the whole picture with one colour, so a second pixel far from the first
        // must match it.
        EXPECT_EQ(Pixel(result, 60, 40), c.expected) << c.what;
        KBLDeleteImage(result);
        KPICloseFilter(filter);
    }
    EXPECT_FALSE(fs::exists(marker));
    KBLDeleteImage(image);
}

TEST(Kpi32Dialog, ControlsFollowEachOtherAndShowTheDefaults)
{
    Fixture s;
    short image = Picture(64, 48);
    HKPIFILTER filter = s.open(43000);
    std::string shownLevel, slidLevel, typedBoost, label;
    // Start values that differ from the expected ones, so a driver that never ran cannot pass.
    LRESULT slidTo = -1, choice = -1;
    UINT invert = 99;
    BOOL colourEnabled = TRUE;
    WhenUp("Levels", [&](HWND d) {
        shownLevel = Text(d, KPI_PARAMETER_VALUE(0));
        label = Text(d, KPI_PARAMETER_LABEL(0));
        invert = IsDlgButtonChecked(d, KPI_PARAMETER_CONTROL(2));
        choice = SendDlgItemMessageA(d, KPI_PARAMETER_CONTROL(3), CB_GETCURSEL, 0, 0);
        colourEnabled = IsWindowEnabled(GetDlgItem(d, KPI_PARAMETER_CONTROL(4)));
        Slide(d, 0, 255);
        slidLevel = Text(d, KPI_PARAMETER_VALUE(0));
        SetDlgItemTextA(d, KPI_PARAMETER_VALUE(1), "1.5");
        slidTo = SendDlgItemMessageA(d, KPI_PARAMETER_CONTROL(1), TBM_GETPOS, 0, 0);
        // Moves the same slider that was just read, so it has to come after slidTo is taken. 123 /
        // 1000 * 2 = 0.246, shown as 0.25.
        Slide(d, 1, 123);
        typedBoost = Text(d, KPI_PARAMETER_VALUE(1));
        Screenshot(d, "kpi32_parameters_dialog");
        Click(d, IDCANCEL);
    });
    // A nonzero start shows that a cancelled run writes 0 itself.
    short result = 77;
    // No colour callback: the colour keeps its default and cannot be chosen.
    EXPECT_EQ(KPIRunFilter(filter, s.owner, image, nullptr, 0, &result, nullptr), KPI_CANCELLED);
    EXPECT_EQ(result, 0) << "Cancel gives no picture";
    EXPECT_EQ(shownLevel, "40");
    EXPECT_EQ(label, "Level:");
    EXPECT_EQ(invert, UINT(BST_UNCHECKED));
    EXPECT_EQ(choice, 1);
    EXPECT_FALSE(colourEnabled);
    EXPECT_EQ(slidLevel, "255");
    EXPECT_EQ(slidTo, 750) << "1.5 of 0-2 is three quarters of the slider";
    EXPECT_EQ(typedBoost, "0.25") << "123 of 1000 steps over 0-2, two decimals";
    KPICloseFilter(filter);
    KBLDeleteImage(image);
}

TEST(Kpi32Dialog, ThePreviewFollowsTheParametersOverTheMiddleOfTheArea)
{
    Fixture s;
    short image = Picture(600, 400);
    HKPIFILTER filter = s.open(43001);
    QRgb first = 0, changed = 0, off = 0, reset = 0;
    WhenUp("Flat", [&](HWND d) {
        Pump();
        first = PreviewMiddle(d);
        SetDlgItemTextA(d, KPI_PARAMETER_VALUE(0), "200");
        // A typed value reaches the preview only after a delay, so three times that delay is
        // waited before looking.
        Pump(KPI_PREVIEW_DELAY_MS * 3);
        changed = PreviewMiddle(d);
        Screenshot(d, "kpi32_parameters_preview");
        // Switches the preview off, which shows the unfiltered picture; the second click below
        // switches it on again before Reset.
        Click(d, IDC_KPI_PREVIEW_ON);
        Pump();
        off = PreviewMiddle(d);
        Click(d, IDC_KPI_PREVIEW_ON);
        Click(d, IDC_KPI_RESET);
        Pump(KPI_PREVIEW_DELAY_MS * 3);
        reset = PreviewMiddle(d);
        Click(d, IDCANCEL);
    });
    // Chosen off the picture's centre: a preview of the whole 600 x 400 picture would have (300,
    // 200) in its middle, giving green 200 and blue 44 in place of 150 and 200.
    const RECT area{100, 50, 299, 249}; // middle (200, 150)
    short result = 0;
    EXPECT_EQ(KPIRunFilter(filter, s.owner, image, &area, 0, &result, nullptr), KPI_CANCELLED);
    EXPECT_EQ(first, 0x323232u);
    EXPECT_EQ(changed, 0xC8C8C8u);
    // Unfiltered, the middle of the area (to a pixel): blue = x, green = y, red 90.
    EXPECT_EQ(qRed(off), 90);
    EXPECT_NEAR(qGreen(off), 150, 1);
    EXPECT_NEAR(qBlue(off), 200 & 255, 1);
    EXPECT_EQ(reset, 0x323232u);
    KPICloseFilter(filter);
    KBLDeleteImage(image);
}

TEST(Kpi32Dialog, ManyParametersPushTheButtonsBelowTheLastRow)
{
    Fixture s;
    short image = Picture(16, 16);
    HKPIFILTER filter = s.open(43003);
    RECT lastRow{}, ok{}, client{}, frame{};
    WhenUp("Many", [&](HWND d) {
        // Rectangles are taken while the dialog is up, all in screen coordinates, so they can be
        // compared directly. Parameters count from 0, so 9 is the tenth row.
        GetWindowRect(GetDlgItem(d, KPI_PARAMETER_VALUE(9)), &lastRow);
        GetWindowRect(GetDlgItem(d, IDOK), &ok);
        GetWindowRect(d, &frame);
        Screenshot(d, "kpi32_parameters_many");
        SetDlgItemTextA(d, KPI_PARAMETER_VALUE(9), "9");
        Click(d, IDOK);
    });
    short result = 0;
    ASSERT_EQ(KPIRunFilter(filter, s.owner, image, nullptr, 0, &result, nullptr), KPI_OK);
    EXPECT_GT(ok.top, lastRow.bottom) << "OK below the tenth row";
    EXPECT_LE(ok.bottom, frame.bottom) << "and inside the grown dialog";
    EXPECT_EQ(Pixel(result, 3, 3), RGB(18, 18, 18)) << "nine ones and the nine typed";
    KBLDeleteImage(result);
    KPICloseFilter(filter);
    KBLDeleteImage(image);
}

TEST(Kpi32Dialog, TheDialogOpensCentredOnItsOwnerInsideTheWorkArea)
{
    Fixture s;
    short image = Picture(16, 16);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int midX = (work.left + work.right) / 2, midY = (work.top + work.bottom) / 2;
    struct Case {
        const char* what;
        UINT command;
        const char* caption;
        RECT owner;
        bool centred; // else only inside the work area
    } cases[] = {
        {"over the owner", 43000, "Levels", {midX - 250, midY - 200, midX + 350, midY + 220}, true},
        {"grown by its rows, still over the owner",
         43003,
         "Many",
         {midX - 300, midY - 250, midX + 300, midY + 250},
         true},
        {"an owner in the work area's corner",
         43000,
         "Levels",
         {work.left, work.top, work.left + 120, work.top + 90},
         false},
    };
    for (const Case& c : cases) {
        SetWindowPos(s.owner, nullptr, c.owner.left, c.owner.top, c.owner.right - c.owner.left,
                     c.owner.bottom - c.owner.top, SWP_NOZORDER | SWP_NOACTIVATE);
        RECT owner{}, frame{};
        GetWindowRect(s.owner, &owner);
        HKPIFILTER filter = s.open(c.command);
        WhenUp(c.caption, [&](HWND d) {
            GetWindowRect(d, &frame);
            Click(d, IDCANCEL);
        });
        short result = 0;
        EXPECT_EQ(KPIRunFilter(filter, s.owner, image, nullptr, 0, &result, nullptr), KPI_CANCELLED) << c.what;
        ASSERT_GT(frame.right, frame.left) << c.what;
        if (c.centred) {
            EXPECT_NEAR((frame.left + frame.right) / 2, (owner.left + owner.right) / 2, 1) << c.what;
            EXPECT_NEAR((frame.top + frame.bottom) / 2, (owner.top + owner.bottom) / 2, 1) << c.what;
        }
        EXPECT_GE(frame.left, work.left) << c.what;
        EXPECT_GE(frame.top, work.top) << c.what;
        EXPECT_LE(frame.right, work.right) << c.what;
        EXPECT_LE(frame.bottom, work.bottom) << c.what;
        KPICloseFilter(filter);
    }
    KBLDeleteImage(image);
}

TEST(Kpi32Dialog, NoDialogWithoutParametersOrWithoutAWindow)
{
    Fixture s;
    short image = Picture(16, 16);
    struct Case {
        const char* what;
        UINT command;
        bool window;
        COLORREF expected;
    } cases[] = {
        {"no parameters", 43002, true, RGB(89, 2, 4)},
        {"no window: the defaults", 43001, false, RGB(50, 50, 50)},
    };
    for (const Case& c : cases) {
        HKPIFILTER filter = s.open(c.command);
        short result = 0;
        ASSERT_EQ(KPIRunFilter(filter, c.window ? s.owner : nullptr, image, nullptr, 0, &result, nullptr), KPI_OK)
            << c.what;
        EXPECT_EQ(Pixel(result, 5, 3), c.expected) << c.what;
        KBLDeleteImage(result);
        KPICloseFilter(filter);
    }
    KBLDeleteImage(image);
}
