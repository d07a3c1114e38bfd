// The library starts itself (on the next turn of the event loop) when a
// running Qt application loads it, and shuts itself down when it is
// unloaded again or when the application ends. The start runs with the
// stand-ins of KmfFakes.dll, named to the loaded library before its turn.
#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/library_testing.h"
#include "win/module.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// The exports are looked up by name (the program does not link the library)
// and called with their declared types.
using InitProc = decltype(&KmfInit);
using DoneProc = decltype(&KmfDone);
using TransportProc = decltype(&KmfGetTransportDocumentNR);
using OverrideProc = decltype(&KmfSetClassOverride);

// Names the stand-ins to the library just loaded.
void NameStandIns(HMODULE core)
{
    auto setOverride = kvGetProc<OverrideProc>(core, "KmfSetClassOverride");
    ASSERT_NE(setOverride, nullptr);
    for (const CLSID* clsid : {&CLSID_CFontService, &CLSID_CSystemFontProvider, &CLSID_CDocUnknown})
        ASSERT_EQ(setOverride(*clsid, KMF_FAKES_PATH), S_OK);
}

TEST(Autostart, LoadedIntoARunningApplicationItStarts)
{
    ASSERT_EQ(GetModuleHandleA("KMF40.dll"), nullptr); // this program does not link it
    HMODULE core = LoadLibraryA("KMF40.dll");
    ASSERT_NE(core, nullptr);
    auto init = kvGetProc<InitProc>(core, "KmfInit");
    auto done = kvGetProc<DoneProc>(core, "KmfDone");
    auto transport = kvGetProc<TransportProc>(core, "KmfGetTransportDocumentNR");
    ASSERT_TRUE(init && done && transport);
    EXPECT_EQ(transport(), nullptr);
    NameStandIns(core);
    QCoreApplication::processEvents();
    EXPECT_NE(transport(), nullptr);
    EXPECT_EQ(init(1, nullptr, nullptr), 1); // already started
    EXPECT_TRUE(FreeLibrary(core));          // shut down on the way out
}

TEST(Autostart, StartedAgainAndLeftForTheApplicationToEnd)
{
    // Loaded and left loaded: the application's end takes the library down
    // while Qt is still there.
    HMODULE core = LoadLibraryA("KMF40.dll");
    ASSERT_NE(core, nullptr);
    auto transport = kvGetProc<TransportProc>(core, "KmfGetTransportDocumentNR");
    ASSERT_TRUE(transport);
    NameStandIns(core);
    QCoreApplication::processEvents();
    EXPECT_NE(transport(), nullptr);
}

} // namespace
