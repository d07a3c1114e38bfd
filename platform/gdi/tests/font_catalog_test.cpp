// The installed fonts: families and styles against fc-list, character-set
// coverage against iconv and the faces' character maps, aliases, the
// enumeration records, fonts added by the process and the font mapper.
#include "font_env.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace fonttest;

namespace {

// Exercises the GDI font calls against answers worked out independently. Enumeration results pass
// through a callback that copies each record into an Entry, so tests can look at them after the
// device context is gone. The expected values come from parsing fc-list output, from decoding code
// pages and probing character maps, or from fixed tables. The selection tests go the other way:
// they put a logical font into a memory DC and read back the face name and metrics that the mapper
// chose. Results depend on the private font configuration, and one test adds a font to the process
// and removes it again.
struct Entry {
    ENUMLOGFONTEXA elf;
    NEWTEXTMETRICEXA ntm;
    DWORD type;
    std::string face() const { return elf.elfLogFont.lfFaceName; }
    std::string style() const { return reinterpret_cast<const char*>(elf.elfStyle); }
    BYTE charset() const { return elf.elfLogFont.lfCharSet; }
};

// Reads beyond the declared parameter types: LOGFONTA opens ENUMLOGFONTEXA and the TEXTMETRICA
// fields open NEWTEXTMETRICEXA, so an enumerator given this callback has to pass the full extended
// records. The LPARAM must point to a live vector of Entry. Returning 1 asks for the next record.
int CALLBACK collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM p)
{
    Entry e;
    std::memcpy(&e.elf, lf, sizeof e.elf);
    std::memcpy(&e.ntm, tm, sizeof e.ntm);
    e.type = type;
    reinterpret_cast<std::vector<Entry>*>(p)->push_back(e);
    return 1;
}

// An empty face lists the families, while a named face lists that family's styles. DEFAULT_CHARSET
// places no limit on the character set, so one style can come back several times, once for each
// set it offers. Records stay in callback order, which some callers compare or index by.
std::vector<Entry> enumerate(const char* face, BYTE charset)
{
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = charset;
    // The copy stops one short of the field, and the zeroed structure supplies the terminator for
    // a longer name.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    std::vector<Entry> out;
    EnumFontFamiliesExA(dc, &lf, collect, reinterpret_cast<LPARAM>(&out), 0);
    DeleteDC(dc);
    return out;
}

// fc-list of the private configuration: per legacy family (the last of the
// family names) the distinct weight and slant pairs.
std::map<std::string, std::set<std::pair<int, bool>>> fcFamilies()
{
    std::map<std::string, std::set<std::pair<int, bool>>> out;
    // The lambda's vector is a temporary that the range-for keeps alive until the loop ends, so
    // the references to its lines stay valid.
    for (const std::string& line : [] {
             std::vector<std::string> v;
             std::istringstream in(run("fc-list --format '%{family}|%{weight}|%{slant}\\n'"));
             for (std::string l; std::getline(in, l);) v.push_back(l);
             return v;
         }()) {
        // Two separate bars are required, otherwise the line is skipped. For example, "A,A
        // Light|50|0" has bars at 9 and 12, giving family "A Light", weight 50 and upright.
        const size_t a = line.find('|'), b = line.rfind('|');
        if (a == std::string::npos || a == b) continue;
        std::string family = line.substr(0, a);
        if (const size_t comma = family.rfind(','); comma != std::string::npos) family = family.substr(comma + 1);
        // This weight is on fontconfig's scale, not that of lfWeight, so the pairs serve for
        // counting styles and can't be compared with enumerated weights. std::stoi throws if the
        // field doesn't start with a number.
        const int weight = std::stoi(line.substr(a + 1, b - a - 1));
        const bool slanted = std::stoi(line.substr(b + 1)) != 0;
        // The set folds together faces that share family, weight and slant, so several files or
        // width variants count as one style.
        out[family].insert({weight, slanted});
    }
    return out;
}

// The configuration's aliases and the dialog faces the layer adds itself.
const std::set<std::string> kAliases = {"Arial",        "Times New Roman", "Courier New",         "MS Sans Serif",
                                        "MS Shell Dlg", "MS Shell Dlg 2",  "Microsoft Sans Serif"};

