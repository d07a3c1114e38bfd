// The reference-point picker's hits and modes, the bitmap button's face and
// mask, the image combo's items, the image static, and the drawn bar
// buttons with their shared images.
#include "controls/bar_buttons.h"
#include "controls/image_controls.h"
#include "controls_env.h"

#include "mfc/app.h"

#include <gtest/gtest.h>

namespace {

using namespace ctltest;

// The parent is declared first, so it exists before the button's window is created and is
// destroyed only after the button.
struct Picker {
    Parent parent;
    CRefPointButton button;
    Picker()
    {
        EXPECT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(20, 20, 60, 60), &parent, 1737));
        Grab(button.m_hWnd); // the paint stores the geometry
    }
};

TEST(RefPointButton, HitsTheNineBoxesInEachMode)
{
    // A 40 x 40 button: L 1, R 38, T 1, B 38, centres at 7, 19 and 32.
    const int centres[3] = {7, 19, 32};
    // Each mode gets a fresh picker, so neither a chosen point nor a count of clicks carries over
    // from the mode before.
    for (int mode : {REFPOINT_ALL, REFPOINT_NONE, REFPOINT_EDGES}) {
        Picker p;
        p.button.SetMode(mode);
        p.button.Invalidate();
        QImage shot = Grab(p.button.m_hWnd);
        EXPECT_TRUE(Save(shot, "refpoint_mode_" + std::to_string(mode), 4));
        // Points are numbered row by row: point 5 is column 5 % 3 = 2 and row 5 / 3 = 1, so its
        // centre is (32, 19).
        for (int point = 0; point < 9; ++point) {
            const int x = centres[point % 3], y = centres[point / 3];
            EXPECT_EQ(p.button.HitTest(x, y), point);
            EXPECT_EQ(p.button.HitTest(x - 4, y + 4), point); // the box's inner corner
            // The point held before the click is kept because a click on an unavailable box must
            // leave it as it was.
            const int before = p.button.GetPoint();
            const size_t clicks = p.parent.commands(1737).size();
            Click(p.button.m_hWnd, QPoint(x, y));
            EXPECT_EQ(p.parent.commands(1737).size(), clicks + 1) << "BN_CLICKED for point " << point;
            // The expected point follows from IsAvailable, so one loop serves all three modes. The
            // click is reported to the parent even when the choice is refused.
            EXPECT_EQ(p.button.GetPoint(), p.button.IsAvailable(point) ? point : before) << mode << "/" << point;
        }
        // Between the boxes: no point, and still a click.
        EXPECT_EQ(p.button.HitTest(13, 7), -1);
        // A miss is -1. The value 13 lies midway between the centres 7 and 19, and x = 1 is still
        // left of the first box, which is hit at 7 - 4 = 3.
        EXPECT_EQ(p.button.HitTest(7, 13), -1);
        EXPECT_EQ(p.button.HitTest(1, 7), -1);
        const int before = p.button.GetPoint();
        const size_t clicks = p.parent.commands(1737).size();
        Click(p.button.m_hWnd, QPoint(13, 13));
        EXPECT_EQ(p.button.GetPoint(), before);
        EXPECT_EQ(p.parent.commands(1737).size(), clicks + 1);
        EXPECT_EQ(p.parent.commands(1737).back(), UINT(BN_CLICKED));
    }
    // Valid points run from 0 to 8, so 9 is the first index past the end.
    EXPECT_FALSE(Picker().button.IsAvailable(9));
    Picker edges;
    edges.button.SetMode(REFPOINT_EDGES);
    // Point 5 is the middle of the right-hand column and point 4 the centre of the button, which
    // this mode does not offer.
    EXPECT_TRUE(edges.button.IsAvailable(5));
    EXPECT_FALSE(edges.button.IsAvailable(4));
    // The marker of the chosen point, drawn at once.
    edges.button.SetPoint(8);
    QImage shot = Grab(edges.button.m_hWnd);
    // Point 8 is the last column of the last row, so its marker is looked for at the centre (32,
    // 32).
    EXPECT_EQ(shot.pixel(32, 32), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(7, 7), qRgb(192, 192, 192)); // an unavailable box: the face colour
}

// The colours of a resource bitmap, row by row.
std::vector<COLORREF> pixelsOf(UINT id, int* width, int* height)
{
    HBITMAP b = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    // Zeroed first, so a bitmap that fails to load gives a size of 0 x 0 and an empty vector.
    BITMAP bm{};
    ::GetObjectA(b, sizeof bm, &bm);
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    HDC dc = ::CreateCompatibleDC(nullptr);
    // The previous bitmap is kept to be selected again at the end: a bitmap still selected into a
    // DC cannot be deleted.
    HGDIOBJ old = ::SelectObject(dc, b);
    // Pixel (x, y) ends up at index y * width + x, which is how the tests look it up.
    std::vector<COLORREF> out;
    for (int y = 0; y < bm.bmHeight; ++y)
        for (int x = 0; x < bm.bmWidth; ++x) out.push_back(::GetPixel(dc, x, y));
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(b);
    return out;
}

