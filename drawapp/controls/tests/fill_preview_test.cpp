// The fill swatches of every type, the transparency's test pattern, the
// preview button's step limit, its angle and centre drags, and the
// fill-type combo's items.
#include "controls/fill_preview.h"
#include "controls_env.h"

#include "kbl32c.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace ctltest;

// Builds a sample fill of the given type. Gradient types get three stops and an angle, the bitmap
// type gets a tiled checkerboard, and the remaining types carry just the solid colour.
CFillValue fillOf(int type)
{
    CFillValue f;
    f.m_nType = type;
    f.m_Color = CColor(RGB(30, 120, 220));
    if (type >= FILL_LINEAR && type <= 7) {
        // Red, yellow and blue at 0, 50 and 100 percent lie far enough apart for a swatch to show
        // many mixed colours, which the test of the swatches counts.
        f.InsertStop(CColor(RGB(255, 0, 0)), 0, FALSE);
        f.InsertStop(CColor(RGB(255, 255, 0)), 50, FALSE);
        f.InsertStop(CColor(RGB(0, 0, 255)), 100, FALSE);
        f.m_nAngle = 30;
    }
    if (type == FILL_BITMAP) {
        const short image = KBLCreateImage(8, 8, 24);
        HDC dc = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(dc, KBLGetBitmap(image));
        // A one-pixel checkerboard: (0, 0) has an even sum and is white, (1, 0) is green.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ::SetPixelV(dc, x, y, (x + y) % 2 ? RGB(0, 160, 0) : RGB(255, 255, 255));
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        f.SetBitmap(image);
        f.m_bTile = 1;
    }
    return f;
}

// Counts the different colours in a rectangle whose right and bottom edges are left out, so 0, 0,
// 39, 39 reads pixels 0 to 38. The search through the list is linear, which suits small swatches.
int distinctColours(const Canvas& c, int left, int top, int right, int bottom)
{
    std::vector<COLORREF> seen;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (std::find(seen.begin(), seen.end(), c.At(x, y)) == seen.end()) seen.push_back(c.At(x, y));
    return int(seen.size());
}

int countOf(const Canvas& c, COLORREF colour)
{
    int n = 0;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) n += c.At(x, y) == colour;
    return n;
}

TEST(FillPreviews, EveryFillTypeMakesItsSwatch)
{
    // Nine cells of 44 pixels, a 40-pixel swatch with a margin of 2 on every side; type 3 starts
    // at x = 3 * 44 + 2 = 134.
    Canvas sheet(9 * 44, 44);
    for (int type = 0; type <= 8; ++type) {
        CFillValue f = fillOf(type);
        Canvas c(40, 40);
        DrawFillValuePreview(c.dc, RECT{0, 0, 39, 39}, &f);
        ::BitBlt(sheet.dc, type * 44 + 2, 2, 40, 40, c.dc, 0, 0, SRCCOPY);
        switch (type) {
        case FILL_NONE:
            // Counting red pixels finds the X without fixing its exact shape; the sample fill's
            // own colour is not red, so it cannot add to the count.
            EXPECT_GT(countOf(c, RGB(255, 0, 0)), 40) << "the none symbol's X";
            EXPECT_EQ(c.At(39, 0), RGB(255, 255, 255)); // its white box reaches the right edge
            break;
        case FILL_SOLID:
            EXPECT_EQ(c.At(20, 20), RGB(30, 120, 220));
            EXPECT_EQ(c.At(38, 38), RGB(30, 120, 220)); // shrunk by one at the right and bottom
            EXPECT_EQ(c.At(39, 39), RGB(255, 255, 255));
            break;
        case FILL_BITMAP: EXPECT_GE(distinctColours(c, 0, 0, 39, 39), 2) << type; break;
        default: EXPECT_GE(distinctColours(c, 0, 0, 39, 39), 8) << "a gradient of type " << type;
        }
    }
    EXPECT_TRUE(Save(sheet.Image(), "fill_types", 2));
}

