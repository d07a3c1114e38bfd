// The table: R x C cells laid into a frame of four corners, its content one
// table data block holding the style ids of borders, cell fills and cell
// texts. The grid is always interpolated inside the current frame, so a
// transformed frame carries every row, column and border with it.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kmf/internal/geometry/geom_round.h"
#include "table_geometry.h"
#include "kinds_classes.h"
#include "kind_common.h"
#include "pen_pack.h"
#include "kmf/document/table_data.h"
#include "kmf/guids.h"
#include "kmf/interfaces/draw_context.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/text_engine.h"
#include "kmf/internal/document/document_neighbours.h"
#include "kmf/records/text_data.h"

using namespace kmf::kinds;

namespace {

using kmf::table_geometry::At;
using kmf::table_geometry::Length;
using kmf::table_geometry::Share;

// Grows r just enough to hold p, one side at a time. AddPiece and RecomputeBounds feed it points
// in turn, so r must start as a real box, such as the frame's corner box, and not as zeros, which
// would pull the origin into the result.
void Extend(RECT& r, const POINT& p)
{
    if (p.x < r.left) r.left = p.x;
    if (p.y < r.top) r.top = p.y;
    if (p.x > r.right) r.right = p.x;
    if (p.y > r.bottom) r.bottom = p.y;
}

// Doubles as the full size of a record whose table has no block, apart from the style references
// that may follow it.
constexpr DWORD kBlockOffset = sizeof(tagMOROUTLINERECORD); // after the frame section
// Added on each side of the stroked box whatever the pens are: a frame from 0 to 5000 without pens
// gets a stroke box from -1000 to 6000.
constexpr LONG kStrokeMargin = 1000;

class CTableObject final : public CFramedObject {
public:
    // The object owns its block and one use of each style the block names. The uses go back first,
    // because the ids are read out of the block; without a style table there is nothing to give
    // them back to and just the memory goes.
    ~CTableObject() override
    {
        if (!m_pBlock) return;
        if (IMorStyleTable* styles = StyleTable()) {
            tableReleaseStyles(styles, m_pBlock);
            styles->Release();
        }
        tableFree(m_pBlock);
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        if (!clsid) return E_INVALIDARG;
        *clsid = CLSID_CTableObject;
        return S_OK;
    }
    STDMETHODIMP_(int) GetType() override { return OBJTYPE_TABLE; }
    STDMETHODIMP IsDataKindSupported(DWORD kind, DWORD variant) override
    {
        return kind == OBJREC_TABLE && variant < 0x10000u ? S_OK : S_FALSE;
    }
    // Works in two halves. Up to the undo record it only checks and allocates, so a refusal leaves
    // the table as it was; after that it applies the references, the frame and the block, then
    // recomputes the boxes and notifies.
    STDMETHODIMP SetData(const tagMORTRANSPORTHEADER* record) override
    {
        // Null records, short ones and other kinds go to the base class, so the code below can
        // rely on a full header of the table kind.
        if (!record || record->cbSize < kHeader || KindOf(record) != OBJREC_TABLE)
            return CFramedObject::SetData(record);
        if (!RecordFits(record, kBlockOffset)) return E_INVALIDARG;
        // A table without a block writes its record without one: the body
        // ends with the frame section.
        const DWORD body = record->nRefs ? record->dwRefIds : record->cbSize;
        // The body stops where the reference ids start, or at the record's end if there are no
        // references. A body of exactly kBlockOffset bytes means a table without a block; block
        // must then not be read, as it would point at the ids or past the end.
        const bool none = body == kBlockOffset;
        if (!none && record->cbSize < kBlockOffset + sizeof(tagMORTABLEDATA)) return E_INVALIDARG;
        // Sizes, counts and offsets of the block are checked against the
        // record before anything changes; a block of no rows or columns
        // leaves the table without one.
        const auto* block = reinterpret_cast<const tagMORTABLEDATA*>(Bytes(record) + kBlockOffset);
        // The test of none comes first, so nRows and nCols are read only after the size check
        // above has shown that the block's head lies inside the record.
        const bool empty = none || block->nRows == 0 || block->nCols == 0;
        if (!empty && !tableValidatePtr(block, record->cbSize - kBlockOffset)) return E_INVALIDARG;
        tagMORTABLEDATA* taken = nullptr;
        if (!empty) {
            // A block of the same byte size is reused even if its rows and columns differ, since
            // the copy below overwrites all of it, counts included. Allocating here, before the
            // undo record, lets an allocation failure return with nothing changed.
            taken = m_pBlock && m_pBlock->cbSize == block->cbSize ? m_pBlock : tableAlloc(block->nRows, block->nCols);
            if (!taken) return E_OUTOFMEMORY;
        }
        RecordDataUndo(FALSE);
        IMorStyleTable* styles = StyleTable();
        const HRESULT refs = ApplyStyleRefs(record);
        // Frame and block are still the old ones here. The new block is freed only if it was
        // allocated for this call; when taken is m_pBlock it is still the table's own, and freeing
        // it would leave a dangling pointer.
        if (FAILED(refs)) {
            if (taken != m_pBlock) tableFree(taken);
            if (styles) styles->Release();
            return refs;
        }
        ReadFrame(record, m_lRefWidth, m_lRefHeight, m_frame);
        if (m_pBlock && styles) tableReleaseStyles(styles, m_pBlock);
        if (taken != m_pBlock) tableFree(m_pBlock);
        // taken is null for a record without rows or columns, which leaves the table with its
        // frame and no block.
        m_pBlock = taken;
        if (m_pBlock) {
            std::memcpy(m_pBlock, block, block->cbSize);
            if (styles) tableAddRefStyles(styles, m_pBlock);
        }
        if (styles) styles->Release();
        // Both boxes are derived from the frame and the block's pens, so they are brought up to
        // date before listeners are told and may ask for them.
        RecomputeBounds();
        NotifyChanged();
        return S_OK;
    }
    STDMETHODIMP GetDataSize(DWORD kind, DWORD* size, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_TABLE) return CFramedObject::GetDataSize(kind, size, withoutStyleRefs);
        if (!size) return E_INVALIDARG;
        *size = RecordSize(kBlockOffset, BlockSize(), withoutStyleRefs);
        return S_OK;
    }
    STDMETHODIMP GetData(DWORD kind, DWORD bufferSize, tagMORTRANSPORTHEADER* buffer, BOOL withoutStyleRefs) override
    {
        if (kind != 0 && kind != OBJREC_TABLE)
            return CFramedObject::GetData(kind, bufferSize, buffer, withoutStyleRefs);
        // The size is worked out by the same call as in GetDataSize, so a buffer of the size
        // reported there is accepted as long as the table and withoutStyleRefs stay the same.
        if (!buffer || bufferSize < RecordSize(kBlockOffset, BlockSize(), withoutStyleRefs)) return E_INVALIDARG;
        int count = 0;
        CountStyleRefs(&count);
        // The body holds style ids of its own, which transfers translate.
        WriteRecordHeader(buffer, kBlockOffset, BlockSize(), count, OBJREC_TABLE | TRANSPORT_BODY_IDS,
                          withoutStyleRefs);
        WriteFrame(buffer, m_lRefWidth, m_lRefHeight, m_frame);
        if (m_pBlock) std::memcpy(Bytes(buffer) + kBlockOffset, m_pBlock, m_pBlock->cbSize);
        return S_OK;
    }
    STDMETHODIMP GetBounds(RECT* rect, DWORD mode) override
    {
        if (!rect) return E_INVALIDARG;
        // RecomputeBounds leaves the frame box at zeros when there is no block, so such a table
        // ends here and rect is not written.
        if (IsEmptyRect(m_rcFrame)) return S_FALSE;
        // The kind picks the box: the bare corners for BOUNDS_POINTS, the stroke box for every
        // other kind. The whole mode is passed on, so the bits outside the mask reach PutBounds
        // too.
        PutBounds(rect, (mode & BOUNDS_KIND_MASK) == BOUNDS_POINTS ? m_rcFrame : m_rcStroke, mode);
        return S_OK;
    }
    // Declines without looking at the points; the frame stays unchanged.
    STDMETHODIMP ApplyPerspective(const POINT*, const POINT*, const POINT*, const POINT*, const POINT*, const POINT*,
                                  const POINT*, const POINT*) override
    {
        return S_FALSE;
    }
    STDMETHODIMP Draw(IMorDrawContext* dc) override;
    STDMETHODIMP GetEditToolCLSID(CLSID* clsid) override
    {
        if (clsid) *clsid = CLSID_CTableEditTool;
        return S_OK;
    }
    DWORD GetStyleFlags() override
    {
        return STYLEMASK_FILL | STYLEMASK_PEN | STYLEMASK_TRANSPARENCY | STYLEMASK_SHADOW;
    }
    // The outer pen's width is part of m_rcStroke, so a new pen makes the cached box stale even
    // though no corner moved.
    void OnPenChanged() override { RecomputeBounds(); }
    HRESULT OnFrameChanged() override
    {
        RecomputeBounds();
        return S_OK;
    }

private:
    DWORD BlockSize() const { return m_pBlock ? m_pBlock->cbSize : 0; }
    // Needs a block: m_pBlock goes to tableCell unchecked, so callers test it first. A cell holds
    // the pens of its right and bottom borders; its left and top ones belong to the neighbours or,
    // at the table's edge, to the line records.
    tagMORTABLECELL& Cell(DWORD r, DWORD c) { return *tableCell(m_pBlock, r, c); }
    // One array for both directions: 0 to rows - 1 are the rows, with the left outer pens, and
    // rows to rows + cols - 1 the columns, with the top outer pens. In a table of 3 rows, Line(3)
    // is the first column.
    tagMORTABLELINE& Line(DWORD i) { return *tableLine(m_pBlock, i); }

