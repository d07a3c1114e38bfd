// Export by file type and save of a real document: the route table, the
// placeable header, metafiles read back by other readers, the vector route
// through a stand-in export library, bitmaps described by ImageMagick, the
// save filters, the messages, and saves that are whole or not at all.
#include <gtest/gtest.h>

#include "data_transfer_part.h"
#include "export_internal.h"
#include "fake_export_library.h"
#include "fake_filedlg.h"
#include "fake_filter.h"
#include "selection_test_util.h"
#include "fake_working_filter.h"
#include "kmf/internal/runtime/file_dialogs.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/records/file_dialogs.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "kmf/records/objects.h"
#include "kmf/render/page.h"
#include "kmf/text/style_records.h"
#include "lend_class.h"
#include "null_interfaces.h"
#include "stream_test_util.h"
#include "place_records.h"
#include "selection_fixture.h"
#include "win/gdi.h"
#include "win/metafile.h"
#include "win/module.h"
#include "win/user.h"
#include "win/user_testing.h"

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace stream_test;
using kmf::exchange::ExportRoute;
using kmf::exchange::FindExportRoute;
using kmf::exchange::PlaceableHeader;
namespace fs = std::filesystem;

namespace {

KV_GUID(CLSID_TestSaver, 0x5A0E3C41, 0x1B7D, 0x4C2E, 0x9A, 0x40, 0x61, 0x72, 0x83, 0x94, 0xA5, 0xB6);

WORD Word(const std::string& bytes, size_t at)
{
    return static_cast<WORD>(static_cast<BYTE>(bytes[at]) | static_cast<BYTE>(bytes[at + 1]) << 8);
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A solid fill style record with a stream id of its own, and shapes that
// fill with it.
constexpr LONG kFillId = 500; // past the built-in ids

Bytes SolidFill(COLORREF colour)
{
    const UINT size = stylePackSolidFill(nullptr, 0, colour, STYLEREC_FILL, FALSE);
    Bytes r(size);
    stylePackSolidFill(r.data(), size, colour, STYLEREC_FILL, FALSE);
    r.head()->nRecordId = kFillId;
    return r;
}

Bytes FilledRect(LONG left, LONG top, LONG right, LONG bottom)
{
    return RectRecord(left, top, right, bottom, {{kFillId, STYLEKIND_FILL}});
}

Bytes FilledEllipse(LONG right, LONG bottom)
{
    return EllipseRecord(right, bottom, {{kFillId, STYLEKIND_FILL}});
}

bool HasTool(const char* tool)
{
    return !Shell(std::string("command -v ") + tool + " 2>/dev/null").empty();
}

// ---- the header and the table ----

TEST(ExportTable, ThePlaceableHeaderHalvesLargeSidesAndKeepsThePhysicalSize)
{
    struct Case {
        LONG width, height;
        WORD right, bottom, inch;
    };
    const Case cases[] = {
        {64000, 1000, 32000, 500, 12700},
        {32000, 32000, 32000, 32000, 25400},
        {1000, 128001, 250, 32000, 6350},
        {0, 0, 0, 0, 25400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto header = PlaceableHeader(c.width, c.height);
        const std::string bytes(header.begin(), header.end());
        EXPECT_EQ(Word(bytes, 0), 0xCDD7);
        EXPECT_EQ(Word(bytes, 2), 0x9AC6);
        EXPECT_EQ(Word(bytes, 4), 0); // handle
        EXPECT_EQ(Word(bytes, 6), 0);
        EXPECT_EQ(Word(bytes, 8), 0);
        EXPECT_EQ(Word(bytes, 10), c.right);
        EXPECT_EQ(Word(bytes, 12), c.bottom);
        EXPECT_EQ(Word(bytes, 14), c.inch);
        EXPECT_EQ(Word(bytes, 16) | Word(bytes, 18), 0);
        WORD sum = 0;
        for (int i = 0; i < 10; ++i) sum ^= Word(bytes, 2 * i);
        EXPECT_EQ(Word(bytes, 20), sum);
    }
}

TEST(ExportTable, TheExtensionOfTheLastNameChoosesTheRoute)
{
    const std::pair<const char*, ExportRoute> cases[] = {
        {"/d/picture.WMF", ExportRoute::WindowsMetafile},
        {"picture.emf", ExportRoute::EnhancedMetafile},
        {"/d/picture.Eps", ExportRoute::Vector},
        {"a.ai", ExportRoute::Vector},
        {"a.pdf", ExportRoute::Vector},
        {"a.DXF", ExportRoute::Vector},
        {"a.plt", ExportRoute::Vector},
        {"a.hgl", ExportRoute::Vector},
        {"/d/picture.bmp", ExportRoute::Raster},
        {"x.PNG", ExportRoute::Raster},
        {"x.gif", ExportRoute::Raster},
        {"/d/picture.xyz", ExportRoute::None},
        {"/d.wmf/picture", ExportRoute::None},
        {"c:\\d.eps\\picture", ExportRoute::None},
        {"picture.wm", ExportRoute::None},
        {"picture", ExportRoute::None},
    };
    for (const auto& [path, route] : cases) EXPECT_EQ(FindExportRoute(path), route) << path;
}

// ---- the document side ----

// The drawing application's settings group as the metafile routes use it:
// item 60 runs the options (its answer is what the test sets), 61 to 63
// give the options. present = false: no settings group.
class OptionsManager final : public KmfNullUIManager {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown || iid == IID_IMorUIManager ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Init(IUnknown*, IUnknown*, IUnknown*) override { return S_OK; }
    STDMETHODIMP FindGroup(REFGUID group, int* row) override
    {
        *row = present && group == GUID_AppSettingsGroup ? 3 : -1;
        return *row == -1 ? E_FAIL : S_OK;
    }
    STDMETHODIMP ExecuteItem(int row, int item, LONG_PTR argument, int) override
    {
        if (row == 3) executed.emplace_back(item, argument);
        return S_OK;
    }
    STDMETHODIMP QueryItem(int row, int item, LONG_PTR answer) override
    {
        if (row != 3 || item < 60 || item > 63) return E_NOTIMPL;
        queried.push_back(item);
        *reinterpret_cast<LONG*>(answer) = items[item - 60];
        return S_OK;
    }

    bool present = false;
    LONG items[4] = {1, 1, 0, 0};
    std::vector<std::pair<int, LONG_PTR>> executed;
    std::vector<int> queried;
};

// The process's UI manager, made once and kept.
OptionsManager& Options()
{
    OptionsManager* manager = KmfLentGlobalUIManager<OptionsManager>();
    EXPECT_NE(manager, nullptr);
    return *manager;
}

std::vector<UINT> g_messages;

int RecordMessage(UINT id, UINT, DWORD)
{
    g_messages.push_back(id);
    return IDOK;
}

int g_loads = 0;

HMODULE CountingLoad(const char* name)
{
    ++g_loads;
    return KmfLoadLibrary(name);
}

HMODULE LoadByPath(const char* name)
{
    ++g_loads;
    return LoadLibraryA(name);
}

// The stand-in export library, held loaded by the test.
class StandIn {
public:
    StandIn()
    {
        m_module = LoadLibraryA(KMF_FAKE_EXPORT_LIBRARY_PATH);
        if (auto state = kvGetProc<FAKEEXPORTLIBRARYSTATE>(m_module, "FakeExportLibraryState")) m_state = state();
        if (m_state) *m_state = FakeExportLibraryStateBlock{};
    }
    ~StandIn()
    {
        if (m_module) FreeLibrary(m_module);
    }
    FakeExportLibraryStateBlock* operator->() const { return m_state; }
    explicit operator bool() const { return m_state != nullptr; }

private:
    HMODULE m_module = nullptr;
    FakeExportLibraryStateBlock* m_state = nullptr;
};

class Export : public transfer_test::SelectionFixture {
protected:
    void SetUp() override
    {
        SelectionFixture::SetUp();
        if (HasFatalFailure()) return;
        OptionsManager& options = Options();
        options.present = false;
        options.executed.clear();
        options.queried.clear();
        g_messages.clear();
        g_loads = 0;
        kmf::exchange::g_exportMessage = &RecordMessage;
        folder = fs::temp_directory_path() / ("kvexport-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        kmf::exchange::g_exportMessage = &KmfMessageBox;
        kmf::exchange::g_exportLibrary = "iepack.dll";
        kmf::exchange::g_loadExportLibrary = &KmfLoadLibrary;
        fs::remove_all(folder);
        TransferFixture::TearDown();
    }
    // Places records on a page, selected unless told.
    // The fill of id 1 goes first.
    void Place(const std::vector<Bytes>& records, int page = 1, bool select = true)
    {
        std::vector<Bytes> all{SolidFill(RGB(200, 30, 30))};
        all.insert(all.end(), records.begin(), records.end());
        transfer_test::PlaceRecords(transfer, all, page, select);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    // The names in the folder (temporary files included).
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    HRESULT ExportPage(const std::string& path, const int* codes = nullptr, const LONG_PTR* values = nullptr,
                       int count = 0)
    {
        return transfer->Export(path.c_str(), 1, FALSE, nullptr, codes, values, count);
    }
    RECT PageBounds()
    {
        RECT r{};
        doc->GetPageObjectsBounds(1, 0x84, nullptr, nullptr, &r);
        return r;
    }

    fs::path folder;
};

TEST_F(Export, AWindowsMetafileHasItsPlaceableHeaderAndOtherReadersReadIt)
{
    Place({FilledRect(0, 0, 64000, 1000)});
    const std::string path = Path("picture.WMF");
    ASSERT_EQ(ExportPage(path), S_OK);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.WMF"}); // nothing left beside it
    const std::string bytes = Read(path);
    ASSERT_GT(bytes.size(), 22u + 18u);
    const RECT b = PageBounds();
    const auto header = PlaceableHeader(b.right - b.left, b.bottom - b.top);
    EXPECT_EQ(bytes.substr(0, 22), std::string(header.begin(), header.end()));
    EXPECT_EQ(Word(bytes, 14), 12700); // 64000 and a little outline: halved once
    EXPECT_EQ(Word(bytes, 22), 1);     // the metafile's own header: in memory
    EXPECT_EQ(Word(bytes, 24), 9);     // its size in words

    if (!HasTool("wmf2svg")) GTEST_SKIP() << "wmf2svg missing";
    const std::string svg =
        Shell("wmf2svg -o '" + Path("picture.svg") + "' '" + path + "' 2>&1; cat '" + Path("picture.svg") + "'");
    EXPECT_NE(svg.find("<svg"), std::string::npos) << svg;
}

// The colour at the centre of an enhanced metafile file played into a white
// 64 x 64 bitmap.
COLORREF CentreOfFile(const std::string& bytes)
{
    HENHMETAFILE picture =
        SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
    if (!picture) return CLR_INVALID;
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 64;
    info.bmiHeader.biHeight = 64;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, 64, 64};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(dc, picture, &all);
    const COLORREF centre = GetPixel(dc, 32, 32);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteEnhMetaFile(picture);
    return centre;
}

// A selection-only export draws the selected objects alone: one that is not
// selected but lies inside their bounds stays out of the picture.
TEST_F(Export, ASelectionExportDrawsTheSelectionAlone)
{
    Place({FilledRect(0, 0, 25400, 25400)});
    Bytes blue = SolidFill(RGB(30, 30, 200));
    blue.head()->nRecordId = kFillId + 1;
    Place({blue, RectRecord(8000, 8000, 17000, 17000, {{kFillId + 1, STYLEKIND_FILL}})}, 1, false);
    const std::string selected = Path("selected.emf");
    ASSERT_EQ(transfer->Export(selected.c_str(), 1, TRUE, nullptr, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(CentreOfFile(Read(selected)), RGB(200, 30, 30));
    // The whole page has the inner rectangle over the outer one.
    const std::string page = Path("page.emf");
    ASSERT_EQ(ExportPage(page), S_OK);
    EXPECT_EQ(CentreOfFile(Read(page)), RGB(30, 30, 200));
}

// The box of the pixels of a colour in an enhanced metafile file played
// over the whole of a white bitmap of width x height pixels; empty when
// none has it.
RECT InkOfFile(const std::string& bytes, int width, int height, COLORREF colour)
{
    RECT ink{width, height, 0, 0};
    HENHMETAFILE picture =
        SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
    if (!picture) return RECT{};
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(dc, picture, &all);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (GetPixel(dc, x, y) == colour) {
                ink.left = std::min<LONG>(ink.left, x);
                ink.top = std::min<LONG>(ink.top, y);
                ink.right = std::max<LONG>(ink.right, x + 1);
                ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteEnhMetaFile(picture);
    return ink.right > ink.left ? ink : RECT{};
}

// An enhanced metafile's drawing keeps its size: what it draws, measured on
// the reference device its header names (the bounds in that device's pixels
// at its millimetres per pixel, as a reader and the import measure it), is
// as large as the drawing within one pixel of that device, whatever the
// drawing's proportions and size (the scale of the picture's logical units).
struct DrawingSize {
    LONG width, height; // micrometres
};
class ExportSize : public Export, public ::testing::WithParamInterface<DrawingSize> {};

TEST_P(ExportSize, AnEnhancedMetafileReadBackHasTheDrawingsSize)
{
    Place({FilledRect(0, 0, GetParam().width, GetParam().height)});
    const RECT drawn = PageBounds(); // with its outline
    const std::string path = Path("size.emf");
    ASSERT_EQ(ExportPage(path), S_OK);
    const std::string bytes = Read(path);
    ASSERT_GE(bytes.size(), 88u);
    auto field = [&](size_t at) {
        int32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return static_cast<double>(v);
    };
    // Micrometres per device pixel along each axis.
    const double umX = field(80) * 1000 / field(72), umY = field(84) * 1000 / field(76);
    const double inkW = (field(16) - field(8)) * umX, inkH = (field(20) - field(12)) * umY;
    EXPECT_NEAR(inkW, drawn.right - drawn.left, umX);
    EXPECT_NEAR(inkH, drawn.bottom - drawn.top, umY);
    // The frame holds the drawing with its margin.
    EXPECT_GE(field(32) * 10, drawn.right - drawn.left);
    EXPECT_GE(field(36) * 10, drawn.bottom - drawn.top);
    // Played over a picture of the frame's proportions, 400 pixels on its
    // longer side, the drawing fills its part of the frame (its ink within
    // two pixels, the edges' anti-aliasing).
    const double frameW = (field(32) - field(24)) * 10, frameH = (field(36) - field(28)) * 10;
    const double perUm = 400 / std::max(frameW, frameH);
    const int pictureW = std::max(1, int(std::lround(frameW * perUm)));
    const int pictureH = std::max(1, int(std::lround(frameH * perUm)));
    const RECT ink = InkOfFile(bytes, pictureW, pictureH, RGB(200, 30, 30));
    EXPECT_NEAR(ink.right - ink.left, (drawn.right - drawn.left) * perUm, 2.0);
    EXPECT_NEAR(ink.bottom - ink.top, (drawn.bottom - drawn.top) * perUm, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Drawings, ExportSize,
                         ::testing::Values(DrawingSize{185700, 165800}, DrawingSize{210000, 297000},
                                           DrawingSize{420000, 297000}, DrawingSize{40000, 20000},
                                           DrawingSize{5000, 120000}, DrawingSize{100000, 100000},
                                           // Smaller than the metafile's window in micrometres.
                                           DrawingSize{5000, 5000}, DrawingSize{10000, 7000}, DrawingSize{20000, 20000},
                                           DrawingSize{31000, 12000}, DrawingSize{50000, 1000},
                                           DrawingSize{3000, 25000}));

// A Windows metafile's drawing fills its picture as the enhanced one's does,
// small drawings too: played with the picture's window onto a bitmap of its
// proportions, the drawing covers all of it but the 1 % margins.
TEST_P(ExportSize, AWindowsMetafileOfTheDrawingFillsItsPicture)
{
    const LONG width = GetParam().width, height = GetParam().height;
    Place({FilledRect(0, 0, width, height)});
    const std::string path = Path("size.wmf");
    ASSERT_EQ(ExportPage(path), S_OK);
    const std::string bytes = Read(path);
    ASSERT_GT(bytes.size(), 22u + 18u);
    ASSERT_EQ(Word(bytes, 0), 0xCDD7); // the placeable header
    HMETAFILE picture =
        SetMetaFileBitsEx(static_cast<UINT>(bytes.size() - 22), reinterpret_cast<const BYTE*>(bytes.data()) + 22);
    ASSERT_NE(picture, nullptr);
    const RECT drawn = PageBounds();
    const double w = drawn.right - drawn.left, h = drawn.bottom - drawn.top;
    const int pictureW = std::max(1, int(std::lround(400 * w / std::max(w, h))));
    const int pictureH = std::max(1, int(std::lround(400 * h / std::max(w, h))));
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pictureW;
    info.bmiHeader.biHeight = pictureH;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, pictureW, pictureH};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, pictureW, pictureH, nullptr);
    ASSERT_TRUE(PlayMetaFile(dc, picture));
    SetMapMode(dc, MM_TEXT);
    RECT ink{pictureW, pictureH, 0, 0};
    for (int y = 0; y < pictureH; ++y)
        for (int x = 0; x < pictureW; ++x)
            if (GetPixel(dc, x, y) == RGB(200, 30, 30)) {
                ink.left = std::min<LONG>(ink.left, x);
                ink.top = std::min<LONG>(ink.top, y);
                ink.right = std::max<LONG>(ink.right, x + 1);
                ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteMetaFile(picture);
    // The drawing's share of the window on each side: the client's.
    const tagMETAFILEFRAME frame = metafileFrameOf(&drawn);
    const double shareX = double(frame.rcClient.right - frame.rcClient.left) / frame.nWidth;
    const double shareY = double(frame.rcClient.bottom - frame.rcClient.top) / frame.nHeight;
    const double fit = std::min(shareX * pictureW / w, shareY * pictureH / h); // pixels per micrometre
    EXPECT_NEAR(ink.right - ink.left, w * fit, 2.0);
    EXPECT_NEAR(ink.bottom - ink.top, h * fit, 2.0);
}

TEST_F(Export, AnEnhancedMetafileHasNoHeaderAndOtherReadersReadIt)
{
    Place({FilledRect(0, 0, 20000, 10000), FilledEllipse(10000, 10000)});
    const std::string path = Path("picture.emf");
    ASSERT_EQ(ExportPage(path), S_OK);
    const std::string bytes = Read(path);
    ASSERT_GT(bytes.size(), 88u);
    EXPECT_EQ(Word(bytes, 0), 1); // EMR_HEADER
    EXPECT_EQ(bytes.substr(40, 4), " EMF");

    if (!HasTool("emf2svg-conv")) GTEST_SKIP() << "emf2svg-conv missing";
    const std::string svg = Shell("emf2svg-conv -i '" + path + "' -o '" + Path("picture.svg") + "' 2>&1; cat '" +
                                  Path("picture.svg") + "'");
    EXPECT_NE(svg.find("<svg"), std::string::npos) << svg;
}

TEST_F(Export, TheOptionsItemRunsUnlessTheCallerGivesTheOptions)
{
    Place({FilledRect(0, 0, 5000, 5000)});
    OptionsManager& options = Options();
    options.present = true;
    // Confirmed, without the placeable header.
    options.items[0] = 1;
    options.items[1] = 0;
    ASSERT_EQ(ExportPage(Path("a.wmf")), S_OK);
    EXPECT_EQ(options.executed, (std::vector<std::pair<int, LONG_PTR>>{{60, 0}}));
    EXPECT_EQ(options.queried, (std::vector<int>{60, 61, 62, 63}));
    EXPECT_EQ(Word(Read(Path("a.wmf")), 0), 1); // no header: the metafile's own first

    // The enhanced metafile asks with 1 and reads only 62 and 63.
    options.executed.clear();
    options.queried.clear();
    ASSERT_EQ(ExportPage(Path("a.emf")), S_OK);
    EXPECT_EQ(options.executed, (std::vector<std::pair<int, LONG_PTR>>{{60, 1}}));
    EXPECT_EQ(options.queried, (std::vector<int>{60, 62, 63}));

    // The bar-code plug-in's parameters: no options item, the header as
    // passed.
    options.executed.clear();
    const int codes[4] = {200, 201, 202, 203};
    const LONG_PTR values[4] = {1, 1, 0, 1};
    ASSERT_EQ(ExportPage(Path("b.wmf"), codes, values, 4), S_OK);
    EXPECT_TRUE(options.executed.empty());
    EXPECT_EQ(Word(Read(Path("b.wmf")), 0), 0xCDD7);
    // Codes without values change nothing: the item runs.
    ASSERT_EQ(ExportPage(Path("c.wmf"), codes, nullptr, 4), S_OK);
    EXPECT_EQ(options.executed.size(), 1u);
}

TEST_F(Export, CancelledOptionsWriteNothingAndSayNothing)
{
    Place({FilledRect(0, 0, 5000, 5000)});
    Options().present = true;
    Options().items[0] = 2;
    EXPECT_EQ(ExportPage(Path("a.wmf")), S_FALSE);
    EXPECT_EQ(ExportPage(Path("a.emf")), S_FALSE);
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(Export, NothingToExportIsSaidAndIsNoFailure)
{
    // An empty page.
    EXPECT_EQ(ExportPage(Path("a.wmf")), S_OK);
    EXPECT_EQ(g_messages, std::vector<UINT>{1966});
    // A selection on page 2 exported as page 1.
    ASSERT_EQ(doc->AddPage(1), S_OK); // a page after page 1
    Place({FilledRect(0, 0, 5000, 5000)}, 2);
    ASSERT_EQ(transfer_test::SelectedObjects(selection).size(), 1u);
    g_messages.clear();
    EXPECT_EQ(transfer->Export(Path("b.wmf").c_str(), 1, TRUE, nullptr, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(g_messages, std::vector<UINT>{1966});
    EXPECT_TRUE(Names().empty());
    // On its own page it goes.
    EXPECT_EQ(transfer->Export(Path("b.wmf").c_str(), 2, TRUE, nullptr, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Names(), std::vector<std::string>{"b.wmf"});
}

TEST_F(Export, EachRouteSaysItsOwnFailureAndLeavesTheTarget)
{
    Place({FilledRect(0, 0, 5000, 5000)});
    StandIn standIn;
    ASSERT_TRUE(standIn);
    standIn->result = E_ACCESSDENIED;
    kmf::exchange::g_exportLibrary = KMF_FAKE_EXPORT_LIBRARY_PATH;
    kmf::exchange::g_loadExportLibrary = &LoadByPath;
    // The bitmap dialog answers with its defaults.
    HMODULE dialogs = LoadLibraryA(KMF_FAKE_FILEDLG_PATH);
    ASSERT_NE(dialogs, nullptr);
    auto state = kvGetProc<FAKEFILEDLGSTATE>(dialogs, "FakeFileDlgState")();
    *state = FakeFileDlgStateBlock{};
    state->reply.result = 1;
    kmf::g_fileDialogLibrary = KMF_FAKE_FILEDLG_PATH;
    kmf::g_loadDialogLibrary = &LoadLibraryA;

    struct Case {
        const char* name;
        bool folderTarget; // the target's name is a folder's: nothing can replace it
        UINT message;
    };
    const Case cases[] = {
        {"a.wmf", true, 1902},
        {"a.emf", true, 1903},
        {"a.eps", false, 1907}, // the library's translation fails
        {"a.bmp", true, 1908},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_messages.clear();
        const std::string path = Path(c.name);
        if (c.folderTarget) {
            fs::create_directory(path);
            std::ofstream(path + "/inside") << "keep";
        } else {
            std::ofstream(path) << "old";
        }
        EXPECT_EQ(ExportPage(path), S_FALSE);
        EXPECT_EQ(g_messages, std::vector<UINT>{c.message});
        if (c.folderTarget)
            EXPECT_EQ(Read(path + "/inside"), "keep");
        else
            EXPECT_EQ(Read(path), "old");
    }
    // Only the targets: no temporary file stayed.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bmp", "a.emf", "a.eps", "a.wmf"}));
    kmf::g_fileDialogLibrary = "FileDlg.dll";
    kmf::g_loadDialogLibrary = &KmfLoadLibrary;
    FreeLibrary(dialogs);
}

TEST_F(Export, TheVectorRouteHandsAPrivateMetafileToTheLibrary)
{
    Place({FilledRect(0, 0, 64000, 1000)});
    StandIn standIn;
    ASSERT_TRUE(standIn);
    kmf::exchange::g_exportLibrary = KMF_FAKE_EXPORT_LIBRARY_PATH;
    kmf::exchange::g_loadExportLibrary = &LoadByPath;
    const std::string path = Path("picture.Eps");
    std::ofstream(path) << "old";
    HWND parent = reinterpret_cast<HWND>(0x1234);
    ASSERT_EQ(transfer->Export(path.c_str(), 1, FALSE, parent, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(standIn->calls, 1);
    EXPECT_EQ(standIn->parent, parent);
    // The metafile: "kexp...wmf" alone in a folder of its own, both private,
    // with the placeable header; gone afterwards.
    const fs::path source = standIn->source;
    EXPECT_EQ(source.filename().string().rfind("kexp", 0), 0u) << source;
    EXPECT_EQ(source.extension(), ".wmf");
    EXPECT_EQ(standIn->folderMode, 0700u);
    EXPECT_EQ(standIn->sourceMode & 077, 0u);
    EXPECT_GT(standIn->sourceBytes, 22);
    EXPECT_EQ(standIn->head[0] | standIn->head[1] << 8, 0xCDD7);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_FALSE(fs::exists(source.parent_path()));
    // The translation wrote beside the target, with its extension, and the
    // result replaced it.
    const fs::path written = standIn->target;
    EXPECT_EQ(written.parent_path(), folder);
    EXPECT_EQ(written.extension(), ".Eps");
    EXPECT_NE(written.filename(), "picture.Eps");
    EXPECT_EQ(Read(path).rfind(FAKE_EXPORT_MARK, 0), 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.Eps"});
}

TEST_F(Export, ACancelledVectorExportNeverLoadsTheLibrary)
{
    Place({FilledRect(0, 0, 5000, 5000)});
    Options().present = true;
    Options().items[0] = 0;
    kmf::exchange::g_loadExportLibrary = &CountingLoad;
    EXPECT_EQ(ExportPage(Path("a.pdf")), S_FALSE);
    EXPECT_EQ(g_loads, 0);
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(Export, TheLibraryComesFromTheModuleFolderOnly)
{
    Place({FilledRect(0, 0, 5000, 5000)});
    // A copy planted in the working folder under the library's name.
    const fs::path work = folder / "work";
    fs::create_directories(work);
    const fs::path planted = work / "iepack.dll";
    fs::copy_file(KMF_FAKE_EXPORT_LIBRARY_PATH, planted);
    const fs::path before = fs::current_path();
    fs::current_path(work);
    kmf::exchange::g_loadExportLibrary = &CountingLoad;
    const std::string path = Path("a.eps");
    const HRESULT hr = ExportPage(path);
    fs::current_path(before);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(GetModuleHandleA(planted.c_str()), nullptr);
    // Whatever the module folder holds, the planted copy wrote nothing.
    if (fs::exists(path)) {
        EXPECT_EQ(hr, S_OK);
        EXPECT_NE(Read(path).rfind(FAKE_EXPORT_MARK, 0), 0u);
    } else {
        EXPECT_EQ(hr, S_FALSE);
        EXPECT_EQ(g_messages, std::vector<UINT>{1907});
    }
}

// ---- bitmaps ----

class RasterExport : public Export {
protected:
    void SetUp() override
    {
        Export::SetUp();
        m_dialogs = LoadLibraryA(KMF_FAKE_FILEDLG_PATH);
        ASSERT_NE(m_dialogs, nullptr);
        state = kvGetProc<FAKEFILEDLGSTATE>(m_dialogs, "FakeFileDlgState")();
        *state = FakeFileDlgStateBlock{};
        state->reply.result = 1;
        kmf::g_fileDialogLibrary = KMF_FAKE_FILEDLG_PATH;
        kmf::g_loadDialogLibrary = &LoadLibraryA;
    }
    void TearDown() override
    {
        kmf::g_fileDialogLibrary = "FileDlg.dll";
        kmf::g_loadDialogLibrary = &KmfLoadLibrary;
        FreeLibrary(m_dialogs);
        for (const char* name : {"sizeX", "sizeY", "sizeDPI", "bpp", "transparent", "isbkgndcolor", "bkgndcolor"})
            SaveRegInt("Dialogs\\ExportBmp", name, Default(name), 0);
        Export::TearDown();
    }
    static int Default(const char* name)
    {
        const std::string n = name;
        return n == "sizeX"        ? 640
               : n == "sizeY"      ? 480
               : n == "sizeDPI"    ? 75
               : n == "bpp"        ? 24
               : n == "bkgndcolor" ? 0xFFFFFF
                                   : 0;
    }
    // What the dialog will answer.
    void Choose(int width, int height, int bpp, int transparent)
    {
        SaveRegInt("Dialogs\\ExportBmp", "sizeX", width, 0);
        SaveRegInt("Dialogs\\ExportBmp", "sizeY", height, 0);
        SaveRegInt("Dialogs\\ExportBmp", "bpp", bpp, 0);
        SaveRegInt("Dialogs\\ExportBmp", "transparent", transparent, 0);
    }
    FakeFileDlgStateBlock* state = nullptr;

private:
    HMODULE m_dialogs = nullptr;
};

TEST_F(RasterExport, SizeDepthAndTransparencyAsTheDialogChose)
{
    // Red on the left half of what is exported, white (or transparent) on
    // the right.
    Place({FilledRect(0, 0, 10000, 10000), RectRecord(10000, 0, 20000, 10000)});
    if (!HasTool("identify")) GTEST_SKIP() << "identify missing";
    struct Case {
        const char* name;
        int width, height, bpp, transparent;
        const char* described; // identify: format, size, depth, alpha
        const char* unmarked;  // the colour of the right half
    };
    const Case cases[] = {
        {"a.png", 200, 100, 24, 0, "PNG 200 100 8 False", "(255,255,255)"},
        {"b.bmp", 64, 32, 4, 0, "BMP3 64 32 4 False", "(255,255,255)"},
        {"c.gif", 120, 60, 8, 1, "GIF 120 60 8 True", "(255,255,255,0)"},
        {"d.tif", 80, 40, 1, 0, "TIFF 80 40 1 False", "(255,255,255)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(c.width, c.height, c.bpp, c.transparent);
        const std::string path = Path(c.name);
        ASSERT_EQ(ExportPage(path), S_OK);
        EXPECT_EQ(g_messages, std::vector<UINT>{});
        EXPECT_EQ(Shell("identify -format '%m %w %h %z %A' '" + path + "' 2>&1"), c.described);
        // Half the pixels each: the drawing's colour and the paper's.
        const std::string half = std::to_string(c.width * c.height / 2) + ": ";
        const std::string histogram = Shell("convert '" + path + "' -format %c histogram:info:- 2>&1");
        EXPECT_NE(histogram.find(half + "(200,30,30"), std::string::npos) << histogram;
        EXPECT_NE(histogram.find(half + c.unmarked), std::string::npos) << histogram;
    }
    // The stored depths: a true-colour PNG, a 4-bit BMP.
    const std::string png = Read(Path("a.png")), bmp = Read(Path("b.bmp"));
    EXPECT_EQ(png[25], 2); // colour type: true colour
    EXPECT_EQ(Word(bmp, 28), 4);
    // The dialog saw the target and the bounds of what is exported, in its
    // hundredths of a millimetre.
    const auto* record = reinterpret_cast<const tagEXPORTBMP*>(state->seen.record);
    EXPECT_STREQ(record->path, Path("d.tif").c_str());
    EXPECT_EQ(record->right, PageBounds().right / 10);
}

// The dialog gets the extent in its own hundredths of a millimetre, not the
// drawing's micrometres (ten times the pixels at a resolution), and the
// files whose format holds a resolution record the one the dialog chose.
TEST_F(RasterExport, TheDialogsResolutionReachesTheFile)
{
    Place({FilledRect(0, 0, 20000, 10000)});
    if (!HasTool("identify")) GTEST_SKIP() << "identify missing";
    struct Case {
        const char* name;
        int bpp;
        bool holds; // the format records a resolution
    };
    const Case cases[] = {
        {"a.png", 24, true}, {"b.bmp", 8, true}, {"c.tif", 1, true}, {"d.jpg", 24, true}, {"e.gif", 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(236, 118, c.bpp, 0);
        SaveRegInt("Dialogs\\ExportBmp", "sizeDPI", 300, 0);
        const std::string path = Path(c.name);
        ASSERT_EQ(ExportPage(path), S_OK);
        const auto* record = reinterpret_cast<const tagEXPORTBMP*>(state->seen.record);
        // The drawing's micrometres as the dialog's hundredths of a millimetre.
        const RECT b = PageBounds();
        EXPECT_NEAR((record->right - record->left) * 10.0, double(b.right - b.left), 5.0);
        EXPECT_EQ(Shell("identify -format '%w %h' '" + path + "' 2>&1"), "236 118");
        const std::string shown = Shell("convert '" + path + "' -units PixelsPerInch -format '%x %y' info:- 2>&1");
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(shown.c_str(), "%lf %lf", &x, &y), 2) << shown;
        if (c.holds) {
            EXPECT_NEAR(x, 300.0, 0.5) << shown;
            EXPECT_NEAR(y, 300.0, 0.5) << shown;
        } else {
            EXPECT_GT(std::fabs(x - 300.0), 0.5) << shown;
        }
    }
}

TEST_F(RasterExport, AMissingDialogEndsTheExportWithItsOwnMessage)
{
    Place({FilledRect(0, 0, 5000, 5000)});
    kmf::g_fileDialogLibrary = "/nonexistent/FileDlg.dll";
    int boxes = 0;
    kvSetMessageBoxAnswerer([&](HWND, const char*, const char*, UINT) {
        ++boxes;
        return IDOK;
    });
    EXPECT_EQ(ExportPage(Path("a.png")), S_FALSE);
    kvSetMessageBoxAnswerer({});
    EXPECT_EQ(boxes, 1);             // "Failed to open dialog."
    EXPECT_TRUE(g_messages.empty()); // and no export failure on top
    EXPECT_TRUE(Names().empty());
}

// ---- the save filters ----

class SaveFilters : public Export {
protected:
    void SetUp() override
    {
        Export::SetUp();
        ASSERT_TRUE(KmfLendClass(KMF_LEND_CLASS_PATH, CLSID_TestSaver, &factory));
        FakeFilterInfo* saver =
            filters.Add(FakeFilterInfo::Make("Saver", KMF_FILTER_SAVE | KMF_FILTER_WANTS_STREAM, 0, ".xyz"));
        saver->clsid = CLSID_TestSaver;
        ASSERT_EQ(ieRegisterFilter(saver, nullptr), S_OK);
    }
    void TearDown() override
    {
        KmfReturnClass(KMF_LEND_CLASS_PATH, CLSID_TestSaver);
        Export::TearDown();
        EXPECT_EQ(script.live, 0);
    }
    bool Dirty() { return ModelOf(doc)->IsDirty(0) != 0; }

    FakeFilterScript script;
    FakeFilterFactory factory{&script};
    FilterListGuard filters;
};

TEST_F(SaveFilters, AnExportWithoutARouteTakesTheSaveFilterOnlyForASelection)
{
    Place({FilledRect(0, 0, 5000, 5000)});
    const std::string path = Path("picture.xyz");
    EXPECT_EQ(transfer->Export(path.c_str(), 1, FALSE, nullptr, nullptr, nullptr, 0), E_UNEXPECTED);
    EXPECT_TRUE(script.calls.empty());
    const int codes[2] = {11, 12};
    ASSERT_EQ(transfer->Export(path.c_str(), 1, TRUE, nullptr, codes, nullptr, 2), S_OK);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"BeginWrite", "PrepareWrite", "GetReceiver", "EndWrite"}));
    EXPECT_EQ(script.prepareData, nullptr);
    ASSERT_EQ(script.pageSizes.size(), 2u);
    EXPECT_EQ(script.pageSizes[0].width, 0);
    EXPECT_GE(script.pageSizes[1].width, 5000);
    // Every code reaches the receiver, with 0 for a missing value.
    EXPECT_NE(
        std::find(script.receiverParameters.begin(), script.receiverParameters.end(), std::pair<int, LONG_PTR>{11, 0}),
        script.receiverParameters.end());
    EXPECT_FALSE(Read(path).empty());
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.xyz"});
}

TEST_F(SaveFilters, SavingClearsTheModifiedFlagOnlyAfterAWholeWrite)
{
    Place({FilledRect(0, 0, 5000, 5000)});
    const std::string path = Path("drawing.xyz");
    std::ofstream(path) << "old";
    ASSERT_TRUE(Dirty());
    script.endWrite = E_ACCESSDENIED;
    EXPECT_EQ(transfer->Save(path.c_str(), TRUE, nullptr, nullptr, 0), E_ACCESSDENIED);
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"drawing.xyz"});

    script.endWrite = S_OK;
    script.calls.clear();
    ASSERT_EQ(transfer->Save(path.c_str(), TRUE, nullptr, nullptr, 0), S_OK);
    EXPECT_FALSE(Dirty());
    EXPECT_NE(Read(path), "old");
    // One page size for every page number, the master page's first.
    EXPECT_EQ(script.pageSizes.size(), static_cast<size_t>(doc->GetPageCount() + 1));
    // No filter for the extension.
    EXPECT_EQ(transfer->Save(Path("drawing.abc").c_str(), TRUE, nullptr, nullptr, 0), S_FALSE);
}

// The child of the next test: a save that stops for good once the new data
// is written, before it replaces the old file.
TEST_F(SaveFilters, ChildSavesUntilKilled)
{
    const char* target = std::getenv("KV_SAVE_CHILD_TARGET");
    const char* mark = std::getenv("KV_SAVE_CHILD_MARK");
    if (!target || !mark) GTEST_SKIP() << "runs in the child of SaveFilters.AKillDuringASaveLeavesTheOldFileWhole";
    Place({FilledRect(0, 0, 5000, 5000), FilledEllipse(3000, 3000)});
    const std::string markPath = mark;
    script.afterWrite = [markPath] {
        std::ofstream(markPath) << "written";
        for (;;) pause();
    };
    transfer->Save(target, TRUE, nullptr, nullptr, 0);
    ADD_FAILURE() << "the save returned";
}

TEST_F(SaveFilters, AKillDuringASaveLeavesTheOldFileWhole)
{
    if (std::getenv("KV_SAVE_CHILD_TARGET")) GTEST_SKIP() << "the child itself";
    const std::string target = Path("drawing.xyz");
    const std::string old(100000, 'o');
    std::ofstream(target, std::ios::binary) << old;
    const std::string mark = (fs::temp_directory_path() / ("kvsave-mark-" + std::to_string(getpid()))).string();
    fs::remove(mark);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("KV_SAVE_CHILD_TARGET=" + target);
    env.push_back("KV_SAVE_CHILD_MARK=" + mark);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=SaveFilters.ChildSavesUntilKilled";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    // Until the child has written its data (or has ended without).
    int status = 0;
    bool ended = false;
    while (!fs::exists(mark) && !ended) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(ended) << "the child ended before writing";
    EXPECT_EQ(Read(target), old);
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Read(target), old);
    fs::remove(mark);
}

} // namespace
