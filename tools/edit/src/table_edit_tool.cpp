// The table edit tool: the record, the geometry of the header strips and
// the hit test, the marks, the cell selection, and the row and column sizes.
#include "kedit/table_edit_tool.h"

#include "kedit/text_editor_tool.h"
#include "kmf/interfaces/text_styles.h"

#include "edit_cursors.h"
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

namespace {

enum : int {
    TABLECURSOR_SELECT = 1700,
    TABLECURSOR_COLUMN_SIZE = 1696,
    TABLECURSOR_ROW_SIZE = 1704,
};

enum : UINT {
    TABLESTEP_ADD_CELL = 2287,
    TABLESTEP_ALIGN_BOTTOM = 2288,
    TABLESTEP_CELL_SIZE = 2289,
    TABLESTEP_ALIGN_MIDDLE = 2290,
    TABLESTEP_CELL_WIDTH = 2291,
    TABLESTEP_EDIT_CELL_TEXT = 2286,
    TABLESTEP_PASTE = 2339,
    TABLESTEP_CUT = 2340,
    TABLESTEP_DELETE = 2341,
    TABLESTEP_CELL_BORDER = 2303,
    TABLESTEP_LINE_SPACING = 2342,
    TABLESTEP_CELL_HEIGHT = 2304,
    TABLESTEP_ALIGN_TOP = 2305,
};

enum : int {
    TABLEITEM_CELL_SIZE = 79,
    TABLEITEM_ADD_CELLS = 80,
    TABLEITEM_DELETE_CELLS = 81,
    TABLEITEM_ALIGN_TOP = 82,
    TABLEITEM_ALIGN_MIDDLE = 83,
    TABLEITEM_ALIGN_BOTTOM = 84,
    // The application's Cell Size and Add Cells dialogs.
    TABLEDLG_CELL_SIZE = 26,
    TABLEDLG_ROW_HEIGHT = 27,
    TABLEDLG_COLUMN_WIDTH = 28,
    TABLEDLG_ADD_CELLS = 29,
    TABLEDLG_ROW_PLACE = 30,
    TABLEDLG_COLUMN_PLACE = 31,
    TABLEDLG_ROW_COUNT = 32,
    TABLEDLG_COLUMN_COUNT = 33,
};

enum : DWORD {
    TABLEKEY_PAGE_UP = 5,
    TABLEKEY_PAGE_DOWN = 6,
    TABLEKEY_HOME = 7,
    TABLEKEY_END = 8,
    TABLEKEY_LEFT = 11,
    TABLEKEY_RIGHT = 12,
    TABLEKEY_UP = 13,
    TABLEKEY_DOWN = 14,
    TABLEKEY_F2 = 16,
    TABLEKEY_F3 = 17,
};

constexpr int kItemEnabled = 4;

// The undo names of the text attribute items.
UINT TextStepName(int item)
{
    switch (item) {
    case 51: return 2293;
    case 53: return 2296;
    case 54: return 2292;
    case 55: return 2294;
    case 56: return 2297;
    case 57: return 2295;
    case 59: return 2301;
    case 60: return 2302;
    case 61: return 2298;
    case 62: return 2300;
    case 63: return 2299;
    default: return 2342;
    }
}
constexpr double kPi = 3.14159265358979323846;

POINT Lerp(POINT a, POINT b, double t)
{
    return POINT{static_cast<LONG>(std::lround(a.x + (b.x - a.x) * t)),
                 static_cast<LONG>(std::lround(a.y + (b.y - a.y) * t))};
}

double Length(POINT a, POINT b)
{
    return std::hypot(double(b.x) - a.x, double(b.y) - a.y);
}

LONG Round(double v)
{
    return static_cast<LONG>(v + 0.5);
}

POINT Add(POINT a, double dx, double dy)
{
    return POINT{Round(a.x + dx), Round(a.y + dy)};
}

bool Inside(const POINT* q, POINT p)
{
    return IsInside4P(q[0], q[1], q[2], q[3], p) != 0;
}

void MapQuad(IMorMapper* mapper, const POINT* doc, POINT* view, int count = 4)
{
    std::memcpy(view, doc, sizeof(POINT) * count);
    if (mapper) mapper->MapPoints(doc, view, count, nullptr, nullptr, 0);
}

void FillQuad(HDC dc, IMorMapper* mapper, const POINT* doc)
{
    POINT v[4];
    MapQuad(mapper, doc, v);
    Polygon(dc, v, 4);
}

// A band along the edge a-b, two bevel steps wide, on the side of the box
// whose centre is given.
void Band(HDC dc, IMorMapper* mapper, POINT a, POINT b, double sx, double sy, POINT centre)
{
    const double mx = (a.x + b.x) / 2.0 - centre.x, my = (a.y + b.y) / 2.0 - centre.y;
    if (sx * mx + sy * my > 0) {
        sx = -sx;
        sy = -sy;
    }
    const POINT q[4] = {a, b, Add(b, 2 * sx, 2 * sy), Add(a, 2 * sx, 2 * sy)};
    FillQuad(dc, mapper, q);
}

// The step by the octant of an angle, from the table of the bevels.
void OctantStep(double angle, const int (*table)[2], double fx, double fy, double* sx, double* sy)
{
    int octant = static_cast<int>(angle / (kPi / 4));
    octant = std::clamp(octant, 0, 7);
    *sx = table[octant][0] * fx;
    *sy = table[octant][1] * fy;
}

constexpr int kTopSteps[8][2] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
constexpr int kLeftSteps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};

} // namespace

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

CTableEditTool::~CTableEditTool()
{
    if (locked && m_pToolHost) m_pToolHost->LockCounter(FALSE);
    FreeTableData();
    DropClipboardBlock();
}

