// Internal model of the fonts and text of kvgdi: code pages, the catalog of
// installed faces (fontconfig), opened faces (FreeType) and realized fonts.
#pragma once

#include "dc_state.h"
#include "win/gdi_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kvgdi::text {

// ---- code pages -----------------------------------------------------------------
// The code page of text in a font of a character set: 0 for SYMBOL_CHARSET
// (bytes stand for themselves), CP_UTF8 for DEFAULT_CHARSET, OEM_CHARSET and
// sets without one.
UINT codePageOfCharset(BYTE charset);
// The character sets with a code page, in the order in which enumeration
// offers them.
struct CharsetRow {
    BYTE charset;
    UINT codePage;
    const char* script; // elfScript
    int csbBit;         // bit of FONTSIGNATURE::fsCsb[0]
};
const std::vector<CharsetRow>& charsetTable();

constexpr char32_t kNoChar = 0xFFFFFFFFu;

class CodePage {
public:
    explicit CodePage(UINT cp);
    UINT cp() const { return cp_; }
    bool symbol() const { return cp_ == 0; }
    bool utf8() const { return utf8_; }
    bool dbcs() const { return dbcs_; }
    // The character of a byte standing alone (kNoChar for lead bytes and
    // bytes the code page does not define).
    char32_t single(BYTE b) const { return single_[b]; }
    bool lead(BYTE b) const { return lead_[b]; }
    char32_t pair(BYTE lead, BYTE trail) const;
    // The character of a glyph code (a byte, or the bytes packed first byte
    // highest); kNoChar when the code is not one character.
    char32_t ofCode(UINT code) const;
    // The characters that the upper half of the code page holds (bytes
    // 0x80-0xFF, or the two-byte characters of double-byte code pages), without
    // controls and format characters.
    const std::vector<char32_t>& upperHalf() const;

private:
    UINT cp_;
    bool utf8_ = false, dbcs_ = false;
    std::array<char32_t, 256> single_{};
    std::array<bool, 256> lead_{};
    std::vector<char16_t> pairs_; // dbcs: (lead << 8 | trail) -> character, 0 for none
    mutable std::once_flag upperOnce_;
    mutable std::vector<char32_t> upper_;
};
const CodePage& codePage(UINT cp);

struct TextChar {
    char32_t ch; // kNoChar for an invalid sequence (drawn as the missing glyph)
    int pos;     // first byte
    int len;     // bytes
};
void decode(const CodePage& cp, const char* s, int n, std::vector<TextChar>& out);

// ---- the catalog -------------------------------------------------------------------
// Font-wide values of a face in font units (the head, hhea, OS/2 and post tables).
struct SfntMetrics {
    int upem = 2048;
    int winAscent = 0, winDescent = 0;
    int hheaAscender = 0, hheaDescender = 0, hheaLineGap = 0, advanceMax = 0;
    int caretRise = 1, caretRun = 0;
    int typoAscender = 0, typoDescender = 0, typoLineGap = 0;
    int avgCharWidth = 0, capHeight = 0, xHeight = 0;
    int strikeoutSize = 0, strikeoutPosition = 0;
    int subXSize = 0, subYSize = 0, subXOffset = 0, subYOffset = 0;
    int supXSize = 0, supYSize = 0, supXOffset = 0, supYOffset = 0;
    int underlinePosition = 0, underlineThickness = 0;
    int italicAngle = 0; // tenths of a degree
    int lowestRecPPEM = 0;
    UINT fsSelection = 0, fsType = 0;
    PANOSE panose{};
    FT_BBox bbox{};
};

struct FaceInfo {
    std::string file;
    int index = 0;
    std::string family, style, fullName, uniqueName; // name table, UTF-8
    int weight = FW_NORMAL;
    bool italic = false;
    bool fixedPitch = false;
    BYTE familyClass = FF_DONTCARE; // FF_* bits
    bool sfnt = true;               // TrueType or CFF in an sfnt; else a Type 1 face
    bool cff = false;
    bool symbol = false;
    bool dsig = false;
    std::vector<BYTE> charsets; // offered sets, in table order
    FONTSIGNATURE signature{};
    SfntMetrics metrics;
    DWORD fontType() const { return sfnt ? TRUETYPE_FONTTYPE : DEVICE_FONTTYPE; }
};
using FaceInfoPtr = std::shared_ptr<const FaceInfo>;

struct Family {
    std::string name;
    bool alias = false;             // a configured name for another family's faces
    std::vector<FaceInfoPtr> faces; // the regular face first, then by weight and slant
    const FaceInfo& main() const { return *faces.front(); }
};

