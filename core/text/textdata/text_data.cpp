// The text data block and the text functions. The builders and readers work
// on offsets from the block's start; a block that comes from outside (a
// record body) passes textDataValidate first, which checks every offset and
// count against the block's size in one pass.
#include "kmf/text/text_data.h"

#include <cstdlib>
#include <cstring>

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/styles.h"

namespace {

// A block is the header, then the paragraph table, the run entries and the characters, without
// gaps. Offsets count bytes from the block's start, so 16 is the smallest offset an entry can
// have. The constants are 64-bit so that sums with DWORD counts are computed wide and cannot wrap.
constexpr unsigned long long kHead = sizeof(tagMORTEXTDATA);
constexpr unsigned long long kEntry = 12;

constexpr WCHAR kCR = 13;
constexpr WCHAR kLF = 10;

// The arguments are widened on purpose: even with three counts of 0xFFFFFFFF the sum stays far
// below the 64-bit limit, so the caller can compare it with the DWORD range.
unsigned long long SizeOf(unsigned long long p, unsigned long long r, unsigned long long c)
{
    return kHead + kEntry * p + kEntry * r + 2 * c;
}

BYTE* Bytes(tagMORTEXTDATA* block)
{
    return reinterpret_cast<BYTE*>(block);
}

// An entry of n bytes at offset inside the block.
bool Inside(const tagMORTEXTDATA* block, unsigned long long offset, unsigned long long n)
{
    // Offsets below the header are refused too, which turns away an offset still at 0. The end may
    // equal cbSize.
    return offset >= kHead && offset + n <= block->cbSize;
}

// Tab, return, space and no-break space are blank; a line feed is not.
bool IsBlank(WCHAR c)
{
    return c == 9 || c == kCR || c == 32 || c == 160;
}

} // namespace

// Returns 0 when the size does not fit a DWORD. A real size is at least 16, so 0 cannot be
// mistaken for one.
DWORD textDataCalcSize(DWORD paragraphs, DWORD runs, DWORD chars)
{
    const unsigned long long size = SizeOf(paragraphs, runs, chars);
    return size > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(size);
}

// Writes the header and the two offsets that the assign functions build on: where the first
// paragraph's runs start and where the first run's characters start. For 3 paragraphs and 4 runs
// these are 16 + 36 = 52 and 52 + 48 = 100. Nothing else is cleared, so the memory should arrive
// zeroed, as textDataAlloc provides it.
void textDataInit(tagMORTEXTDATA* block, DWORD paragraphs, DWORD runs, DWORD chars)
{
    if (!block) return;
    block->cbSize = textDataCalcSize(paragraphs, runs, chars);
    block->dwBase = 0;
    block->nParagraphs = paragraphs;
    block->dwParagraphs = static_cast<DWORD>(kHead);
    if (paragraphs == 0) return;
    auto* first = reinterpret_cast<tagMORTEXTPARAGRAPH*>(Bytes(block) + kHead);
    first->dwRuns = static_cast<DWORD>(kHead + kEntry * paragraphs);
    // Without runs there is no run entry to hold a character offset, and writing one would hit
    // memory that belongs to something else.
    if (runs == 0) return;
    auto* run = reinterpret_cast<tagMORTEXTRUN*>(Bytes(block) + first->dwRuns);
    run->dwChars = static_cast<DWORD>(kHead + kEntry * (paragraphs + runs));
}

tagMORTEXTDATA* textDataAlloc(DWORD paragraphs, DWORD runs, DWORD chars)
{
    const DWORD size = textDataCalcSize(paragraphs, runs, chars);
    if (size == 0) return nullptr;
    // Zeroed memory leaves each nRuns at 0, so textDataRun finds no run until its paragraph is
    // assigned. If the allocation fails, textDataInit ignores the null and null is returned.
    auto* block = static_cast<tagMORTEXTDATA*>(std::calloc(1, size));
    textDataInit(block, paragraphs, runs, chars);
    return block;
}

