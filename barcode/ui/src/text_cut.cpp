// Texts cut to a number of bytes without splitting a character.
#include "barcode/ui/text_cut.h"

void CutToBytes(std::string* text, size_t limit)
{
    if (!text || text->size() <= limit) return;
    size_t end = limit;
    // Back over the continuation bytes (10xxxxxx) of the character that the
    // cut would split.
    while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
    text->resize(end);
}
