// The bar-code tool as the drawing application runs it: the core creates the
// plug-in's add-in from the module folder, the toolbox's item 5 starts its
// shape, and mouse messages on a real view of a real document in an
// offscreen window place codes through the plug-in's dialog, which a timer
// fills and answers while it runs modally. The placed codes are read back
// from the rendered page by zbarimg.
#include "barcode/ui/kbarcode_ids.h"
#include "kv_test_scratch.h"
#include "command_items.h"
#include "selected_records.h"
#include "view_window.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/undo.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/device.h"
#include "kmf/records/document.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/ds_list.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/tool_addins.h"
#include "mfc/app.h"
#include "win/com.h"
#include "win/dib.h"
#include "win/gdi.h"
#include "win/module.h"
#include "win/user.h"
#include "win/user_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

HINSTANCE g_suiteResources = nullptr; // the drawing application's, the process's resource handle

std::string ScratchDir()
{
    static const std::string dir = [] {
        std::string pattern = (KvTestScratch() / "kv-barcode-tool-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

class DrawingApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("KAVREN_REGISTRY", (ScratchDir() + "/registry.db").c_str(), 1);
        ASSERT_NE(LoadLibraryA(KMF_FAKE_DRAWAPP_PATH), nullptr);
        ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
        g_suiteResources = KmfGetResourceInstExt();
        ASSERT_NE(g_suiteResources, nullptr);
        AfxSetResourceHandle(g_suiteResources);
    }
    void TearDown() override
    {
        EXPECT_EQ(KmfDone(0), 0);
        FreeLibrary(GetModuleHandleA(KMF_FAKE_DRAWAPP_PATH));
    }
};
[[maybe_unused]] ::testing::Environment* const g_app = ::testing::AddGlobalTestEnvironment(new DrawingApplication);

// The view's messages and the core's posted calls, and Qt's events, which
// the dialog watcher's timer needs.
void Pump()
{
    QCoreApplication::processEvents();
    kmftest::PumpViews();
}

// ---- the dialog, as a person fills it ------------------------------------------------------------

struct Answer {
    INT type = 8;
    std::string data = "400638133393";
    int corners = 0;    // the corner-marks box
    int checkDigit = 0; // the check-digit box where it is enabled
    bool insert = true; // Insert, else Cancel
    std::function<void(HWND)> inside = {};
};

// A shown bar-code dialog other than except.
HWND FindBarCodeDialog(HWND except = nullptr)
{
    struct Search {
        HWND except;
        HWND found;
    } search{except, nullptr};
    EnumWindows(
        [](HWND h, LPARAM out) -> BOOL {
            auto* s = reinterpret_cast<Search*>(out);
            if (h != s->except && IsWindowVisible(h) && GetDlgItem(h, IDC_INSERT) && GetDlgItem(h, IDC_CODE_TYPE)) {
                s->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The data edit of the panel the dialog shows for its code type.
HWND DataEdit(HWND dialog)
{
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (HWND edit = GetDlgItem(child, IDC_DATA); edit && IsWindowVisible(child)) return edit;
    return nullptr;
}

void Command(HWND dialog, int id, int code = BN_CLICKED)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void SetCheck(HWND dialog, int id, int checked)
{
    HWND box = GetDlgItem(dialog, id);
    if (!box || !IsWindowEnabled(box)) return;
    CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
    Command(dialog, id);
}

void Fill(HWND dialog, const Answer& a)
{
    HWND list = GetDlgItem(dialog, IDC_CODE_TYPE);
    const LRESULT n = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
        if (SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0) == a.type) SendMessageA(list, LB_SETCURSEL, WPARAM(i), 0);
    Command(dialog, IDC_CODE_TYPE, LBN_SELCHANGE);
    HWND edit = DataEdit(dialog);
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, a.data.c_str());
    SetCheck(dialog, IDC_CORNERS, a.corners);
    SetCheck(dialog, IDC_CHECK_DIGIT, a.checkDigit);
}

// Watches for the bar-code dialog while armed: each one that opens takes
// the next answer; one more than the answers given is cancelled and counted.
class DialogScript {
public:
    DialogScript()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    void Expect(Answer a) { m_answers.push_back(std::move(a)); }
    int runs = 0;
    int unexpected = 0;

private:
    void Tick()
    {
        HWND dialog = FindBarCodeDialog();
        if (!dialog) return;
        ++runs;
        if (m_answers.empty()) {
            ++unexpected;
            Command(dialog, IDCANCEL);
            return;
        }
        const Answer a = m_answers.front();
        m_answers.pop_front();
        Fill(dialog, a);
        if (a.inside) a.inside(dialog);
        Command(dialog, a.insert ? IDC_INSERT : IDCANCEL);
    }

    QTimer m_timer;
    std::deque<Answer> m_answers;
};

// ---- the drawing ---------------------------------------------------------------------------------

using Record = kmftest::ObjectRecord;

constexpr int kDocumentItems = 138;
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kBarCodeShape = 10; // after the tools add-in's ten

std::string RunTool(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

QString ScreenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d;
}

class BarCodeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                    reinterpret_cast<void**>(&document)),
                  S_OK);
        ASSERT_EQ(document->CreateModel(1, TRUE, TRUE, nullptr, nullptr), S_OK);
        ASSERT_EQ(document->GetUIManager(&ui), S_OK);
        states.assign(kDocumentItems, 12);
        ASSERT_EQ(ui->AddGroup(GUID_DocumentSettingsGroup, kDocumentItems, states.data(), 0, &bar), S_OK);
        for (int item = 0; item < kDocumentItems; ++item) ASSERT_EQ(ui->SetItemHandler(bar, item, &values), S_OK);
        ASSERT_EQ(document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host)), S_OK);
        ASSERT_TRUE(SUCCEEDED(host->InitTools()));
        ASSERT_EQ(document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views)), S_OK);
        ASSERT_EQ(document->GetVirtualLayers(&layers), S_OK);
        window = kmftest::MakeViewWindow(kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(views->AddPaintOnHWND(&view, window, 0), S_OK);
        kmftest::SetWindowView(window, view);
        RECT client{0, 0, kWidth, kHeight};
        ASSERT_EQ(view->SetClient(&client), S_OK);
        ASSERT_EQ(view->SetCurrentPage(1), S_OK);
        ASSERT_EQ(view->Synchronize(), S_OK);
        Pump();
        ASSERT_EQ(document->GetUndoManager(&undo), S_OK);
    }
    void TearDown() override
    {
        if (undo) undo->Release();
        // The dialogs are owned by the view's window, which is active again
        // when they close and so holds the running tool's view: it is
        // deactivated as the application's frame deactivates its views
        // before closing them.
        if (window && GetActiveWindow() == window) SetActiveWindow(nullptr);
        if (view) {
            kmftest::SetWindowView(window, nullptr);
            view->Release();
        }
        if (window) DestroyWindow(window);
        if (layers) layers->Release();
        if (views) views->Release();
        if (host) host->Release();
        if (ui) ui->Release();
        Pump();
        if (document) EXPECT_EQ(document->Release(), 0u);
    }

    // The toolbox's standard-shape item with the bar-code shape.
    void StartTool()
    {
        values.values[5] = kBarCodeShape;
        ui->InvokeItem(bar, 5);
    }
    void Mouse(UINT message, POINT at)
    {
        SendMessageA(window, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(at.x, at.y));
    }
    void Drag(POINT from, POINT to)
    {
        Mouse(WM_MOUSEMOVE, from);
        Mouse(WM_LBUTTONDOWN, from);
        Mouse(WM_MOUSEMOVE, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        Mouse(WM_MOUSEMOVE, to);
        Mouse(WM_LBUTTONUP, to);
        Pump();
    }
    void Click(POINT at) { Drag(at, at); }
    // A view pixel in document units, snapped as the creation tools snap.
    POINT Snapped(POINT pixel, bool snap = true)
    {
        IMorMapper* mapper = nullptr;
        EXPECT_EQ(view->GetDefaultMapper(&mapper), S_OK);
        POINT unit = pixel;
        EXPECT_EQ(mapper->MapPoints(&pixel, &unit, 1, nullptr, nullptr, MAPF_INVERSE), S_OK);
        POINT snapped = unit;
        if (snap && document->SnapPoint(mapper, 1, &unit, &snapped, nullptr, 0) == S_OK) unit = snapped;
        mapper->Release();
        return unit;
    }
    tagMORDOCSTATISTICS Statistics()
    {
        tagMORDOCSTATISTICS s{};
        s.cbSize = sizeof s;
        s.nTypeSlots = kObjectTypeSlots;
        document->GetStatistics(&s);
        return s;
    }
    int Groups() { return static_cast<int>(Statistics().nObjects[OBJTYPE_GROUP]); }
    std::vector<Record> Selected() { return kmftest::SelectedRecords(document); }
    // The top-left corners of the selected code's background rectangle and
    // of its bars' curve, read from the records once the group is undone.
    struct Parts {
        POINT background{-1, -1};
        POINT bars{-1, -1};
    };
    Parts TakeApart()
    {
        Parts out;
        IMorSelection* selection = nullptr;
        EXPECT_EQ(document->GetSelection(&selection), S_OK);
        if (!selection) return out;
        EXPECT_EQ(selection->Ungroup(), S_OK);
        selection->Release();
        for (const Record& r : Selected()) {
            if ((r.head().dwKind & 0xFFFF) == OBJREC_RECTANGLE) out.background = r.frame().pt[0];
            if ((r.head().dwKind & 0xFFFF) == OBJREC_OUTLINE) out.bars = r.frame().pt[0];
        }
        return out;
    }
    RECT SelectionBounds()
    {
        RECT r{};
        IMorSelection* selection = nullptr;
        tagMORSELECTIONINFO* info = nullptr;
        if (document->GetSelection(&selection) == S_OK && selection->GetInfo(&info) == S_OK && info)
            r = info->rcOuterBounds;
        if (selection) selection->Release();
        return r;
    }
    std::string UndoName()
    {
        char* name = nullptr;
        if (undo->GetUndoName(&name) != S_OK || !name) return "<none>";
        std::string text = name;
        CoTaskMemFree(name);
        return text;
    }
    // The tools on the host's list, first to last.
    std::vector<std::string> Tools()
    {
        void* position = nullptr;
        EXPECT_EQ(host->GetCurrentValue(&position), S_OK);
        auto* node = static_cast<dsDListNode*>(position);
        ULONG_PTR data = 0;
        while (node)
            if (dsDListNode* previous = dsDListPrev(node, &data))
                node = previous;
            else
                break;
        std::vector<std::string> names;
        for (; node; node = dsDListNext(node, &data)) {
            const IMorTool& tool = *reinterpret_cast<IMorTool*>(dsDListData(node));
            names.emplace_back(typeid(tool).name());
        }
        return names;
    }
    // The page's area around a rectangle (document units, 5 mm more each
    // way) rendered at 300 dpi, saved as a PNG; what zbarimg reads in it.
    std::string ReadRendered(const RECT& around, const std::string& name)
    {
        const RECT source{around.left - 5000, around.top - 5000, around.right + 5000, around.bottom + 5000};
        const int w = static_cast<int>((source.right - source.left) * 300LL / 25400);
        const int h = static_cast<int>((source.bottom - source.top) * 300LL / 25400);
        void* bits = nullptr;
        HBITMAP bitmap = kvGdiCreateTopDownDib(nullptr, w, h, &bits);
        if (!bitmap || !bits) return "<no bitmap>";
        std::memset(bits, 0xFF, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        const RECT destination{0, 0, w, h};
        tagDEVICETYPE device{0, 1, REDRAW_TRANSPARENCY, 0};
        const HRESULT hr = document->RenderToBitmaps(bitmap, nullptr, &destination, 1, &source, nullptr, nullptr,
                                                     &device, 0, 0, nullptr, 0, FALSE);
        GdiFlush();
        const QImage image = QImage(static_cast<const uchar*>(bits), w, h, w * 4, QImage::Format_RGB32).copy();
        DeleteObject(bitmap);
        if (FAILED(hr)) return "<not rendered>";
        const std::string path = ScratchDir() + "/" + name + ".png";
        if (!image.save(QString::fromStdString(path))) return "<not saved>";
        return RunTool("zbarimg --quiet '" + path + "' 2>/dev/null");
    }
    QImage Screen() const
    {
        const QImage* surface = kvWindowSurface(window);
        return surface ? surface->copy(0, 0, kWidth, kHeight).convertToFormat(QImage::Format_RGB32) : QImage();
    }
    void Settle()
    {
        Pump();
        view->Synchronize();
        Pump();
    }

    IMorDocument* document = nullptr;
    IMorUIManager* ui = nullptr;
    IMorToolHost* host = nullptr;
    IMorDocumentViews* views = nullptr;
    IMorVirtualLayers* layers = nullptr;
    IMorView* view = nullptr;
    IMorUndoManager* undo = nullptr;
    HWND window = nullptr;
    std::vector<DWORD> states;
    kmftest::ItemValues values;
    int bar = -1;
};

// ---- the core's loader ---------------------------------------------------------------------------

TEST_F(BarCodeTool, TheCoreAddsTheBarCodeShapeAfterTheToolsAddInsAndTheToolboxStartsIt)
{
    EXPECT_EQ(KmfADNGetStdShapeToolCount(), 11);
    HBITMAP bitmap = nullptr;
    const char* name = "unset";
    ASSERT_EQ(KmfADNGetStdShapeToolInfo(kBarCodeShape, &bitmap, &name), S_OK);
    ASSERT_NE(bitmap, nullptr);
    BITMAP size{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof size, &size), static_cast<int>(sizeof size));
    EXPECT_EQ(size.bmWidth, 16);
    EXPECT_EQ(size.bmHeight, 15);
    EXPECT_EQ(name, nullptr);
    DeleteObject(bitmap);
    EXPECT_EQ(KmfADNGetStdShapeToolInfo(kBarCodeShape + 1, &bitmap, &name), E_INVALIDARG);

    const std::vector<std::string> before = Tools();
    StartTool();
    std::vector<std::string> after = Tools();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "12CBarCodeTool"), 1);

    // Over a view the tool shows its own cursor.
    SetCursorPos(100, 100);
    SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // The plug-in's cursor 1118: a picture of its own, hot at the cross's centre.
    HCURSOR shown = GetCursor();
    ASSERT_NE(shown, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(shown, &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 7u);
    EXPECT_EQ(info.yHotspot, 7u);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
}