TEST(BitmapButtonEx, TheMaskShowsTheFaceEnabledAndDisabled)
{
    constexpr UINT kWeld = 1027;
    const COLORREF mask = RGB(255, 255, 0);
    int bw = 0, bh = 0;
    const std::vector<COLORREF> source = pixelsOf(kWeld, &bw, &bh);
    // Fatal on failure, because the loops below index the source by this width.
    ASSERT_EQ(bw, 20);
    Parent parent;
    CBitmapButtonEx button;
    ASSERT_TRUE(
        button.Create("Weld Objects", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 40, 38), &parent, 1342));
    ASSERT_TRUE(button.LoadBitmaps(kWeld, mask));
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // Three columns of 34 pixels, each a 30 pixel button with a margin of 2 on both sides.
    Canvas sheet(3 * 34, 32);
    int column = 0;
    for (UINT state : {0u, UINT(ODS_SELECTED), UINT(ODS_DISABLED)}) {
        // A new canvas for each state keeps the pixels of one drawing out of the counts of the
        // next.
        Canvas c(30, 28);
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_BUTTON;
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = state;
        d.hwndItem = button.m_hWnd;
        d.hDC = c.dc;
        d.rcItem = RECT{0, 0, 30, 28};
        // Called directly with a structure filled in by hand, so the state drawn is exactly the
        // one under test and not the window's own.
        button.DrawItem(&d);
        ::BitBlt(sheet.dc, column++ * 34 + 2, 2, 30, 28, c.dc, 0, 0, SRCCOPY);
        const int shift = state == ODS_SELECTED ? 1 : 0;
        // The image is centred inside a border of 2 pixels a side: x0 = (30 - 4 - 20) / 2 + 2 = 5,
        // or 6 when pressed, since the face then moves one pixel right and down.
        const int x0 = (30 - 4 - bw) / 2 + 2 + shift, y0 = (28 - 4 - bh) / 2 + 2 + shift;
        int masked = 0, wrong = 0, kept = 0;
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x) {
                const COLORREF s = source[size_t(y * bw + x)];
                const COLORREF shown = c.At(x0 + x, y0 + y);
                // The embossed form lays its shadow on the background up and
                // left of the outlines: there the masked pixels do not count.
                const bool nearOutline = state == ODS_DISABLED && x + 1 < bw && y + 1 < bh &&
                                         source[size_t((y + 1) * bw + x + 1)] != mask &&
                                         source[size_t((y + 1) * bw + x + 1)] != face;
                // A mask pixel must show the button face. The other pixels must keep the
                // resource's colour, except in the disabled state, where the embossing recolours
                // them and they are not compared.
                if (s == mask && !nearOutline) {
                    ++masked;
                    wrong += shown != face;
                } else if (state != ODS_DISABLED && s != mask) {
                    kept += shown == s;
                }
            }
        // Without a minimum of masked pixels, the zero below could pass with nothing compared.
        EXPECT_GT(masked, 100);
        EXPECT_EQ(wrong, 0) << "state " << state;
        // Every pixel of the image must be accounted for, either as mask or as an unchanged
        // colour.
        if (state != ODS_DISABLED) EXPECT_EQ(kept + masked, bw * bh);
        // The left edge shows which way the border is drawn: shadow when pressed, highlight when
        // raised or disabled.
        EXPECT_EQ(c.At(0, 10),
                  state == ODS_SELECTED ? ::GetSysColor(COLOR_BTNSHADOW) : ::GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    EXPECT_TRUE(Save(sheet.Image(), "bitmap_button", 4));
    ASSERT_TRUE(button.ToolTip().m_hWnd);
    CString tip;
    button.ToolTip().GetText(tip, &button);
    EXPECT_STREQ(tip, "Weld Objects");
}

