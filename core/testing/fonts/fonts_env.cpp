/*
 * Runs the library for a whole test program on a fixed set of fonts and supplies readings from
 * other tools to compare it with. The registered environment's SetUp fills g_dir and g_config
 * before it starts the library, and the shell helpers depend on both, so they are of use only once
 * it has run. Run starts a child process under the private configuration; Oracle and the diff
 * counting go through it, and Lines splits such output into words. The style helpers call the
 * library itself, while FreeTypeFace opens font files with a FreeType instance of its own, so the
 * two readings stay independent.
 */
#include "fonts_env.h"

#include "kmf/guids.h"
#include "kv_test_fonts.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/library_testing.h"
#include "kmf/text/style_records.h"
#include "win/com.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace fonts_test {

namespace {

std::unique_ptr<KvPinnedFonts> g_fonts;
std::string g_dir;
std::string g_config;

// The DejaVu, Liberation and Droid (CJK) folders and a folder linking the
// Type 1 faces; sans-serif in DejaVu.
class PinnedFontsAndLibrary : public ::testing::Environment {
public:
    // The order matters: the fonts are pinned and the document class is pointed at the fakes
    // before KmfInit, so the library starts with both in place. A failed ASSERT leaves SetUp at
    // once, and googletest then runs no tests but still calls TearDown.
    void SetUp() override
    {
        g_fonts = std::make_unique<KvPinnedFonts>();
        g_dir = g_fonts->folder();
        ASSERT_FALSE(g_dir.empty());
        std::filesystem::create_directories(g_dir + "/type1");
        for (const char* file : {kNimbusSansType1, kSymbolsType1}) {
            ASSERT_TRUE(std::filesystem::exists(file)) << file << ": fonts-urw-base35 is needed";
            std::filesystem::create_symlink(file, g_dir + "/type1/" + std::filesystem::path(file).filename().string());
        }
        ASSERT_TRUE(g_fonts->pin({kKvDejaVuFonts, kKvLiberationFonts, kKvDroidFonts, g_dir + "/type1"},
                                 {{"sans-serif", "DejaVu Sans"}}));
        g_config = g_fonts->configFile();

        // The document comes later; everything of the fonts is the
        // library's own.
        ASSERT_EQ(KmfSetClassOverride(CLSID_CDocUnknown, KMF_FAKES_PATH), S_OK);
        ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    }
    void TearDown() override
    {
        // The library shuts down first, while the override and the font folders are still there
        // for it to use.
        EXPECT_EQ(KmfDone(0), 0);
        KmfSetClassOverride(CLSID_CDocUnknown, nullptr);
        g_fonts.reset();
    }
};

// Registration happens during static initialisation, before main runs the tests. Googletest takes
// ownership of the environment and deletes it, so nothing here may.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new PinnedFontsAndLibrary);

// The header keeps its handles as void* so that tests can include it without the FreeType headers;
// these two casts bring the types back.
FT_Library Library(void* p)
{
    return static_cast<FT_Library>(p);
}
FT_Face Face(void* p)
{
    return static_cast<FT_Face>(p);
}

} // namespace

const std::string& FontConfigFile()
{
    return g_config;
}

std::string Run(const std::string& command)
{
    std::string out;
    // The assignment in front reaches only the first simple command of the line: in "fc-list |
    // sort" it is set for fc-list, not for sort. The exit status is dropped, so a caller who needs
    // it must print it, as DiffEditCounts does.
    const std::string full = "FONTCONFIG_FILE='" + g_config + "' " + command;
    FILE* p = popen(full.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string Oracle(const std::string& args)
{
    return Run(std::string("/usr/bin/python3 " KMF_GLYF_ORACLE " ") + args);
}

std::vector<std::vector<std::string>> Lines(const std::string& text)
{
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> v;
        std::string w;
        while (words >> w) v.push_back(w);
        if (!v.empty()) out.push_back(v);
    }
    return out;
}

std::vector<long> DiffEditCounts(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    // A pair's count never changes: each is counted once a program. The
    // pairs not counted yet are files of the same name in two folders, which
    // one diff compares file by file (each differing pair under a "diff"
    // line; equal ones say nothing).
    static std::map<std::pair<std::string, std::string>, long> known;
    std::vector<std::pair<std::string, std::string>> asked;
    const std::string left = g_dir + "/diff-a", right = g_dir + "/diff-b";
    std::error_code ec;
    // File names start again at 0 with each call, so files left by an earlier call would be
    // compared as if they belonged to this one.
    for (const std::string& dir : {left, right}) {
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir);
    }
    for (const auto& pair : pairs) {
        if (known.count(pair) || std::find(asked.begin(), asked.end(), pair) != asked.end()) continue;
        const std::string name = "/" + std::to_string(asked.size());
        for (const auto& [path, text] : {std::pair{left + name, pair.first}, std::pair{right + name, pair.second}}) {
            std::ofstream file(path, std::ios::binary);
            // One byte per line makes diff's line edits byte edits: "abc" against "abd" gives one
            // "<" and one ">" line, a count of 2.
            for (char c : text) file << c << '\n';
        }
        asked.push_back(pair);
    }
    if (!asked.empty()) {
        std::vector<long> count(asked.size(), 0);
        std::istringstream in(Run("diff --minimal -r '" + left + "' '" + right + "'; echo \"@@ $?\""));
        std::string line;
        // An index past the end means no pair has been named yet, so edit lines before the first
        // "diff" line are not counted.
        size_t at = asked.size();
        bool ran = false;
        while (std::getline(in, line)) {
            if (line.rfind("diff ", 0) == 0) {
                // The file name after the last slash is the pair's index in asked.
                at = std::stoul(line.substr(line.rfind('/') + 1));
            } else if (line.rfind("@@ ", 0) == 0) {
                // Diff exits with 0 for equal and 1 for different input; another status means
                // trouble, and the whole batch is then remembered as -1.
                ran = line == "@@ 0" || line == "@@ 1";
            } else if (!line.empty() && (line[0] == '<' || line[0] == '>') && at < asked.size()) {
                ++count[at];
            }
        }
        for (size_t i = 0; i < asked.size(); ++i) known[asked[i]] = ran ? count[i] : -1;
    }
    std::vector<long> counts;
    for (const auto& pair : pairs) counts.push_back(known.at(pair));
    return counts;
}

