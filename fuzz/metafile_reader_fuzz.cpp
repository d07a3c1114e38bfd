// Metafiles arrive from files, the clipboard and imported documents: the
// record reader must walk any bits without reading past them, and playback of
// whatever it hands out must neither crash nor leave objects behind.
//
// Input: one option byte (bit 0: through the placeable header path of a
// Windows metafile file; bits 1-3: the output rectangle), then the bits.
#include "win/gdi.h"
#include "win/gdi_testing.h"
#include "win/metafile.h"
#include "win/metafile_reader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Each input may play a picture twice into a DC: fewer replays keep the test
// near a second.
extern "C" const int KvFuzzReplayRuns = 1200;

namespace {

HDC TheDc()
{
    static HDC dc = [] {
        HDC d = CreateCompatibleDC(nullptr);
        SelectObject(d, CreateCompatibleBitmap(d, 32, 32));
        return d;
    }();
    return dc;
}

INT CALLBACK PlayEach(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, INT n, LPARAM)
{
    PlayEnhMetaFileRecord(hdc, table, record, static_cast<UINT>(n));
    return 1;
}

// Every field read through the record is checked; reading all of a record's
// words, and its largest spans, must stay inside it.
void Walk(kvmeta::Reader& reader)
{
    kvmeta::Record r;
    std::size_t records = 0;
    while (reader.next(r)) {
        if (r.size() < 6 || !r.data()) std::abort();
        std::uint32_t sum = 0;
        for (std::size_t off = 0; off + 4 <= r.size(); off += 4) sum += r.u32(off);
        if (r.bad()) std::abort(); // reads inside the record never fail
        (void)r.u32(r.size() - 3);
        if (!r.bad()) std::abort(); // and one that overlaps its end always does
        if (r.span(0, r.size() + 1, 1) || r.span(8, SIZE_MAX / 2, 4)) std::abort();
        (void)sum;
        if (++records > (1u << 20)) std::abort(); // each record takes at least six bytes
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::uint8_t options = data[0];
    ++data;
    --size;
    // Exactly the input, so that a read past it is a read past the allocation.
    std::vector<std::uint8_t> bits(data, data + size);
    const std::uint8_t* p = bits.empty() ? nullptr : bits.data();

    kvmeta::Reader reader(p, bits.size());
    Walk(reader);
    reader.rewind();
    Walk(reader);

    HDC dc = TheDc();
    const int before = kvGdiHandleCount();
    const int k = (options >> 1) & 7;
    const RECT rc{k - 4, 2 - k, 8 + 3 * k, 30 - 2 * k};
    if (reader.format() == kvmeta::Reader::Format::Emf) {
        if (HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), p)) {
            ENHMETAHEADER h;
            GetEnhMetaFileHeader(emf, sizeof h, &h);
            PlayEnhMetaFile(dc, emf, &rc);
            EnumEnhMetaFile(dc, emf, PlayEach, nullptr, &rc);
            DeleteEnhMetaFile(emf);
        }
    } else if (reader.format() == kvmeta::Reader::Format::Wmf) {
        if (options & 1) {
            // The placeable header's checks, then the picture as an
            // enhanced metafile, as the clipboard hands it over.
            kvmeta::PlaceableHeader ph;
            kvmeta::PlaceableHeader::read(p, bits.size(), ph);
            const METAFILEPICT pict{MM_ANISOTROPIC, 1 + ph.right % 3000, 1 + ph.bottom % 3000, nullptr};
            if (HENHMETAFILE emf = SetWinMetaFileBits(static_cast<UINT>(reader.size()), reader.bits(), dc, &pict)) {
                PlayEnhMetaFile(dc, emf, &rc);
                DeleteEnhMetaFile(emf);
            }
        } else if (HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(reader.size()), reader.bits())) {
            PlayMetaFile(dc, mf);
            DeleteMetaFile(mf);
        }
    }
    if (kvGdiHandleCount() != before) std::abort(); // playback left objects behind
    return 0;
}
