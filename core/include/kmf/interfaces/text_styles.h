// The paragraph style (IMorParagraphStyle, the second interface of
// CLSID_CParagraphStyle, record kind 17) and the whole-text formatting of a
// text style (IMorTextFormat, the second interface of CLSID_CTextStyle,
// record kind 18). Both forward their reference counts to the style.
#pragma once

#include "kmf/records/color.h"
#include "win/unknwn.h"

// Reference slots of a paragraph style.
#define PARAGRAPHSTYLE_SLOT_PARENT 0
#define PARAGRAPHSTYLE_SLOT_FONT 1

struct IMorParagraphStyle : IUnknown {
    // The own flags (PARAGRAPH_*); setting them resolves the style.
    STDMETHOD_(DWORD, GetFlags)() PURE;
    STDMETHOD(SetFlags)(DWORD flags) PURE;
    STDMETHOD_(float, GetLineSpacing)() PURE;
    STDMETHOD(SetLineSpacing)(float spacing) PURE;
    // The font of the paragraph's runs and the parent paragraph style;
    // setting them does not resolve (the holder resolves afterwards). The
    // getters answer -1 when the slot cannot be read.
    STDMETHOD(SetFontStyle)(LONG id) PURE;
    STDMETHOD_(LONG, GetFontStyle)() PURE;
    STDMETHOD(SetParentStyle)(LONG id) PURE;
    STDMETHOD_(LONG, GetParentStyle)() PURE;
    // The values after taking what the flags inherit from the parent.
    STDMETHOD_(DWORD, GetEffectiveFlags)() PURE;
    STDMETHOD_(float, GetEffectiveLineSpacing)() PURE;
};

// Each operation changes every run's font and every paragraph's font or
// paragraph style of the text, copy-on-write through the style table, and
// answers S_OK or the first failure.
struct IMorTextFormat : IUnknown {
    // Open slots: they change nothing.
    STDMETHOD(Reserved1)(LONG argument) PURE;
    STDMETHOD(SetFaceByIndex)(int index) PURE;
    STDMETHOD(SetSize)(float size) PURE;
    STDMETHOD(SetCharSet)(BYTE charset) PURE;
    STDMETHOD(ScaleSize)(float factor) PURE;
    STDMETHOD(SetBold)(BOOL on) PURE;
    STDMETHOD(SetItalic)(BOOL on) PURE;
    STDMETHOD(SetUnderline)(BOOL on) PURE;
    STDMETHOD(SetStrikeOut)(BOOL on) PURE;
    STDMETHOD(Reserved2)(LONG argument) PURE;
    STDMETHOD(SetAlignment)(DWORD alignment) PURE;
    STDMETHOD(SetLineSpacing)(float spacing) PURE;
    STDMETHOD(SetFillColor)(const tagCOLORDATALITE* colour) PURE;
    STDMETHOD(SetFillStyle)(LONG id) PURE;
    STDMETHOD(SetOutlineColor)(const tagCOLORDATALITE* colour) PURE;
    STDMETHOD(SetOutlineStyle)(LONG id) PURE;
    // One paragraph holding one carriage return, keeping the first
    // paragraph's style and the first run's font; S_FALSE for a blank text.
    STDMETHOD(ClearText)() PURE;
};
