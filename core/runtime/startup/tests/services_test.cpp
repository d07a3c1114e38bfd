// The global services that need no start-up: strings of the resource
// library (here the test program's own, as before start-up), reserved
// names, code pages and character sets, automatic scrolling, documents and
// files.
#include "kmf/runtime/library.h"
#include "kv_test_scratch.h"
#include "kmf/guids.h"
#include "win/resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// The test program carries a string table; LoadStringA of the null module
// (the resource library before start-up) reads it.
namespace {

// Packs one string-table block of 16 slots. Each slot is a two-byte length, the text's bytes and a
// closing zero, so "Main" becomes 04 00, four letters, 00. Slots past the end of the list still
// take three zero bytes, because a reader finds slot n only by stepping over the n slots before
// it.
std::vector<unsigned char> StringBlock(const std::vector<std::string>& slots)
{
    std::vector<unsigned char> block;
    for (int i = 0; i < 16; ++i) {
        const std::string text = i < static_cast<int>(slots.size()) ? slots[i] : std::string();
        // Low byte first: 255 is stored as FF 00 and 256 as 00 01.
        block.push_back(static_cast<unsigned char>(text.size() & 0xFF));
        block.push_back(static_cast<unsigned char>(text.size() >> 8));
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(0);
    }
    return block;
}

// Strings 16 (255 characters), 17 (256), 18 (251), 19 (252, ending in a
// two-byte character) in block 2; 2046 "Main" in block 128.
const std::vector<unsigned char>& Block2()
{
    // Static, because the resource directory keeps a pointer to these bytes after the call
    // returns. Block b holds the ids from (b - 1) * 16, so slot 0 of block 2 is string 16.
    static const auto block = StringBlock(
        {std::string(255, 'a'), std::string(256, 'b'), std::string(251, 'c'), std::string(250, 'd') + "\xC3\xA9"});
    return block;
}
const std::vector<unsigned char>& Block128()
{
    // Fourteen empty slots put "Main" in slot 14: (128 - 1) * 16 + 14 = 2046, the id in the row of
    // "@#!BASE_LAYER".
    static const auto block = StringBlock({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "Main"});
    return block;
}

} // namespace

// The entries and the directory are static since the caller receives pointers to them. Each call
// fills them again with the same values. The 2 and 128 in the entries are the block numbers the
// string ids are worked out from.
KV_EXTERN_C KV_EXPORT const KvResourceDirectory* KvGetResourceDirectory()
{
    static KvResourceEntry entries[2];
    static KvResourceDirectory directory;
    entries[0] = KvResourceEntry{nullptr, nullptr, 6, 2, 0, 0, static_cast<DWORD>(Block2().size()), Block2().data()};
    entries[1] =
        KvResourceEntry{nullptr, nullptr, 6, 128, 0, 0, static_cast<DWORD>(Block128().size()), Block128().data()};
    directory = KvResourceDirectory{KV_RESOURCE_MAGIC, KV_RESOURCE_VERSION, 2, 0, entries};
    return &directory;
}

namespace {

// The lengths lie around a 256-byte buffer: 255 characters just fit with their terminator, 256 do
// not. Lengths count bytes, so string 19 has 250 + 2 = 252.
TEST(Services, LoadStringGrowsItsBufferUntilTheTextFits)
{
    struct Case {
        UINT id;
        size_t length;
    };
    for (const Case c : {Case{16, 255}, Case{17, 256}, Case{18, 251}, Case{19, 252}}) {
        SCOPED_TRACE(c.id);
        char* text = KmfLoadString(c.id);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text).size(), c.length);
        KmfFreeLoadedString(text);
    }
    // Id 20 is slot 4 of block 2, which exists with length 0. An empty slot therefore counts as no
    // string and gives null, unlike GetReservedName, whose loader would return an empty text.
    EXPECT_EQ(KmfLoadString(20), nullptr); // no such string
    KmfFreeLoadedString(nullptr);
}

