// The back buffer device on an offscreen window: size, pending regions,
// the device lock between threads and buffer scrolling; the direct device's
// buffer operations.
#include "kmf/render/device.h"

#include "win/gdi.h"
#include "win/user.h"
#include "win/user_testing.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Paint requests are validated without drawing and background erasing is claimed as done, so the
// window procedure adds no pixels of its own to those the tests check.
LRESULT CALLBACK quietProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcA(h, msg, wp, lp);
}

const char* quietClass()
{
    // The static initialiser registers the class once per process, however many tests ask for it.
    // A failed registration surfaces in SetUp, where no window can be created.
    static bool done = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = quietProc;
        wc.lpszClassName = "KmfDeviceTestQuiet";
        return RegisterClassA(&wc) != 0;
    }();
    (void)done;
    return "KmfDeviceTestQuiet";
}

void drain()
{
    // Gives events queued by creating the window a chance to run before a test sets or reads
    // pixels.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
}

COLORREF bufferPixel(CBmpScrDevice& device, int x, int y)
{
    // Asks for the DC each time, because ChangeSize discards the earlier one.
    return GetPixel(device.GetBufferDC(), x, y);
}

// Each test gets a black 100 x 60 window and a white 101 x 61 buffer, so a pixel's colour tells
// whether it was copied, painted or left alone.
struct DeviceTest : ::testing::Test {
    HWND window = nullptr;
    CBmpScrDevice* device = nullptr;

