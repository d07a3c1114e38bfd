// Font look-up and measuring through the graphics layer: the font is made at
// a large measuring size and its metrics scaled to the record's height, so
// that small logical heights keep their precision.
#include "font_metrics.h"

#include "win/codepage.h"
#include "win/gdi_text.h"

#include <cmath>
#include <cstring>

namespace iepack {
namespace {
constexpr int kMeasureHeight = 2048;

// The cache key is the raw bytes of the normalised font description, so two requests share a font
// only if every remaining field is equal.
std::string keyOf(const LOGFONTA& lf)
{
    LOGFONTA k = lf;
    k.lfEscapement = k.lfOrientation = 0; // measured upright
    k.lfFaceName[LF_FACESIZE - 1] = 0;
    const size_t n = std::strlen(k.lfFaceName);
    // Bytes after the name's terminator may hold leftovers. They are cleared because the key
    // compares them too, and equal fonts would otherwise be made twice.
    std::memset(k.lfFaceName + n, 0, LF_FACESIZE - n);
    return std::string(reinterpret_cast<const char*>(&k), sizeof k);
}

UINT codePageOf(int charset)
{
    if (charset == DEFAULT_CHARSET || charset == OEM_CHARSET) return CP_UTF8;
    CHARSETINFO cs{};
    // With TCI_SRCCHARSET the first argument is the character set's value itself, passed in the
    // pointer, and not an address to read from.
    if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(charset)), &cs, TCI_SRCCHARSET))
        return cs.ciACP;
    return CP_UTF8;
}

// One UTF-8 sequence at p (n bytes left): its code and length; malformed
// bytes stand for U+FFFD one at a time.
DecodedChar utf8At(const unsigned char* p, size_t n)
{
    const unsigned c = p[0];
    // The lead byte's high bits give the length. A continuation byte or one from 0xF8 up gives 0
    // and counts as malformed.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || len > n) return {0xFFFD, 1};
    char32_t v = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return {0xFFFD, 1};
        // Each following byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        v = (v << 6) | (p[i] & 0x3F);
    }
    // The smallest code each length may hold, indexed by length. It rejects overlong forms such as
    // C0 80, which would decode to 0.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return {0xFFFD, 1};
    return {v, len};
}
} // namespace

FontCache::FontCache() : dc_(CreateCompatibleDC(nullptr)) {}

FontCache::~FontCache()
{
    // A font cannot be deleted while it is selected into a device context, so a stock font
    // replaces it before the loop.
    if (dc_) SelectObject(dc_, GetStockObject(SYSTEM_FONT));
    for (auto& [key, e] : fonts_)
        if (e.font) DeleteObject(e.font);
    if (dc_) DeleteDC(dc_);
}

// Finds or makes the measuring font and leaves it selected in dc_, which advances() relies on. The
// reference stays valid as the cache grows, since map nodes do not move.
FontCache::Entry& FontCache::entry(const LOGFONTA& lf)
{
    const std::string key = keyOf(lf);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) {
        if (dc_ && it->second.font) SelectObject(dc_, it->second.font);
        return it->second;
    }
    Entry e;
    LOGFONTA m = lf;
    m.lfEscapement = m.lfOrientation = 0;
    m.lfFaceName[LF_FACESIZE - 1] = 0;
    // A height of 0 is a cell of 16 units.
    const double height = lf.lfHeight == 0 ? 16.0 : std::abs(static_cast<double>(lf.lfHeight));
    // The sign is kept because it changes the meaning: negative asks for an em height, positive
    // for a cell height including internal leading.
    m.lfHeight = lf.lfHeight < 0 ? -kMeasureHeight : kMeasureHeight;
    // The width grows by the same ratio as the height: width 8 at height 16 becomes 1024 at 2048.
    // Zero stays zero, so the mapper picks the natural width.
    m.lfWidth = lf.lfWidth == 0 ? 0 : static_cast<LONG>(std::lround(std::abs(lf.lfWidth) * kMeasureHeight / height));
    // For lfHeight -12 the scale is 12 / 2048, so a measured advance of 1024 comes back as 6
    // logical units.
    e.scale = height / kMeasureHeight;
    e.font = CreateFontIndirectA(&m);
    if (dc_ && e.font) {
        SelectObject(dc_, e.font);
        TEXTMETRICA tm{};
        if (GetTextMetricsA(dc_, &tm)) {
            e.m.ascent = tm.tmAscent * e.scale;
            e.m.descent = tm.tmDescent * e.scale;
            e.m.em = lf.lfHeight < 0 ? height : (tm.tmHeight - tm.tmInternalLeading) * e.scale;
        }
        char face[LF_FACESIZE * 4] = {};
        if (GetTextFaceA(dc_, sizeof face, face) > 0) e.m.face = face;
        e.m.charset = GetTextCharset(dc_);
    }
    if (e.m.em <= 0) { // no font at all: keep text measurable
        e.m.em = height;
        e.m.ascent = height * 0.8;
        e.m.descent = height * 0.2;
    }
    if (e.m.face.empty()) e.m.face = lf.lfFaceName[0] ? lf.lfFaceName : "sans-serif";
    return fonts_.emplace(key, e).first->second;
}

