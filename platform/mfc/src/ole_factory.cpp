// The start of the object libraries, the lock of a module's objects in use,
// and class objects: registered in the process, handed out by a shared
// library's DllGetClassObject, and written into the class registry.
#include "ole_part.h"

#include "mfc/olefactory.h"

#include <unistd.h>
#include "mfc/olesvr.h"
#include "win/guid.h"
#include "win/interlocked.h"
#include "win/module.h"
#include "win/registry.h"

#include <string>

// Makes a module's classes available to COM and counts the objects that keep the module in use.
// Factories link themselves into a list in the module state, and registration, the registry update
// and AfxDllGetClassObject walk that list. KvClassFactoryPart is the IClassFactory that callers
// see; it passes CreateInstance to OnCreateObject, which makes an object of a runtime class or, in
// COleTemplateServer, a new document. A template server joins the list only through
// ConnectTemplate.
IMPLEMENT_DYNAMIC(COleObjectFactory, CCmdTarget)
IMPLEMENT_DYNAMIC(COleTemplateServer, COleObjectFactory)

// ---- start and lock ------------------------------------------------------------------------------------------

BOOL AfxOleInit()
{
    // SUCCEEDED also accepts S_FALSE, the answer when this thread was already initialised.
    return SUCCEEDED(::OleInitialize(nullptr)) ? TRUE : FALSE;
}

void AfxOleLockApp()
{
    // Must be paired with AfxOleUnlockApp. The count is interlocked, so several threads may change
    // it at once.
    InterlockedIncrement(&AfxGetModuleState()->m_nObjectCount);
}

void AfxOleUnlockApp()
{
    AFX_MODULE_STATE* state = AfxGetModuleState();
    // Goes on only in the call that brings the count to exactly zero.
    if (InterlockedDecrement(&state->m_nObjectCount) != 0) return;
    // A program started for its objects has no window the person uses: it
    // ends with its last object.
    CWinApp* app = state->m_pCurrentWinApp;
    // A visible main window keeps the program running. WM_CLOSE is posted, not sent, so the
    // release that led here returns before the window closes.
    if (app && app->m_pMainWnd && app->m_pMainWnd->m_hWnd && !app->m_pMainWnd->IsWindowVisible())
        app->m_pMainWnd->PostMessage(WM_CLOSE);
}

BOOL AfxOleCanExitApp()
{
    return AfxGetModuleState()->m_nObjectCount <= 0;
}

// ---- the class object --------------------------------------------------------------------------------------------

struct KvClassFactoryPart final : kvfx::TargetPart<IClassFactory> {
    explicit KvClassFactoryPart(COleObjectFactory* factory) : TargetPart(factory), m_factory(factory) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override
    {
        KV_PART_PROLOGUE();
        if (!out) return E_POINTER;
        *out = nullptr;
        // Refused because the objects made here do not take an outer IUnknown.
        if (outer) return CLASS_E_NOAGGREGATION;
        CCmdTarget* object = m_factory->OnCreateObject();
        if (!object) return E_OUTOFMEMORY;
        // The maker's reference goes once the caller holds its own.
        const HRESULT hr = object->ExternalQueryInterface(riid, out);
        // If riid was refused, nobody else holds the object, and this release gives up the last
        // reference.
        object->ExternalRelease();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        KV_PART_PROLOGUE();
        // A lock counts like an object in use, so a client can keep the module loaded while it
        // holds no object.
        if (lock)
            AfxOleLockApp();
        else
            AfxOleUnlockApp();
        return S_OK;
    }

    COleObjectFactory* m_factory;
};

COleObjectFactory::COleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance,
                                     LPCSTR lpszProgID)
    : m_clsid(clsid), m_pRuntimeClass(pRuntimeClass), m_bMultiInstance(bMultiInstance),
      m_strProgID(lpszProgID ? lpszProgID : ""), m_pFactoryPart(new KvClassFactoryPart(this))
{
    // The factory outlives every reference to its class object.
    m_dwRef = 1;
    // A factory made without a class ID, as COleTemplateServer is, stays off the list until
    // ConnectTemplate. New factories go to the head, so walks meet the latest one first.
    if (clsid != CLSID{}) {
        m_pFactoryModuleState = AfxGetModuleState();
        m_pNextFactory = m_pFactoryModuleState->m_pFactoryFirst;
        m_pFactoryModuleState->m_pFactoryFirst = this;
    }
}

COleObjectFactory::~COleObjectFactory()
{
    // COM must give up its reference to the part before the part is deleted below.
    Revoke();
    // The walk goes over the links themselves, so removing the head needs no special case: *p is
    // then m_pFactoryFirst. A factory that was never linked has no module state and skips this.
    if (m_pFactoryModuleState)
        for (COleObjectFactory** p = &m_pFactoryModuleState->m_pFactoryFirst; *p; p = &(*p)->m_pNextFactory)
            if (*p == this) {
                *p = m_pNextFactory;
                break;
            }
    delete m_pFactoryPart;
}