// ---- placing codes -------------------------------------------------------------------------------

TEST_F(BarCodeTool, ACodeTypedIntoTheDialogIsPlacedAtTheClickAndReadsBack)
{
    struct Case {
        INT type;
        const char* data;
        const char* read; // what zbarimg reads
        POINT click;
    };
    const Case cases[] = {
        {16, "Kavren 128", "CODE-128:Kavren 128", {130, 50}},
        {8, "400638133393", "EAN-13:4006381333931", {200, 120}},
        {17, "KV-39", "CODE-39:KV-39", {130, 200}},
    };
    StartTool();
    Settle();
    const QImage empty = Screen();
    DialogScript script;
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        Answer a;
        a.type = c.type;
        a.data = c.data;
        script.Expect(a);
        Click(c.click);
        EXPECT_EQ(script.runs, ++made);
        EXPECT_EQ(Statistics().nObjects[OBJTYPE_CURVE], static_cast<DWORD>(made)) << "one curve a code";
        // The new code is selected; its background begins at the click.
        const RECT box = SelectionBounds();
        EXPECT_EQ(ReadRendered(box, std::string("placed_") + std::to_string(c.type)), c.read);
        const POINT background = TakeApart().background;
        const POINT at = Snapped(c.click);
        EXPECT_EQ(background.x, at.x);
        EXPECT_EQ(background.y, at.y);
    }
    EXPECT_EQ(script.unexpected, 0);
    Settle();
    const QImage placed = Screen();
    placed.save(ScreenshotDir() + QStringLiteral("/barcode_tool_placed.png"));
    // The view shows the codes where the page was empty.
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) changed += (placed.pixel(x, y) & 0xFFFFFF) != (empty.pixel(x, y) & 0xFFFFFF);
    EXPECT_GT(changed, 300);
}

