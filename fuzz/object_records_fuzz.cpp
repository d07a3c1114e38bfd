// Object records arrive from files, the clipboard and undo: every object
// kind's SetData must refuse them or take them without reading outside
// them. What a kind accepts it writes as a record that a new object of the
// kind reads back to the same bytes; it draws without fault, and releasing
// the objects gives back every style use they took.
#include "kmf/guids.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/styles.h"
#include "kmf/internal/class_constructors.h"
#include "kmf/internal/document_classes.h"
#include "kmf/internal/font_classes.h"
#include "kmf/internal/style_classes.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "kmf/text/text_data.h"
#include "null_interfaces.h"
#include "recording_draw_context.h"
#include "win/com.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, int kind)
{
    std::fprintf(stderr, "object records: class %d: %s\n", kind, what);
    std::abort();
}

const CLSID* const kClasses[] = {
    &CLSID_CRectObject,  &CLSID_CEllipseObject,  &CLSID_CStarObject,  &CLSID_CCurveObject, &CLSID_CBitmapObject,
    &CLSID_CGroupObject, &CLSID_CGroupEndObject, &CLSID_CBlendObject, &CLSID_CTableObject, &CLSID_CTextObject};

void Install()
{
    static const kmf::ClassConstructorEntry kConstructors[] = {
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
    if (!kmf::InstallClassConstructors(kConstructors, sizeof kConstructors / sizeof kConstructors[0]))
        Fail("the classes were refused", -1);
}

// The document the objects live in: its style table only.
class Document final : public KmfNullDocument {
public:
    IMorStyleTable* styles = nullptr;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IMorDocument) {
            *out = static_cast<IMorDocument*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetStyleTable(IMorStyleTable** out) override
    {
        *out = styles;
        if (!styles) return E_FAIL;
        styles->AddRef();
        return S_OK;
    }
};

using Words = std::vector<DWORD>;

LONG Create(IMorStyleTable* table, REFCLSID clsid, const Words& record)
{
    LONG id = -1;
    IMorStyle* style = nullptr;
    if (FAILED(table->CreateStyle(clsid, &id, &style))) return -1;
    const HRESULT hr = style->Apply(reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data()));
    style->Release();
    LONG published = -1;
    if (FAILED(hr) || FAILED(table->EditStyle(id, &published, nullptr, FALSE))) return -1;
    return published;
}

template <class F>
Words Packed(F&& pack)
{
    Words record((pack(nullptr, 0u) + 3) / 4);
    pack(record.data(), UINT(record.size() * 4));
    return record;
}

LONG TextStyle(IMorStyleTable* table, const std::u16string& chars)
{
    tagMORTEXTDATA* block = textDataAlloc(1, 1, DWORD(chars.size()));
    textDataAlloc_AssignParagraph(block, 0, 1);
    textDataAlloc_AssignStage(block, 0, 0, DWORD(chars.size()));
    textDataParagraph(block, 0)->nStyle = -1;
    tagMORTEXTRUN* run = textDataRun(block, 0, 0);
    run->nFont = -1;
    if (WCHAR* c = textDataChars(block, run)) std::copy(chars.begin(), chars.end(), c);
    Words record((32 + block->cbSize + 3) / 4);
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data());
    head->cbSize = 32 + block->cbSize;
    head->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
    head->nRecordId = -1;
    std::memcpy(reinterpret_cast<BYTE*>(record.data()) + 32, block, block->cbSize);
    textDataFree(block);
    return Create(table, CLSID_CTextStyle, record);
}

