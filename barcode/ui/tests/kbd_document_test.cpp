/*
 * Pins the file layout and the round trip by running ReadKbdDocument and WriteKbdDocument against
 * each other and against fixed byte images. Success cases go through the helpers Read and Write,
 * which report a failure but still hand back what they got. Many failure cases start from a
 * document or byte vector with known contents and check that it is unchanged beside the expected
 * status. To damage a file at a chosen spot, the tests derive offsets from the fixed header layout
 * or from the lengths of the fixture sections.
 */
#include <gtest/gtest.h>

#include "barcode/ui/kbd_document.h"
#include "kbd_fixtures.h"

using namespace bcuitest;

namespace {

// Uses EXPECT_TRUE because an ASSERT macro can only return from a void function. After a failed
// read the caller therefore still gets the document and goes on with its own checks.
KbdDocument Read(const std::vector<BYTE>& bytes)
{
    KbdDocument doc;
    const KbdResult r = ReadKbdDocument(bytes, &doc);
    EXPECT_TRUE(r) << r.detail;
    return doc;
}

std::vector<BYTE> Write(const KbdDocument& doc)
{
    std::vector<BYTE> bytes;
    const KbdResult r = WriteKbdDocument(doc, &bytes);
    EXPECT_TRUE(r) << r.detail;
    return bytes;
}

// A document whose state a failed read must not touch.
KbdDocument Sentinel()
{
    KbdDocument doc;
    // The filled lists differ from those of a new document, so ExpectSentinel notices a reader
    // that clears its output before failing as well as one that stores half a result.
    doc.selectedKey = 77;
    doc.items.emplace_back("sentinel", "", "", "", 3);
    doc.tree.push_back(KbdTreeEntry{true, 1, 0, "kept", 0});
    return doc;
}

// Each size is asserted before the list is indexed, since items[0] on an empty vector is
// undefined. The ASSERT returns only from this helper, so a caller's loop continues with its next
// case.
void ExpectSentinel(const KbdDocument& doc)
{
    EXPECT_EQ(doc.selectedKey, 77);
    ASSERT_EQ(doc.items.size(), 1u);
    EXPECT_EQ(doc.items[0].szName, "sentinel");
    ASSERT_EQ(doc.tree.size(), 1u);
    EXPECT_EQ(doc.tree[0].label, "kept");
}

TEST(KbdDocument, ReadsAVersionFiveFile)
{
    const KbdDocument doc = Read(KbdFixture(5));
    EXPECT_EQ(doc.version, 5);
    EXPECT_EQ(doc.editor.resolution, 2400);
    EXPECT_EQ(doc.selectedKey, 2);
    EXPECT_EQ(doc.keyCounter, 3);
    EXPECT_EQ(doc.editor.name, "N");
    EXPECT_EQ(doc.editor.data, "1");
    EXPECT_EQ(doc.editor.codeType, 8);
    EXPECT_EQ(doc.currentItem.szFontName, "OCR");
    EXPECT_EQ(doc.currentItem.iSizeIndex, 8);
    EXPECT_EQ(doc.currentItem.nCharSet, 1);

    ASSERT_EQ(doc.items.size(), 1u);
    const CBarCodeItem& item = doc.items[0];
    EXPECT_EQ(item.iKey, 2);
    EXPECT_EQ(item.szName, "Box");
    EXPECT_EQ(item.szContent, "590");
    EXPECT_EQ(item.szCodeName, "EAN-13");
    EXPECT_EQ(item.Xdim, 37.5);
    EXPECT_EQ(item.Ydim, 26.25);
    EXPECT_EQ(item.iSizePercent, 100);
    EXPECT_EQ(item.iHeightPercent, 50);
    EXPECT_EQ(item.iSizeIndex, -1);
    EXPECT_EQ(item.szCodeData, "590123412345");
    EXPECT_EQ(item.szAddon, "12");
    EXPECT_EQ(item.szPriceCode, "");
    EXPECT_EQ(item.bCheckSum, 1);
    EXPECT_EQ(item.bHumanReadable, 0);
    EXPECT_EQ(item.bCropMarks, 1);
    EXPECT_EQ(item.iFGColor, 0xFF);
    EXPECT_EQ(item.iBGColor, 0xFFFFFF);
    // The file holds the bytes 40 9C, which is 40000 unsigned but -25536 as the signed 16-bit
    // number the reader takes it for.
    EXPECT_EQ(item.iFontSize, 40000 - 65536);
    EXPECT_EQ(item.iWeightingFactor, 3);
    EXPECT_EQ(item.fLWR, 3.0f);
    EXPECT_EQ(item.fICS, 2.0f);
    EXPECT_EQ(item.iQuietZone, 11);
    EXPECT_EQ(item.fBWR, -12.5);
    EXPECT_EQ(item.bQuietZoneIndicator, 1);
    EXPECT_EQ(item.bFullBorder, 0);
    EXPECT_EQ(item.iReserved1, 7);
    EXPECT_EQ(item.iReserved2, -1);
    EXPECT_EQ(item.bShowName, 1);
    EXPECT_EQ(item.iNamepos, 4);
    EXPECT_EQ(item.szFontNameLabel, "Arial");
    EXPECT_EQ(item.iFontSizeLabel, 9);
    EXPECT_EQ(item.iYear, 2023);
    EXPECT_EQ(item.iMonth, 12);
    EXPECT_EQ(item.iDay, 31);
    EXPECT_EQ(item.iHour, 23);
    EXPECT_EQ(item.iMinute, 59);
    EXPECT_EQ(item.iSecond, 58);
    EXPECT_EQ(item.iCode, 8);
    EXPECT_EQ(item.nCharSet, 1); // version 5 has no charset
    // The fixture stores an empty creation text, so this value has to come from the date and time
    // numbers; the seconds take no part.
    EXPECT_EQ(item.szCreated, FormatCreationText(2023, 12, 31, 23, 59));
    EXPECT_FALSE(item.szCreated.empty());

    // Depth is not stored but follows from the groups still open. Food puts Box and Empty at 1,
    // the first end byte closes Empty, the second closes Food, and Loose is back at 0.
    const std::vector<KbdTreeEntry> tree = {
        {true, 1, 0, "Food", 0},
        {false, 0, 2, "Box", 1},
        {true, 0, 0, "Empty", 1},
        {false, 0, 9, "Loose", 0}, // a key that matches no item is taken as it is
    };
    EXPECT_EQ(doc.tree, tree);
}

TEST(KbdDocument, ReadsVersionSixAndWritesItBackByteForByte)
{
    const std::vector<BYTE> six = KbdFixture(6);
    const KbdDocument doc = Read(six);
    EXPECT_EQ(doc.version, 6);
    ASSERT_EQ(doc.items.size(), 1u);
    EXPECT_EQ(doc.items[0].nCharSet, 238);
    EXPECT_EQ(doc.currentItem.nCharSet, 1);
    EXPECT_EQ(Write(doc), six);

    // A version 5 document is written as version 6, its items with charset 1.
    std::vector<BYTE> fromFive = Write(Read(KbdFixture(5)));
    const std::vector<BYTE> tree = Hex(KbdTree());
    ASSERT_GT(fromFive.size(), tree.size());
    EXPECT_EQ(fromFive.size(), six.size());
    // The charset is the last byte of an item and the tree is the last section, so this is the
    // stored item's charset. The current item has charset 1 either way, which leaves one byte to
    // patch before the files are equal.
    EXPECT_EQ(fromFive[six.size() - tree.size() - 1], 1);
    fromFive[six.size() - tree.size() - 1] = 238;
    EXPECT_EQ(fromFive, six);
}

TEST(KbdDocument, LaterVersionsReadLikeSix)
{
    std::vector<BYTE> seven = KbdFixture(6);
    // The magic and its zero fill bytes 0 to 12, so byte 13 is the low byte of the little-endian
    // version.
    seven[13] = 7;
    const KbdDocument doc = Read(seven);
    EXPECT_EQ(doc.version, 7);
    EXPECT_EQ(doc.items.at(0).nCharSet, 238);
    EXPECT_EQ(doc.tree.size(), 4u);
}

TEST(KbdDocument, EmptyDocument)
{
    KbdDocument doc;
    const std::vector<BYTE> bytes = Write(doc);
    // Count 0, then a tree of only its final end byte.
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[bytes.size() - 3], 0);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes.back(), 255);
    const KbdDocument back = Read(bytes);
    EXPECT_TRUE(back.items.empty());
    EXPECT_TRUE(back.tree.empty());
}

