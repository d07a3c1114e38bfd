// Import, paste and drop into a real document: the placement rules on
// their own, then jobs on files and data objects run through the document's
// command processor by a scripted working filter, with a test selection and
// a view over a real mapper.
#include <gtest/gtest.h>

#include "fake_filter.h"
#include "selection_test_util.h"
#include "fake_working_filter.h"
#include "import_placement.h"
#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/undo.h"
#include "kmf/records/import_job.h"
#include "kmf/records/metafile_record.h"
#include "kmf/runtime/library.h"
#include "lend_class.h"
#include "kmf/internal/render/mapper_object.h"
#include "null_interfaces.h"
#include "stream_test_util.h"
#include "win/user.h"
#include "transfer_test_util.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace stream_test;
using kmf::exchange::CentreOffset;
using kmf::exchange::FitIntoArea;
using kmf::exchange::OverlapsArea;

namespace {

// Checks imports from the opening of a job to the selection they leave, with a scripted filter
// reading nothing real but sending its records into a real document. The placement rules come
// first, as plain functions. For the rest, the Import fixture lends a filter class under this id
// and registers it for .tst and .kmf. A test sets the answers in script, calls the transfer
// object, then reads back from script the calls, job and parameters the filter saw. TearDown
// expects script.live to be 0 again, so a test that leaves a job open fails there.
KV_GUID(CLSID_TestImporter, 0x5A0E3C31, 0x1B7D, 0x4C2E, 0x9A, 0x40, 0x61, 0x72, 0x83, 0x94, 0xA5, 0xB6);

// ---- the placement rules ----

TEST(ImportPlacement, AnEightyByTwentyDrawingFitsIntoHalfTheShorterSideOfAPage)
{
    // Thousandths of a millimetre: 80 x 20 mm into 210 x 297 mm.
    const RECT fitted = FitIntoArea(RECT{0, 0, 80000, 20000}, RECT{0, 0, 210000, 297000}, POINT{1000, 2000});
    EXPECT_EQ(fitted.left, 1000);
    EXPECT_EQ(fitted.top, 2000);
    // The target is half of 210000, the shorter side, and goes to the drawing's longer side, its
    // width.
    EXPECT_EQ(fitted.right - fitted.left, 105000);
    // 20000 * 105000 / 80000 keeps the proportion of four to one.
    EXPECT_EQ(fitted.bottom - fitted.top, 26250);

    // The shorter side decides, whichever way the area lies; the other side
    // is truncated.
    const RECT tall = FitIntoArea(RECT{0, 0, 3, 7}, RECT{0, 0, 1000, 100}, POINT{0, 0});
    // The area's height of 100 is its shorter side, so the target is 50; here the drawing's height
    // is the longer side and takes it.
    EXPECT_EQ(tall.bottom, 50);
    EXPECT_EQ(tall.right, 21); // 3 * 50 / 7 = 21.4
    // Nothing to scale: an empty rectangle at the start.
    const RECT none = FitIntoArea(RECT{5, 5, 5, 5}, RECT{0, 0, 100, 100}, POINT{7, 8});
    // The result starts at the given point (7, 8), not at the corner (5, 5) of the bounds.
    EXPECT_EQ(none.left, 7);
    EXPECT_EQ(none.right, 7);
    EXPECT_EQ(none.bottom, 8);
}

// Both axes have to meet. The first two misses fail on one axis alone, the first on x and the
// second on y; the last fails on both.
TEST(ImportPlacement, ASharedEdgeCountsAsOnTheArea)
{
    const RECT area{0, 0, 100, 100};
    EXPECT_TRUE(OverlapsArea(RECT{100, 100, 150, 150}, area)); // one corner shared
    EXPECT_TRUE(OverlapsArea(RECT{-50, 20, 0, 30}, area));     // the left edge
    EXPECT_TRUE(OverlapsArea(RECT{-10, -10, 200, 200}, area)); // all around
    EXPECT_TRUE(OverlapsArea(RECT{10, 10, 20, 20}, area));     // inside
    EXPECT_FALSE(OverlapsArea(RECT{101, 0, 150, 100}, area));  // one unit off
    EXPECT_FALSE(OverlapsArea(RECT{0, -60, 100, -1}, area));   // above
    EXPECT_FALSE(OverlapsArea(RECT{200, 200, 300, 300}, area));
}

TEST(ImportPlacement, CentresAreHalfTheSidesInIntegers)
{
    // The centres are 0 + 11 / 2 = 5 and 0 + 21 / 2 = 10 for the bounds, 100 + 101 / 2 = 150 and
    // 200 + 101 / 2 = 250 for the area. Rounding up anywhere would shift the result by one.
    const POINT by = CentreOffset(RECT{0, 0, 11, 21}, RECT{100, 200, 201, 301});
    EXPECT_EQ(by.x, 150 - 5);
    EXPECT_EQ(by.y, 250 - 10);
}

// ---- the document side ----

// The application's settings as the UI manager answers them; it keeps the
// items asked for.
class SettingsManager final : public KmfNullUIManager {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown || iid == IID_IMorUIManager ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: references do not control the lifetime, so a Release from the library cannot
    // destroy the manager.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Init(IUnknown*, IUnknown*, IUnknown*) override { return S_OK; }
    // Only the application's settings group has a row; QueryItem below expects the same 3 back.
    STDMETHODIMP FindGroup(REFGUID group, int* row) override
    {
        *row = group == GUID_AppSettingsGroup ? 3 : -1;
        return *row == -1 ? E_FAIL : S_OK;
    }
    STDMETHODIMP QueryItem(int row, int item, LONG_PTR answer) override
    {
        // Noted before the check, so items that are then refused are in the list too.
        asked.push_back(item);
        // Setting 51 is the one ImportJob reads when its caller gives no parameter 150.
        if (row != 3 || item != 51) return E_NOTIMPL;
        *reinterpret_cast<LONG*>(answer) = 77;
        return S_OK;
    }
    // Grows over the whole process, as the manager is shared; a test that counts requests clears
    // it first.
    std::vector<int> asked;
};

// The process's UI manager, made once and kept.
SettingsManager& Settings()
{
    SettingsManager* manager = KmfLentGlobalUIManager<SettingsManager>();
    // EXPECT, because ASSERT returns without a value and so cannot be used in a function that
    // returns a reference.
    EXPECT_NE(manager, nullptr);
    return *manager;
}

// A view of a page through a real mapper: 1 pixel is 100 units, the client
// origin shows the document point (20000, 30000), the client area is 400 x
// 300 pixels.
class TestView final : public KmfNullView {
public:
    TestView() : m_mapper(new kmf::render::CMapperObject(0.01, POINT{0, 0}, POINT{20000, 30000}, 0, POINT{0, 0}, FALSE))
    {}
    ~TestView() { m_mapper->Release(); }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown || iid == IID_IMorView ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The view lives on the test's stack, so its count is fixed and Release does not delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetCurrentPage(int* page) override
    {
        *page = 1;
        return S_OK;
    }
    STDMETHODIMP GetClient(RECT* rect) override
    {
        *rect = RECT{0, 0, 400, 300};
        // At 100 units a pixel this is 40000 x 30000 units, which Area() gives from the origin
        // (20000, 30000).
        return S_OK;
    }
    STDMETHODIMP GetDefaultMapper(IMorMapper** out) override
    {
        // PlaceForView and RunImport each release the mapper they get, so a reference goes out
        // with every call and the view's own stays until its destructor.
        m_mapper->AddRef();
        *out = m_mapper;
        return S_OK;
    }
    // The client area in document units.
    static RECT Area() { return RECT{20000, 30000, 60000, 60000}; }

private:
    IMorMapper* m_mapper;
};

std::vector<DWORD> Words(const Bytes& record)
{
    // The size is in bytes and is rounded up to whole words: 36 bytes give 9 words, 37 would give
    // 10.
    return std::vector<DWORD>(record.words.begin(), record.words.begin() + (record.size + 3) / 4);
}

POINT Centre(const RECT& r)
{
    // Halves in integers like the placement code, so what differences remain come from the
    // transformation.
    return POINT{r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2};
}

class Import : public transfer_test::TransferFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(transfer_test::InstallSelection());
        TransferFixture::SetUp();
        selection = transfer_test::SelectionOf(doc);
        ASSERT_NE(selection, nullptr);
        // OpenJob creates its filter by class id; lending the class under this id makes it get the
        // scripted one.
        ASSERT_TRUE(KmfLendClass(KMF_LEND_CLASS_PATH, CLSID_TestImporter, &factory));
        // All three uses are registered, so the same filter is found for opening, importing and
        // data objects.
        reader = filters.Add(FakeFilterInfo::Make(
            "Importer", KMF_FILTER_OPEN | KMF_FILTER_IMPORT | KMF_FILTER_READ_DATA, 0, ".tst;.kmf"));
        // Has to match the lent class, or the lookup would find a filter that cannot be created.
        reader->clsid = CLSID_TestImporter;
        ASSERT_EQ(ieRegisterFilter(reader, nullptr), S_OK);
        script.importRecords = {Words(RectRecord(0, 0, 8000, 2000))};
        ASSERT_EQ(doc->GetUndoManager(&undo), S_OK);
        ASSERT_EQ(undo->SetLimit(1000), S_OK);
        ASSERT_EQ(doc->GetPageRect(&page), S_OK);
        // The process id keeps test processes running side by side out of each other's files.
        folder = std::filesystem::temp_directory_path() / ("kvimport-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        // TearDown also runs when an ASSERT ended SetUp early, and then undo may still be null.
        if (undo) undo->Release();
        KmfReturnClass(KMF_LEND_CLASS_PATH, CLSID_TestImporter);
        TransferFixture::TearDown();
        // Checked last, after the base fixture has been taken down.
        EXPECT_EQ(script.live, 0);
    }
    std::string File(const char* name, const std::string& content = "data")
    {
        const std::string path = (folder / name).string();
        // The temporary stream closes at the end of the statement, so the content is on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    RECT Bounds()
    {
        tagMORSELECTIONINFO* info = nullptr;
        EXPECT_EQ(selection->GetInfo(&info), S_OK);
        return info ? info->rcBounds : RECT{};
    }
    // An object's geometric bounds.
    RECT ObjectBounds(const tagOBJECTDATA& object)
    {
        RECT bounds{};
        EXPECT_EQ(doc->GetObjectBounds(&object, &bounds, nullptr, nullptr), S_OK);
        return bounds;
    }
    // Places a rectangle on page 1, selected.
    void PlaceSelected(LONG left, LONG top, LONG right, LONG bottom)
    {
        void* context = nullptr;
        ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
        // Parameter 1 makes the receiver select what it creates; without it the rectangle would be
        // placed but not selected.
        transfer->SetTransferParameter(context, 1, 1);
        // The position record goes first, since it says on which page the following records land.
        Bytes position = PageTargetRecord(1);
        ASSERT_EQ(transfer->TransferRecord(position.head(), 0, context), S_OK);
        Bytes rect = RectRecord(left, top, right, bottom);
        ASSERT_EQ(transfer->TransferRecord(rect.head(), 0, context), S_OK);
        transfer->FreeTransferContext(context);
    }
    int Value(int code) const
    {
        for (const auto& [c, v] : script.filterParameters)
            if (c == code) return static_cast<int>(v);
        return -1;
    }

    IMorSelection* selection = nullptr;
    FakeFilterScript script;
    // Keeps the address of script, which is declared before it and therefore outlives it.
    FakeFilterFactory factory{&script};
    FilterListGuard filters;
    // Kept so that tests can change which format it reads or how it answers the test of a source.
    FakeFilterInfo* reader = nullptr;
    IMorUndoManager* undo = nullptr;
    RECT page{};
    std::filesystem::path folder;
};

TEST_F(Import, AFileJobOpensWithThePageDefaultsAndClosesUnrun)
{
    tagMorImportJob job;
    // Filled with rubbish to show that the open call clears the record itself and does not count
    // on the caller.
    std::memset(&job, 0xCD, sizeof job);
    script.stateWord = 0x10;
    ASSERT_EQ(transfer->OpenImportFile(nullptr, File("a.tst").c_str(), nullptr, &job, 0), S_OK);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"BeginRead", "ReadDescription"}));
    EXPECT_EQ(script.sourceKind, static_cast<DWORD>(KMF_SOURCE_PATH));
    EXPECT_FALSE(script.formatGiven);
    EXPECT_NE(job.filter, nullptr);
    EXPECT_NE(job.progress, nullptr);
    // The state word the filter set while reading began must arrive in the job, because later
    // calls hand it back to the filter.
    EXPECT_EQ(job.stateWord, 0x10u);
    EXPECT_EQ(job.layer, 0);
    EXPECT_EQ(job.page, 1);
    EXPECT_EQ(job.multiPage, 0);
    EXPECT_EQ(job.positioned, 0);
    EXPECT_EQ(job.noPoint, 1);
    EXPECT_EQ(job.placement.left, page.left);
    // Right equals left and bottom equals top: the default placement is an empty rectangle at the
    // page's corner.
    EXPECT_EQ(job.placement.right, page.left);
    EXPECT_EQ(job.placement.bottom, page.top);
    EXPECT_EQ(job.area.right, page.right);
    EXPECT_EQ(job.scale[0], 25400);
    EXPECT_EQ(job.scale[1], 25400);
    EXPECT_EQ(transfer->CloseImport(&job), S_OK);
    EXPECT_EQ(script.Count("Close"), 1);
    // Closing an unrun job ends the reading without importing anything.
    EXPECT_EQ(script.Count("Import"), 0);
    EXPECT_EQ(job.filter, nullptr);
}

