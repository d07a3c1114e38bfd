// CKString: sharing and copy on write, locked buffers, extraction, searching,
// formatting, string resources and the code-page converters.
#include <gtest/gtest.h>

#include <cstdio>
#include <climits>
#include <cstring>
#include <string>

#include "kmf/runtime/kstring.h"

// The window layer's LoadStringA, as the string class finds it at run time:
// a small resource table of this test program.
KV_EXTERN_C KV_EXPORT int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size)
{
    // Static, so the pointer taken from it stays valid. StringResources uses its length to check
    // how loading sizes the buffer.
    static const std::string long300(300, 'r');
    const char* text = nullptr;
    switch (id) {
    case 2309: text = "Page %d of %d"; break;
    case 2310: text = long300.c_str(); break;
    case 2311: text = "%1 has %2!d! layers"; break;
    case 2312: text = ""; break;
    // Unknown ids return 0, the same result as the empty text of 2312.
    default: return 0;
    }
    const int length = static_cast<int>(std::strlen(text));
    // Cuts to size - 1 characters to leave room for the zero, and returns the count without it, as
    // the Windows function does.
    const int n = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

namespace {

// Gives the address of the characters. Equal addresses show that two strings share one buffer,
// which a text comparison could not tell.
const char* Chars(const CKString& s)
{
    return static_cast<const char*>(s);
}

TEST(KString, CopiesShareUntilOneWrites)
{
    CKString a("layer");
    CKString b(a);
    CKString c;
    c = b;
    EXPECT_EQ(Chars(a), Chars(b));
    EXPECT_EQ(Chars(a), Chars(c));
    b.SetAt(0, 'L');
    EXPECT_STREQ(b, "Layer");
    EXPECT_STREQ(a, "layer");
    EXPECT_STREQ(c, "layer");
    EXPECT_NE(Chars(a), Chars(b));
    // The write to b detached only b; the other two still share.
    EXPECT_EQ(Chars(a), Chars(c));
    // Every mutator copies first.
    c.MakeUpper();
    EXPECT_STREQ(c, "LAYER");
    EXPECT_STREQ(a, "layer");
    // Sharing is set up again before each further change; otherwise c would already own its buffer
    // and the copy would go untested.
    c = a;
    c += "s";
    EXPECT_STREQ(a, "layer");
    EXPECT_STREQ(c, "layers");
    c = a;
    // Asking for the buffer has to detach c even with a length of 0, since the caller writes
    // through the returned pointer.
    c.GetBuffer(0)[0] = 'p';
    c.ReleaseBuffer();
    EXPECT_STREQ(a, "layer");
    EXPECT_STREQ(c, "payer");
}

TEST(KString, LockedBuffersAreCopiedNotShared)
{
    CKString a("locked");
    char* buffer = a.LockBuffer();
    CKString copy(a);
    CKString assigned;
    assigned = a;
    EXPECT_NE(Chars(copy), buffer);
    EXPECT_NE(Chars(assigned), buffer);
    // A write through the raw pointer must not show in the copies taken while the buffer was
    // locked.
    buffer[0] = 'L';
    EXPECT_STREQ(copy, "locked");
    // Assigning to a locked string copies into its own buffer.
    a = copy;
    EXPECT_EQ(Chars(a), buffer);
    EXPECT_STREQ(a, "locked");

    const int alloc = a.GetAllocLength();
    a.Empty();
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(Chars(a), buffer); // stays locked, and empty
    EXPECT_EQ(a.GetAllocLength(), alloc);
    CKString fromEmptyLocked(a);
    EXPECT_NE(Chars(fromEmptyLocked), buffer);

    a = "again";
    // Unlocking makes the buffer shareable again, so the next copy has the same address.
    a.UnlockBuffer();
    CKString shared(a);
    EXPECT_EQ(Chars(shared), Chars(a));
}

TEST(KString, ExtractionClampsItsArguments)
{
    const CKString s("abc");
    // Each row pairs a call with its expected text. The lambdas capture nothing, so they convert
    // to plain function pointers.
    static const struct {
        const char* what;
        CKString (*take)(const CKString&);
        const char* expected;
    } cases[] = {
        {"Mid(5,2)", [](const CKString& t) { return t.Mid(5, 2); }, ""},
        {"Mid(1,10)", [](const CKString& t) { return t.Mid(1, 10); }, "bc"},
        {"Mid(-1,2)", [](const CKString& t) { return t.Mid(-1, 2); }, "ab"},
        {"Mid(1,-3)", [](const CKString& t) { return t.Mid(1, -3); }, ""},
        {"Mid(3)", [](const CKString& t) { return t.Mid(3); }, ""},
        {"Mid(1)", [](const CKString& t) { return t.Mid(1); }, "bc"},
        {"Left(-1)", [](const CKString& t) { return t.Left(-1); }, ""},
        {"Left(2)", [](const CKString& t) { return t.Left(2); }, "ab"},
        {"Left(10)", [](const CKString& t) { return t.Left(10); }, "abc"},
        {"Right(10)", [](const CKString& t) { return t.Right(10); }, "abc"},
        {"Right(1)", [](const CKString& t) { return t.Right(1); }, "c"},
        {"Right(-4)", [](const CKString& t) { return t.Right(-4); }, ""},
        {"SpanIncluding", [](const CKString& t) { return t.SpanIncluding("ba"); }, "ab"},
        {"SpanExcluding", [](const CKString& t) { return t.SpanExcluding("c"); }, "ab"},
    };
    // Mid(-1,2) gives "ab": the start moves up to 0 while the count stays 2. Counts past the end
    // are cut, and negative counts give the empty text.
    for (const auto& c : cases) {
        const CKString result = c.take(s);
        EXPECT_STREQ(result, c.expected) << c.what;
        // The stored length is checked separately, because the text comparison stops at the first
        // zero and would miss a wrong length.
        EXPECT_EQ(result.GetLength(), static_cast<int>(std::strlen(c.expected))) << c.what;
    }
}

TEST(KString, SearchAndCompare)
{
    const CKString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find('x'), -1);
    // The position in the string decides, not the order of the set: 'b' at 2 comes before 'c' at
    // 4.
    EXPECT_EQ(s.FindOneOf("cb"), 2);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);

    const CKString abc("abc"), abd("abd");
    EXPECT_TRUE(abc < abd);
    // A literal on the left exercises the operators that take the plain text as first operand.
    EXPECT_TRUE("abd" > abc);
    EXPECT_TRUE(abc <= "abc");
    EXPECT_TRUE("abc" >= abc);
    EXPECT_TRUE(abc != abd);
    EXPECT_TRUE("abc" == abc);
    EXPECT_FALSE(abc == "ABC");
    EXPECT_EQ(abc.CompareNoCase("ABC"), 0);
    EXPECT_LT(abc.CompareNoCase("ABD"), 0);
}

