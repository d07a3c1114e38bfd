// The table edit tool's clipboard: cells copied and cut as a table block
// (and as text for other programs), pasted from a block or from text.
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

// ---- the clipboard ------------------------------------------------------------------------------

void CTableEditTool::DropClipboardBlock()
{
    // The block holds its own reference on each style it names, taken in CopyCells, so these go
    // back to the style table before the memory is freed.
    if (clipboardTable) {
        if (IMorStyleTable* styles = Styles()) {
            tableReleaseStyles(styles, clipboardTable);
            styles->Release();
        }
        tableFree(clipboardTable);
        clipboardTable = nullptr;
    }
    if (IDataObject* object = clipboardObject) {
        // The member is cleared before Release, so code that runs during the release no longer
        // finds the object here.
        clipboardObject = nullptr;
        object->Release();
    }
}

// The block stands for the clipboard only while the copy it was made with
// is still there: another program's copy replaces both.
bool CTableEditTool::BlockIsCurrent() const
{
    // The exact comparison matters: OleIsCurrentClipboard answers S_FALSE when the object has been
    // replaced, and a SUCCEEDED test would accept that as well.
    return clipboardTable && clipboardObject && OleIsCurrentClipboard(clipboardObject) == S_OK;
}

// Sets the state of items 39, 40 and 41 in the view command group. Items 39 and 40 share one
// state, while 41 follows what PasteCells finds on the clipboard. Without provide only the state
// bit 8 is taken back.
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
    // On a press, a single committed flag among the rows, columns or cells turns items 39 and 40
    // off. Otherwise they are enabled whatever is marked.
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
    // With TRUE this only asks: 0 means there is a current block or text to paste, and the table
    // is not touched.
    if (PasteCells(TRUE) == 0)
        ui->SetItemStateBits(row, 41, kItemEnabled, 1);
    else
        ui->ClearItemStateBits(row, 41, kItemEnabled, 1);
}

// Gives the range to copy with both ends included. The whole table wins over the marked range, and
// an end of -1 means the active row or column alone. A range may have been drawn backwards: active
// row 5 with end row 2 gives rows 2 to 5.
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
    // A range begun on a row header runs on to the last column, one begun on a column header to
    // the last row. The clamps after this keep each end inside the table and not before its start,
    // so at least one cell is copied.
    if (hitMode == TABLEHIT_ROW_HEADER) *c1 = Columns() - 1;
    if (hitMode == TABLEHIT_COLUMN_HEADER) *r1 = Rows() - 1;
    *r0 = std::clamp(*r0, 0, Rows() - 1);
    *r1 = std::clamp(*r1, *r0, Rows() - 1);
    *c0 = std::clamp(*c0, 0, Columns() - 1);
    *c1 = std::clamp(*c1, *c0, Columns() - 1);
}

