// The print dialog: the toolkit's own, or the caller's template with the
// standard controls filled from the print destinations (platform/gdi).
#include "code_dialog_template.h"
#include "common_dialog.h"
#include "printer_properties.h"
#include "mfc/filedlg.h"
#include "mfc/printdlg.h"
#include "mfc/testing.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/user_qt.h"

#include <QDir>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The entry of the printer list that prints into a PDF file.
constexpr const char* kPdfEntry = "PDF file";
// The port that marks output into a file, both in the DEVNAMES block and in the call that creates
// the DC.
constexpr const char* kFilePort = "FILE:";
// The message in OnOK spells this limit out, so the two must change together.
constexpr int kMostCopies = 9999;
// The setup dialog, in pixels.
constexpr int kSetupWidth = 448, kSetupHeight = 244;

// The setup dialog's controls around the standard ones it shares with the
// print dialog (printer list, properties, the printer's details).
void buildSetupControls(HWND dlg)
{
    ::SetWindowTextA(dlg, "Print Setup");
    // The template's size is in dialog units; setting it again in pixels makes the window fit the
    // pixel positions below.
    RECT r{};
    ::GetWindowRect(dlg, &r);
    ::MoveWindow(dlg, r.left, r.top, kSetupWidth, kSetupHeight, FALSE);
    auto make = [dlg](const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
        return kvfx::addDialogChild(dlg, cls, text, style, x, y, w, h, id);
    };
    // Children are created in tab order, and each label comes right before its control so that its
    // mnemonic moves the focus there.
    make("Button", "Printer", BS_GROUPBOX, 8, 6, 424, 132, -1);
    make("Static", "&Name:", SS_LEFT, 18, 30, 70, 20, -1);
    // The height of 200 includes the dropped list, not just the closed box.
    make("ComboBox", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 90, 26, 220, 200, cmb4);
    make("Button", "&Properties...", BS_PUSHBUTTON | WS_TABSTOP, 318, 25, 104, 26, psh2);
    const struct {
        const char* label;
        int id;
    } details[] = {{"Status:", stc12}, {"Type:", stc11}, {"Where:", stc14}, {"Comment:", stc13}};
    // Rows start at 60, 78, 96 and 114; the last ends at 132, inside the group box, whose bottom
    // is at 138.
    int y = 60;
    for (const auto& d : details) {
        make("Static", d.label, SS_LEFT, 18, y, 70, 18, -1);
        // SS_NOPREFIX shows an ampersand in a printer's details as it is, instead of underlining
        // the next letter.
        make("Static", "", SS_LEFT | SS_NOPREFIX, 90, y, 330, 18, d.id);
        y += 18;
    }
    make("Button", "Orientation", BS_GROUPBOX, 8, 144, 200, 70, -1);
    // WS_GROUP starts the radio group here and the one on OK ends it, so the arrow keys move
    // between these two buttons alone.
    make("Button", "P&ortrait", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 20, 164, 180, 20, rad4);
    make("Button", "L&andscape", BS_AUTORADIOBUTTON, 20, 186, 180, 20, rad5);
    make("Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 236, 184, 92, 28, IDOK);
    make("Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 336, 184, 92, 28, IDCANCEL);
}

void showOrientation(HWND dlg, const DEVMODEA& dm)
{
    // A DEVMODE that does not declare its orientation field counts as portrait.
    const bool landscape = (dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE;
    ::CheckRadioButton(dlg, rad4, rad5, landscape ? rad5 : rad4);
}

struct Destination {
    KVPRINTERINFO info{};
    bool pdf = false;
};

// Lists the print queues with the PDF entry added last. The list is therefore never empty, which
// lets callers index it without a check.
std::vector<Destination> destinations()
{
    std::vector<KVPRINTERINFO> list(static_cast<size_t>(std::max(0, kvGdiEnumPrinters(nullptr, 0))));
    const INT n = kvGdiEnumPrinters(list.data(), static_cast<INT>(list.size()));
    // The number of queues can change between the two calls. If 3 were counted and 2 filled, the
    // list shrinks to 2; if 5 exist by then, it stays at 3.
    list.resize(std::min(list.size(), static_cast<size_t>(std::max(0, n))));
    std::vector<Destination> all;
    for (const KVPRINTERINFO& i : list) all.push_back(Destination{i, false});
    Destination pdf;
    std::snprintf(pdf.info.name, sizeof pdf.info.name, "%s", kPdfEntry);
    std::snprintf(pdf.info.port, sizeof pdf.info.port, "%s", kFilePort);
    std::snprintf(pdf.info.type, sizeof pdf.info.type, "%s", "PDF document");
    std::snprintf(pdf.info.status, sizeof pdf.info.status, "%s", "Ready");
    pdf.pdf = true;
    all.push_back(pdf);
    return all;
}

// The print system's default destination, else the first queue, else the PDF entry.
size_t defaultIndex(const std::vector<Destination>& all)
{
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].info.isDefault) return i;
    // Index 0 is the first queue, or the PDF entry when there are no queues.
    return 0;
}

// A missing control gives an empty string. The buffer has one extra byte for the terminating null,
// and is then cut to the characters really copied.
std::string itemText(HWND dlg, int id)
{
    HWND h = ::GetDlgItem(dlg, id);
    if (!h) return std::string();
    std::string s(static_cast<size_t>(::GetWindowTextLengthA(h)) + 1, '\0');
    s.resize(static_cast<size_t>(std::max(0, ::GetWindowTextA(h, s.data(), static_cast<int>(s.size())))));
    return s;
}

// A whole number in [lo, hi] (spaces around it allowed), or -1.
int numberIn(const std::string& text, int lo, int hi)
{
    // For " 12 " b is 1 and e is 2, so just "12" is parsed and 12 comes back. "12a" stops before
    // the end and an overflowing number sets ec; both give -1. That value can mean failure because
    // callers pass a lower bound of 0 or more.
    size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    if (b == std::string::npos) return -1;
    int v = 0;
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last || v < lo || v > hi) return -1;
    return v;
}

