// The print program's document: its automation methods, the job's requests,
// the layout template it holds while a job runs, the printer DC the print
// command attached and the placeholders of multimedia files.
#pragma once

#include "job.h"
#include "print_request.h"

#include "mfc/dispatch.h"
#include "mfc/doc.h"

#include <memory>
#include <string>
#include <vector>

namespace kmeprint {

PrintRequest& PendingRequest();

// The answer of GetPrintData: the status and the dialog's last settings.
struct PrintData {
    short status = 0;
    INT information = 0, fileChoice = 0, pageSelection = 0, sizeIndex = 0;
};

class CKMEPrintDoc : public CDocument {
    DECLARE_DYNCREATE(CKMEPrintDoc)
public:
    CKMEPrintDoc();
    ~CKMEPrintDoc() override;
    BOOL OnNewDocument() override;
    void DeleteContents() override;
    BOOL CanCloseFrame(CFrameWnd* frame) override;

    // ---- automation ----
    short DoPrintActualPath(const VARIANT& list);
    void ShowWindowApp(short showCommand);
    BSTR GetPrintActualPath();
    short DoPrint(BOOL information, const VARIANT& list, BOOL folders, short pageSelection, short sizeIndex);
    // The status; the dialog's last accepted settings written to the four
    // outputs (any of them may be null).
    short GetPrintData(BOOL* information, BOOL* fileChoice, short* pageSelection, short* sizeIndex);
    PrintData GetPrintDataBlock() const;
    BOOL CancelPrintJob();
    short DoPrintDialog(LONG parent);
    // The automation form: parent is the client's native window id.
    short DoPrintDialogFor(LONG nativeWindow);
    void OLEConnect(BOOL connect, BOOL exitWhenHidden);
    // The client that made the object let it go: the program it started ends.
    void OnFinalRelease() override;
    // The same requests with the list as names (the bus's messages).
    short DoPrintNames(BOOL information, const std::vector<std::string>& names, BOOL folders, int pageSelection,
                       int sizeIndex);
    short DoPrintActualPathNames(const std::vector<std::string>& names);

    // ---- the job ----
    BOOL OpenTemplate();
    void ReleaseTemplate();
    afx_msg void OnStartPrintJob(); // 1225
    afx_msg void OnBeginJobFiles(); // 32773
    afx_msg void OnCancelJob();     // 32771
    void StepCheck();
    void StopJob(BOOL continueJob) { m_job->StopJob(continueJob); }
    // The printer DC the print command attached (null: none), kept as the
    // composition's.
    void AttachPrinterDC(HDC dc);
    void DetachPrinterDC();
    HDC PrinterDC() const { return m_printerDC; }
    // The test seams: the clock of the job.
    static void SetClock(std::function<double()> clock);

    short m_printStatus = 0;
    INT m_jobInformation = 0, m_jobPageSelection = 2, m_jobSizeIndex = 0, m_jobFolders = 0;
    BOOL m_jobParametersSet = FALSE;
    ITemplateFile* m_template = nullptr;
    std::unique_ptr<Composer> m_composer;
    std::unique_ptr<PrintJob> m_job;
    BOOL m_printing = FALSE;

protected:
    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()

private:
    void drawPreviews();
    HDC m_printerDC = nullptr;
};

CKMEPrintDoc* TheDocument();
std::string LoadText(UINT id);
// Shows message id (with its icon bits) owned by the main window.
int ShowMessage(UINT flags, UINT id);

} // namespace kmeprint
