// Images behind 16-bit handles.
//
// Handles are handed out round the table, so that a freed handle comes back
// only after every other one has been used: a caller holding a stale handle
// gets an error for as long as possible instead of someone else's image.
// The table holds shared references: a call takes its own reference under
// the lock and works without it, so a long load or resample never blocks
// other threads and a concurrent delete cannot pull the pixels away.
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>

#include "image_store.h"
#include "win/errors.h"
#include "win/gdi_surface.h"

namespace kbl {
namespace {

constexpr int kMaxHandle = SHRT_MAX; // handles 1 .. 32767

struct Table {
    std::mutex lock;
    ImagePtr slots[kMaxHandle + 1];
    int last = 0;
};

Table& TheTable()
{
    static Table* table = new Table; // lives as long as the process
    return *table;
}

// The pixel block of the last large picture deleted, kept for the next one
// of the same size and depth: a viewer opens picture after picture from one
// camera, and fresh memory costs the kernel a fault and a zeroing per page,
// about a third of decoding a photograph. One block at most, and none above
// kSpareMaxBytes, so that little memory stays held.
constexpr size_t kSpareMinBytes = size_t(8) << 20;
constexpr size_t kSpareMaxBytes = size_t(256) << 20;

struct Spare {
    std::mutex lock;
    HBITMAP bitmap = nullptr;
    BYTE* bits = nullptr;
    int width = 0, height = 0, bpp = 0;
};

Spare& TheSpare()
{
    static Spare* spare = new Spare; // lives as long as the process
    return *spare;
}

// Parks a block; the one it replaces is deleted.
void Retire(HBITMAP bitmap, BYTE* bits, int width, int height, int bpp)
{
    Spare& s = TheSpare();
    HBITMAP old;
    {
        std::lock_guard guard(s.lock);
        old = s.bitmap;
        s.bitmap = bitmap;
        s.bits = bits;
        s.width = width;
        s.height = height;
        s.bpp = bpp;
    }
    if (old) DeleteObject(old);
}

// The spare block when it fits the picture exactly.
HBITMAP TakeSpare(int width, int height, int bpp, BYTE** bits)
{
    Spare& s = TheSpare();
    std::lock_guard guard(s.lock);
    if (!s.bitmap || s.width != width || s.height != height || s.bpp != bpp) return nullptr;
    HBITMAP b = s.bitmap;
    *bits = s.bits;
    s.bitmap = nullptr;
    s.bits = nullptr;
    return b;
}

} // namespace

Image::~Image()
{
    if (mask && mask->maskOf == this) mask->maskOf = nullptr;
    if (!bitmap || attached) return;
    const size_t size = SizeBytes();
    if (size >= kSpareMinBytes && size <= kSpareMaxBytes)
        Retire(bitmap, bits, width, height, bpp);
    else
        DeleteObject(bitmap);
}

bool SizeAllowed(std::int64_t width, std::int64_t height, int bpp)
{
    if (width <= 0 || height <= 0 || width > KBL_MAX_SIDE || height > KBL_MAX_SIDE) return false;
    const std::int64_t stride = (width * bpp + 31) / 32 * 4;
    return static_cast<std::uint64_t>(stride * height) <= KBL_MAX_BYTES;
}

bool DataCanHold(std::uint64_t bytes, std::int64_t width, std::int64_t height, std::uint64_t pixelsPerByte)
{
    constexpr std::uint64_t kFreePixels = 4u << 20;
    if (width <= 0 || height <= 0) return false;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return pixels <= kFreePixels || pixels / pixelsPerByte <= bytes;
}

ImagePtr NewImage(int width, int height, int bpp, bool cleared)
{
    if ((bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) || !SizeAllowed(width, height, bpp)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ImagePtr image(new (std::nothrow) Image);
    if (!image) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    image->width = width;
    image->height = height;
    image->bpp = bpp;
    image->stride = KBLCalcScanBytes(width, bpp);
    BITMAPINFOHEADER& h = image->Header();
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(image->SizeBytes());
    const int entries = image->PaletteSize();
    h.biClrUsed = static_cast<DWORD>(entries);
    for (int i = 0; i < entries; ++i) {
        const BYTE grey = static_cast<BYTE>(i * 255 / (entries - 1));
        image->Table()[i] = RGBQUAD{grey, grey, grey, 0};
    }
    const size_t size = image->SizeBytes();
    if (size >= kSpareMinBytes && (image->bitmap = TakeSpare(width, height, bpp, &image->bits))) {
        if (cleared) std::memset(image->bits, 0, size);
        SyncPalette(*image);
        return image;
    }
    void* bits = nullptr;
    image->bitmap =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(image->info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!image->bitmap || !bits) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    image->bits = static_cast<BYTE*>(bits);
    // Large blocks are fresh, untouched mappings: huge pages make their first
    // writes (a whole photograph decoded into them) much cheaper.
    if (size >= kSpareMinBytes) {
        const size_t page = 2u << 20;
        const auto begin = (reinterpret_cast<uintptr_t>(bits) + page - 1) & ~(uintptr_t(page) - 1);
        const auto end = (reinterpret_cast<uintptr_t>(bits) + size) & ~(uintptr_t(page) - 1);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    return image;
}

ImagePtr NewLike(const Image& model)
{
    ImagePtr image = NewImage(model.width, model.height, model.bpp);
    if (!image) return nullptr;
    std::memcpy(image->Table(), model.Table(), sizeof(RGBQUAD) * static_cast<size_t>(model.PaletteSize()));
    SyncPalette(*image);
    image->xDpi = model.xDpi;
    image->yDpi = model.yDpi;
    image->Header().biXPelsPerMeter = model.Header().biXPelsPerMeter;
    image->Header().biYPelsPerMeter = model.Header().biYPelsPerMeter;
    return image;
}

ImagePtr CopyImage(const Image& source)
{
    ImagePtr image = NewLike(source);
    if (!image) return nullptr;
    for (int y = 0; y < source.height; ++y)
        std::memcpy(image->Row(y), source.Row(y), static_cast<size_t>(KBLCalcScanBytes(source.width, source.bpp)));
    image->transparentIndex = source.transparentIndex;
    if (source.mask) {
        image->mask = CopyImage(*source.mask);
        if (!image->mask) return nullptr;
        image->mask->maskOf = image.get();
    }
    return image;
}

void SyncPalette(Image& image)
{
    if (image.bpp > 8 || !image.bitmap) return;
    kvGdiSetDibColorTable(image.bitmap, 0, static_cast<UINT>(image.PaletteSize()), image.Table());
}

ImagePtr Get(short handle)
{
    if (handle <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    ImagePtr image = table.slots[handle];
    if (!image) SetLastError(ERROR_INVALID_HANDLE);
    return image;
}

short Register(ImagePtr image)
{
    if (!image) return 0;
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    for (int step = 1; step <= kMaxHandle; ++step) {
        const int h = (table.last + step - 1) % kMaxHandle + 1;
        if (!table.slots[h]) {
            table.slots[h] = std::move(image);
            table.last = h;
            return static_cast<short>(h);
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY); // every handle is in use
    return 0;
}

short Publish(ImagePtr image)
{
    return Register(std::move(image));
}

short HandleOfMask(Image& owner)
{
    if (!owner.mask) return 0;
    {
        Table& table = TheTable();
        std::lock_guard<std::mutex> lock(table.lock);
        if (owner.maskHandle > 0 && table.slots[owner.maskHandle] == owner.mask) return owner.maskHandle;
    }
    owner.maskHandle = Register(owner.mask);
    return owner.maskHandle;
}

// Removes a handle's image from the table and hands the reference over, so
// that it is released outside the lock.
ImagePtr Unregister(short handle)
{
    if (handle <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Table& table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    ImagePtr image = std::move(table.slots[handle]);
    if (!image) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (image->mask && image->maskHandle > 0 && table.slots[image->maskHandle] == image->mask)
        table.slots[image->maskHandle].reset();
    return image;
}

} // namespace kbl

using kbl::Image;
using kbl::ImagePtr;

int WINAPI KBLCalcScanBytes(int width, int bitsPerPixel)
{
    if (width <= 0 || bitsPerPixel <= 0) return 0;
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel);
    const std::uint64_t bytes = (bits + 31) / 32 * 4;
    return bytes > INT_MAX ? 0 : static_cast<int>(bytes);
}

short WINAPI KBLCreateImage(int width, int height, int bitsPerPixel)
{
    return kbl::Publish(kbl::NewImage(width, height, bitsPerPixel));
}

short WINAPI KBLCreateImageFrom(short image, int)
{
    ImagePtr source = kbl::Get(image);
    if (!source) return 0;
    return kbl::Publish(kbl::CopyImage(*source));
}

BOOL WINAPI KBLDeleteImage(short image)
{
    ImagePtr doomed = kbl::Unregister(image);
    return doomed ? TRUE : FALSE;
}

HBITMAP WINAPI KBLDeleteImageDetach(short image)
{
    ImagePtr doomed = kbl::Unregister(image);
    if (!doomed) return nullptr;
    doomed->attached = true; // the bitmap is the caller's now
    return doomed->bitmap;
}

namespace {

template <class T, class F>
T Query(short handle, T fallback, F get)
{
    ImagePtr image = kbl::Get(handle);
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
    return Query(image, DWORD{0}, [](Image& i) { return static_cast<DWORD>(i.SizeBytes()); });
}
BYTE* WINAPI KBLGetBits(short image)
{
    return Query(image, static_cast<BYTE*>(nullptr), [](Image& i) { return i.bits; });
}
HBITMAP WINAPI KBLGetBitmap(short image)
{
    return Query(image, HBITMAP{nullptr}, [](Image& i) { return i.bitmap; });
}
BITMAPINFO* WINAPI KBLGetBitmapInfoHeader(short image)
{
    return Query(image, static_cast<BITMAPINFO*>(nullptr),
                 [](Image& i) { return reinterpret_cast<BITMAPINFO*>(i.info); });
}

BOOL WINAPI KBLFillDIBColorTable(short image)
{
    return Query(image, FALSE, [](Image& i) {
        kbl::SyncPalette(i);
        return TRUE;
    });
}

BOOL WINAPI KBLSetColorToPalette(short image, int index, COLORREF colour)
{
    return Query(image, FALSE, [index, colour](Image& i) -> BOOL {
        if (index < 0 || index >= i.PaletteSize()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        i.SetColour(index, colour);
        kbl::SyncPalette(i);
        return TRUE;
    });
}

COLORREF WINAPI KBLGetColorFromPalette(short image, int index)
{
    return Query(image, COLORREF{0}, [index](Image& i) -> COLORREF {
        if (index < 0 || index >= i.PaletteSize()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return i.Colour(index);
    });
}
