// The image bundle reader (its header checks and its offsets), the logo
// control, the drop-arrow button's pressed face and the view filler.
#include "controls/small_controls.h"
#include "controls_env.h"

#include "kbl32c.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ctltest;

using Bytes = std::vector<unsigned char>;

// Writes v with its lowest byte first, so 200 becomes C8 00 00 00. It overwrites and never grows
// the buffer: b must already hold at + 4 bytes.
void Put32(Bytes& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// A BMP of a size, as the bitmap library writes it.
Bytes Picture(int width, int height)
{
    // The library saves to a path, so the bytes take a detour through a temporary file. The name
    // is the same for every call, which is fine because the contents are read back before the next
    // one.
    const std::string path = ::testing::TempDir() + "bundle_part.bmp";
    const short image = KBLCreateImage(width, height, 24);
    EXPECT_TRUE(KBLSaveImage(image, path.c_str(), KBL_FORMAT_BMP, 0, 0, nullptr));
    KBLDeleteImage(image);
    std::ifstream in(path, std::ios::binary);
    Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return out;
}

// A bundle header (magic, version, count, offsets) followed by pictures.
Bytes Bundle(const std::vector<Bytes>& pictures, std::uint32_t version = 200, const char* magic = "KDAT",
             std::optional<int> count = std::nullopt)
{
    // The header has a fixed size: magic at 0, version at 68, count at 72 and a table of 100
    // offsets from 76, so 76 + 4 * 100 = 476 bytes. More than 100 pictures would write their
    // offsets into the picture data.
    Bytes b(476, 0);
    std::copy(magic, magic + 4, b.begin());
    Put32(b, 68, version);
    // A given count replaces the true one, which lets a test build a header that contradicts its
    // contents.
    Put32(b, 72, std::uint32_t(count.value_or(int(pictures.size()))));
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The offset is the buffer's size before the picture is appended, so this must come first.
        // Picture 0 is at 476 and picture 1 at 476 plus the length of picture 0.
        Put32(b, 76 + 4 * i, std::uint32_t(b.size()));
        b.insert(b.end(), pictures[i].begin(), pictures[i].end());
    }
    return b;
}

std::string Write(const Bytes& b, const std::string& name)
{
    const std::string path = ::testing::TempDir() + name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return path;
}

TEST(ImageBundle, ReadsOnlyAWellFormedBundleWithinItsFile)
{
    const Bytes first = Picture(12, 7), second = Picture(5, 9);
    const Bytes good = Bundle({first, second});
    const std::string path = Write(good, "bundle_good.dat");
    // The two pictures differ in size, so a reader that mixes up its offsets is noticed.
    const short a = LoadBundleImageFrom(path.c_str(), 0), b = LoadBundleImageFrom(path.c_str(), 1);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(KBLWidth(a), 12);
    EXPECT_EQ(KBLWidth(b), 5);
    EXPECT_EQ(KBLHeight(b), 9);
    KBLDeleteImage(a);
    KBLDeleteImage(b);

    Bytes beyond = good;
    // 80 is the table entry of picture 1, 76 + 4. Picture 0 stays intact, which is why this case
    // asks for index 1.
    Put32(beyond, 80, std::uint32_t(good.size() + 10));
    Bytes intoHeader = good;
    // Entry 0 now points at byte 20, inside the 476 header bytes.
    Put32(intoHeader, 76, 20);
    Bytes shortFile = Bundle({});
    // One byte short of a full header.
    shortFile.resize(475);
    // Files that must each be refused with 0. In the case with a count of 101, index 100 is below
    // the count, but its entry would be at 76 + 400 = 476, already in the picture data; the count
    // has to be checked against the table as well.
    const struct {
        const char* name;
        Bytes file;
        int index;
    } refused[] = {
        {"index past the count", good, 2},
        {"negative index", good, -1},
        {"version 199", Bundle({first}, 199), 0},
        {"wrong magic", Bundle({first}, 200, "KDAX"), 0},
        {"475 bytes", shortFile, 0},
        {"offset beyond the end", beyond, 1},
        {"offset inside the header", intoHeader, 0},
        {"count above the table", Bundle({first}, 200, "KDAT", 101), 100},
        {"negative count", Bundle({first}, 200, "KDAT", -3), 0},
    };
    for (const auto& k : refused) {
        // Every case reuses one name; opening the stream for output empties the file, so nothing
        // of a longer case remains.
        const std::string file = Write(k.file, "bundle_case.dat");
        EXPECT_EQ(LoadBundleImageFrom(file.c_str(), k.index), 0) << k.name;
    }
    EXPECT_EQ(LoadBundleImageFrom((::testing::TempDir() + "no_such_bundle.dat").c_str(), 0), 0);
}

