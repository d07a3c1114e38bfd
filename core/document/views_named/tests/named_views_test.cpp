// The named views: placement and moves by position, applying to a view,
// the kind-38 records written and read back, and damaged or short records
// that add nothing.
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer_adapter.h"
#include "kmf/interfaces/named_views.h"
#include "kmf/interfaces/view.h"
#include "kmf/internal/document/link_installers.h"
#include "doc_links.h"
#include "null_interfaces.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A view at a page and zoom that records what it is told.
class TestView final : public KmfNullView {
public:
    // What the getters report. SetCurrentPage and Zoom only log and leave these alone, so a test
    // decides what AddView will read.
    int page = 0;
    tagMORZOOMSTATE zoom{};
    // One log for all the calls, so their order across different methods can be compared too.
    std::vector<std::string> calls;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorView) {
            *out = static_cast<IMorView*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed, because the object belongs to the fixture and must not be deleted by a
    // Release. That is also why QueryInterface hands itself out without counting.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Command(int code, void*) override
    {
        calls.push_back("command " + std::to_string(code));
        return S_OK;
    }
    STDMETHODIMP SetCurrentPage(int p) override
    {
        calls.push_back("page " + std::to_string(p));
        return S_OK;
    }
    STDMETHODIMP GetCurrentPage(int* p) override
    {
        *p = page;
        return S_OK;
    }
    STDMETHODIMP Zoom(int mode, void* data) override
    {
        const auto* z = static_cast<const tagMORZOOMSTATE*>(data);
        // The left edge is enough to tell zooms apart, as Add derives it from the page.
        calls.push_back("zoom " + std::to_string(mode) + " " + std::to_string(z->rcView.left));
        return S_OK;
    }
    STDMETHODIMP GetZoomState(tagMORZOOMSTATE* state) override
    {
        *state = zoom;
        return S_OK;
    }
};

// The record side of a data transfer: keeps what is written, hands out one
// current record, and fails the write numbered failAt.
class TestTransfer final : public KmfDataTransferAdapter {
public:
    // Each record is copied byte for byte, since SaveViews frees its own after the call.
    std::vector<std::vector<BYTE>> written;
    std::vector<LONG_PTR> flags;
    std::vector<void*> contexts;
    void* current = nullptr;
    // No count of written records equals -1, so by default no write fails.
    int failAt = -1;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorDataTransfer) {
            *out = static_cast<IMorDataTransfer*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP TransferRecord(void* record, LONG_PTR value, void* context) override
    {
        // The size is the number of records kept so far: with failAt = 2, records 0 and 1 go
        // through and the third write fails.
        if (static_cast<int>(written.size()) == failAt) return E_FAIL;
        const auto* head = static_cast<const tagMORTRANSPORTHEADER*>(record);
        const auto* bytes = static_cast<const BYTE*>(record);
        written.emplace_back(bytes, bytes + head->cbSize);
        flags.push_back(value);
        contexts.push_back(context);
        return S_OK;
    }
    STDMETHODIMP GetCurrentRecord(void*, void** record) override
    {
        *record = current;
        // S_FALSE counts as success under FAILED, so LoadView has to notice the null record
        // itself.
        return current ? S_OK : S_FALSE;
    }
};

std::u16string Text(BSTR name)
{
    // A null name gets a visible text, so it can't be mistaken for an empty one.
    return name ? std::u16string(reinterpret_cast<const char16_t*>(name), SysStringLen(name)) : u"<null>";
}

class NamedViewsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The creator must be in the links before it is called through them on the next lines.
        kmf::views::InstallNamedViewLinks();
        IUnknown* made = nullptr;
        // A null document will do, as the creator does not use it.
        ASSERT_EQ(kmf::DocLinks().CreateNamedViews(nullptr, &made), S_OK);
        ASSERT_EQ(made->QueryInterface(IID_IMorNamedViews, reinterpret_cast<void**>(&views)), S_OK);
        made->Release();
    }
    void TearDown() override
    {
        if (views) {
            // A count of zero shows that the fixture held the last reference and nothing leaked
            // one.
            EXPECT_EQ(views->Release(), 0u);
        }
        kmf::InstallDocLinks(nullptr);
    }
    // Adds an entry named name for page, after position after.
    int Add(const char16_t* name, int page, int after)
    {
        view.page = page;
        // The zoom follows from the page, so each entry can be recognised by it: page 3 gives a
        // left edge of 30 and a right edge of 35.
        view.zoom = {ZOOMSTATE_VALID, {page * 10, 0, page * 10 + 5, 5}};
        BSTR b = name ? SysAllocString(reinterpret_cast<const OLECHAR*>(name)) : nullptr;
        // A value AddView does not report, so an index left unwritten would show.
        int index = -7;
        EXPECT_EQ(views->AddView(&view, b, after, &index), S_OK);
        // Freed straight away: later reads succeed only if the list made its own copy.
        SysFreeString(b);
        return index;
    }
    std::u16string Names()
    {
        int count = 0;
        EXPECT_EQ(views->GetCount(&count), S_OK);
        std::u16string out;
        for (int i = 0; i < count; ++i) {
            BSTR name = nullptr;
            EXPECT_EQ(views->GetName(i, &name), S_OK);
            // With one-letter names, the joined text shows the order of the whole list at a
            // glance.
            out += Text(name);
            SysFreeString(name);
        }
        return out;
    }
    void AddABCD()
    {
        // Each position given is the count minus one, so every entry is appended.
        Add(u"A", 1, -1);
        Add(u"B", 2, 0);
        Add(u"C", 3, 1);
        Add(u"D", 4, 2);
        ASSERT_EQ(Names(), u"ABCD");
    }

    IMorNamedViews* views = nullptr;
    TestView view;
};

