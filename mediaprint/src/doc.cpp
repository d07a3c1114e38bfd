// The print program's document (see doc.h).
#include "doc.h"

#include "bus_server.h"
#include "print_state.h"
#include "res/resource.h"

#include "gifanim/app_shell.h"
#include "kbl32c.h"
#include "kvl32c.h"
#include "mfc/app.h"
#include "win/user.h"

#include <chrono>

namespace kmeprint {

namespace {

// Turns the requests of automation and bus clients into print jobs. A request is stored in one
// pending slot and a command is posted, so the client gets its answer before any work starts.
// OnStartPrintJob then takes the request, opens the layout template and fills the job state, and
// posts a second command on which OnBeginJobFiles finds a printer and starts the job. The document
// owns the template, the composer, the job and the printer DC; the job and the composer hold plain
// pointers to some of these, so the order of release matters.
std::function<double()>& clockFunction()
{
    static std::function<double()> clock;
    return clock;
}

double nowSeconds()
{
    // A clock set through SetClock is looked up on each call, so it also takes effect for a job
    // that already exists. An empty function brings back the steady clock.
    if (clockFunction()) return clockFunction()();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The command waits in the message queue, so the caller returns before it is handled. Without a
// main window it is dropped.
void postToMainWindow(UINT command)
{
    if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, command);
}

// Unlike a posted command, this one is handled before the call returns.
void sendToMainWindow(UINT command)
{
    if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, command);
}

} // namespace

// There is one slot for the whole program: a second request made before the start command runs
// replaces the first.
PrintRequest& PendingRequest()
{
    static PrintRequest request;
    return request;
}

std::string LoadText(UINT id)
{
    char buffer[1024] = {};
    const int n = ::LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer);
    // LoadStringA returns 0 for an unknown id, which gives an empty text. Texts are cut at 1023
    // bytes, as the buffer also holds the final null.
    return std::string(buffer, n > 0 ? size_t(n) : 0);
}

int ShowMessage(UINT flags, UINT id)
{
    return AfxMessageBox(LoadText(id).c_str(), flags);
}

void CKMEPrintDoc::SetClock(std::function<double()> clock)
{
    clockFunction() = std::move(clock);
}

IMPLEMENT_DYNCREATE(CKMEPrintDoc, CDocument)

BEGIN_MESSAGE_MAP(CKMEPrintDoc, CDocument)
ON_COMMAND(ID_START_PRINT_JOB, OnStartPrintJob)
ON_COMMAND(ID_BEGIN_JOB_FILES, OnBeginJobFiles)
ON_COMMAND(ID_CANCEL_JOB, OnCancelJob)
END_MESSAGE_MAP()

BEGIN_DISPATCH_MAP(CKMEPrintDoc, CDocument)
DISP_FUNCTION(CKMEPrintDoc, "DoPrintActualPath", DoPrintActualPath, VT_I2, VTS_VARIANT)
DISP_FUNCTION(CKMEPrintDoc, "ShowWindowApp", ShowWindowApp, VT_EMPTY, VTS_I2)
DISP_FUNCTION(CKMEPrintDoc, "GetPrintActualPath", GetPrintActualPath, VT_BSTR, VTS_NONE)
DISP_FUNCTION(CKMEPrintDoc, "DoPrint", DoPrint, VT_I2, VTS_BOOL VTS_VARIANT VTS_BOOL VTS_I2 VTS_I2)
DISP_FUNCTION(CKMEPrintDoc, "GetPrintData", GetPrintData, VT_I2, VTS_PI4 VTS_PI4 VTS_PI2 VTS_PI2)
DISP_FUNCTION(CKMEPrintDoc, "CancelPrintJob", CancelPrintJob, VT_BOOL, VTS_NONE)
DISP_FUNCTION(CKMEPrintDoc, "DoPrintDialog", DoPrintDialogFor, VT_I2, VTS_I4)
DISP_FUNCTION(CKMEPrintDoc, "OLEConnect", OLEConnect, VT_EMPTY, VTS_BOOL VTS_BOOL)
END_DISPATCH_MAP()

CKMEPrintDoc* TheDocument()
{
    CWnd* main = AfxGetMainWnd();
    CFrameWnd* frame = main ? DYNAMIC_DOWNCAST(CFrameWnd, main) : nullptr;
    // Null is a normal answer here, for example before the main frame exists or while no document
    // is active, so callers have to check it.
    return frame ? DYNAMIC_DOWNCAST(CKMEPrintDoc, frame->GetActiveDocument()) : nullptr;
}

