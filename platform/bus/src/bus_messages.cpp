// The suite's registered messages and broadcasts over the session bus (see
// win/bus_messages.h).
#include "bus_internal.h"
#include "bus_listener.h"
#include "win/bus.h"
#include "win/bus_messages.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QStringList>

#include <cstring>
#include <unistd.h>

namespace {

// Carries the suite's window-style messages between processes as D-Bus calls, and its broadcasts
// as signals. One table describes how each message travels, and both the sending and the serving
// side work from it. The sender unpacks wParam, lParam and any data block into typed arguments;
// the server checks who is calling, rebuilds the same values for the handler and packs its answer
// into the reply. A client becomes the instance's driver through the clear-mark message and stays
// so until another takes over or it leaves the bus. Broadcasts name their sender, and listeners
// check that name against the connection that sent the signal.
constexpr const char* kOAPath = "/org/kavren/OA";
constexpr const char* kBroadcastPath = "/org/kavren/Broadcast";
constexpr const char* kBroadcastInterface = "org.kavren.Broadcast";
// A different error name from kvbus::kErrorDenied, which belongs to the automation path.
constexpr const char* kErrorDenied = "org.kavren.OA.AccessDenied";
// Applies to sent messages; posted ones do not wait for a reply.
constexpr int kCallTimeoutMs = 30000;

// How a message's wParam, lParam and block travel.
enum class Form {
    none,      // nothing
    word,      // wParam as n (a show command: its low 16 bits)
    twoFlags,  // wParam and lParam as b b
    path,      // a string block as s
    slideShow, // the slide-show block as b i b b b as
    nameList,  // a name list as as
    flag,      // wParam as b
    lowWord,   // lParam as n (its low 16 bits)
    windowPos, // the window-position block as n n n n n
    printJob,  // the print block as b b i i as
    window,    // lParam as t (a native window id)
};

// The in signature is compared with the one that arrives, and the first characters of out choose
// how the reply is built and read.
struct OAForm {
    const char* message;
    Form form;
    // Must agree with the form: argumentsOf appends these types, and handleMessage reads them back
    // by position. For example "bibbbas" is six arguments, the last a string array.
    const char* in;
    // "i" the result, "s" an answer block of one string, "(nnnnn)" a
    // window-position block, "(i(iiii))" the result and a print data block
    const char* out;
};

// Keep the rows of one interface together, because introspect opens a new interface element
// whenever the name changes from one row to the next.
const OAForm kForms[] = {
    {"KavrenOAClearMark", Form::none, "", "i"},
    {"KavrenViewerOAExitApp", Form::none, "", "i"},
    {"KavrenViewerOAFileOpen", Form::path, "s", "i"},
    {"KavrenViewerOAOLEConnect", Form::twoFlags, "bb", "i"},
    {"KavrenViewerOAShowWindowApp", Form::word, "n", "i"},
    {"KavrenViewerOADoSlideShow", Form::slideShow, "bibbbas", "i"},
    {"KavrenViewerOADoSlideShowActualPath", Form::nameList, "as", "i"},
    {"KavrenViewerOAGetSlideShowActualPath", Form::none, "", "s"},
    {"KavrenViewerOAShowWindowWholeClient", Form::none, "", "i"},
    {"KavrenPrintOAExitApp", Form::none, "", "i"},
    {"KavrenPrintOADoPrintActualPath", Form::nameList, "as", "i"},
    {"KavrenPrintOAShowWindowApp", Form::word, "n", "i"},
    {"KavrenPrintOAGetPrintActualPath", Form::none, "", "s"},
    {"KavrenPrintOADoPrint", Form::printJob, "bbiias", "i"},
    {"KavrenPrintOAGetPrintData", Form::none, "", "(i(iiii))"},
    {"KavrenPrintOACancelPrintJob", Form::none, "", "i"},
    {"KavrenPrintOADoPrintDialog", Form::window, "t", "i"},
    {"KavrenPrintOAOLEConnect", Form::twoFlags, "bb", "i"},
    {"KavrenMediaOAExitApp", Form::none, "", "i"},
    {"KavrenMediaOAOLEConnect", Form::twoFlags, "bb", "i"},
    {"KavrenMediaOAGetWindowPos", Form::none, "", "(nnnnn)"},
    {"KavrenMediaOASetWindowPos", Form::windowPos, "nnnnn", "i"},
    {"KavrenMediaOAShowWindow", Form::flag, "b", "i"},
    {"KavrenMediaOASetPath", Form::path, "s", "i"},
    {"KavrenMediaOAGetPath", Form::none, "", "s"},
    {"KavrenMediaOAIsWindowVisible", Form::none, "", "i"},
    {"KavrenMediaOASetParam", Form::lowWord, "n", "i"},
    {"KavrenMediaOAGetParam", Form::none, "", "i"},
};

bool answersBlock(const OAForm& f)
{
    return *f.out == 's' || *f.out == '(';
}

// Both structure answers begin with "(", so this has to be tested before the general "(" case,
// which reads a window position.
bool answersPrintData(const OAForm& f)
{
    return std::strcmp(f.out, "(i(iiii))") == 0;
}

const char* const kBroadcasts[] = {"KavrenSlideShowFolder", "KavrenPrintShowFolder", "KavrenPrintEndJob",
                                   "KavrenCacheRefresh", "KavrenFolderRefresh"};

// Exact, case-sensitive match. The row returned is in the static table, so the pointer stays
// valid.
const OAForm* formOf(const char* message)
{
    if (!message) return nullptr;
    for (const OAForm& f : kForms)
        if (std::strcmp(f.message, message) == 0) return &f;
    return nullptr;
}

// "KavrenViewerOAFileOpen" -> ("org.kavren.ViewerOA", "FileOpen").
void splitName(const char* message, QString* interface, QString* member)
{
    // Cuts the six letters of "Kavren", then splits after the first "OA". "KavrenOAClearMark" has
    // nothing before it, so it becomes "org.kavren.OA" and "ClearMark".
    const QString name = QString::fromLatin1(message).mid(6);
    const int oa = name.indexOf("OA");
    *interface = "org.kavren." + name.left(oa + 2);
    *member = name.mid(oa + 2);
}

// The interface must match as well, since members such as ExitApp occur under several interfaces.
const OAForm* formOf(const QString& interface, const QString& member)
{
    for (const OAForm& f : kForms) {
        QString i, m;
        splitName(f.message, &i, &m);
        if (i == interface && m == member) return &f;
    }
    return nullptr;
}

// Asks the bus daemon for the user id behind the connection; when it cannot tell, the answer is
// no.
bool ourUser(const QDBusConnection& connection, const QString& service)
{
    const QDBusReply<uint> uid = connection.interface()->serviceUid(service);
    return uid.isValid() && uid.value() == ::getuid();
}

QString text(const std::string& bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::vector<std::string> namesOf(const QStringList& list)
{
    std::vector<std::string> names;
    for (const QString& s : list) names.push_back(s.toStdString());
    return names;
}

QStringList listOf(const std::vector<std::string>& names)
{
    QStringList list;
    for (const std::string& n : names) list << text(n);
    return list;
}

// The bus arguments of a message sent with wParam and lParam; FALSE when
// its block does not hold what the message carries.
bool argumentsOf(const OAForm& f, WPARAM wParam, LPARAM lParam, QList<QVariant>* args)
{
    // Just a cast so far: for the forms without a block lParam is a plain number and must not be
    // followed as a pointer.
    const auto* data = reinterpret_cast<const KvOAData*>(lParam);
    switch (f.form) {
    // A query's lParam may still point to a block for the answer. Nothing of it is sent;
    // KvBusSendMessage fills it from the reply.
    case Form::none: return true;
    // The low 16 bits travel as a signed value, so 0xFFFF goes out as -1.
    case Form::word: *args << QVariant::fromValue(qint16(LOWORD(wParam))); return true;
    case Form::twoFlags: *args << QVariant(wParam != 0) << QVariant(lParam != 0); return true;
    // A missing block is sent as an empty string here, while the other block forms refuse it.
    case Form::path: *args << text(data ? KvOAReadString(data->data, data->size) : std::string()); return true;
    case Form::nameList:
        if (!data) return false;
        *args << QVariant(listOf(KvOAReadNameList(data->data, data->size)));
        return true;
    case Form::flag: *args << QVariant(wParam != 0); return true;
    case Form::lowWord: *args << QVariant::fromValue(qint16(LOWORD(lParam))); return true;
    case Form::windowPos: {
        int v[5];
        if (!data || !KvOAReadWindowPosBlock(data->data, data->size, v)) return false;
        // Each field goes out as 16 bits, so the receiver sees values from -32768 to 32767.
        for (int x : v) *args << QVariant::fromValue(qint16(x));
        return true;
    }
    case Form::printJob: {
        KvOAPrintBlock block;
        if (!data || !KvOAReadPrintBlock(data->data, data->size, &block)) return false;
        *args << QVariant(block.information != 0) << QVariant(block.wholeFolder != 0)
              << QVariant(qint32(block.pageSelection)) << QVariant(qint32(block.sizeIndex))
              << QVariant(listOf(block.names));
        return true;
    }
    case Form::window: *args << QVariant::fromValue(quint64(lParam)); return true;
    case Form::slideShow: {
        KvOASlideShowBlock block;
        if (!data || !KvOAReadSlideShowBlock(data->data, data->size, &block)) return false;
        *args << QVariant(block.noLimit != 0) << QVariant(qint32(block.delay)) << QVariant(block.repeat != 0)
              << QVariant(block.showNames != 0) << QVariant(block.folderMode != 0) << QVariant(listOf(block.names));
        return true;
    }
    }
    return false;
}

QDBusMessage callOf(const std::string& service, const OAForm& f)
{
    QString interface, member;
    splitName(f.message, &interface, &member);
    return QDBusMessage::createMethodCall(QString::fromStdString(service), kOAPath, interface, member);
}

// ---- serving ------------------------------------------------------------------------------------------

class OAServer final : public QDBusVirtualObject {
public:
    // The prefix serves to build the disconnect message in claim. With no driver yet, just the
    // clear-mark message and the client that made the automation object get through.
    OAServer(std::string prefix, KvOAHandler handler, void* context)
        : m_prefix(std::move(prefix)), m_handler(handler), m_context(context)
    {}

    // Builds the XML from the same table that handles the calls, so the description follows any
    // new row.
    QString introspect(const QString&) const override
    {
        QString xml;
        QString open;
        for (const OAForm& f : kForms) {
            QString interface, member;
            splitName(f.message, &interface, &member);
            if (interface != open) {
                if (!open.isEmpty()) xml += "</interface>";
                xml += QString("<interface name=\"%1\">").arg(interface);
                open = interface;
            }
            xml += QString("<method name=\"%1\">").arg(member);
            const QString in = f.in;
            for (int k = 0; k < in.size(); ++k) {
                // An array's "a" and its element letter form one argument: "bbiias" yields b, b,
                // i, i and as. The extra step below skips the element letter.
                const bool array = in[k] == 'a';
                xml += QString("<arg type=\"%1\" direction=\"in\"/>").arg(array ? QString("as") : QString(in[k]));
                if (array) ++k;
            }
            xml += QString("<arg type=\"%1\" direction=\"out\"/></method>").arg(f.out);
        }
        return open.isEmpty() ? xml : xml + "</interface>";
    }

    // Returns true once a reply of any kind has been sent, and false to leave the message to Qt.
    // The checks run from the sender's user, to its right to drive, to the argument types, before
    // anything reaches the handler.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        const OAForm* f = formOf(message.interface(), message.member());
        if (!f) return false;
        // Returns true because an error reply also answers the message.
        const auto fail = [&](const QString& name, const QString& why) {
            connection.send(message.createErrorReply(name, why));
            return true;
        };
        if (!ourUser(connection, message.service())) return fail(kErrorDenied, "not this user's program");
        // Exempt from the driver check because this is the message by which a client becomes the
        // driver.
        const bool clearMark = std::strcmp(f->message, "KavrenOAClearMark") == 0;
        // Only the client that claimed the instance, or made its automation
        // object, drives it.
        if (!clearMark && (m_driver.isEmpty() || message.service() != m_driver) &&
            message.service() != kvbus::automationCreator())
            return fail(kErrorDenied, "the instance serves another client");
        // The exact match is what lets the cases below index the arguments without checking their
        // number or types.
        if (message.signature() != f->in) return fail(QDBusError::errorString(QDBusError::InvalidArgs), f->in);

        const QList<QVariant> in = message.arguments();
        // Owns the bytes that data points to, so it has to outlive the handler call.
        std::vector<BYTE> block;
        KvOAData data;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        switch (f->form) {
        case Form::none: break;
        // Mirrors the sending side: -1 on the bus arrives as 0xFFFF, without sign extension into
        // the upper bits.
        case Form::word: wParam = WPARAM(LOWORD(in[0].toInt())); break;
        case Form::twoFlags:
            wParam = in[0].toBool() ? 1 : 0;
            lParam = in[1].toBool() ? 1 : 0;
            break;
        case Form::path: block = KvOAMakeString(in[0].toString().toStdString()); break;
        case Form::nameList: block = KvOAMakeNameList(namesOf(in[0].toStringList())); break;
        case Form::flag: wParam = in[0].toBool() ? 1 : 0; break;
        case Form::lowWord: lParam = LPARAM(LOWORD(in[0].toInt())); break;
        case Form::windowPos: {
            int v[5];
            // Keeps the sign, so a negative coordinate stays negative in the block.
            for (int k = 0; k < 5; ++k) v[k] = qint16(in[k].toInt());
            block = KvOAMakeWindowPosBlock(v);
            break;
        }
        case Form::printJob: {
            KvOAPrintBlock p;
            p.information = in[0].toBool();
            p.wholeFolder = in[1].toBool();
            p.pageSelection = in[2].toInt();
            p.sizeIndex = in[3].toInt();
            p.names = namesOf(in[4].toStringList());
            block = KvOAMakePrintBlock(p);
            break;
        }
        case Form::window: lParam = LPARAM(in[0].toULongLong()); break;
        case Form::slideShow: {
            KvOASlideShowBlock s;
            s.noLimit = in[0].toBool();
            s.delay = in[1].toInt();
            s.repeat = in[2].toBool();
            s.showNames = in[3].toBool();
            s.folderMode = in[4].toBool();
            s.names = namesOf(in[5].toStringList());
            block = KvOAMakeSlideShowBlock(s);
            break;
        }
        }
        // Queries are included although they carry no input: the handler gets an empty block and
        // puts its reply in data.answer.
        if (f->form == Form::path || f->form == Form::nameList || f->form == Form::slideShow ||
            f->form == Form::windowPos || f->form == Form::printJob || answersBlock(*f)) {
            data.data = block.data();
            data.size = UINT(block.size());
            // The structure lives on this stack frame, so the handler may use the pointer just
            // until it returns.
            lParam = reinterpret_cast<LPARAM>(&data);
        }
        const QString sender = message.service();
        const LRESULT result = m_handler(f->message, wParam, lParam, m_context);
        // A handler result other than 1 leaves the present driver, if any, in place.
        if (clearMark && result == 1) claim(sender, connection);
        QDBusMessage reply = message.createReply();
        // String and window-position replies carry just the answer, not the handler's result; the
        // sending side reports 1 for them.
        if (*f->out == 's') {
            reply << text(KvOAReadString(data.answer.data(), data.answer.size()));
        } else if (answersPrintData(*f)) {
            // The status, and the settings (0 without a block).
            int v[4] = {};
            KvOAReadPrintDataBlock(data.answer.data(), data.answer.size(), v);
            QDBusArgument arg;
            // The outer structure holds the status and the inner one the four settings, matching
            // "(i(iiii))".
            arg.beginStructure();
            arg << qint32(result);
            arg.beginStructure();
            for (int x : v) arg << qint32(x);
            arg.endStructure();
            arg.endStructure();
            reply << QVariant::fromValue(arg);
        } else if (*f->out == '(') {
            // Without an answer block (no frame to measure) the fields are 0.
            int v[5] = {};
            KvOAReadWindowPosBlock(data.answer.data(), data.answer.size(), v);
            QDBusArgument arg;
            arg.beginStructure();
            for (int x : v) arg << qint16(x);
            arg.endStructure();
            reply << QVariant::fromValue(arg);
        } else {
            reply << QVariant(qint32(result));
        }
        connection.send(reply);
        return true;
    }

private:
    // Makes the client the driver in place of any earlier one and watches for it to leave the bus.
    void claim(const QString& client, const QDBusConnection& connection)
    {
        m_driver = client;
        // Removing the old watcher first means the departure of a former driver no longer triggers
        // a disconnect.
        delete m_watcher;
        m_watcher = new QDBusServiceWatcher(client, connection, QDBusServiceWatcher::WatchForUnregistration);
        QObject::connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, [this](const QString& gone) {
            // A departure counts just for the client that is the driver at that moment.
            if (gone != m_driver) return;
            m_driver.clear();
            // A client that leaves without disconnecting has disconnected.
            const std::string connect = m_prefix + "OLEConnect";
            // With the prefix "KavrenViewerOA" this delivers "KavrenViewerOAOLEConnect" with
            // wParam 0 and lParam 1, straight to the handler and not over the bus.
            m_handler(connect.c_str(), 0, 1, m_context);
        });
    }

