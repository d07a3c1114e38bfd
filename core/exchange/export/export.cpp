// Export and save of the document's data-transfer part: the route table by
// the target's extension, what is exported (the page's objects or the
// selection), the messages, and the save filters as the last resort of an
// export and the only way of a save.
#include "data_transfer_part.h"
#include "export_internal.h"
#include "transfer_sink.h"

#include "kbl32c.h"
#include "kmf/document/record_stream.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/selection.h"
#include "kmf/runtime/library.h"
#include "win/user.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace kmf::exchange {

const char* g_exportLibrary = "iepack.dll";
HMODULE (*g_loadExportLibrary)(const char* name) = &KmfLoadLibrary;
int (*g_exportMessage)(UINT textId, UINT style, DWORD helpId) = &KmfMessageBox;
int (*g_exportFailureMessage)(UINT textId, const char* detail, UINT style) = &ShowExportFailureMessage;

namespace {

constexpr UINT kNoObjectsMessage = 1966;    // "There are no objects to export."
constexpr UINT kWmfFailedMessage = 1902;    // "Error exporting to Windows metafile."
constexpr UINT kEmfFailedMessage = 1903;    // "Error exporting to enhanced metafile."
constexpr UINT kVectorFailedMessage = 1907; // "Error exporting to vector file."
constexpr UINT kBitmapFailedMessage = 1908; // "Error exporting to bitmap."

constexpr DWORD kPageObjects = 0x84;      // bounds filter of a page's export
constexpr DWORD kSelectedObjects = 0x100; // bounds filter of the selection
constexpr DWORD kRenderSelection = 0x1;

// The extension of the path's last name, dot included ("" without one).
std::string ExtensionOf(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    std::string extension = dot ? dot : "";
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// What the export covers: false when there is nothing.
bool ExportBounds(tagMorExportRequest& request)
{
    IMorDocument* document = request.document;
    RECT bounds{};
    HRESULT hr = E_FAIL;
    if (request.selectionOnly) {
        IMorSelection* selection = nullptr;
        if (SUCCEEDED(document->GetSelection(&selection)) && selection) {
            tagMORSELECTIONINFO* info = nullptr;
            if (selection->GetInfo(&info) == S_OK && info && info->nCount > 0 && info->nPage == request.page)
                hr = document->GetPageObjectsBounds(request.page, kSelectedObjects, nullptr, nullptr, &bounds);
            selection->Release();
        }
        request.renderFlags |= kRenderSelection;
    } else {
        hr = document->GetPageObjectsBounds(request.page, kPageObjects, nullptr, nullptr, &bounds);
    }
    request.bounds = bounds;
    return SUCCEEDED(hr) && (bounds.left || bounds.top || bounds.right || bounds.bottom);
}

// Runs the route the table gives; S_FALSE unhandled when there is none.
HRESULT Dispatch(tagMorExportRequest& request)
{
    request.handled = 0;
    const ExportRoute route = FindExportRoute(request.path);
    if (route == ExportRoute::None) return S_FALSE;
    request.handled = 1;
    if (!ExportBounds(request)) {
        g_exportMessage(kNoObjectsMessage, MB_ICONINFORMATION, 0);
        return S_OK;
    }
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    HRESULT hr = E_FAIL;
    switch (route) {
    case ExportRoute::WindowsMetafile: hr = ExportWindowsMetafile(request); break;
    case ExportRoute::EnhancedMetafile: hr = ExportEnhancedMetafile(request); break;
    case ExportRoute::Vector: hr = ExportVector(request); break;
    case ExportRoute::Raster: hr = ExportRaster(request); break;
    case ExportRoute::None: break;
    }
    SetCursor(previous);
    if (FAILED(hr) && request.writeError) {
        // The target could not be written: which file and why, below the
        // route's own message.
        const std::string detail = NotWrittenLine(request.path, request.writeError);
        g_exportFailureMessage(ExportFailureMessage(route), detail.c_str(), MB_ICONEXCLAMATION);
    } else if (FAILED(hr)) {
        g_exportMessage(ExportFailureMessage(route), MB_ICONEXCLAMATION, 0);
    }
    return hr;
}

} // namespace

ExportRoute FindExportRoute(const char* path)
{
    if (!path) return ExportRoute::None;
    const std::string extension = ExtensionOf(path);
    if (extension == ".wmf") return ExportRoute::WindowsMetafile;
    if (extension == ".emf") return ExportRoute::EnhancedMetafile;
    for (const char* vector : {".ai", ".eps", ".pdf", ".dxf", ".plt", ".hgl"})
        if (extension == vector) return ExportRoute::Vector;
    if (!extension.empty() && KBLGetFormatFileExt(extension.c_str()) != 0) return ExportRoute::Raster;
    return ExportRoute::None;
}

UINT ExportFailureMessage(ExportRoute route)
{
    switch (route) {
    case ExportRoute::WindowsMetafile: return kWmfFailedMessage;
    case ExportRoute::EnhancedMetafile: return kEmfFailedMessage;
    case ExportRoute::Vector: return kVectorFailedMessage;
    default: return kBitmapFailedMessage;
    }
}

HRESULT CDocDataTransfer::ExportThroughFilter(const char* path, int page, bool wholeDocument, const int* codes,
                                              const LONG_PTR* values, int count)
{
    IMorDocument* document = nullptr;
    HRESULT hr = Document(&document);
    if (FAILED(hr)) return hr;
    CLSID clsid{};
    tagMorFilterSource source{};
    hr = ieFindSaveFilter(path, &clsid, &source);
    if (hr != S_OK) {
        ieFreeSource(&source);
        document->Release();
        return hr;
    }
    // The page sizes: the document as a whole first (0, 0) and the page
    // exported, or every page of a save (the master page first).
    std::vector<tagMorPageSize> sizes;
    const auto sizeOf = [&](int p) {
        RECT r{};
        if (document->GetPageObjectsBounds(p, 0, &r, nullptr, nullptr) != S_OK) r = RECT{};
        return tagMorPageSize{r.right - r.left, r.bottom - r.top};
    };
    if (wholeDocument) {
        const int pages = document->GetPageCount();
        for (int p = 0; p <= pages; ++p) sizes.push_back(sizeOf(p));
    } else {
        sizes.push_back(tagMorPageSize{0, 0});
        sizes.push_back(sizeOf(page));
    }
    tagMorExportJob job{};
    hr =
        OpenExportJob(clsid, nullptr, &source, nullptr, &job, static_cast<LONG_PTR>(sizes.size()), sizes.data(), FALSE);
    if (SUCCEEDED(hr)) {
        for (int i = 0; i < count && codes; ++i)
            SetTransferParameter(job.transferContext, codes[i], values ? values[i] : 0);
        TransferSink sink(this);
        hr = ExportDocumentRecords(&sink, job.transferContext, Outer());
        // The target is replaced only when the whole walk went through.
        const HRESULT closed = CloseExport(&job);
        if (SUCCEEDED(hr)) hr = closed;
    }
    document->Release();
    return hr;
}

STDMETHODIMP CDocDataTransfer::Export(const char* path, int page, BOOL selectionOnly, HWND parent, const int* codes,
                                      const LONG_PTR* values, int count)
{
    if (!path || !*path || count < 0) return E_INVALIDARG;
    IMorDocument* document = nullptr;
    HRESULT hr = Document(&document);
    if (FAILED(hr)) return hr;
    hr = document->CommitToolEdits();
    if (FAILED(hr)) {
        document->Release();
        return hr;
    }
    tagMorExportRequest request;
    request.document = document;
    request.path = path;
    request.page = page;
    request.selectionOnly = selectionOnly;
    request.parent = parent;
    request.codes = codes;
    request.values = values;
    request.count = codes ? count : 0;
    hr = Dispatch(request);
    document->Release();
    if (hr == S_OK) return S_OK;
    // A route that ended without success has said so already: S_FALSE means
    // exactly that, so that a caller adds no message of its own.
    if (request.handled) return S_FALSE;
    if (!selectionOnly) return E_UNEXPECTED;
    // No save filter for the name is a failure nothing has said.
    const HRESULT filtered = ExportThroughFilter(path, page, false, codes, values, request.count);
    return filtered == S_FALSE ? E_UNEXPECTED : filtered;
}

STDMETHODIMP CDocDataTransfer::Save(const char* path, BOOL clearModified, const int* codes, const LONG_PTR* values,
                                    int count)
{
    if (!path || !*path || count < 0) return E_INVALIDARG;
    IMorDocument* document = nullptr;
    HRESULT hr = Document(&document);
    if (FAILED(hr)) return hr;
    hr = document->CommitToolEdits();
    if (SUCCEEDED(hr)) hr = ExportThroughFilter(path, 0, true, codes, values, codes ? count : 0);
    // Only a file written whole makes the document unmodified.
    if (hr == S_OK && clearModified) document->SetModified(FALSE);
    document->Release();
    return hr;
}

} // namespace kmf::exchange
