// The one application object of the multiple-document test program.
#include "mdi_test_app.h"

#include "win/module.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace mditest {

namespace {
class MdiApp : public CWinApp {
public:
    MdiApp() : CWinApp("MDI Test") {}
};
} // namespace

CWinApp& app()
{
    static MdiApp* a = [] {
        char tmpl[] = "/tmp/kvmfc-mdi-XXXXXX";
        if (const char* d = ::mkdtemp(tmpl)) {
            ::setenv("KAVREN_REGISTRY", (std::string(d) + "/registry.db").c_str(), 1);
            ::setenv("KAVREN_PROFILE_DIR", d, 1);
        }
        auto* p = new MdiApp;
        AfxSetResourceHandle(::LoadLibraryA(KV_TEST_LIB_DIR "/KvMfcMdiRes.dll"));
        return p;
    }();
    return *a;
}

} // namespace mditest
