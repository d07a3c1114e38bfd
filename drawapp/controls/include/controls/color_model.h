// The colour-model controls of the colour mixer's pages: a square area whose
// marker picks two components of a colour and a slider beside it for the
// third, in RGB, CMYK, HSB (a disc of hue and saturation) or HSL. A drag
// changes the colour at once and reports it to the page that holds the
// control; the page sets the control's colour when values are typed.
#pragma once

#include "mfc/wnd.h"

class CColor;

// What a control needs of the page that holds it.
class CColorModelHost {
public:
    virtual ~CColorModelHost() = default;
    // The swatch's left half: the mixed colour.
    virtual void ShowMixedColor(COLORREF rgb) = 0;
    // Set while the control writes the page's edits.
    virtual void SetUpdating(BOOL updating) = 0;
    // The components into the page's edits, in the model's order.
    virtual void WriteComponents(const double* values, int count) = 0;
    virtual void OnControlColor(CColor* colour) = 0;
};

class CColorModelCtrl : public CWnd {
public:
    static constexpr int kSide = 186;
    static constexpr RECT kArea{8, 8, 194, 194};
    static constexpr RECT kSlider{212, 8, 242, 194};
    static constexpr RECT kAreaHit{8, 8, 194, 194};
    static constexpr RECT kSliderHit{206, 8, 242, 194};

    CColorModelCtrl();
    ~CColorModelCtrl() override;
    CColorModelCtrl(const CColorModelCtrl&) = delete;
    CColorModelCtrl& operator=(const CColorModelCtrl&) = delete;

    // A visible child at (0, 0, 244, 196) of the page.
    BOOL CreateIn(CWnd* page, UINT id);

    // Colour from the marker positions.
    virtual void UpdateColor() {}
    virtual void Redraw(HDC dc);
    // The page's swatch shows the colour.
    virtual void ShowInSwatch();
    // The components into the page's edits and the colour to the page.
    virtual void NotifyPage() {}
    void DrawSliderMark(HDC dc);
    void DrawAreaMark(HDC dc);
    BOOL HitTest(int x, int y) const;
    virtual void TrackTo(int x, int y);
    // Rebuilds the stale images.
    virtual void BuildImages() {}
    virtual void PaintImages(HDC dc);
    // Copies the colour; the models also place the markers and repaint.
    virtual void SetColor(CColor* colour);
    void DrawFrame(HDC dc);

    CColor* GetColor() const { return m_pColor; }
    int AreaX() const { return m_nAreaX; }
    int AreaY() const { return m_nAreaY; }
    int SliderPos() const { return m_nSlider; }
    BOOL IsTracking() const { return m_bTracking; }
    short AreaImage() const { return m_hAreaImage; }
    short SliderImage() const { return m_hSliderImage; }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    // v(k) = 255 - k - k/3 and u(k) = k + k/3: the ramps the images are made of.
    static int FallingRamp(int k) { return 255 - k - k / 3; }
    static int RisingRamp(int k) { return k + k / 3; }
    CColorModelHost* host() const;
    // The pixels of a 24-bit image, rows counted from the top.
    struct ImageRows {
        explicit ImageRows(short image);
        void put(int x, int y, COLORREF colour) const;
        void fillRow(int y, int width, COLORREF colour) const;
        BYTE* bits;
        int stride, height;
    };
    // The fixed picture's bitmap, loaded before creation (HSB, HSL).
    void useFixedPicture(UINT deep, UINT shallow);
    // The fixed picture into the area, on displays of more than 256 colours.
    void drawFixedPicture(HDC dc);
    // The page shows these components and takes the colour, its own
    // updates held back meanwhile.
    void notifyHost(const double* components, int count);
    void endDrawing(HDC dc);

    int m_bTracking = 0;
    int m_bAreaStale = 0;
    int m_bSliderStale = 0;
    int m_bFixedArea = 0;
    int m_nAreaX = 0, m_nAreaY = 0;
    int m_nSlider = 0;
    int m_nBitsPixel = 0;
    short m_hAreaImage = 0;
    short m_hSliderImage = 0;
    HBITMAP m_pSliderMark = nullptr;
    HBITMAP m_pAreaMark = nullptr;
    HBITMAP m_pAreaPicture = nullptr;
    RECT m_rcSavedClip{};
    CColor* m_pColor = nullptr;

    // Default creation, then the screen's depth, the control colour (black),
    // the images and the marker bitmaps.
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);

private:
    void onButtonDown(int x, int y);
    void onMouseMove(int x, int y);
    void onButtonUp(int x, int y);
    void clipTo(const RECT& client);
};

class CRGBModelCtrl : public CColorModelCtrl {
public:
    static constexpr UINT kId = 45304;
    void UpdateColor() override;
    void NotifyPage() override;
    void BuildImages() override;
    void SetColor(CColor* colour) override;
};

class CCMYKModelCtrl : public CColorModelCtrl {
public:
    static constexpr UINT kId = 45253;
    void UpdateColor() override;
    void NotifyPage() override;
    void BuildImages() override;
    void SetColor(CColor* colour) override;
};

class CHSBModelCtrl : public CColorModelCtrl {
public:
    static constexpr UINT kId = 45257;
    CHSBModelCtrl();
    void UpdateColor() override;
    void NotifyPage() override;
    void Redraw(HDC dc) override;
    void TrackTo(int x, int y) override;
    void BuildImages() override;
    void SetColor(CColor* colour) override;
};

class CHSLModelCtrl : public CColorModelCtrl {
public:
    static constexpr UINT kId = 45258;
    CHSLModelCtrl();
    void UpdateColor() override;
    void NotifyPage() override;
    void Redraw(HDC dc) override;
    void BuildImages() override;
    void SetColor(CColor* colour) override;
};
