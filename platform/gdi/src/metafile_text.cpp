// Text in metafile records: the 8-bit text of ExtTextOutA as the UTF-16 text
// of enhanced-metafile records and back, with the advances that every text
// record carries (the font's, character extra included, when none are given).
#include "coordinates.h"
#include "dc_state.h"
#include "metafile_internal.h"
#include "text_internal.h"

#include "win/codepage.h"

namespace kvgdi::meta {

namespace text_records {
// The advance of each byte: the dx given, or the font's advance of the
// character starting at that byte (0 for its further bytes).
std::vector<INT> advancesPerByte(Dc& dc, UINT options, const char* text, UINT count, const INT* dx,
                                 std::vector<text::TextChar>* chars, LONG* height)
{
    // Entries that nothing below fills stay 0, so the further bytes of a multi-byte character add
    // no width when the entries are summed.
    std::vector<INT> adv(count, 0);
    text::RealizedPtr font = text::fontOf(dc);
    text::GlyphRun run;
    if (!(options & ETO_GLYPH_INDEX))
        text::shapeRunWithFallback(font, text, static_cast<int>(count), dc.s.charExtra, run);
    std::lock_guard<std::mutex> lock(text::engineMutex());
    *height = font->tm.tmHeight;
    const bool pdy = options & ETO_PDY;
    // Here count is a number of 16-bit glyph ids, not bytes, so text must hold 2 * count bytes.
    // This branch returns without filling chars.
    if (options & ETO_GLYPH_INDEX) {
        const auto* ids = reinterpret_cast<const WORD*>(text);
        for (UINT i = 0; i < count; ++i)
            adv[i] = dx ? (pdy ? dx[2 * i] : dx[i]) : font->advanceOfGlyph(ids[i]) + dc.s.charExtra;
        return adv;
    }
    // pos is a byte offset into text. A two-byte character at 0 with advance 12 gives {12, 0}.
    for (size_t i = 0; i < run.chars.size(); ++i) {
        const auto at = static_cast<size_t>(run.chars[i].pos);
        if (at < adv.size() && !dx) adv[at] = run.advances[i];
    }
    // A given dx has one entry for each byte, or an (x, y) pair with ETO_PDY, where only the x at
    // 2 * i is an advance along the line.
    if (dx)
        for (UINT i = 0; i < count; ++i) adv[i] = pdy ? dx[2 * i] : dx[i];
    if (chars) *chars = std::move(run.chars);
    return adv;
}

// Appends one unit for a character below 0x10000 and a surrogate pair above it, so callers must
// measure how far out grew.
void appendUtf16(std::u16string& out, char32_t c)
{
    // No character and values beyond Unicode become the replacement character.
    if (c == text::kNoChar || c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x10000) {
        // For U+1F600 this leaves 0xF600, which splits into 0xD83D and 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}
} // namespace text_records
using text_records::advancesPerByte;
using text_records::appendUtf16;

std::vector<INT> byteAdvances(Dc& dc, UINT options, const char* text, UINT count, const INT* dx, SIZE* extent)
{
    LONG height = 0;
    std::vector<INT> adv = advancesPerByte(dc, options, text, count, dx, nullptr, &height);
    if (extent) {
        // Summed in 64 bits so that large advances cannot overflow. A negative total counts by its
        // size, and the result is held within kCoordLimit.
        int64_t sum = 0;
        for (INT a : adv) sum += a;
        extent->cx = static_cast<LONG>(std::clamp<int64_t>(sum < 0 ? -sum : sum, 0, kCoordLimit));
        extent->cy = height;
    }
    return adv;
}

// Keeps dx in step with the text: one entry, or one pair with ETO_PDY, for each UTF-16 unit
// written.
WideText wideTextOf(Dc& dc, UINT options, const char* text, UINT count, const INT* dx)
{
    WideText out;
    const bool pdy = options & ETO_PDY;
    std::vector<text::TextChar> chars;
    LONG height = 0;
    const std::vector<INT> adv = advancesPerByte(dc, options, text, count, dx, &chars, &height);
    auto push = [&](INT x, INT y) {
        out.dx.push_back(x);
        if (pdy) out.dx.push_back(y);
    };
    if (options & ETO_GLYPH_INDEX) {
        const auto* ids = reinterpret_cast<const WORD*>(text);
        for (UINT i = 0; i < count; ++i) {
            out.text.push_back(static_cast<char16_t>(ids[i]));
            push(adv[i], pdy && dx ? dx[2 * i + 1] : 0);
        }
        return out;
    }
    for (const text::TextChar& c : chars) {
        int64_t x = 0, y = 0;
        // A character's advance is the sum over its bytes, since a caller's dx may put width on
        // any of them: {5, 7} on a two-byte character becomes 12.
        for (int k = 0; k < c.len; ++k) {
            const auto at = static_cast<size_t>(c.pos + k);
            if (at >= adv.size()) break;
            x += adv[at];
            if (pdy && dx) y += dx[2 * at + 1];
        }
        const size_t before = out.text.size();
        appendUtf16(out.text, c.ch);
        push(static_cast<INT>(x), static_cast<INT>(y));
        // The low surrogate needs its own entry; a zero one leaves the character's whole advance
        // on the high surrogate.
        if (out.text.size() - before == 2) push(0, 0);
    }
    return out;
}

// The reverse of wideTextOf: converts to the font's code page one character at a time, so that
// each advance can be tied to the bytes its character became.
std::string textForFont(Dc& dc, const char16_t* text, size_t n, const INT* dx, bool pdy, std::vector<INT>* byteDx)
{
    text::RealizedPtr font = text::fontOf(dc);
    const text::CodePage& cp = *font->cp;
    std::string out;
    if (byteDx) byteDx->clear();
    for (size_t i = 0; i < n;) {
        // A complete surrogate pair is converted together; a lone surrogate goes through as a
        // single unit.
        size_t units = 1;
        if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            units = 2;
        char buf[16];
        int len;
        if (cp.symbol()) {
            // Symbol fonts take the low byte as the character code, so 0xF041 becomes 0x41.
            buf[0] = static_cast<char>(text[i] & 0xFF);
            len = 1;
        } else {
            const UINT page = cp.utf8() ? CP_UTF8 : cp.cp();
            const bool utf8 = page == CP_UTF8;
            BOOL used = FALSE;
            // WideCharToMultiByte fails for UTF-8 if a default character or a used flag is passed,
            // so both are null there.
            len = WideCharToMultiByte(page, 0, reinterpret_cast<const WCHAR*>(text + i), static_cast<int>(units), buf,
                                      sizeof buf, utf8 ? nullptr : "?", utf8 ? nullptr : &used);
            // A failed conversion still yields one byte, which keeps a place for the advance.
            if (len <= 0) {
                buf[0] = '?';
                len = 1;
            }
        }
        out.append(buf, static_cast<size_t>(len));
        if (byteDx && dx) {
            INT x = 0, y = 0;
            for (size_t k = 0; k < units; ++k) {
                x += pdy ? dx[2 * (i + k)] : dx[i + k];
                if (pdy) y += dx[2 * (i + k) + 1];
            }
            // The first byte carries the whole advance and the others 0: units {6, 0} that become
            // four bytes give {6, 0, 0, 0}.
            for (int k = 0; k < len; ++k) {
                byteDx->push_back(k ? 0 : x);
                if (pdy) byteDx->push_back(k ? 0 : y);
            }
        }
        i += units;
    }
    return out;
}

} // namespace kvgdi::meta
