// gdsfTranslateFile end to end, each format read by an outside reader:
// Ghostscript renders PDF and EPS (compared with our own playback of the
// metafile into a bitmap), pdftotext and Ghostscript's text device read the
// text, python3-ezdxf the DXF, hp2xx the HP-GL.
#include "iepack/translate.h"
#include "kv_test_scratch.h"
#include "picture.h"

#include "win/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

using namespace iepack_test;
namespace fs = std::filesystem;

class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (KvTestScratch() / "iepack-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir_ = tmpl;
        source_ = dir_ + "/kexp0001.wmf";
        WriteFile(source_, PictureFile());
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The names in the folder: a failed translation leaves no temporary file.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir_)) v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    std::string dir_, source_;
};

// Pixels whose colours differ by more than a rounding of edges.
double DifferingShare(const Raster& a, const Raster& b)
{
    size_t differ = 0;
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t *p = a.at(x, y), *q = b.at(x, y);
            if (std::abs(p[0] - q[0]) > 80 || std::abs(p[1] - q[1]) > 80 || std::abs(p[2] - q[2]) > 80) ++differ;
        }
    return static_cast<double>(differ) / (static_cast<double>(w) * h);
}

std::string ColourAt(const Raster& r, double xMm, double yMm, int dpi)
{
    const int x = static_cast<int>(xMm * dpi / 25.4), y = static_cast<int>(yMm * dpi / 25.4);
    const uint8_t* p = r.at(x, y);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", p[0], p[1], p[2]);
    return buf;
}

