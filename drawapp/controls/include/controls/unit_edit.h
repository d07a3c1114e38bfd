// The numeric edits of the drawing application: a single-line edit holding a
// float through the spin button it owns, and a length edit that keeps its
// value in micrometres and shows it in a display unit with the unit's short
// name. Every length edit is listed so that all follow the active document's
// display unit.
#pragma once

#include "controls/float_spin.h"

#include <string>
#include <vector>

struct IMorUnit;
struct IMorDocument;

class CSpinEdit : public CSpinBuddyEdit {
public:
    CSpinEdit() = default;
    ~CSpinEdit() override;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID, float minimum = 0,
                        float maximum = 0, float step = 0, float page = 0, BOOL enterSendsOk = FALSE);
    virtual void SetSpinRange(float minimum, float maximum, float step, float pageStep, BOOL enterSendsOk);
    virtual void SetPos(float value);
    virtual float GetPos();
    virtual void SetFormat(const CString& format);
    virtual void SetReturnFocus(HWND window) { m_hReturnFocus = window; }
    virtual HWND GetReturnFocus() const { return m_hReturnFocus; }

    void SetBuddyValue(float value) override { SetPos(value); }
    float GetBuddyValue() override { return GetPos(); }

    BOOL EnableWindow(BOOL enable = TRUE);
    void SetAttachSpin(BOOL attach) { m_bAttachSpin = attach; }
    void SetNoUnits(BOOL noUnits);
    BOOL IsSpinTracking() const { return m_pSpin && m_pSpin->IsDragging(); }
    CFloatSpinButton* Spin() const { return m_pSpin; }
    int Width() const { return m_nWidth; }

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // What a dialog asks before it takes the value: TRUE when the text is a
    // number (evaluated and shown as the value), else the range message, the focus back here with the text
    // selected, and FALSE.
    BOOL CheckEntry();

protected:
    // Reads the text, records why the entry ended, evaluates it and writes
    // the result back; text that is not a number stays as typed, for the
    // dialog's check to refuse, and the value is kept.
    void FinishEntry(int reason);

    afx_msg void OnKillFocus(HWND hNewWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSetFocus(HWND hOldWnd);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

protected:
    CFloatSpinButton* m_pSpin = nullptr;
    BOOL m_bEnterSendsOk = FALSE;
    int m_nWidth = 100;
    BOOL m_bAttachSpin = TRUE;
    HWND m_hReturnFocus = nullptr;
};

// Value types of CUnitEdit::SetUnitType with their ranges.
enum : int {
    UNITTYPE_PAGE_WIDTH = 0,
    UNITTYPE_PAGE_HEIGHT = 1,
    UNITTYPE_SIZE = 2,
    UNITTYPE_LINE_WIDTH = 3,
    UNITTYPE_LENGTH = 4,
    UNITTYPE_POSITION = 12,
};

class CUnitEdit : public CSpinEdit {
public:
    CUnitEdit();
    ~CUnitEdit() override;

    void SetUnitType(int type, BOOL enterSendsOk = FALSE);
    int GetUnitType() const { return m_nUnitType; }
    void SetValue(int micrometres);
    int GetValue();
    void SetRange(int minimum, int maximum);
    void SetRangeNoFormat(int minimum, int maximum);
    void SetFloatRange(float minimum, float maximum, float step, const CString& format);
    void SetUnits(IMorUnit* unit);
    float GetHalfStep() const;

    IMorUnit* Unit() const { return m_pUnit; }
    int Minimum() const { return m_nMin; }
    int Maximum() const { return m_nMax; }
    const std::string& NumericFormat() const { return m_NumericFormat; }

    BOOL m_bUseOwnUnit = FALSE;

protected:
    void SetRangeAndKind(int minimum, int maximum, BOOL enterSendsOk, int kind);
    // The printf format of the number alone, for the unit's precision.
    std::string BuildFormat() const;
    // The numeric format followed by the unit's short name, printed as it stands.
    std::string ShownFormat() const;
    void ApplyRange(BOOL rebuildFormat);

    afx_msg void OnKillFocus(HWND hNewWnd);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    DECLARE_MESSAGE_MAP()

protected:
    IMorUnit* m_pUnit = nullptr;
    int m_nKind = 0;
    int m_nMin = 0, m_nMax = 0;
    int m_nUnitType = -1;
    std::string m_NumericFormat;
    BOOL m_bUnitEnterSendsOk = FALSE;
};

// Every live unit edit of the program and the display unit they follow (one
// reference held). The held unit is also what a spin button without a unit
// of its own evaluates typed unit words into.
class CUnitEditList {
public:
    ~CUnitEditList();
    void Add(CUnitEdit* edit);
    void Remove(CUnitEdit* edit);
    // The document's display unit: when it differs from the held one it is
    // held and given to every listed edit.
    void SetUnitCollection(IMorDocument* document);
    // Type 2 edits get 0 .. the larger page dimension, type 12 ones minus ..
    // plus it.
    void UpdateRanges(IMorDocument* document);
    void ReleaseUnits();
    IMorUnit* CurrentUnit() const { return m_pUnit; }
    const std::vector<CUnitEdit*>& Edits() const { return m_Edits; }

private:
    std::vector<CUnitEdit*> m_Edits;
    IMorUnit* m_pUnit = nullptr;
};

// The program's list.
CUnitEditList& UnitEditList();
