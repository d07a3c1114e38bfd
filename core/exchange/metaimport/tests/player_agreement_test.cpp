// Pictures imported into a real document and rendered by the page renderer,
// against the platform player's drawing of the same bits onto a picture of
// the same size: every pixel of each finds its colour within a pixel of the
// same place in the other, so the two differ only along the edges their
// anti-aliasing draws differently.
#include "import_fixture.h"
#include "stream_test_util.h"

#include "kmf/document/kw_doc.h"
#include "kmf/records/objects.h"
#include "kmf/exchange/metaimport_install.h"
#include "kmf/internal/document/command_processor.h"
#include "kmf/render/page.h"
#include "win/gdi.h"
#include "win/metafile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace mfi_test {
namespace {

constexpr int kSide = 200; // pixels of both pictures

// A white 24-bit picture that a DC draws into.
struct Canvas {
    HBITMAP bitmap = nullptr;
    BYTE* bits = nullptr;
    int width, height;
    Canvas(int w, int h) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        if (bits) std::memset(bits, 0xFF, Stride() * h);
    }
    ~Canvas() { DeleteObject(bitmap); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    size_t Stride() const { return static_cast<size_t>((width * 3 + 3) & ~3); }
    COLORREF At(int x, int y) const
    {
        const BYTE* p = bits + Stride() * y + x * 3;
        return RGB(p[2], p[1], p[0]);
    }
};

int Distance(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
}

// Pixels of a whose colour is nowhere within a pixel of the same place in b.
int Unmatched(const Canvas& a, const Canvas& b)
{
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int best = 1 << 20;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= b.width || v >= b.height) continue;
                    best = std::min(best, Distance(a.At(x, y), b.At(u, v)));
                }
            if (best > 48) ++count;
        }
    return count;
}

// Some pixel of the picture has this colour (within the band's tolerance).
bool Shows(const Canvas& c, COLORREF colour)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (Distance(c.At(x, y), colour) <= 12) return true;
    return false;
}

// A picture whose bounds (1000 device units square) and frame (250 mm on a
// reference device of 1000 pixels to 250 mm) agree, so that the import and
// the player both fit the same square onto their output.
EmfWriter Square()
{
    return EmfWriter(RECT{0, 0, 1000, 1000}, RECT{0, 0, 25000, 25000});
}

