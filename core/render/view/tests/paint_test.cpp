// Views on real documents in offscreen windows, with their drawing threads:
// what a redraw draws and in which order, what the window shows while and
// after it draws, the document's hold-offs during a redraw, and the paint
// server's list of views.
#include "kmf/render/view.h"
#include "paint_view.h"

#include "kmf/document/doc_page.h"
#include "fake_tool.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/page_guidelines.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/color.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/records/tool_events.h"
#include "kmf/render/device.h"
#include "kmf/render/grid.h"
#include "kmf/render/mapper.h"
#include "kmf/render/page.h"
#include "kmf/render/view_testing.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/library_testing.h"
#include "win/com.h"
#include "win/gdi.h"
#include "win/gdi_surface.h"
#include "win/module.h"
#include "win/sync.h"
#include "win/user.h"
#include "win/user_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- the library, once for the program ----------------------------------------------------------------------------

class Library : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0); }
    void TearDown() override { KmfDone(0); }
};
[[maybe_unused]] ::testing::Environment* const g_library = ::testing::AddGlobalTestEnvironment(new Library);

// ---- objects that log their drawing ---------------------------------------------------------------------------------

std::mutex g_logLock;
std::vector<std::string> g_log; // names, in drawing order
std::set<const void*> g_live;   // the logging objects not yet destroyed
int g_drawnDead = 0;            // drawings of destroyed objects

std::vector<std::string> Log()
{
    std::lock_guard g(g_logLock);
    return g_log;
}
size_t LogSize()
{
    std::lock_guard g(g_logLock);
    return g_log.size();
}
void ClearLog()
{
    std::lock_guard g(g_logLock);
    g_log.clear();
}

// Fills its bounds with its colour through the draw context's target.
class LogObject final : public CAbsObject {
public:
    LogObject(std::string name, RECT bounds, COLORREF colour)
        : m_name(std::move(name)), m_bounds(bounds), m_colour(colour)
    {
        std::lock_guard g(g_logLock);
        g_live.insert(this);
    }
    ~LogObject() override
    {
        std::lock_guard g(g_logLock);
        g_live.erase(this);
    }
    IMorObject* GetObject() override { return nullptr; }
    int GetType() override { return 1; }
    BOOL GetClassID(CLSID*) override { return FALSE; }
    BOOL IsGroupStart() override { return FALSE; }
    HRESULT SetLocation(CStdNode*, CStdNode*, CStdNode*) override { return S_OK; }
    HRESULT ApplyPerspective(const POINT*, const POINT*, const POINT*, const POINT*, const POINT*, const POINT*,
                             const POINT*, const POINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Transform(const tagTRANSFORMMATRIX2D*) override { return E_NOTIMPL; }
    HRESULT ClearTransformations() override { return E_NOTIMPL; }
    HRESULT GetFirstPoint(POINT*) override { return E_NOTIMPL; }
    HRESULT SetSelected(IUnknown*, void*) override { return E_NOTIMPL; }
    HRESULT OnUICommand(int, LONG_PTR, IMorUIManager*, int, int, int*, RECT*) override { return E_NOTIMPL; }
    BOOL HitTest(const POINT*, int, DWORD, int*) override { return FALSE; }
    void GetBounds(IMorStyleTable*, RECT* rect, DWORD) override { *rect = m_bounds; }
    HRESULT Export(IMorRecordSink*, void*) override { return E_NOTIMPL; }
    HRESULT Draw(IMorDrawContext* context) override
    {
        {
            std::lock_guard g(g_logLock);
            if (!g_live.count(this)) ++g_drawnDead;
            g_log.push_back(m_name);
        }
        HDC dc = nullptr;
        context->GetTarget(&dc, nullptr, nullptr, nullptr);
        IMorMapper* mapper = nullptr;
        if (FAILED(context->GetMapper(&mapper)) || !mapper) return E_FAIL;
        RECT r{};
        mapper->MapRects(&m_bounds, &r, 1, nullptr, nullptr, 0);
        mapper->Release();
        HBRUSH brush = CreateSolidBrush(m_colour);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        return S_OK;
    }
    BOOL NeedsRasterOutput(RECT* rect, IMorStyleTable*) override
    {
        if (rect) *rect = m_bounds;
        return FALSE;
    }
    HRESULT ConvertTo(const CLSID*, DWORD, IUnknown*, const tagOBJECTDATA*) override { return E_NOTIMPL; }

private:
    std::string m_name;
    RECT m_bounds;
    COLORREF m_colour;
};

// ---- the drawing threads' clock --------------------------------------------------------------------------------------

// Advances by step on every read. Armed with a count, the drawing thread
// that reads it once that many objects are drawn stops there (between two
// objects, outside every lock) until the main thread sends it a call or
// releases it.
struct Clock {
    std::atomic<DWORD> now{0};
    std::atomic<DWORD> step{0};
    std::atomic<int> holdAt{-1};
    HANDLE reached = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, FALSE, FALSE, nullptr);
};
Clock g_clock;

DWORD TestTicks()
{
    const int hold = g_clock.holdAt.load();
    if (hold >= 0 && LogSize() >= static_cast<size_t>(hold)) {
        g_clock.holdAt = -1;
        SetEvent(g_clock.reached);
        while (!IsCallPending(0) && WaitForSingleObject(g_clock.release, 2) == WAIT_TIMEOUT) {}
    }
    return g_clock.now.fetch_add(g_clock.step.load()) + g_clock.step.load();
}