// A caller's template may leave controls out; a missing one counts as not checked.
bool checked(HWND dlg, int id)
{
    return ::GetDlgItem(dlg, id) && ::IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}

void enable(HWND dlg, int id, bool on)
{
    if (HWND h = ::GetDlgItem(dlg, id)) ::EnableWindow(h, on);
}

void setDeviceName(DEVMODEA& dm, const std::string& name)
{
    // The whole field is cleared so that no tail of a longer old name stays in the block. A name
    // too long for the field is cut; the DEVNAMES block carries it in full.
    std::memset(dm.dmDeviceName, 0, sizeof dm.dmDeviceName);
    std::snprintf(reinterpret_cast<char*>(dm.dmDeviceName), sizeof dm.dmDeviceName, "%s", name.c_str());
}

DEVMODEA freshDevMode()
{
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    // dmFields tells readers which members hold a value; a member set without its bit is ignored,
    // as showOrientation and GetCopies do.
    dm.dmFields = DM_ORIENTATION | DM_COPIES;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmCopies = 1;
    return dm;
}

// "plan" becomes "plan.pdf" and "plan.txt" becomes "plan.txt.pdf"; a name that already ends in
// .pdf or .PDF is kept.
std::string pdfName(std::string path)
{
    // A file name without the extension still means a PDF file.
    if (path.size() < 4 || (path.compare(path.size() - 4, 4, ".pdf") != 0 && path.compare(path.size() - 4, 4, ".PDF")))
        path += ".pdf";
    return path;
}

} // namespace

// What the dialog hands back: the destination, its settings, and the copies
// the person asked for.
struct CPrintDialog::Choice {
    // For a queue these are "CUPS", the queue's name and its port. For a file they are "PDF", the
    // path and "FILE:"; Print Setup stores the PDF entry's own name in place of a path.
    std::string driver, device, port;
    bool isDefault = false;
    DEVMODEA devMode = freshDevMode();
    // The total wanted; Commit decides whether the printer or the caller makes them.
    int copies = 1;
};

// A template-mode dialog while it runs.
struct CPrintDialog::Session {
    // Never empty, and current is a valid index into it: ShowPrinter rejects other values.
    std::vector<Destination> all;
    size_t current = 0;
    // A working copy. Changes made in the dialog reach m_pd through Commit after OK, so Cancel
    // drops them.
    DEVMODEA devMode = freshDevMode();
    // True while OnInitDialog writes the fields. Setting the page numbers raises the same notice
    // as typing, and OnPageEdit would otherwise switch the range to pages.
    bool filling = false;
    bool setup = false; // the setup dialog the framework builds itself
    // Filled by OnOK just before the dialog closes and read by RunTemplate after it.
    Choice result;
};

IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

