// One print job: pages fitted, scaled or centred on the printable area,
// separations plate by plate, billboard tiles, and pages with transparency
// in white-cleared bands; the counting queries print nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kbl32c.h"
#include "kmf/document/kw_doc.h"
#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/internal/runtime/string_resource.h"
#include "kmf/render/mapper.h"
#include "kmf/render/grid.h"
#include "kmf/render/page.h"
#include "kmf/render/print.h"
#include "kmf/text/fonts.h"
#include "win/gdi_text.h"
#include "win/printer.h"

namespace {

// Runs a print job, or answers a query about one, for a range of pages and copies. Each page goes
// through printPage or printTiledPage, which set up the shared mapper, and then through
// printSheet, which draws it directly or in bands through an off-screen image. A Job carries the
// mapper, device context, capabilities and the caller's options through these steps. The options
// also carry answers back: nTileColumn and nTileRow receive tile sizes, tile counts or the number
// of drawing steps. The mapper must have its client and view set before printSheet runs.
constexpr int kBand = 400;            // printer pixels of one band at the printer's resolution
constexpr UINT kCutHereString = 2117; // "Cut here"
constexpr DWORD kCountMode = PRINTOPT_QUERY | PRINTOPT_COUNT;

// State shared by the steps of one call. The pointers are borrowed, except that
// renderPrintDocument releases the mapper at the end; options and deviceType are the caller's and
// are written to during the job.
struct Job {
    CKWDoc* document;
    const char* name;
    CMapper* mapper;
    HDC dc;
    tagDEVICETYPE* deviceType;
    tagPRINTOPTIONS* options;
    DWORD drawFlags;
    tagPRINTERCAPS caps;
    KmfPrintProgressProc progress;
    void* context;

    bool Query() const { return (options->dwFlags & PRINTOPT_QUERY) != 0; }
    // Both bits must be set; PRINTOPT_COUNT without PRINTOPT_QUERY prints as usual.
    bool Counting() const { return (options->dwFlags & kCountMode) == kCountMode; }
    DWORD Walk() const
    {
        DWORD walk = 0;
        if (options->dwFlags & PRINTOPT_SELECTED) walk |= PAGEWALK_SELECTED;
        if (!document->GetMPPrintable()) walk |= PAGEWALK_NO_MASTER;
        return walk;
    }
};

LONG Round(double v)
{
    return static_cast<LONG>(std::lround(v));
}

// Returns null when there is no document object or it does not offer the interface. The caller
// releases the result.
IMorVirtualLayers* LayersOf(CKWDoc* document)
{
    IUnknown* owner = document ? document->GetDocumentObject() : nullptr;
    IMorDocument* d = nullptr;
    IMorVirtualLayers* layers = nullptr;
    if (owner && SUCCEEDED(owner->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&d))) && d) {
        d->GetVirtualLayers(&layers);
        d->Release();
    }
    return layers;
}

// Draws the page in one pass. When counting it adds one step instead, and for another query it
// returns 1 without touching the printer.
long DirectSheet(Job& job, int page, DWORD walk, const RECT* clip)
{
    if (job.Counting()) {
        ++job.options->nTileColumn;
        return 0;
    }
    if (job.Query()) return 1;
    const tagDOCPAGEINFO info{job.name, job.document->GetPageCount(), page};
    return renderPage(job.document, nullptr, &info, job.mapper, nullptr, job.dc, nullptr, nullptr, page, clip, nullptr,
                      job.deviceType, job.drawFlags, walk, job.options->nReducedResolution, nullptr, job.progress,
                      job.context);
}

