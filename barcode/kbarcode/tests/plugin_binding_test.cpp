// KBarCode.ktp as a tool plug-in outside the drawing application: its
// exports, the version check, the class ids, the class object and the add-in
// made through them, the counters that keep the library loaded, and the
// core's loader, which offers no add-in here.
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/tool_addin.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/tool_addins.h"
#include "win/com.h"
#include "win/dib.h"
#include "win/gdi.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using HresultFn = HRESULT (*)();

// A class id the plug-in refuses. It also serves as a fill value: a slot that still holds it was
// not written.
const GUID kOtherClass = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// Loads the library once for the whole suite, so the tests share one module and the counters
// inside it. Each test must therefore give back every factory, add-in, lock and document it takes:
// a reference left over would make DllCanUnloadNow answer S_FALSE in a later test that expects
// S_OK.
class PluginBinding : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
        module = LoadLibraryA(KBARCODE_MODULE);
        ASSERT_NE(module, nullptr);
    }
    static void TearDownTestSuite()
    {
        // The reverse of the set-up order: the plug-in goes while the core is still initialised.
        FreeLibrary(module);
        KmfDone(0);
    }
    template <class F>
    static F Export(const char* name)
    {
        // The cast checks nothing, so F must be the export's real signature. A missing name comes
        // back as null, which the caller has to test before calling if that can happen.
        return reinterpret_cast<F>(GetProcAddress(module, name));
    }
    // A new add-in through the class object, or null.
    static IMorToolAddIn* NewAddIn()
    {
        IClassFactory* factory = nullptr;
        if (Export<GetClassObjectFn>("DllGetClassObject")(CLSID_BarCodeAddIn, IID_IClassFactory,
                                                          reinterpret_cast<void**>(&factory)) != S_OK)
            return nullptr;
        IMorToolAddIn* addIn = nullptr;
        // The HRESULT is dropped because the pointer starts as null and tells the outcome by
        // itself. On success the caller owns one reference and must release it; the factory's own
        // reference is given back here.
        factory->CreateInstance(nullptr, IID_IMorToolAddIn, reinterpret_cast<void**>(&addIn));
        factory->Release();
        return addIn;
    }
    static HMODULE module;
};
HMODULE PluginBinding::module = nullptr;

