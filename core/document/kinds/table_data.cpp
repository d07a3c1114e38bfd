// The table data block and the table functions. A block addresses its two
// arrays by offsets from its start: a byte copy is valid where it lands, and
// a block from outside is checked (tableValidatePtr) before it is read.
#include "kmf/document/table_data.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kmf/internal/geometry/geom_round.h"
#include "table_geometry.h"
#include "kmf/geometry/hit_test.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/styles.h"

namespace {

// A table is kept in one flat block: a header, then the cells row by row, then one line record for
// each row followed by one for each column. Allocation and validation both work from the same size
// formula, and tableCell and tableLine turn indices into pointers that the style and geometry
// functions read through. The geometry functions place cells on a four-point frame by summing line
// sizes into fractions of its edges, so a skewed or rotated frame needs no special case. A block
// must have its header set up, or pass tableValidatePtr, before its cells and lines are reached,
// and its style references are counted separately from its memory.
constexpr unsigned long long kHead = sizeof(tagMORTABLEDATA);

// The sum is made in 64 bits so that a large table can be compared with the 32-bit limit: 20,000
// by 20,000 needs 8,000,480,000 bytes after the header.
unsigned long long SizeOf(unsigned long long rows, unsigned long long cols)
{
    return kHead + 20 * rows * cols + 12 * (rows + cols);
}

// Computed coordinates round as the geometry kernel rounds them (halves
// away from zero), so that a strip outside the frame is as wide on either
// side of the origin.
using kmf::geom::Round;

using kmf::table_geometry::At;
using kmf::table_geometry::Length;
using kmf::table_geometry::Share;

// Positions before the first and after the last of the lines first..last,
// summed as the table tool sums them (single precision).
void Positions(tagMORTABLEDATA* block, DWORD base, DWORD count, DWORD first, DWORD last, float* t1, float* t2)
{
    // Each size is divided by the line count, so lines of size 1 share the edge equally. With
    // sizes 0.5, 1.5 and 1, the middle line runs from 0.5/3 = 0.167 to 2/3 = 0.667. The start is
    // stored before the addition and the end after it.
    float t = 0.0f;
    for (DWORD i = 0; i < count; ++i) {
        if (i == first) *t1 = t;
        t += tableLine(block, base + i)->fSize / static_cast<float>(count);
        if (i == last) *t2 = t;
    }
}

// A pair of indices with at most one -1, ordered; false when outside
// 0..count-1.
bool Pair(int& a, int& b, DWORD count)
{
    // One missing index takes the other's value: (-1, 2) becomes (2, 2), and (3, 1) becomes (1,
    // 3). Two missing indices stay -1 and fail the test below.
    if (a == -1) a = b;
    if (b == -1) b = a;
    if (a > b) std::swap(a, b);
    return a >= 0 && static_cast<DWORD>(b) < count;
}

// Passes on every style id in the block, including -1 and repeats, so the callback has to filter
// out -1 itself.
template <class F>
void ForEachId(tagMORTABLEDATA* block, F&& f)
{
    if (!block) return;
    for (DWORD i = 0; i < block->nRows + block->nCols; ++i) f(tableLine(block, i)->nPen);
    for (DWORD r = 0; r < block->nRows; ++r)
        for (DWORD c = 0; c < block->nCols; ++c) {
            tagMORTABLECELL* cell = tableCell(block, r, c);
            for (const LONG id : {cell->nFill, cell->nText, cell->nRight, cell->nBottom}) f(id);
        }
}

} // namespace

// Returns 0 when the size does not fit a DWORD, which tableAlloc takes as a refusal.
DWORD tableSizeOfTableData(DWORD rows, DWORD cols)
{
    const unsigned long long size = SizeOf(rows, cols);
    return size > 0xFFFFFFFFull ? 0 : static_cast<DWORD>(size);
}

// Writes the header only; the cells and lines keep whatever the memory held and must be filled
// before anything reads them.
void tableAlloc_Init(tagMORTABLEDATA* block, DWORD rows, DWORD cols)
{
    if (!block) return;
    block->cbSize = tableSizeOfTableData(rows, cols);
    block->dwBase = 0;
    block->nRows = rows;
    block->nCols = cols;
    block->dwCells = static_cast<DWORD>(kHead);
    block->dwLines = static_cast<DWORD>(kHead + 20ull * rows * cols);
}

tagMORTABLEDATA* tableAlloc(DWORD rows, DWORD cols)
{
    if (rows == 0 || cols == 0) return nullptr;
    const DWORD size = tableSizeOfTableData(rows, cols);
    if (size == 0) return nullptr;
    auto* block = static_cast<tagMORTABLEDATA*>(std::malloc(size));
    // A failed malloc needs no test here, since the initialiser ignores null and the null is then
    // returned.
    tableAlloc_Init(block, rows, cols);
    return block;
}

// Frees the memory only. Style references held for the block have to be given back first with
// tableReleaseStyles, while its ids can still be read.
void tableFree(tagMORTABLEDATA* block)
{
    std::free(block);
}

