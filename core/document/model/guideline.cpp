// Guidelines and the guideline list of a page.
#include "kmf/document/guideline.h"

#include "kmf/interfaces/record_sink.h"
#include "kmf/interfaces/view.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/runtime/kdbe.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Bounded guidelines and those of the master page draw in magenta, the
// others in blue.
constexpr COLORREF kMarginGuideColour = 0x00C000C0;
constexpr COLORREF kGuideColour = 0x00FF0000;

// Subtracts in 64 bits, as two ints can lie further apart than an int can hold, and caps the
// result: 2000000000 and -2000000000 give INT_MAX. The result is zero or more, which leaves -1
// free to mean no distance.
int Distance(int a, int b)
{
    const long long d = std::llabs(static_cast<long long>(a) - b);
    return d > INT_MAX ? INT_MAX : static_cast<int>(d);
}

} // namespace

CGuideline::CGuideline() : m_bBounded(0), m_bHorizontal(0), m_nPosition(0), m_nStart(0), m_nEnd(0) {}

CGuideline::CGuideline(int position, int horizontal)
    : m_bBounded(0), m_bHorizontal(horizontal), m_nPosition(position), m_nStart(0), m_nEnd(0)
{}

// The ends are stored as given, in either order: the CKWDoc constructor runs its bottom margin
// line from right to left.
CGuideline::CGuideline(int position, int start, int end, int horizontal)
    : m_bBounded(1), m_bHorizontal(horizontal), m_nPosition(position), m_nStart(start), m_nEnd(end)
{}

// Tests and cuts the line in its own coordinates, the ones clip is given in, and maps only the two
// ends that result. A line exactly on an edge of clip is not drawn, as both comparisons are
// strict.
void CGuideline::Draw(HDC dc, IMorMapper* mapper, const RECT* clip, int master)
{
    if (!mapper || !clip) return;
    POINT ends[2];
    if (m_bHorizontal) {
        if (!(clip->top < m_nPosition && m_nPosition < clip->bottom)) return;
        int x0 = m_bBounded ? m_nStart : clip->left;
        int x1 = m_bBounded ? m_nEnd : clip->right;
        if (x0 < clip->left) x0 = clip->left;
        if (x1 > clip->right) x1 = clip->right;
        ends[0] = {x0, m_nPosition};
        ends[1] = {x1, m_nPosition};
    } else {
        if (!(clip->left < m_nPosition && m_nPosition < clip->right)) return;
        int y0 = m_bBounded ? m_nStart : clip->top;
        int y1 = m_bBounded ? m_nEnd : clip->bottom;
        if (y0 < clip->top) y0 = clip->top;
        if (y1 > clip->bottom) y1 = clip->bottom;
        ends[0] = {m_nPosition, y0};
        ends[1] = {m_nPosition, y1};
    }
    // Maps in place, so from here on ends no longer holds guideline coordinates; when the mapping
    // fails nothing is drawn.
    if (FAILED(mapper->MapPoints(ends, ends, 2, nullptr, nullptr, 0))) return;
    const COLORREF colour = m_bBounded || master ? kMarginGuideColour : kGuideColour;
    if (m_bHorizontal)
        kmf::DocNeighbours().HorizontalDottedLine(dc, ends[0].x, ends[1].x, ends[0].y, 2, colour);
    else
        kmf::DocNeighbours().VerticalDottedLine(dc, ends[0].y, ends[1].y, ends[0].x, 2, colour);
}

// Pulls one axis only, so a point can snap to a vertical and a horizontal line at once. bestX and
// bestY carry the smallest distance from line to line and need a start value before the first
// call. With range 10 and bestX 8, a line at 105 takes a point at 100 and lowers bestX to 5; a
// later line at 95 is no nearer and changes nothing.
int CGuideline::Snap(const POINT* point, POINT* snapped, int* bestX, int* bestY, int range)
{
    if (!point || !snapped || !bestX || !bestY) return 0;
    if (!m_bHorizontal) {
        const int d = Distance(m_nPosition, point->x);
        if (d < range && d < *bestX) {
            *bestX = d;
            snapped->x = m_nPosition;
            return 1;
        }
    } else {
        const int d = Distance(m_nPosition, point->y);
        if (d < range && d < *bestY) {
            *bestY = d;
            snapped->y = m_nPosition;
            return 1;
        }
    }
    return 0;
}

int CGuideline::GetDistance(const POINT* point)
{
    // Margin lines report no distance, so FindNearest passes over them; Snap and Draw still use
    // them.
    if (m_bBounded || !point) return -1;
    return Distance(m_nPosition, m_bHorizontal ? point->y : point->x);
}

