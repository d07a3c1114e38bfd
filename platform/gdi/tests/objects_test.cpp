// Handles, objects, selection, saved states, device capabilities, DIB
// sections and the surface DCs of the window layer.
#include "canvas.h"
#include "win/gdi_surface.h"
#include "win/gdi_testing.h"

#include <QImage>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "win/errors.h"

// Exercises the GDI layer through its public calls and reads results back as return values, pixels
// or raw bitmap memory. Tests create pens, brushes, regions, bitmaps and DCs, select them into a
// DC, draw, and then check handle types or the process-wide handle count to see when an object is
// really freed. Canvas supplies a DC over a bitmap whose bits can be read directly, while the
// surface tests draw into a QImage instead. EXPECT_LAST_ERROR must come right after the failing
// call, since a later call may replace the thread's last error.
#define EXPECT_LAST_ERROR(code) EXPECT_EQ(GetLastError(), static_cast<DWORD>(code))

namespace {

// Failure values differ by call: FALSE, a null handle, CLR_INVALID, 0 or ERROR. The test first
// uses a dead pen with a live DC, then kills the DC and passes its old handle around.
TEST(Handles, StaleAndForeignHandlesFailCleanly)
{
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    ASSERT_TRUE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_LAST_ERROR(ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetObjectType(pen), 0u);

    HDC dc = CreateCompatibleDC(nullptr);
    // The DC is alive here, so the refusal can come from nothing but the freed pen.
    EXPECT_EQ(SelectObject(dc, pen), nullptr);
    EXPECT_LAST_ERROR(ERROR_INVALID_HANDLE);
    EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
    EXPECT_FALSE(DeleteObject(dc)); // a DC is not an object
    // DeleteObject above must have left the DC intact, or this would fail. From here on dc is a
    // dead handle.
    ASSERT_TRUE(DeleteDC(dc));

    EXPECT_FALSE(LineTo(dc, 1, 1));
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetBkColor(dc, 0), CLR_INVALID);
    // Successful saves are numbered from 1, which leaves 0 free to mean failure.
    EXPECT_EQ(SaveDC(dc), 0);
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_LAST_ERROR(ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 0);
    RECT rc{0, 0, 1, 1};
    EXPECT_EQ(FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_EQ(CombineRgn(reinterpret_cast<HRGN>(pen), nullptr, nullptr, RGN_OR), ERROR);
    // A brush handle passed where a region is expected.
    HBRUSH b = CreateSolidBrush(0);
    // Unlike the pen above, this brush is still alive, so it is the type of the handle that is
    // refused and not its age.
    EXPECT_EQ(OffsetRgn(reinterpret_cast<HRGN>(b), 1, 1), ERROR);
    DeleteObject(b);
}

// Deleting a selected object succeeds at once but is carried out late: the handle keeps its type
// and still draws until the DC lets go of it.
TEST(Handles, SelectedObjectsLiveUntilDeselected)
{
    const int before = kvGdiHandleCount();
    Canvas cv(4, 1);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(cv.dc, pen);
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), static_cast<DWORD>(OBJ_PEN)); // still selected
    MoveToEx(cv.dc, 0, 0, nullptr);
    // LineTo leaves out its end point, so this paints x = 0 and 1 with the pen that has already
    // been deleted.
    LineTo(cv.dc, 2, 0);
    EXPECT_EQ(cv.at(0, 0), RGB(255, 0, 0));
    // The deselected pen is still returned as the previous object, although this same call drops
    // the last hold on it. Its type reads 0 straight afterwards.
    EXPECT_EQ(SelectObject(cv.dc, old), pen);
    EXPECT_EQ(GetObjectType(pen), 0u); // freed on deselection
    (void)before;
}

