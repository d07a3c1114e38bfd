// The Document Info dialog (template 1768).
#include "dialogs/doc_info_dlg.h"

#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/units.h"
#include "kmf/records/document.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "mfc/atomic_file.h"
#include "mfc/doc.h"
#include "mfc/filedlg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kInfoReportEdit = 1144, kInfoSaveButton = 1143;
constexpr int kInfoPageLayer = -6;
constexpr int kInfoPaperColor = 14, kInfoPageSize = 15, kInfoMargins = 16, kInfoOrigin = 17;
constexpr UINT kInfoName = 1935, kInfoUntitled = 1941, kInfoUnits = 1954, kInfoSize = 1934, kInfoBackground = 1944,
               kInfoMarginsTitle = 1940, kInfoLeft = 1939, kInfoRight = 1948, kInfoTop = 1951, kInfoBottom = 1925,
               kInfoOriginLine = 1942, kInfoNumberOf = 1932, kInfoPages = 1943, kInfoLayers = 1938,
               kInfoBitmapsTitle = 1927, kInfoBitmapLine = 1926, kInfoTransparentText = 1929, kInfoTextDocuments = 1923,
               kInfoNotSaved = 2202;
// The object counts in report order: string and object type.
struct CountLine {
    UINT text;
    int type;
};
constexpr CountLine kInfoCounts[] = {{1933, 3}, {1947, 1}, {1930, 2},  {1949, 4}, {1945, 6},
                                     {1950, 7}, {1928, 5}, {1924, 10}, {1936, 8}};

// The string resource is itself the printf format, so the arguments of a call must match that
// string's placeholders in number and type, and the compiler cannot check it. The length is
// measured first and the text written second, so there is no fixed buffer to outgrow.
std::string reportLine(UINT id, ...)
{
    CString format;
    format.LoadString(id);
    va_list args;
    va_start(args, id);
    va_list again;
    // The measuring pass uses up its argument list, so the writing pass needs a copy, taken before
    // the first one starts.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    // The extra byte is the string's own terminator slot. An empty format or a formatting error
    // leaves the result empty.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

// Hands back a reference the caller must release, or null for a null object or an interface it
// does not offer.
template <class T>
T* infoQuery(IUnknown* unknown, REFIID iid)
{
    void* p = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(iid, &p))) return nullptr;
    return static_cast<T*>(p);
}

} // namespace

BEGIN_MESSAGE_MAP(CDocInfoDlg, CDialog)
ON_BN_CLICKED(kInfoSaveButton, OnSave)
END_MESSAGE_MAP()

CDocInfoDlg::CDocInfoDlg(CDocument* document, CWnd* parent, IUnknown* coreDocument)
    : CDialog(IDD, parent), m_pDocument(document), m_pCore(coreDocument)
{}

