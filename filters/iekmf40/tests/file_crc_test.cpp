// The native file's checksum against zlib's CRC-32, which files saved by
// every earlier build carry: random bytes of every length up to a few
// blocks, at every alignment, continued from random sums, and a file's
// worth summed in pieces.
#include "file_crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

TEST(FileCrc, EqualsTheCrcOfZlib)
{
    std::uint32_t s = 1234567;
    auto next = [&] { return s = s * 1103515245u + 12345u; };
    std::vector<unsigned char> bytes(4096 + 64);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(next() >> 16);
    for (size_t size = 0; size <= 600; ++size)
        for (size_t offset = 0; offset < 16; offset += 1 + size % 5) {
            const std::uint32_t from = size % 3 ? next() : 0;
            const unsigned char* p = bytes.data() + offset;
            ASSERT_EQ(kmf::file::FileCrc(from, p, size), static_cast<std::uint32_t>(crc32_z(from, p, size)))
                << size << " bytes at " << offset;
        }
    for (size_t size : {size_t(1000), size_t(4095), size_t(4096), size_t(4097)})
        EXPECT_EQ(kmf::file::FileCrc(0, bytes.data() + 3, size),
                  static_cast<std::uint32_t>(crc32_z(0, bytes.data() + 3, size)));
    // Four megabytes in pieces of odd sizes, as the writer sums its buffers.
    std::vector<unsigned char> file(4u << 20);
    for (unsigned char& b : file) b = static_cast<unsigned char>(next() >> 16);
    std::uint32_t crc = 0;
    for (size_t at = 0, piece = 1; at < file.size(); at += piece, piece = piece * 7 % 70001 + 1)
        crc = kmf::file::FileCrc(crc, file.data() + at, std::min(piece, file.size() - at));
    EXPECT_EQ(crc, static_cast<std::uint32_t>(crc32_z(0, file.data(), file.size())));
    EXPECT_EQ(kmf::file::FileCrc(0, file.data(), file.size()), crc);
}

} // namespace
