// Safe GDI fonts, the repair of a LOGFONTA against the installed fonts, the
// names of the character sets and the sets a face is installed in.
#include "font_internal.h"
#include "kmf/runtime/library.h"
#include "kmf/text/fonts.h"
#include "win/codepage.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace kmf::fonts {

// Answers questions about installed fonts by running GDI enumerations whose callbacks stop at the
// first usable face, and converts between characters and the byte codes of a code page.
// ValidateLogFont takes a wanted face, falls back through looser matches when it is missing, and
// writes back only fields that a second enumeration confirmed. The table is read by RowOf for the
// string ids, and by the Win16 name decoder, which skips rows with a null suffix. Enumerations
// other than those on a caller's DC use a ScreenDC that lives for one call, so no state is kept
// between calls.
const CharsetNameRow kCharsetNames[16] = {
    {"CE", 238, 2345, 2344},     {"CYR", 204, 2347, 2346},   {"GREEK", 161, 2349, 2348}, {"TUR", 162, 2351, 2350},
    {"BALTIC", 186, 2353, 2352}, {nullptr, 2, 2355, 2354},   {nullptr, 0, 2357, 2356},   {nullptr, 177, 2359, 2358},
    {nullptr, 178, 2361, 2360},  {nullptr, 163, 2363, 2362}, {nullptr, 128, 0, 0},       {nullptr, 129, 0, 0},
    {nullptr, 134, 0, 0},        {nullptr, 136, 0, 0},       {nullptr, 130, 0, 0},       {nullptr, 222, 0, 0},
};

// True as soon as one enumerated font is of an outline type. A face with only raster fonts keeps
// the enumeration going and ends as false, as does a missing screen DC.
bool IsFontInstalled(const LOGFONTA& lf)
{
    const ScreenDC dc;
    if (!dc.get()) return false;
    LOGFONTA copy = lf;
    // EnumFontFamiliesExA requires this field to be 0, so the caller's pitch and family cannot
    // narrow the search.
    copy.lfPitchAndFamily = 0;
    bool installed = false;
    EnumFontsEx(dc.get(), copy, [&](const ENUMLOGFONTEXA&, const NEWTEXTMETRICEXA&, DWORD type) {
        installed = IsOutlineFontType(type);
        return !installed;
    });
    return installed;
}

// Does not notice when the conversion substitutes the default character, so a caller that needs
// the character itself has to ask InCodePage first, as GlyphOfCodePoint does. *code is written
// only when the result is true.
bool CharToGlyphCode(WCHAR ch, UINT codePage, UINT* code)
{
    if (codePage == 0) {
        // Symbol characters come either as the plain byte or in the private range: 0x41 and 0xF041
        // both give code 0x41.
        if (ch <= 0xFF || (ch >= 0xF000 && ch <= 0xF0FF)) {
            *code = ch & 0xFFu;
            return true;
        }
        return false;
    }
    char bytes[4] = {};
    const int n = WideCharToMultiByte(codePage, 0, &ch, 1, bytes, sizeof bytes, nullptr, nullptr);
    if (n <= 0) return false;
    UINT packed = 0;
    // The first byte lands in the low bits. In code page 932, U+3042 becomes the bytes 0x82 0xA0
    // and packs to 0xA082 before MakeGlyphCharCode gets it.
    for (int i = 0; i < n && i < 2; ++i) packed |= static_cast<UINT>(static_cast<BYTE>(bytes[i])) << (8 * i);
    *code = MakeGlyphCharCode(packed);
    return true;
}

bool InCodePage(WCHAR ch, UINT codePage)
{
    // Code page 0 accepts every character here; CharToGlyphCode is what refuses those outside the
    // symbol ranges.
    if (codePage == 0 || ch < 0x80) return true;
    char bytes[4] = {};
    BOOL defaulted = FALSE;
    const int n = WideCharToMultiByte(codePage, 0, &ch, 1, bytes, sizeof bytes, nullptr, &defaulted);
    return n > 0 && !defaulted;
}

// In code page 1252 the byte 0x80 becomes U+20AC. With code page 0 the byte value itself is
// returned, not its U+F000 form.
WCHAR ByteToChar(BYTE b, UINT codePage)
{
    if (codePage == 0) return b;
    const char in = static_cast<char>(b);
    WCHAR out = 0xFFFD;
    if (MultiByteToWideChar(codePage, 0, &in, 1, &out, 1) != 1) return 0xFFFD;
    return out;
}

