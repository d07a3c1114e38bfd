// The batch export's stems and targets in a temporary folder: unique valid
// stems, names that would leave the folder, planted links and the three
// write modes.
#include "barcode/ui/batch_files.h"
#include "kv_test_scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Outside an anonymous namespace: the test classes derive from it.
class BatchFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (KvTestScratch() / "kv-bcui-batch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        base = tmpl;
        root = base / "out";
        fs::create_directory(root);
    }
    void TearDown() override { fs::remove_all(base); }
    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    // Writes "new" through the folder; the outcome.
    static BatchFolder::Outcome Put(const BatchFolder& f, const std::string& name, INT mode,
                                    const std::function<bool(const std::string&)>& ask = {})
    {
        int fd = -1;
        const BatchFolder::Outcome o = f.CreateFile(name, mode, ask, &fd);
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, "new", 3), 3);
            ::close(fd);
        }
        return o;
    }
    fs::path base, root;
};

TEST(BatchStems, AreValidAndUniqueInTheirFolder)
{
    UsedStems stems;
    struct Case {
        const char* name;
        const char* stem; // null: refused
    } cases[] = {
        {"A/B", "A_B"},   {"A:B", "A_B_1"}, {"A*B", "A_B_2"},         {"Box", "Box"},
        {"Box", "Box_1"}, {"..", nullptr},  {".", nullptr},           {"", nullptr},
        {" . ", nullptr}, {"..\\..", "_"},  {" .hidden. ", "hidden"}, {"a|b<c>d?\"e", "a_b_c_d__e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> got = stems.Claim(c.name);
        if (c.stem) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.stem);
        } else {
            EXPECT_FALSE(got.has_value());
        }
    }
    // A long name keeps its first 64 characters.
    const std::string seventy(69, 'x');
    EXPECT_EQ(*UsedStems().Claim(seventy + "Z"), std::string(64, 'x'));
    EXPECT_EQ(*UsedStems().Claim(std::string(63, 'y') + "AB"), std::string(63, 'y') + "A");
    // Another folder starts its own list.
    EXPECT_EQ(*UsedStems().Claim("Box"), "Box");
}

// A long name of letters beyond ASCII is cut before the letter that would
// not fit whole, so that the file name stays text: Cyrillic letters of two
// bytes, ideographs of three, an emoji of four.
TEST(BatchStems, ALongNameIsCutBetweenLetters)
{
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        std::string name;
        std::string stem;
    } cases[] = {
        {times("Ж", 40), times("Ж", 32)},   {"a" + times("Ж", 40), "a" + times("Ж", 31)},
        {times("漢", 30), times("漢", 21)}, {"ab" + times("\U0001F600", 20), "ab" + times("\U0001F600", 15)},
        {times("é", 32), times("é", 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = *UsedStems().Claim(c.name);
        EXPECT_EQ(got, c.stem);
        EXPECT_LE(got.size(), 64u);
    }
}

TEST_F(BatchFiles, GroupsThatWouldLeaveTheFolderStayInside)
{
    auto top = BatchFolder::OpenRoot(root.string());
    ASSERT_TRUE(top.has_value());
    UsedStems stems;
    for (const char* group : {"..", "../..", "/etc", "a/../.."}) {
        SCOPED_TRACE(group);
        const std::optional<std::string> stem = stems.Claim(group);
        if (!stem) continue; // refused outright
        auto sub = top->OpenSub(*stem);
        ASSERT_TRUE(sub.has_value());
        EXPECT_EQ(fs::canonical(sub->Path()).parent_path(), fs::canonical(root));
        EXPECT_EQ(Put(*sub, "code.wmf", kWriteOverwrite), BatchFolder::Outcome::Created);
    }
    EXPECT_FALSE(top->OpenSub("..").has_value());
    // Nothing was written outside the chosen folder.
    for (const auto& e : fs::directory_iterator(base)) EXPECT_EQ(e.path().filename(), "out");
}

TEST_F(BatchFiles, PlantedLinksAreNotFollowed)
{
    const fs::path outside = base / "outside";
    fs::create_directory(outside);
    Write(outside / "victim.wmf", "keep");
    fs::create_directory_symlink(outside, root / "Linked");
    fs::create_symlink(outside / "victim.wmf", root / "code.wmf");
    auto top = BatchFolder::OpenRoot(root.string());
    ASSERT_TRUE(top.has_value());
    EXPECT_FALSE(top->OpenSub("Linked").has_value());
    EXPECT_EQ(Put(*top, "code.wmf", kWriteOverwrite), BatchFolder::Outcome::Failed);
    EXPECT_EQ(Read(outside / "victim.wmf"), "keep");
    // A pipe in the target's place fails instead of blocking.
    ASSERT_EQ(::mkfifo((root / "pipe.wmf").c_str(), 0600), 0);
    EXPECT_EQ(Put(*top, "pipe.wmf", kWriteOverwrite), BatchFolder::Outcome::Failed);
}

TEST_F(BatchFiles, WriteModesTreatExistingFiles)
{
    auto top = BatchFolder::OpenRoot(root.string());
    ASSERT_TRUE(top.has_value());
    struct Case {
        INT mode;
        bool answer; // of the question in mode 1
        BatchFolder::Outcome outcome;
        const char* content;
        int questions;
    } cases[] = {
        {kWriteOverwrite, false, BatchFolder::Outcome::Created, "new", 0},
        {kWriteAsk, false, BatchFolder::Outcome::Skipped, "old", 1},
        {kWriteAsk, true, BatchFolder::Outcome::Created, "new", 1},
        {kWriteKeep, true, BatchFolder::Outcome::Skipped, "old", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Write(root / "Box.emf", "old");
        int questions = 0;
        std::string asked;
        const auto o = Put(*top, "Box.emf", c.mode, [&](const std::string& path) {
            ++questions;
            asked = path;
            return c.answer;
        });
        EXPECT_EQ(o, c.outcome);
        EXPECT_EQ(Read(root / "Box.emf"), c.content);
        EXPECT_EQ(questions, c.questions);
        if (questions) {
            EXPECT_EQ(asked, root.string() + "/Box.emf");
        }
    }
    // A new file is written in every mode without a question.
    for (INT mode : {kWriteOverwrite, kWriteAsk, kWriteKeep}) {
        const std::string name = "fresh" + std::to_string(mode) + ".bmp";
        EXPECT_EQ(Put(*top, name, mode, [](const std::string&) { return false; }), BatchFolder::Outcome::Created);
        EXPECT_EQ(Read(root / name), "new");
    }
    EXPECT_TRUE(FileExists((root / "Box.emf").c_str()));
    EXPECT_FALSE(FileExists((root / "none.emf").c_str()));
    EXPECT_FALSE(FileExists(nullptr));
}
