// Page composition (see compose.h).
#include "compose.h"

#include "kbl32c.h"
#include "kvl32c.h"
#include "res/resource.h"
#include "win/user.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace kmeprint {

namespace {

// The resource string applied as a printf format.
std::string formatWith(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // At most 1023 characters are kept. vsnprintf returns the length the full text would have, so
    // a result of 1500 is cut to 1023 below; an error or an empty text gives an empty string.
    std::vector<char> buffer(1024);
    const int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return n > 0 ? std::string(buffer.data(), size_t(std::min<int>(n, int(buffer.size()) - 1))) : std::string();
}

UINT colourTextId(INT bits)
{
    // 0 marks a depth without a text of its own, such as 16; PlaceFile then prints "()".
    switch (bits) {
    case 1: return IDS_COLOURS_1;
    case 4: return IDS_COLOURS_4;
    case 8: return IDS_COLOURS_8;
    case 24: return IDS_COLOURS_24;
    case 32: return IDS_COLOURS_32;
    default: return 0;
    }
}

// Releases what one PlaceFile call took.
struct Session {
    ITemplateDocument* doc = nullptr;
    ITemplateObjects* objects = nullptr;
    HTCONTEXT context = nullptr;
    ~Session()
    {
        // The context goes back through doc, so this comes before doc is released. The null checks
        // cover a PlaceFile that returns half-way.
        if (doc && context) doc->ReleaseContext(context);
        if (objects) objects->Release();
        if (doc) doc->Release();
    }
};

} // namespace

// Stretches the drawing over a white ground into a new 24-bit image. The caller has to free the
// returned handle; 0 means the image could not be created. Proportions are not kept here:
// PlaceFile passes a size that already has them.
short DrawingThumbnail(short drawing, INT width, INT height)
{
    const short image = KBLCreateImage(width, height, 24);
    if (!image) return 0;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, KBLGetBitmap(image));
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
    // With no pen the rectangle is only filled, and its bounds reach past the image on each side
    // so that no edge stays unpainted.
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
    ::Rectangle(dc, -1, -1, width + 2, height + 2);
    KVLStretchDraw(dc, 0, 0, width, height, drawing);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    return image;
}

// Each size has four layouts in a row, counted from 1: portrait, landscape, then both with
// information. Size 2 with information in landscape is 4 * 2 + 1 + 2 + 1 = 12.
INT LayoutNumber(INT sizeIndex, BOOL information, BOOL landscape)
{
    return 4 * sizeIndex + 1 + (information ? 2 : 0) + (landscape ? 1 : 0);
}

void CellPictureSize(INT sizeIndex, INT* width, INT* height)
{
    static const INT sizes[3][2] = {{160, 120}, {190, 142}, {240, 180}};
    // An index outside 0 to 2 gets 320 by 240 instead of reading past the table.
    const bool known = sizeIndex >= 0 && sizeIndex < 3;
    *width = known ? sizes[sizeIndex][0] : 320;
    *height = known ? sizes[sizeIndex][1] : 240;
}

// The column comes first, with two digits each: "$rect", column 3, row 0 gives "$rect0300". The
// layout's objects are found by these names.
std::string FormatCellName(const char* prefix, INT column, INT row)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%.2d%.2d", prefix ? prefix : "", column, row);
    return buffer;
}

INT CountPages(INT rows, INT columns, INT files)
{
    const INT cells = rows * columns;
    if (cells <= 0) return 0;
    // Rounds up: with 12 cells, 24 files give (12 + 24 - 1) / 12 = 2 pages and 25 files give 3. No
    // files give 0.
    return (cells + files - 1) / cells;
}

