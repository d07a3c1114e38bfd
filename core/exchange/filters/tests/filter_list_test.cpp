// The ranked list and the choices made from it: rank order, extension
// matching, content tests on fresh streams, the path retry, data objects,
// the dialogs' file-type lists and the clipboard format array.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filter_internal.h"
#include "filter_test_util.h"
#include "kmf/interfaces/stream.h"

using filters_test::TempFolder;

namespace {

// Walks the records from the head, highest rank first, so the names come out in the order in which
// the choices consider the filters.
std::vector<std::string> ListNames()
{
    std::vector<std::string> names;
    for (const tagMorFilterEntry* e = kmf::FilterListHead(); e; e = e->next) names.push_back(e->filter->GetName());
    return names;
}

TEST(FilterRank, OrderOfRegistrations)
{
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, DWORD>> registered; // name, kind
        std::vector<std::string> order;
    };
    // Taken together the rows give the ranking: a native name first, then kind 2, 1, 4, 8, then no
    // kind at all. Only between equal ranks does the later registration go ahead. In the fourth
    // row "kmf40" fails the exact name comparison and has no kind bits, so even kind 8 beats it.
    const Case cases[] = {
        {"equal rank: the later one first", {{"a", 1}, {"b", 1}, {"c", 1}}, {"c", "b", "a"}},
        {"native without kind bits beats all four", {{"all", 0xF}, {"KMF40", 0}}, {"KMF40", "all"}},
        {"native registered first stays first", {{"KMF40", 0}, {"all", 0xF}}, {"KMF40", "all"}},
        {"the name is compared case-sensitively", {{"kmf40", 0}, {"one", 8}}, {"one", "kmf40"}},
        {"kind 2 outweighs 1, 4 and 8 together", {{"low", 1 | 4 | 8}, {"two", 2}}, {"two", "low"}},
        {"kind 1 over 4 over 8",
         {{"eight", 8}, {"four", 4}, {"one", 1}, {"none", 0}},
         {"one", "four", "eight", "none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each row, so that no filter of an earlier row is left in the list.
        FilterListGuard list;
        for (auto& [name, kind] : c.registered) list.Register(name, KMF_FILTER_IMPORT, kind);
        EXPECT_EQ(ListNames(), c.order);
    }
}

TEST(FilterRank, KindAskedAfreshAtEachComparison)
{
    FilterListGuard list;
    FakeFilterInfo* a = list.Register("a", KMF_FILTER_IMPORT, 1);
    a->kind = 0; // now ranks 0: a newcomer of rank 1 goes ahead of it
    // Had the rank of "a" been kept from its registration, its kind 1 would beat kind 8 and the
    // order would be a, b.
    list.Register("b", KMF_FILTER_IMPORT, 8);
    EXPECT_EQ(ListNames(), (std::vector<std::string>{"b", "a"}));
}

TEST(FilterRegister, ReferencesAndEntry)
{
    // A null filter is refused, while the entry pointer is optional.
    EXPECT_EQ(ieRegisterFilter(nullptr, nullptr), E_INVALIDARG);
    bool destroyed = false;
    FakeFilterInfo* f = FakeFilterInfo::Make("x", KMF_FILTER_WRITE_DATA | KMF_FILTER_OPEN);
    f->destroyed = &destroyed;
    tagMorFilterEntry* entry = nullptr;
    ASSERT_EQ(ieRegisterFilter(f, &entry), S_OK);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->filter, f);
    EXPECT_EQ(entry->capabilities, DWORD(KMF_FILTER_WRITE_DATA | KMF_FILTER_OPEN));
    // Registration derives the local bits from the capabilities. Write data sets its bit here, and
    // open adds none.
    EXPECT_EQ(entry->localBits, DWORD(KMF_FILTER_LOCAL_WRITES_DATA));
    // One reference is the test's and one the list's. After the test gives its own up, the list
    // alone keeps the filter alive.
    EXPECT_EQ(f->refs, 2u);
    f->Release();
    EXPECT_FALSE(destroyed);
    // No guard is used here, so this call is both the step under test and the clean-up. It
    // releases the last reference and leaves the head null.
    ieFreeFilters();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(kmf::FilterListHead(), nullptr);
}

TEST(FilterExtension, MatchesByWholeExtension)
{
    struct Case {
        const char* list;
        const char* path;
        bool matches;
    };
    // Each row is the filter's extension list, the path and whether they match. The extension runs
    // from the last dot of the file name, so "a.tar.gz" is tested as ".gz". It must equal a whole
    // item of the list, whatever the case. A path without an extension matches every list, even an
    // empty one, and the dot in "/d.wmf/picture" belongs to the folder and does not count.
    const Case cases[] = {
        {".emf;.wmf", "/d/picture.WMF", true},
        {".wmf", "/d/picture.wm", false},
        {".wmf", "/d/picture", true},
        {"", "/d/picture.wmf", false},
        {"", "/d/picture", true},
        {".wmf;.w", "/d/picture.w", true},
        {".WMF", "/d/picture.wmf", true},
        {".wmf", "/d.wmf/picture", true},
        {".emf;.wmf", "/d/picture.wmfx", false},
        {".tar;.gz", "/d/a.tar.gz", true},
        {".wmf", "picture.emf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.path);
        FilterListGuard list;
        // Without the wants-stream bit the filter is given a path source, so no file is opened and
        // the paths in the table need not exist.
        list.Register("w", KMF_FILTER_SAVE, 0, c.list);
        CLSID clsid{};
        tagMorFilterSource source{};
        EXPECT_EQ(ieFindSaveFilter(c.path, &clsid, &source), c.matches ? S_OK : S_FALSE);
        EXPECT_EQ(clsid.Data1, c.matches ? 1u : 0u);
        // On a mismatch the class is zero and the source stays empty, which makes the free below
        // harmless in both cases.
        EXPECT_EQ(source.kind, c.matches ? DWORD(KMF_SOURCE_PATH) : 0u);
        if (c.matches) {
            EXPECT_STREQ(static_cast<char*>(source.data), c.path);
        }
        ieFreeSource(&source);
    }
}

TEST(FilterOpen, ArgumentsAndCapability)
{
    FilterListGuard list;
    list.Register("imports", KMF_FILTER_IMPORT, 0, ".a");
    CLSID clsid{};
    // Preset so that the zero checked after the S_FALSE must have been written by the call.
    clsid.Data1 = 77;
    EXPECT_EQ(ieFindOpenFilter(nullptr, &clsid, nullptr), E_INVALIDARG);
    EXPECT_EQ(ieFindOpenFilter("x.a", nullptr, nullptr), E_INVALIDARG);
    // An import filter does not open documents.
    EXPECT_EQ(ieFindOpenFilter("x.a", &clsid, nullptr), S_FALSE);
    EXPECT_EQ(clsid.Data1, 0u);
    // The source pointer may be null when only the class is wanted.
    EXPECT_EQ(ieFindImportFilter("x.a", &clsid, nullptr), S_OK);
    EXPECT_EQ(clsid.Data1, 1u);
}

// Each content test on a stream starts at the file's start, whatever an
// earlier test read; the chosen filter's source is a fresh stream too.
TEST(FilterOpen, EveryStreamTestSeesAFreshFile)
{
    TempFolder dir;
    const std::string path = dir.Write("p.dat", "0123456789");
    FilterListGuard list;
    std::vector<std::string> seen;
    // Notes the position before it reads, so each entry shows both where the stream stood and what
    // came from there, as in "0:012". The count is taken after the push: the first two tests
    // refuse and the third accepts.
    auto reader = [&seen](tagMorFilterSource* s) -> LONG {
        if (s->kind != KMF_SOURCE_STREAM) return 1;
        auto* stream = static_cast<IMorStream*>(s->data);
        ULONG position = 99;
        stream->GetPosition(&position);
        char bytes[4] = {};
        ULONG done = 0;
        stream->Read(bytes, 3, &done);
        seen.push_back(std::to_string(position) + ":" + std::string(bytes, done));
        return seen.size() < 3 ? 1 : 0;
    };
    // All three have the same rank, so they are tested in the order third, second, first, and the
    // accepting third test falls to the one registered first.
    for (const char* name : {"first", "second", "third"})
        list.Register(name, KMF_FILTER_IMPORT | KMF_FILTER_WANTS_STREAM, 1, ".dat")->test = reader;
    CLSID clsid{};
    tagMorFilterSource source{};
    ASSERT_EQ(ieFindImportFilter(path.c_str(), &clsid, &source), S_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"0:012", "0:012", "0:012"}));
    EXPECT_EQ(clsid.Data1, 1u); // the first registered, last in rank
    ASSERT_EQ(source.kind, DWORD(KMF_SOURCE_STREAM));
    ULONG position = 99;
    static_cast<IMorStream*>(source.data)->GetPosition(&position);
    // The accepted test had read three bytes, so position 0 shows that its stream was not simply
    // passed on.
    EXPECT_EQ(position, 0u);
    ieFreeSource(&source);
}