IMorStyleTable* CTableEditTool::Styles() const
{
    IMorStyleTable* styles = nullptr;
    if (!m_pDocument || FAILED(m_pDocument->GetStyleTable(&styles))) return nullptr;
    return styles;
}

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
    if (size < TABLEREC_BLOCK + sizeof(tagMORTABLEDATA)) return E_FAIL;
    auto* record = static_cast<tagMORTRANSPORTHEADER*>(std::calloc(1, size));
    if (!record) return E_OUTOFMEMORY;
    hr = m_pObject->GetData(OBJREC_TABLE, size, record, TRUE);
    if (FAILED(hr)) {
        std::free(record);
        return hr;
    }
    auto* block = reinterpret_cast<tagMORTABLEDATA*>(reinterpret_cast<BYTE*>(record) + TABLEREC_BLOCK);
    if (!tableValidatePtr(block, size - TABLEREC_BLOCK)) {
        std::free(record);
        return E_FAIL;
    }
    tableData = record;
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
    if (!cellFlags.empty()) cellFlags[0].marked = 1;
}

HRESULT CTableEditTool::ApplyTableChange()
{
    if (!tableData) return 1;
    ApplyObjectChange(tableData, TRUE);
    return 0;
}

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
        rows[i + 1] = sum / r;
    }
    sum = 0;
    for (int j = 0; j < c; ++j) {
        sum += tableLine(block, r + j)->fSize;
        columns[j + 1] = sum / c;
    }
}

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
            if (!walk(top0, top1, bottom0, bottom1, fc, cols, false, column) && *column == -1) *column = cols;
        }
    }
    return 0;
}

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
        return ref * side;
    };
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
    return std::min(n, count - 1);
}

// ---- mouse --------------------------------------------------------------------------------------

HRESULT CTableEditTool::OnMouseMove(IMorView* view, const POINT* point)
{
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
    if (HitTest(m_pMapper, point, &mode, &row, &column) != 0) return 0;
    EndCellTextEdit();
    if (mode == TABLEHIT_ROW_BOUNDARY || mode == TABLEHIT_COLUMN_BOUNDARY) {
        anchorRow = std::max(row, 0);
        anchorColumn = std::max(column, 0);
    } else {
        const DWORD keys = KeyState();
        shiftAtPress = (keys & (1u | 16u)) ? TRUE : FALSE;
        ctrlAtPress = (keys & (2u | 32u)) ? TRUE : FALSE;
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

// ---- selection ----------------------------------------------------------------------------------

int CTableEditTool::IsInSelection(int row, int column, int mode) const
{
    switch (mode) {
    case TABLEHIT_CELL:
        return row >= 0 && row < Rows() && column >= 0 && column < Columns() && CellFlag(row, column).Selected();
    case TABLEHIT_CORNER: return wholeTableSelected ? 1 : 0;
    case TABLEHIT_ROW_HEADER: return row >= 0 && row < Rows() && rowFlags[row].Selected();
    case TABLEHIT_COLUMN_HEADER: return column >= 0 && column < Columns() && columnFlags[column].Selected();
    default: return 0;
    }
}

void CTableEditTool::SelectSingle()
{
    for (auto* flags : {&rowFlags, &columnFlags, &cellFlags}) std::fill(flags->begin(), flags->end(), FlagPair{});
    const int cols = Columns();
    switch (hitMode) {
    case TABLEHIT_ROW_HEADER:
        rowFlags[activeRow].marked = 1;
        for (int j = 0; j < cols; ++j) cellFlags[activeRow * cols + j].marked = 1;
        break;
    case TABLEHIT_COLUMN_HEADER:
        columnFlags[activeColumn].marked = 1;
        for (int i = 0; i < Rows(); ++i) cellFlags[i * cols + activeColumn].marked = 1;
        break;
    default: cellFlags[activeRow * cols + activeColumn].marked = 1; break;
    }
}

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

void CTableEditTool::ExtendSelection(int row, int column)
{
    const int r0 = std::min(activeRow, row), r1 = std::max(activeRow, row);
    const int c0 = std::min(activeColumn, column), c1 = std::max(activeColumn, column);
    const int rows = Rows(), cols = Columns();
    for (int i = 0; i < rows; ++i)
        if (!rowFlags[i].committed) rowFlags[i].marked = hitMode == TABLEHIT_ROW_HEADER && i >= r0 && i <= r1;
    for (int j = 0; j < cols; ++j)
        if (!columnFlags[j].committed) columnFlags[j].marked = hitMode == TABLEHIT_COLUMN_HEADER && j >= c0 && j <= c1;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            FlagPair& f = cellFlags[i * cols + j];
            if (f.committed) continue;
            const bool inRows = i >= r0 && i <= r1, inColumns = j >= c0 && j <= c1;
            f.marked = (hitMode == TABLEHIT_COLUMN_HEADER && inColumns) || (hitMode == TABLEHIT_ROW_HEADER && inRows) ||
                       (hitMode == TABLEHIT_CELL && inRows && inColumns);
        }
}

void CTableEditTool::DragSelection(int row, int column)
{
    ExtendSelection(row, column);
}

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
        if (ctrlAtPress)
            ToggleSelection();
        else if (shiftAtPress)
            ExtendSelection(std::clamp(row, 0, Rows() - 1), std::clamp(column, 0, Columns() - 1));
        else
            SelectSingle();
    } else {
        DragSelection(std::clamp(row, 0, Rows() - 1), std::clamp(column, 0, Columns() - 1));
    }
    SyncHighlight(dc, mapper);
    frameRow = activeRow;
    frameColumn = activeColumn;
    highlightPhase = 0;
}

void CTableEditTool::MoveActiveCell(BOOL shift, BOOL, int row, int column)
{
    HideToolMarks();
    anchorRow = activeRow;
    anchorColumn = activeColumn;
    if (shift) {
        if (rangeEndRow == -1) rangeEndRow = activeRow;
        if (rangeEndColumn == -1) rangeEndColumn = activeColumn;
        if (row != activeRow) {
            const int to = rangeEndRow + (row - activeRow);
            if (to >= 0 && to < Rows()) rangeEndRow = to;
        }
        if (column != activeColumn) {
            const int to = rangeEndColumn + (column - activeColumn);
            if (to >= 0 && to < Columns()) rangeEndColumn = to;
        }
        ExtendSelection(rangeEndRow, rangeEndColumn);
    } else {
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

HRESULT CTableEditTool::OnKey(DWORD code)
{
    if (!tableData) return 1;
    const DWORD keys = KeyState();
    const BOOL shift = (keys & (1u | 16u)) ? TRUE : FALSE, ctrl = (keys & (2u | 32u)) ? TRUE : FALSE;
    const int lastRow = Rows() - 1, lastColumn = Columns() - 1;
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
        if (shift || ctrl) return activeRow != lastRow ? BeginCellTextEdit(FALSE, 0) : 0;
        if (activeRow != lastRow) MoveActiveCell(FALSE, FALSE, activeRow + 1, activeColumn);
        return 0;
    case TABLEKEY_F2: return BeginCellTextEdit(FALSE, 0);
    case TOOLKEYCODE_ESCAPE:
    case TABLEKEY_F3: return 0;
    default: return 1;
    }
}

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
        for (auto* flags : {&rowFlags, &columnFlags, &cellFlags})
            std::fill(flags->begin(), flags->end(), FlagPair{1, 1});
        ShowToolMarks();
        UpdateDeleteCellsItem();
        return 0;
    }
    return CEditToolBase::OnCommand(document, view, ui, group, item);
}

