// The main tool's bitmap operations: the image of the one selected bitmap
// changed by an effect of the bitmap library, the application's transparency
// editor or the photo-enhancement bridge, and put back as a new bitmap style
// of the object inside one undo step.
#include "kbl32c.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/objects.h"
#include "kmf/records/styles.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "ktools/main_tool.h"
#include "win/module.h"
#include "win/user.h"

#include <cstring>
#include <string>

namespace {

constexpr UINT kUndoBitmapEffect = 2224;
constexpr UINT kUndoBitmapTransparency = 2225;
constexpr UINT kUndoBridgeImage = 2373;
// Items of the application's settings group: the transparency editor (58 in,
// 57 runs and answers, 59 out) and the enhancement dialog (65 in, 64 runs
// and answers, 66 out).
constexpr int kTransparencyIn = 58;
constexpr int kTransparencyRun = 57;
constexpr int kTransparencyOut = 59;
constexpr int kEnhanceIn = 65;
constexpr int kEnhanceRun = 64;
constexpr int kEnhanceOut = 66;
constexpr DWORD kBitmapStyleKind = 14;
constexpr size_t kStyleIdWord = 6;

bool AreaIsEmpty(const RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// An all-zero rectangle is replaced, not united.
void UniteArea(RECT* into, const RECT& with)
{
    if (AreaIsEmpty(with)) return;
    if (AreaIsEmpty(*into)) {
        *into = with;
        return;
    }
    UnionRect(into, into, &with);
}

// The application's settings group; its UI manager comes with a reference.
IMorUIManager* AppSettings(int* row)
{
    IMorUIManager* global = KmfGetGlobalUIManager(FALSE); // the call hands over its reference
    if (global && SUCCEEDED(global->FindGroup(GUID_AppSettingsGroup, row))) return global;
    if (global) global->Release();
    return nullptr;
}

// Runs an application dialog: the image handed in, the dialog run, and on
// its answer 1 the image it gives back (0 otherwise).
short RunImageDialog(short image, int in, int run, int out)
{
    int row = -1;
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> settings;
    settings.m_p = AppSettings(&row);
    if (!settings) return 0;
    settings->ExecuteItem(row, in, static_cast<LONG_PTR>(image), 0);
    settings->ExecuteItem(row, run, 0, 0);
    LONG_PTR answer = 0;
    settings->QueryItem(row, run, reinterpret_cast<LONG_PTR>(&answer));
    if (static_cast<LONG>(answer) != 1) return 0;
    LONG_PTR result = 0;
    settings->QueryItem(row, out, reinterpret_cast<LONG_PTR>(&result));
    return static_cast<short>(result & 0xFFFF);
}

std::string BridgePath()
{
    return std::string(kvModuleFolder()) + "/VtiBridge.dll";
}

// The bridge is another module that declares the same C records under names
// of its own; the sanitizer's function type check compares those names, not
// the layouts the two sides agree on.
using GetInterface = BOOL(WINAPI*)(tagBRIDGEINTERFACE*);

__attribute__((no_sanitize("function"))) BOOL callGetInterface(GetInterface entry, tagBRIDGEINTERFACE* block)
{
    return entry(block);
}

__attribute__((no_sanitize("function"))) BOOL callAutoEnhance(const tagBRIDGEINTERFACE& bridge, tagBRIDGEIMAGE* image)
{
    return bridge.autoEnhance(image);
}

} // namespace

// ---- the bridge ------------------------------------------------------------------

// Loaded by full path from the module folder only, never from a search path.
void CMainTool::BindBridge()
{
    HMODULE bridge = LoadLibraryA(BridgePath().c_str());
    if (!bridge) return;
    const auto entry = kvGetProc<GetInterface>(bridge, "VtiGetInterface");
    m_bridge = tagBRIDGEINTERFACE{};
    m_bridge.size = sizeof m_bridge;
    if (entry && callGetInterface(entry, &m_bridge) && m_bridge.size == sizeof m_bridge && m_bridge.autoEnhance) {
        m_hBridge = bridge;
        return;
    }
    m_bridge = tagBRIDGEINTERFACE{};
    m_bridge.size = sizeof m_bridge;
    FreeLibrary(bridge);
}

void CMainTool::ReleaseBridge()
{
    if (!m_hBridge) return;
    if (m_pUIManager && m_nBridgeGroup >= 0) m_pUIManager->RemoveGroup(m_nBridgeGroup);
    m_nBridgeGroup = -1;
    m_bridge = tagBRIDGEINTERFACE{};
    FreeLibrary(m_hBridge);
    m_hBridge = nullptr;
}

// The bridge's two commands, enabled; a group that cannot be added lets the
// bridge go.
void CMainTool::AddBridgeGroup()
{
    if (!m_hBridge || !m_pUIManager) return;
    int row = -1;
    if (FAILED(m_pUIManager->AddGroup(GUID_BridgeCommandGroup, 2, nullptr, 0, &row)) || row < 0) {
        m_bridge = tagBRIDGEINTERFACE{};
        FreeLibrary(m_hBridge);
        m_hBridge = nullptr;
        return;
    }
    m_nBridgeGroup = row;
    m_pUIManager->SetItemState(row, 1, ITEMSTATE_ENABLED, 0);
    m_pUIManager->SetItemState(row, 0, ITEMSTATE_ENABLED, 0);
}

// ---- the selected bitmap ---------------------------------------------------------

bool CMainTool::FindSelectedBitmap(SelectedBitmap* found)
{
    if (!m_pDocument || !found) return false;
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection) return false;
    tagMORSELECTIONINFO* summary = nullptr;
    if (FAILED(selection->GetInfo(&summary)) || !summary || summary->nCount != 1 ||
        summary->nTypeCounts[OBJTYPE_BITMAP] != 1)
        return false;
    CInterfacePtr<IUnknown, IID_IUnknown> item;
    void* first = selection->GetFirst();
    if (!first || FAILED(selection->GetItemObject(first, &item.m_p)) || !item) return false;
    CInterfacePtr<IMorObject, IID_IMorObject> object;
    if (FAILED(object = item.m_p) || !object) return false;
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    if (FAILED(m_pDocument->GetStyleTable(&styles.m_p)) || !styles) return false;

