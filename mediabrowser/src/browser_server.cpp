// The browser steered by another program: the document's operations on the
// in-place frame, and the main frame's answers to the registered messages
// that carry them over the session bus (win/bus_messages.h).
#include "app.h"
#include "browser_state.h"
#include "doc.h"
#include "frame.h"
#include "inplace_frame.h"
#include "res/resource.h"

#include "mfc/dispatch.h"
#include "win/bus_messages.h"

#include <algorithm>

namespace kme {

namespace {

// The in-place frame of server mode, or null: every operation needs it.
CKMainOleFrame* steeredFrame(CMainFrame* main)
{
    // Callers may pass a null frame. Besides server mode, both the main window and the in-place
    // frame must exist as real windows, not just as objects.
    if (!State().serverMode || !main || !main->m_hWnd) return nullptr;
    CKMainOleFrame* frame = main->InPlaceFrame();
    return frame && frame->m_hWnd ? frame : nullptr;
}

// The window operations also need its splitter.
CKMainOleFrame* placedFrame(CMainFrame* main)
{
    // Reading or setting the tree height goes through the splitter's rows, so a frame whose
    // splitter has no window yet is turned down.
    CKMainOleFrame* frame = steeredFrame(main);
    return frame && frame->Splitter().m_hWnd ? frame : nullptr;
}

// The order must match the ten names from "KavrenMediaOAExitApp" on, because OnServerMessage adds
// the enum value to kFirstServerMessage. For example kSetPath is 5, and 23 + 5 = 28 is
// "KavrenMediaOASetPath".
enum ServerMessage {
    kExit,
    kConnect,
    kGetPos,
    kSetPos,
    kShow,
    kSetPath,
    kGetPath,
    kVisible,
    kSetParam,
    kGetParam,
    kServerMessages
};
// The first of the browser's own messages in the registration order.
constexpr int kFirstServerMessage = 23;

} // namespace

// Automation clients reach the operations by these names, while messages from the bus reach the
// same methods through CMainFrame::OnServerMessage. The VTS lists tell the framework how to pass
// the arguments, so they must change together with the method signatures.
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
    CKMainOleFrame* frame = placedFrame(m_frame);
    // If anything is missing, none of the five values is written. The caller gets no error, so
    // OnServerMessage checks placedFrame itself before it answers.
    if (!frame || !left || !top || !width || !height || !treeHeight) return;
    CRect r;
    frame->GetWindowRect(&r);
    int row = 0, rowMin = 0;
    frame->Splitter().GetRowInfo(0, row, rowMin);
    *left = short(r.left);
    *top = short(r.top);
    *width = short(r.Width());
    *height = short(r.Height());
    *treeHeight = short(row);
}

void CKMExplorerDoc::OLESetWindowPos(short left, short top, short width, short height, short treeHeight)
{
    CKMainOleFrame* frame = placedFrame(m_frame);
    if (!frame) return;
    const int screenW = ::GetSystemMetrics(SM_CXFULLSCREEN), screenH = ::GetSystemMetrics(SM_CYFULLSCREEN);
    int x = std::max<int>(left, 0), y = std::max<int>(top, 0), w = width, h = height;
    // Each axis first limits the size, then pulls the far edge back onto the screen. On a screen
    // 1024 wide, left 900 and width 300 end at 1200, so x becomes 724; a width of 1200 becomes
    // 1024 with x at 0.
    if (w > screenW) w = screenW, x = 0;
    if (x + w > screenW) x = screenW - w;
    if (h > screenH) h = screenH, y = 0;
    if (y + h > screenH) y = screenH - h;
    frame->MoveWindow(x, y, w, h, FALSE);
    // Row 0 is the tree. The new height shows only after RecalcLayout.
    frame->Splitter().SetRowInfo(0, std::max<int>(treeHeight, 0), 0);
    frame->Splitter().RecalcLayout();
}

void CKMExplorerDoc::OLEShowWindow(BOOL show)
{
    CKMainOleFrame* frame = placedFrame(m_frame);
    if (!frame) return;
    if (show) {
        frame->ShowWindow(SW_SHOW);
    } else {
        frame->ShowWindow(SW_HIDE);
        // Posted to the main frame, so the command is handled after this call has returned.
        m_frame->PostMessage(WM_COMMAND, WPARAM(ID_INPLACE_TREE_FOCUS));
    }
    frame->UpdateWindow();
}

void CKMExplorerDoc::OLESetPath(LPCSTR path)
{
    if (!steeredFrame(m_frame) || !m_tree || !path) return;
    // The path waits in this field until the posted command is handled. A second call before then
    // replaces it, and both commands find the later path.
    m_requestedPath = path;
    m_frame->PostMessage(WM_COMMAND, WPARAM(kCmdSelectRequested));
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
    // The new string is made before the old one is freed, so the caller's string survives a failed
    // allocation. On entry *path must be null or a valid BSTR, as it is freed.
    BSTR text = kvBstrFromUtf8(m_currentPath.c_str());
    if (!text) return FALSE;
    SysFreeString(*path);
    *path = text;
    return TRUE;
}

