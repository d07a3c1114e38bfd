// The grid and guideline settings the document object changes, snapping to them, and the
// painters of grid dots, grid lines and guidelines.
#include "kmf/render/grid.h"

#include <cstdint>

#include "kmf/document/doc_page.h"
#include "kmf/document/guideline.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"

namespace {

constexpr DWORD kTypeMask = GRID_DOTS | GRID_LINES;
constexpr LONG kMinDevicePitch = 4; // pixels between drawn grid points

// Translates the grid's own type flags into the views' draw state bits; the two sets of constants
// must not be mixed.
DWORD TypeBits(DWORD type)
{
    DWORD bits = 0;
    if (type & GRID_DOTS) bits |= DRAWSTATE_GRID_DOTS;
    if (type & GRID_LINES) bits |= DRAWSTATE_GRID_LINES;
    return bits;
}

// Callers may pass null views or an empty mask; both are ignored, here and in ClearBits.
void SetBits(IMorDocumentViews* views, DWORD bits)
{
    if (views && bits) views->SetDrawStateBits(bits);
}

void ClearBits(IMorDocumentViews* views, DWORD bits)
{
    if (views && bits) views->ClearDrawStateBits(bits);
}

bool Visible(const tagGRIDDATA* grid)
{
    return (grid->dwFlags & GRID_VISIBLE) != 0;
}

// The callers hold the read lock on pages while they look up and use the list. Page 0 is the
// master page. A negative page, an absent node or a node without data gives null.
CGuidelineList* GuidelinesOf(CStdServer* pages, int page)
{
    if (!pages || page < 0) return nullptr;
    CStdNode* node = pages->GetNode(static_cast<unsigned>(page));
    auto* data = node ? static_cast<CDocPage*>(node->m_pData) : nullptr;
    return data ? data->GetGuidelines() : nullptr;
}

// The grid's device pitch at the display step, and its pitch in document
// units; false when the points would lie closer than kMinDevicePitch.
bool GridPitch(const tagGRIDDATA* grid, IMorMapper* mapper, LONG displayStep, int64_t* a, int64_t* b)
{
    if (!grid || !mapper || displayStep < 1 || grid->nStepX <= 0 || grid->nStepY <= 0) return false;
    // The steps are mapped as lengths, not as positions.
    POINT step{grid->nStepX, grid->nStepY};
    POINT device{};
    if (FAILED(mapper->MapPoints(&step, &device, 1, nullptr, nullptr, MAPF_LENGTHS))) return false;
    // A mapped step may be negative, so its size is compared. Widening before negating keeps the
    // smallest LONG from overflowing.
    const int64_t dx = device.x < 0 ? -int64_t{device.x} : device.x;
    const int64_t dy = device.y < 0 ? -int64_t{device.y} : device.y;
    // One axis that is too dense suppresses the whole grid. A step of 2 pixels is refused at
    // display step 1 but accepted at display step 2, where the points are 4 pixels apart.
    if (dx * displayStep < kMinDevicePitch || dy * displayStep < kMinDevicePitch) return false;
    *a = int64_t{grid->nStepX} * displayStep;
    *b = int64_t{grid->nStepY} * displayStep;
    return true;
}

// Finds a grid position before the edge, less than two pitches away. With origin 0 and pitch 10,
// edge 25 gives 25 - 10 - 5 = 10, and edge -25 gives -25 - 10 + 5 = -30. Taking off a whole pitch
// keeps the result below the edge even when the remainder is negative. The pitch must be positive,
// which GridPitch ensures.
int64_t FirstLine(LONG edge, LONG origin, int64_t pitch)
{
    return edge - pitch - (int64_t{edge} - origin) % pitch;
}

// The mapper must not be null: gridSnapPoint tests it first, and the painters come here after
// GridPitch has.
POINT Origin(IMorMapper* mapper)
{
    POINT origin{};
    mapper->GetOrigin(&origin);
    return origin;
}

LONG Clamp32(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<LONG>(v);
}

} // namespace

// ---- grid settings -------------------------------------------------------------------------------------------------

