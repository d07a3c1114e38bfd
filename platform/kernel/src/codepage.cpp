// Code page conversions (UTF-8 by hand, charsets through iconv), case
// mapping of UTF-8 text and the lstr* helpers.
#include "utf8.h"
#include "win/kernel.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

namespace {

// Stands in for input that cannot be decoded, in both conversion directions, whenever the caller
// has not asked for strict handling.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at s[i]; invalid sequences yield -1 and
// consume their maximal valid prefix (at least one byte).
long decodeOne(std::string_view s, size_t& i)
{
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len;
    char32_t cp;
    char32_t min;
    // C0 and C1 could only start overlong two-byte forms, so the range begins at C2. Lone
    // continuation bytes, C0, C1 and F5 to FF end in the last branch, which consumes one byte.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return -1;
    }
    size_t start = i++;
    for (int k = 1; k < len; ++k) {
        if (i >= s.size() || (b(i) & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b(i) & 0x3F);
        ++i;
        // Reject overlong forms, surrogates and values past U+10FFFF as early as the second byte.
        if (k == 1) {
            unsigned char c2 = b(start + 1);
            if ((c == 0xE0 && c2 < 0xA0) || (c == 0xED && c2 > 0x9F) || (c == 0xF0 && c2 < 0x90) ||
                (c == 0xF4 && c2 > 0x8F)) {
                // Only the lead byte is consumed here, because the second byte cannot belong to
                // it. ED A0 80, an encoded surrogate, thus gives three errors, one for each byte.
                i = start + 1;
                return -1;
            }
        }
    }
    if (cp < min) return -1;
    return static_cast<long>(cp);
}

// Simple case pairs of Latin, Greek and Cyrillic letters (all two-byte in
// UTF-8, so in-place mapping keeps the length).
char32_t toLower(char32_t c)
{
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // D7 is the multiplication sign and has no case. DF (sharp s) lies outside the range and stays
    // as it is, since it has no single-letter two-byte capital.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0) ? c + 1 : c;
    // Here the parity is reversed, with the capital odd: 0x139 becomes 0x13A. 0x178 sits just
    // before the second range and pairs with 0xFF, so it is handled on its own above.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 0x25;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 0x3F;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return (c % 2 == 0) ? c + 1 : c;
    return c;
}

// Mirrors toLower range by range; a pair added to one must be added to the other. The one-way
// exception is final sigma 0x3C2, which goes up to 0x3A3, while 0x3A3 comes down as 0x3C3.
char32_t toUpper(char32_t c)
{
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 1) ? c - 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return (c % 2 == 1) ? c - 1 : c;
    return c;
}

size_t utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Maps the first n bytes of s in place; characters crossing n stay as they are.
DWORD mapInPlace(char* s, size_t n, bool upper)
{
    std::string_view v(s, n);
    size_t i = 0;
    while (i < n) {
        size_t start = i;
        long cp = decodeOne(v, i);
        if (cp < 0x80 && cp >= 0) {
            s[start] =
                static_cast<char>(upper ? toUpper(static_cast<char32_t>(cp)) : toLower(static_cast<char32_t>(cp)));
            continue;
        }
        if (cp < 0) continue;
        char32_t m = upper ? toUpper(static_cast<char32_t>(cp)) : toLower(static_cast<char32_t>(cp));
        // Writing is allowed only when the mapped character has the same encoded length. Otherwise
        // the memcpy would overwrite the following character or leave stray bytes behind.
        if (m != static_cast<char32_t>(cp) && utf8Length(m) == i - start) {
            std::string enc;
            kv::appendUtf8(enc, m);
            std::memcpy(s + start, enc.data(), enc.size());
        }
    }
    return static_cast<DWORD>(n);
}

