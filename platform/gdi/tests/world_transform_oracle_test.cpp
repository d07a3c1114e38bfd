// Enhanced metafiles with rotating and shearing world transforms, written by
// another writer (libUEMF), played by our player onto a bitmap and compared
// with emf2svg-conv's reading of the same file rasterised by rsvg-convert.
// Edges are allowed to differ (the other rendering is anti-aliased): a pixel
// counts as different when no pixel within kReach of it in the other picture
// has its colour; the different ones must stay a small part of the ink.
#include "win/gdi.h"
#include "kv_test_scratch.h"
#include "win/gdi_text.h"
#include "win/metafile.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

extern "C" {
#include <uemf.h>
#include <uemf_utf.h>
}

namespace {

namespace fs = std::filesystem;

constexpr int kW = 200, kH = 200;
constexpr int kReach = 2;        // pixels an edge may move
constexpr int kColourSlack = 60; // per channel, for anti-aliased edges and colour rounding

bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

U_COLORREF colour(uint8_t r, uint8_t g, uint8_t b)
{
    return colorref3_set(r, g, b);
}

// An enhanced metafile being written: one logical unit is one device pixel,
// the frame is the kW x kH picture.
class EmfWriter {
public:
    explicit EmfWriter(const std::string& path)
    {
        ok_ = emf_start(path.c_str(), 1 << 16, 1 << 16, &et_) == 0 && htable_create(64, 64, &eht_) == 0;
        if (!ok_) return;
        // 1000 pixels are 250 mm: a pixel is 25 hundredths of a millimetre.
        const U_RECTL bounds = rectl_set(point32_set(0, 0), point32_set(kW - 1, kH - 1));
        const U_RECTL frame = rectl_set(point32_set(0, 0), point32_set(kW * 25 - 1, kH * 25 - 1));
        add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(1000, 1000), sizel_set(250, 250), 0));
    }
    ~EmfWriter()
    {
        if (et_) emf_free(&et_);
        if (eht_) htable_free(&eht_);
    }
    void add(char* record)
    {
        if (ok_ && record) ok_ = emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), et_, 1) == 0;
    }
    EMFHANDLES* handles() { return eht_; }
    void select(uint32_t object) { add(selectobject_set(object, eht_)); }
    void selectStock(uint32_t stock) { add(U_EMRSELECTOBJECT_set(stock)); }
    uint32_t brush(U_COLORREF c)
    {
        uint32_t h = 0;
        add(createbrushindirect_set(&h, eht_, logbrush_set(U_BS_SOLID, c, 0)));
        return h;
    }
    // A geometric pen of the width (logical units), flat ends, mitred joins;
    // a solid one, or one that keeps within the frame of a shape.
    uint32_t widePen(uint32_t width, U_COLORREF c, uint32_t style = U_PS_SOLID)
    {
        uint32_t h = 0;
        PU_EXTLOGPEN elp = extlogpen_set(U_PS_GEOMETRIC | style | U_PS_ENDCAP_FLAT | U_PS_JOIN_MITER, width, U_BS_SOLID,
                                         c, 0, 0, nullptr);
        add(extcreatepen_set(&h, eht_, nullptr, 0, nullptr, elp));
        std::free(elp);
        return h;
    }
    void world(double m11, double m12, double m21, double m22, double dx, double dy)
    {
        add(U_EMRSETWORLDTRANSFORM_set(xform_set(static_cast<U_FLOAT>(m11), static_cast<U_FLOAT>(m12),
                                                 static_cast<U_FLOAT>(m21), static_cast<U_FLOAT>(m22),
                                                 static_cast<U_FLOAT>(dx), static_cast<U_FLOAT>(dy))));
    }
    // A turn by deg degrees (clockwise on the screen) about (cx, cy).
    void rotateAbout(double deg, double cx, double cy)
    {
        const double a = deg * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
        world(c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy);
    }
    bool finish()
    {
        add(U_EMREOF_set(0, nullptr, et_));
        return ok_ && emf_finish(et_, eht_) == 0;
    }

private:
    EMFTRACK* et_ = nullptr;
    EMFHANDLES* eht_ = nullptr;
    bool ok_ = false;
};

U_RECTL box(int l, int t, int r, int b)
{
    return rectl_set(point32_set(l, t), point32_set(r, b));
}

