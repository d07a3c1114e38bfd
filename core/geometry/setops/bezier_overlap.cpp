// Whether two cubic segments run along each other, compared on control
// points of de Casteljau pieces.
#include <algorithm>
#include <cmath>

#include "kmf/internal/geometry/bezier_edit.h"
#include "kmf/internal/geometry/geom_round.h"
#include "kmf/internal/geometry/hit_test.h"
#include "setops_internal.h"

namespace {

bool Near(const tagFCPOINT& a, const tagFCPOINT& b, double tol)
{
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

bool Match(const tagFCPOINT* p, const tagFCPOINT& q0, const tagFCPOINT& q1, const tagFCPOINT& q2, const tagFCPOINT& q3,
           double tol)
{
    return Near(p[0], q0, tol) && Near(p[1], q1, tol) && Near(p[2], q2, tol) && Near(p[3], q3, tol);
}

// Left part [c0, l1, l2, m] and right part [m, r1, r2, c3] of c split at t.
void Split(const tagFCPOINT* c, double t, tagFCPOINT* left, tagFCPOINT* right)
{
    tagFCPOINT a, b, d, e;
    const tagFCPOINT m = BreakBezierD(c[0], c[1], c[2], c[3], a, b, d, e, t);
    left[0] = c[0];
    left[1] = a;
    left[2] = b;
    left[3] = m;
    right[0] = m;
    right[1] = d;
    right[2] = e;
    right[3] = c[3];
}

// The piece of c between t1 and t2.
void Piece(const tagFCPOINT* c, double t1, double t2, tagFCPOINT* out)
{
    tagFCPOINT left[4], right[4];
    Split(c, t1, left, right);
    const double u = t1 < 1.0 ? (t2 - t1) / (1.0 - t1) : 1.0;
    tagFCPOINT rest[4];
    Split(right, u, out, rest);
}

} // namespace

int FindBezierOverlap(const tagFCPOINT* A, const tagFCPOINT* B, tagFCPOINT* S, tagFCPOINT* E, double tol)
{
    if (!A || !B || !S || !E) return 0;
    if (Match(A, B[0], B[1], B[2], B[3], tol) || Match(A, B[3], B[2], B[1], B[0], tol)) {
        *S = A[0];
        *E = A[3];
        return 1;
    }
    const int itol = kmf::geom::Round(tol);
    float tA0 = 0, tA3 = 0, tB0 = 0, tB3 = 0;
    const bool a0OnB = IsOnBezierD(B, &A[0], itol, &tA0, nullptr) != 0;
    const bool a3OnB = IsOnBezierD(B, &A[3], itol, &tA3, nullptr) != 0;
    const bool b0OnA = IsOnBezierD(A, &B[0], itol, &tB0, nullptr) != 0;
    const bool b3OnA = IsOnBezierD(A, &B[3], itol, &tB3, nullptr) != 0;

    tagFCPOINT al[4], ar[4], bl[4], br[4], piece[4];
    if (b0OnA && b3OnA) { // B lies along A, same direction
        Piece(A, std::min(tB0, tB3), std::max(tB0, tB3), piece);
        *S = piece[0];
        *E = piece[3];
        return Match(piece, B[0], B[1], B[2], B[3], tol) ? 1 : 0;
    }
    if (a0OnB && a3OnB) { // A lies along B
        Piece(B, std::min(tA0, tA3), std::max(tA0, tA3), piece);
        *S = piece[0];
        *E = piece[3];
        return Match(piece, A[0], A[1], A[2], A[3], tol) ? 1 : 0;
    }
    if (b0OnA && a0OnB) { // head to head
        Split(B, tA0, bl, br);
        Split(A, tB0, al, ar);
        *S = bl[3];
        *E = al[3];
        return Match(al, bl[3], bl[2], bl[1], bl[0], tol) ? 1 : 0;
    }
    if (b3OnA && a0OnB) { // B's tail into A's head
        Split(B, tA0, bl, br);
        Split(A, tB3, al, ar);
        *S = br[0];
        *E = al[3];
        return Match(al, br[0], br[1], br[2], br[3], tol) ? 1 : 0;
    }
    if (b0OnA && a3OnB) { // A's tail into B's head
        Split(B, tA3, bl, br);
        Split(A, tB0, al, ar);
        *S = bl[3];
        *E = ar[0];
        return Match(ar, bl[0], bl[1], bl[2], bl[3], tol) ? 1 : 0;
    }
    if (b3OnA && a3OnB) { // tail to tail
        Split(B, tA3, bl, br);
        Split(A, tB3, al, ar);
        *S = br[0];
        *E = ar[0];
        return Match(ar, br[3], br[2], br[1], br[0], tol) ? 1 : 0;
    }
    return 0;
}
