// The tools add-in: the permanent tools of every host and the toolbox's
// standard shapes.
#include "ktools/tools_addin.h"

#include "kmf/guids.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "ktools/main_tool.h"
#include "ktools/std_shape_tool.h"
#include "ktools/zoom_tool.h"
#include "win/commctrl.h"
#include "win/interlocked.h"

#include <new>

namespace ktools {
const GUID GUID_StdShapeStart = {0x99252FE1, 0x6F38, 0x11D2, {0xAE, 0xF3, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
} // namespace ktools

namespace {

// The object class that no core class bears but that names the triangle.
const GUID kTriangleClass = {0x1BE7FFD4, 0xDC7B, 0x11D2, {0x94, 0xBC, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};

struct StdShape {
    int bitmap;
    const CLSID* objectClass;
};
const StdShape kStdShapes[ktools::kStdShapeCount] = {
    {1085, &CLSID_CRectObject},    {1086, &CLSID_CRectObject}, {1083, &CLSID_CEllipseObject},
    {1082, &CLSID_CEllipseObject}, {1084, &CLSID_CStarObject}, {1091, &CLSID_CStarObject},
    {1087, &CLSID_CStarObject},    {1088, &CLSID_CStarObject}, {1089, &CLSID_CStarObject},
    {1090, &CLSID_CStarObject},
};

// Starts the tool after the node in *position and moves *position to its
// node. The host holds its own reference.
HRESULT StartAfter(IMorToolHost* host, CToolBase* tool, void** position)
{
    if (!tool) return E_OUTOFMEMORY;
    tool->AddRef();
    const HRESULT hr = host->StartTool(tool, &GUID_NULL, nullptr, *position, TRUE, position);
    tool->Release();
    return hr;
}

} // namespace

CToolsAddIn::CToolsAddIn() : m_cRef(0) {}

STDMETHODIMP CToolsAddIn::QueryInterface(REFIID iid, void** out)
{
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMorToolAddIn) {
        *out = static_cast<IMorToolAddIn*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CToolsAddIn::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CToolsAddIn::Release()
{
    const LONG left = InterlockedDecrement(&m_cRef);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

STDMETHODIMP CToolsAddIn::Init(IMorNotificationService*, int* outValue, int* decline)
{
    if (outValue) *outValue = 0;
    if (decline) *decline = 0;
    return S_OK;
}

STDMETHODIMP CToolsAddIn::Done(IMorNotificationService*)
{
    return S_OK;
}

STDMETHODIMP CToolsAddIn::SetShortcutTable(IUnknown*)
{
    return S_OK;
}

// The position word cannot hold a list node; the node travels as the host's
// current position, which a start with an out node moves on.
STDMETHODIMP CToolsAddIn::CreateTools(IUnknown* host, int* outValue)
{
    if (!host || !outValue) return E_INVALIDARG;
    CInterfacePtr<IMorToolHost, IID_IMorToolHost> toolHost;
    HRESULT hr = (toolHost = host);
    if (FAILED(hr)) return hr;
    if (!toolHost) return E_NOINTERFACE;
    void* position = nullptr;
    toolHost->GetCurrentValue(&position);
    hr = StartAfter(toolHost, new (std::nothrow) CMainTool, &position);
    if (FAILED(hr)) return hr;
    return StartAfter(toolHost, new (std::nothrow) CZoomTool, &position);
}

STDMETHODIMP_(int) CToolsAddIn::GetStdShapeToolCount()
{
    return ktools::kStdShapeCount;
}

STDMETHODIMP CToolsAddIn::GetStdShapeToolInfo(int index, HBITMAP* bitmap, const char** name)
{
    if (index < 0 || index >= ktools::kStdShapeCount) return E_INVALIDARG;
    if (bitmap) *bitmap = CreateMappedBitmap(KmfGetResourceInstExt(), kStdShapes[index].bitmap, 0, nullptr, 0);
    if (name) *name = nullptr;
    return S_OK;
}

STDMETHODIMP CToolsAddIn::GetStdShapeIndex(int* index, REFCLSID shape)
{
    if (!index) return E_INVALIDARG;
    if (shape == CLSID_CRectObject)
        *index = 0;
    else if (shape == CLSID_CEllipseObject)
        *index = 2;
    else if (shape == CLSID_CStarObject)
        *index = 5;
    else if (shape == kTriangleClass)
        *index = 4;
    else
        return S_FALSE;
    return S_OK;
}

// The start record lives for the start only: the tool takes the index from
// it with event 19. The out word cannot hold a list node and is left alone.
STDMETHODIMP CToolsAddIn::StartStdShapeCreateTool(IUnknown* host, int index, LONG_PTR position, LONG_PTR after, int*)
{
    if (index < 0 || index >= ktools::kStdShapeCount) return E_INVALIDARG;
    CInterfacePtr<IMorToolHost, IID_IMorToolHost> toolHost;
    if (FAILED(toolHost = host) || !toolHost) return E_NOINTERFACE;
    auto* tool = new (std::nothrow) CStdShapeTool;
    if (!tool) return E_OUTOFMEMORY;
    tagSTDSHAPESTARTDATA start{sizeof(tagSTDSHAPESTARTDATA), 1, ktools::GUID_StdShapeStart, index};
    tool->AddRef();
    const HRESULT hr = toolHost->StartTool(tool, kStdShapes[index].objectClass, &start,
                                           reinterpret_cast<void*>(position), static_cast<BOOL>(after), nullptr);
    tool->Release();
    return hr;
}

STDMETHODIMP_(int) CToolsAddIn::GetToolsMenuCount()
{
    return 0;
}

STDMETHODIMP CToolsAddIn::GetToolsMenuInfo(int, const char**, int*)
{
    return E_INVALIDARG;
}

STDMETHODIMP CToolsAddIn::StartToolsMenu(int)
{
    return E_INVALIDARG;
}
