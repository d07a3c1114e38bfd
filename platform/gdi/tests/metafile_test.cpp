// Metafile DCs and playback: a scene recorded into a Windows metafile and an
// enhanced metafile, taken out as bits, read back and played into a memory DC
// must match the scene drawn directly; damaged bits are refused or stop
// playback without reading past them.
#include "canvas.h"
#include "kv_test_scratch.h"
#include "win/gdi_testing.h"
#include "win/gdi_text.h"
#include "win/metafile.h"
#include "win/metafile_reader.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Canvas size in pixels. The frames of the recorded enhanced metafiles and most output rectangles
// are built from it, so playback is at the scale of the direct drawing.
constexpr int kW = 96, kH = 72;

// A 4 x 3 bottom-up 24-bit DIB with distinct colours per pixel.
struct SmallDib {
    BITMAPINFO bmi{};
    std::vector<uint8_t> bits;
    SmallDib()
    {
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = 4;
        bmi.bmiHeader.biHeight = 3;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 24;
        // Row 0 is the bottom row, since the height is positive. A row takes 4 * 3 = 12 bytes,
        // already a multiple of four as DIB rows must be. The last pixel stored, x = 3 and y = 2,
        // has blue 120, green 160 and red 110.
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                bits.push_back(static_cast<uint8_t>(40 * x));       // blue
                bits.push_back(static_cast<uint8_t>(80 * y));       // green
                bits.push_back(static_cast<uint8_t>(200 - 30 * x)); // red
            }
            while (bits.size() % 4) bits.push_back(0);
        }
    }
};

