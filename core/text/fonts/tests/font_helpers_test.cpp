// Safe GDI fonts, the repair of a LOGFONTA against the pinned fonts, the names
// of the character sets and the sets in which a face is installed.
#include "fonts_env.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"
#include "win/gdi.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

LOGFONTA Face(const char* name, BYTE charset = ANSI_CHARSET)
{
    LOGFONTA lf{};
    lf.lfCharSet = charset;
    std::strncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
    return lf;
}

TEST(CharsetNames, TableOfStringIds)
{
    struct Case {
        int charset;
        int name;
        int shortcut;
    };
    const Case cases[] = {
        {238, 2344, 2345},   {204, 2346, 2347}, {161, 2348, 2349},   {162, 2350, 2351},
        {186, 2352, 2353},   {2, 2354, 2355},   {0, 2356, 2357},     {177, 2358, 2359},
        {178, 2360, 2361},   {163, 2362, 2363}, {128, 0, 0},         {222, 0, 0},
        {255, 0, 0},         {1, 0, 0},         {0x1EE, 2344, 2345}, // the low byte alone counts
        {0x100, 2356, 2357},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        EXPECT_EQ(KmfTranslateCharSetToString(c.charset), c.name);
        EXPECT_EQ(KmfTranslateCharSetToShortcut(c.charset), c.shortcut);
    }
}

TEST(CharsetsInFont, TheSetsOfTheFaceOnceEachInEnumerationOrder)
{
    LOGFONTA lf = Face("Liberation Sans", 77);
    lf.lfPitchAndFamily = 0x22;
    int count = -1;
    BYTE* sets = KmfEnumCharSetsInFont(&lf, &count);
    ASSERT_NE(sets, nullptr);
    const std::vector<BYTE> got(sets, sets + count);
    KmfFreeEnumeratedCharSets(sets);
    // What the system enumerates, each set once in its first place.
    std::vector<BYTE> expected;
    LOGFONTA all = Face("Liberation Sans", DEFAULT_CHARSET);
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExA(
        dc, &all,
        [](const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM p) -> int {
            auto* v = reinterpret_cast<std::vector<BYTE>*>(p);
            if (std::find(v->begin(), v->end(), font->lfCharSet) == v->end()) v->push_back(font->lfCharSet);
            return 1;
        },
        reinterpret_cast<LPARAM>(&expected), 0);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(std::set<BYTE>(got.begin(), got.end()).size(), got.size());
    EXPECT_NE(std::find(got.begin(), got.end(), 0), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), 238), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), 128), got.end()); // no kana

    LOGFONTA symbol = Face("Standard Symbols PS");
    sets = KmfEnumCharSetsInFont(&symbol, &count);
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(std::vector<BYTE>(sets, sets + count), std::vector<BYTE>{SYMBOL_CHARSET});
    KmfFreeEnumeratedCharSets(sets);

    LOGFONTA missing = Face("No Such Face Anywhere");
    count = 5;
    EXPECT_EQ(KmfEnumCharSetsInFont(&missing, &count), nullptr);
    EXPECT_EQ(count, 0);
    KmfFreeEnumeratedCharSets(nullptr);
}

std::string FaceOf(HFONT font)
{
    LOGFONTA lf{};
    if (!font || GetObjectA(font, sizeof lf, &lf) != sizeof lf) return "(none)";
    return lf.lfFaceName;
}

TEST(CreateFontSafe, TakesTheTrueTypeFaceOrTheDefaultGuiFont)
{
    LOGFONTA gui{};
    ASSERT_EQ(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui), int(sizeof gui));

    HFONT font = CreateFontSafe(-20, 0, 0, 0, FW_BOLD, 1, 0, 0, "Liberation Serif");
    ASSERT_NE(font, nullptr);
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(font, sizeof lf, &lf), int(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, "Liberation Serif");
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, 1);
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET); // the first set the face is enumerated in
    EXPECT_EQ(DeleteFontSafe(font), 1);

    // Installed as a Type 1 face only, and not at all.
    for (const char* face : {"Nimbus Sans", "No Such Face Anywhere"}) {
        SCOPED_TRACE(face);
        font = CreateFontSafe(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, face);
        EXPECT_EQ(FaceOf(font), std::string(gui.lfFaceName));
        DeleteFontSafe(font);
    }
}

TEST(ValidateLogFont, FillsInTheInstalledFont)
{
    LOGFONTA lf = Face("Liberation Mono", 77);
    lf.lfHeight = -33;
    lf.lfWeight = 700;
    EXPECT_EQ(ValidateLogFont(&lf, nullptr, 0, 0), 1);
    EXPECT_STREQ(lf.lfFaceName, "Liberation Mono");
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(lf.lfOutPrecision, OUT_STROKE_PRECIS);
    EXPECT_EQ(lf.lfClipPrecision, CLIP_STROKE_PRECIS);
    EXPECT_EQ(lf.lfPitchAndFamily & 0x03, FIXED_PITCH);
    // The caller's size and weight stay.
    EXPECT_EQ(lf.lfHeight, -33);
    EXPECT_EQ(lf.lfWeight, 700);
}

TEST(ValidateLogFont, MissingFace)
{
    LOGFONTA lf = Face("No Such Face Anywhere");
    const LOGFONTA before = lf;
    EXPECT_EQ(ValidateLogFont(&lf, nullptr, 0, 0), 1);
    EXPECT_EQ(std::memcmp(&lf, &before, sizeof lf), 0);

    // Replaced: a face of the same set and family when there is one.
    lf.lfPitchAndFamily = FF_ROMAN | VARIABLE_PITCH;
    EXPECT_EQ(ValidateLogFont(&lf, nullptr, 1, 0), 0);
    EXPECT_NE(std::string(lf.lfFaceName), "No Such Face Anywhere");
    EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(lf.lfPitchAndFamily & 0xF0, FF_ROMAN);
    LOGFONTA check = lf;
    EXPECT_EQ(ValidateLogFont(&check, nullptr, 0, 0), 1);
    EXPECT_STREQ(check.lfFaceName, lf.lfFaceName);

    LOGFONTA empty{};
    EXPECT_EQ(ValidateLogFont(&empty, nullptr, 1, 0), 1);
    EXPECT_EQ(empty.lfFaceName[0], 0);
}

TEST(ValidateGetOldFontName, TheInstalledFaceThatContinuesTheName)
{
    // An enumerated face with the same set and precisions.
    LOGFONTA lf{};
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesA(
        dc, "DejaVu Sans Mono",
        [](const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM p) -> int {
            *reinterpret_cast<LOGFONTA*>(p) = *font;
            return 0;
        },
        reinterpret_cast<LPARAM>(&lf));
    ReleaseDC(nullptr, dc);
    ASSERT_STREQ(lf.lfFaceName, "DejaVu Sans Mono");
    // "DejaVu Sans" is continued by the mono face, which has the same set,
    // precisions and pitch; the proportional "DejaVu Sans" itself has
    // another pitch and does not match.
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    char face[LF_FACESIZE] = "x";
    EXPECT_EQ(ValidateGetOldFontName(&lf, face, nullptr), 1);
    EXPECT_STREQ(face, "DejaVu Sans Mono");

    std::strcpy(lf.lfFaceName, "Nothing Continues This");
    EXPECT_EQ(ValidateGetOldFontName(&lf, face, nullptr), 1);
    EXPECT_STREQ(face, "Nothing Continues This");
    EXPECT_EQ(ValidateGetOldFontName(&lf, nullptr, nullptr), 0);
}

} // namespace
