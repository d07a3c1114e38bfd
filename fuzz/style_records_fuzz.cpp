// Style records arrive from files, the clipboard and other documents: the
// check must refuse or pass them without reading outside them, and a record
// it passes must be taken safely by every style class. A style that took a
// record packs it so that the pack, taken again, packs to the same bytes.
#include "kmf/guids.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "kbl32c.h"
#include "win/com.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const CLSID* const kClasses[] = {&CLSID_CFillStyle,   &CLSID_CFillStyle2,  &CLSID_CPenStyle,
                                 &CLSID_CShadowStyle, &CLSID_CBitmapStyle, &CLSID_CArrowStyle};

// A document's table with one style of its own, the bitmap 25 that the
// seeds' bitmap fill names.
IMorStyleTable* Table()
{
    static IMorStyleTable* table = [] {
        IMorStyleTable* made = nullptr;
        if (FAILED(KmfCreateInstance(CLSID_CStyleTable, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyleTable,
                                     reinterpret_cast<void**>(&made))))
            std::abort();
        const short image = KBLCreateImage(2, 2, 24);
        std::vector<DWORD> record(16);
        stylePackBitmap(record.data(), 64, image);
        LONG id = -1;
        IMorStyle* style = nullptr;
        made->CreateStyle(CLSID_CBitmapStyle, &id, &style);
        style->Apply(reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data()));
        style->Release();
        LONG published = -1;
        made->EditStyle(id, &published, nullptr, FALSE);
        KBLDeleteImage(image);
        return made;
    }();
    return table;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "style records: %s\n", what);
    std::abort();
}

// Names the class and both packs, then stops.
[[noreturn]] void Mismatch(const CLSID& clsid, const std::vector<DWORD>& first, const std::vector<DWORD>& second,
                           const char* what = "packs differently after a round trip")
{
    int index = 0;
    while (index < 5 && *kClasses[index] != clsid) ++index;
    std::fprintf(stderr, "style records: class %d: %s\n", index, what);
    for (const std::vector<DWORD>* pack : {&first, &second}) {
        for (DWORD w : *pack) std::fprintf(stderr, " %08x", static_cast<unsigned>(w));
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

std::vector<DWORD> PackOf(IMorStyle* style, DWORD kind)
{
    UINT size = 0;
    if (style->GetPackSize(kind, &size) != S_OK) return {};
    std::vector<DWORD> record(size / 4 + 2, 0);
    if (style->Pack(kind, size, reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data())) != S_OK)
        Fail("a style does not pack into the size it gave");
    // Only the record's own bytes count.
    record.resize((size + 3) / 4);
    if (size % 4) std::memset(reinterpret_cast<BYTE*>(record.data()) + size, 0, record.size() * 4 - size);
    return record;
}

// Applies the record to a new style of the class; on success the style's
// pack must round-trip.
void Take(const CLSID& clsid, const tagMORTRANSPORTHEADER* record, bool roundTrip)
{
    IMorStyleTable* table = Table();
    LONG id = -1;
    IMorStyle* style = nullptr;
    if (FAILED(table->CreateStyle(clsid, &id, &style))) std::abort();
    const HRESULT hr = style->Apply(record);
    if (hr == S_OK && roundTrip) {
        const DWORD kind = clsid == CLSID_CBitmapStyle ? STYLEPACK_CARRY_IMAGE : 0;
        const std::vector<DWORD> first = PackOf(style, kind);
        if (!first.empty()) {
            if (styleCheckRecord(first.data(), UINT(first.size() * 4), 0) != S_OK)
                Mismatch(clsid, first, {}, "the check refuses what the style packed");
            LONG again = -1;
            IMorStyle* copy = nullptr;
            if (FAILED(table->CreateStyle(clsid, &again, &copy))) std::abort();
            if (copy->Apply(reinterpret_cast<const tagMORTRANSPORTHEADER*>(first.data())) != S_OK)
                Fail("a style refuses what a style of its class packed");
            const std::vector<DWORD> second = PackOf(copy, kind);
            if (second != first) Mismatch(clsid, first, second);
            copy->Release();
            table->ReleaseStyle(again);
        }
    }
    void* data = nullptr;
    style->GetData(&data);
    style->Release();
    table->ReleaseStyle(id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20)) return 0;
    // Records are blocks of 32-bit words; copy into an aligned block.
    std::vector<DWORD> block(size ? (size + 3) / 4 : 1, 0);
    std::memcpy(block.data(), data, size);
    const auto* record = reinterpret_cast<const tagMORTRANSPORTHEADER*>(block.data());
    const UINT available = static_cast<UINT>(size);
    styleCheckRecord(record, available, STYLECHECK_FOREIGN);
    if (styleCheckRecord(record, available, 0) == S_OK)
        for (const CLSID* clsid : kClasses) Take(*clsid, record, true);

    // A caller of Apply vouches for the record's size word: the styles' own
    // checks within it, the name left out.
    if (size >= 32 && record->cbSize <= size) {
        std::vector<DWORD> nameless = block;
        nameless[7] = 0;
        for (const CLSID* clsid : kClasses)
            Take(*clsid, reinterpret_cast<const tagMORTRANSPORTHEADER*>(nameless.data()), false);
    }
    return 0;
}
