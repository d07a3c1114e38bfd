// CTableEditTool: a table under editing with spreadsheet-like header
// strips. It works on its own copy of the table's kind-59 record (style
// references held), selects cells, rows and columns with the mouse and the
// keys, drags row and column boundaries, sizes, adds and deletes rows and
// columns, and writes every change back as one undo step.
#pragma once

#include "kedit/edit_tool_base.h"
#include "kmf/records/object_kinds.h"

#include <vector>

struct IMorStyleTable;

// Hit modes of the table's parts.
enum : int {
    TABLEHIT_NONE = 0,
    TABLEHIT_CELL = 256,
    TABLEHIT_CORNER = 512,
    TABLEHIT_ROW_HEADER = 1024,
    TABLEHIT_COLUMN_HEADER = 2048,
    TABLEHIT_ROW_BOUNDARY = 4096,
    TABLEHIT_COLUMN_BOUNDARY = 8192,
};

// The record's layout as the tool reads and builds it.
enum : DWORD {
    TABLEREC_FRAME = 36,
    TABLEREC_BLOCK = 68,
    TABLEREC_NEW_KIND = 0x8000003Bu,
};

class CTableEditTool : public CEditToolBase {
public:
    // One selection flag pair of a row, a column or a cell.
    struct FlagPair {
        DWORD committed;
        DWORD marked;
        bool Selected() const { return committed || marked; }
    };

    CTableEditTool();
    ~CTableEditTool() override;

    HRESULT OnInit(HWND mainWindow) override;
    void OnFinalRelease() override;
    HRESULT OnMouseMove(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnRButtonDown(IMorView* view, const POINT* point) override;
    HRESULT OnLButtonDblClk(IMorView* view, const POINT* point) override;
    void OnViewAttach(IMorView* view) override;
    void OnViewDetach(IMorView* view) override;
    void OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc) override;
    HRESULT OnKey(DWORD code) override;
    HRESULT OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item) override;
    void OnEndTool() override;
    void OnCommitEdit() override;

    HRESULT OnBeginDraw(HDC dc) override;
    void OnEndDraw(HDC dc) override;
    void DrawFeedback(HDC dc, IMorMapper* mapper, const POINT* press, const POINT* current) override;
    HRESULT FinishDrag(IMorMapper* mapper, const POINT* press, const POINT* end) override;
    void OnDragBegin(POINT* press) override;
    void OnDragStep(POINT* current) override;
    void OnDragEnd(POINT* end) override;

    HRESULT LoadTableData();
    void FreeTableData();
    HRESULT ApplyTableChange();
    // 1 without a record, else 0 with the mode and the row and column (-1
    // where none).
    HRESULT HitTest(IMorMapper* mapper, const POINT* viewPoint, int* mode, int* row, int* column);
    // 1 before row (1024) or column (2048) n, 2 beyond it, 0 inside.
    int GetBoundarySide(int n, int mode, const POINT* point, IMorMapper* mapper);
    int FindLineAtPoint(IMorMapper* mapper, LONG x, LONG y, int mode);
    static void GetColumnLabel(int index, char* out, int size);
    void DrawSelectionPart(HDC dc, int mode, IMorMapper* mapper, int row, int column, BOOL plain);
    void UpdateSelectionHighlight(HDC dc, IMorMapper* mapper, int row, int column);
    void MoveActiveCell(BOOL shift, BOOL ctrl, int row, int column);
    int IsInSelection(int row, int column, int mode) const;
    void UpdateDeleteCellsItem();
    // Cell text and formats.
    HRESULT BeginCellTextEdit(BOOL startFlag, DWORD key);
    HRESULT EndCellTextEdit();
    HRESULT CommitCellText(BOOL send);
    int SetVerticalAlignment(DWORD value);
    void UpdateAlignmentItems();
    void ApplyFillToCells(LONG fill);
    void ApplyPenToCells(LONG pen, int group);
    void ApplyBorderSide(LONG pen, int side);
    HRESULT SetStyleReference(int field, tagMORTABLEDATA* table, int index, LONG style, IMorStyleTable* styles);
    HRESULT ApplyStyleToCellText(LONG pen, BOOL penFlag, LONG fill, BOOL fillFlag);
    HRESULT ApplyTextAttribute(int item, int group);
    BOOL IsEditingCellText() const { return cellEditorKey != nullptr && cellEditorAlive != 0; }
    class CTextEditorTool* CellEditor() const { return cellEditor; }
    LONG EditedTextStyle() const { return editedTextStyle; }

    // The clipboard.
    HRESULT CopyCells(BOOL cut);
    HRESULT PasteCells(BOOL test);
    HRESULT ClearSelectedCells();
    HRESULT SetCellTextFromRun(tagMORTABLECELL* cell, IMorDataTransfer* transfer, IMorStyleTable* styles, void* context,
                               LONG paragraph, int length, const WCHAR* text, int end);
    LONG CreateEmptyPasteText();
    void OnNotify(IMorTool* sender, int event, void* data) override;
    const tagMORTABLEDATA* ClipboardBlock() const { return clipboardTable; }

    // Row and column sizes.
    void SetCellSize(LONG width, LONG height);
    HRESULT AddCells(int rows, int columns, int rowPlace, int columnPlace);
    HRESULT DeleteCells();
    LONG GetSelectedColumnWidth();
    LONG GetSelectedRowHeight();
    void ShrinkForDeletedLines(int columns, int rows);

    // Read by the tests.
    const tagMORTRANSPORTHEADER* TableRecord() const { return tableData; }
    tagMORTABLEDATA* Block() const;
    POINT* Frame() const;
    int Rows() const;
    int Columns() const;
    const FlagPair& RowFlag(int i) const { return rowFlags[i]; }
    const FlagPair& ColumnFlag(int j) const { return columnFlags[j]; }
    const FlagPair& CellFlag(int i, int j) const { return cellFlags[i * Columns() + j]; }
    bool CellSelected(int i, int j) const { return CellFlag(i, j).Selected(); }
    int ActiveRow() const { return activeRow; }
    int ActiveColumn() const { return activeColumn; }
    int HitModeOfGesture() const { return hitMode; }
    BOOL WholeTableSelected() const { return wholeTableSelected; }