// Every kind of call the drawing stack records: objects and their selection
// (an extended pen too), polygons in both fill modes, lines, rectangles,
// ellipses, pixels, PatBlt, StretchDIBits, ROP2, clip rectangles and regions,
// save and restore, and a mapping change.
void drawScene(HDC dc)
{
    // The same function draws on a canvas and into both kinds of metafile, so the DC has to end up
    // with its original pen, brush and mapping, and the objects made here have to be gone.
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(dc, red);
    HGDIOBJ oldBrush = SelectObject(dc, blue);
    Rectangle(dc, 2, 2, 20, 14);
    Ellipse(dc, 24, 2, 44, 18);

    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 128, 0));
    SelectObject(dc, hatch);
    // With a transparent background the gaps between the hatch lines keep what was there; in
    // opaque mode they would be filled with the background colour.
    SetBkMode(dc, TRANSPARENT);
    const POINT star[] = {{60, 2}, {66, 20}, {50, 8}, {70, 8}, {54, 20}};
    // The two stars have the same shape but differ in fill mode: WINDING fills the middle,
    // ALTERNATE leaves it open. A playback that lost the mode would differ there.
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    SetBkMode(dc, OPAQUE);
    SetPolyFillMode(dc, ALTERNATE);
    const POINT star2[] = {{80, 2}, {86, 20}, {70, 8}, {90, 8}, {74, 20}};
    SelectObject(dc, blue);
    Polygon(dc, star2, 5);

    // The extended pen takes its colour from a LOGBRUSH, and being geometric it has a width, flat
    // caps and mitred joins that the recording must carry too.
    LOGBRUSH lb{BS_SOLID, RGB(128, 0, 128), 0};
    HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, &lb, 0, nullptr);
    SelectObject(dc, wide);
    const POINT zig[] = {{4, 26}, {14, 36}, {24, 26}, {34, 36}};
    Polyline(dc, zig, 4);
    SelectObject(dc, red);
    MoveToEx(dc, 40, 24, nullptr);
    LineTo(dc, 60, 40);
    // Every second pixel, at x = 64, 66 and so on up to 74, so the dots stay separate.
    for (int i = 0; i < 6; ++i) SetPixelV(dc, 64 + 2 * i, 26, RGB(0, 0, 0));

    // BLACKNESS takes no account of the brush, while PATCOPY below paints with the selected one,
    // which is why blue is selected in between.
    PatBlt(dc, 70, 30, 10, 6, BLACKNESS);
    SelectObject(dc, blue);
    PatBlt(dc, 82, 30, 10, 6, PATCOPY);

    SmallDib dib;
    // The 4 x 3 source is enlarged four times each way to 16 x 12 pixels.
    StretchDIBits(dc, 4, 44, 16, 12, 0, 0, 4, 3, dib.bits.data(), &dib.bmi, DIB_RGB_COLORS, SRCCOPY);

    // A white pen XORed with a white canvas gives black. If the mode were lost in the recording,
    // the line would be white on white and vanish.
    SetROP2(dc, R2_XORPEN);
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    SelectObject(dc, white);
    MoveToEx(dc, 2, 40, nullptr);
    LineTo(dc, 30, 40); // crosses white and the zigzag's purple
    SetROP2(dc, R2_COPYPEN);
    SelectObject(dc, red);

    // Clipping inside a saved state: only the clipped part shows, and the
    // restore lifts the clip for what follows.
    const int saved = SaveDC(dc);
    // The clip spans x 28 to 40 and y 46 to 70, inside the rectangle drawn next. Its left, right
    // and top edges are cut away; the fill and the bottom edge remain.
    IntersectClipRect(dc, 28, 46, 40, 70);
    Rectangle(dc, 24, 44, 46, 70);
    RestoreDC(dc, saved);
    HRGN rgn = CreateRectRgn(50, 46, 60, 56);
    HRGN hole = CreateRectRgn(53, 49, 57, 53);
    // A 10 x 10 square without its 4 x 4 middle, so filling the whole canvas through it colours
    // only 100 - 16 = 84 pixels.
    CombineRgn(rgn, rgn, hole, RGN_DIFF);
    SelectClipRgn(dc, rgn);
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    RECT all{0, 0, kW, kH};
    FillRect(dc, &all, green);
    // The hole lies outside the clip region, so the clip has to be lifted before FillRgn can paint
    // it blue.
    SelectClipRgn(dc, nullptr);
    FillRgn(dc, hole, blue);

    // A mapping that doubles logical units.
    SetMapMode(dc, MM_ANISOTROPIC);
    // Extents take effect only once the mode is anisotropic, hence the order. One window unit to
    // two viewport units makes the 8 x 8 rectangle 16 x 16 pixels, starting at 64, 44.
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 2, 2, nullptr);
    SetViewportOrgEx(dc, 64, 44, nullptr);
    Rectangle(dc, 0, 0, 8, 8);
    // Scaled extents: 3 device units per logical unit across, 1.5 down,
    // with a pen whose width follows the mapping.
    ScaleViewportExtEx(dc, 3, 2, 3, 2, nullptr);
    // The viewport extents are now 2 * 3 / 2 = 3 both ways, and the window extents 1 across and 1
    // * 2 / 1 = 2 down. That gives 3 / 1 across and 3 / 2 down, so logical y = 6 lands at 44 + 9 =
    // 53.
    ScaleWindowExtEx(dc, 1, 1, 2, 1, nullptr);
    HPEN mappedPen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    SelectObject(dc, mappedPen);
    MoveToEx(dc, 0, 6, nullptr);
    LineTo(dc, 7, 6);
    // The mapped pen has to be deselected before it can be deleted.
    SelectObject(dc, red);
    DeleteObject(mappedPen);
    SetMapMode(dc, MM_TEXT);
    // MM_TEXT fixes the extents but still honours the viewport origin, so the origin is put back
    // separately.
    SetViewportOrgEx(dc, 0, 0, nullptr);

    // Puts back what the DC had at the start, so that none of the objects deleted below is still
    // selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    for (HGDIOBJ o : {(HGDIOBJ)red, (HGDIOBJ)blue, (HGDIOBJ)hatch, (HGDIOBJ)wide, (HGDIOBJ)white, (HGDIOBJ)green,
                      (HGDIOBJ)rgn, (HGDIOBJ)hole})
        DeleteObject(o);
}

// The pixels where the images differ such that no pixel of the other image
// within one pixel has the colour: what a one-pixel band does not explain.
int unexplained(const Canvas& a, const Canvas& b)
{
    int bad = 0;
    // Tells whether the colour occurs in the 3 x 3 pixels around a point, with neighbours outside
    // the image left out.
    auto near = [](const Canvas& img, int x, int y, COLORREF c) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < img.w && ny < img.h && img.at(nx, ny) == c) return true;
            }
        return false;
    };
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const COLORREF ca = a.at(x, y), cb = b.at(x, y);
            // Both directions are needed. If b has a lone black dot on white, a's white is easily
            // found nearby in b, but b's black is nowhere near in a, so the dot is counted.
            if (ca != cb && (!near(b, x, y, ca) || !near(a, x, y, cb))) ++bad;
        }
    return bad;
}

// A map of the differences for failure messages: 'X' unexplained, 'o'
// within the band, with the colours of the first unexplained pixel.
std::string diffMap(const Canvas& a, const Canvas& b)
{
    std::string s;
    // An empty string means that no unexplained pixel has been noted yet; once filled, it is kept.
    char first[64] = "";
    for (int y = 0; y < a.h; ++y) {
        for (int x = 0; x < a.w; ++x) {
            const COLORREF ca = a.at(x, y), cb = b.at(x, y);
            if (ca == cb) {
                s += '.';
                continue;
            }
            bool explained = false;
            for (int dy = -1; dy <= 1 && !explained; ++dy)
                for (int dx = -1; dx <= 1 && !explained; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Looks for a's colour among the neighbours in b, and both loops stop at the
                    // first match.
                    explained = nx >= 0 && ny >= 0 && nx < a.w && ny < a.h && b.at(nx, ny) == ca;
                }
            s += explained ? 'o' : 'X';
            if (!explained && !first[0])
                std::snprintf(first, sizeof first, "(%d,%d) %06lx vs %06lx", x, y, static_cast<unsigned long>(ca),
                              static_cast<unsigned long>(cb));
        }
        s += '\n';
    }
    return std::string(first) + "\n" + s;
}

