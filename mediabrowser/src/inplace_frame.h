// The frame of server mode: a pop-up of its own that another program shows
// in its place, with the folder tree above and the file view below, a tool
// bar whose commands go on to the main frame, and the thumbnail-size slider.
#pragma once

#include "document/doc_views.h"

#include "gifanim/app_shell.h"
#include "mfc/controls.h"
#include "mfc/dock.h"
#include "mfc/static_splitter.h"

#include <memory>

namespace kme {

class CMainFrame;
class CKAdresarView;

// The size slider of the tool bar: a move to a new position is noticed when
// the slider is asked for its dialog code (and when a mouse or key press on
// it ends), and posts 42035 + position to the frame.
class CKSizeSlider : public CSliderCtrl {
public:
    explicit CKSizeSlider(CWnd* frame) : m_frame(frame) {}
    // Moves the slider without posting anything.
    void SetPosition(int pos);
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void noticeChange();
    CWnd* m_frame;
    int m_last = -1;
};

class CKMainOleFrame : public CMiniFrameWnd, public SteeredPane {
public:
    explicit CKMainOleFrame(CMainFrame* main) : m_main(main) {}

    // Hidden pop-up with caption 9116 over the rectangle (-1, -1, -100, -100),
    // its tool bar from resource 9090 with the slider in the place of 42043.
    BOOL CreateFrame(CWnd* owner);
    // The splitter of two rows: the folder tree above (height 0) and the file
    // view below (height 100), views of the creation context's document.
    BOOL CreatePanes(CCreateContext* context);

    CKAdresarView* TreeView() const;
    CWnd* FileView() const;
    CStaticSplitterWnd& Splitter() { return m_splitter; }
    CKSizeSlider* Slider() const { return m_slider.get(); }
    CToolBar& ToolBar() { return m_toolBar; }

    // While a client is connected, closing only hides the frame and hands the
    // focus to the folder tree through the main frame; otherwise the main
    // frame closes.
    void SetClientConnected(BOOL connected) override { m_connected = connected; }

    // What a client steers (the document's automation operations).
    bool Placed() const override { return m_splitter.m_hWnd != nullptr; }
    RECT ScreenRect() override;
    int TreeRowHeight() override;
    void Place(int x, int y, int width, int height, int treeHeight) override;
    void ShowSteered(BOOL show) override;
    bool SteeredVisible() const override { return IsWindowVisible() != FALSE; }
    void PostSteered(UINT command) override { PostMessage(WM_COMMAND, WPARAM(command)); }
    CWnd* SteeredWindow() override { return this; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The frame deletes itself with its window (the document destroys the
    // frames of its views in any order); the main frame forgets it then, or
    // lets go of it first when it goes itself.
    void PostNcDestroy() override;
    void DetachMain() { m_main = nullptr; }

private:
    CMainFrame* m_main;
    kgs::CToolBarEx m_toolBar;
    std::unique_ptr<CKSizeSlider> m_slider;
    CStaticSplitterWnd m_splitter;
    BOOL m_connected = FALSE;
};

} // namespace kme