tagMORGUIDELINE* CGuideline::GetParams(tagMORGUIDELINE* out)
{
    if (!out) return out;
    out->dwFlags = (m_bBounded ? GUIDELINE_BOUNDED : 0u) | (m_bHorizontal ? GUIDELINE_HORIZONTAL : 0u);
    out->nPosition = m_nPosition;
    out->nStart = m_nStart;
    out->nEnd = m_nEnd;
    return out;
}

void CGuideline::SetParams(const tagMORGUIDELINE* in)
{
    if (!in) return;
    m_bBounded = (in->dwFlags & GUIDELINE_BOUNDED) != 0;
    m_bHorizontal = (in->dwFlags & GUIDELINE_HORIZONTAL) != 0;
    m_nPosition = in->nPosition;
    m_nStart = in->nStart;
    m_nEnd = in->nEnd;
}

// ---- the list ---------------------------------------------------------------

CStdNode* CGuidelineList::AddGuideline(CGuideline* guideline)
{
    // A null here is a failed nothrow new in one of the four methods below, which therefore need
    // no check of their own.
    if (!guideline) return nullptr;
    CStdNode* node = KDBECreateNode(guideline, 0);
    if (!node) {
        // The guideline belongs to this method from the call on, so without a node to hold it the
        // reference must be given back here.
        guideline->Release();
        return nullptr;
    }
    return Attach(node, GetLast());
}

CStdNode* CGuidelineList::AddHorizontalGuideline(int y)
{
    return AddGuideline(new (std::nothrow) CGuideline(y, 1));
}

CStdNode* CGuidelineList::AddVerticalGuideline(int x)
{
    return AddGuideline(new (std::nothrow) CGuideline(x, 0));
}

CStdNode* CGuidelineList::AddHorizontalMarginLine(int y, int x1, int x2)
{
    return AddGuideline(new (std::nothrow) CGuideline(y, x1, x2, 1));
}

CStdNode* CGuidelineList::AddVerticalMarginLine(int x, int y1, int y2)
{
    return AddGuideline(new (std::nothrow) CGuideline(x, y1, y2, 0));
}

void CGuidelineList::RemoveGuideline(CStdNode* node)
{
    if (!node || node->m_pServer != this) return;
    Detach(node);
    KDBEDestroyNode(node);
}

CGuideline* CGuidelineList::GuidelineOf(CStdNode* node) const
{
    return node ? static_cast<CGuideline*>(node->m_pData) : nullptr;
}

void CGuidelineList::Draw(HDC dc, IMorMapper* mapper, const RECT* clip, int master)
{
    for (CStdNode* node = GetFirst(); node; node = GetNext(node)) DrawOne(node, dc, mapper, clip, master);
}

void CGuidelineList::DrawOne(CStdNode* node, HDC dc, IMorMapper* mapper, const RECT* clip, int master)
{
    if (CGuideline* guideline = GuidelineOf(node)) guideline->Draw(dc, mapper, clip, master);
}

CStdNode* CGuidelineList::FindNearest(const POINT* point, int range)
{
    CStdNode* nearest = nullptr;
    int best = -1;
    for (CStdNode* node = GetFirst(); node; node = GetNext(node)) {
        CGuideline* guideline = GuidelineOf(node);
        const int d = guideline ? guideline->GetDistance(point) : -1;
        if (d == -1) continue;
        if (best == -1 || d < best) {
            best = d;
            nearest = node;
        }
    }
    return nearest && best <= range ? nearest : nullptr;
}

int CGuidelineList::Snap(IMorMapper* mapper, const POINT* in, POINT* out, int* dx, int* dy, int range)
{
    if (!mapper) return 0;
    // The range comes in as pixels but the guidelines compare in document units, so it is
    // converted once for the whole list.
    LONG pixels = range;
    LONG units = 0;
    if (FAILED(mapper->MapLengths(&pixels, &units, 1, MAPF_INVERSE | MAPF_LENGTHS))) return 0;
    int snapped = 0;
    // Each line is asked even after a hit, since a later one may be nearer or lie on the other
    // axis.
    for (CStdNode* node = GetFirst(); node; node = GetNext(node))
        if (CGuideline* guideline = GuidelineOf(node)) snapped |= guideline->Snap(in, out, dx, dy, units);
    return snapped;
}

