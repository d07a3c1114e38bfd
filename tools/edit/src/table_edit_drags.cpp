// The table edit tool's presses and drags: a cell range selected by
// dragging, a row or column boundary dragged to a new size, and the cell
// sizes the boundaries and the Cell Size dialog set.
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

// ---- mouse --------------------------------------------------------------------------------------

HRESULT CTableEditTool::OnMouseMove(IMorView* view, const POINT* point)
{
    // Sets the cursor for what lies under the pointer. During a drag the mode fixed at the press
    // is used instead of a new hit test, so the cursor stays the same when the pointer strays from
    // the boundary.
    if (!ShowsEditedPage(view)) return 1;
    const HRESULT moved = CEditToolBase::OnMouseMove(view, point);
    if (point) lastMousePoint = *point;
    int mode = hitMode;
    HRESULT result = moved;
    if (!m_bDragging) {
        CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
        if (FAILED(view->GetDefaultMapper(&mapper.m_p)) || !mapper) return 1;
        int row = -1, column = -1;
        result = HitTest(mapper, point, &mode, &row, &column);
        if (result != 0) return result;
    }
    switch (mode) {
    case TABLEHIT_CELL:
    case TABLEHIT_CORNER:
    case TABLEHIT_ROW_HEADER:
    case TABLEHIT_COLUMN_HEADER: m_hCursor = selectCursor; break;
    case TABLEHIT_ROW_BOUNDARY: m_hCursor = rowSizeCursor; break;
    case TABLEHIT_COLUMN_BOUNDARY: m_hCursor = columnSizeCursor; break;
    default: m_hCursor = nullptr; break;
    }
    return result;
}

HRESULT CTableEditTool::OnLButtonDown(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view)) return 1;
    const HRESULT pressed = CEditToolBase::OnLButtonDown(view, point);
    if (pressed != 0) return pressed;
    int mode = 0, row = -1, column = -1;
    // The base class has taken the press by now, so a miss returns 0 and leaves the selection
    // alone.
    if (HitTest(m_pMapper, point, &mode, &row, &column) != 0) return 0;
    EndCellTextEdit();
    if (mode == TABLEHIT_ROW_BOUNDARY || mode == TABLEHIT_COLUMN_BOUNDARY) {
        // For a boundary the anchor is the line to resize, which CommitBoundaryDrag reads back;
        // the active cell and the range end are left as they were.
        anchorRow = std::max(row, 0);
        anchorColumn = std::max(column, 0);
    } else {
        const DWORD keys = KeyState();
        shiftAtPress = (keys & (1u | 16u)) ? TRUE : FALSE;
        ctrlAtPress = (keys & (2u | 32u)) ? TRUE : FALSE;
        // With Shift the active cell stays, so the new range starts from it. Otherwise the pressed
        // cell becomes active, and clamping turns a row or column of -1 into 0.
        if (!shiftAtPress) {
            activeRow = std::clamp(row, 0, Rows() - 1);
            activeColumn = std::clamp(column, 0, Columns() - 1);
        }
        UpdateClipboardItems(view, true, true);
        anchorRow = activeRow;
        anchorColumn = activeColumn;
        rangeEndRow = -1;
        rangeEndColumn = -1;
    }
    hitMode = mode;
    m_bFirstMove = FALSE;
    ToDocument(point, &m_ptCurrent);
    OnDragStep(&m_ptCurrent);
    m_ptLast = m_ptCurrent;
    highlightPhase = 0x10000;
    m_bOwnRedraw = FALSE;
    OnShowMarks();
    m_bOwnRedraw = TRUE;
    UpdateAlignmentItems();
    return 0;
}

