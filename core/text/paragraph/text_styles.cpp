// The paragraph style (alignment, line spacing and the font of a paragraph,
// each open to inheritance from a parent paragraph style) and the text style
// (the whole content of a text as a text data block, whose ids each hold one
// use while the style owns the block), with the whole-text formatting that
// edits every font and paragraph style of a text copy-on-write.
#include "../styles/record_check.h"
#include "../styles/style_base.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/text_styles.h"
#include "kmf/internal/text/style_classes.h"
#include "kmf/text/text_data.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kmf {

namespace {

// Both styles keep their main data in a published block, so a drawing thread can read it while the
// document edits. A paragraph style stores its own values and then has Resolve work out the
// effective ones, with help from the parent. A text style changes ids on a copy of its block:
// EditIds makes the copy, EachFont or EachParagraph walks it, and each style met on the way is
// edited between an opening and a closing EditStyle call. Both kinds need their style table as
// soon as an id has to be looked up.
constexpr UINT kParagraphPackSize = sizeof(tagMORSTYLEHEADER) + sizeof(tagMORPARAGRAPHDATA);
// The version Pack writes, and the one under which Apply believes the line spacing in a record.
constexpr DWORD kParagraphVersion = 1;
// The carriage return that ClearText leaves as the sole character of a text.
constexpr WCHAR kReturn = 13;

// ---------------------------------------------------------------------------
// The style's own values and those in effect once inherited: one block, the
// style's data, that a drawing thread reads while the document edits it.
struct ParagraphBlock {
    // Must stay the first member: GetData returns the address of the whole block, and a caller
    // reads these values from its start.
    tagMORPARAGRAPHDATA own{0, 1.0f};
    // Written by Resolve and read by the two GetEffective methods; until the first resolve it
    // holds the same defaults as a new style's own values.
    tagMORPARAGRAPHDATA effective{0, 1.0f};
};

class CParagraphStyle final : public CStyleClass<CParagraphStyle, KvIids<IMorParagraphStyle, IID_IMorParagraphStyle>> {
public:
    CParagraphStyle()
    {
        // An edit that changes nothing, made for the block it publishes: the getters, Compare and
        // Pack all read through Block(), so one has to be there from the start.
        EditPublished<ParagraphBlock>([](ParagraphBlock&) {});
    }
    ~CParagraphStyle() override { delete Block(); }

    // ---- IMorStyle ----
    const CLSID& ClassId() const override { return CLSID_CParagraphStyle; }

    HRESULT TakeData(const void* data, IMorStyleTable*) override
    {
        // Copies just the own values; the effective ones wait for Resolve. The source table goes
        // unused because this data is flags and a spacing, with no style ids to translate.
        return Own([&](tagMORPARAGRAPHDATA& own) { std::memcpy(&own, data, sizeof own); });
    }
    bool ResolvesWhenMade() const override { return true; }

    STDMETHODIMP Compare(IMorStyle* other) override
    {
        // The base decides first, and anything but S_OK from it is final. After that the own
        // values are compared, not the effective ones, so two styles that look alike, one by
        // inheritance and one by its own setting, still count as different.
        const HRESULT hr = CStyleBase::Compare(other);
        if (hr != S_OK) return hr;
        const auto* theirs = static_cast<const tagMORPARAGRAPHDATA*>(DataOf(other));
        if (!theirs) return S_FALSE;
        const tagMORPARAGRAPHDATA& own = Block()->own;
        return theirs->dwFlags == own.dwFlags && theirs->fLineSpacing == own.fLineSpacing ? S_OK : S_FALSE;
    }

    STDMETHODIMP GetCategory(GUID* category) override { return WriteCategory(category, STYLECAT_TEXTFORMAT); }

    STDMETHODIMP Resolve() override
    {
        if (!NeedsResolve()) return S_OK;
        // A failure here returns before anything is published, so the effective values of the last
        // resolve stay in force.
        HRESULT hr = CStyleBase::Resolve();
        if (FAILED(hr)) return hr;
        // Worked out aside and stored only when it changed: a drawing thread
        // may be laying out with this style while it is resolved again. When
        // the parent cannot be read the style's own values stand, as before.
        auto effective = Block()->own;
        hr = InheritFromParent(effective);
        const HRESULT published =
            EditPublished<ParagraphBlock>([&](ParagraphBlock& block) { block.effective = effective; });
        // A failed store outranks a failed parent lookup. When just the lookup failed, the caller
        // gets its error although the own values have been stored as the effective ones.
        return FAILED(published) ? published : hr;
    }

