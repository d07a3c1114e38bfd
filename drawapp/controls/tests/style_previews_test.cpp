// The pen and shadow samples and their buttons, read back pixel by pixel:
// the shadow of each type under the sample figure, the soft shadow's blur,
// the offsets in preview pixels, the pens' widths and backgrounds.
#include "controls/style_previews.h"
#include "controls_env.h"
#include "shell/app_lists.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

using namespace ctltest;

// Expected colours are blended from these two, so a change to the preview's fill colour must be
// made here too or nearly every pixel check fails.
constexpr COLORREF kFigure = RGB(109, 164, 247), kWhite = RGB(255, 255, 255);

// In a 100 x 50 sample the figure with its outline covers x 40..60, y
// 13..36; a shadow shifted by 3 pixels shows alone at x 61..63 of rows
// 16..19. One shifted by 10 shows a bottom bar at rows 37..46, whose
// middle a small blur leaves as it is.
constexpr int kShadowX = 61, kShadowY = 18;
// An offset of 15000 is 10 preview pixels (15000 / 1500), which moves the figure's box to x
// 50..70, y 23..46. The point (55, 43) lies inside that box but below the figure's last row, 36,
// so only shadow colour can show there.
constexpr int kDeepX = 55, kDeepY = 43, kFarOffset = 15000;

// An opaque, unblurred shadow in a strong red, shifted equally both ways. The default 5000 / 1500
// = 3.33 rounds to 3 pixels. Everything but type, offset and colour is zeroed, so a test sets just
// the property it examines.
CShadowValue Shadow(int type, int offset = 5000)
{
    CShadowValue v;
    v.m_nType = type;
    v.m_nOffsetX = v.m_nOffsetY = offset;
    v.m_Color = CColor(RGB(200, 0, 40));
    v.m_nTransparency = 0;
    v.m_nBrightness = 0;
    v.m_nBlur = 0;
    return v;
}

TEST(StylePreviews, BlendColorMixesEachChannelAndTruncates)
{
    // The first row gives 227.5, 177.5 and 127.5 before conversion, the last 81.75, 123 and
    // 185.25; rounding to nearest would give 228 and 82, so both rows pin the truncation. Factors
    // 0 and 1 must return one input unchanged.
    const struct {
        COLORREF a;
        float f;
        COLORREF b, want;
    } cases[] = {{RGB(200, 100, 0), 0.5f, kWhite, RGB(227, 177, 127)},
                 {RGB(10, 20, 30), 0.0f, kWhite, RGB(10, 20, 30)},
                 {RGB(10, 20, 30), 1.0f, RGB(1, 2, 3), RGB(1, 2, 3)},
                 {kFigure, 0.25f, RGB(0, 0, 0), RGB(81, 123, 185)}};
    for (const auto& k : cases) EXPECT_EQ(BlendColor(k.a, k.f, k.b), k.want) << k.f;
}