// Renders the page piece by piece into a small white image and stretches each piece onto the
// printer, so transparent objects are combined in memory. The image stays 400 pixels wide; a
// reduced resolution makes each piece cover more printer pixels instead.
long BandedSheet(Job& job, int page, DWORD walk)
{
    double q = 1.0;
    int b = kBand;
    const int r = job.options->nReducedResolution;
    if (r > 0 && r < job.caps.nLogPixelsX) {
        // At 600 dpi reduced to 200, q is 3 and a band covers 1200 printer pixels, still drawn
        // into 400 image pixels.
        q = static_cast<double>(job.caps.nLogPixelsX) / r;
        b = static_cast<int>(Round(kBand * q));
    }
    RECT client{};
    job.mapper->GetClient(&client);
    if (job.Counting()) {
        // Must step exactly as the drawing loop does: a client of 4800 x 6800 with bands of 1200
        // gives 4 columns and 6 rows, so 24 steps.
        for (LONG y = client.top; y < client.bottom; y += b)
            for (LONG x = client.left; x < client.right; x += b) ++job.options->nTileColumn;
        return 0;
    }
    if (job.Query()) return 1;

    tagDEVICETYPE bitmapType = *job.deviceType;
    // Only the low byte, the device kind, changes. The copy keeps the plate mode in dwReserved,
    // and the caller's device type stays a printer.
    bitmapType.dwType = (bitmapType.dwType & ~0xFFu) | DEVKIND_BITMAP;
    HDC memory = CreateCompatibleDC(nullptr);
    short image = memory ? KBLCreateImage(kBand, kBand, 24) : 0;
    IMorMapper* fixed = image ? job.mapper->CreateMapperObject(0, 1) : nullptr;
    if (!memory || !image || !fixed) {
        if (image) KBLDeleteImage(image);
        if (memory) DeleteDC(memory);
        if (fixed) fixed->Release();
        return E_OUTOFMEMORY;
    }
    // The context's original bitmap is kept because an image must be deselected before it can be
    // deleted.
    HGDIOBJ oldBitmap = SelectObject(memory, KBLGetBitmap(image));
    SetMapMode(memory, MM_ANISOTROPIC);
    int imageHeight = kBand;
    IMorMapper* live = job.mapper->GetMapperObject();
    long result = S_OK;
    for (LONG y = client.top; y < client.bottom && result >= 0; y += b) {
        const int h = static_cast<int>(std::min<LONG>(b, client.bottom - y));
        // The last row is usually shorter: 800 printer pixels at q = 3 need 267 image rows. A
        // sliver that would round to zero still gets one.
        const int wanted = std::max<int>(static_cast<int>(Round(h / q)), 1);
        if (wanted != imageHeight) {
            SelectObject(memory, oldBitmap);
            KBLDeleteImage(image);
            image = KBLCreateImage(kBand, wanted, 24);
            if (!image) {
                result = E_OUTOFMEMORY;
                break;
            }
            imageHeight = wanted;
            SelectObject(memory, KBLGetBitmap(image));
            SetMapMode(memory, MM_ANISOTROPIC);
        }
        for (LONG x = client.left; x < client.right && result >= 0; x += b) {
            const int w = static_cast<int>(std::min<LONG>(b, client.right - x));
            BITMAPINFO* info = KBLGetBitmapInfoHeader(image);
            BYTE* bits = KBLGetBits(image);
            if (!info || !bits) {
                result = E_OUTOFMEMORY;
                break;
            }
            // Clears what the previous band left behind; the copy to the printer takes every
            // pixel, so places the page does not paint come out white.
            std::memset(bits, 0xFF, static_cast<size_t>(KBLCalcScanBytes(kBand, 24)) * imageHeight);
            const RECT band{x, y, x + w, y + h};
            RECT clip{};
            // The page renderer takes its clip in document coordinates. The conversion uses fixed
            // because the mapping of live is changed for each band.
            fixed->MapRects(&band, &clip, 1, nullptr, nullptr, MAPF_INVERSE);
            // The band's corner at the image's origin, scaled down by q; the
            // saved state puts the job's mapping back afterwards.
            live->SaveRestoreState(TRUE);
            tagTRANSFORMMATRIX2D offset, scale, inverse;
            // The offset is applied before the scale. With a client starting at 0 and q = 3, the
            // band at x = 1200 moves printer pixel 1500 to 300 and then to image pixel 100.
            mtMakeOffsetMatrix(&offset, &inverse, client.left - x, client.top - y);
            mtMakeScaleMatrix(&scale, &inverse, 0, 0, 1.0 / q, 1.0 / q);
            live->ApplyMatrix(nullptr, &offset, nullptr, nullptr, 1.0f);
            live->ApplyMatrix(nullptr, &scale, nullptr, nullptr, 1.0f);
            const tagDOCPAGEINFO pageInfo{job.name, job.document->GetPageCount(), page};
            // The reduced resolution is passed as 0, since the scale matrix has already applied
            // it.
            result = renderPage(job.document, nullptr, &pageInfo, job.mapper, KBLGetBitmap(image), memory, nullptr,
                                nullptr, page, &clip, nullptr, &bitmapType, job.drawFlags, walk, 0, nullptr,
                                job.progress, job.context);
            // Comes before the result is tested, so a failed band also leaves the job's mapping as
            // it was.
            live->SaveRestoreState(FALSE);
            if (result < 0) break;
            // GDI may still be holding back drawing calls, and the next call reads the image's
            // memory directly.
            GdiFlush();
            StretchDIBits(job.dc, x, y, w, h, 0, 0, static_cast<int>(Round(w / q)), imageHeight, bits, info,
                          DIB_RGB_COLORS, SRCCOPY);
        }
    }
    job.mapper->SetClient(&client);
    // Runs after failures too. If replacing the image failed, image is 0 here and there is nothing
    // to delete.
    SelectObject(memory, oldBitmap);
    if (image) KBLDeleteImage(image);
    DeleteDC(memory);
    fixed->Release();
    return result;
}

