// A curve line as the node editor holds it: segment records in a list, the
// selection flags kept in pairs per node, and the node operations.
#include "ktools/node_path.h"

#include "kmf/geometry/bezier_edit.h"
#include "kmf/geometry/hit_test.h"
#include "ktools/frame_geometry.h"
#include "ktools/node_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Holds one path as a list of segment records and edits it node by node. A node between two
// segments is stored twice, as the end of one and the start of the next, with a selection flag on
// each side, so edits have to change both. Records sit in cells of chunks that the path reuses and
// finally hands to a cache of its thread; a cell not in use has its state zeroed. Once flags have
// changed, UpdateSelection renews the count and the shown control points, while the list's total
// is set from outside.
bool NodeWithin(POINT a, POINT b, LONG n)
{
    return std::labs(static_cast<long>(a.x) - b.x) <= n && std::labs(static_cast<long>(a.y) - b.y) <= n;
}

bool SameNodePoint(POINT a, POINT b)
{
    return a.x == b.x && a.y == b.y;
}

// The segment's start, control points and end in view pixels, one mapper call.
void SegmentToView(const tagNODESEGMENT& s, IMorMapper* mapper, POINT out[4])
{
    const POINT in[4] = {s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd};
    mapper->MapPoints(in, out, 4, nullptr, nullptr, 0);
}

void GrowBounds(RECT* rect, BOOL* empty, POINT p)
{
    if (*empty) {
        *rect = RECT{p.x, p.y, p.x, p.y};
        *empty = FALSE;
        return;
    }
    if (p.x < rect->left) rect->left = p.x;
    if (p.y < rect->top) rect->top = p.y;
    if (p.x > rect->right) rect->right = p.x;
    if (p.y > rect->bottom) rect->bottom = p.y;
}

// The record of a node of the path's own list, read in place.
inline const tagNODESEGMENT& SegmentAt(const dsDListNode* node)
{
    return *reinterpret_cast<const tagNODESEGMENT*>(node->data);
}

// Inclusive on both axes, so the reach is a square: 5 gives 11 by 11 pixels round the point.
constexpr LONG kNodeReachPixels = 5;   // pixels round a node or a control point
constexpr int kSegmentReachPixels = 3; // pixels round a segment

// 4 for a node of the segment under the view point, 3 for a shown control
// point (while the path holds the list's selection), else 0.
int MarkUnder(const tagNODESEGMENT& s, const POINT v[4], POINT at, bool controls)
{
    // Nodes are tested before control points, so the node wins where the two lie on each other.
    if (NodeWithin(v[0], at, kNodeReachPixels) || NodeWithin(v[3], at, kNodeReachPixels)) return 4;
    if (s.nKind == NODESEG_CURVE && controls &&
        ((s.bFlags[NODEPART_CONTROL1] && NodeWithin(v[1], at, kNodeReachPixels)) ||
         (s.bFlags[NODEPART_CONTROL2] && NodeWithin(v[2], at, kNodeReachPixels))))
        return 3;
    return 0;
}

} // namespace

// A list node and its segment record side by side; the node comes first,
// so the list's node is the cell. On a cache line of its own, the links,
// the kind and the points that the walks read share the first line.
struct alignas(64) CNodePath::SegmentCell {
    // Has to stay the first member: DeleteNode casts a list node straight to its cell, and
    // NextInPath steps to the neighbouring cell the same way.
    dsDListNode node;
    tagNODESEGMENT segment;
};

// Zeroes the record from bFlags to its end and leaves the kind and points, which each new use
// writes over. A field added before bFlags isn't covered; NewSegment and LoadPoints would have to
// write it.
void CNodePath::ClearState(SegmentCell* cell)
{
    constexpr size_t from = offsetof(tagNODESEGMENT, bFlags);
    std::memset(reinterpret_cast<char*>(&cell->segment) + from, 0, sizeof(tagNODESEGMENT) - from);
}

namespace {

constexpr int kAheadCells = 16; // how far ahead a walk asks for cells

// The next node of a path's list. Cells filled in order follow each other
// in memory (a load fills them so): the walk goes on to the guessed cell
// without waiting for the link to be read, and only checks it.
inline const dsDListNode* NextInPath(const dsDListNode* node)
{
    // The cells ahead in memory asked for (a prefetch never faults).
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(node) +
                                                     kAheadCells * sizeof(CNodePath::SegmentCell)));
    // The link decides and the neighbouring cell is just a guess: at the end of a chunk, at the
    // list's end or after edits the two can differ, and the link is followed. The node has to lie
    // in a SegmentCell.
    const dsDListNode* next = node->next;
    const dsDListNode* guess = &(reinterpret_cast<const CNodePath::SegmentCell*>(node) + 1)->node;
    if (__builtin_expect(next == guess, 1)) {
        asm("" : "+r"(guess)); // keeps the guess: the compiler would take the link's value
        return guess;
    }
    return next;
}

} // namespace

// Cells below used have been handed out since the last reset. Freed ones are among them: they wait
// in m_pFreeCells, and used doesn't go down for them. The chunk owns its array of cells.
struct CNodePath::SegmentChunk {
    SegmentChunk* next;
    int capacity;
    int used;
    SegmentCell* cells;
};

namespace {

// Capacities double from 16 up to 8192, so a path of 1000 segments needs six chunks, which hold
// 1008 cells together. Since all paths use the same sizes, ChunkCache can look for a chunk by its
// exact capacity.
constexpr int kFirstChunkCells = 16;
constexpr int kLargestChunkCells = 8192; // a megabyte
// Chunks of paths that went are kept for the next ones, up to this many
// bytes a thread: a node list that loads a large curve again (each load
// makes new paths) finds its memory mapped already.
constexpr size_t kKeptChunkBytes = size_t{16} << 20;

} // namespace

// The chunks kept for the next paths of a thread. Plain data, valid for the
// thread's whole life; the releaser, made with the first use, empties it
// when the thread ends, and paths deleted after that (at exit) delete their
// chunks themselves.
struct CNodePath::ChunkCache {
    SegmentChunk* chunks;
    size_t bytes;
    bool gone;

    static ChunkCache& OfThread();
    // A kept chunk of that many cells, or null.
    SegmentChunk* Take(int capacity)
    {
        for (SegmentChunk** at = &chunks; *at; at = &(*at)->next) {
            if ((*at)->capacity != capacity) continue;
            SegmentChunk* c = *at;
            *at = c->next;
            bytes -= sizeof(SegmentCell) * static_cast<size_t>(capacity);
            c->next = nullptr;
            // Only the fill mark is reset: RemoveAllSegments cleared the cells' state before the
            // path gave the chunk away.
            c->used = 0;
            return c;
        }
        return nullptr;
    }
    // Keeps the chunk while there is room, else deletes it.
    void Give(SegmentChunk* c)
    {
        const size_t size = sizeof(SegmentCell) * static_cast<size_t>(c->capacity);
        // Checked before the chunk is added, so bytes stays within kKeptChunkBytes.
        if (gone || bytes + size > kKeptChunkBytes) {
            Delete(c);
            return;
        }
        c->next = chunks;
        chunks = c;
        bytes += size;
    }
    void Release()
    {
        while (SegmentChunk* c = chunks) {
            chunks = c->next;
            Delete(c);
        }
        bytes = 0;
        gone = true;
    }
    static void Delete(SegmentChunk* c)
    {
        delete[] c->cells;
        delete c;
    }
};

