// The designer's documents saved by a process that is killed at random
// moments: the .kbl file reads back as the old document or the new one,
// never as a mix, and nothing stays beside it.
#include "barcode/ui/kbd_document.h"
#include "kv_test_scratch.h"
#include "kv_test_kills.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The count and the fill letter make two documents differ in their header, item count and data, so
// a file mixed from both equals neither.
KbdDocument DocumentOf(int items, char fill)
{
    KbdDocument doc;
    doc.selectedKey = items;
    doc.keyCounter = items + 1;
    for (INT k = 1; k <= items; ++k) {
        CBarCodeItem item("item " + std::to_string(k), "c", "EAN-8", "", k % 20);
        item.iKey = k;
        item.szCodeData = std::string(static_cast<size_t>(20 + k % 40), fill);
        doc.items.push_back(item);
        doc.tree.push_back(KbdTreeEntry{false, 0, k, item.szName, 0});
    }
    return doc;
}

// A file that cannot be opened gives an empty vector, which matches neither saved document and so
// fails the round.
std::vector<BYTE> BytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), {});
}

TEST(KbdDocumentKills, SavesKilledAtRandomLeaveTheOldDocumentOrTheNew)
{
    std::string folder = (KvTestScratch() / "kv-kbd-kills-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const fs::path path = fs::path(folder) / "labels.kbl";
    const KbdDocument docs[2] = {DocumentOf(300, 'a'), DocumentOf(200, 'b')};
    std::vector<BYTE> bytes[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(WriteKbdDocument(docs[i], &bytes[i]));
    // The first save runs without kills, so a whole document is in place even if the first killed
    // process gets nowhere.
    ASSERT_TRUE(WriteKbdFile(path, docs[0]));
    auto save = [&](int n) { WriteKbdFile(path, docs[n % 2]); };
    kvtest::KillSavesAtRandom(100, save, [&](int round) {
        const std::vector<BYTE> now = BytesOf(path);
        // Comparing all bytes with both images rules out a mix, and the index then tells which
        // document the reader has to return. The ASSERT below leaves only this callback, before
        // docs could be indexed with -1.
        const int which = now == bytes[0] ? 0 : now == bytes[1] ? 1 : -1;
        ASSERT_GE(which, 0) << "neither document whole, round " << round;
        KbdDocument back;
        ASSERT_TRUE(ReadKbdFile(path, &back)) << "round " << round;
        EXPECT_EQ(back.items.size(), docs[which].items.size());
        EXPECT_EQ(back.tree, docs[which].tree);
        kvtest::ExpectNothingLeftBeside(folder, "labels.kbl", [&] { save(0); });
    });
    fs::remove_all(folder);
}

} // namespace