TEST(FillPreviews, TheTransparencyPatternAndItsBlend)
{
    // w = 60: m = 4, r = 2, the centre at (30, 30); the inner rectangle from 8 to 49.
    struct Case {
        // Black stands for opaque, so the blue foreground covers the inner rectangle; white stands
        // for fully transparent, so the pattern's red shows through at the same pixel.
        COLORREF transparency;
        COLORREF inner; // at (20, 20), in the red quadrant
    } cases[] = {{RGB(0, 0, 0), RGB(0, 0, 255)}, {RGB(255, 255, 255), RGB(220, 0, 0)}};
    Canvas sheet(2 * 64, 64);
    int column = 0;
    for (const Case& k : cases) {
        CFillValue f;
        f.m_nType = FILL_SOLID;
        f.m_Color = CColor(k.transparency);
        Canvas c(60, 60);
        DrawTransparencyPreview(c.dc, RECT{0, 0, 59, 59}, &f);
        ::BitBlt(sheet.dc, column++ * 64 + 2, 2, 60, 60, c.dc, 0, 0, SRCCOPY);
        const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
        // The probes sit on both sides of the pattern's borders. Along an axis the first quadrant
        // runs from m = 4 to 30 - 2 - 1 = 27 and the second from 30 + 2 = 32 to 60 - 4 - 1 = 55.
        // The outermost pixel of a quadrant is black and its colour starts one further in, so 4 is
        // black, 5 and 26 are red, 27 is black and 28 is white again.
        struct Px {
            int x, y;
            COLORREF c;
        } expected[] = {
            {2, 2, white},
            {4, 4, black},
            {5, 5, RGB(220, 0, 0)},
            {26, 5, RGB(220, 0, 0)},
            {27, 5, black},
            {28, 5, white},
            {4, 31, white},
            {4, 32, black},
            {5, 33, RGB(0, 220, 220)},
            {33, 5, RGB(220, 220, 0)},
            {33, 54, RGB(0, 220, 0)},
            {33, 55, black},
            {55, 55, black},
            {56, 56, white},
            {29, 6, white},
            {31, 6, white},
            {20, 20, k.inner},
            // The foreground's black frame, let through where the transparency is dark.
            {8, 8, k.transparency == RGB(0, 0, 0) ? black : RGB(220, 0, 0)},
        };
        for (const Px& p : expected) EXPECT_EQ(c.At(p.x, p.y), p.c) << p.x << "," << p.y;
    }
    EXPECT_TRUE(Save(sheet.Image(), "transparency_pattern", 3));
    // Types that show the none symbol with image 2.
    for (int type : {FILL_NONE, FILL_BITMAP}) {
        CFillValue f;
        f.m_nType = type;
        Canvas c(40, 40);
        DrawTransparencyPreview(c.dc, RECT{0, 0, 39, 39}, &f);
        EXPECT_GT(countOf(c, RGB(255, 0, 0)), 40) << type;
    }
}

// A numeric edit that keeps what it is set to.
class ValueEdit : public CSpinBuddyEdit {
public:
    // Every call is kept in order, so a test can check how often a drag set the value as well as
    // what it set.
    std::vector<float> values;
    void SetValue(float value) override { values.push_back(value); }
    float GetValue() override { return values.empty() ? 0 : values.back(); }
};

// A preview button in a parent window, with the fill and the three edits it works on. The button
// is given their addresses, so this struct must stay where it was built; paint relies on that when
// it changes the fill's steps without calling SetFill again.
struct PreviewButton {
    Parent parent;
    CFillPreviewButton button;
    ValueEdit angle, cx, cy;
    CFillValue fill;
    explicit PreviewButton(int type, BOOL fillMode = TRUE) : fill(fillOf(type))
    {
        EXPECT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 90, 74), &parent, 1323));
        // The edits have no window of their own; their overridden SetValue and GetValue are enough
        // for the button to work with.
        button.SetFill(&fill, &angle, &cx, &cy, fillMode);
        Drain();
    }
    void paint(Canvas& c, int steps = -1)
    {
        // The step count is written into the shared fill and stays there for later paints; the
        // default of -1 leaves it as it is.
        if (steps > 0) fill.m_nSteps = steps;
        // DrawItem is called directly with a hand-made request, so the picture lands on the canvas
        // and not on the screen. The 80 by 64 rectangle equals the button's size, 90 - 10 by 74 -
        // 10.
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_BUTTON;
        d.itemAction = ODA_DRAWENTIRE;
        d.hwndItem = button.m_hWnd;
        d.hDC = c.dc;
        d.rcItem = RECT{0, 0, 80, 64};
        button.DrawItem(&d);
    }
    void paint()
    {
        Canvas c(80, 64);
        paint(c);
    }
};

