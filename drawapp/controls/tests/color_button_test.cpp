// The colour strip's paintings against Python's colorsys, its picks and
// preview popup; the colour button's faces, tooltip texts, eyedropper
// colour and the split form's eyedropper start.
#include "controls/color_button.h"
#include "controls/control_messages.h"
#include "controls_env.h"

#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "null_interfaces.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace ctltest;

// Has Python compute the strip's inner pixels, row by row from (1, 1) to (w - 1, h - 1). Row 0 and
// column 0 belong to the frame and are left out. The caller must walk its pixels in the same
// order, y outside and x inside, because the result carries no coordinates.
std::vector<COLORREF> pythonStrip(int mode, int w, int h, COLORREF first, COLORREF second)
{
    std::ostringstream program;
    // The mode goes into the script as a number, and the script tests for 0 and 1, so those must
    // remain the values of the colour and grey modes. int() cuts instead of rounding: the test's
    // gradient at x = 50 has red 250 + 50 * (7 - 250) / 119 = 147.9, which becomes 147. In the
    // colour mode the lightness falls from near 1 at the top to about 0.17 in the last row, so the
    // strip does not reach black.
    program << "import colorsys\nw, h, mode = " << w << ", " << h << ", " << mode << "\n"
            << "a = (" << int(GetRValue(first)) << "," << int(GetGValue(first)) << "," << int(GetBValue(first))
            << ")\nb = (" << int(GetRValue(second)) << "," << int(GetGValue(second)) << "," << int(GetBValue(second))
            << ")\n"
            << "if mode == 1: a, b = (0, 0, 0), (255, 255, 255)\n"
            << "for y in range(1, h):\n"
            << "    for x in range(1, w):\n"
            << "        if mode == 0:\n"
            << "            c = [int(v * 255) for v in colorsys.hls_to_rgb(x / w, 1 - (0.85 / h) * y, 0.9)]\n"
            << "        else:\n"
            << "            c = [int(a[i] + x * ((b[i] - a[i]) / w)) for i in range(3)]\n"
            << "        print(c[0], c[1], c[2])\n";
    // Reading stops at the first thing that is no number. If Python is absent or fails, the vector
    // comes out short, and the size check in the test reports it.
    std::istringstream in(Python(program.str()));
    std::vector<COLORREF> out;
    int r, g, b;
    while (in >> r >> g >> b) out.push_back(RGB(r, g, b));
    return out;
}

// The parent is declared before the strip so that it is destroyed after it: members go in reverse
// order, and the child window must not outlive its parent.
struct Strip {
    Parent parent;
    CColorSpectrum strip;
    Strip()
    {
        // The rectangle makes the strip 120 by 40. EXPECT is used because the ASSERT macros return
        // from the function, which a constructor does not allow.
        EXPECT_TRUE(strip.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 130, 50), &parent, 1201));
        Drain();
    }
};

TEST(ColorSpectrum, PaintsItsThreeModesAsColorsysAndTheRampsComputeThem)
{
    Strip s;
    // One less than the strip's 120 by 40. These are the divisors of the colour formulas as well
    // as the position of the right and bottom frame lines, so the colours fill x from 1 to 118 and
    // y from 1 to 38.
    const int w = 119, h = 39;
    struct Case {
        int mode;
        COLORREF first, second;
        const char* shot;
    } cases[] = {{SPECTRUM_COLORS, 0, 0, "spectrum_colors"},
                 {SPECTRUM_GREYS, 0, 0, "spectrum_greys"},
                 {SPECTRUM_GRADIENT, RGB(250, 10, 3), RGB(7, 200, 129), "spectrum_gradient"}};
    // The grey case passes two zero colours to ColorAt although its ramp runs from black to white,
    // so that mode has to ignore the colours it is given.
    for (const Case& c : cases) {
        if (c.mode == SPECTRUM_GRADIENT) s.strip.SetGradient(c.mode, c.first, c.second);
        s.strip.SetMode(c.mode);
        const QImage shot = Grab(s.strip.m_hWnd);
        ASSERT_EQ(shot.width(), 120);
        ASSERT_EQ(shot.height(), 40);
        const std::vector<COLORREF> expected = pythonStrip(c.mode, w, h, c.first, c.second);
        // 118 * 38 = 4484 colours. The check has to stop the test, as the loop below indexes the
        // vector without looking at its size.
        ASSERT_EQ(expected.size(), size_t((w - 1) * (h - 1))) << "python3 with colorsys";
        // Differences are counted, so that a wrong formula gives one failure per mode and not
        // thousands.
        int wrong = 0;
        size_t i = 0;
        for (int y = 1; y < h; ++y)
            for (int x = 1; x < w; ++x, ++i) {
                const QRgb p = shot.pixel(x, y);
                if (RGB(qRed(p), qGreen(p), qBlue(p)) != expected[i]) ++wrong;
                // ColorAt is held to the same values as the painting, which allows the next test
                // to use it as the source of its expected colours.
                if (CColorSpectrum::ColorAt(c.mode, x, y, w, h, c.first, c.second) != expected[i]) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.shot;
        EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 0)); // the black frame
        EXPECT_EQ(shot.pixel(119, 39), qRgb(0, 0, 0));
        EXPECT_TRUE(Save(shot, c.shot, 3));
    }
    // Equal gradient colours paint one colour.
    EXPECT_EQ(CColorSpectrum::ColorAt(SPECTRUM_GRADIENT, 50, 5, w, h, RGB(9, 99, 199), RGB(9, 99, 199)),
              RGB(9, 99, 199));
}

