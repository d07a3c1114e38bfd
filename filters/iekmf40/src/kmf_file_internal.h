// The native file's functions inside the filter, and the probe through
// which the tests stop a save at a chosen point (a child process kills
// itself there). Internal to filters/iekmf40.
#pragma once

#include <cstddef>
#include <vector>

#include "win/types.h"
#include "win/unknwn.h"

namespace kmf::file {

enum : int {
    SAVE_STAGE_OPENED = 1,  // the new file exists, empty
    SAVE_STAGE_WRITTEN = 2, // bytes (the second argument) are written
    SAVE_STAGE_SYNCED = 3,  // the new file is whole and on disk
    SAVE_STAGE_RENAMED = 4, // it has replaced the old one
};
using SaveProbe = void (*)(int stage, unsigned long long written);
// Only tests set one; null by default.
void SetSaveProbe(SaveProbe probe);

HRESULT Save(IUnknown* document, const char* path);
HRESULT Load(IUnknown* document, const char* path);
HRESULT LoadBytes(IUnknown* document, const void* bytes, size_t size);
HRESULT Check(const void* bytes, size_t size);

// One record of checked bytes.
struct RecordSpan {
    const unsigned char* bytes;
    DWORD size;
};
// The records of a whole native file, or of a private block (the size its
// header states, inside the bytes), checked to the last byte;
// KMFFILE_E_NOT_NATIVE for bytes that are neither.
HRESULT ParseRecords(const void* bytes, size_t size, std::vector<RecordSpan>* records);
// True when the bytes begin with a valid private-block header.
bool IsBlock(const void* bytes, size_t size);
// Appends one record framed as files and blocks hold them.
bool FrameRecord(std::vector<unsigned char>* body, const void* record, DWORD extent);
// A whole native file, or a private block of a style kind, around a body of
// framed records.
HRESULT FileBytes(const std::vector<unsigned char>& body, DWORD count, std::vector<unsigned char>* out);
HRESULT BlockBytes(const std::vector<unsigned char>& body, DWORD styleKind, std::vector<unsigned char>* out);
// Writes bytes as the file at path, beside it first and renamed over it.
HRESULT SaveBytes(const char* path, const void* bytes, size_t size);

// The filter face (kmf_filter.cpp): the class object of the working filter,
// the filter's description (index 0; S_FALSE past it) and whether the
// module may go.
HRESULT GetFilterClassObject(REFCLSID clsid, REFIID iid, void** out);
HRESULT GetFilterInfo(ULONG index, struct IMorFilterInfo** out);
bool CanUnload();

} // namespace kmf::file