CKMEPrintDoc::CKMEPrintDoc()
{
    EnableAutomation();
    // Keeps the program running while the document exists; the destructor gives the lock back.
    AfxOleLockApp();
    PrintAppState& s = AppState();
    s.fileNumber = s.fileCount = s.pageNumber = s.pageCount = 0;
    s.fileNameText = " ";
    JobHooks hooks;
    hooks.now = nowSeconds;
    hooks.statusChanged = [] { sendToMainWindow(ID_REFRESH_STATUS); };
    hooks.broadcastShowFolder = [] { BroadcastPrintMessage(0); };
    hooks.postExit = [] { postToMainWindow(ID_PRINT_PROGRAM_EXIT); };
    // Capturing this is possible because the document owns the job and destroys it in its own
    // destructor.
    hooks.refreshViews = [this] { drawPreviews(); };
    m_job = std::make_unique<PrintJob>(hooks);
    for (int i = 0; i < 3; ++i) m_job->placeholders[i] = kgs::LoadProgramStripImage(nullptr, s.programFolder, i);
}

CKMEPrintDoc::~CKMEPrintDoc()
{
    m_job->job.folders.clear();
    m_job->job.pictures.clear();
    // Must run while m_job still exists, since it clears the job's pointer to the composer. It
    // also ends the template's print job on the DC, so DetachPrinterDC below only has to delete
    // the DC.
    DeleteContents();
    for (short& p : m_job->placeholders) {
        KBLDeleteImage(p);
        p = 0;
    }
    m_job.reset();
    DetachPrinterDC();
    AfxOleUnlockApp();
}

BOOL CKMEPrintDoc::OnNewDocument()
{
    const PrintAppState& s = AppState();
    // The window starts hidden when exactly one of the two flags is set: a normal start still in
    // progress, or automation mode after the start is over.
    if ((!s.automationMode && s.startingUp) || (s.automationMode && !s.startingUp)) AfxGetApp()->m_nCmdShow = SW_HIDE;
    return CDocument::OnNewDocument();
}

void CKMEPrintDoc::DeleteContents()
{
    if (m_job) m_job->DropKept();
    ReleaseTemplate();
    CDocument::DeleteContents();
}

BOOL CKMEPrintDoc::CanCloseFrame(CFrameWnd* frame)
{
    // The job is stopped before the base class decides whether the frame may close.
    if (m_job && m_job->job.active) m_job->StopJob(FALSE);
    drawPreviews();
    return CDocument::CanCloseFrame(frame);
}

void CKMEPrintDoc::ReleaseTemplate()
{
    if (m_composer) {
        if (m_template && m_printerDC) {
            ITemplateDocument* doc = nullptr;
            m_template->QueryInterface(IID_ITemplateDocument, reinterpret_cast<void**>(&doc));
            if (doc) {
                // The template has to finish its print job while the DC, the composer and the
                // template all still exist.
                doc->EndPrintJob(m_printerDC);
                doc->Release();
            }
        }
        // The job holds only a plain pointer, so it is cleared before the composer goes. The
        // composer in turn points to the template, which is therefore released last.
        if (m_job) m_job->composer = nullptr;
        m_composer.reset();
    }
    if (m_template) {
        m_template->Release();
        m_template = nullptr;
    }
}

void CKMEPrintDoc::drawPreviews()
{
    // Invalidating and then updating paints each view at once, so progress shows even while a job
    // step keeps the message loop waiting. Views without a window are passed over.
    for (CView* view : GetViews()) {
        if (!view->m_hWnd) continue;
        ::InvalidateRect(view->m_hWnd, nullptr, FALSE);
        ::UpdateWindow(view->m_hWnd);
    }
}

void CKMEPrintDoc::AttachPrinterDC(HDC dc)
{
    // The document takes ownership of dc and deletes the one held before, so dc must be a
    // different one. A null dc just leaves the document without a printer.
    DetachPrinterDC();
    m_printerDC = dc;
    m_printing = dc != nullptr;
    if (m_composer) m_composer->printerDC = dc;
}