BEGIN_MESSAGE_MAP(CPrintDialog, CDialog)
ON_CBN_SELCHANGE(cmb4, OnPrinterChange)
ON_BN_CLICKED(psh2, OnPrinterProperties)
ON_EN_CHANGE(edt1, OnPageEdit)
ON_EN_CHANGE(edt2, OnPageEdit)
END_MESSAGE_MAP()

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
{
    m_pParentWnd = pParentWnd;
    m_pd.lStructSize = sizeof m_pd;
    // Print Setup asks for no DC unless the caller's own flags add PD_RETURNDC.
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : PD_RETURNDC);
    m_pd.nCopies = 1;
    m_pd.nMinPage = m_pd.nFromPage = 1;
    m_pd.nMaxPage = m_pd.nToPage = 0xFFFF;
}

CPrintDialog::~CPrintDialog()
{
    // The dialog owns the session and both memory blocks, but not m_pd.hDC: that stays with the
    // user of the dialog, as CPrintInfo shows by deleting it.
    delete m_pSession;
    if (m_pd.hDevMode) ::GlobalFree(m_pd.hDevMode);
    if (m_pd.hDevNames) ::GlobalFree(m_pd.hDevNames);
}

LPDEVMODEA CPrintDialog::GetDevMode() const
{
    // A block smaller than the structure counts as none, so that nobody reads past its end.
    if (!m_pd.hDevMode || ::GlobalSize(m_pd.hDevMode) < sizeof(DEVMODEA)) return nullptr;
    // Its users change it in place: the block keeps its place after the
    // unlock, as nothing reallocates it while the dialog holds it.
    auto* dm = static_cast<LPDEVMODEA>(::GlobalLock(m_pd.hDevMode));
    if (dm) ::GlobalUnlock(m_pd.hDevMode);
    return dm;
}

namespace {
// The string at an offset of a DEVNAMES block, bounded by the block.
CString devNamesString(HGLOBAL h, WORD DEVNAMES::*field)
{
    // The three name getters share this function and differ just in the offset member they pass.
    const SIZE_T size = h ? ::GlobalSize(h) : 0;
    if (size < sizeof(DEVNAMES)) return CString();
    auto* dn = static_cast<const DEVNAMES*>(::GlobalLock(h));
    if (!dn) return CString();
    const char* base = reinterpret_cast<const char*>(dn);
    const size_t at = dn->*field;
    std::string s;
    // An offset that points into the header or past the block gives an empty string, and strnlen
    // stops at the block's end if the terminating null is missing.
    if (at >= sizeof(DEVNAMES) && at < size) s.assign(base + at, strnlen(base + at, size - at));
    ::GlobalUnlock(h);
    return CString(s.c_str());
}
} // namespace

CString CPrintDialog::GetDriverName() const
{
    return devNamesString(m_pd.hDevNames, &DEVNAMES::wDriverOffset);
}

CString CPrintDialog::GetDeviceName() const
{
    return devNamesString(m_pd.hDevNames, &DEVNAMES::wDeviceOffset);
}

CString CPrintDialog::GetPortName() const
{
    return devNamesString(m_pd.hDevNames, &DEVNAMES::wOutputOffset);
}

int CPrintDialog::GetCopies() const
{
    // Commit puts the count in one of the two places and 1 in the other, so the product is the
    // total: 3 copies are stored as 1 x 3 when the printer repeats the job and as 3 x 1 when the
    // caller does.
    int copies = m_pd.nCopies ? m_pd.nCopies : 1;
    if (m_pd.Flags & PD_USEDEVMODECOPIES)
        if (const DEVMODEA* dm = GetDevMode())
            if ((dm->dmFields & DM_COPIES) && dm->dmCopies > 1) copies *= dm->dmCopies;
    return copies;
}

HDC CPrintDialog::CreatePrinterDC()
{
    // The session outlives the window, so m_hWnd is tested as well. After the dialog closes,
    // RunTemplate calls this again and must get the committed choice from m_pd, not the session's
    // state.
    if (m_pSession && m_hWnd) {
        // While the template dialog is open: the destination chosen in it so
        // far, with its settings. A file destination is not named yet; its DC
        // measures the page and prints nothing.
        const Session& s = *m_pSession;
        const Destination& d = s.all[s.current];
        const bool toFile = d.pdf || ::IsDlgButtonChecked(m_hWnd, chx1) == BST_CHECKED;
        const std::string device = toFile ? QDir::temp().filePath("kv-measure.pdf").toStdString() : d.info.name;
        HDC dc = ::CreateDCA(toFile ? "PDF" : "CUPS", device.c_str(), toFile ? kFilePort : d.info.port, &s.devMode);
        // The old DC is deleted once the new one exists, so a failure leaves m_pd.hDC as it was.
        if (!dc) return nullptr;
        if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
        m_pd.hDC = dc;
        return dc;
    }
    const CString device = GetDeviceName();
    if (device.IsEmpty()) return nullptr;
    const CString driver = GetDriverName(), port = GetPortName();
    // The PDF entry of Print Setup names no file to print into.
    if (driver == "PDF" && device == kPdfEntry) return nullptr;
    // With no usable DEVMODE block GetDevMode gives null, and the DC is created without settings.
    HDC dc = ::CreateDCA(driver, device, port, GetDevMode());
    if (!dc) return nullptr;
    if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
    m_pd.hDC = dc;
    return dc;
}

