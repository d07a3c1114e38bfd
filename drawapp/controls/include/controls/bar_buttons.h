// Windowless buttons that a bar paints itself and feeds its mouse messages
// (the page bar's), and the seven shared 8 x 8 images the image buttons draw.
#pragma once

#include "mfc/wnd.h"

class CBarButton {
public:
    CBarButton() = default;
    virtual ~CBarButton() = default;
    CBarButton(const CBarButton&) = delete;
    CBarButton& operator=(const CBarButton&) = delete;

    virtual BOOL Init(LPCSTR caption, DWORD style, const RECT& rect, CWnd* host, UINT id);
    void SetEnabled(BOOL enabled) { m_bEnabled = enabled; }
    BOOL IsEnabled() const { return m_bEnabled; }
    BOOL IsPressed() const { return m_bPressed; }
    BOOL IsTracking() const { return m_bTracking; }
    void Move(int x, int y, int width, int height, BOOL redraw);
    BOOL HitTest(int x, int y) const;
    BOOL OnLButtonDown(int x, int y);
    BOOL OnMouseMove(int x, int y);
    BOOL OnLButtonUp(int x, int y);
    virtual void Draw() {}

protected:
    // The frame common to both kinds, on a DC of the host.
    void DrawFrame(HDC dc) const;

    BOOL m_bTracking = FALSE;
    BOOL m_bPressed = FALSE;
    BOOL m_bEnabled = TRUE;
    CWnd* m_pHost = nullptr;
    UINT m_nID = 0;
    int m_x = 0, m_y = 0, m_nWidth = 0, m_nHeight = 0;
};

class CBarImageButton : public CBarButton {
public:
    BOOL Init(LPCSTR caption, DWORD style, const RECT& rect, CWnd* host, UINT id) override;
    void SetImage(int image) { m_nImage = image; }
    int GetImage() const { return m_nImage; }
    void Draw() override;

private:
    int m_nImage = 0;
};

class CBarTextButton : public CBarButton {
public:
    BOOL Init(LPCSTR caption, DWORD style, const RECT& rect, CWnd* host, UINT id) override;
    void SetText(LPCSTR text) { m_strCaption = text ? text : ""; }
    const CString& GetText() const { return m_strCaption; }
    void Draw() override;
    // The caption's rectangle (pressed: one pixel further in at the top left).
    RECT TextRect() const;

private:
    CString m_strCaption;
};

// The shared images 1-7, made empty, loaded from the resource library in use
// and deleted by the main frame; null outside 1-7 or before loading.
void CreateControlBitmaps();
void LoadControlBitmaps();
void DeleteControlBitmaps();
HBITMAP GetControlBitmap(int image);
