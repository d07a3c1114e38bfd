// Message texts come from string tables that translators edit: any text must
// format without harm, from an argument array or a va_list, and no insert
// may grow beyond the field limit of the formatter.
//
// Input: a flags byte, a buffer-size byte, then the message text. Every
// argument is the same pointer to text that reads as a narrow and as a wide
// string, so an insert of any conversion reads valid memory.
#include "win/format.h"
#include "win/kernel.h"
#include "win/memory.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// "ab" as bytes and, read as UTF-16, one character and its terminator.
alignas(8) const char kText[8] = {'a', 'b', 0, 0, 0, 0, 0, 0};

DWORD FromVaList(DWORD flags, const char* text, LPSTR buffer, DWORD size, ...)
{
    va_list args;
    va_start(args, size);
    const DWORD n = FormatMessageA(flags, text, 0, 0, buffer, size, &args);
    va_end(args);
    return n;
}

#define KV_TEN(p) p, p, p, p, p, p, p, p, p, p
#define KV_HUNDRED(p)                                                                                                  \
    KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::uint8_t mode = data[0];
    const DWORD bufferSize = data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    // An insert is at most the field limit plus what its text adds.
    const std::size_t bound = (text.size() + 2) * (KV_FORMAT_MAX_FIELD + 16);

    DWORD flags = FORMAT_MESSAGE_FROM_STRING;
    if (mode & 1) flags |= FORMAT_MESSAGE_IGNORE_INSERTS;
    if (mode & 2) flags |= FORMAT_MESSAGE_MAX_WIDTH_MASK;
    const bool allocate = mode & 4;
    if (allocate) flags |= FORMAT_MESSAGE_ALLOCATE_BUFFER;

    DWORD_PTR array[99];
    for (DWORD_PTR& a : array) a = reinterpret_cast<DWORD_PTR>(kText);
    char small[256];
    LPSTR allocated = nullptr;
    LPSTR target = allocate ? reinterpret_cast<LPSTR>(&allocated) : small;
    DWORD n;
    if (mode & 8)
        n = FromVaList(flags, text.c_str(), target, bufferSize, KV_HUNDRED(kText));
    else
        n = FormatMessageA(flags | FORMAT_MESSAGE_ARGUMENT_ARRAY, text.c_str(), 0, 0, target, bufferSize,
                           reinterpret_cast<va_list*>(array));
    const char* out = allocate ? allocated : small;
    if (n > bound) std::abort();
    if (n > 0 && (!out || std::strlen(out) > n)) std::abort();
    if (!allocate && n >= bufferSize && n > 0) std::abort();
    if (allocated) LocalFree(allocated);

    // The system texts with the input's first bytes as the id.
    char system[512];
    DWORD id = 0;
    std::memcpy(&id, data, size >= 4 ? 4 : 2);
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr, id, 0, system, sizeof system,
                   reinterpret_cast<va_list*>(array));
    return 0;
}
