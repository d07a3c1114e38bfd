// The raster import filter of iepack.dll: served from the module's class
// table, described to the filter list, and reading picture files (written by
// Qt, an outside writer) into a bitmap style and a bitmap object that a
// recording data transfer receives.
#include "iepack/filters.h"
#include "kv_test_scratch.h"
#include "picture.h"
#include "recording_transfer.h"

#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/interfaces/filters.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "win/com_object.h"
#include "win/module.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <unistd.h>

// These two declarations let the fixture and most tests call the entry points the linker resolves
// for this program; only the last test reaches them by name through a loaded module.
extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out);
extern "C" HRESULT DllCanUnloadNow();

namespace {

using namespace iepack_test;
namespace rfs = std::filesystem;

// Owns one COM reference and gives it back on leaving the scope. An ASSERT_ macro returns from the
// middle of a test, and a reference left behind then would keep DllCanUnloadNow from answering
// S_OK in a later test.
template <class I>
struct Held {
    I* p = nullptr;
    ~Held()
    {
        if (p) p->Release();
    }
    I* operator->() const { return p; }
    void reset()
    {
        if (p) p->Release();
        // The destructor looks at p as well, so without the null a reset holder would release its
        // object twice.
        p = nullptr;
    }
    // Hands out the address of p in the form COM out parameters take. What p held before is not
    // released, so pass it only while the holder is empty or after reset().
    void** out() { return reinterpret_cast<void**>(&p); }
};

// Gives each test its own scratch directory and one filter object, seen through its description
// interface and its reading interface. WritePicture makes the input files, and Read takes one
// through a whole reading. The two holders release the object only after TearDown, when the
// fixture itself is destroyed.
class RasterImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (KvTestScratch() / "iepack-raster-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, which is why it gets the string's own
        // writable buffer and dir_ takes the name only afterwards.
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir_ = tmpl;
        // The factory is released when SetUp returns, which leaves info_ and filter_ as the
        // fixture's only hold on the module. The unloading test depends on that.
        Held<IClassFactory> factory;
        ASSERT_EQ(DllGetClassObject(CLSID_ExportPack1, IID_IClassFactory, factory.out()), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMorFilterInfo, info_.out()), S_OK);
        // The second interface is asked of the same object instead of creating another, so
        // description and reading are tested on one instance.
        ASSERT_EQ(info_->QueryInterface(IID_IMorFilter, filter_.out()), S_OK);
    }
    void TearDown() override
    {
        // With an error_code remove_all reports a failure without throwing, so a directory that
        // cannot be removed does not fail the test.
        std::error_code ec;
        rfs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // A picture of w x h pixels: red, with a blue top-left pixel, saved by Qt
    // at dpi (0: no resolution in the file).
    std::string WritePicture(const std::string& name, int w, int h, int dpi, const char* format)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(255, 0, 0));
        // The single blue pixel shows both orientation and channel order: a picture read upside
        // down has a red corner, and one with red and blue exchanged has RGB(255, 0, 0) there
        // instead of RGB(0, 0, 255).
        image.setPixelColor(0, 0, QColor(0, 0, 255));
        if (dpi > 0) {
            // Qt keeps whole dots per metre and an inch is 0.0254 m; adding 0.5 rounds to nearest.
            // 96 dpi is 3779.53 and becomes 3780, 200 dpi becomes 7874.
            image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
            image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
        }
        const std::string p = path(name);
        EXPECT_TRUE(image.save(QString::fromStdString(p), format));
        if (dpi == 0 && std::string(format) == "BMP") {
            // Qt writes its default resolution: clear the two resolution words.
            std::string bytes = ReadFile(p);
            // The 14-byte file header and the first 24 bytes of the info header come before the
            // horizontal resolution, hence offset 38; the vertical one follows, four bytes each.
            std::memset(bytes.data() + 38, 0, 8);
            WriteFile(p, bytes);
        }
        return p;
    }

    // Reads a file through the filter into a recording transfer.
    HRESULT Read(const std::string& file, RecordingTransfer& transfer, const RECT* placement, DWORD* stateOut = nullptr)
    {
        tagMorFilterSource source{KMF_SOURCE_PATH, const_cast<char*>(file.c_str())};
        DWORD state = 0;
        void* context = nullptr;
        // A reading runs in a fixed order: BeginRead, ReadDescription, GetPageInfo, Import, Close.
        // The state and context that BeginRead fills in are carried through all the later calls.
        HRESULT hr = filter_->BeginRead(nullptr, nullptr, &source, nullptr, &state, &context);
        // Copied here, before the later calls get a chance to change state, so the caller sees
        // what BeginRead itself reported, on failure too.
        if (stateOut) *stateOut = state;
        // A refused source leaves no context, so there is nothing to close and the function
        // returns early.
        if (FAILED(hr)) {
            EXPECT_EQ(context, nullptr);
            return hr;
        }
        EXPECT_EQ(filter_->ReadDescription(nullptr, &state, context), S_OK);
        // Both start at values other than the expected 1 and 0, so the checks pass only if
        // GetPageInfo really wrote them.
        int pages = 0, multi = -1;
        EXPECT_EQ(filter_->GetPageInfo(&pages, &multi, 0, &state, context), S_OK);
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(multi, 0);
        tagMorImportJob job{};
        // The result is kept while Close still runs, so a refused import ends its reading properly
        // and the caller still gets the import's own code.
        hr = filter_->Import(&transfer, nullptr, placement, &job, nullptr, &state, context);
        EXPECT_EQ(filter_->Close(&state, context), S_OK);
        return hr;
    }

    std::string dir_;
    Held<IMorFilterInfo> info_;
    Held<IMorFilter> filter_;
};

