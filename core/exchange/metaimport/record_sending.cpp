// Sending records to the receiver, and the curve records that most
// converters build: a mega pack of the figures behind the object frame.
#include "import_state.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/records/objects.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kmf::mfi {

// Executes the record at once, past the clip handling of mfiSendObject. The style functions in
// this module set nRecordId to -1 before the call and read it right after, so a word the receiver
// left alone reads as "no style".
void mfiSendDirect(tagMFIMPORTSTATE& state, tagMORTRANSPORTHEADER* record)
{
    // What the receiver answers is its own affair; a style it made shows in
    // the record's id word.
    state.receiver->Execute(record, state.flags, state.context);
}

void mfiSendObject(tagMFIMPORTSTATE& state, RecordBuffer& record)
{
    // Collecting is tested first: while a clip is being gathered the record is stored as part of
    // it and not sent, even if another clip is already in force.
    if (state.collectingClip) {
        mfiStoreClip(state, record);
        return;
    }
    if (!state.dc.clip.none()) {
        mfiClipAndSend(state, record);
        return;
    }
    mfiSendDirect(state, record.head());
}

void mfiWriteFrame(RecordBuffer& record, const POINT corners[4])
{
    // The sums are 64-bit because the distance between two LONGs may not fit one: from -2000000000
    // to 2000000000 is 4000000000, which is cut to 2147483647 below.
    int64_t minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min<int64_t>(minX, corners[i].x);
        maxX = std::max<int64_t>(maxX, corners[i].x);
        minY = std::min<int64_t>(minY, corners[i].y);
        maxY = std::max<int64_t>(maxY, corners[i].y);
    }
    auto* frame = record.at<tagMOROBJFRAME>(28);
    frame->nRefWidth = static_cast<LONG>(std::min<int64_t>(maxX - minX, std::numeric_limits<LONG>::max()));
    frame->nRefHeight = static_cast<LONG>(std::min<int64_t>(maxY - minY, std::numeric_limits<LONG>::max()));
    // The corners keep the caller's order, so a mirrored or turned shape stays so; only the
    // reference size comes from the bounding box.
    for (int i = 0; i < 4; ++i) frame->pt[i] = corners[i];
}

// The size must include the last 32 bytes, four ids and then four slots of 4 bytes each: with size
// 104 they start at 72 and 88. Their values are filled in by mfiSetStyleRefs.
RecordBuffer mfiShapeRecord(DWORD kind, DWORD size, const POINT corners[4])
{
    RecordBuffer record(size);
    tagMORTRANSPORTHEADER* head = record.head();
    head->dwKind = kind;
    head->nRefs = 4;
    head->dwRefIds = size - 32;
    head->dwRefSlots = size - 16;
    head->nRecordId = -1;
    mfiWriteFrame(record, corners);
    return record;
}

// Gives an empty buffer when no figure has a point or the record would pass 0x7FFFFFFF bytes, so
// callers must check the result before using its header.
RecordBuffer mfiBuildCurve(const std::vector<Figure>& figures, bool refs)
{
    size_t total = 0;
    for (const Figure& f : figures) total += f.points.size();
    if (total == 0 || figures.size() > 0x7FFFFFF || total > 0x7FFFFFF) return RecordBuffer();
    const int lines = static_cast<int>(figures.size());
    const int points = static_cast<int>(total);
    // Each point costs 12 bytes, 8 for the POINT and 4 for its type. One figure of three points
    // packs into 16 + 16 + 36 = 68 bytes, the record into 136, or 168 with references.
    const uint64_t packSize = 16ull + 16ull * lines + 12ull * points;
    const uint64_t size = 68 + packSize + (refs ? 32 : 0);
    if (size > 0x7FFFFFFF) return RecordBuffer();
    RecordBuffer record(static_cast<DWORD>(size));
    tagMORTRANSPORTHEADER* head = record.head();
    head->dwKind = OBJREC_OUTLINE;
    head->nRecordId = -1;
    if (refs) {
        head->nRefs = 4;
        head->dwRefIds = static_cast<DWORD>(68 + packSize);
        head->dwRefSlots = static_cast<DWORD>(84 + packSize);
    }
    auto* pack = record.at<tagMEGAPACK>(68);
    mpplMegaPackInit(pack, lines, points);
    // The box starts inside out, so the first point replaces both ends. At least one point exists
    // here, as a total of 0 has already returned.
    POINT lo{std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max()};
    POINT hi{std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min()};
    for (int i = 0; i < lines; ++i) {
        const Figure& f = figures[static_cast<size_t>(i)];
        // An empty figure still takes its line, so line numbers stay equal to figure numbers.
        mpplMegaPackAlloc_AssignPline(pack, i, static_cast<int>(f.points.size()));
        tagMEGAPACKLINE* line = mpplMegaPackLine(pack, i);
        line->bClosed = f.closed ? 1 : 0;
        if (f.points.empty()) continue;
        std::memcpy(mpplMegaPackLinePoints(pack, i), f.points.data(), f.points.size() * sizeof(POINT));
        // The pack has room for one type per point: f.types must run parallel to f.points.
        std::memcpy(mpplMegaPackLineTypes(pack, i), f.types.data(), f.types.size() * sizeof(INT));
        for (const POINT& p : f.points) {
            lo.x = std::min(lo.x, p.x);
            lo.y = std::min(lo.y, p.y);
            hi.x = std::max(hi.x, p.x);
            hi.y = std::max(hi.y, p.y);
        }
    }
    const POINT corners[4] = {{lo.x, lo.y}, {hi.x, lo.y}, {hi.x, hi.y}, {lo.x, hi.y}};
    mfiWriteFrame(record, corners);
    return record;
}

} // namespace kmf::mfi