// Selecting what is already selected returns it and moves no use count:
// one deselection still frees a deleted pen or brush, while a saved state
// that holds it keeps it.
TEST(Handles, SelectingTheSelectedObjectAgainChangesNothing)
{
    Canvas cv(4, 1);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    const HGDIOBJ oldPen = SelectObject(cv.dc, pen), oldBrush = SelectObject(cv.dc, brush);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SelectObject(cv.dc, pen), pen);
        EXPECT_EQ(SelectObject(cv.dc, brush), brush);
    }
    // The pen has not been deleted yet, so leaving the DC does not free it and it can be selected
    // again on the next line.
    EXPECT_EQ(SelectObject(cv.dc, GetStockObject(BLACK_PEN)), pen);
    EXPECT_EQ(SelectObject(cv.dc, pen), GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
    // The brush is now held twice, by the DC's current state and by the saved one. Both holds have
    // to go before the pending delete takes effect.
    SaveDC(cv.dc);
    EXPECT_EQ(SelectObject(cv.dc, brush), brush);
    EXPECT_EQ(SelectObject(cv.dc, oldBrush), brush);
    EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH)); // the saved state holds it
    // Restoring makes the brush current again and uses up the saved state, so one hold is left and
    // the next deselection frees it.
    RestoreDC(cv.dc, -1);
    EXPECT_EQ(SelectObject(cv.dc, oldBrush), brush);
    EXPECT_EQ(GetObjectType(brush), 0u);
    MoveToEx(cv.dc, 0, 0, nullptr);
    // The pen was deleted before the save and has stayed selected through the restore, so it must
    // still draw blue.
    LineTo(cv.dc, 2, 0);
    EXPECT_EQ(cv.at(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(SelectObject(cv.dc, oldPen), pen);
    EXPECT_EQ(GetObjectType(pen), 0u);
}

// The inner block makes the canvas go away before the second count, so that its own DC and bitmap
// do not show up as a leak.
TEST(Handles, NoLeaksFromCanvasLifecycle)
{
    const int before = kvGdiHandleCount();
    {
        Canvas cv(3, 3);
        HBRUSH b = CreateHatchBrush(HS_CROSS, 0);
        SelectObject(cv.dc, b);
        SaveDC(cv.dc);
        SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(b); // held by the saved state
        // This puts the deleted hatch brush back into the DC. Selecting the white brush next
        // removes its last hold and frees it, which the final count confirms.
        RestoreDC(cv.dc, -1);
        SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    }
    EXPECT_EQ(kvGdiHandleCount(), before);
}

// Four threads run 300 rounds each, so 1200 canvases, pens and regions pass through the shared
// handle table while other threads use it.
TEST(Handles, TableIsSafeAcrossThreads)
{
    const int before = kvGdiHandleCount();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 300; ++i) {
                Canvas cv(4, 4);
                // The colour carries the thread number in red and the round in green, so a handle
                // mixed up between threads shows as a wrong pixel. Green wraps at 256: round 299
                // gives 43.
                HPEN pen = CreatePen(PS_SOLID, 1, RGB(t, i & 0xFF, 0));
                HRGN rgn = CreateRectRgn(0, 0, 2, 2);
                SelectObject(cv.dc, pen);
                // The clip covers x = 0 and 1, so the line to x = 4 is cut short, but the pixel
                // tested at x = 1 still lies inside it.
                SelectClipRgn(cv.dc, rgn);
                MoveToEx(cv.dc, 0, 0, nullptr);
                LineTo(cv.dc, 4, 0);
                // Workers count mismatches in an atomic, and the main thread checks the total once
                // they have finished.
                if (cv.at(1, 0) != RGB(t, i & 0xFF, 0)) ++failures;
                DeleteObject(pen); // still selected: freed with the canvas' DC
                DeleteObject(rgn);
            }
        });
    // The count below covers the whole process, so it can match the starting value only after the
    // threads have ended and their canvases are gone.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(kvGdiHandleCount(), before);
}

// Stock objects survive DeleteObject: the handle keeps a type, and asking for the same stock index
// again gives the same handle. What DeleteObject returns for them is left unchecked.
TEST(Objects, StockObjectsAreNotDeleted)
{
    for (int i : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN,
                  NULL_PEN, DC_PEN, DC_BRUSH}) {
        HGDIOBJ h = GetStockObject(i);
        ASSERT_NE(h, nullptr) << i;
        DeleteObject(h);
        EXPECT_NE(GetObjectType(h), 0u) << i;
        EXPECT_EQ(GetStockObject(i), h);
    }
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectA(GetStockObject(GRAY_BRUSH), sizeof lb, &lb), static_cast<INT>(sizeof lb));
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(lb.lbColor, RGB(128, 128, 128));
    // lb still holds the grey brush from above, so BS_NULL can be there only if this call wrote
    // the style.
    ASSERT_EQ(GetObjectA(GetStockObject(NULL_BRUSH), sizeof lb, &lb), static_cast<INT>(sizeof lb));
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_NULL));
}