    // On entry effective holds the style's own values, and it is changed only once the parent is
    // in hand, so every error return leaves the own values in it.
    HRESULT InheritFromParent(tagMORPARAGRAPHDATA& effective)
    {
        const DWORD own = effective.dwFlags;
        if (!(own & PARAGRAPH_HAS_PARENT)) return S_OK;
        LONG id = -1;
        // The flag promises a parent, so a slot that cannot be read or holds -1 is an error and
        // not a plain case of no inheritance.
        if (FAILED(GetRef(PARAGRAPHSTYLE_SLOT_PARENT, &id)) || id == -1) return E_INVALIDARG;
        if (!m_table) return E_UNEXPECTED;
        Held<IMorParagraphStyle> parent;
        const HRESULT hr = m_table->GetStyle(id, parent.out(), IID_IMorParagraphStyle);
        if (FAILED(hr)) return hr;
        if (!parent.p) return E_INVALIDARG;
        // Just the alignment bits come from the parent; the other flags remain the style's own.
        // The parent is asked for its effective flags, so an alignment it inherited itself is
        // passed on down the chain.
        if (own & PARAGRAPH_PARENT_ALIGN)
            effective.dwFlags =
                (effective.dwFlags & ~PARAGRAPH_ALIGN_MASK) | (parent.p->GetEffectiveFlags() & PARAGRAPH_ALIGN_MASK);
        // With an own spacing of 1.0 and a parent whose effective spacing is 1.5, the result is
        // 1.5 if PARAGRAPH_PARENT_SPACING is set and 1.0 if it is not.
        if (own & PARAGRAPH_PARENT_SPACING) effective.fLineSpacing = parent.p->GetEffectiveLineSpacing();
        return S_OK;
    }

    STDMETHODIMP Apply(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record) return E_INVALIDARG;
        // Records of other kinds are left to the base; the steps below are for a whole paragraph
        // record.
        if (RecordKind(record) != STYLEREC_PARAGRAPH) return CStyleBase::Apply(record);
        // Unknown versions are refused here, before anything changes.
        HRESULT hr = CheckOwnRecord(record);
        if (FAILED(hr)) return hr;
        // Stays in scope until Apply returns, so it spans the references, the name, the values and
        // the final resolve.
        const CRecordIdHold hold(m_table, record);
        // The references go in before Resolve runs, because InheritFromParent finds the parent
        // through its slot.
        hr = ApplyReferences(record);
        if (FAILED(hr)) return hr;
        hr = ApplyName(record);
        if (FAILED(hr)) return hr;
        const auto* body = RecordBody<tagMORPARAGRAPHDATA>(record);
        hr = Own([&](tagMORPARAGRAPHDATA& own) {
            own.dwFlags = body->dwFlags;
            // A record the check accepted under another version gets a spacing of 1.0, the default
            // of a new style, whatever its body says there; its flags are taken as they are.
            own.fLineSpacing = record->dwVersion == kParagraphVersion ? body->fLineSpacing : 1.0f;
        });
        if (FAILED(hr)) return hr;
        return Resolve();
    }

    STDMETHODIMP GetPackSize(DWORD kind, UINT* size) override
    {
        return FixedPackSize(kind, STYLEREC_PARAGRAPH, &Block()->own, kParagraphPackSize, size);
    }

    STDMETHODIMP Pack(DWORD kind, UINT bufferSize, tagMORTRANSPORTHEADER* record) override
    {
        const HRESULT hr = CheckPackBuffer(record, bufferSize, kind);
        if (FAILED(hr)) return hr;
        WritePackHeader(record, STYLEREC_PARAGRAPH, kParagraphVersion, kParagraphPackSize);
        // The own values follow the header directly, which is where Apply reads them. The
        // effective values are not packed, since Apply ends by working them out again.
        std::memcpy(reinterpret_cast<BYTE*>(record) + sizeof(tagMORSTYLEHEADER), &Block()->own,
                    sizeof(tagMORPARAGRAPHDATA));
        return S_OK;
    }