// ---- row and column sizes -----------------------------------------------------------------------

void CTableEditTool::CommitBoundaryDrag(IMorMapper* mapper, const POINT* end)
{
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
    const double ux = double(edge.x) - p[0].x, uy = double(edge.y) - p[0].y;
    const POINT other = rows ? p[1] : p[3];
    const double vx = double(other.x) - p[0].x, vy = double(other.y) - p[0].y;
    const double ex = double(end->x) - a.x, ey = double(end->y) - a.y;
    const double det = ux * vy - uy * vx;
    const double t = det != 0 ? (ex * vy - ey * vx) / det : 0.0;
    double dx = -t * ux, dy = -t * uy;
    const double length = Length(p[0], edge) / count;
    std::vector<double> h(count);
    double wx = 0, wy = 0;
    std::vector<double> fr, fc;
    LineFractions(fr, fc);
    const std::vector<double>& fraction = rows ? fr : fc;
    for (int i = 0; i < count; ++i) h[i] = tableLine(block, (rows ? 0 : Rows()) + i)->fSize / count * length;
    wx = (fraction[k + 1] - fraction[k]) * ux;
    wy = (fraction[k + 1] - fraction[k]) * uy;
    // The row changes by the pointer's own offset, so the other rows keep
    // their size.
    const double moved = std::hypot(dx, dy) / count;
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

void CTableEditTool::SetCellSize(LONG width, LONG height)
{
    if (!tableData || rowFlags.empty()) return;
    const int rows = Rows(), cols = Columns();
    int selectedRows = 0, selectedColumns = 0, selectedCells = 0;
    for (int i = 0; i < rows; ++i) selectedRows += rowFlags[i].Selected();
    for (int j = 0; j < cols; ++j) selectedColumns += columnFlags[j].Selected();
    for (const FlagPair& f : cellFlags) selectedCells += f.Selected();
    if (selectedRows == rows && height == 0) return;
    if (selectedColumns == cols && width == 0) return;
    int n = selectedRows + selectedColumns;
    if (n == 0 && selectedCells == 1) n = 1;
    bool markedActive = false;
    const FlagPair savedRow = rowFlags[activeRow], savedColumn = columnFlags[activeColumn];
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

HRESULT CTableEditTool::AddCells(int rows, int columns, int rowPlace, int columnPlace)
{
    if (!tableData || rowFlags.empty() || rows < 0 || columns < 0) return E_OUTOFMEMORY;
    const int R = Rows(), C = Columns(), R2 = R + rows, C2 = C + columns;
    const DWORD s = tableSizeOfTableData(R2, C2);
    if (s == 0) return E_OUTOFMEMORY;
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
    auto addRef = [&](LONG id) {
        if (id != -1 && styles) styles->AddRefStyle(id);
    };
    // The old index of new index i, or -1 for a new line.
    auto old = [](int i, int added, int count, int place, int active) {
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
        const double f = double(rows) / R + 1;
        p[3] = Add(p[0], (p[3].x - p[0].x) * f, (p[3].y - p[0].y) * f);
        p[2] = Add(p[1], (p[2].x - p[1].x) * f, (p[2].y - p[1].y) * f);
    }
    if (columns > 0) {
        const double f = double(columns) / C + 1;
        p[1] = Add(p[0], (p[1].x - p[0].x) * f, (p[1].y - p[0].y) * f);
        p[2] = Add(p[3], (p[2].x - p[3].x) * f, (p[2].y - p[3].y) * f);
    }
    ReplaceRecord(bytes);
    return 0;
}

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
            line->fSize = unit > 0 ? static_cast<float>(sizes[i] / unit) : 0.0f;
            sum += line->fSize;
            lastKept = i;
        }
        if (lastKept >= 0) {
            tagMORTABLELINE* line = tableLine(block, (doRows ? 0 : R) + lastKept);
            line->fSize = static_cast<float>(kept - (sum - line->fSize));
        }
    };
    if (rows != R) shrink(true, rows);
    if (columns != C) shrink(false, columns);
}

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
    auto release = [&](LONG id) {
        if (id != -1 && styles) styles->ReleaseStyle(id);
    };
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
        if (!rowFlags[i].Selected()) ++ri;
    }
    ReplaceRecord(bytes);
    activeRow = activeColumn = anchorRow = anchorColumn = 0;
    rangeEndRow = rangeEndColumn = -1;
    return 0;
}

// ---- marks --------------------------------------------------------------------------------------

void CTableEditTool::GetColumnLabel(int index, char* out, int size)
{
    if (!out || size <= 0) return;
    if (index < 0) index = 0;
    // Letters A to W; past the two-letter labels the prefix is a label itself.
    char buffer[16];
    int n = 0;
    buffer[n++] = static_cast<char>('A' + index % 23);
    index = index / 23 - 1;
    while (index >= 0 && n < 15) {
        buffer[n++] = static_cast<char>('A' + index % 23);
        index = index / 23 - 1;
    }
    int w = 0;
    while (n > 0 && w + 1 < size) out[w++] = buffer[--n];
    out[w] = 0;
}