TEST(Services, ReservedNames)
{
    const char* text = nullptr;
    ASSERT_EQ(GetReservedName("@#!BASE_LAYER", &text), S_OK);
    EXPECT_STREQ(text, "Main");
    const char* again = nullptr;
    EXPECT_EQ(GetReservedName("@#!BASE_LAYER", &again), S_OK);
    EXPECT_EQ(again, text); // kept, not loaded again
    // Each name fails at a different point: the comparison is case-sensitive, "@#!" has nothing
    // after its three-character prefix, "Main" has no prefix, and "@#!OTHER" passes the prefix
    // check but matches no row.
    for (const char* name : {"@#!base_layer", "@#!", "Main", "@#!OTHER"}) {
        SCOPED_TRACE(name);
        // A non-null start value shows that the call itself clears the output when it finds
        // nothing.
        text = reinterpret_cast<const char*>(1);
        EXPECT_EQ(GetReservedName(name, &text), S_FALSE);
        EXPECT_EQ(text, nullptr);
    }
    EXPECT_EQ(GetReservedName(nullptr, &text), E_INVALIDARG);
    EXPECT_EQ(GetReservedName("@#!BASE_LAYER", nullptr), E_INVALIDARG);
    // From here the pointer in again is dangling. The row's text is null once more, so the next
    // request loads it afresh.
    FreeReservedNameTexts();
    ASSERT_EQ(GetReservedName("@#!BASE_LAYER", &text), S_OK);
    EXPECT_STREQ(text, "Main");
}

TEST(Services, CharsetsAndCodePages)
{
    struct Pair {
        BYTE charset;
        UINT codePage;
    };
    // Each pair is checked in both directions, so the mapping must stay one to one for these
    // values.
    for (const Pair p : {Pair{0, 1252}, Pair{238, 1250}, Pair{204, 1251}, Pair{161, 1253}, Pair{162, 1254},
                         Pair{177, 1255}, Pair{178, 1256}, Pair{186, 1257}, Pair{163, 1258}, Pair{222, 874},
                         Pair{128, 932}, Pair{134, 936}, Pair{129, 949}, Pair{136, 950}}) {
        SCOPED_TRACE(p.charset);
        EXPECT_EQ(KmfGetACPFromCharset(p.charset), p.codePage);
        EXPECT_EQ(KmfGetCharsetFromACP(p.codePage), p.charset);
    }
    // The symbol character set has no code page and gives 0, not the user's default as an unknown
    // value does.
    EXPECT_EQ(KmfGetACPFromCharset(2), 0u);
    // Unknown values fall back to the user's defaults.
    EXPECT_EQ(KmfGetCharsetFromACP(65001), KmfGetUserDefaultCharSet());
    EXPECT_EQ(KmfGetACPFromCharset(99), KmfGetUserDefaultACP());

    EXPECT_EQ(MakeGlyphCharCode(0x41), 0x41u);
    // The lead byte comes in as the low byte and leaves as the high one; a single-byte code such
    // as 0x41 stays as it is.
    EXPECT_EQ(MakeGlyphCharCode(0xA082), 0x82A0u); // bytes 0x82, 0xA0
}

TEST(Services, CodePagesFollowTheLocale)
{
    struct Case {
        const char* locale;
        UINT codePage;
        BYTE charset;
    };
    const Case cases[] = {
        {"C", 1252, 0},
        {"en_US.UTF-8", 1252, 0},
        {"pl_PL.UTF-8", 1250, 238},
        {"ru_RU.UTF-8", 1251, 204},
        {"el_GR.UTF-8", 1253, 161},
        {"ja_JP.UTF-8", 932, 128},
        {"zh_TW.UTF-8", 950, 136},
        {"zh_CN.UTF-8", 936, 134},
    };
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(KmfGetUserDefaultACP(), c.codePage);
        EXPECT_EQ(KmfGetUserDefaultCharSet(), c.charset);
        EXPECT_EQ(KmfGetKeyboardACP(), c.codePage);
        // Without a UI manager setting 49 reads as 0: the keyboard decides.
        EXPECT_EQ(KmfGetCurrentUnicodeMappingACP(), c.codePage);
        EXPECT_EQ(KmfGetCurrentUnicodeMappingCharSet(), c.charset);
    }
    // LC_ALL is still the last case, zh_CN, so both sides of the next check should be 936.
    KmfActivateKeyboard(0x0419); // not an installed layout: nothing changes
    EXPECT_EQ(KmfGetKeyboardACP(), KmfGetUserDefaultACP());
    // The checks above are all EXPECT, which do not leave the test early, so this restore is
    // reached. A failing ASSERT would leave the changed locale to later tests.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST(Services, CharsetsOfFontFaces)
{
    LOGFONTA font{};
    // Every call refills the same LOGFONTA, so a returned pointer describes only the latest face.
    auto face = [&](const char* name) {
        font = LOGFONTA{};
        snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", name);
        return &font;
    };
    // A symbol face answers 2 whatever set is asked for. The results for the named faces depend on
    // the fonts installed on the machine.
    EXPECT_EQ(KmfValidateCharsetForFont(face("Standard Symbols PS"), 238), 2);
    EXPECT_EQ(KmfValidateCharsetForFont(face("DejaVu Sans"), 204), 204);
    EXPECT_EQ(KmfValidateCharsetForFont(face("DejaVu Sans"), 128), 0); // no kana: ANSI
    EXPECT_EQ(KmfValidateCharsetForFont(face("No Such Face Anywhere"), 238), 0);
    EXPECT_EQ(KmfValidateCharsetForFont(nullptr, 238), 0);
}

