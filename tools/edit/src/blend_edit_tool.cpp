// The blend edit tool.
#include "kedit/blend_edit_tool.h"

#include "edit_cursors.h"
#include "kedit/curve_edit_tool.h"
#include "kmf/document/undo.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_records.h"
#include "win/com.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Set while a blend edit tool keeps its parts attached: the notifications
// it causes come back to it and are not taken as changes of the parts.
bool g_attaching = false;

// ActivatePart requests this page once the path's sub-tool has started. The curve tool it creates
// with 1 makes no page request of its own in OnInit, so the two do not compete.
constexpr int kBlendPage = 8;

// One row ties a command item to its undo step, the style kind to ask for and whether just the
// colour is applied. Item 118, for example, becomes ApplyColor with kind 12 under the pen colour
// step.
struct BlendItem {
    int item;
    unsigned step;
    int kind;
    bool colour;
};
// Kinds 10 and 12 each appear twice and differ by the colour flag. A row with the flag set must
// use one of these two, because the colour branch of ApplyToShapes treats every kind other than 10
// as a pen.
constexpr BlendItem kBlendItems[] = {
    {114, EDITSTEP_FILL_STYLE, 10, false},   {115, EDITSTEP_PEN_STYLE, 12, false},
    {116, EDITSTEP_SHADOW_STYLE, 13, false}, {117, EDITSTEP_TRANSPARENCY_STYLE, 11, false},
    {118, EDITSTEP_PEN_COLOR, 12, true},     {119, EDITSTEP_FILL_COLOR, 10, true},
};

// ApplyToShapes uses this to recognise an all-zero rectangle, which must not be joined to the
// redraw area since it would stretch that area to the origin.
bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

// m_pSubTool is the key the host gave, while m_pSubToolObject is a counted reference to the same
// tool. The two are set together in ActivatePart and cleared together in RemoveSubTool. The parts
// stay empty until OnInit reads them from the selection.
CBlendEditTool::CBlendEditTool() : m_pSubTool(nullptr), m_pSubToolObject(nullptr), m_nActivePart(PART_NONE), m_parts{}
{}

CBlendEditTool::~CBlendEditTool()
{
    // Just the reference is dropped here; taking the sub-tool out of the host is the work of
    // RemoveSubTool.
    if (m_pSubToolObject) m_pSubToolObject->Release();
}

void CBlendEditTool::RemoveSubTool()
{
    // By the tool, not by its node: a sub-tool that left the host by itself
    // is not found and nothing happens.
    if (IMorTool* tool = m_pSubToolObject) {
        // The member is cleared before the host is called, so a call that comes back during the
        // removal finds no sub-tool. The local pointer keeps the reference until the Release
        // below.
        m_pSubToolObject = nullptr;
        if (m_pToolHost) m_pToolHost->RemoveToolByKey(tool);
        tool->Release();
    }
    m_pSubTool = nullptr;
}

// ---- parts -------------------------------------------------------------------------------------

bool CBlendEditTool::ReadParts()
{
    // The first selected item is passed over and the three that GetNext yields after it fill
    // m_parts in index order. With fewer than three the result is false, and the entries read so
    // far have already been replaced.
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection) return false;
    void* position = selection->GetFirst();
    if (!position) return false;
    for (tagOBJECTDATA& part : m_parts) {
        position = selection->GetNext(position, FALSE);
        if (!position || FAILED(selection->GetItemData(position, &part))) return false;
    }
    return true;
}

// The caller owns the returned reference, and the callers here put it straight into an interface
// pointer's m_p, which releases it. Null comes back for an index outside 0 to 2, for a part not
// yet read and for an object that can't be fetched.
IMorObject* CBlendEditTool::PartObject(int part) const
{
    if (part < 0 || part > 2 || !m_parts[part].pObject) return nullptr;
    CInterfacePtr<IUnknown, IID_IUnknown> unknown;
    if (FAILED(m_pDocument->GetObject(&m_parts[part], &unknown.m_p)) || !unknown) return nullptr;
    IMorObject* object = nullptr;
    if (FAILED(unknown->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object)))) return nullptr;
    return object;
}

