// Formatting of the selection through the style table: the selected
// paragraphs' styles, alignment and line spacing, and the selected
// characters' font attributes, size, face and character set.
#include "text_engine_impl.h"

#include "kmf/guids.h"
#include "kmf/interfaces/text_styles.h"

#include <algorithm>

namespace kmf::text {

// ---------------------------------------------------------------------------
// Formatting of paragraphs.

template <class F>
static HRESULT ForSelectedParagraphs(CTextEngine& e, F&& change)
{
    // Without a selection both ends are the caret, so the caret's paragraph alone is changed. With
    // one, the ends are put in text order first, because the anchor may lie after the caret.
    if (!e.m_caret.valid()) return E_UNEXPECTED;
    TPos a = e.m_caret, b = e.m_caret;
    if (e.m_selecting && e.m_anchor.valid()) {
        a = e.m_anchor;
        if (e.Compare(a, b) > 0) std::swap(a, b);
    }
    HRESULT result = S_OK;
    // Relayout starts again at record 0 when the text has more paragraphs than records. With two
    // records, paragraphs 0 and 2 share record 0, and this list keeps the change from being
    // applied to it twice.
    std::vector<size_t> done;
    for (int li = a.line; li <= b.line; ++li) {
        // A line counts when it starts a paragraph or is the selection's first line, which may lie
        // in the middle of its paragraph. Continuation lines are skipped.
        const bool first = li == 0 || (e.m_lines[size_t(li - 1)].flags & LINE_ENDS_PARAGRAPH) || li == a.line;
        if (!first) continue;
        const size_t rec = e.ParagraphRecordOfLine(li);
        if (rec >= e.m_paras.size()) return E_FAIL;
        if (std::find(done.begin(), done.end(), rec) != done.end()) continue;
        done.push_back(rec);
        const HRESULT hr = change(e.m_paras[rec]);
        // A failure doesn't stop the loop: later paragraphs are still changed, and the last
        // failure is what the caller gets.
        if (FAILED(hr)) result = hr;
    }
    // Relayout rebuilds m_lines, so line and index numbers go stale. List iterators stay good
    // because no character is added or removed, and PositionOf turns them back into positions.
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
    if (!e.m_styles || slot == -1) return E_FAIL;
    LONG id = slot;
    IMorStyle* style = nullptr;
    // This call opens the edit and may put another id into id, which is the one changed from here
    // on. The call with FALSE below closes the edit, and it runs even when the paragraph interface
    // can't be had.
    HRESULT hr = e.m_styles->EditStyle(id, &id, &style, TRUE);
    if (FAILED(hr)) return hr;
    if (style) style->Release();
    IMorParagraphStyle* p = nullptr;
    hr = e.m_styles->GetStyle(id, reinterpret_cast<void**>(&p), IID_IMorParagraphStyle);
    if (SUCCEEDED(hr) && p) {
        change(p);
        p->Release();
    }
    LONG published = id;
    const HRESULT end = e.m_styles->EditStyle(id, &published, nullptr, FALSE);
    // If closing fails, the slot takes the id that was being edited, so it doesn't go back to the
    // id the edit started from.
    slot = SUCCEEDED(end) ? published : id;
    return FAILED(hr) ? hr : end;
}

STDMETHODIMP CTextEdit::SetParagraphStyle(LONG id)
{
    CTextEngine& e = *m_engine;
    return ForSelectedParagraphs(e, [&](LONG& slot) {
        if (e.m_styles) {
            // The new id gains its use before the old one loses its own. When both are the same
            // id, the count then can't drop to zero in between.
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
            // The low four bits hold the alignment that LinePositions reads. Flags 0x08000001 with
            // alignment 4 become 0x00000004: the old value and bit 0x08000000 go, other bits stay.
            p->SetFlags((p->GetFlags() & ~15u & ~0x08000000u) | (DWORD(alignment) & 15u));
        });
    });
}

STDMETHODIMP CTextEdit::SetLineSpacing(float factor)
{
    CTextEngine& e = *m_engine;
    return ForSelectedParagraphs(e, [&](LONG& slot) {
        return EditParagraph(e, slot, [&](IMorParagraphStyle* p) {
            p->SetFlags(p->GetFlags() & ~0x04000000u);
            // Relayout multiplies the height of a line's tallest character by this factor: 400
            // with a factor of 1.5 gives a line advance of 600.
            p->SetLineSpacing(factor);
        });
    });
}

// ---------------------------------------------------------------------------
// Formatting of characters: one style edit per group of neighbours that
// share a style id, through the edited style's own interface.

