// The text edit tool.
#include "kedit/text_edit_tool.h"

#include "kedit/curve_edit_tool.h"
#include "kedit/text_editor_tool.h"
#include "kedit/text_on_path_tool.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/poly_draw.h"
#include "kmf/guids.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "win/gdi.h"

#include <new>

namespace {
// Shows a text object for editing by running one of three sub-tools, picked by the value of a
// document item: the in-place editor, the text-on-path tool or the curve tool. OnInit loads the
// object's outline into m_path, starts the sub-tool through ChooseSubTool and switches the context
// page. A later change of the item comes through OnCommand and swaps the sub-tool. The tool itself
// draws only in mode 2, where it shows the outline.
constexpr int kTextModeItem = 64;
constexpr int kTextPage = 3;
} // namespace

CTextEditTool::CTextEditTool() = default;

CTextEditTool::~CTextEditTool()
{
    if (m_pSubToolObject) m_pSubToolObject->Release();
}

void CTextEditTool::RemoveSubTool()
{
    // By the tool, not by its node: a sub-tool that left the host by itself
    // is not found and nothing happens.
    if (IMorTool* tool = m_pSubToolObject) {
        // The member is cleared before the host is called, so a nested call during the removal
        // finds nothing to remove a second time.
        m_pSubToolObject = nullptr;
        if (m_pToolHost) m_pToolHost->RemoveToolByKey(tool);
        tool->Release();
    }
    m_pSubTool = nullptr;
}

HRESULT CTextEditTool::OnInit(HWND mainWindow)
{
    HRESULT hr = CEditToolBase::OnInit(mainWindow);
    if (FAILED(hr)) return hr;
    m_nRow = DocumentRow();
    if (m_nRow == -1) return E_FAIL;
    hr = OnObjectChanged(FALSE);
    if (FAILED(hr)) return hr;
    hr = ChooseSubTool(FALSE);
    if (FAILED(hr)) return hr;
    hr = m_pUIManager->ExecuteItem(m_nRow, EDITITEM_CONTEXT_PAGE, kTextPage, 1);
    return FAILED(hr) ? hr : 0;
}

HRESULT CTextEditTool::OnObjectChanged(BOOL redrawMarks)
{
    // The marks are drawn by xor from m_path, so they must be hidden while the old path is still
    // there.
    if (redrawMarks) HideToolMarks();
    m_path.clear();
    DWORD size = 0;
    HRESULT hr = m_pObject ? m_pObject->GetDataSize(OBJREC_OUTLINE, &size, TRUE) : E_UNEXPECTED;
    if (SUCCEEDED(hr) && size >= sizeof(tagMOROUTLINERECORD)) {
        std::vector<DWORD> buffer;
        try {
            // The size is rounded up to whole DWORDs, which also keeps the record aligned: 10
            // bytes take 3 elements.
            buffer.assign((size + 3) / 4, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        hr = m_pObject->GetData(OBJREC_OUTLINE, size, reinterpret_cast<tagMORTRANSPORTHEADER*>(buffer.data()), TRUE);
        // The path is set only after a complete read. After a failed read, or with a record too
        // short for the outline header, it stays empty and OnDrawMarks draws nothing.
        if (SUCCEEDED(hr)) m_path.swap(buffer);
    }
    if (redrawMarks) ShowToolMarks();
    return FAILED(hr) ? hr : 0;
}

HRESULT CTextEditTool::ChooseSubTool(BOOL redraw)
{
    const int wanted = static_cast<int>(DocumentItemValue(kTextModeItem));
    void* listed = nullptr;
    // A sub-tool can leave the host by itself. It is forgotten here, or the next test would take
    // it for still running.
    if (m_pSubToolObject && m_pToolHost->FindTool(m_pSubToolObject, &listed) != S_OK) RemoveSubTool();
    // After a failed start m_pSubTool is null, so the same mode is tried again instead of being
    // taken as already active.
    if (m_pSubTool && wanted == m_nMode) return 0;
    RemoveSubTool();
    IMorTool* tool = nullptr;
    switch (wanted) {
    case 0:
        if (auto* editor = new (std::nothrow) CTextEditorTool)
            editor->QueryInterface(IID_IMorTool, reinterpret_cast<void**>(&tool));
        else
            return E_OUTOFMEMORY;
        break;
    case 1:
        if (auto* frame = new (std::nothrow) CTextOnPathTool)
            frame->QueryInterface(IID_IMorTool, reinterpret_cast<void**>(&tool));
        else
            return E_OUTOFMEMORY;
        break;
    case 2:
        if (auto* curve = new (std::nothrow) CCurveEditTool(1))
            curve->QueryInterface(IID_IMorTool, reinterpret_cast<void**>(&tool));
        else
            return E_OUTOFMEMORY;
        break;
    default: break;
    }
    if (tool) {
        void* position = nullptr;
        m_pToolHost->GetCurrentValue(&position);
        void* node = nullptr;
        const HRESULT hr = m_pToolHost->StartTool(tool, &GUID_NULL, nullptr, position, TRUE, &node);
        if (FAILED(hr)) {
            // The host keeps a tool whose start failed listed: it is taken off.
            if (node && node != position) m_pToolHost->RemoveToolByKey(tool);
            tool->Release();
            return hr;
        }
        m_pSubTool = node;
        m_pSubToolObject = tool; // the reference taken at its creation
    }
    // OnDrawMarks depends on m_nMode, so the mode changes between hiding and showing. Going from 2
    // to 0, the outline is hidden while the mode is still 2, and nothing is drawn after it.
    if (redraw) HideToolMarks();
    m_nMode = wanted;
    if (redraw) ShowToolMarks();
    return 0;
}

HRESULT CTextEditTool::OnCommand(IUnknown* document, IMorView* view, IMorUIManager* ui, int group, int item)
{
    // If the switch fails, the command goes on to the base class.
    if (item == kTextModeItem && IsDocumentCommand(ui, group) && ChooseSubTool(TRUE) == 0) return 0;
    return CEditToolBase::OnCommand(document, view, ui, group, item);
}

void CTextEditTool::OnDrawMarks(IMorView* view, IMorMapper* mapper, HDC dc)
{
    if (!dc || !mapper || m_nMode != 2 || m_path.empty() || !ShowsEditedPage(view)) return;
    const auto* head = reinterpret_cast<const tagMORTRANSPORTHEADER*>(m_path.data());
    const auto* pack = reinterpret_cast<const tagMEGAPACK*>(reinterpret_cast<const BYTE*>(m_path.data()) +
                                                            sizeof(tagMOROUTLINERECORD));
    // The pack follows the outline header, so its allowed size is the record's size less that
    // header.
    if (head->cbSize < sizeof(tagMOROUTLINERECORD) + sizeof(tagMEGAPACK) ||
        !mpplMegaPackValidateBlock(pack, head->cbSize - sizeof(tagMOROUTLINERECORD)))
        return;
    // The mapper changes the points in place. Working on a duplicate keeps m_path in document
    // coordinates for the next drawing.
    tagMEGAPACK* copy = mpplMegaPackDuplicate(pack);
    if (!copy) return;
    {
        ktools::CXorScope mix(dc, GetStockObject(BLACK_PEN), GetStockObject(NULL_BRUSH));
        CMegaPackView lines(copy);
        if (lines.ok()) {
            mapper->MapMegalineInPlace(lines.get(), nullptr, nullptr, 0);
            MegaPPLineToHDC(dc, lines.get(), 0, 0);
        }
    }
    mpplMegaPackFree(copy);
}

HRESULT CTextEditTool::FinishDrag(IMorMapper*, const POINT*, const POINT*)
{
    return 1;
}