TEST(ColorSpectrum, PicksSendTheColourUnderTheCursorAndThePreviewSitsBelow)
{
    Strip s;
    s.strip.SetMode(SPECTRUM_COLORS);
    Drain();
    const COLORREF at = CColorSpectrum::ColorAt(SPECTRUM_COLORS, 30, 12, 119, 39, 0, 0);
    // Of the four messages two must pick: the left press and the right press. The release adds
    // nothing, and x = 0 lies on the frame.
    s.strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 12));
    s.strip.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(30, 12));
    s.strip.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 12));
    s.strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 12)); // on the frame: no pick
    ASSERT_EQ(s.parent.picked.size(), 2u);
    EXPECT_EQ(s.parent.picked[0], at);
    EXPECT_EQ(s.parent.picked[1], at);
    std::vector<UINT> messages;
    for (const Heard& h : s.parent.heard) messages.push_back(h.message);
    // Comparing the whole list also shows that nothing else was sent to the parent, and that the
    // left and right picks arrive as different messages.
    EXPECT_EQ(messages, (std::vector<UINT>{WM_SPECTRUM_PICK_LEFT, WM_SPECTRUM_PICK_RIGHT}));

    // Resting: the first move starts the timer, its tick shows the popup.
    s.strip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(60, 20));
    EXPECT_EQ(s.strip.PreviewWindow(), nullptr);
    // The tick is sent by hand with the timer's id, so the test need not wait for the real delay.
    s.strip.SendMessage(WM_TIMER, 1, 0);
    HWND popup = s.strip.PreviewWindow();
    ASSERT_NE(popup, nullptr);
    RECT strip, place;
    ::GetWindowRect(s.strip.m_hWnd, &strip);
    ::GetWindowRect(popup, &place);
    EXPECT_EQ(place.left, strip.left);
    // Both rectangles are in screen coordinates and bottom is exclusive, so the popup leaves a gap
    // of two pixels under the strip.
    EXPECT_EQ(place.top, strip.bottom + 2);
    EXPECT_EQ(place.right - place.left, 120);
    EXPECT_EQ(place.bottom - place.top, 120);
    char title[64] = {};
    ::GetWindowTextA(popup, title, sizeof title);
    EXPECT_STREQ(title, "Color Picker Preview");
    const COLORREF under = CColorSpectrum::ColorAt(SPECTRUM_COLORS, 60, 20, 119, 39, 0, 0);
    // The popup keeps its colour in its user data, where the test can read it without going
    // through the painting. It is the colour at (60, 20), where the cursor rested.
    EXPECT_EQ(COLORREF(::GetWindowLongPtrA(popup, GWLP_USERDATA)), under);
    // The next move sets the hover flag again; later moves follow the cursor.
    s.strip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(90, 25));
    EXPECT_EQ(COLORREF(::GetWindowLongPtrA(popup, GWLP_USERDATA)), under);
    s.strip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 30));
    const COLORREF later = CColorSpectrum::ColorAt(SPECTRUM_COLORS, 100, 30, 119, 39, 0, 0);
    EXPECT_EQ(COLORREF(::GetWindowLongPtrA(popup, GWLP_USERDATA)), later);
    const QImage shot = Grab(popup);
    const QRgb swatch = shot.pixel(10, 10);
    // The user data alone would not prove a repaint, so the swatch is read from the popup's
    // picture too.
    EXPECT_EQ(RGB(qRed(swatch), qGreen(swatch), qBlue(swatch)), later);
    // The text strip at the bottom is white behind the black text.
    int black = 0;
    for (int y = 90; y < 120; ++y)
        for (int x = 0; x < 120; ++x) black += shot.pixel(x, y) == qRgb(0, 0, 0);
    // A loose lower bound on the black pixels in the bottom 30 rows: it proves that text is there
    // without depending on the font's exact shapes.
    EXPECT_GT(black, 30);
    EXPECT_TRUE(Save(shot, "spectrum_preview", 2));
    // Leaving the active area ends the preview.
    s.strip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
    EXPECT_EQ(s.strip.PreviewWindow(), nullptr);
    // The handle saved earlier shows that the window was really destroyed and not just forgotten
    // by the strip.
    EXPECT_FALSE(::IsWindow(popup));
}