struct Catalog {
    std::vector<Family> families; // sorted by name, without regard to case
    const Family* find(const char* name) const;
    const Family* ofFile(const std::string& file, int index) const;
};
using CatalogPtr = std::shared_ptr<const Catalog>;
using FamilyPtr = std::shared_ptr<const Family>;
// The whole catalog (every installed face read), built when first asked for:
// enumeration and fonts added by the process need it.
CatalogPtr catalog();
// Grows by one each time the installed fonts change.
unsigned catalogGeneration();
// The family that the font mapper takes for a logical font: the family of the
// face name, else fontconfig's choice for that name, or for the generic family
// of lfPitchAndFamily; null only when no font is installed.
const Family* matchFamily(const Catalog& cat, const LOGFONTA& lf);
// The family fontconfig substitutes for a logical font where its face has
// no glyph for a character (the font mapping by character); null when no
// installed face has one.
const Family* familyForChar(const Catalog& cat, const LOGFONTA& lf, char32_t ch);
// matchFamily and familyForChar without the whole catalog while it is not
// built: the faces of the families looked at are read, the answers the same.
FamilyPtr mapFamily(const LOGFONTA& lf);
FamilyPtr mapFamilyForChar(const LOGFONTA& lf, char32_t ch);
// The face of a family closest to a weight and slant.
FaceInfoPtr matchFace(const Family& fam, int weight, bool italic);
// Adds or removes a font file for this process; the number of faces.
int addFontFile(const char* file);
bool removeFontFile(const char* file);

// ---- opened faces ---------------------------------------------------------------------
// Everything below is used under engineMutex().
std::mutex& engineMutex();
FT_Library library();

// A glyph in 1/64 font units (y up), unhinted.
struct GlyphShape {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    double advance = 0; // font units
};

class Face {
public:
    // The opened face of a catalog entry, shared by every font that uses it;
    // null when the file cannot be opened.
    static std::shared_ptr<Face> open(const FaceInfo& info);
    ~Face();
    const FaceInfo& info() const { return *info_; }
    const SfntMetrics& metrics() const { return info_->metrics; }
    FT_Face ft() const { return ft_; }
    // The glyph of a character (0 when the face has none); symbol faces map
    // a character c below 0x100 through their symbol map (0xF000 + c).
    unsigned glyphOf(char32_t ch);
    const GlyphShape& shape(unsigned glyph);
    double advance(unsigned glyph) { return shape(glyph).advance; }
    unsigned glyphCount() const { return static_cast<unsigned>(ft_->num_glyphs); }
    // Kerning in font units between glyphs, from the kern table or the GPOS
    // "kern" feature; built once per face and glyph set.
    const std::vector<KERNINGPAIR>& kerningPairs(const CodePage& cp); // codes of cp, amounts in font units
    void* hbFace();                                                   // HarfBuzz's view of the face, made on first use

private:
    Face() = default;
    FaceInfoPtr info_;
    FT_Face ft_ = nullptr;
    bool symbolMap_ = false;
    std::unordered_map<unsigned, GlyphShape> shapes_;
    std::unordered_map<char32_t, unsigned> glyphs_;
    std::unordered_map<UINT, std::vector<KERNINGPAIR>> kerning_;
    void* hb_ = nullptr;
};
using FacePtr = std::shared_ptr<Face>;

// Kern table pairs (format 0 subtables of the Microsoft and Apple kern tables,
// horizontal kerning only): glyph pairs and their summed amounts. Bounds
// checked: a malformed table gives the pairs read before the fault.
struct GlyphPair {
    unsigned left, right;
    int amount;
};
std::vector<GlyphPair> parseKernTable(const uint8_t* data, size_t size);
// The pair adjustments of the GPOS "kern" feature between the glyphs of the
// given characters (one character per glyph), through shaping; font units.
std::vector<GlyphPair> gposPairs(Face& face, const std::vector<std::pair<char32_t, unsigned>>& chars);
void destroyHbFace(void* hb);

// ---- realized fonts ----------------------------------------------------------------------
// The size of a font: lfHeight < 0 the em height, > 0 the cell height, 0 a
// cell of 16 pixels; lfWidth scales the average character width to it.
struct FontScale {
    double ppem = 0;       // em height in pixels
    double sx = 0, sy = 0; // pixels per font unit
};
FontScale scaleFor(const SfntMetrics& m, LONG height, LONG width);
// The text metrics of a face at a scale; lf gives the attributes asked for
// (weight, italic, underline, strike-out, character set).
void fillTextMetrics(const FaceInfo& info, const FontScale& s, const LOGFONTA& lf, bool fakeBold, TEXTMETRICA* tm);