TEST(KString, BuildingAndConcatenation)
{
    EXPECT_STREQ(CKString('x', 3), "xxx");
    EXPECT_TRUE(CKString('x', 0).IsEmpty());
    EXPECT_STREQ(CKString("abcdef", 2), "ab");
    EXPECT_TRUE(CKString(static_cast<const char*>(nullptr)).IsEmpty());

    CKString s("ab");
    // The source is the string's own buffer, so it must still be readable when the append needs a
    // larger one.
    s += s; // its own text
    EXPECT_STREQ(s, "abab");
    s += 'c';
    EXPECT_STREQ(s, "ababc");
    EXPECT_STREQ(CKString("x") + "y" + 'z', "xyz");
    EXPECT_STREQ('<' + CKString("a") + '>', "<a>");
    EXPECT_STREQ("pre" + CKString("fix"), "prefix");
    const CKString joined = CKString("12") + CKString("345");
    EXPECT_EQ(joined.GetLength(), 5);
    // A concatenation allocates just what it needs, with no spare room.
    EXPECT_EQ(joined.GetAllocLength(), 5);

    // Appending into spare room stays in the buffer.
    CKString room;
    // Reserves 16 characters; releasing with length 0 then leaves an empty string that keeps this
    // room.
    room.GetBuffer(16);
    room.ReleaseBuffer(0);
    const char* buffer = room;
    room += "in place";
    EXPECT_EQ(Chars(room), buffer);
    room.FreeExtra();
    // "in place" has eight characters, so the spare room beyond them is given up.
    EXPECT_EQ(room.GetAllocLength(), 8);
    EXPECT_STREQ(room, "in place");

    // Assigning a part of itself.
    CKString tail("0123456789");
    // The source points into the buffer being assigned to, so the characters must be moved
    // correctly although the two ranges overlap.
    tail = Chars(tail) + 4;
    EXPECT_STREQ(tail, "456789");
}

