// The bitmap and metafile export option dialogs, each editing a copy of the caller's
// record.
#include "export_dialogs.h"

#include "export_logic.h"
#include "exports.h"
#include "filedlg_ids.h"
#include "mfc/commdlg.h"
#include "preview.h"

#include <algorithm>
#include <cstring>

namespace filedlg {

namespace {

// The metafile dialog's tabs.
const int kWmfHeader[] = {IDC_WMF_H2, IDC_WMF_H6, IDC_WMF_H7, IDC_WMF_H5,
                          IDC_WMF_H1, IDC_WMF_H3, IDC_WMF_H4, IDC_WMF_PLACEABLE};
// Includes the check box and the group frame, unlike kWmfRadios, because this list decides
// visibility and that one the enabled state.
const int kWmfSeparation[] = {IDC_WMF_SEPARATE, IDC_WMF_SEP_GROUP, IDC_WMF_SEP2,
                              IDC_WMF_SEP3,     IDC_WMF_SEP4,      IDC_WMF_SEP5};
// Entry i stands for colorSeparate i + 2. OnInitDialog and OnOK both count on this order.
const int kWmfRadios[] = {IDC_WMF_SEP2, IDC_WMF_SEP3, IDC_WMF_SEP4, IDC_WMF_SEP5};

// The bitmap dialog's tabs.
const std::vector<int> kBmpTabs[] = {
    {IDC_BMP_FORMAT, IDC_BMP_FORMAT_LABEL, IDC_BMP_NAME_LABEL, IDC_BMP_NAME, IDC_BMP_BROWSE},
    {IDC_BMP_BY_SIZE, IDC_BMP_SIZE_GROUP, IDC_BMP_640, IDC_BMP_800, IDC_BMP_OTHER_SIZE, IDC_BMP_WIDTH,
     IDC_BMP_WIDTH_SPIN, IDC_BMP_SIZE_LABEL, IDC_BMP_HEIGHT, IDC_BMP_HEIGHT_SPIN, IDC_BMP_PROPORTION, IDC_BMP_BY_DPI,
     IDC_BMP_DPI_GROUP, IDC_BMP_75DPI, IDC_BMP_150DPI, IDC_BMP_OTHER_DPI, IDC_BMP_DPI, IDC_BMP_DPI_SPIN,
     IDC_BMP_DPI_LABEL},
    {IDC_BMP_DEPTH_GROUP, IDC_BMP_24BIT, IDC_BMP_8BIT, IDC_BMP_4BIT, IDC_BMP_1BIT, IDC_BMP_DITHER_GROUP,
     IDC_BMP_DITHER0, IDC_BMP_DITHER1, IDC_BMP_DITHER2, IDC_BMP_GRAY, IDC_BMP_PAL_GROUP, IDC_BMP_PAL0, IDC_BMP_PAL1},
    {IDC_BMP_COMP_GROUP, IDC_BMP_C1, IDC_BMP_C2, IDC_BMP_C4, IDC_BMP_C8, IDC_BMP_C16, IDC_BMP_QUALITY,
     IDC_BMP_QUALITY_SPIN, IDC_BMP_QUALITY_LABEL, IDC_BMP_OPT80, IDC_BMP_OPT40},
    {IDC_BMP_ANTIALIAS, IDC_BMP_TRANSPARENT, IDC_BMP_BKGND, IDC_BMP_COLOR},
};

// Compression radios by the compress value they stand for.
struct Compression {
    int value;
    int id;
};
// Each value is a single bit, which depthChange also tests in the format's capability byte to
// enable the radio.
const Compression kCompressions[] = {
    {0x01, IDC_BMP_C1}, {0x02, IDC_BMP_C2}, {0x04, IDC_BMP_C4}, {0x08, IDC_BMP_C8}, {0x10, IDC_BMP_C16}};

std::string lowerExtension(const std::string& path)
{
    // A dot before the last slash belongs to a folder: "/a.b/pic" has no extension, while
    // "/out/Pic.TIF" gives ".tif", dot included.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string e = path.substr(dot);
    for (char& c : e) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return e;
}

} // namespace

// ---- metafile ------------------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CExportWmfDlg, CDialog)
ON_BN_CLICKED(IDC_WMF_SEPARATE, OnSeparate)
ON_NOTIFY(TCN_SELCHANGE, IDC_WMF_TABS, OnTabChange)
END_MESSAGE_MAP()

CExportWmfDlg::CExportWmfDlg(CWnd* parent, const tagEXPORTWMF& rec)
    : CDialog(IDD_EXPORT_WMF, parent), record(rec), separateOn(rec.isSeparateColor ? 1 : 0),
      nameText(rec.fileName ? rec.fileName : ""), placeableOn(rec.isPlaceableHeader ? 1 : 0)
{}

void CExportWmfDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WMF_TABS, tabs);
    DDX_Check(pDX, IDC_WMF_SEPARATE, separateOn);
    DDX_Text(pDX, IDC_WMF_NAME, nameText);
    DDX_Check(pDX, IDC_WMF_PLACEABLE, placeableOn);
}