void CKMEPrintDoc::DetachPrinterDC()
{
    if (!m_printerDC) return;
    if (m_template) {
        ITemplateDocument* doc = nullptr;
        m_template->QueryInterface(IID_ITemplateDocument, reinterpret_cast<void**>(&doc));
        if (doc) {
            // EndPrintJob has to come before DeleteDC, because the template is given the DC to
            // finish its job on.
            doc->EndPrintJob(m_printerDC);
            doc->Release();
        }
    }
    ::DeleteDC(m_printerDC);
    m_printerDC = nullptr;
    m_printing = FALSE;
    if (m_composer) m_composer->printerDC = nullptr;
}

BOOL CKMEPrintDoc::OpenTemplate()
{
    // Releases the template and composer of the previous job, so at most one template is open at a
    // time.
    DeleteContents();
    CWnd* main = AfxGetMainWnd();
    const auto status = [main](UINT id) {
        if (main) main->SendMessage(WM_SETMESSAGESTRING, id);
    };
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    status(IDS_LOADING_TEMPLATE);
    // The component is linked: nothing is loaded by name.
    m_template = CreateLayoutTemplate();
    if (!m_template) {
        ::SetCursor(old);
        ShowMessage(MB_OK | MB_ICONSTOP, IDS_NO_TEMPLATE_COMPONENT);
        status(AFX_IDS_IDLEMESSAGE);
        return FALSE;
    }
    status(IDS_OPENING_TEMPLATE);
    std::string folder = AppState().programFolder;
    // The slash is added only where it is missing: "/opt/print" and "/opt/print/" both give
    // "/opt/print/kmeprint.kpl". An empty folder leaves a name relative to the current directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string path = folder + "kmeprint.kpl";
    if (m_template->Open(path.c_str(), 0x40000001, 0, 0, main ? main->m_hWnd : nullptr) < 0) {
        m_template->Release();
        m_template = nullptr;
        ::SetCursor(old);
        ShowMessage(MB_OK | MB_ICONSTOP, IDS_TEMPLATE_DAMAGED);
        status(AFX_IDS_IDLEMESSAGE);
        return FALSE;
    }
    status(AFX_IDS_IDLEMESSAGE);
    ::SetCursor(old);
    CompositionHooks hooks;
    hooks.string = [](UINT id) { return LoadText(id); };
    hooks.refreshViews = [this] { drawPreviews(); };
    hooks.pageDone = [] {
        ++AppState().pageNumber;
        sendToMainWindow(ID_REFRESH_STATUS);
    };
    m_composer = std::make_unique<Composer>(m_template, hooks);
    // The DC may have been attached before this composer existed, so it is handed over here; later
    // changes arrive through AttachPrinterDC and DetachPrinterDC.
    m_composer->printerDC = m_printerDC;
    m_job->composer = m_composer.get();
    return TRUE;
}

// ---- automation ----

short CKMEPrintDoc::DoPrintActualPath(const VARIANT& list)
{
    // Prints with the information, page and size settings of the last request taken over by
    // OnStartPrintJob, or with the defaults of the members if there was none.
    DoPrint(m_jobInformation, list, FALSE, short(m_jobPageSelection), short(m_jobSizeIndex));
    return 0;
}

short CKMEPrintDoc::DoPrintActualPathNames(const std::vector<std::string>& names)
{
    DoPrintNames(m_jobInformation, names, FALSE, short(m_jobPageSelection), short(m_jobSizeIndex));
    return 0;
}

short CKMEPrintDoc::DoPrint(BOOL information, const VARIANT& list, BOOL folders, short pageSelection, short sizeIndex)
{
    PendingRequest() = PrintRequestFromList(information, list, folders, pageSelection, sizeIndex);
    postToMainWindow(ID_START_PRINT_JOB);
    // 1 means only that the request was queued. A list of the wrong form is reported later, by
    // OnStartPrintJob.
    return 1;
}

short CKMEPrintDoc::DoPrintNames(BOOL information, const std::vector<std::string>& names, BOOL folders,
                                 int pageSelection, int sizeIndex)
{
    PendingRequest() = PrintRequestFromNames(information, names, folders, pageSelection, sizeIndex);
    postToMainWindow(ID_START_PRINT_JOB);
    return 1;
}

