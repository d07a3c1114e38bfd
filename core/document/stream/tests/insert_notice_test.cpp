// What the tools hear of inserted objects: a whole-document load tells them
// of every loaded object, each once and in the document's order, in one
// notice a page (of up to 4096 objects); the objects inserted in a batch are heard of before any
// later notice of the document; an insertion outside a batch is heard of
// at once, alone.
#include "stream_test_util.h"

#include "docobject/doc_interface.h"
#include "kmf/document/doc_page.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/record_stream.h"
#include "kmf/guids.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/runtime/kdbe.h"
#include "null_interfaces.h"
#include "object_host.h"

#include <vector>

namespace {

using stream_test::Bytes;

struct Heard {
    int code;
    // The pointers are kept to be compared, not followed: a deletion or the release of the
    // document can leave them without an object.
    std::vector<CAbsObject*> objects; // of an object notice
};
// Events in the order they came, from every document of the running test. Tests clear it after
// their preparations, so that only the step under test is counted.
std::vector<Heard> g_heard;

class RecordingHost final : public KmfNullToolHost {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorToolHost) {
            *out = static_cast<IMorToolHost*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the host is a global object: no Release from a document may end
    // it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SendEvent(IUnknown*, int event, void* data) override
    {
        Heard heard{event, {}};
        const auto* notice = static_cast<const tagMORDOCNOTIFY*>(data);
        // Events of other codes are recorded too, with an empty list, so the order of different
        // notices can be checked. The data is looked into only for these two codes, and only if it
        // speaks of objects.
        const bool objectNotice = event == DOCNOTIFY_OBJECT_INSERTED || event == DOCNOTIFY_OBJECTS_DELETING;
        if (objectNotice && notice && notice->dwKind == MORNOTIFY_OBJECT)
            for (ULONG_PTR i = 0; i < notice->nCount; ++i)
                heard.objects.push_back(static_cast<CAbsObject*>(notice->pObject[i].pObject));
        g_heard.push_back(heard);
        return S_OK;
    }
};
RecordingHost g_host;

// Every object of the document, page by page in list order.
std::vector<CAbsObject*> EveryObject(IMorDocument* doc)
{
    std::vector<CAbsObject*> out;
    CKWDoc* model = stream_test::ModelOf(doc);
    // Page indices run from 0 without gaps, so the first null page ends the walk.
    for (int page = 0; model->GetPage(page); ++page)
        for (CAbsObject* object : stream_test::ObjectsOf(doc, page)) out.push_back(object);
    return out;
}

// Returns copies, a picture of the moment: notices that come later show only in a new call.
std::vector<Heard> InsertedNotices()
{
    std::vector<Heard> out;
    for (const Heard& h : g_heard)
        if (h.code == DOCNOTIFY_OBJECT_INSERTED) out.push_back(h);
    return out;
}

// The place of the first object of a page's first layer.
tagOBJECTDATA FirstPlace(IMorDocument* doc, int pageIndex)
{
    // Each step down gives null when the one above found nothing, so an empty page or layer yields
    // a place without an object instead of a crash.
    CStdNode* page = stream_test::ModelOf(doc)->GetPage(pageIndex);
    CStdNode* layer = page ? KDBEGetFirstNode(PageOf(page)->GetLayerServer()) : nullptr;
    CStdNode* node = layer ? KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()) : nullptr;
    return tagOBJECTDATA{layer, page, node, node ? static_cast<CAbsObject*>(KDBEGetData(node)) : nullptr};
}

