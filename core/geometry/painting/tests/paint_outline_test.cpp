// The styled outline painter: which way it draws for each device kind,
// redraw quality, fill and pen, watched through the painter's GDI table and
// the fake rendering services.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <string>
#include <vector>

#include "kmf/internal/geometry/arrow_heads.h"
#include "fake_render.h"
#include "kmf/internal/geometry/paint_outline.h"
#include "win/gdi_surface.h"
#include "kmf/internal/geometry/mega_ppline.h"
#include "kmf/interfaces/color_transform.h"

namespace {

// Watch's hooks append their names here in call order, so a test compares the whole sequence.
// SetUp clears it; a test that paints more than once clears it by hand before the paint it wants
// to judge.
std::vector<std::string> g_gdi;
// Point counts given to Polyline, one per call; the other drawing hooks leave nothing here.
std::vector<int> g_polylineCounts;
std::vector<int> g_penWidths;

// Swaps entries of the painter's function table for lambdas that log the call and then forward it
// to the real GDI, so tests can check both the call sequence and the pixels. The lambdas capture
// nothing, as they must convert to plain function pointers; that is why the logs are globals.
// Functions not replaced here leave no trace, so an empty log only rules out the ones listed.
void Watch()
{
    // A reference, not a copy: the assignments below change the table that the painter itself
    // calls through.
    KMFPAINTGDI& t = kmfPaintGdi();
    t.PolyPolyline = [](HDC dc, const POINT* p, const DWORD* c, DWORD n) {
        g_gdi.push_back("PolyPolyline");
        return ::PolyPolyline(dc, p, c, n);
    };
    t.PolyPolygon = [](HDC dc, const POINT* p, const INT* c, INT n) {
        g_gdi.push_back("PolyPolygon");
        return ::PolyPolygon(dc, p, c, n);
    };
    t.Polyline = [](HDC dc, const POINT* p, INT n) {
        g_gdi.push_back("Polyline");
        g_polylineCounts.push_back(n);
        return ::Polyline(dc, p, n);
    };
    t.FillPath = [](HDC dc) {
        g_gdi.push_back("FillPath");
        return ::FillPath(dc);
    };
    t.StrokePath = [](HDC dc) {
        g_gdi.push_back("StrokePath");
        return ::StrokePath(dc);
    };
    t.StrokeAndFillPath = [](HDC dc) {
        g_gdi.push_back("StrokeAndFillPath");
        return ::StrokeAndFillPath(dc);
    };
    t.SelectClipPath = [](HDC dc, INT m) {
        g_gdi.push_back("SelectClipPath");
        return ::SelectClipPath(dc, m);
    };
    t.ExtSelectClipRgn = [](HDC dc, HRGN r, INT m) {
        g_gdi.push_back("ExtSelectClipRgn");
        return ::ExtSelectClipRgn(dc, r, m);
    };
    t.SetMiterLimit = [](HDC dc, FLOAT l, FLOAT* o) {
        g_gdi.push_back("SetMiterLimit");
        return ::SetMiterLimit(dc, l, o);
    };
    t.CreatePen = [](INT s, INT w, COLORREF c) {
        g_gdi.push_back("CreatePen");
        g_penWidths.push_back(w);
        return ::CreatePen(s, w, c);
    };
}

// A colour transform that passes colours through, with an optional
// replacement colour.
class PassTransform : public IMorColorTransform {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count is constant because the object lives on the stack or in the fixture; Release must
    // not delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Clone(IMorColorTransform**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved(DWORD, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TransformColor(const tagCOLORDATALITE* in, DWORD* out) override
    {
        *out = in->value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TransformBitmap(short, short) override { return E_NOTIMPL; }
    BOOL STDMETHODCALLTYPE IsActive() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE Reset() override { return S_OK; }
    // A null colour changes only the switch and keeps the colour stored earlier.
    HRESULT STDMETHODCALLTYPE SetReplaceColor(BOOL on, const tagCOLORDATALITE* c) override
    {
        replace = on;
        if (c) colour = *c;
        return S_OK;
    }
    // The colour is written only while replacement is on; otherwise the caller's record stays as
    // it was, so the flag has to be read first.
    HRESULT STDMETHODCALLTYPE GetReplaceColor(BOOL* on, tagCOLORDATALITE* c) override
    {
        if (on) *on = replace;
        if (c && replace) *c = colour;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMode(int) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMode(int*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetBrightness(float) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddBrightness(float) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetBrightness(float*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetInvert(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetInvert(BOOL*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SaveRestoreState(BOOL) override { return S_OK; }
    BOOL replace = FALSE;
    tagCOLORDATALITE colour{0, 0, nullptr};
};

// Outline lines built from point lists.
struct Outline {
    // These two own the arrays. The entries of lines hold raw pointers into them and mppl points
    // into lines, so an Outline has to be passed by reference rather than copied.
    std::vector<std::vector<tagFPOINT>> pts;
    std::vector<std::vector<INT>> types;
    std::vector<tagFMEGAPLINE> lines;
    tagFMEGAPPLINE mppl{};
    // Appends one line and renews the pointers. Use it before painting only: the loop below
    // matches lines to arrays by index, and the painter may reorder lines.
    void Add(std::vector<tagFPOINT> p, int closed)
    {
        pts.push_back(std::move(p));
        std::vector<INT> t(pts.back().size(), MPT_LINE);
        // Needs at least one point. A square of five points gets four MPT_LINE entries and a final
        // MPT_END.
        t.back() = MPT_END;
        types.push_back(t);
        lines.push_back(tagFMEGAPLINE{nullptr, nullptr, static_cast<INT>(pts.back().size()), closed});
        for (size_t i = 0; i < lines.size(); ++i) {
            lines[i].lpPoints = pts[i].data();
            lines[i].lpTypes = types[i].data();
        }
        // Rebuilt on each call, since push_back may have moved the storage of lines.
        mppl = tagFMEGAPPLINE{lines.data(), static_cast<INT>(lines.size())};
    }
};

// Five points, the last repeating the first. Square(10, 10, 20) has its sides at 10 and 30, so
// pixel (20, 20) lies inside and (20, 10) on the top edge.
std::vector<tagFPOINT> Square(float x, float y, float s)
{
    return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}};
}

// A gradient fill record: head and two stops.
struct Gradient {
    // 36 bytes of head and 32 for the stops; the alignment makes the cast in data() valid for the
    // record's fields.
    alignas(8) BYTE bytes[36 + 32]{};
    tagMORFILLSTYLEDATA* data() { return reinterpret_cast<tagMORFILLSTYLEDATA*>(bytes); }
    Gradient(INT type, INT steps, COLORREF first)
    {
        tagMORFILLSTYLEDATA* d = data();
        // The size covers the stops as well, 68 bytes in all.
        d->cbSize = sizeof bytes;
        d->nType = type;
        d->gradient.nStops = 2;
        // Byte offset of the stops from the start of the record; it has to agree with the memcpy
        // below.
        d->gradient.dwStops = 36;
        d->gradient.nSteps = steps;
        // The gradient runs from the given colour at 0 to white at 1.
        tagFILLSTOP s[2] = {{{0, first, 0}, 0.0f}, {{0, 0xFFFFFF, 0}, 1.0f}};
        std::memcpy(bytes + 36, s, sizeof s);
    }
};

class Painter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before Watch replaces the entries, otherwise TearDown would put the hooks back
        // instead of the original functions.
        saved = kmfPaintGdi();
        Watch();
        g_gdi.clear();
        g_polylineCounts.clear();
        g_penWidths.clear();
        kmf_fake_render::Install();
        kmf_fake_render::ResetLog();
        image = QImage(64, 64, QImage::Format_RGB32);
        // Pixels that nothing drew on read as 0xFFFFFF, which the tests use to prove that an area
        // was left alone.
        image.fill(Qt::white);
        dc = kvGdiCreateSurfaceDC(&image, nullptr);
        solidFill.cbSize = sizeof solidFill;
        solidFill.nType = FILL_SOLID;
        // A COLORREF keeps red in its lowest byte, while QImage::pixel has red above green and
        // blue; 0x0000FF here is therefore read back as 0xFF0000.
        solidFill.solid = tagFILLCOLOR{0, 0x0000FF, 0};
        penData.nWidth = 1;
        penData.nMiter = 3;
        penData.color = tagCOLORDATALITE{0, 0x00FF00, nullptr};
        penData.fNibProportion = 1.0f;
        penData.dwPattern[0] = penData.dwPattern[1] = kSolidPatternWord;
    }
    void TearDown() override
    {
        // The DC draws into image, so it goes first, while the image still exists.
        kvGdiDeleteSurfaceDC(dc);
        kmf_fake_render::Uninstall();
        kmfPaintGdi() = saved;
    }
    // Without t the fixture's pass-through transform is used. The outline is not const because the
    // painter sorts its lines in place.
    void Paint(Outline& o, tagFillStylePack* fill, tagPenStylePack* pen, DWORD kind, DWORD quality,
               IMorColorTransform* t = nullptr, tagRECT* rect = nullptr)
    {
        tagDEVICETYPE dt{kind, 0, quality, 0};
        PaintFMegaPPLine(nullptr, dc, &o.mppl, t ? t : &transform, fill, pen, rect, &dt);
    }
    std::vector<std::string> Rendered() { return kmf_fake_render::CallNames(); }

    KMFPAINTGDI saved{};
    QImage image;
    HDC dc = nullptr;
    PassTransform transform;
    tagMORFILLSTYLEDATA solidFill{};
    // The packs point at the records beside them, so a test changes the pen by writing to penData
    // and the next Paint sees it.
    tagFillStylePack fillPack{&solidFill, 0};
    tagMORPENSTYLEDATA penData{};
    tagPenStylePack penPack{&penData, nullptr, 0, nullptr, 0, 1};
};

using Names = std::vector<std::string>;

TEST_F(Painter, WireframeDrawsOnlyTheOutline)
{
    Outline o;
    o.Add(Square(10, 10, 20), 1);
    // Both packs are passed, yet the outline comes out black rather than in the pen's green, and
    // no pen is created.
    Paint(o, &fillPack, &penPack, DEVKIND_SCREEN, REDRAW_WIREFRAME);
    EXPECT_EQ(g_gdi, Names{"PolyPolyline"});
    EXPECT_TRUE(Rendered().empty());
    EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu); // not filled
    EXPECT_EQ(image.pixel(20, 10) & 0xFFFFFF, 0u);        // black outline
}

TEST_F(Painter, SolidFillWithSimplePenIsOnePath)
{
    Outline o;
    o.Add(Square(10, 10, 20), 1);
    o.Add({{40, 40}, {60, 40}}, 0);
    Paint(o, &fillPack, &penPack, DEVKIND_SCREEN, REDRAW_FULL);
    // The closed square is stroked and filled in one call, the open line only stroked, both with
    // the single pen created.
    EXPECT_EQ(g_gdi, (Names{"CreatePen", "StrokeAndFillPath", "StrokePath"}));
    EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFF, 0xFF0000u); // fill colour 0x0000FF is red
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(NULL_PEN));
    EXPECT_TRUE(Rendered().empty());
}