// GetObjectA is used in two ways: with a null buffer it returns the size needed, and with a buffer
// it fills it and returns the bytes written.
TEST(Objects, GetObjectDescribesPensBrushesAndBitmaps)
{
    HPEN p = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
    LOGPEN lp{};
    EXPECT_EQ(GetObjectA(p, 0, nullptr), static_cast<INT>(sizeof(LOGPEN)));
    ASSERT_EQ(GetObjectA(p, sizeof lp, &lp), static_cast<INT>(sizeof(LOGPEN)));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    // A width of 0 is reported as it was given and is not rounded up to the one pixel such a pen
    // draws.
    EXPECT_EQ(lp.lopnWidth.x, 0);
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    EXPECT_EQ(GetObjectType(p), static_cast<DWORD>(OBJ_PEN));
    DeleteObject(p);

    const DWORD style[] = {4, 2, 1};
    LOGBRUSH lb{BS_SOLID, RGB(9, 8, 7), 0};
    HPEN e = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_BEVEL, 5, &lb, 3, style);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(GetObjectType(e), static_cast<DWORD>(OBJ_EXTPEN));
    // An extended pen has no fixed size, because its dash entries follow the structure. The size
    // is asked for first and the buffer made to fit.
    const INT need = GetObjectA(e, 0, nullptr);
    std::vector<char> buf(static_cast<size_t>(need));
    ASSERT_EQ(GetObjectA(e, need, buf.data()), need);
    auto* elp = reinterpret_cast<EXTLOGPEN*>(buf.data());
    EXPECT_EQ(elp->elpPenStyle, PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_BEVEL);
    EXPECT_EQ(elp->elpWidth, 5u);
    EXPECT_EQ(elp->elpColor, RGB(9, 8, 7));
    ASSERT_EQ(elp->elpNumEntries, 3u);
    EXPECT_EQ(elp->elpStyleEntry[2], 1u);
    // One byte short is refused outright with 0 and not answered with a cut-off structure.
    EXPECT_EQ(GetObjectA(e, need - 1, buf.data()), 0);
    DeleteObject(e);

    // Invalid pens: cosmetic pens are one pixel wide and solid-brushed;
    // user styles need entries.
    EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &lb, 0, nullptr), nullptr);
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 3, &lb, 0, nullptr), nullptr);
    // PS_ALTERNATE belongs to cosmetic pens, so a geometric pen may not use it.
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_ALTERNATE, 3, &lb, 0, nullptr), nullptr);
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC, 3, nullptr, 0, nullptr), nullptr);
    // HS_DIAGCROSS is the last of the standard hatch styles, so one more is the first value out of
    // range.
    EXPECT_EQ(CreateHatchBrush(HS_DIAGCROSS + 1, 0), nullptr);

    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 5, 3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectA(dib, 0, nullptr), static_cast<INT>(sizeof(DIBSECTION)));
    ASSERT_EQ(GetObjectA(dib, sizeof ds, &ds), static_cast<INT>(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmWidth, 5);
    EXPECT_EQ(ds.dsBm.bmHeight, 3);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 16); // 15 bytes padded to 4
    EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, 3);
    BITMAP bm{};
    // The same handle also accepts a buffer the size of a plain BITMAP and then describes just
    // that part, including the pointer to the bits.
    ASSERT_EQ(GetObjectA(dib, sizeof bm, &bm), static_cast<INT>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBits, bits);
    DeleteObject(dib);
}

