// The table edit tool's commands: the command bar items, cells added and
// deleted, and the cell formats (alignment, fill, pens, borders, text
// attributes) applied to the selected cells.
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

// ---- commands -----------------------------------------------------------------------------------
void CTableEditTool::OnViewAttach(IMorView* view)
{
    CToolBase::OnViewAttach(view);
    UpdateClipboardItems(view, true, false);
}

void CTableEditTool::OnViewDetach(IMorView* view)
{
    CEditToolBase::OnViewDetach(view);
    UpdateClipboardItems(view, false, false);
    OnCommitEdit();
}

// Routes a command by its group: document items format, resize or extend the table, view items do
// clipboard work, deletion and Select All, and the rest goes to the base class. Where a helper's
// result is tested, ApplyStep runs only on 0, so a command that found nothing to change adds no
// step.
HRESULT CTableEditTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    if (IsDocumentCommand(ui, group)) {
        EndCellTextEdit();
        if (!tableData) return CEditToolBase::OnCommand(document, view, ui, group, item);
        switch (item) {
        case 50:
        case 58:
        case 85:
        case 86:
        case 87:
        case 88:
        case 89:
        // These items are taken up here without a change to the table. Items 85 to 90 are read
        // later, when DocumentItemChecked asks for them as a pen or, for 90, a fill is applied.
        case 90: return 0;
        case TABLEITEM_ALIGN_TOP:
        case TABLEITEM_ALIGN_MIDDLE:
        case TABLEITEM_ALIGN_BOTTOM: {
            const DWORD align = item == TABLEITEM_ALIGN_TOP ? 0u : item == TABLEITEM_ALIGN_MIDDLE ? 0x10u : 0x20u;
            if (SetVerticalAlignment(align) == 0)
                ApplyStep(item == TABLEITEM_ALIGN_TOP      ? TABLESTEP_ALIGN_TOP
                          : item == TABLEITEM_ALIGN_MIDDLE ? TABLESTEP_ALIGN_MIDDLE
                                                           : TABLESTEP_ALIGN_BOTTOM);
            UpdateAlignmentItems();
            return 0;
        }
        case 51:
        case 53:
        case 54:
        case 55:
        case 56:
        case 57:
        case 59:
        case 60:
        case 61:
        case 62:
        case 63:
        case 136: {
            if (ApplyTextAttribute(item, group) == 0) ApplyStep(TextStepName(item));
            return 0;
        }
        case 114:
        case 119:
            // ApplyFillToCells and ApplyPenToCells release the id they are given, so it must not
            // be used or released here afterwards.
            ApplyFillToCells(QueryCurrentStyle(10));
            ApplyStep(TABLESTEP_CELL_BORDER);
            return 0;
        case 115:
        case 118:
            ApplyPenToCells(QueryCurrentStyle(12), group);
            ApplyStep(TABLESTEP_CELL_BORDER);
            return 0;
        case TABLEITEM_CELL_SIZE: {
            CInterfacePtr<IMorUIManager, IID_IMorUIManager> global;
            global.m_p = KmfGetGlobalUIManager(FALSE); // the call hands over its reference
            int row = -1;
            if (!global || FAILED(global->FindGroup(GUID_AppSettingsGroup, &row))) return 0;
            // The dialog's items are filled with the current sizes before TABLEDLG_CELL_SIZE is
            // executed and read back after it. An ok that stays 0 leaves the table as it is and
            // records nothing.
            global->ExecuteItem(row, TABLEDLG_COLUMN_WIDTH, GetSelectedColumnWidth(), 0);
            global->ExecuteItem(row, TABLEDLG_ROW_HEIGHT, GetSelectedRowHeight(), 0);
            global->ExecuteItem(row, TABLEDLG_CELL_SIZE, 0, 0);
            LONG ok = 0, width = 0, height = 0;
            global->QueryItem(row, TABLEDLG_CELL_SIZE, reinterpret_cast<LONG_PTR>(&ok));
            if (ok != 1) return 0;
            global->QueryItem(row, TABLEDLG_COLUMN_WIDTH, reinterpret_cast<LONG_PTR>(&width));
            global->QueryItem(row, TABLEDLG_ROW_HEIGHT, reinterpret_cast<LONG_PTR>(&height));
            SetCellSize(width, height);
            ApplyStep(TABLESTEP_CELL_SIZE);
            HideToolMarks();
            ShowToolMarks();
            return 0;
        }
        case TABLEITEM_ADD_CELLS: {
            CInterfacePtr<IMorUIManager, IID_IMorUIManager> global;
            global.m_p = KmfGetGlobalUIManager(FALSE); // the call hands over its reference
            int row = -1;
            if (!global || FAILED(global->FindGroup(GUID_AppSettingsGroup, &row))) return 0;
            global->ExecuteItem(row, TABLEDLG_ADD_CELLS, 0, 0);
            LONG v[5] = {};
            global->QueryItem(row, TABLEDLG_ADD_CELLS, reinterpret_cast<LONG_PTR>(&v[0]));
            if (v[0] != 1) return 0;
            global->QueryItem(row, TABLEDLG_ROW_COUNT, reinterpret_cast<LONG_PTR>(&v[1]));
            global->QueryItem(row, TABLEDLG_COLUMN_COUNT, reinterpret_cast<LONG_PTR>(&v[2]));
            global->QueryItem(row, TABLEDLG_ROW_PLACE, reinterpret_cast<LONG_PTR>(&v[3]));
            global->QueryItem(row, TABLEDLG_COLUMN_PLACE, reinterpret_cast<LONG_PTR>(&v[4]));
            // The marks are hidden while the old table is still in place. ShowToolMarks is called
            // after a failure too, or they would stay hidden.
            HideToolMarks();
            if (AddCells(v[1], v[2], v[3], v[4]) == 0) ApplyStep(TABLESTEP_ADD_CELL);
            ShowToolMarks();
            UpdateDeleteCellsItem();
            return 0;
        }
        case TABLEITEM_DELETE_CELLS: {
            HideToolMarks();
            if (DeleteCells() == 0) ApplyStep(TABLESTEP_ADD_CELL);
            ShowToolMarks();
            UpdateDeleteCellsItem();
            return 0;
        }
        default: return CEditToolBase::OnCommand(document, view, ui, group, item);
        }
    }
    if (IsViewCommand(ui, group) && tableData) {
        switch (item) {
        case 39:
            EndCellTextEdit();
            CopyCells(FALSE);
            UpdateClipboardItems(m_pView, true, false);
            return 0;
        case 40:
            EndCellTextEdit();
            if (CopyCells(TRUE) == 0) ApplyStep(TABLESTEP_CUT);
            UpdateClipboardItems(m_pView, true, false);
            return 0;
        case 41:
            EndCellTextEdit();
            HideToolMarks();
            if (PasteCells(FALSE) == 0) ApplyStep(TABLESTEP_PASTE);
            ShowToolMarks();
            return 0;
        case EDITITEM_DELETE:
            EndCellTextEdit();
            ClearSelectedCells();
            ApplyStep(TABLESTEP_DELETE);
            return 0;
        default: break;
        }
    }
    if (IsViewCommand(ui, group) && item == EDITITEM_SELECT_ALL && tableData) {
        HideToolMarks();
        hitMode = TABLEHIT_CELL;
        m_bFirstMove = FALSE;
        highlightPhase = 0x10000;
        wholeTableSelected = TRUE;
        // Both halves of each pair are set for rows, columns and cells alike, so tests on lines
        // and tests on cells agree that everything is selected. DeleteCells then refuses, because
        // no row would be left.
        for (auto* flags : {&rowFlags, &columnFlags, &cellFlags})
            std::fill(flags->begin(), flags->end(), FlagPair{1, 1});
        ShowToolMarks();
        UpdateDeleteCellsItem();
        return 0;
    }
    return CEditToolBase::OnCommand(document, view, ui, group, item);
}

