// The clipboard: global blocks handed between windows, and the desktop's
// clipboard (QClipboard) under the MIME types of win/clipboard_mime.h.
#include "test_util.h"

#include "win/clipboard_mime.h"
#include "win/gdi.h"
#include "win/memory.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstring>

using namespace kvtest;

namespace {

// Exercises the clipboard from two sides: between two windows of one process, and against Qt's
// clipboard, where formats appear as MIME types. Data goes in as movable global blocks built by
// block() and comes back through bytesOf() or textOf(), both of which accept a null handle. The
// fixture tests follow the order open, empty, set, close, then drain() before looking at the Qt
// side. The last tests skip the clipboard and call the encode and decode functions directly, so
// there the test frees the blocks itself.
HGLOBAL block(const void* bytes, size_t n)
{
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(g), bytes, n);
    GlobalUnlock(g);
    return g;
}

std::string bytesOf(HANDLE h)
{
    if (!h) return "<none>";
    const auto* p = static_cast<const char*>(GlobalLock(h));
    // GlobalSize may report more than was asked for at allocation, which is why callers compare a
    // prefix and not the full string.
    std::string s(p, GlobalSize(h));
    GlobalUnlock(h);
    return s;
}

// Cuts at the first NUL, dropping the terminator and any slack after it. Without a NUL, find gives
// npos and the whole string is kept.
std::string textOf(HANDLE h)
{
    std::string s = bytesOf(h);
    return s.substr(0, s.find('\0'));
}

// Gives each test two top-level windows, so that one can own the clipboard while the other reads
// or empties it.
struct ClipboardTest : ::testing::Test {
    HWND a = nullptr, b = nullptr;
    void SetUp() override
    {
        a = makeTop();
        b = makeTop();
        // Cleared after both windows exist, so messages from their creation don't enter the counts
        // a test makes.
        clearLog();
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body early, possibly with the clipboard still open.
        // Closing it here, before the windows go, keeps that failure from spreading to the next
        // test.
        if (GetOpenClipboardWindow()) CloseClipboard();
        DestroyWindow(a);
        DestroyWindow(b);
        drain();
    }
};

TEST_F(ClipboardTest, BlocksTravelBetweenWindowsAndTheOwnerHearsOfTheEnd)
{
    const UINT mine = RegisterClipboardFormatA("Kavren Test Shapes");
    ASSERT_NE(mine, 0u);
    ASSERT_TRUE(OpenClipboard(a));
    ASSERT_TRUE(EmptyClipboard());
    // Once SetClipboardData succeeds the block belongs to the clipboard, so the test must not free
    // it. The size 6 is five letters and the terminator.
    ASSERT_NE(SetClipboardData(CF_TEXT, block("hello", 6)), nullptr);
    // The zero bytes inside show that a registered format is carried by block size and not cut
    // like a string.
    const char shapes[] = {1, 0, 2, 0, 3};
    ASSERT_NE(SetClipboardData(mine, block(shapes, sizeof shapes)), nullptr);
    ASSERT_TRUE(CloseClipboard());

    // Closing doesn't end ownership: the window that emptied the clipboard stays its owner.
    EXPECT_EQ(GetClipboardOwner(), a);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(mine));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    ASSERT_TRUE(OpenClipboard(b));
    EXPECT_EQ(textOf(GetClipboardData(CF_TEXT)), "hello");
    EXPECT_EQ(bytesOf(GetClipboardData(mine)).substr(0, sizeof shapes), std::string(shapes, sizeof shapes));
    // The answer is the first entry of the list that is present, so CF_DIB is passed over and mine
    // wins over CF_TEXT.
    UINT prio[] = {CF_DIB, mine, CF_TEXT};
    EXPECT_EQ(GetPriorityClipboardFormat(prio, 3), static_cast<int>(mine));
    // Opening and reading by b leave a as owner. The message comes with b's EmptyClipboard, hence
    // 0 before it and 1 after.
    EXPECT_EQ(countOf(a, WM_DESTROYCLIPBOARD), 0u);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(countOf(a, WM_DESTROYCLIPBOARD), 1u);
    // The clipboard is still open here, so null means the data is gone, not that the call was out
    // of place.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardOwner(), b);
}

TEST_F(ClipboardTest, CallsOutsideAnOpenClipboardFail)
{
    // Resets the error code so that the value checked below must come from the failing call.
    SetLastError(0);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    HGLOBAL g = block("x", 2);
    EXPECT_EQ(SetClipboardData(CF_TEXT, g), nullptr); // not taken: still the caller's
    GlobalFree(g);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
}