// Our player's picture of the file on white.
QImage playOurs(const std::string& path)
{
    QImage out;
    HENHMETAFILE emf = GetEnhMetaFileA(path.c_str());
    if (!emf) return out;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kW;
    bmi.bmiHeader.biHeight = -kH;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    const RECT rect{0, 0, kW, kH};
    if (PlayEnhMetaFile(dc, emf, &rect))
        out = QImage(static_cast<const uchar*>(bits), kW, kH, kW * 4, QImage::Format_RGB32).copy();
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    DeleteEnhMetaFile(emf);
    return out;
}

// The other reader's picture of the file on white.
QImage playTheirs(const std::string& path)
{
    const std::string svg = path + ".svg", png = path + ".png";
    if (std::system(("emf2svg-conv -i '" + path + "' -o '" + svg + "' >/dev/null 2>&1").c_str()) != 0) return {};
    // At the SVG's own size (emf2svg-conv gives the bounds less one pixel),
    // on a white page of the picture's size.
    const std::string raster = "rsvg-convert -b white -o '" + png + "' '" + svg + "' >/dev/null 2>&1";
    if (std::system(raster.c_str()) != 0) return {};
    const QImage img(QString::fromStdString(png));
    if (img.isNull()) return img;
    QImage page(kW, kH, QImage::Format_RGB32);
    page.fill(Qt::white);
    for (int y = 0; y < std::min(kH, img.height()); ++y)
        for (int x = 0; x < std::min(kW, img.width()); ++x) page.setPixel(x, y, img.pixel(x, y));
    return page;
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= kColourSlack && std::abs(qGreen(a) - qGreen(b)) <= kColourSlack &&
           std::abs(qBlue(a) - qBlue(b)) <= kColourSlack;
}

bool white(QRgb c)
{
    return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
}

// A colour that lies between two others (an anti-aliased edge between them).
bool between(QRgb c, QRgb p, QRgb q)
{
    const double d[3] = {double(qRed(q) - qRed(p)), double(qGreen(q) - qGreen(p)), double(qBlue(q) - qBlue(p))};
    const double e[3] = {double(qRed(c) - qRed(p)), double(qGreen(c) - qGreen(p)), double(qBlue(c) - qBlue(p))};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t = dd > 0 ? std::clamp((e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / dd, 0.0, 1.0) : 0.0;
    for (int i = 0; i < 3; ++i)
        if (std::abs(e[i] - t * d[i]) > kColourSlack) return false;
    return true;
}

// Pixels of a that no pixel of b within kReach matches, nor a blend of two.
int unmatched(const QImage& a, const QImage& b)
{
    int n = 0;
    std::vector<QRgb> around;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb c = a.pixel(x, y);
            around.clear();
            for (int dy = -kReach; dy <= kReach; ++dy)
                for (int dx = -kReach; dx <= kReach; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < b.width() && v < b.height()) around.push_back(b.pixel(u, v));
                }
            bool found = false;
            for (size_t i = 0; i < around.size() && !found; ++i) {
                found = near(c, around[i]);
                for (size_t j = i + 1; j < around.size() && !found; ++j)
                    found = around[i] != around[j] && between(c, around[i], around[j]);
            }
            if (!found) ++n;
        }
    return n;
}

int ink(const QImage& a)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += white(a.pixel(x, y)) ? 0 : 1;
    return n;
}

// At most `allowed` of the ink of either picture is unmatched in the other.
void expectMatch(const char* name, const QImage& ours, const QImage& theirs, double allowed)
{
    ASSERT_FALSE(ours.isNull());
    ASSERT_FALSE(theirs.isNull());
    const int inkOurs = ink(ours), inkTheirs = ink(theirs);
    ASSERT_GT(inkTheirs, 1000) << "the other rendering of " << name << " is empty";
    const int missing = unmatched(theirs, ours), extra = unmatched(ours, theirs);
    EXPECT_LE(missing, allowed * inkTheirs) << name << ": their ink " << inkTheirs << ", ours " << inkOurs;
    EXPECT_LE(extra, allowed * inkTheirs) << name << ": their ink " << inkTheirs << ", ours " << inkOurs;
    ::testing::Test::RecordProperty(std::string(name) + "_unmatched_per_mille",
                                    static_cast<int>(1000.0 * std::max(missing, extra) / inkTheirs));
}

