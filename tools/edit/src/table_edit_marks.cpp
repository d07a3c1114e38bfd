// The table edit tool's marks: the header strips with their labels, the
// selection highlight, the active-cell frame and the drag feedback.
#include "kedit/table_edit_tool.h"

#include "kedit/text_editor_tool.h"
#include "kmf/interfaces/text_styles.h"

#include "edit_cursors.h"
#include "table_edit_shared.h"
#include "kmf/document/table_data.h"
#include "kmf/document/undo.h"
#include "kmf/exchange/data_object.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/geometry/line_geometry.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/text_placement.h"
#include "kmf/runtime/ds_list.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "kmf/text/text_data.h"
#include "win/codepage.h"
#include "win/hglobal_storage.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/ole.h"
#include "win/user.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace ktable;

// ---- marks --------------------------------------------------------------------------------------

void CTableEditTool::GetColumnLabel(int index, char* out, int size)
{
    // Builds the label from its last letter backwards, then reverses it. Index 22 gives W, 23
    // gives AA, 46 gives BA and 551 gives WW; at 552 the prefix index is 23, itself AA, so the
    // label is AAA.
    if (!out || size <= 0) return;
    if (index < 0) index = 0;
    // Letters A to W; past the two-letter labels the prefix is a label itself.
    char buffer[16];
    int n = 0;
    buffer[n++] = static_cast<char>('A' + index % 23);
    index = index / 23 - 1;
    // The - 1 is needed because a prefix of A counts as 0, not as absent; a negative index means
    // no prefix is left.
    while (index >= 0 && n < 15) {
        buffer[n++] = static_cast<char>('A' + index % 23);
        index = index / 23 - 1;
    }
    // A short buffer keeps the leading letters and still gets its terminator; a size of 1 gives an
    // empty string.
    int w = 0;
    while (n > 0 && w + 1 < size) out[w++] = buffer[--n];
    out[w] = 0;
}

void CTableEditTool::DrawPart(HDC dc, IMorMapper* mapper, int mode, int row, int column, int kind)
{
    // Paints one highlight piece by kind: 0 is nothing, 1 a fill, 2 a frame. White is XORed onto
    // the page, so painting the same piece a second time removes it, which is how SyncHighlight
    // erases.
    if (!dc || !tableData || kind == 0) return;
    POINT q[4];
    switch (mode) {
    case TABLEHIT_ROW_HEADER: GetTableRect(mapper, Block(), Frame(), row, 0, row, 0, TABLERECT_ROWS, q); break;
    case TABLEHIT_COLUMN_HEADER:
        GetTableRect(mapper, Block(), Frame(), 0, column, 0, column, TABLERECT_COLUMNS, q);
        // The header box only: from the outer edge to the table's top edge.
        {
            POINT m[8];
            MapMainPoints(mapper, m, nullptr);
            std::vector<double> fr, fc;
            LineFractions(fr, fc);
            q[3] = Lerp(m[0], m[1], fc[column]);
            q[2] = Lerp(m[0], m[1], fc[column + 1]);
        }
        break;
    case TABLEHIT_CORNER: std::memcpy(q, Frame(), sizeof q); break;
    default: GetTableRect(mapper, Block(), Frame(), row, column, row, column, TABLERECT_CELLS, q); break;
    }
    if (mode == TABLEHIT_ROW_HEADER) {
        // The quad is cut back to the header box, as for columns. If it reached over the row's
        // cells, their own XOR fill would cancel it there. The fractions at row and row + 1 are
        // the two ends of the row.
        POINT m[8];
        MapMainPoints(mapper, m, nullptr);
        std::vector<double> fr, fc;
        LineFractions(fr, fc);
        q[1] = Lerp(m[0], m[5], fr[row]);
        q[2] = Lerp(m[0], m[5], fr[row + 1]);
    }
    const int rop = SetROP2(dc, R2_XORPEN);
    if (kind == 2) {
        // The null brush leaves the inside of the frame untouched. The pen is deselected before
        // DeleteObject, since GDI does not delete a pen that is still in a device context.
        HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
        HGDIOBJ oldP = SelectObject(dc, pen);
        HGDIOBJ oldB = SelectObject(dc, GetStockObject(NULL_BRUSH));
        FillQuad(dc, mapper, q);
        SelectObject(dc, oldB);
        SelectObject(dc, oldP);
        DeleteObject(pen);
    } else {
        // Without a pen there is no outline, which would otherwise be inverted twice along the
        // edge two neighbouring cells share.
        HGDIOBJ oldP = SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldB = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        FillQuad(dc, mapper, q);
        SelectObject(dc, oldB);
        SelectObject(dc, oldP);
    }
    SetROP2(dc, rop);
}