    // The block begins with the style's own values.
    STDMETHODIMP GetData(void** data) override
    {
        if (!data) return E_INVALIDARG;
        *data = PublishedData();
        return S_OK;
    }

    // ---- IMorParagraphStyle ----
    STDMETHODIMP_(DWORD) GetFlags() override { return Block()->own.dwFlags; }
    // The flags are stored before Resolve runs and stay stored if it fails. A caller that turns on
    // PARAGRAPH_HAS_PARENT should therefore have set the parent slot already, or the resolve that
    // follows can answer E_INVALIDARG.
    STDMETHODIMP SetFlags(DWORD flags) override
    {
        const HRESULT hr = Own([&](tagMORPARAGRAPHDATA& own) { own.dwFlags = flags; });
        return FAILED(hr) ? hr : Resolve();
    }
    STDMETHODIMP_(float) GetLineSpacing() override { return Block()->own.fLineSpacing; }
    // The value is kept even while the parent's spacing is in force; it shows in the effective
    // spacing once PARAGRAPH_PARENT_SPACING is cleared and the style resolved.
    STDMETHODIMP SetLineSpacing(float spacing) override
    {
        const HRESULT hr = Own([&](tagMORPARAGRAPHDATA& own) { own.fLineSpacing = spacing; });
        return FAILED(hr) ? hr : Resolve();
    }
    STDMETHODIMP SetFontStyle(LONG id) override { return SetSlot(PARAGRAPHSTYLE_SLOT_FONT, id); }
    STDMETHODIMP_(LONG) GetFontStyle() override { return Slot(PARAGRAPHSTYLE_SLOT_FONT); }
    // InheritFromParent looks at this slot only when the flags carry PARAGRAPH_HAS_PARENT, so
    // setting the id alone brings in no inheritance.
    STDMETHODIMP SetParentStyle(LONG id) override { return SetSlot(PARAGRAPHSTYLE_SLOT_PARENT, id); }
    STDMETHODIMP_(LONG) GetParentStyle() override { return Slot(PARAGRAPHSTYLE_SLOT_PARENT); }
    // The value as of the last resolve: a change in the parent shows here after this style has
    // been resolved again.
    STDMETHODIMP_(DWORD) GetEffectiveFlags() override { return Block()->effective.dwFlags; }
    STDMETHODIMP_(float) GetEffectiveLineSpacing() override { return Block()->effective.fLineSpacing; }

private:
    const ParagraphBlock* Block() const { return Published<ParagraphBlock>(); }
    // Every change to the own values passes through here. The effective half of the block is left
    // alone, so the caller has to follow with Resolve, or rely on one that comes later.
    template <class F>
    HRESULT Own(F change)
    {
        return EditPublished<ParagraphBlock>([&](ParagraphBlock& block) { change(block.own); });
    }

    HRESULT SetSlot(UINT slot, LONG id)
    {
        // Room for the font slot and the parent slot is made together at first use. A count of two
        // or more is not touched, so slots already filled keep their ids.
        if (GetRefCount() < 2) {
            const HRESULT hr = SetRefCount(2);
            if (FAILED(hr)) return hr;
        }
        return SetRef(slot, id);
    }
    // A slot that cannot be read, for instance before SetSlot has made room for it, gives -1, the
    // same answer as for no style.
    LONG Slot(UINT slot)
    {
        LONG id = -1;
        return SUCCEEDED(GetRef(slot, &id)) ? id : -1;
    }
};

// ---------------------------------------------------------------------------
class CTextStyle final : public CStyleClass<CTextStyle, KvIids<IMorTextFormat, IID_IMorTextFormat>> {
public:
    // The uses have to be given back here, through m_table, which belongs to the base part and is
    // still there while this body runs.
    ~CTextStyle() override { Drop(); }

    // ---- IMorStyle ----
    const CLSID& ClassId() const override { return CLSID_CTextStyle; }

