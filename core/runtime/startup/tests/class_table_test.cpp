// Object creation through the class-object table: which requests the table
// serves and that nothing else is created, the IMorInitialize call, the
// serving libraries it loads once and unloads when they allow it, and the
// module-folder rule of KmfLoadLibrary.
#include "startup_helpers.h"
#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kmf_test::Fakes;

// A class object registered with COM, to see which requests reach it.
class ComFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** out) override
    {
        ++calls;
        *out = nullptr;
        return kAnswer;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    static constexpr HRESULT kAnswer = KV_HR(0x8004C0DEu);
    int calls = 0;
};

class ClassTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        for (const CLSID* clsid : {&CLSID_CFontService, &CLSID_MorVersion})
            ASSERT_EQ(CoRegisterClassObject(*clsid, &com_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies_[n_++]),
                      S_OK);
    }
    void TearDown() override
    {
        for (int i = 0; i < n_; ++i) CoRevokeClassObject(cookies_[i]);
        KmfFreeUnusedLibraries();
        CoUninitialize();
    }
    ComFactory com_;
    DWORD cookies_[2] = {};
    int n_ = 0;
};

TEST_F(ClassTable, CreatesOnlyClassesOfTheTable)
{
    // A class registered with COM but missing from the table, or any request
    // the table cannot serve, never reaches the registry.
    static const CLSID kForeign = {0x5A1E0001, 0x0F0F, 0x4C4C, {0x9A, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}};
    CoRevokeClassObject(cookies_[0]);
    ASSERT_EQ(CoRegisterClassObject(kForeign, &com_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies_[0]), S_OK);
    struct Case {
        const char* what;
        const CLSID* clsid;
        bool outer;
        DWORD context;
        const IID* iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {"table serves", &CLSID_CFontService, false, CLSCTX_INPROC_SERVER, &IID_IMorFontService, S_OK},
        {"class outside the table", &kForeign, false, CLSCTX_INPROC_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"outer object", &CLSID_CFontService, true, CLSCTX_INPROC_SERVER, &IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"not in-process", &CLSID_CFontService, false, CLSCTX_LOCAL_SERVER, &IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"unanswered interface", &CLSID_CFontService, false, CLSCTX_INPROC_SERVER, &IID_IMorCache, E_NOINTERFACE},
        // The version library of the module folder serves its row itself.
        {"library row", &CLSID_MorVersion, false, CLSCTX_INPROC_SERVER, &IID_IUnknown, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        com_.calls = 0;
        void* out = reinterpret_cast<void*>(1);
        IUnknown* outer = c.outer ? reinterpret_cast<IUnknown*>(&com_) : nullptr;
        const HRESULT hr = KmfCreateInstance(*c.clsid, outer, c.context, *c.iid, &out);
        EXPECT_EQ(hr, c.expected);
        EXPECT_EQ(com_.calls, 0);
        if (SUCCEEDED(hr)) {
            ASSERT_NE(out, nullptr);
            static_cast<IUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
}

TEST_F(ClassTable, NewObjectsAreInitialisedOnce)
{
    IUnknown* object = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CFontService, nullptr, CLSCTX_INPROC_SERVER, IID_IMorFontService,
                                reinterpret_cast<void**>(&object)),
              S_OK);
    KmfFakeState* fakes = Fakes();
    ASSERT_NE(fakes, nullptr);
    const int before = fakes->initializeCalls;
    IUnknown* second = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CFontService, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_EQ(fakes->initializeCalls, before + 1);
    second->Release();
    object->Release();
}

TEST_F(ClassTable, LoadsEachLibraryOnceAndUnloadsWhenAllowed)
{
    const LONG locksBefore = KmfModuleLockCount();
    ASSERT_EQ(GetModuleHandleA(KMF_FAKES_PATH), nullptr);
    IUnknown* fonts = nullptr;
    IUnknown* units = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CFontService, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&fonts)),
              S_OK);
    ASSERT_EQ(KmfCreateInstance(CLSID_CUnitCollection, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&units)),
              S_OK);
    EXPECT_EQ(KmfModuleLockCount(), locksBefore + 1); // the loaded-library list holds one lock
    fonts->Release();
    units->Release();

    Fakes()->refuseUnload = 1;
    KmfFreeUnusedLibraries();
    EXPECT_NE(GetModuleHandleA(KMF_FAKES_PATH), nullptr);
    EXPECT_EQ(KmfModuleLockCount(), locksBefore + 1);

    Fakes()->refuseUnload = 0;
    KmfFreeUnusedLibraries();
    // One FreeLibrary was enough: the second load had been given back at once.
    EXPECT_EQ(GetModuleHandleA(KMF_FAKES_PATH), nullptr);
    EXPECT_EQ(KmfModuleLockCount(), locksBefore);
    KmfFreeUnusedLibraries();
    EXPECT_EQ(KmfModuleLockCount(), locksBefore);
}