namespace {

thread_local CNodePath::ChunkCache t_keptChunks{nullptr, 0, false};

struct KeptChunksReleaser {
    ~KeptChunksReleaser() { t_keptChunks.Release(); }
};
thread_local KeptChunksReleaser t_keptChunksReleaser;

} // namespace

CNodePath::ChunkCache& CNodePath::ChunkCache::OfThread()
{
    (void)&t_keptChunksReleaser; // made with the thread's first use
    return t_keptChunks;
}

CNodePath::CNodePath()
    : m_pSegments(dsDListCreate()), m_nSegments(0), m_bClosed(FALSE), m_nSelected(0), m_nListSelected(0),
      m_nSavedSelected(0), m_nSavedListSelected(0)
{}

CNodePath::~CNodePath()
{
    // The order matters: this clears the records' state and empties the list. So dsDListDelete
    // meets no node that lives inside a chunk, and the chunks reach the cache with no state left
    // in them.
    RemoveAllSegments();
    if (m_pSegments) dsDListDelete(m_pSegments);
    ReleaseChunks();
}

// ---- building and storing ------------------------------------------------------------------------

CNodePath::SegmentCell* CNodePath::NewCell()
{
    if (SegmentCell* cell = m_pFreeCells) {
        m_pFreeCells = reinterpret_cast<SegmentCell*>(cell->node.next);
        return cell;
    }
    while (m_pFilling && m_pFilling->used == m_pFilling->capacity) m_pFilling = m_pFilling->next;
    if (!m_pFilling) {
        // Each new chunk as large as all before it, up to the largest.
        int capacity = kFirstChunkCells;
        SegmentChunk* last = nullptr;
        // The walk finds both the last chunk, to link the new one after it, and the next capacity:
        // 32 follows 16, and 8192 is followed by 8192 again.
        for (SegmentChunk* c = m_pChunks; c; c = c->next) {
            capacity = c->capacity * 2 < kLargestChunkCells ? c->capacity * 2 : kLargestChunkCells;
            last = c;
        }
        SegmentChunk* chunk = ChunkCache::OfThread().Take(capacity);
        if (!chunk) {
            chunk = new (std::nothrow) SegmentChunk{nullptr, capacity, 0, nullptr};
            if (!chunk) return nullptr;
            chunk->cells = new (std::nothrow) SegmentCell[static_cast<size_t>(capacity)](); // no state yet
            if (!chunk->cells) {
                delete chunk;
                return nullptr;
            }
        }
        (last ? last->next : m_pChunks) = chunk;
        m_pFilling = chunk;
    }
    return &m_pFilling->cells[m_pFilling->used++];
}

// The cell goes back to this path, not to the heap. The free list is linked through node.next, so
// the cell must be out of the path's list by now.
void CNodePath::FreeCell(SegmentCell* cell)
{
    if (!cell) return;
    ClearState(cell);
    cell->node.next = reinterpret_cast<dsDListNode*>(m_pFreeCells);
    m_pFreeCells = cell;
}

void CNodePath::ReleaseChunks()
{
    ChunkCache& cache = ChunkCache::OfThread();
    while (SegmentChunk* c = m_pChunks) {
        m_pChunks = c->next;
        cache.Give(c);
    }
    m_pFilling = nullptr;
    m_pFreeCells = nullptr;
}

// A null segment gives a null cell, so a failed NewSegment passes through Add and reaches the
// caller as null.
CNodePath::SegmentCell* CNodePath::CellOf(tagNODESEGMENT* segment)
{
    return segment ? reinterpret_cast<SegmentCell*>(reinterpret_cast<char*>(segment) - offsetof(SegmentCell, segment))
                   : nullptr;
}

// Writes the kind and points only, as the rest of an unused cell is zero already. The record isn't
// part of the path until Add links its cell.
tagNODESEGMENT* CNodePath::NewSegment(int kind, POINT start, POINT c1, POINT c2, POINT end)
{
    SegmentCell* cell = NewCell();
    if (!cell) return nullptr;
    tagNODESEGMENT* s = &cell->segment; // a cell not in use holds no state
    s->nKind = kind;
    s->ptStart = start;
    s->ptControl1 = c1;
    s->ptControl2 = c2;
    s->ptEnd = end;
    return s;
}

// A null reference means an end of the list: the tail with after 0, the head with after 1. Add
// takes the cell over; if the path has no list, the cell goes back to the free ones.
dsDListNode* CNodePath::Add(dsDListNode* reference, int after, tagNODESEGMENT* segment)
{
    SegmentCell* cell = CellOf(segment);
    if (!cell) return nullptr;
    if (!m_pSegments) {
        FreeCell(cell);
        return nullptr;
    }
    cell->node = dsDListNode{nullptr, nullptr, reinterpret_cast<ULONG_PTR>(segment)};
    if (!reference && !after) {
        // At the tail, linked here: a load appends every segment this way.
        cell->node.prev = m_pSegments->tail;
        (m_pSegments->tail ? m_pSegments->tail->next : m_pSegments->head) = &cell->node;
        m_pSegments->tail = &cell->node;
    } else {
        dsDListAttach(m_pSegments, reference, after, &cell->node);
    }
    ++m_nSegments;
    return &cell->node;
}

// Detached first, because FreeCell overwrites node.next. The selection count and the neighbours'
// flags aren't touched, so the callers have to settle them.
void CNodePath::DeleteNode(dsDListNode* node)
{
    dsDListDetach(m_pSegments, node);
    FreeCell(reinterpret_cast<SegmentCell*>(node));
    --m_nSegments;
}

tagNODESEGMENT* CNodePath::AppendLine(POINT start, POINT end)
{
    // Comes first in the methods that hand out records or change them, since RemoveAllSegments
    // clears the old cells only when m_bRecordsOut is set.
    MarkRecordsOut();
    tagNODESEGMENT* s = NewSegment(NODESEG_LINE, start, start, end, end);
    return Add(nullptr, 0, s) ? s : nullptr;
}

tagNODESEGMENT* CNodePath::AppendCurve(POINT start, POINT c1, POINT c2, POINT end)
{
    MarkRecordsOut();
    tagNODESEGMENT* s = NewSegment(NODESEG_CURVE, start, c1, c2, end);
    return Add(nullptr, 0, s) ? s : nullptr;
}