    std::string m_prefix;
    KvOAHandler m_handler;
    void* m_context;
    // The driver's bus connection name as the daemon reports it for its calls; empty when nobody
    // has claimed the instance.
    QString m_driver;
    // Owned here and replaced with each new claim.
    QDBusServiceWatcher* m_watcher = nullptr;
};

// Set once registration has succeeded; a later KvBusServeMessages call sees it and keeps the first
// server.
OAServer* g_oaServer = nullptr;
kvbus::BroadcastListener* g_listener = nullptr;

} // namespace

namespace kvbus {

void BroadcastListener::onSignal(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    // The single argument is the sender's instance name, as KvBusBroadcast puts it there.
    if (args.size() != 1) return;
    const QString sender = args[0].toString();
    QDBusConnection bus = connection();
    // The name given must be the signalling connection's own.
    const QDBusReply<QString> owner = bus.interface()->serviceOwner(sender);
    // The name is plain text chosen by the sender, so its owner must be the connection that
    // signalled, and that connection must belong to this user.
    if (!owner.isValid() || owner.value() != message.service() || !ourUser(bus, message.service())) return;
    // The subscription takes signals from any connection, this process's own included; those are
    // dropped here.
    if (message.service() == bus.baseService()) return;
    // Undoes the cut made when sending: member "FolderRefresh" becomes "KavrenFolderRefresh"
    // again.
    const std::string name = "Kavren" + message.member().toStdString();
    m_handler(name.c_str(), sender.toStdString(), m_context);
}

} // namespace kvbus