BOOL tableValidatePtr(const tagMORTABLEDATA* block, SIZE_T available)
{
    if (!block || available < kHead) return FALSE;
    // Zero counts are refused because later code divides by them and reads the first row and
    // column lines.
    if (block->nRows == 0 || block->nCols == 0) return FALSE;
    const unsigned long long size = SizeOf(block->nRows, block->nCols);
    // The stored size must match the counts exactly, while the buffer may be longer than the
    // block.
    if (block->cbSize != size || size > available) return FALSE;
    return block->dwCells == kHead && block->dwLines == kHead + 20ull * block->nRows * block->nCols ? TRUE : FALSE;
}

tagMORTABLECELL* tableCell(tagMORTABLEDATA* block, DWORD row, DWORD col)
{
    if (!block || row >= block->nRows || col >= block->nCols) return nullptr;
    // The offset is in bytes, so it is added before the cast; the index then steps in whole cells.
    // With 3 columns, row 1, column 2 is cell 5.
    return reinterpret_cast<tagMORTABLECELL*>(reinterpret_cast<BYTE*>(block) + block->dwCells) +
           (static_cast<SIZE_T>(row) * block->nCols + col);
}

// Rows come first: in a table of 2 rows and 3 columns, index 2 is the first column.
tagMORTABLELINE* tableLine(tagMORTABLEDATA* block, DWORD index)
{
    if (!block || index >= block->nRows + block->nCols) return nullptr;
    return reinterpret_cast<tagMORTABLELINE*>(reinterpret_cast<BYTE*>(block) + block->dwLines) + index;
}

// A style named by several cells or lines gains one reference for each mention. tableReleaseStyles
// walks the same ids, so the two balance only if the ids are unchanged in between.
void tableAddRefStyles(IMorStyleTable* styles, tagMORTABLEDATA* block)
{
    if (!styles) return;
    ForEachId(block, [&](LONG id) {
        if (id != -1) styles->AddRefStyle(id);
    });
}

void tableReleaseStyles(IMorStyleTable* styles, tagMORTABLEDATA* block)
{
    if (!styles) return;
    ForEachId(block, [&](LONG id) {
        if (id != -1) styles->ReleaseStyle(id);
    });
}

// Gives the frame's corners and the outer points of the header strips beside it. The array needs
// room for eight points and must not overlap p, which is still read after out[2] is written.
void GetMainPoint(POINT* out, IMorMapper* mapper, const POINT* p)
{
    if (!out || !p) return;
    POINT size{380, 280};
    if (mapper) {
        const POINT pixels{38, 28};
        // The strip is 38 by 28 pixels converted to document lengths; if the conversion fails, the
        // fixed size is restored whatever the call left behind.
        if (FAILED(mapper->MapPoints(&pixels, &size, 1, nullptr, nullptr, MAPF_INVERSE | MAPF_LENGTHS)))
            size = POINT{380, 280};
    }
    const double w = size.x, h = size.y;
    const double d = Length(p[0], p[3]), e = Length(p[0], p[1]);
    out[0] = p[0];
    out[1] = p[1];
    // A negative share carries the point past the edge's start, outside the frame. Points 2 and 6
    // must exist before point 3, which extends the line between them to the outer corner.
    out[2] = At(p[1], p[2], -Share(h, d));
    out[6] = At(p[0], p[3], -Share(h, d));
    out[3] = At(out[6], out[2], -Share(w, e));
    out[4] = At(p[3], p[2], -Share(w, e));
    out[5] = p[3];
    out[7] = At(p[0], p[1], -Share(w, e));
}