// ---- cells added and deleted --------------------------------------------------------------------

HRESULT CTableEditTool::AddCells(int rows, int columns, int rowPlace, int columnPlace)
{
    // Builds the larger table as a complete new record, moves the old lines and cells to their new
    // places, fills the gaps with defaults, stretches the frame and then swaps the record in. The
    // early returns come before any change to the table.
    if (!tableData || rowFlags.empty() || rows < 0 || columns < 0) return E_OUTOFMEMORY;
    const int R = Rows(), C = Columns(), R2 = R + rows, C2 = C + columns;
    const DWORD s = tableSizeOfTableData(R2, C2);
    if (s == 0) return E_OUTOFMEMORY;
    // The last 16 bytes are two pairs of LONGs, at s + 68 and s + 76, whose offsets go into words
    // 4 and 5. The LONG at s + 72 is the pen for the new lines and cells; calloc leaves the rest
    // at zero.
    auto* bytes = static_cast<BYTE*>(std::calloc(1, s + 84));
    if (!bytes) return E_OUTOFMEMORY;
    auto* words = reinterpret_cast<LONG*>(bytes);
    words[0] = static_cast<LONG>(s + 84);
    words[1] = static_cast<LONG>(TABLEREC_NEW_KIND);
    words[2] = 0;
    words[3] = 2;
    words[4] = static_cast<LONG>(s + 68);
    words[5] = static_cast<LONG>(s + 76);
    words[6] = -1;
    auto* block = reinterpret_cast<tagMORTABLEDATA*>(bytes + TABLEREC_BLOCK);
    tableAlloc_Init(block, R2, C2);
    {
        CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
        void* context = nullptr;
        static const int kinds[2] = {10, 12}, slots[2] = {1, 2};
        if (SUCCEEDED(transfer = m_pDocument) && transfer && SUCCEEDED(transfer->CreateContextToDocument(&context))) {
            QueryCurrentStyles(transfer, context, bytes, kinds, slots, 2);
            transfer->FreeTransferContext(context);
        } else {
            words[(s + 68) / 4] = -1;
            words[(s + 72) / 4] = -1;
        }
    }
    const LONG pen = words[(s + 72) / 4];
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    m_pDocument->GetStyleTable(&styles.m_p);
    // Each place that stores a style id owns one reference. Copied lines and cells bring theirs
    // along from the old record, so only new ones count up, twice for a cell because it stores the
    // pen in two fields.
    auto addRef = [&](LONG id) {
        if (id != -1 && styles) styles->AddRefStyle(id);
    };
    // The old index of new index i, or -1 for a new line.
    auto old = [](int i, int added, int count, int place, int active) {
        // Place 0 puts the new lines first, 1 puts them after the active line, other values at the
        // end. With 4 rows, 2 added and row 1 active, place 1 maps new rows 0 to 5 to old rows 0,
        // 1, -1, -1, 2, 3, and place 0 to -1, -1, 0, 1, 2, 3.
        switch (place) {
        case 0: return i < added ? -1 : i - added;
        case 1:
            if (i <= active) return i;
            return i <= active + added ? -1 : i - added;
        default: return i < count ? i : -1;
        }
    };
    tagMORTABLEDATA* from = Block();
    std::vector<int> rowFrom(R2), columnFrom(C2);
    for (int i = 0; i < R2; ++i) rowFrom[i] = old(i, rows, R, rowPlace, activeRow);
    for (int j = 0; j < C2; ++j) columnFrom[j] = old(j, columns, C, columnPlace, activeColumn);
    for (int i = 0; i < R2; ++i) {
        if (rowFrom[i] >= 0) {
            *tableLine(block, i) = *tableLine(from, rowFrom[i]);
        } else {
            *tableLine(block, i) = {TABLELINE_ROW, pen, 1.0f};
            addRef(pen);
        }
    }
    // Column lines are stored after the row lines, so column j is line R2 + j in the new block but
    // R + j in the old one.
    for (int j = 0; j < C2; ++j) {
        if (columnFrom[j] >= 0) {
            *tableLine(block, R2 + j) = *tableLine(from, R + columnFrom[j]);
        } else {
            *tableLine(block, R2 + j) = {TABLELINE_COLUMN, pen, 1.0f};
            addRef(pen);
        }
    }
    for (int i = 0; i < R2; ++i)
        for (int j = 0; j < C2; ++j) {
            // A cell is carried over only if both its row and its column are old; a new row
            // crossing an old column gets default cells.
            if (rowFrom[i] >= 0 && columnFrom[j] >= 0) {
                *tableCell(block, i, j) = *tableCell(from, rowFrom[i], columnFrom[j]);
            } else {
                *tableCell(block, i, j) = {TABLECELL_VALIGN_MIDDLE, -1, -1, pen, pen};
                addRef(pen);
                addRef(pen);
            }
        }
    std::memcpy(bytes + 28, reinterpret_cast<BYTE*>(tableData) + 28, 8);
    std::memcpy(bytes + TABLEREC_FRAME, Frame(), 32);
    auto* p = reinterpret_cast<POINT*>(bytes + TABLEREC_FRAME);
    if (rows > 0) {
        // A new line weighs 1.0, the average, so the frame grows with the number of lines: 2 rows
        // added to 4 make f = 2 / 4 + 1 = 1.5. A row's share of the edge is its weight over the
        // row count, which leaves the old rows at their former height.
        const double f = double(rows) / R + 1;
        p[3] = Add(p[0], (p[3].x - p[0].x) * f, (p[3].y - p[0].y) * f);
        p[2] = Add(p[1], (p[2].x - p[1].x) * f, (p[2].y - p[1].y) * f);
    }
    if (columns > 0) {
        const double f = double(columns) / C + 1;
        p[1] = Add(p[0], (p[1].x - p[0].x) * f, (p[1].y - p[0].y) * f);
        // Starts from p[3] as the row step above may have moved it; the old corner would put p[2]
        // out of line with the others.
        p[2] = Add(p[3], (p[2].x - p[3].x) * f, (p[2].y - p[3].y) * f);
    }
    ReplaceRecord(bytes);
    return 0;
}