// Returns a pointer into the block, valid as long as the block is, or null when the index or the
// entry's place is out of range.
tagMORTEXTPARAGRAPH* textDataParagraph(tagMORTEXTDATA* block, DWORD paragraph)
{
    if (!block || paragraph >= block->nParagraphs) return nullptr;
    const unsigned long long at = block->dwParagraphs + kEntry * paragraph;
    if (!Inside(block, at, kEntry)) return nullptr;
    return reinterpret_cast<tagMORTEXTPARAGRAPH*>(Bytes(block) + at);
}

// run counts within its paragraph, not over the block, and is checked against that paragraph's
// nRuns before the entry's place is checked.
tagMORTEXTRUN* textDataRun(tagMORTEXTDATA* block, DWORD paragraph, DWORD run)
{
    tagMORTEXTPARAGRAPH* p = textDataParagraph(block, paragraph);
    if (!p || run >= p->nRuns) return nullptr;
    const unsigned long long at = p->dwRuns + kEntry * run;
    if (!Inside(block, at, kEntry)) return nullptr;
    return reinterpret_cast<tagMORTEXTRUN*>(Bytes(block) + at);
}

// Null also stands for an empty run, which is not an error, so callers test the pointer before
// reading. The characters have no terminator; nChars is the only limit.
WCHAR* textDataChars(tagMORTEXTDATA* block, const tagMORTEXTRUN* run)
{
    if (!block || !run || !run->nChars || !Inside(block, run->dwChars, 2ull * run->nChars)) return nullptr;
    return reinterpret_cast<WCHAR*>(Bytes(block) + run->dwChars);
}

// The offset behind the characters of the last run before paragraph i (an
// empty run keeps the offset where its characters would begin, so the chain
// runs through it); 0 when no earlier paragraph has runs.
unsigned long long CharsBefore(tagMORTEXTDATA* block, DWORD paragraph)
{
    auto* table = reinterpret_cast<tagMORTEXTPARAGRAPH*>(Bytes(block) + block->dwParagraphs);
    while (paragraph-- > 0) {
        const tagMORTEXTPARAGRAPH& p = table[paragraph];
        // Paragraphs without runs hold no character offset, so the search goes further back.
        if (!p.nRuns) continue;
        const unsigned long long at = p.dwRuns + kEntry * (p.nRuns - 1);
        if (!Inside(block, at, kEntry)) return 0;
        const auto* last = reinterpret_cast<const tagMORTEXTRUN*>(Bytes(block) + at);
        return last->dwChars + 2ull * last->nChars;
    }
    return 0;
}

// Gives a paragraph its run entries directly behind those of the paragraph before it. Call it in
// ascending order, and set the run lengths of one paragraph with textDataAlloc_AssignStage before
// assigning the next, because both starting offsets are derived from what the earlier paragraphs
// hold by then. A request that does not fit changes nothing.
void textDataAlloc_AssignParagraph(tagMORTEXTDATA* block, DWORD paragraph, DWORD runs)
{
    if (!block || paragraph >= block->nParagraphs) return;
    if (!Inside(block, block->dwParagraphs + kEntry * paragraph, kEntry)) return;
    auto* p = reinterpret_cast<tagMORTEXTPARAGRAPH*>(Bytes(block) + block->dwParagraphs) + paragraph;
    // The first paragraph has none before it; its run offset and the first run's character offset
    // come from textDataInit.
    if (paragraph == 0) {
        if (!Inside(block, p->dwRuns, kEntry * runs) && runs) return;
        p->nRuns = runs;
        return;
    }
    const tagMORTEXTPARAGRAPH* before = p - 1;
    // With the previous runs at 52 and three of them, this paragraph's runs begin at 52 + 36 = 88.
    // A previous paragraph without runs passes its own offset on unchanged.
    const unsigned long long at = before->dwRuns + kEntry * before->nRuns;
    if (runs && !Inside(block, at, kEntry * runs)) return;
    p->dwRuns = static_cast<DWORD>(at);
    p->nRuns = runs;
    // With no runs before, the first run entry is the block's first, which
    // textDataInit set.
    const unsigned long long chars = CharsBefore(block, paragraph);
    if (runs && chars) reinterpret_cast<tagMORTEXTRUN*>(Bytes(block) + at)->dwChars = static_cast<DWORD>(chars);
}

