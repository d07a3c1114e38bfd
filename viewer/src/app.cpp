// The viewer's application object (see app.h).
#include "app.h"

#include "app_services.h"
#include "dialogs.h"
#include "doc.h"
#include "frame.h"
#include "libraries.h"
#include "view.h"
#include "viewer_state.h"
#include "win/memory.h"

#include "kbl32c.h"
#include "kmf/runtime/res_loader.h"
#include "res/resource.h"
#include "win/bus.h"
#include "win/com.h"
#include "win/registry.h"
#include "win/module.h"
#include "win/xdg.h"

#include <QStandardPaths>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace kpv {

// Holds zeros until RegisterViewerMessages has run, so nothing may compare a message with these
// entries before that. Entry i belongs to kRegisteredMessageNames[i]; the two arrays have to keep
// the same order and length.
UINT g_registeredMessages[10] = {};

void RegisterViewerMessages()
{
    for (int i = 0; i < 10; ++i) g_registeredMessages[i] = ::RegisterWindowMessageA(kRegisteredMessageNames[i]);
}

// The result ends with a slash, so callers may append a file name directly: "/opt/suite/viewer"
// gives "/opt/suite/". A failed call, or a path without a slash, gives "./", the current folder.
std::string ProgramFolder()
{
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    // A return value equal to the buffer size means a truncated path. It is dropped whole, as a
    // cut path could name a wrong folder.
    std::string p(path, n < sizeof path ? n : 0);
    const size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

// ---- settings ------------------------------------------------------------------------------------

namespace {

struct SettingValue {
    const char* name;
    int* value;
};

// Loading and saving both walk this one table, so a setting added here is read and written under
// the same name. The pointers lead straight into the shared state: storing through one changes the
// viewer's state at once.
std::vector<SettingValue> settingValues()
{
    ViewerState& s = State();
    return {
        {"ColorBackground", reinterpret_cast<int*>(&s.background)},
        {"ShowState", &s.showState},
        {"WindowNormalPosLeft", reinterpret_cast<int*>(&s.normalRect.left)},
        {"WindowNormalPosRight", reinterpret_cast<int*>(&s.normalRect.right)},
        {"WindowNormalPosTop", reinterpret_cast<int*>(&s.normalRect.top)},
        {"WindowNormalPosBottom", reinterpret_cast<int*>(&s.normalRect.bottom)},
        {"TopMost", &s.topMost},
        {"ScanNumber", &s.scanNumber},
        {"EffectsLastShow", &s.effectsLastShow},
    };
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty folder stays empty, so that an unset path never turns into "/", the root.
std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

} // namespace

// The order matters: the state is reset before anything is filled in, and programFolder has to be
// set before InitUserDataFolder, which tries it as its first candidate. The result is that of
// InitUserDataFolder alone; a setting that could not be read does not count as a failure.
BOOL LoadViewerSettings()
{
    ViewerState& s = State();
    ResetState();
    s.programFolder = ProgramFolder();
    // settingValues hands out COLORREF and LONG members as int pointers, which works only while
    // the sizes agree.
    static_assert(sizeof(COLORREF) == sizeof(int) && sizeof(LONG) == sizeof(int));
    // Created when missing; a missing or unreadable value keeps its default.
    HKEY key = nullptr;
    ::RegCreateKeyExA(HKEY_CURRENT_USER, AppRegKeyPath("Settings").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr);
    if (key) ::RegCloseKey(key);
    // The value now in the state is passed as the fallback, so defaults must be in place before
    // this loop.
    for (const SettingValue& v : settingValues()) *v.value = LoadAppRegInt("Settings", v.name, *v.value, 0, 0);
    s.dialogFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // The bold font is the GUI font with only its weight changed. Unlike the stock font it is
    // owned by the viewer, and SaveViewerSettings deletes it.
    LOGFONTA lf{};
    if (::GetObjectA(s.dialogFont, sizeof lf, &lf)) {
        lf.lfWeight = 700;
        s.boldDialogFont = ::CreateFontIndirectA(&lf);
    }
    return InitUserDataFolder();
}

// Besides storing the values this ends the life of the bold font, so it belongs at the end of the
// run. The font goes first because an external slide show returns early, leaving the stored
// settings as they were.
void SaveViewerSettings()
{
    ViewerState& s = State();
    if (s.boldDialogFont) {
        ::DeleteObject(s.boldDialogFont);
        s.boldDialogFont = nullptr;
    }
    if (s.externalSlideShow) return;
    for (const SettingValue& v : settingValues()) SaveAppRegInt("Settings", v.name, *v.value);
}

BOOL IsFolderWritable(const char* folder)
{
    // As this process may write (its effective ids and rights), not as the
    // real user could.
    return folder && *folder && isFolder(folder) && ::faccessat(AT_FDCWD, folder, W_OK, AT_EACCESS) == 0;
}

// With a data home of "/home/me/.local/share" this gives "/home/me/.local/share/kavren/". An empty
// result tells InitUserDataFolder that there is no such candidate.
std::string UserDataCandidate()
{
    const std::string base = kvXdgDataHome();
    if (base.empty()) return std::string();
    return withSlash(base) + "kavren/";
}

// A stored path is kept as long as it is a folder. Otherwise the program folder is tried, then the
// user's own data folder, and the first writable one is stored, so that the next start finds it
// without searching.
BOOL InitUserDataFolder()
{
    ViewerState& s = State();
    const std::string stored = LoadAppRegString("Preferences", "UserDataPath", "");
    if (!stored.empty() && isFolder(stored)) {
        s.userDataFolder = withSlash(stored);
        return TRUE;
    }
    std::string chosen;
    for (int i = 0; i < 2 && chosen.empty(); ++i) {
        std::string candidate = i == 0 ? s.programFolder : UserDataCandidate();
        if (candidate.empty()) return FALSE;
        candidate = withSlash(candidate);
        // Only the user's folder is created on demand. The error code keeps a failure from
        // throwing; the writability test below then turns the candidate down.
        if (i == 1) {
            std::error_code ec;
            std::filesystem::create_directories(candidate, ec);
        }
        if (IsFolderWritable(candidate.c_str())) chosen = candidate;
    }
    if (chosen.empty()) {
        ShowMessage(MB_ICONWARNING, IDS_NO_USER_FOLDER);
        return FALSE;
    }
    s.userDataFolder = chosen;
    SaveAppRegString("Preferences", "UserDataPath", chosen.c_str());
    return TRUE;
}

// The folder is created if needed, but only its last level, so the parent must exist. The state
// and the stored path change only after the folder has proved writable; a refused folder leaves
// both as they were.
BOOL SetUserDataPath(const char* folder)
{
    ViewerState& s = State();
    if (!folder || !*folder) return FALSE;
    const std::string old = s.userDataFolder;
    const std::string next = withSlash(folder);
    std::error_code ec;
    std::filesystem::create_directory(next, ec);
    if ((ec && !isFolder(next)) || !IsFolderWritable(next.c_str())) {
        ShowMessage(MB_ICONWARNING, IDS_NO_USER_FOLDER);
        s.userDataFolder = old;
        return FALSE;
    }
    s.userDataFolder = next;
    if (ShowMessage(MB_ICONQUESTION | MB_YESNO, IDS_COPY_PLUGIN_LIST) == IDYES) {
        // Both folder strings end with a slash, so the file name can be appended as it is.
        const std::filesystem::path from = old + "KMEPlugIns.ini", to = next + "KMEPlugIns.ini";
        // The question about replacing is asked only when the target exists; the empty branch is
        // the answer "no". The new folder is taken whether or not the list is copied.
        if (std::filesystem::exists(to) &&
            ShowMessage(MB_ICONQUESTION | MB_YESNO, IDS_REPLACE_FILE, to.c_str()) != IDYES) {
        } else {
            std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
        }
    }
    SaveAppRegString("Preferences", "UserDataPath", next.c_str());
    return TRUE;
}

// The capacity must leave room for the closing zero. When it does not, the buffer is left
// untouched and FALSE is returned.
BOOL GetPlugInListPath(char* buffer, size_t capacity)
{
    const std::string path = State().userDataFolder + "KMEPlugIns.ini";
    if (!buffer || capacity < path.size() + 1) return FALSE;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return TRUE;
}

short LoadImageFromBundle(HWND window, int index, BOOL morvane)
{
    const std::string path = withSlash(State().programFolder) + (morvane ? "morvimgs.dat" : "kmeimgs.dat");
    return LoadStripImage(window, path.c_str(), index);
}

// ---- switches --------------------------------------------------------------------------------------

namespace {

// A slash starts a switch only when the argument names no existing file or
// folder: absolute paths begin with a slash here.
// A slash starts a switch only where no file of that name exists and the
// word after it is not the first folder of a longer path: "/C", "/S:/scans"
// and "/x" are switches, "/tmp/missing.png" is a file that is not there.
bool isSwitch(const CString& a)
{
    if (a.GetLength() < 2) return false;
    if (a[0] == '-') return true;
    if (a[0] != '/') return false;
    struct stat st {};
    if (::stat(a, &st) == 0) return false;
    const std::string text = a.str();
    // The slash after the first one decides: in "/S:/scans" it stands at 3, which still makes a
    // switch, while in "/tmp/missing.png" it stands at 4, which makes a path.
    const size_t next = text.find('/', 1);
    return next == std::string::npos || next <= 3;
}

// Compares the whole word after the first character, in any case, so "/PT" matches and "/print"
// does not. The first character is not looked at; InitInstance has checked it for a slash.
bool isFrameworkFlag(const CString& a)
{
    static const char* const flags[] = {"p",        "pt",        "dde",        "Embedding",  "Automation",
                                        "Register", "Regserver", "Unregister", "Unregserver"};
    for (const char* f : flags)
        if (a.GetLength() > 1 && a.Mid(1).CompareNoCase(f) == 0) return true;
    return false;
}

} // namespace

BOOL HasRegistrationSwitch(const std::vector<CString>& args)
{
    for (const CString& a : args) {
        if (!isSwitch(a)) continue;
        CString rest = a.Mid(1);
        rest.MakeLower();
        if (rest == "regserver" || rest == "unregserver") return TRUE;
    }
    return FALSE;
}

// The first letter alone selects the switch. Converts and scans are counted, since InitInstance
// posts one command for each, but there is a single scan folder: with "/S:/a /S:/b" scans is 2 and
// the folder is "/b".
SwitchPlan ReadSwitches(const std::vector<CString>& args)
{
    SwitchPlan plan;
    for (const CString& a : args) {
        if (!isSwitch(a)) continue;
        const CString rest = a.Mid(1);
        // isSwitch lets through only arguments of two or more characters, so rest has a first one.
        // The cast is needed because toupper is undefined for negative char values.
        switch (std::toupper(static_cast<unsigned char>(rest[0]))) {
        case 'C': ++plan.converts; break;
        case 'S': {
            std::string folder = rest.str();
            // For "/S:/scans" the text here is "S:/scans", and cutting two characters leaves
            // "/scans". A closing quote left over from the command line is removed next.
            if (folder.size() > 3 && folder[1] == ':') folder = folder.substr(2);
            if (!folder.empty() && folder.back() == '"') folder.pop_back();
            plan.scanFolder = folder;
            ++plan.scans;
            break;
        }
        case 'X': plan.mark = TRUE; break;
        default: break;
        }
    }
    return plan;
}

// ---- placement ------------------------------------------------------------------------------------

RECT PlaceFromSettings(WINDOWPLACEMENT& wp, HWND parent)
{
    // Fills the placement for this window and prepares the state for the next one. The caller gets
    // this window's rectangle, not the shifted one left in the state.
    ViewerState& s = State();
    wp.flags = 0;
    wp.showCmd = UINT(s.showState);
    // The two positions are fitted as the corners of one rectangle. This works on copies, so the
    // state keeps its own values.
    LONG minmax[4] = {s.minPosition.x, s.minPosition.y, s.maxPosition.x, s.maxPosition.y};
    FitRectToScreen(&minmax[0], &minmax[1], &minmax[2], &minmax[3]);
    wp.ptMinPosition = POINT{minmax[0], minmax[1]};
    wp.ptMaxPosition = POINT{minmax[2], minmax[3]};
    // A reference: fitting and shifting both write into the state. The copy for this window must
    // therefore be taken between the two calls, and the placement saved after the shift.
    RECT& n = s.normalRect;
    FitRectToScreen(&n.left, &n.top, &n.right, &n.bottom);
    const RECT window = n;
    OffsetRectForCascade(&n.left, &n.top, &n.right, &n.bottom);
    SaveAppWindowPlacement();
    // A top-level viewer does not start minimized, even if it was last closed that way. The
    // state's showState is not changed by this.
    if (wp.showCmd == SW_SHOWMINIMIZED && !parent) wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = window;
    return window;
}

// ---- the application ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CKPVApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_OPEN, OnViewerFileOpen)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_HELP_CMD, OnHelpCommand)
ON_COMMAND(ID_HELP_FINDER_CMD, OnHelpCommand)
ON_COMMAND(ID_DEFAULT_HELP_CMD, OnHelpCommand)
ON_COMMAND(ID_FILE_PRINT_SETUP_CMD, OnFilePrintSetup)
END_MESSAGE_MAP()

CKPVApp::CKPVApp() : CWinApp("Kavren Viewer 4")
{
    SetViewerShellProfile();
}

CKPVApp::~CKPVApp()
{
    if (m_printerNames) ::GlobalFree(m_printerNames);
    if (m_printerMode) ::GlobalFree(m_printerMode);
    // The application owns the template it added; the class object lets go
    // of it first.
    m_server.ConnectTemplate(CLSID_KPVDocument, nullptr, FALSE);
    for (CDocTemplate* t : m_templates) delete t;
    // The pointers in the list are dead now, and the base class destructor still runs after this
    // body.
    m_templates.clear();
    if (m_hResources) resDone(m_hResources);
}

BOOL CKPVApp::InitInstance()
{
    ViewerState& s = State();
    // The resources come first because the message texts are taken from them. Without them no
    // message can be shown, so the start ends silently.
    if (FAILED(resInitFromName("KViewerRes", &m_hResources)) || !m_hResources) return FALSE;
    AfxSetResourceHandle(m_hResources);
    Vectors().Init();
    if (FAILED(::OleInitialize(nullptr))) {
        ShowMessage(MB_OK, IDS_OLE_FAILED);
        return FALSE;
    }
    // Objects of the suite's other programs (the file dialogs' viewer, ...)
    // come from their own processes over the session bus.
    KvBusInstallLocalServers();
    // The framework keeps its profile data under this key, so it must be set before
    // LoadStdProfileSettings reads the list of recent files.
    SetRegistryKey("KAVREN");
    LoadViewerSettings();
    RegisterViewerMessages();
    LoadStdProfileSettings(5);

    auto* tmpl = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKPVDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CKPVView));
    AddDocTemplate(tmpl);
    m_server.ConnectTemplate(CLSID_KPVDocument, tmpl, FALSE);

    // Viewer switches beginning with a slash are no file names for the framework.
    const std::vector<CString> all = m_args;
    std::vector<CString> framework;
    // Drops "/C" or "/S:/scans" but keeps "/pt" and real paths. ParseCommandLine takes its
    // arguments from m_args, so the filtered list is put there for the call and the full one
    // restored afterwards.
    for (const CString& a : all)
        if (!(a.GetLength() > 1 && a[0] == '/' && isSwitch(a) && !isFrameworkFlag(a))) framework.push_back(a);
    CCommandLineInfo cmd;
    m_args = framework;
    ParseCommandLine(cmd);
    m_args = all;
    // Started for a client: no window is placed and no viewer switch is read. Documents come
    // later, through CViewerServer::OnCreateObject.
    if (cmd.m_bRunEmbedded || cmd.m_bRunAutomated) {
        COleObjectFactory::RegisterAll();
        s.serverMode = TRUE;
        // Served before the name is claimed: a client that sees the name finds the object.
        KvBusServeAutomation();
        KvBusClaimInstance(kBusProduct);
        return TRUE;
    }
    m_server.UpdateRegistry(TRUE);
    // ProcessShellCommand creates the main window. It stays hidden until its stored placement is
    // set, so it does not appear in one place and jump to another.
    m_nCmdShow = SW_HIDE;
    s.startingUp = TRUE;
    s.clearMark = FALSE;
    if (HasRegistrationSwitch(all)) return FALSE;
    if (cmd.m_nShellCommand == CCommandLineInfo::AppRegister || cmd.m_nShellCommand == CCommandLineInfo::AppUnregister)
        return FALSE;
    // The printer's names must be in the state before ProcessShellCommand, which carries out the
    // print command.
    if (cmd.m_nShellCommand == CCommandLineInfo::FilePrintTo) {
        s.printToDriver = cmd.m_strDriverName.str();
        s.printToDevice = cmd.m_strPrinterName.str();
        s.printToPort = cmd.m_strPortName.str();
    }
    if (!ProcessShellCommand(cmd)) return FALSE;
    if (!m_pMainWnd) return FALSE;

    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ::GetWindowPlacement(m_pMainWnd->m_hWnd, &wp);
    const RECT window = PlaceFromSettings(wp, ::GetParent(m_pMainWnd->m_hWnd));
    ::SetWindowPlacement(m_pMainWnd->m_hWnd, &wp);
    m_pMainWnd->ShowWindow(int(wp.showCmd));
    if (wp.showCmd == SW_SHOWNORMAL) m_pMainWnd->MoveWindow(window);

    s.startingUp = FALSE;
    s.clearMark = FALSE;
    const SwitchPlan plan = ReadSwitches(all);
    // Posted, not sent, so the commands run from the message loop after the start is complete.
    // Converts are queued before scans whatever their order on the command line.
    for (int i = 0; i < plan.converts; ++i) m_pMainWnd->PostMessage(WM_COMMAND, ID_CONVERT_EXPORT);
    if (plan.scans) s.scanFolder = plan.scanFolder;
    for (int i = 0; i < plan.scans; ++i) m_pMainWnd->PostMessage(WM_COMMAND, ID_SCAN);
    if (plan.mark) s.clearMark = TRUE;
    KvBusClaimInstance(kBusProduct);
    return TRUE;
}