std::string writeEmf(const char* name, const std::function<void(EmfWriter&)>& draw)
{
    const std::string path = (KvTestScratch() / (std::string(name) + ".emf")).string();
    EmfWriter w(path);
    draw(w);
    return w.finish() ? path : std::string();
}

bool haveOtherReader()
{
    return haveTool("emf2svg-conv") && haveTool("rsvg-convert");
}
#define REQUIRE_OTHER_READER()                                                                                         \
    if (!haveOtherReader()) GTEST_SKIP() << "emf2svg and librsvg2-bin (scripts/deps.txt) are not installed"

// Writes the drawing, plays it both ways and compares.
void expectSamePicture(const char* name, const std::function<void(EmfWriter&)>& draw, double allowed = 0.02)
{
    const std::string path = writeEmf(name, draw);
    ASSERT_FALSE(path.empty());
    expectMatch(name, playOurs(path), playTheirs(path), allowed);
}

// The same drawing made through QPainter with the same transform, the oracle
// where the other reader falls short (it ignores the transform of clip
// rectangles and smooths bitmaps).
QImage painted(const std::function<void(QPainter&)>& draw)
{
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    draw(p);
    return img;
}

QTransform turnAbout(double deg, double cx, double cy)
{
    return QTransform().translate(cx, cy).rotate(deg).translate(-cx, -cy);
}

// Filled shapes without a pen.
void shapes(EmfWriter& w)
{
    w.selectStock(U_NULL_PEN);
    w.select(w.brush(colour(220, 0, 0)));
    w.add(U_EMRRECTANGLE_set(box(30, 40, 120, 90)));
    w.select(w.brush(colour(0, 0, 220)));
    w.add(U_EMRELLIPSE_set(box(110, 60, 190, 110)));
    w.select(w.brush(colour(0, 160, 0)));
    const U_POINT16 tri[] = {{40, 120}, {110, 120}, {70, 180}};
    w.add(U_EMRPOLYGON16_set(box(40, 120, 110, 180), 3, tri));
}

// The shapes under a turn of 30 degrees.
void rotatedShapes(EmfWriter& w)
{
    w.rotateAbout(30, 100, 100);
    shapes(w);
}

TEST(WorldTransformOracle, RotatedShapesMatchTheOtherReader)
{
    REQUIRE_OTHER_READER();
    expectSamePicture("rotated_shapes", rotatedShapes);
}

// The comparison tells a turned picture from an unturned one.
TEST(WorldTransformOracle, TheComparisonSeesAMissingTurn)
{
    REQUIRE_OTHER_READER();
    const std::string turned = (KvTestScratch() / "turned.emf").string();
    {
        EmfWriter w(turned);
        rotatedShapes(w);
        ASSERT_TRUE(w.finish());
    }
    const QImage theirs = playTheirs(turned);
    ASSERT_FALSE(theirs.isNull());
    // Ours of the same shapes with no turn at all.
    const std::string plain = (KvTestScratch() / "plain.emf").string();
    {
        EmfWriter w(plain);
        shapes(w);
        ASSERT_TRUE(w.finish());
    }
    const QImage ours = playOurs(plain);
    ASSERT_FALSE(ours.isNull());
    EXPECT_GT(unmatched(theirs, ours), 0.2 * ink(theirs));
}

// Lines with a wide geometric pen under a turn: polyline, Bezier curve and
// an elliptic arc; the pen's width turns and scales with the picture.
TEST(WorldTransformOracle, WidePensTurnAndScale)
{
    REQUIRE_OTHER_READER();
    expectSamePicture("wide_pens", [](EmfWriter& w) {
        // A turn of -40 degrees about the centre after a scale of 1.5.
        w.rotateAbout(-40, 100, 100);
        w.add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1.5f, 0, 0, 1.5f, -40, -40), U_MWT_LEFTMULTIPLY));
        w.select(w.widePen(6, colour(0, 0, 0)));
        w.selectStock(U_NULL_BRUSH);
        const U_POINT16 zig[] = {{40, 50}, {70, 90}, {100, 50}, {130, 90}};
        w.add(U_EMRPOLYLINE16_set(box(40, 50, 130, 90), 4, zig));
        w.select(w.widePen(4, colour(200, 0, 0)));
        const U_POINT16 curve[] = {{40, 120}, {70, 100}, {100, 160}, {140, 120}};
        w.add(U_EMRPOLYBEZIER16_set(box(40, 100, 140, 160), 4, curve));
        w.select(w.widePen(5, colour(0, 120, 0)));
        // Under half a turn: the other reader draws only the shorter arcs right.
        w.add(U_EMRARC_set(box(60, 14, 100, 54), point32_set(100, 34), point32_set(60, 14)));
    });
}

