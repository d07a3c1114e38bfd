/*
 * Runs DesignerDocument against real files in a temporary directory of its own, covering open,
 * save, save under another name and reset. The fixture makes the directory before a test and
 * removes it afterwards. Working builds a document with recognisable unsaved state and
 * ExpectWorking checks that same state, so the failure tests place the two around a call that must
 * change nothing. What reached the disk is checked by reading the file again, not by asking the
 * document.
 */
#include <gtest/gtest.h>
#include "kv_test_scratch.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "barcode/ui/designer_document.h"
#include "kbd_fixtures.h"

using namespace bcuitest;
namespace fs = std::filesystem;

namespace {

class DesignerDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string templ = (KvTestScratch() / "kv-designer-doc-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer, and m_dir can
        // only be taken from templ after the call.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        m_dir = templ;
        // The current folder belongs to the whole process; a test that changes it would otherwise
        // affect the tests after it.
        m_oldCwd = fs::current_path();
    }
    void TearDown() override
    {
        // Leave the temporary directory before deleting it, or the process would be left standing
        // in a folder that no longer exists.
        fs::current_path(m_oldCwd);
        fs::remove_all(m_dir);
    }
    // The stream is closed on return, so the caller can open the file at once. The name may
    // include a subfolder, which must already exist because ofstream creates none.
    fs::path File(const std::string& name, const std::vector<BYTE>& bytes)
    {
        const fs::path path = m_dir / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    static std::vector<BYTE> Bytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), {});
    }
    // A document with unsaved work in it.
    static DesignerDocument Working(const fs::path& path)
    {
        DesignerDocument doc;
        // Saving first gives the document a path and leaves a file without items on disk; the
        // edits below exist in memory only. EXPECT is used because ASSERT needs a function
        // returning void.
        EXPECT_TRUE(doc.SaveAs(path, KbdEditorState{}, CBarCodeItem()));
        doc.Items().emplace_back("unsaved", "", "", "", 1);
        doc.Tree().push_back(KbdTreeEntry{true, 0, 0, "work", 0});
        doc.SetSelectedKey(5);
        doc.SetKeyCounter(6);
        doc.SetModified(true);
        return doc;
    }
    // The expected values mirror Working and must be changed together with it. A failing ASSERT
    // leaves only this helper, not the test that called it.
    static void ExpectWorking(const DesignerDocument& doc, const fs::path& path)
    {
        EXPECT_EQ(doc.Path(), path);
        EXPECT_TRUE(doc.IsModified());
        ASSERT_EQ(doc.Items().size(), 1u);
        EXPECT_EQ(doc.Items()[0].szName, "unsaved");
        ASSERT_EQ(doc.Tree().size(), 1u);
        EXPECT_EQ(doc.SelectedKey(), 5);
        EXPECT_EQ(doc.KeyCounter(), 6);
    }
    fs::path m_dir;
    fs::path m_oldCwd;
};

TEST_F(DesignerDocumentTest, OpenTakesTheFilesItemsTreeAndKeys)
{
    const fs::path path = File("doc.kbl", KbdFixture(6));
    DesignerDocument doc;
    // Set beforehand so that the false expected below shows that Open clears the flag.
    doc.SetModified(true);
    ASSERT_TRUE(doc.Open(path));
    EXPECT_EQ(doc.Path(), path);
    EXPECT_FALSE(doc.IsModified());
    ASSERT_EQ(doc.Items().size(), 1u);
    EXPECT_EQ(doc.Items()[0].szName, "Box");
    EXPECT_EQ(doc.Tree().size(), 4u);
    EXPECT_EQ(doc.SelectedKey(), 2);
    EXPECT_EQ(doc.KeyCounter(), 3);
}