TEST(FillPreviewButton, PreviewsAtMostFiftyStepsAndKeepsTheValues)
{
    PreviewButton b(FILL_LINEAR);
    Canvas many(80, 64), fifty(80, 64), fewer(80, 64);
    b.paint(many, 200);
    // The limit applies to the drawing alone: the fill must still hold 200 afterwards, or looking
    // at a preview would change the user's value.
    EXPECT_EQ(b.fill.m_nSteps, 200);
    b.paint(fifty, 50);
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 80; ++x) differing += many.At(x, y) != fifty.At(x, y);
    EXPECT_EQ(differing, 0);
    // The counter-check: if the step count had no effect at all, the comparison of 200 with 50
    // would pass for the wrong reason, so 5 steps must look different.
    b.paint(fewer, 5);
    differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 80; ++x) differing += fewer.At(x, y) != fifty.At(x, y);
    EXPECT_GT(differing, 0);
    // The frame and the corner box with its image.
    EXPECT_EQ(many.At(0, 30), RGB(0, 0, 0));
    EXPECT_EQ(many.At(67, 5), RGB(0, 0, 0));
    // The box is 13 pixels square in the top right corner: 80 - 13 = 67, which is also where the
    // black pixel above was found.
    const RECT box = b.button.CornerBox();
    EXPECT_EQ(box.left, 67);
    EXPECT_EQ(box.right, 80);
    EXPECT_EQ(box.bottom, 13);
    EXPECT_TRUE(Save(many.Image(), "fill_preview_button", 3));
    ASSERT_TRUE(b.button.ToolTip().m_hWnd);
    EXPECT_EQ(b.button.ToolTip().GetToolCount(), 1);
}

// Compares AngleOf with Python on a grid of 9 rows and 11 columns around the centre. The centre is
// left out because it has no direction, which leaves 98 points.
TEST(FillPreviewButton, AnglesOfTheDragAgainstPythonsAtan2)
{
    const int cx = 40, cy = 32;
    std::vector<std::pair<int, int>> points;
    for (int y = 0; y <= 64; y += 8)
        for (int x = 0; x <= 80; x += 10)
            if (x != cx || y != cy) points.emplace_back(x, y);
    std::ostringstream program;
    program << "import math\ncx, cy = " << cx << ", " << cy << "\nfor x, y in [";
    for (auto [x, y] : points) program << "(" << x << "," << y << "),";
    // The arguments are arranged so that straight up is 0 before the 90 is added. For (50, 42)
    // atan2(-10, -10) is -135 degrees, plus 90 gives -45, and as the point is below and right of
    // the centre 360 is added: 315. int() cuts towards zero, which AngleOf has to match.
    program << "]:\n    a = int(math.atan2(cx - x, cy - y) * 57.29577951308232) + 90\n"
            << "    print(a + 360 if x > cx and y > cy else a)\n";
    std::istringstream answers(Python(program.str()));
    size_t checked = 0;
    for (auto [x, y] : points) {
        int expected = 0;
        // Without output from Python the first read fails and ends the test, so a missing
        // interpreter cannot pass as agreement.
        ASSERT_TRUE(answers >> expected) << "python3";
        EXPECT_EQ(CFillPreviewButton::AngleOf(x, y, cx, cy), expected) << x << "," << y;
        ++checked;
    }
    EXPECT_EQ(checked, points.size());
    EXPECT_EQ(CFillPreviewButton::AngleOf(40, 10, cx, cy), 90);  // straight up
    EXPECT_EQ(CFillPreviewButton::AngleOf(40, 50, cx, cy), 270); // straight down
    EXPECT_EQ(CFillPreviewButton::AngleOf(50, 42, cx, cy), 315); // 45 degrees below right
}

TEST(FillPreviewButton, ShiftDragsTheAngleAndCtrlTheCentre)
{
    PreviewButton b(FILL_LINEAR);
    b.paint();
    HWND h = b.button.m_hWnd;
    // Shift on a linear fill: the angle, set as the pointer moves.
    ::SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(40, 10));
    EXPECT_EQ(b.button.DragMode(), FILLDRAG_ANGLE);
    ::SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 60));
    ::SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(40, 60));
    // The press sets 90 at once and the move sets 270; the release at the same place adds no third
    // value.
    EXPECT_EQ(b.angle.values, (std::vector<float>{90, 270}));
    EXPECT_EQ(b.button.DragMode(), FILLDRAG_IDLE);
    // Ctrl on a linear fill is a plain press.
    ::SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(20, 20));
    EXPECT_EQ(b.button.DragMode(), FILLDRAG_PRESSED);
    ::SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_TRUE(b.cx.values.empty());

    PreviewButton radial(FILL_RADIAL);
    radial.paint();
    h = radial.button.m_hWnd;
    ::SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(20, 20));
    EXPECT_EQ(radial.button.DragMode(), FILLDRAG_PRESSED); // no angle for radial fills
    ::SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    // The centre in percent of the inner rectangle (1 to 78, 1 to 62), kept inside it.
    ::SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(20, 32));
    EXPECT_EQ(radial.button.DragMode(), FILLDRAG_CENTER);
    ::SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, -50));
    ::SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(200, -50));
    ASSERT_EQ(radial.cx.values.size(), 2u);
    // The inner rectangle is 78 - 1 = 77 wide and 62 - 1 = 61 high, so the press at (20, 32) gives
    // 19 / 77, about 24.7 percent, and 31 / 61, about 50.8 percent. The move to (200, -50) is held
    // at the right and top edges, which gives 100 and 0.
    EXPECT_FLOAT_EQ(radial.cx.values[0], (20 - 1) / 77.0f * 100);
    EXPECT_FLOAT_EQ(radial.cy.values[0], (32 - 1) / 61.0f * 100);
    EXPECT_FLOAT_EQ(radial.cx.values[1], 100);
    EXPECT_FLOAT_EQ(radial.cy.values[1], 0);
    EXPECT_EQ(::GetCapture(), nullptr);
    // A plain click is a button's click; the corner box takes its press and gives none.
    Click(h, QPoint(20, 40));
    // The list covers the parent's whole life, so an exact match also shows that the two earlier
    // presses, with Shift and with Ctrl, sent no click.
    EXPECT_EQ(radial.parent.commands(1323), (std::vector<UINT>{BN_CLICKED}));
    // (74, 5) lies inside the corner box, which spans 67 to 80 across and 0 to 13 down.
    Click(h, QPoint(74, 5));
    EXPECT_EQ(radial.parent.commands(1323).size(), 1u);
    EXPECT_EQ(radial.button.DragMode(), FILLDRAG_IDLE);
}