BOOL CExportWmfDlg::OnInitDialog()
{
    // Must come first: its data exchange attaches tabs and fills the check boxes that the lines
    // below use.
    CDialog::OnInitDialog();
    // The pages' controls lie over the tab control, not under it.
    ::SetWindowPos(tabs.m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    tabs.InsertItem(0, LoadText(IDS_TAB_HEADER));
    tabs.InsertItem(1, LoadText(IDS_TAB_SEPARATION));
    tabs.SetCurSel(record.posTab);
    const int plate = record.colorSeparate;
    // Plates 2 to 5 map to entries 0 to 3, so 4 checks IDC_WMF_SEP4; with any other value no radio
    // is checked here.
    if (plate >= 2 && plate <= 5) ::CheckDlgButton(m_hWnd, kWmfRadios[plate - 2], BST_CHECKED);
    enableSeparation();
    // SetCurSel sends no TCN_SELCHANGE, so the page has to be shown by hand.
    showTab(record.posTab);
    return TRUE;
}

void CExportWmfDlg::enableSeparation()
{
    const bool on = ::IsDlgButtonChecked(m_hWnd, IDC_WMF_SEPARATE) == BST_CHECKED;
    for (int id : kWmfRadios) ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

void CExportWmfDlg::showTab(int tab)
{
    // Hides both pages before showing one, so it does not matter which was visible. A tab other
    // than 0 or 1 leaves the page empty.
    for (int id : kWmfHeader) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
    for (int id : kWmfSeparation) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
    // OnOK does not read the tab again, so this is where the remembered page comes from.
    record.posTab = tab;
    if (tab == 0)
        for (int id : kWmfHeader) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_SHOW);
    if (tab == 1)
        for (int id : kWmfSeparation) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_SHOW);
}

void CExportWmfDlg::OnSeparate()
{
    UpdateData(TRUE);
    enableSeparation();
}

void CExportWmfDlg::OnTabChange(NMHDR*, LRESULT* result)
{
    showTab(tabs.GetCurSel());
    *result = 0;
}

void CExportWmfDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    record.isSeparateColor = separateOn;
    record.isPlaceableHeader = placeableOn;
    // If no radio is checked, colorSeparate keeps the value it came with.
    for (int i = 3; i >= 0; --i)
        if (::IsDlgButtonChecked(m_hWnd, kWmfRadios[i]) == BST_CHECKED) {
            record.colorSeparate = i + 2;
            break;
        }
    EndDialog(IDOK);
}

// ---- bitmap -------------------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CExportBmpDlg, CDialog)
ON_NOTIFY(TCN_SELCHANGE, IDC_BMP_TABS, OnTabChange)
END_MESSAGE_MAP()

CExportBmpDlg::CExportBmpDlg(CWnd* parent, const tagEXPORTBMP& rec, const char* title_)
    : CDialog(IDD_EXPORT_BMP, parent), record(rec), title(title_)
{
    // The path is later read as a C string, so it needs a terminator within the array whatever the
    // caller passed.
    record.path[sizeof record.path - 1] = 0;
    const int n = KBLCountExportFormats();
    for (int i = 0; i < n; ++i) {
        KBLFORMAT f{};
        // A format that cannot be read is skipped, so positions in formats, which the combo boxes
        // share, may differ from the library's indexes.
        if (KBLEnumerateExportFormats(i, &f)) {
            f.ext[sizeof f.ext - 1] = 0;
            f.name[sizeof f.name - 1] = 0;
            formats.push_back(f);
        }
    }
    // Runs before compress and path are read, since it works on the record, and it also sets caps.
    normalise();
    // Two flag bits ride in compress beside the method; they become check boxes here and OnOK puts
    // them back.
    opt40 = (record.compress & 0x40) ? 1 : 0;
    opt80 = (record.compress & 0x80) ? 1 : 0;
    path = record.path;
    splitPath();
    // Palette entry 0 of this small image holds the background colour: the button displays it, the
    // colour dialog updates it and OnOK reads it. Creation may fail, so each use tests sample
    // first.
    sample = KBLCreateImage(100, 50, 4);
    if (sample) {
        KBLSetColorToPalette(sample, 0, COLORREF(record.bkgndcolor));
        KBLFillDIBColorTable(sample);
    }
}

