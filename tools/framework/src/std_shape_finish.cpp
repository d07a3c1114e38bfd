// The end of a standard-shape gesture: the shape's dialog at a click, then
// the position record and the shape's object record sent into the document
// within one undo step.
#include "ktools/std_shape_tool.h"

#include "kmf/document/undo.h"
#include "kmf/geometry/line_geometry.h"
#include "kmf/geometry/star_profile.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "std_shape_values.h"
#include "win/user.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kToDegrees = 57.29577951308232;
constexpr double kToRadians = 0.017453292519943295;

// The application settings group's dialogs: run item, first answer item.
struct Dialog {
    // AskParameters executes run to open the dialog and reads the same item for its outcome. The
    // answers follow from first upwards: two for the size, or the angle and radius, then the
    // shape's own parameters.
    int run;
    int first;
};
constexpr Dialog kRectangleDialog{0, 1};
constexpr Dialog kEllipseDialog{5, 6};
constexpr Dialog kStarFrameDialog{11, 12};
constexpr Dialog kStarRadiusDialog{16, 17};

// The undo step names, per kind 1-10.
const int kShapeUndoNames[10] = {SHAPEUNDO_RECTANGLE, SHAPEUNDO_RECTANGLE, SHAPEUNDO_ELLIPSE, SHAPEUNDO_ELLIPSE,
                                 SHAPEUNDO_POLYGON,   SHAPEUNDO_STAR,      SHAPEUNDO_STAR,    SHAPEUNDO_STAR,
                                 SHAPEUNDO_STAR,      SHAPEUNDO_STAR};

constexpr LONG kPositionRecordSize = 36;
// Parallel arrays: entry i of one belongs to entry i of the other, and BuildRecord passes their
// common length of 2.
constexpr int kStyleKinds[2] = {10, 12};
constexpr int kStyleSlots[2] = {1, 2};

} // namespace

// Returns true when the gesture may go on. That includes a missing manager or settings group,
// where the frame and parameters stay as they are. It returns false when the dialog does not
// answer 1 or when an answer leaves no extent.
bool CStdShapeTool::AskParameters()
{
    IMorUIManager* global = KmfGetGlobalUIManager(FALSE);
    if (!global) return true;
    int row = -1;
    if (FAILED(global->FindGroup(GUID_AppSettingsGroup, &row))) {
        global->Release();
        return true;
    }
    const auto set = [&](int item, LONG_PTR value) { global->ExecuteItem(row, item, value, 0); };
    // The settings group's values are 32-bit words, as the core reads them.
    const auto get = [&](int item) -> LONG_PTR {
        LONG value = 0;
        global->QueryItem(row, item, reinterpret_cast<LONG_PTR>(&value));
        return value;
    };
    const Dialog dialog = IsRectangle()   ? kRectangleDialog
                          : IsEllipse()   ? kEllipseDialog
                          : m_bRadiusMode ? kStarRadiusDialog
                                          : kStarFrameDialog;
    const int f = dialog.first;
    // Just the shape's own parameters are preset; items f and f + 1 are left as the group holds
    // them. Angles are kept in radians but shown in degrees, so they are converted here and back
    // below: 90 degrees returns as about 1.5708.
    if (IsRectangle()) {
        set(f + 2, m_nRoundness);
        set(f + 3, m_nCornerType);
    } else if (IsEllipse()) {
        set(f + 2, ktools::FloatItem(static_cast<float>(m_fStartAngle * kToDegrees)));
        set(f + 3, ktools::FloatItem(static_cast<float>(m_fEndAngle * kToDegrees)));
        set(f + 4, m_bArc);
    } else {
        set(f + 2, m_nArms);
        set(f + 3, ktools::FloatItem(m_pProfile ? GetStarSharpness(m_pProfile) : 0.5f));
    }
    global->ExecuteItem(row, dialog.run, 0, 0);
    if (get(dialog.run) != 1) {
        global->Release();
        return false;
    }
    const LONG_PTR first = get(f);
    const LONG second = static_cast<LONG>(get(f + 1));
    if (IsRectangle()) {
        m_nRoundness = static_cast<LONG>(get(f + 2));
        m_nCornerType = static_cast<int>(get(f + 3));
    } else if (IsEllipse()) {
        m_fStartAngle = static_cast<float>(ktools::ItemFloat(get(f + 2)) * kToRadians);
        m_fEndAngle = static_cast<float>(ktools::ItemFloat(get(f + 3)) * kToRadians);
        m_bArc = static_cast<LONG>(get(f + 4));
    } else {
        m_nArms = static_cast<int>(get(f + 2));
        // The sharpness is applied to the existing profile in place, so BuildRecord copies points
        // that already include it.
        if (m_pProfile) SetStarSharpness(m_pProfile, ktools::ItemFloat(get(f + 3)));
    }
    global->Release();

    const POINT s = m_ptShapeStart;
    // Here the two answers mean something else than a width and height, so this case must come
    // before they are read as such.
    if (IsStar() && m_bRadiusMode) {
        // The answers are the angle (degrees) and the radius.
        if (second == 0) return false;
        // The negated angle makes a positive one lower y. From the start 100, 100, an angle of 90
        // and a radius of 50 give the point 100, 50.
        const double a = -ktools::ItemFloat(first) * M_PI / 180.0;
        // Rounded half away from zero: a radius straight up or left stays whole.
        const POINT q{s.x + static_cast<LONG>(std::lround(second * std::cos(a))),
                      s.y + static_cast<LONG>(std::lround(second * std::sin(a)))};
        mrCountRectFromCenterAndAngle(&s, &q, &m_pt[0], &m_pt[1], &m_pt[2], &m_pt[3]);
        return true;
    }
    const LONG w = static_cast<LONG>(first);
    const LONG h = second;
    if (w == 0 || h == 0) return false;
    // The corners run round the frame, so 0 and 2 are opposite each other, as in OnMovePoint. The
    // start is corner 0 here and the middle in the other branch: start 100, 100 with 40 by 20
    // gives corners 80, 90 and 120, 110.
    if (m_bCornerMode) {
        m_pt[0] = s;
        m_pt[1] = POINT{s.x + w, s.y};
        m_pt[2] = POINT{s.x + w, s.y + h};
        m_pt[3] = POINT{s.x, s.y + h};
    } else {
        m_pt[0] = POINT{s.x - w / 2, s.y - h / 2};
        m_pt[1] = POINT{s.x + w / 2, s.y - h / 2};
        m_pt[2] = POINT{s.x + w / 2, s.y + h / 2};
        m_pt[3] = POINT{s.x - w / 2, s.y + h / 2};
    }
    return true;
}