// A shear and unequal scales: the rectangle becomes a parallelogram, the
// ellipse a turned ellipse.
TEST(WorldTransformOracle, ShearedShapesMatchTheOtherReader)
{
    REQUIRE_OTHER_READER();
    expectSamePicture("sheared_shapes", [](EmfWriter& w) {
        w.selectStock(U_NULL_PEN);
        w.world(1.2, 0.3, 0.6, 0.9, -20, 0);
        w.select(w.brush(colour(220, 120, 0)));
        w.add(U_EMRRECTANGLE_set(box(20, 20, 90, 80)));
        w.select(w.brush(colour(120, 0, 160)));
        w.add(U_EMRELLIPSE_set(box(60, 100, 140, 150)));
        w.select(w.brush(colour(0, 140, 140)));
        w.add(U_EMRROUNDRECT_set(box(100, 20, 150, 80), sizel_set(20, 20)));
    });
}

// A clip rectangle set under a turn clips to the turned rectangle, also once
// the transform is back to the identity.
TEST(WorldTransformOracle, ClipRectangleSetUnderATurn)
{
    const std::string path = writeEmf("turned_clip", [](EmfWriter& w) {
        w.selectStock(U_NULL_PEN);
        w.rotateAbout(25, 100, 100);
        w.add(U_EMRINTERSECTCLIPRECT_set(box(50, 40, 150, 160)));
        w.world(1, 0, 0, 1, 0, 0);
        w.select(w.brush(colour(0, 90, 200)));
        w.add(U_EMRRECTANGLE_set(box(0, 0, 200, 102)));
        w.select(w.brush(colour(200, 200, 0)));
        w.add(U_EMRRECTANGLE_set(box(0, 100, 200, 200)));
    });
    ASSERT_FALSE(path.empty());
    const QImage theirs = painted([](QPainter& p) {
        p.setTransform(turnAbout(25, 100, 100));
        p.setClipRect(QRectF(50, 40, 100, 120));
        p.resetTransform();
        p.fillRect(QRectF(0, 0, 200, 100), QColor(0, 90, 200));
        p.fillRect(QRectF(0, 100, 200, 100), QColor(200, 200, 0));
    });
    expectMatch("turned_clip", playOurs(path), theirs, 0.02);
}

// A bitmap stretched onto a turned rectangle: each source pixel becomes a
// turned square.
TEST(WorldTransformOracle, BitmapOntoATurnedRectangle)
{
    constexpr int n = 4;
    const QRgb palette[4] = {qRgb(220, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 220), qRgb(230, 200, 0)};
    auto at = [&](int x, int y) { return palette[(x + 2 * y) % 4]; }; // y from the top
    const std::string path = writeEmf("turned_bitmap", [&](EmfWriter& w) {
        w.rotateAbout(20, 100, 100);
        // 24-bit pixels, bottom-up rows padded to four bytes.
        constexpr int stride = 12;
        char px[stride * n];
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const QRgb c = at(x, n - 1 - y);
                char* p = px + y * stride + x * 3;
                p[0] = static_cast<char>(qBlue(c));
                p[1] = static_cast<char>(qGreen(c));
                p[2] = static_cast<char>(qRed(c));
            }
        const U_BITMAPINFOHEADER bih = bitmapinfoheader_set(n, n, 1, U_BCBM_COLOR24, U_BI_RGB, 0, 2835, 2835, 0, 0);
        PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
        w.add(U_EMRSTRETCHDIBITS_set(box(40, 40, 160, 160), point32_set(40, 40), point32_set(120, 120),
                                     point32_set(0, 0), point32_set(n, n), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, sizeof px,
                                     px));
        std::free(bmi);
    });
    ASSERT_FALSE(path.empty());
    QImage source(n, n, QImage::Format_RGB32);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) source.setPixel(x, y, at(x, y));
    const QImage theirs = painted([&](QPainter& p) {
        p.setTransform(turnAbout(20, 100, 100));
        p.drawImage(QRectF(40, 40, 120, 120), source);
    });
    expectMatch("turned_bitmap", playOurs(path), theirs, 0.02);
}