// Makes two forms of the range: a table block kept in clipboardTable, with fills, pens and flags,
// and plain text in the data object for the clipboard. The block itself never goes into the data
// object; PasteCells uses it as long as that object is still the current clipboard.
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
    // Takes the reference the block will own and hands the id back, so it can stand inside the
    // initialisers below. DropClipboardBlock gives these references back.
    auto hold = [&](LONG id) {
        if (id != -1 && styles) styles->AddRefStyle(id);
        return id;
    };
    tagMORTABLEDATA* table = Block();
    std::u16string text;
    for (int i = 0; i < rows; ++i) {
        // The block's row line stands for the left edge of the range. When the range starts at
        // column 2, that edge is the right pen of column 1, because the table's own row line is
        // drawn only at column 0.
        const int r = r0 + i;
        *tableLine(block, i) = {TABLELINE_ROW,
                                hold(c0 == 0 ? tableLine(table, r)->nPen : tableCell(table, r, c0 - 1)->nRight), 1.0f};
        for (int j = 0; j < cols; ++j) {
            const int c = c0 + j;
            // The top edge is needed once per column, so it is taken with the first row. Column
            // lines are stored behind the row lines: a block of 2 rows and 3 columns has its rows
            // at 0 and 1 and its columns at 2 to 4.
            if (i == 0)
                *tableLine(block, rows + j) = {
                    TABLELINE_COLUMN,
                    hold(r0 == 0 ? tableLine(table, Rows() + c)->nPen : tableCell(table, r0 - 1, c)->nBottom), 1.0f};
            const tagMORTABLECELL& from = *tableCell(table, r, c);
            *tableCell(block, i, j) = {from.dwFlags, hold(from.nFill), hold(from.nText), hold(from.nRight),
                                       hold(from.nBottom)};
            // An empty cell adds no text but keeps its separator, so the columns stay in place.
            // Cells A and empty over B and C become A, tab, line break, B, tab, C, line break,
            // which is the layout PasteText reads.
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
    // Stored before the data object is made, so that each failure below can let DropClipboardBlock
    // free the block together with its style references.
    clipboardTable = block;
    IDataObject* object = nullptr;
    HRESULT hr = KmfCreateDataObject(&object);
    if (FAILED(hr) || !object) {
        DropClipboardBlock();
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    }
    // The converter's own length: a character may take several bytes.
    const WCHAR* wide = reinterpret_cast<const WCHAR*>(text.c_str());
    // The length -1 makes the converter count the closing zero too, which CF_TEXT needs at its
    // end.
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
    // TRUE hands the memory over to the data object, but only if the call succeeds. On failure it
    // is still ours and has to be freed here.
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
    // The clipboard takes a reference of its own. The one from creation stays in clipboardObject,
    // where BlockIsCurrent compares it, until DropClipboardBlock releases it.
    hr = OleSetClipboard(object);
    if (FAILED(hr)) {
        // Nothing went to the clipboard: a cut removes nothing.
        DropClipboardBlock();
        return hr;
    }
    // A cut takes away only the text; fills, pens and flags stay in the table. What is released is
    // the cell's own reference, and the block keeps the styles alive with the ones it took above.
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

// With test, answers 0 if there is something to paste and 1 if not, without changing the table.
// Otherwise it pastes at the active cell. OleGetClipboard returns a reference, so each way out
// after it has to release data.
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
    // The block is preferred because it carries fills, pens and flags, which the text form has
    // lost.
    if (BlockIsCurrent()) {
        PasteBlock(styles);
        hr = 0;
    } else {
        hr = PasteText(data, styles);
    }
    data->Release();
    return hr;
}

// Lays the block down with its first cell on the active cell, and leaves out rows and columns that
// would pass the table's edge. PasteCells calls it only after BlockIsCurrent, so clipboardTable is
// not null here.
void CTableEditTool::PasteBlock(IMorStyleTable* styles)
{
    tagMORTABLEDATA* table = Block();
    const int rows = static_cast<int>(clipboardTable->nRows), cols = static_cast<int>(clipboardTable->nCols);
    const int R = Rows(), C = Columns();
    for (int i = 0; i < rows; ++i) {
        const int r = activeRow + i;
        if (r >= R) break;
        // The reverse of CopyCells: the left edge becomes the table's row line in column 0, and
        // otherwise the right pen of the cell before. With 5 columns and the active cell at row 1,
        // column 2, the first row writes to cell 1 * 5 + 2 - 1 = 6, which is row 1, column 1. The
        // first argument of SetStyleReference selects the field: 2 a line, 8 the right pen, 1 the
        // bottom pen, 16 the fill, 32 the text.
        const LONG rowPen = tableLine(clipboardTable, i)->nPen;
        if (activeColumn == 0)
            SetStyleReference(2, table, r, rowPen, styles);
        else
            SetStyleReference(8, table, r * C + activeColumn - 1, rowPen, styles);
        for (int j = 0; j < cols; ++j) {
            const int c = activeColumn + j;
            if (c >= C) break;
            // The top edge goes to the table's column line in row 0, and otherwise to the bottom
            // pen of the cell above. With 5 columns and the active cell at row 2, column 1, that
            // is cell 1 * 5 + 1 = 6.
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
            // The flags are plain bits and not a style id, so they are copied without any
            // counting.
            tableCell(table, r, c)->dwFlags = from.dwFlags;
        }
    }
}

// The new style comes with a reference that the caller has to give back; PasteText does so once
// all cells are filled.
LONG CTableEditTool::CreateEmptyPasteText()
{
    return NewEmptyTextStyle();
}

// Replaces a cell's text with the run of length characters that stops just before end. In a, b,
// tab, c, d, e the last run has end 6 and length 3, so it starts at 3. If no style can be made,
// the cell is left with -1, that is without text.
HRESULT CTableEditTool::SetCellTextFromRun(tagMORTABLECELL* cell, IMorDataTransfer* transfer, IMorStyleTable* styles,
                                           void* context, LONG paragraph, int length, const WCHAR* text, int end)
{
    if (cell->nText != -1) styles->ReleaseStyle(cell->nText);
    cell->nText = -1;
    // The run is copied because the transport call takes no length, and in the source the run is
    // followed by a separator or by more text.
    std::u16string run(reinterpret_cast<const char16_t*>(text) + end - length, static_cast<size_t>(length));
    LONG id = -1;
    styleTransportText(&id, transfer, context, 0, reinterpret_cast<const WCHAR*>(run.c_str()), paragraph);
    cell->nText = id;
    if (id != -1) styles->AddRefStyle(id);
    return 0;
}

// Splits the text into cells from the active cell on: a tab goes to the next column, a carriage
// return to the first pasted column of the next row. A line feed is skipped only right behind a
// carriage return; elsewhere it counts as a character of the run.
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
    // The memory may be larger than the text, and a closing zero is not certain, so the search for
    // it is limited to the size of the memory.
    const SIZE_T size = GlobalSize(medium.hGlobal);
    const int bytes = static_cast<int>(strnlen(ansi, size));
    std::vector<WCHAR> wide(static_cast<size_t>(bytes) + 1, 0);
    // An empty text skips the converter, which treats a length of 0 as an error.
    const int count = bytes ? MultiByteToWideChar(CP_ACP, 0, ansi, bytes, wide.data(), bytes) : 0;
    const LONG empty = CreateEmptyPasteText();
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    void* context = nullptr;
    LONG font = -1, paragraph = -1;
    if (SUCCEEDED(transfer = m_pDocument) && transfer && SUCCEEDED(transfer->CreateContextToDocument(&context))) {
        // The font comes first because the paragraph style is made from it. That one paragraph
        // style then serves all pasted cells.
        styleTransportFontFromUI(&font, m_pDocument, context, 0);
        styleTransportParagrapFromUI(&paragraph, m_pDocument, context, 0, font);
        tagMORTABLEDATA* table = Block();
        const int R = Rows(), C = Columns();
        int row = 0, column = 0, run = 0;
        // The argument is the index of the separator, which is also the end of the run. A column
        // past the table's edge is dropped, but reading goes on so that the next row still starts
        // in the right place.
        auto place = [&](int end) {
            const int r = activeRow + row, c = activeColumn + column;
            if (c >= C) return;
            tagMORTABLECELL* cell = tableCell(table, r, c);
            // An empty field replaces the old text of its cell as well; all such cells share the
            // one empty style.
            if (run == 0) {
                SetStyleReference(32, table, r * C + c, empty, styles);
            } else {
                SetCellTextFromRun(cell, transfer, styles, context, paragraph, run, wide.data(), end);
            }
        };
        bool stopped = false;
        // With the active cell at row 1, column 1, the text A, tab, B, line break, C puts A at row
        // 1, column 1 and B at row 1, column 2. C goes to row 2, column 1, by the call after the
        // loop, since no separator follows it.
        for (int k = 0; k < count && !stopped; ++k) {
            const WCHAR ch = wide[k];
            if (ch == u'\t' || ch == u'\r') {
                // The row has to be checked here, because place tests only the column and would
                // otherwise reach past the last row of cells.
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
        // Places a last field that has no separator behind it. The test for run > 0 keeps a text
        // that ends in a line break from emptying a cell in the row below.
        if (!stopped && run > 0 && activeRow + row < R) place(count);
        transfer->FreeTransferContext(context);
    }
    // Gives back the reference that came with the creation, whether or not a cell has used the
    // empty style.
    if (empty != -1) styles->ReleaseStyle(empty);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return 0;
}

// Event 442 is handled here completely, and the others go to the base class. It sets item 41 by
// the same question to PasteCells that UpdateClipboardItems asks, so the item follows the
// clipboard between those updates too.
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