// Returns 1 only for a null block. Bad indices, a null array or an unknown mode return 0 and leave
// out untouched, so the result does not tell whether a rectangle was written.
int GetTableRect(IMorMapper* mapper, tagMORTABLEDATA* block, const POINT* p, int r1, int c1, int r2, int c2, int mode,
                 POINT* out)
{
    if (!block) return 1;
    if (!p || !out) return 0;
    const DWORD rows = block->nRows, cols = block->nCols;
    float t1 = 0, t2 = 0, s1 = 0, s2 = 0;
    POINT main[8];
    switch (mode) {
    case TABLERECT_CELLS: {
        if (!Pair(r1, r2, rows) || !Pair(c1, c2, cols)) return 0;
        Positions(block, 0, rows, DWORD(r1), DWORD(r2), &t1, &t2);
        Positions(block, rows, cols, DWORD(c1), DWORD(c2), &s1, &s2);
        // The row edges are found first on the two sides of the frame, then cut at the column
        // positions, which keeps the cells aligned in a skewed frame.
        const POINT l1 = At(p[0], p[3], t1), q1 = At(p[1], p[2], t1);
        const POINT l2 = At(p[0], p[3], t2), q2 = At(p[1], p[2], t2);
        out[0] = At(l1, q1, s1);
        out[1] = At(l1, q1, s2);
        out[2] = At(l2, q2, s2);
        out[3] = At(l2, q2, s1);
        return 0;
    }
    case TABLERECT_ROWS:
        if (!Pair(r1, r2, rows)) return 0;
        Positions(block, 0, rows, DWORD(r1), DWORD(r2), &t1, &t2);
        GetMainPoint(main, mapper, p);
        // The quad starts at the outer edge of the row header strip and ends at the far side of
        // the frame, so it covers header and cells together; the column mode does the same from
        // its own strip.
        out[0] = At(main[7], main[4], t1);
        out[3] = At(main[7], main[4], t2);
        out[1] = At(p[1], p[2], t1);
        out[2] = At(p[1], p[2], t2);
        return 0;
    case TABLERECT_COLUMNS:
        if (!Pair(c1, c2, cols)) return 0;
        Positions(block, rows, cols, DWORD(c1), DWORD(c2), &s1, &s2);
        GetMainPoint(main, mapper, p);
        out[0] = At(main[6], main[2], s1);
        out[1] = At(main[6], main[2], s2);
        out[3] = At(p[3], p[2], s1);
        out[2] = At(p[3], p[2], s2);
        return 0;
    case TABLERECT_CORNER:
        GetMainPoint(main, mapper, p);
        out[0] = main[3];
        out[1] = main[6];
        out[2] = main[0];
        out[3] = main[7];
        return 0;
    default: return 0;
    }
}

// Each margin is 5% of the smallest row or column. For a 1000-unit side with 4 rows, the smallest
// of size 0.8, it is 1000 * 0.04 / 4 = 10.
void GetEditCorect(tagMORTABLEDATA* block, const POINT* p, double* rowMargin, double* colMargin)
{
    if (rowMargin) *rowMargin = 0.0;
    if (colMargin) *colMargin = 0.0;
    if (!block || !p) return;
    float row = tableLine(block, 0)->fSize, col = tableLine(block, block->nRows)->fSize;
    for (DWORD i = 0; i < block->nRows; ++i) row = std::fmin(row, tableLine(block, i)->fSize);
    for (DWORD i = 0; i < block->nCols; ++i) col = std::fmin(col, tableLine(block, block->nRows + i)->fSize);
    if (rowMargin) *rowMargin = Length(p[0], p[3]) * (0.05 * row) / block->nRows;
    if (colMargin) *colMargin = Length(p[0], p[1]) * (0.05 * col) / block->nCols;
}

// Shrinks a cell's quad by half of each inset and then by the margins. The corners are copied
// first, so out may be the same array as q.
void GetEditRECT(const POINT* q, const int* insets, double rowMargin, double colMargin, POINT* out)
{
    if (!q || !insets || !out) return;
    const POINT a = q[0], b = q[1], c = q[2], d = q[3];
    POINT A = a, B = b, C = c, D = d;
    const double dc = Length(d, c), ab = Length(a, b), ad = Length(a, d);
    if (insets[0] != 0) {
        // The halving is done on integers, so an inset of 5 moves the edge by 2.
        const double k = Share(insets[0] / 2, dc);
        A = At(a, b, k);
        D = At(d, c, k);
    }
    if (insets[2] != 0) {
        const double k = Share(insets[2] / 2, dc);
        B = At(b, a, k);
        C = At(c, d, k);
    }
    const double h = Share(colMargin, ab);
    A = At(A, B, h);
    D = At(D, C, h);
    // A has already moved, so B's share is taken of the shortened edge; changing the order of
    // these lines changes the result.
    B = At(B, A, h);
    C = At(C, D, h);
    if (insets[1] != 0) {
        const double k = Share(insets[1] / 2, ad);
        A = At(A, D, k);
        B = At(B, C, k);
    }
    if (insets[3] != 0) {
        const double k = Share(insets[3] / 2, ad);
        D = At(D, A, k);
        C = At(C, B, k);
    }
    const double v = Share(rowMargin, ad);
    out[0] = At(A, D, v);
    out[3] = At(D, A, v);
    out[1] = At(B, C, v);
    out[2] = At(C, B, v);
}

// The answer comes from the sides on which corners 3 and 1 lie of the diagonal through 2 and 0,
// after mapping. A side of zero counts as positive, and 0 is also the answer when mapping fails.
int GetQuadrant(IMorMapper* mapper, const POINT* quad)
{
    if (!mapper || !quad) return 0;
    POINT q[4];
    if (FAILED(mapper->MapPoints(quad, q, 4, nullptr, nullptr, 0))) return 0;
    const double s1 = DetectSide(q[3], q[2], q[0]), s2 = DetectSide(q[1], q[2], q[0]);
    if (s1 >= 0) return s2 >= 0 ? 2 : 3;
    return s2 >= 0 ? 0 : 1;
}

// The result is computed before it is stored, so out may point to a or b.
void table2Line(const POINT* a, const POINT* b, const double* t, POINT* out)
{
    if (!a || !b || !t || !out) return;
    *out = At(*a, *b, *t);
}
