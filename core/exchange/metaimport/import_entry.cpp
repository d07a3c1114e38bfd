// The import of a metafile record: the record's checks, the importer's own
// metafile made from the bytes it carries, the working frame, the group
// around everything sent and the two enumeration passes.
#include "import_state.h"

#include "kmf/exchange/metaimport_install.h"
#include "kmf/records/objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kmf::mfi {

namespace {

constexpr double kWorkingSide = 32000.0;

// The bits a record carries, or null when its sizes disagree: the record
// holds exactly its head and the bits, in the format the enhanced flag
// names, and the bits are no longer than their own header says. Bits cut
// short of it are a damaged picture, read as far as they go.
const BYTE* CheckedBits(const tagMORMETAFILERECORD* record, bool enhanced)
{
    if (!record || record->head.cbSize < kMetafileRecordHead) return nullptr;
    if ((record->head.dwKind & TRANSPORT_KIND_MASK) != OBJREC_METAFILE) return nullptr;
    if (record->cbBits == 0 || record->head.cbSize - kMetafileRecordHead != record->cbBits) return nullptr;
    if ((record->bEnhanced != 0) != enhanced) return nullptr;
    const BYTE* bits = reinterpret_cast<const BYTE*>(record) + kMetafileRecordHead;
    const kvmeta::Reader reader(bits, record->cbBits);
    const auto wanted = enhanced ? kvmeta::Reader::Format::Emf : kvmeta::Reader::Format::Wmf;
    if (reader.format() != wanted || reader.hasPlaceable() || reader.bits() != bits) return nullptr;
    const uint64_t declared =
        enhanced ? reader.emfHeader().nBytes : static_cast<uint64_t>(reader.wmfHeader().mtSize) * 2;
    if (declared < record->cbBits) return nullptr;
    return bits;
}

// Whether a Windows metafile's records stop before the size its header
// gives (bits cut short, a record's size past the end or below a record's
// head): the player draws the records before that point and no more, and
// so does the conversion the import reads.
bool WindowsBitsDamaged(const BYTE* bits, DWORD size)
{
    kvmeta::Reader reader(bits, size);
    kvmeta::Record record;
    while (reader.next(record)) {}
    return reader.damaged();
}

RECT FrameOf(const tagMORMETAFILERECORD* record)
{
    const POINT* pt = record->frame.pt;
    RECT r{pt[0].x, pt[1].y, pt[1].x, pt[2].y};
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

void SendGroupRecord(tagMFIMPORTSTATE& state, DWORD kind)
{
    RecordBuffer group(sizeof(tagMORTRANSPORTHEADER));
    group.head()->dwKind = kind;
    group.head()->nRecordId = -1;
    mfiSendObject(state, group);
}

// The import of the importer's own enhanced metafile.
HRESULT ImportEnhanced(HENHMETAFILE metafile, RECT frame, IMorCommandProcessor* receiver, DWORD flags, void* context)
{
    tagMFIMPORTSTATE state;
    state.receiver = receiver;
    state.flags = flags;
    state.context = context;
    if (!mfiInitState(state, frame)) return E_INVALIDARG;
    state.device = CreateCompatibleDC(nullptr);
    if (!state.device) return E_OUTOFMEMORY;
    SendGroupRecord(state, OBJREC_GROUP);
    const RECT destination{state.destLeft, state.destTop, state.destLeft + state.destWidth,
                           state.destTop + state.destHeight};
    // The enumeration fails on bits cut short or on a record whose size does
    // not hold together, after the records before them.
    BOOL whole = EnumEnhMetaFile(state.device, metafile, &mfiEnumRecordProc, &state, &destination);
    if (state.records == 0) {
        // Nothing was delivered onto the device: once more without one, the
        // records played by the importer itself.
        state.ownPlayback = TRUE;
        mfiResetDeviceState(state);
        whole = EnumEnhMetaFile(nullptr, metafile, &mfiEnumRecordProc, &state, nullptr);
    }
    // Whatever the metafile left open, the group closes.
    state.collectingClip = FALSE;
    state.dc.clip = ClipPath{};
    SendGroupRecord(state, OBJREC_GROUP_END);
    state.saved.clear();
    DeleteDC(state.device);
    return whole ? S_OK : KMF_S_METAFILE_DAMAGED;
}

} // namespace

bool mfiInitState(tagMFIMPORTSTATE& state, RECT frame)
{
    const double width = static_cast<double>(frame.right) - frame.left;
    const double height = static_cast<double>(frame.bottom) - frame.top;
    // A frame without extent has no scale.
    if (!(width > 0) && !(height > 0)) return false;
    state.originX = frame.left;
    state.originY = frame.top;
    state.frame = frame;
    double scale;
    double workingW, workingH;
    if (width > height) {
        scale = width / kWorkingSide;
        workingW = kWorkingSide;
        workingH = std::trunc(height / scale);
    } else {
        scale = height / kWorkingSide;
        workingH = kWorkingSide;
        workingW = std::trunc(width / scale);
    }
    state.scaleX = state.scaleY = scale;
    state.destLeft = state.destTop = 0;
    state.destWidth = static_cast<LONG>(std::fabs(workingW));
    state.destHeight = static_cast<LONG>(std::fabs(workingH));
    state.records = 0;
    state.ownPlayback = FALSE;
    state.srcLeft = state.srcTop = 0;
    state.srcWidth = state.srcHeight = 1;
    state.collectingClip = FALSE;
    state.saved.clear();
    mfiResetDeviceState(state);
    return true;
}

void mfiResetDeviceState(tagMFIMPORTSTATE& state)
{
    tagMFDCSTATE& dc = state.dc;
    dc.mapMode = 0;
    dc.winOrg = dc.vpOrg = POINT{0, 0};
    // The device's own extents: a picture that sets only one of them maps
    // as the playback device maps it.
    dc.winExt = dc.vpExt = SIZE{1, 1};
    dc.worldSet = FALSE;
    dc.world = tagTRANSFORMMATRIX2D{1, 0, 0, 1, 0, 0};
    dc.current = POINT{0, 0};
    dc.fontSelected = FALSE;
    dc.font = LOGFONTA{};
    dc.fillFinal = TRUE;
    dc.fillColour = 0;
    dc.fillId = -1;
    dc.penFinal = TRUE;
    dc.pen = PenRecord{};
    dc.penId = -1;
    dc.miter = 10;
    dc.inPath = FALSE;
    dc.clip = ClipPath{};
}

HRESULT mfiImportEnhMetafile(const tagMORMETAFILERECORD* record, IMorCommandProcessor* receiver, DWORD flags,
                             void* context)
{
    if (!receiver) return E_INVALIDARG;
    const BYTE* bits = CheckedBits(record, true);
    if (!bits) return E_INVALIDARG;
    HENHMETAFILE metafile = SetEnhMetaFileBits(record->cbBits, bits);
    if (!metafile) return E_FAIL;
    const HRESULT hr = ImportEnhanced(metafile, FrameOf(record), receiver, flags, context);
    DeleteEnhMetaFile(metafile);
    return hr;
}

HRESULT mfiImportWinMetafile(const tagMORMETAFILERECORD* record, IMorCommandProcessor* receiver, DWORD flags,
                             void* context)
{
    if (!receiver) return E_INVALIDARG;
    const BYTE* bits = CheckedBits(record, false);
    if (!bits) return E_INVALIDARG;
    HMETAFILE windows = SetMetaFileBitsEx(record->cbBits, bits);
    if (!windows) return E_FAIL;
    HRESULT hr = E_FAIL;
    const UINT size = GetMetaFileBitsEx(windows, 0, nullptr);
    if (size) {
        BYTE* copy = new (std::nothrow) BYTE[size];
        if (!copy) {
            hr = E_OUTOFMEMORY;
        } else if (GetMetaFileBitsEx(windows, size, copy) == size) {
            // The picture's window fills the frame's extents (hundredths of
            // a millimetre): the bounds are those of what it draws there.
            const RECT frame = FrameOf(record);
            const METAFILEPICT pict{MM_ANISOTROPIC, std::max<LONG>(1, (frame.right - frame.left) / 10),
                                    std::max<LONG>(1, (frame.bottom - frame.top) / 10), nullptr};
            HENHMETAFILE enhanced = SetWinMetaFileBits(size, copy, nullptr, &pict);
            if (enhanced) {
                hr = ImportEnhanced(enhanced, FrameOf(record), receiver, flags, context);
                DeleteEnhMetaFile(enhanced);
                // The conversion is whole even where the bits were not.
                if (hr == S_OK && WindowsBitsDamaged(bits, record->cbBits)) hr = KMF_S_METAFILE_DAMAGED;
            }
        }
        delete[] copy;
    }
    DeleteMetaFile(windows);
    return hr;
}

} // namespace kmf::mfi
