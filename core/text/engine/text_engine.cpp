// The text engine's object: creation, the document and outputs, the content
// read from and written back to text data styles, and the layout queries.
#include "text_engine_impl.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/interfaces/text_styles.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "kmf/text/text_data.h"

#include <cmath>
#include <cstring>
#include <new>

namespace kmf::text {

namespace {

// Adds a half and cuts toward zero, which rounds to nearest for values from zero up: 2.4 gives 2
// and 2.5 gives 3.
LONG Round(double v)
{
    return static_cast<LONG>(v + 0.5);
}

// Distance of two points, rounded. The differences are taken in double, so far-apart coordinates
// cannot overflow LONG. Points (100,100) and (400,500) give 500.
LONG Length(const POINT& a, const POINT& b)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    return Round(std::sqrt(dx * dx + dy * dy));
}

// Clears the pointer after the release, so dropping the same member again does nothing.
template <class I>
void Drop(I*& p)
{
    if (p) p->Release();
    p = nullptr;
}

} // namespace

// The editing object is a member that points back to the engine, so the two share one lifetime.
// The cache pointer is released in the destructor.
CTextEngine::CTextEngine() : m_edit(this)
{
    m_cache = static_cast<IMorCache*>(KmfGetStockClassObject(CLSID_CGlyphCache, IID_IMorCache));
}

CTextEngine::~CTextEngine()
{
    // Order matters: Reset and ClearTypingStyle give style ids back and ReleaseFonts lets go of
    // the table's fonts, so the style table must be dropped after them.
    Reset();
    DetachOutput(nullptr, nullptr);
    ClearTypingStyle();
    Drop(m_ui);
    ReleaseFonts();
    Drop(m_styles);
    Drop(m_cache);
}

// Fetches the new style table before touching anything, so a failure up to that point leaves the
// engine with its old document and text. Success empties the text. The user interface manager is
// optional; without it, or without the settings group, m_group stays -1.
STDMETHODIMP CTextEngine::SetDocument(IUnknown* document)
{
    if (!document) return E_INVALIDARG;
    IMorDocument* doc = nullptr;
    if (FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) || !doc)
        return E_NOINTERFACE;
    doc->Release(); // the caller keeps the document alive
    IMorStyleTable* styles = nullptr;
    if (FAILED(doc->GetStyleTable(&styles)) || !styles) return E_UNEXPECTED;
    // Ids held so far belong to the old table.
    Reset();
    ClearTypingStyle();
    ReleaseFonts();
    Drop(m_styles);
    m_styles = styles;
    // Held without a use of its own, unlike the style table, so the document must outlive the
    // engine's work with it.
    m_document = doc;
    Drop(m_ui);
    m_group = -1;
    IMorUIManager* ui = nullptr;
    if (SUCCEEDED(doc->GetUIManager(&ui)) && ui) {
        m_ui = ui;
        int row = -1;
        if (SUCCEEDED(ui->FindGroup(GUID_DocumentSettingsGroup, &row))) m_group = row;
    }
    return S_OK;
}

// Runs the whole sequence in one call: output, frame, paragraphs with their runs, layout, drawing,
// and then the output is let go. The text and its layout stay in the engine afterwards, so the
// layout queries can still be asked.
STDMETHODIMP CTextEngine::LayoutTextData(const tagTEXTPLACEMENT* placement, LONG textStyle, IUnknown* output,
                                         REFIID kind)
{
    if (!placement) return E_INVALIDARG;
    if (!m_styles) return E_UNEXPECTED;
    IMorStyle* style = nullptr;
    if (FAILED(m_styles->GetStyle(textStyle, reinterpret_cast<void**>(&style), IID_IMorStyle)) || !style)
        return E_INVALIDARG;
    CLSID clsid{};
    void* data = nullptr;
    // Only a text style's data is a text data block.
    if (FAILED(style->GetClassID(&clsid)) || clsid != CLSID_CTextStyle || FAILED(style->GetData(&data)) || !data) {
        style->Release();
        return E_INVALIDARG;
    }
    // The block is the style's own; copy it so that adding uses below cannot
    // reach a block the table replaces meanwhile.
    tagMORTEXTDATA* block = textDataDuplicate(static_cast<const tagMORTEXTDATA*>(data));
    style->Release();
    if (!block) return E_OUTOFMEMORY;

    // SetFrame resets the text but leaves the output alone, so the output can be attached first.
    // The paragraphs must come after the frame, or the reset would remove them.
    HRESULT hr = SetOutput(output, kind);
    if (SUCCEEDED(hr)) hr = SetFrame(placement);
    if (SUCCEEDED(hr)) {
        for (DWORD i = 0; i < block->nParagraphs; ++i) {
            tagMORTEXTPARAGRAPH* p = textDataParagraph(block, i);
            if (!p) break;
            AddParagraph(p->nStyle);
            for (DWORD j = 0; j < p->nRuns; ++j) {
                tagMORTEXTRUN* r = textDataRun(block, i, j);
                if (!r) break;
                const WCHAR* chars = textDataChars(block, r);
                BSTR s = SysAllocStringLen(chars, chars ? UINT(r->nChars) : 0);
                // A run whose string could not be allocated is left out and the rest goes on; a
                // run of no characters simply adds nothing.
                if (!s && r->nChars) continue;
                AddText(r->nFont, s, FALSE);
                SysFreeString(s);
            }
            EndParagraph();
        }
        // Neither result is passed on: a text without characters makes Layout return S_FALSE, yet
        // the call as a whole succeeds.
        Layout();
        Render();
    }
    textDataFree(block);
    DetachOutput(nullptr, nullptr);
    return hr;
}

