// Samples of a pen and of a shadow drawn into any rectangle, and the two
// owner-drawn buttons that show the pen or the shadow a page is editing.
#pragma once

#include "controls/style_drops.h"
#include "mfc/controls.h"
#include "shell/style_values.h"
#include "win/gdi.h"

#include <functional>

// Per channel (1 - f) * a + f * b, truncated and kept to 8 bits.
COLORREF BlendColor(COLORREF a, float f, COLORREF b);

// The pen sample: its line, its arrow heads and its width as text.
void DrawLinePreview(HDC dc, RECT rect, CLineValue* value);
// The sample figure with the value's shadow under it.
void DrawShadowPreview(HDC dc, RECT rect, CShadowValue* value);

class CLinePreviewButton;
class CShadowPreviewButton;

// The line preview's drop target: a pen dropped on the button goes to the
// handler its owner gave the button.
class CLinePreviewDropTarget final : public CControlStyleDrop {
public:
    explicit CLinePreviewDropTarget(CLinePreviewButton* owner) : m_pOwner(owner) {}
    void OnDropPen(const CLineValue& pen) override;

private:
    CLinePreviewButton* m_pOwner;
};

// The shadow preview's drop target, for shadows.
class CShadowPreviewDropTarget final : public CControlStyleDrop {
public:
    explicit CShadowPreviewDropTarget(CShadowPreviewButton* owner) : m_pOwner(owner) {}
    void OnDropShadow(const CShadowValue& shadow) override;

private:
    CShadowPreviewButton* m_pOwner;
};

// Shows *m_pLineValue, which the owner sets before the first paint and
// invalidates the button after changing. Takes pens dropped on it (handed
// to the owner's handler) and drags its own pen when the pointer leaves it
// with the button held.
class CLinePreviewButton : public CButton {
    friend class CLinePreviewDropTarget;

public:
    CLinePreviewButton();
    ~CLinePreviewButton() override;
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void SetDropHandler(std::function<void(const CLineValue&)> handler) { m_onDrop = std::move(handler); }
    BOOL IsDragArmed() const { return m_bDragArmed; }

    CLineValue* m_pLineValue = nullptr;

protected:
    BOOL m_bFirstPaint = TRUE;
    CLinePreviewDropTarget m_drop{this};
    void* m_pDropRegistration = nullptr;
    BOOL m_bDragArmed = FALSE;
    std::function<void(const CLineValue&)> m_onDrop;
};

// Shows *m_pShadowValue through a cached bitmap one pixel larger than the
// item; drops and drags as the line preview does, with shadows.
class CShadowPreviewButton : public CButton {
    friend class CShadowPreviewDropTarget;

public:
    CShadowPreviewButton();
    ~CShadowPreviewButton() override;
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void SetDropHandler(std::function<void(const CShadowValue&)> handler) { m_onDrop = std::move(handler); }
    BOOL IsDragArmed() const { return m_bDragArmed; }

    CShadowValue* m_pShadowValue = nullptr;

protected:
    BOOL m_bFirstPaint = TRUE;
    CShadowPreviewDropTarget m_drop{this};
    BOOL m_bNeedBitmap = TRUE;
    HBITMAP m_hBitmap = nullptr;
    void* m_pDropRegistration = nullptr;
    BOOL m_bDragArmed = FALSE;
    std::function<void(const CShadowValue&)> m_onDrop;
};