TEST_F(NamedViewsTest, AddViewPlacesAfterThePositionGivenOrFirst)
{
    EXPECT_EQ(Add(u"A", 1, -1), 0); // empty list: count - 1 is -1
    EXPECT_EQ(Add(u"B", 1, 0), 1);  // count - 1 appends
    EXPECT_EQ(Add(u"C", 1, 2), 0);  // count: no entry there, first
    // The list is C A B here; position 1 is A, so D lands behind it at 2 and gives C A D B.
    EXPECT_EQ(Add(u"D", 1, 1), 2);
    EXPECT_EQ(Add(u"E", 1, 99), 0);
    EXPECT_EQ(Names(), u"ECADB");

    // Starts at a plausible position, so the -1 below proves that AddView reset it.
    int index = 5;
    EXPECT_EQ(views->AddView(nullptr, nullptr, -1, &index), E_INVALIDARG);
    EXPECT_EQ(index, -1);
}

TEST_F(NamedViewsTest, MoveViewLinksAfterTheEntryAtTargetBeforeTheMove)
{
    // Each case starts from A B C D. From 0 to 2 puts A behind C; from 2 to 1 changes nothing, as
    // C already follows B.
    const struct {
        int from, to;
        const char16_t* expected;
    } cases[] = {
        {0, 2, u"BCAD"}, {3, 1, u"ABDC"}, {2, -1, u"CABD"},
        {2, 1, u"ABCD"}, {1, 1, u"ABCD"}, // onto itself: the list stays whole
        {0, 9, u"ABCD"},                  // no entry at to: first again
        {3, 9, u"DABC"},
    };
    for (const auto& c : cases) {
        // The list is rebuilt for every case, so no move builds on the one before.
        ASSERT_EQ(views->DeleteAll(), S_OK);
        AddABCD();
        EXPECT_EQ(views->MoveView(c.from, c.to), S_OK) << c.from << "->" << c.to;
        EXPECT_EQ(Names(), c.expected) << c.from << "->" << c.to;
    }
}

TEST_F(NamedViewsTest, PositionsWithoutAnEntryAreRefusedAndChangeNothing)
{
    AddABCD();
    // A pointer that is not null, so GetName has to clear it even when it refuses the position.
    BSTR name = reinterpret_cast<BSTR>(1);
    // With four entries, 4 is the first position past the end.
    for (int bad : {-1, 4, 100}) {
        EXPECT_EQ(views->SetView(bad, &view), E_INVALIDARG);
        EXPECT_EQ(views->MoveView(bad, 0), E_INVALIDARG);
        EXPECT_EQ(views->DeleteView(bad), E_INVALIDARG);
        EXPECT_EQ(views->ApplyView(bad, &view), E_INVALIDARG);
        EXPECT_EQ(views->GetName(bad, &name), E_INVALIDARG);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(views->SetName(bad, nullptr), E_INVALIDARG);
    }
    EXPECT_EQ(Names(), u"ABCD");
    // ApplyView looks up the entry before it touches the view, so a bad position sends no command.
    EXPECT_TRUE(view.calls.empty());
    // Without B the list is A C D, and position 0 is still A, which then loses its name.
    ASSERT_EQ(views->DeleteView(1), S_OK);
    ASSERT_EQ(views->SetName(0, nullptr), S_OK);
    EXPECT_EQ(Names(), u"<null>CD");
}

TEST_F(NamedViewsTest, ApplyViewPausesAroundPageAndZoom)
{
    Add(u"A", 3, -1);
    // The view is moved elsewhere, so the page 3 and left edge 30 in the log can only come from
    // the stored entry.
    view.page = 1;
    view.zoom = {};
    ASSERT_EQ(views->ApplyView(0, &view), S_OK);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"command 1", "page 3", "zoom 16 30", "command 2"}));
}

