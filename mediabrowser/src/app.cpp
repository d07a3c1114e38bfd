// The browser's application object (see app.h).
#include "app.h"

#include "common/media_file.h"

#include "common/browser_state.h"
#include "common/command_line.h"
#include "common/first_window.h"
#include "dialogs/dialogs.h"
#include "document/doc.h"
#include "views/folder_tree.h"
#include "frame.h"
#include "res/resource.h"
#include "common/small_windows.h"
#include "common/utilities.h"

#include "gifanim/app_shell.h"
#include "kmf/runtime/res_loader.h"
#include "win/bus.h"
#include "win/bus_messages.h"
#include "win/user_remote.h"
#include "win/com.h"
#include "win/handle.h"
#include "win/module.h"
#include "win/process.h"
#include "win/registry.h"

#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace kme {

// Starts and ends the browser. InitInstance sets up resources, object services and settings, then
// takes one of three ways: it serves a client without showing a window, parks the main frame in
// server mode, or places it from the settings. These steps share the object behind State(), and
// later ones rely on the resource handle, registry root and program folder set earlier.
// ExitInstance undoes the start and goes to SaveSettings only if the main window was made. The
// names below are found by position, so their order must stay in step with the index constants
// used elsewhere.
const char* const kRegisteredMessageNames[kRegisteredMessageCount] = {
    "KavrenCacheRefresh",
    "KavrenFolderRefresh",
    "KavrenSlideShowFolder",
    "KavrenPrintShowFolder",
    "KavrenPrintEndJob",
    "KavrenOAClearMark",
    "KavrenViewerOAExitApp",
    "KavrenViewerOAFileOpen",
    "KavrenViewerOAOLEConnect",
    "KavrenViewerOAShowWindowApp",
    "KavrenViewerOADoSlideShow",
    "KavrenViewerOADoSlideShowActualPath",
    "KavrenViewerOAGetSlideShowActualPath",
    "KavrenViewerOAShowWindowWholeClient",
    "KavrenPrintOAExitApp",
    "KavrenPrintOADoPrintActualPath",
    "KavrenPrintOAShowWindowApp",
    "KavrenPrintOAGetPrintActualPath",
    "KavrenPrintOADoPrint",
    "KavrenPrintOAGetPrintData",
    "KavrenPrintOACancelPrintJob",
    "KavrenPrintOADoPrintDialog",
    "KavrenPrintOAOLEConnect",
    "KavrenMediaOAExitApp",
    "KavrenMediaOAOLEConnect",
    "KavrenMediaOAGetWindowPos",
    "KavrenMediaOASetWindowPos",
    "KavrenMediaOAShowWindow",
    "KavrenMediaOASetPath",
    "KavrenMediaOAGetPath",
    "KavrenMediaOAIsWindowVisible",
    "KavrenMediaOASetParam",
    "KavrenMediaOAGetParam",
};

namespace {
// Ids in the order of kRegisteredMessageNames. An entry is 0 before registration and also when its
// registration failed.
UINT g_messages[kRegisteredMessageCount] = {};
} // namespace

void RegisterBrowserMessages()
{
    // The system gives the same id to every program that registers the same string, which lets
    // separate processes agree on a message number.
    for (int i = 0; i < kRegisteredMessageCount; ++i)
        g_messages[i] = ::RegisterWindowMessageA(kRegisteredMessageNames[i]);
}

const UINT* RegisteredMessages()
{
    return g_messages;
}

std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    // A full buffer means the path may have been cut, so it is dropped and the result falls back
    // to "./". Otherwise "/opt/kme/bin/browser" gives "/opt/kme/bin/", with the final slash that
    // callers need to append a program name directly.
    std::string p(path, n < sizeof path ? n : 0);
    const size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