long DiffEditCount(const std::string& a, const std::string& b)
{
    return DiffEditCounts({{a, b}})[0];
}

IMorFontService* StockFontService()
{
    return static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
}

IMorStyleTable* NewTable()
{
    IMorStyleTable* table = nullptr;
    KmfCreateInstance(CLSID_CStyleTable, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyleTable,
                      reinterpret_cast<void**>(&table));
    return table;
}

IMorFontStyle* MakeFont(IMorStyleTable* table, const char* face, float size, DWORD flags, BYTE charset, LONG* id)
{
    alignas(8) BYTE record[kFontRecordSize];
    stylePackFont(record, sizeof record, face, flags, size, charset, -1, -1, -1);
    LONG made = -1;
    IMorStyle* style = nullptr;
    // An id is handed out only if this call succeeds; a later failure of Apply or QueryInterface
    // returns null but still reports the id.
    if (FAILED(table->CreateStyle(CLSID_CFontStyle, &made, &style)) || !style) return nullptr;
    IMorFontStyle* font = nullptr;
    if (FAILED(style->Apply(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record))) ||
        FAILED(style->QueryInterface(IID_IMorFontStyle, reinterpret_cast<void**>(&font))))
        font = nullptr;
    // The font interface holds its own reference from QueryInterface, so the one from CreateStyle
    // can go in both outcomes.
    style->Release();
    if (id) *id = made;
    return font;
}

FreeTypeFace::FreeTypeFace(const char* file, int pixels)
{
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    library = lib;
    FT_Face f = nullptr;
    // FT_New_Face returns 0 on success. On failure face stays null, and the measuring methods need
    // it non-null, so callers must look at it first.
    if (lib && !FT_New_Face(lib, file, 0, &f)) {
        FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixels));
        face = f;
    }
}

FreeTypeFace::~FreeTypeFace()
{
    if (face) FT_Done_Face(Face(face));
    if (library) FT_Done_FreeType(Library(library));
}

int FreeTypeFace::UnitsPerEm() const
{
    return Face(face)->units_per_EM;
}

int FreeTypeFace::Advance(unsigned ch) const
{
    FT_Fixed advance = 0;
    // FT_LOAD_NO_SCALE gives plain font units instead of 16.16 pixels: 1139 units come back as
    // 1139. A character the font lacks maps to glyph 0 and yields that glyph's advance.
    FT_Get_Advance(Face(face), FT_Get_Char_Index(Face(face), ch), FT_LOAD_NO_SCALE, &advance);
    return static_cast<int>(advance);
}

int FreeTypeFace::Kerning(unsigned first, unsigned second) const
{
    // The vector starts at zero, so a face without kerning data reports 0.
    FT_Vector v{};
    FT_Get_Kerning(Face(face), FT_Get_Char_Index(Face(face), first), FT_Get_Char_Index(Face(face), second),
                   FT_KERNING_UNSCALED, &v);
    return static_cast<int>(v.x);
}

int FreeTypeFace::WinAscent() const
{
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(Face(face), FT_SFNT_OS2));
    // A face without an OS/2 table, such as a Type 1 face, gives 0 here and in WinDescent.
    return os2 ? os2->usWinAscent : 0;
}

int FreeTypeFace::WinDescent() const
{
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(Face(face), FT_SFNT_OS2));
    return os2 ? os2->usWinDescent : 0;
}

} // namespace fonts_test