TEST_F(RasterImportTest, TheModuleServesTheFilterFromItsClassTable)
{
    Held<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(CLSID_ExportPack1, IID_IClassFactory, factory.out()), S_OK);
    // While objects live, the module stays.
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    Held<IUnknown> unknown;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, unknown.out()), S_OK);
    // The factory passes the request on to the new filter object, which is no class factory, so
    // the interface is refused although the factory itself has it.
    Held<IUnknown> refused;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, refused.out()), E_NOINTERFACE);
    EXPECT_EQ(refused.p, nullptr);
    Held<IUnknown> aggregated;
    // IID_IUnknown is the one interface COM allows with an outer object, so the refusal can only
    // concern the aggregation and not the interface asked for.
    EXPECT_EQ(factory->CreateInstance(unknown.p, IID_IUnknown, aggregated.out()), CLASS_E_NOAGGREGATION);

    // A class the module does not have.
    void* none = reinterpret_cast<void*>(1);
    // An interface id serves as a class id the module does not know. The out pointer starts at a
    // non-null value, so the null check below shows that the failing call cleared it.
    EXPECT_EQ(DllGetClassObject(IID_IMorFilter, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(DllGetClassObject(CLSID_ExportPack1, IID_IClassFactory, nullptr), E_POINTER);

    // The object is one: its description and its filter answer each other.
    Held<IMorFilterInfo> back;
    EXPECT_EQ(filter_->QueryInterface(IID_IMorFilterInfo, back.out()), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(back.p) == static_cast<IUnknown*>(info_.p), true);
}

TEST_F(RasterImportTest, TheModuleMayUnloadWhenEverythingIsReleased)
{
    // These are the last references since SetUp, so the module should now be idle. A reference
    // leaked by an earlier test in the same process would show up here as well.
    info_.reset();
    filter_.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    Held<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_ExportPack1, IID_IClassFactory, factory.out()), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE); // the lock holds it
    Held<IClassFactory> again;
    ASSERT_EQ(DllGetClassObject(CLSID_ExportPack1, IID_IClassFactory, again.out()), S_OK);
    // The lock was taken through one factory and is undone through another, so it has to be
    // counted for the module and not in the factory object. This factory must go too before the
    // module is idle, since a living factory holds it.
    EXPECT_EQ(again->LockServer(FALSE), S_OK);
    again.reset();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(RasterImportTest, TheDescriptionNamesAnImportFilterOfThePictureFormats)
{
    EXPECT_EQ(info_->GetKind(), kRasterFilterKind);
    // The whole value is compared, not single bits, so a filter that also announced writing would
    // fail here; BeginWrite answers E_NOTIMPL to match.
    EXPECT_EQ(info_->GetCapabilities(), static_cast<DWORD>(KMF_FILTER_IMPORT | KMF_FILTER_READ_DATA));
    EXPECT_STREQ(info_->GetName(), kRasterFilterName);
    CLSID clsid{};
    EXPECT_EQ(info_->GetClassId(&clsid), S_OK);
    EXPECT_TRUE(clsid == CLSID_ExportPack1);
    EXPECT_EQ(info_->GetClassId(nullptr), E_INVALIDARG);

    std::vector<std::string> extensions;
    std::stringstream list(info_->GetExtensions(0));
    // getline yields no extra entry for a semicolon at the very end of the list, so a trailing one
    // does no harm.
    for (std::string e; std::getline(list, e, ';');) extensions.push_back(e);
    for (const char* wanted : {".png", ".bmp", ".jpg", ".jpeg"})
        EXPECT_NE(std::find(extensions.begin(), extensions.end(), wanted), extensions.end()) << wanted;
    for (const std::string& e : extensions) {
        // An empty entry between two semicolons fails here too, because e[0] of an empty
        // std::string is the null character.
        EXPECT_EQ(e[0], '.') << e;
        EXPECT_EQ(std::count(extensions.begin(), extensions.end(), e), 1) << e; // each once
    }
    // The dialog pair: a label and the patterns behind a bar.
    const std::string dialog = info_->GetDialogFilter(0);
    const size_t bar = dialog.find('|');
    ASSERT_NE(bar, std::string::npos);
    // The search starts at the bar, so a pattern that is merely quoted in the label does not
    // count.
    EXPECT_NE(dialog.find("*.png", bar), std::string::npos);
    EXPECT_NE(dialog.find("*.bmp", bar), std::string::npos);
}