TEST_F(Import, NoFilterForTheFileOrTheDataObjectIsAFailure)
{
    tagMorImportJob job{};
    // The fixture's filter is registered for .tst and .kmf, so .zzz finds none.
    EXPECT_EQ(transfer->OpenImportFile(nullptr, File("a.zzz").c_str(), nullptr, &job, 0), E_FAIL);
    EXPECT_EQ(job.filter, nullptr);
    // A filter that only imports does not open documents, nor read data
    // objects.
    ieFreeFilters();
    FakeFilterInfo* importer = filters.Add(FakeFilterInfo::Make("Importer", KMF_FILTER_IMPORT, 0, ".tst"));
    importer->clsid = CLSID_TestImporter;
    ASSERT_EQ(ieRegisterFilter(importer, nullptr), S_OK);
    // The extension fits this time; the failure comes from the missing open flag alone.
    EXPECT_EQ(transfer->OpenImportFile(nullptr, File("b.tst").c_str(), nullptr, &job, IMPORT_OPEN_AS_DOCUMENT), E_FAIL);
    IDataObject* data = nullptr;
    ASSERT_EQ(KmfCreateDataObject(&data), S_OK);
    EXPECT_EQ(transfer->OpenImportDataObject(nullptr, data, nullptr, &job, nullptr), E_FAIL);
    // Paste hands on the failure of the open call before it uses the view, which is null here.
    EXPECT_EQ(transfer->Paste(nullptr, data, nullptr, nullptr, nullptr), E_FAIL);
    data->Release();
    // The lookup failed in each case, so no filter began to read.
    EXPECT_TRUE(script.calls.empty());
}