// The template is the one InitInstance connected; once the application's destructor has
// disconnected it, no object is made. The null path asks for a new, empty document and FALSE keeps
// its window hidden.
CCmdTarget* CViewerServer::OnCreateObject()
{
    if (!m_pDocTemplate) return nullptr;
    return m_pDocTemplate->OpenDocumentFile(nullptr, FALSE);
}

int CKPVApp::ExitInstance()
{
    SaveViewerSettings();
    Vectors().Free();
    return CWinApp::ExitInstance();
}

// Accepts a file that either the bitmap or the vector library recognises; the vector library is
// asked only when the first declines. The details they return are not used here.
CDocument* CKPVApp::OpenDocumentFile(LPCSTR path)
{
    if (!CheckOpenable(path)) return nullptr;
    FileInfoRecord info{};
    VectorInfo vector{};
    if (!KBLGetInfoFile(path, &info) && !Vectors().GetInfoFile(path, &vector)) {
        ShowMessage(MB_OK, IDS_FILE_UNKNOWN, path);
        return nullptr;
    }
    // The new picture is read before the framework replaces the document:
    // a file that cannot be read leaves the shown picture, where a failed
    // open would leave the document empty.
    if (CKPVDoc* doc = TheDocument()) {
        // The picture travels from this read to the framework's open through the document: held
        // before the open and dropped after it, so that a leftover cannot turn up in a later open.
        // Without a document there is nothing to protect and the framework opens the file
        // directly.
        PictureRead read;
        const ReadResult result = doc->ReadPictureFile(path, &read);
        if (result != ReadResult::read) {
            TellNotRead(result, path, read);
            return nullptr;
        }
        doc->HoldReadPicture(read);
    }
    CDocument* opened = CWinApp::OpenDocumentFile(path);
    // Not taken when the question to save the shown picture was cancelled.
    if (CKPVDoc* doc = TheDocument()) doc->DropReadPicture();
    return opened;
}

