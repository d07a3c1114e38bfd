// The exported font functions of the core library: the font attribute block
// of font styles and font records, safe GDI fonts and the repair of a
// LOGFONTA against the installed fonts, character-set names, the decoding of
// PostScript and Win16 face names, the string comparisons of font matching,
// and font substitution.
#pragma once

#include "kmf/export.h"
#include "kmf/records/styles.h"

struct IMorStyleTable;

// ---- font attribute block (tagMORFONTATTRS) -----------------------------------
// Flags, size, the low byte of the character set and at most 31 characters of
// the face.
KMF_CAPI void fontAttrsInit(tagMORFONTATTRS* attrs, DWORD flags, float size, UINT charSet, const char* face);
// out = own with what the own flags leave to the parent font style (a font
// style of table) filled in from the parent's resolved values. Without
// FONTATTR_HAS_PARENT out is own and the table is not asked; with it a null
// table or a parent of -1 is E_INVALIDARG.
KMF_CAPI HRESULT fontAttrsResolve(const tagMORFONTATTRS* own, tagMORFONTATTRS* out, LONG parentStyle,
                                  IMorStyleTable* table);
// Face, character set, weight 700 or 400, italic, height = the size truncated
// toward zero (sizes beyond the representable range are clamped); everything
// else 0.
KMF_CAPI void fontAttrsToLogFont(const tagMORFONTATTRS* attrs, LOGFONTA* out);

// ---- GDI fonts --------------------------------------------------------------------
// CreateFontA with the character set, precisions, quality, pitch and family and
// face of the installed TrueType face of that name, or of DEFAULT_GUI_FONT when
// there is none.
KMF_CAPI HFONT CreateFontSafe(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                              DWORD underline, DWORD strikeOut, const char* face);
KMF_CAPI int DeleteFontSafe(HFONT font);
// Makes lf name an installed font (face, character set, precisions, quality,
// pitch and family); with allowReplace a face that is not installed is
// replaced by a similar one. 0 when the face was replaced, else 1. dc null:
// the screen.
KMF_CAPI int ValidateLogFont(LOGFONTA* lf, HDC dc, int allowReplace, int reserved);
// face (LF_FACESIZE bytes) = lf's face, or the installed face whose name
// continues it with the same character set and precisions. 0 for a null face.
KMF_CAPI int ValidateGetOldFontName(LOGFONTA* lf, char* face, HDC dc);

// ---- character sets ---------------------------------------------------------------
// String ids of the drawing application's names of a character set (low byte
// of charset); 0 for a set without one.
KMF_CAPI int KmfTranslateCharSetToString(int charset);
KMF_CAPI int KmfTranslateCharSetToShortcut(int charset);
// The character sets in which lf's face is installed, in enumeration order;
// free with KmfFreeEnumeratedCharSets. Null and *count 0 when there is none.
KMF_CAPI BYTE* KmfEnumCharSetsInFont(const LOGFONTA* lf, int* count);
KMF_CAPI void KmfFreeEnumeratedCharSets(void* charsets);

// ---- face names ---------------------------------------------------------------------
// A PostScript name (face, "-" and style words, "." and a character-set
// suffix, a vendor suffix) as a LOGFONTA; 0 for a null argument, else 1.
KMF_CAPI int KmfDecodePostsciptFontName(const char* name, LOGFONTA* out);
// A face that ends with a space and a Win16 character-set suffix ("CE",
// "CYR", "GREEK", "TUR", "BALTIC", any case) loses it and takes its set: 1;
// else 0 and lf unchanged.
KMF_CAPI int KmfDecodeWin16FontName(LOGFONTA* lf);
// The first place of t in s, compared after tolower; s for an empty t; null
// when t does not occur.
KMF_CAPI const char* StrFindNoCase(const char* s, const char* t);
// (m + n - D) / (m + n) for strings of m and n bytes that D single-byte
// insertions and deletions turn into one another (case counts); 1 for two
// empty strings, 0 when one alone is empty.
KMF_CAPI double StringSimilarity(const char* a, const char* b);

// ---- font substitution -------------------------------------------------------------
// A run: KmfSubstituteFont replaces each font that is not installed by the
// closest installed one (the same face in ANSI_CHARSET, the equivalent faces
// of the table "font.dat" beside the library, the most similar installed
// name, "Arial") and gives later asks for the same font the same answer.
// The end of the run hands the substitutions made to the drawing application
// (item 55 of GUID_AppSettingsGroup) as one text: for each, the missing face
// and the substitute face, each followed by "|", with every "|" and "\" inside
// a name escaped by a "\" before it.
KMF_CAPI void KmfBeginFontSubstitution();
KMF_CAPI void KmfEndFontSubstitution();
KMF_CAPI int KmfIsFontSubstitutionEnabled();
// Nonzero when lf was changed to name an installed font; 0 outside a run and
// for an installed font.
KMF_CAPI int KmfSubstituteFont(LOGFONTA* lf);