// Prepares the old record for DeleteCells: cuts the extent of the selected lines off the frame and
// reweights the kept lines so that they hold their size. The arguments are the counts left over,
// columns first, and must not be zero, since the new edge is divided by them.
void CTableEditTool::ShrinkForDeletedLines(int columns, int rows)
{
    POINT* p = Frame();
    tagMORTABLEDATA* block = Block();
    const int R = Rows(), C = Columns();
    auto shrink = [&](bool doRows, int kept) {
        const int count = doRows ? R : C;
        std::vector<double> sizes(count, 0.0);
        double dx = 0, dy = 0;
        for (int i = 0; i < count; ++i) {
            POINT q[4];
            if (doRows)
                GetTableRect(nullptr, block, p, i, 0, i, 0, TABLERECT_CELLS, q);
            else
                GetTableRect(nullptr, block, p, 0, i, 0, i, TABLERECT_CELLS, q);
            const POINT to = doRows ? q[3] : q[1];
            // Selected lines add up as vectors, so the frame is cut along its own edge even when
            // it is rotated; kept lines only need their length.
            if (doRows ? rowFlags[i].Selected() : columnFlags[i].Selected()) {
                dx += double(to.x) - q[0].x;
                dy += double(to.y) - q[0].y;
            } else {
                sizes[i] = Length(q[0], to);
            }
        }
        const LONG mx = Round(dx), my = Round(dy);
        if (doRows)
            p[3] = POINT{p[3].x - mx, p[3].y - my};
        else
            p[1] = POINT{p[1].x - mx, p[1].y - my};
        p[2] = POINT{p[2].x - mx, p[2].y - my};
        const double unit = Length(p[0], doRows ? p[3] : p[1]) / kept;
        double sum = 0;
        int lastKept = -1;
        for (int i = 0; i < count; ++i) {
            if (doRows ? rowFlags[i].Selected() : columnFlags[i].Selected()) continue;
            tagMORTABLELINE* line = tableLine(block, (doRows ? 0 : R) + i);
            // Weights are relative to the average kept line. For rows 100, 200 and 300 high with
            // the middle one deleted, the edge shrinks from 600 to 400, unit is 200 and the kept
            // weights become 0.5 and 1.5, which add up to 2.
            line->fSize = unit > 0 ? static_cast<float>(sizes[i] / unit) : 0.0f;
            sum += line->fSize;
            lastKept = i;
        }
        if (lastKept >= 0) {
            tagMORTABLELINE* line = tableLine(block, (doRows ? 0 : R) + lastKept);
            // The last kept line takes up the rounding, so the weights sum to the number of kept
            // lines.
            line->fSize = static_cast<float>(kept - (sum - line->fSize));
        }
    };
    if (rows != R) shrink(true, rows);
    if (columns != C) shrink(false, columns);
}

