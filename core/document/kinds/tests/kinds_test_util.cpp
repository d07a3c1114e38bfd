#include "kinds_test_util.h"

#include <algorithm>

#include "doc_links.h"
#include "kmf/guids.h"
#include "kmf/internal/class_constructors.h"
#include "kmf/internal/font_classes.h"
#include "kmf/internal/document_classes.h"
#include "kmf/internal/neighbour_services.h"
#include "kmf/internal/style_classes.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/text/text_data.h"

namespace kinds_test {

int g_undoRecords = 0;
int g_frameUndoRecords = 0;
std::vector<int> g_events;

HRESULT TestHost::QueryInterface(REFIID iid, void** out)
{
    if (iid == IID_IUnknown || iid == IID_IMorToolHost) {
        *out = static_cast<IMorToolHost*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT TestDocument::QueryInterface(REFIID iid, void** out)
{
    if (iid == IID_IUnknown || iid == IID_IMorDocument) {
        *out = static_cast<IMorDocument*>(this);
        return S_OK;
    }
    if (iid == IID_IMorToolHost) {
        *out = static_cast<IMorToolHost*>(&host);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

Bytes Record(DWORD kind, DWORD fixed, DWORD variable, const std::vector<std::pair<LONG, DWORD>>& refs)
{
    const DWORD n = static_cast<DWORD>(refs.size());
    const DWORD body = fixed + variable;
    Bytes record(body + 8 * n);
    auto* head = record.head();
    head->cbSize = body + 8 * n;
    head->dwKind = kind;
    head->nRefs = n;
    head->dwRefIds = n ? body : 0;
    head->dwRefSlots = n ? body + 4 * n : 0;
    head->nRecordId = -1;
    for (DWORD i = 0; i < n; ++i) {
        record.at<LONG>(body + 4 * i) = refs[i].first;
        record.at<DWORD>(body + 4 * n + 4 * i) = refs[i].second;
    }
    return record;
}

void PutFrame(Bytes& record, LONG width, LONG height, const POINT (&corners)[4])
{
    record.at<LONG>(28) = width;
    record.at<LONG>(32) = height;
    std::memcpy(record.data() + 36, corners, sizeof corners);
}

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
    if (object->GetDataSize(kind, &size, withoutStyleRefs) != S_OK) return Bytes();
    Bytes record(size);
    EXPECT_EQ(object->GetData(kind, size, record.head(), withoutStyleRefs), S_OK);
    EXPECT_EQ(record.head()->cbSize, size);
    return record;
}

void KindsTest::SetUpTestSuite()
{
    static const kmf::ClassConstructorEntry kClasses[] = {
        {&CLSID_CStyleTable, &kmf::NewStyleTable},
        {&CLSID_CFillStyle, &kmf::NewFillStyle},
        {&CLSID_CFillStyle2, &kmf::NewTransparencyFillStyle},
        {&CLSID_CPenStyle, &kmf::NewPenStyle},
        {&CLSID_CArrowStyle, &kmf::NewArrowStyle},
        {&CLSID_CShadowStyle, &kmf::NewShadowStyle},
        {&CLSID_CBitmapStyle, &kmf::NewBitmapStyle},
        {&CLSID_CFontStyle, &kmf::NewFontStyle},
        {&CLSID_CParagraphStyle, &kmf::NewParagraphStyle},
        {&CLSID_CTextStyle, &kmf::NewTextStyle},
        {&CLSID_CRectObject, &kmf::NewRectObject},
        {&CLSID_CEllipseObject, &kmf::NewEllipseObject},
        {&CLSID_CStarObject, &kmf::NewStarObject},
        {&CLSID_CCurveObject, &kmf::NewCurveObject},
        {&CLSID_CBitmapObject, &kmf::NewBitmapObject},
        {&CLSID_CGroupObject, &kmf::NewGroupObject},
        {&CLSID_CGroupEndObject, &kmf::NewGroupEndObject},
        {&CLSID_CBlendObject, &kmf::NewBlendObject},
        {&CLSID_CTableObject, &kmf::NewTableObject},
        {&CLSID_CTextObject, &kmf::NewTextObject},
    };
    static const bool installed = kmf::InstallClassConstructors(kClasses, sizeof kClasses / sizeof kClasses[0]);
    ASSERT_TRUE(installed);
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
    KMFNEIGHBOURSERVICES services{};
    services.cbSize = sizeof services;
    // Tool events reach the host on the calling thread.
    services.KmfToolSendEvent = [](IUnknown* host, IUnknown* sender, int event, void* data) -> HRESULT {
        IMorToolHost* tools = nullptr;
        if (FAILED(host->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&tools)))) return E_NOINTERFACE;
        const HRESULT hr = tools->SendEvent(sender, event, data);
        tools->Release();
        return hr;
    };
    KmfInstallNeighbourServices(&services);
    g_undoRecords = 0;
    g_frameUndoRecords = 0;
    g_events.clear();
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
        std::memset(buffer.data(), 0xCD, size);
        const Bytes untouched = buffer;
        EXPECT_EQ(object->GetData(kind, size - 1, buffer.head(), without), E_INVALIDARG);
        EXPECT_TRUE(buffer == untouched) << "a refused write wrote";
        EXPECT_EQ(object->GetData(kind, 0, nullptr, without), E_INVALIDARG);
        EXPECT_EQ(object->GetData(kind, size, buffer.head(), without), S_OK);
    }
    EXPECT_EQ(object->GetDataSize(kind, nullptr, FALSE), E_INVALIDARG);
}

void KindsTest::ExpectRefused(IMorObject* object, const Bytes& record)
{
    const Bytes before = DataOf(object);
    const int undo = g_undoRecords;
    const size_t events = g_events.size();
    EXPECT_EQ(object->SetData(record.head()), E_INVALIDARG);
    EXPECT_TRUE(DataOf(object) == before) << "a refused record changed the object";
    EXPECT_EQ(g_undoRecords, undo);
    EXPECT_EQ(g_events.size(), events);
}

LONG TextDataStyle(IMorStyleTable* styles, const std::u16string& chars)
{
    tagMORTEXTDATA* block = textDataAlloc(1, 1, DWORD(chars.size()));
    textDataAlloc_AssignParagraph(block, 0, 1);
    textDataAlloc_AssignStage(block, 0, 0, DWORD(chars.size()));
    textDataParagraph(block, 0)->nStyle = -1;
    tagMORTEXTRUN* run = textDataRun(block, 0, 0);
    run->nFont = -1;
    if (WCHAR* c = textDataChars(block, run)) std::copy(chars.begin(), chars.end(), c);
    Bytes record(32 + block->cbSize);
    record.head()->cbSize = record.size;
    record.head()->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
    record.head()->nRecordId = -1;
    std::memcpy(record.data() + 32, block, block->cbSize);
    textDataFree(block);
    return style_test::Create(styles, CLSID_CTextStyle, record);
}

} // namespace kinds_test