// A bitmap can be in one DC at a time, whereas pens and brushes have no such limit. The test moves
// one bitmap from a to b and watches the refusal in between.
TEST(Objects, SelectObjectReturnsPreviousAndBitmapsSelectOnce)
{
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ defA = SelectObject(a, bm);
    ASSERT_NE(defA, nullptr);
    BITMAP info{};
    GetObjectA(defA, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 1); // the default 1x1 monochrome bitmap
    EXPECT_EQ(info.bmBitsPixel, 1);
    EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), bm);
    EXPECT_EQ(SelectObject(b, bm), nullptr); // already in a
    // Putting the default bitmap back is what releases bm, so the same selection into b that
    // failed above now works.
    EXPECT_EQ(SelectObject(a, defA), bm);
    EXPECT_NE(SelectObject(b, bm), nullptr); // free again
    HBRUSH br = CreateSolidBrush(0);
    EXPECT_EQ(SelectObject(b, br), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetCurrentObject(b, OBJ_BRUSH), br);
    // Replacing the brush must not disturb the other slots: b still has its default pen.
    EXPECT_EQ(GetCurrentObject(b, OBJ_PEN), GetStockObject(BLACK_PEN));
    DeleteDC(b); // deselects everything: the objects become free to delete
    EXPECT_TRUE(DeleteObject(br));
    EXPECT_EQ(GetObjectType(br), 0u);
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_EQ(GetObjectType(bm), 0u);
    DeleteDC(a);
}

// Saves are numbered 1, 2, 3. A negative argument to RestoreDC counts back from the newest state
// and a positive one names a state by number. Restoring a state removes it together with the
// states saved after it.
TEST(DcState, SaveAndRestoreRelativeAndAbsolute)
{
    Canvas cv(4, 4);
    HDC dc = cv.dc;
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SetBkColor(dc, RGB(1, 1, 1));
    // State 1 holds background (1, 1, 1), the black pen, R2_COPYPEN and no clip region. The last
    // restore is checked against these four values.
    EXPECT_EQ(SaveDC(dc), 1);
    SelectObject(dc, red);
    SetBkColor(dc, RGB(2, 2, 2));
    SetROP2(dc, R2_XORPEN);
    IntersectClipRect(dc, 0, 0, 2, 2);
    EXPECT_EQ(SaveDC(dc), 2);
    SetBkColor(dc, RGB(3, 3, 3));
    SetViewportOrgEx(dc, 5, 5, nullptr);
    // State 3 differs from state 2 in its background and in the viewport origin of (5, 5), which
    // gives each of the first two restores something of its own to prove.
    EXPECT_EQ(SaveDC(dc), 3);
    SetBkColor(dc, RGB(4, 4, 4));

    ASSERT_TRUE(RestoreDC(dc, -1)); // to state 3
    EXPECT_EQ(GetBkColor(dc), RGB(3, 3, 3));
    POINT org;
    GetViewportOrgEx(dc, &org);
    EXPECT_EQ(org.x, 5);
    ASSERT_TRUE(RestoreDC(dc, 2)); // absolute
    EXPECT_EQ(GetBkColor(dc), RGB(2, 2, 2));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), red);
    EXPECT_EQ(GetROP2(dc), R2_XORPEN);
    // GetClipRgn fills an existing region, so an empty one is made to receive the copy. It returns
    // 1 when the DC has a clip region and 0 when it has none.
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc, r), 1);
    RECT box;
    GetRgnBox(r, &box);
    EXPECT_EQ(box.right, 2);
    GetViewportOrgEx(dc, &org);
    EXPECT_EQ(org.x, 0);
    EXPECT_FALSE(RestoreDC(dc, 2)); // consumed
    // One state is left at this point, so going back two reaches past the first save.
    EXPECT_FALSE(RestoreDC(dc, -2));
    ASSERT_TRUE(RestoreDC(dc, -1)); // to state 1
    EXPECT_EQ(GetBkColor(dc), RGB(1, 1, 1));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
    EXPECT_EQ(GetClipRgn(dc, r), 0);
    // The stack is empty now. The next line adds that 0 is neither a state number nor a step back.
    EXPECT_FALSE(RestoreDC(dc, -1));
    EXPECT_FALSE(RestoreDC(dc, 0));
    DeleteObject(r);
    DeleteObject(red);
}

