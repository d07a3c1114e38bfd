// The designer's document through archives: what the dialog stores it reads
// back the same, its saves hold the bytes of the document writer for
// documents small and large, and a refused save leaves the old file whole.
#include "window_util.h"
#include "kv_test_scratch.h"

#include "barcode/designer/designer_dlg.h"

#include "barcode/ui/flat_bytes.h"
#include "barcode/ui/kbarcode_ids.h"

#include "mfc/archive.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class ArchivedDesigner : public CDesignerDlg {
public:
    std::vector<std::string> paths;
    bool PromptFileName(bool, std::string* path) override
    {
        if (paths.empty()) return false;
        *path = paths.front();
        paths.erase(paths.begin());
        return true;
    }
};

// The items as a document holds them (what the flat form leaves out is
// worked out again from it).
std::vector<BYTE> FlatItems(const CBarCodeItemList& items)
{
    bcui::ByteWriter w;
    for (const CBarCodeItem& item : items) item.WriteFlat(&w);
    return w.Take();
}

std::vector<BYTE> FileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DesignerSerialize : public ::testing::Test {
protected:
    void SetUp() override
    {
        bcuiwin::Setup();
        std::string tmpl = (KvTestScratch() / "kv-bcserial-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    static void Show(ArchivedDesigner& dlg)
    {
        ASSERT_TRUE(dlg.Create(IDD_DESIGNER, nullptr));
        dlg.ShowWindow(SW_SHOW);
        bcuiwin::Drain();
    }
    static void Finish(ArchivedDesigner& dlg)
    {
        dlg.SetModifiedFlag(FALSE);
        dlg.DestroyWindow();
        bcuiwin::Drain();
    }
    // count codes straight into the document and the group.
    static void AddCodes(ArchivedDesigner& dlg, HTREEITEM group, int count, const std::string& prefix)
    {
        for (int i = 0; i < count; ++i) {
            CBarCodeItem item = dlg.CurrentItem();
            item.iKey = ++dlg.LastIssuedKey();
            item.szName = prefix + std::to_string(i);
            item.szCodeData = std::to_string(400638133393LL + i);
            dlg.Items()->push_back(item);
            dlg.Tree().InsertCodeSorted(item.szName, item.iKey, group);
        }
        dlg.SetModified();
    }
    // Groups in groups, one of them expanded, codes at each level: a
    // document of many records across the archive's buffer.
    static void Populate(ArchivedDesigner& dlg, int codes)
    {
        CGroupTreeCtrl& tree = dlg.Tree();
        const HTREEITEM top = tree.Next(nullptr, TVGN_ROOT);
        const HTREEITEM inner = tree.InsertGroup("Inner", top);
        const HTREEITEM deepest = tree.InsertGroup("Deepest", inner);
        tree.InsertGroup("Second top", nullptr);
        AddCodes(dlg, top, codes, "Top ");
        AddCodes(dlg, deepest, codes / 2 + 1, "Deep ");
        tree.Expand(inner, TVE_EXPAND);
        tree.SelectItem(tree.FirstChild(deepest));
        bcuiwin::Drain();
    }
    // What the document writer makes of the dialog's document as it stands.
    static std::vector<BYTE> WriterBytes(ArchivedDesigner& dlg)
    {
        KbdDocument doc = dlg.Document().Compose(dlg.HeaderState(), dlg.CurrentItem());
        doc.tree = dlg.Tree().Entries();
        std::vector<BYTE> bytes;
        EXPECT_TRUE(WriteKbdDocument(doc, &bytes));
        return bytes;
    }

    std::filesystem::path m_dir;
};

TEST_F(DesignerSerialize, WhatTheDialogStoresItReadsBackTheSame)
{
    const std::string path = (m_dir / "stored.kbl").string();
    ArchivedDesigner dlg;
    Show(dlg);
    Populate(dlg, 40);
    const INT selected = dlg.Tree().Record(dlg.Tree().GetSelectedItem())->itemKey;
    {
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store, 4096);
        EXPECT_TRUE(dlg.Serialize(ar));
        EXPECT_FALSE(dlg.IsBusy());
    }
    EXPECT_GT(std::filesystem::file_size(path), 2 * 4096u);

    ArchivedDesigner back;
    Show(back);
    const std::vector<KbdTreeEntry> before = back.Tree().Entries();
    {
        // A loading archive leaves the tree to the document's reader.
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeRead));
        CArchive ar(&file, CArchive::load, 4096);
        EXPECT_TRUE(back.Tree().Serialize(ar));
        EXPECT_EQ(back.Tree().Entries(), before);
    }
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    CArchive ar(&file, CArchive::load, 4096);
    EXPECT_TRUE(back.Serialize(ar));
    EXPECT_FALSE(back.IsBusy());
    EXPECT_EQ(back.Items()->size(), dlg.Items()->size());
    EXPECT_TRUE(FlatItems(*back.Items()) == FlatItems(*dlg.Items()));
    EXPECT_EQ(back.Tree().Entries(), dlg.Tree().Entries());
    EXPECT_EQ(back.LastIssuedKey(), dlg.LastIssuedKey());
    EXPECT_EQ(back.Document().SelectedKey(), selected);
    Finish(back);
    Finish(dlg);
}