TEST_F(TranslateTest, PdfAndEpsShowWhatOurPlaybackShows)
{
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript (scripts/deps.txt) is missing";
    constexpr int kDpi = 96;
    const Raster ours = PlayToRaster(PictureBits(), kDpi);
    for (const char* name : {"picture.pdf", "picture.eps", "picture.AI"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(gdsfTranslateFile(source_.c_str(), path(name).c_str(), nullptr), S_OK);
        const std::string png = path(std::string(name) + ".png");
        const CommandRun gs = RunCommand("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r" + std::to_string(kDpi) +
                                         " -dEPSCrop -dTextAlphaBits=1 -dGraphicsAlphaBits=1 -sOutputFile=" + png +
                                         " " + path(name) + " 2>&1");
        ASSERT_EQ(gs.status, 0) << gs.out;
        const Raster theirs = ReadPng(png);
        // Whole points of an EPS bounding box round the page up.
        ASSERT_NEAR(theirs.width, ours.width, 1);
        ASSERT_NEAR(theirs.height, ours.height, 1);
        EXPECT_LT(DifferingShare(ours, theirs), 0.03);
        if (const char* keep = std::getenv("IEPACK_KEEP_RENDERINGS"))
            fs::copy_file(png, std::string(keep) + "/" + name + ".png", fs::copy_options::overwrite_existing);
        // The parts where they lie, in mm from the top-left.
        const Layout l;
        EXPECT_EQ(ColourAt(theirs, 20, 30, kDpi), "ff0000");     // inside the triangle
        EXPECT_EQ(ColourAt(theirs, 50, 27.5, kDpi), "00a000");   // the ellipse's centre
        EXPECT_EQ(ColourAt(theirs, 72.5, 22.5, kDpi), "ffff00"); // the bitmap's top-left check
        EXPECT_EQ(ColourAt(theirs, 77.5, 22.5, kDpi), "ff0000"); // its neighbour
        EXPECT_EQ(ColourAt(theirs, 80, 48, kDpi), "ff00ff");     // inside the clip
        EXPECT_EQ(ColourAt(theirs, 67, 58, kDpi), "ffffff");     // the rectangle outside it
        EXPECT_EQ(ColourAt(theirs, 50, 10, kDpi), "0000ff");     // the wide line
        (void)l;
    }
}

// FrameRgn: the border inside a region's edge (an ellipse of 50 bands and an
// L of two rectangles, in a window of millimetres), as Ghostscript shows the
// PDF and as our playback paints it; inside the border the page stays white.
TEST_F(TranslateTest, RegionFramesAreTheBorderInsideTheEdge)
{
    if (!HaveProgram("gs")) GTEST_SKIP() << "Ghostscript (scripts/deps.txt) is missing";
    HDC dc = CreateMetaFileA(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 100, 60, nullptr);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    HRGN ellipse = CreateEllipticRgn(5, 5, 45, 55);
    HRGN ell = CreateRectRgn(55, 5, 70, 55), foot = CreateRectRgn(70, 40, 95, 55);
    CombineRgn(ell, ell, foot, RGN_OR);
    FrameRgn(dc, ellipse, blue, 3, 3);
    FrameRgn(dc, ell, blue, 3, 3);
    HMETAFILE mf = CloseMetaFile(dc);
    for (HGDIOBJ o : {HGDIOBJ(blue), HGDIOBJ(ellipse), HGDIOBJ(ell), HGDIOBJ(foot)}) DeleteObject(o);
    std::vector<uint8_t> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(mf);
    WriteFile(source_, WithPlaceableHeader(bits));

    constexpr int kDpi = 96;
    const Raster ours = PlayToRaster(bits, kDpi);
    ASSERT_EQ(gdsfTranslateFile(source_.c_str(), path("frames.pdf").c_str(), nullptr), S_OK);
    const std::string png = path("frames.png");
    const CommandRun gs = RunCommand("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r" + std::to_string(kDpi) +
                                     " -dGraphicsAlphaBits=1 -sOutputFile=" + png + " " + path("frames.pdf") + " 2>&1");
    ASSERT_EQ(gs.status, 0) << gs.out;
    const Raster theirs = ReadPng(png);
    ASSERT_NEAR(theirs.width, ours.width, 1);
    ASSERT_NEAR(theirs.height, ours.height, 1);
    EXPECT_LT(DifferingShare(ours, theirs), 0.03);
    for (const Raster* r : {&ours, &theirs}) {
        EXPECT_EQ(ColourAt(*r, 25, 6.5, kDpi), "0000ff");  // the ellipse's top border
        EXPECT_EQ(ColourAt(*r, 6.5, 30, kDpi), "0000ff");  // its left border
        EXPECT_EQ(ColourAt(*r, 25, 30, kDpi), "ffffff");   // its inside
        EXPECT_EQ(ColourAt(*r, 56.5, 30, kDpi), "0000ff"); // the L's left border
        EXPECT_EQ(ColourAt(*r, 80, 53.5, kDpi), "0000ff"); // its foot's bottom border
        EXPECT_EQ(ColourAt(*r, 62, 30, kDpi), "ffffff");   // inside the L's upright
        EXPECT_EQ(ColourAt(*r, 80, 47, kDpi), "ffffff");   // inside its foot
        EXPECT_EQ(ColourAt(*r, 71, 38, kDpi), "ffffff");   // outside, in the L's corner
    }
}

TEST_F(TranslateTest, TextStaysText)
{
    if (!HaveProgram("pdftotext") || !HaveProgram("gs")) GTEST_SKIP() << "poppler-utils or Ghostscript is missing";
    for (const char* name : {"text.pdf", "text.ai"}) {
        ASSERT_EQ(gdsfTranslateFile(source_.c_str(), path(name).c_str(), nullptr), S_OK);
        const CommandRun r = RunCommand("pdftotext " + path(name) + " -");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(kText), std::string::npos) << r.out;
    }
    ASSERT_EQ(gdsfTranslateFile(source_.c_str(), path("text.eps").c_str(), nullptr), S_OK);
    const CommandRun r =
        RunCommand("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=- " + path("text.eps"));
    EXPECT_NE(r.out.find(kText), std::string::npos) << r.out;
    // The EPS says how large it is: 100 x 60 mm in points.
    const std::string eps = ReadFile(path("text.eps"));
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u);
    EXPECT_NE(eps.find("%%BoundingBox: 0 0 284 171"), std::string::npos);
}

// The DXF as ezdxf reads it.
struct DxfEntity {
    std::string type, layer;
    int color = 0;
    bool closed = false;
    std::vector<std::pair<double, double>> pts;
    double value = 0, angle = 0; // radius or text height
    std::string text, rgb;       // the index's colour as ezdxf knows it
};

bool NearColour(const std::string& rgb, int r, int g, int b)
{
    int x = -1, y = -1, z = -1;
    if (std::sscanf(rgb.c_str(), "%d,%d,%d", &x, &y, &z) != 3) return false;
    return std::abs(x - r) <= 24 && std::abs(y - g) <= 24 && std::abs(z - b) <= 24;
}