TEST(ImageCombo, ItemsAreTheImagesOfTheStrip)
{
    Parent parent;
    CImageCombo combo(1079, 40, RGB(0, 255, 0));
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, CRect(10, 10, 75, 200),
                             &parent, 45343));
    // The test adds no items itself: the four are there once the combo has been created, and the
    // first is already selected.
    EXPECT_EQ(combo.GetCount(), 4);
    EXPECT_EQ(combo.GetCurSel(), 0);
    MEASUREITEMSTRUCT m{};
    combo.MeasureItem(&m);
    EXPECT_EQ(m.itemHeight, 19u);
    // Five rows of 19 pixels: the four items and one more for the disabled drawing.
    Canvas sheet(65, 4 * 19 + 19);
    for (int i = 0; i < 5; ++i) {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_COMBOBOX;
        // The fifth pass draws item 1 again, disabled. Row 2 is drawn selected and the other rows
        // plain.
        d.itemID = UINT(i < 4 ? i : 1);
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = i == 2 ? ODS_SELECTED : i == 4 ? ODS_DISABLED : 0;
        d.hwndItem = combo.m_hWnd;
        d.hDC = sheet.dc;
        // The bottom is exclusive, so an item covers 18 rows and one row of the canvas stays free
        // below it.
        d.rcItem = RECT{0, i * 19, 64, i * 19 + 18};
        combo.DrawItem(&d);
    }
    EXPECT_TRUE(Save(sheet.Image(), "image_combo", 3));
    // The image centred: (64 + 1 - 0) / 2 - 20 = 12; the mask shows the window colour.
    int inked = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 12; x < 52; ++x) inked += sheet.At(x, y) != ::GetSysColor(COLOR_WINDOW);
    EXPECT_GT(inked, 20);
    // This point is left of x = 12, where the image begins, so only the background can be there.
    EXPECT_EQ(sheet.At(5, 9), ::GetSysColor(COLOR_WINDOW));
    // A disabled item: the button face and nothing else.
    int other = 0;
    for (int y = 4 * 19; y < 4 * 19 + 18; ++y)
        for (int x = 0; x < 64; ++x) other += sheet.At(x, y) != ::GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(other, 0);
    // The selected item's focus rectangle.
    int dotted = 0;
    // Column 0 lies outside the centred image, so a pixel here that differs from the window colour
    // belongs to the focus rectangle. It is dotted, so only some of the 18 rows count.
    for (int y = 2 * 19; y < 2 * 19 + 18; ++y) dotted += sheet.At(0, y) != ::GetSysColor(COLOR_WINDOW);
    EXPECT_GT(dotted, 4);

    CImageStatic image;
    ASSERT_TRUE(image.Create("", WS_CHILD | WS_VISIBLE, CRect(100, 10, 140, 28), &parent, 1851));
    ASSERT_TRUE(image.CreateImageList(1076, 40, RGB(0, 255, 0)));
    const QImage shot = Grab(image.m_hWnd);
    int drawn = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 40; ++x) drawn += qGreen(shot.pixel(x, y)) == 255 && qRed(shot.pixel(x, y)) == 0;
    EXPECT_EQ(drawn, 0); // the mask is not painted
    EXPECT_TRUE(Save(shot, "image_static", 3));
}

// A window that hosts bar buttons and hears their commands.
struct Bar {
    Parent parent;
    CBarImageButton first, next;
    CBarTextButton counter;
    Bar()
    {
        // The last two numbers of the RECT are a width and a height, not a right and bottom edge:
        // this button covers x 2 to 17, the next 20 to 35 and the counter 40 to 79.
        first.Init("", 0, RECT{2, 2, 16, 16}, &parent, 501);
        first.SetImage(1);
        next.Init("", 0, RECT{20, 2, 16, 16}, &parent, 502);
        next.SetImage(5);
        counter.Init("1/3", 0, RECT{40, 2, 40, 16}, &parent, 503);
    }
    void drawAll()
    {
        first.Draw();
        next.Draw();
        counter.Draw();
    }
    size_t commandsOf(UINT id)
    {
        // The command is posted, so the queue must be emptied before counting. The count covers
        // everything heard since the Bar was made, not just the last click.
        Drain();
        size_t n = 0;
        for (const Heard& h : parent.heard) n += h.message == WM_COMMAND && h.wParam == id && h.lParam == 0;
        return n;
    }
};

