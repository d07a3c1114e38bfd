// The Print command of the drawing view (see print_command.h).
#include "print_command.h"

#include "exe_doc.h"
#include "exe_view.h"

#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/records/device.h"
#include "kmf/render/print.h"
#include "kmf/runtime/library.h"
#include "mfc/printinfo.h"
#include "win/printer.h"
#include "win/user.h"

namespace kdraw {

namespace {

// Prints the drawing by turning the print dialog's settings into one request for the core, which
// runs the job. PrintDrawing leads: it checks the disk space, prepares the dialog, reads its
// settings, adjusts the printer's device mode for copies and orientation, and only then creates
// the printer's device context. BuildPrintRequest translates the settings, and tilesFitTheGrid
// checks a choice of tiles against the grid. The dialog comes from a factory installed elsewhere,
// and without one nothing prints.
constexpr UINT kStrLowDisk = 2062, kStrAppTitle = 57344, kStrOrientation = 2118;
constexpr UINT kPrintTemplate = 1822;
constexpr int kLowDiskMegabytes = 8;

// A static inside the function is built on first use, so a factory can be installed at any point
// of the start-up.
PrintDialogFactory& factorySlot()
{
    static PrintDialogFactory factory;
    return factory;
}

int& freeSpaceOverride()
{
    static int megabytes = -1;
    return megabytes;
}

int freeMegabytes()
{
    // Zero is a valid override and stands for a full disk; only a negative value lets the core
    // answer.
    return freeSpaceOverride() >= 0 ? freeSpaceOverride() : KmfGetSystemDiskFreeSpaceInMB();
}

// The settings' tile arrays are the dialog's, handed over with the record.
void freeTiles(PrintSettings& s)
{
    // GetSettings hands over ownership, so each way out after it must come through here. Deleting
    // null is harmless, so settings without tiles need no check.
    delete[] s.tileColumns;
    delete[] s.tileRows;
    s.tileColumns = s.tileRows = nullptr;
}

} // namespace

// The core is asked only to count: a copy of the request goes out with the query flags and its
// tile fields cleared, and comes back with the grid. For 3 columns and 2 rows at most 6 tiles
// pass, with columns 1 to 3 and rows 1 to 2. A failed query or an empty choice does not fit. Both
// arrays must hold nSelectedTiles entries.
bool tilesFitTheGrid(IMorDocument* core, HDC printer, const tagDEVICETYPE& type, const tagPRINTOPTIONS& request)
{
    tagPRINTOPTIONS query = request;
    query.dwFlags = request.dwFlags | PRINTOPT_QUERY | PRINTOPT_TILE_COUNT;
    query.nTileColumn = query.nTileRow = 0;
    tagDEVICETYPE device = type;
    if (FAILED(core->Print(printer, &device, &query, 0, FALSE))) return false;
    const int columns = query.nTileColumn, rows = query.nTileRow;
    if (request.nSelectedTiles <= 0 || request.nSelectedTiles > columns * rows) return false;
    for (int i = 0; i < request.nSelectedTiles; ++i)
        if (request.pTileColumns[i] < 1 || request.pTileColumns[i] > columns || request.pTileRows[i] < 1 ||
            request.pTileRows[i] > rows)
            return false;
    return true;
}

void SetPrintDialogFactory(PrintDialogFactory factory)
{
    factorySlot() = std::move(factory);
}

bool HasPrintDialog()
{
    return bool(factorySlot());
}

void SetFreeDiskSpaceForTesting(int megabytes)
{
    freeSpaceOverride() = megabytes;
}

// Both records are cleared first, so fields not set here are zero. The tile arrays are passed by
// pointer and stay the settings' property, so the settings must outlive the request.
void BuildPrintRequest(const PrintSettings& s, bool postscript, int requestCopies, tagDEVICETYPE* type,
                       tagPRINTOPTIONS* r)
{
    *type = tagDEVICETYPE{};
    // PostScript with text as curves gives 0x203, another printer without it plain 6.
    type->dwType = (postscript ? 3u : 6u) | (s.textAsCurves ? 0x200u : 0u);
    type->dwReserved = 1;
    type->dwQuality = DWORD(s.quality == 6 ? 5 : s.quality);
    type->dwReserved2 = 0;
    *r = tagPRINTOPTIONS{};
    DWORD flags = 0;
    // The four ink flags are set from their own settings, whether or not separations are on.
    if (s.separations) flags |= PRINTOPT_SEPARATIONS;
    if (s.sepCyan) flags |= PRINTOPT_CYAN;
    if (s.sepMagenta) flags |= PRINTOPT_MAGENTA;
    if (s.sepYellow) flags |= PRINTOPT_YELLOW;
    if (s.sepBlack) flags |= PRINTOPT_BLACK;
    if (s.selectionOnly) flags |= PRINTOPT_SELECTED;
    if (s.fitToPage) flags |= PRINTOPT_FIT;
    if (s.centerOnPage) flags |= PRINTOPT_CENTER;
    if (s.billboard) {
        flags |= PRINTOPT_TILES;
        // Only a choice of tiles travels with its arrays, counted against
        // what the dialog handed out.
        if (!s.allTiles && s.tileCount > 0 && s.tileColumns && s.tileRows) {
            flags |= PRINTOPT_SELECTED_TILES | PRINTOPT_TILE_ARRAYS;
            r->nSelectedTiles = s.tileCount;
            r->pTileColumns = s.tileColumns;
            r->pTileRows = s.tileRows;
        }
    }
    // Cross cutting marks (the record's 1); corners without the bit.
    if (s.cutMarks == 1) flags |= PRINTOPT_CROSS_MARKS;
    r->dwFlags = flags;
    r->nScale = s.scale;
    r->nCopies = requestCopies;
    r->nFirstPage = s.firstPage;
    r->nLastPage = s.lastPage;
    static constexpr int kResolutions[5] = {200, 300, 400, 600, 0};
    // Type 1 gives 300 and type 4 gives 0, the printer's own resolution; a type outside 0 to 4
    // falls back to 300.
    r->nReducedResolution = s.dpiType >= 0 && s.dpiType <= 4 ? kResolutions[s.dpiType] : 300;
}

} // namespace kdraw