    void SetUp() override
    {
        // A popup has no frame, so its client area is the full 100 x 60.
        window = CreateWindowExA(0, quietClass(), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_TRUE(window);
        drain();
        device = new CBmpScrDevice;
        ASSERT_EQ(device->Init(nullptr, window, SIZE{100, 60}), 1);
        fillWindow(RGB(0, 0, 0));
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion stopped SetUp half way, hence the null checks. The
        // device goes first, as it still refers to the window.
        if (device) device->Release();
        if (window) DestroyWindow(window);
    }

    void fillWindow(COLORREF c)
    {
        // Paints on the window directly, bypassing the buffer and leaving the pending state
        // unchanged.
        HDC dc = GetDC(window);
        RECT r{0, 0, 100, 60};
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
        ReleaseDC(window, dc);
    }
    void fillBuffer(RECT r, COLORREF c)
    {
        HBRUSH b = CreateSolidBrush(c);
        FillRect(device->GetBufferDC(), &r, b);
        DeleteObject(b);
    }
    COLORREF windowPixel(int x, int y)
    {
        // Reads the window's surface image rather than a DC. QRgb and COLORREF order their
        // channels differently, so the colour is rebuilt.
        const QRgb p = kvWindowSurface(window)->pixel(x, y);
        return RGB(qRed(p), qGreen(p), qBlue(p));
    }
};

TEST_F(DeviceTest, ChangeSizeMakesAWhiteBufferOnePixelLarger)
{
    struct Case {
        SIZE size;
        LONG width, height;
    } cases[] = {{{0, 0}, 2, 2}, {{100, 50}, 101, 51}, {{0, 7}, 2, 8}};
    // Size 100 x 50 gives 101 x 51; a row is 303 bytes, padded to 304, so the image takes 15504
    // bytes. Size 0 x 0 gives 2 x 2 with rows of 8 bytes, 16 in all.
    for (const Case& c : cases) {
        ASSERT_EQ(device->ChangeSize(c.size), 1);
        const tagBMPSCRBUFFER* buffer = device->GetBuffer();
        EXPECT_EQ(buffer->bih.biWidth, c.width);
        EXPECT_EQ(buffer->bih.biHeight, c.height);
        EXPECT_EQ(buffer->bih.biBitCount, 24);
        EXPECT_EQ(buffer->bih.biSizeImage, static_cast<DWORD>(((c.width * 3 + 3) & ~3) * c.height));
        const BYTE* bits = static_cast<const BYTE*>(buffer->pBits);
        // Checks the padding bytes too, since the fill covers the whole image size.
        for (DWORD i = 0; i < buffer->bih.biSizeImage; ++i) ASSERT_EQ(bits[i], 0xFF) << i;
        // The memory DC is made afresh over the new bitmap.
        EXPECT_EQ(bufferPixel(*device, c.width - 1, c.height - 1), RGB(255, 255, 255));
    }
}

TEST_F(DeviceTest, DeviceTypeStartsAsAScreenBackBuffer)
{
    const tagDEVICETYPE* t = device->GetDeviceType();
    // Masks are used because the constructor adds bit 0x200 depending on KmfGetDialogData(47).
    EXPECT_EQ(t->dwType & 0xFFu, 1u);
    EXPECT_TRUE(t->dwType & 0x400u);
    EXPECT_EQ(t->dwQuality, 5u);
    EXPECT_EQ(t->dwReserved2, 0x20004u);
}

TEST_F(DeviceTest, PendingRegionsAreCopiedAsTheirUnion)
{
    fillBuffer({0, 0, 100, 60}, RGB(255, 0, 0));
    HRGN a = CreateRectRgn(10, 10, 20, 20);
    HRGN b = CreateRectRgn(40, 30, 50, 40);
    // With noFlush set, the request is just recorded, so the result is 0 and the window stays
    // black.
    EXPECT_EQ(device->FlushBufferWith(a, 1, 1), 0);
    EXPECT_EQ(device->FlushBufferWith(b, 1, 1), 0);
    // The caller keeps its regions: moving one now changes nothing pending.
    OffsetRgn(a, 50, 0);
    EXPECT_EQ(windowPixel(15, 15), RGB(0, 0, 0));
    device->FlushBuffer(1);
    EXPECT_FALSE(device->IsFlushPending());
    EXPECT_EQ(windowPixel(15, 15), RGB(255, 0, 0));
    EXPECT_EQ(windowPixel(45, 35), RGB(255, 0, 0));
    // Inside the union's box but outside both regions, and the moved copy.
    EXPECT_EQ(windowPixel(30, 25), RGB(0, 0, 0));
    EXPECT_EQ(windowPixel(65, 15), RGB(0, 0, 0));
    // Regions exclude their right and bottom edges, so (20, 20) is outside the first one although
    // it lies within the copied box.
    EXPECT_EQ(windowPixel(20, 20), RGB(0, 0, 0));

    // Copied once: nothing is pending for a second flush.
    fillBuffer({0, 0, 100, 60}, RGB(0, 0, 255));
    device->FlushBuffer(1);
    EXPECT_EQ(windowPixel(15, 15), RGB(255, 0, 0));

    // No region: the whole buffer, even after a region was merged in.
    EXPECT_EQ(device->FlushBufferWith(nullptr, 1, 1), 0);
    // The region now lies at x 60 to 69. Merging it must not narrow the pending whole-buffer
    // flush, which the corner pixels below prove; this call also copies, so it returns 1.
    EXPECT_EQ(device->FlushBufferWith(a, 0, 1), 1);
    EXPECT_EQ(windowPixel(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(windowPixel(99, 59), RGB(0, 0, 255));
    DeleteObject(a);
    DeleteObject(b);
}

TEST_F(DeviceTest, FlushWithoutWaitingLeavesTheCopyPending)
{
    fillBuffer({0, 0, 100, 60}, RGB(0, 255, 0));
    std::atomic<int> stage{0};
    // The lock has to be held by another thread, because the mutex would let its owner in again.
    // Stage 1 says it is held, stage 2 asks for its release.
    std::thread holder([&] {
        device->LockDevice();
        stage = 1;
        while (stage != 2) std::this_thread::yield();
        device->UnlockDevice(0);
    });
    while (stage != 1) std::this_thread::yield();
    EXPECT_EQ(device->TryLockDevice(), 0);
    // Nothing is pending yet, so this returns before trying the device lock.
    device->FlushBuffer(0);
    // The request is recorded, but the lock is taken and wait is 0, so the copy stays owed.
    EXPECT_EQ(device->FlushBufferWith(nullptr, 0, 0), 0);
    EXPECT_TRUE(device->IsFlushPending());
    EXPECT_EQ(windowPixel(50, 30), RGB(0, 0, 0));
    stage = 2;
    // After the join the mutex is surely free, so a flush that does not wait must succeed.
    holder.join();
    device->FlushBuffer(0);
    EXPECT_FALSE(device->IsFlushPending());
    EXPECT_EQ(windowPixel(50, 30), RGB(0, 255, 0));
}

TEST_F(DeviceTest, UnlockWithFlushCopiesWhatIsPending)
{
    fillBuffer({0, 0, 100, 60}, RGB(0, 0, 255));
    device->LockDevice();
    EXPECT_EQ(device->TryLockDevice(), 1); // re-entrant for its owner
    // Undoes only the second acquisition; the thread still owns the device for the flush below.
    device->UnlockDevice(0);
    EXPECT_EQ(device->FlushBufferWith(nullptr, 1, 0), 0);
    // The last release carries out the recorded flush before giving up the mutex.
    device->UnlockDevice(1);
    EXPECT_EQ(windowPixel(5, 5), RGB(0, 0, 255));
}

TEST_F(DeviceTest, ScrollBufferMovesEachAxisOnlyWithinTheBitmap)
{
    // Width 101, height 61. A red pixel block at (10..12, 10..12).
    fillBuffer({10, 10, 13, 13}, RGB(255, 0, 0));
    // The cases build on one another, each starting where the previous one left the block. 200 and
    // 101 reach the width and -61 reaches the height, so those axes stay put; the last case still
    // moves down by 3, from 12 to 15.
    struct Case {
        int dx, dy;
        int x, y; // where the block's corner is afterwards
    } cases[] = {{5, 0, 15, 10},   {0, 4, 15, 14},   {-3, -2, 12, 12},
                 {200, 0, 12, 12}, {0, -61, 12, 12}, {101, 3, 12, 15}};
    for (const Case& c : cases) {
        EXPECT_EQ(device->ScrollBuffer(c.dx, c.dy), 1);
        // Uncovered strips keep old pixels: clear all but the block.
        RECT keep{c.x, c.y, c.x + 3, c.y + 3};
        for (int py = 0; py < 61; ++py)
            for (int px = 0; px < 101; ++px) {
                POINT p{px, py};
                if (!PtInRect(&keep, p)) SetPixel(device->GetBufferDC(), px, py, RGB(255, 255, 255));
            }
        EXPECT_EQ(bufferPixel(*device, c.x, c.y), RGB(255, 0, 0)) << c.dx << "," << c.dy;
        // The opposite corner shows that the block moved as a whole.
        EXPECT_EQ(bufferPixel(*device, c.x + 2, c.y + 2), RGB(255, 0, 0)) << c.dx << "," << c.dy;
    }
}

TEST_F(DeviceTest, ScrollBufferMovesThePendingRegion)
{
    fillBuffer({0, 0, 100, 60}, RGB(255, 0, 0));
    HRGN a = CreateRectRgn(10, 10, 20, 20);
    device->FlushBufferWith(a, 1, 1);
    // Moves the pending region from x 10..19 to 40..49. The whole buffer is red, so the region
    // alone decides which window pixels change.
    device->ScrollBuffer(30, 0);
    device->FlushBuffer(1);
    EXPECT_EQ(windowPixel(15, 15), RGB(0, 0, 0));
    EXPECT_EQ(windowPixel(45, 15), RGB(255, 0, 0));
    DeleteObject(a);
}

TEST_F(DeviceTest, ClearBufferFillsTheRegionOnly)
{
    HRGN a = CreateRectRgn(5, 5, 10, 10);
    EXPECT_EQ(device->ClearBuffer(RGB(0, 0, 255), a), 1);
    EXPECT_EQ(bufferPixel(*device, 7, 7), RGB(0, 0, 255));
    // Outside the region the white from ChangeSize must remain.
    EXPECT_EQ(bufferPixel(*device, 12, 7), RGB(255, 255, 255));
    // Without a region the whole client area (the window's, no mapper).
    EXPECT_EQ(device->ClearBuffer(RGB(0, 255, 0), nullptr), 1);
    EXPECT_EQ(bufferPixel(*device, 0, 0), RGB(0, 255, 0));
    EXPECT_EQ(bufferPixel(*device, 99, 59), RGB(0, 255, 0));
    DeleteObject(a);
}

TEST_F(DeviceTest, ScrollDeviceReportsWhatToRedraw)
{
    fillWindow(RGB(255, 0, 0));
    HRGN r = CreateRectRgn(0, 0, 10, 10);
    // The region (0, 0, 10, 10) moves to (20, 0, 30, 10), and the uncovered strip covers x 0 to 19
    // over the full height.
    EXPECT_EQ(device->ScrollDevice(20, 0, r), 1);
    // The moved region and the uncovered strip on the left.
    EXPECT_TRUE(PtInRegion(r, 25, 5));
    EXPECT_TRUE(PtInRegion(r, 5, 50));
    EXPECT_FALSE(PtInRegion(r, 60, 50));
    RECT update{};
    // The window keeps no update area of its own, as the returned region has taken it over.
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    DeleteObject(r);
}

TEST(DirectDevice, BufferOperationsDoNothing)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 20, 20, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, 20, 20, WHITENESS);
    // The DC stays the caller's: it is used again and deleted after the device's Release.
    auto* device = new CDirectDevice(dc, nullptr);
    EXPECT_EQ(device->GetBufferDC(), dc);
    EXPECT_EQ(device->GetDeviceDC(), dc);
    HRGN r = CreateRectRgn(0, 0, 20, 20);
    EXPECT_EQ(device->FlushBufferWith(r, 0, 1), 0);
    EXPECT_EQ(device->ScrollDevice(5, 5, r), 0);
    EXPECT_EQ(device->ScrollBuffer(5, 5), 0);
    EXPECT_EQ(device->GetBuffer(), nullptr);
    // Here the buffer lock is granted, unlike in the base class, so an UnlockBuffer has to follow.
    EXPECT_EQ(device->TryLockBuffer(), 1);
    device->UnlockBuffer();
    // Still white, so none of the calls above painted on the DC.
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 255, 255));
    device->Release();
    DeleteObject(r);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}

TEST(FillClipBox, IntersectsTheClipBoxWithTheRectangle)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 30, 30, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, 30, 30, WHITENESS);
    IntersectClipRect(dc, 0, 0, 10, 30);
    RECT r{5, 5, 20, 20};
    // The clip box (0, 0, 10, 30) cuts the rectangle to (5, 5, 10, 20), so (7, 7) is painted and
    // (4, 7) is not.
    FillClipBox(dc, RGB(0, 0, 0), &r);
    EXPECT_EQ(GetPixel(dc, 7, 7), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 4, 7), RGB(255, 255, 255));
    // GetPixel cannot read outside the clip, so it is removed before checking x = 12. With no clip
    // the next fill also reaches the bitmap's last pixel.
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(GetPixel(dc, 12, 7), RGB(255, 255, 255));
    FillClipBox(dc, RGB(0, 0, 0), nullptr); // the whole bitmap
    EXPECT_EQ(GetPixel(dc, 29, 29), RGB(0, 0, 0));
    // The bitmap must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}

} // namespace
