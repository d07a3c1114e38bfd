// Samples of a pen and of a shadow drawn into any rectangle, and the two
// owner-drawn buttons that show the pen or the shadow a page is editing.
#pragma once

#include "mfc/controls.h"
#include "shell/style_values.h"
#include "win/gdi.h"

// Per channel (1 - f) * a + f * b, truncated and kept to 8 bits.
COLORREF BlendColor(COLORREF a, float f, COLORREF b);

// The pen sample: its line, its arrow heads and its width as text.
void DrawLinePreview(HDC dc, RECT rect, CLineValue* value);
// The sample figure with the value's shadow under it.
void DrawShadowPreview(HDC dc, RECT rect, CShadowValue* value);

// Shows *m_pLineValue, which the owner sets before the first paint and
// invalidates the button after changing.
class CLinePreviewButton : public CButton {
public:
    CLinePreviewButton() = default;
    ~CLinePreviewButton() override = default;
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    CLineValue* m_pLineValue = nullptr;

protected:
    BOOL m_bFirstPaint = TRUE;
};

// Shows *m_pShadowValue through a cached bitmap one pixel larger than the item.
class CShadowPreviewButton : public CButton {
public:
    CShadowPreviewButton() = default;
    ~CShadowPreviewButton() override;
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    CShadowValue* m_pShadowValue = nullptr;

protected:
    BOOL m_bFirstPaint = TRUE;
    BOOL m_bNeedBitmap = TRUE;
    HBITMAP m_hBitmap = nullptr;
};
