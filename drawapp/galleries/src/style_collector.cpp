// The style collector: checked copies of the records the core sends, and
// their decoding into colour, fill, pen and shadow values.
#include "galleries/style_collector.h"

#include "galleries/style_values.h"

#include "kbl32c.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/styles.h"
#include "kmf/records/import_job.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "win/hglobal_storage.h"
#include "win/interlocked.h"
#include "win/memory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Degrees in a radian, as the values keep their angles.
constexpr double kRadiansToDegrees = 57.29577951308232;
// More stops than any gradient editor makes.
constexpr INT kMaxFillStops = 1024;

using Record = tagMORTRANSPORTHEADER;
using U64 = unsigned long long;

// Every byte offset in the decoders counts from the start of the record head, not from the body
// behind it.
const BYTE* bytesOf(const Record* r)
{
    return reinterpret_cast<const BYTE*>(r);
}

// Offsets of every read lie inside the record: the check on arrival
// (checkRecord) holds each kind to its minimum size.
template <class T>
T field(const Record* r, DWORD offset)
{
    // Copied out instead of read through a cast pointer, so T needs no particular alignment at the
    // offset and no aliasing rule is broken.
    T v;
    std::memcpy(&v, bytesOf(r) + offset, sizeof v);
    return v;
}

// The kind shares its word with other bits, so dwKind must not be compared directly; comparisons
// go through this mask.
DWORD kindOf(const Record* r)
{
    return r->dwKind & TRANSPORT_KIND_MASK;
}

// Whole 4-byte words inside the record from the end of the head on.
bool arrayInside(DWORD offset, U64 count, DWORD size)
{
    // The sum is done in 64 bits so that it cannot wrap: a count of 0x40000000 times 4 is 0 in 32
    // bits and would seem to fit any record.
    return offset >= sizeof(Record) && offset % 4 == 0 && U64(offset) + 4 * count <= size;
}

// The smallest size that lets the decoders read their fixed offsets without further checks. Zero
// doubles as the mark of a kind that is not kept, so a kind added to a decoder needs a line here
// too, or ProcessRecord skips its records while still returning S_OK.
DWORD minimumSize(DWORD kind)
{
    switch (kind) {
    case STYLEREC_FILL:
    case STYLEREC_TRANSPARENCY: return kFillRecordSize;
    case STYLEREC_PEN: return kPenRecordSize;
    case STYLEREC_SHADOW: return kShadowRecordSize;
    case STYLEREC_BITMAP: return kBitmapRecordSize;
    case STYLEREC_ARROW: return sizeof(tagMORSTYLEHEADER) + sizeof(tagMORARROWDATA);
    case STYLEREC_APPLYCOLOR: return kApplyColorRecordSize;
    case STYLEREC_APPLYSTYLES: return sizeof(Record);
    default: return 0;
    }
}

bool keptKind(DWORD kind)
{
    return minimumSize(kind) != 0;
}

// The whole record against its own size word: the head's arrays, then the
// style layouts as the core checks records from outside.
HRESULT checkRecord(Record* r, bool foreign)
{
    // Expects a private, writable copy of at least cbSize bytes, because the name offset is
    // cleared in it below.
    const DWORD size = r->cbSize;
    const DWORD kind = kindOf(r);
    // First of all, since the reads after it rely on the fixed part of the kind being there.
    if (size < minimumSize(kind)) return E_INVALIDARG;
    if (r->nRefs > kMaxStyleRefSlots) return E_INVALIDARG;
    // Both arrays have nRefs entries of 4 bytes each. With no references their offsets are not
    // looked at and may hold anything.
    if (r->nRefs && (!arrayInside(r->dwRefIds, r->nRefs, size) || !arrayInside(r->dwRefSlots, r->nRefs, size)))
        return E_INVALIDARG;
    // These two kinds are done here: the style header written to and checked below belongs to the
    // other kinds.
    if (kind == STYLEREC_APPLYCOLOR || kind == STYLEREC_APPLYSTYLES) return S_OK;
    // A record in this form holds an image handle instead of pixels, and such a number is accepted
    // only from a sender that is not foreign.
    if (kind == STYLEREC_BITMAP && r->dwVersion == BITMAPREC_HANDLE && foreign) return E_INVALIDARG;
    // The copy ends at the size word: a name behind it was not taken.
    reinterpret_cast<tagMORSTYLEHEADER*>(r)->dwName = 0;
    // Whatever the reason for the failure, the caller sees the one code.
    return FAILED(styleCheckRecord(r, size, foreign ? STYLECHECK_FOREIGN : 0)) ? E_INVALIDARG : S_OK;
}

