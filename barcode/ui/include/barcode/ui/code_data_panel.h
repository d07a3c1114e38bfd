// The data panel that both bar-code dialogs host: a child dialog from one of
// five templates (its control id in the owner is the template's), typing
// filters, counters, the EAN-128 check and the identifier dialog.
#pragma once

#include "barcode/ui/data_controls.h"
#include "barcode/ui/ean128.h"

#include "mfc/dialog.h"

#include <string>

class CCodeDataPanel : public CDialog {
public:
    CCodeDataPanel() = default;
    ~CCodeDataPanel() override = default;

    // Creates the panel modeless from a template under the owner (a
    // CBarCodeDialogBase) and attaches its controls.
    BOOL Create(UINT templateId, CWnd* parent) override;
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    std::string GetCodeData() const;
    // What was typed into the data edits: no Codabar letters, no padding of
    // the second half; empty when the person has typed nothing.
    std::string TypedData() const;
    void SetCodeData(const std::string& text, BOOL modified);
    std::string GetAddOn() const;
    void SetAddOn(const std::string& text, BOOL modified);
    void EnableAddOn(BOOL enable);
    // With set: writes text (modified) and keeps it, returns ""; without:
    // the price code of the edit, else the kept one.
    std::string ExchangePriceCode(BOOL set, const std::string& text = {});
    void EnablePriceCode();
    void DisablePriceCode();
    void ExchangeData(std::string& data, std::string& addOn, std::string& priceCode, BOOL set);
    void SetDataLimits(INT main, INT second);
    void SetFilterMode(INT mode);
    INT GetFilterMode() const { return m_main.GetFilterMode(); }
    void ShowEan128Buttons(BOOL show);
    void ShowCounter(BOOL show);
    void FocusData();

    // The generator's data of an EAN-128 text; not quiet shows the check's
    // messages over the panel.
    std::string ConvertEan128Data(const std::string& text, BOOL quiet);
    std::string GetCheckedBookNumber(BOOL issn) const;
    std::string GetIsbnEanData() const;
    std::string GetIssnEanData() const;

    // The typing filter of the four edits; tells the owner when one was filtered.
    void OnDataUpdate();
    // The characters the filter left out since the last call, so the owner
    // can say what was dropped.
    std::string TakeDroppedText();
    void NotifyOwner();

    CCode128Edit& MainEdit() { return m_main; }

protected:
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnAddIdentifier();
    afx_msg void OnCheckData();
    afx_msg void OnCounterUp();
    afx_msg void OnCounterDown();
    afx_msg LRESULT OnHelpInfo(WPARAM, LPARAM);
    afx_msg void OnStartStopChange();
    DECLARE_MESSAGE_MAP()

private:
    HWND Item(int id) const { return m_hWnd ? ::GetDlgItem(m_hWnd, id) : nullptr; }
    std::string TextOf(int id) const;
    void PutMainText(const std::string& text);
    void MoveCodabarLettersToBoxes();

    CCode128Edit m_main;
    CCode128Edit m_second;
    CCode128Edit m_addOn;
    CAutoRepeatButton m_up;
    CAutoRepeatButton m_down;
    std::string m_keptAddOn;
    std::string m_keptPriceCode;
    std::string m_dropped;
    INT m_loading = 0;
    bool m_filtering = false;
};
