// The table edit tool's cell selection and the keys that move the active
// cell or extend the selection.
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

// ---- selection ----------------------------------------------------------------------------------

int CTableEditTool::IsInSelection(int row, int column, int mode) const
{
    // The range tests come before the flag lookups, so an index outside the table, -1 included,
    // gives 0. Each header case ignores the other index, and the corner ignores both.
    switch (mode) {
    case TABLEHIT_CELL:
        return row >= 0 && row < Rows() && column >= 0 && column < Columns() && CellFlag(row, column).Selected();
    case TABLEHIT_CORNER: return wholeTableSelected ? 1 : 0;
    case TABLEHIT_ROW_HEADER: return row >= 0 && row < Rows() && rowFlags[row].Selected();
    case TABLEHIT_COLUMN_HEADER: return column >= 0 && column < Columns() && columnFlags[column].Selected();
    default: return 0;
    }
}

// Leaves wholeTableSelected alone, so UpdateSelectionHighlight clears that before the call.
void CTableEditTool::SelectSingle()
{
    for (auto* flags : {&rowFlags, &columnFlags, &cellFlags}) std::fill(flags->begin(), flags->end(), FlagPair{});
    const int cols = Columns();
    switch (hitMode) {
    case TABLEHIT_ROW_HEADER:
        rowFlags[activeRow].marked = 1;
        // Cells lie row after row: with 4 columns and active row 2 this marks cells 8 to 11. The
        // column case steps by the column count instead.
        for (int j = 0; j < cols; ++j) cellFlags[activeRow * cols + j].marked = 1;
        break;
    case TABLEHIT_COLUMN_HEADER:
        columnFlags[activeColumn].marked = 1;
        for (int i = 0; i < Rows(); ++i) cellFlags[i * cols + activeColumn].marked = 1;
        break;
    default: cellFlags[activeRow * cols + activeColumn].marked = 1; break;
    }
}

// Adds to the selection: what was marked so far becomes committed, then the hit item is marked
// unless it is committed already. ExtendSelection passes over committed flags, so a later drag
// reshapes the new part without disturbing the earlier ones.
void CTableEditTool::ToggleSelection()
{
    for (auto* flags : {&rowFlags, &columnFlags, &cellFlags})
        for (FlagPair& f : *flags)
            if (f.marked) {
                f.marked = 0;
                f.committed = 1;
            }
    const int cols = Columns();
    auto mark = [](FlagPair& f) {
        if (!f.committed) f.marked = 1;
    };
    switch (hitMode) {
    case TABLEHIT_ROW_HEADER:
        mark(rowFlags[activeRow]);
        for (int j = 0; j < cols; ++j) mark(cellFlags[activeRow * cols + j]);
        break;
    case TABLEHIT_COLUMN_HEADER:
        mark(columnFlags[activeColumn]);
        for (int i = 0; i < Rows(); ++i) mark(cellFlags[i * cols + activeColumn]);
        break;
    default: mark(cellFlags[activeRow * cols + activeColumn]); break;
    }
}

// Recomputes the uncommitted marks from the span between the active cell and (row, column), both
// ends included, so the selection also shrinks when the end comes back. In cell mode, (1, 1) to
// (3, 0) spans rows 1 to 3 and columns 0 to 1, six cells.
void CTableEditTool::ExtendSelection(int row, int column)
{
    const int r0 = std::min(activeRow, row), r1 = std::max(activeRow, row);
    const int c0 = std::min(activeColumn, column), c1 = std::max(activeColumn, column);
    const int rows = Rows(), cols = Columns();
    // Header flags follow header drags alone: a cell range that covers a full row does not mark
    // its header.
    for (int i = 0; i < rows; ++i)
        if (!rowFlags[i].committed) rowFlags[i].marked = hitMode == TABLEHIT_ROW_HEADER && i >= r0 && i <= r1;
    for (int j = 0; j < cols; ++j)
        if (!columnFlags[j].committed) columnFlags[j].marked = hitMode == TABLEHIT_COLUMN_HEADER && j >= c0 && j <= c1;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            FlagPair& f = cellFlags[i * cols + j];
            if (f.committed) continue;
            const bool inRows = i >= r0 && i <= r1, inColumns = j >= c0 && j <= c1;
            // A header mode ignores the other direction, so its marks run the full length of the
            // rows or columns spanned.
            f.marked = (hitMode == TABLEHIT_COLUMN_HEADER && inColumns) || (hitMode == TABLEHIT_ROW_HEADER && inRows) ||
                       (hitMode == TABLEHIT_CELL && inRows && inColumns);
        }
}

