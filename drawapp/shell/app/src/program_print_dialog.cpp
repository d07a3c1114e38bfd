// The program's print dialog behind the view's print command: the print
// pages' record read as the settings the command prints with.
#include "print_command.h"

#include "dialogs/print_dialog.h"

#include <algorithm>
#include <cstdlib>

namespace kdraw {
namespace {

// The record's tile lists are malloc'd and pass to whoever reads them; the
// command frees its settings' lists with delete[].
int* takeTileList(int*& list, int count)
{
    int* copy = nullptr;
    if (list && count > 0) {
        copy = new int[count];
        std::copy(list, list + count, copy);
    }
    std::free(list);
    list = nullptr;
    return copy;
}

class CProgramPrintDialog final : public CPrintDlg, public PrintSettingsSource {
public:
    using CPrintDlg::CPrintDlg;

    void LoadSettings() override { CPrintDlg::LoadSettings(); }

    void GetSettings(PrintSettings* out) const override
    {
        tagPRINTSETTINGS r{};
        CPrintDlg::GetSettings(&r);
        PrintSettings s;
        s.scale = r.nScale;
        s.wholeDocument = r.bWholeDocument;
        s.pageRange = r.bPageRange;
        s.selectionOnly = r.bSelectionOnly;
        s.fitToPage = r.bFitToPage;
        s.centerOnPage = r.bCenter;
        s.textAsCurves = r.bTextAsCurves;
        s.firstPage = r.nFromPage;
        s.lastPage = r.nToPage;
        s.copies = r.nCopies;
        s.separations = r.bSeparations;
        s.sepCyan = r.bSepCyan;
        s.sepMagenta = r.bSepMagenta;
        s.sepYellow = r.bSepYellow;
        s.sepBlack = r.bSepBlack;
        s.billboard = r.bBillboard;
        s.allTiles = r.bAllTiles;
        s.cutMarks = r.nCutMarks;
        s.tileCount = r.pTileColumns && r.pTileRows ? r.nTileCount : 0;
        s.tileColumns = takeTileList(r.pTileColumns, s.tileCount);
        s.tileRows = takeTileList(r.pTileRows, s.tileCount);
        s.quality = r.nQuality;
        s.dpiType = r.nDPIType;
        *out = s;
    }
};

} // namespace

void InstallProgramPrintDialog()
{
    SetPrintDialogFactory([](int pageCount, int currentPage) -> CPrintDialog* {
        return new CProgramPrintDialog(pageCount, currentPage);
    });
}

} // namespace kdraw