TEST_F(ClassTable, LoadsOnlyFromTheModuleFolder)
{
    const std::string folder = kvModuleFolder();
    struct Case {
        std::string path;
        bool loads;
    };
    const Case cases[] = {
        {"MorvaneRes.dll", true},
        {"morvaneres.dll", true}, // the table spells names in lower case
        {folder + "/MorvaneRes.dll", true},
        {folder + "/../bin/MorvaneRes.dll", false},
        {"../bin/MorvaneRes.dll", false},
        {"/tmp/MorvaneRes.dll", false},
        {KMF_FAKES_PATH, false}, // a test module, outside the module folder
        {"NoSuchLibrary.dll", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HMODULE module = KmfLoadLibrary(c.path.c_str());
        EXPECT_EQ(module != nullptr, c.loads);
        if (module) {
            EXPECT_TRUE(KmfFreeLibrary(module));
        }
    }
}

TEST_F(ClassTable, ClassesOfNoRowOrMissingLibraryGoToCom)
{
    void* out = reinterpret_cast<void*>(1);
    // A class of no row, and a row whose library is absent.
    static const GUID kNoRow = {0x5E1EC7ED, 0x0BAD, 0x4C1A, {0x9A, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
    EXPECT_EQ(KmfCreateInstance(kNoRow, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(KmfCreateInstance(CLSID_OldNativeFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    // iecaps.dll serves the capabilities add-in with no tools.
    IUnknown* caps = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CapsAddIn, nullptr, CLSCTX_INPROC_SERVER, IID_IMorToolAddIn,
                                reinterpret_cast<void**>(&caps)),
              S_OK);
    caps->Release();
}

TEST_F(ClassTable, FindsEachBuiltInClassByItsWholeClsidOnly)
{
    // Classes of rows before, between and after one another in the table,
    // each made, and none for a CLSID one byte away from it (the lowest
    // byte only by its top bit: the classes of a family count up there).
    const CLSID* const classes[] = {&CLSID_CParagraphStyle, &CLSID_CPenStyle,      &CLSID_CStyleTable,
                                    &CLSID_CGlyphCache,     &CLSID_CStarObject,    &CLSID_CRectObject,
                                    &CLSID_CEllipseObject,  &CLSID_CCurveObject,   &CLSID_CTextObject,
                                    &CLSID_CGroupEndObject, &CLSID_CBlendObject,   &CLSID_UnitPixel,
                                    &CLSID_CDocUnknown,     &CLSID_CUnitCollection};
    for (const CLSID* clsid : classes) {
        IUnknown* object = nullptr;
        ASSERT_EQ(
            KmfCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
        ASSERT_NE(object, nullptr);
        object->Release();
        for (size_t at = 0; at < sizeof(CLSID); ++at) {
            for (const unsigned char step : {1, 0x80}) {
                if (at == 0 && step == 1) continue;
                CLSID near = *clsid;
                reinterpret_cast<unsigned char*>(&near)[at] ^= step;
                void* out = reinterpret_cast<void*>(1);
                EXPECT_EQ(KmfCreateInstance(near, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &out),
                          REGDB_E_CLASSNOTREG)
                    << "byte " << at;
                EXPECT_EQ(out, nullptr);
            }
        }
    }
}

} // namespace
