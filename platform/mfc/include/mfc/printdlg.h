// The print dialog. By default the desktop toolkit's (widget) print dialog;
// with PD_ENABLEPRINTTEMPLATE the caller's own template (m_pd.hInstance,
// lpPrintTemplateName), in which the framework fills and reads the standard
// controls it finds (printer list, properties, copies, range, from and to,
// print to file; ids in mfc/dialog_ids.h) and leaves the caller's controls to
// the caller's code. Either way the choice comes back in m_pd: the flags, the
// pages, the copies, and the printer in hDevNames and its settings in
// hDevMode (global blocks the dialog owns and frees; a caller who puts blocks
// of its own there hands them over). With PD_USEDEVMODECOPIES the copies go
// into the settings (dmCopies, dmCollate) when the printer makes that many of
// a job itself, else into nCopies for the caller to repeat; without it always
// into nCopies. With PD_RETURNDC m_pd.hDC is a printer DC of the choice: a
// CUPS queue, or a PDF file when printing to a file. In setup mode
// (PD_PRINTSETUP) the toolkit's dialog, or with PD_KVSETUPDIALOG the
// framework's own Print Setup dialog (CWinApp::OnFilePrintSetup's): the
// printer list, its properties and the paper's orientation; its PDF entry is
// kept as driver "PDF", device "PDF file", the file named by the print dialog
// later.
#pragma once

#include "mfc/dialog.h"
#include "mfc/dialog_ids.h"
#include "win/printer.h"

#define PD_ALLPAGES 0x00000000u
#define PD_SELECTION 0x00000001u
#define PD_PAGENUMS 0x00000002u
#define PD_NOSELECTION 0x00000004u
#define PD_NOPAGENUMS 0x00000008u
#define PD_COLLATE 0x00000010u
#define PD_PRINTTOFILE 0x00000020u
#define PD_PRINTSETUP 0x00000040u
#define PD_RETURNDC 0x00000100u
#define PD_RETURNDEFAULT 0x00000400u
#define PD_ENABLEPRINTTEMPLATE 0x00004000u
#define PD_USEDEVMODECOPIES 0x00040000u
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000u
#define PD_DISABLEPRINTTOFILE 0x00080000u
#define PD_HIDEPRINTTOFILE 0x00100000u
// This platform's own: with PD_PRINTSETUP, the framework's Print Setup dialog.
#define PD_KVSETUPDIALOG 0x40000000u

struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;  // a DEVMODEA
    HGLOBAL hDevNames; // a DEVNAMES
    HDC hDC;           // with PD_RETURNDC: the caller's to delete
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance; // the module of the print template
    LPARAM lCustData;
    void* lpfnPrintHook;
    void* lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};

// The chosen printer: offsets (in characters from the start of the block) of
// the driver ("CUPS" or "PDF"), the device (a queue's name, or the PDF file)
// and the port (a queue's device address, "FILE:" for a file).
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault; // DN_DEFAULTPRN: the print system's default destination
};
#define DN_DEFAULTPRN 0x0001

class KV_MFC_API CPrintDialog : public CDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    // A full print dialog also returns a DC (PD_RETURNDC).
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    ~CPrintDialog() override;
    INT_PTR DoModal() override;
    // The default destination without a dialog (the print system's default
    // queue, else the first one); FALSE when there is none.
    BOOL GetDefaults();

    HDC GetPrinterDC() const { return m_pd.hDC; }
    // A printer DC from hDevNames and hDevMode as they are now (a caller may
    // have changed the settings); while the template dialog is open, of the
    // destination chosen in it. It replaces and deletes the DC m_pd held.
    // Null when the destination cannot be opened.
    HDC CreatePrinterDC();
    // The settings of the chosen printer, changeable in place; null before a choice.
    LPDEVMODEA GetDevMode() const;
    CString GetDriverName() const;
    CString GetDeviceName() const;
    CString GetPortName() const;
    // With PD_USEDEVMODECOPIES the settings' copies, else m_pd.nCopies.
    int GetCopies() const;
    BOOL PrintCollate() const { return (m_pd.Flags & PD_COLLATE) != 0; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    BOOL PrintAll() const { return !PrintRange() && !PrintSelection(); }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    BOOL PrintToFile() const { return (m_pd.Flags & PD_PRINTTOFILE) != 0; }
    int GetFromPage() const { return PrintRange() ? m_pd.nFromPage : -1; }
    int GetToPage() const { return PrintRange() ? m_pd.nToPage : -1; }

    PRINTDLGA m_pd{};
    // Printing to a file from the template dialog: the file its question
    // proposes, a name or a whole path (the question opens in its folder);
    // empty proposes nothing.
    CString m_printFileProposal;

protected:
    // Template mode: fills the standard controls, then the dialog's own initialisation.
    BOOL OnInitDialog() override;
    // Template mode: reads the standard controls back; the dialog stays open
    // on a page range or copy count out of bounds, and while the name of a
    // PDF file to print to is not given.
    void OnOK() override;
    afx_msg void OnPrinterChange();
    afx_msg void OnPrinterProperties();
    afx_msg void OnPageEdit();
    DECLARE_MESSAGE_MAP()

private:
    struct Choice;
    struct Session;
    INT_PTR RunToolkitDialog();
    // The caller's template, or (setup) the framework's Print Setup dialog.
    INT_PTR RunTemplate(bool setup);
    void ShowPrinter(int index);
    int SelectedPrinter() const;
    void Commit(const Choice& choice);
    Session* m_pSession = nullptr; // template mode
};