// Paints a single part outside the bookkeeping of SyncHighlight. The cell that was framed last
// counts like the active one, so a frame can be taken off with the shape it was drawn in; plain
// asks for a fill regardless.
void CTableEditTool::DrawSelectionPart(HDC dc, int mode, IMorMapper* mapper, int row, int column, BOOL plain)
{
    if (!dc) return;
    int kind = 1;
    if (mode == TABLEHIT_CELL && !plain &&
        ((row == activeRow && column == activeColumn) || (row == frameRow && column == frameColumn)))
        kind = 2;
    DrawPart(dc, mapper, mode, row, column, kind);
}

// The highlight the flags call for, as the marks draw it: the whole table
// as one piece (its cells then are not filled again), the active cell
// framed, every other selected cell and header box filled.
void CTableEditTool::SyncHighlight(HDC dc, IMorMapper* mapper)
{
    if (!tableData) return;
    const int rows = Rows(), cols = Columns();
    // The shown arrays record the kind last painted for each part. A change XORs the old kind away
    // and the new one on, and an unchanged part is not touched. A cell that stops being active but
    // stays selected goes from 2 to 1: its frame is erased, then its fill is drawn.
    auto toggle = [&](BYTE& shown, BYTE want, int mode, int i, int j) {
        if (shown == want) return;
        DrawPart(dc, mapper, mode, i, j, shown);
        DrawPart(dc, mapper, mode, i, j, want);
        shown = want;
    };
    for (int i = 0; i < rows; ++i) toggle(shownRows[i], rowFlags[i].Selected() ? 1 : 0, TABLEHIT_ROW_HEADER, i, 0);
    for (int j = 0; j < cols; ++j)
        toggle(shownColumns[j], columnFlags[j].Selected() ? 1 : 0, TABLEHIT_COLUMN_HEADER, 0, j);
    // One XOR of the full frame serves both to switch this highlight on and to switch it off.
    if (shownWhole != wholeTableSelected) {
        DrawPart(dc, mapper, TABLEHIT_CORNER, 0, 0, 1);
        shownWhole = wholeTableSelected;
    }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            BYTE want = 0;
            // The active cell is tested first, so it is framed rather than filled even when its
            // flag is set, and it keeps its frame while the whole table is selected.
            if (i == activeRow && j == activeColumn)
                want = 2;
            else if (!wholeTableSelected && CellFlag(i, j).Selected())
                want = 1;
            toggle(shownCells[i * cols + j], want, TABLEHIT_CELL, i, j);
        }
}

HRESULT CTableEditTool::OnBeginDraw(HDC dc)
{
    // DrawFeedback draws its boundary line without choosing a pen, so it relies on the drawing
    // state set up here and ended in OnEndDraw.
    m_band.Begin(dc, PS_SOLID, 3);
    return 0;
}

void CTableEditTool::OnEndDraw(HDC dc)
{
    m_band.End(dc);
}

