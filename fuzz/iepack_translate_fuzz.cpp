// The export library reads the metafile the core wrote, and any file a
// caller names: its player must walk any bits through the record reader
// without reading past them, refuse what is damaged, and leave no GDI
// objects behind, into every writer.
//
// Input: one option byte (its low two bits choose PDF, EPS, DXF or HP-GL),
// then the file's bytes (with or without a placeable header).
#include "translate_internal.h"

#include "iepack/translate.h"
#include "win/gdi.h"
#include "win/gdi_testing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    static constexpr iepack::TargetFormat kFormats[] = {iepack::TargetFormat::Pdf, iepack::TargetFormat::Eps,
                                                        iepack::TargetFormat::Dxf, iepack::TargetFormat::Hpgl};
    const iepack::TargetFormat format = kFormats[data[0] & 3];
    // Exactly the input, so that a read past it is a read past the allocation.
    std::vector<std::uint8_t> bits(data + 1, data + size);
    // The stock objects exist once made: made here before counting.
    static const bool stockMade = GetStockObject(SYSTEM_FONT) != nullptr;
    (void)stockMade;
    const int before = kvGdiHandleCount();
    iepack::StringOutput out;
    const HRESULT hr = iepack::translateBits(bits.empty() ? nullptr : bits.data(), bits.size(), format, out);
    if (hr != S_OK && hr != IEPACK_E_METAFILE && hr != IEPACK_E_WRITE) {
        std::fprintf(stderr, "iepack fuzz: unexpected result %08x\n", static_cast<unsigned>(hr));
        std::abort();
    }
    if (hr == S_OK && out.bytes.empty()) {
        std::fprintf(stderr, "iepack fuzz: success without output\n");
        std::abort();
    }
    if (kvGdiHandleCount() != before) {
        std::fprintf(stderr, "iepack fuzz: GDI objects left behind (%d, then %d)\n", before, kvGdiHandleCount());
        std::abort();
    }
    return 0;
}