// Writes a choice into m_pd as fresh DEVMODE and DEVNAMES blocks. The old blocks are freed, so a
// pointer taken from GetDevMode before this call is no longer valid. The flags must be final by
// now, because PD_USEDEVMODECOPIES and PD_COLLATE are read here.
void CPrintDialog::Commit(const Choice& c)
{
    // The copies go to the printer when it makes that many of a job itself
    // and the caller asked so, else to nCopies for the caller to repeat.
    DEVMODEA dm = c.devMode;
    setDeviceName(dm, c.device);
    dm.dmSize = sizeof dm;
    dm.dmFields |= DM_COPIES;
    dm.dmCopies = 1;
    m_pd.nCopies = static_cast<WORD>(std::clamp(c.copies, 1, kMostCopies));
    if (m_pd.Flags & PD_USEDEVMODECOPIES) {
        // For 3 copies, a printer that reports 99 gets dmCopies 3 and nCopies becomes 1. One that
        // reports 1, or a failed query with -1, leaves dmCopies at 1 and nCopies at 3.
        const int most = ::DeviceCapabilitiesA(c.device.c_str(), c.port.c_str(), DC_COPIES, nullptr, &dm);
        if (most >= c.copies) {
            dm.dmCopies = static_cast<SHORT>(c.copies);
            m_pd.nCopies = 1;
            dm.dmFields |= DM_COLLATE;
            dm.dmCollate = (m_pd.Flags & PD_COLLATE) ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
        }
    }
    if (m_pd.hDevMode) ::GlobalFree(m_pd.hDevMode);
    m_pd.hDevMode = ::GlobalAlloc(GHND, sizeof dm);
    if (void* p = ::GlobalLock(m_pd.hDevMode)) {
        std::memcpy(p, &dm, sizeof dm);
        ::GlobalUnlock(m_pd.hDevMode);
    }

    // The 3 is for the terminating nulls. "CUPS", "Office" and an empty port need 8 + 4 + 6 + 0 +
    // 3 = 21 bytes, with the strings at offsets 8, 13 and 20.
    const size_t size = sizeof(DEVNAMES) + c.driver.size() + c.device.size() + c.port.size() + 3;
    if (m_pd.hDevNames) ::GlobalFree(m_pd.hDevNames);
    // The offsets are 16-bit, so a larger block could not be addressed. None is made then, and the
    // name getters return empty strings.
    m_pd.hDevNames = size <= 0xFFFF ? ::GlobalAlloc(GHND, size) : nullptr;
    if (auto* dn = static_cast<DEVNAMES*>(m_pd.hDevNames ? ::GlobalLock(m_pd.hDevNames) : nullptr)) {
        char* base = reinterpret_cast<char*>(dn);
        size_t at = sizeof(DEVNAMES);
        auto put = [&](const std::string& s, WORD& offset) {
            offset = static_cast<WORD>(at);
            std::memcpy(base + at, s.c_str(), s.size() + 1);
            at += s.size() + 1;
        };
        put(c.driver, dn->wDriverOffset);
        put(c.device, dn->wDeviceOffset);
        put(c.port, dn->wOutputOffset);
        dn->wDefault = c.isDefault ? DN_DEFAULTPRN : 0;
        ::GlobalUnlock(m_pd.hDevNames);
    }
}

// Chooses the default printer without showing a dialog, and commits it with fresh settings:
// portrait and one copy.
BOOL CPrintDialog::GetDefaults()
{
    std::vector<Destination> all = destinations();
    const size_t i = defaultIndex(all);
    // The PDF entry comes up here when there is no queue at all. It would need a file name, which
    // cannot be asked for without a dialog.
    if (all[i].pdf) return FALSE; // no printer
    Choice c;
    c.driver = "CUPS";
    c.device = all[i].info.name;
    c.port = all[i].info.port;
    c.isDefault = all[i].info.isDefault != 0;
    Commit(c);
    if (m_pd.Flags & PD_RETURNDC) return CreatePrinterDC() != nullptr;
    return TRUE;
}

