// The up-down arrows of every numeric field: a float value clamped to a
// range, written into the buddy edit with a printf format, read back with a
// comma as the decimal point whatever the locale, evaluated with units when
// typing ends; the arrows step with growing steps while held, and a thin
// middle zone drags the value up and down.
#pragma once

#include "controls/spin_buddy.h"

#include <string>
#include <vector>

struct IMorUnit;
struct IMorUnitCollection;

class CFloatSpinButton : public CSpinButtonCtrl {
public:
    CFloatSpinButton() = default;
    ~CFloatSpinButton() override;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID, CSpinBuddyEdit* buddy,
                        float minimum, float maximum, float step, float pageStep, LPCSTR format);
    void SetValue(float value);
    float GetValue();
    void SetRange(float minimum, float maximum, float step, float pageStep);
    void SetFormat(LPCSTR format);
    // A reference is kept; null unbinds.
    void SetUnits(IMorUnitCollection* units);
    // The spin's own unit, ahead of the collection's: a reference is kept.
    void SetUnit(IMorUnit* unit);
    void SetNoUnits(BOOL noUnits) { m_bNoUnits = noUnits; }
    BOOL IsDragging() const { return m_bDragging; }

    void ReadText();
    void UpdateText();
    void EvaluateText();
    // Whether the buddy's text is a number or an expression the evaluator
    // takes whole: the evaluator itself passes over words it does not know.
    BOOL TextIsNumber() const;

    float Value() const { return m_fValue; }
    float Minimum() const { return m_fMin; }
    float Maximum() const { return m_fMax; }
    float StepSize() const { return m_fStep; }
    // The text the value shows with the current format.
    std::string FormatValue() const;

    // The number at the start of text (after the first comma became a
    // point), in the C locale; 0 when there is none.
    static float ParseNumber(const char* text);
    // printf of value with format, held to one floating conversion: a format
    // with none, with more or with another conversion gives the default one.
    static std::string FormatNumber(const std::string& format, double value);
    // Whether text holds at least one digit and nothing but numbers,
    // operators, blanks, the evaluator's function words, words starting with
    // one of unitWords and the bytes of literal (the format's own text).
    static bool IsNumberText(const std::string& text, const std::vector<std::string>& unitWords,
                             const std::string& literal);
    // Text to append to a format: every "%" doubled, so it prints as it stands.
    static std::string LiteralText(const char* text);

protected:
    afx_msg LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnSetCursor(HWND hWnd, UINT nHitTest, UINT message);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDeltaPos(NMHDR* pNMHDR, LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    float clamp(float value) const;
    void step(BOOL reset);
    void setReason(int reason);
    void reasonIfNone(int reason);

    float m_fValue = 0, m_fMin = 0, m_fMax = 0, m_fStep = 1, m_fPageStep = 1;
    std::string m_Format;
    CSpinBuddyEdit* m_pBuddy = nullptr;
    IMorUnitCollection* m_pUnits = nullptr;
    IMorUnit* m_pOwnUnit = nullptr;
    BOOL m_bNoUnits = FALSE;
    BOOL m_bDragging = FALSE;
    BOOL m_bMiddleZone = FALSE;
    int m_nLastY = 0;
    BOOL m_bDirection = TRUE;
    int m_nRepeat = 0;
};