// Shows a drag in progress: a line for a row or column boundary, otherwise the selection as it
// grows. The start point is not used; the state comes from hitMode, the range end and the current
// pointer.
void CTableEditTool::DrawFeedback(HDC dc, IMorMapper* mapper, const POINT*, const POINT* current)
{
    if (!dc || !tableData || !current) return;
    POINT m[8];
    MapMainPoints(mapper, m, nullptr);
    const POINT* p = Frame();
    if (hitMode == TABLEHIT_ROW_BOUNDARY || hitMode == TABLEHIT_COLUMN_BOUNDARY) {
        // A line through the pointer parallel to the top (left) edge, from the
        // header's outer edge to the far edge of the table.
        const bool rows = hitMode == TABLEHIT_ROW_BOUNDARY;
        const POINT a0 = rows ? m[3] : m[3], a1 = rows ? m[4] : m[2];
        const POINT b0 = rows ? m[2] : m[4], b1 = rows ? m[1] : m[5];
        const double dx = rows ? double(p[1].x) - p[0].x : double(p[3].x) - p[0].x;
        const double dy = rows ? double(p[1].y) - p[0].y : double(p[3].y) - p[0].y;
        // Finds where the line through the pointer along (dx, dy) crosses the line l0-l1. With
        // direction (100, 0), pointer (40, 30) and an edge from (10, 0) to (10, 200), det is 20000
        // and t is -0.3, which gives (10, 30).
        auto meet = [&](POINT l0, POINT l1) {
            const double ex = double(l1.x) - l0.x, ey = double(l1.y) - l0.y;
            const double det = dx * ey - dy * ex;
            // Parallel lines have no crossing, so the pointer itself is used and the division by
            // zero is avoided.
            if (det == 0) return *current;
            const double t = ((double(l0.x) - current->x) * ey - (double(l0.y) - current->y) * ex) / det;
            return POINT{Round(current->x + t * dx), Round(current->y + t * dy)};
        };
        POINT line[2] = {meet(a0, a1), meet(b0, b1)};
        POINT v[2];
        MapQuad(mapper, line, v, 2);
        MoveToEx(dc, v[0].x, v[0].y, nullptr);
        LineTo(dc, v[1].x, v[1].y);
        return;
    }
    if (hitMode != TABLEHIT_CELL && hitMode != TABLEHIT_CORNER && hitMode != TABLEHIT_ROW_HEADER &&
        hitMode != TABLEHIT_COLUMN_HEADER)
        return;
    // A row header drag follows the row alone and a column header drag the column alone; the
    // ignored direction keeps its stored range end. Cells and the corner follow both.
    const bool wantRow = hitMode != TABLEHIT_COLUMN_HEADER, wantColumn = hitMode != TABLEHIT_ROW_HEADER;
    const int row = wantRow ? FindLineAtPoint(mapper, current->x, current->y, TABLEHIT_ROW_HEADER) : rangeEndRow;
    const int column =
        wantColumn ? FindLineAtPoint(mapper, current->x, current->y, TABLEHIT_COLUMN_HEADER) : rangeEndColumn;
    const bool changed = (wantRow && row != rangeEndRow) || (wantColumn && column != rangeEndColumn);
    // While the pointer stays on the same line or cell there is nothing new to show, unless
    // m_bOwnRedraw asks for the step anyway.
    if (!changed && !m_bOwnRedraw) return;
    // Read before the range end is overwritten below: -1 means no step has been taken yet, so this
    // one starts the selection, and later ones count as drag steps.
    const int remembered = wantColumn ? rangeEndColumn : rangeEndRow;
    highlightPhase = remembered == -1 ? 0x10000 : 0x20000;
    rangeEndRow = row;
    rangeEndColumn = column;
    UpdateSelectionHighlight(dc, mapper, row, column);
}