TEST(StylePreviews, EachShadowTypeFillsItsColourUnderTheFigure)
{
    const COLORREF red = RGB(200, 0, 40);
    // A blurred of 0 asks for an exact match; a larger value turns the check into a one-sided
    // tolerance.
    struct Case {
        const char* name;
        CShadowValue value;
        COLORREF want;
        int blurred = 0; // how far the blur may lighten each channel
    };
    // bright keeps brightness 0 as set by the helper, so it covers the case where the figure's own
    // colour comes out unchanged.
    CShadowValue bright = Shadow(SHADOWVALUE_BRIGHTNESS), brighter = Shadow(SHADOWVALUE_BRIGHTNESS),
                 darker = Shadow(SHADOWVALUE_BRIGHTNESS), clear = Shadow(SHADOWVALUE_TRANSPARENT),
                 soft = Shadow(SHADOWVALUE_SOFT);
    // Positive brightness blends towards white, negative towards black: at 50 the red channel 109
    // becomes 182, at -50 it becomes 54.
    brighter.m_nBrightness = 50;
    darker.m_nBrightness = -50;
    // The transparent type is expected to fade the figure's colour and not the shadow's red, which
    // is why its wanted colour below starts from kFigure.
    clear.m_nTransparency = 50;
    // Half transparent: the record holds 0.5, which blends half way.
    soft.m_nTransparency = 50;
    // The loop goes over pointers because the named values themselves must change. The table below
    // copies them, so this has to run before it is built.
    for (CShadowValue* v : {&bright, &brighter, &darker, &clear, &soft}) v->m_nOffsetX = v->m_nOffsetY = kFarOffset;
    const Case cases[] = {
        {"colour", Shadow(SHADOWVALUE_COLOR, kFarOffset), red},
        {"brightness 0: the object shifted", bright, kFigure},
        {"brightness 50", brighter, BlendColor(kFigure, 0.5f, kWhite)},
        {"brightness -50", darker, BlendColor(kFigure, 0.5f, RGB(0, 0, 0))},
        {"transparent 50", clear, BlendColor(kFigure, 0.5f, kWhite)},
        // The bar is six rows high: the blur's three passes let a little
        // white in even at its middle.
        {"soft, transparency 50", soft, BlendColor(red, 0.5f, kWhite), 6},
    };
    for (const Case& k : cases) {
        Canvas c(100, 50);
        CShadowValue v = k.value;
        DrawShadowPreview(c.dc, RECT{0, 0, 100, 50}, &v);
        // The figure's body and a far corner are checked first: the one must keep its fill and the
        // other stay white, whatever the shadow's type.
        EXPECT_EQ(c.At(50, 15), kFigure) << k.name;
        EXPECT_EQ(c.At(5, 45), kWhite) << k.name;
        const COLORREF at = c.At(kDeepX, kDeepY);
        if (!k.blurred) {
            EXPECT_EQ(at, k.want) << k.name;
            continue;
        }
        // A COLORREF holds red in the low byte, then green, then blue, so the shifts visit them in
        // that order. The soft case wants 227, 127, 147; blurring can only mix in white here, so a
        // channel may be up to 6 higher but never lower.
        for (int shift : {0, 8, 16}) {
            const int got = int((at >> shift) & 0xFF), want = int((k.want >> shift) & 0xFF);
            EXPECT_GE(got, want) << k.name << " channel " << shift / 8;
            EXPECT_LE(got, want + k.blurred) << k.name << " channel " << shift / 8;
        }
    }
}

TEST(StylePreviews, OffsetsAreInPreviewPixelsAndTheSoftShadowBlursByItsRadius)
{
    // Micrometres / 1500, rounded: the shadow's right edge past the figure's (60).
    const struct {
        // 5000 gives 3.33, so 3 pixels and column 63; 6000 gives 4 and column 64; 1000 gives 0.67,
        // which rounds up to 1 and column 61. Truncation would lose the last shadow altogether.
        int offset, lastShadowColumn;
    } offsets[] = {{5000, 63}, {6000, 64}, {1000, 61}};
    for (const auto& k : offsets) {
        Canvas c(100, 50);
        CShadowValue v = Shadow(SHADOWVALUE_COLOR, k.offset);
        DrawShadowPreview(c.dc, RECT{0, 0, 100, 50}, &v);
        // The pair of checks pins the edge to one column: this one is still coloured and the next
        // is background. Row 18 is within the shifted figure for all three offsets.
        EXPECT_NE(c.At(k.lastShadowColumn, kShadowY), kWhite) << k.offset;
        EXPECT_EQ(c.At(k.lastShadowColumn + 1, kShadowY), kWhite) << k.offset;
    }
    // Blur 5000 spreads five pixels, blur 0 still one.
    const struct {
        // The unblurred edge is at column 63. Column 67 is four further on, so a spread of five
        // pixels reaches it and a spread of one does not.
        int blur;
        bool reaches67;
    } blurs[] = {{5000, true}, {0, false}};
    for (const auto& k : blurs) {
        Canvas c(100, 50);
        CShadowValue v = Shadow(SHADOWVALUE_SOFT);
        v.m_nBlur = k.blur;
        DrawShadowPreview(c.dc, RECT{0, 0, 100, 50}, &v);
        EXPECT_EQ(c.At(67, kShadowY) != kWhite, k.reaches67) << k.blur;
        // The edge column itself must stay coloured in both cases, so the missing colour at 67
        // cannot come from a shadow that was not drawn at all.
        EXPECT_NE(c.At(63, kShadowY), kWhite) << k.blur;
    }
}

