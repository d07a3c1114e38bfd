// The font service's numbering over its providers: ranges in row order,
// routing with local numbers, provider rows and sink slots. The providers
// here are the test's own, registered with COM, which the library's object
// creation falls back to for classes outside its table.
#include "fonts_env.h"
#include "kmf/guids.h"
#include "kmf_fakes_lend.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/com_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// {D1F0A001-5A3C-4E2B-9C11-0F0A5E7B1C01} and the following ones.
const CLSID kProviderIds[5] = {
    {0xD1F0A001, 0x5A3C, 0x4E2B, {0x9C, 0x11, 0x0F, 0x0A, 0x5E, 0x7B, 0x1C, 0x01}},
    {0xD1F0A002, 0x5A3C, 0x4E2B, {0x9C, 0x11, 0x0F, 0x0A, 0x5E, 0x7B, 0x1C, 0x01}},
    {0xD1F0A003, 0x5A3C, 0x4E2B, {0x9C, 0x11, 0x0F, 0x0A, 0x5E, 0x7B, 0x1C, 0x01}},
    {0xD1F0A004, 0x5A3C, 0x4E2B, {0x9C, 0x11, 0x0F, 0x0A, 0x5E, 0x7B, 0x1C, 0x01}},
    {0xD1F0A005, 0x5A3C, 0x4E2B, {0x9C, 0x11, 0x0F, 0x0A, 0x5E, 0x7B, 0x1C, 0x01}},
};
// A provider whose Init fails.
const CLSID kFailingId = {0xD1F0A0FF, 0x5A3C, 0x4E2B, {0x9C, 0x11, 0x0F, 0x0A, 0x5E, 0x7B, 0x1C, 0x01}};

// The test bodies share this with providers they cannot reach directly: the constructor and
// destructor keep the two counters, TestProvider::Log fills the log, and SetUp replaces the whole
// struct so that each test counts from zero.
struct Calls {
    std::vector<std::string> log; // "name provider:local", ...
    int made = 0;
    int live = 0;
};
Calls g_calls;

// A provider with n fonts named "<tag><i>"; it logs each routed call.
class TestProvider final : public KvComObject<TestProvider, KvIids<IMorFontProvider, IID_IMorFontProvider>> {
public:
    TestProvider(char tag, int n, bool failInit) : m_tag(tag), m_failInit(failInit)
    {
        // The local number is part of the name: tag 'b' with three fonts gives "b0", "b1" and
        // "b2", so a name alone tells which provider answered and with which index.
        for (int i = 0; i < n; ++i) m_names.push_back(std::string(1, tag) + std::to_string(i));
        ++g_calls.made;
        ++g_calls.live;
    }
    ~TestProvider() override { --g_calls.live; }
    STDMETHODIMP Init(IMorFontService* service) override
    {
        // The refusal comes after construction, so the service is left with a finished object that
        // it must release; TearDown's check of live covers that case too.
        if (m_failInit) return E_ACCESSDENIED;
        return service ? S_OK : E_INVALIDARG;
    }
    STDMETHODIMP_(int) GetFontCount() override { return int(m_names.size()); }
    // index is a local number from 0 to n - 1 and the element is read without a check, so the
    // service has to refuse bad global indexes first. The pointer handed out belongs to m_names
    // and lasts as long as the provider.
    STDMETHODIMP GetFontName(int index, const char** name) override
    {
        Log("name", index);
        *name = m_names[size_t(index)].c_str();
        return S_OK;
    }
    STDMETHODIMP FindFont(const char* name, int* index) override
    {
        // The match is exact, case included, and this call is not logged. The index given back is
        // local; the service has to add the start of the provider's range.
        for (size_t i = 0; i < m_names.size(); ++i)
            if (m_names[i] == name) {
                *index = int(i);
                return S_OK;
            }
        *index = -1;
        return S_FALSE;
    }
    STDMETHODIMP IsSymbolFont(int index) override { return Log("symbol", index), S_OK; }
    STDMETHODIMP GetFontTypeBitmap(int index, HBITMAP* bitmap) override
    {
        *bitmap = nullptr;
        return Log("bitmap", index), S_OK;
    }
    STDMETHODIMP_(int) GetStyleCount(int index) override { return Log("styles", index), 10 + index; }
    STDMETHODIMP GetStyleInfo(int index, int n, char*, int* attributes) override
    {
        *attributes = n;
        return Log("style", index), S_OK;
    }
    // id shows the local index, 100 + 1 for global font 6. The style pointer is not written, so
    // the caller may pass null for it.
    STDMETHODIMP CreateFontStyle(int index, IMorStyleTable*, const char*, int, float, BYTE, LONG, LONG* id,
                                 IMorStyle**) override
    {
        *id = 100 + index;
        return Log("create", index), S_OK;
    }
    STDMETHODIMP GetLogFont(int index, IMorStyleTable*, int, float, BYTE, LONG, LOGFONTA* out) override
    {
        out->lfHeight = index;
        return Log("logfont", index), S_OK;
    }
    STDMETHODIMP GetStyleClassID(CLSID* clsid) override
    {
        *clsid = CLSID_CFontStyle;
        return S_OK;
    }

