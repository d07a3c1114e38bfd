// The table data block and the table functions: sizes and layout, blocks
// from outside checked before use, style uses counted per id, and the cell,
// header and text-area geometry on frames whose answers are known.
#include "kinds_test_util.h"
#include "kmf/document/table_data.h"
#include "kmf/interfaces/mapper.h"

namespace kinds_test {
namespace {

// A block of rows x cols with all sizes 1.0 and no styles.
tagMORTABLEDATA* NewTable(DWORD rows, DWORD cols)
{
    // Zero or oversized counts come back as null and are passed on to the caller, who otherwise
    // owns the block and must hand it to tableFree.
    tagMORTABLEDATA* block = tableAlloc(rows, cols);
    if (!block) return nullptr;
    for (DWORD i = 0; i < rows + cols; ++i)
        *tableLine(block, i) = tagMORTABLELINE{i < rows ? TABLELINE_ROW : TABLELINE_COLUMN, -1, 1.0f};
    for (DWORD r = 0; r < rows; ++r)
        for (DWORD c = 0; c < cols; ++c)
            *tableCell(block, r, c) = tagMORTABLECELL{TABLECELL_VALIGN_MIDDLE, -1, -1, -1, -1};
    return block;
}

// Four corners in the order the geometry functions use: for an upright frame top left, top right,
// bottom right, bottom left, with y growing downwards.
struct Quad {
    POINT p[4];
};

void ExpectQuad(const POINT* got, const Quad& want, const char* what)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i].x, want.p[i].x) << what << " point " << i;
        EXPECT_EQ(got[i].y, want.p[i].y) << what << " point " << i;
    }
}

// With sides of 1000, two equal rows or columns meet at 500 and a share of 5 % is 50 units.
const POINT kSquare[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};

TEST(TableData, SizesAndLayout)
{
    // A header of 24 bytes, 3 * 4 cells of 20 and 3 + 4 lines of 12: 24 + 240 + 84 = 348.
    EXPECT_EQ(tableSizeOfTableData(3, 4), 348u);
    EXPECT_EQ(tableSizeOfTableData(1, 1), 24u + 20 + 24);
    // 0x10000 * 0x10000 is already 2^32 cells before the cell size is applied. Size 0 is the
    // failure value, and tableAlloc answers null for the same counts.
    EXPECT_EQ(tableSizeOfTableData(0x10000, 0x10000), 0u); // beyond 32 bits
    EXPECT_EQ(tableAlloc(0, 5), nullptr);
    EXPECT_EQ(tableAlloc(5, 0), nullptr);
    EXPECT_EQ(tableAlloc(0x10000, 0x10000), nullptr);
    tagMORTABLEDATA* block = NewTable(3, 4);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->cbSize, 348u);
    // Both positions are byte offsets from the start of the block: cells follow the header, lines
    // follow the twelve cells.
    EXPECT_EQ(block->dwCells, 24u);
    EXPECT_EQ(block->dwLines, 24u + 240);
    // Cells lie row by row, so row 2, column 3 of four columns is cell 2 * 4 + 3 = 11.
    EXPECT_EQ(reinterpret_cast<BYTE*>(tableCell(block, 2, 3)) - reinterpret_cast<BYTE*>(block), 24 + 20 * 11);
    EXPECT_EQ(reinterpret_cast<BYTE*>(tableLine(block, 6)) - reinterpret_cast<BYTE*>(block), 264 + 12 * 6);
    EXPECT_EQ(tableCell(block, 3, 0), nullptr);
    EXPECT_EQ(tableLine(block, 7), nullptr);
    EXPECT_TRUE(tableValidatePtr(block, block->cbSize));
    // A byte copy elsewhere is whole at once.
    std::vector<DWORD> copy(block->cbSize / 4);
    std::memcpy(copy.data(), block, block->cbSize);
    // Nothing has to be relocated, because the header stores offsets and not pointers. The vector
    // of DWORDs keeps the copy aligned to four bytes.
    auto* moved = reinterpret_cast<tagMORTABLEDATA*>(copy.data());
    EXPECT_TRUE(tableValidatePtr(moved, block->cbSize));
    EXPECT_EQ(tableCell(moved, 1, 1)->dwFlags, TABLECELL_VALIGN_MIDDLE);
    tableFree(block);
}