// Returns nullptr for a number outside the table. UTF-8 and the symbol page are absent because the
// conversion functions handle them before asking for a converter.
const char* iconvName(UINT cp)
{
    static const std::map<UINT, const char*> names = {
        {437, "CP437"},         {737, "CP737"},        {775, "CP775"},         {850, "CP850"},
        {852, "CP852"},         {855, "CP855"},        {857, "CP857"},         {860, "CP860"},
        {861, "CP861"},         {862, "CP862"},        {863, "CP863"},         {864, "CP864"},
        {865, "CP865"},         {866, "CP866"},        {869, "CP869"},         {874, "CP874"},
        {932, "CP932"},         {936, "CP936"},        {949, "CP949"},         {950, "CP950"},
        {1250, "CP1250"},       {1251, "CP1251"},      {1252, "CP1252"},       {1253, "CP1253"},
        {1254, "CP1254"},       {1255, "CP1255"},      {1256, "CP1256"},       {1257, "CP1257"},
        {1258, "CP1258"},       {10000, "MACINTOSH"},  {20127, "ASCII"},       {20866, "KOI8-R"},
        {21866, "KOI8-U"},      {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
        {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},
        {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
        {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},     {51949, "EUC-KR"},      {54936, "GB18030"},
        {65000, "UTF-7"}};
    auto it = names.find(cp);
    return it == names.end() ? nullptr : it->second;
}

// Folds the symbolic selectors into UTF-8, in agreement with GetACP and GetOEMCP. Concrete page
// numbers pass through unchanged.
UINT effective(UINT cp)
{
    return (cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_MACCP) ? CP_UTF8 : cp;
}

// Converters cached per thread (an iconv descriptor serves one thread at a time).
iconv_t converter(UINT cp, bool toWide)
{
    thread_local struct Cache {
        std::map<std::pair<UINT, bool>, iconv_t> map;
        ~Cache()
        {
            for (auto& [k, cd] : map) iconv_close(cd);
        }
    } cache;
    auto key = std::make_pair(cp, toWide);
    auto it = cache.map.find(key);
    if (it != cache.map.end()) {
        // An earlier conversion may have stopped midway on an error, so a reused descriptor is put
        // back into its initial state first.
        iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }
    const char* name = iconvName(cp);
    if (!name) return reinterpret_cast<iconv_t>(-1);
    // Naming the byte order keeps iconv from adding a byte order mark and fixes the low-byte-first
    // layout that charsetToWide and wideToCharset rely on.
    iconv_t cd = toWide ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
    if (cd != reinterpret_cast<iconv_t>(-1)) cache.map.emplace(key, cd);
    return cd;
}

void appendUtf16(std::u16string& out, char32_t c)
{
    if (c >= 0x10000) {
        // For U+1F600 the remainder is 0xF600. Its upper ten bits, 0x3D, give D83D, and its lower
        // ten, 0x200, give DE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// Appends to out. In strict mode the first invalid sequence ends the work and out keeps what was
// converted before it, so callers must look at the result before using out.
bool utf8ToWide(std::string_view in, bool strict, std::u16string& out)
{
    size_t i = 0;
    while (i < in.size()) {
        long cp = decodeOne(in, i);
        if (cp < 0) {
            if (strict) return false;
            cp = kReplacement;
        }
        appendUtf16(out, static_cast<char32_t>(cp));
    }
    return true;
}

bool wideToUtf8(std::u16string_view in, bool strict, std::string& out)
{
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t c = in[i];
        // The bound on i + 1 lets a high surrogate in last place fall through to the next branch,
        // where it counts as unpaired like any other lone half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            if (strict) return false;
            c = kReplacement;
        }
        kv::appendUtf8(out, c);
    }
    return true;
}

// false: invalid input under MB_ERR_INVALID_CHARS.
bool charsetToWide(iconv_t cd, std::string_view in, bool strict, std::u16string& out)
{
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    // The size is only a working chunk: when it fills up, iconv reports E2BIG and the loop goes
    // round again with an empty buffer. The extra 16 bytes keep it usable for very short input.
    std::string buf(in.size() * 4 + 16, '\0');
    while (left > 0) {
        char* dst = buf.data();
        size_t room = buf.size();
        size_t rc = iconv(cd, &src, &left, &dst, &room);
        size_t produced = buf.size() - room;
        // Output is collected before the return code is checked, because iconv may have converted
        // valid characters ahead of the one it stopped at. The units are put together low byte
        // first to match UTF-16LE.
        for (size_t k = 0; k + 1 < produced; k += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[k]) |
                                                (static_cast<unsigned char>(buf[k + 1]) << 8)));
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ or an incomplete sequence at the end.
        if (strict) return false;
        // iconv leaves src at the offending byte, so exactly one byte is replaced and skipped
        // before converting resumes. With page 20127, the bytes 41 80 42 become 'A', U+FFFD, 'B'.
        // The reset stops a half-read state from affecting what follows.
        out.push_back(static_cast<char16_t>(kReplacement));
        ++src;
        --left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Characters a stateful converter still holds (1255, 1258 combining marks).
    char* dst = buf.data();
    size_t room = buf.size();
    iconv(cd, nullptr, nullptr, &dst, &room);
    size_t produced = buf.size() - room;
    for (size_t k = 0; k + 1 < produced; k += 2)
        out.push_back(
            static_cast<char16_t>(static_cast<unsigned char>(buf[k]) | (static_cast<unsigned char>(buf[k + 1]) << 8)));
    return true;
}

// 0 = ok, else the Win32 error.
DWORD wideToCharset(iconv_t cd, std::u16string_view in, bool allowDefault, const char* defaultChar, bool& usedDefault,
                    std::string& out)
{
    // The units are laid out as bytes explicitly, low byte first, so the input matches the
    // converter's UTF-16LE whatever the byte order of the machine.
    std::string bytes(in.size() * 2, '\0');
    for (size_t k = 0; k < in.size(); ++k) {
        bytes[2 * k] = static_cast<char>(in[k] & 0xFF);
        bytes[2 * k + 1] = static_cast<char>(in[k] >> 8);
    }
    char* src = bytes.data();
    size_t left = bytes.size();
    std::string buf(in.size() * 4 + 16, '\0');
    while (left > 0) {
        char* dst = buf.data();
        size_t room = buf.size();
        size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buf.data(), buf.size() - room);
        if (rc != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (!allowDefault) return ERROR_NO_UNICODE_TRANSLATION;
        usedDefault = true;
        out += defaultChar;
        // Skip the character: a surrogate pair or one unit.
        size_t skip = 2;
        if (left >= 4) {
            unsigned hi = static_cast<unsigned char>(src[0]) | (static_cast<unsigned char>(src[1]) << 8);
            unsigned lo = static_cast<unsigned char>(src[2]) | (static_cast<unsigned char>(src[3]) << 8);
            if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) skip = 4;
        }
        src += skip < left ? skip : left;
        left -= skip < left ? skip : left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state (stateful encodings).
    char* dst = buf.data();
    size_t room = buf.size();
    // Encodings such as ISO-2022-JP must end in their initial mode. This call writes the closing
    // escape sequence, without which text appended later would be read in the wrong mode.
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buf.data(), buf.size() - room);
    return 0;
}

} // namespace