// An exact count without the one-pixel band. The tests use it against a blank canvas to prove that
// something was drawn.
int differing(const Canvas& a, const Canvas& b)
{
    int n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) n += a.at(x, y) != b.at(x, y);
    return n;
}

std::vector<uint8_t> wmfBits(HMETAFILE mf)
{
    // The call without a buffer returns the size, and the second call must copy just as many
    // bytes. The check is an EXPECT because the fatal ASSERT macros cannot be used in a function
    // that returns a value.
    const UINT n = GetMetaFileBitsEx(mf, 0, nullptr);
    std::vector<uint8_t> bits(n);
    EXPECT_EQ(GetMetaFileBitsEx(mf, n, bits.data()), n);
    return bits;
}

std::vector<uint8_t> emfBits(HENHMETAFILE emf)
{
    const UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<uint8_t> bits(n);
    EXPECT_EQ(GetEnhMetaFileBits(emf, n, bits.data()), n);
    return bits;
}

// Takes a plain function pointer, so drawScene fits, and so do the lambdas in the tests as long as
// they capture nothing.
std::vector<uint8_t> recordWmf(void (*draw)(HDC))
{
    HDC dc = CreateMetaFileA(nullptr);
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_METAFILE);
    draw(dc);
    HMETAFILE mf = CloseMetaFile(dc);
    std::vector<uint8_t> bits = wmfBits(mf);
    // The bits are already copied into the vector, so the metafile can go; callers have no handle
    // to look after.
    DeleteMetaFile(mf);
    return bits;
}

// Recorded against the canvas's DC, with the frame of the whole canvas.
std::vector<uint8_t> recordEmf(HDC ref, void (*draw)(HDC))
{
    // Converts the canvas size from pixels to the hundredths of a millimetre that the frame is
    // given in, using the reference device's own ratio. Playing into a rectangle of kW x kH
    // therefore restores the original size.
    const RECT frame{0, 0, kW * GetDeviceCaps(ref, HORZSIZE) * 100 / GetDeviceCaps(ref, HORZRES),
                     kH * GetDeviceCaps(ref, VERTSIZE) * 100 / GetDeviceCaps(ref, VERTRES)};
    // The description is two strings, each with its own terminator, and a further zero ends the
    // pair; the literal supplies that last one itself.
    HDC dc = CreateEnhMetaFileA(ref, nullptr, &frame, "test\0scene\0");
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_METAFILE);
    draw(dc);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    std::vector<uint8_t> bits = emfBits(emf);
    DeleteEnhMetaFile(emf);
    return bits;
}

// Gives FALSE both when the bits are refused on loading and when playback fails, so the damage
// tests need not know at which stage a fault is caught. The metafile is freed in either outcome of
// playback.
BOOL playWmfBits(HDC dc, const std::vector<uint8_t>& bits)
{
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    if (!mf) return FALSE;
    const BOOL ok = PlayMetaFile(dc, mf);
    DeleteMetaFile(mf);
    return ok;
}

// Same contract as playWmfBits, with the rectangle that the recorded frame is fitted to.
BOOL playEmfBits(HDC dc, const std::vector<uint8_t>& bits, const RECT& rc)
{
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
    if (!emf) return FALSE;
    const BOOL ok = PlayEnhMetaFile(dc, emf, &rc);
    DeleteEnhMetaFile(emf);
    return ok;
}

TEST(MetafileRoundTrip, WindowsMetafilePlaysBackAsDrawn)
{
    Canvas direct(kW, kH), played(kW, kH);
    drawScene(direct.dc);
    const std::vector<uint8_t> bits = recordWmf(drawScene);
    ASSERT_GE(bits.size(), sizeof(METAHEADER));
    METAHEADER h;
    // Copied into a local header, since a byte vector should not be read through a struct pointer.
    std::memcpy(&h, bits.data(), sizeof h);
    // Sizes in this format count 16-bit words: the header is 9 words, or 18 bytes, and the whole
    // file is mtSize * 2 bytes.
    EXPECT_EQ(h.mtHeaderSize, 9);
    EXPECT_EQ(h.mtSize * 2u, bits.size());

    // Counted after recording, so that a difference can only come from loading and playing.
    const int objectsBefore = kvGdiHandleCount();
    ASSERT_TRUE(playWmfBits(played.dc, bits));
    EXPECT_EQ(kvGdiHandleCount(), objectsBefore) << "playback leaves objects behind";
    EXPECT_EQ(unexplained(direct, played), 0) << diffMap(direct, played);
    // The scene is not blank, so the comparison could fail.
    Canvas blank(kW, kH);
    // The canvas has 96 * 72 = 6912 pixels. More than 1000 of them must be coloured, or two empty
    // images would pass as equal.
    EXPECT_GT(differing(direct, blank), 1000);
}

