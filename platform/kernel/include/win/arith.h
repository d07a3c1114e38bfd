// Integer helpers.
#pragma once

#include "win/types.h"

KV_EXTERN_C
{
    // nNumber * nNumerator / nDenominator with a 64-bit intermediate, rounded
    // half away from zero; -1 when nDenominator is 0 or the result overflows.
    KV_EXPORT int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);
}
