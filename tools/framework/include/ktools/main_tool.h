// CMainTool: the permanent tool of every tool host, the toolbox's engine. It
// answers the toolbox items of the document command bar by ending the running
// creation tool and starting the chosen one, keeps the check states and
// values of the option items that the creation tools read, and hands every
// tool event to the status line first.
#pragma once

#include "ktools/status_line.h"
#include "ktools/tool_base.h"

struct IMorUIManager;

// Item states of the command bars.
enum : DWORD {
    ITEMSTATE_CHECKED = 0x1,
    ITEMSTATE_ENABLED = 0x4,
    ITEMSTATE_OFF = 12,
    ITEMSTATE_ON = 13,
};

class CMainTool : public CToolBase {
public:
    CMainTool();
    ~CMainTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void PreFilterEvent(IMorTool* sender, int event, void* data) override;

protected:
    // Toolbox commands: the item acted on and the result for the next tools.
    HRESULT OnDocumentCommand(int item, void* position);
    void EndRunningTool();
    void SendCreationNotice();
    void SetValue(int item, LONG_PTR value);
    LONG_PTR GetValue(int item);
    void SetState(int item, DWORD state);
    void Enable(int item, bool enabled);
    void Toggle(int item);
    void Radio(int chosen, int first, int last);
    void Invoke(int item);

    CStatusLine m_statusLine;
    IMorUIManager* m_pUIManager; // counted from OnInit on
    int m_nDocumentBar;
};
