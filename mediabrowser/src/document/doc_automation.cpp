// The browser steered by another program: the document's automation
// operations on the in-place frame, reached through its pane.
#include "common/browser_state.h"
#include "document/doc.h"
#include "res/resource.h"

#include "mfc/dispatch.h"
#include "win/bus_messages.h"

#include <algorithm>

namespace kme {

namespace {

// The in-place frame of server mode, or null: every operation needs it.
SteeredPane* steeredFrame(FramePane* main)
{
    // A null here stops every operation below. Past this check m_frame and its window exist, so
    // those operations post to m_frame->PaneWindow() without testing again.
    if (!State().serverMode || !main || !main->PaneWindow()) return nullptr;
    return main->Steered();
}

// The window operations also need its splitter.
SteeredPane* placedFrame(FramePane* main)
{
    SteeredPane* frame = steeredFrame(main);
    return frame && frame->Placed() ? frame : nullptr;
}

} // namespace

// The entries name no ids: these follow from their position, so a reordered or inserted entry
// changes the numbers that clients call by. The VTS list of each entry must match the method's
// parameters, as the arguments are passed by it.
BEGIN_DISPATCH_MAP(CKMExplorerDoc, CDocument)
DISP_FUNCTION(CKMExplorerDoc, "OLEGetWindowPos", OLEGetWindowPos, VT_EMPTY, VTS_PI2 VTS_PI2 VTS_PI2 VTS_PI2 VTS_PI2)
DISP_FUNCTION(CKMExplorerDoc, "OLESetWindowPos", OLESetWindowPos, VT_EMPTY, VTS_I2 VTS_I2 VTS_I2 VTS_I2 VTS_I2)
DISP_FUNCTION(CKMExplorerDoc, "OLEShowWindow", OLEShowWindow, VT_EMPTY, VTS_BOOL)
DISP_FUNCTION(CKMExplorerDoc, "OLESetPath", OLESetPath, VT_EMPTY, VTS_LPCSTR)
DISP_FUNCTION(CKMExplorerDoc, "OLEGetPath", OLEGetPath, VT_BOOL, VTS_PBSTR)
DISP_FUNCTION(CKMExplorerDoc, "OLEIsWindowVisible", OLEIsWindowVisible, VT_BOOL, VTS_NONE)
DISP_FUNCTION(CKMExplorerDoc, "OLESetParam", OLESetParam, VT_I4, VTS_I2)
DISP_FUNCTION(CKMExplorerDoc, "OLEGetParam", OLEGetParam, VT_I4, VTS_PI2)
DISP_FUNCTION(CKMExplorerDoc, "OLEConnect", OLEConnect, VT_EMPTY, VTS_BOOL VTS_BOOL)
END_DISPATCH_MAP()

void CKMExplorerDoc::OLEGetWindowPos(short* left, short* top, short* width, short* height, short* treeHeight)
{
    SteeredPane* frame = placedFrame(m_frame);
    // All five pointers are tested before the first write, so the caller gets either every value
    // or none.
    if (!frame || !left || !top || !width || !height || !treeHeight) return;
    const RECT r = frame->ScreenRect();
    *left = short(r.left);
    *top = short(r.top);
    *width = short(r.right - r.left);
    *height = short(r.bottom - r.top);
    *treeHeight = short(frame->TreeRowHeight());
}

void CKMExplorerDoc::OLESetWindowPos(short left, short top, short width, short height, short treeHeight)
{
    SteeredPane* frame = placedFrame(m_frame);
    if (!frame) return;
    const int screenW = ::GetSystemMetrics(SM_CXFULLSCREEN), screenH = ::GetSystemMetrics(SM_CYFULLSCREEN);
    int x = std::max<int>(left, 0), y = std::max<int>(top, 0), w = width, h = height;
    // The size is capped before the position is corrected, which keeps screenW - w from going
    // below 0. With a screen width of 1024, left 900 and width 300 give x = 724; a width of 2000
    // becomes 1024 at x = 0.
    if (w > screenW) w = screenW, x = 0;
    if (x + w > screenW) x = screenW - w;
    if (h > screenH) h = screenH, y = 0;
    if (y + h > screenH) y = screenH - h;
    frame->Place(x, y, w, h, std::max<int>(treeHeight, 0));
}

void CKMExplorerDoc::OLEShowWindow(BOOL show)
{
    SteeredPane* frame = placedFrame(m_frame);
    if (!frame) return;
    frame->ShowSteered(show);
    if (!show) ::PostMessageA(m_frame->PaneWindow(), WM_COMMAND, WPARAM(ID_INPLACE_TREE_FOCUS), 0);
}

void CKMExplorerDoc::OLESetPath(LPCSTR path)
{
    if (!steeredFrame(m_frame) || !m_tree || !path) return;
    // The path is copied into the member first because the posted command runs after this call has
    // returned. A second call before then replaces the path.
    m_requestedPath = path;
    ::PostMessageA(m_frame->PaneWindow(), WM_COMMAND, WPARAM(kCmdSelectRequested), 0);
}

std::string CKMExplorerDoc::ClientPath()
{
    return steeredFrame(m_frame) ? m_currentPath : std::string();
}

// The caller's buffer is never written into: a path of any length comes
// back whole as a new string.
BOOL CKMExplorerDoc::OLEGetPath(BSTR* path)
{
    if (!steeredFrame(m_frame) || !path) return FALSE;
    // The new string is made before the old one is freed, so a failed allocation leaves the
    // caller's string intact. *path must hold null or a valid BSTR on entry; the caller owns the
    // new one.
    BSTR text = kvBstrFromUtf8(m_currentPath.c_str());
    if (!text) return FALSE;
    SysFreeString(*path);
    *path = text;
    return TRUE;
}

BOOL CKMExplorerDoc::OLEIsWindowVisible()
{
    SteeredPane* frame = steeredFrame(m_frame);
    return frame && frame->SteeredVisible() ? TRUE : FALSE;
}

long CKMExplorerDoc::OLESetParam(short value)
{
    SteeredPane* frame = steeredFrame(m_frame);
    if (!frame) return 0;
    // With size 2 set, a value of 3 posts ID_SIZE_FIRST + 3, while 2 or 7 posts nothing. The
    // answer is 1 in all three cases: it tells that the frame exists, not that the size changed.
    if (value >= 0 && value <= 4 && value != Settings().previewSize) frame->PostSteered(ID_SIZE_FIRST + value);
    return 1;
}

long CKMExplorerDoc::OLEGetParam(short* value)
{
    if (!steeredFrame(m_frame)) return 0;
    // A null pointer is accepted and still answers 1.
    if (value) *value = short(Settings().previewSize);
    return 1;
}

void CKMExplorerDoc::OLEConnect(BOOL connect, BOOL closeWhenDisconnected)
{
    SteeredPane* frame = steeredFrame(m_frame);
    if (!frame) return;
    BrowserState& s = State();
    s.clientConnected = connect;
    frame->SetClientConnected(connect);
    if (connect) {
        // Server mode never saves them: for this run only.
        Settings().filterAllFiles = 0;
        Settings().showFolder = 0;
        return;
    }
    // Disconnecting hides the frame, whereas connecting leaves showing it to OLEShowWindow.
    frame->ShowSteered(FALSE);
    // An unmodified document closes without asking to be saved. The exit is posted, so this call
    // can return to the client first.
    SetModifiedFlag(FALSE);
    if (closeWhenDisconnected) ::PostMessageA(m_frame->PaneWindow(), WM_COMMAND, WPARAM(ID_APP_EXIT), 0);
}

CWnd* CKMExplorerDoc::SteeredWindow()
{
    SteeredPane* frame = steeredFrame(m_frame);
    return frame ? frame->SteeredWindow() : nullptr;
}

} // namespace kme