CExportBmpDlg::~CExportBmpDlg()
{
    if (sample) KBLDeleteImage(sample);
}

// caps depends on the format, so this has to run after a format change and before refresh or
// depthChange look at caps.
void CExportBmpDlg::normalise()
{
    NormaliseExportRecord(record);
    caps = ExportCapability(record.format);
}

// "/out/pic.bmp" becomes "/out/" and "pic.bmp"; the folder keeps its slash, so the two parts join
// back to the path. Works on the members, so callers that want the result on screen follow with
// UpdateData(FALSE).
void CExportBmpDlg::splitPath()
{
    const std::string p = path.str();
    const size_t slash = p.rfind('/');
    fileName = slash == std::string::npos ? p : p.substr(slash + 1);
    folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// Several check boxes are bound straight to fields of record, so UpdateData(TRUE) overwrites those
// fields and UpdateData(FALSE) overwrites the controls. Methods that push values therefore read
// first, or unsaved clicks would be lost. The spins, radios and combo selections are not bound and
// go through spin, setSpins, check and SetCurSel.
void CExportBmpDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BMP_COLOR, colourButton);
    DDX_Control(pDX, IDC_BMP_FORMAT_HIDDEN, formatHidden);
    DDX_Control(pDX, IDC_BMP_FORMAT, format);
    DDX_Control(pDX, IDC_BMP_TABS, tabs);
    DDX_Check(pDX, IDC_BMP_OPT40, opt40);
    DDX_Check(pDX, IDC_BMP_OPT80, opt80);
    DDX_Check(pDX, IDC_BMP_BY_DPI, record.isSizeDPI);
    DDX_Check(pDX, IDC_BMP_BY_SIZE, record.isSizeXY);
    DDX_Text(pDX, IDC_BMP_PATH, path);
    DDX_Text(pDX, IDC_BMP_SIZE_TEXT, sizeText);
    DDX_Text(pDX, IDC_BMP_BYTES_TEXT, bytesText);
    DDX_Check(pDX, IDC_BMP_SEPARATE, record.isSeparateColor);
    DDX_Check(pDX, IDC_BMP_GRAY, record.grayScale);
    DDX_Check(pDX, IDC_BMP_PROPORTION, record.isProportion);
    DDX_Text(pDX, IDC_BMP_NAME, fileName);
    DDX_Text(pDX, IDC_BMP_FOLDER, folder);
    DDX_Check(pDX, IDC_BMP_ANTIALIAS, record.antialiasing);
    DDX_Check(pDX, IDC_BMP_BKGND, record.isbkgndcolor);
    DDX_Check(pDX, IDC_BMP_TRANSPARENT, record.transparent);
}

int CExportBmpDlg::spin(int id) const
{
    return int(::SendDlgItemMessageA(m_hWnd, id, UDM_GETPOS32, 0, 0));
}

bool CExportBmpDlg::checked(int id) const
{
    return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

void CExportBmpDlg::check(int id, bool on)
{
    ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED);
}

void CExportBmpDlg::enable(int id, bool on)
{
    ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
}

// Copies record values into the listed spins. A new position can alter the linked edit field and
// raise EN_CHANGE, which OnCommand would take for typing and answer with another link, so ready is
// down meanwhile. The old state is restored rather than true, because OnInitDialog calls this
// before it accepts input.
void CExportBmpDlg::setSpins(std::initializer_list<int> ids)
{
    const bool was = ready;
    ready = false;
    for (int id : ids) {
        // Any id besides width and height gets the resolution, so the quality spin must not be
        // passed here.
        const int value = id == IDC_BMP_WIDTH_SPIN    ? record.sizeX
                          : id == IDC_BMP_HEIGHT_SPIN ? record.sizeY
                                                      : record.sizeDPI;
        ::SendDlgItemMessageA(m_hWnd, id, UDM_SETPOS32, 0, value);
    }
    ready = was;
}

