// The text frame helpers: the matrix between a text's upright layout space
// and its frame in the document.
#include "kmf/document/text_frame.h"

#include <cmath>
#include <cstring>

#include "kmf/geometry/matrix2d.h"
#include "kmf/interfaces/transform.h"
#include "kmf/internal/geometry/matrix2d.h"
#include "kmf/internal/geometry/transform_path.h"

// Composes scale, skew, rotation and translation so that layout space lands on the frame's origin,
// base end and height end. If no transform can be created, the matrix and the three optional
// results stay as the caller left them.
void textPrepareFrameMatrix(const tagTEXTPLACEMENT* p, tagTRANSFORMMATRIX2D* matrix, int* isUniform,
                            float* uniformScale, float* rotation)
{
    if (!p || !matrix) return;
    IMorTransform* transform = nullptr;
    if (FAILED(mtCreateTransform(&transform, matrix)) || !transform) return;
    transform->Reset();
    const POINT &p0 = p->ptOrigin, &p1 = p->ptBaseEnd, &p3 = p->ptHeightEnd;
    double a1 = mtGetAngleRad(p0.x, p0.y, p1.x, p1.y);
    const double a2 = mtGetAngleRad(p0.x, p0.y, p3.x, p3.y);
    double skew = a2 - a1;
    const double width = std::hypot(double(p1.x) - p0.x, double(p1.y) - p0.y);
    const double height = std::hypot(double(p3.x) - p0.x, double(p3.y) - p0.y);
    const double sx = p->nWidth ? width / p->nWidth : 1.0;
    // Minus the height times the sine is the height end's distance from the base line: an edge
    // 1000 long at -30 degrees to it counts as 500. A zero reference size gives scale 1.
    const double sy = p->nHeight ? -height * std::sin(skew) / p->nHeight : 1.0;
    // An angle of -90 degrees between the edges is the upright case and leaves no skew.
    skew += M_PI / 2;
    while (skew > M_PI) skew -= 2 * M_PI;
    while (a1 > M_PI) a1 -= 2 * M_PI;
    transform->Scale(sx, sy);
    transform->SkewRad(skew, 0.0);
    transform->RotateRad(a1);
    transform->Translate(p0.x, p0.y);
    if (isUniform || uniformScale || rotation) {
        // Scales 2.00 and 2.01 differ by 0.01, within the allowed 0.02, so they are uniform with
        // 2.005.
        const bool uniform = std::abs(skew) <= 0.001 && std::abs(sx - sy) <= sx / 100;
        if (isUniform) *isUniform = uniform ? 1 : 0;
        if (uniformScale) *uniformScale = static_cast<float>(uniform ? (sx + sy) / 2 : 1.0);
        if (rotation) *rotation = static_cast<float>(a1);
    }
    transform->Release();
}

int textPrepareInvFrameMatrix(const tagTEXTPLACEMENT* placement, tagTRANSFORMMATRIX2D* inverse)
{
    if (!placement || !inverse) return 0;
    tagTRANSFORMMATRIX2D matrix;
    // Identity first, because textPrepareFrameMatrix can return without writing the matrix.
    mtMakeIdentityMatrix(&matrix);
    textPrepareFrameMatrix(placement, &matrix, nullptr, nullptr, nullptr);
    return mtInvertMatrix(inverse, &matrix);
}

void textPreparePlacement(tagTEXTPLACEMENT* out, const tagMORTRANSPORTHEADER* record)
{
    // The flags word and the start of the path's pack must be there.
    constexpr DWORD kFlags = 68, kPath = 72;
    if (!out || !record || record->cbSize < kPath) return;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(record);
    std::memcpy(&out->dwFlags, bytes + kFlags, 4);
    // The path is not copied, so the record must outlive the placement.
    out->lpPath = reinterpret_cast<const tagMEGAPACK*>(bytes + kPath);
    std::memcpy(&out->nWidth, bytes + 28, 4);
    std::memcpy(&out->nHeight, bytes + 32, 4);
    std::memcpy(&out->ptOrigin, bytes + 36, 8);
    std::memcpy(&out->ptBaseEnd, bytes + 44, 8);
    // Bytes 52 to 59, the corner opposite the origin, are skipped.
    std::memcpy(&out->ptHeightEnd, bytes + 60, 8);
}