    std::vector<std::string> m_names;

private:
    void Log(const char* what, int index) const
    {
        g_calls.log.push_back(std::string(what) + " " + m_tag + ":" + std::to_string(index));
    }
    char m_tag;
    bool m_failInit;
};

class Factory final : public IClassFactory {
public:
    Factory(char tag, int fonts, bool failInit = false) : m_tag(tag), m_fonts(fonts), m_failInit(failInit) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The counts are fixed because the factories are static objects in SetUp; a Release must not
    // delete them.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID iid, void** out) override
    {
        // Each call makes a new provider, so Calls::made also tells how often the service went as
        // far as creating one. The outer object for aggregation is ignored.
        return KvQueryNewObject(new TestProvider(m_tag, m_fonts, m_failInit), iid, out);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    char m_tag;
    int m_fonts;
    bool m_failInit;
};

// Lives on the test's stack or in a vector, so Release only counts and deletes nothing.
// QueryInterface refuses every interface, which means AddSink has to work with the pointer as
// given.
class Sink final : public IMorFontServiceSink {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    STDMETHODIMP OnFontsChanged() override
    {
        ++changes;
        // Calls back into the service from inside the notification; the answer shows whether the
        // ranges were already recomputed at that moment.
        if (service) countSeen = service->GetFontCount();
        return S_OK;
    }
    // Starts at 0 rather than 1, so the value is exactly the number of references others hold.
    int refs = 0;
    int changes = 0;
    int countSeen = -1;
    // Borrowed, without AddRef: a counted pointer would keep the service alive past the Release
    // that has to give the sinks back.
    IMorFontService* service = nullptr;
};

class FontService : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // Static, so that the factories outlive each test's loan of them. Place i goes with
        // kProviderIds[i]: the five classes have 5, 3, 1, 0 and 2 fonts.
        static Factory factories[] = {{'a', 5}, {'b', 3}, {'c', 1}, {'d', 0}, {'e', 2}};
        static Factory failing('f', 4, true);
        // The class table creates only classes it knows: the providers are
        // lent to it through the stand-in module.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(KmfFakesLend(KMF_FAKES_PATH, kProviderIds[i], &factories[i]));
        ASSERT_TRUE(KmfFakesLend(KMF_FAKES_PATH, kFailingId, &failing));
        // A service of its own, not the library's stock one.
        ASSERT_EQ(KmfCreateInstance(CLSID_CFontService, nullptr, CLSCTX_INPROC_SERVER, IID_IMorFontService,
                                    reinterpret_cast<void**>(&m_service)),
                  S_OK);
        g_calls = Calls{};
    }
    void TearDown() override
    {
        // Null when creation failed or when the test released the service itself. The release has
        // to come before the live check and before the factories are returned.
        if (m_service) m_service->Release();
        EXPECT_EQ(g_calls.live, 0); // the service released its providers
        for (const CLSID& id : kProviderIds) KmfFakesReturn(KMF_FAKES_PATH, id);
        KmfFakesReturn(KMF_FAKES_PATH, kFailingId);
        CoUninitialize();
    }
    IMorFontService* m_service = nullptr;
};