void CTableEditTool::DrawPart(HDC dc, IMorMapper* mapper, int mode, int row, int column, int kind)
{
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
        POINT m[8];
        MapMainPoints(mapper, m, nullptr);
        std::vector<double> fr, fc;
        LineFractions(fr, fc);
        q[1] = Lerp(m[0], m[5], fr[row]);
        q[2] = Lerp(m[0], m[5], fr[row + 1]);
    }
    const int rop = SetROP2(dc, R2_XORPEN);
    if (kind == 2) {
        HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
        HGDIOBJ oldP = SelectObject(dc, pen);
        HGDIOBJ oldB = SelectObject(dc, GetStockObject(NULL_BRUSH));
        FillQuad(dc, mapper, q);
        SelectObject(dc, oldB);
        SelectObject(dc, oldP);
        DeleteObject(pen);
    } else {
        HGDIOBJ oldP = SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldB = SelectObject(dc, GetStockObject(WHITE_BRUSH));
        FillQuad(dc, mapper, q);
        SelectObject(dc, oldB);
        SelectObject(dc, oldP);
    }
    SetROP2(dc, rop);
}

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
    auto toggle = [&](BYTE& shown, BYTE want, int mode, int i, int j) {
        if (shown == want) return;
        DrawPart(dc, mapper, mode, i, j, shown);
        DrawPart(dc, mapper, mode, i, j, want);
        shown = want;
    };
    for (int i = 0; i < rows; ++i) toggle(shownRows[i], rowFlags[i].Selected() ? 1 : 0, TABLEHIT_ROW_HEADER, i, 0);
    for (int j = 0; j < cols; ++j)
        toggle(shownColumns[j], columnFlags[j].Selected() ? 1 : 0, TABLEHIT_COLUMN_HEADER, 0, j);
    if (shownWhole != wholeTableSelected) {
        DrawPart(dc, mapper, TABLEHIT_CORNER, 0, 0, 1);
        shownWhole = wholeTableSelected;
    }
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            BYTE want = 0;
            if (i == activeRow && j == activeColumn)
                want = 2;
            else if (!wholeTableSelected && CellFlag(i, j).Selected())
                want = 1;
            toggle(shownCells[i * cols + j], want, TABLEHIT_CELL, i, j);
        }
}

HRESULT CTableEditTool::OnBeginDraw(HDC dc)
{
    m_band.Begin(dc, PS_SOLID, 3);
    return 0;
}

void CTableEditTool::OnEndDraw(HDC dc)
{
    m_band.End(dc);
}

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
        auto meet = [&](POINT l0, POINT l1) {
            const double ex = double(l1.x) - l0.x, ey = double(l1.y) - l0.y;
            const double det = dx * ey - dy * ex;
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
    const bool wantRow = hitMode != TABLEHIT_COLUMN_HEADER, wantColumn = hitMode != TABLEHIT_ROW_HEADER;
    const int row = wantRow ? FindLineAtPoint(mapper, current->x, current->y, TABLEHIT_ROW_HEADER) : rangeEndRow;
    const int column =
        wantColumn ? FindLineAtPoint(mapper, current->x, current->y, TABLEHIT_COLUMN_HEADER) : rangeEndColumn;
    const bool changed = (wantRow && row != rangeEndRow) || (wantColumn && column != rangeEndColumn);
    if (!changed && !m_bOwnRedraw) return;
    const int remembered = wantColumn ? rangeEndColumn : rangeEndRow;
    highlightPhase = remembered == -1 ? 0x10000 : 0x20000;
    rangeEndRow = row;
    rangeEndColumn = column;
    UpdateSelectionHighlight(dc, mapper, row, column);
}

void CTableEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !tableData || !ShowsEditedPage(view)) return;
    POINT m[8], v[8];
    MapMainPoints(mapper, m, v);
    if (Length(m[0], m[1]) == 0 || Length(m[0], m[5]) == 0) return;
    ktools::CXorScope mix(dc);
    HGDIOBJ savedPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ savedBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    const POINT header[6] = {v[0], v[1], v[2], v[3], v[4], v[5]};
    Polygon(dc, header, 6);

    // One view pixel in document units, and the bevel steps across the strips.
    const POINT one{1, 1};
    POINT f{1, 1};
    if (mapper) mapper->MapPoints(&one, &f, 1, nullptr, nullptr, MAPF_INVERSE | MAPF_LENGTHS);
    const double fx = f.x, fy = f.y;
    double qx = 0, qy = 0, sx = 0, sy = 0;
    const double theta = m[0].y == m[1].y ? 0.0 : mrGetAngleRad(m[0], m[1]);
    OctantStep(theta, kTopSteps, fx, fy, &qx, &qy);
    double phi = m[0].y == m[3].y ? 0.0 : mrGetAngleRad(m[0], m[3]) - 4.712389;
    if (phi < 0) phi += 2 * kPi;
    OctantStep(phi, kLeftSteps, fx, fy, &sx, &sy);
    // Over the grey the strips are filled with, the bands come out in the
    // system's light and dark button colours.
    const COLORREF grey = RGB(192, 192, 192);
    auto bandBrush = [&](int index) { return CreateSolidBrush((GetSysColor(index) ^ ~grey) & 0xFFFFFF); };
    HBRUSH light = bandBrush(COLOR_BTNHIGHLIGHT), dark = bandBrush(COLOR_BTNSHADOW);
    std::vector<double> fr, fc;
    LineFractions(fr, fc);
    const int rows = Rows(), cols = Columns();
    // A raised box: light along its outer and leading edges, dark along the
    // inner and trailing ones. (a, b) the outer edge, (c, d) the inner.
    auto raised = [&](POINT a, POINT b, POINT c, POINT d, double ox, double oy, double lx, double ly) {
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
    m_pDocument->GetStyleTable(&styles.m_p);
    auto points = [](double units) { return units / 25400.0 * 72.0; };
    const float columnSize = static_cast<float>(std::max(1.0, 0.7 * points(Length(m[1], m[2]))));
    const float rowSize =
        static_cast<float>(std::min<double>(columnSize, std::max(1.0, 0.7 * points(Length(m[0], m[5]) / rows))));
    // The labels are inked black by a fill of their own, given back with them.
    LONG columnFont = -1, rowFont = -1, ink = -1;
    styleCreateSolidFill(&ink, m_pDocument, RGB(0, 0, 0), STYLEREC_FILL, FALSE);
    styleCreateFont(&columnFont, m_pDocument, "Arial", 0, columnSize, KmfGetUserDefaultCharSet(), ink, -1, -1);
    styleCreateFont(&rowFont, m_pDocument, "Arial", 0, rowSize, KmfGetUserDefaultCharSet(), ink, -1, -1);
    IMorDrawContext* context = nullptr;
    if (view) view->GetDrawContext(&context, 13, dc);
    const int quadrant = GetQuadrant(mapper, Frame());
    auto label = [&](const char* text, LONG font, POINT origin, POINT across, POINT down) {
        if (!context || font == -1) return;
        WCHAR wide[32] = {};
        int n = 0;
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
    for (int i = 0; i < rows; ++i) {
        const POINT outer0 = Lerp(m[7], m[4], fr[i]), outer1 = Lerp(m[7], m[4], fr[i + 1]);
        const POINT inner0 = Lerp(m[0], m[5], fr[i]), inner1 = Lerp(m[0], m[5], fr[i + 1]);
        raised(outer0, outer1, inner1, inner0, -sx, -sy, qx, qy);
        SelectObject(dc, blackPen);
        POINT line[2] = {outer1, inner1};
        POINT lv[2];
        MapQuad(mapper, line, lv, 2);
        MoveToEx(dc, lv[0].x, lv[0].y, nullptr);
        LineTo(dc, lv[1].x, lv[1].y);
        SelectObject(dc, GetStockObject(NULL_PEN));
        if (tableLine(Block(), i)->fSize != 0) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", i + 1);
            if (quadrant == 0)
                label(text, rowFont, outer0, inner0, outer1);
            else
                label(text, rowFont, inner0, outer0, inner1);
        }
    }
    for (int j = 0; j < cols; ++j) {
        const POINT outer0 = Lerp(m[6], m[2], fc[j]), outer1 = Lerp(m[6], m[2], fc[j + 1]);
        const POINT inner0 = Lerp(m[0], m[1], fc[j]), inner1 = Lerp(m[0], m[1], fc[j + 1]);
        raised(outer0, outer1, inner1, inner0, -qx, -qy, sx, sy);
        SelectObject(dc, blackPen);
        POINT line[2] = {outer1, inner1};
        POINT lv[2];
        MapQuad(mapper, line, lv, 2);
        MoveToEx(dc, lv[0].x, lv[0].y, nullptr);
        LineTo(dc, lv[1].x, lv[1].y);
        SelectObject(dc, GetStockObject(NULL_PEN));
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
            GetTableRect(nullptr, Block(), Frame(), i, j, i, j, TABLERECT_CELLS, q);
            POINT c = q[2];
            MapQuad(mapper, &q[2], &c, 1);
            const POINT diamond[5] = {{c.x - 1, c.y}, {c.x, c.y - 1}, {c.x + 1, c.y}, {c.x, c.y + 1}, {c.x - 1, c.y}};
            Polyline(dc, diamond, 5);
        }
    SetROP2(dc, notXor);
    SelectObject(dc, blackPen);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Polygon(dc, header, 6);
    SelectObject(dc, savedPen);
    SelectObject(dc, savedBrush);
    DeleteObject(white);
}

// ---- cell text ----------------------------------------------------------------------------------

void CTableEditTool::OnEndTool()
{
    EndCellTextEdit();
    CEditToolBase::OnEndTool();
}

void CTableEditTool::OnCommitEdit()
{
    CommitCellText(FALSE);
    ApplyTableChange();
}

HRESULT CTableEditTool::OnLButtonDblClk(IMorView* view, const POINT* point)
{
    if (!ShowsEditedPage(view)) return 1;
    if (!tableData || !point) return CToolBase::OnLButtonDblClk(view, point);
    CInterfacePtr<IMorMapper, IID_IMorMapper> mapper;
    if (FAILED(view->GetDefaultMapper(&mapper.m_p)) || !mapper) return 1;
    POINT m[8], v[8];
    MapMainPoints(mapper, m, v);
    POINT p2 = Frame()[2];
    MapQuad(mapper, &Frame()[2], &p2, 1);
    const POINT area[4] = {v[3], v[2], p2, v[4]};
    if (!Inside(area, *point)) return CToolBase::OnLButtonDblClk(view, point);
    return view == m_pView ? BeginCellTextEdit(TRUE, 0) : 1;
}

int CTableEditTool::PenWidth(LONG pen)
{
    if (pen == -1) return 0;
    const auto* data = static_cast<const tagMORPENSTYLEDATA*>(GetStyleValue(pen));
    return data ? data->nWidth : 0;
}

