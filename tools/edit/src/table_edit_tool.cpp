// The table edit tool: the record it edits, and the geometry of the header
// strips, the cells and their boundaries with the hit test over them.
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

// Keeps a private copy of a table object's record and works out which part of the table a point
// lies on. OnInit calls LoadTableData, which validates the copy, takes references on its styles
// and sizes the selection flags to its rows and columns; Block, Frame, Rows and Columns then read
// straight from that copy. ApplyTableChange hands the copy back to the object, and ApplyStep does
// the same inside one undo step. HitTest, GetBoundarySide and FindLineAtPoint share the line
// fractions and the main points derived from the frame.
CTableEditTool::CTableEditTool()
    : tableData(nullptr), cellEditorKey(nullptr), cellEditorAlive(0), cellEditor(nullptr),
      editedTextStyle(-1), lastMousePoint{}, selectCursor(nullptr), columnSizeCursor(nullptr), rowSizeCursor(nullptr),
      anchorRow(-1), anchorColumn(-1), hitMode(0), clipboardTable(nullptr), clipboardObject(nullptr),
      wholeTableSelected(FALSE), rangeEndColumn(-1), rangeEndRow(-1), activeColumn(0), activeRow(0), frameColumn(0),
      frameRow(0), shiftAtPress(FALSE), ctrlAtPress(FALSE), highlightPhase(0), shownWhole(FALSE), locked(false)
{
    m_dwFlags |= TOOLF_DOUBLE_CLICKS;
    selectCursor = LoadEditCursor(TABLECURSOR_SELECT);
    columnSizeCursor = LoadEditCursor(TABLECURSOR_COLUMN_SIZE);
    rowSizeCursor = LoadEditCursor(TABLECURSOR_ROW_SIZE);
}

// Gives back the counter lock taken in OnInit; the locked flag keeps the two calls paired when
// OnInit failed early or ran more than once.
CTableEditTool::~CTableEditTool()
{
    if (locked && m_pToolHost) m_pToolHost->LockCounter(FALSE);
    FreeTableData();
    DropClipboardBlock();
}

// Returns null without a document or a style table. Otherwise the caller owns a reference and must
// release it, as LoadTableData and FreeTableData do.
IMorStyleTable* CTableEditTool::Styles() const
{
    IMorStyleTable* styles = nullptr;
    if (!m_pDocument || FAILED(m_pDocument->GetStyleTable(&styles))) return nullptr;
    return styles;
}

// Points into tableData, so the result is invalid once FreeTableData or ReplaceRecord has run.
// Fetch it again after either of them.
tagMORTABLEDATA* CTableEditTool::Block() const
{
    return tableData ? reinterpret_cast<tagMORTABLEDATA*>(reinterpret_cast<BYTE*>(tableData) + TABLEREC_BLOCK)
                     : nullptr;
}

POINT* CTableEditTool::Frame() const
{
    return tableData ? reinterpret_cast<POINT*>(reinterpret_cast<BYTE*>(tableData) + TABLEREC_FRAME) : nullptr;
}

int CTableEditTool::Rows() const
{
    return tableData ? static_cast<int>(Block()->nRows) : 0;
}

int CTableEditTool::Columns() const
{
    return tableData ? static_cast<int>(Block()->nCols) : 0;
}

// ---- the record ----------------------------------------------------------------------------------

HRESULT CTableEditTool::OnInit(HWND mainWindow)
{
    const HRESULT hr = CEditToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    if (m_pToolHost && !locked) {
        m_pToolHost->LockCounter(TRUE);
        locked = true;
    }
    const HRESULT loaded = LoadTableData();
    // The context page is switched even when the load failed; the load's error is returned only
    // afterwards.
    ExecuteDocumentItem(EDITITEM_CONTEXT_PAGE, 4);
    return FAILED(loaded) ? loaded : 0;
}

void CTableEditTool::OnFinalRelease()
{
    EndCellTextEdit();
    CEditToolBase::OnFinalRelease();
}

