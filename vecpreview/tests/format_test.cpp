// The format table, the lists without the PostScript filter, detection by
// extension and content, and the information records.
#include "kvl32c.h"
#include "wmf_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kvl_test;

namespace {

// The files are written once for the whole suite and shared by its tests, hence the static folder.
// A test may add a file of its own, as the offset test does, but must not alter the shared ones.
class FormatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = TempFolder("format");
        WmfDrawing plain;
        plain.placeable = false;
        plain.windowWidth = 100;
        plain.windowHeight = 100;
        plain.shapes = {{Shape::Rectangle, 0, 0, 50, 50, 0xFF0000}};
        ASSERT_TRUE(WriteWmf(folder + "/plain.wmf", plain));
        WmfDrawing placeable;
        // The other fields keep their defaults: 2.54 x 1.27 inches at 1000 units per inch, a box
        // of 2540 x 1270, which the ellipse fills.
        placeable.shapes = {{Shape::Ellipse, 0, 0, 2540, 1270, 0x0000FF}};
        ASSERT_TRUE(WriteWmf(folder + "/box.wmf", placeable));
        // A metafile under another format's name.
        WriteBytes(folder + "/meta.dxf", ReadBytes(folder + "/box.wmf"));
        WriteBytes(folder + "/meta.kmf", ReadBytes(folder + "/box.wmf"));
        // The older drawing format: 666 and a version 1-5.
        WriteBytes(folder + "/old.xyz", {0x9A, 0x02, 0x03, 0x00, 1, 2, 3, 4});
        // The first word, 0x9A 0x02 in little-endian order, is 666 as above, but version 6 is one
        // past the range and must not be recognised.
        WriteBytes(folder + "/notold.xyz", {0x9A, 0x02, 0x06, 0x00, 1, 2, 3, 4});
        // A plain native drawing header.
        std::vector<uint8_t> native(120, 0);
        const uint32_t magic[2] = {0xD4015ADDu, 0x12345678u};
        std::memcpy(native.data() + 4, magic, sizeof magic);
        WriteBytes(folder + "/drawing.bin", native);
        // Only this byte differs from drawing.bin, so a refusal can come from no other check.
        native[12] = 1; // the word at 12 must be 0
        WriteBytes(folder + "/notnative.bin", native);
        // These bytes match no known content, and the extension is in upper case: detection has to
        // fall back on the name and ignore its case.
        WriteBytes(folder + "/picture.KMF", {1, 2, 3, 4, 5, 6, 7, 8});
        // The four bytes of the placeable key followed by too little data for the 22-byte header.
        WriteBytes(folder + "/short.wmf", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0});
    }
    static std::string folder;
    static std::string P(const char* name) { return folder + "/" + name; }
};
std::string FormatTest::folder;

TEST_F(FormatTest, ListsWithoutThePostScriptFilter)
{
    EXPECT_EQ(KVLCountImportFormats(), 11);
    EXPECT_EQ(KVLCountExportFormats(), 6);
    std::vector<int> imports, exports;
    KVLFormatRecord r;
    // The enumeration has no separate end marker; the 0 for the first index past the list stops
    // the loop.
    for (int i = 0; KVLEnumerateImportFormats(i, &r); ++i) imports.push_back(r.code);
    for (int i = 0; KVLEnumerateExportFormats(i, &r); ++i) exports.push_back(r.code);
    // 1090, 1100 and 1110 are absent from the list, though other tests here show that the library
    // knows these codes.
    EXPECT_EQ(imports, (std::vector<int>{1010, 1020, 1030, 1040, 1041, 1050, 1060, 1070, 1080, 1081, 1120}));
    EXPECT_EQ(exports, (std::vector<int>{1010, 1020, 1041, 1070, 1080, 1081}));
    // A recognisable pattern instead of zeros makes any write by a failing call visible.
    std::memset(&r, 0x55, sizeof r);
    const KVLFormatRecord untouched = r;
    EXPECT_EQ(KVLEnumerateImportFormats(-1, &r), 0);
    EXPECT_EQ(KVLEnumerateImportFormats(11, &r), 0);
    EXPECT_EQ(KVLEnumerateExportFormats(6, &r), 0);
    // The low 16 bits of 0x10000 are 0, so this is the first row again.
    EXPECT_EQ(KVLEnumerateImportFormats(0x10000, &r), 1) << "the index is taken as 16-bit";
    // The successful call just above filled the record, so the pattern has to be restored before
    // the next failure is checked.
    r = untouched;
    // Read as a signed 16-bit number 0x8000 is -32768, and unsigned it lies far past the 11 rows;
    // it is refused either way.
    EXPECT_EQ(KVLEnumerateImportFormats(0x8000, &r), 0);
    EXPECT_EQ(std::memcmp(&r, &untouched, sizeof r), 0);
}