// Page values and counts whose query fails stay zero, so their lines still appear in the report.
CString CDocInfoDlg::BuildReport() const
{
    IMorDocument* document = nullptr;
    // A document passed to the constructor wins over the active one. Both ways leave a reference
    // in document that the end of the method releases.
    if (m_pCore)
        document = infoQuery<IMorDocument>(m_pCore, IID_IMorDocument);
    else if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument)))
        document = nullptr;
    std::string report;
    const std::string title = m_pDocument ? std::string(m_pDocument->GetTitle()) : std::string();
    CString untitled;
    untitled.LoadString(kInfoUntitled);
    report += reportLine(kInfoName, title.empty() ? static_cast<const char*>(untitled) : title.c_str());
    // Without a core document the report is the name line alone.
    if (!document) return CString(report.c_str());

    IMorUnit* unit = nullptr;
    const char* unitName = "";
    const char* u = "";
    if (SUCCEEDED(document->GetUnit(&unit)) && unit) {
        unit->GetName(&unitName);
        unit->GetShortName(&u);
    }
    // ToUnits reads an int and writes a double, hence the local copy. The result starts as the raw
    // length, so a document without a unit reports unconverted numbers.
    auto inUnit = [unit](LONG length) {
        int value = int(length);
        double out = double(length);
        if (unit) unit->ToUnits(&value, &out, 1, nullptr, 0);
        return out;
    };
    report += reportLine(kInfoUnits, unitName ? unitName : "", u ? u : "");
    IMorVirtualLayers* layers = nullptr;
    LONG size[2] = {0, 0}, margins[4] = {0, 0, 0, 0}, origin[2] = {0, 0};
    tagCOLORDATALITE paper{};
    if (SUCCEEDED(document->GetVirtualLayers(&layers)) && layers) {
        // LayerParams answers with an address in value, and the data is copied from there before
        // the layers are released. The byte count must fit the item behind the code; on failure
        // the zeros set above stay.
        auto read = [layers](int code, void* out, size_t bytes) {
            LONG_PTR value = 0;
            if (SUCCEEDED(layers->LayerParams(FALSE, kInfoPageLayer, &code, &value, 1)) && value)
                std::memcpy(out, reinterpret_cast<const void*>(value), bytes);
        };
        read(kInfoPageSize, size, sizeof size);
        read(kInfoPaperColor, &paper, sizeof paper);
        read(kInfoMargins, margins, sizeof margins);
        read(kInfoOrigin, origin, sizeof origin);
        layers->Release();
    }
    CColor colour(static_cast<unsigned char>(paper.type), paper.value);
    report += reportLine(kInfoSize, inUnit(size[0]), inUnit(size[1]), u);
    report += reportLine(kInfoBackground, int(colour.GetRed()), int(colour.GetGreen()), int(colour.GetBlue()));
    report += reportLine(kInfoMarginsTitle);
    report += reportLine(kInfoLeft, inUnit(margins[0]), u);
    // Right and bottom are negated for display: with no unit, a stored right margin of -500 goes
    // into the line as 500. The array runs left, top, right, bottom, while the report runs left,
    // right, top, bottom.
    report += reportLine(kInfoRight, -inUnit(margins[2]), u);
    report += reportLine(kInfoTop, inUnit(margins[1]), u);
    report += reportLine(kInfoBottom, -inUnit(margins[3]), u);
    report += reportLine(kInfoOriginLine, inUnit(origin[0]), inUnit(origin[1]), u);
    report += "\r\n" + reportLine(kInfoNumberOf);
    tagMORDOCSTATISTICS stats{};
    stats.cbSize = sizeof stats;
    // A failed call may have filled part of the structure, so it is cleared again and the counts
    // read zero.
    if (FAILED(document->GetStatistics(&stats))) stats = tagMORDOCSTATISTICS{};
    report += reportLine(kInfoPages, int(stats.nPages)) + reportLine(kInfoLayers, int(stats.nLayers));
    report += "\r\n";
    for (const auto& c : kInfoCounts) report += reportLine(c.text, int(stats.nObjects[c.type]));
    if (stats.nObjects[5] != 0) {
        report += "\r\n" + reportLine(kInfoBitmapsTitle);
        IMorStyleTable* styles = nullptr;
        tagMORSTYLEENUM* walk = nullptr;
        if (SUCCEEDED(document->GetStyleTable(&styles)) && styles && SUCCEEDED(styles->CreateEnum(&walk)) && walk) {
            LONG id = 0;
            IMorStyle* style = nullptr;
            int number = 0;
            // The style reference is released and nulled at the bottom of the loop, so a call that
            // leaves the pointer untouched cannot lead to a second release. Any result other than
            // S_OK ends the list.
            while (styles->NextStyle(walk, &CLSID_CBitmapStyle, nullptr, &id, &style) == S_OK) {
                auto* bitmap = infoQuery<IMorBitmapStyle>(style, IID_IMorBitmapStyle);
                const short image = bitmap ? short(bitmap->GetImage()) : 0;
                // Styles without an image are skipped and take no number: images 0, 12 and 15 are
                // listed as 1 and 2.
                if (image) {
                    report += reportLine(kInfoBitmapLine, ++number, KBLWidth(image), KBLHeight(image), KBLbpp(image),
                                         int(KBLSizeImage(image)));
                    if (KBLIsImageTransparent(image)) report += reportLine(kInfoTransparentText);
                    report += "\r\n";
                }
                if (bitmap) bitmap->Release();
                if (style) style->Release();
                style = nullptr;
            }
            styles->FreeEnum(walk);
        }
        if (styles) styles->Release();
    }
    if (unit) unit->Release();
    document->Release();
    return CString(report.c_str());
}

BOOL CDocInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ::SetDlgItemTextA(m_hWnd, kInfoReportEdit, BuildReport());
    // Focus goes to OK by hand, and the FALSE returned below keeps the dialog manager from setting
    // it to the first control.
    if (HWND ok = ::GetDlgItem(m_hWnd, IDOK)) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
    // The report is read, not edited: nothing of it selected.
    ::SendDlgItemMessageA(m_hWnd, kInfoReportEdit, EM_SETSEL, 0, 0);
    return FALSE;
}

// Returns TRUE only when the file opened and Commit gave 0; the other outcomes fall through to the
// message box and return FALSE.
BOOL CDocInfoDlg::SaveReport(const char* path, const CString& report)
{
    CAtomicFile file;
    const std::string text(static_cast<const char*>(report));
    if (file.Open(path)) {
        file.Write(text.data(), UINT(text.size()));
        if (file.Commit() == 0) return TRUE;
    }
    // The old file is still there, whole: the person is told.
    const std::string message = reportLine(kInfoNotSaved, path);
    CString caption;
    caption.LoadString(100);
    ::MessageBoxA(m_hWnd, message.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

// Saves the text as it stands in the edit control instead of building the report again. Leaving
// the file dialog other than by OK writes nothing.
void CDocInfoDlg::OnSave()
{
    CString filterName;
    filterName.LoadString(kInfoTextDocuments);
    const std::string filter = std::string(filterName) + "|*.txt||";
    CFileDialog dialog(FALSE, "txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                       filter.c_str(), this);
    if (dialog.DoModal() != IDOK) return;
    char text[65536] = {};
    ::GetDlgItemTextA(m_hWnd, kInfoReportEdit, text, sizeof text);
    SaveReport(dialog.GetPathName(), CString(text));
}