RECT PlaceFromSettings(WINDOWPLACEMENT& wp, HWND parent)
{
    BrowserSettings& s = Settings();
    wp.flags = 0;
    wp.showCmd = UINT(s.showState);
    // The minimum and maximum positions are fitted in a copy, so the settings keep their stored
    // values; the normal rectangle below is fitted in place.
    LONG minmax[4] = {s.minPosition.x, s.minPosition.y, s.maxPosition.x, s.maxPosition.y};
    kgs::FitRectToScreen(&minmax[0], &minmax[1], &minmax[2], &minmax[3]);
    wp.ptMinPosition = POINT{minmax[0], minmax[1]};
    wp.ptMaxPosition = POINT{minmax[2], minmax[3]};
    RECT& n = s.normalRect;
    kgs::FitRectToScreen(&n.left, &n.top, &n.right, &n.bottom);
    // Copied after fitting but before the cascade shift. This window takes the fitted rectangle,
    // while the settings go on with the shifted one, which is the one saved.
    const RECT window = n;
    kgs::OffsetRectForCascade(&n.left, &n.top, &n.right, &n.bottom);
    kgs::SaveAppWindowPlacement();
    if (wp.showCmd == SW_SHOWMINIMIZED && !parent) wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = window;
    return window;
}

namespace {

// Loads the library for this one question and frees it again. A missing library or a missing
// function both answer FALSE, so callers cannot tell them apart from a real no.
BOOL askMediaLibrary(const char* function)
{
    HMODULE lib = ::LoadLibraryA("kml32c.dll");
    if (!lib) return FALSE;
    using Fn = BOOL(WINAPI*)();
    BOOL yes = FALSE;
    if (auto f = kvGetProc<Fn>(lib, function)) yes = f();
    ::FreeLibrary(lib);
    return yes;
}

} // namespace

BOOL MediaPlaybackSupported()
{
    return askMediaLibrary("KMLSupportActiveMovie");
}

BOOL MediaSoundOutput()
{
    return askMediaLibrary("KMLSoundOutput");
}

BEGIN_MESSAGE_MAP(KMExplorer, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_HELP_CONTENTS, OnHelpContents)
ON_COMMAND(ID_HELP_KEY, OnHelpContents)
END_MESSAGE_MAP()

KMExplorer::KMExplorer() : CWinApp("Kavren Media Explorer 4")
{
    SetBrowserShellProfile();
}

KMExplorer::~KMExplorer()
{
    // The application owns the templates it added.
    m_server.ConnectTemplate(CLSID_KMExplorerDocument, nullptr, TRUE);
    // The class object was given a null template just above, so it no longer refers to a template
    // that is deleted here.
    for (CDocTemplate* t : m_templates) delete t;
    m_templates.clear();
    if (m_hResources) resDone(m_hResources);
}

void KMExplorer::initVectors()
{
    m_vectors = ::LoadLibraryA("kvl32c.dll");
    using Fn = int(WINAPI*)();
    // The library is optional: without it m_vectors stays null, start-up goes on and freeVectors
    // does nothing.
    if (m_vectors)
        if (auto f = kvGetProc<Fn>(m_vectors, "KVLInitLibraries")) f();
}

void KMExplorer::freeVectors()
{
    if (!m_vectors) return;
    using Fn = int(WINAPI*)();
    if (auto f = kvGetProc<Fn>(m_vectors, "KVLFreeLibraries")) f();
    ::FreeLibrary(m_vectors);
    m_vectors = nullptr;
}

void KMExplorer::warnWithoutPlayback()
{
    // Without a sound output only the sound is missing: videos play silent.
    const BOOL playback = MediaPlaybackSupported();
    if (playback && MediaSoundOutput()) return;
    // The stored value works the other way round from its name: 0 silences the warning, and a
    // missing value counts as 1, so the warning is shown.
    if (kgs::LoadAppRegInt("Dlgs\\WarningActiveMovie", "NoWarn", 1, 0, 1) == 0) return;
    CString text;
    text.LoadString(playback ? IDS_NO_SOUND_OUTPUT : IDS_NO_ACTIVEMOVIE);
    // The dialog gets the address of this flag; a value of 0 afterwards means the user does not
    // want the warning again.
    int flag = 1;
    CWarningDlg dlg(m_pMainWnd, text, &flag);
    dlg.DoModal();
    // Only a tick is written: another instance that showed the warning at
    // the same time and had it ticked away keeps its answer.
    if (flag == 0) kgs::SaveAppRegInt("Dlgs\\WarningActiveMovie", "NoWarn", 0);
}