HRESULT CGuidelineList::WriteRecord(IMorRecordSink* sink, LONG_PTR value)
{
    const DWORD count = GetCount();
    // An empty list writes no record, which agrees with the reader: it rejects a count of zero.
    if (count == 0) return S_FALSE;
    if (!sink) return E_INVALIDARG;
    const DWORD size = kGuidelineListHead + count * sizeof(tagMORGUIDELINE);
    // Zeroed memory, so fields not set below and the entry of a node without a guideline go out as
    // zeros.
    auto* record = static_cast<tagMORGUIDELINELIST*>(std::calloc(1, size));
    if (!record) return E_OUTOFMEMORY;
    record->head.cbSize = size;
    record->head.dwKind = DOCREC_GUIDELINES;
    record->head.nRecordId = -1;
    record->nCount = count;
    record->dwFirst = kGuidelineListFirst;
    auto* entries = reinterpret_cast<tagMORGUIDELINE*>(reinterpret_cast<BYTE*>(record) + kGuidelineListHead);
    DWORD i = 0;
    for (CStdNode* node = GetFirst(); node && i < count; node = GetNext(node), ++i)
        if (CGuideline* guideline = GuidelineOf(node)) guideline->GetParams(&entries[i]);
    const HRESULT hr = sink->WriteRecord(&record->head, 0, reinterpret_cast<void*>(value));
    std::free(record);
    return hr;
}

namespace {

// Checks a guideline list record (kind 34) against its size: its head, a
// count of at least one and every entry inside the record. The entries then
// start at the returned pointer; null when the record does not hold.
const tagMORGUIDELINE* CheckGuidelineListRecord(const tagMORTRANSPORTHEADER* record, DWORD* count)
{
    // The size is tested first, since the count and the offset may only be read from a record at
    // least as long as the list head.
    if (!record || record->cbSize < kGuidelineListHead || (record->dwKind & TRANSPORT_KIND_MASK) != DOCREC_GUIDELINES)
        return nullptr;
    const auto* list = reinterpret_cast<const tagMORGUIDELINELIST*>(record);
    // The first entry lies behind the count and the offset word, and every
    // entry inside the record.
    const unsigned long long first =
        offsetof(tagMORGUIDELINELIST, nCount) + static_cast<unsigned long long>(list->dwFirst);
    // dwFirst counts from the nCount field, not from the start of the record. The sum is done in
    // 64 bits, so a huge count cannot wrap to a small size and pass.
    if (list->nCount == 0 || list->dwFirst < kGuidelineListFirst ||
        first + static_cast<unsigned long long>(list->nCount) * sizeof(tagMORGUIDELINE) > record->cbSize)
        return nullptr;
    if (count) *count = list->nCount;
    return reinterpret_cast<const tagMORGUIDELINE*>(reinterpret_cast<const BYTE*>(record) + first);
}

} // namespace

// Appends to the guidelines already there; the list is not cleared first.
HRESULT CGuidelineList::ReadRecord(const tagMORTRANSPORTHEADER* record)
{
    DWORD count = 0;
    const tagMORGUIDELINE* entries = CheckGuidelineListRecord(record, &count);
    if (!entries) return E_INVALIDARG;
    // All or nothing: every guideline and node is made before any is linked.
    CStdNode** made = new (std::nothrow) CStdNode*[count];
    if (!made) return E_OUTOFMEMORY;
    for (DWORD i = 0; i < count; ++i) {
        tagMORGUIDELINE entry;
        // Copied out because dwFirst may put the entries at an offset that is not aligned for the
        // struct.
        std::memcpy(&entry, &entries[i], sizeof entry);
        CGuideline* guideline = new (std::nothrow) CGuideline;
        CStdNode* node = guideline ? KDBECreateNode(guideline, 0) : nullptr;
        if (!node) {
            // A guideline that got no node is released by itself; the earlier ones go down with
            // their nodes.
            if (guideline) guideline->Release();
            for (DWORD j = 0; j < i; ++j) KDBEDestroyNode(made[j]);
            delete[] made;
            return E_OUTOFMEMORY;
        }
        guideline->SetParams(&entry);
        made[i] = node;
    }
    for (DWORD i = 0; i < count; ++i) Attach(made[i], GetLast());
    delete[] made;
    return S_OK;
}

int CGuidelineList::EnsureMarginLines()
{
    // A bounded first line is taken as the sign that the margin lines exist. The four added here
    // lie at zero and keep the order of the CKWDoc constructor: top, right, bottom, left.
    CGuideline* first = GuidelineOf(GetFirst());
    if (first && first->IsBounded()) return 0;
    AddHorizontalMarginLine(0, 0, 0);
    AddVerticalMarginLine(0, 0, 0);
    AddHorizontalMarginLine(0, 0, 0);
    AddVerticalMarginLine(0, 0, 0);
    return 0;
}