// ---- windows -------------------------------------------------------------------------------------------------------

LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (auto* view = reinterpret_cast<IMorView*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
        MSG m{};
        m.hwnd = window;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        const HRESULT hr = view->ProcessMessage(&m);
        if (message == WM_PAINT || hr == S_OK) return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(int width, int height)
{
    static const bool registered = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = ViewWindowProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "KvPaintTestView";
        return RegisterClassA(&c) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExA(0, "KvPaintTestView", "view", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Runs what the drawing threads posted and the window messages.
void Pump()
{
    for (int round = 0; round < 50; ++round) {
        KmfProcessIncomingCalls();
        MSG m{};
        bool any = false;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (!any) break;
    }
    KmfProcessIncomingCalls();
}

QString ScreenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d;
}

// A rectangle record as the object kinds store it: header, frame, sharp
// corners, and the fill style in reference slot 1.
std::vector<DWORD> RectRecord(const RECT& r, LONG fill)
{
    std::vector<DWORD> words(sizeof(tagMORRECTRECORD) / 4 + 2, 0);
    auto* record = reinterpret_cast<tagMORRECTRECORD*>(words.data());
    record->head.cbSize = static_cast<DWORD>(words.size() * 4);
    record->head.dwKind = OBJREC_RECTANGLE;
    record->head.nRefs = 1;
    record->head.dwRefIds = sizeof(tagMORRECTRECORD);
    record->head.dwRefSlots = sizeof(tagMORRECTRECORD) + 4;
    record->head.nRecordId = -1;
    record->frame.nRefWidth = r.right - r.left;
    record->frame.nRefHeight = r.bottom - r.top;
    record->frame.pt[0] = POINT{r.left, r.top};
    record->frame.pt[1] = POINT{r.right, r.top};
    record->frame.pt[2] = POINT{r.right, r.bottom};
    record->frame.pt[3] = POINT{r.left, r.bottom};
    record->dwCorner = 1;
    words[sizeof(tagMORRECTRECORD) / 4] = static_cast<DWORD>(fill);
    words[sizeof(tagMORRECTRECORD) / 4 + 1] = 1;
    return words;
}

constexpr int kWidth = 400, kHeight = 300;

// ---- one document with one view ------------------------------------------------------------------------------------

struct PaintTest : ::testing::Test {
    IMorDocument* doc = nullptr;
    IMorDocumentViews* views = nullptr;
    IMorToolHost* host = nullptr;
    CKWDoc* model = nullptr;
    HWND window = nullptr;
    IMorView* view = nullptr;
    KmfRecordingTool tool;

    void SetUp() override
    {
        ClearLog();
        g_clock.step = 0;
        g_clock.holdAt = -1;
        KmfSetViewTickSource(&TestTicks);
        ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                    reinterpret_cast<void**>(&doc)),
                  S_OK);
        const SIZE page{200000, 150000}; // 20 x 15 cm
        ASSERT_EQ(doc->CreateModel(3, TRUE, FALSE, nullptr, &page), S_OK);
        model = KmfGetKWDocFromIUnknownNR(doc);
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(doc->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views)), S_OK);
        ASSERT_EQ(doc->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host)), S_OK);
        ASSERT_EQ(host->StartTool(&tool, nullptr, nullptr, nullptr, 1, nullptr), S_OK);
        window = MakeWindow(kWidth, kHeight);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        CloseView();
        if (window) DestroyWindow(window);
        if (host) {
            host->RemoveToolByKey(&tool);
            host->Release();
        }
        if (views) views->Release();
        if (doc) {
            EXPECT_EQ(doc->Release(), 0u);
        }
        Pump();
        KmfSetViewTickSource(nullptr);
        std::lock_guard g(g_logLock);
        EXPECT_EQ(g_drawnDead, 0) << "a destroyed object was drawn";
        g_drawnDead = 0;
    }

    // The view on page 1 of the window, drawn once.
    void OpenView(int page = 1)
    {
        ASSERT_EQ(views->AddPaintOnHWND(&view, window, 0), S_OK);
        ASSERT_NE(view, nullptr);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
        RECT client{0, 0, kWidth, kHeight};
        ASSERT_EQ(view->SetClient(&client), S_OK);
        ASSERT_EQ(view->SetCurrentPage(page), S_OK);
        ASSERT_EQ(view->Synchronize(), S_OK);
        Pump();
    }
    void CloseView()
    {
        if (!view) return;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        EXPECT_EQ(view->Release(), 0u);
        view = nullptr;
    }
    void Redraw()
    {
        ASSERT_EQ(view->DrawDocument(nullptr), S_OK);
        ASSERT_EQ(view->Synchronize(), S_OK);
        Pump();
    }

    CStdNode* Layer(int page, int index)
    {
        return PageOf(model->GetPage(page))->GetLayerServer()->GetNode(static_cast<unsigned>(index));
    }
    void AddLayer()
    {
        IMorVirtualLayers* layers = nullptr;
        ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
        int index = 0;
        ASSERT_EQ(layers->AddLayer(0, &index, nullptr, nullptr, 0), S_OK);
        layers->Release();
    }
    // A rectangle in millimetres from the page's corner.
    RECT Mm(LONG l, LONG t, LONG r, LONG b) const
    {
        const RECT p = model->GetPageRect();
        return RECT{p.left + l * 1000, p.top + t * 1000, p.left + r * 1000, p.top + b * 1000};
    }
    CStdNode* Add(int page, int layer, const std::string& name, RECT bounds, COLORREF colour = RGB(0, 0, 200))
    {
        CStdNode* at = Layer(page, layer);
        CStdNode* last = LayerOf(at)->GetObjectServer()->GetLast();
        return model->AddObject(model->GetPage(page), at, new LogObject(name, bounds, colour), last, 1);
    }
    // A solid fill style of the document's table.
    LONG SolidFill(COLORREF colour)
    {
        IMorStyleTable* styles = nullptr;
        EXPECT_EQ(doc->GetStyleTable(&styles), S_OK);
        if (!styles) return -1;
        LONG made = -1, id = -1;
        IMorStyle* style = nullptr;
        if (SUCCEEDED(styles->CreateStyle(CLSID_CFillStyle, &made, &style)) && style) {
            const DWORD record[17] = {68, STYLEREC_FILL, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 36, 1, 0, COLORTYPE_RGB, colour};
            EXPECT_EQ(style->Apply(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record)), S_OK);
            style->Release();
            EXPECT_EQ(styles->EditStyle(made, &id, nullptr, FALSE), S_OK);
        }
        styles->Release();
        return id;
    }
    void AddReal(int page, const RECT& bounds, LONG fill)
    {
        IMorObject* object = nullptr;
        ASSERT_EQ(KmfCreateInstance(CLSID_CRectObject, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject,
                                    reinterpret_cast<void**>(&object)),
                  S_OK);
        ASSERT_EQ(object->SetDocument(doc), S_OK); // the style ids are the document's
        const std::vector<DWORD> record = RectRecord(bounds, fill);
        ASSERT_EQ(object->SetData(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data())), S_OK);
        ASSERT_EQ(doc->AddObject(object, page, 0, nullptr), S_OK);
        object->Release();
    }

    // The device pixels of a rectangle in document units.
    RECT Pixels(const RECT& db)
    {
        IMorMapper* mapper = nullptr;
        EXPECT_EQ(view->GetDefaultMapper(&mapper), S_OK);
        RECT r{};
        if (mapper) {
            mapper->MapRects(&db, &r, 1, nullptr, nullptr, 0);
            mapper->Release();
        }
        return r;
    }
    CPaint* Paint()
    {
        CPaintServer* server = model->GetPaintServer();
        CPaint* paint = server ? server->FindPaint(view) : nullptr;
        if (server) server->Release();
        return paint;
    }
    // The client area of the window and of the back buffer, 0xRRGGBB.
    QImage Screen() const
    {
        const QImage* surface = kvWindowSurface(window);
        return surface ? surface->copy(0, 0, kWidth, kHeight).convertToFormat(QImage::Format_RGB32) : QImage();
    }
    // The buffer is a bottom-up 24-bit DIB section.
    QImage Buffer()
    {
        CDestDevice* device = Paint()->GetDestDevice();
        device->LockBuffer();
        GdiFlush();
        const tagBMPSCRBUFFER* buffer = device->GetBuffer();
        QImage copy(kWidth, kHeight, QImage::Format_RGB32);
        const int stride = ((buffer->bih.biWidth * 3 + 3) & ~3);
        const auto* bits = static_cast<const BYTE*>(buffer->pBits);
        for (int y = 0; y < kHeight && y < buffer->bih.biHeight; ++y) {
            const BYTE* row = bits + static_cast<size_t>(buffer->bih.biHeight - 1 - y) * stride;
            for (int x = 0; x < kWidth && x < buffer->bih.biWidth; ++x)
                copy.setPixel(x, y, qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
        }
        device->UnlockBuffer();
        return copy;
    }
    int Redraws() const { return tool.Count(TOOLEV_REDRAW_STARTS) + tool.Count(TOOLEV_REDRAW_RESTARTS); }
    // The view's events since the last call.
    std::vector<int> Events(std::initializer_list<int> codes)
    {
        std::vector<int> out;
        for (const KmfToolCall& c : tool.calls)
            if (std::find(codes.begin(), codes.end(), c.event) != codes.end()) out.push_back(c.event);
        tool.calls.clear();
        return out;
    }
};

