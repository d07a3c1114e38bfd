// The application lists: built-in line types, page formats and arrows,
// the user's entries through the registry and the arrows folder.
#include "shell/app_lists.h"
#include "kv_test_scratch.h"

#include "kmf/geometry/arrow_heads.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/poly_flatten.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// A registry and a folder of this test program's own.
const fs::path& scratch()
{
    // Built once, on the first call. mkdtemp writes the final name over the X's, so the pattern
    // has to be a string it can change.
    static const fs::path dir = [] {
        std::string pattern = (KvTestScratch() / "kdraw-shell-XXXXXX").string();
        fs::path d = ::mkdtemp(pattern.data());
        ::setenv("KAVREN_REGISTRY", (d / "registry.db").c_str(), 1);
        return d;
    }();
    return dir;
}
// Initialised before the tests run, so KAVREN_REGISTRY already names the scratch file when the
// first of them touches the registry.
const bool kScratchFirst = (scratch(), true);

// Fixture for the tests that need the resource library: it is loaded once and made the handle from
// which the lists take their strings.
class Lists : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static HINSTANCE res = LoadLibraryA("MorvaneRes.dll");
        ASSERT_TRUE(res);
        AfxSetResourceHandle(res);
    }
};

TEST_F(Lists, LineTypesAreSixBuiltInThenTheUsersBoundedCount)
{
    // The tests share one registry, so the users' count is cleared before the built-in entries are
    // counted.
    SaveRegInt("Pen Styles", "count", 0, 0);
    LoadPenStyles();
    EXPECT_EQ(g_nPenStyles, 6);
    // The pair with all bits set is the first built-in entry; a pair in no entry gives -1.
    EXPECT_EQ(FindPenStyle(0xFFFFFFFFu, 0xFFFFFFFFu), 0);
    EXPECT_EQ(FindPenStyle(0x8000318Fu, 0x44C80000u), 5);
    EXPECT_EQ(FindPenStyle(1, 2), -1);
    int pair[2] = {7, 7};
    GetPenStyle(6, pair);
    EXPECT_EQ(pair[0], 7); // beyond the list: untouched
    GetPenStyle(2, pair);
    // The stored words have their top bit set, so they are compared as DWORD and not as negative
    // ints.
    EXPECT_EQ(DWORD(pair[0]), 0x80000003u);
    EXPECT_EQ(DWORD(pair[1]), 0x10C80000u);

    // Two user entries saved and read back.
    LinkListAppend(g_PenStyles, PenStyleEntry{0x80000055u, 0x20C80000u});
    LinkListAppend(g_PenStyles, PenStyleEntry{0x800000FFu, 0x30C80000u});
    // The count is kept apart from the list, so nodes appended by hand must be added to it before
    // saving.
    g_nPenStyles += 2;
    SavePenStyles();
    LoadPenStyles();
    EXPECT_EQ(g_nPenStyles, 8);
    // The users' entries follow the six built-in ones, so the second of them has index 6 + 1 = 7.
    EXPECT_EQ(FindPenStyle(0x800000FFu, 0x30C80000u), 7);
    // In the registry the users' entries are numbered from 0 without the built-in ones: index 7 in
    // the list is subkey 1.
    EXPECT_EQ(LoadRegInt("Pen Styles\\1", "pattern1", 0, 0, 0, 0), int(0x800000FFu));

    // A huge count reads as 1000; missing subkeys read as zero words.
    SaveRegInt("Pen Styles", "count", 5000, 0);
    LoadPenStyles();
    // The six built-in entries come on top of the limit: 6 + 1000.
    EXPECT_EQ(g_nPenStyles, 1006);
    // Clears the count and reloads, so that neither the registry nor the global list carries the
    // thousand entries into another test.
    SaveRegInt("Pen Styles", "count", 0, 0);
    LoadPenStyles();
}