TEST_F(BarCodeTool, OnTheGridTheBackgroundAndNotTheCornerMarksGoesToTheNearestGridPoint)
{
    const int codes[3] = {LAYERPARAM_VISIBLE, 6, 7}; // shown, the steps across and down
    LONG_PTR grid[3] = {1, 5000, 5000};
    ASSERT_EQ(layers->LayerParams(TRUE, LAYER_GRID, codes, grid, 3), S_OK);
    StartTool();
    DialogScript script;
    Answer a;
    a.corners = 1;
    script.Expect(a);
    const POINT click{123, 77};
    // The grid's points lie at whole steps from the page's origin.
    RECT page{};
    ASSERT_EQ(document->GetPageRect(&page), S_OK);
    tagDOCUMENTSETTINGS settings{};
    settings.cbSize = sizeof settings;
    ASSERT_EQ(layers->GetSettings(&settings), S_OK);
    const POINT origin{page.left + settings.nOriginX, page.top + settings.nOriginY};
    const POINT unit = Snapped(click, false);
    const POINT nearest{origin.x + static_cast<LONG>(std::lround((unit.x - origin.x) / 5000.0) * 5000),
                        origin.y + static_cast<LONG>(std::lround((unit.y - origin.y) / 5000.0) * 5000)};
    ASSERT_TRUE(nearest.x != unit.x || nearest.y != unit.y) << "a click off the grid";
    Click(click);
    ASSERT_EQ(script.runs, 1);
    ASSERT_EQ(Groups(), 1);
    const Parts parts = TakeApart();
    EXPECT_EQ(parts.background.x, nearest.x);
    EXPECT_EQ(parts.background.y, nearest.y);
    // The marks, lines of the bars' curve, lie up and left of the background.
    EXPECT_LT(parts.bars.x, nearest.x);
    EXPECT_LT(parts.bars.y, nearest.y);
}

