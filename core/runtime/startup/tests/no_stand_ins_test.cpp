// A program that names no stand-ins to the library, beside a module folder
// that holds no test module: the library starts with its own classes.
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/module.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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

// The library starts with its own classes alone and serves the real
// document object: a new document gets its model.
TEST(NoStandIns, StartsAndCreatesADocument)
{
    setenv("KAVREN_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    DWORD message = 77;
    const int hr = KmfInit(1, nullptr, &message);
    const std::string output = testing::internal::GetCapturedStderr();
    unsetenv("KAVREN_DEBUG");
    ASSERT_EQ(hr, 0);
    // Services of subsystems still to come may say they are missing; no
    // class of the table may.
    EXPECT_EQ(output.find("KMF40: class "), std::string::npos) << output;
    EXPECT_NE(KmfGetTransportDocumentNR(), nullptr);
    IMorDocument* document = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                reinterpret_cast<void**>(&document)),
              S_OK);
    EXPECT_EQ(document->GetPageCount(), -1);
    EXPECT_EQ(document->CreateModel(1, TRUE, TRUE, nullptr, nullptr), S_OK);
    EXPECT_EQ(document->GetPageCount(), 1);
    EXPECT_EQ(document->Release(), 0u);
    EXPECT_EQ(KmfDone(0), 0); // this thread left the registry
    EXPECT_EQ(KmfGetTransportDocumentNR(), nullptr);
    EXPECT_EQ(FindWindowA(KMF_HIDDEN_WINDOW_CLASS, nullptr), nullptr);
}

} // namespace
