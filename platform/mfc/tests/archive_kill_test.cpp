// Archives stored into a replacing file by a process killed at random
// moments: the target holds the old bytes or the new ones, never a mix, and
// nothing stays beside it.
#include "kv_test_kills.h"
#include "kv_test_scratch.h"
#include "mfc/archive.h"
#include "mfc/atomic_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Stores bytes in pieces of a few sizes, as a document's records go, and
// commits; the child's end of a save.
void Store(const std::string& target, const std::vector<BYTE>& bytes)
{
    CAtomicFile file;
    if (!file.Open(target)) return;
    CArchive ar(&file, CArchive::store, 4096);
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min<size_t>(at % 3 ? 700 : 5000, bytes.size() - at);
        ar.Write(bytes.data() + at, UINT(n));
        at += n;
    }
    ar.Close();
    file.Commit();
}

TEST(ArchiveKills, StoresKilledAtRandomLeaveTheOldBytesOrTheNew)
{
    std::string folder = (KvTestScratch() / "kv-archive-kills-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string target = (std::filesystem::path(folder) / "doc.bin").string();
    std::vector<BYTE> bytes[2] = {std::vector<BYTE>(300000, 'a'), std::vector<BYTE>(200000, 'b')};
    for (size_t i = 0; i < bytes[1].size(); i += 97) bytes[1][i] = BYTE(i);
    Store(target, bytes[0]);
    ASSERT_EQ(Contents(target), bytes[0]);
    auto save = [&](int n) { Store(target, bytes[n % 2]); };
    kvtest::KillSavesAtRandom(60, save, [&](int round) {
        const std::vector<BYTE> now = Contents(target);
        EXPECT_TRUE(now == bytes[0] || now == bytes[1]) << "neither whole, round " << round;
        kvtest::ExpectNothingLeftBeside(folder, "doc.bin", [&] { save(0); });
    });
    std::filesystem::remove_all(folder);
}

} // namespace
