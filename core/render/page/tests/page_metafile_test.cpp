// Pages rendered by the page renderer into a Windows metafile (written as
// the export writes it, with the placeable header) and an enhanced
// metafile. A page of every object kind: read by wmf2svg (libwmf-bin) and
// emf2svg-conv (emf2svg), the shapes in each cell of the SVG span the cell's
// objects within one SVG unit; played back by our own player into an image,
// both match the page rendered directly within a one-pixel band. A page with
// one large picture: both metafiles hold it once at its own size.
#include "kmf/render/page.h"
#include "kv_test_scratch.h"

#include "every_kind_page.h"
#include "white_bitmap.h"

#include "kmf/document/kw_doc.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/render/mapper.h"
#include "win/metafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

constexpr LONG kCell = 40000; // 40 mm cells, five to a row
constexpr int kColumns = 5;

struct Box {
    double l = 1e18, t = 1e18, r = -1e18, b = -1e18;
    bool empty() const { return r < l || b < t; }
    void unite(const Box& o)
    {
        if (o.empty()) return;
        l = std::min(l, o.l), t = std::min(t, o.t), r = std::max(r, o.r), b = std::max(b, o.b);
    }
    bool inside(const Box& o, double slack) const
    {
        return l >= o.l - slack && t >= o.t - slack && r <= o.r + slack && b <= o.b + slack;
    }
};

bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

double attr(const std::string& element, const char* name)
{
    const std::regex re(std::string("\\s") + name + "=\"([-0-9.eE+]+)");
    std::smatch m;
    return std::regex_search(element, m, re) ? std::stod(m[1]) : 0.0;
}

Box numbersBox(const std::string& text)
{
    static const std::regex num("[-+]?[0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?");
    std::vector<double> v;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), num); it != std::sregex_iterator(); ++it)
        v.push_back(std::stod(it->str()));
    Box b;
    for (size_t i = 0; i + 1 < v.size(); i += 2) b.unite(Box{v[i], v[i + 1], v[i], v[i + 1]});
    return b;
}

// The boxes of the SVG's drawn shapes and images, in its own units (clip
// paths are outlines, not drawing).
std::vector<Box> shapeBoxes(const std::string& svg)
{
    std::string drawn = std::regex_replace(svg, std::regex("<clipPath[\\s\\S]*?</clipPath>"), "");
    std::vector<Box> out;
    static const std::regex element("<(rect|ellipse|polygon|polyline|path|image)\\b([^>]*)>");
    for (auto it = std::sregex_iterator(drawn.begin(), drawn.end(), element); it != std::sregex_iterator(); ++it) {
        const std::string kind = (*it)[1], body = (*it)[2];
        if (kind == "rect" || kind == "image") {
            const double x = attr(body, "x"), y = attr(body, "y");
            out.push_back(Box{x, y, x + attr(body, "width"), y + attr(body, "height")});
        } else if (kind == "ellipse") {
            const double cx = attr(body, "cx"), cy = attr(body, "cy"), rx = attr(body, "rx"), ry = attr(body, "ry");
            out.push_back(Box{cx - rx, cy - ry, cx + rx, cy + ry});
        } else {
            std::smatch m;
            static const std::regex pts("\\s(?:points|d)=\"([^\"]*)\"");
            if (std::regex_search(body, m, pts)) out.push_back(numbersBox(m[1]));
        }
    }
    return out;
}

std::string svgText(const std::string& svg)
{
    const std::string plain = std::regex_replace(svg, std::regex("<!\\[CDATA\\[|\\]\\]>"), "");
    std::string text;
    static const std::regex textElement("<text\\b[^>]*>\\s*([^<]*?)\\s*</text>");
    for (auto it = std::sregex_iterator(plain.begin(), plain.end(), textElement); it != std::sregex_iterator(); ++it)
        text += (*it)[1];
    return text;
}

// The export's placeable header: bounds in document units, halved with the
// units per inch while a side is above 32000.
std::vector<uint8_t> placeableHeader(LONG width, LONG height)
{
    int upi = 25400;
    while (width > 32000 || height > 32000) {
        width /= 2;
        height /= 2;
        if (upi > 1) upi /= 2;
    }
    WORD words[11] = {};
    const DWORD key = 0x9AC6CDD7u;
    words[0] = static_cast<WORD>(key & 0xFFFF);
    words[1] = static_cast<WORD>(key >> 16);
    words[5] = static_cast<WORD>(width);
    words[6] = static_cast<WORD>(height);
    words[7] = static_cast<WORD>(upi);
    for (int i = 0; i < 10; ++i) words[10] ^= words[i];
    std::vector<uint8_t> out(22);
    std::memcpy(out.data(), words, 22);
    return out;
}

