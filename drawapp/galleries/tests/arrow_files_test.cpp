// The user's arrows as the program keeps them: written by the arrow list as
// pen style files and offered again when the list is read at the next start.
#include "style_env.h"

#include "galleries/arrow_files.h"

#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "shell/app_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

using namespace styletest;

namespace {

std::string g_folder;

BOOL arrowsFolder(char* buffer, UINT size)
{
    if (g_folder.size() + 1 > size) return FALSE;
    std::strcpy(buffer, g_folder.c_str());
    return TRUE;
}

TEST(ArrowFiles, AnArrowSavedIsOfferedAgainAfterARestart)
{
    ASSERT_TRUE(started());
    g_folder = scratch() + "/Arrows/";
    const ArrowFileServices services{sizeof services, &arrowsFolder, &ReadPenArrowFile, &WritePenArrowFile};
    SetArrowFileServices(&services);
    LoadArrows();
    ASSERT_EQ(g_nArrows, g_nBuiltInArrows);
    // The user's own arrow: a built-in head mirrored, another width.
    int n = 4;
    float inset = 0;
    tagFMEGAPPLINE* curve = CreateDefaultArrows(n, &inset);
    ASSERT_NE(curve, nullptr);
    CenterArrow(curve);
    ArrowEntry mine{curve, 7.5f};
    LinkListAppend(g_Arrows, mine);
    ++g_nArrows;
    ASSERT_TRUE(SaveArrows());
    EXPECT_TRUE(std::filesystem::exists(g_folder + "arrow0.kms"));
    tagFMEGAPPLINE* copy = DuplicateFMEGAPPLINE(curve);

    // The next start.
    FreeArrows();
    LoadArrows();
    ASSERT_EQ(g_nArrows, g_nBuiltInArrows + 1);
    EXPECT_EQ(FindArrow(copy, 7.5f), g_nBuiltInArrows);
    // A file that holds no pen is no arrow.
    CFillValue fill;
    std::filesystem::remove(g_folder + "arrow0.kms");
    ASSERT_EQ(SaveFillStyleFile((g_folder + "arrow0.kms").c_str(), &fill), 1);
    LoadArrows();
    EXPECT_EQ(g_nArrows, g_nBuiltInArrows);
    FreeArrows();
    Delete(copy);
    SetArrowFileServices(nullptr);
}

} // namespace