// ---- the colour button ----------------------------------------------------------------------------

// A document whose UI manager records what is executed and invoked in the
// document command group.
class RecordingUI final : public KmfNullUIManager {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the object is a member of RecordingDocument; a Release must
    // not delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // One group is known, at row 7. The eyedropper test finds that 7 again in a recorded call,
    // which proves that the button looked the row up.
    STDMETHODIMP FindGroup(REFGUID group, int* row) override
    {
        *row = group == GUID_DocumentSettingsGroup ? 7 : -1;
        return *row >= 0 ? S_OK : E_FAIL;
    }
    STDMETHODIMP ExecuteItem(int row, int item, LONG_PTR argument, int) override
    {
        calls.push_back({row, item, argument, false});
        return S_OK;
    }
    STDMETHODIMP InvokeItem(int row, int item) override
    {
        calls.push_back({row, item, 0, true});
        return S_OK;
    }
    // Executed and invoked items share one list, told apart by the flag, so the order between the
    // two kinds of call is kept.
    struct Call {
        int row, item;
        LONG_PTR argument;
        bool invoked;
    };
    std::vector<Call> calls;
};

class RecordingDocument final : public KmfNullDocument {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // No reference is counted for the pointer handed out, which agrees with the constant
        // AddRef and Release below. The document lives on the test's stack and is not freed by its
        // users.
        if (iid == IID_IUnknown || iid == IID_IMorDocument) {
            *out = static_cast<IMorDocument*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetUIManager(IMorUIManager** out) override
    {
        *out = &ui;
        return S_OK;
    }
    RecordingUI ui;
};

// Fills in by hand what Windows would send with WM_DRAWITEM, so a test can call DrawItem directly
// on a canvas and choose the action and state itself. The rectangle matches the size of the button
// that Button creates.
DRAWITEMSTRUCT itemOf(CWnd& button, HDC dc, UINT action, UINT state)
{
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_BUTTON;
    d.itemAction = action;
    d.itemState = state;
    d.hwndItem = button.m_hWnd;
    d.hDC = dc;
    d.rcItem = RECT{0, 0, 60, 20};
    return d;
}

struct Button {
    Parent parent;
    CColorButton button;
    explicit Button(BOOL split = FALSE)
    {
        // The split form is chosen before Create, so the window has it from its first message on.
        button.m_bDropDown = split;
        // The button measures 60 by 20, which in the split form puts the arrow part at about x =
        // 40 and beyond. The id 1301 comes back in the notifications that the tests check.
        EXPECT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 20, 80, 40), &parent, 1301));
        Drain();
    }
};

