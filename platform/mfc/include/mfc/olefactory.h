// Objects for other components: the start of the object libraries, the lock
// that keeps a program running while its objects are in use, and the class
// objects that make a module's objects, registered in the process and
// written into the class registry.
//
// Objects are made in this process (the class registry's in-process
// servers, or class objects registered here), or by a program that other
// processes start for them (over the session bus, platform/bus). A shared
// library's rows name it as InprocServer32; a program's rows name the
// program as LocalServer32.
#pragma once

#include "mfc/doc.h"
#include "win/com.h"

// OleInitialize for this thread; FALSE when it fails.
KV_MFC_API BOOL AfxOleInit();
// The objects of the current module in use, counted. The unlock that leaves
// none closes the main window of a program that runs for its objects only
// (its main window hidden).
KV_MFC_API void AfxOleLockApp();
KV_MFC_API void AfxOleUnlockApp();
// TRUE while no object of the current module is in use.
KV_MFC_API BOOL AfxOleCanExitApp();

// What a shared library's DllGetClassObject and DllCanUnloadNow answer, for
// the factories of the current module state (switch to the library's first).
KV_MFC_API HRESULT AfxDllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
KV_MFC_API HRESULT AfxDllCanUnloadNow();

struct KvClassFactoryPart;

// The class object of one class: made objects come from OnCreateObject
// (a new object of the run-time class by default). Each factory joins the
// list of the module state current when it is constructed.
class KV_MFC_API COleObjectFactory : public CCmdTarget {
    DECLARE_DYNAMIC(COleObjectFactory)
public:
    COleObjectFactory(REFCLSID clsid, CRuntimeClass* pRuntimeClass, BOOL bMultiInstance, LPCSTR lpszProgID);
    ~COleObjectFactory() override;

    BOOL IsRegistered() const { return m_dwRegister != 0; }
    REFCLSID GetClassID() const { return m_clsid; }
    // CoRegisterClassObject in this process (in-process context).
    virtual BOOL Register();
    void Revoke();
    // Every factory of the current module; FALSE when one fails.
    static BOOL RegisterAll();
    static void RevokeAll();
    // The ProgID and CLSID rows of every factory of the current module.
    static BOOL UpdateRegistryAll(BOOL bRegister = TRUE);
    // bRegister: writes HKCR\<ProgID>\CLSID and HKCR\CLSID\{clsid} with its
    // ProgID, and InprocServer32 for a shared library's factory or
    // LocalServer32 (the running program's path) for a program's; FALSE
    // removes them.
    virtual BOOL UpdateRegistry(BOOL bRegister = TRUE);
    // The class object (one reference), as DllGetClassObject hands it out.
    HRESULT GetClassObject(REFIID riid, LPVOID* ppv);
    // A factory lives as long as its module, whatever its count says.
    void OnFinalRelease() override {}
    // IClassFactory (and IUnknown): what the class registration hands out.
    IUnknown* GetInterface(REFIID iid) override;

    // The factory list of a module state and its links.
    COleObjectFactory* m_pNextFactory = nullptr;
    AFX_MODULE_STATE* m_pFactoryModuleState = nullptr;

protected:
    // A new object whose one reference (m_dwRef 1) is the maker's.
    virtual CCmdTarget* OnCreateObject();
    // The module the factory's objects come from, for its InprocServer32 row.
    CString ModulePath() const;

    CLSID m_clsid;
    CRuntimeClass* m_pRuntimeClass;
    BOOL m_bMultiInstance;
    CString m_strProgID;
    DWORD m_dwRegister = 0;

private:
    friend struct KvClassFactoryPart;
    KvClassFactoryPart* m_pFactoryPart;
};

// The class object of a document template: each object is a new document
// of the template, made without a frame (the object's verbs show it).
class KV_MFC_API COleTemplateServer : public COleObjectFactory {
    DECLARE_DYNAMIC(COleTemplateServer)
public:
    COleTemplateServer();
    // The factory of clsid joins the current module's list here.
    void ConnectTemplate(REFCLSID clsid, CDocTemplate* pDocTemplate, BOOL bMultiInstance);
    // Also the template's type: HKCR\<ProgID> and HKCR\CLSID\{clsid} named by
    // its file type name, and Insertable under both.
    BOOL UpdateRegistry(BOOL bRegister = TRUE) override;

    CDocTemplate* m_pDocTemplate = nullptr;

protected:
    CCmdTarget* OnCreateObject() override;
};
