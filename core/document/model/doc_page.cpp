// Pages and layers of the document model, their transport records, the
// names of the system layers and the copying of layer settings between
// neighbouring pages.
#include "doc_page_internal.h"

#include "kmf/document/guideline.h"
#include "kmf/document/kw_doc.h"
#include "kmf/interfaces/record_sink.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/library.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// ---- layers -------------------------------------------------------------------

CDocLayer::CDocLayer() : m_pObjects(nullptr), m_nTag(-1), m_dwFlags(DOCLAYER_VISIBLE | DOCLAYER_PRINTABLE) {}

CDocLayer::~CDocLayer()
{
    KDBEDestroyServer(m_pObjects);
}

// Must succeed before the object list is used, as the constructor leaves it null. A repeated call
// keeps the existing list.
bool CDocLayer::Init()
{
    if (!m_pObjects) m_pObjects = KDBECreateServer(0);
    return m_pObjects != nullptr;
}

HRESULT CDocLayer::WriteRecord(IMorRecordSink* sink, int, LONG value)
{
    if (!sink) return E_INVALIDARG;
    const char* name = m_name;
    const size_t length = name ? std::strlen(name) : 0;
    // Fixed head, name and one byte for the terminator, which calloc has already zeroed. A layer
    // without a name still gets that byte and so writes an empty string.
    const size_t size = kLayerRecordHead + length + 1;
    auto* record = static_cast<tagMORLAYERRECORD*>(std::calloc(1, size));
    if (!record) return E_OUTOFMEMORY;
    record->head.cbSize = static_cast<DWORD>(size);
    record->head.dwKind = DOCREC_LAYER;
    record->head.nRecordId = -1;
    record->dwFlags = m_dwFlags & DOCLAYER_FLAGS_MASK;
    record->dwName = kLayerRecordName;
    record->nValue = value;
    if (length) std::memcpy(reinterpret_cast<char*>(record) + kLayerRecordHead, name, length);
    // The record is freed right after this call, so the sink cannot keep the pointer.
    const HRESULT hr = sink->WriteRecord(&record->head, 0, nullptr);
    std::free(record);
    return hr;
}

// ---- pages --------------------------------------------------------------------

CDocPage::CDocPage() : m_pLayers(nullptr), m_pGuidelines(nullptr), m_zoom{} {}

CDocPage::~CDocPage()
{
    KDBEDestroyServer(m_pLayers);
    KDBEDestroyServer(m_pGuidelines);
}

// After a partial failure a second call creates just the part that is still missing; the
// destructor takes care of whatever exists.
bool CDocPage::Init()
{
    if (!m_pLayers) m_pLayers = KDBECreateServer(0);
    if (!m_pGuidelines) m_pGuidelines = new (std::nothrow) CGuidelineList;
    return m_pLayers && m_pGuidelines;
}

void CDocPage::StoreZoomState(IMorView* view)
{
    if (view) view->GetZoomState(&m_zoom);
}

int CDocPage::RestoreZoomState(IMorView* view)
{
    if (!view) return 1;
    // A new page starts with a zeroed state, so this flag is clear and the page is fitted to the
    // view. Otherwise the view works on a copy, which leaves the stored state untouched.
    if (m_zoom.dwFlags & ZOOMSTATE_VALID) {
        tagMORZOOMSTATE copy = m_zoom;
        view->Zoom(VIEWZOOM_RESTORE, &copy);
    } else {
        view->Zoom(VIEWZOOM_FIT_PAGE, nullptr);
    }
    return 1;
}

HRESULT CDocPage::WriteRecord(IMorRecordSink* sink, LONG_PTR value)
{
    if (!sink) return E_INVALIDARG;
    tagMORPAGERECORD record{};
    record.head.cbSize = sizeof record;
    record.head.dwKind = DOCREC_PAGE;
    record.head.nRecordId = -1;
    record.zoom = m_zoom;
    return sink->WriteRecord(&record.head, 0, reinterpret_cast<void*>(value));
}

// Larger records are accepted, and bits of dwKind outside the mask are ignored. ReadRecord relies
// on the size test before it copies the zoom state.
bool IsPageRecord(const tagMORTRANSPORTHEADER* record)
{
    return record && record->cbSize >= sizeof(tagMORPAGERECORD) &&
           (record->dwKind & TRANSPORT_KIND_MASK) == DOCREC_PAGE;
}

