// CGraphicObject and CFramedObject: the place, document, style ids and frame every
// graphic object has, and the style-reference part of its data records.
#include "kmf/internal/document/graphic_object.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "doc_links.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/document/undo.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"

namespace {

// A record shorter than this has no complete header, and a reference array placed below it would
// overlap the header.
constexpr DWORD kHeaderSize = sizeof(tagMORTRANSPORTHEADER);

} // namespace

// Tells whether the two reference arrays of a record, ids and kinds, lie wholly inside it. Without
// references the two offsets are not looked at. With cbSize 100 and nRefs 2 an array takes 8
// bytes, so its offset may be at most 92, must be a multiple of 4 and must not fall inside the
// header.
bool StyleRefsFit(const tagMORTRANSPORTHEADER* record)
{
    if (!record || record->cbSize < kHeaderSize) return false;
    if (record->nRefs == 0) return true;
    // The product is formed in 64 bits: nRefs 0x40000000 would wrap to 0 bytes in 32 bits and pass
    // the range test below.
    const unsigned long long bytes = 4ull * record->nRefs;
    for (const DWORD offset : {record->dwRefIds, record->dwRefSlots})
        if (offset < kHeaderSize || offset % 4 != 0 || offset + bytes > record->cbSize) return false;
    return true;
}

// An id of -1 stands for "no style" throughout this class, so a new object holds no uses to give
// back.
CGraphicObject::CGraphicObject()
    : m_place{}, m_pDocument(nullptr), m_lFill(-1), m_lPen(-1), m_lTransparency(-1), m_lShadow(-1)
{}

// The styles are given back through m_pDocument, which is not reference counted here, so the
// document must still be alive when an object that has one is destroyed.
CGraphicObject::~CGraphicObject()
{
    ReleaseStyles();
}

// Gives back the object's use of its four styles. Setting the slots to -1 makes a second call
// harmless. Without a style table the ids are left as they are.
void CGraphicObject::ReleaseStyles()
{
    IMorStyleTable* styles = StyleTable();
    if (!styles) return;
    for (LONG* slot : {&m_lFill, &m_lPen, &m_lTransparency, &m_lShadow}) {
        if (*slot != -1) styles->ReleaseStyle(*slot);
        *slot = -1;
    }
    styles->Release();
}

// Must come before anything that needs the style table, undo or notifications, since these go
// through m_pDocument. A null argument leaves the present document in place, while an object
// without IID_IMorDocument clears it.
HRESULT CGraphicObject::SetDocument(IUnknown* document)
{
    if (!document) return E_INVALIDARG;
    IMorDocument* doc = nullptr;
    const HRESULT hr = document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc));
    m_pDocument = SUCCEEDED(hr) ? doc : nullptr;
    // A weak back pointer: the document outlives the objects it holds.
    if (doc) doc->Release();
    return hr;
}

HRESULT CGraphicObject::GetClassID(CLSID*)
{
    return E_NOTIMPL;
}

// Copies the place rather than keeping the pointer; null resets it to zeros. Undo records and
// change events later pass the address of this copy.
HRESULT CGraphicObject::SetObjectData(const tagOBJECTDATA* place)
{
    m_place = place ? *place : tagOBJECTDATA{};
    return S_OK;
}

int CGraphicObject::GetType()
{
    return 0;
}

HRESULT CGraphicObject::IsDataKindSupported(DWORD, DWORD)
{
    return S_FALSE;
}

// Applies a record that changes the styles. Both kinds follow the same order: check the size,
// record undo while the old state is still there, change, then notify the document.
HRESULT CGraphicObject::SetData(const tagMORTRANSPORTHEADER* record)
{
    if (!record || record->cbSize < kHeaderSize) return E_INVALIDARG;
    switch (record->dwKind & TRANSPORT_KIND_MASK) {
    case STYLEREC_APPLYSTYLES: {
        if (!StyleRefsFit(record)) return E_INVALIDARG;
        // A record with no references leaves the style ids alone, so the undo record can omit
        // them.
        RecordDataUndo(record->nRefs == 0);
        const HRESULT hr = ApplyStyleRefs(record);
        NotifyChanged();
        return FAILED(hr) ? hr : S_OK;
    }
    case STYLEREC_APPLYCOLOR: {
        if (record->cbSize < kApplyColorRecordSize) return E_INVALIDARG;
        const auto* apply = reinterpret_cast<const tagMORAPPLYCOLORRECORD*>(record);
        // A palette colour is taken by its value: the record's palette word
        // is document-local and has no palette object here.
        const tagCOLORDATALITE colour{static_cast<DWORD>(apply->color.nType), apply->color.crValue, nullptr};
        // With the remove flag the colour is passed along but not used: the setter empties the
        // style slot instead.
        const bool none = (apply->dwTarget & APPLYCOLOR_REMOVE) != 0;
        RecordDataUndo(FALSE);
        HRESULT hr = E_UNEXPECTED;
        // The low byte picks the target, 1 for the pen and 2 for the fill; for other values hr
        // stays E_UNEXPECTED.
        switch (apply->dwTarget & 0xFFu) {
        case 1: hr = SetPenColor(colour, none); break;
        case 2: hr = SetFillColor(colour, none); break;
        default: break;
        }
        NotifyChanged();
        return hr;
    }
    default: return E_INVALIDARG;
    }
}