// A new image of the pixels a version-1 bitmap record carries (checked).
short imageFromRecord(const Record* r)
{
    // Returns an image the caller must delete, or 0. The offsets dwColors and dwBits in the head
    // count from the start of the image block, not from the start of the record.
    tagMORBITMAPIMAGE head;
    std::memcpy(&head, bytesOf(r) + kBitmapRecordImage, sizeof head);
    const BYTE* block = bytesOf(r) + kBitmapRecordImage;
    const short image = KBLCreateImage(head.nWidth, head.nHeight, head.nBitsPerPixel);
    if (!image) return 0;
    // The new image's own size must equal the byte count in the record, because the copy at the
    // end writes cbBits bytes straight into its buffer.
    if (KBLSizeImage(image) != head.cbBits || !KBLGetBits(image)) {
        KBLDeleteImage(image);
        return 0;
    }
    // Palette entries lie 4 bytes apart, so entry 3 is read at dwColors + 12. An image without a
    // palette has nColors 0 and skips the loop.
    for (DWORD i = 0; i < head.nColors; ++i) {
        COLORREF c;
        std::memcpy(&c, block + head.dwColors + 4 * i, sizeof c);
        KBLSetColorToPalette(image, static_cast<int>(i), c);
    }
    std::memcpy(KBLGetBits(image), block + head.dwBits, head.cbBits);
    return image;
}

// Only the low 16 bits of the handle word count. They go through WORD to short, so a handle with
// its top bit set comes back as the same negative number.
short recordImage(const Record* r)
{
    return static_cast<short>(field<WORD>(r, kBitmapRecordHandle));
}

void setRecordImage(Record* r, short image)
{
    // The cast to WORD keeps the sign from spreading into the upper half: handle -2 is stored as
    // 0x0000FFFE, and recordImage reads it back as -2.
    const DWORD word = static_cast<WORD>(image);
    std::memcpy(reinterpret_cast<BYTE*>(r) + kBitmapRecordHandle, &word, sizeof word);
}

// Takes the offset of a colour inside the record, so the same code serves fills, gradient stops,
// pens, shadows and the apply-colour record.
CColor colourOf(const Record* r, DWORD offset)
{
    const tagRECORDCOLOR rc = field<tagRECORDCOLOR>(r, offset);
    // A record names its palette by number, which means nothing here: the
    // colour stands by its own value.
    tagCOLORDATALITE lite{};
    lite.type = static_cast<decltype(lite.type)>(rc.nType);
    lite.value = rc.crValue;
    lite.palette = nullptr;
    CColor c;
    c.SetCDLite(&lite);
    return c;
}

// Plus 0.5 and truncated; values from outside may lie beyond any int (or
// be no number), which the value's fields hold at their ends (or 0).
int rounded(double v)
{
    // Truncation goes toward zero, so the two signs differ: 49.6 becomes 50.1 and then 50, while
    // -49.6 becomes -49.1 and then -49.
    v += 0.5;
    // Only a NaN differs from itself. It must be caught here, as both range tests below are false
    // for it.
    if (!(v == v)) return 0;
    // The ends are tested before the cast because converting a double outside the range of int is
    // undefined.
    if (v >= 2147483647.0) return std::numeric_limits<int>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

float toFloat(double v)
{
    // The NaN test comes before the clamp, which would hand a NaN through. Infinities end at the
    // largest finite float of their sign.
    if (!(v == v)) return 0.0f;
    return static_cast<float>(
        std::clamp(v, double(-std::numeric_limits<float>::max()), double(std::numeric_limits<float>::max())));
}

// The id and slot arrays run in parallel: entry i here belongs to entry i of refSlot. The caller
// keeps i below nRefs, the count for which checkRecord tested both arrays.
LONG refId(const Record* r, DWORD i)
{
    return field<LONG>(r, r->dwRefIds + 4 * i);
}

DWORD refSlot(const Record* r, DWORD i)
{
    return field<DWORD>(r, r->dwRefSlots + 4 * i);
}

IMorDataTransfer* transportTransfer()
{
    // The transfer interface comes back with a reference that the caller releases; the document
    // pointer itself is not released here.
    IUnknown* transport = KmfGetTransportDocumentNR();
    IMorDataTransfer* transfer = nullptr;
    if (!transport || FAILED(transport->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer))) ||
        !transfer)
        return nullptr;
    return transfer;
}