HRESULT CTableEditTool::LoadTableData()
{
    FreeTableData();
    if (!m_pObject) return E_UNEXPECTED;
    DWORD size = 0;
    HRESULT hr = m_pObject->GetDataSize(OBJREC_TABLE, &size, TRUE);
    if (FAILED(hr)) return hr;
    // The fixed part of the block must fit before anything reads the row and column counts from
    // it.
    if (size < TABLEREC_BLOCK + sizeof(tagMORTABLEDATA)) return E_FAIL;
    auto* record = static_cast<tagMORTRANSPORTHEADER*>(std::calloc(1, size));
    if (!record) return E_OUTOFMEMORY;
    hr = m_pObject->GetData(OBJREC_TABLE, size, record, TRUE);
    if (FAILED(hr)) {
        std::free(record);
        return hr;
    }
    auto* block = reinterpret_cast<tagMORTABLEDATA*>(reinterpret_cast<BYTE*>(record) + TABLEREC_BLOCK);
    // The other methods index lines and cells by the block's own counts without checking them
    // again, so a block that does not validate is dropped here, and tableData stays null.
    if (!tableValidatePtr(block, size - TABLEREC_BLOCK)) {
        std::free(record);
        return E_FAIL;
    }
    tableData = record;
    // The copy holds its own references on the styles it names. FreeTableData releases them, so a
    // record must not get into tableData without them.
    if (IMorStyleTable* styles = Styles()) {
        tableAddRefStyles(styles, block);
        styles->Release();
    }
    AllocSelectionFlags(TRUE);
    ClearFlags();
    return 0;
}

void CTableEditTool::FreeTableData()
{
    // The cell edit is ended first, while the record is still in place.
    EndCellTextEdit();
    if (tableData) {
        if (IMorStyleTable* styles = Styles()) {
            tableReleaseStyles(styles, Block());
            styles->Release();
        }
        std::free(tableData);
        tableData = nullptr;
    }
    AllocSelectionFlags(FALSE);
}

void CTableEditTool::ReplaceRecord(BYTE* record)
{
    // The old record's references now belong to the new one.
    std::free(tableData);
    tableData = reinterpret_cast<tagMORTRANSPORTHEADER*>(record);
    // The new record may have other row and column counts, so the flags are rebuilt from it and
    // the selection falls back to the first cell.
    AllocSelectionFlags(TRUE);
    ClearFlags();
}

void CTableEditTool::AllocSelectionFlags(BOOL allocate)
{
    rowFlags.clear();
    columnFlags.clear();
    cellFlags.clear();
    shownRows.clear();
    shownColumns.clear();
    shownCells.clear();
    shownWhole = FALSE;
    if (!allocate || !tableData) return;
    const int r = Rows(), c = Columns();
    // Rows and columns get one flag pair more than there are lines, while the shown arrays do not.
    // A table of 3 rows and 4 columns gets 4 row pairs, 5 column pairs and 12 cell pairs, but 3, 4
    // and 12 shown entries.
    rowFlags.assign(r + 1, FlagPair{});
    columnFlags.assign(c + 1, FlagPair{});
    cellFlags.assign(static_cast<size_t>(r) * c, FlagPair{});
    shownRows.assign(r, 0);
    shownColumns.assign(c, 0);
    shownCells.assign(static_cast<size_t>(r) * c, 0);
}

void CTableEditTool::ClearFlags()
{
    wholeTableSelected = FALSE;
    std::fill(rowFlags.begin(), rowFlags.end(), FlagPair{});
    std::fill(columnFlags.begin(), columnFlags.end(), FlagPair{});
    std::fill(cellFlags.begin(), cellFlags.end(), FlagPair{});
    // A cleared selection still has the first cell marked, unless the table has no cells.
    if (!cellFlags.empty()) cellFlags[0].marked = 1;
}

