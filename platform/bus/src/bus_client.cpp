// The client side: automation objects of other processes, and the provider
// that starts their servers for CLSCTX_LOCAL_SERVER.
#include "bus_internal.h"
#include "win/bus.h"
#include "win/com_object.h"
#include "win/guid.h"
#include "win/handle.h"
#include "win/process.h"
#include "win/thread.h"

#include <QDBusMessage>
#include <QDBusMetaType>

#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>
#include <vector>

namespace {

// Lets this process use automation objects that live in other processes, as ordinary IDispatch
// pointers. The installed provider hands out a class factory that starts the server program, waits
// for its name on the bus, asks it for an object and wraps the answer. The wrapper fetches the
// server's table of methods once, then resolves names locally and turns each Invoke into one
// blocking bus call. Wrappers also enter their service in a locked multiset for as long as they
// live, so other code can ask whether this process holds an object of a given instance.
#define KV_RPC_E_DISCONNECTED KV_HR(0x80010108u)

// Upper limit on the wait for a started server's bus name; a server that exits sooner ends the
// wait early.
constexpr DWORD kServerStartMs = 10000;

QDBusMessage automationCall(const std::string& service, const char* member)
{
    return QDBusMessage::createMethodCall(QString::fromStdString(service), kvbus::kAutomationPath,
                                          kvbus::kAutomationInterface, member);
}

// Turns a failed reply into an HRESULT. It is also given replies that are no error but have the
// wrong shape; those match no name below and come out as disconnected.
HRESULT failureOf(const QDBusMessage& reply)
{
    if (reply.errorName() == kvbus::kErrorDenied) return E_ACCESSDENIED;
    if (reply.errorName() == kvbus::kErrorFailed) {
        bool ok = false;
        // The message starts with the code in hex, up to the first space: "80004005 text" gives
        // 0x80004005. Without the high bit the value would be a success code, so it is not passed
        // on and the caller gets the disconnected error instead.
        const uint hr = reply.errorMessage().section(' ', 0, 0).toUInt(&ok, 16);
        if (ok && (hr & 0x80000000u)) return HRESULT(hr);
    }
    if (reply.errorName() == "org.freedesktop.DBus.Error.InvalidArgs") return DISP_E_TYPEMISMATCH;
    if (reply.errorName() == "org.freedesktop.DBus.Error.UnknownMethod") return DISP_E_MEMBERNOTFOUND;
    return KV_RPC_E_DISCONNECTED;
}

// The instances whose objects this process holds, one entry per object.
std::mutex g_heldMutex;
std::multiset<std::string> g_held;

// The object of another process, called by name over the bus.
class BusDispatch final : public KvComObject<BusDispatch, KvIids<IDispatch, IID_IDispatch>> {
public:
    // Enters the service in g_held; the destructor takes out the matching entry, so the two must
    // stay paired.
    BusDispatch(std::string service, QList<kvbus::DispatchRow> rows) : m_service(std::move(service)), m_rows(rows)
    {
        std::lock_guard lock(g_heldMutex);
        g_held.insert(m_service);
    }
    ~BusDispatch()
    {
        std::lock_guard lock(g_heldMutex);
        // Erases through the iterator, which removes one entry. Erasing by key would drop the
        // entries of every other object of the same service too.
        if (auto it = g_held.find(m_service); it != g_held.end()) g_held.erase(it);
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    // Looks names up in the rows fetched at connect time, without a bus call and without regard to
    // case.
    STDMETHODIMP GetIDsOfNames(REFIID riid, OLECHAR** names, UINT count, LCID, DISPID* ids) override
    {
        if (riid != IID{}) return DISP_E_UNKNOWNINTERFACE;
        if (count && (!names || !ids)) return E_POINTER;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            const std::string name = kvBstrToUtf8(names[i]);
            // Just the first name is a member; later ones name arguments, which the rows do not
            // hold. With count 2 and a known member, ids[0] gets the row's id, ids[1] stays
            // DISPID_UNKNOWN and the call returns DISP_E_UNKNOWNNAME.
            for (const kvbus::DispatchRow& row : m_rows)
                if (i == 0 && strcasecmp(row.name.toUtf8().constData(), name.c_str()) == 0) ids[i] = row.id;
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    // Checks and converts the arguments by the row's signature, makes the blocking call, then
    // spreads the reply over the result and the by-reference arguments. The flags are ignored, so
    // a property access and a method call take the same path.
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                        UINT* argError) override
    {
        if (riid != IID{}) return DISP_E_UNKNOWNINTERFACE;
        if (result) VariantInit(result);
        const kvbus::DispatchRow* row = nullptr;
        for (const kvbus::DispatchRow& r : m_rows)
            if (r.id == id) row = &r;
        if (!row) return DISP_E_MEMBERNOTFOUND;
        if (params && params->cNamedArgs) return DISP_E_NONAMEDARGS;
        // The row's signature, one automation type per argument.
        std::vector<VARTYPE> types;
        if (!kvbus::typesOf(row->signature.toStdString(), &types)) return DISP_E_MEMBERNOTFOUND;
        const UINT have = params ? params->cArgs : 0;
        // The count must match exactly; there are no optional arguments.
        if (have != types.size()) return DISP_E_BADPARAMCOUNT;
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(m_service), kvbus::kAutomationPath,
                                                           kvbus::kAutomationInterface, row->name);
        QList<QVariant> args;
        std::vector<VARIANT*> outs;
        for (UINT i = 0; i < have; ++i) {
            // Automation stores arguments last to first, while the bus wants them in order. With
            // three arguments, i = 0 reads rgvarg[2] and i = 2 reads rgvarg[0].
            VARIANT& arg = params->rgvarg[have - 1 - i];
            QVariant value;
            bool ok = false;
            if (types[i] & VT_BYREF) {
                // The value pointed at goes in; the reply brings it back.
                VARIANT in;
                VariantInit(&in);
                in.vt = VARTYPE(types[i] & ~VT_BYREF);
                // By-reference types must match exactly, with no conversion, because the reply is
                // written back into the caller's own storage. The pointers share a union, so
                // testing piVal covers them all.
                ok = arg.vt == types[i] && arg.piVal;
                if (ok && in.vt == VT_I2)
                    in.iVal = *arg.piVal;
                else if (ok && in.vt == VT_I4)
                    in.lVal = *arg.plVal;
                else if (ok)
                    in.bstrVal = *arg.pbstrVal;
                // A string in `in` is borrowed from the caller, so `in` must not be cleared
                // afterwards.
                ok = ok && kvbus::toBus(in, in.vt, &value);
                outs.push_back(&arg);
            } else {
                ok = kvbus::toBus(arg, types[i], &value);
            }
            if (!ok) {
                // Reports the position within rgvarg, not the position in the signature.
                if (argError) *argError = have - 1 - i;
                return DISP_E_TYPEMISMATCH;
            }
            args << value;
        }
        call.setArguments(args);
        // Nothing has been sent before this point, so a bad argument never reaches the server. The
        // thread waits here for the reply.
        const QDBusMessage reply = kvbus::connection().call(call, QDBus::Block);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            if (reply.errorName() != kvbus::kErrorException) return failureOf(reply);
            // "code:description"
            const QString text = reply.errorMessage();
            const qsizetype colon = text.indexOf(':');
            if (exception) {
                std::memset(exception, 0, sizeof *exception);
                // "1004:Not found" gives code 1004 and the description "Not found". Without a
                // colon, indexOf returns -1, and both left and mid then take the whole text.
                exception->wCode = WORD(text.left(colon).toUInt());
                exception->bstrDescription = kvBstrFromUtf8(text.mid(colon + 1).toUtf8().constData());
            }
            return DISP_E_EXCEPTION;
        }
        // The result (when the method has one), then the out values.
        const QList<QVariant> answer = reply.arguments();
        if (answer.size() < qsizetype(outs.size())) return DISP_E_TYPEMISMATCH;
        // The out values are the tail of the reply. Three values with two outs give first = 1, so
        // answer[0] is the result; two values with two outs give first = 0 and there is no result.
        const qsizetype first = answer.size() - qsizetype(outs.size());
        if (result && first > 0) kvbus::fromBus(answer.first(), VT_EMPTY, result);
        for (size_t k = 0; k < outs.size(); ++k) {
            VARIANT* arg = outs[k];
            VARIANT value;
            if (!kvbus::fromBus(answer[first + qsizetype(k)], VARTYPE(arg->vt & ~VT_BYREF), &value))
                return DISP_E_TYPEMISMATCH;
            if (value.vt == VT_I2) {
                *arg->piVal = value.iVal;
            } else if (value.vt == VT_I4) {
                *arg->plVal = value.lVal;
            } else {
                // The caller's old string is freed before the new one replaces it. The new string
                // then belongs to the caller, so value is not cleared.
                SysFreeString(*arg->pbstrVal);
                *arg->pbstrVal = value.bstrVal;
            }
        }
        return S_OK;
    }

