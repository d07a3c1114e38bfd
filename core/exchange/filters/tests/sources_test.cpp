// Sources, and the save choice that writes beside its target: the target is
// never truncated, a commit replaces it whole, a free without commit leaves it,
// and a save killed half way leaves nothing in the folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "filter_test_util.h"
#include "kmf/interfaces/stream.h"

using filters_test::ReadAll;
using filters_test::TempFolder;

namespace {

void WriteAll(tagMorFilterSource* source, const std::string& bytes)
{
    ASSERT_EQ(source->kind, DWORD(KMF_SOURCE_STREAM));
    ULONG done = 0;
    ASSERT_EQ(static_cast<IMorStream*>(source->data)->Write(bytes.data(), ULONG(bytes.size()), &done), S_OK);
    ASSERT_EQ(done, bytes.size());
}

TEST(FilterSave, StreamFilterWritesBesideTheTarget)
{
    TempFolder dir;
    const std::string target = dir.Write("drawing.kmf", "old contents");
    chmod(target.c_str(), 0640);
    FilterListGuard list;
    list.Register("writer", KMF_FILTER_SAVE | KMF_FILTER_WANTS_STREAM, 0, ".kmf");

    // Choosing the filter leaves the old file whole and names no temporary;
    // a free without commit leaves nothing behind.
    CLSID clsid{};
    tagMorFilterSource source{};
    ASSERT_EQ(ieFindSaveFilter(target.c_str(), &clsid, &source), S_OK);
    EXPECT_EQ(ReadAll(target), "old contents");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"drawing.kmf"});
    WriteAll(&source, "half");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"drawing.kmf"});
    ieFreeSource(&source);
    EXPECT_EQ(ReadAll(target), "old contents");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"drawing.kmf"});

    // A commit replaces the target by the new data, keeping its mode.
    ASSERT_EQ(ieFindSaveFilter(target.c_str(), &clsid, &source), S_OK);
    WriteAll(&source, "new");
    EXPECT_EQ(ReadAll(target), "old contents");
    EXPECT_EQ(ieCommitSource(&source), S_OK);
    EXPECT_EQ(source.data, nullptr);
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"drawing.kmf"});
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FilterSave, NewTargetGetsTheUsualMode)
{
    TempFolder dir;
    const std::string target = dir.path + "/fresh.kmf";
    const mode_t mask = umask(022);
    tagMorFilterSource source{};
    ASSERT_EQ(ieSourceFromTargetFile(&source, target.c_str()), S_OK);
    WriteAll(&source, "x");
    ASSERT_EQ(ieCommitSource(&source), S_OK);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(ReadAll(target), "x");
}

// A save killed while it writes, into an existing target and a new one:
// the folder holds what it held before, the old file whole.
TEST(FilterSave, KilledSaveLeavesNothing)
{
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing target" : "new target");
        TempFolder dir;
        const std::string target = existing ? dir.Write("drawing.kmf", "old") : dir.path + "/drawing.kmf";
        const std::vector<std::string> before = dir.Files();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            tagMorFilterSource source{};
            if (ieSourceFromTargetFile(&source, target.c_str()) != S_OK) _exit(1);
            const std::string half(1 << 16, 'n');
            ULONG done = 0;
            static_cast<IMorStream*>(source.data)->Write(half.data(), ULONG(half.size()), &done);
            (void)!write(ready[1], "w", 1);
            pause(); // killed here, mid-save
            _exit(2);
        }
        close(ready[1]);
        char got = 0;
        ASSERT_EQ(read(ready[0], &got, 1), 1);
        close(ready[0]);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(dir.Files(), before);
        if (existing) EXPECT_EQ(ReadAll(target), "old");
    }
}

TEST(FilterSave, FailedCommitRemovesTheTemporaryFile)
{
    TempFolder dir;
    // The target's name is taken by a folder: the rename fails.
    const std::string target = dir.path + "/busy.kmf";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    dir.Write("busy.kmf/inside", "keep");
    tagMorFilterSource source{};
    ASSERT_EQ(ieSourceFromTargetFile(&source, target.c_str()), S_OK);
    WriteAll(&source, "new");
    EXPECT_EQ(ieCommitSource(&source), E_FAIL);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"busy.kmf"});
    EXPECT_EQ(ReadAll(target + "/inside"), "keep");
    unlink((target + "/inside").c_str());
    rmdir(target.c_str());
}

TEST(FilterSave, PathFilterGetsACopyOfThePath)
{
    TempFolder dir;
    const std::string target = dir.Write("out.svg", "old");
    FilterListGuard list;
    list.Register("path writer", KMF_FILTER_EXPORT, 0, ".svg");
    CLSID clsid{};
    tagMorFilterSource source{};
    ASSERT_EQ(ieFindExportFilter(target.c_str(), &clsid, &source), S_OK);
    ASSERT_EQ(source.kind, DWORD(KMF_SOURCE_PATH));
    EXPECT_NE(source.data, static_cast<const void*>(target.c_str()));
    EXPECT_STREQ(static_cast<char*>(source.data), target.c_str());
    // A committed path source is just freed.
    EXPECT_EQ(ieCommitSource(&source), S_OK);
    EXPECT_EQ(ReadAll(target), "old");
}

TEST(FilterSource, BuildersAndFree)
{
    TempFolder dir;
    const std::string path = dir.Write("in.dat", "abc");
    tagMorFilterSource source{};
    EXPECT_TRUE(FAILED(ieSourceFromFile(&source, (dir.path + "/missing").c_str())));
    EXPECT_EQ(source.kind, DWORD(KMF_SOURCE_STREAM)); // the kind is set first
    EXPECT_EQ(source.data, nullptr);
    ieFreeSource(&source);

    FakeFilterInfo* object = FakeFilterInfo::Make("o", 0);
    ASSERT_EQ(ieSourceFromInterface(&source, object), S_OK);
    EXPECT_EQ(object->refs, 2u);
    ieFreeSource(&source);
    EXPECT_EQ(object->refs, 1u);
    // Any other kind is left alone.
    source = tagMorFilterSource{9, object};
    ieFreeSource(&source);
    EXPECT_EQ(object->refs, 1u);
    object->Release();

    // A new file source creates or truncates at once.
    ASSERT_EQ(ieSourceFromNewFile(&source, path.c_str()), S_OK);
    EXPECT_EQ(ReadAll(path), "");
    ieFreeSource(&source);
}

} // namespace
