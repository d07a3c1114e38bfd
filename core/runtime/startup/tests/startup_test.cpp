// Start-up and shut-down of the library with its stand-in services: the whole
// order, its undoing on failure, the stock objects, the documents and the
// clipboard-viewer window, the thread references and the class factory.
#include "startup_helpers.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/library_testing.h"
#include "kmf/interfaces/units.h"
#include "fake_neighbours.h"
#include "win/com.h"
#include "win/debug.h"
#include "win/module.h"
#include "win/thread.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using kmf_test::Fakes;

HWND HiddenWindow()
{
    return FindWindowA(KMF_HIDDEN_WINDOW_CLASS, nullptr);
}

TEST(Startup, DoneBeforeInitAndSecondInit)
{
    EXPECT_EQ(KmfDone(0), 1);
    DWORD message = 77;
    ASSERT_EQ(KmfInit(1, nullptr, &message), 0);
    EXPECT_EQ(message, 0u);
    IUnknown* transport = KmfGetTransportDocumentNR();
    message = 77;
    EXPECT_EQ(KmfInit(1, nullptr, &message), 1);
    EXPECT_EQ(message, 0u);
    EXPECT_EQ(KmfGetTransportDocumentNR(), transport);
    EXPECT_EQ(KmfDone(0), 0);
    EXPECT_EQ(KmfDone(0), 1);
}

TEST(Startup, RunsTheWholeOrderAndTakesItDown)
{
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    KmfFakeState* fakes = Fakes();
    ASSERT_NE(fakes, nullptr);
    EXPECT_EQ(fakes->providersAdded, 1); // font service got the system font provider
    // The unit collection was built by start-up: its standard units are there.
    auto* units =
        static_cast<IMorUnitCollection*>(KmfGetStockClassObject(CLSID_CUnitCollection, IID_IMorUnitCollection));
    ASSERT_NE(units, nullptr);
    IMorUnit* millimetres = nullptr;
    EXPECT_EQ(units->FindUnit(&CLSID_UnitMillimeter, &millimetres), S_OK);
    if (millimetres) millimetres->Release();
    units->Release();
    EXPECT_EQ(fakes->selectionMode3, 1); // transport document's selection
    EXPECT_EQ(KmfOpenDocumentCount(), 0);
    ASSERT_NE(KmfGetTransportDocumentNR(), nullptr);
    EXPECT_EQ(KmfDocGetFirst(), KmfGetTransportDocumentNR());
    EXPECT_EQ(KmfGetRedrawQuality(), 6);
    EXPECT_EQ(KmfGetMainThreadId(), GetCurrentThreadId());
    ASSERT_NE(KmfGetResourceInstExt(), nullptr);
    EXPECT_STREQ(KmfGetResourceLngExt(), ".dll");
    HWND hidden = HiddenWindow();
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(GetClipboardViewer(), hidden);
    // The tool infrastructure created the capabilities add-in.
    EXPECT_NE(GetModuleHandleA("iecaps.dll"), nullptr);

    EXPECT_EQ(KmfDone(0), 0);
    EXPECT_EQ(KmfGetTransportDocumentNR(), nullptr);
    EXPECT_EQ(KmfGetResourceInstExt(), nullptr);
    EXPECT_EQ(HiddenWindow(), nullptr);
    EXPECT_NE(GetClipboardViewer(), hidden);
    // Every object of the stand-in library went, so the library was unloaded.
    EXPECT_EQ(GetModuleHandleA(KMF_FAKES_PATH), nullptr);
    EXPECT_EQ(KmfDocGetFirst(), nullptr);
}

TEST(Startup, FailureUndoesEverything)
{
    // Pin the stand-in library so that a service can be made to fail.
    HMODULE fakesModule = LoadLibraryA(KMF_FAKES_PATH);
    ASSERT_NE(fakesModule, nullptr);
    KmfFakeState* fakes = Fakes();
    ASSERT_NE(fakes, nullptr);
    fakes->failDocuments = 1;
    LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(before);

    const int hr = KmfInit(1, nullptr, nullptr);
    EXPECT_LT(hr, 0);
    EXPECT_EQ(KmfDone(0), 1); // not started: nothing left for KmfDone
    EXPECT_EQ(HiddenWindow(), nullptr);
    EXPECT_EQ(KmfGetTransportDocumentNR(), nullptr);
    EXPECT_EQ(KmfGetResourceInstExt(), nullptr);
    EXPECT_EQ(SetUnhandledExceptionFilter(before), before);
    EXPECT_EQ(fakes->liveObjects, 0);
    // The thread registry went too: a worker cannot register.
    EXPECT_LT(KmfThreadInit(0), 0);

    fakes->failDocuments = 0;
    FreeLibrary(fakesModule);
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    EXPECT_EQ(KmfDone(0), 0);
}

