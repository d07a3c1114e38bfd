// The application object, module state, profile, recent files and the command line.
#include "mfc/dialog.h"
#include "mfc/doc.h"
#include "mfc/filedlg.h"
#include "modal_idle.h"
#include "open_documents.h"
#include "tool_tips.h"
#include "win/debug.h"
#include "win/memory.h"
#include "win/module.h"
#include "win/profile.h"
#include "win/registry.h"
#include "win/user_qt.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <strings.h>
#include <unistd.h>

// ---- module state ----------------------------------------------------------------------------------------

namespace {
// Null means this thread uses the application's own state, so a new thread starts with that one
// until something sets another.
thread_local AFX_MODULE_STATE* t_moduleState = nullptr;
} // namespace

AFX_MODULE_STATE* AfxGetAppModuleState()
{
    // A function-local static is built on first use, so a global CWinApp object in any source file
    // can register itself here during static initialisation.
    static AFX_MODULE_STATE state;
    return &state;
}

AFX_MODULE_STATE* AfxGetModuleState()
{
    return t_moduleState ? t_moduleState : AfxGetAppModuleState();
}

AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state)
{
    // The value returned is the effective state and not the raw pointer, so it is never null.
    // Passing it back later restores the same behaviour, even when the thread had no state of its
    // own.
    AFX_MODULE_STATE* prev = AfxGetModuleState();
    t_moduleState = state;
    return prev;
}

// Saves the raw thread pointer, null included, so the destructor puts back exactly what was there.
// Nested objects unwind correctly because scopes end in reverse order; each must end on the thread
// that made it.
AFX_MAINTAIN_STATE::AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state) : m_pPrev(t_moduleState)
{
    t_moduleState = state;
}

AFX_MAINTAIN_STATE::~AFX_MAINTAIN_STATE()
{
    t_moduleState = m_pPrev;
}

HINSTANCE AfxGetInstanceHandle()
{
    AFX_MODULE_STATE* s = AfxGetModuleState();
    return s->m_hCurrentInstanceHandle ? s->m_hCurrentInstanceHandle : ::GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    AFX_MODULE_STATE* s = AfxGetModuleState();
    // Falls back in two steps: the module's resource handle, then its instance handle, then the
    // handle of the running program.
    return s->m_hCurrentResourceHandle ? s->m_hCurrentResourceHandle : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource)
{
    AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource;
}

CWinApp* AfxGetApp()
{
    return AfxGetModuleState()->m_pCurrentWinApp;
}