// Setters return the previous value, or 0 when the new one is refused, and a refused value must
// leave the old mode in place.
TEST(DcState, ModesAndMiterLimit)
{
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, 7), 0);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(SetTextColor(dc, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    // Raster operation codes run from 1 to 16, so 0 and 17 are the nearest values outside on both
    // sides.
    EXPECT_EQ(SetROP2(dc, 0), 0);
    EXPECT_EQ(SetROP2(dc, 17), 0);
    FLOAT old = 0, now = 0;
    ASSERT_TRUE(SetMiterLimit(dc, 4.0f, &old));
    // A fresh DC starts with a miter limit of 10.
    EXPECT_EQ(old, 10.0f);
    ASSERT_TRUE(GetMiterLimit(dc, &now));
    EXPECT_EQ(now, 4.0f);
    // The limit is a ratio of miter length to line width and cannot be below 1.
    EXPECT_FALSE(SetMiterLimit(dc, 0.5f, nullptr));
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    DeleteDC(dc);
}

// A memory DC takes its capabilities from the DC it is made compatible with, including an override
// set on that DC beforehand.
TEST(DeviceCaps, DisplayMemoryAndOverrides)
{
    HDC screen = kvGdiCreateScreenDC();
    HDC mem = CreateCompatibleDC(screen);
    for (HDC dc : {screen, mem}) {
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
        EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920); // no screen in this test program
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 1080);
        // 1920 pixels at 96 per inch are 20 inches, and 20 * 25.4 mm is 508 mm.
        EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 508);
        // At more than 8 bits per pixel there is no colour count to give, and -1 says so. With the
        // 8-bit override below it becomes 2^8 = 256.
        EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
        EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_BITBLT);
        EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHBLT);
    }
    EXPECT_EQ(GetObjectType(screen), static_cast<DWORD>(OBJ_DC));
    EXPECT_EQ(GetObjectType(mem), static_cast<DWORD>(OBJ_MEMDC));
    kvGdiSetDeviceCapsOverride(screen, BITSPIXEL, 8);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 8);
    // Created after the override on purpose: mem was made before it and is not asked again.
    HDC mem8 = CreateCompatibleDC(screen);
    EXPECT_EQ(GetDeviceCaps(mem8, BITSPIXEL), 8);
    EXPECT_EQ(GetDeviceCaps(mem8, NUMCOLORS), 256);
    DeleteDC(mem8);
    DeleteDC(mem);
    EXPECT_TRUE(kvGdiDeleteSurfaceDC(screen));
}

TEST(DibSection, BottomUpBitsAreSharedWithDrawing)
{
    Canvas cv(4, 3, /*topDown=*/false);
    // A 32-bit pixel in memory reads 0x00RRGGBB, the reverse of a COLORREF, so red 0x11 lands in
    // the high colour byte. With 3 rows of 4 pixels, picture row 0 starts at index 2 * 4 = 8.
    SetPixel(cv.dc, 0, 0, RGB(0x11, 0x22, 0x33));
    // Row 0 of the picture is the last row in memory.
    EXPECT_EQ(cv.bits[2 * 4 + 0], 0x00112233u);
    cv.bits[0] = 0x00445566; // memory row 0 = picture row 2
    EXPECT_EQ(cv.at(0, 2), RGB(0x44, 0x55, 0x66));
    // Picture row 1 is the middle of three and so also memory row 1, indices 4 to 7. The end point
    // x = 4 is not drawn, but it lies outside the picture anyway.
    MoveToEx(cv.dc, 0, 1, nullptr);
    LineTo(cv.dc, 4, 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(cv.bits[4 + x], 0u);
}

TEST(DibSection, IndexedDepthsUseTheirColourTables)
{
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD pal[16];
    } bmi{};
    // Eight pixels of 4 bits make a 4-byte row, and the negative height puts the top row first, so
    // picture row 1 begins at byte 4. Four colour table entries are in use.
    bmi.h = {sizeof(BITMAPINFOHEADER), 8, -2, 1, 4, BI_RGB, 0, 0, 0, 4, 0};
    bmi.pal[0] = {0, 0, 0, 0};
    // RGBQUAD stores blue, green, red in that order, so the 255 in third place is red.
    bmi.pal[1] = {0, 0, 255, 0};     // red
    bmi.pal[2] = {255, 0, 0, 0};     // blue
    bmi.pal[3] = {255, 255, 255, 0}; // white
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    // (250, 10, 10) is not in the table. SetPixel stores index 1, the closest entry, and returns
    // the colour actually set, not the one asked for.
    EXPECT_EQ(SetPixel(dc, 1, 0, RGB(250, 10, 10)), RGB(255, 0, 0)); // nearest entry
    EXPECT_EQ(static_cast<uint8_t*>(bits)[0], 0x01);                 // high nibble first
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    // Raster operations work on the indices: NOT of index 3 is index 12.
    RECT rc{0, 1, 8, 2};
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // White is index 3 and two pixels share a byte, which gives 0x33. Inverting turns each nibble
    // 0011 into 1100, hence 0xCC below.
    EXPECT_EQ(static_cast<uint8_t*>(bits)[4], 0x33);
    InvertRect(dc, &rc);
    EXPECT_EQ(static_cast<uint8_t*>(bits)[4], 0xCC);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);

    // No DIB has 3 bits per pixel. bits still holds the address from the first section, so the
    // null check shows that a failing call clears the pointer.
    bmi.h.biBitCount = 3;
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr);
    EXPECT_EQ(bits, nullptr);
    bmi.h.biBitCount = 8;
    bmi.h.biWidth = 1 << 20;
    // 2^20 by 2^20 pixels at one byte each would need 2^40 bytes, or 1 TiB.
    bmi.h.biHeight = 1 << 20; // far too large
    EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, &bits, nullptr, 0),
              nullptr);
}