// Hands the object's outline to the callback as unpacked lines. They live in locals of this call,
// so the callback must copy what it wants to keep, and may change them without touching the
// object. When the result is false the callback has not run.
template <class F>
bool CBlendEditTool::WithOutline(IMorObject* object, F&& use) const
{
    DWORD size = 0;
    if (!object || FAILED(object->GetDataSize(OBJREC_OUTLINE, &size, TRUE)) ||
        size < sizeof(tagMOROUTLINERECORD) + sizeof(tagMEGAPACK))
        return false;
    // A vector of DWORDs gives the record its alignment, with the byte size rounded up: 101 bytes
    // take 26 words, or 104 bytes.
    std::vector<DWORD> buffer((size + 3) / 4);
    auto* record = reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.data());
    if (object->GetData(OBJREC_OUTLINE, size, record, TRUE) != S_OK) return false;
    auto* pack = reinterpret_cast<tagMEGAPACK*>(reinterpret_cast<BYTE*>(record) + sizeof(tagMOROUTLINERECORD));
    // The pack is checked against the bytes left after the record's head before its counts and
    // offsets are used.
    if (!mpplMegaPackValidateBlock(pack, size - sizeof(tagMOROUTLINERECORD))) return false;
    CMegaPackView view(pack);
    // At least one line is guaranteed to the callback, so KeepPartsAttached may read lpLines[0]
    // without a test.
    if (!view.ok() || view.get()->nLines < 1) return false;
    use(view.get());
    return true;
}

HRESULT CBlendEditTool::OnInit(HWND mainWindow)
{
    HRESULT hr = CEditToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    hr = OnObjectChanged(FALSE);
    if (FAILED(hr)) return hr;
    // Neither result is passed on. Without a path part ActivatePart finds no object and gives up,
    // and this tool still starts.
    ReadParts();
    ActivatePart(PART_PATH, FALSE);
    return 0;
}

// No outline is kept in this tool. OnDrawMarks reads the path again at each drawing, so there is
// nothing to reload here.
HRESULT CBlendEditTool::OnObjectChanged(BOOL redrawMarks)
{
    if (redrawMarks) {
        HideToolMarks();
        ShowToolMarks();
    }
    return 0;
}

HRESULT CBlendEditTool::ActivatePart(int part, BOOL redraw)
{
    void* listed = nullptr;
    // A sub-tool can leave the host by itself, which leaves m_pSubTool set to a dead key. It is
    // cleared first, or the next test would take the part as still being edited and return without
    // starting a tool.
    if (m_pSubToolObject && m_pToolHost && m_pToolHost->FindTool(m_pSubToolObject, &listed) != S_OK) RemoveSubTool();
    if (m_pSubTool && part == m_nActivePart) return 0;
    // The old sub-tool goes before the new one is made, so a failure further down leaves none
    // running. m_pSubTool is then null, and a second call for the same part gets past the test
    // above.
    RemoveSubTool();
    CInterfacePtr<IMorObject, IID_IMorObject> object;
    object.m_p = PartObject(part);
    if (!object) return E_FAIL;
    CLSID clsid{};
    object->GetEditToolCLSID(&clsid);
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection) object->UpdateUI(selection, TRUE);
    void* position = nullptr;
    if (m_pToolHost) m_pToolHost->GetCurrentValue(&position);
    IMorTool* tool = nullptr;
    HRESULT hr = S_OK;
    // The path gets the curve tool in its hosted form, whatever class its object names; the two
    // shapes get the tool of their own class.
    if (part == PART_PATH) {
        auto* curve = new (std::nothrow) CCurveEditTool(1);
        if (!curve) return E_OUTOFMEMORY;
        hr = curve->QueryInterface(IID_IMorTool, reinterpret_cast<void**>(&tool));
    } else {
        hr = KmfCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorTool, reinterpret_cast<void**>(&tool));
    }
    if (FAILED(hr)) return hr;
    if (!tool) return E_FAIL;
    // The tool is told its document and object before StartTool, so that it has them when the host
    // initialises it.
    tagEVEDITOBJECTDATA edit{sizeof edit, 1, m_pDocument, m_parts[part]};
    tool->OnEvent(nullptr, TOOLEV_EDIT_OBJECT, &edit);
    void* key = nullptr;
    hr = m_pToolHost ? m_pToolHost->StartTool(tool, &GUID_NULL, nullptr, position, TRUE, &key) : E_UNEXPECTED;
    // The host keeps a tool whose start failed listed: it is taken off.
    if (FAILED(hr)) {
        if (key && key != position) m_pToolHost->RemoveToolByKey(tool);
        tool->Release();
        return hr;
    }
    m_pSubTool = key;
    m_pSubToolObject = tool; // the reference taken at its creation
    // The marks are hidden while m_nActivePart still names the old part and shown after it names
    // the new one, because OnDrawMarks draws for the path alone. Going from the path to a shape,
    // hiding erases the path's line and showing draws nothing; with the assignment first, the line
    // would stay on the screen.
    if (redraw) HideToolMarks();
    m_nActivePart = part;
    if (redraw) ShowToolMarks();
    if (part == PART_PATH) ExecuteDocumentItem(EDITITEM_CONTEXT_PAGE, kBlendPage);
    return 0;
}

