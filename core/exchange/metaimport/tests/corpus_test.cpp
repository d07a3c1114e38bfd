// The corpus of the test folder (tests/corpus): pages of every object kind
// written by our metafile DCs, whose imported geometry lies within one unit
// of what was drawn, and the acceptance pictures of the independent Python
// writer (write_acceptance.py). Every file is also checked against the
// pictures that emf2svg-conv and wmf2svg made of it (the .svg files beside
// it, made by make_references.sh): the boxes of the shapes agree within 1 %
// of the picture's size.
//
// KV_MAKE_CORPUS=1 in the environment writes the DC pages anew.
#include "import_fixture.h"

#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "win/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace mfi_test {
namespace {

const std::string kCorpus = KMF_METAIMPORT_CORPUS;

struct Span {
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    void add(double x, double y)
    {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    void add(const Span& b)
    {
        add(b.left, b.top);
        add(b.right, b.bottom);
    }
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

std::ostream& operator<<(std::ostream& o, const Span& b)
{
    return o << "(" << b.left << ", " << b.top << ") - (" << b.right << ", " << b.bottom << ")";
}

// The imported objects that have a shape, in the order they came, with the
// kind of each.
struct Shape {
    DWORD kind;
    Span box;
};

std::vector<Shape> ShapesOf(const RecordingReceiver& r)
{
    std::vector<Shape> out;
    for (const Sent& s : r.records) {
        const DWORD kind = s.kind();
        if (kind < OBJREC_RECTANGLE || (kind > OBJREC_BITMAP && kind != OBJREC_TEXT_DATA)) continue;
        Shape shape{kind, {}};
        if (kind == OBJREC_OUTLINE) {
            for (const Sent::Line& line : s.lines())
                for (POINT p : line.points) shape.box.add(p.x, p.y);
        } else {
            for (int i = 0; i < 4; ++i) shape.box.add(s.corner(i).x, s.corner(i).y);
        }
        out.push_back(shape);
    }
    return out;
}

// ---- the pages written by our metafile DCs ----

// What is drawn, in logical units, and the box each object should get.
struct Drawn {
    const char* name;
    DWORD kind;
    Span box;
};

std::vector<uint8_t> PageDib()
{
    std::vector<uint8_t> dib(40 + 16, 0);
    const int32_t header[] = {40, 2, 2};
    std::memcpy(dib.data(), header, sizeof header);
    dib[12] = 1;
    dib[14] = 24;
    const uint8_t rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    std::memcpy(dib.data() + 40, rows, 16);
    return dib;
}

void DrawPage(HDC dc, bool enhanced)
{
    HBRUSH brush = CreateSolidBrush(RGB(0, 128, 255));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Rectangle(dc, 100, 100, 300, 200);
    Ellipse(dc, 400, 100, 600, 250);
    RoundRect(dc, 700, 100, 900, 200, 40, 40);
    const POINT line[] = {{100, 300}, {200, 400}, {300, 300}};
    Polyline(dc, line, 3);
    const POINT triangle[] = {{400, 300}, {600, 300}, {500, 450}};
    Polygon(dc, triangle, 3);
    const POINT bezier[] = {{700, 300}, {750, 250}, {850, 450}, {900, 300}};
    PolyBezier(dc, bezier, 4);
    Arc(dc, 100, 500, 300, 700, 300, 600, 100, 600);
    Pie(dc, 700, 500, 900, 700, 900, 600, 800, 500);
    BeginPath(dc);
    MoveToEx(dc, 400, 500, nullptr);
    LineTo(dc, 600, 500);
    LineTo(dc, 600, 700);
    CloseFigure(dc);
    EndPath(dc);
    StrokeAndFillPath(dc);
    const POINT squares[] = {{400, 800}, {450, 800}, {450, 850}, {400, 850},
                             {500, 800}, {550, 800}, {550, 850}, {500, 850}};
    const INT counts[] = {4, 4};
    PolyPolygon(dc, squares, counts, 2);
    if (enhanced) {
        std::vector<uint8_t> dib = PageDib();
        StretchDIBits(dc, 100, 800, 200, 100, 0, 0, 2, 2, dib.data() + 40, reinterpret_cast<BITMAPINFO*>(dib.data()),
                      DIB_RGB_COLORS, SRCCOPY);
    }
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

// The Windows DC has no curves and no paths: it writes the bezier as the
// polyline it strokes (the box of the curve itself) and the path's lines as
// the lines drawn (the closing line is not one); it has no bitmap here.
std::vector<Drawn> PageObjects(bool enhanced)
{
    if (!enhanced)
        return {
            {"rectangle", OBJREC_RECTANGLE, {100, 100, 300, 200}},
            {"ellipse", OBJREC_ELLIPSE, {400, 100, 600, 250}},
            {"rounded rectangle", OBJREC_RECTANGLE, {700, 100, 900, 200}},
            {"polyline", OBJREC_OUTLINE, {100, 300, 300, 400}},
            {"polygon", OBJREC_OUTLINE, {400, 300, 600, 450}},
            {"bezier", OBJREC_OUTLINE, {700, 292, 900, 357}},
            {"arc", OBJREC_OUTLINE, {100, 500, 300, 600}},
            {"pie", OBJREC_OUTLINE, {800, 500, 900, 600}},
            {"path, first line", OBJREC_OUTLINE, {400, 500, 600, 500}},
            {"path, second line", OBJREC_OUTLINE, {600, 500, 600, 700}},
            {"poly-polygon", OBJREC_OUTLINE, {400, 800, 550, 850}},
        };
    std::vector<Drawn> out = {
        {"rectangle", OBJREC_RECTANGLE, {100, 100, 300, 200}},
        {"ellipse", OBJREC_ELLIPSE, {400, 100, 600, 250}},
        {"rounded rectangle", OBJREC_RECTANGLE, {700, 100, 900, 200}},
        {"polyline", OBJREC_OUTLINE, {100, 300, 300, 400}},
        {"polygon", OBJREC_OUTLINE, {400, 300, 600, 450}},
        {"bezier", OBJREC_OUTLINE, {700, 250, 900, 450}},
        // Our DCs write arcs and pies as the polylines and polygons they
        // stroke: the upper half and the upper right quarter.
        {"arc", OBJREC_OUTLINE, {100, 500, 300, 600}},
        {"pie", OBJREC_OUTLINE, {800, 500, 900, 600}},
        {"path", OBJREC_OUTLINE, {400, 500, 600, 700}},
        {"poly-polygon", OBJREC_OUTLINE, {400, 800, 550, 850}},
    };
    if (enhanced) out.push_back({"bitmap", OBJREC_BITMAP, {100, 800, 300, 900}});
    return out;
}

std::vector<uint8_t> WindowsPageBits()
{
    HDC dc = CreateMetaFileA(nullptr);
    DrawPage(dc, false);
    HMETAFILE wmf = CloseMetaFile(dc);
    std::vector<uint8_t> bits(GetMetaFileBitsEx(wmf, 0, nullptr));
    GetMetaFileBitsEx(wmf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(wmf);
    return bits;
}

// A placeable file of the bits: the box 0..1000 at 1000 units per inch.
std::vector<uint8_t> Placeable(const std::vector<uint8_t>& bits)
{
    std::vector<uint8_t> out;
    Put16(out, 0xCDD7);
    Put16(out, 0x9AC6);
    for (int v : {0, 0, 0, 1000, 1000, 1000, 0, 0}) Put16(out, v);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(out[i] | out[i + 1] << 8);
    Put16(out, sum);
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bits of a corpus file (a placeable file without its header).
std::vector<uint8_t> Bits(const std::vector<uint8_t>& file, bool* enhanced)
{
    uint32_t key = 0;
    if (file.size() >= 4) std::memcpy(&key, file.data(), 4);
    *enhanced = key != 0x9AC6CDD7u;
    if (*enhanced) return file;
    return std::vector<uint8_t>(file.begin() + 22, file.end());
}

RecordingReceiver ImportFile(const std::string& name, RECT frame)
{
    const std::vector<uint8_t> file = ReadFile(kCorpus + "/" + name);
    EXPECT_FALSE(file.empty()) << name;
    bool enhanced = true;
    const std::vector<uint8_t> bits = Bits(file, &enhanced);
    RecordingReceiver r;
    EXPECT_EQ(Import(r, bits, frame, enhanced), S_OK) << name;
    return r;
}

RECT HeaderBounds(const std::vector<uint8_t>& emf)
{
    RECT b{};
    std::memcpy(&b, emf.data() + 8, sizeof b);
    return b;
}

TEST(MetafileCorpus, PagesOfOurMetafileDcsComeBackWithinOneUnit)
{
    if (std::getenv("KV_MAKE_CORPUS")) {
        WriteFile(kCorpus + "/dc_page.emf", Recorded(nullptr, [](HDC dc) { DrawPage(dc, true); }));
        WriteFile(kCorpus + "/dc_page.wmf", Placeable(WindowsPageBits()));
    }
    // The enhanced page: ten document units per logical unit over the bounds.
    const std::vector<uint8_t> emf = ReadFile(kCorpus + "/dc_page.emf");
    ASSERT_GT(emf.size(), 108u);
    const RECT bounds = HeaderBounds(emf);
    const double scale = 10.0;
    const RECT frame{0, 0, static_cast<LONG>((bounds.right - bounds.left) * scale),
                     static_cast<LONG>((bounds.bottom - bounds.top) * scale)};
    const RecordingReceiver r = ImportFile("dc_page.emf", frame);
    const std::vector<Shape> shapes = ShapesOf(r);
    const std::vector<Drawn> drawn = PageObjects(true);
    ASSERT_EQ(shapes.size(), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        const Drawn& d = drawn[i];
        EXPECT_EQ(shapes[i].kind, d.kind) << d.name;
        const Span& b = shapes[i].box;
        EXPECT_NEAR(b.left, (d.box.left - bounds.left) * scale, scale) << d.name << " " << b;
        EXPECT_NEAR(b.top, (d.box.top - bounds.top) * scale, scale) << d.name << " " << b;
        EXPECT_NEAR(b.right, (d.box.right - bounds.left) * scale, scale) << d.name << " " << b;
        EXPECT_NEAR(b.bottom, (d.box.bottom - bounds.top) * scale, scale) << d.name << " " << b;
    }

    // The Windows page: its boxes against the drawing's, after the one scale
    // and offset that take the drawing's extent (800 by 750) onto the frame.
    const RecordingReceiver w = ImportFile("dc_page.wmf", RECT{0, 0, 80000, 75000});
    const std::vector<Shape> wshapes = ShapesOf(w);
    const std::vector<Drawn> wdrawn = PageObjects(false);
    ASSERT_EQ(wshapes.size(), wdrawn.size());
    Span got, want;
    for (size_t i = 0; i < wdrawn.size(); ++i) {
        got.add(wshapes[i].box);
        want.add(wdrawn[i].box);
    }
    const double sx = got.width() / want.width(), sy = got.height() / want.height();
    EXPECT_NEAR(sx, sy, 0.01 * sx) << "the same scale both ways";
    for (size_t i = 0; i < wdrawn.size(); ++i) {
        const Drawn& d = wdrawn[i];
        EXPECT_EQ(wshapes[i].kind, d.kind) << d.name;
        const Span& b = wshapes[i].box;
        EXPECT_NEAR(b.left, got.left + (d.box.left - want.left) * sx, sx) << d.name << " " << b;
        EXPECT_NEAR(b.top, got.top + (d.box.top - want.top) * sy, sy) << d.name << " " << b;
        EXPECT_NEAR(b.right, got.left + (d.box.right - want.left) * sx, sx) << d.name << " " << b;
        EXPECT_NEAR(b.bottom, got.top + (d.box.bottom - want.top) * sy, sy) << d.name << " " << b;
    }
}

// ---- the reference pictures of emf2svg-conv and wmf2svg ----

struct SvgShape {
    std::string element;
    Span box;
};

double Attr(const std::string& tag, const char* name)
{
    const std::regex re(std::string("[ \t\n]") + name + "=\"([-0-9.eE+]+)\"");
    std::smatch m;
    return std::regex_search(tag, m, re) ? std::stod(m[1]) : 0;
}

// The shapes of an SVG (rectangles, ellipses, paths without arcs, polygons
// and polylines) and its size; text elements give their anchor point.
std::vector<SvgShape> SvgShapes(const std::string& path, Span* size)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string svg = ss.str();
    std::vector<SvgShape> out;
    const std::regex svgTag("<svg[^>]*>");
    std::smatch m;
    if (std::regex_search(svg, m, svgTag)) {
        size->left = size->top = 0;
        size->right = Attr(m[0], "width");
        size->bottom = Attr(m[0], "height");
    }
    const std::regex element("<(rect|ellipse|line|path|polygon|polyline|text)([^>]*)>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        const std::string tag = " " + std::string((*it)[2]);
        SvgShape s{name, {}};
        if (name == "rect") {
            const double x = Attr(tag, "x"), y = Attr(tag, "y");
            s.box.add(x, y);
            s.box.add(x + Attr(tag, "width"), y + Attr(tag, "height"));
        } else if (name == "ellipse") {
            const double cx = Attr(tag, "cx"), cy = Attr(tag, "cy"), rx = Attr(tag, "rx"), ry = Attr(tag, "ry");
            s.box.add(cx - rx, cy - ry);
            s.box.add(cx + rx, cy + ry);
        } else if (name == "line") {
            s.box.add(Attr(tag, "x1"), Attr(tag, "y1"));
            s.box.add(Attr(tag, "x2"), Attr(tag, "y2"));
        } else if (name == "text") {
            s.box.add(Attr(tag, "x"), Attr(tag, "y"));
        } else {
            const std::regex data(name == "path" ? "[ \t\n]d=\"([^\"]*)\"" : "points=\"([^\"]*)\"");
            std::smatch d;
            if (!std::regex_search(tag, d, data)) continue;
            const std::string points = d[1];
            if (points.find_first_of("AaHhVv") != std::string::npos) continue;
            // Commands and their numbers; a move followed by another move
            // draws nothing (emf2svg-conv starts paths at the current
            // position that way).
            std::vector<std::pair<char, std::vector<double>>> commands;
            if (name != "path") commands.push_back({'L', {}});
            const std::regex token("[MLCZmlcz]|[-0-9.eE+]+");
            for (auto n = std::sregex_iterator(points.begin(), points.end(), token); n != std::sregex_iterator(); ++n) {
                const std::string t = (*n)[0];
                if (std::isalpha(static_cast<unsigned char>(t[0])) && t != "e" && t != "E")
                    commands.push_back({t[0], {}});
                else if (!commands.empty())
                    commands.back().second.push_back(std::stod(t));
            }
            for (size_t c = 0; c < commands.size(); ++c) {
                if (commands[c].first == 'M' && c + 1 < commands.size() && commands[c + 1].first == 'M') continue;
                const std::vector<double>& numbers = commands[c].second;
                for (size_t i = 0; i + 1 < numbers.size(); i += 2) s.box.add(numbers[i], numbers[i + 1]);
            }
        }
        out.push_back(s);
    }
    return out;
}

// Boxes as fractions of a reference box.
Span Relative(const Span& b, const Span& to)
{
    Span r;
    r.add((b.left - to.left) / to.width(), (b.top - to.top) / to.height());
    r.add((b.right - to.left) / to.width(), (b.bottom - to.top) / to.height());
    return r;
}

void ExpectBoxNear(const Span& got, const Span& want, double tolerance, const std::string& what)
{
    EXPECT_NEAR(got.left, want.left, tolerance) << what << " " << got << " vs " << want;
    EXPECT_NEAR(got.top, want.top, tolerance) << what << " " << got << " vs " << want;
    EXPECT_NEAR(got.right, want.right, tolerance) << what << " " << got << " vs " << want;
    EXPECT_NEAR(got.bottom, want.bottom, tolerance) << what << " " << got << " vs " << want;
}

// The imported shapes of a file against the reference picture's, in order
// (text and bitmaps left out): within 1 % of the reference box. emf2svg-conv keeps the
// picture's bounds, so enhanced files compare against the picture; wmf2svg
// fits the drawing's own extent, so Windows files compare against the
// union of the shapes.
void CompareWithReference(const std::string& name, RECT frame, bool byUnion)
{
    const RecordingReceiver r = ImportFile(name, frame);
    std::vector<Shape> shapes;
    for (const Shape& s : ShapesOf(r))
        if (s.kind != OBJREC_TEXT_DATA && s.kind != OBJREC_BITMAP) shapes.push_back(s);
    Span svgSize;
    std::vector<SvgShape> reference;
    (void)svgSize;
    for (const SvgShape& s : SvgShapes(kCorpus + "/" + name + ".svg", &svgSize))
        if (s.element != "text") reference.push_back(s);
    ASSERT_EQ(shapes.size(), reference.size()) << name;
    Span gotRef, wantRef;
    if (byUnion) {
        for (const Shape& s : shapes) gotRef.add(s.box);
        for (const SvgShape& s : reference) wantRef.add(s.box);
    } else {
        // emf2svg-conv draws in the picture's device units: the header's
        // bounds are what the frame holds.
        const std::vector<uint8_t> file = ReadFile(kCorpus + "/" + name);
        const RECT bounds = HeaderBounds(file);
        gotRef.add(frame.left, frame.top);
        gotRef.add(frame.right, frame.bottom);
        wantRef.add(bounds.left, bounds.top);
        wantRef.add(bounds.right, bounds.bottom);
    }
    for (size_t i = 0; i < shapes.size(); ++i)
        ExpectBoxNear(Relative(shapes[i].box, gotRef), Relative(reference[i].box, wantRef), 0.01,
                      name + " shape " + std::to_string(i) + " (" + reference[i].element + ")");
}

TEST(MetafileCorpus, EveryFileAgreesWithTheReferenceConverters)
{
    CompareWithReference("dc_page.emf", RECT{0, 0, 100000, 100000}, false);
    CompareWithReference("dc_page.wmf", RECT{0, 0, 80000, 75000}, true);
    CompareWithReference("updatecp.emf", RECT{0, 0, 100000, 50000}, false);
    CompareWithReference("far_origin.emf", RECT{0, 0, 100000, 50000}, false);
    CompareWithReference("yflip.emf", RECT{0, 0, 100000, 100000}, false);
    CompareWithReference("far_origin.wmf", RECT{0, 0, 50800, 25400}, true);
}

TEST(MetafileCorpus, AWindowOriginFarFromTheFrameLandsInsideItAtFullSize)
{
    // 1000 by 500 device units over the frame: 100 document units each.
    const RecordingReceiver r = ImportFile("far_origin.emf", RECT{0, 0, 100000, 50000});
    const std::vector<Shape> shapes = ShapesOf(r);
    ASSERT_EQ(shapes.size(), 2u);
    ExpectBoxNear(shapes[0].box, Span{10000, 5000, 50000, 45000}, 100, "rectangle");
    ExpectBoxNear(shapes[1].box, Span{60000, 10000, 90000, 40000}, 100, "ellipse");

    const RecordingReceiver w = ImportFile("far_origin.wmf", RECT{0, 0, 50800, 25400});
    const std::vector<Shape> wshapes = ShapesOf(w);
    ASSERT_EQ(wshapes.size(), 2u);
    for (const Shape& s : wshapes) {
        EXPECT_GE(s.box.left, -1);
        EXPECT_GE(s.box.top, -1);
        EXPECT_LE(s.box.right, 50801);
        EXPECT_LE(s.box.bottom, 25401);
    }
    // The drawing's extent fills the frame (the import maps the drawing's
    // bounds onto it) and keeps its shape: the rectangle is 600 by 800 of
    // the window's units, the ellipse 600 by 600, 400 units to its right.
    Span all;
    for (const Shape& s : wshapes) all.add(s.box);
    // (The bounds of the converted drawing hold a margin for its pens as
    // well: within 5 %.)
    EXPECT_NEAR(all.width(), 50800, 2540);
    EXPECT_NEAR(all.height(), 25400, 1270);
    const double unit = all.width() / 1600;
    EXPECT_NEAR(wshapes[0].box.width() / wshapes[0].box.height(), 600.0 / 800.0, 0.01);
    EXPECT_NEAR(wshapes[1].box.left - wshapes[0].box.right, 400 * unit, 2 * unit);
    EXPECT_NEAR(wshapes[1].box.width(), 600 * unit, 2 * unit);
}

TEST(MetafileCorpus, AFlippedMappingKeepsPathsAndTextTheRightWayUp)
{
    const RecordingReceiver r = ImportFile("yflip.emf", RECT{0, 0, 100000, 100000});
    const std::vector<Sent> curves = r.OfKind(OBJREC_OUTLINE);
    ASSERT_EQ(curves.size(), 1u);
    const std::vector<Sent::Line> lines = curves[0].lines();
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_GE(lines[0].points.size(), 3u);
    // The tip (logical y 700, up) lies above the base (logical y 100).
    EXPECT_NEAR(lines[0].points[0].y, 90000, 100);
    EXPECT_NEAR(lines[0].points[2].x, 50000, 100);
    EXPECT_NEAR(lines[0].points[2].y, 30000, 100);
    const std::vector<Sent> texts = r.OfKind(OBJREC_TEXT_DATA);
    ASSERT_EQ(texts.size(), 1u);
    const Sent& t = texts[0];
    EXPECT_LT(t.corner(0).x, t.corner(1).x) << "not mirrored";
    EXPECT_LT(t.corner(0).y, t.corner(3).y) << "upright: its top above its bottom";
    // The text's frame starts at its mapped reference point, logical (300,
    // 800) = device (300, 200), and says that its baseline lies there.
    EXPECT_NEAR(t.corner(0).x, 30000, 100);
    EXPECT_NEAR(t.corner(0).y, 20000, 100);
    EXPECT_EQ(t.u32(68), 0x20000000u);
}

TEST(MetafileCorpus, UpdateCpTextStartsAtTheCurrentPosition)
{
    // emf2svg-conv places these texts at their reference points (the fault
    // the import mends); the positions here are the current position's.
    const RecordingReceiver r = ImportFile("updatecp.emf", RECT{0, 0, 100000, 50000});
    const std::vector<Sent> texts = r.OfKind(OBJREC_TEXT_DATA);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NEAR(texts[0].corner(0).x, 10000, 100) << "Hello at the current position (100, 200)";
    EXPECT_GT(texts[1].corner(0).x, texts[0].corner(0).x + 1000) << "the second text follows the first";
    EXPECT_NEAR(texts[1].corner(0).x, texts[0].corner(1).x, 200);
    EXPECT_NEAR(texts[1].corner(0).y, texts[0].corner(0).y, 10);
    EXPECT_NEAR(texts[2].corner(0).x, 10000, 100) << "a move sets the position anew";
    EXPECT_GT(texts[2].corner(0).y, texts[0].corner(0).y + 10000);
}

} // namespace
} // namespace mfi_test
