/*
 * Exercises the task allocator, the BSTR functions and the text form of GUIDs. The allocator tests
 * mix the free functions with the IMalloc interface on the same blocks, so each side has to
 * recognise what the other handed out. The string tests look at the byte count stored in front of
 * the characters, and the GUID test ties back to the allocator, since the text it gets is a task
 * block that the caller frees.
 */
#include "win/com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(TaskAllocator, BlocksKnowTheirSizeAndSurviveRealloc)
{
    auto* p = static_cast<char*>(CoTaskMemAlloc(10));
    ASSERT_NE(p, nullptr);
    // Nine digits and their terminator fill the block exactly, so the string compare after the
    // realloc has a zero to stop at.
    std::memcpy(p, "123456789", 10);
    IMalloc* malloc = nullptr;
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &malloc), S_OK);
    EXPECT_EQ(malloc->GetSize(p), 10u);
    EXPECT_EQ(malloc->DidAlloc(p), 1);

    // Growing this far may move the block, so p has to take the returned address.
    p = static_cast<char*>(CoTaskMemRealloc(p, 100000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "123456789");
    EXPECT_EQ(malloc->GetSize(p), 100000u);

    // The interface and the functions share their blocks.
    void* q = malloc->Alloc(0);
    ASSERT_NE(q, nullptr); // a zero-size block is still a block
    EXPECT_EQ(malloc->GetSize(q), 0u);
    q = malloc->Realloc(q, 8);
    // Freed crosswise on purpose: q came from the interface and p from the functions.
    CoTaskMemFree(q);
    malloc->Free(p);
    EXPECT_EQ(malloc->DidAlloc(p), 0);
    malloc->HeapMinimize();
    malloc->Release();

    EXPECT_EQ(CoTaskMemRealloc(CoTaskMemAlloc(4), 0), nullptr); // frees
    void* fresh = CoTaskMemRealloc(nullptr, 4);                 // allocates
    ASSERT_NE(fresh, nullptr);
    CoTaskMemFree(fresh);
    CoTaskMemFree(nullptr);
}

TEST(TaskAllocator, ForeignAndFreedPointersAreIgnored)
{
    IMalloc* malloc = nullptr;
    ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &malloc), S_OK);
    int onStack = 0;
    EXPECT_EQ(malloc->DidAlloc(&onStack), 0);
    // The all-ones answer keeps a foreign pointer apart from a zero-size block, which reports 0.
    EXPECT_EQ(malloc->GetSize(&onStack), static_cast<SIZE_T>(-1));
    // DidAlloc has three answers: 1 for a live block, 0 for a foreign or freed one, -1 for null.
    EXPECT_EQ(malloc->DidAlloc(nullptr), -1);
    CoTaskMemFree(&onStack); // not ours: no harm
    EXPECT_EQ(CoTaskMemRealloc(&onStack, 8), nullptr);

    void* p = CoTaskMemAlloc(16);
    CoTaskMemFree(p);
    CoTaskMemFree(p); // twice: the second is ignored

    // A junk start value, so that the null seen below proves the failing call cleared it.
    IMalloc* other = reinterpret_cast<IMalloc*>(0x1);
    EXPECT_EQ(CoGetMalloc(0, &other), E_INVALIDARG);
    EXPECT_EQ(other, nullptr);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(malloc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(malloc->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
}

DWORD prefix(BSTR b)
{
    DWORD v = 0;
    // The prefix is the four bytes before the characters and counts bytes, not characters:
    // "Kavren" gives 6 * 2 = 12.
    std::memcpy(&v, reinterpret_cast<const BYTE*>(b) - 4, 4);
    return v;
}

TEST(Bstr, LengthsComeFromThePrefix)
{
    BSTR plain = SysAllocString(u"Kavren");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(SysStringLen(plain), 6u);
    EXPECT_EQ(SysStringByteLen(plain), 12u);
    EXPECT_EQ(prefix(plain), 12u);
    EXPECT_EQ(plain[6], u'\0');

    // Embedded zeros count; SysAllocString stops at the first.
    const char16_t withZeros[] = {u'a', 0, u'b', 0, u'c'};
    BSTR counted = SysAllocStringLen(withZeros, 5);
    EXPECT_EQ(SysStringLen(counted), 5u);
    EXPECT_EQ(std::memcmp(counted, withZeros, sizeof withZeros), 0);
    EXPECT_EQ(counted[5], u'\0');
    BSTR cut = SysAllocString(withZeros);
    EXPECT_EQ(SysStringLen(cut), 1u);

    // Byte lengths may be odd; a zero character follows the bytes.
    BSTR bytes = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    // Three bytes hold one whole character: 3 / 2 rounds down to 1.
    EXPECT_EQ(SysStringLen(bytes), 1u);
    EXPECT_EQ(std::memcmp(bytes, "abc\0\0", 5), 0);

    // No source: zeroed contents of the asked length.
    BSTR blank = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(blank), 4u);
    // The bound includes index 4, the terminator after the four characters.
    for (int i = 0; i <= 4; ++i) EXPECT_EQ(blank[i], u'\0');
    BSTR empty = SysAllocStringLen(u"x", 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
    // These characters take 0xFFFFFFFE bytes, and the terminator's two more push the total past 32
    // bits.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x7FFFFFFFu), nullptr); // beyond the prefix
    EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);

    for (BSTR b : {plain, counted, cut, bytes, blank, empty}) SysFreeString(b);
}

TEST(Bstr, ReallocationMayReadFromTheOldString)
{
    BSTR s = SysAllocString(u"hello world");
    // The source is part of the string being replaced, so its characters must be copied before the
    // old block goes.
    ASSERT_TRUE(SysReAllocString(&s, s + 6)); // from inside itself
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"world");
    ASSERT_TRUE(SysReAllocStringLen(&s, s + 1, 3));
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), u"orl");
    ASSERT_TRUE(SysReAllocStringLen(&s, nullptr, 5)); // keeps what it had
    // Built with an explicit length, because a plain literal would end at the first of the two
    // added zeros.
    EXPECT_EQ(std::u16string(s, SysStringLen(s)), std::u16string(u"orl\0\0", 5));
    // A null source leaves an empty string here, whereas SysAllocString(nullptr) returns null.
    ASSERT_TRUE(SysReAllocString(&s, nullptr));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 0u);
    EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
    EXPECT_FALSE(SysReAllocStringLen(&s, nullptr, 0x7FFFFFFFu)); // failure leaves it alone
    EXPECT_EQ(SysStringLen(s), 0u);
    SysFreeString(s);
}

TEST(GuidText, StringFromClsidIsATaskBlock)
{
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(IID_IClassFactory, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"{00000001-0000-0000-C000-000000000046}");
    IMalloc* malloc = nullptr;
    CoGetMalloc(MEMCTX_TASK, &malloc);
    EXPECT_EQ(malloc->DidAlloc(text), 1);
    CLSID back{};
    EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_TRUE(back == IID_IClassFactory);
    CoTaskMemFree(text);

    ASSERT_EQ(StringFromIID(IID_IMalloc, &text), S_OK);
    IID iid{};
    EXPECT_EQ(IIDFromString(text, &iid), S_OK);
    EXPECT_TRUE(iid == IID_IMalloc);
    CoTaskMemFree(text);
    EXPECT_EQ(StringFromCLSID(IID_IUnknown, nullptr), E_INVALIDARG);
}

} // namespace