TEST(Startup, AThreadThatCannotRegisterLeavesTheLibraryNotStarted)
{
    KmfSetThreadInitFault(TRUE);
    const int hr = KmfInit(1, nullptr, nullptr);
    KmfSetThreadInitFault(FALSE);
    EXPECT_EQ(hr, 0); // the failure is not returned
    // The steps after the registration ran all the same.
    EXPECT_NE(GetModuleHandleA("iecaps.dll"), nullptr);
    ASSERT_NE(KmfGetTransportDocumentNR(), nullptr);
    const HWND earlier = HiddenWindow();
    ASSERT_NE(earlier, nullptr);
    // Not started, and the calling thread holds no registration.
    EXPECT_EQ(KmfDone(0), 1);
    EXPECT_EQ(KmfThreadDone(0), 1);
    EXPECT_NE(KmfGetTransportDocumentNR(), nullptr);

    // The next start takes that one down before it clears the state: one
    // hidden window and one transport document, not two of each.
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    EXPECT_FALSE(IsWindow(earlier));
    EXPECT_NE(HiddenWindow(), nullptr);
    EXPECT_EQ(KmfOpenDocumentCount(), 0);
    EXPECT_EQ(KmfDone(0), 0);
    EXPECT_EQ(HiddenWindow(), nullptr);
    EXPECT_EQ(KmfDocGetFirst(), nullptr);
}

TEST(Startup, NeighbourServicesComeFromTheInstalledTable)
{
    kmf_fake_neighbours::Log& log = kmf_fake_neighbours::GetLog();
    log = {};
    kmf_fake_neighbours::Install(false);
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    EXPECT_EQ(log.layerNameLoads, 1);
    EXPECT_EQ(KmfDone(0), 0);

    // A failing tool infrastructure fails the start with its result, and
    // the start is undone.
    constexpr HRESULT kToolInfraFailure = KV_HR(0x8004C0D1u);
    log.toolInfraResult = kToolInfraFailure;
    kmf_fake_neighbours::Install(true);
    EXPECT_EQ(KmfInit(1, nullptr, nullptr), kToolInfraFailure);
    EXPECT_EQ(log.toolInfraInits, 1);
    EXPECT_EQ(log.layerNameLoads, 1); // the failing step came first
    EXPECT_EQ(KmfDone(0), 1);
    EXPECT_EQ(HiddenWindow(), nullptr);
    EXPECT_EQ(KmfGetTransportDocumentNR(), nullptr);

    // Back to the library's own table.
    kmf_fake_neighbours::Uninstall();
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    EXPECT_EQ(log.toolInfraInits, 1);
    EXPECT_EQ(log.layerNameLoads, 1);
    EXPECT_NE(GetModuleHandleA("iecaps.dll"), nullptr);
    EXPECT_EQ(KmfDone(0), 0);
}

TEST(Startup, ShutDownKeepsALibraryThatRefusesToGo)
{
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    Fakes()->refuseUnload = 1;
    EXPECT_EQ(KmfDone(0), 0);
    KmfFakeState* fakes = Fakes();
    ASSERT_NE(fakes, nullptr); // still loaded, with its record
    EXPECT_EQ(fakes->liveObjects, 0);
    fakes->refuseUnload = 0;
    KmfFreeUnusedLibraries();
    EXPECT_EQ(GetModuleHandleA(KMF_FAKES_PATH), nullptr);
}

class Started : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0); }
    void TearDown() override { EXPECT_EQ(KmfDone(0), 0); }
};

TEST_F(Started, StockObjectsAreSharedUntilDone)
{
    auto* a = static_cast<IUnknown*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
    auto* b = static_cast<IUnknown*>(KmfGetStockClassObject(CLSID_CFontService, IID_IUnknown));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(KmfCompareCOMObject(a, b));
    const int made = Fakes()->fontServicesMade;
    a->Release();
    b->Release();
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(KmfGetStockClassObjectQuery(CLSID_CFontService, IID_IMorCache, &none), E_FAIL);
    EXPECT_EQ(none, nullptr);

    // After a restart a new object stands in the cache.
    ASSERT_EQ(KmfDone(0), 0);
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    auto* c = static_cast<IUnknown*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Fakes()->fontServicesMade, 1); // the stand-in library was loaded afresh
    (void)made;
    c->Release();
}

TEST_F(Started, ClipboardChangeReachesEveryDocument)
{
    auto* service = static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
    ASSERT_NE(service, nullptr);
    IUnknown* first = nullptr;
    IUnknown* second = nullptr;
    ASSERT_EQ(service->CreateDocument(&first, 0, 0), S_OK);
    ASSERT_EQ(service->CreateDocument(&second, 0, 0), S_OK);
    service->Release();
    EXPECT_EQ(KmfOpenDocumentCount(), 2);

    KmfFakeState* fakes = Fakes();
    fakes->eventCount = 0;
    HWND hidden = HiddenWindow();
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(SendMessageA(hidden, WM_DRAWCLIPBOARD, 0, 0), 0);
    ASSERT_EQ(fakes->eventCount, 3); // newest first: second, first, transport
    IUnknown* expected[3] = {second, first, KmfGetTransportDocumentNR()};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fakes->events[i].event, KMF_EVENT_CLIPBOARD_CHANGED);
        EXPECT_TRUE(KmfCompareCOMObject(fakes->events[i].document, expected[i]));
        EXPECT_EQ(fakes->events[i].threadId, GetCurrentThreadId());
    }
    first->Release();
    second->Release();
    EXPECT_EQ(KmfOpenDocumentCount(), 0);
}

