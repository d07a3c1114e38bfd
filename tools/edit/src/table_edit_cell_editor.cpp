// The table edit tool's cell editor: a cell's text edited in place by the
// text editor tool and written back into the table.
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

// ---- cell text ----------------------------------------------------------------------------------

void CTableEditTool::OnEndTool()
{
    // The cell editor goes first: EndCellTextEdit puts its text into the table and applies that
    // step before the base class ends this tool.
    EndCellTextEdit();
    CEditToolBase::OnEndTool();
}

// FALSE means that no event is sent for the editor: the text is taken from editedTextStyle as it
// stands, and the cell editor stays open afterwards.
void CTableEditTool::OnCommitEdit()
{
    CommitCellText(FALSE);
    ApplyTableChange();
}

// Starts editing when the double click falls inside the quadrilateral built from the mapped
// points; elsewhere the base class gets the click. Key 0 matches no case in BeginCellTextEdit, so
// the active cell stays where it is. Only m_pView can start an edit; another view showing the page
// gets 1.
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

// A missing pen (-1) and a style without data both count as width 0, so the inset table in
// BeginCellTextEdit needs no checks of its own.
int CTableEditTool::PenWidth(LONG pen)
{
    if (pen == -1) return 0;
    const auto* data = static_cast<const tagMORPENSTYLEDATA*>(GetStyleValue(pen));
    return data ? data->nWidth : 0;
}

// Moves the active cell as the key asks, marks it, and starts a text editor over its inner area.
// Moves stop at the table's edge and don't wrap: with 4 rows, Down in row 3 gives min(4, 3) = 3.
// Returns 0 once the editor runs, 1 when there is no table, host or cell rectangle, and an error
// code when the editor can't be made or started.
HRESULT CTableEditTool::BeginCellTextEdit(BOOL startFlag, DWORD key)
{
    // This has to come before the active cell moves, because CommitCellText writes to whatever
    // cell activeRow and activeColumn name at that moment.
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
    // Cell flags lie row by row: with 5 columns, row 2, column 3 is entry 2 * 5 + 3 = 13.
    cellFlags[activeRow * Columns() + activeColumn].marked = 1;
    frameRow = activeRow;
    frameColumn = activeColumn;
    ShowToolMarks();
    tagMORTABLEDATA* block = Block();
    const tagMORTABLECELL& cell = *tableCell(block, activeRow, activeColumn);
    tagTEXTPLACEMENT placement{};
    placement.dwFlags = (cell.dwFlags & TABLECELL_VALIGN_MASK) | 0x80000000u;
    // The editor gets the address of this member, not a copy of the id, and CommitCellText later
    // reads the result from here.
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
    // This reference belongs to the tool. EndCellTextEdit gives it back, or the failure branch
    // below if the start fails.
    editor->AddRef();
    // Right behind this tool: the table takes its editing keys first, and
    // the editor's surface, which holds the table's marks, is drawn last.
    void* position = nullptr;
    // The current position may be anywhere in the host's list, so the walk goes back to the head
    // and then forward to this tool's node. If the node isn't found, the current position is used.
    m_pToolHost->GetCurrentValue(&position);
    auto* node = static_cast<dsDListNode*>(position);
    for (dsDListNode* n = node; n; n = dsDListPrev(n, nullptr)) node = n;
    while (node && dsDListData(node) != reinterpret_cast<ULONG_PTR>(static_cast<IMorTool*>(this)))
        node = dsDListNext(node, nullptr);
    if (node) position = node;
    // Set before the start, since the editor already holds this flag's address.
    cellEditorAlive = 1;
    void* started = nullptr;
    const HRESULT hr = m_pToolHost->StartTool(editor, nullptr, nullptr, position, TRUE, &started);
    // A start that reports success but returns no key is a failure too, since the editor could not
    // be removed later. ForgetCreator comes before the removal so that the editor no longer writes
    // into this tool's members.
    if (FAILED(hr) || !started) {
        editor->ForgetCreator();
        m_pToolHost->RemoveToolByKey(editor);
        editor->Release();
        cellEditorAlive = 0;
        editedTextStyle = -1;
        return FAILED(hr) ? hr : E_FAIL;
    }
    // A key that isn't null is the sign of a running edit: without it CommitCellText and
    // EndCellTextEdit do nothing.
    cellEditor = editor;
    cellEditorKey = started;
    return 0;
}

// Puts the edited style into the active cell. With send, TOOLEV_DOCUMENT goes out before
// editedTextStyle is read. Having nothing to write is no error: the result is 0 in each case.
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
    // The same id means the cell already owns its reference, so committing twice doesn't count the
    // style twice.
    if (cell->nText == text) return 0;
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    if (FAILED(m_pDocument->GetStyleTable(&styles.m_p)) || !styles) return 0;
    // The cell owns one reference on its text style. The new one is taken before the old one is
    // given back, and -1 stands for no style, so it is not counted.
    if (text != -1) styles->AddRefStyle(text);
    if (cell->nText != -1) styles->ReleaseStyle(cell->nText);
    cell->nText = text;
    return 0;
}

// The text is committed while the editor is still alive, and only then is the editor removed. A
// second call finds no key and returns at once, so callers need not ask whether an edit is
// running.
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
    // Applied last, when the cell has its final text and the edit's state is cleared; a nested
    // call to this method would return at its first line.
    if (tableData) ApplyStep(TABLESTEP_EDIT_CELL_TEXT);
    return 0;
}
