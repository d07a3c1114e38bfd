// The bitmap fill (stretched, tiled, XOR, through a colour transform) and the
// fill swatches of every fill type.
#include <gtest/gtest.h>

#include "fill_canvas.h"
#include "kbl32c.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/render/fill.h"
#include "kmf/runtime/color_transform.h"

namespace {

using fill_test::BlackToWhite;
using fill_test::Canvas;
using fill_test::Gradient;
using fill_test::kMarker;

// Lengths divided by a fixed factor (0: every length maps to 0 pixels).
struct ScaleMapper : IMorMapper {
    // Integer division truncates, so any length shorter than the divisor maps to 0 as well. A
    // divisor of 0 is tested before dividing and gives 0 throughout.
    LONG divisor;
    // One entry per MapLengths call, in call order, so that a test can check which axis was asked
    // for and in what sequence.
    std::vector<DWORD> flags;
    explicit ScaleMapper(LONG d) : divisor(d) {}
    STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    // The count is constant because the tests keep the mapper on the stack: Release must not
    // delete it, and its lifetime is the enclosing scope.
    STDMETHOD_(ULONG, AddRef)() override { return 1; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(Clone)(IMorMapper**, BOOL) override { return E_NOTIMPL; }
    STDMETHOD(MapPoints)
    (const POINT*, POINT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(MapPointsF)
    (const POINT*, tagFPOINT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(MapRects)
    (const RECT*, RECT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(MapRectsF)
    (const RECT*, tagFRECT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(MapMegaline)
    (const tagMEGAPPLINE*, tagMEGAPPLINE**, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(MapMegalineInPlace)
    (tagMEGAPPLINE*, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(MapOutline)
    (const tagMEGAPPLINE*, tagFMEGAPPLINE**, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(MapOutlineInPlace)
    (tagFMEGAPPLINE*, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(FreeMegaline)(tagMEGAPPLINE*) override { return E_NOTIMPL; }
    STDMETHOD(FreeOutline)(tagFMEGAPPLINE*) override { return E_NOTIMPL; }
    // The one mapping that works; the other conversions answer E_NOTIMPL. With a divisor of 10, a
    // tile of 100 x 50 becomes 10 x 5 pixels.
    STDMETHOD(MapLengths)(const LONG* src, LONG* dst, int count, DWORD f) override
    {
        flags.push_back(f);
        for (int i = 0; i < count; ++i) dst[i] = divisor ? src[i] / divisor : 0;
        return S_OK;
    }
    STDMETHOD(MapLengthsF)(const LONG*, float*, int, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SnapToStep)(const POINT*, POINT*, POINT*, BOOL, BOOL) override { return E_NOTIMPL; }
    STDMETHOD(GetOrigin)(POINT*) override { return E_NOTIMPL; }
    STDMETHOD(ApplyMatrix)
    (const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, const POINT*, const POINT*, float) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(SaveRestoreState)(BOOL) override { return E_NOTIMPL; }
};

// A 24-bit picture of one row of colours.
struct Picture {
    // Owned by this object and deleted in the destructor, so a fill that refers to the image has
    // to be used while the picture is alive.
    short image;
    explicit Picture(std::vector<COLORREF> row) : image(KBLCreateImage(static_cast<int>(row.size()), 1, 24))
    {
        BYTE* bits = KBLGetBits(image);
        for (size_t i = 0; i < row.size(); ++i) {
            // Pixels of a 24-bit image are stored blue, green, red. With a single row no stride is
            // needed: pixel i starts at byte 3 * i.
            bits[3 * i] = GetBValue(row[i]);
            bits[3 * i + 1] = GetGValue(row[i]);
            bits[3 * i + 2] = GetRValue(row[i]);
        }
    }
    ~Picture() { KBLDeleteImage(image); }
};

// A bitmap fill record together with the pack that points to it. The pack holds the address of
// this object's own data member, so the object has to stay in place: a copy's pack would still
// point into the original.
struct BitmapFill {
    tagMORFILLSTYLEDATA data{};
    tagFillStylePack pack{};
    BitmapFill(short image, bool tiled, INT tileW = 0, INT tileH = 0)
    {
        data.cbSize = sizeof data;
        data.nType = FILL_BITMAP;
        data.bitmap.bTiled = tiled ? 1 : 0;
        // Tile sizes are in the units the mapper converts from, not in pixels.
        data.bitmap.nTileWidth = tileW;
        data.bitmap.nTileHeight = tileH;
        pack = tagFillStylePack{&data, static_cast<WORD>(image)};
    }
};

struct Transform {
    IMorColorTransform* t = nullptr;
    // EXPECT_EQ does not stop the test, so after a failed creation t can still be null; the
    // destructor checks for that before releasing.
    Transform() { EXPECT_EQ(colCreateColorTransform(&t), S_OK); }
    ~Transform()
    {
        if (t) t->Release();
    }
};

// Bounds of the pixels that are not the marker, right and bottom inclusive.
RECT Painted(const Canvas& c)
{
    // Starts inside out, so the first painted pixel sets all four sides. If nothing was painted
    // the result stays {w, h, -1, -1}, and a negative right side tells the caller so.
    RECT r{c.w, c.h, -1, -1};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.at(x, y) != kMarker) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x);
                r.bottom = std::max<LONG>(r.bottom, y);
            }
    return r;
}

// RECT is a plain Windows structure without a comparison operator.
bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(BmpFill, TilesUnderAPixelAreOnePixel)
{
    Picture red({RGB(255, 0, 0)});
    // The zero mapper turns the 3 x 3 tile into 0 x 0 pixels. The expected bounds hold only if
    // each side is raised to one pixel before it is used as a divisor.
    BitmapFill fill(red.image, true, 3, 3);
    ScaleMapper zero(0);
    Transform tr;
    Canvas c(12, 8);
    RECT r{0, 0, 5, 3};
    BmpFill(&zero, c.dc, nullptr, nullptr, &fill.pack, &r, tr.t, 0);
    // 6 columns and 4 rows of one-pixel tiles: 5 / 1 + 1 and 3 / 1 + 1.
    EXPECT_TRUE(Same(Painted(c), RECT{0, 0, 5, 3})) << c.Dump();
    EXPECT_EQ(c.at(3, 2), RGB(255, 0, 0));
    EXPECT_EQ(zero.flags, (std::vector<DWORD>{MAPF_LENGTHS, MAPF_LENGTHS | MAPF_AXIS_Y}));
}

TEST(BmpFill, ThreeTilesWideDrawsFourColumns)
{
    Picture halves({RGB(0, 0, 0), RGB(255, 255, 255)});
    BitmapFill fill(halves.image, true, 100, 50);
    ScaleMapper tenth(10);
    Transform tr;
    // Wider than the 30-pixel rectangle, so that the fourth column, pixels 30 to 39, is visible
    // and can be checked.
    Canvas c(50, 20);
    RECT r{0, 0, 30, 9};
    BmpFill(&tenth, c.dc, nullptr, nullptr, &fill.pack, &r, tr.t, 0);
    // Tiles of 10 x 5: columns 30 / 10 + 1, rows 9 / 5 + 1; the caller's clip
    // region cuts the last column.
    EXPECT_TRUE(Same(Painted(c), RECT{0, 0, 39, 9})) << c.Dump();
    // Each ten-pixel tile is black on its left half and white on its right. Offsets 2 and 7 lie
    // well inside the halves, and y = 7 falls in the second row of tiles, which covers 5 to 9.
    for (int col = 0; col < 4; ++col) {
        EXPECT_EQ(c.at(10 * col + 2, 7), RGB(0, 0, 0)) << col;
        EXPECT_EQ(c.at(10 * col + 7, 7), RGB(255, 255, 255)) << col;
    }
}

TEST(BmpFill, StretchedOnceWithoutMapperOrTiling)
{
    Picture halves({RGB(0, 0, 0), RGB(255, 255, 255)});
    Transform tr;
    // Without a mapper the tiled flag must make no difference: both passes expect one stretched
    // copy.
    for (bool tiled : {false, true}) {
        BitmapFill fill(halves.image, tiled, 100, 100);
        Canvas c(30, 10);
        // Right and bottom are exclusive for the stretched fill: 20 x 10 paints up to column 19
        // and row 9. The two source pixels become ten columns each, so x = 4 is black and x = 15
        // white.
        RECT r{0, 0, 20, 10};
        BmpFill(nullptr, c.dc, nullptr, nullptr, &fill.pack, &r, tr.t, 0);
        EXPECT_TRUE(Same(Painted(c), RECT{0, 0, 19, 9})) << tiled << "\n" << c.Dump();
        EXPECT_EQ(c.at(4, 4), RGB(0, 0, 0));
        EXPECT_EQ(c.at(15, 4), RGB(255, 255, 255));
    }
}

TEST(BmpFill, XorModeInvertsWithTheSource)
{
    Picture red({RGB(255, 0, 0)});
    BitmapFill fill(red.image, false);
    Transform tr;
    Canvas c(10, 10);
    // The raster operation is read from the device context. XOR with pure red flips the red byte
    // of the background, 255 ^ red, and leaves green and blue as they were, since x ^ 0 is x.
    SetROP2(c.dc, R2_XORPEN);
    RECT r{0, 0, 10, 10};
    BmpFill(nullptr, c.dc, nullptr, nullptr, &fill.pack, &r, tr.t, 0);
    EXPECT_EQ(c.at(5, 5), RGB(255 ^ GetRValue(kMarker), GetGValue(kMarker), GetBValue(kMarker)));
    // Drawn over the XOR result on purpose: in copy mode the pixels underneath must not show
    // through.
    SetROP2(c.dc, R2_COPYPEN);
    BmpFill(nullptr, c.dc, nullptr, nullptr, &fill.pack, &r, tr.t, 0);
    EXPECT_EQ(c.at(5, 5), RGB(255, 0, 0));
}

TEST(BmpFill, ActiveTransformDrawsAConvertedCopy)
{
    Picture red({RGB(255, 0, 0)});
    BitmapFill fill(red.image, false);
    Transform tr;
    // Inverting takes each channel from 255, so red (255, 0, 0) must arrive as cyan (0, 255, 255).
    ASSERT_EQ(tr.t->SetInvert(TRUE), S_OK);
    Canvas c(10, 10);
    RECT r{0, 0, 10, 10};
    BmpFill(nullptr, c.dc, nullptr, nullptr, &fill.pack, &r, tr.t, 0);
    EXPECT_EQ(c.at(5, 5), RGB(0, 255, 255));
    // The picture itself is left alone.
    EXPECT_EQ(KBLGetBits(red.image)[2], 255);
    // Without a pack or a picture nothing is drawn.
    BitmapFill none(0, false);
    Canvas d(10, 10);
    BmpFill(nullptr, d.dc, nullptr, nullptr, &none.pack, &r, tr.t, 0);
    BmpFill(nullptr, d.dc, nullptr, nullptr, nullptr, &r, tr.t, 0);
    EXPECT_EQ(d.Colours(), std::set<COLORREF>{kMarker});
}

// The none sign: white, with two black diagonals crossing every column.
void ExpectNoneSign(const Canvas& c, const RECT& r, const char* what)
{
    EXPECT_TRUE(Same(Painted(c), r)) << what << "\n" << c.Dump();
    std::set<COLORREF> colours = c.Colours();
    // Pixels outside the rectangle keep the marker colour, which is not part of the sign.
    colours.erase(kMarker);
    EXPECT_EQ(colours, (std::set<COLORREF>{RGB(0, 0, 0), RGB(255, 255, 255)})) << what;
    int total = 0;
    for (int x = r.left; x <= r.right; ++x) {
        int black = 0;
        for (int y = r.top; y <= r.bottom; ++y) black += c.at(x, y) == RGB(0, 0, 0);
        EXPECT_GE(black, 1) << what << " column " << x;
        total += black;
    }
    // Two diagonals give about two black pixels per column, fewer where they cross. For columns 4
    // to 23 the bound is 2 * 19 - 2 = 36; a single one-pixel diagonal would give only 20.
    EXPECT_GE(total, 2 * (r.right - r.left) - 2) << what; // both diagonals
}

TEST(DrawFillPreview, ReplacingTransformGivesPlainRectangles)
{
    Transform tr;
    const tagCOLORDATALITE replace{COLORTYPE_RGB, RGB(10, 20, 200), nullptr};
    ASSERT_EQ(tr.t->SetReplaceColor(TRUE, &replace), S_OK);
    Picture halves({RGB(0, 0, 0), RGB(255, 255, 255)});
    // DrawFillPreview takes right and bottom as inclusive, unlike the stretched BmpFill above, so
    // Painted must return exactly this rectangle.
    const RECT r{4, 3, 23, 17}; // inclusive
    // Walks the fill types by number, from solid to bitmap. With a replacing colour each of them,
    // gradients and picture included, must come out in that single colour.
    for (INT type = FILL_SOLID; type <= FILL_BITMAP; ++type) {
        Gradient g = BlackToWhite(type, 20, 0.5f);
        if (type == FILL_SOLID) g.data()->solid = tagFILLCOLOR{COLORTYPE_RGB, RGB(1, 2, 3), 0};
        if (type == FILL_BITMAP) g.data()->bitmap = {0, 0, 0};
        Canvas c(30, 24);
        DrawFillPreview(nullptr, c.dc, r, g.data(), halves.image, tr.t);
        EXPECT_TRUE(Same(Painted(c), r)) << type << "\n" << c.Dump();
        std::set<COLORREF> colours = c.Colours();
        colours.erase(kMarker);
        EXPECT_EQ(colours, std::set<COLORREF>{RGB(10, 20, 200)}) << type;
    }
    // The none sign is not recoloured: it stays black and white although the replacing transform
    // is still active.
    Gradient none(FILL_NONE, 0, {});
    Canvas c(30, 24);
    DrawFillPreview(nullptr, c.dc, r, none.data(), 0, tr.t);
    ExpectNoneSign(c, r, "none");
}

TEST(DrawFillPreview, SwatchesStayInsideAndTheDcIsRestored)
{
    Picture halves({RGB(0, 0, 0), RGB(255, 255, 255)});
    const RECT r{5, 5, 34, 24};
    for (INT type = FILL_NONE; type <= FILL_BITMAP; ++type) {
        Gradient g = BlackToWhite(type, 12, 0.3f);
        if (type == FILL_SOLID) g.data()->solid = tagFILLCOLOR{COLORTYPE_RGB, RGB(9, 99, 199), 0};
        if (type == FILL_BITMAP) g.data()->bitmap = {0, 0, 0};
        Canvas c(40, 30);
        // Taken before drawing and compared afterwards: a pen or brush left selected in the device
        // context would show up as a different handle.
        HGDIOBJ pen = GetCurrentObject(c.dc, OBJ_PEN), brush = GetCurrentObject(c.dc, OBJ_BRUSH);
        DrawFillPreview(nullptr, c.dc, r, g.data(), halves.image, nullptr);
        const RECT p = Painted(c);
        // The last condition catches an empty drawing. Its bounds would be {40, 30, -1, -1}, which
        // pass the other four comparisons although nothing was painted.
        EXPECT_TRUE(p.left >= r.left && p.top >= r.top && p.right <= r.right && p.bottom <= r.bottom && p.right >= 0)
            << type << "\n"
            << c.Dump();
        EXPECT_NE(c.at(20, 15), kMarker) << type;
        EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), pen) << type;
        EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), brush) << type;
        // GetClipRgn needs an existing region to copy into. It returns 0 when the device context
        // has no clip region, so a clip set for the swatch and not removed would give 1.
        HRGN probe = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(GetClipRgn(c.dc, probe), 0) << type;
        DeleteObject(probe);
    }
    // A solid swatch covers its whole rectangle.
    Gradient solid(FILL_SOLID, 0, {});
    solid.data()->solid = tagFILLCOLOR{COLORTYPE_RGB, RGB(9, 99, 199), 0};
    Canvas c(40, 30);
    DrawFillPreview(nullptr, c.dc, r, solid.data(), 0, nullptr);
    EXPECT_TRUE(Same(Painted(c), r)) << c.Dump();
    // A bitmap fill without a picture shows the none sign.
    Gradient bitmap(FILL_BITMAP, 0, {});
    bitmap.data()->bitmap = {0, 0, 0};
    Canvas d(40, 30);
    DrawFillPreview(nullptr, d.dc, r, bitmap.data(), 0, nullptr);
    ExpectNoneSign(d, r, "bitmap without picture");
}

TEST(DrawFillPreview, ContourPreviewsAsAnUnrotatedSquareFill)
{
    const RECT r{0, 0, 29, 29};
    Gradient contour = BlackToWhite(FILL_CONTOUR, 8, 0.6f);
    // Same colours and second argument as the contour fill, but angle 0: the pictures can match
    // only if the preview ignores the contour's 0.6.
    Gradient square = BlackToWhite(FILL_SQUARE, 8, 0.0f);
    Canvas a(30, 30), b(30, 30);
    DrawFillPreview(nullptr, a.dc, r, contour.data(), 0, nullptr);
    DrawFillPreview(nullptr, b.dc, r, square.data(), 0, nullptr);
    EXPECT_EQ(a.Pixels(), b.Pixels());
    // Guards against a hollow match: two canvases left blank would also be equal, but would hold
    // the marker colour alone.
    EXPECT_GE(a.Colours().size(), 8u);
    EXPECT_FLOAT_EQ(contour.data()->gradient.fAngle, 0.6f); // the caller's record is untouched
}

} // namespace