CWnd* AfxGetMainWnd()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT)
{
    CWinApp* app = AfxGetApp();
    CWnd* main = AfxGetMainWnd();
    // An icon is added only when the caller named none. A box that asks for a choice gets the
    // question mark and the rest the exclamation mark: MB_YESNO gives a question, plain MB_OK an
    // exclamation.
    if ((nType & MB_ICONMASK) == 0) {
        UINT buttons = nType & MB_TYPEMASK;
        nType |= (buttons == MB_OKCANCEL || buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? MB_ICONQUESTION
                                                                                              : MB_ICONEXCLAMATION;
    }
    return ::MessageBoxA(main ? main->m_hWnd : nullptr, lpszText, app ? app->m_pszAppName : nullptr, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    CString text;
    text.LoadString(nIDPrompt);
    return AfxMessageBox(text, nType, nIDHelp);
}

void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1)
{
    rString.LoadString(nIDS);
    // A null argument is inserted as empty text. With the string "Cannot open %1." and "a.txt" the
    // result is "Cannot open a.txt."
    rString.Replace("%1", lpsz1 ? lpsz1 : "");
}

// ---- command line -------------------------------------------------------------------------------------------

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL)
{
    CString p(pszParam);
    // Flags arrive without their '-' or '/', which ParseCommandLine strips, and are compared
    // without case. A later flag overrides the command of an earlier one; an unknown flag is
    // ignored.
    if (bFlag) {
        if (p.CompareNoCase("p") == 0) {
            m_nShellCommand = FilePrint;
        } else if (p.CompareNoCase("pt") == 0) {
            m_nShellCommand = FilePrintTo;
            m_nPrintToArgs = 0;
        } else if (p.CompareNoCase("dde") == 0) {
            m_nShellCommand = FileDDE;
        } else if (p.CompareNoCase("Embedding") == 0) {
            m_bRunEmbedded = TRUE;
            m_bShowSplash = FALSE;
            m_nShellCommand = FileNothing;
        } else if (p.CompareNoCase("Automation") == 0) {
            m_bRunAutomated = TRUE;
            m_bShowSplash = FALSE;
            m_nShellCommand = FileNothing;
        } else if (p.CompareNoCase("Register") == 0 || p.CompareNoCase("Regserver") == 0) {
            m_nShellCommand = AppRegister;
        } else if (p.CompareNoCase("Unregister") == 0 || p.CompareNoCase("Unregserver") == 0) {
            m_nShellCommand = AppUnregister;
        }
        return;
    }
    // The first plain argument is the document. It turns the default FileNew into FileOpen but
    // keeps a command a flag has set: "a.txt" alone opens, while "-p a.txt" stays FilePrint.
    if (m_strFileName.IsEmpty()) {
        m_strFileName = p;
        if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
        return;
    }
    if (m_nShellCommand == FilePrintTo) {
        CString* fields[] = {&m_strPrinterName, &m_strDriverName, &m_strPortName};
        // With "-pt a.txt P D Q" the file name is taken above, then P, D and Q fill the printer,
        // driver and port in that order. Further arguments are dropped.
        if (m_nPrintToArgs < 3) *fields[m_nPrintToArgs++] = p;
    }
}

// ---- recent files ---------------------------------------------------------------------------------------------

namespace {

// Gives one spelling per path so that lists and open documents can be compared as text.
// Backslashes become slashes, a relative name is resolved against the current directory, and "."
// and ".." are folded by text alone, so the file need not exist and links are not followed. In
// /home/u, "docs\..\a.txt" becomes "/home/u/a.txt". Empty or null input gives an empty string.
CString absolutePath(LPCSTR path)
{
    std::string s(path ? path : "");
    std::replace(s.begin(), s.end(), '\\', '/');
    if (s.empty()) return CString();
    std::error_code ec;
    auto abs = std::filesystem::absolute(std::filesystem::path(s), ec);
    if (ec) return CString(s);
    return CString(abs.lexically_normal().string());
}

} // namespace

// The size is held to 0..16, since the message map reserves 16 command ids for recent files. A
// size of 0 makes a list that stays empty.
CRecentFileList::CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize, int nMaxDispLen)
    : m_nStart(nStart), m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat),
      m_nMaxDisplayLength(nMaxDispLen), m_nSize(std::clamp(nSize, 0, 16))
{}

void CRecentFileList::Add(LPCSTR lpszPathName)
{
    CString path = absolutePath(lpszPathName);
    if (path.IsEmpty() || m_nSize == 0) return;
    // Removing an equal path before inserting keeps entries unique and moves a reopened file to
    // the front: adding c to a, b, c gives c, a, b. The oldest entry falls off when the list grows
    // past its size.
    m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
    m_files.insert(m_files.begin(), path);
    if (int(m_files.size()) > m_nSize) m_files.resize(size_t(m_nSize));
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex >= 0 && nIndex < GetCount()) m_files.erase(m_files.begin() + nIndex);
}