TEST_F(Import, AFailingDescriptionClosesTheFilterAndLeavesNothingInTheJob)
{
    script.readDescription = E_ACCESSDENIED;
    tagMorImportJob job{};
    EXPECT_EQ(transfer->OpenImportFile(nullptr, File("a.tst").c_str(), nullptr, &job, 0), E_ACCESSDENIED);
    // BeginRead had succeeded, so the filter must be closed before it is released.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"BeginRead", "ReadDescription", "Close"}));
    EXPECT_EQ(job.filter, nullptr);
    EXPECT_EQ(job.progress, nullptr);
    EXPECT_EQ(script.live, 0);

    script.calls.clear();
    script.readDescription = S_OK;
    script.beginRead = E_OUTOFMEMORY;
    EXPECT_EQ(transfer->OpenImportFile(nullptr, File("a.tst").c_str(), nullptr, &job, 0), E_OUTOFMEMORY);
    // No Close here: a reading that did not begin has nothing to end.
    EXPECT_EQ(script.calls, std::vector<std::string>{"BeginRead"});
    EXPECT_EQ(script.live, 0);
}

TEST_F(Import, AnEmptyNativeFileStandsForANewDocument)
{
    const std::string empty = File("new.kmf", "");
    tagMorImportJob job{};
    EXPECT_EQ(transfer->OpenImportFile(nullptr, empty.c_str(), nullptr, &job, 0), S_FALSE);
    EXPECT_EQ(transfer->InsertFile(nullptr, empty.c_str(), nullptr, 0), S_FALSE);
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
    const RECT rect{0, 0, 100, 100};
    // The cleared job serves as the template, and the context is real, because ImportIntoRect
    // refuses null for either before it looks at the file.
    EXPECT_EQ(transfer->ImportIntoRect(nullptr, empty.c_str(), nullptr, context, &rect, &job), S_FALSE);
    transfer->FreeTransferContext(context);
    EXPECT_TRUE(script.calls.empty());
}

