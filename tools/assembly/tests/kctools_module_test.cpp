// KCTOOLS.dll as the core loads it from the module folder: its exports, the
// classes it serves so far, and its table2Line beside the core's.
#include "kmf/document/table_data.h"
#include "kmf/guids.h"
#include "kmf/interfaces/tool_host.h"
#include "win/module.h"
#include "win/unknwn.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using HresultFn = HRESULT (*)();
using LineFn = void (*)(const POINT*, const POINT*, const double*, POINT*);

// Every test loads the module afresh through LoadLibraryA and gives its reference back in
// TearDown. Entries are reached by name through Export.
class KctoolsModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = LoadLibraryA("KCTOOLS.dll");
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    template <class F>
    F Export(const char* name)
    {
        // The cast is unchecked: F has to match the real signature of the export. A missing name
        // yields null, which the caller must test before calling.
        return reinterpret_cast<F>(GetProcAddress(module, name));
    }
    HMODULE module = nullptr;
};

TEST_F(KctoolsModule, ExportsItsSixEntriesAndNothingOfItsFramework)
{
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
                             "table2Line", "KCToolsLinkFunction"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    // RTLD_NOLOAD returns a handle only if this very file is already loaded, so it also confirms
    // which file the fixture got. It still adds a reference, hence the dlclose.
    void* raw = dlopen((std::string(KT_BIN_DIR) + "/KCTOOLS.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(raw, nullptr);
    // These are mangled C++ names, which encode the parameter types. They must follow any change
    // of signature, because a stale name is not found either.
    EXPECT_EQ(dlsym(raw, "_ZN6ktools18GetToolClassObjectEPKNS_12ToolClassRowEiRK4GUIDS5_PPv"), nullptr);
    EXPECT_EQ(dlsym(raw, "_ZN9CToolBase7OnEventEP8IMorTooliPv"), nullptr);
    dlclose(raw);
    EXPECT_EQ(Export<HresultFn>("DllRegisterServer")(), S_OK);
    EXPECT_EQ(Export<HresultFn>("DllUnregisterServer")(), S_OK);
}

TEST_F(KctoolsModule, ServesTheBuiltEditToolsAndNoOtherClass)
{
    auto get = Export<GetClassObjectFn>("DllGetClassObject");
    ASSERT_NE(get, nullptr);
    const GUID unknown = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The edit tools built so far make tools; the others are not available.
    for (const GUID* clsid :
         {&CLSID_CRectEditTool, &CLSID_CEllipseEditTool, &CLSID_CFrameEditTool, &CLSID_CCurveEditTool,
          &CLSID_CStarEditTool, &CLSID_CBlendEditTool, &CLSID_CTextEditTool, &CLSID_CTableEditTool}) {
        IClassFactory* factory = nullptr;
        ASSERT_EQ(get(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        IUnknown* tool = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMorTool, reinterpret_cast<void**>(&tool)), S_OK);
        ASSERT_NE(tool, nullptr);
        // Tool and factory are both alive here. Each must be released before the next round, or
        // the closing check for S_OK would fail.
        EXPECT_EQ(Export<HresultFn>("DllCanUnloadNow")(), S_FALSE) << "a tool is alive";
        tool->Release();
        factory->Release();
    }
    // Starts as a non-null value, so the null check below proves that the refused call cleared it.
    void* out = &out;
    EXPECT_EQ(get(unknown, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Export<HresultFn>("DllCanUnloadNow")(), S_OK);
}

TEST_F(KctoolsModule, Table2LineIsItsOwnAndRoundsAsTheCoresDoes)
{
    auto mine = Export<LineFn>("table2Line");
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(reinterpret_cast<void*>(mine), reinterpret_cast<void*>(&table2Line));
    const POINT a{0, 0};
    const double half = 0.5;
    POINT out{};
    // Halfway from 0 to -3 is -1.5, and to 3 it is 1.5. Truncation would give -1 and 1, so the two
    // signs together pin down the rounding.
    const POINT left{-3, 0}, right{3, 0};
    mine(&a, &left, &half, &out);
    EXPECT_EQ(out.x, -2); // half away from zero, as the core rounds
    mine(&a, &right, &half, &out);
    EXPECT_EQ(out.x, 2);
    for (LONG ax : {-7, 0, 5, 2147483000}) {
        for (LONG bx : {-2147483000, -9, 4, 11}) {
            // Factors below 0 and above 1 go past the end points. The large coordinates differ by
            // up to 4294966000, more than 32 bits hold, so both versions must also agree where
            // integer subtraction would overflow.
            for (double t : {-1.5, 0.0, 0.25, 0.5, 1.0 / 3, 0.75, 2.0}) {
                const POINT p{ax, -ax}, q{bx, bx / 3};
                POINT ours{}, core{};
                mine(&p, &q, &t, &ours);
                table2Line(&p, &q, &t, &core);
                EXPECT_EQ(ours.x, core.x) << ax << " " << bx << " " << t;
                EXPECT_EQ(ours.y, core.y) << ax << " " << bx << " " << t;
            }
        }
    }
}

} // namespace
