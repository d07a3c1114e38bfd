// What the parts of the vector preview library share: the format table, the
// information record of the format readers, the image list, the metafile
// block and the core bridge.
#pragma once

#include "kvl32c.h"
#include "win/metafile.h"

#include <atomic>
#include <cstdint>
#include <string>

struct IUnknown;

namespace kvl {

constexpr int kFormatRows = 14;
constexpr int kNoSize = 299; // the size reported by formats that give none
// The first word of a placeable metafile header.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;

// What an information reader fills.
struct KVLFormatInfo {
    char name[68];
    int width;
    int height;
    int16_t unitsPerInch; // placeable metafiles only
    int headerValue;
    int16_t kind; // 1 for the older drawing format
    int16_t reserved;
    int dataSize; // the whole file, or an embedded metafile's length
};

// Runs the library's start-up once, on first use: the lists, the resource
// library and the names. Library load itself does nothing.
void EnsureStarted();
// The start-up's knowledge of IMPSI2.FLT beside the program.
bool HasPostScriptFilter();

// Information readers: 0 success, 1 file cannot be opened, 2 bad data.
int ReadInfo(int code, const char* path, int offset, KVLFormatInfo* info);
bool IsMetafileAt(const char* path, int offset);
bool IsOldDrawing(const char* path);
bool IsNativeDrawing(const char* path);
// The 92-byte header of a plain native drawing; false when it is not one.
bool ReadNativeHeader(const char* path, uint8_t header[92]);

// ---- native drawings kept as storages (native_storage.cpp) ----------------------------------
constexpr int kStorageHeaderSize = 84;
// Whether path is a storage of the platform (whatever it holds).
bool IsStorageFile(const char* path);
// The first bytes of a drawing storage's "Header" stream; false when path is
// no storage or its Header is missing, short or not a drawing's.
bool ReadStorageHeader(const char* path, uint8_t header[kStorageHeaderSize]);
// The picture of the storage's "preview.bmp" stream, read with breaks of the
// bitmap library locked; 0 when there is none.
short StoragePreviewImage(const char* path);
// A path's file name without folder and extension, and its extension with
// the dot, lower case.
// The path with backslashes turned into slashes ("" for null).
std::string NativePath(const char* path);
std::string FileStem(const char* path);
std::string FileExtLower(const char* path);
int64_t FileLength(const char* path);

// A metafile image's data.
struct KVLMetaBlock {
    int hasSize;
    float widthMm;
    float heightMm;
    std::basic_string<uint8_t> bits; // header and records, no placeable header
};

struct KVLImage {
    int handle;
    int16_t code;
    int width;
    int height;
    int headerValue;
    int dataSize;
    void* data; // 1010: KVLMetaBlock*; others: the core's data-transfer interface
    KVLImage* prev;
    KVLImage* next;
};

// The loaded images, by ascending handle.
struct KVLImageList {
    KVLImage* head = nullptr;
    KVLImage* tail = nullptr;
};

// The image list (locked inside). Create takes the smallest free handle and
// returns a copy-free reference valid until the handle is deleted.
int CreateImage(int16_t code, int width, int height, int headerValue);
// Fills the fields of an image under the list's lock; false when the handle
// names no image.
bool SetImageData(int handle, int dataSize, void* data);
// A snapshot of an image's fields; false when the handle names no image.
bool FindImage(int handle, KVLImage* out);
// Unlinks the image and frees its data; false when the handle names none.
bool DeleteImage(int handle);
// Frees an image's data by its code.
void FreeData(const KVLImage& image);
// Frees every image from the tail; the number freed.
int DeleteAllImages();

// A busy flag waited for with 200 polls of 25 ms, taken by test-and-set.
class BusyFlag {
public:
    bool Take();
    void Release() { taken_.clear(std::memory_order_release); }

private:
    std::atomic_flag taken_ = ATOMIC_FLAG_INIT;
};
BusyFlag& LoadFlag();
BusyFlag& PreviewFlag();

// ---- metafiles (code 1010) ----------------------------------------------------------------
// 0 and a new block, 1 (cannot open) or 2 (short read).
int ReadMetafile(const char* path, int offset, const KVLFormatInfo& info, KVLMetaBlock** out);
void FreeMetaBlock(KVLMetaBlock* block);
BOOL DrawMetaBlock(const KVLMetaBlock* block, HDC dc, int x1, int y1, int x2, int y2);
BOOL MetaBlockPicture(const KVLMetaBlock* block, METAFILEPICT* mfp);

// ---- the core library (codes 1020-1120) ------------------------------------------------------
// 0 and the data-transfer interface, 2 failure, 8 nothing imported.
int CoreImport(const char* path, IUnknown** data);
int CoreDraw(IUnknown* data, HDC dc, const RECT& target);
int CoreMetafile(IUnknown* data, METAFILEPICT* mfp);
void CoreRelease(IUnknown* data);
// The core library while loaded, else null.
HMODULE CoreModule();
void FreeCoreAtDetach();

} // namespace kvl