    // The pen's width, 0 without a pen.
    LONG PenWidth(LONG id)
    {
        StyleTableRef styles(StyleTable());
        const tagMORPENSTYLEDATA* pen = PenData(styles.get(), id);
        return pen ? pen->nWidth : 0;
    }

    POINT Grid(DWORD i, DWORD j);
    // Corners run top left, top right, bottom right, bottom left, the same order as m_frame. The
    // drawing code relies on it: q[1] to q[2] is the right border, q[3] to q[2] the bottom one.
    void CellQuad(DWORD r, DWORD c, POINT* q)
    {
        q[0] = Grid(r, c);
        q[1] = Grid(r, c + 1);
        q[2] = Grid(r + 1, c + 1);
        q[3] = Grid(r + 1, c);
    }
    void RecomputeBounds();
    void AddPiece(RECT& r, POINT a, POINT b, POINT outA, POINT outB, double ownLength, double meetLength, LONG own,
                  LONG meetA, LONG meetB);
    void StrokeLine(IMorDrawContext* dc, POINT a, POINT b);
    void DrawCellTexts(IMorDrawContext* dc, DWORD r);

    // Box of the four corners, all zeros while there is no block.
    RECT m_rcFrame{0, 0, 0, 0};
    // The frame box widened by the border pens, the table's own pen and kStrokeMargin.
    RECT m_rcStroke{0, 0, 0, 0};
    // Owned; null for a table without cells. Its style ids each hold a use in the style table.
    tagMORTABLEDATA* m_pBlock = nullptr;
};

