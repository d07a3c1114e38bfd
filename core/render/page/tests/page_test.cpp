// The page renderer on a real document with objects that paint their bounds
// through the draw context they are given: quality lowering, composition
// only where needed, the mask, the metafile frame and the layer walk.
#include "kmf/render/page.h"

#include "patch_object.h"
#include "white_bitmap.h"

#include "kmf/document/doc_page.h"
#include "kbl32c.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/color_transform.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/render/mapper.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/metafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using render_test::g_draws;
using render_test::PatchObject;

using render_test::Bitmap;

// Each test runs on its own document, made in SetUp and let go in TearDown. The helpers build page
// content, render page 1 by default at one pixel per millimetre and sort the recorded draws, so a
// test can check both pixels and the order of drawing.
struct PageTest : ::testing::Test {
    // The fixture's one counted reference, released in TearDown.
    IMorDocument* doc = nullptr;
    // Borrowed from doc and not released here, so it must not be used once doc has been let go.
    CKWDoc* model = nullptr;

    void SetUp() override
    {
        // The draw record is global to the test program. Without this, draws left by an earlier
        // test would show up in the lists and counts checked here.
        g_draws.clear();
        ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                    reinterpret_cast<void**>(&doc)),
                  S_OK);
        // 100000 units for 100 mm makes 1000 units per millimetre, the factor mm() relies on.
        const SIZE page{100000, 100000}; // 10 cm square
        // A fatal failure in SetUp skips the test body, so the tests may use doc and model without
        // checking them.
        ASSERT_EQ(doc->CreateModel(2, TRUE, FALSE, nullptr, &page), S_OK);
        model = KmfGetKWDocFromIUnknownNR(doc);
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when doc can still be null.
        if (doc) doc->Release();
    }

    // Both indices count from zero, and page 0 is the master page. Nothing is checked here, so the
    // page and the layer must exist.
    CStdNode* layerNode(int page, int index)
    {
        auto* p = static_cast<CDocPage*>(model->GetPage(page)->m_pData);
        return p->GetLayerServer()->GetNode(static_cast<unsigned>(index));
    }
    // A rectangle in millimetres from the page's top-left corner.
    RECT mm(LONG l, LONG t, LONG r, LONG b) const
    {
        // The page's corner need not be at zero, so its offset is added to each side. mm(10, 10,
        // 30, 30) spans 10000 to 30000 units from that corner, and negative or larger values reach
        // outside the page.
        const RECT p = model->GetPageRect();
        return RECT{p.left + l * 1000, p.top + t * 1000, p.left + r * 1000, p.top + b * 1000};
    }
    // Appended: later objects draw over earlier ones.
    void add(int page, int layer, PatchObject* object)
    {
        CStdNode* layerAt = layerNode(page, layer);
        // The layer's current last object is passed as the position, which is what puts the new
        // one after it.
        CStdNode* last = static_cast<CDocLayer*>(layerAt->m_pData)->GetObjectServer()->GetLast();
        // A fatal assertion leaves only this helper. The calling test goes on, and its own checks
        // then fail as well.
        ASSERT_NE(model->AddObject(model->GetPage(page), layerAt, object, last, 1), nullptr);
    }
    void addLayer()
    {
        IMorVirtualLayers* layers = nullptr;
        ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
        int index = 0;
        ASSERT_EQ(layers->AddLayer(0, &index, nullptr, nullptr, 0), S_OK);
        layers->Release();
    }
    // Renders page into a bitmap of 100 x 100 pixels showing the page
    // rectangle (1 pixel per millimetre).
    long render(Bitmap& colour, Bitmap* mask, tagDEVICETYPE& type, int page = 1, DWORD walk = PAGEWALK_ALL_LAYERS,
                int reduced = 0)
    {
        // Right and bottom name the last pixel rather than the one after it, so 0 to 99 covers all
        // 100 pixels.
        const RECT client{0, 0, 99, 99};
        const RECT source = model->GetPageRect();
        // The renderer writes to the record behind type, so a caller that reuses it for a second
        // render starts from the quality the first one left.
        return renderDocumentToBitmaps(model, nullptr, colour.bitmap, mask ? mask->bitmap : nullptr, &client, page,
                                       &source, nullptr, nullptr, &type, 0, walk, reduced, nullptr, nullptr);
    }
    std::vector<std::string> drawnInto(bool composition)
    {
        std::vector<std::string> names;
        // A nonzero image marks a draw into a composition image, zero a draw straight to the
        // output. Recorded order is kept, and an object drawn both ways turns up in both lists.
        for (const auto& d : g_draws)
            if ((d.image != 0) == composition) names.push_back(d.name);
        return names;
    }
};