HRESULT CGraphicObject::GetDataSize(DWORD, DWORD*, BOOL)
{
    return E_NOTIMPL;
}

HRESULT CGraphicObject::GetData(DWORD, DWORD, tagMORTRANSPORTHEADER*, BOOL)
{
    return E_NOTIMPL;
}

// Returns the id without adding a use, so a caller that keeps it must add its own. An empty slot
// still writes -1 to id and is reported as S_FALSE, which SUCCEEDED() does not tell apart from
// S_OK.
HRESULT CGraphicObject::GetStyleId(int kind, LONG* id)
{
    LONG value;
    switch (kind) {
    case STYLEKIND_FILL: value = m_lFill; break;
    case STYLEKIND_PEN: value = m_lPen; break;
    case STYLEKIND_SHADOW: value = m_lShadow; break;
    case STYLEKIND_TRANSPARENCY: value = m_lTransparency; break;
    default: return E_INVALIDARG;
    }
    if (!id) return E_INVALIDARG;
    *id = value;
    return value == -1 ? S_FALSE : S_OK;
}

// The base object has no frame; the pointer is cleared so that a caller who ignores the result
// does not follow an old one.
HRESULT CGraphicObject::GetFramePoints(POINT** corners)
{
    if (corners) *corners = nullptr;
    return E_FAIL;
}

HRESULT CGraphicObject::SetFramePoints(const POINT*)
{
    return S_FALSE;
}

// An object without extent adds nothing: with BOUNDS_UNITE the caller's accumulated rectangle must
// stay as it is, otherwise it is emptied.
HRESULT CGraphicObject::GetBounds(RECT* rect, DWORD mode)
{
    if (rect && !(mode & BOUNDS_UNITE)) *rect = RECT{0, 0, 0, 0};
    return S_FALSE;
}

HRESULT CGraphicObject::GetFirstPoint(POINT*)
{
    return S_FALSE;
}

HRESULT CGraphicObject::HitTest(const POINT*, int, DWORD, int*)
{
    return S_FALSE;
}

HRESULT CGraphicObject::ApplyPerspective(const POINT*, const POINT*, const POINT*, const POINT*, const POINT*,
                                         const POINT*, const POINT*, const POINT*)
{
    return S_FALSE;
}

HRESULT CGraphicObject::Transform(const tagTRANSFORMMATRIX2D*)
{
    return S_FALSE;
}

HRESULT CGraphicObject::ClearTransformations()
{
    return S_FALSE;
}

HRESULT CGraphicObject::Draw(IMorDrawContext*)
{
    return S_OK;
}

HRESULT CGraphicObject::GetEditToolCLSID(CLSID* clsid)
{
    if (clsid) *clsid = GUID{};
    return S_FALSE;
}

HRESULT CGraphicObject::OnUICommand(int, LONG_PTR, IMorUIManager*, int, int, int*, RECT*)
{
    return S_FALSE;
}

HRESULT CGraphicObject::UpdateUI(IUnknown*, BOOL)
{
    return S_FALSE;
}

// ---- the property bar ---------------------------------------------------------------------

IMorUIManager* CGraphicObject::PropertyBar(BOOL selected, bool orOneNode, int* row)
{
    *row = -1;
    // Yields the manager and the settings group's row when this object is what the property bar
    // should show. The caller must release a non-null manager; with a null result the row is -1.
    if (!selected || !m_pDocument) return nullptr;
    // The summary is the document's selection's, read through its interface.
    IMorSelection* selection = nullptr;
    if (FAILED(m_pDocument->GetSelection(&selection)) || !selection) return nullptr;
    tagMORSELECTIONINFO* info = nullptr;
    const HRESULT hr = selection->GetInfo(&info);
    // Normally one top-level entry must be selected; orOneNode also accepts a selection whose node
    // count is 1. The result is worked out before the selection is released, so info is not read
    // after that.
    const bool alone = hr == S_OK && info && !info->bQuiet && (info->nTop == 1 || (orOneNode && info->nCount == 1));
    selection->Release();
    if (!alone) return nullptr;
    IMorUIManager* manager = nullptr;
    if (FAILED(m_pDocument->GetUIManager(&manager)) || !manager) return nullptr;
    // A success code with row -1 also counts as not found. The manager reference has to be dropped
    // here because the caller receives null.
    if (FAILED(manager->FindGroup(GUID_DocumentSettingsGroup, row)) || *row == -1) {
        manager->Release();
        *row = -1;
        return nullptr;
    }
    return manager;
}

// The group starts at -1 and is tested against it, so a row of -1 cannot match a group that was
// not found.
bool CGraphicObject::IsPropertyBarCommand(int event, IMorUIManager* manager, int row)
{
    int group = -1;
    return event == OBJUI_EVENT_COMMAND && manager &&
           SUCCEEDED(manager->FindGroup(GUID_DocumentSettingsGroup, &group)) && group != -1 && group == row;
}

// The address of value travels as the LONG_PTR argument and QueryItem fills it in. Results other
// than S_OK, S_FALSE included, give 0. The manager must not be null.
LONG CGraphicObject::ItemValue(IMorUIManager* manager, int row, int item)
{
    LONG value = 0;
    if (manager->QueryItem(row, item, reinterpret_cast<LONG_PTR>(&value)) != S_OK) return 0;
    return value;
}