namespace kv {

// Each invalid prefix becomes one U+FFFD, so the result never has more elements than s has bytes.
std::u32string decodeUtf8(const std::string& s)
{
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        long cp = decodeOne(s, i);
        out.push_back(cp < 0 ? kReplacement : static_cast<char32_t>(cp));
    }
    return out;
}

// Does no checking: callers must keep out surrogates and values above 0x10FFFF. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Folds a copy to lower case. The byte length stays the same and invalid bytes survive, so offsets
// into s also fit the result.
std::string foldCase(const std::string& s)
{
    std::string out = s;
    mapInPlace(out.data(), out.size(), false);
    return out;
}

} // namespace kv

std::string kvFoldCase(const char* text)
{
    return kv::foldCase(text ? text : "");
}

// A negative length means up to the terminator, which is not included in the result, unlike the -1
// of WideCharToMultiByte. An explicit length may take in embedded zeros. Unpaired surrogates
// become U+FFFD, and null text gives an empty string.
std::string kvWideToUtf8(LPCWSTR text, int length)
{
    std::string out;
    if (!text) return out;
    size_t n = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
    wideToUtf8(std::u16string_view(text, n), false, out);
    return out;
}

// Follows the same length and null rules as kvWideToUtf8, with invalid bytes turned into U+FFFD.
std::u16string kvUtf8ToWide(LPCSTR text, int length)
{
    std::u16string out;
    if (!text) return out;
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    utf8ToWide(std::string_view(text, n), false, out);
    return out;
}