TEST(KbdDocument, TreeSections)
{
    KbdDocument doc;
    // Entries stand in depth-first order and a drop in depth closes groups: five at 3 to six at 2
    // closes A1a, and six to B at 0 closes A1 and A.
    doc.tree = {{true, 0, 0, "A", 0},    {true, 1, 0, "A1", 1}, {true, 0, 0, "A1a", 2}, {false, 0, 5, "five", 3},
                {false, 0, 6, "six", 2}, {true, 0, 0, "B", 0},  {false, 0, 7, "top", 0}};
    const std::vector<BYTE> bytes = Write(doc);
    EXPECT_EQ(Read(bytes).tree, doc.tree);

    // A group without children is its record and an end byte.
    KbdDocument lone;
    lone.tree = {{true, 0, 0, "G", 0}};
    const std::vector<BYTE> loneBytes = Write(lone);
    // Kind 1 for a group, expanded flag 0, a four-byte key of 0, the label G with its zero, then
    // one FF for the group and one for the tree.
    const std::vector<BYTE> record = Hex("01 00 00 00 00 00 47 00 FF FF");
    ASSERT_GE(loneBytes.size(), record.size());
    EXPECT_TRUE(std::equal(record.begin(), record.end(), loneBytes.end() - static_cast<long>(record.size())));
    EXPECT_EQ(Read(loneBytes).tree, lone.tree);

    // An unknown record kind ends the section early; what was read stays.
    std::vector<BYTE> early = Write(lone);
    // Both end bytes give way to a reference to key 4 and a record of kind 7. The read succeeds
    // although neither G nor the tree was closed, and x has depth 1 because G was still open.
    early.resize(early.size() - 2);
    for (BYTE b : Hex("00 00 04 00 00 00 78 00 07 01 00")) early.push_back(b);
    const std::vector<KbdTreeEntry> expected = {{true, 0, 0, "G", 0}, {false, 0, 4, "x", 1}};
    EXPECT_EQ(Read(early).tree, expected);

    // Groups keep their expanded flag, references never.
    KbdDocument flags;
    flags.tree = {{false, 1, 3, "r", 0}};
    EXPECT_EQ(Read(Write(flags)).tree[0].expanded, 0);
}