void gridInitDefaults(tagGRIDDATA* grid)
{
    // GRID_VISIBLE is left out, so a new grid starts hidden. It doesn't snap yet either, because
    // gridSnapPoint asks for both flags.
    if (!grid) return;
    *grid = {GRID_DOTS | GRID_SNAP, 10000, 10000, 1, 1};
}

// Touches just the bits of the current type. Bits left over from a former type are cleared by
// gridSetType.
void gridApplyViewFlags(const tagGRIDDATA* grid, IMorDocumentViews* views)
{
    if (!grid) return;
    const DWORD bits = TypeBits(grid->dwFlags);
    if (Visible(grid))
        SetBits(views, bits);
    else
        ClearBits(views, bits);
}

void gridSetVisible(tagGRIDDATA* grid, IMorDocumentViews* views, int visible)
{
    if (!grid || (visible != 0) == Visible(grid)) return;
    if (visible)
        grid->dwFlags |= GRID_VISIBLE;
    else
        grid->dwFlags &= ~GRID_VISIBLE;
    // The flag has to be stored first, because this call reads it to choose between setting and
    // clearing.
    gridApplyViewFlags(grid, views);
}

void gridSetType(tagGRIDDATA* grid, IMorDocumentViews* views, unsigned type)
{
    if (!grid) return;
    type &= kTypeMask;
    if ((grid->dwFlags & kTypeMask) == type) return;
    grid->dwFlags = (grid->dwFlags & ~kTypeMask) | type;
    // A hidden grid merely remembers its type; gridSetVisible passes it on to the views later.
    if (!Visible(grid)) return;
    const DWORD now = TypeBits(type);
    SetBits(views, now);
    // Clears whichever type bit the new type lacks: going from dots to lines sets the lines bit
    // above and clears the dots bit here.
    ClearBits(views, (DRAWSTATE_GRID_DOTS | DRAWSTATE_GRID_LINES) & ~now);
}

void gridSetStep(tagGRIDDATA* grid, IMorDocumentViews* views, LONG x, LONG y)
{
    if (!grid || (grid->nStepX == x && grid->nStepY == y)) return;
    const DWORD type = grid->dwFlags & kTypeMask;
    // With nothing of the grid on screen, storing the step is enough.
    if (!views || !Visible(grid) || type == 0) {
        grid->nStepX = x;
        grid->nStepY = y;
        return;
    }
    // Applies when dots are the sole type. A grid with dots and lines together takes the full
    // redraw below.
    if (type == GRID_DOTS) {
        // The old dots are erased (XOR) before the new ones are drawn.
        views->ClearDrawStateBits(DRAWSTATE_GRID_DOTS);
        grid->nStepX = x;
        grid->nStepY = y;
        views->SetDrawStateBits(DRAWSTATE_GRID_DOTS);
        return;
    }
    // Grid lines are painted with an ordinary pen, so drawing them again can't erase them and the
    // views must be redrawn.
    grid->nStepX = x;
    grid->nStepY = y;
    views->RedrawAll();
}

void gridSetDisplayStep(tagGRIDDATA* grid, IMorDocumentViews* views, LONG step)
{
    if (!grid || grid->nDotStep == step) return;
    if (views && Visible(grid) && (grid->dwFlags & GRID_DOTS)) {
        // The dots must be erased while nDotStep still has its old value; with the new one the XOR
        // pass would hit other points and leave the old dots behind. Lines depend on nLineStep, so
        // their bit is not touched.
        views->ClearDrawStateBits(DRAWSTATE_GRID_DOTS);
        grid->nDotStep = step;
        views->SetDrawStateBits(DRAWSTATE_GRID_DOTS);
        return;
    }
    grid->nDotStep = step;
}

void gridSetOption(tagGRIDDATA* grid, IMorDocumentViews* views, LONG lineStep)
{
    if (!grid) return;
    grid->nLineStep = lineStep;
    // Dots don't use the line step, so a grid without visible lines needs no redraw.
    if (views && Visible(grid) && (grid->dwFlags & GRID_LINES)) views->RedrawAll();
}

// ---- snapping ------------------------------------------------------------------------------------------------------

