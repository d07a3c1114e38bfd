// Opens the print server's module beside this library when a queue is first
// asked about.
#include "cups_queues.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>

namespace kvgdi::printing {

namespace {

// Answers questions about a print queue through two functions of a separately loaded module. The
// first call to cupsCopies or cupsPort runs the load in module(), and later calls share its
// result, a failed load included. The two pointers are either both set or both null.
struct Module {
    KvCupsCopiesProc copies = nullptr;
    KvCupsPortProc port = nullptr;
};

const Module& module()
{
    static std::once_flag once;
    static Module m;
    std::call_once(once, [] {
        // The address of a function in this library yields the library's own path, whose folder
        // holds the module.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&cupsCopies), &info) == 0 || !info.dli_fname) return;
        const std::string path = (std::filesystem::path(info.dli_fname).parent_path() / kCupsQueuesModule).string();
        void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dl) return;
        m.copies = reinterpret_cast<KvCupsCopiesProc>(dlsym(dl, "kvCupsCopies"));
        m.port = reinterpret_cast<KvCupsPortProc>(dlsym(dl, "kvCupsPort"));
        if (!m.copies || !m.port) m = Module{}; // kept open for the life of the process
    });
    return m;
}

} // namespace

int cupsCopies(const char* queue)
{
    const Module& m = module();
    return m.copies ? m.copies(queue) : 1;
}

std::string cupsPort(const char* queue)
{
    const Module& m = module();
    if (!m.port) return std::string();
    std::vector<char> buf(256);
    int n = m.port(queue, buf.data(), static_cast<int>(buf.size()));
    // The module returns the full length even when it cut the text. A length of 256 already needs
    // a retry, as the end mark takes a byte.
    if (n >= static_cast<int>(buf.size())) {
        buf.resize(static_cast<size_t>(n) + 1);
        n = m.port(queue, buf.data(), static_cast<int>(buf.size()));
    }
    return n > 0 ? std::string(buf.data(), static_cast<size_t>(std::min<int>(n, static_cast<int>(buf.size()) - 1)))
                 : std::string();
}

} // namespace kvgdi::printing
