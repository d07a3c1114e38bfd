// The tools add-in as the core creates it inside the drawing application:
// from KCTOOLS.dll in the module folder, putting the main and the zoom tool
// on a real document's tool host, whose main tool answers the toolbox items
// of the document command bar.
#include "static_tool.h"
#include "command_items.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/tool_addin.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/records/tool_events.h"
#include "kmf/runtime/ds_list.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/tool_addins.h"
#include "win/com.h"
#include "win/gdi.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// The application command bar's status texts, as the status line sends them.
class StatusTexts final : public IMorUIItemHandler {
public:
    std::vector<std::pair<int, std::string>> sent;
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnItemState(int, int, DWORD) override { return S_OK; }
    STDMETHODIMP OnItemExecute(int, int item, LONG_PTR text) override
    {
        sent.emplace_back(item, reinterpret_cast<const char*>(text));
        return S_OK;
    }
    STDMETHODIMP OnItemQuery(int, int, LONG_PTR) override { return E_NOTIMPL; }
};
StatusTexts g_status;
DWORD g_appStates[7];

class DrawingApplication : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(LoadLibraryA(KMF_FAKE_DRAWAPP_PATH), nullptr);
        ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
        IMorUIManager* global = KmfGetGlobalUIManager(TRUE);
        ASSERT_NE(global, nullptr);
        int row = -1;
        ASSERT_EQ(global->AddGroup(GUID_AppCommandGroup, 7, g_appStates, 0, &row), S_OK);
        for (int item = 1; item <= 3; ++item) ASSERT_EQ(global->SetItemHandler(row, item, &g_status), S_OK);
        global->Release();
    }
    void TearDown() override
    {
        EXPECT_EQ(KmfDone(0), 0);
        FreeLibrary(GetModuleHandleA(KMF_FAKE_DRAWAPP_PATH));
    }
};
[[maybe_unused]] ::testing::Environment* const g_app = ::testing::AddGlobalTestEnvironment(new DrawingApplication);

// A tool that notes the tool events it is offered.
class Witness final : public kttest::StaticTool {
public:
    std::vector<std::pair<int, IMorTool*>> events;
    STDMETHODIMP OnEvent(IMorTool* sender, int event, void*) override
    {
        if (event == TOOLEV_INIT) return S_OK;
        if (event >= 300 && event < 400) events.emplace_back(event, sender);
        return S_FALSE;
    }
};

constexpr int kDocumentItems = 138;

class ToolsAddIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                    reinterpret_cast<void**>(&document)),
                  S_OK);
        ASSERT_EQ(document->CreateModel(1, TRUE, TRUE, nullptr, nullptr), S_OK);
        ASSERT_EQ(document->GetUIManager(&ui), S_OK);
        // The bar's states are the application's: the manager keeps the array.
        states.assign(kDocumentItems, 12);
        ASSERT_EQ(ui->AddGroup(GUID_DocumentSettingsGroup, kDocumentItems, states.data(), 0, &bar), S_OK);
        for (int item = 0; item < kDocumentItems; ++item) ASSERT_EQ(ui->SetItemHandler(bar, item, &values), S_OK);
        ASSERT_EQ(document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host)), S_OK);
    }
    void TearDown() override
    {
        if (host) host->Release();
        if (ui) ui->Release();
        if (document) EXPECT_EQ(document->Release(), 0u);
    }
    // The tools after the host's list was started, walking back from the
    // host's position.
    std::vector<std::string> ToolsUpToPosition()
    {
        void* node = nullptr;
        EXPECT_EQ(host->GetCurrentValue(&node), S_OK);
        std::vector<std::string> names;
        for (auto* n = static_cast<dsDListNode*>(node); n;) {
            ULONG_PTR data = 0;
            dsDListNode* previous = dsDListPrev(n, &data);
            const IMorTool& tool = *reinterpret_cast<IMorTool*>(dsDListData(n));
            names.insert(names.begin(), typeid(tool).name());
            n = previous;
        }
        return names;
    }
    // The tools after the host's position, to the end of its list.
    std::vector<std::string> ToolsAfterPosition()
    {
        void* node = nullptr;
        EXPECT_EQ(host->GetCurrentValue(&node), S_OK);
        std::vector<std::string> names;
        ULONG_PTR data = 0;
        for (auto* n = dsDListNext(static_cast<dsDListNode*>(node), &data); n; n = dsDListNext(n, &data)) {
            const IMorTool& tool = *reinterpret_cast<IMorTool*>(dsDListData(n));
            names.push_back(typeid(tool).name());
        }
        return names;
    }
    DWORD State(int item)
    {
        DWORD state = 0;
        EXPECT_EQ(ui->GetItemState(bar, item, &state), S_OK);
        return state;
    }

    IMorDocument* document = nullptr;
    IMorUIManager* ui = nullptr;
    IMorToolHost* host = nullptr;
    std::vector<DWORD> states;
    kmftest::ItemValues values; // the document command bar's, as the property bar holds them
    Witness witness;            // outlives the document, which may still hold it
    int bar = -1;
};

