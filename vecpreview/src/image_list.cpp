// Image handles and their records, the loading functions, the accessors and
// the library's end.
#include "internal.h"

#include "win/debug.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace kvl {
namespace {

// The list is sorted by handle; one lock guards it for every thread.
std::mutex g_listLock;
KVLImageList g_images;

// The caller must already hold g_listLock, and the pointer found is only good while that lock is
// held. Null means no record has the handle.
KVLImage* FindLocked(int handle)
{
    for (KVLImage* i = g_images.head; i; i = i->next)
        if (i->handle == handle) return i;
    return nullptr;
}

} // namespace

// The code decides what the untyped data pointer is: a metafile block is deleted, any other data
// is an interface given back to the core. A wrong code would release the wrong type.
void FreeData(const KVLImage& image)
{
    // A record has no data between CreateImage and SetImageData, and a load that fails deletes it
    // in that state.
    if (!image.data) return;
    if (image.code == KVL_FORMAT_WMF)
        FreeMetaBlock(static_cast<KVLMetaBlock*>(image.data));
    else
        CoreRelease(static_cast<IUnknown*>(image.data));
}

namespace {

// Needs the lock held. Where a neighbour is missing, the list's head or tail takes its place, so
// removing the first, last or only record needs no case of its own. The record itself is not
// freed.
void UnlinkLocked(KVLImage* image)
{
    (image->prev ? image->prev->next : g_images.head) = image->next;
    (image->next ? image->next->prev : g_images.tail) = image->prev;
}

} // namespace