TEST(MetafileRoundTrip, EnhancedMetafilePlaysBackAsDrawn)
{
    Canvas direct(kW, kH), played(kW, kH);
    drawScene(direct.dc);
    // The canvas to be played on serves as the reference device, which makes the recorded frame
    // fit its resolution.
    const std::vector<uint8_t> bits = recordEmf(played.dc, drawScene);
    ENHMETAHEADER h;
    ASSERT_GE(bits.size(), sizeof h);
    std::memcpy(&h, bits.data(), sizeof h);
    EXPECT_EQ(h.dSignature, ENHMETA_SIGNATURE);
    EXPECT_EQ(h.nBytes, bits.size());
    // The bounds are those of what was drawn (the clipped fill included).
    EXPECT_LE(h.rclBounds.left, 2);
    EXPECT_LE(h.rclBounds.top, 2);
    EXPECT_GE(h.rclBounds.right, 91);
    EXPECT_GE(h.rclBounds.bottom, 60);

    const int objectsBefore = kvGdiHandleCount();
    ASSERT_TRUE(playEmfBits(played.dc, bits, RECT{0, 0, kW, kH}));
    EXPECT_EQ(kvGdiHandleCount(), objectsBefore);
    EXPECT_EQ(unexplained(direct, played), 0) << diffMap(direct, played);
}

TEST(MetafileRoundTrip, EnhancedMetafileFillsTheOutputRectangle)
{
    // A red square over the whole frame, played into the right half at half
    // height: it covers exactly that rectangle (within a pixel at its edges).
    Canvas ref(kW, kH);
    auto square = [](HDC dc) {
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
        RECT rc{0, 0, kW, kH};
        FillRect(dc, &rc, b);
        DeleteObject(b);
    };
    const std::vector<uint8_t> bits = recordEmf(ref.dc, square);
    Canvas out(kW, kH);
    // The rectangle differs from the frame in both size and position: 96 x 72 shrinks to 48 x 36,
    // moved right by 48. Ignoring either would fail the pixels below.
    ASSERT_TRUE(playEmfBits(out.dc, bits, RECT{48, 0, 96, 36}));
    // Two samples lie just inside opposite corners of the rectangle and two just outside its left
    // and bottom edges, all far enough off to allow for a one-pixel edge.
    EXPECT_EQ(out.at(50, 2), RGB(255, 0, 0));
    EXPECT_EQ(out.at(94, 33), RGB(255, 0, 0));
    EXPECT_EQ(out.at(45, 10), RGB(255, 255, 255));
    EXPECT_EQ(out.at(70, 38), RGB(255, 255, 255));
}

TEST(MetafileRoundTrip, PlaybackLeavesTheDcAsItWas)
{
    Canvas cv(kW, kH);
    const std::vector<uint8_t> wmf = recordWmf(drawScene);
    const std::vector<uint8_t> emf = recordEmf(cv.dc, drawScene);
    HGDIOBJ pen = GetCurrentObject(cv.dc, OBJ_PEN), brush = GetCurrentObject(cv.dc, OBJ_BRUSH);
    // An unusual colour, so that a playback which resets the DC to defaults is noticed as well as
    // one that leaves the scene's settings behind.
    SetTextColor(cv.dc, RGB(1, 2, 3));
    ASSERT_TRUE(playWmfBits(cv.dc, wmf));
    ASSERT_TRUE(playEmfBits(cv.dc, emf, RECT{0, 0, kW, kH}));
    // The handles themselves are compared, so an equal pen or brush in place of the original would
    // not do.
    EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetTextColor(cv.dc), RGB(1, 2, 3));
    EXPECT_EQ(GetMapMode(cv.dc), MM_TEXT);
    EXPECT_EQ(GetROP2(cv.dc), R2_COPYPEN);
}