// ---- marks -------------------------------------------------------------------------------------

void CBlendEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !mapper || m_nActivePart != PART_PATH || !ShowsEditedPage(view)) return;
    CInterfacePtr<IMorObject, IID_IMorObject> path;
    path.m_p = PartObject(PART_PATH);
    if (!path) return;
    // The line is drawn in an XOR mix, so drawing it again in the same place removes it.
    ktools::CXorScope mix(dc, GetStockObject(BLACK_PEN), GetStockObject(NULL_BRUSH));
    WithOutline(path.m_p, [&](tagMEGAPPLINE* lines) {
        // The points are mapped in place to view pixels. This alters the temporary copy made by
        // WithOutline, not the path.
        mapper->MapMegalineInPlace(lines, nullptr, nullptr, 0);
        MegaPPLineToHDC(dc, lines, 0, 0);
    });
}

// ---- events ------------------------------------------------------------------------------------

HRESULT CBlendEditTool::OnOtherEvent(IMorTool*, int event, void* data)
{
    // Handles a release that no other tool took: the part under the pointer becomes the active
    // one. The result is 0 when a part was hit and 1 when the event is left to others.
    if (event != TOOLEV_RELEASE_NOT_TAKEN || !data) return 1;
    const auto* click = static_cast<const tagEVMOUSEDATA*>(data);
    if (!click->pView) return 1;
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    if (FAILED(click->pView->GetDefaultMapper(&mapper.m_p)) || !mapper) return 1;
    const POINT pixel{click->x, click->y};
    POINT point = pixel;
    mapper->MapPoints(&pixel, &point, 1, nullptr, nullptr, MAPF_INVERSE);
    // Four view pixels are turned into document units, so the catch distance looks the same on the
    // screen at every zoom.
    LONG pixels = 4, tolerance = 0;
    mapper->MapLengths(&pixels, &tolerance, 1, 3);
    // The shapes are tried before the path. The path ends at their centres, so where they overlap
    // the path would otherwise win and the shape could not be chosen there.
    static constexpr int kOrder[3] = {PART_START, PART_END, PART_PATH};
    for (int part : kOrder) {
        CInterfacePtr<IMorObject, IID_IMorObject> object;
        // The path is tested through the edited object itself, not through the path part. A hit on
        // that object which missed both shapes therefore activates the path.
        if (part == PART_PATH) {
            object = m_pObject;
        } else {
            object.m_p = PartObject(part);
            if (!object) return E_FAIL;
        }
        int where = 0;
        if (object && object->HitTest(&point, tolerance, 0, &where) == S_OK) {
            ActivatePart(part, TRUE);
            return 0;
        }
    }
    return 1;
}

