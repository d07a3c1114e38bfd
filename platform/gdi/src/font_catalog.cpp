// The installed fonts: fontconfig's scalable faces grouped into families by
// their name tables, the character sets each face offers, configured aliases,
// font files added by the process, and the enumeration calls.
#include "dc_state.h"
#include "gdi_handles.h"
#include "text_internal.h"

#include "win/codepage.h"

#include <fontconfig/fontconfig.h>
#include FT_FONT_FORMATS_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <atomic>
#include <tuple>
#include <cstring>
#include <map>
#include <set>
#include <strings.h>

namespace kvgdi::text {

namespace {

// Names that documents name and Debian does not install; when the
// configuration maps one with a strong binding to an installed family, it is
// listed as a family of its own.
constexpr const char* kAliasNames[] = {
    "Arial",
    "Arial Narrow",
    "Times New Roman",
    "Courier New",
    "MS Sans Serif",
    "MS Serif",
    "MS Shell Dlg",
    "MS Shell Dlg 2",
    "Microsoft Sans Serif",
    "Helvetica",
    "Times",
    "Courier",
    "Tahoma",
    "Verdana",
    "Georgia",
    "Trebuchet MS",
    "Comic Sans MS",
    "Calibri",
    "Cambria",
    "Segoe UI",
    "Century Gothic",
    "Bookman Old Style",
    "Palatino Linotype",
    "Book Antiqua",
    "Lucida Console",
    "Symbol",
};

// Aliases of our own for the dialog faces the system configuration lacks.
constexpr const char kOwnAliases[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>MS Sans Serif</family>
    <accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
  <alias binding="same"><family>Microsoft Sans Serif</family>
    <accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
  <alias binding="same"><family>MS Shell Dlg</family>
    <accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
  <alias binding="same"><family>MS Shell Dlg 2</family>
    <accept><family>Liberation Sans</family><family>DejaVu Sans</family></accept></alias>
</fontconfig>
)";

class LazyCatalog;

// Everything here but generation is guarded by m. At most one of current and lazy is set:
// lazyCatalog makes a lazy catalog only while current is null, and building the whole one drops
// it.
struct State {
    std::mutex m;
    // Goes up when a font file is added or removed, not when the whole catalog replaces the lazy
    // one, since the fonts are then the same. Atomic, so that catalogGeneration can read it
    // without the lock.
    std::atomic<unsigned> generation{1};
    FcConfig* config = nullptr;
    CatalogPtr current;                // the whole catalog, once something needed it
    std::shared_ptr<LazyCatalog> lazy; // until then
    std::vector<std::string> added;    // files added by the process
};

State& state()
{
    static State* s = new State; // fonts may be used from static destructors
    return *s;
}

// The caller holds st.m. The configuration is loaded once and kept; after a failed load it is
// still null, so the next call tries again.
FcConfig* config(State& st)
{
    if (!st.config) {
        st.config = FcInitLoadConfigAndFonts(); // honours FONTCONFIG_FILE
        if (st.config)
            FcConfigParseAndLoadFromMemory(st.config, reinterpret_cast<const FcChar8*>(kOwnAliases), FcFalse);
    }
    return st.config;
}

// ---- name tables -------------------------------------------------------------
std::string utf16beToUtf8(const FT_Byte* p, FT_UInt len)
{
    // Pairs the bytes high one first, 00 41 giving "A"; an odd byte at the end is dropped.
    std::u16string w;
    for (FT_UInt i = 0; i + 1 < len; i += 2) w.push_back(static_cast<char16_t>((p[i] << 8) | p[i + 1]));
    return kvWideToUtf8(reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()));
}

std::string macRomanToUtf8(const FT_Byte* p, FT_UInt len)
{
    if (!len) return {};
    // The first call only measures. If the code page cannot be converted, the bytes are taken as
    // they are, which is right at least for plain ASCII names.
    int n = MultiByteToWideChar(10000, 0, reinterpret_cast<const char*>(p), static_cast<int>(len), nullptr, 0);
    if (n <= 0) return std::string(reinterpret_cast<const char*>(p), len);
    std::u16string w(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(10000, 0, reinterpret_cast<const char*>(p), static_cast<int>(len),
                        reinterpret_cast<LPWSTR>(w.data()), n);
    return kvWideToUtf8(reinterpret_cast<LPCWSTR>(w.c_str()), n);
}

// Name id of the name table: Windows English first, then any Windows
// language, then the Macintosh Roman and Unicode platforms.
std::string sfntName(FT_Face face, FT_UShort id)
{
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    // The lowest rank wins, and the strict comparison keeps the first record among equals. Records
    // of other platforms keep rank 100 and so cannot be chosen.
    int best = -1, bestRank = 100;
    FT_SfntName name;
    for (FT_UInt i = 0; i < count; ++i) {
        if (FT_Get_Sfnt_Name(face, i, &name) || name.name_id != id || !name.string_len) continue;
        int rank = 100;
        if (name.platform_id == TT_PLATFORM_MICROSOFT)
            rank = name.language_id == 0x409 ? 0 : 1;
        else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN)
            rank = name.language_id == TT_MAC_LANGID_ENGLISH ? 2 : 3;
        else if (name.platform_id == TT_PLATFORM_APPLE_UNICODE)
            rank = 4;
        if (rank < bestRank) {
            bestRank = rank;
            best = static_cast<int>(i);
        }
    }
    // Fetched again because name holds the last record that the loop looked at, not the best one.
    if (best < 0 || FT_Get_Sfnt_Name(face, static_cast<FT_UInt>(best), &name)) return {};
    if (name.platform_id == TT_PLATFORM_MACINTOSH) return macRomanToUtf8(name.string, name.string_len);
    // The Windows and Unicode platforms are what is left here, and both store big-endian UTF-16.
    return utf16beToUtf8(name.string, name.string_len);
}

// Strips blanks and control characters. The cast to unsigned keeps the bytes of UTF-8 sequences,
// 0x80 and up, from comparing as negative and being cut off.
std::string trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

bool slantedName(const std::string& style)
{
    const std::string s = kvFoldCase(style.c_str());
    return s.find("italic") != std::string::npos || s.find("oblique") != std::string::npos ||
           s.find("kursiv") != std::string::npos;
}

// At most n bytes of UTF-8 text, not splitting a character.
std::string cutUtf8(std::string s, size_t n)
{
    if (s.size() <= n) return s;
    // s[k] is the first byte to go. While it is a continuation byte the cut moves back to the
    // character's lead byte: "aé" is 61 C3 A9, and cutting it to 2 bytes leaves just "a".
    size_t k = n;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    s.resize(k);
    return s;
}

bool hasTable(FT_Face face, FT_ULong tag)
{
    FT_ULong length = 0;
    // With a null buffer and a length of 0, FreeType only reports the table's size.
    return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0;
}

// Works from the weakest source to the strongest: FreeType's general values, then the hhea, head
// and post tables, then defaults derived from those, then OS/2. Each step overwrites the one
// before, so the order must stay.
void readMetrics(FT_Face face, SfntMetrics& m)
{
    // Keeps upem from being zero, as scaling divides by it.
    m.upem = face->units_per_EM ? face->units_per_EM : 1000;
    m.bbox = face->bbox;
    m.hheaAscender = face->ascender;
    m.hheaDescender = face->descender;
    // The descender is negative, so it is added: height 1200, ascender 900 and descender -200
    // leave a gap of 100.
    m.hheaLineGap = std::max(0, face->height - face->ascender + face->descender);
    m.advanceMax = face->max_advance_width;
    m.underlinePosition = face->underline_position;
    m.underlineThickness = face->underline_thickness;
    if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
        m.hheaAscender = hhea->Ascender;
        m.hheaDescender = hhea->Descender;
        m.hheaLineGap = hhea->Line_Gap;
        m.advanceMax = hhea->advance_Width_Max;
        m.caretRise = hhea->caret_Slope_Rise;
        m.caretRun = hhea->caret_Slope_Run;
    }
    if (auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD))) {
        m.lowestRecPPEM = head->Lowest_Rec_PPEM;
        m.bbox = FT_BBox{head->xMin, head->yMin, head->xMax, head->yMax};
    }
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
        // The table holds degrees in 16.16 fixed point and the result is in tenths of a degree:
        // -12 degrees is stored as -786432 and becomes -120.
        m.italicAngle = static_cast<int>(std::lround(post->italicAngle / 65536.0 * 10.0));
        m.underlinePosition = post->underlinePosition;
        m.underlineThickness = post->underlineThickness;
    }
    m.winAscent = m.hheaAscender;
    m.winDescent = -m.hheaDescender;
    m.typoAscender = m.hheaAscender;
    m.typoDescender = m.hheaDescender;
    m.typoLineGap = m.hheaLineGap;
    m.strikeoutSize = m.underlineThickness;
    m.strikeoutPosition = m.upem * 22 / 100;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Version 0xFFFF is how FreeType marks an OS/2 table that the font does not have.
    if (os2 && os2->version != 0xFFFF) {
        // If both win values are zero, the ones taken from hhea stand, so that the cell does not
        // collapse to no height.
        if (os2->usWinAscent || os2->usWinDescent) {
            m.winAscent = os2->usWinAscent;
            m.winDescent = os2->usWinDescent;
        }
        m.typoAscender = os2->sTypoAscender;
        m.typoDescender = os2->sTypoDescender;
        m.typoLineGap = os2->sTypoLineGap;
        m.avgCharWidth = os2->xAvgCharWidth;
        m.strikeoutSize = os2->yStrikeoutSize;
        m.strikeoutPosition = os2->yStrikeoutPosition;
        m.subXSize = os2->ySubscriptXSize;
        m.subYSize = os2->ySubscriptYSize;
        m.subXOffset = os2->ySubscriptXOffset;
        m.subYOffset = os2->ySubscriptYOffset;
        m.supXSize = os2->ySuperscriptXSize;
        m.supYSize = os2->ySuperscriptYSize;
        m.supXOffset = os2->ySuperscriptXOffset;
        m.supYOffset = os2->ySuperscriptYOffset;
        m.fsSelection = os2->fsSelection;
        m.fsType = os2->fsType;
        std::memcpy(&m.panose, os2->panose, sizeof m.panose);
        // The table has these two fields only from version 2 on.
        if (os2->version >= 2) {
            m.xHeight = os2->sxHeight;
            m.capHeight = os2->sCapHeight;
        }
    }
    // Comes last because it catches both a missing OS/2 table and one whose average is zero.
    if (!m.avgCharWidth) m.avgCharWidth = m.advanceMax / 2;
}