// Moves the selection to the cell or header under the pointer, with a boundary counting as its
// header; a press within the selection keeps it. Every path returns 1, also when the selection has
// changed.
HRESULT CTableEditTool::OnRButtonDown(IMorView* view, const POINT* point)
{
    // A view of another page is no part of the table's selection.
    if (!ShowsEditedPage(view)) return 1;
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    if (!view || FAILED(view->GetDefaultMapper(&mapper.m_p)) || !mapper) return 1;
    int mode = 0, row = -1, column = -1;
    if (HitTest(mapper, point, &mode, &row, &column) != 0) return 1;
    EndCellTextEdit();
    UpdateClipboardItems(view, true, true);
    if (mode == TABLEHIT_ROW_BOUNDARY) mode = TABLEHIT_ROW_HEADER;
    if (mode == TABLEHIT_COLUMN_BOUNDARY) mode = TABLEHIT_COLUMN_HEADER;
    if (mode == TABLEHIT_NONE) return 1;
    row = std::clamp(row, 0, Rows() - 1);
    column = std::clamp(column, 0, Columns() - 1);
    if (IsInSelection(row, column, mode)) return 1;
    HideToolMarks();
    hitMode = mode;
    activeRow = row;
    activeColumn = column;
    if (wholeTableSelected) wholeTableSelected = FALSE;
    SelectSingle();
    POINT doc{};
    if (point) {
        doc = *point;
        mapper->MapPoints(point, &doc, 1, nullptr, nullptr, MAPF_INVERSE);
        OnDragStep(&doc);
        m_ptCurrent = doc;
    }
    highlightPhase = 0x10000;
    frameRow = activeRow;
    frameColumn = activeColumn;
    ShowToolMarks();
    UpdateDeleteCellsItem();
    return 1;
}

void CTableEditTool::OnDragBegin(POINT* press)
{
    OnDragStep(press);
}

void CTableEditTool::OnDragEnd(POINT* end)
{
    OnDragStep(end);
}

// Replaces the point by its snapped position on the current page. A point that cannot be snapped
// is kept as it is.
void CTableEditTool::OnDragStep(POINT* current)
{
    if (!current || !m_pDocument || !m_pView) return;
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    if (FAILED(m_pView->GetDefaultMapper(&mapper.m_p)) || !mapper) return;
    int page = 0;
    m_pView->GetCurrentPage(&page);
    POINT snapped = *current;
    if (SUCCEEDED(m_pDocument->SnapPoint(mapper, page, current, &snapped, nullptr, 0))) *current = snapped;
}

// Sizes change only in the two boundary modes. The selection modes just end the highlight, forget
// the keys held at the press and bring the delete item up to date.
HRESULT CTableEditTool::FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end)
{
    switch (hitMode) {
    case TABLEHIT_ROW_BOUNDARY:
    case TABLEHIT_COLUMN_BOUNDARY:
        // A boundary clicked where it lies stays there.
        if (!press || !end || press->x != end->x || press->y != end->y) CommitBoundaryDrag(mapper, end);
        return 0;
    case TABLEHIT_CELL:
    case TABLEHIT_CORNER:
    case TABLEHIT_ROW_HEADER:
    case TABLEHIT_COLUMN_HEADER:
        highlightPhase = 0;
        shiftAtPress = FALSE;
        ctrlAtPress = FALSE;
        UpdateDeleteCellsItem();
        return 0;
    default: return 1;
    }
}

// ---- row and column sizes -----------------------------------------------------------------------

