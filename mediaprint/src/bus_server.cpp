// The print program's messages over the session bus (see bus_server.h). The
// data of the old message blocks travels as typed arguments: the PrintBlock
// of DoPrint as (b b i i as), the PrintDataBlock of GetPrintData as the
// answer (i (iiii)), a NameList as as.
#include "bus_server.h"

#include "bus_call.h"
#include "doc.h"
#include "print_state.h"
#include "res/resource.h"

#include "mfc/app.h"
#include "win/bus.h"
#include "win/user.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QStringList>

#include <unistd.h>

namespace kmeprint {

namespace {

// Answers the print program's bus calls and sends its broadcasts. ServePrintMessages registers one
// PrintOAObject, whose handleMessage checks the caller's user, has DecodePrintBusCall read the
// message and passes the result to the current document. ClearMark and ExitApp are answered before
// a document is looked up, so they work without one. BroadcastPrintMessage goes the other way: it
// sends a bus signal and posts a window message whose number comes from g_printMessages.
constexpr const char* kOAPath = "/org/kavren/OA";
constexpr const char* kBroadcastPath = "/org/kavren/Broadcast";
constexpr const char* kBroadcastInterface = "org.kavren.Broadcast";

class PrintOAObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override
    {
        // ClearMark belongs to the mark's own interface and is not in the method table, so it is
        // described separately.
        QString xml = QString("<interface name=\"%1\"><method name=\"ClearMark\"><arg type=\"i\" direction=\"out\"/>"
                              "</method></interface>")
                          .arg(kMarkBusInterface);
        xml += QString("<interface name=\"%1\">").arg(kPrintBusInterface);
        for (const PrintBusMethod& m : PrintBusMethods()) {
            xml += QString("<method name=\"%1\">").arg(m.name);
            const QString in = m.in;
            for (int k = 0; k < in.size(); ++k) {
                // An 'a' takes the next letter with it, and k skips that letter: "bbiias" gives
                // five arguments, the last of type "as".
                const bool array = in[k] == 'a';
                xml += QString("<arg type=\"%1\" direction=\"in\"/>").arg(array ? QString("as") : QString(in[k]));
                if (array) ++k;
            }
            xml += QString("<arg type=\"%1\" direction=\"out\"/></method>").arg(m.out);
        }
        return xml + "</interface>";
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        // Returns true, since a call answered with an error counts as handled.
        const auto fail = [&](const char* name, const QString& why) {
            connection.send(message.createErrorReply(name, why));
            return true;
        };
        // Only programs of our own user drive the print program.
        const QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
        // If the bus cannot name the sender's user, the call is denied too. This comes before
        // decoding, so a denied call changes nothing.
        if (!uid.isValid() || uid.value() != ::getuid())
            return fail("org.kavren.OA.AccessDenied", "not this user's program");
        const PrintBusCall call =
            DecodePrintBusCall(message.interface(), message.member(), message.signature(), message.arguments());
        if (call.kind == PrintBusCall::notOurs) return false;
        if (call.kind == PrintBusCall::refused) return fail(call.errorName.toUtf8().constData(), call.reason);
        if (call.kind == PrintBusCall::clearMark) {
            PrintAppState& s = AppState();
            // The answer is the flag as it was before clearing, so the caller learns whether the
            // mark was set.
            const int was = s.markFlag ? 1 : 0;
            s.markFlag = FALSE;
            connection.send(message.createReply(QVariant(was)));
            return true;
        }
        if (call.kind == PrintBusCall::exitApp) {
            // Posted, not sent, so the reply goes out before the frame handles the exit command.
            // The answer is 1 even without a main window.
            if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_PRINT_PROGRAM_EXIT);
            connection.send(message.createReply(QVariant(1)));
            return true;
        }
        CKMEPrintDoc* doc = TheDocument();
        if (!doc) {
            // No document: the answer of a message nobody handled.
            connection.send(
                message.createReply(call.kind == PrintBusCall::getPrintActualPath ? QVariant(QString()) : QVariant(0)));
            return true;
        }
        // 1 is the answer of the methods that have no result of their own; GetPrintActualPath and
        // GetPrintData replace it.
        QVariant answer(1);
        switch (call.kind) {
        case PrintBusCall::doPrintActualPath: doc->DoPrintActualPathNames(call.names); break;
        case PrintBusCall::showWindowApp: doc->ShowWindowApp(call.showCommand); break;
        case PrintBusCall::getPrintActualPath: {
            BSTR path = doc->GetPrintActualPath();
            answer = QString::fromStdString(kvBstrToUtf8(path));
            // The string is freed here; answer holds its own converted copy.
            SysFreeString(path);
            break;
        }
        case PrintBusCall::doPrint:
            doc->DoPrintNames(call.information, call.names, call.folders, call.pageSelection, call.sizeIndex);
            break;
        case PrintBusCall::getPrintData: {
            // The settings only once the dialog was confirmed (status 1).
            const PrintData d = doc->GetPrintDataBlock();
            // Otherwise the four settings go out as zeros, so the answer keeps its type (i(iiii)):
            // status 0 gives (0 (0 0 0 0)).
            const bool data = d.status == 1;
            QDBusArgument arg;
            arg.beginStructure();
            arg << int(d.status);
            arg.beginStructure();
            arg << (data ? d.information : 0) << (data ? d.fileChoice : 0) << (data ? d.pageSelection : 0)
                << (data ? d.sizeIndex : 0);
            arg.endStructure();
            arg.endStructure();
            answer = QVariant::fromValue(arg);
            break;
        }
        case PrintBusCall::cancelPrintJob: doc->CancelPrintJob(); break;
        case PrintBusCall::doPrintDialog:
            // Stored before the call, because DoPrintDialog is passed 0 and the client's window
            // number travels through the state.
            AppState().printDialogNative = call.window;
            doc->DoPrintDialog(0);
            break;
        case PrintBusCall::oleConnect: doc->OLEConnect(call.connect, call.exitWhenHidden); break;
        default: break;
        }
        // Sent only after the document's method has returned, so a caller that waits for the reply
        // waits that long.
        connection.send(message.createReply(answer));
        return true;
    }
};

} // namespace

BOOL ServePrintMessages()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return FALSE;
    // Static, because the connection keeps a pointer to the object after this function has
    // returned.
    static PrintOAObject object;
    return bus.registerVirtualObject(kOAPath, &object, QDBusConnection::SubPath) ? TRUE : FALSE;
}

void BroadcastPrintMessage(int which)
{
    // 0 means the folder message, any other value the end of the job; the same choice picks the
    // registered message below.
    const char* name = which == 0 ? "PrintShowFolder" : "PrintEndJob";
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage signal = QDBusMessage::createSignal(kBroadcastPath, kBroadcastInterface, name);
        signal << QString::fromStdString(KvBusInstanceName(kBusProduct));
        bus.send(signal);
    }
    // Zero when the registration failed; then nothing is posted, while the bus signal above does
    // not depend on it.
    const UINT message = g_printMessages[which == 0 ? 0 : 1];
    if (message) ::PostMessageA(HWND_BROADCAST, message, 0, 0);
}

} // namespace kmeprint