    HRESULT TakeData(const void* data, IMorStyleTable* source) override
    {
        const auto* block = static_cast<const tagMORTEXTDATA*>(data);
        // Ids mean something only within one table. Data from this table, or with no source named,
        // keeps its ids; data from another table has each style copied across first.
        return source && source != m_table ? TakeFrom(source, block) : Take(block);
    }
    bool ResolvesWhenMade() const override { return true; }

    STDMETHODIMP Compare(IMorStyle* other) override
    {
        const HRESULT hr = CStyleBase::Compare(other);
        // Two texts never count as equal, even with the same content: the base's S_OK is turned
        // into S_FALSE, in step with IsMergeable, and other results pass unchanged.
        return hr == S_OK ? S_FALSE : hr;
    }

    STDMETHODIMP GetCategory(GUID* category) override { return WriteCategory(category, STYLECAT_TEXT); }
    STDMETHODIMP_(BOOL) IsMergeable() override { return FALSE; }

    STDMETHODIMP Resolve() override
    {
        HRESULT hr = CStyleBase::Resolve();
        if (FAILED(hr)) return hr;
        if (!NeedsResolve() || !m_block) return S_OK;
        if (!m_table) return E_UNEXPECTED;
        // Goes paragraph by paragraph, the paragraph style before the fonts of its runs. The first
        // failure ends the walk and leaves the styles after it unresolved by this call.
        for (DWORD i = 0; i < m_block->nParagraphs; ++i) {
            const tagMORTEXTPARAGRAPH* p = textDataParagraph(m_block, i);
            hr = ResolveId(p->nStyle);
            if (FAILED(hr)) return hr;
            for (DWORD j = 0; j < p->nRuns; ++j) {
                hr = ResolveId(textDataRun(m_block, i, j)->nFont);
                if (FAILED(hr)) return hr;
            }
        }
        return S_OK;
    }

    STDMETHODIMP Apply(const tagMORTRANSPORTHEADER* record) override
    {
        if (!record) return E_INVALIDARG;
        if (RecordKind(record) != STYLEREC_TEXT) return CStyleBase::Apply(record);
        HRESULT hr = CheckOwnRecord(record);
        if (FAILED(hr)) return hr;
        const auto* block = RecordBody<tagMORTEXTDATA>(record);
        // Checked while the old text is still in place, so a record with a bad id is refused
        // without any change to the style.
        hr = CheckBlockIds(block);
        if (FAILED(hr)) return hr;
        const CRecordIdHold hold(m_table, record);
        // Must come before ApplyReferences: replacing a text goes through Drop, which sets the
        // reference count to 0 and would wipe slots just filled from the record.
        hr = Take(block);
        if (FAILED(hr)) return hr;
        hr = ApplyReferences(record);
        if (FAILED(hr)) return hr;
        return Resolve();
    }

    STDMETHODIMP GetPackSize(DWORD kind, UINT* size) override
    {
        if (!size || !OwnKind(kind, STYLEREC_TEXT)) return E_INVALIDARG;
        // A style that has no text yet cannot be packed, and Pack gets the same error because it
        // asks here first.
        if (!m_block) return E_UNEXPECTED;
        *size = sizeof(tagMORSTYLEHEADER) + m_block->cbSize;
        return S_OK;
    }

    // The buffer must hold GetPackSize bytes; a shorter one is refused with
    // nothing written.
    STDMETHODIMP Pack(DWORD kind, UINT bufferSize, tagMORTRANSPORTHEADER* record) override
    {
        UINT size = 0;
        const HRESULT hr = GetPackSize(kind, &size);
        if (FAILED(hr)) return hr;
        if (!record || bufferSize < size) return E_INVALIDARG;
        // Clearing the header is enough, as the block copied in behind it overwrites the rest of
        // the size. Header fields not set below stay 0.
        std::memset(record, 0, sizeof(tagMORSTYLEHEADER));
        record->cbSize = size;
        record->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
        record->nRecordId = -1;
        std::memcpy(reinterpret_cast<BYTE*>(record) + sizeof(tagMORSTYLEHEADER), m_block, m_block->cbSize);
        return S_OK;
    }

    STDMETHODIMP GetData(void** data) override
    {
        if (!data) return E_INVALIDARG;
        *data = PublishedData();
        return S_OK;
    }

