// The text creation tool.
#include "ktools/text_create_tool.h"

#include "kmf/document/text_frame.h"
#include "kmf/document/undo.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/mppl_bounds.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/mega_ppline.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/text_placement.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"
#include "win/user.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int TEXTCREATE_TOOLBOX_ITEM = 6;
constexpr int TEXTCREATE_CURSOR_ARTISTIC = 1117;
constexpr int TEXTCREATE_CURSOR_PARAGRAPH = 1711;
// The TEXTITEM numbers belong to the document settings group, found through DocumentRow. The
// TEXTDLG numbers belong to the application settings group.
constexpr int TEXTITEM_CONSTRAIN = 32;
constexpr int TEXTITEM_FIT_TO_PATH = 33;
constexpr int TEXTITEM_DELETE_PATH = 34;
constexpr int TEXTITEM_AFTER_CREATION = 65;
constexpr int TEXTDLG_FRAME = 52;
constexpr int TEXTDLG_WIDTH = 53;
constexpr int TEXTDLG_HEIGHT = 54;
constexpr UINT kCreateTextStep = 2215;
// Side used for a clicked frame when the dialog leaves its width or height at 0.
constexpr LONG kDefaultFrame = 76200;

// P3 and P2: the baseline P0-P1 raised by the height, perpendicular to it.
void RaiseBaseline(POINT* p, LONG height)
{
    // The offset is the baseline turned by a quarter, (-dy, dx), scaled to the height. For a
    // baseline from (0, 0) to (300, 400) and height 100 the length is 500 and the offset (-80,
    // 60), which puts P3 at (-80, 60) and P2 at (220, 460). Working in double keeps the products
    // from overflowing a LONG.
    const double dx = double(p[1].x) - p[0].x, dy = double(p[1].y) - p[0].y, length = std::hypot(dx, dy);
    LONG ox = 0, oy = 0;
    if (length > 0) {
        ox = -static_cast<LONG>(dy * height / length);
        oy = static_cast<LONG>(dx * height / length);
    } else {
        // A baseline without length stands upright.
        oy = height;
    }
    p[3] = POINT{p[0].x + ox, p[0].y + oy};
    p[2] = POINT{p[1].x + ox, p[1].y + oy};
}

} // namespace

// Kind 1 draws a baseline and any other kind a frame. OnInit reads the kind, and the cursor is
// loaded there because it depends on it.
CTextCreateTool::CTextCreateTool() : m_nKind(0), m_ptRaw{}, m_bConstrain(FALSE)
{
    m_bOneShot = TRUE;
    m_bToolboxItem = TRUE;
    m_nToolboxItem = TEXTCREATE_TOOLBOX_ITEM;
}

CTextCreateTool::~CTextCreateTool() {}

// A result other than -1 also proves that m_pUIManager is set, so callers test the row alone
// before they use the manager.
int CTextCreateTool::DocumentRow() const
{
    int row = -1;
    if (!m_pUIManager || FAILED(m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row))) return -1;
    return row;
}

// The view of the running drag goes before the attached one. Without either the page is 0.
int CTextCreateTool::Page() const
{
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    int page = 0;
    if (view) view->GetCurrentPage(&page);
    return page;
}

// The base class is initialised first and its failure ends the call. A missing manager or settings
// group fails too, so the queries below always have a valid row.
HRESULT CTextCreateTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CCreateTool::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    int row = -1;
    const HRESULT found = m_pUIManager ? m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row) : E_UNEXPECTED;
    if (FAILED(found)) return found;
    LONG kind = 0;
    m_pUIManager->QueryItem(row, TEXTCREATE_TOOLBOX_ITEM, reinterpret_cast<LONG_PTR>(&kind));
    // Any stored value except 1 becomes 0, so the rest of the tool has just two kinds to handle.
    m_nKind = kind == 1 ? 1 : 0;
    m_hCursor = LoadCursorA(KmfGetResourceInstExt(),
                            MAKEINTRESOURCEA(m_nKind == 1 ? TEXTCREATE_CURSOR_ARTISTIC : TEXTCREATE_CURSOR_PARAGRAPH));
    DWORD state = 0;
    m_pUIManager->GetItemState(row, TEXTITEM_CONSTRAIN, &state);
    m_bConstrain = (state & 1u) ? TRUE : FALSE;
    return 0;
}

