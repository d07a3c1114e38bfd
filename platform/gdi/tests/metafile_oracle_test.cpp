// Our metafiles as other readers see them: a page of object kinds recorded
// into a Windows metafile file (with a placeable header) and an enhanced
// metafile file, converted to SVG by wmf2svg (libwmf-bin) and emf2svg-conv
// (emf2svg); each object's box in the SVG matches the object within one unit.
#include "win/gdi.h"
#include "kv_test_scratch.h"
#include "win/gdi_text.h"
#include "win/metafile.h"
#include "win/metafile_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Page size in logical units. The boxes in kObjects use the same units, and expectObjects divides
// the frame's SVG size by these two numbers to get its scale.
constexpr int kPageW = 200, kPageH = 100;

struct Box {
    double l, t, r, b;
    double w() const { return r - l; }
    double h() const { return b - t; }
};

// One object drawPage draws and the box its outline should fill. The coordinates in drawPage and
// these boxes must be changed together.
struct Expected {
    const char* what;
    Box box;
};

// Object kinds and where they lie; the frame first, with a null brush.
const Expected kObjects[] = {
    {"frame", {0, 0, kPageW, kPageH}},         {"rectangle", {10, 10, 60, 40}}, {"ellipse", {70, 10, 130, 50}},
    {"rounded rectangle", {140, 10, 190, 40}}, {"polygon", {10, 60, 50, 90}},   {"polyline", {60, 60, 120, 90}},
    {"poly-polygon", {130, 55, 195, 95}},
};

void drawPage(HDC dc)
{
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 200));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, kPageW, kPageH);
    SelectObject(dc, brush);
    Rectangle(dc, 10, 10, 60, 40);
    Ellipse(dc, 70, 10, 130, 50);
    RoundRect(dc, 140, 10, 190, 40, 10, 10);
    // The extremes of the points give the expected box: x runs from 10 to 50 and y from 60 to 90,
    // so the polygon's box is 10, 60, 50, 90.
    const POINT tri[] = {{10, 60}, {50, 60}, {30, 90}};
    Polygon(dc, tri, 3);
    const POINT line[] = {{60, 60}, {100, 90}, {120, 60}};
    Polyline(dc, line, 3);
    // Both triangles lie in one array and counts splits it three and three. They are expected as
    // one shape, so the box is their union: left 130 and top 55 come from the first, right 195
    // from the second, bottom 95 from the first.
    const POINT two[] = {{130, 55}, {160, 55}, {145, 95}, {165, 60}, {195, 60}, {180, 90}};
    const INT counts[] = {3, 3};
    PolyPolygon(dc, two, counts, 2);
    LOGFONTA lf{};
    lf.lfHeight = -12;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    TextOutA(dc, 70, 70, "Kavren", 6);
    // The old objects go back before the deletes, because GDI does not delete a pen, brush or font
    // while a DC has it selected.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(font);
    DeleteObject(pen);
    DeleteObject(brush);
}

bool haveTool(const char* name)
{
    // The shell's own lookup answers through its exit status, 0 when the name resolves, so the
    // tool itself is not run. The tests use this to skip instead of failing.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readAll(const std::string& path)
{
    // A file that cannot be opened yields an empty string, which expectObjects then reports as
    // having no shapes.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double attr(const std::string& element, const char* name)
{
    // The leading whitespace in the pattern keeps "x" from matching the end of "cx" or "rx", and
    // "width" from matching "stroke-width". An attribute that is absent reads as 0, which is also
    // SVG's default for x and y.
    const std::regex re(std::string("\\s") + name + "=\"([-0-9.eE+]+)\"");
    std::smatch m;
    return std::regex_search(element, m, re) ? std::stod(m[1]) : 0.0;
}

Box boxOfNumbers(const std::string& text)
{
    // Coordinate pairs; path commands and separators between them.
    static const std::regex num("[-+]?[0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?");
    // Letters and commas merely separate numbers, so "M10,60 L50,60" becomes 10, 60, 50, 60.
    std::vector<double> v;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), num); it != std::sregex_iterator(); ++it)
        v.push_back(std::stod(it->str()));
    // Starts inside out, so that the first pair sets all four sides.
    Box b{1e9, 1e9, -1e9, -1e9};
    // Takes the numbers two at a time as x and y. Control points of curves count as well; for an
    // ellipse made of four quarter curves they lie on the edges of its box, so the box stays
    // right.
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        b.l = std::min(b.l, v[i]);
        b.r = std::max(b.r, v[i]);
        b.t = std::min(b.t, v[i + 1]);
        b.b = std::max(b.b, v[i + 1]);
    }
    return b;
}