TEST(ColorButton, FacesOfEveryForm)
{
    // The name is both the file name of the picture and the key for the checks further down; a
    // renamed row would silently lose its own checks. A pressAt of 10 hits the colour part and 50
    // the arrow.
    struct Case {
        const char* name;
        BOOL split;
        CColor color;
        BOOL transparency;
        UINT action, state;
        int pressAt; // x of a press first, -1 none
    } cases[] = {
        {"colorbutton_plain", FALSE, CColor(RGB(255, 0, 0)), FALSE, ODA_DRAWENTIRE, 0, -1},
        {"colorbutton_plain_pressed", FALSE, CColor(RGB(255, 0, 0)), FALSE, ODA_SELECT, ODS_SELECTED, -1},
        {"colorbutton_split", TRUE, CColor(RGB(0, 128, 255)), FALSE, ODA_DRAWENTIRE, 0, -1},
        {"colorbutton_split_pressed_colour", TRUE, CColor(RGB(0, 128, 255)), FALSE, ODA_SELECT, ODS_SELECTED, 10},
        {"colorbutton_split_pressed_arrow", TRUE, CColor(RGB(0, 128, 255)), FALSE, ODA_SELECT, ODS_SELECTED, 50},
        {"colorbutton_disabled", TRUE, CColor(RGB(0, 128, 255)), FALSE, ODA_DRAWENTIRE, ODS_DISABLED, -1},
        {"colorbutton_none", TRUE, CColor(99, 0), FALSE, ODA_DRAWENTIRE, 0, -1},
        {"colorbutton_transparency_50", FALSE, CColor(RGB(128, 0, 0)), TRUE, ODA_DRAWENTIRE, 0, -1},
        {"colorbutton_transparency_51", FALSE, CColor(RGB(130, 0, 0)), TRUE, ODA_DRAWENTIRE, 0, -1},
    };
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), light = ::GetSysColor(COLOR_BTNHIGHLIGHT),
                   dark = ::GetSysColor(COLOR_BTNSHADOW);
    for (const Case& c : cases) {
        // A new button for each row, as DrawItem remembers the last selection and a press
        // remembers its part.
        Button b(c.split);
        b.button.SetColor(c.color, c.transparency);
        // The press tells the button which part is held; that the face is drawn pressed comes from
        // the state in the draw structure.
        if (c.pressAt >= 0) b.button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.pressAt, 10));
        Canvas canvas(60, 20);
        DRAWITEMSTRUCT d = itemOf(b.button, canvas.dc, c.action, c.state);
        b.button.DrawItem(&d);
        const std::string name = c.name;
        EXPECT_TRUE(Save(canvas.Image(), name, 4));
        // A row without a press has pressAt -1, which is below 40 and so counts as the colour part
        // in the next check.
        const bool pressed = c.state & ODS_SELECTED;
        // The raised or sunken edge at the top left; an arrow press keeps the colour part raised.
        EXPECT_EQ(canvas.At(0, 5), pressed && c.pressAt < 40 ? dark : light) << name;
        if (name == "colorbutton_plain") {
            // These four points fix the layout from the right: colour up to x = 57, a
            // face-coloured gap at 58 and the dark edge at 59.
            EXPECT_EQ(canvas.At(2, 2), RGB(255, 0, 0));
            EXPECT_EQ(canvas.At(57, 17), RGB(255, 0, 0));
            EXPECT_EQ(canvas.At(58, 17), face);
            EXPECT_EQ(canvas.At(59, 5), dark);
        }
        if (name == "colorbutton_plain_pressed") {
            EXPECT_EQ(canvas.At(2, 2), face); // moved one pixel down and right
            // The same corner of the colour, one pixel further in both directions; (2, 2) has
            // fallen into the gap.
            EXPECT_EQ(canvas.At(3, 3), RGB(255, 0, 0));
        }
        if (name == "colorbutton_split") {
            EXPECT_EQ(canvas.At(41, 10), dark); // the separator at 60 - 20 + 1
            EXPECT_EQ(canvas.At(39, 10), RGB(0, 128, 255));
            EXPECT_EQ(canvas.At(40, 10), face);
            EXPECT_NE(canvas.At(41 + 4, 10), RGB(0, 128, 255));
        }
        if (name == "colorbutton_split_pressed_arrow") {
            EXPECT_EQ(canvas.At(42, 0), dark);            // the arrow's top edge sunken
            EXPECT_EQ(canvas.At(2, 2), RGB(0, 128, 255)); // the colour part raised, not moved
        }
        if (name == "colorbutton_split_pressed_colour") EXPECT_EQ(canvas.At(3, 3), RGB(0, 128, 255));
        if (name == "colorbutton_disabled") EXPECT_EQ(canvas.At(10, 10), face);
        if (name == "colorbutton_none") {
            EXPECT_EQ(canvas.At(1, 1), RGB(0, 0, 0));
            EXPECT_EQ(canvas.At(10, 10), face);
        }
        // The red part carries the transparency: 128 * 100 / 255 = 50.2 shows 50, and 130 * 100 /
        // 255 = 50.98 shows 51, so the percentage is rounded and not cut. The two rows lie on
        // either side of the change of text colour.
        if (c.transparency) {
            // 128 shows 50 in white, 130 shows 51 in black.
            int white = 0, black = 0;
            for (int y = 2; y < 18; ++y)
                for (int x = 2; x < 58; ++x) {
                    const COLORREF p = canvas.At(x, y);
                    // The thresholds leave room for smoothed glyph edges, and the loop's bounds
                    // keep the button's edges out of the count.
                    white += GetRValue(p) > 230 && GetGValue(p) > 230 && GetBValue(p) > 230;
                    black += GetRValue(p) < 60 && GetGValue(p) < 60 && GetBValue(p) < 60;
                }
            if (CColor(c.color).GetRed() == 128) {
                EXPECT_GT(white, 10);
                EXPECT_EQ(black, 0);
            } else {
                EXPECT_GT(black, 10);
            }
        }
    }
}

