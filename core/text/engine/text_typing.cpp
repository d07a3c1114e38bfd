// Deleting and inserting: the engine's erasing of characters and of the
// selection, keeping the paragraph records and style references in step,
// and the editing interface's deletions, insertions and typed characters.
#include "text_clusters.h"
#include "text_engine_impl.h"

#include "kmf/text/text_data.h"

#include <algorithm>
#include <new>

namespace kmf::text {

// ---------------------------------------------------------------------------
// Deleting and inserting.

// The paragraph record of a character: one per mark before it, the last
// record serving when they run out. Counted in the characters, so that it
// holds while the lines are stale in the middle of a deletion.
static size_t RecordOfChar(const CTextEngine& e, CharIt ch)
{
    size_t marks = 0;
    for (auto it = e.m_chars.begin(); it != e.m_chars.end() && it != ch; ++it)
        if (it->code == kMark) ++marks;
    return e.m_paras.empty() ? 0 : std::min(marks, e.m_paras.size() - 1);
}

void CTextEngine::EraseChar(CharIt ch)
{
    if (ch == std::prev(m_chars.end())) return;
    if (ch->code == kMark) {
        // The joined paragraph keeps the first one's style.
        const size_t rec = RecordOfChar(*this, ch);
        if (rec + 1 < m_paras.size()) {
            if (m_styles) m_styles->ReleaseStyle(m_paras[rec + 1]);
            m_paras.erase(m_paras.begin() + long(rec + 1));
        }
    }
    // Its predecessor's kerning depended on it.
    if (ch != m_chars.begin()) std::prev(ch)->flags &= ~DWORD(CHAR_MEASURED);
    if (m_styles) m_styles->ReleaseStyle(ch->style);
    m_chars.erase(ch);
}

void CTextEngine::DeleteRange(CharIt from, CharIt to)
{
    while (from != to) {
        const CharIt next = std::next(from);
        EraseChar(from);
        from = next;
    }
}

bool CTextEngine::DeleteSelection()
{
    if (!m_selecting || !m_anchor.valid()) return false;
    TPos a = m_anchor, b = m_caret;
    if (Compare(a, b) > 0) std::swap(a, b);
    const bool any = Compare(a, b) != 0;
    const CharIt keep = b.ch;
    DeleteRange(a.ch, b.ch);
    Relayout();
    m_selecting = FALSE;
    m_anchor = TPos{};
    m_caret = PositionOf(keep);
    return any;
}

// ---------------------------------------------------------------------------
// IMorTextEdit: deleting and inserting.

STDMETHODIMP CTextEdit::DeleteBackward(LONG count)
{
    CTextEngine& e = *m_engine;
    if (!e.m_caret.valid()) return E_UNEXPECTED;
    if (count < 1) count = 1;
    const bool wasSelecting = e.m_selecting;
    if (e.DeleteSelection()) {
        if (--count == 0) {
            e.UpdateCommandState();
            return S_OK;
        }
    } else if (wasSelecting) {
        e.m_selecting = FALSE;
    }
    const CharIt keep = e.m_caret.ch;
    int removed = 0;
    // By clusters: a combining mark goes with its base, a surrogate pair whole.
    while (count-- > 0 && keep != e.m_chars.begin()) {
        e.DeleteRange(ClusterStart(e.m_chars, std::prev(keep)), keep);
        ++removed;
        e.Relayout();
    }
    e.Relayout();
    e.m_caret = e.PositionOf(keep);
    e.UpdateCommandState();
    return removed ? S_OK : S_FALSE;
}

STDMETHODIMP CTextEdit::DeleteForward(LONG count)
{
    CTextEngine& e = *m_engine;
    if (!e.m_caret.valid()) return E_UNEXPECTED;
    if (count < 1) count = 1;
    if (e.DeleteSelection()) {
        if (--count == 0) {
            e.UpdateCommandState();
            return S_OK;
        }
    }
    CharIt at = e.m_caret.ch;
    while (count-- > 0) {
        if (at == std::prev(e.m_chars.end())) break; // the final mark stays
        const CharIt next = ClusterEnd(e.m_chars, at);
        e.DeleteRange(at, next);
        e.Relayout();
        at = next;
    }
    e.Relayout();
    e.m_caret = e.PositionOf(at);
    e.UpdateCommandState();
    return S_OK;
}

STDMETHODIMP CTextEdit::InsertParagraphBreak()
{
    WCHAR mark[2] = {kMark, 0};
    BSTR s = SysAllocString(mark);
    if (!s) return E_OUTOFMEMORY;
    const HRESULT hr = InsertText(s);
    SysFreeString(s);
    return hr;
}

STDMETHODIMP CTextEdit::InsertText(BSTR text)
{
    CTextEngine& e = *m_engine;
    if (!text) return E_INVALIDARG;
    if (!e.m_caret.valid()) return E_UNEXPECTED;
    e.DeleteSelection();
    BSTR converted = textStringCnvCRLF2Enter(text);
    if (!converted) return E_OUTOFMEMORY;
    const LONG style = e.TypingStyle();
    if (style == -1) {
        SysFreeString(converted);
        return E_OUTOFMEMORY;
    }
    const size_t rec = e.ParagraphRecordOfLine(e.m_caret.line);
    const LONG paraStyle = rec < e.m_paras.size() ? e.m_paras[rec] : -1;
    const UINT n = SysStringLen(converted);
    bool marks = false;
    for (UINT i = 0; i < n; ++i) marks = marks || converted[i] == kMark;
    if (marks && paraStyle == -1) {
        SysFreeString(converted);
        return E_FAIL;
    }
    const CharIt before = e.m_caret.ch;
    if (before != e.m_chars.begin()) std::prev(before)->flags &= ~DWORD(CHAR_MEASURED);
    for (UINT i = 0; i < n; ++i) {
        const WCHAR ch = converted[i];
        if (ch == 9) continue;
        TChar c;
        c.style = style;
        c.code = ch;
        try {
            e.m_chars.insert(before, c);
            if (ch == kMark) e.m_paras.insert(e.m_paras.begin() + long(std::min(rec + 1, e.m_paras.size())), paraStyle);
        } catch (const std::bad_alloc&) {
            continue;
        }
        if (e.m_styles) {
            e.m_styles->AddRefStyle(style);
            if (ch == kMark) e.m_styles->AddRefStyle(paraStyle);
        }
    }
    SysFreeString(converted);
    e.Relayout();
    e.m_caret = e.PositionOf(before);
    e.UpdateCommandState();
    return S_OK;
}

STDMETHODIMP CTextEdit::TypeChar(WCHAR ch)
{
    CTextEngine& e = *m_engine;
    if (ch == kMark) return InsertParagraphBreak();
    if (ch == 9) return E_UNEXPECTED;
    if (!e.m_caret.valid()) return E_UNEXPECTED;
    WCHAR one[2] = {ch, 0};
    BSTR s = SysAllocStringLen(one, 1);
    if (!s) return E_OUTOFMEMORY;
    // A lone LF or CR typed as a key is the paragraph break above; any
    // other code is one character.
    const HRESULT hr = InsertText(s);
    SysFreeString(s);
    return hr;
}

} // namespace kmf::text