TEST_F(FontService, RoutesToTheProviderOwningTheIndex)
{
    ASSERT_EQ(m_service->GetFontCount(), 0);
    ASSERT_EQ(m_service->AddProvider(kProviderIds[0]), S_OK);
    ASSERT_EQ(m_service->AddProvider(kProviderIds[1]), S_OK);
    EXPECT_EQ(m_service->GetFontCount(), 8);

    // 0..4 the first provider's, 5..7 the second's as 0..2.
    const char* name = nullptr;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(m_service->GetFontName(i, &name), S_OK);
        EXPECT_EQ(std::string(name), i < 5 ? "a" + std::to_string(i) : "b" + std::to_string(i - 5));
    }
    for (int bad : {8, -1, -5, 1 << 30}) EXPECT_EQ(m_service->GetFontName(bad, &name), E_INVALIDARG) << bad;

    g_calls.log.clear();
    HBITMAP bitmap = nullptr;
    char style[FONTSTYLE_NAME_SIZE];
    int attributes = 0;
    LONG id = -1;
    LOGFONTA lf{};
    EXPECT_EQ(m_service->IsSymbolFont(6), S_OK);
    EXPECT_EQ(m_service->GetFontTypeBitmap(4, &bitmap), S_OK);
    EXPECT_EQ(m_service->GetStyleCount(7), 12);
    EXPECT_EQ(m_service->GetStyleInfo(5, 3, style, &attributes), S_OK);
    EXPECT_EQ(attributes, 3);
    EXPECT_EQ(m_service->CreateFontStyle(6, nullptr, nullptr, 0, 10.0f, 0, -1, &id, nullptr), S_OK);
    EXPECT_EQ(id, 101);
    EXPECT_EQ(m_service->GetLogFont(2, nullptr, 0, 10.0f, 0, -1, &lf), S_OK);
    EXPECT_EQ(lf.lfHeight, 2);
    EXPECT_EQ(g_calls.log, (std::vector<std::string>{"symbol b:1", "bitmap a:4", "styles b:2", "style b:0",
                                                     "create b:1", "logfont a:2"}));
    // GetStyleCount returns an int, so the error arrives as a negative number in the place of a
    // count.
    EXPECT_EQ(m_service->GetStyleCount(8), E_INVALIDARG);
    EXPECT_EQ(m_service->IsSymbolFont(-1), E_INVALIDARG);
    EXPECT_EQ(m_service->Reserved(0, nullptr, nullptr, 0, 0.0f, 0, -1, &id, nullptr), E_NOTIMPL);

    int index = -1;
    // The second provider finds "b2" at local 2; its range starts at 5, hence 7. A miss gives
    // S_FALSE, which SUCCEEDED accepts.
    EXPECT_EQ(m_service->FindFont("b2", &index), S_OK);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(m_service->FindFont("a0", &index), S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m_service->FindFont("z9", &index), S_FALSE);
}

TEST_F(FontService, RowsAndRanges)
{
    ASSERT_EQ(m_service->AddProvider(kProviderIds[2]), S_OK); // 1 font
    EXPECT_EQ(m_service->GetFontCount(), 1);
    EXPECT_EQ(m_service->AddProvider(kProviderIds[2]), S_FALSE); // nothing made
    // The class is recognised from its row before an object is created; otherwise made would be 2.
    EXPECT_EQ(g_calls.made, 1);
    ASSERT_EQ(m_service->AddProvider(kProviderIds[3]), S_OK); // empty
    ASSERT_EQ(m_service->AddProvider(kProviderIds[0]), S_OK); // 5
    EXPECT_EQ(m_service->GetFontCount(), 6);
    const char* name = nullptr;
    ASSERT_EQ(m_service->GetFontName(1, &name), S_OK);
    EXPECT_STREQ(name, "a0"); // the empty row owns no index
    ASSERT_EQ(m_service->AddProvider(kProviderIds[1]), S_OK);
    // Four rows are taken by c, d, a and b. The empty provider d takes up a row as much as the
    // others, so the fifth class is refused.
    EXPECT_EQ(m_service->AddProvider(kProviderIds[4]), FONTSERVICE_E_FULL);

    // A freed row is taken again, and its place decides the numbering.
    EXPECT_EQ(m_service->RemoveProvider(kProviderIds[2]), S_OK);
    EXPECT_EQ(m_service->RemoveProvider(kProviderIds[2]), S_FALSE);
    ASSERT_EQ(m_service->GetFontName(0, &name), S_OK);
    EXPECT_STREQ(name, "a0");
    ASSERT_EQ(m_service->AddProvider(kProviderIds[4]), S_OK); // row 0, 2 fonts
    // Row order is now e, d, a, b: e has 0 to 1, d nothing, a 2 to 6 and b 7 to 9, although e was
    // added last.
    EXPECT_EQ(m_service->GetFontCount(), 2 + 5 + 3);
    ASSERT_EQ(m_service->GetFontName(1, &name), S_OK);
    EXPECT_STREQ(name, "e1");
    ASSERT_EQ(m_service->GetFontName(2, &name), S_OK);
    EXPECT_STREQ(name, "a0");

    // A provider that fails its Init leaves its row free.
    EXPECT_EQ(m_service->RemoveProvider(kProviderIds[0]), S_OK);
    EXPECT_EQ(m_service->AddProvider(kFailingId), E_ACCESSDENIED);
    EXPECT_EQ(m_service->GetFontCount(), 2 + 3);
    // Works only if the failed provider gave its row back: e, d and b hold the other three, so a
    // row kept by it would make this FONTSERVICE_E_FULL.
    EXPECT_EQ(m_service->AddProvider(kProviderIds[0]), S_OK);
}