tagNODESEGMENT* CNodePath::PrependLine(POINT start, POINT end)
{
    MarkRecordsOut();
    return NodeSegment(Add(nullptr, 1, NewSegment(NODESEG_LINE, start, start, end, end)));
}

tagNODESEGMENT* CNodePath::PrependCurve(POINT start, POINT c1, POINT c2, POINT end)
{
    MarkRecordsOut();
    return NodeSegment(Add(nullptr, 1, NewSegment(NODESEG_CURVE, start, c1, c2, end)));
}

void CNodePath::RemoveLastSegment()
{
    dsDListNode* last = m_pSegments ? dsDListLast(m_pSegments, nullptr) : nullptr;
    if (!last) return;
    DeleteNode(last);
    m_bClosed = FALSE;
}

void CNodePath::RemoveAllSegments()
{
    // Every cell is free again: the chunks are filled afresh from the first.
    // Records that went out may hold state; the others hold none.
    if (m_pSegments) *m_pSegments = dsDList{nullptr, nullptr};
    for (SegmentChunk* c = m_pChunks; c; c = c->next) {
        // Loading writes no state, so a path that was just loaded and stored skips this pass over
        // its cells.
        if (m_bRecordsOut)
            for (int k = 0; k < c->used; ++k) ClearState(&c->cells[k]);
        c->used = 0;
    }
    m_bRecordsOut = false;
    // The chunks stay with the path and are filled again from the first, so a second load of the
    // same size allocates nothing.
    m_pFilling = m_pChunks;
    m_pFreeCells = nullptr;
    m_nSegments = 0;
    m_nSelected = 0;
    m_bClosed = FALSE;
}

// Reads points as StorePoints writes them: the end of one segment is the start of the next, so a
// line moves on by one point and a curve by three. Types 1, 2, 3, 4, 100 over five points give a
// line from point 0 to 1 and a curve from 1 to 4; the loop stops at the 100.
void CNodePath::LoadPoints(const POINT* points, const INT* types, int count)
{
    RemoveAllSegments();
    if (!points || !types || !m_pSegments) return;
    // Straight into the cells in order, linked as they are filled: a cell not
    // in use holds no state, so each segment writes its node, kind and points
    // (the cell's first cache line) and nothing else.
    dsDListNode* tail = nullptr;
    int made = 0;
    // The filling chunk's unused cells, taken in order (kept here, not in the
    // chunk, while the loop runs).
    SegmentCell* fresh = m_pFilling ? m_pFilling->cells + m_pFilling->used : nullptr;
    SegmentCell* freshEnd = m_pFilling ? m_pFilling->cells + m_pFilling->capacity : nullptr;
    for (int i = 0; i < count;) {
        int kind;
        POINT c1, c2, end;
        // A segment needs its end within count: a line at the last point, or a curve with fewer
        // than three points after it, ends the load. The segments made before it stay.
        if (types[i] == 1 && i + 1 < count) {
            kind = NODESEG_LINE;
            c1 = points[i];
            c2 = end = points[i + 1];
        } else if (types[i] == 2 && i + 3 < count) {
            kind = NODESEG_CURVE;
            c1 = points[i + 1];
            c2 = points[i + 2];
            end = points[i + 3];
        } else {
            break; // 100, or a type no segment starts with
        }
        SegmentCell* cell = fresh;
        if (fresh != freshEnd) {
            ++fresh;
        } else {
            // The chunk's used isn't kept up during the loop, so the full chunk is marked here;
            // otherwise NewCell would hand out cells that are already linked.
            if (m_pFilling) m_pFilling->used = m_pFilling->capacity;
            cell = NewCell(); // the next chunk's first cell
            if (!cell) break;
            fresh = cell + 1;
            freshEnd = m_pFilling->cells + m_pFilling->capacity;
        }
        cell->node.prev = tail;
        cell->node.next = nullptr;
        cell->node.data = reinterpret_cast<ULONG_PTR>(&cell->segment);
        tagNODESEGMENT& seg = cell->segment;
        seg.nKind = kind;
        seg.ptStart = points[i];
        seg.ptControl1 = c1;
        seg.ptControl2 = c2;
        seg.ptEnd = end;
        (tail ? tail->next : m_pSegments->head) = &cell->node;
        tail = &cell->node;
        ++made;
        i += kind == NODESEG_CURVE ? 3 : 1;
    }
    // Writes back how far the chunk was filled. m_pFilling is null if NewCell found no memory; the
    // chunks before are marked full by then.
    if (m_pFilling && fresh) m_pFilling->used = static_cast<int>(fresh - m_pFilling->cells);
    m_pSegments->tail = tail;
    m_nSegments = made;
}

// Gives the number of points that StorePoints writes, so its arrays are sized by this: one start,
// then one point for a line and three for a curve. A line and a curve make 5.
int CNodePath::CountPoints() const
{
    if (!m_nSegments) return 0;
    int n = 1;
    for (const dsDListNode* node = m_pSegments->head; node; node = NextInPath(node))
        n += SegmentAt(node).nKind == NODESEG_CURVE ? 3 : 1;
    return n;
}

// Each end is first written with type 100, and the next segment replaces that with its own type,
// so only the last point keeps it. The arrays need room for CountPoints entries. An empty path
// writes nothing and returns 0.
int CNodePath::StorePoints(POINT* points, INT* types) const
{
    // The path's lists hold no blind node: the walks go along the links.
    int i = 0;
    for (const dsDListNode* node = m_pSegments ? m_pSegments->head : nullptr; node; node = NextInPath(node)) {
        const tagNODESEGMENT& s = SegmentAt(node);
        const INT type = s.nKind == NODESEG_CURVE ? 2 : 1;
        if (i == 0) {
            points[i] = s.ptStart;
            types[i++] = type;
        } else {
            types[i - 1] = type; // the previous end starts this segment
        }
        if (s.nKind == NODESEG_CURVE) {
            points[i] = s.ptControl1;
            types[i++] = 3;
            points[i] = s.ptControl2;
            types[i++] = 4;
        }
        points[i] = s.ptEnd;
        types[i++] = 100;
    }
    return i;
}

POINT CNodePath::GetFirstPoint() const
{
    const tagNODESEGMENT* s = NodeSegment(dsDListFirst(m_pSegments, nullptr));
    return s ? s->ptStart : POINT{0, 0};
}

POINT CNodePath::GetLastPoint() const
{
    const tagNODESEGMENT* s = NodeSegment(dsDListLast(m_pSegments, nullptr));
    return s ? s->ptEnd : POINT{0, 0};
}