TEST_F(ToolsAddIn, TheHostListsTheMainToolThenTheZoomToolAndStandsAtTheZoomTool)
{
    ASSERT_TRUE(SUCCEEDED(host->InitTools()));
    // The main tool's helpers come first and last; a creation tool the main
    // tool starts goes in at the position, before the tail's helpers.
    EXPECT_EQ(ToolsUpToPosition(),
              (std::vector<std::string>{"15CAutoScrollTool", "8CPanTool", "9CMainTool", "9CZoomTool"}));
    EXPECT_EQ(ToolsAfterPosition(), (std::vector<std::string>{"11CSelectTool", "14CGuidelineTool"}));
}

TEST_F(ToolsAddIn, StandardShapesOfTheObjectClasses)
{
    IMorToolAddIn* addIn = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_ToolsAddIn, nullptr, CLSCTX_INPROC_SERVER, IID_IMorToolAddIn,
                                reinterpret_cast<void**>(&addIn)),
              S_OK);
    EXPECT_EQ(addIn->GetStdShapeToolCount(), 10);
    EXPECT_EQ(addIn->GetToolsMenuCount(), 0);
    const GUID triangle = {0x1BE7FFD4, 0xDC7B, 0x11D2, {0x94, 0xBC, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
    for (auto [clsid, expected] : {std::pair{&CLSID_CRectObject, 0}, std::pair{&CLSID_CEllipseObject, 2},
                                   std::pair{&CLSID_CStarObject, 5}, std::pair{&triangle, 4}}) {
        int index = -7;
        EXPECT_EQ(addIn->GetStdShapeIndex(&index, *clsid), S_OK);
        EXPECT_EQ(index, expected);
    }
    int index = -7;
    EXPECT_EQ(addIn->GetStdShapeIndex(&index, CLSID_CCurveObject), S_FALSE);
    EXPECT_EQ(index, -7);
    EXPECT_EQ(addIn->GetStdShapeIndex(nullptr, CLSID_CRectObject), E_INVALIDARG);
    for (int shape = 0; shape < 10; ++shape) {
        HBITMAP bitmap = nullptr;
        const char* name = "unset";
        ASSERT_EQ(addIn->GetStdShapeToolInfo(shape, &bitmap, &name), S_OK);
        ASSERT_NE(bitmap, nullptr) << shape;
        BITMAP size{};
        ASSERT_EQ(GetObjectA(bitmap, sizeof size, &size), static_cast<int>(sizeof size));
        EXPECT_EQ(size.bmWidth, 16);
        EXPECT_EQ(size.bmHeight, 15);
        EXPECT_EQ(name, nullptr);
        DeleteObject(bitmap);
    }
    EXPECT_EQ(addIn->GetStdShapeToolInfo(10, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(addIn->StartStdShapeCreateTool(host, -1, 0, 1, nullptr), E_INVALIDARG);
    addIn->Release();

    // The core numbers the tools add-in's shapes first.
    EXPECT_EQ(KmfADNGetStdShapeIndex(&index, CLSID_CStarObject), S_OK);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(KmfADNGetStdShapeIndex(&index, CLSID_CCurveObject), S_FALSE);
    EXPECT_EQ(index, -1);
}

TEST_F(ToolsAddIn, ToolboxItemsKeepTheOptionStatesAndValues)
{
    ASSERT_TRUE(SUCCEEDED(host->InitTools()));
    ASSERT_EQ(ui->InvokeItem(bar, 30), S_FALSE); // handed on to the tools after the main tool
    EXPECT_EQ(State(29), 12u);
    EXPECT_EQ(State(30), 13u);
    EXPECT_EQ(State(31), 12u);
    ui->InvokeItem(bar, 32);
    EXPECT_EQ(State(32), 13u);
    ui->InvokeItem(bar, 32);
    EXPECT_EQ(State(32), 12u);

    ui->ClearItemStateBits(bar, 22, 4, 0);
    ui->InvokeItem(bar, 19);
    EXPECT_EQ(values.values[18], 4);
    EXPECT_EQ(State(22), 12u);
    ui->InvokeItem(bar, 18);
    EXPECT_EQ(values.values[18], 1);
    EXPECT_EQ(State(22), 8u);

    const std::pair<int, LONG_PTR> alignments[] = {{59, 0}, {60, 1}, {61, 3}, {62, 2}, {63, 4}};
    for (auto [item, value] : alignments) {
        values.values[59] = -1;
        ui->InvokeItem(bar, item);
        EXPECT_EQ(values.values[59], value) << item;
    }

    // Checking Place on Object enables Delete Original Object.
    ui->ClearItemStateBits(bar, 34, 4, 0);
    ui->InvokeItem(bar, 33);
    EXPECT_EQ(State(33), 13u);
    EXPECT_EQ(State(34), 12u);
}

TEST_F(ToolsAddIn, ACreationItemEndsTheRunningToolThenTellsTheToolsAndSetsTheToolbox)
{
    ASSERT_TRUE(SUCCEEDED(host->InitTools()));
    // The witness stands where the creation tools go, ahead of the select
    // tool, which answers the creation notice and so ends its offer.
    void* position = nullptr;
    ASSERT_EQ(host->GetCurrentValue(&position), S_OK);
    ASSERT_EQ(host->StartTool(&witness, nullptr, nullptr, position, TRUE, nullptr), S_OK);
    witness.events.clear();
    values.values[5] = 2;
    ui->InvokeItem(bar, 5);
    ASSERT_EQ(witness.events.size(), 2u);
    EXPECT_EQ(witness.events[0].first, 302);
    EXPECT_NE(witness.events[0].second, nullptr); // from the main tool
    EXPECT_EQ(witness.events[1].first, 306);
    EXPECT_EQ(witness.events[1].second, nullptr);
    EXPECT_EQ(values.values[0], 5);

    // Edit ends the running tool and tells nobody else.
    witness.events.clear();
    ui->InvokeItem(bar, 2);
    ASSERT_EQ(witness.events.size(), 1u);
    EXPECT_EQ(witness.events[0].first, 302);
    EXPECT_EQ(values.values[0], 2);
}

TEST_F(ToolsAddIn, APositionSentAgainUnchangedIsNotShownAgain)
{
    ASSERT_TRUE(SUCCEEDED(host->InitTools()));
    g_status.sent.clear();
    POINT position{100, 200};
    EXPECT_EQ(ui->ExecuteItem(bar, 109, reinterpret_cast<LONG_PTR>(&position), 1), S_OK);
    ASSERT_EQ(g_status.sent.size(), 1u);
    EXPECT_EQ(g_status.sent[0].first, 1);
    EXPECT_EQ(ui->ExecuteItem(bar, 109, reinterpret_cast<LONG_PTR>(&position), 1), S_FALSE);
    EXPECT_EQ(g_status.sent.size(), 1u);
    position.x = 101;
    EXPECT_EQ(ui->ExecuteItem(bar, 109, reinterpret_cast<LONG_PTR>(&position), 1), S_OK);
    EXPECT_EQ(g_status.sent.size(), 2u);
    // No position, twice: shown once.
    EXPECT_EQ(ui->ExecuteItem(bar, 109, 0, 1), S_OK);
    EXPECT_EQ(ui->ExecuteItem(bar, 109, 0, 1), S_FALSE);
    ASSERT_EQ(g_status.sent.size(), 3u);
    EXPECT_EQ(g_status.sent[2].first, 1);
    // The size goes to the second text.
    const POINT size{30, 40};
    EXPECT_EQ(ui->ExecuteItem(bar, 110, reinterpret_cast<LONG_PTR>(&size), 1), S_OK);
    ASSERT_EQ(g_status.sent.size(), 4u);
    EXPECT_EQ(g_status.sent[3].first, 2);
}

} // namespace
