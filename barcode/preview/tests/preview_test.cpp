// The preview canvas: true size at 72 pixels per inch, shrinking with the
// note, anti-aliased bar edges, clipping inside the frame, and the class
// registration.
#include "window_util.h"

#include "barcode/bc_preview_control.h"

#include "win/arith.h"
#include "win/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

class PreviewCanvas : public ::testing::Test {
protected:
    void SetUp() override
    {
        bcuiwin::Setup();
        parent = ::CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                                   nullptr);
        ASSERT_NE(parent, nullptr);
        control = ::CreateWindowExA(0, kPreviewClassName, "", WS_CHILD, 10, 10, 200, 100, parent, nullptr,
                                    bcuiwin::Resources(), nullptr);
        ASSERT_NE(control, nullptr);
        ::ShowWindow(control, SW_SHOW);
        bcuiwin::Drain();
        preview = PreviewOfWindow(control);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(preview->HasCanvas());
    }
    void TearDown() override
    {
        if (parent) ::DestroyWindow(parent);
        bcuiwin::Drain();
    }
    COLORREF Pixel(int x, int y) const { return ::GetPixel(preview->CanvasDC(), x, y); }
    bool AnyRed(int x0, int y0, int x1, int y1) const
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const COLORREF c = Pixel(x, y);
                if (GetRValue(c) > 150 && GetGValue(c) < 100 && GetBValue(c) < 100) return true;
            }
        return false;
    }
    // A generator at unitsPerInch with the default text font.
    void Begin(int unitsPerInch)
    {
        preview->ClearCanvas();
        preview->BeginDraw();
        LOGFONTA lf{};
        lf.lfHeight = -10;
        std::strcpy(lf.lfFaceName, "Arial");
        preview->SetFont(&lf, unitsPerInch);
    }

    HWND parent = nullptr;
    HWND control = nullptr;
    CBarCodePreview* preview = nullptr;
};

} // namespace

TEST_F(PreviewCanvas, CanvasIsTheClientAreaPlusOnePixel)
{
    EXPECT_EQ(preview->CanvasWidth(), 201);
    EXPECT_EQ(preview->CanvasHeight(), 101);
}

TEST_F(PreviewCanvas, ACodeThatFitsIsDrawnAtTrueSizeWithoutNote)
{
    // 1152 units per inch: one inch is 72 canvas pixels.
    Begin(1152);
    preview->FitToCanvas(1152, 576);
    EXPECT_EQ(preview->Scale(), 1.0);
    RECT code{};
    preview->GetCodeRect(&code);
    EXPECT_EQ(code.right, 72);
    EXPECT_EQ(code.bottom, 36);
    EXPECT_EQ(preview->Origin().x, (201 - 72) / 2);
    EXPECT_EQ(preview->Origin().y, (101 - 36) / 2);
    preview->EndDraw();
    EXPECT_FALSE(AnyRed(0, 0, 200, 100));
}

TEST_F(PreviewCanvas, ACodeTwiceAsWideIsShrunkCentredAndNoted)
{
    Begin(72); // one unit per canvas pixel
    preview->FitToCanvas(402, 20);
    const double expected = 0.9 * (201.0 - 10.0) / 402.0;
    EXPECT_NEAR(preview->Scale(), expected, 1e-12);
    EXPECT_EQ(preview->Origin().x, int((201 - 402 * expected) / 2));
    EXPECT_EQ(preview->Origin().y, int((101 - 20 * expected) / 2));
    preview->DrawBar(0, 0, 401, 19, 0);
    preview->EndDraw();
    // The note of the scale in red at the top-left, nowhere else.
    EXPECT_TRUE(AnyRed(2, 2, 120, 16));
    EXPECT_FALSE(AnyRed(0, 20, 200, 100));
    EXPECT_TRUE(bcuiwin::Screenshot(parent, "preview_shrunk"));
}

// A code as tall as the canvas with a label beside it: the fit takes the
// label's room too, so the label lands on the canvas on every side.
TEST_F(PreviewCanvas, ACodeIsFittedWithItsLabelsRoom)
{
    struct Case {
        int placement;
        bool horizontal; // the room lies left or right of the code
    } cases[] = {{1, true}, {2, true}, {3, false}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        Begin(72);
        preview->SetLabelRoom(c.placement, 60, 14);
        preview->FitToCanvas(100, 95);
        const double scale = preview->Scale();
        EXPECT_NEAR(scale, 0.9 * (c.horizontal ? std::min(191.0 / 114, 91.0 / 95) : 91.0 / 109), 1e-12);
        const POINT o = preview->Origin();
        const double left = o.x - (c.placement == 1 ? 14 * scale : 0);
        const double top = o.y - (c.placement == 3 ? 14 * scale : 0);
        const double right = o.x + (100 + (c.placement == 2 ? 14 : 0)) * scale;
        const double bottom = o.y + (95 + (c.placement == 4 ? 14 : 0)) * scale;
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        EXPECT_LE(right, preview->CanvasWidth());
        EXPECT_LE(bottom, preview->CanvasHeight());
        // Code and label together are centred.
        EXPECT_NEAR(left + right, preview->CanvasWidth(), 2);
        EXPECT_NEAR(top + bottom, preview->CanvasHeight(), 2);
        preview->EndDraw();
    }
    // A new drawing forgets the room.
    Begin(72);
    preview->FitToCanvas(100, 20);
    EXPECT_EQ(preview->Scale(), 1.0);
    EXPECT_EQ(preview->Origin().y, (101 - 20) / 2);
}

