// The print program's layout template as the template component reads it:
// any text is accepted or refused whole, and the verdict does not change when
// the same bytes are read again or followed by a comment line.
#include "kmeprint/layout_template.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    int line = -1;
    const BOOL first = ParseLayoutTemplate(text, size, &line);
    if (ParseLayoutTemplate(text, size, nullptr) != first) std::abort();
    if (first) {
        std::string more(text, size);
        if (!more.empty() && more.back() != '\n') more += '\n';
        more += "# end\n";
        if (!ParseLayoutTemplate(more.data(), more.size(), nullptr)) std::abort();
    } else if (line < 0) {
        std::abort();
    }
    return 0;
}
