// Numbers shared by the graphic objects and their callers: object types,
// data record kinds, style kinds, bounds modes, walk filters and requests.
// An object's data record is a transport record (tagMORTRANSPORTHEADER,
// kmf/records/styles.h): its own fields start at offset 28, its style
// references are (id, kind) pairs at the offsets the header gives.
#pragma once

#include "win/types.h"

// Object types (IMorObject::GetType, CAbsObject::GetType).
enum : int {
    OBJTYPE_NONE = 0,
    OBJTYPE_RECTANGLE = 1,
    OBJTYPE_ELLIPSE = 2,
    OBJTYPE_CURVE = 3,
    OBJTYPE_STAR = 4,
    OBJTYPE_BITMAP = 5,
    OBJTYPE_TEXT = 6,
    OBJTYPE_TABLE = 7,
    OBJTYPE_GROUP = 8,
    OBJTYPE_GROUP_END = 9,
    OBJTYPE_BLEND = 10,
};

// Data record kinds of the objects (the low 16 bits of the kind word).
enum : DWORD {
    OBJREC_RECTANGLE = 50,
    OBJREC_ELLIPSE = 51,
    OBJREC_STAR = 52,
    OBJREC_POLYGON = 53,
    OBJREC_OUTLINE = 54,
    OBJREC_BITMAP = 55,
    OBJREC_TEXT = 58,
    OBJREC_TABLE = 59,
    OBJREC_TEXT_DATA = 60,
    OBJREC_GROUP = 65,
    OBJREC_GROUP_END = 66,
    OBJREC_BLEND = 67,
};

// Style kinds of an object's references, and the bits of the mask that
// GetStyleFlags answers for the four common kinds.
enum : int {
    STYLEKIND_FILL = 1,
    STYLEKIND_PEN = 2,
    STYLEKIND_SHADOW = 3,
    STYLEKIND_TRANSPARENCY = 4,
    STYLEKIND_BITMAP = 5,
    STYLEKIND_TEXT = 6,
};
#define STYLEMASK_FILL 0x1u
#define STYLEMASK_PEN 0x2u
#define STYLEMASK_TRANSPARENCY 0x4u
#define STYLEMASK_SHADOW 0x8u

// Bounds modes: the low four bits choose, 0x10 unites into the rectangle
// given. Node bounds of kind 2 and 3 include the shadow.
#define BOUNDS_POINTS 1u
#define BOUNDS_PEN 2u
#define BOUNDS_EXACT 3u
#define BOUNDS_KIND_MASK 0xFu
#define BOUNDS_UNITE 0x10u

// Filter bits of the object walks of a page.
#define WALK_CONTINUE 0x80000000u
#define WALK_MASTER_FIRST 0x4u
#define WALK_TOP_LEVEL 0x8u
#define WALK_SKIP_LOCKED_LAYERS 0x10u
#define WALK_SKIP_HIDDEN_LAYERS 0x20u
#define WALK_SKIP_LOCKED 0x40u
#define WALK_SKIP_NONPRINTING 0x80u
#define WALK_SELECTED_ONLY 0x100u

// The hit code of a hit inside a frame.
#define HIT_INSIDE_FRAME 0x200

// Request codes of IMorObject::Request.
#define OBJREQ_CAN 0u
#define OBJREQ_HIT_OPEN_END 1u
#define OBJREQ_TO_CURVES 2u
#define OBJREQ_LINE_SEGMENT 3u
#define OBJREQ_HAS_GEOMETRY 0x80000001u
// Capabilities asked with OBJREQ_CAN.
#define OBJCAN_TO_CURVES 0
#define OBJCAN_PERSPECTIVE 1

// ---- the property bar ---------------------------------------------------------
// The event of IMorObject::OnUICommand for a command of an item.
#define OBJUI_EVENT_COMMAND 2
// Items of the document bar (GUID_DocumentSettingsGroup) that the object
// kinds show when one of them is selected alone and take changes from, and
// the text settings that new texts are made with. Float items carry the
// float's bits in their 32-bit value.
enum : int {
    DOCBAR_RECT_CORNER = 18,      // corner type 1-4
    DOCBAR_RECT_CORNER_LAST = 21, // 19-21: corner-form buttons; each reads item 18
    DOCBAR_RECT_RADIUS = 22,      // document units
    DOCBAR_STAR_CORNERS = 24,
    DOCBAR_STAR_SHARPNESS = 25, // float
    DOCBAR_ELLIPSE_START = 26,  // float, radians
    DOCBAR_ELLIPSE_END = 27,    // float, radians
    DOCBAR_ELLIPSE_ARC = 28,    // non-zero: arc, 0: pie
    DOCBAR_FONT_STYLE = 50,     // a text style picked outside the bar: the application's current one
    DOCBAR_FONT_FACE = 51,      // a font service index
    DOCBAR_FONT_CHARSET = 52,   // low byte
    DOCBAR_FONT_SIZE = 53,      // float
    DOCBAR_FONT_BOLD = 54,      // 54-57: state 1 in the low two bits is on
    DOCBAR_FONT_ITALIC = 55,
    DOCBAR_FONT_UNDERLINE = 56,
    DOCBAR_FONT_STRIKEOUT = 57,
    DOCBAR_PARAGRAPH_STYLE = 58, // the application's current paragraph style
    DOCBAR_PARAGRAPH_FLAGS = 59,
    DOCBAR_ELLIPSE_SWAP = 92,
    DOCBAR_ELLIPSE_RESET = 93,
    DOCBAR_BLEND_STEPS = 120,
    DOCBAR_BLEND_ANGLE = 121,       // float, radians
    DOCBAR_BLEND_COLORS = 122,      // tagFILLSTOP list, start colour first, end colour last
    DOCBAR_BLEND_COLOR_COUNT = 123, // entries of the list, at least 2
    DOCBAR_LINE_SPACING = 136,      // float
    DOCBAR_ITEM_COUNT = 138,
};
// Item state bit: the item can be used.
#define DOCBAR_STATE_AVAILABLE 0x4u
