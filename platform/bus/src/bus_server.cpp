// Serving this process's automation object on the bus.
#include "bus_internal.h"
#include "win/bus.h"
#include "win/guid.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Turns bus calls into IDispatch::Invoke on one object of this process. CreateObject makes the
// object and fills the object, row table, creator and watcher fields together; releaseObject
// clears them together. In between, handleMessage lets through just the creator's calls, and
// call() looks the member up in the rows and converts arguments and results with kvbus::fromBus
// and kvbus::toBus.
class AutomationServer final : public QDBusVirtualObject {
public:
    ~AutomationServer() override { releaseObject(); }

    // Builds the interface description from the current rows, so it lists the three fixed methods
    // alone until CreateObject has succeeded and again after a release.
    QString introspect(const QString&) const override
    {
        QString xml = QString("<interface name=\"%1\">"
                              "<method name=\"CreateObject\"><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"b\" direction=\"out\"/></method>"
                              "<method name=\"DispatchMap\"><arg type=\"a(iss)\" direction=\"out\"/></method>"
                              "<method name=\"Release\"/>")
                          .arg(kvbus::kAutomationInterface);
        for (UINT i = 0; i < m_count; ++i) {
            xml += QString("<method name=\"%1\">").arg(m_rows[i].name);
            QString outs;
            // A row whose result is VT_EMPTY has no signature and so gets no out argument. The
            // result goes into outs first, matching the order in which call() fills the reply.
            if (const char* out = kvbus::signatureOf(m_rows[i].result))
                outs += QString("<arg type=\"%1\" direction=\"out\"/>").arg(out);
            for (const char* p = m_rows[i].params; p && *p; ++p) {
                const VARTYPE vt = kvVtsType(*p);
                // The by-reference bit is stripped because signatureOf answers "*n" and the like
                // for such types, which is not a D-Bus signature. A by-reference short is thus
                // described as an "n" in and an "n" out.
                const char* sig = kvbus::signatureOf(VARTYPE(vt & ~VT_BYREF));
                if (!sig) continue;
                xml += QString("<arg type=\"%1\" direction=\"in\"/>").arg(sig);
                if (vt & VT_BYREF) outs += QString("<arg type=\"%1\" direction=\"out\"/>").arg(sig);
            }
            xml += outs + "</method>";
        }
        return xml + "</interface>";
    }

    // Returns true once a reply, error replies included, has been sent, and false to leave the
    // message to Qt.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) return false;
        // D-Bus lets a caller omit the interface, so an empty one is accepted as ours.
        if (message.interface() != kvbus::kAutomationInterface && !message.interface().isEmpty()) return false;
        const auto fail = [&](const char* name, const QString& text) {
            connection.send(message.createErrorReply(name, text));
            return true;
        };
        // Only our own user's programs drive us.
        const QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
        // The user id comes from the bus, not from the message. A failed lookup, for instance when
        // the sender has already left, is refused like a foreign user.
        if (!uid.isValid() || uid.value() != ::getuid()) return fail(kvbus::kErrorDenied, "not this user's program");
        const QString member = message.member();
        // This must come before the creator check: m_creator is still empty until createObject has
        // run. A second CreateObject is turned down inside createObject.
        if (member == "CreateObject") return createObject(message, connection);
        // Without an object even the former creator gets this error, for Release too, since
        // releaseObject has cleared both fields.
        if (!m_object || message.service() != m_creator)
            return fail(kvbus::kErrorDenied, "the object belongs to another client");
        // Release and DispatchMap are matched before the rows, so a row with one of the fixed
        // names could not be reached over the bus.
        if (member == "Release") {
            releaseObject();
            connection.send(message.createReply());
            return true;
        }
        if (member == "DispatchMap") return sendMap(message, connection);
        return call(message, connection);
    }

    // Lends the pointer without AddRef; it holds only until the object is released or
    // disconnected.
    IDispatch* object() const { return m_object; }

    // The object goes by its owner's hand: nothing is released.
    void disconnect(IDispatch* object)
    {
        if (!object || object != m_object) return;
        // Clearing the pointer first makes releaseObject find no object to release, while it still
        // drops the watcher, the rows and the creator.
        m_object = nullptr;
        releaseObject();
    }
    QString creator() const { return m_creator; }