class InsertNotices : public testing::Test {
protected:
    void SetUp() override
    {
        stream_test::InstallEverything();
        KMFDOCNEIGHBOURS parts{};
        parts.cbSize = sizeof parts;
        // The lambda captures nothing and so fits a plain function pointer. It gives every
        // document the same host, which is why source and loaded documents write into one list.
        parts.CreateToolHostPart = [](IUnknown*, IUnknown** inner) -> HRESULT {
            *inner = &g_host;
            return S_OK;
        };
        parts.ReleaseToolHostTools = [](IUnknown*) {};
        kmf::InstallDocNeighbours(&parts);
        test_docs::InstallDirectToolSend();
        g_heard.clear();
    }
    void TearDown() override
    {
        kmf::InstallDocNeighbours(nullptr);
        KmfInstallNeighbourServices(nullptr);
        g_heard.clear();
    }
};

TEST_F(InsertNotices, ALoadTellsOfEveryObjectOnceInOrderInOneNoticeAPage)
{
    IMorDocument* source = stream_test::RichDocument();
    ASSERT_NE(source, nullptr);
    const std::vector<Bytes> records = stream_test::Export(source);
    // The source is gone before the load starts, so what is heard afterwards comes from the loaded
    // document alone.
    EXPECT_EQ(source->Release(), 0u);

    IMorDocument* loaded = stream_test::NewDocument(0);
    ASSERT_NE(loaded, nullptr);
    g_heard.clear();
    ASSERT_EQ(stream_test::Load(loaded, records), S_OK);
    const std::vector<CAbsObject*> objects = EveryObject(loaded);
    ASSERT_GT(objects.size(), 10u);

    std::vector<CAbsObject*> told;
    const std::vector<Heard> notices = InsertedNotices();
    for (const Heard& h : notices) {
        ASSERT_FALSE(h.objects.empty());
        told.insert(told.end(), h.objects.begin(), h.objects.end());
    }
    // Comparing the joined lists whole catches a missing object, one told of twice and a wrong
    // order at once.
    EXPECT_EQ(told, objects);
    // One notice for each page that has objects, never one an object.
    int pagesWithObjects = 0;
    CKWDoc* model = stream_test::ModelOf(loaded);
    for (int page = 0; model->GetPage(page); ++page)
        if (!stream_test::ObjectsOf(loaded, page).empty()) ++pagesWithObjects;
    // This equality also needs pages of at most 4096 objects, since a fuller page is told of in
    // several notices, as the next test shows.
    EXPECT_EQ(static_cast<int>(notices.size()), pagesWithObjects);
    EXPECT_EQ(loaded->Release(), 0u);
}

TEST_F(InsertNotices, ABigLoadIsToldOfInFullNoticesWithoutLosingAnObjectAtTheirEdges)
{
    IMorDocument* source = stream_test::NewDocument(1);
    ASSERT_NE(source, nullptr);
    {
        // The feeder lives in a scope of its own, so it has let go of the document before the
        // export and before the count of 0 is expected.
        stream_test::Feeder feeder(source);
        ASSERT_EQ(feeder.Run(stream_test::PositionRecord(1, 0)), S_OK);
        // 8195 rectangles make 4096 + 4096 + 3, which gives two full notices and a short one. The
        // last two arguments form a different pair for each i: 51 gives 11 and 11, 52 gives 12 and
        // 11.
        for (int i = 0; i < 2 * 4096 + 3; ++i)
            ASSERT_EQ(feeder.Run(stream_test::RectRecord(0, 0, 10 + i % 50, 10 + i / 50)), S_OK);
    }
    const std::vector<Bytes> records = stream_test::Export(source);
    EXPECT_EQ(source->Release(), 0u);
    IMorDocument* loaded = stream_test::NewDocument(0);
    ASSERT_NE(loaded, nullptr);
    g_heard.clear();
    ASSERT_EQ(stream_test::Load(loaded, records), S_OK);
    const std::vector<Heard> notices = InsertedNotices();
    ASSERT_EQ(notices.size(), 3u);
    std::vector<CAbsObject*> told;
    for (const Heard& h : notices) told.insert(told.end(), h.objects.begin(), h.objects.end());
    EXPECT_EQ(told, EveryObject(loaded));
    EXPECT_EQ(notices[0].objects.size(), 4096u);
    EXPECT_EQ(notices[2].objects.size(), 3u);
    EXPECT_EQ(loaded->Release(), 0u);
}