TEST(TableData, BlocksFromOutsideAreChecked)
{
    // This block takes 24 + 6 * 20 + 5 * 12 = 204 bytes, the base for the altered sizes below.
    tagMORTABLEDATA* good = NewTable(2, 3);
    // Each case overwrites one header DWORD at a byte offset (size at 0, rows at 8, cells at 16,
    // lines at 20) and states how many bytes the caller has. The huge row count guards the
    // arithmetic: in 32 bits, 0x40000000 * 3 cells * 20 wraps to 0 and the lines to 36, so the
    // block would seem to need 60 bytes and fit.
    const struct {
        const char* what;
        DWORD offset;
        DWORD value;
        SIZE_T available;
    } rows[] = {
        {"fewer bytes than the size", 0, good->cbSize, good->cbSize - 1},
        {"size word too small", 0, good->cbSize - 12, good->cbSize},
        {"size word too large", 0, good->cbSize + 20, good->cbSize + 20},
        {"no rows", 8, 0, good->cbSize},
        {"rows past the block", 8, 3, good->cbSize},
        {"huge counts", 8, 0x40000000u, good->cbSize},
        {"cells elsewhere", 16, 28, good->cbSize},
        {"lines past the block", 20, good->cbSize, good->cbSize},
    };
    for (const auto& row : rows) {
        // The eight spare words make the buffer 236 bytes, so the case that claims 224 available
        // bytes stays within real memory.
        std::vector<DWORD> bytes(good->cbSize / 4 + 8, 0);
        std::memcpy(bytes.data(), good, good->cbSize);
        bytes[row.offset / 4] = row.value;
        EXPECT_FALSE(tableValidatePtr(reinterpret_cast<tagMORTABLEDATA*>(bytes.data()), row.available)) << row.what;
    }
    EXPECT_FALSE(tableValidatePtr(nullptr, 100));
    // One byte less than the header: the size word inside it must not be enough to pass.
    EXPECT_FALSE(tableValidatePtr(good, 23));
    tableFree(good);
}

class TableStyles : public KindsTest {};

TEST_F(TableStyles, EveryIdCountsOnce)
{
    tagMORTABLEDATA* block = NewTable(2, 2);
    tableLine(block, 0)->nPen = pen;
    tableLine(block, 3)->nPen = pen;
    tableCell(block, 0, 0)->nFill = fill;
    tableCell(block, 1, 1)->nRight = pen;
    tableCell(block, 1, 0)->nBottom = pen;
    // The styles may already have uses, so the test compares differences and not absolute counts.
    const LONG pens = Uses(pen), fills = Uses(fill);
    tableAddRefStyles(doc.styles, block);
    EXPECT_EQ(Uses(pen), pens + 4);
    EXPECT_EQ(Uses(fill), fills + 1);
    // Releasing goes by the ids the block holds at that moment, so they must be the ones that were
    // counted, and the block must still exist.
    tableReleaseStyles(doc.styles, block);
    EXPECT_EQ(Uses(pen), pens);
    EXPECT_EQ(Uses(fill), fills);
    // Without a style table there is nothing to count, and the call must simply return.
    tableAddRefStyles(nullptr, block);
    tableFree(block);
}

