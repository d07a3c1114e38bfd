// Style objects (IMorStyle), the style table of a document (IMorStyleTable),
// the bitmap style's image (IMorBitmapStyle) and the palette directory
// through which style colours name the document's palettes.
//
// Objects hold style ids, not styles: a style id names one style of one
// document's table, -1 is no style, 0 to 24 are the built-in styles. Every
// stored copy of an id is one use of it (AddRefStyle when stored,
// ReleaseStyle when dropped); a shared style changes only between EditStyle
// begin and end, and the holder keeps the id that the end step returns.
#pragma once

#include "kmf/records/styles.h"
#include "win/unknwn.h"

class CKWPalette;
struct IMorStyleTable;

// A style's name, reference slots and data as one block. It is the style's
// own (GetDescription hands out a pointer, not a copy) and stays valid while
// the table holds the style.
struct tagMORSTYLEDESC {
    char* lpszName; // null for an unnamed style
    UINT nRefs;     // reference slots
    LONG* lpRefs;   // style id of each slot, -1 for an empty one
    void* lpData;   // the class's record body (what it packs), null while empty
};

// Flags of the style word.
#define STYLEFLAG_RESOLVE 0x1u // resolve through the references
#define STYLEFLAG_PRIVATE 0x2u // being made or edited; never equal to another style

// In the kind argument of GetPackSize and Pack of a bitmap style: the
// version-1 record that carries the image, for files and the clipboard.
#define STYLEPACK_CARRY_IMAGE 0x00010000u

struct IMorStyle : IUnknown {
    STDMETHOD(GetClassID)(CLSID* clsid) PURE;
    // Users of the style's id; the table removes the style when they reach 0.
    STDMETHOD_(LONG, AddUse)() PURE;
    STDMETHOD_(LONG, ReleaseUse)() PURE;
    STDMETHOD_(LONG, GetUseCount)() PURE;
    // The owning table, held without a reference (it outlives its styles).
    STDMETHOD(SetStyleTable)(IMorStyleTable* table) PURE;
    STDMETHOD(GetStyleTable)(IMorStyleTable** table) PURE;
    // E_UNEXPECTED unless the use count is 1; S_FALSE when already so.
    STDMETHOD(SetPrivate)(BOOL on) PURE;
    STDMETHOD_(BOOL, IsPrivate)() PURE;
    STDMETHOD(GetDescription)(tagMORSTYLEDESC** description) PURE;
    // Takes name, references and data of a style of source (null: this
    // style's table); the references of a style of another table are copied
    // into this one first.
    STDMETHOD(InitFromDescription)(const tagMORSTYLEDESC* description, IMorStyleTable* source) PURE;
    // S_OK when equal, S_FALSE when different.
    STDMETHOD(Compare)(IMorStyle* other) PURE;
    // The style's own name (borrowed); S_FALSE when unnamed.
    STDMETHOD(GetName)(const char** name) PURE;
    STDMETHOD(SetName)(const char* name) PURE;
    STDMETHOD(GetCategory)(GUID* category) PURE;
    STDMETHOD_(UINT, GetRefCount)() PURE;
    STDMETHOD(SetRefCount)(UINT count) PURE;
    // A slot's id is one use of that id; S_FALSE when the slot holds it already.
    STDMETHOD(SetRef)(UINT index, LONG id) PURE;
    // -1 for an index beyond the slots.
    STDMETHOD(GetRef)(UINT index, LONG* id) PURE;
    STDMETHOD(Resolve)() PURE;
    STDMETHOD_(BOOL, NeedsResolve)() PURE;
    STDMETHOD(Reserved)(void* argument) PURE;
    // Nonzero when an edited style may be folded into an equal one.
    STDMETHOD_(BOOL, IsMergeable)() PURE;
    // Fills the style from a record of its kind (S_OK); a record of another
    // style kind 10 to 15 gives only its name (S_FALSE), an apply-styles
    // record its references. A record that does not hold together within its
    // size word is refused (E_INVALIDARG) before anything changes. The caller
    // vouches for the bytes of the name behind the size word: a record from a
    // file, the clipboard or another document passes styleCheckRecord first.
    STDMETHOD(Apply)(const tagMORTRANSPORTHEADER* record) PURE;
    // kind 0 is the class's own kind.
    STDMETHOD(GetPackSize)(DWORD kind, UINT* size) PURE;
    // E_INVALIDARG, nothing written, for a buffer below GetPackSize.
    STDMETHOD(Pack)(DWORD kind, UINT bufferSize, tagMORTRANSPORTHEADER* record) PURE;
    // The class's data for the painters: *data = the fill body, the pen's
    // tagMORPENSTYLEDATA, the arrow data, the shadow body. A bitmap style
    // writes its 16-bit image handle into the WORD that data points at.
    STDMETHOD(GetData)(void** data) PURE;
};

