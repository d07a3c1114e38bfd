// The graphic objects' shared base and the node's document-dependent
// operations, against the real style table: style references counted
// through objects, records whose reference arrays do not fit, writers that
// keep to the caller's buffer, node bounds and drawing with shadows (through
// a recording draw context), export to a record sink and replacement of the
// object by a class of the class table.
#include "doc_links.h"
#include "kmf/guids.h"
#include "kmf/internal/runtime/class_constructors.h"
#include "real_documents.h"
#include "kmf/interfaces/record_sink.h"
#include "kmf/runtime/color_transform.h"
#include "object_holder.h"
#include "object_host.h"
#include "kmf/internal/document/graphic_object.h"
#include "recording_draw_context.h"
#include "style_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kmf_fake_draw::RecordingDrawContext;
using style_test::Bytes;

// Null means that drawing goes unrecorded. Nodes::SetUp points it at its own context and
// Objects::TearDown resets it, so that no object draws into a context that is gone.
RecordingDrawContext* g_dc = nullptr; // where test objects record their drawing
// The undo link is a plain function pointer without captures, so its count has to live outside the
// fixture; Objects::SetUp sets it back to 0.
int g_undoRecords = 0;

constexpr DWORD kOwnKind = OBJREC_RECTANGLE;
constexpr DWORD kFixed = 28 + 8; // header and two words of own state

// A graphic object of the shared base with a small record of its own.
class TestObject final : public CGraphicObject {
public:
    // The mask tells the base which style kinds this object keeps. The default 15 sets the four
    // low bits, and such an object writes four references: fill, pen, transparency and shadow.
    explicit TestObject(DWORD mask = 15) : m_mask(mask) {}
    static IUnknown* Make() { return static_cast<IMorObject*>(new TestObject()); }

    STDMETHODIMP_(int) GetType() override { return OBJTYPE_CURVE; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        return kind == kOwnKind && variant <= 1 ? S_OK : S_FALSE;
    }
    // Kind 0 stands for the object's own kind, and foreign kinds go to the base. The size is 36
    // bytes without references; four references add an id and a kind of 4 bytes each, which makes
    // 36 + 32 = 68.
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != kOwnKind) return CGraphicObject::GetDataSize(kind, size, withoutStyleRefs);
        if (!size) return E_INVALIDARG;
        *size = RecordSize(kFixed, 0, withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != kOwnKind) return CGraphicObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
        // The needed size includes the references, so the buffer is measured against the same sum
        // that GetDataSize reports. Nothing is written before this check has passed.
        if (!buffer || bufferSize < RecordSize(kFixed, 0, withoutStyleRefs)) return E_INVALIDARG;
        int count = 0;
        CountStyleRefs(&count);
        WriteRecordHeader(buffer, kFixed, 0, count, kOwnKind, withoutStyleRefs);
        // The two state words follow the 28-byte header, at 28 to 35, and the reference arrays
        // start behind them at 36.
        std::memcpy(reinterpret_cast<BYTE*>(buffer) + 28, state, 8);
        return S_OK;
    }
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record || (record->dwKind & TRANSPORT_KIND_MASK) != kOwnKind) return CGraphicObject::SetData(record);
        // Both checks stand before the undo record and before the first change, so a refused
        // record leaves no trace. The size check also covers the copy of bytes 28 to 35 further
        // down.
        if (record->cbSize < kFixed || !StyleRefsFit(record)) return E_INVALIDARG;
        // The undo record has to be taken while the object still has its old styles and state;
        // after the next call the old style ids would be lost.
        RecordDataUndo(record->nRefs == 0);
        const HRESULT hr = ApplyStyleRefs(record);
        if (FAILED(hr)) return hr;
        // The state follows the styles, so a failure to apply the references returns with the old
        // state words in place.
        std::memcpy(state, reinterpret_cast<const BYTE*>(record) + 28, 8);
        NotifyChanged();
        return S_OK;
    }
    STDMETHODIMP GetBounds(RECT* rect, DWORD mode) override
    {
        // The points bounds are 100 to 200 by 100 to 150, and the other kinds are 5 wider on each
        // side, as if by a pen. The expected numbers of the node tests come from these two
        // rectangles.
        const DWORD kind = mode & BOUNDS_KIND_MASK;
        *rect = kind == BOUNDS_POINTS ? RECT{100, 100, 200, 150} : RECT{95, 95, 205, 155};
        return S_OK;
    }
    STDMETHODIMP Draw(IMorDrawContext*) override
    {
        // What the context records here is its own state at this moment, which lets a test tell
        // the shadow's drawing from the object's. The result is settable, so that a test can make
        // the drawing fail.
        if (g_dc) g_dc->Record("Object");
        return drawResult;
    }
    DWORD GetStyleFlags() override { return m_mask; }
    // The base hands over kinds outside its four here; the list lets a test see kind and id as
    // they arrived.
    void SetExtraStyle(IMorStyleTable*, int kind, LONG id) override { extras.push_back({kind, id}); }
    void OnPenChanged() override { ++penChanges; }

    LONG state[2] = {0, 0};
    std::vector<std::pair<int, LONG>> extras;
    int penChanges = 0;
    HRESULT drawResult = S_OK;

private:
    DWORD m_mask;
};