BOOL CKMExplorerDoc::OLEIsWindowVisible()
{
    CKMainOleFrame* frame = steeredFrame(m_frame);
    return frame && frame->IsWindowVisible() ? TRUE : FALSE;
}

long CKMExplorerDoc::OLESetParam(short value)
{
    CKMainOleFrame* frame = steeredFrame(m_frame);
    if (!frame) return 0;
    // Sizes run from 0 to 4. A value out of range or equal to the present size posts nothing but
    // still returns 1. Since the change is posted, 1 does not mean that it has already happened.
    if (value >= 0 && value <= 4 && value != Settings().previewSize)
        frame->PostMessage(WM_COMMAND, WPARAM(ID_SIZE_FIRST + value));
    return 1;
}

long CKMExplorerDoc::OLEGetParam(short* value)
{
    if (!steeredFrame(m_frame)) return 0;
    if (value) *value = short(Settings().previewSize);
    return 1;
}

void CKMExplorerDoc::OLEConnect(BOOL connect, BOOL closeWhenDisconnected)
{
    CKMainOleFrame* frame = steeredFrame(m_frame);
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
    frame->ShowWindow(SW_HIDE);
    frame->UpdateWindow();
    // An unmodified document lets the framework close it without asking to save.
    SetModifiedFlag(FALSE);
    // Exit is posted, so the client gets its answer before the browser shuts down.
    if (closeWhenDisconnected) m_frame->PostMessage(WM_COMMAND, WPARAM(ID_APP_EXIT));
}

// Returns FALSE only for a message that is not one of these. A known message returns TRUE even
// when nothing could be done, with *result left at 0.
BOOL CMainFrame::OnServerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const UINT* messages = RegisteredMessages();
    *result = 0;
    if (message == messages[kMsgClearMark]) {
        BrowserState& s = State();
        *result = s.clearMark ? 1 : 0;
        s.clearMark = FALSE;
        return TRUE;
    }
    int index = -1;
    // Entries of 0 are skipped. An unregistered name would otherwise match message 0, which is
    // WM_NULL.
    for (int i = 0; i < kServerMessages; ++i)
        if (messages[kFirstServerMessage + i] && messages[kFirstServerMessage + i] == message) index = i;
    if (index < 0) return FALSE;
    CKMExplorerDoc* doc = TheDocument();
    if (!doc) return TRUE;
    // Outside server mode, or before the in-place frame exists, nothing is
    // done and every operation answers 0.
    if (index != kExit && !steeredFrame(this)) return TRUE;
    // Only the position and path cases use this pointer. For kConnect and kSetParam, lParam is a
    // plain number and must not be dereferenced.
    auto* data = reinterpret_cast<KvOAData*>(lParam);
    switch (index) {
    case kExit:
        PostMessage(WM_COMMAND, WPARAM(ID_APP_EXIT));
        *result = 1;
        break;
    case kConnect:
        doc->OLEConnect(wParam != 0, lParam != 0);
        *result = 1;
        break;
    case kGetPos: {
        short fields[5] = {};
        if (data && placedFrame(this)) {
            doc->OLEGetWindowPos(&fields[0], &fields[1], &fields[2], &fields[3], &fields[4]);
            const int wide[5] = {fields[0], fields[1], fields[2], fields[3], fields[4]};
            data->answer = KvOAMakeWindowPosBlock(wide);
            *result = 1;
        }
        break;
    }
    case kSetPos: {
        int fields[5];
        // The fields are uninitialised until the block has been read, so they are used only after
        // the reader reports success.
        if (data && KvOAReadWindowPosBlock(data->data, data->size, fields)) {
            doc->OLESetWindowPos(short(fields[0]), short(fields[1]), short(fields[2]), short(fields[3]),
                                 short(fields[4]));
            *result = 1;
        }
        break;
    }
    case kShow:
        doc->OLEShowWindow(wParam != 0);
        *result = 1;
        break;
    case kSetPath:
        if (data) doc->OLESetPath(KvOAReadString(data->data, data->size).c_str());
        *result = 1;
        break;
    case kGetPath:
        if (data) {
            data->answer = KvOAMakeString(doc->ClientPath());
            *result = 1;
        }
        break;
    case kVisible: *result = doc->OLEIsWindowVisible(); break;
    case kSetParam: *result = doc->OLESetParam(short(LOWORD(lParam))); break;
    case kGetParam: {
        short value = 0;
        if (doc->OLEGetParam(&value)) *result = value;
        break;
    }
    default: break;
    }
    return TRUE;
}

} // namespace kme
