// The drawing view's clipboard and file exchange commands: Copy, Cut, Paste,
// Paste As, Copy to File and Paste from File. The view decides when they
// apply, opens the undo step and picks the format; the document's data
// transfer reads and writes the data through the filters. While a tool edits
// text it takes Copy, Cut and Paste over (items 39-41 with bit 8).
#include "exe_view.h"

#include "exe_app.h"
#include "exe_doc.h"
#include "import_notes.h"

#include "kmf/document/layer_access.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/file_dialogs.h"
#include "kmf/runtime/library.h"
#include "mfc/oledata.h"
#include "win/ole.h"
#include "win/user.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr UINT kCopy = 20058, kCut = 20060, kPaste = 20061, kPasteAs = 20063;
constexpr UINT kCopyToFile = 20059, kPasteFromFile = 20062;
constexpr int kCopyItem = 39, kCutItem = 40, kPasteItem = 41;
// Bits of a property item's state. State 12 means the tool has taken the command over and allows
// it, 8 that it has taken it over but has nothing to do, and without bit 8 the command belongs to
// the document.
constexpr DWORD kTakenOver = 8, kEnabled = 4;
constexpr UINT kStrNoObjects = 1966, kStrNativeFilter = 2030, kStrClipart = 2017, kStrCopyToFile = 2018;
constexpr UINT kStrNoImportFilters = 2064, kStrPasteFromFile = 2039, kStrLoadError = 2038;
constexpr UINT kStrUndoCut = 2247, kStrUndoPaste = 2260, kStrUndoPasteSpecial = 2261;
constexpr int kExportCompressed = 104;
constexpr DWORD kFilterKindImport = 4;
constexpr char kFileKey[] = "OpenSaveDlgs\\FileCopyPaste";

// {D0A0A0F3-9672-11D2-ACE1-004F4E01A52F}
const GUID kClipDocGroup = {0xD0A0A0F3, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};

// A non-null result carries a reference that the caller must release, here mostly through
// clipRelease. A null object and a refused interface both give null, so callers need just one
// test.
template <class T>
T* clipQuery(IUnknown* unknown, REFIID iid)
{
    void* p = nullptr;
    if (!unknown || FAILED(unknown->QueryInterface(iid, &p))) return nullptr;
    return static_cast<T*>(p);
}

template <class T>
void clipRelease(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

// The undo step is named by a string resource id carried in the pointer's value, as
// MAKEINTRESOURCE does. The result must never be read as text.
char* undoName(UINT id)
{
    return reinterpret_cast<char*>(uintptr_t(id));
}

void showMessage(HWND owner, UINT textId, UINT style)
{
    CString text, caption;
    text.LoadString(textId);
    caption.LoadString(100);
    ::MessageBoxA(owner, text.str().c_str(), caption.str().c_str(), style);
}

// Whether the document has selected objects (GetInfo gives 0 then).
bool hasSelection(IMorDocument* core, tagMORSELECTIONINFO** infoOut = nullptr)
{
    // Without a document or selection the function returns before it writes infoOut, so callers
    // must start their pointer at null. Only S_OK counts as a selection; other success codes do
    // not.
    IMorSelection* selection = nullptr;
    if (!core || FAILED(core->GetSelection(&selection)) || !selection) return false;
    tagMORSELECTIONINFO* info = nullptr;
    const bool any = selection->GetInfo(&info) == S_OK;
    if (infoOut) *infoOut = info;
    selection->Release();
    return any;
}

// A path the file dialog gave is a local file: absolute, no scheme.
bool isLocalPath(const char* path)
{
    return path && path[0] == '/' && !std::strstr(path, "://");
}

} // namespace

// Without a property manager the state is 0, so neither bit is set and the commands take the
// document's path instead of the tool's.
DWORD CExeView::clipboardItemState(int item) const
{
    return m_pUIManager ? m_itemStates[item] : 0;
}

// The view's own core object comes first and the document's is the fallback. Callers treat the
// result as borrowed: they query interfaces from it and never release it, and clipQuery accepts
// the null that is left when there is no document.
IUnknown* CExeView::coreDocumentOfView() const
{
    if (m_pViews) return m_pViews;
    CExeDoc* doc = GetDocument();
    return doc ? doc->CoreDocument() : nullptr;
}