// Removes the rows and columns whose own flags are selected. It returns 1, with nothing changed,
// when no line is flagged or when the deletion would leave no row or no column.
HRESULT CTableEditTool::DeleteCells()
{
    if (!tableData || rowFlags.empty()) return E_OUTOFMEMORY;
    const int R = Rows(), C = Columns();
    int R2 = R, C2 = C;
    for (int i = 0; i < R; ++i) R2 -= rowFlags[i].Selected();
    for (int j = 0; j < C; ++j) C2 -= columnFlags[j].Selected();
    if (R2 == 0 || C2 == 0 || (R2 == R && C2 == C)) return 1;
    const DWORD s = tableSizeOfTableData(R2, C2);
    auto* bytes = static_cast<BYTE*>(std::calloc(1, s + 68));
    if (!bytes) return E_OUTOFMEMORY;
    // Changes the old record in place, so it comes after the last early return and before the line
    // weights are copied to the new record.
    ShrinkForDeletedLines(C2, R2);
    auto* words = reinterpret_cast<LONG*>(bytes);
    words[0] = static_cast<LONG>(s + 68);
    words[1] = static_cast<LONG>(TABLEREC_NEW_KIND);
    words[6] = -1;
    std::memcpy(bytes + 28, reinterpret_cast<BYTE*>(tableData) + 28, 8 + 32);
    auto* block = reinterpret_cast<tagMORTABLEDATA*>(bytes + TABLEREC_BLOCK);
    tableAlloc_Init(block, R2, C2);
    tagMORTABLEDATA* from = Block();
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    m_pDocument->GetStyleTable(&styles.m_p);
    // Only the styles of removed lines and cells are released; kept ones move over together with
    // their reference.
    auto release = [&](LONG id) {
        if (id != -1 && styles) styles->ReleaseStyle(id);
    };
    // The counter runs on through both loops: after R2 kept rows it stands at the first column
    // line of the new block.
    int at = 0;
    for (int i = 0; i < R; ++i) {
        if (rowFlags[i].Selected())
            release(tableLine(from, i)->nPen);
        else
            *tableLine(block, at++) = *tableLine(from, i);
    }
    for (int j = 0; j < C; ++j) {
        if (columnFlags[j].Selected())
            release(tableLine(from, R + j)->nPen);
        else
            *tableLine(block, at++) = *tableLine(from, R + j);
    }
    int ri = 0;
    for (int i = 0; i < R; ++i) {
        int ci = 0;
        for (int j = 0; j < C; ++j) {
            const tagMORTABLECELL& cell = *tableCell(from, i, j);
            if (rowFlags[i].Selected() || columnFlags[j].Selected()) {
                for (LONG id : {cell.nFill, cell.nText, cell.nRight, cell.nBottom}) release(id);
                continue;
            }
            *tableCell(block, ri, ci++) = cell;
        }
        // ci restarts with each row, while ri moves on only after a kept row, so the cells close
        // up without gaps.
        if (!rowFlags[i].Selected()) ++ri;
    }
    ReplaceRecord(bytes);
    // The old indexes may lie beyond the smaller table; 0 is valid because at least one row and
    // one column are left.
    activeRow = activeColumn = anchorRow = anchorColumn = 0;
    rangeEndRow = rangeEndColumn = -1;
    return 0;
}