// Prints or counts one sheet with the mapping already in place. With startPage false the caller
// opens and closes the printer page itself, as the tiles do to add their marks on top.
long printSheet(Job& job, int page, DWORD walk, const RECT* clip, bool startPage)
{
    if (!job.Query()) {
        if (startPage && StartPage(job.dc) <= 0) return E_FAIL;
        SetMapMode(job.dc, MM_ANISOTROPIC);
        // Logical units are pixels of the horizontal resolution on both axes. On a 600 x 1200 dpi
        // printer, 600 logical rows become 1200 device rows, so the mapper can work with square
        // pixels.
        SetWindowExtEx(job.dc, 1, job.caps.nLogPixelsX, nullptr);
        SetViewportExtEx(job.dc, 1, job.caps.nLogPixelsY, nullptr);
    }
    long result;
    // Banding is used only when the quality asks for transparency and the page has some. The page
    // is not examined at lower qualities.
    if (job.deviceType->dwQuality < REDRAW_TRANSPARENCY || pageIsOpaque(job.document, page, walk))
        result = DirectSheet(job, page, walk, clip);
    else
        result = BandedSheet(job, page, walk);
    // A page that was started is ended even if drawing it failed.
    if (!job.Query() && startPage) EndPage(job.dc);
    return result;
}

// The printable area with its height converted to horizontal pixels, to match the extents set in
// printSheet: 6000 rows at 600 x 1200 dpi become 3000. The product is formed in 64 bits so that it
// cannot overflow.
RECT PrintClient(const tagPRINTERCAPS& c)
{
    return RECT{0, 0, c.nHorzRes,
                static_cast<LONG>(static_cast<long long>(c.nVertRes) * c.nLogPixelsX / std::max(c.nLogPixelsY, 1))};
}