// Sets a run's length and places its characters behind those of the run before it. Runs of a
// paragraph must be assigned in ascending order. The characters themselves are left for the caller
// to write.
void textDataAlloc_AssignStage(tagMORTEXTDATA* block, DWORD paragraph, DWORD run, DWORD chars)
{
    tagMORTEXTRUN* r = textDataRun(block, paragraph, run);
    if (!r) return;
    // Run 0 already has its offset, from textDataInit or from textDataAlloc_AssignParagraph; later
    // runs derive theirs from the neighbour.
    unsigned long long at = r->dwChars;
    if (run > 0) {
        const tagMORTEXTRUN* before = r - 1;
        at = before->dwChars + 2ull * before->nChars;
    }
    if (!Inside(block, at, 2ull * chars)) return;
    r->nChars = chars;
    r->dwChars = static_cast<DWORD>(at);
}

// available is the number of bytes that may be read at block. The check accepts one layout only,
// the gapless one the builders produce, so offsets that overlap, point backwards or leave holes
// are refused. Ids and character values are not looked at.
BOOL textDataValidate(const tagMORTEXTDATA* block, SIZE_T available)
{
    if (!block || available < kHead) return FALSE;
    const unsigned long long size = block->cbSize;
    if (size < kHead || size > available || block->dwBase != 0 || block->dwParagraphs != kHead) return FALSE;
    // The whole table must fit before the loop below reads any entry of it.
    if (kHead + kEntry * block->nParagraphs > size) return FALSE;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(block);
    const auto* table = reinterpret_cast<const tagMORTEXTPARAGRAPH*>(bytes + kHead);
    // The run entries follow the paragraph table, paragraph after paragraph.
    unsigned long long runs = kHead + kEntry * block->nParagraphs;
    for (DWORD i = 0; i < block->nParagraphs; ++i) {
        if (table[i].dwRuns != runs) return FALSE;
        runs += kEntry * table[i].nRuns;
        // Checked after each paragraph, so the sum stays small and the run entries are known to
        // fit before they are read.
        if (runs > size) return FALSE;
    }
    // The characters follow the run entries, run after run; an empty run
    // stores 0 or the offset where its characters would begin.
    unsigned long long chars = runs;
    const auto* run = reinterpret_cast<const tagMORTEXTRUN*>(bytes + kHead + kEntry * block->nParagraphs);
    const auto* end = reinterpret_cast<const tagMORTEXTRUN*>(bytes + runs);
    for (; run != end; ++run) {
        if (run->dwChars != chars && !(run->nChars == 0 && run->dwChars == 0)) return FALSE;
        chars += 2ull * run->nChars;
        if (chars > size) return FALSE;
    }
    // The characters must end exactly at cbSize; surplus bytes inside the block are refused as
    // well.
    return chars == size ? TRUE : FALSE;
}

// A plain byte copy is enough because the block holds offsets and no pointers. cbSize is taken as
// it stands, so it must be right already. The caller frees the copy with textDataFree.
tagMORTEXTDATA* textDataDuplicate(const tagMORTEXTDATA* block)
{
    if (!block) return nullptr;
    auto* copy = static_cast<tagMORTEXTDATA*>(std::malloc(block->cbSize));
    if (copy) std::memcpy(copy, block, block->cbSize);
    return copy;
}

// Takes blocks from textDataAlloc and textDataDuplicate, which use the same C heap. Null is
// allowed.
void textDataFree(tagMORTEXTDATA* block)
{
    std::free(block);
}