// A new table with the styles that the seeds name, made in the order the
// object kinds' tests make them so that the ids agree: a fill, a pen, a
// text and a blank text.
IMorStyleTable* NewTable(std::vector<LONG>& ids)
{
    IMorStyleTable* table = nullptr;
    if (FAILED(KmfCreateInstance(CLSID_CStyleTable, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyleTable,
                                 reinterpret_cast<void**>(&table))))
        Fail("no style table", -1);
    ids.push_back(Create(table, CLSID_CFillStyle, Packed([](void* b, UINT n) {
                             return stylePackSolidFill(b, n, RGB(1, 2, 3), STYLEREC_FILL, FALSE);
                         })));
    ids.push_back(Create(table, CLSID_CPenStyle, Packed([](void* b, UINT n) {
                             return stylePackPen(b, n, kSolidPatternWord, kSolidPatternWord, 20, RGB(4, 5, 6),
                                                 PENJOIN_ROUND, PENCAP_ROUND, 4, 0, 0.0f, 1.0f, -1, -1, 0);
                         })));
    ids.push_back(TextStyle(table, u"ab"));
    ids.push_back(TextStyle(table, u" "));
    return table;
}

LONG Uses(IMorStyleTable* table, LONG id)
{
    IMorStyle* style = nullptr;
    if (FAILED(table->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle)) || !style) return 0;
    const LONG uses = style->GetUseCount();
    style->Release();
    return uses;
}

IMorObject* New(const CLSID& clsid, Document& doc)
{
    IMorObject* object = nullptr;
    if (FAILED(KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject,
                                 reinterpret_cast<void**>(&object))) ||
        !object)
        Fail("cannot be made", -1);
    object->SetDocument(static_cast<IMorDocument*>(&doc));
    return object;
}

// What GetData writes for kind 0; empty when the object gives no size.
std::string DataOf(IMorObject* object, int index)
{
    DWORD size = 0;
    if (object->GetDataSize(0, &size, FALSE) != S_OK) return {};
    if (size < sizeof(tagMORTRANSPORTHEADER) || size > (1u << 26)) Fail("gives a size of no record", index);
    Words record((size + 3) / 4, 0);
    if (object->GetData(0, size, reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data()), FALSE) != S_OK)
        Fail("does not write into the size it gave", index);
    if (reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data())->cbSize != size)
        Fail("writes a size word other than its size", index);
    return std::string(reinterpret_cast<const char*>(record.data()), size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool installed = (Install(), true);
    (void)installed;
    if (size < 4 || size > (1u << 20)) return 0;
    // Records are blocks of 32-bit words; copy into an aligned block.
    Words block((size + 3) / 4, 0);
    std::memcpy(block.data(), data, size);
    const auto* record = reinterpret_cast<const tagMORTRANSPORTHEADER*>(block.data());
    // A caller of SetData vouches for the size word.
    if (record->cbSize > size) return 0;

    // One table for every input (its built-in styles cost much to make); the
    // use counts show whether an input left anything behind.
    static std::vector<LONG> ids;
    static IMorStyleTable* const table = NewTable(ids);
    Document doc;
    doc.styles = table;
    std::vector<LONG> before;
    for (LONG id : ids) before.push_back(Uses(doc.styles, id));
    for (int i = 0; i < int(std::size(kClasses)); ++i) {
        IMorObject* object = New(*kClasses[i], doc);
        if (SUCCEEDED(object->SetData(record))) {
            const std::string written = DataOf(object, i);
            if (!written.empty()) {
                Words copy((written.size() + 3) / 4, 0);
                std::memcpy(copy.data(), written.data(), written.size());
                IMorObject* again = New(*kClasses[i], doc);
                const HRESULT hr = again->SetData(reinterpret_cast<const tagMORTRANSPORTHEADER*>(copy.data()));
                if (FAILED(hr)) {
                    for (DWORD w : copy) std::fprintf(stderr, " %08x", static_cast<unsigned>(w));
                    std::fprintf(stderr, "\n%08x\n", static_cast<unsigned>(hr));
                    Fail("refuses what it wrote", i);
                }
                if (DataOf(again, i) != written) Fail("reads its own record back differently", i);
                again->Release();
            }
            kmf_fake_draw::RecordingDrawContext dc;
            dc.styles = doc.styles;
            object->Draw(&dc);
        }
        object->Release();
    }
    for (size_t k = 0; k < ids.size(); ++k)
        if (Uses(doc.styles, ids[k]) != before[k]) Fail("keeps or loses uses of a style", -1);
    return 0;
}
