// GUID creation and text forms.
#include "win/kernel.h"

#include <sys/random.h>

#include <cstdio>
#include <cstring>

namespace {

// Creates random GUIDs and converts GUIDs to and from the braced 38-character text. The narrow and
// wide readers share parseGuid and differ only in the accessor that hands it characters. The
// writers share kvGuidToString. When parsing fails, the public readers store GUID_NULL, so the
// caller's variable does not keep its old value.
bool fillRandom(void* p, size_t n)
{
    auto* b = static_cast<unsigned char*>(p);
    while (n > 0) {
        // The call may deliver fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on from wherever it got to.
        ssize_t got = getrandom(b, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        b += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

int hexValue(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses exactly "{8-4-4-4-12}" from characters given by at(i) (0 past the end).
template <class At>
bool parseGuid(At at, GUID& g)
{
    // Hex digits in each group: 32 in all, which fill the 16 bytes exactly.
    static const int kGroups[] = {8, 4, 4, 4, 12};
    unsigned char bytes[16];
    int nb = 0;
    int pos = 0;
    // A text that is too short fails at its first missing character, because the accessor returns
    // 0 there and 0 matches neither a brace, a dash nor a digit.
    if (at(pos++) != '{') return false;
    for (int gi = 0; gi < 5; ++gi) {
        if (gi > 0 && at(pos++) != '-') return false;
        for (int k = 0; k < kGroups[gi]; k += 2) {
            int hi = hexValue(at(pos++));
            int lo = hexValue(at(pos++));
            if (hi < 0 || lo < 0) return false;
            bytes[nb++] = static_cast<unsigned char>(hi * 16 + lo);
        }
    }
    // After the closing brace at position 37, position 38 must be the end, so trailing characters
    // are refused.
    if (at(pos++) != '}' || at(pos) != 0) return false;
    // The first three fields are put together from the most significant byte down, so "00112233"
    // gives 0x00112233 on a machine of either byte order. The last eight bytes are kept in text
    // order.
    g.Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, 8);
    return true;
}

} // namespace

HRESULT WINAPI CoCreateGuid(GUID* pguid)
{
    if (!pguid) return E_INVALIDARG;
    GUID g;
    if (!fillRandom(&g, sizeof g)) return E_FAIL;
    // Only the top four bits are replaced: 0xABCD becomes 0x4BCD.
    g.Data3 = static_cast<WORD>((g.Data3 & 0x0FFF) | 0x4000);   // version 4
    // The top two bits become binary 10: 0xFF turns into 0xBF.
    g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80); // RFC 4122 variant
    *pguid = g;
    return S_OK;
}

std::string kvGuidToString(REFGUID g)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

int kvGuidToStringA(REFGUID guid, LPSTR text, int cchMax)
{
    // The text has 38 characters and a terminator. The returned count of 39 includes the
    // terminator; 0 means nothing was written.
    if (!text || cchMax < 39) return 0;
    std::string s = kvGuidToString(guid);
    std::memcpy(text, s.c_str(), 39);
    return 39;
}

BOOL kvGuidFromStringA(LPCSTR text, GUID* guid)
{
    // A null text is treated as malformed: the result is FALSE and GUID_NULL.
    if (!guid) return FALSE;
    GUID g{};
    bool ok =
        text && parseGuid([text, n = std::strlen(text)](
                              int i) { return static_cast<size_t>(i) < n ? static_cast<unsigned char>(text[i]) : 0; },
                          g);
    *guid = ok ? g : GUID_NULL;
    return ok ? TRUE : FALSE;
}

int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax)
{
    if (!lpsz || cchMax < 39) return 0;
    std::string s = kvGuidToString(rguid);
    // The text is pure ASCII, so each byte widens to one character; the last round copies the
    // terminator.
    for (int i = 0; i < 39; ++i) lpsz[i] = static_cast<OLECHAR>(static_cast<unsigned char>(s.c_str()[i]));
    return 39;
}

static bool parseWide(LPCOLESTR lpsz, GUID& g)
{
    // Needs a terminated, non-null text; both callers deal with null beforehand.
    size_t n = std::char_traits<char16_t>::length(lpsz);
    return parseGuid(
        [lpsz, n](int i) {
            if (static_cast<size_t>(i) >= n) return 0;
            char16_t c = lpsz[i];
            return c < 0x80 ? static_cast<int>(c) : 0xFFFF; // never a hex digit or brace
        },
        g);
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid)
{
    if (!pclsid) return E_INVALIDARG;
    // A null text counts as the null GUID and succeeds, unlike a malformed one.
    if (!lpsz) {
        *pclsid = GUID_NULL;
        return S_OK;
    }
    GUID g{};
    if (!parseWide(lpsz, g)) {
        *pclsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    *pclsid = g;
    return S_OK;
}

HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid)
{
    if (!lpiid) return E_INVALIDARG;
    if (!lpsz) {
        *lpiid = GUID_NULL;
        return S_OK;
    }
    GUID g{};
    if (!parseWide(lpsz, g)) {
        *lpiid = GUID_NULL;
        // Differs from CLSIDFromString only in this error code.
        return E_INVALIDARG;
    }
    *lpiid = g;
    return S_OK;
}