void CBlendEditTool::OnNotify(IMorTool* sender, int event, void* data)
{
    CEditToolBase::OnNotify(sender, event, data);
    if (event == TOOLEV_OBJECTS_CHANGED && !g_attaching) KeepPartsAttached();
}

// The record is a local and the array belongs to the caller, so a receiver must not keep either
// pointer after the event.
void CBlendEditTool::SendObjectsChanged(const tagOBJECTDATA* objects, int count)
{
    tagMORDOCNOTIFY record{};
    record.cbSize = sizeof record;
    record.dwKind = MORNOTIFY_OBJECT;
    record.nCount = static_cast<ULONG_PTR>(count);
    record.pObject = const_cast<tagOBJECTDATA*>(objects);
    CInterfacePtr<IUnknown, IID_IUnknown> host;
    if (SUCCEEDED(m_pDocument->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host.m_p))) && host)
        KmfToolSendEvent(host, nullptr, TOOLEV_OBJECTS_CHANGED, &record);
}

namespace {

// The matrix that takes `from` onto `to` by scaling about `fixed`; an axis on
// which from and fixed agree has no finite factor and is moved instead.
tagTRANSFORMMATRIX2D StretchOnto(POINT fixed, POINT from, POINT to)
{
    // Widening to double before subtracting keeps distant coordinates from overflowing. With fixed
    // (0,0), from (100,50) and to (200,50), sx is 2 and sy is 1, which takes from exactly onto to
    // and leaves fixed in place.
    const double dx = double(from.x) - fixed.x, dy = double(from.y) - fixed.y;
    const double sx = dx != 0 ? (double(to.x) - fixed.x) / dx : 1.0;
    const double sy = dy != 0 ? (double(to.y) - fixed.y) / dy : 1.0;
    tagTRANSFORMMATRIX2D m{};
    mtMakeScaleMatrix(&m, nullptr, fixed.x, fixed.y, sx, sy);
    // On an axis without a factor the scale stays 1 and the difference is added as a shift: from.x
    // 10 and to.x 30, with fixed.x also 10, give a shift of 20.
    if (dx == 0) m.eDx += double(to.x) - from.x;
    if (dy == 0) m.eDy += double(to.y) - from.y;
    return m;
}

} // namespace

// The active part leads and the others follow. The path's first point belongs on the start shape's
// centroid and its last point on the end shape's. The parts are read again here since the change
// being answered may have altered their data.
void CBlendEditTool::KeepPartsAttached()
{
    if (!ReadParts()) return;
    CInterfacePtr<IMorObject, IID_IMorObject> objects[3];
    // All three objects and their outlines must be available before anything is transformed, so a
    // missing part leaves the blend untouched.
    for (int i = 0; i < 3; ++i) {
        objects[i].m_p = PartObject(i);
        if (!objects[i]) return;
    }
    POINT f{}, l{}, c0{}, c1{};
    const bool havePath = WithOutline(objects[PART_PATH].m_p, [&](tagMEGAPPLINE* lines) {
        const tagMEGAPLINE& first = lines->lpLines[0];
        f = first.lpPoints[0];
        l = first.lpPoints[first.nPoints - 1];
    });
    const bool haveStart = WithOutline(objects[PART_START].m_p, [&](tagMEGAPPLINE* p) { GetCentroid(p, &c0, 0); });
    const bool haveEnd = WithOutline(objects[PART_END].m_p, [&](tagMEGAPPLINE* p) { GetCentroid(p, &c1, 0); });
    if (!havePath || !haveStart || !haveEnd) return;
    // Set after the last early return and cleared at the end. A return added in between would
    // leave the flag set and stop all later attaching.
    g_attaching = true;
    const auto same = [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; };
    // When the start shape moved, the path is stretched about its far end. With l (100,0), f (0,0)
    // and c0 (20,0), sx is -80 / -100 = 0.8, so f lands on x 20 and l stays.
    if (m_nActivePart == PART_START) {
        if (!same(c0, f)) {
            const tagTRANSFORMMATRIX2D m = StretchOnto(l, f, c0);
            objects[PART_PATH]->Transform(&m);
        }
        SendObjectsChanged(&m_parts[PART_PATH], 1);
    } else if (m_nActivePart == PART_PATH) {
        // When the path changed, the shapes are moved but not scaled. A start centroid of (10,10)
        // and a first point of (15,12) give an offset of (5,2).
        tagTRANSFORMMATRIX2D m{};
        if (!same(c0, f)) {
            mtMakeOffsetMatrix(&m, nullptr, f.x - c0.x, f.y - c0.y);
            objects[PART_START]->Transform(&m);
        }
        if (!same(c1, l)) {
            mtMakeOffsetMatrix(&m, nullptr, l.x - c1.x, l.y - c1.y);
            objects[PART_END]->Transform(&m);
        }
        const tagOBJECTDATA shapes[2] = {m_parts[PART_START], m_parts[PART_END]};
        SendObjectsChanged(shapes, 2);
    } else if (m_nActivePart == PART_END) {
        if (!same(c1, l)) {
            const tagTRANSFORMMATRIX2D m = StretchOnto(f, l, c1);
            objects[PART_PATH]->Transform(&m);
        }
        SendObjectsChanged(&m_parts[PART_PATH], 1);
    }
    g_attaching = false;
}

