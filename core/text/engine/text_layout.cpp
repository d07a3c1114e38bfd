// The inside of Layout and Render: the frame, measuring with the fonts,
// line breaking along the base line, alignment and justification, vertical
// placement with the visibility tests, glyph placement on the path, and the
// render walk that draws, hit-tests or collects selection boxes.
#include "text_clusters.h"
#include "text_engine_impl.h"
#include "text_measures.h"

#include "kmf/document/text_frame.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/internal/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/path_measure.h"
#include "kmf/guids.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/internal/text/code_point_glyphs.h"
#include "kmf/interfaces/text_styles.h"
#include "kmf/records/styles.h"
#include "kmf/runtime/library.h"
#include "win/gdi.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kmf::text {

namespace {

constexpr double kPi = 3.14159265358979323846;

// PrepareFrame multiplies these signs rather than the coordinate differences, whose products could
// overflow a LONG.
int Sign(LONG v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Applies a first and b after it, so a chain of calls reads from the glyph outwards.
tagTRANSFORMMATRIX2D Then(const tagTRANSFORMMATRIX2D& a, const tagTRANSFORMMATRIX2D& b)
{
    tagTRANSFORMMATRIX2D out;
    mtCombineTransformMatrix2D(&out, &a, &b);
    return out;
}

tagTRANSFORMMATRIX2D Translate(double dx, double dy)
{
    return {1, 0, 0, 1, dx, dy};
}

tagTRANSFORMMATRIX2D Rotate(double t)
{
    tagTRANSFORMMATRIX2D m;
    mtMakeRotationMatrixRad(&m, nullptr, 0, 0, t);
    return m;
}

// (x, y) to (x + tan(-u) y, y).
tagTRANSFORMMATRIX2D ShearX(double u)
{
    return {1, 0, std::tan(-u), 1, 0, 0};
}

// (x, y) to (x, y + tan(u) x).
tagTRANSFORMMATRIX2D ShearY(double u)
{
    return {1, std::tan(u), 0, 1, 0, 0};
}

// A transform that collapses a one-inch square draws nothing visible.
bool Degenerate(const tagTRANSFORMMATRIX2D& m)
{
    // The determinant is the factor by which areas grow. A scale of 0.00001 both ways leaves the
    // square about 0.06 square units and counts as degenerate; 0.0001 leaves about 6.5 and
    // doesn't. The finite test comes first because a NaN would fail the comparison and pass as
    // usable.
    const double det = m.eM11 * m.eM22 - m.eM12 * m.eM21;
    return !std::isfinite(det) || std::fabs(det) * 25400.0 * 25400.0 < 1.0;
}

POINT Apply(const tagTRANSFORMMATRIX2D& m, double x, double y)
{
    // Points are row vectors, so eM21 carries y into x, and results are rounded to the nearest
    // unit.
    const double tx = x * m.eM11 + y * m.eM21 + m.eDx, ty = x * m.eM12 + y * m.eM22 + m.eDy;
    return POINT{LONG(std::lround(tx)), LONG(std::lround(ty))};
}

// Reverses the first line of a pack in place, segment types included.
void ReverseFirstLine(tagMEGAPACK* pack)
{
    tagMEGAPACKLINE* line = mpplMegaPackLine(pack, 0);
    if (!line || line->nPoints < 2) return;
    const int n = line->nPoints;
    POINT* pts = mpplMegaPackLinePoints(pack, 0);
    INT* types = mpplMegaPackLineTypes(pack, 0);
    std::vector<INT> out(size_t(n), MPT_LINE);
    // A segment's type stands at its starting point, so reversing the points alone would attach
    // types to the wrong segments. The segment from i to i + len starts at n - 1 - (i + len)
    // afterwards. With five points, BEZIER CONTROL1 CONTROL2 LINE END becomes LINE BEZIER CONTROL1
    // CONTROL2 END.
    for (int i = 0; i < n - 1;) {
        // A curve needs its two control points and an end point inside the line; a cut-off one is
        // treated as a straight segment.
        const bool bezier = types[i] == MPT_BEZIER && i + 3 < n;
        const int len = bezier ? 3 : 1;
        const int start = n - 1 - (i + len);
        out[size_t(start)] = bezier ? MPT_BEZIER : MPT_LINE;
        if (bezier) {
            out[size_t(start + 1)] = MPT_CONTROL1;
            out[size_t(start + 2)] = MPT_CONTROL2;
        }
        i += len;
    }
    out[size_t(n - 1)] = MPT_END;
    std::reverse(pts, pts + n);
    std::copy(out.begin(), out.end(), types);
}

} // namespace

LONG CTextEngine::ParagraphAlignment(size_t record) const
{
    // Alignment 0, the start of the line, stands in when the record, its style or the paragraph
    // interface is missing.
    if (record >= m_paras.size() || m_paras[record] == -1 || !m_styles) return 0;
    IMorParagraphStyle* p = nullptr;
    if (FAILED(m_styles->GetStyle(m_paras[record], reinterpret_cast<void**>(&p), IID_IMorParagraphStyle)) || !p)
        return 0;
    const LONG a = LONG(p->GetEffectiveFlags() & 15u);
    p->Release();
    return a;
}

float CTextEngine::ParagraphSpacing(size_t record) const
{
    if (record >= m_paras.size() || m_paras[record] == -1 || !m_styles) return 1.0f;
    IMorParagraphStyle* p = nullptr;
    if (FAILED(m_styles->GetStyle(m_paras[record], reinterpret_cast<void**>(&p), IID_IMorParagraphStyle)) || !p)
        return 1.0f;
    const float f = p->GetEffectiveLineSpacing();
    p->Release();
    // The factor is multiplied into line heights that are converted to LONG, so an infinite or NaN
    // value is replaced by 1.
    return std::isfinite(f) ? f : 1.0f;
}

void CTextEngine::PrepareFrame()
{
    // The working flags start afresh from the placement on each call. Further down the mirrored
    // bit is toggled, and Relayout may rewrite the reference line; on a kept copy, a second toggle
    // would undo the first.
    m_flags = m_place.dwFlags;
    if (m_dc) {
        DWORD flags = 0;
        if (SUCCEEDED(m_dc->GetFlags(&flags)) && (flags & 0xFFu)) m_flags |= TEXTPLACE_OUTLINES;
    }
    m_place.lpPath = m_path;
    textPrepareFrameMatrix(&m_place, &m_frame, &m_uniform, &m_scale, &m_angle);
    m_mirrored = FALSE;
    m_width = 0;
    if (!m_path) return;
    // Frame text is laid out in the frame's own coordinates, and m_frame is applied at drawing
    // time. Otherwise the path itself is mapped through m_frame here, and the glyph positions need
    // no further mapping.
    if (m_flags & TEXTPLACE_FRAME_TEXT) {
        m_downX = 0.0;
        m_downY = 1.0;
        m_height = m_place.nHeight;
    } else {
        // The down vector is the mapped vertical axis brought to length 1. The long probe of
        // 254000 units keeps the rounding in Apply small against its length; if it collapses to
        // nothing, straight down is used.
        const POINT a = Apply(m_frame, 0, 0), b = Apply(m_frame, 0, 254000);
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
        const LONG len = LONG(std::sqrt(dx * dx + dy * dy));
        m_downX = len ? dx / len : 0.0;
        m_downY = len ? dy / len : 1.0;
        CMegaPackView view(m_path);
        // A path that cannot be mapped leaves the frame as it is; the lines
        // then have no room (W = 0) and wrap per character.
        if (!view.ok() || FAILED(mtTransformMegalineInplace(view.get(), &m_frame))) return;
        // The frame height is the distance from the origin to the height end point, so differences
        // of 300 and 400 give 500.
        const double hx = double(m_place.ptHeightEnd.x) - m_place.ptOrigin.x;
        const double hy = double(m_place.ptHeightEnd.y) - m_place.ptOrigin.y;
        m_height = LONG(std::sqrt(hx * hx + hy * hy));
    }
    // A flipped text runs along the path from its other end. This must come before the glyph
    // placement in Relayout, which reads points and angles from the path as it then stands.
    if (m_flags & TEXTPLACE_FLIPPED) ReverseFirstLine(m_path);
    if (!(m_flags & TEXTPLACE_FRAME_TEXT)) {
        const POINT p0 = m_place.ptOrigin, p1 = m_place.ptBaseEnd, p3 = m_place.ptHeightEnd;
        // The sign tells on which side of the base the height points. A base to the right with the
        // height downwards gives 1; with the height upwards it gives -1, and the frame is
        // mirrored. Toggling the bit lets a mirrored frame and a mirrored placement cancel out.
        const int s = Sign(p1.x - p0.x) * Sign(p3.y - p0.y) - Sign(p1.y - p0.y) * Sign(p3.x - p0.x);
        if (s < 0) {
            m_mirrored = TRUE;
            m_flags ^= TEXTPLACE_MIRRORED;
        }
    }
    CMegaPackView view(m_path);
    // The line width is the length of the path, measured after any mapping above.
    if (view.ok()) m_width = mpplLength(view.get());
}

// Finds where each character starts along the path, from 0 at the path's start. Mode 1 sets the
// line against the end, 3 centres it, 4 stretches its spaces and 0 leaves it at the start.
// Alignment 2 becomes 4, except on a paragraph's last line, which stays unstretched; values above
// 4 count as 0.
void CTextEngine::LinePositions(const TLine& line, std::vector<LONG>& x) const
{
    x.assign(size_t(line.count), 0);
    const LONG align = ParagraphAlignment(line.paragraph);
    int mode = align;
    if (mode > 4) mode = 0;
    if (mode == 2) mode = (line.flags & LINE_ENDS_PARAGRAPH) ? 0 : 4;
    // V: the width without trailing spaces and control characters.
    LONG V = 0;
    {
        bool seen = false;
        // The list has no access by index, so pointers are gathered once for the walks in both
        // directions.
        std::vector<const TChar*> chars;
        chars.reserve(size_t(line.count));
        CharIt it = line.first;
        for (int i = 0; i < line.count; ++i, ++it) chars.push_back(&*it);
        // Going backwards, nothing is added until the first visible character turns up. Two
        // letters of 100 followed by two spaces of 50 give V = 200, so in a width of 300 end
        // alignment starts at 100 and the spaces hang over.
        for (int i = line.count - 1; i >= 0; --i) {
            if (chars[size_t(i)]->code > 32) seen = true;
            if (seen) V += chars[size_t(i)]->advance + chars[size_t(i)]->kerning;
        }
        LONG start = 0;
        LONG extra = 0;
        int lastWord = -1;
        for (int i = 0; i < line.count; ++i)
            if (chars[size_t(i)]->code > 32) lastWord = i;
        if (mode == 1) start = m_width - V;
        if (mode == 3) start = (m_width - V) / 2;
        if (mode == 4) {
            int spaces = 0;
            // Spaces after the last word are not counted, as stretching them would leave the word
            // short of the edge. The division drops its remainder: W = 1000, V = 900 and three
            // spaces give 33 each, and the line ends one unit early.
            for (int i = 0; i < lastWord; ++i)
                if (chars[size_t(i)]->code == 32) ++spaces;
            extra = spaces ? (m_width - V) / spaces : 0;
        }
        LONG pos = start;
        for (int i = 0; i < line.count; ++i) {
            x[size_t(i)] = pos;
            pos += chars[size_t(i)]->advance + chars[size_t(i)]->kerning;
            // The extra goes in after the space, so the space keeps its own position and the next
            // character moves.
            if (mode == 4 && chars[size_t(i)]->code == 32 && i < lastWord) pos += extra;
        }
    }
}

// Rebuilds the lines in four passes: measuring, breaking, vertical placement and glyph placement.
// It needs the width, height, flags and path left by PrepareFrame. Old lines go first, so line
// numbers held elsewhere are stale afterwards, while character iterators stay good.
void CTextEngine::Relayout()
{
    m_lines.clear();
    m_total = 0;
    m_maxCount = 0;
    m_overflow = 0;
    if (m_chars.empty()) return;

    // Measuring: metrics once per change of style; a character's kerning
    // depends on its successor, so an unmeasured successor clears it.
    LONG lastStyle = -2;
    LONG h = 0, a = 0, d = 0, g = 0;
    IMorFontStyle* font = nullptr;
    TextMeasures measures(m_cache);
    for (CharIt it = m_chars.begin(); it != m_chars.end(); ++it) {
        TChar& c = *it;
        // Style -1 keeps the font and metrics of the characters before it. The start value -2
        // differs from -1 and from the ids in use, so the first real style loads its font.
        if (c.style != -1 && c.style != lastStyle) {
            lastStyle = c.style;
            font = Font(c.style);
            measures.Use(font);
            h = a = d = g = 0;
            if (font) {
                OUTLINETEXTMETRICA* otm = nullptr;
                void* handle = nullptr;
                if (SUCCEEDED(font->GetOutlineTextMetrics(&otm, &handle, m_cache)) && otm) {
                    const TEXTMETRICA& tm = otm->otmTextMetrics;
                    h = tm.tmHeight;
                    // If the outline metrics give no ascent, it is worked out from the text
                    // metrics without the internal leading. The descent is stored negative: a
                    // tmDescent of 80 becomes -80, which is why the formulas below subtract it.
                    a = otm->otmAscent ? LONG(otm->otmAscent) : tm.tmAscent - tm.tmInternalLeading;
                    d = -tm.tmDescent;
                    g = tm.tmInternalLeading + tm.tmExternalLeading;
                }
                font->ReleaseOutlineTextMetrics(handle, m_cache);
            }
        }
        CharIt next = std::next(it);
        if (next != m_chars.end() && !(next->flags & CHAR_MEASURED)) c.flags &= ~DWORD(CHAR_MEASURED);
        if (c.flags & CHAR_MEASURED) continue;
        c.flags |= CHAR_MEASURED;
        c.height = h;
        c.ascent = a;
        c.descent = d;
        // Control characters take no width but keep their height, so a paragraph holding nothing
        // but its mark still gets a line of normal height.
        if (c.code < 32) {
            c.advance = c.kerning = c.leading = 0;
            continue;
        }
        c.leading = g;
        c.advance = 0;
        c.kerning = 0;
        if (!font) continue;
        // A surrogate pair is measured as its code point on its first unit;
        // the second takes no room.
        if (IsLowSurrogate(c.code) && it != m_chars.begin() && IsHighSurrogate(std::prev(it)->code)) continue;
        if (IsHighSurrogate(c.code)) {
            ABC abc{};
            // The pair's width is the sum of its A, B and C widths. Without a low half, or without
            // a glyph, it stays 0.
            if (next != m_chars.end() && IsLowSurrogate(next->code) &&
                SUCCEEDED(MakeCodePointGlyph(font, CodePoint(c.code, next->code), nullptr, &abc)))
                c.advance = abc.abcA + LONG(abc.abcB) + abc.abcC;
            continue;
        }
        LONG advance = 0;
        if (measures.Advance(c.code, &advance)) c.advance = advance;
        int amount = 0;
        // Pairs are kerned within one style id; across a change of style the kerning stays 0.
        if (next != m_chars.end() && next->style == c.style && measures.Kerning(c.code, next->code, &amount))
            c.kerning = amount;
    }

    // Line breaking.
    size_t record = 0;
    float spacing = ParagraphSpacing(record);
    CharIt start = m_chars.begin();
    const CharIt end = m_chars.end();
    const CharIt lastChar = std::prev(end);
    // Each turn takes one line from start to stop inclusive, and the next begins right after stop.
    // As stop is never before start, the loop moves on by at least one character even when the
    // width is 0.
    while (start != end) {
        CharIt stop = start; // last character of the line
        bool endsParagraph = false;
        bool done = false;
        LONG S = 0;
        int count = 0;
        for (CharIt c = start; c != end; ++c) {
            const LONG w = c->advance, k = c->kerning;
            // With W = 1000 and S = 950, a character of 60 no longer fits. The kerning after it
            // counts as part of its width.
            if (S + w + k > m_width) {
                // A space that overflows stays on this line together with the spaces and control
                // characters after it, so the next line begins with a word. The run ends at a
                // mark, at the text's last character or before the next word: in "ab  cd"
                // overflowing at the first space, the line keeps both spaces and "cd" follows.
                if (c->code <= 32) {
                    CharIt r = c;
                    while (r->code <= 32 && r->code != kMark && r != lastChar) ++r;
                    if (r->code == kMark) {
                        stop = r;
                        endsParagraph = true;
                    } else if (r == lastChar && r->code <= 32) {
                        stop = r;
                        endsParagraph = true;
                    } else {
                        stop = std::prev(r);
                    }
                    done = true;
                    break;
                }
                // Back over the word to the last space before it.
                CharIt b = c;
                bool found = false;
                // In "ab cde" overflowing at e, this stops at the space; the line ends there and
                // "cde" moves down whole.
                while (b != start) {
                    --b;
                    if (b->code <= 32) {
                        found = true;
                        break;
                    }
                }
                // A word split where it overflows keeps its clusters whole.
                CharIt cluster = c;
                while (cluster != start && ContinuesCluster(m_chars, cluster)) --cluster;
                // If the space found is the line's very first character, breaking there would
                // leave a line with nothing but that space, so the word is split instead.
                if (found && b != start) {
                    stop = b;
                } else if (c == start) {
                    // A character wider than the whole path gets a line to itself.
                    stop = c;
                } else if (cluster != c && cluster != start) {
                    // The overflowing character belongs to a cluster that began later than the
                    // line, so the break goes in front of the whole cluster.
                    stop = std::prev(cluster);
                } else {
                    // This also takes a cluster that fills the line from its start: with no
                    // earlier place to break, it is split before the character that overflows.
                    stop = std::prev(c);
                }
                done = true;
                break;
            }
            S += w + k;
            ++count;
            stop = c;
            if (c->code == kMark) {
                endsParagraph = true;
                done = true;
                break;
            }
        }
        // The text ran out before the width did, so the rest forms the last line, which ends a
        // paragraph even without a mark.
        if (!done) {
            stop = lastChar;
            endsParagraph = true;
        }
        if (stop == lastChar) endsParagraph = true;
        TLine line;
        line.first = start;
        line.last = stop;
        line.count = int(std::distance(start, stop)) + 1;
        line.paragraph = record;
        // Metrics of the first tallest character; marks count only alone.
        const TChar* tallest = nullptr;
        CharIt it = start;
        for (int i = 0; i < line.count; ++i, ++it) {
            // The mark may carry a different style, so beside other characters it has no say in
            // the line's height.
            if (it->code == kMark && line.count > 1) continue;
            if (!tallest || it->height > tallest->height) tallest = &*it;
        }
        if (tallest) {
            line.ascent = tallest->ascent;
            line.descent = tallest->descent;
            // The spacing changes the advance, and the difference goes to the leading, above the
            // letters. Height 400, leading 50 and factor 1.5 give an advance of 600 and a leading
            // of 250; ascent and descent stay as they are.
            line.advance = LONG(tallest->height * spacing + 0.5f);
            line.leading = tallest->leading + line.advance - tallest->height;
        }
        m_total += line.advance;
        m_maxCount = std::max(m_maxCount, line.count);
        if (endsParagraph) line.flags |= LINE_ENDS_PARAGRAPH;
        try {
            line.positions.assign(size_t(line.count), POINT{0, 0});
            line.angles.assign(size_t(line.count), 0.0f);
            m_lines.push_back(std::move(line));
        } catch (const std::bad_alloc&) {
            // When memory runs out, breaking stops and the lines already stored are still placed.
            break;
        }
        if (endsParagraph && !m_paras.empty()) {
            // The records are used in a circle: three paragraphs over two records take 0, 1, 0.
            record = record + 1 < m_paras.size() ? record + 1 : 0;
            spacing = ParagraphSpacing(record);
        }
        start = std::next(stop);
    }

    // Vertical placement.
    DWORD ref = m_flags & TEXTPLACE_REFLINE_MASK;
    const DWORD valign = m_flags & TEXTPLACE_VALIGN_MASK;
    if (valign == TEXTPLACE_VALIGN_MIDDLE) {
        // Middle placement stacks by the descent line, drawing included.
        ref = 3;
        // ReferenceShift reads the reference line from m_flags, so the flags must change along
        // with ref, or the glyphs would hang from another line than the one stacked by.
        m_flags = (m_flags & ~TEXTPLACE_REFLINE_MASK) | 3u;
    }
    // True when the letters' tops point towards the top of the frame. A mirrored frame sets
    // m_mirrored and toggles the flag, so it cancels out here. The tests below use this to pick
    // whether ascent or descent faces each edge.
    const bool upright = (bool(m_flags & TEXTPLACE_FLIPPED) != bool(m_flags & TEXTPLACE_MIRRORED)) == bool(m_mirrored);
    // The distance from one line's reference line to the next one's. For base lines, a descent of
    // -80 followed by leading 50 and ascent 300 gives 430.
    auto step = [&](const TLine& p, const TLine& n) -> LONG {
        switch (ref) {
        case 1: return p.ascent + n.leading - p.descent;
        case 2: return (p.leading + p.ascent - p.descent) / 2 + (n.leading + n.ascent - n.descent) / 2;
        case 3: return n.leading + n.ascent - n.descent;
        default: return n.leading + n.ascent - p.descent;
        }
    };
    const LONG H = m_height;
    // Checks that the line's lower edge lies inside the height; touching it is already too much.
    // On the base line with D = -80 and H = 1000, offset 900 gives 980 and fits, while offset 920
    // gives 1000 and doesn't.
    auto bottomTest = [&](const TLine& l) -> bool {
        const LONG o = l.offset, L = l.advance, A = l.ascent, D = l.descent;
        switch (ref) {
        case 0: return upright ? o - D < H : o + A < H;
        case 1: return upright ? o + A - D < H : o < H;
        case 2: return upright ? o + L / 2 < H : o + L / 2 + A - L - D < H;
        case 3: return upright ? o < H : o + A - D < H;
        default: return false;
        }
    };
    // The counterpart at the upper edge, equally strict: on the base line an ascent of 300 at
    // offset 300 gives 0 and fails.
    auto topTest = [&](const TLine& l) -> bool {
        const LONG o = l.offset, L = l.advance, A = l.ascent, D = l.descent;
        switch (ref) {
        case 0: return upright ? o - A > 0 : o + D > 0;
        case 1: return upright ? o > 0 : o + D - A > 0;
        case 2: return upright ? o + L + D - L / 2 - A > 0 : o - L / 2 > 0;
        case 3: return upright ? o + D - A > 0 : o > 0;
        default: return false;
        }
    };
    // Notes the overflow and sets the line's visibility. A line that fails at the top isn't tested
    // at the bottom. With clipping off the overflow is still recorded, but the line shows.
    auto test = [&](TLine& l, bool top, bool bottom) {
        l.flags &= ~DWORD(LINE_VISIBLE);
        bool ok = true;
        if (top && !topTest(l)) {
            m_overflow |= TEXTOVERFLOW_TOP;
            ok = false;
        }
        if (ok && bottom && !bottomTest(l)) {
            m_overflow |= TEXTOVERFLOW_BOTTOM;
            ok = false;
        }
        if (ok || !m_clip) l.flags |= LINE_VISIBLE;
    };
    // The last line sits at the frame height and the others are stacked upwards from it, so the
    // top edge alone is tested.
    if (valign == TEXTPLACE_VALIGN_BOTTOM) {
        LONG offset = H;
        size_t rec = m_paras.empty() ? 0 : m_paras.size() - 1;
        for (size_t i = m_lines.size(); i-- > 0;) {
            TLine& l = m_lines[i];
            if (i + 1 < m_lines.size()) {
                offset -= step(l, m_lines[i + 1]);
                // Going up past a paragraph's end moves to the record before, wrapping from the
                // first to the last. Three paragraphs over two records thus take 1, 0, 1 here, and
                // the record set while breaking is overwritten, which decides the alignment in
                // LinePositions.
                if ((l.flags & LINE_ENDS_PARAGRAPH) && !m_paras.empty()) rec = rec ? rec - 1 : m_paras.size() - 1;
            }
            l.paragraph = rec;
            l.offset = offset;
            test(l, true, false);
        }
    } else if (valign == TEXTPLACE_VALIGN_MIDDLE) {
        // Offsets are descent lines here, so the advance is added before a line is placed. With H
        // = 1000 and two lines of 200 the block starts at 300 and the lines stand at 500 and 700.
        LONG offset = (H - m_total) / 2;
        // Letters that stand the other way round reach down from their line, so the first line
        // takes the block's top edge itself: 300 and 500 in the same example.
        bool skip = (bool(m_flags & TEXTPLACE_FLIPPED) != bool(m_flags & TEXTPLACE_MIRRORED)) != bool(m_mirrored);
        for (TLine& l : m_lines) {
            if (skip)
                skip = false;
            else
                offset += l.advance;
            l.offset = offset;
            test(l, true, true);
        }
    } else {
        // Offset 0 puts the first line's reference line on the path itself. With
        // TEXTPLACE_TOP_ON_PATH it moves down by what lies above that reference, so the line's top
        // meets the path: leading 50 and ascent 300 give a base line at 350.
        LONG offset = 0;
        if (!m_lines.empty() && (m_flags & TEXTPLACE_TOP_ON_PATH)) {
            const TLine& f = m_lines.front();
            switch (ref) {
            case 0: offset = f.leading + f.ascent; break;
            case 1: offset = f.leading; break;
            case 2: offset = (f.leading + f.ascent - f.descent) / 2; break;
            case 3: offset = f.leading + f.ascent - f.descent; break;
            default: break;
            }
        }
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (i) offset += step(m_lines[i - 1], m_lines[i]);
            m_lines[i].offset = offset;
            test(m_lines[i], false, true);
        }
    }