// ---- cell formats -------------------------------------------------------------------------------

int CTableEditTool::SetVerticalAlignment(DWORD value)
{
    if (!tableData) return 1;
    int selected = 0;
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j < Columns(); ++j) {
            if (!CellSelected(i, j)) continue;
            tagMORTABLECELL* cell = tableCell(Block(), i, j);
            // Only the alignment bits are exchanged. The value must lie within the mask, or it
            // would set other flags of the cell.
            cell->dwFlags = (cell->dwFlags & ~TABLECELL_VALIGN_MASK) | value;
            ++selected;
        }
    return selected ? 0 : 1;
}

// Shows the alignment of the active cell, whatever the other selected cells have, by pressing one
// of the three items and releasing the other two.
void CTableEditTool::UpdateAlignmentItems()
{
    const int row = DocumentRow();
    if (row == -1 || !tableData) return;
    const DWORD align = tableCell(Block(), activeRow, activeColumn)->dwFlags & TABLECELL_VALIGN_MASK;
    const int pressed = align == 0x00   ? TABLEITEM_ALIGN_TOP
                        : align == 0x10 ? TABLEITEM_ALIGN_MIDDLE
                        : align == 0x20 ? TABLEITEM_ALIGN_BOTTOM
                                        : 0;
    if (!pressed) return;
    for (int item : {TABLEITEM_ALIGN_TOP, TABLEITEM_ALIGN_MIDDLE, TABLEITEM_ALIGN_BOTTOM}) {
        if (item == pressed)
            m_pUIManager->SetItemStateBits(row, item, 1, 0);
        else
            m_pUIManager->ClearItemStateBits(row, item, 1, 1);
    }
}