using render_test::Bitmap;

// For a look when a comparison fails: the image as a PPM in the temporary
// folder.
void save(const Bitmap& b, const char* name)
{
    std::ofstream out(KvTestScratch() / name, std::ios::binary);
    out << "P6\n" << b.width << " " << b.height << "\n255\n";
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const COLORREF c = b.at(x, y);
            const char rgb[3] = {char(GetRValue(c)), char(GetGValue(c)), char(GetBValue(c))};
            out.write(rgb, 3);
        }
}

bool close(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= 8 && std::abs(GetGValue(a) - GetGValue(b)) <= 8 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 8;
}

// Every pixel that differs has its colour in the other image within one
// pixel: the images differ only along edges, by at most one pixel. Pixels
// inside skip are left out.
int pixelsOutsideTheBand(const Bitmap& a, const Bitmap& b, const RECT& skip)
{
    auto seenNear = [](const Bitmap& in, int x, int y, COLORREF c) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u >= 0 && v >= 0 && u < in.width && v < in.height && close(in.at(u, v), c)) return true;
            }
        return false;
    };
    int outside = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom) &&
                !close(a.at(x, y), b.at(x, y)) && (!seenNear(b, x, y, a.at(x, y)) || !seenNear(a, x, y, b.at(x, y))))
                ++outside;
    return outside;
}

// The mean difference of the channels inside r.
double meanDifference(const Bitmap& a, const Bitmap& b, const RECT& r)
{
    double sum = 0;
    long n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF p = a.at(x, y), q = b.at(x, y);
            sum += std::abs(GetRValue(p) - GetRValue(q)) + std::abs(GetGValue(p) - GetGValue(q)) +
                   std::abs(GetBValue(p) - GetBValue(q));
            n += 3;
        }
    return n ? sum / n : 0;
}

using Expected = std::vector<std::pair<std::string, Box>>;

// What the SVG draws inside each expected box spans that box within one SVG
// unit. The boxes are in document units, mapped into the metafile's logical
// units as the renderer maps them and from there into the SVG's units
// through the paper, the largest shape: (left, top, right + 1, bottom + 1).
void expectDrawnInSvg(const std::string& svg, CKWDoc* model, const RECT& page, const Expected& expected)
{
    Box sheet;
    std::vector<Box> logical;
    {
        const tagMETAFILEFRAME frame = metafileFrameOf(&page);
        CMapper* mapper = makeDocumentMapper(model, &frame.rcClient, &page);
        ASSERT_NE(mapper, nullptr);
        IMorMapper* m = mapper->GetMapperObject();
        auto map = [&](const Box& b) {
            const RECT in{LONG(b.l), LONG(b.t), LONG(b.r), LONG(b.b)};
            RECT out{};
            m->MapRects(&in, &out, 1, nullptr, nullptr, 0);
            return Box{double(std::min(out.left, out.right)), double(std::min(out.top, out.bottom)),
                       double(std::max(out.left, out.right)), double(std::max(out.top, out.bottom))};
        };
        sheet = map(Box{double(page.left), double(page.top), double(page.right), double(page.bottom)});
        for (const auto& e : expected) logical.push_back(map(e.second));
        mapper->Release();
    }
    const std::vector<Box> boxes = shapeBoxes(svg);
    ASSERT_FALSE(boxes.empty()) << svg.substr(0, 400);
    const Box paper = *std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
        return (a.r - a.l) * (a.b - a.t) < (b.r - b.l) * (b.b - b.t);
    });
    sheet.r += 1;
    sheet.b += 1;
    const double sx = (paper.r - paper.l) / (sheet.r - sheet.l), sy = (paper.b - paper.t) / (sheet.b - sheet.t);
    ASSERT_GT(sx, 0);
    ASSERT_GT(sy, 0);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        const Box& b = logical[i];
        const Box want{paper.l + (b.l - sheet.l) * sx, paper.t + (b.t - sheet.t) * sy, paper.l + (b.r - sheet.l) * sx,
                       paper.t + (b.b - sheet.t) * sy};
        // What the SVG draws inside the box (a unit of slack for the shapes
        // on its edge).
        Box got;
        for (const Box& s : boxes)
            if (s.inside(want, 1.0)) got.unite(s);
        ASSERT_FALSE(got.empty());
        EXPECT_NEAR(got.l, want.l, 1.0);
        EXPECT_NEAR(got.t, want.t, 1.0);
        EXPECT_NEAR(got.r, want.r, 1.0);
        EXPECT_NEAR(got.b, want.b, 1.0);
    }
}