TEST(StylePreviews, NoShadowShowsTheNoneSymbolInsteadOfTheFigure)
{
    Canvas c(100, 50);
    CShadowValue v = Shadow(SHADOWVALUE_NONE);
    DrawShadowPreview(c.dc, RECT{0, 0, 100, 50}, &v);
    // The figure is counted by its exact colour, so a single such pixel fails the test. The cross
    // is counted by a range of reds, which also takes in shades that differ slightly from its main
    // colour.
    int figure = 0, red = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            const COLORREF p = c.At(x, y);
            figure += p == kFigure;
            red += GetRValue(p) > 180 && GetGValue(p) < 80 && GetBValue(p) < 80;
        }
    EXPECT_EQ(figure, 0);
    EXPECT_GT(red, 20) << "the red cross of the none symbol";
}

// The parent is declared first, so its window exists before the buttons are created in it, and it
// is destroyed after them. Both buttons are owner-drawn, since the tests read what their DrawItem
// paints.
struct Buttons {
    Parent parent;
    CLinePreviewButton line;
    CShadowPreviewButton shadow;
    Buttons()
    {
        EXPECT_TRUE(line.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 110, 34), &parent, 1001));
        EXPECT_TRUE(shadow.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 40, 110, 90), &parent, 1002));
    }
    template <class Button>
    static void paint(Button& b, Canvas& c)
    {
        // The structure is filled by hand and DrawItem called directly, so the button paints into
        // the canvas and no WM_DRAWITEM has to travel through the parent. The item rectangle is
        // the canvas, not the button's window, which lets a test choose the size.
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_BUTTON;
        d.itemAction = ODA_DRAWENTIRE;
        d.hwndItem = b.m_hWnd;
        d.hDC = c.dc;
        d.rcItem = RECT{0, 0, c.w, c.h};
        b.DrawItem(&d);
    }
};

// The rows of column x that are not the background.
int Thickness(const Canvas& c, int x, COLORREF background)
{
    // The first and last rows are left out because the button's frame runs there and would add two
    // to the count.
    int n = 0;
    for (int y = 1; y < c.h - 1; ++y) n += c.At(x, y) != background;
    return n;
}

TEST(StylePreviews, TheLineButtonHalvesThePenWidthAndGreysTheBackgroundOfLightPens)
{
    Buttons b;
    // At 96 pixels an inch 2000 micrometres are about 7.6 pixels, and half of that rounds to the
    // expected 4. The 200 micrometre pen would come to less than half a pixel but must still show
    // as one row. White and pale yellow both need the grey background.
    const struct {
        int micrometres;
        COLORREF colour, background;
        int thickness;
    } cases[] = {{200, RGB(0, 0, 200), kWhite, 1},
                 {2000, RGB(0, 0, 200), kWhite, 4},
                 {2000, kWhite, RGB(196, 196, 196), 4},
                 {2000, RGB(255, 255, 200), RGB(196, 196, 196), 4}};
    for (const auto& k : cases) {
        CLineValue pen;
        pen.m_nWidth = k.micrometres;
        pen.m_Color = CColor(k.colour);
        // The button is given a pointer to the pen, so the pen has to live until the paint below
        // is done.
        b.line.m_pLineValue = &pen;
        Canvas c(100, 24);
        Buttons::paint(b.line, c);
        // Row 3 is inside the frame and above even the four-pixel line, so it shows plain
        // background.
        EXPECT_EQ(c.At(30, 3), k.background) << k.micrometres;
        EXPECT_EQ(c.At(0, 3), RGB(0, 0, 0)) << "the frame";
        EXPECT_EQ(Thickness(c, 50, k.background), k.thickness) << k.micrometres;
        EXPECT_EQ(c.At(50, 12), k.colour) << k.micrometres;
    }
}

TEST(StylePreviews, TheLineSampleLiesAtTheHeightOverOnePointSixOnWhiteOrLightGrey)
{
    const struct {
        // The rule differs from the button's: here the pale yellow pen stays on white and only the
        // white one gets grey, and that grey is 192 where the button uses 196.
        COLORREF colour, background;
    } cases[] = {{RGB(0, 0, 200), kWhite}, {kWhite, RGB(192, 192, 192)}, {RGB(255, 255, 200), kWhite}};
    for (const auto& k : cases) {
        CLineValue pen;
        pen.m_nWidth = 5000;
        pen.m_Color = CColor(k.colour);
        Canvas c(100, 50);
        DrawLinePreview(c.dc, RECT{0, 0, 100, 50}, &pen);
        // 50 / 1.6 = 31.25: three pixels wide around row 31.
        EXPECT_EQ(c.At(50, 31), k.colour);
        // Rows 27 and 35 lie four away from the line's centre, so they catch a line that is too
        // thick or shifted as well as a wrong background.
        EXPECT_EQ(c.At(50, 27), k.background);
        EXPECT_EQ(c.At(50, 35), k.background);
        EXPECT_EQ(c.At(0, 10), RGB(0, 0, 0)) << "the outline";
    }
    CLineValue none;
    none.m_bNoPen = 1;
    Canvas c(100, 50);
    DrawLinePreview(c.dc, RECT{0, 0, 100, 50}, &none);
    EXPECT_NE(c.At(50, 31), RGB(0, 0, 200));
}