void CTableEditTool::DragSelection(int row, int column)
{
    ExtendSelection(row, column);
}

// Applies one pending selection step to the flags and then to the screen. highlightPhase is 0 when
// nothing is pending, 0x10000 for the step that starts a selection and another value for the drag
// steps after it. It goes back to 0 at the end, so a repeated call does nothing until a new phase
// is set.
void CTableEditTool::UpdateSelectionHighlight(HDC dc, IMorMapper* mapper, int row, int column)
{
    if (highlightPhase == 0 || !tableData) return;
    if (hitMode == TABLEHIT_CORNER) {
        if (highlightPhase == 0x10000 && !wholeTableSelected) {
            wholeTableSelected = TRUE;
            for (auto* flags : {&rowFlags, &columnFlags, &cellFlags})
                for (FlagPair& f : *flags) {
                    f.marked = 0;
                    f.committed = 1;
                }
        }
    } else if (highlightPhase == 0x10000) {
        wholeTableSelected = FALSE;
        // Ctrl is tested before Shift, so with both held the item is added and no range is built.
        if (ctrlAtPress)
            ToggleSelection();
        else if (shiftAtPress)
            ExtendSelection(std::clamp(row, 0, Rows() - 1), std::clamp(column, 0, Columns() - 1));
        else
            SelectSingle();
    } else {
        // In a 5-row table, row 7 is clamped to 4 and -1 to 0. The table needs at least one row
        // and one column for the bounds to be valid.
        DragSelection(std::clamp(row, 0, Rows() - 1), std::clamp(column, 0, Columns() - 1));
    }
    // The flags must be final here, because SyncHighlight draws the difference between them and
    // what is on screen.
    SyncHighlight(dc, mapper);
    frameRow = activeRow;
    frameColumn = activeColumn;
    highlightPhase = 0;
}

// Moves the active cell or, with shift, the far end of the range while the active cell stays. The
// plain path uses row and column unchecked as an index, so the caller keeps them inside the table.
// The marks are hidden before the state they show changes and come back once it is complete.
void CTableEditTool::MoveActiveCell(BOOL shift, BOOL, int row, int column)
{
    HideToolMarks();
    anchorRow = activeRow;
    anchorColumn = activeColumn;
    if (shift) {
        if (rangeEndRow == -1) rangeEndRow = activeRow;
        if (rangeEndColumn == -1) rangeEndColumn = activeColumn;
        if (row != activeRow) {
            // Just the distance from the active cell counts: with active row 2 and range end 4, a
            // step down passes row 3 and the end moves to 4 + (3 - 2) = 5. A step that would leave
            // the table is dropped.
            const int to = rangeEndRow + (row - activeRow);
            if (to >= 0 && to < Rows()) rangeEndRow = to;
        }
        if (column != activeColumn) {
            const int to = rangeEndColumn + (column - activeColumn);
            if (to >= 0 && to < Columns()) rangeEndColumn = to;
        }
        ExtendSelection(rangeEndRow, rangeEndColumn);
    } else {
        // A plain move closes the range, for which -1 stands, and drops the earlier selection,
        // committed parts included.
        rangeEndRow = -1;
        rangeEndColumn = -1;
        activeRow = row;
        activeColumn = column;
        for (auto* flags : {&rowFlags, &columnFlags, &cellFlags}) std::fill(flags->begin(), flags->end(), FlagPair{});
        wholeTableSelected = FALSE;
        cellFlags[activeRow * Columns() + activeColumn].marked = 1;
    }
    frameRow = activeRow;
    frameColumn = activeColumn;
    ShowToolMarks();
    UpdateAlignmentItems();
}

// Enables the item while at least one row and one column are not selected by header. In a 3 by 2
// table with the three row headers selected, rows comes to 0 and the item goes off. Cell flags are
// not read.
void CTableEditTool::UpdateDeleteCellsItem()
{
    int rows = 0, columns = 0;
    for (int i = 0; i < Rows(); ++i) rows += !rowFlags[i].Selected();
    for (int j = 0; j < Columns(); ++j) columns += !columnFlags[j].Selected();
    const int row = DocumentRow();
    if (row == -1) return;
    if (rows > 0 && columns > 0)
        m_pUIManager->SetItemStateBits(row, TABLEITEM_DELETE_CELLS, kItemEnabled, 1);
    else
        m_pUIManager->ClearItemStateBits(row, TABLEITEM_DELETE_CELLS, kItemEnabled, 1);
}

