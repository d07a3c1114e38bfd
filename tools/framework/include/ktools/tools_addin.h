// CToolsAddIn: the tools library's tool add-in. Every tool host it is asked
// for gets the main tool and the zoom tool; it offers the ten standard shapes
// of the toolbox and no Tools-menu entries.
#pragma once

#include "kmf/interfaces/tool_addin.h"

// The standard-shape start record a shape's creation tool receives with
// event 19.
struct tagSTDSHAPESTARTDATA {
    DWORD cbSize; // 28
    DWORD dwVersion;
    GUID type;
    LONG nShape;
};

namespace ktools {
constexpr int kStdShapeCount = 10;
// The type GUID of tagSTDSHAPESTARTDATA.
extern const GUID GUID_StdShapeStart;
} // namespace ktools

class CToolsAddIn final : public IMorToolAddIn {
public:
    CToolsAddIn();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Init(IMorNotificationService* service, int* outValue, int* decline) override;
    STDMETHODIMP Done(IMorNotificationService* service) override;
    STDMETHODIMP SetShortcutTable(IUnknown* table) override;
    // The host's current position goes in, and comes out naming the zoom
    // tool's node.
    STDMETHODIMP CreateTools(IUnknown* host, int* outValue) override;
    STDMETHODIMP_(int) GetStdShapeToolCount() override;
    STDMETHODIMP GetStdShapeToolInfo(int index, HBITMAP* bitmap, const char** name) override;
    STDMETHODIMP GetStdShapeIndex(int* index, REFCLSID shape) override;
    STDMETHODIMP StartStdShapeCreateTool(IUnknown* host, int index, LONG_PTR position, LONG_PTR after,
                                         int* outValue) override;
    STDMETHODIMP_(int) GetToolsMenuCount() override;
    STDMETHODIMP GetToolsMenuInfo(int index, const char** text, int* state) override;
    STDMETHODIMP StartToolsMenu(int index) override;

private:
    ~CToolsAddIn() = default;
    LONG m_cRef;
};