CCmdTarget* COleObjectFactory::OnCreateObject()
{
    if (!m_pRuntimeClass) return nullptr;
    CObject* o = m_pRuntimeClass->CreateObject();
    auto* target = DYNAMIC_DOWNCAST(CCmdTarget, o);
    // An object of a class outside CCmdTarget cannot be handed out, so it is deleted instead of
    // leaked. Null passes through harmlessly.
    if (!target) delete o;
    return target;
}

HRESULT COleObjectFactory::GetClassObject(REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    // The caller receives a reference of its own and must release it.
    m_pFactoryPart->AddRef();
    *ppv = static_cast<IClassFactory*>(m_pFactoryPart);
    return S_OK;
}

IUnknown* COleObjectFactory::GetInterface(REFIID iid)
{
    // The same pointer that GetClassObject hands out, so both ways lead to one identity.
    if (iid == IID_IClassFactory || iid == IID_IUnknown) return static_cast<IClassFactory*>(m_pFactoryPart);
    return CCmdTarget::GetInterface(iid);
}

BOOL COleObjectFactory::Register()
{
    // A second call succeeds without registering again, which would overwrite the cookie that
    // Revoke needs.
    if (m_dwRegister) return TRUE;
    // In this process only: objects are never served to other processes.
    const HRESULT hr =
        ::CoRegisterClassObject(m_clsid, static_cast<IClassFactory*>(m_pFactoryPart), CLSCTX_INPROC_SERVER,
                                m_bMultiInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE, &m_dwRegister);
    // Zero is the mark for "not registered" that Register and Revoke test.
    if (FAILED(hr)) m_dwRegister = 0;
    return SUCCEEDED(hr);
}

void COleObjectFactory::Revoke()
{
    if (!m_dwRegister) return;
    ::CoRevokeClassObject(m_dwRegister);
    m_dwRegister = 0;
}

BOOL COleObjectFactory::RegisterAll()
{
    // One failure does not stop the walk: the remaining factories are still registered, and the
    // result is FALSE.
    BOOL ok = TRUE;
    for (COleObjectFactory* f = AfxGetModuleState()->m_pFactoryFirst; f; f = f->m_pNextFactory)
        if (!f->Register()) ok = FALSE;
    return ok;
}

void COleObjectFactory::RevokeAll()
{
    for (COleObjectFactory* f = AfxGetModuleState()->m_pFactoryFirst; f; f = f->m_pNextFactory) f->Revoke();
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL bRegister)
{
    BOOL ok = TRUE;
    for (COleObjectFactory* f = AfxGetModuleState()->m_pFactoryFirst; f; f = f->m_pNextFactory)
        if (!f->UpdateRegistry(bRegister)) ok = FALSE;
    return ok;
}

// An empty result makes UpdateRegistry write the entry of a program instead of that of a library.
CString COleObjectFactory::ModulePath() const
{
    // A program's factories serve from the program: no module to name.
    AFX_MODULE_STATE* state = m_pFactoryModuleState;
    if (!state || state == AfxGetAppModuleState()) return CString();
    // A library's own state lies in the library (AFX_DEFINE_MODULE_STATE).
    HMODULE module = state->m_hCurrentInstanceHandle ? state->m_hCurrentInstanceHandle : kvModuleFromAddress(state);
    char path[4096] = {};
    if (!module || !::GetModuleFileNameA(module, path, sizeof path)) return CString();
    return CString(path);
}

namespace {

// Creates the key or opens the existing one. A null name sets the key's default value, and a null
// value is written as an empty string.
bool setKeyValue(const std::string& key, const char* value, const char* name = nullptr)
{
    HKEY h = nullptr;
    if (::RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const std::string v = value ? value : "";
    // The size of a REG_SZ value includes the terminator, so "Apartment" is stored as 10 bytes.
    const LSTATUS rc =
        ::RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), DWORD(v.size() + 1));
    ::RegCloseKey(h);
    return rc == ERROR_SUCCESS;
}

// Compares lengths first, so a string shorter than the tail cannot match. Case is ignored, so
// "A.EXE" ends with ".exe".
bool endsWithNoCase(const CString& s, const char* tail)
{
    CString t(tail);
    return s.GetLength() >= t.GetLength() && s.Right(t.GetLength()).CompareNoCase(tail) == 0;
}

} // namespace

