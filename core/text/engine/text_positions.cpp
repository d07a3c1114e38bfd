// Positions over the laid-out lines: the position of a character, their
// order, the paragraph record of a line and the steps between the visible
// positions that the caret's movements and drawing share.
#include "text_engine_impl.h"

#include "kmf/runtime/library.h"

#include <algorithm>

namespace kmf::text {

TPos CTextEngine::PositionOf(CharIt ch)
{
    int lastVisible = -1;
    for (size_t li = 0; li < m_lines.size(); ++li) {
        const TLine& l = m_lines[li];
        if (!(l.flags & LINE_VISIBLE)) continue;
        lastVisible = int(li);
        CharIt it = l.first;
        for (int i = 0; i < l.count; ++i, ++it)
            if (it == ch) return TPos{int(li), i, it, FALSE};
    }
    KmfMessageBeep();
    if (lastVisible >= 0) {
        const TLine& l = m_lines[size_t(lastVisible)];
        return TPos{lastVisible, l.count - 1, l.last, FALSE};
    }
    if (m_lines.empty()) return TPos{};
    return TPos{0, 0, m_lines[0].first, FALSE};
}

int CTextEngine::Compare(const TPos& a, const TPos& b) const
{
    if (a.line != b.line) return a.line < b.line ? -1 : 1;
    if (a.index != b.index) return a.index < b.index ? -1 : 1;
    return 0;
}

size_t CTextEngine::ParagraphRecordOfLine(int line) const
{
    size_t count = 0;
    for (int i = 0; i < line && size_t(i) < m_lines.size(); ++i)
        if (m_lines[size_t(i)].flags & LINE_ENDS_PARAGRAPH) ++count;
    if (m_paras.empty()) return 0;
    return std::min(count, m_paras.size() - 1);
}

bool Visible(const std::vector<TLine>& lines, int li)
{
    return li >= 0 && size_t(li) < lines.size() && (lines[size_t(li)].flags & LINE_VISIBLE);
}

// One step left or right; false when there is no such visible position.
bool StepLeft(const std::vector<TLine>& lines, TPos& p)
{
    if (!p.valid()) return false;
    if (p.index == 0) {
        if (!Visible(lines, p.line - 1)) return false;
        const TLine& l = lines[size_t(p.line - 1)];
        p = TPos{p.line - 1, l.count - 1, l.last, FALSE};
        return true;
    }
    --p.index;
    --p.ch;
    p.eol = FALSE;
    return true;
}

bool StepRight(const std::vector<TLine>& lines, TPos& p)
{
    if (!p.valid()) return false;
    const TLine& l = lines[size_t(p.line)];
    if (p.index >= l.count - 1) {
        if (!Visible(lines, p.line + 1)) return false;
        p = TPos{p.line + 1, 0, lines[size_t(p.line + 1)].first, FALSE};
        return true;
    }
    ++p.index;
    ++p.ch;
    return true;
}

} // namespace kmf::text