// Bits 1 and 16 stand for the fit-to-path item, bits 2 and 32 for the constrain item. If both
// groups are present, only fit-to-path is invoked.
HRESULT CTextCreateTool::SwitchItem(DWORD bit)
{
    const int row = DocumentRow();
    if (row == -1) return 0;
    if (bit & (1u | 16u)) {
        m_pUIManager->InvokeItem(row, TEXTITEM_FIT_TO_PATH);
        return 1;
    }
    if (bit & (2u | 32u)) {
        m_pUIManager->InvokeItem(row, TEXTITEM_CONSTRAIN);
        return 1;
    }
    return 0;
}

HRESULT CTextCreateTool::OnModifierDown(DWORD bit)
{
    return SwitchItem(bit);
}

// The release invokes the same item as the press, so an item that toggles is back in its earlier
// state once the key is up.
HRESULT CTextCreateTool::OnModifierUp(DWORD bit)
{
    return SwitchItem(bit);
}

// Returns 1 for commands that are not this tool's: another manager, another group or another item.
// Only the constrain item is taken, and it answers 0.
HRESULT CTextCreateTool::OnCommand(IUnknown*, IMorView*, IMorUIManager* ui, int group, int item)
{
    if (!ui || !m_pUIManager || !ktools::SameObject(ui, m_pUIManager)) return 1;
    int row = -1;
    const HRESULT found = m_pUIManager->FindGroup(GUID_DocumentSettingsGroup, &row);
    if (FAILED(found)) return found;
    if (group != row || item != TEXTITEM_CONSTRAIN) return 1;
    if (!m_bDragging) {
        m_bConstrain = !m_bConstrain;
        return 0;
    }
    // The marks are hidden while m_ptCurrent still holds the point they were drawn with, and shown
    // again once the new point is stored.
    CDragTool::OnHideMarks();
    m_bConstrain = !m_bConstrain;
    // Starts from the raw pointer position. The current point may already be snapped or
    // constrained, and switching the constraint off could not recover the real position from it.
    POINT p = m_ptRaw;
    OnMovePoint(&p);
    m_ptCurrent = p;
    CDragTool::OnShowMarks();
    return 0;
}

// A frame is drawn by the band base class. A baseline is drawn here as a line with a different
// handle at each end, so start and moving end can be told apart.
void CTextCreateTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* start, const POINT* current)
{
    if (!dc || !start || !current) return;
    if (m_nKind != 1) {
        CBandCreateTool::DrawFeedback(dc, mapper, start, current);
        return;
    }
    // Maps a copy, which leaves the caller's points in document coordinates.
    POINT p[2] = {*start, *current};
    if (mapper) mapper->MapPoints(p, p, 2, nullptr, nullptr, 0);
    MoveToEx(dc, p[0].x, p[0].y, nullptr);
    LineTo(dc, p[1].x, p[1].y);
    DrawHandle(dc, p[0], HANDLE_SQUARE7);
    DrawHandle(dc, p[1], HANDLE_SQUARE7_FILLED);
}

HRESULT CTextCreateTool::OnCancelDrag()
{
    return 0;
}

// Keeps the unsnapped point in m_ptRaw first, then replaces the start by the snapped one. If
// snapping is impossible or fails, the point stays as it came.
void CTextCreateTool::OnStartPoint(POINT* start)
{
    if (!start) return;
    m_ptRaw = *start;
    POINT snapped = *start;
    if (m_pDocument && m_pMapper && SUCCEEDED(m_pDocument->SnapPoint(m_pMapper, Page(), start, &snapped, nullptr, 0)))
        *start = snapped;
}

