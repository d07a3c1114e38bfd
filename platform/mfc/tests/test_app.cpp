// The one application object of the framework test program.
#include "mfc_test_util.h"
#include "kv_test_scratch.h"

#include <cstdlib>
#include <unistd.h>

namespace mfctest {

BEGIN_MESSAGE_MAP(TestApp, CWinApp)
ON_COMMAND(ID_TEST_APP, OnTestApp)
ON_COMMAND(ID_TEST_CHAIN, OnTestChainApp)
END_MESSAGE_MAP()

const std::string& scratch()
{
    static std::string dir = [] {
        std::string tmpl = (KvTestScratch() / "kvmfc-test-XXXXXX").string();
        const char* d = ::mkdtemp(tmpl.data());
        std::string s = d ? d : "/tmp";
        // Before anything opens the registry or a profile.
        ::setenv("KAVREN_REGISTRY", (s + "/registry.db").c_str(), 1);
        ::setenv("KAVREN_PROFILE_DIR", s.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (s + "/cache").c_str(), 1);
        return s;
    }();
    return dir;
}

TestApp& app()
{
    static TestApp* a = [] {
        scratch();
        auto* p = new TestApp;
        AfxSetResourceHandle(resources());
        return p;
    }();
    return *a;
}

} // namespace mfctest
