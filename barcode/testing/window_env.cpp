// The one application object of the window tests, over the bar-code
// library's resources.
#include "window_util.h"
#include "kv_test_scratch.h"

#include "barcode/bc_preview_control.h"
#include "barcode/ui/dialog_base.h"

#include <cstdlib>
#include <unistd.h>

namespace bcuiwin {

namespace {

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("Bar Code Test") {}
};

} // namespace

HINSTANCE Resources()
{
    // Loaded on the first call and kept, so every caller gets the same handle.
    static HINSTANCE h = ::LoadLibraryA("KBarCodeRes.dll");
    return h;
}

void Setup()
{
    // The static initialiser runs the body once, however many tests call Setup.
    static bool done = [] {
        // mkdtemp replaces the X characters in place, so it needs this writable string.
        std::string tmpl = (KvTestScratch() / "kv-bcui-win-XXXXXX").string();
        const char* d = ::mkdtemp(tmpl.data());
        const std::string dir = d ? d : "/tmp";
        ::setenv("KAVREN_REGISTRY", (dir + "/registry.db").c_str(), 1);
        ::setenv("KAVREN_PROFILE_DIR", dir.c_str(), 1);
        new TestApp;
        // Set before RegisterPreviewClass, which registers the class under this instance.
        AfxSetResourceHandle(Resources());
        InstallResourceStringLoader();
        RegisterPreviewClass();
        return true;
    }();
    (void)done;
}

std::string Res(UINT id)
{
    // Zeroed, so an id that is not found gives an empty string.
    char buf[256] = {};
    ::LoadStringA(Resources(), id, buf, sizeof buf);
    return buf;
}

} // namespace bcuiwin
