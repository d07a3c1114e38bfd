// Page composition: the files of a job laid out cell by cell on a page of the
// layout template, each finished page printed on the job's printer DC.
#pragma once

#include "kmeprint/layout_template.h"

#include <functional>
#include <string>

namespace kmeprint {

// One file as the job hands it to the composition.
struct PrintFileRecord {
    INT kind = 1;       // 1 bitmap, 2 vector drawing, 3 multimedia code 2010, 4 other multimedia
    short picture = 0;  // bitmap-library image (kinds 1, 3, 4) or vector drawing (kind 2)
    std::string name;   // file name with extension, as it is spelt
    std::string folder; // the folder of the job's first file, as it is spelt
    INT width = 0, height = 0, bitsPerPixel = 0, fileSize = 0;
    std::string formatName;
    std::string infoText;
};

// The composition state of a job.
struct CompositionState {
    INT layout = 1, pageCount = 0, pageNumber = 1, row = 0, column = 0, rows = 0, columns = 0;
    INT cellWidth = 160, cellHeight = 120;
    INT information = 0, pageSelection = 2;
};

// The layout page: 4 x size index + 1, + 2 with information, + 1 when the
// page is wider than high.
INT LayoutNumber(INT sizeIndex, BOOL information, BOOL landscape);
// The cell picture size of a size index (320 x 240 for any index past 2).
void CellPictureSize(INT sizeIndex, INT* width, INT* height);
// "%s%.2d%.2d".
std::string FormatCellName(const char* prefix, INT column, INT row);
// Pages for n files: (cells + n - 1) / cells, 0 without cells.
INT CountPages(INT rows, INT columns, INT files);
// Fits a picture into a cell: the cell size becomes the fitted picture size
// (never enlarged) and the frame takes the picture's proportions.
void FitPictureToCell(double* frameWidth, double* frameHeight, INT* cellWidth, INT* cellHeight, INT pictureWidth,
                      INT pictureHeight);

// The resolution a sheet's pictures are drawn at: the printer's, at least
// 300 pixels an inch (a PDF file's is nominal) and at most 600, which no eye
// tells apart on a contact sheet.
INT PictureResolution(INT printerDpi);
// The pixels of a picture drawn into a frame of the template's units (1/100
// mm) at the resolution; a bitmap is never enlarged beyond its own pixels
// (limit 0: none).
void PrintedPictureSize(double frameWidth, double frameHeight, INT dpi, INT limitWidth, INT limitHeight, INT* width,
                        INT* height);

// What the composition asks of its surroundings.
struct CompositionHooks {
    std::function<std::string(UINT id)> string; // a resource string
    std::function<void()> refreshViews;         // redraw the preview at once
    std::function<void()> pageDone;             // the page counter of the status bar + 1
};

// A new 24-bit bitmap-library image of w x h with the vector drawing drawn
// on white; 0 when the image cannot be made.
short DrawingThumbnail(short drawing, INT width, INT height);

class Composer {
public:
    Composer(ITemplateFile* layout, CompositionHooks hooks) : m_layout(layout), m_hooks(std::move(hooks)) {}

    CompositionState state;
    HDC printerDC = nullptr;

    // Rows and columns of a layout page from its "mask" rectangles; FALSE
    // without a "mask" layer.
    BOOL CountCells(INT layout, INT* rows, INT* columns);
    // Composes one file (an empty name or no picture: the final call of the
    // list); prints a finished page; TRUE when a picture was placed.
    BOOL PlaceFile(const PrintFileRecord& record);

private:
    void setText(ITemplateObjects* objects, HTCONTEXT context, HTLAYER draw, const std::string& name,
                 const std::string& text);
    void clearCells(ITemplateObjects* objects, HTCONTEXT context, HTLAYER draw, INT fromColumn, INT fromRow);
    void resetBmp(ITemplateDocument* doc);
    std::string text(UINT id) const { return m_hooks.string ? m_hooks.string(id) : std::string(); }

    ITemplateFile* m_layout;
    CompositionHooks m_hooks;
    bool m_pageTextsSet = false;
};

} // namespace kmeprint