// Converts everything into a temporary string first and copies only if it fits, so the caller's
// buffer is untouched on failure. Zero means failure, with the reason in GetLastError.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar)
{
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr) ||
        (lpWideCharStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const UINT cp = effective(CodePage);
    const bool strict = dwFlags & MB_ERR_INVALID_CHARS;
    if ((cp == CP_UTF8 || cp == CP_UTF7) && (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1 the terminator is converted and counted like any character: "abc" gives 4. With an
    // explicit length the output is terminated only if the input range contains the zero.
    size_t n = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::string_view in(lpMultiByteStr, n);
    std::u16string out;
    bool ok = true;
    if (cp == CP_UTF8) {
        ok = utf8ToWide(in, strict, out);
    } else if (cp == CP_SYMBOL) {
        // Symbol bytes from 0x20 up move into the private use area, so 0x41 becomes 0xF041;
        // control characters keep their values.
        for (unsigned char c : in) out.push_back(static_cast<char16_t>(c < 0x20 ? c : 0xF000 + c));
    } else {
        iconv_t cd = converter(cp, true);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        ok = charsetToWide(cd, in, strict, out);
    }
    if (!ok) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // A size query does the full conversion too, so it reports invalid input just as the real call
    // would.
    if (cchWideChar == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(WCHAR));
    return static_cast<int>(out.size());
}

// Has the same structure as MultiByteToWideChar: check, convert into a temporary, then measure or
// copy. The usage flag receives its final value only after a conversion without error.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr) ||
        (lpMultiByteStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const UINT cp = effective(CodePage);
    // Cleared ahead of the remaining checks, so that it reads FALSE when one of them fails.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
    // The default-character arguments are refused for these pages, which can represent every
    // Unicode character.
    if ((cp == CP_UTF8 || cp == CP_UTF7) && (lpDefaultChar || lpUsedDefaultChar)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n =
        cchWideChar < 0 ? std::char_traits<char16_t>::length(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    std::u16string_view in(lpWideCharStr, n);
    std::string out;
    DWORD err = 0;
    bool usedDefault = false;
    // Passing a default character, asking for the usage flag or setting WC_DEFAULTCHAR permits
    // substitution. Without any of them an unmappable character fails the call with
    // ERROR_NO_UNICODE_TRANSLATION.
    const bool allowDefault = lpDefaultChar || lpUsedDefaultChar || (dwFlags & WC_DEFAULTCHAR);
    // At most two bytes are taken, enough for one double-byte character; null or empty falls back
    // to "?".
    std::string def =
        lpDefaultChar && *lpDefaultChar ? std::string(lpDefaultChar, std::strlen(lpDefaultChar) > 1 ? 2 : 1) : "?";
    if (cp == CP_UTF8) {
        if (!wideToUtf8(in, (dwFlags & WC_ERR_INVALID_CHARS) != 0, out)) err = ERROR_NO_UNICODE_TRANSLATION;
    } else if (cp == CP_SYMBOL) {
        for (char16_t c : in) {
            if (c < 0x20)
                out.push_back(static_cast<char>(c));
            else if (c >= 0xF020 && c <= 0xF0FF)
                out.push_back(static_cast<char>(c - 0xF000));
            else if (c <= 0xFF)
                out.push_back(static_cast<char>(c));
            else if (!allowDefault) {
                err = ERROR_NO_UNICODE_TRANSLATION;
                break;
            } else {
                usedDefault = true;
                out += def;
            }
        }
    } else {
        iconv_t cd = converter(cp, false);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        err = wideToCharset(cd, in, allowDefault, def.c_str(), usedDefault, out);
    }
    if (err) {
        SetLastError(err);
        return 0;
    }
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}

// The selector constants are not page numbers, hence FALSE. Other pages count as valid only if
// iconv can really open them, and the descriptor opened for the test stays cached for later
// conversions.
BOOL WINAPI IsValidCodePage(UINT CodePage)
{
    if (CodePage == CP_UTF8 || CodePage == CP_UTF7) return TRUE;
    if (CodePage == CP_ACP || CodePage == CP_OEMCP || CodePage == CP_MACCP || CodePage == CP_THREAD_ACP) return FALSE;
    return converter(CodePage, true) != reinterpret_cast<iconv_t>(-1) ? TRUE : FALSE;
}

UINT WINAPI GetACP()
{
    return CP_UTF8;
}
UINT WINAPI GetOEMCP()
{
    return CP_UTF8;
}
// UTF-8 is not a double-byte page, so no byte qualifies. Code that walks through text should use
// CharNextA.
BOOL WINAPI IsDBCSLeadByte(BYTE)
{
    return FALSE;
}

// By Win32 convention a pointer value below 0x10000 carries a character instead of an address.
// Null falls in this group too, so CharUpperA and CharLowerA return it without reading memory.
static bool isSingleChar(LPCSTR p)
{
    return (reinterpret_cast<UINT_PTR>(p) >> 16) == 0;
}

LPSTR WINAPI CharUpperA(LPSTR lpsz)
{
    if (isSingleChar(lpsz)) {
        auto c = static_cast<char32_t>(reinterpret_cast<UINT_PTR>(lpsz) & 0xFF);
        // A value from 0x80 up is just one byte of a longer UTF-8 character, so it has no case of
        // its own and comes back unchanged.
        return reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(c < 0x80 ? toUpper(c) : c));
    }
    mapInPlace(lpsz, std::strlen(lpsz), true);
    return lpsz;
}

LPSTR WINAPI CharLowerA(LPSTR lpsz)
{
    if (isSingleChar(lpsz)) {
        auto c = static_cast<char32_t>(reinterpret_cast<UINT_PTR>(lpsz) & 0xFF);
        return reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(c < 0x80 ? toLower(c) : c));
    }
    mapInPlace(lpsz, std::strlen(lpsz), false);
    return lpsz;
}

// The length counts bytes, not characters, and the mapping runs past embedded zeros.
DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength)
{
    return lpsz ? mapInPlace(lpsz, cchLength, true) : 0;
}
DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength)
{
    return lpsz ? mapInPlace(lpsz, cchLength, false) : 0;
}