    DWORD size = 0;
    if (FAILED(object->GetDataSize(OBJREC_BITMAP, &size, FALSE)) || size < sizeof(tagMORTRANSPORTHEADER)) return false;
    found->record.assign(size, 0);
    auto* head = reinterpret_cast<tagMORTRANSPORTHEADER*>(found->record.data());
    if (FAILED(object->GetData(OBJREC_BITMAP, size, head, FALSE)) || head->cbSize > size) return false;
    // The references must lie inside what was read.
    const size_t refs = head->nRefs;
    if (refs && (head->dwRefIds > size || head->dwRefSlots > size || (size - head->dwRefIds) / 4 < refs ||
                 (size - head->dwRefSlots) / 4 < refs))
        return false;
    for (size_t i = 0; i < refs; ++i) {
        DWORD slot = 0;
        std::memcpy(&slot, found->record.data() + head->dwRefSlots + 4 * i, 4);
        if (slot != STYLEKIND_BITMAP) continue;
        LONG id = -1;
        found->idOffset = head->dwRefIds + 4 * i;
        std::memcpy(&id, found->record.data() + found->idOffset, 4);
        CInterfacePtr<IMorStyle, IID_IMorStyle> style;
        if (FAILED(styles->GetStyle(id, reinterpret_cast<void**>(&style.m_p), IID_IMorStyle)) || !style) return false;
        // The style writes its 16-bit image handle where the argument points.
        WORD image = 0;
        if (FAILED(style->GetData(reinterpret_cast<void**>(&image)))) return false;
        found->image = static_cast<short>(image);
        return found->image != 0;
    }
    return false;
}

