// The two-dimensional affine matrix. Points are row vectors:
//   x' = x * eM11 + y * eM21 + eDx,  y' = x * eM12 + y * eM22 + eDy;
// combining A then B is the product A x B.
#pragma once

#include <cstddef>

#include "win/types.h"

struct tagTRANSFORMMATRIX2D {
    double eM11;
    double eM12;
    double eM21;
    double eM22;
    double eDx;
    double eDy;
};
using TRANSFORMMATRIX2D = tagTRANSFORMMATRIX2D;
static_assert(sizeof(tagTRANSFORMMATRIX2D) == 48);
static_assert(offsetof(tagTRANSFORMMATRIX2D, eM12) == 8 && offsetof(tagTRANSFORMMATRIX2D, eM21) == 16 &&
              offsetof(tagTRANSFORMMATRIX2D, eM22) == 24 && offsetof(tagTRANSFORMMATRIX2D, eDx) == 32 &&
              offsetof(tagTRANSFORMMATRIX2D, eDy) == 40);