// Float items are stored as their bit pattern in a LONG: 0x3F800000 reads back as 1.0. Copying the
// bytes avoids a numeric conversion, and the fallback value 0 reads as 0.0.
float CGraphicObject::ItemFloat(IMorUIManager* manager, int row, int item)
{
    const LONG bits = ItemValue(manager, row, item);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

LONG_PTR CGraphicObject::FloatItem(float value)
{
    LONG bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<LONG_PTR>(bits);
}

// BOUNDS_UNITE lets a caller collect several bounds in one rectangle, for example those before and
// after a change.
void CGraphicObject::UniteRepaint(RECT* repaint, DWORD mode)
{
    if (!repaint) return;
    GetBounds(repaint, mode | BOUNDS_UNITE);
}

// Call this before changing the object and follow it with EndBarStep, which closes the undo step
// opened here. The name is a numeric id carried in a pointer, not the address of a string. The
// data is recorded without style references, so a step that changes styles needs its own record.
void CGraphicObject::BeginBarStep(UINT undoName)
{
    KmfUndoStartTracking(m_pDocument, reinterpret_cast<char*>(static_cast<uintptr_t>(undoName)));
    RecordDataUndo(TRUE);
}

// The notification goes out while undo tracking is still running, so it belongs to the step that
// BeginBarStep opened.
void CGraphicObject::EndBarStep(int* changed)
{
    NotifyChanged();
    if (changed) *changed = 1;
    KmfUndoStopTracking(m_pDocument);
}

// Spreads one generic entry point over separate methods, which in this class answer S_FALSE. That
// keeps "known but not applicable" apart from E_NOTIMPL for an unknown code. The type behind
// argument depends on the code.
HRESULT CGraphicObject::Request(DWORD code, void* argument)
{
    switch (code) {
    // Here the argument is itself a number in a pointer's clothing and must not be dereferenced.
    case OBJREQ_CAN: return CanRequest(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(argument)));
    case OBJREQ_HIT_OPEN_END: return HitOpenEnd(argument);
    case OBJREQ_TO_CURVES: return ConvertToCurves(static_cast<IUnknown*>(argument));
    case OBJREQ_LINE_SEGMENT: return GetLineSegment(static_cast<POINT*>(argument));
    case OBJREQ_HAS_GEOMETRY: return HasGeometry();
    default: return E_NOTIMPL;
    }
}

HRESULT CGraphicObject::CanRequest(DWORD)
{
    return S_FALSE;
}

HRESULT CGraphicObject::HitOpenEnd(const void*)
{
    return S_FALSE;
}

HRESULT CGraphicObject::ConvertToCurves(IUnknown*)
{
    return S_FALSE;
}

HRESULT CGraphicObject::GetLineSegment(POINT*)
{
    return S_FALSE;
}

HRESULT CGraphicObject::HasGeometry()
{
    return S_FALSE;
}

// Receives the references whose kind is not one of the four standard ones; the base object ignores
// them and takes no use.
void CGraphicObject::SetExtraStyle(IMorStyleTable*, int, LONG) {}

// Adds to the counter instead of setting it. It goes by the style flags and not by the ids, so a
// supported style that is -1 still counts. WriteStyleRefs uses the same test, and the two must
// agree or the record's size will not match what is written.
void CGraphicObject::CountStyleRefs(int* counter)
{
    const DWORD mask = GetStyleFlags();
    for (const DWORD bit : {STYLEMASK_FILL, STYLEMASK_PEN, STYLEMASK_TRANSPARENCY, STYLEMASK_SHADOW})
        if (mask & bit) ++*counter;
}

// Writes entry *index onwards into two parallel arrays, the id in one and its kind at the same
// position in the other. The record's offsets must already be set and its arrays sized by
// CountStyleRefs. Advancing index lets a further writer carry on behind these entries.
void CGraphicObject::WriteStyleRefs(int* index, tagMORTRANSPORTHEADER* record)
{
    const DWORD mask = GetStyleFlags();
    BYTE* base = reinterpret_cast<BYTE*>(record);
    const struct {
        DWORD bit;
        int kind;
        LONG id;
    } refs[] = {{STYLEMASK_FILL, STYLEKIND_FILL, m_lFill},
                {STYLEMASK_PEN, STYLEKIND_PEN, m_lPen},
                {STYLEMASK_TRANSPARENCY, STYLEKIND_TRANSPARENCY, m_lTransparency},
                {STYLEMASK_SHADOW, STYLEKIND_SHADOW, m_lShadow}};
    for (const auto& ref : refs) {
        if (!(mask & ref.bit)) continue;
        const DWORD kind = static_cast<DWORD>(ref.kind);
        std::memcpy(base + record->dwRefIds + 4 * *index, &ref.id, 4);
        std::memcpy(base + record->dwRefSlots + 4 * *index, &kind, 4);
        ++*index;
    }
}

void CGraphicObject::OnPenChanged() {}

// The caller owns the returned reference and must release it; null means no document or no table.
IMorStyleTable* CGraphicObject::StyleTable()
{
    if (!m_pDocument) return nullptr;
    IMorStyleTable* styles = nullptr;
    if (FAILED(m_pDocument->GetStyleTable(&styles))) return nullptr;
    return styles;
}

// Has to run before the change, as it records the present state. Objects not yet placed in a
// document are skipped, so they can be set up without leaving undo steps.
void CGraphicObject::RecordDataUndo(BOOL withoutStyleRefs)
{
    if (!IsPlaced() || !m_pDocument) return;
    kmf::DocLinks().UndoRecordData(m_pDocument, &m_place, withoutStyleRefs ? 1 : 0);
}

