// The library's one export besides its resource directory. Nothing calls
// it: it only gives the library an entry of its own.
#include "win/types.h"

extern "C" KV_EXPORT void KMEPrintResLink() {}
