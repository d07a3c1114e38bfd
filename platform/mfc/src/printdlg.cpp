// The print dialog.
#include "common_dialog.h"
#include "mfc/printdlg.h"
#include "mfc/testing.h"
#include "win/user_qt.h"

#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include <cstring>

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
{
    m_pParentWnd = pParentWnd;
    m_pd.lStructSize = sizeof m_pd;
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : 0u);
    m_pd.nCopies = 1;
    m_pd.nMinPage = m_pd.nFromPage = 1;
    m_pd.nMaxPage = m_pd.nToPage = 0xFFFF;
}

INT_PTR CPrintDialog::DoModal()
{
    HWND owner = m_pd.hwndOwner ? m_pd.hwndOwner : m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner)
        if (CWnd* main = AfxGetMainWnd()) owner = main->m_hWnd;
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(m_pd.nCopies ? m_pd.nCopies : 1);
    QPrintDialog dlg(&printer, owner ? kvWidgetOfWindow(owner) : nullptr);
    QAbstractPrintDialog::PrintDialogOptions options = dlg.options();
    options.setFlag(QAbstractPrintDialog::PrintSelection, !(m_pd.Flags & PD_NOSELECTION));
    options.setFlag(QAbstractPrintDialog::PrintPageRange, !(m_pd.Flags & PD_NOPAGENUMS));
    options.setFlag(QAbstractPrintDialog::PrintToFile, true);
    dlg.setOptions(options);
    if (!(m_pd.Flags & PD_NOPAGENUMS)) dlg.setMinMax(m_pd.nMinPage, m_pd.nMaxPage);
    if (!kvfx::runCommonDialog(dlg)) return IDCANCEL;

    bool toFile = printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
    std::string device = toFile ? printer.outputFileName().toStdString() : printer.printerName().toStdString();
    // A file name without the extension still means a PDF file.
    if (toFile && (device.size() < 4 || device.compare(device.size() - 4, 4, ".pdf") != 0)) device += ".pdf";
    m_strDevice = device.c_str();
    m_pd.Flags = toFile ? (m_pd.Flags | PD_PRINTTOFILE) : (m_pd.Flags & ~PD_PRINTTOFILE);
    m_pd.nCopies = WORD(printer.copyCount());
    if (printer.printRange() == QPrinter::PageRange) {
        m_pd.Flags |= PD_PAGENUMS;
        m_pd.nFromPage = WORD(printer.fromPage());
        m_pd.nToPage = WORD(printer.toPage());
    }
    m_devMode = DEVMODEA{};
    std::snprintf(reinterpret_cast<char*>(m_devMode.dmDeviceName), sizeof m_devMode.dmDeviceName, "%s",
                  toFile ? "PDF" : device.c_str());
    m_devMode.dmSize = sizeof m_devMode;
    m_devMode.dmFields = DM_ORIENTATION | DM_COPIES;
    m_devMode.dmOrientation =
        printer.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    m_devMode.dmCopies = SHORT(printer.copyCount());
    if (m_pd.Flags & PD_RETURNDC) {
        m_pd.hDC = ::CreateDCA(nullptr, m_strDevice, nullptr, &m_devMode);
        // A destination that gives no DC is a failure, not a choice.
        if (!m_pd.hDC) return IDCANCEL;
    }
    return IDOK;
}
