// Fonts and text of the graphics layer: logical fonts, the installed font
// families, metrics, glyph outlines and bitmaps, kerning pairs and text output.
//
// The installed fonts are the scalable faces that fontconfig lists (named
// instances of variable fonts are left out; their default instance stays). A
// family is what the face's name table calls its (legacy) family name, with at
// most one face per weight and slant; names that the configuration maps to an
// installed family with a strong binding ("Arial" -> "Liberation Sans") are
// families of their own, listed and enumerated under the alias name.
//
// A face offers a character set when it has glyphs for at least 90 % of the
// characters of the upper half of the set's code page (controls and format
// characters left out); a face that offers none is offered in ANSI_CHARSET.
// Faces with a symbol character map offer SYMBOL_CHARSET alone.
//
// Text bytes are in the code page of the selected font's character set
// (ANSI_CHARSET 1252, EASTEUROPE_CHARSET 1250, ..., the double-byte sets
// their code pages), converted through the kernel's code pages. DEFAULT_CHARSET
// and OEM_CHARSET text is in the platform's ANSI code page, UTF-8.
//
// Glyph codes of GetGlyphOutlineA, GetCharWidthA, GetCharABCWidthsA and
// KERNINGPAIR are a single byte, or for a multi-byte character its bytes
// packed first byte highest (lead << 8 | trail; for UTF-8 up to three bytes).
//
// Glyphs are unhinted: advances are the scaled advance widths rounded to whole
// pixels, and outlines are the scaled outlines of the font (GGO_UNHINTED is the
// only mode). Every call is safe from any thread.
#pragma once

#include "win/types.h"

// ---- weights, character sets and the other LOGFONTA fields -------------------
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define MAC_CHARSET 77
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define HANGEUL_CHARSET 129
#define JOHAB_CHARSET 130
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define VIETNAMESE_CHARSET 163
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define THAI_CHARSET 222
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255

#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8

#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define CLIP_LH_ANGLES 0x10

#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// tmPitchAndFamily: TMPF_FIXED_PITCH set means a variable-pitch font.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04
#define TMPF_DEVICE 0x08

// ---- enumeration ---------------------------------------------------------------
// Font types of the enumeration callback: sfnt faces (TrueType or CFF outlines)
// are TRUETYPE_FONTTYPE, other scalable faces (Type 1) DEVICE_FONTTYPE.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

#define NTM_ITALIC 0x00000001
#define NTM_BOLD 0x00000020
#define NTM_REGULAR 0x00000040
#define NTM_NONNEGATIVE_AC 0x00010000
#define NTM_PS_OPENTYPE 0x00020000
#define NTM_TT_OPENTYPE 0x00040000
#define NTM_MULTIPLEMASTER 0x00080000
#define NTM_TYPE1 0x00100000
#define NTM_DSIG 0x00200000

#define LF_FULLFACESIZE 64

struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
    BYTE elfScript[LF_FACESIZE];
};
using LPENUMLOGFONTEXA = ENUMLOGFONTEXA*;

struct ENUMLOGFONTA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
};

struct NEWTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};
static_assert(offsetof(NEWTEXTMETRICA, ntmFlags) == 56);

// Unicode ranges (OS/2 table) and code-page bits of the character sets offered.
struct FONTSIGNATURE {
    DWORD fsUsb[4];
    DWORD fsCsb[2];
};

struct NEWTEXTMETRICEXA {
    NEWTEXTMETRICA ntmTm;
    FONTSIGNATURE ntmFontSig;
};

// The callback gets an ENUMLOGFONTEXA and a NEWTEXTMETRICEXA (EnumFontFamiliesA:
// ENUMLOGFONTA and NEWTEXTMETRICA) behind its first two pointers; returning 0
// stops the enumeration.
using FONTENUMPROCA = int(CALLBACK*)(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD fontType, LPARAM lParam);

// AddFontResourceExA flags.
#define FR_PRIVATE 0x10
#define FR_NOT_ENUM 0x20

// ---- character sets and code pages --------------------------------------------
struct CHARSETINFO {
    UINT ciCharset;
    UINT ciACP;
    FONTSIGNATURE fs;
};
using LPCHARSETINFO = CHARSETINFO*;
#define TCI_SRCCHARSET 1
#define TCI_SRCCODEPAGE 2
#define TCI_SRCFONTSIG 3

