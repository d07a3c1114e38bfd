/*
 * Converts file and element names between UTF-8 and UTF-16 and wraps the structured-storage calls,
 * so that callers pass char names and test a plain result. The open and create wrappers clear the
 * caller's pointer before they test the other arguments, so an early refusal leaves it null.
 * Whoever receives a storage or stream holds a reference and gives it back through the release
 * functions or Release itself.
 */
#include "thumbcache/storage_functions.h"

#include <cstring>

std::u16string AnsiToWide(const char* text)
{
    std::u16string wide;
    if (!text) return wide;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        uint32_t c = *s;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask drops the lead byte's length bits: 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes. E2 82 AC thus starts as 2, becomes 0x82 and ends as 0x20AC.
        if (extra) c &= 0x3Fu >> extra;
        ++s;
        for (int k = 0; k < extra && *s; ++k, ++s) c = c << 6 | (*s & 0x3F);
        if (c >= 0x10000) {
            // 0x1F600 becomes the pair D83D DE00.
            wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(c);
        }
    }
    return wide;
}

// Converts the whole text first, then copies what fits: the result is false when it was cut, yet
// out is still terminated. A null text gives an empty string and true.
bool WideToAnsi(char* out, size_t capacity, const WCHAR* text)
{
    if (!out || capacity == 0) return false;
    std::string utf8;
    for (const WCHAR* p = text; p && *p; ++p) {
        uint32_t c = *p;
        // For the last unit p[1] is the NUL, which fails the range test, so nothing beyond it is
        // read.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | c >> 6);
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | c >> 12);
            utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | c >> 18);
            utf8 += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    const size_t n = std::min(utf8.size(), capacity - 1);
    std::memcpy(out, utf8.data(), n);
    out[n] = 0;
    return n == utf8.size();
}

BOOL OpenStorageFile(const char* path, DWORD mode, IStorage** out)
{
    if (!out) return FALSE;
    *out = nullptr;
    if (!path) return FALSE;
    const std::u16string name = AnsiToWide(path);
    if (StgIsStorageFile(name.c_str()) != S_OK) return FALSE;
    return StgOpenStorage(name.c_str(), nullptr, mode, nullptr, 0, out) == S_OK;
}

BOOL CreateStorageFile(const char* path, DWORD mode, IStorage** out)
{
    if (!out) return FALSE;
    *out = nullptr;
    const std::u16string name = AnsiToWide(path);
    return StgCreateDocfile(path ? name.c_str() : nullptr, mode, 0, out) == S_OK;
}

int ReleaseStorage(IStorage* storage)
{
    if (storage) storage->Release();
    return 1;
}

// The result says only that the stream opened. A short read is not reported, so ListElements
// zeroes its buffer beforehand.
int ReadStreamHead(IStorage* storage, const WCHAR* name, void* buffer, ULONG size)
{
    if (!storage) return 0;
    IStream* stream = nullptr;
    if (storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK) return 0;
    ULONG read = 0;
    stream->Read(buffer, size, &read);
    stream->Release();
    return 1;
}

BOOL OpenStorageStream(IStorage* storage, const char* name, DWORD mode, IStream** out)
{
    if (!out) return FALSE;
    *out = nullptr;
    if (!storage) return FALSE;
    return storage->OpenStream(AnsiToWide(name).c_str(), nullptr, mode, 0, out) == S_OK;
}

BOOL CreateStorageStream(IStorage* storage, const char* name, DWORD mode, IStream** out)
{
    if (!out) return FALSE;
    *out = nullptr;
    if (!storage) return FALSE;
    return storage->CreateStream(AnsiToWide(name).c_str(), mode, 0, 0, out) == S_OK;
}

int ReleaseStream(IStream* stream)
{
    if (stream) stream->Release();
    return 1;
}

BOOL DestroyStorageElement(IStorage* storage, const char* name)
{
    return storage && storage->DestroyElement(AnsiToWide(name).c_str()) == S_OK;
}