namespace {

// Calls f(paragraph, run, characters) over a valid block.
template <class F>
void ForEachRun(const tagMORTEXTDATA* block, F&& f)
{
    // The accessors take a non-const block; the cast is for them, and nothing is written here.
    auto* b = const_cast<tagMORTEXTDATA*>(block);
    for (DWORD i = 0; i < block->nParagraphs; ++i) {
        const tagMORTEXTPARAGRAPH* p = textDataParagraph(b, i);
        if (!p) return;
        for (DWORD j = 0; j < p->nRuns; ++j) {
            const tagMORTEXTRUN* r = textDataRun(b, i, j);
            if (!r) return;
            // The character pointer is null for an empty run, so f has to test it.
            f(*p, j, *r, textDataChars(b, r));
        }
    }
}

// Calls f for each paragraph style and run font except -1. Repeated ids are passed again each
// time: styles 9 and 9 with fonts 8, 12 and 8 give five calls.
template <class F>
void ForEachId(const tagMORTEXTDATA* block, F&& f)
{
    auto* b = const_cast<tagMORTEXTDATA*>(block);
    for (DWORD i = 0; i < block->nParagraphs; ++i) {
        const tagMORTEXTPARAGRAPH* p = textDataParagraph(b, i);
        if (!p) return;
        if (p->nStyle != -1) f(p->nStyle);
        for (DWORD j = 0; j < p->nRuns; ++j) {
            const tagMORTEXTRUN* r = textDataRun(b, i, j);
            if (r && r->nFont != -1) f(r->nFont);
        }
    }
}

// The data block of the text style id in a document's style table, null
// when any part is missing; the style is held while the block is read.
template <class F>
bool WithTextBlock(IUnknown* document, LONG id, F&& f)
{
    if (!document || id == -1) return false;
    IMorDocument* doc = nullptr;
    if (FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) || !doc) return false;
    IMorStyleTable* table = nullptr;
    const HRESULT got = doc->GetStyleTable(&table);
    // Each interface is released as soon as the next one has been asked for, and before the result
    // is tested, so the early returns leave no reference behind.
    doc->Release();
    if (FAILED(got) || !table) return false;
    IMorStyle* style = nullptr;
    const HRESULT found = table->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle);
    table->Release();
    if (FAILED(found) || !style) return false;
    void* data = nullptr;
    const bool ok = SUCCEEDED(style->GetData(&data)) && data;
    // f runs only while the style is held, so it must not keep the pointer; the callers in this
    // file copy out a result.
    if (ok) f(static_cast<const tagMORTEXTDATA*>(data));
    style->Release();
    return ok;
}

} // namespace

// Collects the characters with a bare return at each paragraph's end, then lets
// textStringCnvEnter2CRLF write the line ends. With skip set, returns are dropped and none are
// added. The caller frees the result; null means no block, too much text or no memory.
BSTR textExtractPlainText(const tagMORTEXTDATA* block, BOOL skip)
{
    if (!block) return nullptr;
    unsigned long long length = 1;
    ForEachRun(block, [&](const tagMORTEXTPARAGRAPH&, DWORD j, const tagMORTEXTRUN& r, const WCHAR*) {
        // This is an upper bound: one extra place per paragraph for a return that may have to be
        // added, and one to start with.
        length += r.nChars + (j == 0 ? 1 : 0);
    });
    // A paragraph without runs still ends its line.
    for (DWORD i = 0; i < block->nParagraphs; ++i) {
        const tagMORTEXTPARAGRAPH* p = textDataParagraph(const_cast<tagMORTEXTDATA*>(block), i);
        if (p && p->nRuns == 0) ++length;
    }
    if (length > 0x7FFFFFFFull) return nullptr;
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!text) return nullptr;
    UINT n = 0;
    auto* b = const_cast<tagMORTEXTDATA*>(block);
    for (DWORD i = 0; i < block->nParagraphs; ++i) {
        const tagMORTEXTPARAGRAPH* p = textDataParagraph(b, i);
        if (!p) break;
        for (DWORD j = 0; j < p->nRuns; ++j) {
            const tagMORTEXTRUN* r = textDataRun(b, i, j);
            const WCHAR* c = textDataChars(b, r);
            for (DWORD k = 0; c && k < r->nChars; ++k)
                if (!(skip && c[k] == kCR)) text[n++] = c[k];
        }
        // A return is added only if the text so far does not end in one. A paragraph without runs
        // therefore adds nothing after "a\r", but gives an empty line when it comes first.
        if (!skip && (n == 0 || text[n - 1] != kCR)) text[n++] = kCR;
    }
    // The buffer is usually longer than the text, and the conversion reads up to the first zero,
    // so the end has to be marked here.
    text[n] = 0;
    BSTR result = textStringCnvEnter2CRLF(text, TRUE, TRUE);
    SysFreeString(text);
    return result;
}