HRESULT CTableEditTool::BeginCellTextEdit(BOOL startFlag, DWORD key)
{
    EndCellTextEdit();
    if (!tableData || !m_pToolHost) return 1;
    HideToolMarks();
    for (auto* flags : {&rowFlags, &columnFlags, &cellFlags}) std::fill(flags->begin(), flags->end(), FlagPair{});
    wholeTableSelected = FALSE;
    const int lastRow = Rows() - 1, lastColumn = Columns() - 1;
    switch (key) {
    case TOOLKEYCODE_ENTER:
    case TABLEKEY_DOWN: activeRow = std::min(activeRow + 1, lastRow); break;
    case TABLEKEY_PAGE_UP: activeRow = 0; break;
    case TABLEKEY_PAGE_DOWN: activeRow = lastRow; break;
    case TABLEKEY_HOME: activeColumn = 0; break;
    case TABLEKEY_END: activeColumn = lastColumn; break;
    case TABLEKEY_LEFT: activeColumn = std::max(activeColumn - 1, 0); break;
    case TABLEKEY_RIGHT: activeColumn = std::min(activeColumn + 1, lastColumn); break;
    case TABLEKEY_UP: activeRow = std::max(activeRow - 1, 0); break;
    default: break;
    }
    cellFlags[activeRow * Columns() + activeColumn].marked = 1;
    frameRow = activeRow;
    frameColumn = activeColumn;
    ShowToolMarks();
    tagMORTABLEDATA* block = Block();
    const tagMORTABLECELL& cell = *tableCell(block, activeRow, activeColumn);
    tagTEXTPLACEMENT placement{};
    placement.dwFlags = (cell.dwFlags & TABLECELL_VALIGN_MASK) | 0x80000000u;
    editedTextStyle = cell.nText;
    POINT quad[4];
    if (GetTableRect(nullptr, block, Frame(), activeRow, activeColumn, activeRow, activeColumn, TABLERECT_CELLS,
                     quad) != 0)
        return 1;
    double rowMargin = 0, columnMargin = 0;
    GetEditCorect(block, Frame(), &rowMargin, &columnMargin);
    const int i = activeRow, j = activeColumn;
    const int insets[4] = {PenWidth(j == 0 ? tableLine(block, i)->nPen : tableCell(block, i, j - 1)->nRight),
                           PenWidth(i == 0 ? tableLine(block, Rows() + j)->nPen : tableCell(block, i - 1, j)->nBottom),
                           PenWidth(cell.nRight), PenWidth(cell.nBottom)};
    POINT area[4];
    GetEditRECT(quad, insets, rowMargin, columnMargin, area);
    placement.ptOrigin = area[0];
    placement.ptBaseEnd = area[1];
    placement.ptHeightEnd = area[3];
    auto* editor = new (std::nothrow) CTextEditorTool(&cellEditorAlive, placement, &editedTextStyle, startFlag);
    if (!editor) return E_OUTOFMEMORY;
    editor->AddRef();
    // Right behind this tool: the table takes its editing keys first, and
    // the editor's surface, which holds the table's marks, is drawn last.
    void* position = nullptr;
    m_pToolHost->GetCurrentValue(&position);
    auto* node = static_cast<dsDListNode*>(position);
    for (dsDListNode* n = node; n; n = dsDListPrev(n, nullptr)) node = n;
    while (node && dsDListData(node) != reinterpret_cast<ULONG_PTR>(static_cast<IMorTool*>(this)))
        node = dsDListNext(node, nullptr);
    if (node) position = node;
    cellEditorAlive = 1;
    void* started = nullptr;
    const HRESULT hr = m_pToolHost->StartTool(editor, nullptr, nullptr, position, TRUE, &started);
    if (FAILED(hr) || !started) {
        editor->ForgetCreator();
        m_pToolHost->RemoveToolByKey(editor);
        editor->Release();
        cellEditorAlive = 0;
        editedTextStyle = -1;
        return FAILED(hr) ? hr : E_FAIL;
    }
    cellEditor = editor;
    cellEditorKey = started;
    return 0;
}

HRESULT CTableEditTool::CommitCellText(BOOL send)
{
    if (!cellEditorKey || !tableData) return 0;
    if (send && m_pToolHost && cellEditorAlive)
        m_pToolHost->SendEvent(static_cast<IMorTool*>(this), TOOLEV_DOCUMENT, nullptr);
    if (editedTextStyle == -1) return 0;
    // A cell whose text was left empty holds no text style.
    LONG text = editedTextStyle;
    if (BSTR plain = textExtractPlainTextFromHSTYLE(m_pDocument, text, TRUE)) {
        if (SysStringLen(plain) == 0) text = -1;
        SysFreeString(plain);
    }
    tagMORTABLECELL* cell = tableCell(Block(), activeRow, activeColumn);
    if (cell->nText == text) return 0;
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    if (FAILED(m_pDocument->GetStyleTable(&styles.m_p)) || !styles) return 0;
    if (text != -1) styles->AddRefStyle(text);
    if (cell->nText != -1) styles->ReleaseStyle(cell->nText);
    cell->nText = text;
    return 0;
}

HRESULT CTableEditTool::EndCellTextEdit()
{
    if (!cellEditorKey) return 0;
    CommitCellText(TRUE);
    if (cellEditorAlive && m_pToolHost) m_pToolHost->RemoveTool(cellEditorKey);
    cellEditorKey = nullptr;
    if (CTextEditorTool* editor = cellEditor) {
        // Its removal may come after this tool is gone: it writes here no more.
        cellEditor = nullptr;
        editor->ForgetCreator();
        editor->Release();
    }
    cellEditorAlive = 0;
    editedTextStyle = -1;
    if (tableData) ApplyStep(TABLESTEP_EDIT_CELL_TEXT);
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
            cell->dwFlags = (cell->dwFlags & ~TABLECELL_VALIGN_MASK) | value;
            ++selected;
        }
    return selected ? 0 : 1;
}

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
    if (style != -1) styles->AddRefStyle(style);
    if (*slot != -1) styles->ReleaseStyle(*slot);
    *slot = style;
    return 0;
}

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
                if (j > 0 && selected(i, j - 1)) SetStyleReference(8, block, at - 1, pen, styles);
                if (i > 0 && selected(i - 1, j)) SetStyleReference(1, block, at - cols, pen, styles);
                break;
            default: break;
            }
        }
}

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
            const HRESULT ended = styles->EditStyle(edited, &published, nullptr, FALSE);
            cell->nText = SUCCEEDED(ended) ? published : edited;
            if (FAILED(hr)) return hr;
            ++changed;
        }
    return changed ? 0 : 1;
}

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

// ---- the clipboard ------------------------------------------------------------------------------

void CTableEditTool::DropClipboardBlock()
{
    if (clipboardTable) {
        if (IMorStyleTable* styles = Styles()) {
            tableReleaseStyles(styles, clipboardTable);
            styles->Release();
        }
        tableFree(clipboardTable);
        clipboardTable = nullptr;
    }
    if (IDataObject* object = clipboardObject) {
        clipboardObject = nullptr;
        object->Release();
    }
}

// The block stands for the clipboard only while the copy it was made with
// is still there: another program's copy replaces both.
bool CTableEditTool::BlockIsCurrent() const
{
    return clipboardTable && clipboardObject && OleIsCurrentClipboard(clipboardObject) == S_OK;
}