TEST_F(PreviewCanvas, BarEdgesAreGreyByTheCoveredPart)
{
    Begin(720); // ten units per canvas pixel
    // Left edge at 10.3 pixels, right edge at exactly 20 pixels.
    preview->DrawBar(103, 100, 199, 300, 0);
    EXPECT_EQ(Pixel(10, 20), RGB(76, 76, 76));
    EXPECT_EQ(Pixel(11, 20), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(19, 20), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(9, 20), RGB(255, 255, 255));
    // A right edge on a whole pixel: its grey column is white (but for
    // the single-precision ratio).
    EXPECT_GE(GetRValue(Pixel(20, 20)), 254);
    // Rows from the top edge to just above the bottom edge.
    EXPECT_EQ(Pixel(15, 10), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(15, 29), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(15, 30), RGB(255, 255, 255));
}

TEST_F(PreviewCanvas, BarsBeyondTheCanvasStayInsideTheFrame)
{
    Begin(72);
    preview->DrawBar(-50, -50, 5000, 5000, 0);
    const int w = preview->CanvasWidth(), h = preview->CanvasHeight();
    EXPECT_EQ(Pixel(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(w - 3, h - 3), RGB(0, 0, 0));
    // Nothing beyond the frame's right column and bottom row.
    EXPECT_EQ(Pixel(w - 1, 50), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(50, h - 1), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(0, 50), RGB(0, 0, 0)); // the frame's left column stays
}

TEST_F(PreviewCanvas, ColouredCodesUseTheChosenColours)
{
    preview->SetColours(RGB(0, 0, 255), RGB(255, 255, 0));
    Begin(72);
    preview->DrawBar(20, 20, 40, 40, 0xFFFFFF);
    preview->DrawBar(25, 25, 29, 35, 0);
    EXPECT_EQ(Pixel(22, 22), RGB(255, 255, 0));
    EXPECT_EQ(Pixel(27, 30), RGB(0, 0, 255));
}

TEST_F(PreviewCanvas, CornerMarksAreTwoLinesOfTheirCorner)
{
    Begin(72);
    preview->DrawCornerMark(10, 10, 20, 20, 0, 0);
    // Corner 0: bottom edge then right edge.
    EXPECT_EQ(Pixel(15, 20), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(20, 15), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(10, 15), RGB(255, 255, 255));
    preview->DrawCornerMark(30, 30, 40, 40, 0, 7); // no such corner
    EXPECT_EQ(Pixel(35, 40), RGB(255, 255, 255));
}

TEST_F(PreviewCanvas, ALabelIsDrawnWithWholeLetters)
{
    const char* name = "Shelf label";
    Begin(1152);
    preview->FitToCanvas(1152, 288);
    preview->SetFontPoints(12, "DejaVu Sans", 72, TRUE);
    // What the same font shows of the text on a page of its own: its dark pixels.
    HDC page = ::CreateCompatibleDC(preview->CanvasDC());
    HBITMAP bmp = ::CreateCompatibleBitmap(preview->CanvasDC(), 200, 40);
    HGDIOBJ oldBmp = ::SelectObject(page, bmp);
    LOGFONTA lf{};
    lf.lfHeight = -::MulDiv(12, ::GetDeviceCaps(preview->CanvasDC(), LOGPIXELSY), 72);
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = ::CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = ::SelectObject(page, font);
    RECT all{0, 0, 200, 40};
    ::FillRect(page, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::TextOutA(page, 0, 0, name, int(std::strlen(name)));
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x) dark += GetRValue(::GetPixel(page, x, y)) < 128;
    ::SelectObject(page, oldFont);
    ::DeleteObject(font);
    ::SelectObject(page, oldBmp);
    ::DeleteObject(bmp);
    ::DeleteDC(page);
    ASSERT_GT(dark, 30);

    RECT code{};
    preview->GetCodeRect(&code);
    preview->DrawLabelText(code.right / 2, code.top - 2, name, 3);
    int inked = 0;
    const int top = preview->Origin().y;
    for (int y = 1; y < top; ++y)
        for (int x = 1; x < preview->CanvasWidth() - 2; ++x) inked += Pixel(x, y) == RGB(0, 0, 0);
    // The letters, not the few pixels of them that were fully black.
    EXPECT_GE(inked * 10, dark * 7) << inked << " of " << dark;
    preview->EndDraw();
    EXPECT_TRUE(bcuiwin::Screenshot(parent, "preview_label"));
}

TEST(PreviewClass, RegistersOnceAndRefusesAForeignClass)
{
    bcuiwin::Setup();
    EXPECT_TRUE(RegisterPreviewClass());
    EXPECT_TRUE(RegisterPreviewClass()); // already ours
    HINSTANCE inst = AfxGetResourceHandle();
    ASSERT_TRUE(::UnregisterClassA(kPreviewClassName, inst));
    WNDCLASSA foreign{};
    foreign.lpfnWndProc = ::DefWindowProcA;
    foreign.hInstance = inst;
    foreign.lpszClassName = kPreviewClassName;
    ASSERT_NE(::RegisterClassA(&foreign), 0);
    EXPECT_FALSE(RegisterPreviewClass());
    ASSERT_TRUE(::UnregisterClassA(kPreviewClassName, inst));
    EXPECT_TRUE(RegisterPreviewClass());
}