INT_PTR CPrintDialog::DoModal()
{
    // The order matters: a request for the defaults shows nothing even if a template is set, and a
    // caller's template goes before the built-in setup dialog. That one needs both setup flags;
    // PD_PRINTSETUP alone gets the toolkit's dialog.
    if (m_pd.Flags & PD_RETURNDEFAULT) return GetDefaults() ? IDOK : IDCANCEL;
    if (m_pd.Flags & PD_ENABLEPRINTTEMPLATE) return RunTemplate(false);
    const DWORD setup = PD_PRINTSETUP | PD_KVSETUPDIALOG;
    return (m_pd.Flags & setup) == setup ? RunTemplate(true) : RunToolkitDialog();
}

INT_PTR CPrintDialog::RunToolkitDialog()
{
    // The owner is the window named in m_pd, else the parent given to the constructor, else the
    // main window.
    HWND owner = m_pd.hwndOwner ? m_pd.hwndOwner : m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner)
        if (CWnd* main = AfxGetMainWnd()) owner = main->m_hWnd;
    // This printer just carries settings into and out of the dialog; the job's DC is created later
    // from the committed choice.
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(m_pd.nCopies ? m_pd.nCopies : 1);
    QPrintDialog dlg(&printer, owner ? kvWidgetOfWindow(owner) : nullptr);
    QAbstractPrintDialog::PrintDialogOptions options = dlg.options();
    options.setFlag(QAbstractPrintDialog::PrintSelection, !(m_pd.Flags & PD_NOSELECTION));
    options.setFlag(QAbstractPrintDialog::PrintPageRange, !(m_pd.Flags & PD_NOPAGENUMS));
    options.setFlag(QAbstractPrintDialog::PrintToFile, true);
    dlg.setOptions(options);
    if (!(m_pd.Flags & PD_NOPAGENUMS)) dlg.setMinMax(m_pd.nMinPage, m_pd.nMaxPage);
    // Nothing in m_pd has changed yet, so Cancel leaves the caller's values alone.
    if (!kvfx::runCommonDialog(dlg)) return IDCANCEL;

    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty();
    Choice c;
    c.driver = toFile ? "PDF" : "CUPS";
    c.device = toFile ? pdfName(printer.outputFileName().toStdString()) : printer.printerName().toStdString();
    c.port = toFile ? kFilePort : std::string();
    // The toolkit returns the queue's name alone, so its port and default mark are looked up in
    // our own list. A queue not found there keeps an empty port.
    if (!toFile)
        for (const Destination& d : destinations())
            if (!d.pdf && c.device == d.info.name) {
                c.port = d.info.port;
                c.isDefault = d.info.isDefault != 0;
            }
    m_pd.Flags = toFile ? (m_pd.Flags | PD_PRINTTOFILE) : (m_pd.Flags & ~PD_PRINTTOFILE);
    // The answers of an earlier run are removed first; otherwise a range or collation chosen then
    // would stick.
    m_pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE);
    if (printer.printRange() == QPrinter::PageRange) {
        m_pd.Flags |= PD_PAGENUMS;
        m_pd.nFromPage = WORD(printer.fromPage());
        m_pd.nToPage = WORD(printer.toPage());
    } else if (printer.printRange() == QPrinter::Selection) {
        m_pd.Flags |= PD_SELECTION;
    }
    // Has to come before Commit, which copies collation into the DEVMODE.
    if (printer.collateCopies()) m_pd.Flags |= PD_COLLATE;
    kvfx::takePageLayout(c.devMode, printer.pageLayout());
    c.copies = printer.copyCount();
    Commit(c);
    if (m_pd.Flags & PD_RETURNDC) {
        // A destination that gives no DC is a failure, not a choice.
        if (!CreatePrinterDC()) return IDCANCEL;
    }
    return IDOK;
}

