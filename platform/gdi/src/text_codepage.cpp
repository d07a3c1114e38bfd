// Code pages of text in fonts: the character of each byte or byte pair, read
// through the kernel's conversions, and the decoding of text runs.
#include "text_internal.h"

#include "win/codepage.h"

#include <map>

namespace kvgdi::text {

namespace {

// Pages listed here get a table of byte pairs in the CodePage constructor; others are read byte by
// byte, apart from UTF-8.
constexpr UINT kDoubleByte[] = {932, 936, 949, 950, 1361};

bool isDoubleByte(UINT cp)
{
    for (UINT d : kDoubleByte)
        if (d == cp) return true;
    return false;
}

// Characters that no face draws: controls, the soft hyphen, zero-width and
// directional marks. They are not asked of a face when judging coverage.
bool isFormatOrControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

// One character from a byte string, or kNoChar.
char32_t decodeOne(UINT cp, const char* bytes, int n)
{
    WCHAR w[4];
    // MB_ERR_INVALID_CHARS makes the conversion fail instead of substituting a character. The
    // constructor relies on this to tell undefined bytes and lone lead bytes from real characters.
    const int got = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes, n, w, 4);
    if (got == 1) return w[0];
    // A surrogate pair is joined into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    if (got == 2 && w[0] >= 0xD800 && w[0] < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000)
        return 0x10000 + ((static_cast<char32_t>(w[0]) - 0xD800) << 10) + (w[1] - 0xDC00);
    return kNoChar;
}

// The UTF-8 sequence at s (n bytes left): its character and length, or
// kNoChar and 1 for a malformed one.
char32_t utf8At(const unsigned char* s, int n, int* len)
{
    // Reads the first byte unchecked, so the caller must pass n of at least 1.
    const unsigned char c = s[0];
    *len = 1;
    if (c < 0x80) return c;
    int need = 0;
    char32_t v = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        v = c & 0x07;
    } else {
        return kNoChar;
    }
    // Tested before any continuation byte is read, so a sequence cut off by the end of the text is
    // not read past. The length stays 1, and decoding resumes at the next byte.
    if (n < need + 1) return kNoChar;
    for (int i = 1; i <= need; ++i) {
        if ((s[i] & 0xC0) != 0x80) return kNoChar;
        v = (v << 6) | (s[i] & 0x3F);
    }
    // Indexed by the number of continuation bytes, this refuses overlong forms: E0 80 80 gives 0,
    // below the 0x800 required of three bytes. Surrogates and values above 0x10FFFF are refused
    // too.
    const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (v < least[need] || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) return kNoChar;
    *len = need + 1;
    return v;
}

} // namespace

// The two special sets are settled before the table is searched, as neither has a row in it.
UINT codePageOfCharset(BYTE charset)
{
    if (charset == SYMBOL_CHARSET) return 0;
    if (charset == MAC_CHARSET) return 10000;
    for (const CharsetRow& row : charsetTable())
        if (row.charset == charset) return row.codePage;
    return CP_UTF8;
}

const std::vector<CharsetRow>& charsetTable()
{
    static const std::vector<CharsetRow> rows = {
        {ANSI_CHARSET, 1252, "Western", 0},          {EASTEUROPE_CHARSET, 1250, "Central European", 1},
        {RUSSIAN_CHARSET, 1251, "Cyrillic", 2},      {GREEK_CHARSET, 1253, "Greek", 3},
        {TURKISH_CHARSET, 1254, "Turkish", 4},       {HEBREW_CHARSET, 1255, "Hebrew", 5},
        {ARABIC_CHARSET, 1256, "Arabic", 6},         {BALTIC_CHARSET, 1257, "Baltic", 7},
        {VIETNAMESE_CHARSET, 1258, "Vietnamese", 8}, {THAI_CHARSET, 874, "Thai", 16},
        {SHIFTJIS_CHARSET, 932, "Japanese", 17},     {GB2312_CHARSET, 936, "CHINESE_GB2312", 18},
        {HANGUL_CHARSET, 949, "Hangul", 19},         {CHINESEBIG5_CHARSET, 950, "CHINESE_BIG5", 20},
        {JOHAB_CHARSET, 1361, "Hangul(Johab)", 21},
    };
    return rows;
}

