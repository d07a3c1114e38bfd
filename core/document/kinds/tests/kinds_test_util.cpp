/*
 * Builds the fixture that the object kinds' tests run on and counts what the objects report.
 * Classes are installed once per suite; each test then gets its own style table, zeroed undo
 * counters and two styles. New and NewPlaced put the objects they make into made, and TearDown
 * releases them before it gives up the table. The Expect helpers read records through DataOf and
 * compare them byte by byte, and ExpectRefused also checks the undo counter and the host's events.
 */
#include "kinds_test_util.h"

#include "doc_links.h"
#include "kmf/guids.h"
#include "real_documents.h"

namespace kinds_test {

// Globals, because the callbacks in SetUp capture nothing and so cannot reach the fixture; SetUp
// zeroes both counters for each test.
int g_undoRecords = 0;
int g_frameUndoRecords = 0;

void Box(POINT (&corners)[4], LONG left, LONG top, LONG right, LONG bottom)
{
    corners[0] = {left, top};
    corners[1] = {right, top};
    corners[2] = {right, bottom};
    corners[3] = {left, bottom};
}

Bytes DataOf(IMorObject* object, DWORD kind, BOOL withoutStyleRefs)
{
    DWORD size = 0;
    // A kind the object cannot give ends here as an empty record, with no test failure reported.
    if (object->GetDataSize(kind, &size, withoutStyleRefs) != S_OK) return Bytes();
    Bytes record(size);
    EXPECT_EQ(object->GetData(kind, size, record.head(), withoutStyleRefs), S_OK);
    EXPECT_EQ(record.head()->cbSize, size);
    return record;
}

void KindsTest::SetUpTestSuite()
{
    ASSERT_TRUE(test_docs::InstallStyleClasses());
    ASSERT_TRUE(test_docs::InstallObjectClasses());
    test_docs::InstallModelServices();
}

void KindsTest::SetUp()
{
    doc.styles = style_test::NewTable();
    ASSERT_NE(doc.styles, nullptr);
    KMFDOCLINKS links{};
    links.cbSize = sizeof links;
    links.UndoRecordData = [](IUnknown*, tagOBJECTDATA*, int) -> HRESULT {
        ++g_undoRecords;
        return S_OK;
    };
    links.UndoRecord4Point = [](IUnknown*, tagOBJECTDATA*, POINT*) -> HRESULT {
        ++g_frameUndoRecords;
        return S_OK;
    };
    kmf::InstallDocLinks(&links);
    // Tool events reach the host on the calling thread.
    test_docs::InstallDirectToolSend();
    doc.host = &host;
    g_undoRecords = 0;
    g_frameUndoRecords = 0;
    fill = style_test::Create(doc.styles, CLSID_CFillStyle, style_test::SolidFill(RGB(1, 2, 3)));
    pen = style_test::Create(doc.styles, CLSID_CPenStyle, style_test::SolidPen(20, RGB(4, 5, 6)));
    ASSERT_NE(fill, -1);
    ASSERT_NE(pen, -1);
}

void KindsTest::TearDown()
{
    for (IMorObject* object : made) object->Release();
    made.clear();
    kmf::InstallDocLinks(nullptr);
    KmfInstallNeighbourServices(nullptr);
    doc.styles->Release();
    doc.styles = nullptr;
}

IMorObject* KindsTest::New(REFCLSID clsid)
{
    IMorObject* object = nullptr;
    EXPECT_EQ(
        KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject, reinterpret_cast<void**>(&object)),
        S_OK);
    if (!object) return nullptr;
    EXPECT_EQ(object->SetDocument(static_cast<IMorDocument*>(&doc)), S_OK);
    // The reference from KmfCreateInstance passes to made and TearDown gives it up, so tests must
    // not release the object themselves.
    made.push_back(object);
    return object;
}

IMorObject* KindsTest::NewPlaced(REFCLSID clsid)
{
    IMorObject* object = New(clsid);
    if (!object) return nullptr;
    // Any non-null node object marks the object as placed.
    place.pObject = reinterpret_cast<CAbsObject*>(this);
    EXPECT_EQ(object->SetObjectData(&place), S_OK);
    return object;
}

void KindsTest::ExpectShortBufferRefused(IMorObject* object, DWORD kind)
{
    for (const BOOL without : {FALSE, TRUE}) {
        DWORD size = 0;
        ASSERT_EQ(object->GetDataSize(kind, &size, without), S_OK);
        Bytes buffer(size);
        // The fill pattern makes bytes written by the refused call show up in the comparison with
        // untouched.
        std::memset(buffer.data(), 0xCD, size);
        const Bytes untouched = buffer;
        EXPECT_EQ(object->GetData(kind, size - 1, buffer.head(), without), E_INVALIDARG);
        EXPECT_TRUE(buffer == untouched) << "a refused write wrote";
        EXPECT_EQ(object->GetData(kind, 0, nullptr, without), E_INVALIDARG);
        EXPECT_EQ(object->GetData(kind, size, buffer.head(), without), S_OK);
    }
    EXPECT_EQ(object->GetDataSize(kind, nullptr, FALSE), E_INVALIDARG);
}

// The object should come from NewPlaced and already hold data. Otherwise the undo and event checks
// have nothing to catch, and DataOf yields an empty record both before and after.
void KindsTest::ExpectRefused(IMorObject* object, const Bytes& record)
{
    const Bytes before = DataOf(object);
    const int undo = g_undoRecords;
    const size_t events = host.events.size();
    EXPECT_EQ(object->SetData(record.head()), E_INVALIDARG);
    EXPECT_TRUE(DataOf(object) == before) << "a refused record changed the object";
    EXPECT_EQ(g_undoRecords, undo);
    EXPECT_EQ(host.events.size(), events);
}

LONG TextDataStyle(IMorStyleTable* styles, const std::u16string& chars)
{
    return style_test::Create(styles, CLSID_CTextStyle, test_docs::TextRecord(chars));
}

} // namespace kinds_test
