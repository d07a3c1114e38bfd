// The print program's messages over the session bus (see bus_server.h). The
// data of the old message blocks travels as typed arguments: the PrintBlock
// of DoPrint as (b b i i as), the PrintDataBlock of GetPrintData as the
// answer (i (iiii)), a NameList as as.
#include "bus_server.h"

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

constexpr const char* kOAPath = "/org/kavren/OA";
constexpr const char* kPrintInterface = "org.kavren.PrintOA";
constexpr const char* kMarkInterface = "org.kavren.OA";
constexpr const char* kBroadcastPath = "/org/kavren/Broadcast";
constexpr const char* kBroadcastInterface = "org.kavren.Broadcast";

struct PrintMethod {
    const char* name;
    const char* in;
    const char* out;
};

const PrintMethod kPrintMethods[] = {
    {"ExitApp", "", "i"},        {"DoPrintActualPath", "as", "i"},
    {"ShowWindowApp", "n", "i"}, {"GetPrintActualPath", "", "s"},
    {"DoPrint", "bbiias", "i"},  {"GetPrintData", "", "(i(iiii))"},
    {"CancelPrintJob", "", "i"}, {"DoPrintDialog", "t", "i"},
    {"OLEConnect", "bb", "i"},
};

std::vector<std::string> namesOf(const QVariant& value)
{
    std::vector<std::string> names;
    for (const QString& s : value.toStringList()) names.push_back(s.toStdString());
    return names;
}

class PrintOAObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override
    {
        QString xml = QString("<interface name=\"%1\"><method name=\"ClearMark\"><arg type=\"i\" direction=\"out\"/>"
                              "</method></interface>")
                          .arg(kMarkInterface);
        xml += QString("<interface name=\"%1\">").arg(kPrintInterface);
        for (const PrintMethod& m : kPrintMethods) {
            xml += QString("<method name=\"%1\">").arg(m.name);
            const QString in = m.in;
            for (int k = 0; k < in.size(); ++k) {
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
        const auto fail = [&](const char* name, const QString& why) {
            connection.send(message.createErrorReply(name, why));
            return true;
        };
        // Only programs of our own user drive the print program.
        const QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
        if (!uid.isValid() || uid.value() != ::getuid())
            return fail("org.kavren.OA.AccessDenied", "not this user's program");
        PrintAppState& s = AppState();
        if (message.interface() == kMarkInterface && message.member() == "ClearMark") {
            const int was = s.markFlag ? 1 : 0;
            s.markFlag = FALSE;
            connection.send(message.createReply(QVariant(was)));
            return true;
        }
        if (message.interface() != kPrintInterface) return false;
        const PrintMethod* method = nullptr;
        for (const PrintMethod& m : kPrintMethods)
            if (message.member() == m.name) method = &m;
        if (!method) return false;
        if (message.signature() != method->in)
            return fail("org.freedesktop.DBus.Error.InvalidArgs", QString("expected (%1)").arg(method->in));
        const QList<QVariant> in = message.arguments();
        const QString member = message.member();
        if (member == "ExitApp") {
            if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, ID_PRINT_PROGRAM_EXIT);
            connection.send(message.createReply(QVariant(1)));
            return true;
        }
        CKMEPrintDoc* doc = TheDocument();
        if (!doc) {
            // No document: the answer of a message nobody handled.
            connection.send(message.createReply(member == "GetPrintActualPath" ? QVariant(QString()) : QVariant(0)));
            return true;
        }
        QVariant answer(1);
        if (member == "DoPrintActualPath") {
            doc->DoPrintActualPathNames(namesOf(in[0]));
        } else if (member == "ShowWindowApp") {
            doc->ShowWindowApp(short(in[0].toInt()));
        } else if (member == "GetPrintActualPath") {
            BSTR path = doc->GetPrintActualPath();
            answer = QString::fromStdString(kvBstrToUtf8(path));
            SysFreeString(path);
        } else if (member == "DoPrint") {
            doc->DoPrintNames(in[0].toBool(), namesOf(in[4]), in[1].toBool(), in[2].toInt(), in[3].toInt());
        } else if (member == "GetPrintData") {
            // The settings only once the dialog was confirmed (status 1).
            const PrintData d = doc->GetPrintDataBlock();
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
        } else if (member == "CancelPrintJob") {
            doc->CancelPrintJob();
        } else if (member == "DoPrintDialog") {
            AppState().printDialogNative = in[0].toULongLong();
            doc->DoPrintDialog(0);
        } else if (member == "OLEConnect") {
            doc->OLEConnect(in[0].toBool(), in[1].toBool());
        }
        connection.send(message.createReply(answer));
        return true;
    }
};

} // namespace

BOOL ServePrintMessages()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return FALSE;
    static PrintOAObject object;
    return bus.registerVirtualObject(kOAPath, &object, QDBusConnection::SubPath) ? TRUE : FALSE;
}

void BroadcastPrintMessage(int which)
{
    const char* name = which == 0 ? "PrintShowFolder" : "PrintEndJob";
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage signal = QDBusMessage::createSignal(kBroadcastPath, kBroadcastInterface, name);
        signal << QString::fromStdString(KvBusInstanceName(kBusProduct));
        bus.send(signal);
    }
    const UINT message = g_printMessages[which == 0 ? 0 : 1];
    if (message) ::PostMessageA(HWND_BROADCAST, message, 0, 0);
}

} // namespace kmeprint