TEST(Enumeration, FamiliesAreFcListsLegacyFamiliesAndTheAliasesEachOncePerCharset)
{
    const auto fc = fcFamilies();
    ASSERT_GE(fc.size(), 10u) << "fc-list of the private configuration";
    // Starting from the aliases makes the expectation a union: an alias that is also the name of a
    // listed family is still expected only once.
    std::set<std::string> expected = kAliases;
    for (const auto& [family, styles] : fc) expected.insert(family);

    std::set<std::string> names;
    // Keyed by face and character set together, because a family rightly appears once for each set
    // it covers; only a repeat of the same pair is a failure.
    std::map<std::pair<std::string, int>, int> perCharset;
    for (const Entry& e : enumerate("", DEFAULT_CHARSET)) {
        names.insert(e.face());
        ++perCharset[{e.face(), e.charset()}];
    }
    EXPECT_EQ(names, expected);
    for (const auto& [key, count] : perCharset) EXPECT_EQ(count, 1) << key.first << " in " << key.second;

    // One charset asked: only families offering it, each once.
    std::set<std::string> cyrillic;
    for (const Entry& e : enumerate("", RUSSIAN_CHARSET)) {
        EXPECT_EQ(e.charset(), RUSSIAN_CHARSET);
        EXPECT_TRUE(cyrillic.insert(e.face()).second) << e.face();
    }
    EXPECT_TRUE(cyrillic.count("DejaVu Sans"));
    EXPECT_FALSE(cyrillic.count("OCR B"));
}

TEST(Enumeration, StyleCountsAreFcListsWeightAndSlantPairs)
{
    // Only the number of styles is compared with fc-list, since the two weight scales differ.
    // Asking for a single character set keeps each style to one record, and the seen set then
    // proves that the records really are different styles.
    for (const auto& [family, styles] : fcFamilies()) {
        auto entries = enumerate(family.c_str(), ANSI_CHARSET);
        // A CJK face without the Western code page is listed under its own.
        if (entries.empty()) entries = enumerate(family.c_str(), GB2312_CHARSET);
        EXPECT_EQ(entries.size(), styles.size()) << family;
        std::set<std::pair<int, bool>> seen;
        for (const Entry& e : entries) {
            EXPECT_EQ(e.face(), family);
            EXPECT_TRUE(seen.insert({e.elf.elfLogFont.lfWeight, e.elf.elfLogFont.lfItalic != 0}).second) << family;
        }
        // EnumFontFamiliesA lists the same styles.
        HDC dc = CreateCompatibleDC(nullptr);
        std::vector<Entry> plain;
        EnumFontFamiliesA(dc, family.c_str(), collect, reinterpret_cast<LPARAM>(&plain));
        DeleteDC(dc);
        EXPECT_EQ(plain.size(), styles.size()) << family;
    }
    EXPECT_EQ(enumerate("Arial", ANSI_CHARSET).size(), enumerate("Liberation Sans", ANSI_CHARSET).size());
    EXPECT_EQ(enumerate("courier new", ANSI_CHARSET).size(), 4u); // names compare without case
}