// ---- styles and colours ------------------------------------------------------------------------

HRESULT CBlendEditTool::ApplyRecord(int part, const tagMORTRANSPORTHEADER* record)
{
    CInterfacePtr<IMorObject, IID_IMorObject> object;
    object.m_p = PartObject(part);
    if (!object) return E_FAIL;
    // Tracking starts without a step name here; for a command, the name comes from the outer start
    // in OnCommand. The missing object is dealt with before this line, so each start has its stop.
    KmfUndoStartTracking(m_pDocument, nullptr);
    const HRESULT hr = object->SetData(record);
    KmfUndoStopTracking(m_pDocument);
    return hr;
}

HRESULT CBlendEditTool::ApplyToShapes(int kind, int part, BOOL redraw, bool colour)
{
    // The path stands for both shapes. The second call runs even when the first failed, and it
    // alone may redraw, so the views are repainted once.
    if (part == PART_PATH) {
        KmfUndoStartTracking(m_pDocument, nullptr);
        const HRESULT a = ApplyToShapes(kind, PART_START, FALSE, colour);
        const HRESULT b = ApplyToShapes(kind, PART_END, redraw, colour);
        KmfUndoStopTracking(m_pDocument);
        return (a != 0 || b != 0) ? 1 : 0;
    }
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    tagMORSELECTIONINFO* info = nullptr;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection || selection->GetInfo(&info) != S_OK || !info)
        return 1;
    // The bounds are copied before the change because info is fetched again afterwards. Without
    // them, a shape that shrinks, say by losing a wide pen, would leave its old edge on the
    // screen.
    const RECT kept = info->rcOuterBounds;
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    HRESULT hr = (transfer = m_pDocument);
    if (FAILED(hr) || !transfer) return FAILED(hr) ? hr : E_NOINTERFACE;
    void* context = nullptr;
    hr = transfer->CreateContextToDocument(&context);
    if (FAILED(hr)) return hr;
    // The tools of the host are asked for the current style of this kind, to be made available in
    // the document through the context. The answer stays -1 if none replies.
    tagEVSTYLEQUERYDATA query{sizeof(tagEVSTYLEQUERYDATA), 1, transfer, context, kind, -1};
    m_pToolHost->SendEvent(nullptr, TOOLEV_STYLE_QUERY, &query);
    // From the creation of the context on, every way out has to free it, including this one for a
    // kind without a slot.
    const DWORD slot = StyleSlotOfKind(kind);
    if (slot == 0) {
        transfer->FreeTransferContext(context);
        return E_FAIL;
    }
    std::vector<DWORD> record;
    if (!colour) {
        // The first call, without a buffer, returns the size and the second fills the record. The
        // buffer is rounded up with one zeroed word to spare: 30 bytes give 8 + 1 words.
        const UINT size = stylePackApplyStyles(nullptr, 0, &query.nAnswer, &slot, 1);
        record.assign((size + 3) / 4 + 1, 0);
        stylePackApplyStyles(record.data(), size, &query.nAnswer, &slot, 1);
    } else {
        // A fill's colour is the colour of a single-colour fill; any other
        // fill has none to give, and takes the part's colour away.
        DWORD target = kind == 10 ? 0x102u : 0x101u;
        tagRECORDCOLOR value{};
        // If the answer has no style value, the zeroed colour goes out with the target's initial
        // 0x100 bit still set. With a value, the target becomes the plain 2 or 1.
        if (const void* data = GetStyleValue(query.nAnswer)) {
            const auto* words = static_cast<const DWORD*>(data);
            if (kind == 10) {
                target = 2;
                // The colour of a solid fill starts at word 3 of the style value, byte 12; a pen's
                // starts at word 6, byte 24.
                if (static_cast<INT>(words[1]) == FILL_SOLID)
                    std::memcpy(&value, words + 3, sizeof value);
                else
                    target |= APPLYCOLOR_REMOVE;
            } else {
                target = 1;
                std::memcpy(&value, words + 6, sizeof value);
            }
        }
        const UINT size = stylePackApplyColor(nullptr, 0, target, &value);
        record.assign((size + 3) / 4 + 1, 0);
        stylePackApplyColor(record.data(), size, target, &value);
    }
    CInterfacePtr<IMorDocumentViews, IID_IMorDocumentViews> views;
    views = m_pDocument;
    // The two view commands bracket the change. A failure of ApplyRecord is reported only at the
    // end, so the views are restored in either case.
    if (views) views->CommandAllViews(nullptr, VIEWCMD_HANDS_OFF, nullptr);
    hr = ApplyRecord(part, reinterpret_cast<const tagMORTRANSPORTHEADER*>(record.data()));
    if (views) views->CommandAllViews(nullptr, VIEWCMD_RESTORE, nullptr);
    transfer->FreeTransferContext(context);
    if (redraw && views && selection->GetInfo(&info) == S_OK && info) {
        RECT area = info->rcOuterBounds;
        // The area covers the selection before and after the change: a span of 0 to 100 that
        // becomes 10 to 90 is redrawn from 0 to 100.
        if (!SameRect(kept, RECT{})) {
            area.left = std::min(area.left, kept.left);
            area.top = std::min(area.top, kept.top);
            area.right = std::max(area.right, kept.right);
            area.bottom = std::max(area.bottom, kept.bottom);
        }
        views->RedrawRect(info->nPage, &area, 0);
    }
    // Positive success codes are turned into 0, because OnCommand takes anything other than 0 as
    // not done.
    return FAILED(hr) ? hr : 0;
}

