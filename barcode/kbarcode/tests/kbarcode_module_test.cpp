// KBarCode.ktp exports the designer's entry; kbarcode answers a wrong
// command line with its usage and no window.
#include "win/module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

TEST(KBarCodeModule, ExportsTheDesigner)
{
    HMODULE module = ::LoadLibraryA(KBARCODE_MODULE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(::GetProcAddress(module, "RunBarcodeDesk"), nullptr);
    ::FreeLibrary(module);
}

TEST(KBarCodeProgram, TooManyArgumentsGiveTheUsage)
{
    // The offscreen platform lets the Qt program start without a display, the single quotes keep a
    // path with spaces in one piece, and 2>&1 brings the error stream into the pipe, since popen
    // captures standard output alone.
    const std::string command =
        std::string("QT_QPA_PLATFORM=offscreen '") + KBARCODE_PROGRAM + "' one.kbl two.kbl 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = ::pclose(p);
    // WEXITSTATUS means something only after a normal exit, so a death by signal has to stop the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(out.find("usage: kbarcode [document.kbl]"), std::string::npos) << out;
}

} // namespace