TEST_F(Painter, ArrowSendsThePenToTheStroker)
{
    Outline o;
    o.Add(Square(10, 10, 20), 1);
    int n = 1;
    // The second argument receives the inset that belongs to the arrow, here straight into the pen
    // pack.
    tagFMEGAPPLINE* head = CreateDefaultArrows(n, &penPack.fStartInset);
    penPack.lpStartArrow = head;
    Paint(o, &fillPack, &penPack, DEVKIND_SCREEN, REDRAW_FULL);
    // With an arrow the fill stays with GDI, but the outline moves to the stroker, so no pen is
    // created.
    EXPECT_EQ(g_gdi, Names{"FillPath"});
    EXPECT_EQ(Rendered(), Names{"ParaLine"});
    Delete(head);
}

TEST_F(Painter, OpenLinesAreNeverFilledAndClosedComeFirst)
{
    Outline o;
    o.Add({{0, 0}, {5, 0}}, 0);
    o.Add(Square(10, 10, 10), 1);
    o.Add({{0, 5}, {5, 5}}, 0);
    o.Add(Square(30, 30, 10), 1);
    // Remembered before painting, because the painter reorders the caller's own array.
    const tagFPOINT* open1 = o.lines[0].lpPoints;
    Paint(o, nullptr, &penPack, DEVKIND_SCREEN, REDRAW_FULL);
    EXPECT_EQ(o.lines[0].bClosed, 1);
    EXPECT_EQ(o.lines[1].bClosed, 1);
    EXPECT_EQ(o.lines[2].bClosed, 0);
    EXPECT_EQ(o.lines[3].bClosed, 0);
    EXPECT_EQ(o.lines[3].lpPoints, open1); // swapped with the last closed line

    Outline open;
    open.Add({{0, 0}, {50, 0}, {50, 50}}, 0);
    g_gdi.clear();
    Paint(open, &fillPack, &penPack, DEVKIND_SCREEN, REDRAW_FULL);
    EXPECT_EQ(g_gdi, (Names{"CreatePen", "Polyline"}));
}

