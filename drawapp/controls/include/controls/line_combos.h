// Owner-drawn combos that show pen properties as pictures: the line types
// (dash patterns) of the application's list and the arrows of its arrow list
// for one end of a line. Items are drawn from their index alone.
#pragma once

#include "mfc/controls.h"

class CLineTypeCombo : public CComboBox {
public:
    CLineTypeCombo() = default;
    ~CLineTypeCombo() override = default;
    // Mode 0: "None" first, then every line type; otherwise the line types
    // after the first one.
    void FillList(int mode);
    int Mode() const { return m_nMode; }
    static constexpr int kItemHeight = 15;
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    int m_nMode = 0;
};

class CArrowCombo : public CComboBox {
public:
    CArrowCombo() = default;
    ~CArrowCombo() override = default;
    // lineEnd 0: arrows of a line's start; otherwise of its end (mirrored).
    // Item 0 is the plain line, item n the arrow n - 1.
    void FillList(int lineEnd);
    int LineEnd() const { return m_nLineEnd; }
    BOOL FirstDrawing() const { return m_bFirstDrawing; }
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    int m_nLineEnd = 0;
    BOOL m_bFirstDrawing = TRUE;
};