// Returns a calloc block that the caller must release with free, or null for an unknown shape or
// no memory. All offsets count from the start of the block. For a star this also uses up the
// profile.
void* CStdShapeTool::BuildRecord(IMorDataTransfer* transfer, void* context)
{
    LONG size = 0;
    DWORD kind = 0;
    LONG refs = 0;
    if (IsRectangle()) {
        size = 108, kind = 50, refs = 76;
    } else if (IsEllipse()) {
        size = 112, kind = 51, refs = 80;
    } else if (IsStar()) {
        const LONG n = m_pProfile ? m_pProfile->nPoints : 0;
        // The points take 8 bytes and the types 4 bytes each, followed by 32 bytes for two tables
        // of four LONGs. With n = 3 the types start at 108, the tables at 120, and the size is
        // 152.
        size = 116 + 12 * n, kind = 52, refs = 84 + 12 * n;
    } else {
        return nullptr;
    }
    auto* bytes = static_cast<BYTE*>(std::calloc(1, static_cast<size_t>(size)));
    if (!bytes) return nullptr;
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes);
    head->cbSize = static_cast<DWORD>(size);
    head->dwKind = kind;
    head->nRefs = 4;
    head->dwRefIds = static_cast<DWORD>(refs);
    head->dwRefSlots = static_cast<DWORD>(refs + 16);
    head->nRecordId = -1;
    auto* frame = reinterpret_cast<tagMOROBJFRAME*>(bytes + sizeof(tagMORTRANSPORTHEADER));
    // The corners can be in reversed order after a drag to the left or upwards, so the extents
    // come from the bounds and not from a difference of two corners.
    const RECT box = ktools::FrameBounds(m_pt);
    frame->nRefWidth = box.right - box.left;
    frame->nRefHeight = box.bottom - box.top;
    std::memcpy(frame->pt, m_pt, sizeof m_pt);
    if (kind == 50) {
        auto* r = reinterpret_cast<tagMORRECTRECORD*>(bytes);
        r->dwCorner = static_cast<DWORD>(m_nCornerType);
        // The radius is stored relative to half the shorter side, limited to 0 to 1. A frame of
        // 200 by 100 has half = 50, so a roundness of 25 becomes 0.5. An empty frame gets 0
        // without a division.
        const float half = std::min(frame->nRefWidth, frame->nRefHeight) / 2.0f;
        float ratio = half > 0 ? static_cast<float>(m_nRoundness) / half : 0.0f;
        if (ratio > 1)
            ratio = 1;
        else if (!(ratio >= 0))
            ratio = 0;
        r->fRatio = ratio;
    } else if (kind == 51) {
        auto* e = reinterpret_cast<tagMORELLIPSERECORD*>(bytes);
        e->fStart = m_fStartAngle;
        e->fEnd = m_fEndAngle;
        e->bArc = m_bArc;
    } else {
        auto* star = reinterpret_cast<tagMORSTARRECORD*>(bytes);
        const LONG n = m_pProfile ? m_pProfile->nPoints : 0;
        star->nCorners = m_nArms;
        star->nPoints = n;
        star->dwPoints = 84;
        star->dwTypes = static_cast<DWORD>(84 + 8 * n);
        if (n > 0) {
            std::memcpy(bytes + 84, m_pProfile->lpPoints, sizeof(tagFPOINT) * static_cast<size_t>(n));
            std::memcpy(bytes + 84 + 8 * n, m_pProfile->lpTypes, sizeof(INT) * static_cast<size_t>(n));
        }
        // The points are now in the record. RefreshParameters builds a new profile when the next
        // drawing begins.
        FreeProfile();
    }
    QueryCurrentStyles(transfer, context, bytes, kStyleKinds, kStyleSlots, 2);
    auto* ids = reinterpret_cast<LONG*>(bytes + refs);
    auto* slots = reinterpret_cast<LONG*>(bytes + refs + 16);
    // The style query is given two slots, and the remaining two entries of the tables are filled
    // by hand. The tables are parallel, so an id and its slot share an index.
    ids[2] = -1, slots[2] = 4;
    ids[3] = -1, slots[3] = 3;
    return bytes;
}

