/*
 * Takes the storage helpers through one storage file: create it, write a stream, release both,
 * reopen and read the start back, then try missing streams, null arguments and a file that is no
 * storage. Name conversion to a bounded buffer is checked last.
 */
#include "thumbcache/storage_functions.h"
#include "kv_test_scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

std::string TempFolder()
{
    // mkdtemp replaces the X's in this very buffer, so t holds the final name.
    std::string t = (KvTestScratch() / "kvgal_XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    return t;
}

TEST(StorageFunctionsTest, FilesStreamsAndNames)
{
    const std::string folder = TempFolder();
    const std::string path = folder + "/dr\xC3\xA4wing.stg";
    IStorage* stg = nullptr;
    ASSERT_TRUE(CreateStorageFile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stg));
    IStream* s = nullptr;
    ASSERT_TRUE(CreateStorageStream(stg, "Comment.txt", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, &s));
    s->Write("note", 4, nullptr);
    ReleaseStream(s);
    EXPECT_EQ(ReleaseStorage(stg), 1);
    EXPECT_EQ(ReleaseStorage(nullptr), 1);

    ASSERT_TRUE(OpenStorageFile(path.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &stg));
    // Zeroed and one byte longer than the two read, which leaves a terminator for the string
    // comparison.
    char head[3] = {};
    const std::u16string name = AnsiToWide("Comment.txt");
    EXPECT_EQ(ReadStreamHead(stg, name.c_str(), head, 2), 1);
    EXPECT_STREQ(head, "no");
    EXPECT_EQ(ReadStreamHead(stg, u"missing", head, 2), 0);
    EXPECT_EQ(ReadStreamHead(nullptr, name.c_str(), head, 2), 0);
    EXPECT_FALSE(OpenStorageStream(stg, "missing", STGM_READ, &s));
    EXPECT_EQ(s, nullptr);
    ReleaseStorage(stg);

    // A plain file is never opened as a storage.
    {
        std::ofstream(folder + "/plain.kmf") << std::string(200, 'x');
    }
    // A pointer that is not null beforehand shows that a failed open resets it.
    stg = reinterpret_cast<IStorage*>(1);
    EXPECT_FALSE(OpenStorageFile((folder + "/plain.kmf").c_str(), STGM_READ, &stg));
    EXPECT_EQ(stg, nullptr);
    EXPECT_FALSE(OpenStorageFile(nullptr, STGM_READ, &stg));

    char out[8];
    EXPECT_TRUE(WideToAnsi(out, sizeof out, u"\u00e4bc"));
    EXPECT_STREQ(out, "\xC3\xA4"
                      "bc");
    // Four bytes hold three letters and the terminator; the cut is reported as false, yet the text
    // stays terminated.
    EXPECT_FALSE(WideToAnsi(out, 4, u"abcdef")) << "cut to the buffer";
    EXPECT_STREQ(out, "abc");
}

} // namespace