std::vector<DxfEntity> ReadDxf(const std::string& file, std::string* version)
{
    const CommandRun r = RunCommand(std::string(KV_SYSTEM_PYTHON) + " " + KV_DXF_READER + " " + file);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<DxfEntity> out;
    std::istringstream lines(r.out);
    std::string line;
    auto point = [](const std::string& s) {
        const size_t comma = s.find(',');
        return std::make_pair(std::stod(s.substr(0, comma)), std::stod(s.substr(comma + 1)));
    };
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        DxfEntity e;
        in >> e.type;
        if (e.type == "VERSION") {
            in >> *version;
            continue;
        }
        in >> e.layer >> e.color >> e.rgb;
        std::string word;
        if (e.type == "POLYLINE") {
            int closed = 0;
            in >> closed;
            e.closed = closed;
            while (in >> word) e.pts.push_back(point(word));
        } else if (e.type == "CIRCLE") {
            in >> word >> e.value;
            e.pts.push_back(point(word));
        } else if (e.type == "TEXT") {
            in >> word >> e.value >> e.angle;
            e.pts.push_back(point(word));
            std::getline(in >> std::ws, e.text);
        }
        out.push_back(e);
    }
    return out;
}

bool Near(std::pair<double, double> p, double x, double y)
{
    return std::abs(p.first - x) <= 0.01 && std::abs(p.second - y) <= 0.01;
}

TEST_F(TranslateTest, DxfHoldsTheEntitiesInMillimetres)
{
    if (RunCommand(std::string(KV_SYSTEM_PYTHON) + " -c 'import ezdxf'").status != 0)
        GTEST_SKIP() << "python3-ezdxf (scripts/deps.txt) is missing";
    ASSERT_EQ(gdsfTranslateFile(source_.c_str(), path("picture.dxf").c_str(), nullptr), S_OK);
    std::string version;
    const std::vector<DxfEntity> all = ReadDxf(path("picture.dxf"), &version);
    EXPECT_EQ(version, "AC1009");
    // y up from the bottom edge of the 60 mm page.
    auto find = [&](auto pred) {
        std::vector<const DxfEntity*> v;
        for (const DxfEntity& e : all)
            if (pred(e)) v.push_back(&e);
        return v;
    };
    const auto line = find([](const DxfEntity& e) { return e.type == "POLYLINE" && e.color == 5; });
    ASSERT_EQ(line.size(), 1u);
    ASSERT_EQ(line[0]->pts.size(), 2u);
    EXPECT_TRUE(Near(line[0]->pts[0], 10, 50));
    EXPECT_TRUE(Near(line[0]->pts[1], 90, 50));
    EXPECT_FALSE(line[0]->closed);

    // The triangle: its black pen outlines it (colour 7, the foreground).
    const auto triangle =
        find([](const DxfEntity& e) { return e.type == "POLYLINE" && e.closed && e.pts.size() == 3; });
    ASSERT_EQ(triangle.size(), 1u);
    EXPECT_EQ(triangle[0]->color, 7);
    const auto magenta = find([](const DxfEntity& e) { return e.type == "POLYLINE" && e.color == 6; });
    EXPECT_EQ(magenta.size(), 1u);
    EXPECT_TRUE(Near(triangle[0]->pts[0], 10, 40));
    EXPECT_TRUE(Near(triangle[0]->pts[1], 30, 40));
    EXPECT_TRUE(Near(triangle[0]->pts[2], 20, 20));

    // The pen-less ellipse: its outline in the brush's green, every point on it.
    const auto ellipse = find([](const DxfEntity& e) { return e.type == "POLYLINE" && e.pts.size() > 20; });
    ASSERT_EQ(ellipse.size(), 1u);
    EXPECT_TRUE(NearColour(ellipse[0]->rgb, 0, 160, 0)) << ellipse[0]->rgb;
    EXPECT_TRUE(ellipse[0]->closed);
    for (const auto& [x, y] : ellipse[0]->pts) {
        const double u = (x - 50) / 10, v = (y - (60 - 27.5)) / 7.5;
        EXPECT_NEAR(u * u + v * v, 1.0, 0.002) << x << "," << y;
    }

    // The text from its baseline start, the em height.
    const auto text = find([](const DxfEntity& e) { return e.type == "TEXT"; });
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0]->text, kText);
    EXPECT_TRUE(Near(text[0]->pts[0], 10, 10));
    EXPECT_NEAR(text[0]->value, 6.0, 0.01);

    // The bitmap framed on its own layer.
    const auto frame = find([](const DxfEntity& e) { return e.layer == "IMAGES"; });
    ASSERT_EQ(frame.size(), 1u);
    ASSERT_EQ(frame[0]->pts.size(), 4u);
    EXPECT_TRUE(Near(frame[0]->pts[0], 70, 40));
    EXPECT_TRUE(Near(frame[0]->pts[2], 90, 20));

    // The magenta rectangle cut to the clip: 70..90 by 42..55 mm from the top.
    const auto clipped = find([](const DxfEntity& e) { return e.type == "POLYLINE" && e.color == 6; });
    ASSERT_EQ(clipped.size(), 1u);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& [x, y] : clipped[0]->pts) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_NEAR(minX, 70, 0.01);
    EXPECT_NEAR(maxX, 90, 0.01);
    EXPECT_NEAR(minY, 60 - 55, 0.01);
    EXPECT_NEAR(maxY, 60 - 42, 0.01);
}