// A record sink that is also a way to the document, as the document's data
// transfer is.
class TestSink final : public IMorRecordSink {
public:
    explicit TestSink(test_docs::StyleDocument* document) : m_document(document) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // The sink answers for the document interface alone and passes the request on, so a caller
        // can get from the sink to a document without knowing the test class.
        if (iid == IID_IMorDocument) return m_document->QueryInterface(iid, out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the sinks live on the stack: no sequence of releases may
    // delete one.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR, void* context) override
    {
        // Masking leaves the bare record kind, so the expected lists need not know about other
        // bits in the same word.
        written.push_back({record->dwKind & TRANSPORT_KIND_MASK, record->nRecordId});
        contexts.push_back(context);
        return S_OK;
    }
    std::vector<std::pair<DWORD, LONG>> written; // kind, record id
    std::vector<void*> contexts;

private:
    // Borrowed: the document must live longer than the sink.
    test_docs::StyleDocument* m_document;
};

// An object data record of kind 71 (or another) listing (id, kind) pairs.
Bytes RefsRecord(const test_docs::Refs& refs, DWORD kind = STYLEREC_APPLYSTYLES, DWORD fixed = 28)
{
    // With the default size of 28 the reference arrays follow the header directly. For kOwnKind
    // the caller has to pass kFixed, or SetData refuses the record as too short for the state
    // words.
    return test_docs::ObjectRecord(kind, fixed, 0, refs);
}

Bytes ShadowRecord(DWORD type, int dx, int dy, COLORREF colour = 0, float param = 0.0f, int blur = 0)
{
    tagMORSHADOWSTYLEDATA shadow{};
    shadow.cbSize = sizeof shadow;
    shadow.dwType = type;
    shadow.x.nUnits = dx;
    shadow.y.nUnits = dy;
    // Solid and soft shadows take the colour and drop param; other types take param and drop the
    // colour. A 0.5f passed along with SHADOW_SOFT therefore has no effect.
    if (type == SHADOW_SOLID || type == SHADOW_SOFT)
        shadow.color = tagRECORDCOLOR{1, colour, 0};
    else
        shadow.fParam = param;
    shadow.nBlur = blur;
    return style_test::Packed([&](void* b, UINT n) { return stylePackShadow(b, n, &shadow); });
}

class Objects : public ::testing::Test {
protected:
    // The derived fixtures Framed and Nodes inherit this function, and the framework calls it once
    // for each of the three suites.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(test_docs::InstallStyleClasses());
        // The curve's row gets a test object, as its class will get the real one.
        static const kmf::ClassConstructorEntry kCurve[] = {{&CLSID_CCurveObject, &TestObject::Make}};
        // The static makes the installation happen once in the process, although this function
        // runs again for the other suites; the later runs check the remembered result.
        static const bool installed = kmf::InstallClassConstructors(kCurve, 1);
        ASSERT_TRUE(installed);
    }
    void SetUp() override
    {
        // Each test gets a table of its own, so that use counts and ids left by one test cannot
        // reach the next.
        doc.styles = style_test::NewTable();
        ASSERT_NE(doc.styles, nullptr);
        KMFDOCLINKS links{};
        links.cbSize = sizeof links;
        links.UndoRecordData = [](IUnknown*, tagOBJECTDATA*, int) -> HRESULT {
            ++g_undoRecords;
            return S_OK;
        };
        kmf::InstallDocLinks(&links);
        // The tool events reach the host on the calling thread: the test
        // runs without the library's main thread.
        test_docs::InstallDirectToolSend();
        doc.host = &host;
        g_undoRecords = 0;
        fill = style_test::Create(doc.styles, CLSID_CFillStyle, style_test::SolidFill(RGB(1, 2, 3)));
        pen = style_test::Create(doc.styles, CLSID_CPenStyle, style_test::SolidPen(20, RGB(4, 5, 6)));
        // An id of -1 means that no style was made; going on with it would turn the later
        // reference tests into tests of "no style".
        ASSERT_NE(fill, -1);
        ASSERT_NE(pen, -1);
    }
    void TearDown() override
    {
        kmf::InstallDocLinks(nullptr);
        KmfInstallNeighbourServices(nullptr);
        g_dc = nullptr;
        // The table goes last here. Objects that still hold style references must have been
        // released by then, which is why Nodes::TearDown lets go of its object before it calls
        // this.
        doc.styles->Release();
        doc.styles = nullptr;
    }
    // A new object of the document, with the one reference of its creator.
    TestObject* NewObject(DWORD mask = 15)
    {
        auto* object = new TestObject(mask);
        object->AddRef();
        EXPECT_EQ(object->SetDocument(static_cast<IMorDocument*>(&doc)), S_OK);
        return object;
    }
    LONG Uses(LONG id) { return style_test::Uses(doc.styles, id); }
    LONG NewShadow(const Bytes& record) { return style_test::Create(doc.styles, CLSID_CShadowStyle, record); }

    // The document hands out the style table and a tool host that records
    // the events it is sent.
    test_docs::StyleDocument doc;
    test_docs::EventHost host;
    LONG fill = -1;
    LONG pen = -1;
};

TEST_F(Objects, CountsStyleReferencesThroughObjects)
{
    // The counts are compared with this starting point, since the table's own uses of the two
    // styles are not the test's subject.
    const LONG fillUses = Uses(fill), penUses = Uses(pen);
    TestObject* a = NewObject();
    ASSERT_EQ(a->SetData(RefsRecord({{fill, STYLEKIND_FILL}, {pen, STYLEKIND_PEN}}).head()), S_OK);
    EXPECT_EQ(Uses(fill), fillUses + 1);
    EXPECT_EQ(Uses(pen), penUses + 1);
    EXPECT_EQ(a->penChanges, 1);

    // The pen's only use is the object's: giving it the same id again must
    // not free it on the way (and still tells the object its pen changed).
    for (LONG i = 0; i < penUses; ++i) doc.styles->ReleaseStyle(pen);
    // The object had added one use to the penUses there were; the loop gave back penUses of them,
    // so exactly one is left, the object's.
    ASSERT_EQ(Uses(pen), 1);
    ASSERT_EQ(a->SetData(RefsRecord({{pen, STYLEKIND_PEN}}).head()), S_OK);
    EXPECT_EQ(Uses(pen), 1);
    EXPECT_GT(Uses(pen), 0) << "the style was freed";
    EXPECT_EQ(a->penChanges, 2);

    // A record written with references carries them to a second object in
    // the order fill, pen, transparency, shadow.
    DWORD size = 0;
    ASSERT_EQ(a->GetDataSize(0, &size, FALSE), S_OK);
    // 36 bytes of fixed part and four references of 8 bytes make 68: the ids lie at 36 to 51, the
    // kinds at 52 to 67.
    EXPECT_EQ(size, kFixed + 4 * 8);
    Bytes record(size);
    ASSERT_EQ(a->GetData(0, size, record.head(), FALSE), S_OK);
    EXPECT_EQ(record.head()->nRefs, 4u);
    EXPECT_EQ(record.head()->dwRefIds, kFixed);
    EXPECT_EQ(record.head()->dwRefSlots, kFixed + 16);
    EXPECT_EQ(record.head()->nRecordId, -1);
    // An unset kind is written with the id -1 and still takes its slot, so the arrays have the
    // same layout whatever the object holds.
    const LONG ids[4] = {fill, pen, -1, -1};
    const DWORD kinds[4] = {STYLEKIND_FILL, STYLEKIND_PEN, STYLEKIND_TRANSPARENCY, STYLEKIND_SHADOW};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(record.at<LONG>(kFixed + 4 * i), ids[i]);
        EXPECT_EQ(record.at<DWORD>(kFixed + 16 + 4 * i), kinds[i]);
    }
    TestObject* b = NewObject();
    ASSERT_EQ(b->SetData(record.head()), S_OK);
    EXPECT_EQ(Uses(fill), fillUses + 2);
    // One use for each of the two objects: the earlier uses of the pen were given back above,
    // while the fill still has its original ones on top.
    EXPECT_EQ(Uses(pen), 2);

    // Taking the pen away releases it; the last release of an object
    // releases the rest.
    ASSERT_EQ(b->SetData(RefsRecord({{-1, STYLEKIND_PEN}}).head()), S_OK);
    EXPECT_EQ(Uses(pen), 1);
    b->Release();
    EXPECT_EQ(Uses(fill), fillUses + 1);
    a->Release();
    EXPECT_EQ(Uses(fill), fillUses);
    // The last use took the pen out of the table, so looking it up gives null. The fill stays,
    // because its original uses were not touched.
    EXPECT_EQ(style_test::Style(doc.styles, pen), nullptr);
}

