// The transparency image window (class "IMGWND4"): a bitmap-library image
// shown zoomed and scrolled with its 1-bit mask (set pixels transparent,
// shown pale yellow), edited with rectangles, ellipses, a lasso, a sampled
// colour and a magic wand, with eleven states of undo. It tells its parent
// what can be done through WM_COMMAND notifications.
#pragma once

#include "mfc/wnd.h"

#include <cstdint>
#include <deque>
#include <vector>

// Registers the class once; TRUE when "IMGWND4" is this window's class.
BOOL RegisterImageWindowClass();

class CImageMaskWnd : public CWnd {
public:
    enum : int {
        TOOL_RECTANGLE = 1,
        TOOL_ELLIPSE = 2,
        TOOL_LASSO = 3,
        TOOL_COLOR = 4,
        TOOL_WAND = 5,
        TOOL_ZOOM = 6,
        TOOL_PAN = 7,
    };
    // Notifications: the second parameter of WM_COMMAND is the value.
    enum : UINT {
        NOTIFY_CLEAR = 20303, // the mask has set pixels
        NOTIFY_ZOOM = 20304,  // zoom index after a zoom-tool click
        NOTIFY_REDO = 20305,
        NOTIFY_UNDO = 20306,
    };
    static constexpr int kHistoryStates = 11;
    static constexpr COLORREF kBackground = RGB(255, 255, 192);

    CImageMaskWnd();
    ~CImageMaskWnd() override;

    void SetTool(int tool) { m_nTool = tool; }
    int GetTool() const { return m_nTool; }
    void SetMode(int mode) { m_nMode = mode; }
    void SetTolerance(int tolerance) { m_nTolerance = BYTE(tolerance); }
    // The image is the caller's; the mask is copied (none: an empty one).
    void SetImages(short image, short mask, BOOL redraw);
    short GetMaskCopy() const;
    short Mask() const { return m_hMask; }
    // A preset for a percentage (-1: the last preset); the new zoom.
    int SetZoom(int percent);
    void ZoomAround(int percent);
    void ZoomIn();
    void ZoomOut();
    int GetZoom() const { return m_nZoom; }
    int GetZoomIndex() const;
    static int ZoomIndexOf(int zoom);
    BOOL InvertMask();
    BOOL ClearMask();
    void Undo();
    void Redo();
    void PushHistory();
    int HistoryCount() const { return int(m_History.size()); }
    int HistoryIndex() const { return m_nHistory; }
    // Where the zoomed image lies in client pixels, before scrolling.
    RECT ImageRect() const;
    POINT ClientToImage(POINT client) const;
    POINT ScrollPosition() const { return POINT{m_nScrollX, m_nScrollY}; }
    // The magic wand from an image pixel: the pixels of the colour there,
    // within the tolerance per channel, reached through their 4-neighbours.
    void FloodFill(int x, int y);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(HDC dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHScroll(UINT code, int pos, HWND bar);
    afx_msg void OnVScroll(UINT code, int pos, HWND bar);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(HWND wnd, UINT hitTest, UINT message);
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    DECLARE_MESSAGE_MAP()

private:
    void updateScrollBars();
    void updateBuffer();
    void composeVisible(const RECT& shown, const RECT& clip);
    void preparePicture();
    void scrollTo(int x, int y);
    void scrollBy(int bar, int position);
    void panTo(POINT point);
    void rubberBand(POINT point);
    void finishGesture(POINT point);
    void applyShape();
    void notify(UINT id, int value);
    void notifyHistory();
    bool maskEmpty() const;
    bool maskSet(int x, int y) const;
    void setMaskPixel(int x, int y);
    COLORREF pixel(int x, int y) const;
    HCURSOR toolCursor() const;
    void resetLasso();

    int m_nZoom = 100;
    int m_nMode = 1;
    BYTE m_nTolerance = 0;
    int m_nLastPreset = 100;
    int m_nTool = TOOL_ZOOM;
    int m_nScrollX = 0, m_nScrollY = 0;
    std::vector<POINT> m_Lasso;
    BOOL m_bTracking = FALSE;
    POINT m_LastLasso{-1, -1};
    POINT m_Press{-1, -1};
    RECT m_Drag{-1, -1, -1, -1};
    POINT m_PanReference{0, 0};
    POINT m_PressImage{0, 0};
    short m_hMask = 0;
    short m_hBuffer = 0;
    HCURSOR m_Cursors[8] = {};
    HCURSOR m_ZoomOut = nullptr;
    int m_nHistory = -1;
    BOOL m_bHistoryTruncated = FALSE;
    std::deque<short> m_History;
    short m_hImage = 0;
    std::vector<int> m_Columns, m_Rows; // the painting's sampling
    std::vector<uint32_t> m_Frame;      // what the window shows, 32 bits a pixel
    // The shown picture at 32 bits a pixel, top row first, made once per picture.
    std::vector<uint32_t> m_Picture;
    short m_hPictureOf = 0;
};
