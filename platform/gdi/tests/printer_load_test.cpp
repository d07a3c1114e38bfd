// The print server's library is mapped only when a print queue is asked
// about, through the module that wraps it; the module answers for a queue
// the server does not know as the layer expects.
#include "win/gdi.h"
#include "win/printer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool mapped(const std::string& what)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find(what) != std::string::npos;
}

// A program that links the layer maps the print server's library only when
// it asks about print queues (Qt's own print support opens it too, once
// asked): drawing maps nothing of it.
TEST(PrinterLoad, TheLayerDoesNotMapThePrintServersLibrary)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(dc);
    HBITMAP bm = CreateCompatibleBitmap(dc, 64, 64);
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_TRUE(Rectangle(dc, 4, 4, 60, 60));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    EXPECT_FALSE(mapped("libcups.so"));
}

TEST(PrinterLoad, TheModuleAnswersForAnUnknownQueue)
{
    // Kept loaded, as the library keeps it: the print server library's
    // per-thread state stays reachable instead of leaking at an unload.
    void* dl = dlopen(KV_CUPS_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_TRUE(dl) << dlerror();
    auto copies = reinterpret_cast<int (*)(const char*)>(dlsym(dl, "kvCupsCopies"));
    auto port = reinterpret_cast<int (*)(const char*, char*, int)>(dlsym(dl, "kvCupsPort"));
    ASSERT_TRUE(copies && port);
    EXPECT_TRUE(mapped("libcups.so"));
    EXPECT_EQ(copies("kv-no-such-queue"), 1);
    char buf[16] = "left over";
    EXPECT_EQ(port("kv-no-such-queue", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    dlclose(dl);
}

} // namespace
