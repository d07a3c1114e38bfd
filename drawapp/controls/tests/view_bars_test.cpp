// The bars of a drawing view on a real document and core view: the rulers'
// scale read back from their pixels, their labels, the XOR marker and the
// drags out of them; the split boxes driving a real splitter; the page bar.
#include "controls_env.h"
#include "every_kind_page.h"

#include "controls/navigator.h"
#include "controls/view_bars.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/named_views.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/units.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/document.h"
#include "kmf/records/tool_events.h"
#include "kmf/render/view_zoom.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/com.h"
#include "win/oleauto.h"
#include "mfc/doc.h"
#include "mfc/splitter.h"
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace ctltest;

namespace {

// Tests the rulers, split boxes, page bar and navigator of a drawing view against a live document
// and core view, mostly by sending window messages and reading back pixels, labels and view state.
// DrawingView owns the document, view, mapper and command group, and acts as the host that the
// rulers and the page bar ask for them. Document lengths run at 1000 units to the millimetre, and
// a mapper turns them into canvas pixels and back. The canvas sits 16 pixels in from the frame's
// corner, so a ruler x is a canvas x plus 16. A test zooms first and reads afterwards, because
// each expected position depends on the current scale.
constexpr int kCanvasX = 16, kCanvasY = 16, kCanvasW = 600, kCanvasH = 400;

// A tool on the document: the view items invoked reach it as commands.
class RecordingTool final : public IMorTool {
public:
    // Hands out this object for whatever interface is asked and takes no reference. That fits the
    // constant counts below: the tool is a member of DrawingView, so its life ends with that
    // object and not with a Release.
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override
    {
        *ppv = this;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Records the item number of a command event and ignores what else arrives. Event 13 is
    // answered with 0 and the others with 1. The data pointer is tested before the cast, so a
    // command without data leaves the list as it was.
    STDMETHODIMP OnEvent(IMorTool*, int event, void* data) override
    {
        if (event == TOOLEV_COMMAND && data) invoked.push_back(static_cast<tagEVCOMMANDDATA*>(data)->nItem);
        return event == 13 ? 0 : 1;
    }
    std::vector<int> invoked;
};

// A plain window with a known white background. Pictures taken from it then do not depend on a
// class brush or on what was on the screen before.
class Window : public CWnd {
public:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // The wParam of this message is the device context to fill. Setting the result to 1 and
        // returning TRUE tells Windows that the background is done and keeps the base class from
        // handling the message again.
        if (message == WM_ERASEBKGND) {
            RECT c{};
            ::GetClientRect(m_hWnd, &c);
            ::FillRect(reinterpret_cast<HDC>(wParam), &c, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
            *pResult = 1;
            return TRUE;
        }
        return CWnd::OnWndMsg(message, wParam, lParam, pResult);
    }
};

// A drawing view: a document of some pages in a unit, its core view on a
// canvas, the view command group, and the view's bars around the canvas.
class DrawingView : public CViewBarsHost {
public:
    // Builds the chain in order: windows, document, view, mapper, command group, tool host. Each
    // step needs the one before, so a failure returns early and leaves the later pointers null. A
    // constructor cannot use the fatal test assertions, so tests have to check ok() before they
    // use the object.
    DrawingView(const CLSID& unit, int pages)
    {
        frame.CreateEx(0, AfxWndClassName(), "view", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20,
                       kCanvasX + kCanvasW + 40, kCanvasY + kCanvasH + 60, nullptr, nullptr);
        canvas.CreateEx(0, AfxWndClassName(), "", WS_CHILD | WS_VISIBLE, kCanvasX, kCanvasY, kCanvasW, kCanvasH,
                        frame.m_hWnd, nullptr);
        KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                          reinterpret_cast<void**>(&document));
        if (!document) return;
        // The page is 400 by 300 mm at 1000 units to the millimetre.
        const SIZE page{400000, 300000};
        document->CreateModel(ULONG(pages), TRUE, FALSE, &unit, &page);
        IMorDocumentViews* views = nullptr;
        document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views));
        // The views interface is needed just to make the view, so it is released at once. The view
        // keeps its own reference in the member until the destructor.
        if (views) {
            views->AddPaintOnHWND(&view, canvas.m_hWnd, 0);
            views->Release();
        }
        if (!view) return;
        const RECT client{0, 0, kCanvasW - 1, kCanvasH - 1};
        view->SetClient(&client);
        view->SetCurrentPage(1);
        view->GetDefaultMapper(&mapper);
        if (SUCCEEDED(view->GetViewUIManager(&ui, TRUE)) && ui) {
            // The call fills row with the key by which the destructor removes the group again. The
            // states array is handed over with its 42 entries, one for each item, and is a member
            // so that it lives as long as the group.
            ui->AddGroup(GUID_ViewCommandGroup, 42, states, 0, &row);
            // These are the three items that the ruler drags are expected to invoke: 26 out of the
            // vertical ruler, 27 out of the horizontal one and 28 out of the corner.
            for (int item : {26, 27, 28}) ui->SetItemState(row, item, 12, 0);
        }
        document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host));
        // The address of the tool is also the key that the destructor passes to RemoveToolByKey,
        // so the tool must not move while the host knows it.
        if (host) host->StartTool(&items, nullptr, nullptr, nullptr, 1, nullptr);
    }
    ~DrawingView() override
    {
        // The rulers go first, because they are attached to this host and its accessors return the
        // pointers released below. After them go the group and the tool, while their managers
        // still exist, then the mapper, view and document, and last the windows. Each pointer is
        // tested, since the constructor may have stopped half way.
        horz.reset();
        vert.reset();
        if (ui) {
            ui->RemoveGroup(row);
            ui->Release();
        }
        if (host) {
            host->RemoveToolByKey(&items);
            host->Release();
        }
        if (mapper) mapper->Release();
        if (view) view->Release();
        if (document) document->Release();
        if (canvas.m_hWnd) canvas.DestroyWindow();
        if (frame.m_hWnd) frame.DestroyWindow();
        Drain();
    }
    // The document needs no test of its own: the view is made from it, so a view that is not null
    // implies a document.
    bool ok() const { return view && mapper && ui && host; }

    // The document origin (the page's corner on the pasteboard).
    POINT origin() const
    {
        POINT o{};
        mapper->GetOrigin(&o);
        return o;
    }
    // The view zoomed so that the canvas's width shows this many document
    // units from left (from the origin).
    void showWidth(LONG units, LONG left = 0)
    {
        // The caller counts from the page's corner, while the view zooms in pasteboard
        // coordinates, so the origin is added to both axes.
        left += origin().x;
        tagMORZOOMDATA zoom{};
        const LONG top = origin().y + 20000;
        // The height is half the width, flatter than the 600 by 400 canvas, so the width decides
        // the scale. For 370000 units the rectangle is 185000 high, while the canvas at that scale
        // has room for about 246667.
        zoom.rect = RECT{left, top, left + units, top + units / 2};
        view->Zoom(VIEWZOOM_RECT_TIGHT, &zoom);
    }
    // Needs a valid view, since the rulers ask this host for it once attached. The horizontal
    // ruler starts at the frame's left edge and covers the 16 pixel corner too, while the vertical
    // one starts below that corner. So a horizontal ruler x is 16 more than the canvas x, and a
    // vertical ruler y equals the canvas y.
    void makeRulers()
    {
        horz = std::make_unique<CHorzRuler>();
        vert = std::make_unique<CVertRuler>();
        horz->CreateEx(0, AfxWndClassName(), "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, kCanvasX + kCanvasW, 16,
                       frame.m_hWnd, nullptr);
        vert->CreateEx(0, AfxWndClassName(), "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 16, 16, kCanvasH,
                       frame.m_hWnd, nullptr);
        horz->Attach(this);
        vert->Attach(this);
    }
    // A ruler's picture after a full repaint.
    QImage paint(CRuler& ruler)
    {
        ::InvalidateRect(ruler.m_hWnd, nullptr, TRUE);
        ::UpdateWindow(ruler.m_hWnd);
        return Grab(ruler.m_hWnd);
    }
    // A document x from the origin as the horizontal ruler's client x.
    int rulerX(LONG x)
    {
        // Flags of 0 map from document units to canvas pixels, and MAPF_INVERSE goes the other
        // way. The y is a filler, as just the x is used. The result can lie outside the ruler, so
        // a caller that reads pixels there must check the range.
        POINT p{origin().x + x, 0};
        mapper->MapPoints(&p, &p, 1, nullptr, nullptr, 0);
        return p.x + kCanvasX;
    }

    // The accessors lend their pointers without adding a reference. A caller must not release
    // them, because the destructor gives each one back once.
    IMorView* BarsCoreView() const override { return view; }
    IUnknown* BarsCoreDocument() const override { return document; }
    IMorUIManager* BarsUIManager() const override { return ui; }
    HWND BarsDrawingWindow() const override { return canvas.m_hWnd; }
    void BarsShowDocumentProperties(int page) override { properties.push_back(page); }
    int GetCurrentPage() const override
    {
        int page = -1;
        view->GetCurrentPage(&page);
        return page;
    }
    int GetPageCount() const override { return document->GetPageCount(); }
    void GoToPage(int page) override { view->SetCurrentPage(page); }
    BOOL AddPageBeside(BOOL after) override
    {
        // AddPage gets the current page to add after it and the page before to add in front. On
        // page 1 the front case passes 0, which puts the new page at the beginning.
        const int cur = GetCurrentPage();
        return SUCCEEDED(document->AddPage(after ? cur : cur - 1));
    }

    Window frame;
    Window canvas;
    IMorDocument* document = nullptr;
    IMorView* view = nullptr;
    IMorMapper* mapper = nullptr;
    IMorUIManager* ui = nullptr;
    int row = -1;
    DWORD states[42] = {};
    IMorToolHost* host = nullptr;
    RecordingTool items;
    std::vector<int> properties;
    std::unique_ptr<CHorzRuler> horz;
    std::unique_ptr<CVertRuler> vert;
};