// Built from the program's own name and the resource library's extension: a program "viewer" with
// a library ending in ".deu" gives "viewer.deu.chm" in the program folder, and with ".dll" in any
// case it gives "viewer.chm".
std::string CKPVApp::HelpFilePath() const
{
    std::string ext;
    char path[MAX_PATH] = {};
    if (m_hResources && ::GetModuleFileNameA(m_hResources, path, sizeof path)) {
        const char* dot = std::strrchr(path, '.');
        // A language pack's extension names the pages' language; the
        // single-language library has none.
        if (dot && strcasecmp(dot, ".dll") != 0) ext = dot;
    }
    char self[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, self, sizeof self);
    std::string base = std::string(self, n < sizeof self ? n : 0);
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    return withSlash(State().programFolder) + base + ext + ".chm";
}

namespace {

// The help pages: "<help file without .chm>/<context>.html", else its index.
BOOL openHelpPage(const std::string& helpFile, DWORD_PTR context, bool contents)
{
    // Cuts the four characters of ".chm": "viewer.chm" with context 12 leads to "viewer/12.html".
    std::string folder = helpFile;
    if (folder.size() > 4) folder.resize(folder.size() - 4);
    const std::string page = contents ? folder + "/index.html" : folder + "/" + std::to_string(context) + ".html";
    // Tested before the browser is started, so that WinHelp learns of a missing page and can turn
    // to the index.
    if (::access(page.c_str(), R_OK) != 0) return FALSE;
    return StartProgram({"/usr/bin/xdg-open", page}) == 0;
}

} // namespace