TEST(MetafileRoundTrip, FilesWithAndWithoutPlaceableHeaderReadBack)
{
    const std::vector<uint8_t> bits = recordWmf(drawScene);
    const auto dir = KvTestScratch();
    const std::string plain = (dir / "kv_meta_plain.wmf").string();
    const std::string placed = (dir / "kv_meta_placed.wmf").string();
    const std::string enh = (dir / "kv_meta.emf").string();

    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    // Copying to a file name writes the metafile to disk. Only the handles are deleted afterwards,
    // and the file stays to be read back below.
    HMETAFILE copy = CopyMetaFileA(mf, plain.c_str());
    ASSERT_NE(copy, nullptr);
    DeleteMetaFile(copy);
    DeleteMetaFile(mf);

    kvmeta::PlaceableHeader ph;
    ph.right = kW;
    ph.bottom = kH;
    ph.unitsPerInch = 96;
    uint8_t head[kvmeta::PlaceableHeader::kSize];
    ph.write(head);
    {
        FILE* f = std::fopen(placed.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // The placeable header comes first and the unchanged bits follow directly, which is the
        // layout the reader has to recognise.
        std::fwrite(head, 1, sizeof head, f);
        std::fwrite(bits.data(), 1, bits.size(), f);
        std::fclose(f);
    }
    for (const std::string& path : {plain, placed}) {
        SCOPED_TRACE(path);
        HMETAFILE back = GetMetaFileA(path.c_str());
        ASSERT_NE(back, nullptr);
        // The placeable header is not part of the bits; a metafile written to
        // a file says so in its type word.
        std::vector<uint8_t> expected = bits;
        // The type word opens the header with its low byte first, so byte 0 turns from 1, a
        // metafile in memory, to 2, one on disk. The placed file was written from the memory bits
        // and keeps its 1.
        if (path == plain) expected[0] = 2;
        EXPECT_EQ(wmfBits(back), expected);
        DeleteMetaFile(back);
    }
    // The reader keeps the placeable header it skipped.
    std::vector<uint8_t> whole(head, head + sizeof head);
    whole.insert(whole.end(), bits.begin(), bits.end());
    kvmeta::Reader r(whole.data(), whole.size());
    EXPECT_EQ(r.format(), kvmeta::Reader::Format::Wmf);
    EXPECT_TRUE(r.hasPlaceable());
    // The checksum covers the fields of the header, so this also checks that write and the reader
    // agree on it.
    EXPECT_TRUE(r.placeable().checksumOk);
    EXPECT_EQ(r.placeable().right, kW);
    EXPECT_EQ(r.placeable().unitsPerInch, 96);

    Canvas cv(kW, kH);
    const std::vector<uint8_t> ebits = recordEmf(cv.dc, drawScene);
    HENHMETAFILE e = SetEnhMetaFileBits(static_cast<UINT>(ebits.size()), ebits.data());
    HENHMETAFILE ecopy = CopyEnhMetaFileA(e, enh.c_str());
    ASSERT_NE(ecopy, nullptr);
    DeleteEnhMetaFile(ecopy);
    DeleteEnhMetaFile(e);
    HENHMETAFILE eback = GetEnhMetaFileA(enh.c_str());
    ASSERT_NE(eback, nullptr);
    EXPECT_EQ(emfBits(eback), ebits);
    ENHMETAHEADER h{};
    // Without a buffer the call returns the header's size; with one it fills the header and
    // returns the same number.
    EXPECT_EQ(GetEnhMetaFileHeader(eback, 0, nullptr), sizeof(ENHMETAHEADER));
    EXPECT_EQ(GetEnhMetaFileHeader(eback, sizeof h, &h), sizeof(ENHMETAHEADER));
    EXPECT_EQ(h.nBytes, ebits.size());
    DeleteEnhMetaFile(eback);
    for (const std::string& p : {plain, placed, enh}) std::remove(p.c_str());
}

TEST(MetafileDc, PathsOnlyOnEnhancedMetafiles)
{
    HDC wmf = CreateMetaFileA(nullptr);
    // The Windows metafile format has no path records, so the call has to fail on such a DC.
    EXPECT_FALSE(BeginPath(wmf));
    DeleteMetaFile(CloseMetaFile(wmf));

    // A clip path recorded into an enhanced metafile clips its playback.
    Canvas ref(kW, kH);
    // Drawn both directly and through a recording. The fill covers the whole canvas, so the shape
    // that appears is due to the clip path alone.
    auto clipped = [](HDC dc) {
        BeginPath(dc);
        Ellipse(dc, 10, 10, 50, 50);
        EndPath(dc);
        SelectClipPath(dc, RGN_COPY);
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 0));
        RECT rc{0, 0, kW, kH};
        FillRect(dc, &rc, b);
        DeleteObject(b);
        SelectClipRgn(dc, nullptr);
    };
    const std::vector<uint8_t> bits = recordEmf(ref.dc, clipped);
    Canvas direct(kW, kH), played(kW, kH);
    clipped(direct.dc);
    ASSERT_TRUE(playEmfBits(played.dc, bits, RECT{0, 0, kW, kH}));
    EXPECT_EQ(played.at(30, 30), RGB(0, 0, 0));
    // This point is inside the circle's bounding box but outside the circle: it is 18 pixels from
    // the centre each way, about 25 in all, against a radius of 20. Clipping to the box alone
    // would turn it black.
    EXPECT_EQ(played.at(12, 12), RGB(255, 255, 255));
    EXPECT_EQ(played.at(70, 30), RGB(255, 255, 255));
    EXPECT_EQ(unexplained(direct, played), 0) << diffMap(direct, played);
}