TEST_F(ClipboardTest, TextAndRegisteredFormatsReachTheDesktopClipboard)
{
    // The space and the slash in the name are there to be escaped: they must come out as %20 and
    // %2F in the MIME type.
    const UINT mine = RegisterClipboardFormatA("Kavren Test/Shapes");
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    // The text is UTF-8: two ASCII letters, two letters of two bytes each and the terminator make
    // 7 bytes.
    SetClipboardData(CF_TEXT, block("gr\xC3\xBC\xC3\x9F", 7));
    SetClipboardData(mine, block("\x01\x02", 2));
    ASSERT_TRUE(CloseClipboard());
    drain();
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->text(), QString::fromUtf8("gr\xC3\xBC\xC3\x9F"));
    // Bytes of the name outside the safe set are escaped.
    const QString type = QStringLiteral("application/x-kavren-cf-Kavren%20Test%2FShapes");
    ASSERT_TRUE(md->hasFormat(type)) << md->formats().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(md->data(type).left(2), QByteArray("\x01\x02", 2));
}

TEST_F(ClipboardTest, TheDrawingBlockTravelsUnderItsOwnType)
{
    // This registered name maps to a fixed MIME type instead of the escaped form of its name, and
    // the mapping is checked in both directions.
    const UINT drawing = RegisterClipboardFormatA("KMF4{65F2E155-0799-4ebd-866A-4B63312348C9}");
    EXPECT_EQ(kvClipboardMimeTypes(drawing), std::vector<std::string>{"application/x-kavren-drawing"});
    EXPECT_EQ(kvClipboardFormatOfMime("application/x-kavren-drawing"), drawing);
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(drawing, block("\x05\x06\x07", 3));
    ASSERT_TRUE(CloseClipboard());
    drain();
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(md, nullptr);
    ASSERT_TRUE(md->hasFormat(QStringLiteral("application/x-kavren-drawing")));
    EXPECT_EQ(md->data(QStringLiteral("application/x-kavren-drawing")).left(3), QByteArray("\x05\x06\x07", 3));
}

TEST_F(ClipboardTest, WhatOtherProgramsOfferReadsBackAsFormats)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("from the desktop"));
    drain();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // The text was set through Qt, so no window of this API owns it.
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    ASSERT_TRUE(OpenClipboard(b));
    EXPECT_EQ(textOf(GetClipboardData(CF_TEXT)), "from the desktop");
    CloseClipboard();

    // An image offered as PNG is a packed DIB here.
    QImage img(3, 2, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    img.setPixel(0, 0, qRgb(255, 0, 0));
    QGuiApplication::clipboard()->setImage(img);
    drain();
    ASSERT_TRUE(OpenClipboard(b));
    HANDLE dib = GetClipboardData(CF_DIB);
    ASSERT_NE(dib, nullptr);
    const auto* bih = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    EXPECT_EQ(bih->biWidth, 3);
    // The sign of a DIB's height gives the row order, positive for bottom-up and negative for
    // top-down; either is accepted.
    EXPECT_EQ(std::abs(bih->biHeight), 2);
    // The handle came from GetClipboardData and remains the clipboard's, so it is unlocked but not
    // freed.
    GlobalUnlock(dib);
    CloseClipboard();
}

