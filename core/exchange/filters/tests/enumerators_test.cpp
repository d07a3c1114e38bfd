// Enumeration of the list by type and by content test, and the enumerators'
// Next, Skip, Reset, Clone and references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_test_util.h"
#include "kmf/guids.h"
#include "kmf/interfaces/stream.h"
#include "kmf/internal/runtime/neighbour_services.h"

using filters_test::TempFolder;

namespace {

// Next is asked for one id at a time until it stops returning S_OK, so the enumerator is left at
// its end and a second call would give an empty vector. Only Data1 is kept, since the list guard
// numbers the classes from 1 in order of registration. The caller still owns the enumerator.
std::vector<unsigned long> Drain(IEnumMorFilter* e)
{
    std::vector<unsigned long> ids;
    CLSID id{};
    ULONG fetched = 0;
    while (e->Next(1, &id, &fetched) == S_OK && fetched == 1) ids.push_back(id.Data1);
    return ids;
}

TEST(FilterEnum, ByType)
{
    FilterListGuard list;
    // Class ids 1..7 in registration order; equal rank, so listed 7..1.
    list.Register("import", KMF_FILTER_IMPORT);
    list.Register("export", KMF_FILTER_EXPORT);
    list.Register("read data", KMF_FILTER_READ_DATA);
    list.Register("write data", KMF_FILTER_WRITE_DATA);
    list.Register("open", KMF_FILTER_OPEN);
    // The extra import bit puts id 6 in two rows of the table, import (2) and save (7).
    list.Register("save", KMF_FILTER_SAVE | KMF_FILTER_IMPORT);
    // KMF40 would head the list on either count, being registered last and native by name. It is
    // also the one record that type 8 selects.
    list.Register("KMF40", KMF_FILTER_OPEN | KMF_FILTER_SAVE);
    struct Case {
        unsigned type;
        std::vector<unsigned long> ids;
    };
    const std::vector<unsigned long> all{7, 6, 5, 4, 3, 2, 1};
    // Each row is a type and the ids expected, in list order. Type 6, for example, asks for the
    // open capability and finds 7 and 5, the two registered with that bit. Types 0, 1 and 9 do not
    // narrow the list.
    const Case cases[] = {
        {0, all}, {1, all}, {2, {6, 1}}, {3, {2}}, {4, {3}}, {5, {4}}, {6, {7, 5}}, {7, {7, 6}}, {8, {7}}, {9, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        IEnumMorFilter* ids = nullptr;
        IEnumMorFilterObject* objects = nullptr;
        ASSERT_EQ(ieEnumFilters(c.type, nullptr, &ids, &objects), S_OK);
        EXPECT_EQ(Drain(ids), c.ids);
        std::vector<unsigned long> fromObjects;
        IMorFilterInfo* info = nullptr;
        // With a count of one the fetched pointer may be null. Each object comes with a reference
        // of its own, hence the Release in the loop.
        while (objects->Next(1, &info, nullptr) == S_OK) {
            CLSID id{};
            info->GetClassId(&id);
            fromObjects.push_back(id.Data1);
            info->Release();
        }
        EXPECT_EQ(fromObjects, c.ids);
        ids->Release();
        objects->Release();
    }
    // Either out pointer may be left out.
    IEnumMorFilter* ids = nullptr;
    EXPECT_EQ(ieEnumFilters(8, nullptr, &ids, nullptr), S_OK);
    EXPECT_EQ(Drain(ids), std::vector<unsigned long>{7});
    ids->Release();
}

// Every filter is tested, also those of other types, and each sees the
// stream at the position the caller left it.
TEST(FilterEnum, SourceTestedByEveryFilterAtTheCallersPosition)
{
    TempFolder dir;
    const std::string path = dir.Write("s.dat", "abcdefgh");
    tagMorFilterSource source{};
    ASSERT_EQ(ieSourceFromFile(&source, path.c_str()), S_OK);
    auto* stream = static_cast<IMorStream*>(source.data);
    ULONG position = 0;
    // Away from the start, so that a filter tested after a rewind to 0 would read "abc" and fail
    // the comparison below.
    ASSERT_EQ(stream->Seek(2, 0, &position), S_OK);

    FilterListGuard list;
    std::vector<std::string> seen;
    // A test returns 0 to accept. Each call moves the stream three bytes on, so without a seek
    // back between filters the second one would read "fgh".
    auto reader = [&seen](tagMorFilterSource* s) -> LONG {
        char bytes[3] = {};
        ULONG done = 0;
        static_cast<IMorStream*>(s->data)->Read(bytes, 3, &done);
        seen.push_back(std::string(bytes, done));
        return bytes[0] == 'c' ? 0 : 1;
    };
    list.Register("import", KMF_FILTER_IMPORT)->test = reader;
    list.Register("open", KMF_FILTER_OPEN)->test = reader;
    FakeFilterInfo* refuses = list.Register("refuses", KMF_FILTER_IMPORT);
    refuses->test = [&](tagMorFilterSource* s) -> LONG {
        reader(s);
        return 1;
    };
    IEnumMorFilter* ids = nullptr;
    ASSERT_EQ(ieEnumFilters(KMF_ENUM_IMPORT, &source, &ids, nullptr), S_OK);
    // Id 2 accepts the content but lacks the import capability, and id 3 has the capability but
    // refuses the content. Only id 1 passes both.
    EXPECT_EQ(Drain(ids), std::vector<unsigned long>{1});
    EXPECT_EQ(seen, (std::vector<std::string>{"cde", "cde", "cde"}));
    stream->GetPosition(&position);
    EXPECT_EQ(position, 2u);
    ids->Release();
    ieFreeSource(&source);
}

TEST(FilterEnum, NextSkipResetClone)
{
    FilterListGuard list;
    for (const char* n : {"a", "b", "c", "d"}) list.Register(n, KMF_FILTER_OPEN);
    IEnumMorFilter* e = nullptr;
    ASSERT_EQ(ieEnumFilters(1, nullptr, &e, nullptr), S_OK);

    CLSID items[8] = {};
    // Starts non-zero to show that a call which fetches nothing still writes 0 here.
    ULONG fetched = 77;
    // With more than one item asked for, the caller could not tell how many came, so the count
    // pointer is required.
    EXPECT_EQ(e->Next(2, items, nullptr), E_POINTER);
    EXPECT_EQ(e->Next(1, nullptr, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Next(1, items, nullptr), S_OK);
    EXPECT_EQ(items[0].Data1, 4u);
    // Fewer than asked is still S_OK.
    EXPECT_EQ(e->Next(8, items, &fetched), S_OK);
    // Of 4, 3, 2, 1 the first is already taken, so three remain and id 1 lands in the third slot.
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(items[2].Data1, 1u);
    EXPECT_EQ(e->Next(1, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(5), S_FALSE); // too far: position kept
    EXPECT_EQ(e->Next(1, items, &fetched), S_OK);
    EXPECT_EQ(items[0].Data1, 4u);
    // Passes id 3, so the clone taken next starts at id 2.
    EXPECT_EQ(e->Skip(1), S_OK);

    IEnumMorFilter* copy = nullptr;
    EXPECT_EQ(e->Clone(nullptr), E_POINTER);
    ASSERT_EQ(e->Clone(&copy), S_OK);
    EXPECT_EQ(e->Skip(2), S_OK); // exactly the rest
    EXPECT_EQ(e->Next(1, items, &fetched), S_FALSE);
    // The clone kept the position of the moment and goes on alone.
    EXPECT_EQ(Drain(copy), (std::vector<unsigned long>{2, 1}));
    // Skipping nothing succeeds even at the end.
    EXPECT_EQ(e->Skip(0), S_OK);

    IUnknown* unknown = nullptr;
    EXPECT_EQ(e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    // Any non-null start value would do: the failed query has to clear it.
    void* other = &other;
    EXPECT_EQ(e->QueryInterface(IID_IEnumMorFilterObject, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    IEnumMorFilter* same = nullptr;
    EXPECT_EQ(e->QueryInterface(IID_IEnumMorFilter, reinterpret_cast<void**>(&same)), S_OK);
    // The query added a reference, so giving it back leaves the one that came from ieEnumFilters.
    EXPECT_EQ(same->Release(), 1u);
    EXPECT_EQ(copy->Release(), 0u);
    EXPECT_EQ(e->Release(), 0u);
}

TEST(FilterEnum, EmptySetAndLaterRegistrations)
{
    FilterListGuard list;
    IEnumMorFilter* empty = nullptr;
    // Finding no filter is no error: the call gives S_OK and an enumerator that is at its end from
    // the start.
    ASSERT_EQ(ieEnumFilters(KMF_ENUM_NATIVE, nullptr, &empty, nullptr), S_OK);
    CLSID id{};
    ULONG fetched = 9;
    EXPECT_EQ(empty->Next(1, &id, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(empty->Skip(0), S_OK);
    EXPECT_EQ(empty->Skip(1), S_FALSE);
    IEnumMorFilter* emptyCopy = nullptr;
    EXPECT_EQ(empty->Clone(&emptyCopy), S_OK);
    emptyCopy->Release();
    empty->Release();

    list.Register("a", KMF_FILTER_OPEN);
    IEnumMorFilter* e = nullptr;
    ASSERT_EQ(ieEnumFilters(1, nullptr, &e, nullptr), S_OK);
    // The set is fixed when the enumerator is made, so this filter, id 2, does not turn up in it.
    list.Register("b", KMF_FILTER_OPEN);
    EXPECT_EQ(Drain(e), std::vector<unsigned long>{1});
    e->Release();
}

TEST(FilterEnum, ObjectEnumeratorHoldsItsFilters)
{
    // The flag and both enumerators stand outside the inner block because they must outlive the
    // list guard.
    bool destroyed = false;
    IEnumMorFilterObject* objects = nullptr;
    IEnumMorFilterObject* copy = nullptr;
    {
        FilterListGuard list;
        FakeFilterInfo* f = list.Register("held", KMF_FILTER_OPEN);
        f->destroyed = &destroyed;
        ASSERT_EQ(ieEnumFilters(1, nullptr, nullptr, &objects), S_OK);
        EXPECT_EQ(f->refs, 3u); // test, list, enumerator
        ASSERT_EQ(objects->Clone(&copy), S_OK);
        // The clone takes its own reference to the filter and does not lean on the first
        // enumerator's.
        EXPECT_EQ(f->refs, 4u);
        IMorFilterInfo* out = nullptr;
        ULONG fetched = 0;
        ASSERT_EQ(objects->Next(1, &out, &fetched), S_OK);
        EXPECT_EQ(out, f);
        EXPECT_EQ(f->refs, 5u);
        out->Release();
    }
    // The list is emptied and the test's reference gone: the enumerators
    // still hold the filter.
    EXPECT_FALSE(destroyed);
    objects->Release();
    EXPECT_FALSE(destroyed);
    IMorFilterInfo* out = nullptr;
    ASSERT_EQ(copy->Next(1, &out, nullptr), S_OK);
    EXPECT_STREQ(out->GetName(), "held");
    out->Release();
    copy->Release();
    // The clone held the last reference, so its release destroys the filter.
    EXPECT_TRUE(destroyed);
}

TEST(FilterEnum, FilterWithoutClassIsLeftOut)
{
    FilterListGuard list;
    list.Register("a", KMF_FILTER_OPEN);
    // A filter that cannot give its class id is dropped from both sets, even from the one that
    // hands out objects.
    list.Register("b", KMF_FILTER_OPEN)->classResult = E_FAIL;
    IEnumMorFilter* ids = nullptr;
    IEnumMorFilterObject* objects = nullptr;
    ASSERT_EQ(ieEnumFilters(1, nullptr, &ids, &objects), S_OK);
    EXPECT_EQ(Drain(ids), std::vector<unsigned long>{1});
    IMorFilterInfo* items[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(objects->Next(2, items, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    items[0]->Release();
    ids->Release();
    objects->Release();
}

} // namespace

namespace {

// Predicate for filterMgrEnumerate: a non-zero result lets the record in. The second argument
// plays no part in the choice.
BOOL TakesOpen(DWORD capabilities, DWORD)
{
    return (capabilities & KMF_FILTER_OPEN) != 0;
}

// The notification service reaches the list through the runtime's table.
TEST(FilterServices, InstalledIntoTheRuntimeTable)
{
    // Has to come before the calls through the table, which reach the list by the entries
    // installed here.
    kmf::InstallFilterServices();
    const KMFNEIGHBOURSERVICES& n = kmf::Neighbours();
    // Make hands the test one reference of its own, which is why both counts are back at 1 after
    // filterMgrDone.
    FakeFilterInfo* native = FakeFilterInfo::Make("KMF40", KMF_FILTER_OPEN);
    native->SetClass(40);
    FakeFilterInfo* other = FakeFilterInfo::Make("other", KMF_FILTER_IMPORT, 0xF);
    tagMorFilterEntry* entry = nullptr;
    ASSERT_EQ(n.filterMgrRegister(other, nullptr), S_OK);
    ASSERT_EQ(n.filterMgrRegister(native, &entry), S_OK);
    EXPECT_EQ(entry->filter, native);
    CLSID clsid{};
    // The native filter is found although the other was registered first and carries all four kind
    // bits.
    EXPECT_EQ(n.filterMgrLookup(&clsid, nullptr), S_OK);
    EXPECT_EQ(clsid.Data1, 40u);
    IEnumMorFilterObject* objects = nullptr;
    ASSERT_EQ(n.filterMgrEnumerate(&TakesOpen, nullptr, nullptr, &objects), S_OK);
    IMorFilterInfo* items[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(objects->Next(2, items, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(items[0], native);
    items[0]->Release();
    objects->Release();
    // There is no list guard in this test, so this call is what empties the list and drops its
    // references.
    n.filterMgrDone();
    EXPECT_EQ(native->refs, 1u);
    EXPECT_EQ(other->refs, 1u);
    native->Release();
    other->Release();
}

} // namespace