    // ---- IMorTextFormat ----
    STDMETHODIMP Reserved1(LONG) override { return S_OK; }
    STDMETHODIMP SetFaceByIndex(int index) override
    {
        // The FONTATTR_OWN_FACE bit is cleared before the face is set, and the font's other flags
        // are kept. The setters for size, character set and attributes handle their own bits in
        // the same way.
        return EachFont([&](IMorFontStyle* f) {
            f->SetFlags(f->GetFlags() & ~FONTATTR_OWN_FACE);
            f->SetFaceByIndex(index);
        });
    }
    STDMETHODIMP SetSize(float size) override
    {
        return EachFont([&](IMorFontStyle* f) {
            f->SetFlags(f->GetFlags() & ~FONTATTR_OWN_SIZE);
            f->SetSize(size);
        });
    }
    STDMETHODIMP SetCharSet(BYTE charset) override
    {
        return EachFont([&](IMorFontStyle* f) {
            f->SetFlags(f->GetFlags() & ~FONTATTR_OWN_CHARSET);
            f->SetCharSet(charset);
        });
    }
    // The size the font shows now, scaled.
    STDMETHODIMP ScaleSize(float factor) override
    {
        return EachFont([&](IMorFontStyle* f) {
            // Read before the flag and the size are touched, since either may alter what the font
            // reports. Each font is scaled from its own size: 10 and 20 with a factor of 1.5
            // become 15 and 30.
            const float size = f->GetResolvedSize() * factor;
            f->SetFlags(f->GetFlags() & ~FONTATTR_OWN_SIZE);
            f->SetSize(size);
        });
    }
    STDMETHODIMP SetBold(BOOL on) override { return SetAttribute(FONTATTR_BOLD, FONTATTR_OWN_BOLD, on); }
    STDMETHODIMP SetItalic(BOOL on) override { return SetAttribute(FONTATTR_ITALIC, FONTATTR_OWN_ITALIC, on); }
    STDMETHODIMP SetUnderline(BOOL on) override { return SetAttribute(FONTATTR_UNDERLINE, FONTATTR_OWN_UNDERLINE, on); }
    STDMETHODIMP SetStrikeOut(BOOL on) override { return SetAttribute(FONTATTR_STRIKEOUT, FONTATTR_OWN_STRIKEOUT, on); }
    STDMETHODIMP Reserved2(LONG) override { return S_OK; }
    STDMETHODIMP SetAlignment(DWORD alignment) override
    {
        // Clearing PARAGRAPH_PARENT_ALIGN makes the new alignment count, as the parent's would
        // otherwise replace it on resolving. PARAGRAPH_HAS_PARENT stays, so the spacing can still
        // be inherited, and masking the argument keeps stray bits out of the other flags.
        return EachParagraph([&](IMorParagraphStyle* p) {
            p->SetFlags((p->GetFlags() & ~(PARAGRAPH_ALIGN_MASK | PARAGRAPH_PARENT_ALIGN)) |
                        (alignment & PARAGRAPH_ALIGN_MASK));
        });
    }
    STDMETHODIMP SetLineSpacing(float spacing) override
    {
        return EachParagraph([&](IMorParagraphStyle* p) {
            // Without this the parent's spacing would go on replacing the new one in the effective
            // values.
            p->SetFlags(p->GetFlags() & ~PARAGRAPH_PARENT_SPACING);
            p->SetLineSpacing(spacing);
        });
    }
    STDMETHODIMP SetFillColor(const tagCOLORDATALITE* colour) override
    {
        return EachFont([&](IMorFontStyle* f) { f->SetFillColor(colour); });
    }
    STDMETHODIMP SetFillStyle(LONG id) override
    {
        return EachFont([&](IMorFontStyle* f) { f->SetFillStyle(id); });
    }
    STDMETHODIMP SetOutlineColor(const tagCOLORDATALITE* colour) override
    {
        return EachFont([&](IMorFontStyle* f) { f->SetPenColor(colour); });
    }
    STDMETHODIMP SetOutlineStyle(LONG id) override
    {
        return EachFont([&](IMorFontStyle* f) { f->SetPenStyle(id); });
    }

