// Kerning pairs of a face: its kern table, or the pair positioning of its
// GPOS "kern" feature through HarfBuzz when it has no kern table.
#include "dc_state.h"
#include "text_internal.h"

#include <hb-ot.h>
#include <hb.h>

#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <map>

namespace kvgdi::text {

namespace {

// Builds the kerning pairs of a face for one code page and hands them out through
// GetKerningPairsA. Character codes are turned into glyphs, amounts are found per glyph pair,
// either from the kern table's bytes or by shaping character pairs with HarfBuzz, and each glyph
// pair is then spread back over the codes that share its glyphs. The sorted list is cached in the
// face in font units, and scaling happens on the caller's copy. Reader reads big-endian values
// without bounds checks, so its users must call has first.
struct Reader {
    const uint8_t* d;
    size_t n;
    // Compares len with what is left instead of adding at + len, which could wrap. With n = 10, at
    // = 8 and len = 4 the test is 4 <= 2, so it fails.
    bool has(size_t at, size_t len) const { return at <= n && len <= n - at; }
    unsigned u16(size_t at) const { return static_cast<unsigned>(d[at] << 8 | d[at + 1]); }
    // The cast restores the sign: 0xFFCE becomes -50.
    int s16(size_t at) const { return static_cast<int16_t>(u16(at)); }
    uint32_t u32(size_t at) const { return static_cast<uint32_t>(u16(at)) << 16 | u16(at + 2); }
};

// Pairs of one format 0 subtable body (nPairs and the search fields first).
void readFormat0(const Reader& r, size_t body, size_t end, bool replace,
                 std::map<std::pair<unsigned, unsigned>, int>& acc)
{
    // The body starts with the pair count and three search fields, which are skipped because the
    // pairs are read in sequence. A shorter body adds nothing.
    if (!r.has(body, 8)) return;
    const unsigned count = r.u16(body);
    size_t at = body + 8;
    // The 16-bit subtable length overflows in large tables: the pairs may run
    // past it, but never past the table.
    end = std::max(end, at + static_cast<size_t>(count) * 6);
    // 11000 pairs take 66000 bytes, more than a 16-bit length can hold, so the count may extend
    // the end and the table size cuts it.
    end = std::min(end, r.n);
    // Each pair takes 6 bytes: left glyph, right glyph, signed value. A cut-off table ends at its
    // last whole pair.
    for (unsigned i = 0; i < count && at + 6 <= end; ++i, at += 6) {
        const auto key = std::make_pair(r.u16(at), r.u16(at + 2));
        const int v = r.s16(at + 4);
        // Later subtables add to earlier ones unless they override: -50 followed by -20 gives -70,
        // or -20 with replace.
        if (replace)
            acc[key] = v;
        else
            acc[key] += v;
    }
}

} // namespace

// The map collects the values across subtables, so a glyph pair appears once in the result,
// ordered by left and then right glyph. Null data counts as size 0 and gives an empty list.
std::vector<GlyphPair> parseKernTable(const uint8_t* data, size_t size)
{
    std::map<std::pair<unsigned, unsigned>, int> acc;
    const Reader r{data, data ? size : 0};
    if (!r.has(0, 4)) return {};
    if (r.u16(0) == 0) { // Microsoft: version 0, 16-bit counts
        const unsigned tables = r.u16(2);
        size_t at = 4;
        for (unsigned t = 0; t < tables && r.has(at, 6); ++t) {
            const unsigned length = r.u16(at + 2), coverage = r.u16(at + 4);
            const bool horizontal = coverage & 1, minimum = coverage & 2, cross = coverage & 4;
            // The high byte of coverage is the format, the low bits are flags. 0x0001 is read,
            // 0x0009 is read as an override, while 0x0003 (minimum values) and 0x0201 (format 2)
            // are skipped.
            if ((coverage >> 8) == 0 && horizontal && !minimum && !cross)
                readFormat0(r, at + 6, at + length, coverage & 8, acc);
            // A length below the 6-byte header cannot lead to a next subtable; a length of 0 would
            // read the same one again.
            if (length < 6) break;
            at += length;
        }
    } else if (r.has(0, 8) && r.u32(0) == 0x00010000u) { // Apple: 32-bit counts
        const uint32_t tables = r.u32(4);
        size_t at = 8;
        for (uint32_t t = 0; t < tables && r.has(at, 8); ++t) {
            const uint32_t length = r.u32(at);
            const unsigned coverage = r.u16(at + 4);
            // Here the format is in the low byte, and the top three bits mark vertical,
            // cross-stream and variation subtables, which are skipped. There is no override flag,
            // so values add up.
            if ((coverage & 0xFF) == 0 && !(coverage & 0xE000)) readFormat0(r, at + 8, at + length, false, acc);
            // Checked before at moves, so at stays within the table. The subtable has already been
            // read by then, and readFormat0 clamps to the table itself.
            if (length < 8 || length > r.n - at) break;
            at += length;
        }
    }
    std::vector<GlyphPair> out;
    // Values that cancel out, such as -50 and +50, leave no pair.
    for (const auto& [k, v] : acc)
        if (v) out.push_back({k.first, k.second, v});
    return out;
}

// Drops the reference made by Face::hbFace. HarfBuzz ignores a null pointer here.
void destroyHbFace(void* hb)
{
    hb_face_destroy(static_cast<hb_face_t*>(hb));
}

// Shapes each ordered pair of the covered characters and measures the shift, so the work grows
// with the square of their number: 200 characters mean 40000 shapings. chars must name a glyph
// once, or its pairs would be reported repeatedly.
std::vector<GlyphPair> gposPairs(Face& face, const std::vector<std::pair<char32_t, unsigned>>& chars)
{
    std::vector<GlyphPair> out;
    auto* hf = static_cast<hb_face_t*>(face.hbFace());
    if (!hf || chars.empty()) return out;
    // Only glyphs that the feature's lookups cover can take part.
    const hb_tag_t features[] = {HB_TAG('k', 'e', 'r', 'n'), HB_TAG_NONE};
    hb_set_t* lookups = hb_set_create();
    // The null script and language lists mean all of them, so kerning tied to a single script is
    // found as well.
    hb_ot_layout_collect_lookups(hf, HB_OT_TAG_GPOS, nullptr, nullptr, features, lookups);
    hb_set_t* covered = hb_set_create();
    // Starting from HB_SET_VALUE_INVALID makes hb_set_next return the first element. Only the
    // input glyphs of each lookup are collected, not its context.
    for (hb_codepoint_t l = HB_SET_VALUE_INVALID; hb_set_next(lookups, &l);)
        hb_ot_layout_lookup_collect_glyphs(hf, HB_OT_TAG_GPOS, l, nullptr, covered, nullptr, nullptr);
    hb_set_destroy(lookups);
    std::vector<std::pair<char32_t, unsigned>> use;
    for (const auto& c : chars)
        if (hb_set_has(covered, c.second)) use.push_back(c);
    hb_set_destroy(covered);
    if (use.empty()) return out;

    hb_font_t* font = hb_font_create(hf);
    const int upem = static_cast<int>(hb_face_get_upem(hf));
    hb_font_set_scale(font, upem, upem); // positions in font units
    // Kerning alone: the other default features stay off, so that the pair
    // keeps its two glyphs and nothing else moves them.
    static const char* const kOff[] = {"liga", "clig", "calt", "ccmp", "locl", "rlig", "mark", "mkmk", "curs", "dist"};
    std::vector<hb_feature_t> feats;
    // Value 0 switches a feature off, and the range from 0 to the largest unsigned covers the
    // whole buffer.
    for (const char* tag : kOff) feats.push_back({hb_tag_from_string(tag, 4), 0, 0, static_cast<unsigned>(-1)});
    feats.push_back({HB_TAG('k', 'e', 'r', 'n'), 1, 0, static_cast<unsigned>(-1)});
    hb_buffer_t* buf = hb_buffer_create();
    for (const auto& [ca, a] : use) {
        const int advA = hb_font_get_glyph_h_advance(font, a);
        for (const auto& [cb, b] : use) {
            // Clearing also resets the content type, script and direction, so they are set again
            // for each pair.
            hb_buffer_clear_contents(buf);
            hb_buffer_add(buf, ca, 0);
            hb_buffer_add(buf, cb, 1);
            hb_buffer_set_content_type(buf, HB_BUFFER_CONTENT_TYPE_UNICODE);
            hb_buffer_guess_segment_properties(buf);
            // Digits and punctuation alone belong to no script: take them
            // as Latin, where fonts keep their kerning.
            const hb_script_t script = hb_buffer_get_script(buf);
            if (script == HB_SCRIPT_INVALID || script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
                script == HB_SCRIPT_UNKNOWN)
                hb_buffer_set_script(buf, HB_SCRIPT_LATIN);
            // Overrides the guessed direction, so that right-to-left scripts also return their
            // glyphs in the order a, b that the check below expects.
            hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
            hb_shape(font, buf, feats.data(), static_cast<unsigned>(feats.size()));
            unsigned n = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
            // If shaping merged or replaced glyphs, the measured shift would belong to other
            // glyphs than a and b.
            if (n != 2 || info[0].codepoint != a || info[1].codepoint != b) continue;
            // How far the second glyph moves against the unkerned pair.
            const int amount = (pos[0].x_advance - advA) + pos[1].x_offset;
            // An advance of 550 against the plain 600, with no offset, gives -50.
            if (amount) out.push_back({a, b, amount});
        }
    }
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    return out;
}

void* Face::hbFace()
{
    if (!hb_) {
        // The HarfBuzz face is made on first use and kept. It holds its own reference to the blob,
        // so the local one can be dropped. An unreadable file yields an empty blob and thus a face
        // without lookups.
        hb_blob_t* blob = hb_blob_create_from_file(info_->file.c_str());
        hb_ = hb_face_create(blob, static_cast<unsigned>(info_->index));
        hb_blob_destroy(blob);
    }
    return hb_;
}

// The result is cached per code page, an empty one too, so the costly search runs once for each.
const std::vector<KERNINGPAIR>& Face::kerningPairs(const CodePage& cp)
{
    auto it = kerning_.find(cp.cp());
    if (it != kerning_.end()) return it->second;
    // The characters of the code page and their glyphs: single bytes, and
    // for UTF-8 the characters up to U+00FF as their packed bytes.
    std::multimap<unsigned, UINT> codesOf; // glyph -> codes
    std::map<unsigned, char32_t> charOf;   // glyph -> its first character
    // Glyph 0 means the font lacks the character. When two codes share a glyph, codesOf keeps
    // both, while charOf keeps the first character.
    auto add = [&](char32_t ch, UINT code) {
        if (const unsigned g = glyphOf(ch)) {
            codesOf.emplace(g, code);
            charOf.emplace(g, ch);
        }
    };
    for (int b = 0x20; b < 0x100; ++b) {
        const char32_t ch = cp.single(static_cast<BYTE>(b));
        if (ch != kNoChar && ch != 0x7F) add(ch, static_cast<UINT>(b));
    }
    // U+00E9 becomes 0xC3A9, its two UTF-8 bytes with the lead byte high. Starting at 0xA0 leaves
    // out the control characters.
    if (cp.utf8())
        for (char32_t c = 0xA0; c < 0x100; ++c) add(c, ((0xC0 | (c >> 6)) << 8) | (0x80 | (c & 0x3F)));
    std::vector<GlyphPair> pairs;
    FT_ULong length = 0;
    // With a null buffer FreeType reports just the table's length; the second call loads the
    // bytes.
    if (FT_Load_Sfnt_Table(ft_, TTAG_kern, 0, nullptr, &length) == 0 && length > 0) {
        std::vector<uint8_t> table(length);
        if (FT_Load_Sfnt_Table(ft_, TTAG_kern, 0, table.data(), &length) == 0)
            pairs = parseKernTable(table.data(), table.size());
    } else if (FT_IS_SFNT(ft_)) {
        std::vector<std::pair<char32_t, unsigned>> chars; // one character per glyph
        for (const auto& [g, ch] : charOf) chars.emplace_back(ch, g);
        pairs = gposPairs(*this, chars);
    }
    std::vector<KERNINGPAIR> out;
    for (const GlyphPair& p : pairs) {
        // Two codes on the left glyph and three on the right one give six pairs.
        auto [l0, l1] = codesOf.equal_range(p.left);
        for (auto l = l0; l != l1; ++l) {
            auto [r0, r1] = codesOf.equal_range(p.right);
            for (auto r = r0; r != r1; ++r)
                out.push_back({static_cast<WORD>(l->second), static_cast<WORD>(r->second), p.amount});
        }
    }
    std::sort(out.begin(), out.end(), [](const KERNINGPAIR& a, const KERNINGPAIR& b) {
        return a.wFirst != b.wFirst ? a.wFirst < b.wFirst : a.wSecond < b.wSecond;
    });
    return kerning_.emplace(cp.cp(), std::move(out)).first->second;
}

} // namespace kvgdi::text

using namespace kvgdi;
using namespace kvgdi::text;

KV_EXTERN_C
{
    KV_EXPORT DWORD WINAPI GetKerningPairsA(HDC hdc, DWORD count, LPKERNINGPAIR pairs)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return 0;
        RealizedPtr font = fontOf(*dc);
        // Held until the copy is done, because all refers to the cache inside the face.
        std::lock_guard<std::mutex> g(engineMutex());
        if (!font->face) return 0;
        const std::vector<KERNINGPAIR>& all = font->face->kerningPairs(*font->cp);
        // Without a buffer or a count the call reports how many pairs exist.
        if (!pairs || !count) return static_cast<DWORD>(all.size());
        const DWORD n = std::min<DWORD>(count, static_cast<DWORD>(all.size()));
        for (DWORD i = 0; i < n; ++i) {
            pairs[i] = all[i];
            // Scales the copy and leaves the cached amount in font units. At sx = 0.02 an amount
            // of -50 becomes -1, and -20 rounds to 0 but stays listed.
            pairs[i].iKernAmount = static_cast<int>(std::lround(all[i].iKernAmount * font->sx));
        }
        return n;
    }
}