TEST(KString, BufferAccess)
{
    CKString s;
    std::strcpy(s.GetBuffer(10), "hello");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(s.GetAllocLength(), 10);
    // An explicit length cuts the text there, without searching for a zero.
    s.ReleaseBuffer(2);
    EXPECT_STREQ(s, "he");
    // The first two characters survive and the two new ones are filled in below. The text is
    // compared without a ReleaseBuffer, so the terminator at index 4 must already be set.
    char* p = s.GetBufferSetLength(4);
    p[2] = 'y';
    p[3] = '!';
    EXPECT_STREQ(s, "hey!");
    EXPECT_EQ(s.GetLength(), 4);
    s.Empty();
    EXPECT_EQ(s.GetAllocLength(), 0); // back to the empty buffer
}

TEST(KString, TrimAndReverse)
{
    CKString left("  a b "), right("  a b ");
    left.TrimLeft();
    right.TrimRight();
    EXPECT_STREQ(left, "a b ");
    EXPECT_STREQ(right, "  a b");
    CKString blank(" \t\r\n");
    // Here the skip reaches the full length, so TrimLeft moves nothing but the terminator.
    blank.TrimLeft();
    EXPECT_TRUE(blank.IsEmpty());

    CKString text("ab\xC3\xA9\xE2\x82\xAC"); // "abé€"
    // MakeReverse first turns the bytes of each character around and then the whole text: E2 82 AC
    // becomes AC 82 E2, and the second pass restores its order at the new place.
    text.MakeReverse();
    // The literal is split because a hex escape takes in all hex digits that follow, and 'b' and
    // 'a' are hex digits.
    EXPECT_STREQ(text, "\xE2\x82\xAC\xC3\xA9"
                       "ba");
    CKString upper("abc xyz");
    upper.MakeUpper();
    EXPECT_STREQ(upper, "ABC XYZ");
    upper.MakeLower();
    EXPECT_STREQ(upper, "abc xyz");
    CKString oem("caf\xC3\xA9");
    oem.CharToOemA();
    oem.OemToCharA();
    EXPECT_STREQ(oem, "caf\xC3\xA9");
}

// Gives the C library's own output as the expected text. The longest use, "%f" with -1e300, needs
// 309 characters and fits the buffer.
std::string Printf(const char* format, double value)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

