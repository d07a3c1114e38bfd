// A stand-in photo-enhancement bridge for the main tool's tests: its
// enhancement inverts every channel of the 24-bit picture and answers 1.
#include "win/types.h"

namespace {

struct Picture {
    INT width;
    INT height;
    BYTE* bits;
};

struct Interface {
    DWORD size;
    DWORD reserved;
    void* word2;
    BOOL(WINAPI* autoEnhance)(Picture* picture);
    void* word4;
};

BOOL WINAPI Invert(Picture* picture)
{
    if (!picture || !picture->bits || picture->width <= 0 || picture->height <= 0) return FALSE;
    const long stride = (static_cast<long>(picture->width) * 3 + 3) & ~3L;
    for (long y = 0; y < picture->height; ++y)
        for (long x = 0; x < static_cast<long>(picture->width) * 3; ++x)
            picture->bits[y * stride + x] = static_cast<BYTE>(255 - picture->bits[y * stride + x]);
    return TRUE;
}

} // namespace

KV_EXTERN_C KV_EXPORT BOOL WINAPI VtiGetInterface(Interface* block)
{
    if (!block || block->size != sizeof *block) return FALSE;
    block->autoEnhance = &Invert;
    return TRUE;
}