TEST(TableGeometry, CellsRowsColumnsAndCorner)
{
    tagMORTABLEDATA* block = NewTable(2, 2);
    POINT out[4];
    // An index of -1 paired with a real one takes the real one, so rows -1 to 1 mean row 1 alone,
    // and a pair may come reversed. The row and column modes extend the area over the headers,
    // which without a mapper are 380 wide on the left and 280 high above.
    const struct {
        const char* what;
        int r1, c1, r2, c2, mode;
        Quad want;
    } rows[] = {
        {"cell 1,1", 1, 1, 1, 1, TABLERECT_CELLS, {{{500, 500}, {1000, 500}, {1000, 1000}, {500, 1000}}}},
        {"row 1 alone", -1, 0, 1, 0, TABLERECT_CELLS, {{{0, 500}, {500, 500}, {500, 1000}, {0, 1000}}}},
        {"all, reversed", 1, 1, 0, 0, TABLERECT_CELLS, {{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}}},
        {"row 0 with header", 0, -1, 0, -1, TABLERECT_ROWS, {{{-380, 0}, {1000, 0}, {1000, 500}, {-380, 500}}}},
        {"column 1 with header",
         -1,
         1,
         -1,
         1,
         TABLERECT_COLUMNS,
         {{{500, -280}, {1000, -280}, {1000, 1000}, {500, 1000}}}},
        {"corner", 0, 0, 0, 0, TABLERECT_CORNER, {{{-380, -280}, {0, -280}, {0, 0}, {-380, 0}}}},
    };
    for (const auto& row : rows) {
        // Overwriting the previous answer keeps a call that writes nothing from passing on old
        // corners.
        std::memset(out, 0x55, sizeof out);
        EXPECT_EQ(GetTableRect(nullptr, block, kSquare, row.r1, row.c1, row.r2, row.c2, row.mode, out), 0);
        ExpectQuad(out, row.want, row.what);
    }
    // Unequal rows: the first row takes 1.5 of 2.
    tableLine(block, 0)->fSize = 1.5f;
    // Sizes are shares of their sum and not lengths, so the border lies at 1000 * 1.5 / 2 = 750.
    tableLine(block, 1)->fSize = 0.5f;
    ASSERT_EQ(GetTableRect(nullptr, block, kSquare, 1, 0, 1, 0, TABLERECT_CELLS, out), 0);
    ExpectQuad(out, {{{0, 750}, {500, 750}, {500, 1000}, {0, 1000}}}, "short row");
    // Unknown modes and indices outside the table leave out alone.
    const POINT marker{7, 7};
    // These calls also return 0, so only the markers show that nothing was written.
    for (auto& p : out) p = marker;
    EXPECT_EQ(GetTableRect(nullptr, block, kSquare, 0, 0, 0, 0, 4096, out), 0);
    EXPECT_EQ(GetTableRect(nullptr, block, kSquare, 0, 0, 2, 0, TABLERECT_CELLS, out), 0);
    // With -1 at both ends there is no real row to fall back on.
    EXPECT_EQ(GetTableRect(nullptr, block, kSquare, -1, 0, -1, 0, TABLERECT_ROWS, out), 0);
    for (const POINT& p : out) EXPECT_TRUE(p.x == 7 && p.y == 7);
    // A missing block is the case reported as 1, unlike the bad indices above.
    EXPECT_EQ(GetTableRect(nullptr, nullptr, kSquare, 0, 0, 0, 0, TABLERECT_CELLS, out), 1);

    POINT main[8];
    // Points 0, 1 and 5 are frame corners; the others lie on the outer edges of the headers, with
    // point 3 the far corner where both meet, at -380, -280.
    GetMainPoint(main, nullptr, kSquare);
    const POINT want[8] = {{0, 0},       {1000, 0}, {1000, -280}, {-380, -280},
                           {-380, 1000}, {0, 1000}, {0, -280},    {-380, 0}};
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(main[i].x == want[i].x && main[i].y == want[i].y) << "main point " << i;
    tableFree(block);
}

TEST(TableGeometry, EditMarginsAndTextArea)
{
    tagMORTABLEDATA* block = NewTable(2, 4);
    tableLine(block, 1)->fSize = 0.5f;
    tableLine(block, 4)->fSize = 0.25f;
    double rowMargin = -1, colMargin = -1;
    GetEditCorect(block, kSquare, &rowMargin, &colMargin);
    // The share is divided by the number of rows, 2, and not by the sum of sizes, 1.5: 1000 *
    // 0.025 / 2 = 12.5. The columns likewise give 1000 * 0.0125 / 4 = 3.125.
    EXPECT_DOUBLE_EQ(rowMargin, 1000 * (0.05 * 0.5) / 2);
    EXPECT_DOUBLE_EQ(colMargin, 1000 * (0.05 * 0.25) / 4);
    // Both results still hold the values from above, so this shows that a null block sets them to
    // zero.
    GetEditCorect(nullptr, kSquare, &rowMargin, &colMargin);
    EXPECT_EQ(rowMargin, 0.0);
    EXPECT_EQ(colMargin, 0.0);

    const Quad cell = {{{0, 0}, {1000, 0}, {1000, 500}, {0, 500}}};
    POINT out[4];
    const int none[4] = {0, 0, 0, 0};
    GetEditRECT(cell.p, none, 0.0, 0.0, out);
    ExpectQuad(out, cell, "unchanged");
    // Borders of width 20 (left and right), 40 (top) and 10 (bottom): half
    // of each inside the cell; margins of 50 and 25 inside those.
    const int borders[4] = {20, 40, 20, 10};
    // The right margin is taken after the left one: 5 % of 990 - 59 is 47, which gives 943. Top
    // and bottom each take 5 % of the full 475, about 24, which gives 44 and 471.
    GetEditRECT(cell.p, borders, 25.0, 50.0, out);
    // Left and right halves 10 in, 5 % of the remaining width in from
    // each side, the top half 20 and bottom half 5 in, then 5 % of the
    // remaining height.
    ExpectQuad(out, {{{59, 44}, {943, 44}, {943, 471}, {59, 471}}}, "inside the borders");
    tableFree(block);

    POINT t{};
    const POINT a{0, 0}, b{1000, -500};
    const double half = 0.5, third = 1.0 / 3;
    table2Line(&a, &b, &half, &t);
    EXPECT_TRUE(t.x == 500 && t.y == -250);
    table2Line(&a, &b, &third, &t);
    // The result is rounded to the nearest unit: -166.67 becomes -167, where a plain cast would
    // give -166.
    EXPECT_TRUE(t.x == 333 && t.y == -167);
}

