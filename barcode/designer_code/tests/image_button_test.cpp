// The picture buttons of the designer's template: picture and caption
// placement, the caption without images, and a pressed button drawn lower.
#include "window_util.h"

#include "barcode/designer_code/image_button.h"
#include "barcode/ui/dialog_base.h"
#include "barcode/ui/kbarcode_ids.h"
#include "win/gdi.h"

namespace {

// Bounding box of the pixels that differ from the button face.
RECT Ink(HDC dc, const RECT& area)
{
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // Starts inside out, so the first differing pixel sets all four sides. With no such pixel,
    // left stays greater than right, or equal for an empty area.
    RECT box{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (::GetPixel(dc, x, y) != face) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                // Right and bottom are exclusive: a lone pixel at x = 7 gives left 7 and right 8.
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// An off-screen surface to draw on and read pixels from. It must be at least as large as the
// rectangle given to DrawItem.
struct Canvas {
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
    Canvas(int w, int h)
    {
        HDC screen = ::GetDC(nullptr);
        dc = ::CreateCompatibleDC(screen);
        // Made from the screen DC, because a new memory DC holds a monochrome bitmap and one made
        // from it would have no colours.
        bmp = ::CreateCompatibleBitmap(screen, w, h);
        ::ReleaseDC(nullptr, screen);
        // Kept so the destructor can put it back; a bitmap still selected into a DC must not be
        // deleted.
        old = ::SelectObject(dc, bmp);
    }
    ~Canvas()
    {
        ::SelectObject(dc, old);
        ::DeleteObject(bmp);
        ::DeleteDC(dc);
    }
};

DRAWITEMSTRUCT Item(HWND button, HDC dc, UINT action, UINT state)
{
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_BUTTON;
    d.itemAction = action;
    d.itemState = state;
    d.hwndItem = button;
    d.hDC = dc;
    // The same 120 by 32 as the canvas, so the test's pixel positions count from the button's own
    // corner.
    d.rcItem = {0, 0, 120, 32};
    return d;
}

} // namespace

TEST(ImageButton, PictureAndCaptionPlacementPressedAndWithoutImages)
{
    bcuiwin::Setup();
    CBarCodeDialogBase dlg(IDD_DESIGNER, nullptr);
    ASSERT_TRUE(dlg.Create(IDD_DESIGNER, nullptr));
    CImageButton add, plain;
    ASSERT_TRUE(add.SubclassDlgItem(IDC_D_ADD, &dlg));
    ASSERT_TRUE(plain.SubclassDlgItem(IDC_D_STORE, &dlg));
    EXPECT_TRUE(add.CreateImages(IDB_ADD));
    // No pictures are found under this number, so the call reports false and the button draws its
    // caption alone.
    EXPECT_FALSE(plain.CreateImages(9999));
    ::SetWindowTextA(add.m_hWnd, "A&dd");
    ::SetWindowTextA(plain.m_hWnd, "St&ore");

    Canvas c(120, 32);
    DRAWITEMSTRUCT up = Item(add.m_hWnd, c.dc, ODA_DRAWENTIRE, 0);
    add.DrawItem(&up);
    // Both areas stay 3 pixels off the edges to keep the border out of the box. The picture is
    // looked for up to column 21, the caption from column 23.
    const RECT picture = Ink(c.dc, {3, 3, 22, 29});
    const RECT caption = Ink(c.dc, {23, 3, 117, 29});
    EXPECT_GE(picture.left, 5);
    EXPECT_LE(picture.right, 21);
    EXPECT_GE(caption.left, 24);
    EXPECT_LT(caption.left, caption.right);

    // Drawn over the same canvas, so the redraw has to clear the unpressed caption; leftovers
    // would keep the box at its old left edge.
    DRAWITEMSTRUCT down = Item(add.m_hWnd, c.dc, ODA_SELECT, ODS_SELECTED);
    add.DrawItem(&down);
    const RECT pressedCaption = Ink(c.dc, {23, 3, 117, 29});
    EXPECT_EQ(pressedCaption.left, caption.left + 1);
    EXPECT_EQ(pressedCaption.top, caption.top + 1);

    // Without images the caption, marker included, is centred.
    DRAWITEMSTRUCT centred = Item(plain.m_hWnd, c.dc, ODA_DRAWENTIRE, 0);
    plain.DrawItem(&centred);
    const RECT text = Ink(c.dc, {3, 3, 117, 29});
    // Compares the left margin with the right one; margins of 40 and 43 would pass, 40 and 45
    // would not.
    EXPECT_LE(std::abs((text.left - 0) - (120 - text.right)), 4);

    ::ShowWindow(dlg.m_hWnd, SW_SHOW);
    ::EnableWindow(plain.m_hWnd, FALSE);
    bcuiwin::Drain();
    EXPECT_TRUE(bcuiwin::Screenshot(dlg.m_hWnd, "designer_image_buttons"));
    dlg.DestroyWindow();
}
