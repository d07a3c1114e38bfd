// The command processor's record handlers. Every record is read only within
// its size: a record too short for what its kind carries is refused with
// E_INVALIDARG and changes nothing.
#include "kmf/internal/document/command_processor.h"

#include "kmf/document/doc_page.h"
#include "docobject/doc_interface.h"
#include "kmf/document/guideline.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer_adapter.h"
#include "kmf/interfaces/named_views.h"
#include "kmf/interfaces/object.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/records/metafile_record.h"
#include "kmf/records/objects.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "kmf/internal/document/document_classes.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/com_object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kmf::stream {

namespace {

// Option bits of a context.
constexpr DWORD kTakeLayers = 0x01;
constexpr DWORD kTakeEveryPage = 0x02;
constexpr DWORD kTakeWantedPage = 0x04;
constexpr DWORD kTakeGuidelines = 0x08;
constexpr DWORD kReserved = 0x10;
constexpr DWORD kSelectMade = 0x20;
constexpr DWORD kSettingsReceived = 0x40;
constexpr DWORD kTakeSettings = 0x80;

// Smallest size a record may have: Execute refuses shorter ones, so the handlers can read the
// header fields without checking again.
constexpr DWORD kHead = sizeof(tagMORTRANSPORTHEADER);
constexpr int kLayerTagParam = 12;

// Record kinds that have no named constant among the DOCREC, STYLEREC and OBJREC values used
// below. kMaxKind is a bound that Dispatch tests first, not a record of its own.
enum : DWORD {
    kPosition = 1,
    kPreview = 30,
    kEndPage = 35,
    kEndLayer = 37,
    kNamedView = 38,
    kSettings = 39,
    kPalette = 40,
    kMaxKind = 72,
};

// Undo step names (string ids).
constexpr UINT kUndoAddObject = 2205;
constexpr UINT kUndoStyleApply = 2223;

// The hit filter of a drop: top-level, unlocked objects of visible,
// unlocked layers, by the objects' own hit test.
constexpr DWORD kDropHitFilter = 0x79;

// Carries a string id in the pointer value itself, so 2205 becomes the address 2205. The result
// points to no text and must not be dereferenced; it is meant for KmfUndoStartTracking.
char* StepName(UINT id)
{
    return reinterpret_cast<char*>(static_cast<uintptr_t>(id));
}

// The class an object record makes; null for none.
const CLSID* ObjectClass(DWORD kind)
{
    // Kinds may share a class: star and polygon both make CStarObject, and the class then tells
    // them apart by the record given to SetData. A new object kind needs an entry here as well as
    // a case in Dispatch, because MakeObject refuses a kind with no class.
    switch (kind) {
    case OBJREC_RECTANGLE: return &CLSID_CRectObject;
    case OBJREC_ELLIPSE: return &CLSID_CEllipseObject;
    case OBJREC_STAR:
    case OBJREC_POLYGON: return &CLSID_CStarObject;
    case OBJREC_OUTLINE:
    case 61: return &CLSID_CCurveObject;
    case OBJREC_BITMAP: return &CLSID_CBitmapObject;
    case OBJREC_TEXT:
    case OBJREC_TEXT_DATA: return &CLSID_CTextObject;
    case OBJREC_TABLE: return &CLSID_CTableObject;
    case OBJREC_GROUP: return &CLSID_CGroupObject;
    case OBJREC_GROUP_END: return &CLSID_CGroupEndObject;
    case OBJREC_BLEND: return &CLSID_CBlendObject;
    default: return nullptr;
    }
}

// State of one run over a stream, made by CreateContext, passed to each Execute and ended by
// FreeContext. The page and layer fields say where the next object goes, and pagesEnded is
// compared with wantedPage, so wantedPage counts from 0. A drop of (-1, -1) means that no drop
// point was given.
struct Context {
    int page = 1;
    int pagesEnded = 0;
    int wantedPage = 0;
    int layer = 0;
    std::vector<LONG> styles; // made in this run; each holds one use
    LONG_PTR owner = 0;
    POINT drop{-1, -1};
    int tolerance = 0;
    tagDOCUMENTSETTINGS received{};
    DWORD options = kTakeLayers | kTakeWantedPage | kReserved;
    // Open groups and blends, innermost last; each holds undo tracking off.
    std::vector<tagOBJECTDATA> groups;
};

// Copies the bytes instead of casting, so offset need not be aligned. Nothing is checked here: the
// caller must have made sure that offset + 4 lies within cbSize.
DWORD ReadWord(const tagMORTRANSPORTHEADER* record, DWORD offset)
{
    DWORD word = 0;
    std::memcpy(&word, reinterpret_cast<const BYTE*>(record) + offset, sizeof word);
    return word;
}

// True when a NUL ends the text at offset within the record's size.
bool TerminatedWithin(const tagMORTRANSPORTHEADER* record, unsigned long long offset)
{
    // This test also keeps the subtraction below from wrapping. With cbSize 50 and offset 48 two
    // bytes are searched; with offset 50 there is nothing to search and the text counts as
    // unterminated.
    if (offset >= record->cbSize) return false;
    const auto* bytes = reinterpret_cast<const BYTE*>(record);
    return std::memchr(bytes + offset, 0, record->cbSize - static_cast<size_t>(offset)) != nullptr;
}

// Hands the named-view list the record in hand as the reader's current one.
class CurrentRecord final : public KmfDataTransferAdapter {
public:
    // Borrows the record without copying it, so the adapter must not be used after the Execute
    // call that supplied the record.
    explicit CurrentRecord(tagMORTRANSPORTHEADER* record) : m_record(record) {}
    STDMETHODIMP GetCurrentRecord(void*, void** record) override
    {
        if (!record) return E_INVALIDARG;
        *record = m_record;
        return S_OK;
    }

private:
    tagMORTRANSPORTHEADER* m_record;
};

// Turns stream records into changes of one document. Execute strips the record's kind word and
// sends it to a handler; the handlers share the caller's Context, while m_standing and m_written
// are scratch state of the processor itself.
class CCommandProcessor final
    : public KvComObject<CCommandProcessor, KvIids<IMorCommandProcessor, IID_IMorCommandProcessor>> {
public:
    explicit CCommandProcessor(XMorDocument* document) : m_document(document) {}

    STDMETHODIMP Execute(tagMORTRANSPORTHEADER* record, DWORD flags, void* context) override
    {
        // A context is required even when the record goes to the selection, where it is not used.
        // These refusals come before TRANSPORT_FORCE_OK is looked at, so that bit does not hide
        // them.
        if (!record || !context || record->cbSize < kHead) return E_INVALIDARG;
        const DWORD word = record->dwKind;
        const DWORD kind = word & TRANSPORT_KIND_MASK;
        // Handlers and the objects they call see the bare kind, without the transport bits.
        record->dwKind = kind;
        HRESULT hr;
        if (flags & CMDPROC_APPLY_TO_SELECTION)
            hr = ApplyToSelection(kind, record);
        else
            hr = Dispatch(kind, record, flags, *static_cast<Context*>(context));
        // The transport bits are put back for the caller, while the kind part is taken from the
        // record as the handler left it. Style records also come back with a new nRecordId, so the
        // caller must pass writable memory.
        record->dwKind = (record->dwKind & TRANSPORT_KIND_MASK) | (word & ~TRANSPORT_KIND_MASK);
        // With TRANSPORT_FORCE_OK a failed record does not stop the caller: its result is replaced
        // by S_OK after the handler has run in full.
        return (word & TRANSPORT_FORCE_OK) ? S_OK : hr;
    }

    STDMETHODIMP CreateContext(void** out, LONG_PTR value) override
    {
        // The caller owns the context and must hand it to FreeContext, which does more than free
        // memory: it closes open groups and applies received settings.
        if (!out) return E_INVALIDARG;
        *out = nullptr;
        auto* made = new (std::nothrow) Context;
        if (!made) return E_OUTOFMEMORY;
        made->owner = value;
        // Layers found again by their tag in this run: no tag is left over
        // from an earlier one.
        if (IMorVirtualLayers* layers = m_document->VirtualLayers()) {
            // GetLayerRange gives the last index, not a count, so the loop includes it. Starting
            // from -1 means no pass is made if the call succeeds without setting a value.
            int last = -1;
            if (SUCCEEDED(layers->GetLayerRange(nullptr, &last))) {
                const int codes[1] = {kLayerTagParam};
                for (int i = 0; i <= last; ++i) {
                    // The codes and values arrays run in parallel: parameter kLayerTagParam of
                    // layer i is set to -1.
                    LONG_PTR values[1] = {-1};
                    layers->LayerParams(TRUE, i, codes, values, 1);
                }
            }
        }
        *out = made;
        return S_OK;
    }

    STDMETHODIMP FreeContext(void* context) override
    {
        if (!context) return E_INVALIDARG;
        auto* c = static_cast<Context*>(context);
        // A stream that ended inside groups: each open bracket is closed
        // here, which also gives back the undo tracking its start took.
        while (!c->groups.empty()) {
            // A successful close pops the group and turns tracking back on itself. On failure both
            // are done here, so the loop shrinks by one either way and each StartGroup is matched
            // by one enable.
            if (FAILED(CloseOpenGroup(*c))) {
                c->groups.pop_back();
                KmfUndoEnableTracking(m_document);
            }
        }
        // Settings wait until the end of the run, so the records before and after them are handled
        // under the document's own settings. If several settings records came, the last one
        // counts.
        if (c->options & kSettingsReceived) {
            if (IMorVirtualLayers* layers = m_document->VirtualLayers()) layers->SetSettings(&c->received);
        }
        if (!c->styles.empty()) {
            IMorStyleTable* table = nullptr;
            if (SUCCEEDED(m_document->GetStyleTable(&table)) && table) {
                // Gives back the one use per style that MakeStyle stored. A named style was given
                // a second use there, so this release does not take its last one.
                for (LONG id : c->styles) table->ReleaseStyle(id);
                table->Release();
            }
        }
        delete c;
        return S_OK;
    }

    STDMETHODIMP SetContextOption(void* context, int option, LONG_PTR value) override
    {
        if (!context) return E_INVALIDARG;
        auto& c = *static_cast<Context*>(context);
        // Only the lowest bit of value counts: 1 sets the option, 0 clears it, and so does 2.
        const auto bit = [&](DWORD mask) { c.options = (value & 1) ? (c.options | mask) : (c.options & ~mask); };
        switch (option) {
        case CMDOPT_SELECT_MADE: bit(kSelectMade); break;
        // Acts at once on the document's selection; value is ignored and nothing is stored in the
        // context.
        case CMDOPT_CLEAR_SELECTION: ClearSelection(); break;
        case CMDOPT_TAKE_LAYERS: bit(kTakeLayers); break;
        case CMDOPT_ONLY_WANTED_PAGE: bit(kTakeWantedPage); break;
        case CMDOPT_TAKE_GUIDELINES: bit(kTakeGuidelines); break;
        case CMDOPT_TAKE_EVERY_PAGE: bit(kTakeEveryPage); break;
        case CMDOPT_WANTED_PAGE: c.wantedPage = static_cast<int>(value); break;
        case CMDOPT_DROP_POINT:
            // Here value is a pointer to two LONGs, x then y, copied during the call. A null
            // pointer leaves the earlier drop point as it was.
            if (const auto* words = reinterpret_cast<const LONG*>(value)) c.drop = {words[0], words[1]};
            break;
        case CMDOPT_HIT_TOLERANCE: c.tolerance = static_cast<int>(value); break;
        case CMDOPT_TAKE_SETTINGS: bit(kTakeSettings); break;
        // Unknown options are ignored and still answer S_OK, so a caller cannot find out from the
        // result whether an option exists.
        default: break;
        }
        return S_OK;
    }

private:
    // The flags matter to the object records only, which need the object
    // classes.
    HRESULT Dispatch(DWORD kind, tagMORTRANSPORTHEADER* record, DWORD flags, Context& c)
    {
        // Result codes differ on purpose of use: E_INVALIDARG for unknown kinds, E_NOTIMPL for 0
        // and 56, S_FALSE for objects, settings and palettes passed over by the options, and S_OK
        // for pages, layers and guidelines passed over.
        if (kind > kMaxKind) return E_INVALIDARG;
        switch (kind) {
        case 0:
        case 56: return E_NOTIMPL;
        case kPosition: return Position(record, c);
        case STYLEREC_FILL:
        case STYLEREC_TRANSPARENCY:
        case STYLEREC_PEN:
        case STYLEREC_SHADOW:
        case STYLEREC_BITMAP:
        case STYLEREC_ARROW:
        case STYLEREC_FONT:
        case STYLEREC_PARAGRAPH:
        case STYLEREC_TEXT: return MakeStyle(kind, record, c);
        // Accepted without being read, so a stream that carries a preview goes on.
        case kPreview: return S_OK;
        case DOCREC_PAGE: return Page(record, c);
        case DOCREC_GUIDELINES:
            if (!(c.options & kTakeGuidelines)) return S_OK;
            return m_document->AddGuidelinesFromRecord(c.page, record);
        case kEndPage: return EndPage(c);
        case DOCREC_LAYER: return Layer(record, c);
        // The current layer stays as it is; the next layer or position record moves it.
        case kEndLayer: return S_OK;
        case kNamedView: return NamedView(record, c);
        case kSettings: return Settings(record, c);
        case kPalette: return Palette(record, c);
        case OBJREC_RECTANGLE:
        case OBJREC_ELLIPSE:
        case OBJREC_STAR:
        case OBJREC_POLYGON:
        case OBJREC_OUTLINE:
        case OBJREC_BITMAP:
        case OBJREC_TEXT:
        case OBJREC_TABLE:
        case OBJREC_TEXT_DATA:
        case 61:
            // Group ends pass the same test as group starts, and pagesEnded moves only with an
            // end-of-page record. Start and end on one page are therefore taken or skipped
            // together.
            if (!ObjectTaken(c)) return S_FALSE;
            return MakeObject(kind, record, flags, c, nullptr);
        case OBJREC_GROUP:
        case OBJREC_BLEND:
            if (!ObjectTaken(c)) return S_FALSE;
            return StartGroup(kind, record, flags, c);
        case OBJREC_GROUP_END:
            if (!ObjectTaken(c)) return S_FALSE;
            return EndGroup(record, flags, c);
        // A picture: its bytes become objects of one group, sent back here.
        case OBJREC_METAFILE:
            if (!ObjectTaken(c)) return S_FALSE;
            // The same context goes along, so objects sent back through Execute land on the
            // current page and layer and join the group that is open at that time.
            return DocNeighbours().ImportMetafileRecord(this, record, flags, &c);
        case STYLEREC_APPLYCOLOR:
        case STYLEREC_APPLYSTYLES: return ApplyAtDropPoint(kind, record, flags, c);
        default: return E_INVALIDARG;
        }
    }

    static HRESULT Position(const tagMORTRANSPORTHEADER* record, Context& c)
    {
        if (record->cbSize < kHead + 8) return E_INVALIDARG;
        // Both words are taken as they stand, without comparing them with the document's pages or
        // layers. Later records use them as the place to insert.
        c.page = static_cast<int>(ReadWord(record, 28));
        c.layer = static_cast<int>(ReadWord(record, 32));
        return S_OK;
    }

    HRESULT MakeStyle(DWORD kind, tagMORTRANSPORTHEADER* record, Context& c)
    {
        // Indexed by kind - STYLEREC_FILL, so the order must match the numeric order of the nine
        // style kinds in Dispatch, with no gaps. A new style kind needs its class at the matching
        // place.
        static const CLSID* const kClasses[] = {&CLSID_CFillStyle,   &CLSID_CFillStyle2,     &CLSID_CPenStyle,
                                                &CLSID_CShadowStyle, &CLSID_CBitmapStyle,    &CLSID_CArrowStyle,
                                                &CLSID_CFontStyle,   &CLSID_CParagraphStyle, &CLSID_CTextStyle};
        IMorStyleTable* table = nullptr;
        HRESULT hr = m_document->GetStyleTable(&table);
        if (FAILED(hr)) return hr;
        if (!table) return E_UNEXPECTED;
        LONG id = -1;
        IMorStyle* style = nullptr;
        hr = table->CreateStyle(*kClasses[kind - STYLEREC_FILL], &id, &style);
        if (SUCCEEDED(hr) && !style) hr = E_FAIL;
        if (FAILED(hr)) {
            // A failed or empty creation may still have handed out an id; -1 means that it did
            // not.
            if (id != -1) table->ReleaseStyle(id);
            table->Release();
            return hr;
        }
        hr = style->Apply(record);
        const char* name = nullptr;
        // The name is tested while the style is still held, and just the yes or no is kept, so the
        // pointer is not used after Release.
        const bool named = SUCCEEDED(hr) && SUCCEEDED(style->GetName(&name)) && name && *name;
        style->Release();
        LONG published = -1;
        // Publishing gives the id that counts from here on: the record, the context and the later
        // releases use published. The first id is released only if this step fails.
        if (SUCCEEDED(hr)) hr = table->EditStyle(id, &published, nullptr, FALSE);
        if (FAILED(hr)) {
            table->ReleaseStyle(id);
            table->Release();
            return hr;
        }
        // Writes the table's id into the caller's record, which is how the caller learns what the
        // style it sent is called in this document.
        record->nRecordId = published;
        // A named style stays in the table after the run.
        if (named) table->AddRefStyle(published);
        try {
            // The context takes over one use of the published style, given back in FreeContext. If
            // the list cannot grow, that use is released at once, since nothing would remember it.
            c.styles.push_back(published);
        } catch (const std::bad_alloc&) {
            table->ReleaseStyle(published);
            table->Release();
            return E_OUTOFMEMORY;
        }
        table->Release();
        return S_OK;
    }

    HRESULT Page(const tagMORTRANSPORTHEADER* record, Context& c)
    {
        // pagesEnded also counts pages that were passed over. With wantedPage 2, the page record
        // that comes after two end-of-page records is taken, unless every page is asked for.
        const bool taken =
            (c.options & kTakeEveryPage) || ((c.options & kTakeWantedPage) && c.pagesEnded == c.wantedPage);
        if (!taken) return S_OK;
        ClearSelection();
        // A document made for loading has no page to follow but the master
        // page: the stream's pages then go after its last one.
        int after = c.page;
        const int count = m_document->GetPageCount();
        // A new context has page 1; in a document whose count is 0 the page goes after 0 instead.
        // A negative count is not used as a limit.
        if (count >= 0 && after > count) after = count;
        int made = after;
        const HRESULT hr = m_document->InsertPageFromRecord(after, &made, record);
        // Layers and objects that follow belong to the new page; on failure the current page stays
        // where it was.
        if (SUCCEEDED(hr)) c.page = made;
        return hr;
    }

    HRESULT EndPage(Context& c)
    {
        CKWDoc* model = m_document->Model();
        if (!model) return E_INVALIDARG;
        // Done once per run, at the first end of page, even if that page itself was passed over.
        if (c.pagesEnded == 0) {
            if (CDocPage* master = PageOf(model->GetMasterPage()))
                if (CGuidelineList* guides = master->GetGuidelines()) guides->EnsureMarginLines();
        }
        // Must count each end of page, taken or not, because Page and ObjectTaken find the wanted
        // page by this number.
        ++c.pagesEnded;
        return S_OK;
    }

    HRESULT Layer(tagMORTRANSPORTHEADER* record, Context& c)
    {
        if (!(c.options & kTakeLayers)) return S_OK;
        // The extra byte leaves room for at least the closing NUL of an empty name.
        if (record->cbSize < kLayerRecordHead + 1) return E_INVALIDARG;
        auto* layer = reinterpret_cast<tagMORLAYERRECORD*>(record);
        // The name is counted from the flags word at +28.
        if (!TerminatedWithin(record, 28ull + layer->dwName) || 28ull + layer->dwName < kLayerRecordHead)
            return E_INVALIDARG;
        IMorVirtualLayers* layers = m_document->VirtualLayers();
        if (!layers) return E_UNEXPECTED;
        int top = 0;
        HRESULT hr = layers->GetLayerRange(nullptr, &top);
        if (FAILED(hr)) return hr;
        int index = -1;
        hr = layers->FindOrAddLayer(top, &index, layer);
        // Objects after this record go to the layer found or added; if the call fails they keep
        // going to the earlier one.
        if (SUCCEEDED(hr)) c.layer = index;
        return hr;
    }

    HRESULT NamedView(tagMORTRANSPORTHEADER* record, Context& c)
    {
        IUnknown* list = nullptr;
        HRESULT hr = m_document->GetNamedViews(&list);
        if (FAILED(hr)) return hr;
        if (!list) return E_UNEXPECTED;
        IMorNamedViews* views = nullptr;
        hr = list->QueryInterface(IID_IMorNamedViews, reinterpret_cast<void**>(&views));
        list->Release();
        if (FAILED(hr)) return hr;
        CurrentRecord source(record);
        // The adapter lives on the stack, so the list can use it only during this call. The owner
        // value is the one given to CreateContext, narrowed to int.
        hr = views->LoadView(&source, static_cast<int>(c.owner));
        views->Release();
        return hr;
    }

    static HRESULT Settings(const tagMORTRANSPORTHEADER* record, Context& c)
    {
        if (!(c.options & kTakeSettings)) return S_FALSE;
        // Only a record that holds the whole settings is copied.
        if (record->cbSize < kHead + kDocumentSettingsSize) return E_INVALIDARG;
        // Only stored here; FreeContext hands the settings to the layers, and the flag set below
        // tells it that there are some.
        std::memcpy(&c.received, reinterpret_cast<const BYTE*>(record) + kHead, kDocumentSettingsSize);
        c.options |= kSettingsReceived;
        return S_OK;
    }

    HRESULT Palette(const tagMORTRANSPORTHEADER* record, Context& c)
    {
        if (!(c.options & kTakeSettings)) return S_FALSE;
        constexpr DWORD kColours = 40;
        // Covers the two words read at 32 and 36 and at least one byte of name after the fixed 40.
        if (record->cbSize < kColours + 1) return E_INVALIDARG;
        const unsigned long long count = ReadWord(record, 36);
        // Worked out in 64 bits, so a huge count cannot wrap to a small end. With no colours the
        // end is 40, so the name word must be at least 12 (28 + 12 = 40); a smaller one would
        // place the name inside the fixed part.
        const unsigned long long colourEnd = kColours + count * sizeof(tagRECORDCOLOR);
        const unsigned long long nameAt = 28ull + ReadWord(record, 32);
        if (colourEnd > record->cbSize || nameAt < colourEnd || !TerminatedWithin(record, nameAt)) return E_INVALIDARG;
        CKWDoc* model = m_document->Model();
        if (!model) return E_UNEXPECTED;
        auto* palette = new (std::nothrow) CKWPalette;
        if (!palette) return E_OUTOFMEMORY;
        const auto* bytes = reinterpret_cast<const BYTE*>(record);
        tagRECORDCOLOR first{};
        // The palette takes its type from the first colour; an empty palette gets type 0 from the
        // zeroed structure.
        if (count) std::memcpy(&first, bytes + kColours, sizeof first);
        palette->Create(CKString(reinterpret_cast<const char*>(bytes + nameAt)),
                        static_cast<unsigned char>(first.nType), 1);
        for (unsigned long long i = 0; i < count; ++i) {
            tagRECORDCOLOR colour{};
            std::memcpy(&colour, bytes + kColours + i * sizeof colour, sizeof colour);
            CColor entry(static_cast<unsigned char>(colour.nType), colour.crValue);
            palette->AddColor(&entry);
        }
        // AddColor's result is not looked at; a colour that was not added shows up here as a count
        // that differs. The palette is released only on failure: after a successful insert this
        // code gives up its reference to the model.
        if (palette->GetCount() != count || !model->InsertPalette(palette, -1)) {
            palette->Release();
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // Unlike Page, this does not ask for kTakeWantedPage: with that bit cleared no new page is
    // made, yet the wanted page's objects are still taken and go to the current page.
    static bool ObjectTaken(const Context& c) { return (c.options & kTakeEveryPage) || c.pagesEnded == c.wantedPage; }

    // Made from the record, added at the current page and layer, and made a
    // member of the innermost open group.
    HRESULT MakeObject(DWORD kind, const tagMORTRANSPORTHEADER* record, DWORD flags, Context& c, tagOBJECTDATA* made)
    {
        // The object gets its document before its data, and is checked before it is added, so a
        // failure up to that point leaves the document's pages untouched.
        const CLSID* clsid = ObjectClass(kind);
        if (!clsid) return E_INVALIDARG;
        IMorObject* object = nullptr;
        HRESULT hr =
            KmfCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject, reinterpret_cast<void**>(&object));
        if (FAILED(hr)) return hr;
        if (!object) return E_FAIL;
        hr = object->SetDocument(m_document);
        if (SUCCEEDED(hr)) hr = object->SetData(record);
        // An object that took a record of another kind's layout may be unable
        // to write itself: it is not made, so that what was read saves again.
        if (SUCCEEDED(hr) && !AlwaysWritesAgain(kind, object)) hr = CheckWrites(object);
        if (FAILED(hr)) {
            object->Release();
            return hr;
        }
        tagOBJECTDATA place{};
        hr = m_document->AddMadeObject(object, c.page, c.layer, &place);
        // Drops the reference from creation, whether or not adding worked. From here on the object
        // is reached through place, not through the local pointer.
        object->Release();
        if (FAILED(hr)) return hr;
        if (!place.pObject) return E_FAIL;
        if (!c.groups.empty()) {
            // Members are not selected one by one; FinishOutermostGroup selects what stands for
            // the whole group. A group's end arrives here while its group is still open, so it is
            // linked to that group too.
            place.pObject->SetGroupLink(c.groups.back().pObjectNode);
        } else if (kind != OBJREC_GROUP && kind != OBJREC_GROUP_END && kind != OBJREC_BLEND &&
                   ((flags & (CMDPROC_SELECT_MADE | CMDPROC_CLEAR_SELECTION)) || (c.options & kSelectMade))) {
            if (IMorSelection* selection = m_document->Selection()) {
                // The batch joins clearing and adding into one change of the selection. Clearing
                // comes first, or the new object would be dropped again.
                selection->Control(SELCTRL_BEGIN_BATCH);
                if (flags & CMDPROC_CLEAR_SELECTION) selection->ClearAll();
                if ((flags & CMDPROC_SELECT_MADE) || (c.options & kSelectMade)) selection->AddObject(&place);
                selection->Control(SELCTRL_END_BATCH);
            }
        }
        if (made) *made = place;
        return hr;
    }

    // The kinds whose own classes, read from their own kind's record, write
    // it again whatever its contents: the check would only repeat that.
    static bool AlwaysWritesAgain(DWORD kind, const IMorObject* object)
    {
        switch (kind) {
        case OBJREC_RECTANGLE: return IsRectObject(object);
        case OBJREC_ELLIPSE: return IsEllipseObject(object);
        default: return false;
        }
    }

    // Into words of the processor's, kept for the next object.
    HRESULT CheckWrites(IMorObject* object)
    {
        // Asks the object for its size, lets it write itself and compares the two. What was
        // written is not kept for use, only judged: it must fit in the promised size and hold at
        // least a header.
        DWORD size = 0;
        HRESULT hr = object->GetDataSize(0, &size, FALSE);
        if (FAILED(hr)) return E_INVALIDARG;
        if (size < kHead) return E_INVALIDARG;
        try {
            // The size is rounded up to whole words, so 41 bytes take 11 words. The buffer only
            // grows, which spares an allocation for each object of a long stream.
            if (m_written.size() < (size + 3) / 4) m_written.resize((size + 3) / 4);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        auto* written = reinterpret_cast<tagMORTRANSPORTHEADER*>(m_written.data());
        hr = object->GetData(0, size, written, FALSE);
        if (FAILED(hr) || written->cbSize > size || written->cbSize < kHead) return E_INVALIDARG;
        return S_OK;
    }

    // The members of a group make no undo records of their own: the closed
    // group makes one.
    HRESULT StartGroup(DWORD kind, const tagMORTRANSPORTHEADER* record, DWORD flags, Context& c)
    {
        // Room is reserved before anything is made, so the push_back at the end cannot fail and
        // leave a group in the document that the context does not know of.
        try {
            c.groups.reserve(c.groups.size() + 1);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        KmfUndoDisableTracking(m_document);
        tagOBJECTDATA start{};
        // The group is pushed only after it was made, so a nested group is linked to the one
        // around it and not to itself.
        const HRESULT hr = MakeObject(kind, record, flags, c, &start);
        if (FAILED(hr)) {
            // Nothing was opened: tracking must not stay off.
            KmfUndoEnableTracking(m_document);
            return hr;
        }
        c.groups.push_back(start);
        return hr;
    }

    HRESULT EndGroup(const tagMORTRANSPORTHEADER* record, DWORD flags, Context& c)
    {
        // An end without its start would break the brackets of the layer.
        if (c.groups.empty()) return E_INVALIDARG;
        tagOBJECTDATA end{};
        const HRESULT hr = MakeObject(OBJREC_GROUP_END, record, flags, c, &end);
        // On failure the group stays open and tracking stays off; a later end record or
        // FreeContext closes it.
        if (FAILED(hr)) return hr;
        const tagOBJECTDATA start = c.groups.back();
        c.groups.pop_back();
        // Ties the start to its end, completing the bracket; this must come before the group is
        // simplified.
        start.pObject->SetGroupEnd(end.pObjectNode);
        if (c.groups.empty()) FinishOutermostGroup(start, flags, c);
        // Pairs with the disable in StartGroup. The order matters: simplifying runs before it and
        // makes no undo records of its own, while RecordClosedGroup needs tracking to be on again.
        KmfUndoEnableTracking(m_document);
        if (c.groups.empty()) RecordClosedGroup(start);
        return hr;
    }

    // The outermost group has closed: a group of one member is dissolved,
    // and what stands for the group is selected when asked for.
    void FinishOutermostGroup(tagOBJECTDATA start, DWORD flags, Context& c)
    {
        // Leaves its result in m_standing, which RecordClosedGroup reads next: the group itself,
        // or what took its place when SimplifyGroup answered S_OK.
        m_standing = start;
        IMorSelection* selection = m_document->Selection();
        if (!selection) {
            int count = 0;
            if (m_document->SimplifyGroup(&start, &count) == S_OK) m_standing = tagOBJECTDATA{};
            return;
        }
        selection->Control(SELCTRL_BEGIN_BATCH);
        // Clears before the snapshot is taken, so objects the caller wanted unselected do not come
        // back when the snapshot is restored.
        if (flags & CMDPROC_CLEAR_SELECTION) selection->ClearAll();
        void* snapshot = nullptr;
        if (FAILED(selection->CreateObjectList(nullptr, &snapshot))) snapshot = nullptr;
        if (snapshot) selection->GetObjectList(snapshot, TRUE);
        selection->ClearAll();
        // The group is made the only selected object so that, once it is dissolved, the first
        // selected item can be read as the member that remains. If nothing is selected then,
        // m_standing stays empty.
        selection->AddObject(&start);
        int count = 0;
        if (m_document->SimplifyGroup(&start, &count) == S_OK) {
            m_standing = tagOBJECTDATA{};
            if (void* first = selection->GetFirst()) selection->GetItemData(first, &m_standing);
        }
        selection->ClearAll();
        if (snapshot) {
            selection->SelectObjectList(snapshot, TRUE);
            selection->FreeObjectList(snapshot);
        }
        // Added after the earlier selection was restored, so the new object joins it instead of
        // replacing it.
        if (((flags & CMDPROC_SELECT_MADE) || (c.options & kSelectMade)) && m_standing.pObject)
            selection->AddObject(&m_standing);
        selection->Control(SELCTRL_END_BATCH);
    }

    void RecordClosedGroup(const tagOBJECTDATA&)
    {
        // Empty when no object stands for the group; then there is nothing to record.
        if (!m_standing.pObject) return;
        KmfUndoStartTracking(m_document, StepName(kUndoAddObject));
        KmfUndoRecord_AddDelObject(m_document, &m_standing, 1, 1);
        KmfUndoStopTracking(m_document);
        // Cleared so that the place of this group is not carried into the next one.
        m_standing = tagOBJECTDATA{};
    }

    // Closes the innermost open group with an end of its own.
    HRESULT CloseOpenGroup(Context& c)
    {
        // A header alone serves as the end record, since the stream supplied none.
        tagMORTRANSPORTHEADER end{};
        end.cbSize = kHead;
        end.dwKind = OBJREC_GROUP_END;
        end.nRecordId = -1;
        // The document's own pages: the bracket closes where it opened.
        const int page = c.page;
        const int layer = c.layer;
        // The stream may have moved to another page or layer since the group opened, so the place
        // is looked up from the nodes kept at its start. For the layer, the current one serves if
        // the search fails.
        c.page = PageIndexOf(c.groups.back());
        c.layer = LayerIndexOf(c.groups.back(), layer);
        const HRESULT hr = EndGroup(&end, 0, c);
        c.page = page;
        c.layer = layer;
        return hr;
    }

    int PageIndexOf(const tagOBJECTDATA& place)
    {
        CKWDoc* model = m_document->Model();
        if (!model) return -1;
        for (int i = 0; CStdNode* node = model->GetPage(i); ++i)
            if (node == place.pPageNode) return i;
        return -1;
    }

    static int LayerIndexOf(const tagOBJECTDATA& place, int fallback)
    {
        CDocPage* page = PageOf(place.pPageNode);
        if (!page) return fallback;
        int i = 0;
        // Counts nodes in the order of the page's layer list, so the index is the layer's position
        // there.
        for (CStdNode* node = KDBEGetFirstNode(page->GetLayerServer()); node; node = KDBEGetNextNode(node), ++i)
            if (node == place.pLayerNode) return i;
        return fallback;
    }

    // Every selected object takes the record.
    HRESULT ApplyToSelection(DWORD kind, const tagMORTRANSPORTHEADER* record)
    {
        // Runs for any kind sent with CMDPROC_APPLY_TO_SELECTION and leaves it to each object's
        // SetData to accept the record or not. With no selection there is nothing to do, which
        // counts as success.
        IMorSelection* selection = m_document->Selection();
        if (!selection) return S_OK;
        if (kind == STYLEREC_APPLYSTYLES) KmfUndoStartTracking(m_document, StepName(kUndoStyleApply));
        selection->Control(SELCTRL_BEGIN_BATCH);
        // Entered inside the batch and left before it ends; the two pairs must stay nested, with
        // no return between them.
        selection->Control(SELCTRL_ENTER_RECOMPUTE);
        HRESULT hr = S_OK;
        for (void* at = selection->GetFirst(); at; at = selection->GetNext(at, TRUE)) {
            IUnknown* item = nullptr;
            // Items without an object, or whose object does not offer IID_IMorObject, are passed
            // over and do not end the loop.
            if (FAILED(selection->GetItemObject(at, &item)) || !item) continue;
            IMorObject* object = nullptr;
            if (SUCCEEDED(item->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object))) && object) {
                hr = object->SetData(record);
                object->Release();
            }
            item->Release();
        }
        selection->Control(SELCTRL_LEAVE_RECOMPUTE);
        selection->Control(SELCTRL_END_BATCH);
        if (kind == STYLEREC_APPLYSTYLES) KmfUndoStopTracking(m_document);
        return hr;
    }

    // A colour or styles dropped on the document: the object under the drop
    // point takes the record.
    HRESULT ApplyAtDropPoint(DWORD kind, tagMORTRANSPORTHEADER* record, DWORD flags, Context& c)
    {
        if (c.drop.x == -1 && c.drop.y == -1) return S_FALSE;
        // Must come before the byte at offset 28 is written below.
        if (kind == STYLEREC_APPLYCOLOR && record->cbSize < kApplyColorRecordSize) return E_INVALIDARG;
        tagOBJECTDATA hit{};
        int code = 0;
        if (m_document->HitTest(&c.drop, c.tolerance, c.page, kDropHitFilter, &hit, &code) != S_OK || !hit.pObject)
            return S_FALSE;
        IMorObject* object = hit.pObject->GetObject();
        if (!object) return S_FALSE;
        RECT before{};
        if (kind == STYLEREC_APPLYCOLOR) {
            // Bits 1 and 2 of the hit code win over bit 8: code 9 gives part 2, code 8 gives part
            // 1, and a code with none of them gives 2.
            const BYTE part = (code & 3) ? 2 : (code & 8) ? 1 : 2;
            reinterpret_cast<BYTE*>(record)[28] = part;
        } else {
            // Measured before the change, because styles can alter the area an object covers; both
            // the old and the new area need redrawing.
            m_document->GetObjectBounds(&hit, nullptr, &before, nullptr);
        }
        KmfUndoStartTracking(m_document, StepName(kUndoStyleApply));
        const HRESULT hr = object->SetData(record);
        KmfUndoStopTracking(m_document);
        object->Release();
        if (kind == STYLEREC_APPLYSTYLES && SUCCEEDED(hr)) {
            RECT after{};
            m_document->GetObjectBounds(&hit, nullptr, &after, nullptr);
            RECT area = after;
            // An all-zero rectangle means that no earlier bounds were obtained; joining it would
            // stretch the area to the origin. Otherwise both are joined: (0,0,10,10) and
            // (5,5,20,20) give (0,0,20,20).
            if (before.left || before.top || before.right || before.bottom) {
                area.left = std::min(before.left, after.left);
                area.top = std::min(before.top, after.top);
                area.right = std::max(before.right, after.right);
                area.bottom = std::max(before.bottom, after.bottom);
            }
            if (area.left || area.top || area.right || area.bottom) {
                IMorDocumentViews* views = nullptr;
                if (SUCCEEDED(m_document->QueryInterface(IID_IMorDocumentViews, reinterpret_cast<void**>(&views))) &&
                    views) {
                    views->RedrawRect(c.page, &area, 0);
                    views->Release();
                }
            }
        }
        if ((flags & CMDPROC_SELECT_MADE) || (c.options & kSelectMade))
            if (IMorSelection* selection = m_document->Selection()) selection->AddObject(&hit);
        return hr;
    }

    void ClearSelection()
    {
        if (IMorSelection* selection = m_document->Selection()) selection->ClearAll();
    }

    // Held without a reference taken here, so the document must outlive the processor.
    XMorDocument* m_document;
    tagOBJECTDATA m_standing{};   // what stands for the group that just closed
    std::vector<DWORD> m_written; // what the object last checked wrote
};

} // namespace

HRESULT CreateCommandProcessor(IMorDocument* document, IMorCommandProcessor** out)
{
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!document) return E_INVALIDARG;
    // A failed allocation arrives as null at KvQueryNewObject. The cast is unchecked: the document
    // passed in must really be an XMorDocument.
    return KvQueryNewObject(new (std::nothrow) CCommandProcessor(static_cast<XMorDocument*>(document)),
                            IID_IMorCommandProcessor, reinterpret_cast<void**>(out));
}

} // namespace kmf::stream