TEST_F(PluginBinding, ExportsTheEntriesOfAToolPluginAndNothingOfItsFramework)
{
    for (const char* name :
         {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer", "RunBarcodeDesk",
          "KtpGetPluginObjectBuilder", "KtpGetPluginObject", "KtpVerifyCoreVersion"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so the lookups
    // below examine the very copy that the fixture loaded. The handle counts as one more
    // reference, which dlclose returns.
    void* raw = dlopen(KBARCODE_MODULE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(raw, nullptr);
    // Mangled C++ names of a CToolBase method and two free functions. A lookup through the handle
    // also searches the library's dependencies, so null means that none of those exports them
    // either.
    for (const char* hidden : {"_ZN9CToolBase7OnEventEP8IMorTooliPv", "_Z13DllLockModulei", "_Z16RunBarCodeDialogv"})
        EXPECT_EQ(dlsym(raw, hidden), nullptr) << hidden;
    dlclose(raw);
    EXPECT_EQ(Export<HresultFn>("DllRegisterServer")(), S_OK);
    EXPECT_EQ(Export<HresultFn>("DllUnregisterServer")(), S_OK);
}

TEST_F(PluginBinding, OnlyTheCoreItWasMadeForPassesTheVersionCheck)
{
    auto verify = Export<KtpVerifyCoreVersionProc>("KtpVerifyCoreVersion");
    ASSERT_NE(verify, nullptr);
    struct Case {
        int major, minor, build, revision, accepted;
    };
    // The first row is the accepted version. The next four each change one field of it, so a check
    // that skipped a field, or took a newer build such as 2482, would fail on its row; the last
    // row is all zeros.
    for (const Case& c : {Case{4, 0, 2481, 2, 1}, Case{4, 0, 2481, 1, 0}, Case{4, 1, 2481, 2, 0},
                          Case{4, 0, 2482, 2, 0}, Case{3, 0, 2481, 2, 0}, Case{0, 0, 0, 0, 0}})
        EXPECT_EQ(verify(c.major, c.minor, c.build, c.revision), c.accepted)
            << c.major << "." << c.minor << "." << c.build << "." << c.revision;
}

TEST_F(PluginBinding, TheClassIdsAreGivenToTheCoreAndAddInsOnlyInsideTheDrawingApplication)
{
    auto builder = Export<KtpGetPluginObjectBuilderProc>("KtpGetPluginObjectBuilder");
    auto objects = Export<KtpGetPluginObjectProc>("KtpGetPluginObject");
    ASSERT_NE(builder, nullptr);
    ASSERT_NE(objects, nullptr);
    // With a null array both calls answer how many ids there are, so a caller can size its array
    // first.
    EXPECT_EQ(builder(nullptr, 0), 1);
    EXPECT_EQ(objects(nullptr, 0, 0), 1);

    // Two slots for one id: the second must keep its fill value, which shows that the call writes
    // no more than it reports.
    CLSID ids[2] = {kOtherClass, kOtherClass};
    // With a real array the result is the number of ids written, so no room gives 0 and not the 1
    // of the null query.
    EXPECT_EQ(builder(ids, 0), 0);
    EXPECT_EQ(ids[0], kOtherClass);
    EXPECT_EQ(builder(ids, 2), 1);
    EXPECT_EQ(ids[0], CLSID_BarCodeAddIn);
    EXPECT_EQ(ids[1], kOtherClass);

    // The builder call left the add-in's id here; without the reset, the next check could not tell
    // an untouched slot from a written one.
    ids[0] = kOtherClass;
    EXPECT_EQ(objects(ids, 1, 1), 0) << "no add-in without the drawing application";
    EXPECT_EQ(ids[0], kOtherClass);
    // The same call with 0 as its last argument does give the id, so that argument alone decided
    // the refusal above.
    EXPECT_EQ(objects(ids, 1, 0), 1);
    EXPECT_EQ(ids[0], CLSID_BarCodeAddIn);
}

TEST_F(PluginBinding, TheClassObjectIsAFactoryOfTheOneClassOnly)
{
    auto get = Export<GetClassObjectFn>("DllGetClassObject");
    // Pointing at itself makes the value non-null, so a null afterwards proves that the failing
    // call cleared it.
    void* out = &out;
    EXPECT_EQ(get(kOtherClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    out = &out;
    // The entry point hands out the class object only as IClassFactory. IUnknown is refused here,
    // though the factory answers it once it exists.
    EXPECT_EQ(get(CLSID_BarCodeAddIn, IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(CLSID_BarCodeAddIn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IUnknown* same = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&same)), S_OK);
    // The creation and the query each hold one reference: this release goes from 2 to 1, and the
    // factory's own release below reaches 0.
    EXPECT_EQ(same->Release(), 1u);
    out = &out;
    EXPECT_EQ(factory->QueryInterface(IID_IMorToolAddIn, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->Release(), 0u);
}

// An outer object that counts what is asked of it: the add-in does not
// aggregate, so it is never called.
class Outer final : public IUnknown {
public:
    // One counter for all three methods, so a single check at the end covers any call.
    int calls = 0;
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        ++calls;
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++calls + 1); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(++calls); }
};

TEST_F(PluginBinding, AnOuterObjectAskingForIUnknownGetsAPlainWorkingAddIn)
{
    IClassFactory* factory = nullptr;
    ASSERT_EQ(Export<GetClassObjectFn>("DllGetClassObject")(CLSID_BarCodeAddIn, IID_IClassFactory,
                                                            reinterpret_cast<void**>(&factory)),
              S_OK);
    Outer outer;
    void* out = &out;
    // COM lets an outer object ask for IUnknown only at creation, so any other interface is
    // refused and the out pointer cleared.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IMorToolAddIn, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    IUnknown* plain = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&plain)), S_OK);
    ASSERT_NE(plain, nullptr);
    IMorToolAddIn* addIn = nullptr;
    ASSERT_EQ(plain->QueryInterface(IID_IMorToolAddIn, reinterpret_cast<void**>(&addIn)), S_OK);
    EXPECT_EQ(addIn->GetStdShapeToolCount(), 1);
    IUnknown* identity = nullptr;
    ASSERT_EQ(addIn->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // By COM's identity rule, asking any interface of an object for IUnknown gives the same
    // pointer.
    EXPECT_EQ(identity, plain);
    // Three references are held: plain, addIn and identity. The releases return 2, 1 and 0, so all
    // the interfaces share one count.
    EXPECT_EQ(identity->Release(), 2u);
    EXPECT_EQ(addIn->Release(), 1u);
    EXPECT_EQ(plain->Release(), 0u);
    EXPECT_EQ(outer.calls, 0);
    factory->Release();
}

TEST_F(PluginBinding, ALockHoldsTheLibraryAfterItsFactoryIsGone)
{
    auto get = Export<GetClassObjectFn>("DllGetClassObject");
    auto canUnload = Export<HresultFn>("DllCanUnloadNow");
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(CLSID_BarCodeAddIn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE) << "a live factory";
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // The factory is destroyed here, so only the lock can account for the S_FALSE that follows.
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(canUnload(), S_FALSE) << "a lock";
    // The lock belongs to the library and not to the factory that set it, so a new factory can
    // undo it. That factory counts as well and must be released before the library is free.
    ASSERT_EQ(get(CLSID_BarCodeAddIn, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

// Dark runs along the middle row of a bitmap: a bar code has several.
int DarkRuns(HBITMAP bitmap)
{
    BITMAP size{};
    // Failures return -1, which is below any count of runs and so fails the caller's minimum.
    if (GetObjectA(bitmap, sizeof size, &size) != static_cast<int>(sizeof size)) return -1;
    BITMAPINFO info = kvGdiTopDownDibInfo(size.bmWidth, size.bmHeight);
    // One RGBQUAD for each pixel and no padding between rows, so a pixel's index is y * width + x.
    std::vector<RGBQUAD> pixels(static_cast<size_t>(size.bmWidth) * static_cast<size_t>(size.bmHeight));
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(size.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    if (rows != size.bmHeight) return -1;
    int runs = 0;
    bool dark = false;
    // For a height of 15 this is row 7, which starts at pixel 112 when the width is 16.
    const RGBQUAD* row = &pixels[static_cast<size_t>(size.bmHeight / 2) * static_cast<size_t>(size.bmWidth)];
    for (int x = 0; x < size.bmWidth; ++x) {
        // Dark means that the channels add up to less than 192: grey 60 gives 180 and counts, grey
        // 64 gives 192 and does not.
        const bool d = row[x].rgbRed + row[x].rgbGreen + row[x].rgbBlue < 3 * 64;
        // A run is counted where it begins, so dark, dark, light, dark gives 2, and a run that
        // touches the right edge needs no extra step.
        if (d && !dark) ++runs;
        dark = d;
    }
    return runs;
}

TEST_F(PluginBinding, TheAddInOffersOneStandardShapeWhosePictureIsABarCode)
{
    IMorToolAddIn* addIn = NewAddIn();
    ASSERT_NE(addIn, nullptr);
    // Seven is an arbitrary start value, so the 0 expected in decline must have been written by
    // Init.
    int value = 7, decline = 7;
    EXPECT_EQ(addIn->Init(nullptr, &value, &decline), S_OK);
    EXPECT_EQ(decline, 0);
    EXPECT_EQ(addIn->SetShortcutTable(nullptr), S_OK);
    // Set again because Init was given the same variable and may have changed it.
    value = 7;
    EXPECT_EQ(addIn->CreateTools(nullptr, &value), S_OK);
    EXPECT_EQ(value, 7) << "no permanent tools, the out value untouched";
    EXPECT_EQ(addIn->GetStdShapeToolCount(), 1);
    EXPECT_EQ(addIn->GetToolsMenuCount(), 0);
    const char* text = "unset";
    EXPECT_EQ(addIn->GetToolsMenuInfo(0, &text, &value), E_INVALIDARG);
    EXPECT_EQ(addIn->StartToolsMenu(0), E_INVALIDARG);
    int index = -7;
    // S_FALSE is a success code, so a caller must compare with S_OK before using the index, which
    // is left as it was.
    EXPECT_EQ(addIn->GetStdShapeIndex(&index, CLSID_CRectObject), S_FALSE);
    EXPECT_EQ(index, -7);

    HBITMAP bitmap = nullptr;
    const char* name = "unset";
    ASSERT_EQ(addIn->GetStdShapeToolInfo(0, &bitmap, &name), S_OK);
    // The name is set to null and not merely left alone, so a caller has to cope with a shape that
    // has no name.
    EXPECT_EQ(name, nullptr);
    ASSERT_NE(bitmap, nullptr);
    BITMAP size{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof size, &size), static_cast<int>(sizeof size));
    EXPECT_EQ(size.bmWidth, 16);
    EXPECT_EQ(size.bmHeight, 15);
    // A solid block would give 1 run, and a row of 16 pixels can hold 8 at most.
    EXPECT_GE(DarkRuns(bitmap), 4);
    // The caller owns the bitmap it was given.
    DeleteObject(bitmap);
    // Both out pointers are optional.
    EXPECT_EQ(addIn->GetStdShapeToolInfo(0, nullptr, nullptr), S_OK);

    // The old handle has been deleted; null also lets the check below show that a refused index
    // writes no bitmap.
    bitmap = nullptr;
    EXPECT_EQ(addIn->GetStdShapeToolInfo(1, &bitmap, &name), E_INVALIDARG);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(addIn->GetStdShapeToolInfo(-1, &bitmap, &name), E_INVALIDARG);
    EXPECT_EQ(addIn->StartStdShapeCreateTool(nullptr, 1, 0, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(addIn->Done(nullptr), S_OK);
    EXPECT_EQ(addIn->Release(), 0u);
}

TEST_F(PluginBinding, ALiveAddInOrToolKeepsTheLibraryLoaded)
{
    auto canUnload = Export<HresultFn>("DllCanUnloadNow");
    // Starts from a library with nothing alive in it, otherwise the S_FALSE answers below would
    // prove nothing.
    ASSERT_EQ(canUnload(), S_OK);
    IMorDocument* document = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CDocUnknown, nullptr, CLSCTX_INPROC_SERVER, IID_IMorDocument,
                                reinterpret_cast<void**>(&document)),
              S_OK);
    ASSERT_EQ(document->CreateModel(1, TRUE, TRUE, nullptr, nullptr), S_OK);
    IMorToolHost* host = nullptr;
    // The host is another interface of the document, with a reference of its own to release.
    ASSERT_EQ(document->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host)), S_OK);

    IMorToolAddIn* addIn = NewAddIn();
    ASSERT_NE(addIn, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    ASSERT_EQ(addIn->StartStdShapeCreateTool(host, 0, 0, 1, nullptr), S_OK);
    // The add-in's reference goes first, so that only the tool started in the host can still hold
    // the library.
    addIn->Release();
    EXPECT_EQ(canUnload(), S_FALSE) << "the host holds a bar-code tool";
    host->Release();
    // Reaching 0 shows that the document is really destroyed, and the tool it held no longer
    // counts against the library.
    EXPECT_EQ(document->Release(), 0u);
    EXPECT_EQ(canUnload(), S_OK);
}

// The core registers the class of the file it found, but outside the
// drawing application it creates no add-in: neither its own tools add-in
// nor the plug-in's gives a standard shape.
TEST_F(PluginBinding, OutsideTheDrawingApplicationTheCoreOffersNoBarCodeShape)
{
    EXPECT_EQ(KmfADNGetStdShapeToolCount(), 0);
    HBITMAP bitmap = nullptr;
    EXPECT_EQ(KmfADNGetStdShapeToolInfo(0, &bitmap, nullptr), E_INVALIDARG);
    IMorToolAddIn* addIn = nullptr;
    // Creation by class id goes through the core and not through the module handle, and it works
    // even though the shape list above is empty.
    ASSERT_EQ(KmfCreateInstance(CLSID_BarCodeAddIn, nullptr, CLSCTX_INPROC_SERVER, IID_IMorToolAddIn,
                                reinterpret_cast<void**>(&addIn)),
              S_OK);
    EXPECT_EQ(addIn->GetStdShapeToolCount(), 1);
    addIn->Release();
}

} // namespace
