// The colour-stop ramps: a horizontal ramp of colours with one triangular
// marker per inner stop above it, one inner stop active, working with the
// owner's position edit, active-colour button, labels and Remove buttons.
// CMultiColorCtrl edits its own working list (the blend colours dialog);
// CColorRampCtrl edits the stops of the owner's fill value (gradient and
// fractal fills, in colour or transparency mode).
#pragma once

#include "controls/gradient_preview.h"

#include "kmf/runtime/color.h"
#include "mfc/controls.h"

class CSpinEdit;
class CColorButton;
class CFillValue;

// How the ramps ask for a new stop's colour: a level in transparency mode
// (starting at current's), else any colour; FALSE when none is picked. The
// program installs the colour dialogs' question; without one nothing is.
using RampColorQuestion = BOOL (*)(CWnd* owner, BOOL transparency, CColor current, CColor* picked);
void SetRampColorQuestion(RampColorQuestion question);

// The working list of the blend colours: entries sorted by position (percent).
class CBlendColorList {
public:
    struct Entry {
        CColor color;
        unsigned position;
    };
    CBlendColorList() = default;
    virtual ~CBlendColorList();
    CBlendColorList(const CBlendColorList&) = delete;
    CBlendColorList& operator=(const CBlendColorList&) = delete;
    // Before the first entry whose position is not below the new one.
    void Insert(const CColor& color, unsigned position);
    void RemoveAt(unsigned index);
    // The index of the entry nearest the position (relies on the order).
    int FindNearest(int position) const;
    COLORREF GetColorAt(float position) const;
    void Clear();
    Entry* GetColors() const { return m_pEntries; }
    unsigned GetCount() const { return m_nCount; }

private:
    unsigned m_nCount = 0;
    Entry* m_pEntries = nullptr;
};

// What the two ramps share; the stops' storage is the subclass's.
class CStopRampCtrl : public CButton {
public:
    ~CStopRampCtrl() override = default;
    void SetActivePosition(int percent);
    void SetStartColor(const CColor& color);
    void SetEndColor(const CColor& color);
    void SetActiveColor(const CColor& color);
    void AddStop();
    void RemoveActiveStop();
    void RemoveAllStops();
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDIS);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The active marker's x (0: none) and the bar.
    int ActiveX() const { return m_nActiveX; }
    CRect Bar() const { return CRect(m_nLeft, m_nTop, m_nRight, m_nBottom); }
    int PercentOf(int x) const;
    int XOf(int percent) const;
    // The stop position nearest p as the press, activation and removal take it.
    int Snap(int p);
    // The position the next added stop would take: the widest gap's middle.
    int ProposedPosition();
    virtual int StopCount() = 0;
    virtual int StopPosition(int i) = 0;
    virtual CColor StopColor(int i) = 0;

protected:
    CStopRampCtrl() = default;
    void attachControls(CSpinEdit* positionEdit, CWnd* positionLabel, CColorButton* colourButton, CWnd* colourLabel,
                        CWnd* removeButton, CWnd* removeAllButton);
    void start();
    virtual void insertStop(const CColor& color, int position) = 0;
    virtual void removeNearest(int position) = 0;
    virtual void setStopColor(int i, const CColor& color) = 0;
    virtual void clearStops() = 0;
    virtual COLORREF colorAt(float position) = 0;
    // A colour for a new stop; FALSE when none is picked.
    virtual BOOL pickColor(CColor& out) = 0;
    virtual BOOL transparencyFlag() const { return FALSE; }
    virtual void stopsChanged() {}
    virtual int barTop() { return 15; }
    virtual BOOL defaultFirst() const { return FALSE; }

    void enableStopControls(BOOL enable);
    void showActive(int percent);
    void drawRamp(HDC dc);
    void drawRamp();
    void drawMarker(HDC dc, int x, BOOL active);
    void eraseMarker(HDC dc, int x);
    void drawInnerMarkers(HDC dc);
    void eraseInnerMarkers(HDC dc);
    void writePosition(int percent);
    void onPress(CPoint point);
    void onMove(CPoint point);
    void onRelease(CPoint point);
    void onDoubleClick(CPoint point);

    CSpinEdit* m_pPositionEdit = nullptr;
    CWnd* m_pPositionLabel = nullptr;
    CColorButton* m_pColorButton = nullptr;
    CWnd* m_pColorLabel = nullptr;
    CWnd* m_pRemoveButton = nullptr;
    CWnd* m_pRemoveAllButton = nullptr;
    int m_nLeft = 0, m_nRight = 0, m_nTop = 15, m_nBottom = 0;
    int m_nActiveX = 0;
    int m_bPressed = 0, m_bDragging = 0, m_bUpdating = 0;
    CColor m_MovingColor;
    CPoint m_DragPoint{0, 0}, m_PressPoint{0, 0};
};

class CMultiColorCtrl : public CStopRampCtrl {
public:
    CMultiColorCtrl() = default;
    ~CMultiColorCtrl() override;
    void Attach(const tagCOLORSTOP* stops, int count, CSpinEdit* positionEdit, CWnd* positionLabel,
                CColorButton* colourButton, CWnd* colourLabel, CWnd* removeButton, CWnd* removeAllButton);
    void AddColor() { AddStop(); }
    void RemoveActiveColor() { RemoveActiveStop(); }
    void RemoveAllColors() { RemoveAllStops(); }
    CBlendColorList* List() const { return m_pList; }
    int StopCount() override;
    int StopPosition(int i) override;
    CColor StopColor(int i) override;

protected:
    void insertStop(const CColor& color, int position) override;
    void removeNearest(int position) override;
    void setStopColor(int i, const CColor& color) override;
    void clearStops() override;
    COLORREF colorAt(float position) override;
    BOOL pickColor(CColor& out) override;

private:
    CBlendColorList* m_pList = nullptr;
};

class CColorRampCtrl : public CStopRampCtrl {
public:
    CColorRampCtrl() = default;
    ~CColorRampCtrl() override = default;
    // ownerKind 0: the gradient fill page, 1: the fractal fill dialog, 2: another.
    void Attach(CFillValue* fill, CSpinEdit* positionEdit, CWnd* positionLabel, CColorButton* colourButton,
                CWnd* colourLabel, CWnd* removeButton, CWnd* removeAllButton, int ownerKind);
    int StopCount() override;
    int StopPosition(int i) override;
    CColor StopColor(int i) override;
    // The colour between the neighbouring stops at a percent position.
    COLORREF GetColorAt(float percent) { return colorAt(percent); }
    int m_bTransparency = 0;
    // The owner's start-colour button and fill preview (owner kinds 0 and 1).
    CWnd* m_pStartButton = nullptr;
    CWnd* m_pFillPreview = nullptr;

protected:
    void insertStop(const CColor& color, int position) override;
    void removeNearest(int position) override;
    void setStopColor(int i, const CColor& color) override;
    void clearStops() override;
    COLORREF colorAt(float position) override;
    BOOL pickColor(CColor& out) override;
    BOOL transparencyFlag() const override { return m_bTransparency; }
    void stopsChanged() override;
    int barTop() override;
    BOOL defaultFirst() const override { return TRUE; }

private:
    CFillValue* m_pFill = nullptr;
    int m_nOwnerKind = 2;
};
