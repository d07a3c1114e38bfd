// The table of the neighbour services: the defaults of the services that no
// subsystem has installed say so once and claim no success, those the
// runtime can do itself work, and installing copies only the entries set
// within the caller's size.
#include "kmf/internal/runtime/neighbour_services.h"
#include "kmf/runtime/kw_palette.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// What a call writes to the debug output.
template <class F>
std::string DebugOutputOf(F&& f)
{
    setenv("KAVREN_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    f();
    std::string output = testing::internal::GetCapturedStderr();
    unsetenv("KAVREN_DEBUG");
    return output;
}

class NeighbourServices : public ::testing::Test {
protected:
    void TearDown() override { KmfInstallNeighbourServices(nullptr); }
};

TEST_F(NeighbourServices, MissingServicesSayItOnceAndFail)
{
    const KMFNEIGHBOURSERVICES& n = kmf::Neighbours();
    struct Case {
        const char* service;
        std::function<HRESULT()> call;
    };
    const Case cases[] = {
        {"KmfUndoDisableTracking", [&] { return n.KmfUndoDisableTracking(nullptr); }},
        {"KmfUndoEnableTracking", [&] { return n.KmfUndoEnableTracking(nullptr); }},
        {"filterMgrRegister", [&] { return n.filterMgrRegister(nullptr, nullptr); }},
        {"filterMgrDescribe", [&] { return n.filterMgrDescribe(0, 0, 0, nullptr, nullptr); }},
        {"filterMgrLookup", [&] { return n.filterMgrLookup(nullptr, nullptr); }},
        {"filterMgrEnumerate", [&] { return n.filterMgrEnumerate(nullptr, nullptr, nullptr, nullptr); }},
        {"shortcutTableGet", [&] { return n.shortcutTableGet() ? S_OK : E_NOTIMPL; }},
        {"KmfToolSendEvent", [&] { return n.KmfToolSendEvent(nullptr, nullptr, 1, nullptr); }},
        {"KmfToolSendEventToDocument", [&] { return n.KmfToolSendEventToDocument(nullptr, nullptr, 1, nullptr); }},
        {"KmfGetActivePaletteServerNR", [&] { return n.KmfGetActivePaletteServerNR() ? S_OK : E_NOTIMPL; }},
        {"KmfGetActivePaletteNR", [&] { return n.KmfGetActivePaletteNR() ? S_OK : E_NOTIMPL; }},
        {"LoadSystemLayerNames",
         [&] {
             n.LoadSystemLayerNames();
             return E_NOTIMPL;
         }},
        {"KmfDocCreateDefaultPalette",
         [&] {
             n.KmfDocCreateDefaultPalette(nullptr);
             return E_NOTIMPL;
         }},
        {"filterMgrDone",
         [&] {
             n.filterMgrDone();
             return E_NOTIMPL;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        HRESULT hr = S_OK;
        const std::string first = DebugOutputOf([&] { hr = c.call(); });
        EXPECT_EQ(hr, E_NOTIMPL);
        EXPECT_NE(first.find(std::string("KMF40: service ") + c.service + " is not available"), std::string::npos)
            << first;
        EXPECT_EQ(DebugOutputOf([&] { hr = c.call(); }), "");
        EXPECT_EQ(hr, E_NOTIMPL);
    }
}

TEST_F(NeighbourServices, TheRuntimeDoesWhatItCanItself)
{
    const KMFNEIGHBOURSERVICES& n = kmf::Neighbours();
    EXPECT_EQ(n.uiNotifyAppHelp(399, nullptr), E_UNEXPECTED);
    // The palettes' shut-down is the runtime's own.
    EXPECT_EQ(n.UninstallPalettes, &UninstallPalettes);
}

int g_calls = 0;

TEST_F(NeighbourServices, InstallingTakesTheEntriesSetWithinTheSize)
{
    KMFNEIGHBOURSERVICES services{};
    services.toolInfraDone = [] { ++g_calls; };
    services.KmfUndoDisableTracking = [](IUnknown*) -> HRESULT {
        ++g_calls;
        return S_OK;
    };
    // The size ends before the undo entries: only the first is taken.
    services.cbSize = offsetof(KMFNEIGHBOURSERVICES, filterMgrDone);
    const auto before = kmf::Neighbours().KmfUndoDisableTracking;
    KmfInstallNeighbourServices(&services);
    EXPECT_EQ(kmf::Neighbours().toolInfraDone, services.toolInfraDone);
    EXPECT_EQ(kmf::Neighbours().KmfUndoDisableTracking, before);

    services.cbSize = sizeof services;
    services.toolInfraDone = nullptr; // kept as installed
    KmfInstallNeighbourServices(&services);
    g_calls = 0;
    kmf::Neighbours().toolInfraDone();
    EXPECT_EQ(kmf::Neighbours().KmfUndoDisableTracking(nullptr), S_OK);
    EXPECT_EQ(g_calls, 2);

    // Null puts back the defaults and what the subsystems installed.
    KmfInstallNeighbourServices(nullptr);
    EXPECT_EQ(kmf::Neighbours().KmfUndoDisableTracking, before);
    EXPECT_EQ(kmf::Neighbours().UninstallPalettes, &UninstallPalettes);
}

} // namespace
