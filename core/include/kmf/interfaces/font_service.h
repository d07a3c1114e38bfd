// The font service (IMorFontService): the process-wide numbering of the fonts
// a user can choose, 0 up to GetFontCount() - 1, over up to four font
// providers (IMorFontProvider), each of which owns a contiguous range of the
// numbers. Per-font calls go to the provider that owns the number, with the
// number made local to it; registered sinks hear when the list changes.
//
// The service is a stock object (KmfGetStockClassObject with CLSID_CFontService
// and IID_IMorFontService). Its numbers hold only until the next change of the
// list: a holder of a number registers a sink and refills in OnFontsChanged.
// Used on the main thread; it takes no lock.
#pragma once

#include "win/types.h"
#include "win/unknwn.h"

struct IMorStyle;
struct IMorStyleTable;
struct IMorFontService;

// Attribute bits of a style of a font family (GetStyleInfo).
#define FONTSTYLE_BOLD 0x1
#define FONTSTYLE_ITALIC 0x2
#define FONTSTYLE_UNDERLINE 0x4
#define FONTSTYLE_STRIKEOUT 0x8

// No free provider row or sink slot.
#define FONTSERVICE_E_FULL KV_HR(0xE0000400u)

// The buffer of GetStyleInfo's style name holds at least this many bytes.
#define FONTSTYLE_NAME_SIZE 32

// What a sink of the service hears: the list of fonts changed (a provider
// came, went or found other fonts); every number may now name another font.
struct IMorFontServiceSink : IUnknown {
    STDMETHOD(OnFontsChanged)() PURE;
};

// A source of fonts. Its numbers are its own, 0 up to its count - 1.
struct IMorFontProvider : IUnknown {
    // The service that numbers this provider's fonts (no reference kept);
    // once only.
    STDMETHOD(Init)(IMorFontService* service) PURE;
    STDMETHOD_(int, GetFontCount)() PURE;
    // The face name, owned by the provider, valid until its list changes.
    STDMETHOD(GetFontName)(int index, const char** name) PURE;
    // Compared without regard to case; S_FALSE and -1 when there is none.
    STDMETHOD(FindFont)(const char* name, int* index) PURE;
    // S_OK for a font in SYMBOL_CHARSET, S_FALSE otherwise.
    STDMETHOD(IsSymbolFont)(int index) PURE;
    // A small picture of the font's technology, owned by the provider.
    STDMETHOD(GetFontTypeBitmap)(int index, HBITMAP* bitmap) PURE;
    // The number of styles of the font's family (a count, or a negative
    // HRESULT).
    STDMETHOD_(int, GetStyleCount)(int index) PURE;
    // Name (FONTSTYLE_NAME_SIZE bytes) and FONTSTYLE_* bits of the family's
    // style n; either output may be null, not both.
    STDMETHOD(GetStyleInfo)(int index, int n, char* styleName, int* attributes) PURE;
    // A font style of the font in the table (flags, size and character set as
    // in the font record; parentStyle -1 for none); style may be null.
    STDMETHOD(CreateFontStyle)
    (int index, IMorStyleTable* table, const char* name, int flags, float size, BYTE charset, LONG parentStyle,
     LONG* newId, IMorStyle** style) PURE;
    // The LOGFONTA that a font style with these values would have.
    STDMETHOD(GetLogFont)
    (int index, IMorStyleTable* table, int flags, float size, BYTE charset, LONG parentStyle, LOGFONTA* out) PURE;
    // The style class that represents the provider's fonts.
    STDMETHOD(GetStyleClassID)(CLSID* clsid) PURE;
};

struct IMorFontService : IUnknown {
    // Creates the provider of that class (in-process, through the library's
    // class-object table) into the first free row: S_FALSE when a row holds
    // the class already, FONTSERVICE_E_FULL when four rows are in use, the
    // creation's or the provider's Init failure unchanged.
    STDMETHOD(AddProvider)(REFCLSID provider) PURE;
    // S_FALSE when no row holds the class.
    STDMETHOD(RemoveProvider)(REFCLSID provider) PURE;
    // One more than the largest number; 0 without fonts.
    STDMETHOD_(int, GetFontCount)() PURE;
    // The per-font calls: E_INVALIDARG for a number no provider owns, else
    // the provider's answer.
    STDMETHOD(GetFontName)(int index, const char** name) PURE;
    // The first provider (in row order) that knows the name gives the number.
    STDMETHOD(FindFont)(const char* name, int* index) PURE;
    STDMETHOD(IsSymbolFont)(int index) PURE;
    STDMETHOD(GetFontTypeBitmap)(int index, HBITMAP* bitmap) PURE;
    STDMETHOD_(int, GetStyleCount)(int index) PURE;
    STDMETHOD(GetStyleInfo)(int index, int n, char* styleName, int* attributes) PURE;
    STDMETHOD(CreateFontStyle)
    (int index, IMorStyleTable* table, const char* name, int flags, float size, BYTE charset, LONG parentStyle,
     LONG* newId, IMorStyle** style) PURE;
    // Reserved: E_NOTIMPL.
    STDMETHOD(Reserved)
    (int index, IMorStyleTable* table, const char* name, int flags, float size, BYTE charset, LONG parentStyle,
     LONG* newId, IMorStyle** style) PURE;
    STDMETHOD(GetLogFont)
    (int index, IMorStyleTable* table, int flags, float size, BYTE charset, LONG parentStyle, LOGFONTA* out) PURE;
    // The sink gets a reference and a slot (its cookie, 0 to 15).
    STDMETHOD(AddSink)(IMorFontServiceSink* sink, int* cookie) PURE;
    STDMETHOD(RemoveSink)(int cookie) PURE;
    // Renumbers the providers' fonts and tells every sink; a provider whose
    // list changed calls it (the argument is not used).
    STDMETHOD(Rebuild)(REFCLSID provider) PURE;
};