TEST(MetafileDc, TextIsRecordedAndPlayed)
{
    auto text = [](HDC dc) {
        LOGFONTA lf{};
        // A negative height asks for the character height, without the internal leading a positive
        // one would include.
        lf.lfHeight = -16;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        HFONT f = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, f);
        SetTextColor(dc, RGB(0, 0, 160));
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 4, 4, "Kavren", 6);
        SelectObject(dc, old);
        DeleteObject(f);
    };
    Canvas direct(kW, kH), wmfOut(kW, kH), emfOut(kW, kH), blank(kW, kH);
    text(direct.dc);
    // Without this, a missing font could leave all three images blank and the comparisons would
    // pass.
    ASSERT_GT(differing(direct, blank), 20) << "no text drawn";
    ASSERT_TRUE(playWmfBits(wmfOut.dc, recordWmf(text)));
    ASSERT_TRUE(playEmfBits(emfOut.dc, recordEmf(emfOut.dc, text), RECT{0, 0, kW, kH}));
    EXPECT_EQ(unexplained(direct, wmfOut), 0) << diffMap(direct, wmfOut);
    EXPECT_EQ(unexplained(direct, emfOut), 0) << diffMap(direct, emfOut);
}

TEST(Mapping, AnisotropicExtentsScaleOnEveryDcKind)
{
    // The same calls on a memory DC, an enhanced-metafile DC and a Windows-
    // metafile DC give the same conversions; a metafile DC without a device
    // keeps the extents as recorded.
    Canvas cv(kW, kH);
    // No file name, frame or description: the metafile stays in memory, and only its DC's mapping
    // is of interest here.
    HDC emf = CreateEnhMetaFileA(cv.dc, nullptr, nullptr, nullptr);
    HDC wmf = CreateMetaFileA(nullptr);
    for (HDC dc : {cv.dc, emf, wmf}) {
        SCOPED_TRACE(dc == cv.dc ? "memory" : dc == emf ? "enhanced" : "windows");
        SIZE ext;
        // MM_TEXT ignores extents.
        EXPECT_TRUE(SetWindowExtEx(dc, 10, 10, nullptr));
        GetWindowExtEx(dc, &ext);
        EXPECT_EQ(ext.cx, 1);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 10, 10, nullptr);
        SetViewportExtEx(dc, 20, -30, nullptr);
        SetViewportOrgEx(dc, 5, 100, nullptr);
        // The last argument receives the extents from before the call, 20 and -30. The new ones
        // are 20 * 3 / 2 = 30 and -30 * 1 / 3 = -10; the sign survives, so y still runs upwards.
        EXPECT_TRUE(ScaleViewportExtEx(dc, 3, 2, 1, 3, &ext));
        EXPECT_EQ(ext.cx, 20);
        EXPECT_EQ(ext.cy, -30);
        GetViewportExtEx(dc, &ext);
        EXPECT_EQ(ext.cx, 30);
        EXPECT_EQ(ext.cy, -10);
        // Window extents of 10 and 10 become 10 * 1 / 2 = 5 and 10 * 2 / 1 = 20.
        EXPECT_TRUE(ScaleWindowExtEx(dc, 1, 2, 2, 1, nullptr));
        GetWindowExtEx(dc, &ext);
        EXPECT_EQ(ext.cx, 5);
        EXPECT_EQ(ext.cy, 20);
        EXPECT_FALSE(ScaleWindowExtEx(dc, 1, 0, 1, 1, nullptr)); // a zero denominator
        // Point conversion is checked only where a device stands behind the DC, so the Windows
        // metafile is left out.
        if (dc != wmf) {
            POINT p{10, 40};
            LPtoDP(dc, &p, 1);
            // Offset plus logical value times viewport extent over window extent: x is 5 + 60 =
            // 65, and y is 100 - 20 = 80 because of the negative extent.
            EXPECT_EQ(p.x, 5 + 10 * 30 / 5);
            EXPECT_EQ(p.y, 100 - 40 * 10 / 20);
        }
        SetMapMode(dc, MM_TEXT);
    }
    DeleteEnhMetaFile(CloseEnhMetaFile(emf));
    DeleteMetaFile(CloseMetaFile(wmf));
}