void CKPVApp::WinHelp(DWORD_PTR data, UINT)
{
    if (m_pMainWnd && m_pMainWnd->m_hWnd) {
        // Menus, mouse capture and similar modes are ended in the window and its children before
        // the help opens. The cancel messages are sent, so they have been handled by the time the
        // page is looked up.
        m_pMainWnd->PostMessage(WM_KICKIDLE);
        m_pMainWnd->SendMessage(WM_CANCELMODE);
        m_pMainWnd->SendMessageToDescendants(WM_CANCELMODE);
    }
    const std::string file = HelpFilePath();
    if (!openHelpPage(file, data, false)) openHelpPage(file, data, true);
}

void CKPVApp::OnHelpCommand()
{
    WinHelp(0, 0);
}

void CKPVApp::OnAppAbout()
{
    CViewerAboutDlg dlg(m_pMainWnd);
    dlg.DoModal();
}

void CKPVApp::OnViewerFileOpen()
{
    char file[260] = {};
    std::string initPath = LoadAppRegString("Dlgs\\FileOpenSave", "OpenInitPath", "");
    char folder[260] = {};
    // A stored path longer than the buffer is cut to 259 characters and still closed with a zero.
    std::snprintf(folder, sizeof folder, "%s", initPath.c_str());
    int filter = LoadAppRegInt("Dlgs\\FileOpenSave", "OpenFilter", 1, 0, 0);
    int preview = LoadAppRegInt("Dlgs\\FileOpenSave", "OpenPreview", 1, 0, 0);
    const CString title = LoadText(IDS_OPEN_TITLE);
    const int result = Dialogs().GetFileOpen(file, sizeof file, m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, 32775, title,
                                             folder, &filter, &preview);
    // The dialog gets the folder, filter and preview flag as in-out values. They are stored even
    // when no file was chosen, so the next dialog starts from them; the last byte of each buffer
    // is set to zero before it is read as text.
    folder[sizeof folder - 1] = 0;
    SaveAppRegString("Dlgs\\FileOpenSave", "OpenInitPath", folder);
    SaveAppRegInt("Dlgs\\FileOpenSave", "OpenFilter", filter);
    SaveAppRegInt("Dlgs\\FileOpenSave", "OpenPreview", preview);
    file[sizeof file - 1] = 0;
    if (result == 1) OpenDocumentFile(file);
}

} // namespace kpv