TEST_F(Lists, PageFormatsAreTheResourceStringsThenTheUsers)
{
    SaveRegInt("Document Formats", "count", 0, 0);
    LoadDocumentFormats();
    ASSERT_EQ(g_nBuiltInDocFormats, 21);
    ASSERT_EQ(g_nDocFormats, 21);
    // ISO 216 sizes in millimetres, and the others in inches.
    struct Size {
        const char* name;
        double width, height; // mm when iso, else inches
        bool iso;
    } sizes[] = {{"Letter", 8.5, 11, false},
                 {"Legal", 8.5, 14, false},
                 {"Executive", 7.25, 10.25, false},
                 {"Tabloid", 11, 17, false},
                 {"A0", 841, 1189, true},
                 {"A1", 594, 841, true},
                 {"A2", 420, 594, true},
                 {"A3", 297, 420, true},
                 {"A4", 210, 297, true},
                 {"A5", 148, 210, true},
                 {"A6", 105, 148, true},
                 {"B4", 250, 353, true},
                 {"B5", 176, 250, true},
                 {"Envelope DL", 220, 110, true},
                 {"Envelope Check", 8.58, 3.88, false},
                 {"Envelope Monarch", 7.5, 3.88, false},
                 {"Envelope #9", 8.88, 3.88, false},
                 {"Envelope #10", 9.5, 4.13, false},
                 {"Envelope #11", 10.38, 4.5, false},
                 {"Envelope #12", 11.0, 4.75, false},
                 {"Envelope #14", 11.5, 5.0, false}};
    // Table and list are walked by the same index, so the order of the formats is checked along
    // with their sizes.
    for (int i = 0; i < 21; ++i) {
        CDocFormat f;
        GetDocumentFormat(i, &f);
        EXPECT_STREQ(static_cast<const char*>(f.m_strName), sizes[i].name);
        // Formats are held in inches. An ISO size is turned back into millimetres and may be off
        // by half of one: a width of 8.27 inches gives 210.06 for A4's 210.
        const double scale = sizes[i].iso ? 25.4 : 1.0, tolerance = sizes[i].iso ? 0.5 : 0.001;
        EXPECT_NEAR(f.m_fWidth * scale, sizes[i].width, tolerance) << sizes[i].name;
        EXPECT_NEAR(f.m_fHeight * scale, sizes[i].height, tolerance) << sizes[i].name;
    }
    struct Text {
        const char* text;
        BOOL added;
    } texts[] = {{"Card;4;6", TRUE}, {"Card;4", FALSE}, {" ", FALSE}, {"", FALSE}, {"x;y;z", FALSE}};
    // Only a name with two numeric sizes is taken. A missing size, a blank text and sizes that are
    // not numbers are refused, so the count rises by one, to 22.
    for (const Text& t : texts) EXPECT_EQ(AddDocumentFormat(t.text), t.added) << t.text;
    EXPECT_EQ(g_nDocFormats, 22);
    SaveDocumentFormats();
    LoadDocumentFormats();
    ASSERT_EQ(g_nDocFormats, 22);
    CDocFormat card;
    // The first user format follows the 21 built-in ones, at index 21. Reading it after a save and
    // a load shows that it went through the registry.
    GetDocumentFormat(21, &card);
    EXPECT_STREQ(static_cast<const char*>(card.m_strName), "Card");
    EXPECT_FLOAT_EQ(card.m_fHeight, 6.0f);
    SaveRegInt("Document Formats", "count", 0, 0);
}

// Arrow files as a pen style file would hold them, for the test: the
// width and the index of a built-in head, as text.
fs::path g_arrows;
// Gives the folder with its closing slash, ready for a file name to be appended.
BOOL testFolder(char* buffer, UINT size)
{
    std::snprintf(buffer, size, "%s/", g_arrows.c_str());
    return TRUE;
}
BOOL testRead(const char* path, tagFMEGAPPLINE** curve, float* width)
{
    std::ifstream in(path);
    std::string kind;
    int head = 0;
    // Expects a text such as "pen 4 1.5": kind, head index, width. Another kind is refused, which
    // is how the fill file in the arrows test drops out.
    if (!(in >> kind >> head >> *width) || kind != "pen") return FALSE;
    float inset = 0;
    *curve = CreateDefaultArrows(head, &inset);
    return *curve != nullptr;
}
// The index, from 0, of the write that is to fail. With -1 none does, since g_writes counts up
// from 0.
int g_failWriteAt = -1;
int g_writes = 0;
// Finds the head by building each built-in one and comparing it with the value's start arrow, then
// writes its index and width in the form testRead takes. A curve that matches none is not written.
BOOL testWrite(const char* path, const CLineValue& value)
{
    // The count is compared before it goes up: with g_failWriteAt at 1 the first call succeeds and
    // the second fails.
    if (g_writes++ == g_failWriteAt) return FALSE;
    // Which built-in head the value's start arrow is.
    for (int i = 0; i < kBuiltInArrowCount; ++i) {
        int n = i;
        float inset = 0;
        tagFMEGAPPLINE* head = CreateDefaultArrows(n, &inset);
        bool same = ComparePPLines(head, value.m_pStartArrow, 0.0f);
        // Released before the result is looked at, so the return on a match leaks nothing.
        Delete(head);
        if (same) {
            std::ofstream(path) << "pen " << i << " " << value.m_fStartArrowWidth;
            return TRUE;
        }
    }
    return FALSE;
}
const ArrowFileServices kTestServices{sizeof(ArrowFileServices), testFolder, testRead, testWrite};

// A set, because a directory is listed in no particular order. Leftover files would show up in it
// too, so comparing it also proves that there are none.
std::set<std::string> filesIn(const fs::path& dir)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

