// The print program's application object (see app.h).
#include "app.h"

#include "bus_server.h"
#include "doc.h"
#include "frame.h"
#include "print_state.h"
#include "res/resource.h"
#include "view.h"

#include "gifanim/app_shell.h"
#include "kmf/runtime/res_loader.h"
#include "kvl32c.h"
#include "win/bus.h"
#include "win/com.h"
#include "win/gdi_text.h"
#include "win/module.h"
#include "win/registry.h"

#include <cctype>
#include <cstring>

namespace kmeprint {

namespace {

// Runs the print program from start to shut-down. InitInstance loads the resource library first,
// then OLE, the settings and the document template, and after that takes one of three ways: serve
// automation without a window, change the registration and leave, or show the main frame. The
// settings live in AppState(). g_normalRect is a copy of the window rectangle held there, and the
// shell profile points to it, so it has to be refreshed before kgs::SaveAppWindowPlacement is
// called.
constexpr const char* kComponentKey = "SOFTWARE\\KAVREN\\Kavren Media Explorer Print 4";
constexpr const char* kOldComponentKey = "SOFTWARE\\KAVREN\\Kavren Media Explorer Print";

// Left, top, right, bottom. The constructor gives the shell profile a pointer to it, so it must
// outlive the application object; the values equal the defaults in LoadPrintSettings.
RECT g_normalRect{10, 10, 410, 410};

// CLSID_KMEPrintDocument gives CLSID\{3672F1ED-9EA1-48AB-B960-B2802D97E0B6}: 44 characters and the
// terminator, which fit the buffer of 64.
std::string classKey(const GUID& clsid)
{
    char text[64] = {};
    std::snprintf(text, sizeof text, "CLSID\\{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", clsid.Data1,
                  clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1], clsid.Data4[2], clsid.Data4[3],
                  clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
    return text;
}

void setDefaultAndPath(HKEY key, const std::string& path)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(path.c_str());
    ::RegSetValueExA(key, nullptr, 0, REG_SZ, bytes, DWORD(path.size() + 1));
    ::RegSetValueExA(key, "Path", 0, REG_SZ, bytes, DWORD(path.size() + 1));
}

} // namespace

std::string ProgramFolder()
{
    // The program lies in the module folder with its resources and template.
    const char* folder = kvModuleFolder();
    // A null or empty module folder becomes ".", so path is not empty when back() is read, and the
    // result ends in a slash that callers can append to.
    std::string path = folder && *folder ? folder : ".";
    if (path.back() != '/') path += '/';
    return path;
}

PrintSwitches ScanPrintSwitches(const std::vector<std::string>& args)
{
    PrintSwitches found;
    for (const std::string& a : args) {
        // Needs a sign and at least one character after it, which also makes rest[0] below valid.
        if (a.size() < 2 || (a[0] != '-' && a[0] != '/')) continue;
        std::string rest = a.substr(1);
        // The cast keeps bytes above 127 from reaching tolower as negative values, for which it is
        // undefined.
        for (char& c : rest) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (rest == "regserver") found.registerServer = TRUE;
        if (rest == "unregserver") found.unregisterServer = TRUE;
        // Only the first letter after the sign counts; an absolute path
        // ("/x/photo.png") names a file, not the mark.
        if (rest[0] == 'x' && a.find('/', 1) == std::string::npos) found.mark = TRUE;
    }
    return found;
}

void RegisterPrintMessages()
{
    // BroadcastPrintMessage posts entries 0 and 1 and skips a zero entry, so this has to run
    // before those messages can go out.
    for (int i = 0; i < kPrintMessageCount; ++i) g_printMessages[i] = ::RegisterWindowMessageA(kPrintMessageNames[i]);
}