    // Glyph placement.
    if (m_flags & TEXTPLACE_MEASURE_ONLY) return;
    CMegaPackView view(m_path);
    if (!view.ok()) return;
    std::vector<LONG> x;
    std::vector<LONG> adv;
    for (TLine& l : m_lines) {
        LinePositions(l, x);
        adv.assign(size_t(l.count), 0);
        CharIt it = l.first;
        for (int i = 0; i < l.count; ++i, ++it) {
            adv[size_t(i)] = it->advance;
            // The path is sampled at the middle of each glyph, so on a curve the glyph turns by
            // the angle found there and not at its left edge.
            x[size_t(i)] += it->advance / 2;
        }
        mpplGeneratePointsOnMPPL(view.get(), x.data(), l.positions.data(), l.angles.data(), l.count);
        // The whole line moves by one vector, so on a curved path the lines are shifted copies of
        // the same curve.
        const LONG sx = LONG(l.offset * m_downX), sy = LONG(l.offset * m_downY);
        for (int i = 0; i < l.count; ++i) {
            const double t = l.angles[size_t(i)];
            POINT& p = l.positions[size_t(i)];
            // Along a straight line across the frame the cosine is 1 and the
            // sine 0, exactly.
            const double c = t == 0 ? 1.0 : std::cos(t), s = t == 0 ? 0.0 : std::sin(t);
            // From the middle back to the glyph's left end, half an advance against the direction
            // of the path: an advance of 200 at angle 0 moves x back by 100. The signs differ
            // because the path runs along (cos, -sin) in these coordinates.
            p.x -= LONG(c * adv[size_t(i)] / 2.0 + 0.5);
            p.y += LONG(s * adv[size_t(i)] / 2.0 + 0.5);
            p.x += sx;
            p.y += sy;
        }
    }
}