TEST(KbdDocument, RoundTripKeepsOrderAndFields)
{
    KbdDocument doc;
    doc.selectedKey = 40;
    doc.keyCounter = 41;
    doc.editor = KbdEditorState{600,  "name",      "Code 39",       "content", "DATA", "12",
                                "05", "0317-8471", "0-201-37962-4", "above",   17};
    doc.currentItem.szCodeData = "current";
    // The fields vary with k to reach edges: the data is empty at 50, 100 and so on, and the
    // charset wraps to 0 at 256. Steps of 0.25 are exact in binary, so Xdim survives a comparison
    // by plain equality.
    for (INT k = 1; k <= 300; ++k) {
        CBarCodeItem item("item " + std::to_string(k), "c", "EAN-8", "", k % 20);
        item.iKey = k;
        item.szCodeData = std::string(static_cast<size_t>(k % 50), static_cast<char>('A' + k % 26));
        item.Xdim = k * 0.25;
        item.iYear = 2000 + k % 30;
        item.iMonth = 1 + k % 12;
        item.iDay = 1 + k % 28;
        item.iHour = k % 24;
        item.iMinute = k % 60;
        item.iSecond = k % 60;
        item.nCharSet = static_cast<BYTE>(k);
        doc.items.push_back(item);
        doc.tree.push_back(KbdTreeEntry{false, 0, k, item.szName, 0});
    }
    const KbdDocument back = Read(Write(doc));
    EXPECT_EQ(back.selectedKey, 40);
    EXPECT_EQ(back.keyCounter, 41);
    EXPECT_EQ(back.editor, doc.editor);
    EXPECT_EQ(back.currentItem.szCodeData, "current");
    ASSERT_EQ(back.items.size(), doc.items.size());
    for (size_t i = 0; i < doc.items.size(); ++i) {
        CBarCodeItem expected = doc.items[i];
        // The reader makes this text from the date fields, which were set after the item was
        // constructed, so the expected item needs the same text before whole items can be
        // compared.
        expected.szCreated =
            FormatCreationText(expected.iYear, expected.iMonth, expected.iDay, expected.iHour, expected.iMinute);
        EXPECT_EQ(back.items[i], expected) << i;
    }
    EXPECT_EQ(back.tree, doc.tree);
}

