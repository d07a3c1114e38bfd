// The editing interface's caret: showing it, placing it on a character or a
// point, its movements by character, word, line, paragraph and text, and the
// selection commands built on them.
#include "text_clusters.h"
#include "text_engine_impl.h"

namespace kmf::text {

// Hides and shows nest through m_caretHide, and drawing is called for only when the count leaves
// or reaches zero: after hide, hide, show, show it happens at the first hide and the last show.
// The final show also gives a caret without a position the start of the first visible line.
STDMETHODIMP CTextEdit::ShowCaret(BOOL show)
{
    CTextEngine& e = *m_engine;
    if (!e.m_dc) return E_UNEXPECTED;
    if (show) {
        if (--e.m_caretHide == 0) {
            if (!e.m_caret.valid()) {
                for (size_t li = 0; li < e.m_lines.size(); ++li)
                    if (e.m_lines[li].flags & LINE_VISIBLE) {
                        e.m_caret = TPos{int(li), 0, e.m_lines[li].first, FALSE};
                        break;
                    }
                e.UpdateCommandState();
            }
            e.DrawCaretOrHighlight();
        }
    } else {
        if (e.m_caretHide++ == 0) e.DrawCaretOrHighlight();
    }
    return S_OK;
}

// S_OK also comes back when nothing was written, so the caller must set *out beforehand to tell a
// hidden or unplaced caret apart. The handle is the address of the character in m_chars, which
// SetCaretToCharacter compares against.
STDMETHODIMP CTextEdit::GetCaretCharacter(HTEXTCHAR* out)
{
    CTextEngine& e = *m_engine;
    if (out && e.m_caretHide == 0 && e.m_caret.valid()) *out = &*e.m_caret.ch;
    return S_OK;
}

// The handle is only compared with the addresses of the living characters, never dereferenced, so
// the search takes time in proportion to the text. A character on no visible line still succeeds:
// PositionOf then beeps and answers a fallback position.
STDMETHODIMP CTextEdit::SetCaretToCharacter(HTEXTCHAR character, BOOL extend)
{
    CTextEngine& e = *m_engine;
    if (!character) return S_FALSE;
    for (CharIt it = e.m_chars.begin(); it != e.m_chars.end(); ++it)
        if (&*it == character) {
            e.SetCaret(e.PositionOf(it), extend);
            return S_OK;
        }
    // A handle of a deleted character names nothing any more.
    return E_INVALIDARG;
}

// The hit walk reads m_hitPoint and reports through m_hit and m_hitPos, so m_hit must be cleared
// before it or an earlier hit would count again. A miss leaves the caret in place, but still
// starts or ends the selection when extend differs from the present state.
STDMETHODIMP CTextEdit::SetCaretToPoint(const POINT* point, BOOL extend)
{
    CTextEngine& e = *m_engine;
    if (!point) return E_INVALIDARG;
    e.m_hit = false;
    e.m_hitPoint = *point;
    e.RenderWalk(RenderMode::Hit);
    if (e.m_hit) {
        // Never inside a cluster.
        TPos p = e.m_hitPos;
        while (ContinuesCluster(e.m_chars, p.ch) && StepLeft(e.m_lines, p)) {}
        e.SetCaret(p, extend);
        return S_OK;
    }
    if (extend == e.m_selecting) return S_FALSE;
    if (!e.m_caret.valid()) return S_FALSE;
    e.SetCaret(e.m_caret, extend);
    return S_OK;
}

// A movement: the target or none; then the common ending.
#define KMF_MOVE_END(ok, target)                                                                                       \
    do {                                                                                                               \
        if (!(ok) && extend == e.m_selecting) return S_FALSE;                                                          \
        if (!e.m_caret.valid()) return S_FALSE;                                                                        \
        e.SetCaret((ok) ? (target) : e.m_caret, extend);                                                               \
        return S_OK;                                                                                                   \
    } while (0)

// StepLeft also handles an eol caret, which is kept as index 0 of the following line: the step
// lands on the last character of the line above. The common ending shared by the movements answers
// S_FALSE when there is no target and extend changes nothing; with no target but a changed extend
// it sets the caret where it is, so that the selection starts or ends.
STDMETHODIMP CTextEdit::MoveCharLeft(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    const bool ok = StepLeft(e.m_lines, p);
    while (ok && ContinuesCluster(e.m_chars, p.ch) && StepLeft(e.m_lines, p)) {}
    p.eol = FALSE;
    KMF_MOVE_END(ok, p);
}

STDMETHODIMP CTextEdit::MoveCharRight(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    bool ok;
    // An eol caret already names the first character of the next line, so moving right only
    // changes the side: {4, 0, eol} becomes {4, 0} without eol, and no character is passed.
    if (p.valid() && p.eol) {
        p.eol = FALSE;
        ok = true;
    } else {
        ok = StepRight(e.m_lines, p);
        // Over the whole cluster; a surrogate pair is never split.
        while (ok && ContinuesCluster(e.m_chars, p.ch) && StepRight(e.m_lines, p)) {}
    }
    KMF_MOVE_END(ok, p);
}

// Codes up to 32 count as gaps, paragraph marks and other control codes included. In "ab cd" from
// index 5 the first step reaches 'd', and the look-ahead stops at the space, leaving index 3; from
// there the space is skipped and the walk ends at index 0.
STDMETHODIMP CTextEdit::MoveWordLeft(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    bool ok = StepLeft(e.m_lines, p);
    if (ok) {
        bool word = p.ch->code > 32;
        for (;;) {
            // q looks one step ahead so that p stays on the word's first character when q meets
            // the gap before it.
            TPos q = p;
            if (!StepLeft(e.m_lines, q)) break;
            if (q.ch->code <= 32 && word) break; // p is the start of that word
            if (q.ch->code > 32) word = true;
            p = q;
        }
    }
    KMF_MOVE_END(ok, p);
}

// Skips the rest of the word and the gap after it: in "ab cd" from index 0 the space at 2 sets gap
// and the 'c' at 3 ends the walk. With no further word the caret stops at the last visible
// position, which still counts as a move.
STDMETHODIMP CTextEdit::MoveWordRight(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    bool ok = false;
    if (p.valid() && p.eol) {
        p.eol = FALSE;
        ok = true;
    } else if (p.valid()) {
        bool gap = p.ch->code <= 32;
        while (StepRight(e.m_lines, p)) {
            ok = true;
            if (p.ch->code > 32 && gap) break;
            if (p.ch->code <= 32) gap = true;
        }
    }
    KMF_MOVE_END(ok, p);
}

// Finds the position on the line above (dir -1) or below (dir 1) nearest to the caret's x. No x is
// remembered between calls, so each move starts from the character the previous one chose. p is to
// be used only when the result is true.
static bool LineTarget(CTextEngine& e, int dir, TPos& p)
{
    if (!p.valid()) return false;
    // An eol caret belongs to the line above the one it is stored on; stepping left makes dir
    // count from that line.
    if (p.eol) StepLeft(e.m_lines, p);
    const int target = p.line + dir;
    if (!Visible(e.m_lines, target)) return false;
    std::vector<LONG> from, to;
    e.LinePositions(e.m_lines[size_t(p.line)], from);
    e.LinePositions(e.m_lines[size_t(target)], to);
    const LONG x = from[size_t(p.index)];
    const TLine& t = e.m_lines[size_t(target)];
    int j;
    if (x < to.front()) {
        j = 0;
    } else if (x > to.back()) {
        j = t.count - 1;
    } else {
        // j becomes the first character beyond x, then gives way to its left neighbour if that is
        // strictly nearer. With positions 0, 10, 20 an x of 14 goes back to index 1 (4 against 6),
        // while 15 is a tie and stays at index 2.
        j = 0;
        while (j < t.count && to[size_t(j)] <= x) ++j;
        if (j >= t.count) j = t.count - 1;
        if (j > 0 && x - to[size_t(j - 1)] < to[size_t(j)] - x) --j;
    }
    p = TPos{target, j, std::next(t.first, j), FALSE};
    return true;
}

STDMETHODIMP CTextEdit::MoveLineUp(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    const bool ok = LineTarget(e, -1, p);
    KMF_MOVE_END(ok, p);
}

STDMETHODIMP CTextEdit::MoveLineDown(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    const bool ok = LineTarget(e, 1, p);
    KMF_MOVE_END(ok, p);
}

STDMETHODIMP CTextEdit::MoveLineStart(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    bool ok = false;
    if (p.valid()) {
        // For an eol caret the line meant is the one before p.line, and its start is a real move
        // even though p.index is 0.
        const int li = p.eol ? p.line - 1 : p.line;
        if (Visible(e.m_lines, li) && (p.eol || p.index != 0)) {
            p = TPos{li, 0, e.m_lines[size_t(li)].first, FALSE};
            ok = true;
        }
    }
    KMF_MOVE_END(ok, p);
}

STDMETHODIMP CTextEdit::MoveLineEnd(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    bool ok = false;
    if (p.valid() && !p.eol) {
        const TLine& l = e.m_lines[size_t(p.line)];
        if (l.flags & LINE_ENDS_PARAGRAPH) {
            if (p.index != l.count - 1) {
                p = TPos{p.line, l.count - 1, l.last, FALSE};
                ok = true;
            }
        } else if (Visible(e.m_lines, p.line + 1)) {
            p = TPos{p.line + 1, 0, e.m_lines[size_t(p.line + 1)].first, TRUE};
            ok = true;
        }
    }
    KMF_MOVE_END(ok, p);
}

// An invalid position when no line is visible; callers must test valid() before using it.
static TPos TextStart(const CTextEngine& e)
{
    for (size_t li = 0; li < e.m_lines.size(); ++li)
        if (e.m_lines[li].flags & LINE_VISIBLE) return TPos{int(li), 0, e.m_lines[li].first, FALSE};
    return TPos{};
}

// The last character of the last visible line, not a place after it: positions always name an
// existing character.
static TPos TextEnd(const CTextEngine& e)
{
    for (size_t li = e.m_lines.size(); li-- > 0;)
        if (e.m_lines[li].flags & LINE_VISIBLE) {
            const TLine& l = e.m_lines[li];
            return TPos{int(li), l.count - 1, l.last, FALSE};
        }
    return TPos{};
}

STDMETHODIMP CTextEdit::MoveTextStart(BOOL extend)
{
    CTextEngine& e = *m_engine;
    const TPos p = TextStart(e);
    // Compare looks at line and index only, so a caret that differs from the target just by eol
    // needs its own test to count as a move.
    const bool ok = p.valid() && (e.Compare(p, e.m_caret) != 0 || e.m_caret.eol);
    KMF_MOVE_END(ok, p);
}

STDMETHODIMP CTextEdit::MoveTextEnd(BOOL extend)
{
    CTextEngine& e = *m_engine;
    const TPos p = TextEnd(e);
    const bool ok = p.valid() && (e.Compare(p, e.m_caret) != 0 || e.m_caret.eol);
    KMF_MOVE_END(ok, p);
}

STDMETHODIMP CTextEdit::MoveParagraphUp(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos target = TextStart(e);
    if (e.m_caret.valid()) {
        // The start of the caret's paragraph, or of the one before when the
        // caret already stands there.
        const bool atStart = e.m_caret.index == 0 && !e.m_caret.eol;
        int li = e.m_caret.line;
        bool passed = !atStart || li != e.m_caret.line;
        for (int k = li - 1; k >= 0 && Visible(e.m_lines, k); --k) {
            const TLine& l = e.m_lines[size_t(k)];
            if ((l.flags & LINE_ENDS_PARAGRAPH) && passed) {
                if (Visible(e.m_lines, k + 1)) target = TPos{k + 1, 0, e.m_lines[size_t(k + 1)].first, FALSE};
                break;
            }
            passed = true;
        }
    }
    const bool ok = target.valid() && e.m_caret.valid() && (e.Compare(target, e.m_caret) != 0 || e.m_caret.eol);
    KMF_MOVE_END(ok, target);
}

// Goes to the line after the first paragraph end at or below the caret's line; in the last visible
// paragraph the target stays the end of the text.
STDMETHODIMP CTextEdit::MoveParagraphDown(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos target = TextEnd(e);
    if (e.m_caret.valid())
        for (int k = e.m_caret.line; Visible(e.m_lines, k); ++k)
            if ((e.m_lines[size_t(k)].flags & LINE_ENDS_PARAGRAPH) && Visible(e.m_lines, k + 1)) {
                target = TPos{k + 1, 0, e.m_lines[size_t(k + 1)].first, FALSE};
                break;
            }
    const bool ok = target.valid() && e.m_caret.valid() && e.Compare(target, e.m_caret) != 0;
    KMF_MOVE_END(ok, target);
}

#undef KMF_MOVE_END

STDMETHODIMP CTextEdit::ClearSelection()
{
    CTextEngine& e = *m_engine;
    if (e.m_caret.valid()) e.SetCaret(e.m_caret, FALSE);
    return S_OK;
}

// The first move drops any old selection and places the caret where the second one starts
// extending. Its result is ignored because S_FALSE merely says that the caret already stood there.
STDMETHODIMP CTextEdit::SelectAll()
{
    MoveTextStart(FALSE);
    return MoveTextEnd(TRUE);
}

// With an eol caret this selects the line the caret is shown on, since MoveLineStart resolves eol
// before MoveLineEnd runs.
STDMETHODIMP CTextEdit::SelectLine()
{
    MoveLineStart(FALSE);
    return MoveLineEnd(TRUE);
}

} // namespace kmf::text