// How far the glyph's base line must move so that the chosen reference line falls on the line's
// position. With ascent 300, leading 50 and descent -80 this is 300 for the top, 135 for the
// middle and -80 for the descent line.
LONG CTextEngine::ReferenceShift(const TLine& line) const
{
    switch (m_flags & TEXTPLACE_REFLINE_MASK) {
    case 1: return line.ascent;
    case 2: return (line.ascent + line.leading - line.descent) / 2 + line.descent;
    case 3: return line.descent;
    default: return 0;
    }
}

// Builds the matrix from glyph coordinates outwards: reference shift, mirroring, orientation,
// position and, for frame text, the frame. The shift comes before the mirroring and turning, so it
// follows the letter's own vertical direction.
tagTRANSFORMMATRIX2D CTextEngine::GlyphTransform(const TLine& line, int index, LONG shift) const
{
    const double t = line.angles[size_t(index)];
    const double F = m_angle;
    const bool frameText = m_flags & TEXTPLACE_FRAME_TEXT;
    const bool flipped = m_flags & TEXTPLACE_FLIPPED;
    tagTRANSFORMMATRIX2D m = Translate(0, shift);
    if (m_flags & TEXTPLACE_MIRRORED) m = Then(m, tagTRANSFORMMATRIX2D{1, 0, 0, -1, 0, 0});
    switch (m_flags & TEXTPLACE_ORIENT_MASK) {
    case 0x000: m = Then(m, Rotate(t)); break;
    case TEXTPLACE_ORIENT_UPRIGHT:
        // Upright letters ignore the path angle t. A flipped text gets a half turn, and the
        // frame's angle is added here just when m_frame isn't applied at the end.
        if (flipped) m = Then(m, Rotate(kPi));
        if (!frameText) m = Then(m, Rotate(F));
        break;
    case TEXTPLACE_ORIENT_SHEAR_X:
        // Without frame text the glyph turns with the path only (t), as it
        // does with frame text: the frame's own angle is already in t there.
        if (frameText) {
            m = Then(m, ShearX(t));
            m = Then(m, Rotate(t));
        } else {
            m = Then(m, ShearX(t - F));
            m = Then(m, Rotate(t));
        }
        break;
    case TEXTPLACE_ORIENT_SHEAR_Y:
        if (flipped) m = Then(m, Rotate(kPi));
        if (frameText) {
            m = Then(m, ShearY(t));
        } else {
            // On a straight base line t equals F, so the shear vanishes and the frame's rotation
            // alone is left.
            m = Then(m, ShearY(t - F));
            m = Then(m, Rotate(F));
        }
        break;
    default: break;
    }
    const POINT& p = line.positions[size_t(index)];
    m = Then(m, Translate(p.x, p.y));
    // Frame text has its positions in frame coordinates, so the frame must come last and carry
    // shape and position together.
    if (frameText) m = Then(m, m_frame);
    return m;
}