LPSTR WINAPI CharNextA(LPCSTR lpsz)
{
    if (!lpsz || !*lpsz) return const_cast<LPSTR>(lpsz);
    auto c = static_cast<unsigned char>(*lpsz);
    int len = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const char* p = lpsz + 1;
    // Stops at the first byte that is not a continuation byte. The terminator is not one, so a
    // truncated character at the end cannot carry the pointer past it.
    for (int k = 1; k < len && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++k) ++p;
    return const_cast<LPSTR>(p);
}

LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent)
{
    if (!lpszStart || !lpszCurrent || lpszCurrent <= lpszStart) return const_cast<LPSTR>(lpszStart);
    const char* p = lpszCurrent - 1;
    // Three steps back suffice because a UTF-8 character has at most three continuation bytes.
    // With C3 A9 and the current position after A9, p moves from A9 to C3.
    for (int k = 0; k < 3 && p > lpszStart && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++k) --p;
    return const_cast<LPSTR>(p);
}

// Knows ASCII letters only; a byte of a multi-byte character is not a letter by itself and gives
// FALSE.
BOOL WINAPI IsCharAlphaA(CHAR ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}
BOOL WINAPI IsCharAlphaNumericA(CHAR ch)
{
    return IsCharAlphaA(ch) || (ch >= '0' && ch <= '9');
}
BOOL WINAPI IsCharUpperA(CHAR ch)
{
    return ch >= 'A' && ch <= 'Z';
}
BOOL WINAPI IsCharLowerA(CHAR ch)
{
    return ch >= 'a' && ch <= 'z';
}