TEST_F(Painter, ReplacementColourTurnsGradientSolid)
{
    Outline o;
    o.Add(Square(10, 10, 20), 1);
    Gradient g(FILL_LINEAR, 100, 0x00FF00);
    tagFillStylePack pack{g.data(), 0};
    PassTransform replace;
    // Grey has equal channels, so the value reads the same from the COLORREF and from the image.
    const tagCOLORDATALITE grey{0, 0x808080, nullptr};
    replace.SetReplaceColor(TRUE, &grey);
    Paint(o, &pack, nullptr, DEVKIND_SCREEN, REDRAW_FULL, &replace);
    EXPECT_EQ(g_gdi, Names{"FillPath"});
    EXPECT_TRUE(Rendered().empty());
    EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFF, 0x808080u);
}

TEST_F(Painter, GradientStepsByQualityAndClip)
{
    struct Case {
        DWORD quality;
        INT steps;
    };
    for (const Case c : {Case{REDRAW_LOW, 10}, Case{REDRAW_GOOD, 50}, Case{REDRAW_FULL, 100}}) {
        SCOPED_TRACE(c.quality);
        kmf_fake_render::ResetLog();
        image.fill(Qt::white);
        Outline o;
        // The slanted side lies on x + y = 60: (15, 15) is inside, while (45, 45) is outside the
        // triangle but within the rectangle passed, so only a clip keeps it white.
        o.Add({{10, 10}, {50, 10}, {10, 50}, {10, 10}}, 1);
        Gradient g(FILL_RADIAL, 100, 0x0000FF);
        tagFillStylePack pack{g.data(), 0};
        tagRECT rect{0, 0, 64, 64};
        Paint(o, &pack, nullptr, DEVKIND_SCREEN, c.quality, nullptr, &rect);
        // An ASSERT, since the next line reads the first record of the log.
        ASSERT_EQ(Rendered(), Names{"RadialFill"});
        const kmf_fake_render::Record& r = kmf_fake_render::GetLog().calls[0];
        EXPECT_EQ(r.steps, c.steps);
        EXPECT_EQ(g.data()->gradient.nSteps, 100); // the caller's record is untouched
        EXPECT_EQ(r.rect.right, 64);
        EXPECT_FALSE(r.clipOutline);
        // The painter clipped to the triangle and removed the clip afterwards.
        EXPECT_EQ(image.pixel(15, 15) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(image.pixel(45, 45) & 0xFFFFFF, 0xFFFFFFu);
        // GetClipRgn needs an existing region to write to; it returns 0 when the DC has no clip
        // region.
        HRGN probe = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(GetClipRgn(dc, probe), 0);
        DeleteObject(probe);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(NULL_PEN));
    }
}