bool SameColour(QRgb a, QRgb b)
{
    return (a & 0xFFFFFF) == (b & 0xFFFFFF);
}

// Pixels where two images of one size differ.
std::vector<QPoint> Differences(const QImage& a, const QImage& b)
{
    std::vector<QPoint> out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!SameColour(a.pixel(x, y), b.pixel(x, y))) out.emplace_back(x, y);
    return out;
}

bool AnyOf(const QImage& image, RECT r, QRgb colour)
{
    for (int y = std::max(0, int(r.top)); y < std::min(image.height(), int(r.bottom)); ++y)
        for (int x = std::max(0, int(r.left)); x < std::min(image.width(), int(r.right)); ++x)
            if (SameColour(image.pixel(x, y), colour)) return true;
    return false;
}

// ---- drawing -------------------------------------------------------------------------------------------------------

// 200 rectangle objects of the document model, drawn by the drawing thread
// through the real draw context: each one shows in the window, the gaps
// stay white, and the window holds what the buffer holds.
TEST_F(PaintTest, APageOfRealObjectsIsDrawnIntoBufferAndWindow)
{
    const LONG fill = SolidFill(RGB(0, 160, 0));
    ASSERT_NE(fill, -1);
    std::vector<RECT> rects;
    for (int i = 0; i < 200; ++i) {
        const LONG x = (i % 20) * 10 + 2, y = (i / 20) * 10 + 2;
        rects.push_back(Mm(x, y, x + 6, y + 6));
        AddReal(1, rects.back(), fill);
    }
    OpenView();
    EXPECT_EQ(Events({TOOLEV_REDRAW_STARTS, TOOLEV_REDRAW_RESTARTS, TOOLEV_REDRAW_COMPLETE}).back(),
              TOOLEV_REDRAW_COMPLETE);
    const QImage screen = Screen();
    ASSERT_FALSE(screen.isNull());
    screen.save(ScreenshotDir() + QStringLiteral("/view_rectangles.png"));
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECT p = Pixels(rects[i]);
        EXPECT_EQ(screen.pixel((p.left + p.right) / 2, (p.top + p.bottom) / 2) & 0xFFFFFF, 0x00A000u)
            << "rectangle " << i;
    }
    // Between two rectangles of a row the page is white.
    const RECT gap = Pixels(Mm(8, 2, 12, 8));
    EXPECT_EQ(screen.pixel((gap.left + gap.right) / 2, (gap.top + gap.bottom) / 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(Differences(screen, Buffer()).empty());
}

// Draw-state changes: XOR-drawn ones repaint no buffer, the others start one
// redraw (counted as the drawing thread's redraw starts).
TEST_F(PaintTest, DrawStateChangesRedrawTheBufferOnlyWhereTheyMust)
{
    Add(1, 0, "a", Mm(10, 10, 50, 50));
    OpenView();
    const struct {
        DWORD bit;
        int redraws;
    } rows[] = {{DRAWSTATE_GUIDES, 0}, {DRAWSTATE_GRID_DOTS, 0}, {DRAWSTATE_FRAME, 1}, {DRAWSTATE_MASTER, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bit);
        for (int toggle = 0; toggle < 2; ++toggle) {
            DWORD state = 0;
            ASSERT_EQ(view->GetDrawState(&state), S_OK);
            tool.calls.clear();
            ASSERT_EQ(view->SetDrawState(state ^ row.bit), S_OK);
            ASSERT_EQ(view->Synchronize(), S_OK);
            Pump();
            EXPECT_EQ(Redraws(), row.redraws);
        }
    }
}

// Master and page layers alternate: layer 1 of the master page, layer 1 of
// the page, layer 2 of the master page, layer 2 of the page.
TEST_F(PaintTest, LayersAreWalkedMasterThenPageLayerByLayer)
{
    AddLayer();
    Add(0, 0, "M1", Mm(10, 10, 20, 20));
    Add(1, 0, "P1", Mm(30, 10, 40, 20));
    Add(0, 1, "M2", Mm(10, 30, 20, 40));
    Add(1, 1, "P2", Mm(30, 30, 40, 40));
    Add(2, 0, "other page", Mm(50, 10, 60, 20));
    OpenView();
    ClearLog();
    Redraw();
    EXPECT_EQ(Log(), (std::vector<std::string>{"M1", "P1", "M2", "P2"}));
    // Without the master page, the page's layers alone.
    DWORD state = 0;
    view->GetDrawState(&state);
    ClearLog();
    ASSERT_EQ(view->SetDrawState(state & ~DRAWSTATE_MASTER), S_OK);
    ASSERT_EQ(view->Synchronize(), S_OK);
    EXPECT_EQ(Log(), (std::vector<std::string>{"P1", "P2"}));
}

// The document holds the views off during a redraw and deletes objects the
// thread has drawn and has still to draw; after the restore the walk starts
// again at the first layer and meets only living objects.
TEST_F(PaintTest, HandOffDuringARedrawRestartsTheWalkAtTheFirstLayer)
{
    AddLayer();
    std::vector<CStdNode*> second;
    for (int i = 0; i < 10; ++i) {
        Add(1, 0, "A" + std::to_string(i), Mm(10 + i * 5, 10, 14 + i * 5, 14));
        second.push_back(Add(1, 1, "B" + std::to_string(i), Mm(10 + i * 5, 30, 14 + i * 5, 34)));
    }
    OpenView();
    ClearLog();
    Events({});
    g_clock.holdAt = 15; // inside the second layer
    ASSERT_EQ(view->DrawDocument(nullptr), S_OK);
    ASSERT_EQ(WaitForSingleObject(g_clock.reached, 30000), WAIT_OBJECT_0);
    ASSERT_EQ(views->CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr), S_OK);
    const std::vector<std::string> before = Log();
    EXPECT_GE(before.size(), 15u);
    EXPECT_LT(before.size(), 20u);
    for (CStdNode* node : second) model->DeleteObject2(node, nullptr, nullptr);
    CStdNode* first = LayerOf(Layer(1, 0))->GetObjectServer()->GetFirst();
    model->DeleteObject2(first, nullptr, nullptr); // A0, drawn already
    EXPECT_EQ(LogSize(), before.size()) << "the thread drew while handed off";
    ASSERT_EQ(views->CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr), S_OK);
    ASSERT_EQ(view->Synchronize(), S_OK);
    Pump();
    const std::vector<std::string> log = Log();
    const std::vector<std::string> after(log.begin() + static_cast<long>(before.size()), log.end());
    std::vector<std::string> expected;
    for (int i = 1; i < 10; ++i) expected.push_back("A" + std::to_string(i));
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Events({TOOLEV_REDRAW_COMPLETE}).size(), 1u);
}