    // The text shrinks to one paragraph with one run, but its first paragraph style and first font
    // are carried over, so what is typed next looks as before. An already empty text gives S_FALSE
    // and keeps its block.
    STDMETHODIMP ClearText() override
    {
        if (textIsEmptyStyleData(m_block)) return S_FALSE;
        tagMORTEXTDATA* block = textDataAlloc(1, 1, 1);
        if (!block) return E_OUTOFMEMORY;
        textDataAlloc_AssignParagraph(block, 0, 1);
        textDataAlloc_AssignStage(block, 0, 0, 1);
        const tagMORTEXTPARAGRAPH* first = textDataParagraph(m_block, 0);
        const tagMORTEXTRUN* run = textDataRun(m_block, 0, 0);
        textDataParagraph(block, 0)->nStyle = first ? first->nStyle : -1;
        tagMORTEXTRUN* only = textDataRun(block, 0, 0);
        only->nFont = run ? run->nFont : -1;
        *textDataChars(block, only) = kReturn;
        // The kept ids stand in both blocks. If Drop ran first, a style whose last use was the old
        // block's could go before the new block had claimed it.
        textAddRefStyles(m_table, block);
        Drop();
        Publish(block);
        return S_OK;
    }

private:
    // A block in place of the one a drawing thread may be reading, which
    // stays until the style goes.
    void Publish(tagMORTEXTDATA* block)
    {
        // The editing side's pointer and the one readers get must name the same block, so both are
        // changed here and nowhere else.
        m_block = block;
        PublishData(block, [](void* p) { textDataFree(static_cast<tagMORTEXTDATA*>(p)); });
    }

    // The ids of the text edited on a copy of its block, published whole
    // whatever edit returns: each id it changed has moved its use already.
    template <class F>
    HRESULT EditIds(F edit)
    {
        // Formatting a style without text succeeds and does nothing.
        if (!m_block) return S_OK;
        if (!m_table) return E_UNEXPECTED;
        tagMORTEXTDATA* copy = textDataDuplicate(m_block);
        if (!copy) return E_OUTOFMEMORY;
        const HRESULT hr = edit(copy);
        // The edits replace ids in place and never resize, so the old block's size serves for
        // both. If every id came back unchanged, the styles behind them may have been edited but
        // the block need not be replaced.
        if (std::memcmp(copy, m_block, m_block->cbSize) != 0)
            Publish(copy);
        else
            textDataFree(copy);
        return hr;
    }

    // The style's text given up: its ids' uses, its reference slots, its block.
    void Drop()
    {
        if (!m_block) return;
        // The ids are read from the block, so their uses go back before it is unpublished. With no
        // block Drop returns above, and the reference slots are left alone.
        textReleaseStyles(m_table, m_block);
        SetRefCount(0);
        Publish(nullptr);
    }

    // A copy of a block of this table becomes the text. The new ids' uses
    // are taken before the old ones are given up, so that a style both name
    // stays.
    HRESULT Take(const tagMORTEXTDATA* from)
    {
        // Copying comes first, so running out of memory leaves the old text and its uses
        // untouched.
        tagMORTEXTDATA* copy = textDataDuplicate(from);
        if (!copy) return E_OUTOFMEMORY;
        textAddRefStyles(m_table, copy);
        Drop();
        Publish(copy);
        return S_OK;
    }

    // A block of another table's text: each style it names is copied into
    // this table, the copy's one use held by the block.
    HRESULT TakeFrom(IMorStyleTable* source, const tagMORTEXTDATA* from)
    {
        if (!m_table) return E_UNEXPECTED;
        tagMORTEXTDATA* copy = textDataDuplicate(from);
        if (!copy) return E_OUTOFMEMORY;
        HRESULT hr = S_OK;
        auto adopt = [&](LONG& id) {
            if (id == -1) return;
            LONG mine = -1;
            if (SUCCEEDED(hr)) hr = m_table->CopyStyle(source, id, TRUE, &mine, nullptr);
            // After the first failure all remaining ids become -1, so the copy never keeps an id
            // of the source table. If 5 is copied as 2 and 8 then fails, the ids 5, 8, 9 end as 2,
            // -1, -1, and the clean-up below gives back just the use of 2.
            id = SUCCEEDED(hr) ? mine : -1;
        };
        for (DWORD i = 0; i < copy->nParagraphs; ++i) {
            tagMORTEXTPARAGRAPH* p = textDataParagraph(copy, i);
            adopt(p->nStyle);
            for (DWORD j = 0; j < p->nRuns; ++j) adopt(textDataRun(copy, i, j)->nFont);
        }
        if (FAILED(hr)) {
            textReleaseStyles(m_table, copy);
            textDataFree(copy);
            return hr;
        }
        // No textAddRefStyles here, unlike in Take: CopyStyle has already supplied the uses, and
        // adding more would keep the styles alive after the text is gone.
        Drop();
        Publish(copy);
        return S_OK;
    }