// The old output goes first, even if the new one is then refused, so at most one of the three
// slots is filled. The slot keeps the use that QueryInterface added. A null output just detaches.
STDMETHODIMP CTextEngine::SetOutput(IUnknown* output, REFIID kind)
{
    DetachOutput(nullptr, nullptr);
    if (!output) return S_OK;
    void* p = nullptr;
    if (kind == IID_IMorOutlineList) {
        const HRESULT hr = output->QueryInterface(IID_IMorOutlineList, &p);
        if (FAILED(hr)) return hr;
        m_outlines = static_cast<IMorOutlineList*>(p);
    } else if (kind == IID_IMorDrawContext) {
        const HRESULT hr = output->QueryInterface(IID_IMorDrawContext, &p);
        if (FAILED(hr)) return hr;
        m_dc = static_cast<IMorDrawContext*>(p);
    } else if (kind == IID_IMorStyledOutlineList) {
        const HRESULT hr = output->QueryInterface(IID_IMorStyledOutlineList, &p);
        if (FAILED(hr)) return hr;
        m_styled = static_cast<IMorStyledOutlineList*>(p);
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

// With output given, the engine's use passes to the caller, who must release it; without it, the
// use is released here. If nothing was attached, *output becomes null and *kind is left as it was.
STDMETHODIMP CTextEngine::DetachOutput(IUnknown** output, IID* kind)
{
    auto take = [&](IUnknown* slot, const IID& iid) {
        if (!slot) return;
        if (output)
            *output = slot;
        else
            slot->Release();
        if (kind) *kind = iid;
    };
    if (output) *output = nullptr;
    take(m_outlines, IID_IMorOutlineList);
    m_outlines = nullptr;
    take(m_dc, IID_IMorDrawContext);
    m_dc = nullptr;
    take(m_styled, IID_IMorStyledOutlineList);
    m_styled = nullptr;
    return S_OK;
}

// Back to an empty text with an identity frame. Outputs, style table, font cache, typing style and
// the clip and plain settings stay.
STDMETHODIMP CTextEngine::Reset()
{
    m_place = tagTEXTPLACEMENT{};
    m_flags = 0;
    mpplMegaPackFree(m_path);
    m_path = nullptr;
    m_frame = tagTRANSFORMMATRIX2D{1, 0, 0, 1, 0, 0};
    m_uniform = 1;
    m_scale = 1.0f;
    m_angle = 0.0f;
    m_downX = 0.0;
    m_downY = 1.0;
    m_width = m_height = m_total = 0;
    m_overflow = 0;
    m_mirrored = FALSE;
    m_maxCount = 0;
    // Matches the one use that AddParagraph takes per record and AddText per character; it has to
    // happen before the lists are cleared, as they hold the ids.
    if (m_styles) {
        for (LONG id : m_paras) m_styles->ReleaseStyle(id);
        for (const TChar& c : m_chars) m_styles->ReleaseStyle(c.style);
    }
    m_paras.clear();
    m_lines.clear();
    m_chars.clear();
    // Caret and anchor hold iterators into m_chars, so they must not outlast the cleared list.
    m_caret = TPos{};
    m_anchor = TPos{};
    m_selecting = FALSE;
    return S_OK;
}

STDMETHODIMP CTextEngine::SetClipOverflow(BOOL clip)
{
    m_clip = clip;
    return S_OK;
}

// S_FALSE tells the caller that the setting already had this value.
STDMETHODIMP CTextEngine::SetPlainDrawing(BOOL plain)
{
    if (plain == m_plain) return S_FALSE;
    m_plain = plain;
    return S_OK;
}

// Starts a new text: the reset inside drops all content, so this must precede AddParagraph and
// AddText. The engine works on its own copy of the placement and path, and the caller's may go
// away afterwards.
STDMETHODIMP CTextEngine::SetFrame(const tagTEXTPLACEMENT* placement)
{
    if (!placement) return E_INVALIDARG;
    Reset();
    m_place = *placement;
    // The caller's path pointer is cleared at once, so an early return below cannot leave it in
    // m_place.
    m_place.lpPath = nullptr;
    if (placement->lpPath) {
        m_path = mpplMegaPackDuplicate(placement->lpPath);
        if (!m_path) return E_OUTOFMEMORY;
    } else {
        // Without a path the baseline is a straight line of two points, from 0,0 to the length of
        // the base edge. An edge from (100,100) to (400,500) gives the end point 500,0.
        m_path = mpplMegaPackAlloc(1, 2);
        if (!m_path) return E_OUTOFMEMORY;
        mpplMegaPackAlloc_AssignPline(m_path, 0, 2);
        POINT* pts = mpplMegaPackLinePoints(m_path, 0);
        INT* types = mpplMegaPackLineTypes(m_path, 0);
        pts[0] = POINT{0, 0};
        pts[1] = POINT{Length(m_place.ptOrigin, m_place.ptBaseEnd), 0};
        types[0] = MPT_LINE;
        types[1] = MPT_END;
    }
    // The size is taken from the edges when both values are zero; a single zero is kept as given.
    if (m_place.nWidth == 0 && m_place.nHeight == 0) {
        m_place.nWidth = Length(m_place.ptOrigin, m_place.ptBaseEnd);
        m_place.nHeight = Length(m_place.ptOrigin, m_place.ptHeightEnd);
    }
    m_place.lpPath = m_path;
    m_flags = m_place.dwFlags;
    return S_OK;
}

// Style 0 is refused, but -1 is stored and means a paragraph without a style. The use is added
// after the record is stored, so a record lost to lack of memory leaves no use behind that Reset
// would not release.
STDMETHODIMP CTextEngine::AddParagraph(LONG paragraphStyle)
{
    if (paragraphStyle == 0) return E_INVALIDARG;
    try {
        m_paras.push_back(paragraphStyle);
    } catch (const std::bad_alloc&) {
        return S_OK;
    }
    if (m_styles) m_styles->AddRefStyle(paragraphStyle);
    return S_OK;
}

STDMETHODIMP CTextEngine::AddText(LONG textStyle, BSTR text, BOOL hidden)
{
    // With -1 the text takes the style that the last paragraph's style refers to, so AddParagraph
    // with a real style must have come before.
    if (textStyle == -1) {
        if (m_paras.empty() || m_paras.back() == -1 || !m_styles) return E_FAIL;
        IMorStyle* para = nullptr;
        if (FAILED(m_styles->GetStyle(m_paras.back(), reinterpret_cast<void**>(&para), IID_IMorStyle)) || !para)
            return E_FAIL;
        LONG ref = -1;
        para->GetRef(1, &ref);
        para->Release();
        if (ref == -1) return E_FAIL;
        textStyle = ref;
    }
    const UINT n = text ? SysStringLen(text) : 0;
    // One element per UTF-16 unit, so a surrogate pair takes two. Each stored element holds its
    // own use of the style; one that could not be stored takes none.
    for (UINT i = 0; i < n; ++i) {
        TChar c;
        c.style = textStyle;
        c.code = text[i];
        c.flags = (hidden & 1) ? DWORD(CHAR_HIDDEN) : 0u;
        try {
            m_chars.push_back(c);
        } catch (const std::bad_alloc&) {
            continue;
        }
        if (m_styles) m_styles->AddRefStyle(textStyle);
    }
    return S_OK;
}

// Nothing to close: paragraphs end at the mark characters within the text itself.
STDMETHODIMP CTextEngine::EndParagraph()
{
    return S_OK;
}

STDMETHODIMP CTextEngine::Layout()
{
    if (m_chars.empty()) return S_FALSE;
    // The frame is prepared here once; the editing methods call Relayout alone, since their
    // changes do not touch the frame.
    PrepareFrame();
    Relayout();
    return S_OK;
}

STDMETHODIMP CTextEngine::Render()
{
    // The same walk serves SetCaretToPoint in its hit mode.
    return RenderWalk(RenderMode::Draw);
}

// The overflow value is written before info is checked, so it arrives even when cbSize is refused.
// The caller must fill in cbSize first.
STDMETHODIMP CTextEngine::GetLayoutInfo(DWORD* overflow, tagTEXTLAYOUTINFO* info)
{
    if (overflow) *overflow = m_overflow;
    if (!info) return S_OK;
    if (info->cbSize != sizeof(tagTEXTLAYOUTINFO)) return E_INVALIDARG;
    info->nLines = LONG(m_lines.size());
    info->nParagraphMarks = 0;
    info->nFirstVisible = info->nLastVisible = -1;
    info->nTextWidth = 0;
    // The width is the sum over the characters of every line, not that of the widest line.
    for (const TChar& c : m_chars) {
        if (c.code == kMark) ++info->nParagraphMarks;
        info->nTextWidth += c.advance + c.kerning;
    }
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].flags & LINE_VISIBLE) {
            if (info->nFirstVisible < 0) info->nFirstVisible = LONG(i);
            info->nLastVisible = LONG(i);
        }
    info->nTextHeight = m_total;
    const LONG across = Length(m_place.ptOrigin, m_place.ptBaseEnd);
    const LONG down = Length(m_place.ptOrigin, m_place.ptHeightEnd);
    // Converts layout units into document units by the ratio of the edge's length to the layout
    // size: a width of 300 with an edge of 500 and nWidth 1000 gives 150. A zero size gives 0
    // instead of a division by zero.
    info->nDocWidth = m_place.nWidth ? Round(double(info->nTextWidth) * across / m_place.nWidth) : 0;
    info->nDocHeight = m_place.nHeight ? Round(double(info->nTextHeight) * down / m_place.nHeight) : 0;
    return S_OK;
}