// The private block of a data object, or a style file, through the native
// filter into a new collector.
CStyleCollector* importDataObject(IDataObject* data)
{
    // On success the caller gets the reference taken below and gives it back through
    // ReleaseStyleCollector. Any other outcome returns null with nothing left to release.
    IMorDataTransfer* transfer = transportTransfer();
    if (!transfer) return nullptr;
    // Built as foreign, so ProcessRecord refuses bitmap records that hold a bare handle and has
    // the layouts checked with STYLECHECK_FOREIGN.
    auto* collector = new (std::nothrow) CStyleCollector(true);
    if (!collector) {
        transfer->Release();
        return nullptr;
    }
    collector->AddRef();
    // Progress and job live on the stack, which works because CNullProgress never deletes itself
    // when its count falls.
    CNullProgress progress;
    tagMorImportJob job{};
    FORMATETC format{StylePrivateFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Only S_OK goes on to the import. Another success code opened a job that will not be run, so
    // it is closed; after a failure there is no job to close.
    HRESULT hr = transfer->OpenImportDataObject(nullptr, data, &progress, &job, &format);
    if (hr == S_OK)
        hr = transfer->RunImport(&job, collector, nullptr, nullptr, nullptr, 0);
    else if (SUCCEEDED(hr))
        transfer->CloseImport(&job);
    transfer->Release();
    // Any code but S_OK from opening or running drops the collector, along with the records it may
    // already have taken.
    if (hr != S_OK) {
        collector->Release();
        return nullptr;
    }
    return collector;
}

} // namespace

// ---- the collector ----

CStyleCollector::CStyleCollector(bool foreign) : m_foreign(foreign) {}

CStyleCollector::~CStyleCollector()
{
    // Stored bitmap records own the image whose handle they carry. Values decoded from them hold
    // separate images, so they outlive the collector.
    for (auto& copy : m_records) {
        auto* r = reinterpret_cast<Record*>(copy.data());
        if (kindOf(r) == STYLEREC_BITMAP && recordImage(r)) {
            const short image = recordImage(r);
            // The handle leaves the record before the image goes, so that no record names a
            // deleted image.
            setRecordImage(r, 0);
            KBLDeleteImage(image);
        }
    }
}