// The dark pixels of a region as a box (left, top, right, bottom), or all -1.
RECT DarkBox(const Canvas& c, const RECT& in)
{
    // The box starts at -1 so that callers can tell an empty region by a negative left. Unlike the
    // usual RECT, right and bottom are the last dark pixel itself, not one past it.
    RECT box{-1, -1, -1, -1};
    for (int y = in.top; y < in.bottom; ++y)
        for (int x = in.left; x < in.right; ++x) {
            const COLORREF p = c.At(x, y);
            // White sums to 765 and is skipped, while the light grey of 192 sums to 576 and would
            // count as dark. The function therefore suits samples on white only.
            if (GetRValue(p) + GetGValue(p) + GetBValue(p) > 600) continue;
            if (box.left < 0 || x < box.left) box.left = x;
            if (x > box.right) box.right = x;
            // Rows are visited from the top down, so the first hit fixes top and each later hit
            // may simply overwrite bottom.
            if (box.top < 0) box.top = y;
            box.bottom = y;
        }
    return box;
}

TEST(StylePreviews, ArrowHeadsTakeHalfTheShorterSideAndTheWidthTextIsCentredAndScaled)
{
    // The arrow table has to be loaded before its count or entries are read. The asserts stop the
    // test here if there is no curve to draw.
    LoadArrows();
    ASSERT_GT(g_nArrows, 0);
    ArrowEntry arrow;
    GetArrow(0, &arrow);
    ASSERT_TRUE(arrow.curve);
    CLineValue pen;
    pen.m_nWidth = 500;
    pen.m_Color = CColor(RGB(0, 0, 200));
    pen.SetArrows(arrow.curve, arrow.width, arrow.curve, arrow.width);
    Canvas c(100, 50);
    DrawLinePreview(c.dc, RECT{0, 0, 100, 50}, &pen);
    // Boxes of e = 25 at the top corners; nothing dark between them and the
    // text, and the joining lines at y = 13.
    const RECT start = DarkBox(c, RECT{1, 1, 26, 26}), end = DarkBox(c, RECT{75, 1, 99, 26});
    EXPECT_GE(start.left, 1);
    EXPECT_LE(start.right, 25);
    EXPECT_GE(end.left, 75);
    // Row 13 is about half of the 25 pixel boxes' height. At x 50, midway between them, the
    // joining line must be black, while row 20 is white again.
    EXPECT_EQ(c.At(50, 13), RGB(0, 0, 0)) << "the heads' joining line";
    EXPECT_EQ(c.At(50, 20), kWhite);
    // The text below the sample line, centred; twice the rectangle, twice the font.
    const RECT text = DarkBox(c, RECT{1, 34, 99, 49});
    ASSERT_GE(text.left, 0);
    EXPECT_NEAR((text.left + text.right) / 2.0, 50.0, 2.0);
    // The second pen has the same width and so the same text, but no arrows. Its search region is
    // the first one doubled, below a line now at 100 / 1.6 = 62.5.
    CLineValue plain;
    plain.m_nWidth = 500;
    Canvas big(200, 100);
    DrawLinePreview(big.dc, RECT{0, 0, 200, 100}, &plain);
    const RECT bigText = DarkBox(big, RECT{1, 68, 199, 99});
    ASSERT_GE(bigText.left, 0);
    // The slack of 8 pixels is there because glyph widths need not double exactly with the font
    // size.
    EXPECT_NEAR(double(bigText.right - bigText.left), 2.0 * (text.right - text.left), 8.0);
    EXPECT_NEAR((bigText.left + bigText.right) / 2.0, 100.0, 2.0);
}