TEST(ColorButton, AWholeDrawThatChangesTheSelectionDrawsItToo)
{
    Button b;
    b.button.SetColor(CColor(RGB(255, 0, 0)), FALSE);
    Canvas canvas(60, 20);
    DRAWITEMSTRUCT d = itemOf(b.button, canvas.dc, ODA_DRAWENTIRE, 0);
    b.button.DrawItem(&d);
    EXPECT_EQ(canvas.At(2, 2), RGB(255, 0, 0)); // raised
    // The action stays ODA_DRAWENTIRE and the state alone changes. The button has to notice this
    // by comparing with the selection it drew last.
    d.itemState = ODS_SELECTED;
    b.button.DrawItem(&d);
    EXPECT_EQ(canvas.At(2, 2), ::GetSysColor(COLOR_BTNFACE)); // pressed: moved down and right
    EXPECT_EQ(canvas.At(0, 5), ::GetSysColor(COLOR_BTNSHADOW));
    b.button.DrawItem(&d); // still pressed, nothing changed: a plain whole draw
    // Pixel (2, 2) tells the two faces apart: red when the colour is in its normal place,
    // face-coloured when it has moved by one.
    EXPECT_EQ(canvas.At(2, 2), RGB(255, 0, 0));
    d.itemState = 0;
    b.button.DrawItem(&d);
    EXPECT_EQ(canvas.At(2, 2), RGB(255, 0, 0));
}

TEST(ColorButton, TallTransparencyButtonsWriteUpwards)
{
    Button b;
    b.button.SetColor(CColor(RGB(255, 0, 0)), TRUE);
    Canvas canvas(20, 50);
    DRAWITEMSTRUCT d = itemOf(b.button, canvas.dc, ODA_DRAWENTIRE, 0);
    // The window itself is still 60 by 20, so the direction of the text must follow from this
    // rectangle and not from the window's size.
    d.rcItem = RECT{0, 0, 20, 50};
    b.button.DrawItem(&d);
    EXPECT_TRUE(Save(canvas.Image(), "colorbutton_transparency_vertical", 4));
    // The box starts inverted, so the first dark pixel sets all four sides. If no text is drawn
    // the check fails as well, because -50 is not greater than -20.
    int top = 50, bottom = 0, left = 20, right = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 2; x < 18; ++x)
            if (GetRValue(canvas.At(x, y)) < 60) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    EXPECT_GT(bottom - top, right - left); // "100%" runs along the height
}