void CGraphicObject::NotifyChanged()
{
    if (!IsPlaced() || !m_pDocument) return;
    tagMORDOCNOTIFY event{};
    event.cbSize = sizeof event;
    event.dwKind = MORNOTIFY_OBJECT;
    event.nCount = 1;
    // The event points at the object's own place, not at a copy.
    event.pObject = &m_place;
    KmfToolSendEventToDocument(m_pDocument, nullptr, DOCNOTIFY_OBJECT_CHANGED, &event);
}

// The result is borrowed: the references to the style and the table are dropped before returning.
// Use it at once and fetch it again after a style has been edited or replaced.
const void* CGraphicObject::GetStyleData(LONG id)
{
    if (id == -1) return nullptr;
    IMorStyleTable* styles = StyleTable();
    if (!styles) return nullptr;
    IMorStyle* style = nullptr;
    void* data = nullptr;
    if (SUCCEEDED(styles->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle)) && style) {
        if (FAILED(style->GetData(&data))) data = nullptr;
        style->Release();
    }
    styles->Release();
    return data;
}

// Follows one link: the style id names a style, its reference number index names another, and the
// data of that second style is returned. A missing link stays -1, for which GetStyleData returns
// null.
const void* CGraphicObject::GetLinkedStyleData(LONG id, UINT index)
{
    if (id == -1) return nullptr;
    IMorStyleTable* styles = StyleTable();
    if (!styles) return nullptr;
    LONG linked = -1;
    IMorStyle* style = nullptr;
    if (SUCCEEDED(styles->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle)) && style) {
        if (FAILED(style->GetRef(index, &linked))) linked = -1;
        style->Release();
    }
    styles->Release();
    return GetStyleData(linked);
}

// Treats fill type 0 like no fill, so callers need one null test. The bitmap output is set to 0
// first and changes only for a bitmap fill whose picture is reachable; the fill data is returned
// even if the picture is not.
const tagMORFILLSTYLEDATA* CGraphicObject::GetFillData(LONG id, LONG* bitmap)
{
    if (bitmap) *bitmap = 0;
    const auto* data = static_cast<const tagMORFILLSTYLEDATA*>(GetStyleData(id));
    if (!data || data->nType == 0) return nullptr;
    if (data->nType == FILL_BITMAP && bitmap) {
        IMorStyleTable* styles = StyleTable();
        LONG linked = -1;
        IMorStyle* style = nullptr;
        if (styles && SUCCEEDED(styles->GetStyle(id, reinterpret_cast<void**>(&style), IID_IMorStyle)) && style) {
            // A failed GetRef needs no check of its own as long as linked keeps its -1, which the
            // test below catches.
            style->GetRef(0, &linked);
            style->Release();
        }
        IMorBitmapStyle* image = nullptr;
        if (styles && linked != -1 &&
            SUCCEEDED(styles->GetStyle(linked, reinterpret_cast<void**>(&image), IID_IMorBitmapStyle)) && image) {
            *bitmap = static_cast<short>(image->GetImage());
            image->Release();
        }
        if (styles) styles->Release();
    }
    return data;
}

// The new use is taken before the old one is dropped. If slot and id are the same style with a
// single use, the count goes 1, 2, 1 and not through 0, which could free the style. An id of -1
// just empties the slot.
void CGraphicObject::ReplaceStyleId(IMorStyleTable* styles, LONG* slot, LONG id)
{
    if (id != -1) styles->AddRefStyle(id);
    if (*slot != -1) styles->ReleaseStyle(*slot);
    *slot = id;
}

// Goes through the references in record order, so a later entry of the same kind wins. Kinds the
// object does not support according to its flags are skipped without an error.
HRESULT CGraphicObject::ApplyStyleRefs(const tagMORTRANSPORTHEADER* record)
{
    if (!StyleRefsFit(record)) return E_INVALIDARG;
    if (record->nRefs == 0) return S_OK;
    IMorStyleTable* styles = StyleTable();
    if (!styles) return E_UNEXPECTED;
    const BYTE* base = reinterpret_cast<const BYTE*>(record);
    const DWORD mask = GetStyleFlags();
    for (DWORD i = 0; i < record->nRefs; ++i) {
        LONG id;
        DWORD kind;
        std::memcpy(&id, base + record->dwRefIds + 4 * i, 4);
        std::memcpy(&kind, base + record->dwRefSlots + 4 * i, 4);
        switch (kind) {
        case STYLEKIND_FILL:
            if (mask & STYLEMASK_FILL) ReplaceStyleId(styles, &m_lFill, id);
            break;
        case STYLEKIND_PEN:
            if (mask & STYLEMASK_PEN) {
                // The slot is replaced first so that OnPenChanged sees the new pen.
                ReplaceStyleId(styles, &m_lPen, id);
                OnPenChanged();
            }
            break;
        case STYLEKIND_SHADOW:
            if (mask & STYLEMASK_SHADOW) ReplaceStyleId(styles, &m_lShadow, id);
            break;
        case STYLEKIND_TRANSPARENCY:
            if (mask & STYLEMASK_TRANSPARENCY) ReplaceStyleId(styles, &m_lTransparency, id);
            break;
        default: SetExtraStyle(styles, static_cast<int>(kind), id); break;
        }
    }
    styles->Release();
    return S_OK;
}

