// The library's class objects and counters over a class row of the test's:
// what the factory answers, and when the library may be unloaded.
#include "class_objects.h"
#include "ktools/tool_base.h"

#include "kmf/guids.h"

#include <gtest/gtest.h>

namespace {

// {6F1D2C3B-0A49-4E57-9C1E-7D0B5A3C2E11}
const CLSID kTestToolClsid = {0x6F1D2C3B, 0x0A49, 0x4E57, {0x9C, 0x1E, 0x7D, 0x0B, 0x5A, 0x3C, 0x2E, 0x11}};

class PlainTool final : public CToolBase {};

IUnknown* NewPlainTool()
{
    return static_cast<IMorTool*>(new PlainTool);
}

const ktools::ToolClassRow kRows[] = {{&kTestToolClsid, &NewPlainTool}, {&CLSID_CRectEditTool, nullptr}};

IClassFactory* Factory()
{
    IClassFactory* factory = nullptr;
    EXPECT_EQ(
        ktools::GetToolClassObject(kRows, 2, kTestToolClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    return factory;
}

TEST(ToolClassObjects, OnlyTheClassFactoryInterfaceIsGiven)
{
    void* out = &out;
    EXPECT_EQ(ktools::GetToolClassObject(kRows, 2, kTestToolClsid, IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    out = &out;
    EXPECT_EQ(ktools::GetToolClassObject(kRows, 2, CLSID_CStarEditTool, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    // A row without a constructor makes no factory.
    EXPECT_EQ(ktools::GetToolClassObject(kRows, 2, CLSID_CRectEditTool, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(ktools::CanUnloadToolLibrary(), S_OK);
}

TEST(ToolClassObjects, AnOuterObjectAskingForIUnknownGetsAPlainObject)
{
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    auto* outer = new PlainTool;
    outer->AddRef();
    IUnknown* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    ASSERT_NE(object, nullptr);
    // Not aggregated: the object answers for itself.
    IMorTool* tool = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IMorTool, reinterpret_cast<void**>(&tool)), S_OK);
    EXPECT_NE(static_cast<IUnknown*>(tool), static_cast<IUnknown*>(static_cast<IMorTool*>(outer)));
    tool->Release();
    EXPECT_EQ(object->Release(), 0u);
    void* none = &none;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IMorTool, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // An interface the object lacks: the object is destroyed.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMorView, &none), E_NOINTERFACE);
    factory->Release();
    outer->Release();
}

TEST(ToolClassObjects, TheLibraryStaysWhileAFactoryALockOrAToolLives)
{
    ASSERT_EQ(ktools::CanUnloadToolLibrary(), S_OK);
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(ktools::CanUnloadToolLibrary(), S_FALSE);
    IMorTool* tool = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMorTool, reinterpret_cast<void**>(&tool)), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory->Release();
    EXPECT_EQ(ktools::CanUnloadToolLibrary(), S_FALSE); // a lock and a tool
    tool->Release();
    EXPECT_EQ(ktools::CanUnloadToolLibrary(), S_FALSE); // the lock
    // The lock is given back through any factory.
    factory = Factory();
    factory->LockServer(FALSE);
    EXPECT_EQ(ktools::CanUnloadToolLibrary(), S_FALSE); // the factory
    factory->Release();
    EXPECT_EQ(ktools::CanUnloadToolLibrary(), S_OK);
}

} // namespace
