// The frame's command group handler.
#include "frame_ui_callback.h"

#include "main_frame.h"

#include "kmf/guids.h"

#include <string>

namespace {

// The one copy that reads of the pane texts hand out.
std::string g_paneText;

} // namespace

HRESULT CFrameUICallback::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMorUIItemHandler) {
        *ppv = static_cast<IMorUIItemHandler*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CFrameUICallback::OnItemState(int, int item, DWORD value)
{
    if (item == 4) m_pFrame->ShowProgress((value & 8) != 0);
    return S_OK;
}

HRESULT CFrameUICallback::OnItemExecute(int, int item, LONG_PTR argument)
{
    switch (item) {
    case 0: return E_NOTIMPL;
    case 1:
    case 2:
    case 3: m_pFrame->SetPaneText(item, reinterpret_cast<const char*>(argument)); return S_OK;
    case 4: {
        // A positive value steps with painting; zero or a negative one steps
        // to its magnitude without.
        const int v = int(argument);
        return v >= 1 ? m_pFrame->StepProgress(float(v), TRUE, m_hCancel)
                      : m_pFrame->StepProgress(float(-v), FALSE, m_hCancel);
    }
    case 5: m_pFrame->SetProgressText(reinterpret_cast<const char*>(argument)); return S_OK;
    case 6: m_hCancel = reinterpret_cast<HANDLE>(argument); return S_OK;
    default: return E_INVALIDARG;
    }
}

HRESULT CFrameUICallback::OnItemQuery(int, int item, LONG_PTR argument)
{
    if (item == 0 || item == 4 || item == 5 || item == 6) return E_NOTIMPL;
    if (item < 1 || item > 3) return E_INVALIDARG;
    g_paneText = m_pFrame->PaneText(item).str();
    if (argument) *reinterpret_cast<const char**>(argument) = g_paneText.c_str();
    return S_OK;
}
