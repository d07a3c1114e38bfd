// The text engine (IMorTextEngine): made for one job with
// KmfCreateTextEngine, it reads styled text (paragraphs of runs), lays it out
// along the base line of a placement record and draws it into one output (a
// draw context, an outline list or a styled outline list). Its second
// interface (IMorTextEdit, reached only through GetEditInterface) gives a
// text tool a caret, a selection, editing, plain-text clipboard exchange and
// formatting of the selection. An engine is used on the thread that made it.
#pragma once

#include "kmf/export.h"
#include "kmf/records/text_placement.h"
#include "win/oleauto.h"
#include "win/unknwn.h"

// Placement flags that the engine reads (tagTEXTPLACEMENT::dwFlags).
#define TEXTPLACE_REFLINE_MASK 0x0000000Fu // 0 base, 1 ascent, 2 middle, 3 descent line
#define TEXTPLACE_VALIGN_MASK 0x000000F0u  // 0x00 top, 0x10 middle, 0x20 bottom
#define TEXTPLACE_VALIGN_MIDDLE 0x00000010u
#define TEXTPLACE_VALIGN_BOTTOM 0x00000020u
#define TEXTPLACE_ORIENT_MASK 0x00000F00u // 0x000 with the path, 0x100 upright, 0x200/0x300 sheared
#define TEXTPLACE_ORIENT_UPRIGHT 0x00000100u
#define TEXTPLACE_ORIENT_SHEAR_X 0x00000200u
#define TEXTPLACE_ORIENT_SHEAR_Y 0x00000300u
#define TEXTPLACE_WHITE_BOX 0x01000000u
#define TEXTPLACE_MEASURE_ONLY 0x02000000u
#define TEXTPLACE_OUTLINES 0x08000000u
#define TEXTPLACE_FLIPPED 0x10000000u
#define TEXTPLACE_FRAME_TEXT 0x20000000u
#define TEXTPLACE_MIRRORED 0x40000000u
#define TEXTPLACE_TOP_ON_PATH 0x80000000u

// Overflow flags of GetLayoutInfo.
#define TEXTOVERFLOW_TOP 0x1u
#define TEXTOVERFLOW_BOTTOM 0x2u

struct tagTEXTLAYOUTINFO {
    DWORD cbSize; // 36
    LONG nLines;
    LONG nParagraphMarks;
    LONG nFirstVisible; // -1 when none
    LONG nLastVisible;  // -1 when none
    LONG nTextWidth;    // sum of advances and kernings, layout units
    LONG nTextHeight;   // sum of the line advances, layout units
    LONG nDocWidth;     // the two above in document units
    LONG nDocHeight;
};
static_assert(sizeof(tagTEXTLAYOUTINFO) == 36);

struct tagTEXTPARAINFO {
    DWORD cbSize; // 28
    LONG nLines;
    LONG nFirstLine; // -1 when none
    LONG nLastLine;  // -1 when none
    LONG nWidth;     // its characters' advances and kernings, mark included
    LONG nDocWidth;
    LONG nAlignment; // effective alignment of its style, 0 without one
};
static_assert(sizeof(tagTEXTPARAINFO) == 28);

struct IMorTextEdit;