// The page as a Windows metafile file (with the export's placeable header)
// and that file through wmf2svg; the SVG's text, empty when it fails. The
// files stay in the temporary folder under name.
std::string wmfThroughWmf2svg(CKWDoc* model, const RECT& page, DWORD flags, const std::string& name)
{
    tagDEVICETYPE type{DEVKIND_WMF, 1, 4, 0};
    HMETAFILE wmf = nullptr;
    SIZE size{};
    if (renderDocumentToMetafile(model, &wmf, 1, &page, nullptr, nullptr, &type, flags, PAGEWALK_ALL_LAYERS, 0, nullptr,
                                 nullptr, &size) != S_OK ||
        !wmf)
        return {};
    std::vector<uint8_t> bits(GetMetaFileBitsEx(wmf, 0, nullptr));
    GetMetaFileBitsEx(wmf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(wmf);
    const std::string path = (KvTestScratch() / (name + ".wmf")).string();
    {
        const std::vector<uint8_t> head = placeableHeader(size.cx, size.cy);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        out.write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
    }
    if (std::system(("wmf2svg -o '" + path + ".svg' '" + path + "' >/dev/null 2>&1").c_str()) != 0) return {};
    return readAll(path + ".svg");
}

// The same for an enhanced metafile through emf2svg-conv.
std::string emfThroughEmf2svg(CKWDoc* model, const RECT& page, DWORD flags, const std::string& name)
{
    tagDEVICETYPE type{DEVKIND_EMF, 1, 4, 0};
    HENHMETAFILE emf = nullptr;
    if (renderDocumentToEnhMetafile(model, &emf, 1, &page, nullptr, nullptr, &type, flags, PAGEWALK_ALL_LAYERS, 0,
                                    nullptr, nullptr) != S_OK ||
        !emf)
        return {};
    const std::string path = (KvTestScratch() / (name + ".emf")).string();
    DeleteEnhMetaFile(CopyEnhMetaFileA(emf, path.c_str()));
    DeleteEnhMetaFile(emf);
    if (!fs::exists(path) ||
        std::system(("emf2svg-conv -i '" + path + "' -o '" + path + ".svg' >/dev/null 2>&1").c_str()) != 0)
        return {};
    return readAll(path + ".svg");
}

// The metafile, its SVG and the pictures wmf2svg writes beside it
// (name-1.png, ...).
void removeFiles(const std::string& name, const char* extension)
{
    const fs::path path = KvTestScratch() / (name + extension);
    fs::remove(path);
    fs::remove(path.string() + ".svg");
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(KvTestScratch(), error)) {
        const std::string file = e.path().filename().string();
        if (file.rfind(name + "-", 0) == 0 && e.path().extension() == ".png") fs::remove(e.path(), error);
    }
}

