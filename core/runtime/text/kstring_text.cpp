// CKString in-place text changes and the code-page converters.
#include "kmf/runtime/kstring.h"

#include <cctype>
#include <cstring>
#include <string>

#include "win/codepage.h"

namespace {

// Bytes of the UTF-8 sequence that starts at p (1 for a stray byte).
int SequenceLength(const unsigned char* p, const unsigned char* end)
{
    int n = 1;
    if (*p >= 0xC0 && *p < 0xE0)
        n = 2;
    else if (*p >= 0xE0 && *p < 0xF0)
        n = 3;
    else if (*p >= 0xF0 && *p < 0xF8)
        n = 4;
    if (end - p < n) return 1;
    for (int i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 1;
    return n;
}

void ReverseBytes(char* first, char* last)
{
    while (first < last) {
        const char t = *first;
        *first++ = *--last;
        *last = t;
    }
}

// Cut a UTF-8 text to at most max bytes without splitting a character.
size_t Utf8Cut(const std::string& text, size_t max)
{
    if (text.size() <= max) return text.size();
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

std::string ToAnsi(const WCHAR* src)
{
    const int size = ::WideCharToMultiByte(CP_ACP, 0, src, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string text(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, src, -1, &text[0], size, nullptr, nullptr);
    text.resize(static_cast<size_t>(size) - 1);
    return text;
}

std::u16string ToWide(const char* src)
{
    const int size = ::MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0);
    if (size <= 1) return std::u16string();
    std::u16string text(static_cast<size_t>(size), u'\0');
    ::MultiByteToWideChar(CP_ACP, 0, src, -1, &text[0], size);
    text.resize(static_cast<size_t>(size) - 1);
    return text;
}

// Copies text into dest of count characters, cut to count - 1 and
// terminated; returns the characters stored with the zero.
int StoreAnsi(char* dest, const std::string& text, int count)
{
    const size_t n = Utf8Cut(text, static_cast<size_t>(count) - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = 0;
    return static_cast<int>(n) + 1;
}

int StoreWide(WCHAR* dest, const std::u16string& text, int count)
{
    size_t n = text.size();
    if (n > static_cast<size_t>(count) - 1) {
        n = static_cast<size_t>(count) - 1;
        // Never keep the first half of a surrogate pair.
        if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
    }
    std::memcpy(dest, text.data(), n * sizeof(WCHAR));
    dest[n] = 0;
    return static_cast<int>(n) + 1;
}

} // namespace

void CKString::MakeUpper()
{
    CopyBeforeWrite();
    if (GetLength() > 0) ::CharUpperBuffA(m_pchData, static_cast<DWORD>(GetLength()));
}

void CKString::MakeLower()
{
    CopyBeforeWrite();
    if (GetLength() > 0) ::CharLowerBuffA(m_pchData, static_cast<DWORD>(GetLength()));
}

void CKString::MakeReverse()
{
    CopyBeforeWrite();
    // Reversed character by character: each UTF-8 sequence keeps its bytes
    // in order.
    const int length = GetLength();
    auto* p = reinterpret_cast<unsigned char*>(m_pchData);
    auto* end = p + length;
    while (p < end) {
        const int n = SequenceLength(p, end);
        ReverseBytes(reinterpret_cast<char*>(p), reinterpret_cast<char*>(p + n));
        p += n;
    }
    ReverseBytes(m_pchData, m_pchData + length);
}

// The OEM code page is the ANSI one on this platform (UTF-8): both
// conversions keep the text.
void CKString::CharToOemA()
{
    CopyBeforeWrite();
}

void CKString::OemToCharA()
{
    CopyBeforeWrite();
}

void CKString::TrimRight()
{
    CopyBeforeWrite();
    int length = GetLength();
    while (length > 0 && std::isspace(static_cast<unsigned char>(m_pchData[length - 1]))) --length;
    if (length != GetLength()) {
        m_pchData[length] = 0;
        GetData()->nDataLength = length;
    }
}

void CKString::TrimLeft()
{
    CopyBeforeWrite();
    int skip = 0;
    const int length = GetLength();
    while (skip < length && std::isspace(static_cast<unsigned char>(m_pchData[skip]))) ++skip;
    if (skip > 0) {
        std::memmove(m_pchData, m_pchData + skip, static_cast<size_t>(length - skip) + 1);
        GetData()->nDataLength = length - skip;
    }
}

namespace {

// The converters' rules: a count of 0 writes nothing; a null source gives the
// empty text; without a destination the answer is the size the converted
// text needs, terminator included.
template <class Dest, class Src, class Convert, class Store>
int ConvertInto(Dest* dest, const Src* src, int count, Convert convert, Store store)
{
    if (count == 0 && dest) return 0;
    if (!src) {
        if (dest && count > 0) dest[0] = 0;
        return 0;
    }
    const auto text = convert(src);
    if (!dest) return static_cast<int>(text.size()) + 1;
    return count > 0 ? store(dest, text, count) : 0;
}

// The buffer forms: the destination, or null for a null source.
template <class Dest, class Src, class Convert, class Store>
Dest* ConvertIntoBuffer(Dest* dest, const Src* src, int count, Convert convert, Store store)
{
    if (!src) return nullptr;
    if (dest && count > 0) store(dest, convert(src), count);
    return dest;
}

} // namespace

int KStrWideToAnsi(char* dest, const WCHAR* src, int count)
{
    return ConvertInto(dest, src, count, &ToAnsi, &StoreAnsi);
}

int KStrAnsiToWide(WCHAR* dest, const char* src, int count)
{
    return ConvertInto(dest, src, count, &ToWide, &StoreWide);
}

char* KStrWideToAnsiBuf(char* dest, const WCHAR* src, int count)
{
    return ConvertIntoBuffer(dest, src, count, &ToAnsi, &StoreAnsi);
}

WCHAR* KStrAnsiToWideBuf(WCHAR* dest, const char* src, int count)
{
    return ConvertIntoBuffer(dest, src, count, &ToWide, &StoreWide);
}