// Pauses nest, Synchronize does not wait for a paused thread, a rectangle
// outside the view starts nothing, and an empty page starts and completes.
TEST_F(PaintTest, PausesNestAndRectanglesOutsideTheViewStartNothing)
{
    Add(1, 0, "a", Mm(10, 10, 50, 50));
    OpenView();
    ClearLog();
    Events({});
    ASSERT_EQ(view->Command(VIEWCMD_PAUSE, nullptr), S_OK);
    ASSERT_EQ(view->Command(VIEWCMD_PAUSE, nullptr), S_OK);
    ASSERT_EQ(view->DrawDocument(nullptr), S_OK);
    ASSERT_EQ(view->Command(VIEWCMD_RESUME, nullptr), S_OK);
    EXPECT_EQ(view->Synchronize(), S_FALSE);
    EXPECT_EQ(view->Command(VIEWCMD_HANDS_OFF, nullptr), S_OK);
    EXPECT_EQ(view->Command(VIEWCMD_RESUME, nullptr), S_OK);
    EXPECT_EQ(view->Synchronize(), S_FALSE) << "still handed off";
    EXPECT_EQ(view->Command(VIEWCMD_RESTORE, nullptr), S_OK);
    ASSERT_EQ(view->Synchronize(), S_OK);
    Pump();
    EXPECT_EQ(Log(), (std::vector<std::string>{"a"}));
    // Unpaired resumes and restores do not count below zero.
    EXPECT_EQ(view->Command(VIEWCMD_RESUME, nullptr), S_OK);
    EXPECT_EQ(view->Command(VIEWCMD_RESTORE, nullptr), S_OK);
    ASSERT_EQ(view->Command(VIEWCMD_PAUSE, nullptr), S_OK);
    EXPECT_EQ(view->Synchronize(), S_FALSE);
    ASSERT_EQ(view->Command(VIEWCMD_RESUME, nullptr), S_OK);
    EXPECT_EQ(view->Synchronize(), S_OK);

    Events({});
    const RECT far{-30000000, -30000000, -29000000, -29000000};
    EXPECT_EQ(view->DrawDocument(&far), S_FALSE);
    Pump();
    EXPECT_TRUE(Events({TOOLEV_REDRAW_STARTS, TOOLEV_REDRAW_RESTARTS}).empty());

    ASSERT_EQ(view->SetCurrentPage(2), S_OK); // empty
    ASSERT_EQ(view->Synchronize(), S_OK);
    Pump();
    Events({});
    Redraw();
    EXPECT_EQ(Events({TOOLEV_REDRAW_STARTS, TOOLEV_REDRAW_RESTARTS, TOOLEV_REDRAW_COMPLETE}),
              (std::vector<int>{TOOLEV_REDRAW_STARTS, TOOLEV_REDRAW_COMPLETE}));
}

