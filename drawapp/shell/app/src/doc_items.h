// The drawing's handler of the document command group's value items: the
// current tool and its sub-tools, the shape, arc, star, blend and text values
// the tools set and read, and the states that follow the current tool, the
// corner type and the paragraph alignment. The property-bar controls that
// show these values join with their classes.
#pragma once

#include "kmf/interfaces/ui_manager.h"

#include <vector>

class CExeDoc;

// The items of the document command group that the handler serves besides
// the property bar's values (DOCBAR_*, kmf/records/objects.h).
enum : int {
    DOCITEM_TOOL = 0, // 2 Edit, 3 Shape, 4 Curves, 5 Objects, 6 Text, 7 Import, 8 Table
    DOCITEM_PREVIOUS_TOOL = 1,
    DOCITEM_EDIT_MODE = 2,        // the Edit tool's mode, -1 none
    DOCITEM_SHAPE_MODE = 3,       // the Shape tool's mode
    DOCITEM_CURVE_TOOL = 4,       // the curve sub-tool, 0-4
    DOCITEM_STD_SHAPE = 5,        // the standard-shape sub-tool
    DOCITEM_TEXT_TOOL = 6,        // the text sub-tool, 0-2
    DOCITEM_TEXT_EDIT_MODE = 64,  // Edit Text, Text Frame, Baseline, Character Shift: 0-3
    DOCITEM_SHAPE_EDIT_MODE = 94, // the shape's bounding rectangle 0, its peaks 1
    DOCITEM_TEXT_BASELINE = 76,   // 0-3
    DOCITEM_TEXT_PLACEMENT = 77,  // 0, 256, 512 or 768
    DOCITEM_TEXT_VERTICAL = 78,   // 0, 16 or 32
    DOCITEM_PICK_KIND = 131,      // what the eyedropper picks for: 0 a control's colour, 1-4 a style page
    DOCITEM_PICK_WINDOW = 132,    // the control that takes the picked colour
    DOCITEM_PICKED = 133,         // the eyedropper's pick
    DOCITEM_PLACE_BITMAP = 134,   // the bitmap the place tool starts with (16 bits)
};

// The state words of the items: bit value 4 enabled, the low two bits the
// check state; bit value 8 is in every state the application writes.
enum : DWORD {
    DOCSTATE_DISABLED = 8,
    DOCSTATE_ENABLED = 12,
    DOCSTATE_CHECKED = 13,
    DOCSTATE_INDETERMINATE = 15,
};

class CDocItemHandler final : public IMorUIItemHandler {
public:
    explicit CDocItemHandler(CExeDoc& doc) : m_doc(doc) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    // The object lives inside its document: the count never deletes it.
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--m_cRef); }
    STDMETHODIMP OnItemState(int row, int item, DWORD state) override;
    // 0 when the value changed, 1 when it did not, E_NOTIMPL for other items.
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR value) override;
    STDMETHODIMP OnItemQuery(int row, int item, LONG_PTR argument) override;

    // The items this handler serves, in the order they are bound.
    static const std::vector<int>& Items();
    int RefCount() const { return m_cRef; }

    int m_currentTool = 2, m_previousTool = 2, m_editMode = -1, m_shapeMode = 0;
    int m_stdShape = 0, m_curveTool = 0, m_textTool = 0;
    int m_item64 = 0, m_item94 = 0;
    int m_cornerType = 1, m_rounding = 0;
    float m_arcStart = 0, m_arcEnd = 0; // degrees
    int m_arcPie = 0;
    int m_starPoints = 5;
    float m_starSharpness = 0.5f;
    int m_blendSteps = 15;
    float m_blendAngle = 0; // degrees
    int m_blendColourCount = 0;
    std::vector<DWORD> m_blendStops; // four words a stop
    int m_font = 0;
    float m_fontSize = 24.0f;
    int m_charset = 0;
    float m_lineSpacing = 1.2f;
    int m_alignment = 0, m_baseline = 0, m_placement = 0, m_verticalAlignment = 0;
    int m_styleTargetKind = 0;
    HWND m_styleTargetWindow = nullptr;
    WORD m_item134 = 0;

private:
    // Rebuilds the context property bar for the current tool and modes.
    void setupPropertyBar();
    int m_cRef = 0;
    CExeDoc& m_doc;
};
