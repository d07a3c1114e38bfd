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
    // A geometric pen of the width (logical units), flat ends, mitred joins.
    uint32_t widePen(uint32_t width, U_COLORREF c)
    {
        uint32_t h = 0;
        PU_EXTLOGPEN elp = extlogpen_set(U_PS_GEOMETRIC | U_PS_SOLID | U_PS_ENDCAP_FLAT | U_PS_JOIN_MITER, width,
                                         U_BS_SOLID, c, 0, 0, nullptr);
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

// Writes the drawing, plays it both ways and compares: at most `allowed` of
// the ink of either picture is unmatched in the other.
void expectSamePicture(const char* name, const std::function<void(EmfWriter&)>& draw, double allowed = 0.02)
{
    if (!haveTool("emf2svg-conv")) GTEST_SKIP() << "emf2svg (scripts/deps.txt) is not installed";
    if (!haveTool("rsvg-convert")) GTEST_SKIP() << "librsvg2-bin (scripts/deps.txt) is not installed";
    const std::string path = (KvTestScratch() / (std::string(name) + ".emf")).string();
    {
        EmfWriter w(path);
        draw(w);
        ASSERT_TRUE(w.finish());
    }
    const QImage ours = playOurs(path), theirs = playTheirs(path);
    ASSERT_FALSE(ours.isNull());
    ASSERT_FALSE(theirs.isNull());
    const int inkOurs = ink(ours), inkTheirs = ink(theirs);
    ASSERT_GT(inkTheirs, 1000) << "the other reader drew nothing of " << name;
    const int missing = unmatched(theirs, ours), extra = unmatched(ours, theirs);
    if (const char* keep = std::getenv("KV_WORLD_KEEP")) {
        ours.save(QString::fromStdString(std::string(keep) + "/" + name + "_ours.png"));
        theirs.save(QString::fromStdString(std::string(keep) + "/" + name + "_theirs.png"));
        fs::copy_file(path + ".svg", std::string(keep) + "/" + name + ".svg", fs::copy_options::overwrite_existing);
        fs::copy_file(path, std::string(keep) + "/" + name + ".emf", fs::copy_options::overwrite_existing);
    }
    EXPECT_LE(missing, allowed * inkTheirs) << name << ": their ink " << inkTheirs << ", ours " << inkOurs;
    EXPECT_LE(extra, allowed * inkTheirs) << name << ": their ink " << inkTheirs << ", ours " << inkOurs;
}

// Filled shapes without a pen under a turn of 30 degrees.
void rotatedShapes(EmfWriter& w)
{
    w.selectStock(U_NULL_PEN);
    w.rotateAbout(30, 100, 100);
    w.select(w.brush(colour(220, 0, 0)));
    w.add(U_EMRRECTANGLE_set(box(30, 40, 120, 90)));
    w.select(w.brush(colour(0, 0, 220)));
    w.add(U_EMRELLIPSE_set(box(110, 60, 190, 110)));
    w.select(w.brush(colour(0, 160, 0)));
    const U_POINT16 tri[] = {{40, 120}, {110, 120}, {70, 180}};
    w.add(U_EMRPOLYGON16_set(box(40, 120, 110, 180), 3, tri));
}

TEST(WorldTransformOracle, RotatedShapesMatchTheOtherReader)
{
    expectSamePicture("rotated_shapes", rotatedShapes);
}

} // namespace
