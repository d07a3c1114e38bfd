/*
 * Checks the conversion between UTF-16 and code pages, and the case, stepping, comparison and
 * copying of UTF-8 strings. Two helpers make the usual pair of calls, one for the size and one for
 * the text, and turn a failure into the marker "<fail>", so that a test can compare whole strings
 * and then read GetLastError. The tables hold text beside its expected bytes or its expected
 * replacement. The tests share no data of their own, but GetLastError must be read before another
 * call can change it.
 */
#include "test_util.h"

namespace {

// The length is passed explicitly, so the result has no NUL at its end. def and usedDefault go to
// both calls, and usedDefault ends up with what the second one reports.
std::string toCodePage(UINT cp, const std::u16string& w, BOOL* usedDefault = nullptr, LPCCH def = nullptr)
{
    int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, def, usedDefault);
    // Returns before the second call, so the last error is still that of the sizing call.
    if (n == 0) return "<fail>";
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), out.data(), n, def, usedDefault);
    return out;
}

// Empty input gives the marker as well, since a length of zero is refused as an invalid parameter.
std::u16string fromCodePage(UINT cp, const std::string& s, DWORD flags = 0)
{
    int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n == 0) return u"<fail>";
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

// One text in two encodings: utf8 is the readable form and bytes the same text in code page cp.
struct CodePageCase {
    UINT cp;
    const char* utf8;
    const char* bytes;
};

