// The print system's own queues: a private CUPS server of the test (started
// only where cupsd and lpadmin are installed, else the test is skipped) with
// one queue, read through Qt Print Support and libcups as the product reads
// the machine's.
#include "kv_test_scratch.h"
#include "win/gdi.h"
#include "win/printer.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace cfs = std::filesystem;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";

// A CUPS server in a folder of its own, listening on a socket there, that
// this thread's libcups calls go to while it runs; a queue that makes up to
// 42 copies of a job and prints into nothing.
class PrivateCups {
public:
    PrivateCups() : dir_(KvTestScratch() / "cups"), socket_((dir_ / "s").string())
    {
        for (const char* sub : {"spool", "cache", "state", "log", "tmp"}) cfs::create_directories(dir_ / sub);
        std::ofstream(dir_ / "cupsd.conf") << "Listen " << socket_ << "\nMaxCopies 42\nLogLevel warn\n"
                                           << "WebInterface No\nBrowsing No\n"
                                           << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                           << "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
        const std::string d = dir_.string();
        std::ofstream(dir_ / "cups-files.conf")
            << "ServerRoot " << d << "\nRequestRoot " << d << "/spool\nCacheDir " << d << "/cache\nStateDir " << d
            << "/state\nTempDir " << d << "/tmp\nErrorLog " << d << "/log/error_log\nAccessLog " << d
            << "/log/access_log\nPageLog " << d << "/log/page_log\nFileDevice Yes\nSandboxing Relaxed\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            const int log = ::open((d + "/log/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            const std::string conf = d + "/cupsd.conf", files = d + "/cups-files.conf";
            ::execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) return;
        // The server takes its queue once it answers.
        const std::string add = std::string(kLpadmin) + " -h '" + socket_ +
                                "' -p kv-cups-queue -E -v file:/dev/null -D 'Queue of the test' -L 'Lab 3' "
                                "2>/dev/null";
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ready_ && std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            ready_ = std::system(add.c_str()) == 0;
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (ready_) cupsSetServer(socket_.c_str());
    }
    ~PrivateCups()
    {
        cupsSetServer(nullptr);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool ready() const { return ready_; }
    std::string log() const
    {
        std::ifstream in(dir_ / "log" / "out");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

private:
    cfs::path dir_;
    std::string socket_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

TEST(PrinterCups, AQueueOfThePrintSystemWithItsCopiesLimitAndAddress)
{
    if (::access(kCupsd, X_OK) != 0 || ::access(kLpadmin, X_OK) != 0)
        GTEST_SKIP() << "no CUPS server installed (cups-daemon, cups-client)";
    PrivateCups cups;
    if (!cups.ready()) GTEST_SKIP() << "the private CUPS server did not start: " << cups.log();

    // copies-supported is 1 to the server's MaxCopies.
    EXPECT_EQ(DeviceCapabilitiesA("kv-cups-queue", nullptr, DC_COPIES, nullptr, nullptr), 42);
    std::vector<KVPRINTERINFO> all(static_cast<size_t>(kvGdiEnumPrinters(nullptr, 0)));
    kvGdiEnumPrinters(all.data(), static_cast<INT>(all.size()));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_STREQ(all[0].name, "kv-cups-queue");
    EXPECT_STREQ(all[0].port, "file:/dev/null");
    EXPECT_STREQ(all[0].comment, "Queue of the test");
    EXPECT_STREQ(all[0].location, "Lab 3");
    EXPECT_STREQ(all[0].status, "Ready");
    // A DC of the queue, with the queue's own page.
    HDC dc = CreateDCA(nullptr, "kv-cups-queue", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_GT(GetDeviceCaps(dc, PHYSICALWIDTH), 0);
    DeleteDC(dc);
}

} // namespace