INT_PTR CPrintDialog::RunTemplate(bool setup)
{
    // The session of an earlier run is kept until here or the destructor, so the same object can
    // be run repeatedly.
    delete m_pSession;
    m_pSession = new Session;
    Session& s = *m_pSession;
    s.setup = setup;
    s.all = destinations();
    s.current = defaultIndex(s.all);
    // A printer chosen before (hDevNames) is chosen again, with its settings;
    // the PDF entry when Print Setup chose it (a file not named yet).
    const CString before = GetDeviceName();
    // The PDF mark is compared along with the name, so a queue that happens to be called "PDF
    // file" is not mistaken for the entry.
    const bool pdfEntry = GetDriverName() == "PDF" && before == kPdfEntry;
    // A printer that is gone, or a PDF path from an earlier print, matches no entry and the
    // default stays selected.
    for (size_t i = 0; i < s.all.size(); ++i)
        if (!before.IsEmpty() && s.all[i].pdf == pdfEntry && before == s.all[i].info.name) s.current = i;
    if (const DEVMODEA* dm = GetDevMode()) s.devMode = *dm;
    // The structure may come from a block written elsewhere; its size must describe this copy.
    s.devMode.dmSize = sizeof s.devMode;

    // Built once and reused. It holds just the window's head, in dialog units; OnInitDialog adds
    // the controls and sets the size in pixels.
    static kvfx::CodeDialogTemplate setupTemplate = [] {
        kvfx::CodeDialogTemplate t{};
        t.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
        t.head.cx = kSetupWidth / 2;
        t.head.cy = kSetupHeight / 2;
        return t;
    }();
    m_lpDialogTemplate = setup ? &setupTemplate.head : nullptr;
    m_lpszTemplateName = setup ? nullptr : m_pd.lpPrintTemplateName;
    m_hTemplateInstance = setup ? AfxGetInstanceHandle() : m_pd.hInstance;
    // An owner window given in m_pd owns the dialog for this run only.
    CWnd* const parent = m_pParentWnd;
    // A parent given to the constructor takes precedence. The member is put back after the run, so
    // a later run can have another owner.
    if (m_pd.hwndOwner && !m_pParentWnd) m_pParentWnd = CWnd::FromHandle(m_pd.hwndOwner);
    const INT_PTR r = CDialog::DoModal();
    m_pParentWnd = parent;
    if (r == IDOK) {
        // Must come before the DC is created, which reads the names and settings from m_pd.
        Commit(s.result);
        if ((m_pd.Flags & PD_RETURNDC) && !CreatePrinterDC()) return IDCANCEL;
    }
    return r;
}

void CPrintDialog::ShowPrinter(int index)
{
    Session& s = *m_pSession;
    // SelectedPrinter gives -1 when nothing is selected; the current destination then stays.
    if (index < 0 || static_cast<size_t>(index) >= s.all.size()) return;
    // Leaving the PDF entry clears the file mark that the entry had forced on. Between two queues
    // the mark stays as the person set it.
    const bool leftPdf = s.all[s.current].pdf;
    s.current = static_cast<size_t>(index);
    const Destination& d = s.all[s.current];
    ::SetDlgItemTextA(m_hWnd, stc11, d.info.type);
    ::SetDlgItemTextA(m_hWnd, stc12, d.info.status);
    ::SetDlgItemTextA(m_hWnd, stc13, d.info.comment);
    ::SetDlgItemTextA(m_hWnd, stc14, d.pdf ? "" : d.info.location);
    setDeviceName(s.devMode, d.info.name);
    // The PDF entry always prints to a file.
    if (HWND file = ::GetDlgItem(m_hWnd, chx1)) {
        if (d.pdf || leftPdf) ::CheckDlgButton(m_hWnd, chx1, d.pdf ? BST_CHECKED : BST_UNCHECKED);
        ::EnableWindow(file, !d.pdf && !(m_pd.Flags & PD_DISABLEPRINTTOFILE));
    }
}

