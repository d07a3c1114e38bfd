// String resources for CKString.
//
// The resource library is the one the library start-up loaded; before
// start-up the program's own resources are read, as LoadStringA does for a
// null module.
#include "kmf/internal/runtime/string_resource.h"

#include "kmf/runtime/library.h"
#include "win/resource.h"

namespace kmf {

int LoadResourceString(UINT id, char* buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    const int loaded = LoadStringA(KmfGetResourceInstExt(), id, buffer, size);
    if (loaded <= 0) {
        buffer[0] = 0;
        return 0;
    }
    return loaded < size ? loaded : size - 1;
}

} // namespace kmf
