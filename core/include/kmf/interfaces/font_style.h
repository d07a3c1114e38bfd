// The font object (IMorFontStyle): the second interface of every font style
// (CLSID_CFontStyle, record kind 16). It reads and changes the font's own
// values, gives the values resolved against the parent font style and the
// LOGFONTA made of them, and measures: glyph outlines, widths, kerning pairs
// and font metrics, in document units for the font's size.
//
// Measurements go through a glyph cache (IMorCache; null asks the library's
// stock cache), which calls back into the font for what it does not hold
// (MakeGlyph, MakeFontData). What the stock cache holds for a font is dropped
// whenever the font resolves and when its last user lets it go.
//
// Outlines have y pointing down (the top of a capital letter has negative y);
// each contour is one closed line of cubic segments.
#pragma once

#include "kmf/records/color.h"
#include "kmf/records/glyphs.h"
#include "kmf/records/mega_ppline.h"
#include "win/unknwn.h"

struct IMorCache;

// Reference slots of a font style.
#define FONTSTYLE_SLOT_PARENT 0
#define FONTSTYLE_SLOT_FILL 1
#define FONTSTYLE_SLOT_PEN 2

// Fonts are measured at an em height of this many pixels.
#define FONTSTYLE_MEASURE_HEIGHT 432

struct IMorFontStyle : IUnknown {
    // The own face; null when the values inherit (FONTATTR_HAS_PARENT) and
    // the face is not the font's own.
    STDMETHOD_(const char*, GetFaceName)() PURE;
    // The face of that number of the font service; its result.
    STDMETHOD(SetFaceByIndex)(int index) PURE;
    // The own flags (FONTATTR_*); the setters resolve and return its result.
    STDMETHOD_(DWORD, GetFlags)() PURE;
    STDMETHOD(SetFlags)(DWORD flags) PURE;
    // The own size in points; 0 when inherited.
    STDMETHOD_(float, GetSize)() PURE;
    STDMETHOD(SetSize)(float size) PURE;
    // The own character set; the user's default when inherited.
    STDMETHOD_(BYTE, GetCharSet)() PURE;
    STDMETHOD(SetCharSet)(BYTE charset) PURE;
    // S_OK when the own face has an installed style of these attribute bits
    // (FONTSTYLE_BOLD, FONTSTYLE_ITALIC; underline and strikeout ignored).
    STDMETHOD(HasStyle)(int attributes) PURE;
    STDMETHOD(SetParentStyle)(LONG id) PURE;
    STDMETHOD_(LONG, GetParentStyle)() PURE;
    // The glyphs' fill: a new solid fill of the colour (null: none), or a
    // style of the table.
    STDMETHOD(SetFillColor)(const tagCOLORDATALITE* colour) PURE;
    STDMETHOD(SetFillStyle)(LONG id) PURE;
    // The glyphs' outline pen: a hairline of the colour (a pen held already
    // is copied with the new colour; null: none), or a style of the table.
    STDMETHOD(SetPenColor)(const tagCOLORDATALITE* colour) PURE;
    STDMETHOD(SetPenStyle)(LONG id) PURE;
    // The values after inheritance.
    STDMETHOD_(const char*, GetResolvedFaceName)() PURE;
    STDMETHOD_(DWORD, GetResolvedFlags)() PURE;
    STDMETHOD_(float, GetResolvedSize)() PURE;
    STDMETHOD_(BYTE, GetResolvedCharSet)() PURE;

    // A character's A, B and C widths and black box (left, top, right,
    // bottom), either may be null.
    STDMETHOD(GetGlyphMetrics)(WCHAR ch, ABC* abc, RECT* box, IMorCache* cache) PURE;
    // The outline stays valid until ReleaseGlyphOutline with the handle.
    STDMETHOD(GetGlyphOutline)(WCHAR ch, tagMEGAPPLINE** outline, DWORD* handle, IMorCache* cache) PURE;
    STDMETHOD(ReleaseGlyphOutline)(tagMEGAPPLINE* outline, DWORD handle, IMorCache* cache) PURE;
    // S_OK and the amount of a kerned pair; S_FALSE and 0 for a pair the font
    // does not kern.
    STDMETHOD(GetKerning)(WCHAR first, WCHAR second, int* amount, IMorCache* cache) PURE;
    // The font's metrics, valid until the matching release with the handle
    // (which is to be given back whatever the result).
    STDMETHOD(GetTextMetrics)(TEXTMETRICA** metrics, void** handle, IMorCache* cache) PURE;
    STDMETHOD(ReleaseTextMetrics)(void* handle, IMorCache* cache) PURE;
    STDMETHOD(GetOutlineTextMetrics)(OUTLINETEXTMETRICA** metrics, void** handle, IMorCache* cache) PURE;
    STDMETHOD(ReleaseOutlineTextMetrics)(void* handle, IMorCache* cache) PURE;
    // The resolved LOGFONTA (its character set one the face offers).
    STDMETHOD_(const LOGFONTA*, GetLogFont)() PURE;

    // What the cache asks of the font. Either output may be null. S_FALSE:
    // nothing to give (a glyph without outline data, a font without kerning
    // pairs); E_FAIL: a character the font's code page cannot hold, a font
    // without outline metrics.
    STDMETHOD(MakeGlyph)(WCHAR ch, tagMEGAPPLINE** outline, ABC* abc) PURE;
    STDMETHOD(FreeGlyphOutline)(tagMEGAPPLINE* outline) PURE;
    STDMETHOD(MakeFontData)(tagKERNINGDATA** kerning, OUTLINETEXTMETRICA** metrics) PURE;
    STDMETHOD(FreeFontData)(tagKERNINGDATA* kerning, OUTLINETEXTMETRICA* metrics) PURE;

    // Replaces a face that is not installed: first a Win16 face with a
    // character-set suffix, then, while a substitution run is open, the
    // substitute the library chooses. The outputs (LF_FACESIZE bytes each,
    // either may be null) receive the old and the new face. S_OK when the
    // face was substituted, S_FALSE otherwise.
    STDMETHOD(CheckSubstitution)(char* oldFace, char* newFace) PURE;
};
