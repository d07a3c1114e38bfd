// The main frame's answers to the registered messages of the viewer's
// protocol: other programs' requests, sent over the session bus with their
// data blocks (win/bus_messages.h).
#include "frame.h"

#include "app.h"
#include "doc.h"
#include "res/resource.h"
#include "viewer_state.h"

#include "mfc/dispatch.h"
#include "mfc/name_list.h"
#include "win/bus_messages.h"
#include "win/user_remote.h"

namespace kpv {

namespace {

// The values are indexes into g_registeredMessages, so their order must match that table's:
// kClearMark is slot 1 and kShowWindowWholeClient slot 9, the last one messageIndex looks at.
enum Message {
    kSlideShowFolder,
    kClearMark,
    kExitApp,
    kFileOpen,
    kOLEConnect,
    kShowWindowApp,
    kDoSlideShow,
    kDoSlideShowActualPath,
    kGetSlideShowActualPath,
    kShowWindowWholeClient,
};

// Gives the slot of a registered message, or -1. A slot still at zero is passed over, otherwise
// message 0 (WM_NULL) would match it.
int messageIndex(UINT message)
{
    for (int i = 0; i < 10; ++i)
        if (g_registeredMessages[i] && g_registeredMessages[i] == message) return i;
    return -1;
}

// Packs the names into a name-list block and unpacks that into a VARIANT, the form the document's
// slide show methods take. The caller has to release it with VariantClear.
VARIANT listOf(const std::vector<std::string>& names)
{
    const std::vector<BYTE> block = KvOAMakeNameList(names);
    VARIANT list;
    NameListToVariant(reinterpret_cast<const char*>(block.data()), block.size(), &list);
    return list;
}

} // namespace

// Needs the window to exist already, as it hands over m_hWnd.
void CMainFrame::ServeRegisteredMessages()
{
    KvServeRegisteredMessages(m_hWnd, "KavrenViewerOA");
}

BOOL CMainFrame::OnViewerMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const int index = messageIndex(message);
    // Turns away both -1 (not one of ours) and slot 0, kSlideShowFolder, leaving *result
    // untouched.
    if (index < kClearMark) return FALSE;
    *result = 0;
    ViewerState& s = State();
    // Reading the mark also resets it: a second request gets 0 unless the mark was set again in
    // between.
    if (index == kClearMark) {
        *result = s.clearMark ? 1 : 0;
        s.clearMark = FALSE;
        return TRUE;
    }
    if (index == kExitApp) {
        // Posted rather than sent, so this request is answered before the exit command runs.
        PostMessage(WM_COMMAND, ID_APP_EXIT);
        *result = 1;
        return TRUE;
    }
    // Without a document the message still counts as handled, with the result 0.
    CKPVDoc* doc = DYNAMIC_DOWNCAST(CKPVDoc, GetActiveDocument());
    if (!doc) return TRUE;
    // Only some requests carry a block here; kOLEConnect uses lParam as a plain flag, so the
    // pointer is followed only inside the cases that expect one.
    auto* data = reinterpret_cast<KvOAData*>(lParam);
    try {
        switch (index) {
        case kFileOpen:
            if (data) *result = doc->FileOpen(KvOAReadString(data->data, data->size).c_str());
            break;
        case kOLEConnect:
            doc->OLEConnect(wParam != 0, lParam != 0);
            *result = 1;
            break;
        case kShowWindowApp:
            // The low word is taken as signed: 0xFFFF arrives as -1.
            doc->ShowWindowApp(short(LOWORD(wParam)));
            *result = 1;
            break;
        case kDoSlideShow: {
            KvOASlideShowBlock block;
            if (data && KvOAReadSlideShowBlock(data->data, data->size, &block)) {
                VARIANT list = listOf(block.names);
                doc->DoSlideShow(block.noLimit, block.delay, block.repeat, block.showNames, list, block.folderMode);
                VariantClear(&list);
            }
            *result = 1;
            break;
        }
        case kDoSlideShowActualPath:
            if (data) {
                VARIANT list = listOf(KvOAReadNameList(data->data, data->size));
                doc->DoSlideShowActualPath(list);
                VariantClear(&list);
                *result = 1;
            }
            break;
        case kGetSlideShowActualPath:
            if (data) {
                // The text goes back in the block's answer field and the result only says that it
                // was filled in. The BSTR is freed here once converted.
                BSTR answer = doc->GetSlideShowActualPath();
                data->answer = KvOAMakeString(kvBstrToUtf8(answer));
                SysFreeString(answer);
                *result = 1;
            }
            break;
        case kShowWindowWholeClient:
            doc->ShowWindowWholeClient();
            *result = 1;
            break;
        default: break;
        }
    } catch (COleDispatchException* e) {
        // A list the viewer cannot read: said here, as no automation client hears it.
        AfxMessageBox(e->m_strDescription, MB_OK | MB_ICONSTOP);
        // MFC exceptions caught by pointer are released with Delete. *result is still 0 here if
        // the document's method threw, since each case sets it after the call.
        e->Delete();
    }
    return TRUE;
}

} // namespace kpv