void LoadPrintSettings()
{
    PrintAppState& s = AppState();
    // The state starts from its reset values here, so InitInstance sets startingUp and
    // automationMode only after this call.
    ResetAppState();
    s.programFolder = ProgramFolder();
    // Opened and closed at once: the call makes sure the Settings key exists before the values are
    // read.
    HKEY key = nullptr;
    ::RegCreateKeyExA(HKEY_CURRENT_USER, kgs::AppRegKeyPath("Settings").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr);
    if (key) ::RegCloseKey(key);
    s.normalLeft = kgs::LoadAppRegInt("Settings", "WindowNormalPosLeft", 10, 0, 0);
    s.normalRight = kgs::LoadAppRegInt("Settings", "WindowNormalPosRight", 410, 0, 0);
    s.normalTop = kgs::LoadAppRegInt("Settings", "WindowNormalPosTop", 10, 0, 0);
    s.normalBottom = kgs::LoadAppRegInt("Settings", "WindowNormalPosBottom", 410, 0, 0);
    s.markFlag = TRUE;
    s.guiFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    // The bold font is the GUI font at weight 700. The program owns it and deletes it in
    // SavePrintSettings; the stock font is not deleted.
    LOGFONTA lf{};
    if (::GetObjectA(s.guiFont, sizeof lf, &lf)) {
        lf.lfWeight = 700;
        s.boldGuiFont = ::CreateFontIndirectA(&lf);
    }
}

void SavePrintSettings()
{
    PrintAppState& s = AppState();
    if (s.boldGuiFont) {
        ::DeleteObject(s.boldGuiFont);
        s.boldGuiFont = nullptr;
    }
    g_normalRect = RECT{s.normalLeft, s.normalTop, s.normalRight, s.normalBottom};
    kgs::SaveAppWindowPlacement();
}

void RegisterPrintProgram()
{
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, classKey(CLSID_KMEPrintOld).c_str());
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOldComponentKey);
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kComponentKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        // The program's full path from the module folder.
        setDefaultAndPath(key, ProgramFolder() + "kmeprint");
        ::RegCloseKey(key);
    }
}

void UnregisterPrintProgram()
{
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, classKey(CLSID_KMEPrintDocument).c_str());
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, kComponentKey);
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgId);
}

CCmdTarget* CPrintServer::OnCreateObject()
{
    // Without a template no object is handed out. FALSE opens the new, unnamed document without
    // showing its window.
    if (!m_pDocTemplate) return nullptr;
    return m_pDocTemplate->OpenDocumentFile(nullptr, FALSE);
}

CKMEPrintApp::CKMEPrintApp() : CWinApp("Kavren Media Explorer Print 4")
{
    kgs::AppShellProfile profile;
    profile.productKey = "SOFTWARE\\KAVREN\\Kavren Media Explorer Print 4";
    profile.stripFile = "appimgs.dat";
    profile.lockBreakLoad = FALSE;
    profile.normalRect = &g_normalRect;
    kgs::SetAppShellProfile(profile);
}

CKMEPrintApp::~CKMEPrintApp()
{
    delete m_template;
    if (m_hResources) resDone(m_hResources);
}