void CTableEditTool::CommitBoundaryDrag(IMorMapper* mapper, const POINT* end)
{
    // Only row or column k changes its size, and the frame's edge moves by the same amount, so the
    // other lines keep theirs. The new sizes are then written as weights that sum to count.
    if (!tableData || !end) return;
    const bool rows = hitMode == TABLEHIT_ROW_BOUNDARY;
    const int count = rows ? Rows() : Columns();
    const int k = std::clamp(rows ? anchorRow : anchorColumn, 0, count - 1);
    POINT* p = Frame();
    tagMORTABLEDATA* block = Block();
    const int side = GetBoundarySide(k, rows ? TABLEHIT_ROW_HEADER : TABLEHIT_COLUMN_HEADER, end, mapper);
    POINT band[4];
    if (rows)
        GetTableRect(mapper, block, p, k, 0, k, 0, TABLERECT_ROWS, band);
    else
        GetTableRect(mapper, block, p, 0, k, 0, k, TABLERECT_COLUMNS, band);
    const POINT a = rows ? band[3] : band[1];
    // X: on the line through A along the edge the boundary moves on, level
    // with the pointer.
    const POINT edge = rows ? p[3] : p[1];
    // The vector u runs along the edge the boundary travels on, v along the boundary itself.
    // Splitting the pointer's offset from A into parts along both gives t, the part along u; the
    // part along v is dropped. This works for a rotated frame too.
    const double ux = double(edge.x) - p[0].x, uy = double(edge.y) - p[0].y;
    const POINT other = rows ? p[1] : p[3];
    const double vx = double(other.x) - p[0].x, vy = double(other.y) - p[0].y;
    const double ex = double(end->x) - a.x, ey = double(end->y) - a.y;
    const double det = ux * vy - uy * vx;
    const double t = det != 0 ? (ex * vy - ey * vx) / det : 0.0;
    // The sign is turned because the offset is later subtracted from the frame corners: a boundary
    // dragged outwards gives a negative offset, which enlarges the frame.
    double dx = -t * ux, dy = -t * uy;
    const double length = Length(p[0], edge) / count;
    std::vector<double> h(count);
    double wx = 0, wy = 0;
    std::vector<double> fr, fc;
    LineFractions(fr, fc);
    const std::vector<double>& fraction = rows ? fr : fc;
    // Both h and moved are divided by count. With 4 equal rows in a frame 400 high each h is 25;
    // dragging a boundary down by 40 makes moved 10 and its h 35. The frame becomes 440, newLength
    // 110, and the weights 4 * 35 / 110 = 1.27 and 4 * 25 / 110 = 0.91, so that row is 140 high
    // and the others stay at 100.
    for (int i = 0; i < count; ++i) h[i] = tableLine(block, (rows ? 0 : Rows()) + i)->fSize / count * length;
    wx = (fraction[k + 1] - fraction[k]) * ux;
    wy = (fraction[k + 1] - fraction[k]) * uy;
    // The row changes by the pointer's own offset, so the other rows keep
    // their size.
    const double moved = std::hypot(dx, dy) / count;
    // Side 0 makes the line smaller, 1 closes it completely, other values make it larger. A closed
    // line takes the frame back by its whole former extent, wx and wy, and not by the pointer's
    // offset.
    if (side == 0) {
        h[k] = std::max(0.0, h[k] - moved);
    } else if (side == 1) {
        h[k] = 0;
        dx = wx;
        dy = wy;
    } else {
        h[k] += moved;
    }
    const LONG mx = static_cast<LONG>(std::lround(dx)), my = static_cast<LONG>(std::lround(dy));
    // A click on a boundary changes nothing and records nothing.
    if (side != 1 && mx == 0 && my == 0) return;
    if (rows) {
        p[3] = POINT{p[3].x - mx, p[3].y - my};
    } else {
        p[1] = POINT{p[1].x - mx, p[1].y - my};
    }
    p[2] = POINT{p[2].x - mx, p[2].y - my};
    const double newLength = Length(p[0], rows ? p[3] : p[1]) / count;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        tagMORTABLELINE* line = tableLine(block, (rows ? 0 : Rows()) + i);
        if (i + 1 < count) {
            line->fSize = newLength > 0 ? static_cast<float>(count * h[i] / newLength) : 0.0f;
            sum += line->fSize;
        } else {
            line->fSize = static_cast<float>(count - sum);
        }
    }
    ApplyStep(rows ? TABLESTEP_CELL_HEIGHT : TABLESTEP_CELL_WIDTH);
}

// Gives the width of the first selected column, or of column 0 when none is selected. A weight of
// 1.5 among 4 columns on an edge 800 long gives 1.5 / 4 * 800 = 300.
LONG CTableEditTool::GetSelectedColumnWidth()
{
    if (!tableData) return 0;
    int j = 0;
    while (j < Columns() && !columnFlags[j].Selected()) ++j;
    if (j == Columns()) j = 0;
    return Round(tableLine(Block(), Rows() + j)->fSize / Columns() * Length(Frame()[0], Frame()[1]));
}

