// The splash window: the product picture over the main frame while the frame
// is built, gone after 1.5 seconds or at the first key or mouse press.
#pragma once

#include "mfc/wnd.h"

class CSplashWindow : public CWnd {
public:
    // The application passes the command line's splash request.
    static void EnableSplash(BOOL enable);
    // Shows the splash window over the frame when enabled and none exists.
    static void ShowSplash(CWnd* mainFrame);
    // Called before each message is translated: TRUE when the message (a key
    // or mouse button press) hid the splash window and is to be discarded.
    static BOOL HandleAppMessage(MSG* pMsg);
    // The one splash window that exists, or null.
    static CSplashWindow* Current();
    // The image bundle the picture comes from; null: the program's own,
    // beside it.
    static void SetPictureBundle(const char* path);

    ~CSplashWindow() override;
    CSplashWindow(const CSplashWindow&) = delete;
    CSplashWindow& operator=(const CSplashWindow&) = delete;

    enum { kTimer = 1, kShowMs = 1500 };

protected:
    CSplashWindow() = default;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void PostNcDestroy() override;

private:
    BOOL create(CWnd* mainFrame);
    void hide();
    short m_hImage = 0;
};