// The page rendered directly and both its metafiles played back by our own
// player, w x h pixels of the objects alone (the page frame's shadow and
// border are device pixels wide, on any scale): every pixel lies in the
// one-pixel band but for apexPixels, whose round joins the metafile takes at
// its own resolution. The placed picture (document units): a metafile
// carries the picture and the player stretches it, where the direct drawing
// resamples it through the bitmap library; only its edges are held to the
// band, its inside to a small mean difference.
void expectPlaybackInBand(CKWDoc* model, const RECT& page, const RECT& picture, int w, int h, int apexPixels,
                          const std::string& name)
{
    // Direct: the page into the client the metafiles use, scaled down.
    const tagMETAFILEFRAME frame = metafileFrameOf(&page);
    auto scaled = [&](LONG v, LONG of, int to) { return LONG(std::lround(double(v) * to / of)); };
    const RECT client{scaled(frame.rcClient.left, frame.nWidth, w), scaled(frame.rcClient.top, frame.nHeight, h),
                      scaled(frame.rcClient.right, frame.nWidth, w), scaled(frame.rcClient.bottom, frame.nHeight, h)};
    Bitmap direct(w, h);
    tagDEVICETYPE type{DEVKIND_BITMAP, 1, 4, 0};
    ASSERT_EQ(renderDocumentToBitmaps(model, nullptr, direct.bitmap, nullptr, &client, 1, &page, nullptr, nullptr,
                                      &type, 0, PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr),
              S_OK);
    GdiFlush();
    save(direct, (name + "_direct.ppm").c_str());
    RECT placed{};
    {
        CMapper* mapper = makeDocumentMapper(model, &client, &page);
        ASSERT_NE(mapper, nullptr);
        RECT r = picture;
        mapper->GetMapperObject()->MapRects(&r, &placed, 1, nullptr, nullptr, 0);
        mapper->Release();
        ASSERT_GT(placed.right - placed.left, 40);
    }
    const RECT inside{placed.left + 2, placed.top + 2, placed.right - 1, placed.bottom - 1};
    const RECT skip{placed.left - 1, placed.top - 1, placed.right + 2, placed.bottom + 2};
    // Where the picture's pixels lie, on its middle row and column.
    auto extent = [&](const Bitmap& b) {
        RECT e{b.width, b.height, -1, -1};
        const int y = (placed.top + placed.bottom) / 2, x = (placed.left + placed.right) / 2;
        for (int u = skip.left; u < skip.right; ++u)
            if (!close(b.at(u, y), RGB(255, 255, 255))) e.left = std::min<LONG>(e.left, u), e.right = u;
        for (int v = skip.top; v < skip.bottom; ++v)
            if (!close(b.at(x, v), RGB(255, 255, 255))) e.top = std::min<LONG>(e.top, v), e.bottom = v;
        return e;
    };
    const RECT placedAt = extent(direct);
    auto expectLikeDirect = [&](const Bitmap& played, const char* what) {
        EXPECT_LE(pixelsOutsideTheBand(played, direct, skip), apexPixels) << what;
        const RECT e = extent(played);
        EXPECT_LE(std::abs(e.left - placedAt.left), 1) << what;
        EXPECT_LE(std::abs(e.top - placedAt.top), 1) << what;
        EXPECT_LE(std::abs(e.right - placedAt.right), 1) << what;
        EXPECT_LE(std::abs(e.bottom - placedAt.bottom), 1) << what;
        EXPECT_LT(meanDifference(played, direct, inside), 12.0) << what;
    };

    HDC dc = CreateCompatibleDC(nullptr);
    {
        tagDEVICETYPE etype{DEVKIND_EMF, 1, 4, 0};
        HENHMETAFILE emf = nullptr;
        ASSERT_EQ(renderDocumentToEnhMetafile(model, &emf, 1, &page, nullptr, nullptr, &etype, 0, PAGEWALK_ALL_LAYERS,
                                              0, nullptr, nullptr),
                  S_OK);
        Bitmap played(w, h);
        HGDIOBJ old = SelectObject(dc, played.bitmap);
        const RECT whole{0, 0, w, h};
        ASSERT_TRUE(PlayEnhMetaFile(dc, emf, &whole));
        GdiFlush();
        SelectObject(dc, old);
        DeleteEnhMetaFile(emf);
        expectLikeDirect(played, "enhanced metafile");
        if (::testing::Test::HasFailure()) save(played, (name + "_emf.ppm").c_str());
    }
    {
        tagDEVICETYPE wtype{DEVKIND_WMF, 1, 4, 0};
        HMETAFILE wmf = nullptr;
        ASSERT_EQ(renderDocumentToMetafile(model, &wmf, 1, &page, nullptr, nullptr, &wtype, 0, PAGEWALK_ALL_LAYERS, 0,
                                           nullptr, nullptr, nullptr),
                  S_OK);
        Bitmap played(w, h);
        HGDIOBJ old = SelectObject(dc, played.bitmap);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetViewportExtEx(dc, w, h, nullptr);
        ASSERT_TRUE(PlayMetaFile(dc, wmf));
        GdiFlush();
        SetMapMode(dc, MM_TEXT);
        SelectObject(dc, old);
        DeleteMetaFile(wmf);
        expectLikeDirect(played, "Windows metafile");
        if (::testing::Test::HasFailure()) save(played, (name + "_wmf.ppm").c_str());
    }
    DeleteDC(dc);
}

// A document of one page of width x height document units.
struct Document {
    IMorDocument* doc = nullptr;
    CKWDoc* model = nullptr;
    RECT page{};
    explicit Document(SIZE size)
    {
        if (FAILED(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                     reinterpret_cast<void**>(&doc))) ||
            !doc || FAILED(doc->CreateModel(1, TRUE, FALSE, nullptr, &size)))
            return;
        model = KmfGetKWDocFromIUnknownNR(doc);
        if (model) page = model->GetPageRect();
    }
    ~Document()
    {
        if (doc) doc->Release();
    }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
};

