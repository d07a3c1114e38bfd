// The archive over files: bytes stored come back across buffer boundaries,
// reads past the end come back short, and a replacing file changes its
// target only when committed.
#include "mfc/archive.h"
#include "kv_test_scratch.h"
#include "mfc/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Fixture that gives a test its own new directory, made in SetUp and removed with all its contents
// in TearDown, so no test meets files left by another.
class ArchiveFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the template has to be a writable string;
        // afterwards pattern holds the real directory name.
        std::string pattern = (KvTestScratch() / "kv_archive_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::vector<BYTE> Contents(const std::filesystem::path& path)
    {
        // Stream buffer iterators take raw bytes without skipping white space. A file that cannot
        // be opened gives an empty vector, the same as an empty file.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path m_dir;
};

std::vector<BYTE> Pattern(size_t n)
{
    std::vector<BYTE> v(n);
    // The second term shifts the pattern by one every 251 bytes, so blocks 256 bytes apart differ
    // and a swapped or repeated block shows: v[0] is 0 but v[256] is 1792 + 1, cut to 1.
    for (size_t i = 0; i < n; ++i) v[i] = BYTE(i * 7 + i / 251);
    return v;
}

TEST_F(ArchiveFiles, WritesOfEverySizeAroundTheBufferComeBackInPieces)
{
    const std::vector<BYTE> data = Pattern(100000);
    // Pieces below, at and above the 16-byte buffer, and one far above it.
    const UINT pieces[] = {1, 15, 16, 17, 3, 32, 5000, 1, 16};
    const std::string path = (m_dir / "a.bin").string();
    {
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store, 16);
        EXPECT_TRUE(ar.IsStoring());
        size_t at = 0;
        for (size_t i = 0; at < data.size(); ++i) {
            // The minimum trims the last piece. One round of the table is 5101 bytes, so 19 rounds
            // and six more pieces leave 2997 bytes where the table says 5000.
            const UINT n = std::min<UINT>(pieces[i % std::size(pieces)], UINT(data.size() - at));
            ar.Write(data.data() + at, n);
            at += n;
        }
        // Closed before Error is read, so that a failure while passing on the last held bytes
        // would be seen too.
        ar.Close();
        EXPECT_EQ(ar.Error(), 0);
    }
    EXPECT_EQ(Contents(path), data);

    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    EXPECT_EQ(file.GetLength(), data.size());
    CArchive ar(&file, CArchive::load, 16);
    EXPECT_TRUE(ar.IsLoading());
    std::vector<BYTE> back(data.size());
    size_t at = 0;
    // Starting at index 3 makes the reads end at 17, 20 and 52 where the writes ended at 1, 16 and
    // 32, so reads run across the boundaries of the writes.
    for (size_t i = 3; at < back.size(); ++i) {
        const UINT n = std::min<UINT>(pieces[i % std::size(pieces)], UINT(back.size() - at));
        ASSERT_EQ(ar.Read(back.data() + at, n), n) << "at " << at;
        at += n;
    }
    EXPECT_EQ(back, data);
}

TEST_F(ArchiveFiles, AReadPastTheEndComesBackShortAndThenEmpty)
{
    const std::vector<BYTE> data = Pattern(4100); // four bytes past a 4096-byte buffer
    const std::string path = (m_dir / "b.bin").string();
    {
        // Declared before the archive and so destroyed after it: the archive's destructor still
        // needs an open file to write its held bytes to.
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store);
        ar.Write(data.data(), UINT(data.size()));
    } // the archive's end passes the rest on
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    CArchive ar(&file, CArchive::load);
    std::vector<BYTE> back(5000);
    EXPECT_EQ(ar.Read(back.data(), 4090), 4090u);
    // Of 4100 bytes 4090 are taken, so 10 remain: six from the first 4096 and the four after them,
    // which need another fill of the buffer.
    EXPECT_EQ(ar.Read(back.data() + 4090, 100), 10u);
    // Nothing may be stored by this read, since it points at the first byte, which is compared
    // below.
    EXPECT_EQ(ar.Read(back.data(), 1), 0u);
    EXPECT_EQ(ar.Error(), 0); // the end, not a failure
    back.resize(data.size());
    EXPECT_EQ(back, data);
}

TEST_F(ArchiveFiles, AStoringArchiveHoldsBytesUntilFlushed)
{
    const std::string path = (m_dir / "c.bin").string();
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
    CArchive ar(&file, CArchive::store, 64);
    const std::vector<BYTE> data = Pattern(40);
    ar.Write(data.data(), 40);
    // The 40 bytes fit in the 64-byte buffer, so none of them has reached the file yet.
    EXPECT_EQ(file.GetLength(), 0u);
    ar.Flush();
    EXPECT_EQ(file.GetLength(), 40u);
    BYTE none[4];
    EXPECT_EQ(ar.Read(none, 4), 0u); // storing archives do not read
}

TEST_F(ArchiveFiles, FailuresAreTheSystemsReasons)
{
    CFile missing;
    int error = 0;
    EXPECT_FALSE(missing.Open((m_dir / "none" / "x").string(), CFile::modeRead, &error));
    EXPECT_EQ(error, ENOENT);

    CFile folder;
    // A directory can be opened for reading on POSIX systems, so the failure must come from the
    // check and from the read.
    ASSERT_TRUE(folder.Open(m_dir.string(), CFile::modeRead));
    EXPECT_EQ(folder.CheckRegular(), EISDIR);
    CArchive ar(&folder, CArchive::load);
    BYTE b[8];
    EXPECT_EQ(ar.Read(b, sizeof b), 0u);
    // The count of 0 looks the same as the end of a file; the error code is what tells them apart.
    EXPECT_EQ(ar.Error(), EISDIR);
}

TEST_F(ArchiveFiles, AReplacingFileChangesItsTargetOnlyWhenCommitted)
{
    const std::filesystem::path target = m_dir / "doc.bin";
    // The unnamed stream is destroyed at the end of this statement, so the old text is on disk
    // before the replacing file opens.
    std::ofstream(target, std::ios::binary) << "old";
    const std::vector<BYTE> data = Pattern(9000);
    {
        CAtomicFile file;
        ASSERT_TRUE(file.Open(target.string()));
        CArchive ar(&file, CArchive::store);
        ar.Write(data.data(), UINT(data.size()));
        ar.Close();
        EXPECT_EQ(file.GetLength(), data.size());
    } // dropped uncommitted
    EXPECT_EQ(Contents(target), std::vector<BYTE>({'o', 'l', 'd'}));
    // The default-made iterator is the end, so this counts directory entries: just the target,
    // with no working file left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);

    CAtomicFile file;
    ASSERT_TRUE(file.Open(target.string()));
    CArchive ar(&file, CArchive::store);
    ar.Write(data.data(), UINT(data.size()));
    // Closing first hands the buffered tail to the file; a commit before it would put an
    // incomplete file in place.
    ar.Close();
    EXPECT_EQ(file.Commit(), 0);
    EXPECT_EQ(Contents(target), data);

    CAtomicFile nowhere;
    int error = 0;
    EXPECT_FALSE(nowhere.Open((m_dir / "none" / "x").string(), &error));
    EXPECT_NE(error, 0);
}

} // namespace