TEST_F(Started, ActiveDocumentAndRedrawQuality)
{
    IUnknown* transport = KmfGetTransportDocumentNR();
    KmfFakeState* fakes = Fakes();
    fakes->eventCount = 0;
    IUnknown* active = nullptr;
    EXPECT_EQ(GetActiveDocument(&active), S_FALSE);
    EXPECT_EQ(SetActiveDocument(transport), 0);
    ASSERT_EQ(GetActiveDocument(&active), S_OK);
    EXPECT_EQ(active, transport);
    active->Release();
    IMorDocument* asDocument = nullptr;
    EXPECT_EQ(KmfGetActiveDocument2(reinterpret_cast<void**>(&asDocument), IID_IMorDocument), S_OK);
    ASSERT_NE(asDocument, nullptr);
    asDocument->Release();
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(KmfGetActiveDocument2(&none, IID_IMorCache), S_OK); // not answered: still 0
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(DeactivateDocument(nullptr), 1);
    EXPECT_EQ(DeactivateDocument(transport), 0);
    EXPECT_EQ(DeactivateDocument(transport), 1);
    ASSERT_EQ(fakes->eventCount, 2);
    EXPECT_EQ(fakes->events[0].event, 410);
    EXPECT_EQ(fakes->events[1].event, 411);

    fakes->lastRedrawQuality = 0;
    KmfSetRedrawQuality(6); // unchanged: the views hear nothing
    EXPECT_EQ(fakes->lastRedrawQuality, 0);
    KmfSetRedrawQuality(3);
    EXPECT_EQ(fakes->lastRedrawQuality, 3);
    EXPECT_EQ(KmfGetRedrawQuality(), 3);
}

// A viewer after the hidden window in the chain, to see what is passed on.
UINT g_forwarded = 0;
LRESULT CALLBACK ChainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWCLIPBOARD || message == WM_CHANGECBCHAIN) ++g_forwarded;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Started, ClipboardChainForwardsAndFollowsRemoval)
{
    // Restart with a viewer already in the chain, so it becomes the next one.
    ASSERT_EQ(KmfDone(0), 0);
    WNDCLASSA wc{};
    wc.lpfnWndProc = ChainProc;
    wc.lpszClassName = "KmfChainTestViewer";
    RegisterClassA(&wc);
    HWND viewer = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(viewer, nullptr);
    HWND afterViewer = SetClipboardViewer(viewer);
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    HWND hidden = HiddenWindow();

    g_forwarded = 0;
    SendMessageA(hidden, WM_DRAWCLIPBOARD, 0, 0);
    EXPECT_EQ(g_forwarded, 1u);
    // The viewer leaves: the hidden window now forwards to the one after it.
    SendMessageA(hidden, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(viewer), reinterpret_cast<LPARAM>(afterViewer));
    g_forwarded = 0;
    SendMessageA(hidden, WM_DRAWCLIPBOARD, 0, 0);
    EXPECT_EQ(g_forwarded, 0u);
    DestroyWindow(viewer);
}

TEST_F(Started, ThreadReferencesNest)
{
    int first = -1, second = -1;
    std::thread worker([&] {
        ASSERT_EQ(KmfThreadInit(1), S_OK);
        ASSERT_EQ(KmfThreadInit(1), S_OK);
        first = KmfThreadDone(0);
        second = KmfThreadDone(0);
    });
    worker.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    // A thread that never registered has nothing to drop.
    std::thread stranger([&] { first = KmfThreadDone(0); });
    stranger.join();
    EXPECT_EQ(first, 1);
}

TEST_F(Started, ClassFactoryOfTheLibrary)
{
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(CLSID_CStyleTable, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DllGetClassObject(CLSID_CDocUnknown, IID_IUnknown, &out), E_FAIL);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_CDocUnknown, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IUnknown* outer = factory;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IMorDocument, &out), E_NOINTERFACE);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMorDocument, nullptr), E_INVALIDARG);
    IUnknown* document = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMorDocument, reinterpret_cast<void**>(&document)), S_OK);
    EXPECT_EQ(KmfOpenDocumentCount(), 1);
    document->Release();

    factory->LockServer(TRUE);
    factory->Release();
    const LONG locked = KmfModuleLockCount();
    EXPECT_GT(locked, 0);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    ASSERT_EQ(DllGetClassObject(CLSID_CNotificationService, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(KmfModuleLockCount(), locked - 1);
}

TEST(Startup, VersionChecksOnThisPlatform)
{
    // The platform reports the NT family, version 6.1.
    EXPECT_TRUE(KmfVerifyVersion(0x30002));
    EXPECT_TRUE(KmfVerifyVersion(0x30003));
    EXPECT_FALSE(KmfVerifyVersion(0x20001));
    EXPECT_TRUE(KmfVerifyVersionEqual(0x30001));
    EXPECT_FALSE(KmfVerifyVersionEqual(0x30009));
    EXPECT_FALSE(KmfVerifyVersionEqual(0x10000));
}

} // namespace