class PlayerAgreement : public ::testing::Test {
protected:
    void SetUp() override
    {
        stream_test::InstallEverything();
        kmf::InstallMetafileImportServices();
        doc = stream_test::NewDocument(1);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(kmf::stream::CreateCommandProcessor(doc, &processor), S_OK);
        ASSERT_EQ(processor->CreateContext(&context, 0), S_OK);
        const RECT page = stream_test::ModelOf(doc)->GetPageRect();
        frame = RECT{page.left + 10000, page.top + 10000, page.left + 110000, page.top + 110000};
    }
    void TearDown() override
    {
        if (processor) {
            processor->FreeContext(context);
            processor->Release();
        }
        if (doc) doc->Release();
        processor = nullptr;
        doc = nullptr;
    }
    // A new document for the next case.
    void Fresh()
    {
        TearDown();
        SetUp();
    }
    HRESULT ImportBits(const std::vector<uint8_t>& bits, bool enhanced = true)
    {
        std::vector<DWORD> record = MetafileRecord(bits, enhanced, frame);
        return processor->Execute(reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data()), 0, context);
    }
    // The frame of the import rendered onto the canvas.
    void Render(Canvas& canvas)
    {
        const RECT client{0, 0, canvas.width, canvas.height};
        tagDEVICETYPE type{DEVKIND_BITMAP, 1, 4, 0};
        ASSERT_EQ(renderDocumentToBitmaps(stream_test::ModelOf(doc), nullptr, canvas.bitmap, nullptr, &client, 1,
                                          &frame, nullptr, nullptr, &type, 0, PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr),
                  S_OK);
        GdiFlush();
    }
    // The player's drawing of the bits onto the canvas.
    static void Play(const std::vector<uint8_t>& bits, Canvas& canvas)
    {
        HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
        ASSERT_NE(emf, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, canvas.bitmap);
        const RECT whole{0, 0, canvas.width, canvas.height};
        PlayEnhMetaFile(dc, emf, &whole);
        GdiFlush();
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteEnhMetaFile(emf);
    }
    // The player's drawing of Windows-metafile bits whose window is
    // 1000 units square onto the canvas.
    static void PlayWindows(const std::vector<uint8_t>& bits, Canvas& canvas)
    {
        HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
        ASSERT_NE(wmf, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, canvas.bitmap);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 1000, 1000, nullptr);
        SetViewportExtEx(dc, canvas.width, canvas.height, nullptr);
        PlayMetaFile(dc, wmf);
        GdiFlush();
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteMetaFile(wmf);
    }
    // Imported and rendered against played: both within the band of each
    // other. The colours given must show in both.
    void ExpectAgreement(const std::vector<uint8_t>& bits, const std::string& what,
                         const std::vector<COLORREF>& colours)
    {
        Canvas played(kSide, kSide);
        Play(bits, played);
        ExpectAgreementWith(played, what, colours);
    }
    void ExpectAgreementWith(const Canvas& played, const std::string& what, const std::vector<COLORREF>& colours)
    {
        Canvas rendered(kSide, kSide);
        Render(rendered);
        const int band = kSide * 4; // an edge's worth of pixels
        EXPECT_LE(Unmatched(rendered, played), band) << what << ": the import draws what the player does not";
        EXPECT_LE(Unmatched(played, rendered), band) << what << ": the player draws what the import does not";
        for (COLORREF c : colours) {
            EXPECT_TRUE(Shows(played, c)) << what << ": the player shows " << std::hex << c;
            EXPECT_TRUE(Shows(rendered, c)) << what << ": the import shows " << std::hex << c;
        }
    }

    IMorDocument* doc = nullptr;
    IMorCommandProcessor* processor = nullptr;
    void* context = nullptr;
    RECT frame{};
};

// EMR_EXTTEXTOUTA without characters: the options and the rectangle only.
void OpaqueText(EmfWriter& w, RECT box, int x, int y)
{
    w.add(EMR_EXTTEXTOUTA, {box.left, box.top, box.right, box.bottom, GM_COMPATIBLE, 0, 0, x, y, 0, 76, ETO_OPAQUE,
                            box.left, box.top, box.right, box.bottom, 76});
}