namespace {

// A style made from a record the way the style API makes one: created
// private, the record applied, the edit ended (which may fold it into an
// equal style). The caller gets the published id with one use.
HRESULT MakeStyle(IMorStyleTable* styles, REFCLSID clsid, const void* record, LONG* id)
{
    LONG made = -1;
    IMorStyle* style = nullptr;
    HRESULT hr = styles->CreateStyle(clsid, &made, &style);
    if (FAILED(hr)) return hr;
    if (!style) return E_FAIL;
    hr = style->Apply(static_cast<const tagMORTRANSPORTHEADER*>(record));
    style->Release();
    if (FAILED(hr)) {
        // CreateStyle handed over one use, which must be given back if the record was refused.
        styles->ReleaseStyle(made);
        return hr;
    }
    // The published id can differ from made, so callers must go on with id.
    return styles->EditStyle(made, id, nullptr, FALSE);
}

// The pen record's body follows the style header.
constexpr DWORD kPenBody = sizeof(tagMORSTYLEHEADER);

// Changes a private pen through its record, which is what the style keeps
// (its data is only the painters' view of it).
template <class Edit>
HRESULT EditPenRecord(IMorStyle* style, Edit&& edit)
{
    UINT size = 0;
    HRESULT hr = style->GetPackSize(0, &size);
    if (FAILED(hr)) return hr;
    // Guarantees that the pen body lies inside the buffer before the edit writes to it.
    if (size < kPenBody + sizeof(tagMORPENRECORDDATA)) return E_FAIL;
    // Allocated as DWORDs to be aligned for the record, with the size rounded up: 90 bytes need 23
    // words, or 92 bytes.
    std::unique_ptr<DWORD[]> buffer(new (std::nothrow) DWORD[(size + 3) / 4]);
    if (!buffer) return E_OUTOFMEMORY;
    auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.get());
    hr = style->Pack(0, size, record);
    if (FAILED(hr)) return hr;
    edit(*reinterpret_cast<tagMORPENRECORDDATA*>(reinterpret_cast<BYTE*>(record) + kPenBody));
    return style->Apply(record);
}

HRESULT RecolourPen(IMorStyle* style, const tagCOLORDATALITE& colour)
{
    return EditPenRecord(style, [&](tagMORPENRECORDDATA& body) {
        body.color = tagRECORDCOLOR{static_cast<INT>(colour.type), colour.value, 0};
        // A pen that was not drawn becomes a solid line.
        if (body.dwPattern[0] == 0 && body.dwPattern[1] == 0) body.dwPattern[0] = body.dwPattern[1] = kSolidPatternWord;
    });
}

// Tells whether a fill's angle must follow a rotation of the object. A null fill does not turn,
// nor does one with nFlag clear or of a type outside the four directional ones listed.
bool TurnsWithObject(const tagMORFILLSTYLEDATA* fill)
{
    if (!fill || !fill->nFlag) return false;
    return fill->nType == FILL_LINEAR || fill->nType == FILL_CONIC || fill->nType == FILL_CROSS ||
           fill->nType == FILL_SQUARE;
}

// Brings an angle into -pi to pi, both ends included: 3*pi/2 becomes -pi/2.
double IntoHalfTurns(double a)
{
    while (a > M_PI) a -= 2 * M_PI;
    while (a < -M_PI) a += 2 * M_PI;
    return a;
}

// What a matrix does to styles. The defaults mean "no turn, no scaling, not mirrored" and are also
// what AnalyseTransform returns when it cannot give an answer.
struct Analysis {
    double angle = 0.0;
    double scale = 1.0;
    bool mirror = false;
};

// Fills three consecutive words, so the caller's record must have room for them: words 14 to 16 in
// the pen record and 11 to 13 in the fill record.
void PutColor(DWORD* words, const tagCOLORDATALITE& colour)
{
    words[0] = colour.type;
    words[1] = colour.value;
    words[2] = 0;
}

} // namespace

// Three cases: remove the pen, create a solid one where there is none, or recolour a private copy.
// The copy matters because the same style may be in use by other objects. An object without pen
// support reports S_OK and stays unchanged.
HRESULT CGraphicObject::SetPenColor(const tagCOLORDATALITE& colour, bool none)
{
    if (!(GetStyleFlags() & STYLEMASK_PEN)) return S_OK;
    IMorStyleTable* styles = StyleTable();
    if (!styles) return E_UNEXPECTED;
    HRESULT hr = S_OK;
    LONG id = -1;
    if (none) {
        ReplaceStyleId(styles, &m_lPen, -1);
        OnPenChanged();
    } else if (m_lPen == -1) {
        // The first word is the byte size of the whole array, 22 words of 4 bytes; keep the two in
        // step.
        DWORD record[22] = {88, STYLEREC_PEN, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 56, 0, 2, 0, 2, 0};
        PutColor(record + 14, colour);
        const float stretch = 1.0f;
        std::memcpy(&record[19], &stretch, 4);
        record[20] = kSolidPatternWord;
        record[21] = kSolidPatternWord;
        hr = MakeStyle(styles, CLSID_CPenStyle, record, &id);
    } else {
        // A private copy keeps width, joins, caps, dashes and arrows; its
        // colour is changed through its own record, which is what the style
        // keeps (its data is only the painters' view of it).
        LONG copy = -1;
        IMorStyle* style = nullptr;
        hr = styles->CopyStyle(styles, m_lPen, FALSE, &copy, &style);
        if (SUCCEEDED(hr) && !style) hr = E_FAIL;
        if (SUCCEEDED(hr)) {
            hr = RecolourPen(style, colour);
            // The pointer goes before the edit is ended; from here on the copy is handled by its
            // id.
            style->Release();
            if (SUCCEEDED(hr)) hr = styles->EditStyle(copy, &id, nullptr, FALSE);
            // Whichever step failed, the copy's use is returned, and m_lPen still holds the old
            // pen.
            if (FAILED(hr)) styles->ReleaseStyle(copy);
        }
    }
    if (SUCCEEDED(hr) && id != -1) {
        // The slot takes a use of its own, so the creation's use becomes surplus and is dropped
        // afterwards. In the reverse order the new style could vanish before the slot holds it.
        ReplaceStyleId(styles, &m_lPen, id);
        OnPenChanged();
        styles->ReleaseStyle(id); // the creation's use
    }
    styles->Release();
    return hr;
}