// A mapper that scales document units by a factor, for the quadrant.
class ScaleMapper final : public IMorMapper {
public:
    explicit ScaleMapper(double sx, double sy) : m_sx(sx), m_sy(sy) {}
    STDMETHODIMP QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The mapper lives on the stack of the test, so the counts are constants and Release deletes
    // nothing.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Clone(IMorMapper**, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP MapPoints(const POINT* src, POINT* dst, int count, const tagTRANSFORMMATRIX2D*,
                           const tagTRANSFORMMATRIX2D*, DWORD flags) override
    {
        // Forward goes from document units to pixels by multiplying, inverse goes back by
        // dividing. The cast cuts towards zero, and both matrices are ignored.
        const bool inverse = flags & MAPF_INVERSE;
        for (int i = 0; i < count; ++i)
            dst[i] = POINT{static_cast<LONG>(inverse ? src[i].x / m_sx : src[i].x * m_sx),
                           static_cast<LONG>(inverse ? src[i].y / m_sy : src[i].y * m_sy)};
        return S_OK;
    }
    STDMETHODIMP MapPointsF(const POINT*, tagFPOINT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                            DWORD) override
    {
        return E_NOTIMPL;
    }
    // The rest of the mapper is not used by the table functions.
    STDMETHODIMP MapRects(const RECT*, RECT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                          DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapRectsF(const RECT*, tagFRECT*, int, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                           DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapMegaline(const tagMEGAPPLINE*, tagMEGAPPLINE**, const tagTRANSFORMMATRIX2D*,
                             const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapMegalineInPlace(tagMEGAPPLINE*, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                                    DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapOutline(const tagMEGAPPLINE*, tagFMEGAPPLINE**, const tagTRANSFORMMATRIX2D*,
                            const tagTRANSFORMMATRIX2D*, DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP MapOutlineInPlace(tagFMEGAPPLINE*, const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*,
                                   DWORD) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP FreeMegaline(tagMEGAPPLINE*) override { return E_NOTIMPL; }
    STDMETHODIMP FreeOutline(tagFMEGAPPLINE*) override { return E_NOTIMPL; }
    STDMETHODIMP MapLengths(const LONG*, LONG*, int, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP MapLengthsF(const LONG*, float*, int, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SnapToStep(const POINT*, POINT*, POINT*, BOOL, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetOrigin(POINT*) override { return E_NOTIMPL; }
    STDMETHODIMP ApplyMatrix(const tagTRANSFORMMATRIX2D*, const tagTRANSFORMMATRIX2D*, const POINT*, const POINT*,
                             float) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SaveRestoreState(BOOL) override { return E_NOTIMPL; }

private:
    // Pixels per document unit. A negative factor mirrors that axis; zero would break the inverse,
    // which divides by it.
    double m_sx, m_sy;
};

TEST(TableGeometry, QuadrantAndMappedHeaders)
{
    // Mirrored one way (3) or not (0): a half turn is no mirror.
    const struct {
        double sx, sy;
        int quadrant;
    } rows[] = {{0.1, 0.1, 0}, {-0.1, 0.1, 3}, {0.1, -0.1, 3}, {-0.1, -0.1, 0}};
    for (const auto& row : rows) {
        // At 0.1 the square still has sides of 100 pixels, so the cast to LONG cannot hide a
        // change of direction.
        ScaleMapper mapper(row.sx, row.sy);
        EXPECT_EQ(GetQuadrant(&mapper, kSquare), row.quadrant) << row.sx << " " << row.sy;
    }
    EXPECT_EQ(GetQuadrant(nullptr, kSquare), 0);
    // 38 x 28 pixels at 0.1 pixels per unit are 380 x 280 units; at 1 they
    // are 38 x 28.
    ScaleMapper unit(1.0, 1.0);
    POINT main[8];
    GetMainPoint(main, &unit, kSquare);
    // Point 3 is the outer header corner, so one point checks both the width and the height of the
    // headers.
    EXPECT_TRUE(main[3].x == -38 && main[3].y == -28);
    ScaleMapper tenth(0.1, 0.1);
    GetMainPoint(main, &tenth, kSquare);
    EXPECT_TRUE(main[3].x == -380 && main[3].y == -280);
}

} // namespace
} // namespace kinds_test
