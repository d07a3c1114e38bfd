// The browser's application object: start-up in its fixed order (resource
// library, vector preview library, help file, object services, registry
// root, registered messages, command line, settings, document template, main
// window and its placement), the About box, and shut-down.
#pragma once

#include "automation_server.h"
#include "mfc/app.h"

#include <string>

namespace kme {

// The registered messages of the three picture programs, in registration order.
inline constexpr int kRegisteredMessageCount = 33;
extern const char* const kRegisteredMessageNames[kRegisteredMessageCount];
inline constexpr int kMsgCacheRefresh = 0;
inline constexpr int kMsgFolderRefresh = 1;
inline constexpr int kMsgSlideShowFolderBroadcast = 2;
inline constexpr int kMsgPrintShowFolderBroadcast = 3;
inline constexpr int kMsgPrintEndJobBroadcast = 4;
inline constexpr int kMsgClearMark = 5;
void RegisterBrowserMessages();

// The bus product name of the browser's instances.
inline constexpr const char* kBusProduct = "KMExplorer";
const UINT* RegisteredMessages();

// Places the main window from the settings: both stored pairs fitted to the
// screen, the stored rectangle moved on for the next start and written at
// once, a minimised start made normal unless the window has a parent.
// Returns the rectangle the window takes.
RECT PlaceFromSettings(WINDOWPLACEMENT& placement, HWND parent);

// The program folder ("/.../bin/") of the running program.
std::string ProgramFolder();

// Whether the multimedia library can play video and sound; FALSE while it
// is missing.
BOOL MediaPlaybackSupported();
// Whether sound can be heard (a sound device or server).
BOOL MediaSoundOutput();

class KMExplorer : public CWinApp {
public:
    KMExplorer();
    ~KMExplorer() override;
    BOOL InitInstance() override;
    int ExitInstance() override;

    HINSTANCE m_hResources = nullptr;
    // The class object of the document template, for automation clients.
    CKMETemplateServer m_server;
    // The command line's plan, kept for the tests.
    BOOL m_postedSlideShow = FALSE;
    // The start's warning that videos cannot be played or play silent,
    // until it is ticked away (public for the tests).
    void warnWithoutPlayback();

    afx_msg void OnAppAbout();
    // Every help request of the framework goes to the help pages beside
    // the program: the request's page, else the contents.
    void WinHelp(DWORD_PTR data, UINT command = 1) override;
    afx_msg void OnHelpContents();

protected:
    DECLARE_MESSAGE_MAP()

private:
    HMODULE m_vectors = nullptr;
    BOOL m_started = FALSE; // the main window was made
    void initVectors();
    void freeVectors();
    void registerServerProgram(const char* progId, const char* program);
};

} // namespace kme