// Brings size and resolution into line after one changed. With byResolution the resolution leads,
// otherwise the size does and widthLeads names the side. The caller puts the leading value into
// record first and calls setSpins afterwards to show the result.
void CExportBmpDlg::link(bool byResolution, bool widthLeads)
{
    UpdateData(TRUE);
    if (byResolution)
        LinkByResolution(record);
    else
        LinkBySize(record, widthLeads);
    // Posted, not called, so sizeTexts runs after the current handler has finished updating record
    // and spins.
    PostMessage(WM_COMMAND, 1000, 0);
}

BOOL CExportBmpDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!title.IsEmpty()) SetWindowText(title);
    ::SetWindowPos(tabs.m_hWnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    tabs.InsertItem(0, LoadText(IDS_TAB_FILE));
    tabs.InsertItem(1, LoadText(IDS_TAB_SIZE));
    tabs.InsertItem(2, LoadText(IDS_TAB_DEPTH));
    tabs.InsertItem(3, LoadText(IDS_TAB_COMPRESSION));
    // Bit 0 of exportFlags decides whether the fifth page can be reached.
    if (record.exportFlags & 1) tabs.InsertItem(4, LoadText(IDS_TAB_RENDERING));
    tabs.SetCurSel(record.posTab);

    // Falls back to the first format when the record's code is not listed. Both boxes must keep
    // the order of formats, because their index is used to look up the entry.
    int selection = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        format.AddString(formats[i].name);
        formatHidden.AddString(formats[i].name);
        if (formats[i].code == record.format) selection = int(i);
    }
    format.SetCurSel(selection);
    formatHidden.SetCurSel(selection);

    ::SendDlgItemMessageA(m_hWnd, IDC_BMP_DPI_SPIN, UDM_SETRANGE32, 10, 2500);
    ::SendDlgItemMessageA(m_hWnd, IDC_BMP_WIDTH_SPIN, UDM_SETRANGE32, 10, 9999);
    ::SendDlgItemMessageA(m_hWnd, IDC_BMP_HEIGHT_SPIN, UDM_SETRANGE32, 10, 9999);
    ::SendDlgItemMessageA(m_hWnd, IDC_BMP_QUALITY_SPIN, UDM_SETRANGE32, 5, 100);
    ::SendDlgItemMessageA(m_hWnd, IDC_BMP_QUALITY_SPIN, UDM_SETPOS32, 0, record.jpegQuality);
    ::SendDlgItemMessageA(m_hWnd, IDC_BMP_DPI, EM_LIMITTEXT, 4, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_BMP_WIDTH, EM_LIMITTEXT, 4, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_BMP_HEIGHT, EM_LIMITTEXT, 4, 0);
    ::SendDlgItemMessageA(m_hWnd, IDC_BMP_QUALITY, EM_LIMITTEXT, 3, 0);

    // Keeps OnCommand from reacting while the first values go in. The spins must hold the record's
    // numbers before input is accepted, since the handlers read sizes and resolution back from
    // them.
    ready = false;
    link(record.isSizeDPI != 0, true);
    setSpins({IDC_BMP_WIDTH_SPIN, IDC_BMP_HEIGHT_SPIN, IDC_BMP_DPI_SPIN});
    ready = true;
    refresh(1 | 2 | 4 | 8 | 0x10 | 0x8000);
    check(record.dithering == 0 ? IDC_BMP_DITHER0 : record.dithering == 1 ? IDC_BMP_DITHER1 : IDC_BMP_DITHER2, true);
    check(record.ditherPalette ? IDC_BMP_PAL1 : IDC_BMP_PAL0, true);
    showTab(record.posTab);
    return TRUE;
}

void CExportBmpDlg::showTab(int tab)
{
    for (const auto& ids : kBmpTabs)
        for (int id : ids) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_HIDE);
    record.posTab = tab;
    // GetCurSel gives -1 without a selection, which leaves every page hidden.
    if (tab >= 0 && tab < int(std::size(kBmpTabs)))
        for (int id : kBmpTabs[tab]) ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_SHOW);
}

void CExportBmpDlg::OnTabChange(NMHDR*, LRESULT* result)
{
    showTab(tabs.GetCurSel());
    *result = 0;
}

void CExportBmpDlg::updateColourButton()
{
    // The button borrows the bitmap and does not take it over, so sample has to stay alive while
    // the button shows it; the destructor deletes it.
    if (sample) colourButton.SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(KBLGetBitmap(sample)));
}