TEST_F(TranslateTest, HpglIsReadByAPlotterViewer)
{
    if (!HaveProgram("hp2xx")) GTEST_SKIP() << "hp2xx (scripts/deps.txt) is missing";
    for (const char* name : {"picture.plt", "picture.hgl"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(gdsfTranslateFile(source_.c_str(), path(name).c_str(), nullptr), S_OK);
        const std::string hpgl = ReadFile(path(name));
        EXPECT_EQ(hpgl.rfind("IN;", 0), 0u);
        // The wide blue line: its own pen, 0.5 mm wide, from (10, 50) to (90, 50) mm.
        EXPECT_NE(hpgl.find("PU400,2000;PD3600,2000;"), std::string::npos) << hpgl.substr(0, 400);
        const CommandRun r = RunCommand("cd " + dir_ + " && hp2xx -q -m png -d 100 -f " +
                                        path(std::string(name) + ".png") + " " + path(name) + " 2>&1");
        EXPECT_EQ(r.status, 0) << r.out;
        const Raster png = ReadPng(path(std::string(name) + ".png"));
        EXPECT_GT(png.width, 0);
        if (const char* keep = std::getenv("IEPACK_KEEP_RENDERINGS"))
            for (const std::string& f : {std::string(name) + ".png", std::string(name)})
                fs::copy_file(path(f), std::string(keep) + "/" + f, fs::copy_options::overwrite_existing);
        // Bounds: what was drawn spans 10..90 mm across and 5..50 mm up
        // (the clipped rectangle's bottom to the line), in plotter units.
        const CommandRun v = RunCommand("hp2xx -m pbm -f /dev/null " + path(name) + " 2>&1");
        EXPECT_NE(v.out.find("Coordinate range: (400, 200) ... (3600, 2000)"), std::string::npos) << v.out;
        EXPECT_NE(v.out.find("HPGL command(s) ignored: 0"), std::string::npos) << v.out;
    }
}

// Metafiles that must not become a file: what comes before the damage is
// never written out as the picture.
TEST_F(TranslateTest, DamagedMetafilesGiveAnErrorAndNoFile)
{
    const std::vector<uint8_t> bits = PictureBits();
    const std::string whole = WithPlaceableHeader(bits);
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::string s = whole;
        for (size_t i = 0; i < bytes.size(); ++i) s[22 + at + i] = static_cast<char>(bytes[i]);
        return s;
    };
    // The first record after the 18-byte header: size and function.
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"empty", ""},
        {"not a metafile", "%PDF-1.4 this is no metafile at all, not even close"},
        {"header only", whole.substr(0, 22 + 18)},
        {"cut in a record", whole.substr(0, whole.size() / 2 + 1)},
        {"cut before the end record", whole.substr(0, whole.size() - 6)},
        {"record size below three words", patched(18, {2, 0, 0, 0})},
        {"record size past the end", patched(18, {0xFF, 0xFF, 0, 0})},
        {"header size larger than the file", patched(6, {0xFF, 0xFF, 0x0F, 0})},
        {"bad header version", patched(4, {0x00, 0x02})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path("bad.wmf"), c.file);
        for (const char* target : {"out.pdf", "out.eps", "out.dxf", "out.plt"}) {
            EXPECT_LT(gdsfTranslateFile(path("bad.wmf").c_str(), path(target).c_str(), nullptr), 0) << target;
        }
        EXPECT_EQ(entries(), (std::vector<std::string>{"bad.wmf", "kexp0001.wmf"}));
    }
}

