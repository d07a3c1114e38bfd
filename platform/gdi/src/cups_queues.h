// What the print server tells of a queue beyond Qt Print Support's listing,
// asked through libcups in a module of its own (cups_queues_module.cpp),
// which the layer opens when a queue is first asked about: libcups brings
// TLS, Kerberos and service discovery, some fifteen libraries that a
// program which never prints need not map.
#pragma once

#include <string>

// The module's entry points.
extern "C" {
using KvCupsCopiesProc = int (*)(const char* queue);
using KvCupsPortProc = int (*)(const char* queue, char* port, int size);
}

namespace kvgdi::printing {

// The module's file name, beside the layer's own library.
inline constexpr const char kCupsQueuesModule[] = "kvcups.dll";

// The queue's own copies limit (the upper end of copies-supported), or 1 when
// the server gives none (or the module is missing): the caller then repeats
// the pages itself.
int cupsCopies(const char* queue);
// The queue's device URI; empty when the server gives none.
std::string cupsPort(const char* queue);

} // namespace kvgdi::printing
