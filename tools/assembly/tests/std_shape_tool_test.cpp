// The standard-shape tool as the drawing application runs it: started by the
// toolbox's item 5 through the core and the add-in of KCTOOLS.dll, driven by
// mouse messages on a real view of a real document in an offscreen window,
// asking for a click's size through the application settings group.
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/undo.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/styles.h"
#include "kmf/render/device.h"
#include "kmf/render/view.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "ktools/tool_events.h"
#include "command_items.h"
#include "selected_records.h"
#include "view_window.h"
#include "win/com.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/user.h"
#include "win/user_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The application's shape dialogs: running one (items 0, 5, 11, 16) answers
// from the test's script.
class ShapeDialogs final : public kmftest::ItemValues {
public:
    int runs = 0;
    int lastRun = -1;
    LONG_PTR accepted = 1;
    std::map<int, LONG_PTR> answers;
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR argument) override
    {
        ItemValues::OnItemExecute(row, item, argument);
        if (item == 0 || item == 5 || item == 11 || item == 16) {
            ++runs;
            lastRun = item;
            values[item] = accepted;
            for (auto [answer, value] : answers) values[answer] = value;
        }
        return S_OK;
    }
    // The settings group answers 32-bit words.
    STDMETHODIMP OnItemQuery(int, int item, LONG_PTR argument) override
    {
        *reinterpret_cast<LONG*>(argument) = static_cast<LONG>(values[item]);
        return S_OK;
    }
};
ShapeDialogs g_dialogs;
DWORD g_settingsStates[67];

class DrawingApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(LoadLibraryA(KMF_FAKE_DRAWAPP_PATH), nullptr);
        ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
        IMorUIManager* global = KmfGetGlobalUIManager(TRUE);
        ASSERT_NE(global, nullptr);
        int row = -1;
        ASSERT_EQ(global->AddGroup(GUID_AppSettingsGroup, 67, g_settingsStates, 0, &row), S_OK);
        for (int item = 0; item < 67; ++item) ASSERT_EQ(global->SetItemHandler(row, item, &g_dialogs), S_OK);
        global->Release();
    }
    void TearDown() override
    {
        EXPECT_EQ(KmfDone(0), 0);
        FreeLibrary(GetModuleHandleA(KMF_FAKE_DRAWAPP_PATH));
    }
};
[[maybe_unused]] ::testing::Environment* const g_app = ::testing::AddGlobalTestEnvironment(new DrawingApplication);

// The application's current fill and pen, answered to the tools' style
// queries as the application answers them.
class CurrentStyles final : public IMorTool {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = (iid == IID_IUnknown || iid == IID_IMorTool) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnEvent(IMorTool*, int event, void* data) override
    {
        if (event == TOOLEV_INIT) return S_OK;
        if (event != TOOLEV_STYLE_QUERY) return S_FALSE;
        auto* query = static_cast<tagEVSTYLEQUERYDATA*>(data);
        LONG id = -1;
        if (query->nKind == 10)
            styleTransportSolidFill(&id, query->pDataTransfer, query->pContext, 0, RGB(255, 210, 120), STYLEREC_FILL,
                                    FALSE);
        else if (query->nKind == 12)
            styleTransportSimpleSolidPen(&id, query->pDataTransfer, query->pContext, 0, 0, RGB(0, 0, 0), 0);
        query->nAnswer = id;
        return S_OK;
    }
};

constexpr int kDocumentItems = 138;
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// One object record read back from the document.
using Record = kmftest::ObjectRecord;

class StdShapeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                    reinterpret_cast<void**>(&document)),
                  S_OK);
        ASSERT_EQ(document->CreateModel(1, TRUE, TRUE, nullptr, nullptr), S_OK);
        ASSERT_EQ(document->GetUIManager(&ui), S_OK);
        states.assign(kDocumentItems, 12);
        states[16] = states[29] = 13; // corner to corner
        ASSERT_EQ(ui->AddGroup(GUID_DocumentSettingsGroup, kDocumentItems, states.data(), 0, &bar), S_OK);
        for (int item = 0; item < kDocumentItems; ++item) ASSERT_EQ(ui->SetItemHandler(bar, item, &values), S_OK);
        values.values[18] = 1;
        values.values[24] = 5;
        const float sharpness = 0.5f;
        DWORD bits = 0;
        std::memcpy(&bits, &sharpness, sizeof bits);
        values.values[25] = static_cast<LONG_PTR>(bits);
        ASSERT_EQ(document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host)), S_OK);
        ASSERT_TRUE(SUCCEEDED(host->InitTools()));
        ASSERT_EQ(document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views)), S_OK);
        window = kmftest::MakeViewWindow(kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(views->AddPaintOnHWND(&view, window, 0), S_OK);
        kmftest::SetWindowView(window, view);
        RECT client{0, 0, kWidth, kHeight};
        ASSERT_EQ(view->SetClient(&client), S_OK);
        ASSERT_EQ(view->SetCurrentPage(1), S_OK);
        ASSERT_EQ(view->Synchronize(), S_OK);
        kmftest::PumpViews();
        ASSERT_EQ(document->GetUndoManager(&undo), S_OK);
        g_dialogs.values.clear();
        g_dialogs.answers.clear();
        g_dialogs.accepted = 1;
        g_dialogs.runs = 0;
    }
    void TearDown() override
    {
        if (undo) undo->Release();
        if (view) {
            kmftest::SetWindowView(window, nullptr);
            view->Release();
        }
        if (window) DestroyWindow(window);
        if (views) views->Release();
        if (host) host->Release();
        if (ui) ui->Release();
        kmftest::PumpViews();
        if (document) EXPECT_EQ(document->Release(), 0u);
    }

    void StartShape(int shape)
    {
        values.values[5] = shape;
        ui->InvokeItem(bar, 5);
    }
    void Mouse(UINT message, int x, int y)
    {
        SendMessageA(window, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    void Drag(POINT from, POINT to)
    {
        Mouse(WM_MOUSEMOVE, from.x, from.y);
        Mouse(WM_LBUTTONDOWN, from.x, from.y);
        Mouse(WM_MOUSEMOVE, (from.x + to.x) / 2, (from.y + to.y) / 2);
        Mouse(WM_MOUSEMOVE, to.x, to.y);
        Mouse(WM_LBUTTONUP, to.x, to.y);
        kmftest::PumpViews();
    }
    // The records of the selected objects.
    std::vector<Record> Selected() { return kmftest::SelectedRecords(document); }
    std::string UndoName()
    {
        char* name = nullptr;
        if (undo->GetUndoName(&name) != S_OK || !name) return "<none>";
        std::string text = name;
        CoTaskMemFree(name);
        return text;
    }

    // The client area of the window and of the view's back buffer, 0xRRGGBB.
    QImage Screen() const
    {
        const QImage* surface = kvWindowSurface(window);
        return surface ? surface->copy(0, 0, kWidth, kHeight).convertToFormat(QImage::Format_RGB32) : QImage();
    }
    // The buffer is a bottom-up 24-bit DIB section.
    QImage Buffer()
    {
        CPaintServer* server = KmfGetKWDocFromIUnknownNR(document)->GetPaintServer();
        CPaint* paint = server ? server->FindPaint(view) : nullptr;
        if (server) server->Release();
        if (!paint) return QImage();
        CDestDevice* device = paint->GetDestDevice();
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
    void Settle()
    {
        kmftest::PumpViews();
        view->Synchronize();
        kmftest::PumpViews();
    }

    IMorDocument* document = nullptr;
    IMorUIManager* ui = nullptr;
    IMorToolHost* host = nullptr;
    IMorDocumentViews* views = nullptr;
    IMorView* view = nullptr;
    IMorUndoManager* undo = nullptr;
    HWND window = nullptr;
    std::vector<DWORD> states;
    kmftest::ItemValues values;
    int bar = -1;
};

TEST_F(StdShapeTool, ADragMakesARectangleAnEllipseAndAStarRecordEachInItsOwnNamedStep)
{
    StartShape(0);
    Drag({50, 50}, {150, 120});
    std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].head().dwKind, 50u);
    EXPECT_EQ(made[0].head().cbSize, 108u);
    const tagMOROBJFRAME rect = made[0].frame();
    EXPECT_GT(rect.nRefWidth, 0);
    EXPECT_GT(rect.nRefHeight, 0);
    EXPECT_EQ(rect.pt[2].x - rect.pt[0].x, rect.nRefWidth);
    EXPECT_EQ(made[0].as<tagMORRECTRECORD>().dwCorner & RECTRECORD_CORNER_TYPE, 1u);
    EXPECT_EQ(UndoName(), "Create Rectangle");

    StartShape(2);
    Drag({60, 60}, {200, 140});
    made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].head().dwKind, 51u);
    EXPECT_EQ(made[0].head().cbSize, 112u);
    EXPECT_EQ(UndoName(), "Create Ellipse");

    StartShape(5);
    Drag({100, 100}, {220, 220});
    made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].head().dwKind, 52u);
    const auto& star = made[0].as<tagMORSTARRECORD>();
    EXPECT_EQ(star.nPoints, 3);
    EXPECT_EQ(made[0].head().cbSize, 116u + 12u * 3u);
    EXPECT_EQ(star.nCorners, 5);
    EXPECT_EQ(UndoName(), "Create Star");

    // One step each: three undos leave the page empty.
    for (int step = 0; step < 3; ++step) EXPECT_EQ(undo->Undo(), S_OK) << step;
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(undo->GetUndoName(nullptr), S_FALSE);
}

