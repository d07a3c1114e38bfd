// The application object: the run loop with idle processing, the
// pre-translation chain, the profile (over the registry once a registry key
// is set), recent files, the command line and the module state that tells
// which resource library strings and templates come from.
#pragma once

#include "mfc/wnd.h"

#include <memory>
#include <vector>

class CDocTemplate;
class CDocument;
class CRecentFileList;
class CPrintDialog;
struct PRINTDLGA;

// ---- standard command and resource ids ------------------------------------------------------------
#define ID_SEPARATOR 0
#define ID_FILE_NEW 0xE100
#define ID_FILE_OPEN 0xE101
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_PRINT 0xE107
#define ID_FILE_PRINT_DIRECT 0xE108
#define ID_FILE_PRINT_PREVIEW 0xE109
#define ID_FILE_PRINT_SETUP 0xE106
#define ID_FILE_SEND_MAIL 0xE10E
#define ID_FILE_MRU_FILE1 0xE110
#define ID_FILE_MRU_FILE16 0xE11F
#define ID_APP_ABOUT 0xE140
#define ID_APP_EXIT 0xE141
#define ID_CONTEXT_HELP 0xE145
#define ID_VIEW_TOOLBAR 0xE800
#define ID_VIEW_STATUS_BAR 0xE801
#define ID_WINDOW_NEW 0xE130
#define ID_WINDOW_ARRANGE 0xE131
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_WINDOW_TILE_VERT 0xE134
#define ID_WINDOW_SPLIT 0xE135
#define ID_INDICATOR_CAPS 0xE6E1
#define ID_INDICATOR_NUM 0xE6E2
#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_CONTROLBAR_LAST 0xE8FF
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDS_APP_TITLE 0xE000
#define AFX_IDS_IDLEMESSAGE 0xE001
#define AFX_IDS_UNTITLED 0xF000

// ---- module state ------------------------------------------------------------------------------------
// Per module (program or shared library): its application object and the
// resource library its strings, menus and dialogs come from.
struct KV_MFC_API AFX_MODULE_STATE {
    class CWinApp* m_pCurrentWinApp = nullptr;
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    const char* m_lpszCurrentAppName = nullptr;
    // The module's class objects (mfc/olefactory.h) and its objects in use.
    class COleObjectFactory* m_pFactoryFirst = nullptr;
    LONG m_nObjectCount = 0;
};

// The state in effect on this thread (the program's unless an export switched).
KV_MFC_API AFX_MODULE_STATE* AfxGetModuleState();
// The program's own state.
KV_MFC_API AFX_MODULE_STATE* AfxGetAppModuleState();
KV_MFC_API AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* state);

// Switches to a module's state for a scope and back after it, also when
// the scope is left by an exception.
class KV_MFC_API AFX_MAINTAIN_STATE {
public:
    explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state);
    ~AFX_MAINTAIN_STATE();
    AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE&) = delete;
    AFX_MAINTAIN_STATE& operator=(const AFX_MAINTAIN_STATE&) = delete;

private:
    AFX_MODULE_STATE* m_pPrev;
};
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE kv_state_guard_(p)

// A shared library's own state; each library that has an application
// object defines it once with AFX_DEFINE_MODULE_STATE().
#define AFX_DEFINE_MODULE_STATE()                                                                                      \
    AFX_MODULE_STATE* AfxGetStaticModuleState()                                                                        \
    {                                                                                                                  \
        static AFX_MODULE_STATE state;                                                                                 \
        return &state;                                                                                                 \
    }
AFX_MODULE_STATE* AfxGetStaticModuleState();

KV_MFC_API HINSTANCE AfxGetResourceHandle();
KV_MFC_API void AfxSetResourceHandle(HINSTANCE hInstResource);
KV_MFC_API HINSTANCE AfxGetInstanceHandle();
KV_MFC_API class CWinApp* AfxGetApp();
KV_MFC_API CWnd* AfxGetMainWnd();
// A message box with the application's name as caption.
KV_MFC_API int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
KV_MFC_API int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = 0);
// %1 in the format replaced by the argument.
KV_MFC_API void AfxFormatString1(CString& rString, UINT nIDS, LPCSTR lpsz1);

// ---- command line ---------------------------------------------------------------------------------------
class KV_MFC_API CCommandLineInfo {
public:
    enum {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    } m_nShellCommand = FileNew;
    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;
    virtual ~CCommandLineInfo() = default;
    // One argument: a flag (after '/' or '-') or a parameter.
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

private:
    int m_nPrintToArgs = 0;
};