// A point of a transformed outline in pixels (y up), kept in 16.16.
struct Outline {
    std::vector<FT_Vector> points; // 16.16 pixels
    std::vector<char> tags;
    std::vector<short> contours;
    bool empty() const { return points.empty(); }
    FT_Outline view();
};

// An upright glyph's coverage (0-255) in pixels: rows from the top, the top
// row `top` pixels above the baseline, the left column `left` right of the
// pen position.
struct GlyphImage {
    int left = 0, top = 0, w = 0, h = 0;
    std::vector<uint8_t> coverage;
};

struct Realized {
    unsigned generation = 0; // of the catalog it was matched in
    LOGFONTA lf{};           // as created
    std::string faceName;    // the family's name as GDI reports it
    FaceInfoPtr info;
    FacePtr face; // null when nothing is installed
    const CodePage* cp = nullptr;
    BYTE charset = DEFAULT_CHARSET;
    double ppem = 0;       // the em height in pixels
    double sx = 0, sy = 0; // pixels per font unit
    bool fakeBold = false, fakeItalic = false;
    double boldStrength = 0; // pixels the outline grows by
    int boldExtra = 0;       // pixels added to each advance
    double angle = 0;        // escapement, radians counter-clockwise
    TEXTMETRICA tm{};
    bool antialias = true;

    // Under engineMutex:
    unsigned glyphOf(char32_t ch);
    int advanceOfGlyph(unsigned glyph); // pixels
    int advanceOf(char32_t ch) { return advanceOfGlyph(glyphOf(ch)); }
    // The glyph's outline in pixels, y up, origin at the pen position: the
    // font's transform (scale, simulated italic and bold) and, with rotate,
    // the escapement; then extra (16.16, rows as MAT2: x' = m11 x + m21 y,
    // y' = m12 x + m22 y) when given.
    Outline outline(unsigned glyph, bool rotate, const double* extra = nullptr);

    // The rendered glyph for upright text (cached; null for glyphs too large
    // to keep, which are rasterised where they are drawn).
    const GlyphImage* image(unsigned glyph);

    // The glyph and advance of each byte standing alone (shapeRun's fast path).
    std::array<unsigned, 256> byteGlyph{};
    std::array<int, 256> byteAdvance{};
    bool byteReady = false;

private:
    std::unordered_map<unsigned, int> advances_;
    std::unordered_map<unsigned, std::unique_ptr<GlyphImage>> images_;
};
using RealizedPtr = std::shared_ptr<Realized>;

// An outline's contours as segments between on-curve points (16.16 pixels);
// the line that closes a contour back to its start is left implied.
struct OutlinePt {
    double x, y;
};
struct OutlineSegment {
    int kind; // 1 line, 2 quadratic (c1), 3 cubic (c1, c2)
    OutlinePt c1, c2, end;
};
struct OutlineContour {
    OutlinePt start;
    std::vector<OutlineSegment> segments;
};
std::vector<OutlineContour> contoursOf(const Outline& o);

// The exact bounds of an outline in pixels (y up); false when it is empty.
bool outlineBounds(Outline& o, double* x0, double* y0, double* x1, double* y1);

// The realized font of a logical font (cached by its value).
RealizedPtr realize(const LOGFONTA& lf);
// The font selected into a DC, realized.
RealizedPtr fontOf(const Dc& dc);
// The font that draws a character for a realized one: itself where its face
// has the glyph, else the same logical font in the family substituted for
// the character; itself when no face has one. Not under engineMutex.
RealizedPtr fontForChar(const RealizedPtr& font, char32_t ch);
// Text of a DC as the glyphs of its font: one entry per character.
struct GlyphRun {
    std::vector<TextChar> chars;
    std::vector<unsigned> glyphs;
    std::vector<int> advances;      // pixels, character extra included
    std::vector<RealizedPtr> faces; // empty, or per glyph: the substituted font, null for the run's own
    Realized& faceOf(size_t i, Realized& own) const { return i < faces.size() && faces[i] ? *faces[i] : own; }
};
void shapeRun(Realized& font, const char* s, int n, int charExtra, GlyphRun& run); // under engineMutex
// shapeRun, then each character the font has no glyph for taken from the
// font substituted for it (fontForChar), with that face's advance: its face
// in faces (null where the run's own font draws). Not under engineMutex.
void shapeRunWithFallback(const RealizedPtr& font, const char* s, int n, int charExtra, GlyphRun& run);

inline LONG roundPx(double v)
{
    return static_cast<LONG>(std::lround(v));
}

} // namespace kvgdi::text
