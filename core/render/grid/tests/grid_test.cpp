// Grid and guidelines: snapping, the view bits the settings send, and the
// painters on a memory DC.
#include "kmf/render/grid.h"
#include "canvas.h"

#include "kmf/document/doc_page.h"
#include "kmf/document/guideline.h"
#include "kmf/interfaces/document.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/render/gdi_helpers.h"
#include "kmf/internal/render/mapper_object.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A view manager that keeps one draw state per view and logs the calls.
class RecordingViews final : public IMorDocumentViews {
public:
    // The views start with no bits set, so a bit found later in a state came through
    // SetDrawStateBits.
    explicit RecordingViews(int views) : states(views, 0) {}
    std::vector<DWORD> states;
    std::vector<std::string> log;

    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The tests keep this object on the stack, so the reference count is a constant and Release
    // frees nothing.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetFirstView(void**, IMorView**) override { return E_NOTIMPL; }
    STDMETHODIMP GetNextView(void**, IMorView**) override { return E_NOTIMPL; }
    STDMETHODIMP CommandAllViews(IMorView*, int, void*) override { return E_NOTIMPL; }
    STDMETHODIMP AddPaintOnHWND(IMorView**, HWND, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetDrawStateBits(DWORD bits) override
    {
        // The bits are merged into the state rather than replacing it, so a caller that wants a
        // bit gone has to send ClearDrawStateBits as well. The log line carries the mask in
        // decimal, for instance "set 512".
        for (DWORD& s : states) s |= bits;
        log.push_back("set " + std::to_string(bits));
        return S_OK;
    }
    STDMETHODIMP ClearDrawStateBits(DWORD bits) override
    {
        for (DWORD& s : states) s &= ~bits;
        log.push_back("clear " + std::to_string(bits));
        return S_OK;
    }
    STDMETHODIMP SetRedrawQuality(int) override { return E_NOTIMPL; }
    STDMETHODIMP FindView(HWND, IMorView**) override { return E_NOTIMPL; }
    STDMETHODIMP RedrawRect(int, const RECT*, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP RedrawAll() override
    {
        log.push_back("redraw");
        return S_OK;
    }
    STDMETHODIMP Notify(int, void*) override { return E_NOTIMPL; }
};

// Mappers are reference counted, so the unique_ptr gives its reference back with Release instead
// of deleting the object.
struct MapperRelease {
    void operator()(IMorMapper* m) const { m->Release(); }
};
using MapperPtr = std::unique_ptr<IMorMapper, MapperRelease>;

// Client and view corners are both zero and the round step is 1, so a database coordinate maps to
// coordinate times pixelsPerUnit. The origin is the point that grid lines are counted from.
MapperPtr makeMapper(double pixelsPerUnit, POINT origin = {})
{
    return MapperPtr(new kmf::render::CMapperObject(pixelsPerUnit, POINT{}, POINT{}, 1, origin, FALSE));
}

// A white 24-bit DIB on a memory DC.
struct Canvas : render_test::Canvas {
    Canvas(int w, int h) : render_test::Canvas(w, h, 24) {}
    std::vector<BYTE> snapshot() const
    {
        // GDI may still hold batched drawing calls, and the bytes below are read directly from the
        // bitmap's memory. Without the flush the copy could miss the last strokes.
        GdiFlush();
        // The copy spans whole strides, so row padding takes part in comparisons too.
        return std::vector<BYTE>(bits, bits + static_cast<size_t>(stride) * h);
    }
    std::vector<POINT> nonWhite() const
    {
        std::vector<POINT> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (GetPixel(dc, x, y) != RGB(255, 255, 255)) out.push_back({x, y});
        return out;
    }
};

// Halves go away from the origin: with step 10, 14 gives 10 but 15 gives 20, and -15 gives -20. An
// origin of 100 shifts the lines, so 114 gives 110. The odd step pins the results 6, 13 and -13,
// not multiples of 7, so a change to the halving arithmetic shows up here.
TEST(SnapToGridLine, FollowsTheRoundingRule)
{
    struct Case {
        LONG origin, step, value, expected;
    } cases[] = {
        {0, 10, 14, 10}, {0, 10, 15, 20},     {0, 10, 4, 0},      {0, 10, -14, -10}, {0, 10, -15, -20},
        {0, 10, -4, 0},  {100, 10, 114, 110}, {100, 10, 96, 100}, {0, 10, 30, 30},   {0, 7, 10, 13},
        {0, 7, 9, 6},    {0, 7, 4, 6},        {0, 7, 3, 0},       {0, 7, -10, -13},
    };
    for (const Case& c : cases) {
        // A marker value that no case yields, so the check below proves that the remainder was
        // written.
        LONG rest = 12345;
        EXPECT_EQ(snapToGridLine(c.origin, c.step, c.value, &rest), c.expected)
            << c.origin << " " << c.step << " " << c.value;
        EXPECT_NE(rest, 12345);
    }
    // A step of 0 would divide by zero: the value stays.
    LONG rest = 1;
    EXPECT_EQ(snapToGridLine(0, 0, 17, &rest), 17);
    // The remainder is reset as well, so a caller does not read the 1 left from before.
    EXPECT_EQ(rest, 0);
    // The extremes do not overflow into the wrong side.
    EXPECT_EQ(snapToGridLine(INT_MIN, 10, INT_MAX, &rest), INT_MAX);
}

// Lines are counted from the mapper origin (3, 5). For x, 17 is 14 past the origin, which rounds
// to 10 and gives 13. For y, 260 is 255 past it, which rounds to 300 at step 100 and gives 305.
TEST(GridSnapPoint, NeedsSnapAndVisibilityAndUsesTheMapperOrigin)
{
    auto mapper = makeMapper(0.01, POINT{3, 5});
    tagGRIDDATA grid{};
    gridInitDefaults(&grid);
    grid.nStepX = 10;
    grid.nStepY = 100;
    POINT in{17, 260}, out{-1, -1};
    LONG rx = 0, ry = 0;
    EXPECT_EQ(gridSnapPoint(&grid, mapper.get(), &in, &out, &rx, &ry, 1, 1), 0); // hidden
    // A refused snap leaves the output point as it was, so callers must look at the return value
    // before using it.
    EXPECT_EQ(out.x, -1);
    grid.dwFlags |= GRID_VISIBLE;
    EXPECT_EQ(gridSnapPoint(&grid, mapper.get(), &in, &out, &rx, &ry, 1, 1), 1);
    EXPECT_EQ(out.x, 13);
    EXPECT_EQ(out.y, 305);
    // The last two arguments choose the axes. With x switched off the call still succeeds through
    // y, and x comes back as the unsnapped input 17.
    EXPECT_EQ(gridSnapPoint(&grid, mapper.get(), &in, &out, &rx, &ry, 0, 1), 1);
    EXPECT_EQ(out.x, 17);
    // The grid is still visible here, so this shows that visibility alone is not enough.
    grid.dwFlags &= ~GRID_SNAP;
    EXPECT_EQ(gridSnapPoint(&grid, mapper.get(), &in, &out, &rx, &ry, 1, 1), 0);
}

TEST(GridSettings, TellTheViewsThroughTheirDrawStateBits)
{
    RecordingViews views(3);
    tagGRIDDATA grid{};
    gridInitDefaults(&grid);
    EXPECT_EQ(grid.dwFlags, 5u);
    EXPECT_EQ(grid.nStepX, 10000);
    EXPECT_EQ(grid.nDotStep, 1);

    // The type acts as two bits: 1 stands for dots, 2 for lines and 3 for both. While the grid is
    // hidden the views hear nothing; the type reaches them when the grid is shown.
    gridSetType(&grid, &views, 3); // hidden: the record only
    EXPECT_TRUE(views.log.empty());
    gridSetVisible(&grid, &views, 1);
    for (DWORD s : views.states) EXPECT_EQ(s, DRAWSTATE_GRID_DOTS | DRAWSTATE_GRID_LINES);
    views.log.clear();
    gridSetVisible(&grid, &views, 1); // no change
    EXPECT_TRUE(views.log.empty());

    // Going from 3 to 2 must take the dots bit away and not merely set the lines bit again.
    gridSetType(&grid, &views, 2);
    for (DWORD s : views.states) EXPECT_EQ(s, DRAWSTATE_GRID_LINES);

    // Lines: a step change redraws; dots: erased before they are drawn again.
    views.log.clear();
    gridSetStep(&grid, &views, 5000, 5000);
    EXPECT_EQ(views.log, std::vector<std::string>{"redraw"});
    gridSetType(&grid, &views, 1);
    views.log.clear();
    gridSetStep(&grid, &views, 2000, 2000);
    // 512 is the dots' draw state bit as the log prints it. The vector comparison also fixes the
    // order, clear first and then set.
    EXPECT_EQ(views.log, (std::vector<std::string>{"clear 512", "set 512"}));
    EXPECT_EQ(grid.nStepX, 2000);
    views.log.clear();
    gridSetStep(&grid, &views, 2000, 2000);
    // 1 is already the default display step, so neither of these two calls may disturb the views.
    gridSetDisplayStep(&grid, &views, 1);
    EXPECT_TRUE(views.log.empty());
    gridSetDisplayStep(&grid, &views, 2);
    EXPECT_EQ(views.log, (std::vector<std::string>{"clear 512", "set 512"}));

    gridSetVisible(&grid, &views, 0);
    for (DWORD s : views.states) EXPECT_EQ(s, 0u);
    // No view manager: the record changes alone.
    gridSetVisible(&grid, nullptr, 1);
    EXPECT_TRUE(grid.dwFlags & GRID_VISIBLE);
}

TEST(SettingsViewFlags, MapTheDisplayAndMarksWords)
{
    RecordingViews views(2);
    tagDOCUMENTSETTINGS s{};
    s.dwDisplay = DOCDISP_FRAME_SHOWN | DOCDISP_MARKS_SHOWN;
    s.dwMarks = 0x1 | 0x10;
    // Both views start with bits that the settings do not ask for. The check below then fails if
    // the function only sets bits and forgets to clear the stale ones.
    for (DWORD& v : views.states) v = DRAWSTATE_MASTER | DRAWSTATE_CROPMARKS;
    settingsApplyViewFlags(&s, &views);
    for (DWORD v : views.states) EXPECT_EQ(v, DRAWSTATE_FRAME | DRAWSTATE_REGMARKS | DRAWSTATE_COLORBAR);
    // dwMarks still holds its two bits, so the empty result comes from the missing
    // DOCDISP_MARKS_SHOWN alone.
    s.dwDisplay = DOCDISP_MASTER_SHOWN; // marks hidden: all five off
    settingsApplyViewFlags(&s, &views);
    for (DWORD v : views.states) EXPECT_EQ(v, DRAWSTATE_MASTER);

    guidelinesInitDefaults(&s);
    EXPECT_EQ(s.dwDisplay & 0x250u, 0x250u);
    EXPECT_EQ(s.nSnapRange, 10);
    guidelinesApplyViewFlags(&s, &views);
    // The master bit survives from the step before: applying the guideline flags must leave draw
    // state bits of other settings alone. Master guides are off by default.
    for (DWORD v : views.states) EXPECT_EQ(v, DRAWSTATE_MASTER | DRAWSTATE_GUIDES);
    guidelinesSetMasterVisible(&s, &views, 1);
    guidelinesSetPageVisible(&s, &views, 0);
    // Page guides and master guides have separate bits, so one can be shown while the other is
    // hidden.
    for (DWORD v : views.states) EXPECT_EQ(v, DRAWSTATE_MASTER | DRAWSTATE_MASTER_GUIDES);
}

TEST(GridDots, NoneBelowFourPixelsAndEverySecondAtDisplayStepTwo)
{
    // 1 cm (10000 units) is 3 pixels.
    auto mapper = makeMapper(3.0 / 10000);
    tagGRIDDATA grid{};
    gridInitDefaults(&grid);
    // The canvas is a little larger than the area, so dots on the far edges, x = 60 and y = 30,
    // still land inside the bitmap and are counted.
    const RECT area{0, 0, 200000, 100000}; // 60 x 30 pixels
    {
        Canvas c(64, 34);
        drawGridDots(&grid, c.dc, mapper.get(), &area);
        EXPECT_TRUE(c.nonWhite().empty());
    }
    // Showing every second point widens the spacing from 3 to 6 pixels, which passes the
    // four-pixel limit.
    grid.nDotStep = 2;
    Canvas c(64, 34);
    drawGridDots(&grid, c.dc, mapper.get(), &area);
    const auto dots = c.nonWhite();
    ASSERT_FALSE(dots.empty());
    for (const POINT& p : dots) {
        EXPECT_EQ(p.x % 6, 0) << p.x;
        EXPECT_EQ(p.y % 6, 0) << p.y;
        EXPECT_EQ(GetPixel(c.dc, p.x, p.y), RGB(0x3F, 0x3F, 0x3F)); // white XOR 0xC0C0C0
    }
    // Every grid point of the area every 2 cm: x 0..60, y 0..30.
    EXPECT_EQ(dots.size(), 11u * 6u);
    // A zero display step draws nothing rather than dividing by zero.
    grid.nDotStep = 0;
    Canvas z(64, 34);
    drawGridDots(&grid, z.dc, mapper.get(), &area);
    EXPECT_TRUE(z.nonWhite().empty());
}

TEST(GridDots, DrawingTwiceRestoresTheImage)
{
    // At 5 pixels per 10000 units this origin lies at 1.25 and 0.5 pixels, off the whole pixels.
    // Both passes must still round to the same spots, or the second would leave traces.
    auto mapper = makeMapper(5.0 / 10000, POINT{2500, 1000});
    tagGRIDDATA grid{};
    gridInitDefaults(&grid);
    Canvas c(80, 60);
    // Part of the canvas gets another colour, so the restore is tested on more than a white
    // background.
    RECT r{10, 10, 50, 40};
    HBRUSH b = CreateSolidBrush(RGB(200, 30, 90));
    FillRect(c.dc, &r, b);
    DeleteObject(b);
    const auto before = c.snapshot();
    const RECT area{0, 0, 160000, 120000};
    drawGridDots(&grid, c.dc, mapper.get(), &area);
    // Without this check a painter that draws nothing would pass the test.
    EXPECT_NE(c.snapshot(), before);

    drawGridDots(&grid, c.dc, mapper.get(), &area);
    EXPECT_EQ(c.snapshot(), before);
}

TEST(GridLines, AtEveryLineStepAcrossTheArea)
{
    auto mapper = makeMapper(5.0 / 10000);
    tagGRIDDATA grid{};
    gridInitDefaults(&grid);
    grid.nLineStep = 2;
    Canvas c(64, 34);
    const RECT area{0, 0, 120000, 60000}; // 60 x 30 pixels
    drawGridLines(&grid, c.dc, mapper.get(), &area);
    // The first two probes sit on vertical lines at heights between the horizontal ones, and the
    // third on a horizontal line between vertical ones, so each direction is proved by itself.
    EXPECT_EQ(GetPixel(c.dc, 10, 17), RGB(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(GetPixel(c.dc, 20, 3), RGB(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(GetPixel(c.dc, 33, 10), RGB(0xE0, 0xE0, 0xE0));
    // This pixel and the next lie at odd multiples of 5, where lines would appear if the line step
    // were ignored.
    EXPECT_EQ(GetPixel(c.dc, 15, 15), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(c.dc, 5, 3), RGB(255, 255, 255));
}

// A document with count initialised pages. Node 0 plays the master page and the nodes after it the
// ordinary pages.
struct Pages {
    CStdServer server;
    Pages(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* page = new CDocPage;
            page->Init();
            // Attaching behind the last node keeps the node index equal to the loop index, which
            // list() relies on.
            server.Attach(new CStdNode(page), server.GetLast());
        }
    }
    CGuidelineList* list(int i) { return static_cast<CDocPage*>(server.GetNode(i)->m_pData)->GetGuidelines(); }
};

TEST(GuidelineSnap, PageGuidesNeverSnapOnTheMasterPage)
{
    Pages pages(2);
    pages.list(0)->AddVerticalGuideline(1000);   // master page
    pages.list(1)->AddHorizontalGuideline(2000); // page 1
    auto mapper = makeMapper(0.01);              // 10 pixels: 1000 units
    tagDOCUMENTSETTINGS s{};
    guidelinesInitDefaults(&s);
    // The defaults leave master guides hidden, so they have to be switched on before the vertical
    // guide can take part.
    s.dwDisplay |= DOCDISP_MASTERGUIDES_SHOWN;
    struct Case {
        int page;
        LONG x, y;
    } cases[] = {{1, 1000, 2000}, {0, 1000, 2300}};
    // The input is 300 units from both guides. On page 1 both axes snap; on page 0 the horizontal
    // guide of page 1 is ignored and y keeps 2300.
    for (const Case& c : cases) {
        // The output starts as a copy of the input, so an axis without a matching guide can be
        // compared with its old value.
        POINT in{1300, 2300}, out = in;
        int dx = INT_MAX, dy = INT_MAX;
        EXPECT_NE(guidelinesSnapPoint(&s, mapper.get(), &pages.server, c.page, &in, &out, &dx, &dy), 0);
        EXPECT_EQ(out.x, c.x) << c.page;
        EXPECT_EQ(out.y, c.y) << c.page;
    }
    // Out of range: nothing snaps.
    POINT in{5000, 9000}, out = in;
    int dx = INT_MAX, dy = INT_MAX;
    EXPECT_EQ(guidelinesSnapPoint(&s, mapper.get(), &pages.server, 1, &in, &out, &dx, &dy), 0);
}

TEST(GuidelinePainters, DrawTheirPagesListsAndRestoreTheMode)
{
    // The guidelines draw with the dotted-line helpers of the GDI layer.
    KMFDOCNEIGHBOURS helpers{};
    helpers.cbSize = sizeof helpers;
    helpers.HorizontalDottedLine = &HorizontalDottedLine;
    helpers.VerticalDottedLine = &VerticalDottedLine;
    kmf::InstallDocNeighbours(&helpers);

    Pages pages(2);
    pages.list(0)->AddVerticalGuideline(100000);
    pages.list(1)->AddHorizontalGuideline(50000);
    // The guides fall on pixel column 10 (100000 units) and pixel row 5 (50000 units).
    auto mapper = makeMapper(1.0 / 10000);
    const RECT area{0, 0, 400000, 200000};
    Canvas c(48, 24);
    drawPageGuidelines(&pages.server, 0, c.dc, mapper.get(), &area); // no page guidelines on page 0
    EXPECT_TRUE(c.nonWhite().empty());
    drawPageGuidelines(&pages.server, 1, c.dc, mapper.get(), &area);
    auto marked = c.nonWhite();
    ASSERT_FALSE(marked.empty());
    for (const POINT& p : marked) EXPECT_EQ(p.y, 5);
    // R2_COPYPEN is the mode of a new DC, so the painter must have put back whatever it selected.
    EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
    drawMasterGuidelines(&pages.server, c.dc, mapper.get(), &area);
    size_t column = 0;
    // Row 5 already holds the page guide, which crosses column 10. Leaving it out makes the count
    // depend on the master guide alone.
    for (const POINT& p : c.nonWhite()) column += p.x == 10 && p.y != 5;
    EXPECT_GT(column, 0u);
    // The helper table is a local variable, so it is withdrawn before the test returns.
    kmf::InstallDocNeighbours(nullptr);
}

} // namespace