// Removing deletes whole trees and returns TRUE whatever the deletions report, so missing keys are
// no failure.
BOOL COleObjectFactory::UpdateRegistry(BOOL bRegister)
{
    const std::string clsidKey = "CLSID\\" + kvGuidToString(m_clsid);
    if (!bRegister) {
        ::RegDeleteTreeA(HKEY_CLASSES_ROOT, clsidKey.c_str());
        // An empty name does not denote a key of this class, so nothing may be deleted by it.
        if (!m_strProgID.IsEmpty()) ::RegDeleteTreeA(HKEY_CLASSES_ROOT, m_strProgID);
        return TRUE;
    }
    bool ok = true;
    if (!m_strProgID.IsEmpty()) {
        // setKeyValue stands left of && so that it still runs after an earlier failure; with ok
        // first, the later keys would be skipped.
        ok = setKeyValue(m_strProgID.str() + "\\CLSID", kvGuidToString(m_clsid).c_str()) && ok;
        ok = setKeyValue(clsidKey + "\\ProgID", m_strProgID) && ok;
    }
    // A library names itself for CoCreateInstance; a program's objects
    // come from the program, which other processes start (LocalServer32).
    const CString module = ModulePath();
    if (!module.IsEmpty() && !endsWithNoCase(module, ".exe")) {
        ok = setKeyValue(clsidKey + "\\InprocServer32", module) && ok;
        ok = setKeyValue(clsidKey + "\\InprocServer32", "Apartment", "ThreadingModel") && ok;
    } else if (module.IsEmpty()) {
        char program[4096] = {};
        // readlink adds no terminator. The zeroed buffer and the byte held back guarantee one,
        // even for a path of 4095 bytes.
        const ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
        if (n > 0) ok = setKeyValue(clsidKey + "\\LocalServer32", program) && ok;
    }
    return ok;
}

// ---- the template's class object ------------------------------------------------------------------------------

COleTemplateServer::COleTemplateServer() : COleObjectFactory(CLSID{}, nullptr, FALSE, nullptr) {}

void COleTemplateServer::ConnectTemplate(REFCLSID clsid, CDocTemplate* pDocTemplate, BOOL bMultiInstance)
{
    m_clsid = clsid;
    m_pDocTemplate = pDocTemplate;
    m_bMultiInstance = bMultiInstance;
    CString progId;
    if (pDocTemplate && pDocTemplate->GetDocString(progId, CDocTemplate::regFileTypeId)) m_strProgID = progId;
    // Links the factory only the first time. Linking it again while it is at the head would make
    // it its own successor, and walks of the list would not end.
    if (!m_pFactoryModuleState) {
        m_pFactoryModuleState = AfxGetModuleState();
        m_pNextFactory = m_pFactoryModuleState->m_pFactoryFirst;
        m_pFactoryModuleState->m_pFactoryFirst = this;
    }
}

CCmdTarget* COleTemplateServer::OnCreateObject()
{
    if (!m_pDocTemplate) return nullptr;
    CDocument* doc = m_pDocTemplate->CreateNewDocument();
    if (!doc) return nullptr;
    // Set before OnNewDocument, so the document already knows its class and its origin there.
    // Documents of other classes are returned without these marks.
    if (auto* server = DYNAMIC_DOWNCAST(COleServerDoc, doc)) {
        server->m_clsid = m_clsid;
        server->m_bFactoryMade = TRUE;
    }
    if (!doc->OnNewDocument()) {
        // Taken out of the template first, so the template is not left with a pointer to the
        // deleted document.
        m_pDocTemplate->RemoveDocument(doc);
        delete doc;
        return nullptr;
    }
    return doc;
}

BOOL COleTemplateServer::UpdateRegistry(BOOL bRegister)
{
    if (!COleObjectFactory::UpdateRegistry(bRegister)) return FALSE;
    // On removal the base class has already deleted the trees that hold the keys written below.
    if (!bRegister || m_strProgID.IsEmpty()) return TRUE;
    CString name;
    // Without a readable type name from the template, the ProgID is shown in its place.
    if (!m_pDocTemplate || !m_pDocTemplate->GetDocString(name, CDocTemplate::regFileTypeName) || name.IsEmpty())
        name = m_strProgID;
    const std::string clsidKey = "CLSID\\" + kvGuidToString(m_clsid);
    bool ok = setKeyValue(m_strProgID.str(), name);
    // Insertable is a marker: the presence of the key counts, so its value stays empty.
    ok = setKeyValue(m_strProgID.str() + "\\Insertable", "") && ok;
    ok = setKeyValue(clsidKey, name) && ok;
    ok = setKeyValue(clsidKey + "\\Insertable", "") && ok;
    return ok;
}

// ---- a library's exports ---------------------------------------------------------------------------------------

HRESULT AfxDllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Only the factories of the current module state are searched, so the library's own state must
    // be current when this is called.
    for (COleObjectFactory* f = AfxGetModuleState()->m_pFactoryFirst; f; f = f->m_pNextFactory)
        if (f->GetClassID() == rclsid) return f->GetClassObject(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT AfxDllCanUnloadNow()
{
    // S_FALSE is a success code too, so the caller has to compare with S_OK and not use SUCCEEDED.
    return AfxOleCanExitApp() ? S_OK : S_FALSE;
}
