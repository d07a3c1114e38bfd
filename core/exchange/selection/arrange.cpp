// Arrangement: delete, align, size, distribute, move to a layer and the
// four stacking commands. Each is one undo step and one change; the views
// are paused around the document's changes and the outer bounds before and
// after are repainted.
#include "selection.h"

#include "kmf/geometry/matrix2d.h"
#include "kmf/interfaces/document.h"
#include "kmf/internal/document/group_walks.h"

#include <algorithm>
#include <cstdlib>
#include <new>

using namespace kmf::sel;

namespace {

// The absolute value keeps the size positive when a rectangle's edges are stored in reverse order.
LONG Width(const RECT& r)
{
    return std::abs(r.right - r.left);
}
LONG Height(const RECT& r)
{
    return std::abs(r.bottom - r.top);
}

// One object to move and where its bounds go.
struct Placement {
    // The bounds are kept as a pair because the transform is later derived from both, and an equal
    // pair means there is nothing to do.
    CAbsObject* object;
    RECT from;
    RECT to;
};

// The sort key of a distribution by position.
LONG DistributionKey(const RECT& r, DWORD key)
{
    // The low nibble sorts along x and the high one along y; 0x8 and 0x80 sort by centre as 0x2
    // and 0x20 do. An unlisted value gives each entry the key 0, which leaves the order as it was.
    switch (key) {
    case 0x1: return r.left;
    case 0x2:
    case 0x8: return (r.left + r.right) / 2;
    case 0x4: return r.right;
    case 0x10: return r.top;
    case 0x20:
    case 0x80: return (r.top + r.bottom) / 2;
    case 0x40: return r.bottom;
    default: return 0;
    }
}

// The new start of entry i of n along one axis (lo/hi: the entry's edges on
// that axis) by the nibble r; false when the nibble chooses nothing.
bool DistributeAxis(DWORD r, LONG refLo, LONG refHi, const std::vector<LONG>& lo, const std::vector<LONG>& size,
                    LONG total, std::vector<LONG>* out)
{
    // With a reference from 0 to 100 and sizes 20, 10 and 40, the middle entry starts at 30 for 1
    // (even starts 0, 30, 60), 40 for 2 (even centres 10, 45, 80), 50 for 4 (even ends 20, 60,
    // 100) and 35 for 8 (equal gaps of 15).
    if (r != 1 && r != 2 && r != 4 && r != 8) return false;
    // The 64-bit count makes the products with i below 64-bit too, so a large span times an index
    // does not overflow.
    const long long n = static_cast<long long>(lo.size());
    const LONG W = std::abs(refHi - refLo);
    const LONG wF = size.front();
    const LONG wL = size.back();
    out->assign(lo.begin(), lo.end());
    LONG previousEnd = refLo;
    for (long long i = 0; i < n; ++i) {
        const LONG w = size[static_cast<size_t>(i)];
        LONG start = 0;
        // The first entry sits on the low edge and the last ends on the high edge. Taking i == 0
        // first also means a single entry never reaches the divisions by n - 1.
        if (i == 0)
            start = refLo;
        else if (i == n - 1)
            start = refHi - w;
        else if (r == 1)
            start = static_cast<LONG>((W - wL) * i / (n - 1) + refLo);
        else if (r == 2)
            start = static_cast<LONG>((W - wL / 2 - wF / 2) * i / (n - 1) + refLo + wF / 2 - w / 2);
        else if (r == 4)
            start = static_cast<LONG>(refLo + wF + (W - wF) * i / (n - 1) - w);
        else
            start = static_cast<LONG>((W - total) / (n - 1) + previousEnd);
        (*out)[static_cast<size_t>(i)] = start;
        // Used by the equal-gap case, where each start builds on the end before it. If the sizes
        // add up to more than the span, the gap is negative and the entries overlap.
        previousEnd = start + w;
    }
    return true;
}

} // namespace

// ---- delete ---------------------------------------------------------------------------------

STDMETHODIMP CSelection::DeleteObjects()
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    // Copied now because Recompute replaces the summary, and the area the objects leave still has
    // to be repainted.
    const RECT before = m_info.rcOuterBounds;
    std::vector<tagOBJECTDATA> tops;
    // The addresses are gathered before ClearAll because the deletion works from this list and not
    // from the selection.
    HRESULT hr = TopAddresses(&tops);
    if (FAILED(hr)) return hr;
    // The change encloses the view pause, which encloses the undo step, and they close in reverse
    // order. No return may come between them, so a failed deletion is carried in hr to the end.
    BeginChange();
    HoldViews();
    ClearAll();
    StartUndo(kUndoDelete);
    hr = m_pDocument->DeleteObjects(tops.data(), static_cast<int>(tops.size()));
    StopUndo();
    ReleaseViews();
    Recompute();
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_DELETE);
    Repaint(before, RECT{});
    return FAILED(hr) ? hr : S_OK;
}