    // Every id of a record's block names a style of this table of the kind
    // its place asks for, so that the uses the block takes are given back
    // to the same styles.
    HRESULT CheckBlockIds(const tagMORTEXTDATA* block)
    {
        auto* b = const_cast<tagMORTEXTDATA*>(block);
        auto known = [&](LONG id, REFIID iid) {
            // An id of -1 means no style and passes, even without a table; any other id then needs
            // a table to be looked up in.
            if (id == -1) return true;
            if (!m_table) return false;
            Held<IUnknown> style;
            return SUCCEEDED(m_table->GetStyle(id, style.out(), iid)) && style.p;
        };
        for (DWORD i = 0; i < b->nParagraphs; ++i) {
            const tagMORTEXTPARAGRAPH* p = textDataParagraph(b, i);
            // Asking for the interface of the place refuses an id that exists but is of the wrong
            // kind, such as a font where a paragraph style belongs.
            if (!known(p->nStyle, IID_IMorParagraphStyle)) return E_INVALIDARG;
            for (DWORD j = 0; j < p->nRuns; ++j)
                if (!known(textDataRun(b, i, j)->nFont, IID_IMorFontStyle)) return E_INVALIDARG;
        }
        return S_OK;
    }

    // The caller must have checked m_table. An id of -1 has nothing to resolve, while a lookup
    // that succeeds without a style is reported as E_UNEXPECTED.
    HRESULT ResolveId(LONG id)
    {
        if (id == -1) return S_OK;
        Held<IMorStyle> style;
        const HRESULT hr = m_table->GetStyle(id, style.out(), IID_IMorStyle);
        if (FAILED(hr)) return hr;
        return style.p ? style.p->Resolve() : E_UNEXPECTED;
    }

    HRESULT SetAttribute(DWORD bit, DWORD own, BOOL on)
    {
        return EachFont([&](IMorFontStyle* f) {
            // The own bit goes whether the attribute is turned on or off. With made-up values of
            // 0x01 for bit and 0x10 for own, flags of 0x12 become 0x03 when on and 0x02 when off.
            const DWORD flags = f->GetFlags() & ~own;
            f->SetFlags(on ? flags | bit : flags & ~bit);
        });
    }

    // One font edited copy-on-write: begin, change, publish; the published
    // id comes back in id.
    template <class F>
    HRESULT EditFont(LONG& id, F& change)
    {
        LONG mine = -1;
        HRESULT hr = m_table->EditStyle(id, &mine, nullptr, TRUE);
        if (FAILED(hr)) return hr;
        {
            // The braces end the hold on the font before the edit is closed. If the font cannot be
            // fetched the change is skipped, but the edit is still closed below.
            Held<IMorFontStyle> font;
            if (SUCCEEDED(m_table->GetStyle(mine, font.out(), IID_IMorFontStyle)) && font.p) change(font.p);
        }
        LONG published = -1;
        hr = m_table->EditStyle(mine, &published, nullptr, FALSE);
        if (FAILED(hr)) return hr;
        // Written last, so a failed edit leaves the caller's id as it was. The closing call may
        // answer with another id than the opening one, which is why mine is not used.
        id = published;
        return S_OK;
    }