TEST_F(DesignerDocumentTest, FailedOpenLeavesTheDocumentAsItWas)
{
    const fs::path mine = m_dir / "mine.kbl";
    std::vector<BYTE> truncated = KbdFixture(6);
    // Losing three bytes at the end counts as Damaged, whereas a file of three bytes in all is
    // TooShort.
    truncated.resize(truncated.size() - 3);
    std::vector<BYTE> old = KbdFixture(6);
    // Only byte 13 differs from the good fixture, so the TooOld result comes from that byte alone.
    old[13] = 4;
    // A folder exists under its name but cannot be read as a file; it must give the same status as
    // a missing one.
    fs::create_directory(m_dir / "folder.kbl");
    struct Case {
        fs::path path;
        KbdStatus status;
    };
    const Case cases[] = {
        {File("truncated.kbl", truncated), KbdStatus::Damaged},
        {File("short.kbl", Hex("4B 42 44")), KbdStatus::TooShort},
        {File("text.kbl", std::vector<BYTE>(100, 'a')), KbdStatus::NotKbd},
        {File("old.kbl", old), KbdStatus::TooOld},
        {m_dir / "missing.kbl", KbdStatus::FileError},
        {m_dir / "folder.kbl", KbdStatus::FileError},
    };
    for (const Case& c : cases) {
        // A new document for each case, which also saves mine.kbl again without items, so nothing
        // carries over from the case before.
        DesignerDocument doc = Working(mine);
        const KbdResult r = doc.Open(c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_FALSE(r.detail.empty());
        ExpectWorking(doc, mine);
        // A later save still goes to the document's own file, with its work.
        ASSERT_TRUE(doc.Save(KbdEditorState{}, CBarCodeItem()));
        KbdDocument saved;
        // Working wrote this file with no items, so the one item found now can only come from the
        // Save just made.
        ASSERT_TRUE(ReadKbdFile(mine, &saved));
        ASSERT_EQ(saved.items.size(), 1u);
        EXPECT_EQ(saved.items[0].szName, "unsaved");
    }
}

TEST_F(DesignerDocumentTest, PathStaysAbsoluteWhateverFolderIsCurrent)
{
    fs::create_directory(m_dir / "a");
    fs::create_directory(m_dir / "b");
    File("a/doc.kbl", KbdFixture(6));
    fs::current_path(m_dir / "a");
    DesignerDocument doc;
    // The relative name is resolved against folder a at the time of opening.
    ASSERT_TRUE(doc.Open("doc.kbl"));
    EXPECT_TRUE(doc.Path().is_absolute());
    EXPECT_EQ(doc.Path(), fs::path(m_dir / "a" / "doc.kbl"));

    // A file dialog makes another folder current; the save still goes home.
    fs::current_path(m_dir / "b");
    // The fixture file holds one item; emptying the list makes a successful save distinguishable
    // from the untouched file.
    doc.Items().clear();
    ASSERT_TRUE(doc.Save(KbdEditorState{}, CBarCodeItem()));
    EXPECT_FALSE(fs::exists(m_dir / "b" / "doc.kbl"));
    KbdDocument saved;
    ASSERT_TRUE(ReadKbdFile(m_dir / "a" / "doc.kbl", &saved));
    EXPECT_TRUE(saved.items.empty());

    // Save As takes a relative name against the folder current then.
    ASSERT_TRUE(doc.SaveAs("../b/./copy.kbl", KbdEditorState{}, CBarCodeItem()));
    // Paths compare element by element, so this also requires the ".." and "." to have been folded
    // away.
    EXPECT_EQ(doc.Path(), fs::path(m_dir / "b" / "copy.kbl"));
    EXPECT_TRUE(fs::exists(m_dir / "b" / "copy.kbl"));
}

TEST_F(DesignerDocumentTest, SaveNeedsAFileAndClearsTheModifiedFlag)
{
    DesignerDocument doc;
    doc.SetModified(true);
    const KbdResult none = doc.Save(KbdEditorState{}, CBarCodeItem());
    EXPECT_EQ(none.status, KbdStatus::FileError);
    // A save that fails for want of a path must leave the work marked as unsaved.
    EXPECT_TRUE(doc.IsModified());

    ASSERT_TRUE(doc.SaveAs(m_dir / "new.kbl", KbdEditorState{}, CBarCodeItem()));
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DesignerDocumentTest, FailedSaveKeepsTheOldFileAndPath)
{
    const fs::path mine = m_dir / "mine.kbl";
    DesignerDocument doc = Working(mine);
    const std::vector<BYTE> before = Bytes(mine);

    // A record too large for the format: the file on disk stays whole.
    doc.Items()[0].szCodeData = std::string(9000, 'x');
    EXPECT_EQ(doc.Save(KbdEditorState{}, CBarCodeItem()).status, KbdStatus::TooLarge);
    EXPECT_EQ(Bytes(mine), before);
    EXPECT_TRUE(doc.IsModified());

    // Save As into a folder that does not exist keeps the document's file.
    doc.Items()[0].szCodeData.clear();
    const KbdResult r = doc.SaveAs(m_dir / "no" / "such.kbl", KbdEditorState{}, CBarCodeItem());
    EXPECT_EQ(r.status, KbdStatus::FileError);
    // The message has to name the file that could not be written.
    EXPECT_NE(r.detail.find("no/such.kbl"), std::string::npos) << r.detail;
    ExpectWorking(doc, mine);

    // No temporary files are left behind.
    size_t files = 0;
    // Each regular file adds 1, and mine.kbl is the only one expected.
    for (const auto& entry : fs::directory_iterator(m_dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(DesignerDocumentTest, SaveReplacesTheFileKeepingItsMode)
{
    const fs::path path = File("shared.kbl", KbdFixture(6));
    // Set explicitly, since the mode of a newly created file depends on the umask.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    DesignerDocument doc;
    ASSERT_TRUE(doc.Open(path));
    doc.Items().emplace_back("second", "", "", "", 2);
    ASSERT_TRUE(doc.Save(KbdEditorState{}, CBarCodeItem()));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permission bits to compare.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    KbdDocument saved;
    ASSERT_TRUE(ReadKbdFile(path, &saved));
    ASSERT_EQ(saved.items.size(), 2u);
    EXPECT_EQ(saved.items[1].szName, "second");

    // Through a link the linked file is replaced and the link stays.
    const fs::path link = m_dir / "link.kbl";
    fs::create_symlink(path, link);
    DesignerDocument viaLink;
    ASSERT_TRUE(viaLink.Open(link));
    viaLink.Items().clear();
    ASSERT_TRUE(viaLink.Save(KbdEditorState{}, CBarCodeItem()));
    EXPECT_TRUE(fs::is_symlink(link));
    // Read through the real path, not the link: two items were there before, so an empty list
    // shows that the target itself was rewritten.
    ASSERT_TRUE(ReadKbdFile(path, &saved));
    EXPECT_TRUE(saved.items.empty());
}

TEST_F(DesignerDocumentTest, ResetKeepsTheKeys)
{
    DesignerDocument doc = Working(m_dir / "mine.kbl");
    doc.Reset();
    EXPECT_TRUE(doc.Items().empty());
    EXPECT_TRUE(doc.Tree().empty());
    EXPECT_TRUE(doc.Path().empty());
    EXPECT_FALSE(doc.IsModified());
    // Working set the counter to 6; it outlives the items, tree, path and flag that Reset clears.
    EXPECT_EQ(doc.KeyCounter(), 6);
}

} // namespace