TEST_F(Lists, ArrowsAreTheBuiltInHeadsThenTheUsersFilesByNumber)
{
    // Without file services only the built-in heads are loaded, whatever the folder holds.
    SetArrowFileServices(nullptr);
    LoadArrows();
    EXPECT_EQ(g_nBuiltInArrows, 14);
    EXPECT_EQ(g_nArrows, 14);
    // A width of -1 marks the entry, so a write by the out-of-range call below would be noticed.
    ArrowEntry e{nullptr, -1};
    GetArrow(14, &e);
    EXPECT_EQ(e.curve, nullptr); // out of range: untouched
    EXPECT_EQ(e.width, -1);
    GetArrow(3, &e);
    ASSERT_TRUE(e.curve);
    EXPECT_EQ(FindArrow(e.curve, e.width), 3);
    // The width is part of the match: the same curve with another width is not found.
    EXPECT_EQ(FindArrow(e.curve, e.width + 1), -1);
    EXPECT_EQ(FindArrow(nullptr, 0), -1);
    EXPECT_FALSE(SaveArrows()); // no folder service: nothing written

    g_arrows = scratch() / "arrows";
    fs::create_directories(g_arrows);
    // Numbers compared as numbers; a fill file and a stranger's file are no arrows.
    std::ofstream(g_arrows / "arrow10.kms") << "pen 5 2.5";
    // Sorted as text, arrow10 would come before arrow2. The widths 1.5 and 2.5 show below which
    // file was read first.
    std::ofstream(g_arrows / "arrow2.kms") << "pen 4 1.5";
    std::ofstream(g_arrows / "arrow3.kms") << "fill 0 0";
    std::ofstream(g_arrows / "mine.kms") << "pen 1 1";
    SetArrowFileServices(&kTestServices);
    LoadArrows();
    // Fourteen built-in heads and two files. testRead refuses arrow3 for its kind, but would
    // accept the content of mine.kms, so that one is left out because of its name.
    ASSERT_EQ(g_nArrows, 16);
    ArrowEntry first{}, second{};
    GetArrow(14, &first);
    GetArrow(15, &second);
    EXPECT_FLOAT_EQ(first.width, 1.5f);
    EXPECT_FLOAT_EQ(second.width, 2.5f);

    // Saved: exactly arrow0 and arrow1 of ours; the user's own file stays.
    g_writes = 0;
    EXPECT_TRUE(SaveArrows());
    // Saving numbers the arrows afresh from 0 and clears the old numbered files, arrow3.kms among
    // them although it held no arrow.
    EXPECT_EQ(filesIn(g_arrows), (std::set<std::string>{"arrow0.kms", "arrow1.kms", "mine.kms"}));
    LoadArrows();
    EXPECT_EQ(g_nArrows, 16);

    // A failed write leaves the arrows that were there readable.
    g_writes = 0;
    // The first file is written and the second fails, so the save stops with part of its work
    // done.
    g_failWriteAt = 1;
    EXPECT_FALSE(SaveArrows());
    g_failWriteAt = -1;
    // The same names as before the failed save: nothing is lost and no half-finished file stays
    // behind.
    EXPECT_EQ(filesIn(g_arrows), (std::set<std::string>{"arrow0.kms", "arrow1.kms", "mine.kms"}));
    LoadArrows();
    EXPECT_EQ(g_nArrows, 16);
    // Frees the built-in heads along with the users', so the count falls to 0 and not to 14.
    FreeArrows();
    EXPECT_EQ(g_nArrows, 0);
    EXPECT_EQ(g_Arrows.head, nullptr);
    // The services are global, so they are taken out again before another test loads arrows.
    SetArrowFileServices(nullptr);
}

// Centring turns the arrow's box over about zero: one reaching from 2 to 6 comes to lie from -6 to
// -2. A second turn must give the first curve again within 1e-4.
TEST_F(Lists, CenteringAnArrowTwiceGivesItBack)
{
    for (int i = 0; i < kBuiltInArrowCount; ++i) {
        int n = i;
        float inset = 0;
        tagFMEGAPPLINE* a = CreateDefaultArrows(n, &inset);
        // The copy is the one that is centred; the original stays as it was for the last
        // comparison.
        tagFMEGAPPLINE* b = DuplicateFMEGAPPLINE(a);
        tagFRECT before{}, after{};
        GetFMPPLineBoundRect(a, &before, 0);
        CenterArrow(b);
        GetFMPPLineBoundRect(b, &after, 0);
        EXPECT_NEAR(after.left, -before.right, 1e-4) << i;
        EXPECT_NEAR(after.right, -before.left, 1e-4) << i;
        CenterArrow(b);
        EXPECT_TRUE(ComparePPLines(a, b, 1e-4f)) << i;
        Delete(a);
        Delete(b);
    }
}

TEST(FontSizes, TheTwentyOneSizesInOrder)
{
    EXPECT_STREQ(g_FontSizes[0], "6");
    EXPECT_STREQ(g_FontSizes[15], "36");
    EXPECT_STREQ(g_FontSizes[kFontSizeCount - 1], "200");
    // Compared as numbers, because as text "8" would come after "10".
    for (int i = 1; i < kFontSizeCount; ++i) EXPECT_LT(std::atoi(g_FontSizes[i - 1]), std::atoi(g_FontSizes[i]));
}

} // namespace