bool BusyFlag::Take()
{
    // 200 sleeps of 25 ms make a wait of about five seconds; one last try follows the final sleep,
    // and false then means the flag is still held elsewhere.
    for (int poll = 0; poll < 200; ++poll) {
        if (!taken_.test_and_set(std::memory_order_acquire)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return !taken_.test_and_set(std::memory_order_acquire);
}

BusyFlag& LoadFlag()
{
    static BusyFlag flag;
    return flag;
}

BusyFlag& PreviewFlag()
{
    static BusyFlag flag;
    return flag;
}

int CreateImage(int16_t code, int width, int height, int headerValue)
{
    std::lock_guard lock(g_listLock);
    // The smallest free handle: the first gap in 1, 2, 3 ... of the sorted list.
    int handle = 1;
    KVLImage* after = nullptr;
    // With handles 1, 2 and 4 in the list the walk stops at 4 with handle 3 and after at record 2,
    // so the new record goes between them and the order holds. An empty list gives handle 1 and a
    // null after.
    for (KVLImage* i = g_images.head; i && i->handle == handle; i = i->next) {
        after = i;
        ++handle;
    }
    // Handles leave the library as a 16-bit short, so 32767 is the highest that stays positive; 0
    // tells the caller that none is free.
    if (handle > 32767) return 0;
    auto* image = new KVLImage{handle, code, width, height, headerValue, 0, nullptr, after, nullptr};
    image->next = after ? after->next : g_images.head;
    (after ? after->next : g_images.head) = image;
    (image->next ? image->next->prev : g_images.tail) = image;
    return handle;
}

bool SetImageData(int handle, int dataSize, void* data)
{
    std::lock_guard lock(g_listLock);
    KVLImage* image = FindLocked(handle);
    if (!image) return false;
    image->dataSize = dataSize;
    image->data = data;
    return true;
}

bool FindImage(int handle, KVLImage* out)
{
    if (handle == 0) return false;
    std::lock_guard lock(g_listLock);
    KVLImage* image = FindLocked(handle);
    if (!image) return false;
    *out = *image;
    return true;
}

bool DeleteImage(int handle)
{
    KVLImage* image;
    {
        // Only the unlinking is done under the lock. Once unlinked, the record can't be found by a
        // second delete of the same handle, so its data is freed once.
        std::lock_guard lock(g_listLock);
        image = FindLocked(handle);
        if (!image) return false;
        UnlinkLocked(image);
    }
    FreeData(*image);
    delete image;
    return true;
}

int DeleteAllImages()
{
    int freed = 0;
    for (;;) {
        KVLImage* image;
        {
            // The lock is taken anew for each record and is not held while the data is freed. The
            // break on an empty list leaves the outer loop.
            std::lock_guard lock(g_listLock);
            image = g_images.tail;
            if (!image) break;
            UnlinkLocked(image);
        }
        FreeData(*image);
        delete image;
        ++freed;
    }
    return freed;
}

namespace {

// The library's end, when the process unloads it.
struct Detach {
    ~Detach()
    {
        // The images go first, because those of the core hold its interfaces and must be released
        // while the core library is still loaded.
        const int freed = DeleteAllImages();
        char text[64];
        std::snprintf(text, sizeof text, "KVL32: Free %d images !\n", freed);
        OutputDebugStringA(text);
        FreeCoreAtDetach();
    }
} g_detach;

} // namespace

} // namespace kvl

using namespace kvl;

KVL_API short WINAPI KVLLoadImage(const char* path, int flag)
{
    return KVLLoadImageOffset2(path, 0, 0, flag);
}

KVL_API short WINAPI KVLLoadImageOffset(const char* path, int offset, int flag)
{
    return KVLLoadImageOffset2(path, offset, 0, flag);
}

KVL_API short WINAPI KVLLoadImageOffset2(const char* path, int offset, int wmfSize, int flag)
{
    (void)flag;
    if (!path) return 0;
    EnsureStarted();
    if (!LoadFlag().Take()) return 0;
    // Declared only after Take has succeeded, so each later return gives the flag back, while a
    // caller that timed out never clears a flag held by another thread.
    struct Release {
        ~Release() { LoadFlag().Release(); }
    } release;

    // Without a positive offset the format is judged through the extension call, else through the
    // call that is given the offset.
    const short code = offset < 1 ? KVLGetFormatFileExt(path) : KVLGetFormatFileOffset(path, offset);
    if (code == 0) return 0;
    KVLFormatInfo info;
    if (ReadInfo(code, path, offset < 0 ? 0 : offset, &info) != 0) return 0;
    // Lets the caller state the length of a metafile embedded in a larger file; ReadMetafile still
    // checks it against the file's end.
    if (wmfSize > 0 && code == KVL_FORMAT_WMF) info.dataSize = wmfSize;

    // The handle is taken before the picture is read, so a full list fails early. Until
    // SetImageData runs, the record is in the list with null data.
    const int handle = CreateImage(code, info.width, info.height, info.headerValue);
    if (!handle) return 0;
    int result = 2;
    int dataSize = 0;
    void* data = nullptr;
    if (code == KVL_FORMAT_WMF) {
        KVLMetaBlock* block = nullptr;
        result = ReadMetafile(path, offset < 0 ? 0 : offset, info, &block);
        if (result == 0) {
            data = block;
            dataSize = static_cast<int>(block->bits.size());
        }
    } else {
        IUnknown* transfer = nullptr;
        result = CoreImport(path, &transfer);
        if (result == 0) data = transfer;
    }
    if (result != 0) {
        DeleteImage(handle);
        return 0;
    }
    if (!SetImageData(handle, dataSize, data)) {
        // Another thread deleted the handle before it was handed out.
        KVLImage orphan{};
        orphan.code = code;
        orphan.data = data;
        FreeData(orphan);
        return 0;
    }
    return static_cast<short>(handle);
}

KVL_API short WINAPI KVLDeleteImage(int image)
{
    if (image == 0) return 0;
    return DeleteImage(image) ? 1 : 0;
}

// A size as the 16-bit result: a placeable box of opposite corners far
// apart spans more than 32767 units and would wrap negative.
static short SizeOf16(int size)
{
    // The value is widened before it is negated, as the lowest int has no positive counterpart in
    // an int. -500 becomes 500 and -40000 becomes 32767.
    return static_cast<short>(std::clamp(size < 0 ? -static_cast<long long>(size) : size, 0LL, 32767LL));
}

KVL_API short WINAPI KVLWidth(int image)
{
    KVLImage found;
    return FindImage(image, &found) ? SizeOf16(found.width) : 0;
}

KVL_API short WINAPI KVLHeight(int image)
{
    KVLImage found;
    return FindImage(image, &found) ? SizeOf16(found.height) : 0;
}

KVL_API short WINAPI KVLStretchDraw(HDC dc, int x1, int y1, int x2, int y2, int image)
{
    KVLImage found;
    if (!FindImage(image, &found)) return 0;
    if (found.code == KVL_FORMAT_WMF)
        return DrawMetaBlock(static_cast<const KVLMetaBlock*>(found.data), dc, x1, y1, x2, y2) ? 1 : 0;
    // The core's own result is passed on here, unlike the 1 or 0 of a metafile.
    return static_cast<short>(CoreDraw(static_cast<IUnknown*>(found.data), dc, RECT{x1, y1, x2, y2}));
}

KVL_API short WINAPI KVLGetMetafile(METAFILEPICT* mfp, int image)
{
    KVLImage found;
    if (!mfp || !FindImage(image, &found)) return 0;
    if (found.code == KVL_FORMAT_WMF)
        return MetaBlockPicture(static_cast<const KVLMetaBlock*>(found.data), mfp) ? 1 : 0;
    return static_cast<short>(CoreMetafile(static_cast<IUnknown*>(found.data), mfp));
}

KVL_API short WINAPI KVLBreakLoad()
{
    return 0;
}
