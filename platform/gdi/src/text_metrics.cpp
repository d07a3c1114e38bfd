// Measuring with the selected font: text and outline metrics, character
// widths, ABC widths, text extents; text alignment and character extra.
#include "dc_state.h"
#include "gdi_handles.h"
#include "text_internal.h"

#include FT_BBOX_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace kvgdi::text {

// Gives the box of an outline in whole and fractional pixels, y up, from points held in 16.16. It
// returns false and leaves the four outputs unset for an empty outline or when FreeType reports an
// error, and abcOf treats both as a glyph without ink.
bool outlineBounds(Outline& o, double* x0, double* y0, double* x1, double* y1)
{
    if (o.empty()) return false;
    // In 26.6 for the bounding-box code, which squares coordinates.
    Outline q = o;
    // Dropping ten bits turns 16.16 into 26.6: 1.5 pixels goes from 98304 to 96, and the division
    // by 64 below brings back 1.5. This works on the copy, so the caller's outline keeps its full
    // precision.
    for (FT_Vector& p : q.points) {
        p.x >>= 10;
        p.y >>= 10;
    }
    FT_Outline v = q.view();
    FT_BBox b;
    if (FT_Outline_Get_BBox(&v, &b)) return false;
    *x0 = b.xMin / 64.0;
    *y0 = b.yMin / 64.0;
    *x1 = b.xMax / 64.0;
    *y1 = b.yMax / 64.0;
    return true;
}

} // namespace kvgdi::text

using namespace kvgdi;
using namespace kvgdi::text;

namespace {

// Runs f on the DC and its realized font with the engine mutex held, or returns fail when the
// handle has no DC. The mutex is not recursive, so f must not call anything that takes it again,
// such as extent or another withFont.
template <class T, class F>
T withFont(HDC hdc, T fail, F&& f)
{
    DcPtr dc = lookupDc(hdc);
    if (!dc) return fail;
    RealizedPtr font = fontOf(*dc);
    std::lock_guard<std::mutex> g(engineMutex());
    return f(*dc, *font);
}

// Tells whether a style name adds nothing to the family name, ignoring case. Only the whole name
// counts, so "book" matches and "Book Italic" does not.
bool isRegularFaceStyle(const std::string& style)
{
    return strcasecmp(style.c_str(), "Regular") == 0 || strcasecmp(style.c_str(), "Book") == 0 ||
           strcasecmp(style.c_str(), "Normal") == 0 || strcasecmp(style.c_str(), "Roman") == 0;
}

// Splits the advance of a glyph into A, B and C so that they add up to it. With an advance of 10
// and ink from 0.6 to 8.2, A is 0, B is 9 and C is 1. Callers hold the engine mutex.
void abcOf(Realized& f, unsigned glyph, ABC* abc)
{
    const int advance = f.advanceOfGlyph(glyph);
    Outline o = f.outline(glyph, false);
    double x0, y0, x1, y1;
    // A glyph without ink, such as a space, has its whole advance put into C, which keeps the sum
    // right.
    if (!outlineBounds(o, &x0, &y0, &x1, &y1)) {
        *abc = ABC{0, 0, advance};
        return;
    }
    // Rounding outwards on both sides keeps partly covered pixels inside B.
    const int a = static_cast<int>(std::floor(x0));
    const int right = static_cast<int>(std::ceil(x1));
    abc->abcA = a;
    abc->abcB = static_cast<UINT>(std::max(0, right - a));
    // C is negative when the ink runs past the advance: with an advance of 8 and ink from -1 to
    // 10, B is 11 and C is -2.
    abc->abcC = advance - a - static_cast<int>(abc->abcB);
}

// The common body of the three extent calls. Only size is required; fit and dx may be null. An
// empty string measures zero wide but still has the font's height.
BOOL extent(HDC hdc, LPCSTR text, INT count, INT maxExtent, LPINT fit, LPINT dx, LPSIZE size)
{
    if (count < 0 || (count > 0 && !text) || !size) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DcPtr dcp = lookupDc(hdc);
    if (!dcp) return FALSE;
    const RealizedPtr font = fontOf(*dcp);
    // Measured as ExtTextOutA draws: with the fonts substituted for missing characters.
    GlyphRun run;
    // Shaping runs before the engine mutex is taken, the same order as in ExtTextOutA. The
    // character extra goes in here because no later step adds it.
    shapeRunWithFallback(font, text, count, dcp->s.charExtra, run);
    {
        std::lock_guard<std::mutex> g(engineMutex());
        const Realized& f = *font;
        int x = 0, fits = 0;
        bool over = false;
        for (size_t i = 0; i < run.chars.size(); ++i) {
            x += run.advances[i];
            const TextChar& c = run.chars[i];
            // Each byte of a character gets the position after the whole character: two bytes at
            // position 3 that end at x = 40 set dx[3] and dx[4] to 40.
            if (dx)
                for (int k = 0; k < c.len; ++k) dx[c.pos + k] = x;
            // Once the limit is passed it stays passed, even if a negative advance brings x back.
            // Three advances of 10 against a limit of 25 give a fit of 2. The fit counts bytes and
            // ends on a character boundary.
            over = over || x > maxExtent;
            if (!over) fits = c.pos + c.len;
        }
        if (fit) *fit = fits;
        // The size covers the whole string, also the part beyond maxExtent, and its height is that
        // of the selected font even where substitutes supply glyphs.
        size->cx = x;
        size->cy = f.tm.tmHeight;
        return TRUE;
    }
}

} // namespace