// The viewer and the print program register their automation classes
// themselves; each is started for that only when its class rows are
// missing, by its full path.
void KMExplorer::registerServerProgram(const char* progId, const char* program)
{
    HKEY key = nullptr;
    // An existing class key is enough to skip the program; what the key holds is not examined.
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, progId, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        ::RegCloseKey(key);
        return;
    }
    const std::string path = State().programFolder + program;
    if (::access(path.c_str(), X_OK) != 0) return;
    const char* argv[] = {path.c_str(), "/regserver", nullptr};
    PROCESS_INFORMATION pi{};
    // The child is not waited for. Both handles are closed at once, which does not end the
    // process.
    if (kvCreateProcessArgv(path.c_str(), argv, nullptr, &pi)) {
        ::CloseHandle(pi.hProcess);
        ::CloseHandle(pi.hThread);
    }
}

BOOL KMExplorer::InitInstance()
{
    BrowserState& s = State();
    if (FAILED(resInitFromName("KMExplorerRes", &m_hResources)) || !m_hResources) return FALSE;
    // Strings, bitmaps and templates are looked up through this handle, so it must be set before
    // the message box below and before LoadSettings loads its bitmaps.
    AfxSetResourceHandle(m_hResources);
    initVectors();
    if (FAILED(::OleInitialize(nullptr))) {
        AfxMessageBox(IDS_OLE_FAILED, MB_OK);
        return FALSE;
    }
    // Objects of the suite's other programs (the viewer, the print program)
    // come from their own processes over the session bus.
    KvBusInstallLocalServers();
    SetRegistryKey("KAVREN");
    RegisterBrowserMessages();

    CCommandLineInfo cmd;
    const std::vector<CString> all = m_args;
    std::vector<CString> framework;
    // The framework's parser sees only plain arguments and the two automation switches. With "/X"
    // and "/Embedding" given, only "/Embedding" goes into the list; the full list is put back
    // after parsing and is read again by ReadSwitches.
    for (const CString& a : all)
        if (!IsSwitch(a) || a.Mid(1).CompareNoCase("Embedding") == 0 || a.Mid(1).CompareNoCase("Automation") == 0)
            framework.push_back(a);
    m_args = framework;
    ParseCommandLine(cmd);
    m_args = all;

    // Set before LoadSettings, whose reset keeps this one value. registerServerProgram later
    // builds its paths from it.
    s.programFolder = ProgramFolder();
    LoadSettings();
    MediaInit(true, m_hResources);
    LoadStdProfileSettings(5);

    auto* tmpl = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKMExplorerDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CKViewerView));
    AddDocTemplate(tmpl);
    m_server.ConnectTemplate(CLSID_KMExplorerDocument, tmpl, TRUE);

    // Started for a client: the window comes with the object it creates.
    if (cmd.m_bRunEmbedded || cmd.m_bRunAutomated) {
        // This way returns before m_started is set, so a run started for a client does not save
        // the settings at exit.
        if (!COleTemplateServer::RegisterAll()) return FALSE;
        s.serverMode = TRUE;
        // Served before the name is claimed: a client that sees the name finds the object.
        KvBusServeAutomation();
        KvBusClaimInstance(kBusProduct);
        return TRUE;
    }
    // Keeps the new window hidden while the framework creates it; it is shown further down, once
    // its place is known.
    m_nCmdShow = SW_HIDE;
    s.startingUp = TRUE;
    // The path argument is handled by the code below. Without these two lines the framework would
    // try to open it as a document.
    cmd.m_strFileName.Empty();
    cmd.m_nShellCommand = CCommandLineInfo::FileNew;
    // The arguments after the program's name.
    const std::vector<CString>& rest = all;
    const PathPlan path = ReadPathArgument(RawPathArgument(rest), GetStartMenuFolder());
    std::string unopened, unopenedWhy;
    if (!path.currentFolder.empty()) {
        // An empty answer means the folder can be opened. Otherwise the folder from the settings
        // stays current, and the reason is kept for a message once the window is up.
        unopenedWhy = FolderProblem(path.currentFolder);
        if (unopenedWhy.empty())
            CurrentFolder() = path.currentFolder;
        else
            unopened = path.currentFolder;
    }
    s.fileToSelect = path.fileToSelect;
    s.fileArgument = path.fileArgument;

    s.clearMark = FALSE;
    const SwitchPlan switches = ReadSwitches(rest);
    if (switches.registration) return FALSE;
    // Other programs find the browser's class by its rows.
    m_server.UpdateRegistry(TRUE);
    if (switches.serverMark) {
        // clearMark is handed out once: CMainFrame::OnServerMessage answers 1 to the first query
        // and resets it.
        s.serverMode = TRUE;
        s.clearMark = TRUE;
    }
    // A first start: a window laid out for the screen, not the small default.
    if (s.firstStart && !s.serverMode) {
        // The rectangle is preset so that the layout still has a usable area if the system query
        // fails.
        RECT work{0, 0, 1024, 768};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        FirstWindowLayout(Settings(), work);
    }
    if (!ProcessShellCommand(cmd) || !m_pMainWnd) return FALSE;
    m_started = TRUE;

    if (s.serverMode) {
        // Server mode puts the main frame far outside common screen sizes. Clients move and show
        // the in-place frame instead.
        m_pMainWnd->MoveWindow(CRect(4000, 4000, 4200, 4200));
        m_pMainWnd->ShowWindow(SW_SHOWNORMAL);
    } else {
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        ::GetWindowPlacement(m_pMainWnd->m_hWnd, &wp);
        const RECT window = PlaceFromSettings(wp, ::GetParent(m_pMainWnd->m_hWnd));
        ::SetWindowPlacement(m_pMainWnd->m_hWnd, &wp);
        m_pMainWnd->ShowWindow(int(wp.showCmd));
        // Only a normal window is moved. Moving a maximised one would change its size while it
        // still counts as maximised.
        if (wp.showCmd == SW_SHOWNORMAL) m_pMainWnd->MoveWindow(window);
    }
    m_pMainWnd->UpdateWindow();
    // On the bus once the window answers: a client that sees the name can steer it.
    KvServeRegisteredMessages(m_pMainWnd->m_hWnd, "KavrenMediaOA");
    KvBusClaimInstance(kBusProduct);
    if (CKMExplorerDoc* doc = TheDocument())
        if (CKAdresarView* tree = doc->TreeView()) tree->ShowSelection();
    s.startingUp = FALSE;

    if (!unopened.empty()) {
        CString format, text;
        format.LoadString(IDS_FOLDER_NOT_OPENED);
        text.Format(format, unopened.c_str(), unopenedWhy.c_str());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    if (s.fileArgument.size() > 2) {
        const size_t dot = s.fileArgument.find_last_of('.');
        // The extension is compared without regard to case, so "trip.INI" starts the slide show.
        // The command is posted and therefore runs once the message loop does, after InitInstance
        // has returned.
        if (dot != std::string::npos && strcasecmp(s.fileArgument.c_str() + dot, ".ini") == 0) {
            m_pMainWnd->PostMessage(WM_COMMAND, ID_SLIDE_SHOW_FILE);
            m_postedSlideShow = TRUE;
        }
    }
    if (!s.serverMode) warnWithoutPlayback();
    registerServerProgram("KavrenMediaExplorerPrint4.Document", "kmeprint");
    registerServerProgram("KPV.Document", "kviewer");
    return TRUE;
}

int KMExplorer::ExitInstance()
{
    // A start-up that ended early (a registration switch, no window) leaves
    // the settings as they were.
    if (m_started)
        SaveSettings();
    else
        ReleaseDrawingResources();
    // The state object outlives this call, so its lists are emptied here by hand.
    State().history = FolderHistory{};
    State().conversionTargets.clear();
    State().targetFolders.clear();
    MediaDone();
    freeVectors();
    return CWinApp::ExitInstance();
}

void KMExplorer::OnAppAbout()
{
    CKMEAboutDlg dlg(m_pMainWnd);
    dlg.DoModal();
}

} // namespace kme
