// Poly-polyline records, mega packs and the copy, join and free helpers.
#include "kmf/internal/geometry/mega_ppline.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "kmf/internal/geometry/geom_round.h"

namespace {

// A pack is one block: a 16-byte header, a 16-byte record for each line, the points of all lines,
// then the types of all lines. Two lines with 5 points in total take 16 + 32 + 40 + 20 = 108
// bytes, with the points starting at byte 48 and the types at byte 88.
constexpr std::int64_t kHeader = 16;
constexpr std::int64_t kLineRecord = 16;
constexpr std::int64_t kPointSize = 8;
constexpr std::int64_t kTypeSize = 4;

// The sum is formed in 64 bits because 16 times a large line count would already overflow an int;
// callers narrow it only afterwards.
std::int64_t PackSize64(std::int64_t lines, std::int64_t points)
{
    return kHeader + kLineRecord * lines + (kPointSize + kTypeSize) * points;
}

// Both pack kinds share one layout; PackT is tagMEGAPACK or tagFMEGAPACK.
template <class PackT>
BYTE* Bytes(PackT* p)
{
    return reinterpret_cast<BYTE*>(p);
}
template <class PackT>
const BYTE* Bytes(const PackT* p)
{
    return reinterpret_cast<const BYTE*>(p);
}

// Positions inside a pack are byte offsets from its start, which is why a pack can be copied as
// plain bytes. This reads dwLines, so the header must have been written by Init or checked by
// Validate first.
template <class PackT>
tagMEGAPACKLINE* Lines(PackT* p)
{
    return reinterpret_cast<tagMEGAPACKLINE*>(Bytes(p) + p->dwLines);
}

// Zero means failure: a negative count, or a total that an int can't hold. With one line,
// 178956967 points give 2147483636 bytes and pass, while one point more gives 2147483648 and
// returns 0. Zero lines and zero points are accepted and give the bare 16.
template <class PackT>
int CalcSize(int lines, int points)
{
    if (lines < 0 || points < 0) return 0;
    const std::int64_t size = PackSize64(lines, points);
    return size > INT32_MAX ? 0 : static_cast<int>(size);
}

template <class PackT>
void Init(PackT* p, int lines, int points)
{
    if (!p || lines < 0 || points < 0) return;
    p->cbSize = static_cast<DWORD>(PackSize64(lines, points));
    p->dwBase = 0;
    p->dwLines = static_cast<DWORD>(kHeader);
    p->nLines = lines;
    // A pack without lines may be just the 16-byte header, so there is no record to write into.
    if (lines > 0) {
        tagMEGAPACKLINE* l = Lines(p);
        l[0].dwPoints = static_cast<DWORD>(kHeader + kLineRecord * lines);
        l[0].dwTypes = static_cast<DWORD>(kHeader + kLineRecord * lines + kPointSize * points);
    }
}

// Stricter than CalcSize, since it also refuses zero lines or zero points. The trailing
// parentheses clear the block, so counts, closed flags and types read as zero until they are
// assigned.
template <class PackT>
PackT* Alloc(int lines, int points)
{
    if (lines <= 0 || points <= 0) return nullptr;
    const int size = CalcSize<PackT>(lines, points);
    if (size == 0) return nullptr;
    BYTE* block = new (std::nothrow) BYTE[static_cast<size_t>(size)]();
    if (!block) return nullptr;
    PackT* p = reinterpret_cast<PackT*>(block);
    Init(p, lines, points);
    return p;
}

template <class PackT>
void AssignPline(PackT* p, int index, int points)
{
    if (!p || index < 0 || index >= p->nLines || points < 0) return;
    tagMEGAPACKLINE* l = Lines(p);
    l[index].nPoints = points;
    if (index + 1 < p->nLines) {
        l[index + 1].dwPoints = l[index].dwPoints + static_cast<DWORD>(kPointSize * points);
        l[index + 1].dwTypes = l[index].dwTypes + static_cast<DWORD>(kTypeSize * points);
    }
}

// True when line index's arrays, with n points, lie inside the block.
template <class PackT>
bool LineFits(const PackT* p, const tagMEGAPACKLINE& l, std::int64_t n)
{
    // Widening the DWORD offsets first keeps the sums from wrapping round and passing the
    // comparison by accident.
    return static_cast<std::int64_t>(l.dwPoints) + kPointSize * n <= p->cbSize &&
           static_cast<std::int64_t>(l.dwTypes) + kTypeSize * n <= p->cbSize;
}

template <class PackT, class LineT>
void AssignFromLine(PackT* p, int index, const LineT* src)
{
    if (!p || !src || index < 0 || index >= p->nLines) return;
    // A negative count is stored as zero, just as TotalPoints ignores it, so the assigned counts
    // add up to the total the pack was sized for.
    const int n = src->nPoints > 0 ? src->nPoints : 0;
    AssignPline(p, index, n);
    tagMEGAPACKLINE& l = Lines(p)[index];
    l.bClosed = src->bClosed;
    if (n == 0 || !LineFits(p, l, n)) return;
    // A null source array leaves the bytes of the pack as they were: zeros in a block from Alloc,
    // the caller's former contents in one set up by InitFrom. The fixed 8 bytes per point serve
    // integer and float points alike.
    if (src->lpPoints) std::memcpy(Bytes(p) + l.dwPoints, src->lpPoints, static_cast<size_t>(kPointSize * n));
    if (src->lpTypes) std::memcpy(Bytes(p) + l.dwTypes, src->lpTypes, static_cast<size_t>(kTypeSize * n));
}

template <class MpplT>
int TotalPoints(const MpplT* m)
{
    if (!m || !m->lpLines) return 0;
    std::int64_t total = 0;
    for (int i = 0; i < m->nLines; ++i)
        if (m->lpLines[i].nPoints > 0) total += m->lpLines[i].nPoints;
    // A sum beyond the int range is capped instead of wrapping. CalcSize then returns 0 for it,
    // because 12 bytes times INT32_MAX is far over its limit, and so Alloc fails.
    return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

template <class PackT, class MpplT>
int CalcSizeFrom(const MpplT* m)
{
    if (!m) return 0;
    return CalcSize<PackT>(m->nLines, TotalPoints(m));
}

template <class PackT, class MpplT>
PackT* AllocFrom(const MpplT* m)
{
    if (!m) return nullptr;
    // TotalPoints gives 0 for a null line array and Alloc refuses 0 points, so once this succeeds
    // the loop below can index lpLines.
    PackT* p = Alloc<PackT>(m->nLines, TotalPoints(m));
    if (!p) return nullptr;
    for (int i = 0; i < m->nLines; ++i) AssignFromLine(p, i, &m->lpLines[i]);
    return p;
}

// Fills memory owned by the caller, who must size it beforehand with CalcSizeFrom for the same
// record. Nothing is reported back, and unlike AllocFrom this also accepts a record whose lines
// have no points.
template <class PackT, class MpplT>
void InitFrom(PackT* block, const MpplT* m)
{
    if (!block || !m) return;
    Init(block, m->nLines, TotalPoints(m));
    for (int i = 0; i < m->nLines; ++i) AssignFromLine(block, i, &m->lpLines[i]);
}

// Accepts only the exact layout that Init and AssignPline produce when the assigned counts use up
// all points: lines in order, with no gap, overlap or unused tail. The tests run from the outside
// in, so each field is read only after the bytes holding it are known to lie within the available
// size.
template <class PackT>
bool Validate(const PackT* p, std::int64_t available)
{
    if (!p) return false;
    if (reinterpret_cast<std::uintptr_t>(p) % alignof(DWORD) != 0) return false;
    if (available < kHeader) return false;
    const std::int64_t size = p->cbSize;
    if (size < kHeader || size > available) return false;
    if (p->dwLines != kHeader || p->nLines < 1) return false;
    const std::int64_t lines = p->nLines;
    // The point total isn't stored, so it is recovered from the size. For 108 bytes and 2 lines
    // the rest is 108 - 16 - 32 = 60, and 60 / 12 gives 5 points. A negative rest means that the
    // line records alone don't fit.
    const std::int64_t rest = size - kHeader - kLineRecord * lines;
    if (rest < 0 || rest % (kPointSize + kTypeSize) != 0) return false;
    const std::int64_t points = rest / (kPointSize + kTypeSize);
    const tagMEGAPACKLINE* l = reinterpret_cast<const tagMEGAPACKLINE*>(Bytes(p) + kHeader);
    std::int64_t at = 0; // points placed so far
    for (std::int64_t i = 0; i < lines; ++i) {
        const std::int64_t n = l[i].nPoints;
        // Checking the running sum here keeps every line's arrays inside the block, as both arrays
        // are sized by the same total.
        if (n < 0 || at + n > points) return false;
        // Each offset must match the points already placed. After a first line of 3 points out of
        // 5, the second must have 48 + 24 = 72 here and 88 + 12 = 100 for its types.
        if (l[i].dwPoints != kHeader + kLineRecord * lines + kPointSize * at) return false;
        if (l[i].dwTypes != kHeader + kLineRecord * lines + kPointSize * points + kTypeSize * at) return false;
        at += n;
    }
    // A pack whose lines use fewer points than it was allocated for is rejected, so every line has
    // to be assigned before a pack passes.
    return at == points;
}

template <class PackT>
PackT* Duplicate(const PackT* p)
{
    // Passing the pack's own size as the available size tests only that the pack agrees with
    // itself. The caller vouches that the memory really is that long; mpplMegaPackValidateBlock
    // takes the true length separately.
    if (!p || !Validate(p, p->cbSize)) return nullptr;
    BYTE* block = new (std::nothrow) BYTE[p->cbSize];
    if (!block) return nullptr;
    // The offsets are relative to the block, so a plain byte copy needs no adjustment. The copy is
    // a BYTE array like one from Alloc and is freed in the same way.
    std::memcpy(block, p, p->cbSize);
    return reinterpret_cast<PackT*>(block);
}

// Returns a pointer into the pack, not a copy, so it is valid only while the pack lives. The
// offset is taken as stored; for a line after the first it is meaningful only once the preceding
// lines have been assigned.
template <class PackT, class PointT>
PointT* LinePoints(PackT* p, int index)
{
    if (!p || index < 0 || index >= p->nLines) return nullptr;
    return reinterpret_cast<PointT*>(Bytes(p) + Lines(p)[index].dwPoints);
}

template <class PackT>
INT* LineTypes(PackT* p, int index)
{
    if (!p || index < 0 || index >= p->nLines) return nullptr;
    return reinterpret_cast<INT*>(Bytes(p) + Lines(p)[index].dwTypes);
}

// Presents a pack as an ordinary poly-polyline without copying points: only the line array is
// allocated, and its pointers lead into the pack. Writing through the view changes the pack, which
// must outlive it. Close it with CloseView, never with Delete, which would try to free addresses
// inside the block.
template <class PackT, class MpplT>
BOOL OpenView(PackT* p, MpplT* view)
{
    using LineT = std::remove_pointer_t<decltype(view->lpLines)>;
    using PointT = std::remove_pointer_t<decltype(LineT::lpPoints)>;
    if (!view) return FALSE;
    // Resetting the view first lets CloseView run harmlessly after a failure. It also overwrites
    // the old pointer, so a view that is still open has to be closed before it is reused.
    view->lpLines = nullptr;
    view->nLines = 0;
    if (!p || !Validate(p, p->cbSize)) return FALSE;
    LineT* lines = new (std::nothrow) LineT[static_cast<size_t>(p->nLines)];
    if (!lines) return FALSE;
    const tagMEGAPACKLINE* l = Lines(p);
    for (int i = 0; i < p->nLines; ++i) {
        lines[i].lpPoints = reinterpret_cast<PointT*>(Bytes(p) + l[i].dwPoints);
        lines[i].lpTypes = reinterpret_cast<INT*>(Bytes(p) + l[i].dwTypes);
        lines[i].nPoints = l[i].nPoints;
        lines[i].bClosed = l[i].bClosed;
    }
    view->lpLines = lines;
    view->nLines = p->nLines;
    return TRUE;
}

// Frees the line array alone, because the points and types belong to the pack. The reset makes a
// second call harmless.
template <class MpplT>
void CloseView(MpplT* view)
{
    if (!view) return;
    delete[] view->lpLines;
    view->lpLines = nullptr;
    view->nLines = 0;
}

// Separately allocated records.
template <class LineT>
void FreeLineArrays(LineT& l)
{
    // Each line must own two separate arrays from new[]. Clearing the pointers and the count
    // afterwards means the same line can be freed again without a double delete.
    delete[] l.lpTypes;
    delete[] l.lpPoints;
    l.lpTypes = nullptr;
    l.lpPoints = nullptr;
    l.nPoints = 0;
}

// Frees everything below the record but not the record itself, so it also suits records on the
// stack. The record ends up empty and may be emptied again.
template <class MpplT>
void EmptyRecord(MpplT& m)
{
    if (m.lpLines)
        for (int i = 0; i < m.nLines; ++i) FreeLineArrays(m.lpLines[i]);
    delete[] m.lpLines;
    m.lpLines = nullptr;
    m.nLines = 0;
}

// Deep copy that overwrites dst without freeing it, so dst must not own arrays at this point. A
// line without points still passes on its closed flag but gets no arrays.
template <class LineT>
void CopyLine(LineT& dst, const LineT& src)
{
    using PointT = std::remove_pointer_t<decltype(LineT::lpPoints)>;
    const int n = src.nPoints > 0 ? src.nPoints : 0;
    dst.nPoints = n;
    dst.bClosed = src.bClosed;
    dst.lpPoints = nullptr;
    dst.lpTypes = nullptr;
    if (n == 0) return;
    dst.lpPoints = new PointT[static_cast<size_t>(n)];
    dst.lpTypes = new INT[static_cast<size_t>(n)];
    // Missing source arrays become zeros, so a copied line with points has both arrays and later
    // code may read either one.
    if (src.lpPoints)
        std::memcpy(dst.lpPoints, src.lpPoints, sizeof(PointT) * static_cast<size_t>(n));
    else
        std::memset(static_cast<void*>(dst.lpPoints), 0, sizeof(PointT) * static_cast<size_t>(n));
    if (src.lpTypes)
        std::memcpy(dst.lpTypes, src.lpTypes, sizeof(INT) * static_cast<size_t>(n));
    else
        std::memset(dst.lpTypes, 0, sizeof(INT) * static_cast<size_t>(n));
}

// Copies the lines that have at least minPoints points; the line array has
// room for one record more than it holds (null when none is kept unless
// alwaysArray).
template <class MpplT>
MpplT* DuplicateKept(const MpplT* src, int minPoints, bool alwaysArray)
{
    using LineT = std::remove_pointer_t<decltype(src->lpLines)>;
    if (!src) return nullptr;
    MpplT* out = new MpplT{nullptr, 0};
    int kept = 0;
    // Counting first gives the exact array size. With point counts 5, 1, 3 and a minimum of 2, two
    // lines are kept and three records allocated, the last one zeroed.
    for (int i = 0; i < src->nLines; ++i)
        if (src->lpLines[i].nPoints >= minPoints) ++kept;
    if (kept == 0 && !alwaysArray) return out;
    out->lpLines = new LineT[static_cast<size_t>(kept) + 1]();
    for (int i = 0; i < src->nLines; ++i)
        if (src->lpLines[i].nPoints >= minPoints) CopyLine(out->lpLines[out->nLines++], src->lpLines[i]);
    return out;
}

// Keeps every line, including empty ones, so line indexes in the copy match the source.
// DuplicateKept, by contrast, closes the gaps and adds a spare record.
template <class MpplT>
MpplT* DuplicateAll(const MpplT* src)
{
    using LineT = std::remove_pointer_t<decltype(src->lpLines)>;
    if (!src) return nullptr;
    MpplT* out = new MpplT{nullptr, 0};
    if (src->nLines <= 0 || !src->lpLines) return out;
    out->lpLines = new LineT[static_cast<size_t>(src->nLines)]();
    out->nLines = src->nLines;
    for (int i = 0; i < src->nLines; ++i) CopyLine(out->lpLines[i], src->lpLines[i]);
    return out;
}

// A takes its own lines that have points, then all of B's, moved.
void MoveInto(tagMEGAPPLINE* a, tagMEGAPPLINE* b)
{
    int keep = 0;
    for (int i = 0; i < a->nLines; ++i)
        if (a->lpLines[i].nPoints > 0) ++keep;
    // Both callers have checked that B has lines, so the size is at least one. If A has lines of 3
    // and 0 points and B has two lines, three records are allocated.
    tagMEGAPLINE* lines = new tagMEGAPLINE[static_cast<size_t>(keep + b->nLines)]();
    int n = 0;
    for (int i = 0; i < a->nLines; ++i) {
        if (a->lpLines[i].nPoints > 0)
            lines[n++] = a->lpLines[i];
        else
            FreeLineArrays(a->lpLines[i]);
    }
    // Only the records are copied, so ownership of the point and type arrays passes to A. B's
    // lines are not filtered, and those without points come along too.
    for (int i = 0; i < b->nLines; ++i) lines[n++] = b->lpLines[i];
    // Just the two old line arrays are released here. Freeing the lines in them as well would
    // destroy the points that the new array now refers to.
    delete[] a->lpLines;
    delete[] b->lpLines;
    a->lpLines = lines;
    a->nLines = n;
    b->lpLines = nullptr;
    b->nLines = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Integer packs

int mpplMegaPackCalcSize(int lines, int points)
{
    return CalcSize<tagMEGAPACK>(lines, points);
}
int mpplMegaPackCalcSizeFromMPPL(const tagMEGAPPLINE* m)
{
    return CalcSizeFrom<tagMEGAPACK>(m);
}
tagMEGAPACK* mpplMegaPackAlloc(int lines, int points)
{
    return Alloc<tagMEGAPACK>(lines, points);
}
void mpplMegaPackInit(tagMEGAPACK* p, int lines, int points)
{
    Init(p, lines, points);
}
void mpplMegaPackAlloc_AssignPline(tagMEGAPACK* p, int index, int points)
{
    AssignPline(p, index, points);
}
void mpplMegaPackAlloc_AssignPlineFromMPL(tagMEGAPACK* p, int index, const tagMEGAPLINE* src)
{
    AssignFromLine(p, index, src);
}
tagMEGAPACK* mpplMegaPackAllocFromMPPL(const tagMEGAPPLINE* src)
{
    return AllocFrom<tagMEGAPACK>(src);
}
void mpplMegaPackInitFromMPPL(tagMEGAPACK* block, const tagMEGAPPLINE* src, int)
{
    // The last argument of this function has no name and no effect; the sizes come from the source
    // record.
    InitFrom(block, src);
}
void mpplMegaPackFree(void* p)
{
    // Packs are allocated as BYTE arrays, so they must be released as such. Pointers obtained from
    // the pack's line, point and type accessors, and any open view, become invalid here.
    delete[] static_cast<BYTE*>(p);
}
tagMEGAPACK* mpplMegaPackDuplicate(const tagMEGAPACK* p)
{
    return Duplicate(p);
}
BOOL mpplMegaPackValidate(const tagMEGAPACK* p)
{
    return p && Validate(p, p->cbSize) ? TRUE : FALSE;
}
BOOL mpplMegaPackValidateBlock(const void* block, SIZE_T available)
{
    // The length test comes first because Validate reads header fields. The clamp below keeps a
    // huge unsigned length from turning negative when it is converted.
    if (!block || available < static_cast<SIZE_T>(kHeader)) return FALSE;
    const std::int64_t avail =
        available > static_cast<SIZE_T>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(available);
    return Validate(static_cast<const tagMEGAPACK*>(block), avail) ? TRUE : FALSE;
}
tagMEGAPACKLINE* mpplMegaPackLine(tagMEGAPACK* p, int index)
{
    if (!p || index < 0 || index >= p->nLines) return nullptr;
    return &Lines(p)[index];
}
POINT* mpplMegaPackLinePoints(tagMEGAPACK* p, int index)
{
    return LinePoints<tagMEGAPACK, POINT>(p, index);
}
INT* mpplMegaPackLineTypes(tagMEGAPACK* p, int index)
{
    return LineTypes(p, index);
}
BOOL mpplMegaPackOpenMPPL(tagMEGAPACK* p, tagMEGAPPLINE* view)
{
    return OpenView(p, view);
}
void mpplMegaPackCloseMPPL(tagMEGAPPLINE* view)
{
    CloseView(view);
}

// Builds a new pack in which each quadratic control point is replaced by two cubic ones, and
// points of unlisted types are dropped. The first pass sizes the result and the second fills it
// line by line. Null is returned for an invalid source, for no usable points or when allocation
// fails; the caller frees the result.
tagMEGAPACK* mpplMegaPackReconvert(const tagMEGAPACK* src)
{
    if (!src || !Validate(src, src->cbSize)) return nullptr;
    // The cast is there only because the accessors take a non-const pack; the source is read and
    // not written.
    tagMEGAPACK* s = const_cast<tagMEGAPACK*>(src);
    const int lines = s->nLines;
    std::int64_t total = 0;
    for (int i = 0; i < lines; ++i) {
        const INT* types = LineTypes(s, i);
        for (int k = 0; k < Lines(s)[i].nPoints; ++k) {
            switch (types[k]) {
            case MPT_LINE:
            case MPT_BEZIER:
            case MPT_CONTROL1:
            case MPT_CONTROL2:
            case MPT_QBEZIER:
            case MPT_END: total += 1; break;
            case MPT_QCONTROL: total += 2; break;
            default: break;
            }
        }
    }
    // The upper limit lets the total be narrowed to int; Alloc then applies its own size limit
    // with the line records included.
    if (total == 0 || total > INT32_MAX / 16) return nullptr;
    tagMEGAPACK* out = Alloc<tagMEGAPACK>(lines, static_cast<int>(total));
    if (!out) return nullptr;
    for (int i = 0; i < lines; ++i) {
        const tagMEGAPACKLINE& sl = Lines(s)[i];
        const POINT* sp = LinePoints<tagMEGAPACK, POINT>(s, i);
        const INT* st = LineTypes(s, i);
        int count = 0;
        // This count must accept the same types as the first pass and the switch below. If the
        // three drift apart, lines would overlap or the new pack would no longer be exactly full
        // and would fail Validate.
        for (int k = 0; k < sl.nPoints; ++k) {
            const INT t = st[k];
            if (t == MPT_QCONTROL)
                count += 2;
            else if (t == MPT_LINE || t == MPT_BEZIER || t == MPT_CONTROL1 || t == MPT_CONTROL2 || t == MPT_QBEZIER ||
                     t == MPT_END)
                count += 1;
        }
        // The count is assigned before any pointer is fetched, because this call also places the
        // next line, whose points are looked up in the next round.
        AssignPline(out, i, count);
        Lines(out)[i].bClosed = sl.bClosed;
        POINT* op = LinePoints<tagMEGAPACK, POINT>(out, i);
        INT* ot = LineTypes(out, i);
        int k = 0; // output position
        for (int j = 0; j < sl.nPoints; ++j) {
            const INT t = st[j];
            const POINT q = sp[j];
            switch (t) {
            case MPT_LINE:
            case MPT_BEZIER:
            case MPT_CONTROL1:
            case MPT_CONTROL2:
            case MPT_END:
                op[k] = q;
                ot[k] = t;
                ++k;
                break;
            // With its control point turned into a cubic pair, the end point only needs the cubic
            // type; its position stays.
            case MPT_QBEZIER:
                op[k] = q;
                ot[k] = MPT_BEZIER;
                ++k;
                break;
            case MPT_QCONTROL: {
                // A malformed run without a point before or after it uses the
                // control point itself in place of the missing neighbour.
                const POINT a = k > 0 ? op[k - 1] : q;
                // The preceding point is taken from the output, which skips dropped points, while
                // the following one has to come from the source because it has not been written
                // yet.
                const POINT n = j + 1 < sl.nPoints ? sp[j + 1] : q;
                // Each cubic control lies two thirds of the way from an end point to the quadratic
                // control. For ends (0,0) and (60,0) with control (30,60) the pair is (20,40) and
                // (40,40). Three LONG values can exceed 32 bits, hence the wider sum; the division
                // truncates towards zero.
                op[k] = POINT{static_cast<LONG>((std::int64_t{a.x} + 2 * std::int64_t{q.x}) / 3),
                              static_cast<LONG>((std::int64_t{a.y} + 2 * std::int64_t{q.y}) / 3)};
                ot[k] = MPT_CONTROL1;
                op[k + 1] = POINT{static_cast<LONG>((std::int64_t{n.x} + 2 * std::int64_t{q.x}) / 3),
                                  static_cast<LONG>((std::int64_t{n.y} + 2 * std::int64_t{q.y}) / 3)};
                ot[k + 1] = MPT_CONTROL2;
                k += 2;
                break;
            }
            default: break;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Float packs

int fmpplFMegaPackCalcSize(int lines, int points)
{
    // Float points also take 8 bytes, so float packs have the same sizes and offsets as integer
    // packs; only the interpretation of the point bytes differs.
    return CalcSize<tagFMEGAPACK>(lines, points);
}
int fmpplFMegaPackCalcSizeFromFMPPL(const tagFMEGAPPLINE* m)
{
    return CalcSizeFrom<tagFMEGAPACK>(m);
}
tagFMEGAPACK* fmpplFMegaPackAlloc(int lines, int points)
{
    return Alloc<tagFMEGAPACK>(lines, points);
}
void fmpplFMegaPackInit(tagFMEGAPACK* p, int lines, int points)
{
    Init(p, lines, points);
}
void fmpplFMegaPackAlloc_AssignPline(tagFMEGAPACK* p, int index, int points)
{
    AssignPline(p, index, points);
}
void fmpplFMegaPackAlloc_AssignPlineFromFMPL(tagFMEGAPACK* p, int index, const tagFMEGAPLINE* src)
{
    AssignFromLine(p, index, src);
}
tagFMEGAPACK* fmpplFMegaPackAllocFromFMPPL(const tagFMEGAPPLINE* src)
{
    return AllocFrom<tagFMEGAPACK>(src);
}
void fmpplFMegaPackInitFromFMPPL(tagFMEGAPACK* block, const tagFMEGAPPLINE* src, int)
{
    InitFrom(block, src);
}
void fmpplFMegaPackFree(void* p)
{
    delete[] static_cast<BYTE*>(p);
}
tagFMEGAPACK* fmpplFMegaPackDuplicate(const tagFMEGAPACK* p)
{
    return Duplicate(p);
}
BOOL fmpplFMegaPackValidate(const tagFMEGAPACK* p)
{
    return p && Validate(p, p->cbSize) ? TRUE : FALSE;
}
BOOL fmpplFMegaPackValidateBlock(const void* block, SIZE_T available)
{
    if (!block || available < static_cast<SIZE_T>(kHeader)) return FALSE;
    const std::int64_t avail =
        available > static_cast<SIZE_T>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(available);
    return Validate(static_cast<const tagFMEGAPACK*>(block), avail) ? TRUE : FALSE;
}
tagMEGAPACKLINE* fmpplFMegaPackLine(tagFMEGAPACK* p, int index)
{
    if (!p || index < 0 || index >= p->nLines) return nullptr;
    return &Lines(p)[index];
}
tagFPOINT* fmpplFMegaPackLinePoints(tagFMEGAPACK* p, int index)
{
    return LinePoints<tagFMEGAPACK, tagFPOINT>(p, index);
}
INT* fmpplFMegaPackLineTypes(tagFMEGAPACK* p, int index)
{
    return LineTypes(p, index);
}
BOOL fmpplFMegaPackOpenFMPPL(tagFMEGAPACK* p, tagFMEGAPPLINE* view)
{
    // As with integer packs, the view borrows the pack's arrays, so it must be closed with
    // fmpplFMegaPackCloseFMPPL while the pack itself is freed separately.
    return OpenView(p, view);
}
void fmpplFMegaPackCloseFMPPL(tagFMEGAPPLINE* view)
{
    CloseView(view);
}

// ---------------------------------------------------------------------------
// Freeing

void Delete(tagMEGAPPLINE* m)
{
    // The pointer forms of Delete also free the record, which must come from new.
    if (!m) return;
    EmptyRecord(*m);
    delete m;
}
// The reference forms free the contents and leave the record empty, for records that live on the
// stack or inside something else.
void Delete(tagMEGAPPLINE& m)
{
    EmptyRecord(m);
}
// Meant for a line allocated on its own, such as one from DuplicateMEGAPLINE. An element of an
// lpLines array must go through the reference form, since it can't be deleted singly.
void Delete(tagMEGAPLINE* l)
{
    if (!l) return;
    FreeLineArrays(*l);
    delete l;
}
void Delete(tagMEGAPLINE& l)
{
    FreeLineArrays(l);
}
void Delete(tagFMEGAPPLINE* m)
{
    if (!m) return;
    EmptyRecord(*m);
    delete m;
}
void Delete(tagFMEGAPPLINE& m)
{
    EmptyRecord(m);
}
void Delete(tagFMEGAPLINE* l)
{
    if (!l) return;
    FreeLineArrays(*l);
    delete l;
}
void Delete(tagFMEGAPLINE& l)
{
    FreeLineArrays(l);
}
void mtFreeMegaline(tagMEGAPPLINE* m)
{
    Delete(m);
}
void mtFreeFMegaline(tagFMEGAPPLINE* m)
{
    Delete(m);
}

// ---------------------------------------------------------------------------
// Copy and join helpers

tagMEGAPPLINE* mtDuplicateMegaline(const tagMEGAPPLINE* src)
{
    return DuplicateAll(src);
}
tagFMEGAPPLINE* mtDuplicateMegalineFF(const tagFMEGAPPLINE* src)
{
    return DuplicateAll(src);
}
tagMEGAPPLINE* DuplicateMEGAPPLINE(const tagMEGAPPLINE* src)
{
    return DuplicateKept(src, 2, false);
}
tagFMEGAPPLINE* DuplicateFMEGAPPLINE(const tagFMEGAPPLINE* src)
{
    return DuplicateKept(src, 2, true);
}

// Converts to integer points by rounding and drops lines with fewer than two points. The line
// array has one spare zeroed record and exists even when no line is kept. Unlike CopyLine, this
// reads both source arrays directly, so each kept line must have its points and types.
tagMEGAPPLINE* MegaPPLineFromFMegaPPLine(const tagFMEGAPPLINE* src)
{
    if (!src) return nullptr;
    int kept = 0;
    for (int i = 0; i < src->nLines; ++i)
        if (src->lpLines[i].nPoints >= 2) ++kept;
    tagMEGAPPLINE* out = new tagMEGAPPLINE{new tagMEGAPLINE[static_cast<size_t>(kept) + 1](), 0};
    for (int i = 0; i < src->nLines; ++i) {
        const tagFMEGAPLINE& s = src->lpLines[i];
        if (s.nPoints < 2) continue;
        tagMEGAPLINE& d = out->lpLines[out->nLines++];
        d.nPoints = s.nPoints;
        d.bClosed = s.bClosed;
        d.lpPoints = new POINT[static_cast<size_t>(s.nPoints)];
        d.lpTypes = new INT[static_cast<size_t>(s.nPoints)];
        for (int k = 0; k < s.nPoints; ++k) {
            d.lpPoints[k] = kmf::geom::RoundPoint(s.lpPoints[k]);
            d.lpTypes[k] = s.lpTypes[k];
        }
    }
    return out;
}

tagMEGAPLINE* DuplicateMEGAPLINE(const tagMEGAPLINE* src)
{
    if (!src || src->nPoints < 2) return nullptr;
    tagMEGAPLINE* out = new tagMEGAPLINE{};
    CopyLine(*out, *src);
    return out;
}

// Whatever the target owned before is overwritten, not freed, so pass an empty line or release it
// with Delete first.
void MegaPLineCopy(tagMEGAPLINE* target, const tagMEGAPLINE* src)
{
    if (!target || !src) return;
    CopyLine(*target, *src);
}

tagMEGAPPLINE* mpplFromMegaPLine(const tagMEGAPLINE* src)
{
    if (!src || src->nPoints < 2) return nullptr;
    tagMEGAPPLINE* out = new tagMEGAPPLINE{new tagMEGAPLINE[1](), 1};
    CopyLine(out->lpLines[0], *src);
    return out;
}

// The caller owns the result and both inputs stay unchanged. With both inputs present, any line
// with at least one point is kept; with only one input, DuplicateMEGAPPLINE applies and requires
// two points.
tagMEGAPPLINE* mpplJoinCopies(const tagMEGAPPLINE* a, const tagMEGAPPLINE* b)
{
    if (!a && !b) return nullptr;
    if (!a) return DuplicateMEGAPPLINE(b);
    if (!b) return DuplicateMEGAPPLINE(a);
    int n = 0;
    for (int i = 0; i < a->nLines; ++i) n += a->lpLines[i].nPoints > 0;
    for (int i = 0; i < b->nLines; ++i) n += b->lpLines[i].nPoints > 0;
    tagMEGAPPLINE* out = new tagMEGAPPLINE{n ? new tagMEGAPLINE[static_cast<size_t>(n)]() : nullptr, 0};
    // The order of the list puts all of A's lines before B's.
    for (const tagMEGAPPLINE* m : {a, b})
        for (int i = 0; i < m->nLines; ++i)
            if (m->lpLines[i].nPoints > 0) CopyLine(out->lpLines[out->nLines++], m->lpLines[i]);
    return out;
}

// B is gone in every case, so the caller must not touch it afterwards. MoveInto leaves B empty,
// which is why the final Delete frees only the record and not the lines that A has taken over.
void mpplMoveLinesAndFree(tagMEGAPPLINE* a, tagMEGAPPLINE* b)
{
    if (!b) return;
    if (!a) { // nowhere to move to: the lines are freed with B
        Delete(b);
        return;
    }
    if (b->nLines > 0) MoveInto(a, b);
    Delete(b);
}

// Like mpplMoveLinesAndFree, but B's record stays with the caller, emptied and reusable. When A is
// null nothing happens and B keeps its lines.
void mpplMoveLines(tagMEGAPPLINE* a, tagMEGAPPLINE* b)
{
    if (!a || !b) return;
    if (b->nLines <= 0) {
        Delete(*b);
        return;
    }
    MoveInto(a, b);
}

// Returns A's new line array, which A owns and which has a zeroed record after the last line.
// Empty lines of both inputs are kept, and B is unchanged.
tagMEGAPLINE* mpplAppendCopies(tagMEGAPPLINE* a, const tagMEGAPPLINE* b)
{
    if (!a || !b) return nullptr;
    const int na = a->nLines > 0 ? a->nLines : 0;
    const int nb = b->nLines > 0 ? b->nLines : 0;
    tagMEGAPLINE* lines = new tagMEGAPLINE[static_cast<size_t>(na + nb) + 1]();
    for (int i = 0; i < na; ++i) lines[i] = a->lpLines[i];
    for (int i = 0; i < nb; ++i) CopyLine(lines[na + i], b->lpLines[i]);
    // The old array is released only after B's lines are copied, so A and B may be the same
    // record. A's former records moved by plain copy, so their points must not be freed here.
    delete[] a->lpLines;
    a->lpLines = lines;
    a->nLines = na + nb;
    return lines;
}

// Returns A itself, unchanged if there is no line to add. The copy is made before the old array is
// released, so the line may be one of A's own.
tagMEGAPPLINE* mpplAppendLineCopy(tagMEGAPPLINE* a, const tagMEGAPLINE* line)
{
    if (!a) return nullptr;
    if (!line) return a;
    const int na = a->nLines > 0 ? a->nLines : 0;
    tagMEGAPLINE* lines = new tagMEGAPLINE[static_cast<size_t>(na) + 1]();
    for (int i = 0; i < na; ++i) lines[i] = a->lpLines[i];
    CopyLine(lines[na], *line);
    delete[] a->lpLines;
    a->lpLines = lines;
    a->nLines = na + 1;
    return a;
}

// Removes lines without points in place, keeping the order of the rest, and returns the new count.
// The write position never passes the read position, so no unread line is overwritten.
int mpplCompact(tagMEGAPPLINE* m)
{
    if (!m) return 0;
    int n = 0;
    for (int i = 0; i < m->nLines; ++i) {
        if (m->lpLines[i].nPoints > 0)
            m->lpLines[n++] = m->lpLines[i];
        else
            FreeLineArrays(m->lpLines[i]);
    }
    // Slots past the new count may still hold pointers that now belong to earlier slots. With
    // counts 3, 0, 2 the third line moves to slot 1 while slot 2 keeps a stale copy, and lowering
    // nLines keeps it from being freed twice.
    m->nLines = n;
    return n;
}

int mpplTotalPoints(const tagMEGAPPLINE* m)
{
    return TotalPoints(m);
}
int fmpplTotalPoints(const tagFMEGAPPLINE* m)
{
    return TotalPoints(m);
}
