// The plug-in's COM objects: the class factory of its one class and the tool
// add-in that offers the bar-code tool as one standard shape.
#pragma once

#include "kmf/interfaces/tool_addin.h"

// IUnknown of a tool add-in, run in the plug-in's module state; the
// add-in's own operations are left to the derived class.
class CToolAddInImpl : public IMorToolAddIn {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    virtual ~CToolAddInImpl() = default;

protected:
    CToolAddInImpl() = default;

private:
    LONG m_cRef = 0;
};

class CBarCodeAddIn final : public CToolAddInImpl {
public:
    CBarCodeAddIn();
    ~CBarCodeAddIn() override;

    STDMETHODIMP Init(IMorNotificationService* service, int* outValue, int* decline) override;
    STDMETHODIMP Done(IMorNotificationService* service) override;
    STDMETHODIMP SetShortcutTable(IUnknown* table) override;
    STDMETHODIMP CreateTools(IUnknown* host, int* outValue) override;
    STDMETHODIMP_(int) GetStdShapeToolCount() override;
    STDMETHODIMP GetStdShapeToolInfo(int index, HBITMAP* bitmap, const char** name) override;
    STDMETHODIMP GetStdShapeIndex(int* index, REFCLSID shape) override;
    STDMETHODIMP StartStdShapeCreateTool(IUnknown* host, int index, LONG_PTR position, LONG_PTR after,
                                         int* outValue) override;
    STDMETHODIMP_(int) GetToolsMenuCount() override;
    STDMETHODIMP GetToolsMenuInfo(int index, const char** text, int* state) override;
    STDMETHODIMP StartToolsMenu(int index) override;
};

class CBarCodeClassFactory final : public IClassFactory {
public:
    explicit CBarCodeClassFactory(REFCLSID clsid);
    ~CBarCodeClassFactory();
    CBarCodeClassFactory(const CBarCodeClassFactory&) = delete;
    CBarCodeClassFactory& operator=(const CBarCodeClassFactory&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    LONG m_cRef;
    CLSID m_clsid;
};
