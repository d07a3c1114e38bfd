// The table data block (kmf/records/object_kinds.h) and the table functions
// that the table object and the table edit tool share: allocation and
// checking of blocks, style use counting, and the geometry of cells, header
// strips and cell text areas in a frame of four corners p0..p3 (p0 where row
// 0 and column 0 meet, p1 along row 0, p3 along column 0).
#pragma once

#include "kmf/export.h"
#include "kmf/records/object_kinds.h"

struct IMorMapper;
struct IMorStyleTable;

// 24 + 20 R C + 12 (R + C); 0 when that does not fit in 32 bits.
KMF_CAPI DWORD tableSizeOfTableData(DWORD rows, DWORD cols);
// A new block laid out for rows x cols (cells and line records not
// initialised); null for a zero count, a size beyond 32 bits or no memory.
KMF_CAPI tagMORTABLEDATA* tableAlloc(DWORD rows, DWORD cols);
// Lays a block of tableSizeOfTableData bytes out; nothing for null.
KMF_CAPI void tableAlloc_Init(tagMORTABLEDATA* block, DWORD rows, DWORD cols);
KMF_CAPI void tableFree(tagMORTABLEDATA* block);
// TRUE when the block may be read: at least one row and column, its size
// that of its counts and within cbAvailable, both arrays where the layout
// puts them.
KMF_CAPI BOOL tableValidatePtr(const tagMORTABLEDATA* block, SIZE_T cbAvailable);
// Cell (row, col) and line record i (rows first, then columns) of a valid
// block; null out of range.
KMF_CAPI tagMORTABLECELL* tableCell(tagMORTABLEDATA* block, DWORD row, DWORD col);
KMF_CAPI tagMORTABLELINE* tableLine(tagMORTABLEDATA* block, DWORD index);
// One use of every style id other than -1: line records, then each cell's
// fill, text, right and bottom border.
KMF_CAPI void tableAddRefStyles(IMorStyleTable* styles, tagMORTABLEDATA* block);
KMF_CAPI void tableReleaseStyles(IMorStyleTable* styles, tagMORTABLEDATA* block);

// The eight main points of a frame: the column header strip 6-2-1-0, the
// row header strip 7-0-5-4 and the corner box 3-6-0-7, 38 x 28 view pixels
// (380 x 280 units without a mapper).
KMF_CAPI void GetMainPoint(POINT* out8, IMorMapper* mapper, const POINT* frame);
// Modes of GetTableRect.
#define TABLERECT_CELLS 256
#define TABLERECT_CORNER 512
#define TABLERECT_ROWS 1024
#define TABLERECT_COLUMNS 2048
// The quadrilateral of cells, whole rows or columns with their headers, or
// the corner box; 1 for a null block, else 0 (out untouched for an unknown
// mode or indices outside the table).
KMF_CAPI int GetTableRect(IMorMapper* mapper, tagMORTABLEDATA* block, const POINT* frame, int r1, int c1, int r2,
                          int c2, int mode, POINT* out4);
// Five per cent of the lowest row's height and of the narrowest column's
// width, in document units; both 0 for a null block.
KMF_CAPI void GetEditCorect(tagMORTABLEDATA* block, const POINT* frame, double* rowMargin, double* colMargin);
// The text area of a cell quadrilateral inside its borders (pen widths
// left, top, right, bottom) and the margins.
KMF_CAPI void GetEditRECT(const POINT* quad, const int* insets, double rowMargin, double colMargin, POINT* out4);
// How the frame lies in the view: 0 to 3; 0 for a null mapper.
KMF_CAPI int GetQuadrant(IMorMapper* mapper, const POINT* quad);
// a + round((b - a) t).
KMF_CAPI void table2Line(const POINT* a, const POINT* b, const double* t, POINT* out);