void CTableEditTool::UpdateClipboardItems(IMorView* view, bool provide, bool press)
{
    if (!view) return;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
    int row = -1;
    if (FAILED(view->GetViewUIManager(&ui.m_p, TRUE)) || !ui || FAILED(ui->FindGroup(GUID_ViewCommandGroup, &row)))
        return;
    if (!provide) {
        for (int item : {39, 40, 41}) ui->ClearItemStateBits(row, item, 8, 0);
        return;
    }
    bool copyable = true;
    if (press) {
        for (auto* flags : {&rowFlags, &columnFlags, &cellFlags})
            for (const FlagPair& f : *flags) copyable = copyable && !f.committed;
    } else {
        for (int item : {39, 40, 41}) ui->SetItemStateBits(row, item, 8, 0);
    }
    for (int item : {39, 40}) {
        if (copyable)
            ui->SetItemStateBits(row, item, kItemEnabled, 1);
        else
            ui->ClearItemStateBits(row, item, kItemEnabled, 1);
    }
    if (PasteCells(TRUE) == 0)
        ui->SetItemStateBits(row, 41, kItemEnabled, 1);
    else
        ui->ClearItemStateBits(row, 41, kItemEnabled, 1);
}

void CTableEditTool::CopyRange(int* r0, int* c0, int* r1, int* c1) const
{
    if (wholeTableSelected) {
        *r0 = *c0 = 0;
        *r1 = Rows() - 1;
        *c1 = Columns() - 1;
        return;
    }
    auto bounds = [](int active, int end, int* first, int* last) {
        *first = end == -1 ? active : std::min(active, end);
        *last = end == -1 ? active : std::max(active, end);
    };
    bounds(activeColumn, rangeEndColumn, c0, c1);
    bounds(activeRow, rangeEndRow, r0, r1);
    if (hitMode == TABLEHIT_ROW_HEADER) *c1 = Columns() - 1;
    if (hitMode == TABLEHIT_COLUMN_HEADER) *r1 = Rows() - 1;
    *r0 = std::clamp(*r0, 0, Rows() - 1);
    *r1 = std::clamp(*r1, *r0, Rows() - 1);
    *c0 = std::clamp(*c0, 0, Columns() - 1);
    *c1 = std::clamp(*c1, *c0, Columns() - 1);
}

HRESULT CTableEditTool::CopyCells(BOOL cut)
{
    if (!tableData) return E_UNEXPECTED;
    DropClipboardBlock();
    int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    CopyRange(&r0, &c0, &r1, &c1);
    const int rows = r1 - r0 + 1, cols = c1 - c0 + 1;
    tagMORTABLEDATA* block = tableAlloc(rows, cols);
    if (!block) return E_OUTOFMEMORY;
    tableAlloc_Init(block, rows, cols);
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    m_pDocument->GetStyleTable(&styles.m_p);
    auto hold = [&](LONG id) {
        if (id != -1 && styles) styles->AddRefStyle(id);
        return id;
    };
    tagMORTABLEDATA* table = Block();
    std::u16string text;
    for (int i = 0; i < rows; ++i) {
        const int r = r0 + i;
        *tableLine(block, i) = {TABLELINE_ROW,
                                hold(c0 == 0 ? tableLine(table, r)->nPen : tableCell(table, r, c0 - 1)->nRight), 1.0f};
        for (int j = 0; j < cols; ++j) {
            const int c = c0 + j;
            if (i == 0)
                *tableLine(block, rows + j) = {
                    TABLELINE_COLUMN,
                    hold(r0 == 0 ? tableLine(table, Rows() + c)->nPen : tableCell(table, r0 - 1, c)->nBottom), 1.0f};
            const tagMORTABLECELL& from = *tableCell(table, r, c);
            *tableCell(block, i, j) = {from.dwFlags, hold(from.nFill), hold(from.nText), hold(from.nRight),
                                       hold(from.nBottom)};
            if (from.nText != -1) {
                if (BSTR plain = textExtractPlainTextFromHSTYLE(m_pDocument, from.nText, TRUE)) {
                    text.append(reinterpret_cast<const char16_t*>(plain), SysStringLen(plain));
                    SysFreeString(plain);
                }
            }
            if (j + 1 < cols) text.push_back(u'\t');
        }
        text.append(u"\r\n");
    }
    clipboardTable = block;
    IDataObject* object = nullptr;
    HRESULT hr = KmfCreateDataObject(&object);
    if (FAILED(hr) || !object) {
        DropClipboardBlock();
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    // The converter's own length: a character may take several bytes.
    const WCHAR* wide = reinterpret_cast<const WCHAR*>(text.c_str());
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    HGLOBAL global = bytes > 0 ? GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes)) : nullptr;
    if (!global) {
        object->Release();
        DropClipboardBlock();
        return E_OUTOFMEMORY;
    }
    if (auto* ansi = static_cast<char*>(GlobalLock(global))) {
        WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, bytes, nullptr, nullptr);
        GlobalUnlock(global);
    }
    FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = global;
    hr = object->SetData(&format, &medium, TRUE);
    if (FAILED(hr)) {
        GlobalFree(global);
        object->Release();
        DropClipboardBlock();
        return hr;
    }
    // The block's copy before the clipboard hears of it: the change event
    // may come while it is being set.
    clipboardObject = object;
    hr = OleSetClipboard(object);
    if (FAILED(hr)) {
        // Nothing went to the clipboard: a cut removes nothing.
        DropClipboardBlock();
        return hr;
    }
    if (cut && styles) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                tagMORTABLECELL* cell = tableCell(table, r0 + i, c0 + j);
                if (cell->nText == -1) continue;
                styles->ReleaseStyle(cell->nText);
                cell->nText = -1;
            }
    }
    return hr;
}

HRESULT CTableEditTool::PasteCells(BOOL test)
{
    IDataObject* data = nullptr;
    HRESULT hr = OleGetClipboard(&data);
    if (FAILED(hr)) return hr;
    if (!data) return test ? 1 : E_FAIL;
    if (test) {
        HRESULT result = 0;
        if (!BlockIsCurrent()) {
            FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
            result = data->QueryGetData(&format) == S_OK ? 0 : 1;
        }
        data->Release();
        return result;
    }
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    m_pDocument->GetStyleTable(&styles.m_p);
    if (!tableData || !styles) {
        data->Release();
        return E_UNEXPECTED;
    }
    if (BlockIsCurrent()) {
        PasteBlock(styles);
        hr = 0;
    } else {
        hr = PasteText(data, styles);
    }
    data->Release();
    return hr;
}

