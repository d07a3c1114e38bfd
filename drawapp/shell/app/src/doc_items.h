// The drawing's handler of the document command group's value items: the
// current tool and its sub-tools, the shape, arc, star, blend and text values
// the tools set and read, and the states that follow the current tool, the
// corner type and the paragraph alignment. The property-bar controls that
// show these values join with their classes.
#pragma once

#include "kmf/interfaces/ui_manager.h"

#include <vector>

class CExeDoc;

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