BOOL CExeView::OnPreparePrinting(CPrintInfo* pInfo)
{
    CPrintDialog* dialog = kdraw::HasPrintDialog() ? kdraw::factorySlot()(GetPageCount(), GetCurrentPage()) : nullptr;
    if (!dialog) return FALSE;
    // The print info owns its dialog, so the one it came with is deleted before the program's own
    // takes its place.
    delete pInfo->m_pPD;
    pInfo->m_pPD = dialog;
    dialog->m_pd.nMinPage = 1;
    // The page fields of the Windows print dialog are 16 bits wide, and this is their largest
    // value.
    dialog->m_pd.nMaxPage = 65535;
    dialog->m_pd.hInstance = AfxGetResourceHandle();
    dialog->m_pd.lpPrintTemplateName = MAKEINTRESOURCEA(kdraw::kPrintTemplate);
    // Without this flag Windows ignores the template name and shows its standard dialog.
    dialog->m_pd.Flags |= PD_ENABLEPRINTTEMPLATE;
    return DoPreparePrinting(pInfo);
}

void CExeView::OnUpdateFilePrint(CCmdUI* ui)
{
    CExeDoc* doc = GetDocument();
    // The same two things PrintDrawing cannot do without: a dialog to ask and a core document to
    // print.
    ui->Enable(kdraw::HasPrintDialog() && doc && doc->CoreDocument());
}

void CExeView::OnFilePrint()
{
    PrintDrawing(false);
}

void CExeView::OnFilePrintDirect()
{
    PrintDrawing(true);
}

