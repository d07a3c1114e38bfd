// Automation objects of other processes over a private session bus: the
// server program is started for each object, called by name, and ends when
// its client lets the object go or leaves the bus.
#include "bus_test_object.h"

#include "kv_test_scratch.h"
#include "win/bus.h"
#include "win/com.h"
#include "win/guid.h"
#include "win/kernel_testing.h"
#include "win/module.h"
#include "win/process.h"
#include "win/sync.h"
#include "win/thread.h"
#include "win/handle.h"
#include "win/registry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Points the class at a server program in the registry. It returns void because the ASSERT macros
// need that, and a failed one leaves only this helper, not the test that called it.
void registerLocalServer(REFCLSID clsid, const std::string& program)
{
    const std::string root = "CLSID\\" + kvGuidToString(clsid);
    // Removes what an earlier call wrote, so a test can register the same class several times with
    // different programs.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, root.c_str());
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, (root + "\\LocalServer32").c_str(), &h), ERROR_SUCCESS);
    // The size counts the closing zero, as REG_SZ data should.
    ASSERT_EQ(RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                             DWORD(program.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

// Waits (boundedly) until the test product has count instances on the bus.
bool instancesBecome(size_t count)
{
    // 500 rounds of 20 ms give about ten seconds. Servers end on their own time after a release,
    // so the tests poll instead of counting once.
    for (int i = 0; i < 500; ++i) {
        if (KvBusListInstances(kBusTestProduct).size() == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The caller owns the string and frees it, directly or by clearing the variant that holds it.
BSTR bstr(const char* text)
{
    return kvBstrFromUtf8(text);
}

// Gives each test a scratch registry with the test server registered and the bus provider
// installed. The helpers speak to objects through plain IDispatch, as a client would.
class BusAutomation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KvBusAvailable()) << "the tests run in a private session bus";
        // Must come before the first registry call, so that the class entry lands in the scratch
        // file.
        setenv("KAVREN_REGISTRY", (KvTestScratch() / "registry.db").c_str(), 1);
        // Must be the folder that holds the test server, because programs elsewhere are not
        // accepted as local servers.
        kvSetModuleFolderForTesting(KV_TEST_LIB_DIR);
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        registerLocalServer(CLSID_KvBusTestObject, std::string(KV_TEST_LIB_DIR) + "/kv_bus_test_server");
        KvBusInstallLocalServers();
    }
    void TearDown() override
    {
        KvSetLocalServerProvider(nullptr);
        CoUninitialize();
        kvSetModuleFolderForTesting(nullptr);
        // Holds every test to its cleanup: an object left unreleased, or a server that does not
        // end, fails here instead of upsetting the counts of the next test.
        EXPECT_TRUE(instancesBecome(0));
    }

    // Returns a reference the caller must release. A failure is recorded but does not stop the
    // test, so callers check for null themselves.
    IDispatch* create()
    {
        IDispatch* object = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_KvBusTestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&object)),
                  S_OK);
        return object;
    }

    static DISPID idOf(IDispatch* object, const char* name)
    {
        BSTR text = bstr(name);
        // Preset because the HRESULT is not looked at: a failed lookup leaves an id that matches
        // no method.
        DISPID id = DISPID_UNKNOWN;
        object->GetIDsOfNames(IID{}, &text, 1, 0, &id);
        SysFreeString(text);
        return id;
    }

    // args in call order; DISPPARAMS takes them last first.
    static HRESULT call(IDispatch* object, const char* name, std::vector<VARIANT> args, VARIANT* result,
                        EXCEPINFO* info = nullptr)
    {
        // For Add(40, 2) the array becomes {2, 40}. The vector is the helper's own copy, so the
        // caller's order is unchanged.
        std::reverse(args.begin(), args.end());
        DISPPARAMS params{args.data(), nullptr, UINT(args.size()), 0};
        EXCEPINFO local{};
        const HRESULT hr = object->Invoke(idOf(object, name), IID{}, 0, DISPATCH_METHOD, &params, result,
                                          info ? info : &local, nullptr);
        // The variants are copied shallowly into the vector, so this frees the caller's strings
        // and arrays too. Arguments passed to call() must not be used or cleared afterwards.
        for (VARIANT& v : args) VariantClear(&v);
        return hr;
    }
    static VARIANT i4(LONG n)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = n;
        return v;
    }
    static VARIANT text(const char* s)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        // Ownership passes on with the variant; call() frees the string.
        v.bstrVal = bstr(s);
        return v;
    }
};