private:
    void AllocSelectionFlags(BOOL allocate);
    void ClearFlags();
    void SelectSingle();
    void ToggleSelection();
    void ExtendSelection(int row, int column);
    void DragSelection(int row, int column);
    void SyncHighlight(HDC dc, IMorMapper* mapper);
    void DrawPart(HDC dc, IMorMapper* mapper, int mode, int row, int column, int kind);
    void MapMainPoints(IMorMapper* mapper, POINT* doc, POINT* view) const;
    void LineFractions(std::vector<double>& rows, std::vector<double>& columns) const;
    HRESULT ApplyStep(UINT nameId);
    void CommitBoundaryDrag(IMorMapper* mapper, const POINT* end);
    void ReplaceRecord(BYTE* record);
    IMorStyleTable* Styles() const;
    template <class Change>
    HRESULT EditCellTexts(Change change);
    int PenWidth(LONG pen);
    void CopyRange(int* r0, int* c0, int* r1, int* c1) const;
    void DropClipboardBlock();
    bool BlockIsCurrent() const;
    void UpdateClipboardItems(IMorView* view, bool provide, bool press);
    void PasteBlock(IMorStyleTable* styles);
    HRESULT PasteText(struct IDataObject* data, IMorStyleTable* styles);

    tagMORTRANSPORTHEADER* tableData;
    void* cellEditorKey;
    int cellEditorAlive;               // the editor's own flag: 0 once the host removed it
    class CTextEditorTool* cellEditor; // counted while it edits
    LONG editedTextStyle;
    POINT lastMousePoint;
    HCURSOR selectCursor;
    HCURSOR columnSizeCursor;
    HCURSOR rowSizeCursor;
    int anchorRow;
    int anchorColumn;
    int hitMode;
    std::vector<FlagPair> rowFlags;
    std::vector<FlagPair> columnFlags;
    std::vector<FlagPair> cellFlags;
    tagMORTABLEDATA* clipboardTable;
    struct IDataObject* clipboardObject; // the copy the block belongs to, counted
    BOOL wholeTableSelected;
    int rangeEndColumn;
    int rangeEndRow;
    int activeColumn;
    int activeRow;
    int frameColumn;
    int frameRow;
    BOOL shiftAtPress;
    BOOL ctrlAtPress;
    int highlightPhase;

    // What the highlight shows in the drag's view: per cell 0 nothing, 1 a
    // fill, 2 the active-cell frame; per header box 0 or 1; the whole table.
    std::vector<BYTE> shownCells;
    std::vector<BYTE> shownRows;
    std::vector<BYTE> shownColumns;
    BOOL shownWhole;
    bool locked;
};
