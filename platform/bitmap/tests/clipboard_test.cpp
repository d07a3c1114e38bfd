// Images through the clipboard: our own round trip, what the desktop sees of
// it and what it offers, and blocks that do not hold a sound packed DIB.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "test_support.h"
#include "win/errors.h"
#include "win/memory.h"
#include "win/user.h"

namespace {

using kbltest::ImageRgb;
using kbltest::Rgb;

// A picture whose rows and columns all differ, so that a flip or a shift shows.
short Pattern(int width, int height, int bpp)
{
    // The size and depth come from the caller, and so does ownership: each test hands the image to
    // KBLDeleteImage itself.
    const short image = KBLCreateImage(width, height, bpp);
    BYTE* bits = KBLGetBits(image);
    // Bytes are filled straight through the buffer, wrapping at 256: i = 7 gives 259 + 1 = 260,
    // stored as 4. Without the i / 7 term the bytes would repeat every 256.
    for (DWORD i = 0; i < KBLSizeImage(image); ++i) bits[i] = static_cast<BYTE>(i * 37 + i / 7);
    // Index 1 exists even at 1 bit, so one colour suits every palette depth.
    if (bpp <= 8) KBLSetColorToPalette(image, 1, RGB(255, 128, 0));
    return image;
}

// The clipboard's owner, as the programs' main window is; with a window the
// window layer follows changes of the desktop's clipboard.
HWND Owner()
{
    // Created on the first call and kept for the whole run, so the tests share one owner; without
    // WS_VISIBLE it stays off the screen.
    static HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    return window;
}

bool HasFormat(UINT format)
{
    // This query needs no open clipboard, so tests may call it between copies.
    return IsClipboardFormatAvailable(format) != FALSE;
}

void PutText(const char* text)
{
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(OpenClipboard(Owner()));
    // Drops what earlier tests left, so that a later check for CF_DIB isn't answered by an old
    // image.
    EmptyClipboard();
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(g), text, std::strlen(text) + 1);
    GlobalUnlock(g);
    // On success the block belongs to the clipboard, hence no GlobalFree here.
    SetClipboardData(CF_TEXT, g);
    CloseClipboard();
}

TEST(KblClipboard, ImagesRoundTripAtEveryDepth)
{
    for (const UINT format : {UINT(CF_DIB), UINT(CF_BITMAP)})
        for (const int bpp : {1, 4, 8, 24}) {
            // At 13 pixels no depth fills its 4-byte-aligned rows: 1 bit uses 2 of 4 bytes, 24
            // bits 39 of 40. A mistake in row padding therefore shows.
            const short image = Pattern(13, 7, bpp);
            ASSERT_TRUE(KBLCopyImageToClipboard(Owner(), image, format, TRUE)) << bpp;
            // Both formats must be on offer whichever of the two was asked for.
            EXPECT_TRUE(HasFormat(CF_DIB));
            EXPECT_TRUE(HasFormat(CF_BITMAP));
            const short back = KBLCreateImageFromClipboard(Owner());
            ASSERT_GT(back, 0) << bpp;
            EXPECT_EQ(KBLbpp(back), bpp);
            EXPECT_TRUE(KBLCompareImages(image, back)) << bpp;
            // The block stayed the clipboard's: a second read gives the same.
            const short again = KBLCreateImageFromClipboard(Owner());
            EXPECT_TRUE(KBLCompareImages(image, again)) << bpp;
            KBLDeleteImage(image);
            KBLDeleteImage(back);
            KBLDeleteImage(again);
        }
}

TEST(KblClipboard, TheDesktopSeesTheImageAndOffersItsOwn)
{
    const short image = Pattern(17, 5, 24);
    ASSERT_TRUE(KBLCopyImageToClipboard(Owner(), image, CF_DIB, TRUE));
    const Rgb ours = ImageRgb(image);
    const QImage seen = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888);
    // Sizes are asserted first because the loop below indexes our bytes by them.
    ASSERT_EQ(seen.width(), ours.width);
    ASSERT_EQ(seen.height(), ours.height);
    // Rows are compared one at a time because QImage pads its 51 bytes to 52, while ours are
    // packed: row 2 starts at 104 there and at 102 here.
    for (int y = 0; y < seen.height(); ++y)
        EXPECT_EQ(std::memcmp(seen.constScanLine(y), &ours.bytes[static_cast<size_t>(y) * ours.width * 3],
                              static_cast<size_t>(ours.width) * 3),
                  0)
            << "row " << y;
    KBLDeleteImage(image);

    // A picture another program put there, top row first.
    QImage offered(9, 4, QImage::Format_RGB888);
    // The largest values are 200, 180 and 200, so no channel leaves 0 to 255.
    for (int y = 0; y < offered.height(); ++y)
        for (int x = 0; x < offered.width(); ++x) offered.setPixel(x, y, qRgb(x * 25, y * 60, 200 - x * 10));
    QGuiApplication::clipboard()->setImage(offered);
    const short pasted = KBLCreateImageFromClipboard(Owner());
    ASSERT_GT(pasted, 0);
    const Rgb got = ImageRgb(pasted);
    ASSERT_EQ(got.width, 9);
    ASSERT_EQ(got.height, 4);
    for (int y = 0; y < offered.height(); ++y)
        EXPECT_EQ(std::memcmp(offered.constScanLine(y), &got.bytes[static_cast<size_t>(y) * 9 * 3], 9 * 3), 0)
            << "row " << y;
    KBLDeleteImage(pasted);
}