TEST_F(TranslateTest, AFailedTranslationLeavesThePreviousFile)
{
    WriteFile(path("keep.pdf"), "the previous export");
    WriteFile(path("bad.wmf"), PictureFile().substr(0, 100));
    EXPECT_EQ(gdsfTranslateFile(path("bad.wmf").c_str(), path("keep.pdf").c_str(), nullptr), IEPACK_E_METAFILE);
    EXPECT_EQ(ReadFile(path("keep.pdf")), "the previous export");
    // A missing source, too.
    EXPECT_LT(gdsfTranslateFile(path("none.wmf").c_str(), path("keep.pdf").c_str(), nullptr), 0);
    EXPECT_EQ(ReadFile(path("keep.pdf")), "the previous export");
    // A good one replaces it, keeping its permissions.
    ::chmod(path("keep.pdf").c_str(), 0640);
    ASSERT_EQ(gdsfTranslateFile(source_.c_str(), path("keep.pdf").c_str(), nullptr), S_OK);
    EXPECT_EQ(ReadFile(path("keep.pdf")).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(fs::status(path("keep.pdf")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), (std::vector<std::string>{"bad.wmf", "keep.pdf", "kexp0001.wmf"}));
}

TEST_F(TranslateTest, ArgumentsAndTargetsThatCannotBe)
{
    EXPECT_EQ(gdsfTranslateFile(nullptr, path("a.pdf").c_str(), nullptr), E_INVALIDARG);
    EXPECT_EQ(gdsfTranslateFile(source_.c_str(), nullptr, nullptr), E_INVALIDARG);
    for (const char* name : {"a.svg", "a.wmf", "pdf", "a.", "a.pdf.txt"})
        EXPECT_EQ(gdsfTranslateFile(source_.c_str(), path(name).c_str(), nullptr), IEPACK_E_FORMAT) << name;
    // A folder that does not exist.
    EXPECT_LT(gdsfTranslateFile(source_.c_str(), path("missing/a.pdf").c_str(), nullptr), 0);
    // A folder without write permission (root writes anyway).
    std::vector<std::string> expected{"kexp0001.wmf"};
    if (::geteuid() != 0) {
        fs::create_directory(path("ro"));
        fs::permissions(path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_LT(gdsfTranslateFile(source_.c_str(), path("ro/a.dxf").c_str(), nullptr), 0);
        fs::permissions(path("ro"), fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(path("ro")));
        expected.push_back("ro");
    }
    EXPECT_EQ(entries(), expected);
}

// The core loads the library by its bare name: only the module folder counts.
TEST_F(TranslateTest, TheModuleLoadsByNameFromTheModuleFolderOnly)
{
    const fs::path cwd = fs::current_path();
    // A file of that name in the working folder is not a module at all.
    WriteFile(path("iepack.dll"), "not a library");
    fs::current_path(dir_);
    HMODULE m = LoadLibraryA("iepack.dll");
    fs::current_path(cwd);
    ASSERT_NE(m, nullptr);
    char file[4096] = {};
    ASSERT_GT(GetModuleFileNameA(m, file, sizeof file), 0u);
    EXPECT_NE(fs::path(file).parent_path(), fs::path(dir_));
    EXPECT_EQ(fs::path(file).filename(), "iepack.dll");
    using Translate = HRESULT (*)(const char*, const char*, HWND);
    auto translate = kvProcAs<Translate>(GetProcAddress(m, "gdsfTranslateFile"));
    ASSERT_NE(translate, nullptr);
    EXPECT_EQ(translate(source_.c_str(), path("loaded.dxf").c_str(), nullptr), S_OK);
    FreeLibrary(m);
}

} // namespace
