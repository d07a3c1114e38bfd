/*
 * Checks the widths, packing macros, result codes and GUID comparison of the base types with fixed
 * values, the widths already at compile time.
 */
#include "win/types.h"

#include <gtest/gtest.h>

TEST(Types, WidthsFollowTheWin32ModelOnLp64)
{
    static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2 && sizeof(DWORD) == 4);
    static_assert(sizeof(UINT) == 4 && sizeof(INT) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4);
    static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
    static_assert(sizeof(LRESULT) == sizeof(void*) && sizeof(HWND) == sizeof(void*));
    static_assert(sizeof(WCHAR) == 2 && sizeof(POINT) == 8 && sizeof(RECT) == 16);
    static_assert(sizeof(GUID) == 16 && sizeof(LARGE_INTEGER) == 8);
    SUCCEED();
}

TEST(Types, WordAndColourMacros)
{
    EXPECT_EQ(LOWORD(0x12345678u), 0x5678);
    EXPECT_EQ(HIWORD(0x12345678u), 0x1234);
    EXPECT_EQ(static_cast<DWORD>(MAKELONG(0x5678, 0x1234)), 0x12345678u);
    // The packed value is 0x0007FFFB; the test fails if the sign of the low word is lost or spills
    // into the high word.
    EXPECT_EQ(GET_X_LPARAM(MAKELPARAM(-5, 7)), -5);
    EXPECT_EQ(GET_Y_LPARAM(MAKELPARAM(-5, -7)), -7);
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

TEST(Types, ResultCodes)
{
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    // ERROR_FILE_NOT_FOUND is 2, which lands in the low word under 0x80070000.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KV_HR(0x80070002u));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
}

namespace {
KV_GUID(kSample, 0x99CB2611, 0x0709, 0x11D0, 0x94, 0x6A, 0x00, 0x00, 0x44, 0x05, 0x0E, 0x60);
}

TEST(Types, GuidEquality)
{
    const GUID& a = kSample;
    GUID b = a;
    EXPECT_TRUE(IsEqualGUID(a, b));
    // Changes one bit of the last byte, so the comparison must reach index 15 to see the
    // difference.
    b.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualGUID(a, b));
    EXPECT_FALSE(IsEqualGUID(a, GUID_NULL));
}