TEST(KString, FormatMeasuresItsOutput)
{
    CKString s;
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetAllocLength(), 1); // one character reserved

    s.Format("%5.2f", 1.0);
    EXPECT_STREQ(s, " 1.00");

    // Far beyond the fixed reserve of a floating conversion.
    s.Format("%f", 1e300);
    // 1e300 has 301 digits before the point; the point and six decimals make 308.
    EXPECT_EQ(s.GetLength(), 308);
    EXPECT_EQ(std::string(s), Printf("%f", 1e300));
    s.Format("[%f|%f]", 1e300, -1e300);
    EXPECT_EQ(std::string(s), "[" + Printf("%f", 1e300) + "|" + Printf("%f", -1e300) + "]");

    const std::string longText(5000, 'q');
    s.Format("<%s>", longText.c_str());
    EXPECT_EQ(std::string(s), "<" + longText + ">");
    s.Format("");
    EXPECT_TRUE(s.IsEmpty());
    s.Format("%0500d", 7);
    EXPECT_EQ(s.GetLength(), 500);
    // Zero padding fills the front, so the digit has to be the last of the 500 characters.
    EXPECT_EQ(s[499], '7');
}

// Widths and precisions of any number of digits, or from '*' arguments as
// far as INT_MIN, count at most kMaxFormatField.
TEST(KString, FormatClampsFieldWidths)
{
    const int most = CKString::kMaxFormatField;
    CKString s;
    // Twenty digits exceed even a 64-bit integer, so the limit must already hold while the digits
    // are being read.
    s.Format("%99999999999999999999d", 7);
    EXPECT_EQ(s.GetLength(), most);
    EXPECT_EQ(s[most - 1], '7');
    s.Format("%4097s|", "ab");
    // The '|' stands outside the field and adds one to the limited width.
    EXPECT_EQ(s.GetLength(), most + 1);
    // The precision is INT_MAX + 1. The result is "1." followed by the limited number of decimals,
    // hence 2 + most.
    s.Format("%.2147483648f", 1.0);
    EXPECT_EQ(s.GetLength(), 2 + most);
    EXPECT_EQ(std::string(s).substr(0, 4), "1.00");
    // The positive counterpart of INT_MIN does not fit an int, so turning the sign of this width
    // needs care.
    s.Format("%*d|", INT_MIN, 5);
    ASSERT_EQ(s.GetLength(), most + 1);
    EXPECT_EQ(s[0], '5'); // a negative width aligns left
    s.Format("%*.*d", INT_MAX, INT_MAX, 5);
    EXPECT_EQ(s.GetLength(), most);
    s.Format("%.*s|", -3, "abc"); // a negative precision is none
    EXPECT_STREQ(s, "abc|");
    s.Format("%4096d", 1);
    EXPECT_EQ(s.GetLength(), most);
}

