// The native file's checksum: the standard CRC-32 (zlib's crc32_z gives the
// same value), folded 64 bytes at a time with carry-less multiplication
// where the processor has it. A file of 100,000 objects is 11 MB, which the
// table-driven loop takes longer to sum than the file takes to read.
// Internal to filters/iekmf40.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kmf::file {

// The CRC-32 of the bytes continuing from crc (0 to begin).
std::uint32_t FileCrc(std::uint32_t crc, const void* bytes, size_t size);
// The CRC-32 of bytes A then B from the CRC of each and the length of B.
std::uint32_t FileCrcJoin(std::uint32_t first, std::uint32_t second, unsigned long long secondSize);

} // namespace kmf::file
