// The host maps the filter engine only once a list is read: a program that
// links the host and never opens its filters never relocates the engine's
// libraries. Its own process, since the engine stays mapped once opened.
#include <gtest/gtest.h>
#include <link.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kpi32.h"

namespace fs = std::filesystem;

namespace {

bool mapped(const char* part)
{
    struct Look {
        const char* part;
        bool found;
    } look{part, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* l = static_cast<Look*>(data);
            if (info->dlpi_name && std::string(info->dlpi_name).find(l->part) != std::string::npos) l->found = true;
            return 0;
        },
        &look);
    return look.found;
}

TEST(Kpi32Engine, OpenedOnTheFirstListAndFiltersThenRead)
{
    // Before: a host made and freed, the shipped folder asked for.
    HKPIHOST host = nullptr;
    ASSERT_EQ(KPICreateHost(&host), KPI_OK);
    char folder[4096];
    ASSERT_GT(KPIDefaultFolder(folder, sizeof folder), 0);
    UINT count = 7;
    KPICountFilters(host, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(mapped("KPIEngine.dll"));
    EXPECT_FALSE(mapped("libgmic"));

    // After: a folder of one filter read through the engine.
    const fs::path dir = fs::temp_directory_path() / ("kpi32_engine_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.gmic") << "#@gui Blur It : t_blur\n#@gui : Radius = float(2.5,0,10)\nt_blur :\n  blur $1\n";
    EXPECT_EQ(KPIAddFolder(host, dir.c_str()), KPI_OK);
    KPICountFilters(host, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(mapped("KPIEngine.dll"));
    EXPECT_TRUE(mapped("libgmic"));
    KPIFreeHost(host);
    fs::remove_all(dir);
}

} // namespace