// Text under a turn and a shear: the glyphs turn and slant with the picture,
// the run follows its baseline. The advances are the font's own (our layer's
// widths of the same face), written into the file as the other writer does.
TEST(WorldTransformOracle, TextTurnsWithThePicture)
{
    REQUIRE_OTHER_READER();
    const char* face = "DejaVu Sans";
    const char* text = "Kavren";
    const int height = 40;
    // The widths of the characters in that face.
    std::vector<uint32_t> dx;
    {
        HDC dc = CreateCompatibleDC(nullptr);
        LOGFONTA lf{};
        lf.lfHeight = -height;
        std::strcpy(lf.lfFaceName, face);
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        for (const char* c = text; *c; ++c) {
            SIZE sz{};
            GetTextExtentPoint32A(dc, c, 1, &sz);
            dx.push_back(static_cast<uint32_t>(sz.cx));
        }
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    expectSamePicture("turned_text", [&](EmfWriter& w) {
        w.rotateAbout(-35, 100, 100);
        w.add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, -0.3f, 1, 30, 0), U_MWT_LEFTMULTIPLY));
        uint16_t* name = U_Utf8ToUtf16le(face, 0, nullptr);
        const U_LOGFONT lf =
            logfont_set(-height, 0, 0, 0, U_FW_NORMAL, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                        U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH | U_FF_DONTCARE, name);
        U_LOGFONT_PANOSE elfw = logfont_panose_set(lf, name, nullptr, 0, U_PAN_ALL1);
        uint32_t font = 0;
        w.add(extcreatefontindirectw_set(&font, w.handles(), nullptr, reinterpret_cast<char*>(&elfw)));
        w.select(font);
        w.add(U_EMRSETTEXTCOLOR_set(colour(0, 0, 160)));
        w.add(U_EMRSETBKMODE_set(U_TRANSPARENT));
        uint16_t* str = U_Utf8ToUtf16le(text, 0, nullptr);
        const uint32_t n = static_cast<uint32_t>(wchar16len(str));
        char* run = emrtext_set(point32_set(40, 110), n, 2, str, U_ETO_NONE, U_RCL_DEF, dx.data());
        w.add(U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_ADVANCED, 1, 1, reinterpret_cast<PU_EMRTEXT>(run)));
        std::free(run);
        std::free(str);
        std::free(name);
    });
}