BOOL KvBusIsOAMessage(const char* message)
{
    return formOf(message) ? TRUE : FALSE;
}

BOOL KvBusIsBroadcast(const char* message)
{
    if (!message) return FALSE;
    for (const char* b : kBroadcasts)
        if (std::strcmp(b, message) == 0) return TRUE;
    return FALSE;
}

// The first successful call decides the prefix, handler and context; later calls return TRUE
// without looking at theirs.
BOOL KvBusServeMessages(const char* oaPrefix, KvOAHandler handler, void* context)
{
    if (g_oaServer) return TRUE;
    if (!handler || !KvBusAvailable()) return FALSE;
    auto* server = new OAServer(oaPrefix ? oaPrefix : "", handler, context);
    // SingleNode serves this one path and none below it. If registration fails the server is still
    // owned here and is deleted.
    if (!kvbus::connection().registerVirtualObject(kOAPath, server, QDBusConnection::SingleNode)) {
        delete server;
        return FALSE;
    }
    g_oaServer = server;
    return TRUE;
}

// Sends a message and waits for its answer, filling the answer block behind lParam when there is
// one. FALSE covers an unknown message, a bad block, a refusal and a timeout alike; after a
// timeout the receiver may still have acted on it.
BOOL KvBusSendMessage(const std::string& service, const char* message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Cleared first, so each failure below leaves 0.
    if (result) *result = 0;
    const OAForm* f = formOf(message);
    if (!f || service.empty() || !KvBusAvailable()) return FALSE;
    QList<QVariant> args;
    if (!argumentsOf(*f, wParam, lParam, &args)) return FALSE;
    QDBusMessage call = callOf(service, *f);
    call.setArguments(args);
    const QDBusMessage reply = kvbus::connection().call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return FALSE;
    if (*f->out == 's') {
        // The answer block is optional: with lParam 0 the text is dropped and the call still
        // succeeds.
        if (auto* data = reinterpret_cast<KvOAData*>(lParam))
            data->answer = KvOAMakeString(reply.arguments()[0].toString().toStdString());
        if (result) *result = 1;
    } else if (answersPrintData(*f)) {
        // The status is the result; the settings come as the block.
        const QDBusArgument arg = reply.arguments()[0].value<QDBusArgument>();
        qint32 status = 0;
        int v[4] = {};
        // Values have to be read in exactly the order and nesting in which handleMessage wrote
        // them.
        arg.beginStructure();
        arg >> status;
        arg.beginStructure();
        for (int& x : v) {
            qint32 field = 0;
            arg >> field;
            x = field;
        }
        arg.endStructure();
        arg.endStructure();
        if (auto* data = reinterpret_cast<KvOAData*>(lParam)) data->answer = KvOAMakePrintDataBlock(v);
        if (result) *result = status;
    } else if (*f->out == '(') {
        const QDBusArgument arg = reply.arguments()[0].value<QDBusArgument>();
        int v[5] = {};
        arg.beginStructure();
        for (int& x : v) {
            // Read through a 16-bit variable because the bus type is n; the assignment then widens
            // it with its sign.
            qint16 field = 0;
            arg >> field;
            x = field;
        }
        arg.endStructure();
        if (auto* data = reinterpret_cast<KvOAData*>(lParam)) data->answer = KvOAMakeWindowPosBlock(v);
        if (result) *result = 1;
    } else if (result) {
        *result = LRESULT(reply.arguments()[0].toInt());
    }
    return TRUE;
}