void CExeView::beforePasting()
{
    // A creation tool in charge hands over to the edit tool first.
    CExeDoc* doc = GetDocument();
    IMorUIManager* ui = doc ? doc->m_pUIManager : nullptr;
    int row = -1;
    if (!ui || FAILED(ui->FindGroup(kClipDocGroup, &row)) || row < 0) return;
    LONG tool = 0;
    // Item 0 of the group tells the current tool, and only the value 3 makes the switch through
    // item 2. Both paste commands call this before they open their undo step, so the change of
    // tool stays outside it.
    if (ui->QueryItem(row, 0, reinterpret_cast<LONG_PTR>(&tool)) == S_OK && tool == 3) ui->InvokeItem(row, 2);
}

bool CExeView::canPaste(bool pasteAs) const
{
    CExeDoc* doc = GetDocument();
    if (!doc || !doc->m_pKWDoc) return false;
    const DWORD state = clipboardItemState(kPasteItem);
    // While a tool owns Paste, its enabled bit alone decides and the clipboard is not examined.
    // Paste As has no route to the tool, so it is off: state 12 enables Paste but not Paste As.
    if (state & kTakenOver) return !pasteAs && (state & kEnabled);
    IUnknown* unknown = coreDocumentOfView();
    auto* app = dynamic_cast<CExeApp*>(AfxGetApp());
    // Unless layers are preserved, the active layer has to be accessible for a paste. With the
    // preference on, this test is skipped; if the application object is not a CExeApp, the
    // preference counts as off.
    if (!app || !app->m_prefs.m_bPreserveLayers) {
        IMorDocument* core = clipQuery<IMorDocument>(unknown, IID_IMorDocument);
        IMorVirtualLayers* layers = nullptr;
        if (core) core->GetVirtualLayers(&layers);
        const bool accessible = layers && KmfIsActiveLayerAccessible(layers) != 0;
        clipRelease(layers);
        clipRelease(core);
        if (!accessible) return false;
    }
    IDataObject* data = nullptr;
    if (FAILED(::OleGetClipboard(&data)) || !data) return false;
    IMorDataTransfer* transfer = clipQuery<IMorDataTransfer>(unknown, IID_IMorDataTransfer);
    // The filters are asked whether they can read the data; nothing is pasted yet. Both the
    // transfer interface and the clipboard's data object hold a reference here and are released
    // whatever the answer.
    const bool readable = transfer && transfer->CanPaste(data) == S_OK;
    clipRelease(transfer);
    data->Release();
    return readable;
}

CString CExeView::PasteRefusal() const
{
    CExeDoc* doc = GetDocument();
    // An empty string means there is nothing to explain: no core document, a tool that handles
    // Paste itself, or a paste that would work.
    if (!doc || !doc->m_pKWDoc || (clipboardItemState(kPasteItem) & kTakenOver) || canPaste(false)) return CString();
    // Plain text travels into a text being edited (the text tool takes Paste
    // then); as objects the filters read none of it.
    if (::IsClipboardFormatAvailable(CF_UNICODETEXT) || ::IsClipboardFormatAvailable(CF_TEXT))
        return CString("The clipboard holds text only: it is pasted into a text being edited (click into a text with "
                       "the Text tool, then Paste).");
    // Other content that cannot be pasted gets no explanation either.
    return CString();
}

// Follows the rules of MFC command routing: FALSE passes the command on to the next target, TRUE
// ends the search. The same function both runs the commands and sets the state of their menu
// items, depending on nCode.
BOOL CExeView::onClipboardCommand(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (nID != kCopy && nID != kCut && nID != kPaste && nID != kPasteAs && nID != kCopyToFile && nID != kPasteFromFile)
        return FALSE;
    if (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI) return FALSE;
    // With pHandlerInfo set, the framework only asks whether a handler exists, so the command must
    // not run.
    if (pHandlerInfo) return TRUE;
    if (nCode == CN_COMMAND) {
        switch (nID) {
        case kCopy: OnEditCopy(); break;
        case kCut: OnEditCut(); break;
        case kPaste: OnEditPaste(); break;
        case kPasteAs: OnEditPasteAs(); break;
        case kCopyToFile: OnCopyToFile(); break;
        // The test at the top lets six ids through, so only Paste from File can reach this
        // default.
        default: OnPasteFromFile(); break;
        }
        return TRUE;
    }
    auto* ui = static_cast<CCmdUI*>(pExtra);
    if (!ui) return FALSE;
    CExeDoc* doc = GetDocument();
    const bool core = doc && doc->m_pKWDoc;
    switch (nID) {
    case kCopy:
    case kCut: {
        const DWORD state = clipboardItemState(nID == kCopy ? kCopyItem : kCutItem);
        if (!core) {
            ui->Enable(FALSE);
        } else if (state & kTakenOver) {
            ui->Enable((state & kEnabled) != 0);
        } else {
            IMorDocument* d = clipQuery<IMorDocument>(coreDocumentOfView(), IID_IMorDocument);
            ui->Enable(hasSelection(d));
            clipRelease(d);
        }
        break;
    }
    case kPaste:
    case kPasteAs: ui->Enable(canPaste(nID == kPasteAs)); break;
    case kCopyToFile: {
        IMorDocument* d = core ? clipQuery<IMorDocument>(coreDocumentOfView(), IID_IMorDocument) : nullptr;
        ui->Enable(hasSelection(d));
        clipRelease(d);
        break;
    }
    // Paste from File needs neither a selection nor clipboard data, so it stays enabled.
    default: ui->Enable(TRUE); break;
    }
    return TRUE;
}

