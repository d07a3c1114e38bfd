// The editing interface: caret and selection over the laid-out lines,
// movement, insertion and deletion, the inverted caret, and the formatting
// of the selected paragraphs and characters through the style table.
#include "text_engine_impl.h"

#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/text_styles.h"
#include "kmf/runtime/library.h"
#include "kmf/text/text_data.h"
#include "win/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kmf::text {

// ---------------------------------------------------------------------------
// IMorTextEdit.

STDMETHODIMP CTextEdit::ShowCaret(BOOL show)
{
    // Hides are counted: two calls with FALSE need two with TRUE before the caret shows again.
    // Drawing happens just on the steps between 0 and 1, and the same DrawCaretOrHighlight call
    // serves both directions, so an extra call at another count would put the inverted picture out
    // of step.
    CTextEngine& e = *m_engine;
    if (!e.m_dc) return E_UNEXPECTED;
    if (show) {
        if (--e.m_caretHide == 0) {
            // The first showing also places a missing caret, before the first character of the
            // first visible line. With no visible line it stays invalid.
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

// The handle is the address of the character the caret stands before. While the caret is hidden or
// has no place, *out stays untouched and the result is still S_OK, so callers should set it
// beforehand.
STDMETHODIMP CTextEdit::GetCaretCharacter(HTEXTCHAR* out)
{
    CTextEngine& e = *m_engine;
    if (out && e.m_caretHide == 0 && e.m_caret.valid()) *out = &*e.m_caret.ch;
    return S_OK;
}

// Looks the handle up by comparing addresses along the character list, so the handle itself is not
// dereferenced. The cost grows with the length of the text.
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

STDMETHODIMP CTextEdit::SetCaretToPoint(const POINT* point, BOOL extend)
{
    CTextEngine& e = *m_engine;
    if (!point) return E_INVALIDARG;
    // The hit walk reports through m_hit and m_hitPos, so the flag must be cleared and the point
    // stored before the walk starts.
    e.m_hit = false;
    e.m_hitPoint = *point;
    e.RenderWalk(RenderMode::Hit);
    if (e.m_hit) {
        e.SetCaret(e.m_hitPos, extend);
        return S_OK;
    }
    // A point that hits no character can still change the selection mode: if extend differs from
    // m_selecting, the caret is set again where it is. Otherwise nothing changes and the result is
    // S_FALSE.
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

// Like the other movements, works on a copy of the caret and hands it to the common ending. A
// failed step with extend equal to m_selecting gives S_FALSE; with a different extend the caret is
// set again at its old place, which switches the selection mode.
STDMETHODIMP CTextEdit::MoveCharLeft(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    const bool ok = StepLeft(e.m_lines, p);
    p.eol = FALSE;
    KMF_MOVE_END(ok, p);
}

STDMETHODIMP CTextEdit::MoveCharRight(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    bool ok;
    // An eol caret names the first character of the next line but stands at the end of the line
    // before. Moving right therefore keeps the character and drops the flag, which counts as a
    // movement.
    if (p.valid() && p.eol) {
        p.eol = FALSE;
        ok = true;
    } else {
        ok = StepRight(e.m_lines, p);
    }
    KMF_MOVE_END(ok, p);
}

// Goes to the start of the word before the caret; codes up to 32 count as gaps. In "ab cd" with
// the caret after d, the first step reaches d, the next c, and the space then ends the search,
// leaving the caret before c. From c it passes the space first and ends before a.
STDMETHODIMP CTextEdit::MoveWordLeft(BOOL extend)
{
    CTextEngine& e = *m_engine;
    TPos p = e.m_caret;
    bool ok = StepLeft(e.m_lines, p);
    if (ok) {
        bool word = p.ch->code > 32;
        for (;;) {
            TPos q = p;
            if (!StepLeft(e.m_lines, q)) break;
            if (q.ch->code <= 32 && word) break; // p is the start of that word
            if (q.ch->code > 32) word = true;
            p = q;
        }
    }
    KMF_MOVE_END(ok, p);
}

// Goes to the first character above code 32 that follows a gap. In "ab cd" from a, it passes b,
// notes the space as a gap and stops at c. Without a further word it goes as far as StepRight
// allows, and one successful step is enough to count as a movement.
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

// Finds the place in the line above (dir -1) or below (dir 1) that is nearest to the caret's x. p
// is replaced when the result is true; the line must exist and be visible.
static bool LineTarget(CTextEngine& e, int dir, TPos& p)
{
    if (!p.valid()) return false;
    // An eol caret carries the number of the following line; stepping left brings it onto the line
    // it is shown on, so that dir counts from there.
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
        // Finds the first position beyond x, then takes the nearer of it and its left neighbour, a
        // tie going right. With positions 0, 10, 20, 30 and x 14, j stops at 2 and falls back to
        // 1, as 4 is less than 6; with x 15 it stays 2.
        j = 0;
        while (j < t.count && to[size_t(j)] <= x) ++j;
        // When x lies at or past the last character's position the loop runs out at t.count, which
        // is no valid index.
        if (j >= t.count) j = t.count - 1;
        if (j > 0 && x - to[size_t(j - 1)] < to[size_t(j)] - x) --j;
    }
    p = TPos{target, j, std::next(t.first, j), FALSE};
    return true;
}

// The x is taken anew from the caret's present place at each call, so no column is kept from one
// line movement to the next.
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
        // An eol caret belongs to the line before the one it names, and it is away from that
        // line's start even though its index is 0.
        const int li = p.eol ? p.line - 1 : p.line;
        if (Visible(e.m_lines, li) && (p.eol || p.index != 0)) {
            p = TPos{li, 0, e.m_lines[size_t(li)].first, FALSE};
            ok = true;
        }
    }
    KMF_MOVE_END(ok, p);
}

// The end of a line has two forms. In a line that ends a paragraph it is the place before its last
// character; in a wrapped line it is the first character of the next line with eol set, because a
// caret stands before a character and could not otherwise follow the last one.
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
            // TRUE here is the eol flag, which tells this place from the start of the next line,
            // where the same character is named.
            p = TPos{p.line + 1, 0, e.m_lines[size_t(p.line + 1)].first, TRUE};
            ok = true;
        }
    }
    KMF_MOVE_END(ok, p);
}