TEST(CodePages, CharsetTablesBothWays)
{
    const CodePageCase cases[] = {
        {1252, "€", "\x80"},
        {1252, "café", "caf\xE9"},
        {1250, "zażółć gęślą jaźń", "za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
        {1250, "ŁŚŹŻĄ", "\xA3\x8C\x8F\xAF\xA5"},
        {1251, "Привет", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {1253, "Ωμέγα", "\xD9\xEC\xDD\xE3\xE1"},
        {1254, "ğŞ", "\xF0\xDE"},
        {1255, "שלום", "\xF9\xEC\xE5\xED"},
        {1256, "بيت", "\xC8\xED\xCA"},
        {1257, "āž", "\xE2\xFE"},
        {874, "ก", "\xA1"},
        {932, "日本", "\x93\xFA\x96\x7B"},
        {936, "中文", "\xD6\xD0\xCE\xC4"},
        {949, "한국", "\xC7\xD1\xB1\xB9"},
        {950, "中文", "\xA4\xA4\xA4\xE5"},
        {CP_UTF8, "€😀", "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {CP_ACP, "ż", "\xC5\xBC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cp << " " << c.utf8);
        std::u16string wide = kvUtf8ToWide(c.utf8);
        EXPECT_EQ(toCodePage(c.cp, wide), c.bytes);
        // Strict decoding, so a byte missing from a table fails here instead of turning into
        // U+FFFD.
        EXPECT_EQ(fromCodePage(c.cp, c.bytes, MB_ERR_INVALID_CHARS), wide);
        // CP_ACP means "the current code page" and is not a code page number itself, so it is left
        // out of this check.
        EXPECT_TRUE(c.cp == CP_ACP || IsValidCodePage(c.cp));
    }
}

TEST(CodePages, SizesAndBuffers)
{
    const char* text = "żółw";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 5); // with the NUL
    WCHAR w[8];
    // Four letters and the NUL make 5 units, and the NUL lands in w[4].
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, w, 8), 5);
    EXPECT_EQ(w[4], 0);
    // Room for the letters but not for the NUL is a failure, not a cut string. w is used again
    // below, so the text must still be there after this call.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, w, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Code page 1250 has one byte for each of these letters, so the size is 4 + 1.
    EXPECT_EQ(WideCharToMultiByte(1250, 0, w, -1, nullptr, 0, nullptr, nullptr), 5);
    char out[8];
    EXPECT_EQ(WideCharToMultiByte(1250, 0, w, -1, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Three letters of two bytes, one of a single byte and the NUL: 6 + 1 + 1 = 8.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr), 8);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, w, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, 0, w, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, UnrepresentableCharactersFailUnlessADefaultIsAllowed)
{
    std::u16string w = u"a中b";
    // With neither a default character nor a usedDefault pointer the conversion fails instead of
    // losing a letter unnoticed.
    EXPECT_EQ(toCodePage(1252, w), "<fail>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    BOOL used = FALSE;
    // Passing the pointer alone is enough to allow the replacement, which is then '?'.
    EXPECT_EQ(toCodePage(1252, w, &used), "a?b");
    EXPECT_TRUE(used);
    EXPECT_EQ(toCodePage(1252, w, nullptr, "#"), "a#b");
    // used is still TRUE from the call above, so this also shows that a clean conversion sets it
    // back to FALSE.
    EXPECT_EQ(toCodePage(1252, u"abc", &used), "abc");
    EXPECT_FALSE(used);
    // No best fit: 'Ā' does not quietly become 'A'.
    EXPECT_EQ(toCodePage(1252, u"Ā"), "<fail>");
    char buf[8];
    EXPECT_EQ(WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, u"Ā", 1, buf, 8, nullptr, &used), 1);
    EXPECT_EQ(buf[0], '?');
    // UTF-8 takes no default character.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, buf, 8, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePages, InvalidInput)
{
    struct Case {
        const char* bytes;
        // The result without the strict flag: one U+FFFD for each byte that belongs to no valid
        // sequence. In the first case the '(' after the cut sequence is kept.
        const char16_t* lenient;
    } cases[] = {
        {"a\xC3(", u"a\uFFFD("},                           // cut sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromCodePage(CP_UTF8, c.bytes), c.lenient) << c.bytes;
        EXPECT_EQ(fromCodePage(CP_UTF8, c.bytes, MB_ERR_INVALID_CHARS), u"<fail>");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
    // A byte that 1252 leaves undefined.
    EXPECT_EQ(fromCodePage(1252, "\x81", MB_ERR_INVALID_CHARS), u"<fail>");
    EXPECT_EQ(fromCodePage(1252, "a\x81"), u"a\uFFFD");
    // An unpaired surrogate.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    char out[16];
    int n = WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, sizeof out, nullptr, nullptr);
    // EF BF BD is U+FFFD in UTF-8. The literal is split before the b because b is a hex digit and
    // would be read as part of the escape.
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a\xEF\xBF\xBD"
                                                        "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, sizeof out, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePages, Identity)
{
    // 65001 is UTF-8, so the A functions take and give UTF-8 text.
    EXPECT_EQ(GetACP(), 65001u);
    EXPECT_EQ(GetOEMCP(), 65001u);
    EXPECT_TRUE(IsValidCodePage(1252));
    EXPECT_TRUE(IsValidCodePage(CP_UTF8));
    EXPECT_FALSE(IsValidCodePage(12345));
    WCHAR w[4];
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, w, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(fromCodePage(CP_OEMCP, "\xC5\xBC"), u"ż");
    // 0xC5 begins a two-byte character in UTF-8, but lead bytes in this sense belong to the
    // double-byte code pages, not to UTF-8.
    EXPECT_FALSE(IsDBCSLeadByte(0xC5));
}

TEST(CharCase, UpperAndLowerOfUtf8Text)
{
    // lower is what comes from lowering the upper text, not the mixed one. The ß has to stay in
    // the upper text, as "SS" could not be turned back into it.
    struct Case {
        const char* mixed;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"Hello, World 123", "HELLO, WORLD 123", "hello, world 123"},
        {"Zażółć Gęślą Jaźń", "ZAŻÓŁĆ GĘŚLĄ JAŹŃ", "zażółć gęślą jaźń"},
        {"Straße ÿ", "STRAßE Ÿ", "straße ÿ"},
        {"Привет Ёж", "ПРИВЕТ ЁЖ", "привет ёж"},
        {"Ωμέγα", "ΩΜΈΓΑ", "ωμέγα"},
        {"日本", "日本", "日本"},
    };
    for (const auto& c : cases) {
        std::string s = c.mixed;
        // The text is changed in place and the same pointer comes back.
        EXPECT_EQ(CharUpperA(s.data()), s.data());
        EXPECT_EQ(s, c.upper) << c.mixed;
        CharLowerA(s.data());
        EXPECT_EQ(s, c.lower) << c.mixed;
    }
    // A character code passed in place of a pointer is converted and returned as a value; it must
    // not be read as an address.
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>('q')))),
              static_cast<UINT_PTR>('Q'));
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(CharLowerA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>('Q')))),
              static_cast<UINT_PTR>('q'));
    char buf[] = "abcdef";
    // The count limits the change and is also the result: the first three letters change and "def"
    // stays.
    EXPECT_EQ(CharUpperBuffA(buf, 3), 3u);
    EXPECT_STREQ(buf, "ABCdef");
    char cut[] = "\xC3\xA9\xC3\xA9"; // "éé": only whole characters inside the count change
    CharUpperBuffA(cut, 3);
    EXPECT_STREQ(cut, "\xC3\x89\xC3\xA9");
    EXPECT_EQ(kvFoldCase("ŻÓŁW"), "żółw");
}