// The point where row boundary i meets column boundary j. Sizes are relative, with 1 meaning an
// even share: two rows of sizes 0.5 and 1.5 put boundary 1 at 0.5 / 2 = 0.25 of the height and
// boundary 2 at 0.25 + 0.75 = 1. The row fraction is taken on both side edges and the column
// fraction between those two points, which lets the grid follow a slanted frame.
POINT CTableObject::Grid(DWORD i, DWORD j)
{
    const DWORD rows = m_pBlock->nRows, cols = m_pBlock->nCols;
    float t = 0, s = 0;
    for (DWORD k = 0; k < i; ++k) t += Line(k).fSize / static_cast<float>(rows);
    for (DWORD k = 0; k < j; ++k) s += Line(rows + k).fSize / static_cast<float>(cols);
    const POINT left = At(m_frame[0], m_frame[3], t), right = At(m_frame[1], m_frame[2], t);
    // The last column boundary lies on the frame edge whatever the sizes.
    return j == cols ? right : At(left, right, s);
}

// One side of a boundary cell from a to b: moved outward by its own pen
// (along the cell edges toward outA and outB), then lengthened by the pens
// that meet it at either end.
void CTableObject::AddPiece(RECT& r, POINT a, POINT b, POINT outA, POINT outB, double ownLength, double meetLength,
                            LONG own, LONG meetA, LONG meetB)
{
    // Half of a pen lies on each side of its line. With a width of 10 and a cell 100 long, k is 5
    // / 100, and the negative fraction moves the side 5 units away from the cell.
    const double h = PenWidth(own) / 2.0;
    if (h != 0.0) {
        const double k = Share(h, ownLength);
        a = At(a, outA, -k);
        b = At(b, outB, -k);
    }
    const struct {
        POINT end, other;
        LONG meet;
    } ends[2] = {{a, b, meetA}, {b, a, meetB}};
    // A meeting pen straddles the end of this side, so points half its width before and beyond the
    // end are both taken in. Without such a pen the end itself is enough.
    for (const auto& e : ends) {
        const double m = PenWidth(e.meet) / 2.0;
        if (m == 0.0) {
            Extend(r, e.end);
            continue;
        }
        const double f = Share(m, meetLength);
        Extend(r, At(e.end, e.other, -f));
        Extend(r, At(e.end, e.other, f));
    }
}