// Control points are included, so the box holds the whole curve but can be larger than it.
void CNodePath::UnionBounds(RECT* rect, BOOL* empty) const
{
    for (const dsDListNode* node = m_pSegments ? m_pSegments->head : nullptr; node; node = NextInPath(node)) {
        const tagNODESEGMENT& s = SegmentAt(node);
        GrowBounds(rect, empty, s.ptStart);
        if (s.nKind == NODESEG_CURVE) {
            GrowBounds(rect, empty, s.ptControl1);
            GrowBounds(rect, empty, s.ptControl2);
        }
        GrowBounds(rect, empty, s.ptEnd);
    }
}

// ---- selection ----------------------------------------------------------------------------------

dsDListNode* CNodePath::PrevNode(dsDListNode* node) const
{
    // In a closed path the last segment comes before the first. A closed path of one segment would
    // find itself and gives null instead, so a segment is never taken for its own neighbour.
    dsDListNode* p = dsDListPrev(node, nullptr);
    if (!p && m_bClosed) p = dsDListLast(m_pSegments, nullptr);
    return p == node ? nullptr : p;
}

dsDListNode* CNodePath::NextNode(dsDListNode* node) const
{
    dsDListNode* n = dsDListNext(node, nullptr);
    if (!n && m_bClosed) n = dsDListFirst(m_pSegments, nullptr);
    return n == node ? nullptr : n;
}

// Sets the flag on both copies of a node, across the join of a closed path too. A flag already set
// returns early and its partner isn't checked, so ClosePath and JoinEnds clear a flag before they
// set it. The count isn't renewed here; UpdateSelection does that.
void CNodePath::SelectPart(tagNODESEGMENT* segment, dsDListNode* node, int part)
{
    MarkRecordsOut();
    if (!segment || part < 0 || part > 3 || segment->bFlags[part]) return;
    segment->bFlags[part] = 1;
    if (part == NODEPART_START) {
        if (tagNODESEGMENT* prev = NodeSegment(PrevNode(node))) prev->bFlags[NODEPART_END] = 1;
    } else if (part == NODEPART_END) {
        if (tagNODESEGMENT* next = NodeSegment(NextNode(node))) next->bFlags[NODEPART_START] = 1;
    }
}

void CNodePath::DeselectPart(tagNODESEGMENT* segment, dsDListNode* node, int part)
{
    MarkRecordsOut();
    if (!segment || part < 0 || part > 3) return;
    segment->bFlags[part] = 0;
    if (part == NODEPART_START) {
        if (tagNODESEGMENT* prev = NodeSegment(PrevNode(node))) prev->bFlags[NODEPART_END] = 0;
    } else if (part == NODEPART_END) {
        if (tagNODESEGMENT* next = NodeSegment(NextNode(node))) next->bFlags[NODEPART_START] = 0;
    }
}

void CNodePath::TogglePart(tagNODESEGMENT* segment, dsDListNode* node, int part)
{
    MarkRecordsOut();
    if (!segment || part < 0 || part > 3) return;
    if (segment->bFlags[part])
        DeselectPart(segment, node, part);
    else
        SelectPart(segment, node, part);
}

void CNodePath::SelectAllNodes()
{
    MarkRecordsOut();
    ULONG_PTR data = 0;
    for (dsDListNode* node = dsDListFirst(m_pSegments, &data); node; node = dsDListNext(node, &data)) {
        auto& s = *reinterpret_cast<tagNODESEGMENT*>(data);
        s.bFlags[NODEPART_START] = s.bFlags[NODEPART_END] = 1;
        s.bFlags[NODEPART_CONTROL1] = s.bFlags[NODEPART_CONTROL2] = 0;
        s.bActive = 0;
    }
    UpdateSelection();
}

void CNodePath::DeselectAll()
{
    MarkRecordsOut();
    ULONG_PTR data = 0;
    for (dsDListNode* node = dsDListFirst(m_pSegments, &data); node; node = dsDListNext(node, &data)) {
        auto& s = *reinterpret_cast<tagNODESEGMENT*>(data);
        for (INT& flag : s.bFlags) flag = 0;
        s.bActive = 0;
    }
    m_nSelected = 0;
}

void CNodePath::SelectFirstNode()
{
    MarkRecordsOut();
    dsDListNode* first = dsDListFirst(m_pSegments, nullptr);
    if (!first) return;
    SelectPart(NodeSegment(first), first, NODEPART_START);
    UpdateSelection();
}

// Derives the rest from the node flags: the count and, when just one node is selected, the active
// segment and the control points shown beside it. It can also remove a segment: lines from (0, 0)
// to (100, 0) and back become one open line.
void CNodePath::UpdateSelection()
{
    MarkRecordsOut();
    // Two lines back and forth over the same two points are one line.
    if (m_bClosed && m_nSegments == 2) {
        dsDListNode* a = dsDListFirst(m_pSegments, nullptr);
        dsDListNode* b = a ? dsDListNext(a, nullptr) : nullptr;
        const tagNODESEGMENT* first = NodeSegment(a);
        const tagNODESEGMENT* last = NodeSegment(b);
        if (first && last && first->nKind == NODESEG_LINE && last->nKind == NODESEG_LINE &&
            SameNodePoint(first->ptEnd, last->ptStart) && SameNodePoint(last->ptEnd, first->ptStart))
            RemoveLastSegment();
    }
    int count = 0;
    dsDListNode* last = dsDListLast(m_pSegments, nullptr);
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        tagNODESEGMENT* s = NodeSegment(node);
        // Each start is counted once, and an end is the start of the next segment. Only the last
        // end of an open path has no such partner and is added by itself.
        count += s->bFlags[NODEPART_START] ? 1 : 0;
        if (!m_bClosed && node == last && s->bFlags[NODEPART_END]) ++count;
        DeselectPart(s, node, NODEPART_CONTROL1);
        DeselectPart(s, node, NODEPART_CONTROL2);
        s->bActive = 0;
    }
    m_nSelected = count;
    if (count != 1) return;
    const auto showControls = [](tagNODESEGMENT* s) {
        if (s && s->nKind == NODESEG_CURVE) s->bFlags[NODEPART_CONTROL1] = s->bFlags[NODEPART_CONTROL2] = 1;
    };
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        tagNODESEGMENT* s = NodeSegment(node);
        if (s->bFlags[NODEPART_START]) {
            // The active segment is the one that starts at the node. The last end of an open path
            // starts none, so there the segment that ends in it is active.
            s->bActive = 1;
            showControls(s);
            showControls(NodeSegment(PrevNode(node)));
            return;
        }
        if (s->bFlags[NODEPART_END]) {
            showControls(s);
            if (tagNODESEGMENT* next = NodeSegment(NextNode(node))) {
                next->bActive = 1;
                showControls(next);
            } else {
                s->bActive = 1;
            }
            return;
        }
    }
}