// Places one page on one sheet, or on one sheet per requested plate. Paper sizes are in inches
// here and document positions in micrometres, hence the factor 25400.
long printPage(Job& job, int page)
{
    const tagPRINTERCAPS& c = job.caps;
    const DWORD flags = job.options->dwFlags;
    const bool fit = (flags & PRINTOPT_FIT) != 0, centre = (flags & PRINTOPT_CENTER) != 0;
    RECT area{};
    getPrintArea(&area, job.document, page, job.options);
    // Returning before StartPage means an empty page does not feed a blank sheet.
    if ((fit || centre) && area.left == 0 && area.top == 0 && area.right == 0 && area.bottom == 0)
        return 0; // nothing printable on the page
    const double lpx = std::max(c.nLogPixelsX, 1), lpy = std::max(c.nLogPixelsY, 1);
    const double pw = c.nPhysicalWidth / lpx, ph = c.nPhysicalHeight / lpy;
    const double ox = c.nPhysicalOffsetX / lpx, oy = c.nPhysicalOffsetY / lpy;
    // The unprintable strip on the right and bottom is what remains of the paper: 8.5 inches less
    // a 0.25 offset and 8 printable inches leaves 0.25.
    const double rx = pw - ox - c.nHorzRes / lpx, ry = ph - oy - c.nVertRes / lpy;
    RECT client = PrintClient(c);
    job.mapper->ZoomScale(1, 1);
    job.mapper->ZoomSet(c.nLogPixelsX, 1, 1);
    const int scale = job.options->nScale > 0 ? job.options->nScale : 100;
    if (centre && !fit) {
        // Turns paper lengths into document lengths: at 50 percent f is 2, as an inch of paper
        // shows two inches of the document.
        const double f = 100.0 / scale;
        const double dx = pw * 25400 * f / 2 - std::abs(area.right - area.left) / 2.0;
        const double dy = ph * 25400 * f / 2 - std::abs(area.bottom - area.top) / 2.0;
        // On 8.5 inch paper at 100 percent, an area from 0 to 100000 gives dx = 107950 - 50000 =
        // 57950. With a 0.25 inch offset the left edge becomes 6350 - 57950 = -51600, the document
        // position under the first printable pixel.
        area = {Round(area.left + ox * 25400 * f - dx), Round(area.top + oy * 25400 * f - dy),
                Round(area.right - rx * 25400 * f - dx), Round(area.bottom - ry * 25400 * f - dy)};
    } else if (!fit) {
        // The view starts as far inside the page as the printer's unprintable margin, so the
        // page's corner falls on the paper's corner.
        area = {Round(area.left + ox * 25400), Round(area.top + oy * 25400), Round(area.right - rx * 25400),
                Round(area.bottom - ry * 25400)};
    }
    job.mapper->SetClient(&client);
    if (fit) {
        job.mapper->ZoomRect(&area, 0);
    } else {
        job.mapper->SetView(&area);
        // The zoom is given as a fraction, so percentages need no rounding: 50 percent at 600 dpi
        // is 30000 / 100, or 300 pixels an inch.
        if (scale != 100)
            job.mapper->ZoomSet(static_cast<unsigned>(scale) * c.nLogPixelsX, 100, 1);
        else
            job.mapper->ZoomSet(c.nLogPixelsX, 1, 1);
    }
    RECT clip{};
    // Read again because area may have been shifted by margins and centring, while the clip must
    // stay the original area.
    getPrintArea(&clip, job.document, page, job.options);
    const DWORD walk = job.Walk();
    if (!(flags & PRINTOPT_SEPARATIONS)) return printSheet(job, page, walk, &clip, true);
    static const struct {
        DWORD bit;
        DWORD mode;
    } kPlates[] = {{PRINTOPT_CYAN, 2}, {PRINTOPT_MAGENTA, 3}, {PRINTOPT_YELLOW, 4}, {PRINTOPT_BLACK, 5}};
    // The plate mode travels in the caller's device type, so the given value is put back after the
    // loop, also when a plate fails.
    const DWORD given = job.deviceType->dwReserved;
    long result = 0;
    for (const auto& plate : kPlates) {
        if (!(flags & plate.bit)) continue;
        job.deviceType->dwReserved = plate.mode;
        result = printSheet(job, page, walk, &clip, true);
        if (result < 0) break;
    }
    job.deviceType->dwReserved = given;
    return result;
}

// Columns and rows count from 1. The arrays are read as pairs: columns {1, 2} with rows {1, 3}
// select tiles (1, 1) and (2, 3), but not (1, 3).
bool TileWanted(const tagPRINTOPTIONS* o, int column, int row)
{
    if (!(o->dwFlags & PRINTOPT_SELECTED_TILES)) return true;
    if (!(o->dwFlags & PRINTOPT_TILE_ARRAYS)) return o->nTileColumn == column && o->nTileRow == row;
    if (!o->pTileColumns || !o->pTileRows) return false;
    for (int i = 0; i < o->nSelectedTiles; ++i)
        if (o->pTileColumns[i] == column && o->pTileRows[i] == row) return true;
    return false;
}

