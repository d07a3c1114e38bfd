// The font mapper before and after the whole catalog exists: a program's
// first fonts are mapped reading only the families they name, and every
// answer (face and family names, metrics, the faces substituted for missing
// characters) must be the one the whole catalog gives. A program of its own,
// so that nothing has built the catalog before the first questions.
#include "font_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace fonttest;

namespace {

struct Question {
    std::string label;
    LOGFONTA lf;
};

LOGFONTA ask(const std::string& face, LONG weight, bool italic, BYTE charset, BYTE pitchAndFamily = DEFAULT_PITCH)
{
    LOGFONTA lf{};
    lf.lfHeight = -24;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = charset;
    lf.lfPitchAndFamily = pitchAndFamily;
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return lf;
}

// Every family name fontconfig lists (typographic and legacy, so also names
// the name tables give only as one or the other).
std::set<std::string> fcNames()
{
    std::set<std::string> out;
    std::istringstream in(run("fc-list --format '%{family}\\n'"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream names(line);
        for (std::string n; std::getline(names, n, ',');)
            if (!n.empty()) out.insert(n);
    }
    return out;
}

std::vector<Question> questions(const std::set<std::string>& names)
{
    std::vector<Question> out;
    auto add = [&](const std::string& face, LONG weight, bool italic, BYTE charset, BYTE pitch = DEFAULT_PITCH) {
        std::ostringstream label;
        label << '"' << face << "\" " << weight << (italic ? " italic" : "") << " set " << int(charset) << " pitch "
              << int(pitch);
        out.push_back({label.str(), ask(face, weight, italic, charset, pitch)});
    };
    std::set<std::string> faces = names;
    // Configured aliases, case and blanks other than the families', names
    // nothing has, the empty name.
    for (const char* extra : {"Arial", "Times New Roman", "Courier New", "MS Sans Serif", "MS Shell Dlg",
                              "MS Shell Dlg 2", "Microsoft Sans Serif", "Helvetica", "Symbol", "dejavu sans",
                              "LIBERATION SERIF", "DejaVuSans", " DejaVu Sans", "No Such Face", ""})
        faces.insert(extra);
    for (const std::string& face : faces)
        for (LONG weight : {0, 100, 400, 600, 700, 900})
            for (bool italic : {false, true}) add(face, weight, italic, ANSI_CHARSET);
    // The generic family and the character set decide where the name does not.
    for (const char* face : {"No Such Face", "", "Arial", "DejaVu Serif"})
        for (BYTE pitch : {BYTE(DEFAULT_PITCH), BYTE(FIXED_PITCH), BYTE(FF_ROMAN), BYTE(FF_SWISS), BYTE(FF_MODERN),
                           BYTE(FF_SCRIPT), BYTE(FF_DECORATIVE)})
            for (BYTE charset :
                 {BYTE(ANSI_CHARSET), BYTE(DEFAULT_CHARSET), BYTE(SYMBOL_CHARSET), BYTE(RUSSIAN_CHARSET),
                  BYTE(GREEK_CHARSET), BYTE(SHIFTJIS_CHARSET), BYTE(HANGUL_CHARSET), BYTE(HEBREW_CHARSET)})
                add(face, FW_NORMAL, false, charset, pitch);
    for (const std::string& face : names) add(face, FW_BOLD, false, DEFAULT_CHARSET);
    return out;
}

std::string hex(const void* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<const unsigned char*>(p)[i];
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// What a program learns of a font: its names, metrics, outline metrics, and
// the widths of text whose characters come from other families (Cyrillic,
// Hebrew, CJK, symbols) in a UTF-8 font.
std::string answer(HDC dc, const LOGFONTA& lf)
{
    std::ostringstream out;
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    char name[LF_FACESIZE * 2] = {};
    GetTextFaceA(dc, sizeof name, name);
    out << "face " << name;
    kvGetTextFaceFamily(dc, sizeof name, name);
    out << " family " << name;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    out << " tm " << hex(&tm, sizeof tm);
    if (const UINT size = GetOutlineTextMetricsA(dc, 0, nullptr)) {
        std::vector<unsigned char> otm(size);
        GetOutlineTextMetricsA(dc, size, reinterpret_cast<LPOUTLINETEXTMETRICA>(otm.data()));
        out << " otm " << hex(otm.data(), otm.size());
    }
    INT widths[96] = {};
    GetCharWidth32A(dc, 32, 127, widths);
    out << " widths " << hex(widths, sizeof widths);
    LOGFONTA utf8 = lf;
    utf8.lfCharSet = DEFAULT_CHARSET;
    HFONT wide = CreateFontIndirectA(&utf8);
    SelectObject(dc, wide);
    for (const char* text : {"Aж", "שלום", "漢字かな한글", "→∑€"}) {
        SIZE sz{};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &sz);
        out << ' ' << sz.cx << 'x' << sz.cy;
    }
    SelectObject(dc, old);
    DeleteObject(wide);
    DeleteObject(font);
    return out.str();
}

int CALLBACK collectName(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM p)
{
    reinterpret_cast<std::set<std::string>*>(p)->insert(lf->lfFaceName);
    return 1;
}

TEST(FontLookup, FirstFontsAreMappedAsByTheWholeCatalog)
{
    const std::set<std::string> names = fcNames();
    ASSERT_GE(names.size(), 10u) << "fc-list of the private configuration";
    const std::vector<Question> table = questions(names);
    HDC dc = CreateCompatibleDC(nullptr);

    // Nothing has asked for the whole catalog yet.
    std::map<std::string, std::string> first;
    for (const Question& q : table) first[q.label] = answer(dc, q.lf);

    // Enumeration builds the whole catalog; a font added and removed again
    // makes every font be mapped afresh, now in it.
    std::set<std::string> listed;
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(dc, &all, collectName, reinterpret_cast<LPARAM>(&listed), 0);
    ASSERT_GT(AddFontResourceA(kernFreeSans().c_str()), 0);
    ASSERT_TRUE(RemoveFontResourceA(kernFreeSans().c_str()));

    size_t differ = 0;
    for (const Question& q : table) {
        const std::string whole = answer(dc, q.lf);
        if (whole != first[q.label]) ++differ;
        EXPECT_EQ(first[q.label], whole) << q.label;
    }
    EXPECT_EQ(differ, 0u);
    // The table asked for every family the catalog lists.
    for (const std::string& family : listed)
        EXPECT_TRUE(names.count(family) || std::any_of(table.begin(), table.end(),
                                                       [&](const Question& q) { return family == q.lf.lfFaceName; }))
            << family;
    DeleteDC(dc);
}

} // namespace