TEST_F(FormatTest, NamesComeFromTheResourceLibrary)
{
    KVLFormatRecord r{};
    ASSERT_EQ(KVLGetFormatName(1010, &r), 1);
    EXPECT_STREQ(r.ext, ".wmf");
    EXPECT_STREQ(r.name, "Windows Metafile");
    ASSERT_EQ(KVLGetFormatName(1040, &r), 1);
    EXPECT_STREQ(r.ext, ".kmf");
    EXPECT_EQ(r.code, 1040) << "the first row with the code";
    ASSERT_EQ(KVLGetFormatName(1110, &r), 1) << "the table has every row, listed or not";
    EXPECT_STREQ(r.ext, ".pdf");
    // A code has to match a row exactly: 1005 is not taken to the nearby 1010.
    for (int code : {0, 999, 1000, 1005, 2000, 2010}) EXPECT_EQ(KVLGetFormatName(code, &r), 0) << code;
}

TEST_F(FormatTest, DetectionTable)
{
    struct Case {
        const char* name;
        short byExtension;
        short byContent;
    };
    // The second column shows the order of detection. Recognised content wins over the name, so
    // meta.dxf goes from 1070 to 1010; otherwise the extension stands, even for a file that does
    // not exist, such as missing.eps. A name with a wildcard is judged by its extension alone and
    // gives 0 when content is asked for.
    const Case cases[] = {
        {"plain.wmf", 1010, 1010},
        {"box.wmf", 1010, 1010},
        {"meta.dxf", 1070, 1010},
        {"meta.kmf", 1041, 1010},
        {"picture.KMF", 1041, 1041},
        {"old.xyz", 0, 1030},
        {"notold.xyz", 0, 0},
        {"drawing.bin", 0, 1040},
        {"notnative.bin", 0, 0},
        {"missing.eps", 1090, 1090},
        {"x.AI", 1100, 1100},
        {"x.hgl", 1081, 1081},
        {"noext", 0, 0},
        {"*.wmf", 1010, 0},
        {"sub\\*.dwg", 1120, 0},
    };
    for (const Case& c : cases) {
        const std::string path = P(c.name);
        EXPECT_EQ(KVLGetFormatFileExt(path.c_str()), c.byExtension) << c.name;
        EXPECT_EQ(KVLGetFormatFile(path.c_str()), c.byContent) << c.name;
    }
    EXPECT_EQ(KVLGetFormatFileExt("*"), 0);
    EXPECT_EQ(KVLGetFormatFileExt("C:\\pictures\\*.wmf"), 1010);
    EXPECT_EQ(KVLGetFormatFile("C:\\pictures\\*.wmf"), 0);
}

TEST_F(FormatTest, DetectionAtAnOffset)
{
    // An odd offset of 37, so that detection cannot depend on the metafile being aligned in the
    // file.
    std::vector<uint8_t> bytes(37, 0xEE);
    const std::vector<uint8_t> wmf = ReadBytes(P("box.wmf"));
    bytes.insert(bytes.end(), wmf.begin(), wmf.end());
    WriteBytes(P("embedded.dat"), bytes);
    // At offset 0 there is only filler, and .dat is no known extension, so neither way gives a
    // format.
    EXPECT_EQ(KVLGetFormatFileOffset(P("embedded.dat").c_str(), 0), 0);
    EXPECT_EQ(KVLGetFormatFileOffset(P("embedded.dat").c_str(), 37), 1010);
    KVLInfo info{};
    ASSERT_EQ(KVLGetInfoFileOffset(P("embedded.dat").c_str(), 37, &info), 1);
    EXPECT_EQ(info.width, 2540);
    // The size is that of the whole file, the 37 bytes of filler included, not that of the
    // embedded metafile.
    EXPECT_EQ(info.fileSize, static_cast<int>(bytes.size()));
}

TEST_F(FormatTest, InformationRecords)
{
    KVLInfo info{};
    ASSERT_EQ(KVLGetInfoFile(P("box.wmf").c_str(), &info), 1);
    EXPECT_EQ(info.code, 1010);
    EXPECT_EQ(info.width, 2540);
    EXPECT_EQ(info.height, 1270);
    EXPECT_STREQ(info.name, "Placeable Windows Metafile");
    EXPECT_EQ(info.fileSize, static_cast<int>(ReadBytes(P("box.wmf")).size()));
    EXPECT_EQ(info.headerValue, 0);

    ASSERT_EQ(KVLGetInfoFile(P("plain.wmf").c_str(), &info), 1);
    // A metafile without a placeable header has no physical size; 299 x 299 is reported in its
    // place, not its window of 100 x 100.
    EXPECT_EQ(info.width, 299);
    EXPECT_EQ(info.height, 299);
    EXPECT_STREQ(info.name, "Windows Metafile (no size)");

    ASSERT_EQ(KVLGetInfoFile(P("old.xyz").c_str(), &info), 1);
    EXPECT_EQ(info.code, 1030);
    EXPECT_EQ(info.width, 299);
    EXPECT_STREQ(info.name, "");

    // Failures leave the record alone.
    std::memset(&info, 0x33, sizeof info);
    // The three calls below fail for different reasons: a header cut short, a file that is absent,
    // and a name without a known format. None of them may touch a byte of the record.
    const KVLInfo before = info;
    EXPECT_EQ(KVLGetInfoFile(P("short.wmf").c_str(), &info), 0) << "a header shorter than 22 bytes";
    EXPECT_EQ(KVLGetInfoFile(P("missing.eps").c_str(), &info), 0);
    EXPECT_EQ(KVLGetInfoFile(P("noext").c_str(), &info), 0);
    EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
}

} // namespace