// ---- align, size, distribute ----------------------------------------------------------------------

STDMETHODIMP CSelection::AlignObjects(int operation, DWORD mode, int reference)
{
    // Operation 0 aligns, 1 resizes, 2 distributes in list order and 3 distributes after sorting.
    // Reference 0 means none, which only resizing accepts because it never uses the reference
    // rectangle.
    if (operation < 0 || operation > 3 || reference < 0 || reference > 3 || (reference == 0 && operation != 1))
        return E_INVALIDARG;
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    // With reference 1 the first top object is the reference and stays put, so it does not count
    // as movable.
    const int movable = m_info.nTop - (reference == 1 ? 1 : 0);
    // Aligning can work with one movable object. Resizing needs two top objects to compare, and
    // distributing needs two movable ones, as the first and last entries take the two edges.
    if ((operation == 0 && movable < 1) || (operation == 1 && m_info.nTop < 2) || (operation >= 2 && movable < 2))
        return S_FALSE;

    std::vector<tagOBJECTDATA> tops;
    HRESULT hr = TopAddresses(&tops);
    if (FAILED(hr)) return hr;
    auto boundsOf = [&](const tagOBJECTDATA& o) {
        RECT b{};
        o.pObject->GetBounds(m_pStyles, &b, kGeometricBounds);
        return b;
    };
    RECT R{};
    if (reference == 1)
        R = boundsOf(tops.front());
    else if (reference == 2)
        R = m_info.rcBounds;
    else if (reference == 3 && FAILED(m_pDocument->GetPageRect(&R)))
        return E_FAIL;
    const LONG W = Width(R), H = Height(R);
    const size_t skip = reference == 1 ? 1 : 0;

    std::vector<Placement> moves;
    try {
        if (operation == 0) {
            for (size_t i = skip; i < tops.size(); ++i) {
                const RECT b = boundsOf(tops[i]);
                const LONG w = Width(b), h = Height(b);
                RECT t = b;
                // For a reference from 0 to 100 and an object 30 wide, 1 puts its left at 0, 2 at
                // 50 - 15 = 35 and 4 at 70. Another nibble leaves this axis alone.
                switch (mode & 0xF) {
                case 1: t.left = R.left; break;
                case 2: t.left = R.left + W / 2 - w / 2; break;
                case 4: t.left = R.right - w; break;
                default: break;
                }
                // The right edge follows from the new left and the old width, so aligning moves an
                // object without resizing it.
                t.right = t.left + w;
                switch (mode & 0xF0) {
                case 0x10: t.top = R.top; break;
                case 0x20: t.top = R.top + H / 2 - h / 2; break;
                case 0x40: t.top = R.bottom - h; break;
                default: break;
                }
                t.bottom = t.top + h;
                moves.push_back(Placement{tops[i].pObject, b, t});
            }
        } else if (operation == 1) {
            // One nibble rules widths and the next heights: 1 takes the mean, 2 the largest, 4 the
            // smallest. Mode 0x2100 gives each object the mean width and the largest height.
            const DWORD s = (mode >> 8) & 0xF, v = (mode >> 12) & 0xF;
            const bool horizontal = s == 1 || s == 2 || s == 4, vertical = v == 1 || v == 2 || v == 4;
            if (!horizontal && !vertical) return S_FALSE;
            long long widths = 0, heights = 0;
            LONG count = 0;
            for (const tagOBJECTDATA& o : tops) {
                const RECT b = boundsOf(o);
                const LONG w = Width(b), h = Height(b);
                // The first object seeds the value; starting from 0, the smallest would stay 0.
                // Widths 10, 20 and 40 give a mean of 70 / 3 = 23, a largest of 40 and a smallest
                // of 10.
                widths = count == 0 ? w
                         : s == 1   ? widths + w
                         : s == 2   ? std::max<long long>(widths, w)
                                    : std::min<long long>(widths, w);
                heights = count == 0 ? h
                          : v == 1   ? heights + h
                          : v == 2   ? std::max<long long>(heights, h)
                                     : std::min<long long>(heights, h);
                ++count;
            }
            const LONG T = static_cast<LONG>(s == 1 ? widths / count : widths);
            const LONG U = static_cast<LONG>(v == 1 ? heights / count : heights);
            for (const tagOBJECTDATA& o : tops) {
                const RECT b = boundsOf(o);
                RECT t = b;
                if (horizontal) {
                    // The object grows or shrinks about its centre: left 10 and width 20 has its
                    // centre at 20, so a new width of 40 runs from 0 to 40.
                    t.left = (b.left + Width(b) / 2) - T / 2;
                    t.right = t.left + T;
                }
                if (vertical) {
                    t.top = (b.top + Height(b) / 2) - U / 2;
                    t.bottom = t.top + U;
                }
                moves.push_back(Placement{o.pObject, b, t});
            }
        } else {
            for (size_t i = skip; i < tops.size(); ++i) {
                const RECT b = boundsOf(tops[i]);
                // Both rectangles start equal, so an axis that the mode does not distribute keeps
                // its old edges.
                moves.push_back(Placement{tops[i].pObject, b, b});
            }
            if (moves.empty()) return S_FALSE;
            const DWORD key = mode & 0xFF;
            // Only operation 3 sorts. The strict comparison never swaps equal keys, so objects at
            // the same position keep their list order.
            if (operation == 3)
                for (size_t pass = 0; pass + 1 < moves.size(); ++pass)
                    for (size_t j = 0; j + 1 < moves.size() - pass; ++j)
                        if (DistributionKey(moves[j].from, key) > DistributionKey(moves[j + 1].from, key))
                            std::swap(moves[j], moves[j + 1]);
            // Filled after the sort, so that index i means the same object here and in moves.
            std::vector<LONG> lefts, widths, topEdges, heights, out;
            LONG sumW = 0, sumH = 0;
            for (const Placement& p : moves) {
                lefts.push_back(p.from.left);
                widths.push_back(Width(p.from));
                topEdges.push_back(p.from.top);
                heights.push_back(Height(p.from));
                sumW += Width(p.from);
                sumH += Height(p.from);
            }
            if (DistributeAxis(mode & 0xF, R.left, R.right, lefts, widths, sumW, &out))
                for (size_t i = 0; i < moves.size(); ++i) {
                    moves[i].to.left = out[i];
                    moves[i].to.right = out[i] + widths[i];
                }
            if (DistributeAxis((mode >> 4) & 0xF, R.top, R.bottom, topEdges, heights, sumH, &out))
                for (size_t i = 0; i < moves.size(); ++i) {
                    moves[i].to.top = out[i];
                    moves[i].to.bottom = out[i] + heights[i];
                }
        }
    } catch (const std::bad_alloc&) {
        // The placements are computed in full before BeginChange, so running out of memory here
        // leaves the document as it was.
        return E_OUTOFMEMORY;
    }

    const UINT name = operation == 0 ? kUndoAlign : operation == 1 ? kUndoSize : kUndoDistribute;
    const RECT before = m_info.rcOuterBounds;
    BeginChange();
    HoldViews();
    StartUndo(name);
    HoldRecompute();
    for (const Placement& p : moves) {
        // An object already in place gets no Transform call.
        if (p.from.left == p.to.left && p.from.top == p.to.top && p.from.right == p.to.right &&
            p.from.bottom == p.to.bottom)
            continue;
        tagTRANSFORMMATRIX2D m{};
        mtMakeRectTrnMatrix(&m, nullptr, &p.from, &p.to);
        hr = p.object->Transform(&m);
        // The first failure ends the loop. Objects transformed before it stay so, inside the same
        // undo step, and the change is reported as failed.
        if (FAILED(hr)) break;
    }
    ReleaseRecompute();
    StopUndo();
    ReleaseViews();
    // Recompute comes after the hold is released and before Repaint, which needs the outer bounds
    // of the objects in their new places.
    Recompute();
    EndChange(FAILED(hr) ? SELCHANGE_FAILED : SELCHANGE_ALIGN);
    Repaint(before, m_info.rcOuterBounds);
    return FAILED(hr) ? hr : S_OK;
}