// Paints the marks from the bottom up: grey strips, raised boxes with their labels, selection
// highlight, corner dots and last the black outline. m holds the main points in document units and
// v the same points in view units.
void CTableEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !tableData || !ShowsEditedPage(view)) return;
    POINT m[8], v[8];
    MapMainPoints(mapper, m, v);
    // A table with no width or no height gets no marks at all.
    if (Length(m[0], m[1]) == 0 || Length(m[0], m[5]) == 0) return;
    ktools::CXorScope mix(dc);
    HGDIOBJ savedPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ savedBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    const POINT header[6] = {v[0], v[1], v[2], v[3], v[4], v[5]};
    Polygon(dc, header, 6);

    // One view pixel in document units, and the bevel steps across the strips.
    const POINT one{1, 1};
    POINT f{1, 1};
    // Without a mapper the step stays at one unit each way.
    if (mapper) mapper->MapPoints(&one, &f, 1, nullptr, nullptr, MAPF_INVERSE | MAPF_LENGTHS);
    const double fx = f.x, fy = f.y;
    double qx = 0, qy = 0, sx = 0, sy = 0;
    const double theta = m[0].y == m[1].y ? 0.0 : mrGetAngleRad(m[0], m[1]);
    OctantStep(theta, kTopSteps, fx, fy, &qx, &qy);
    double phi = m[0].y == m[3].y ? 0.0 : mrGetAngleRad(m[0], m[3]) - 4.712389;
    // OctantStep clamps its octant to 0 to 7, so a negative angle would end up in octant 0. With
    // the full turn added, -1 becomes about 5.28 and falls in octant 6.
    if (phi < 0) phi += 2 * kPi;
    OctantStep(phi, kLeftSteps, fx, fy, &sx, &sy);
    // Over the grey the strips are filled with, the bands come out in the
    // system's light and dark button colours.
    const COLORREF grey = RGB(192, 192, 192);
    // Under a not-XOR mix, grey combined with c ^ ~grey gives back c: for white the brush is
    // 0xC0C0C0, and ~(0xC0C0C0 ^ 0xC0C0C0) is white again. The mask removes the high byte that
    // ~grey sets, which is not part of an RGB value.
    auto bandBrush = [&](int index) { return CreateSolidBrush((GetSysColor(index) ^ ~grey) & 0xFFFFFF); };
    HBRUSH light = bandBrush(COLOR_BTNHIGHLIGHT), dark = bandBrush(COLOR_BTNSHADOW);
    std::vector<double> fr, fc;
    LineFractions(fr, fc);
    const int rows = Rows(), cols = Columns();
    // A raised box: light along its outer and leading edges, dark along the
    // inner and trailing ones. (a, b) the outer edge, (c, d) the inner.
    auto raised = [&](POINT a, POINT b, POINT c, POINT d, double ox, double oy, double lx, double ly) {
        // Band turns a step that points away from this centre, so the callers' signs for the steps
        // do not decide which side the bevel falls on.
        const POINT centre{(a.x + b.x + c.x + d.x) / 4, (a.y + b.y + c.y + d.y) / 4};
        SelectObject(dc, light);
        Band(dc, mapper, a, b, ox, oy, centre);
        Band(dc, mapper, a, d, lx, ly, centre);
        SelectObject(dc, dark);
        Band(dc, mapper, d, c, ox, oy, centre);
        Band(dc, mapper, b, c, lx, ly, centre);
    };
    // The corner box and the strips' outer bands.
    raised(m[3], m[6], m[0], m[7], qx, qy, sx, sy);
    HGDIOBJ blackPen = GetStockObject(BLACK_PEN);

    // Label fonts: 0.7 of the column header's height and of the average row.
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    // styles can stay null; the release at the end tests for that.
    m_pDocument->GetStyleTable(&styles.m_p);
    auto points = [](double units) { return units / 25400.0 * 72.0; };
    // A header 6350 units high is 18 points, which gives a 12.6 point font. Neither font goes
    // below 1 point, and the row font is never larger than the column font.
    const float columnSize = static_cast<float>(std::max(1.0, 0.7 * points(Length(m[1], m[2]))));
    const float rowSize =
        static_cast<float>(std::min<double>(columnSize, std::max(1.0, 0.7 * points(Length(m[0], m[5]) / rows))));
    // The labels are inked black by a fill of their own, given back with them.
    LONG columnFont = -1, rowFont = -1, ink = -1;
    // The fill comes first because both fonts take it as their colour. An id still at -1 was not
    // created and is not released later.
    styleCreateSolidFill(&ink, m_pDocument, RGB(0, 0, 0), STYLEREC_FILL, FALSE);
    styleCreateFont(&columnFont, m_pDocument, "Arial", 0, columnSize, KmfGetUserDefaultCharSet(), ink, -1, -1);
    styleCreateFont(&rowFont, m_pDocument, "Arial", 0, rowSize, KmfGetUserDefaultCharSet(), ink, -1, -1);
    IMorDrawContext* context = nullptr;
    // Without a view there is no context, and the strips are drawn without labels.
    if (view) view->GetDrawContext(&context, 13, dc);
    const int quadrant = GetQuadrant(mapper, Frame());
    auto label = [&](const char* text, LONG font, POINT origin, POINT across, POINT down) {
        if (!context || font == -1) return;
        WCHAR wide[32] = {};
        int n = 0;
        // Stops at 31 characters, which leaves the zero terminator in place. The cast through
        // unsigned char keeps codes above 127 from turning into negative values.
        for (; text[n] && n < 31; ++n) wide[n] = static_cast<WCHAR>(static_cast<unsigned char>(text[n]));
        tagTEXTPLACEMENT place{};
        place.dwFlags = 0x20000010;
        place.ptOrigin = origin;
        place.ptBaseEnd = across;
        place.ptHeightEnd = down;
        place.nWidth = Round(Length(origin, across));
        place.nHeight = Round(Length(origin, down));
        context->DrawText(&place, font, 9, wide);
    };
    // A header cell of a strip: raised, and closed by a black line at its
    // far side.
    const auto headerCell = [&](POINT outer0, POINT outer1, POINT inner0, POINT inner1, double ox, double oy, double lx,
                                double ly) {
        // The inner points are swapped so that the four corners run round the box, as raised
        // expects.
        raised(outer0, outer1, inner1, inner0, ox, oy, lx, ly);
        SelectObject(dc, blackPen);
        POINT line[2] = {outer1, inner1};
        POINT lv[2];
        MapQuad(mapper, line, lv, 2);
        MoveToEx(dc, lv[0].x, lv[0].y, nullptr);
        LineTo(dc, lv[1].x, lv[1].y);
        // The null pen goes back in at once, or the bands of the next box would be outlined in
        // black.
        SelectObject(dc, GetStockObject(NULL_PEN));
    };
    for (int i = 0; i < rows; ++i) {
        // Interpolating along both edges of the strip, rather than offsetting by a height, keeps
        // the boxes aligned with the rows when the table is rotated.
        const POINT outer0 = Lerp(m[7], m[4], fr[i]), outer1 = Lerp(m[7], m[4], fr[i + 1]);
        const POINT inner0 = Lerp(m[0], m[5], fr[i]), inner1 = Lerp(m[0], m[5], fr[i + 1]);
        headerCell(outer0, outer1, inner0, inner1, -sx, -sy, qx, qy);
        // A line of size 0 gets its box but no label.
        if (tableLine(Block(), i)->fSize != 0) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", i + 1);
            // In the other quadrants the baseline runs the opposite way, from the inner edge to
            // the outer, while the direction from one row to the next stays the same. The column
            // labels are turned in the same manner.
            if (quadrant == 0)
                label(text, rowFont, outer0, inner0, outer1);
            else
                label(text, rowFont, inner0, outer0, inner1);
        }
    }
    for (int j = 0; j < cols; ++j) {
        const POINT outer0 = Lerp(m[6], m[2], fc[j]), outer1 = Lerp(m[6], m[2], fc[j + 1]);
        const POINT inner0 = Lerp(m[0], m[1], fc[j]), inner1 = Lerp(m[0], m[1], fc[j + 1]);
        headerCell(outer0, outer1, inner0, inner1, -qx, -qy, sx, sy);
        // The block keeps its row lines first, so column j is line rows + j.
        if (tableLine(Block(), rows + j)->fSize != 0) {
            char text[16];
            GetColumnLabel(j, text, sizeof text);
            if (quadrant == 0)
                label(text, columnFont, outer0, outer1, inner0);
            else
                label(text, columnFont, outer1, outer0, inner1);
        }
    }
    if (context) context->Release();
    if (styles) {
        if (columnFont != -1) styles->ReleaseStyle(columnFont);
        if (rowFont != -1) styles->ReleaseStyle(rowFont);
        if (ink != -1) styles->ReleaseStyle(ink);
    }
    // raised leaves one of its brushes selected, so the saved brush has to go back before the two
    // are deleted.
    SelectObject(dc, savedBrush);
    DeleteObject(light);
    DeleteObject(dark);

    // The selection, the active-cell frame and the corner dots.
    std::fill(shownRows.begin(), shownRows.end(), 0);
    std::fill(shownColumns.begin(), shownColumns.end(), 0);
    std::fill(shownCells.begin(), shownCells.end(), 0);
    shownWhole = FALSE;
    SyncHighlight(dc, mapper);
    frameRow = activeRow;
    frameColumn = activeColumn;
    // The corner dots invert the cell colours beneath them.
    const int notXor = SetROP2(dc, R2_XORPEN);
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    SelectObject(dc, white);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            POINT q[4];
            // The corner is fetched in document units and mapped by itself. The one-pixel offsets
            // of the diamond are added after mapping, so the dot keeps its size at any zoom.
            GetTableRect(nullptr, Block(), Frame(), i, j, i, j, TABLERECT_CELLS, q);
            POINT c = q[2];
            MapQuad(mapper, &q[2], &c, 1);
            const POINT diamond[5] = {{c.x - 1, c.y}, {c.x, c.y - 1}, {c.x + 1, c.y}, {c.x, c.y + 1}, {c.x - 1, c.y}};
            Polyline(dc, diamond, 5);
        }
    // The earlier mix mode returns for the outline, which is drawn over the strips with a null
    // brush so that their contents stay visible.
    SetROP2(dc, notXor);
    SelectObject(dc, blackPen);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Polygon(dc, header, 6);
    SelectObject(dc, savedPen);
    SelectObject(dc, savedBrush);
    DeleteObject(white);
}