HRESULT CGraphicObject::SetFillColor(const tagCOLORDATALITE& colour, bool none)
{
    if (!(GetStyleFlags() & STYLEMASK_FILL)) return S_OK;
    IMorStyleTable* styles = StyleTable();
    if (!styles) return E_UNEXPECTED;
    HRESULT hr = S_OK;
    if (none) {
        ReplaceStyleId(styles, &m_lFill, -1);
    } else {
        // Always a new solid fill: a gradient or bitmap fill is not kept.
        DWORD record[17] = {68, STYLEREC_FILL, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 36, 1, 0};
        PutColor(record + 11, colour);
        LONG id = -1;
        hr = MakeStyle(styles, CLSID_CFillStyle, record, &id);
        if (SUCCEEDED(hr) && id != -1) {
            ReplaceStyleId(styles, &m_lFill, id);
            styles->ReleaseStyle(id);
        }
    }
    styles->Release();
    return hr;
}

namespace {

// Finds rotation, uniform scale and mirroring by mapping the centre and the middles of the right
// and top edges. A 30 degree turn sends the two axes to 30 and 120 degrees: they are still 90
// apart, and 120 - 90 equals 30, so the angle is 30.
Analysis AnalyseTransform(const RECT& bounds, bool valid, const tagTRANSFORMMATRIX2D& m)
{
    Analysis a;
    if (!valid || (bounds.left == 0 && bounds.top == 0 && bounds.right == 0 && bounds.bottom == 0)) return a;
    RECT r = bounds;
    // A line has no width or no height, and its zero axis would give no direction and a division
    // by zero below. Widening it makes both axes usable; the object itself is not touched.
    if (r.right == r.left) r.right = r.left + 25400;
    if (r.bottom == r.top) r.bottom = r.top + 25400;
    const POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    const POINT in[3] = {c, {r.right, c.y}, {c.x, r.top}};
    POINT out[3];
    if (FAILED(mtTransformPoint(in, out, 3, &m))) return a;
    const double aR = IntoHalfTurns(mtGetAngleRad(out[0].x, out[0].y, out[1].x, out[1].y));
    const double aT = IntoHalfTurns(mtGetAngleRad(out[0].x, out[0].y, out[2].x, out[2].y));
    const double tolerance = M_PI / 10000;
    // A skew keeps no right angle between the two axes.
    if (std::abs(std::abs(aR - aT) - M_PI / 2) > tolerance) return a;
    auto length = [](const POINT& p, const POINT& q) { return std::hypot(double(q.x) - p.x, double(q.y) - p.y); };
    const double sR = length(out[0], out[1]) / length(in[0], in[1]);
    const double sT = length(out[0], out[2]) / length(in[0], in[2]);
    // A scale is reported if both axes agree within 0.02: factors 1.50 and 1.51 give 1.50, while
    // 2.0 and 1.0 leave the scale at 1.0, so uneven stretching does not change a pen's width.
    if (std::abs(sR - sT) < 0.02) a.scale = sR;
    auto cross = [](const POINT& o, const POINT& p, const POINT& q) {
        return (double(p.x) - o.x) * (double(q.y) - o.y) - (double(p.y) - o.y) * (double(q.x) - o.x);
    };
    // The sign of the cross product tells which way round the three points run; a mirroring matrix
    // reverses it, a rotation does not.
    const bool before = cross(in[0], in[1], in[2]) > 0, after = cross(out[0], out[1], out[2]) > 0;
    if (before != after) {
        a.angle = aR;
        a.mirror = true;
    } else if (std::abs((aT - M_PI / 2) - aR) < tolerance) {
        a.angle = aR;
    }
    return a;
}

} // namespace