TEST_F(DesignerSerialize, SavedFilesHoldTheDocumentWritersBytes)
{
    for (const int codes : {0, 3, 90}) {
        const std::filesystem::path path = m_dir / ("doc" + std::to_string(codes) + ".kbl");
        ArchivedDesigner dlg;
        Show(dlg);
        if (codes) Populate(dlg, codes);
        dlg.paths = {path.string()};
        ASSERT_TRUE(dlg.OnFileSave()) << codes;
        EXPECT_TRUE(FileBytes(path) == WriterBytes(dlg)) << codes;
        // Saved again over itself: the same bytes, the file replaced whole.
        ASSERT_TRUE(dlg.OnFileSave()) << codes;
        EXPECT_TRUE(FileBytes(path) == WriterBytes(dlg)) << codes;

        ArchivedDesigner opened;
        Show(opened);
        ASSERT_TRUE(opened.OpenDocument(path));
        EXPECT_EQ(opened.Items()->size(), dlg.Items()->size());
        EXPECT_TRUE(FlatItems(*opened.Items()) == FlatItems(*dlg.Items()));
        EXPECT_EQ(opened.Tree().Entries(), dlg.Tree().Entries());
        Finish(opened);
        Finish(dlg);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 3); // no temporaries left
}

TEST_F(DesignerSerialize, ARefusedSaveLeavesTheOldFileWhole)
{
    const std::filesystem::path path = m_dir / "kept.kbl";
    ArchivedDesigner dlg;
    Show(dlg);
    Populate(dlg, 5);
    dlg.paths = {path.string()};
    ASSERT_TRUE(dlg.OnFileSave());
    const std::vector<BYTE> old = FileBytes(path);

    // Groups nested deeper than a document holds: the tree's section is
    // refused after the items went to the archive.
    CGroupTreeCtrl& tree = dlg.Tree();
    HTREEITEM group = tree.Next(nullptr, TVGN_ROOT);
    for (int level = 1; level <= kKbdMaxDepth; ++level) group = tree.InsertGroup("G", group);
    {
        bcuiwin::Answerer ok(IDOK);
        EXPECT_FALSE(dlg.OnFileSave());
        ASSERT_EQ(ok.texts.size(), 1u);
        ASSERT_FALSE(bcuiwin::Res(kStrKbdTooDeep).empty());
        EXPECT_NE(ok.texts[0].find(bcuiwin::Res(kStrKbdTooDeep)), std::string::npos) << ok.texts[0];
    }
    EXPECT_TRUE(dlg.IsModified());
    EXPECT_FALSE(dlg.IsBusy());
    EXPECT_TRUE(FileBytes(path) == old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 1);
    Finish(dlg);
}

} // namespace