// The length of the dark run that ends at the scale's bottom in a column of
// the horizontal ruler (scale rows 1-13).
int tickLength(const QImage& image, int x)
{
    const QRgb text = QColor(0, 0, 0).rgb();
    int n = 0;
    // The mask drops the alpha byte, so just the colour is compared. Counting starts at row 13 and
    // goes up to row 1, so the result runs from 0 to 13, and a column that is not black in row 13
    // gives 0. The column must lie inside the image.
    for (int y = 13; y >= 1 && (image.pixel(x, y) & 0xFFFFFF) == (text & 0xFFFFFF); --y) ++n;
    return n;
}

// Checks the plan for a 50 mm step and then the painted pixels against it. The three counts are
// successive subdivisions of a major step, with 0 for a level that is left out: {0, 5, 2} splits
// 50 mm into five parts of 10 mm and each of those into two of 5 mm.
TEST(ViewRulers, MillimetreTicksEveryTenAndFiveMillimetresUnderFiftyMillimetreSteps)
{
    DrawingView v(CLSID_UnitMillimeter, 1);
    ASSERT_TRUE(v.ok());
    v.showWidth(370000, -20000); // 600 px are 370 mm: 60 px are 37 mm
    v.makeRulers();
    // The marker must be enabled here, because a ruler without it is painted etched in system
    // colours and tickLength counts black pixels.
    v.horz->EnableMarker(TRUE, FALSE);
    LONG sixty = 60, length = 0;
    // Maps 60 pixels back to a document length, which confirms the zoom before the plan is judged:
    // 370000 / 600 * 60 is 37000.
    v.mapper->MapLengths(&sixty, &length, 1, MAPF_LENGTHS | MAPF_INVERSE);
    ASSERT_NEAR(length, 37000, 100);
    CRuler::ScalePlan plan;
    ASSERT_TRUE(v.horz->PlanScale(FALSE, &plan));
    EXPECT_EQ(std::vector<int>({plan.c1, plan.c2, plan.c3}), std::vector<int>({0, 5, 2}));
    const QImage image = v.paint(*v.horz);
    Save(image, "view_rulers_mm", 2);
    // Every 5 mm from 0 to 300: full ticks at the 50s, 4 px at the 10s, 2 px between.
    int checked = 0;
    for (LONG mm = 0; mm <= 300; mm += 5) {
        const int x = v.rulerX(mm * 1000);
        // Leaves out ticks in or right beside the corner square and those near the right end,
        // where the unit's name is drawn over the scale.
        if (x < 17 + 2 || x > image.width() - 40) continue;
        // Here 0 stands for a full tick, not for a missing one. For example 100 gives 0, 110 gives
        // 4 and 115 gives 2.
        const int want = mm % 50 == 0 ? 0 : mm % 10 == 0 ? 4 : 2;
        // Integer subdivision may land a minor tick one pixel off the mapped position.
        const int got = std::max({tickLength(image, x), tickLength(image, x - 1), tickLength(image, x + 1)});
        // The longest of three columns is taken. Ticks 5 mm apart are about 8 pixels apart at this
        // zoom, so the neighbours cannot belong to another tick.
        if (want == 0)
            EXPECT_GE(got, 12) << mm << " mm";
        else
            EXPECT_EQ(got, want) << mm << " mm";
        ++checked;
    }
    // Guards against a loop that skips nearly everything and passes. From 0 to 300 in fives there
    // are 61 candidates.
    EXPECT_GT(checked, 40);
    // The unit's short name at the right end, the labels at the major ticks.
    ASSERT_GE(plan.majors.size(), 3u);
    // The view starts 20 mm left of the origin, so the major before the 0 is the one at -50 mm.
    // That makes 0 the second entry and 50 the third.
    EXPECT_EQ(plan.majors[1].label, "0");
    EXPECT_EQ(plan.majors[2].label, "50");
}

