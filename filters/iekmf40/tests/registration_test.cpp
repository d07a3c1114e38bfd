// The native filter reaches the core's filter list at start-up, through the
// capabilities add-in, in a program that runs the real core library: once
// per start-up, known as the native filter, and a drawing saved through a
// document's data transfer opens again through the notification service.
#include "kmf/guids.h"
#include "kv_test_scratch.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/notification.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The call returns an untyped pointer, so the cast holds only because the interface asked for is
// the one cast to. Each caller releases the result before KmfDone.
IMorNotificationService* Service()
{
    return static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
}

// A description object of an import filter that refuses every content.
class PictureFilterInfo final : public IMorFilterInfo {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the one instance is a static object: no release may ever
    // destroy it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // A kind with a bit set lets the entry pass the all-ones kind mask given to DescribeFilter
    // below.
    STDMETHODIMP_(DWORD) GetKind() override { return 2; }
    STDMETHODIMP_(DWORD) GetCapabilities() override { return KMF_FILTER_IMPORT; }
    STDMETHODIMP_(const char*) GetName() override { return "pictures"; }
    STDMETHODIMP_(const char*) GetExtensions(DWORD) override { return ".tpc"; }
    STDMETHODIMP_(const char*) GetDialogFilter(int) override { return "Test pictures (*.tpc)|*.tpc"; }
    // Non-zero refuses the source, so this filter can never appear among those found for a file.
    STDMETHODIMP_(LONG) TestSource(tagMorFilterSource*) override { return 1; }
    STDMETHODIMP GetClassId(CLSID* clsid) override
    {
        *clsid = CLSID{};
        return S_OK;
    }
    STDMETHODIMP_(ULONG) GetDataObjectFormats(tagMorFormatDescriptor*, ULONG) override { return 0; }
    STDMETHODIMP_(LONG) TestFormat(FORMATETC*) override { return 1; }
};

std::vector<std::string> FilterNames(IMorNotificationService* service)
{
    std::vector<std::string> names;
    IEnumMorFilterObject* list = nullptr;
    // A failed enumeration returns no names, which the caller sees as a count of 0 instead of the
    // expected 1.
    if (FAILED(service->EnumerateFilters(0, nullptr, nullptr, &list)) || !list) return names;
    IMorFilterInfo* info = nullptr;
    ULONG fetched = 0;
    // Stops at the first call that does not deliver exactly one description, which covers both the
    // end of the list and an error.
    while (list->Next(1, &info, &fetched) == S_OK && fetched == 1) {
        // A std::string must not be built from a null pointer, so a missing name is kept as an
        // empty one.
        names.emplace_back(info->GetName() ? info->GetName() : "");
        info->Release();
    }
    list->Release();
    return names;
}

TEST(NativeFilterRegistration, EachStartUpRegistersItOnce)
{
    // The second round starts the library again after KmfDone. An entry surviving the shutdown
    // would make the count 2, and a registration done only at the first start would make it 0.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
        // Nothing in this test loads the module, so finding it here shows that start-up did.
        EXPECT_NE(GetModuleHandleA("iekmf40.dll"), nullptr);
        IMorNotificationService* service = Service();
        ASSERT_NE(service, nullptr);
        CLSID native{};
        EXPECT_EQ(service->LookupFilter(&native, nullptr), S_OK);
        EXPECT_EQ(native, CLSID_NativeFilter);
        const std::vector<std::string> names = FilterNames(service);
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string("KMF40")), 1);
        // The service is released while the library is still running, since KmfDone shuts it down
        // next.
        service->Release();
        EXPECT_EQ(KmfDone(0), 0);
    }
}

TEST(NativeFilterRegistration, ASavedDrawingOpensThroughTheService)
{
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    IMorNotificationService* service = Service();
    ASSERT_NE(service, nullptr);
    std::string folder = (KvTestScratch() / "kmf_registration.XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string path = std::string(folder) + "/three.kmf";

    IUnknown* made = nullptr;
    ASSERT_EQ(service->CreateDocument(&made, 0, 0), S_OK);
    IMorDocument* document = nullptr;
    ASSERT_EQ(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document)), S_OK);
    made->Release();
    ASSERT_EQ(document->AddPage(1), S_OK);
    ASSERT_EQ(document->AddPage(2), S_OK);
    // Read from the document and not written as a number, so the test does not depend on how many
    // pages a new document starts with.
    const int pages = document->GetPageCount();
    IMorDataTransfer* transfer = nullptr;
    ASSERT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
    ASSERT_EQ(transfer->Save(path.c_str(), TRUE, nullptr, nullptr, 0), S_OK);
    transfer->Release();
    // The first document is let go before the file is opened, so the second one is filled from
    // disk.
    document->Release();

    IUnknown* opened = nullptr;
    ASSERT_EQ(service->OpenDocument(0, path.c_str(), &opened, 0, 0, 0, 0, 0), S_OK);
    IMorDocument* again = nullptr;
    ASSERT_EQ(opened->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&again)), S_OK);
    opened->Release();
    EXPECT_EQ(again->GetPageCount(), pages);
    again->Release();

    std::remove(path.c_str());
    ::rmdir(folder.c_str());
    service->Release();
    EXPECT_EQ(KmfDone(0), 0);
}

