// Text from files, the clipboard and other programs converts between the
// code pages and UTF-16: any bytes and any UTF-16 units must convert within
// the sizes asked, in both directions, for UTF-8 and the iconv pages.
//
// Input: a code-page byte, a flags byte, a buffer-size byte, then the text
// (read as bytes, and as UTF-16 units for the way back).
#include "win/codepage.h"
#include "win/kernel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const UINT kPages[] = {CP_UTF8, 1252, 1250, 1251, 1253, 1254, 1255,   1256, 1257,    1258,
                       874,     932,  936,  949,  950,  1361, CP_ACP, 42,   CP_UTF7, 437};

// A converter must not write past the count it was given: the element after
// it keeps its mark.
template <class T>
void CheckMark(const std::vector<T>& buffer, int count, T mark)
{
    if (buffer[static_cast<size_t>(count)] != mark) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    const UINT page = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
    const bool strict = data[1] & 1;
    const int room = data[2];
    const char* bytes = reinterpret_cast<const char*>(data + 3);
    const int length = static_cast<int>(size - 3);

    // Bytes to UTF-16: the size asked for, then into a buffer of that size
    // and into a smaller one.
    const DWORD toWide = strict ? MB_ERR_INVALID_CHARS : 0;
    const int needed = MultiByteToWideChar(page, toWide, bytes, length, nullptr, 0);
    if (needed < 0) std::abort();
    if (needed > 0) {
        std::vector<WCHAR> wide(static_cast<size_t>(needed) + 1, 0xABCD);
        if (MultiByteToWideChar(page, toWide, bytes, length, wide.data(), needed) != needed) std::abort();
        CheckMark<WCHAR>(wide, needed, 0xABCD);
        std::vector<WCHAR> small(static_cast<size_t>(room) + 1, 0xABCD);
        MultiByteToWideChar(page, toWide, bytes, length, small.data(), room);
        CheckMark<WCHAR>(small, room, 0xABCD);
    }
    std::vector<char> terminated(bytes, bytes + length);
    terminated.push_back(0);
    MultiByteToWideChar(page, toWide, terminated.data(), -1, nullptr, 0);

    // UTF-16 units (unpaired surrogates included) to bytes.
    std::vector<WCHAR> units(static_cast<size_t>(length) / 2 + 1);
    std::memcpy(units.data(), bytes, units.size() * 2 - 2);
    units.pop_back();
    const bool utf = page == CP_UTF8 || page == CP_UTF7;
    const DWORD toBytes = strict && utf ? WC_ERR_INVALID_CHARS : 0;
    BOOL usedDefault = FALSE;
    const char fallback[] = "#";
    const LPCCH defaultChar = utf || !(data[1] & 2) ? nullptr : fallback;
    const LPBOOL used = utf || !(data[1] & 4) ? nullptr : &usedDefault;
    const int count = static_cast<int>(units.size());
    const int out = WideCharToMultiByte(page, toBytes, units.data(), count, nullptr, 0, defaultChar, used);
    if (out < 0) std::abort();
    if (out > 0) {
        std::vector<char> narrow(static_cast<size_t>(out) + 1, '\x7f');
        if (WideCharToMultiByte(page, toBytes, units.data(), count, narrow.data(), out, defaultChar, used) != out)
            std::abort();
        CheckMark<char>(narrow, out, '\x7f');
        std::vector<char> small(static_cast<size_t>(room) + 1, '\x7f');
        WideCharToMultiByte(page, toBytes, units.data(), count, small.data(), room, defaultChar, used);
        CheckMark<char>(small, room, '\x7f');
    }
    return 0;
}