int CNodePath::ClickSelect(POINT viewPoint, IMorMapper* mapper, DWORD, POINT* outPoint)
{
    MarkRecordsOut();
    if (!mapper) return 0;
    // From the tail, a node between two segments is met as the start of the later one, and the
    // join of a closed path as the last segment's end. TogglePart changes both copies either way.
    for (dsDListNode* node = dsDListLast(m_pSegments, nullptr); node; node = dsDListPrev(node, nullptr)) {
        tagNODESEGMENT* s = NodeSegment(node);
        POINT v[4];
        SegmentToView(*s, mapper, v);
        int part = -1;
        if (NodeWithin(v[0], viewPoint, kNodeReachPixels))
            part = NODEPART_START;
        else if (NodeWithin(v[3], viewPoint, kNodeReachPixels))
            part = NODEPART_END;
        if (part < 0) continue;
        TogglePart(s, node, part);
        UpdateSelection();
        if (outPoint) *outPoint = part == NODEPART_START ? s->ptStart : s->ptEnd;
        return 1;
    }
    return 0;
}

// Only adds nodes; the edges count as inside. Ends are tested as well, since the last end of an
// open path is no segment's start. A node met twice is selected once, as SelectPart ignores a set
// flag.
int CNodePath::SelectInRect(const RECT& rect, DWORD)
{
    MarkRecordsOut();
    const auto inside = [&](POINT p) {
        return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
    };
    int any = 0;
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        tagNODESEGMENT* s = NodeSegment(node);
        if (inside(s->ptStart)) {
            SelectPart(s, node, NODEPART_START);
            any = 1;
        }
        if (inside(s->ptEnd)) {
            SelectPart(s, node, NODEPART_END);
            any = 1;
        }
    }
    if (any) UpdateSelection();
    return any;
}

// ---- queries ------------------------------------------------------------------------------------

int CNodePath::GetSingleNodeType() const
{
    MarkRecordsOut();
    if (m_nSelected != 1 || m_nListSelected != 1) return 0;
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        const tagNODESEGMENT* s = NodeSegment(node);
        if (!s->bFlags[NODEPART_START]) continue;
        const tagNODESEGMENT* prev = NodeSegment(PrevNode(node));
        // The first node of an open path has no segment before it, and a corner between two lines
        // has no control point: both give 0. So does the last end of an open path, which carries
        // no start flag.
        if (!prev || (prev->nKind == NODESEG_LINE && s->nKind == NODESEG_LINE)) return 0;
        // Beside a line, its far end stands in for the missing control point.
        const POINT in = prev->nKind == NODESEG_CURVE ? prev->ptControl2 : prev->ptStart;
        const POINT out = s->nKind == NODESEG_CURVE ? s->ptControl1 : s->ptEnd;
        return ClassifyNodeType(in, s->ptStart, out);
    }
    return 0;
}

// Gives 4 for a node, 3 for a control point, 2 for a curve and 1 for a line, from the first
// segment that has any of these under the point. The tests are made in pixels.
int CNodePath::HitTest(POINT viewPoint, IMorMapper* mapper) const
{
    MarkRecordsOut();
    if (!mapper) return 0;
    const bool controls = HoldsTheListsSelection();
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        const tagNODESEGMENT& s = *NodeSegment(node);
        POINT v[4];
        SegmentToView(s, mapper, v);
        if (const int mark = MarkUnder(s, v, viewPoint, controls)) return mark;
        if (s.nKind == NODESEG_LINE) {
            if (IsOnLine(v[0], v[3], viewPoint, kSegmentReachPixels, nullptr)) return 1;
        } else if (IsOnBezier(v[0], v[1], v[2], v[3], viewPoint, kSegmentReachPixels, nullptr, nullptr)) {
            return 2;
        }
    }
    return 0;
}

int CNodePath::HitPart(POINT viewPoint, IMorMapper* mapper, dsDListNode** outNode, int* outPart) const
{
    MarkRecordsOut();
    if (!mapper) return 0;
    const bool controls = HoldsTheListsSelection();
    for (dsDListNode* node = dsDListLast(m_pSegments, nullptr); node; node = dsDListPrev(node, nullptr)) {
        const tagNODESEGMENT& s = *NodeSegment(node);
        POINT v[4];
        SegmentToView(s, mapper, v);
        int part = -1;
        if (NodeWithin(v[0], viewPoint, kNodeReachPixels))
            part = NODEPART_START;
        else if (NodeWithin(v[3], viewPoint, kNodeReachPixels))
            part = NODEPART_END;
        else if (s.nKind == NODESEG_CURVE && controls && s.bFlags[NODEPART_CONTROL1] &&
                 NodeWithin(v[1], viewPoint, kNodeReachPixels))
            part = NODEPART_CONTROL1;
        else if (s.nKind == NODESEG_CURVE && controls && s.bFlags[NODEPART_CONTROL2] &&
                 NodeWithin(v[2], viewPoint, kNodeReachPixels))
            part = NODEPART_CONTROL2;
        if (part < 0) continue;
        if (outNode) *outNode = node;
        if (outPart) *outPart = part;
        return 1;
    }
    return 0;
}

// Works in document units, unlike HitTest: the point and the 3 pixel reach are mapped back once,
// so the nearest point comes out ready for InsertNodeAt. Returns 1 for a line, with t left at 0,
// and 2 for a curve.
int CNodePath::HitSegment(POINT viewPoint, IMorMapper* mapper, dsDListNode** outNode, POINT* outPoint,
                          float* outT) const
{
    MarkRecordsOut();
    if (!mapper) return 0;
    POINT at{};
    mapper->MapPoints(&viewPoint, &at, 1, nullptr, nullptr, MAPF_INVERSE);
    const LONG pixels = kSegmentReachPixels;
    LONG tolerance = 0;
    mapper->MapLengths(&pixels, &tolerance, 1, MAPF_INVERSE | MAPF_LENGTHS);
    for (dsDListNode* node = dsDListLast(m_pSegments, nullptr); node; node = dsDListPrev(node, nullptr)) {
        const tagNODESEGMENT& s = *NodeSegment(node);
        POINT nearest{};
        float t = 0;
        int kind = 0;
        if (s.nKind == NODESEG_LINE)
            kind = IsOnLine(s.ptStart, s.ptEnd, at, tolerance, &nearest) ? 1 : 0;
        else
            kind = IsOnBezier(s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd, at, tolerance, &t, &nearest) ? 2 : 0;
        if (!kind) continue;
        if (outNode) *outNode = node;
        if (outPoint) *outPoint = nearest;
        if (outT) *outT = t;
        return kind;
    }
    return 0;
}

int CNodePath::IsOverMark(POINT viewPoint, IMorMapper* mapper) const
{
    MarkRecordsOut();
    if (!mapper) return 0;
    const bool controls = HoldsTheListsSelection();
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        const tagNODESEGMENT& s = *NodeSegment(node);
        POINT v[4];
        SegmentToView(s, mapper, v);
        if (MarkUnder(s, v, viewPoint, controls)) return 1;
    }
    return 0;
}