TEST_F(Import, ARunSendsThePlacementRecordAndTheParametersInOrder)
{
    // Takes the place of the command processor, so the test sees the raw records and parameters
    // instead of their effect on the document.
    transfer_test::RecordingReceiver receiver;
    tagMorImportJob job{};
    ASSERT_EQ(transfer->OpenImportFile(nullptr, File("a.tst").c_str(), nullptr, &job, 0), S_OK);
    job.page = 2;
    job.layer = 1;
    job.value = 9;
    // Opening left an empty placement; with noPoint at 0 as well, RunImport sends the point as
    // parameter 8.
    job.noPoint = 0;
    ASSERT_EQ(transfer->RunImport(&job, &receiver, nullptr, nullptr, nullptr, 0), S_OK);
    ASSERT_GE(receiver.records.size(), 2u);
    const Bytes& placement = receiver.records[0];
    // Seven header fields and two more of four bytes each: 9 * 4 = 36. The record type is at 4,
    // the header's closing -1 at 24, the page at 28 and the layer at 32.
    ASSERT_EQ(placement.size, 36u);
    EXPECT_EQ(const_cast<Bytes&>(placement).at<DWORD>(4), 1u);
    EXPECT_EQ(const_cast<Bytes&>(placement).at<LONG>(24), -1);
    EXPECT_EQ(const_cast<Bytes&>(placement).at<DWORD>(28), 2u);
    EXPECT_EQ(const_cast<Bytes&>(placement).at<DWORD>(32), 1u);
    // 2, 1, 3, 6, 4, 5, 10, then 8 for the point; 7 from the import.
    std::vector<int> codes;
    for (const auto& [code, value] : receiver.parameters) codes.push_back(code);
    // Parameter 9, the length of two pixels, is absent because no view was given.
    EXPECT_EQ(codes, (std::vector<int>{2, 1, 3, 6, 4, 5, 10, 8, 7}));
    // Code 1 is second in the list; its value is 1 because the job is not positioned.
    EXPECT_EQ(receiver.parameters[1].second, 1);
    EXPECT_EQ(receiver.parameters[2].second, 9);
    EXPECT_EQ(receiver.begun, 1);
    EXPECT_EQ(receiver.ended, 1);
    EXPECT_EQ(script.calls.back(), "Close");
    EXPECT_EQ(job.filter, nullptr);
    EXPECT_EQ(receiver.refs, 0);
}