// The copies a redraw makes on its way come without overlays: no grid dots
// and no tool marks until the redraw completes.
TEST_F(PaintTest, IntermediateCopiesComeWithoutOverlays)
{
    model->SetGridStep(10000, 10000);
    std::vector<RECT> rects;
    for (int i = 0; i < 20; ++i) {
        rects.push_back(Mm(5 + (i % 10) * 19, 10 + (i / 10) * 40, 20 + (i % 10) * 19, 40 + (i / 10) * 40));
        Add(1, 0, "o" + std::to_string(i), rects.back(), RGB(200, 0, 0));
    }
    OpenView();
    DWORD state = 0;
    view->GetDrawState(&state);
    ASSERT_EQ(view->SetDrawState(state | DRAWSTATE_GRID_DOTS), S_OK);
    Pump();
    const QImage dotted = Screen();
    ASSERT_FALSE(Differences(dotted, Buffer()).empty()) << "the grid shows in the window";
    Events({});
    ClearLog();

    g_clock.step = 600; // every object is worth a copy
    g_clock.holdAt = 10;
    ASSERT_EQ(view->DrawDocument(nullptr), S_OK);
    ASSERT_EQ(WaitForSingleObject(g_clock.reached, 30000), WAIT_OBJECT_0);
    Pump();
    const QImage partial = Screen();
    const QImage buffer = Buffer();
    partial.save(ScreenshotDir() + QStringLiteral("/view_intermediate_copy.png"));
    for (int i = 0; i < 9; ++i) {
        const RECT p = Pixels(rects[i]);
        EXPECT_TRUE(AnyOf(partial, RECT{p.left + 2, p.top + 2, p.right - 2, p.bottom - 2}, qRgb(200, 0, 0))) << i;
    }
    for (int i = 11; i < 20; ++i) {
        const RECT p = Pixels(rects[i]);
        EXPECT_FALSE(AnyOf(partial, p, qRgb(200, 0, 0))) << i;
    }
    // Where the copies went, the window holds the buffer, dots and all gone.
    int copied = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!SameColour(dotted.pixel(x, y), partial.pixel(x, y))) {
                ++copied;
                EXPECT_TRUE(SameColour(partial.pixel(x, y), buffer.pixel(x, y))) << x << "," << y;
            }
    EXPECT_GT(copied, 0);
    EXPECT_TRUE(Differences(partial, buffer).size() < Differences(dotted, buffer).size());
    EXPECT_EQ(Events({TOOLEV_DRAWMARKS, TOOLEV_REDRAW_COMPLETE}), std::vector<int>{});

    g_clock.step = 0;
    SetEvent(g_clock.release);
    ASSERT_EQ(view->Synchronize(), S_OK);
    Pump();
    const std::vector<int> end = Events({TOOLEV_DRAWMARKS, TOOLEV_REDRAW_COMPLETE});
    EXPECT_NE(std::find(end.begin(), end.end(), TOOLEV_DRAWMARKS), end.end());
    EXPECT_NE(std::find(end.begin(), end.end(), TOOLEV_REDRAW_COMPLETE), end.end());
    EXPECT_EQ(LogSize(), 20u);
    EXPECT_FALSE(Differences(Screen(), Buffer()).empty()) << "the grid is back";
}