TEST_F(StdShapeTool, AClickTakesTheSizeFromTheRectangleDialog)
{
    StartShape(0);
    g_dialogs.answers = {{1, 5000}, {2, 3000}, {3, 0}, {4, 1}};
    Drag({80, 80}, {82, 82});
    EXPECT_EQ(g_dialogs.runs, 1);
    EXPECT_EQ(g_dialogs.lastRun, 0);
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].frame().nRefWidth, 5000);
    EXPECT_EQ(made[0].frame().nRefHeight, 3000);
    EXPECT_EQ(made[0].frame().pt[2].x - made[0].frame().pt[0].x, 5000);
}

TEST_F(StdShapeTool, TheEllipseDialogAnswersInDegreesAndTheRecordHoldsRadians)
{
    const auto bits = [](float f) {
        DWORD b = 0;
        std::memcpy(&b, &f, sizeof b);
        return static_cast<LONG_PTR>(static_cast<LONG>(b));
    };
    StartShape(2);
    g_dialogs.answers = {{6, 4000}, {7, 2000}, {8, bits(90)}, {9, bits(180)}, {10, 1}};
    Drag({80, 80}, {80, 90});
    EXPECT_EQ(g_dialogs.lastRun, 5);
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    const auto& ellipse = made[0].as<tagMORELLIPSERECORD>();
    EXPECT_EQ(made[0].frame().nRefWidth, 4000);
    EXPECT_EQ(made[0].frame().nRefHeight, 2000);
    EXPECT_FLOAT_EQ(ellipse.fStart, 1.5707964f);
    EXPECT_FLOAT_EQ(ellipse.fEnd, 3.1415927f);
    EXPECT_EQ(ellipse.bArc, 1);
}

TEST_F(StdShapeTool, FromTheCentreTheFrameGrowsAroundThePress)
{
    ui->SetItemState(bar, 16, 12, 0);
    ui->SetItemState(bar, 17, 13, 0);
    StartShape(0);
    Drag({100, 100}, {140, 120});
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    const tagMOROBJFRAME f = made[0].frame();
    EXPECT_GT(f.pt[2].x, f.pt[0].x);
    EXPECT_GT(f.pt[2].y, f.pt[0].y);
    // The press is the frame's centre: the far corner is as far past it as
    // the near one lies before it.
    IMorMapper* mapper = nullptr;
    ASSERT_EQ(view->GetDefaultMapper(&mapper), S_OK);
    const POINT pixel{100, 100};
    POINT press{};
    ASSERT_EQ(mapper->MapPoints(&pixel, &press, 1, nullptr, nullptr, MAPF_INVERSE), S_OK);
    POINT snapped = press;
    if (document->SnapPoint(mapper, 1, &press, &snapped, nullptr, 0) == S_OK) press = snapped;
    mapper->Release();
    EXPECT_EQ(f.pt[0].x + f.pt[2].x, 2 * press.x);
    EXPECT_EQ(f.pt[0].y + f.pt[2].y, 2 * press.y);
}

TEST_F(StdShapeTool, ACancelledDialogOrAWidthOfZeroMakesNothing)
{
    StartShape(0);
    g_dialogs.accepted = 0;
    g_dialogs.answers = {{1, 5000}, {2, 3000}};
    Drag({80, 80}, {81, 81});
    EXPECT_EQ(g_dialogs.runs, 1);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(undo->GetUndoName(nullptr), S_FALSE);

    g_dialogs.accepted = 1;
    g_dialogs.answers = {{1, 0}, {2, 3000}};
    Drag({80, 80}, {81, 81});
    EXPECT_EQ(g_dialogs.runs, 2);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(undo->GetUndoName(nullptr), S_FALSE);

    // The tool stays: a real drag still makes the rectangle.
    Drag({80, 80}, {180, 160});
    EXPECT_EQ(Selected().size(), 1u);
}