TEST_F(Objects, AppliesOnlyTheKindsTheObjectUses)
{
    const LONG fillUses = Uses(fill);
    // This mask leaves out fill and pen. The fill reference is accepted without error but neither
    // kept nor counted, and the text reference goes on to SetExtraStyle.
    TestObject* group = NewObject(STYLEMASK_TRANSPARENCY | STYLEMASK_SHADOW);
    ASSERT_EQ(group->SetData(RefsRecord({{fill, STYLEKIND_FILL}, {7, STYLEKIND_TEXT}}).head()), S_OK);
    LONG id = 0;
    EXPECT_EQ(group->GetStyleId(STYLEKIND_FILL, &id), S_FALSE);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(Uses(fill), fillUses);
    ASSERT_EQ(group->extras.size(), 1u);
    EXPECT_EQ(group->extras[0], std::make_pair(int(STYLEKIND_TEXT), LONG(7)));
    // Written without references: no count, no offsets, the bare size.
    DWORD size = 0;
    ASSERT_EQ(group->GetDataSize(0, &size, TRUE), S_OK);
    EXPECT_EQ(size, kFixed);
    Bytes record(size);
    ASSERT_EQ(group->GetData(0, size, record.head(), TRUE), S_OK);
    EXPECT_EQ(record.head()->cbSize, kFixed);
    // Joined by OR, the three fields are 0 only if each of them is.
    EXPECT_EQ(record.head()->nRefs | record.head()->dwRefIds | record.head()->dwRefSlots, 0u);
    group->Release();
}