// Chooses the shortest form that still tells the file apart: the bare name in the current
// directory, the full path if it fits, a shortened path, then the name alone. FALSE means a bad
// index only; when nothing fits and bAtLeastName is not set, the result is TRUE with an empty
// name.
BOOL CRecentFileList::GetDisplayName(CString& strName, int nIndex, LPCSTR lpszCurDir, int nCurDir,
                                     BOOL bAtLeastName) const
{
    if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
    const CString& path = m_files[size_t(nIndex)];
    int slash = path.ReverseFind('/');
    CString dir = slash >= 0 ? path.Left(slash) : CString();
    CString name = path.Mid(slash + 1);
    if (lpszCurDir && nCurDir > 0) {
        // The directory's length is given by nCurDir. Trailing slashes are cut because dir, taken
        // from the left of the last slash, has none, and the two are compared as text.
        CString cur(lpszCurDir, nCurDir);
        while (cur.GetLength() > 1 && cur[cur.GetLength() - 1] == '/') cur = cur.Left(cur.GetLength() - 1);
        if (cur == dir) {
            strName = name;
            return TRUE;
        }
    }
    if (m_nMaxDisplayLength <= 0 || path.GetLength() <= m_nMaxDisplayLength) {
        strName = path;
        return TRUE;
    }
    // The first folder, "...", and the file name.
    int second = path.Find('/', 1);
    // For "/home/u/docs/a.txt" second is 5 and slash is 12, which gives "/home/.../a.txt". In
    // "/home/a.txt" both are 5, so there is no middle part to leave out.
    if (second > 0 && second < slash) {
        CString shortName = path.Left(second) + "/..." + path.Mid(slash);
        if (shortName.GetLength() <= m_nMaxDisplayLength) {
            strName = shortName;
            return TRUE;
        }
    }
    if (bAtLeastName) {
        strName = name;
        return TRUE;
    }
    strName.Empty();
    return TRUE;
}

// Rebuilds the list's part of the menu each time it is updated: the old items are deleted by id
// and the current files inserted at the position of the item being updated.
void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    HMENU menu = pCmdUI->m_pMenu;
    if (!menu) return;
    UINT first = ID_FILE_MRU_FILE1 + m_nStart;
    // Take out the items of the list that the menu shows now.
    for (int i = 0; i < m_nSize; ++i) ::DeleteMenu(menu, first + UINT(i), MF_BYCOMMAND);
    UINT pos = pCmdUI->m_nIndex;
    // The greyed placeholder carries the first id of the list, so the next update still finds an
    // item to start from and replaces it once there are files.
    if (m_files.empty()) {
        ::InsertMenuA(menu, pos, MF_BYPOSITION | MF_STRING | MF_GRAYED, first, "Recent File");
        pCmdUI->m_bEnableChanged = TRUE;
        return;
    }
    char cwd[4096];
    const char* cur = ::getcwd(cwd, sizeof cwd);
    // The position follows count while the id follows the list index i. Items therefore stay
    // adjacent even if an entry is skipped, and OnOpenRecentFile can still turn the id back into
    // the right index.
    int count = 0;
    for (int i = 0; i < GetCount(); ++i) {
        CString name;
        if (!GetDisplayName(name, i, cur, cur ? int(std::strlen(cur)) : 0)) continue;
        // A single '&' in menu text marks the next letter as a shortcut and is not shown, so
        // "R&D.txt" has to be written "R&&D.txt". This must come before the "&" of the item number
        // is added below.
        name.Replace("&", "&&");
        CString text;
        text.Format("&%d %s", i + 1, static_cast<const char*>(name));
        ::InsertMenuA(menu, pos + UINT(count), MF_BYPOSITION | MF_STRING, first + UINT(i), text);
        ++count;
    }
    // The caller's loop continues after the inserted items.
    pCmdUI->m_nIndex += UINT(count - 1);
    pCmdUI->m_nIndexMax += UINT(count - 1);
    pCmdUI->m_bEnableChanged = TRUE;
}

// Replaces the list with the stored one. Entries are numbered from 1, so the format "File%d" reads
// File1, File2 and so on; empty slots and repeated paths are left out, which closes gaps.
void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    m_files.clear();
    for (int i = 1; i <= m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i);
        CString path = app->GetProfileString(m_strSectionName, entry);
        if (!path.IsEmpty() && std::find(m_files.begin(), m_files.end(), path) == m_files.end())
            m_files.push_back(path);
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // Goes through every slot and not just the used ones. A null value deletes the entry, so with
    // size 4 and two files File1 and File2 are written while File3 and File4 are removed;
    // otherwise old names would come back at the next read.
    for (int i = 1; i <= m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i);
        app->WriteProfileString(m_strSectionName, entry,
                                i <= GetCount() ? static_cast<const char*>(m_files[size_t(i - 1)]) : nullptr);
    }
}

