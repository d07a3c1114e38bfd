// Object records arrive from files, the clipboard and undo: every object
// kind's SetData must refuse them or take them without reading outside
// them. What a kind accepts it writes as a record that a new object of the
// kind reads back to the same bytes; it draws without fault, and releasing
// the objects gives back every style use they took.
#include "kmf/guids.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/styles.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "object_host.h"
#include "real_documents.h"
#include "recording_draw_context.h"
#include "test_records.h"
#include "win/com.h"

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
    if (!test_docs::InstallStyleClasses() || !test_docs::InstallObjectClasses()) Fail("the classes were refused", -1);
    test_docs::InstallModelServices();
}

using Words = std::vector<DWORD>;
using test_docs::CreateStyle;
using test_docs::UseCount;

// A new table with the styles that the seeds name, made in the order the
// object kinds' tests make them so that the ids agree: a fill, a pen, a
// text and a blank text.
IMorStyleTable* NewTable(std::vector<LONG>& ids)
{
    IMorStyleTable* table = nullptr;
    if (FAILED(KmfCreateInstance(CLSID_CStyleTable, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyleTable,
                                 reinterpret_cast<void**>(&table))))
        Fail("no style table", -1);
    ids.push_back(CreateStyle(table, CLSID_CFillStyle, test_docs::Packed([](void* b, UINT n) {
                                  return stylePackSolidFill(b, n, RGB(1, 2, 3), STYLEREC_FILL, FALSE);
                              })));
    ids.push_back(CreateStyle(table, CLSID_CPenStyle, test_docs::Packed([](void* b, UINT n) {
                                  return stylePackPen(b, n, kSolidPatternWord, kSolidPatternWord, 20, RGB(4, 5, 6),
                                                      PENJOIN_ROUND, PENCAP_ROUND, 4, 0, 0.0f, 1.0f, -1, -1, 0);
                              })));
    ids.push_back(CreateStyle(table, CLSID_CTextStyle, test_docs::TextRecord(u"ab")));
    ids.push_back(CreateStyle(table, CLSID_CTextStyle, test_docs::TextRecord(u" ")));
    return table;
}

IMorObject* New(const CLSID& clsid, test_docs::StyleDocument& doc)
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
    test_docs::StyleDocument doc;
    doc.styles = table;
    std::vector<LONG> before;
    for (LONG id : ids) before.push_back(UseCount(doc.styles, id));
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
        if (UseCount(doc.styles, ids[k]) != before[k]) Fail("keeps or loses uses of a style", -1);
    return 0;
}