TEST(KbdDocument, PumpsDuringLongReads)
{
    KbdDocument doc;
    // Without items the count comes from the current item and the tree alone. The last 50 of the
    // 250 records complete no further hundred and add no call.
    for (INT k = 0; k < 250; ++k) doc.tree.push_back(KbdTreeEntry{false, 0, k, "x", 0});
    const std::vector<BYTE> bytes = Write(doc);
    int pumps = 0;
    KbdDocument back;
    ASSERT_TRUE(ReadKbdDocument(bytes, &back, [&pumps] { ++pumps; }));
    EXPECT_EQ(pumps, 1 + 2); // after the current item, after tree records 100 and 200
}

TEST(KbdDocument, FilesThatAreNoDocuments)
{
    struct Case {
        std::vector<BYTE> bytes;
        KbdStatus status;
        UINT message;
    };
    std::vector<BYTE> old = KbdFixture(6);
    old[13] = 4;
    std::vector<BYTE> negative = KbdFixture(6);
    // FF FF is -1 as a signed 16-bit number and so counts as too old. Taken as unsigned it would
    // be 65535 and look like a later version.
    negative[13] = 0xFF; // version -1
    negative[14] = 0xFF;
    // Length is judged first: 6 bytes are too short, while 7 already get as far as the magic. The
    // next rows break the magic by other bytes, an early end, a zero in place of the blank and one
    // letter too many.
    const Case cases[] = {
        {{}, KbdStatus::TooShort, 57674},
        {Hex("4B 42 44 20 44 6F"), KbdStatus::TooShort, 57674}, // 6 bytes
        {Hex("00 01 02 03 04 05 06"), KbdStatus::NotKbd, 57714},
        {Hex("4B 42 44 20 44 6F 63"), KbdStatus::NotKbd, 57714}, // magic cut before its zero
        {Hex("4B 42 44 00 44 6F 63 75 6D 65 6E 74 00 06 00"), KbdStatus::NotKbd, 57714},
        {Hex("4B 42 44 20 44 6F 63 75 6D 65 6E 74 73 00 06 00"), KbdStatus::NotKbd, 57714},
        {old, KbdStatus::TooOld, 57715},
        {negative, KbdStatus::TooOld, 57715},
    };
    for (const Case& c : cases) {
        KbdDocument doc = Sentinel();
        const KbdResult r = ReadKbdDocument(c.bytes, &doc);
        EXPECT_EQ(r.status, c.status) << c.bytes.size();
        EXPECT_EQ(KbdStatusMessage(r.status), c.message);
        EXPECT_FALSE(r.detail.empty());
        ExpectSentinel(doc);
    }
}