TEST(Mapping, PenWidthsFollowTheMapping)
{
    // A two-unit pen under a 3x mapping draws six pixels wide.
    Canvas cv(40, 40);
    SetMapMode(cv.dc, MM_ANISOTROPIC);
    SetWindowExtEx(cv.dc, 1, 1, nullptr);
    SetViewportExtEx(cv.dc, 3, 3, nullptr);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(cv.dc, pen);
    MoveToEx(cv.dc, 2, 6, nullptr);
    LineTo(cv.dc, 10, 6);
    SelectObject(cv.dc, old);
    DeleteObject(pen);
    SetMapMode(cv.dc, MM_TEXT);
    int dark = 0;
    // The line runs from device x = 6 to 30 at y = 18. Column 18 is in the middle, clear of the
    // caps, so its black pixels measure the width alone: 2 * 3 = 6.
    for (int y = 0; y < 40; ++y) dark += cv.at(18, y) == RGB(0, 0, 0);
    EXPECT_EQ(dark, 6);
}

// ---- damaged bits -----------------------------------------------------------------

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    // Low byte first, as both formats store their numbers. The caller has to keep the whole value
    // inside the vector, since nothing is checked here.
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The offset of the first record of a type (after the header), or 0.
size_t findWmfRecord(const std::vector<uint8_t>& b, uint16_t fn)
{
    // The records point into the vector's own bytes, so subtracting its start gives an offset that
    // stays valid in any copy of the bits. Offset 0 belongs to the file header, which frees 0 to
    // mean that nothing was found.
    kvmeta::Reader r(b.data(), b.size());
    kvmeta::Record rec;
    while (r.next(rec))
        if (rec.type() == fn) return static_cast<size_t>(rec.data() - b.data());
    return 0;
}
size_t findEmfRecord(const std::vector<uint8_t>& b, uint32_t type)
{
    kvmeta::Reader r(b.data(), b.size());
    kvmeta::Record rec;
    while (r.next(rec))
        if (rec.type() == type) return static_cast<size_t>(rec.data() - b.data());
    return 0;
}