// Rebuilds both cached boxes. Only cells on the table's rim are visited, since inner borders lie
// inside the frame. It has to run after any change to the frame, the block or the object's pen.
void CTableObject::RecomputeBounds()
{
    m_rcFrame = m_rcStroke = RECT{0, 0, 0, 0};
    if (!m_pBlock) return;
    m_rcFrame = CornerBounds(m_frame);
    RECT r = m_rcFrame;
    const DWORD rows = m_pBlock->nRows, cols = m_pBlock->nCols;
    POINT q[4];
    auto quad = [&](DWORD row, DWORD col) {
        GetTableRect(nullptr, m_pBlock, m_frame, int(row), int(col), int(row), int(col), TABLERECT_CELLS, q);
    };
    // Left and right sides of each row. The pen meeting the upper end is the bottom border of the
    // cell above or, in row 0, the top outer pen kept in the column records.
    for (DWORD row = 0; row < rows; ++row) {
        quad(row, 0);
        const LONG aboveLeft = row ? Cell(row - 1, 0).nBottom : Line(rows).nPen;
        AddPiece(r, q[0], q[3], q[1], q[2], Length(q[0], q[1]), Length(q[0], q[3]), Line(row).nPen, aboveLeft,
                 Cell(row, 0).nBottom);
        quad(row, cols - 1);
        const LONG aboveRight = row ? Cell(row - 1, cols - 1).nBottom : Line(rows + cols - 1).nPen;
        AddPiece(r, q[1], q[2], q[0], q[3], Length(q[0], q[1]), Length(q[0], q[3]), Cell(row, cols - 1).nRight,
                 aboveRight, Cell(row, cols - 1).nBottom);
    }
    // Top and bottom sides of the inner columns; with one or two columns the loop does nothing.
    // The horizontal pens of the first and last column have already counted in the row loop, as
    // the pens that meet the vertical sides.
    for (DWORD col = 1; col + 1 < cols; ++col) {
        quad(0, col);
        AddPiece(r, q[0], q[1], q[3], q[2], Length(q[0], q[3]), Length(q[0], q[1]), Line(rows + col).nPen,
                 Cell(0, col - 1).nRight, Cell(0, col).nRight);
        quad(rows - 1, col);
        AddPiece(r, q[3], q[2], q[0], q[1], Length(q[0], q[3]), Length(q[0], q[1]), Cell(rows - 1, col).nBottom,
                 Cell(rows - 1, col - 1).nRight, Cell(rows - 1, col).nRight);
    }
    // The table's own pen runs around the frame, so each corner is pushed out by half its width
    // along both edges that meet there. For a pen of 10 on a 200 by 100 frame, across is 0.025 and
    // down 0.05, 5 units each way.
    const double h = PenWidth(m_lPen) / 2.0;
    if (h != 0.0) {
        const POINT* p = m_frame;
        const double across = Share(h, Length(p[0], p[1])), down = Share(h, Length(p[0], p[3]));
        Extend(r, At(At(p[0], p[1], -across), p[3], -down));
        Extend(r, At(At(p[1], p[0], -across), p[2], -down));
        Extend(r, At(At(p[2], p[3], -across), p[1], -down));
        Extend(r, At(At(p[3], p[2], -across), p[0], -down));
    }
    // Saturating: a frame at the edge of the coordinate range keeps its box.
    m_rcStroke =
        RECT{kmf::table_geometry::Offset(r.left, -kStrokeMargin), kmf::table_geometry::Offset(r.top, -kStrokeMargin),
             kmf::table_geometry::Offset(r.right, kStrokeMargin), kmf::table_geometry::Offset(r.bottom, kStrokeMargin)};
}