// Returns 0 if no style needed a change, 1 if the styles were handled and the data undo was
// recorded, or a failure. Call it before the geometry moves, since the analysis needs the
// untransformed bounds.
HRESULT CGraphicObject::TransformStyles(const tagTRANSFORMMATRIX2D* matrix)
{
    if (m_lFill == -1 && m_lPen == -1 && m_lTransparency == -1) return 0;
    const bool turnFill = TurnsWithObject(static_cast<const tagMORFILLSTYLEDATA*>(GetStyleData(m_lFill)));
    const bool turnVeil = TurnsWithObject(static_cast<const tagMORFILLSTYLEDATA*>(GetStyleData(m_lTransparency)));
    const auto* pen = static_cast<const tagMORPENSTYLEDATA*>(GetStyleData(m_lPen));
    // Pens without this flag keep their width when the object is scaled.
    const bool scalePen = pen && (pen->dwReserved1 & PENSTYLE_TRANSFORM);
    if (!turnFill && !turnVeil && !scalePen) return 0;
    RECT bounds{0, 0, 0, 0};
    const bool valid = SUCCEEDED(GetBounds(&bounds, BOUNDS_POINTS));
    const Analysis a = AnalyseTransform(bounds, valid, *matrix);
    // Recorded with the style references, before the edits below put new ids into the slots.
    RecordDataUndo(FALSE);
    IMorStyleTable* styles = StyleTable();
    if (!styles) return E_UNEXPECTED;
    HRESULT hr = S_OK;
    // Turns one fill in an edit of its style. When mirrored the angle is reflected: pi and a fill
    // at 30 degrees give 150. Otherwise the angles add up: 90 and 300 give 390, brought back to
    // 30.
    auto turn = [&](LONG* slot) -> HRESULT {
        LONG edit = -1;
        IMorStyle* style = nullptr;
        HRESULT r = styles->EditStyle(*slot, &edit, &style, TRUE);
        if (FAILED(r)) return r;
        // The edit took the object's use: the slot holds the edit's id now.
        *slot = edit;
        void* data = nullptr;
        if (style && SUCCEEDED(style->GetData(&data)) && data) {
            auto* fill = static_cast<tagMORFILLSTYLEDATA*>(data);
            double angle = a.mirror ? a.angle - fill->gradient.fAngle : a.angle + fill->gradient.fAngle;
            while (angle >= 6.283185307179586) angle -= 6.283185307179586;
            while (angle < 0) angle += 6.283185307179586;
            fill->gradient.fAngle = static_cast<float>(angle);
        }
        if (style) style->Release();
        // Ending the edit may yield another id. If it fails, the slot keeps the edit's id, which
        // is the one that holds the object's use.
        LONG published = -1;
        r = styles->EditStyle(edit, &published, nullptr, FALSE);
        if (SUCCEEDED(r)) *slot = published;
        return r;
    };
    if (turnFill) hr = turn(&m_lFill);
    if (SUCCEEDED(hr) && turnVeil) hr = turn(&m_lTransparency);
    if (SUCCEEDED(hr) && scalePen && a.scale != 1.0) {
        LONG edit = -1;
        IMorStyle* style = nullptr;
        hr = styles->EditStyle(m_lPen, &edit, &style, TRUE);
        if (SUCCEEDED(hr)) {
            m_lPen = edit;
            if (style) {
                // The width is cut to a whole number: 35 scaled by 1.5 gives 52.
                hr = EditPenRecord(
                    style, [&](tagMORPENRECORDDATA& body) { body.nWidth = static_cast<INT>(body.nWidth * a.scale); });
                style->Release();
            }
            LONG published = -1;
            // The edit is ended even if changing the record failed, so that it does not stay open.
            // The earlier error takes precedence in the result.
            const HRESULT end = styles->EditStyle(edit, &published, nullptr, FALSE);
            if (SUCCEEDED(end)) m_lPen = published;
            if (SUCCEEDED(hr)) hr = end;
        }
        if (SUCCEEDED(hr)) OnPenChanged();
    }
    styles->Release();
    // The 1 tells the caller that an undo record was already made, so the frame needs none.
    return FAILED(hr) ? hr : 1;
}

// A reference costs 8 bytes, 4 for the id and 4 for the kind. With fixed 40, variable 16 and two
// references the record takes 72 bytes.
DWORD CGraphicObject::RecordSize(DWORD fixed, DWORD variable, BOOL withoutStyleRefs)
{
    int count = 0;
    if (!withoutStyleRefs) CountStyleRefs(&count);
    return fixed + variable + 8u * static_cast<DWORD>(count);
}

// The reference arrays follow the fixed and variable parts: for 40, 16 and a count of 2 the ids
// start at 56, the kinds at 64 and the record ends at 72. The count must be the one CountStyleRefs
// gives, and fixed plus variable a multiple of 4, or StyleRefsFit will refuse the record.
void CGraphicObject::WriteRecordHeader(tagMORTRANSPORTHEADER* record, DWORD fixed, DWORD variable, int count,
                                       DWORD kind, BOOL withoutStyleRefs)
{
    const DWORD n = withoutStyleRefs ? 0u : static_cast<DWORD>(count);
    record->cbSize = fixed + variable + 8u * n;
    record->dwKind = kind;
    record->dwVersion = 0;
    record->nRecordId = -1;
    record->nRefs = n;
    record->dwRefIds = n ? fixed + variable : 0;
    record->dwRefSlots = n ? fixed + variable + 4u * n : 0;
    if (!n) return;
    int index = 0;
    // Comes last because WriteStyleRefs reads the two offsets set above.
    WriteStyleRefs(&index, record);
}

// ---- CFramedObject ------------------------------------------------------------------

CFramedObject::CFramedObject() : m_frame{}, m_lRefWidth(0), m_lRefHeight(0) {}

// Saves the four corners; call it before they change.
void CFramedObject::RecordFrameUndo()
{
    if (!IsPlaced() || !m_pDocument) return;
    kmf::DocLinks().UndoRecord4Point(m_pDocument, &m_place, m_frame);
}