// Characters of the upper half of a code page through iconv, without the
// controls and format characters that no face draws.
std::vector<uint32_t> upperHalf(const char* codePage)
{
    // Left empty when iconv doesn't know the code page, which the caller must treat as a failure
    // rather than as a page with nothing to cover.
    std::vector<uint32_t> out;
    iconv_t cd = iconv_open("UTF-32LE", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    for (int b = 0x80; b < 0x100; ++b) {
        char in = static_cast<char>(b);
        uint32_t u[4] = {};
        char* src = &in;
        char* dst = reinterpret_cast<char*>(u);
        size_t left = 1, room = sizeof u;
        // Returns the converter to its initial state, so a character held back from one byte can't
        // combine with the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // A byte with no meaning in the code page makes iconv fail and isn't counted against a
        // face.
        if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) continue;
        iconv(cd, nullptr, nullptr, &dst, &room); // characters a stateful converter holds
        // The room starts at 16 bytes, and one UTF-32 character leaves 12. A byte that produced no
        // character, or more than one, is passed over.
        if (room != sizeof u - 4) continue;
        const uint32_t c = u[0];
        // Drops C0 and C1 controls, the soft hyphen, zero-width and direction marks, separators
        // and the byte order mark. For example, byte 0x9D of CP1256 becomes U+200C and is skipped,
        // so its absence doesn't count against an Arabic face.
        const bool skip = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
                          (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
        if (!skip) out.push_back(c);
    }
    iconv_close(cd);
    return out;
}

TEST(Charsets, FacesOfferTheCodePagesWhoseUpperHalfTheyCover)
{
    // The order matters: expected character sets are gathered in this order and compared as a
    // vector, so enumeration has to report them in the same sequence.
    const std::pair<int, const char*> pages[] = {
        {0, "CP1252"},   {238, "CP1250"}, {204, "CP1251"}, {161, "CP1253"}, {162, "CP1254"},
        {177, "CP1255"}, {178, "CP1256"}, {186, "CP1257"}, {163, "CP1258"}, {222, "CP874"},
    };
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    const std::pair<const char*, const char*> faces[] = {
        {kDejaVuSans, "DejaVu Sans"},
        {kDejaVuMono, "DejaVu Sans Mono"},
        {kDejaVuSerif, "DejaVu Serif"},
        {kLiberationSans, "Liberation Sans"},
        {kLiberationMono, "Liberation Mono"},
        {kOcrB, "OCR B"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf", "DejaVu Sans Light"},
        {"/usr/share/fonts/truetype/dejavu/DejaVuMathTeXGyre.ttf", "DejaVu Math TeX Gyre"},
    };
    for (const auto& [file, family] : faces) {
        FT_Face face;
        ASSERT_EQ(FT_New_Face(lib, file, 0, &face), 0) << file;
        std::vector<BYTE> expected;
        for (const auto& [charset, cp] : pages) {
            const auto chars = upperHalf(cp);
            ASSERT_FALSE(chars.empty()) << cp;
            size_t have = 0;
            // FreeType returns glyph index 0 for a character the face lacks, so each comparison
            // adds one for a character that is present.
            for (uint32_t c : chars) have += FT_Get_Char_Index(face, c) != 0;
            // Nine tenths coverage is enough, tested in integers to avoid rounding. With 120
            // characters, 108 pass because 1080 >= 1080, while 107 give 1070 and fail.
            if (have * 10 >= chars.size() * 9) expected.push_back(static_cast<BYTE>(charset));
        }
        if (expected.empty()) expected.push_back(ANSI_CHARSET); // such a face is offered as Western
        // The table belongs to the face and mustn't be used after FT_Done_Face. A face without one
        // is taken to have the regular weight, 400.
        const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const LONG weight = os2 ? os2->usWeightClass : 400;
        // The face's own callbacks: its weight, upright.
        std::vector<BYTE> got;
        // The family's other weights and its slanted styles are filtered out because their
        // coverage may differ from that of the file opened here.
        for (const Entry& e : enumerate(family, DEFAULT_CHARSET))
            if (e.elf.elfLogFont.lfWeight == weight && !e.elf.elfLogFont.lfItalic) got.push_back(e.charset());
        EXPECT_EQ(got, expected) << file;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
}

TEST(Enumeration, RecordsDescribeTheFace)
{
    const auto bold = enumerate("DejaVu Sans", DEFAULT_CHARSET);
    // Points into the vector above, which therefore has to stay alive and unchanged for the rest
    // of the test.
    const Entry* e = nullptr;
    for (const Entry& x : bold)
        if (x.style() == "Bold" && x.charset() == RUSSIAN_CHARSET) e = &x;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
    EXPECT_STREQ(reinterpret_cast<const char*>(e->elf.elfFullName), "DejaVu Sans Bold");
    EXPECT_STREQ(reinterpret_cast<const char*>(e->elf.elfScript), "Cyrillic");
    EXPECT_EQ(e->elf.elfLogFont.lfWeight, FW_BOLD);
    EXPECT_EQ(e->elf.elfLogFont.lfPitchAndFamily, VARIABLE_PITCH | FF_SWISS);
    EXPECT_EQ(e->elf.elfLogFont.lfOutPrecision, OUT_STROKE_PRECIS);
    EXPECT_EQ(e->ntm.ntmTm.ntmFlags & (NTM_BOLD | NTM_REGULAR | NTM_ITALIC), static_cast<DWORD>(NTM_BOLD));
    EXPECT_EQ(e->ntm.ntmTm.ntmSizeEM, 2048u);
    EXPECT_TRUE(e->ntm.ntmFontSig.fsCsb[0] & 4u); // code page 1251
    EXPECT_EQ(e->ntm.ntmTm.tmHeight, e->elf.elfLogFont.lfHeight);

    // The enumerated LOGFONTA makes that face again.
    HDC dc = CreateCompatibleDC(nullptr);
    // The enumerated height equals tmHeight, so it is positive and asks for a cell height rather
    // than a character height. That is why the metrics read back below must give exactly the same
    // number.
    HFONT f = CreateFontIndirectA(&e->elf.elfLogFont);
    HGDIOBJ old = SelectObject(dc, f);
    char name[LF_FACESIZE];
    GetTextFaceA(dc, LF_FACESIZE, name);
    EXPECT_STREQ(name, "DejaVu Sans");
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmHeight, e->elf.elfLogFont.lfHeight);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_EQ(tm.tmCharSet, RUSSIAN_CHARSET);
    // The font has to leave the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);

    const auto ocr = enumerate("OCR B", ANSI_CHARSET);
    // An assertion rather than an expectation, because the lines below index both records and rely
    // on the upright face coming first.
    ASSERT_EQ(ocr.size(), 2u); // regular and the oblique face whose flags do not say so
    EXPECT_TRUE(ocr[0].ntm.ntmTm.ntmFlags & NTM_PS_OPENTYPE);
    // The low two bits hold the pitch; the mask removes the family bits above them.
    EXPECT_EQ(ocr[0].elf.elfLogFont.lfPitchAndFamily & 3, FIXED_PITCH);
    EXPECT_EQ(ocr[0].elf.elfLogFont.lfItalic, 0);
    EXPECT_NE(ocr[1].elf.elfLogFont.lfItalic, 0);
    EXPECT_EQ(ocr[1].style(), "Oblique");
}

// Counts its calls through the LPARAM and returns 0 to end the enumeration. The pointer is used
// unchecked, so a call that passes 0 there must fail before it reaches the callback.
int CALLBACK stopAtFirst(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM p)
{
    ++*reinterpret_cast<int*>(p);
    return 0;
}

TEST(Enumeration, CallbackStopsAndResultIsItsLastAnswer)
{
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    int calls = 0;
    EXPECT_EQ(EnumFontFamiliesExA(dc, &lf, stopAtFirst, reinterpret_cast<LPARAM>(&calls), 0), 0);
    EXPECT_EQ(calls, 1);
    std::strcpy(lf.lfFaceName, "No Such Face");
    calls = 0;
    // With no matching face the callback never runs and the result is 1, which distinguishes an
    // empty enumeration from one that was stopped.
    EXPECT_EQ(EnumFontFamiliesExA(dc, &lf, stopAtFirst, reinterpret_cast<LPARAM>(&calls), 0), 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(EnumFontFamiliesExA(nullptr, &lf, stopAtFirst, 0, 0), 0); // no DC
    EXPECT_EQ(EnumFontFamiliesExA(dc, nullptr, stopAtFirst, 0, 0), 0);
    DeleteDC(dc);
}

TEST(Aliases, ConfiguredNamesAreFamiliesOfTheirTargetsFaces)
{
    HDC dc = CreateCompatibleDC(nullptr);
    TEXTMETRICA arial{}, liberation{};
    char name[LF_FACESIZE];
    {
        Selected s(dc, "Arial", -20);
        GetTextMetricsA(dc, &arial);
        GetTextFaceA(dc, LF_FACESIZE, name);
        EXPECT_STREQ(name, "Arial");
        kvGetTextFaceFamily(dc, LF_FACESIZE, name);
        EXPECT_STREQ(name, "Liberation Sans") << "the installed family the alias draws";
        // The first call, with no buffer, returns the size needed for the structure and the
        // strings that follow it.
        const UINT n = GetOutlineTextMetricsA(dc, 0, nullptr);
        std::vector<char> buf(n);
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buf.data());
        ASSERT_EQ(GetOutlineTextMetricsA(dc, n, otm), n);
        // The otmp members hold byte offsets from the start of the structure, not addresses, so
        // each is added to the buffer's start.
        EXPECT_STREQ(buf.data() + reinterpret_cast<uintptr_t>(otm->otmpFamilyName), "Arial");
        EXPECT_STREQ(buf.data() + reinterpret_cast<uintptr_t>(otm->otmpStyleName), "Regular");
    }
    {
        Selected s(dc, "Liberation Sans", -20);
        GetTextMetricsA(dc, &liberation);
    }
    // Comparing whole structures means that an alias may differ from its target in name only, not
    // in any metric.
    EXPECT_EQ(std::memcmp(&arial, &liberation, sizeof arial), 0);
    // A name the configuration does not map is not installed, but still gets
    // a face (the configuration's default).
    EXPECT_TRUE(enumerate("Helvetica", DEFAULT_CHARSET).empty());
    {
        Selected s(dc, "Helvetica", -20);
        GetTextFaceA(dc, LF_FACESIZE, name);
        EXPECT_STREQ(name, "DejaVu Sans");
    }
    DeleteDC(dc);
}

TEST(Mapper, LogicalFontsMatchFamilyWeightAndSlant)
{
    // The rows cover names in another letter case, a weight the family lacks (600 resolves to 700
    // for Liberation Mono), and unknown or empty names, where the family and pitch bits pick the
    // substitute. An alias is reported under the name requested.
    struct Case {
        const char* face;
        int weight;
        BYTE italic, pitchAndFamily;
        const char* expectFace;
        int expectWeight;
        bool expectItalic;
    } cases[] = {
        {"DejaVu Sans", FW_BOLD, 0, 0, "DejaVu Sans", FW_BOLD, false},
        {"dejavu serif", FW_NORMAL, 1, 0, "DejaVu Serif", FW_NORMAL, true},
        {"Liberation Mono", FW_SEMIBOLD, 1, 0, "Liberation Mono", FW_BOLD, true},
        {"OCR B", FW_BOLD, 0, 0, "OCR B", FW_BOLD, false}, // simulated
        {"No Such Face", FW_NORMAL, 0, FF_ROMAN, "DejaVu Serif", FW_NORMAL, false},
        {"", FW_NORMAL, 0, FIXED_PITCH | FF_MODERN, "DejaVu Sans Mono", FW_NORMAL, false},
        {"", FW_DONTCARE, 0, 0, "DejaVu Sans", FW_NORMAL, false},
        {"Times New Roman", FW_BOLD, 1, 0, "Times New Roman", FW_BOLD, true},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        LOGFONTA lf = logFont(c.face, -16, c.weight);
        lf.lfItalic = c.italic;
        lf.lfPitchAndFamily = c.pitchAndFamily;
        Selected s(dc, lf);
        char name[LF_FACESIZE];
        GetTextFaceA(dc, LF_FACESIZE, name);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        EXPECT_STREQ(name, c.expectFace) << c.face;
        EXPECT_EQ(tm.tmWeight, c.expectWeight) << c.face;
        EXPECT_EQ(tm.tmItalic != 0, c.expectItalic) << c.face;
    }
    DeleteDC(dc);
}

TEST(Fonts, ObjectsStockFontsAndSelection)
{
    LOGFONTA lf = logFont("DejaVu Sans", -12, FW_BOLD, EASTEUROPE_CHARSET);
    HFONT f = CreateFontIndirectA(&lf);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetObjectType(f), static_cast<DWORD>(OBJ_FONT));
    LOGFONTA back{};
    EXPECT_EQ(GetObjectA(f, sizeof back, &back), static_cast<INT>(sizeof back));
    EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
    // Without a buffer the call reports the size of the structure.
    EXPECT_EQ(GetObjectA(f, 0, nullptr), static_cast<INT>(sizeof(LOGFONTA)));
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);

    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT)); // a new DC has the system font
    EXPECT_EQ(SelectObject(dc, f), GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetTextCharset(dc), EASTEUROPE_CHARSET);
    // Selecting another font returns the one it replaces and frees f from the DC, so that it can
    // be deleted next.
    EXPECT_EQ(SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)), f);
    EXPECT_TRUE(DeleteObject(f));

    LOGFONTA gui{};
    ASSERT_EQ(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui), static_cast<INT>(sizeof gui));
    EXPECT_EQ(gui.lfHeight, -11);
    EXPECT_EQ(gui.lfCharSet, DEFAULT_CHARSET);
    char name[LF_FACESIZE];
    GetTextFaceA(dc, LF_FACESIZE, name);
    EXPECT_STREQ(name, gui.lfFaceName); // the dialog face is installed (an alias)
    // Deleting a stock object must report success yet leave it usable, which the type query that
    // follows confirms.
    EXPECT_FALSE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)) == FALSE);
    EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), static_cast<DWORD>(OBJ_FONT));

    HFONT made = CreateFontA(-14, 0, 0, 0, FW_NORMAL, TRUE, FALSE, FALSE, RUSSIAN_CHARSET, 0, 0, 0, 0,
                             "A face name that is longer than thirty-one characters");
    LOGFONTA mk{};
    GetObjectA(made, sizeof mk, &mk);
    // The name field holds 32 bytes including the terminator, so a longer name is cut to 31
    // characters.
    EXPECT_EQ(std::strlen(mk.lfFaceName), 31u);
    EXPECT_EQ(mk.lfItalic, 1);
    EXPECT_EQ(mk.lfCharSet, RUSSIAN_CHARSET);
    DeleteObject(made);
    DeleteDC(dc);
}