TEST(KblClipboard, TheEmptyFlagDecidesWhatElseStays)
{
    const short image = Pattern(4, 4, 8);
    PutText("kept");
    // FALSE adds the image beside the text; TRUE, further down, clears the text first.
    ASSERT_TRUE(KBLCopyImageToClipboard(Owner(), image, CF_DIB, FALSE));
    EXPECT_TRUE(HasFormat(CF_TEXT));
    EXPECT_TRUE(HasFormat(CF_DIB));
    PutText("dropped");
    ASSERT_TRUE(KBLCopyImageToClipboard(Owner(), image, CF_DIB, TRUE));
    EXPECT_FALSE(HasFormat(CF_TEXT));
    KBLDeleteImage(image);
}

TEST(KblClipboard, RefusalsLeaveTheClipboardAlone)
{
    const short image = Pattern(4, 4, 24);
    PutText("untouched");
    // The empty flag is TRUE, so the refusal has to come before any emptying or the text would be
    // lost.
    EXPECT_FALSE(KBLCopyImageToClipboard(Owner(), image, CF_TEXT, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    const short stale = Pattern(2, 2, 24);
    // Nothing is created between this and the copy, so the number can't have been given to a new
    // image.
    KBLDeleteImage(stale);
    EXPECT_FALSE(KBLCopyImageToClipboard(Owner(), stale, CF_DIB, TRUE));
    EXPECT_TRUE(HasFormat(CF_TEXT));
    EXPECT_FALSE(HasFormat(CF_DIB));
    // Text alone: nothing to paste.
    EXPECT_EQ(KBLCreateImageFromClipboard(Owner()), 0);
    KBLDeleteImage(image);
}

TEST(KblClipboard, DamagedBlocksGiveNoImage)
{
    // A header that claims more colours than 8 bits hold, and one whose
    // pixels run past the block.
    std::string header(40, '\0');
    // Stores a 32-bit header field at a byte offset: 0 is the header's size, 4 the width, 8 the
    // height.
    auto put = [&](size_t at, std::uint32_t v) { std::memcpy(&header[at], &v, 4); };
    put(0, 40);
    put(4, 4);
    put(8, 2);
    header[12] = 1;
    header[14] = 8;
    // Works on a copy, so the shared header keeps a colour count of 0. The block has room for all
    // 300 entries and the 8 pixel bytes, leaving the count as its one fault.
    const std::string tooManyColours = [&] {
        std::string h = header;
        std::uint32_t used = 300;
        std::memcpy(&h[32], &used, 4);
        return h + std::string(300 * 4 + 8, '\1');
    }();
    // A count of 0 means 256 colours at 8 bits. Two rows of 4 bytes are needed after the table,
    // but 3 bytes follow: 1067 in all instead of 1072.
    const std::string shortPixels = header + std::string(256 * 4 + 3, '\1');
    for (const std::string& bytes : {tooManyColours, shortPixels}) {
        ASSERT_TRUE(OpenClipboard(Owner()));
        EmptyClipboard();
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
        GlobalUnlock(g);
        SetClipboardData(CF_DIB, g);
        CloseClipboard();
        EXPECT_EQ(KBLCreateImageFromClipboard(Owner()), 0);
    }
}

TEST(KblClipboard, AClipboardHeldByAnotherThreadIsNotTaken)
{
    const short image = Pattern(4, 4, 24);
    ASSERT_TRUE(KBLCopyImageToClipboard(Owner(), image, CF_DIB, TRUE));
    // 1 says the holder has made its open call, 2 lets it close.
    std::atomic<int> step{0};
    std::thread holder([&] {
        OpenClipboard(nullptr);
        step = 1;
        while (step != 2) std::this_thread::yield();
        // Closed by the thread that opened it, as the clipboard requires.
        CloseClipboard();
    });
    while (step != 1) std::this_thread::yield();
    const short other = Pattern(3, 3, 8);
    // Both calls must return while the clipboard is held; waiting for its release would hang, as
    // step becomes 2 only afterwards.
    EXPECT_FALSE(KBLCopyImageToClipboard(Owner(), other, CF_DIB, TRUE));
    EXPECT_EQ(KBLCreateImageFromClipboard(Owner()), 0);
    // Has to precede the join, since the holder spins until it sees 2.
    step = 2;
    holder.join();
    // What was there before is unchanged.
    const short back = KBLCreateImageFromClipboard(Owner());
    EXPECT_TRUE(KBLCompareImages(image, back));
    KBLDeleteImage(back);
    KBLDeleteImage(other);
    KBLDeleteImage(image);
}

} // namespace