// ---- the application --------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName, AFX_MODULE_STATE* pModuleState)
    : m_pModuleState(pModuleState ? pModuleState : AfxGetAppModuleState())
{
    // From here on AfxGetApp finds this object in its module state. The destructor clears the
    // pointer only if it still names this object, so an application object registered later is
    // left in place.
    m_pModuleState->m_pCurrentWinApp = this;
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        // m_pszAppName and the module state's name both point into m_strAppName, so changing that
        // string afterwards would leave them pointing at old text.
        m_pszAppName = m_strAppName;
        m_pModuleState->m_lpszCurrentAppName = m_pszAppName;
    }
}

CWinApp::~CWinApp()
{
    if (m_pModuleState->m_pCurrentWinApp == this) m_pModuleState->m_pCurrentWinApp = nullptr;
    // The printer settings handles belong to the application object, which frees them here.
    if (m_hDevMode) ::GlobalFree(m_hDevMode);
    if (m_hDevNames) ::GlobalFree(m_hDevNames);
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

// Run calls this last and returns its value. The recent files are written here, so an override
// that does not call the base version loses them.
int CWinApp::ExitInstance()
{
    SaveStdProfileSettings();
    return m_exitCode;
}

void CWinApp::SetCommandLine(int argc, char** argv)
{
    m_args.clear();
    // The program's own name, argv[0], is left out, so m_args holds just the arguments to be
    // parsed.
    for (int i = 1; i < argc; ++i) m_args.emplace_back(argv[i]);
}

// Idle processing between messages of the Qt-driven loop: it starts when a
// message has been taken off the queue and runs while OnIdle asks for more.
struct KvIdle {
    // A single-shot timer with no delay fires when control returns to the event loop. Each idle
    // step is thus a separate event, and waiting messages get their turn between steps.
    explicit KvIdle(CWinApp* app) : m_app(app)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { step(); });
    }
    // Starts a new idle round at count 0. A timer already pending is left alone, so a burst of
    // messages leads to one round and not to one per message.
    void kick()
    {
        m_count = 0;
        if (!m_timer.isActive()) m_timer.start();
    }
    // Runs one pass and rearms the timer only while OnIdle wants more. With the base OnIdle, pass
    // 0 returns TRUE and pass 1 returns FALSE, so the round stops after two steps until the next
    // kick.
    void step()
    {
        kvfx::kickIdle(m_count);
        if (m_app->OnIdle(m_count++)) m_timer.start();
    }
    CWinApp* m_app;
    QTimer m_timer;
    LONG m_count = 0;
};

// Runs the Qt event loop as the message loop until the quit handler ends it. The filter sees each
// message before dispatch, restarts idle processing and lets PreTranslateMessage consume the
// message by returning true.
int CWinApp::Run()
{
    QEventLoop loop;
    KvIdle idle(this);
    kvSetGuiMessageFilter([this, &idle](MSG* msg) {
        idle.kick();
        return PreTranslateMessage(msg) != FALSE;
    });
    kvSetQuitHandler([this, &loop](int code) {
        m_exitCode = code;
        loop.exit(code);
    });
    // Starts a first idle round without waiting for a message, so command states are brought up to
    // date as soon as the loop runs.
    idle.kick();
    loop.exec();
    // Both hooks hold references to the local loop and idle objects, so they must be removed
    // before this function returns.
    kvSetGuiMessageFilter({});
    kvSetQuitHandler({});
    // WM_QUIT stays queued for GetMessageA loops; take it off.
    MSG quit;
    ::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return ExitInstance();
}