struct IMorTextEngine : IUnknown {
    // An object answering IMorDocument: its style table and UI manager.
    STDMETHOD(SetDocument)(IUnknown* document) PURE;
    // The whole job: the text data style's paragraphs and runs laid out in
    // the frame and rendered into the output (null: laid out only).
    STDMETHOD(LayoutTextData)(const tagTEXTPLACEMENT* placement, LONG textStyle, IUnknown* output, REFIID kind) PURE;
    STDMETHOD(SetOutput)(IUnknown* output, REFIID kind) PURE;
    // Either pointer may be null; a reference handed out is the caller's.
    STDMETHOD(DetachOutput)(IUnknown** output, IID* kind) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(SetClipOverflow)(BOOL clip) PURE;
    // S_FALSE when unchanged.
    STDMETHOD(SetPlainDrawing)(BOOL plain) PURE;
    STDMETHOD(SetFrame)(const tagTEXTPLACEMENT* placement) PURE;
    STDMETHOD(AddParagraph)(LONG paragraphStyle) PURE;
    // -1: the default text style of the last paragraph.
    STDMETHOD(AddText)(LONG textStyle, BSTR text, BOOL hidden) PURE;
    STDMETHOD(EndParagraph)() PURE;
    // S_FALSE when there is no text.
    STDMETHOD(Layout)() PURE;
    // S_FALSE without an output.
    STDMETHOD(Render)() PURE;
    STDMETHOD(GetLayoutInfo)(DWORD* overflow, tagTEXTLAYOUTINFO* info) PURE;
    STDMETHOD(GetParagraphInfo)(LONG index, tagTEXTPARAINFO* info) PURE;
    STDMETHOD(GetEditInterface)(IMorTextEdit** out) PURE;
    // A new text data style of the current content.
    STDMETHOD(CreateTextData)(LONG* textStyle) PURE;
};

// A character of the engine's text, valid until that character is deleted
// or the engine reset.
using HTEXTCHAR = void*;

struct IMorTextEdit : IUnknown {
    STDMETHOD(ShowCaret)(BOOL show) PURE;
    STDMETHOD(GetCaretCharacter)(HTEXTCHAR* out) PURE;
    STDMETHOD(SetCaretToCharacter)(HTEXTCHAR character, BOOL extend) PURE;
    // A point in document units.
    STDMETHOD(SetCaretToPoint)(const POINT* point, BOOL extend) PURE;
    STDMETHOD(MoveCharLeft)(BOOL extend) PURE;
    STDMETHOD(MoveCharRight)(BOOL extend) PURE;
    STDMETHOD(MoveWordLeft)(BOOL extend) PURE;
    STDMETHOD(MoveWordRight)(BOOL extend) PURE;
    STDMETHOD(MoveLineUp)(BOOL extend) PURE;
    STDMETHOD(MoveLineDown)(BOOL extend) PURE;
    STDMETHOD(MoveLineStart)(BOOL extend) PURE;
    STDMETHOD(MoveLineEnd)(BOOL extend) PURE;
    STDMETHOD(MoveTextStart)(BOOL extend) PURE;
    STDMETHOD(MoveTextEnd)(BOOL extend) PURE;
    STDMETHOD(MoveParagraphUp)(BOOL extend) PURE;
    STDMETHOD(MoveParagraphDown)(BOOL extend) PURE;
    STDMETHOD(Copy)(BOOL query) PURE;
    STDMETHOD(Cut)(BOOL query) PURE;
    STDMETHOD(Paste)(BOOL query) PURE;
    STDMETHOD(ClearSelection)() PURE;
    STDMETHOD(SelectAll)() PURE;
    STDMETHOD(SelectLine)() PURE;
    STDMETHOD(DeleteBackward)(LONG count) PURE;
    STDMETHOD(DeleteForward)(LONG count) PURE;
    STDMETHOD(InsertParagraphBreak)() PURE;
    STDMETHOD(InsertText)(BSTR text) PURE;
    STDMETHOD(TypeChar)(WCHAR ch) PURE;
    STDMETHOD(SetParagraphStyle)(LONG id) PURE;
    STDMETHOD(SetAlignment)(LONG alignment) PURE;
    STDMETHOD(SetLineSpacing)(float factor) PURE;
    STDMETHOD(ApplyTypingStyle)() PURE;
    STDMETHOD(AddFontAttributes)(DWORD bits) PURE;
    STDMETHOD(RemoveFontAttributes)(DWORD bits) PURE;
    STDMETHOD(SetFontSize)(float size) PURE;
    STDMETHOD(SetFontFace)(LONG faceIndex) PURE;
    STDMETHOD(SetCharset)(LONG charset) PURE;
    STDMETHOD(ApplyCurrentFill)() PURE;
    STDMETHOD(ApplyCurrentPen)() PURE;
};

KMF_CAPI HRESULT KmfCreateTextEngine(IMorTextEngine** out);