TEST(Fonts, AddedFileIsInstalledUntilRemovedAndFontsFollow)
{
    const std::string file = std::filesystem::path(kernFreeSans()).parent_path().parent_path() / "Added Face.ttf";
    // The file name contains a space, hence the single quotes around it in the command.
    oracle(std::string("strip-kern ") + kDejaVuSerif + " '" + file + "' 'Added Face'");
    ASSERT_TRUE(std::filesystem::exists(file));
    HDC dc = CreateCompatibleDC(nullptr);
    // Selected before the file is added, and kept selected, so the test can show that a font
    // already in the DC picks up the new face without being selected again.
    Selected s(dc, "Added Face", -20);
    char name[LF_FACESIZE];
    GetTextFaceA(dc, LF_FACESIZE, name);
    EXPECT_STRNE(name, "Added Face");
    EXPECT_TRUE(enumerate("Added Face", DEFAULT_CHARSET).empty());

    EXPECT_EQ(AddFontResourceExA(file.c_str(), FR_PRIVATE, nullptr), 1);
    EXPECT_EQ(enumerate("Added Face", ANSI_CHARSET).size(), 1u);
    GetTextFaceA(dc, LF_FACESIZE, name); // the selected font is matched again
    EXPECT_STREQ(name, "Added Face");

    EXPECT_TRUE(RemoveFontResourceExA(file.c_str(), FR_PRIVATE, nullptr));
    // The first call took away the only addition, so a second removal has nothing to find.
    EXPECT_FALSE(RemoveFontResourceExA(file.c_str(), FR_PRIVATE, nullptr));
    EXPECT_TRUE(enumerate("Added Face", DEFAULT_CHARSET).empty());
    EXPECT_EQ(AddFontResourceExA("/nonexistent/font.ttf", 0, nullptr), 0);
    const std::string junk = file + ".junk.ttf";
    {
        std::ofstream out(junk, std::ios::binary);
        // The text opens with the OpenType signature for CFF outlines, so a check of the first
        // four bytes alone would accept it; the load has to fail on the rest.
        out << "OTTO this is not a font at all";
    }
    EXPECT_EQ(AddFontResourceExA(junk.c_str(), 0, nullptr), 0);
    EXPECT_EQ(AddFontResourceExA(nullptr, 0, nullptr), 0);
    DeleteDC(dc);
}

TEST(Charsets, TranslateCharsetInfoBothWays)
{
    CHARSETINFO ci{};
    // For this flag and for TCI_SRCCODEPAGE the first argument is the number itself cast to a
    // pointer. Only TCI_SRCFONTSIG reads through it.
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(238)), &ci, TCI_SRCCHARSET));
    EXPECT_EQ(ci.ciACP, 1250u);
    EXPECT_EQ(ci.fs.fsCsb[0], 2u);
    ASSERT_TRUE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(932)), &ci, TCI_SRCCODEPAGE));
    EXPECT_EQ(ci.ciCharset, static_cast<UINT>(SHIFTJIS_CHARSET));
    // Bit 2 of the first word stands for code page 1251, which translates to the Russian character
    // set, just as the value 2 above is bit 1 for 1250.
    DWORD sig[2] = {1u << 2, 0};
    ASSERT_TRUE(TranslateCharsetInfo(sig, &ci, TCI_SRCFONTSIG));
    EXPECT_EQ(ci.ciCharset, static_cast<UINT>(RUSSIAN_CHARSET));
    EXPECT_FALSE(TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(99)), &ci, TCI_SRCCHARSET));
}

} // namespace