// The boxes of the SVG's shapes, in its own units.
std::vector<Box> shapeBoxes(const std::string& svg)
{
    std::vector<Box> out;
    // Captures the element's name and its attribute text up to the closing bracket; the branches
    // below read the geometry from that text.
    static const std::regex element("<(rect|ellipse|polygon|polyline|path)\\b([^>]*)>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
        const std::string kind = (*it)[1], body = (*it)[2];
        if (body.find("clip") != std::string::npos && kind == "path" && body.find("stroke") == std::string::npos)
            continue; // a clip path's own outline
        if (kind == "rect") {
            const double x = attr(body, "x"), y = attr(body, "y");
            out.push_back(Box{x, y, x + attr(body, "width"), y + attr(body, "height")});
        } else if (kind == "ellipse") {
            // The page's ellipse shows the conversion: centre 100, 30 with radii 30 and 20 gives
            // back 70, 10, 130, 50.
            const double cx = attr(body, "cx"), cy = attr(body, "cy"), rx = attr(body, "rx"), ry = attr(body, "ry");
            out.push_back(Box{cx - rx, cy - ry, cx + rx, cy + ry});
        } else {
            std::smatch m;
            static const std::regex pts("\\s(?:points|d)=\"([^\"]*)\"");
            if (std::regex_search(body, m, pts)) out.push_back(boxOfNumbers(m[1]));
        }
    }
    return out;
}

// Finds every object of the page among the SVG's shapes: the largest shape is
// the frame, which gives the SVG's scale and offset.
void expectObjects(const std::string& svg)
{
    std::vector<Box> boxes = shapeBoxes(svg);
    ASSERT_FALSE(boxes.empty()) << svg.substr(0, 400);
    // Picking by area works because the frame spans the whole page and the other objects lie
    // inside it.
    const Box frame = *std::max_element(boxes.begin(), boxes.end(),
                                        [](const Box& a, const Box& b) { return a.w() * a.h() < b.w() * b.h(); });
    // An SVG frame 400 units wide gives sx = 2, so a shape whose left edge is 20 units right of
    // the frame's comes out at page x = 10.
    const double sx = frame.w() / kPageW, sy = frame.h() / kPageH;
    // Both scales are divisors below, so a frame without width or height has to end the check
    // here.
    ASSERT_GT(sx, 0);
    ASSERT_GT(sy, 0);
    for (const Expected& e : kObjects) {
        SCOPED_TRACE(e.what);
        bool found = false;
        std::string seen;
        for (const Box& b : boxes) {
            const Box n{(b.l - frame.l) / sx, (b.t - frame.t) / sy, (b.r - frame.l) / sx, (b.b - frame.t) / sy};
            // All four sides must agree within one page unit, which leaves room for pen width and
            // rounding in the converter.
            if (std::abs(n.l - e.box.l) <= 1 && std::abs(n.t - e.box.t) <= 1 && std::abs(n.r - e.box.r) <= 1 &&
                std::abs(n.b - e.box.b) <= 1)
                found = true;
            // Collects the boxes in page units for the failure message, so that a near miss can be
            // told from a missing shape.
            char buf[96];
            std::snprintf(buf, sizeof buf, "(%.1f %.1f %.1f %.1f) ", n.l, n.t, n.r, n.b);
            seen += buf;
        }
        EXPECT_TRUE(found) << "boxes seen: " << seen;
    }
    // The text, whether one element holds it or one per character.
    std::string plain = std::regex_replace(svg, std::regex("<!\\[CDATA\\[|\\]\\]>"), "");
    std::string text;
    static const std::regex textElement("<text\\b[^>]*>\\s*([^<]*?)\\s*</text>");
    for (auto it = std::sregex_iterator(plain.begin(), plain.end(), textElement); it != std::sregex_iterator(); ++it)
        text += (*it)[1];
    EXPECT_NE(text.find("Kavren"), std::string::npos) << "text read: " << text;
}