STDMETHODIMP CStyleCollector::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMorCommandProcessor) {
        *out = static_cast<IMorCommandProcessor*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CStyleCollector::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CStyleCollector::Release()
{
    // The count is kept in a local because the object, and m_refs with it, is gone after the
    // delete.
    const LONG left = InterlockedDecrement(&m_refs);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// The way in for records during RunImport. The other two arguments have no effect on how a record
// is stored.
STDMETHODIMP CStyleCollector::Execute(tagMORTRANSPORTHEADER* record, DWORD, void*)
{
    return ProcessRecord(record);
}

STDMETHODIMP CStyleCollector::CreateContext(void** context, LONG_PTR)
{
    // The collector serves as its own context. Nothing is allocated and no reference is added,
    // which is why FreeContext has nothing to undo.
    if (context) *context = this;
    return S_OK;
}

STDMETHODIMP CStyleCollector::FreeContext(void*)
{
    return S_OK;
}

STDMETHODIMP CStyleCollector::SetContextOption(void*, int, LONG_PTR)
{
    return S_OK;
}

// Takes one record in five steps: filter by kind, copy, check the copy, give it an image of its
// own, store it. The sender must provide cbSize readable bytes. The record is not referred to
// after the call, so the sender may free or reuse it.
HRESULT CStyleCollector::ProcessRecord(const tagMORTRANSPORTHEADER* record)
{
    if (!record || record->cbSize < sizeof(Record)) return E_INVALIDARG;
    // The placement record of an import and kinds no decoder reads.
    if (!keptKind(kindOf(record))) return S_OK;
    std::vector<DWORD> copy;
    try {
        // Words instead of bytes keep the copy aligned for the record structures. The size is
        // rounded up, with the spare bytes zero: 70 bytes take (70 + 3) / 4 = 18 words, or 72
        // bytes.
        copy.assign((U64(record->cbSize) + 3) / 4, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy.data(), record, record->cbSize);
    auto* r = reinterpret_cast<Record*>(copy.data());
    // The check works on the copy since it also clears the name offset, and the sender's record is
    // const.
    if (FAILED(checkRecord(r, m_foreign))) return E_INVALIDARG;
    if (kindOf(r) == STYLEREC_BITMAP) {
        // The collector's own image, whoever owns the sender's.
        const short image =
            r->dwVersion == BITMAPREC_IMAGE ? imageFromRecord(r) : KBLCreateImageFrom(recordImage(r), 1);
        if (!image) return r->dwVersion == BITMAPREC_IMAGE ? E_OUTOFMEMORY : E_INVALIDARG;
        // From here on a stored bitmap record carries a handle even if it arrived with pixels,
        // whatever its version says. The destructor and GetFillSlot rely on that and never look at
        // the version.
        setRecordImage(r, image);
    }
    try {
        // Moving a vector keeps its buffer, so pointers to stored records stay valid when
        // m_records grows.
        m_records.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        // When push_back throws, the copy has not been moved yet, so r still points at it. The new
        // image belongs to no stored record and has to be deleted here.
        if (kindOf(r) == STYLEREC_BITMAP) KBLDeleteImage(recordImage(r));
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Searches in order of arrival, so the first record of a kind wins over later ones. The pointer
// belongs to the collector and must not be used after its release.
const tagMORTRANSPORTHEADER* CStyleCollector::FindRecordByKind(DWORD kind) const
{
    for (const auto& copy : m_records) {
        const auto* r = reinterpret_cast<const Record*>(copy.data());
        if (kindOf(r) == kind) return r;
    }
    return nullptr;
}

// Ids are not checked for duplicates on arrival; if two records share one, the earlier is found.
const tagMORTRANSPORTHEADER* CStyleCollector::FindRecordById(LONG id) const
{
    for (const auto& copy : m_records) {
        const auto* r = reinterpret_cast<const Record*>(copy.data());
        if (r->nRecordId == id) return r;
    }
    return nullptr;
}

// Has three outcomes that callers must tell apart: S_OK with a record, S_OK with null for a slot
// that is explicitly empty, and E_FAIL when there is no apply-styles record, the slot is not
// listed or its id matches no record.
HRESULT CStyleCollector::FindSlotRecord(DWORD slot, const tagMORTRANSPORTHEADER** record) const
{
    *record = nullptr;
    const Record* apply = FindRecordByKind(STYLEREC_APPLYSTYLES);
    if (!apply) return E_FAIL;
    for (DWORD i = 0; i < apply->nRefs; ++i) {
        if (refSlot(apply, i) != slot) continue;
        const LONG id = refId(apply, i);
        // The id -1 means the style is set to nothing, which is an answer and not an error.
        // GetFillSlot turns it into FILL_NONE, and GetPen and GetShadow into their defaults.
        if (id == -1) return S_OK;
        *record = FindRecordById(id);
        return *record ? S_OK : E_FAIL;
    }
    return E_FAIL;
}

HRESULT CStyleCollector::GetColor(CColor* colour, int* noColor) const
{
    // A single colour comes in its own record kind, so the slots of the apply-styles record play
    // no part here.
    const Record* r = FindRecordByKind(STYLEREC_APPLYCOLOR);
    if (!r || !colour || !noColor) return E_FAIL;
    // When the colour is to be removed, only noColor is set and the colour argument keeps its old
    // value.
    if (field<DWORD>(r, offsetof(tagMORAPPLYCOLORRECORD, dwTarget)) & APPLYCOLOR_REMOVE) {
        *noColor = 1;
        return S_OK;
    }
    *noColor = 0;
    *colour = colourOf(r, offsetof(tagMORAPPLYCOLORRECORD, color));
    return S_OK;
}

// Decodes fills and transparencies alike, since both kinds share one layout. Some checks come
// after the first writes, so the value is to be used only when the call succeeds.
HRESULT CStyleCollector::GetFillSlot(CFillValue* fill, DWORD slot) const
{
    if (!fill) return E_FAIL;
    const Record* r = nullptr;
    if (FAILED(FindSlotRecord(slot, &r))) return E_FAIL;
    if (!r) {
        fill->m_nType = FILL_NONE;
        return S_OK;
    }
    const DWORD kind = kindOf(r);
    if (kind != STYLEREC_FILL && kind != STYLEREC_TRANSPARENCY) return E_FAIL;
    const INT type = field<INT>(r, 36);
    // The range is tested before the type goes into the value, which also means the default branch
    // below sees only the gradient types.
    if (type < FILL_NONE || type > FILL_BITMAP) return E_FAIL;
    const Record* bitmap = nullptr;
    if (type == FILL_BITMAP) {
        // A bitmap fill names its image record through the reference in slot 0. The first such
        // reference decides, and one that leads to no record fails the whole fill.
        for (DWORD i = 0; i < r->nRefs && !bitmap; ++i)
            if (refSlot(r, i) == 0) {
                bitmap = FindRecordById(refId(r, i));
                if (!bitmap) return E_FAIL;
            }
        if (!bitmap || kindOf(bitmap) != STYLEREC_BITMAP) return E_FAIL;
    }
    fill->m_nType = type;
    fill->m_bTransformWithObject = field<INT>(r, 40) & 1;
    // The bytes from 44 on mean different things by type: a colour for a solid fill, the tile flag
    // and tile size for a bitmap, the number and place of the stops for a gradient.
    switch (type) {
    case FILL_NONE: break;
    case FILL_SOLID: fill->m_Color = colourOf(r, 44); break;
    case FILL_BITMAP: {
        // A second copy, because the record's image is deleted together with the collector.
        const short image = KBLCreateImageFrom(recordImage(bitmap), 1);
        if (!image) return E_FAIL;
        fill->SetBitmap(image);
        if (field<INT>(r, 44) & 1) {
            fill->m_bTile = 1;
            fill->m_nTileWidth = field<INT>(r, 48);
            fill->m_nTileHeight = field<INT>(r, 52);
        }
        break;
    }
    default: {
        // Centres are fractions in the record and percentages in the value: 0.25 becomes 25. The
        // angle goes from radians to whole degrees: 1.5708 becomes 90.
        fill->m_nCenterX = rounded(100.0 * field<float>(r, 52));
        fill->m_nCenterY = rounded(100.0 * field<float>(r, 56));
        fill->m_nAngle = rounded(field<float>(r, 60) * kRadiansToDegrees);
        fill->m_nSteps = field<INT>(r, 64);
        // The stop array was checked against the body on arrival.
        const INT stops = field<INT>(r, 44);
        // Each stop is inserted in order: a block of millions would take
        // the time of their square.
        if (stops > kMaxFillStops) return E_FAIL;
        // The stop offset counts from the body at byte 32. With an offset of 40 the stops begin at
        // 72; stop 2 is then at 72 + 32 = 104, with its colour there and its position at 116.
        const DWORD at = 32 + field<DWORD>(r, 48);
        fill->ClearStops();
        for (INT i = 0; i < stops; ++i) {
            const DWORD stop = at + 16 * static_cast<DWORD>(i);
            // Positions become whole percentages held to 0 to 100, so 1.2 gives 100. The clamp
            // also keeps a negative number from turning into a huge one in the unsigned cast.
            const int position = std::clamp(rounded(100.0 * field<float>(r, stop + 12)), 0, 100);
            fill->InsertStop(colourOf(r, stop), static_cast<unsigned>(position), FALSE);
        }
        break;
    }
    }
    return S_OK;
}

// An empty pen slot succeeds and leaves the defaults set below, which describe no pen. A slot
// holding another kind of record fails before the value is touched.
HRESULT CStyleCollector::GetPen(CLineValue* pen) const
{
    if (!pen) return E_FAIL;
    const Record* r = nullptr;
    if (FAILED(FindSlotRecord(STYLESLOT_PEN, &r))) return E_FAIL;
    if (r && kindOf(r) != STYLEREC_PEN) return E_FAIL;
    const Record* arrows[2] = {};
    for (DWORD i = 0; r && i < r->nRefs; ++i) {
        const DWORD role = refSlot(r, i);
        // Role 0 is the first arrow handed to SetArrows and role 1 the second; other roles are
        // ignored. If a role is repeated, the last reference counts.
        if (role > 1) continue;
        const Record* a = FindRecordById(refId(r, i));
        // A missing or wrong arrow record only costs the pen that arrow; the rest of the pen is
        // still decoded.
        arrows[role] = a && kindOf(a) == STYLEREC_ARROW ? a : nullptr;
    }
    pen->m_bNoPen = 1;
    pen->m_nWidth = 0;
    pen->m_Color = CColor(RGB(0, 0, 0));
    pen->m_nJoin = PENJOIN_BEVEL;
    pen->m_nCap = PENCAP_FLAT;
    pen->m_nMiterLimit = 2;
    pen->m_fCalligraphyAngle = 0;
    pen->m_nCalligraphyStretch = 100;
    pen->m_dwPattern1 = pen->m_dwPattern2 = 0;
    pen->SetArrows(nullptr, 0, nullptr, 0);
    pen->m_fStartArrowWidth = pen->m_fEndArrowWidth = 0;
    if (!r) return S_OK;
    pen->m_dwPattern1 = field<DWORD>(r, 80);
    pen->m_dwPattern2 = field<DWORD>(r, 84);
    // A pattern with no bits in either word draws nothing and so counts as no pen. DragPenStyle
    // applies the same rule when it picks its cursor.
    pen->m_bNoPen = pen->m_dwPattern1 == 0 && pen->m_dwPattern2 == 0 ? 1 : 0;
    pen->m_nWidth = field<INT>(r, 52);
    pen->m_Color = colourOf(r, 56);
    pen->m_bTransformWithObject = field<DWORD>(r, 36) & 1;
    pen->m_nJoin = field<INT>(r, 40);
    pen->m_nCap = field<INT>(r, 44);
    pen->m_nMiterLimit = field<INT>(r, 48);
    pen->m_fCalligraphyAngle = toFloat(field<float>(r, 72) * kRadiansToDegrees);
    pen->m_nCalligraphyStretch = rounded(100.0 * field<float>(r, 76));
    // The packs were validated on arrival; views over copies of them.
    tagFMEGAPPLINE views[2] = {};
    bool open[2] = {false, false};
    std::vector<DWORD> packs[2];
    for (int i = 0; i < 2; ++i) {
        if (!arrows[i]) continue;
        // The outline pack sits inside the arrow data and starts with its own size in bytes, which
        // decides how much is copied.
        const DWORD at = sizeof(tagMORSTYLEHEADER) + offsetof(tagMORARROWDATA, outline);
        const DWORD size = field<DWORD>(arrows[i], at);
        packs[i].assign((U64(size) + 3) / 4, 0);
        std::memcpy(packs[i].data(), bytesOf(arrows[i]) + at, size);
        auto* pack = reinterpret_cast<tagFMEGAPACK*>(packs[i].data());
        // A pack that fails to validate or open leaves its flag false, and the pen goes without
        // that arrow.
        open[i] = fmpplFMegaPackValidate(pack) && fmpplFMegaPackOpenFMPPL(pack, &views[i]);
    }
    // Must come before the views are closed. The packs they look into also end with this method,
    // so the views serve for this call only.
    pen->SetArrows(open[0] ? &views[0] : nullptr, open[0] ? field<float>(arrows[0], 32) : 0,
                   open[1] ? &views[1] : nullptr, open[1] ? field<float>(arrows[1], 32) : 0);
    for (int i = 0; i < 2; ++i)
        if (open[i]) fmpplFMegaPackCloseFMPPL(&views[i]);
    return S_OK;
}

// Follows the same pattern as GetPen: reject a wrong kind first, then set every default, then
// overwrite them from the record if the slot has one.
HRESULT CStyleCollector::GetShadow(CShadowValue* shadow) const
{
    if (!shadow) return E_FAIL;
    const Record* r = nullptr;
    if (FAILED(FindSlotRecord(STYLESLOT_SHADOW, &r))) return E_FAIL;
    if (r && kindOf(r) != STYLEREC_SHADOW) return E_FAIL;
    shadow->m_nType = SHADOWVALUE_NONE;
    shadow->m_bRelative = 1;
    shadow->m_nOffsetX = shadow->m_nOffsetY = 0;
    shadow->m_fRelativeX = shadow->m_fRelativeY = 0;
    shadow->m_fSkew = 0;
    shadow->m_nTransparency = 0;
    shadow->m_nBrightness = 0;
    shadow->m_Color = CColor(RGB(128, 128, 128));
    shadow->m_nBlur = 5000;
    if (!r) return S_OK;
    const DWORD type = field<DWORD>(r, 36);
    // One word holds both the type, in its masked bits, and the flag that says how the two offsets
    // are to be read.
    shadow->m_nType = static_cast<int>(type & SHADOW_TYPE_MASK);
    shadow->m_bRelative = (type & SHADOW_RELATIVE) ? 1 : 0;
    // The same eight bytes are two float fractions when relative, so 0.25 becomes 25, and two
    // integers otherwise. The pair not used keeps its default of 0.
    if (shadow->m_bRelative) {
        shadow->m_fRelativeX = 100.0f * field<float>(r, 40);
        shadow->m_fRelativeY = 100.0f * field<float>(r, 44);
    } else {
        shadow->m_nOffsetX = field<INT>(r, 40);
        shadow->m_nOffsetY = field<INT>(r, 44);
    }
    // The sign flips between record and value: 0.5 radians is stored as about -28.65 degrees.
    shadow->m_fSkew = toFloat(-(field<float>(r, 48) * kRadiansToDegrees));
    // What lies at 52 depends on the type: a colour, a brightness or a transparency. A soft shadow
    // has its colour there and its transparency and blur behind it, at 64 and 68.
    switch (shadow->m_nType) {
    case SHADOWVALUE_COLOR: shadow->m_Color = colourOf(r, 52); break;
    case SHADOWVALUE_BRIGHTNESS: shadow->m_nBrightness = rounded(100.0 * field<float>(r, 52)); break;
    case SHADOWVALUE_SOFT:
        shadow->m_Color = colourOf(r, 52);
        shadow->m_nTransparency = rounded(100.0 * field<float>(r, 64));
        shadow->m_nBlur = field<INT>(r, 68);
        break;
    case SHADOWVALUE_TRANSPARENT: shadow->m_nTransparency = rounded(100.0 * field<float>(r, 52)); break;
    case SHADOWVALUE_NONE: break;
    // An unknown type is read as no shadow and still succeeds; offsets and skew keep what was
    // decoded above.
    default: shadow->m_nType = SHADOWVALUE_NONE; break;
    }
    return S_OK;
}

// ---- the null progress ----

STDMETHODIMP CNullProgress::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMorProgress) {
        *out = static_cast<IMorProgress*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CNullProgress::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CNullProgress::Release()
{
    // Counts but never deletes, as the object lives on the stack of importDataObject.
    return static_cast<ULONG>(InterlockedDecrement(&m_refs));
}

// ---- filling collectors ----

CStyleCollector* CollectDataObjectStyles(IDataObject* data)
{
    // Returns a collector the caller must release, or null when neither source yields a style.
    if (!data) return nullptr;
    StyleHeader header{};
    // The private block when its header holds, else the first dropped file
    // when it is a style file.
    FORMATETC etc{StylePrivateFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    bool privateValid = false;
    if (data->GetData(&etc, &medium) == S_OK) {
        // The size is tested before the header is copied, since the block may be shorter than a
        // header.
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal && GlobalSize(medium.hGlobal) >= sizeof header)
            if (const void* bytes = GlobalLock(medium.hGlobal)) {
                std::memcpy(&header, bytes, sizeof header);
                privateValid = IsValidStyleHeader(&header) != 0;
                GlobalUnlock(medium.hGlobal);
            }
        ReleaseStgMedium(&medium);
    }
    // The medium is already released: only the header was needed here, and the import fetches the
    // data from the object itself.
    if (privateValid) return importDataObject(data);
    if (!GetStyleHeader(data, &header)) return nullptr;
    // The header came from the dropped file.
    etc.cfFormat = CF_HDROP;
    if (data->GetData(&etc, &medium) != S_OK) return nullptr;
    char path[4096] = {};
    // Only the first file of the list, index 0, is asked for. The path goes into the local buffer,
    // so it is still there after the medium is released.
    const bool named =
        medium.tymed == TYMED_HGLOBAL && DragQueryFileA(static_cast<HDROP>(medium.hGlobal), 0, path, sizeof path) > 0;
    ReleaseStgMedium(&medium);
    return named ? CollectStyleFile(path) : nullptr;
}

CStyleCollector* CollectStyleBlock(const void* bytes, size_t size)
{
    // Both bounds are tested before the header is read or memory of that size is requested.
    if (!bytes || size < sizeof(StyleHeader) || size > kStyleBlockMaximum) return nullptr;
    StyleHeader header;
    std::memcpy(&header, bytes, sizeof header);
    if (!IsValidStyleHeader(&header)) return nullptr;
    // The filter reads blocks from data objects: the bytes go into one.
    IDataObject* data = nullptr;
    if (FAILED(KmfCreateDataObject(&data)) || !data) return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    void* to = memory ? GlobalLock(memory) : nullptr;
    if (!to) {
        if (memory) GlobalFree(memory);
        data->Release();
        return nullptr;
    }
    std::memcpy(to, bytes, size);
    GlobalUnlock(memory);
    FORMATETC etc{StylePrivateFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    // With TRUE the data object takes the memory over, but only if the call succeeds; on failure
    // it still has to be freed here.
    if (FAILED(data->SetData(&etc, &medium, TRUE))) {
        GlobalFree(memory);
        data->Release();
        return nullptr;
    }
    // The import is finished when this returns, and the collector holds copies, so the data object
    // can go at once.
    CStyleCollector* collector = importDataObject(data);
    data->Release();
    return collector;
}

void ReleaseStyleCollector(CStyleCollector* collector)
{
    if (collector) collector->Release();
}

// This and the getters after it turn the result into 1 or 0 and accept a null collector, which
// gives 0. They leave the collector's reference with the caller.
int GetCollectedColor(CStyleCollector* collector, CColor* colour, int* noColor)
{
    return collector && SUCCEEDED(collector->GetColor(colour, noColor)) ? 1 : 0;
}

int GetCollectedFill(CStyleCollector* collector, CFillValue* fill)
{
    return collector && SUCCEEDED(collector->GetFill(fill)) ? 1 : 0;
}

int GetCollectedTransparency(CStyleCollector* collector, CFillValue* fill)
{
    return collector && SUCCEEDED(collector->GetTransparency(fill)) ? 1 : 0;
}

int GetCollectedPen(CStyleCollector* collector, CLineValue* pen)
{
    return collector && SUCCEEDED(collector->GetPen(pen)) ? 1 : 0;
}

int GetCollectedShadow(CStyleCollector* collector, CShadowValue* shadow)
{
    return collector && SUCCEEDED(collector->GetShadow(shadow)) ? 1 : 0;
}