// ---- text output -------------------------------------------------------------
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
#define TA_MASK (TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING)
#define GDI_ERROR 0xFFFFFFFFu
#define GGI_MARK_NONEXISTING_GLYPHS 0x0001

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010
#define ETO_RTLREADING 0x0080
#define ETO_IGNORELANGUAGE 0x1000
#define ETO_PDY 0x2000

// ---- glyphs ----------------------------------------------------------------------
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_BEZIER 3
#define GGO_GRAY2_BITMAP 4
#define GGO_GRAY4_BITMAP 5
#define GGO_GRAY8_BITMAP 6
#define GGO_GLYPH_INDEX 0x0080
#define GGO_UNHINTED 0x0100

struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin; // top-left of the black box from the origin, y up
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};
using LPGLYPHMETRICS = GLYPHMETRICS*;

struct KERNINGPAIR {
    WORD wFirst;
    WORD wSecond;
    int iKernAmount;
};
static_assert(sizeof(KERNINGPAIR) == 8);
using LPKERNINGPAIR = KERNINGPAIR*;

KV_EXTERN_C
{
    // ---- logical fonts ---------------------------------------------------------
    // lfHeight < 0: the character (em) height in pixels; > 0: the cell height
    // (ascent + descent); 0: a cell of 16 pixels. lfWidth (absolute) scales
    // the average character width to it. Weights of 600 and more on a lighter
    // face and italic on an upright one are simulated. lfEscapement turns the
    // baseline (tenths of a degree, counter-clockwise) and the glyphs with it.
    KV_EXPORT HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lf);
    KV_EXPORT HFONT WINAPI CreateFontA(INT height, INT width, INT escapement, INT orientation, INT weight, DWORD italic,
                                       DWORD underline, DWORD strikeOut, DWORD charset, DWORD outPrecision,
                                       DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
    // The face name of the selected font (the family it was matched to);
    // returns the length copied, or with a null buffer the size needed.
    KV_EXPORT INT WINAPI GetTextFaceA(HDC hdc, INT count, LPSTR face);
    // The family of the installed face the selected font was matched to (an
    // alias's target: "Liberation Sans" for "MS Sans Serif"), by which the
    // toolkit draws the face measured here; as GetTextFaceA returns.
    KV_EXPORT INT WINAPI kvGetTextFaceFamily(HDC hdc, INT count, LPSTR family);
    KV_EXPORT INT WINAPI GetTextCharset(HDC hdc);
    // The character that TextOutA draws for one byte in a font of the
    // character set (a symbol font's byte stands for itself); 0xFFFF when
    // the set's code page has no character for the byte alone.
    KV_EXPORT WCHAR WINAPI kvCharOfCharsetByte(BYTE charset, BYTE code);
    KV_EXPORT BOOL WINAPI TranslateCharsetInfo(DWORD * src, LPCHARSETINFO cs, DWORD flags);

    // ---- installed fonts -------------------------------------------------------
    // lf: lfCharSet DEFAULT_CHARSET for every set, else that set alone;
    // lfFaceName empty for one callback per family (and set), else every style of
    // that family. lfPitchAndFamily is not used. Returns the last callback's
    // value (1 when there was none).
    KV_EXPORT INT WINAPI EnumFontFamiliesExA(HDC hdc, LPLOGFONTA lf, FONTENUMPROCA proc, LPARAM lParam, DWORD flags);
    // face null: one callback per family; else one per style of that family.
    KV_EXPORT INT WINAPI EnumFontFamiliesA(HDC hdc, LPCSTR face, FONTENUMPROCA proc, LPARAM lParam);
    // Adds the faces of a font file to the installed fonts (for this process);
    // returns how many. The caller broadcasts WM_FONTCHANGE.
    KV_EXPORT INT WINAPI AddFontResourceExA(LPCSTR file, DWORD flags, PVOID reserved);
    KV_EXPORT INT WINAPI AddFontResourceA(LPCSTR file);
    KV_EXPORT BOOL WINAPI RemoveFontResourceExA(LPCSTR file, DWORD flags, PVOID reserved);
    KV_EXPORT BOOL WINAPI RemoveFontResourceA(LPCSTR file);

    // ---- metrics -----------------------------------------------------------------
    KV_EXPORT BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm);
    // The four name fields hold offsets from the start of the structure to
    // zero-terminated UTF-8 strings behind it (family, face = full name, style,
    // unique name). With a null buffer returns the size needed.
    KV_EXPORT UINT WINAPI GetOutlineTextMetricsA(HDC hdc, UINT size, LPOUTLINETEXTMETRICA otm);
    KV_EXPORT BOOL WINAPI GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT widths);
    KV_EXPORT BOOL WINAPI GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths);
    KV_EXPORT BOOL WINAPI GetCharABCWidthsA(HDC hdc, UINT first, UINT last, LPABC abc);
    // Of Unicode characters: a character the font's face has no glyph for is
    // measured in the face the font mapping substitutes for it.
    KV_EXPORT BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT first, UINT last, LPABC abc);
    KV_EXPORT BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, INT count, LPSIZE size);
    KV_EXPORT BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR text, INT count, LPSIZE size);
    // fit: how many bytes fit in maxExtent (when given); dx: the extent after
    // each byte (a multi-byte character's bytes share its end).
    KV_EXPORT BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR text, INT count, INT maxExtent, LPINT fit, LPINT dx,
                                                LPSIZE size);
    KV_EXPORT UINT WINAPI SetTextAlign(HDC hdc, UINT align);
    KV_EXPORT UINT WINAPI GetTextAlign(HDC hdc);
    KV_EXPORT INT WINAPI SetTextCharacterExtra(HDC hdc, INT extra);
    KV_EXPORT INT WINAPI GetTextCharacterExtra(HDC hdc);

    // ---- glyphs --------------------------------------------------------------------
    // GGO_NATIVE gives TT_PRIM_LINE and TT_PRIM_QSPLINE records for every face
    // (cubic outlines are approximated by quadratic ones), GGO_BEZIER
    // TT_PRIM_LINE and TT_PRIM_CSPLINE records. Bitmap rows are padded to
    // 4 bytes, top row first; GGO_GRAYn_BITMAP pixels are 0 .. 4, 16 or 64. A
    // glyph without outline gives size 0 and a 1 x 1 black box.
    KV_EXPORT DWORD WINAPI GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size, LPVOID buffer,
                                            const MAT2* matrix);
    // ch a Unicode character (beyond the basic plane too): its glyph in the
    // font's face, else in the face substituted for it, as GetCharABCWidthsW.
    KV_EXPORT DWORD WINAPI GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, LPGLYPHMETRICS gm, DWORD size, LPVOID buffer,
                                            const MAT2* matrix);
    // The face's glyph index of each character of text (a multi-byte
    // character's bytes give one), as TextOutA draws them; a character the
    // face has no glyph for gives 0, or 0xFFFF with GGI_MARK_NONEXISTING_GLYPHS.
    // Returns the number of indices written, GDI_ERROR on failure.
    KV_EXPORT DWORD WINAPI GetGlyphIndicesA(HDC hdc, LPCSTR text, INT count, LPWORD indices, DWORD flags);
    // Pairs from the face's kern table or, without one, from the pair
    // positioning of its GPOS "kern" feature; amounts in pixels. With a null
    // buffer (or count 0) returns the number of pairs.
    KV_EXPORT DWORD WINAPI GetKerningPairsA(HDC hdc, DWORD count, LPKERNINGPAIR pairs);

    // ---- text output -----------------------------------------------------------------
    KV_EXPORT BOOL WINAPI TextOutA(HDC hdc, INT x, INT y, LPCSTR text, INT count);
    // dx: the advance after each byte (ETO_PDY: x and y pairs); rc with
    // ETO_OPAQUE is filled with the background colour, with ETO_CLIPPED clips
    // the text. An OPAQUE background mode fills the text's cells.
    KV_EXPORT BOOL WINAPI ExtTextOutA(HDC hdc, INT x, INT y, UINT options, const RECT* rc, LPCSTR text, UINT count,
                                      const INT* dx);
}
