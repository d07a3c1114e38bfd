// The export walks over a document and the reader of their stream. Every
// record is built in a buffer of its own size, sent and freed before the
// next; every style an object or another style names is sent from the
// source document first, once per stream, under the stream's own number.
#include "kmf/document/record_stream.h"

#include "kmf/internal/document/command_processor.h"
#include "kmf/document/doc_page.h"
#include "docobject/doc_interface.h"
#include "docobject/doc_unknown.h"
#include "kmf/document/guideline.h"
#include "kbl32c.h"
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer_adapter.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/internal/document/load_arena.h"
#include "kmf/interfaces/record_sink_adapter.h"
#include "kmf/interfaces/named_views.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/progress.h"
#include "kmf/interfaces/record_sink_adapter.h"
#include "kmf/interfaces/styles.h"
#include "kmf/records/device.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/kw_palette.h"
#include "kmf/runtime/progress.h"
#include "record_ids.h"
#include "win/com_object.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace kmf::stream {

namespace {

constexpr DWORD kStreamHead = sizeof(tagMORTRANSPORTHEADER);
constexpr DWORD kSettingsRecordKind = 39;
constexpr DWORD kSettingsRecordSize = kStreamHead + kDocumentSettingsSize;
constexpr DWORD kPaletteRecordKind = 40;
constexpr DWORD kEndPageKind = 35;
constexpr DWORD kEndLayerKind = 37;
constexpr DWORD kPositionKind = 1;
constexpr DWORD kPreviewFilter = 4;

// A zeroed record buffer of 4-byte words.
struct Buffer {
    std::unique_ptr<DWORD[]> words;
    explicit Buffer(size_t bytes) : words(new (std::nothrow) DWORD[(bytes + 3) / 4]()) {}
    tagMORTRANSPORTHEADER* head() const { return reinterpret_cast<tagMORTRANSPORTHEADER*>(words.get()); }
    BYTE* bytes() const { return reinterpret_cast<BYTE*>(words.get()); }
};

void PutHeader(tagMORTRANSPORTHEADER* record, DWORD size, DWORD kind)
{
    record->cbSize = size;
    record->dwKind = kind;
    record->nRecordId = -1;
}

// String id of the walks' progress title.
constexpr UINT kProcessingText = 2120;
// The objects done are shown after every so many objects, and at most a
// thousand times a walk: each showing asks the display for its cancel key,
// which costs more than writing a small object, while the display itself
// moves only in steps of a twentieth.
constexpr int kObjectsPerStep = 10;
constexpr int kMostSteps = 1000;

// A walk's progress: a control titled "Processing" split into weighted
// parts that the walk steps through, the last showing the objects done.
// Without a control the walk goes on unseen.
class WalkProgress {
public:
    WalkProgress(int parts, const float* weights)
    {
        if (FAILED(KmfCreateProgressControl(&m_control, nullptr))) m_control = nullptr;
        if (!m_control) return;
        m_control->SetProgress(nullptr, reinterpret_cast<const char*>(static_cast<uintptr_t>(kProcessingText)), 0);
        m_control->BeginSubRange(parts, weights, 0);
        m_control->Show(1);
    }
    ~WalkProgress()
    {
        if (m_control) m_control->Release();
    }
    WalkProgress(const WalkProgress&) = delete;
    WalkProgress& operator=(const WalkProgress&) = delete;

