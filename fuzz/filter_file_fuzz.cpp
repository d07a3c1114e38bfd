// A filter file of the filter host's folders (any bytes): its "#@gui" lines
// declare the entries, categories and parameters, and the interpreter reads
// its command definitions. The scan must accept or refuse the file whole,
// and every entry it keeps must have a name and open as a filter.
#include "kpi32.h"
#include "scratch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

extern "C" const int KvFuzzReplayRuns = 600;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kvfuzz::Scratch scratch;
    static const std::string folder = [] {
        const std::string f = scratch.path("filters");
        ::mkdir(f.c_str(), 0700);
        return f;
    }();
    scratch.write("filters/input.gmic", std::string_view(reinterpret_cast<const char*>(data), size));
    HKPIHOST host = nullptr;
    if (KPICreateHost(&host) != KPI_OK) std::abort();
    const int added = KPIAddFolder(host, folder.c_str());
    UINT count = 0;
    KPICountFilters(host, &count);
    // A refused file leaves no entry behind.
    if (added != KPI_OK && count != 0) std::abort();
    for (UINT n = 0; n < count; ++n) {
        const char* category = nullptr;
        const char* name = KPIFilterName(host, n, &category);
        if (!name || !*name || !category) std::abort();
    }
    if (KPIFilterName(host, count, nullptr)) std::abort();
    KPIFreeHost(host);
    return 0;
}