TEST(LogoCtrl, ShowsItsImageOrTheFace)
{
    Parent parent;
    CLogoCtrl logo;
    ASSERT_TRUE(logo.Create("", WS_CHILD | WS_VISIBLE, CRect(10, 10, 50, 40), &parent, 1234));
    const short image = KBLCreateImage(40, 30, 24);
    HDC dc = ::CreateCompatibleDC(nullptr);
    // The image is painted through its own bitmap. The old object goes back before the DC is
    // deleted, so the bitmap is no longer selected anywhere when the control gets it.
    HGDIOBJ old = ::SelectObject(dc, KBLGetBitmap(image));
    RECT all{0, 0, 40, 30};
    HBRUSH red = ::CreateSolidBrush(RGB(255, 0, 0));
    ::FillRect(dc, &all, red);
    ::DeleteObject(red);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    // The control takes the image over: replacing it below deletes it, so the test must not delete
    // it as well.
    logo.SetImage(image);
    EXPECT_EQ(logo.Image(), image);
    QImage shot = Grab(logo.m_hWnd);
    // QRgb carries alpha in its top byte; the mask leaves red, green and blue.
    EXPECT_EQ(shot.pixel(20, 15) & 0xFFFFFFu, 0xFF0000u);
    logo.SetImage(0);
    EXPECT_EQ(KBLWidth(image), 0) << "the old image is deleted";
    shot = Grab(logo.m_hWnd);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(shot.pixel(20, 15) & 0xFFFFFFu,
              QColor(GetRValue(face), GetGValue(face), GetBValue(face)).rgb() & 0xFFFFFFu);
}

struct DropArrow {
    Parent parent;
    CDropArrowButton button;
    DropArrow()
    {
        EXPECT_TRUE(button.Create("MMM", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 60, 32), &parent, 45352));
    }
    // Calls DrawItem directly with a hand-made structure, so any state can be drawn to a canvas
    // without pressing or disabling the real button.
    void paint(Canvas& c, UINT state)
    {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_BUTTON;
        d.itemAction = ODA_DRAWENTIRE;
        d.itemState = state;
        d.hwndItem = button.m_hWnd;
        d.hDC = c.dc;
        d.rcItem = RECT{0, 0, c.w, c.h};
        button.DrawItem(&d);
    }
};

// The box of the pixels that pass a test, inside the frame.
template <class Test>
RECT BoxWhere(const Canvas& c, int fromX, int toX, Test test)
{
    // Starts inside out, so a box that found nothing keeps right at -1; the checks below rely on
    // that. Right and bottom are exclusive: a single hit at (38, 10) gives 38, 10, 39, 11. The top
    // and bottom rows are left out as frame, the side columns only if the caller's range does so.
    RECT r{c.w, c.h, -1, -1};
    for (int y = 1; y < c.h - 1; ++y)
        for (int x = fromX; x < toX; ++x)
            if (test(c.At(x, y))) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}