// The glyph's black box through its transform and the mapper, filled on
// the context's device context with the white stock brush and pen: the
// glyph then stands on white whatever lies beneath.
void CTextEngine::WhiteBox(IMorFontStyle* font, WCHAR code, const tagTRANSFORMMATRIX2D& m, IMorMapper* mapper)
{
    HDC dc = nullptr;
    if (!font || !mapper || FAILED(m_dc->GetTarget(&dc, nullptr, nullptr, nullptr)) || !dc) return;
    RECT box{};
    if (FAILED(font->GetGlyphMetrics(code, nullptr, &box, m_cache))) return;
    // All four corners are mapped rather than two, because a turned or sheared glyph has a box
    // that is no longer an upright rectangle.
    POINT q[4] = {Apply(m, box.left, box.top), Apply(m, box.right, box.top), Apply(m, box.right, box.bottom),
                  Apply(m, box.left, box.bottom)};
    if (FAILED(mapper->MapPoints(q, q, 4, nullptr, nullptr, 0))) return;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
    Polygon(dc, q, 4);
    // The old objects go back into the device context, which belongs to the drawing context; the
    // stock brush and pen need no deleting.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

// Goes through the visible lines and splits them into runs of one style. A run is either sent to
// DrawGlyphs in one call or handled glyph by glyph as outlines, which hit testing also uses. It
// relies on the positions and angles left by Relayout. Drawing without an output returns S_FALSE,
// while hit testing needs no output.
HRESULT CTextEngine::RenderWalk(RenderMode mode)
{
    if (mode == RenderMode::Draw && !m_dc && !m_outlines && !m_styled) return S_FALSE;
    if (m_lines.empty()) return S_OK;
    const bool measureOnly = m_flags & TEXTPLACE_MEASURE_ONLY;
    const bool frameText = m_flags & TEXTPLACE_FRAME_TEXT;
    const DWORD orient = m_flags & TEXTPLACE_ORIENT_MASK;

    // Conditions of the whole pass that force outlines.
    bool passOutlines = mode != RenderMode::Draw || (m_flags & TEXTPLACE_OUTLINES) || (frameText && !m_uniform) ||
                        m_outlines || m_styled || (m_flags & TEXTPLACE_MIRRORED) ||
                        orient == TEXTPLACE_ORIENT_SHEAR_X || orient == TEXTPLACE_ORIENT_SHEAR_Y;
    IMorMapper* mapper = nullptr;
    // A property of the device or the mapper can rule out the fast path for the whole pass, before
    // a run is looked at.
    if (m_dc) {
        tagDEVICETYPE* device = nullptr;
        if (SUCCEEDED(m_dc->GetDeviceType(&device)) && device && (device->dwType & 0x200u)) passOutlines = true;
        // A mapper that turns or skews the axes cannot take the fast path.
        if (SUCCEEDED(m_dc->GetMapper(&mapper)) && mapper && !mtIsMappingAxisAligned(mapper)) passOutlines = true;
    }

    bool seenVisible = false;
    HRESULT result = S_OK;
    for (size_t li = 0; li < m_lines.size(); ++li) {
        TLine& line = m_lines[li];
        if (!(line.flags & LINE_VISIBLE)) {
            // Visible lines lie next to each other, so the first hidden one after them ends the
            // walk.
            if (seenVisible) break;
            continue;
        }
        seenVisible = true;
        if (measureOnly) continue;
        const LONG shift = ReferenceShift(line);
        // Runs of one style id; -1 continues the current run.
        int i = 0;
        CharIt it = line.first;
        while (i < line.count) {
            const int runStart = i;
            const CharIt runFirst = it;
            LONG style = it->style;
            ++i;
            ++it;
            // A run that starts with -1 takes the first real id it meets. Styles -1 7 -1 7 9 give
            // a run of four in style 7 and then one in style 9.
            while (i < line.count && (it->style == style || it->style == -1 || style == -1)) {
                if (style == -1) style = it->style;
                ++i;
                ++it;
            }
            const int runCount = i - runStart;
            LONG fill = -1, pen = -1;
            // Plain drawing gives each run fill id 3 and no pen, whatever its style refers to.
            if (m_plain) {
                fill = 3;
            } else if (m_styles && style != -1) {
                IMorStyle* s = nullptr;
                if (SUCCEEDED(m_styles->GetStyle(style, reinterpret_cast<void**>(&s), IID_IMorStyle)) && s) {
                    s->GetRef(1, &fill);
                    s->GetRef(2, &pen);
                    s->Release();
                }
            }
            // Text with neither fill nor pen has nothing to draw, yet a hit test still goes
            // through it.
            if (mode == RenderMode::Draw && fill == -1 && pen == -1) continue;
            IMorFontStyle* font = Font(style);
            if (!font) continue;
            // DrawGlyphs takes a single colour and no pen, so a stroked run needs outlines.
            bool outlines = passOutlines || pen != -1;
            tagCOLORDATALITE colour{};
            if (!outlines && m_styles) {
                IMorStyle* fs = nullptr;
                void* data = nullptr;
                if (FAILED(m_styles->GetStyle(fill, reinterpret_cast<void**>(&fs), IID_IMorStyle)) || !fs ||
                    FAILED(fs->GetData(&data)) || !data ||
                    static_cast<const tagMORFILLSTYLEDATA*>(data)->nType != FILL_SOLID) {
                    // A fill that isn't solid or can't be read has no single colour to hand over,
                    // so the run changes to outlines.
                    outlines = true;
                } else {
                    const auto* f = static_cast<const tagMORFILLSTYLEDATA*>(data);
                    colour.type = DWORD(f->solid.nType);
                    colour.value = f->solid.crValue;
                }
                // Type and colour were copied out before this release, so nothing refers to the
                // style's data afterwards.
                if (fs) fs->Release();
            }
            if (!outlines && mode == RenderMode::Draw && m_dc) {
                std::vector<POINT> pos(line.positions.begin() + runStart, line.positions.begin() + runStart + runCount);
                std::vector<float> ang(line.angles.begin() + runStart, line.angles.begin() + runStart + runCount);
                std::vector<WCHAR> codes;
                codes.reserve(size_t(runCount));
                CharIt c = runFirst;
                // A hidden character goes along as code 0 instead of being left out, which keeps
                // codes, positions and angles in step.
                for (int k = 0; k < runCount; ++k, ++c) codes.push_back((c->flags & CHAR_HIDDEN) ? 0 : c->code);
                bool negate = m_flags & TEXTPLACE_FLIPPED;
                if ((m_flags & TEXTPLACE_VALIGN_MASK) == TEXTPLACE_VALIGN_MIDDLE) negate = negate != bool(m_mirrored);
                tagTRANSFORMMATRIX2D m = Translate(0, negate ? -shift : shift);
                if (frameText) m = Then(m, m_frame);
                mtTransformPointInplace(pos.data(), UINT(pos.size()), &m);
                if (orient == TEXTPLACE_ORIENT_UPRIGHT) {
                    // Upright runs have one angle for all glyphs, in place of those taken from the
                    // path: the frame's angle unless the text is frame text, plus half a turn when
                    // flipped.
                    float base = (!frameText && std::fabs(m_angle) > 0.001f) ? m_angle : 0.0f;
                    if (m_flags & TEXTPLACE_FLIPPED) base += float(kPi);
                    std::fill(ang.begin(), ang.end(), base);
                }
                // m_frame was applied to the positions but not to the angles, so the frame's turn
                // is added here.
                if (frameText && std::fabs(m_angle) > 0.001f)
                    for (float& a : ang) a += m_angle;
                // One factor is enough, because a frame that scales unevenly has already forced
                // outlines.
                const float scale = frameText ? m_scale : 1.0f;
                m_dc->DrawGlyphs(pos.data(), ang.data(), codes.data(), runCount, style, scale, &colour);
                continue;
            }
            // Outlines.
            LONG oldPen = -1, oldFill = -1;
            // For a drawing context the run's glyphs are gathered into one path and then filled
            // and stroked together; the outline lists get the glyphs one at a time.
            const bool intoPath = mode == RenderMode::Draw && m_dc && !m_outlines && !m_styled;
            if (intoPath) {
                m_dc->SetStyle(pen, DCSTYLE_PEN, &oldPen);
                m_dc->SetStyle(fill, DCSTYLE_FILL, &oldFill);
                m_dc->BeginPath();
            }
            CharIt c = runFirst;
            for (int k = 0; k < runCount; ++k, ++c) {
                const WCHAR code = (c->flags & CHAR_HIDDEN) ? 0 : c->code;
                if (code == 0) continue;
                const int index = runStart + k;
                const tagTRANSFORMMATRIX2D m = GlyphTransform(line, index, shift);
                // A collapsed glyph can be neither seen nor hit, so it is dropped before its
                // outline or metrics are fetched.
                if (Degenerate(m)) continue;
                if (mode == RenderMode::Hit) {
                    if (code <= 31) continue;
                    RECT box{};
                    if (FAILED(font->GetGlyphMetrics(code, nullptr, &box, m_cache))) continue;
                    const POINT q0 = Apply(m, box.left, box.top), q1 = Apply(m, box.right, box.top);
                    const POINT q2 = Apply(m, box.right, box.bottom), q3 = Apply(m, box.left, box.bottom);
                    // The box corners go through the same matrix as drawing, so turned and sheared
                    // letters are hit where they appear.
                    if (IsInside4P(q0, q1, q2, q3, m_hitPoint)) {
                        // Nearer the left edge's midpoint: before the glyph.
                        const double lx = (q0.x + q3.x) / 2.0, ly = (q0.y + q3.y) / 2.0;
                        const double rx = (q1.x + q2.x) / 2.0, ry = (q1.y + q2.y) / 2.0;
                        const double dl = std::hypot(m_hitPoint.x - lx, m_hitPoint.y - ly);
                        const double dr = std::hypot(m_hitPoint.x - rx, m_hitPoint.y - ry);
                        int at = dl < dr ? index : index + 1;
                        // The position must name a character of this line. In a line of five, the
                        // right half of character 4 would give 5 and is brought back to 4.
                        if (at >= line.count) at = line.count - 1;
                        m_hit = true;
                        m_hitPos.line = int(li);
                        m_hitPos.index = at;
                        m_hitPos.ch = std::next(line.first, at);
                        m_hitPos.eol = FALSE;
                        // This way out skips the release at the end, so the mapper is given back
                        // here.
                        if (mapper) mapper->Release();
                        return S_OK;
                    }
                    continue;
                }
                if (mode != RenderMode::Draw || code <= 31) continue;
                // This stands before the test for spaces, so a space gets its white box although
                // it has no outline.
                if ((m_flags & TEXTPLACE_WHITE_BOX) && m_dc) WhiteBox(font, code, m, mapper);
                if (code == 32 || code == 160) continue;
                tagMEGAPPLINE* glyph = nullptr;
                DWORD handle = 0;
                tagMEGAPPLINE* mapped = nullptr;
                const CharIt low = std::next(c);
                if (IsHighSurrogate(code)) {
                    // The character beyond the basic plane, outside the glyph cache.
                    if (low == m_chars.end() || !IsLowSurrogate(low->code) ||
                        FAILED(MakeCodePointGlyph(font, CodePoint(code, low->code), &glyph, nullptr)) || !glyph)
                        continue;
                    mapped = mtDuplicateMegaline(glyph);
                    font->FreeGlyphOutline(glyph);
                } else {
                    // A failed lock holds nothing and leaves no handle: giving
                    // one back would take another drawer's lock on the slot.
                    // A lock without an outline (nothing to draw) is given
                    // back like any other.
                    if (FAILED(font->GetGlyphOutline(code, &glyph, &handle, m_cache))) continue;
                    // The transform below works in place, so it is given a copy; the cached
                    // outline stays unchanged for later use at other positions.
                    if (glyph) mapped = mtDuplicateMegaline(glyph);
                    font->ReleaseGlyphOutline(glyph, handle, m_cache);
                    if (!glyph) continue;
                }
                if (!mapped) {
                    // The failure is remembered and the walk goes on, so one missing glyph doesn't
                    // cost the rest of the text.
                    result = E_OUTOFMEMORY;
                    continue;
                }
                mtTransformMegalineInplace(mapped, &m);
                // The plain outline list comes first, then the context's path, then the styled
                // list. After AddMegaline the copy is deleted here; after either list's Add it is
                // left alone.
                if (m_outlines) {
                    m_outlines->Add(mapped);
                } else if (m_dc && intoPath) {
                    m_dc->AddMegaline(mapped);
                    Delete(mapped);
                } else if (m_styled) {
                    const LONG ids[2] = {fill, pen};
                    const int kinds[2] = {OUTLINESTYLE_FILL, OUTLINESTYLE_PEN};
                    m_styled->Add(mapped, 2, ids, kinds);
                } else {
                    Delete(mapped);
                }
            }
            if (intoPath) {
                m_dc->EndPath();
                m_dc->FillAndStrokeOutlines();
                m_dc->AbortPath();
                // Puts back the fill and pen that were set before the run, so later drawing isn't
                // affected by this run's styles.
                m_dc->SetStyle(oldFill, DCSTYLE_FILL, nullptr);
                m_dc->SetStyle(oldPen, DCSTYLE_PEN, nullptr);
            }
        }
    }
    if (mapper) mapper->Release();
    // The caret or highlight is drawn after the text and so lies over it. The count starts at 1,
    // so nothing shows until it has been brought to 0.
    if (mode == RenderMode::Draw && m_caretHide == 0 && m_dc) DrawCaretOrHighlight();
    return result;
}

} // namespace kmf::text