// After Synchronize the window holds the buffer but for the XOR overlays:
// guidelines (whole rows and columns) and grid dots (the buffer's pixel XOR
// the dots' grey, a lattice of single pixels). Guidelines added and deleted
// draw and erase themselves; toggling the grid twice gives the window back
// bit for bit.
TEST_F(PaintTest, WindowIsTheBufferButForTheXorOverlays)
{
    model->SetGridStep(10000, 10000);
    Add(1, 0, "a", Mm(20, 20, 120, 90), RGB(0, 120, 255));
    IUnknown* unknown = nullptr;
    ASSERT_EQ(doc->GetPageGuidelines(&unknown), S_OK);
    IMorPageGuidelines* guides = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IMorPageGuidelines, reinterpret_cast<void**>(&guides)), S_OK);
    unknown->Release();
    tagMORGUIDECURSOR* cursor = nullptr;
    ASSERT_EQ(guides->OpenPage(1, &cursor), S_OK);
    CStdNode* node = nullptr;
    ASSERT_EQ(guides->Add(cursor, 1, Mm(0, 50, 0, 50).top, &node), S_OK);
    ASSERT_EQ(guides->Add(cursor, 0, Mm(100, 0, 100, 0).left, &node), S_OK);
    OpenView();
    const int row = Pixels(Mm(0, 50, 0, 50)).top, column = Pixels(Mm(100, 0, 100, 0)).left;

    // Guidelines shown (the new view's state): one row and one column, the
    // crossing XOR-drawn twice.
    const QImage lined = Screen();
    lined.save(ScreenshotDir() + QStringLiteral("/view_guidelines.png"));
    auto onLines = [&](const std::vector<QPoint>& diffs, std::set<int> rows, int* counted) {
        std::map<int, int> perRow, perColumn;
        for (const QPoint& p : diffs) {
            EXPECT_TRUE(rows.count(p.y()) || p.x() == column) << p.x() << "," << p.y();
            ++perRow[p.y()];
            ++perColumn[p.x()];
        }
        for (int r : rows) EXPECT_GE(perRow[r], kWidth / 2 - 2) << r; // dotted lines
        EXPECT_GE(perColumn[column], kHeight / 2 - int(rows.size()) - 1);
        *counted = int(diffs.size());
    };
    int count = 0;
    onLines(Differences(lined, Buffer()), {row}, &count);
    EXPECT_GT(count, kWidth / 2);

    // One more, then deleted: drawn, then erased.
    CStdNode* added = nullptr;
    ASSERT_EQ(guides->Add(cursor, 1, Mm(0, 100, 0, 100).top, &added), S_OK);
    const int addedRow = Pixels(Mm(0, 100, 0, 100)).top;
    onLines(Differences(Screen(), Buffer()), {row, addedRow}, &count);
    ASSERT_EQ(guides->Delete(cursor, added), S_OK);
    Pump();
    EXPECT_TRUE(Differences(Screen(), lined).empty());
    // Moved: off its old line, on its new one.
    CStdNode* moved = nullptr;
    ASSERT_EQ(guides->Add(cursor, 1, Mm(0, 100, 0, 100).top, &moved), S_OK);
    ASSERT_EQ(guides->Set(cursor, moved, 0, Mm(150, 0, 150, 0).left), S_OK);
    Pump();
    const int movedColumn = Pixels(Mm(150, 0, 150, 0)).left;
    for (const QPoint& p : Differences(Screen(), lined)) EXPECT_EQ(p.x(), movedColumn) << p.x() << "," << p.y();
    ASSERT_EQ(guides->Delete(cursor, moved), S_OK);
    Pump();
    EXPECT_TRUE(Differences(Screen(), lined).empty());
    guides->ClosePage(cursor);
    guides->Release();

    DWORD state = 0;
    view->GetDrawState(&state);
    const DWORD plainState = state & ~DRAWSTATE_GUIDES;
    ASSERT_EQ(view->SetDrawState(plainState), S_OK);
    ASSERT_EQ(view->Synchronize(), S_OK);
    Pump();
    const QImage plain = Screen();
    EXPECT_TRUE(Differences(plain, Buffer()).empty()) << "no overlay shown";

    ASSERT_EQ(view->SetDrawState(plainState | DRAWSTATE_GRID_DOTS), S_OK);
    ASSERT_EQ(view->Synchronize(), S_OK);
    Pump();
    const QImage dotted = Screen();
    const QImage buffer = Buffer();
    dotted.save(ScreenshotDir() + QStringLiteral("/view_grid_dots.png"));
    const std::vector<QPoint> dots = Differences(dotted, buffer);
    // 1 cm steps over a page of 20 x 15 cm, partly in view.
    EXPECT_GT(dots.size(), 50u);
    std::set<int> columns, rows;
    for (const QPoint& p : dots) {
        EXPECT_EQ((dotted.pixel(p) ^ buffer.pixel(p)) & 0xFFFFFF, 0xC0C0C0u) << p.x() << "," << p.y();
        columns.insert(p.x());
        rows.insert(p.y());
    }
    EXPECT_EQ(dots.size(), columns.size() * rows.size()) << "a lattice of single pixels";

    ASSERT_EQ(view->SetDrawState(plainState), S_OK);
    Pump();
    EXPECT_TRUE(Differences(Screen(), plain).empty()) << "the grid toggled twice restores the window";
    ASSERT_EQ(view->SetDrawState(plainState | DRAWSTATE_GRID_DOTS), S_OK);
    ASSERT_EQ(view->SetDrawState(plainState), S_OK);
    Pump();
    EXPECT_TRUE(Differences(Screen(), plain).empty());
}