// Returns null when the style or its data cannot be reached, since the callback is then not
// called.
BSTR textExtractPlainTextFromHSTYLE(IUnknown* document, LONG id, BOOL skip)
{
    BSTR text = nullptr;
    WithTextBlock(document, id, [&](const tagMORTEXTDATA* block) { text = textExtractPlainText(block, skip); });
    return text;
}

// Takes one reference per occurrence of an id, not per distinct id. textReleaseStyles walks the
// same way, so the two balance as long as the block's ids do not change in between.
void textAddRefStyles(IMorStyleTable* styles, const tagMORTEXTDATA* block)
{
    if (!styles || !block) return;
    ForEachId(block, [&](LONG id) { styles->AddRefStyle(id); });
}

void textReleaseStyles(IMorStyleTable* styles, const tagMORTEXTDATA* block)
{
    if (!styles || !block) return;
    ForEachId(block, [&](LONG id) { styles->ReleaseStyle(id); });
}

BSTR textStringCnvCRLF2Enter(const WCHAR* s)
{
    if (!s) return nullptr;
    // Runs twice, first with null to count and then to write, so the length and the text come from
    // the same rules.
    auto convert = [&](WCHAR* out) {
        UINT n = 0;
        for (UINT i = 0; s[i]; ++i) {
            const WCHAR c = s[i];
            if (c == kCR || c == kLF) {
                const WCHAR pair = c == kCR ? kLF : kCR;
                // Looking one character ahead is within the string, as s[i] is not the terminator.
                // Two equal characters do not pair, so "\r\r" stays two line ends.
                if (s[i + 1] == pair) ++i;
                if (out) out[n] = kCR;
            } else if (out) {
                out[n] = c;
            }
            ++n;
        }
        return n;
    };
    BSTR text = SysAllocStringLen(nullptr, convert(nullptr));
    if (text) convert(text);
    return text;
}

BSTR textStringCnvEnter2CRLF(const WCHAR* s, BOOL cr, BOOL lf)
{
    if (!s) return nullptr;
    // A return becomes two, one or no characters. With both flags set, "a\rb\r" grows from 4 to 6.
    const UINT perReturn = (cr ? 1 : 0) + (lf ? 1 : 0);
    unsigned long long length = 0;
    for (UINT i = 0; s[i]; ++i) length += s[i] == kCR ? perReturn : 1;
    if (length > 0x7FFFFFFFull) return nullptr;
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!text) return nullptr;
    UINT n = 0;
    for (UINT i = 0; s[i]; ++i) {
        if (s[i] != kCR) {
            text[n++] = s[i];
            continue;
        }
        if (cr) text[n++] = kCR;
        if (lf) text[n++] = kLF;
    }
    return text;
}

BOOL textIsEmptyStyleData(const tagMORTEXTDATA* block)
{
    if (!block) return TRUE;
    bool blank = true;
    ForEachRun(block, [&](const tagMORTEXTPARAGRAPH&, DWORD, const tagMORTEXTRUN& r, const WCHAR* c) {
        // Testing blank in the condition keeps the first other character decisive; without it a
        // later blank would turn the result back to true.
        for (DWORD k = 0; c && blank && k < r.nChars; ++k) blank = IsBlank(c[k]);
    });
    return blank ? TRUE : FALSE;
}

BOOL textIsEmptyStyle(IUnknown* document, LONG id)
{
    // The starting value is the answer when the style cannot be read: a missing text counts as
    // empty.
    BOOL empty = TRUE;
    WithTextBlock(document, id, [&](const tagMORTEXTDATA* block) { empty = textIsEmptyStyleData(block); });
    return empty;
}

// Null and the empty string count as empty, by the same blank characters as textIsEmptyStyleData.
BOOL textIsEmptyText(const WCHAR* s)
{
    if (!s) return TRUE;
    for (UINT i = 0; s[i]; ++i)
        if (!IsBlank(s[i])) return FALSE;
    return TRUE;
}