void CKMEPrintDoc::ShowWindowApp(short showCommand)
{
    AppState().windowShown = showCommand;
    // A hidden document must not count as changed, or closing it could ask the user to save.
    if (showCommand == SW_HIDE) SetModifiedFlag(FALSE);
    if (CView* view = GetViews().empty() ? nullptr : GetViews().front()) {
        if (CFrameWnd* frame = view->GetParentFrame()) {
            frame->ActivateFrame(showCommand);
            if (CFrameWnd* parent = frame->GetParentFrame()) parent->ActivateFrame(showCommand);
        }
    }
    if (showCommand != SW_HIDE) {
        if (CWnd* main = AfxGetMainWnd()) {
            ::SetWindowPos(main->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            ::SetWindowPos(main->m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        }
    }
}

BSTR CKMEPrintDoc::GetPrintActualPath()
{
    PrintJobState& j = m_job->job;
    std::string answer;
    // The client fetches the folders one call at a time. With "/a" and "/b" the calls return "/a",
    // "/b" and then an empty string, which ends the list and stops the job. An empty entry ends
    // the list early.
    if (j.hasFolderList && j.folderRead < j.folders.size() && !j.folders[j.folderRead].empty()) {
        answer = j.folders[j.folderRead++];
    } else if (j.hasFolderList) {
        j.folders.clear();
        j.hasFolderList = FALSE;
        j.folderRead = 0;
        m_job->StopJob(FALSE);
    }
    drawPreviews();
    return kvBstrFromUtf8(answer.c_str());
}

short CKMEPrintDoc::GetPrintData(BOOL* information, BOOL* fileChoice, short* pageSelection, short* sizeIndex)
{
    const PrintData d = GetPrintDataBlock();
    if (information) *information = d.information;
    if (fileChoice) *fileChoice = d.fileChoice;
    if (pageSelection) *pageSelection = short(d.pageSelection);
    if (sizeIndex) *sizeIndex = short(d.sizeIndex);
    return d.status;
}

PrintData CKMEPrintDoc::GetPrintDataBlock() const
{
    const PrintAppState& s = AppState();
    PrintData d;
    d.status = m_printStatus;
    d.information = s.printInformation;
    d.fileChoice = s.printFiles;
    d.pageSelection = short(s.printPages);
    d.sizeIndex = short(s.printSizeIndex);
    return d;
}

BOOL CKMEPrintDoc::CancelPrintJob()
{
    // The job stops at once, but the exit is only posted, so the client still receives its answer.
    m_job->StopJob(FALSE);
    postToMainWindow(ID_PRINT_PROGRAM_EXIT);
    return TRUE;
}

short CKMEPrintDoc::DoPrintDialogFor(LONG nativeWindow)
{
    // A client's handle is no window of this process: it names its native
    // window, which owns the dialog.
    AppState().printDialogNative = ULONG(nativeWindow);
    AppState().printDialogParent = nullptr;
    // Set before the command is posted, so GetPrintData already returns this status while the
    // dialog is still to come.
    m_printStatus = 6;
    postToMainWindow(ID_FILE_PRINT);
    return 1;
}

short CKMEPrintDoc::DoPrintDialog(LONG parent)
{
    AppState().printDialogParent = reinterpret_cast<HWND>(intptr_t(parent));
    m_printStatus = 6;
    postToMainWindow(ID_FILE_PRINT);
    return 1;
}

void CKMEPrintDoc::OLEConnect(BOOL connect, BOOL exitWhenHidden)
{
    if (connect) {
        // Cleared first, so that the new document made by the next line does not raise a question
        // about saving.
        SetModifiedFlag(FALSE);
        sendToMainWindow(ID_FILE_NEW);
    }
    AppState().clientConnected = connect;
    // The program ends only if its window is hidden and the client asked for it; a visible window
    // stays open for the user.
    if (!connect && !AppState().windowShown && exitWhenHidden) postToMainWindow(ID_PRINT_PROGRAM_EXIT);
}

void CKMEPrintDoc::OnFinalRelease()
{
    AppState().clientConnected = FALSE;
    // The base class is not called, so the end is left to the posted exit command.
    postToMainWindow(ID_PRINT_PROGRAM_EXIT);
}

// ---- the job's commands ----

void CKMEPrintDoc::OnStartPrintJob()
{
    // 1. The request is taken over.
    PrintRequest request = PendingRequest();
    // Emptying the slot makes a repeated start command harmless: it finds nothing pending and
    // returns.
    PendingRequest() = PrintRequest{};
    if (!request.pending) return;
    PrintJobState& j = m_job->job;
    // 2. A running job is replaced: its stop neither exits nor lets go of
    // what the new job takes over.
    if (j.active) {
        kgs::ProgressEnd();
        j.active = FALSE;
    }
    // 3.
    m_jobInformation = request.information;
    m_jobPageSelection = request.pageSelection;
    m_jobSizeIndex = request.sizeIndex;
    m_jobFolders = request.folders;
    m_jobParametersSet = TRUE;
    // 9 (checked first: a list of the wrong form starts nothing).
    if (request.listError) {
        AfxMessageBox(LoadText(IDS_NOT_A_NAME_LIST).c_str(), MB_OK | MB_ICONSTOP);
        return;
    }
    // 4.
    if (!OpenTemplate()) {
        postToMainWindow(ID_PRINT_PROGRAM_EXIT);
        return;
    }
    // 5.
    CompositionState& c = m_composer->state;
    CellPictureSize(m_jobSizeIndex, &c.cellWidth, &c.cellHeight);
    // HORZSIZE and VERTSIZE are the paper area in millimetres, so 297 by 210 counts as landscape.
    // Without a printer DC the page is taken as upright.
    const BOOL landscape =
        m_printerDC && ::GetDeviceCaps(m_printerDC, HORZSIZE) > ::GetDeviceCaps(m_printerDC, VERTSIZE);
    c.layout = LayoutNumber(m_jobSizeIndex, m_jobInformation, landscape);
    c.information = m_jobInformation;
    c.pageSelection = m_jobPageSelection;
    // 6.
    c.pageNumber = 1;
    c.row = c.column = 0;
    drawPreviews();
    // 7.
    if (!m_composer->CountCells(c.layout, &c.rows, &c.columns)) ::MessageBeep(0);
    // 8.
    SetModifiedFlag(FALSE);
    j.folderMode = request.folders;
    j.active = FALSE;
    j.fileCount = 0;
    j.stepInterval = 1;
    j.current = 0;
    j.preloaded = 0;
    j.preloadedKind = 0;
    // 9.-10. An empty list starts no job.
    std::vector<std::string> names = PrintJob::NamesUpToEmpty(request.names);
    // The template and composer stay open in this case, until the next request or DeleteContents
    // releases them.
    if (names.empty()) return;
    if (j.folderMode) {
        // In folder mode the names are not printed from here: the client reads them back through
        // GetPrintActualPath, starting at index 0.
        j.folders = std::move(names);
        j.hasFolderList = TRUE;
        j.folderRead = 0;
    } else {
        j.pictures = std::move(names);
    }
    // 11.
    postToMainWindow(ID_BEGIN_JOB_FILES);
}

void CKMEPrintDoc::OnBeginJobFiles()
{
    // Folder mode starts without looking for a printer.
    if (m_job->job.folderMode) {
        m_job->StartJob();
        return;
    }
    if (!m_printerDC) {
        // No printer was chosen and none is there by default: the job ends
        // with a message and no page.
        CPrintDialog defaults(FALSE);
        HDC dc = defaults.GetDefaults() ? defaults.CreatePrinterDC() : nullptr;
        if (dc) {
            // The DC now belongs to the document, so the dialog object must not keep hold of it;
            // DetachPrinterDC deletes it later.
            defaults.m_pd.hDC = nullptr;
            AttachPrinterDC(dc);
        } else {
            ShowMessage(MB_OK | MB_ICONEXCLAMATION, IDS_NO_PRINTER);
            postToMainWindow(ID_PRINT_PROGRAM_EXIT);
            return;
        }
    }
    // Uses the same clock as the job's now hook, so the two times can be compared, also with a
    // clock from SetClock.
    m_job->job.nextStep = nowSeconds();
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    CWnd* main = AfxGetMainWnd();
    m_job->Hooks().progressWindow = main ? main->m_hWnd : nullptr;
    m_job->StartJob();
    ::SetCursor(old);
}

void CKMEPrintDoc::OnCancelJob()
{
    PrintJobState& j = m_job->job;
    const BOOL active = j.active;
    // The message box runs its own message loop, so other messages are handled while the question
    // is open. The job is marked inactive for that time, and its former state is put back before
    // the answer is acted on.
    j.active = FALSE;
    const int answer = ShowMessage(MB_YESNO | MB_ICONQUESTION, IDS_CANCEL_JOB);
    j.active = active;
    if (answer == IDYES) {
        m_job->StopJob(FALSE);
        postToMainWindow(ID_PRINT_PROGRAM_EXIT);
    }
}

void CKMEPrintDoc::StepCheck()
{
    if (m_job) m_job->StepCheck();
}

} // namespace kmeprint