// The texts of row r, each inside its cell less the borders around it and
// the margins. A cell id that names no text data style (a damaged or foreign
// record) draws nothing rather than reading another style's data as text.
void CTableObject::DrawCellTexts(IMorDrawContext* dc, DWORD r)
{
    const DWORD cols = m_pBlock->nCols;
    double rowMargin = 0.0, colMargin = 0.0;
    GetEditCorect(m_pBlock, m_frame, &rowMargin, &colMargin);
    // Held for the whole loop, because text points into data of a style that this table keeps.
    StyleTableRef styles(StyleTable());
    for (DWORD c = 0; c < cols; ++c) {
        const tagMORTABLECELL& cell = Cell(r, c);
        const auto* text =
            static_cast<const tagMORTEXTDATA*>(TypedStyleData(styles.get(), cell.nText, CLSID_CTextStyle));
        if (!text || kmf::DocNeighbours().TextIsEmptyStyleData(text)) continue;
        // Left, top, right, bottom. The left and top borders come from the neighbouring cells, or
        // from the line records in the first column and row.
        const int insets[4] = {
            static_cast<int>(PenWidth(c == 0 ? Line(r).nPen : Cell(r, c - 1).nRight)),
            static_cast<int>(PenWidth(r == 0 ? Line(m_pBlock->nRows + c).nPen : Cell(r - 1, c).nBottom)),
            static_cast<int>(PenWidth(cell.nRight)), static_cast<int>(PenWidth(cell.nBottom))};
        POINT q[4], inner[4];
        CellQuad(r, c, q);
        GetEditRECT(q, insets, rowMargin, colMargin, inner);
        if (Length(inner[0], inner[1]) == 0.0 || (inner[1].x == inner[3].x && inner[1].y == inner[3].y)) continue;
        tagTEXTPLACEMENT placement{(cell.dwFlags & TABLECELL_VALIGN_MASK) | TEXTPLACE_TOP_ON_PATH,
                                   nullptr,
                                   inner[0],
                                   inner[1],
                                   inner[3],
                                   0,
                                   0};
        dc->DrawTextObject(&placement, cell.nText);
    }
}

