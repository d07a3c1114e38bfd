// The main frame's answers to the registered messages that carry another
// program's steering over the session bus (win/bus_messages.h): each is the
// document's automation operation of the same name.
#include "app.h"
#include "common/browser_state.h"
#include "document/doc.h"
#include "frame.h"
#include "inplace_frame.h"
#include "res/resource.h"

#include "win/bus_messages.h"

namespace kme {

namespace {

// Turns each registered message into one call on the document and hands the outcome back to the
// sender. OnServerMessage looks the number up in the table of registered messages, makes sure
// there is something to steer, then switches on the place it found. The enumerators double as
// offsets into that table, so their order must stay the registration order. The return value only
// says whether the message was one of these; how the operation went is told by *result and, for
// the two queries with data, by the answer block in the sender's KvOAData.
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

// The frame object can exist before its window does, so both are tested and callers get null until
// there is a window to steer.
SteeredPane* CMainFrame::Steered()
{
    return m_inPlaceFrame && m_inPlaceFrame->m_hWnd ? m_inPlaceFrame : nullptr;
}

BOOL CMainFrame::OnServerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const UINT* messages = RegisteredMessages();
    *result = 0;
    // Reading the mark also clears it: the first sender gets 1, later ones 0 until it is set
    // again. This comes before the document is looked up, so it is answered without one.
    if (message == messages[kMsgClearMark]) {
        BrowserState& s = State();
        *result = s.clearMark ? 1 : 0;
        s.clearMark = FALSE;
        return TRUE;
    }
    int index = -1;
    // Zero table entries are skipped, otherwise message 0 (WM_NULL) would match one of them.
    for (int i = 0; i < kServerMessages; ++i)
        if (messages[kFirstServerMessage + i] && messages[kFirstServerMessage + i] == message) index = i;
    if (index < 0) return FALSE;
    CKMExplorerDoc* doc = TheDocument();
    if (!doc) return TRUE;
    // Outside server mode, or before the in-place frame exists, nothing is
    // done and every operation answers 0.
    if (index != kExit && (!State().serverMode || !m_hWnd || !Steered())) return TRUE;
    auto* data = reinterpret_cast<KvOAData*>(lParam);
    switch (index) {
    case kExit:
        // Posted rather than sent, so the sender has its answer before the exit command runs.
        PostMessage(WM_COMMAND, WPARAM(ID_APP_EXIT));
        *result = 1;
        break;
    case kConnect:
        doc->OLEConnect(wParam != 0, lParam != 0);
        *result = 1;
        break;
    case kGetPos: {
        short fields[5] = {};
        if (data && Steered() && Steered()->Placed()) {
            doc->OLEGetWindowPos(&fields[0], &fields[1], &fields[2], &fields[3], &fields[4]);
            const int wide[5] = {fields[0], fields[1], fields[2], fields[3], fields[4]};
            data->answer = KvOAMakeWindowPosBlock(wide);
            *result = 1;
        }
        break;
    }
    case kSetPos: {
        int fields[5];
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
    // The low word is taken as a signed short, so 0xFFFF arrives as -1.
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