namespace {

// Compares the low byte only, so 494 (0x1EE) finds the row of set 238. Null means the set is not
// in the table, which the two translate functions turn into id 0.
const CharsetNameRow* RowOf(int charset)
{
    for (const CharsetNameRow& row : kCharsetNames)
        if (row.charset == static_cast<BYTE>(charset & 0xFF)) return &row;
    return nullptr;
}

// Leaves out face, size, weight and style, which the callers compare themselves where they matter.
bool SameMatchFields(const LOGFONTA& a, const LOGFONTA& b)
{
    return a.lfCharSet == b.lfCharSet && a.lfOutPrecision == b.lfOutPrecision &&
           a.lfClipPrecision == b.lfClipPrecision && a.lfQuality == b.lfQuality &&
           a.lfPitchAndFamily == b.lfPitchAndFamily;
}

// The enumerated face is found's face or a part of it.
bool FaceWithin(const char* enumerated, const char* found)
{
    return std::strcmp(enumerated, found) == 0 || std::strstr(found, enumerated) != nullptr;
}

} // namespace

} // namespace kmf::fonts

// Height, width, angles, weight and style go through from the caller; the face, set, precisions,
// quality and pitch come from the first installed TrueType font of that face. The caller owns the
// returned font and gives it to DeleteFontSafe.
HFONT CreateFontSafe(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                     DWORD strikeOut, const char* face)
{
    using namespace kmf::fonts;
    LOGFONTA chosen{};
    bool found = false;
    {
        const ScreenDC dc;
        LOGFONTA wanted{};
        // DEFAULT_CHARSET makes the enumeration cover the face in whatever sets it has.
        wanted.lfCharSet = DEFAULT_CHARSET;
        CopyText(wanted.lfFaceName, LF_FACESIZE, face);
        if (dc.get() && wanted.lfFaceName[0])
            EnumFontsEx(dc.get(), wanted, [&](const ENUMLOGFONTEXA& elf, const NEWTEXTMETRICEXA&, DWORD type) {
                if (type != TRUETYPE_FONTTYPE) return true;
                chosen = elf.elfLogFont;
                found = true;
                return false;
            });
    }
    // Reached for a null or empty face, for a face without a TrueType font and when there is no
    // DC.
    if (!found) GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof chosen, &chosen);
    return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, chosen.lfCharSet,
                       chosen.lfOutPrecision, chosen.lfClipPrecision, chosen.lfQuality, chosen.lfPitchAndFamily,
                       chosen.lfFaceName);
}

int DeleteFontSafe(HFONT font)
{
    return DeleteObject(font);
}

// Returns 0 only when the face was missing and another one was put in its place. The value 1
// covers the rest: face found, nothing to check, replacement not allowed or no match, and in the
// failing cases *lf is left as it was. Size, weight and style in *lf are never changed.
int ValidateLogFont(LOGFONTA* lf, HDC dc, int allowReplace, int)
{
    using namespace kmf::fonts;
    if (!lf || !lf->lfFaceName[0]) return 1;
    const ScreenDC screen;
    if (!screen.get() && !dc) return 1;
    char face[LF_FACESIZE];
    CopyText(face, sizeof face, lf->lfFaceName);

    LOGFONTA found{};
    bool have = false;
    EnumFonts(screen.get(), face, [&](const ENUMLOGFONTA& elf, const NEWTEXTMETRICA&, DWORD type) {
        if (!IsOutlineFontType(type)) return true;
        found = elf.elfLogFont;
        have = true;
        return false;
    });

    bool replaced = false;
    if (!have) {
        if (!allowReplace) return 1;
        found = *lf;
        // The low two bits hold the pitch; masking them off leaves the family alone.
        const BYTE family = lf->lfPitchAndFamily & 0xFC;
        // Same set and family, then same set, then same family, then any.
        for (int pass = 0; pass < 4 && !have; ++pass) {
            // Each pass enumerates all families again with a looser test, so a font matching both
            // set and family wins even when a weaker match is listed earlier.
            EnumFonts(screen.get(), nullptr, [&](const ENUMLOGFONTA& elf, const NEWTEXTMETRICA&, DWORD type) {
                if (!IsOutlineFontType(type)) return true;
                const LOGFONTA& c = elf.elfLogFont;
                const bool sameSet = c.lfCharSet == lf->lfCharSet;
                const bool sameFamily = (c.lfPitchAndFamily & 0xFC) == family;
                const bool meets = pass == 0   ? sameSet && sameFamily
                                   : pass == 1 ? sameSet
                                   : pass == 2 ? sameFamily
                                               : true;
                if (!meets) return true;
                found = c;
                have = true;
                return false;
            });
        }
        if (!have) return 1;
        replaced = true;
    }

    // A real font of the found face (or, failing that, of its set).
    HDC on = dc ? dc : screen.get();
    LOGFONTA matched{};
    bool match = false;
    // Round 0 asks for the found face by name. Round 1 leaves the name out and walks every face of
    // the set, but FaceWithin still demands that the name be found's or a part of it, as "Arial"
    // is of "Arial Black".
    for (int round = 0; round < 2 && !match; ++round) {
        LOGFONTA ask{};
        ask.lfCharSet = found.lfCharSet;
        if (round == 0) CopyText(ask.lfFaceName, LF_FACESIZE, found.lfFaceName);
        EnumFontsEx(on, ask, [&](const ENUMLOGFONTEXA& elf, const NEWTEXTMETRICEXA&, DWORD type) {
            const LOGFONTA& c = elf.elfLogFont;
            if (!IsOutlineFontType(type) || !SameMatchFields(c, found) || c.lfHeight != found.lfHeight ||
                c.lfWidth != found.lfWidth || !FaceWithin(c.lfFaceName, found.lfFaceName))
                return true;
            matched = c;
            match = true;
            return false;
        });
    }
    if (!match) return 1;
    CopyText(lf->lfFaceName, LF_FACESIZE, matched.lfFaceName);
    lf->lfCharSet = matched.lfCharSet;
    lf->lfOutPrecision = matched.lfOutPrecision;
    lf->lfClipPrecision = matched.lfClipPrecision;
    lf->lfQuality = matched.lfQuality;
    lf->lfPitchAndFamily = matched.lfPitchAndFamily;
    return replaced ? 0 : 1;
}

