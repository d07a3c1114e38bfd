// The inverted caret and selection highlight on the engine's draw context,
// and the placing of the caret that keeps them on the screen in step.
#include "text_engine_impl.h"

#include "kmf/geometry/matrix2d.h"
#include "kmf/interfaces/mapper.h"
#include "win/gdi.h"

#include <algorithm>
#include <cmath>

namespace kmf::text {

namespace {

// A glyph-space point through a glyph transform, to whole document units.
POINT GlyphPoint(const tagTRANSFORMMATRIX2D& m, double x, double y)
{
    return POINT{LONG(std::lround(x * m.eM11 + y * m.eM21 + m.eDx)),
                 LONG(std::lround(x * m.eM12 + y * m.eM22 + m.eDy))};
}

} // namespace

void CTextEngine::DrawCaretOrHighlight()
{
    if (!m_dc || !m_caret.valid() || m_lines.empty()) return;
    if (m_selecting && m_anchor.valid() && Compare(m_anchor, m_caret) != 0) {
        TPos a = m_anchor, b = m_caret;
        if (Compare(a, b) > 0) std::swap(a, b);
        DrawHighlight(a, b);
    } else {
        DrawCaret();
    }
}

// The caret: 2 device pixels wide, from the line's descent to its ascent at
// the caret's glyph, inverted through the draw context with the black fill.
void CTextEngine::DrawCaret()
{
    IMorMapper* mapper = nullptr;
    double w = 2 * 264.58;
    if (SUCCEEDED(m_dc->GetMapper(&mapper)) && mapper) {
        POINT src[2] = {{0, 0}, {25400, 0}}, dst[2]{};
        if (SUCCEEDED(mapper->MapPoints(src, dst, 2, nullptr, nullptr, 0))) {
            const double px = std::hypot(double(dst[1].x - dst[0].x), double(dst[1].y - dst[0].y));
            if (px > 0) w = 2.0 * 25400.0 / px;
        }
        mapper->Release();
    }
    TPos p = m_caret;
    const bool after = p.eol && StepLeft(m_lines, p);
    const TLine& l = m_lines[size_t(p.line)];
    if (l.positions.size() <= size_t(std::max(p.index, 0))) return;
    tagTRANSFORMMATRIX2D m = GlyphTransform(l, p.index, ReferenceShift(l));
    if (after) {
        // After the line's last character: its point moved on by its advance
        // along the line, from the character before it (along x for the
        // line's first), then through the frame for frame text.
        const POINT here = l.positions[size_t(p.index)];
        double ux = 1, uy = 0;
        if (p.index > 0) {
            const POINT before = l.positions[size_t(p.index - 1)];
            const double dx = double(here.x) - before.x, dy = double(here.y) - before.y, len = std::hypot(dx, dy);
            if (len > 0) ux = dx / len, uy = dy / len;
        }
        const double vx = ux * p.ch->advance, vy = uy * p.ch->advance;
        if (m_flags & TEXTPLACE_FRAME_TEXT) {
            m.eDx += vx * m_frame.eM11 + vy * m_frame.eM21;
            m.eDy += vx * m_frame.eM12 + vy * m_frame.eM22;
        } else {
            m.eDx += vx;
            m.eDy += vy;
        }
    }
    // A transform that collapses a one-inch square shows no caret.
    const double det = m.eM11 * m.eM22 - m.eM12 * m.eM21;
    if (!std::isfinite(det) || std::fabs(det) * 25400.0 * 25400.0 < 1.0) return;
    auto at = [&m](double x, double y) {
        return std::pair<double, double>{x * m.eM11 + y * m.eM21 + m.eDx, x * m.eM12 + y * m.eM22 + m.eDy};
    };
    // Bottom edge q0-q1 and top edge q3-q2; each is then made exactly w
    // long, whatever the glyph transform's scale along the line.
    auto q0 = at(0, -l.descent), q1 = at(w, -l.descent);
    auto q3 = at(0, -l.ascent), q2 = at(w, -l.ascent);
    auto rescale = [w](const std::pair<double, double>& from, std::pair<double, double>& to) {
        const double dx = to.first - from.first, dy = to.second - from.second, len = std::hypot(dx, dy);
        if (len > 0) to = {from.first + dx * w / len, from.second + dy * w / len};
    };
    rescale(q0, q1);
    rescale(q3, q2);
    POINT pts[5] = {{LONG(std::lround(q0.first)), LONG(std::lround(q0.second))},
                    {LONG(std::lround(q1.first)), LONG(std::lround(q1.second))},
                    {LONG(std::lround(q2.first)), LONG(std::lround(q2.second))},
                    {LONG(std::lround(q3.first)), LONG(std::lround(q3.second))},
                    {LONG(std::lround(q0.first)), LONG(std::lround(q0.second))}};
    INT types[5] = {MPT_LINE, MPT_LINE, MPT_LINE, MPT_LINE, MPT_END};
    tagMEGAPLINE line{pts, types, 5, 1};
    tagMEGAPPLINE outline{&line, 1};
    int oldRop = 0;
    LONG oldFill = -1, oldPen = -1;
    m_dc->SetStyle(-1, DCSTYLE_PEN, &oldPen);
    m_dc->SetStyle(3, DCSTYLE_FILL, &oldFill);
    m_dc->SetROP2(R2_NOTXORPEN, &oldRop);
    m_dc->BeginPath();
    m_dc->AddMegaline(&outline);
    m_dc->EndPath();
    m_dc->FillOutlines();
    m_dc->AbortPath();
    m_dc->SetROP2(oldRop, nullptr);
    m_dc->SetStyle(oldFill, DCSTYLE_FILL, nullptr);
    m_dc->SetStyle(oldPen, DCSTYLE_PEN, nullptr);
}

// The highlight of the characters from a up to, not including, b: per line a
// band through the left corners of the covered glyphs, from the descent line
// up by the line advance, ending at the left corners of the glyph that
// follows on the same line, else at the right edge of the last glyph's black
// box. Inverted straight on the context's device context (black brush, no
// pen, not-XOR), one quadrilateral per glyph, so that drawing a range twice
// erases it and the ranges [a, m) and [m, b) together draw [a, b).
void CTextEngine::DrawHighlight(const TPos& a, const TPos& b)
{
    if (!a.valid() || !b.valid() || Compare(a, b) >= 0) return;
    HDC dc = nullptr;
    IMorMapper* mapper = nullptr;
    if (FAILED(m_dc->GetTarget(&dc, nullptr, nullptr, nullptr)) || !dc) return;
    if (FAILED(m_dc->GetMapper(&mapper)) || !mapper) return;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    const int oldRop = SetROP2(dc, R2_NOTXORPEN);
    std::vector<POINT> tops, bottoms;
    for (int li = a.line; li <= b.line && size_t(li) < m_lines.size(); ++li) {
        const TLine& l = m_lines[size_t(li)];
        if (!(l.flags & LINE_VISIBLE) || l.positions.size() < size_t(l.count)) continue;
        const int from = li == a.line ? a.index : 0;
        const int to = li == b.line ? b.index : l.count;
        if (from >= to) continue;
        const LONG shift = ReferenceShift(l);
        IMorFontStyle* font = nullptr;
        LONG fontOf = -2;
        tops.clear();
        bottoms.clear();
        auto corners = [&](int index, double x) {
            const tagTRANSFORMMATRIX2D m = GlyphTransform(l, index, shift);
            POINT q[2] = {GlyphPoint(m, x, -l.descent - l.advance), GlyphPoint(m, x, -l.descent)};
            mapper->MapPoints(q, q, 2, nullptr, nullptr, 0);
            tops.push_back(q[0]);
            bottoms.push_back(q[1]);
        };
        CharIt it = std::next(l.first, from);
        for (int i = from; i < to; ++i, ++it) corners(i, 0);
        if (to < l.count) {
            corners(to, 0); // widened: the following glyph's left corners
        } else {
            // The last glyph's right edge: its black box, or its advance
            // when it has none (marks and spaces).
            CharIt last = std::next(l.first, to - 1);
            double right = last->advance;
            if (last->style != fontOf) font = Font(fontOf = last->style);
            RECT box{};
            const WCHAR code = (last->flags & CHAR_HIDDEN) ? 0 : last->code;
            if (font && code > 32 && SUCCEEDED(font->GetGlyphMetrics(code, nullptr, &box, m_cache)) && box.right > 0)
                right = box.right;
            corners(to - 1, right);
        }
        for (size_t k = 0; k + 1 < tops.size(); ++k) {
            const POINT quad[4] = {tops[k], tops[k + 1], bottoms[k + 1], bottoms[k]};
            Polygon(dc, quad, 4);
        }
    }
    SetROP2(dc, oldRop);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    mapper->Release();
}

void CTextEngine::SetCaret(const TPos& p, BOOL extend)
{
    const bool shown = m_caretHide == 0 && m_dc;
    if (extend && m_selecting && m_anchor.valid() && m_caret.valid() && p.valid() && Compare(m_caret, m_anchor) != 0 &&
        Compare(p, m_anchor) != 0) {
        // The selection's end moves and the selection stays non-empty: only
        // the strip between the old and the new end changes, so only it is
        // inverted.
        if (shown && Compare(m_caret, p) != 0) {
            if (Compare(m_caret, p) < 0)
                DrawHighlight(m_caret, p);
            else
                DrawHighlight(p, m_caret);
        }
        m_caret = p;
        UpdateCommandState();
        return;
    }
    // Inverting twice erases, so the old shape is drawn again first.
    if (shown) DrawCaretOrHighlight();
    if (extend && !m_selecting) {
        m_anchor = m_caret;
        m_selecting = TRUE;
    } else if (!extend && m_selecting) {
        m_anchor = TPos{};
        m_selecting = FALSE;
    }
    m_caret = p;
    if (shown) DrawCaretOrHighlight();
    UpdateCommandState();
}

} // namespace kmf::text
