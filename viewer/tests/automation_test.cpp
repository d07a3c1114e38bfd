// The viewer as another process's automation object: each object made by
// ProgID starts its own viewer with "/Automation", driven over the test's
// private session bus, and ending when its client lets it go.
#include "viewer_test_env.h"

#include "app.h"

#include "mfc/dispatch.h"
#include "mfc/name_list.h"
#include "win/bus.h"
#include "win/com.h"
#include "win/registry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Runs real viewer processes through their automation interface and checks that they start, answer
// and end as their clients come and go. registerViewer writes the registry entries that lead from
// the ProgID to the program, and each test calls it before CreateDispatch. As processes end in
// their own time, viewersBecome polls the bus for the expected count. The fixture opens COM for
// each test, and its TearDown reports and ends viewers left over, so that one test cannot disturb
// the next.
bool viewersBecome(size_t count)
{
    // 500 tries 20 ms apart give a viewer about ten seconds to appear or go.
    for (int i = 0; i < 500; ++i) {
        if (KvBusListInstances(kpv::kBusProduct).size() == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void registerViewer()
{
    const std::string key = "CLSID\\" + kvGuidToString(kpv::CLSID_KPVDocument);
    const std::string program = kpvtest::binFolder() + "kviewer";
    ::RegSetValueA(HKEY_CLASSES_ROOT, "KPV.Document\\CLSID", REG_SZ, kvGuidToString(kpv::CLSID_KPVDocument).c_str(), 0);
    ::RegSetValueA(HKEY_CLASSES_ROOT, (key + "\\LocalServer32").c_str(), REG_SZ, program.c_str(), 0);
}

class ViewerAutomation : public ::testing::Test {
protected:
    void SetUp() override
    {
        kpvtest::app();
        ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
        // What the program's start-up installs.
        KvBusInstallLocalServers();
    }
    void TearDown() override
    {
        // A viewer that did not end would hold the private bus open: it fails the test and is ended.
        for (const std::string& name : KvBusListInstances(kpv::kBusProduct)) {
            ADD_FAILURE() << name << " still runs";
            const QDBusReply<uint> pid =
                QDBusConnection::sessionBus().interface()->servicePid(QString::fromStdString(name));
            // The reply is invalid if the viewer left the bus after being listed; there is then no
            // process number to signal.
            if (pid.isValid()) ::kill(pid_t(pid.value()), SIGTERM);
        }
        ::CoUninitialize();
    }
};

TEST_F(ViewerAutomation, EachObjectStartsAViewerThatTheClientDrivesByName)
{
    ASSERT_TRUE(KvBusAvailable());
    registerViewer();
    // Starting from none, the counts below belong to this test's objects alone.
    ASSERT_TRUE(viewersBecome(0));
    {
        // Declared in an inner block, so that leaving it releases the second driver before the
        // final count.
        COleDispatchDriver first, second;
        COleException error(S_OK);
        ASSERT_TRUE(first.CreateDispatch("KPV.Document", &error)) << std::hex << error.m_sc;
        ASSERT_TRUE(second.CreateDispatch("KPV.Document", &error)) << std::hex << error.m_sc;
        // Counted without polling: both viewers must be on the bus by the time CreateDispatch
        // returns.
        EXPECT_EQ(KvBusListInstances(kpv::kBusProduct).size(), 2u) << "one viewer per object";

        // By name over the bus: FileOpen answers 1 at once.
        IDispatch* object = first.m_lpDispatch;
        BSTR name = kvBstrFromUtf8("FileOpen");
        DISPID id = 0;
        ASSERT_EQ(object->GetIDsOfNames(IID{}, &name, 1, 0, &id), S_OK);
        SysFreeString(name);
        EXPECT_EQ(id, 1);
        short opened = 0;
        const std::string photo = std::string(KV_PHOTO_DIR) + "/ladybird.png";
        first.InvokeHelper(id, DISPATCH_METHOD, VT_I2, &opened, reinterpret_cast<const BYTE*>(VTS_BSTR), photo.c_str());
        EXPECT_EQ(opened, 1);
        first.InvokeHelper(7, DISPATCH_METHOD, VT_EMPTY, nullptr, reinterpret_cast<const BYTE*>(VTS_BOOL VTS_BOOL),
                           TRUE, TRUE);
        // A preset text shows that the empty answer was really written by the call.
        CString answer("unset");
        first.InvokeHelper(5, DISPATCH_METHOD, VT_BSTR, &answer, reinterpret_cast<const BYTE*>(VTS_NONE));
        EXPECT_STREQ(answer, "") << "no folder list";
        // Only the first object is let go; the count of 1 shows that the second viewer does not
        // depend on it.
        first.ReleaseDispatch();
        EXPECT_TRUE(viewersBecome(1)) << "released, the first viewer ends";

        // The server's automation error reaches the client with its code.
        VARIANT notAList;
        VariantInit(&notAList);
        // An integer stands where the method takes a list, to provoke a type error.
        notAList.vt = VT_I4;
        try {
            short r = 0;
            second.InvokeHelper(4, DISPATCH_METHOD, VT_I2, &r, reinterpret_cast<const BYTE*>(VTS_VARIANT), &notAList);
            ADD_FAILURE() << "a list that is not an array";
        } catch (COleDispatchException* e) {
            ADD_FAILURE() << "the bus carries only string arrays: " << e->m_wCode;
            e->Delete();
        } catch (COleException* e) {
            // The error must arrive as a COleException with its own code; a normal return or a
            // COleDispatchException fails the test.
            EXPECT_EQ(e->m_sc, DISP_E_TYPEMISMATCH);
            e->Delete();
        }
    }
    // Released, each viewer ends.
    EXPECT_TRUE(viewersBecome(0));
}

// Registers the viewer first and then replaces only its server path with a program from another
// folder. Creation must fail with the code for an unregistered class, although the registry
// entries exist.
TEST_F(ViewerAutomation, AServerThatIsNoProgramOfTheModuleFolderIsNotRegistered)
{
    registerViewer();
    const std::string key = "CLSID\\" + kvGuidToString(kpv::CLSID_KPVDocument) + "\\LocalServer32";
    ::RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, "/usr/bin/env", 0);
    COleDispatchDriver driver;
    COleException error(S_OK);
    EXPECT_FALSE(driver.CreateDispatch("KPV.Document", &error));
    EXPECT_EQ(error.m_sc, REGDB_E_CLASSNOTREG);
}

} // namespace