TEST_F(StdShapeTool, TheSquareTakesTheLargerExtentWithEachSign)
{
    StartShape(1);
    Drag({100, 100}, {110, 97});
    const std::vector<Record> made = Selected();
    ASSERT_EQ(made.size(), 1u);
    // The drag's own extents in document units, snapped as every creation
    // tool's points are.
    IMorMapper* mapper = nullptr;
    ASSERT_EQ(view->GetDefaultMapper(&mapper), S_OK);
    const POINT pixels[2] = {{100, 100}, {110, 97}};
    POINT units[2];
    ASSERT_EQ(mapper->MapPoints(pixels, units, 2, nullptr, nullptr, MAPF_INVERSE), S_OK);
    for (POINT& p : units) {
        POINT snapped = p;
        if (document->SnapPoint(mapper, 1, &p, &snapped, nullptr, 0) == S_OK) p = snapped;
    }
    mapper->Release();
    const LONG wide = units[1].x - units[0].x;
    ASSERT_GT(wide, std::abs(units[1].y - units[0].y));
    const tagMOROBJFRAME f = made[0].frame();
    EXPECT_EQ(f.pt[2].x - f.pt[0].x, wide);
    EXPECT_EQ(f.pt[2].y - f.pt[0].y, -wide);
    EXPECT_EQ(f.nRefWidth, f.nRefHeight);
}

QString ScreenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d;
}

// Pixels where two images of one size differ.
std::vector<QPoint> Differences(const QImage& a, const QImage& b)
{
    std::vector<QPoint> out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) out.emplace_back(x, y);
    return out;
}

// The toolbox's rectangle, ellipse and star drawn by drags: mid-drag the
// outline is only on the window, after each release window and buffer hold
// the same picture, and three undos give back the empty page.
TEST_F(StdShapeTool, DragsDrawARectangleAnEllipseAndAStarThatThreeUndosTakeAway)
{
    CurrentStyles styles;
    ASSERT_EQ(host->StartTool(&styles, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
    Settle();
    const QImage empty = Screen();
    ASSERT_FALSE(empty.isNull());
    ASSERT_TRUE(Differences(empty, Buffer()).empty());

    StartShape(0);
    Mouse(WM_MOUSEMOVE, 30, 40);
    Mouse(WM_LBUTTONDOWN, 30, 40);
    Mouse(WM_MOUSEMOVE, 80, 80);
    Mouse(WM_MOUSEMOVE, 130, 110);
    GdiFlush();
    const QImage dragging = Screen();
    dragging.save(ScreenshotDir() + QStringLiteral("/tools_drag_rectangle.png"));
    const QImage buffer = Buffer();
    EXPECT_TRUE(Differences(empty, buffer).empty()) << "the outline reached the view buffer";
    const std::vector<QPoint> outline = Differences(dragging, buffer);
    ASSERT_FALSE(outline.empty());
    // A rectangle's outline round the (snapped) dragged frame.
    QRect box(outline.front(), outline.front());
    for (const QPoint& p : outline) box |= QRect(p, p);
    EXPECT_LE(std::abs(box.left() - 30) + std::abs(box.top() - 40), 4);
    EXPECT_LE(std::abs(box.right() - 130) + std::abs(box.bottom() - 110), 4);
    for (const QPoint& p : outline) {
        const bool onFrame = p.x() == box.left() || p.x() == box.right() || p.y() == box.top() || p.y() == box.bottom();
        EXPECT_TRUE(onFrame) << p.x() << "," << p.y();
        if (!onFrame) break;
    }
    EXPECT_GE(outline.size(), size_t(2 * (box.width() + box.height()) - 4));
    Mouse(WM_LBUTTONUP, 130, 110);
    Settle();
    EXPECT_TRUE(Differences(Screen(), Buffer()).empty());

    StartShape(2);
    Drag({160, 40}, {260, 120});
    Settle();
    StartShape(5);
    Drag({280, 150}, {380, 260});
    Settle();
    const QImage drawn = Screen();
    drawn.save(ScreenshotDir() + QStringLiteral("/tools_drawn_shapes.png"));
    EXPECT_TRUE(Differences(drawn, Buffer()).empty());
    EXPECT_FALSE(Differences(drawn, empty).empty());

    for (int step = 0; step < 3; ++step) EXPECT_EQ(undo->Undo(), S_OK) << step;
    Settle();
    EXPECT_TRUE(Differences(Screen(), empty).empty());
    host->RemoveToolByKey(&styles);
}

} // namespace