// Puts a style id into one slot of the table and keeps the reference counts in step. The field
// selects the slot: 1 a cell's bottom pen, 2 the pen of a row or column line, 8 a cell's right
// pen, 16 its fill, 32 its text. The index counts lines for field 2 and cells, row by row, for the
// others.
HRESULT CTableEditTool::SetStyleReference(int field, tagMORTABLEDATA* table, int index, LONG style,
                                          IMorStyleTable* styles)
{
    if (!styles) return E_OUTOFMEMORY;
    LONG* slot = nullptr;
    switch (field) {
    case 1:
        slot = &reinterpret_cast<tagMORTABLECELL*>(reinterpret_cast<BYTE*>(table) + table->dwCells)[index].nBottom;
        break;
    case 2: slot = &tableLine(table, index)->nPen; break;
    case 8:
        slot = &reinterpret_cast<tagMORTABLECELL*>(reinterpret_cast<BYTE*>(table) + table->dwCells)[index].nRight;
        break;
    case 16:
        slot = &reinterpret_cast<tagMORTABLECELL*>(reinterpret_cast<BYTE*>(table) + table->dwCells)[index].nFill;
        break;
    case 32:
        slot = &reinterpret_cast<tagMORTABLECELL*>(reinterpret_cast<BYTE*>(table) + table->dwCells)[index].nText;
        break;
    default: return E_INVALIDARG;
    }
    if (*slot == style) return 0;
    // An id of -1 stands for no style and is not counted. The new style is held before the old one
    // is let go.
    if (style != -1) styles->AddRefStyle(style);
    if (*slot != -1) styles->ReleaseStyle(*slot);
    *slot = style;
    return 0;
}