void Label(HDC dc, int x, int y, UINT align, const char* text)
{
    SetTextAlign(dc, align);
    TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

// Spreads a page over several sheets, each with a 5 mm border for cutting marks and labels. Size
// and count queries are answered from the capabilities and the page rectangle, before any mapper
// or font is set up.
long printTiledPage(Job& job, int page)
{
    const tagPRINTERCAPS& c = job.caps;
    tagPRINTOPTIONS* o = job.options;
    const int lpx = std::max(c.nLogPixelsX, 1), lpy = std::max(c.nLogPixelsY, 1);
    // 5 mm in printer pixels, 118 at 600 dpi; the two lengths below are 1 mm and 4 mm.
    const int m = lpx * 50 / 254;
    const int mm1 = lpx * 10 / 254, mm4 = lpx * 40 / 254;
    // 0.3937 inch is 10 mm, the borders on both sides together. A printable width of 8 inches
    // leaves tiles about 193200 micrometres wide.
    const LONG tileW = static_cast<LONG>((static_cast<double>(c.nHorzRes) / lpx - 0.3937) * 25400);
    const LONG tileH = static_cast<LONG>((static_cast<double>(c.nVertRes) / lpy - 0.3937) * 25400);
    if ((o->dwFlags & (PRINTOPT_QUERY | PRINTOPT_TILE_SIZE)) == (PRINTOPT_QUERY | PRINTOPT_TILE_SIZE)) {
        o->nTileColumn = tileW;
        o->nTileRow = tileH;
        return 0;
    }
    if (tileW <= 0 || tileH <= 0) return E_INVALIDARG;
    const RECT pageRect = job.document->GetPageRect();
    const LONG pageW = pageRect.right - pageRect.left, pageH = pageRect.bottom - pageRect.top;
    // Rounds up so that a remainder gets its own tile: a page 400000 wide with tiles of 193200
    // needs 3 columns.
    const int columns = std::max<int>(1, static_cast<int>((pageW + tileW - 1) / tileW));
    const int rows = std::max<int>(1, static_cast<int>((pageH + tileH - 1) / tileH));
    if ((o->dwFlags & (PRINTOPT_QUERY | PRINTOPT_TILE_COUNT)) == (PRINTOPT_QUERY | PRINTOPT_TILE_COUNT)) {
        o->nTileColumn = columns;
        o->nTileRow = rows;
        return 0;
    }
    RECT full = PrintClient(c);
    RECT client{full.left + m, full.top + m, full.right - m, full.bottom - m};
    job.mapper->ZoomScale(1, 1);
    job.mapper->ZoomSet(c.nLogPixelsX, 1, 1);
    job.mapper->SetClient(&client);
    const int fontHeight = lpx * 30 / 254;
    HFONT font = CreateFontSafe(-fontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, "Arial");
    // The angles are in tenths of a degree, so this font runs upwards for the labels at the left
    // and right edges.
    HFONT vertical = CreateFontSafe(-fontHeight, 0, 900, 900, FW_NORMAL, 0, 0, 0, "Arial");
    // The application's text when its resource library has one.
    char cutHere[128] = "Cut here";
    char loaded[128] = "";
    // Loaded into a second buffer, so a missing or empty resource string leaves the English
    // default in place.
    if (kmf::LoadResourceString(kCutHereString, loaded, sizeof loaded) > 0 && loaded[0])
        std::memcpy(cutHere, loaded, sizeof cutHere);
    const DWORD walk = job.Walk();
    long result = 0;
    for (int row = 1; row <= rows && result >= 0; ++row)
        for (int column = 1; column <= columns && result >= 0; ++column) {
            if (!TileWanted(o, column, row)) continue;
            const RECT tile{pageRect.left + (column - 1) * tileW, pageRect.top + (row - 1) * tileH,
                            pageRect.left + column * tileW, pageRect.top + row * tileH};
            if (job.Counting()) {
                job.mapper->SetView(&tile);
                // Adds this tile's steps to the running count; no page is started.
                result = printSheet(job, page, walk, &tile, false);
                continue;
            }
            if (job.Query()) continue;
            job.mapper->SetView(&tile);
            if (StartPage(job.dc) <= 0) {
                result = E_FAIL;
                break;
            }
            result = printSheet(job, page, walk, &tile, false);
            LONG V = client.left, W = client.top, X = client.right, Y = client.bottom;
            // In the last column and row the cutting line follows the page's own edge, which can
            // lie inside the tile.
            if (column == columns) X = job.mapper->DBtoVWx(pageRect.right);
            if (row == rows) Y = job.mapper->DBtoVWy(pageRect.bottom);
            const LONG right = client.right, bottom = client.bottom;
            HGDIOBJ oldPen = SelectObject(job.dc, GetStockObject(WHITE_PEN));
            HGDIOBJ oldBrush = SelectObject(job.dc, GetStockObject(WHITE_BRUSH));
            // Blanks the four borders around the tile, covering whatever the page drew there. This
            // has to follow the page and precede the marks and labels, which are drawn in the same
            // borders.
            Rectangle(job.dc, 0, 0, right + m, W);
            Rectangle(job.dc, 0, 0, V, bottom + m);
            Rectangle(job.dc, X, 0, right + m, bottom + m);
            Rectangle(job.dc, 0, Y, right + m, bottom + m);
            SelectObject(job.dc, GetStockObject(BLACK_PEN));
            SelectObject(job.dc, GetStockObject(NULL_BRUSH));
            const POINT corners[4] = {{V, W}, {X, W}, {X, Y}, {V, Y}};
            const int sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
            for (int i = 0; i < 4; ++i) {
                const POINT p = corners[i];
                // Cross marks reach 5 mm both ways from the corner, into the picture as well; the
                // other style draws only the two arms that point outwards.
                if (o->dwFlags & PRINTOPT_CROSS_MARKS) {
                    MoveToEx(job.dc, p.x - m, p.y, nullptr);
                    LineTo(job.dc, p.x + m, p.y);
                    MoveToEx(job.dc, p.x, p.y - m, nullptr);
                    LineTo(job.dc, p.x, p.y + m);
                } else {
                    MoveToEx(job.dc, p.x, p.y, nullptr);
                    LineTo(job.dc, p.x + sx[i] * m, p.y);
                    MoveToEx(job.dc, p.x, p.y, nullptr);
                    LineTo(job.dc, p.x, p.y + sy[i] * m);
                }
            }
            SelectObject(job.dc, oldBrush);
            SelectObject(job.dc, oldPen);
            const int oldMode = SetBkMode(job.dc, TRANSPARENT);
            const COLORREF oldColour = SetTextColor(job.dc, RGB(0, 0, 0));
            HGDIOBJ oldFont = font ? SelectObject(job.dc, font) : nullptr;
            char text[32];
            std::snprintf(text, sizeof text, "%i/%i", column, row);
            Label(job.dc, V + m, W - mm1, TA_BASELINE | TA_LEFT, text);
            Label(job.dc, V + std::abs(X - V) / 2, W - mm1, TA_BASELINE | TA_CENTER, cutHere);
            // The top and left edges are labelled on each printed tile, the bottom and right ones
            // only in the last row and column.
            if (row == rows) Label(job.dc, V + std::abs(X - V) / 2, Y + mm4, TA_BASELINE | TA_CENTER, cutHere);
            if (vertical) SelectObject(job.dc, vertical);
            Label(job.dc, V - mm1, W + std::abs(Y - W) / 2, TA_BASELINE | TA_CENTER, cutHere);
            if (column == columns) Label(job.dc, X + mm4, W + std::abs(Y - W) / 2, TA_BASELINE | TA_CENTER, cutHere);
            if (oldFont) SelectObject(job.dc, oldFont);
            SetTextColor(job.dc, oldColour);
            SetBkMode(job.dc, oldMode);
            // Reached after a failed sheet too, so the open page is closed before the loops stop.
            EndPage(job.dc);
        }
    if (font) DeleteFontSafe(font);
    if (vertical) DeleteFontSafe(vertical);
    return result;
}

} // namespace