// Gives the command to the tool when bit 8 is set and reports that in taken. Copy, Cut and Paste
// must then stop, or the document would act on the objects as well.
void CExeView::invokeIfTakenOver(int item, bool& taken)
{
    taken = (clipboardItemState(item) & kTakenOver) != 0;
    if (taken) invokeViewItem(item);
}

void CExeView::OnEditCopy()
{
    bool taken = false;
    invokeIfTakenOver(kCopyItem, taken);
    if (taken) return;
    IMorDataTransfer* transfer = clipQuery<IMorDataTransfer>(coreDocumentOfView(), IID_IMorDataTransfer);
    if (transfer) transfer->CopyToClipboard(nullptr);
    clipRelease(transfer);
}

void CExeView::OnEditCut()
{
    bool taken = false;
    invokeIfTakenOver(kCutItem, taken);
    if (taken) return;
    IUnknown* unknown = coreDocumentOfView();
    IMorDataTransfer* transfer = clipQuery<IMorDataTransfer>(unknown, IID_IMorDataTransfer);
    IMorDocument* core = clipQuery<IMorDocument>(unknown, IID_IMorDocument);
    IMorSelection* selection = nullptr;
    if (core) core->GetSelection(&selection);
    // Both interfaces are needed before anything happens, so a missing one can neither open an
    // undo step nor delete objects that could not be copied. The tracking calls enclose the
    // deletion, so that one Undo brings the objects back.
    if (transfer && selection) {
        KmfUndoStartTracking(unknown, undoName(kStrUndoCut));
        transfer->CopyToClipboard(nullptr);
        selection->DeleteObjects();
        KmfUndoStopTracking(unknown);
    }
    clipRelease(selection);
    clipRelease(core);
    clipRelease(transfer);
}

void CExeView::OnEditPaste()
{
    bool taken = false;
    invokeIfTakenOver(kPasteItem, taken);
    if (taken) return;
    beforePasting();
    IDataObject* data = nullptr;
    if (FAILED(::OleGetClipboard(&data)) || !data) return;
    IUnknown* unknown = coreDocumentOfView();
    if (IMorDataTransfer* transfer = clipQuery<IMorDataTransfer>(unknown, IID_IMorDataTransfer)) {
        KmfUndoStartTracking(unknown, undoName(kStrUndoPaste));
        // No format is passed here, whereas Paste As hands over the one chosen in its dialog.
        transfer->Paste(m_pView, data, nullptr, nullptr, nullptr);
        KmfUndoStopTracking(unknown);
        transfer->Release();
    }
    data->Release();
}

void CExeView::OnEditPasteAs()
{
    COlePasteSpecialDialog dialog(PSF_SELECTPASTE, nullptr, this);
    if (!dialog.GetDataObject().AttachClipboard()) return;
    // Only what the import filters read is offered: with nothing, no dialog.
    const unsigned long count = ieGetImportDataObjectFormatArray(nullptr, 0);
    if (count == 0) return;
    std::vector<tagMorFormatDescriptor> formats(count);
    const unsigned long filled = ieGetImportDataObjectFormatArray(formats.data(), count);
    // Both bounds are needed: filled keeps unwritten entries out of the dialog, and count keeps
    // the loop inside the array should the second call report more. With count 5 and filled 3,
    // three formats are offered.
    for (unsigned long i = 0; i < filled && i < count; ++i)
        dialog.AddFormat(formats[i].format, formats[i].name, formats[i].resultText, 0);
    if (dialog.DoModal() != IDOK) return;
    const FORMATETC* chosen = dialog.GetSelectedFormatEtc();
    if (!chosen) return;
    beforePasting();
    // The selected format is read-only, while Paste takes a pointer it could write through, so it
    // gets a local copy.
    FORMATETC format = *chosen;
    IUnknown* unknown = coreDocumentOfView();
    if (IMorDataTransfer* transfer = clipQuery<IMorDataTransfer>(unknown, IID_IMorDataTransfer)) {
        KmfUndoStartTracking(unknown, undoName(kStrUndoPasteSpecial));
        // FALSE asks for the data object without an added reference, so there is nothing to
        // release afterwards. The dialog keeps the object and must outlive this call.
        transfer->Paste(m_pView, dialog.GetDataObject().GetIDataObject(FALSE), nullptr, &format, nullptr);
        KmfUndoStopTracking(unknown);
        transfer->Release();
    }
}