// A pie, a chord and a wide-pen arc of small circles, magnified eight times
// under turns and shears: a logical unit covers eight pixels, so the curves
// must go through the transform with their points' fractions, as the exact
// curve does, not rounded to logical units first.
TEST(WorldTransformOracle, MagnifiedArcsFollowTheExactCurve)
{
    constexpr double k = 8;
    const double c30 = std::cos(std::numbers::pi / 6), s30 = std::sin(std::numbers::pi / 6);
    const double c65 = std::cos(-65 * std::numbers::pi / 180), s65 = std::sin(-65 * std::numbers::pi / 180);
    const double c135 = std::cos(135 * std::numbers::pi / 180), s135 = std::sin(135 * std::numbers::pi / 180);
    const struct {
        const char* name;
        double m11, m12, m21, m22;
    } cases[] = {
        {"turn_30", k * c30, k * s30, -k * s30, k * c30},
        {"turn_-65", k * c65, k * s65, -k * s65, k * c65},
        {"turn_135", k * c135, k * s135, -k * s135, k * c135},
        {"shear_x", k, 0, 0.45 * k, k},
        {"shear_y", k, -0.35 * k, 0, k},
        {"turn_30_shear_x", k * c30, k * s30, k * (0.4 * c30 - s30), k * (0.4 * s30 + c30)},
    };
    // Radials through whole logical points; the curves' angles are theirs.
    const U_POINTL pieFrom = point32_set(87, -50), pieTo = point32_set(26, 97); // ~30 to ~255 degrees
    const U_POINTL chordFrom = point32_set(-71, -71), chordTo = point32_set(71, 71);
    const U_POINTL arcFrom = point32_set(-94, 34), arcTo = point32_set(34, -94);
    auto degrees = [](U_POINTL p) { return std::atan2(-double(p.y), double(p.x)) * 180 / std::numbers::pi; };
    auto sweep = [&](U_POINTL a, U_POINTL b) {
        double d = degrees(b) - degrees(a);
        while (d <= 0) d += 360;
        return d;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeEmf(c.name, [&](EmfWriter& w) {
            w.world(c.m11, c.m12, c.m21, c.m22, 100, 100);
            w.selectStock(U_NULL_PEN);
            w.select(w.brush(colour(220, 0, 0)));
            w.add(U_EMRPIE_set(box(-10, -10, 10, 10), pieFrom, pieTo));
            w.select(w.brush(colour(0, 0, 220)));
            w.add(U_EMRCHORD_set(box(-4, -4, 4, 4), chordFrom, chordTo));
            w.select(w.widePen(1, colour(0, 150, 0)));
            w.selectStock(U_NULL_BRUSH);
            w.add(U_EMRARC_set(box(-7, -7, 7, 7), arcFrom, arcTo));
        });
        ASSERT_FALSE(path.empty());
        const QImage exact = painted([&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(QTransform(c.m11, c.m12, c.m21, c.m22, 100, 100));
            QPainterPath pie(QPointF(0, 0));
            pie.arcTo(QRectF(-10, -10, 20, 20), degrees(pieFrom), sweep(pieFrom, pieTo));
            pie.closeSubpath();
            p.fillPath(pie, QColor(220, 0, 0));
            QPainterPath chord;
            chord.arcMoveTo(QRectF(-4, -4, 8, 8), degrees(chordFrom));
            chord.arcTo(QRectF(-4, -4, 8, 8), degrees(chordFrom), sweep(chordFrom, chordTo));
            chord.closeSubpath();
            p.fillPath(chord, QColor(0, 0, 220));
            QPainterPath arc;
            arc.arcMoveTo(QRectF(-7, -7, 14, 14), degrees(arcFrom));
            arc.arcTo(QRectF(-7, -7, 14, 14), degrees(arcFrom), sweep(arcFrom, arcTo));
            p.strokePath(arc, QPen(QColor(0, 150, 0), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        });
        // Curves rounded to logical units first leave some 2 % of the ink unmatched.
        expectMatch(c.name, playOurs(path), exact, 0.005);
    }
}

// A rectangle, a rounded rectangle and an ellipse outlined with a wide
// inside-frame pen under turns (one scaled as well): the pen's outer edge
// meets the turned box, as it meets the upright one, and is not centred on it.
TEST(WorldTransformOracle, InsideFramePensStayInsideTurnedShapes)
{
    const struct {
        const char* name;
        double degrees, scale;
    } cases[] = {{"inside_20", 20, 1}, {"inside_-45", -45, 1}, {"inside_110", 110, 1}, {"inside_35_scaled", 35, 1.4}};
    const double width = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeEmf(c.name, [&](EmfWriter& w) {
            w.rotateAbout(c.degrees, 100, 100);
            w.add(U_EMRMODIFYWORLDTRANSFORM_set(
                xform_set(float(c.scale), 0, 0, float(c.scale), float(100 - 100 * c.scale), float(100 - 100 * c.scale)),
                U_MWT_LEFTMULTIPLY));
            w.select(w.widePen(static_cast<uint32_t>(width), colour(0, 0, 0), U_PS_INSIDEFRAME));
            w.select(w.brush(colour(230, 200, 0)));
            w.add(U_EMRRECTANGLE_set(box(40, 40, 110, 90)));
            w.add(U_EMRROUNDRECT_set(box(120, 40, 170, 100), sizel_set(30, 30)));
            w.add(U_EMRELLIPSE_set(box(60, 110, 150, 170)));
        });
        ASSERT_FALSE(path.empty());
        const QImage exact = painted([&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(turnAbout(c.degrees, 100, 100));
            p.translate(100, 100);
            p.scale(c.scale, c.scale);
            p.translate(-100, -100);
            const QPen pen(QColor(0, 0, 0), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            const double d = width / 2;
            auto shape = [&](const QPainterPath& fill, const QPainterPath& line) {
                p.fillPath(fill, QColor(230, 200, 0));
                p.strokePath(line, pen);
            };
            QPainterPath a, b;
            a.addRect(QRectF(40, 40, 70, 50));
            b.addRect(QRectF(40 + d, 40 + d, 70 - 2 * d, 50 - 2 * d));
            shape(a, b);
            QPainterPath c1, c2;
            c1.addRoundedRect(QRectF(120, 40, 50, 60), 15, 15);
            c2.addRoundedRect(QRectF(120 + d, 40 + d, 50 - 2 * d, 60 - 2 * d), 15 - d, 15 - d);
            shape(c1, c2);
            QPainterPath e1, e2;
            e1.addEllipse(QRectF(60, 110, 90, 60));
            e2.addEllipse(QRectF(60 + d, 110 + d, 90 - 2 * d, 60 - 2 * d));
            shape(e1, e2);
        });
        expectMatch(c.name, playOurs(path), exact, 0.01);
    }
}

// A 24-bit DIB stretched under HALFTONE onto a turned or sheared rectangle:
// a checkerboard of single pixels shrunk four times averages to grey, as it
// does upright, and four colour blocks enlarged thirty times blend smoothly
// from one to the next, as bilinear stretching (the oracle's smooth drawing)
// blends them; picking the nearest source pixel gives black and white
// speckles and hard-edged blocks.
TEST(WorldTransformOracle, HalftoneStretchingFiltersUnderATurn)
{
    struct Dib {
        int n;
        std::vector<char> bits; // bottom-up rows padded to four bytes
        QImage image;
    };
    auto dib = [](int n, const std::function<QRgb(int, int)>& at) { // at(x, y), y from the top
        Dib d{n, std::vector<char>(static_cast<size_t>(((n * 3 + 3) / 4) * 4 * n)), QImage(n, n, QImage::Format_RGB32)};
        const int stride = (n * 3 + 3) / 4 * 4;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const QRgb c = at(x, y);
                d.image.setPixel(x, y, c);
                char* p = d.bits.data() + (n - 1 - y) * stride + x * 3;
                p[0] = static_cast<char>(qBlue(c));
                p[1] = static_cast<char>(qGreen(c));
                p[2] = static_cast<char>(qRed(c));
            }
        return d;
    };
    const Dib checker = dib(128, [](int x, int y) { return (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); });
    const QRgb blocks[4] = {qRgb(220, 0, 0), qRgb(0, 180, 0), qRgb(0, 0, 220), qRgb(230, 200, 0)};
    const Dib coarse = dib(4, [&](int x, int y) { return blocks[(x + 2 * y) % 4]; });
    const struct {
        const char* name;
        const Dib& source;
        double m11, m12, m21, m22; // about the centre
    } cases[] = {
        {"halftone_shrunk_25", checker, 0.906, 0.423, -0.423, 0.906},
        {"halftone_shrunk_-60", checker, 0.5, -0.866, 0.866, 0.5},
        {"halftone_shrunk_sheared", checker, 1, 0, 0.5, 1},
        {"halftone_enlarged_30", coarse, 0.866, 0.5, -0.5, 0.866},
        {"halftone_enlarged_sheared", coarse, 1, 0.3, -0.4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.source.n;
        const double side = n == 128 ? 32 : 120; // logical units of the square
        const double l = 100 - side / 2;
        const QTransform turn(c.m11, c.m12, c.m21, c.m22, 100 - 100 * c.m11 - 100 * c.m21,
                              100 - 100 * c.m12 - 100 * c.m22);
        const std::string path = writeEmf(c.name, [&](EmfWriter& w) {
            w.world(turn.m11(), turn.m12(), turn.m21(), turn.m22(), turn.dx(), turn.dy());
            w.add(U_EMRSETSTRETCHBLTMODE_set(U_HALFTONE));
            const U_BITMAPINFOHEADER bih = bitmapinfoheader_set(n, n, 1, U_BCBM_COLOR24, U_BI_RGB, 0, 2835, 2835, 0, 0);
            PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
            const int li = static_cast<int>(l), si = static_cast<int>(side);
            w.add(U_EMRSTRETCHDIBITS_set(box(li, li, li + si, li + si), point32_set(li, li), point32_set(si, si),
                                         point32_set(0, 0), point32_set(n, n), U_DIB_RGB_COLORS, U_SRCCOPY, bmi,
                                         static_cast<uint32_t>(c.source.bits.size()),
                                         const_cast<char*>(c.source.bits.data())));
            std::free(bmi);
        });
        ASSERT_FALSE(path.empty());
        const QImage exact = painted([&](QPainter& p) {
            p.setTransform(turn);
            if (n == 128) {
                p.fillRect(QRectF(l, l, side, side), QColor(128, 128, 128)); // the checkerboard's mean
            } else {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(l, l, side, side), c.source.image);
            }
        });
        expectMatch(c.name, playOurs(path), exact, 0.01);
    }
}

} // namespace