LONG snapToGridLine(LONG origin, LONG step, LONG value, LONG* remainder)
{
    // A step without a positive size defines no grid, so the value comes back unchanged.
    if (step <= 0) {
        if (remainder) *remainder = 0;
        return value;
    }
    const int64_t s = step;
    const int64_t h = s / 2;
    // Taken in 64 bits, since the distance between two LONG values can exceed 32 bits.
    const int64_t d = int64_t{value} - origin;
    int64_t rest;
    int64_t result;
    // At or beyond the origin, with origin 0 and step 10: 24 gives a rest of 19 % 10 = 9 and 24 +
    // 5 - 9 = 20, while 25 gives a rest of 0 and 30.
    if (value >= origin) {
        // Values less than half a step from the origin need their own case, because d - h is
        // negative there and % keeps the sign: 3 would give 3 + 5 + 2 = 10 instead of 0.
        if ((d + h) / s == 0) {
            rest = -d;
            result = origin;
        } else {
            rest = (d - h) % s;
            result = value + h - rest;
        }
    } else {
        // The mirror image for values below the origin, needed because integer division cuts
        // toward zero. With step 10, -25 gives a rest of 0 and -30, so halves move away from the
        // origin on both sides.
        if ((d - h) / s == 0) {
            rest = -d;
            result = origin;
        } else {
            rest = (d + h) % s;
            result = value - h - rest;
        }
    }
    if (remainder) *remainder = Clamp32(rest);
    return Clamp32(result);
}

int gridSnapPoint(const tagGRIDDATA* grid, IMorMapper* mapper, const POINT* in, POINT* out, LONG* remainderX,
                  LONG* remainderY, int snapX, int snapY)
{
    if (!grid || !in || !out) return 0;
    // An invisible grid doesn't attract points, even with snapping on. On a return of 0 the
    // outputs are left as they were.
    if ((grid->dwFlags & (GRID_SNAP | GRID_VISIBLE)) != (GRID_SNAP | GRID_VISIBLE)) return 0;
    const POINT origin = mapper ? Origin(mapper) : POINT{};
    // Working on a copy lets in and out be the same point. An axis that isn't to snap keeps its
    // coordinate and reports a remainder of 0, and the call still returns 1.
    POINT result = *in;
    LONG rx = 0, ry = 0;
    if (snapX) result.x = snapToGridLine(origin.x, grid->nStepX, in->x, &rx);
    if (snapY) result.y = snapToGridLine(origin.y, grid->nStepY, in->y, &ry);
    *out = result;
    if (remainderX) *remainderX = rx;
    if (remainderY) *remainderY = ry;
    return 1;
}

// ---- guidelines and the settings' view bits ------------------------------------------------------------------------

void guidelinesInitDefaults(tagDOCUMENTSETTINGS* settings)
{
    if (!settings) return;
    // Other display bits are kept. Master guidelines get their snap bit but not their shown bit,
    // and guidelinesSnapPoint needs both.
    settings->dwDisplay |= DOCDISP_GUIDES_SHOWN | DOCDISP_GUIDES_SNAP | DOCDISP_MASTERGUIDES_SNAP;
    settings->nSnapRange = 10;
}

void guidelinesApplyViewFlags(const tagDOCUMENTSETTINGS* settings, IMorDocumentViews* views)
{
    if (!settings || !views) return;
    // Each view bit goes into exactly one of the two masks, so the views end up matching the
    // settings whatever they showed before.
    DWORD set = 0, clear = 0;
    (settings->dwDisplay & DOCDISP_GUIDES_SHOWN ? set : clear) |= DRAWSTATE_GUIDES;
    (settings->dwDisplay & DOCDISP_MASTERGUIDES_SHOWN ? set : clear) |= DRAWSTATE_MASTER_GUIDES;
    SetBits(views, set);
    ClearBits(views, clear);
}

namespace {

// Does nothing when the bit already has the wanted state, so the views hear of real changes only.
// Null views still let the setting be stored.
void SetDisplayBit(tagDOCUMENTSETTINGS* settings, IMorDocumentViews* views, DWORD bit, DWORD viewBit, int on)
{
    if (!settings || ((settings->dwDisplay & bit) != 0) == (on != 0)) return;
    if (on) {
        settings->dwDisplay |= bit;
        SetBits(views, viewBit);
    } else {
        settings->dwDisplay &= ~bit;
        ClearBits(views, viewBit);
    }
}

} // namespace