TEST(BarButtons, PressMoveAndReleaseAndTheSharedImages)
{
    CreateControlBitmaps();
    EXPECT_EQ(GetControlBitmap(1), nullptr); // made empty
    LoadControlBitmaps();
    // The resource of image n is ids[n - 1]. The ids are not in ascending order: image 6 is 1044
    // and image 7 is 1048.
    const UINT ids[7] = {1043, 1045, 1046, 1047, 1049, 1044, 1048};
    for (int image = 1; image <= 7; ++image) {
        // This handle belongs to the shared set, so the test selects it but does not delete it.
        // pixelsOf loads and deletes a copy of its own.
        HBITMAP b = GetControlBitmap(image);
        ASSERT_NE(b, nullptr);
        BITMAP bm{};
        ::GetObjectA(b, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, 8);
        EXPECT_EQ(bm.bmHeight, 8);
        int w = 0, h = 0;
        const std::vector<COLORREF> resource = pixelsOf(ids[image - 1], &w, &h);
        HDC dc = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(dc, b);
        int same = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) same += ::GetPixel(dc, x, y) == resource[size_t(y * 8 + x)];
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        EXPECT_EQ(same, 64) << "image " << image;
    }
    // Images are numbered 1 to 7, and the numbers just outside that range give null.
    EXPECT_EQ(GetControlBitmap(0), nullptr);
    EXPECT_EQ(GetControlBitmap(8), nullptr);

    Bar bar;
    bar.drawAll();
    // 84 x 20 takes in all three buttons: the counter ends at x = 40 + 40 = 80 and y = 2 + 16 =
    // 18.
    const QImage raised = Grab(bar.parent.m_hWnd).copy(0, 0, 84, 20);
    // A plain click posts the command and leaves the button raised.
    EXPECT_TRUE(bar.first.OnLButtonDown(5, 5));
    EXPECT_TRUE(bar.first.IsPressed());
    EXPECT_FALSE(bar.next.OnLButtonDown(5, 5)); // not on it: left to the others
    bar.drawAll();
    const QImage pressed = Grab(bar.parent.m_hWnd).copy(0, 0, 84, 20);
    EXPECT_TRUE(bar.first.OnLButtonUp(5, 5));
    EXPECT_FALSE(bar.first.IsPressed());
    EXPECT_EQ(bar.commandsOf(501), 1u);
    // Off the button before the release: nothing; back on: pressed again.
    bar.next.OnLButtonDown(25, 5);
    // The button goes on handling moves while it tracks the mouse, even outside its rectangle;
    // only its pressed look goes.
    EXPECT_TRUE(bar.next.OnMouseMove(60, 30));
    EXPECT_FALSE(bar.next.IsPressed());
    EXPECT_TRUE(bar.next.OnMouseMove(26, 6));
    EXPECT_TRUE(bar.next.IsPressed());
    bar.next.OnMouseMove(60, 30);
    bar.next.OnLButtonUp(60, 30);
    EXPECT_EQ(bar.commandsOf(502), 0u);
    EXPECT_FALSE(bar.next.IsPressed());
    // The release ended the tracking, so even a point on the button is now declined.
    EXPECT_FALSE(bar.next.OnLButtonUp(25, 5)); // no longer tracking
    EXPECT_FALSE(bar.next.OnMouseMove(25, 5));
    // A disabled button refuses the press.
    bar.counter.SetEnabled(FALSE);
    EXPECT_FALSE(bar.counter.OnLButtonDown(50, 8));
    bar.first.SetEnabled(FALSE);
    bar.drawAll();
    const QImage disabled = Grab(bar.parent.m_hWnd).copy(0, 0, 84, 20);
    // The text button 40 x 16: a text rectangle of 34 x 10, one pixel further in when pressed.
    bar.counter.SetEnabled(TRUE);
    RECT t = bar.counter.TextRect();
    // 40 - 2 * 3 = 34 and 16 - 2 * 3 = 10: the text keeps 3 pixels clear on each side.
    EXPECT_EQ(t.right - t.left, 34);
    EXPECT_EQ(t.bottom - t.top, 10);
    EXPECT_TRUE(bar.counter.OnLButtonDown(50, 8));
    RECT tp = bar.counter.TextRect();
    EXPECT_EQ(tp.left, t.left + 1);
    EXPECT_EQ(tp.top, t.top + 1);
    EXPECT_EQ(tp.right - tp.left, 34);
    bar.counter.OnLButtonUp(50, 8);
    // Exactly one: the press refused while the counter was disabled must not have posted anything
    // either.
    EXPECT_EQ(bar.commandsOf(503), 1u);
    EXPECT_FALSE(raised == pressed);
    // Three pictures of 20 rows, each starting 21 rows after the last, so a white line parts them.
    QImage sheet(84, 64, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    for (int row = 0; row < 3; ++row)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 84; ++x)
                sheet.setPixel(x, row * 21 + y, (row == 0 ? raised : row == 1 ? pressed : disabled).pixel(x, y));
    EXPECT_TRUE(Save(sheet, "bar_buttons", 4));
    // The counter's caption is written in black on white.
    int black = 0;
    // Read from the first picture, taken before the counter was disabled, and inside its border.
    for (int y = 4; y < 16; ++y)
        for (int x = 42; x < 78; ++x) black += qGray(raised.pixel(x, y)) < 80;
    EXPECT_GT(black, 10);
    // Done after the last drawing, since the image buttons take their pictures from this shared
    // set.
    DeleteControlBitmaps();
    EXPECT_EQ(GetControlBitmap(1), nullptr);
}

} // namespace