TEST_F(ClipboardTest, ADibLeavesAsPngAndComesBackTheSame)
{
    // A 2 x 2 bottom-up 24-bit DIB: blue, green / red, white.
    std::string dib(sizeof(BITMAPINFOHEADER), '\0');
    // Points into the string's buffer. All fields must be set before the append below, which may
    // reallocate and leave h dangling.
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = 2;
    h->biHeight = 2;
    h->biPlanes = 1;
    h->biBitCount = 24;
    // Pixels are stored blue, green, red. Two of them take 6 bytes, and DIB rows are padded to a
    // multiple of 4, so each row is 8 bytes and ends in two zeros.
    const unsigned char rows[] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    dib.append(reinterpret_cast<const char*>(rows), sizeof rows);
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(CF_DIB, block(dib.data(), dib.size()));
    CloseClipboard();
    drain();
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(md && md->hasFormat(QStringLiteral("image/png")));
    QImage png = QImage::fromData(md->data(QStringLiteral("image/png")), "PNG");
    ASSERT_EQ(png.size(), QSize(2, 2));
    // QImage counts rows from the top, so the DIB's first row is y = 1. The mask drops the alpha
    // byte.
    EXPECT_EQ(png.pixel(0, 1) & 0xFFFFFF, 0x0000FFu); // the bottom row is the first
    EXPECT_EQ(png.pixel(1, 1) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(png.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);

    std::string none;
    EXPECT_FALSE(kvClipboardEncode(CF_DIB, nullptr, "image/png", &none)); // no block: nothing to encode
    HANDLE again = kvClipboardDecode(CF_DIB, "image/png", md->data(QStringLiteral("image/png")).constData(),
                                     static_cast<size_t>(md->data(QStringLiteral("image/png")).size()));
    ASSERT_NE(again, nullptr);
    const auto* bih = static_cast<const BITMAPINFOHEADER*>(GlobalLock(again));
    EXPECT_EQ(bih->biWidth, 2);
    GlobalUnlock(again);
    // Unlike a handle from GetClipboardData, a decoded one belongs to the caller and has to be
    // released.
    kvClipboardFreeData(CF_DIB, again);
    // Damaged bytes give no handle.
    EXPECT_EQ(kvClipboardDecode(CF_DIB, "image/bmp", "BM\x10", 3), nullptr);
}

// A 32-bit DIB carrying alpha (a transparent picture copied) reaches the
// desktop as a PNG with that alpha; one whose alpha bytes are all 0 is
// opaque, as the platform reads such a DIB.
TEST_F(ClipboardTest, AThirtyTwoBitDibKeepsItsAlphaInThePng)
{
    // In {0, 255} one alpha byte is nonzero, so the 0 counts as transparent. In {0, 0} none is, so
    // both pixels become 255. {128, 255} shows that partial alpha passes unchanged.
    struct Case {
        unsigned char alpha[2]; // of the bottom row's two pixels
        unsigned expected[2];
    } cases[] = {{{0, 255}, {0x00u, 0xFFu}}, {{0, 0}, {0xFFu, 0xFFu}}, {{128, 255}, {0x80u, 0xFFu}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alpha[0]));
        std::string dib(sizeof(BITMAPINFOHEADER), '\0');
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
        h->biSize = sizeof(BITMAPINFOHEADER);
        h->biWidth = 2;
        h->biHeight = 1;
        h->biPlanes = 1;
        h->biBitCount = 32;
        // At 4 bytes a pixel the row is 8 bytes and needs no padding.
        const unsigned char row[] = {0, 0, 255, c.alpha[0], 255, 0, 0, c.alpha[1]}; // red, blue
        dib.append(reinterpret_cast<const char*>(row), sizeof row);
        HANDLE data = block(dib.data(), dib.size());
        std::string bytes;
        ASSERT_TRUE(kvClipboardEncode(CF_DIB, data, "image/png", &bytes));
        GlobalFree(data);
        const QImage png = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "PNG");
        ASSERT_EQ(png.size(), QSize(2, 1));
        for (int x = 0; x < 2; ++x) EXPECT_EQ(unsigned(qAlpha(png.pixel(x, 0))), c.expected[x]) << x;
        // The blue pixel ends up opaque in all three cases, so its colour can be compared exactly.
        EXPECT_EQ(png.pixel(1, 0), qRgba(0, 0, 255, 255));
    }
}

// A BMP file another program offers: one whose pixels lie apart from its
// colours goes through the image reader; one that declares more rows than it
// carries is refused before an image of the declared size is made.
TEST(ClipboardBmp, RowsThatDoNotFitInTheFileAreRefused)
{
    // Builds a 24-bit BMP in memory: a 14-byte file header, a 40-byte info header, zeros up to
    // pixelsAt, then pixelBytes of pixel data. Height and pixelBytes are independent, which lets a
    // case declare more rows than it holds.
    auto file = [](int32_t width, int32_t height, uint32_t pixelsAt, size_t pixelBytes) {
        std::string f(pixelsAt + pixelBytes, '\0');
        // Writes the low n bytes of v, least significant first, as BMP fields are stored.
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) f[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        f[0] = 'B';
        f[1] = 'M';
        // The size field holds the real length, so in the refused cases it is the height that
        // disagrees with the data.
        put(2, static_cast<uint32_t>(f.size()), 4);
        put(10, pixelsAt, 4);
        put(14, 40, 4);
        put(18, static_cast<uint32_t>(width), 4);
        put(22, static_cast<uint32_t>(height), 4);
        put(26, 1, 2);
        put(28, 24, 2);
        for (size_t i = pixelsAt; i < f.size(); ++i) f[i] = static_cast<char>(0x80);
        return f;
    };
    // A row 2 pixels wide takes 8 bytes. Three rows need 24, which the first case has after a
    // 6-byte gap (60 - 54); the last has 16. The middle one would need about 124 million bytes and
    // has 40.
    struct Case {
        const char* what;
        std::string bytes;
        bool decoded;
    } const cases[] = {
        {"pixels 6 bytes after the header", file(2, 3, 60, 8 * 3), true},
        {"15 million rows in 40 bytes", file(2, 0x00ED007E, 60, 40), false},
        {"one row short", file(2, 3, 60, 8 * 2), false},
    };
    for (const Case& c : cases) {
        HANDLE h = kvClipboardDecode(CF_DIB, "image/bmp", c.bytes.data(), c.bytes.size());
        EXPECT_EQ(h != nullptr, c.decoded) << c.what;
        if (h) {
            const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(h));
            EXPECT_EQ(header->biWidth, 2) << c.what;
            GlobalUnlock(h);
            kvClipboardFreeData(CF_DIB, h);
        }
    }
}

} // namespace