void guidelinesSetPageVisible(tagDOCUMENTSETTINGS* settings, IMorDocumentViews* views, int visible)
{
    SetDisplayBit(settings, views, DOCDISP_GUIDES_SHOWN, DRAWSTATE_GUIDES, visible);
}

void guidelinesSetMasterVisible(tagDOCUMENTSETTINGS* settings, IMorDocumentViews* views, int visible)
{
    SetDisplayBit(settings, views, DOCDISP_MASTERGUIDES_SHOWN, DRAWSTATE_MASTER_GUIDES, visible);
}

int guidelinesSnapPoint(const tagDOCUMENTSETTINGS* settings, IMorMapper* mapper, CStdServer* pages, int page,
                        const POINT* in, POINT* out, int* dx, int* dy)
{
    if (!settings || !pages) return 0;
    int snapped = 0;
    const DWORD flags = settings->dwDisplay;
    // One read lock covers both lookups and both Snap calls, and the single exit below releases
    // it.
    pages->LockForRead();
    // The master page's list is tried first, then the page's own list with the same in, out, dx
    // and dy. The result is 1 if either of them snapped.
    if ((flags & DOCDISP_MASTERGUIDES_SHOWN) && (flags & DOCDISP_MASTERGUIDES_SNAP))
        if (CGuidelineList* list = GuidelinesOf(pages, 0))
            snapped |= list->Snap(mapper, in, out, dx, dy, settings->nSnapRange) ? 1 : 0;
    // A page's own guidelines never snap on the master page itself.
    if ((flags & DOCDISP_GUIDES_SHOWN) && (flags & DOCDISP_GUIDES_SNAP) && page != 0)
        if (CGuidelineList* list = GuidelinesOf(pages, page))
            snapped |= list->Snap(mapper, in, out, dx, dy, settings->nSnapRange) ? 1 : 0;
    pages->Unlock();
    return snapped;
}

void settingsApplyViewFlags(const tagDOCUMENTSETTINGS* settings, IMorDocumentViews* views)
{
    if (!settings || !views) return;
    DWORD set = 0, clear = 0;
    (settings->dwDisplay & DOCDISP_FRAME_SHOWN ? set : clear) |= DRAWSTATE_FRAME;
    (settings->dwDisplay & DOCDISP_MASTER_SHOWN ? set : clear) |= DRAWSTATE_MASTER;
    static const struct {
        DWORD mark;
        DWORD view;
    } kMarks[] = {{0x1, DRAWSTATE_REGMARKS},
                  {0x2, DRAWSTATE_CROPMARKS},
                  {0x4, DRAWSTATE_DOCINFO},
                  {0x8, DRAWSTATE_DATETIME},
                  {0x10, DRAWSTATE_COLORBAR}};
    // A master switch over the single marks: with dwMarks 0x5 it lets the registration marks and
    // document info through and clears the other three, and when it is off all five are cleared.
    const bool marks = (settings->dwDisplay & DOCDISP_MARKS_SHOWN) != 0;
    for (const auto& m : kMarks) (marks && (settings->dwMarks & m.mark) ? set : clear) |= m.view;
    views->SetDrawStateBits(set);
    views->ClearDrawStateBits(clear);
}

// ---- painters ------------------------------------------------------------------------------------------------------

