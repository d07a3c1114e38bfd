// String resources for CKString.
//
// The resource library's module handle comes from the library start-up and
// LoadStringA from the window layer. Both are bound when the dynamic loader
// finds them (weak references), so that the string class works, without
// resources, in processes that have neither.
#include "string_resource.h"

extern "C" HINSTANCE KmfGetResourceInstExt() __attribute__((weak));
extern "C" int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) __attribute__((weak));

namespace kmf {

int LoadResourceString(UINT id, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (!LoadStringA)
        return 0;
    HINSTANCE instance = KmfGetResourceInstExt ? KmfGetResourceInstExt() : nullptr;
    const int loaded = LoadStringA(instance, id, buffer, size);
    if (loaded <= 0) {
        buffer[0] = 0;
        return 0;
    }
    return loaded < size ? loaded : size - 1;
}

}  // namespace kmf