// Fills the structure through a pointer to its first field, so the ten values must stay
// consecutive ints in the same order as the index table.
void readPrinterCaps(HDC printer, tagPRINTERCAPS* caps)
{
    if (!caps) return;
    static const int kIndexes[10] = {HORZSIZE,   VERTSIZE,      HORZRES,        VERTRES,         LOGPIXELSX,
                                     LOGPIXELSY, PHYSICALWIDTH, PHYSICALHEIGHT, PHYSICALOFFSETX, PHYSICALOFFSETY};
    int* out = &caps->nHorzSize;
    for (int i = 0; i < 10; ++i) out[i] = GetDeviceCaps(printer, kIndexes[i]);
}

// Derives the drawing flags from which layers are printable. Master and frame bits are only added
// to start, whereas the mark bits are cleared first and depend on the prepress layer alone.
// Without layers, start comes back unchanged.
DWORD getPrintDrawingFlags(CKWDoc* document, DWORD start)
{
    DWORD flags = start;
    IMorVirtualLayers* layers = LayersOf(document);
    if (!layers) return flags;
    auto printable = [&](int layer) {
        const int code = LAYERPARAM_PRINTABLE;
        LONG_PTR value = 0;
        return SUCCEEDED(layers->LayerParams(FALSE, layer, &code, &value, 1)) && value != 0;
    };
    if (printable(LAYER_MASTER_PAGE)) flags |= DRAWSTATE_MASTER;
    if (printable(LAYER_PAGE_FRAME)) flags |= DRAWSTATE_FRAME;
    flags &= ~(DRAWSTATE_REGMARKS | DRAWSTATE_CROPMARKS | DRAWSTATE_DOCINFO | DRAWSTATE_DATETIME | DRAWSTATE_COLORBAR);
    if (printable(LAYER_PREPRESS_MARKS)) {
        const int code = 10;
        LONG_PTR marks = 0;
        if (SUCCEEDED(layers->LayerParams(FALSE, LAYER_PREPRESS_MARKS, &code, &marks, 1))) {
            // These four bits have the same values in the layer's setting and in the drawing
            // flags; the colour bar's bit differs and is translated on its own.
            flags |= static_cast<DWORD>(marks) & (0x20 | 0x40 | 0x80 | 0x100);
            if (marks & 0x200) flags |= DRAWSTATE_COLORBAR;
        }
    }
    layers->Release();
    return flags;
}

