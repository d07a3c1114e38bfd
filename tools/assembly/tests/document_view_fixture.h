// The tools as the drawing application runs them: the core started with the
// application's marker (so that it creates the add-in of KCTOOLS.dll on every
// host), a real document with the application's document command bar, and a
// real view on an offscreen window whose procedure hands the messages to the
// view. Input comes as window messages and, for keys, as Qt events on the
// window's widget, which the keyboard tracker sees as a person's keys. The
// tests read back the selected objects' records, the undo step's name, the
// window's pixels and the view's back buffer.
#pragma once

#include "command_items.h"
#include "selected_records.h"
#include "static_tool.h"
#include "view_window.h"
#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/undo.h"
#include "kmf/interfaces/view.h"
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
#include "win/user_qt.h"
#include "win/user_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kttest {

// The core inside the drawing application, with the application settings
// group answered by the given handler.
class DrawingApplication : public ::testing::Environment {
public:
    explicit DrawingApplication(IMorUIItemHandler* settings) : m_settings(settings) {}
    void SetUp() override
    {
        ASSERT_NE(LoadLibraryA(KMF_FAKE_DRAWAPP_PATH), nullptr);
        ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
        IMorUIManager* global = KmfGetGlobalUIManager(TRUE);
        ASSERT_NE(global, nullptr);
        int row = -1;
        ASSERT_EQ(global->AddGroup(GUID_AppSettingsGroup, kItems, m_states, 0, &row), S_OK);
        for (int item = 0; item < kItems; ++item) ASSERT_EQ(global->SetItemHandler(row, item, m_settings), S_OK);
        global->Release();
    }
    void TearDown() override
    {
        EXPECT_EQ(KmfDone(0), 0);
        FreeLibrary(GetModuleHandleA(KMF_FAKE_DRAWAPP_PATH));
    }

private:
    static constexpr int kItems = 67;
    IMorUIItemHandler* m_settings;
    DWORD m_states[kItems] = {};
};

// The application settings group with the application's shape dialogs:
// running one (items 0, 5, 11, 16) answers from the test's script.
class ShapeDialogs final : public kmftest::SettingsValues {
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
    // Each test starts with no answers and every dialog accepted.
    void Reset()
    {
        values.clear();
        answers.clear();
        accepted = 1;
        runs = 0;
    }
};

// The application's current fill and pen, answered to the tools' style
// queries as the application answers them.
class CurrentStyles final : public StaticTool {
public:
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

// Where the screenshots for review go: $KV_SCREENSHOTS, else the build's
// screenshots folder.
inline QString ScreenshotDir()
{
    QString d = qEnvironmentVariable("KV_SCREENSHOTS");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(d);
    return d;
}

// Pixels where two images of one size differ.
inline std::vector<QPoint> Differences(const QImage& a, const QImage& b)
{
    std::vector<QPoint> out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF)) out.emplace_back(x, y);
    return out;
}

// One object record read back from the document.
using Record = kmftest::ObjectRecord;

using kmftest::MakeViewWindow;
using kmftest::SetWindowView;
// The core's posted calls and the thread's messages, until none are left.
inline void Pump()
{
    kmftest::PumpViews();
}

constexpr int kDocumentItems = 138;
constexpr int kViewWidth = 400;
constexpr int kViewHeight = 300;