void drawGridDots(const tagGRIDDATA* grid, HDC dc, IMorMapper* mapper, const RECT* area)
{
    int64_t a = 0, b = 0;
    // GridPitch rejects a null grid, but its display step is read before the call, hence the test
    // here. It also rejects a null mapper, so the mapper can be used from here on.
    if (!dc || !area || !GridPitch(grid, mapper, grid ? grid->nDotStep : 0, &a, &b)) return;
    const POINT origin = Origin(mapper);
    // The dots are anchored to the mapper's origin rather than to the area, so a later pass over
    // another area meets the same points, as erasing by XOR requires.
    const int64_t x0 = FirstLine(area->left, origin.x, a);
    const int64_t y0 = FirstLine(area->top, origin.y, b);
    // Each dot is a one-pixel line: lines honour the XOR mode (pixels set
    // one by one do not), so drawing the dots again erases them.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int oldMode = SetROP2(dc, R2_XORPEN);
    POINT previous{};
    GetCurrentPositionEx(dc, &previous);
    // Runs one pitch past the edge, so points at the border are covered. The 64-bit counters can
    // pass the LONG range and still end the loop.
    for (int64_t y = y0; y < int64_t{area->bottom} + b; y += b)
        for (int64_t x = x0; x < int64_t{area->right} + a; x += a) {
            POINT p{Clamp32(x), Clamp32(y)};
            POINT d{};
            mapper->MapPoints(&p, &d, 1, nullptr, nullptr, 0);
            MoveToEx(dc, d.x, d.y, nullptr);
            // LineTo leaves out its end point, so this sets the single pixel at d.
            LineTo(dc, d.x + 1, d.y);
        }
    MoveToEx(dc, previous.x, previous.y, nullptr);
    SetROP2(dc, oldMode);
    // The pen must leave the DC before it can be deleted.
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void drawGridLines(const tagGRIDDATA* grid, HDC dc, IMorMapper* mapper, const RECT* area)
{
    int64_t a = 0, b = 0;
    if (!dc || !area || !GridPitch(grid, mapper, grid ? grid->nLineStep : 0, &a, &b)) return;
    const POINT origin = Origin(mapper);
    const int64_t x0 = FirstLine(area->left, origin.x, a);
    const int64_t y0 = FirstLine(area->top, origin.y, b);
    // The area is mapped once for the ends of the lines; each line then needs just its own
    // position mapped.
    RECT device{};
    mapper->MapRects(area, &device, 1, nullptr, nullptr, 0);
    // Width 0 gives a pen one pixel wide under any DC transform.
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(0xE0, 0xE0, 0xE0));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    POINT previous{};
    GetCurrentPositionEx(dc, &previous);
    for (int64_t x = x0; x < int64_t{area->right} + a; x += a) {
        POINT p{Clamp32(x), area->top};
        POINT d{};
        mapper->MapPoints(&p, &d, 1, nullptr, nullptr, 0);
        MoveToEx(dc, d.x, device.top, nullptr);
        LineTo(dc, d.x, device.bottom);
    }
    for (int64_t y = y0; y < int64_t{area->bottom} + b; y += b) {
        POINT p{area->left, Clamp32(y)};
        POINT d{};
        mapper->MapPoints(&p, &d, 1, nullptr, nullptr, 0);
        MoveToEx(dc, device.left, d.y, nullptr);
        LineTo(dc, device.right, d.y);
    }
    MoveToEx(dc, previous.x, previous.y, nullptr);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

namespace {

// Draws the one guideline given, or the whole list if that is null. The read lock is held until
// drawing is done, because the list belongs to the page.
void DrawList(CStdServer* pages, int page, CStdNode* one, HDC dc, IMorMapper* mapper, const RECT* area, int master)
{
    if (!pages || !dc) return;
    pages->LockForRead();
    if (CGuidelineList* list = GuidelinesOf(pages, page)) {
        // In this mode a second drawing of the same guideline restores the pixels beneath it.
        const int oldMode = SetROP2(dc, R2_NOTXORPEN);
        if (one)
            list->DrawOne(one, dc, mapper, area, master);
        else
            list->Draw(dc, mapper, area, master);
        SetROP2(dc, oldMode);
    }
    pages->Unlock();
}

} // namespace

void drawPageGuidelines(CStdServer* pages, int page, HDC dc, IMorMapper* mapper, const RECT* area)
{
    // Page 0 is the master page, whose guidelines are drawn by drawMasterGuidelines with the
    // master argument set.
    if (page == 0) return;
    DrawList(pages, page, nullptr, dc, mapper, area, 0);
}

void drawMasterGuidelines(CStdServer* pages, HDC dc, IMorMapper* mapper, const RECT* area)
{
    DrawList(pages, 0, nullptr, dc, mapper, area, 1);
}

void drawSingleGuideline(CStdServer* pages, int page, CStdNode* guideline, HDC dc, IMorMapper* mapper, const RECT* area,
                         int master)
{
    // Without this test a null guideline would make DrawList draw the page's whole list.
    if (!guideline) return;
    DrawList(pages, page, guideline, dc, mapper, area, master);
}