LONG CTableEditTool::GetSelectedRowHeight()
{
    if (!tableData) return 0;
    int i = 0;
    while (i < Rows() && !rowFlags[i].Selected()) ++i;
    if (i == Rows()) i = 0;
    return Round(tableLine(Block(), i)->fSize / Rows() * Length(Frame()[0], Frame()[3]));
}

// Gives the selected rows the height and the selected columns the width, and stretches the frame
// so that the other lines keep their size.
void CTableEditTool::SetCellSize(LONG width, LONG height)
{
    if (!tableData || rowFlags.empty()) return;
    const int rows = Rows(), cols = Columns();
    int selectedRows = 0, selectedColumns = 0, selectedCells = 0;
    for (int i = 0; i < rows; ++i) selectedRows += rowFlags[i].Selected();
    for (int j = 0; j < cols; ++j) selectedColumns += columnFlags[j].Selected();
    for (const FlagPair& f : cellFlags) selectedCells += f.Selected();
    // A zero size for all rows or all columns would reduce the table to nothing, so it is refused
    // before any change.
    if (selectedRows == rows && height == 0) return;
    if (selectedColumns == cols && width == 0) return;
    int n = selectedRows + selectedColumns;
    if (n == 0 && selectedCells == 1) n = 1;
    bool markedActive = false;
    const FlagPair savedRow = rowFlags[activeRow], savedColumn = columnFlags[activeColumn];
    // With a single line or cell selected, the active row and column are marked as selected during
    // the two resize calls, so both sizes take effect; the saved flags go back afterwards. With a
    // larger selection, a direction without a selected line stays as it is.
    if (n == 1) {
        rowFlags[activeRow].committed = 1;
        columnFlags[activeColumn].committed = 1;
        markedActive = true;
    }
    POINT* p = Frame();
    tagMORTABLEDATA* block = Block();
    std::vector<double> sizes;
    auto resize = [&](bool doRows) {
        const int count = doRows ? rows : cols;
        const LONG given = doRows ? height : width;
        sizes.assign(count, 0.0);
        double total = 0;
        bool any = false;
        for (int i = 0; i < count; ++i) {
            const bool selected = doRows ? rowFlags[i].Selected() : columnFlags[i].Selected();
            POINT q[4];
            if (doRows)
                GetTableRect(nullptr, block, p, i, 0, i, 0, TABLERECT_CELLS, q);
            else
                GetTableRect(nullptr, block, p, 0, i, 0, i, TABLERECT_CELLS, q);
            // Columns 100, 100 and 200 wide with the first set to 150 give a total of 450 and f =
            // 450 / 400 = 1.125. The weights become 150 / (450 / 3) = 1, then 0.67 and 1.33.
            sizes[i] = selected ? given : Length(q[0], doRows ? q[3] : q[1]);
            any = any || selected;
            total += sizes[i];
        }
        if (!any) return;
        const POINT far0 = doRows ? p[3] : p[1];
        const double f = total / Length(p[0], far0);
        if (f != 1.0) {
            if (doRows) {
                p[3] = Add(p[0], (p[3].x - p[0].x) * f, (p[3].y - p[0].y) * f);
                p[2] = Add(p[1], (p[2].x - p[1].x) * f, (p[2].y - p[1].y) * f);
            } else {
                p[1] = Add(p[0], (p[1].x - p[0].x) * f, (p[1].y - p[0].y) * f);
                p[2] = Add(p[3], (p[2].x - p[3].x) * f, (p[2].y - p[3].y) * f);
            }
        }
        // With a total of zero there is no average to divide by, and the old weights stay.
        if (total != 0)
            for (int i = 0; i < count; ++i)
                tableLine(block, (doRows ? 0 : rows) + i)->fSize = static_cast<float>(sizes[i] / (total / count));
    };
    resize(true);
    resize(false);
    if (markedActive) {
        rowFlags[activeRow] = savedRow;
        columnFlags[activeColumn] = savedColumn;
    }
}