TEST_F(Import, InsertingAFileIsOneUndoStepAndCentresOnThePage)
{
    // Without a view the page itself is the area, so the object is centred on the page.
    ASSERT_EQ(transfer->InsertFile(nullptr, File("a.tst").c_str(), nullptr, 5), S_OK);
    ASSERT_EQ(transfer_test::SelectedObjects(selection).size(), 1u);
    const POINT centre = Centre(Bounds()), target = Centre(page);
    // The tolerance allows for halved sides and for rounding in the transformation.
    EXPECT_NEAR(centre.x, target.x, 2);
    EXPECT_NEAR(centre.y, target.y, 2);
    // Scale: the page's width over 20.
    EXPECT_EQ(script.scale[0], (page.right - page.left) / 20);
    EXPECT_EQ(script.job.value, 5);
    EXPECT_EQ(script.job.stateWord & IMPORT_STATE_CENTRE, static_cast<DWORD>(IMPORT_STATE_CENTRE));

    // One step takes the whole insertion back.
    RECT b1{}, b2{}, b3{};
    ASSERT_EQ(doc->GetPageObjectsBounds(1, 0, &b1, &b2, &b3), S_OK);
    ASSERT_EQ(undo->Undo(), S_OK);
    // S_FALSE means the page has no objects left, where S_OK came before the undo.
    EXPECT_EQ(doc->GetPageObjectsBounds(1, 0, &b1, &b2, &b3), S_FALSE);
    // Nothing more to undo: the insertion and the move that centred it were a single step.
    EXPECT_NE(undo->Undo(), S_OK);
}