STDMETHODIMP CTextEngine::GetParagraphInfo(LONG index, tagTEXTPARAINFO* info)
{
    if (!info || info->cbSize != sizeof(tagTEXTPARAINFO)) return E_INVALIDARG;
    info->nLines = 0;
    info->nFirstLine = info->nLastLine = -1;
    LONG paragraph = 0;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (paragraph == index) {
            if (info->nFirstLine < 0) info->nFirstLine = LONG(i);
            info->nLastLine = LONG(i);
            ++info->nLines;
        }
        if (m_lines[i].flags & LINE_ENDS_PARAGRAPH) ++paragraph;
    }
    info->nWidth = 0;
    paragraph = 0;
    for (const TChar& c : m_chars) {
        // Added before the count moves on, so a mark's own width belongs to the paragraph it ends.
        if (paragraph == index) info->nWidth += c.advance + c.kerning;
        if (c.code == kMark) ++paragraph;
    }
    const LONG across = Length(m_place.ptOrigin, m_place.ptBaseEnd);
    info->nDocWidth = m_place.nWidth ? Round(double(info->nWidth) * across / m_place.nWidth) : 0;
    info->nAlignment = 0;
    if (index >= 0 && size_t(index) < m_paras.size() && m_paras[size_t(index)] != -1)
        info->nAlignment = ParagraphAlignment(size_t(index));
    return S_OK;
}

