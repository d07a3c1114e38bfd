// An owner-drawn push button showing a sample of a pen: an S-shaped curve
// stroked with the pen's width, colour, joins, caps, nib and dashes, or a
// crossed box when there is no pen.
#pragma once

#include "kmf/records/styles.h"
#include "mfc/controls.h"

class CLineValue;

class CPenPreviewButton : public CButton {
public:
    CPenPreviewButton();

    void SetPen(const CLineValue& pen);
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The shown record, its width in pixels.
    const tagMORPENSTYLEDATA& PenData() const { return m_PenData; }
    BOOL IsNoPen() const { return m_bNoPen; }

protected:
    afx_msg void OnSetFocus(HWND hOldWnd);
    DECLARE_MESSAGE_MAP()

    tagMORPENSTYLEDATA m_PenData{};
    BOOL m_bNoPen = FALSE;
};