TEST_F(Objects, RefusesReferenceArraysOutsideTheRecord)
{
    TestObject* object = NewObject();
    // The object starts with a fill and no pen, and the spoilt records would remove the one and
    // add the other. Either change would show if a record were applied in part.
    ASSERT_EQ(object->SetData(RefsRecord({{fill, STYLEKIND_FILL}}).head()), S_OK);
    const int undoBefore = g_undoRecords;
    struct Case {
        const char* what;
        void (*spoil)(tagMORTRANSPORTHEADER*);
    };
    // The cases aim at the arithmetic of the check. A count of 0x40000001 times 4 wraps to 4 in 32
    // bits and would seem to fit; ids at cbSize - 4 leave room for one of the two; an offset of 8
    // lies within the 28-byte header.
    const Case cases[] = {
        {"count beyond the size", [](tagMORTRANSPORTHEADER* h) { h->nRefs = 0x40000001u; }},
        {"ids past the end", [](tagMORTRANSPORTHEADER* h) { h->dwRefIds = h->cbSize - 4; }},
        {"kinds past the end", [](tagMORTRANSPORTHEADER* h) { h->dwRefSlots = 0xFFFFFFF0u; }},
        {"ids inside the header", [](tagMORTRANSPORTHEADER* h) { h->dwRefIds = 8; }},
        {"unaligned kinds", [](tagMORTRANSPORTHEADER* h) { h->dwRefSlots += 1; }},
        {"size below the header", [](tagMORTRANSPORTHEADER* h) { h->cbSize = 20; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both ways into the check are tried: the base's own record kind and the one that
        // TestObject::SetData handles before it calls the base's helpers.
        for (const DWORD kind : {DWORD(STYLEREC_APPLYSTYLES), kOwnKind}) {
            Bytes record =
                RefsRecord({{pen, STYLEKIND_PEN}, {-1, STYLEKIND_FILL}}, kind, kind == kOwnKind ? kFixed : 28);
            c.spoil(record.head());
            EXPECT_EQ(object->SetData(record.head()), E_INVALIDARG);
            LONG id = 0;
            EXPECT_EQ(object->GetStyleId(STYLEKIND_FILL, &id), S_OK);
            EXPECT_EQ(id, fill);
            EXPECT_EQ(object->GetStyleId(STYLEKIND_PEN, &id), S_FALSE);
        }
    }
    EXPECT_EQ(g_undoRecords, undoBefore);
    object->Release();
}

TEST_F(Objects, WritersKeepToTheCallersBuffer)
{
    TestObject* object = NewObject();
    DWORD size = 0;
    ASSERT_EQ(object->GetDataSize(0, &size, FALSE), S_OK);
    Bytes buffer(size);
    // The fill pattern makes a stray write visible: a single byte changed by the refused call
    // would differ from the copy taken next.
    std::memset(buffer.data(), 0xCD, size);
    const Bytes before = buffer;
    EXPECT_EQ(object->GetData(0, size - 1, buffer.head(), FALSE), E_INVALIDARG);
    EXPECT_TRUE(buffer == before);
    EXPECT_EQ(object->GetDataSize(0, nullptr, FALSE), E_INVALIDARG);
    // The base answers for no kind of its own.
    EXPECT_EQ(object->GetDataSize(OBJREC_OUTLINE, &size, FALSE), E_NOTIMPL);
    object->Release();
}

TEST_F(Objects, BaseAnswers)
{
    TestObject* object = NewObject();
    LONG id = 0;
    // A kind the base does not keep is an error, whereas a kind it keeps but has not set answers
    // S_FALSE with the id -1. Callers need to tell the two apart.
    EXPECT_EQ(object->GetStyleId(STYLEKIND_BITMAP, &id), E_INVALIDARG);
    EXPECT_EQ(object->GetStyleId(STYLEKIND_SHADOW, &id), S_FALSE);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(object->SetDocument(nullptr), E_INVALIDARG);
    EXPECT_EQ(object->Request(7, nullptr), E_NOTIMPL);
    EXPECT_EQ(object->Request(OBJREQ_HAS_GEOMETRY, nullptr), S_FALSE);
    // The value is set to something other than zero first, so that the comparison below shows that
    // the call cleared it.
    CLSID tool{1, 2, 3, {4}};
    EXPECT_EQ(object->GetEditToolCLSID(&tool), S_FALSE);
    EXPECT_TRUE(tool == GUID{});
    EXPECT_EQ(object->SetData(RefsRecord({}, 99).head()), E_INVALIDARG);
    // Changes of a placed object are recorded and announced; of an unplaced
    // one, not.
    ASSERT_EQ(object->SetData(RefsRecord({{fill, STYLEKIND_FILL}}).head()), S_OK);
    EXPECT_EQ(g_undoRecords, 0);
    EXPECT_TRUE(host.events.empty());
    CObjectHolder holder;
    // Attaching with a place that names the holder is what makes the object count as placed. The
    // same SetData that passed silently before now gives one undo record and one event.
    const tagOBJECTDATA place{nullptr, nullptr, nullptr, &holder};
    holder.AttachObject(object, &place);
    ASSERT_EQ(object->SetData(RefsRecord({{pen, STYLEKIND_PEN}}).head()), S_OK);
    EXPECT_EQ(g_undoRecords, 1);
    EXPECT_EQ(host.events, std::vector<int>{DOCNOTIFY_OBJECT_CHANGED});
    // The holder and the place are locals, so the object has to be detached before they go.
    holder.DetachObject();
    object->Release();
}

Bytes ApplyColor(DWORD target, COLORREF colour)
{
    Bytes record(kApplyColorRecordSize);
    auto* apply = reinterpret_cast<tagMORAPPLYCOLORRECORD*>(record.data());
    // The header carries no references and the record id -1. The target word that follows is 1 for
    // the pen or 2 for the fill, where APPLYCOLOR_REMOVE may be added.
    apply->head = tagMORTRANSPORTHEADER{kApplyColorRecordSize, STYLEREC_APPLYCOLOR, 0, 0, 0, 0, -1};
    apply->dwTarget = target;
    apply->color = tagRECORDCOLOR{1, colour, 0};
    return record;
}

TEST_F(Objects, QuickColourChangeMakesPlainPensAndSolidFills)
{
    TestObject* object = NewObject();
    CObjectHolder holder;
    const tagOBJECTDATA place{nullptr, nullptr, nullptr, &holder};
    holder.AttachObject(object, &place);

    // No pen yet: a new solid pen of that colour.
    ASSERT_EQ(object->SetData(ApplyColor(1, RGB(9, 8, 7)).head()), S_OK);
    LONG made = -1;
    ASSERT_EQ(object->GetStyleId(STYLEKIND_PEN, &made), S_OK);
    // The object has the sole use of the pen it made, so the next pen it is given must free this
    // one; the null lookup further down relies on that.
    EXPECT_EQ(Uses(made), 1);
    // The lookup's reference is given back before the data is copied out, so the id must belong to
    // a style that something still uses. A freed id would give a null style and end the test in a
    // crash.
    auto penData = [&](LONG id) {
        IMorStyle* style = style_test::Style(doc.styles, id);
        void* data = nullptr;
        style->GetData(&data);
        style->Release();
        return *static_cast<tagMORPENSTYLEDATA*>(data);
    };
    EXPECT_EQ(penData(made).color.value, RGB(9, 8, 7));
    EXPECT_EQ(penData(made).dwPattern[0], kSolidPatternWord);

    // A dashed wide pen keeps its dashes and width; only the colour changes.
    const LONG dashed =
        style_test::Create(doc.styles, CLSID_CPenStyle, style_test::Packed([](void* b, UINT n) {
                               return stylePackPen(b, n, 0xF0F0F0F0u, 0xF0F0F0F0u, 300, RGB(1, 1, 1), PENJOIN_ROUND,
                                                   PENCAP_ROUND, 4, 0, 0.0f, 1.0f, -1, -1, 0);
                           }));
    ASSERT_EQ(object->SetData(RefsRecord({{dashed, STYLEKIND_PEN}}).head()), S_OK);
    EXPECT_EQ(style_test::Style(doc.styles, made), nullptr) << "the replaced pen was released";
    ASSERT_EQ(object->SetData(ApplyColor(1, RGB(200, 0, 0)).head()), S_OK);
    LONG recoloured = -1;
    ASSERT_EQ(object->GetStyleId(STYLEKIND_PEN, &recoloured), S_OK);
    // A style may be shared, so recolouring makes a new one and moves the object over to it. The
    // old pen is checked below to have kept its colour.
    EXPECT_NE(recoloured, dashed);
    EXPECT_EQ(penData(recoloured).nWidth, 300);
    EXPECT_EQ(penData(recoloured).dwPattern[0], 0xF0F0F0F0u);
    EXPECT_EQ(penData(recoloured).color.value, RGB(200, 0, 0));
    // What the style keeps and writes, not only the painters' view of it.
    IMorStyle* kept = style_test::Style(doc.styles, recoloured);
    ASSERT_NE(kept, nullptr);
    const Bytes packed = style_test::PackOf(kept);
    kept->Release();
    // A packed style starts with its own header, and the pen's data begins right behind it.
    const auto& body = packed.at<tagMORPENRECORDDATA>(sizeof(tagMORSTYLEHEADER));
    EXPECT_EQ(body.color.crValue, RGB(200, 0, 0));
    EXPECT_EQ(body.nWidth, 300);
    EXPECT_EQ(body.dwPattern[1], 0xF0F0F0F0u);
    EXPECT_EQ(penData(dashed).color.value, RGB(1, 1, 1)) << "the shared pen is untouched";

    // Fill: always a new solid fill; removing takes the use away.
    ASSERT_EQ(object->SetData(ApplyColor(2, RGB(0, 0, 255)).head()), S_OK);
    LONG solid = -1;
    ASSERT_EQ(object->GetStyleId(STYLEKIND_FILL, &solid), S_OK);
    EXPECT_EQ(Uses(solid), 1);
    ASSERT_EQ(object->SetData(ApplyColor(2 | APPLYCOLOR_REMOVE, 0).head()), S_OK);
    EXPECT_EQ(object->GetStyleId(STYLEKIND_FILL, &solid), S_FALSE);

    // An unknown target: E_UNEXPECTED, but recorded and announced all the same.
    const int undo = g_undoRecords;
    host.events.clear();
    EXPECT_EQ(object->SetData(ApplyColor(3, 0).head()), E_UNEXPECTED);
    EXPECT_EQ(g_undoRecords, undo + 1);
    EXPECT_EQ(host.events, std::vector<int>{DOCNOTIFY_OBJECT_CHANGED});
    // A record cut short is refused before anything happens.
    Bytes cut = ApplyColor(1, 0);
    // The buffer keeps its full length and only the size field shrinks, so the refusal rests on
    // cbSize.
    cut.head()->cbSize = 40;
    EXPECT_EQ(object->SetData(cut.head()), E_INVALIDARG);
    EXPECT_EQ(g_undoRecords, undo + 1);
    holder.DetachObject();
    object->Release();
    // This gives back the use that came with creating the style; the object's use of it ended when
    // the recoloured pen took its place.
    doc.styles->ReleaseStyle(dashed);
}

// ---- the framed base -------------------------------------------------------------

std::vector<std::vector<POINT>> g_frameUndo;

// A framed object with the least a test needs: it counts frame changes, takes its bounds from the
// four corners, and opens the protected reference size to the tests.
class TestFramed final : public CFramedObject {
public:
    DWORD GetStyleFlags() override { return 15; }
    HRESULT OnFrameChanged() override
    {
        ++frameChanges;
        return S_OK;
    }
    STDMETHODIMP GetBounds(RECT* rect, DWORD) override
    {
        // The search starts from a real corner. Starting from zeros would keep left and top at 0
        // for a frame that lies at 1000.
        RECT r{m_frame[0].x, m_frame[0].y, m_frame[0].x, m_frame[0].y};
        for (const POINT& p : m_frame) {
            r.left = std::min(r.left, p.x);
            r.top = std::min(r.top, p.y);
            r.right = std::max(r.right, p.x);
            r.bottom = std::max(r.bottom, p.y);
        }
        *rect = r;
        return S_OK;
    }
    void SetReference(LONG w, LONG h)
    {
        m_lRefWidth = w;
        m_lRefHeight = h;
    }
    LONG RefWidth() const { return m_lRefWidth; }
    LONG RefHeight() const { return m_lRefHeight; }
    int frameChanges = 0;
};

class Framed : public Objects {
protected:
    void SetUp() override
    {
        Objects::SetUp();
        KMFDOCLINKS links{};
        links.cbSize = sizeof links;
        links.UndoRecord4Point = [](IUnknown*, tagOBJECTDATA*, POINT* corners) -> HRESULT {
            // The corners are copied during the call, so that a later move of the frame cannot
            // alter what was recorded.
            g_frameUndo.emplace_back(corners, corners + 4);
            return S_OK;
        };
        kmf::InstallDocLinks(&links);
        g_frameUndo.clear();
        // The object is a member of the fixture and was not made with new. This extra reference
        // keeps balanced AddRef and Release pairs elsewhere from bringing the count to zero and
        // deleting it.
        framed.AddRef();
        framed.SetDocument(static_cast<IMorDocument*>(&doc));
        framed.SetObjectData(&place);
    }
    void TearDown() override
    {
        // Taking the place away ends the object's placed state before the links and the table are
        // torn down.
        framed.SetObjectData(nullptr);
        Objects::TearDown();
    }
    // A square of side 100 at (1000, 1000), turned by degrees about p0.
    void Turned(double degrees)
    {
        const double a = degrees * 3.14159265358979323846 / 180;
        const POINT p0{1000, 1000};
        // A turn about p0 with rounding to whole units. At 45 degrees the offset (100, 0) becomes
        // (1071, 1071), (100, 100) becomes (1000, 1141) and (0, 100) becomes (929, 1071).
        auto at = [&](double x, double y) {
            return POINT{LONG(std::lround(p0.x + x * std::cos(a) - y * std::sin(a))),
                         LONG(std::lround(p0.y + x * std::sin(a) + y * std::cos(a)))};
        };
        const POINT corners[4] = {p0, at(100, 0), at(100, 100), at(0, 100)};
        ASSERT_EQ(framed.SetFramePoints(corners), S_OK);
        // Records made while setting up the square are dropped, so that the tests count from zero.
        g_frameUndo.clear();
    }
    CObjectHolder holder;
    tagOBJECTDATA place{nullptr, nullptr, nullptr, &holder};
    TestFramed framed;
};

TEST_F(Framed, ClearsRotationToTheReferenceAspect)
{
    Turned(30);
    // The reference size gives the aspect: a width of 100 is kept, and the height becomes 100 * 50
    // / 100 = 50. The first corner stays at (1000, 1000), which gives the rectangle expected
    // below.
    framed.SetReference(100, 50);
    ASSERT_EQ(framed.ClearTransformations(), S_OK);
    POINT* p = nullptr;
    ASSERT_EQ(framed.GetFramePoints(&p), S_OK);
    const POINT expected[4] = {{1000, 1000}, {1100, 1000}, {1100, 1050}, {1000, 1050}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i].x, expected[i].x) << i;
        EXPECT_EQ(p[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(framed.RefWidth(), 100);
    EXPECT_EQ(framed.RefHeight(), 50);
    ASSERT_EQ(g_frameUndo.size(), 1u);
    // At 30 degrees the second corner had y = 1000 + 100 * sin 30 = 1050, so a y of 1000 here
    // would mean that the record was taken after the change.
    EXPECT_NE(g_frameUndo[0][1].y, 1000) << "the undo record holds the turned corners";

    // Already axis-parallel with that aspect: nothing to clear, no record.
    g_frameUndo.clear();
    EXPECT_EQ(framed.ClearTransformations(), S_FALSE);
    EXPECT_TRUE(g_frameUndo.empty());
    // Without a reference size there is no aspect to return to, so even a turned frame is left
    // alone.
    framed.SetReference(0, 0);
    Turned(10);
    EXPECT_EQ(framed.ClearTransformations(), S_FALSE);
}

TEST_F(Framed, HitsInsideTheQuadrilateralOnly)
{
    Turned(45);
    struct Case {
        POINT at;
        HRESULT result;
    };
    // A diamond with its top at (1000, 1000) and its bounds from x 929 to
    // 1071: (940, 1010) lies inside the bounds but outside the diamond.
    const Case cases[] = {{{1000, 1070}, S_OK}, {{940, 1010}, S_FALSE}, {{1000, 1200}, S_FALSE}};
    for (const Case& c : cases) {
        int where = 0;
        EXPECT_EQ(framed.HitTest(&c.at, 0, 0, &where), c.result) << c.at.x << "," << c.at.y;
        EXPECT_EQ(where, c.result == S_OK ? HIT_INSIDE_FRAME : 0);
    }
    POINT first{};
    EXPECT_EQ(framed.GetFirstPoint(&first), S_OK);
    EXPECT_EQ(first.x, 1000);
    EXPECT_EQ(framed.GetFirstPoint(nullptr), E_INVALIDARG);
}

TEST_F(Framed, TransformMovesTheCornersAfterRecordingThem)
{
    Turned(0);
    const int changes = framed.frameChanges;
    // The last two numbers are the shift: the corner (1100, 1100) goes to (1105, 1093), while the
    // undo record still has 1100.
    tagTRANSFORMMATRIX2D move{1, 0, 0, 1, 5, -7};
    ASSERT_EQ(framed.Transform(&move), S_OK);
    ASSERT_EQ(g_frameUndo.size(), 1u);
    EXPECT_EQ(g_frameUndo[0][2].x, 1100);
    POINT* p = nullptr;
    framed.GetFramePoints(&p);
    EXPECT_EQ(p[2].x, 1105);
    EXPECT_EQ(p[2].y, 1093);
    EXPECT_EQ(framed.frameChanges, changes + 1);
    // Not placed: no record.
    framed.SetObjectData(nullptr);
    ASSERT_EQ(framed.Transform(&move), S_OK);
    EXPECT_EQ(g_frameUndo.size(), 1u);
}

TEST_F(Framed, AnchoredStylesFollowTheObject)
{
    int dataUndo = 0;
    static int* s_dataUndo = nullptr;
    // The link cannot capture, so it reaches this test's counter through a static pointer that is
    // set anew in each run.
    s_dataUndo = &dataUndo;
    KMFDOCLINKS links{};
    links.cbSize = sizeof links;
    links.UndoRecordData = [](IUnknown*, tagOBJECTDATA*, int) -> HRESULT {
        ++*s_dataUndo;
        return S_OK;
    };
    // The links given here name UndoRecordData alone. The first case still expects a corner
    // record, which comes through the link that the fixture installed, so that one has to stay in
    // force.
    kmf::InstallDocLinks(&links);
    const tagFILLSTOP stops[2] = {{{1, RGB(0, 0, 0), 0}, 0}, {{1, RGB(255, 255, 255), 0}, 100}};
    const LONG gradient = style_test::Create(doc.styles, CLSID_CFillStyle, style_test::Packed([&](void* b, UINT n) {
                                                 return stylePackGradientFill(b, n, FILL_LINEAR, 0.5f, 0.5f, 0.25f, 0,
                                                                              2, stops, STYLEREC_FILL, TRUE);
                                             }));
    const LONG scaling =
        style_test::Create(doc.styles, CLSID_CPenStyle, style_test::Packed([](void* b, UINT n) {
                               return stylePackSimpleSolidPen(b, n, 40, RGB(0, 0, 0), PENSTYLE_TRANSFORM);
                           }));
    ASSERT_NE(gradient, -1);
    ASSERT_NE(scaling, -1);
    auto fillAngle = [&](LONG id) {
        IMorStyle* style = style_test::Style(doc.styles, id);
        void* data = nullptr;
        style->GetData(&data);
        style->Release();
        return static_cast<tagMORFILLSTYLEDATA*>(data)->gradient.fAngle;
    };
    Turned(0);
    struct Case {
        const char* what;
        std::vector<std::pair<LONG, DWORD>> styles;
        tagTRANSFORMMATRIX2D matrix;
        // The two counts exclude each other. Moving corners alone needs just the corners for undo;
        // as soon as an anchored style is involved, the object's whole data is recorded in their
        // place.
        int dataRecords, frameRecords;
    };
    const double c = std::cos(M_PI / 2), s90 = std::sin(M_PI / 2);
    const Case cases[] = {
        {"solid fill, fixed pen", {{fill, STYLEKIND_FILL}, {pen, STYLEKIND_PEN}}, {1, 0, 0, 1, 10, 0}, 0, 1},
        {"turning gradient", {{gradient, STYLEKIND_FILL}, {-1, STYLEKIND_PEN}}, {c, s90, -s90, c, 0, 0}, 1, 0},
        {"scaling pen, moved", {{fill, STYLEKIND_FILL}, {scaling, STYLEKIND_PEN}}, {1, 0, 0, 1, 10, 0}, 1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_EQ(framed.SetData(RefsRecord(k.styles).head()), S_OK);
        // SetData on a placed object records data itself, so the counters are reset between giving
        // the styles and the transform under test.
        dataUndo = 0;
        g_frameUndo.clear();
        LONG before = -1, after = -1;
        framed.GetStyleId(STYLEKIND_FILL, &before);
        LONG penBefore = -1, penAfter = -1;
        framed.GetStyleId(STYLEKIND_PEN, &penBefore);
        ASSERT_EQ(framed.Transform(&k.matrix), S_OK);
        EXPECT_EQ(dataUndo, k.dataRecords);
        EXPECT_EQ(int(g_frameUndo.size()), k.frameRecords);
        framed.GetStyleId(STYLEKIND_FILL, &after);
        framed.GetStyleId(STYLEKIND_PEN, &penAfter);
        EXPECT_EQ(penAfter, penBefore) << "a pen scaled by exactly 1 keeps its style";
        if (before == gradient) {
            ASSERT_NE(after, gradient);
            const double turned = std::abs(double(fillAngle(after)) - fillAngle(gradient));
            // Angles may be stored on either side of a full turn. If 0.25 became 0.25 - pi/2 + 2
            // pi, the plain difference would be about 4.71; taking it from 2 pi gives the quarter
            // turn of 1.57.
            EXPECT_NEAR(std::min(turned, 2 * M_PI - turned), M_PI / 2, 1e-4);
            EXPECT_FLOAT_EQ(fillAngle(gradient), 0.25f) << "the shared style is untouched";
        } else {
            EXPECT_EQ(after, before);
        }
    }
    // A uniform scale by 2 doubles the width of a pen that scales.
    ASSERT_EQ(framed.SetData(RefsRecord({{scaling, STYLEKIND_PEN}}).head()), S_OK);
    const tagTRANSFORMMATRIX2D twice{2, 0, 0, 2, 0, 0};
    ASSERT_EQ(framed.Transform(&twice), S_OK);
    LONG widened = -1;
    ASSERT_EQ(framed.GetStyleId(STYLEKIND_PEN, &widened), S_OK);
    IMorStyle* style = style_test::Style(doc.styles, widened);
    ASSERT_NE(style, nullptr);
    void* data = nullptr;
    style->GetData(&data);
    // The width of 40 is doubled to 80.
    EXPECT_EQ(static_cast<tagMORPENSTYLEDATA*>(data)->nWidth, 80);
    style->Release();
    // The object outlives the style table, which goes in TearDown, so its style references are
    // given back here.
    framed.SetData(RefsRecord({{-1, STYLEKIND_FILL}, {-1, STYLEKIND_PEN}}).head());
    doc.styles->ReleaseStyle(gradient);
    doc.styles->ReleaseStyle(scaling);
}

// ---- nodes ----------------------------------------------------------------------

class Nodes : public Objects {
protected:
    void SetUp() override
    {
        // The base makes the table and the document first; the drawing context borrows the table,
        // and the new object needs the document.
        Objects::SetUp();
        ASSERT_EQ(colCreateColorTransform(&colors), S_OK);
        dc.styles = doc.styles;
        dc.colors = colors;
        dc.device.dwQuality = 6;
        g_dc = &dc;
        object = NewObject();
        holder.AttachObject(object, &place);
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the holder lets go, the object's last release gives back its
        // styles, and after that the base may release the table.
        holder.DetachObject();
        object->Release();
        colors->Release();
        Objects::TearDown();
    }
    void GiveShadow(const Bytes& shadow)
    {
        const LONG id = NewShadow(shadow);
        ASSERT_NE(id, -1);
        ASSERT_EQ(object->SetData(RefsRecord({{id, STYLEKIND_SHADOW}}).head()), S_OK);
        // The creator's use goes back at once, so that the object alone keeps the shadow and the
        // next GiveShadow replaces it without leaving it behind.
        doc.styles->ReleaseStyle(id);
    }

    RecordingDrawContext dc;
    IMorColorTransform* colors = nullptr;
    TestObject* object = nullptr;
    CObjectHolder holder;
    tagOBJECTDATA place{nullptr, nullptr, nullptr, &holder};
};

TEST_F(Nodes, BoundsIncludeTheShadowForPenAndExactModes)
{
    GiveShadow(ShadowRecord(SHADOW_SOLID, 30, 40));
    RECT r{};
    holder.GetBounds(doc.styles, &r, BOUNDS_POINTS);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.bottom, 150);
    holder.GetBounds(doc.styles, &r, BOUNDS_PEN);
    EXPECT_EQ(r.left, 95);
    EXPECT_EQ(r.top, 95);
    // The offset (30, 40) moves the shadow right and down, so the union grows to 235 and 195 while
    // left and top stay at 95. The points mode above ignores the shadow.
    EXPECT_EQ(r.right, 205 + 30);
    EXPECT_EQ(r.bottom, 155 + 40);
    // Soft shadows widen by half the blur; union keeps the given rectangle.
    GiveShadow(ShadowRecord(SHADOW_SOFT, 30, 40, RGB(0, 0, 0), 0.5f, 10));
    // The given rectangle already reaches 0, so left and top must stay there. On the far side half
    // the blur of 10 is added: 205 + 30 + 5 = 240 and 155 + 40 + 5 = 200.
    r = RECT{0, 0, 10, 10};
    holder.GetBounds(doc.styles, &r, BOUNDS_EXACT | BOUNDS_UNITE);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 205 + 30 + 5);
    EXPECT_EQ(r.bottom, 155 + 40 + 5);
}

TEST_F(Nodes, DrawsTheShadowUnderTheObject)
{
    GiveShadow(ShadowRecord(SHADOW_SOLID, 30, 40, RGB(10, 20, 30)));
    ASSERT_EQ(holder.Draw(&dc), S_OK);
    EXPECT_EQ(dc.Names(), (std::vector<std::string>{"Save", "ApplyMatrix", "Object", "Restore", "Object", "EndDraw"}));
    // The call at 2 is the object drawn as its own shadow, between Save and Restore; the one at 4
    // is the object proper. Flags, matrix and colour replacement must be gone by then, or the
    // object would look like its shadow.
    const auto& shadow = dc.calls[2];
    EXPECT_TRUE(shadow.flags & DCFLAG_SHADOW);
    EXPECT_EQ(shadow.matrices, 1);
    EXPECT_TRUE(shadow.replacing);
    EXPECT_EQ(shadow.replaceRgb, RGB(10, 20, 30));
    const auto& own = dc.calls[4];
    EXPECT_FALSE(own.flags & DCFLAG_SHADOW);
    EXPECT_EQ(own.matrices, 0);
    EXPECT_FALSE(own.replacing);
    ASSERT_EQ(dc.applied.size(), 0u);
}

TEST_F(Nodes, ShadowKindsAndTargets)
{
    struct Case {
        const char* what;
        Bytes shadow;
        DWORD flags;
        DWORD quality;
        bool shadowDrawn;
        float brightness;
    };
    // The last two cases each lack something different: the first has the 24-bit target but
    // quality 4, the second has quality 6 but no such target.
    const Case cases[] = {
        {"brightness", ShadowRecord(SHADOW_BRIGHTNESS, 5, 5, 0, -0.25f), 0, 6, true, -0.25f},
        {"none", ShadowRecord(SHADOW_NONE, 5, 5), 0, 6, false, 0},
        {"inside a shadow", ShadowRecord(SHADOW_SOLID, 5, 5), DCFLAG_SHADOW, 6, false, 0},
        {"hairline mode", ShadowRecord(SHADOW_SOLID, 5, 5), DCFLAG_HAIRLINE, 6, false, 0},
        {"soft on quality 4", ShadowRecord(SHADOW_SOFT, 5, 5, 0, 0.5f, 8), DCFLAG_TARGET_24BIT, 4, false, 0},
        {"soft without a raster", ShadowRecord(SHADOW_SOFT, 5, 5, 0, 0.5f, 8), 0, 6, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GiveShadow(c.shadow);
        dc.calls.clear();
        dc.flags = c.flags;
        dc.device.dwQuality = c.quality;
        EXPECT_EQ(holder.Draw(&dc), S_OK);
        int objects = 0;
        for (const auto& call : dc.calls)
            if (call.name == "Object") ++objects;
        // Two drawings mean shadow and object, one means the object alone: a shadow that is left
        // out must not take the object with it.
        EXPECT_EQ(objects, c.shadowDrawn ? 2 : 1);
        if (c.shadowDrawn) {
            EXPECT_FLOAT_EQ(dc.calls[2].brightness, c.brightness);
        }
        // The shadow flag is set in the caller's context for a while and must not stay behind, or
        // later objects would be taken for shadows.
        EXPECT_EQ(dc.flags, c.flags);
    }
}

TEST_F(Nodes, CullsByTheClipUnlessInsideAGroup)
{
    struct Case {
        const char* what;
        RECT clip;
        bool member;
        HRESULT result;
    };
    // The object reaches 205 and 155 with its pen margin. The first clip starts at 200 and 150 and
    // so meets just that last corner; the second starts at 300, beyond it. A clip of four zeros
    // means that there is none.
    const Case cases[] = {
        {"overlapping", {200, 150, 400, 400}, false, S_OK},
        {"apart", {300, 300, 400, 400}, false, S_FALSE},
        {"apart but a member", {300, 300, 400, 400}, true, S_OK},
        {"no clip", {0, 0, 0, 0}, false, S_OK},
    };
    // The test needs nothing but a link that is not null, so the place's address stands in for a
    // group start.
    CStdNode* const start = reinterpret_cast<CStdNode*>(&place);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dc.calls.clear();
        dc.clip = c.clip;
        holder.SetGroupLink(c.member ? start : nullptr);
        EXPECT_EQ(holder.Draw(&dc), c.result);
        EXPECT_EQ(dc.calls.empty(), c.result == S_FALSE);
    }
    holder.SetGroupLink(nullptr);
    // A failing object ends the node's drawing with its result.
    dc.clip = RECT{};
    dc.calls.clear();
    object->drawResult = E_OUTOFMEMORY;
    EXPECT_EQ(holder.Draw(&dc), E_OUTOFMEMORY);
    // There is no EndDraw after the failed object: the node returns before its closing step.
    EXPECT_EQ(dc.Names(), std::vector<std::string>{"Object"});
    object->drawResult = S_OK;
}

TEST_F(Nodes, AsksForRasterOutputForBitmapOnlyEffects)
{
    // The ones serve as a mark: they must survive the calls that answer false, and be replaced
    // when the answer is true.
    RECT r{1, 1, 1, 1};
    EXPECT_FALSE(holder.NeedsRasterOutput(&r, nullptr));
    EXPECT_FALSE(holder.NeedsRasterOutput(&r, doc.styles));
    GiveShadow(ShadowRecord(SHADOW_SOLID, 5, 5));
    EXPECT_FALSE(holder.NeedsRasterOutput(&r, doc.styles));
    EXPECT_EQ(r.left, 1) << "untouched without a need";
    GiveShadow(ShadowRecord(SHADOW_TRANSPARENT, 5, 5, 0, 0.5f));
    EXPECT_TRUE(holder.NeedsRasterOutput(&r, doc.styles));
    // The rectangle covers the shadow too: 205 with the pen margin, and its offset of 5.
    EXPECT_EQ(r.right, 205 + 5);
    // The shadow's own need is removed first, so that the next answer can come from the
    // transparency alone.
    GiveShadow(ShadowRecord(SHADOW_NONE, 0, 0));
    const LONG veil = style_test::Create(doc.styles, CLSID_CFillStyle2,
                                         style_test::SolidFill(RGB(128, 128, 128), STYLEREC_TRANSPARENCY));
    ASSERT_NE(veil, -1);
    ASSERT_EQ(object->SetData(RefsRecord({{veil, STYLEKIND_TRANSPARENCY}}).head()), S_OK);
    EXPECT_TRUE(holder.NeedsRasterOutput(nullptr, doc.styles));
    // Drawing through it without the image path draws the object as it is.
    dc.flags = DCFLAG_TARGET_24BIT;
    dc.calls.clear();
    EXPECT_EQ(holder.Draw(&dc), S_OK);
    EXPECT_EQ(dc.Names(), (std::vector<std::string>{"Object", "EndDraw"}));
    doc.styles->ReleaseStyle(veil);
}

TEST_F(Nodes, ExportsTheStylesBeforeTheObject)
{
    GiveShadow(ShadowRecord(SHADOW_SOLID, 3, 3));
    LONG shadow = -1;
    ASSERT_EQ(object->GetStyleId(STYLEKIND_SHADOW, &shadow), S_OK);
    // A kind that the record does not list keeps its style, so the object now has the fill as well
    // as the shadow, and the export is expected to send both.
    ASSERT_EQ(object->SetData(RefsRecord({{fill, STYLEKIND_FILL}}).head()), S_OK);
    TestSink sink(&doc);
    int context = 0;
    ASSERT_EQ(holder.Export(&sink, &context), S_OK);
    const std::vector<std::pair<DWORD, LONG>> expected = {
        {STYLEREC_FILL, fill}, {STYLEREC_SHADOW, shadow}, {kOwnKind, -1}};
    EXPECT_EQ(sink.written, expected);
    for (void* c : sink.contexts) EXPECT_EQ(c, &context);
}

// Styles named by styles go first, each once: the arrow that a pen names at
// both ends is sent before the pen, and only once (references in the
// object's slot order: fill, then pen).
TEST_F(Nodes, ExportsTheStylesThatStylesNameFirstAndOnce)
{
    const LONG arrow = style_test::Create(doc.styles, CLSID_CArrowStyle, style_test::Arrow(1));
    ASSERT_NE(arrow, -1);
    const LONG arrowed =
        style_test::Create(doc.styles, CLSID_CPenStyle, style_test::SolidPen(10, RGB(7, 8, 9), arrow, arrow));
    ASSERT_NE(arrowed, -1);
    // The pen is listed before the fill here, yet the fill is expected first in the export, so the
    // order of the incoming record plays no part.
    ASSERT_EQ(object->SetData(RefsRecord({{arrowed, STYLEKIND_PEN}, {fill, STYLEKIND_FILL}}).head()), S_OK);
    TestSink sink(&doc);
    int context = 0;
    ASSERT_EQ(holder.Export(&sink, &context), S_OK);
    const std::vector<std::pair<DWORD, LONG>> expected = {
        {STYLEREC_FILL, fill}, {STYLEREC_ARROW, arrow}, {STYLEREC_PEN, arrowed}, {kOwnKind, -1}};
    EXPECT_EQ(sink.written, expected);
}

// The styles come from the object's own document, not from the document
// behind the sink: here the sink's document has no style table at all.
TEST_F(Nodes, ExportsTheStylesOfItsOwnDocumentWhateverTheSink)
{
    ASSERT_EQ(object->SetData(RefsRecord({{fill, STYLEKIND_FILL}}).head()), S_OK);
    test_docs::StyleDocument elsewhere;
    TestSink sink(&elsewhere);
    int context = 0;
    ASSERT_EQ(holder.Export(&sink, &context), S_OK);
    const std::vector<std::pair<DWORD, LONG>> expected = {{STYLEREC_FILL, fill}, {kOwnKind, -1}};
    EXPECT_EQ(sink.written, expected);
}

TEST_F(Nodes, ConvertsOnlyToClassesOfTheTable)
{
    // This value is the mark by which the replacement is recognised further down: it has to travel
    // through the old object's record into the new one.
    object->state[0] = 1234;
    // A kind the object does not deliver: nothing happens, no event.
    EXPECT_EQ(holder.ConvertTo(&CLSID_CCurveObject, OBJREC_OUTLINE, &doc, &place), S_FALSE);
    // Classes outside the table, or rows without a class yet, are not made.
    static const CLSID kForeign = {0x5A1E0002, 0x0F0F, 0x4C4C, {0x9A, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x66}};
    EXPECT_EQ(holder.ConvertTo(&kForeign, kOwnKind, &doc, &place), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(holder.ConvertTo(&CLSID_CEllipseObject, kOwnKind, &doc, &place), REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(host.events.empty());
    IMorObject* held = holder.GetObject();
    EXPECT_EQ(held, static_cast<IMorObject*>(object));
    // GetObject hands out a reference, which the caller has to give back.
    held->Release();

    // A class of the table takes over the state, between the two events.
    const LONG fillUses = Uses(fill);
    ASSERT_EQ(object->SetData(RefsRecord({{fill, STYLEKIND_FILL}}).head()), S_OK);
    // The SetData before this announced a change of its own, which would otherwise stand in front
    // of the two expected events.
    host.events.clear();
    ASSERT_EQ(holder.ConvertTo(&CLSID_CCurveObject, kOwnKind, &doc, &place), S_OK);
    EXPECT_EQ(host.events, (std::vector<int>{DOCNOTIFY_OBJECT_REPLACING, DOCNOTIFY_OBJECT_REPLACED}));
    IMorObject* made = holder.GetObject();
    ASSERT_NE(made, static_cast<IMorObject*>(object));
    // The cast holds because the fixture put TestObject::Make into the curve's row of the class
    // table.
    EXPECT_EQ(static_cast<TestObject*>(made)->state[0], 1234);
    EXPECT_TRUE(static_cast<TestObject*>(made)->IsPlaced());
    EXPECT_FALSE(object->IsPlaced());
    // Two uses on top of the earlier ones: the new object took one, and the old object, kept alive
    // by the test's reference, still has its own.
    EXPECT_EQ(Uses(fill), fillUses + 2);
    made->Release();
    // The test's own object goes back to the holder for the teardown.
    holder.AttachObject(object, &place);
}

} // namespace