TEST_F(InsertNotices, ABatchsInsertionsAreHeardOfBeforeALaterNotice)
{
    IMorDocument* doc = stream_test::NewDocument(1);
    ASSERT_NE(doc, nullptr);
    // The batch calls are reached through the class, not the interface. The cast adds no
    // reference, so part needs no Release.
    auto* part = dynamic_cast<XMorDocument*>(doc);
    ASSERT_NE(part, nullptr);
    g_heard.clear();
    part->BeginInsertBatch();
    {
        stream_test::Feeder feeder(doc);
        ASSERT_EQ(feeder.Run(stream_test::PositionRecord(1, 0)), S_OK);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(feeder.Run(stream_test::RectRecord(0, 0, 100 + i, 50)), S_OK);
    }
    // The three rectangles are already on the page, as the next lines show, but nothing has been
    // told of them yet.
    EXPECT_TRUE(InsertedNotices().empty());
    const std::vector<CAbsObject*> three = stream_test::ObjectsOf(doc, 1);
    ASSERT_EQ(three.size(), 3u);
    // The place is looked up before the deletion, while its nodes still exist.
    const tagOBJECTDATA first = FirstPlace(doc, 1);
    ASSERT_EQ(doc->DeleteObjects(&first, 1), S_OK);
    // The three, in one notice, came just before the deletion's notice.
    size_t at = 0;
    while (at < g_heard.size() && g_heard[at].code != DOCNOTIFY_OBJECT_INSERTED) ++at;
    ASSERT_LT(at + 1, g_heard.size());
    EXPECT_EQ(g_heard[at].objects, three);
    EXPECT_EQ(g_heard[at + 1].code, DOCNOTIFY_OBJECTS_DELETING);
    for (size_t i = 0; i < at; ++i) EXPECT_NE(g_heard[i].code, DOCNOTIFY_OBJECTS_DELETING);
    // What the batch inserts after is heard of at its end, and only then.
    {
        stream_test::Feeder feeder(doc);
        ASSERT_EQ(feeder.Run(stream_test::PositionRecord(1, 0)), S_OK);
        ASSERT_EQ(feeder.Run(stream_test::RectRecord(0, 0, 200, 50)), S_OK);
    }
    // The deletion made the batch tell what it held but didn't end it: the new rectangle is held
    // back, and the count stays at 1.
    EXPECT_EQ(InsertedNotices().size(), 1u);
    part->EndInsertBatch();
    const std::vector<Heard> notices = InsertedNotices();
    ASSERT_EQ(notices.size(), 2u);
    // Only the rectangle added since then, which is last in the page's list; the first three
    // aren't told of again.
    EXPECT_EQ(notices[1].objects, std::vector<CAbsObject*>{stream_test::ObjectsOf(doc, 1).back()});
    EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(InsertNotices, AnInsertionOutsideABatchIsHeardOfAtOnceAlone)
{
    IMorDocument* doc = stream_test::NewDocument(1);
    ASSERT_NE(doc, nullptr);
    g_heard.clear();
    {
        stream_test::Feeder feeder(doc);
        ASSERT_EQ(feeder.Run(stream_test::PositionRecord(1, 0)), S_OK);
        // After insertion i there are exactly i notices, and the newest holds only the newest
        // object, so nothing is gathered or repeated.
        for (int i = 1; i <= 3; ++i) {
            ASSERT_EQ(feeder.Run(stream_test::RectRecord(0, 0, 100 + i, 50)), S_OK);
            const std::vector<Heard> notices = InsertedNotices();
            ASSERT_EQ(notices.size(), static_cast<size_t>(i));
            EXPECT_EQ(notices.back().objects, std::vector<CAbsObject*>{stream_test::ObjectsOf(doc, 1).back()});
        }
    }
    EXPECT_EQ(doc->Release(), 0u);
}

} // namespace
