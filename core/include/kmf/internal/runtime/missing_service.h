// How the default of a seam says that its service is missing: once per
// service, in the debug output, with who is to provide it. Every seam table
// of the library (the runtime's neighbour services, the document's links and
// neighbours, the rendering services, ...) reports this way; the default then
// answers its error or neutral value and never claims success.
//
//   KMF_SERVICE_MISSING("CPaintServer", "rendering and views");
//
// writes "KMF40: service CPaintServer is not available (rendering and
// views)" the first time that line runs.
#pragma once

#include <atomic>
#include <string>

#include "win/debug.h"

namespace kmf {

inline void SayServiceMissing(std::atomic<bool>& said, const char* service, const char* owner)
{
    if (said.exchange(true)) return;
    const std::string text = std::string("KMF40: service ") + service + " is not available (" + owner + ")";
    OutputDebugStringA(text.c_str());
}

// Hands on a seam entry that still holds its default: the seam's name and
// the entry's (the tests' KmfReportMissingServices, kmf/runtime/library_testing.h).
using MissingReport = void (*)(const char* seam, const char* entry, void* context);

} // namespace kmf

#define KMF_SERVICE_MISSING(service, owner)                                                                            \
    do {                                                                                                               \
        static std::atomic<bool> said_{false};                                                                         \
        ::kmf::SayServiceMissing(said_, service, owner);                                                               \
    } while (0)