// Takes the first source that decides: fixed pitch, then PANOSE, then the OS/2 family class. Reads
// f.fixedPitch and f.metrics, so readFace has to set them before it calls this.
BYTE familyClassOf(const FaceInfo& f, const TT_OS2* os2)
{
    if (f.fixedPitch) return FF_MODERN;
    const PANOSE& p = f.metrics.panose;
    if (p.bFamilyType == 2) {
        // PANOSE proportion 9 means monospaced, which outranks the serif style tested below.
        if (p.bProportion == 9) return FF_MODERN;
        if (p.bSerifStyle >= 11 && p.bSerifStyle <= 13) return FF_SWISS;
        if (p.bSerifStyle >= 2 && p.bSerifStyle <= 10) return FF_ROMAN;
    }
    if (p.bFamilyType == 3) return FF_SCRIPT;
    if (p.bFamilyType == 4 || p.bFamilyType == 5) return FF_DECORATIVE;
    if (os2 && os2->version != 0xFFFF) {
        // The class is the high byte and the low byte is a subclass: 0x0805 gives 8, a sans serif.
        switch (os2->sFamilyClass >> 8) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 7: return FF_ROMAN;
        case 8: return FF_SWISS;
        case 9:
        case 12: return FF_DECORATIVE;
        case 10: return FF_SCRIPT;
        default: break;
        }
    }
    return FF_DONTCARE;
}

// The characters of the code pages' upper halves as fontconfig sets, made
// for one building of the catalog.
class UpperHalves {
public:
    UpperHalves() = default;
    // The object owns its sets; a copy would destroy them a second time.
    UpperHalves(const UpperHalves&) = delete;
    UpperHalves& operator=(const UpperHalves&) = delete;
    ~UpperHalves()
    {
        for (auto& [cp, set] : sets_) FcCharSetDestroy(set);
    }
    FcCharSet* of(UINT cp)
    {
        // The map's operator[] puts in a null pointer for a new code page, and the reference lets
        // the set be stored in place, so each one is built once.
        FcCharSet*& slot = sets_[cp];
        if (!slot) {
            slot = FcCharSetCreate();
            for (char32_t c : codePage(cp).upperHalf()) FcCharSetAddChar(slot, c);
        }
        return slot;
    }

private:
    std::map<UINT, FcCharSet*> sets_;
};

// One character that a face for the double-byte code page can be expected to have. 0 stands for
// the other code pages, which offeredCharsets then measures without this shortcut.
char32_t dbcsSample(UINT cp)
{
    switch (cp) {
    case 932: return 0x3042;  // hiragana a
    case 936: return 0x4E2D;  // zhong
    case 949: return 0xAC00;  // hangul ga
    case 950: return 0x570B;  // guo, traditional
    case 1361: return 0xAC00; // hangul ga
    default: return 0;
    }
}

