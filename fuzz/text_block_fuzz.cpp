// A text data block arrives inside text style records from files, the
// clipboard and other documents: it must be refused or read safely,
// whatever its bytes.
#include "kmf/text/text_data.h"
#include "win/oleauto.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {
volatile long long g_sink;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Blocks are 4-byte aligned in memory; copy into an aligned block.
    std::vector<std::uint32_t> words((size + 3) / 4 + 1, 0);
    std::memcpy(words.data(), data, size);
    auto* block = reinterpret_cast<tagMORTEXTDATA*>(words.data());
    if (!textDataValidate(block, size)) return 0;
    long long sum = 0;
    for (DWORD i = 0; i < block->nParagraphs; ++i) {
        tagMORTEXTPARAGRAPH* p = textDataParagraph(block, i);
        if (!p) break;
        sum += p->nStyle;
        for (DWORD j = 0; j < p->nRuns; ++j) {
            tagMORTEXTRUN* r = textDataRun(block, i, j);
            if (!r) break;
            if (const WCHAR* c = textDataChars(block, r))
                for (DWORD k = 0; k < r->nChars; ++k) sum += c[k];
            sum += r->nFont;
        }
    }
    // Out-of-range lookups answer null.
    sum += textDataParagraph(block, block->nParagraphs) != nullptr;
    for (const BOOL skip : {FALSE, TRUE}) {
        BSTR text = textExtractPlainText(block, skip);
        if (text) {
            sum += SysStringLen(text);
            if (BSTR back = textStringCnvCRLF2Enter(text)) {
                sum += SysStringLen(back);
                SysFreeString(back);
            }
        }
        SysFreeString(text);
    }
    sum += textIsEmptyStyleData(block);
    if (tagMORTEXTDATA* copy = textDataDuplicate(block)) {
        sum += textDataValidate(copy, copy->cbSize);
        textDataFree(copy);
    }
    g_sink = sum; // keeps the reads
    return 0;
}