TEST(FillLinePreview, ASquareOfThePenColourAroundTheFill)
{
    Parent parent;
    CFillLinePreview preview;
    ASSERT_TRUE(preview.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 70, 42), &parent, 1351));
    RECT r;
    // Created 60 by 32, the control is expected to have narrowed itself to its height.
    preview.GetClientRect(&r);
    EXPECT_EQ(r.right, 32); // as wide as it is high
    EXPECT_EQ(r.bottom, 32);
    CFillValue fill;
    fill.m_nType = FILL_SOLID;
    fill.m_Color = CColor(RGB(0, 160, 0));
    CLineValue pen;
    pen.m_Color = CColor(RGB(200, 0, 0));
    preview.SetFill(fill);
    preview.SetLine(pen);
    QImage shot = Grab(preview.m_hWnd);
    // The probes walk inwards along the diagonal: outer frame at 0, pen colour at 2, inner frame
    // at 4, fill in the middle.
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 0));     // the black frame of C
    EXPECT_EQ(shot.pixel(2, 2), qRgb(200, 0, 0));   // the pen colour between C and I
    EXPECT_EQ(shot.pixel(4, 4), qRgb(0, 0, 0));     // the frame of I
    EXPECT_EQ(shot.pixel(16, 16), qRgb(0, 160, 0)); // the fill
    // Two cells of 34 pixels, 32 for the picture and 2 as a gap; the picture without a pen goes to
    // x = 34.
    QImage sheet(2 * 34, 32, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) sheet.setPixel(x, y, shot.pixel(x, y));
    pen.m_bNoPen = TRUE;
    preview.SetLine(pen);
    shot = Grab(preview.m_hWnd);
    EXPECT_EQ(shot.pixel(2, 5), qRgb(255, 255, 255)); // no pen: white
    EXPECT_EQ(shot.pixel(2, 2), qRgb(0, 0, 0));       // and the corner lines
    EXPECT_EQ(shot.pixel(29, 29), qRgb(0, 0, 0));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) sheet.setPixel(34 + x, y, shot.pixel(x, y));
    EXPECT_TRUE(Save(sheet, "fill_line_preview", 4));
}

TEST(FillTypeCombo, ItemsShowTheirTypeImage)
{
    Parent parent;
    CFillTypeCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                             CRect(10, 10, 160, 200), &parent, 1319));
    const char* names[] = {"None",  "Solid",       "Linear",   "Radial", "Conical",
                           "Cross", "Rectangular", "Flexible", "Bitmap"};
    for (const char* n : names) combo.AddString(n);
    Canvas sheet(150, 9 * 17);
    for (int i = 0; i < 9; ++i) {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_COMBOBOX;
        // The items are drawn one by one into rows of 17 pixels, 16 for the item and one between
        // rows, the same height MeasureItem reports below.
        d.itemID = UINT(i);
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = i == 2 ? ODS_SELECTED : 0;
        d.hwndItem = combo.m_hWnd;
        d.hDC = sheet.dc;
        d.rcItem = RECT{0, i * 17, 149, i * 17 + 16};
        combo.DrawItem(&d);
    }
    // Row 2 is the one drawn as selected; x = 140 is near the right end of the row, where its
    // background shows.
    EXPECT_EQ(sheet.At(140, 2 * 17 + 8), ::GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_GE(distinctColours(sheet, 1, 17 + 1, 23, 17 + 15), 2); // an image, not the mask
    EXPECT_TRUE(Save(sheet.Image(), "fill_type_combo", 2));
    MEASUREITEMSTRUCT m{};
    combo.MeasureItem(&m);
    EXPECT_EQ(m.itemHeight, 17u);
}

} // namespace