// The character sets a face offers (see gdi_text.h).
void offeredCharsets(FaceInfo& f, FcCharSet* coverage, UpperHalves& halves)
{
    // Leaves at least one character set in f.charsets on every path; EnumFontFamiliesA calls
    // front() on it without a test. f.symbol must be settled before the call.
    f.charsets.clear();
    f.signature.fsCsb[0] = f.signature.fsCsb[1] = 0;
    if (f.symbol) {
        f.charsets.push_back(SYMBOL_CHARSET);
        f.signature.fsCsb[0] = 0x80000000u;
        return;
    }
    for (const CharsetRow& row : charsetTable()) {
        // A double-byte code page is built (thousands of characters) only
        // for faces that have a character of it at all.
        if (const char32_t sample = dbcsSample(row.codePage);
            sample && (!coverage || !FcCharSetHasChar(coverage, sample)))
            continue;
        FcCharSet* cpSet = halves.of(row.codePage);
        const FcChar32 total = FcCharSetCount(cpSet);
        // Without a coverage no set can be measured; the face then ends up as ANSI below.
        if (!total || !coverage) continue;
        const FcChar32 have = FcCharSetIntersectCount(coverage, cpSet);
        // Nine tenths of the upper half are enough. Of 128 characters 116 qualify (1160 against
        // 1152) and 115 do not (1150). Multiplying in 64 bits avoids both rounding and overflow.
        if (static_cast<uint64_t>(have) * 10 >= static_cast<uint64_t>(total) * 9) {
            f.charsets.push_back(row.charset);
            f.signature.fsCsb[0] |= 1u << row.csbBit;
        }
    }
    if (f.charsets.empty()) {
        // A face that cannot show the Latin letters is offered as a symbol
        // face, whatever its tables claim; any other face as ANSI.
        if (coverage && !(FcCharSetHasChar(coverage, 'A') && FcCharSetHasChar(coverage, 'a'))) {
            f.charsets.push_back(SYMBOL_CHARSET);
            f.signature.fsCsb[0] = 0x80000000u;
            return;
        }
        f.charsets.push_back(ANSI_CHARSET);
        f.signature.fsCsb[0] |= 1u;
    }
}

// Fills f from one face of a file. Returns false if FreeType cannot open it or no family name can
// be found. coverage comes from fontconfig and may be null.
bool readFace(FT_Library lib, const std::string& file, int index, FcCharSet* coverage, UpperHalves& halves, FaceInfo& f)
{
    FT_Face face = nullptr;
    if (FT_New_Face(lib, file.c_str(), index, &face)) return false;
    f.file = file;
    f.index = index;
    f.sfnt = FT_IS_SFNT(face);
    const char* format = FT_Get_Font_Format(face);
    // Only CFF outlines inside an sfnt wrapper count; describe reports these as PostScript
    // OpenType.
    f.cff = format && (!std::strcmp(format, "CFF") || !std::strcmp(format, "CID Type 1")) && f.sfnt;
    std::string typoStyle;
    if (f.sfnt) {
        f.family = trim(sfntName(face, TT_NAME_ID_FONT_FAMILY));
        f.style = trim(sfntName(face, TT_NAME_ID_FONT_SUBFAMILY));
        f.fullName = trim(sfntName(face, TT_NAME_ID_FULL_NAME));
        f.uniqueName = trim(sfntName(face, TT_NAME_ID_UNIQUE_ID));
        f.dsig = hasTable(face, TTAG_DSIG);
        // When the typographic family is the family itself, its subfamily
        // names the style better ("Oblique" where the legacy name says
        // "Regular").
        typoStyle = trim(sfntName(face, TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY));
        if (!typoStyle.empty() && trim(sfntName(face, TT_NAME_ID_TYPOGRAPHIC_FAMILY)) == f.family) f.style = typoStyle;
    }
    // The fallbacks build on each other: the full name is put together from family and style, and
    // the unique name from the full name, so this order is needed.
    if (f.family.empty() && face->family_name) f.family = face->family_name;
    if (f.style.empty()) f.style = face->style_name ? face->style_name : "Regular";
    if (f.fullName.empty()) f.fullName = f.family + " " + f.style;
    if (f.uniqueName.empty()) f.uniqueName = f.fullName;
    // Leaves room for the terminator in a LOGFONT face name. It comes after the full name is put
    // together, which therefore keeps a long family name whole.
    f.family = cutUtf8(f.family, LF_FACESIZE - 1);
    readMetrics(face, f.metrics);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int weight = 0;
    if (os2 && os2->version != 0xFFFF) {
        weight = os2->usWeightClass;
        if (weight > 0 && weight < 10) weight *= 100; // the old 1-9 scale
        f.signature.fsUsb[0] = static_cast<DWORD>(os2->ulUnicodeRange1);
        f.signature.fsUsb[1] = static_cast<DWORD>(os2->ulUnicodeRange2);
        f.signature.fsUsb[2] = static_cast<DWORD>(os2->ulUnicodeRange3);
        f.signature.fsUsb[3] = static_cast<DWORD>(os2->ulUnicodeRange4);
    }
    // Without a usable weight in OS/2, the bold flag decides between the two standard weights.
    if (weight <= 0) weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
    f.weight = std::clamp(weight, 1, 1000);
    // Slanted by its flags, or by its style names (faces that forget the flags).
    f.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) || slantedName(f.style) || slantedName(typoStyle);
    f.fixedPitch = FT_IS_FIXED_WIDTH(face);
    // os2 points into the open face, so this has to happen before FT_Done_Face.
    f.familyClass = familyClassOf(f, os2);
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) f.symbol = true;
    if (!f.symbol && !f.sfnt) {
        // A Type 1 face with its own built-in encoding is a symbol face (the
        // Unicode map FreeType adds from its glyph names does not change that).
        for (int i = 0; i < face->num_charmaps; ++i)
            if (face->charmaps[i]->encoding == FT_ENCODING_ADOBE_CUSTOM) f.symbol = true;
    }
    FT_Done_Face(face);
    offeredCharsets(f, coverage, halves);
    return !f.family.empty();
}

std::string foldName(const std::string& s)
{
    return kvFoldCase(s.c_str());
}

// Upright before slanted, then by distance from 400, the lighter first when two are equally far:
// 300, 400, 500 and 700 come out as 400, 300, 500, 700.
bool lessFace(const FaceInfoPtr& a, const FaceInfoPtr& b)
{
    auto key = [](const FaceInfo& f) {
        return std::make_tuple(f.italic ? 1 : 0, std::abs(f.weight - FW_NORMAL), f.weight);
    };
    return key(*a) < key(*b);
}

