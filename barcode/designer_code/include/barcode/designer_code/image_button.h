// An owner-drawn push button with a small picture beside its caption, drawn
// in the system's 3-D colours; attached to a template's button by subclassing.
#pragma once

#include "mfc/controls.h"
#include "win/types.h"

class CImageButton : public CButton {
public:
    CImageButton() = default;
    ~CImageButton() override;
    // Images 16 pixels wide on RGB(192,192,192) from a bitmap resource.
    BOOL CreateImages(UINT bitmapId);
    BOOL HasImages() const { return m_hasImages; }
    virtual void DrawItem(const DRAWITEMSTRUCT* item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Draw(HDC dc, const RECT& r, bool pressed, bool disabled, bool focus);
    CImageList m_images;
    BOOL m_hasImages = 0;
};