// Orders by lower-cased code points, then by length, and only then by case. "B" sorts after "a",
// and "a" before "AB". Null sorts before any text and equals null.
static int compareText(LPCSTR a, LPCSTR b, bool caseSensitive)
{
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    std::u32string ua = kv::decodeUtf8(a), ub = kv::decodeUtf8(b);
    size_t n = std::min(ua.size(), ub.size());
    int tie = 0;
    for (size_t i = 0; i < n; ++i) {
        char32_t la = toLower(ua[i]), lb = toLower(ub[i]);
        if (la != lb) return la < lb ? -1 : 1;
        // Only the first case difference is remembered, and it counts only if the texts are
        // otherwise equal: "abc" against "aBC" gives -1 when case matters and 0 when it does not.
        if (!tie && ua[i] != ub[i]) tie = (ua[i] == la) ? -1 : 1; // lower case first
    }
    if (ua.size() != ub.size()) return ua.size() < ub.size() ? -1 : 1;
    return caseSensitive ? tie : 0;
}

int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2)
{
    return compareText(lpString1, lpString2, true);
}
int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2)
{
    return compareText(lpString1, lpString2, false);
}
int WINAPI lstrlenA(LPCSTR lpString)
{
    return lpString ? static_cast<int>(std::strlen(lpString)) : 0;
}

// iMaxLength is in bytes and includes the terminator, which is written for any positive limit. A
// null source acts as empty text.
LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength)
{
    if (!lpString1 || iMaxLength <= 0) return lpString1;
    if (!lpString2) lpString2 = "";
    size_t len = std::strlen(lpString2);
    size_t n = std::min(len, static_cast<size_t>(iMaxLength - 1));
    if (n < len) {
        // Back off to the start of a character cut by the limit.
        size_t k = n;
        while (k > 0 && (static_cast<unsigned char>(lpString2[k]) & 0xC0) == 0x80) --k;
        n = k;
    }
    std::memmove(lpString1, lpString2, n);
    lpString1[n] = 0;
    return lpString1;
}

// No length is checked: the destination must have room for the text and its terminator, and the
// two must not overlap.
LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2)
{
    if (!lpString1 || !lpString2) return nullptr;
    return std::strcpy(lpString1, lpString2);
}

LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2)
{
    if (!lpString1 || !lpString2) return nullptr;
    return std::strcat(lpString1, lpString2);
}

// Counts 16-bit units, so a surrogate pair adds 2.
int WINAPI lstrlenW(LPCWSTR lpString)
{
    return lpString ? static_cast<int>(std::char_traits<char16_t>::length(lpString)) : 0;
}

// Both pages are UTF-8, so the conversion is a plain copy including the terminator. Source and
// destination may be the same or overlap.
BOOL WINAPI CharToOemA(LPCSTR pSrc, LPSTR pDst)
{
    if (!pSrc || !pDst) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (pSrc != pDst) std::memmove(pDst, pSrc, std::strlen(pSrc) + 1);
    return TRUE;
}

BOOL WINAPI OemToCharA(LPCSTR pSrc, LPSTR pDst)
{
    return CharToOemA(pSrc, pDst);
}

// Copies exactly cchDstLength bytes, zeros included, and adds no terminator; both buffers must be
// at least that long.
BOOL WINAPI CharToOemBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength)
{
    if (!lpszSrc || !lpszDst) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpszSrc != lpszDst) std::memmove(lpszDst, lpszSrc, cchDstLength);
    return TRUE;
}

BOOL WINAPI OemToCharBuffA(LPCSTR lpszSrc, LPSTR lpszDst, DWORD cchDstLength)
{
    return CharToOemBuffA(lpszSrc, lpszDst, cchDstLength);
}