TEST_F(Painter, MetafileGradientClipsItself)
{
    Outline o;
    o.Add(Square(10, 10, 20), 1);
    Gradient g(FILL_LINEAR, 20, 0x0000FF);
    tagFillStylePack pack{g.data(), 0};
    Paint(o, &pack, nullptr, DEVKIND_WMF, REDRAW_FULL);
    ASSERT_EQ(Rendered(), Names{"LinearFill"});
    EXPECT_TRUE(kmf_fake_render::GetLog().calls[0].clipOutline);
    EXPECT_EQ(kmf_fake_render::GetLog().calls[0].rect.left, 10); // bounds of the polygons
    EXPECT_TRUE(g_gdi.empty());
    g_gdi.clear();
    kmf_fake_render::ResetLog();
    Paint(o, &pack, nullptr, DEVKIND_EMF, REDRAW_FULL);
    EXPECT_EQ(g_gdi, Names{"SelectClipPath"});
    EXPECT_FALSE(kmf_fake_render::GetLog().calls[0].clipOutline);
}

TEST_F(Painter, PrinterClipIsPostScript)
{
    Outline o;
    // The halves show the rounding: 10.5 becomes 11 and -10.5 becomes -11, away from zero.
    o.Add({{0, 0}, {10.5f, 0}, {10, -10.5f}, {0, 0}}, 1);
    Gradient g(FILL_CONIC, 20, 0x0000FF);
    tagFillStylePack pack{g.data(), 0};
    Paint(o, &pack, nullptr, DEVKIND_PRINTER, REDRAW_FULL);
    EXPECT_EQ(kmf_fake_render::GetLog().postscript,
              "gsave newpath\n 0 0 moveto 11 0 lineto 10 -11 lineto 0 0 lineto\nclosepath\neoclip\ngrestore\n");
    EXPECT_EQ(Rendered(), Names{"ConicFill"});

    // A long line: a break after more than 70 characters, cubic segments as curveto.
    kmf_fake_render::ResetLog();
    Outline big;
    std::vector<tagFPOINT> pts;
    for (int i = 0; i < 30; ++i) pts.push_back(tagFPOINT{1000.0f + i, 2000.0f});
    pts.push_back(pts[0]);
    big.Add(pts, 1);
    // The curve starts at point 5, has 6 and 7 as control points and ends at 8, hence 1006, 1007
    // and 1008 in the expected text.
    big.types[0][5] = MPT_BEZIER;
    big.types[0][6] = MPT_CONTROL1;
    big.types[0][7] = MPT_CONTROL2;
    Paint(big, &pack, nullptr, DEVKIND_PRINTER, REDRAW_FULL);
    const std::string& ps = kmf_fake_render::GetLog().postscript;
    EXPECT_NE(ps.find(" 1006 2000 1007 2000 1008 2000 curveto"), std::string::npos);
    size_t start = 0;
    int lines = 0;
    // The limit exceeds 70 because a break follows only once the line has passed that length, and
    // one more " 1010 2000 lineto" adds 17 characters.
    for (size_t nl; (nl = ps.find('\n', start)) != std::string::npos; start = nl + 1, ++lines)
        EXPECT_LE(nl - start, 70u + 20u) << ps.substr(start, nl - start);
    EXPECT_GT(lines, 5);
}