TEST(Services, AutoScrollingNearTheEdges)
{
    const RECT rect{0, 0, 200, 100};
    struct Case {
        POINT point;
        BOOL result;
        POINT step;
    };
    // The margin is 25 units and includes its inner limit: x = 25 scrolls and 26 does not, and on
    // the right 200 - 25 = 175 does. A corner such as (5, 95) scrolls both ways. The right edge,
    // 200, is already outside the rectangle.
    const Case cases[] = {
        {{25, 50}, TRUE, {-20, 0}}, {{26, 50}, FALSE, {0, 0}},  {{175, 50}, TRUE, {20, 0}}, {{100, 25}, TRUE, {0, -20}},
        {{100, 75}, TRUE, {0, 20}}, {{5, 95}, TRUE, {-20, 20}}, {{200, 50}, FALSE, {0, 0}}, {{-1, 50}, FALSE, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        POINT step{7, 7};
        EXPECT_EQ(KmfDetectAutoScrollingDirect(&rect, c.point, &step), c.result);
        if (c.result) {
            EXPECT_EQ(step.x, c.step.x);
            EXPECT_EQ(step.y, c.step.y);
        } else {
            EXPECT_EQ(step.x, 7); // untouched
        }
    }
}

TEST(Services, DocumentsAndSettingsWithoutTheApplication)
{
    EXPECT_EQ(KmfDocGetNext(nullptr), nullptr);
    // A unique non-null address, not a real object. It works only with calls that compare the
    // pointer and never call a method through it.
    IUnknown* unlisted = reinterpret_cast<IUnknown*>(&unlisted);
    EXPECT_EQ(KmfDocGetNext(unlisted), nullptr);
    EXPECT_EQ(RemoveDocument(unlisted), E_FAIL);
    EXPECT_EQ(AddDocument(nullptr), E_INVALIDARG);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(KmfGetActiveDocument2(&out, IID_IUnknown), S_FALSE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(KmfGetActiveDocument2(nullptr, IID_IUnknown), E_INVALIDARG);
    EXPECT_TRUE(KmfCompareCOMObject(nullptr, nullptr));
    EXPECT_FALSE(KmfCompareCOMObject(nullptr, unlisted));

    EXPECT_EQ(KmfGetDialogData(49), 0);
    // The first element is the caller's size in bytes, 9 * 4 = 36; the call fills in the rest and
    // refuses another size, such as 40 below.
    DWORD options[9] = {36};
    ASSERT_EQ(GetClipboardCopyOptions(options), S_OK);
    const DWORD defaults[9] = {36, 1, 0, 1, 1, 0, 0, 96, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(options[i], defaults[i]) << i;
    options[0] = 40;
    EXPECT_EQ(GetClipboardCopyOptions(options), E_INVALIDARG);
    EXPECT_STREQ(KmfGetAppModuleName(), "kdraw.exe");
    EXPECT_FALSE(KmfIsMorvaneRunning());
    EXPECT_FALSE(IsDrawAppUIAvailable());
    EXPECT_GT(KmfGetSystemDiskFreeSpaceInMB(), 0);
}

TEST(Services, EmptyDocumentFiles)
{
    // mkdtemp replaces the X characters in place, so folder holds the real path afterwards.
    std::string folder = (KvTestScratch() / "kmf-empty-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string base = folder;
    // Null content leaves a file of zero bytes.
    auto make = [&](const char* name, const char* content) {
        const std::string path = base + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (content) std::fputs(content, file);
        std::fclose(file);
        return path;
    };
    EXPECT_TRUE(IsEmptyDocumentFile(make("a.kmf", nullptr).c_str()));
    // The extension matches in upper case too. An empty file with another extension, or a missing
    // file, does not count.
    EXPECT_TRUE(IsEmptyDocumentFile(make("b.KCL", nullptr).c_str()));
    EXPECT_FALSE(IsEmptyDocumentFile(make("c.kmf", "x").c_str()));
    EXPECT_FALSE(IsEmptyDocumentFile(make("d.txt", nullptr).c_str()));
    EXPECT_FALSE(IsEmptyDocumentFile((base + "/missing.kmf").c_str()));
    EXPECT_FALSE(IsEmptyDocumentFile(nullptr));
    // rmdir removes only an empty folder, so the files go first.
    for (const char* name : {"a.kmf", "b.KCL", "c.kmf", "d.txt"}) unlink((base + "/" + name).c_str());
    rmdir(folder.c_str());
}

} // namespace
