// A shared library with its own application object and resource library,
// for the module-state tests: its export reads strings from its own
// resources, and the caller's state returns after it, also on an exception.
#include "framework_ids.h"
#include "mfc/app.h"
#include "win/module.h"

#include <cstdio>
#include <stdexcept>

AFX_DEFINE_MODULE_STATE()

namespace {

class CLibraryApp : public CWinApp {
public:
    CLibraryApp() : CWinApp("Test Library", AfxGetStaticModuleState())
    {
        AfxGetStaticModuleState()->m_hCurrentResourceHandle = ::LoadLibraryA(KV_TEST_LIB_DIR "/KvMfcLibRes.dll");
    }
};

CLibraryApp theLibraryApp;

} // namespace

// "<IDS_WHO of the current resources>/<current application's name>"; throws when asked to.
extern "C" KV_EXPORT void KvMfcLibWho(char* out, int size, int fail)
{
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CString who;
    who.LoadString(IDS_WHO);
    CWinApp* app = AfxGetApp();
    std::snprintf(out, size_t(size), "%s/%s", static_cast<const char*>(who), app ? app->m_pszAppName : "");
    if (fail) throw std::runtime_error("asked to fail");
}