// The point and tolerance are in document units. A closed path has no end node, and with both ends
// in reach the start wins.
int CNodePath::HitEndNode(POINT docPoint, int tolerance, tagNODESEGMENT** outSegment, int* outIsStart) const
{
    MarkRecordsOut();
    if (m_bClosed || !m_nSegments) return 0;
    tagNODESEGMENT* first = NodeSegment(dsDListFirst(m_pSegments, nullptr));
    tagNODESEGMENT* last = NodeSegment(dsDListLast(m_pSegments, nullptr));
    if (NodeWithin(first->ptStart, docPoint, tolerance)) {
        if (outSegment) *outSegment = first;
        if (outIsStart) *outIsStart = 1;
        return 1;
    }
    if (NodeWithin(last->ptEnd, docPoint, tolerance)) {
        if (outSegment) *outSegment = last;
        if (outIsStart) *outIsStart = 0;
        return 1;
    }
    return 0;
}

int CNodePath::FindJoinTarget(POINT docPoint, int tolerance, dsDList* pathList, dsDListNode** outListNode,
                              CNodePath** outPath, tagNODESEGMENT** outSegment, POINT* outPoint, int* outIsStart) const
{
    MarkRecordsOut();
    if (!pathList) return 0;
    ULONG_PTR data = 0;
    for (dsDListNode* n = dsDListFirst(pathList, &data); n; n = dsDListNext(n, &data)) {
        auto* path = reinterpret_cast<CNodePath*>(data);
        if (path == this) continue;
        tagNODESEGMENT* segment = nullptr;
        int isStart = 0;
        if (!path->HitEndNode(docPoint, tolerance, &segment, &isStart)) continue;
        if (outListNode) *outListNode = n;
        if (outPath) *outPath = path;
        if (outSegment) *outSegment = segment;
        if (outPoint) *outPoint = isStart ? segment->ptStart : segment->ptEnd;
        if (outIsStart) *outIsStart = isStart;
        return 1;
    }
    return 0;
}

// ---- node operations ----------------------------------------------------------------------------

void CNodePath::MoveSelectedNodes(POINT offset, BOOL keepControls)
{
    MarkRecordsOut();
    if (!m_nSelected) return;
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        tagNODESEGMENT& s = *NodeSegment(node);
        // With keepControls, and for lines, only the nodes move. Otherwise each control point goes
        // with its node: an offset of (10, 0) moves both copies of the node, the control point
        // before it and the one after it by 10.
        const bool curve = s.nKind == NODESEG_CURVE && !keepControls;
        if (s.bFlags[NODEPART_START]) {
            s.ptStart.x += offset.x;
            s.ptStart.y += offset.y;
            if (curve) {
                s.ptControl1.x += offset.x;
                s.ptControl1.y += offset.y;
            }
        }
        if (s.bFlags[NODEPART_END]) {
            s.ptEnd.x += offset.x;
            s.ptEnd.y += offset.y;
            if (curve) {
                s.ptControl2.x += offset.x;
                s.ptControl2.y += offset.y;
            }
        }
    }
}

// Works on nodes with a segment on both sides, so the ends of an open path are passed over, and a
// node between two lines doesn't change. Type 3 and a closed path of one segment are refused.
int CNodePath::SetNodeType(int type)
{
    MarkRecordsOut();
    if (!m_nSelected || type == 3 || (m_bClosed && m_nSegments == 1)) return 0;
    int changed = 0;
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        tagNODESEGMENT& s = *NodeSegment(node);
        tagNODESEGMENT* prev = NodeSegment(PrevNode(node));
        if (!s.bFlags[NODEPART_START] || !prev) continue;
        const POINT at = s.ptStart;
        if (s.nKind == NODESEG_CURVE && prev->nKind == NODESEG_CURVE) {
            const int now = ClassifyNodeType(prev->ptControl2, at, s.ptControl1);
            if (now == type || (now == 1 && type == 2)) continue;
            POINT a{}, b{};
            ApplyNodeType(type, prev->ptControl2, at, s.ptControl1, &a, &b);
            prev->ptControl2 = a;
            s.ptControl1 = b;
            changed = 1;
        } else if (s.nKind == NODESEG_CURVE) {
            const POINT c = GetOppositeControlPoint(type, s.ptControl1, at, prev->ptStart);
            if (!SameNodePoint(c, s.ptControl1)) changed = 1;
            s.ptControl1 = c;
        } else if (prev->nKind == NODESEG_CURVE) {
            const POINT c = GetOppositeControlPoint(type, prev->ptControl2, at, s.ptEnd);
            if (!SameNodePoint(c, prev->ptControl2)) changed = 1;
            prev->ptControl2 = c;
        }
    }
    return changed;
}

int CNodePath::ConvertSelectedToCurves()
{
    MarkRecordsOut();
    int changed = 0;
    dsDListNode* last = dsDListLast(m_pSegments, nullptr);
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        tagNODESEGMENT& s = *NodeSegment(node);
        // The last node of an open path is no segment's start, so its flag is read from the last
        // segment's end.
        const bool lastEnd = !m_bClosed && node == last && s.bFlags[NODEPART_END] && !s.bFlags[NODEPART_START];
        if (s.nKind != NODESEG_LINE || !(s.bFlags[NODEPART_START] || lastEnd)) continue;
        s.nKind = NODESEG_CURVE;
        GetLineControlPoints(s.ptStart, &s.ptControl1, &s.ptControl2, s.ptEnd);
        s.bFlags[NODEPART_CONTROL1] = s.bFlags[NODEPART_CONTROL2] = 0;
        changed = 1;
    }
    if (changed) UpdateSelection();
    return changed;
}

int CNodePath::ConvertSelectedToLines()
{
    MarkRecordsOut();
    int changed = 0;
    dsDListNode* last = dsDListLast(m_pSegments, nullptr);
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        tagNODESEGMENT& s = *NodeSegment(node);
        const bool lastEnd = !m_bClosed && node == last && s.bFlags[NODEPART_END] && !s.bFlags[NODEPART_START];
        if (s.nKind != NODESEG_CURVE || !(s.bFlags[NODEPART_START] || lastEnd)) continue;
        // Only the kind changes. The old control points stay in the record, where hit tests ignore
        // them for a line, and a change back to a curve computes new ones.
        s.nKind = NODESEG_LINE;
        changed = 1;
    }
    return changed;
}