// The last page deleted while the thread draws it: the view shows the new
// last page, says so, and draws only that page's objects.
TEST_F(PaintTest, DeletingTheShownLastPageShowsTheNewLastPage)
{
    for (int i = 0; i < 10; ++i) Add(3, 0, "c" + std::to_string(i), Mm(10 + i * 5, 10, 14 + i * 5, 14));
    Add(2, 0, "b", Mm(10, 40, 50, 60));
    OpenView(3);
    ClearLog();
    Events({});
    g_clock.holdAt = 4;
    ASSERT_EQ(view->DrawDocument(nullptr), S_OK);
    ASSERT_EQ(WaitForSingleObject(g_clock.reached, 30000), WAIT_OBJECT_0);
    const size_t before = LogSize();
    ASSERT_EQ(doc->DeletePage(3), S_OK);
    int page = 0;
    ASSERT_EQ(view->GetCurrentPage(&page), S_OK);
    EXPECT_EQ(page, 2);
    ASSERT_EQ(view->Synchronize(), S_OK);
    Pump();
    // Nothing of the deleted page after the deletion, the new page whole
    // (once, or again when a later notification restarted the redraw).
    const std::vector<std::string> log = Log();
    ASSERT_GT(log.size(), before);
    for (size_t i = before; i < log.size(); ++i) EXPECT_EQ(log[i], "b") << i;
    EXPECT_EQ(tool.Count(TOOLEV_PAGE_CHANGED), 1);
}

// ---- the paint server --------------------------------------------------------------------------------------------------

// A view whose drawing thread cannot join the library is released at once
// and never listed.
TEST_F(PaintTest, AViewThatCannotDrawIsNotHandedOut)
{
    KmfSetThreadInitFault(TRUE);
    IMorView* made = reinterpret_cast<IMorView*>(1);
    EXPECT_EQ(views->AddPaintOnHWND(&made, window, 0), E_OUTOFMEMORY);
    KmfSetThreadInitFault(FALSE);
    EXPECT_EQ(made, nullptr);
    void* position = nullptr;
    IMorView* first = nullptr;
    EXPECT_EQ(views->GetFirstView(&position, &first), S_FALSE);
    EXPECT_EQ(first, nullptr);
    // The view's reference on the document went with it.
    OpenView();
    EXPECT_EQ(views->GetFirstView(&position, &first), S_OK);
    EXPECT_EQ(first, view);
    if (first) first->Release();
}