// Pass 0 refreshes the command states of a visible main window and asks for another pass; the next
// one deletes the temporary window wrappers. A CWnd pointer that FromHandle made for a foreign
// handle must therefore not be kept across idle time.
BOOL CWinApp::OnIdle(LONG lCount)
{
    if (lCount <= 0) {
        if (m_pMainWnd && m_pMainWnd->m_hWnd && ::IsWindowVisible(m_pMainWnd->m_hWnd))
            m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
        return TRUE;
    }
    CWnd::DeleteTempMap();
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* pMsg)
{
    // Tool tips look at the message first, because any window in the walk below may consume it and
    // end the function.
    kvfx::filterToolTipMessage(pMsg);
    HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    // Offers the message to the target window and then to each parent in turn, so the innermost
    // window decides first. Only permanent objects are asked. The walk ends at the main window,
    // which has then had its turn and must not be asked a second time below.
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (w && w->PreTranslateMessage(pMsg)) return TRUE;
        if (h == main) return FALSE;
    }
    // Messages of windows outside the main window still see its accelerators.
    return main && m_pMainWnd->PreTranslateMessage(pMsg);
}

void CWinApp::WinHelp(DWORD_PTR, UINT) {}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return FALSE;
}

// ---- profile -------------------------------------------------------------------------------------------------

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey)
{
    // Once this has been called, even with null, m_pszRegistryKey is not null, and that is what
    // moves the profile functions from the INI file to the registry. Call it before
    // LoadStdProfileSettings, which reads at once, and after the application name is set, as the
    // name is copied here.
    m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
    m_pszRegistryKey = m_strRegistryKey;
    m_strProfileName = m_pszAppName ? m_pszAppName : "";
    m_pszProfileName = m_strProfileName;
}

// Opens Software\<registry key>\<profile name>\<section> under the current user; the caller closes
// the result. Null means failure, or a missing section when create is false. The write flag
// matters only when opening, since creating asks for full access anyway.
HKEY CWinApp::profileKey(LPCSTR section, bool create, bool write)
{
    CString path = CString("Software\\") + m_strRegistryKey + "\\" + m_strProfileName + "\\" + section;
    HKEY key = nullptr;
    LSTATUS st = create
                     ? ::RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                     : ::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, write ? KEY_ALL_ACCESS : KEY_READ, &key);
    return st == ERROR_SUCCESS ? key : nullptr;
}