// ---- recent files ---------------------------------------------------------------------------------------
class KV_MFC_API CRecentFileList {
public:
    CRecentFileList(UINT nStart, LPCSTR lpszSection, LPCSTR lpszEntryFormat, int nSize, int nMaxDispLen = 40);
    virtual ~CRecentFileList() = default;
    int GetSize() const { return m_nSize; }
    int GetCount() const { return int(m_files.size()); }
    const CString& operator[](int i) const { return m_files.at(size_t(i)); }
    // Made absolute; a name already listed moves to the top, the oldest falls out.
    virtual void Add(LPCSTR lpszPathName);
    virtual void Remove(int nIndex);
    // The name a menu shows: without the folder when it is lpszCurDir, else
    // shortened to the maximum display length with "..." in place of folders.
    virtual BOOL GetDisplayName(CString& strName, int nIndex, LPCSTR lpszCurDir, int nCurDir,
                                BOOL bAtLeastName = TRUE) const;
    // The menu items ID_FILE_MRU_FILE1... in place of the update's item.
    virtual void UpdateMenu(CCmdUI* pCmdUI);
    virtual void ReadList();
    virtual void WriteList();

    UINT m_nStart;
    CString m_strSectionName;
    CString m_strEntryFormat;
    int m_nMaxDisplayLength;

private:
    int m_nSize;
    std::vector<CString> m_files;
};

// ---- the application ---------------------------------------------------------------------------------------
class KV_MFC_API CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // A shared library's application passes its own module state.
    explicit CWinApp(LPCSTR lpszAppName = nullptr, AFX_MODULE_STATE* pModuleState = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop until WM_QUIT; idle processing between messages.
    virtual int Run();
    // TRUE while more idle work is wanted. Count 0 updates the bars and
    // deletes the temporary window objects.
    virtual BOOL OnIdle(LONG lCount);
    // The window under the message and its parents up to the main window
    // get PreTranslateMessage; TRUE when one of them consumed it.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // ---- profile: HKCU\Software\<key>\<profile name> once set, an INI file before ----
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr);
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    BOOL GetProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, std::vector<BYTE>& data);
    BOOL WriteProfileBinary(LPCSTR lpszSection, LPCSTR lpszEntry, const BYTE* pData, UINT nBytes);
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();

    // ---- documents ----
    void AddDocTemplate(CDocTemplate* pTemplate);
    virtual CDocument* OpenDocumentFile(LPCSTR lpszFileName);
    virtual void AddToRecentFileList(LPCSTR lpszPathName);
    // The file name for open (bOpenFileDialog) or save; FALSE when cancelled.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // FALSE when the program should end (a failed open or print).
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    HCURSOR LoadStandardCursor(LPCSTR lpszCursorName) const { return ::LoadCursorA(nullptr, lpszCursorName); }

    // Command line of the program (argv without the program name).
    void SetCommandLine(int argc, char** argv);
    std::vector<CString> m_args;

    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszRegistryKey = nullptr;
    LPCSTR m_pszProfileName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::vector<CDocTemplate*> m_templates;

    // ---- help ----
    // Help for a context (HID_BASE_COMMAND + a command, HID_BASE_RESOURCE + a
    // window's resource): the program's help system; nothing here.
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = 1);
    // TRUE while a frame is in context help mode.
    BOOL m_bHelpMode = FALSE;

    // ---- the application's printer ----
    // The printer and its settings chosen last in Print Setup or a print
    // dialog (the application's own copies), null before any choice.
    HGLOBAL m_hDevMode = nullptr;
    HGLOBAL m_hDevNames = nullptr;
    // Runs a print dialog starting from the application's printer; on OK the
    // application keeps the dialog's choice.
    virtual INT_PTR DoPrintDialog(CPrintDialog* pPD);
    // The application's printer into a print dialog's record (its blocks
    // replaced by copies); FALSE when none was chosen yet.
    BOOL GetPrinterDeviceDefaults(PRINTDLGA* pPrintDlg);
    // File > Print Setup: the print dialog in setup mode.
    afx_msg void OnFilePrintSetup();

    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnAppExit();
    afx_msg void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    afx_msg BOOL OnOpenRecentFile(UINT nID);

protected:
    DECLARE_MESSAGE_MAP()

private:
    HKEY profileKey(LPCSTR section, bool create, bool write = false);
    CString m_strAppName, m_strRegistryKey, m_strProfileName;
    AFX_MODULE_STATE* m_pModuleState = nullptr;
    bool m_quit = false;
    int m_exitCode = 0;
    friend struct KvIdle;
};

// The arrow again at the end of the scope.
class KV_MFC_API CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    void Restore();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    HCURSOR m_prev;
};