// A scalable face as fontconfig's cache lists it (no font file is read):
// its coverage and its family names in every language, folded and without
// blanks (familyKey).
struct Entry {
    std::string file;
    int index;
    // Borrowed from the font set that listFaces returns, and possibly null; not to be used once
    // that set is destroyed.
    FcCharSet* coverage;
    std::vector<std::string> names;
};

// Unlike foldName this drops the blanks as well, so "DejaVu Sans" becomes "dejavusans". It serves
// to find candidates; the name a family is filed under keeps its blanks.
std::string familyKey(const std::string& name)
{
    std::string key = kvFoldCase(name.c_str());
    std::erase_if(key, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    return key;
}

// The scalable faces by file and index, each once; the set owns the
// coverages.
FcFontSet* listFaces(FcConfig* cfg, std::vector<Entry>& entries)
{
    // An empty pattern matches every font, so FcFontList returns them all with the five properties
    // asked for.
    FcPattern* all = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_SCALABLE, FC_CHARSET, FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(cfg, all, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(all);
    if (!fonts) return nullptr;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcPattern* p = fonts->fonts[i];
        FcChar8* file = nullptr;
        int index = 0;
        FcBool scalable = FcFalse;
        FcCharSet* coverage = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
        // fontconfig keeps the instance number in the upper 16 bits of the index.
        if (index >> 16) continue; // named instances of variable fonts
        FcPatternGetCharSet(p, FC_CHARSET, 0, &coverage);
        Entry e{reinterpret_cast<const char*>(file), index, coverage, {}};
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &family) == FcResultMatch; ++k)
            if (family) e.names.push_back(familyKey(reinterpret_cast<const char*>(family)));
        entries.push_back(std::move(e));
    }
    // Later steps lean on this order: the merging below needs duplicates side by side, the first
    // file keeps a weight and slant, and LazyCatalog::faceAt searches by halves.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.file, a.index) < std::tie(b.file, b.index);
    });
    // One entry a face, with the names of every pattern that listed it.
    std::vector<Entry> unique;
    for (Entry& e : entries) {
        if (!unique.empty() && unique.back().file == e.file && unique.back().index == e.index) {
            unique.back().names.insert(unique.back().names.end(), e.names.begin(), e.names.end());
            continue;
        }
        unique.push_back(std::move(e));
    }
    entries = std::move(unique);
    return fonts;
}

// The families the configuration binds a name to strongly, in its order.
std::vector<std::string> aliasTargets(FcConfig* cfg, const char* name)
{
    std::vector<std::string> out;
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcConfigSubstitute(cfg, p, FcMatchPattern);
    FcValue v;
    FcValueBinding binding;
    // The walk begins at the second family of the substituted pattern and ends at the first weak
    // one, because what follows is general fallback rather than a stated alias.
    for (int id = 1; FcPatternGetWithBinding(p, FC_FAMILY, id, &v, &binding) == FcResultMatch; ++id) {
        if (binding == FcValueBindingWeak) break;
        if (v.type == FcTypeString) out.emplace_back(reinterpret_cast<const char*>(v.u.s));
    }
    FcPatternDestroy(p);
    return out;
}

// Builds the whole catalog by reading every listed face. On failure it returns an empty catalog,
// not null, so callers may dereference the result.
CatalogPtr build(FcConfig* cfg)
{
    auto cat = std::make_shared<Catalog>();
    if (!cfg) return cat;
    std::vector<Entry> entries;
    FcFontSet* fonts = listFaces(cfg, entries);
    if (!fonts) return cat;

    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) {
        FcFontSetDestroy(fonts);
        return cat;
    }
    // Ordered by folded name, which also becomes the order of cat->families and so of the
    // enumeration calls.
    std::map<std::string, Family> byName; // folded name -> family
    UpperHalves halves;
    for (const Entry& e : entries) {
        auto f = std::make_shared<FaceInfo>();
        if (!readFace(lib, e.file, e.index, e.coverage, halves, *f)) continue;
        Family& fam = byName[foldName(f->family)];
        if (fam.name.empty()) fam.name = f->family;
        // One face per weight and slant: the first file keeps it.
        bool dup = false;
        // The entries are sorted by path, so which of two equal faces stays does not depend on the
        // order in which fontconfig listed them.
        for (const auto& g : fam.faces) dup |= g->weight == f->weight && g->italic == f->italic;
        if (!dup) fam.faces.push_back(f);
    }
    FT_Done_FreeType(lib);
    // Must wait until the loop is done, as the coverages in entries belong to this set.
    FcFontSetDestroy(fonts);

    // Aliases resolved by the configuration with a strong binding.
    for (const char* name : kAliasNames) {
        const std::string key = foldName(name);
        // An installed family of that name wins over the alias.
        if (byName.count(key)) continue;
        for (const std::string& target : aliasTargets(cfg, name)) {
            auto it = byName.find(foldName(target));
            // Targets that are aliases themselves are passed over, so an alias leads straight to
            // an installed family.
            if (it == byName.end() || it->second.alias || it->second.faces.empty()) continue;
            Family alias;
            alias.name = name;
            alias.alias = true;
            // The alias shares the target's face objects; a face can thus appear under several
            // families, which Catalog::ofFile and addFontFile have to allow for.
            alias.faces = it->second.faces;
            byName.emplace(key, std::move(alias));
            break;
        }
    }

    for (auto& [key, fam] : byName) {
        std::stable_sort(fam.faces.begin(), fam.faces.end(), lessFace);
        cat->families.push_back(std::move(fam));
    }
    return cat;
}

// The catalog read a family at a time: the faces that fontconfig's cache
// names with a family are read (name tables, metrics) when that family is
// first asked for, so that a program that uses a few fonts reads a few files.
// Its families are those of the whole catalog: every face whose name table
// gives the family, one per weight and slant (the first file keeps it), in
// the same order; aliases the same way.
class LazyCatalog {
public:
    // cfg is borrowed and must outlive the object. fonts_ has to be kept as well, because the
    // coverages in entries_ point into it.
    explicit LazyCatalog(FcConfig* cfg) : cfg_(cfg) { fonts_ = listFaces(cfg, entries_); }
    ~LazyCatalog()
    {
        if (lib_) FT_Done_FreeType(lib_);
        if (fonts_) FcFontSetDestroy(fonts_);
    }
    LazyCatalog(const LazyCatalog&) = delete;
    LazyCatalog& operator=(const LazyCatalog&) = delete;

    bool empty() const { return entries_.empty(); }

