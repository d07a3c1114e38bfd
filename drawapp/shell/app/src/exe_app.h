// The drawing application's application object: the start-up in its fixed
// order, the idle and key hooks of the main loop, and the shut-down.
#pragma once

#include "tool_options.h"

#include "shell/preferences.h"

#include "mfc/app.h"
#include "mfc/olefactory.h"

#include <string>
#include <vector>

class CMainFrame;
class CSelectColorDlg;
class CToolBar;
class CExeDocTemplate;
struct IUnknown;

class CExeApp : public CWinApp {
public:
    CExeApp();
    ~CExeApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnIdle(LONG lCount) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The user data folder (kind 0) or a path in it (Presets, Templates,
    // Arrows, the plug-in list, "NewDoc.prm"); FALSE for an unknown kind or a
    // buffer that cannot hold the path and its terminator.
    BOOL GetUserDataPath(int kind, char* buffer, UINT size) const;

    // The status the program ends with when InitInstance returned FALSE: 0
    // after a registration switch, 2 for a client start, 1 for a failure.
    int StartStatus() const { return m_startStatus; }
    // The arguments after the program name.
    std::vector<std::string> Arguments() const;

    CAppPreferences m_prefs;
    // The handler of the application's settings group {…F4}.
    CToolOptionsCallback m_toolOptions{m_prefs};
    // The settings group's row in the global UI manager, -1 while it is not registered.
    int SettingsGroupRow() const;
    UINT m_clipboardFormats[3] = {};
    CString m_title;

    // The core's notifications: view notifications go to the document that
    // owns the sender.
    void OnCoreNotify(IUnknown* sender, int code, void* data);
    CExeDocTemplate* DocTemplate() const { return m_pDocTemplate; }
    // The frame that hosts the bars: the in-place frame while the document
    // the main frame follows is edited in place, else the main window.
    CFrameWnd* GetHostFrame() const;
    // Toolbar index (0 Main .. 6 Text) of that frame; null when the frame is
    // not one of the program's.
    CToolBar* GetToolBar(int index) const;
    // A colour picked in a palette for the active drawing's selection: the
    // pen for the left button (flag 1), the fill for the right (flag 0), the
    // other way round with "alternativeColorSelection"; null removes it. The
    // active tool may take it first; else it is one undo step.
    void ApplyColor(const COLORREF* colour, BOOL leftButton);
    // The web and mail commands of the Help menu, the freehand precision
    // field, then the framework's route (app_commands.cpp).
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    // The address a web command opens: its configured string when that is
    // an "https:", "http:" or "mailto:" address, else empty.
    static std::string WebAddress(UINT id);
    // "https:", "http:" or "mailto:" and something after, no blanks or controls.
    static bool IsWebOrMailAddress(const std::string& address);
    // The Document Properties sheet on a page (0 format, 2 grid, 3 guidelines).
    void ShowDocumentProperties(int page);
    // The rulers of every drawing view, stored as the "rulerVisible"
    // preference; nothing when it is unchanged.
    void SetRulersVisible(BOOL visible);
    // Hides the four gallery bars, remembering which were up, or shows
    // those again; toolbars stay.
    void ToggleAllBars();
    // Help for a context (0x10000 + a command, or a resource's context):
    // its page of the help folder, else the contents (frame_commands.cpp).
    void WinHelp(DWORD_PTR context, UINT command) override;
    // The active drawing's palette n becomes its active one, shown in the
    // open Select Color popup's grid too.
    void SetActivePalette(int n);
    // The open Select Color popup, null while none is open.
    CSelectColorDlg* m_pColorPopup = nullptr;

    // The number the next drawing made by New or New from Template is titled with.
    int NewDocumentCounter() const { return m_newDocumentCounter; }
    // New from Template with the template chosen: a new, untitled drawing
    // with the template's contents; the template itself is never its file.
    CDocument* NewFromTemplate(const char* templatePath);

protected:
    // File > Open through the core's own open dialog.
    afx_msg void OnFileOpen();
    // File > New: the framework's new document, counted.
    afx_msg void OnNewDrawing();
    // File > New from Template: the template chosen in the open dialog.
    afx_msg void OnFileNewFromTemplate();
    // Help > About: the About box.
    afx_msg void OnAppAbout();
    DECLARE_MESSAGE_MAP()

private:
    void registerSettingsGroup();
    void removeSettingsGroup();
    // Writes or removes the registration; FALSE ends the start.
    BOOL Register(const std::string& program);
    // The Tip of the Day of a plain start, while its start-up option is on.
    void showStartupTip();
    BOOL m_coreStarted = FALSE;
    BOOL m_vectorsStarted = FALSE;
    DWORD_PTR m_helpCookie = 0;
    int m_startStatus = 1;
    void* m_notifyNode = nullptr;
    CExeDocTemplate* m_pDocTemplate = nullptr;
    COleTemplateServer m_server;
    int m_newDocumentCounter = 1;
};

struct IMorFontStyle;
// A text style in words, for the text style dialogs: a style derived from
// none gives its face, its size ("%3.1f pt") and the words for bold and
// italic, each followed by ", "; one derived from a named style of the
// active drawing gives that name and " + ", then the face when the font
// differs from the named style's.
CString DescribeTextStyle(IMorFontStyle* style);

// The application object; null before it is constructed.
CExeApp* TheExeApp();
// The program's path (for the registration's open command).
std::string ProgramPath();