// Headers whose row size times height passes 64 bits are refused before any
// bits are read (the product used to wrap to a small size).
TEST(DibSection, HugeHeadersAreRefusedUnread)
{
    BITMAPINFO bmi{};
    // A row takes 0x7FFFFFFF * 4 = 2^33 - 4 bytes, and times 2^31 - 1 rows that is 2^64 - 2^34 +
    // 4, far above what a signed 64-bit size can hold.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 0x7FFFFFFF, 0x7FFFFFFF, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // Just 16 bytes stand behind this header, so a call that trusted its dimensions would read
    // past the end.
    const uint32_t bits[4] = {};
    Canvas cv(2, 2, true, RGB(0, 0, 255));
    EXPECT_EQ(StretchDIBits(cv.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(SetDIBitsToDevice(cv.dc, 0, 0, 2, 2, 0, 0, 0, 2, bits, &bmi, DIB_RGB_COLORS), 0);
    EXPECT_EQ(CreateDIBitmap(cv.dc, &bmi.bmiHeader, CBM_INIT, bits, &bmi, DIB_RGB_COLORS), nullptr);
    void* section = nullptr;
    EXPECT_EQ(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &section, nullptr, 0), nullptr);
    EXPECT_EQ(CreateBitmap(0x7FFFFFFF, 0x7FFFFFFF, 1, 32, nullptr), nullptr);
    // The canvas keeps its blue fill, which shows that the refused calls drew nothing before
    // giving up.
    EXPECT_EQ(cv.at(0, 0), RGB(0, 0, 255));
}

// A height of INT_MIN names no row count (its magnitude is no LONG): refused
// by every call that takes a header, CreateDIBitmap included.
TEST(DibSection, HeightOfIntMinIsRefused)
{
    BITMAPINFO bmi{};
    // The width is 0 at first and 2 later, so the height must be refused both when the rows are
    // empty and when they are not.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 0, INT32_MIN, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const uint32_t bits[4] = {};
    Canvas cv(2, 2, true, RGB(0, 0, 255));
    EXPECT_EQ(CreateDIBitmap(cv.dc, &bmi.bmiHeader, CBM_INIT, bits, &bmi, DIB_RGB_COLORS), nullptr);
    // Without a DC, bits or a colour table there is just the header left to judge, and its height
    // alone must be enough for a refusal.
    EXPECT_EQ(CreateDIBitmap(nullptr, &bmi.bmiHeader, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
    bmi.bmiHeader.biWidth = 2;
    EXPECT_EQ(CreateDIBitmap(cv.dc, &bmi.bmiHeader, CBM_INIT, bits, &bmi, DIB_RGB_COLORS), nullptr);
    void* section = nullptr;
    EXPECT_EQ(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &section, nullptr, 0), nullptr);
    EXPECT_EQ(cv.at(0, 0), RGB(0, 0, 255));
}

// Colour indices (DIB_PAL_COLORS) follow the header at its own size, which
// need not be even: they are read where they lie, as with an even size.
TEST(DibSection, PaletteIndicesAfterAHeaderOfOddSize)
{
    // Builds header, two WORD indices and pixels for a given header size, draws them and returns
    // the two resulting colours. Extra header bytes stay zero, so the size changes nothing but
    // where the indices begin.
    auto draw = [](DWORD headerSize) {
        std::vector<uint8_t> block(headerSize + 4, 0);
        BITMAPINFOHEADER h{headerSize, 2, 1, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
        std::memcpy(block.data(), &h, sizeof h);
        const WORD indices[2] = {1, 4};
        // Copied bytewise because the target address is odd for header sizes 41 and 43, where a
        // direct WORD store would be misaligned.
        std::memcpy(block.data() + headerSize, indices, sizeof indices);
        // Pixel 0 uses entry 1, which is palette index 4, and pixel 1 uses entry 0, which is
        // palette index 1. The last two bytes pad the row to 4.
        const uint8_t bits[4] = {1, 0, 0, 0}; // the second index, then the first
        Canvas cv(2, 1, true, RGB(1, 2, 3));
        EXPECT_EQ(StretchDIBits(cv.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits, reinterpret_cast<BITMAPINFO*>(block.data()),
                                DIB_PAL_COLORS, SRCCOPY),
                  1);
        return std::make_pair(cv.at(0, 0), cv.at(1, 0));
    };
    const auto even = draw(sizeof(BITMAPINFOHEADER));
    // If both pixels had the same colour, indices read from the wrong place could go unnoticed in
    // the comparisons below.
    EXPECT_NE(even.first, even.second);
    EXPECT_EQ(draw(sizeof(BITMAPINFOHEADER) + 1), even);
    EXPECT_EQ(draw(sizeof(BITMAPINFOHEADER) + 3), even);
}

TEST(DibSection, GetAndSetDIBitsRoundTrip)
{
    HDC screen = kvGdiCreateScreenDC();
    HBITMAP bm = CreateCompatibleBitmap(screen, 3, 2);
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}; // bottom-up
    // Bottom row first in memory; rows padded to 12 bytes.
    const uint8_t in[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    ASSERT_EQ(SetDIBits(screen, bm, 0, 2, in, &bmi, DIB_RGB_COLORS), 2);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bm);
    // The first three bytes, 1, 2, 3, belong to the bottom row, which is picture row 1. The top
    // row starts at byte 12, so its pixel 2 is at byte 18 and holds 16, 17, 18.
    EXPECT_EQ(GetPixel(mem, 0, 1), RGB(3, 2, 1)); // B, G, R in memory
    EXPECT_EQ(GetPixel(mem, 2, 0), RGB(18, 17, 16));
    // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out first.
    SelectObject(mem, old);
    uint8_t out[24] = {};
    ASSERT_EQ(GetDIBits(screen, bm, 0, 2, out, &bmi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 24), std::vector<uint8_t>(in, in + 24));
    // With null bits and a bit count of 0, GetDIBits copies no pixels and fills in the header from
    // the bitmap: its size and its own depth of 32, not the 24 used for the transfer.
    BITMAPINFO q{};
    q.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    ASSERT_NE(GetDIBits(screen, bm, 0, 0, nullptr, &q, DIB_RGB_COLORS), 0);
    EXPECT_EQ(q.bmiHeader.biWidth, 3);
    EXPECT_EQ(q.bmiHeader.biHeight, 2);
    EXPECT_EQ(q.bmiHeader.biBitCount, 32);
    DeleteDC(mem);
    DeleteObject(bm);
    kvGdiDeleteSurfaceDC(screen);
}

TEST(DibSection, SixteenBitsWithBitfields)
{
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } bmi{};
    bmi.h = {sizeof(BITMAPINFOHEADER), 3, -1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    // The three masks follow the header where a colour table would be, with 5 bits for red, 6 for
    // green and 5 for blue. Full red is 31 << 11 = 0xF800.
    bmi.masks[0] = 0xF800;
    bmi.masks[1] = 0x07E0;
    bmi.masks[2] = 0x001F;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bmi), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 0, 0, RGB(255, 255, 255));
    SetPixel(dc, 1, 0, RGB(255, 0, 0));
    SetPixel(dc, 2, 0, RGB(0, 255, 0));
    const auto* px = static_cast<const uint16_t*>(bits);
    EXPECT_EQ(px[0], 0xFFFF);
    EXPECT_EQ(px[1], 0xF800);
    EXPECT_EQ(px[2], 0x07E0);
    // Five bits hold at most 31, and shifting that back up would give 248. Reading 255 shows that
    // the value is scaled to the full range.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255)); // full scale stays full
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    DIBSECTION ds{};
    GetObjectA(dib, sizeof ds, &ds);
    EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
}