    // The family (or configured alias) of a name, as Catalog::find gives it.
    FamilyPtr find(const char* name)
    {
        if (!name || !*name) return nullptr;
        const std::string key = foldName(name);
        // An installed family goes before an alias, as in build.
        if (FamilyPtr fam = real(key, name)) return fam;
        auto cached = aliases_.find(key);
        // May be null: a name once found to be no alias is not searched for again.
        if (cached != aliases_.end()) return cached->second;
        FamilyPtr alias;
        for (const char* known : kAliasNames) {
            if (foldName(known) != key) continue;
            for (const std::string& target : aliasTargets(cfg_, known)) {
                // Asks real and not find, so an alias cannot lead to another alias.
                const FamilyPtr to = real(foldName(target), target);
                if (!to || to->faces.empty()) continue;
                auto fam = std::make_shared<Family>();
                fam->name = known;
                fam->alias = true;
                fam->faces = to->faces;
                alias = fam;
                break;
            }
            break;
        }
        aliases_.emplace(key, alias);
        return alias;
    }

    // The family listing a face, as Catalog::ofFile gives it.
    FamilyPtr ofFile(const std::string& file, int index)
    {
        // The face is read first, because its own name table and not fontconfig's name says which
        // family to ask for.
        const FaceInfoPtr face = faceAt(file, index);
        if (!face) return nullptr;
        FamilyPtr fam = real(foldName(face->family), face->family);
        if (!fam) return nullptr;
        for (const auto& f : fam->faces)
            if (f->file == file && f->index == index) return fam;
        return nullptr; // another file has the same weight and slant
    }

private:
    // The family whose faces' name tables give key: the faces whose
    // fontconfig names give it too (a name cut to the face-name size, any
    // name that begins with it).
    FamilyPtr real(const std::string& key, const std::string& asked)
    {
        auto cached = families_.find(key);
        if (cached != families_.end()) return cached->second;
        const std::string wanted = familyKey(asked);
        // True from 28 bytes on. A name is cut to 31 bytes, and cutUtf8 may go back up to 3 more
        // so as not to split a four-byte character, so a cut name is 28 to 31 bytes long.
        const bool cut = asked.size() + 4 >= LF_FACESIZE;
        auto fam = std::make_shared<Family>();
        for (const Entry& e : entries_) {
            const bool named = std::any_of(e.names.begin(), e.names.end(), [&](const std::string& n) {
                // A cut name is compared as a prefix, since fontconfig still lists the full one.
                // This can let in too many faces, but the check of the name table below sorts
                // those out.
                return n == wanted || (cut && n.compare(0, wanted.size(), wanted) == 0);
            });
            if (!named) continue;
            const FaceInfoPtr f = read(e);
            // fontconfig's name only makes the face a candidate; the family from its name table
            // decides, as in build.
            if (!f || foldName(f->family) != key) continue;
            if (fam->name.empty()) fam->name = f->family;
            bool dup = false;
            for (const auto& g : fam->faces) dup |= g->weight == f->weight && g->italic == f->italic;
            if (!dup) fam->faces.push_back(f);
        }
        FamilyPtr out;
        if (!fam->faces.empty()) {
            std::stable_sort(fam->faces.begin(), fam->faces.end(), lessFace);
            out = fam;
        }
        // A null result is kept too, so an unknown name costs one pass over the entries and not
        // one for each request.
        families_.emplace(key, out);
        return out;
    }

    FaceInfoPtr faceAt(const std::string& file, int index)
    {
        // Relies on listFaces having sorted the entries by file and index; the comparison has to
        // use the same key.
        auto it = std::lower_bound(entries_.begin(), entries_.end(), std::tie(file, index),
                                   [](const Entry& e, const auto& k) { return std::tie(e.file, e.index) < k; });
        if (it == entries_.end() || it->file != file || it->index != index) return nullptr;
        return read(*it);
    }

    // Reads a face at most once and hands out the same object afterwards. A failure is remembered
    // as null, so a broken file is not opened again.
    FaceInfoPtr read(const Entry& e)
    {
        const auto key = std::make_pair(e.file, e.index);
        auto it = faces_.find(key);
        if (it != faces_.end()) return it->second;
        FaceInfoPtr out;
        // FreeType is started with the first face that is read; if that fails, the face is
        // recorded as unreadable.
        if (lib_ || !FT_Init_FreeType(&lib_)) {
            auto f = std::make_shared<FaceInfo>();
            if (readFace(lib_, e.file, e.index, e.coverage, halves_, *f)) out = f;
        }
        faces_.emplace(key, out);
        return out;
    }

    FcConfig* cfg_;
    FcFontSet* fonts_ = nullptr;
    std::vector<Entry> entries_;
    FT_Library lib_ = nullptr;
    // Kept as long as the catalog, so the code page sets are built once and not for every family
    // that is read.
    UpperHalves halves_;
    std::map<std::pair<std::string, int>, FaceInfoPtr> faces_; // null: not readable
    std::map<std::string, FamilyPtr> families_;                // folded name; null: none
    std::map<std::string, FamilyPtr> aliases_;
};

FcPattern* queryPattern(const LOGFONTA& lf)
{
    // One byte longer than lfFaceName and zeroed, so a name that fills all 32 bytes without a
    // terminator still ends.
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
    // The face name, then the generic family of lfPitchAndFamily, which
    // decides when the name is not installed.
    const int family = lf.lfPitchAndFamily & 0xF0;
    const char* generic = "sans-serif";
    // The low two bits are the pitch and the high four the family. 0x31 asks for fixed pitch and
    // gets monospace; 0x12 is a variable-pitch roman and gets serif.
    if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN)
        generic = "monospace";
    else if (family == FF_ROMAN)
        generic = "serif";
    else if (family == FF_SCRIPT)
        generic = "cursive";
    else if (family == FF_DECORATIVE)
        generic = "fantasy";
    FcPattern* p = FcPatternCreate();
    if (*name) FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcValue v;
    v.type = FcTypeString;
    v.u.s = reinterpret_cast<const FcChar8*>(generic);
    // Bound weakly, the generic family ranks behind the name asked for; without a name it is the
    // only request and is added normally.
    if (*name)
        FcPatternAddWeak(p, FC_FAMILY, v, FcTrue);
    else
        FcPatternAdd(p, FC_FAMILY, v, FcTrue);
    const LONG weight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    // LOGFONT weights run from 1 to 1000 as in OpenType, while fontconfig has a scale of its own,
    // hence the conversion. A weight of 0 leaves the choice open and was taken as normal above.
    FcPatternAddInteger(p, FC_WEIGHT, FcWeightFromOpenType(std::clamp<LONG>(weight, 1, 1000)));
    FcPatternAddInteger(p, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    return p;
}

} // namespace