TEST_F(BarCodeTool, ADragPlacesOneCodeAtTheReleaseAndNothingAtThePress)
{
    StartTool();
    DialogScript script;
    script.Expect(Answer{});
    const POINT press{40, 40}, release{180, 150};
    Settle();
    const QImage before = Screen();
    Mouse(WM_MOUSEMOVE, press);
    Mouse(WM_LBUTTONDOWN, press);
    Mouse(WM_MOUSEMOVE, {110, 95});
    Mouse(WM_MOUSEMOVE, release);
    GdiFlush();
    EXPECT_TRUE(Screen() == before) << "no rubber band while dragging";
    Mouse(WM_LBUTTONUP, release);
    Pump();
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(Groups(), 1);
    RECT bounds{};
    ASSERT_EQ(document->GetPageObjectsBounds(1, 0, nullptr, &bounds, nullptr), S_OK);
    const POINT pressed = Snapped(press);
    EXPECT_LT(pressed.x, bounds.left);
    EXPECT_LT(pressed.y, bounds.top);
    const POINT background = TakeApart().background;
    const POINT at = Snapped(release);
    EXPECT_EQ(background.x, at.x);
    EXPECT_EQ(background.y, at.y);
}

TEST_F(BarCodeTool, ACancelledDialogLeavesTheDrawingAndItsUndoAsTheyWereAndTheToolRunning)
{
    StartTool();
    DialogScript script;
    Answer cancel;
    cancel.insert = false;
    script.Expect(cancel);
    Click({100, 100});
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(Statistics().nObjects[OBJTYPE_GROUP], 0u);
    EXPECT_EQ(Statistics().nObjects[OBJTYPE_CURVE], 0u);
    EXPECT_EQ(undo->GetUndoName(nullptr), S_FALSE);
    // The tool is still there: the next click asks again.
    script.Expect(Answer{});
    Click({100, 100});
    EXPECT_EQ(script.runs, 2);
    EXPECT_EQ(Groups(), 1);
    EXPECT_EQ(script.unexpected, 0);
}