TEST(FilterOpen, PathRetryOnlyWithBit30)
{
    TempFolder dir;
    const std::string path = dir.Write("p.dat", "data");
    // Refuses any stream, so the filter can be chosen only if it is asked a second time with the
    // path.
    auto pathOnly = [](tagMorFilterSource* s) -> LONG { return s->kind == KMF_SOURCE_PATH ? 0 : 1; };
    struct Case {
        DWORD extra;
        HRESULT result;
        DWORD sourceKind;
        std::vector<DWORD> tests;
    };
    // Each row gives the extra capability bit, the result, the kind of source returned and the
    // kinds tested in order. With the retry bit a refused stream is followed by a path test, which
    // succeeds. Without it the one stream test settles the matter.
    const Case cases[] = {
        {KMF_FILTER_RETRY_PATH, S_OK, KMF_SOURCE_PATH, {KMF_SOURCE_STREAM, KMF_SOURCE_PATH}},
        {0, S_FALSE, 0, {KMF_SOURCE_STREAM}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        FilterListGuard list;
        FakeFilterInfo* f = list.Register("s", KMF_FILTER_OPEN | KMF_FILTER_WANTS_STREAM | c.extra, 0, ".dat");
        f->test = pathOnly;
        CLSID clsid{};
        tagMorFilterSource source{};
        EXPECT_EQ(ieFindOpenFilter(path.c_str(), &clsid, &source), c.result);
        EXPECT_EQ(source.kind, c.sourceKind);
        EXPECT_EQ(f->testedKinds, c.tests);
        if (c.sourceKind == KMF_SOURCE_PATH) {
            EXPECT_STREQ(static_cast<char*>(source.data), path.c_str());
        }
        ieFreeSource(&source);
    }
}

TEST(FilterOpen, UnopenableFileStopsTheChoice)
{
    FilterListGuard list;
    FakeFilterInfo* later = list.Register("later", KMF_FILTER_OPEN, 0, ".dat");
    // Kind 1 puts this filter ahead of "later". Its stream cannot be opened, and that error ends
    // the search, although "later" wants no stream and could have been tested with the path.
    list.Register("stream", KMF_FILTER_OPEN | KMF_FILTER_WANTS_STREAM, 1, ".dat");
    CLSID clsid{};
    const HRESULT hr = ieFindOpenFilter("/nonexistent/folder/p.dat", &clsid, nullptr);
    // Only failure is asked for, so the test does not depend on which error the stream opener
    // reports.
    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(later->testedKinds.empty());
}

// A chosen filter that cannot name its class gives its error, a zero class
// and no source, whichever choice found it.
TEST(FilterChoice, ClassIdFailureIsReturnedWithoutSource)
{
    TempFolder dir;
    const std::string path = dir.Write("p.dat", "data");
    // Enough capabilities for all four path choices and the data object choice to pick this one
    // filter.
    const DWORD all = KMF_FILTER_OPEN | KMF_FILTER_IMPORT | KMF_FILTER_READ_DATA | KMF_FILTER_SAVE | KMF_FILTER_EXPORT;
    // Both kinds of source are tried, as a stream source has an open stream to give back on
    // failure and a path source a copied string.
    for (DWORD stream : {0u, DWORD(KMF_FILTER_WANTS_STREAM)}) {
        SCOPED_TRACE(stream);
        FilterListGuard list;
        FakeFilterInfo* f = list.Register("f", all | stream, 0, ".dat");
        f->classResult = E_UNEXPECTED;
        FakeFilterInfo* data = FakeFilterInfo::Make("object", 0);
        using Find = HRESULT (*)(const char*, CLSID*, tagMorFilterSource*);
        for (Find find : {&ieFindOpenFilter, &ieFindImportFilter, &ieFindSaveFilter, &ieFindExportFilter}) {
            CLSID clsid{};
            clsid.Data1 = 5;
            // A kind that no builder sets, so the zero checked below shows that the source was
            // reset and not just left alone.
            tagMorFilterSource source{7, nullptr};
            EXPECT_EQ(find(path.c_str(), &clsid, &source), E_UNEXPECTED);
            EXPECT_EQ(clsid.Data1, 0u);
            EXPECT_EQ(source.kind, 0u);
            EXPECT_EQ(source.data, nullptr);
        }
        CLSID clsid{};
        tagMorFilterSource source{7, nullptr};
        EXPECT_EQ(ieFindDataObjectFilter(reinterpret_cast<IDataObject*>(data), &clsid, &source, nullptr), E_UNEXPECTED);
        EXPECT_EQ(source.kind, 0u);
        // A reference taken on the object for the source must have been given back when the class
        // id failed.
        EXPECT_EQ(data->refs, 1u);
        data->Release();
        EXPECT_EQ(dir.Files().size(), 1u); // no file made for a failed save
    }
}

TEST(FilterDataObject, SourceAndFormatBothTested)
{
    FilterListGuard list;
    FakeFilterInfo* object = FakeFilterInfo::Make("object", 0);
    // The fake is no data object. The cast relies on the choice using no more of it than its
    // IUnknown methods.
    IDataObject* data = reinterpret_cast<IDataObject*>(object);
    FakeFilterInfo* reader = list.Register("reader", KMF_FILTER_READ_DATA, 0);
    reader->readsFormat = 49;
    // Equal in rank to "reader" but registered later, so it is tested first.
    FakeFilterInfo* other = list.Register("other", KMF_FILTER_READ_DATA, 0);
    other->readsFormat = 2;
    // Kind 1 ranks it above the other two, but without the read-data capability it is passed over.
    list.Register("no capability", KMF_FILTER_IMPORT, 1);

    FORMATETC format{};
    format.cfFormat = 49;
    CLSID clsid{};
    tagMorFilterSource source{};
    EXPECT_EQ(ieFindDataObjectFilter(nullptr, &clsid, &source, nullptr), E_INVALIDARG);
    // "other" accepts the content but reads format 2 and not 49, so the search goes on to
    // "reader", id 1.
    ASSERT_EQ(ieFindDataObjectFilter(data, &clsid, &source, &format), S_OK);
    EXPECT_EQ(clsid.Data1, 1u);
    EXPECT_EQ(other->testedKinds, std::vector<DWORD>{KMF_SOURCE_INTERFACE});
    EXPECT_EQ(source.kind, DWORD(KMF_SOURCE_INTERFACE));
    EXPECT_EQ(source.data, static_cast<void*>(object));
    // The source holds a reference of its own to the object, and ieFreeSource gives it back.
    EXPECT_EQ(object->refs, 2u);
    ieFreeSource(&source);
    EXPECT_EQ(object->refs, 1u);

    // Without a format the higher-ranked content match wins.
    ASSERT_EQ(ieFindDataObjectFilter(data, &clsid, nullptr, nullptr), S_OK);
    EXPECT_EQ(clsid.Data1, 2u);
    // Neither filter reads format 3, so a content match alone is not enough once a format is
    // given.
    format.cfFormat = 3;
    EXPECT_EQ(ieFindDataObjectFilter(data, &clsid, nullptr, &format), S_FALSE);
    EXPECT_EQ(clsid.Data1, 0u);
    object->Release();
}

TEST(FilterNative, FirstNativeRecord)
{
    FilterListGuard list;
    CLSID clsid{};
    // An empty list has no native record, and here that is an error rather than S_FALSE.
    EXPECT_EQ(ieGetNativeFilterClsid(&clsid), E_FAIL);
    list.Register("other", KMF_FILTER_OPEN, 0xF);
    // The name alone makes a record native: it is found with no kind bits, while "other" has all
    // four.
    list.Register("KMF40", KMF_FILTER_OPEN, 0);
    EXPECT_EQ(ieGetNativeFilterClsid(&clsid), S_OK);
    EXPECT_EQ(clsid.Data1, 2u);
}

TEST(FilterString, SizesAndText)
{
    FilterListGuard list;
    unsigned size = 1234;
    EXPECT_EQ(ieGetFilterString(0, ~0u, 4, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(ieGetFilterString(0, ~0u, 4, nullptr, &size), S_FALSE);
    EXPECT_EQ(size, 1234u); // no filter registered: untouched

    // Kind 2 ranks above kind 1, so this text comes before that of "b" in the string.
    FakeFilterInfo* a = list.Register("a", KMF_FILTER_IMPORT | KMF_FILTER_OPEN, 2);
    a->dialogText = "Pictures (*.pic)|*.pic";
    FakeFilterInfo* b = list.Register("b", KMF_FILTER_IMPORT, 1);
    b->dialogText = "Bees|*.b";
    list.Register("no text", KMF_FILTER_IMPORT, 1);
    list.Register("wrong capability", KMF_FILTER_SAVE, 1)->dialogText = "Saves|*.s";
    // The second argument is a mask of kinds. The calls with 3 take kinds 1 and 2 and leave out
    // this filter of kind 8.
    list.Register("wrong kind", KMF_FILTER_IMPORT, 8)->dialogText = "Eights|*.8";

    EXPECT_EQ(ieGetFilterString(7, 3, KMF_FILTER_IMPORT, nullptr, &size), S_FALSE);
    // Each text is followed by a bar: 22 + 1 characters for the first and 8 + 1 for the second, 32
    // in all. With the closing zero the size asked for is 33.
    const std::string expected = "Pictures (*.pic)|*.pic|Bees|*.b|";
    EXPECT_EQ(size, expected.size() + 1);
    EXPECT_EQ(a->lastDialogKind, 7);

    std::vector<char> buffer(size, 'x');
    EXPECT_EQ(ieGetFilterString(7, 3, KMF_FILTER_IMPORT, buffer.data(), &size), S_OK);
    EXPECT_EQ(std::string(buffer.data()), expected);

    // One short: the first pair stays, the call fails.
    unsigned shortSize = size - 1;
    // Cleared of the earlier result, so that the shorter text found afterwards must come from the
    // failing call.
    std::fill(buffer.begin(), buffer.end(), 'x');
    EXPECT_EQ(ieGetFilterString(7, 3, KMF_FILTER_IMPORT, buffer.data(), &shortSize), E_INVALIDARG);
    EXPECT_EQ(std::string(buffer.data()), "Pictures (*.pic)|*.pic|");

    // Both capabilities required: only a.
    EXPECT_EQ(ieGetFilterString(7, ~0u, KMF_FILTER_IMPORT | KMF_FILTER_OPEN, buffer.data(), &size), S_OK);
    EXPECT_EQ(std::string(buffer.data()), "Pictures (*.pic)|*.pic|");

    // Filters there, none qualifying: size 1, and an empty text.
    EXPECT_EQ(ieGetFilterString(7, ~0u, KMF_FILTER_EXPORT, nullptr, &size), S_FALSE);
    EXPECT_EQ(size, 1u);
    // The size of 1 from the query is just enough for the closing zero, which is written although
    // the result is S_FALSE.
    EXPECT_EQ(ieGetFilterString(7, ~0u, KMF_FILTER_EXPORT, buffer.data(), &size), S_FALSE);
    EXPECT_EQ(buffer[0], 0);
}

TEST(FilterFormats, TwoAndFiveIntoThree)
{
    FilterListGuard list;
    FakeFilterInfo* first = list.Register("first", 0, 2);
    first->formats = 2;
    first->firstFormat = 100;
    FakeFilterInfo* second = list.Register("second", 0, 1);
    second->formats = 5;
    second->firstFormat = 200;
    FakeFilterInfo* third = list.Register("third", 0, 0);
    third->formats = 4;

    // A null array asks for the total over all filters: 2 + 5 + 4 = 11.
    EXPECT_EQ(ieGetImportDataObjectFormatArray(nullptr, 0), 11u);
    // One slot more than the call is told of, so that a write past the third would show in the
    // last check.
    tagMorFormatDescriptor array[4] = {};
    EXPECT_EQ(ieGetImportDataObjectFormatArray(array, 3), 3u);
    EXPECT_EQ(first->offered, std::vector<ULONG>{3});
    // The first filter was offered 3 slots and filled 2, so the second is offered the 1 that is
    // left. The array is then full and the third is not asked.
    EXPECT_EQ(second->offered, std::vector<ULONG>{1});
    EXPECT_TRUE(third->offered.empty());
    EXPECT_EQ(array[0].format.cfFormat, 100);
    EXPECT_EQ(array[1].format.cfFormat, 101);
    EXPECT_EQ(array[2].format.cfFormat, 200);
    EXPECT_EQ(array[3].format.cfFormat, 0);
}

TEST(FilterFormats, OverclaimingFilterCannotMovePastTheArray)
{
    FilterListGuard list;
    FakeFilterInfo* liar = list.Register("liar", 0, 2);
    liar->formats = 1;
    // The claimed count must be cut to the room offered. Taken as it is, it would put the next
    // write position far beyond the three slots.
    liar->overclaim = 1000;
    FakeFilterInfo* next = list.Register("next", 0, 1);
    next->formats = 3;
    tagMorFormatDescriptor array[3] = {};
    EXPECT_EQ(ieGetImportDataObjectFormatArray(array, 3), 3u);
    // The cut claim uses up the whole array, so nothing remains to offer to the next filter.
    EXPECT_TRUE(next->offered.empty());
}

} // namespace