// TRUE means the message was handed to the bus, not that anyone received or accepted it.
BOOL KvBusPostMessage(const std::string& service, const char* message, WPARAM wParam, LPARAM lParam)
{
    const OAForm* f = formOf(message);
    if (!f || service.empty() || !KvBusAvailable()) return FALSE;
    QList<QVariant> args;
    if (!argumentsOf(*f, wParam, lParam, &args)) return FALSE;
    QDBusMessage call = callOf(service, *f);
    call.setArguments(args);
    // Keeps the bus from starting a program just to receive a post.
    call.setAutoStartService(false);
    return kvbus::connection().send(call) ? TRUE : FALSE;
}

// A bus that cannot answer counts as an absent peer.
BOOL KvBusPeerPresent(const std::string& service)
{
    if (service.empty() || !KvBusAvailable()) return FALSE;
    const QDBusReply<bool> there =
        kvbus::connection().interface()->isServiceRegistered(QString::fromStdString(service));
    return there.isValid() && there.value() ? TRUE : FALSE;
}

BOOL KvBusBroadcast(const char* message)
{
    const std::string self = kvbus::claimedInstance();
    // Needs a claimed name, because listeners drop a signal whose stated sender they cannot match
    // to its connection.
    if (!KvBusIsBroadcast(message) || self.empty() || !KvBusAvailable()) return FALSE;
    QDBusMessage signal = QDBusMessage::createSignal(kBroadcastPath, kBroadcastInterface, QString(message).mid(6));
    signal << QString::fromStdString(self);
    return kvbus::connection().send(signal) ? TRUE : FALSE;
}

// Subscribes once per process; a second call returns TRUE and keeps the first handler and context.
BOOL KvBusListenBroadcasts(KvBroadcastHandler handler, void* context)
{
    if (g_listener) return TRUE;
    if (!handler || !KvBusAvailable()) return FALSE;
    auto* listener = new kvbus::BroadcastListener(handler, context);
    QDBusConnection bus = kvbus::connection();
    // All these signals share one slot, which tells them apart by the member name, cut here as
    // KvBusBroadcast cuts it.
    for (const char* b : kBroadcasts)
        // The signal's signature given: it is not the slot's.
        bus.connect(QString(), kBroadcastPath, kBroadcastInterface, QString(b).mid(6), "s", listener,
                    SLOT(onSignal(QDBusMessage)));
    g_listener = listener;
    return TRUE;
}