// A real document on page 1 of a real view, its tool host started, the
// document active (the keyboard tracker hands the modifier keys to the
// active document's tools).
class DocumentViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                    reinterpret_cast<void**>(&document)),
                  S_OK);
        ASSERT_EQ(document->CreateModel(1, TRUE, TRUE, nullptr, nullptr), S_OK);
        ASSERT_EQ(document->GetUIManager(&ui), S_OK);
        states.assign(kDocumentItems, 0);
        ASSERT_EQ(ui->AddGroup(GUID_DocumentSettingsGroup, kDocumentItems, states.data(), 0, &bar), S_OK);
        for (int item = 0; item < kDocumentItems; ++item) ASSERT_EQ(ui->SetItemHandler(bar, item, &values), S_OK);
        PrepareBar();
        ASSERT_EQ(document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host)), S_OK);
        ASSERT_TRUE(SUCCEEDED(host->InitTools()));
        ASSERT_EQ(document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views)), S_OK);
        window = MakeViewWindow(kViewWidth, kViewHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(views->AddPaintOnHWND(&view, window, 0), S_OK);
        SetWindowView(window, view);
        RECT client{0, 0, kViewWidth, kViewHeight};
        ASSERT_EQ(view->SetClient(&client), S_OK);
        ASSERT_EQ(view->SetCurrentPage(1), S_OK);
        ASSERT_EQ(view->Synchronize(), S_OK);
        Pump();
        ASSERT_EQ(document->GetUndoManager(&undo), S_OK);
        ASSERT_EQ(document->Activate(), S_OK);
    }
    void TearDown() override
    {
        if (document) document->Deactivate();
        if (undo) undo->Release();
        if (view) {
            SetWindowView(window, nullptr);
            view->Release();
        }
        if (window) DestroyWindow(window);
        if (views) views->Release();
        if (host) host->Release();
        if (ui) ui->Release();
        Pump();
        if (document) EXPECT_EQ(document->Release(), 0u);
    }
    // The bar's states and values before the tools start.
    virtual void PrepareBar() {}

    // A mouse message with the buttons and keys held (MK_*).
    void Mouse(UINT message, int x, int y, WPARAM buttons)
    {
        SendMessageA(window, message, keys | buttons, MAKELPARAM(x, y));
    }
    // A modifier key pressed or released on the view's widget, as a person
    // does: the keyboard tracker sees it, and the mouse messages that follow
    // carry it.
    void Modifier(Qt::Key key, bool down)
    {
        const WPARAM bit = key == Qt::Key_Shift ? MK_SHIFT : key == Qt::Key_Control ? MK_CONTROL : 0;
        if (key == Qt::Key_Alt) alt = down;
        keys = down ? (keys | bit) : (keys & ~bit);
        Qt::KeyboardModifiers held;
        if (keys & MK_SHIFT) held |= Qt::ShiftModifier;
        if (keys & MK_CONTROL) held |= Qt::ControlModifier;
        if (alt) held |= Qt::AltModifier;
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, held);
        QCoreApplication::sendEvent(kvWidgetOfWindow(window), &event);
        Pump();
    }
    // The wheel at a client point with the buttons held.
    void Wheel(int delta, WPARAM buttons, POINT at = {100, 100})
    {
        ClientToScreen(window, &at);
        SendMessageA(window, WM_MOUSEWHEEL, MAKEWPARAM(keys | buttons, delta), MAKELPARAM(at.x, at.y));
    }
    DWORD State(int item)
    {
        DWORD state = 0;
        ui->GetItemState(bar, item, &state);
        return state;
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
    // The client area of the window, 0xRRGGBB: the view's picture with the
    // marks drawn over it.
    QImage Screen() const
    {
        const QImage* surface = kvWindowSurface(window);
        return surface ? surface->copy(0, 0, kViewWidth, kViewHeight).convertToFormat(QImage::Format_RGB32) : QImage();
    }
    // The view's back buffer, a bottom-up 24-bit DIB section, 0xRRGGBB. The
    // model's classes keep their type information inside the library: a
    // sanitizer build of a test that reads the buffer leaves out vptr checks.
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
        QImage copy(kViewWidth, kViewHeight, QImage::Format_RGB32);
        const int stride = ((buffer->bih.biWidth * 3 + 3) & ~3);
        const auto* bits = static_cast<const BYTE*>(buffer->pBits);
        for (int y = 0; y < kViewHeight && y < buffer->bih.biHeight; ++y) {
            const BYTE* row = bits + static_cast<size_t>(buffer->bih.biHeight - 1 - y) * stride;
            for (int x = 0; x < kViewWidth && x < buffer->bih.biWidth; ++x)
                copy.setPixel(x, y, qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
        }
        device->UnlockBuffer();
        return copy;
    }
    // The posted work done and the view's drawing threads finished.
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
    IMorView* view = nullptr;
    IMorUndoManager* undo = nullptr;
    HWND window = nullptr;
    std::vector<DWORD> states;
    kmftest::ItemValues values;
    int bar = -1;
    WPARAM keys = 0;
    bool alt = false;
};

} // namespace kttest