// Adjusts the point in place and reports it. OnCommand calls it again with m_ptRaw when the
// constraint changes during a drag, so it must give the same result for the same raw point and
// settings.
void CTextCreateTool::OnMovePoint(POINT* current)
{
    if (!current) return;
    m_ptRaw = *current;
    if (m_nKind == 1) {
        POINT out = *current;
        // A baseline snaps relative to its start point, because the constraint concerns the
        // direction between the two. A frame corner snaps by itself.
        SnapDragPoint(m_ptStart, *current, &out, m_bConstrain, m_pDocument, m_pMapper, Page());
        *current = out;
        // Measured after snapping, so the angle shown is that of the line that will be made.
        NotifyValue(nullptr, static_cast<float>(GetAngleDegrees(m_ptStart, *current)));
    } else {
        POINT snapped = *current;
        if (m_pDocument && m_pMapper &&
            SUCCEEDED(m_pDocument->SnapPoint(m_pMapper, Page(), current, &snapped, nullptr, 0)))
            *current = snapped;
    }
    NotifyPosition(nullptr, current->x, current->y);
    // The size keeps its sign: from x = 500 to x = 200 the width reported is -300.
    NotifySize(nullptr, current->x - m_ptStart.x, current->y - m_ptStart.y);
    NotifyDragStart(m_ptStart.x, m_ptStart.y);
    NotifyDragPoint(current->x, current->y);
}

// The end point goes through the same snapping as every move. The drag point is cleared
// afterwards, since OnMovePoint reports it once more.
void CTextCreateTool::OnEndPoint(POINT* end)
{
    OnMovePoint(end);
    ClearDragPoint();
}