TEST(KbdDocument, TruncatedFilesGiveAClearErrorAndChangeNothing)
{
    for (int version : {5, 6}) {
        const std::vector<BYTE> full = KbdFixture(version);
        // The longest cut lacks only the tree's final end byte and must still fail, so a file may
        // not simply stop there.
        for (size_t cut = 0; cut < full.size(); ++cut) {
            const std::vector<BYTE> part(full.begin(), full.begin() + static_cast<long>(cut));
            KbdDocument doc = Sentinel();
            const KbdResult r = ReadKbdDocument(part, &doc);
            // From 7 to 12 bytes the 13-byte magic is incomplete. From 13 on it is whole, so
            // whatever is missing, even the version itself, counts as damage.
            const KbdStatus expected = cut < 7    ? KbdStatus::TooShort
                                       : cut < 13 ? KbdStatus::NotKbd
                                                  : KbdStatus::Damaged;
            EXPECT_EQ(r.status, expected) << "version " << version << " cut at " << cut;
            if (expected == KbdStatus::Damaged) {
                EXPECT_EQ(KbdStatusMessage(r.status), kStrKbdDamaged);
                EXPECT_NE(r.detail.find("past the end"), std::string::npos) << r.detail;
            }
            ExpectSentinel(doc);
        }
    }
}

TEST(KbdDocument, DamageNamesWhereItIs)
{
    // Without its tree section the error names the tree.
    std::vector<BYTE> bytes = KbdFixture(6);
    const std::vector<BYTE> tree = Hex(KbdTree());
    bytes.resize(bytes.size() - tree.size());
    KbdDocument doc;
    KbdResult r = ReadKbdDocument(bytes, &doc);
    EXPECT_EQ(r.status, KbdStatus::Damaged);
    EXPECT_NE(r.detail.find("group tree"), std::string::npos) << r.detail;

    // A count of more items than the file holds.
    std::vector<BYTE> many = KbdFixture(6);
    const size_t count = Hex(KbdHeader(6) + KbdCurrentItem(6)).size();
    // FF 7F is 32767 in little-endian order. The one real item still reads, then the tree bytes
    // are taken for item 2 and run out.
    many[count] = 0xFF;
    many[count + 1] = 0x7F;
    r = ReadKbdDocument(many, &doc);
    EXPECT_EQ(r.status, KbdStatus::Damaged);
    EXPECT_NE(r.detail.find("item 2 of 32767"), std::string::npos) << r.detail;

    // A negative count.
    many[count + 1] = 0xFF;
    r = ReadKbdDocument(many, &doc);
    EXPECT_EQ(r.status, KbdStatus::Damaged);
    EXPECT_NE(r.detail.find("negative"), std::string::npos) << r.detail;

    // A header text without its end byte runs into the rest of the file.
    std::vector<BYTE> unterminated = Hex(KbdHeader(6));
    // The two pops remove the code type, and the x overwrites the end zero of the last header
    // text, so the bytes run out inside that text.
    unterminated.pop_back();
    unterminated.pop_back();
    unterminated.back() = 'x';
    r = ReadKbdDocument(unterminated, &doc);
    EXPECT_EQ(r.status, KbdStatus::Damaged);
    EXPECT_NE(r.detail.find("header"), std::string::npos) << r.detail;
}