// At 152400 units over 600 pixels an inch is 100 pixels wide. The counts {2, 2, 2} halve the inch
// three times, so all three minor tick lengths appear.
TEST(ViewRulers, InchesShowHalvesQuartersEighthsAndCountLeftOfTheOrigin)
{
    DrawingView v(CLSID_UnitInch, 1);
    ASSERT_TRUE(v.ok());
    // 600 px are 6 in, starting 2 in left of the origin.
    v.showWidth(6 * 25400, -2 * 25400);
    v.makeRulers();
    v.horz->EnableMarker(TRUE, FALSE);
    CRuler::ScalePlan plan;
    ASSERT_TRUE(v.horz->PlanScale(FALSE, &plan));
    EXPECT_EQ(std::vector<int>({plan.c1, plan.c2, plan.c3}), std::vector<int>({2, 2, 2}));
    ASSERT_GE(plan.majors.size(), 3u);
    // Labels count whole inches from the origin, also to its left.
    std::vector<std::string> labels;
    for (const auto& t : plan.majors) labels.push_back(t.label);
    POINT origin{};
    v.mapper->GetOrigin(&origin);
    for (size_t i = 0; i < labels.size(); ++i) {
        // Plan positions are ruler coordinates, so the canvas offset comes off before mapping back
        // to the document. The label must then name the distance from the origin within 0.02 inch,
        // about two pixels.
        const int x = plan.majors[i].pos - kCanvasX;
        POINT p{x, 0};
        v.mapper->MapPoints(&p, &p, 1, nullptr, nullptr, MAPF_INVERSE);
        const double inches = double(p.x - origin.x) / 25400.0;
        EXPECT_NEAR(std::atof(labels[i].c_str()), inches, 0.02) << i;
    }
    // Whole inches on either side of the origin, the 0 where the origin shows.
    const auto zero = std::find(labels.begin(), labels.end(), "0");
    ASSERT_NE(zero, labels.end());
    // At least two majors must come before the 0, or the range built from zero - 2 below would
    // start in front of the list.
    ASSERT_GE(zero - labels.begin(), 2);
    EXPECT_EQ(std::vector<std::string>(zero - 2, zero + 3), (std::vector<std::string>{"-2", "-1", "0", "1", "2"}));
    EXPECT_NEAR(plan.majors[size_t(zero - labels.begin())].pos, v.rulerX(0), 1);
    const QImage image = v.paint(*v.horz);
    Save(image, "view_rulers_inches", 2);
    // Between two majors an inch apart: the half 6 px, quarters 4 px, eighths 2 px.
    const int a = plan.majors[1].pos, b = plan.ends[1];
    // More than 80 pixels to the inch leaves at least 10 between eighths, so the three columns
    // examined below hold one tick at most.
    ASSERT_GT(b - a, 80);
    // Indexed by the eighth: 4 is the half, 2 and 6 are the quarters and the odd ones are eighths.
    // Entry 0 is the major itself and is not tested.
    const int expect[8] = {0, 2, 4, 2, 6, 2, 4, 2};
    for (int i = 1; i < 8; ++i) {
        const int x = a + (b - a) * i / 8;
        const int got = std::max({tickLength(image, x), tickLength(image, x - 1), tickLength(image, x + 1)});
        EXPECT_EQ(got, expect[i]) << "eighth " << i;
    }
}