TEST_F(FontService, SinksHearEveryChangeUntilRemoved)
{
    Sink sink, other;
    sink.service = m_service;
    int cookie = 7, second = 7;
    EXPECT_EQ(m_service->AddSink(nullptr, &cookie), E_INVALIDARG);
    EXPECT_EQ(m_service->AddSink(&sink, nullptr), E_INVALIDARG);
    ASSERT_EQ(m_service->AddSink(&sink, &cookie), S_OK);
    ASSERT_EQ(m_service->AddSink(&other, &second), S_OK);
    EXPECT_EQ(cookie, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(sink.refs, 1);

    ASSERT_EQ(m_service->AddProvider(kProviderIds[0]), S_OK);
    EXPECT_EQ(sink.changes, 1);
    EXPECT_EQ(sink.countSeen, 5); // renumbered before the sinks hear of it
    ASSERT_EQ(m_service->AddProvider(kProviderIds[1]), S_OK);
    EXPECT_EQ(sink.countSeen, 8);
    EXPECT_EQ(m_service->RemoveProvider(kProviderIds[0]), S_OK);
    EXPECT_EQ(sink.changes, 3);
    EXPECT_EQ(sink.countSeen, 3);
    EXPECT_EQ(m_service->AddProvider(kProviderIds[1]), S_FALSE); // no change
    EXPECT_EQ(sink.changes, 3);

    EXPECT_EQ(m_service->RemoveSink(cookie), S_OK);
    EXPECT_EQ(sink.refs, 0);
    EXPECT_EQ(m_service->RemoveSink(cookie), E_INVALIDARG);
    for (int bad : {-1, 16}) EXPECT_EQ(m_service->RemoveSink(bad), E_INVALIDARG);
    ASSERT_EQ(m_service->AddProvider(kProviderIds[0]), S_OK);
    EXPECT_EQ(sink.changes, 3);
    // other heard adding a, adding b, removing a and adding a again; sink left before the fourth.
    EXPECT_EQ(other.changes, 4);

    // Sixteen slots.
    std::vector<Sink> many(15);
    // other still holds slot 1, so these fifteen fill the rest, slot 0 included, and the last one
    // gets 15.
    for (Sink& s : many) ASSERT_EQ(m_service->AddSink(&s, &cookie), S_OK);
    EXPECT_EQ(cookie, 15);
    Sink extra;
    EXPECT_EQ(m_service->AddSink(&extra, &cookie), FONTSERVICE_E_FULL);
    EXPECT_EQ(cookie, -1);
    EXPECT_EQ(extra.refs, 0);
    // The sinks are locals and would be gone before TearDown runs, so the service has to let go of
    // them here. The pointer is then cleared to keep TearDown from releasing it twice.
    m_service->Release(); // gives every sink back
    m_service = nullptr;
    EXPECT_EQ(other.refs, 0);
    for (const Sink& s : many) EXPECT_EQ(s.refs, 0);
}

// With the library started, its stock service numbers the system font
// provider's fonts alone, unchanged.
TEST(StockFontService, NumbersTheSystemFontsAsTheyAre)
{
    IMorFontService* service = fonts_test::StockFontService();
    ASSERT_NE(service, nullptr);
    IMorFontProvider* provider = nullptr;
    ASSERT_EQ(KmfCreateInstance(CLSID_CSystemFontProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IMorFontProvider,
                                reinterpret_cast<void**>(&provider)),
              S_OK);
    // While the service's provider lives a second one gets no list.
    EXPECT_EQ(provider->GetFontCount(), 0);
    const char* name = nullptr;
    // The error is E_UNEXPECTED, not the E_INVALIDARG of a bad index: without a list no index
    // means anything.
    EXPECT_EQ(provider->GetFontName(0, &name), E_UNEXPECTED);
    provider->Release();

    const int count = service->GetFontCount();
    EXPECT_GT(count, 10);
    int index = -1;
    ASSERT_EQ(service->FindFont("liberation SANS", &index), S_OK);
    ASSERT_EQ(service->GetFontName(index, &name), S_OK);
    EXPECT_STREQ(name, "Liberation Sans");
    // S_FALSE shows that the stock service already has this class in a row.
    EXPECT_EQ(service->AddProvider(CLSID_CSystemFontProvider), S_FALSE);
    service->Release();
}

} // namespace