void CExeView::OnCopyToFile()
{
    IUnknown* unknown = coreDocumentOfView();
    IMorDocument* core = clipQuery<IMorDocument>(unknown, IID_IMorDocument);
    tagMORSELECTIONINFO* info = nullptr;
    const bool any = hasSelection(core, &info);
    // The page of the selection is the one exported; 0 stands in when no selection info was given.
    const int page = any && info ? int(info->nPage) : 0;
    clipRelease(core);
    if (!any) {
        showMessage(m_hWnd, kStrNoObjects, MB_ICONERROR);
        return;
    }
    CString filter, name, title;
    filter.LoadString(kStrNativeFilter);
    name.LoadString(kStrClipart);
    title.LoadString(kStrCopyToFile);
    const std::string filterText = filter.str() + "|";
    char fileName[260] = {};
    // The buffer offers the default name and receives the chosen path. It starts zeroed and at
    // most 259 characters are copied, so the name is terminated even when it is cut.
    std::strncpy(fileName, name.str().c_str(), sizeof fileName - 1);
    DWORD options = 0;
    const int answer = FileDlgDoSaveDialog(0x44, kFileKey, m_hWnd, title.str().c_str(), filterText.c_str(), nullptr,
                                           fileName, &options);
    // The keys go back to the drawing once the dialog is gone.
    SetFocus();
    if (answer != 1) return;
    if (!isLocalPath(fileName)) return;
    IMorDataTransfer* transfer = clipQuery<IMorDataTransfer>(unknown, IID_IMorDataTransfer);
    if (transfer) {
        // Codes and values are parallel arrays, and the last argument of Export is their common
        // length. The dialog's option bit 2 becomes the value for code 104: options 3 gives 1,
        // options 1 gives 0.
        const int codes[1] = {kExportCompressed};
        const LONG_PTR values[1] = {(options & 2) ? 1 : 0};
        transfer->Export(fileName, page, TRUE, m_hWnd, codes, values, 1);
    }
    clipRelease(transfer);
}

void CExeView::OnPasteFromFile()
{
    IMorNotificationService* service = CoreNotificationService();
    unsigned size = 0;
    // With no buffer the call only reports the size of the filter text. Size also stays 0 when
    // there is no service, so the test below covers both cases and the later calls can use service
    // unchecked.
    if (service) service->DescribeFilter(0, 0xFFFFFFFFu, kFilterKindImport, nullptr, &size);
    if (size == 0) {
        clipRelease(service);
        KmfMessageBox(kStrNoImportFilters, MB_ICONWARNING, DWORD(-1));
        return;
    }
    // The extra zeroed character keeps the text terminated even if the reported size leaves the
    // terminator out.
    std::vector<char> filters(size + 1, '\0');
    service->DescribeFilter(0, 0xFFFFFFFFu, kFilterKindImport, filters.data(), &size);
    clipRelease(service);
    char* title = KmfLoadString(kStrPasteFromFile);
    char fileName[260] = {};
    const int answer =
        FileDlgDoOpenDialog(0x40, kFileKey, m_hWnd, title ? title : "", filters.data(), fileName, nullptr);
    if (title) KmfFreeLoadedString(title);
    SetFocus();
    if (answer != 1 || !isLocalPath(fileName)) return;
    IMorDataTransfer* transfer = clipQuery<IMorDataTransfer>(coreDocumentOfView(), IID_IMorDataTransfer);
    if (!transfer) return;
    // The result is kept because it is needed twice after the release: for the error message, and
    // for TellImportResult, which is called on success and failure alike.
    const HRESULT hr = transfer->InsertFile(m_pView, fileName, nullptr, 1);
    transfer->Release();
    if (FAILED(hr)) showMessage(m_hWnd, kStrLoadError, MB_ICONWARNING);
    kdraw::TellImportResult(m_hWnd, fileName, hr);
}