// Each case zooms so that 60 pixels show a given number of points, then checks the step and its
// subdivision. A step of 72 with {0, 2, 3} has ticks each 36 and 12 points, 144 with {0, 2, 2}
// each 72 and 36, and 36 with {0, 3, 2} each 12 and 6.
TEST(ViewRulers, PointStepsFollowTheShownLength)
{
    const struct {
        double points; // shown by 60 px
        double step;
        std::vector<int> counts;
    } cases[] = {{100, 144, {0, 2, 2}}, {50, 72, {0, 2, 3}}, {20, 36, {0, 3, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        DrawingView v(CLSID_UnitPoint, 1);
        ASSERT_TRUE(v.ok());
        // The canvas is ten times 60 pixels wide and a point is 25400 / 72 units. For 100 points
        // the width shown is 1000 points, or 352778 units.
        v.showWidth(LONG(std::lround(c.points * 10 * 25400 / 72)));
        v.makeRulers();
        CRuler::ScalePlan plan;
        ASSERT_TRUE(v.horz->PlanScale(FALSE, &plan));
        EXPECT_EQ(std::vector<int>({plan.c1, plan.c2, plan.c3}), c.counts);
        ASSERT_GE(plan.majors.size(), 2u);
        // The step is read as the difference of two neighbouring labels, so it does not matter at
        // which multiple the scale starts.
        EXPECT_NEAR(std::atof(plan.majors[1].label.c_str()) - std::atof(plan.majors[0].label.c_str()), c.step, 1e-6);
    }
}

TEST(ViewRulers, LabelsAreNineDecimalsWithFractionsInFractionalUnits)
{
    // Fractional units: the reference is Python's exact fraction of the
    // value's nine-decimal text, as whole part and remainder.
    const double fractional[] = {1.5, 0.25, -0.5, 2.375, 0.1, 1e-10, -2.125, 3, 7.2, 0.333333333, -0.0625};
    // The program prints one line for each value, in the order of the array, and the loop below
    // reads them back in that order. Since int() cuts toward zero, -2.125 becomes -2 and 1/8,
    // printed as "-2  1/8". When the whole part is 0 its sign is lost, so -0.5 gets its minus from
    // a separate test.
    std::ostringstream program;
    program << "from fractions import Fraction\n";
    for (double value : fractional) {
        char text[64];
        // Nine decimals are the precision of the labels, so the reference starts from the same
        // rounded text: 1e-10 turns into 0, and 0.333333333 stays a fraction over a billion
        // instead of becoming 1/3.
        std::snprintf(text, sizeof text, "%.9f", value);
        program << "f = Fraction('" << text << "'); w = int(f); r = abs(f - w)\n"
                << "print(str(w) if r == 0 else (('-' if f < 0 else '') + '%d/%d' % (r.numerator, r.denominator))"
                << " if w == 0 else '%d  %d/%d' % (w, r.numerator, r.denominator))\n";
    }
    std::istringstream answers(Python(program.str()));
    for (double value : fractional) {
        std::string want;
        ASSERT_TRUE(std::getline(answers, want)) << "python answered";
        EXPECT_EQ(CRuler::FormatLabel(value, TRUE), want) << value;
    }
    // Fixed answers that need no Python, for both styles. Decimal labels carry no trailing zeros
    // or bare point, as in "12.5" and "40", and a value that rounds to nothing is "0".
    const struct {
        double value;
        BOOL fractional;
        const char* label;
    } cases[] = {
        {1.5, TRUE, "1  1/2"},
        {0.25, TRUE, "1/4"},
        {-0.5, TRUE, "-1/2"},
        {2.375, TRUE, "2  3/8"},
        {12.5, FALSE, "12.5"},
        {1e-10, FALSE, "0"},
        {-0.75, FALSE, "-0.75"},
        {40, FALSE, "40"},
        // A 10 km pasteboard in micrometres fits.
        {1e10, FALSE, "10000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(CRuler::FormatLabel(c.value, c.fractional), c.label) << c.value;
}

// The first major lies at or before the visible start, so that the interval reaching into the view
// from the left has its ticks. Both expected values equal the start in steps, cut toward zero,
// less one: -2.5 gives -2 and then -3, and 2.5 gives 2 and then 1.
TEST(ViewRulers, TheFirstMajorTickCountsStepsFromTheOrigin)
{
    DrawingView v(CLSID_UnitMillimeter, 1);
    ASSERT_TRUE(v.ok());
    v.makeRulers();
    POINT origin{};
    v.mapper->GetOrigin(&origin);
    const struct {
        LONG start; // visible start, in 10 mm steps from the origin
        int first;  // the first major tick's value in steps
    } cases[] = {{-25, -3}, {25, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // 600 px are 100 mm: 60 px are 10 mm, a 10 mm step.
        v.showWidth(90000, c.start * 1000); // 60 px are 9 mm: a 10 mm step
        CRuler::ScalePlan plan;
        ASSERT_TRUE(v.horz->PlanScale(FALSE, &plan));
        ASSERT_FALSE(plan.majors.empty());
        RECT client{}, visible{};
        v.view->GetClient(&client);
        v.mapper->MapRects(&client, &visible, 1, nullptr, nullptr, MAPF_INVERSE);
        // Confirms where the view really starts before the tick is judged. The start is given in
        // millimetres, as it is multiplied by 1000 units, and may be off by one of them.
        ASSERT_NEAR(visible.left - origin.x, c.start * 1000, 1000);
        EXPECT_EQ(plan.majors[0].label, std::to_string(c.first * 10));
        EXPECT_NEAR(plan.majors[0].pos, v.rulerX(c.first * 10000), 1);
    }
}

// The columns of a ruler image that differ from another.
std::vector<int> changedColumns(const QImage& a, const QImage& b)
{
    // Columns are added from left to right and once each, as the inner loop stops at the first
    // difference. So the first and last entries are the extent of the change and the size is its
    // width in columns. The second image must be at least as large as the first.
    std::vector<int> out;
    for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                out.push_back(x);
                break;
            }
    return out;
}

// The marker inverts pixels, so comparing a picture with the one before shows exactly which
// columns a move touched.
TEST(ViewRulers, TheMarkerTogglesOnlyWhatMoved)
{
    DrawingView v(CLSID_UnitMillimeter, 1);
    ASSERT_TRUE(v.ok());
    v.showWidth(370000);
    v.makeRulers();
    CHorzRuler& r = *v.horz;
    r.EnableMarker(TRUE, TRUE);
    Drain();
    const QImage bare = Grab(r.m_hWnd);
    // The document points of ruler columns 200, 260 and 300.
    auto at = [&](int x) {
        // A horizontal ruler follows the x of the point, so one fixed y serves for all three.
        POINT p{x - kCanvasX, 50};
        v.mapper->MapPoints(&p, &p, 1, nullptr, nullptr, MAPF_INVERSE);
        return p;
    };
    const POINT p200 = at(200), p260 = at(260), p300 = at(300);
    r.SetMarkerPos(&p200, nullptr);
    const QImage line = Grab(r.m_hWnd);
    // The picture taken first already holds the marker at column 0. Moving it restores that column
    // and inverts column 200, hence two changes.
    EXPECT_EQ(changedColumns(bare, line), (std::vector<int>{0, 200})) << "from where it was made to 200";
    r.SetMarkerPos(&p200, nullptr);
    EXPECT_EQ(changedColumns(line, Grab(r.m_hWnd)), std::vector<int>{}) << "the same place draws nothing";
    // A band from 200 to 260, then its second point moved to 300: only 260-300 changes.
    r.SetMarkerPos(&p200, &p260);
    const QImage band = Grab(r.m_hWnd);
    const std::vector<int> banded = changedColumns(line, band);
    ASSERT_FALSE(banded.empty());
    // Column 200 was already inverted by the line, so widening it to a band adds 201 to 260, which
    // makes 60 columns.
    EXPECT_EQ(banded.front(), 201);
    EXPECT_EQ(banded.back(), 260);
    EXPECT_EQ(banded.size(), 60u);
    r.SetMarkerPos(&p300, &p200); // either order
    const QImage longer = Grab(r.m_hWnd);
    const std::vector<int> moved = changedColumns(band, longer);
    ASSERT_FALSE(moved.empty());
    // The points come in the other order, yet columns 201 to 259 stay as they were. A repaint of
    // the whole band would show up as a change further left or as flicker.
    EXPECT_EQ(moved.front(), 260);
    EXPECT_EQ(moved.back(), 300);
    Save(longer, "view_rulers_marker", 2);
    // Disabling removes it; enabling shows it again where it was.
    r.EnableMarker(FALSE, FALSE);
    EXPECT_FALSE(r.IsMarkerShown());
    r.EnableMarker(TRUE, FALSE);
    EXPECT_TRUE(r.IsMarkerShown());
    EXPECT_EQ(changedColumns(longer, Grab(r.m_hWnd)), std::vector<int>{});
}

// Sends a press, a move and a release to a ruler and looks at which items reach the tool. The
// pointer leaves the ruler in the first three cases. In the last one it ends at y 10, still inside
// the 16 pixel height, and nothing may be invoked.
TEST(ViewRulers, DragsOutOfARulerInvokeTheToolsItemsAndADoubleClickOpensTheGuidelines)
{
    DrawingView v(CLSID_UnitMillimeter, 1);
    ASSERT_TRUE(v.ok());
    v.makeRulers();
    const struct {
        CRuler* ruler;
        QPoint press;
        QPoint to;
        std::vector<int> invoked;
    } cases[] = {
        {v.vert.get(), {8, 100}, {60, 100}, {26}},
        {v.horz.get(), {200, 8}, {200, 80}, {27}},
        {v.horz.get(), {8, 8}, {60, 80}, {28}},
        {v.horz.get(), {200, 8}, {230, 10}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press.x());
        // The tool keeps recording over all cases, so the list is emptied to hold just this drag.
        v.items.invoked.clear();
        const LPARAM press = MAKELPARAM(c.press.x(), c.press.y()), to = MAKELPARAM(c.to.x(), c.to.y());
        ::SendMessageA(c.ruler->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, press);
        ::SendMessageA(c.ruler->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, to);
        ::SendMessageA(c.ruler->m_hWnd, WM_LBUTTONUP, 0, to);
        Drain();
        EXPECT_EQ(v.items.invoked, c.invoked);
    }
    ::SendMessageA(v.vert->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(8, 50));
    // The double click reaches the host as a request for page 3 of the document properties.
    EXPECT_EQ(v.properties, std::vector<int>{3});
}

TEST(ViewRulers, AnInactiveViewsRulersAreEtched)
{
    DrawingView v(CLSID_UnitMillimeter, 1);
    ASSERT_TRUE(v.ok());
    v.showWidth(370000);
    v.makeRulers();
    v.horz->EnableMarker(TRUE, TRUE);
    const QImage active = v.paint(*v.horz);
    v.horz->EnableMarker(FALSE, TRUE);
    const QImage etched = v.paint(*v.horz);
    Save(etched, "view_rulers_inactive", 2);
    CRuler::ScalePlan plan;
    ASSERT_TRUE(v.horz->PlanScale(FALSE, &plan));
    ASSERT_GE(plan.majors.size(), 3u);
    // A major tick: black while active; highlight at x and shadow at x - 1 while not.
    const int x = plan.majors[2].pos;
    EXPECT_EQ(active.pixel(x, 8) & 0xFFFFFF, 0u);
    EXPECT_EQ(QColor(etched.pixel(x, 8)),
              QColor(GetRValue(::GetSysColor(COLOR_BTNHIGHLIGHT)), GetGValue(::GetSysColor(COLOR_BTNHIGHLIGHT)),
                     GetBValue(::GetSysColor(COLOR_BTNHIGHLIGHT))));
    EXPECT_EQ(QColor(etched.pixel(x - 1, 8)),
              QColor(GetRValue(::GetSysColor(COLOR_BTNSHADOW)), GetGValue(::GetSysColor(COLOR_BTNSHADOW)),
                     GetBValue(::GetSysColor(COLOR_BTNSHADOW))));
}

// ---- split boxes ----

class PaneView : public CView {
    // The frame creates its pane from a runtime class, so the view must support dynamic creation.
    // OnDraw is pure virtual in CView and needs a body even though nothing is drawn.
    DECLARE_DYNCREATE(PaneView)
public:
    void OnDraw(HDC) override {}
};
IMPLEMENT_DYNCREATE(PaneView, CView)

class BoxSplitter : public CSplitterWnd, public CSplitBoxTarget {
public:
    void BeginTracking(int hit) override { StartTracking(hit); }
    void TrackMouseMove(UINT flags, CPoint screenPoint) override
    {
        ::ScreenToClient(m_hWnd, &screenPoint);
        // The box is a window of its own, so it reports the pointer in screen coordinates, and the
        // splitter expects them relative to itself.
        OnMouseMove(flags, screenPoint);
    }
    void SplitInHalf(BOOL columns) override
    {
        // The press that opens a double click has already started tracking. It is ended without
        // accepting the tracked position, so the split below is the one that counts.
        StopTracking(FALSE);
        int cur = 0, min = 0;
        if (columns) {
            GetColumnInfo(0, cur, min);
            SplitColumn(cur / 2);
        } else {
            GetRowInfo(0, cur, min);
            SplitRow(cur / 2);
        }
    }
    using CSplitterWnd::StopTracking;
};

class SplitFrame : public CFrameWnd {
public:
    BoxSplitter splitter;
    BOOL OnCreateClient(LPCREATESTRUCTA, CCreateContext* context) override
    {
        // A dynamic splitter starts with one pane and can grow to two rows and two columns, which
        // lets the test count panes before and after a split.
        return splitter.Create(this, 2, 2, CSize(40, 40), context, WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT,
                               AFX_IDW_PANE_FIRST);
    }
};

TEST(SplitBoxes, ABoxStartsTheSplittersTrackingAndADoubleClickSplitsInHalf)
{
    const struct {
        int orientation;
        int hit;
        bool columns;
    } cases[] = {{0, 1, false}, {1, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // Allocated with new because a CFrameWnd deletes itself when its window is destroyed. The
        // pointer must not be used after DestroyWindow.
        auto* frame = new SplitFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(PaneView);
        ASSERT_TRUE(frame->CreateEx(0, nullptr, "split", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(30, 30, 630, 480),
                                    nullptr, 0, &context));
        frame->RecalcLayout();
        Drain();
        CWnd* pane = frame->splitter.GetPane(0, 0);
        ASSERT_NE(pane, nullptr);
        CSplitBox box(c.orientation);
        ASSERT_TRUE(
            box.CreateEx(0, AfxWndClassName(), "", WS_CHILD | WS_VISIBLE, 100, 100, 16, 7, pane->m_hWnd, nullptr));
        // Without a splitter the box ignores the mouse.
        ::SendMessageA(box.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        ::SendMessageA(box.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
        // The box has no target yet, so both mouse messages must leave the splitter with a single
        // pane and no tracking.
        EXPECT_FALSE(frame->splitter.m_bTracking);
        EXPECT_EQ(frame->splitter.GetRowCount() * frame->splitter.GetColumnCount(), 1);
        // A press starts the tracker, drawn at once.
        box.SetSplitter(&frame->splitter);
        ::SendMessageA(box.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        EXPECT_TRUE(frame->splitter.m_bTracking);
        EXPECT_EQ(frame->splitter.m_htTrack, c.hit);
        // Ends the tracking of the single press, so that the sizes are measured at rest and the
        // double click starts from a clean state.
        frame->splitter.StopTracking(FALSE);
        int before = 0, least = 0;
        if (c.columns)
            frame->splitter.GetColumnInfo(0, before, least);
        else
            frame->splitter.GetRowInfo(0, before, least);
        // A double click: the first pane halved, the second the rest past the bar.
        ::SendMessageA(box.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
        Drain();
        EXPECT_FALSE(frame->splitter.m_bTracking);
        int a = 0, b = 0, min = 0;
        if (c.columns) {
            ASSERT_EQ(frame->splitter.GetColumnCount(), 2);
            frame->splitter.GetColumnInfo(0, a, min);
            frame->splitter.GetColumnInfo(1, b, min);
        } else {
            ASSERT_EQ(frame->splitter.GetRowCount(), 2);
            frame->splitter.GetRowInfo(0, a, min);
            frame->splitter.GetRowInfo(1, b, min);
        }
        EXPECT_EQ(a, before / 2);
        // Both halves come from integer division, so an odd pixel goes to the second pane. With
        // 401 pixels the first gets 200 and the second 401 - 200 - 7 = 194.
        EXPECT_EQ(b, before - before / 2 - 7) << "the rest beyond the 7-pixel bar";
        // The box is a child of the pane and its object lives on the stack, so its window goes
        // before the frame takes the pane down.
        box.DestroyWindow();
        frame->DestroyWindow();
        Drain();
    }
}

// ---- page bar ----

class PageBarTest : public ::testing::Test {
protected:
    // Creates the view with its bar below the canvas. The bar is as high as a horizontal scroll
    // bar and 12.5 times as wide, which is the unit press() uses to find the buttons.
    void make(int pages)
    {
        // The buttons' glyphs, as the main window loads them.
        CreateControlBitmaps();
        LoadControlBitmaps();
        view = std::make_unique<DrawingView>(CLSID_UnitMillimeter, pages);
        ASSERT_TRUE(view->ok());
        bar.SetView(view.get());
        const int h = ::GetSystemMetrics(SM_CYHSCROLL);
        ASSERT_TRUE(bar.Create(AfxWndClassName(), "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                               RECT{0, 0, 0, 0}, &view->frame));
        bar.MoveWindow(0, kCanvasY + kCanvasH, int(12.5 * h), h);
        bar.EnableButtons(TRUE, TRUE);
        Drain();
        // Answers message boxes in place of a user, so no modal box stops the test. It keeps each
        // text in asked and returns the current answer, which a test may change between clicks.
        kvSetMessageBoxAnswerer([this](HWND, const char* text, const char*, UINT) {
            asked.emplace_back(text ? text : "");
            return answer;
        });
    }
    void TearDown() override
    {
        // The answerer holds a pointer to this fixture, so it is taken out before the fixture
        // goes. The bar's window then goes before the view that it was given.
        kvSetMessageBoxAnswerer({});
        if (bar.m_hWnd) bar.DestroyWindow();
        view.reset();
        DeleteControlBitmaps();
    }
    // A click on button i as the mouse gives it: press, release, the posted command.
    void press(int i, bool releaseOutside = false)
    {
        RECT r{};
        ::GetClientRect(bar.m_hWnd, &r);
        const int h = r.bottom;
        // Left edges of the buttons in bar heights, by button index. The master button has index 2
        // but stands at the far left. With a height of 17 the previous button starts at int(2.5 *
        // 17) = 42 and is hit at x 50.
        const double at[] = {1.5, 2.5, 0, 3.5, 8.5, 9.5};
        const int x = int(at[i] * h) + h / 2, y = h / 2;
        ::SendMessageA(bar.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        // A release outside lies three bar heights below the button at the same x, clearly past
        // its edge.
        const int ux = releaseOutside ? x : x, uy = releaseOutside ? y + 3 * h : y;
        ::SendMessageA(bar.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(ux, uy));
        ::SendMessageA(bar.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(ux, uy));
        Drain();
        // The command may have changed the page, so the text is refreshed before a test reads it
        // or the button states.
        bar.UpdatePageText();
    }
    std::vector<bool> enabled() const
    {
        std::vector<bool> out;
        for (int i = 0; i < CPageBar::kButtons; ++i) out.push_back(bar.Button(i).IsEnabled() != FALSE);
        return out;
    }
    std::unique_ptr<DrawingView> view;
    CPageBar bar;
    std::vector<std::string> asked;
    int answer = IDYES;
};

// On a single page, first and last have nowhere to go and are off. Previous and next stay on,
// because at either end they offer a new page, and both show glyph 7 for it.
TEST_F(PageBarTest, AOnePageDocumentOffersToAddAPageAtEitherEnd)
{
    make(1);
    EXPECT_STREQ(bar.PageText(), "1/1");
    //                 first  prev  master text  next  last
    EXPECT_EQ(enabled(), std::vector<bool>({false, true, true, true, true, false}));
    EXPECT_EQ(bar.Glyph(CPageBar::kPrev), 7);
    EXPECT_EQ(bar.Glyph(CPageBar::kNext), 7);
    Save(Grab(bar.m_hWnd), "page_bar_first_page", 3);
    // No adds nothing.
    answer = IDNO;
    press(CPageBar::kPrev);
    EXPECT_EQ(view->GetPageCount(), 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Add page to beginning of document?");
    answer = IDYES;
    press(CPageBar::kPrev);
    // The new page goes in front and becomes page 1, which is shown, so the number stays 1 while
    // the count rises to 2.
    EXPECT_EQ(view->GetPageCount(), 2);
    EXPECT_EQ(view->GetCurrentPage(), 1);
    EXPECT_STREQ(bar.PageText(), "1/2");
    // Next on the last page asks the other question and shows the new last page.
    press(CPageBar::kLast);
    EXPECT_EQ(view->GetCurrentPage(), 2);
    asked.clear();
    press(CPageBar::kNext);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Add page to end of document?");
    EXPECT_EQ(view->GetPageCount(), 3);
    EXPECT_EQ(view->GetCurrentPage(), 3);
    // F11 on page 1 asks as the previous button does.
    view->GoToPage(1);
    asked.clear();
    answer = IDNO;
    // Calls the command handler directly, without a click, to show that the question belongs to
    // the command and not to the button.
    bar.OnPrevPage();
    EXPECT_EQ(asked, std::vector<std::string>{"Add page to beginning of document?"});
}

// In the middle all six buttons work and previous and next show their ordinary glyphs, 2 and 5.
// The master page is page number 0, and going there must remember the page left behind.
TEST_F(PageBarTest, AMiddlePageAndTheMasterPage)
{
    make(5);
    view->GoToPage(3);
    bar.UpdatePageText();
    EXPECT_STREQ(bar.PageText(), "3/5");
    EXPECT_EQ(enabled(), std::vector<bool>(6, true));
    EXPECT_EQ(bar.Glyph(CPageBar::kPrev), 2);
    EXPECT_EQ(bar.Glyph(CPageBar::kNext), 5);
    // Pressed and released off the button: nothing.
    press(CPageBar::kNext, true);
    EXPECT_EQ(view->GetCurrentPage(), 3);
    press(CPageBar::kMaster);
    EXPECT_EQ(view->GetCurrentPage(), 0);
    EXPECT_STREQ(bar.PageText(), "Master page");
    EXPECT_EQ(bar.Glyph(CPageBar::kMaster), 4);
    EXPECT_EQ(enabled(), std::vector<bool>({false, false, true, true, false, false}));
    Save(Grab(bar.m_hWnd), "page_bar_master", 3);
    bar.OnNextPage();
    EXPECT_EQ(view->GetCurrentPage(), 0) << "previous and next do nothing on the master page";
    press(CPageBar::kMaster);
    // The second press on the same button returns to page 3, where the first press was made.
    EXPECT_EQ(view->GetCurrentPage(), 3) << "back to the page shown before";
    // Disabled with its view: all six, the text still shown.
    bar.EnableButtons(FALSE, TRUE);
    EXPECT_EQ(enabled(), std::vector<bool>(6, false));
    EXPECT_STREQ(bar.PageText(), "3/5");
}

TEST_F(PageBarTest, PagesAddedElsewhereRepaintThisBarAPageChangeElsewhereDoesNot)
{
    make(5);
    view->GoToPage(2);
    bar.UpdatePageText();
    Drain();
    // Asks whether part of the bar waits for a repaint, without starting one. It tells about a
    // single notification if the bar was validated just before, which is why ValidateRect comes
    // first each time.
    auto invalid = [&] {
        RECT r{};
        return ::GetUpdateRect(bar.m_hWnd, &r, FALSE) != FALSE;
    };
    ::ValidateRect(bar.m_hWnd, nullptr);
    tagMORDOCNOTIFY added{sizeof(tagMORDOCNOTIFY), MORNOTIFY_PAGE, {}, {}};
    // The page is really added and the notification is then delivered by hand, so the repaint can
    // be tied to that one call.
    view->document->AddPage(5);
    bar.OnDocumentNotify(view->document, 433, &added);
    EXPECT_TRUE(invalid());
    Drain();
    EXPECT_STREQ(bar.PageText(), "2/6");
    // Another view of the document showing another page.
    ::ValidateRect(bar.m_hWnd, nullptr);
    IMorDocumentViews* views = nullptr;
    view->document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views));
    ASSERT_NE(views, nullptr);
    Window second;
    // A second view needs a window of its own, here a child of the same frame, so that the
    // document has two views on different pages.
    second.CreateEx(0, AfxWndClassName(), "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, view->frame.m_hWnd, nullptr);
    IMorView* other = nullptr;
    ASSERT_TRUE(SUCCEEDED(views->AddPaintOnHWND(&other, second.m_hWnd, 0)) && other);
    views->Release();
    tagMORDOCNOTIFY shown{sizeof(tagMORDOCNOTIFY), MORNOTIFY_PAGE, {}, {}};
    shown.pView = other;
    shown.nPage = 4;
    bar.OnDocumentNotify(view->document, 436, &shown);
    EXPECT_FALSE(invalid());
    // The same record sent again with the bar's own view. The view pointer is the one difference,
    // so it decides between no repaint and a repaint.
    shown.pView = view->view;
    bar.OnDocumentNotify(view->document, 436, &shown);
    EXPECT_TRUE(invalid());
    other->Release();
}

// ---- navigator ----

IMorView* g_drawingView = nullptr;
const NavigatorServices kServices{[]() { return g_drawingView; }};

// Puts a navigator beside a drawing view, makes it active and binds it to the document. Every test
// starts with the drawing view on 100 mm of the page, so the frame in the miniature is well inside
// it.
class Navigator : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<DrawingView>(CLSID_UnitMillimeter, 2);
        ASSERT_TRUE(view->ok());
        g_drawingView = view->view;
        SetNavigatorServices(&kServices);
        holder.CreateEx(0, AfxWndClassName(), "View Manager", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 40, 260, 220,
                        nullptr, nullptr);
        ASSERT_TRUE(nav.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 210, 160), &holder, 100));
        nav.SetActive(TRUE);
        // A document becoming active binds it.
        SetActiveDocument(view->document);
        Drain();
        // The tests use the navigator's own view without testing it again, so a failed binding has
        // to stop here.
        ASSERT_NE(nav.OwnView(), nullptr);
        // The drawing view shows 100 mm of the page's 400 across, from 50 mm in.
        view->showWidth(100000, 50000);
        Drain();
        nav.UpdateViewRect();
    }
    void TearDown() override
    {
        // This also runs when SetUp stopped early, hence the tests for null and for missing
        // windows. The document is deactivated and the navigator destroyed before the drawing view
        // releases them.
        DeactivateDocument(view ? view->document : nullptr);
        if (nav.m_hWnd) nav.DestroyWindow();
        if (holder.m_hWnd) holder.DestroyWindow();
        SetNavigatorServices(nullptr);
        g_drawingView = nullptr;
        view.reset();
        Drain();
    }
    void send(UINT message, POINT at, WPARAM keys = 0)
    {
        ::SendMessageA(nav.m_hWnd, message, keys, MAKELPARAM(at.x, at.y));
        Drain();
    }
    // What the drawing view shows, in document units.
    RECT shown() const
    {
        RECT client{}, r{};
        view->view->GetClient(&client);
        // Maps the client rectangle back to document units. A smaller width here means that the
        // view is zoomed in further.
        view->mapper->MapRects(&client, &r, 1, nullptr, nullptr, MAPF_INVERSE);
        return r;
    }
    static POINT centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    std::unique_ptr<DrawingView> view;
    Window holder;
    CNavigatorCtrl nav;
};

TEST_F(Navigator, DraggingTheFrameScrollsByThePointersStepsAndAPressBesideCentresIt)
{
    const RECT before = nav.ViewRect();
    // The frame must be wide enough for its centre to be clearly inside, or the press would count
    // as one beside it.
    ASSERT_GT(before.right - before.left, 10);
    const POINT inside = centre(before);
    send(WM_LBUTTONDOWN, inside, MK_LBUTTON);
    // Six moves of 4 pixels each, so the result shows that the steps add up to 24 without drift.
    for (int dx = 4; dx <= 24; dx += 4) send(WM_MOUSEMOVE, POINT{inside.x + dx, inside.y}, MK_LBUTTON);
    send(WM_LBUTTONUP, POINT{inside.x + 24, inside.y});
    const RECT after = nav.ViewRect();
    EXPECT_NEAR(after.left - before.left, 24, 2);
    EXPECT_NEAR(after.top - before.top, 0, 1);
    // The miniature is drawn and finished before the window is painted, so the copy below holds
    // the picture and the frame on top of it.
    nav.OwnView()->DrawDocument(nullptr);
    nav.OwnView()->Synchronize();
    ::InvalidateRect(nav.m_hWnd, nullptr, FALSE);
    ::UpdateWindow(nav.m_hWnd);
    Drain();
    // What the window shows now: the miniature copied in after its paint.
    Canvas shot(200, 150);
    HDC dc = ::GetDC(nav.m_hWnd);
    ::BitBlt(shot.dc, 0, 0, 200, 150, dc, 0, 0, SRCCOPY);
    ::ReleaseDC(nav.m_hWnd, dc);
    const RECT f = nav.ViewRect();
    EXPECT_EQ(shot.At(f.left, (f.top + f.bottom) / 2), RGB(0, 0, 255)) << "the frame's left side";
    Save(shot.Image(), "navigator", 2);
    // A press beside the frame centres it there at once.
    const POINT beside{before.left > 40 ? 20 : 180, 120};
    send(WM_LBUTTONDOWN, beside, MK_LBUTTON);
    send(WM_LBUTTONUP, beside);
    const POINT c = centre(nav.ViewRect());
    EXPECT_NEAR(c.x, beside.x, 2);
    EXPECT_NEAR(c.y, beside.y, 2);
}

TEST_F(Navigator, CtrlClicksZoomInAndCtrlShiftClicksZoomOut)
{
    const auto width = [&] {
        const RECT r = shown();
        return r.right - r.left;
    };
    const LONG start = width();
    const POINT at = centre(nav.ViewRect());
    // The navigator is told of the key by a call as well as by the flag in the mouse message, so
    // the state and the message agree, as they would with a real keyboard.
    nav.OnCtrlKeyDown();
    send(WM_LBUTTONDOWN, at, MK_LBUTTON | MK_CONTROL);
    send(WM_LBUTTONUP, at, MK_CONTROL);
    const LONG in = width();
    // The bounds are relative to the width before each click, so the test asks for a clear change
    // and leaves the exact zoom factor open.
    EXPECT_LT(in, start * 3 / 4);
    nav.OnShiftKeyDown();
    send(WM_LBUTTONDOWN, at, MK_LBUTTON | MK_CONTROL | MK_SHIFT);
    send(WM_LBUTTONUP, at, MK_CONTROL | MK_SHIFT);
    EXPECT_GT(width(), in * 5 / 4);
    nav.OnShiftKeyUp();
    nav.OnCtrlKeyUp();
}

TEST_F(Navigator, AFullyClippedFrameMakesAPlainPressZoomIn)
{
    // The drawing view shows the whole pasteboard: more than the miniature.
    view->view->Zoom(VIEWZOOM_SHEET, nullptr);
    Drain();
    nav.UpdateViewRect();
    // The clipped state is read after the frame has been recomputed and drawn for the new zoom.
    // Both calls come before the check.
    nav.DrawViewRect();
    ASSERT_TRUE(nav.IsFullyClipped());
    // The cursor over it is the zoom-in cursor, and a plain press zooms in.
    ::SendMessageA(nav.m_hWnd, WM_SETCURSOR, WPARAM(nav.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    ASSERT_NE(CNavigatorCtrl::Cursor(1757), nullptr);
    EXPECT_EQ(::GetCursor(), CNavigatorCtrl::Cursor(1757));
    // The cursor depends on the keys held, so the same message is sent again after both are down,
    // and cursor 1756 replaces 1757.
    nav.OnCtrlKeyDown();
    nav.OnShiftKeyDown();
    ::SendMessageA(nav.m_hWnd, WM_SETCURSOR, WPARAM(nav.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor(), CNavigatorCtrl::Cursor(1756)) << "Ctrl and Shift: zoom out";
    nav.OnShiftKeyUp();
    nav.OnCtrlKeyUp();
    const LONG before = shown().right - shown().left;
    send(WM_LBUTTONDOWN, POINT{100, 70}, MK_LBUTTON);
    send(WM_LBUTTONUP, POINT{100, 70});
    EXPECT_LT(shown().right - shown().left, before);
}

TEST_F(Navigator, AZoomRectangleEitherWayKeepsTheFramesProportions)
{
    // Two corners on the diagonal of the frame's proportions.
    const RECT frame = nav.ViewRect();
    // The frame's width for a height of 100, so the second corner at 60 percent of both lies on
    // its diagonal. For a frame of 60 by 40 the run is 150, and the corners are (30, 30) and (120,
    // 90).
    const int run = int(double(frame.right - frame.left) / double(frame.bottom - frame.top) * 100);
    const POINT a{30, 30}, b{30 + run * 6 / 10, 30 + 60};
    RECT results[2]{};
    for (int way = 0; way < 2; ++way) {
        // Both ways must start from the same view, since the rectangle is read at the current
        // scale and the first pass has already zoomed.
        view->showWidth(100000, 50000);
        Drain();
        nav.UpdateViewRect();
        nav.DrawViewRect();
        const POINT from = way == 0 ? a : b, to = way == 0 ? b : a;
        nav.OnCtrlKeyDown();
        send(WM_LBUTTONDOWN, from, MK_LBUTTON | MK_CONTROL);
        send(WM_MOUSEMOVE, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}, MK_LBUTTON | MK_CONTROL);
        send(WM_MOUSEMOVE, to, MK_LBUTTON | MK_CONTROL);
        send(WM_LBUTTONUP, to, MK_CONTROL);
        nav.OnCtrlKeyUp();
        results[way] = shown();
    }
    SCOPED_TRACE(testing::Message() << results[0].left << "," << results[0].top << " " << results[1].left << ","
                                    << results[1].top);
    // Dragging down to the right and up to the left must show the same region, within 2000 units
    // or 2 mm.
    EXPECT_NEAR(results[0].left, results[1].left, 2000);
    EXPECT_NEAR(results[0].right - results[0].left, results[1].right - results[1].left, 2000);
    // The far corner lies on the diagonal of the frame's proportions.
    const RECT v = nav.ViewRect();
    const double aspect = double(v.right - v.left) / double(v.bottom - v.top);
    const POINT c = nav.DrawZoomRect(a, b);
    nav.DrawZoomRect(a, b);
    // The proportion is cut to hundredths before it is applied, so 1.517 counts as 1.51. The two
    // pixels of tolerance take up the rounding of the corner.
    EXPECT_NEAR(double(c.x - a.x), double(int(aspect * 100)) / 100.0 * double(c.y - a.y), 2.0);
}

BSTR wide(const std::string& text)
{
    // Widens byte by byte, so the text must be plain ASCII. The terminating zero is added because
    // SysAllocString copies up to it, and the caller frees the result with SysFreeString.
    std::vector<OLECHAR> w(text.begin(), text.end());
    w.push_back(0);
    return SysAllocString(w.data());
}

TEST_F(Navigator, ThePopupListsTheNamedViewsWithTheirShortcuts)
{
    IUnknown* unknown = nullptr;
    ASSERT_TRUE(SUCCEEDED(view->document->GetNamedViews(&unknown)) && unknown);
    IMorNamedViews* named = nullptr;
    unknown->QueryInterface(IID_IMorNamedViews, reinterpret_cast<void**>(&named));
    unknown->Release();
    ASSERT_NE(named, nullptr);
    auto addViews = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            // The first name holds an ampersand and a tab, the two characters with a meaning in
            // menu text. The position passed is one less than the view's number, starting at -1,
            // so the views come out in the order they were added.
            BSTR name = wide(i == 0 ? "Cover &\tback" : "View " + std::to_string(i + 1));
            int index = -1;
            named->AddView(view->view, name, i - 1, &index);
            SysFreeString(name);
        }
    };
    auto items = [&] {
        HMENU popup = nullptr;
        HMENU menu = nav.BuildPopupMenu(&popup);
        std::vector<std::string> texts;
        for (int i = 0; popup && i < ::GetMenuItemCount(popup); ++i) {
            char text[256] = {};
            ::GetMenuStringA(popup, UINT(i), text, sizeof text, MF_BYPOSITION);
            texts.emplace_back(text);
        }
        // Destroying the outer menu also destroys the popup inside it, so the popup has no call of
        // its own and the texts are copied out before.
        if (menu) ::DestroyMenu(menu);
        return texts;
    };
    addViews(0, 12);
    const std::vector<std::string> twelve = items();
    // Four entries stand before the names, and a separator and "&Add View..." after them. With
    // twelve views the names take positions 4 to 15, the separator is 16 and the last entry is 17.
    ASSERT_EQ(twelve.size(), 5u + 12u + 1u);
    EXPECT_EQ(twelve[4], "Cover &&back \tAlt+1") << "the name's ampersand doubled, its tab taken out";
    EXPECT_EQ(twelve[12], "View 9 \tAlt+9");
    // The tenth view gets the digit 0, and from the eleventh on there is no digit left, so the
    // text ends with the name.
    EXPECT_EQ(twelve[13], "View 10 \tAlt+0");
    EXPECT_EQ(twelve[14], "View 11");
    EXPECT_EQ(twelve[15], "View 12");
    EXPECT_EQ(twelve[16], "");
    EXPECT_EQ(twelve[17], "&Add View...");
    addViews(12, 120);
    EXPECT_EQ(items().size(), 5u + 100u + 1u) << "a hundred at most: later ids are the palette's";
    named->Release();
}

TEST_F(Navigator, TheFitCommandsChangeWhatTheMiniatureShows)
{
    IMorMapper* own = nullptr;
    ASSERT_TRUE(SUCCEEDED(nav.OwnView()->GetDefaultMapper(&own)) && own);
    // Measures the scale of the miniature as the pixels that 100 mm take. A smaller number means
    // that more of the document is shown.
    auto factor = [&] {
        LONG hundred = 100000, px = 0;
        own->MapLengths(&hundred, &px, 1, MAPF_LENGTHS);
        return px;
    };
    const LONG page = factor();
    ::SendMessageA(nav.m_hWnd, WM_COMMAND, 20332, 0);
    EXPECT_EQ(nav.FitMode(), 1);
    EXPECT_LT(factor(), page) << "the pasteboard is larger than the page";
    ::SendMessageA(nav.m_hWnd, WM_COMMAND, 20331, 0);
    EXPECT_EQ(nav.FitMode(), 0);
    EXPECT_EQ(factor(), page);
    own->Release();
    // Leaving the page pauses it, coming back resumes.
    nav.SetActive(FALSE);
    EXPECT_FALSE(nav.IsActive());
    nav.SetActive(TRUE);
    EXPECT_TRUE(nav.IsActive());
}

TEST_F(Navigator, ShowObjectsRefitsOnSelectionChangesAndResizesThePageFitDoesNot)
{
    IMorMapper* own = nullptr;
    ASSERT_TRUE(SUCCEEDED(nav.OwnView()->GetDefaultMapper(&own)) && own);
    auto factor = [&] {
        // A longer probe than in the fit test, 1000 mm, so that small changes of scale still
        // change the whole number of pixels.
        LONG length = 1000000, px = 0;
        own->MapLengths(&length, &px, 1, MAPF_LENGTHS);
        return px;
    };
    RECT page{};
    view->document->GetPageRect(&page);
    every_kind::Builder builder(view->document, 1);
    ASSERT_TRUE(builder.MakeStyles());
    // Ten objects in a corner of the page, 20 mm cells.
    builder.Page(page, 20000, 2);
    const LONG pageFit = factor();
    // The handler is static and gets the navigator as a number, so the test can deliver the
    // notification itself at the moment it wants.
    CNavigatorCtrl::OnDocumentNotify(reinterpret_cast<LONG_PTR>(&nav), view->document, 431, nullptr);
    EXPECT_EQ(factor(), pageFit) << "the page fit stays on a selection change";
    ::SendMessageA(nav.m_hWnd, WM_COMMAND, 20330, 0);
    const LONG objectsFit = factor();
    EXPECT_GT(objectsFit, pageFit) << "the objects take less room than the page";
    // More objects further along: the next selection change fits them all.
    RECT further = page;
    ::OffsetRect(&further, 150000, 150000);
    every_kind::Builder more(view->document, 1);
    ASSERT_TRUE(more.MakeStyles());
    more.Page(further, 20000, 2);
    // The objects are in the document by now, yet the scale is still the old one, so the refit is
    // tied to the notification and not to the drawing of the objects.
    EXPECT_EQ(factor(), objectsFit) << "nothing refits before the notification";
    CNavigatorCtrl::OnDocumentNotify(reinterpret_cast<LONG_PTR>(&nav), view->document, 431, nullptr);
    const LONG wider = factor();
    EXPECT_LT(wider, objectsFit);
    // A larger navigator refits in the objects fit.
    nav.MoveWindow(10, 10, 240, 190);
    Drain();
    EXPECT_GT(factor(), wider);
    own->Release();
}

} // namespace