// Settles where the path comes from (an object under a click, or a new straight line), derives the
// four frame corners, and sends one text record holding frame, path and text style. From the click
// branch on, path is owned here and has to be freed on each way out that holds one.
HRESULT CTextCreateTool::OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end)
{
    if (!m_pDocument || !start || !end) return 0;
    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    const int page = Page();
    const int layer = DocumentActiveLayer();
    const int row = DocumentRow();
    DWORD state = 0;
    if (row != -1) m_pUIManager->GetItemState(row, TEXTITEM_FIT_TO_PATH, &state);
    const bool fit = (state & 1u) != 0;
    // Reset so that the answer for the first item cannot pass for the second if the query writes
    // nothing.
    state = 0;
    if (row != -1) m_pUIManager->GetItemState(row, TEXTITEM_DELETE_PATH, &state);
    const bool deletePath = (state & 1u) != 0;
    // The baseline height: a fifth of the view's mean side.
    LONG baseline = 0;
    if (view && mapper) {
        RECT client{};
        view->GetClient(&client);
        POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
        // The client corners are mapped back to document units, and either axis may run the other
        // way, hence the absolute values. A view of 10000 by 6000 gives 16000 * 0.2 / 2 = 1600.
        mapper->MapPoints(corners, corners, 2, nullptr, nullptr, MAPF_INVERSE);
        baseline = static_cast<LONG>(
            (std::abs(double(corners[1].x) - corners[0].x) + std::abs(double(corners[1].y) - corners[0].y)) * 0.2 / 2);
    }
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    if (FAILED(transfer = m_pDocument) || !transfer) return 0;

    const bool click = IsNearInView(*start, *end, mapper, 5) != 0;
    tagMEGAPACK* path = nullptr;
    tagOBJECTDATA hit{};
    bool fromObject = false;
    LONG width = 0, height = 0;
    if (click) {
        if (m_nKind == 1 && fit) {
            POINT tolerance{4, 4};
            // Turns 4 view units into a document length, so the hit tolerance stays the same on
            // screen at every zoom.
            if (mapper) mapper->MapPoints(&tolerance, &tolerance, 1, nullptr, nullptr, MAPF_INVERSE | MAPF_LENGTHS);
            CInterfacePtr<IUnknown, IID_IUnknown> unknown;
            IMorObject* object = nullptr;
            // The hit must be exactly S_OK, as S_FALSE would also pass SUCCEEDED. The hit record
            // is kept, because the source object may be deleted through it at the end.
            if (m_pDocument->HitTest(end, std::abs(tolerance.x), page, 120, &hit, nullptr) == S_OK && hit.pObject &&
                SUCCEEDED(m_pDocument->GetObject(&hit, &unknown.m_p)) && unknown &&
                SUCCEEDED(unknown->QueryInterface(IID_IMorObject, reinterpret_cast<void**>(&object))) && object) {
                DWORD size = 0;
                // The outline follows a 68-byte header, so a size of 68 or less has no path in it.
                if (object->IsDataKindSupported(OBJREC_OUTLINE, 0) == S_OK &&
                    SUCCEEDED(object->GetDataSize(OBJREC_OUTLINE, &size, TRUE)) && size > 68) {
                    // Rounded up to whole words plus one spare: 70 bytes need 18 words and get 19.
                    // A DWORD buffer also gives the header its alignment.
                    std::vector<DWORD> item((size + 3) / 4 + 1, 0);
                    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(item.data());
                    if (SUCCEEDED(object->GetData(OBJREC_OUTLINE, size, head, TRUE))) {
                        auto* pack = reinterpret_cast<tagMEGAPACK*>(reinterpret_cast<BYTE*>(item.data()) + 68);
                        // The pack is checked against the bytes that really follow the header. It
                        // is then duplicated, because the buffer ends with this block while the
                        // path is needed until the record is sent.
                        if (mpplMegaPackValidateBlock(pack, size - 68)) path = mpplMegaPackDuplicate(pack);
                    }
                }
                object->Release();
            }
            fromObject = path != nullptr;
        }
        // Reached by a click that found no usable outline, for either kind. The dialog then
        // supplies the frame size.
        if (!path) {
            CInterfacePtr<IMorUIManager, IID_IMorUIManager> global;
            global.m_p = KmfGetGlobalUIManager(FALSE); // the call hands over its reference
            int settings = -1;
            LONG answer = 0;
            if (global && SUCCEEDED(global->FindGroup(GUID_AppSettingsGroup, &settings))) {
                global->ExecuteItem(settings, TEXTDLG_FRAME, 0, 0);
                global->QueryItem(settings, TEXTDLG_FRAME, reinterpret_cast<LONG_PTR>(&answer));
            }
            // The answer stays 0 when the settings group is missing, so that case ends like a
            // cancelled dialog. No path or context exists yet, and nothing has to be freed.
            if (answer != 1) {
                m_bKeepOnce = TRUE;
                return 0;
            }
            global->QueryItem(settings, TEXTDLG_WIDTH, reinterpret_cast<LONG_PTR>(&width));
            global->QueryItem(settings, TEXTDLG_HEIGHT, reinterpret_cast<LONG_PTR>(&height));
        }
    }
    void* context = nullptr;
    if (FAILED(transfer->CreateContextToDocument(&context))) {
        mpplMegaPackFree(path);
        return 0;
    }
    POINT p[4];
    if (fromObject) {
        RECT box{};
        CMegaPackView lines(path);
        if (lines.ok()) GetMPPLineBoundRect(lines.get(), &box, 0);
        // The top edge of the path's bounding box serves as the baseline, and the frame is raised
        // from it by the computed height.
        p[0] = POINT{box.left, box.top};
        p[1] = POINT{box.right, box.top};
        RaiseBaseline(p, baseline);
    } else if (click) {
        // Each side falls back by itself: a width of 50000 with a height of 0 gives 50000 by
        // 76200.
        const LONG w = width ? width : kDefaultFrame, h = height ? height : kDefaultFrame;
        UprightFrame(*end, POINT{end->x + w, end->y + h}, p);
    } else if (m_nKind == 1) {
        p[0] = *start;
        p[1] = *end;
        RaiseBaseline(p, baseline);
    } else {
        UprightFrame(*start, *end, p);
    }
    // Without an outline to follow, the text gets a path of one straight line from P0 to P1. The
    // line must be assigned its two points before the point and type arrays are fetched.
    if (!path) {
        path = mpplMegaPackAlloc(1, 2);
        if (path) {
            mpplMegaPackAlloc_AssignPline(path, 0, 2);
            POINT* points = mpplMegaPackLinePoints(path, 0);
            INT* types = mpplMegaPackLineTypes(path, 0);
            points[0] = p[0];
            points[1] = p[1];
            types[0] = MPT_LINE;
            types[1] = MPT_END;
        }
    }
    const DWORD flags = m_nKind == 1 ? 0x20000000u : 0x80000000u;
    LONG position[9] = {36, 1, 0, 0, 0, 0, -1, page, layer};
    transfer->TransferRecord(position, 6, context);
    LONG font = -1, paragraph = -1, text = -1;
    // The order matters: the paragraph style is built on the font and the text style on the
    // paragraph, each taking the number the step before returned.
    styleTransportFontFromUI(&font, m_pDocument, context, 6);
    styleTransportParagrapFromUI(&paragraph, m_pDocument, context, 6, font);
    styleTransportText(&text, transfer, context, 6, nullptr, paragraph);
    KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(kCreateTextStep));
    if (path) {
        const DWORD s = path->cbSize;
        // Layout: 72 bytes of header, frame and flags, then the path of s bytes, one style
        // reference and its kind. With s = 100 the record has 180 bytes, the reference at 172 and
        // the kind at 176.
        std::vector<DWORD> record((s + 80 + 3) / 4, 0);
        auto* bytes = reinterpret_cast<BYTE*>(record.data());
        auto* words = reinterpret_cast<LONG*>(bytes);
        words[0] = static_cast<LONG>(s + 80);
        words[1] = OBJREC_TEXT;
        words[3] = 1;
        words[4] = static_cast<LONG>(s + 72);
        words[5] = static_cast<LONG>(s + 76);
        words[6] = -1;
        // Width and height are side lengths and not coordinate differences, because a baseline may
        // run at any angle: sides of 300 and 400 give 500.
        words[7] = static_cast<LONG>(std::hypot(double(p[1].x) - p[0].x, double(p[1].y) - p[0].y));
        words[8] = static_cast<LONG>(std::hypot(double(p[3].x) - p[0].x, double(p[3].y) - p[0].y));
        std::memcpy(bytes + 36, p, sizeof p);
        *reinterpret_cast<DWORD*>(bytes + 68) = flags;
        std::memcpy(bytes + 72, path, s);
        auto* copy = reinterpret_cast<tagMEGAPACK*>(bytes + 72);
        if (mpplMegaPackValidate(copy)) {
            // The path in the frame's own space.
            tagTEXTPLACEMENT placement{};
            // Reads the frame from the record itself, so the sizes, corners and flags above must
            // be filled in first. Only the copy inside the record is transformed.
            textPreparePlacement(&placement, reinterpret_cast<tagMORTRANSPORTHEADER*>(bytes));
            tagTRANSFORMMATRIX2D inverse{};
            textPrepareInvFrameMatrix(&placement, &inverse);
            CMegaPackView lines(copy);
            if (lines.ok()) mtTransformMegalineInplace(lines.get(), &inverse);
        }
        words[(s + 72) / 4] = text;
        words[(s + 76) / 4] = 6;
        transfer->TransferRecord(bytes, 6, context);
    }
    transfer->FreeTransferContext(context);
    // Deleted before tracking stops, so adding the text and removing its source path form one undo
    // step. A line made here has no source object, whatever the setting says.
    if (deletePath && fromObject) m_pDocument->DeleteObjects(&hit, 1);
    KmfUndoStopTracking(m_pDocument);
    mpplMegaPackFree(path);
    if (row != -1) m_pUIManager->InvokeItem(row, TEXTITEM_AFTER_CREATION);
    m_bCommand3 = TRUE;
    return 0;
}