TEST(DibSection, StretchDIBitsCountsBottomUpRowsFromTheBottom)
{
    BITMAPINFO bmi{};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    // Bottom row black, black; top row white, red. Four different places to look tell a flipped
    // picture from a correct one.
    const uint32_t bits[4] = {0x000000, 0x000000, 0xFFFFFF, 0xFF0000}; // bottom row first
    Canvas cv(2, 2, true, RGB(0, 0, 255));
    ASSERT_EQ(StretchDIBits(cv.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(cv.at(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(cv.at(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(cv.at(0, 1), RGB(0, 0, 0));
    // The source rectangle (0, 0, 2, 1) is the bottom row of the picture.
    ASSERT_EQ(StretchDIBits(cv.dc, 0, 0, 2, 1, 0, 0, 2, 1, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 2);
    // Destination row 0 was white after the first call and is now black, so the source row really
    // came from the bottom. Both calls return 2, the rows in the header, although this one draws a
    // single row.
    EXPECT_EQ(cv.at(0, 0), RGB(0, 0, 0));
    ASSERT_EQ(SetDIBitsToDevice(cv.dc, 0, 1, 2, 1, 0, 1, 0, 2, bits, &bmi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(cv.at(1, 1), RGB(255, 0, 0)); // source row 1 from the bottom is the top row
}

// The DC draws straight into the caller's QImage, so the image has to outlive the DC. The window
// layer's paint clip limits drawing but is kept apart from the clip region an application can
// query.
TEST(SurfaceDc, DrawsIntoTheWindowImageUnderThePaintClip)
{
    QImage img(6, 4, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // An arbitrary value is enough, because the test only expects to get the same handle back.
    HWND owner = reinterpret_cast<HWND>(0x42);
    HDC dc = kvGdiCreateSurfaceDC(&img, owner);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(kvGdiSurfaceOf(dc), &img);
    EXPECT_EQ(kvGdiWindowOf(dc), owner);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    // Right and bottom are exclusive, so pixels 1 and 2 in both directions may be painted. (0, 0)
    // and (3, 3) lie just outside and must stay transparent after the fill.
    RECT paint{1, 1, 3, 3};
    kvGdiSetClipToRect(dc, &paint);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc, r), 0); // the paint clip is not the application's clip
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 3);
    RECT all{0, 0, 6, 4};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(img.pixel(1, 1), 0xFF000000u); // opaque black
    EXPECT_EQ(img.pixel(2, 2), 0xFF000000u);
    EXPECT_EQ(img.pixel(0, 0), 0x00000000u);
    EXPECT_EQ(img.pixel(3, 3), 0x00000000u);
    // Passing null lifts the paint clip. Without this the pixel read next would lie outside the
    // clip and GetPixel would return CLR_INVALID.
    kvGdiSetClipToRect(dc, nullptr);
    EXPECT_EQ(GetPixel(dc, 5, 3), RGB(0, 0, 0)); // transparent black reads as black
    DeleteObject(r);
    EXPECT_TRUE(kvGdiDeleteSurfaceDC(dc));
    // The handle is dead now, so the lookup gives null and no longer the image, which itself still
    // exists.
    EXPECT_EQ(kvGdiSurfaceOf(dc), nullptr);
}

// A memory DC can be asked for its image just like a surface DC. A pixel set through GDI must
// appear at the same place, with red and blue not swapped.
TEST(SurfaceDc, MemoryDcExposesItsBitmapAsImage)
{
    Canvas cv(3, 2);
    SetPixel(cv.dc, 2, 1, RGB(255, 0, 0));
    QImage* img = kvGdiSurfaceOf(cv.dc);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->size(), QSize(3, 2));
    EXPECT_EQ(qRed(img->pixel(2, 1)), 255);
    EXPECT_EQ(qBlue(img->pixel(2, 1)), 0);
}

} // namespace
