// The print server's answers on a queue, through libcups: the module that
// cups_queues.h describes.
#include "cups_queues.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int kvCupsCopies(const char* queue)
{
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue, nullptr);
    if (!dest) return 1;
    int most = 1;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t* a = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "copies")) {
            int upper = 1;
            if (ippGetValueTag(a) == IPP_TAG_RANGE)
                ippGetRange(a, 0, &upper);
            else if (ippGetValueTag(a) == IPP_TAG_INTEGER)
                upper = ippGetInteger(a, 0);
            most = std::max(1, upper);
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return most;
}

// The device URI into port (size bytes with its end); its whole length.
__attribute__((visibility("default"))) int kvCupsPort(const char* queue, char* port, int size)
{
    if (size > 0) port[0] = 0;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue, nullptr);
    if (!dest) return 0;
    const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
    const int n = uri ? static_cast<int>(std::strlen(uri)) : 0;
    if (uri && size > 0) {
        const int kept = std::min(n, size - 1);
        std::memcpy(port, uri, static_cast<size_t>(kept));
        port[kept] = 0;
    }
    cupsFreeDests(1, dest);
    return n;
}

} // extern "C"
