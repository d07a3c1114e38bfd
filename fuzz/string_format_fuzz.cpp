// Format texts of CKString::Format come from string tables: any text must
// format without harm, and no conversion may grow beyond the field limit.
//
// Input: a mode byte, then the format text. The arguments are one pointer,
// many times, to text that reads as a narrow and as a wide string; an integer
// conversion reads its low bits, a floating one whatever its register holds
// (all of it valid memory on the machines the suite runs on).
#include "kmf/runtime/kstring.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

alignas(8) const char kText[8] = {'a', 'b', 0, 0, 0, 0, 0, 0};

#define KV_TEN(p) p, p, p, p, p, p, p, p, p, p
#define KV_HUNDRED(p)                                                                                                  \
    KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p), KV_TEN(p)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    // Each conversion takes at most three arguments and is at least two
    // characters long: a hundred arguments serve texts of up to 66 bytes.
    if (size > 67) return 0;
    const std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
    const long long bound = static_cast<long long>(format.size() + 1) * (CKString::kMaxFormatField + 16);
    CKString s;
    if (data[0] & 1) {
        s.FormatMessageA(format.c_str(), KV_HUNDRED(kText));
    } else {
        s.Format(format.c_str(), KV_HUNDRED(kText));
        if (s.GetLength() > bound || s.GetAllocLength() < s.GetLength()) std::abort();
    }
    return 0;
}