TEST_F(Painter, LongScreenLineIsDrawnInPieces)
{
    Outline o;
    std::vector<tagFPOINT> pts;
    for (int i = 0; i < 600; ++i) pts.push_back(tagFPOINT{static_cast<float>(i % 60), static_cast<float>(i / 10)});
    o.Add(pts, 0);
    Paint(o, nullptr, &penPack, DEVKIND_SCREEN, REDRAW_FULL);
    // Neighbouring pieces share a point, so that no gap opens: 257 + 257 + 88 = 602, the 600
    // points plus two counted twice.
    EXPECT_EQ(g_polylineCounts, (std::vector<int>{257, 257, 88}));
}

TEST_F(Painter, PenBranchesByDevice)
{
    struct Case {
        DWORD kind, quality;
        INT width;
        bool arrow;
        Names gdi, rendered;
    };
    // Low quality uses a plain pen despite width and arrow. At full quality, printer and EMF
    // stroke a path unless there is an arrow, and WMF goes to the stroker even at width 1 unless
    // DEVTYPE_GDIPENS is set. That flag does not keep an EMF arrow from the stroker.
    const Case cases[] = {
        {DEVKIND_SCREEN, REDRAW_LOW, 50, true, {"CreatePen", "PolyPolyline"}, {}},
        {DEVKIND_SCREEN, REDRAW_FULL, 50, false, {}, {"ParaLine"}},
        {DEVKIND_PRINTER, REDRAW_FULL, 50, false, {"SetMiterLimit", "StrokePath"}, {"CreatePenFromPack"}},
        {DEVKIND_PRINTER, REDRAW_FULL, 50, true, {}, {"ParaLine"}},
        {DEVKIND_WMF, REDRAW_FULL, 1, false, {}, {"ParaLine"}},
        {DEVKIND_WMF | DEVTYPE_GDIPENS, REDRAW_FULL, 50, false, {"CreatePen", "PolyPolygon", "Polyline"}, {}},
        {DEVKIND_EMF, REDRAW_FULL, 50, false, {"SetMiterLimit", "StrokePath"}, {"CreatePenFromPack"}},
        {DEVKIND_EMF | DEVTYPE_GDIPENS, REDRAW_FULL, 50, true, {}, {"ParaLine"}},
    };
    int n = 1;
    tagFMEGAPPLINE* head = CreateDefaultArrows(n, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.quality << "/" << c.width << "/" << c.arrow);
        g_gdi.clear();
        kmf_fake_render::ResetLog();
        // Built anew for each case, as painting may reorder the lines.
        Outline o;
        o.Add(Square(10, 10, 20), 1);
        o.Add({{0, 50}, {60, 50}}, 0);
        penData.nWidth = c.width;
        penPack.lpEndArrow = c.arrow ? head : nullptr;
        penPack.fEndInset = c.arrow ? 2.0f : 0.0f;
        Paint(o, nullptr, &penPack, c.kind, c.quality);
        EXPECT_EQ(g_gdi, c.gdi);
        EXPECT_EQ(Rendered(), c.rendered);
    }
    // No pen: both dash words 0.
    g_gdi.clear();
    // The arrow of the last case is still set, so the empty pattern alone must suppress the pen;
    // head may be deleted only after this paint.
    penData.dwPattern[0] = penData.dwPattern[1] = 0;
    Outline o;
    o.Add(Square(10, 10, 20), 1);
    Paint(o, nullptr, &penPack, DEVKIND_SCREEN, REDRAW_LOW);
    EXPECT_TRUE(g_gdi.empty());
    Delete(head);
}