// Takes over one reference to the fill. Each cell that gets it adds its own through
// SetStyleReference, so the one passed in is released at the end, with or without a table. Item 90
// sends the fill to the cells' text instead.
void CTableEditTool::ApplyFillToCells(LONG fill)
{
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    m_pDocument->GetStyleTable(&styles.m_p);
    if (tableData && !cellFlags.empty()) {
        if (DocumentItemChecked(90)) {
            ApplyStyleToCellText(-1, FALSE, fill, TRUE);
        } else {
            const int cols = Columns();
            for (int i = 0; i < Rows(); ++i)
                for (int j = 0; j < cols; ++j)
                    if (CellSelected(i, j)) SetStyleReference(16, Block(), i * cols + j, fill, styles);
        }
    }
    if (fill != -1 && styles) styles->ReleaseStyle(fill);
}

void CTableEditTool::ApplyPenToCells(LONG pen, int)
{
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    m_pDocument->GetStyleTable(&styles.m_p);
    if (tableData && !cellFlags.empty()) {
        // The checked items say which borders take the pen, and several may be on at once. Each
        // side is a pass of its own over the selection; item 90 adds the outline of the text.
        const bool left = DocumentItemChecked(85), top = DocumentItemChecked(86), right = DocumentItemChecked(87),
                   bottom = DocumentItemChecked(88), inner = DocumentItemChecked(89), text = DocumentItemChecked(90);
        if (inner) ApplyBorderSide(pen, 16);
        if (left) ApplyBorderSide(pen, 4);
        if (top) ApplyBorderSide(pen, 2);
        if (bottom) ApplyBorderSide(pen, 1);
        if (right) ApplyBorderSide(pen, 8);
        if (text) ApplyStyleToCellText(pen, TRUE, -1, FALSE);
    }
    if (pen != -1 && styles) styles->ReleaseStyle(pen);
}

// Cells store only their right and bottom pens. A left or top border therefore belongs to the
// neighbour before it, or to a row or column line at the table's edge. Sides 1, 2, 4 and 8 are the
// outline of the selection, 16 the borders inside it.
void CTableEditTool::ApplyBorderSide(LONG pen, int side)
{
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    m_pDocument->GetStyleTable(&styles.m_p);
    tagMORTABLEDATA* block = Block();
    const int rows = Rows(), cols = Columns();
    auto selected = [&](int i, int j) { return i >= 0 && j >= 0 && i < rows && j < cols && CellSelected(i, j); };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            if (!selected(i, j)) continue;
            const int at = i * cols + j;
            switch (side) {
            case 1:
                if (i == rows - 1 || !selected(i + 1, j)) SetStyleReference(1, block, at, pen, styles);
                break;
            case 2:
                // In a table of 3 rows and 4 columns, the top border of cell (1, 2), index 6, is
                // the bottom pen of index 2. In row 0 it is the pen of column line rows + j.
                if (i == 0)
                    SetStyleReference(2, block, rows + j, pen, styles);
                else if (!selected(i - 1, j))
                    SetStyleReference(1, block, at - cols, pen, styles);
                break;
            case 4:
                if (j == 0)
                    SetStyleReference(2, block, i, pen, styles);
                else if (!selected(i, j - 1))
                    SetStyleReference(8, block, at - 1, pen, styles);
                break;
            case 8:
                if (j == cols - 1 || !selected(i, j + 1)) SetStyleReference(8, block, at, pen, styles);
                break;
            case 16:
                // An inner border lies between two selected cells; looking only left and up visits
                // each one once.
                if (j > 0 && selected(i, j - 1)) SetStyleReference(8, block, at - 1, pen, styles);
                if (i > 0 && selected(i - 1, j)) SetStyleReference(1, block, at - cols, pen, styles);
                break;
            default: break;
            }
        }
}