private:
    bool createObject(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QList<QVariant> args = message.arguments();
        CLSID clsid{};
        // Exactly one argument is taken, and its text must parse as a GUID; anything else is
        // answered with InvalidArgs before COM is asked.
        if (args.size() != 1 || !kvGuidFromStringA(args[0].toString().toUtf8().constData(), &clsid)) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, "a class id"));
            return true;
        }
        // One object per process: the instance was started for one client.
        if (m_object) {
            connection.send(message.createErrorReply(kvbus::kErrorDenied, "the object exists"));
            return true;
        }
        IClassFactory* factory = nullptr;
        // Names the stage being tried, so that the error reply can tell a missing class from a
        // failed creation or an object without a dispatch map.
        const char* step = "class object";
        HRESULT hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                      reinterpret_cast<void**>(&factory));
        IDispatch* object = nullptr;
        if (SUCCEEDED(hr)) {
            step = "object";
            hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
            // The factory is needed for one object only and is released whether or not the
            // creation worked.
            factory->Release();
        }
        IKvDispatchMap* map = nullptr;
        if (SUCCEEDED(hr) && object) {
            step = "dispatch map";
            hr = object->QueryInterface(IID_IKvDispatchMap, reinterpret_cast<void**>(&map));
        }
        // No field has been set up to here, so a failure leaves the server ready for another
        // CreateObject. An object that came into being without a map is released again.
        if (FAILED(hr) || !map) {
            if (object) object->Release();
            char text[48];
            // The code first: clients read it back.
            std::snprintf(text, sizeof text, "0x%08X %s", unsigned(hr), step);
            connection.send(message.createErrorReply(kvbus::kErrorFailed, text));
            return true;
        }
        // The rows are borrowed, not copied, and are read long after the map interface is
        // released, so the object must keep the table valid while it is served.
        map->GetDispatchEntries(&m_rows, &m_count);
        map->Release();
        m_object = object;
        // The sender's unique bus name: from here on it decides who may call, and the watcher
        // below waits for it to vanish.
        m_creator = message.service();
        // A client that leaves the bus gives the object up.
        m_watcher = new QDBusServiceWatcher(m_creator, connection, QDBusServiceWatcher::WatchForUnregistration);
        // Ends in the same cleanup as a Release call, so a client that crashes does not keep the
        // object alive.
        QObject::connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, [this] { releaseObject(); });
        connection.send(message.createReply(QVariant(true)));
        return true;
    }

    // Sends id, name and parameter signature for each row. A row taking a short, a long and a
    // string by reference carries "*n*i*s"; the star is this bus layer's own mark, which typesOf
    // reads back.
    bool sendMap(const QDBusMessage& message, const QDBusConnection& connection)
    {
        QList<kvbus::DispatchRow> rows;
        for (UINT i = 0; i < m_count; ++i) {
            std::string sig;
            kvbus::signatureOf(m_rows[i].params, &sig);
            rows.push_back({m_rows[i].id, QString::fromUtf8(m_rows[i].name), QString::fromStdString(sig)});
        }
        QDBusMessage reply = message.createReply();
        reply << QVariant::fromValue(rows);
        connection.send(reply);
        return true;
    }

    // Runs one row's method: finds the row, converts the arguments, invokes, then replies with the
    // result followed by the out values. Every path sends one reply and frees the variants it
    // filled.
    bool call(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const KvDispatchEntry* row = nullptr;
        // The comparison is exact in case, so a caller has to send the name as the table spells
        // it.
        for (UINT i = 0; i < m_count; ++i)
            if (message.member() == m_rows[i].name) row = &m_rows[i];
        if (!row) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
            return true;
        }
        const QList<QVariant> in = message.arguments();
        const size_t count = std::strlen(row->params);
        std::vector<VARIANT> args(count);
        // The values that by-reference arguments point at, by argument.
        std::vector<VARIANT> values(count);
        // The count must match the row exactly; there are no optional arguments. With a wrong
        // count no element of the list is read.
        bool ok = in.size() == qsizetype(count);
        for (size_t i = 0; i < count; ++i) {
            // DISPPARAMS holds the arguments last first.
            VARIANT& v = args[count - 1 - i];
            VariantInit(&v);
            VariantInit(&values[i]);
            const VARTYPE vt = kvVtsType(row->params[i]);
            // After a failure the loop goes on without converting, so that each variant is still
            // initialised before clear() goes over it.
            if (!ok) continue;
            if (!(vt & VT_BYREF)) {
                ok = kvbus::fromBus(in[qsizetype(i)], vt, &v);
                continue;
            }
            VARIANT& value = values[i];
            ok = kvbus::fromBus(in[qsizetype(i)], VARTYPE(vt & ~VT_BYREF), &value);
            // The argument only points into values[i], and the method writes there. For three
            // parameters the first one sits in args[2] and its storage in values[0].
            v.vt = vt;
            if (vt == (VT_BYREF | VT_I2))
                v.piVal = &value.iVal;
            else if (vt == (VT_BYREF | VT_I4))
                v.plVal = &value.lVal;
            else
                v.pbstrVal = &value.bstrVal;
        }
        // Both lists need clearing: VariantClear does not free what a by-reference variant points
        // at, so by-reference strings, also ones the method put in place, are freed through
        // values.
        const auto clear = [&] {
            for (VARIANT& v : args) VariantClear(&v);
            for (VARIANT& v : values) VariantClear(&v);
        };
        if (!ok) {
            clear();
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, message.member()));
            return true;
        }
        DISPPARAMS params{args.data(), nullptr, UINT(count), 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO info{};
        UINT argError = 0;
        // The object may be released by what the call does (its client's exit).
        IDispatch* object = m_object;
        object->AddRef();
        const HRESULT hr = object->Invoke(row->id, IID{}, 0, DISPATCH_METHOD, &params, &result, &info, &argError);
        // Released through the local pointer, because m_object may be null by now.
        object->Release();
        // An exception travels as "code:text", for example "1001:no list", under its own error
        // name, so it can be told from a plain failure code.
        if (hr == DISP_E_EXCEPTION) {
            clear();
            const QString text =
                QString("%1:%2").arg(info.wCode).arg(QString::fromStdString(kvBstrToUtf8(info.bstrDescription)));
            // The caller of Invoke owns the strings in EXCEPINFO and has to free them.
            SysFreeString(info.bstrSource);
            SysFreeString(info.bstrDescription);
            SysFreeString(info.bstrHelpFile);
            VariantClear(&result);
            connection.send(message.createErrorReply(kvbus::kErrorException, text));
            return true;
        }
        if (FAILED(hr)) {
            clear();
            VariantClear(&result);
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
            connection.send(message.createErrorReply(kvbus::kErrorFailed, text));
            return true;
        }
        QDBusMessage reply = message.createReply();
        QVariant out;
        // The result goes first and a VT_EMPTY row adds nothing, so such a reply starts directly
        // with the out values. A short result 41 with out values 42 and -42 gives 41, 42, -42.
        if (row->result != VT_EMPTY && kvbus::toBus(result, row->result, &out)) reply << out;
        // Then the out values, in the arguments' order.
        for (size_t i = 0; i < count; ++i) {
            const VARTYPE vt = kvVtsType(row->params[i]);
            if (!(vt & VT_BYREF)) continue;
            QVariant value;
            kvbus::toBus(values[i], VARTYPE(vt & ~VT_BYREF), &value);
            reply << value;
        }
        // The reply holds its own copies by now, so the variants can go before it is sent.
        clear();
        VariantClear(&result);
        connection.send(reply);
        return true;
    }

    // Brings the server back to its state before CreateObject. Calling it again, or with no
    // object, does nothing.
    void releaseObject()
    {
        if (m_watcher) {
            // Deleted later because this can run inside the watcher's own signal, where deleting
            // the sender at once would pull it away under Qt.
            m_watcher->deleteLater();
            m_watcher = nullptr;
        }
        IDispatch* object = m_object;
        m_object = nullptr;
        m_rows = nullptr;
        m_count = 0;
        m_creator.clear();
        // Released last, through a local copy: if the object's end calls back into this server, it
        // finds the fields already cleared and nothing is released twice.
        if (object) object->Release();
    }

    IDispatch* m_object = nullptr;
    // Borrowed table with m_count rows; both are valid only together with m_object.
    const KvDispatchEntry* m_rows = nullptr;
    UINT m_count = 0;
    QString m_creator;
    QDBusServiceWatcher* m_watcher = nullptr;
};

// Set once the virtual object is registered, and kept from then on; the functions below treat null
// as not serving.
AutomationServer* g_server = nullptr;

} // namespace

QString kvbus::automationCreator()
{
    return g_server ? g_server->creator() : QString();
}

BOOL KvBusServeAutomation()
{
    if (g_server) return TRUE;
    if (!KvBusAvailable()) return FALSE;
    // Done before the object appears on the bus, so the types are in place for the first call.
    kvbus::registerTypes();
    auto* server = new AutomationServer;
    if (!kvbus::connection().registerVirtualObject(kvbus::kAutomationPath, server)) {
        // Registration failed, so the server is still ours to delete and g_server stays null; a
        // later call may try again.
        delete server;
        return FALSE;
    }
    g_server = server;
    return TRUE;
}

IDispatch* KvBusServedObject()
{
    // A borrowed pointer: a caller that keeps it must take its own reference.
    return g_server ? g_server->object() : nullptr;
}

void KvBusDisconnectObject(IDispatch* object)
{
    if (g_server) g_server->disconnect(object);
}
