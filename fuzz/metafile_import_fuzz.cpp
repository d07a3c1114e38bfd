// Metafile records (kind 57) come from files, the clipboard and other
// processes: the import must take any bits without reading past them,
// dividing by zero or leaving objects behind, through the record reader,
// the Windows metafile conversion and every converter, and every record it
// sends must hold together.
//
// Input: one option byte, then the bits.
//   bit 0: the bits are an enhanced metafile (else a Windows metafile)
//   bit 1: the bits are a file for the import filter (placeable header or
//          enhanced header), which builds the record itself
//   bits 2-4: the frame the picture fills
// Without bit 1 the record's sizes are made to agree with the bits, so the
// import runs on them.
#include "metafile_filter.h"
#include "kmf/exchange/metaimport_install.h"
#include "kmf/records/metafile_record.h"
#include "kmf/records/styles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" const int KvFuzzReplayRuns = 300;

// The filter's objects count in the module's lock; the target has no module.
namespace iepack {
void ModuleLock(bool) {}
} // namespace iepack

namespace {

// Numbers the styles as a document would and checks every record it gets.
class CheckingReceiver final : public IMorCommandProcessor {
public:
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD, void*) override
    {
        if (!record || record->cbSize < 28) std::abort();
        const DWORD size = record->cbSize;
        const DWORD refs = record->nRefs;
        if (refs) {
            if (refs > 64) std::abort();
            if (record->dwRefIds < 28 || record->dwRefIds + 4ull * refs > size) std::abort();
            if (record->dwRefSlots < 28 || record->dwRefSlots + 4ull * refs > size) std::abort();
        }
        // Every byte of the record is readable.
        const auto* bytes = reinterpret_cast<const uint8_t*>(record);
        uint32_t sum = 0;
        for (DWORD i = 0; i < size; ++i) sum += bytes[i];
        (void)sum;
        const DWORD kind = record->dwKind & TRANSPORT_KIND_MASK;
        if (kind >= STYLEREC_FILL && kind <= STYLEREC_TEXT) record->nRecordId = next++;
        if (++count > 2000000) std::abort();
        return S_OK;
    }
    STDMETHODIMP CreateContext(void**, LONG_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP FreeContext(void*) override { return E_NOTIMPL; }
    STDMETHODIMP SetContextOption(void*, int, LONG_PTR) override { return E_NOTIMPL; }
    LONG next = 1;
    size_t count = 0;
};

constexpr RECT kFrames[8] = {
    {0, 0, 100000, 100000}, {0, 0, 64000, 1000}, {0, 0, 100, 50},          {0, 0, 1, 1},
    {5000, 7000, 0, 0},     {0, 0, 0, 0},        {-100000, -5, 100000, 5}, {0, 0, 2000000000, 2000000000},
};

std::vector<DWORD> RecordOf(const uint8_t* bits, size_t size, bool enhanced, RECT frame)
{
    std::vector<DWORD> words((kMetafileRecordHead + size + 3) / 4, 0);
    auto* r = reinterpret_cast<tagMORMETAFILERECORD*>(words.data());
    r->head.cbSize = static_cast<DWORD>(kMetafileRecordHead + size);
    r->head.dwKind = OBJREC_METAFILE;
    r->head.nRecordId = -1;
    r->frame.pt[0] = POINT{frame.left, frame.top};
    r->frame.pt[1] = POINT{frame.right, frame.top};
    r->frame.pt[2] = POINT{frame.right, frame.bottom};
    r->frame.pt[3] = POINT{frame.left, frame.bottom};
    r->bEnhanced = enhanced ? 1 : 0;
    r->cbBits = static_cast<DWORD>(size);
    auto* out = reinterpret_cast<uint8_t*>(words.data()) + kMetafileRecordHead;
    std::memcpy(out, bits, size);
    // The metafile's own size made to agree, so that the import runs.
    if (enhanced && size >= 52) {
        const uint32_t n = static_cast<uint32_t>(size);
        std::memcpy(out + 48, &n, 4);
    } else if (!enhanced && size >= 10) {
        const uint32_t n = static_cast<uint32_t>(size / 2);
        std::memcpy(out + 6, &n, 4);
        r->cbBits = static_cast<DWORD>(size & ~size_t{1});
        r->head.cbSize = kMetafileRecordHead + r->cbBits;
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t options = data[0];
    const uint8_t* bits = data + 1;
    const size_t n = size - 1;
    std::vector<DWORD> record;
    if (options & 2) {
        record = iepack::MetafileRecordOfFile(bits, n);
        if (record.empty()) return 0;
    } else {
        record = RecordOf(bits, n, options & 1, kFrames[(options >> 2) & 7]);
    }
    CheckingReceiver receiver;
    int context = 0;
    kmf::ImportMetafileRecord(&receiver, reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data()), 0x10, &context);
    return 0;
}
