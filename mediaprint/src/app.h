// The print program's application object: start-up in its fixed order, the
// command line, registration, the settings and shut-down.
#pragma once

#include "mfc/app.h"
#include "mfc/olefactory.h"

#include <string>
#include <vector>

namespace kmeprint {

KV_GUID(CLSID_KMEPrintDocument, 0x3672F1ED, 0x9EA1, 0x48AB, 0xB9, 0x60, 0xB2, 0x80, 0x2D, 0x97, 0xE0, 0xB6);
KV_GUID(CLSID_KMEPrintOld, 0xB7F89880, 0x228D, 0x11D0, 0xAF, 0x0C, 0x00, 0x20, 0xAF, 0x15, 0x8E, 0xA5);
inline constexpr const char* kProgId = "KavrenMediaExplorerPrint4.Document";

// What the program's own scan of its arguments (from the second) finds.
struct PrintSwitches {
    BOOL registerServer = FALSE;
    BOOL unregisterServer = FALSE;
    BOOL mark = FALSE; // "-X..." or "/X..."
};
PrintSwitches ScanPrintSwitches(const std::vector<std::string>& args);

void RegisterPrintMessages();
void LoadPrintSettings();
void SavePrintSettings();
// The registration rows of "regserver" and "unregserver" (the program's full
// path from the module folder).
void RegisterPrintProgram();
void UnregisterPrintProgram();

class CPrintServer : public COleTemplateServer {
protected:
    CCmdTarget* OnCreateObject() override;
};

class CKMEPrintApp : public CWinApp {
public:
    CKMEPrintApp();
    ~CKMEPrintApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;

    HINSTANCE m_hResources = nullptr;
    CPrintServer m_server;
    // The document template, the application's to delete at its end.
    CDocTemplate* m_template = nullptr;

    // Every help request of the framework goes to the help pages beside
    // the program: the request's page, else the contents.
    void WinHelp(DWORD_PTR data, UINT command = 1) override;
    afx_msg void OnHelpContents();

protected:
    DECLARE_MESSAGE_MAP()
};

std::string ProgramFolder();

} // namespace kmeprint