void CTableEditTool::PasteBlock(IMorStyleTable* styles)
{
    tagMORTABLEDATA* table = Block();
    const int rows = static_cast<int>(clipboardTable->nRows), cols = static_cast<int>(clipboardTable->nCols);
    const int R = Rows(), C = Columns();
    for (int i = 0; i < rows; ++i) {
        const int r = activeRow + i;
        if (r >= R) break;
        const LONG rowPen = tableLine(clipboardTable, i)->nPen;
        if (activeColumn == 0)
            SetStyleReference(2, table, r, rowPen, styles);
        else
            SetStyleReference(8, table, r * C + activeColumn - 1, rowPen, styles);
        for (int j = 0; j < cols; ++j) {
            const int c = activeColumn + j;
            if (c >= C) break;
            if (i == 0) {
                const LONG columnPen = tableLine(clipboardTable, rows + j)->nPen;
                if (activeRow == 0)
                    SetStyleReference(2, table, R + c, columnPen, styles);
                else
                    SetStyleReference(1, table, (activeRow - 1) * C + c, columnPen, styles);
            }
            const tagMORTABLECELL& from = *tableCell(clipboardTable, i, j);
            const int at = r * C + c;
            SetStyleReference(16, table, at, from.nFill, styles);
            SetStyleReference(1, table, at, from.nBottom, styles);
            SetStyleReference(8, table, at, from.nRight, styles);
            SetStyleReference(32, table, at, from.nText, styles);
            tableCell(table, r, c)->dwFlags = from.dwFlags;
        }
    }
}

LONG CTableEditTool::CreateEmptyPasteText()
{
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    void* context = nullptr;
    if (FAILED(transfer = m_pDocument) || !transfer || FAILED(transfer->CreateContextToDocument(&context))) return -1;
    LONG id = -1;
    if (FAILED(styleTransportEmptyTextFromUI(&id, m_pDocument, context, 0))) id = -1;
    // Held before the context lets go of what it made.
    if (id != -1)
        if (IMorStyleTable* styles = Styles()) {
            styles->AddRefStyle(id);
            styles->Release();
        }
    transfer->FreeTransferContext(context);
    return id;
}

HRESULT CTableEditTool::SetCellTextFromRun(tagMORTABLECELL* cell, IMorDataTransfer* transfer, IMorStyleTable* styles,
                                           void* context, LONG paragraph, int length, const WCHAR* text, int end)
{
    if (cell->nText != -1) styles->ReleaseStyle(cell->nText);
    cell->nText = -1;
    std::u16string run(reinterpret_cast<const char16_t*>(text) + end - length, static_cast<size_t>(length));
    LONG id = -1;
    styleTransportText(&id, transfer, context, 0, reinterpret_cast<const WCHAR*>(run.c_str()), paragraph);
    cell->nText = id;
    if (id != -1) styles->AddRefStyle(id);
    return 0;
}

HRESULT CTableEditTool::PasteText(IDataObject* data, IMorStyleTable* styles)
{
    FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    HRESULT hr = data->GetData(&format, &medium);
    if (FAILED(hr)) return hr;
    const auto* ansi = static_cast<const char*>(GlobalLock(medium.hGlobal));
    if (!ansi) {
        ReleaseStgMedium(&medium);
        return 0;
    }
    const SIZE_T size = GlobalSize(medium.hGlobal);
    const int bytes = static_cast<int>(strnlen(ansi, size));
    std::vector<WCHAR> wide(static_cast<size_t>(bytes) + 1, 0);
    const int count = bytes ? MultiByteToWideChar(CP_ACP, 0, ansi, bytes, wide.data(), bytes) : 0;
    const LONG empty = CreateEmptyPasteText();
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    void* context = nullptr;
    LONG font = -1, paragraph = -1;
    if (SUCCEEDED(transfer = m_pDocument) && transfer && SUCCEEDED(transfer->CreateContextToDocument(&context))) {
        styleTransportFontFromUI(&font, m_pDocument, context, 0);
        styleTransportParagrapFromUI(&paragraph, m_pDocument, context, 0, font);
        tagMORTABLEDATA* table = Block();
        const int R = Rows(), C = Columns();
        int row = 0, column = 0, run = 0;
        auto place = [&](int end) {
            const int r = activeRow + row, c = activeColumn + column;
            if (c >= C) return;
            tagMORTABLECELL* cell = tableCell(table, r, c);
            if (run == 0) {
                SetStyleReference(32, table, r * C + c, empty, styles);
            } else {
                SetCellTextFromRun(cell, transfer, styles, context, paragraph, run, wide.data(), end);
            }
        };
        bool stopped = false;
        for (int k = 0; k < count && !stopped; ++k) {
            const WCHAR ch = wide[k];
            if (ch == u'\t' || ch == u'\r') {
                if (activeRow + row >= R) {
                    stopped = true;
                    break;
                }
                place(k);
                run = 0;
                if (ch == u'\r') {
                    column = 0;
                    ++row;
                    if (k + 1 < count && wide[k + 1] == u'\n') ++k;
                } else {
                    ++column;
                }
            } else {
                ++run;
            }
        }
        if (!stopped && run > 0 && activeRow + row < R) place(count);
        transfer->FreeTransferContext(context);
    }
    if (empty != -1) styles->ReleaseStyle(empty);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return 0;
}

HRESULT CTableEditTool::ClearSelectedCells()
{
    EditCellTexts([](IMorTextFormat* format) { format->ClearText(); });
    return 0;
}

void CTableEditTool::OnNotify(IMorTool* sender, int event, void* data)
{
    if (event == 442) {
        // Another program's copy: the block stands for the clipboard no more.
        if (clipboardTable && !BlockIsCurrent()) DropClipboardBlock();
        if (m_pView) {
            CInterfacePtr<IMorUIManager, IID_IMorUIManager> ui;
            int row = -1;
            if (SUCCEEDED(m_pView->GetViewUIManager(&ui.m_p, TRUE)) && ui &&
                SUCCEEDED(ui->FindGroup(GUID_ViewCommandGroup, &row))) {
                if (PasteCells(TRUE) == 0)
                    ui->SetItemStateBits(row, 41, kItemEnabled, 0);
                else
                    ui->ClearItemStateBits(row, 41, kItemEnabled, 0);
            }
        }
        return;
    }
    CEditToolBase::OnNotify(sender, event, data);
}
