// OLE strings: [byte length, 32 bits][characters][zero character].

#include "win/oleauto.h"

#include "win/codepage.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Lengths beyond this would overflow the 32-bit prefix with the terminator.
constexpr UINT kMaxBytes = 0x7FFFFFF0u;

// Makes the block behind every string of this file: length prefix, text and zero character in one
// malloc. The pointer given out is to the text, past the prefix, so SysFreeString and prefixOf
// must step back by the same size. NULL when the length is over the limit or malloc fails.
BSTR allocBytes(const void* src, UINT bytes)
{
    if (bytes > kMaxBytes) return nullptr;
    auto* block = static_cast<BYTE*>(std::malloc(sizeof(DWORD) + bytes + sizeof(OLECHAR)));
    if (!block) return nullptr;
    const DWORD prefix = bytes;
    std::memcpy(block, &prefix, sizeof prefix);
    BYTE* text = block + sizeof(DWORD);
    if (src)
        std::memcpy(text, src, bytes);
    else
        std::memset(text, 0, bytes);
    // Two single bytes, because the length may be odd: after 5 bytes of text the terminator lies
    // at offsets 5 and 6, where a 16-bit store would be misaligned.
    text[bytes] = 0;
    text[bytes + 1] = 0;
    return reinterpret_cast<BSTR>(text);
}

DWORD prefixOf(BSTR b)
{
    DWORD bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const BYTE*>(b) - sizeof(DWORD), sizeof bytes);
    return bytes;
}

} // namespace

BSTR WINAPI SysAllocString(const OLECHAR* psz)
{
    if (!psz) return nullptr;
    const std::size_t len = std::char_traits<OLECHAR>::length(psz);
    // Compared in characters, before the multiplication, so that the byte count cannot wrap when
    // narrowed to UINT.
    if (len > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return allocBytes(psz, static_cast<UINT>(len * sizeof(OLECHAR)));
}

BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui)
{
    if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return allocBytes(strIn, static_cast<UINT>(ui * sizeof(OLECHAR)));
}

BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len)
{
    return allocBytes(psz, len);
}

INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz)
{
    if (!pbstr) return FALSE;
    // The copy is made before the old string goes: psz may point into it.
    const BSTR fresh = psz ? SysAllocString(psz) : SysAllocStringLen(nullptr, 0);
    if (!fresh) return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

INT WINAPI SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len)
{
    if (!pbstr) return FALSE;
    BSTR fresh = SysAllocStringLen(psz, len);
    if (!fresh) return FALSE;
    // The new string starts zeroed: "abc" resized to 5 becomes abc and two zero characters,
    // resized to 2 it becomes ab.
    if (!psz && *pbstr) {
        // No source: the string keeps what it had, as far as it still reaches.
        const UINT keep = SysStringLen(*pbstr) < len ? SysStringLen(*pbstr) : len;
        std::memcpy(fresh, *pbstr, keep * sizeof(OLECHAR));
    }
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void WINAPI SysFreeString(BSTR bstrString)
{
    if (bstrString) std::free(reinterpret_cast<BYTE*>(bstrString) - sizeof(DWORD));
}

UINT WINAPI SysStringLen(BSTR pbstr)
{
    // Rounds down: a string of 5 bytes counts as 2 characters.
    return pbstr ? prefixOf(pbstr) / sizeof(OLECHAR) : 0;
}

UINT WINAPI SysStringByteLen(BSTR bstr)
{
    return bstr ? prefixOf(bstr) : 0;
}

std::string kvBstrToUtf8(BSTR text)
{
    const UINT n = SysStringLen(text);
    if (!n) return {};
    // The first call only measures. The explicit length lets zero characters inside the text
    // through and keeps the terminator out of the result.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(n), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(n), out.data(), bytes, nullptr, nullptr);
    return out;
}

BSTR kvBstrFromUtf8(const char* text)
{
    const int len = text ? int(std::strlen(text)) : 0;
    // Empty or NULL text gives an allocated string of length 0, not NULL, so that the caller can
    // take NULL as a failed allocation.
    if (!len) return SysAllocStringLen(nullptr, 0);
    const int chars = MultiByteToWideChar(CP_UTF8, 0, text, len, nullptr, 0);
    if (chars <= 0) return SysAllocStringLen(nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, UINT(chars));
    if (out) MultiByteToWideChar(CP_UTF8, 0, text, len, out, chars);
    return out;
}