TEST_F(PlayerAgreement, OpaqueTextBoxesTakeTheBackgroundColourOfTheirRecord)
{
    struct Case {
        const char* name;
        bool transparent; // the background mode does not change what the box fills
        bool clipped;     // a clip rectangle cuts the bands
        POINT origin;     // the window origin
    };
    const Case cases[] = {
        {"bands", false, false, {0, 0}},
        {"bands in transparent mode", true, false, {0, 0}},
        {"bands under a clip rectangle", false, true, {0, 0}},
        {"bands under a moved window origin", false, false, {-100, -50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfWriter w = Square();
        // A grey ground under the gradient, as such pictures have.
        w.add(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, RGB(128, 128, 128), 0});
        w.add(EMR_SELECTOBJECT, {1});
        w.add(EMR_SELECTOBJECT, {static_cast<int64_t>(0x80000008u)}); // NULL_PEN
        w.add(EMR_RECTANGLE, {0, 0, 1000, 1000});
        if (c.transparent) w.add(EMR_SETBKMODE, {TRANSPARENT});
        if (c.clipped) w.add(EMR_INTERSECTCLIPRECT, {100, 0, 700, 1000});
        w.add(EMR_SETWINDOWORGEX, {c.origin.x, c.origin.y});
        std::vector<COLORREF> colours;
        for (int i = 0; i < 16; ++i) {
            const COLORREF colour = RGB(255 - 15 * i, 12 * i, 40 + 10 * i);
            if (i % 5 == 0) colours.push_back(colour);
            w.add(EMR_SETBKCOLOR, {static_cast<int64_t>(colour)});
            const RECT band{c.origin.x, c.origin.y + 50 * i, c.origin.x + 800, c.origin.y + 50 * (i + 1)};
            OpaqueText(w, band, band.left, band.top);
        }
        const std::vector<uint8_t> bits = w.finish();
        ASSERT_EQ(ImportBits(bits), S_OK);
        ExpectAgreement(bits, c.name, colours);
        Fresh();
    }
}

// A solid brush of the colour made and selected, at the index.
void Brush(EmfWriter& w, int index, COLORREF colour)
{
    w.add(EMR_CREATEBRUSHINDIRECT, {index, BS_SOLID, static_cast<int64_t>(colour), 0});
    w.add(EMR_SELECTOBJECT, {index});
}

constexpr int64_t kNullPen = 0x80000008u;
constexpr int64_t kBlackPen = 0x80000007u;

// Where each record starts in the bits.
std::vector<size_t> RecordStarts(const std::vector<uint8_t>& bits)
{
    std::vector<size_t> out;
    for (size_t at = 0; at + 8 <= bits.size();) {
        out.push_back(at);
        uint32_t size = 0;
        std::memcpy(&size, bits.data() + at + 4, 4);
        if (size < 8) break;
        at += size;
    }
    return out;
}

void PutWord(std::vector<uint8_t>& bits, size_t at, uint32_t v)
{
    std::memcpy(bits.data() + at, &v, 4);
}

TEST_F(PlayerAgreement, DamagedPicturesImportWhatThePlayerDrawsBeforeTheDamage)
{
    const COLORREF colours[3] = {RGB(220, 30, 30), RGB(30, 160, 40), RGB(40, 60, 220)};
    EmfWriter w = Square();
    w.add(EMR_SELECTOBJECT, {kNullPen});
    for (int i = 0; i < 3; ++i) {
        Brush(w, i + 1, colours[i]);
        w.add(EMR_RECTANGLE, {100 + 300 * i, 100, 300 + 300 * i, 800});
    }
    const std::vector<uint8_t> whole = w.finish();
    const std::vector<size_t> starts = RecordStarts(whole);
    // Records: header, pen, then (brush, selection, rectangle) per square.
    const size_t third = starts[8]; // the third square's brush
    struct Case {
        const char* name;
        size_t keep; // bytes of the file kept
        size_t word; // where a damaging word goes (0: none)
        uint32_t value;
    };
    const Case cases[] = {
        {"cut inside a record", third + 12, 0, 0},
        {"cut at a record's end, no end record", third, 0, 0},
        {"a record whose size runs past the end", whole.size(), third + 4, 0x10000},
        {"a record whose size is no multiple of four", whole.size(), third + 4, 26},
        {"a record whose size is below a record's head", whole.size(), third + 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bits(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep));
        if (c.word) PutWord(bits, c.word, c.value);
        EXPECT_EQ(ImportBits(bits), KMF_S_METAFILE_DAMAGED);
        ExpectAgreement(bits, c.name, {colours[0], colours[1]});
        Canvas played(kSide, kSide);
        Play(bits, played);
        EXPECT_FALSE(Shows(played, colours[2])) << "the player stops at the damage";
        Fresh();
    }
    // The whole picture imports whole; bytes that are no metafile are refused.
    EXPECT_EQ(ImportBits(whole), S_OK);
    ExpectAgreement(whole, "the whole picture", {colours[0], colours[1], colours[2]});
    std::vector<uint8_t> text(200, 'x');
    EXPECT_EQ(ImportBits(text), E_INVALIDARG);
}

// Where each record of Windows-metafile bits starts, with its function.
std::vector<std::pair<size_t, uint16_t>> WindowsRecords(const std::vector<uint8_t>& bits)
{
    std::vector<std::pair<size_t, uint16_t>> out;
    for (size_t at = sizeof(METAHEADER); at + 6 <= bits.size();) {
        uint32_t words = 0;
        uint16_t function = 0;
        std::memcpy(&words, bits.data() + at, 4);
        std::memcpy(&function, bits.data() + at + 4, 2);
        out.emplace_back(at, function);
        if (words < 3) break;
        at += static_cast<size_t>(words) * 2;
    }
    return out;
}

TEST_F(PlayerAgreement, DamagedWindowsMetafilesImportWhatThePlayerDrawsBeforeTheDamage)
{
    const COLORREF ground = RGB(200, 200, 200);
    const COLORREF colours[3] = {RGB(220, 30, 30), RGB(30, 160, 40), RGB(40, 60, 220)};
    // A grey ground over the whole window, then three squares.
    HDC dc = CreateMetaFileA(nullptr);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH brushes[4] = {CreateSolidBrush(ground), CreateSolidBrush(colours[0]), CreateSolidBrush(colours[1]),
                         CreateSolidBrush(colours[2])};
    SelectObject(dc, brushes[0]);
    Rectangle(dc, 0, 0, 1001, 1001);
    for (int i = 0; i < 3; ++i) {
        SelectObject(dc, brushes[i + 1]);
        Rectangle(dc, 100 + 300 * i, 100, 300 + 300 * i, 800);
    }
    HMETAFILE recorded = CloseMetaFile(dc);
    for (HBRUSH b : brushes) DeleteObject(b);
    std::vector<uint8_t> whole(GetMetaFileBitsEx(recorded, 0, nullptr));
    GetMetaFileBitsEx(recorded, static_cast<UINT>(whole.size()), whole.data());
    DeleteMetaFile(recorded);

    // The third square starts with the fourth brush made.
    size_t third = 0;
    int made = 0;
    for (const auto& [at, function] : WindowsRecords(whole))
        if (function == META_CREATEBRUSHINDIRECT && ++made == 4) third = at;
    ASSERT_NE(third, 0u);
    struct Case {
        const char* name;
        size_t keep; // bytes of the file kept
        size_t word; // where a damaging record size goes (0: none)
        uint32_t value;
    };
    const Case cases[] = {
        {"cut inside a record", third + 8, 0, 0},
        {"cut at a record's end, no end record", third, 0, 0},
        {"a record whose size runs past the end", whole.size(), third, 0x10000},
        {"a record whose size is below a record's head", whole.size(), third, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bits(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep));
        if (c.word) PutWord(bits, c.word, c.value);
        EXPECT_EQ(ImportBits(bits, false), KMF_S_METAFILE_DAMAGED);
        Canvas played(kSide, kSide);
        PlayWindows(bits, played);
        ExpectAgreementWith(played, c.name, {ground, colours[0], colours[1]});
        EXPECT_FALSE(Shows(played, colours[2])) << "the player stops at the damage";
        Fresh();
    }
    // The whole picture imports whole; bits longer than their header says
    // are refused.
    EXPECT_EQ(ImportBits(whole, false), S_OK);
    Canvas played(kSide, kSide);
    PlayWindows(whole, played);
    ExpectAgreementWith(played, "the whole picture", {ground, colours[0], colours[1], colours[2]});
    std::vector<uint8_t> longer = whole;
    longer.insert(longer.end(), {0, 0, 0, 0});
    EXPECT_EQ(ImportBits(longer, false), E_INVALIDARG);
}

TEST_F(PlayerAgreement, MappingModesMapAsThePlayerMapsThem)
{
    struct Step {
        enum Kind { Mode, WindowExt, ViewportExt, WindowOrg, Save, Restore, Fill, Line } kind;
        int64_t a = 0, b = 0, c = 0, d = 0;
        COLORREF colour = 0; // of a fill
    };
    using S = Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const COLORREF black = RGB(0, 0, 0), red = RGB(220, 30, 30), green = RGB(30, 160, 40), blue = RGB(40, 60, 220);
    const Case cases[] = {
        {"anisotropic extents, then the text mode at one to one",
         {{S::Mode, MM_ANISOTROPIC},
          {S::WindowExt, 100, 100},
          {S::ViewportExt, 1000, 1000},
          {S::Fill, 0, 0, 100, 100, black},
          {S::Line, 10, 10, 90, 90},
          {S::Mode, MM_TEXT},
          {S::Fill, 100, 100, 300, 300, red},
          {S::Fill, 600, 600, 900, 900, green}}},
        {"the text mode takes no extents",
         {{S::Mode, MM_TEXT},
          {S::WindowExt, 100, 100},
          {S::ViewportExt, 1000, 1000},
          {S::Fill, 100, 100, 400, 400, red}}},
        {"back and forth, the anisotropic mode keeping the text mode's extents",
         {{S::Mode, MM_ANISOTROPIC},
          {S::WindowExt, 500, 500},
          {S::ViewportExt, 1000, 1000},
          {S::Fill, 50, 50, 200, 200, red},
          {S::Mode, MM_TEXT},
          {S::Mode, MM_ANISOTROPIC},
          {S::Fill, 500, 100, 700, 300, green},
          {S::WindowExt, 200, 200},
          {S::ViewportExt, 400, 400},
          {S::Fill, 300, 150, 400, 200, blue}}},
        {"the metric mode, up the page from a moved origin",
         {{S::Mode, MM_LOMETRIC},
          {S::WindowOrg, 0, 2500},
          {S::WindowExt, 10, 10},
          {S::Fill, 200, 2300, 1500, 800, red},
          {S::Line, 100, 2400, 2000, 200}}},
        {"the isotropic mode shrinks the longer viewport side",
         {{S::Mode, MM_ISOTROPIC},
          {S::WindowExt, 100, 100},
          {S::ViewportExt, 1000, 500},
          {S::Fill, 0, 0, 100, 100, blue},
          {S::Mode, MM_TEXT},
          {S::Fill, 700, 700, 900, 900, red}}},
        {"a restore brings the mode and its extents back",
         {{S::Mode, MM_ANISOTROPIC},
          {S::WindowExt, 100, 100},
          {S::ViewportExt, 1000, 1000},
          {S::Save},
          {S::Mode, MM_TEXT},
          {S::Fill, 100, 100, 200, 200, red},
          {S::Restore, -1},
          {S::Fill, 50, 50, 90, 90, green}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfWriter w = Square();
        w.add(EMR_SELECTOBJECT, {kNullPen});
        std::vector<COLORREF> colours;
        int brush = 1;
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case S::Mode: w.add(EMR_SETMAPMODE, {s.a}); break;
            case S::WindowExt: w.add(EMR_SETWINDOWEXTEX, {s.a, s.b}); break;
            case S::ViewportExt: w.add(EMR_SETVIEWPORTEXTEX, {s.a, s.b}); break;
            case S::WindowOrg: w.add(EMR_SETWINDOWORGEX, {s.a, s.b}); break;
            case S::Save: w.add(EMR_SAVEDC, {}); break;
            case S::Restore: w.add(EMR_RESTOREDC, {s.a}); break;
            case S::Fill:
                Brush(w, brush++, s.colour);
                w.add(EMR_RECTANGLE, {s.a, s.b, s.c, s.d});
                colours.push_back(s.colour);
                break;
            case S::Line:
                w.add(EMR_SELECTOBJECT, {kBlackPen});
                w.addBytes(EMR_POLYLINE, PolyBody({{static_cast<LONG>(s.a), static_cast<LONG>(s.b)},
                                                   {static_cast<LONG>(s.c), static_cast<LONG>(s.d)}}));
                w.add(EMR_SELECTOBJECT, {kNullPen});
                break;
            }
        }
        const std::vector<uint8_t> bits = w.finish();
        ASSERT_EQ(ImportBits(bits), S_OK);
        ExpectAgreement(bits, c.name, colours);
        Fresh();
    }
}

} // namespace
} // namespace mfi_test
