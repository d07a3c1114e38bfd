// The gradient painters against their form of before (one brush and one
// polygon call per band, kept in gradient_fill_reference.cpp): the same
// pixels for every kind over random frames, angles, centres, step counts and
// ramps, into 32- and 24-bit DIB sections under clip regions, mappings and
// ROP2 codes, on the screen, bitmap and swatch paths, with a visible pen,
// and cut to clip shapes; and the same records into enhanced and Windows
// metafiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gradient_fill_reference.h"
#include "gradient_record.h"
#include "kmf/render/fill.h"
#include "win/gdi.h"
#include "win/metafile.h"

namespace {

using GradientPainterFn = void (*)(HDC, tagFMEGAPPLINE*, MSPPOLY*, tagMORFILLSTYLEDATA*, tagRECT*, IMorColorTransform*,
                                   DWORD, tagMEGAPPLINE*);
// Pairs a painter with its reference under one signature, so that a test can run both with the
// same arguments.
struct Kind {
    const char* name;
    INT type;
    GradientPainterFn now, before;
};
// The tests pick an entry with trial % 6, so a new kind needs that number changed too.
const Kind kKinds[] = {
    {"linear", FILL_LINEAR, &LinearFill, &gradient_reference::LinearFill},
    {"radial", FILL_RADIAL, &RadialFill, &gradient_reference::RadialFill},
    {"conic", FILL_CONIC, &ConicFill, &gradient_reference::ConicFill},
    {"square", FILL_SQUARE, &SquareFill, &gradient_reference::SquareFill},
    {"cross", FILL_CROSS, &CrossFill, &gradient_reference::CrossFill},
    {"contour", FILL_CONTOUR, &ContourFill, &gradient_reference::ContourFill},
};

// A DIB section of the depth on a memory DC, filled with a pattern.
struct Surface {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Points into the DIB section's own memory, which belongs to the bitmap and goes away with it.
    BYTE* bits = nullptr;
    size_t size = 0;
    Surface(int w, int h, int bpp)
    {
        BITMAPINFO bmi{};
        // The negative height makes the rows run top-down, so byte 0 belongs to the top left
        // pixel.
        bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        // Counts the row padding as well: 5 pixels of 24 bits are 120 bits, padded to 16 bytes.
        size = static_cast<size_t>(((w * bpp + 31) / 32) * 4) * static_cast<size_t>(h);
        // An uneven pattern instead of one colour, so that ROP2 codes which mix with the
        // destination have something to mix with. It depends only on the index, so two surfaces of
        // one size start out equal.
        for (size_t i = 0; i < size; ++i) bits[i] = static_cast<BYTE>(i * 11 + i / 5);
        old = SelectObject(dc, bitmap);
        SelectObject(dc, GetStockObject(NULL_PEN));
    }
    ~Surface()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    std::vector<BYTE> Bytes() const { return std::vector<BYTE>(bits, bits + size); }
};

// A random gradient record: 2 to 5 stops, steps from none to many.
fill_test::Gradient RandomGradient(std::mt19937& rng, INT type)
{
    // The angles reach past a full turn, about 6.28, in both directions.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), angle(-7.0f, 7.0f);
    const int stops = 2 + static_cast<int>(rng() % 4);
    std::vector<std::pair<float, COLORREF>> ramp;
    for (int i = 0; i < stops; ++i) {
        // The ends are pinned to 0 and 1 and only the stops between them are random, which is why
        // the ramp has to be sorted afterwards.
        const float at = i == 0 ? 0.0f : i == stops - 1 ? 1.0f : unit(rng);
        ramp.push_back({at, static_cast<COLORREF>(rng() & 0xFFFFFF)});
    }
    std::sort(ramp.begin(), ramp.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Holds ten entries, which the % 10 below relies on; -1 and 1 exercise the degenerate step
    // counts.
    static const INT kSteps[] = {-1, 1, 2, 3, 7, 16, 50, 64, 128, 256};
    float a = angle(rng);
    if (rng() % 4 == 0) a = static_cast<float>(rng() % 8) * 0.7853982f; // whole eighths of a turn
    return fill_test::Gradient(type, kSteps[rng() % 10], ramp, a, unit(rng), unit(rng));
}

// A star-shaped polygon around (cx, cy) for the contour fill, closed.
std::vector<POINT> StarShape(std::mt19937& rng, int cx, int cy, int r)
{
    std::vector<POINT> pts;
    const int n = 3 + static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) {
        // One vertex for each equal step of the angle, at 0.4 to just under 1.0 of r. The angle
        // only ever grows, so the outline does not cross itself however the radii fall.
        const double t = i * 6.283185307 / n, rr = r * (0.4 + 0.6 * (rng() % 100) / 100.0);
        pts.push_back({cx + static_cast<LONG>(rr * std::cos(t)), cy + static_cast<LONG>(rr * std::sin(t))});
    }
    pts.push_back(pts.front());
    return pts;
}

// One random set-up, shared by the reference and the present painter. The pointers in set lead to
// shape's storage and to count, and outline leads to line, so shape must not be resized once set
// is filled.
struct Case {
    int w, h, bpp;
    RECT frame;
    DWORD device;
    // Prepare reads clip as 0 none, 1 a rectangle, 2 a combined region, and map as 0 unchanged, 1
    // a moved origin, 2 a stretched scale; rop is the ROP2 code itself.
    int clip, map, rop;
    bool pen;
    std::vector<POINT> shape;
    INT count = 0;
    MSPPOLY set{};
    tagFMEGAPLINE line{};
    tagFMEGAPPLINE outline{&line, 1};
};

Case RandomCase(std::mt19937& rng, int trial)
{
    Case c;
    c.w = 4 + static_cast<int>(rng() % 120);
    c.h = 4 + static_cast<int>(rng() % 100);
    c.bpp = trial % 2 ? 24 : 32;
    // Corners may fall up to a third of the size outside the surface, so frames that are cut off
    // or wholly outside turn up too.
    std::uniform_int_distribution<int> x(-c.w / 3, c.w + c.w / 3), y(-c.h / 3, c.h + c.h / 3);
    // Braces evaluate from left to right, so the four draws are taken from the generator in a
    // fixed order.
    c.frame = RECT{x(rng), y(rng), x(rng), y(rng)};
    if (rng() % 5) { // mostly the right way round
        if (c.frame.left > c.frame.right) std::swap(c.frame.left, c.frame.right);
        if (c.frame.top > c.frame.bottom) std::swap(c.frame.top, c.frame.bottom);
    }
    static const DWORD kDevices[] = {1, 2, 2, 0, 0x20002, 1};
    c.device = kDevices[rng() % 6];
    c.clip = static_cast<int>(rng() % 3);
    c.map = static_cast<int>(rng() % 3);
    // XOR shows what copying hides: a pixel painted twice by overlapping bands comes out different
    // from one painted once.
    c.rop = rng() % 5 == 0 ? R2_XORPEN : R2_COPYPEN;
    c.pen = rng() % 8 == 0;
    const int cx = (c.frame.left + c.frame.right) / 2, cy = (c.frame.top + c.frame.bottom) / 2;
    // Half the shorter side keeps the shape within the frame; the floor of 2 keeps it from
    // collapsing when the frame is empty.
    const int r = std::max(
        2,
        static_cast<int>(std::min(std::abs(c.frame.right - c.frame.left), std::abs(c.frame.bottom - c.frame.top)) / 2));
    c.shape = StarShape(rng, cx, cy, r);
    c.count = static_cast<INT>(c.shape.size());
    c.set = MSPPOLY{c.shape.data(), &c.count, 1};
    return c;
}

void Prepare(HDC dc, const Case& c)
{
    if (c.clip == 1) {
        HRGN r = CreateRectRgn(c.w / 6, c.h / 5, c.w - c.w / 7, c.h - c.h / 6);
        // SelectClipRgn works on a copy of the region, so the handle can be deleted right away.
        SelectClipRgn(dc, r);
        DeleteObject(r);
    } else if (c.clip == 2) {
        HRGN r = CreateEllipticRgn(1, 2, c.w - 1, c.h);
        HRGN s = CreateRectRgn(0, 0, c.w / 3, c.h / 3);
        // XOR leaves what lies in the ellipse or in the corner rectangle but not in both, a clip
        // region that is no simple rectangle.
        CombineRgn(r, r, s, RGN_XOR);
        SelectClipRgn(dc, r);
        DeleteObject(r);
        DeleteObject(s);
    }
    if (c.map == 1) {
        SetViewportOrgEx(dc, 5, -4, nullptr);
    } else if (c.map == 2) {
        // The mode has to come first, since the extents are ignored under the default MM_TEXT.
        // With 4 to 3 across and 3 to 4 down, x = 40 lands on 30 and y = 30 on 40.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 4, 3, nullptr);
        SetViewportExtEx(dc, 3, 4, nullptr);
    }
    SetROP2(dc, c.rop);
    // Takes the place of the null pen from Surface, so that polygons get outlines. Stock objects
    // need no deleting.
    if (c.pen) SelectObject(dc, GetStockObject(BLACK_PEN));
}

TEST(GradientFillDiff, SamePixelsAsOneCallPerBand)
{
    std::mt19937 rng(2024);
    int painted = 0;
    for (int trial = 0; trial < 900; ++trial) {
        const Kind& k = kKinds[trial % 6];
        // Passing trial / 6 changes the depth only after a full round of kinds. With trial itself,
        // parity would tie each kind to a single depth.
        Case c = RandomCase(rng, trial / 6);
        fill_test::Gradient g = RandomGradient(rng, k.type);
        Surface before(c.w, c.h, c.bpp), now(c.w, c.h, c.bpp);
        Prepare(before.dc, c);
        Prepare(now.dc, c);
        const std::vector<BYTE> blank = now.Bytes();
        const bool frame = rng() % 6 != 0; // else the polygon set's bounds
        // The painters take a pointer to a record they could write to, so each gets its own copy.
        fill_test::Gradient g2 = g;
        k.before(before.dc, &c.outline, &c.set, g.data(), frame ? &c.frame : nullptr, nullptr, c.device, nullptr);
        k.now(now.dc, &c.outline, &c.set, g2.data(), frame ? &c.frame : nullptr, nullptr, c.device, nullptr);
        ASSERT_EQ(before.Bytes(), now.Bytes())
            << k.name << " trial " << trial << " size " << c.w << "x" << c.h << " frame " << c.frame.left << ","
            << c.frame.top << "," << c.frame.right << "," << c.frame.bottom << " device " << c.device << " clip "
            << c.clip << " map " << c.map << " rop " << c.rop << " pen " << c.pen << " steps "
            << g.data()->gradient.nSteps << " angle " << g.data()->gradient.fAngle;
        // Two painters that both draw nothing agree as well. Counting the trials that changed the
        // surface keeps the test from passing on empty cases alone.
        painted += now.Bytes() != blank ? 1 : 0;
    }
    EXPECT_GT(painted, 600); // most cases draw something
}

// Bands cut to a clip shape (Windows metafiles' form) stay as they were.
TEST(GradientFillDiff, BandsCutToAClipShapeMatch)
{
    std::mt19937 rng(77);
    for (int trial = 0; trial < 36; ++trial) {
        const Kind& k = kKinds[trial % 6];
        Case c = RandomCase(rng, trial);
        // Size and frame are fixed here and Prepare is not called, so the case's clip, mapping,
        // ROP2 code and pen play no part. Only its polygon set is still random.
        c.w = c.h = 48;
        c.frame = RECT{2, 3, 44, 40};
        // Radius 18 around (24, 22) spans 6 to 42 across and 4 to 40 down, which stays within the
        // frame.
        std::vector<POINT> pts = StarShape(rng, 24, 22, 18);
        std::vector<INT> types(pts.size(), MPT_LINE);
        types.back() = MPT_END;
        tagMEGAPLINE line{pts.data(), types.data(), static_cast<INT>(pts.size()), 1};
        tagMEGAPPLINE clip{&line, 1};
        fill_test::Gradient g = RandomGradient(rng, k.type), g2 = g;
        Surface before(c.w, c.h, 32), now(c.w, c.h, 32);
        k.before(before.dc, &c.outline, &c.set, g.data(), &c.frame, nullptr, 4, &clip);
        k.now(now.dc, &c.outline, &c.set, g2.data(), &c.frame, nullptr, 4, &clip);
        ASSERT_EQ(before.Bytes(), now.Bytes()) << k.name << " trial " << trial;
    }
}

// The gradient comes by value, so each recording starts from the same record whatever the painter
// does to it.
std::vector<BYTE> Emf(const Kind& k, bool reference, fill_test::Gradient g, Case& c, DWORD device)
{
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    SelectObject(dc, GetStockObject(NULL_PEN));
    (reference ? k.before : k.now)(dc, &c.outline, &c.set, g.data(), &c.frame, nullptr, device, nullptr);
    // Closing ends the DC and hands back the metafile, which has to be deleted separately.
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    // Without a buffer the call returns the size needed; the second call then fills the vector.
    std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
    DeleteEnhMetaFile(emf);
    return bits;
}

std::vector<BYTE> Wmf(const Kind& k, bool reference, fill_test::Gradient g, Case& c, DWORD device)
{
    HDC dc = CreateMetaFileA(nullptr);
    SelectObject(dc, GetStockObject(NULL_PEN));
    (reference ? k.before : k.now)(dc, &c.outline, &c.set, g.data(), &c.frame, nullptr, device, nullptr);
    HMETAFILE wmf = CloseMetaFile(dc);
    std::vector<BYTE> bits(GetMetaFileBitsEx(wmf, 0, nullptr));
    GetMetaFileBitsEx(wmf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(wmf);
    return bits;
}

// Metafiles take the bands as they always did, call for call.
TEST(GradientFillDiff, MetafilesRecordTheSameCalls)
{
    std::mt19937 rng(9);
    for (int trial = 0; trial < 60; ++trial) {
        const Kind& k = kKinds[trial % 6];
        Case c = RandomCase(rng, trial);
        fill_test::Gradient g = RandomGradient(rng, k.type);
        static const DWORD kDevices[] = {0, 1, 2, 4, 5};
        const DWORD device = kDevices[rng() % 5];
        // Comparing the raw bytes covers the number, the order and the arguments of the recorded
        // calls, even where a difference would not show in the picture.
        ASSERT_EQ(Emf(k, true, g, c, device), Emf(k, false, g, c, device)) << k.name << " trial " << trial;
        ASSERT_EQ(Wmf(k, true, g, c, device), Wmf(k, false, g, c, device)) << k.name << " trial " << trial;
    }
}

} // namespace