TEST_F(RasterImportTest, SourcesAreTestedByTheirContent)
{
    const std::string png = WritePicture("a.png", 8, 4, 96, "PNG");
    const std::string text = path("notes.png");
    WriteFile(text, "a picture this is not\n");
    const std::string bmpUnderOtherName = path("picture.dat");
    // copy_file throws if the target already exists, which cannot happen here because the
    // directory is new for each test.
    rfs::copy_file(WritePicture("b.bmp", 8, 4, 96, "BMP"), bmpUnderOtherName);
    struct Case {
        const char* what;
        tagMorFilterSource source;
        LONG expected; // 0: the filter reads it
    } cases[] = {
        {"a PNG file", {KMF_SOURCE_PATH, const_cast<char*>(png.c_str())}, 0},
        {"a BMP file under another name", {KMF_SOURCE_PATH, const_cast<char*>(bmpUnderOtherName.c_str())}, 0},
        {"text named .png", {KMF_SOURCE_PATH, const_cast<char*>(text.c_str())}, 1},
        {"a missing file", {KMF_SOURCE_PATH, const_cast<char*>("/nonexistent/x.png")}, 1},
        {"no path", {KMF_SOURCE_PATH, nullptr}, 1},
        {"a stream", {KMF_SOURCE_STREAM, nullptr}, 1},
    };
    // The answer is 0 for a source the filter reads and 1 otherwise, the reverse of a boolean. The
    // name plays no part: the text called .png is refused and the BMP called .dat is accepted.
    for (Case& c : cases) EXPECT_EQ(info_->TestSource(&c.source), c.expected) << c.what;
    EXPECT_EQ(info_->TestSource(nullptr), 1);
}