TEST(KString, FormatConversions)
{
    // Static, so that the lambdas below can use it without a capture and still convert to function
    // pointers.
    static const WCHAR wide[] = u"\u20ACuro";
    // Each row makes its own Format call, since the number and types of the arguments differ from
    // row to row.
    static const struct {
        const char* format;
        std::string (*run)(const char* format);
        const char* expected;
    } cases[] = {
        {"%d items",
         [](const char* f) {
             CKString s;
             s.Format(f, 42);
             return std::string(s);
         },
         "42 items"},
        {"%ld",
         [](const char* f) {
             CKString s;
             s.Format(f, static_cast<LONG>(-5));
             return std::string(s);
         },
         "-5"},
        {"%I64d",
         [](const char* f) {
             CKString s;
             // 2 to the power 40 does not fit 32 bits, so a conversion that ignored the size
             // prefix would print another number.
             s.Format(f, 1LL << 40);
             return std::string(s);
         },
         "1099511627776"},
        {"%lld",
         [](const char* f) {
             CKString s;
             s.Format(f, -(1LL << 40));
             return std::string(s);
         },
         "-1099511627776"},
        {"%#x %X %o",
         [](const char* f) {
             CKString s;
             s.Format(f, 255, 255, 8);
             return std::string(s);
         },
         "0xff FF 10"},
        {"%hd",
         [](const char* f) {
             CKString s;
             // Only the low 16 bits are printed: 70000 - 65536 = 4464.
             s.Format(f, 70000);
             return std::string(s);
         },
         "4464"},
        {"%*d|%-*d|",
         [](const char* f) {
             CKString s;
             // The stars consume arguments in order: width 4 for the value 7, then width 3,
             // left-aligned, for the value 8.
             s.Format(f, 4, 7, 3, 8);
             return std::string(s);
         },
         "   7|8  |"},
        {"%.*f",
         [](const char* f) {
             CKString s;
             // 2.25 is exact in binary and lies halfway between 2.2 and 2.3; the tie goes to the
             // even digit.
             s.Format(f, 1, 2.25);
             return std::string(s);
         },
         "2.2"},
        {"%Lf",
         [](const char* f) {
             CKString s;
             // The argument is a plain double, so the L prefix must not make Format read a wider
             // type.
             s.Format(f, 0.5);
             return std::string(s);
         },
         "0.500000"},
        {"%e",
         [](const char* f) {
             CKString s;
             s.Format(f, 12345.678);
             return std::string(s);
         },
         "1.234568e+04"},
        {"%g|%G",
         [](const char* f) {
             CKString s;
             s.Format(f, 0.0001, 1e-10);
             return std::string(s);
         },
         "0.0001|1E-10"},
        {"%c%c",
         [](const char* f) {
             CKString s;
             s.Format(f, 'o', 'k');
             return std::string(s);
         },
         "ok"},
        {"%lc|%C",
         [](const char* f) {
             CKString s;
             s.Format(f, u'\u00E9', u'\u20AC');
             return std::string(s);
         },
         "\xC3\xA9|\xE2\x82\xAC"},
        {"%-5s|%5s",
         [](const char* f) {
             CKString s;
             s.Format(f, "ab", "cd");
             return std::string(s);
         },
         "ab   |   cd"},
        {"%.3s",
         [](const char* f) {
             CKString s;
             s.Format(f, "abcdef");
             return std::string(s);
         },
         "abc"},
        {"%S|%ls|%hs",
         [](const char* f) {
             CKString s;
             s.Format(f, wide, wide, "n");
             return std::string(s);
         },
         "\xE2\x82\xACuro|\xE2\x82\xACuro|n"},
        {"100%%",
         [](const char* f) {
             CKString s;
             s.Format(f);
             return std::string(s);
         },
         "100%"},
        {"a%nb",
         [](const char* f) {
             CKString s;
             // The start value -1 must survive: %n prints nothing and does not store a count.
             int n = -1;
             s.Format(f, &n);
             return std::string(s) + std::to_string(n);
         },
         "ab-1"},
        {"%s",
         [](const char* f) {
             CKString s;
             s.Format(f, static_cast<const char*>(nullptr));
             return std::string(s);
         },
         "(null)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(c.format), c.expected) << c.format;
}

TEST(KString, StringResources)
{
    // A pointer whose value is a small integer is taken as a resource id and not as an address,
    // following the Windows convention.
    CKString page(reinterpret_cast<const char*>(static_cast<UINT_PTR>(2309)));
    EXPECT_STREQ(page, "Page %d of %d");

    CKString big;
    EXPECT_TRUE(big.LoadStringA(2310));
    EXPECT_EQ(big.GetLength(), 300);
    EXPECT_EQ(big.GetAllocLength(), 511); // loaded through a 512-character buffer
    EXPECT_EQ(std::string(big), std::string(300, 'r'));

    // The earlier text must be gone after a failed load, so a caller cannot mistake it for the
    // resource.
    CKString missing("kept?");
    EXPECT_FALSE(missing.LoadStringA(9999));
    EXPECT_TRUE(missing.IsEmpty());
    // The resource exists but is empty, which gives the same false result as a missing one.
    EXPECT_FALSE(missing.LoadStringA(2312));

    CKString formatted;
    // The unsigned literal selects the overload that takes the format text from a resource.
    formatted.Format(2309u, 2, 5);
    EXPECT_STREQ(formatted, "Page 2 of 5");
}

TEST(KString, FormatMessage)
{
    CKString s;
    // %1 without a format inserts a string; a printf conversion between exclamation marks, as in
    // %2!d!, sets another type.
    s.FormatMessageA("%1 has %2!d! layers", "Page", 3);
    EXPECT_STREQ(s, "Page has 3 layers");
    s.FormatMessageA(2311u, "Master", 6);
    EXPECT_STREQ(s, "Master has 6 layers");
    s.FormatMessageA("");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(KString, WideTextAndConverters)
{
    // Three-byte characters: the converted text is longer than twice the
    // wide length.
    const CKString euros(u"\u20AC\u20AC\u20AC");
    EXPECT_EQ(euros.GetLength(), 9);
    EXPECT_STREQ(euros, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_TRUE(CKString(static_cast<const WCHAR*>(u"")).IsEmpty());

    char ansi[8];
    // Without a destination the needed size comes back: two bytes for each accented letter, one
    // for 't' and one for the zero make 6.
    EXPECT_EQ(KStrWideToAnsi(nullptr, u"\u00E9t\u00E9", 0), 6);
    EXPECT_EQ(KStrWideToAnsi(ansi, u"\u00E9t\u00E9", 8), 6);
    EXPECT_STREQ(ansi, "\xC3\xA9t\xC3\xA9");
    // The fill pattern shows that a count of 0 leaves the destination alone, without even a
    // terminator.
    std::memset(ansi, 'x', sizeof ansi);
    EXPECT_EQ(KStrWideToAnsi(ansi, u"abc", 0), 0);
    EXPECT_EQ(ansi[0], 'x');
    // Four bytes remain for text, but the byte at index 4 continues the second accented letter, so
    // the cut moves back to 3.
    KStrWideToAnsi(ansi, u"\u00E9t\u00E9", 5); // cut without splitting a character
    EXPECT_STREQ(ansi, "\xC3\xA9t");

    WCHAR wide[4];
    EXPECT_EQ(KStrAnsiToWide(wide, "h\xC3\xA9", 4), 3);
    EXPECT_EQ(std::u16string(wide), u"h\u00E9");
    KStrAnsiToWide(wide, "abcdef", 4);
    EXPECT_EQ(std::u16string(wide), u"abc");

    EXPECT_EQ(KStrWideToAnsiBuf(ansi, nullptr, 8), nullptr);
    EXPECT_EQ(KStrWideToAnsiBuf(ansi, u"ok", 8), ansi);
    EXPECT_STREQ(ansi, "ok");
    // The buffer form returns the destination even when the text was cut, so the caller cannot see
    // the cut from the result.
    EXPECT_EQ(KStrAnsiToWideBuf(wide, "toolong", 4), wide);
    EXPECT_EQ(std::u16string(wide), u"too");
    EXPECT_EQ(KStrAnsiToWideBuf(wide, nullptr, 4), nullptr);
}

TEST(KString, CollectionHelpersAndHash)
{
    // Raw storage runs no constructors or destructors by itself, so the helpers must create the
    // three strings before use and destroy them before the array goes out of scope.
    alignas(CKString) unsigned char raw[3 * sizeof(CKString)];
    auto* run = reinterpret_cast<CKString*>(raw);
    KStrConstructElements(run, 3);
    EXPECT_TRUE(run[2].IsEmpty());
    const CKString src[3] = {"a", "b", "c"};
    KStrCopyElements(run, src, 3);
    EXPECT_STREQ(run[1], "b");
    EXPECT_EQ(Chars(run[1]), Chars(src[1])); // shared
    KStrDestructElements(run, 3);

    EXPECT_EQ(KStrHashKey(""), 0u);
    // Each step multiplies the hash by 33 and adds the next byte: 97 * 33 + 98 = 3299.
    EXPECT_EQ(KStrHashKey("ab"), static_cast<UINT>('a' * 33 + 'b'));
    EXPECT_EQ(KStrHashKey("\xFF"), 0xFFFFFFFFu); // bytes are signed
}

} // namespace