TEST_F(NamedViewsTest, RecordsRoundTripAndAnUnnamedViewReadsBackEmpty)
{
    Add(u"Plan", 2, -1);
    Add(nullptr, 5, 0);
    TestTransfer writer;
    // Two different numbers, so a mix-up of value and flags would show: 3 must arrive as the value
    // argument and 77 as the context.
    ASSERT_EQ(views->SaveViews(&writer, 77, 3), S_OK);
    ASSERT_EQ(writer.written.size(), 2u);
    EXPECT_EQ(writer.flags, (std::vector<LONG_PTR>{3, 3}));
    EXPECT_EQ(writer.contexts[0], reinterpret_cast<void*>(77));

    const std::vector<BYTE>& named = writer.written[0];
    const std::vector<BYTE>& unnamed = writer.written[1];
    // Four characters of two bytes each make the 8.
    ASSERT_EQ(named.size(), 56u + 8u);
    ASSERT_EQ(unnamed.size(), 56u);
    tagMORNAMEDVIEWRECORD head{};
    std::memcpy(&head, unnamed.data(), sizeof head);
    EXPECT_EQ(head.head.dwKind, 38u);
    EXPECT_EQ(head.head.dwVersion, 0u);
    EXPECT_EQ(head.head.nRefs, 0u);
    EXPECT_EQ(head.head.nRecordId, -1);
    EXPECT_EQ(head.nPage, 5);
    EXPECT_EQ(head.zoom.rcView.left, 50);
    // An unnamed view still carries its terminator, the zeros where a name would start.
    for (size_t i = 52; i < 56; ++i) EXPECT_EQ(unnamed[i], 0) << i;
    EXPECT_EQ(std::memcmp(named.data() + 52, u"Plan", 8), 0);
    // The terminator follows at 52 + 8 = 60.
    EXPECT_EQ(named[60], 0);
    EXPECT_EQ(named[61], 0);

    ASSERT_EQ(views->DeleteAll(), S_OK);
    for (const auto& record : writer.written) {
        std::vector<BYTE> copy = record;
        writer.current = copy.data();
        ASSERT_EQ(views->LoadView(&writer, 0), S_OK);
    }
    // An unnamed entry comes back with an empty name; a null one would add "<null>" here.
    EXPECT_EQ(Names(), u"Plan");
    int count = 0;
    ASSERT_EQ(views->GetCount(&count), S_OK);
    ASSERT_EQ(count, 2);
    BSTR second = nullptr;
    ASSERT_EQ(views->GetName(1, &second), S_OK);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SysStringLen(second), 0u);
    SysFreeString(second);

    // Written again, the entries give the same bytes.
    TestTransfer again;
    ASSERT_EQ(views->SaveViews(&again, 77, 3), S_OK);
    // Holds although the second name went from null to empty, because both are written as 56
    // bytes.
    EXPECT_EQ(again.written, writer.written);

    writer.current = nullptr;
    EXPECT_EQ(views->LoadView(&writer, 0), S_OK);
    ASSERT_EQ(views->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2);
}

TEST_F(NamedViewsTest, RecordsThatDoNotHoldTheirNameAddNothing)
{
    // Sixty bytes: 52 fixed, 4 for "Ok" and 4 zeros, the first two of which end the name.
    std::vector<BYTE> good(56 + 4, 0);
    tagMORNAMEDVIEWRECORD head{{static_cast<DWORD>(good.size()), 38, 0, 0, 0, 0, -1}, {1, {1, 2, 3, 4}}, 9};
    std::memcpy(good.data(), &head, sizeof head);
    std::memcpy(good.data() + 52, u"Ok", 4);
    const struct {
        const char* what;
        // The size the record claims. The buffer itself keeps its 60 bytes, so only the claim
        // limits the reading.
        DWORD size;
        bool terminated;
    } cases[] = {
        {"size below the fixed part", 40, true},
        {"no room for the terminator", 53, true},
        {"name runs past the size", 58, false},
        {"name exactly fills the size without its 0", 56, false},
    };
    TestTransfer source;
    for (const auto& c : cases) {
        std::vector<BYTE> bad = good;
        // Fills bytes 52 to 59 and leaves no zero. A size of 58 gives room for three characters
        // and 56 for two, so the search runs out in both cases.
        if (!c.terminated) std::memcpy(bad.data() + 52, u"Okay", 8);
        std::memcpy(bad.data(), &c.size, sizeof c.size);
        source.current = bad.data();
        EXPECT_EQ(views->LoadView(&source, 0), E_INVALIDARG) << c.what;
    }
    int count = -1;
    ASSERT_EQ(views->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0);

    // The unchanged record loads, so the refusals above come from the altered size and text alone.
    source.current = good.data();
    ASSERT_EQ(views->LoadView(&source, 0), S_OK);
    EXPECT_EQ(Names(), u"Ok");
}

TEST_F(NamedViewsTest, SaveViewsStopsAtTheFirstFailedWrite)
{
    AddABCD();
    TestTransfer writer;
    writer.failAt = 2;
    EXPECT_EQ(views->SaveViews(&writer, 0, 0), E_FAIL);
    // Two of the four records were kept and D was not tried after C failed.
    EXPECT_EQ(writer.written.size(), 2u);
    EXPECT_EQ(views->SaveViews(nullptr, 0, 0), E_INVALIDARG);
}

} // namespace