// Rebuilds groups of controls from record and caps: 1 resolution, 2 size, 4 colour separation, 8
// depth, 0x10 compression and 0x8000 the enabled states. In each radio group the buttons are
// cleared first, because CheckDlgButton does not release the others. Depth comes before 0x8000,
// whose last step reads the depth radios back.
void CExportBmpDlg::refresh(unsigned groups)
{
    if (groups & 1) {
        for (int id : {IDC_BMP_75DPI, IDC_BMP_150DPI, IDC_BMP_OTHER_DPI}) check(id, false);
        check(record.sizeDPI == 75 ? IDC_BMP_75DPI : record.sizeDPI == 150 ? IDC_BMP_150DPI : IDC_BMP_OTHER_DPI, true);
    }
    if (groups & 2) {
        for (int id : {IDC_BMP_640, IDC_BMP_800, IDC_BMP_OTHER_SIZE}) check(id, false);
        // Both sides must match: 640 x 500 counts as another size.
        const bool vga = record.sizeX == 640 && record.sizeY == 480;
        const bool svga = record.sizeX == 800 && record.sizeY == 600;
        check(vga ? IDC_BMP_640 : svga ? IDC_BMP_800 : IDC_BMP_OTHER_SIZE, true);
    }
    if (groups & 4) {
        const int plates[] = {IDC_BMP_SEP2, IDC_BMP_SEP3, IDC_BMP_SEP4, IDC_BMP_SEP5};
        for (int id : plates) check(id, false);
        if (record.colorSeparate >= 2 && record.colorSeparate <= 5) check(plates[record.colorSeparate - 2], true);
    }
    if (groups & 8) {
        for (int id : {IDC_BMP_24BIT, IDC_BMP_8BIT, IDC_BMP_4BIT, IDC_BMP_1BIT}) check(id, false);
        check(record.bpp == 24  ? IDC_BMP_24BIT
              : record.bpp == 8 ? IDC_BMP_8BIT
              : record.bpp == 4 ? IDC_BMP_4BIT
                                : IDC_BMP_1BIT,
              true);
    }
    if (groups & 0x10) {
        // The method follows from what the format offers at this depth, not from record.compress.
        // The order is 4, 16, 2, 1 and then 8, so a byte of 0x12 selects IDC_BMP_C16.
        const int byte = CapabilityByte(caps, record.bpp);
        for (const auto& c : kCompressions) check(c.id, false);
        check(byte & 0x04   ? IDC_BMP_C4
              : byte & 0x10 ? IDC_BMP_C16
              : byte & 0x02 ? IDC_BMP_C2
              : byte & 0x01 ? IDC_BMP_C1
                            : IDC_BMP_C8,
              true);
    }
    if (groups & 0x8000) {
        const bool bySize = checked(IDC_BMP_BY_SIZE);
        for (int id : {IDC_BMP_640, IDC_BMP_800, IDC_BMP_OTHER_SIZE, IDC_BMP_WIDTH, IDC_BMP_WIDTH_SPIN,
                       IDC_BMP_SIZE_LABEL, IDC_BMP_HEIGHT, IDC_BMP_HEIGHT_SPIN, IDC_BMP_PROPORTION})
            enable(id, bySize);
        for (int id :
             {IDC_BMP_75DPI, IDC_BMP_150DPI, IDC_BMP_OTHER_DPI, IDC_BMP_DPI, IDC_BMP_DPI_SPIN, IDC_BMP_DPI_LABEL})
            enable(id, !bySize);
        const bool separate = checked(IDC_BMP_SEPARATE);
        for (int id : {IDC_BMP_SEP2, IDC_BMP_SEP3, IDC_BMP_SEP4, IDC_BMP_SEP5}) enable(id, separate);
        // The box opens for any format whose capability equals that of format code 20.
        enable(IDC_BMP_TRANSPARENT, caps == ExportCapability(20));
        updateColourButton();
        enable(IDC_BMP_1BIT, CapabilityByte(caps, 1) != 0);
        enable(IDC_BMP_4BIT, CapabilityByte(caps, 4) != 0);
        enable(IDC_BMP_8BIT, CapabilityByte(caps, 8) != 0);
        enable(IDC_BMP_24BIT, CapabilityByte(caps, 24) != 0);
        // Calls refresh again, but with 0x10 alone, so the recursion stops there.
        depthChange();
    }
    PostMessage(WM_COMMAND, 1000, 0);
}