// Two views of one document and one of another: each server knows its own,
// holds off all but one, and moves the origin of all.
TEST_F(PaintTest, TheServerListsItsOwnViewsAndHoldsThemOff)
{
    Add(1, 0, "a", Mm(10, 10, 50, 50));
    OpenView();
    HWND otherWindow = MakeWindow(kWidth, kHeight);
    IMorView* second = nullptr;
    ASSERT_EQ(views->AddPaintOnHWND(&second, otherWindow, 0), S_OK);
    RECT client{0, 0, kWidth, kHeight};
    second->SetClient(&client);
    second->SetCurrentPage(1);
    ASSERT_EQ(second->Synchronize(), S_OK);

    IMorDocument* otherDoc = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                reinterpret_cast<void**>(&otherDoc)),
              S_OK);
    ASSERT_EQ(otherDoc->CreateModel(1, TRUE, FALSE, nullptr, nullptr), S_OK);
    IMorDocumentViews* otherViews = nullptr;
    ASSERT_EQ(otherDoc->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&otherViews)), S_OK);
    HWND foreignWindow = MakeWindow(kWidth, kHeight);
    IMorView* foreign = nullptr;
    ASSERT_EQ(otherViews->AddPaintOnHWND(&foreign, foreignWindow, 0), S_OK);

    EXPECT_NE(KmfGetCMapperFromView(doc, view), nullptr);
    EXPECT_EQ(KmfGetCMapperFromView(doc, foreign), nullptr);
    EXPECT_EQ(KmfGetCMapperFromView(otherDoc, view), nullptr);
    EXPECT_EQ(KmfGetCMapperFromView(doc, nullptr), nullptr);

    CPaintServer* server = model->GetPaintServer();
    ASSERT_NE(server, nullptr);
    CPaint* paint = server->FindPaint(view);
    CPaint* secondPaint = server->FindPaint(second);
    ASSERT_NE(paint, nullptr);
    ASSERT_NE(secondPaint, nullptr);
    EXPECT_EQ(server->FindPaint(foreign), nullptr);
    EXPECT_EQ(paint->GetMapper(), KmfGetCMapperFromView(doc, view));
    EXPECT_EQ(server->DeletePaint(nullptr), 0);
    CPaintServer* otherServer = KmfGetKWDocFromIUnknownNR(otherDoc)->GetPaintServer();
    EXPECT_EQ(otherServer->DeletePaint(paint), 0) << "not its view";
    otherServer->Release();

    // All but the first held off: only the first one completes a redraw.
    server->HandsOffDB(paint);
    EXPECT_EQ(second->Synchronize(), S_FALSE);
    EXPECT_EQ(view->Synchronize(), S_OK);
    server->RestoreDB(paint);
    EXPECT_EQ(second->Synchronize(), S_OK);

    // The origin of every view of the document moves.
    const POINT origin{12345, 6789};
    server->SetOrigin(&origin);
    for (CPaint* p : {paint, secondPaint}) {
        POINT now{};
        p->GetMapper()->GetOrigin(&now);
        EXPECT_EQ(now.x, origin.x);
        EXPECT_EQ(now.y, origin.y);
    }
    server->Release();

    // A view that goes leaves the list; the walk over the views sees the rest.
    EXPECT_EQ(second->Release(), 0u);
    void* position = nullptr;
    IMorView* listed = nullptr;
    ASSERT_EQ(views->GetFirstView(&position, &listed), S_OK);
    EXPECT_EQ(listed, view);
    listed->Release();
    EXPECT_EQ(views->GetNextView(&position, &listed), S_FALSE);

    EXPECT_EQ(foreign->Release(), 0u);
    otherViews->Release();
    EXPECT_EQ(otherDoc->Release(), 0u);
    DestroyWindow(foreignWindow);
    DestroyWindow(otherWindow);
}

// ---- the document's user unit and the view's previous zoom -----------------------------------------------------

// A new user unit is copied into the record the views' mappers already
// hold: their conversions follow it, and the document keeps names of its own.
TEST_F(PaintTest, ANewUserUnitIsCopiedIntoTheRecordTheViewsHold)
{
    OpenView();
    CUserUnit* own = model->GetUserUnit();
    ASSERT_NE(own, nullptr);
    CMapper* mapper = KmfGetCMapperFromView(doc, view);
    ASSERT_NE(mapper, nullptr);
    ASSERT_EQ(mapper->GetUserUnit(), own);

    CUserUnit* inch = CreateUserUnit(USERUNIT_INCH);
    ASSERT_NE(inch, nullptr);
    const std::string name = inch->pszName;
    const std::string abbreviation = inch->pszAbbreviation;
    model->SetUserUnit(*inch);
    EXPECT_EQ(model->GetUserUnit(), own);
    EXPECT_EQ(own->nType, USERUNIT_INCH);
    EXPECT_EQ(own->nNumerator, inch->nNumerator);
    EXPECT_EQ(own->nDenominator, inch->nDenominator);
    EXPECT_NE(own->pszName, inch->pszName);
    DestroyUserUnit(inch);
    EXPECT_EQ(std::string(own->pszName), name);
    EXPECT_EQ(std::string(own->pszAbbreviation), abbreviation);
    EXPECT_EQ(mapper->absUStoDB(1.0, nullptr), 25400);
}

// No zoom to go back to until the view has zoomed once; the page shown
// first counts as a zoom.
TEST_F(PaintTest, AViewHasAPreviousZoomOnlyAfterItsFirstZoom)
{
    ASSERT_EQ(views->AddPaintOnHWND(&view, window, 0), S_OK);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    CPaint::XMorView* part = Paint()->View();
    EXPECT_EQ(part->Zoom_IsValidZoomPrev(), 0);
    EXPECT_EQ(view->Zoom(VIEWZOOM_PREVIOUS, nullptr), S_FALSE);
    ASSERT_EQ(view->Zoom(VIEWZOOM_PLUS, nullptr), S_OK);
    EXPECT_EQ(part->Zoom_IsValidZoomPrev(), 1);
    EXPECT_EQ(view->Zoom(VIEWZOOM_PREVIOUS, nullptr), S_OK);
    EXPECT_EQ(part->Zoom_IsValidZoomPrev(), 1);
    ASSERT_EQ(view->Synchronize(), S_OK);
}

} // namespace