struct PageMetafileTest : ::testing::Test {
    Document document{SIZE{200000, 100000}};
    CKWDoc* model = nullptr;
    RECT page{};
    std::vector<every_kind::Placed> placed;

    void SetUp() override
    {
        model = document.model;
        ASSERT_NE(model, nullptr);
        page = document.page;
        every_kind::Builder build(document.doc, 1);
        ASSERT_TRUE(build.MakeStyles());
        build.Page(page, kCell, kColumns);
        placed = build.placed();
        std::vector<std::string> names;
        for (const every_kind::Placed& p : placed) names.push_back(p.what);
        ASSERT_EQ(names, (std::vector<std::string>{"rectangle", "ellipse", "star", "polygon", "curve", "bitmap",
                                                   "table", "text", "group", "rectangle", "ellipse", "group end",
                                                   "blend", "rectangle", "blend path", "rectangle", "group end"}));
    }

    // What the objects of each cell span (their outlines: an SVG path box
    // leaves the stroke width out), in document units.
    // stroke: how far a stroke's drawing reaches beyond its points.
    std::vector<Box> cells(LONG stroke) const
    {
        std::vector<Box> out(10);
        for (const every_kind::Placed& p : placed) {
            if (p.what == "group end" || p.what == "group") continue;
            IMorObject* object = p.object.pObject->GetObject();
            if (!object) continue;
            RECT r{};
            object->GetBounds(&r, BOUNDS_POINTS);
            object->Release();
            if (r.right <= r.left && r.bottom <= r.top) continue;
            if (p.what == "curve") r.left -= stroke, r.top -= stroke, r.right += stroke, r.bottom += stroke;
            const LONG cx = (r.left + r.right) / 2 - page.left, cy = (r.top + r.bottom) / 2 - page.top;
            const size_t cell = static_cast<size_t>((cy / kCell) * kColumns + cx / kCell);
            if (cell < out.size())
                out[cell].unite(Box{double(r.left), double(r.top), double(r.right), double(r.bottom)});
        }
        return out;
    }

    // The cells where the SVG draws them. A Windows metafile has no paths:
    // the curve's 1 mm round-capped stroke arrives as its outline, half the
    // width beyond the points. An enhanced metafile strokes the curve's own
    // path with a wide pen.
    void expectCells(const std::string& svg, const char* reader, LONG stroke)
    {
        SCOPED_TRACE(reader);
        static const char* const kNames[10] = {"rectangle", "ellipse", "star", "polygon", "curve",
                                               "bitmap",    "table",   "text", "group",   "blend"};
        const std::vector<Box> boxes = cells(stroke);
        Expected expected;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (i == 7) continue; // text: its characters, below
            ASSERT_FALSE(boxes[i].empty()) << kNames[i];
            expected.emplace_back(kNames[i], boxes[i]);
        }
        expectDrawnInSvg(svg, model, page, expected);
        EXPECT_NE(svgText(svg).find("Kavren"), std::string::npos) << svgText(svg);
    }

    RECT bounds(const char* what) const
    {
        RECT r{};
        for (const every_kind::Placed& p : placed)
            if (p.what == what) {
                IMorObject* object = p.object.pObject->GetObject();
                object->GetBounds(&r, BOUNDS_POINTS);
                object->Release();
            }
        return r;
    }
};

TEST_F(PageMetafileTest, WindowsMetafileReadsBackInWmf2svg)
{
    if (!haveTool("wmf2svg")) GTEST_SKIP() << "libwmf-bin (scripts/deps.txt) is not installed";
    const std::string svg = wmfThroughWmf2svg(model, page, 0x10, "kv_page_every_kind");
    ASSERT_FALSE(svg.empty());
    expectCells(svg, "wmf2svg", 500);
    if (!HasFailure()) removeFiles("kv_page_every_kind", ".wmf");
}

TEST_F(PageMetafileTest, EnhancedMetafileReadsBackInEmf2svg)
{
    if (!haveTool("emf2svg-conv")) GTEST_SKIP() << "emf2svg (scripts/deps.txt) is not installed";
    const std::string svg = emfThroughEmf2svg(model, page, 0x10, "kv_page_every_kind");
    ASSERT_FALSE(svg.empty());
    expectCells(svg, "emf2svg-conv", 0);
    if (!HasFailure()) removeFiles("kv_page_every_kind", ".emf");
}