    // The font rows of the whole-text formatting: every run's font, then
    // every paragraph's font (through a private copy of its paragraph style,
    // so that a font shared with other paragraphs is never changed in place).
    template <class F>
    HRESULT EachFont(F change)
    {
        return EditIds([&](tagMORTEXTDATA* block) { return EachFontOf(block, change); });
    }
    template <class F>
    HRESULT EachFontOf(tagMORTEXTDATA* block, F& change)
    {
        for (DWORD i = 0; i < block->nParagraphs; ++i) {
            const tagMORTEXTPARAGRAPH* p = textDataParagraph(block, i);
            for (DWORD j = 0; j < p->nRuns; ++j) {
                tagMORTEXTRUN* run = textDataRun(block, i, j);
                // A run without a font of its own is passed over and gets none here.
                if (run->nFont == -1) continue;
                const HRESULT hr = EditFont(run->nFont, change);
                if (FAILED(hr)) return hr;
            }
        }
        for (DWORD i = 0; i < block->nParagraphs; ++i) {
            tagMORTEXTPARAGRAPH* p = textDataParagraph(block, i);
            if (p->nStyle == -1) continue;
            LONG mine = -1;
            HRESULT hr = m_table->EditStyle(p->nStyle, &mine, nullptr, TRUE);
            if (FAILED(hr)) return hr;
            Held<IMorStyle> paragraph;
            if (SUCCEEDED(m_table->GetStyle(mine, paragraph.out(), IID_IMorStyle)) && paragraph.p) {
                LONG font = -1;
                paragraph.p->GetRef(PARAGRAPHSTYLE_SLOT_FONT, &font);
                if (font != -1) {
                    // The temporary use makes the edit copy the font.
                    m_table->AddRefStyle(font);
                    hr = EditFont(font, change);
                    if (FAILED(hr)) {
                        m_table->ReleaseStyle(font);
                        return hr;
                    }
                    // Since EditFont, font names the edited copy and the temporary use has moved
                    // to it. The slot must take the copy before that use is released, or nothing
                    // would hold it in between.
                    paragraph.p->SetRef(PARAGRAPHSTYLE_SLOT_FONT, font);
                    m_table->ReleaseStyle(font);
                }
            }
            LONG published = -1;
            hr = m_table->EditStyle(mine, &published, nullptr, FALSE);
            if (FAILED(hr)) return hr;
            p->nStyle = published;
        }
        return S_OK;
    }

    template <class F>
    HRESULT EachParagraph(F change)
    {
        return EditIds([&](tagMORTEXTDATA* block) { return EachParagraphOf(block, change); });
    }
    template <class F>
    HRESULT EachParagraphOf(tagMORTEXTDATA* block, F& change)
    {
        for (DWORD i = 0; i < block->nParagraphs; ++i) {
            tagMORTEXTPARAGRAPH* p = textDataParagraph(block, i);
            // A paragraph without a style stays without one, so alignment and spacing do not reach
            // it.
            if (p->nStyle == -1) continue;
            LONG mine = -1;
            HRESULT hr = m_table->EditStyle(p->nStyle, &mine, nullptr, TRUE);
            if (FAILED(hr)) return hr;
            {
                Held<IMorParagraphStyle> paragraph;
                if (SUCCEEDED(m_table->GetStyle(mine, paragraph.out(), IID_IMorParagraphStyle)) && paragraph.p)
                    change(paragraph.p);
            }
            LONG published = -1;
            hr = m_table->EditStyle(mine, &published, nullptr, FALSE);
            if (FAILED(hr)) return hr;
            // Stored in the copied block right after each edit, so if a later paragraph fails, the
            // ids already moved are in the block that EditIds publishes.
            p->nStyle = published;
        }
        return S_OK;
    }

    // Null while the style has no text. The block belongs to this style, and every id in it other
    // than -1 stands for one use in m_table.
    tagMORTEXTDATA* m_block = nullptr;
};

} // namespace

// Null when memory runs out. The cast settles which base the IUnknown is reached through.
IUnknown* NewParagraphStyle()
{
    return static_cast<CStyleBase*>(new (std::nothrow) CParagraphStyle);
}

// The new style has no block yet, so it cannot be packed until TakeData or Apply has given it a
// text.
IUnknown* NewTextStyle()
{
    return static_cast<CStyleBase*>(new (std::nothrow) CTextStyle);
}

} // namespace kmf
