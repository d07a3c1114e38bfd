// An in-process server for the embedding tests: a document of shapes that a
// container embeds and edits in place, with an in-place frame that docks a
// toolbar in the container's frame and has a resize bar, and its own
// application object and resources (module state).
#include "ole_ids.h"
#include "ole_test_server.h"

#include "mfc/gdiobj.h"
#include "mfc/mdi.h"
#include "mfc/olefactory.h"
#include "mfc/olesvr.h"
#include "win/gdi.h"
#include "win/guid.h"
#include "win/registry.h"
#include "win/module.h"

#include <string>

// Serves two embeddable document classes, shapes and sketches, from one library. The exported
// entry points first call Start(), where needed, to build the document templates and connect each
// to its class id; a request for a class then leads through its template to a document, which
// makes its embedded item on demand. Every entry point that calls the framework switches to this
// library's module state first, so that its own application object and resources are used. Two
// globals let the tests see inside.
AFX_DEFINE_MODULE_STATE()

namespace {

class CShapeDoc;

class CShapeItem : public CDocObjectServerItem {
public:
    explicit CShapeItem(CShapeDoc* doc);
    // Fills the whole extent passed in rSize with red, whatever the document holds.
    BOOL OnDraw(CDC* pDC, CSize& rSize) override
    {
        HBRUSH brush = ::CreateSolidBrush(RGB(200, 40, 40));
        const RECT r{0, 0, rSize.cx, rSize.cy};
        ::FillRect(pDC->m_hDC, &r, brush);
        ::DeleteObject(brush);
        return TRUE;
    }
};

class CShapeDoc : public COleServerDoc {
    DECLARE_DYNCREATE(CShapeDoc)
public:
    // Each live document holds one lock, released in the destructor, so the library does not
    // report itself unloadable while a document exists.
    CShapeDoc()
    {
        EnableAutomation();
        AfxOleLockApp();
    }
    ~CShapeDoc() override { AfxOleUnlockApp(); }
    COleServerItem* OnGetEmbeddedItem() override { return new CShapeItem(this); }
    // The data is the raw bytes of one int. A short read sets the count to -1, which tells a
    // failed load from a document with no stamps.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar.Write(&m_stamps, sizeof m_stamps);
        else if (ar.Read(&m_stamps, sizeof m_stamps) != sizeof m_stamps)
            m_stamps = -1;
    }
    int m_stamps = 0;

protected:
    // Counts twice: m_stamps belongs to this document and is saved with it, g_serverCommands runs
    // on across all documents for the tests.
    void OnStamp()
    {
        ++m_stamps;
        ++kvoletest::g_serverCommands;
    }
    DECLARE_MESSAGE_MAP()
};

// TRUE makes the item delete itself once it is no longer needed.
CShapeItem::CShapeItem(CShapeDoc* doc) : CDocObjectServerItem(doc, TRUE) {}

IMPLEMENT_DYNCREATE(CShapeDoc, COleServerDoc)
BEGIN_MESSAGE_MAP(CShapeDoc, COleServerDoc)
ON_COMMAND(ID_SRV_EDIT_CMD, OnStamp)
END_MESSAGE_MAP()

// The second class: the same data, drawn green with a shade per stamp.
class CSketchItem : public CDocObjectServerItem {
public:
    explicit CSketchItem(CShapeDoc* doc) : CDocObjectServerItem(doc, TRUE), m_doc(doc) {}
    BOOL OnDraw(CDC* pDC, CSize& rSize) override
    {
        // Three stamps give a blue value of 40 + 10 * 3 = 70, so a picture shows whether the count
        // was loaded.
        HBRUSH brush = ::CreateSolidBrush(RGB(40, 160, 40 + 10 * m_doc->m_stamps));
        const RECT r{0, 0, rSize.cx, rSize.cy};
        ::FillRect(pDC->m_hDC, &r, brush);
        ::DeleteObject(brush);
        return TRUE;
    }

private:
    CShapeDoc* m_doc;
};

// Inherits the serialization and command map of CShapeDoc, so it reads a shape's data unchanged;
// only the embedded item differs.
class CSketchDoc : public CShapeDoc {
    DECLARE_DYNCREATE(CSketchDoc)
public:
    COleServerItem* OnGetEmbeddedItem() override { return new CSketchItem(this); }
};
IMPLEMENT_DYNCREATE(CSketchDoc, CShapeDoc)

class CShapeView : public CView {
    DECLARE_DYNCREATE(CShapeView)
public:
    void OnDraw(HDC hdc) override
    {
        RECT r;
        ::GetClientRect(m_hWnd, &r);
        HBRUSH brush = ::CreateSolidBrush(RGB(40, 90, 200));
        ::FillRect(hdc, &r, brush);
        ::DeleteObject(brush);
    }
};
IMPLEMENT_DYNCREATE(CShapeView, CView)

class CShapeFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CShapeFrame)
};
IMPLEMENT_DYNCREATE(CShapeFrame, CMDIChildWnd)