// Gives 1 for a key it does not handle or when there is no table. A movement key at the table's
// edge still gives 0, as a key that was taken.
HRESULT CTableEditTool::OnKey(DWORD code)
{
    if (!tableData) return 1;
    const DWORD keys = KeyState();
    const BOOL shift = (keys & (1u | 16u)) ? TRUE : FALSE, ctrl = (keys & (2u | 32u)) ? TRUE : FALSE;
    const int lastRow = Rows() - 1, lastColumn = Columns() - 1;
    // During a text edit the movement keys go to BeginCellTextEdit with their code rather than to
    // MoveActiveCell. The edge tests come first, so at the border the current edit is left as it
    // is.
    if (IsEditingCellText()) {
        switch (code) {
        case TOOLKEYCODE_ESCAPE:
        case TABLEKEY_F3: return EndCellTextEdit();
        case TOOLKEYCODE_ENTER:
            if (shift) return activeRow != 0 ? BeginCellTextEdit(FALSE, TABLEKEY_UP) : 0;
            if (ctrl) return activeRow != lastRow ? BeginCellTextEdit(FALSE, TABLEKEY_DOWN) : 0;
            return BeginCellTextEdit(FALSE, 0);
        case TABLEKEY_PAGE_UP:
        case TABLEKEY_UP: return activeRow != 0 ? BeginCellTextEdit(TRUE, code) : 0;
        case TABLEKEY_PAGE_DOWN:
        case TABLEKEY_DOWN: return activeRow != lastRow ? BeginCellTextEdit(TRUE, code) : 0;
        case TABLEKEY_HOME:
        case TABLEKEY_LEFT: return activeColumn != 0 ? BeginCellTextEdit(TRUE, code) : 0;
        case TABLEKEY_END:
        case TABLEKEY_RIGHT: return activeColumn != lastColumn ? BeginCellTextEdit(TRUE, code) : 0;
        case TABLEKEY_F2: return 0;
        default: return 1;
        }
    }
    switch (code) {
    case TABLEKEY_LEFT:
        if (activeColumn != 0) MoveActiveCell(shift, ctrl, activeRow, activeColumn - 1);
        return 0;
    case TABLEKEY_RIGHT:
        if (activeColumn != lastColumn) MoveActiveCell(shift, ctrl, activeRow, activeColumn + 1);
        return 0;
    case TABLEKEY_UP:
        if (activeRow != 0) MoveActiveCell(shift, ctrl, activeRow - 1, activeColumn);
        return 0;
    case TABLEKEY_DOWN:
        if (activeRow != lastRow) MoveActiveCell(shift, ctrl, activeRow + 1, activeColumn);
        return 0;
    case TABLEKEY_HOME:
        if (activeColumn != 0) MoveActiveCell(shift, ctrl, activeRow, 0);
        return 0;
    case TABLEKEY_END:
        if (activeColumn != lastColumn) MoveActiveCell(shift, ctrl, activeRow, lastColumn);
        return 0;
    case TABLEKEY_PAGE_UP:
        if (activeRow != 0) MoveActiveCell(shift, ctrl, 0, activeColumn);
        return 0;
    case TABLEKEY_PAGE_DOWN:
        if (activeRow != lastRow) MoveActiveCell(shift, ctrl, lastRow, activeColumn);
        return 0;
    case TOOLKEYCODE_ENTER:
        // Plain Enter moves down without extending, so it also collapses the selection to one
        // cell. Both forms do nothing on the last row, whereas F2 has no such test.
        if (shift || ctrl) return activeRow != lastRow ? BeginCellTextEdit(FALSE, 0) : 0;
        if (activeRow != lastRow) MoveActiveCell(FALSE, FALSE, activeRow + 1, activeColumn);
        return 0;
    case TABLEKEY_F2: return BeginCellTextEdit(FALSE, 0);
    case TOOLKEYCODE_ESCAPE:
    case TABLEKEY_F3: return 0;
    default: return 1;
    }
}