KV_EXTERN_C
{
    KV_EXPORT BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm)
    {
        if (!tm) return FALSE;
        return withFont(hdc, FALSE, [tm](Dc&, Realized& f) -> BOOL {
            *tm = f.tm;
            return TRUE;
        });
    }

    KV_EXPORT UINT WINAPI GetOutlineTextMetricsA(HDC hdc, UINT size, LPOUTLINETEXTMETRICA otm)
    {
        // A null otm asks for the size needed, so callers can call twice: once to allocate, once
        // to fill. Zero means no DC or a font without a face.
        return withFont(hdc, 0u, [&](Dc&, Realized& f) -> UINT {
            if (!f.face) return 0u;
            const FaceInfo& info = *f.info;
            const SfntMetrics& m = info.metrics;
            std::string family = f.faceName, face = info.fullName;
            // When the font goes by a name other than its file's family, the face name is rebuilt
            // from that name: style "Bold" gives the name followed by " Bold", while "Regular"
            // gives the name alone.
            if (family != info.family) face = isRegularFaceStyle(info.style) ? family : family + " " + info.style;
            const std::string names[4] = {family, face, info.style, info.uniqueName};
            UINT need = sizeof(OUTLINETEXTMETRICA);
            for (const auto& n : names) need += static_cast<UINT>(n.size() + 1);
            if (!otm) return need;

            // The block is built whole in zeroed scratch memory, so a short caller's buffer can
            // receive just its front part.
            std::vector<char> block(need, 0);
            auto* o = reinterpret_cast<OUTLINETEXTMETRICA*>(block.data());
            const double sx = f.sx, sy = f.sy;
            auto X = [sx](double v) { return static_cast<int>(roundPx(v * sx)); };
            auto Y = [sy](double v) { return static_cast<int>(roundPx(v * sy)); };
            o->otmSize = need;
            o->otmTextMetrics = f.tm;
            o->otmPanoseNumber = m.panose;
            // Two bits come from the font file; the others describe the font as realized, so
            // italic at weight 700 adds 0x01 and 0x20.
            UINT sel = m.fsSelection & 0x0C; // negative, outlined
            if (f.tm.tmItalic) sel |= 0x01;
            if (f.lf.lfUnderline) sel |= 0x02;
            if (f.lf.lfStrikeOut) sel |= 0x10;
            if (f.tm.tmWeight >= FW_SEMIBOLD) sel |= 0x20;
            o->otmfsSelection = sel;
            o->otmfsType = m.fsType;
            o->otmsCharSlopeRise = m.caretRise;
            o->otmsCharSlopeRun = m.caretRun;
            o->otmItalicAngle = m.italicAngle;
            o->otmEMSquare = static_cast<UINT>(m.upem);
            o->otmAscent = Y(m.typoAscender);
            o->otmDescent = Y(m.typoDescender);
            // Unsigned fields are held at zero or more, since a negative value would wrap to a
            // huge one.
            o->otmLineGap = static_cast<UINT>(std::max(0, Y(m.typoLineGap)));
            o->otmsCapEmHeight = static_cast<UINT>(std::max(0, Y(m.capHeight)));
            o->otmsXHeight = static_cast<UINT>(std::max(0, Y(m.xHeight)));
            // Font units have y upwards, so yMax becomes the top and yMin the bottom.
            o->otmrcFontBox = RECT{X(m.bbox.xMin), Y(m.bbox.yMax), X(m.bbox.xMax), Y(m.bbox.yMin)};
            o->otmMacAscent = Y(m.hheaAscender);
            o->otmMacDescent = Y(m.hheaDescender);
            o->otmMacLineGap = static_cast<UINT>(std::max(0, Y(m.hheaLineGap)));
            o->otmusMinimumPPEM = static_cast<UINT>(m.lowestRecPPEM);
            o->otmptSubscriptSize = POINT{X(m.subXSize), Y(m.subYSize)};
            o->otmptSubscriptOffset = POINT{X(m.subXOffset), Y(m.subYOffset)};
            o->otmptSuperscriptSize = POINT{X(m.supXSize), Y(m.supYSize)};
            o->otmptSuperscriptOffset = POINT{X(m.supXOffset), Y(m.supYOffset)};
            // Line thicknesses are at least one pixel, or they would round to nothing at small
            // sizes.
            o->otmsStrikeoutSize = static_cast<UINT>(std::max(1, Y(m.strikeoutSize)));
            o->otmsStrikeoutPosition = Y(m.strikeoutPosition);
            o->otmsUnderscoreSize = std::max(1, Y(m.underlineThickness));
            o->otmsUnderscorePosition = Y(m.underlinePosition);
            size_t at = sizeof(OUTLINETEXTMETRICA);
            // The order must match names above: otmpFullName receives the unique name.
            PSTR* fields[4] = {&o->otmpFamilyName, &o->otmpFaceName, &o->otmpStyleName, &o->otmpFullName};
            for (int i = 0; i < 4; ++i) {
                *fields[i] = reinterpret_cast<PSTR>(at); // an offset, as the structure travels
                std::memcpy(block.data() + at, names[i].c_str(), names[i].size() + 1);
                at += names[i].size() + 1;
            }
            // The return value tells how many bytes were written. The string offsets count from
            // the start of the full block even when it is cut short.
            const UINT n = std::min(size, need);
            std::memcpy(otm, block.data(), n);
            return n;
        });
    }

    KV_EXPORT BOOL WINAPI GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths)
    {
        if (!widths || first > last) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return withFont(hdc, FALSE, [&](Dc&, Realized& f) -> BOOL {
            // The end is tested after the body, so a last code of 0xFFFFFFFF stops the loop
            // instead of wrapping to zero. The caller's array needs last - first + 1 entries.
            for (UINT c = first;; ++c) {
                widths[c - first] = f.advanceOf(f.cp->ofCode(c));
                if (c == last) break;
            }
            return TRUE;
        });
    }

    KV_EXPORT BOOL WINAPI GetCharWidthA(HDC hdc, UINT first, UINT last, LPINT widths)
    {
        return GetCharWidth32A(hdc, first, last, widths);
    }

    KV_EXPORT BOOL WINAPI GetCharABCWidthsA(HDC hdc, UINT first, UINT last, LPABC abc)
    {
        if (!abc || first > last) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return withFont(hdc, FALSE, [&](Dc&, Realized& f) -> BOOL {
            for (UINT c = first;; ++c) {
                abcOf(f, f.glyphOf(f.cp->ofCode(c)), &abc[c - first]);
                if (c == last) break;
            }
            return TRUE;
        });
    }

    KV_EXPORT BOOL WINAPI GetCharABCWidthsW(HDC hdc, UINT first, UINT last, LPABC abc)
    {
        if (!abc || first > last) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        DcPtr dc = lookupDc(hdc);
        if (!dc) return FALSE;
        const RealizedPtr font = fontOf(*dc);
        for (UINT c = first;; ++c) {
            // Each character in the font that has its glyph.
            const RealizedPtr f = fontForChar(font, static_cast<char32_t>(c));
            // The lock is taken anew for each character because fontForChar runs outside it, which
            // is also why withFont is not used here.
            std::lock_guard<std::mutex> g(engineMutex());
            abcOf(*f, f->glyphOf(static_cast<char32_t>(c)), &abc[c - first]);
            if (c == last) break;
        }
        return TRUE;
    }

    KV_EXPORT DWORD WINAPI GetGlyphIndicesA(HDC hdc, LPCSTR text, INT count, LPWORD indices, DWORD flags)
    {
        if (count < 0 || (count > 0 && (!text || !indices))) {
            setLastError(ERROR_INVALID_PARAMETER);
            return GDI_ERROR;
        }
        return withFont(hdc, GDI_ERROR, [&](Dc& dc, Realized& f) -> DWORD {
            if (count == 0) return 0;
            GlyphRun run;
            // Only the selected font is used, without substitutes, because an index has meaning
            // only within its own font.
            shapeRun(f, text, count, dc.s.charExtra, run);
            const WORD missing = (flags & GGI_MARK_NONEXISTING_GLYPHS) ? WORD(0xFFFF) : WORD(0);
            for (size_t i = 0; i < run.glyphs.size(); ++i)
                indices[i] = run.glyphs[i] && run.glyphs[i] <= 0xFFFF ? WORD(run.glyphs[i]) : missing;
            // This can be less than count, as one character may take several bytes.
            return static_cast<DWORD>(run.glyphs.size());
        });
    }

    KV_EXPORT BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, INT count, LPSIZE size)
    {
        // The limit of 0 has no effect, because no fit is asked for.
        return extent(hdc, text, count, 0, nullptr, nullptr, size);
    }

    KV_EXPORT BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR text, INT count, LPSIZE size)
    {
        return extent(hdc, text, count, 0, nullptr, nullptr, size);
    }

    KV_EXPORT BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR text, INT count, INT maxExtent, LPINT fit, LPINT dx,
                                                LPSIZE size)
    {
        return extent(hdc, text, count, maxExtent, fit, dx, size);
    }

    KV_EXPORT UINT WINAPI SetTextAlign(HDC hdc, UINT align)
    {
        DcPtr dc = lookupDc(hdc);
        if (!dc) return GDI_ERROR;
        const UINT old = dc->s.textAlign;
        dc->s.textAlign = align & TA_MASK;
        return old;
    }

    KV_EXPORT UINT WINAPI GetTextAlign(HDC hdc)
    {
        DcPtr dc = lookupDc(hdc);
        return dc ? dc->s.textAlign : GDI_ERROR;
    }

    KV_EXPORT INT WINAPI SetTextCharacterExtra(HDC hdc, INT extra)
    {
        DcPtr dc = lookupDc(hdc);
        // Negative extras are valid, so failure needs a value outside the useful range rather than
        // -1 or 0.
        if (!dc) return static_cast<INT>(0x80000000u);
        const INT old = dc->s.charExtra;
        dc->s.charExtra = extra;
        return old;
    }

    KV_EXPORT INT WINAPI GetTextCharacterExtra(HDC hdc)
    {
        DcPtr dc = lookupDc(hdc);
        return dc ? dc->s.charExtra : static_cast<INT>(0x80000000u);
    }
}
