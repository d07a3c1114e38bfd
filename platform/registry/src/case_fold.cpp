// The case folding of registry key and value names, code point by code point.
#include "case_fold.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace kvregistry {

namespace {

// Yields a null locale when C.UTF-8 is not available; fold() then leaves non-ASCII letters as they
// are. The handle is made once and kept, so later setlocale() calls do not change how names
// compare.
locale_t foldLocale()
{
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

// Expects a valid code point. U+00C9, for example, takes the second branch: 0xC0 | 3 and 0x80 |
// 0x09 give the bytes C3 89.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string fold(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    const locale_t loc = foldLocale();
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : static_cast<char>(b);
            ++i;
            continue;
        }
        // Bytes 80 to C1 cannot start a valid sequence and get 0. F5 and above fall into the
        // 3-byte case here, so the next line sets them back to 0.
        int len = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        if (b >= 0xF5) len = 0;
        char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // The length test comes first, so the loop never reads past the end of a truncated
        // sequence.
        bool ok = len != 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (cb & 0x3F);
        }
        // Refuses overlong forms, surrogates and values above U+10FFFF.
        if (ok &&
            ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        // Only one byte is passed through, and decoding resumes at the next: E2 followed by 'a'
        // gives E2 and 'A'.
        if (!ok) {
            out += s[i];
            ++i;
            continue;
        }
        if (loc) c = static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc));
        appendUtf8(out, c);
        i += len;
    }
    return out;
}

} // namespace kvregistry