namespace {
CString iniName(const CWinApp* app)
{
    // An application named "Demo" uses "Demo.ini"; one without a name uses "app.ini".
    return CString(app->m_pszAppName ? app->m_pszAppName : "app") + ".ini";
}
} // namespace

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault)
{
    if (!m_pszRegistryKey) return ::GetPrivateProfileIntA(lpszSection, lpszEntry, nDefault, iniName(this));
    HKEY key = profileKey(lpszSection, false);
    if (!key) return UINT(nDefault);
    DWORD value = 0, type = 0, size = sizeof value;
    LSTATUS st = ::RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(key);
    // The default is returned unless the value is a REG_DWORD of exactly four bytes. A negative
    // number survives as its bit pattern: -1 is stored as 0xFFFFFFFF and becomes -1 again when the
    // caller converts the result to int.
    return st == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : UINT(nDefault);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue)
{
    if (!m_pszRegistryKey) {
        CString s;
        s.Format("%d", nValue);
        return ::WritePrivateProfileStringA(lpszSection, lpszEntry, s, iniName(this));
    }
    HKEY key = profileKey(lpszSection, true);
    if (!key) return FALSE;
    DWORD v = DWORD(nValue);
    LSTATUS st = ::RegSetValueExA(key, lpszEntry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    ::RegCloseKey(key);
    return st == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault)
{
    if (!m_pszRegistryKey) {
        std::string buf(4096, '\0');
        DWORD n = ::GetPrivateProfileStringA(lpszSection, lpszEntry, lpszDefault, buf.data(), DWORD(buf.size()),
                                             iniName(this));
        return CString(buf.data(), int(n));
    }
    CString fallback(lpszDefault);
    HKEY key = profileKey(lpszSection, false);
    if (!key) return fallback;
    DWORD type = 0, size = 0;
    // This first query passes no buffer and learns just the type and size. Anything but REG_SZ
    // gives the default.
    if (::RegQueryValueExA(key, lpszEntry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
        ::RegCloseKey(key);
        return fallback;
    }
    // Registry text may be stored without its terminator, so one more zero byte is reserved. "abc"
    // stored with its terminator has size 4 and gets a buffer of 5; c_str() below then ends the
    // string at the first zero.
    std::string buf(size_t(size) + 1, '\0');
    LSTATUS st = ::RegQueryValueExA(key, lpszEntry, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
    ::RegCloseKey(key);
    if (st != ERROR_SUCCESS) return fallback;
    return CString(buf.c_str());
}

// A null value deletes the entry and a null entry deletes the whole section, in the INI file and
// in the registry alike.
BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue)
{
    if (!m_pszRegistryKey) return ::WritePrivateProfileStringA(lpszSection, lpszEntry, lpszValue, iniName(this));
    if (!lpszEntry) {
        CString path = CString("Software\\") + m_strRegistryKey + "\\" + m_strProfileName;
        HKEY app = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &app) != ERROR_SUCCESS) return FALSE;
        LSTATUS st = ::RegDeleteTreeA(app, lpszSection);
        ::RegCloseKey(app);
        // A section that does not exist already has the wanted state, so this counts as success.
        return st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND;
    }
    // The section is created only when there is a value to store. For a deletion it is just
    // opened, so that removing an entry does not leave an empty section behind; a section that
    // cannot be opened then counts as done.
    HKEY key = profileKey(lpszSection, lpszValue != nullptr, true);
    if (!key) return lpszValue == nullptr;
    LSTATUS st = lpszValue ? ::RegSetValueExA(key, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpszValue),
                                              DWORD(std::strlen(lpszValue) + 1))
                           : ::RegDeleteValueA(key, lpszEntry);
    ::RegCloseKey(key);
    return st == ERROR_SUCCESS || (!lpszValue && st == ERROR_FILE_NOT_FOUND);
}