TEST_F(PageTest, QualityIsLoweredBeforeTheResolutionTest)
{
    // The reduced resolution of 150 is refused at quality 6 but accepted at 5. A printer's 6
    // becomes 5 before that test and passes; a bitmap keeps its 6 and fails, with the record
    // unchanged. Both metafile kinds end at 4, whether they ask for 5 or 6.
    struct Case {
        DWORD kind, quality;
        int reduced;
        long result;
        DWORD after;
    } cases[] = {
        {DEVKIND_PRINTER, 6, 150, S_OK, 5}, // lowered first, so the print goes out
        {DEVKIND_PRINTER, 6, 0, S_OK, 5},
        {DEVKIND_WMF, 6, 0, S_OK, 4},
        {DEVKIND_EMF, 5, 0, S_OK, 4},
        {6, 6, 0, S_OK, 5},
        {DEVKIND_BITMAP, 6, 150, E_INVALIDARG, 6},
        {DEVKIND_BITMAP, 5, 150, S_OK, 5},
        {DEVKIND_SCREEN, 4, 0, S_OK, 4},
    };
    // No client or source rectangle is needed because nothing is painted. One mapper serves all
    // the calls below and is released at the end.
    CMapper* mapper = makeDocumentMapper(model, nullptr, nullptr);
    ASSERT_NE(mapper, nullptr);
    for (const Case& c : cases) {
        // Built anew for each case, since the call may lower the quality in it.
        tagDEVICETYPE type{c.kind, 1, c.quality, 0};
        // No DC: only the record is read and written.
        EXPECT_EQ(renderPage(model, nullptr, nullptr, mapper, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr,
                             &type, 0, 0, c.reduced, nullptr, nullptr, nullptr),
                  c.result)
            << c.kind << "/" << c.quality;
        EXPECT_EQ(type.dwQuality, c.after) << c.kind << "/" << c.quality;
    }
    // Quality 6 is left alone for a bitmap at full resolution. The record starts with zero in its
    // last field, so the value checked below was written by the call.
    tagDEVICETYPE anti{DEVKIND_BITMAP, 1, 6, 0};
    EXPECT_EQ(renderPage(model, nullptr, nullptr, mapper, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr,
                         &anti, 0, 0, 0, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(anti.dwReserved2, 0x20004u);
    mapper->Release();
}

TEST_F(PageTest, CompositionOnlyWhenAnObjectNeedsIt)
{
    // The last argument tells whether the object needs composition. This one does not.
    add(1, 0, new PatchObject("plain", mm(10, 10, 30, 30), RGB(255, 0, 0), false));
    {
        Bitmap out(100, 100);
        tagDEVICETYPE type{DEVKIND_SCREEN, 1, 5, 0};
        // Without a colour bitmap to attach the DC form decides composition.
        HDC dc = CreateCompatibleDC(nullptr);
        // The previous bitmap is kept so it can be put back before the DC is deleted. GDI cannot
        // delete a bitmap that is still selected into a DC.
        HGDIOBJ old = SelectObject(dc, out.bitmap);
        const RECT client{0, 0, 99, 99};
        const RECT source = model->GetPageRect();
        ASSERT_EQ(renderDocumentToDC(model, nullptr, dc, nullptr, &client, 1, &source, nullptr, nullptr, &type, 0,
                                     PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr),
                  S_OK);
        SelectObject(dc, old);
        DeleteDC(dc);
        EXPECT_TRUE(drawnInto(true).empty());
        EXPECT_EQ(drawnInto(false), std::vector<std::string>{"plain"});
        EXPECT_EQ(out.at(20, 20), RGB(255, 0, 0));
    }
    // The first render has already recorded "plain", which would otherwise be counted again below.
    g_draws.clear();
    // The two patches do not overlap: one covers about pixels 10 to 30, the other 50 to 70. Pixel
    // 20,20 therefore tests the first alone, 60,60 the second, and 40,40 the untouched paper
    // between them.
    add(1, 0, new PatchObject("raster", mm(50, 50, 70, 70), RGB(0, 0, 255), true));
    Bitmap out(100, 100);
    tagDEVICETYPE type{DEVKIND_SCREEN, 1, 5, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, out.bitmap);
    const RECT client{0, 0, 99, 99};
    const RECT source = model->GetPageRect();
    ASSERT_EQ(renderDocumentToDC(model, nullptr, dc, nullptr, &client, 1, &source, nullptr, nullptr, &type, 0,
                                 PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr),
              S_OK);
    SelectObject(dc, old);
    DeleteDC(dc);
    // Every object goes into the one composition image; only the raster
    // object reaches the output through it, the other as vector drawing.
    EXPECT_EQ(drawnInto(true), (std::vector<std::string>{"plain", "raster"}));
    EXPECT_EQ(drawnInto(false), std::vector<std::string>{"plain"});
    // The set drops repeated image numbers, so its size is the number of different images used.
    // Zero is skipped because it means no image.
    std::set<int> images;
    for (const auto& d : g_draws)
        if (d.image) images.insert(d.image);
    EXPECT_EQ(images.size(), 1u); // one image for both
    EXPECT_EQ(out.at(60, 60), RGB(0, 0, 255));
    EXPECT_EQ(out.at(20, 20), RGB(255, 0, 0));
    EXPECT_EQ(out.at(40, 40), RGB(255, 255, 255));

    // Below quality 5 never.
    g_draws.clear();
    Bitmap low(100, 100);
    // "raster" is still on the page, so the quality of 4 is what keeps the composition image away
    // here.
    tagDEVICETYPE four{DEVKIND_BITMAP, 1, 4, 0};
    ASSERT_EQ(render(low, nullptr, four), S_OK);
    EXPECT_TRUE(drawnInto(true).empty());
}

TEST_F(PageTest, TheMaskIsWhiteOnlyUnderObjects)
{
    add(1, 0, new PatchObject("a", mm(10, 10, 30, 30), RGB(255, 0, 0), false));
    // One call fills both bitmaps. The patch covers about pixels 10 to 30, so 20,20 lies inside it
    // while 50,50 and the corner lie outside.
    Bitmap colour(100, 100), mask(100, 100);
    tagDEVICETYPE type{DEVKIND_BITMAP, 1, 4, 0};
    ASSERT_EQ(render(colour, &mask, type), S_OK);
    EXPECT_EQ(mask.at(20, 20), RGB(255, 255, 255));
    EXPECT_EQ(mask.at(50, 50), RGB(0, 0, 0));
    EXPECT_EQ(mask.at(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(colour.at(20, 20), RGB(255, 0, 0));
}

TEST_F(PageTest, MasterLayersBeyondThePagesCountAreDrawn)
{
    addLayer(); // two layers on every page
    // The three objects share one rectangle and would hide each other on the bitmap. The test
    // therefore reads the order from the draw record and not from pixels.
    add(0, 0, new PatchObject("master 0", mm(0, 0, 10, 10), RGB(1, 1, 1), false));
    add(0, 1, new PatchObject("master 1", mm(0, 0, 10, 10), RGB(2, 2, 2), false));
    add(1, 0, new PatchObject("page 0", mm(0, 0, 10, 10), RGB(3, 3, 3), false));
    // The page loses its second layer: the master page has one more.
    auto* page = static_cast<CDocPage*>(model->GetPage(1)->m_pData);
    CStdNode* second = page->GetLayerServer()->GetNode(1);
    ASSERT_NE(second, nullptr);
    // Once detached, the node is the test's to let go, which it does after the first render.
    page->GetLayerServer()->Detach(second);
    Bitmap colour(100, 100);
    tagDEVICETYPE type{DEVKIND_BITMAP, 1, 4, 0};
    ASSERT_EQ(render(colour, nullptr, type), S_OK);
    // Layers are walked by index, the master's before the page's. Index 0 gives "master 0" then
    // "page 0"; at index 1 the page has nothing left, yet the master's layer is still drawn.
    EXPECT_EQ(drawnInto(false), (std::vector<std::string>{"master 0", "page 0", "master 1"}));
    second->Release();

    // The master page itself is drawn once; walk flag 2 leaves it out.
    g_draws.clear();
    // Page 0 is the page being rendered and also the master, so a walk that added the master to
    // every page would list each object twice.
    ASSERT_EQ(render(colour, nullptr, type, 0), S_OK);
    EXPECT_EQ(drawnInto(false), (std::vector<std::string>{"master 0", "master 1"}));
    g_draws.clear();
    ASSERT_EQ(render(colour, nullptr, type, 1, PAGEWALK_ALL_LAYERS | PAGEWALK_NO_MASTER), S_OK);
    EXPECT_EQ(drawnInto(false), std::vector<std::string>{"page 0"});
    // Walk flag 1 with nothing selected: no object.
    g_draws.clear();
    ASSERT_EQ(render(colour, nullptr, type, 1, PAGEWALK_ALL_LAYERS | PAGEWALK_SELECTED), S_OK);
    EXPECT_TRUE(g_draws.empty());
    // A page that does not exist.
    EXPECT_EQ(render(colour, nullptr, type, 7), E_INVALIDARG);
}

// The frame depends on the source rectangle alone, so no document is needed.
TEST(MetafileFrame, LargerSideIs32000AndTheClientIsInsetOnePercent)
{
    // For 200000 by 100000 the wider side becomes 32000 and the other 32000 * 100000 / 200000 =
    // 16000. One percent of 32000 is 320, so the client runs from 320 to 32000 - 1 - 320 = 31679;
    // the height gives 160 to 15839 in the same way. A height of 1 has an inset of 0, and two zero
    // sides count as a square.
    struct Case {
        RECT source;
        LONG width, height;
        RECT client;
    } cases[] = {
        {{0, 0, 200000, 100000}, 32000, 16000, {320, 160, 31679, 15839}},
        {{0, 0, 50000, 100000}, 16000, 32000, {160, 320, 15839, 31679}},
        // A horizontal line's bounds: the zero side counts as one unit.
        {{0, 500, 64000, 500}, 32000, 1, {320, 0, 31679, 0}},
        {{0, 0, 0, 0}, 32000, 32000, {320, 320, 31679, 31679}},
    };
    for (const Case& c : cases) {
        const tagMETAFILEFRAME f = metafileFrameOf(&c.source);
        EXPECT_EQ(f.nWidth, c.width);
        EXPECT_EQ(f.nHeight, c.height);
        EXPECT_EQ(f.rcClient.left, c.client.left);
        EXPECT_EQ(f.rcClient.top, c.client.top);
        EXPECT_EQ(f.rcClient.right, c.client.right);
        EXPECT_EQ(f.rcClient.bottom, c.client.bottom);
    }
}

TEST_F(PageTest, AHorizontalLinesBoundsRenderToBothMetafiles)
{
    // The patch spans 10 to 30 mm down the page, so the line at 20 mm crosses it.
    add(1, 0, new PatchObject("a", mm(10, 10, 30, 30), RGB(255, 0, 0), false));
    // 50 mm wide and with no height, the shape that would divide by zero if the frame took its
    // sides as they are.
    const RECT line = mm(10, 20, 60, 20);
    // Starts at 6 so that the lowering to 4 shows in the caller's record.
    tagDEVICETYPE type{DEVKIND_WMF, 1, 6, 0};
    HMETAFILE wmf = nullptr;
    SIZE size{};
    ASSERT_EQ(renderDocumentToMetafile(model, &wmf, 1, &line, nullptr, nullptr, &type, 0, PAGEWALK_ALL_LAYERS, 0,
                                       nullptr, nullptr, &size),
              S_OK);
    ASSERT_NE(wmf, nullptr);
    EXPECT_EQ(type.dwQuality, 4u);
    // Enlarged by the 1 % margins: 32000 - 1 wide over a client of 31359.
    EXPECT_EQ(size.cx, std::lround(50000.0 * 31999 / 31359));
    // The frame counts the zero side as one unit, but the reported size keeps it at zero.
    EXPECT_EQ(size.cy, 0);
    // The caller owns the returned handle. The two metafile kinds have separate delete functions,
    // and one cannot stand in for the other.
    DeleteMetaFile(wmf);
    tagDEVICETYPE etype{DEVKIND_EMF, 1, 5, 0};
    HENHMETAFILE emf = nullptr;
    ASSERT_EQ(renderDocumentToEnhMetafile(model, &emf, 1, &line, nullptr, nullptr, &etype, 0, PAGEWALK_ALL_LAYERS, 0,
                                          nullptr, nullptr),
              S_OK);
    ASSERT_NE(emf, nullptr);
    EXPECT_EQ(etype.dwQuality, 4u);
    DeleteEnhMetaFile(emf);
}

TEST_F(PageTest, ANullClipClipsToTheSheet)
{
    // An object that needs composition, at quality 5, is drawn once, into the image. That is why
    // exactly one record is expected below.
    add(1, 0, new PatchObject("on", mm(10, 10, 30, 30), RGB(0, 255, 0), true));
    Bitmap colour(100, 100);
    tagDEVICETYPE type{DEVKIND_BITMAP, 1, 5, 0};
    ASSERT_EQ(render(colour, nullptr, type), S_OK);
    EXPECT_EQ(colour.at(20, 20), RGB(0, 255, 0));
    ASSERT_EQ(g_draws.size(), 1u);
    // The clip is compared with the sheet's own size, starting at 0,0, and not with the page
    // rectangle used as the source.
    const RECT sheet{0, 0, model->GetSheetUnit().nWidth, model->GetSheetUnit().nHeight};
    EXPECT_EQ(g_draws[0].clip.left, sheet.left);
    EXPECT_EQ(g_draws[0].clip.top, sheet.top);
    EXPECT_EQ(g_draws[0].clip.right, sheet.right);
    EXPECT_EQ(g_draws[0].clip.bottom, sheet.bottom);
    // Guards the comparisons above: with an empty sheet they would also hold for an empty clip.
    EXPECT_GT(sheet.right, 0);
}

TEST_F(PageTest, TheDocumentsRenderSlotsReachTheRenderer)
{
    add(1, 0, new PatchObject("a", mm(10, 10, 30, 30), RGB(255, 0, 0), false));
    Bitmap colour(100, 100);
    const RECT client{0, 0, 99, 99};
    const RECT source = model->GetPageRect();
    // Starts as a screen on purpose, so that the bitmap kind found afterwards must have been set
    // by the call.
    tagDEVICETYPE type{DEVKIND_SCREEN, 1, 6, 0};
    ASSERT_EQ(doc->RenderToBitmaps(colour.bitmap, nullptr, &client, 1, &source, nullptr, nullptr, &type, 0,
                                   PAGEWALK_ALL_LAYERS, nullptr, 0, FALSE),
              S_OK);
    // Only the low byte is compared, which leaves the other bits of dwType free.
    EXPECT_EQ(type.dwType & 0xFFu, DEVKIND_BITMAP);
    EXPECT_EQ(colour.at(20, 20), RGB(255, 0, 0));
    METAFILEPICT picture{};
    // Again given as a screen at quality 6. Ending at 4 shows that the call treated it as a
    // metafile, since a screen would not be lowered that far.
    tagDEVICETYPE wmf{DEVKIND_SCREEN, 1, 6, 0};
    ASSERT_EQ(doc->RenderToMetafile(&picture, 1, &source, nullptr, nullptr, &wmf, 0, PAGEWALK_ALL_LAYERS, 0, FALSE),
              S_OK);
    ASSERT_NE(picture.hMF, nullptr);
    EXPECT_EQ(wmf.dwQuality, 4u); // the caller's record shows the lowered quality
    EXPECT_EQ(picture.mm, 8);
    // 100 mm is 10000 hundredths, and the margins enlarge it by 31999 / 31359 to roughly 10204.
    EXPECT_GT(picture.xExt, 10000); // 100 mm and the margins, in hundredths of a millimetre
    DeleteMetaFile(picture.hMF);
    // Rendering keeps no reference: the document goes when its holders let go.
    doc->AddRef();
    // Release returns the count that remains. One is the fixture's own reference, so anything
    // higher would mean that a render call had kept the document.
    EXPECT_EQ(doc->Release(), 1u);
}

TEST_F(PageTest, ThePageFrameHasItsShadowAndBorder)
{
    // 121 pixels span 120 mm, so one pixel is one millimetre and the page's edges fall near pixels
    // 10 and 110.
    Bitmap out(121, 121);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, out.bitmap);
    // Starting from black means that white found outside the page was painted by the renderer and
    // was not there before.
    PatBlt(dc, 0, 0, 121, 121, BLACKNESS);
    const RECT client{0, 0, 120, 120};
    const RECT source = mm(-10, -10, 110, 110); // the page with 10 mm around it
    tagDEVICETYPE type{DEVKIND_SCREEN, 1, 4, 0};
    ASSERT_EQ(renderDocumentToDC(model, nullptr, dc, nullptr, &client, 1, &source, nullptr, nullptr, &type, 0x10,
                                 PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr),
              S_OK);
    SelectObject(dc, old);
    DeleteDC(dc);
    // Find the border on the middle row: the first black pixel from the left.
    int left = -1;
    // The loop stops at the first hit and leaves -1 if there is none, which the range check below
    // rejects. The range allows two pixels either side of the expected 10.
    for (int x = 0; x < 121 && left < 0; ++x)
        if (out.at(x, 60) == RGB(0, 0, 0)) left = x;
    ASSERT_GE(left, 8);
    ASSERT_LE(left, 12);
    EXPECT_EQ(out.at(2, 60), RGB(255, 255, 255));  // a screen clears the client first
    EXPECT_EQ(out.at(60, 60), RGB(255, 255, 255)); // the paper
    int right = -1;
    // Searching inwards from the right passes over the shadow, which is grey and not black.
    // Stopping at 60 keeps the left border from being taken for the right one.
    for (int x = 120; x > 60 && right < 0; --x)
        if (out.at(x, 60) == RGB(0, 0, 0)) right = x;
    ASSERT_GT(right, 100);
    // The shadow: light grey just right of the border, from 5 pixels down.
    EXPECT_EQ(out.at(right + 2, 60), RGB(0xC0, 0xC0, 0xC0));
    // The page is square with equal margins, so its top border lies on about the same row as left
    // does on its column. One row further down is still above the start of the shadow, so the
    // background must show.
    EXPECT_EQ(out.at(right + 2, left + 1), RGB(255, 255, 255));
}

TEST_F(PageTest, TheDeskOutsideItsRectangleIsShadedOnScreensOnly)
{
    // 1 pixel per millimetre over the page with 50 mm around it; the desk
    // 20 mm around the page.
    const RECT client{0, 0, 199, 199};
    const RECT shown = mm(-50, -50, 150, 150);
    const RECT desk = mm(-30, -30, 130, 130);
    const RECT sheet = model->GetPageRect();
    CMapper* mapper = makeDocumentMapper(model, &client, &shown);
    ASSERT_NE(mapper, nullptr);
    const COLORREF shade = RGB(0xFF, 0xFF, 0xC0);
    // The same drawing is made for both kinds on a fresh bitmap, so any difference comes from the
    // device kind alone.
    for (const DWORD kind : {DEVKIND_SCREEN, DEVKIND_BITMAP}) {
        SCOPED_TRACE(kind);
        Bitmap out(200, 200);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, out.bitmap);
        // Black differs from both the shade and the cleared white, so an unpainted pixel can be
        // told from either.
        PatBlt(dc, 0, 0, 200, 200, BLACKNESS);
        const tagDEVICETYPE type{kind, 1, 4, 0};
        // The frame is drawn directly, without rendering the page's objects. The record is const
        // here, as this call does not change it.
        drawPageFrame(dc, mapper->GetMapperObject(), &type, 0, model, &client, &sheet, &desk);
        SelectObject(dc, old);
        DeleteDC(dc);
        // The first pixel lies outside the desk and the second in the middle of the page. Both
        // must still have the black they started with.
        if (kind != DEVKIND_SCREEN) {
            // Neither the client cleared nor the desk shaded.
            EXPECT_EQ(out.at(5, 100), RGB(0, 0, 0));
            EXPECT_EQ(out.at(100, 100), RGB(0, 0, 0));
            continue;
        }
        // Every strip outside the desk: left, right, top, bottom.
        for (auto [x, y] : {std::pair<int, int>{5, 100}, {195, 100}, {100, 5}, {100, 195}, {5, 5}, {195, 195}})
            EXPECT_EQ(out.at(x, y), shade) << x << "," << y;
        // Inside: the cleared client, white.
        EXPECT_EQ(out.at(100, 100), RGB(255, 255, 255));
        // Two pixels inside the desk's left and right borders, so a shade that spilled over the
        // edge would be caught.
        EXPECT_EQ(out.at(22, 100), RGB(255, 255, 255));
        EXPECT_EQ(out.at(178, 100), RGB(255, 255, 255));
        // The desk's border, black, on its mapped edges (20 and 180).
        for (auto [x, y] : {std::pair<int, int>{20, 100}, {180, 100}, {100, 20}, {100, 180}})
            EXPECT_EQ(out.at(x, y), RGB(0, 0, 0)) << x << "," << y;
        // Two pixels outside the same borders the shade must already be there, which pins the edge
        // from both sides.
        EXPECT_EQ(out.at(18, 100), shade);
        EXPECT_EQ(out.at(182, 100), shade);
    }
    mapper->Release();
}

TEST_F(PageTest, EnhancedMetafilePlaybackMatchesDirectRendering)
{
    // Twice as wide as high and off centre, so a shift, a swapped axis or a wrong scale would move
    // at least one side of the box.
    add(1, 0, new PatchObject("a", mm(20, 30, 60, 50), RGB(255, 0, 0), false));
    const RECT source = model->GetPageRect();
    tagDEVICETYPE etype{DEVKIND_EMF, 1, 4, 0};
    HENHMETAFILE emf = nullptr;
    ASSERT_EQ(renderDocumentToEnhMetafile(model, &emf, 1, &source, nullptr, nullptr, &etype, 0, PAGEWALK_ALL_LAYERS, 0,
                                          nullptr, nullptr),
              S_OK);
    ASSERT_NE(emf, nullptr);
    // The red box's pixels, played into 200 x 200 and drawn directly with
    // the same 1 % margins.
    auto redBox = [](const Bitmap& b) {
        // The bounds start inside out, beyond any pixel of these bitmaps. If no red is found,
        // right stays below left, which the checks on a and b catch before the boxes are compared.
        RECT r{1000, 1000, -1, -1};
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x)
                if (b.at(x, y) == RGB(255, 0, 0)) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x);
                    r.bottom = std::max<LONG>(r.bottom, y);
                }
        return r;
    };
    Bitmap played(200, 200), direct(200, 200);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, played.bitmap);
    // Playback fills the whole bitmap, and the margins come from the metafile itself.
    const RECT whole{0, 0, 200, 200};
    ASSERT_TRUE(PlayEnhMetaFile(dc, emf, &whole));
    // Selecting the second bitmap frees the first from the DC. The DC's original bitmap stays in
    // old and is put back at the end.
    SelectObject(dc, direct.bitmap);
    // One percent of 200 is 2, so the client runs from 2 to 200 - 1 - 2 = 197, as in the metafile
    // frame. The patch's left side then falls near 2 + 20 * 195 / 100 = 41.
    const RECT client{2, 2, 197, 197};
    tagDEVICETYPE type{DEVKIND_BITMAP, 1, 4, 0};
    ASSERT_EQ(renderDocumentToDC(model, nullptr, dc, nullptr, &client, 1, &source, nullptr, nullptr, &type, 0,
                                 PAGEWALK_ALL_LAYERS, 0, nullptr, nullptr),
              S_OK);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
    const RECT a = redBox(played), b = redBox(direct);
    ASSERT_GE(a.right, a.left);
    ASSERT_GE(b.right, b.left);
    // Playback scales down from 32000 units while the direct render maps straight to pixels, so
    // rounding may move an edge by one pixel.
    EXPECT_LE(std::abs(a.left - b.left), 1);
    EXPECT_LE(std::abs(a.top - b.top), 1);
    EXPECT_LE(std::abs(a.right - b.right), 1);
    EXPECT_LE(std::abs(a.bottom - b.bottom), 1);
}

} // namespace