TEST(KbdDocument, WriterRefusesWhatReadersCannotHold)
{
    struct Case {
        const char* what;
        KbdDocument doc;
    };
    std::vector<Case> cases;
    {
        KbdDocument d;
        d.editor.data = std::string(8200, 'x');
        cases.push_back({"header", d});
    }
    {
        KbdDocument d;
        d.currentItem.szCodeData = std::string(8100, 'x');
        cases.push_back({"current item", d});
    }
    {
        KbdDocument d;
        d.items.emplace_back();
        d.items.emplace_back();
        // The two texts count together against one record and reach the same 8100 characters that
        // the current item above has in a single text.
        d.items[1].szName = std::string(4000, 'n');
        d.items[1].szCodeData = std::string(4100, 'd');
        cases.push_back({"item 2", d});
    }
    {
        KbdDocument d;
        // The count is a signed 16-bit number in the file, so 32768 would come back as -32768,
        // which the reader refuses as negative.
        d.items.resize(32768);
        cases.push_back({"32768 items", d});
    }
    {
        KbdDocument d;
        d.tree.push_back(KbdTreeEntry{true, 0, 0, std::string(255, 'g'), 0});
        cases.push_back({"label", d});
    }
    for (Case& c : cases) {
        std::vector<BYTE> bytes = {1, 2, 3};
        const KbdResult r = WriteKbdDocument(c.doc, &bytes);
        EXPECT_EQ(r.status, KbdStatus::TooLarge) << c.what;
        EXPECT_EQ(KbdStatusMessage(r.status), kStrKbdTooLarge);
        EXPECT_FALSE(r.detail.empty());
        EXPECT_EQ(bytes, (std::vector<BYTE>{1, 2, 3})) << c.what;
    }

    // The largest records that fit are written.
    KbdDocument fits;
    fits.items.emplace_back();
    // FlatSize of a default item covers everything but the data, so filling up by the difference
    // lands exactly on kFlatRecordLimit - 1.
    fits.items[0].szCodeData = std::string(kFlatRecordLimit - 1 - CBarCodeItem().FlatSize(), 'd');
    EXPECT_EQ(fits.items[0].FlatSize(), kFlatRecordLimit - 1);
    fits.items.resize(32767);
    fits.tree.push_back(KbdTreeEntry{true, 0, 0, std::string(254, 'g'), 0});
    const std::vector<BYTE> bytes = Write(fits);
    const KbdDocument back = Read(bytes);
    EXPECT_EQ(back.items.size(), 32767u);
    EXPECT_EQ(back.items[0].szCodeData.size(), fits.items[0].szCodeData.size());

    // A tree entry deeper than any open group.
    KbdDocument orphan;
    // No group is open after the reference a, so b at depth 1 has no parent. This is reported as
    // damage, not as a size.
    orphan.tree = {{false, 0, 1, "a", 0}, {false, 0, 2, "b", 1}};
    std::vector<BYTE> out;
    EXPECT_EQ(WriteKbdDocument(orphan, &out).status, KbdStatus::Damaged);
}

} // namespace

TEST(KbdDocument, GroupsNestAsDeepAsTheStatedDepthAndNoDeeper)
{
    KbdDocument doc;
    // Each group sits inside the one before, at depths 0 to kKbdMaxDepth - 1, which makes exactly
    // kKbdMaxDepth open levels.
    for (INT i = 0; i < kKbdMaxDepth; ++i) {
        KbdTreeEntry g;
        g.group = true;
        g.label = "G";
        g.depth = i;
        doc.tree.push_back(g);
    }
    std::vector<BYTE> bytes;
    ASSERT_TRUE(WriteKbdDocument(doc, &bytes));
    KbdDocument back;
    ASSERT_TRUE(ReadKbdDocument(bytes, &back));
    EXPECT_EQ(back.tree, doc.tree);

    // One level more: neither written nor read.
    KbdTreeEntry g = doc.tree.back();
    g.depth = kKbdMaxDepth;
    doc.tree.push_back(g);
    std::vector<BYTE> refused;
    const KbdResult write = WriteKbdDocument(doc, &refused);
    EXPECT_EQ(write.status, KbdStatus::TooDeep);
    EXPECT_TRUE(refused.empty());
    // Dropping the tree's own end byte leaves one per group, so the loop can insert further groups
    // right after the innermost record. It takes bytes.end() anew on each pass because an insert
    // can move the storage.
    bytes.pop_back();
    for (int i = 0; i < 50000 - kKbdMaxDepth; ++i) bytes.insert(bytes.end() - kKbdMaxDepth, {1, 0, 0, 0, 0, 0, 'G', 0});
    // The added groups get their end bytes and the tree gets its own back, 50001 for 50000 groups.
    // The stream is balanced, so depth is the reason left to refuse it.
    bytes.insert(bytes.end(), size_t(50000 - kKbdMaxDepth) + 1, 255);
    KbdDocument untouched;
    untouched.selectedKey = 7;
    const KbdResult read = ReadKbdDocument(bytes, &untouched);
    EXPECT_EQ(read.status, KbdStatus::TooDeep);
    EXPECT_NE(read.detail.find("more than 256 levels"), std::string::npos) << read.detail;
    EXPECT_EQ(untouched.selectedKey, 7);
    EXPECT_EQ(KbdStatusMessage(KbdStatus::TooDeep), kStrKbdTooDeep);
}