BOOL CKMEPrintApp::InitInstance()
{
    // 1.-3.
    if (FAILED(resInitFromName("KMEPrintRes", &m_hResources)) || !m_hResources) return FALSE;
    // From here strings load from the resource library, which the message for a failed
    // OleInitialize already needs.
    AfxSetResourceHandle(m_hResources);
    KVLInitLibraries();
    if (FAILED(::OleInitialize(nullptr))) {
        ShowMessage(MB_OK | MB_ICONSTOP, IDS_OLE_FAILED);
        return FALSE;
    }
    // 4.-7.
    SetRegistryKey("KAVREN");
    LoadPrintSettings();
    RegisterPrintMessages();
    LoadStdProfileSettings(0);
    // 8.
    auto* tmpl = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKMEPrintDoc), RUNTIME_CLASS(CMainFrame),
                                        RUNTIME_CLASS(CKMEPrintView));
    AddDocTemplate(tmpl);
    m_template = tmpl;
    m_server.ConnectTemplate(CLSID_KMEPrintDocument, tmpl, TRUE);
    PrintAppState& s = AppState();
    // 9.
    CCommandLineInfo cmd;
    std::vector<std::string> args;
    for (size_t i = 0; i < m_args.size(); ++i) args.push_back(m_args[i].str());
    const PrintSwitches switches = ScanPrintSwitches(args);
    ParseCommandLine(cmd);
    // Started by OLE: no frame is created here, and markFlag keeps the TRUE that LoadPrintSettings
    // gave it, because the reset further down is not reached.
    if (cmd.m_bRunEmbedded || cmd.m_bRunAutomated) {
        COleObjectFactory::RegisterAll();
        s.automationMode = TRUE;
        KvBusServeAutomation();
        ServePrintMessages();
        // The name is claimed last, so a client that waits for it finds the objects already
        // served.
        KvBusClaimInstance(kBusProduct);
        return TRUE;
    }
    // 10.
    m_server.UpdateRegistry(TRUE);
    COleObjectFactory::UpdateRegistryAll(TRUE);
    // Keeps the frame hidden while ProcessShellCommand creates it, until its rectangle has been
    // fitted below.
    m_nCmdShow = SW_HIDE;
    s.startingUp = TRUE;
    // Returning FALSE ends the program before a window exists. With both switches given, only the
    // registration is carried out.
    if (switches.registerServer) {
        RegisterPrintProgram();
        return FALSE;
    }
    if (switches.unregisterServer) {
        UnregisterPrintProgram();
        return FALSE;
    }
    // The framework's own switches that end the program.
    if (cmd.m_nShellCommand == CCommandLineInfo::AppRegister || cmd.m_nShellCommand == CCommandLineInfo::AppUnregister)
        return FALSE;
    // 11. Switches of the print program are no files for the framework.
    cmd.m_nShellCommand = CCommandLineInfo::FileNew;
    // Files named on the command line are not opened; the program starts with an empty document.
    cmd.m_strFileName.Empty();
    if (!ProcessShellCommand(cmd) || !m_pMainWnd) return FALSE;
    // 12.
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ::GetWindowPlacement(m_pMainWnd->m_hWnd, &wp);
    LONG minmax[4] = {s.minX, s.minY, s.maxX, s.maxY};
    kgs::FitRectToScreen(&minmax[0], &minmax[1], &minmax[2], &minmax[3]);
    wp.ptMinPosition = POINT{minmax[0], minmax[1]};
    wp.ptMaxPosition = POINT{minmax[2], minmax[3]};
    LONG l = s.normalLeft, t = s.normalTop, r = s.normalRight, b = s.normalBottom;
    kgs::FitRectToScreen(&l, &t, &r, &b);
    // The fitted values go back into the state, since SavePrintSettings builds g_normalRect from
    // it at the end.
    s.normalLeft = l, s.normalTop = t, s.normalRight = r, s.normalBottom = b;
    g_normalRect = RECT{l, t, r, b};
    kgs::SaveAppWindowPlacement();
    wp.flags = 0;
    wp.showCmd = SW_SHOWNORMAL;
    wp.rcNormalPosition = RECT{l, t, l + kFrameSize, t + kFrameSize};
    ::SetWindowPlacement(m_pMainWnd->m_hWnd, &wp);
    // Whatever the stored rectangle says, the frame keeps its own size.
    ::SetWindowPos(m_pMainWnd->m_hWnd, nullptr, l, t, kFrameSize, kFrameSize, SWP_NOZORDER | SWP_NOACTIVATE);
    m_pMainWnd->ShowWindow(SW_SHOWNORMAL);
    s.windowShown = SW_SHOWNORMAL;
    // 13.
    s.startingUp = FALSE;
    s.markFlag = FALSE;
    ServePrintMessages();
    KvBusClaimInstance(kBusProduct);
    // Without the mark switch the user is told to start from the browser, but the program keeps
    // running with markFlag FALSE. With "-x" the flag is set again and no message appears.
    if (m_args.empty() || !switches.mark) {
        ShowMessage(MB_OK | MB_ICONINFORMATION, IDS_START_FROM_BROWSER);
    } else {
        s.markFlag = TRUE;
    }
    return TRUE;
}

int CKMEPrintApp::ExitInstance()
{
    KVLFreeLibraries();
    SavePrintSettings();
    return CWinApp::ExitInstance();
}

} // namespace kmeprint
