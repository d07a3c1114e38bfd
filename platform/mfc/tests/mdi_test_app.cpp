// The one application object of the multiple-document test program.
#include "mdi_test_app.h"
#include "kv_test_scratch.h"

#include "mdi_ids.h"
#include "mfc_test_util.h"

#include "win/module.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace mditest {

namespace {
// Gives the tests one application object and a main frame. app() builds the object on its first
// call; openMainFrame() and closeMainFrame() both go through it, setting and clearing its main
// window pointer.
class MdiApp : public CWinApp {
public:
    MdiApp() : CWinApp("MDI Test") {}
};
} // namespace

CWinApp& app()
{
    static MdiApp* a = [] {
        std::string tmpl = (KvTestScratch() / "kvmfc-mdi-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so tmpl has to be writable; when it fails, both
        // variables keep their earlier values.
        if (const char* d = ::mkdtemp(tmpl.data())) {
            ::setenv("KAVREN_REGISTRY", (std::string(d) + "/registry.db").c_str(), 1);
            ::setenv("KAVREN_PROFILE_DIR", d, 1);
        }
        auto* p = new MdiApp;
        AfxSetResourceHandle(::LoadLibraryA(KV_TEST_LIB_DIR "/KvMfcMdiRes.dll"));
        return p;
    }();
    return *a;
}

CMDIFrameWnd* openMainFrame()
{
    auto* frame = new CMDIFrameWnd;
    if (!frame->LoadFrame(IDR_MDIFRAME)) return nullptr;
    app().m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 800, 600);
    frame->ShowWindow(SW_SHOW);
    mfctest::drain();
    return frame;
}

void closeMainFrame(CMDIFrameWnd* frame)
{
    app().CloseAllDocuments(FALSE);
    // Cleared before the frame goes, so the application never points at a destroyed window.
    app().m_pMainWnd = nullptr;
    if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
    mfctest::drain();
    // What the program's idle time does: wrappers made for foreign windows go.
    CWnd::DeleteTempMap();
}

} // namespace mditest
