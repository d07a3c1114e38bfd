// The viewer's application object: start-up in its fixed order, the
// settings, the user data folder, the About box, File Open and help.
#pragma once

#include "mfc/app.h"
#include "mfc/olefactory.h"

#include <string>
#include <vector>

struct PRINTDLGA;

namespace kpv {

// The registered messages of the viewer's protocol, in registration order.
inline constexpr const char* kRegisteredMessageNames[10] = {
    "KavrenSlideShowFolder",
    "KavrenOAClearMark",
    "KavrenViewerOAExitApp",
    "KavrenViewerOAFileOpen",
    "KavrenViewerOAOLEConnect",
    "KavrenViewerOAShowWindowApp",
    "KavrenViewerOADoSlideShow",
    "KavrenViewerOADoSlideShowActualPath",
    "KavrenViewerOAGetSlideShowActualPath",
    "KavrenViewerOAShowWindowWholeClient",
};
extern UINT g_registeredMessages[10];
void RegisterViewerMessages();

// ---- settings ----
BOOL LoadViewerSettings();
void SaveViewerSettings();
BOOL InitUserDataFolder();
BOOL SetUserDataPath(const char* folder);
BOOL GetPlugInListPath(char* buffer, size_t capacity);
BOOL IsFolderWritable(const char* folder);
// The per-user candidate of the user data folder ($XDG_DATA_HOME/kavren/).
std::string UserDataCandidate();
short LoadImageFromBundle(HWND window, int index, BOOL morvane);

// ---- switches ----
// TRUE when an argument is the switch regserver or unregserver.
BOOL HasRegistrationSwitch(const std::vector<CString>& args);
struct SwitchPlan {
    int converts = 0; // command 40034 once for each
    int scans = 0;    // command 40021 once for each
    std::string scanFolder;
    BOOL mark = FALSE;
};
SwitchPlan ReadSwitches(const std::vector<CString>& args);

// ---- placement ----
// Fits the stored rectangles into the screen and returns the rectangle the
// window takes; the stored normal rectangle moves on for the next viewer
// and is written at once.
RECT PlaceFromSettings(WINDOWPLACEMENT& placement, HWND parent);

// The automation class KPV.Document.
KV_GUID(CLSID_KPVDocument, 0x4B628653, 0x9E1B, 0x11D1, 0xB5, 0x3A, 0x00, 0xA0, 0x24, 0x79, 0xEE, 0x49);
// The bus product name of the viewer's instances.
inline constexpr const char* kBusProduct = "KViewer";

// The template's class object: each object is the document of a new
// (hidden) main window, shown when its client asks.
class CViewerServer : public COleTemplateServer {
protected:
    CCmdTarget* OnCreateObject() override;
};

class CKPVApp : public CWinApp {
public:
    CKPVApp();
    ~CKPVApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
    // A file that does not exist or that neither picture library knows is
    // refused before the framework replaces the document: the picture shown
    // stays.
    CDocument* OpenDocumentFile(LPCSTR path) override;
    // Every help request of the framework goes to the HTML pages.
    void WinHelp(DWORD_PTR data, UINT command) override;
    // The help file: program folder, program name, the resource library's
    // extension, "chm".
    std::string HelpFilePath() const;

    HINSTANCE m_hResources = nullptr;
    DWORD m_helpCookie = 0;
    CViewerServer m_server;

    afx_msg void OnAppAbout();
    afx_msg void OnViewerFileOpen();
    afx_msg void OnHelpCommand();
    // Print Setup: the printer chosen there is the one the next print job
    // offers (and a direct job prints on).
    afx_msg void OnFilePrintSetup();
    // Copies of the chosen printer's blocks into a print dialog's record,
    // which then owns them; nothing before a choice.
    void HandPrinterTo(::PRINTDLGA& pd) const;

protected:
    DECLARE_MESSAGE_MAP()

private:
    HGLOBAL m_printerNames = nullptr;
    HGLOBAL m_printerMode = nullptr;
};

// The program folder ("/.../bin/") of the running program.
std::string ProgramFolder();

} // namespace kpv
