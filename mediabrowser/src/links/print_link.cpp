// The print connection (see print_link.h).
#include "links/print_link.h"

#include "res/resource.h"

#include "mfc/app.h"
#include "mfc/name_list.h"
#include "win/bus_messages.h"
#include "win/user_qt.h"
#include "win/user_remote.h"

#include <QWidget>

namespace kme {

namespace {

// Drives a separate print program over two routes: automation calls by dispatch id through the
// driver object, or, once m_fallback is set, registered messages sent to m_window. Connect has to
// succeed first, because the requests coded here give up at once without m_driver, and on the
// message route also when the window is not reachable. A job goes from ShowPrintDialog, through
// PrintData, which reads the dialog's state and choice, to Print. PrintPath and SendFolderPictures
// then serve a job that moves from folder to folder.
constexpr const char* kPrintProgId = "KavrenMediaExplorerPrint4.Document";
const ObjectProgram kPrintProgram{kPrintProgId, IDS_PRINT_NOT_REGISTERED, IDS_PRINT_NOT_STARTED, "kmeprint",
                                  "KavrenPrintOA"};

// The VTS_ constants are string literals, and literals written side by side join into one list.
// Their order and number must match the arguments that follow them in the InvokeHelper call.
const BYTE* vtsOf(const char* vts)
{
    return reinterpret_cast<const BYTE*>(vts);
}

std::string printTitle()
{
    CString title;
    if (!title.LoadString(IDS_PRINT_TITLE)) title = "Kavren Media Explorer Print";
    return title.str();
}

} // namespace

short CKPrintDriver::DoPrintActualPath(const VARIANT& list)
{
    short result = 0;
    // The first argument is the dispatch id in the print program's object, so it has to follow
    // that object's numbering and not the order of the methods here.
    InvokeHelper(1, DISPATCH_METHOD, VT_I2, &result, vtsOf(VTS_VARIANT), &list);
    return result;
}

void CKPrintDriver::ShowWindowApp(short show)
{
    InvokeHelper(2, DISPATCH_METHOD, VT_EMPTY, nullptr, vtsOf(VTS_I2), int(show));
}

CString CKPrintDriver::GetPrintActualPath()
{
    CString result;
    // For VT_BSTR the result pointer is a CString and not a raw BSTR, which leaves no string to
    // free here.
    InvokeHelper(3, DISPATCH_METHOD, VT_BSTR, &result, vtsOf(VTS_NONE));
    return result;
}

short CKPrintDriver::DoPrint(BOOL information, const VARIANT& list, BOOL wholeFolder, short pageSelection,
                             short sizeIndex)
{
    short result = 0;
    InvokeHelper(4, DISPATCH_METHOD, VT_I2, &result, vtsOf(VTS_BOOL VTS_VARIANT VTS_BOOL VTS_I2 VTS_I2), information,
                 &list, wholeFolder, int(pageSelection), int(sizeIndex));
    return result;
}

short CKPrintDriver::GetPrintData(LONG* information, LONG* fileChoice, short* pageSelection, short* sizeIndex)
{
    short result = 0;
    // The pointer types must agree in width with the list: VTS_PI4 for the two LONGs, VTS_PI2 for
    // the two shorts. A mismatch would make the program's answer overwrite or half fill a
    // variable.
    InvokeHelper(5, DISPATCH_METHOD, VT_I2, &result, vtsOf(VTS_PI4 VTS_PI4 VTS_PI2 VTS_PI2), information, fileChoice,
                 pageSelection, sizeIndex);
    return result;
}

BOOL CKPrintDriver::CancelPrintJob()
{
    BOOL result = FALSE;
    InvokeHelper(6, DISPATCH_METHOD, VT_BOOL, &result, vtsOf(VTS_NONE));
    return result;
}

short CKPrintDriver::DoPrintDialog(LONG parent)
{
    short result = 0;
    InvokeHelper(7, DISPATCH_METHOD, VT_I2, &result, vtsOf(VTS_I4), parent);
    return result;
}

void CKPrintDriver::OLEConnect(BOOL connect, BOOL client)
{
    InvokeHelper(8, DISPATCH_METHOD, VT_EMPTY, nullptr, vtsOf(VTS_BOOL VTS_BOOL), connect, client);
}

LONG NativeWindowId(HWND window)
{
    // The HWND is mapped to its Qt widget, whose winId is the id other programs know. Asking for
    // winId makes Qt create the native window if the widget has none yet.
    QWidget* widget = window ? kvWidgetOfWindow(window) : nullptr;
    return widget ? LONG(ULONG(widget->winId())) : 0;
}

CKPrintConnection::CKPrintConnection() : ObjectConnection(kPrintProgram) {}

CKPrintConnection::~CKPrintConnection()
{
    Close();
}

BOOL CKPrintConnection::Connect()
{
    return connect(printTitle());
}

BOOL CKPrintConnection::ShowPrintDialog(HWND parent)
{
    if (!m_driver) return FALSE;
    const LONG native = NativeWindowId(parent);
    if (!m_fallback) {
        short shown = 0;
        // shown starts at 0 and is set by the second call only, so the result is TRUE only when
        // the guarded calls were answered and the dialog reported success.
        const bool answered = GuardedCall([&] {
            m_driver->ShowWindowApp(SW_HIDE);
            shown = m_driver->DoPrintDialog(native);
        });
        return answered && shown != 0;
    }
    if (!reachable()) return FALSE;
    ::SendMessageA(m_window, message("ShowWindowApp"), SW_HIDE, 0);
    // The cast through ULONG keeps an id with its top bit set from being sign-extended when it is
    // widened to LPARAM.
    return ::SendMessageA(m_window, message("DoPrintDialog"), 0, LPARAM(ULONG(native))) != 0;
}

short CKPrintConnection::PrintData(PrintChoice* choice)
{
    if (!m_driver) return 0;
    // The answer is gathered here and copied to *choice only in the accepted state, so the
    // caller's values stay untouched while the dialog is still open or when a call fails.
    PrintChoice got;
    short status = 0;
    if (!m_fallback) {
        if (!GuardedCall([&] {
                status = m_driver->GetPrintData(&got.information, &got.fileChoice, &got.pageSelection, &got.sizeIndex);
            }))
            return 0;
    } else {
        if (!reachable()) return 0;
        KvOAData data;
        const LRESULT answer = ::SendMessageA(m_window, message("GetPrintData"), 0, reinterpret_cast<LPARAM>(&data));
        status = short(LOWORD(answer));
        int fields[4] = {};
        // Other states are returned without looking at the block. An accepted answer whose block
        // cannot be read counts as no answer and gives 0.
        if (status == kPrintDialogAccepted) {
            if (!KvOAReadPrintDataBlock(data.answer.data(), data.answer.size(), fields)) return 0;
            got.information = fields[0];
            got.fileChoice = fields[1];
            got.pageSelection = short(fields[2]);
            got.sizeIndex = short(fields[3]);
        }
    }
    if (status == kPrintDialogAccepted && choice) *choice = got;
    return status;
}

BOOL CKPrintConnection::Print(const PrintChoice& choice, const std::vector<std::string>& files)
{
    if (!m_driver) return FALSE;
    // Only choice 2 asks the program for sub-folders. Choices 0 and 1 look the same from here on,
    // so the caller must already have put the matching names into files.
    const BOOL wholeFolder = choice.fileChoice == 2;
    if (!m_fallback) {
        const std::vector<BYTE> names = KvOAMakeNameList(files);
        VARIANT list;
        // Initialised outside the guard, so that VariantClear below has a valid VARIANT even if
        // the guarded call fails before the list is filled.
        VariantInit(&list);
        short taken = 0;
        const bool answered = GuardedCall([&] {
            NameListToVariant(reinterpret_cast<const char*>(names.data()), names.size(), &list);
            m_driver->ShowWindowApp(SW_SHOW);
            taken = m_driver->DoPrint(choice.information, list, wholeFolder, choice.pageSelection, choice.sizeIndex);
        });
        VariantClear(&list);
        return answered && taken != 0;
    }
    if (!reachable()) return FALSE;
    ::SendMessageA(m_window, message("ShowWindowApp"), SW_SHOW, 0);
    KvOAPrintBlock block;
    block.information = choice.information;
    block.wholeFolder = wholeFolder;
    block.pageSelection = choice.pageSelection;
    block.sizeIndex = choice.sizeIndex;
    block.names = files;
    const std::vector<BYTE> bytes = KvOAMakePrintBlock(block);
    KvOAData data;
    // data only points into bytes, which must therefore live until SendMessageA returns; the call
    // waits for the answer.
    data.data = bytes.data();
    data.size = UINT(bytes.size());
    return ::SendMessageA(m_window, message("DoPrint"), 0, reinterpret_cast<LPARAM>(&data)) != 0;
}

std::string CKPrintConnection::PrintPath()
{
    return askPath("GetPrintActualPath", &CKPrintDriver::GetPrintActualPath);
}

BOOL CKPrintConnection::SendFolderPictures(const std::vector<std::string>& files)
{
    return sendNameList(files, "DoPrintActualPath", &CKPrintDriver::DoPrintActualPath);
}

void CKPrintConnection::CancelJob()
{
    // Without a connection there is nothing to cancel. The program's answer is dropped on both
    // routes, so a caller cannot learn from this call whether a job was stopped.
    if (!m_driver) return;
    if (m_fallback) {
        if (reachable()) ::SendMessageA(m_window, message("CancelPrintJob"), 0, 0);
    } else {
        GuardedCall([&] { m_driver->CancelPrintJob(); });
    }
}

} // namespace kme
