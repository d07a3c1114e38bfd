// iekmf40.dll: the native drawing file (.kmf). A file is a header (magic,
// format version, flags), the document's record stream, each record framed
// by its byte length, and a trailer with the record count, the stream's
// length and a CRC-32 over everything before it. Saving is atomic: the new
// file is written beside the old one under a new name, synced and renamed
// over it; a save that fails or is interrupted leaves the old file as it was.
#pragma once

#include <cstddef>

#include "win/types.h"
#include "win/unknwn.h"

#define IEKMF_API KV_EXTERN_C KV_EXPORT

// File layout (all words little-endian).
inline constexpr unsigned char kKmfMagic[8] = {0x89, 'K', 'M', 'F', '\r', '\n', 0x1A, '\n'};
inline constexpr unsigned char kKmfTrailerMagic[8] = {'K', 'M', 'F', 'E', 'N', 'D', 0, 0};
inline constexpr DWORD kKmfFormatVersion = 1;
inline constexpr size_t kKmfHeaderSize = 16;  // magic, version, flags
inline constexpr size_t kKmfTrailerSize = 24; // magic, stream bytes (64-bit), record count, CRC-32
// No file of the format is larger; a bigger one is refused unread.
inline constexpr unsigned long long kKmfMaxFileSize = 1ull << 31;

// Header flags: none are defined yet; a reader ignores those it does not
// know, a writer writes 0.

// Errors, besides E_INVALIDARG, E_OUTOFMEMORY and the system's file errors
// (HRESULT_FROM_WIN32 of the errno-mapped code).
#define KMFFILE_E_NOT_NATIVE KV_HR(0x80040301u) // not a file of this format
#define KMFFILE_E_VERSION KV_HR(0x80040302u)    // made by a newer version
#define KMFFILE_E_TRUNCATED KV_HR(0x80040303u)  // ends before its trailer
#define KMFFILE_E_CHECKSUM KV_HR(0x80040304u)   // bytes changed since it was written
#define KMFFILE_E_RECORD KV_HR(0x80040305u)     // a record that does not hold together
#define KMFFILE_E_CONTENT KV_HR(0x80040306u)    // a record the document refused
#define KMFFILE_E_TOO_LARGE KV_HR(0x80040307u)

// Writes the whole document to path, atomically.
IEKMF_API HRESULT KmfFileSave(IUnknown* document, const char* path);
// Reads path into document, which should be a new document made for
// loading (no pages). Every byte of the file is checked (framing, sizes,
// checksum) before the document is touched.
IEKMF_API HRESULT KmfFileLoad(IUnknown* document, const char* path);
// The same over bytes in memory.
IEKMF_API HRESULT KmfFileLoadBytes(IUnknown* document, const void* bytes, size_t size);
// The container check alone: S_OK for a whole, unchanged file of this format
// (or a whole private block, kmf/records/drawing_block.h, which a drop on a
// folder makes a file of).
IEKMF_API HRESULT KmfFileCheck(const void* bytes, size_t size);
// The content test of the filter: TRUE when the bytes begin like a file of
// this format or a private block.
IEKMF_API BOOL KmfFileIsNative(const void* bytes, size_t size);
// The filter of the format for the core's filter list ("KMF40", the working
// filter CLSID_NativeFilter served by DllGetClassObject): index 0 gives its
// description with one reference, any other index S_FALSE
// (KMF_FILTER_INFO_ENTRY, kmf/interfaces/filters.h).
struct IMorFilterInfo;
IEKMF_API HRESULT KmfGetFilterInfo(ULONG index, IMorFilterInfo** out);
// A sentence for a user, for any result of the functions above.
IEKMF_API const char* KmfFileErrorText(HRESULT result);