BOOL CPrintDialog::OnInitDialog()
{
    if (!m_pSession) return CDialog::OnInitDialog();
    Session& s = *m_pSession;
    const HWND dlg = m_hWnd;
    if (s.setup) {
        // The setup template has no controls of its own, so they must exist before the code below
        // looks them up.
        buildSetupControls(dlg);
        showOrientation(dlg, s.devMode);
    }
    s.filling = true;
    if (HWND list = ::GetDlgItem(dlg, cmb4)) {
        ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
        // Each item knows its destination: a sorted list has its own order.
        for (size_t i = 0; i < s.all.size(); ++i) {
            // In a sorted list a new item can land anywhere, so the returned position is used and
            // not i.
            const LRESULT at = ::SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.all[i].info.name));
            if (at < 0) continue;
            ::SendMessageA(list, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
            if (i == s.current) ::SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        }
    }
    // Set before ShowPrinter runs: for the PDF entry that call forces the mark on, and the
    // caller's flag must not overwrite it.
    if (HWND file = ::GetDlgItem(dlg, chx1)) {
        ::CheckDlgButton(dlg, chx1, (m_pd.Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
        if (m_pd.Flags & PD_HIDEPRINTTOFILE) ::ShowWindow(file, SW_HIDE);
    }
    ShowPrinter(static_cast<int>(s.current));

    // The range: selection and pages only where the caller offers them.
    const bool pages = !(m_pd.Flags & PD_NOPAGENUMS), selection = !(m_pd.Flags & PD_NOSELECTION);
    // When the caller sets both flags and allows both, the selection wins, as it is tested last.
    int range = rad1;
    if ((m_pd.Flags & PD_PAGENUMS) && pages) range = rad3;
    if ((m_pd.Flags & PD_SELECTION) && selection) range = rad2;
    if (::GetDlgItem(dlg, rad1) || ::GetDlgItem(dlg, rad2) || ::GetDlgItem(dlg, rad3))
        ::CheckRadioButton(dlg, rad1, rad3, range);
    enable(dlg, rad2, selection);
    for (int id : {rad3, edt1, edt2}) enable(dlg, id, pages);
    if (pages) {
        // Within the document's pages, whatever the caller left there.
        const WORD lo = m_pd.nMinPage, hi = std::max(m_pd.nMinPage, m_pd.nMaxPage);
        ::SetDlgItemInt(dlg, edt1, std::clamp(m_pd.nFromPage, lo, hi), FALSE);
        ::SetDlgItemInt(dlg, edt2, std::clamp(m_pd.nToPage, lo, hi), FALSE);
    }

    // If the printer made the copies last time, nCopies is 1 and the real count is in the DEVMODE,
    // so the field shows that one.
    int copies = m_pd.nCopies ? m_pd.nCopies : 1;
    if ((m_pd.Flags & PD_USEDEVMODECOPIES) && (s.devMode.dmFields & DM_COPIES) && s.devMode.dmCopies > 1)
        copies = s.devMode.dmCopies;
    ::SetDlgItemInt(dlg, edt3, static_cast<UINT>(copies), FALSE);
    if (::GetDlgItem(dlg, chx2)) ::CheckDlgButton(dlg, chx2, (m_pd.Flags & PD_COLLATE) ? BST_CHECKED : BST_UNCHECKED);
    s.filling = false;
    return CDialog::OnInitDialog();
}

void CPrintDialog::OnPrinterChange()
{
    if (!m_pSession) return;
    ShowPrinter(SelectedPrinter());
}

int CPrintDialog::SelectedPrinter() const
{
    HWND list = ::GetDlgItem(m_hWnd, cmb4);
    const LRESULT at = list ? ::SendMessageA(list, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (at < 0) return -1;
    // The item's data is the index into the session's list, which can differ from its position in
    // the box.
    return static_cast<int>(::SendMessageA(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

void CPrintDialog::OnPageEdit()
{
    // Typing a page chooses the page range.
    if (!m_pSession || m_pSession->filling || !::GetDlgItem(m_hWnd, rad3)) return;
    // The range button is disabled when the caller offers no pages, and must not be chosen by code
    // then either.
    if (!::IsWindowEnabled(::GetDlgItem(m_hWnd, rad3))) return;
    ::CheckRadioButton(m_hWnd, rad1, rad3, rad3);
}

void CPrintDialog::OnPrinterProperties()
{
    if (!m_pSession) return;
    Session& s = *m_pSession;
    const Destination& d = s.all[s.current];
    kvfx::runPrinterProperties(kvWidgetOfWindow(m_hWnd), d.info.name, !d.pdf, s.devMode);
    // The properties work on the session's settings, so the orientation buttons are set again from
    // them. A caller's template has its own layout and is left alone.
    if (s.setup) showOrientation(m_hWnd, s.devMode);
}

// Checks the fields into local values and stores them in m_pd at the end. A refused entry or a
// cancelled file name returns early: the dialog stays open and the caller's flags and pages are
// untouched. CDialog::OnOK comes last because it closes the dialog, after which RunTemplate reads
// the result.
void CPrintDialog::OnOK()
{
    if (!m_pSession) {
        CDialog::OnOK();
        return;
    }
    Session& s = *m_pSession;
    const HWND dlg = m_hWnd;
    // Shows the message, then selects the offending field's text for retyping. It returns nothing,
    // so "return refuse(...)" also leaves the handler.
    auto refuse = [&](int id, const char* text) {
        std::string caption(static_cast<size_t>(::GetWindowTextLengthA(dlg)) + 1, '\0');
        caption.resize(static_cast<size_t>(std::max(0, ::GetWindowTextA(dlg, caption.data(), int(caption.size())))));
        ::MessageBoxA(dlg, text, caption.empty() ? "Print" : caption.c_str(), MB_OK | MB_ICONWARNING);
        if (HWND h = ::GetDlgItem(dlg, id)) {
            ::SetFocus(h);
            ::SendMessageA(h, EM_SETSEL, 0, -1);
        }
    };
    // A selection made by message sends no CBN_SELCHANGE, so the list is read once more.
    if (const int i = SelectedPrinter(); i >= 0) ShowPrinter(i);
    const Destination& d = s.all[s.current];
    if (s.setup) {
        // A printer and its settings only: the file of the PDF entry is
        // named when a job prints.
        Choice c;
        c.devMode = s.devMode;
        c.devMode.dmFields |= DM_ORIENTATION;
        c.devMode.dmOrientation = checked(dlg, rad5) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        // The setup dialog has no copies field, so the caller's count is passed through.
        c.copies = m_pd.nCopies ? m_pd.nCopies : 1;
        c.driver = d.pdf ? "PDF" : "CUPS";
        c.device = d.info.name;
        c.port = d.info.port;
        c.isDefault = d.info.isDefault != 0;
        s.result = c;
        m_pd.Flags = d.pdf ? (m_pd.Flags | PD_PRINTTOFILE) : (m_pd.Flags & ~PD_PRINTTOFILE);
        CDialog::OnOK();
        return;
    }

    int copies = m_pd.nCopies ? m_pd.nCopies : 1;
    // A template without this field, or with it disabled, keeps the caller's count.
    if (HWND h = ::GetDlgItem(dlg, edt3); h && ::IsWindowEnabled(h)) {
        copies = numberIn(itemText(dlg, edt3), 1, kMostCopies);
        if (copies < 0) return refuse(edt3, "Enter a number of copies between 1 and 9999.");
    }
    // The dialog's answers are rebuilt from the controls; the caller's other flags are kept.
    DWORD flags = m_pd.Flags & ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE);
    WORD from = m_pd.nFromPage, to = m_pd.nToPage;
    if (checked(dlg, rad3) && !(m_pd.Flags & PD_NOPAGENUMS)) {
        // The same bounds OnInitDialog clamps to. If the maximum lies below the minimum, the
        // minimum is the one page allowed.
        const int lo = m_pd.nMinPage, hi = std::max(m_pd.nMinPage, m_pd.nMaxPage);
        char text[96];
        std::snprintf(text, sizeof text, "Enter a page number between %d and %d.", lo, hi);
        const int f = numberIn(itemText(dlg, edt1), lo, hi);
        if (f < 0) return refuse(edt1, text);
        const int t = numberIn(itemText(dlg, edt2), lo, hi);
        if (t < 0) return refuse(edt2, text);
        // Equal numbers pass and mean a single page; 5 to 3 is refused.
        if (f > t) return refuse(edt2, "The last page comes before the first.");
        flags |= PD_PAGENUMS;
        from = static_cast<WORD>(f);
        to = static_cast<WORD>(t);
    } else if (checked(dlg, rad2) && !(m_pd.Flags & PD_NOSELECTION)) {
        flags |= PD_SELECTION;
    }
    if (checked(dlg, chx2)) flags |= PD_COLLATE;

    Choice c;
    c.devMode = s.devMode;
    c.copies = copies;
    const bool toFile = d.pdf || checked(dlg, chx1);
    if (toFile) {
        // The file is named now, so that the DC handed out prints into it.
        const std::string proposal = m_printFileProposal.str();
        CFileDialog name(FALSE, "pdf", proposal.empty() ? nullptr : proposal.c_str(),
                         OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, "PDF files (*.pdf)|*.pdf||", this);
        // Cancelling the file name goes back to the print dialog, not out of it.
        if (name.DoModal() != IDOK) return;
        c.driver = "PDF";
        c.device = pdfName(std::string(name.GetPathName()));
        c.port = kFilePort;
        flags |= PD_PRINTTOFILE;
    } else {
        c.driver = "CUPS";
        c.device = d.info.name;
        c.port = d.info.port;
        c.isDefault = d.info.isDefault != 0;
    }
    s.result = c;
    m_pd.Flags = flags;
    m_pd.nFromPage = from;
    m_pd.nToPage = to;
    CDialog::OnOK();
}