TEST(MetafileOracle, WindowsMetafileWithPlaceableHeaderReadsBackInWmf2svg)
{
    if (!haveTool("wmf2svg")) GTEST_SKIP() << "libwmf-bin (scripts/deps.txt) is not installed";
    HDC dc = CreateMetaFileA(nullptr);
    // The window origin and extent go into the metafile as records and tell a reader the logical
    // size of the page.
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, kPageW, kPageH, nullptr);
    drawPage(dc);
    HMETAFILE mf = CloseMetaFile(dc);
    // The first call, without a buffer, returns the size; the second fills the vector. The bits
    // are then a copy, so the metafile can be deleted before they are written.
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);

    // The bits carry no physical size of their own. This header adds the page's right and bottom
    // edges and 96 units to the inch, and it has to come before the bits in the file.
    kvmeta::PlaceableHeader ph;
    ph.right = kPageW;
    ph.bottom = kPageH;
    ph.unitsPerInch = 96;
    uint8_t head[kvmeta::PlaceableHeader::kSize];
    ph.write(head);
    const std::string wmf = (KvTestScratch() / "kv_oracle.wmf").string();
    const std::string svg = wmf + ".svg";
    {
        // The block ends the stream's life, so the file is flushed and closed before wmf2svg opens
        // it.
        std::ofstream out(wmf, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        out.write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
    }
    ASSERT_EQ(std::system(("wmf2svg -o '" + svg + "' '" + wmf + "' >/dev/null 2>&1").c_str()), 0);
    const std::string text = readAll(svg);
    expectObjects(text);
    fs::remove(wmf);
    fs::remove(svg);
}

TEST(MetafileOracle, EnhancedMetafileReadsBackInEmf2svg)
{
    if (!haveTool("emf2svg-conv")) GTEST_SKIP() << "emf2svg (scripts/deps.txt) is not installed";
    const std::string emf = (KvTestScratch() / "kv_oracle.emf").string();
    const std::string svg = emf + ".svg";
    HDC ref = CreateCompatibleDC(nullptr);
    // The frame is in hundredths of a millimetre: pixels times the device's millimetres times 100,
    // over its pixels. With 320 mm across 1280 pixels, 200 pixels give 200 * 320 * 100 / 1280 =
    // 5000, or 50 mm. Multiplying first keeps the integer division from losing precision.
    const RECT frame{0, 0, kPageW * GetDeviceCaps(ref, HORZSIZE) * 100 / GetDeviceCaps(ref, HORZRES),
                     kPageH * GetDeviceCaps(ref, VERTSIZE) * 100 / GetDeviceCaps(ref, VERTRES)};
    HDC dc = CreateEnhMetaFileA(ref, emf.c_str(), &frame, "test\0page\0");
    drawPage(dc);
    // Closing completes the file on disk; deleting the handle afterwards frees the handle and
    // leaves the named file for the converter.
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    DeleteDC(ref);
    ASSERT_TRUE(fs::exists(emf));
    ASSERT_EQ(std::system(("emf2svg-conv -i '" + emf + "' -o '" + svg + "' >/dev/null 2>&1").c_str()), 0);
    const std::string text = readAll(svg);
    expectObjects(text);
    fs::remove(emf);
    fs::remove(svg);
}

} // namespace