// For fitting or centring this gives the bounds of the page's objects widened by 1 mm on each
// side, otherwise the page rectangle. The result stays all zero if no bounds are found, which
// printPage takes as nothing to print.
void getPrintArea(RECT* out, CKWDoc* document, int page, const tagPRINTOPTIONS* options)
{
    if (!out) return;
    *out = RECT{};
    if (!document || !options) return;
    if (options->dwFlags & (PRINTOPT_FIT | PRINTOPT_CENTER)) {
        DWORD filter = 0x80;
        if (document->GetMPPrintable()) filter |= 0x4;
        if (options->dwFlags & PRINTOPT_SELECTED) filter |= 0x100;
        RECT b2{}, b1{}, b3{};
        if (document->GetPageObjectsBounds(document->GetPage(page), filter, &b2, &b1, &b3))
            *out = {b2.left - 1000, b2.top - 1000, b2.right + 1000, b2.bottom + 1000};
        return;
    }
    *out = document->GetPageRect();
}

// Entry point for both printing and queries. It returns the first negative result, which also ends
// the job, or else the result of the last page.
long renderPrintDocument(CKWDoc* document, HDC printer, tagDEVICETYPE* deviceType, tagPRINTOPTIONS* options,
                         const char* documentName, KmfPrintProgressProc progress, void* context)
{
    if (!document || !printer || !options) return E_INVALIDARG;
    const DWORD flags = options->dwFlags;
    const bool query = (flags & PRINTOPT_QUERY) != 0;
    // Lets a query be made without a device type; printing requires one.
    tagDEVICETYPE queryType{DEVKIND_PRINTER, 1, REDRAW_FULL, 0};
    if (!deviceType) {
        if (!query) return E_INVALIDARG;
        deviceType = &queryType;
    }
    // The count is accumulated in nTileColumn, so it has to start from zero.
    if ((flags & kCountMode) == kCountMode) options->nTileColumn = 0;
    CMapper* mapper = makeDocumentMapper(document, nullptr, nullptr);
    if (!mapper) return E_OUTOFMEMORY;
    Job job{document, documentName, mapper, printer, deviceType, options, 0, {}, progress, context};
    readPrinterCaps(printer, &job.caps);
    if (options->nCopies == 0) options->nCopies = 1;
    // With PRINTOPT_CALLER_JOB the caller has its own document open on the printer and ends it
    // itself.
    const bool ownJob = !query && !(flags & PRINTOPT_CALLER_JOB);
    if (ownJob) {
        const DOCINFOA info{20, documentName, nullptr, nullptr, 0};
        if (StartDocA(printer, &info) <= 0) {
            mapper->Release();
            return E_FAIL;
        }
    }
    job.drawFlags = getPrintDrawingFlags(document, 0);
    // Tile count and tile size queries take the tile path even when tiled printing is not switched
    // on.
    const bool tiles = (flags & PRINTOPT_TILES) != 0 ||
                       (flags & (PRINTOPT_QUERY | PRINTOPT_TILE_COUNT)) == (PRINTOPT_QUERY | PRINTOPT_TILE_COUNT) ||
                       (flags & (PRINTOPT_QUERY | PRINTOPT_TILE_SIZE)) == (PRINTOPT_QUERY | PRINTOPT_TILE_SIZE);
    long result = 0;
    bool stop = false;
    for (int copy = 0; copy < options->nCopies && !stop; ++copy)
        for (int page = options->nFirstPage; page <= options->nLastPage && !stop; ++page) {
            result = tiles ? printTiledPage(job, page) : printPage(job, page);
            // A count covers only the first page of one copy, though it includes each of that
            // page's plates or wanted tiles.
            if (result < 0 || job.Counting()) stop = true;
        }
    mapper->Release();
    if (ownJob) EndDoc(printer);
    return result;
}