STDMETHODIMP CTextEngine::GetEditInterface(IMorTextEdit** out)
{
    if (!out) return E_INVALIDARG;
    *out = &m_edit;
    // The returned object lives inside the engine, so the use is taken on the engine to keep both
    // alive.
    AddRef();
    return S_OK;
}

STDMETHODIMP CTextEngine::CreateTextData(LONG* textStyle)
{
    if (!textStyle) return E_INVALIDARG;
    if (!m_styles) return E_UNEXPECTED;
    // Paragraphs run up to and including their mark; runs are maximal
    // stretches of one style, the mark always joining the last run.
    struct Run {
        LONG style;
        std::vector<WCHAR> chars;
    };
    struct Para {
        std::vector<Run> runs;
    };
    std::vector<Para> paras;
    DWORD runCount = 0, charCount = 0;
    try {
        bool open = false;
        for (const TChar& c : m_chars) {
            if (!open) {
                paras.emplace_back();
                open = true;
            }
            auto& runs = paras.back().runs;
            // The mark's own style is given up unless it stands alone in its paragraph. Characters
            // a and b in style 1, c in style 2 and a mark in style 3 make two runs, "ab" and "c"
            // with the mark: 2 runs, 4 characters.
            if (c.code == kMark && !runs.empty()) {
                runs.back().chars.push_back(c.code);
            } else {
                if (runs.empty() || runs.back().style != c.style) {
                    runs.push_back(Run{c.style, {}});
                    ++runCount;
                }
                runs.back().chars.push_back(c.code);
            }
            ++charCount;
            if (c.code == kMark) open = false;
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The block is allocated from these totals before anything is assigned, so they must match the
    // runs gathered above.
    tagMORTEXTDATA* block = textDataAlloc(DWORD(paras.size()), runCount, charCount);
    if (!block) return E_OUTOFMEMORY;
    for (DWORD i = 0; i < paras.size(); ++i) {
        textDataAlloc_AssignParagraph(block, i, DWORD(paras[i].runs.size()));
        // Paragraphs beyond the stored records take the last record's style, or -1 when there is
        // none.
        textDataParagraph(block, i)->nStyle = i < m_paras.size() ? m_paras[i] : (m_paras.empty() ? -1 : m_paras.back());
        for (DWORD j = 0; j < paras[i].runs.size(); ++j) {
            const Run& run = paras[i].runs[j];
            textDataAlloc_AssignStage(block, i, j, DWORD(run.chars.size()));
            tagMORTEXTRUN* r = textDataRun(block, i, j);
            r->nFont = run.style;
            if (WCHAR* dst = textDataChars(block, r)) std::memcpy(dst, run.chars.data(), run.chars.size() * 2);
        }
    }
    // A text record of table ids, applied to a new text style.
    const UINT size = UINT(sizeof(tagMORTRANSPORTHEADER)) + 4 + block->cbSize;
    // DWORD elements keep the header aligned; the byte size is rounded up, so 61 bytes take 16
    // elements. The text block follows the header after four more bytes, which stay zero.
    std::vector<DWORD> record((size + 3) / 4, 0);
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data());
    head->cbSize = size;
    head->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
    head->nRecordId = -1;
    std::memcpy(reinterpret_cast<BYTE*>(record.data()) + sizeof(tagMORTRANSPORTHEADER) + 4, block, block->cbSize);
    textDataFree(block);

    LONG id = -1;
    IMorStyle* style = nullptr;
    HRESULT hr = m_styles->CreateStyle(CLSID_CTextStyle, &id, &style);
    if (FAILED(hr)) return hr;
    hr = style->Apply(head);
    style->Release();
    if (FAILED(hr)) {
        m_styles->ReleaseStyle(id);
        return hr;
    }
    LONG published = -1;
    // Closes the edit on the new style. The id may change here, so the published one is returned.
    // On failure here or in Apply the new style is released and *textStyle keeps its old value.
    hr = m_styles->EditStyle(id, &published, nullptr, FALSE);
    if (FAILED(hr)) {
        m_styles->ReleaseStyle(id);
        return hr;
    }
    *textStyle = published;
    return hr;
}

// The map owns the font's use, so callers must not release the pointer, and it lasts until
// ReleaseFonts. A failed lookup is stored as null too and is not tried again before then.
IMorFontStyle* CTextEngine::Font(LONG style)
{
    if (style == -1 || !m_styles) return nullptr;
    auto it = m_fonts.find(style);
    if (it != m_fonts.end()) return it->second;
    IMorFontStyle* font = nullptr;
    if (FAILED(m_styles->GetStyle(style, reinterpret_cast<void**>(&font), IID_IMorFontStyle))) font = nullptr;
    try {
        m_fonts.emplace(style, font);
    } catch (const std::bad_alloc&) {
        if (font) font->Release();
        return nullptr;
    }
    return font;
}

// Must run before the style table is replaced or dropped, because the ids used as keys mean
// something in that table alone.
void CTextEngine::ReleaseFonts()
{
    for (auto& [id, font] : m_fonts)
        if (font) font->Release();
    m_fonts.clear();
}

} // namespace kmf::text

using kmf::text::CTextEngine;

KMF_CAPI HRESULT KmfCreateTextEngine(IMorTextEngine** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    // With nothrow, a failed allocation goes on to KvQueryNewObject as a null pointer instead of
    // throwing bad_alloc out of a C interface.
    return KvQueryNewObject(new (std::nothrow) CTextEngine, IID_IMorTextEngine, reinterpret_cast<void**>(out));
}