TEST(CharCase, StepsAndComparisons)
{
    const char* s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; // a é € 😀
    const char* p = s;
    std::vector<long> steps;
    while (*p) {
        const char* next = CharNextA(p);
        steps.push_back(next - p);
        p = next;
    }
    // The characters take one, two, three and four bytes, so the four lengths of UTF-8 are
    // covered.
    EXPECT_EQ(steps, (std::vector<long>{1, 2, 3, 4}));
    // p is at the NUL after the loop, and stepping on from there must not leave the string.
    EXPECT_EQ(CharNextA(p), p);
    EXPECT_EQ(CharPrevA(s, p), p - 4);
    // From the start of the € at offset 3 the step goes back over both bytes of the é, to offset
    // 1.
    EXPECT_EQ(CharPrevA(s, s + 3), s + 1);
    EXPECT_EQ(CharPrevA(s, s), s);

    EXPECT_EQ(lstrcmpiA("abc", "ABC"), 0);
    EXPECT_EQ(lstrcmpiA("Żółw", "żÓŁW"), 0);
    EXPECT_LT(lstrcmpiA("abc", "ABD"), 0);
    EXPECT_LT(lstrcmpA("a", "B"), 0); // word order, not byte order
    EXPECT_LT(lstrcmpA("a", "A"), 0); // lower case first on a tie
    EXPECT_GT(lstrcmpA("B", "a"), 0);
    EXPECT_LT(lstrcmpA("ab", "abc"), 0);
    EXPECT_EQ(lstrcmpA("same", "same"), 0);
    // A null string sorts before an empty one, and its length below is 0.
    EXPECT_LT(lstrcmpA(nullptr, ""), 0);
    EXPECT_EQ(lstrlenA(nullptr), 0);
    // The A form counts bytes, two for each letter here; the W form counts 16-bit units.
    EXPECT_EQ(lstrlenA("żó"), 4);
    EXPECT_EQ(lstrlenW(u"żó"), 2);

    char buf[8];
    // The count includes the NUL, so 3 leaves room for two bytes of text.
    EXPECT_STREQ(lstrcpynA(buf, "hello", 3), "he");
    EXPECT_STREQ(lstrcpynA(buf, "a\xC3\xA9", 3), "a"); // never half a character
    EXPECT_STREQ(lstrcpynA(buf, "a\xC3\xA9", 4), "a\xC3\xA9");
    EXPECT_STREQ(lstrcpynA(buf, "abc", 8), "abc");
}

} // namespace
