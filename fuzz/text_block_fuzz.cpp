// A text data block arrives inside text style records from files, the
// clipboard and other documents: it must be refused or read safely,
// whatever its bytes.
//
// The validator wants every offset exactly where the layout puts it, so raw
// bytes almost never pass it with another paragraph or run structure than a
// seed's: each input is tried as the raw block and once more laid out as a
// well-formed block whose paragraphs, runs, style ids and characters come
// from the bytes.
#include "kmf/text/text_data.h"
#include "win/oleauto.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
volatile long long g_sink;

// Reads the input front to back; zeros once it runs out.
struct InputBytes {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t u8()
    {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};

// Mostly the characters the readers treat apart (returns, line feeds,
// blanks), sometimes any 16-bit value.
WCHAR TextChar(InputBytes& in)
{
    static const WCHAR kChars[] = {13, 10, 32, 9, 160, 'a', 'Z', 0};
    const std::uint8_t b = in.u8();
    if (b < 0xC0) return kChars[b & 7];
    return static_cast<WCHAR>((b << 8) | in.u8());
}

// A well-formed block of up to 8 paragraphs of up to 7 runs of up to 31
// characters, laid out by the library's own builders.
std::vector<std::uint32_t> BuildBlock(InputBytes in)
{
    const DWORD paragraphs = in.u8() & 7; // none is a valid block too
    DWORD runs[8], chars[8][7];
    LONG styles[8];
    DWORD allRuns = 0, allChars = 0;
    for (DWORD i = 0; i < paragraphs; ++i) {
        const std::uint8_t b = in.u8();
        runs[i] = b & 7;
        styles[i] = (b & 0x80) ? -1 : static_cast<LONG>(b >> 3);
        allRuns += runs[i];
        for (DWORD j = 0; j < runs[i]; ++j) allChars += chars[i][j] = in.u8() & 31;
    }
    const DWORD size = textDataCalcSize(paragraphs, allRuns, allChars);
    std::vector<std::uint32_t> words(size / 4 + 1, 0);
    auto* block = reinterpret_cast<tagMORTEXTDATA*>(words.data());
    textDataInit(block, paragraphs, allRuns, allChars);
    for (DWORD i = 0; i < paragraphs; ++i) {
        textDataAlloc_AssignParagraph(block, i, runs[i]);
        textDataParagraph(block, i)->nStyle = styles[i];
        for (DWORD j = 0; j < runs[i]; ++j) {
            textDataAlloc_AssignStage(block, i, j, chars[i][j]);
            tagMORTEXTRUN* r = textDataRun(block, i, j);
            r->nFont = static_cast<LONG>(in.u8()) - 1;
            if (WCHAR* c = textDataChars(block, r))
                for (DWORD k = 0; k < r->nChars; ++k) c[k] = TextChar(in);
        }
    }
    return words;
}

// Everything a reader of an accepted block may do with it.
void ReadBlock(tagMORTEXTDATA* block)
{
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
        // A copy is the same block.
        if (!textDataValidate(copy, copy->cbSize) || std::memcmp(copy, block, block->cbSize) != 0) std::abort();
        textDataFree(copy);
    }
    g_sink = sum; // keeps the reads
}

// The text conversions on the characters as they stand (a NUL ends them).
void ReadText(InputBytes in)
{
    std::vector<WCHAR> text;
    while (in.n > 0 && text.size() < 512) text.push_back(TextChar(in));
    text.push_back(0);
    long long sum = textIsEmptyText(text.data());
    for (int mode = 0; mode < 4; ++mode) {
        BSTR wide = textStringCnvEnter2CRLF(text.data(), mode & 1, mode & 2);
        if (!wide) continue;
        // Returns written as CR LF, CR or LF come back as single returns.
        if (mode != 0) {
            BSTR back = textStringCnvCRLF2Enter(wide);
            if (back) sum += SysStringLen(back);
            SysFreeString(back);
        }
        sum += SysStringLen(wide);
        SysFreeString(wide);
    }
    g_sink = sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Blocks are 4-byte aligned in memory; copy into an aligned block.
    std::vector<std::uint32_t> words((size + 3) / 4 + 1, 0);
    if (size) std::memcpy(words.data(), data, size);
    auto* block = reinterpret_cast<tagMORTEXTDATA*>(words.data());
    if (textDataValidate(block, size)) ReadBlock(block);
    std::vector<std::uint32_t> built = BuildBlock(InputBytes{data, size});
    auto* made = reinterpret_cast<tagMORTEXTDATA*>(built.data());
    // Laid out by the library itself: accepted, and refused one byte short.
    if (!textDataValidate(made, made->cbSize) || textDataValidate(made, made->cbSize - 1)) std::abort();
    ReadBlock(made);
    ReadText(InputBytes{data, size});
    return 0;
}
