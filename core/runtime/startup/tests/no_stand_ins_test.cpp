// A program that names no stand-ins to the library, beside a module folder
// that holds no test module: the classes whose subsystems are not built yet
// cannot be had, and the start says which one is missing.
#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "win/module.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

TEST(NoStandIns, TheModuleFolderHoldsNoTestModule)
{
    const std::string folder = kvModuleFolder();
    for (const char* name : {"KmfFakes.dll", "FakeFileDlg.dll", "testplugins", "TestGood.ktp"}) {
        struct stat st;
        EXPECT_NE(::stat((folder + "/" + name).c_str(), &st), 0) << name;
    }
}

TEST(NoStandIns, StartFailsNamingTheMissingClass)
{
    setenv("KAVREN_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    DWORD message = 77;
    const int hr = KmfInit(1, nullptr, &message);
    const std::string output = testing::internal::GetCapturedStderr();
    unsetenv("KAVREN_DEBUG");

    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(message, 0u);
    EXPECT_NE(output.find("KMF40: class CFontService is not available"), std::string::npos) << output;
    // The start was undone.
    EXPECT_EQ(KmfDone(0), 1);
    EXPECT_EQ(KmfGetTransportDocumentNR(), nullptr);
    EXPECT_EQ(KmfGetResourceInstExt(), nullptr);
    EXPECT_EQ(FindWindowA(KMF_HIDDEN_WINDOW_CLASS, nullptr), nullptr);
    EXPECT_LT(KmfThreadInit(0), 0); // no thread registry
    // Asked again, the library answers the same.
    EXPECT_EQ(KmfInit(1, nullptr, nullptr), REGDB_E_CLASSNOTREG);
}

} // namespace