TEST_F(RasterImportTest, APictureBecomesABitmapStyleAndAnObjectOfItsSize)
{
    // The expected size is pixels x 25400 / dpi: 30 rows at 300 dpi give 2540, 192 rows at 96 dpi
    // give 50800. A file states 96 dpi as 3780 dots per metre, which taken literally would make 96
    // pixels 25397 wide; the expected 25400 is the size at a whole 96 dpi.
    struct Case {
        const char* name;
        const char* format;
        int w, h, dpi;
        LONG cx, cy; // micrometres
    } cases[] = {
        {"p200.png", "PNG", 200, 100, 200, 25400, 12700},
        {"p96.png", "PNG", 96, 48, 96, 25400, 12700},
        {"p300.bmp", "BMP", 300, 30, 300, 25400, 2540},
        {"plain.bmp", "BMP", 96, 192, 0, 25400, 50800}, // no resolution: 96 dpi
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = WritePicture(c.name, c.w, c.h, c.dpi, c.format);
        RecordingTransfer transfer;
        // The transfer lives on the stack, so the test holds a reference of its own; paired AddRef
        // and Release calls by the filter then never bring the count to zero.
        transfer.AddRef();
        // Only the top-left corner should matter. The rectangle is 49000 x 58000, unlike any
        // expected size, so a picture stretched to fill it would fail the corner checks.
        const RECT placement{1000, 2000, 50000, 60000};
        DWORD state = 0;
        ASSERT_EQ(Read(file, transfer, &placement, &state), S_OK);
        EXPECT_EQ(state & IMPORT_STATE_CENTRE_IF_OFF, IMPORT_STATE_CENTRE_IF_OFF);
        ASSERT_EQ(transfer.records.size(), 2u);

        // First the style, naming the picture by its handle.
        const auto& style = transfer.records[0];
        // as() fills a short record up with zeros without complaint, so the length is asserted
        // before any field is looked at.
        ASSERT_EQ(style.bytes.size(), 36u);
        const auto styleHead = style.as<tagMORSTYLEHEADER>();
        EXPECT_EQ(styleHead.head.dwKind, static_cast<DWORD>(STYLEREC_BITMAP));
        EXPECT_EQ(styleHead.head.dwVersion, BITMAPREC_HANDLE);
        EXPECT_EQ(styleHead.head.nRefs, 0);
        EXPECT_EQ(styleHead.dwName, 0u);
        // Size and corner were read by the transfer while the record was being handed over; by now
        // Close has ended the reading that supplied the picture.
        EXPECT_EQ(style.width, c.w);
        EXPECT_EQ(style.height, c.h);
        EXPECT_EQ(style.corner, RGB(0, 0, 255));

        // Then the object at the placement point, referring to the style.
        const auto& object = transfer.records[1];
        ASSERT_EQ(object.bytes.size(), 76u);
        const auto rec = object.as<tagMORBITMAPOBJRECORD>();
        EXPECT_EQ(rec.head.dwKind, static_cast<DWORD>(OBJREC_BITMAP));
        EXPECT_EQ(rec.head.nRecordId, -1);
        EXPECT_EQ(rec.frame.nRefWidth, c.cx);
        EXPECT_EQ(rec.frame.nRefHeight, c.cy);
        // The corners go round from the placement point, along the width first. The 200 x 100
        // picture gives (1000, 2000), (26400, 2000), (26400, 14700) and (1000, 14700).
        const POINT corners[4] = {{1000, 2000}, {1000 + c.cx, 2000}, {1000 + c.cx, 2000 + c.cy}, {1000, 2000 + c.cy}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rec.frame.pt[i].x, corners[i].x) << i;
            EXPECT_EQ(rec.frame.pt[i].y, corners[i].y) << i;
        }
        ASSERT_EQ(rec.head.nRefs, 1);
        LONG id = 0;
        DWORD slot = 0;
        // dwRefIds and dwRefSlots are byte offsets from the start of the record. memcpy is used
        // because a position in a byte vector need not be aligned for a LONG.
        std::memcpy(&id, object.bytes.data() + rec.head.dwRefIds, sizeof id);
        std::memcpy(&slot, object.bytes.data() + rec.head.dwRefSlots, sizeof slot);
        // The transfer wrote this id into the style record during the call, so the filter has to
        // read it back from there before it builds the object.
        EXPECT_EQ(id, transfer.nextStyleId);
        EXPECT_EQ(slot, static_cast<DWORD>(STYLEKIND_BITMAP));
    }
}

TEST_F(RasterImportTest, WithoutAPlacementThePictureStandsAtTheOrigin)
{
    // At 254 dpi a pixel is exactly 100 micrometres, so 10 x 20 pixels make 1000 x 2000 with no
    // rounding. pt[2] is the corner opposite the origin and so equals the size.
    const std::string file = WritePicture("o.png", 10, 20, 254, "PNG");
    RecordingTransfer transfer;
    transfer.AddRef();
    ASSERT_EQ(Read(file, transfer, nullptr), S_OK);
    ASSERT_EQ(transfer.records.size(), 2u);
    const auto rec = transfer.records[1].as<tagMORBITMAPOBJRECORD>();
    EXPECT_EQ(rec.frame.pt[0].x, 0);
    EXPECT_EQ(rec.frame.pt[0].y, 0);
    EXPECT_EQ(rec.frame.pt[2].x, 1000);
    EXPECT_EQ(rec.frame.pt[2].y, 2000);
}

TEST_F(RasterImportTest, ARefusedStyleStopsTheImport)
{
    const std::string file = WritePicture("r.png", 4, 4, 96, "PNG");
    RecordingTransfer transfer;
    transfer.AddRef();
    // The transfer still records the style but gives it no id and answers this error. Import has
    // to pass the same code on and send nothing more, which leaves one record.
    transfer.answer = E_OUTOFMEMORY;
    EXPECT_EQ(Read(file, transfer, nullptr), E_OUTOFMEMORY);
    EXPECT_EQ(transfer.records.size(), 1u); // no object without its picture
}