void CExeView::PrintDrawing(bool direct)
{
    using namespace kdraw;
    CWnd* main = AfxGetMainWnd();
    HWND owner = main ? main->m_hWnd : m_hWnd;
    // 7 MB brings up the question and 8 MB does not; any answer but Yes ends the command before a
    // dialog is made.
    if (freeMegabytes() < kLowDiskMegabytes) {
        CString text, caption;
        text.LoadString(kStrLowDisk);
        caption.LoadString(kStrAppTitle);
        if (::MessageBoxA(owner, text.str().c_str(), caption.str().c_str(), MB_ICONWARNING | MB_YESNO) != IDYES) return;
    }
    CPrintInfo info;
    info.m_bDirect = direct;
    // The dialog belongs to info from here on, so the pointer taken from it is good only while
    // info lives.
    if (!OnPreparePrinting(&info)) return;
    CPrintDialog* dialog = info.m_pPD;
    auto* source = dynamic_cast<PrintSettingsSource*>(dialog);
    if (!source) return;
    // A direct job shows no dialog that could fill in the settings, so the stored ones must be
    // loaded before they are read.
    if (direct) source->LoadSettings();
    PrintSettings settings;
    source->GetSettings(&settings);
    // Copies: the driver makes them when it can, else the core repeats the job.
    int requestCopies = 0;
    const std::string device = dialog->GetDeviceName().str(), port = dialog->GetPortName().str();
    const int most = ::DeviceCapabilitiesA(device.c_str(), port.c_str(), DC_COPIES, nullptr, nullptr);
    LPDEVMODEA mode = dialog->GetDevMode();
    // With 3 copies wanted, a driver that makes 1 leaves all 3 to the core, and one that makes 99
    // gets them in its device mode while the request keeps 0. A failed capability query returns -1
    // and so also falls to the core.
    if (most < settings.copies) {
        requestCopies = settings.copies;
    } else if (mode) {
        // The driver reads dmCopies only when its bit is set in dmFields.
        mode->dmFields |= DM_COPIES;
        mode->dmCopies = SHORT(settings.copies);
    }
    // Orientation, asked only of a printer that reports one. The page's own
    // rectangle tells the page's orientation: the mapper's sheet is the
    // whole desk around the page, wider than high for most pages.
    CExeDoc* doc = GetDocument();
    IMorDocument* core = nullptr;
    void* p = nullptr;
    if (doc && doc->CoreDocument() && SUCCEEDED(doc->CoreDocument()->QueryInterface(IID_IMorDocument, &p)))
        core = static_cast<IMorDocument*>(p);
    if (mode && (mode->dmFields & DM_ORIENTATION) && core) {
        RECT page{};
        core->GetPageRect(&page);
        // A page 210 wide and 297 high is portrait, and so is a square one, as only a greater
        // width counts as landscape.
        const bool landscapePage = page.right - page.left > page.bottom - page.top;
        const bool landscapePrinter = mode->dmOrientation == DMORIENT_LANDSCAPE;
        if (landscapePage != landscapePrinter) {
            CString text, caption;
            text.LoadString(kStrOrientation);
            caption.LoadString(kStrAppTitle);
            const int answer =
                ::MessageBoxA(owner, text.str().c_str(), caption.str().c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
            // Cancel gives up the job, so the core's reference and the tile arrays are released
            // here. No prints with the printer's orientation as it stands.
            if (answer == IDCANCEL) {
                core->Release();
                freeTiles(settings);
                return;
            }
            if (answer == IDYES) mode->dmOrientation = SHORT(landscapePage ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
        }
    }
    // Created only now, because the context takes over the device mode as it is at this moment;
    // later changes to copies or orientation would not reach it.
    HDC printer = dialog->CreatePrinterDC();
    if (printer && core) {
        const int escape = POSTSCRIPT_PASSTHROUGH;
        const bool postscript =
            ::Escape(printer, QUERYESCSUPPORT, int(sizeof escape), reinterpret_cast<LPCSTR>(&escape), nullptr) > 0;
        tagDEVICETYPE type{};
        tagPRINTOPTIONS request{};
        BuildPrintRequest(settings, postscript, requestCopies, &type, &request);
        // The pointers are set only for a choice of tiles, so other jobs skip the extra query.
        if (request.pTileColumns && !tilesFitTheGrid(core, printer, type, request)) {
            // A tile list that does not fit the billboard's grid prints every tile.
            request.dwFlags &= ~(PRINTOPT_SELECTED_TILES | PRINTOPT_TILE_ARRAYS);
            request.nSelectedTiles = 0;
            request.pTileColumns = request.pTileRows = nullptr;
        }
        // Keeps the title's characters alive for the whole Print call, which gets only their
        // address. A core implies a document, so doc is not null here.
        const std::string title = doc->GetTitle().str();
        // The core runs the job and reports its own errors.
        core->Print(printer, &type, &request, reinterpret_cast<LONG_PTR>(title.c_str()), TRUE);
    }
    if (core) core->Release();
    // Must follow the Print call, since the request may still point into these arrays.
    freeTiles(settings);
}