void CExportBmpDlg::depthChange()
{
    UpdateData(TRUE);
    // The radios are the source here, not record, so they must be right before this is called.
    record.bpp = checked(IDC_BMP_24BIT) ? 24 : checked(IDC_BMP_8BIT) ? 8 : checked(IDC_BMP_4BIT) ? 4 : 1;
    const bool palette = record.bpp != 24;
    for (int id : {IDC_BMP_DITHER0, IDC_BMP_DITHER1, IDC_BMP_DITHER2, IDC_BMP_PAL0, IDC_BMP_PAL1}) enable(id, palette);
    enable(IDC_BMP_GRAY, record.bpp == 8);
    // Grey scale goes with 8 bits alone; clearing the field before UpdateData(FALSE) also unticks
    // the box.
    if (record.bpp != 8) record.grayScale = 0;
    UpdateData(FALSE);
    const int byte = CapabilityByte(caps, record.bpp);
    // A capability byte of 0x14 enables methods 4 and 16, and its 0x10 bit opens the quality
    // fields as well.
    for (const auto& c : kCompressions) enable(c.id, (byte & c.value) != 0);
    for (int id : {IDC_BMP_QUALITY, IDC_BMP_QUALITY_SPIN, IDC_BMP_QUALITY_LABEL}) enable(id, (byte & 0x10) != 0);
    enable(IDC_BMP_OPT40, (byte & 0x40) != 0);
    enable(IDC_BMP_OPT80, (byte & 0x80) != 0);
    // A disabled box would still be read by OnOK, so it is cleared too.
    if (!(byte & 0x40)) check(IDC_BMP_OPT40, false);
    if (!(byte & 0x80)) check(IDC_BMP_OPT80, false);
    refresh(0x10);
}

void CExportBmpDlg::formatChange(int index)
{
    // Choosing the same format again is ignored, so the path and the chosen options stay as they
    // are.
    if (index < 0 || index >= int(formats.size()) || formats[size_t(index)].code == record.format) return;
    const KBLFORMAT& f = formats[size_t(index)];
    record.format = f.code;
    UpdateData(TRUE);
    std::string p = path.str();
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    // Cuts the old extension only if the dot lies in the file name, so "/a.b/pic" keeps its
    // folder.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) p.resize(dot);
    // The first of a format's extensions ("tif;.tiff" lists two).
    std::string ext = f.ext;
    ext = ext.substr(0, ext.find(';'));
    // Strictly less, to leave room for the terminator in record.path; a path that would be too
    // long keeps its old extension.
    if (p.size() + ext.size() < sizeof record.path) path = p + ext;
    splitPath();
    UpdateData(FALSE);
    format.SetCurSel(index);
    formatHidden.SetCurSel(index);
    normalise();
    refresh(1 | 2 | 4 | 8 | 0x10 | 0x8000);
}

void CExportBmpDlg::browse()
{
    UpdateData(TRUE);
    char name[260] = {};
    std::snprintf(name, sizeof name, "%s", fileName.str().c_str());
    char dir[260] = {};
    std::snprintf(dir, sizeof dir, "%s", folder.str().c_str());
    int index = 0;
    // The index handed to the file dialog counts from 1; 0 means the format was not found.
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].code == record.format) index = int(i) + 1;
    int preview = 0;
    const CString caption = LoadText(IDS_EXPORT_BROWSE);
    if (GetFileSave(nullptr, name, sizeof name, nullptr, 0, m_hWnd, 0xC002, caption, dir, &index, nullptr, nullptr,
                    nullptr, &preview) != IDOK)
        return;
    path = name;
    const std::string ext = lowerExtension(name);
    int chosen = -1;
    for (size_t i = 0; i < formats.size(); ++i) {
        std::string list = formats[i].ext;
        size_t start = 0;
        // Splits the list at semicolons: for ".tif;.tiff" the pieces are [0, 4) and [5, 10), and
        // start = 11 ends the loop. A piece must equal the whole extension, and if several formats
        // share it the last one wins.
        while (start <= list.size()) {
            size_t end = list.find(';', start);
            if (end == std::string::npos) end = list.size();
            if (!ext.empty() && list.substr(start, end - start) == ext) chosen = int(i);
            start = end + 1;
        }
    }
    // An unknown extension keeps the former format with the new path.
    if (chosen >= 0) {
        record.format = formats[size_t(chosen)].code;
        format.SetCurSel(chosen);
        formatHidden.SetCurSel(chosen);
    }
    splitPath();
    UpdateData(FALSE);
    normalise();
    refresh(1 | 2 | 4 | 8 | 0x10 | 0x8000);
}