// Two passes: the first compares without regard to ASCII case and builds no strings; only if it
// finds nothing are the names folded, which also covers letters outside ASCII. The pointer belongs
// to this catalog.
const Family* Catalog::find(const char* name) const
{
    if (!name || !*name) return nullptr;
    for (const Family& f : families)
        if (strcasecmp(f.name.c_str(), name) == 0) return &f;
    const std::string key = kvFoldCase(name);
    for (const Family& f : families)
        if (foldName(f.name) == key) return &f;
    return nullptr;
}

// Aliases share their faces with the family they stand for, so the installed family is preferred
// and an alias is returned only if nothing else lists the face.
const Family* Catalog::ofFile(const std::string& file, int index) const
{
    const Family* alias = nullptr;
    for (const Family& fam : families)
        for (const auto& f : fam.faces)
            if (f->file == file && f->index == index) {
                if (!fam.alias) return &fam;
                if (!alias) alias = &fam;
            }
    return alias;
}

CatalogPtr catalog()
{
    // The lock is held through the build, so two threads do not both read every font. The shared
    // pointer keeps a caller's catalog alive after a later addFontFile or removeFontFile has
    // replaced it.
    State& st = state();
    std::lock_guard<std::mutex> g(st.m);
    if (!st.current) {
        // The same fonts: what was realized from the lazy catalog stands.
        st.current = build(config(st));
        st.lazy.reset();
    }
    return st.current;
}

unsigned catalogGeneration()
{
    return state().generation.load();
}

namespace {

// The face fontconfig chooses for a logical font (and, with ch, one that has
// that character): its file and index. Under the state's lock.
bool fontconfigChoice(FcConfig* cfg, const LOGFONTA& lf, char32_t ch, std::string& file, int& index)
{
    FcPattern* p = queryPattern(lf);
    if (ch) {
        // The logical font's own pattern, which must also cover the
        // character: fontconfig weighs coverage above the name.
        FcCharSet* set = FcCharSetCreate();
        FcCharSetAddChar(set, static_cast<FcChar32>(ch));
        FcPatternAddCharSet(p, FC_CHARSET, set);
        // The pattern keeps its own hold on the set, so this one can be given up at once.
        FcCharSetDestroy(set);
    }
    FcConfigSubstitute(cfg, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(cfg, p, &result);
    FcPatternDestroy(p);
    if (!m) return false;
    FcChar8* path = nullptr;
    FcCharSet* covered = nullptr;
    // FcFontMatch gives the nearest font even if it lacks the character, so with ch the coverage
    // is checked afterwards.
    bool found = FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch && path;
    if (found && ch)
        found = FcPatternGetCharSet(m, FC_CHARSET, 0, &covered) == FcResultMatch &&
                FcCharSetHasChar(covered, static_cast<FcChar32>(ch));
    if (found) {
        index = 0;
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        // Drops the instance number of a variable font, so that the index matches the entries of
        // listFaces, which leaves instances out.
        index &= 0xFFFF;
        // path belongs to m and has to be copied before m is destroyed.
        file = reinterpret_cast<const char*>(path);
    }
    FcPatternDestroy(m);
    return found;
}

std::string faceNameOf(const LOGFONTA& lf)
{
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
    return name;
}

// The catalog read a family at a time, until the whole one is built.
LazyCatalog* lazyCatalog(State& st)
{
    // The caller holds st.m. Null means that the whole catalog exists already or that there is no
    // configuration; callers then go through catalog().
    if (st.current) return nullptr;
    FcConfig* cfg = config(st);
    if (!cfg) return nullptr;
    if (!st.lazy) st.lazy = std::make_shared<LazyCatalog>(cfg);
    return st.lazy.get();
}

} // namespace

// Tries the name, then fontconfig's choice, then the first family whose main face offers the
// character set, then simply the first family. Null comes only from an empty catalog. The result
// points into cat and lives no longer than it.
const Family* matchFamily(const Catalog& cat, const LOGFONTA& lf)
{
    const std::string name = faceNameOf(lf);
    if (const Family* f = cat.find(name.c_str())) return f;
    if (cat.families.empty()) return nullptr;
    State& st = state();
    {
        // The mutex is not recursive, so matchFamily must not be called with it held.
        std::lock_guard<std::mutex> g(st.m);
        std::string file;
        int index = 0;
        if (FcConfig* cfg = config(st); cfg && fontconfigChoice(cfg, lf, 0, file, index))
            if (const Family* found = cat.ofFile(file, index)) return found;
    }
    // Nothing that fontconfig chose is listed: a family offering the set.
    for (const Family& f : cat.families)
        for (BYTE cs : f.main().charsets)
            if (cs == lf.lfCharSet) return &f;
    return &cat.families.front();
}

// Takes the state's lock itself. Null if no font has the character or if the catalog does not list
// the face chosen.
const Family* familyForChar(const Catalog& cat, const LOGFONTA& lf, char32_t ch)
{
    State& st = state();
    std::lock_guard<std::mutex> g(st.m);
    FcConfig* cfg = config(st);
    std::string file;
    int index = 0;
    if (!cfg || !fontconfigChoice(cfg, lf, ch, file, index)) return nullptr;
    return cat.ofFile(file, index);
}

// Finds the family for a logical font while reading as few files as it can. The steps are those of
// matchFamily, taken first on the lazy catalog and repeated on the whole one only if they fail
// there.
FamilyPtr mapFamily(const LOGFONTA& lf)
{
    State& st = state();
    {
        // The inner block ends before catalog() is called, which locks the same mutex.
        std::lock_guard<std::mutex> g(st.m);
        if (LazyCatalog* lazy = lazyCatalog(st)) {
            if (lazy->empty()) return nullptr;
            if (FamilyPtr f = lazy->find(faceNameOf(lf).c_str())) return f;
            std::string file;
            int index = 0;
            if (fontconfigChoice(config(st), lf, 0, file, index))
                if (FamilyPtr f = lazy->ofFile(file, index)) return f;
            // Otherwise only the whole catalog tells which family offers the set.
        }
    }
    const CatalogPtr cat = catalog();
    const Family* f = matchFamily(*cat, lf);
    // Points at the family but shares ownership of the catalog, so the family stays valid for as
    // long as the caller keeps the pointer.
    return f ? FamilyPtr(cat, f) : nullptr;
}

FamilyPtr mapFamilyForChar(const LOGFONTA& lf, char32_t ch)
{
    State& st = state();
    {
        std::lock_guard<std::mutex> g(st.m);
        if (LazyCatalog* lazy = lazyCatalog(st)) {
            std::string file;
            int index = 0;
            // Unlike mapFamily this does not go on to the whole catalog: there is no fallback by
            // character set here, so a miss is final.
            if (!fontconfigChoice(config(st), lf, ch, file, index)) return nullptr;
            return lazy->ofFile(file, index);
        }
    }
    const CatalogPtr cat = catalog();
    const Family* f = familyForChar(*cat, lf, ch);
    return f ? FamilyPtr(cat, f) : nullptr;
}

// Picks the face with the lowest score; null for a family without faces. A wrong slant costs
// 10000, more than any weight difference within 1 to 1000 can. Among equal scores the first in the
// family's order stays.
FaceInfoPtr matchFace(const Family& fam, int weight, bool italic)
{
    FaceInfoPtr best;
    int bestScore = 0;
    for (const auto& f : fam.faces) {
        int score = (f->italic != italic ? 10000 : 0) + std::abs(f->weight - weight) * 2;
        // Settles ties upwards: for a weight of 600 a 500 face scores 201 and a 700 face 200, so
        // the bolder one is taken.
        if (f->weight < weight && weight > FW_NORMAL) score += 1; // heavier first when bolder is asked
        if (!best || score < bestScore) {
            best = f;
            bestScore = score;
        }
    }
    return best;
}

// Returns how many faces the file brought into the catalog. The whole catalog is built at once for
// this, which also ends the use of the lazy one.
int addFontFile(const char* file)
{
    if (!file || !*file) return 0;
    State& st = state();
    std::lock_guard<std::mutex> g(st.m);
    FcConfig* cfg = config(st);
    if (!cfg || !FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(file))) return 0;
    st.added.push_back(file);
    st.current = build(cfg);
    st.lazy.reset();
    ++st.generation;
    int n = 0;
    // Aliases are left out, or a shared face would count twice. A face whose weight and slant
    // another file already holds is not in the catalog and does not count.
    for (const Family& fam : st.current->families)
        if (!fam.alias)
            for (const auto& f : fam.faces) n += f->file == file;
    return n;
}

