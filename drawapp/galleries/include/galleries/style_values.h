// Style values and style blocks: one colour, fill, transparency, pen or
// shadow as the galleries and controls hold it (StyleValue), and as it
// travels between programs, in .kms files and in data objects (a style
// block: the private block header of the core, then the style's transport
// records as the native filter writes them). Readers tell what a source
// holds, loaders turn a block into a value, savers write a value as a block.
// Functions answer 1 for done, 0 for failure. Main thread only.
#pragma once

#include "kmf/records/drawing_block.h"
#include "shell/style_values.h"
#include "win/data_object.h"
#include "win/unknwn.h"

// The header of a style block is the core's block header.
using StyleHeader = tagKMFBLOCKHEADER;

// StyleValue kinds: single bits, so that a set of kinds is a mask.
enum : int {
    STYLEVALUE_NONE = 0,
    STYLEVALUE_COLOR = 1,
    STYLEVALUE_FILL = 2,
    STYLEVALUE_TRANSPARENCY = 4,
    STYLEVALUE_PEN = 8,
    STYLEVALUE_SHADOW = 16,
};
inline constexpr unsigned kStyleKindAll = 0x1F;
// The further-objects bit of an accept mask; never the kind of a loaded value.
inline constexpr unsigned kStyleKindObjects = 0x80000000u;

// The header's style kinds (offset 44).
enum : DWORD {
    STYLEBLOCK_DRAWING = 0,
    STYLEBLOCK_FILL = 10,
    STYLEBLOCK_TRANSPARENCY = 11,
    STYLEBLOCK_PEN = 12,
    STYLEBLOCK_SHADOW = 13,
    STYLEBLOCK_COLOR = 70,
};

// The apply slots an apply-styles record pairs with a style id.
enum : DWORD {
    STYLESLOT_FILL = 1,
    STYLESLOT_PEN = 2,
    STYLESLOT_SHADOW = 3,
    STYLESLOT_TRANSPARENCY = 4,
};

// object: CColor (1), CFillValue (2 and 4), CLineValue (8), CShadowValue
// (16), owned by the value; noColor: colour only, 1 for "no colour".
struct StyleValue {
    int kind;
    void* object;
    int noColor;
};

class CStyleCollector;

// ---- readers ----
int GetStyleHeader(IDataObject* data, StyleHeader* out);
int IsValidStyleHeader(const StyleHeader* header);
int StyleKindFromHeader(const StyleHeader* header);
int GetDataObjectStyleKind(IDataObject* data);
int GetStyleFileKind(const char* path);
int GetDocumentStyleKind(IUnknown* document, int styleId);

// ---- loaders: 1 when out holds a value, to be freed with FreeStyleValue ----
int LoadStyleFromDataObject(IDataObject* data, StyleValue* out);
int LoadStyleFile(const char* path, StyleValue* out);
int LoadDocumentStyle(IUnknown* document, int styleId, StyleValue* out);
int MakeStyleValue(CStyleCollector* collector, int kind, StyleValue* out);
void FreeStyleValue(StyleValue* value);

// ---- savers: a file is replaced whole or left as it was ----
int SaveColorStyleFile(const char* path, CColor* colour); // null: no colour
int SaveFillStyleFile(const char* path, CFillValue* fill);
int SaveTransparencyStyleFile(const char* path, CFillValue* fill);
int SavePenStyleFile(const char* path, CLineValue* pen);
int SaveShadowStyleFile(const char* path, CShadowValue* shadow);
int PutColorStyle(IDataObject* data, CColor* colour);
int PutFillStyle(IDataObject* data, CFillValue* fill);
int PutTransparencyStyle(IDataObject* data, CFillValue* fill);
int PutPenStyle(IDataObject* data, CLineValue* pen);
int PutShadowStyle(IDataObject* data, CShadowValue* shadow);

// The private format's clipboard number (registered on first use).
CLIPFORMAT StylePrivateFormat();
// No style file or block is larger; a bigger one is refused unread.
inline constexpr size_t kStyleBlockMaximum = 64u << 20;