HRESULT CTableEditTool::ApplyTableChange()
{
    if (!tableData) return 1;
    ApplyObjectChange(tableData, TRUE);
    return 0;
}

// Brackets the change so that it is undone as one step, named by the string resource nameId.
HRESULT CTableEditTool::ApplyStep(UINT nameId)
{
    KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(nameId));
    const HRESULT hr = ApplyTableChange();
    KmfUndoStopTracking(m_pDocument);
    return hr;
}

// ---- geometry -------------------------------------------------------------------------------------

void CTableEditTool::LineFractions(std::vector<double>& rows, std::vector<double>& columns) const
{
    const int r = Rows(), c = Columns();
    tagMORTABLEDATA* block = Block();
    rows.assign(r + 1, 0.0);
    columns.assign(c + 1, 0.0);
    double sum = 0;
    for (int i = 0; i < r; ++i) {
        sum += tableLine(block, i)->fSize;
        // A line's size is relative to an even share, so the running sum is divided by the line
        // count. Three rows of 1.5, 0.5 and 1.0 give the fractions 0, 0.5, 0.667 and 1. The last
        // one reaches 1 only if the sizes add up to the count.
        rows[i + 1] = sum / r;
    }
    sum = 0;
    for (int j = 0; j < c; ++j) {
        // The column lines are stored after the row lines, hence the index r + j.
        sum += tableLine(block, r + j)->fSize;
        columns[j + 1] = sum / c;
    }
}

// Fills the eight main points in document coordinates and, when view is given, the same points
// mapped to the view.
void CTableEditTool::MapMainPoints(IMorMapper* mapper, POINT* doc, POINT* view) const
{
    GetMainPoint(doc, mapper, Frame());
    if (view) MapQuad(mapper, doc, view, 8);
}

HRESULT CTableEditTool::HitTest(IMorMapper* mapper, const POINT* viewPoint, int* mode, int* row, int* column)
{
    *mode = TABLEHIT_NONE;
    *row = -1;
    *column = -1;
    if (!tableData || !viewPoint) return 1;
    POINT m[8], v[8];
    MapMainPoints(mapper, m, v);
    POINT f[4];
    MapQuad(mapper, Frame(), f);
    std::vector<double> fr, fc;
    LineFractions(fr, fc);
    const POINT p = *viewPoint;
    const int rows = Rows(), cols = Columns();
    // Walks the lines between two edges; the boundary after line n runs
    // from its point on the outer edge a0-a1 to that on the inner b0-b1.
    auto walk = [&](POINT a0, POINT a1, POINT b0, POINT b1, const std::vector<double>& t, int count, bool boundaries,
                    int* index) {
        POINT prevA = a0, prevB = b0;
        for (int n = 0; n < count; ++n) {
            const POINT seg[2] = {Lerp(a0, a1, t[n + 1]), Lerp(b0, b1, t[n + 1])};
            // The boundary is tested before the box, so a point near the line between n and n + 1
            // counts as boundary n from either side.
            if (boundaries && mrIsOnPolyLine(seg, 2, p, 4)) {
                *index = n;
                return true;
            }
            const POINT box[4] = {prevA, prevB, seg[1], seg[0]};
            if (Inside(box, p)) {
                *index = n;
                return false;
            }
            prevA = seg[0];
            prevB = seg[1];
        }
        return false;
    };
    const POINT corner[4] = {v[0], v[7], v[3], v[6]};
    const POINT rowStrip[4] = {v[3], v[4], v[5], v[6]};
    const POINT columnStrip[4] = {v[1], v[2], v[3], v[7]};
    // Both header strips also cover the corner: their outlines start at point 3, while the walks
    // over their lines start at 7-0 and 6-0. The corner therefore has to be tested first.
    if (Inside(corner, p)) {
        *mode = TABLEHIT_CORNER;
    } else if (Inside(rowStrip, p)) {
        *mode = TABLEHIT_ROW_HEADER;
        if (walk(v[7], v[4], v[0], v[5], fr, rows, true, row)) *mode = TABLEHIT_ROW_BOUNDARY;
    } else if (Inside(columnStrip, p)) {
        *mode = TABLEHIT_COLUMN_HEADER;
        if (walk(v[6], v[2], v[0], v[1], fc, cols, true, column)) *mode = TABLEHIT_COLUMN_BOUNDARY;
    } else if (Inside(f, p)) {
        *mode = TABLEHIT_CELL;
        walk(f[0], f[3], f[1], f[2], fr, rows, false, row);
        if (*row != -1) {
            const POINT top0 = Lerp(f[0], f[3], fr[*row]), top1 = Lerp(f[1], f[2], fr[*row]);
            const POINT bottom0 = Lerp(f[0], f[3], fr[*row + 1]), bottom1 = Lerp(f[1], f[2], fr[*row + 1]);
            // The columns are walked only within the band of the row just found. A point in that
            // band but in no column box gets column = cols, one past the last, so a caller must
            // check it before indexing a cell.
            if (!walk(top0, top1, bottom0, bottom1, fc, cols, false, column) && *column == -1) *column = cols;
        }
    }
    return 0;
}