// Hands out the object's own four corners, not a copy. Writing through the pointer would bypass
// both the undo record and OnFrameChanged; SetFramePoints takes care of both.
HRESULT CFramedObject::GetFramePoints(POINT** corners)
{
    if (!corners) return E_INVALIDARG;
    *corners = m_frame;
    return S_OK;
}

HRESULT CFramedObject::SetFramePoints(const POINT* corners)
{
    if (!corners) return E_INVALIDARG;
    RecordFrameUndo();
    std::memcpy(m_frame, corners, sizeof m_frame);
    return OnFrameChanged();
}

HRESULT CFramedObject::GetFirstPoint(POINT* point)
{
    if (!point) return E_INVALIDARG;
    *point = m_frame[0];
    return S_OK;
}

// A cheap test against the bounds, widened by the tolerance, comes first; the point must then lie
// inside the four-cornered frame itself, which may be turned or skewed.
HRESULT CFramedObject::HitTest(const POINT* point, int tolerance, DWORD, int* where)
{
    if (!point) return E_INVALIDARG;
    RECT r{0, 0, 0, 0};
    GetBounds(&r, BOUNDS_PEN);
    // In 64 bits the sums with the bounds cannot overflow near the ends of the LONG range.
    const long long t = tolerance;
    if (point->x < r.left - t || point->x > r.right + t || point->y < r.top - t || point->y > r.bottom + t)
        return S_FALSE;
    if (!IsInside4P(m_frame[0], m_frame[1], m_frame[2], m_frame[3], *point)) return S_FALSE;
    if (where) *where = HIT_INSIDE_FRAME;
    return S_OK;
}

HRESULT CFramedObject::Transform(const tagTRANSFORMMATRIX2D* matrix)
{
    if (!matrix) return E_INVALIDARG;
    // Anchored styles first: when they changed, the data record taken then
    // holds the corners too.
    HRESULT hr = TransformStyles(matrix);
    if (FAILED(hr)) return hr;
    if (hr == 0) RecordFrameUndo();
    hr = mtTransformPointInplace(m_frame, 4, matrix);
    if (FAILED(hr)) return hr;
    return OnFrameChanged();
}

namespace {

double Length(const POINT& a, const POINT& b)
{
    // Converting before subtracting keeps distant points from overflowing a LONG.
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

// The dot product of (a - at) and (b - at), times 1000, truncated: 0 is a
// right angle at the corner at.
long long CornerSkew(const POINT& at, const POINT& a, const POINT& b)
{
    // For a corner at (0,0) with neighbours (10,0) and (0,5) the result is 0; moving the second to
    // (1,5) gives 10, returned as 10000.
    const double dot = (double(a.x) - at.x) * (double(b.x) - at.x) + (double(a.y) - at.y) * (double(b.y) - at.y);
    return static_cast<long long>(dot * 1000.0);
}

// Rounds to the nearest whole number for values that are not negative: 2.5 becomes 3.
LONG Round(double v)
{
    return static_cast<LONG>(v + 0.5);
}

} // namespace

// Replaces a distorted frame by an upright rectangle with the reference aspect, its width being
// the mean side length. For a reference of 200 by 100 and sides of 300, 100, 300 and 100 the mean
// is 200, so the frame becomes 200 by 100. Returns S_FALSE if there is nothing to restore.
HRESULT CFramedObject::ClearTransformations()
{
    if (m_lRefWidth == 0 && m_lRefHeight == 0) return S_FALSE;
    // A zero reference width has no aspect to restore.
    if (m_lRefWidth == 0) return S_FALSE;
    const POINT* p = m_frame;
    // Three right angles force the fourth, so corner 3 needs no test.
    const long long d0 = CornerSkew(p[0], p[1], p[3]);
    const long long d2 = CornerSkew(p[2], p[1], p[3]);
    const long long d1 = CornerSkew(p[1], p[0], p[2]);
    const double l01 = Length(p[0], p[1]), l12 = Length(p[1], p[2]), l23 = Length(p[2], p[3]), l30 = Length(p[3], p[0]);
    const double aspect = double(m_lRefHeight) / m_lRefWidth;
    // The side is rounded as whole units, and a side that rounds to 0 is excluded before it can
    // become a divisor.
    const double r01 = std::floor(l01 + 0.5);
    if (d0 == 0 && d1 == 0 && d2 == 0 && r01 != 0 && std::abs(aspect - std::floor(l12 + 0.5) / r01) < 0.01)
        return S_FALSE;
    const double m = (l01 + l12 + l23 + l30) / 4;
    const LONG w = Round(m);
    const LONG h = Round(m * aspect);
    // The reference size changes too: the data block is kept for undo
    // beside the corners.
    RecordDataUndo(FALSE);
    RecordFrameUndo();
    // p points into m_frame, so these lines read corner 0 while writing the others; it is the
    // fixed anchor and must not be overwritten.
    m_frame[1] = POINT{p[0].x + w, p[0].y};
    m_frame[2] = POINT{p[0].x + w, p[0].y + h};
    m_frame[3] = POINT{p[0].x, p[0].y + h};
    // With the reference size matching the new frame, an immediate second call finds right angles
    // and the right aspect and returns S_FALSE.
    m_lRefWidth = w;
    m_lRefHeight = h;
    return OnFrameChanged();
}
