// Variants and arrays of automation: bounds checked on every access, deep
// copies, strings owned by the array.
#include "win/oleauto.h"

#include <gtest/gtest.h>

namespace {

TEST(SafeArray, AVectorOfStringsOwnsCopiesAndChecksItsBounds)
{
    // Lower bound 0 and two elements, so the valid indexes are 0 and 1.
    SAFEARRAY* list = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SafeArrayGetDim(list), 1u);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(list, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    LONG lower = -1, upper = -1;
    EXPECT_EQ(SafeArrayGetLBound(list, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(list, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 1);
    // Dimensions are numbered from 1, so a vector has no dimension 2.
    EXPECT_EQ(SafeArrayGetUBound(list, 2, &upper), DISP_E_BADINDEX);

    BSTR text = kvBstrFromUtf8("één");
    LONG at = 1;
    // For strings the BSTR itself is passed, not its address, while SafeArrayGetElement takes the
    // address of one.
    ASSERT_EQ(SafeArrayPutElement(list, &at, text), S_OK);
    SysFreeString(text); // the array holds its own copy
    at = 2;
    EXPECT_EQ(SafeArrayPutElement(list, &at, nullptr), DISP_E_BADINDEX);
    at = -1;
    BSTR out = nullptr;
    EXPECT_EQ(SafeArrayGetElement(list, &at, &out), DISP_E_BADINDEX);

    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = list;
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &v), S_OK);
    EXPECT_NE(copy.parray, list);
    // Destroys the first array together with its strings, so what is read below must belong to the
    // copy.
    VariantClear(&v);
    at = 1;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &at, &out), S_OK);
    EXPECT_EQ(kvBstrToUtf8(out), "één");
    // The string handed out is a copy too, and the caller frees it.
    SysFreeString(out);
    at = 0;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &at, &out), S_OK);
    EXPECT_EQ(out, nullptr) << "elements start empty";
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
}

TEST(SafeArray, TwoDimensionsIndexLeftmostFirstAndOverflowingSizesAreRefused)
{
    // Each bound is a count followed by the lowest index.
    const SAFEARRAYBOUND bounds[] = {{2, 1}, {3, 0}}; // [1..2][0..2]
    SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(SafeArrayGetDim(grid), 2u);
    LONG upper = 0;
    SafeArrayGetUBound(grid, 1, &upper);
    // Both upper bounds are 2 by different sums: 1 + 2 - 1 here and 0 + 3 - 1 for the second
    // dimension.
    EXPECT_EQ(upper, 2);
    SafeArrayGetUBound(grid, 2, &upper);
    EXPECT_EQ(upper, 2);
    for (LONG i = 1; i <= 2; ++i)
        for (LONG j = 0; j <= 2; ++j) {
            LONG at[] = {i, j};
            // The value encodes its place, so swapped indexes would show: {2, 1} holds 21 and {1,
            // 2} holds 12.
            LONG value = 10 * i + j;
            ASSERT_EQ(SafeArrayPutElement(grid, at, &value), S_OK);
        }
    LONG at[] = {2, 1};
    LONG value = 0;
    ASSERT_EQ(SafeArrayGetElement(grid, at, &value), S_OK);
    EXPECT_EQ(value, 21);
    // Index 0 lies below the first dimension's lower bound of 1.
    LONG outside[] = {0, 1};
    EXPECT_EQ(SafeArrayGetElement(grid, outside, &value), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(grid), S_OK);

    // Two of these counts times 4 bytes already make 2^64, which wraps to 0 in 64 bits, so the
    // product has to be checked as it grows.
    const SAFEARRAYBOUND huge[] = {{0x80000000u, 0}, {0x80000000u, 0}, {0x80000000u, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 3, huge), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_DISPATCH, 0, 1), nullptr) << "no arrays of types the suite never passes";
}

} // namespace