// Writes the installed face whose match fields equal those of lf and whose name is or contains the
// wanted one; without such a face the wanted name stands. face needs room for LF_FACESIZE bytes.
// lf itself is not changed.
int ValidateGetOldFontName(LOGFONTA* lf, char* face, HDC dc)
{
    using namespace kmf::fonts;
    if (!face) return 0;
    if (!lf) {
        face[0] = 0;
        return 1;
    }
    // The name is copied out first, so face may point at lf->lfFaceName itself.
    char wanted[LF_FACESIZE];
    CopyText(wanted, sizeof wanted, lf->lfFaceName);
    CopyText(face, LF_FACESIZE, wanted);
    const ScreenDC screen;
    HDC on = dc ? dc : screen.get();
    if (!on) return 1;
    EnumFonts(on, nullptr, [&](const ENUMLOGFONTA& elf, const NEWTEXTMETRICA&, DWORD type) {
        const LOGFONTA& c = elf.elfLogFont;
        if (!IsOutlineFontType(type) || !SameMatchFields(c, *lf)) return true;
        if (std::strcmp(c.lfFaceName, wanted) != 0 && !std::strstr(c.lfFaceName, wanted)) return true;
        CopyText(face, LF_FACESIZE, c.lfFaceName);
        return false;
    });
    return 1;
}

// Set 238 gives 2344 here and 2345 from KmfTranslateCharSetToShortcut. Id 0 stands both for an
// unknown set and for a listed one without strings, such as 128.
int KmfTranslateCharSetToString(int charset)
{
    using namespace kmf::fonts;
    const CharsetNameRow* row = RowOf(charset);
    return row ? row->nameId : 0;
}

int KmfTranslateCharSetToShortcut(int charset)
{
    using namespace kmf::fonts;
    const CharsetNameRow* row = RowOf(charset);
    return row ? row->shortNameId : 0;
}

// Lists each set once, in the order the enumeration first meets it. The array is the caller's, to
// be returned through KmfFreeEnumeratedCharSets; null with a count of 0 means nothing was found or
// memory ran out.
BYTE* KmfEnumCharSetsInFont(const LOGFONTA* lf, int* count)
{
    using namespace kmf::fonts;
    if (count) *count = 0;
    if (!lf) return nullptr;
    const ScreenDC dc;
    if (!dc.get()) return nullptr;
    LOGFONTA ask = *lf;
    ask.lfPitchAndFamily = 0;
    ask.lfCharSet = DEFAULT_CHARSET;
    std::vector<BYTE> sets;
    EnumFontsEx(dc.get(), ask, [&](const ENUMLOGFONTEXA& elf, const NEWTEXTMETRICEXA&, DWORD) {
        const BYTE cs = elf.elfLogFont.lfCharSet;
        bool known = false;
        for (BYTE s : sets) known = known || s == cs;
        if (!known) sets.push_back(cs);
        // A byte has 256 values, so once that many distinct sets are stored no new one can follow.
        return sets.size() < 256;
    });
    if (sets.empty()) return nullptr;
    // Allocated with malloc because KmfFreeEnumeratedCharSets releases it with free.
    auto* out = static_cast<BYTE*>(std::malloc(sets.size()));
    if (!out) return nullptr;
    std::memcpy(out, sets.data(), sets.size());
    if (count) *count = static_cast<int>(sets.size());
    return out;
}

void KmfFreeEnumeratedCharSets(void* charsets)
{
    std::free(charsets);
}