TEST_F(Painter, BitmapFillByQuality)
{
    Outline o;
    o.Add(Square(10, 10, 20), 1);
    tagMORFILLSTYLEDATA bmp{};
    bmp.cbSize = sizeof bmp;
    bmp.nType = FILL_BITMAP;
    tagFillStylePack pack{&bmp, 7};
    Paint(o, &pack, nullptr, DEVKIND_SCREEN, REDRAW_LOW);
    EXPECT_EQ(g_gdi, (Names{"ExtSelectClipRgn", "PolyPolygon"}));
    EXPECT_TRUE(Rendered().empty());
    g_gdi.clear();
    Paint(o, &pack, nullptr, DEVKIND_WMF, REDRAW_FULL);
    EXPECT_EQ(g_gdi, Names{"ExtSelectClipRgn"}); // bitmaps on metafiles use a clip region
    ASSERT_EQ(Rendered(), Names{"BmpFill"});
    // The service receives the caller's pack itself, not a copy.
    EXPECT_EQ(kmf_fake_render::GetLog().calls[0].fillData, &pack);
}

TEST_F(Painter, WithoutRenderingServicesNothingCrashes)
{
    // TearDown calls Uninstall again, so a second call has to be harmless.
    kmf_fake_render::Uninstall();
    Outline o;
    o.Add(Square(10, 10, 20), 1);
    o.Add({{0, 50}, {60, 50}}, 0);
    Gradient g(FILL_CONTOUR, 20, 0x0000FF);
    tagFillStylePack pack{g.data(), 0};
    penData.nWidth = 40;
    for (DWORD kind : {DEVKIND_SCREEN, DEVKIND_PRINTER, DEVKIND_WMF, DEVKIND_EMF})
        Paint(o, &pack, &penPack, kind, REDRAW_FULL);
    // Even with no service to draw the gradient, no clip may be left behind in the DC.
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(dc, probe), 0);
    DeleteObject(probe);
}

} // namespace
