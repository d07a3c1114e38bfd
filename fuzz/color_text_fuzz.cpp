// The colour text form comes from palette files and settings: any text must
// parse, and what it gives must come back unchanged through the writer.
// The first byte picks the colour model the text is read by.
#include "kmf/runtime/color.h"
#include "kmf/records/color.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

DWORD Native(CColor& c)
{
    tagCOLORDATALITE d;
    c.GetCDLite(&d);
    return d.value;
}

const unsigned char kTypes[] = {COLORTYPE_RGB,     COLORTYPE_CMYK,  COLORTYPE_HSB,     COLORTYPE_HSL,
                                COLORTYPE_PALETTE, COLORTYPE_PAPER, COLORTYPE_DELETED, COLORTYPE_NOCOLOR};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    // Bytes past the known models give unknown type numbers, kept as such.
    const unsigned char type = data[0] < 16 ? kTypes[data[0] % 8] : data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);

    // The whole buffer, zero bytes included, must be read safely.
    CColor whole(CKString(text, length), type);
    (void)whole.GetColorString();

    // Text as files and settings hand it over ends at the first zero byte.
    const std::string line(text, strnlen(text, size - 1));
    CColor first(CKString(line.c_str()), type);
    if (first.GetType() != type) std::abort();
    // A paper colour is written through its RGB value, which its CMYK value
    // does not survive; every other model keeps its value.
    if (type == COLORTYPE_PAPER) return 0;
    const CKString written = first.GetColorString();
    CColor second(written, type);
    if (second.GetType() != first.GetType() || Native(second) != Native(first) ||
        static_cast<DWORD>(second) != static_cast<DWORD>(first) || second.GetName().Compare(first.GetName()) != 0) {
        std::fprintf(stderr, "colour text does not round-trip: type %u, \"%s\" -> \"%s\"\n", type, line.c_str(),
                     static_cast<const char*>(written));
        std::abort();
    }
    return 0;
}