void CTableObject::StrokeLine(IMorDrawContext* dc, POINT a, POINT b)
{
    // A line without length, as in a collapsed frame, is left out.
    if (a.x == b.x && a.y == b.y) return;
    POINT points[2] = {a, b};
    INT types[2] = {MPT_LINE, MPT_END};
    tagMEGAPLINE line{points, types, 2, 0};
    tagMEGAPPLINE mppl{&line, 1};
    dc->BeginPath();
    dc->AddMegaline(&mppl);
    dc->EndPath();
    dc->StrokeOutlines();
}

HRESULT CTableObject::Draw(IMorDrawContext* dc)
{
    if (!dc) return S_OK;
    // SetStyle hands back the styles the context had, so the end of Draw can restore them for
    // whatever is drawn next. Slot 1 is the pen, slot 2 the fill.
    LONG oldPen = -1, oldFill = -1;
    dc->SetStyle(m_lPen, 1, &oldPen);
    dc->SetStyle(m_lFill, 2, &oldFill);
    auto quadPath = [&](const POINT* q) {
        POINT points[5] = {q[0], q[1], q[2], q[3], q[0]};
        INT types[5] = {MPT_LINE, MPT_LINE, MPT_LINE, MPT_LINE, MPT_END};
        tagMEGAPLINE line{points, types, 5, 1};
        tagMEGAPPLINE mppl{&line, 1};
        dc->BeginPath();
        dc->AddMegaline(&mppl);
        dc->EndPath();
    };
    // The table's own fill and pen go down first; cell fills, borders and texts are painted over
    // them. This part runs for a table without a block too.
    quadPath(m_frame);
    dc->FillAndStrokeOutlines();
    if (m_pBlock) {
        const DWORD rows = m_pBlock->nRows, cols = m_pBlock->nCols;
        dc->SetStyle(-1, 1, nullptr);
        // Cell fills; neighbours in a row with the same solid fill as one.
        for (DWORD r = 0; r < rows; ++r)
            for (DWORD c = 0; c < cols; ++c) {
                const LONG fillId = Cell(r, c).nFill;
                if (fillId == -1) continue;
                POINT q[4], last[4];
                CellQuad(r, c, q);
                StyleTableRef styles(StyleTable());
                const auto* fillData =
                    static_cast<const tagMORFILLSTYLEDATA*>(TypedStyleData(styles.get(), fillId, CLSID_CFillStyle));
                // A solid colour looks the same on one wide quad as on several small ones, while
                // other fills are kept to one quad per cell. Moving c on also skips the merged
                // cells: fills 7, 7, 7, 9 draw cells 0 to 2 at once, and the loop goes on at cell
                // 3.
                if (fillData && fillData->nType == FILL_SOLID)
                    while (c + 1 < cols && Cell(r, c + 1).nFill == fillId) {
                        ++c;
                        CellQuad(r, c, last);
                        q[1] = last[1];
                        q[2] = last[2];
                    }
                // The fill is set even if its data was not found; the data only decides whether
                // cells merge.
                dc->SetStyle(fillId, 2, nullptr);
                quadPath(q);
                dc->FillOutlines();
            }
        // Vertical borders: the left outer border from the row records, then
        // each column's right borders, merged down equal pens.
        POINT q[4], end[4];
        // Rows 0 to 2 with the same pen give a single line from the top of row 0 to the bottom of
        // row 2; r then jumps to the last merged row. A row without a pen breaks the run.
        for (DWORD r = 0; r < rows; ++r) {
            const LONG id = Line(r).nPen;
            if (id == -1) continue;
            DWORD last = r;
            while (last + 1 < rows && Line(last + 1).nPen == id) ++last;
            dc->SetStyle(id, 1, nullptr);
            CellQuad(r, 0, q);
            CellQuad(last, 0, end);
            StrokeLine(dc, q[0], end[3]);
            r = last;
        }
        for (DWORD c = 0; c < cols; ++c)
            for (DWORD r = 0; r < rows; ++r) {
                const LONG id = Cell(r, c).nRight;
                if (id == -1) continue;
                DWORD last = r;
                while (last + 1 < rows && Cell(last + 1, c).nRight == id) ++last;
                dc->SetStyle(id, 1, nullptr);
                CellQuad(r, c, q);
                CellQuad(last, c, end);
                StrokeLine(dc, q[1], end[2]);
                r = last;
            }
        // The border left of cell (r, c): a row record's pen for column 0.
        auto leftOf = [&](DWORD r, DWORD c) { return c == 0 ? Line(r).nPen : Cell(r, c - 1).nRight; };
        // Whole units, rounded down: a pen of width 5 gives 2.
        auto half = [&](LONG id) { return id == -1 ? 0 : PenWidth(id) / 2; };
        // Moves an end of a horizontal line away from its other end by half the crossing vertical
        // pen, so that the line reaches that pen's outer edge and no notch is left at the corner.
        auto lengthen = [&](POINT from, POINT away, LONG by) {
            const double length = Length(from, away);
            return by ? At(from, away, -Share(by, length)) : from;
        };
        for (DWORD r = 0; r < rows; ++r) {
            for (DWORD c = 0; c < cols; ++c) {
                const LONG id = Cell(r, c).nBottom;
                if (id == -1) continue;
                DWORD last = c;
                while (last + 1 < cols && Cell(r, last + 1).nBottom == id) ++last;
                CellQuad(r, c, q);
                CellQuad(r, last, end);
                LONG atLeft = half(leftOf(r, c)), atRight = half(Cell(r, last).nRight);
                // The vertical pens may change at this boundary, so the wider of the rows above
                // and below decides: widths 10 and 20 lengthen the line by 10. The last row has
                // nothing below it.
                if (r + 1 < rows) {
                    atLeft = std::max(atLeft, half(leftOf(r + 1, c)));
                    atRight = std::max(atRight, half(Cell(r + 1, last).nRight));
                }
                dc->SetStyle(id, 1, nullptr);
                StrokeLine(dc, lengthen(q[3], end[2], atLeft), lengthen(end[2], q[3], atRight));
                c = last;
            }
            // The top outer border has no cell that owns it, so it is drawn once, from the column
            // records, and before the texts of row 0.
            if (r == 0)
                for (DWORD c = 0; c < cols; ++c) {
                    const LONG id = Line(rows + c).nPen;
                    if (id == -1) continue;
                    DWORD last = c;
                    while (last + 1 < cols && Line(rows + last + 1).nPen == id) ++last;
                    CellQuad(0, c, q);
                    CellQuad(0, last, end);
                    dc->SetStyle(id, 1, nullptr);
                    StrokeLine(dc, lengthen(q[0], end[1], half(leftOf(0, c))),
                               lengthen(end[1], q[0], half(Cell(0, last).nRight)));
                    c = last;
                }
            // Drawn after this row's bottom borders, so its texts lie on top of them.
            DrawCellTexts(dc, r);
        }
    }
    dc->AbortPath();
    // Restored from the values saved at the start; the many SetStyle calls in between pass nullptr
    // because their previous styles are not needed.
    dc->SetStyle(oldFill, 2, nullptr);
    dc->SetStyle(oldPen, 1, nullptr);
    return S_OK;
}

} // namespace

namespace kmf {

// Returns null if memory runs out, as the nothrow new does. Going through IMorObject fixes which
// base the IUnknown pointer is taken from.
IUnknown* NewTableObject()
{
    return static_cast<IMorObject*>(new (std::nothrow) CTableObject());
}

} // namespace kmf