TEST_F(Import, PastingWithoutADropPointCentresInTheVisiblePartOfTheView)
{
    TestView view;
    IDataObject* data = nullptr;
    ASSERT_EQ(KmfCreateDataObject(&data), S_OK);
    // The null options make Paste read the application's clipboard options.
    ASSERT_EQ(transfer->Paste(&view, data, nullptr, nullptr, nullptr), S_OK);
    data->Release();
    EXPECT_EQ(script.sourceKind, static_cast<DWORD>(KMF_SOURCE_INTERFACE));
    ASSERT_EQ(transfer_test::SelectedObjects(selection).size(), 1u);
    const POINT centre = Centre(Bounds()), target = Centre(TestView::Area());
    EXPECT_NEAR(centre.x, target.x, 2);
    EXPECT_NEAR(centre.y, target.y, 2);
    // The job's area is the client rectangle mapped back to document units, not the page.
    EXPECT_EQ(script.job.area.left, TestView::Area().left);
    EXPECT_EQ(script.job.area.bottom, TestView::Area().bottom);
    // The visible width of 40000 units over 20.
    EXPECT_EQ(script.scale[0], 2000);
    EXPECT_EQ(script.job.noPoint, 1);
    EXPECT_EQ(script.job.value, 0); // the default paste option
    EXPECT_EQ(script.Count("GetPageInfo"), 1);
}

