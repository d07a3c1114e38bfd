// The browser as the print program's client: its document object driven by
// automation, or, when automation fails for another reason than a missing
// registration or a server that cannot start, its registered messages sent
// to its main window.
#pragma once

#include "links/object_link.h"

#include "mfc/dispatch.h"

#include <string>
#include <vector>

namespace kme {

// The print program's document object ("KavrenMediaExplorerPrint4.Document")
// by its dispatch ids.
class CKPrintDriver : public COleDispatchDriver {
public:
    short DoPrintActualPath(const VARIANT& list);
    void ShowWindowApp(short show);
    CString GetPrintActualPath();
    short DoPrint(BOOL information, const VARIANT& list, BOOL wholeFolder, short pageSelection, short sizeIndex);
    short GetPrintData(LONG* information, LONG* fileChoice, short* pageSelection, short* sizeIndex);
    BOOL CancelPrintJob();
    short DoPrintDialog(LONG parent);
    void OLEConnect(BOOL connect, BOOL client);
};

// What the print dialog decided: the information flag, the files (0 the
// selected ones, 1 all listed, 2 the folder and its sub-folders), the pages
// and the size.
struct PrintChoice {
    LONG information = 0;
    LONG fileChoice = 1;
    short pageSelection = 0;
    short sizeIndex = 0;
};

// The print dialog's state as GetPrintData answers it.
inline constexpr short kPrintDialogAccepted = 1;
inline constexpr short kPrintDialogOpen = 6;

// The one connection to a print program. Its fallback flag, once set, stays
// set for the rest of the run.
class CKPrintConnection : public ObjectConnection<CKPrintDriver> {
public:
    CKPrintConnection();
    ~CKPrintConnection();
    CKPrintConnection(const CKPrintConnection&) = delete;
    CKPrintConnection& operator=(const CKPrintConnection&) = delete;
    // Connects and announces the client; a connection that exists stays.
    // FALSE (after telling the user) when there is none.
    BOOL Connect();
    // Hides the program and has it show its print dialog, owned by parent.
    BOOL ShowPrintDialog(HWND parent);
    // The dialog's state; on kPrintDialogAccepted its choice in *choice.
    // 0 when the program does not answer.
    short PrintData(PrintChoice* choice);
    // Shows the program and hands it the job.
    BOOL Print(const PrintChoice& choice, const std::vector<std::string>& files);
    // The folder the job has reached (empty at its end), and its pictures.
    std::string PrintPath();
    BOOL SendFolderPictures(const std::vector<std::string>& files);
    // Stops the program's job (it ends unless a client holds it).
    void CancelJob();
    // The client leaves: the program may end (by messages it is told to).
    void Close() { disconnect(true); }
    // The fallback is due again (a new run, for tests).
    void ResetForTesting() { m_fallback = FALSE; }
};

// The X11 window id of a window of this process (0 without one): what another
// program can own its dialog by.
LONG NativeWindowId(HWND window);

} // namespace kme