TEST(ColorButton, TooltipTextsAndTheEyedroppersColour)
{
    Button b;
    b.button.SetColor(CColor(RGB(255, 0, 0)), FALSE);
    EXPECT_STREQ(b.button.TipText(), "R:255 G:0 B:0");
    // 102 * 100 / 255 is exactly 40.
    b.button.SetColor(CColor(RGB(102, 0, 0)), TRUE);
    EXPECT_STREQ(b.button.TipText(), "Transparency: 40%");
    Canvas canvas(60, 20);
    DRAWITEMSTRUCT d = itemOf(b.button, canvas.dc, ODA_DRAWENTIRE, 0);
    // ToolTip() has no window until the first paint, so this draw must come before the checks on
    // it.
    b.button.DrawItem(&d); // the first paint makes the tooltip
    ASSERT_TRUE(b.button.ToolTip().m_hWnd);
    CString tip;
    b.button.ToolTip().GetText(tip, &b.button);
    EXPECT_STREQ(tip, "Transparency: 40%");
    // With the tooltip already made, SetColor itself has to pass the new text on; no second paint
    // happens here.
    b.button.SetColor(CColor(RGB(1, 2, 3)), FALSE);
    b.button.ToolTip().GetText(tip, &b.button);
    EXPECT_STREQ(tip, "R:1 G:2 B:3");

    b.button.SendMessage(WM_EYEDROPPER_COLOR, RGB(10, 20, 30), 0);
    EXPECT_EQ(DWORD(b.button.GetColor()), RGB(10, 20, 30));
    // One message in all: the eyedropper's colour is reported to the parent with the button's id,
    // whereas the SetColor calls above told it nothing.
    ASSERT_EQ(b.parent.heard.size(), 1u);
    EXPECT_EQ(b.parent.heard[0].message, WM_COLORBUTTON_CHANGED);
    EXPECT_EQ(b.parent.heard[0].wParam, 1u);
    EXPECT_EQ(b.parent.heard[0].lParam, 1301);
}

TEST(ColorButton, TheArrowPartStartsTheEyedropperOnTheActiveDocument)
{
    RecordingDocument document;
    // The active document is global and this one is a local object, so it is taken back at the end
    // of the test, before it goes out of scope.
    SetActiveDocument(&document);
    // The place of the release decides, not that of the press: x = 50 is on the arrow, x = 10 on
    // the colour part, and y = 60 is below the 20 pixel high button.
    struct Case {
        int pressX, releaseX, releaseY;
        bool eyedropper, clicked;
    } cases[] = {
        {50, 50, 10, true, false},  // arrow to arrow
        {10, 50, 10, true, false},  // colour part to arrow
        {50, 10, 10, false, true},  // arrow to colour part
        {10, 10, 10, false, true},  // a plain click
        {10, 10, 60, false, false}, // released outside
    };
    for (const Case& c : cases) {
        Button b(TRUE);
        // The document is shared by all the cases, so calls left from the previous one would spoil
        // the counts.
        document.ui.calls.clear();
        // The events take the usual input path, so the capture set by the press also brings in a
        // move and release outside the button.
        Mouse(b.button.m_hWnd, QEvent::MouseButtonPress, QPoint(c.pressX, 10));
        Mouse(b.button.m_hWnd, QEvent::MouseMove, QPoint(c.releaseX, c.releaseY));
        Mouse(b.button.m_hWnd, QEvent::MouseButtonRelease, QPoint(c.releaseX, c.releaseY));
        const std::vector<UINT> codes = b.parent.commands(1301);
        // Just the last code is compared, since other notifications may come before the click.
        EXPECT_EQ(!codes.empty() && codes.back() == BN_CLICKED, c.clicked) << c.pressX << "->" << c.releaseX;
        if (c.eyedropper) {
            // The order matters: item 132 is executed with the button's window as its argument,
            // then 131 with 0, and last 130 is invoked.
            ASSERT_EQ(document.ui.calls.size(), 3u);
            EXPECT_EQ(document.ui.calls[0].item, 132);
            EXPECT_EQ(HWND(document.ui.calls[0].argument), b.button.m_hWnd);
            EXPECT_EQ(document.ui.calls[1].item, 131);
            EXPECT_EQ(document.ui.calls[1].argument, 0);
            EXPECT_EQ(document.ui.calls[2].item, 130);
            EXPECT_TRUE(document.ui.calls[2].invoked);
            EXPECT_EQ(document.ui.calls[2].row, 7);
        } else {
            EXPECT_TRUE(document.ui.calls.empty()) << c.pressX << "->" << c.releaseX;
        }
        // The capture must be gone after each release, even one outside, or later mouse input
        // would keep going to this button.
        EXPECT_EQ(::GetCapture(), nullptr);
    }
    SetActiveDocument(nullptr);
}

} // namespace