// Lines outside the frame are passed over: the start is that of the first visible line. An invalid
// position means that no line is visible.
static TPos TextStart(const CTextEngine& e)
{
    for (size_t li = 0; li < e.m_lines.size(); ++li)
        if (e.m_lines[li].flags & LINE_VISIBLE) return TPos{int(li), 0, e.m_lines[li].first, FALSE};
    return TPos{};
}

// Counterpart of TextStart, searched from the back. The place is before the last character of the
// last visible line, not after it.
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
    // Compare alone does not settle it: an eol caret may name the same character and still be
    // shown elsewhere, so dropping its flag counts as a movement.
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
        // False when the caret is at the start of its line, so that a paragraph end directly above
        // is skipped once. If the line above is merely wrapped, the skip uses up nothing and the
        // caret's own paragraph start is still found.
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

STDMETHODIMP CTextEdit::MoveParagraphDown(BOOL extend)
{
    CTextEngine& e = *m_engine;
    // The text end stands in when no visible paragraph follows the caret's own.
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

// Sets the caret again where it is without extending; the result is S_OK even when there is no
// caret.
STDMETHODIMP CTextEdit::ClearSelection()
{
    CTextEngine& e = *m_engine;
    if (e.m_caret.valid()) e.SetCaret(e.m_caret, FALSE);
    return S_OK;
}

STDMETHODIMP CTextEdit::SelectAll()
{
    // The result is dropped on purpose of the flow: S_FALSE also comes back when the caret already
    // stands there with nothing selected, and the extension can go on from that place.
    MoveTextStart(FALSE);
    return MoveTextEnd(TRUE);
}

// In a line that ends a paragraph the selection stops before the last character, since MoveLineEnd
// does.
STDMETHODIMP CTextEdit::SelectLine()
{
    MoveLineStart(FALSE);
    return MoveLineEnd(TRUE);
}

// ---------------------------------------------------------------------------
// Formatting of paragraphs.

template <class F>
static HRESULT ForSelectedParagraphs(CTextEngine& e, F&& change)
{
    // Without a selection the caret's own paragraph is changed. A failing change is remembered and
    // the remaining paragraphs are still tried, so the result can be an error although some took
    // the change.
    if (!e.m_caret.valid()) return E_UNEXPECTED;
    TPos a = e.m_caret, b = e.m_caret;
    if (e.m_selecting && e.m_anchor.valid()) {
        a = e.m_anchor;
        if (e.Compare(a, b) > 0) std::swap(a, b);
    }
    HRESULT result = S_OK;
    std::vector<size_t> done;
    for (int li = a.line; li <= b.line; ++li) {
        const bool first = li == 0 || (e.m_lines[size_t(li - 1)].flags & LINE_ENDS_PARAGRAPH) || li == a.line;
        if (!first) continue;
        const size_t rec = e.ParagraphRecordOfLine(li);
        if (rec >= e.m_paras.size()) return E_FAIL;
        // A record that comes up again for a later paragraph must not be edited twice.
        if (std::find(done.begin(), done.end(), rec) != done.end()) continue;
        done.push_back(rec);
        const HRESULT hr = change(e.m_paras[rec]);
        if (FAILED(hr)) result = hr;
    }
    // The new layout makes line numbers and indexes stale. The character iterators outlast it, so
    // caret and anchor are kept as characters and looked up again afterwards.
    const CharIt caret = e.m_caret.ch;
    const CharIt anchor = e.m_anchor.valid() ? e.m_anchor.ch : caret;
    const bool selecting = e.m_selecting;
    for (TChar& c : e.m_chars) c.flags &= ~DWORD(CHAR_MEASURED);
    e.Relayout();
    e.m_caret = e.PositionOf(caret);
    if (selecting) e.m_anchor = e.PositionOf(anchor);
    e.UpdateCommandState();
    return result;
}

// Edits a paragraph style copy-on-write; the slot takes the resulting id.
template <class F>
static HRESULT EditParagraph(CTextEngine& e, LONG& slot, F&& change)
{
    // A slot of -1 names no style, so there is nothing to edit.
    if (!e.m_styles || slot == -1) return E_FAIL;
    LONG id = slot;
    IMorStyle* style = nullptr;
    HRESULT hr = e.m_styles->EditStyle(id, &id, &style, TRUE);
    if (FAILED(hr)) return hr;
    // The change goes through the paragraph interface fetched below, so this pointer is not
    // needed. Opening the edit may have replaced id, which is why the later calls use id and not
    // slot.
    if (style) style->Release();
    IMorParagraphStyle* p = nullptr;
    hr = e.m_styles->GetStyle(id, reinterpret_cast<void**>(&p), IID_IMorParagraphStyle);
    if (SUCCEEDED(hr) && p) {
        change(p);
        p->Release();
    }
    // The edit is closed even if the interface could not be had. The slot then takes the published
    // id, or the id under edit if closing fails, and an earlier error is the one returned.
    LONG published = id;
    const HRESULT end = e.m_styles->EditStyle(id, &published, nullptr, FALSE);
    slot = SUCCEEDED(end) ? published : id;
    return FAILED(hr) ? hr : end;
}

STDMETHODIMP CTextEdit::SetParagraphStyle(LONG id)
{
    CTextEngine& e = *m_engine;
    return ForSelectedParagraphs(e, [&](LONG& slot) {
        if (e.m_styles) {
            // The new use is added before the old one is released; with id equal to slot the other
            // order could drop the last use of the style.
            e.m_styles->AddRefStyle(id);
            e.m_styles->ReleaseStyle(slot);
        }
        slot = id;
        return S_OK;
    });
}

STDMETHODIMP CTextEdit::SetAlignment(LONG alignment)
{
    CTextEngine& e = *m_engine;
    return ForSelectedParagraphs(e, [&](LONG& slot) {
        return EditParagraph(e, slot, [&](IMorParagraphStyle* p) {
            // The alignment sits in the low four bits, so larger values are cut: 18 is stored as
            // 2. The other flags are kept, apart from the one bit cleared in the same write.
            p->SetFlags((p->GetFlags() & ~15u & ~0x08000000u) | (DWORD(alignment) & 15u));
        });
    });
}

STDMETHODIMP CTextEdit::SetLineSpacing(float factor)
{
    CTextEngine& e = *m_engine;
    return ForSelectedParagraphs(e, [&](LONG& slot) {
        return EditParagraph(e, slot, [&](IMorParagraphStyle* p) {
            // Both calls fall within one open edit, so they are published together.
            p->SetFlags(p->GetFlags() & ~0x04000000u);
            p->SetLineSpacing(factor);
        });
    });
}

// ---------------------------------------------------------------------------
// Formatting of characters: one style edit per group of neighbours that
// share a style id.

template <class F>
static HRESULT ForSelectedCharacters(CTextEngine& e, F&& change)
{
    // No selection gives S_FALSE, while a selection whose ends meet gives S_OK with nothing
    // changed.
    if (!e.m_selecting || !e.m_anchor.valid() || !e.m_caret.valid()) return S_FALSE;
    TPos a = e.m_anchor, b = e.m_caret;
    if (e.Compare(a, b) > 0) std::swap(a, b);
    if (e.Compare(a, b) == 0) return S_OK;
    if (!e.m_styles) return E_UNEXPECTED;
    HRESULT result = S_OK;
    CharIt it = a.ch;
    while (it != b.ch) {
        const LONG old = it->style;
        // Groups join neighbours only: selected characters with styles 5, 5, 7, 5 make three
        // groups and three edits.
        CharIt groupEnd = it;
        while (groupEnd != b.ch && groupEnd->style == old) ++groupEnd;
        LONG id = old;
        // This use belongs to the edit itself and keeps the style while the characters change
        // over. It is given back below on each path, under whatever id the edit ended with.
        e.m_styles->AddRefStyle(old);
        IMorStyle* style = nullptr;
        HRESULT hr = e.m_styles->EditStyle(id, &id, &style, TRUE);
        if (SUCCEEDED(hr)) {
            IMorFontStyle* font = nullptr;
            if (SUCCEEDED(e.m_styles->GetStyle(id, reinterpret_cast<void**>(&font), IID_IMorFontStyle)) && font) {
                hr = change(font);
                font->Release();
            }
            if (style) style->Release();
            LONG published = id;
            const HRESULT end = e.m_styles->EditStyle(id, &published, nullptr, FALSE);
            // The characters move to the new id just when both the change and the closing
            // succeeded; otherwise they keep their old style and its uses.
            if (SUCCEEDED(hr) && SUCCEEDED(end)) {
                for (CharIt c = it; c != groupEnd; ++c) {
                    e.m_styles->AddRefStyle(published);
                    e.m_styles->ReleaseStyle(c->style);
                    c->style = published;
                    c->flags &= ~DWORD(CHAR_MEASURED);
                    // Kerning concerns two neighbours, so the character before a changed one is
                    // measured again too, even if it lies outside the selection.
                    if (c != e.m_chars.begin()) std::prev(c)->flags &= ~DWORD(CHAR_MEASURED);
                }
            } else if (FAILED(end)) {
                hr = end;
            }
            // The group's own use of the edited id.
            e.m_styles->ReleaseStyle(SUCCEEDED(end) ? published : id);
        } else {
            e.m_styles->ReleaseStyle(old);
        }
        if (FAILED(hr)) result = hr;
        it = groupEnd;
    }
    const CharIt caret = e.m_caret.ch, anchor = e.m_anchor.ch;
    e.Relayout();
    e.m_caret = e.PositionOf(caret);
    e.m_anchor = e.PositionOf(anchor);
    return result;
}

STDMETHODIMP CTextEdit::ApplyTypingStyle()
{
    CTextEngine& e = *m_engine;
    e.RebuildTyping();
    const LONG typing = e.TypingStyle();
    // Without a typing style, a change that does nothing is sent through the common path, which
    // supplies the checks and results.
    if (typing == -1) return ForSelectedCharacters(e, [](IMorFontStyle*) { return S_OK; });
    if (!e.m_selecting || !e.m_anchor.valid()) return S_FALSE;
    TPos a = e.m_anchor, b = e.m_caret;
    if (e.Compare(a, b) > 0) std::swap(a, b);
    for (CharIt c = a.ch; c != b.ch; ++c) {
        // The typing style is shared as it is, with no edit per group. Each character takes its
        // own use before giving up the old one, as it may already carry this style.
        e.m_styles->AddRefStyle(typing);
        e.m_styles->ReleaseStyle(c->style);
        c->style = typing;
        c->flags &= ~DWORD(CHAR_MEASURED);
    }
    const CharIt caret = e.m_caret.ch, anchor = e.m_anchor.ch;
    e.Relayout();
    e.m_caret = e.PositionOf(caret);
    e.m_anchor = e.PositionOf(anchor);
    return S_OK;
}

STDMETHODIMP CTextEdit::AddFontAttributes(DWORD bits)
{
    // Done ahead of the selection test inside ForSelectedCharacters, so the typing style is
    // rebuilt even when that returns S_FALSE.
    m_engine->RebuildTyping();
    // Bits 20 to 23 are cleared before the new ones are added: flags 0x00300001 with bits 0x2
    // become 0x00000003.
    return ForSelectedCharacters(*m_engine,
                                 [&](IMorFontStyle* f) { return f->SetFlags((f->GetFlags() & 0xFF0FFFFFu) | bits); });
}

STDMETHODIMP CTextEdit::RemoveFontAttributes(DWORD bits)
{
    m_engine->RebuildTyping();
    // Bits 20 to 23 go as well, whatever bits holds: flags 0x00300003 with bits 0x2 become
    // 0x00000001.
    return ForSelectedCharacters(*m_engine,
                                 [&](IMorFontStyle* f) { return f->SetFlags(f->GetFlags() & 0xFF0FFFFFu & ~bits); });
}

STDMETHODIMP CTextEdit::SetFontSize(float size)
{
    m_engine->RebuildTyping();
    // The result of SetSize decides: if it fails, the group keeps its old style id and the flag
    // change does not reach the characters.
    return ForSelectedCharacters(*m_engine, [&](IMorFontStyle* f) {
        f->SetFlags(f->GetFlags() & ~0x03000000u);
        return f->SetSize(size);
    });
}

STDMETHODIMP CTextEdit::SetFontFace(LONG faceIndex)
{
    m_engine->RebuildTyping();
    return ForSelectedCharacters(*m_engine, [&](IMorFontStyle* f) {
        f->SetFlags(f->GetFlags() & ~0x04000000u);
        return f->SetFaceByIndex(int(faceIndex));
    });
}

STDMETHODIMP CTextEdit::SetCharset(LONG charset)
{
    m_engine->RebuildTyping();
    return ForSelectedCharacters(*m_engine, [&](IMorFontStyle* f) {
        f->SetFlags(f->GetFlags() & ~0x08000000u);
        // Just the low byte counts, so 256 is passed on as 0.
        return f->SetCharSet(BYTE(charset & 0xFF));
    });
}

STDMETHODIMP CTextEdit::ApplyCurrentFill()
{
    return E_NOTIMPL;
}

STDMETHODIMP CTextEdit::ApplyCurrentPen()
{
    return E_NOTIMPL;
}

} // namespace kmf::text