// Fills data and returns TRUE, or returns FALSE with data empty. The type in the registry must be
// REG_BINARY; the INI file holds the text form that WriteProfileBinary makes.
BOOL CWinApp::GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, std::vector<BYTE>& data)
{
    data.clear();
    if (!m_pszRegistryKey) {
        // Hexadecimal text in the INI file.
        CString hex = GetProfileString(lpszSection, lpszEntry);
        if (hex.IsEmpty() || hex.GetLength() % 2) return FALSE;
        for (int i = 0; i < hex.GetLength(); i += 2) {
            // Accepts the digits and upper-case letters that WriteProfileBinary produces; any
            // other character gives -1 and rejects the whole value. "0AFF" becomes the two bytes
            // 0x0A and 0xFF.
            auto nib = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
            int hi = nib(hex[i]), lo = nib(hex[i + 1]);
            if (hi < 0 || lo < 0) {
                data.clear();
                return FALSE;
            }
            data.push_back(BYTE(hi * 16 + lo));
        }
        return TRUE;
    }
    HKEY key = profileKey(lpszSection, false);
    if (!key) return FALSE;
    DWORD type = 0, size = 0;
    BOOL ok = FALSE;
    if (::RegQueryValueExA(key, lpszEntry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
        data.resize(size);
        ok = ::RegQueryValueExA(key, lpszEntry, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
        // The second query may report fewer bytes than the first, so the vector is cut to what was
        // read, or emptied on failure.
        data.resize(ok ? size : 0);
    }
    ::RegCloseKey(key);
    return ok;
}

BOOL CWinApp::WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nBytes)
{
    if (!m_pszRegistryKey) {
        std::string hex;
        static const char digits[] = "0123456789ABCDEF";
        // The high half of each byte comes first, so 0x3C is written as "3C" and GetProfileBinary
        // can rebuild it as 3 * 16 + 12.
        for (UINT i = 0; i < nBytes; ++i) hex += digits[pData[i] >> 4], hex += digits[pData[i] & 15];
        return WriteProfileString(lpszSection, lpszEntry, hex.c_str());
    }
    HKEY key = profileKey(lpszSection, true);
    if (!key) return FALSE;
    LSTATUS st = ::RegSetValueExA(key, lpszEntry, 0, REG_BINARY, pData, nBytes);
    ::RegCloseKey(key);
    return st == ERROR_SUCCESS;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    // Zero turns the feature off: without a list object, adding and saving do nothing and the menu
    // item is disabled.
    if (nMaxMRU == 0) {
        m_pRecentFileList.reset();
        return;
    }
    m_pRecentFileList = std::make_unique<CRecentFileList>(0, "Recent File List", "File%d", int(nMaxMRU));
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

// ---- documents -------------------------------------------------------------------------------------------------

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    if (!pTemplate) return;
    pTemplate->LoadTemplate();
    // The order of registration matters. The first template makes new documents and opens files
    // whose extension no template claims.
    m_templates.push_back(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(LPCSTR lpszFileName)
{
    if (m_templates.empty() || !lpszFileName) return nullptr;
    // The template whose extension the name has, else the first.
    CDocTemplate* chosen = m_templates.front();
    std::string name(lpszFileName);
    for (CDocTemplate* t : m_templates) {
        CString ext;
        // Compares the end of the name without case, so "Plan.TXT" matches ".txt". The length test
        // keeps the start of the comparison inside the name; when several templates match, the
        // first one wins.
        if (t->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty() && name.size() >= size_t(ext.GetLength()) &&
            strcasecmp(name.c_str() + name.size() - size_t(ext.GetLength()), ext) == 0) {
            chosen = t;
            break;
        }
    }
    // The path is made absolute before the search so that two spellings of one file find the same
    // open document, which is then activated and returned in place of a second copy.
    const CString path = absolutePath(lpszFileName);
    if (CDocument* open = kvfx::activateOpenDocument(m_templates, path)) return open;
    return chosen->OpenDocumentFile(path);
}

void CWinApp::AddToRecentFileList(LPCSTR lpszPathName)
{
    if (m_pRecentFileList) m_pRecentFileList->Add(lpszPathName);
}

BOOL CWinApp::DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                               CDocTemplate* pTemplate)
{
    // The filter of the template (or of every template for opening), then all files.
    CString filter, ext;
    std::vector<CDocTemplate*> templates;
    if (pTemplate)
        templates.push_back(pTemplate);
    else
        templates = m_templates;
    for (CDocTemplate* t : templates) {
        CString name, e;
        if (t->GetDocString(name, CDocTemplate::filterName) && t->GetDocString(e, CDocTemplate::filterExt) &&
            !name.IsEmpty() && !e.IsEmpty()) {
            // A template named "Text" with extension ".txt" adds "Text|*.txt|". Templates lacking
            // a name or an extension add nothing.
            filter += name + "|*" + e + "|";
            // The first usable extension becomes the dialog's default, without its dot.
            if (ext.IsEmpty()) ext = e.Mid(e[0] == '.' ? 1 : 0);
        }
    }
    filter += "All Files (*.*)|*|";
    CFileDialog dlg(bOpenFileDialog, ext.IsEmpty() ? nullptr : static_cast<const char*>(ext), fileName,
                    lFlags | OFN_HIDEREADONLY | (bOpenFileDialog ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT), filter);
    CString title;
    // The dialog keeps just a pointer to the title, so the string has to live until DoModal has
    // returned.
    if (nIDSTitle && title.LoadString(nIDSTitle)) dlg.m_ofn.lpstrTitle = title;
    if (dlg.DoModal() != IDOK) return FALSE;
    fileName = dlg.GetPathName();
    return TRUE;
}

BOOL CWinApp::SaveAllModified()
{
    // The first template that refuses ends the whole request, and the templates after it are not
    // asked.
    for (CDocTemplate* t : m_templates)
        if (!t->SaveAllModified()) return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    for (CDocTemplate* t : m_templates) t->CloseAllDocuments(bEndSession);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    // '-' starts a flag; '/' only before a known flag name, since absolute
    // paths start with '/'.
    static const char* const slashFlags[] = {"p",        "pt",        "dde",        "Embedding",  "Automation",
                                             "Register", "Regserver", "Unregister", "Unregserver"};
    for (size_t i = 0; i < m_args.size(); ++i) {
        const CString& a = m_args[i];
        bool last = i + 1 == m_args.size();
        bool flag = false;
        // A lone "-" is too short to be a flag and is passed on as a plain argument.
        if (a.GetLength() > 1 && a[0] == '-') {
            flag = true;
        } else if (a.GetLength() > 1 && a[0] == '/') {
            // "/p" is a flag, while "/home/u/a.txt" matches no known name and stays a path. A new
            // flag in ParseParam must be added to this list as well, or it works with '-' only.
            for (const char* f : slashFlags)
                if (strcasecmp(static_cast<const char*>(a) + 1, f) == 0) flag = true;
        }
        rCmdInfo.ParseParam(flag ? static_cast<const char*>(a) + 1 : static_cast<const char*>(a), flag, last);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // The message map goes first, so a derived class that maps ID_FILE_NEW decides how a new
        // document is made. Success is then judged by whether a main window exists.
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr)) OnFileNew();
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen: return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        if (!OpenDocumentFile(rCmdInfo.m_strFileName)) return FALSE;
        if (m_pMainWnd) m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
        // Printing from the command line ends the program.
        return FALSE;
    case CCommandLineInfo::FileNothing: return TRUE;
    case CCommandLineInfo::FileDDE: return TRUE;
    case CCommandLineInfo::AppRegister:
    case CCommandLineInfo::AppUnregister: return FALSE;
    }
    return FALSE;
}