const FontMeasure& FontCache::measure(const LOGFONTA& lf)
{
    return entry(lf).m;
}

std::vector<double> FontCache::advances(const LOGFONTA& lf, const char* text, size_t n)
{
    Entry& e = entry(lf);
    std::vector<double> out(n, 0.0);
    // Without a font or text the advances stay zero, one per byte. The length check protects the
    // cast to INT below.
    if (!n || !dc_ || !e.font || n > INT32_MAX) return out;
    std::vector<INT> ends(n, 0);
    SIZE size{};
    if (!GetTextExtentExPointA(dc_, text, static_cast<INT>(n), 0, nullptr, ends.data(), &size)) return out;
    INT prev = 0;
    for (size_t i = 0; i < n; ++i) {
        // The layer returns running totals from the start of the text; the difference to the
        // previous one is the single advance. Totals of 1000, 1000 and 2200 give 1000, 0 and 1200
        // before scaling.
        out[i] = (ends[i] - prev) * e.scale;
        prev = ends[i];
    }
    return out;
}

// The byte counts of the returned characters add up to n, malformed bytes included, so a caller
// can step through the result of advances() alongside.
std::vector<DecodedChar> FontCache::decode(const LOGFONTA& lf, const char* text, size_t n)
{
    const FontMeasure& m = entry(lf).m;
    std::vector<DecodedChar> out;
    out.reserve(n);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const UINT cp = m.charset == SYMBOL_CHARSET ? 0 : codePageOf(m.charset);
    for (size_t i = 0; i < n;) {
        if (cp == 0) { // symbol faces: the byte is the code
            out.push_back({p[i], 1});
            ++i;
            continue;
        }
        if (cp == CP_UTF8) {
            const DecodedChar c = utf8At(p + i, n - i);
            out.push_back(c);
            i += c.bytes;
            continue;
        }
        WCHAR w[2] = {};
        size_t len = 1;
        // A single byte is tried first. The flag makes a lone lead byte fail instead of yielding a
        // substitute, and only then are two bytes tried.
        int got = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text + i, 1, w, 2);
        if (got <= 0 && i + 1 < n) {
            len = 2;
            got = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text + i, 2, w, 2);
        }
        if (got <= 0) {
            // Only one byte is consumed, so the next one gets its own chance to start a character.
            out.push_back({0xFFFD, 1});
            ++i;
            continue;
        }
        char32_t c = w[0];
        // Two UTF-16 units that form a surrogate pair are joined into one code: D840 DC00 becomes
        // 0x20000.
        if (got == 2 && w[0] >= 0xD800 && w[0] < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000)
            c = 0x10000 + ((static_cast<char32_t>(w[0]) - 0xD800) << 10) + (w[1] - 0xDC00);
        out.push_back({c, len});
        i += len;
    }
    return out;
}

} // namespace iepack