// The enumeration state of NextStyle and NextNamedStyle, opaque to callers.
struct tagMORSTYLEENUM;

struct IMorStyleTable : IUnknown {
    // A new private style of the class with one use (the creator's) and no
    // contents yet. style may be null.
    STDMETHOD(CreateStyle)(REFCLSID clsid, LONG* id, IMorStyle** style) PURE;
    // begin: an id that the caller may change alone (the same id, or a
    // private copy that took the caller's use); end: publishes it and may
    // fold it into an equal style, whose id then comes back.
    STDMETHOD(EditStyle)(LONG id, LONG* newId, IMorStyle** style, BOOL begin) PURE;
    // A private copy of a style of source (null: this table).
    STDMETHOD(CopyStyle)(IMorStyleTable* source, LONG id, BOOL dropName, LONG* newId, IMorStyle** style) PURE;
    STDMETHOD(AddRefStyle)(LONG id) PURE;
    STDMETHOD(ReleaseStyle)(LONG id) PURE;
    STDMETHOD(GetStyle)(LONG id, void** out, REFIID iid) PURE;
    STDMETHOD(CreateEnum)(tagMORSTYLEENUM** state) PURE;
    STDMETHOD(FreeEnum)(tagMORSTYLEENUM* state) PURE;
    STDMETHOD(ResetEnum)(tagMORSTYLEENUM* state) PURE;
    // S_OK and the next style that passes the filters (either may be null),
    // S_FALSE after the last one.
    STDMETHOD(NextStyle)
    (tagMORSTYLEENUM* state, const CLSID* clsid, const GUID* category, LONG* id, IMorStyle** style) PURE;
    STDMETHOD(NextNamedStyle)
    (tagMORSTYLEENUM* state, const CLSID* clsid, const GUID* category, const char** name, LONG* id,
     IMorStyle** style) PURE;
    STDMETHOD(ResolveStyles)(const CLSID* clsid, const GUID* category) PURE;
    // 1 when b is a or reaches a through its references, 0 when not (the
    // values, not S_FALSE and S_OK); E_INVALIDARG for -1 or a missing style.
    STDMETHOD(IsStyleUsedBy)(LONG a, LONG b) PURE;
};

struct IMorBitmapStyle : IUnknown {
    // The image handle widened with its sign; 0 for none.
    STDMETHOD_(LONG, GetImage)() PURE;
    // The style takes over the image (and deletes the one it held); a handle
    // that names no image is refused.
    STDMETHOD(SetImage)(short image) PURE;
};

// Implemented by the document that owns a style table: the palettes that its
// palette colours name, by document-local id (never 0).
struct IMorPaletteDirectory : IUnknown {
    // The palette of an id, no reference added; null when the id names none.
    STDMETHOD_(CKWPalette*, FindPalette)(DWORD id) PURE;
    // The id of one of the document's palettes; 0 when it is none of them.
    STDMETHOD_(DWORD, FindPaletteId)(CKWPalette* palette) PURE;
};

// The style table's second interface: its document's palette directory.
struct IMorStylePalettes : IUnknown {
    // Held without a reference: the owner removes it (null) before it goes.
    STDMETHOD(SetPaletteDirectory)(IMorPaletteDirectory* directory) PURE;
    // Through the directory; null (0) without one.
    STDMETHOD_(CKWPalette*, FindPalette)(DWORD id) PURE;
    STDMETHOD_(DWORD, FindPaletteId)(CKWPalette* palette) PURE;
};
