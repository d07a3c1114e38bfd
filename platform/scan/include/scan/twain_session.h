// One image acquisition from a scanner: the session climbs the seven states
// of the acquisition protocol (1 nothing loaded, 2 manager loaded, 3 manager
// open, 4 source open, 5 source enabled, 6 transfer ready, 7 transferring)
// and always comes back down to where it started. The source manager is the
// desktop's scanner library; a source is one of its devices. Every image
// reaches the parent window as a posted message whose lParam is a global
// memory handle of a packed DIB, which the receiver owns and frees.
#pragma once

#include <set>

#include "mfc/afx.h"
#include "mfc/wnd.h"
#include "scan/twain.h"

#define KV_SCAN_API KV_EXPORT

// The image messages of the programs that use the session.
#define KV_SCAN_DRAW_IMAGE_MESSAGE 20314
#define KV_SCAN_VIEWER_IMAGE_MESSAGE 11023

class KV_SCAN_API CTwainSession {
public:
    // imageMessage: the number posted with each image.
    explicit CTwainSession(UINT imageMessage = KV_SCAN_DRAW_IMAGE_MESSAGE);
    // Closes the source manager (the source first) and unloads it.
    virtual ~CTwainSession();
    CTwainSession(const CTwainSession&) = delete;
    CTwainSession& operator=(const CTwainSession&) = delete;

    int GetState() const { return m_nState; }
    void SetState(int state);
    void SetParentWnd(CWnd* pWnd) { m_pParentWnd = pWnd; }
    void SetParentWindow(CWnd* pWnd) { SetParentWnd(pWnd); }
    // The given window, else the stored parent, else the thread's main window.
    CWnd* GetParentWnd(CWnd* pWnd = nullptr) const;
    void SetShowUI(int flag) { m_nShowUI = flag; }
    UINT GetImageMessage() const { return m_nImageMessage; }
    TW_UINT16 GetLastReturnCode() const { return m_nReturnCode; }

    // Tries to load the manager once per process; false from then on when it is missing.
    BOOL IsTwainAvailable();
    BOOL LoadSourceManager();
    BOOL OpenSourceManager(CWnd* pWnd = nullptr);
    BOOL OpenSource();
    BOOL EnableSource(CWnd* pWnd = nullptr);
    BOOL DisableSource();
    BOOL CloseSource();
    BOOL CloseSourceManager(CWnd* pWnd = nullptr);
    BOOL UnloadSourceManager();
    BOOL EndTransfer();
    BOOL ResetTransfers();
    BOOL DropToState(int target, CWnd* pWnd = nullptr);
    // The default source's name; with bAsk the user picks one (FALSE when
    // the pick is cancelled).
    BOOL SelectSource(CWnd* pWnd, CString& name, BOOL bAsk);
    // Enables the default source and runs a message loop until it ends.
    BOOL Acquire(CWnd* pWnd = nullptr);
    // TRUE when the enabled source consumed the message.
    BOOL ProcessEvent(MSG* pMsg);

    // For the receiver of an image message: TRUE once for a handle this
    // session posted, never for a forged or repeated one.
    BOOL ClaimImage(HGLOBAL hImage);
    // TRUE when the block holds a whole packed DIB: header, palette and rows.
    static BOOL IsWholePackedDib(HGLOBAL hImage);

protected:
    virtual void OnTransferReady(MSG* pMsg);
    virtual void OnCloseRequest();
    virtual void OnImage(HGLOBAL hImage);
    virtual void OnStateChange(int newState);
    // 0 the manager could not be opened, 1 the source, 2 the source could not be enabled.
    virtual void OnError(int code);

private:
    BOOL CallManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    BOOL CallSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    BOOL Call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    static HWND HandleOf(CWnd* pWnd) { return pWnd ? pWnd->GetSafeHwnd() : nullptr; }

    int m_nState = 0;
    int m_nSavedState = 1;
    TW_IDENTITY m_appId{};
    TW_UINT16 m_nReturnCode = 0;
    TW_USERINTERFACE m_ui{};
    int m_nShowUI = 1;
    TW_PENDINGXFERS m_pending{};
    CWnd* m_pParentWnd = nullptr;
    UINT m_nImageMessage;
    std::set<HGLOBAL> m_posted;
};
