// Drawing a picture into a quadrilateral: the projective map of the
// source's corners onto the four target points, inverted and applied per
// target pixel.
#include <cmath>

#include "pixels.h"
#include "win/errors.h"

namespace kbl {
namespace {

// Solves the 8 x 8 system by Gaussian elimination with pivoting.
bool Solve(double a[8][9], double x[8])
{
    // Each column is cleared above and below its pivot, so the matrix ends up diagonal and needs
    // no back substitution. The caller's array is overwritten.
    for (int c = 0; c < 8; ++c) {
        int p = c;
        // The swap is needed even for plain input: a first corner at (0, 0) puts a zero in the
        // first pivot's place.
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // No usable pivot means no single solution, as when the first two corners coincide and
        // give two identical rows.
        if (std::fabs(a[p][c]) < 1e-12) return false;
        for (int k = 0; k < 9; ++k) std::swap(a[c][k], a[p][k]);
        for (int r = 0; r < 8; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int i = 0; i < 8; ++i) x[i] = a[i][8] / a[i][i];
    return true;
}

// The map from target points back to source points: m (3 x 3, row-major).
bool InverseMap(double w, double h, const POINT* q, double m[9])
{
    // Fixes the order of the corners: top left, top right, bottom right, bottom left of the
    // source.
    const double u[4] = {0, w, w, 0}, v[4] = {0, 0, h, h};
    double a[8][9] = {};
    // Target -> source directly: u = (a x + b y + c) / (g x + h y + 1).
    for (int i = 0; i < 4; ++i) {
        const double x = q[i].x, y = q[i].y;
        double* r0 = a[2 * i];
        double* r1 = a[2 * i + 1];
        // The fraction multiplied out to be linear in the unknowns: a x + b y + c - u g x - u h y
        // = u, and the same for v with d, e and f.
        r0[0] = x, r0[1] = y, r0[2] = 1, r0[6] = -u[i] * x, r0[7] = -u[i] * y, r0[8] = u[i];
        r1[3] = x, r1[4] = y, r1[5] = 1, r1[6] = -v[i] * x, r1[7] = -v[i] * y, r1[8] = v[i];
    }
    double s[8];
    if (!Solve(a, s)) return false;
    for (int i = 0; i < 8; ++i) m[i] = s[i];
    m[8] = 1;
    return true;
}

} // namespace
} // namespace kbl

using kbl::Image;
using kbl::ImagePtr;

BOOL WINAPI IPLWarpPerspectiveQ(short source, short target, short maskHandle, const POINT* corners, int filter)
{
    ImagePtr s = kbl::Get(source), t = kbl::Get(target);
    if (!s || !t || !corners) return FALSE;
    ImagePtr clip = maskHandle ? kbl::Get(maskHandle) : nullptr;
    if (maskHandle && !clip) return FALSE;
    // A palette target receives the source's indices unchanged, without matching colours, so the
    // source must have a palette too.
    const bool colour = t->bpp == 24;
    if (!colour && s->bpp > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    double m[9];
    if (!kbl::InverseMap(s->width, s->height, corners, m)) return FALSE;
    // The corners' bounding box, clipped to the target: the mask's area.
    int left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        left = std::min<int>(left, corners[i].x);
        right = std::max<int>(right, corners[i].x);
        top = std::min<int>(top, corners[i].y);
        bottom = std::max<int>(bottom, corners[i].y);
    }
    // A quadrilateral wholly outside the target leaves nothing to draw, which counts as success.
    if (!kbl::ClipInclusive(*t, left, top, right, bottom)) return TRUE;
    // The clip mask is laid over the clipped box, not the whole target: its (0, 0) belongs to the
    // pixel at (left, top).
    const kbl::MaskView allowed(clip.get(), right - left + 1, bottom - top + 1);
    const kbl::MaskView hidden(s->mask.get(), s->width, s->height);
    const bool bilinear = filter == 18 && colour && s->bpp == 24;
    for (int y = top; y <= bottom; ++y) {
        BYTE* row = t->Row(y);
        for (int x = left; x <= right; ++x) {
            if (clip && !allowed.Set(x - left, y - top)) continue;
            // Pixels are mapped by their centres.
            const double px = x + 0.5, py = y + 0.5;
            const double d = m[6] * px + m[7] * py + m[8];
            // Where the divisor vanishes the point has no finite source position.
            if (std::fabs(d) < 1e-12) continue;
            const double u = (m[0] * px + m[1] * py + m[2]) / d, v = (m[3] * px + m[4] * py + m[5]) / d;
            // Box pixels outside the quadrilateral fall outside the source here. Written as a
            // negation, the test also drops NaN.
            if (!(u >= 0 && v >= 0 && u < s->width && v < s->height)) continue;
            const int iu = std::min(static_cast<int>(u), s->width - 1),
                      iv = std::min(static_cast<int>(v), s->height - 1);
            if (hidden.Set(iu, iv)) continue;
            if (!colour) {
                kbl::PutIndex(row, x, t->bpp, kbl::GetIndex(s->Row(iv), iu, s->bpp));
                continue;
            }
            if (!bilinear) {
                const COLORREF c = kbl::PixelColour(*s, iu, iv);
                row[3 * x] = GetBValue(c);
                row[3 * x + 1] = GetGValue(c);
                row[3 * x + 2] = GetRValue(c);
                continue;
            }
            // Source samples sit at half positions: u = 2.75 gives fu = 2.25, so x0 is 2, tx is
            // 0.25, and column 3 weighs a quarter.
            const double fu = u - 0.5, fv = v - 0.5;
            const int x0 = kbl::Clamp(static_cast<int>(std::floor(fu)), 0, s->width - 1);
            const int y0 = kbl::Clamp(static_cast<int>(std::floor(fv)), 0, s->height - 1);
            const int x1 = std::min(x0 + 1, s->width - 1), y1 = std::min(y0 + 1, s->height - 1);
            // Within half a pixel of the border the weight is clamped: u = 0.2 gives fu = -0.3, x0
            // = 0 and tx = 0, so column 0 counts alone.
            const double tx = kbl::Clamp(fu - x0, 0.0, 1.0), ty = kbl::Clamp(fv - y0, 0.0, 1.0);
            const BYTE *a = s->Row(y0) + 3 * x0, *b = s->Row(y0) + 3 * x1, *c = s->Row(y1) + 3 * x0,
                       *e = s->Row(y1) + 3 * x1;
            for (int k = 0; k < 3; ++k) {
                const double up = a[k] + (b[k] - a[k]) * tx, down = c[k] + (e[k] - c[k]) * tx;
                row[3 * x + k] = kbl::ClampByte(static_cast<int>(std::lround(up + (down - up) * ty)));
            }
        }
    }
    return TRUE;
}
