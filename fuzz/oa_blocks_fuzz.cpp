// Blocks from other programs: a NameList read from a block of the length
// received, turned into the automation list and back; the same bytes read
// as the messages' name list, slide-show block and string block. Every read
// stays inside the block, and what is read writes back to a block that
// reads the same.
//
// Input: the block's bytes.
#include "mfc/name_list.h"
#include "win/bus_messages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "oa blocks fuzz: %s\n", what);
    std::abort();
}

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF):
// names that are not travel as strings with their bad bytes replaced.
bool wellFormed(const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!len || i + len > n) return false;
        unsigned v = len == 1 ? c : c & (0x7Fu >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            v = (v << 6) | (p[i + k] & 0x3F);
        }
        static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (v < least[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// The readers of the messages' blocks.
void readMessageBlocks(const BYTE* block, size_t size)
{
    const std::vector<std::string> names = KvOAReadNameList(block, size);
    const std::vector<BYTE> list = KvOAMakeNameList(names);
    if (KvOAReadNameList(list.data(), list.size()) != names) Fail("a name list changed");
    KvOASlideShowBlock show;
    if (KvOAReadSlideShowBlock(block, size, &show)) {
        const std::vector<BYTE> again = KvOAMakeSlideShowBlock(show);
        KvOASlideShowBlock back;
        if (!KvOAReadSlideShowBlock(again.data(), again.size(), &back) || back.names != show.names ||
            back.noLimit != show.noLimit || back.delay != show.delay || back.repeat != show.repeat ||
            back.showNames != show.showNames || back.folderMode != show.folderMode)
            Fail("a slide-show block changed");
    } else if (size >= 20) {
        Fail("a slide-show block with its fields refused");
    }
    const std::string text = KvOAReadString(block, size);
    if (text.size() > size) Fail("a string past its block");
    const std::vector<BYTE> again = KvOAMakeString(text);
    if (KvOAReadString(again.data(), again.size()) != text) Fail("a string changed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the received length: reading past it is a fault the sanitizer sees.
    std::vector<char> block(data, data + size);
    readMessageBlocks(reinterpret_cast<const BYTE*>(block.data()), block.size());
    VARIANT list;
    int count = 0;
    try {
        count = NameListToVariant(block.data(), block.size(), &list);
    } catch (COleDispatchException* e) {
        e->Delete();
        return 0;
    }
    LONG upper = -1;
    SafeArrayGetUBound(list.parray, 1, &upper);
    if (upper + 1 != count) Fail("count and array differ");
    const size_t need = NameListFromArray(list, nullptr, 0);
    std::vector<char> back(need);
    if (NameListFromArray(list, back.data(), back.size()) != size_t(count)) Fail("names lost on the way back");
    // Read back, the names are those of the block, up to its first empty one.
    size_t at = 0, atBack = 0;
    for (int i = 0; i < count; ++i) {
        const size_t n = strnlen(block.data() + at, block.size() - at);
        const size_t m = std::strlen(back.data() + atBack);
        if (wellFormed(reinterpret_cast<const unsigned char*>(block.data() + at), n) &&
            (m != n || std::memcmp(back.data() + atBack, block.data() + at, n) != 0))
            Fail("a name changed");
        if (m == 0) Fail("a name was lost");
        at += n + 1;
        atBack += m + 1;
    }
    if (back[atBack] != 0) Fail("the list read back is not ended");
    VariantClear(&list);
    return 0;
}