TEST_F(PageMetafileTest, PlaybackMatchesDirectRenderingWithinOnePixel)
{
    // A few pixels at the apexes of the curve's sharp turns lie outside.
    expectPlaybackInBand(model, page, bounds("bitmap"), 400, 200, 4, "kv_page_every_kind");
}

// A 64 x 64 picture placed 100 mm wide: the metafiles carry it once at its
// own size, for every reader, not resampled at their micrometre-fine
// logical resolution (which made a picture of millions of pixels).
struct PagePictureMetafileTest : ::testing::Test {
    static constexpr int kSide = 64;
    Document document{SIZE{200000, 150000}};
    RECT picture{};

    void SetUp() override
    {
        ASSERT_NE(document.model, nullptr);
        // Blocks of 8 x 8 pixels in colours of their own, none near white.
        const short bits = KBLCreateImage(kSide, kSide, 24);
        ASSERT_NE(bits, 0);
        BYTE* p = KBLGetBits(bits);
        const int stride = KBLGetScanBytes(bits);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                BYTE* px = p + y * stride + 3 * x;
                px[0] = static_cast<BYTE>(40 + (x / 8) * 24);
                px[1] = static_cast<BYTE>((y / 8) * 28);
                px[2] = static_cast<BYTE>(((x / 8 + y / 8) % 2) * 120);
            }
        every_kind::Builder build(document.doc, 1);
        ASSERT_TRUE(build.MakeStyles());
        ASSERT_EQ(styleCreateBitmap(&build.image, document.doc, bits), S_OK);
        KBLDeleteImage(bits);
        const RECT& page = document.page;
        picture = RECT{page.left + 50000, page.top + 25000, page.left + 150000, page.top + 125000};
        build.Bitmap(picture);
        ASSERT_EQ(build.placed().size(), 1u);
    }
};

TEST_F(PagePictureMetafileTest, BothMetafilesHoldThePictureAtItsOwnSize)
{
    const DWORD pixels = kSide * kSide * 3;
    tagDEVICETYPE wtype{DEVKIND_WMF, 1, 4, 0};
    HMETAFILE wmf = nullptr;
    ASSERT_EQ(renderDocumentToMetafile(document.model, &wmf, 1, &document.page, nullptr, nullptr, &wtype, 0x10,
                                       PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr, nullptr),
              S_OK);
    const UINT wmfBytes = GetMetaFileBitsEx(wmf, 0, nullptr);
    DeleteMetaFile(wmf);
    EXPECT_GE(wmfBytes, pixels);
    EXPECT_LE(wmfBytes, 32u * 1024);
    tagDEVICETYPE etype{DEVKIND_EMF, 1, 4, 0};
    HENHMETAFILE emf = nullptr;
    ASSERT_EQ(renderDocumentToEnhMetafile(document.model, &emf, 1, &document.page, nullptr, nullptr, &etype, 0x10,
                                          PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr),
              S_OK);
    const UINT emfBytes = GetEnhMetaFileBits(emf, 0, nullptr);
    DeleteEnhMetaFile(emf);
    EXPECT_GE(emfBytes, pixels);
    EXPECT_LE(emfBytes, 32u * 1024);
}

TEST_F(PagePictureMetafileTest, PlaybackMatchesDirectRenderingWithinOnePixel)
{
    expectPlaybackInBand(document.model, document.page, picture, 400, 300, 0, "kv_page_picture");
}

TEST_F(PagePictureMetafileTest, ReadersPlaceThePicture)
{
    const Expected expected{
        {"picture", Box{double(picture.left), double(picture.top), double(picture.right), double(picture.bottom)}}};
    if (haveTool("wmf2svg")) {
        SCOPED_TRACE("wmf2svg");
        const std::string svg = wmfThroughWmf2svg(document.model, document.page, 0x10, "kv_page_picture");
        ASSERT_FALSE(svg.empty());
        EXPECT_NE(svg.find("<image"), std::string::npos);
        expectDrawnInSvg(svg, document.model, document.page, expected);
        if (!HasFailure()) removeFiles("kv_page_picture", ".wmf");
    }
    if (haveTool("emf2svg-conv")) {
        SCOPED_TRACE("emf2svg-conv");
        const std::string svg = emfThroughEmf2svg(document.model, document.page, 0x10, "kv_page_picture");
        ASSERT_FALSE(svg.empty());
        EXPECT_NE(svg.find("<image"), std::string::npos);
        expectDrawnInSvg(svg, document.model, document.page, expected);
        if (!HasFailure()) removeFiles("kv_page_picture", ".emf");
    }
}

} // namespace