// Walks through the plain path with two live servers: name lookup, conversions in both directions,
// refused arguments, exceptions, and the end of a server on release.
TEST_F(BusAutomation, EachObjectStartsItsServerWhoseMethodsAreCalledByName)
{
    IDispatch* first = create();
    ASSERT_NE(first, nullptr);
    IDispatch* second = create();
    ASSERT_NE(second, nullptr);
    // Counted at once without polling: both objects exist, so both servers must already be on the
    // bus.
    EXPECT_EQ(KvBusListInstances(kBusTestProduct).size(), 2u) << "one process per object";

    EXPECT_EQ(idOf(first, "add"), 1) << "names without regard to case";
    EXPECT_EQ(idOf(first, "Nothing"), DISPID_UNKNOWN);

    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(call(first, "Add", {i4(40), i4(2)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);
    // The result variant is reused without clearing, which is fine while it holds a number. The
    // non-ASCII text shows that strings survive both directions.
    ASSERT_EQ(call(second, "Echo", {text("Grüße")}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(kvBstrToUtf8(result.bstrVal), "echo Grüße");
    // This result owns a string, so it has to be cleared before the next call writes over it.
    VariantClear(&result);

    // A list: one-dimensional strings.
    VARIANT list;
    VariantInit(&list);
    list.vt = VT_ARRAY | VT_BSTR;
    // Three elements that are never filled; null strings travel as empty ones and still count.
    // call() destroys the array.
    list.parray = SafeArrayCreateVector(VT_BSTR, 0, 3);
    ASSERT_EQ(call(first, "Count", {list}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I2);
    EXPECT_EQ(result.iVal, 3);

    // A short converts to the row's BOOL; a string does not.
    VARIANT flag;
    VariantInit(&flag);
    flag.vt = VT_I2;
    flag.iVal = 0;
    ASSERT_EQ(call(first, "IsOn", {flag}, &result), S_OK);
    // The short 0 arrives as false, and the answer has the row's type BOOL, not the argument's.
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    EXPECT_EQ(call(first, "IsOn", {text("yes")}, &result), DISP_E_TYPEMISMATCH);
    // Add takes two numbers, so one alone is refused for its count, not for its type.
    EXPECT_EQ(call(first, "Add", {i4(1)}, &result), DISP_E_BADPARAMCOUNT);

    // The server's exception reaches the caller with its code and text.
    EXCEPINFO info{};
    EXPECT_EQ(call(first, "Fail", {}, &result, &info), DISP_E_EXCEPTION);
    EXPECT_EQ(info.wCode, 1001);
    EXPECT_EQ(kvBstrToUtf8(info.bstrDescription), "no list");
    // The caller of Invoke owns the description it was given.
    SysFreeString(info.bstrDescription);

    // Releasing the object ends its server.
    first->Release();
    // One of two remains: the release ended the first server and left the second one running.
    // TearDown waits for the second to go.
    EXPECT_TRUE(instancesBecome(1));
    second->Release();
}

// Uses Invoke directly instead of call(), because the by-reference variants point at locals whose
// new values are checked afterwards.
TEST_F(BusAutomation, ArgumentsByReferenceComeBackWithTheServersValues)
{
    IDispatch* object = create();
    ASSERT_NE(object, nullptr);
    short n = 41;
    LONG l = -21;
    BSTR t = bstr("Grüße");
    VARIANT args[3];
    for (VARIANT& v : args) VariantInit(&v);
    // Last first.
    args[2].vt = VT_BYREF | VT_I2, args[2].piVal = &n;
    // The call order is short, long, string, so the short is at index 2, the long at 1 and the
    // string at 0.
    args[1].vt = VT_BYREF | VT_I4, args[1].plVal = &l;
    args[0].vt = VT_BYREF | VT_BSTR, args[0].pbstrVal = &t;
    DISPPARAMS params{args, nullptr, 3, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(object->Invoke(idOf(object, "Grow"), IID{}, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I2);
    // The reply carries 41, 42, -42 and the text in that order. If the result and the first out
    // value were swapped, this would be 42 and n would stay 41.
    EXPECT_EQ(result.iVal, 41) << "the result comes before the out values";
    EXPECT_EQ(n, 42);
    EXPECT_EQ(l, -42);
    // The variable t now holds the server's text, and the test still frees it once at the end.
    EXPECT_EQ(kvBstrToUtf8(t), "Grüße grown");

    // Without a result the reply is the out values alone, the long whole.
    VARIANT fill[2];
    for (VARIANT& v : fill) VariantInit(&v);
    fill[1].vt = VT_BYREF | VT_I4, fill[1].plVal = &l;
    fill[0].vt = VT_BYREF | VT_I2, fill[0].piVal = &n;
    DISPPARAMS two{fill, nullptr, 2, 0};
    ASSERT_EQ(object->Invoke(idOf(object, "Fill"), IID{}, 0, DISPATCH_METHOD, &two, &result, nullptr, nullptr), S_OK);
    // -70000 does not fit into 16 bits, so a long squeezed through a short would show here.
    EXPECT_EQ(l, -70000);
    EXPECT_EQ(n, -3);

    // A value where a reference belongs is refused and changes nothing.
    args[2].vt = VT_I2, args[2].iVal = 7;
    // Starts at a value no argument has, so the check below proves that Invoke wrote it.
    UINT argError = 99;
    EXPECT_EQ(object->Invoke(idOf(object, "Grow"), IID{}, 0, DISPATCH_METHOD, &params, &result, nullptr, &argError),
              DISP_E_TYPEMISMATCH);
    // The index counts in the DISPPARAMS array, not in call order: the first argument of three is
    // number 2.
    EXPECT_EQ(argError, 2u);
    // The long keeps the value from Fill, so the refused call wrote nothing back.
    EXPECT_EQ(l, -70000);
    SysFreeString(t);
    object->Release();
}

// Tries three registrations one after the other, each of which must fail with its own reason and
// leave the object pointer null.
TEST_F(BusAutomation, ServersOutsideTheModuleFolderAreNotRegisteredAndFailedStartsAreReported)
{
    IDispatch* object = nullptr;
    // A program that exists and could be started, so the refusal rests on where it lies.
    registerLocalServer(CLSID_KvBusTestObject, "/bin/true");
    EXPECT_EQ(CoCreateInstance(CLSID_KvBusTestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    // The text begins with the module folder but the path climbs out of it, so comparing the
    // beginning alone would not be enough.
    registerLocalServer(CLSID_KvBusTestObject, std::string(KV_TEST_LIB_DIR) + "/../testlib/../bin/nothing");
    EXPECT_EQ(CoCreateInstance(CLSID_KvBusTestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);

    // A server that ends before it names itself.
    registerLocalServer(CLSID_KvBusTestObject, std::string(KV_TEST_LIB_DIR) + "/kv_bus_test_server");
    // The started server inherits the environment, and this variable makes it exit early. The
    // class is registered properly this time, so the error is about the start and no longer about
    // the class.
    setenv("KV_BUS_TEST_EXIT", "4", 1);
    EXPECT_EQ(CoCreateInstance(CLSID_KvBusTestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              CO_E_SERVER_EXEC_FAILURE);
    // Taken back because later tests in this process start servers with the same environment.
    unsetenv("KV_BUS_TEST_EXIT");
    EXPECT_EQ(object, nullptr);
}

// Starts the server by hand and sends raw bus messages, so that the replies of the server itself
// are seen. One connection sends them all and is therefore the object's creator throughout.
TEST_F(BusAutomation, AnObjectItsProgramEndsAnswersItsClientNoMoreAndItsReleaseTouchesNothing)
{
    const char* argv[] = {KV_TEST_LIB_DIR "/kv_bus_test_server", "/Automation", nullptr};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(kvCreateProcessArgv(argv[0], argv, nullptr, &pi));
    // Waits up to ten seconds for the new process to name itself on the bus; an empty name means
    // it did not.
    const QString service = QString::fromStdString(KvBusWaitForProcess(pi.dwProcessId, pi.hProcess, 10000));
    ASSERT_FALSE(service.isEmpty());
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto message = [&](const char* member) {
        return QDBusMessage::createMethodCall(service, "/org/kavren/Automation", "org.kavren.Automation", member);
    };
    QDBusMessage make = message("CreateObject");
    make << QString::fromStdString(kvGuidToString(CLSID_KvBusTestObject));
    QDBusMessage reply = bus.call(make);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // The call that makes the server drop its object still gets a normal reply, since the server
    // keeps its own reference while the method runs.
    reply = bus.call(message("Close"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    QDBusMessage add = message("Add");
    add << 1 << 2;
    // The sender is still the client that made the object, so the refusal comes from the missing
    // object, not from a foreign caller.
    EXPECT_EQ(bus.call(add).errorName(), "org.kavren.Automation.AccessDenied") << "no object to call";
    EXPECT_EQ(bus.call(message("Release")).errorName(), "org.kavren.Automation.AccessDenied");
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    // Preset to the value of a running process, so a failed query cannot pass for exit code 0.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// Covers both sides of ownership: a stranger cannot use or replace the object, and the server does
// not outlive its client.
TEST_F(BusAutomation, OnlyTheClientThatMadeTheObjectDrivesItAndItsDepartureEndsTheServer)
{
    IDispatch* object = create();
    ASSERT_NE(object, nullptr);
    const std::vector<std::string> names = KvBusListInstances(kBusTestProduct);
    ASSERT_EQ(names.size(), 1u);
    const QString service = QString::fromStdString(names[0]);

    // Another connection of the bus (another client): refused, also a second object.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-client");
    // The second connection belongs to the same user, so it passes the user check; it has another
    // unique name, and the creator check is what must stop it.
    ASSERT_TRUE(other.isConnected());
    QDBusMessage add =
        QDBusMessage::createMethodCall(service, "/org/kavren/Automation", "org.kavren.Automation", "Add");
    add << 1 << 2;
    QDBusMessage reply = other.call(add);
    EXPECT_EQ(reply.errorName(), "org.kavren.Automation.AccessDenied");
    QDBusMessage make =
        QDBusMessage::createMethodCall(service, "/org/kavren/Automation", "org.kavren.Automation", "CreateObject");
    make << QString::fromStdString(kvGuidToString(CLSID_KvBusTestObject));
    // CreateObject skips the creator check and is refused because an object exists already.
    EXPECT_EQ(other.call(make).errorName(), "org.kavren.Automation.AccessDenied");
    object->Release();
    // The server must be gone before the second half starts one by hand.
    ASSERT_TRUE(instancesBecome(0));

    // A server whose client leaves the bus without letting go ends too.
    const char* argv[] = {KV_TEST_LIB_DIR "/kv_bus_test_server", "/Automation", nullptr};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(kvCreateProcessArgv(argv[0], argv, nullptr, &pi));
    const std::string started = KvBusWaitForProcess(pi.dwProcessId, pi.hProcess, 10000);
    ASSERT_FALSE(started.empty());
    {
        // The connection closes when its last handle goes.
        QDBusConnection leaving = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "leaving-client");
        QDBusMessage own = QDBusMessage::createMethodCall(QString::fromStdString(started), "/org/kavren/Automation",
                                                          "org.kavren.Automation", "CreateObject");
        own << QString::fromStdString(kvGuidToString(CLSID_KvBusTestObject));
        reply = leaving.call(own);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // CreateObject answers with the single value true. No Release follows, on purpose.
        EXPECT_TRUE(reply.arguments().value(0).toBool());
    }
    // Drops the connection's name in Qt, which holds it open as well; the block above has already
    // let go of the local handle.
    QDBusConnection::disconnectFromBus("leaving-client");
    // Nothing but the client's departure can end the server here, so this wait checks the watcher
    // on the client's bus name.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(pi.hProcess, &code);
    // Exit code 0 shows an orderly end and not a crash during the cleanup.
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

} // namespace
