// The common base of the plug-in's bar-code dialog and the designer's main
// dialog: the template id the hosted data panel asks for, and the call the
// panel makes after every change of its data.
#pragma once

#include "mfc/dialog.h"

#include <string>

class CBarCodeDialogBase : public CDialog {
public:
    CBarCodeDialogBase(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

    CBarCodeDialogBase& SetTemplateId(INT id)
    {
        m_templateId = id;
        return *this;
    }
    INT GetTemplateId() const { return m_templateId; }
    // The width setting in millimetres, for the panel's wide-code hint.
    virtual double GetCodeWidthMm() const { return 0.0; }

    virtual void OnCodeDataChanged() {}

private:
    INT m_templateId = 0;
};

// Installs the string loader of the engine: strings of the current
// resource library (at most 254 characters).
void InstallResourceStringLoader();

// The text of a window, empty for none.
std::string WindowText(HWND h);
