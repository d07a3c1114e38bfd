// Printing from the drawing view: the print dialog's settings, the seam the
// application's print dialog is reached through, and the request the view
// builds from them for the core, which runs the whole job.
#pragma once

#include "mfc/printdlg.h"

#include <functional>

struct IMorDocument;
struct tagDEVICETYPE;
struct tagPRINTOPTIONS;

namespace kdraw {

// The print dialog's settings record, as the view reads it.
struct PrintSettings {
    int reserved = 0;
    int scale = 100; // percent
    int wholeDocument = 1, pageRange = 0, selectionOnly = 0;
    int fitToPage = 0;
    int centerOnPage = 0;
    int textAsCurves = 0;
    int firstPage = 1, lastPage = 1;
    int copies = 1;
    int separations = 0;
    int sepCyan = 0, sepMagenta = 0, sepYellow = 0, sepBlack = 0;
    int billboard = 0;
    int allTiles = 1;
    int cutMarks = 0; // billboard cutting marks: 0 corners, 1 crosses
    int tileCount = 0;
    int* tileColumns = nullptr; // tileCount columns (from 1), the dialog's allocation (new[])
    int* tileRows = nullptr;
    int quality = 5; // 1-6 as the redraw quality
    int dpiType = 1; // 0-4: 200, 300, 400, 600 dpi, the printer's own
};

// What the view reads from the application's print dialog: the drawing's
// own settings, handed out after OK.
class PrintSettingsSource {
public:
    virtual ~PrintSettingsSource() = default;
    virtual void GetSettings(PrintSettings* out) const = 0;
    // The settings as last stored, for a job printed without the dialog.
    virtual void LoadSettings() {}
};
class CPrintSettingsDialog : public CPrintDialog, public PrintSettingsSource {
public:
    CPrintSettingsDialog() : CPrintDialog(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES) {}
};
// Makes the dialog, a print dialog that is also a PrintSettingsSource, for a
// document of pageCount pages shown at currentPage. Until one is installed
// Print stays disabled.
using PrintDialogFactory = std::function<CPrintDialog*(int pageCount, int currentPage)>;
void SetPrintDialogFactory(PrintDialogFactory factory);
bool HasPrintDialog();
// Installs the program's print dialog (the print pages and tile grid).
void InstallProgramPrintDialog();

// Free megabytes of the temporary folder's disk: the core's answer, unless a
// test gives its own (a negative value removes it).
void SetFreeDiskSpaceForTesting(int megabytes);

// The device type and the request for the core from the settings: the
// device kind (3 with PostScript pass-through, else 6; 0x200 for text as
// curves), quality 6 printed at 5, the flags, copies the driver cannot make
// (0 when it makes them), the transparency resolution and the tiles.
void BuildPrintRequest(const PrintSettings& settings, bool postscript, int requestCopies, tagDEVICETYPE* type,
                       tagPRINTOPTIONS* request);
// Whether the request's chosen tiles fit the billboard's grid the core
// counts for this printer: no more than it has, each inside it.
bool tilesFitTheGrid(IMorDocument* core, HDC printer, const tagDEVICETYPE& type, const tagPRINTOPTIONS& request);

} // namespace kdraw