TEST_F(Import, ADropPointBecomesThePlacement)
{
    TestView view;
    IDataObject* data = nullptr;
    ASSERT_EQ(KmfCreateDataObject(&data), S_OK);
    const POINT drop{50, 60};
    // The leading 36 must equal the size of the record; otherwise Paste would use the
    // application's options and the 4 checked at the end would not arrive.
    const tagMorClipboardOptions options{36, 1, 4, 1, 1, 0, 0, 96, 0};
    reader->readsFormat = CF_METAFILEPICT;
    FORMATETC format{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    ASSERT_EQ(transfer->Paste(&view, data, &drop, &format, &options), S_OK);
    data->Release();
    EXPECT_TRUE(script.formatGiven);
    EXPECT_EQ(script.format.cfFormat, CF_METAFILEPICT);
    EXPECT_EQ(script.job.noPoint, 0);
    // 50 pixels at 100 units each, added to the document point shown at the client origin; 60
    // pixels down give 6000 in the same way.
    EXPECT_EQ(script.placement.left, 20000 + 5000);
    EXPECT_EQ(script.placement.top, 30000 + 6000);
    EXPECT_EQ(script.job.value, 4);
}

TEST_F(Import, AFilterThatFitsMakesEightyByTwentyMillimetresHalfThePageWide)
{
    // A page of 210 x 297 mm in the document's units.
    const LONG width = page.right - page.left, height = page.bottom - page.top;
    ASSERT_GT(width, 0);
    // The target is half of the shorter side, so the expected width below holds only if that side
    // is the page's width.
    ASSERT_LE(width, height);
    // 80 and 20 millimetres as shares of a page 210 wide, which leaves the test independent of the
    // document's unit.
    const LONG w = width * 80 / 210, h = width * 20 / 210;
    script.importRecords = {Words(RectRecord(0, 0, w, h))};
    script.stateWord = IMPORT_STATE_FIT;
    ASSERT_EQ(transfer->InsertFile(nullptr, File("a.tst").c_str(), nullptr, 0), S_OK);
    const RECT fitted = Bounds();
    // The drawing's width is its longer side and becomes half the page's width; the height follows
    // at about a quarter of that.
    EXPECT_NEAR(fitted.right - fitted.left, width / 2, 3);
    EXPECT_NEAR(fitted.bottom - fitted.top, width / 2 * h / w, 3);
    // Paste and insert add the centring to the fitting.
    const POINT centre = Centre(fitted), target = Centre(page);
    EXPECT_NEAR(centre.x, target.x, 3);
    EXPECT_NEAR(centre.y, target.y, 3);
}

TEST_F(Import, KeepingTheSelectionSelectsThePreviousObjectsAgain)
{
    PlaceSelected(100, 100, 600, 600);
    ASSERT_EQ(transfer_test::SelectedObjects(selection).size(), 1u);
    const tagOBJECTDATA old = transfer_test::SelectedObjects(selection)[0];
    // The import tool's rectangle keeps the selection (a run's own context
    // clears it first: its transfer parameter 2).
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
    // ImportIntoRect does not set this parameter, so the owner of the context has to ask for the
    // new objects to be selected.
    transfer->SetTransferParameter(context, 1, 1);
    tagMorImportJob tmpl{};
    tmpl.page = 1;
    tmpl.area = page;
    // Set by the filter on purpose: ImportIntoRect must take this bit out again, as checked below.
    script.stateWord = IMPORT_STATE_KEEP_POSITION;
    const RECT rect{1000, 1000, 9000, 3000};
    ASSERT_EQ(transfer->ImportIntoRect(nullptr, File("a.tst").c_str(), nullptr, context, &rect, &tmpl), S_OK);
    transfer->FreeTransferContext(context);
    EXPECT_EQ(script.job.stateWord & IMPORT_STATE_KEEP_SELECTION, static_cast<DWORD>(IMPORT_STATE_KEEP_SELECTION));
    EXPECT_EQ(script.job.stateWord & IMPORT_STATE_KEEP_POSITION, 0u);
    EXPECT_EQ(script.placement.left, 1000);
    EXPECT_EQ(script.placement.right, 9000);
    const std::vector<tagOBJECTDATA> selected = transfer_test::SelectedObjects(selection);
    // The imported rectangle and the one selected before.
    ASSERT_EQ(selected.size(), 2u);
    // Compared by node, which identifies the object itself and not merely one with equal bounds.
    EXPECT_TRUE(std::any_of(selected.begin(), selected.end(),
                            [&](const tagOBJECTDATA& o) { return o.pObjectNode == old.pObjectNode; }));
    // The import ran inside one batch of the selection: its last change is
    // the batch's end.
    tagMORSELECTIONINFO* info = nullptr;
    ASSERT_EQ(selection->GetInfo(&info), S_OK);
    EXPECT_EQ(info->dwChange, static_cast<DWORD>(SELCHANGE_BATCH_ENDED));
}

TEST_F(Import, ARunOnItsOwnContextSelectsOnlyTheImportedObjects)
{
    PlaceSelected(100, 100, 600, 600);
    const tagOBJECTDATA old = transfer_test::SelectedObjects(selection)[0];
    // InsertFile adds the centring bit, but keep-position comes first in PlaceSelection, so
    // nothing is moved.
    script.stateWord = IMPORT_STATE_KEEP_POSITION;
    ASSERT_EQ(transfer->InsertFile(nullptr, File("a.tst").c_str(), nullptr, 0), S_OK);
    const std::vector<tagOBJECTDATA> selected = transfer_test::SelectedObjects(selection);
    ASSERT_EQ(selected.size(), 1u);
    // The earlier object is no longer selected, which a count of one alone would not show.
    EXPECT_NE(selected[0].pObjectNode, old.pObjectNode);
    EXPECT_EQ(ObjectBounds(selected[0]).left, 0); // the position is kept
}

TEST_F(Import, ObjectsOnTheAreaStayWhereTheyAreWhenCentringIsOnlyForObjectsOff)
{
    TestView view;
    // The filter's state word alone: paste adds 0x40 (always centre), so an
    // insert through ImportIntoRect shows the rule.
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
    transfer->SetTransferParameter(context, 1, 1);
    tagMorImportJob tmpl{};
    tmpl.page = 1;
    // The imported rectangle spans 0 to 8000, so it touches this area at one edge, and a shared
    // edge counts as overlapping.
    tmpl.area = RECT{8000, 0, 20000, 20000}; // shares the edge x = 8000
    tmpl.scale[0] = tmpl.scale[1] = 25400;
    script.stateWord = IMPORT_STATE_CENTRE_IF_OFF;
    const RECT rect{0, 0, 0, 0};
    ASSERT_EQ(transfer->ImportIntoRect(nullptr, File("a.tst").c_str(), nullptr, context, &rect, &tmpl), S_OK);
    std::vector<tagOBJECTDATA> selected = transfer_test::SelectedObjects(selection);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(ObjectBounds(selected[0]).left, 0); // not moved
    EXPECT_EQ(script.job.positioned, 1);
    // Now one unit off the area: centred.
    tmpl.area = RECT{8001, 0, 20000, 20000};
    // ImportIntoRect puts the earlier selection back, so without this the first object would be
    // selected too and the count below would be two.
    selection->ClearAll();
    ASSERT_EQ(transfer->ImportIntoRect(nullptr, File("a.tst").c_str(), nullptr, context, &rect, &tmpl), S_OK);
    selected = transfer_test::SelectedObjects(selection);
    ASSERT_EQ(selected.size(), 1u);
    // The area's centre is 8001 + 11999 / 2 = 14000 across and 10000 down, while the rectangle
    // came in centred on (4000, 1000).
    const POINT centre = Centre(ObjectBounds(selected[0])), target = Centre(tmpl.area);
    EXPECT_NEAR(centre.x, target.x, 3);
    EXPECT_NEAR(centre.y, target.y, 3);
    transfer->FreeTransferContext(context);
}

TEST_F(Import, AParameterTheCallerGivesIsPassedAndTheSettingIsNotRead)
{
    SettingsManager& settings = Settings();
    // Earlier tests share this manager and may have left requests in its list.
    settings.asked.clear();
    tagMorImportJob job{};
    ASSERT_EQ(transfer->OpenImportFile(nullptr, File("a.tst").c_str(), nullptr, &job, 0), S_OK);
    // 150 is the code ImportJob looks for among the caller's; finding it, it leaves the
    // application's setting unread.
    const int codes[2] = {150, 20};
    const LONG_PTR values[2] = {5, 6};
    ASSERT_EQ(transfer->RunImport(&job, nullptr, nullptr, codes, values, 2), S_OK);
    // The parameters reach the filter in the caller's order, with nothing added.
    EXPECT_EQ(script.filterParameters, (std::vector<std::pair<int, LONG_PTR>>{{150, 5}, {20, 6}}));
    EXPECT_EQ(std::count(settings.asked.begin(), settings.asked.end(), 51), 0);

    // Without it, the application's setting 51.
    script.filterParameters.clear();
    ASSERT_EQ(transfer->OpenImportFile(nullptr, File("a.tst").c_str(), nullptr, &job, 0), S_OK);
    // Starting one element later leaves out code 150 and passes 20 alone.
    ASSERT_EQ(transfer->RunImport(&job, nullptr, nullptr, codes + 1, values + 1, 1), S_OK);
    // The setting follows the caller's parameters, with the 77 that SettingsManager answers for
    // item 51.
    EXPECT_EQ(script.filterParameters, (std::vector<std::pair<int, LONG_PTR>>{{20, 6}, {150, 77}}));
    EXPECT_EQ(std::count(settings.asked.begin(), settings.asked.end(), 51), 1);
}

TEST_F(Import, AFailingImportIsReturnedAfterTheJobIsReleased)
{
    script.import = E_ACCESSDENIED;
    // The filter's own code comes through unchanged, although the job was closed and released in
    // between.
    EXPECT_EQ(transfer->InsertFile(nullptr, File("a.tst").c_str(), nullptr, 0), E_ACCESSDENIED);
    EXPECT_EQ(script.calls.back(), "Close");
    EXPECT_EQ(script.live, 0);
    // InsertFile's undo step ended on the failing path as well.
    EXPECT_EQ(undo->IsTracking(), 0);
}

TEST_F(Import, ADamagedPictureReadInPartIsSaidAndOtherSuccessesArePlain)
{
    struct Case {
        HRESULT filter; // what the filter's import answers after sending
        HRESULT run;    // what the insertion answers
    };
    // The damaged-picture code is the one success passed on; S_FALSE is turned into S_OK, so
    // callers do not mistake it for the empty file's answer.
    const Case cases[] = {{KMF_S_METAFILE_DAMAGED, KMF_S_METAFILE_DAMAGED}, {S_FALSE, S_OK}, {S_OK, S_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        script.import = c.filter;
        EXPECT_EQ(transfer->InsertFile(nullptr, File("a.tst").c_str(), nullptr, 0), c.run);
        // What was read is in the document, selected, either way.
        EXPECT_EQ(transfer_test::SelectedObjects(selection).size(), 1u);
        EXPECT_EQ(script.live, 0);
    }
}

TEST_F(Import, CanPasteAsksTheDataReadersInTurn)
{
    IDataObject* data = nullptr;
    ASSERT_EQ(KmfCreateDataObject(&data), S_OK);
    EXPECT_EQ(transfer->CanPaste(data), S_OK);
    // From here the reader declines what it is shown.
    reader->test = [](tagMorFilterSource*) { return 1L; };
    // No reader for the data is an answer, not an error, hence S_FALSE and not a failure code.
    EXPECT_EQ(transfer->CanPaste(data), S_FALSE);
    // CanPaste shows the object to the filters as an interface source, the same kind that Paste
    // opens.
    EXPECT_EQ(reader->testedKinds.back(), static_cast<DWORD>(KMF_SOURCE_INTERFACE));
    EXPECT_EQ(transfer->CanPaste(nullptr), E_INVALIDARG);
    data->Release();
}

} // namespace