TEST(StylePreviews, TheShadowButtonDrawsThroughItsBitmapWithAFrame)
{
    Buttons b;
    CShadowValue v = Shadow(SHADOWVALUE_COLOR);
    b.shadow.m_pShadowValue = &v;
    Canvas c(100, 50);
    Buttons::paint(b.shadow, c);
    EXPECT_EQ(c.At(0, 20), RGB(0, 0, 0));
    EXPECT_EQ(c.At(50, 15), kFigure);
    // Column 61 is the first past the figure, so the pixel shows the shadow alone and must have
    // its exact colour.
    EXPECT_EQ(c.At(kShadowX, kShadowY), RGB(200, 0, 40));
    // A changed value shows on the next paint through the same bitmap.
    v.m_nType = SHADOWVALUE_TRANSPARENT;
    v.m_nTransparency = 50;
    Buttons::paint(b.shadow, c);
    // The red of the first paint must be gone: the pixel is now the figure's colour half way to
    // white, so nothing is left over in the bitmap.
    EXPECT_EQ(c.At(kShadowX, kShadowY), BlendColor(kFigure, 0.5f, kWhite));
}

// Services that record what the buttons ask of them.
struct Recorder {
    // The members are static because the services are plain function pointers without a context
    // argument through which a Recorder could be reached.
    static inline std::vector<std::pair<HWND, UINT>> registered;
    static inline std::vector<CControlStyleDrop*> receivers;
    static inline int revoked = 0;
    static inline std::vector<const void*> dragged;
    static void* Register(HWND window, UINT mask, CControlStyleDrop* receiver)
    {
        registered.emplace_back(window, mask);
        receivers.push_back(receiver);
        // The receiver doubles as the registration handle; Revoke ignores it and merely counts its
        // calls.
        return receiver;
    }
    static void Revoke(void*) { ++revoked; }
    static DWORD Colour(CColor*, const char*) { return 0; }
    static DWORD Fill(CFillValue*, int, const char*) { return 0; }
    static DWORD Pen(CLineValue* pen, const char*)
    {
        // The address is kept rather than a copy, so a test can tell that the button dragged the
        // very value it points to.
        dragged.push_back(pen);
        return 1;
    }
    static DWORD Shadow(CShadowValue* shadow, const char*)
    {
        dragged.push_back(shadow);
        return 1;
    }
    Recorder()
    {
        // The records outlive each Recorder, so every new one starts by emptying them; the second
        // half of the drop test depends on it.
        registered.clear(), receivers.clear(), dragged.clear(), revoked = 0;
        // The table is static so that the pointer handed over stays valid however long it is kept.
        // Its first field is the structure's own size.
        static const ControlStyleServices services{sizeof services, Register, Revoke, Colour, Fill, Pen, Shadow};
        SetControlStyleServices(&services);
    }
    ~Recorder() { SetControlStyleServices(nullptr); }
};

// Runs the same sequence for either button and leaves exactly one registration and one drag
// recorded. A failed ASSERT returns from this helper only, so the caller goes on and has to check
// the receivers again before using them.
template <class Button, class Value>
void CheckDropsAndDrags(Button& button, Value& value, UINT mask, const char* name)
{
    Canvas c(100, 24);
    // Painting twice shows that a repaint does not register the window again.
    Buttons::paint(button, c);
    Buttons::paint(button, c);
    ASSERT_EQ(Recorder::registered.size(), 1u) << name << ": registered once, at the first paint";
    EXPECT_EQ(Recorder::registered[0], std::make_pair(button.m_hWnd, mask)) << name;
    // A press arms the drag; moving inside starts nothing, leaving starts it once.
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(button.IsDragArmed()) << name;
    // Capture is what keeps mouse moves coming to the button once the pointer has left it; without
    // it the moment of leaving would go unseen.
    EXPECT_EQ(::GetCapture(), button.m_hWnd) << name;
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 10));
    EXPECT_TRUE(Recorder::dragged.empty()) << name;
    // The button is 100 pixels wide, so x 300 is outside. The second move outside must add
    // nothing, as the first one already disarmed the drag.
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, 10));
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(310, 10));
    EXPECT_EQ(Recorder::dragged, (std::vector<const void*>{&value})) << name;
    EXPECT_FALSE(button.IsDragArmed()) << name;
    EXPECT_NE(::GetCapture(), button.m_hWnd) << name;
    // A release disarms: leaving afterwards starts nothing.
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    button.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(button.IsDragArmed()) << name;
    button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(300, 10));
    // The one entry is the drag from the first press; the released press added none.
    EXPECT_EQ(Recorder::dragged.size(), 1u) << name;
    Drain();
}

