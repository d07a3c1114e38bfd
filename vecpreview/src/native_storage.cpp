// Native drawings kept as storages: the "Header" stream that tells one, and
// the stored preview in its "preview.bmp" stream. The platform's storages
// are its own SQLite databases; a database of another program, or a
// compound file of another system, is no storage here and no drawing.
#include "internal.h"

#include "kbl32c.h"
#include "win/codepage.h"
#include "win/storage.h"

#include <cstring>

namespace kvl {
namespace {

constexpr uint32_t kHeaderKey = 0x24522690u;
constexpr uint32_t kHeaderMaxVersion = 0x30000u;

uint32_t Word32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Read-only and exclusive, as a drawing's reader opens it; null when path is
// no storage of the platform.
IStorage* OpenDrawingStorage(const char* path)
{
    if (!path) return nullptr;
    const std::u16string name = kvUtf8ToWide(NativePath(path).c_str());
    if (StgIsStorageFile(name.c_str()) != S_OK) return nullptr;
    IStorage* storage = nullptr;
    if (StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage) != S_OK)
        return nullptr;
    return storage;
}

IStream* OpenStream(IStorage* storage, const WCHAR* name)
{
    IStream* stream = nullptr;
    if (storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK) return nullptr;
    return stream;
}

} // namespace

bool IsStorageFile(const char* path)
{
    if (!path) return false;
    const std::u16string name = kvUtf8ToWide(NativePath(path).c_str());
    return StgIsStorageFile(name.c_str()) == S_OK;
}

bool ReadStorageHeader(const char* path, uint8_t header[kStorageHeaderSize])
{
    IStorage* storage = OpenDrawingStorage(path);
    if (!storage) return false;
    bool valid = false;
    if (IStream* stream = OpenStream(storage, u"Header")) {
        ULONG got = 0;
        valid = stream->Read(header, kStorageHeaderSize, &got) == S_OK && got == kStorageHeaderSize &&
                Word32(header + 4) == kHeaderKey && Word32(header + 8) <= kHeaderMaxVersion;
        stream->Release();
    }
    storage->Release();
    return valid;
}

short StoragePreviewImage(const char* path)
{
    IStorage* storage = OpenDrawingStorage(path);
    if (!storage) return 0;
    short image = 0;
    if (IStream* stream = OpenStream(storage, u"preview.bmp")) {
        KBLLockBreakLoad(TRUE);
        image = KBLLoadImageOleStream(nullptr, stream, nullptr);
        KBLLockBreakLoad(FALSE);
        stream->Release();
    }
    storage->Release();
    return image;
}

} // namespace kvl
