// RECT arithmetic.
#include "win/user.h"

#include <algorithm>

// Sets, tests, moves and combines rectangles in the caller's memory, with no state between calls.
// The right and bottom edges lie outside the rectangle, so one whose edges meet is empty. A null
// pointer gives FALSE, except in IsRectEmpty, where it counts as empty.
KV_EXTERN_C
{
    BOOL WINAPI SetRect(LPRECT r, int l, int t, int rt, int b)
    {
        if (!r) return FALSE;
        *r = {l, t, rt, b};
        return TRUE;
    }
    BOOL WINAPI SetRectEmpty(LPRECT r)
    {
        if (!r) return FALSE;
        *r = {0, 0, 0, 0};
        return TRUE;
    }
    BOOL WINAPI CopyRect(LPRECT d, const RECT* s)
    {
        if (!d || !s) return FALSE;
        *d = *s;
        return TRUE;
    }
    BOOL WINAPI IsRectEmpty(const RECT* r)
    {
        // Edges in the wrong order count as empty too.
        return !r || r->right <= r->left || r->bottom <= r->top;
    }
    BOOL WINAPI PtInRect(const RECT* r, POINT p)
    {
        return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
    }
    BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy)
    {
        if (!r) return FALSE;
        r->left += dx;
        r->right += dx;
        r->top += dy;
        r->bottom += dy;
        return TRUE;
    }
    BOOL WINAPI InflateRect(LPRECT r, int dx, int dy)
    {
        if (!r) return FALSE;
        // Negative amounts shrink: {0, 0, 10, 10} by -2 gives {2, 2, 8, 8}.
        r->left -= dx;
        r->right += dx;
        r->top -= dy;
        r->bottom += dy;
        return TRUE;
    }
    BOOL WINAPI IntersectRect(LPRECT d, const RECT* a, const RECT* b)
    {
        if (!d || !a || !b) return FALSE;
        // Built in a local first, so d may be a or b. {0, 0, 10, 10} and {5, 5, 20, 20} give {5,
        // 5, 10, 10}.
        RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
               std::min(a->bottom, b->bottom)};
        if (r.left >= r.right || r.top >= r.bottom) {
            *d = {0, 0, 0, 0};
            return FALSE;
        }
        *d = r;
        return TRUE;
    }
    BOOL WINAPI UnionRect(LPRECT d, const RECT* a, const RECT* b)
    {
        if (!d || !a || !b) return FALSE;
        // An empty rectangle adds nothing; otherwise {0, 0, 0, 0} would stretch the union to the
        // origin.
        bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
        if (ea && eb) {
            *d = {0, 0, 0, 0};
            return FALSE;
        }
        if (ea)
            *d = *b;
        else if (eb)
            *d = *a;
        else
            *d = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                  std::max(a->bottom, b->bottom)};
        return TRUE;
    }
    BOOL WINAPI EqualRect(const RECT* a, const RECT* b)
    {
        return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
    }
}