// Tells where a point lies relative to line n: 0 between its two boundaries or on one of them, 1
// before the near one, 2 past the far one. The point must be in document coordinates, since it is
// compared with the unmapped main points.
int CTableEditTool::GetBoundarySide(int n, int mode, const POINT* point, IMorMapper* mapper)
{
    if (!tableData || !point) return 0;
    POINT m[8];
    MapMainPoints(mapper, m, nullptr);
    const POINT* p = Frame();
    std::vector<double> fr, fc;
    LineFractions(fr, fc);
    const bool rows = mode == TABLEHIT_ROW_HEADER;
    const std::vector<double>& t = rows ? fr : fc;
    n = std::clamp(n, 0, static_cast<int>(t.size()) - 2);
    // Each boundary runs across the table; "beyond" is the side the far
    // edge lies on, whatever way the frame is turned or mirrored.
    auto segment = [&](double at, POINT* a, POINT* b) {
        if (rows) {
            *a = Lerp(m[7], m[4], at);
            *b = Lerp(p[1], p[2], at);
        } else {
            *a = Lerp(m[6], m[2], at);
            *b = Lerp(p[3], p[2], at);
        }
    };
    const POINT along = rows ? POINT{p[3].x - p[0].x, p[3].y - p[0].y} : POINT{p[1].x - p[0].x, p[1].y - p[0].y};
    auto beyond = [&](double at) {
        POINT a, b;
        segment(at, &a, &b);
        const POINT ahead{a.x + along.x, a.y + along.y};
        const double ref = DetectSide(a, b, ahead), side = DetectSide(a, b, *point);
        // Turning or mirroring the frame can flip the sign of both terms, so the product stays
        // positive exactly when the point lies on the forward side.
        return ref * side;
    };
    // For a row between 0.25 and 0.5 of an upright frame 100 high, a point at 30 gives 0, at 10
    // gives 1 and at 60 gives 2.
    const double nearSide = beyond(t[n]), farSide = beyond(t[n + 1]);
    if (rows) {
        if (nearSide < 0) return 1;
        if (farSide > 0) return 2;
    } else {
        if (farSide > 0) return 2;
        if (nearSide < 0) return 1;
    }
    return 0;
}

int CTableEditTool::FindLineAtPoint(IMorMapper* mapper, LONG x, LONG y, int mode)
{
    const int count = mode == TABLEHIT_ROW_HEADER ? Rows() : Columns();
    const POINT point{x, y};
    int n = 0;
    for (; n < count; ++n) {
        const int side = GetBoundarySide(n, mode, &point, mapper);
        if (side == 0 || (n == 0 && side == 1)) break;
    }
    // A point past the last line runs the loop to count and is brought back to the last line. With
    // no lines at all the result is -1.
    return std::min(n, count - 1);
}