// Splits a segment: a curve at t, a line at linePoint or (atMiddle) at its
// integer middle. The new record follows the segment, unselected.
void CNodePath::SplitSegment(dsDListNode* node, POINT linePoint, double t, BOOL atMiddle)
{
    tagNODESEGMENT& s = *NodeSegment(node);
    tagNODESEGMENT* added = nullptr;
    if (s.nKind == NODESEG_CURVE) {
        POINT a{}, b{}, c{}, d{};
        const POINT at = BreakBezier(s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd, a, b, c, d, t);
        // Made before s is shortened, as it takes over the old end. The reference s stays valid
        // meanwhile, because cells don't move when a chunk is added.
        added = NewSegment(NODESEG_CURVE, at, c, d, s.ptEnd);
        s.ptControl1 = a;
        s.ptControl2 = b;
        s.ptEnd = at;
    } else {
        const POINT at = atMiddle ? POINT{(s.ptStart.x + s.ptEnd.x) / 2, (s.ptStart.y + s.ptEnd.y) / 2} : linePoint;
        added = NewSegment(NODESEG_LINE, at, at, s.ptEnd, s.ptEnd);
        s.ptEnd = at;
    }
    Add(node, 1, added);
}

// Splits each segment whose start is selected in the middle and moves the selection to the new
// node. A line from (0, 0) to (100, 0) with its start selected becomes two lines with (50, 0)
// selected.
int CNodePath::AddNodesToSelectedSegments()
{
    MarkRecordsOut();
    int changed = 0;
    bool lastSplit = false;
    dsDListNode* last = dsDListLast(m_pSegments, nullptr);
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node;) {
        tagNODESEGMENT* s = NodeSegment(node);
        if (!s->bFlags[NODEPART_START]) {
            node = dsDListNext(node, nullptr);
            continue;
        }
        DeselectPart(s, node, NODEPART_START);
        SplitSegment(node, POINT{}, 0.5, TRUE);
        dsDListNode* added = dsDListNext(node, nullptr);
        if (node == last) lastSplit = true;
        if (added && added != node) {
            SelectPart(NodeSegment(added), added, NODEPART_START);
            node = dsDListNext(added, nullptr); // the new half is not split again
        } else {
            node = dsDListNext(node, nullptr);
        }
        changed = 1;
    }
    last = dsDListLast(m_pSegments, nullptr);
    // The end node of an open path has no segment after it, so the last segment is split for it,
    // unless the loop has done so already.
    if (!m_bClosed && last && NodeSegment(last)->bFlags[NODEPART_END] && !lastSplit) {
        DeselectPart(NodeSegment(last), last, NODEPART_END);
        SplitSegment(last, POINT{}, 0.5, TRUE);
        if (dsDListNode* added = dsDListNext(last, nullptr)) SelectPart(NodeSegment(added), added, NODEPART_START);
        changed = 1;
    }
    if (changed) UpdateSelection();
    return changed;
}

void CNodePath::InsertNodeAt(dsDListNode* segmentNode, POINT point, float t)
{
    MarkRecordsOut();
    if (!segmentNode) return;
    DeselectAll();
    SplitSegment(segmentNode, point, t, FALSE);
    if (dsDListNode* added = dsDListNext(segmentNode, nullptr)) SelectPart(NodeSegment(added), added, NODEPART_START);
    UpdateSelection();
}

// Removes the segment that starts at a selected node and stretches the one before it to the
// removed segment's end. Lines p0-p1, p1-p2 and p2-p3 with p1 selected become p0-p2 and p2-p3.
// Without allowEmpty the last remaining segment stays.
int CNodePath::DeleteSelectedNodes(BOOL allowEmpty)
{
    MarkRecordsOut();
    if (!m_nSelected) return 0;
    int deleted = 0;
    // In a closed path the last segment comes before the first and is stretched when the first
    // node goes. In an open path nothing comes before it, and the first segment just drops off.
    dsDListNode* kept = m_bClosed ? dsDListLast(m_pSegments, nullptr) : nullptr;
    bool ranToEnd = true;
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node;) {
        if (!allowEmpty && m_nSegments <= 1) {
            ranToEnd = false;
            break;
        }
        dsDListNode* next = dsDListNext(node, nullptr);
        tagNODESEGMENT* s = NodeSegment(node);
        if (!s->bFlags[NODEPART_START]) {
            kept = node;
            node = next;
            continue;
        }
        DeselectPart(s, node, NODEPART_START);
        if (kept && kept != node) {
            tagNODESEGMENT* k = NodeSegment(kept);
            k->ptEnd = s->ptEnd;
            // Two curves merge into one that has the first control point of the earlier and the
            // second of the later. A line before a curve stays a line.
            if (k->nKind == NODESEG_CURVE && s->nKind == NODESEG_CURVE) k->ptControl2 = s->ptControl2;
            // The neighbour's flag of the end node follows its node.
            k->bFlags[NODEPART_END] = s->bFlags[NODEPART_END];
        }
        // In a closed path the walk can reach the last segment while it is still the kept one. It
        // is about to be freed, so it must not be stretched later.
        if (kept == node) kept = nullptr;
        DeleteNode(node);
        deleted = 1;
        node = next;
    }
    // The loop goes by start flags and can't see the end node of an open path. That node is
    // deleted here, together with the last segment.
    if (ranToEnd && !m_bClosed && m_nSegments > (allowEmpty ? 0 : 1)) {
        dsDListNode* last = dsDListLast(m_pSegments, nullptr);
        if (last && NodeSegment(last)->bFlags[NODEPART_END]) {
            DeleteNode(last);
            deleted = 1;
        }
    }
    if (deleted) UpdateSelection();
    return deleted;
}

// Gives each run of segments between selected nodes a path of its own, placed after this one in
// the same order. A closed path A B C D with the starts of B and D selected is turned to B C D A,
// then split into B C and D A. With one selected node it is only opened, which counts as a break
// too.
int CNodePath::BreakAtSelectedNodes(CNodeList* nodeList, dsDListNode* pathListNode)
{
    MarkRecordsOut();
    if (!m_nSelected || !nodeList) return 0;
    int broke = 0;
    if (m_bClosed) {
        dsDListNode* at = dsDListFirst(m_pSegments, nullptr);
        while (at && !NodeSegment(at)->bFlags[NODEPART_START]) at = dsDListNext(at, nullptr);
        if (!at) return 0;
        m_bClosed = FALSE;
        broke = 1;
        // The segments before the node go round to the tail, so that the
        // path begins there. The records move whole: their selection stays
        // for the breaks that follow.
        while (dsDListNode* first = dsDListFirst(m_pSegments, nullptr)) {
            if (first == at) break;
            dsDListDetach(m_pSegments, first);
            dsDListAttach(m_pSegments, nullptr, 0, first);
        }
    }
    dsDListNode* target = pathListNode;
    bool moving = false;
    for (dsDListNode* node = dsDListFirst(m_pSegments, nullptr); node;) {
        dsDListNode* next = dsDListNext(node, nullptr);
        const tagNODESEGMENT& s = *NodeSegment(node);
        if (node != dsDListFirst(m_pSegments, nullptr) && s.bFlags[NODEPART_START]) {
            // The new path becomes the list's current one, which is how AddCurve and AddLine below
            // reach it.
            dsDListNode* added = nodeList->InsertPathAfter(target);
            if (!added) break;
            target = added;
            moving = true;
            broke = 1;
        }
        if (moving) {
            if (s.nKind == NODESEG_CURVE)
                nodeList->AddCurve(s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd);
            else
                nodeList->AddLine(s.ptStart, s.ptEnd);
            DeleteNode(node);
        }
        node = next;
    }
    return broke;
}