void CMainTool::PutBitmapBack(SelectedBitmap& bitmap, short image, UINT undoString)
{
    if (!image) return;
    CInterfacePtr<IMorSelection, IID_IMorSelection> selection;
    tagMORSELECTIONINFO* summary = nullptr;
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    void* context = nullptr;
    if (FAILED(m_pDocument->GetSelection(&selection.m_p)) || !selection || FAILED(selection->GetInfo(&summary)) ||
        !summary || FAILED(transfer = m_pDocument) || !transfer ||
        FAILED(transfer->CreateContextToDocument(&context))) {
        KBLDeleteImage(image);
        return;
    }
    RECT area = summary->rcOuterBounds;

    LONG style[9] = {36, static_cast<LONG>(kBitmapStyleKind), 0, 0, 0, 0, -1, 0, static_cast<LONG>(image)};
    transfer->TransferRecord(style, 0, context);
    // The document keeps its own copy.
    KBLDeleteImage(image);
    // A style the document did not take would leave the object without its picture.
    if (style[kStyleIdWord] == -1) {
        transfer->FreeTransferContext(context);
        return;
    }
    std::memcpy(bitmap.record.data() + bitmap.idOffset, &style[kStyleIdWord], 4);

    KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(undoString));
    transfer->TransferRecord(bitmap.record.data(), 1, context);
    KmfUndoStopTracking(m_pDocument);
    transfer->FreeTransferContext(context);

    if (SUCCEEDED(selection->GetInfo(&summary)) && summary) UniteArea(&area, summary->rcOuterBounds);
    if (!m_pView) return;
    int page = 0;
    m_pView->GetCurrentPage(&page);
    RedrawSelectionArea(area, page);
}

short CMainTool::BridgeCopy(SelectedBitmap* bitmap)
{
    if (!m_hBridge || !FindSelectedBitmap(bitmap)) return 0;
    return KBLColorConvert(bitmap->image, 24, 0, 1, 0, 0, nullptr);
}

// ---- the four operations ---------------------------------------------------------

void CMainTool::ApplyBitmapEffect(int code)
{
    SelectedBitmap bitmap;
    if (!FindSelectedBitmap(&bitmap)) return;
    const short image = KBLBitmapEffect(KmfGetMainframeHwndExt(), bitmap.image, code, 0, nullptr);
    PutBitmapBack(bitmap, image, kUndoBitmapEffect);
}

void CMainTool::EditBitmapTransparency()
{
    SelectedBitmap bitmap;
    if (!FindSelectedBitmap(&bitmap)) return;
    PutBitmapBack(bitmap, RunImageDialog(bitmap.image, kTransparencyIn, kTransparencyRun, kTransparencyOut),
                  kUndoBitmapTransparency);
}

void CMainTool::AutoEnhanceBitmap()
{
    SelectedBitmap bitmap;
    const short copy = BridgeCopy(&bitmap);
    if (!copy) return;
    // The library's sizes are ints: a picture wider than 32767 pixels keeps its size.
    tagBRIDGEIMAGE picture{KBLWidth(copy), KBLHeight(copy), KBLGetBits(copy)};
    if (!picture.bits || !m_bridge.autoEnhance || !callAutoEnhance(m_bridge, &picture)) {
        KBLDeleteImage(copy);
        return;
    }
    PutBitmapBack(bitmap, copy, kUndoBridgeImage);
}

void CMainTool::EnhanceBitmapInDialog()
{
    SelectedBitmap bitmap;
    const short copy = BridgeCopy(&bitmap);
    if (!copy) return;
    const short image = RunImageDialog(copy, kEnhanceIn, kEnhanceRun, kEnhanceOut);
    // A dialog that answers with the copy itself hands it over.
    if (image != copy) KBLDeleteImage(copy);
    PutBitmapBack(bitmap, image, kUndoBridgeImage);
}