bool removeFontFile(const char* file)
{
    if (!file) return false;
    State& st = state();
    std::lock_guard<std::mutex> g(st.m);
    // The path must be spelled as it was when added. A file added twice is listed twice and needs
    // two removals.
    auto it = std::find(st.added.begin(), st.added.end(), std::string(file));
    if (it == st.added.end() || !st.config) return false;
    st.added.erase(it);
    // fontconfig forgets the process's files only all at once.
    FcConfigAppFontClear(st.config);
    // The remaining files go back in the order in which they were first added.
    for (const std::string& f : st.added)
        FcConfigAppFontAddFile(st.config, reinterpret_cast<const FcChar8*>(f.c_str()));
    st.current = build(st.config);
    ++st.generation;
    return true;
}

} // namespace kvgdi::text

using namespace kvgdi;
using namespace kvgdi::text;

namespace {

// Cuts to size - 1 bytes between characters; clearing the whole field first supplies the
// terminator.
void copyName(BYTE* dst, size_t size, const std::string& s)
{
    const std::string cut = cutUtf8(s, size - 1);
    std::memset(dst, 0, size);
    std::memcpy(dst, cut.data(), cut.size());
}

const char* scriptOf(BYTE charset)
{
    if (charset == SYMBOL_CHARSET) return "Symbol";
    for (const CharsetRow& row : charsetTable())
        if (row.charset == charset) return row.script;
    return "";
}

bool isRegularStyle(const std::string& style)
{
    return strcasecmp(style.c_str(), "Regular") == 0 || strcasecmp(style.c_str(), "Book") == 0 ||
           strcasecmp(style.c_str(), "Normal") == 0 || strcasecmp(style.c_str(), "Roman") == 0;
}

// The records of one enumeration callback: the face at the enumeration size
// (a cell of 16 pixels) in one character set.
void describe(const Family& fam, const FaceInfo& f, BYTE charset, ENUMLOGFONTEXA& elf, NEWTEXTMETRICEXA& ntm)
{
    std::memset(&elf, 0, sizeof elf);
    std::memset(&ntm, 0, sizeof ntm);
    LOGFONTA& lf = elf.elfLogFont;
    // These three are set before fillTextMetrics is called, because it is given lf; the height and
    // width can be filled in only from its result.
    lf.lfWeight = f.weight;
    lf.lfItalic = f.italic ? 1 : 0;
    lf.lfCharSet = charset;
    const FontScale s = scaleFor(f.metrics, 16, 0);
    TEXTMETRICA tm{};
    fillTextMetrics(f, s, lf, false, &tm);
    lf.lfHeight = tm.tmHeight;
    lf.lfWidth = tm.tmAveCharWidth;
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    lf.lfClipPrecision = CLIP_STROKE_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = static_cast<BYTE>((f.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) | f.familyClass);
    copyName(reinterpret_cast<BYTE*>(lf.lfFaceName), LF_FACESIZE, fam.name);
    // An alias must not show the name of the font that stands in for it, so its full name is made
    // from the alias: "Arial" with the style "Bold" gives "Arial Bold", and with "Book" just
    // "Arial".
    const std::string full = fam.alias ? (isRegularStyle(f.style) ? fam.name : fam.name + " " + f.style) : f.fullName;
    copyName(elf.elfFullName, LF_FULLFACESIZE, full);
    copyName(elf.elfStyle, LF_FACESIZE, f.style);
    copyName(elf.elfScript, LF_FACESIZE, scriptOf(charset));
    // The extended metrics begin with the same fields as TEXTMETRICA, so one copy fills them; the
    // fields after them are set one by one below.
    std::memcpy(&ntm.ntmTm, &tm, sizeof tm);
    DWORD flags = 0;
    if (f.italic) flags |= NTM_ITALIC;
    // Semibold, 600, is where bold begins here; a face that is neither slanted nor that heavy is
    // reported as regular.
    if (f.weight >= FW_SEMIBOLD) flags |= NTM_BOLD;
    if (!f.italic && f.weight < FW_SEMIBOLD) flags |= NTM_REGULAR;
    if (f.cff) flags |= NTM_PS_OPENTYPE;
    if (f.sfnt && !f.cff && f.dsig) flags |= NTM_TT_OPENTYPE;
    if (!f.sfnt) flags |= NTM_TYPE1;
    if (f.dsig) flags |= NTM_DSIG;
    ntm.ntmTm.ntmFlags = flags;
    ntm.ntmTm.ntmSizeEM = static_cast<UINT>(f.metrics.upem);
    // In font units like ntmSizeEM, not in the pixels of the enumeration size.
    ntm.ntmTm.ntmCellHeight = static_cast<UINT>(f.metrics.winAscent + f.metrics.winDescent);
    ntm.ntmTm.ntmAvgWidth = static_cast<UINT>(std::max(0, f.metrics.avgCharWidth));
    ntm.ntmFontSig = f.signature;
}

bool offers(const FaceInfo& f, BYTE charset)
{
    return std::find(f.charsets.begin(), f.charsets.end(), charset) != f.charsets.end();
}

// Calls proc for each entry; false when it asked to stop. result takes the
// last value it returned.
struct Enumerator {
    FONTENUMPROCA proc;
    LPARAM lParam;
    // Starts at 1, so an enumeration that finds nothing to report returns 1, which differs from
    // the 0 of a callback that stopped it.
    int result = 1;
    bool call(const Family& fam, const FaceInfo& f, BYTE charset)
    {
        ENUMLOGFONTEXA elf;
        NEWTEXTMETRICEXA ntm;
        describe(fam, f, charset, elf, ntm);
        // The callback gets pointers to the first members of the larger records, which live on
        // this stack frame only until it returns.
        result = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICA*>(&ntm), f.fontType(), lParam);
        return result != 0;
    }
};