// A gesture counts as a drag if both mapped extents exceed 3, so 40 by 3 is still a click and
// opens the dialog. A failed mapping is treated like a click too. A refused dialog returns 1,
// which SUCCEEDED accepts, and leaves the document alone.
HRESULT CStdShapeTool::OnFinishDrag(IMorMapper* mapper, const POINT*, const POINT*)
{
    POINT px[4];
    bool dragged = false;
    if (mapper && SUCCEEDED(mapper->MapPoints(m_pt, px, 4, nullptr, nullptr, 0))) {
        const RECT box = ktools::FrameBounds(px);
        dragged = box.right - box.left > 3 && box.bottom - box.top > 3;
    }
    if (!dragged && !AskParameters()) return 1;
    if (!m_pDocument) return E_FAIL;

    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    const int layer = DocumentActiveLayer();
    int page = 0;
    if (view) view->GetCurrentPage(&page);
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    // Assigning to this pointer type queries the interface and yields an HRESULT, hence the test
    // around the assignment.
    if (FAILED(transfer = m_pDocument) || !transfer) return E_FAIL;
    void* context = nullptr;
    transfer->CreateContextToDocument(&context);

    // Nine LONGs make up the 36 bytes, with the record's own size first and the page and layer
    // last. This record goes out before undo tracking starts; the object record is the one sent
    // between start and stop.
    LONG position[kPositionRecordSize / 4] = {kPositionRecordSize, 1, 0, 0, 0, 0, -1, page, layer};
    transfer->TransferRecord(position, 0, context);

    HRESULT result = E_FAIL;
    if (void* record = BuildRecord(transfer, context)) {
        KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(kShapeUndoNames[m_nKind - 1]));
        result = transfer->TransferRecord(record, 6, context);
        // Tracking is stopped before the result is examined, so a failed transfer does not leave
        // the undo step open.
        KmfUndoStopTracking(m_pDocument);
        std::free(record);
    }
    // Both records use the same context, so it is freed after the second one, also when no record
    // could be built.
    transfer->FreeTransferContext(context);

    if (SUCCEEDED(result)) RedrawPlacedSelection(view, page);
    return result;
}