class CShapeIPFrame : public COleIPFrameWnd {
    DECLARE_DYNCREATE(CShapeIPFrame)
public:
    // pWndFrame is the container's frame: the toolbar becomes its child window, though the C++
    // object is a member of this in-place frame.
    BOOL OnCreateControlBars(CFrameWnd* pWndFrame, CFrameWnd*) override
    {
        if (!m_toolBar.CreateEx(pWndFrame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_LEFT, CRect(), ID_SRV_TOOLBAR) ||
            !m_toolBar.LoadToolBar(IDR_SRV_TOOLBAR))
            return FALSE;
        // Docking has to be enabled on both the bar and the frame before DockControlBar can place
        // it.
        m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
        pWndFrame->EnableDocking(CBRS_ALIGN_ANY);
        pWndFrame->DockControlBar(&m_toolBar, AFX_IDW_DOCKBAR_LEFT);
        kvoletest::g_serverToolBar = m_toolBar.m_hWnd;
        return TRUE;
    }

protected:
    // The base runs first because the resize bar needs a finished parent; returning -1 makes the
    // window's creation fail.
    int OnCreate(LPCREATESTRUCTA lpcs)
    {
        if (COleIPFrameWnd::OnCreate(lpcs) == -1) return -1;
        if (!m_resizeBar.Create(this)) return -1;
        return 0;
    }
    DECLARE_MESSAGE_MAP()

private:
    CToolBar m_toolBar;
    COleResizeBar m_resizeBar;
};
IMPLEMENT_DYNCREATE(CShapeIPFrame, COleIPFrameWnd)
BEGIN_MESSAGE_MAP(CShapeIPFrame, COleIPFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

class CServerApp : public CWinApp {
public:
    CServerApp() : CWinApp("Shape Server", AfxGetStaticModuleState()) {}

    // What a program's InitInstance does for its objects.
    void Start()
    {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        // Start() is called from more than one export, and this keeps the templates from being
        // added a second time.
        if (m_template) return;
        // Loaded before the templates are made, since they refer to resources by id.
        AfxGetStaticModuleState()->m_hCurrentResourceHandle = ::LoadLibraryA(KV_TEST_LIB_DIR "/KvOleSrvRes.dll");
        m_template = new CMultiDocTemplate(IDR_SRV, RUNTIME_CLASS(CShapeDoc), RUNTIME_CLASS(CShapeFrame),
                                           RUNTIME_CLASS(CShapeView));
        m_template->SetServerInfo(IDR_SRV_EMBED, IDR_SRV_INPLACE, RUNTIME_CLASS(CShapeIPFrame));
        // The application owns the template from here on.
        AddDocTemplate(m_template);
        m_server.ConnectTemplate(kvoletest::CLSID_TestShape, m_template, FALSE);
        m_sketchTemplate = new CMultiDocTemplate(IDR_SRV_SKETCH, RUNTIME_CLASS(CSketchDoc), RUNTIME_CLASS(CShapeFrame),
                                                 RUNTIME_CLASS(CShapeView));
        m_sketchTemplate->SetServerInfo(IDR_SRV_EMBED, IDR_SRV_INPLACE, RUNTIME_CLASS(CShapeIPFrame));
        AddDocTemplate(m_sketchTemplate);
        m_sketchServer.ConnectTemplate(kvoletest::CLSID_TestSketch, m_sketchTemplate, FALSE);
    }

    CMultiDocTemplate* m_template = nullptr;
    CMultiDocTemplate* m_sketchTemplate = nullptr;
    COleTemplateServer m_server;
    COleTemplateServer m_sketchServer;
};

CServerApp& serverApp()
{
    // Built on first use and not deleted, so it lasts as long as the process needs it.
    static CServerApp* app = [] {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        return new CServerApp;
    }();
    return *app;
}

} // namespace

namespace kvoletest {
int g_serverCommands = 0;
HWND g_serverToolBar = nullptr;
} // namespace kvoletest

extern "C" KV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    // The class factories get their templates in Start(), so it must come before the lookup. Its
    // state switch ends when it returns, which is why the next line makes another.
    serverApp().Start();
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllGetClassObject(rclsid, riid, ppv);
}

extern "C" KV_EXPORT HRESULT DllCanUnloadNow()
{
    // Selects this library's own lock count, the one its documents raise and lower.
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxDllCanUnloadNow();
}

extern "C" KV_EXPORT HRESULT DllRegisterServer()
{
    // Registration walks the connected factories, so Start() has to run here too.
    serverApp().Start();
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!COleObjectFactory::UpdateRegistryAll(TRUE)) return E_FAIL;
    // Sketches read shapes: their objects can take a shape's data over.
    const std::string key = "CLSID\\" + kvGuidToString(kvoletest::CLSID_TestSketch) + "\\Conversion\\Readable\\Main";
    const char formats[] = "Kavren.TestShape";
    // The length leaves out the terminator: sizeof gives 17 and 16 is passed.
    return ::RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, formats, sizeof formats - 1) == ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

// Lets a test that loaded the library at run time read the counter through an export.
extern "C" KV_EXPORT int KvOleTestServerCommands()
{
    return kvoletest::g_serverCommands;
}

extern "C" KV_EXPORT HWND KvOleTestServerToolBar()
{
    return kvoletest::g_serverToolBar;
}