    // The current part is done; the next begins.
    void Next()
    {
        if (m_control) m_control->EndSubRange();
    }
    void SetObjectCount(int total)
    {
        m_total = total;
        m_step = total / kMostSteps > kObjectsPerStep ? total / kMostSteps : kObjectsPerStep;
    }
    // One more object node walked.
    void Object()
    {
        if (++m_done % m_step || !m_control || m_total <= 0) return;
        const float fraction = static_cast<float>(m_done) / static_cast<float>(m_total);
        m_control->SetProgress(&fraction, nullptr, 0);
    }

private:
    IMorProgress* m_control = nullptr;
    int m_total = 0;
    int m_done = 0;
    int m_step = kObjectsPerStep;
};

class Walk {
public:
    Walk(IMorRecordSink* sink, void* context, XMorDocument* document, WalkProgress* progress)
        : m_sink(sink), m_context(context), m_document(document), m_progress(progress),
          m_next(static_cast<LONG>(kBuiltinStyleCount))
    {
        document->GetStyleTable(&m_styles);
    }
    ~Walk()
    {
        if (m_styles) m_styles->Release();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    HRESULT Send(tagMORTRANSPORTHEADER* record) { return m_sink->WriteRecord(record, 0, m_context); }
    void SetSink(IMorRecordSink* sink) { m_sink = sink; }

    // The preview is a convenience: whatever goes wrong, the walk goes on.
    // Its frame is the bounds of the first page's and the master page's
    // objects, as the document measures them.
    HRESULT Preview()
    {
        try {
            RECT bounds{};
            const bool framed =
                SUCCEEDED(m_document->GetPageObjectsBounds(1, kPreviewFilter, &bounds, nullptr, nullptr));
            return SendPreview(framed, bounds);
        } catch (...) {
            return S_FALSE;
        }
    }

    // The same frame gathered by the page walk on its way (the pages must
    // be walked between the two calls): the same objects, whose bounds the
    // same union takes, in another order that cannot change it.
    void GatherFrame(CStdNode* master, CStdNode* first)
    {
        m_frameMaster = master;
        m_framePage = first;
        m_frame = RECT{};
    }
    HRESULT PreviewOfGatheredFrame()
    {
        try {
            return SendPreview(m_framePage != nullptr, m_frame);
        } catch (...) {
            return S_FALSE;
        }
    }

    HRESULT Settings()
    {
        IMorVirtualLayers* layers = m_document->VirtualLayers();
        if (!layers) return E_UNEXPECTED;
        Buffer b(kSettingsRecordSize);
        if (!b.words) return E_OUTOFMEMORY;
        PutHeader(b.head(), kSettingsRecordSize, kSettingsRecordKind);
        auto* settings = reinterpret_cast<tagDOCUMENTSETTINGS*>(b.bytes() + kStreamHead);
        settings->cbSize = kDocumentSettingsSize;
        const HRESULT hr = layers->GetSettings(settings);
        if (FAILED(hr)) return hr;
        return Send(b.head());
    }

    HRESULT Palettes(CKWDoc* model)
    {
        for (int i = 0; CKWPalette* palette = model->GetPalette(i); ++i) {
            const HRESULT hr = Palette(palette);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    HRESULT NamedViews();

    // Named styles belong to the drawing even where nothing uses them.
    HRESULT NamedStyles()
    {
        if (!m_styles) return S_OK;
        tagMORSTYLEENUM* state = nullptr;
        if (FAILED(m_styles->CreateEnum(&state)) || !state) return S_OK;
        HRESULT hr = S_OK;
        const char* name = nullptr;
        LONG id = -1;
        while (m_styles->NextNamedStyle(state, nullptr, nullptr, &name, &id, nullptr) == S_OK) {
            LONG number = -1;
            hr = StreamId(id, &number);
            if (FAILED(hr)) break;
        }
        m_styles->FreeEnum(state);
        return FAILED(hr) ? hr : S_OK;
    }

    // The page's record and guidelines, then each layer with its objects.
    HRESULT Page(CStdNode* pageNode, bool withObjects, bool selectedOnly)
    {
        CDocPage* page = PageOf(pageNode);
        if (!page) return E_UNEXPECTED;
        HRESULT hr = page->WriteRecord(&m_adapter, reinterpret_cast<LONG_PTR>(this));
        if (FAILED(hr)) return hr;
        if (CGuidelineList* guides = page->GetGuidelines()) {
            hr = guides->WriteRecord(&m_adapter, reinterpret_cast<LONG_PTR>(this));
            if (FAILED(hr)) return hr;
        }
        const bool frame = m_framePage && (pageNode == m_framePage || pageNode == m_frameMaster);
        int index = 0;
        for (CStdNode* layer = KDBEGetFirstNode(page->GetLayerServer()); layer;
             layer = KDBEGetNextNode(layer), ++index) {
            hr = Layer(LayerOf(layer), index);
            if (FAILED(hr)) return hr;
            if (withObjects) {
                for (CStdNode* node = KDBEGetFirstNode(LayerOf(layer)->GetObjectServer()); node;
                     node = KDBEGetNextNode(node)) {
                    m_progress->Object();
                    CAbsObject* holder = static_cast<CAbsObject*>(KDBEGetData(node));
                    if (!holder) continue;
                    if (frame && !holder->GetGroupLink())
                        holder->GetBounds(m_styles, &m_frame, BOUNDS_PEN | BOUNDS_UNITE);
                    if (selectedOnly && !holder->GetSelection()) continue;
                    hr = Object(holder);
                    if (FAILED(hr)) return hr;
                }
            }
            hr = Bare(kEndLayerKind);
            if (FAILED(hr)) return hr;
        }
        return Bare(kEndPageKind);
    }

private:
    // The model's page and guideline writers hand their records here, with
    // the walk as their value.
    class Adapter final : public KmfRecordSinkAdapter {
    public:
        explicit Adapter(Walk* walk) : m_walk(walk) {}
        STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR, void*) override
        {
            return m_walk->Send(record);
        }

    private:
        Walk* m_walk;
    };

    HRESULT Bare(DWORD kind)
    {
        tagMORTRANSPORTHEADER record{};
        PutHeader(&record, kStreamHead, kind);
        return Send(&record);
    }

    HRESULT Layer(CDocLayer* layer, int index)
    {
        if (!layer) return E_UNEXPECTED;
        const char* name = layer->GetName();
        const size_t length = name ? std::strlen(name) : 0;
        const size_t size = kLayerRecordHead + length + 1;
        Buffer b(size);
        if (!b.words) return E_OUTOFMEMORY;
        auto* record = reinterpret_cast<tagMORLAYERRECORD*>(b.head());
        PutHeader(&record->head, static_cast<DWORD>(size), DOCREC_LAYER);
        record->dwFlags = layer->GetFlags() & DOCLAYER_FLAGS_MASK;
        record->dwName = kLayerRecordName;
        record->nValue = index;
        if (length) std::memcpy(b.bytes() + kLayerRecordHead, name, length);
        return Send(&record->head);
    }

    HRESULT Palette(CKWPalette* palette)
    {
        const CKString name = palette->GetName();
        const char* text = name;
        const size_t length = text ? std::strlen(text) : 0;
        const DWORD n = palette->GetCount();
        const size_t size = length + 12ull * n + 41;
        Buffer b(size);
        if (!b.words) return E_OUTOFMEMORY;
        PutHeader(b.head(), static_cast<DWORD>(size), kPaletteRecordKind);
        const DWORD words[3] = {static_cast<DWORD>(size - 28), 12 * n + 12, n};
        std::memcpy(b.bytes() + 28, words, sizeof words);
        for (DWORD i = 0; i < n; ++i) {
            tagRECORDCOLOR colour{};
            if (CColor* entry = palette->GetColor(static_cast<LONG>(i))) {
                tagCOLORDATALITE lite{};
                entry->GetCDLite(&lite);
                colour.nType = static_cast<INT>(lite.type);
                colour.crValue = lite.value;
            }
            std::memcpy(b.bytes() + 40 + 12ull * i, &colour, sizeof colour);
        }
        if (length) std::memcpy(b.bytes() + 40 + 12ull * n, text, length);
        return Send(b.head());
    }

    HRESULT SendPreview(bool framed, const RECT& bounds);

    // The stream's number of a source style, sending it (and what it names)
    // first when the stream has not seen it.
    HRESULT StreamId(LONG id, LONG* out)
    {
        *out = id;
        if (id < static_cast<LONG>(kBuiltinStyleCount)) return S_OK; // none, or built into every table
        if (const auto found = m_ids.find(id); found != m_ids.end()) {
            *out = found->second;
            return S_OK;
        }
        // A style that names itself, directly or not, is broken: refused.
        if (!m_busy.insert(id).second) return E_FAIL;
        const HRESULT hr = SendStyle(id, out);
        m_busy.erase(id);
        return hr;
    }

    HRESULT SendStyle(LONG id, LONG* out)
    {
        if (!m_styles) return E_UNEXPECTED;
        std::unique_ptr<DWORD[]> packed;
        UINT size = 0;
        HRESULT hr = PackStyleRecord(m_styles, id, &packed, &size);
        if (FAILED(hr)) return hr;
        auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(packed.get());
        hr = Renumber(record, size);
        if (FAILED(hr)) return hr;
        const LONG number = m_next++;
        m_ids[id] = number;
        record->nRecordId = number;
        *out = number;
        hr = Send(record);
        return FAILED(hr) ? hr : S_OK;
    }

    // Every id the record names becomes the stream's.
    HRESULT Renumber(tagMORTRANSPORTHEADER* record, DWORD size)
    {
        HRESULT failure = S_OK;
        const bool whole = VisitRecordIdsWith(record, size, [&](LONG& id) {
            LONG number = -1;
            const HRESULT hr = StreamId(id, &number);
            if (FAILED(hr)) {
                failure = hr;
                return false;
            }
            id = number;
            return true;
        });
        if (FAILED(failure)) return failure;
        return whole ? S_OK : E_FAIL;
    }

    // Into the walk's own zeroed words, kept for the next object.
    HRESULT Object(CAbsObject* holder)
    {
        IMorObject* object = holder->GetObject();
        if (!object) return E_FAIL;
        DWORD size = 0;
        HRESULT hr = object->GetDataSize(0, &size, FALSE);
        if (SUCCEEDED(hr) && size < kStreamHead) hr = E_FAIL;
        tagMORTRANSPORTHEADER* record = SUCCEEDED(hr) ? ObjectWords(size) : nullptr;
        if (SUCCEEDED(hr) && !record) hr = E_OUTOFMEMORY;
        if (SUCCEEDED(hr)) hr = object->GetData(0, size, record, FALSE);
        object->Release();
        if (FAILED(hr)) return hr;
        if (record->cbSize > size) return E_FAIL;
        hr = Renumber(record, size);
        if (FAILED(hr)) return hr;
        return Send(record);
    }

    tagMORTRANSPORTHEADER* ObjectWords(DWORD size)
    {
        const size_t words = (static_cast<size_t>(size) + 3) / 4;
        try {
            if (m_object.size() < words) m_object.resize(words);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        std::memset(m_object.data(), 0, words * 4);
        return reinterpret_cast<tagMORTRANSPORTHEADER*>(m_object.data());
    }

    IMorRecordSink* m_sink;
    void* m_context;
    XMorDocument* m_document;
    WalkProgress* m_progress;
    IMorStyleTable* m_styles = nullptr;
    Adapter m_adapter{this};
    std::map<LONG, LONG> m_ids; // source id to stream id
    std::set<LONG> m_busy;      // styles being sent
    LONG m_next;
    std::vector<DWORD> m_object;       // the object record in hand
    CStdNode* m_frameMaster = nullptr; // pages whose objects the gathered frame takes
    CStdNode* m_framePage = nullptr;
    RECT m_frame{};
};

// The named-view list writes through a data transfer: its records reach
// the walk's sink.
class ViewWriter final : public KmfDataTransferAdapter {
public:
    explicit ViewWriter(Walk* walk) : m_walk(walk) {}
    STDMETHODIMP TransferRecord(void* record, LONG_PTR, void*) override
    {
        if (!record) return E_INVALIDARG;
        return m_walk->Send(static_cast<tagMORTRANSPORTHEADER*>(record));
    }

private:
    Walk* m_walk;
};

HRESULT Walk::NamedViews()
{
    IUnknown* list = nullptr;
    HRESULT hr = m_document->GetNamedViews(&list);
    if (FAILED(hr) || !list) return S_FALSE; // a document without the list has no views to write
    IMorNamedViews* views = nullptr;
    hr = list->QueryInterface(IID_IMorNamedViews, reinterpret_cast<void**>(&views));
    list->Release();
    if (FAILED(hr) || !views) return S_FALSE;
    ViewWriter writer(this);
    hr = views->SaveViews(&writer, 0, 0);
    views->Release();
    return hr;
}

DWORD ColoursOf(int depth)
{
    return depth <= 8 ? 1u << depth : 0u;
}

DWORD PreviewSize(int depth, DWORD bitsSize)
{
    return kPreviewRecordImage + sizeof(tagMORBITMAPIMAGE) + 4 * ColoursOf(depth) + bitsSize;
}

HRESULT Walk::SendPreview(bool framed, const RECT& frame)
{
    const short colour = KBLCreateImage(kPreviewWidth, kPreviewHeight, 24);
    if (!colour) return S_FALSE;
    if (BYTE* bits = KBLGetBits(colour)) std::memset(bits, 255, KBLSizeImage(colour));
    RECT bounds = frame;
    if (framed && (bounds.left || bounds.top || bounds.right || bounds.bottom)) {
        const RECT destination{0, 0, kPreviewWidth, kPreviewHeight};
        tagDEVICETYPE device{};
        const DWORD words[4] = {2, 1, 6, 0x20004};
        static_assert(sizeof device >= sizeof words);
        std::memcpy(&device, words, sizeof words);
        m_document->RenderToBitmaps(KBLGetBitmap(colour), nullptr, &destination, 1, &bounds, nullptr, nullptr, &device,
                                    0, 0, nullptr, 0, FALSE);
    }
    const short image = KBLCreateImage8from24(colour);
    KBLDeleteImage(colour);
    if (!image) return S_FALSE;
    const int depth = KBLbpp(image);
    const DWORD colours = ColoursOf(depth);
    const DWORD bitsSize = KBLSizeImage(image);
    const DWORD blockSize = sizeof(tagMORBITMAPIMAGE) + 4 * colours + bitsSize;
    const DWORD size = PreviewSize(depth, bitsSize);
    Buffer b(size);
    const BYTE* bits = KBLGetBits(image);
    if (!b.words || !bits) {
        KBLDeleteImage(image);
        return S_FALSE;
    }
    PutHeader(b.head(), size, kPreviewRecordKind);
    b.head()->dwVersion = kPreviewRecordVersion;
    auto* head = reinterpret_cast<tagMORBITMAPIMAGE*>(b.bytes() + kPreviewRecordImage);
    head->cbSize = blockSize;
    head->nWidth = KBLWidth(image);
    head->nHeight = KBLHeight(image);
    head->nBitsPerPixel = depth;
    head->nColors = colours;
    head->dwColors = colours ? sizeof(tagMORBITMAPIMAGE) : 0;
    head->cbBits = bitsSize;
    head->dwBits = sizeof(tagMORBITMAPIMAGE) + 4 * colours;
    for (DWORD i = 0; i < colours; ++i) {
        const COLORREF entry = KBLGetColorFromPalette(image, static_cast<int>(i));
        std::memcpy(b.bytes() + kPreviewRecordImage + sizeof(tagMORBITMAPIMAGE) + 4 * i, &entry, sizeof entry);
    }
    std::memcpy(b.bytes() + kPreviewRecordImage + head->dwBits, bits, bitsSize);
    KBLDeleteImage(image);
    return Send(b.head());
}

struct Source {
    CDocUnknown* owner = nullptr;
    XMorDocument* document = nullptr;
    CKWDoc* model = nullptr;
};

HRESULT SourceOf(IUnknown* document, Source* source)
{
    source->owner = document ? CDocUnknown::From(document) : nullptr;
    if (!source->owner) return E_INVALIDARG;
    source->document = &source->owner->Document();
    source->model = source->owner->Model();
    return source->model ? S_OK : E_INVALIDARG;
}

int CountLayers(CStdNode* pageNode)
{
    int count = 0;
    if (CDocPage* page = PageOf(pageNode))
        for (CStdNode* layer = KDBEGetFirstNode(page->GetLayerServer()); layer; layer = KDBEGetNextNode(layer))
            count += static_cast<int>(KDBEGetCount(LayerOf(layer)->GetObjectServer()));
    return count;
}

} // namespace

// ---- reader ---------------------------------------------------------------------

namespace {

constexpr DWORD kStyleFirst = STYLEREC_FILL;
constexpr DWORD kStyleLast = STYLEREC_TEXT;

class CRecordReader final : public KvComObject<CRecordReader, KvIids<IMorRecordSink>> {
public:
    CRecordReader(XMorDocument* document, CKWDoc* model, DWORD options)
        : m_document(document), m_model(model), m_options(options)
    {}
    ~CRecordReader() override { Finish(); }

    HRESULT Open()
    {
        HRESULT hr = CreateCommandProcessor(m_document, &m_processor);
        if (FAILED(hr)) return hr;
        hr = m_processor->CreateContext(&m_context, 0);
        if (FAILED(hr)) return hr;
        if (m_options & RECORDREADER_WHOLE_DOCUMENT) {
            // A loaded drawing starts without undo steps.
            KmfUndoDisableTracking(m_document);
            m_undoOff = true;
            // The views are told once for the whole load that the model
            // changes, not once an object added, and the tools hear of the
            // loaded objects in one notice.
            m_document->BeginInsertBatch();
            m_batchOpen = true;
            m_processor->SetContextOption(m_context, CMDOPT_TAKE_EVERY_PAGE, 1);
            m_processor->SetContextOption(m_context, CMDOPT_TAKE_GUIDELINES, 1);
            m_processor->SetContextOption(m_context, CMDOPT_TAKE_SETTINGS, 1);
        }
        return S_OK;
    }

    HRESULT Finish()
    {
        HRESULT hr = S_OK;
        if (m_processor) {
            if (m_context) hr = m_processor->FreeContext(m_context);
            m_context = nullptr;
            m_processor->Release();
            m_processor = nullptr;
        }
        if (m_undoOff) KmfUndoEnableTracking(m_document);
        m_undoOff = false;
        if (m_batchOpen) m_document->EndInsertBatch();
        m_batchOpen = false;
        return hr;
    }

    // A record of this process: a style's name follows its counted size.
    STDMETHODIMP WriteRecord(tagMORTRANSPORTHEADER* record, LONG_PTR, void*) override
    {
        if (!record) return E_INVALIDARG;
        return Read(record, KmfRecordExtent(record));
    }

    // The record stays the caller's: it is read from a copy, and no byte
    // beyond available is touched.
    HRESULT Read(const void* bytes, DWORD available)
    {
        if (!bytes || !m_context || available < kStreamHead) return E_INVALIDARG;
        tagMORTRANSPORTHEADER head;
        std::memcpy(&head, bytes, kStreamHead);
        if (head.cbSize < kStreamHead || head.cbSize > available) return E_INVALIDARG;
        const DWORD kind = head.dwKind & TRANSPORT_KIND_MASK;
        // The copy, with a zero byte or more behind it, goes into the
        // reader's own words; a record read while one is being executed
        // takes words of its own.
        std::unique_ptr<Buffer> local;
        tagMORTRANSPORTHEADER* own = nullptr;
        if (m_reading) {
            local.reset(new (std::nothrow) Buffer(static_cast<size_t>(available) + 1));
            if (!local || !local->words) return E_OUTOFMEMORY;
            std::memcpy(local->bytes(), bytes, available);
            own = local->head();
        } else {
            own = Copy(bytes, available);
            if (!own) return E_OUTOFMEMORY;
        }
        const ReadingScope reading(&m_reading);
        // A whole document's objects come from the load's own blocks.
        const kmf::doc::LoadArenaScope arena((m_options & RECORDREADER_WHOLE_DOCUMENT) ? &m_arena : nullptr);
        if (kind >= kStyleFirst && kind <= kStyleLast) {
            const HRESULT check = CheckStyle(own, available);
            if (FAILED(check)) return check;
        }
        if (!Translate(own)) return E_INVALIDARG;
        if (kind == DOCREC_PAGE && (m_options & RECORDREADER_WHOLE_DOCUMENT)) {
            // A page's objects are heard of before the next page is.
            m_document->SendBatchedInsertions();
            m_page = m_pages;
            m_layer = 0;
            if (m_pages++ == 0) return MasterPage(own);
        }
        if (kind == kPaletteRecordKind && (m_options & RECORDREADER_WHOLE_DOCUMENT) && !m_palettesCleared) {
            // A loaded document has the stream's palettes, no others.
            m_palettesCleared = true;
            for (int guard = 0; m_model->GetPalette(0) && guard < 100000; ++guard) m_model->DeletePalette(0);
        }
        const LONG streamId = own->nRecordId;
        if (kind == DOCREC_LAYER && (m_options & RECORDREADER_WHOLE_DOCUMENT)) return Layer(own);
        if (kind == kEndPageKind && (m_options & RECORDREADER_WHOLE_DOCUMENT)) {
            m_layer = 0;
            if (m_pagesEnded++ == 0) return EndMasterPage(own);
        }
        const HRESULT hr = m_processor->Execute(own, 0, m_context);
        if (kind >= kStyleFirst && kind <= kStyleLast && SUCCEEDED(hr) && streamId >= Builtins()) {
            try {
                m_ids[streamId] = own->nRecordId;
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        return hr;
    }

private:
    static LONG Builtins() { return static_cast<LONG>(kBuiltinStyleCount); }

    // Marks a record in hand for its scope.
    struct ReadingScope {
        explicit ReadingScope(bool* flag) : m_flag(flag), m_was(*flag) { *flag = true; }
        ~ReadingScope() { *m_flag = m_was; }
        ReadingScope(const ReadingScope&) = delete;
        ReadingScope& operator=(const ReadingScope&) = delete;
        bool* m_flag;
        bool m_was;
    };

    // The record's bytes in the reader's words, zero to the end of the word
    // after them (as a new zeroed buffer of one byte more holds them).
    tagMORTRANSPORTHEADER* Copy(const void* bytes, DWORD available)
    {
        const size_t words = (static_cast<size_t>(available) + 1 + 3) / 4;
        try {
            if (m_copy.size() < words) m_copy.resize(words);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        auto* to = reinterpret_cast<BYTE*>(m_copy.data());
        std::memcpy(to, bytes, available);
        std::memset(to + available, 0, words * 4 - available);
        return reinterpret_cast<tagMORTRANSPORTHEADER*>(to);
    }

    static HRESULT CheckStyle(tagMORTRANSPORTHEADER* record, DWORD available)
    {
        if ((record->dwKind & TRANSPORT_KIND_MASK) != STYLEREC_TEXT)
            return kmf::DocNeighbours().StyleCheckRecord(record, available, STYLECHECK_FOREIGN);
        // Text records: the text block is checked by the id visit; the name
        // must end inside the record.
        const auto* style = reinterpret_cast<const tagMORSTYLEHEADER*>(record);
        if (record->cbSize < sizeof(tagMORSTYLEHEADER)) return E_INVALIDARG;
        if (style->dwName) {
            const unsigned long long at = 28ull + style->dwName;
            const auto* bytes = reinterpret_cast<const BYTE*>(record);
            if (at < record->cbSize || at >= available || !std::memchr(bytes + at, 0, available - at))
                return E_INVALIDARG;
        }
        return S_OK;
    }

    // The stream's ids become the document's; an id the stream never
    // defined makes the record unreadable.
    bool Translate(tagMORTRANSPORTHEADER* record)
    {
        return VisitRecordIdsWith(record, record->cbSize, [&](LONG& id) {
            if (id < Builtins()) return id >= -1;
            const auto found = m_ids.find(id);
            if (found == m_ids.end()) return false;
            id = found->second;
            return true;
        });
    }

    // Layers are the same on every page: the k-th layer record of a page is
    // the document's k-th layer, which the master page's records name and
    // set up (names need not differ, so they are not matched).
    HRESULT Layer(const tagMORTRANSPORTHEADER* record)
    {
        const auto* layer = reinterpret_cast<const tagMORLAYERRECORD*>(record);
        if (record->cbSize < kLayerRecordHead + 1) return E_INVALIDARG;
        const unsigned long long nameAt = 28ull + layer->dwName;
        const auto* bytes = reinterpret_cast<const BYTE*>(record);
        if (nameAt < kLayerRecordHead || nameAt >= record->cbSize ||
            !std::memchr(bytes + nameAt, 0, record->cbSize - static_cast<size_t>(nameAt)))
            return E_INVALIDARG;
        IMorVirtualLayers* layers = m_document->VirtualLayers();
        if (!layers) return E_UNEXPECTED;
        const int index = m_layer++;
        if (m_pagesEnded == 0) m_layerRecords = m_layer;
        if (m_pagesEnded == 0) {
            int last = -1;
            HRESULT hr = layers->GetLayerRange(nullptr, &last);
            if (FAILED(hr)) return hr;
            static const int codes[4] = {LAYERPARAM_NAME, LAYERPARAM_VISIBLE, LAYERPARAM_PRINTABLE, LAYERPARAM_LOCKED};
            LONG_PTR values[4] = {
                reinterpret_cast<LONG_PTR>(bytes + nameAt), (layer->dwFlags & DOCLAYER_VISIBLE) ? 1 : 0,
                (layer->dwFlags & DOCLAYER_PRINTABLE) ? 1 : 0, (layer->dwFlags & DOCLAYER_LOCKED) ? 1 : 0};
            if (index <= last) {
                hr = layers->LayerParams(TRUE, index, codes, values, 4);
            } else {
                int made = -1;
                hr = layers->AddLayer(last, &made, codes, values, 4);
                if (SUCCEEDED(hr) && made != index) hr = E_UNEXPECTED;
            }
            if (FAILED(hr)) return hr;
        } else if (index >= m_masterLayers) {
            // A page with more layers than the master page does not hold.
            return E_INVALIDARG;
        }
        DWORD words[9] = {
            kStreamHead + 8,          kPositionKind, 0, 0, 0, 0, static_cast<DWORD>(-1), static_cast<DWORD>(m_page),
            static_cast<DWORD>(index)};
        return m_processor->Execute(reinterpret_cast<tagMORTRANSPORTHEADER*>(words), 0, m_context);
    }

    // The end of the master page would give it margin lines of its own: a
    // loaded master page has the stream's guidelines and no others.
    HRESULT EndMasterPage(tagMORTRANSPORTHEADER* record)
    {
        CDocPage* master = PageOf(m_model->GetMasterPage());
        CGuidelineList* guides = master ? master->GetGuidelines() : nullptr;
        const unsigned int before = guides ? KDBEGetCount(guides) : 0;
        const HRESULT hr = m_processor->Execute(record, 0, m_context);
        m_masterLayers = m_layerRecords;
        // Layers the document had beyond the stream's go (the objects
        // inserted so far heard of while they all exist).
        m_document->SendBatchedInsertions();
        if (IMorVirtualLayers* layers = m_document->VirtualLayers()) {
            int last = -1;
            while (SUCCEEDED(layers->GetLayerRange(nullptr, &last)) && last >= m_masterLayers && m_masterLayers > 0)
                if (FAILED(layers->DeleteLayer(last))) break;
        }
        if (guides) {
            while (KDBEGetCount(guides) > before) {
                CStdNode* last = KDBEGetLastNode(guides);
                if (!last) break;
                guides->RemoveGuideline(last);
            }
        }
        return hr;
    }

    // The stream's first page is the master page: it is read into the
    // document's own, and what follows goes there.
    HRESULT MasterPage(const tagMORTRANSPORTHEADER* record)
    {
        CDocPage* master = PageOf(m_model->GetMasterPage());
        if (!master) return E_UNEXPECTED;
        const HRESULT hr = master->ReadRecord(record);
        if (FAILED(hr)) return hr;
        // Its guidelines are the stream's: the margin lines of a new
        // document go, the stream brings its own.
        if (CGuidelineList* guides = master->GetGuidelines())
            while (CStdNode* node = KDBEGetFirstNode(guides)) guides->RemoveGuideline(node);
        DWORD words[9] = {kStreamHead + 8, kPositionKind, 0, 0, 0, 0, static_cast<DWORD>(-1), 0, 0};
        return m_processor->Execute(reinterpret_cast<tagMORTRANSPORTHEADER*>(words), 0, m_context);
    }

    XMorDocument* m_document;
    CKWDoc* m_model;
    DWORD m_options;
    IMorCommandProcessor* m_processor = nullptr;
    void* m_context = nullptr;
    std::map<LONG, LONG> m_ids; // stream id to document id
    int m_pages = 0;
    int m_pagesEnded = 0;
    int m_page = 0;         // the document's number of the stream's current page
    int m_layer = 0;        // layer records seen on the current page
    int m_layerRecords = 0; // of the master page
    int m_masterLayers = 0;
    bool m_palettesCleared = false;
    bool m_undoOff = false;
    bool m_batchOpen = false;
    kmf::doc::LoadArena m_arena;
    std::vector<DWORD> m_copy; // the record in hand
    bool m_reading = false;
};

} // namespace

} // namespace kmf::stream

using namespace kmf::stream;

namespace {

// Settings, palettes, named views and styles, then the pages: every part of
// a document's records but its preview. With gatherFrame the page walk also
// gathers the preview's frame, for a preview made after it.
HRESULT WalkBody(Walk& walk, const Source& source, WalkProgress& progress, bool gatherFrame)
{
    HRESULT hr;
    if (FAILED(hr = walk.Settings())) return hr;
    progress.Next();
    if (FAILED(hr = walk.Palettes(source.model))) return hr;
    progress.Next();
    if (FAILED(hr = walk.NamedViews())) return hr;
    progress.Next();
    if (FAILED(hr = walk.NamedStyles())) return hr;
    int total = 0;
    for (int i = 0; CStdNode* page = source.model->GetPage(i); ++i) total += CountLayers(page);
    progress.SetObjectCount(total);
    if (gatherFrame) walk.GatherFrame(source.model->GetMasterPage(), source.model->GetPage(1));
    for (int i = 0; CStdNode* page = source.model->GetPage(i); ++i)
        if (FAILED(hr = walk.Page(page, true, false))) return hr;
    return S_OK;
}

} // namespace

KMF_CAPI HRESULT ExportDocumentRecords(IMorRecordSink* sink, void* context, IUnknown* document)
{
    if (!sink) return E_INVALIDARG;
    // Preview, settings, palettes, named views, then the pages.
    static const float kParts[5] = {0.25f, 0.05f, 0.05f, 0.05f, 0.6f};
    WalkProgress progress(5, kParts);
    Source source;
    HRESULT hr = SourceOf(document, &source);
    if (FAILED(hr)) return hr;
    Walk walk(sink, context, source.document, &progress);
    if (FAILED(hr = walk.Preview())) return hr;
    progress.Next();
    return WalkBody(walk, source, progress, false);
}

KMF_CAPI HRESULT ExportDocumentRecordsPreviewLast(IMorRecordSink* sink, IMorRecordSink* preview, void* context,
                                                  IUnknown* document)
{
    if (!sink || !preview) return E_INVALIDARG;
    // The parts of ExportDocumentRecords, the preview's last.
    static const float kParts[5] = {0.05f, 0.05f, 0.05f, 0.6f, 0.25f};
    WalkProgress progress(5, kParts);
    Source source;
    HRESULT hr = SourceOf(document, &source);
    if (FAILED(hr)) return hr;
    Walk walk(sink, context, source.document, &progress);
    if (FAILED(hr = WalkBody(walk, source, progress, true))) return hr;
    progress.Next();
    walk.SetSink(preview);
    return walk.PreviewOfGatheredFrame();
}

KMF_CAPI DWORD KmfPreviewRecordSize()
{
    static const DWORD size = [] {
        const short image = KBLCreateImage(kPreviewWidth, kPreviewHeight, 8);
        const DWORD made = image ? PreviewSize(8, KBLSizeImage(image)) : 0;
        if (image) KBLDeleteImage(image);
        return made;
    }();
    return size;
}

KMF_CAPI HRESULT ExportSelectionRecords(IMorRecordSink* sink, void* context, IUnknown* document, BOOL withPreview)
{
    if (!sink) return E_INVALIDARG;
    // Preview, settings, then the pages.
    static const float kParts[3] = {0.25f, 0.05f, 0.7f};
    WalkProgress progress(3, kParts);
    Source source;
    HRESULT hr = SourceOf(document, &source);
    if (FAILED(hr) && !source.owner) return hr;
    IMorSelection* selection = source.document ? source.document->Selection() : nullptr;
    tagMORSELECTIONINFO* info = nullptr;
    if (!selection || selection->GetInfo(&info) != S_OK || !info) return E_UNEXPECTED;
    const int selected = info->nPage;
    if (FAILED(hr)) return hr;
    Walk walk(sink, context, source.document, &progress);
    if (withPreview && FAILED(hr = walk.Preview())) return hr;
    progress.Next();
    if (FAILED(hr = walk.Settings())) return hr;
    progress.Next();
    if (FAILED(hr = walk.Page(source.model->GetMasterPage(), false, false))) return hr;
    progress.SetObjectCount(CountLayers(source.model->GetPage(selected)));
    for (int i = 0; i <= selected; ++i) {
        CStdNode* page = source.model->GetPage(i);
        if (!page) return S_OK;
        if (i == selected) {
            // A sink's 1 for the last record is no result of the walk.
            hr = walk.Page(page, true, true);
            return FAILED(hr) ? hr : S_OK;
        }
    }
    return S_OK;
}

KMF_CAPI int KmfCountDocumentObjects(IUnknown* document)
{
    Source source;
    if (FAILED(SourceOf(document, &source))) return -1;
    int count = 0;
    for (int i = 0; CStdNode* page = source.model->GetPage(i); ++i) count += CountLayers(page);
    return count;
}

KMF_CAPI int KmfCountPageObjects(IUnknown* document, int page)
{
    Source source;
    if (FAILED(SourceOf(document, &source))) return -1;
    return CountLayers(source.model->GetPage(page));
}

KMF_CAPI HRESULT KmfCreateRecordReader(IUnknown* document, DWORD options, IMorRecordSink** reader)
{
    if (!reader) return E_INVALIDARG;
    *reader = nullptr;
    Source source;
    const HRESULT hr = SourceOf(document, &source);
    if (FAILED(hr)) return hr;
    auto* made = new (std::nothrow) CRecordReader(source.document, source.model, options);
    if (!made) return E_OUTOFMEMORY;
    made->AddRef();
    const HRESULT opened = made->Open();
    if (FAILED(opened)) {
        made->Release();
        return opened;
    }
    *reader = made;
    return S_OK;
}

KMF_CAPI HRESULT KmfReadRecord(IMorRecordSink* reader, const void* record, DWORD available)
{
    if (!reader) return E_INVALIDARG;
    return static_cast<CRecordReader*>(reader)->Read(record, available);
}

KMF_CAPI DWORD KmfRecordExtent(const tagMORTRANSPORTHEADER* record)
{
    if (!record) return 0;
    DWORD extent = record->cbSize;
    const DWORD kind = record->dwKind & TRANSPORT_KIND_MASK;
    if (kind >= STYLEREC_FILL && kind <= STYLEREC_TEXT && record->cbSize >= sizeof(tagMORSTYLEHEADER)) {
        const DWORD name = reinterpret_cast<const tagMORSTYLEHEADER*>(record)->dwName;
        if (name) {
            const char* text = reinterpret_cast<const char*>(record) + 28 + name;
            const unsigned long long end = 28ull + name + std::strlen(text) + 1;
            if (end > extent && end <= 0xFFFFFFFFull) extent = static_cast<DWORD>(end);
        }
    }
    return extent;
}

KMF_CAPI HRESULT KmfFinishRecordReader(IMorRecordSink* reader)
{
    if (!reader) return E_INVALIDARG;
    const HRESULT hr = static_cast<CRecordReader*>(reader)->Finish();
    reader->Release();
    return hr;
}