void CExportBmpDlg::sizeTexts()
{
    // Reads the controls first, because UpdateData(FALSE) at the end writes the bound boxes back
    // along with the two texts.
    UpdateData(TRUE);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d x %d x %d", record.sizeX, record.sizeY, record.bpp);
    std::string text = buf;
    const UINT colours = record.bpp == 1   ? IDS_COLORS_2
                         : record.bpp == 4 ? IDS_COLORS_16
                         : record.bpp == 8 ? IDS_COLORS_256
                                           : IDS_COLORS_24;
    text += " (" + LoadText(colours).str() + ")";
    sizeText = text;
    const int64_t n = ExportByteCount(record.sizeX, record.sizeY, record.bpp);
    const std::string bytes = LoadText(IDS_BYTES).str();
    bytesText = FormatByteCount(n, bytes) + " (" + FormatFileSize(n, bytes) + ")";
    UpdateData(FALSE);
}

BOOL CExportBmpDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The message posted by link and refresh. It is handled before the ready test, so the texts
    // are brought up to date even while other input is ignored.
    if (wParam == 1000 && lParam == 0) {
        if (m_hWnd) sizeTexts();
        return TRUE;
    }
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // While code is setting values, notifications go straight to the base class.
    if (!ready) return CDialog::OnCommand(wParam, lParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_BMP_150DPI:
        case IDC_BMP_75DPI:
            UpdateData(TRUE);
            record.sizeDPI = id == IDC_BMP_150DPI ? 150 : 75;
            UpdateData(FALSE);
            link(true, true);
            setSpins({IDC_BMP_DPI_SPIN, IDC_BMP_WIDTH_SPIN, IDC_BMP_HEIGHT_SPIN});
            return TRUE;
        case IDC_BMP_640:
        case IDC_BMP_800:
            UpdateData(TRUE);
            record.sizeX = id == IDC_BMP_640 ? 640 : 800;
            record.sizeY = id == IDC_BMP_640 ? 480 : 600;
            UpdateData(FALSE);
            link(false, true);
            setSpins({IDC_BMP_WIDTH_SPIN, IDC_BMP_HEIGHT_SPIN, IDC_BMP_DPI_SPIN});
            return TRUE;
        case IDC_BMP_PROPORTION:
            // Takes the sizes on screen, with the width as the leading side.
            record.sizeX = spin(IDC_BMP_WIDTH_SPIN);
            record.sizeY = spin(IDC_BMP_HEIGHT_SPIN);
            link(false, true);
            setSpins({IDC_BMP_DPI_SPIN, IDC_BMP_HEIGHT_SPIN, IDC_BMP_WIDTH_SPIN});
            return TRUE;
        case IDC_BMP_BY_DPI:
        case IDC_BMP_BY_SIZE: {
            // One of the two is always on.
            const int other = id == IDC_BMP_BY_DPI ? IDC_BMP_BY_SIZE : IDC_BMP_BY_DPI;
            // The click has already toggled the box: if it is now on, the other goes off, and if
            // it went off it is put back.
            if (checked(id))
                check(other, false);
            else
                check(id, true);
            refresh(0x8000 | (id == IDC_BMP_BY_DPI ? 1 : 2));
            return TRUE;
        }
        case IDC_BMP_SEPARATE:
            for (int r : {IDC_BMP_SEP2, IDC_BMP_SEP3, IDC_BMP_SEP4, IDC_BMP_SEP5}) enable(r, checked(id));
            return TRUE;
        case IDC_BMP_1BIT:
        case IDC_BMP_4BIT:
        case IDC_BMP_8BIT:
        case IDC_BMP_24BIT: depthChange(); return TRUE;
        case IDC_BMP_GRAY: {
            const bool gray = checked(id);
            for (int r : {IDC_BMP_DITHER0, IDC_BMP_DITHER1, IDC_BMP_DITHER2, IDC_BMP_PAL0, IDC_BMP_PAL1})
                enable(r, !gray);
            return TRUE;
        }
        case IDC_BMP_BROWSE: browse(); return TRUE;
        case IDC_BMP_COLOR: {
            CColorDialog dlg(sample ? KBLGetColorFromPalette(sample, 0) : COLORREF(record.bkgndcolor), CC_FULLOPEN,
                             this);
            // The choice stays in sample until OnOK copies it to the record, so cancelling the
            // export dialog drops it.
            if (dlg.DoModal() == IDOK && sample) {
                KBLSetColorToPalette(sample, 0, dlg.GetColor());
                KBLFillDIBColorTable(sample);
                updateColourButton();
            }
            return TRUE;
        }
        default: break;
        }
    } else if (code == CBN_SELCHANGE && (id == IDC_BMP_FORMAT || id == IDC_BMP_FORMAT_HIDDEN)) {
        formatChange(int(::SendDlgItemMessageA(m_hWnd, id, CB_GETCURSEL, 0, 0)));
        return TRUE;
    } else if (code == EN_CHANGE) {
        switch (id) {
        case IDC_BMP_DPI:
            record.sizeDPI = spin(IDC_BMP_DPI_SPIN);
            link(true, true);
            // The spin behind the field being typed in is left out, so the typing is not
            // overwritten.
            setSpins({IDC_BMP_WIDTH_SPIN, IDC_BMP_HEIGHT_SPIN});
            refresh(1);
            return TRUE;
        case IDC_BMP_WIDTH:
        case IDC_BMP_HEIGHT: {
            const bool width = id == IDC_BMP_WIDTH;
            record.sizeX = spin(IDC_BMP_WIDTH_SPIN);
            record.sizeY = spin(IDC_BMP_HEIGHT_SPIN);
            // The edited side leads, so the other one is rewritten together with the resolution.
            link(false, width);
            setSpins(width ? std::initializer_list<int>{IDC_BMP_DPI_SPIN, IDC_BMP_HEIGHT_SPIN}
                           : std::initializer_list<int>{IDC_BMP_DPI_SPIN, IDC_BMP_WIDTH_SPIN});
            refresh(2);
            return TRUE;
        }
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CExportBmpDlg::OnOK()
{
    if (!ready || !UpdateData(TRUE)) return;
    record.posTab = tabs.GetCurSel();
    const std::string p = path.str();
    // Keeps the dialog open when the path and its terminator do not fit.
    if (p.size() >= sizeof record.path) return;
    std::memcpy(record.path, p.c_str(), p.size() + 1);
    record.isSizeXY = checked(IDC_BMP_BY_SIZE);
    record.isSizeDPI = checked(IDC_BMP_BY_DPI);
    record.isProportion = checked(IDC_BMP_PROPORTION);
    // The spins are unbound, so their values have to be fetched one by one.
    record.sizeX = spin(IDC_BMP_WIDTH_SPIN);
    record.sizeY = spin(IDC_BMP_HEIGHT_SPIN);
    record.sizeDPI = spin(IDC_BMP_DPI_SPIN);
    record.dithering = checked(IDC_BMP_DITHER2) ? 2 : checked(IDC_BMP_DITHER1) ? 1 : 0;
    record.grayScale = checked(IDC_BMP_GRAY);
    record.ditherPalette = checked(IDC_BMP_PAL1) ? 1 : 0;
    record.jpegQuality = spin(IDC_BMP_QUALITY_SPIN);
    // Exactly one method bit, with 1 as the fallback; the two options are then added, so method 4
    // with IDC_BMP_OPT40 gives 0x44.
    record.compress = checked(IDC_BMP_C16)  ? 16
                      : checked(IDC_BMP_C8) ? 8
                      : checked(IDC_BMP_C4) ? 4
                      : checked(IDC_BMP_C2) ? 2
                                            : 1;
    if (checked(IDC_BMP_OPT40)) record.compress |= 0x40;
    if (checked(IDC_BMP_OPT80)) record.compress |= 0x80;
    record.isSeparateColor = checked(IDC_BMP_SEPARATE);
    record.antialiasing = checked(IDC_BMP_ANTIALIAS);
    record.transparent = checked(IDC_BMP_TRANSPARENT);
    record.isbkgndcolor = checked(IDC_BMP_BKGND);
    record.bkgndcolor = sample ? int(KBLGetColorFromPalette(sample, 0)) : record.bkgndcolor;
    // Without a checked plate this becomes 0, while the metafile dialog keeps the earlier value.
    record.colorSeparate = checked(IDC_BMP_SEP5)   ? 5
                           : checked(IDC_BMP_SEP4) ? 4
                           : checked(IDC_BMP_SEP3) ? 3
                           : checked(IDC_BMP_SEP2) ? 2
                                                   : 0;
    EndDialog(IDOK);
}

} // namespace filedlg
