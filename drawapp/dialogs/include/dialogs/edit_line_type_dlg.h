// The Edit Line Type dialog: the application's line types kept up to date.
// A line type's dash pattern is edited as a strip of cells, seen drawn, and
// added as a new line type, or replaces or deletes a user line type. The
// list changes in memory at once; the caller writes it when the dialog ends.
#pragma once

#include "controls/line_combos.h"
#include "kmf/records/styles.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"

#include <functional>

// A dash pattern as the two pattern words of a pen: cells 0-30 in bits
// 0-30 of the first, cells 31-49 in bits 0-18 of the second, whose top six
// bits hold the number of cells N (2 to 50). Cell 0 is always drawn and
// cell N - 1 always a gap.
struct DashPattern {
    DWORD pattern1 = 0xFFFFFFFF;
    DWORD pattern2 = 0xFFFFFFFF;
};

// The strip of cells (an owner-drawn button): a click on an inner cell of
// the pattern toggles it.
class CDashPatternEdit : public CButton {
public:
    static constexpr int kMaxCells = 50;
    static constexpr int kPitch = 9; // cells share their border line
    static constexpr int kCell = 10;

    CDashPatternEdit();
    // N outside 2..50 is taken as its nearest end.
    void SetPattern(DWORD pattern1, DWORD pattern2);
    DashPattern GetPattern() const;
    // The slider's position: N - 2.
    void SetLength(int position);
    int Length() const { return m_nLength; }
    BOOL Cell(int i) const { return i >= 0 && i < kMaxCells && m_bCells[i]; }
    // The cell under a point of the strip, -1 for none.
    int HitTest(POINT p) const;
    // Told after every change of the pattern.
    void SetChangeHandler(std::function<void()> handler) { m_onChange = std::move(handler); }

    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void changed();
    void firstPaint();
    BOOL m_bCells[kMaxCells] = {};
    int m_nLength = 10;
    int m_nOrigin = 0;
    BOOL m_bFirstPaint = TRUE;
    std::function<void()> m_onChange;
};

// The pattern drawn as a black line five pixels wide.
class CLineTypePreview : public CButton {
public:
    CLineTypePreview();
    void SetPattern(DWORD pattern1, DWORD pattern2);
    const tagMORPENSTYLEDATA& PenData() const { return m_PenData; }

    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    tagMORPENSTYLEDATA m_PenData{};
};

// The slider of the pattern's length; like the strip it hands the focus back.
class CPatternLengthSlider : public CSliderCtrl {
public:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CEditLineTypeDlg : public CDialog {
public:
    enum { IDD = 1820 };
    // index: the Edit Pen dialog's line-type item (item k is line type k - 1).
    CEditLineTypeDlg(CWnd* parent, int index);

    CDashPatternEdit m_Strip;
    CLineTypePreview m_Preview;
    CPatternLengthSlider m_Slider;
    CLineTypeCombo m_List;
    // Afterwards: the item of this dialog's list selected last (item a is
    // line type a + 1).
    int m_nIndex;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnSelChange();
    afx_msg void OnAdd();
    afx_msg void OnReplace();
    afx_msg void OnDelete();
    afx_msg void OnHScroll(UINT code, int position, HWND scrollBar);
    DECLARE_MESSAGE_MAP()

private:
    void selectionStep();
    void patternChanged();
    // FALSE, after the message, when the strip has more than five dashes.
    BOOL withinDashLimit();
    void refill(int select);
};