    // The server lets the object go when the last reference here goes.
    void LastRelease()
    {
        // Does not wait for an answer, so dropping the last reference cannot hang on a server that
        // is busy or gone.
        kvbus::connection().call(automationCall(m_service, "Release"), QDBus::NoBlock);
        delete this;
    }

private:
    std::string m_service;
    QList<kvbus::DispatchRow> m_rows;
};

// Wraps the object that the service already has; it does not ask for a new one. On success the
// caller owns one reference.
HRESULT connectObject(const std::string& service, IDispatch** out)
{
    *out = nullptr;
    const QDBusMessage reply = kvbus::connection().call(automationCall(service, "DispatchMap"), QDBus::Block);
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().size() != 1) return failureOf(reply);
    const auto rows = qdbus_cast<QList<kvbus::DispatchRow>>(reply.arguments().first());
    auto* object = new BusDispatch(service, rows);
    object->AddRef();
    *out = object;
    return S_OK;
}

// Starts a server program for each object made.
class LocalServerFactory final : public KvComObject<LocalServerFactory, KvIids<IClassFactory, IID_IClassFactory>> {
public:
    LocalServerFactory(REFCLSID clsid, std::string program) : m_clsid(clsid), m_program(std::move(program)) {}

    // Each call starts a new process. Any failure up to the connection leaves no object, and the
    // process is ended if it still runs.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // Checked before the start, since without the bus the new process could not be found.
        if (!KvBusAvailable()) return CO_E_SERVER_EXEC_FAILURE;
        const char* argv[] = {m_program.c_str(), "/Automation", nullptr};
        PROCESS_INFORMATION pi{};
        if (!kvCreateProcessArgv(m_program.c_str(), argv, nullptr, &pi)) return CO_E_SERVER_EXEC_FAILURE;
        const std::string service = KvBusWaitForProcess(pi.dwProcessId, pi.hProcess, kServerStartMs);
        HRESULT hr = CO_E_SERVER_EXEC_FAILURE;
        IDispatch* object = nullptr;
        if (!service.empty()) {
            QDBusMessage create = automationCall(service, "CreateObject");
            create << QString::fromStdString(kvGuidToString(m_clsid));
            const QDBusMessage reply = kvbus::connection().call(create, QDBus::Block);
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool())
                hr = connectObject(service, &object);
        }
        DWORD code = 0;
        // The exit code is asked first so that a server which has already ended is not terminated
        // again.
        if (FAILED(hr) && GetExitCodeProcess(pi.hProcess, &code) && code == STILL_ACTIVE)
            TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        if (FAILED(hr)) return hr;
        hr = object->QueryInterface(riid, out);
        // Drops the reference from connectObject. If QueryInterface failed it was the last one, so
        // the wrapper goes and the server is told to release its object.
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    CLSID m_clsid;
    std::string m_program;
};

HRESULT WINAPI localClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv)
{
    *ppv = nullptr;
    std::string program;
    if (const HRESULT hr = kvLocalServerProgram(clsid, &program); FAILED(hr)) return hr;
    kvbus::registerTypes();
    return KvQueryNewObject(new LocalServerFactory(clsid, program), riid, ppv);
}

} // namespace

void KvBusInstallLocalServers()
{
    // Static, so the pointer handed over stays valid for the life of the program.
    static const KvLocalServerProvider provider{sizeof(KvLocalServerProvider), &localClassObject};
    KvSetLocalServerProvider(&provider);
}

// Attaches to an instance that is already running. The caller owns the returned reference; null
// covers both a missing bus and a failed connection.
IDispatch* KvBusConnectObject(const std::string& service)
{
    if (!KvBusAvailable()) return nullptr;
    kvbus::registerTypes();
    IDispatch* object = nullptr;
    return SUCCEEDED(connectObject(service, &object)) ? object : nullptr;
}

// Answers from this process's own records without asking the bus, so a server that has died still
// counts while a wrapper for it exists.
BOOL KvBusHoldsObjectOf(const std::string& service)
{
    std::lock_guard lock(g_heldMutex);
    return g_held.count(service) ? TRUE : FALSE;
}