template <class F>
static HRESULT ForSelectedStyles(CTextEngine& e, F&& change)
{
    // S_FALSE means there is no selection at all; a selection whose ends coincide gives S_OK
    // below.
    if (!e.m_selecting || !e.m_anchor.valid() || !e.m_caret.valid()) return S_FALSE;
    TPos a = e.m_anchor, b = e.m_caret;
    if (e.Compare(a, b) > 0) std::swap(a, b);
    if (e.Compare(a, b) == 0) return S_OK;
    if (!e.m_styles) return E_UNEXPECTED;
    HRESULT result = S_OK;
    CharIt it = a.ch;
    while (it != b.ch) {
        // Neighbours with the same id form one group and one edit. Styles 7 7 9 give two edits,
        // and both characters with 7 end up on the same new id.
        const LONG old = it->style;
        CharIt groupEnd = it;
        while (groupEnd != b.ch && groupEnd->style == old) ++groupEnd;
        LONG id = old;
        // This use belongs to the loop, not to a character. It is given back once on each way out:
        // on the published id, on the edited id if closing failed, or on the old id if the edit
        // never opened.
        e.m_styles->AddRefStyle(old);
        IMorStyle* style = nullptr;
        HRESULT hr = e.m_styles->EditStyle(id, &id, &style, TRUE);
        if (SUCCEEDED(hr)) {
            // When the change fails, the edit is still closed, but the characters keep their old
            // id.
            hr = change(id, style);
            if (style) style->Release();
            LONG published = id;
            const HRESULT end = e.m_styles->EditStyle(id, &published, nullptr, FALSE);
            if (SUCCEEDED(hr) && SUCCEEDED(end)) {
                for (CharIt c = it; c != groupEnd; ++c) {
                    // Each character holds one use of its style, so the count moves with it, the
                    // new use being taken before the old one is dropped.
                    e.m_styles->AddRefStyle(published);
                    e.m_styles->ReleaseStyle(c->style);
                    c->style = published;
                    c->flags &= ~DWORD(CHAR_MEASURED);
                    // Kerning is stored on the left character of a pair and depends on both
                    // styles, so the neighbour before must be measured again too.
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

// The same through the edited style's font interface.
template <class F>
static HRESULT ForSelectedCharacters(CTextEngine& e, F&& change)
{
    return ForSelectedStyles(e, [&](LONG id, IMorStyle*) {
        IMorFontStyle* font = nullptr;
        HRESULT hr = S_OK;
        // A style that gives no font interface is passed over and counts as success.
        if (SUCCEEDED(e.m_styles->GetStyle(id, reinterpret_cast<void**>(&font), IID_IMorFontStyle)) && font) {
            hr = change(font);
            font->Release();
        }
        return hr;
    });
}

// The tools' current fill (slot 1, kind 10) or pen (slot 2, kind 12) for
// the typing style and every selected character. Without an answer both
// keep theirs: a text must not vanish because no tool has a colour.
static HRESULT ApplyCurrent(CTextEngine& e, UINT slot, LONG kind)
{
    const LONG current = e.CurrentStyle(kind);
    HRESULT hr = S_FALSE;
    if (current != -1) {
        // The typing style changes even without a selection, in which case the walk below returns
        // S_FALSE.
        e.TypingTakes(slot, current);
        hr = ForSelectedStyles(e, [&](LONG, IMorStyle* style) {
            if (!style) return E_UNEXPECTED;
            // Slots 1 and 2 must exist before SetRef, so a shorter reference list is grown to
            // three entries.
            if (style->GetRefCount() < 3) {
                const HRESULT grown = style->SetRefCount(3);
                if (FAILED(grown)) return grown;
            }
            const HRESULT set = style->SetRef(slot, current);
            return FAILED(set) ? set : S_OK;
        });
        // CurrentStyle handed over one use of the id. It is given back after the walk, so the id
        // stays held while the styles are made to refer to it.
        e.m_styles->ReleaseStyle(current);
    } else if (e.m_selecting && e.m_anchor.valid()) {
        // No tool answered: a non-empty selection reports E_FAIL, an empty one S_OK, and no
        // selection leaves S_FALSE.
        hr = e.Compare(e.m_anchor, e.m_caret) == 0 ? S_OK : E_FAIL;
    }
    return hr;
}

STDMETHODIMP CTextEdit::ApplyTypingStyle()
{
    CTextEngine& e = *m_engine;
    e.RebuildTyping();
    const LONG typing = e.TypingStyle();
    // With no typing style to give out, the selection goes through the ordinary edit with a change
    // that does nothing.
    if (typing == -1) return ForSelectedCharacters(e, [](IMorFontStyle*) { return S_OK; });
    if (!e.m_selecting || !e.m_anchor.valid()) return S_FALSE;
    TPos a = e.m_anchor, b = e.m_caret;
    if (e.Compare(a, b) > 0) std::swap(a, b);
    for (CharIt c = a.ch; c != b.ch; ++c) {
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
    m_engine->RebuildTyping();
    // Bits 20 to 23 are dropped before the new bits go in: flags 0x00300001 with bits 0x2 become
    // 0x00000003.
    return ForSelectedCharacters(*m_engine,
                                 [&](IMorFontStyle* f) { return f->SetFlags((f->GetFlags() & 0xFF0FFFFFu) | bits); });
}

STDMETHODIMP CTextEdit::RemoveFontAttributes(DWORD bits)
{
    m_engine->RebuildTyping();
    // Bits 20 to 23 go here as well: flags 0x00300003 without bits 0x2 become 0x00000001.
    return ForSelectedCharacters(*m_engine,
                                 [&](IMorFontStyle* f) { return f->SetFlags(f->GetFlags() & 0xFF0FFFFFu & ~bits); });
}

STDMETHODIMP CTextEdit::SetFontSize(float size)
{
    m_engine->RebuildTyping();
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
        return f->SetCharSet(BYTE(charset & 0xFF));
    });
}

STDMETHODIMP CTextEdit::ApplyCurrentFill()
{
    return ApplyCurrent(*m_engine, 1, 10);
}

STDMETHODIMP CTextEdit::ApplyCurrentPen()
{
    return ApplyCurrent(*m_engine, 2, 12);
}

} // namespace kmf::text