TEST_F(RasterImportTest, AReadingImportsOnce)
{
    const std::string file = WritePicture("t.png", 4, 4, 96, "PNG");
    tagMorFilterSource source{KMF_SOURCE_PATH, const_cast<char*>(file.c_str())};
    DWORD state = 0;
    void* context = nullptr;
    ASSERT_EQ(filter_->BeginRead(nullptr, nullptr, &source, nullptr, &state, &context), S_OK);
    RecordingTransfer transfer;
    transfer.AddRef();
    EXPECT_EQ(filter_->Import(&transfer, nullptr, nullptr, nullptr, nullptr, &state, context), S_OK);
    // The first import uses the reading up. A null transfer is still reported as E_INVALIDARG
    // afterwards, so the argument check comes before the check for a spent reading.
    EXPECT_EQ(filter_->Import(&transfer, nullptr, nullptr, nullptr, nullptr, &state, context), E_UNEXPECTED);
    EXPECT_EQ(filter_->Import(nullptr, nullptr, nullptr, nullptr, nullptr, &state, context), E_INVALIDARG);
    // Still the style and object of the first call: the two refused imports sent nothing.
    EXPECT_EQ(transfer.records.size(), 2u);
    EXPECT_EQ(filter_->Close(&state, context), S_OK);
    // A reading closed without being imported frees its picture too.
    ASSERT_EQ(filter_->BeginRead(nullptr, nullptr, &source, nullptr, &state, &context), S_OK);
    EXPECT_EQ(filter_->Close(&state, context), S_OK);
}

TEST_F(RasterImportTest, DamagedAndForeignSourcesAreRefused)
{
    const std::string good = WritePicture("g.png", 64, 64, 96, "PNG");
    const std::string bytes = ReadFile(good);
    const std::string cut = path("cut.png"), text = path("text.bmp");
    // Forty bytes keep the 8-byte signature and the complete 25-byte IHDR chunk, so the file
    // starts as a proper PNG and fails only for want of pixel data.
    WriteFile(cut, bytes.substr(0, 40));
    // The text begins with the two letters of a BMP file, so a check of the signature alone would
    // let it through.
    WriteFile(text, "BM but nothing of a bitmap");
    struct Case {
        const char* what;
        tagMorFilterSource source;
        HRESULT expected;
    } cases[] = {
        {"a cut PNG", {KMF_SOURCE_PATH, const_cast<char*>(cut.c_str())}, E_FAIL},
        {"text", {KMF_SOURCE_PATH, const_cast<char*>(text.c_str())}, E_FAIL},
        {"a missing file", {KMF_SOURCE_PATH, const_cast<char*>("/nonexistent/x.png")}, E_FAIL},
        {"a stream", {KMF_SOURCE_STREAM, nullptr}, E_NOTIMPL},
        {"no data object", {KMF_SOURCE_INTERFACE, nullptr}, E_INVALIDARG},
    };
    for (Case& c : cases) {
        // Both start non-zero, so the checks below prove that a failing BeginRead resets them.
        // Read relies on the null context when it returns without closing.
        DWORD state = 1;
        void* context = reinterpret_cast<void*>(1);
        EXPECT_EQ(filter_->BeginRead(nullptr, nullptr, &c.source, nullptr, &state, &context), c.expected) << c.what;
        EXPECT_EQ(context, nullptr) << c.what;
        EXPECT_EQ(state, 0u) << c.what;
    }
    DWORD state = 0;
    void* context = nullptr;
    EXPECT_EQ(filter_->BeginRead(nullptr, nullptr, nullptr, nullptr, &state, &context), E_INVALIDARG);
    // The filter writes nothing.
    tagMorFilterSource target{KMF_SOURCE_PATH, const_cast<char*>(good.c_str())};
    EXPECT_EQ(filter_->BeginWrite(nullptr, nullptr, &target, 0, nullptr, &state, &context), E_NOTIMPL);
    EXPECT_EQ(context, nullptr);
}

TEST_F(RasterImportTest, TheLoadedModuleExportsItsClassObject)
{
    HMODULE m = LoadLibraryA("iepack.dll");
    ASSERT_NE(m, nullptr);
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    using CanUnload = HRESULT (*)();
    auto get = kvProcAs<GetClassObject>(GetProcAddress(m, "DllGetClassObject"));
    auto canUnload = kvProcAs<CanUnload>(GetProcAddress(m, "DllCanUnloadNow"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(canUnload, nullptr);
    {
        // The holders end with this block, so their last Release, whose code lives in the module,
        // runs before FreeLibrary.
        Held<IClassFactory> factory;
        ASSERT_EQ(get(CLSID_ExportPack1, IID_IClassFactory, factory.out()), S_OK);
        Held<IMorFilterInfo> info;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMorFilterInfo, info.out()), S_OK);
        EXPECT_STREQ(info->GetName(), kRasterFilterName);
        EXPECT_EQ(canUnload(), S_FALSE);
    }
    // The fixture still holds its own filter object, made through the directly linked entry point.
    // S_OK here therefore means the loaded module counts its objects apart from that one.
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(m);
}

} // namespace
