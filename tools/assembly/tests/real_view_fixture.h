// A real document of the drawing application's core with a real view in an
// offscreen window, the document command bar answered by the test, the
// application settings group by a script of answers, and what the tests of
// the tools read back: the selected objects' records, the undo step's name,
// the window's pixels and the view's back buffer. Included by one test
// program each.
#pragma once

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

// Items that keep the values executed on them and answer them back.
class ValueHolder : public IMorUIItemHandler {
public:
    // An item that was never executed reads as 0, because the map's index operator creates missing
    // entries with that value.
    std::map<int, LONG_PTR> values;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The counts are constants, so no Release destroys the object. Its owner, a fixture or the
    // program, has to keep it alive for as long as a UI manager may call it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnItemState(int, int, DWORD) override { return S_OK; }
    STDMETHODIMP OnItemExecute(int, int item, LONG_PTR argument) override
    {
        values[item] = argument;
        return S_OK;
    }
    // For a query the argument is the address of the answer, here a pointer-sized one.
    // ShapeDialogs overrides this for callers that provide only 32 bits, where a 64-bit write
    // would spill into the memory behind.
    STDMETHODIMP OnItemQuery(int, int item, LONG_PTR argument) override
    {
        *reinterpret_cast<LONG_PTR*>(argument) = values[item];
        return S_OK;
    }
};

// The application's shape dialogs: running one (items 0, 5, 11, 16) answers
// from the test's script.
class ShapeDialogs final : public ValueHolder {
public:
    int runs = 0;
    int lastRun = -1;
    LONG_PTR accepted = 1;
    // Item numbers and the values that a dialog run leaves on them; a test fills this before it
    // triggers the dialog.
    std::map<int, LONG_PTR> answers;
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR argument) override
    {
        // The base stores the argument first, so that a dialog run can replace it. With accepted
        // at 1 and answers holding 250 for item 6, executing item 5 leaves 1 on item 5 and 250 on
        // item 6. The script is applied last and wins if it names the dialog's own item.
        ValueHolder::OnItemExecute(row, item, argument);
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
// Has static lifetime because the global UI manager holds it as a handler across all tests of the
// program. Its contents therefore carry over from test to test until RealViewTest::SetUp clears
// them.
ShapeDialogs g_dialogs;
DWORD g_settingsStates[67];

class DrawingApplication : public ::testing::Environment {
public:
    // Runs once per test program: the application module is loaded, the library is started, and
    // the settings group gets one handler for all 67 items. The reference to the global UI manager
    // is given back at the end, while the group stays registered.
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
        // GetModuleHandleA adds no reference, so this call gives back the one taken by
        // LoadLibraryA. It comes after KmfDone, the reverse of the order in SetUp.
        FreeLibrary(GetModuleHandleA(KMF_FAKE_DRAWAPP_PATH));
    }
};
// Google Test takes ownership of the environment and deletes it. The unnamed namespace gives each
// source file that includes this header its own copy, so a second one in the same program would
// register a second environment.
[[maybe_unused]] ::testing::Environment* const g_app = ::testing::AddGlobalTestEnvironment(new DrawingApplication);

LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The user data is zero until SetUp stores the view and again once TearDown clears it;
    // messages outside that span, such as those sent during window creation, get the default
    // handling.
    if (auto* view = reinterpret_cast<IMorView*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
        MSG m{};
        m.hwnd = window;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        const HRESULT hr = view->ProcessMessage(&m);
        // A paint message ends here whatever the view returns, so the default procedure does not
        // process it a second time. Other messages go on to it unless the view answers S_OK.
        if (message == WM_PAINT || hr == S_OK) return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(int width, int height)
{
    // The class is registered once per process, on the first call; registering the same name again
    // for each test would fail.
    static const bool registered = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = ViewWindowProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "KvToolView";
        return RegisterClassA(&c) != 0;
    }();
    if (!registered) return nullptr;
    // A popup without border or caption has a client area as large as the window, so pixel
    // positions in the tests match the size asked for.
    return CreateWindowExA(0, "KvToolView", "view", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Each round runs the library's incoming calls and then empties the message queue, since either
// may cause more of the other. It stops at the first round without messages; the limit of 50 ends
// an exchange that keeps feeding itself. The last call takes up what the final messages left.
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
        // Stays -1 for a kind other than 10 (fill) or 12 (pen); the query is still answered with
        // S_OK.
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
struct Record {
    std::vector<BYTE> bytes;
    const tagMORTRANSPORTHEADER& head() const { return *reinterpret_cast<const tagMORTRANSPORTHEADER*>(bytes.data()); }
    // Valid only for kinds whose frame directly follows the transport header. Like the other
    // accessors, it returns a reference into bytes, so the Record must outlive it.
    const tagMOROBJFRAME& frame() const
    {
        return *reinterpret_cast<const tagMOROBJFRAME*>(bytes.data() + sizeof(tagMORTRANSPORTHEADER));
    }
    // The type is not checked against the record's kind or size; the caller has to know both.
    template <class T>
    const T& as() const
    {
        return *reinterpret_cast<const T*>(bytes.data());
    }
};

class RealViewTest : public ::testing::Test {
protected:
    // The command bar's handlers are in place before the tools are started, and the view is tied
    // to the window only once it exists. Synchronize and Pump then let the first drawing finish,
    // so that a test begins with a settled picture.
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
        window = MakeWindow(kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(views->AddPaintOnHWND(&view, window, 0), S_OK);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
        RECT client{0, 0, kWidth, kHeight};
        ASSERT_EQ(view->SetClient(&client), S_OK);
        ASSERT_EQ(view->SetCurrentPage(1), S_OK);
        ASSERT_EQ(view->Synchronize(), S_OK);
        Pump();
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
            // Detached before the release, because DestroyWindow still sends messages to the
            // window procedure, which would otherwise call a view that may be gone.
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            view->Release();
        }
        if (window) DestroyWindow(window);
        if (views) views->Release();
        if (host) host->Release();
        if (ui) ui->Release();
        Pump();
        // The fixture's reference must be the last one: a reference that a test or tool failed to
        // give back makes this count nonzero and fails the test.
        if (document) EXPECT_EQ(document->Release(), 0u);
    }

    void Mouse(UINT message, int x, int y)
    {
        SendMessageA(window, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y));
    }
    void Drag(POINT from, POINT to)
    {
        Mouse(WM_MOUSEMOVE, from.x, from.y);
        Mouse(WM_LBUTTONDOWN, from.x, from.y);
        // A stop halfway gives the tool a move before the final one: from (200, 160) to (230, 190)
        // it passes (215, 175).
        Mouse(WM_MOUSEMOVE, (from.x + to.x) / 2, (from.y + to.y) / 2);
        Mouse(WM_MOUSEMOVE, to.x, to.y);
        Mouse(WM_LBUTTONUP, to.x, to.y);
        Pump();
    }
    // The records of the selected objects.
    std::vector<Record> Selected()
    {
        std::vector<Record> out;
        IMorSelection* selection = nullptr;
        EXPECT_EQ(document->GetSelection(&selection), S_OK);
        if (!selection) return out;
        tagMORTRANSPORTHEADER** packs = nullptr;
        int count = 0;
        // The packs belong to the selection's allocation, so each is copied by its own cbSize
        // before the array is freed. If there are none to get, the result is empty.
        if (selection->GetDataPacks(&packs, &count, 0, FALSE) == S_OK) {
            for (int i = 0; i < count; ++i) {
                const auto* p = reinterpret_cast<const BYTE*>(packs[i]);
                out.push_back(Record{std::vector<BYTE>(p, p + packs[i]->cbSize)});
            }
            selection->FreeDataPacks(packs, count);
        }
        selection->Release();
        return out;
    }
    std::string UndoName()
    {
        char* name = nullptr;
        // A missing step gives a fixed text instead of a failure, so names taken before and after
        // an action can be compared even on an empty undo list.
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
        // GDI may batch drawing calls; they have to be finished before the bitmap's memory is read
        // directly.
        GdiFlush();
        const tagBMPSCRBUFFER* buffer = device->GetBuffer();
        QImage copy(kWidth, kHeight, QImage::Format_RGB32);
        // DIB rows are padded to a multiple of four bytes: 400 pixels take 1200 bytes as they are,
        // while 401 would take 1203 and be padded to 1204.
        const int stride = ((buffer->bih.biWidth * 3 + 3) & ~3);
        const auto* bits = static_cast<const BYTE*>(buffer->pBits);
        for (int y = 0; y < kHeight && y < buffer->bih.biHeight; ++y) {
            // The picture's top row is the last in memory: with a height of 300, y = 0 reads row
            // 299. Each pixel is stored as blue, green, red.
            const BYTE* row = bits + static_cast<size_t>(buffer->bih.biHeight - 1 - y) * stride;
            for (int x = 0; x < kWidth && x < buffer->bih.biWidth; ++x)
                copy.setPixel(x, y, qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
        }
        device->UnlockBuffer();
        return copy;
    }
    // Synchronize runs between two pumps: the first delivers what is pending, the second what the
    // update itself posted.
    void Settle()
    {
        Pump();
        view->Synchronize();
        Pump();
    }

    // Null until SetUp reaches them, which lets TearDown release just what was obtained.
    IMorDocument* document = nullptr;
    IMorUIManager* ui = nullptr;
    IMorToolHost* host = nullptr;
    IMorDocumentViews* views = nullptr;
    IMorView* view = nullptr;
    IMorUndoManager* undo = nullptr;
    HWND window = nullptr;
    std::vector<DWORD> states;
    ValueHolder values;
    int bar = -1;
};

QString ScreenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    // Creates missing parent directories too and does nothing if the path is already there.
    QDir().mkpath(d);
    return d;
}

// Pixels where two images of one size differ.
std::vector<QPoint> Differences(const QImage& a, const QImage& b)
{
    std::vector<QPoint> out;
    // The bounds come from the first image, so the second must be at least as large. The mask
    // leaves the unused top byte out of the comparison.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) out.emplace_back(x, y);
    return out;
}

} // namespace
