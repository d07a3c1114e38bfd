// The style drag-and-drop the controls take part in. The galleries, above
// the controls, make the drop targets and run the drags; the program
// installs them at its start. Until then a control takes no drops and
// starts no drags.
#pragma once

#include "shell/style_values.h"
#include "win/user.h"

// What a control hears of a style dropped on it; values live during the call.
class CControlStyleDrop {
public:
    virtual ~CControlStyleDrop() = default;
    virtual void OnDropColor(const CColor& colour, BOOL noColor) { (void)colour, (void)noColor; }
    // transparency: the style came as a transparency, else as a fill.
    virtual void OnDropFill(const CFillValue& fill, BOOL transparency) { (void)fill, (void)transparency; }
    virtual void OnDropPen(const CLineValue& pen) { (void)pen; }
    virtual void OnDropShadow(const CShadowValue& shadow) { (void)shadow; }
    // A colour with the screen point it was dropped at.
    virtual void OnDropColorAt(const CColor& colour, BOOL noColor, POINT screen)
    {
        (void)screen;
        OnDropColor(colour, noColor);
    }
    // The effect a drag of an accepted kind gets at a screen point; standard
    // is the target's own answer.
    virtual DWORD OnDragOver(POINT screen, DWORD standard)
    {
        (void)screen;
        return standard;
    }
    virtual void OnDragLeave() {}
};

struct ControlStyleServices {
    UINT cbSize;
    // Registers window for the style kinds of mask (1 colour, 2 fill, 4
    // transparency, 8 pen, 16 shadow); a handle for RevokeDrop, or null.
    void* (*RegisterDrop)(HWND window, UINT mask, CControlStyleDrop* receiver);
    void (*RevokeDrop)(void* registration);
    // The drop effect of a drag of the style (null colour: no colour;
    // recordKind 10 a fill, 11 a transparency).
    DWORD (*DragColor)(CColor* colour, const char* name);
    DWORD (*DragFillStyle)(CFillValue* fill, int recordKind, const char* name);
    DWORD (*DragPenStyle)(CLineValue* pen, const char* name);
    DWORD (*DragShadowStyle)(CShadowValue* shadow, const char* name);
    // The style kept as a named preset (kind 2 fill, 4 transparency, 8 pen,
    // 16 shadow); the value lives during the call. May be null.
    void (*AddPreset)(int kind, const void* value);
};

// Null puts back the default, which registers nothing and drags nothing.
void SetControlStyleServices(const ControlStyleServices* services);
const ControlStyleServices& ControlStyles();