// Runs the change on the text format of each selected cell that has a text style. The style is
// opened for editing, changed and closed, and the id that closing yields goes into the cell.
// Returns 0 if a cell was edited, 1 if there was none to edit, and an error code otherwise.
template <class Change>
HRESULT CTableEditTool::EditCellTexts(Change change)
{
    if (!tableData) return 1;
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    if (FAILED(m_pDocument->GetStyleTable(&styles.m_p)) || !styles) return E_OUTOFMEMORY;
    int changed = 0;
    for (int i = 0; i < Rows(); ++i)
        for (int j = 0; j < Columns(); ++j) {
            tagMORTABLECELL* cell = tableCell(Block(), i, j);
            if (!CellSelected(i, j) || cell->nText == -1) continue;
            LONG edited = -1;
            HRESULT hr = styles->EditStyle(cell->nText, &edited, nullptr, TRUE);
            if (FAILED(hr)) return hr;
            IMorTextFormat* format = nullptr;
            hr = styles->GetStyle(edited, reinterpret_cast<void**>(&format), IID_IMorTextFormat);
            if (SUCCEEDED(hr) && format) {
                change(format);
                format->Release();
            }
            LONG published = edited;
            // Closing is attempted even if the format could not be had, so that the style is not
            // left open. If closing fails, the cell takes the id that was being edited.
            const HRESULT ended = styles->EditStyle(edited, &published, nullptr, FALSE);
            cell->nText = SUCCEEDED(ended) ? published : edited;
            if (FAILED(hr)) return hr;
            ++changed;
        }
    return changed ? 0 : 1;
}

// The flags decide which styles are set, because an id of -1 is itself a value to pass on and
// cannot mean that the style is to be left alone.
HRESULT CTableEditTool::ApplyStyleToCellText(LONG pen, BOOL penFlag, LONG fill, BOOL fillFlag)
{
    return EditCellTexts([&](IMorTextFormat* format) {
        if (fillFlag) format->SetFillStyle(fill);
        if (penFlag) format->SetOutlineStyle(pen);
    });
}

HRESULT CTableEditTool::ApplyTextAttribute(int item, int)
{
    const LONG_PTR value = DocumentItemValue(item);
    DWORD state = 0;
    const int row = DocumentRow();
    if (row != -1) m_pUIManager->GetItemState(row, item, &state);
    // On means that the lowest bit is set and the next one clear: state 1 counts as on, 0 and 3 as
    // off. Without a document row the state stays 0.
    const BOOL on = (state & 3u) == 1u;
    return EditCellTexts([&](IMorTextFormat* format) {
        switch (item) {
        case 51: format->SetFaceByIndex(static_cast<int>(value)); break;
        case 53: format->SetSize(kedit::BitsFloat(value)); break;
        case 54: format->SetBold(on); break;
        case 55: format->SetItalic(on); break;
        case 56: format->SetUnderline(on); break;
        case 57: format->SetStrikeOut(on); break;
        case 59: format->SetAlignment(0); break;
        case 60: format->SetAlignment(1); break;
        case 61: format->SetAlignment(3); break;
        case 62: format->SetAlignment(2); break;
        case 63: format->SetAlignment(4); break;
        case 136: format->SetLineSpacing(kedit::BitsFloat(value)); break;
        default: break;
        }
    });
}

// Clears the texts only; the cells, their fills and their pens stay. The outcome is dropped, so a
// selection without text still returns 0.
HRESULT CTableEditTool::ClearSelectedCells()
{
    EditCellTexts([](IMorTextFormat* format) { format->ClearText(); });
    return 0;
}
