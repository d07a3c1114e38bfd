// Images behind 16-bit handles.
//
// Handles are handed out round the table, so that a freed handle comes back
// only after every other one has been used: a caller holding a stale handle
// gets an error for as long as possible instead of someone else's image.
#include <climits>
#include <cstring>
#include <new>

#include "image_store.h"
#include "win/errors.h"

namespace kbl {
namespace {

constexpr int kMaxHandle = SHRT_MAX; // handles 1 .. 32767
constexpr int kMaxSide = 65535;
constexpr std::uint64_t kMaxBytes = 1ull << 31;

struct Table {
    std::unique_ptr<Image> slots[kMaxHandle + 1];
    int last = 0;
};

Table& TheTable()
{
    static Table* table = new Table; // lives as long as the process
    return *table;
}

} // namespace

std::mutex& TableLock()
{
    static std::mutex lock;
    return lock;
}

Image* Lookup(short handle)
{
    if (handle <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Image* image = TheTable().slots[handle].get();
    if (!image) SetLastError(ERROR_INVALID_HANDLE);
    return image;
}

} // namespace kbl

using kbl::Image;

int WINAPI KBLCalcScanBytes(int width, int bitsPerPixel)
{
    if (width <= 0 || bitsPerPixel <= 0) return 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel);
    const std::uint64_t bytes = (bits + 31) / 32 * 4;
    return bytes > INT_MAX ? 0 : static_cast<int>(bytes);
}

short WINAPI KBLCreateImage(int width, int height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0 || width > kbl::kMaxSide || height > kbl::kMaxSide ||
        (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int stride = KBLCalcScanBytes(width, bitsPerPixel);
    const std::uint64_t size = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height);
    if (stride == 0 || size > kbl::kMaxBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::unique_ptr<Image> image(new (std::nothrow) Image);
    if (!image) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    try {
        image->bits.assign(static_cast<size_t>(size), 0);
        if (bitsPerPixel <= 8) {
            const int entries = 1 << bitsPerPixel;
            image->palette.resize(static_cast<size_t>(entries));
            for (int i = 0; i < entries; ++i) {
                const DWORD grey = static_cast<DWORD>(i * 255 / (entries - 1));
                image->palette[static_cast<size_t>(i)] = grey | (grey << 8) | (grey << 16);
            }
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    image->width = width;
    image->height = height;
    image->bpp = bitsPerPixel;
    image->stride = stride;

    std::lock_guard<std::mutex> lock(kbl::TableLock());
    kbl::Table& table = kbl::TheTable();
    for (int step = 1; step <= kbl::kMaxHandle; ++step) {
        const int h = (table.last + step - 1) % kbl::kMaxHandle + 1;
        if (!table.slots[h]) {
            table.slots[h] = std::move(image);
            table.last = h;
            return static_cast<short>(h);
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY); // every handle is in use
    return 0;
}

BOOL WINAPI KBLDeleteImage(short image)
{
    std::unique_ptr<Image> doomed;
    {
        std::lock_guard<std::mutex> lock(kbl::TableLock());
        if (!kbl::Lookup(image)) return FALSE;
        doomed = std::move(kbl::TheTable().slots[image]);
    }
    return TRUE;
}

namespace {

template <class T, class F>
T Query(short handle, T fallback, F get)
{
    std::lock_guard<std::mutex> lock(kbl::TableLock());
    Image* image = kbl::Lookup(handle);
    return image ? get(*image) : fallback;
}

} // namespace

int WINAPI KBLWidth(short image)
{
    return Query(image, 0, [](Image& i) { return i.width; });
}
int WINAPI KBLHeight(short image)
{
    return Query(image, 0, [](Image& i) { return i.height; });
}
int WINAPI KBLbpp(short image)
{
    return Query(image, 0, [](Image& i) { return i.bpp; });
}
int WINAPI KBLGetScanBytes(short image)
{
    return Query(image, 0, [](Image& i) { return i.stride; });
}

DWORD WINAPI KBLSizeImage(short image)
{
    return Query(image, DWORD{0}, [](Image& i) { return static_cast<DWORD>(i.bits.size()); });
}

BYTE* WINAPI KBLGetBits(short image)
{
    return Query(image, static_cast<BYTE*>(nullptr), [](Image& i) { return i.bits.data(); });
}

BOOL WINAPI KBLSetColorToPalette(short image, int index, COLORREF colour)
{
    return Query(image, FALSE, [index, colour](Image& i) -> BOOL {
        if (index < 0 || static_cast<size_t>(index) >= i.palette.size()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        i.palette[static_cast<size_t>(index)] = colour & 0xFFFFFF;
        return TRUE;
    });
}

COLORREF WINAPI KBLGetColorFromPalette(short image, int index)
{
    return Query(image, COLORREF{0}, [index](Image& i) -> COLORREF {
        if (index < 0 || static_cast<size_t>(index) >= i.palette.size()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return i.palette[static_cast<size_t>(index)];
    });
}