void CWinApp::OnFileNew()
{
    // A null name asks the template for a new, empty document and not for one read from a file.
    if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString name;
    if (!DoPromptFileName(name, 0, 0, TRUE, nullptr)) return;
    OpenDocumentFile(name);
}

void CWinApp::OnAppExit()
{
    // Sends a close request to the main window and destroys nothing itself, so the window's own
    // WM_CLOSE handling runs as when the person closes it.
    if (m_pMainWnd) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    if (!m_pRecentFileList)
        pCmdUI->Enable(FALSE);
    else
        m_pRecentFileList->UpdateMenu(pCmdUI);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    if (!m_pRecentFileList) return FALSE;
    // Reverses the numbering of UpdateMenu: with a start of 0, the id ID_FILE_MRU_FILE1 + 2 gives
    // index 2, the third file.
    int i = int(nID - ID_FILE_MRU_FILE1 - m_pRecentFileList->m_nStart);
    if (i < 0 || i >= m_pRecentFileList->GetCount()) return FALSE;
    // Takes a copy, because opening a document can reorder the list through AddToRecentFileList
    // while the path is still in use.
    CString path = (*m_pRecentFileList)[i];
    // A file that no longer opens leaves the list.
    if (!OpenDocumentFile(path)) m_pRecentFileList->Remove(i);
    // The command counts as handled even when the file did not open, so it is not routed any
    // further.
    return TRUE;
}

// ---- wait cursor --------------------------------------------------------------------------------------------------

CWaitCursor::CWaitCursor() : m_prev(::SetCursor(::LoadCursorA(nullptr, IDC_WAIT))) {}

// Puts back the cursor found at construction, or the arrow if there was none. Nested wait cursors
// therefore return to the wait cursor until the outermost one ends.
CWaitCursor::~CWaitCursor()
{
    ::SetCursor(m_prev ? m_prev : ::LoadCursorA(nullptr, IDC_ARROW));
}

// Shows the wait cursor again after something else, such as a message box, has changed it. The
// saved cursor is not touched, so the destructor still restores the original one.
void CWaitCursor::Restore()
{
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
}