// Reads at most max characters, so a field filled to the end needs no terminator. A null pointer
// gives an empty name, which the callers take as a request for all families.
std::string faceArg(const char* face, size_t max)
{
    std::string s;
    for (size_t i = 0; face && i < max && face[i]; ++i) s.push_back(face[i]);
    return s;
}

} // namespace

KV_EXTERN_C
{
    KV_EXPORT INT WINAPI EnumFontFamiliesExA(HDC hdc, LPLOGFONTA lf, FONTENUMPROCA proc, LPARAM lParam, DWORD)
    {
        if (!lookupDc(hdc)) return 0;
        if (!lf || !proc) {
            setLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const CatalogPtr cat = catalog(); // a snapshot: callbacks may add fonts
        const std::string name = faceArg(lf->lfFaceName, LF_FACESIZE);
        const BYTE wanted = lf->lfCharSet;
        Enumerator e{proc, lParam};
        auto sets = [&](const FaceInfo& f) {
            std::vector<BYTE> v;
            for (BYTE cs : f.charsets)
                if (wanted == DEFAULT_CHARSET || cs == wanted) v.push_back(cs);
            return v;
        };
        if (name.empty()) {
            // Without a name each family is represented by its main face alone, once for each of
            // that face's sets that passes the filter.
            for (const Family& fam : cat->families)
                for (BYTE cs : sets(fam.main()))
                    if (!e.call(fam, fam.main(), cs)) return e.result;
            return e.result;
        }
        const Family* fam = cat->find(name.c_str());
        if (!fam) return e.result;
        // Every set the family offers, and in each the styles that offer it.
        std::vector<BYTE> order;
        // Collects the sets in the order in which the faces first offer them, each once, so that
        // the callbacks come grouped by set and not by face.
        for (const auto& f : fam->faces)
            for (BYTE cs : sets(*f))
                if (std::find(order.begin(), order.end(), cs) == order.end()) order.push_back(cs);
        for (BYTE cs : order)
            for (const auto& f : fam->faces)
                if (offers(*f, cs) && !e.call(*fam, *f, cs)) return e.result;
        return e.result;
    }

    KV_EXPORT INT WINAPI EnumFontFamiliesA(HDC hdc, LPCSTR face, FONTENUMPROCA proc, LPARAM lParam)
    {
        if (!lookupDc(hdc)) return 0;
        if (!proc) {
            setLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        const CatalogPtr cat = catalog();
        // No filter by character set here: each face is reported once, in the first of its sets,
        // and offeredCharsets sees to it that there is one.
        Enumerator e{proc, lParam};
        const std::string name = faceArg(face, 256);
        if (name.empty()) {
            for (const Family& fam : cat->families)
                if (!e.call(fam, fam.main(), fam.main().charsets.front())) return e.result;
            return e.result;
        }
        const Family* fam = cat->find(name.c_str());
        if (!fam) return e.result;
        for (const auto& f : fam->faces)
            if (!e.call(*fam, *f, f->charsets.front())) return e.result;
        return e.result;
    }

    KV_EXPORT INT WINAPI AddFontResourceExA(LPCSTR file, DWORD, PVOID)
    {
        const int n = addFontFile(file);
        if (!n) setLastError(ERROR_FILE_NOT_FOUND);
        return n;
    }

    KV_EXPORT INT WINAPI AddFontResourceA(LPCSTR file)
    {
        return AddFontResourceExA(file, 0, nullptr);
    }

    KV_EXPORT BOOL WINAPI RemoveFontResourceExA(LPCSTR file, DWORD, PVOID)
    {
        if (removeFontFile(file)) return TRUE;
        setLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }

    KV_EXPORT BOOL WINAPI RemoveFontResourceA(LPCSTR file)
    {
        return RemoveFontResourceExA(file, 0, nullptr);
    }

    KV_EXPORT BOOL WINAPI TranslateCharsetInfo(DWORD * src, LPCHARSETINFO cs, DWORD flags)
    {
        if (!cs) return FALSE;
        const uintptr_t v = reinterpret_cast<uintptr_t>(src); // the value itself for the first two kinds
        auto fill = [cs](BYTE charset, UINT cp, int bit) {
            // The signature is cleared but for the bit of this set, so fs describes one character
            // set and says nothing about Unicode ranges.
            cs->ciCharset = charset;
            cs->ciACP = cp;
            cs->fs = FONTSIGNATURE{};
            cs->fs.fsCsb[0] = 1u << bit;
            return TRUE;
        };
        for (const CharsetRow& row : charsetTable()) {
            switch (flags) {
            case TCI_SRCCHARSET:
                if (v == row.charset) return fill(row.charset, row.codePage, row.csbBit);
                break;
            case TCI_SRCCODEPAGE:
                if (v == row.codePage) return fill(row.charset, row.codePage, row.csbBit);
                break;
            case TCI_SRCFONTSIG:
                // Here src really is a pointer, and only its first word is read. With several bits
                // set, the first matching row in the table's order wins.
                if (src && (src[0] & (1u << row.csbBit))) return fill(row.charset, row.codePage, row.csbBit);
                break;
            default: return FALSE;
            }
        }
        // The symbol set is tested apart from the table, with bit 31 as its mark, the same bit
        // that offeredCharsets sets for symbol faces.
        if ((flags == TCI_SRCCHARSET && v == SYMBOL_CHARSET) || (flags == TCI_SRCCODEPAGE && v == CP_SYMBOL) ||
            (flags == TCI_SRCFONTSIG && src && (src[0] & 0x80000000u)))
            return fill(SYMBOL_CHARSET, CP_SYMBOL, 31);
        return FALSE;
    }
}