// Takes segments from the tail and appends them to a new list, each turned round: p0-p1, p1-p2
// becomes p2-p1, p1-p0. The cells are relinked, not copied. If the new list can't be made, the
// path stays as it was.
void CNodePath::Reverse()
{
    MarkRecordsOut();
    dsDList* reversed = dsDListCreate();
    if (!reversed) return;
    while (dsDListNode* node = dsDListLast(m_pSegments, nullptr)) {
        tagNODESEGMENT* s = NodeSegment(node);
        std::swap(s->ptStart, s->ptEnd);
        std::swap(s->ptControl1, s->ptControl2);
        dsDListDetach(m_pSegments, node);
        dsDListAttach(reversed, nullptr, 0, node);
    }
    dsDListDelete(m_pSegments);
    m_pSegments = reversed;
}

// The copy has to begin at the joint and lead away from this path; with keepDirection FALSE it is
// turned round first. The points at the joint are neither compared nor moved.
void CNodePath::JoinPath(BOOL atStart, BOOL keepDirection, const CNodePath& other)
{
    MarkRecordsOut();
    // Copies, so that the other path stays whole until its owner deletes it.
    CNodePath copy;
    for (dsDListNode* node = dsDListFirst(other.m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        const tagNODESEGMENT& s = *NodeSegment(node);
        if (s.nKind == NODESEG_CURVE)
            copy.AppendCurve(s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd);
        else
            copy.AppendLine(s.ptStart, s.ptEnd);
    }
    if (!keepDirection) copy.Reverse();
    for (dsDListNode* node = dsDListFirst(copy.m_pSegments, nullptr); node; node = dsDListNext(node, nullptr)) {
        const tagNODESEGMENT& s = *NodeSegment(node);
        // At the start, each segment is reversed and put before the one added last: a to b and b
        // to c end up as c to b, b to a, then the old path.
        if (atStart) {
            if (s.nKind == NODESEG_CURVE)
                PrependCurve(s.ptEnd, s.ptControl2, s.ptControl1, s.ptStart);
            else
                PrependLine(s.ptEnd, s.ptStart);
        } else if (s.nKind == NODESEG_CURVE) {
            AppendCurve(s.ptStart, s.ptControl1, s.ptControl2, s.ptEnd);
        } else {
            AppendLine(s.ptStart, s.ptEnd);
        }
    }
}

// Adds a closing segment from the last end to the first start, a line after a line and otherwise a
// curve. A single line can't be closed this way: the added line runs back over it, so
// UpdateSelection removes it and the path is open again.
void CNodePath::ClosePath()
{
    MarkRecordsOut();
    if (m_bClosed || !m_nSegments) return;
    dsDListNode* firstNode = dsDListFirst(m_pSegments, nullptr);
    dsDListNode* lastNode = dsDListLast(m_pSegments, nullptr);
    tagNODESEGMENT* first = NodeSegment(firstNode);
    tagNODESEGMENT* last = NodeSegment(lastNode);
    const POINT from = last->ptEnd, to = first->ptStart;
    const bool lastWasSelected = last->bFlags[NODEPART_END] != 0;
    // The old end is about to get a segment after it whose start flag is clear, so its own flag is
    // cleared to match.
    if (lastWasSelected) DeselectPart(last, lastNode, NODEPART_END);
    if (last->nKind == NODESEG_LINE) {
        AppendLine(from, to);
    } else {
        // The last control point mirrored through the node, so that the curve runs on without a
        // corner: node (100, 0) with control point (80, 10) gives (120, -10).
        const POINT c1{2 * from.x - last->ptControl2.x, 2 * from.y - last->ptControl2.y};
        // If the first segment is a line, its middle is mirrored instead: from (0, 0) to (100, 0)
        // the middle is (50, 0), and c2 becomes (-50, 0).
        POINT c2{};
        if (first->nKind == NODESEG_CURVE)
            c2 = POINT{2 * to.x - first->ptControl1.x, 2 * to.y - first->ptControl1.y};
        else
            c2 = POINT{to.x + (to.x - (first->ptEnd.x + to.x) / 2), to.y + (to.y - (first->ptEnd.y + to.y) / 2)};
        AppendCurve(from, c1, c2, to);
    }
    const bool firstSelected = first->bFlags[NODEPART_START] != 0;
    // Cleared while the path is open and set again once it is closed. Otherwise SelectPart would
    // stop at the set flag and not mark the end of the closing segment.
    if (firstSelected) DeselectPart(first, firstNode, NODEPART_START);
    m_bClosed = TRUE;
    if (firstSelected) SelectPart(first, firstNode, NODEPART_START);
    UpdateSelection();
}

// Ends that already meet are joined as they are. Otherwise a segment is added or, without
// addSegment, the last end is moved onto the first start.
void CNodePath::JoinEnds(BOOL addSegment)
{
    MarkRecordsOut();
    if (m_bClosed || !m_nSegments) return;
    dsDListNode* firstNode = dsDListFirst(m_pSegments, nullptr);
    dsDListNode* lastNode = dsDListLast(m_pSegments, nullptr);
    tagNODESEGMENT* first = NodeSegment(firstNode);
    tagNODESEGMENT* last = NodeSegment(lastNode);
    if (!SameNodePoint(first->ptStart, last->ptEnd)) {
        if (addSegment) {
            ClosePath();
            return;
        }
        if (last->nKind == NODESEG_LINE) {
            if (m_nSegments < 2) return; // a single line stays open
            last->ptEnd = first->ptStart;
        } else {
            // The control point moves with its end: an end moved from (95, 0) to (100, 0) shifts
            // it by 5.
            const POINT offset{first->ptStart.x - last->ptEnd.x, first->ptStart.y - last->ptEnd.y};
            last->ptEnd = first->ptStart;
            last->ptControl2.x += offset.x;
            last->ptControl2.y += offset.y;
        }
    }
    // Two nodes become one, selected if either was. With m_bClosed set first, the clearing and
    // setting reach both copies.
    const bool selected = first->bFlags[NODEPART_START] || last->bFlags[NODEPART_END];
    m_bClosed = TRUE;
    if (selected) {
        DeselectPart(first, firstNode, NODEPART_START);
        SelectPart(first, firstNode, NODEPART_START);
    }
    UpdateSelection();
}