// Replaces the whole zoom state, flags included, so the record also decides whether
// RestoreZoomState restores or fits the page. A rejected record changes nothing.
HRESULT CDocPage::ReadRecord(const tagMORTRANSPORTHEADER* record)
{
    if (!IsPageRecord(record)) return E_INVALIDARG;
    std::memcpy(&m_zoom, reinterpret_cast<const BYTE*>(record) + offsetof(tagMORPAGERECORD, zoom), sizeof m_zoom);
    return S_OK;
}

// ---- names of the system layers ---------------------------------------------------

namespace {

constexpr int kSystemLayers = 6;
constexpr size_t kLayerNameBuffer = 32;
// String ids of the layers -6 to -1.
constexpr UINT kSystemLayerStrings[kSystemLayers] = {2333, 2330, 2332, 2331, 2328, 2329};

char g_systemLayerNames[kSystemLayers][kLayerNameBuffer];

char* LoadLibraryString(UINT id)
{
    return KmfLoadString(id);
}

void FreeLibraryString(char* text)
{
    KmfFreeLoadedString(text);
}

} // namespace

namespace kmf::doc {

// Ids map to slots from the lowest one up: -6 reads slot 0 and -4 reads slot 2, filled from string
// 2332. The pointer leads into a static buffer that the next load overwrites; before the first
// load the name is empty.
const char* SystemLayerName(int id)
{
    if (id < LAYER_PAGE_FRAME || id > LAYER_GRID) return nullptr;
    return g_systemLayerNames[id - LAYER_PAGE_FRAME];
}

void LoadSystemLayerNamesWith(char* (*load)(UINT id), void (*release)(char* text))
{
    for (int i = 0; i < kSystemLayers; ++i) {
        char* buffer = g_systemLayerNames[i];
        // Emptied first, so a string that fails to load leaves an empty name instead of the
        // previous one.
        buffer[0] = 0;
        char* text = load ? load(kSystemLayerStrings[i]) : nullptr;
        if (!text) continue;
        // Cut at a character boundary of the UTF-8 text.
        size_t length = std::strlen(text);
        if (length > kLayerNameBuffer - 1) {
            // At most 31 bytes fit beside the terminator. If a two-byte character occupies bytes
            // 30 and 31, byte 31 is a continuation byte, so the length drops to 30 and the whole
            // character is left out.
            length = kLayerNameBuffer - 1;
            while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
        }
        std::memcpy(buffer, text, length);
        buffer[length] = 0;
        if (release) release(text);
    }
}

void LoadSystemLayerNames()
{
    LoadSystemLayerNamesWith(&LoadLibraryString, &FreeLibraryString);
}

// Copies name, flags and tag, but no objects. The source is the previous page, or the next one for
// the first page; a single page has no neighbour and gives E_FAIL.
HRESULT CopyNeighbourLayerSettings(CKWDoc* model, int page)
{
    if (!model) return E_INVALIDARG;
    CStdNode* node = model->GetPage(page);
    if (!node) return E_INVALIDARG;
    CStdNode* neighbour = KDBEGetPrevNode(node);
    if (!neighbour) neighbour = KDBEGetNextNode(node);
    if (!neighbour) return E_FAIL;
    CStdServer* to = PageOf(node)->GetLayerServer();
    CStdServer* from = PageOf(neighbour)->GetLayerServer();
    // Layers are paired by position, and the walk ends with the shorter list; surplus layers of
    // the target page keep their settings.
    for (CStdNode *a = KDBEGetFirstNode(to), *b = KDBEGetFirstNode(from); a && b;
         a = KDBEGetNextNode(a), b = KDBEGetNextNode(b)) {
        CDocLayer* target = LayerOf(a);
        const CDocLayer* source = LayerOf(b);
        target->SetName(source->GetName());
        // Only the bits within the mask come from the neighbour; the target's other bits stay as
        // they are.
        target->SetFlags((target->GetFlags() & ~DOCLAYER_FLAGS_MASK) | (source->GetFlags() & DOCLAYER_FLAGS_MASK));
        target->SetTag(source->GetTag());
    }
    return S_OK;
}

} // namespace kmf::doc