TEST(StylePreviews, BothButtonsTakeDropsOfTheirKindAndDragTheirValueWhenLeftWithTheButtonHeld)
{
    {
        // The Recorder is declared before the buttons, so they are destroyed first, while the
        // services are still set.
        Recorder recorder;
        Buttons b;
        CLineValue pen;
        pen.m_nWidth = 700;
        b.line.m_pLineValue = &pen;
        std::vector<int> dropped;
        b.line.SetDropHandler([&](const CLineValue& v) { dropped.push_back(v.m_nWidth); });
        CheckDropsAndDrags(b.line, pen, 8u, "line");
        CLineValue other;
        other.m_nWidth = 1234;
        ASSERT_EQ(Recorder::receivers.size(), 1u);
        // Plays the part of the drop service by calling the registered receiver. The width 1234
        // differs from the pen's own 700, so the handler is shown to get the dropped value.
        Recorder::receivers[0]->OnDropPen(other);
        EXPECT_EQ(dropped, (std::vector<int>{1234}));
        // The window is destroyed explicitly so that the revoke can be counted while the Recorder
        // still stands.
        b.line.DestroyWindow();
        EXPECT_EQ(Recorder::revoked, 1);
    }
    {
        Recorder recorder;
        Buttons b;
        CShadowValue shadow = Shadow(SHADOWVALUE_COLOR);
        b.shadow.m_pShadowValue = &shadow;
        std::vector<int> dropped;
        b.shadow.SetDropHandler([&](const CShadowValue& v) { dropped.push_back(v.m_nType); });
        CheckDropsAndDrags(b.shadow, shadow, 16u, "shadow");
        ASSERT_EQ(Recorder::receivers.size(), 1u);
        Recorder::receivers[0]->OnDropShadow(Shadow(SHADOWVALUE_SOFT));
        EXPECT_EQ(dropped, (std::vector<int>{SHADOWVALUE_SOFT}));
        b.shadow.DestroyWindow();
        EXPECT_EQ(Recorder::revoked, 1);
    }
}

TEST(StylePreviews, Screenshot)
{
    LoadArrows();
    Buttons b;
    // Shadows step by 83 and pens by 104, so both rows end at x 416 of 420. The rows begin at 4,
    // 58 and 110, and the lowest, 18 high, ends at 128 of 130.
    QImage sheet(420, 130, QImage::Format_RGB32);
    sheet.fill(Qt::lightGray);
    QPainter painter(&sheet);
    const int types[5] = {SHADOWVALUE_NONE, SHADOWVALUE_COLOR, SHADOWVALUE_BRIGHTNESS, SHADOWVALUE_TRANSPARENT,
                          SHADOWVALUE_SOFT};
    for (int i = 0; i < 5; ++i) {
        CShadowValue v = Shadow(types[i]);
        v.m_nBrightness = 40;
        v.m_nTransparency = 50;
        v.m_nBlur = 3000;
        Canvas c(80, 50);
        DrawShadowPreview(c.dc, RECT{0, 0, 80, 50}, &v);
        painter.drawImage(4 + i * 83, 4, c.Image());
    }
    const struct {
        int width;
        COLORREF colour;
        int noPen;
    } pens[] = {{200, RGB(0, 0, 200), 0}, {2000, RGB(200, 0, 0), 0}, {2000, kWhite, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        CLineValue pen;
        pen.m_nWidth = pens[i].width;
        pen.m_Color = CColor(pens[i].colour);
        pen.m_bNoPen = pens[i].noPen;
        // Only the second pen gets heads, and only if arrows were loaded; without them the sheet
        // is still drawn.
        if (i == 1 && g_nArrows > 0) {
            ArrowEntry arrow;
            GetArrow(0, &arrow);
            pen.SetArrows(arrow.curve, arrow.width, arrow.curve, arrow.width);
        }
        Canvas sample(100, 50);
        DrawLinePreview(sample.dc, RECT{0, 0, 100, 50}, &pen);
        painter.drawImage(4 + i * 104, 58, sample.Image());
        b.line.m_pLineValue = &pen;
        Canvas button(100, 18);
        Buttons::paint(b.line, button);
        painter.drawImage(4 + i * 104, 110, button.Image());
    }
    // Painting has to be finished before the image is read for saving.
    painter.end();
    EXPECT_TRUE(Save(sheet, "line_shadow_previews", 2));
}

} // namespace