TEST_F(BarCodeTool, ALockedActiveLayerOpensNoDialog)
{
    int layer = -1;
    ASSERT_EQ(layers->GetActiveLayer(&layer), S_OK);
    const int locked[1] = {LAYERPARAM_LOCKED};
    LONG_PTR on[1] = {1};
    ASSERT_EQ(layers->LayerParams(TRUE, layer, locked, on, 1), S_OK);
    StartTool();
    DialogScript script;
    Click({100, 100});
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_EQ(script.runs, 0);
    EXPECT_EQ(Groups(), 0);
    on[0] = 0;
    ASSERT_EQ(layers->LayerParams(TRUE, layer, locked, on, 1), S_OK);
    script.Expect(Answer{});
    Click({100, 100});
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(Groups(), 1);
}

TEST_F(BarCodeTool, EachConfirmedClickIsOneUndoStepUndoneWhole)
{
    StartTool();
    DialogScript script;
    script.Expect(Answer{});
    script.Expect(Answer{});
    Click({50, 50});
    Click({200, 150});
    ASSERT_EQ(Groups(), 2);
    const tagMORDOCSTATISTICS two = Statistics();
    ASSERT_EQ(undo->Undo(), S_OK);
    const tagMORDOCSTATISTICS one = Statistics();
    EXPECT_EQ(one.nObjects[OBJTYPE_GROUP], 1u);
    for (int type = 1; type < kObjectTypeSlots; ++type) EXPECT_EQ(2 * one.nObjects[type], two.nObjects[type]) << type;
    ASSERT_EQ(undo->Undo(), S_OK);
    for (int type = 1; type < kObjectTypeSlots; ++type) EXPECT_EQ(Statistics().nObjects[type], 0u) << type;
    EXPECT_NE(undo->Undo(), S_OK);
}