HRESULT CBlendEditTool::ApplyStyle(int kind, int part, BOOL redraw)
{
    return ApplyToShapes(kind, part, redraw, false);
}

HRESULT CBlendEditTool::ApplyColor(int kind, int part, BOOL redraw)
{
    return ApplyToShapes(kind, part, redraw, true);
}

HRESULT CBlendEditTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    if (IsDocumentCommand(ui, group)) {
        for (const BlendItem& b : kBlendItems) {
            if (b.item != item) continue;
            // This named step encloses the unnamed ones started further in, so changing both
            // shapes is one step for the user.
            KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(b.step));
            const HRESULT hr =
                b.colour ? ApplyColor(b.kind, m_nActivePart, TRUE) : ApplyStyle(b.kind, m_nActivePart, TRUE);
            KmfUndoStopTracking(m_pDocument);
            // Tracking has already been stopped at this point, so leaving the loop for the base
            // class keeps the calls paired.
            if (hr != 0) break;
            // A fill change, whether style or colour, also has the edited object refresh its user
            // interface.
            if (b.kind == 10 && m_pObject) {
                CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
                if (SUCCEEDED(m_pDocument->GetSelection(&selection.m_p)) && selection)
                    m_pObject->UpdateUI(selection, TRUE);
            }
            return 0;
        }
    }
    return CEditToolBase::OnCommand(document, view, ui, group, item);
}
