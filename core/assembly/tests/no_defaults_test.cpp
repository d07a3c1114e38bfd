// The core library as the programs load it, by name into a running Qt
// application with the plug-ins of the module folder and nothing standing
// in: every seam between its subsystems answers with the subsystem's own
// service. What is left at its default waits for a part of the suite that is
// not built, and each such entry is named here with what it waits for.
#include "kmf/geometry/render_services.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/library_testing.h"
#include "win/module.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using ReportProc = decltype(&KmfReportMissingServices);
using TransportProc = decltype(&KmfGetTransportDocumentNR);
using GetRenderProc = decltype(&KmfGetRenderServices);
using SetRenderProc = decltype(&KmfSetRenderServices);

// Seam entries that later parts of the suite provide, with what provides them.
const std::map<std::string, std::string>& Waiting()
{
    static const std::map<std::string, std::string> waiting = {
        {"class table: iekmf30.dll", "the older drawing format's filter, an outside library"},
    };
    return waiting;
}

void Collect(const char* seam, const char* entry, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(std::string(seam) + ": " + entry);
}

TEST(NoDefaults, EverySeamAnswersWithItsService)
{
    ASSERT_EQ(GetModuleHandleA("KMF40.dll"), nullptr) << "this program does not link the core";
    HMODULE core = LoadLibraryA("KMF40.dll");
    ASSERT_NE(core, nullptr);
    auto report = kvGetProc<ReportProc>(core, "KmfReportMissingServices");
    auto transport = kvGetProc<TransportProc>(core, "KmfGetTransportDocumentNR");
    ASSERT_TRUE(report && transport);
    // Loaded into a running application, the library starts on the next turn.
    QCoreApplication::processEvents();
    ASSERT_NE(transport(), nullptr) << "the library started with its own classes";

    std::vector<std::string> missing;
    const int count = report(&Collect, &missing);
    EXPECT_EQ(count, static_cast<int>(missing.size()));
    for (const std::string& entry : missing)
        EXPECT_TRUE(Waiting().count(entry)) << entry << " answers with its default";

    // A seam taken back to its defaults is seen.
    auto getRender = kvGetProc<GetRenderProc>(core, "KmfGetRenderServices");
    auto setRender = kvGetProc<SetRenderProc>(core, "KmfSetRenderServices");
    ASSERT_TRUE(getRender && setRender);
    const KMFRENDERSERVICES* installed = getRender();
    setRender(nullptr);
    std::vector<std::string> without;
    report(&Collect, &without);
    setRender(installed);
    EXPECT_EQ(without.size(), missing.size() + 14);
    EXPECT_NE(std::find(without.begin(), without.end(), "rendering services: ParaLine"), without.end());
    EXPECT_TRUE(FreeLibrary(core));
}

} // namespace