RECT BoxOf(const Canvas& c, COLORREF colour, int fromX, int toX)
{
    return BoxWhere(c, fromX, toX, [colour](COLORREF p) { return p == colour; });
}

// Dark ink (the text's smoothed edges included).
RECT InkBox(const Canvas& c, int fromX, int toX)
{
    // The text's edges are blended with the face, so an exact match with black would miss part of
    // the glyphs.
    return BoxWhere(c, fromX, toX, [](COLORREF p) { return GetRValue(p) < 96 && GetGValue(p) < 96; });
}

TEST(DropArrowButton, APressMovesTheTriangleAndTheTextOnePixel)
{
    DropArrow b;
    Canvas up(50, 22), down(50, 22), off(50, 22);
    b.paint(up, 0);
    b.paint(down, ODS_SELECTED);
    b.paint(off, ODS_DISABLED);
    const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT), shadow = ::GetSysColor(COLOR_BTNSHADOW);
    // A raised button is light at the left and dark at the right; a pressed one has the dark edge
    // at the left.
    EXPECT_EQ(up.At(0, 5), light);
    EXPECT_EQ(down.At(0, 5), shadow);
    EXPECT_EQ(up.At(49, 5), shadow);
    // The triangle (black, at the right) and the text (black, at the left).
    const RECT upMark = BoxOf(up, RGB(0, 0, 0), 36, 49), downMark = BoxOf(down, RGB(0, 0, 0), 36, 49);
    const RECT upText = InkBox(up, 1, 34), downText = InkBox(down, 1, 34);
    // Empty boxes would make the comparisons below meaningless, so both marks must be found first.
    ASSERT_GT(upMark.right, upMark.left);
    ASSERT_GT(upText.right, upText.left);
    // The triangle starts three pixels left of column 41 and one above row 11, the middle of the
    // 22 rows.
    EXPECT_EQ(upMark.left, 41 - 3);
    EXPECT_EQ(upMark.top, 11 - 1);
    EXPECT_EQ(downMark.left, upMark.left + 1);
    EXPECT_EQ(downMark.top, upMark.top + 1);
    EXPECT_EQ(downText.left, upText.left + 1);
    EXPECT_EQ(downText.top, upText.top + 1);
    // Disabled: a grey triangle, the text in the shadow colour over a white copy.
    EXPECT_EQ(BoxOf(off, RGB(0, 0, 0), 1, 49).right, -1);
    EXPECT_GT(BoxOf(off, RGB(128, 128, 128), 36, 49).right, 0);
    // Red values from 150 to 230 count for neither the white copy nor the grey one, which keeps
    // the tones between them out of both boxes.
    const RECT white = BoxWhere(off, 2, 34, [](COLORREF p) { return GetRValue(p) > 230 && GetBValue(p) > 230; });
    const RECT grey = BoxWhere(off, 2, 34, [](COLORREF p) { return GetRValue(p) < 150 && GetRValue(p) > 100; });
    ASSERT_GT(white.right, 0);
    // The white copy shows beyond the grey one at the right and bottom.
    EXPECT_EQ(white.right, grey.right + 1);
    EXPECT_EQ(white.bottom, grey.bottom + 1);
    EXPECT_TRUE(Save(up.Image(), "drop_arrow_button", 4));
    EXPECT_TRUE(Save(down.Image(), "drop_arrow_button_pressed", 4));
}

TEST(ViewFiller, PaintsTheFace)
{
    Parent parent;
    CViewFillerWnd filler;
    ASSERT_TRUE(filler.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 16, 16), &parent, 0));
    const QImage shot = Grab(filler.m_hWnd);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    const QRgb want = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
    // Two opposite corners and the middle of the 16 pixel window, so a fill that stops short of an
    // edge is caught.
    for (QPoint p : {QPoint(0, 0), QPoint(8, 8), QPoint(15, 15)})
        EXPECT_EQ(shot.pixel(p), want) << p.x() << "," << p.y();
}

} // namespace
