// Colour under a point and the sharpness of a star's arm profile.
#include <cmath>

#include "kmf/geometry/star_profile.h"

unsigned long SuckColorHard(HDC dc, tagPOINT& point)
{
    if (GetDeviceCaps(dc, BITSPIXEL) >= 16) return GetPixel(dc, point.x, point.y);
    // Dithered displays: a small blur so that a dither pattern reads as the
    // colour it stands for.
    static const int kWeights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    int total = 16;
    unsigned long red = 0, green = 0, blue = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int w = kWeights[dy + 1][dx + 1];
            const COLORREF c = GetPixel(dc, point.x + dx, point.y + dy);
            if (c == CLR_INVALID) {
                total -= w;
                continue;
            }
            red += (c & 0xFF) * w;
            green += ((c >> 8) & 0xFF) * w;
            blue += ((c >> 16) & 0xFF) * w;
        }
    }
    if (total == 0) return CLR_INVALID;
    return (red / total) | ((green / total) << 8) | ((blue / total) << 16);
}

float GetStarSharpness(tagFMEGAPLINE* profile)
{
    if (!profile || profile->nPoints <= 0 || !profile->lpPoints) return 0;
    float m = profile->lpPoints[0].y;
    for (int i = 1; i < profile->nPoints; ++i) m = std::fmin(m, profile->lpPoints[i].y);
    return m;
}

void SetStarSharpness(tagFMEGAPLINE* profile, float sharpness)
{
    if (!profile || profile->nPoints <= 0 || !profile->lpPoints) return;
    float hi = profile->lpPoints[0].y, lo = hi;
    for (int i = 1; i < profile->nPoints; ++i) {
        hi = std::fmax(hi, profile->lpPoints[i].y);
        lo = std::fmin(lo, profile->lpPoints[i].y);
    }
    if (hi == lo) return;
    const float k = (hi - sharpness) / (hi - lo);
    for (int i = 0; i < profile->nPoints; ++i) profile->lpPoints[i].y = sharpness + (profile->lpPoints[i].y - lo) * k;
}
