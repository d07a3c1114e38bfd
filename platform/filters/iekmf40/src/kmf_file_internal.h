// The native file's functions inside the filter, and the probe through
// which the tests stop a save at a chosen point (a child process kills
// itself there). Internal to platform/filters/iekmf40.
#pragma once

#include <cstddef>
#include <cstdint>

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

std::uint32_t Crc32(std::uint32_t crc, const void* data, size_t size);
HRESULT Save(IUnknown* document, const char* path);
HRESULT Load(IUnknown* document, const char* path);
HRESULT LoadBytes(IUnknown* document, const void* bytes, size_t size);
HRESULT Check(const void* bytes, size_t size);

} // namespace kmf::file