void FitPictureToCell(double* frameWidth, double* frameHeight, INT* cellWidth, INT* cellHeight, INT pictureWidth,
                      INT pictureHeight)
{
    if (*cellWidth <= 0 || *cellHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return;
    // The larger ratio decides, so both sides fit. A 400 by 100 picture in a 160 by 120 cell has
    // ratios 2.5 and 0.83 and becomes 160 by 40.
    const float r = std::max(float(pictureWidth) / float(*cellWidth), float(pictureHeight) / float(*cellHeight));
    INT fw = INT(std::floor(float(pictureWidth) / r + 0.5f));
    INT fh = INT(std::floor(float(pictureHeight) / r + 0.5f));
    // A small picture is not enlarged in pixels: 100 by 50 in a 160 by 120 cell would give 160 by
    // 80 and goes back to 100 by 50.
    if (fw > pictureWidth && fh > pictureHeight) fw = pictureWidth, fh = pictureHeight;
    fw = std::max<INT>(fw, 1), fh = std::max<INT>(fh, 1);
    *cellWidth = fw;
    *cellHeight = fh;
    // The frame is shortened on the side that is too long for the picture. For 160 by 80 pixels, a
    // frame of 8000 by 6000 has 50 and 75 units per pixel, so its height becomes 80 * 50 = 4000.
    if (*frameWidth / fw > *frameHeight / fh)
        *frameWidth = fw * (*frameHeight / fh);
    else
        *frameHeight = fh * (*frameWidth / fw);
}

INT PictureResolution(INT printerDpi)
{
    // PlaceFile passes 0 when there is no printer DC, which gives 300; a 1200 dpi printer gets
    // 600, which bounds the bitmap's size.
    return std::clamp<INT>(printerDpi, 300, 600);
}

void PrintedPictureSize(double frameWidth, double frameHeight, INT dpi, INT limitWidth, INT limitHeight, INT* width,
                        INT* height)
{
    // Frame units are hundredths of a millimetre, 2540 to the inch: 8000 by 6000 at 600 dpi is
    // about 1890 by 1417 pixels.
    double w = frameWidth / 2540.0 * dpi, h = frameHeight / 2540.0 * dpi;
    // Limits of 0 mean none, as for drawings. A bitmap is limited to its own size, so it is not
    // enlarged: with 1000 by 750 the 1890 by 1417 above shrink to 1000 by 750.
    if (limitWidth > 0 && limitHeight > 0 && (w > limitWidth || h > limitHeight)) {
        const double f = std::min(limitWidth / w, limitHeight / h);
        w *= f, h *= f;
    }
    *width = std::max<INT>(INT(std::lround(w)), 1);
    *height = std::max<INT>(INT(std::lround(h)), 1);
}

BOOL Composer::CountCells(INT layout, INT* rows, INT* columns)
{
    *rows = *columns = 0;
    ITemplateDocument* doc = nullptr;
    ITemplateObjects* objects = nullptr;
    m_layout->QueryInterface(IID_ITemplateDocument, reinterpret_cast<void**>(&doc));
    m_layout->QueryInterface(IID_ITemplateObjects, reinterpret_cast<void**>(&objects));
    BOOL ok = FALSE;
    HTLAYER mask = nullptr;
    if (doc && objects && doc->FindLayer(&mask, layout, "mask") >= 0) {
        ok = TRUE;
        HTOBJECT found = nullptr;
        // Counts along the first row, then down the first column, until a name is missing, so the
        // template's cells must be numbered from 0 without gaps. The bound of 100 keeps the
        // numbers at two digits.
        while (*columns < 100 && objects->FindObject(&found, mask, FormatCellName("$rect", *columns, 0).c_str()) == 0)
            ++*columns;
        while (*rows < 100 && objects->FindObject(&found, mask, FormatCellName("$rect", 0, *rows).c_str()) == 0)
            ++*rows;
    }
    if (objects) objects->Release();
    if (doc) doc->Release();
    return ok;
}

void Composer::setText(ITemplateObjects* objects, HTCONTEXT context, HTLAYER draw, const std::string& name,
                       const std::string& value)
{
    HTOBJECT object = nullptr;
    // A text object that the layout does not have is passed over, so layouts may differ in their
    // texts.
    if (!draw || objects->FindObject(&object, draw, name.c_str()) != 0) return;
    TemplateTextSettings settings{};
    objects->GetTextSettings(object, context, 0, &settings);
    objects->BeginTextChange(object);
    objects->SetText(object, context, value.c_str(), &settings, 0);
}

void Composer::clearCells(ITemplateObjects* objects, HTCONTEXT context, HTLAYER draw, INT fromColumn, INT fromRow)
{
    static const char* const infoPrefixes[] = {"$textA", "$textB", "$textC", "$textD", "$textE"};
    for (INT row = fromRow; row < state.rows; ++row) {
        // Only the first row starts at fromColumn. With 3 columns and 2 rows, starting at column 1
        // of row 0 blanks two cells there and all three of row 1.
        for (INT column = row == fromRow ? fromColumn : 0; column < state.columns; ++column) {
            if (state.information) {
                for (const char* p : infoPrefixes) setText(objects, context, draw, FormatCellName(p, column, row), " ");
            } else {
                setText(objects, context, draw, FormatCellName("$text", column, row), " ");
            }
        }
    }
}

void Composer::resetBmp(ITemplateDocument* doc)
{
    static const INT flags[3] = {1, 0, 1};
    doc->ResetLayer("bmp", "other");
    doc->SetLayerFlags("bmp", flags);
}

// Puts one file into the next free cell; TRUE means the cell was used. A full page is printed by
// the call after the one that filled it: in a 2 by 2 layout the fourth file leaves row at 2, and
// the fifth call prints the page, then fills the first cell of the new one. After the last file a
// record without a name has to follow, which blanks the unused cells and prints the last page.
BOOL Composer::PlaceFile(const PrintFileRecord& record)
{
    CompositionState& s = state;
    const bool hasFile = record.picture != 0 && !record.name.empty();
    // 1. Nothing to place and nothing on the page.
    if (s.row == 0 && s.column == 0 && !hasFile) return FALSE;
    // A file that gave no picture leaves its cell to the next file; only the
    // list's end (no name) finishes the page.
    if (!hasFile && !record.name.empty()) return FALSE;
    // A layout page without cells takes no picture.
    if (s.rows <= 0 || s.columns <= 0) return FALSE;
    // 2.
    Session session;
    m_layout->QueryInterface(IID_ITemplateDocument, reinterpret_cast<void**>(&session.doc));
    m_layout->QueryInterface(IID_ITemplateObjects, reinterpret_cast<void**>(&session.objects));
    if (!session.doc || !session.objects) return FALSE;
    ITemplateDocument* doc = session.doc;
    ITemplateObjects* objects = session.objects;
    doc->GetContext(&session.context, 1);
    HTCONTEXT context = session.context;
    // 3. A fresh page.
    if (s.row == 0 && s.column == 0) {
        resetBmp(doc);
        m_pageTextsSet = false;
    }
    // 4.
    HTLAYER mask = nullptr, draw = nullptr, bmp = nullptr;
    doc->FindLayer(&mask, s.layout, "mask");
    doc->FindLayer(&draw, s.layout, "draw");
    doc->FindLayer(&bmp, s.layout, "bmp");
    // 5. The page texts, on the first call after the page's first picture
    // (one-column layouts included).
    if (!m_pageTextsSet && !(s.row == 0 && s.column == 0)) {
        m_pageTextsSet = true;
        for (const char* name : {"$LPage", "$RFolder", "$RPage", "$LFolder"})
            setText(objects, context, draw, name, " ");
        const std::string folder = formatWith(text(IDS_PAGE_FOLDER).c_str(), record.folder.c_str());
        const std::string page = formatWith(text(IDS_STATUS_PAGES).c_str(), s.pageNumber, s.pageCount);
        // When all pages are printed the folder stands on the left. When only odd or even ones
        // are, even pages are mirrored: page 4 gets the folder on the right and its number on the
        // left.
        if (s.pageSelection == 2 || s.pageNumber % 2 == 1) {
            setText(objects, context, draw, "$LFolder", folder);
            setText(objects, context, draw, "$RPage", page);
        } else {
            setText(objects, context, draw, "$RFolder", folder);
            setText(objects, context, draw, "$LPage", page);
        }
        if (m_hooks.refreshViews) m_hooks.refreshViews();
    }
    // 6.
    bool place = false;
    // A full page has row equal to rows and goes on to printing even if a file waits; a
    // part-filled page does so only at the list's end.
    if (s.row < s.rows) {
        if (hasFile) {
            place = true;
        } else {
            clearCells(objects, context, draw, s.column, s.row);
        }
    }
    if (!place) {
        // 7. Even pages (0), odd pages (1) or all; a page not printed still counts.
        const bool print = s.pageSelection == 2 || (s.pageSelection == 0 && s.pageNumber % 2 == 0) ||
                           (s.pageSelection == 1 && s.pageNumber % 2 == 1);
        if (print) {
            const TemplatePrintSettingsA a{{0x30006, 1, 1, 1, 4}};
            TemplatePrintSettingsB b{};
            b.scale = 100.0f;
            b.values[1] = 1, b.values[2] = 1;
            // This is the template page that serves as the layout, not s.pageNumber.
            b.firstPage = b.lastPage = s.layout;
            doc->PrintPage(printerDC, &a, &b, "Print KME");
        }
        // 8. The page emptied for the next sheet.
        clearCells(objects, context, draw, 0, 0);
        doc->ClearLayer("bmp");
        if (m_hooks.refreshViews) m_hooks.refreshViews();
        ++s.pageNumber;
        s.row = s.column = 0;
        m_pageTextsSet = false;
        if (m_hooks.pageDone) m_hooks.pageDone();
        resetBmp(doc);
        // The layer was cleared and reset, so its handle is looked up again for the file that
        // still waits.
        doc->FindLayer(&bmp, s.layout, "bmp");
        if (!hasFile) return FALSE;
    }
    // 9a. The cell's rectangle.
    HTOBJECT cell = nullptr;
    double box[4] = {};
    if (!mask || objects->FindObject(&cell, mask, FormatCellName("$rect", s.column, s.row).c_str()) != 0) return FALSE;
    objects->BeginMeasure();
    objects->AddToMeasure(cell);
    if (objects->GetMeasureBox(context, s.layout, box) < 0) return FALSE;
    // The box holds left, right, top, bottom, in that order.
    const double boxWidth = box[1] - box[0], boxHeight = box[3] - box[2];
    // b.
    INT pw = 0, ph = 0;
    if (record.kind == 2) {
        pw = KVLWidth(record.picture), ph = KVLHeight(record.picture);
    } else {
        pw = KBLWidth(record.picture), ph = KBLHeight(record.picture);
    }
    // c.
    double fw = boxWidth, fh = boxHeight;
    // cw and ch serve only as the cell's limits here; step d replaces them with print pixels,
    // while fw and fh stay.
    INT cw = s.cellWidth, ch = s.cellHeight;
    FitPictureToCell(&fw, &fh, &cw, &ch, pw, ph);
    // Centres the frame: one 4000 high in a box 6000 high starts 1000 from its top.
    const double left = box[0] + (boxWidth - fw) * 0.5, top = box[2] + (boxHeight - fh) * 0.5;
    const double corners[8] = {left, top, left + fw, top, left + fw, top + fh, left, top + fh};
    // d. The picture drawn at the paper's resolution, not at the cell's
    // screen size: the frame keeps its place and size.
    const INT dpi = PictureResolution(printerDC ? ::GetDeviceCaps(printerDC, LOGPIXELSX) : 0);
    if (record.kind == 2)
        PrintedPictureSize(fw, fh, dpi, 0, 0, &cw, &ch);
    else
        PrintedPictureSize(fw, fh, dpi, pw, ph, &cw, &ch);
    short thumb = 0;
    if (record.kind == 2)
        thumb = DrawingThumbnail(record.picture, cw, ch);
    else
        thumb = KBLNewSizeImage(record.picture, cw, ch, nullptr);
    // The image handle is used up here; from now on the bitmap has to go to a picture object or be
    // deleted.
    HBITMAP bitmap = thumb ? KBLDeleteImageDetach(thumb) : nullptr;
    if (!bitmap) return FALSE;
    // e.
    HTOBJECT frame = nullptr, picture = nullptr;
    // The picture is placed even if the frame cannot be created. Both go to the bmp layer, which
    // is cleared once the page is done.
    if (objects->CreateFrame(&frame, context, corners, 1, 0, 0) >= 0) {
        objects->SetLineStyle(frame, 0);
        objects->SetFillStyle(frame, 0, 0, context);
        objects->SetShadowStyle(frame, 0);
        objects->MoveToLayer(frame, bmp, 0);
    }
    if (objects->CreatePicture(&picture, context, bitmap, corners) >= 0)
        objects->MoveToLayer(picture, bmp, 0);
    else
        ::DeleteObject(bitmap);
    // f. The cell's texts.
    const INT c = s.column, r = s.row;
    if (!s.information) {
        setText(objects, context, draw, FormatCellName("$text", c, r), record.name);
    } else {
        setText(objects, context, draw, FormatCellName("$textA", c, r),
                formatWith(text(IDS_INFO_NAME).c_str(), record.name.c_str()));
        const std::string size = formatWith(text(IDS_INFO_SIZE).c_str(), record.fileSize);
        const std::string format = formatWith(text(IDS_INFO_FORMAT).c_str(), record.formatName.c_str());
        // Kind 1 fills the lines B to E; other kinds show no picture details, so size and format
        // move up to B and C.
        if (record.kind == 1) {
            const UINT colours = colourTextId(record.bitsPerPixel);
            const std::string colourText = colours ? text(colours) : std::string("()");
            setText(objects, context, draw, FormatCellName("$textB", c, r),
                    formatWith(text(IDS_INFO_PICTURE).c_str(), record.width, record.height, record.bitsPerPixel,
                               colourText.c_str()));
            setText(objects, context, draw, FormatCellName("$textC", c, r), size);
            setText(objects, context, draw, FormatCellName("$textD", c, r), format);
            setText(objects, context, draw, FormatCellName("$textE", c, r),
                    formatWith(text(IDS_INFO_TEXT).c_str(), record.infoText.c_str()));
        } else {
            setText(objects, context, draw, FormatCellName("$textB", c, r), size);
            setText(objects, context, draw, FormatCellName("$textC", c, r), format);
        }
    }
    // g.
    if (picture) {
        objects->BeginMeasure();
        objects->AddToMeasure(picture);
        double measured[4];
        objects->GetMeasureBox(context, s.layout, measured);
    }
    if (m_hooks.refreshViews) m_hooks.refreshViews();
    // h.
    if (++s.column >= s.columns) {
        // row may now equal rows, which the next call takes as a full page.
        s.column = 0;
        ++s.row;
    }
    return TRUE;
}

} // namespace kmeprint