TEST(MetafileDamage, EveryTruncationIsRefusedOrStopsPlayback)
{
    Canvas ref(kW, kH);
    const std::vector<uint8_t> wmf = recordWmf(drawScene);
    const std::vector<uint8_t> emf = recordEmf(ref.dc, drawScene);
    Canvas out(kW, kH);
    // Taken once the recordings are done. A play that fails halfway must still release the objects
    // it had created by then.
    const int objects = kvGdiHandleCount();
    // Each prefix in its own buffer, so that a read past it is a read past the
    // allocation (AddressSanitizer sees it).
    for (size_t n = 0; n < wmf.size(); ++n) {
        std::vector<uint8_t> cut(wmf.begin(), wmf.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_FALSE(playWmfBits(out.dc, cut)) << n;
    }
    // Steps by four because the sizes in an enhanced metafile are multiples of four, so the cuts
    // fall on those boundaries.
    for (size_t n = 0; n < emf.size(); n += 4) {
        std::vector<uint8_t> cut(emf.begin(), emf.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_FALSE(playEmfBits(out.dc, cut, RECT{0, 0, kW, kH})) << n;
    }
    EXPECT_EQ(kvGdiHandleCount(), objects);
}

TEST(MetafileDamage, WindowsMetafileRecordsThatLie)
{
    const std::vector<uint8_t> good = recordWmf(drawScene);
    const size_t poly = findWmfRecord(good, META_POLYGON);
    const size_t select = findWmfRecord(good, META_SELECTOBJECT);
    const size_t dib = findWmfRecord(good, META_STRETCHDIB);
    // An offset of 0 would send the damage into the file header, and the case would then pass for
    // the wrong reason.
    ASSERT_NE(poly, 0u);
    ASSERT_NE(select, 0u);
    ASSERT_NE(dib, 0u);
    struct Case {
        const char* name;
        // The function gets the offsets of all three records and changes the one it needs; the
        // parameters it does not use are left unnamed.
        void (*damage)(std::vector<uint8_t>&, size_t poly, size_t select, size_t dib);
    };
    // A record is a 32-bit size in words, a 16-bit function number and then the parameters, so +6
    // is the polygon's point count or the object index. The DIB follows 22 bytes of parameters:
    // its header size is at +28 and its height at +36. A height of 5000 would need 5000 * 12 =
    // 60000 bytes of pixels, where the record holds 36.
    const Case cases[] = {
        {"record size zero", [](std::vector<uint8_t>& b, size_t p, size_t, size_t) { put32(b, p, 0); }},
        {"record size past the end",
         [](std::vector<uint8_t>& b, size_t p, size_t, size_t) { put32(b, p, 0x7FFFFFFF); }},
        {"point count past the record",
         [](std::vector<uint8_t>& b, size_t p, size_t, size_t) { put16(b, p + 6, 0x7FFF); }},
        {"object index out of the table",
         [](std::vector<uint8_t>& b, size_t, size_t s, size_t) { put16(b, s + 6, 0xFFFF); }},
        {"DIB larger than its record",
         [](std::vector<uint8_t>& b, size_t, size_t, size_t d) {
             // The header's height, after the eleven parameter words.
             put32(b, d + 6 + 22 + 8, 5000);
         }},
        {"DIB header size impossible",
         [](std::vector<uint8_t>& b, size_t, size_t, size_t d) { put32(b, d + 6 + 22, 0xFFFFFFF0u); }},
        {"header word count wrong", [](std::vector<uint8_t>& b, size_t, size_t, size_t) { put16(b, 2, 3); }},
    };
    const int objects = kvGdiHandleCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Damages a fresh copy, so that no case inherits the fault of the one before.
        std::vector<uint8_t> b = good;
        c.damage(b, poly, select, dib);
        Canvas out(kW, kH);
        EXPECT_FALSE(playWmfBits(out.dc, b));
    }
    EXPECT_EQ(kvGdiHandleCount(), objects);
}

TEST(MetafileDamage, EnhancedMetafileRecordsThatLie)
{
    Canvas ref(kW, kH);
    const std::vector<uint8_t> good = recordEmf(ref.dc, drawScene);
    // A polygon may be recorded with 16-bit or 32-bit points. Either will do, since both layouts
    // keep the point count at offset 24, after type, size and bounds.
    const size_t poly =
        findEmfRecord(good, EMR_POLYGON16) ? findEmfRecord(good, EMR_POLYGON16) : findEmfRecord(good, EMR_POLYGON);
    const size_t select = findEmfRecord(good, EMR_SELECTOBJECT);
    const size_t dib = findEmfRecord(good, EMR_STRETCHDIBITS);
    ASSERT_NE(poly, 0u);
    ASSERT_NE(select, 0u);
    ASSERT_NE(dib, 0u);
    struct Case {
        const char* name;
        // Start of the record to damage, with 0 for the file header; at is the field's offset
        // within it.
        size_t base;
        size_t at;
        // Some values are chosen to overflow 32-bit sums. 0x40000000 points of four bytes come to
        // 2^32, which wraps to 0, and a bits offset of 0xFFFFFFFC plus 36 bytes wraps to 32. Both
        // would look harmless if only the wrapped result were compared.
        uint32_t value;
    };
    // EMR_STRETCHDIBITS: offBmiSrc at 48, cbBmiSrc 52, offBitsSrc 56, cbBitsSrc 60.
    const Case cases[] = {
        {"record size zero", poly, 4, 0},
        {"record size not a multiple of four", poly, 4, 13},
        {"record size past the end", poly, 4, 0x7FFFFFF0u},
        {"point count past the record", poly, 24, 0x40000000u},
        {"object index out of the table", select, 8, 5000},
        {"bitmap header offset past the record", dib, 48, 0x7FFFFFF0u},
        {"bitmap bits size past the record", dib, 60, 0xFFFFFFF0u},
        {"bitmap bits offset wraps", dib, 56, 0xFFFFFFFCu},
        {"header size past the bits", 0, 4, 0x00100000u},
        {"header handle count zero", 0, 56, 0},
    };
    const int objects = kvGdiHandleCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> b = good;
        // Overwrites four bytes. At offset 56 of the header these are the 16-bit handle count and
        // the reserved word after it.
        put32(b, c.base + c.at, c.value);
        Canvas out(kW, kH);
        EXPECT_FALSE(playEmfBits(out.dc, b, RECT{0, 0, kW, kH}));
    }
    EXPECT_EQ(kvGdiHandleCount(), objects);
}

TEST(MetafileDamage, ForeignBitsAreNotMetafiles)
{
    // 200 bytes are enough to hold either header, so the refusal has to come from the contents and
    // not from the length.
    const std::vector<uint8_t> junk(200, 0xAB);
    EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(junk.size()), junk.data()), nullptr);
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(junk.size()), junk.data()), nullptr);
    EXPECT_EQ(SetMetaFileBitsEx(0, nullptr), nullptr);
    EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), nullptr);
    // A Windows metafile is not an enhanced one and the other way round.
    Canvas ref(kW, kH);
    const std::vector<uint8_t> wmf = recordWmf(drawScene);
    const std::vector<uint8_t> emf = recordEmf(ref.dc, drawScene);
    // Each loader gets a well-formed file of the other kind, so it has to recognise its own
    // format.
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(wmf.size()), wmf.data()), nullptr);
    EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(emf.size()), emf.data()), nullptr);
}

} // namespace
