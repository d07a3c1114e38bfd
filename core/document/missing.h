// How the defaults of the document's seams say that a service is missing:
// once per service, in the debug output, with who is to provide it.
#pragma once

#include <atomic>
#include <string>

#include "win/debug.h"

namespace kmf::doc {

inline void SayMissing(std::atomic<bool>& said, const char* service, const char* owner)
{
    if (said.exchange(true)) return;
    const std::string text = std::string("KMF40: service ") + service + " is not available (" + owner + ")";
    OutputDebugStringA(text.c_str());
}

} // namespace kmf::doc

#define KMF_DOC_MISSING(service, owner)                                                                                \
    do {                                                                                                               \
        static std::atomic<bool> said_{false};                                                                         \
        ::kmf::doc::SayMissing(said_, service, owner);                                                                 \
    } while (0)