CodePage::CodePage(UINT cp) : cp_(cp)
{
    // Zero is a real character, so undefined bytes must be marked with kNoChar before any page is
    // filled in.
    single_.fill(kNoChar);
    if (cp == 0) {
        for (int b = 0; b < 256; ++b) single_[b] = static_cast<char32_t>(b);
        return;
    }
    if (cp == CP_UTF8) {
        utf8_ = true;
        for (int b = 0; b < 0x80; ++b) single_[b] = static_cast<char32_t>(b);
        return;
    }
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        single_[b] = decodeOne(cp, &c, 1);
    }
    if (!isDoubleByte(cp)) return;
    dbcs_ = true;
    pairs_.assign(0x10000, 0);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        // A byte that already decodes alone cannot start a pair, such as the half-width katakana
        // of page 932.
        if (single_[lead] != kNoChar) continue;
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const char32_t ch = decodeOne(cp, bytes, 2);
            // The table holds 16-bit units with 0 for none, so characters above 0xFFFF are left
            // out.
            if (ch == kNoChar || ch > 0xFFFF) continue;
            pairs_[(lead << 8) | trail] = static_cast<char16_t>(ch);
            // A byte counts as a lead only once some pair under it decodes; decode() treats the
            // others as single bytes.
            lead_[lead] = true;
        }
    }
}

char32_t CodePage::pair(BYTE leadByte, BYTE trail) const
{
    // The pair table is empty on other pages, so this test must precede the lookup. Bytes 0x82 and
    // 0xA0 index entry 0x82A0.
    if (!dbcs_) return kNoChar;
    const char16_t c = pairs_[(leadByte << 8) | trail];
    return c ? c : kNoChar;
}

char32_t CodePage::ofCode(UINT code) const
{
    if (code < 0x100) {
        if (utf8_ && code >= 0x80) return kNoChar;
        return single_[code];
    }
    if (dbcs_) return code <= 0xFFFF ? pair(static_cast<BYTE>(code >> 8), static_cast<BYTE>(code)) : kNoChar;
    if (utf8_) {
        unsigned char bytes[4];
        int n = 0;
        // Unpacks the code highest byte first, skipping leading zero bytes: 0xE282AC becomes E2 82
        // AC, which decodes to U+20AC.
        for (int shift = 24; shift >= 0; shift -= 8)
            if (n || (code >> shift) & 0xFF) bytes[n++] = static_cast<unsigned char>(code >> shift);
        int len = 0;
        const char32_t c = utf8At(bytes, n, &len);
        // The sequence must use up every byte: 0x4142 decodes only its first byte, so it is not
        // one character.
        return len == n ? c : kNoChar;
    }
    return kNoChar;
}

const std::vector<char32_t>& CodePage::upperHalf() const
{
    // Pages are shared between threads, so the list is built under call_once on first request and
    // not changed afterwards. It stays empty for UTF-8 and symbol pages, and a character reached
    // by two codes appears twice.
    std::call_once(upperOnce_, [this] {
        if (dbcs_) {
            for (size_t i = 0; i < pairs_.size(); ++i)
                if (pairs_[i] && !isFormatOrControl(pairs_[i])) upper_.push_back(pairs_[i]);
        } else if (!utf8_ && cp_ != 0) {
            for (int b = 0x80; b < 0x100; ++b)
                if (single_[b] != kNoChar && !isFormatOrControl(single_[b])) upper_.push_back(single_[b]);
        }
    });
    return upper_;
}

const CodePage& codePage(UINT cp)
{
    static std::mutex m;
    // The map is never freed and owns each page through a pointer, so returned references stay
    // valid for the whole process, even as the map grows. The lock is held during construction, so
    // each page is built once.
    static std::map<UINT, std::unique_ptr<CodePage>>* pages = new std::map<UINT, std::unique_ptr<CodePage>>;
    std::lock_guard<std::mutex> g(m);
    auto& slot = (*pages)[cp];
    if (!slot) slot = std::make_unique<CodePage>(cp);
    return *slot;
}

// Every pass consumes at least one byte, and the entries cover the input without gaps, invalid
// bytes included.
void decode(const CodePage& cp, const char* s, int n, std::vector<TextChar>& out)
{
    out.clear();
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    for (int i = 0; i < n;) {
        if (cp.utf8()) {
            int len = 1;
            const char32_t c = utf8At(u + i, n - i, &len);
            out.push_back({c, i, len});
            // A lead byte at the very end has no trail, so it falls through to the single-byte
            // case. An undefined pair still consumes both bytes.
            i += len;
        } else if (cp.dbcs() && cp.lead(u[i]) && i + 1 < n) {
            out.push_back({cp.pair(u[i], u[i + 1]), i, 2});
            i += 2;
        } else {
            out.push_back({cp.single(u[i]), i, 1});
            ++i;
        }
    }
}

} // namespace kvgdi::text

// Returns 0xFFFF where the byte alone is no character or does not fit a WCHAR. Sets that fall back
// to UTF-8 therefore give it for every byte from 0x80 up.
extern "C" WCHAR WINAPI kvCharOfCharsetByte(BYTE charset, BYTE code)
{
    const kvgdi::text::CodePage& cp = kvgdi::text::codePage(kvgdi::text::codePageOfCharset(charset));
    if (cp.symbol()) return WCHAR(code);
    const char32_t c = cp.single(code);
    return c == kvgdi::text::kNoChar || c > 0xFFFF ? WCHAR(0xFFFF) : WCHAR(c);
}