// While the dialog runs the tool takes no clicks: a click on the view then
// opens no second dialog and places nothing.
TEST_F(BarCodeTool, AClickWhileTheDialogRunsDoesNothing)
{
    StartTool();
    DialogScript script;
    Answer a;
    int nested = 0;
    a.inside = [&](HWND outer) {
        // A second dialog would run inside this answer: another timer
        // cancels it.
        QTimer guard;
        guard.setInterval(20);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            if (HWND second = FindBarCodeDialog(outer)) {
                ++nested;
                Command(second, IDCANCEL);
            }
        });
        guard.start();
        Mouse(WM_LBUTTONDOWN, {150, 150});
        Mouse(WM_LBUTTONUP, {150, 150});
    };
    script.Expect(a);
    Click({60, 60});
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(Groups(), 1);
}

// The plug-in's module state: while its creation step runs, the resource
// handle is the plug-in's resource library, whose strings and dialog
// template are used; the process's own (the suite's) is current again after.
TEST_F(BarCodeTool, TheCreationStepRunsInThePluginsModuleStateWithItsResources)
{
    HMODULE own = GetModuleHandleA("KBarCodeRes.dll");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, g_suiteResources);
    char ownName[128] = {}, suiteName[128] = {};
    ASSERT_GT(LoadStringA(own, 127, ownName, sizeof ownName), 0);
    LoadStringA(g_suiteResources, 127, suiteName, sizeof suiteName);
    ASSERT_STRNE(ownName, suiteName);
    ASSERT_EQ(AfxGetResourceHandle(), g_suiteResources);

    StartTool();
    DialogScript script;
    Answer a;
    HINSTANCE inside = nullptr;
    std::string string127;
    bool appState = true;
    a.inside = [&](HWND) {
        inside = AfxGetResourceHandle();
        appState = AfxGetModuleState() == AfxGetAppModuleState();
        char text[128] = {};
        LoadStringA(AfxGetResourceHandle(), 127, text, sizeof text);
        string127 = text;
    };
    script.Expect(a);
    Click({80, 80});
    ASSERT_EQ(script.runs, 1);
    EXPECT_EQ(inside, own);
    EXPECT_FALSE(appState);
    EXPECT_EQ(string127, ownName);
    // The builder named the step with the plug-in's string.
    EXPECT_EQ(UndoName(), std::string(ownName).substr(0, 31));
    EXPECT_EQ(AfxGetResourceHandle(), g_suiteResources);
    EXPECT_EQ(AfxGetModuleState(), AfxGetAppModuleState());
}

} // namespace