// ---- layers and stacking --------------------------------------------------------------------------

STDMETHODIMP CSelection::MoveToLayer(int layer)
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    // A layer of -1 stands for the active one, resolved before anything changes.
    if (layer == -1 && FAILED(ActiveLayer(&layer))) return E_INVALIDARG;
    std::vector<tagOBJECTDATA> objects;
    // Collected before ClearAll, because the loop moves and selects again from this list.
    HRESULT hr = Collect(&objects, false);
    if (FAILED(hr)) return hr;
    BeginChange();
    ClearAll();
    HoldViews();
    StartUndo(kUndoToLayer);
    bool moved = false;
    for (tagOBJECTDATA& o : objects) {
        if (m_pDocument->MoveObjectToLayer(&o, layer) == S_OK) moved = true;
        // Added back whether or not its move succeeded, so a refused move does not drop the object
        // from the selection.
        AddObject(&o);
    }
    StopUndo();
    ReleaseViews();
    if (moved) Repaint(RECT{}, m_info.rcOuterBounds);
    EndChange(SELCHANGE_TO_LAYER);
    // S_FALSE means no object moved; one successful move is enough for S_OK.
    return moved ? S_OK : S_FALSE;
}

// Clears the selection, then moves and selects the objects again one by one. In this loop a
// selected neighbour is therefore one that has already had its turn, which the single-step cases
// use to keep a run from passing itself.
HRESULT CSelection::Stack(UINT name, DWORD code, int direction)
{
    if (!Ready()) return E_UNEXPECTED;
    if (Empty()) return S_FALSE;
    std::vector<tagOBJECTDATA> objects;
    HRESULT hr = Collect(&objects, false);
    if (FAILED(hr)) return hr;
    // To the back and forward one go from the top down, so that a run of
    // selected objects keeps its order.
    const bool reverse = direction == kStackToBack || direction == kStackForwardOne;
    if (reverse) std::reverse(objects.begin(), objects.end());
    BeginChange();
    ClearAll();
    HoldViews();
    StartUndo(name);
    bool moved = false;
    for (tagOBJECTDATA& o : objects) {
        // With only the layer and page set, the target names no neighbour. To front and to back
        // leave it so and differ only in the after flag.
        tagOBJECTDATA target{o.pLayerNode, o.pPageNode, nullptr, nullptr};
        BOOL after = FALSE;
        bool go = true;
        switch (direction) {
        case kStackToFront: break;
        case kStackToBack: after = TRUE; break;
        case kStackForwardOne: {
            // Past the run of the object itself: its group's end.
            CStdNode* last = o.pObject->IsGroupStart() ? o.pObject->GetGroupEnd() : o.pObjectNode;
            CStdNode* next = last ? KDBEGetNextNode(last) : nullptr;
            CAbsObject* nextObject = NodeObjectOf(next);
            // With A, B, C in list order and B and C selected, C has nothing after it and stays. B
            // then finds C selected and stays too; without this test B would jump over C and
            // reverse the pair.
            go = nextObject && !nextObject->GetSelection();
            if (!go) break;
            // When the next object starts a group, the target is that group's end, so the object
            // lands behind the whole group and not inside it.
            target.pObjectNode = nextObject->IsGroupStart() ? nextObject->GetGroupEnd() : next;
            target.pObject = NodeObjectOf(target.pObjectNode);
            after = TRUE;
            go = target.pObjectNode != nullptr;
            break;
        }
        case kStackBackwardOne: {
            CStdNode* previous = KDBEGetPrevNode(o.pObjectNode);
            CAbsObject* previousObject = NodeObjectOf(previous);
            go = previousObject && !previousObject->GetSelection();
            if (!go) break;
            // Going backward, a group is met at its end marker. Its start becomes the target, so
            // the object goes in front of the whole group.
            if (previousObject->GetType() == OBJTYPE_GROUP_END) {
                CStdNode* start = kmf::doc::GetTopGroupNode(previous);
                if (start) previous = start;
            }
            // The after flag stays FALSE, so the object goes before the target. With A, B, C and B
            // and C selected, B passes A first and C follows, giving B, C, A.
            target.pObjectNode = previous;
            target.pObject = NodeObjectOf(previous);
            break;
        }
        // An unknown direction moves nothing, but the objects are still selected again below.
        default: go = false; break;
        }
        if (go && m_pDocument->MoveObject(&o, &target, after) == S_OK) moved = true;
        AddObject(&o);
    }
    StopUndo();
    ReleaseViews();
    if (moved) Repaint(RECT{}, m_info.rcOuterBounds);
    EndChange(code);
    return moved ? S_OK : S_FALSE;
}

STDMETHODIMP CSelection::ToFront()
{
    return Stack(kUndoToFront, SELCHANGE_TO_FRONT, kStackToFront);
}

STDMETHODIMP CSelection::ForwardOne()
{
    return Stack(kUndoForwardOne, SELCHANGE_FORWARD_ONE, kStackForwardOne);
}

STDMETHODIMP CSelection::ToBack()
{
    return Stack(kUndoToBack, SELCHANGE_TO_BACK, kStackToBack);
}

STDMETHODIMP CSelection::BackwardOne()
{
    return Stack(kUndoBackwardOne, SELCHANGE_BACKWARD_ONE, kStackBackwardOne);
}
