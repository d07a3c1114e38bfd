// The preview control of the bar-code dialogs (window class "DLGBCPREVIEW"):
// an off-screen canvas of 72 pixels per inch that the generators draw into
// and that the control copies to the screen; and the static control that
// shows the first picture of an image list.
#pragma once

#include "mfc/controls.h"
#include "mfc/wnd.h"

#include "barcode/bc_preview.h"

inline constexpr char kPreviewClassName[] = "DLGBCPREVIEW";

class CBarCodePreview : public CWnd, public IBarCodePreview {
public:
    CBarCodePreview();
    ~CBarCodePreview() override;

    // IBarCodePreview
    void SetColors(COLORREF barColor, COLORREF backgroundColor) override;
    void ClearCanvas() override;
    void BeginDraw() override;
    void EndDraw() override;
    void SetFont(const LOGFONTA* font, INT unitsPerInch) override;
    void SetFontPoints(INT points, const char* face, INT denominator, BOOL scaled) override;
    INT PointsToDevice(INT value, INT denominator) override;
    void GetTextHeights(INT heights[2]) override;
    void GetTextExtent(RECT* out, const char* text) override;
    void FitToCanvas(INT width, INT height) override;
    void GetCodeRect(RECT* out) override;
    void DrawBar(INT x0, INT y0, INT x1, INT y1, COLORREF colour) override;
    void DrawText(INT x, INT y, const char* text) override;
    void DrawCornerMark(INT x0, INT y0, INT x1, INT y1, INT unused, INT corner) override;
    void DrawLabelText(INT x, INT y, const char* text, INT placement) override;

    void SetColours(COLORREF barColor, COLORREF backgroundColor) { SetColors(barColor, backgroundColor); }
    // Room for a label beside the code (placement 1 left, 2 right, 3 above,
    // 4 below; its size at scale 1, in canvas pixels) that the next fit keeps
    // on the canvas with the code, so the label is never cut off. BeginDraw
    // forgets it.
    void SetLabelRoom(INT placement, INT width, INT height);
    // A canvas of exactly width x height (0: the window's height), cleared
    // to black; the window takes that size without moving.
    void SetCanvasSize(INT width, INT height);
    void Resize(INT width, INT height) { SetCanvasSize(width, height); }

    // The canvas as it stands (for tests and the designer's copies).
    HDC CanvasDC() const { return m_memoryDC; }
    INT CanvasWidth() const { return m_canvasWidth; }
    INT CanvasHeight() const { return m_canvasHeight; }
    double Scale() const { return m_scale; }
    POINT Origin() const { return {m_originX, m_originY}; }
    bool HasCanvas() const { return m_created != 0; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

private:
    void CreateCanvas(INT width, INT height);
    void EnsureCanvas();
    void DeleteCanvas();
    void DropFont();
    void SelectNewFont();
    float UnitRatio() const;
    INT ToCanvasX(double x) const;
    INT ToCanvasY(double y) const;
    void Line(INT x0, INT y0, INT x1, INT y1, HPEN pen);

    HGDIOBJ m_savedBitmap = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_savedFont = nullptr;
    INT m_unitsPerInch = 0;
    INT m_canvasUnitsPerInch = 72;
    LOGFONTA m_logFont{};
    INT m_created = 0;
    INT m_canvasHeight = 0;
    INT m_canvasWidth = 0;
    INT m_originX = 0;
    INT m_originY = 0;
    INT m_codeWidth = 0;
    INT m_codeHeight = 0;
    INT m_labelPlacement = 0;
    INT m_labelWidth = 0;
    INT m_labelHeight = 0;
    double m_scale = 1.0;
    HDC m_memoryDC = nullptr;
    HBITMAP m_canvas = nullptr;
    COLORREF m_barColor = 0;
    COLORREF m_backgroundColor = 0xFFFFFF;
};

// Registers "DLGBCPREVIEW" under the current resource library's instance;
// TRUE also when this module registered it before, FALSE when a class of
// that name with another procedure is there.
BOOL RegisterPreviewClass();
LRESULT CALLBACK PreviewWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The preview object of a DLGBCPREVIEW window, or null.
CBarCodePreview* PreviewOfWindow(HWND hWnd);

class CImageListStatic : public CStatic {
public:
    CImageListStatic() = default;
    ~CImageListStatic() override;
    // The list from a bitmap of the current resource library (grows by 2).
    BOOL LoadImages(UINT bitmapId, INT imageWidth, COLORREF mask);
    CImageList& Images() { return m_images; }

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CImageList m_images;
};
