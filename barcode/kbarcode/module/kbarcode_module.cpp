// KBarCode.ktp: the bar-code plug-in library. Its application object loads
// the library's resources when the library is loaded; RunBarcodeDesk runs
// the stand-alone designer inside the library's own module state.
#include "plugin_entry.h"

#include "barcode/designer/designer_dlg.h"
#include "barcode/ui/dialog_base.h"

#include "kmf/runtime/res_loader.h"
#include "win/module.h"

AFX_DEFINE_MODULE_STATE()

extern "C" KV_EXPORT void RunBarcodeDesk(const char* file);

class CBarCodeApp : public CWinApp {
public:
    CBarCodeApp() : CWinApp("KBarCode", AfxGetStaticModuleState())
    {
        // The resources lie beside the library, whichever program loaded it.
        resSetBaseModule(kvModuleFromAddress(reinterpret_cast<const void*>(&RunBarcodeDesk)));
        if (SUCCEEDED(resInitFromName("KBarCodeRes", &m_resources)) && m_resources)
            AfxGetStaticModuleState()->m_hCurrentResourceHandle = m_resources;
    }
    ~CBarCodeApp() override
    {
        if (m_resources) resDone(m_resources);
    }
    CBarCodeApp(const CBarCodeApp&) = delete;
    CBarCodeApp& operator=(const CBarCodeApp&) = delete;

    HINSTANCE Resources() const { return m_resources; }

private:
    HINSTANCE m_resources = nullptr;
};

namespace {
CBarCodeApp theBarCodeApp;
} // namespace

HINSTANCE BarCodeResources()
{
    return theBarCodeApp.Resources();
}

extern "C" KV_EXPORT void RunBarcodeDesk(const char* file)
{
    CPluginEntry entry;
    if (!theBarCodeApp.Resources()) return;
    InstallResourceStringLoader();
    RunDesigner(file);
}
