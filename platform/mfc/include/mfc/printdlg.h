// The print dialog over the desktop toolkit's (widget) print dialog; with
// PD_RETURNDC it hands out a printer DC of the chosen destination, a PDF
// file when printing to a file.
#pragma once

#include "mfc/dialog.h"
#include "win/printer.h"

#define PD_ALLPAGES 0x00000000u
#define PD_SELECTION 0x00000001u
#define PD_PAGENUMS 0x00000002u
#define PD_NOSELECTION 0x00000004u
#define PD_NOPAGENUMS 0x00000008u
#define PD_PRINTTOFILE 0x00000020u
#define PD_PRINTSETUP 0x00000040u
#define PD_RETURNDC 0x00000100u
#define PD_USEDEVMODECOPIES 0x00040000u

struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC; // with PD_RETURNDC: the caller's to delete
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    void* lpfnPrintHook;
    void* lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};

class KV_MFC_API CPrintDialog : public CDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    HDC GetPrinterDC() const { return m_pd.hDC; }
    CString GetDeviceName() const { return m_strDevice; }
    BOOL PrintToFile() const { return (m_pd.Flags & PD_PRINTTOFILE) != 0; }
    int GetCopies() const { return m_pd.nCopies; }
    const DEVMODEA& GetDevMode() const { return m_devMode; }
    PRINTDLGA m_pd{};

private:
    CString m_strDevice;
    DEVMODEA m_devMode{};
};