// Slot 5 gives the file types of a dialog, sized first and then filled; slot
// 8 passes only the filters whose content test takes the given source.
TEST(NativeFilterRegistration, TheServiceListsFileTypesAndTestsASource)
{
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    IMorNotificationService* service = Service();
    ASSERT_NE(service, nullptr);
    // The native filter has no kind bits: it is in no file-type list.
    static PictureFilterInfo pictures;
    ASSERT_EQ(service->RegisterFilter(&pictures, nullptr), S_OK);
    unsigned size = 0;
    // Without a buffer the call only reports the size needed and answers S_FALSE.
    EXPECT_EQ(service->DescribeFilter(0, ~0u, KMF_FILTER_IMPORT, nullptr, &size), S_FALSE);
    // Filled with x and one character longer than needed, so the string ends at the right place
    // only if the call writes the terminator itself.
    std::vector<char> text(size + 1, 'x');
    EXPECT_EQ(service->DescribeFilter(0, ~0u, KMF_FILTER_IMPORT, text.data(), &size), S_OK);
    const std::string list(text.data());
    // The reported size includes the terminator. The entry looked for below has 28 characters, so
    // the size is at least 29.
    EXPECT_EQ(list.size() + 1, size);
    EXPECT_NE(list.find("Test pictures (*.tpc)|*.tpc|"), std::string::npos) << list;
    EXPECT_EQ(list.find("Kavren Draw"), std::string::npos) << list;
    // One character too few is refused outright; the list is not cut to fit.
    unsigned small = size - 1;
    EXPECT_EQ(service->DescribeFilter(0, ~0u, KMF_FILTER_IMPORT, text.data(), &small), E_INVALIDARG);

    std::string folder = (KvTestScratch() / "kmf_registration.XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string drawing = std::string(folder) + "/one.kmf";
    const std::string other = std::string(folder) + "/other.kmf";
    IUnknown* made = nullptr;
    ASSERT_EQ(service->CreateDocument(&made, 0, 0), S_OK);
    IMorDataTransfer* transfer = nullptr;
    ASSERT_EQ(made->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
    made->Release();
    ASSERT_EQ(transfer->Save(drawing.c_str(), TRUE, nullptr, nullptr, 0), S_OK);
    transfer->Release();
    // Has the native extension but plain text inside, so only a test of the content can tell it
    // from the saved drawing.
    if (FILE* f = std::fopen(other.c_str(), "wb")) {
        std::fputs("not a drawing at all", f);
        std::fclose(f);
    }
    // Asks for class ids, where FilterNames asks for description objects; the enumerator not
    // wanted is passed as null. The call has to answer S_OK even when no filter takes the file, as
    // the second use below shows.
    const auto opening = [&](const std::string& path) {
        tagMorFilterSource source{KMF_SOURCE_PATH, const_cast<char*>(path.c_str())};
        IEnumMorFilter* clsids = nullptr;
        std::vector<CLSID> found;
        EXPECT_EQ(service->EnumerateFilters(KMF_ENUM_OPEN, &source, &clsids, nullptr), S_OK);
        CLSID id{};
        while (clsids && clsids->Next(1, &id, nullptr) == S_OK) found.push_back(id);
        if (clsids) clsids->Release();
        return found;
    };
    // Exactly one id is expected: the native filter accepts the drawing, and the picture filter
    // registered above refuses it.
    EXPECT_EQ(opening(drawing), std::vector<CLSID>{CLSID_NativeFilter});
    EXPECT_TRUE(opening(other).empty());

    std::remove(drawing.c_str());
    std::remove(other.c_str());
    ::rmdir(folder.c_str());
    // The files are gone and the last reference is dropped before the library shuts down.
    service->Release();
    EXPECT_EQ(KmfDone(0), 0);
}

} // namespace
